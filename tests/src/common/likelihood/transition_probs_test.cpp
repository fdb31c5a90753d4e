// Transition-probability matrices: every closed form against the general
// eigen form and against finite differences, the Jukes-Cantor limit, the
// zero guard, the tip and evaluation shapes, and the contiguous layout of the
// per-category sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_spectral.h"
#include "tests/src/common/likelihood/lik_model_fixture.h"
#include "zek/base/processor.h"
#include "zek/numeric/matrices.h"
#include "zek/numeric/safe_math.h"

namespace {

using lik_test::Mat;
using lik_test::TestModel;

// In the order A, C, G, T: elements 0 and 2 are the purines, 1 and 3 the pyrimidines. All four
// differ, so that swapped rows and columns or a wrong frequency show in the results.
const std::vector<double> kPi = {0.1, 0.2, 0.3, 0.4};
const std::vector<double> kEqual4 = {0.25, 0.25, 0.25, 0.25};

uint32_t statesOf(const Model* m) {
    return m->eigen != nullptr ? m->eigen->n : static_cast<uint32_t>(numDataStates(m));
}

// One ChDvSet over n x n (rows extra rows for tips).
class Set {
  public:
    // set_ holds row pointers taken from the three matrices, so what get() returns is good only
    // while this object lives. The single-precision pointers stay null.
    explicit Set(uint32_t n, uint32_t rows = 0)
        : p_(rows ? rows : n, n), d1_(rows ? rows : n, n), d2_(rows ? rows : n, n) {
        set_ = ChDvSet{p_.get(), d1_.get(), d2_.get(), nullptr, nullptr, nullptr};
    }
    ChDvSet* get() { return &set_; }
    ChDvSet* operator->() { return &set_; }

  private:
    Mat p_, d1_, d2_;
    ChDvSet set_{};
};

// Every model form the engine has, with its closed-form pair.
struct Form {
    std::string name;
    // Takes the product of rate and branch length, while chdv takes the two apart: its derivatives
    // are with respect to the length and so carry the rate as a factor.
    ChgMatrixFxn chg;
    ChDvMatrixFxn chdv;
};

class ClosedForms : public ::testing::Test {
  protected:
    void SetUp() override {
        hky.nucleotide(kPi, 2.5);
        f84.nucleotide(kPi, 2.5, true);
        // The second argument is a ti/tv ratio, not kappa. With equal frequencies kappa is twice
        // the ratio, so 3.0 means a kappa of 6.
        k2p.nucleotide(kEqual4, 3.0);
        two.equalInput({0.35, 0.65});
        five.equalInput({0.1, 0.15, 0.2, 0.25, 0.3});
        gtr.general(kPi, {1.3, 4.1, 0.7, 1.1, 5.2, 1.0});
        std::vector<double> pi20(20), r20(190);
        for (int i = 0; i < 20; ++i)
            pi20[size_t(i)] = (i + 1) / 210.0;
        // Twenty states have 20 * 19 / 2 = 190 exchangeabilities; the remainder scatters them
        // between 0.2 and 5.2, as k = 3 gives 0.2 + (111 mod 101) / 20 = 0.7. The frequencies
        // above sum to one because 1 to 20 add up to 210.
        for (int k = 0; k < 190; ++k)
            r20[size_t(k)] = 0.2 + (k * 37 % 101) / 20.0;
        gtr20.general(pi20, r20);
    }
    std::vector<std::pair<Form, Model*>> forms() {
        return {{{"HKY", hky_ChgMatrix, hky_ChDvMatrix}, hky.get()},
                {{"F84", f84_ChgMatrix, f84_ChDvMatrix}, f84.get()},
                {{"K2P", k2p_ChgMatrix, k2p_ChDvMatrix}, k2p.get()},
                {{"two-state", cf_ChgMatrix, cf_ChDvMatrix}, two.get()},
                {{"equal input", pp_ChgMatrix, pp_ChDvMatrix}, five.get()},
                {{"GTR", gtr_ChgMatrix, gtr_ChDvMatrix}, gtr.get()},
                {{"GTR 20 states", gtr_ChgMatrix, gtr_ChDvMatrix}, gtr20.get()}};
    }
    TestModel hky, f84, k2p, two, five, gtr, gtr20;
};

TEST_F(ClosedForms, RowsOfEveryFormSumToOneAndDerivativeRowsToZero) {
    for (auto& [form, model] : forms()) {
        const uint32_t n = statesOf(model);
        // K2P's derivative form computes with rate multiplier 1.
        const double r = form.name == "K2P" ? 1.0 : 0.7;
        // The smallest product, 0.7e-6, is still well above the 1e-10 guard, so none of these
        // lengths is answered with the plain identity.
        for (double t : {1e-6, 0.03, 0.4, 2.0, 30.0}) {
            Mat p(n, n);
            form.chg(model, r * t, p.get());
            Set s(n);
            form.chdv(model, t, r, s.get());
            for (uint32_t i = 0; i < n; ++i) {
                double sum = 0.0, sumD = 0.0, sumChdv = 0.0, sumD1 = 0.0, sumD2 = 0.0;
                for (uint32_t j = 0; j < n; ++j) {
                    sum += p[i][j];
                    sumChdv += s->chg[i][j];
                    sumD1 += s->deriv1[i][j];
                    sumD2 += s->deriv2[i][j];
                    sumD += std::fabs(p[i][j] - s->chg[i][j]);
                    EXPECT_GE(p[i][j], 0.0) << form.name;
                }
                EXPECT_NEAR(sum, 1.0, 1e-12) << form.name << " t " << t << " row " << i;
                EXPECT_NEAR(sumChdv, 1.0, 1e-12) << form.name << " t " << t << " row " << i;
                // The rows of P sum to one at every t, so the rows of both derivatives must sum to
                // zero.
                EXPECT_NEAR(sumD1, 0.0, 1e-11) << form.name << " t " << t;
                EXPECT_NEAR(sumD2, 0.0, 1e-11) << form.name << " t " << t;
                EXPECT_LT(sumD, 1e-12) << form.name << ": both forms give the same P";
            }
        }
    }
}

TEST_F(ClosedForms, DerivativesMatchFiniteDifferences) {
    for (auto& [form, model] : forms()) {
        const uint32_t n = statesOf(model);
        const double r = form.name == "K2P" ? 1.0 : 1.6;
        for (double t : {0.02, 0.3, 1.5}) {
            // A step in proportion to t keeps t - h positive however short the branch: t = 0.02
            // gives h = 2e-7.
            const double h = 1e-5 * t;
            Set at(n), up(n), down(n);
            form.chdv(model, t, r, at.get());
            form.chdv(model, t + h, r, up.get());
            form.chdv(model, t - h, r, down.get());
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = 0; j < n; ++j) {
                    const double d1 = (up->chg[i][j] - down->chg[i][j]) / (2 * h);
                    // Taken from deriv1 and not as a second difference of chg, which would divide
                    // by h squared: at t = 0.02 that is 4e-14, and rounding errors near 1e-16 in P
                    // would swamp the 1e-6 tolerance.
                    const double d2 = (up->deriv1[i][j] - down->deriv1[i][j]) / (2 * h);
                    const double scale = 1.0 + std::fabs(at->deriv1[i][j]);
                    EXPECT_NEAR(at->deriv1[i][j], d1, 1e-6 * scale) << form.name << " t " << t;
                    EXPECT_NEAR(at->deriv2[i][j], d2, 1e-6 * (1.0 + std::fabs(at->deriv2[i][j])))
                        << form.name;
                }
        }
    }
}

TEST_F(ClosedForms, HkyAndF84AgreeWithTheGeneralMatrixOfTheSameRates) {
    // HKY is the general matrix with transitions kappa times the rest; F84 has
    // transition exchangeabilities 1 + kappa / (frequency of the group).
    const double kh = hky->kappa, kf = f84->kappa;
    // Here piR = 0.1 + 0.3 = 0.4 and piY = 0.2 + 0.4 = 0.6, so the two transition
    // exchangeabilities of F84 differ, 1 + kf / 0.4 for A-G and 1 + kf / 0.6 for C-T, whereas HKY
    // has kappa for both.
    const double piR = kPi[0] + kPi[2], piY = kPi[1] + kPi[3];
    TestModel asHky, asF84;
    asHky.general(kPi, {1, kh, 1, 1, kh, 1});
    asF84.general(kPi, {1, 1 + kf / piR, 1, 1, 1 + kf / piY, 1});
    // Agreement at the same x also requires that the general form puts its rates on the same time
    // scale as the closed forms, whatever the size of the exchangeabilities passed in.
    for (double x : {0.01, 0.25, 1.0, 4.0}) {
        Mat a(4, 4), b(4, 4), c(4, 4), d(4, 4);
        hky_ChgMatrix(hky.get(), x, a.get());
        gtr_ChgMatrix(asHky.get(), x, b.get());
        f84_ChgMatrix(f84.get(), x, c.get());
        gtr_ChgMatrix(asF84.get(), x, d.get());
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j) {
                EXPECT_NEAR(a[i][j], b[i][j], 1e-13) << "HKY x " << x;
                EXPECT_NEAR(c[i][j], d[i][j], 1e-13) << "F84 x " << x;
            }
    }
}

TEST(TransitionProbs, HkyAndK2pWithKappaOneGiveJukesCantor) {
    // Equal frequencies: kappa = 1 is a ti/tv ratio of 0.5.
    TestModel m;
    m.nucleotide(kEqual4, 0.5);
    ASSERT_DOUBLE_EQ(m->kappa, 1.0);
    for (double x : {0.001, 0.1, 0.75, 3.0}) {
        // At x = 0.75 the exponential is e^-1 = 0.3679, so same is 0.5259 and other 0.1580, and a
        // row of one same and three others sums to 1. The factor 4/3 makes x the expected number
        // of substitutions per site.
        const double same = 0.25 + 0.75 * std::exp(-4.0 * x / 3.0);
        const double other = 0.25 - 0.25 * std::exp(-4.0 * x / 3.0);
        for (ChgMatrixFxn fn : {hky_ChgMatrix, k2p_ChgMatrix}) {
            Mat p(4, 4);
            fn(m.get(), x, p.get());
            for (uint32_t i = 0; i < 4; ++i)
                for (uint32_t j = 0; j < 4; ++j)
                    EXPECT_NEAR(p[i][j], i == j ? same : other, 1e-15) << "x " << x;
        }
    }
}

TEST_F(ClosedForms, ProductsBelowTheGuardGiveTheIdentity) {
    for (auto& [form, model] : forms()) {
        const uint32_t n = statesOf(model);
        Mat p(n, n);
        form.chg(model, 0.99e-10, p.get());
        Set s(n);
        // K2P is in this loop too, although its derivative form computes with multiplier 1: the
        // small rate has to be noticed before that, or t = 0.5 would give a matrix far from the
        // identity.
        form.chdv(model, 0.5, 0.99e-10, s.get()); // rate 0: the invariable-sites category
        Mat above(n, n);
        // The guard is a strict less-than. At 1e-10 the diagonal falls short of 1 by about 1e-10,
        // which a double can still tell apart from 1.
        form.chg(model, 1e-10, above.get());
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) {
                EXPECT_EQ(p[i][j], i == j ? 1.0 : 0.0) << form.name;
                EXPECT_EQ(s->chg[i][j], i == j ? 1.0 : 0.0) << form.name;
                EXPECT_EQ(s->deriv1[i][j], 0.0) << form.name;
                EXPECT_EQ(s->deriv2[i][j], 0.0) << form.name;
            }
        EXPECT_LT(above[0][0], 1.0) << form.name << ": 1e-10 itself is computed";
    }
}

TEST(TransitionProbs, K2pCutsTheTransitionExponentBelowMinus300) {
    // beta (1 + kappa) x / 2 = 533 for kappa 1 and x 400: e1 is 0 exactly, so
    // the diagonal and the transition entry are the same number.
    TestModel m;
    m.nucleotide(kEqual4, 0.5);
    Mat p(4, 4);
    k2p_ChgMatrix(m.get(), 400.0, p.get());
    // Entries 0 and 2 of the row are A and G. In the K2P form they differ only in the sign of the
    // e1 term, so they coincide once it is gone; the derivative form is checked below with C and
    // T.
    EXPECT_EQ(p[0][0], p[0][2]);
    Set s(4);
    k2p_ChDvMatrix(m.get(), 400.0, 1.0, s.get());
    EXPECT_EQ(s->chg[1][1], s->chg[1][3]);
}

TEST(TransitionProbs, TipMatricesAreTransposedWithMissingAndAmbiguityRows) {
    TestModel m;
    m.nucleotide(kPi, 2.0);
    // Codes 5 {A, G} and 6 {C, G, T}; the tip has missing data and both codes.
    const uint8_t ag[] = {2, 0, 2}, cgt[] = {3, 1, 2, 3};
    // Indexed by ambiguity code. Each entry is a list led by its length, so ag reads as two
    // states, 0 and 2; codes the tip does not use stay null.
    const uint8_t* members[8] = {};
    members[5] = ag;
    members[6] = cgt;
    const uint8_t ambig[] = {7, 5, 6};
    // The first element of ambig is the number of rows, not a code: four states, one row for
    // missing data and one for each code that follows make 7. It has to match the rows allocated
    // for the result.
    const TipRowCodes tip{ambig, members};
    const double x = 0.3;
    Mat plain(4, 4), shaped(7, 4);
    hky_ChgMatrix(m.get(), x, plain.get());
    calcChgMatrix(&tip, m.get(), x, false, 4, shaped.get());
    for (uint32_t i = 0; i < 4; ++i) {
        for (uint32_t x2 = 0; x2 < 4; ++x2)
            EXPECT_DOUBLE_EQ(shaped[x2][i], plain[i][x2]);
        // Missing data allows every state, and a row of P sums to one; the comparison is exact, so
        // a sum with rounding error would not do.
        EXPECT_EQ(shaped[4][i], 1.0);
        EXPECT_DOUBLE_EQ(shaped[5][i], plain[i][0] + plain[i][2]);
        EXPECT_DOUBLE_EQ(shaped[6][i], plain[i][1] + plain[i][2] + plain[i][3]);
    }
    // A tip without missing data or ambiguity has exactly n rows: row 4 is
    // not touched.
    const uint8_t none[] = {4};
    const TipRowCodes clean{none, members};
    Mat small(5, 4);
    // No probability is negative, so a -7 that survives the call shows that the row was not
    // written.
    small[4][0] = -7.0;
    calcChgMatrix(&clean, m.get(), x, false, 4, small.get());
    EXPECT_EQ(small[4][0], -7.0);
    EXPECT_DOUBLE_EQ(small[1][0], plain[0][1]);
}

TEST(TransitionProbs, EvaluationMatricesCarryFrequenciesAndCategoryWeights) {
    TestModel m;
    // Four gamma categories with a fifth of the sites invariable: each category weighs (1 - 0.2) /
    // 4 = 0.2. The 0.2 in the last comparison of this test is that weight, not the invariable
    // share.
    m.nucleotide(kPi, 2.0).rates(0.5, 4, 0.2);
    const uint8_t ag[] = {2, 0, 2};
    const uint8_t* members[8] = {};
    members[5] = ag;
    const uint8_t ambig[] = {6, 5};
    const TipRowCodes tip{ambig, members};
    ChDvSet* sets = allocChDvSets(4, 6, 4, false);
    ASSERT_NE(sets, nullptr);
    const double t = 0.17;
    // The -1 stands before the state count 4 here, while calcPiPforSiteCat further down takes them
    // the other way round; both are integers, so a mix-up would compile. The return value is the
    // number of categories filled.
    ASSERT_EQ(calcPiMforSiteCat(m.get(), t, &tip, -1, 4, sets), 4u);
    double total = 0.0;
    for (uint32_t q = 0; q < 4; ++q) {
        const double w = m->rateInfo->probs[q], r = m->rateInfo->rates[q];
        Set plain(4);
        hky_ChDvMatrix(m.get(), t, r, plain.get());
        for (uint32_t i = 0; i < 4; ++i)
            for (uint32_t j = 0; j < 4; ++j) {
                // These rows are not transposed as those of calcChgMatrix are for a tip: the model
                // is reversible, so pi_i P_ij = pi_j P_ji and both directions give the same
                // number.
                EXPECT_NEAR(sets[q].chg[i][j], kPi[i] * w * plain->chg[i][j], 1e-15);
                EXPECT_NEAR(sets[q].deriv1[i][j], kPi[i] * w * plain->deriv1[i][j], 1e-14);
                EXPECT_NEAR(sets[q].deriv2[i][j], kPi[i] * w * plain->deriv2[i][j], 1e-13);
                total += sets[q].chg[i][j];
            }
        for (uint32_t j = 0; j < 4; ++j) {
            // Missing data sums the four state rows: pi_i P_ij added over i is pi_j at any t,
            // which is also why the derivative in this row is zero.
            EXPECT_DOUBLE_EQ(sets[q].chg[4][j], kPi[j] * w);
            EXPECT_EQ(sets[q].deriv1[4][j], 0.0);
            EXPECT_DOUBLE_EQ(sets[q].chg[5][j], sets[q].chg[0][j] + sets[q].chg[2][j]);
            EXPECT_DOUBLE_EQ(sets[q].deriv2[5][j], sets[q].deriv2[0][j] + sets[q].deriv2[2][j]);
        }
    }
    // The variable-site categories together weigh 1 - pinv.
    EXPECT_NEAR(total, 0.8, 1e-14);

    // The change-matrix twin gives the same P weighting.
    ASSERT_EQ(calcPiPforSiteCat(m.get(), t, nullptr, 4, -1, sets), 4u);
    Mat p(4, 4);
    hky_ChgMatrix(m.get(), m->rateInfo->rates[2] * t, p.get());
    EXPECT_NEAR(sets[2].chg[3][1], kPi[3] * 0.2 * p[3][1], 1e-15);
    deallocChDvSets(sets, 4);
}

TEST(TransitionProbs, PerCategorySetsLieBackToBackAligned) {
    const uint32_t k = 3, rows = 6, n = 4;
    ChDvSet* sets = allocChDvSets(k, rows, n, true);
    ASSERT_NE(sets, nullptr);
    for (uint32_t q = 0; q < k; ++q) {
        // A set takes 6 * 4 = 24 elements, so set 2 begins 48 past set 0, and the last row of set
        // 1 begins (6 + 5) * 4 = 44 past it.
        EXPECT_EQ(sets[q].chg[0], sets[0].chg[0] + q * rows * n);
        EXPECT_EQ(sets[q].deriv2[rows - 1], sets[0].deriv2[0] + (q * rows + rows - 1) * n);
        EXPECT_EQ(sets[q].fDeriv1[2], sets[0].fDeriv1[0] + (q * rows + 2) * n);
    }
    // 64 bytes is the width of a 512-bit register. Only the first set is checked: a set of doubles
    // takes 192 bytes here, so later ones fall on a boundary too, but a set of floats takes 96,
    // which puts set 1 halfway between two boundaries.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sets[0].chg[0]) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(sets[0].fChg[0]) % 64, 0u);
    deallocChDvSets(sets, k);
}

TEST(TransitionProbs, ClosedFormFollowsTheModel) {
    struct Case {
        const char* what;
        std::vector<double> pi;
        bool f84;
        bool k2pAllowed;
        ChgMatrixFxn expected;
    };
    // K2P needs both equal frequencies and permission. The permission is withheld when rates vary
    // among sites, because its derivative form computes with rate multiplier 1; HKY then serves
    // the equal frequencies as well.
    const Case cases[] = {
        {"equal frequencies, K2P allowed", kEqual4, false, true, k2p_ChgMatrix},
        {"equal frequencies, rates vary", kEqual4, false, false, hky_ChgMatrix},
        {"unequal, F84 variant", kPi, true, true, f84_ChgMatrix},
        {"unequal, HKY variant", kPi, false, true, hky_ChgMatrix},
    };
    for (const Case& c : cases) {
        TestModel m;
        m.nucleotide(c.pi, 2.0, c.f84);
        setChgMatrixFxns(m.get(), c.k2pAllowed);
        EXPECT_EQ(m->chgProbFxn, reinterpret_cast<void*>(c.expected)) << c.what;
    }
    TestModel two, gtr;
    two.equalInput({0.4, 0.6});
    gtr.general(kPi, {1, 2, 1, 1, 2, 1});
    setChgMatrixFxns(two.get(), false);
    setChgMatrixFxns(gtr.get(), false);
    EXPECT_EQ(two->chgDerivFxn, reinterpret_cast<void*>(cf_ChDvMatrix));
    EXPECT_EQ(gtr->chgDerivFxn, reinterpret_cast<void*>(gtr_ChDvMatrix));
}

} // namespace

namespace {

TEST(TransitionProbs, NegativeEigenReconstructionIsClippedInPOnly) {
    // A decomposition whose reconstruction gives P01 = 0.5 - 0.6 e^-x, below 0
    // for small x: P shows 0 there, its derivatives keep their own values.
    Model m{};
    m.eigen = allocMatrixDiag(2, 0, 0, 0, 0);
    ASSERT_NE(m.eigen, nullptr);
    MatrixDiag* md = m.eigen;
    md->eigenvalues[0] = 0.0;
    md->eigenvalues[1] = -1.0;
    const double u[2][2] = {{1, 1}, {1, -1}}, w[2][2] = {{0.5, 0.6}, {0.5, -0.6}};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 2; ++k) {
            // W has the state first and the eigenvalue second, so P01 = U[0][0] W[1][0] + U[0][1]
            // W[1][1] e^-x = 0.5 - 0.6 e^-x.
            md->U[i][k] = u[i][k];
            md->W[i][k] = w[i][k];
        }
    const double t = 0.01;
    // At t = 0.01 the value is 0.5 - 0.6 * 0.99005 = -0.094, far more than a rounding error; were
    // it not negative, the checks of the clipping would show nothing.
    ASSERT_LT(0.5 - 0.6 * std::exp(-t), 0.0);
    Mat p(2, 2);
    gtr_ChgMatrix(&m, t, p.get());
    EXPECT_EQ(p[0][1], 0.0);
    Set s(2);
    gtr_ChDvMatrix(&m, t, 1.0, s.get());
    EXPECT_EQ(s->chg[0][1], 0.0);
    // The derivatives of the unclipped 0.5 - 0.6 e^-t: setting them to zero together with P would
    // fail here.
    EXPECT_NEAR(s->deriv1[0][1], 0.6 * std::exp(-t), 1e-15);
    EXPECT_NEAR(s->deriv2[0][1], -0.6 * std::exp(-t), 1e-15);
    m.eigen = deallocMatrixDiag(m.eigen);
}

TEST(TransitionProbs, SinglePrecisionCopiesFollowTheTipRows) {
    TestModel m;
    m.nucleotide(kPi, 2.0).rates(1.2, 2, 0.0);
    const uint8_t ag[] = {2, 0, 2};
    const uint8_t* members[8] = {};
    members[5] = ag;
    const uint8_t ambig[] = {6, 5};
    const TipRowCodes tip{ambig, members};
    ChDvSet* sets = allocChDvSets(2, 6, 4, true);
    ASSERT_NE(sets, nullptr);
    ASSERT_EQ(calcPiMforSiteCat(m.get(), 0.4, &tip, -1, 4, sets), 2u);
    for (uint32_t q = 0; q < 2; ++q)
        for (uint32_t i = 0; i < 6; ++i)
            for (uint32_t j = 0; j < 4; ++j) {
                // Exact equality requires each float to be the finished double rounded once.
                // Adding rows 0 and 2 in single precision could round differently in row 5.
                EXPECT_EQ(sets[q].fChg[i][j], static_cast<float>(sets[q].chg[i][j]));
                EXPECT_EQ(sets[q].fDeriv1[i][j], static_cast<float>(sets[q].deriv1[i][j]));
                EXPECT_EQ(sets[q].fDeriv2[i][j], static_cast<float>(sets[q].deriv2[i][j]));
            }
    EXPECT_GT(sets[1].fChg[5][2], 0.0f);
    Mat p(6, 4);
    std::vector<float> block(6 * 4, -1.0f);
    std::vector<float*> rows(6);
    for (uint32_t i = 0; i < 6; ++i)
        rows[i] = block.data() + i * 4;
    calcChgMatrix(&tip, m.get(), 0.4, false, 4, p.get());
    // With a tip the number of rows copied is ambig[0], here 6, so the row array must have that
    // many pointers.
    storeChgMatrix_SP(p.get(), &tip, 4, rows.data());
    EXPECT_EQ(rows[5][3], static_cast<float>(p[5][3]));
    // Without a tip only the n state rows are copied.
    rows[4][0] = -7.0f;
    storeChgMatrix_SP(p.get(), nullptr, 4, rows.data());
    EXPECT_EQ(rows[4][0], -7.0f);
    deallocChDvSets(sets, 2);
}

TEST(TransitionProbs, TheWideMatrixProductsAreTheEigenFormsToTheBit) {
    // The 512-bit and 256-bit products that make the general matrices of
    // runs with more than four states must give calcExpAt's matrices
    // exactly: every state count's last register is partial except a
    // multiple of eight (of four), more than four registers a row take a
    // second block, and short and long branches give rows whose smallest
    // elements round to zero or below.
    initProcessorFeatures(nullptr);
    // The levels are ordered, a higher one including those below it; this test and the skip of
    // products above the processor's level rely on that.
    const int isa = initMLKernelIsa();
    if (isa < kIsaAVX2) GTEST_SKIP() << "no AVX2 on this processor";
    const struct {
        int isa;
        void (*product)(const double* const*, const double* const*, const double*, uint32_t, double* const*);
        const char* name;
    } products[] = {{kIsaAVX512, expProductAvx512, "512-bit"}, {kIsaAVX2, expProductAvx2, "256-bit"}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    // 33 fills four 512-bit registers and leaves one value, which takes both a second block and a
    // partial register; 20 is five whole 256-bit registers but two and a half of 512 bits.
    for (uint32_t n : {5u, 8u, 13u, 20u, 33u, 61u, 64u}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        std::vector<double> pi(n);
        double total = 0.0;
        for (double& x : pi)
            total += x = u(rng);
        for (double& x : pi)
            x /= total;
        double** q = allocMatrixOf<double>(n, n);
        double** keep = allocMatrixOf<double>(n, n);
        double** want = allocMatrixOf<double>(n, n);
        double** got = allocMatrixOf<double>(n, n);
        // A reversible Q: symmetric exchangeabilities times frequencies.
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j)
                q[i][j] = q[j][i] = u(rng);
        // Each off-diagonal element is multiplied by the frequency of its column before it is
        // added to the row sum, and the diagonal is minus that sum, so every row of Q sums to
        // zero.
        for (uint32_t i = 0; i < n; ++i) {
            double row = 0.0;
            for (uint32_t j = 0; j < n; ++j)
                if (j != i) row += q[i][j] *= pi[j];
            q[i][i] = -row;
        }
        MatrixDiag* md = allocMatrixDiag(n, 0, 1, 0, 0);
        ASSERT_NE(md, nullptr);
        ASSERT_EQ(diagonalizeRateMatrix(q, keep, pi.data(), md), 0);
        std::vector<double> e(n);
        for (const auto& f : products) {
            if (f.isa > isa) continue;
            SCOPED_TRACE(f.name);
            for (double t : {1e-6, 0.05, 0.7, 40.0}) {
                calcExpAt(md, t, nullptr, nullptr, want);
                // The bits can match only if the exponentials do, so they come from exp_safe;
                // std::exp might differ from it.
                for (uint32_t k = 0; k < n; ++k)
                    e[k] = exp_safe(md->eigenvalues[k] * t);
                // Every element is written, none left from the last call.
                for (uint32_t i = 0; i < n; ++i)
                    std::memset(got[i], 0xff, n * sizeof(double));
                f.product(md->U, md->W, e.data(), n, got);
                // Comparing bytes also catches a zero of the wrong sign, which == would accept.
                for (uint32_t i = 0; i < n; ++i)
                    ASSERT_EQ(std::memcmp(got[i], want[i], n * sizeof(double)), 0)
                        << "t=" << t << " row " << i;
            }
            // An eigensystem changed in place (a model re-estimated) is read
            // afresh, not taken from what the last call prepared.
            md->W[n - 1][n / 2] *= 1.5;
            // The change stays in md, so the next product in the table starts with it and scales
            // the same element again; want is therefore computed anew for each. The result is no
            // longer a matrix of probabilities, but only the equality counts here.
            calcExpAt(md, 0.3, nullptr, nullptr, want);
            for (uint32_t k = 0; k < n; ++k)
                e[k] = exp_safe(md->eigenvalues[k] * 0.3);
            f.product(md->U, md->W, e.data(), n, got);
            for (uint32_t i = 0; i < n; ++i)
                ASSERT_EQ(std::memcmp(got[i], want[i], n * sizeof(double)), 0) << "changed W, row " << i;
        }
        deallocMatrixDiag(md);
        deallocMatrixOf(q);
        deallocMatrixOf(keep);
        deallocMatrixOf(want);
        deallocMatrixOf(got);
    }
}

} // namespace
