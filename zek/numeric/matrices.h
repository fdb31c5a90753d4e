// Two- and three-dimensional arrays addressed through row pointers.
//
// The structures carry no header: every operation receives the shape from its
// caller, and the caller frees a structure with the shape and flags it was
// allocated with.  All storage is zero-filled and comes from the allocators of
// zek/base/memory.h, so a failed allocation prints the memory notice once and
// sets the sticky memory-error flag; every allocating operation then returns
// null after freeing what it had made.  A request with no elements returns
// null without a notice.  Every free accepts null and returns null (or 0):
//     m = deallocMatrix(m, 0);
//
// Alignment arguments (`align`): 0 none, -1 the cache line with the block
// rounded up to whole lines, -2 the cache line, any other value that many
// bytes.  The free operations take an aligned flag instead: nonzero when the
// blocks were allocated with a non-zero alignment.
//
//   Matrix        nrows row pointers into one element block; row 0 is the
//                 block, rows are contiguous.
//   HalfMatrix    the lower triangle of an n x n matrix in one block; without
//                 the diagonal row i holds columns 0..i-1 (row 0 is empty but
//                 still points at the block), with it columns 0..i.
//   BigMatrix     an object array of rows in 256 KB chunks; rows in different
//                 chunks are not contiguous.
//   BigHalfMatrix a lower triangle with one ordinary block per row (row 0 is
//                 null without the diagonal).
//   BigHalfObjectMatrix  a lower triangle of pointers to objects; each row's
//                 objects lie in one block, found through the row's first cell.
//   3-D array     t[i][j][k]: t[0] is the middle-pointer block, t[0][0] the
//                 element block.
#pragma once

#include <cstdint>

void** allocMatrix(uint32_t elemSize, uint32_t nrows, uint32_t ncols, int32_t align);
void** deallocMatrix(void** m, int aligned);
// Points rows[i] at block + i * ncols * elemSize: a Matrix view of caller-owned
// storage.  Returns rows.
void** setMatrixRowPtrs(void** rows, void* block, uint32_t nrows, uint32_t ncols, uint32_t elemSize);
void zeroMatrix(void** m, uint32_t nrows, uint32_t ncols, uint32_t elemSize);
// Copies every element through row 0; nothing when src and dst are the same.
void copyMatrix(void* const* src, void** dst, uint32_t nrows, uint32_t ncols, uint32_t elemSize);
// dst[i][j] = (float)src[i][j], row by row; returns dst.
float** copyDoubleMatrixToFloat(double* const* src, uint32_t nrows, uint32_t ncols, float** dst);

void** allocHalfMatrix(uint32_t elemSize, uint32_t n, uint8_t withDiag, int32_t align);
void** deallocHalfMatrix(void** h, int aligned);
void zeroHalfMatrix(void** h, uint32_t n, uint32_t elemSize, uint8_t withDiag);

void** allocBigMatrix(uint32_t elemSize, uint32_t nrows, uint32_t ncols, int32_t align);
void** deallocBigMatrix(void** m);

// The aligned flag of the three BigHalfMatrix operations is 0 in every caller:
// the rows are ordinary blocks.
void** allocBigHalfMatrix(uint32_t elemSize, uint32_t n, uint8_t withDiag, int aligned);
void** deallocBigHalfMatrix(void** h, uint32_t n, int aligned);
void copyBigHalfMatrix(void* const* src, void** dst, uint32_t n, uint32_t elemSize, uint8_t withDiag);
void** cloneBigHalfMatrix(void* const* src, uint32_t n, uint32_t elemSize, uint8_t withDiag, int aligned);

void*** allocBigHalfObjectMatrix(uint32_t n, uint32_t objSize, uint8_t withDiag, int32_t align);
void*** deallocBigHalfObjectMatrix(void*** h, uint32_t n, uint8_t withDiag, int aligned);

void*** alloc3DArray(uint32_t elemSize, uint32_t d1, uint32_t d2, uint32_t d3, int32_t align);
void*** dealloc3DArray(void*** t, int aligned);

// k matrices of one shape; allocation stops at the first failure and frees the batch.
void*** allocArrayOfMatrices(uint32_t elemSize, uint32_t k, uint32_t nrows, uint32_t ncols, int32_t align);
void*** deallocArrayOfMatrices(void*** a, uint32_t k, int aligned);

// An m x n grid of matrices: g[r][c] is a Matrix.  All m * n matrices are
// allocated, then the memory-error flag is asked once.
void**** allocMatrixOfMatrices(uint32_t elemSize, uint32_t m, uint32_t n, uint32_t nrows, uint32_t ncols,
                               int32_t align);
int deallocMatrixOfMatrices(void**** g, uint32_t m, uint32_t n, int aligned);

// Typed views of the operations above for the element types callers use.
template <typename T> inline T** allocMatrixOf(uint32_t nrows, uint32_t ncols, int32_t align = 0) {
    return reinterpret_cast<T**>(allocMatrix(sizeof(T), nrows, ncols, align));
}
template <typename T> inline T** deallocMatrixOf(T** m, int aligned = 0) {
    return reinterpret_cast<T**>(deallocMatrix(reinterpret_cast<void**>(m), aligned));
}
template <typename T> inline T** allocHalfMatrixOf(uint32_t n, uint8_t withDiag, int32_t align = 0) {
    return reinterpret_cast<T**>(allocHalfMatrix(sizeof(T), n, withDiag, align));
}
template <typename T> inline T** deallocHalfMatrixOf(T** h, int aligned = 0) {
    return reinterpret_cast<T**>(deallocHalfMatrix(reinterpret_cast<void**>(h), aligned));
}
