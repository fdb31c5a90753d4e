// The AVX-512 nucleotide kernels in single precision: one register of
// sixteen floats holds four consecutive rate categories of one pattern (the
// layout keeps a pattern's categories together, four floats each), so each
// step handles four rows; the last categories of a count that is not a
// multiple of four are done with four-float registers.  The evaluators add
// a pattern's categories lane by lane in float and widen the lane sum to
// double once per pattern.  This file alone is compiled with -mavx512f
// -mfma; the kernel table hands its functions out only when the
// processor-feature table has avx512f.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

constexpr uint32_t kChunk = 16; // categories prepared together (a multiple of four)

// Column l of a row-major 4 x 4 float matrix.
inline __m128 column(const float* P, int l) {
    return _mm_set_ps(P[12 + l], P[8 + l], P[4 + l], P[l]);
}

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
// from their columns (col[l] holds column l of each of the four matrices).
inline __m512 matVec4(const __m512* col, __m512 x) {
    const __m512 s01 = _mm512_fmadd_ps(_mm512_permute_ps(x, 0x55), col[1],
                                       _mm512_mul_ps(_mm512_permute_ps(x, 0x00), col[0]));
    const __m512 s23 = _mm512_fmadd_ps(_mm512_permute_ps(x, 0xFF), col[3],
                                       _mm512_mul_ps(_mm512_permute_ps(x, 0xAA), col[2]));
    return _mm512_add_ps(s01, s23);
}

inline __m128 matVec(const __m128* col, const float* x) {
    const __m128 s01 = _mm_fmadd_ps(_mm_set1_ps(x[1]), col[1], _mm_mul_ps(_mm_set1_ps(x[0]), col[0]));
    const __m128 s23 = _mm_fmadd_ps(_mm_set1_ps(x[3]), col[3], _mm_mul_ps(_mm_set1_ps(x[2]), col[2]));
    return _mm_add_ps(s01, s23);
}

inline float sum128(__m128 v) {
    const __m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
}

// The sum of every lane of a quad accumulator and a tail accumulator.
inline float total(__m512 v, __m128 tail) {
    const __m256 h = _mm256_add_ps(_mm512_castps512_ps256(v),
                                   _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    return sum128(_mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)), tail));
}

inline float lowest(__m512 v, __m128 tail) {
    const __m256 h = _mm256_min_ps(_mm512_castps512_ps256(v),
                                   _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    __m128 m = _mm_min_ps(_mm_min_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)), tail);
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    return _mm_cvtss_f32(_mm_min_ss(m, _mm_shuffle_ps(m, m, 1)));
}

inline uint32_t chunkEnd(uint32_t m0, uint32_t K) {
    return m0 + kChunk < K ? m0 + kChunk : K;
}

// The columns of the matrices of categories m0..m1-1: quads in c4 (c4[j]
// for categories m0+4j .. m0+4j+3), the rest one by one in c1.
void prepareColumns(const float* mat, uint32_t stride, uint32_t m0, uint32_t m1, __m512 (*c4)[4],
                    __m128 (*c1)[4]) {
    uint32_t m = m0;
    for (; m + 3 < m1; m += 4)
        for (int l = 0; l < 4; ++l)
            c4[(m - m0) / 4][l] =
                quad(column(mat + size_t(m) * stride, l), column(mat + size_t(m + 1) * stride, l),
                     column(mat + size_t(m + 2) * stride, l), column(mat + size_t(m + 3) * stride, l));
    for (uint32_t j = 0; m < m1; ++m, ++j)
        for (int l = 0; l < 4; ++l)
            c1[j][l] = column(mat + size_t(m) * stride, l);
}

int belowThreshold(__m512 lo, __m128 lo1, double threshold) {
    return static_cast<double>(lowest(lo, lo1)) < threshold ? 1 : 0;
}

// Four rate categories, the usual count: a pattern is one register, so
// the loops below take one quad per pattern with no chunk or tail loop (the
// same operations as the general loops).  The step's pointers and bounds
// are read once into locals: a float store may alias the step itself, which
// would otherwise be read again for every pattern.
int loop0Of4(const CLStepSP& s) {
    const size_t block = 4 * size_t(s.statePad);
    __m512 lo = _mm512_set1_ps(FLT_MAX);
    __m512 a4[1][4], b4[1][4];
    __m128 a1[3][4], b1[3][4];
    prepareColumns(s.mat[0], s.matStride[0], 0, 4, a4, a1);
    prepareColumns(s.mat[1], s.matStride[1], 0, 4, b4, b1);
    const float* x = s.in[0] + s.patLo * block;
    const float* y = s.in[1] + s.patLo * block;
    float* out = s.out + s.patLo * block;
    for (uint32_t p = s.patLo, end = s.patHi; p < end; ++p, x += block, y += block, out += block) {
        const __m512 o =
            _mm512_mul_ps(matVec4(a4[0], _mm512_loadu_ps(x)), matVec4(b4[0], _mm512_loadu_ps(y)));
        _mm512_storeu_ps(out, o);
        lo = _mm512_min_ps(lo, o);
    }
    return belowThreshold(lo, _mm_set1_ps(FLT_MAX), s.threshold);
}

int loop1Of4(const CLStepSP& s) {
    const size_t block = 4 * size_t(s.statePad), st0 = s.matStride[0];
    __m512 lo = _mm512_set1_ps(FLT_MAX);
    __m512 b4[1][4];
    __m128 b1[3][4];
    prepareColumns(s.mat[1], s.matStride[1], 0, 4, b4, b1);
    const float* const mat0 = s.mat[0];
    const uint8_t* const tip = s.tip[0];
    const float* y = s.in[1] + s.patLo * block;
    float* out = s.out + s.patLo * block;
    for (uint32_t p = s.patLo, end = s.patHi; p < end; ++p, y += block, out += block) {
        const float* T1 = mat0 + size_t(tip[p]) * 4;
        const __m512 o = _mm512_mul_ps(quadAt(T1, st0), matVec4(b4[0], _mm512_loadu_ps(y)));
        _mm512_storeu_ps(out, o);
        lo = _mm512_min_ps(lo, o);
    }
    return belowThreshold(lo, _mm_set1_ps(FLT_MAX), s.threshold);
}

int loop2Of4(const CLStepSP& s) {
    const size_t block = 4 * size_t(s.statePad), st0 = s.matStride[0], st1 = s.matStride[1];
    __m512 lo = _mm512_set1_ps(FLT_MAX);
    const float* const mat0 = s.mat[0];
    const float* const mat1 = s.mat[1];
    const uint8_t* const tip0 = s.tip[0];
    const uint8_t* const tip1 = s.tip[1];
    float* out = s.out + s.patLo * block;
    for (uint32_t p = s.patLo, end = s.patHi; p < end; ++p, out += block) {
        const float* T1 = mat0 + size_t(tip0[p]) * 4;
        const float* T2 = mat1 + size_t(tip1[p]) * 4;
        const __m512 o = _mm512_mul_ps(quadAt(T1, st0), quadAt(T2, st1));
        _mm512_storeu_ps(out, o);
        lo = _mm512_min_ps(lo, o);
    }
    return belowThreshold(lo, _mm_set1_ps(FLT_MAX), s.threshold);
}

int loop0(const CLStepSP& s) {
    if (s.nCats == 4) return loop0Of4(s);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m512 lo = _mm512_set1_ps(FLT_MAX);
    __m128 lo1 = _mm_set1_ps(FLT_MAX);
    __m512 a4[kChunk / 4][4], b4[kChunk / 4][4];
    __m128 a1[3][4], b1[3][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K), quads = (m1 - m0) / 4, rest = (m1 - m0) % 4;
        prepareColumns(s.mat[0], s.matStride[0], m0, m1, a4, a1);
        prepareColumns(s.mat[1], s.matStride[1], m0, m1, b4, b1);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            float* out = s.out + at;
            const float* x = s.in[0] + at;
            const float* y = s.in[1] + at;
            for (uint32_t j = 0; j < quads; ++j, out += 4 * pad, x += 4 * pad, y += 4 * pad) {
                const __m512 o =
                    _mm512_mul_ps(matVec4(a4[j], _mm512_loadu_ps(x)), matVec4(b4[j], _mm512_loadu_ps(y)));
                _mm512_storeu_ps(out, o);
                lo = _mm512_min_ps(lo, o);
            }
            for (uint32_t j = 0; j < rest; ++j, out += pad, x += pad, y += pad) {
                const __m128 o = _mm_mul_ps(matVec(a1[j], x), matVec(b1[j], y));
                _mm_storeu_ps(out, o);
                lo1 = _mm_min_ps(lo1, o);
            }
        }
    }
    return belowThreshold(lo, lo1, s.threshold);
}

int loop1(const CLStepSP& s) {
    if (s.nCats == 4) return loop1Of4(s);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st0 = s.matStride[0];
    __m512 lo = _mm512_set1_ps(FLT_MAX);
    __m128 lo1 = _mm_set1_ps(FLT_MAX);
    __m512 b4[kChunk / 4][4];
    __m128 b1[3][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K), quads = (m1 - m0) / 4, rest = (m1 - m0) % 4;
        prepareColumns(s.mat[1], s.matStride[1], m0, m1, b4, b1);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            float* out = s.out + at;
            const float* y = s.in[1] + at;
            const float* T1 = s.mat[0] + size_t(m0) * st0 + size_t(s.tip[0][p]) * 4;
            for (uint32_t j = 0; j < quads; ++j, out += 4 * pad, y += 4 * pad, T1 += 4 * st0) {
                const __m512 o = _mm512_mul_ps(quadAt(T1, st0), matVec4(b4[j], _mm512_loadu_ps(y)));
                _mm512_storeu_ps(out, o);
                lo = _mm512_min_ps(lo, o);
            }
            for (uint32_t j = 0; j < rest; ++j, out += pad, y += pad, T1 += st0) {
                const __m128 o = _mm_mul_ps(_mm_loadu_ps(T1), matVec(b1[j], y));
                _mm_storeu_ps(out, o);
                lo1 = _mm_min_ps(lo1, o);
            }
        }
    }
    return belowThreshold(lo, lo1, s.threshold);
}

int loop2(const CLStepSP& s) {
    if (s.nCats == 4) return loop2Of4(s);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st0 = s.matStride[0], st1 = s.matStride[1];
    const uint32_t quads = K / 4;
    __m512 lo = _mm512_set1_ps(FLT_MAX);
    __m128 lo1 = _mm_set1_ps(FLT_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + size_t(p) * block;
        const float* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
        const float* T2 = s.mat[1] + size_t(s.tip[1][p]) * 4;
        for (uint32_t j = 0; j < quads; ++j, out += 4 * pad, T1 += 4 * st0, T2 += 4 * st1) {
            const __m512 o = _mm512_mul_ps(quadAt(T1, st0), quadAt(T2, st1));
            _mm512_storeu_ps(out, o);
            lo = _mm512_min_ps(lo, o);
        }
        for (uint32_t m = 4 * quads; m < K; ++m, out += pad, T1 += st0, T2 += st1) {
            const __m128 o = _mm_mul_ps(_mm_loadu_ps(T1), _mm_loadu_ps(T2));
            _mm_storeu_ps(out, o);
            lo1 = _mm_min_ps(lo1, o);
        }
    }
    return belowThreshold(lo, lo1, s.threshold);
}

// A pattern's lane sum, widened to double: the quad lanes count only when
// the categories fill a quad (adding zero lanes changes no sum).
inline double patternSum(bool quads, __m512 v, __m128 tail) {
    return double(quads ? total(v, tail) : sum128(tail));
}

// The accumulators of one pattern (L, dL and d2L) stay in registers: only
// the sums the call asks for are added to.
EvalResult eval0(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const int nSums = d2 ? 3 : d1 ? 2 : 1;
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const bool anyQuad = K >= 4;
    __m512 c4[3][kChunk / 4][4];
    __m128 c1[3][3][4];
    // With more categories than one chunk, the columns are prepared again
    // for every pattern.
    const bool oneChunk = K <= kChunk;
    if (oneChunk)
        for (int k = 0; k < nSums; ++k)
            prepareColumns(s.M[k], s.matStride, 0, K, c4[k], c1[k]);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        __m512 L = _mm512_setzero_ps(), L1 = L, L2 = L;
        __m128 T = _mm_setzero_ps(), T1 = T, T2 = T;
        for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
            const uint32_t m1 = chunkEnd(m0, K), quads = (m1 - m0) / 4, rest = (m1 - m0) % 4;
            if (!oneChunk)
                for (int k = 0; k < nSums; ++k)
                    prepareColumns(s.M[k], s.matStride, m0, m1, c4[k], c1[k]);
            const float* u = s.near + size_t(p) * block + size_t(m0) * pad;
            const float* d = s.far + size_t(p) * block + size_t(m0) * pad;
            for (uint32_t j = 0; j < quads; ++j, u += 4 * pad, d += 4 * pad) {
                const __m512 uv = _mm512_loadu_ps(u), dv = _mm512_loadu_ps(d);
                L = _mm512_fmadd_ps(uv, matVec4(c4[0][j], dv), L);
                if (d1) L1 = _mm512_fmadd_ps(uv, matVec4(c4[1][j], dv), L1);
                if (d2) L2 = _mm512_fmadd_ps(uv, matVec4(c4[2][j], dv), L2);
            }
            for (uint32_t j = 0; j < rest; ++j, u += pad, d += pad) {
                const __m128 uv = _mm_loadu_ps(u);
                T = _mm_fmadd_ps(uv, matVec(c1[0][j], d), T);
                if (d1) T1 = _mm_fmadd_ps(uv, matVec(c1[1][j], d), T1);
                if (d2) T2 = _mm_fmadd_ps(uv, matVec(c1[2][j], d), T2);
            }
        }
        const float g = (s.rescA ? s.rescA[p] : 0.0f) + (s.rescB ? s.rescB[p] : 0.0f);
        if (updateEvalResult(wantL, d1, d2, patternSum(anyQuad, L, T), d1 ? patternSum(anyQuad, L1, T1) : 0.0,
                             d2 ? patternSum(anyQuad, L2, T2) : 0.0, double(g), w,
                             s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

EvalResult eval1(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad, quads = K / 4;
    const size_t st = s.matStride;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const float* x = s.near + size_t(p) * block;
        const size_t h = size_t(s.tip[p]) * 4;
        __m512 L = _mm512_setzero_ps(), L1 = L, L2 = L;
        __m128 T = _mm_setzero_ps(), T1 = T, T2 = T;
        // The derivative rows of a missing tip are zero: no shortcut needed.
        size_t at = h;
        for (uint32_t j = 0; j < quads; ++j, x += 4 * pad, at += 4 * st) {
            const __m512 xv = _mm512_loadu_ps(x);
            L = _mm512_fmadd_ps(quadAt(s.M[0] + at, st), xv, L);
            if (d1) L1 = _mm512_fmadd_ps(quadAt(s.M[1] + at, st), xv, L1);
            if (d2) L2 = _mm512_fmadd_ps(quadAt(s.M[2] + at, st), xv, L2);
        }
        for (uint32_t m = 4 * quads; m < K; ++m, x += pad, at += st) {
            const __m128 xv = _mm_loadu_ps(x);
            T = _mm_fmadd_ps(_mm_loadu_ps(s.M[0] + at), xv, T);
            if (d1) T1 = _mm_fmadd_ps(_mm_loadu_ps(s.M[1] + at), xv, T1);
            if (d2) T2 = _mm_fmadd_ps(_mm_loadu_ps(s.M[2] + at), xv, T2);
        }
        const double g = s.rescA ? double(s.rescA[p]) : 0.0;
        if (updateEvalResult(wantL, d1, d2, patternSum(quads > 0, L, T),
                             d1 ? patternSum(quads > 0, L1, T1) : 0.0,
                             d2 ? patternSum(quads > 0, L2, T2) : 0.0, g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

} // namespace

const MLKernelTable* dnaSingleAvx512Kernels() {
    static const MLKernelTable table{
        nullptr,    nullptr, nullptr, nullptr, nullptr,         nullptr, "dna-single-avx512",
        kIsaAVX512, loop0,   loop1,   loop2,   clLoopNonbin_SP, eval0,   eval1};
    return &table;
}
