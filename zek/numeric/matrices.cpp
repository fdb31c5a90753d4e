/*
 * Builds arrays of two to four dimensions from tables of row pointers laid over zero-filled
 * blocks, and takes them apart again. Each constructor allocates the pointer table first and the
 * storage after it, and a failure part way releases what already exists before returning null. No
 * shape is stored, so the free functions find shared blocks through the first pointer at each
 * level and need that pointer unchanged. Frees run from the innermost block outwards, because each
 * level is reached through the one above it. Element counts are formed in 64 bits and narrowed by
 * countOf.
 */
#include "zek/numeric/matrices.h"

#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/seg_array.h"

namespace {

// Element counts beyond 32 bits saturate, so that the allocator sees a size it
// cannot serve and reports the overflow instead of a wrapped small block.
uint32_t countOf(uint64_t n) {
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

// Number of stored cells: n = 5 gives 10 without the diagonal and 15 with it. The inner test keeps
// n - 1 from wrapping when n is 0.
uint32_t halfCount(uint32_t n, uint8_t withDiag) {
    uint64_t c = uint64_t(n) * (n - (n > 0 ? 1 : 0)) / 2;
    if (withDiag) c += n;
    return countOf(c);
}

// Row i of a half matrix starts at element offset i(i-1)/2 without the
// diagonal and i(i+1)/2 with it; rows before the first stored one point at
// the start of the block.
void fillHalfRows(void** rows, char* block, uint32_t n, uint32_t elemSize, uint8_t withDiag) {
    // Set even when row 0 holds no cells, because the free functions find the block through
    // rows[0].
    rows[0] = block;
    uint32_t first = withDiag ? 0 : 1;
    size_t offset = 0;
    for (uint32_t i = first; i < n; i++) {
        rows[i] = block + offset * elemSize;
        // For n = 4 the rows start at 0, 0, 1, 3 without the diagonal (row 0 being empty) and at
        // 0, 1, 3, 6 with it.
        offset += i + (withDiag ? 1 : 0);
    }
}

} // namespace

void** allocMatrix(uint32_t elemSize, uint32_t nrows, uint32_t ncols, int32_t align) {
    if (nrows == 0 || elemSize == 0) return nullptr;
    auto** rows = static_cast<void**>(allocArray(sizeof(void*), nrows));
    if (rows == nullptr) return nullptr;
    // A matrix without columns is a valid result: the row pointers exist and stay null, which is
    // why zeroMatrix and copyMatrix also test row 0.
    if (ncols == 0) return rows;
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits, whereas countOf
    // turns it into 4294967295.
    void* block = allocAlignedArray(elemSize, countOf(uint64_t(nrows) * ncols), static_cast<uint32_t>(align));
    if (block == nullptr) return static_cast<void**>(deallocArray(rows));
    return setMatrixRowPtrs(rows, block, nrows, ncols, elemSize);
}

void** deallocMatrix(void** m, int aligned) {
    if (m == nullptr) return nullptr;
    // Row 0 must still point at the start of the block here, so callers may not reorder or replace
    // that pointer. The block goes first because its address is read from m.
    deallocAlignedArray(m[0], aligned);
    deallocArray(m);
    return nullptr;
}

void** setMatrixRowPtrs(void** rows, void* block, uint32_t nrows, uint32_t ncols, uint32_t elemSize) {
    auto* b = static_cast<char*>(block);
    size_t rowBytes = size_t(ncols) * elemSize;
    for (uint32_t i = 0; i < nrows; i++)
        rows[i] = b + i * rowBytes;
    return rows;
}

void zeroMatrix(void** m, uint32_t nrows, uint32_t ncols, uint32_t elemSize) {
    if (m == nullptr || m[0] == nullptr) return;
    std::memset(m[0], 0, size_t(nrows) * ncols * elemSize);
}

// One move covers the whole matrix, so both sides must have contiguous rows of exactly this shape.
// memmove keeps the result right when the two blocks overlap.
void copyMatrix(void* const* src, void** dst, uint32_t nrows, uint32_t ncols, uint32_t elemSize) {
    if (src == dst || src == nullptr || dst == nullptr || src[0] == nullptr || dst[0] == nullptr) return;
    std::memmove(dst[0], src[0], size_t(nrows) * ncols * elemSize);
}

// Works through the row pointers, so neither side needs contiguous rows. With an empty shape dst
// is returned unread and may be null.
float** copyDoubleMatrixToFloat(double* const* src, uint32_t nrows, uint32_t ncols, float** dst) {
    if (nrows == 0 || ncols == 0) return dst;
    for (uint32_t i = 0; i < nrows; i++)
        for (uint32_t j = 0; j < ncols; j++)
            dst[i][j] = static_cast<float>(src[i][j]);
    return dst;
}

void** allocHalfMatrix(uint32_t elemSize, uint32_t n, uint8_t withDiag, int32_t align) {
    uint32_t cells = halfCount(n, withDiag);
    // Also true for n = 1 without the diagonal, which has no cells and therefore yields null
    // rather than a one-row table.
    if (cells == 0 || elemSize == 0) return nullptr;
    auto** rows = static_cast<void**>(allocArray(sizeof(void*), n));
    if (rows == nullptr) return nullptr;
    auto* block = static_cast<char*>(allocAlignedArray(elemSize, cells, static_cast<uint32_t>(align)));
    if (block == nullptr) return static_cast<void**>(deallocArray(rows));
    fillHalfRows(rows, block, n, elemSize, withDiag);
    return rows;
}

void** deallocHalfMatrix(void** h, int aligned) {
    return deallocMatrix(h, aligned);
}

// Row i is cleared for i elements, or i + 1 with the diagonal, so withDiag must match the
// allocation or the last row is overrun or left partly uncleared.
void zeroHalfMatrix(void** h, uint32_t n, uint32_t elemSize, uint8_t withDiag) {
    if (h == nullptr) return;
    for (uint32_t i = withDiag ? 0 : 1; i < n; i++)
        std::memset(h[i], 0, size_t(i + (withDiag ? 1 : 0)) * elemSize);
}

void** allocBigMatrix(uint32_t elemSize, uint32_t nrows, uint32_t ncols, int32_t align) {
    if (nrows == 0 || ncols == 0 || elemSize == 0) return nullptr;
    uint64_t rowBytes = uint64_t(ncols) * elemSize;
    // A whole row is one object of the object array, whose size is passed in 32 bits. With 8-byte
    // elements 536870911 columns still fit and one more does not.
    if (rowBytes > UINT32_MAX) {
        allocArray(elemSize, UINT32_MAX); // reports the overflow and sets the flag
        return nullptr;
    }
    return allocObjectArray(static_cast<uint32_t>(rowBytes), nrows, 256, static_cast<uint32_t>(align));
}

void** deallocBigMatrix(void** m) {
    return deallocObjectArray(m);
}

// Unlike allocHalfMatrix, n = 1 without the diagonal gives a one-entry table whose row is null.
void** allocBigHalfMatrix(uint32_t elemSize, uint32_t n, uint8_t withDiag, int /*aligned*/) {
    if (n == 0 || elemSize == 0) return nullptr;
    auto** rows = static_cast<void**>(allocArray(sizeof(void*), n));
    if (rows == nullptr) return nullptr;
    for (uint32_t i = withDiag ? 0 : 1; i < n; i++) {
        rows[i] = allocArray(elemSize, i + (withDiag ? 1 : 0));
        // Passing the full n is right although later rows were not made: their pointers are still
        // null from the zero-filled table.
        if (rows[i] == nullptr) return deallocBigHalfMatrix(rows, n, 0);
    }
    return rows;
}

void** deallocBigHalfMatrix(void** h, uint32_t n, int /*aligned*/) {
    if (h == nullptr) return nullptr;
    for (uint32_t i = 0; i < n; i++)
        deallocArray(h[i]);
    deallocArray(h);
    return nullptr;
}

// Both sides need the same n and withDiag. Without the diagonal the loop starts at row 1, since
// row 0 is null in such a matrix.
void copyBigHalfMatrix(void* const* src, void** dst, uint32_t n, uint32_t elemSize, uint8_t withDiag) {
    if (src == dst || src == nullptr || dst == nullptr) return;
    for (uint32_t i = withDiag ? 0 : 1; i < n; i++)
        std::memcpy(dst[i], src[i], size_t(i + (withDiag ? 1 : 0)) * elemSize);
}

void** cloneBigHalfMatrix(void* const* src, uint32_t n, uint32_t elemSize, uint8_t withDiag, int aligned) {
    void** h = allocBigHalfMatrix(elemSize, n, withDiag, aligned);
    // A null src copies nothing, so the clone then stays zero-filled.
    if (h != nullptr) copyBigHalfMatrix(src, h, n, elemSize, withDiag);
    return h;
}

// Two layers: one block holds the pointer cells of the triangle, and each non-empty row gets its
// own block of objects. Cell [i][j] points at object j of row i's block.
void*** allocBigHalfObjectMatrix(uint32_t n, uint32_t objSize, uint8_t withDiag, int32_t align) {
    uint32_t cells = halfCount(n, withDiag);
    if (cells == 0 || objSize == 0) return nullptr;
    auto*** rows = static_cast<void***>(allocArray(sizeof(void**), n));
    if (rows == nullptr) return nullptr;
    auto* block = static_cast<char*>(allocAlignedArray(sizeof(void*), cells, static_cast<uint32_t>(align)));
    if (block == nullptr) {
        deallocArray(rows);
        return nullptr;
    }
    fillHalfRows(reinterpret_cast<void**>(rows), block, n, sizeof(void*), withDiag);
    for (uint32_t i = 0; i < n; i++) {
        uint32_t count = i + (withDiag ? 1 : 0);
        if (count == 0) continue;
        auto* objects = static_cast<char*>(allocArray(objSize, count));
        // Passes i instead of n: rows below i have object blocks, while row i's cells are still
        // null.
        if (objects == nullptr) return deallocBigHalfObjectMatrix(rows, i, withDiag, align != 0);
        for (uint32_t j = 0; j < count; j++)
            rows[i][j] = objects + size_t(j) * objSize;
    }
    return rows;
}

// n may be the number of rows whose object blocks exist (a half-built matrix).
void*** deallocBigHalfObjectMatrix(void*** h, uint32_t n, uint8_t withDiag, int aligned) {
    if (h == nullptr) return nullptr;
    // Without the diagonal row 0 must be skipped: h[0] and h[1] both point at the first cell, so
    // freeing h[0][0] would free row 1's objects twice.
    for (uint32_t i = withDiag ? 0 : 1; i < n; i++)
        deallocArray(h[i][0]);
    deallocAlignedArray(h[0], aligned);
    deallocArray(h);
    return nullptr;
}

// Element [i][j][k] lies at index (i * d2 + j) * d3 + k of one block. For 2 x 3 x 4, t[1][2] is
// middle pointer 5 and its elements start at 20.
void*** alloc3DArray(uint32_t elemSize, uint32_t d1, uint32_t d2, uint32_t d3, int32_t align) {
    if (d1 == 0 || d2 == 0 || d3 == 0 || elemSize == 0) return nullptr;
    auto*** top = static_cast<void***>(allocArray(sizeof(void**), d1));
    if (top == nullptr) return nullptr;
    uint32_t nMiddle = countOf(uint64_t(d1) * d2);
    auto** middle =
        static_cast<void**>(allocAlignedArray(sizeof(void*), nMiddle, static_cast<uint32_t>(align)));
    if (middle == nullptr) {
        deallocArray(top);
        return nullptr;
    }
    auto* elems = static_cast<char*>(
        allocAlignedArray(elemSize, countOf(uint64_t(nMiddle) * d3), static_cast<uint32_t>(align)));
    if (elems == nullptr) {
        deallocAlignedArray(middle, align != 0);
        deallocArray(top);
        return nullptr;
    }
    for (uint32_t i = 0; i < d1; i++)
        top[i] = middle + size_t(i) * d2;
    for (size_t ij = 0; ij < nMiddle; ij++)
        middle[ij] = elems + ij * d3 * elemSize;
    return top;
}

void*** dealloc3DArray(void*** t, int aligned) {
    if (t == nullptr) return nullptr;
    // The order matters: t[0][0] is read from the middle block and t[0] from the top one, so each
    // must be freed before its holder.
    deallocAlignedArray(t[0][0], aligned);
    deallocAlignedArray(t[0], aligned);
    deallocArray(t);
    return nullptr;
}

void*** allocArrayOfMatrices(uint32_t elemSize, uint32_t k, uint32_t nrows, uint32_t ncols, int32_t align) {
    if (k == 0) return nullptr;
    auto*** a = static_cast<void***>(allocArray(sizeof(void**), k));
    if (a == nullptr) return nullptr;
    for (uint32_t i = 0; i < k; i++) {
        a[i] = allocMatrix(elemSize, nrows, ncols, align);
        // Matrices 0 to i - 1 exist at this point, so i is the count to free. A shape with no rows
        // ends here at i = 0.
        if (a[i] == nullptr) return deallocArrayOfMatrices(a, i, align != 0);
    }
    return a;
}

void*** deallocArrayOfMatrices(void*** a, uint32_t k, int aligned) {
    if (a == nullptr) return nullptr;
    for (uint32_t i = 0; i < k; i++)
        deallocMatrix(a[i], aligned);
    deallocArray(a);
    return nullptr;
}

void**** allocMatrixOfMatrices(uint32_t elemSize, uint32_t m, uint32_t n, uint32_t nrows, uint32_t ncols,
                               int32_t align) {
    if (m == 0) return nullptr;
    auto**** g = static_cast<void****>(allocArray(sizeof(void***), m));
    if (g == nullptr) return nullptr;
    // The row pointers stay null in a grid without columns; the free function checks for that
    // before touching g[0].
    if (n == 0) return g;
    auto*** cells = static_cast<void***>(allocArray(sizeof(void**), countOf(uint64_t(m) * n)));
    if (cells == nullptr) {
        deallocArray(g);
        return nullptr;
    }
    for (uint32_t r = 0; r < m; r++)
        g[r] = cells + size_t(r) * n;
    for (size_t c = 0; c < size_t(m) * n; c++)
        cells[c] = allocMatrix(elemSize, nrows, ncols, align);
    // Individual results are not tested above. The flag is sticky, so an error left by an earlier
    // allocation also makes this call free the grid and return null. Cells that are null because
    // nrows is 0 do not set it.
    if (memoryErrorHasOccurred()) {
        deallocMatrixOfMatrices(g, m, n, align != 0);
        return nullptr;
    }
    return g;
}

// m and n must be those of the allocation, since they give the number of matrices to free through
// the single cell block at g[0]. Null cells are skipped by deallocMatrix.
int deallocMatrixOfMatrices(void**** g, uint32_t m, uint32_t n, int aligned) {
    if (g == nullptr) return 0;
    if (n != 0 && g[0] != nullptr) {
        for (size_t c = 0; c < size_t(m) * n; c++)
            deallocMatrix(g[0][c], aligned);
        deallocArray(g[0]);
    }
    deallocArray(g);
    return 0;
}
