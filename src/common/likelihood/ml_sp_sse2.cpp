// The vectorised families in single precision on SSE registers of four
// floats.  Nucleotides: a row of four states is one register; the change
// matrix of an internal child is used by columns, so that each input state
// is one broadcast and one multiply and no horizontal sum is needed in the
// loops.  Any other state count that is a multiple of four (20 amino
// acids): a row is n/4 registers; each dot product keeps its four lane sums
// apart through the whole row and reduces them once per four output states.
// The evaluators of both add a pattern's rate categories lane by lane in
// float and widen the lane sum to double once per pattern.  SSE belongs to
// every x86-64 processor, so these families need no feature test.
#include <xmmintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Sixteen categories of four columns take 16 * 4 * 16 = 1024 bytes, so the column arrays stay
// small enough for the stack whatever the category count; larger counts go through in several
// passes.
constexpr uint32_t kChunk = 16; // categories whose columns are prepared together

// Column l of a row-major 4 x 4 matrix: (P[0][l], P[1][l], P[2][l], P[3][l]).
inline __m128 column(const float* P, int l) {
    // _mm_set_ps takes the highest lane first, so row 0's entry comes last in the call and lands
    // in lane 0. Lane number and output state must agree, because the results are stored and
    // multiplied lane by lane.
    return _mm_set_ps(P[12 + l], P[8 + l], P[4 + l], P[l]);
}

// Lane k: sum over l of P[k][l] x[l].
inline __m128 matVec(const __m128* c, const float* x) {
    // The four products are added in pairs, (0 + 1) + (2 + 3). Another grouping could change the
    // last bits of the float result.
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[0]), c[0]), _mm_mul_ps(_mm_set1_ps(x[1]), c[1])),
                      _mm_add_ps(_mm_mul_ps(_mm_set1_ps(x[2]), c[2]), _mm_mul_ps(_mm_set1_ps(x[3]), c[3])));
}

// The upper two lanes are folded onto the lower two, then lane 1 onto lane 0: (5, 2, 7, 1) gives 5
// and 1 in the low lanes, then 1.
inline float lowestLane(__m128 v) {
    v = _mm_min_ps(v, _mm_movehl_ps(v, v));
    v = _mm_min_ss(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
}

// Adds in the order (v0 + v2) + (v1 + v3), which is also the order laneSums uses for each of its
// four registers.
inline float laneSum(__m128 v) {
    const __m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
}

inline uint32_t chunkEnd(uint32_t m0, uint32_t K) {
    // The last chunk may be short: with K = 20 the chunks are 0 to 16 and 16 to 20.
    return m0 + kChunk < K ? m0 + kChunk : K;
}

// The columns are stored relative to m0, so callers index them from 0 in every chunk. The range m0
// to m1 must not exceed kChunk, the size of the callers' arrays; stride is the distance in floats
// between the matrices of successive categories.
void prepareColumns(const float* mat, uint32_t stride, uint32_t m0, uint32_t m1, __m128 (*cols)[4]) {
    for (uint32_t m = m0; m < m1; ++m)
        for (int l = 0; l < 4; ++l)
            cols[m - m0][l] = column(mat + size_t(m) * stride, l);
}

// Gives 1 when the smallest product of the whole pattern range lies strictly below the threshold.
// The comparison is made in double, so the threshold is not rounded to float first. For an empty
// range lo is still FLT_MAX, the starting value that any smaller product replaces.
int belowThreshold(__m128 lo, double threshold) {
    return static_cast<double>(lowestLane(lo)) < threshold ? 1 : 0;
}

// Both children are internal. Chunks of categories form the outer loop and patterns the inner one,
// so each matrix is turned into columns once per call and then reused for every pattern; the price
// is that a pattern's block is visited once per chunk.
int loop0(const CLStepSP& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m128 lo = _mm_set1_ps(FLT_MAX);
    __m128 a[kChunk][4], b[kChunk][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K);
        prepareColumns(s.mat[0], s.matStride[0], m0, m1, a);
        prepareColumns(s.mat[1], s.matStride[1], m0, m1, b);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            // Start of this chunk within pattern p's block. With K = 20 and pad = 4 a block is 80
            // floats, so pattern 3 in the chunk from m0 = 16 starts at 3 * 80 + 16 * 4 = 304. The
            // product is formed in size_t so that long alignments do not overflow 32 bits.
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            float* out = s.out + at;
            const float* x = s.in[0] + at;
            const float* y = s.in[1] + at;
            // The pointers move by pad although only four floats are read and written, so any
            // padding after the four states is left untouched.
            for (uint32_t m = 0; m < m1 - m0; ++m, out += pad, x += pad, y += pad) {
                const __m128 o = _mm_mul_ps(matVec(a[m], x), matVec(b[m], y));
                _mm_storeu_ps(out, o);
                lo = _mm_min_ps(lo, o);
            }
        }
    }
    return belowThreshold(lo, s.threshold);
}

// Child 0 is a tip and child 1 is internal. Only the internal child needs columns; the tip's
// factor is a ready row looked up by its code.
int loop1(const CLStepSP& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st0 = s.matStride[0];
    __m128 lo = _mm_set1_ps(FLT_MAX);
    __m128 b[kChunk][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K);
        prepareColumns(s.mat[1], s.matStride[1], m0, m1, b);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            float* out = s.out + at;
            const float* y = s.in[1] + at;
            // mat[0] serves here as a table of four-float rows, one per tip code, repeated every
            // st0 floats for the next category. Code 5 selects the row at offset 20 within a
            // category.
            const float* T1 = s.mat[0] + size_t(m0) * st0 + size_t(s.tip[0][p]) * 4;
            for (uint32_t m = 0; m < m1 - m0; ++m, out += pad, y += pad, T1 += st0) {
                const __m128 o = _mm_mul_ps(_mm_loadu_ps(T1), matVec(b[m], y));
                _mm_storeu_ps(out, o);
                lo = _mm_min_ps(lo, o);
            }
        }
    }
    return belowThreshold(lo, s.threshold);
}

// Both children are tips, so each output row is the product of two table rows. With no columns to
// prepare there is no need for chunks, and each pattern is finished in one visit.
int loop2(const CLStepSP& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st0 = s.matStride[0], st1 = s.matStride[1];
    __m128 lo = _mm_set1_ps(FLT_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + size_t(p) * block;
        const float* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
        const float* T2 = s.mat[1] + size_t(s.tip[1][p]) * 4;
        for (uint32_t m = 0; m < K; ++m, out += pad, T1 += st0, T2 += st1) {
            const __m128 o = _mm_mul_ps(_mm_loadu_ps(T1), _mm_loadu_ps(T2));
            _mm_storeu_ps(out, o);
            lo = _mm_min_ps(lo, o);
        }
    }
    return belowThreshold(lo, s.threshold);
}

// Evaluates an edge with a conditional row at both ends. For each pattern it sums near[k] * (M
// far)[k] over states and categories, with M[1] and M[2] in place of M[0] for the derivative sums,
// and passes the totals to updateEvalResult, which accumulates into r.
EvalResult eval0(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    // Bit 1 asks for the likelihood, bit 2 for the first derivative and bit 4 for the second,
    // which counts only together with the first: mode 7 computes all three, mode 5 only the
    // likelihood.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m128 c0[kChunk][4], c1[kChunk][4], c2[kChunk][4];
    // A pattern's categories are summed lane by lane; with more than one
    // chunk of categories, the chunks' lane sums are carried per pattern.
    const bool oneChunk = K <= kChunk;
    // With at most kChunk categories the columns are made once, before the patterns. Otherwise
    // they must be remade within every pattern, because a pattern needs the sums of all its chunks
    // before updateEvalResult is called.
    if (oneChunk) {
        prepareColumns(s.M[0], s.matStride, 0, K, c0);
        if (d1) prepareColumns(s.M[1], s.matStride, 0, K, c1);
        if (d2) prepareColumns(s.M[2], s.matStride, 0, K, c2);
    }
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        // A pattern of zero weight is skipped before any arithmetic, so it can neither add to the
        // result nor end the loop early.
        if (w == 0.0) continue;
        // The derivative sums stay zero when they are not requested, so their reduction below
        // passes 0 to updateEvalResult.
        __m128 L = _mm_setzero_ps(), L1 = _mm_setzero_ps(), L2 = _mm_setzero_ps();
        for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
            const uint32_t m1 = chunkEnd(m0, K);
            if (!oneChunk) {
                prepareColumns(s.M[0], s.matStride, m0, m1, c0);
                if (d1) prepareColumns(s.M[1], s.matStride, m0, m1, c1);
                if (d2) prepareColumns(s.M[2], s.matStride, m0, m1, c2);
            }
            const float* u = s.near + size_t(p) * block + size_t(m0) * pad;
            const float* d = s.far + size_t(p) * block + size_t(m0) * pad;
            for (uint32_t m = 0; m < m1 - m0; ++m, u += pad, d += pad) {
                const __m128 uv = _mm_loadu_ps(u);
                L = _mm_add_ps(L, _mm_mul_ps(uv, matVec(c0[m], d)));
                if (d1) L1 = _mm_add_ps(L1, _mm_mul_ps(uv, matVec(c1[m], d)));
                if (d2) L2 = _mm_add_ps(L2, _mm_mul_ps(uv, matVec(c2[m], d)));
            }
        }
        // Either scaling array may be null and then counts as zero. The two terms are added in
        // float and widened afterwards.
        const float g = (s.rescA ? s.rescA[p] : 0.0f) + (s.rescB ? s.rescB[p] : 0.0f);
        // A true return stops the evaluation, and r is returned as it stands at that point,
        // without the remaining patterns.
        if (updateEvalResult(wantL, d1, d2, double(laneSum(L)), double(laneSum(L1)), double(laneSum(L2)),
                             double(g), w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The far end is a tip, so M holds rows already made for each tip code. One row times the near row
// replaces the matrix product of eval0, and no columns are prepared.
EvalResult eval1(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st = s.matStride;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const float* x = s.near + size_t(p) * block;
        const size_t h = size_t(s.tip[p]) * 4;
        __m128 L = _mm_setzero_ps(), L1 = _mm_setzero_ps(), L2 = _mm_setzero_ps();
        // The derivative rows of a missing tip are zero: no shortcut needed.
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            const __m128 xv = _mm_loadu_ps(x);
            const size_t at = q * st + h;
            L = _mm_add_ps(L, _mm_mul_ps(_mm_loadu_ps(s.M[0] + at), xv));
            if (d1) L1 = _mm_add_ps(L1, _mm_mul_ps(_mm_loadu_ps(s.M[1] + at), xv));
            if (d2) L2 = _mm_add_ps(L2, _mm_mul_ps(_mm_loadu_ps(s.M[2] + at), xv));
        }
        // Only rescA is read, since the tip end brings no scaling term.
        const double g = s.rescA ? double(s.rescA[p]) : 0.0;
        if (updateEvalResult(wantL, d1, d2, double(laneSum(L)), double(laneSum(L1)), double(laneSum(L2)), g,
                             w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// ---- any multiple of four states ---------------------------------------------------

// (sum of the lanes of a, of b, of c, of d)
inline __m128 laneSums(__m128 a, __m128 b, __m128 c, __m128 d) {
    // ab becomes (a0+a2, b0+b2, a1+a3, b1+b3) and cd likewise. The two moves then line up the
    // first halves and the second halves, so one last addition completes all four sums.
    const __m128 ab = _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));
    const __m128 cd = _mm_add_ps(_mm_unpacklo_ps(c, d), _mm_unpackhi_ps(c, d));
    return _mm_add_ps(_mm_movelh_ps(ab, cd), _mm_movehl_ps(cd, ab));
}

// Rows k..k+3 of the n x n row-major M, each times x.
inline __m128 rowsTimes(const float* M, uint32_t n, uint32_t k, const float* x) {
    // The caller steps k by four, and n must be a multiple of four, or the loads would run past
    // the row. For n = 20 and k = 8, r0 is M + 160 and each of rows 8 to 11 is read in five
    // registers.
    const float* r0 = M + size_t(k) * n;
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (uint32_t l = 0; l < n; l += 4) {
        const __m128 v = _mm_loadu_ps(x + l);
        a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_loadu_ps(r0 + l), v));
        a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_loadu_ps(r0 + n + l), v));
        a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_loadu_ps(r0 + 2 * n + l), v));
        a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_loadu_ps(r0 + 3 * n + l), v));
    }
    return laneSums(a0, a1, a2, a3);
}

// Four lanes whose sum is the sum over i of near[i] times the sum over j of
// M[i][j] far[j]: for each group g of four far states, the near-weighted
// combination of the rows' entries in g, times far[g].
inline __m128 sumOverStateQuads(const float* M, const float* near, const float* far, uint32_t n) {
    // No horizontal sum is made here; the caller adds these lanes over the categories and reduces
    // them once per pattern. A lane mixes contributions from different states, so only the total
    // of the four has a meaning.
    __m128 acc = _mm_setzero_ps();
    for (uint32_t g = 0; g < n; g += 4) {
        __m128 b = _mm_setzero_ps();
        // The loop runs down the rows with the column group g fixed, so consecutive loads lie n
        // floats apart. For n = 20 there are five groups of twenty rows.
        for (uint32_t k = 0; k < n; ++k)
            b = _mm_add_ps(b, _mm_mul_ps(_mm_set1_ps(near[k]), _mm_loadu_ps(M + size_t(k) * n + g)));
        acc = _mm_add_ps(acc, _mm_mul_ps(b, _mm_loadu_ps(far + g)));
    }
    return acc;
}

// The form of loop0 for n states. The matrices are used by rows as they are stored, so nothing is
// prepared ahead and the loops run pattern, category, then four output states at a time.
int genLoop0(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m128 lo = _mm_set1_ps(FLT_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + size_t(p) * block;
        const float* a = s.in[0] + size_t(p) * block;
        const float* b = s.in[1] + size_t(p) * block;
        for (uint32_t m = 0; m < K; ++m, out += pad, a += pad, b += pad) {
            const float* P1 = s.mat[0] + size_t(m) * s.matStride[0];
            const float* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            // Four states are stored per step, so n must be a multiple of four and pad at least n;
            // the floats from n to pad are not written.
            for (uint32_t k = 0; k < n; k += 4) {
                const __m128 o = _mm_mul_ps(rowsTimes(P1, n, k, a), rowsTimes(P2, n, k, b));
                _mm_storeu_ps(out + k, o);
                lo = _mm_min_ps(lo, o);
            }
        }
    }
    return belowThreshold(lo, s.threshold);
}

// Child 0 is a tip: its table row is multiplied, four states at a time, by the matrix product of
// the internal child 1.
int genLoop1(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m128 lo = _mm_set1_ps(FLT_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + size_t(p) * block;
        const float* b = s.in[1] + size_t(p) * block;
        const size_t h = s.tip[0][p];
        for (uint32_t m = 0; m < K; ++m, out += pad, b += pad) {
            // Table rows are n floats long here, so with n = 20 code 3 starts at offset 60 of its
            // category. h is a size_t, which keeps the product out of 32-bit arithmetic.
            const float* T1 = s.mat[0] + size_t(m) * s.matStride[0] + h * n;
            const float* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; k += 4) {
                const __m128 o = _mm_mul_ps(rowsTimes(P2, n, k, b), _mm_loadu_ps(T1 + k));
                _mm_storeu_ps(out + k, o);
                lo = _mm_min_ps(lo, o);
            }
        }
    }
    return belowThreshold(lo, s.threshold);
}

// Two tips: no matrix product at all, only the two table rows selected by the codes, multiplied
// element by element.
int genLoop2(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m128 lo = _mm_set1_ps(FLT_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + size_t(p) * block;
        const size_t h1 = s.tip[0][p], h2 = s.tip[1][p];
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const float* T1 = s.mat[0] + size_t(m) * s.matStride[0] + h1 * n;
            const float* T2 = s.mat[1] + size_t(m) * s.matStride[1] + h2 * n;
            for (uint32_t k = 0; k < n; k += 4) {
                const __m128 o = _mm_mul_ps(_mm_loadu_ps(T1 + k), _mm_loadu_ps(T2 + k));
                _mm_storeu_ps(out + k, o);
                lo = _mm_min_ps(lo, o);
            }
        }
    }
    return belowThreshold(lo, s.threshold);
}

// The form of eval0 for n states, with the same handling of weights, scaling terms and early end.
// Since sumOverStateQuads reads the matrices by rows, the category count needs no chunks.
EvalResult genEval0(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const float* u = s.near + size_t(p) * block;
        const float* d = s.far + size_t(p) * block;
        __m128 L = _mm_setzero_ps(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const size_t at = size_t(q) * s.matStride;
            L = _mm_add_ps(L, sumOverStateQuads(s.M[0] + at, u, d, n));
            if (d1) {
                L1 = _mm_add_ps(L1, sumOverStateQuads(s.M[1] + at, u, d, n));
                if (d2) L2 = _mm_add_ps(L2, sumOverStateQuads(s.M[2] + at, u, d, n));
            }
        }
        const float g = (s.rescA ? s.rescA[p] : 0.0f) + (s.rescB ? s.rescB[p] : 0.0f);
        // Derivatives that were not requested are passed as 0.0 without reducing their registers.
        if (updateEvalResult(wantL, d1, d2, double(laneSum(L)), d1 ? double(laneSum(L1)) : 0.0,
                             d2 ? double(laneSum(L2)) : 0.0, double(g), w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The form of eval1 for n states: the near row times the tip's row of n values, summed over
// registers and categories into the same four lanes.
EvalResult genEval1(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const float* x = s.near + size_t(p) * block;
        const size_t h = s.tip[p];
        __m128 L = _mm_setzero_ps(), L1 = L, L2 = L;
        // The derivative rows of a missing tip are zero: no shortcut needed.
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            const size_t at = size_t(q) * s.matStride + h * n;
            for (uint32_t l = 0; l < n; l += 4) {
                const __m128 xv = _mm_loadu_ps(x + l);
                L = _mm_add_ps(L, _mm_mul_ps(_mm_loadu_ps(s.M[0] + at + l), xv));
                if (d1) {
                    L1 = _mm_add_ps(L1, _mm_mul_ps(_mm_loadu_ps(s.M[1] + at + l), xv));
                    if (d2) L2 = _mm_add_ps(L2, _mm_mul_ps(_mm_loadu_ps(s.M[2] + at + l), xv));
                }
            }
        }
        const double g = s.rescA ? double(s.rescA[p]) : 0.0;
        if (updateEvalResult(wantL, d1, d2, double(laneSum(L)), d1 ? double(laneSum(L1)) : 0.0,
                             d2 ? double(laneSum(L2)) : 0.0, g, w, s.constL ? s.constL[p] : 0.0, s.divisor,
                             s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

} // namespace

// The table is built on the first call and lives until the program ends, so callers keep the
// pointer but must not free it. The entries are positional: they have to follow the member order
// of MLKernelTable, and the six leading null slots have no kernel in this family.
const MLKernelTable* dnaSingleSseKernels() {
    static const MLKernelTable table{nullptr, nullptr,          nullptr,  nullptr, nullptr,
                                     nullptr, "dna-single-sse", kIsaSSE2, loop0,   loop1,
                                     loop2,   clLoopNonbin_SP,  eval0,    eval1};
    return &table;
}

// The kernels in this table step through states by four and do not check the count, so whoever
// selects it must have made sure that nStates is a multiple of four.
const MLKernelTable* genericSingleSseKernels() {
    static const MLKernelTable table{
        nullptr,  nullptr,  nullptr,  nullptr,  nullptr,         nullptr,  "generic-single-sse",
        kIsaSSE2, genLoop0, genLoop1, genLoop2, clLoopNonbin_SP, genEval0, genEval1};
    return &table;
}
