// The AVX2 nucleotide kernels in single precision: the quad loops of
// ml_sp_dna_quad_loops.inc with each quad of four rate categories split into
// two registers of eight floats (two categories each), doing the AVX-512
// family's operations lane for lane in the same order.  This file alone is
// compiled with -mavx2 -mfma; the kernel table hands its functions out only
// when the processor-feature table has avx2 and fma3.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Four categories of a pattern: categories 0 and 1 in lo, 2 and 3 in hi.
struct Quad {
    __m256 lo, hi;
};

inline __m256 pair(__m128 r0, __m128 r1) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(r0), r1, 1);
}

inline Quad quadAt(const float* M, size_t stride) {
    return {pair(_mm_loadu_ps(M), _mm_loadu_ps(M + stride)),
            pair(_mm_loadu_ps(M + 2 * stride), _mm_loadu_ps(M + 3 * stride))};
}

inline Quad load(const float* x) {
    return {_mm256_loadu_ps(x), _mm256_loadu_ps(x + 8)};
}

inline void store(float* out, Quad v) {
    _mm256_storeu_ps(out, v.lo);
    _mm256_storeu_ps(out + 8, v.hi);
}

inline Quad mul(Quad a, Quad b) {
    return {_mm256_mul_ps(a.lo, b.lo), _mm256_mul_ps(a.hi, b.hi)};
}

inline Quad fmadd(Quad a, Quad b, Quad c) {
    return {_mm256_fmadd_ps(a.lo, b.lo, c.lo), _mm256_fmadd_ps(a.hi, b.hi, c.hi)};
}

inline Quad minimum(Quad a, Quad b) {
    return {_mm256_min_ps(a.lo, b.lo), _mm256_min_ps(a.hi, b.hi)};
}

inline Quad splat(float x) {
    return {_mm256_set1_ps(x), _mm256_set1_ps(x)};
}

// Lanes 4j+k of one half: sum over l of P_j[k][l] x_j[l] for its two
// categories j, from their columns.
inline __m256 matVec2(const __m256* col, __m256 x) {
    const __m256 s01 = _mm256_fmadd_ps(_mm256_permute_ps(x, 0x55), col[1],
                                       _mm256_mul_ps(_mm256_permute_ps(x, 0x00), col[0]));
    const __m256 s23 = _mm256_fmadd_ps(_mm256_permute_ps(x, 0xFF), col[3],
                                       _mm256_mul_ps(_mm256_permute_ps(x, 0xAA), col[2]));
    return _mm256_add_ps(s01, s23);
}

// The columns of four categories: lo[l] for categories 0 and 1, hi[l] for
// 2 and 3.
struct QuadColumns {
    __m256 lo[4], hi[4];
};

inline Quad matVec4(const QuadColumns& col, Quad x) {
    return {matVec2(col.lo, x.lo), matVec2(col.hi, x.hi)};
}

inline void setQuadColumn(QuadColumns* c, int l, __m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    c->lo[l] = pair(r0, r1);
    c->hi[l] = pair(r2, r3);
}

// The sixteen lanes folded to four in the 512-bit family's order: the two
// halves of the sixteen lanes first.
inline __m128 foldAdd(Quad v) {
    const __m256 h = _mm256_add_ps(v.lo, v.hi);
    return _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

inline __m128 foldMin(Quad v) {
    const __m256 h = _mm256_min_ps(v.lo, v.hi);
    return _mm_min_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

#include "src/common/likelihood/ml_sp_dna_quad_loops.inc"

} // namespace

const MLKernelTable* dnaSingleAvx2Kernels() {
    static const MLKernelTable table{nullptr, nullptr,           nullptr,  nullptr, nullptr,
                                     nullptr, "dna-single-avx2", kIsaAVX2, loop0,   loop1,
                                     loop2,   clLoopNonbin_SP,   eval0,    eval1};
    return &table;
}
