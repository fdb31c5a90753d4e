/*
 * Checks the shape, layout and release of the matrix allocators: full, lower-triangular, chunked,
 * three-dimensional and nested ones. Most tests allocate, write to the last cell or byte so that a
 * block that is too small shows up under a sanitizer, and then free with the matching function and
 * the same dimensions. A null result can mean an empty shape or a failed allocation; the global
 * memory error status tells the two apart, so the fixture clears it around each test.
 */
#include "zek/numeric/matrices.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "zek/base/memory.h"
#include "zek/io/hooks.h"

namespace {

int silentPrintf(const char*, ...) {
    return 0;
}

class MatricesTest : public ::testing::Test {
  protected:
    // Messages go to a printf that discards them, so a provoked allocation failure does not
    // clutter the test output.
    void SetUp() override {
        init_zek_io(silentPrintf, nullptr, nullptr);
        clearMemoryErrorStatus();
    }
    void TearDown() override { clearMemoryErrorStatus(); }
};

// Distance in doubles between the start of a row and row 0. Both pointers must lie in one block
// for the subtraction to be valid, so it suits the contiguous half matrices and not the chunked
// ones.
ptrdiff_t offsetOf(void** h, uint32_t row) {
    return static_cast<double*>(h[row]) - static_cast<double*>(h[0]);
}

TEST_F(MatricesTest, MatrixRowsAreContiguousAndZeroed) {
    double** m = allocMatrixOf<double>(3, 4);
    ASSERT_NE(m, nullptr);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(m[i], m[0] + 4 * i);
        for (uint32_t j = 0; j < 4; j++)
            EXPECT_EQ(m[i][j], 0.0);
    }
    m[2][3] = 7.0;
    double** c = allocMatrixOf<double>(3, 4);
    copyMatrix(reinterpret_cast<void**>(m), reinterpret_cast<void**>(c), 3, 4, 8);
    EXPECT_EQ(c[2][3], 7.0);
    // Copying a matrix onto itself leaves it as it was.
    copyMatrix(reinterpret_cast<void**>(m), reinterpret_cast<void**>(m), 3, 4, 8);
    EXPECT_EQ(m[2][3], 7.0);
    zeroMatrix(reinterpret_cast<void**>(m), 3, 4, 8);
    EXPECT_EQ(m[2][3], 0.0);
    float** f = allocMatrixOf<float>(3, 4);
    c[1][2] = 0.1;
    copyDoubleMatrixToFloat(c, 3, 4, f);
    // The double 0.1 is rounded to the nearest float, which is the value of the literal 0.1f, so
    // exact equality holds.
    EXPECT_EQ(f[1][2], 0.1f);
    EXPECT_EQ(f[2][3], 7.0f);
    EXPECT_EQ(deallocMatrixOf(m), nullptr);
    deallocMatrixOf(c);
    deallocMatrixOf(f);
}

TEST_F(MatricesTest, EmptyShapes) {
    EXPECT_EQ(allocMatrix(8, 0, 5, 0), nullptr);
    // Rows without columns still give an array of row pointers, each of them null, and that array
    // has to be freed.
    void** noCols = allocMatrix(8, 3, 0, 0);
    ASSERT_NE(noCols, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(noCols[i], nullptr);
    deallocMatrix(noCols, 0);
    EXPECT_EQ(allocHalfMatrix(8, 0, 1, 0), nullptr);
    // One row without a diagonal has no cells, so this is an empty shape although the row count is
    // not 0.
    EXPECT_EQ(allocHalfMatrix(8, 1, 0, 0), nullptr);
    EXPECT_EQ(allocBigHalfObjectMatrix(1, 16, 0, 0), nullptr);
    EXPECT_EQ(alloc3DArray(8, 2, 0, 3, 0), nullptr);
    EXPECT_EQ(allocArrayOfMatrices(8, 0, 2, 2, 0), nullptr);
    EXPECT_EQ(allocArrayOfMatrices(8, 3, 0, 2, 0), nullptr);
    // None of the null results above counts as a failure.
    EXPECT_FALSE(memoryErrorHasOccurred());
}

TEST_F(MatricesTest, FreesAcceptNull) {
    EXPECT_EQ(deallocMatrix(nullptr, 0), nullptr);
    EXPECT_EQ(deallocHalfMatrix(nullptr, 1), nullptr);
    EXPECT_EQ(deallocBigMatrix(nullptr), nullptr);
    EXPECT_EQ(deallocBigHalfMatrix(nullptr, 5, 0), nullptr);
    EXPECT_EQ(deallocBigHalfObjectMatrix(nullptr, 5, 1, 0), nullptr);
    EXPECT_EQ(dealloc3DArray(nullptr, 0), nullptr);
    EXPECT_EQ(deallocArrayOfMatrices(nullptr, 3, 0), nullptr);
    EXPECT_EQ(deallocMatrixOfMatrices(nullptr, 2, 2, 0), 0);
}

TEST_F(MatricesTest, HalfMatrixRowOffsets) {
    struct Case {
        uint8_t withDiag;
        // Row i starts after i(i - 1) / 2 cells without the diagonal and after i(i + 1) / 2 with
        // it, so row 3 starts at 3 or 6. Its last cell is then number 5 of the 6 cells or number 9
        // of the 10, counted from 0.
        ptrdiff_t offsets[4]; // rows 0..3
    } cases[] = {{0, {0, 0, 1, 3}}, {1, {0, 1, 3, 6}}};
    for (const Case& c : cases) {
        void** h = allocHalfMatrix(8, 4, c.withDiag, 0);
        ASSERT_NE(h, nullptr);
        for (uint32_t i = 0; i < 4; i++)
            EXPECT_EQ(offsetOf(h, i), c.offsets[i]) << "row " << i << " withDiag " << int(c.withDiag);
        // The last cell is the last element of the block: filling it must stay
        // inside the allocation (the sanitizer watches).
        double* last = static_cast<double*>(h[3]) + (c.withDiag ? 3 : 2);
        *last = 5.0;
        zeroHalfMatrix(h, 4, 8, c.withDiag);
        EXPECT_EQ(*last, 0.0);
        deallocHalfMatrix(h, 0);
    }
}

TEST_F(MatricesTest, BigMatrixRowsAreStableAndDistinct) {
    // Rows of 100000 bytes: two per 256 KB chunk.
    void** m = allocBigMatrix(1, 5, 100000, 0);
    ASSERT_NE(m, nullptr);
    // The last byte of the last row, to catch a chunk that is cut too short.
    static_cast<char*>(m[4])[99999] = 1;
    // Rows 0 and 1 share the first chunk: 262144 / 100000 leaves room for two. Rows in different
    // chunks have no fixed distance.
    EXPECT_EQ(static_cast<char*>(m[1]) - static_cast<char*>(m[0]), 100000);
    EXPECT_EQ(deallocBigMatrix(m), nullptr);
}

TEST_F(MatricesTest, BigHalfMatrixCloneKeepsShape) {
    void** h = allocBigHalfMatrix(8, 4, 0, 0);
    ASSERT_NE(h, nullptr);
    // Without a diagonal row 0 has no cells, so its pointer is null, and the clone must keep it
    // that way.
    EXPECT_EQ(h[0], nullptr);
    static_cast<double*>(h[3])[2] = 9.5;
    void** c = cloneBigHalfMatrix(h, 4, 8, 0, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c[0], nullptr);
    EXPECT_EQ(static_cast<double*>(c[3])[2], 9.5);
    copyBigHalfMatrix(h, h, 4, 8, 0);
    EXPECT_EQ(static_cast<double*>(h[3])[2], 9.5);
    deallocBigHalfMatrix(h, 4, 0);
    deallocBigHalfMatrix(c, 4, 0);
}

TEST_F(MatricesTest, BigHalfObjectMatrixCellsPointIntoRowBlocks) {
    for (uint8_t withDiag = 0; withDiag < 2; withDiag++) {
        void*** h = allocBigHalfObjectMatrix(4, 32, withDiag, 0);
        ASSERT_NE(h, nullptr);
        // Row i has i + withDiag cells. Without the diagonal row 0 is empty, so it has no h[0][0]
        // to measure from and is skipped.
        for (uint32_t i = withDiag ? 0 : 1; i < 4; i++)
            for (uint32_t j = 0; j < i + withDiag; j++) {
                EXPECT_EQ(static_cast<char*>(h[i][j]) - static_cast<char*>(h[i][0]), ptrdiff_t(32 * j));
                static_cast<char*>(h[i][j])[31] = 1;
            }
        EXPECT_EQ(deallocBigHalfObjectMatrix(h, 4, withDiag, 0), nullptr);
    }
}

TEST_F(MatricesTest, ThreeDimensionalArrayLayout) {
    auto*** t = reinterpret_cast<double***>(alloc3DArray(8, 2, 3, 4, 0));
    ASSERT_NE(t, nullptr);
    // The cells form one block: t[1][2] starts (1 * 3 + 2) * 4 = 20 doubles after t[0][0].
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(t[i][j], t[0][0] + (i * 3 + j) * 4);
    t[1][2][3] = 1.0;
    dealloc3DArray(reinterpret_cast<void***>(t), 0);
}

TEST_F(MatricesTest, FailedArrayOfMatricesLeavesNothing) {
    // A shape whose element count passes 32 bits is refused, not wrapped into
    // a small block (the leak checker of the sanitizer build sees anything
    // left over).
    setQuietMemoryFailure(1);
    // 70000 * 70000 is 4900000000, above the 32-bit limit of 4294967295; wrapped, it would ask for
    // just 605032704 elements.
    EXPECT_EQ(allocArrayOfMatrices(8, 3, 70000, 70000, 0), nullptr);
    EXPECT_TRUE(memoryErrorHasOccurred());
    setQuietMemoryFailure(0);
}

TEST_F(MatricesTest, MatrixOfMatrices) {
    auto**** g = reinterpret_cast<double****>(allocMatrixOfMatrices(8, 2, 3, 2, 2, 0));
    ASSERT_NE(g, nullptr);
    g[1][2][1][1] = 4.0;
    // The handles of the inner matrices are contiguous, three to a row, so row 1 of the grid
    // begins three handles after row 0.
    EXPECT_EQ(g[1], g[0] + 3);
    EXPECT_EQ(deallocMatrixOfMatrices(reinterpret_cast<void****>(g), 2, 3, 0), 0);
    void**** noCols = allocMatrixOfMatrices(8, 2, 0, 2, 2, 0);
    ASSERT_NE(noCols, nullptr);
    deallocMatrixOfMatrices(noCols, 2, 0, 0);
}

} // namespace
