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

// Four rows of four floats wherever they lie, r0 in the lowest lanes.
inline __m512 rows(const float* r0, const float* r1, const float* r2, const float* r3) {
    return quad(_mm_loadu_ps(r0), _mm_loadu_ps(r1), _mm_loadu_ps(r2), _mm_loadu_ps(r3));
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

// The four lanes of each row added, as sum128 adds a register's four:
// out[j] = (v[4j] + v[4j+2]) + (v[4j+1] + v[4j+3]).
inline void rowSums(Quad v, float* out) {
    const __m512 t = _mm512_add_ps(v, _mm512_permute_ps(v, 0x4E));
    const __m512 u = _mm512_add_ps(t, _mm512_permute_ps(t, 0xB1));
    const __m512 firsts =
        _mm512_permutexvar_ps(_mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 8, 4, 0), u);
    _mm_storeu_ps(out, _mm512_castps512_ps128(firsts));
}

inline __m128 foldAdd(Quad v) {
    const __m256 h = _mm256_add_ps(_mm512_castps512_ps256(v), halves(v));
    return _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

inline __m128 foldMin(Quad v) {
    const __m256 h = _mm256_min_ps(_mm512_castps512_ps256(v), halves(v));
    return _mm_min_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
}

// 1 / (2k + 1) for k = 7 down to 0: the series of atanh(s) / s in s^2.
constexpr double kAtanhTerms[] = {1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,
                                  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0,  1.0};

// ln x for x positive and normal: x = m 2^e with m in [sqrt(1/2), sqrt(2)],
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.1716, summed to
// s^17 (the first term left out is below 3e-16); within 1e-14 of ln x for
// |e| up to a hundred.
inline __m512d lnPositive(__m512d x) {
    __m512d m = _mm512_getmant_pd(x, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src);
    __m512d e = _mm512_getexp_pd(x);
    const __mmask8 big = _mm512_cmp_pd_mask(m, _mm512_set1_pd(1.4142135623730951), _CMP_GT_OQ);
    m = _mm512_mask_mul_pd(m, big, m, _mm512_set1_pd(0.5));
    e = _mm512_mask_add_pd(e, big, e, _mm512_set1_pd(1.0));
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d s = _mm512_div_pd(_mm512_sub_pd(m, one), _mm512_add_pd(m, one));
    const __m512d z = _mm512_mul_pd(s, s);
    __m512d p = _mm512_set1_pd(1.0 / 17.0);
    for (const double c : kAtanhTerms)
        p = _mm512_fmadd_pd(p, z, _mm512_set1_pd(c));
    return _mm512_fmadd_pd(e, _mm512_set1_pd(0.6931471805599453), _mm512_mul_pd(_mm512_add_pd(s, s), p));
}

// Eight float rescalers widened (zero where r is null or the lane is not
// in m).
inline __m512d rescalersAt(const float* r, size_t at, __mmask16 m) {
    if (r == nullptr) return _mm512_setzero_pd();
    return _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(m, r + at)));
}

bool logSums(const ForkEdgeStepSP& e, ForkEdgeSums* sums) {
    const uint32_t lo = e.fork.patLo, n = e.fork.patHi - lo;
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d least = _mm512_set1_pd(0x1p-100), most = _mm512_set1_pd(double(FLT_MAX));
    __m512d sum = _mm512_setzero_pd(), bound = _mm512_setzero_pd();
    __mmask8 bad = 0;
    for (uint32_t i = 0; i < n; i += 8) {
        const uint32_t left = n - i;
        const __mmask8 m8 = left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1);
        const __mmask16 m16 = m8;
        const __m512d w = _mm512_maskz_loadu_pd(m8, e.weights + lo + i);
        const __mmask8 used = _mm512_cmp_pd_mask(w, _mm512_setzero_pd(), _CMP_NEQ_OQ) & m8;
        const __m512d like = _mm512_mask_blend_pd(
            used, one, _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(m16, e.scratch + i))));
        const __mmask8 ok =
            _mm512_cmp_pd_mask(like, least, _CMP_GE_OQ) & _mm512_cmp_pd_mask(like, most, _CMP_LE_OQ);
        bad |= __mmask8(used & ~ok);
        const __m512d rn = rescalersAt(e.rescNear, lo + i, m16), ra = rescalersAt(e.rescA, lo + i, m16),
                      rb = rescalersAt(e.rescB, lo + i, m16);
        const __m512d ln = lnPositive(like);
        const __m512d g = _mm512_add_pd(_mm512_add_pd(rn, ra), rb);
        const __m512d size = _mm512_add_pd(_mm512_add_pd(_mm512_abs_pd(rn), _mm512_abs_pd(ra)),
                                           _mm512_add_pd(_mm512_abs_pd(rb), _mm512_abs_pd(ln)));
        sum = _mm512_fmadd_pd(w, _mm512_add_pd(ln, g), sum);
        bound = _mm512_fmadd_pd(w, _mm512_add_pd(size, _mm512_set1_pd(12.0)), bound);
    }
    if (bad != 0) return false;
    sums->negLnL = -_mm512_reduce_add_pd(sum);
    sums->bound = _mm512_reduce_add_pd(bound);
    return true;
}

#include "src/common/likelihood/ml_sp_dna_quad_loops.inc"

} // namespace

const MLKernelTable* dnaSingleAvx512Kernels() {
    static const MLKernelTable table{
        nullptr,    nullptr, nullptr, nullptr, nullptr,         nullptr, "dna-single-avx512",
        kIsaAVX512, loop0,   loop1,   loop2,   clLoopNonbin_SP, eval0,   eval1,
        forkEdge,   nearForm};
    return &table;
}
