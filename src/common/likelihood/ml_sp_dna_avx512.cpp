// The AVX-512 nucleotide kernels in single precision: the quad loops of
// ml_sp_dna_quad_loops.inc with a quad in one register of sixteen floats (the
// layout keeps a pattern's categories together, four floats each), so each
// step handles four rows.  The evaluators add a pattern's categories lane
// by lane in float and widen the lane sum to double once per pattern.  This
// file alone is compiled with -mavx512f -mfma; the kernel table hands its
// functions out only when the processor-feature table has avx512f.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

using Quad = __m512;

// The columns of four categories' matrices: col[l] holds column l of each.
struct QuadColumns {
    __m512 col[4];
};

// Four four-float rows as one register (row j in lanes 4j..4j+3).
inline __m512 quad(__m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    const __m512 lo = _mm512_insertf32x4(_mm512_castps128_ps512(r0), r1, 1);
    return _mm512_insertf32x4(_mm512_insertf32x4(lo, r2, 2), r3, 3);
}

// The rows at at, at + stride, at + 2 stride and at + 3 stride of M.
inline __m512 quadAt(const float* M, size_t stride) {
    return quad(_mm_loadu_ps(M), _mm_loadu_ps(M + stride), _mm_loadu_ps(M + 2 * stride),
                _mm_loadu_ps(M + 3 * stride));
}

// Lanes 4j+k: sum over l of P_j[k][l] x_j[l] for the four categories j,
// from their columns.
inline __m512 matVec4(const QuadColumns& c, __m512 x) {
    const __m512* col = c.col;
    const __m512 s01 = _mm512_fmadd_ps(_mm512_permute_ps(x, 0x55), col[1],
                                       _mm512_mul_ps(_mm512_permute_ps(x, 0x00), col[0]));
    const __m512 s23 = _mm512_fmadd_ps(_mm512_permute_ps(x, 0xFF), col[3],
                                       _mm512_mul_ps(_mm512_permute_ps(x, 0xAA), col[2]));
    return _mm512_add_ps(s01, s23);
}

inline Quad load(const float* x) {
    return _mm512_loadu_ps(x);
}

inline void store(float* out, Quad v) {
    _mm512_storeu_ps(out, v);
}

inline Quad mul(Quad a, Quad b) {
    return _mm512_mul_ps(a, b);
}

inline Quad fmadd(Quad a, Quad b, Quad c) {
    return _mm512_fmadd_ps(a, b, c);
}

inline Quad minimum(Quad a, Quad b) {
    return _mm512_min_ps(a, b);
}

inline Quad splat(float x) {
    return _mm512_set1_ps(x);
}

inline void setQuadColumn(QuadColumns* c, int l, __m128 r0, __m128 r1, __m128 r2, __m128 r3) {
    c->col[l] = quad(r0, r1, r2, r3);
}

// The sixteen lanes folded to four: the two halves first.
inline __m256 halves(__m512 v) {
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1));
}

inline __m128 foldAdd(Quad v) {
    const __m256 h = _mm256_add_ps(_mm512_castps512_ps256(v), halves(v));
    return _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

inline __m128 foldMin(Quad v) {
    const __m256 h = _mm256_min_ps(_mm512_castps512_ps256(v), halves(v));
    return _mm_min_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

#include "src/common/likelihood/ml_sp_dna_quad_loops.inc"

} // namespace

const MLKernelTable* dnaSingleAvx512Kernels() {
    static const MLKernelTable table{
        nullptr,    nullptr, nullptr, nullptr, nullptr,         nullptr, "dna-single-avx512",
        kIsaAVX512, loop0,   loop1,   loop2,   clLoopNonbin_SP, eval0,   eval1};
    return &table;
}
