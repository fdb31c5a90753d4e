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

// Four rows of four floats wherever they lie, r0 in the lowest lanes.
inline Quad rows(const float* r0, const float* r1, const float* r2, const float* r3) {
    return {pair(_mm_loadu_ps(r0), _mm_loadu_ps(r1)), pair(_mm_loadu_ps(r2), _mm_loadu_ps(r3))};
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

// The four lanes of each row added, as sum128 adds a register's four:
// out[j] = (v[4j] + v[4j+2]) + (v[4j+1] + v[4j+3]).
inline __m256 pairSums(__m256 v) {
    const __m256 t = _mm256_add_ps(v, _mm256_permute_ps(v, 0x4E));
    return _mm256_add_ps(t, _mm256_permute_ps(t, 0xB1));
}

inline void rowSums(Quad v, float* out) {
    const __m256 lo = pairSums(v.lo), hi = pairSums(v.hi);
    // lo0 lo0 hi0 hi0 lo4 lo4 hi4 hi4: rows 0, 2, 1 and 3 in lanes 0, 2, 4 and 6
    const __m256 both = _mm256_shuffle_ps(lo, hi, 0x00);
    const __m256i pick = _mm256_set_epi32(0, 0, 0, 0, 6, 2, 4, 0);
    _mm_storeu_ps(out, _mm256_castps256_ps128(_mm256_permutevar8x32_ps(both, pick)));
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

// 1 / (2k + 1) for k = 7 down to 0: the series of atanh(s) / s in s^2.
constexpr double kAtanhTerms[] = {1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0,
                                  1.0 / 7.0,  1.0 / 5.0,  1.0 / 3.0,  1.0};

// ln x for x positive and normal: x = m 2^e with m in [sqrt(1/2), sqrt(2)],
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| <= 0.1716, summed to
// s^17 (the first term left out is below 3e-16); within 1e-14 of ln x for
// |e| up to a hundred.  The exponent field becomes a double by way of the
// low bits of 2^52.
inline __m256d lnPositive(__m256d x) {
    const __m256i bits = _mm256_castpd_si256(x);
    __m256d m =
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000FFFFFFFFFFFFF)),
                                            _mm256_set1_epi64x(0x3FF0000000000000)));
    const __m256d field = _mm256_castsi256_pd(
        _mm256_or_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x4330000000000000)));
    __m256d e = _mm256_sub_pd(field, _mm256_set1_pd(0x1p52 + 1023.0));
    const __m256d big = _mm256_cmp_pd(m, _mm256_set1_pd(1.4142135623730951), _CMP_GT_OQ);
    m = _mm256_blendv_pd(m, _mm256_mul_pd(m, _mm256_set1_pd(0.5)), big);
    e = _mm256_add_pd(e, _mm256_and_pd(big, _mm256_set1_pd(1.0)));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d s = _mm256_div_pd(_mm256_sub_pd(m, one), _mm256_add_pd(m, one));
    const __m256d z = _mm256_mul_pd(s, s);
    __m256d p = _mm256_set1_pd(1.0 / 17.0);
    for (const double c : kAtanhTerms)
        p = _mm256_fmadd_pd(p, z, _mm256_set1_pd(c));
    return _mm256_fmadd_pd(e, _mm256_set1_pd(0.6931471805599453), _mm256_mul_pd(_mm256_add_pd(s, s), p));
}

inline __m256d magnitude(__m256d x) {
    return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
}

bool logSums(const ForkEdgeStepSP& e, ForkEdgeSums* sums) {
    const uint32_t lo = e.fork.patLo, n = e.fork.patHi - lo;
    const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd();
    const __m256d least = _mm256_set1_pd(0x1p-100), most = _mm256_set1_pd(double(FLT_MAX));
    __m256d sum = zero, bound = zero, bad = zero;
    for (uint32_t i = 0; i < n; i += 4) {
        // Four patterns, the last ones padded with patterns of no weight.
        alignas(32) float like4[4] = {1.0f, 1.0f, 1.0f, 1.0f}, r4[3][4] = {};
        alignas(32) double w4[4] = {};
        const float* const resc[3] = {e.rescNear, e.rescA, e.rescB};
        for (uint32_t k = 0; k < 4 && i + k < n; ++k) {
            like4[k] = e.scratch[i + k];
            w4[k] = e.weights[lo + i + k];
            for (int r = 0; r < 3; ++r)
                r4[r][k] = resc[r] != nullptr ? resc[r][lo + i + k] : 0.0f;
        }
        const __m256d w = _mm256_load_pd(w4);
        const __m256d used = _mm256_cmp_pd(w, zero, _CMP_NEQ_OQ);
        const __m256d like = _mm256_blendv_pd(one, _mm256_cvtps_pd(_mm_load_ps(like4)), used);
        const __m256d ok =
            _mm256_and_pd(_mm256_cmp_pd(like, least, _CMP_GE_OQ), _mm256_cmp_pd(like, most, _CMP_LE_OQ));
        bad = _mm256_or_pd(bad, _mm256_andnot_pd(ok, used));
        const __m256d rn = _mm256_cvtps_pd(_mm_load_ps(r4[0])), ra = _mm256_cvtps_pd(_mm_load_ps(r4[1])),
                      rb = _mm256_cvtps_pd(_mm_load_ps(r4[2]));
        const __m256d ln = lnPositive(like);
        const __m256d g = _mm256_add_pd(_mm256_add_pd(rn, ra), rb);
        const __m256d size = _mm256_add_pd(_mm256_add_pd(magnitude(rn), magnitude(ra)),
                                           _mm256_add_pd(magnitude(rb), magnitude(ln)));
        sum = _mm256_fmadd_pd(w, _mm256_add_pd(ln, g), sum);
        bound = _mm256_fmadd_pd(w, _mm256_add_pd(size, _mm256_set1_pd(12.0)), bound);
    }
    if (_mm256_movemask_pd(bad) != 0) return false;
    alignas(32) double s4[4], b4[4];
    _mm256_store_pd(s4, sum);
    _mm256_store_pd(b4, bound);
    sums->negLnL = -((s4[0] + s4[1]) + (s4[2] + s4[3]));
    sums->bound = (b4[0] + b4[1]) + (b4[2] + b4[3]);
    return true;
}

#include "src/common/likelihood/ml_sp_dna_quad_loops.inc"

} // namespace

const MLKernelTable* dnaSingleAvx2Kernels() {
    static const MLKernelTable table{
        nullptr, nullptr, nullptr, nullptr,         nullptr, nullptr, "dna-single-avx2", kIsaAVX2,
        loop0,   loop1,   loop2,   clLoopNonbin_SP, eval0,   eval1,   forkEdge,          nearForm};
    return &table;
}
