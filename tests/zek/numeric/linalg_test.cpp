/*
 * Checks the dense linear algebra routines on small matrices whose results can be worked out by
 * hand or come from NumPy. Matrices are passed as arrays of row pointers, which Mat allocates,
 * fills and frees; the LAPACK wrappers take flat arrays instead. The factorizations and the
 * inverse return 0 on success and 1 for a matrix they cannot handle, and the tests cover both,
 * along with empty input.
 */
#include "zek/numeric/linalg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zek/numeric/matrices.h"

namespace {

// Owns its matrix, so it must not be copied: both destructors would free the same block. Cells
// without a value in the list stay 0, as the allocation is zeroed.
struct Mat {
    double** m;
    uint32_t n;
    Mat(uint32_t n, std::initializer_list<double> values) : m(allocMatrixOf<double>(n, n)), n(n) {
        uint32_t k = 0;
        for (double v : values) {
            // Values are taken row by row: with n = 3, k = 5 lands in row 1, column 2.
            m[k / n][k % n] = v;
            k++;
        }
    }
    ~Mat() { deallocMatrixOf(m); }
};

TEST(LinalgTest, LUDeterminant) {
    struct Case {
        const char* what;
        uint32_t n;
        std::initializer_list<double> a;
        int result;
        double det;
    } cases[] = {
        {"permutation", 2, {0, 1, 1, 0}, 0, -1.0},
        {"two equal rows", 2, {1, 2, 1, 2}, 1, 0.0},
        // numpy.linalg.det (SciPy 1.10.1 environment): -58.999999999999964
        {"3x3", 3, {2, 1, 3, 0, 4, 1, 5, 2, 0}, 0, -59.0},
    };
    for (const Case& c : cases) {
        Mat a(c.n, c.a);
        std::vector<int32_t> ipiv(c.n);
        // A start value that no case expects, so a singular matrix must still have its determinant
        // written as 0.
        double det = 123.0;
        EXPECT_EQ(computeLUfactorization(a.m, c.n, ipiv.data(), &det), c.result) << c.what;
        EXPECT_NEAR(det, c.det, 1e-12) << c.what;
    }
    double det = 0.0;
    // The determinant of an empty matrix is the empty product, 1, and no pointer is needed for it.
    EXPECT_EQ(computeLUfactorization(nullptr, 0, nullptr, &det), 0);
    EXPECT_EQ(det, 1.0);
}

TEST(LinalgTest, InvertMatrix) {
    Mat a(3, {2, 1, 3, 0, 4, 1, 5, 2, 0});
    std::vector<int32_t> ipiv(3);
    double query = 0.0;
    // The work-size query touches neither matrix.
    Mat before(3, {2, 1, 3, 0, 4, 1, 5, 2, 0});
    // A length of -1 asks for the work size, which comes back in the first element of work; the
    // buffer below is allocated from it.
    EXPECT_EQ(invertMatrix(nullptr, 3, nullptr, &query, -1, nullptr), 0);
    EXPECT_GE(query, 3.0);
    std::vector<double> work(static_cast<size_t>(query));
    Mat inv(3, {});
    ASSERT_EQ(invertMatrix(a.m, 3, ipiv.data(), work.data(), int32_t(work.size()), inv.m), 0);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(a.m[i][j], before.m[i][j]);
    // inverse * 59 = [[2,-6,11],[-5,15,2],[20,-1,-8]] (numpy.linalg.inv)
    const double expected[3][3] = {{2, -6, 11}, {-5, 15, 2}, {20, -1, -8}};
    // The determinant is -59, so scaling by 59 turns the expected entries into whole numbers. Row
    // 0 of the matrix times column 0 of the table gives 2*2 - 1*5 + 3*20 = 59.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(inv.m[i][j] * 59.0, expected[i][j], 1e-12);
    // In place.
    ASSERT_EQ(invertMatrix(a.m, 3, ipiv.data(), work.data(), int32_t(work.size()), a.m), 0);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(a.m[i][j], inv.m[i][j], 1e-15);
    // The second row is twice the first, so the determinant is 1*4 - 2*2 = 0. ipiv and work were
    // sized for order 3 and are more than enough for order 2.
    Mat singular(2, {1, 2, 2, 4});
    EXPECT_EQ(invertMatrix(singular.m, 2, ipiv.data(), work.data(), int32_t(work.size()), singular.m), 1);
}

TEST(LinalgTest, Cholesky) {
    Mat a(2, {4, 2, 2, 3});
    double diag[2], x[2];
    const double b[2] = {2, 1};
    // The factor is L = [[2, 0], [1, sqrt(2)]], since 2 / 2 = 1 and 3 - 1*1 = 2. Its diagonal goes
    // to diag and the rest below the diagonal of a, whose upper triangle keeps the input. Forward
    // substitution gives (1, 0), back substitution x = (0.5, 0).
    ASSERT_EQ(solveCholeskyDecomp(a.m, 2, diag, b, x), 0);
    EXPECT_DOUBLE_EQ(diag[0], 2.0);
    EXPECT_DOUBLE_EQ(diag[1], std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(a.m[1][0], 1.0);
    EXPECT_DOUBLE_EQ(a.m[0][1], 2.0);
    EXPECT_DOUBLE_EQ(x[0], 0.5);
    EXPECT_NEAR(x[1], 0.0, 1e-16);

    // Each matrix gives a pivot that is not positive: 0 at once, 1 - 1 = 0 in the second step, -1,
    // and NaN. A NaN compares false with everything, so a plain test for pivot <= 0 would let it
    // through.
    struct Bad {
        const char* what;
        std::initializer_list<double> a;
    } bad[] = {{"zero leading minor", {0, 1, 1, 2}},
               {"singular", {1, 1, 1, 1}},
               {"negative", {-1, 0, 0, 1}},
               {"NaN", {NAN, 0, 0, 1}}};
    for (const Bad& c : bad) {
        Mat m(2, c.a);
        EXPECT_EQ(solveCholeskyDecomp(m.m, 2, diag, b, x), 1) << c.what;
    }
    EXPECT_EQ(solveCholeskyDecomp(nullptr, 0, diag, b, x), 0);
}

TEST(LinalgTest, VectorsAndRowPointerMatrices) {
    const double x[3] = {1, 2, 3}, y[3] = {4, 5, 6};
    EXPECT_EQ(dotProduct(x, y, 3), 32.0);
    // An empty product reads nothing.
    EXPECT_EQ(dotProduct(nullptr, nullptr, 0), 0.0);
    // Squaring these directly would overflow to infinity or underflow to 0 (9e400 and 9e-400 are
    // outside the range of a double), so the norm has to scale its terms.
    const double big[2] = {3e200, 4e200}, tiny[2] = {3e-200, 4e-200};
    EXPECT_DOUBLE_EQ(euclideanNorm(big, 2), 5e200);
    EXPECT_DOUBLE_EQ(euclideanNorm(tiny, 2), 5e-200);
    EXPECT_EQ(euclideanNorm(x, 0), 0.0);
    double v[2] = {1, -2};
    scaleVector(v, 2, 3.0);
    EXPECT_EQ(v[1], -6.0);

    // Rows in separate arrays, in reverse address order.
    double r0[2] = {1, 2}, r1[2] = {3, 4};
    double* rows[2] = {r1, r0};
    scaleMatrix(rows, 2, 2, 2.0);
    EXPECT_EQ(r1[0], 6.0);
    EXPECT_EQ(r0[1], 4.0);

    Mat m(3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    transposeSquareMatrixInPlace(m.m, 3);
    EXPECT_EQ(m.m[0][2], 7.0);
    EXPECT_EQ(m.m[2][0], 3.0);
    EXPECT_EQ(m.m[1][1], 5.0);
    makeIdentityMatrix(m.m, 3);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(m.m[i][j], i == j ? 1.0 : 0.0);
}

TEST(LinalgTest, SingularValuesThroughBothWrappers) {
    // Singular values of [[3, 0], [4, 5]]: sqrt(45) and sqrt(5) (numpy.linalg.svd).
    double a[4] = {3, 0, 4, 5};
    double s[2];
    double work[160];
    int32_t iwork[16];
    // Job "N" asks for no singular vectors, so their arrays may be null, but the leading
    // dimensions must still be at least 1. iwork needs 8 * min(m, n) = 16 entries.
    ASSERT_EQ(zek_lapack_dgesdd("N", 2, 2, a, 2, s, nullptr, 1, nullptr, 1, work, 160, iwork), 0);
    EXPECT_NEAR(s[0], std::sqrt(45.0), 1e-12);
    EXPECT_NEAR(s[1], std::sqrt(5.0), 1e-12);
    // A fresh copy is needed because dgesdd overwrites its input matrix.
    double b[4] = {3, 0, 4, 5};
    double sva[2];
    std::vector<double> jwork(100);
    ASSERT_EQ(zek_lapack_dgejsv("F", "N", "N", "R", "T", "N", 2, 2, b, 2, sva, nullptr, 1, nullptr, 1,
                                jwork.data(), 100, iwork),
              0);
    EXPECT_NEAR(sva[0], std::sqrt(45.0), 1e-12);
    EXPECT_NEAR(sva[1], std::sqrt(5.0), 1e-12);
}

} // namespace
