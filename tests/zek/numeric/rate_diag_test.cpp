/*
 * Checks the matrix exponential P(t) = exp(Qt) that is built from an eigendecomposition of a rate
 * matrix Q. A test fills the fixture's q, has diagonalizeRateMatrix put the decomposition into md,
 * and then calls calcExpAt, which reads md and writes p. That order matters, since calcExpAt has
 * nothing to work from until a diagonalisation has returned 0. Results are compared with a closed
 * formula, with values computed independently, or with limits such as t = 0 and very large t.
 * Input that cannot be handled must give return code 1.
 */
#include "zek/numeric/rate_diag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/zek/printf_capture.h"
#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/numeric/matrices.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

// Owns the matrices of one test. GoogleTest builds a new fixture object for each test, so the
// pointers start out null.
class RateDiagTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPrinted.clear();
        init_zek_io(capturePrintf, nullptr, nullptr);
        clearMemoryErrorStatus();
    }
    // Runs also when an ASSERT ends the test early, so md may still be null here; BadInputFails
    // checks that deallocMatrixDiag accepts that.
    void TearDown() override {
        deallocMatrixDiag(md);
        deallocMatrixOf(q);
        deallocMatrixOf(p);
    }
    void makeQ(uint32_t n) {
        q = allocMatrixOf<double>(n, n);
        p = allocMatrixOf<double>(n, n);
    }
    MatrixDiag* md = nullptr;
    double** q = nullptr;
    double** p = nullptr;
};

// HKY-type Q, not normalised: q_ij = pi_j (times kappa for a transition).
void fillHKY(double** q, const double* pi, double kappa) {
    // Each diagonal entry is minus the sum of the rest of its row, so rows sum to 0 and the rows
    // of exp(Qt) sum to 1. With pi = {0.1, 0.2, 0.3, 0.4} and kappa 2, row 0 is -1.2, 0.2, 0.6,
    // 0.4.
    for (int i = 0; i < 4; i++) {
        double row = 0.0;
        for (int j = 0; j < 4; j++) {
            if (i == j) continue;
            bool transition = i % 2 == j % 2; // A-G, C-T
            q[i][j] = pi[j] * (transition ? kappa : 1.0);
            row += q[i][j];
        }
        q[i][i] = -row;
    }
}

TEST_F(RateDiagTest, JukesCantorIsSymmetric) {
    makeQ(4);
    md = allocMatrixDiag(4, 1, 1, 0, 0);
    ASSERT_NE(md, nullptr);
    // Compares pointers, not contents: in the symmetric case both names refer to one array.
    EXPECT_EQ(md->W, md->U);
    EXPECT_EQ(md->Uf, nullptr);
    EXPECT_EQ(md->Wf, nullptr);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            q[i][j] = i == j ? -1.0 : 1.0 / 3.0;
    ASSERT_EQ(diagonalizeRateMatrix(q, nullptr, nullptr, md), 0);
    // exp(0) is the identity, so this checks that the two eigenvector factors really are inverse
    // to each other.
    calcExpAt(md, 0.0, nullptr, nullptr, p);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-15);
    calcExpAt(md, 0.3, nullptr, nullptr, p);
    // The nonzero eigenvalue of this Q is -4/3, which gives 1/4 + 3/4 exp(-4t/3) on the diagonal,
    // about 0.7527 at t = 0.3.
    double same = 0.25 + 0.75 * std::exp(-4.0 / 3.0 * 0.3);
    for (int i = 0; i < 4; i++) {
        double row = 0.0;
        for (int j = 0; j < 4; j++)
            row += p[i][j];
        EXPECT_NEAR(row, 1.0, 1e-14);
        EXPECT_NEAR(p[i][i], same, 1e-14);
    }
}

TEST_F(RateDiagTest, HKYMatchesIndependentExponential) {
    makeQ(4);
    md = allocMatrixDiag(4, 0, 1, 0, 1);
    ASSERT_NE(md, nullptr);
    EXPECT_NE(md->W, md->U);
    EXPECT_NE(md->Uf, nullptr);
    const double pi[4] = {0.1, 0.2, 0.3, 0.4};
    fillHKY(q, pi, 2.0);
    double** keep = allocMatrixOf<double>(4, 4);
    ASSERT_EQ(diagonalizeRateMatrix(q, keep, pi, md), 0);
    EXPECT_EQ(q[0][1], 0.2); // qCopy given: q stays
    calcExpAt(md, 0.5, nullptr, nullptr, p);
    // scipy.linalg.expm(Q * 0.5), SciPy 1.10.1.
    const double expm[4][4] = {
        {0.56341857680045204, 0.078693868057473304, 0.20049981902712791, 0.15738773611494669},
        {0.039346934028736659, 0.5804233973731654, 0.11804080208620998, 0.26218886651188794},
        {0.066833273009042626, 0.078693868057473304, 0.69708512281853741, 0.15738773611494666},
        {0.039346934028736638, 0.13109443325594392, 0.11804080208620997, 0.71151783062910945},
    };
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(p[i][j], expm[i][j], 1e-13) << i << "," << j;
    // Far out every row tends to pi.
    calcExpAt(md, 500.0, nullptr, nullptr, p);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(p[i][j], pi[j], 1e-12);
    // The fixture does not know keep, so TearDown would not free it.
    deallocMatrixOf(keep);
}

TEST_F(RateDiagTest, GeneralMatrixMatchesIndependentExponential) {
    makeQ(3);
    md = allocMatrixDiag(3, 0, 0, 0, 0);
    ASSERT_NE(md, nullptr);
    // Rows sum to 0, but no frequencies are passed, so the general eigenvalue path has to cope
    // without a symmetrising pi.
    const double g[3][3] = {{-0.5, 0.3, 0.2}, {0.1, -0.4, 0.3}, {0.4, 0.4, -0.8}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            q[i][j] = g[i][j];
    ASSERT_EQ(diagonalizeRateMatrix(q, nullptr, nullptr, md), 0);
    calcExpAt(md, 0.7, nullptr, nullptr, p);
    // scipy.linalg.expm(G * 0.7), SciPy 1.10.1.
    const double expm[3][3] = {
        {0.72478194186830014, 0.16946372815615324, 0.10575432997554658},
        {0.072041885252016935, 0.78349184780606074, 0.14446626694192236},
        {0.18817769615114424, 0.20817566512252897, 0.60364663872632673},
    };
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(p[i][j], expm[i][j], 1e-12) << i << "," << j;
    // A rotation has complex eigenvalues: refused, not silently wrong.
    const double rot[3][3] = {{-1, 1, 0}, {0, -1, 1}, {1, 0, -1}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            q[i][j] = rot[i][j];
    EXPECT_EQ(diagonalizeRateMatrix(q, nullptr, nullptr, md), 1);
}

TEST_F(RateDiagTest, BadInputFails) {
    makeQ(4);
    md = allocMatrixDiag(4, 0, 1, 0, 0);
    ASSERT_NE(md, nullptr);
    const double pi[4] = {0.1, 0.2, 0.3, 0.4};
    fillHKY(q, pi, 2.0);
    q[1][2] = NAN;
    EXPECT_EQ(diagonalizeRateMatrix(q, nullptr, pi, md), 1);
    // Rewrites all 16 entries, which removes the NAN, so the next failure is not caused by it.
    fillHKY(q, pi, 2.0);
    const double zeroPi[4] = {0.0, 0.3, 0.3, 0.4};
    EXPECT_EQ(diagonalizeRateMatrix(q, nullptr, zeroPi, md), 1);
    EXPECT_EQ(deallocMatrixDiag(nullptr), nullptr);
}

// Ignores its argument, so both eigenvalues get the same weight.
double negativeTiny(double) {
    return -1e-300;
}
// Hands back its argument, which makes the value passed by calcExpAt visible in buf.
double lambdaT(double x) {
    return x;
}

TEST_F(RateDiagTest, ExpAtClipsAndUsesGivenFunction) {
    makeQ(2);
    md = allocMatrixDiag(2, 1, 1, 0, 0);
    q[0][0] = -1;
    q[0][1] = 1;
    q[1][0] = 1;
    q[1][1] = -1;
    ASSERT_EQ(diagonalizeRateMatrix(q, nullptr, nullptr, md), 0);
    // Every product sum is a tiny negative or -0: stored as exactly 0.
    calcExpAt(md, 1.0, negativeTiny, nullptr, p);
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2; j++) {
            EXPECT_EQ(p[i][j], 0.0);
            // Needed besides the EXPECT_EQ, because -0.0 == 0.0 is true and would hide a negative
            // zero.
            EXPECT_FALSE(std::signbit(p[i][j]));
        }
    // Eigenvalues -2 and 0; with t = 200 exp(-400) underflows through
    // exp_safe to exactly 0, so P holds 1/2 everywhere.
    double buf[2];
    calcExpAt(md, 200.0, nullptr, buf, p);
    EXPECT_EQ(buf[0], 0.0);
    EXPECT_NEAR(p[0][1], 0.5, 1e-15);
    // The function receives eigenvalue times t, here -2 * 2 = -4, and buf keeps its result for
    // each eigenvalue.
    calcExpAt(md, 2.0, lambdaT, buf, p);
    EXPECT_NEAR(buf[0], -4.0, 1e-14);
}

} // namespace
