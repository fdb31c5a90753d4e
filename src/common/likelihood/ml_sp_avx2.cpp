// The AVX2 nucleotide kernels in single precision: the AVX-512 family's
// operations (ml_sp_avx512.cpp) with each register of four rate categories
// of a pattern split into two registers of eight floats (two categories
// each), lane for lane in the same order, so that both families give the
// same values to the bit; the last categories of a count that is not a
// multiple of four are done with four-float registers, as there.  This file
// alone is compiled with -mavx2 -mfma; the kernel table hands its functions
// out only when the processor-feature table has avx2 and fma3.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

constexpr uint32_t kChunk = 16; // categories prepared together (a multiple of four)

// Four categories of a pattern: categories 0 and 1 in lo, 2 and 3 in hi.
struct Quad {
    __m256 lo, hi;
};

// Column l of a row-major 4 x 4 float matrix.
inline __m128 column(const float* P, int l) {
    return _mm_set_ps(P[12 + l], P[8 + l], P[4 + l], P[l]);
}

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

inline __m128 matVec(const __m128* col, const float* x) {
    const __m128 s01 = _mm_fmadd_ps(_mm_set1_ps(x[1]), col[1], _mm_mul_ps(_mm_set1_ps(x[0]), col[0]));
    const __m128 s23 = _mm_fmadd_ps(_mm_set1_ps(x[3]), col[3], _mm_mul_ps(_mm_set1_ps(x[2]), col[2]));
    return _mm_add_ps(s01, s23);
}

inline float sum128(__m128 v) {
    const __m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
}

// The sum of every lane of a quad accumulator and a tail accumulator, in
// the 512-bit family's order: the two halves of the sixteen lanes first.
inline float total(Quad v, __m128 tail) {
    const __m256 h = _mm256_add_ps(v.lo, v.hi);
    return sum128(_mm_add_ps(_mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)), tail));
}

inline float lowest(Quad v, __m128 tail) {
    const __m256 h = _mm256_min_ps(v.lo, v.hi);
    __m128 m = _mm_min_ps(_mm_min_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)), tail);
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    return _mm_cvtss_f32(_mm_min_ss(m, _mm_shuffle_ps(m, m, 1)));
}

inline uint32_t chunkEnd(uint32_t m0, uint32_t K) {
    return m0 + kChunk < K ? m0 + kChunk : K;
}

// The columns of the matrices of categories m0..m1-1: quads in c4 (c4[j]
// for categories m0+4j .. m0+4j+3), the rest one by one in c1.
void prepareColumns(const float* mat, uint32_t stride, uint32_t m0, uint32_t m1, QuadColumns* c4,
                    __m128 (*c1)[4]) {
    uint32_t m = m0;
    for (; m + 3 < m1; m += 4)
        for (int l = 0; l < 4; ++l) {
            c4[(m - m0) / 4].lo[l] =
                pair(column(mat + size_t(m) * stride, l), column(mat + size_t(m + 1) * stride, l));
            c4[(m - m0) / 4].hi[l] =
                pair(column(mat + size_t(m + 2) * stride, l), column(mat + size_t(m + 3) * stride, l));
        }
    for (uint32_t j = 0; m < m1; ++m, ++j)
        for (int l = 0; l < 4; ++l)
            c1[j][l] = column(mat + size_t(m) * stride, l);
}

int belowThreshold(Quad lo, __m128 lo1, double threshold) {
    return static_cast<double>(lowest(lo, lo1)) < threshold ? 1 : 0;
}

// Four rate categories, the usual count: no chunk or tail loop.  The step's
// pointers and bounds are read once into locals: a float store may alias
// the step itself, which would otherwise be read again for every pattern.
int loop0Of4(const CLStepSP& s) {
    const size_t block = 4 * size_t(s.statePad);
    Quad lo = splat(FLT_MAX);
    QuadColumns a4[1], b4[1];
    __m128 a1[3][4], b1[3][4];
    prepareColumns(s.mat[0], s.matStride[0], 0, 4, a4, a1);
    prepareColumns(s.mat[1], s.matStride[1], 0, 4, b4, b1);
    const float* x = s.in[0] + s.patLo * block;
    const float* y = s.in[1] + s.patLo * block;
    float* out = s.out + s.patLo * block;
    for (uint32_t p = s.patLo, end = s.patHi; p < end; ++p, x += block, y += block, out += block) {
        const Quad o = mul(matVec4(a4[0], load(x)), matVec4(b4[0], load(y)));
        store(out, o);
        lo = minimum(lo, o);
    }
    return belowThreshold(lo, _mm_set1_ps(FLT_MAX), s.threshold);
}

int loop1Of4(const CLStepSP& s) {
    const size_t block = 4 * size_t(s.statePad), st0 = s.matStride[0];
    Quad lo = splat(FLT_MAX);
    QuadColumns b4[1];
    __m128 b1[3][4];
    prepareColumns(s.mat[1], s.matStride[1], 0, 4, b4, b1);
    const float* const mat0 = s.mat[0];
    const uint8_t* const tip = s.tip[0];
    const float* y = s.in[1] + s.patLo * block;
    float* out = s.out + s.patLo * block;
    for (uint32_t p = s.patLo, end = s.patHi; p < end; ++p, y += block, out += block) {
        const float* T1 = mat0 + size_t(tip[p]) * 4;
        const Quad o = mul(quadAt(T1, st0), matVec4(b4[0], load(y)));
        store(out, o);
        lo = minimum(lo, o);
    }
    return belowThreshold(lo, _mm_set1_ps(FLT_MAX), s.threshold);
}

int loop2Of4(const CLStepSP& s) {
    const size_t block = 4 * size_t(s.statePad), st0 = s.matStride[0], st1 = s.matStride[1];
    Quad lo = splat(FLT_MAX);
    const float* const mat0 = s.mat[0];
    const float* const mat1 = s.mat[1];
    const uint8_t* const tip0 = s.tip[0];
    const uint8_t* const tip1 = s.tip[1];
    float* out = s.out + s.patLo * block;
    for (uint32_t p = s.patLo, end = s.patHi; p < end; ++p, out += block) {
        const float* T1 = mat0 + size_t(tip0[p]) * 4;
        const float* T2 = mat1 + size_t(tip1[p]) * 4;
        const Quad o = mul(quadAt(T1, st0), quadAt(T2, st1));
        store(out, o);
        lo = minimum(lo, o);
    }
    return belowThreshold(lo, _mm_set1_ps(FLT_MAX), s.threshold);
}

int loop0(const CLStepSP& s) {
    if (s.nCats == 4) return loop0Of4(s);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    Quad lo = splat(FLT_MAX);
    __m128 lo1 = _mm_set1_ps(FLT_MAX);
    QuadColumns a4[kChunk / 4], b4[kChunk / 4];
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
                const Quad o = mul(matVec4(a4[j], load(x)), matVec4(b4[j], load(y)));
                store(out, o);
                lo = minimum(lo, o);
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
    Quad lo = splat(FLT_MAX);
    __m128 lo1 = _mm_set1_ps(FLT_MAX);
    QuadColumns b4[kChunk / 4];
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
                const Quad o = mul(quadAt(T1, st0), matVec4(b4[j], load(y)));
                store(out, o);
                lo = minimum(lo, o);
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
    Quad lo = splat(FLT_MAX);
    __m128 lo1 = _mm_set1_ps(FLT_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + size_t(p) * block;
        const float* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
        const float* T2 = s.mat[1] + size_t(s.tip[1][p]) * 4;
        for (uint32_t j = 0; j < quads; ++j, out += 4 * pad, T1 += 4 * st0, T2 += 4 * st1) {
            const Quad o = mul(quadAt(T1, st0), quadAt(T2, st1));
            store(out, o);
            lo = minimum(lo, o);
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
inline double patternSum(bool quads, Quad v, __m128 tail) {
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
    QuadColumns c4[3][kChunk / 4];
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
        Quad L = splat(0.0f), L1 = L, L2 = L;
        __m128 T = _mm_setzero_ps(), T1 = T, T2 = T;
        for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
            const uint32_t m1 = chunkEnd(m0, K), quads = (m1 - m0) / 4, rest = (m1 - m0) % 4;
            if (!oneChunk)
                for (int k = 0; k < nSums; ++k)
                    prepareColumns(s.M[k], s.matStride, m0, m1, c4[k], c1[k]);
            const float* u = s.near + size_t(p) * block + size_t(m0) * pad;
            const float* d = s.far + size_t(p) * block + size_t(m0) * pad;
            for (uint32_t j = 0; j < quads; ++j, u += 4 * pad, d += 4 * pad) {
                const Quad uv = load(u), dv = load(d);
                L = fmadd(uv, matVec4(c4[0][j], dv), L);
                if (d1) L1 = fmadd(uv, matVec4(c4[1][j], dv), L1);
                if (d2) L2 = fmadd(uv, matVec4(c4[2][j], dv), L2);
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
        Quad L = splat(0.0f), L1 = L, L2 = L;
        __m128 T = _mm_setzero_ps(), T1 = T, T2 = T;
        // The derivative rows of a missing tip are zero: no shortcut needed.
        size_t at = h;
        for (uint32_t j = 0; j < quads; ++j, x += 4 * pad, at += 4 * st) {
            const Quad xv = load(x);
            L = fmadd(quadAt(s.M[0] + at, st), xv, L);
            if (d1) L1 = fmadd(quadAt(s.M[1] + at, st), xv, L1);
            if (d2) L2 = fmadd(quadAt(s.M[2] + at, st), xv, L2);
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

const MLKernelTable* dnaSingleAvx2Kernels() {
    static const MLKernelTable table{nullptr, nullptr,           nullptr,  nullptr, nullptr,
                                     nullptr, "dna-single-avx2", kIsaAVX2, loop0,   loop1,
                                     loop2,   clLoopNonbin_SP,   eval0,    eval1};
    return &table;
}
