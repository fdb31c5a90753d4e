// The AVX2 kernels (four doubles per register, fused multiply-add), double
// precision: the nucleotide family, where one (pattern, category) row of
// four states is one register, and the generic family for state counts
// that are a multiple of four.  This file alone is compiled with -mavx2
// -mfma; the kernel table hands its functions out only when the
// processor-feature table has both.  It includes no standard-library
// templates, so no instantiation compiled for AVX2 can stand in for the
// portable one elsewhere.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Categories whose transposed matrices are prepared together (the stack
// buffers below); more categories are taken in chunks of this size.
constexpr uint32_t kChunk = 16;

// Column l of a row-major 4 x 4 matrix: lane k = P[k][l].
inline __m256d column(const double* P, int l) {
    // The arguments run from lane 3 down to lane 0, hence the reversed offsets.
    return _mm256_set_pd(P[12 + l], P[8 + l], P[4 + l], P[l]);
}

// lane k = sum over l of P[k][l] * x[l], from the columns of P.
inline __m256d matVec(const __m256d* col, const double* x) {
    // Each state of x is broadcast and multiplied by a whole column, so the product needs no sums
    // across lanes. The two halves don't depend on each other and can overlap in the processor.
    const __m256d s01 =
        _mm256_fmadd_pd(_mm256_broadcast_sd(x + 1), col[1], _mm256_mul_pd(_mm256_broadcast_sd(x), col[0]));
    const __m256d s23 = _mm256_fmadd_pd(_mm256_broadcast_sd(x + 3), col[3],
                                        _mm256_mul_pd(_mm256_broadcast_sd(x + 2), col[2]));
    return _mm256_add_pd(s01, s23);
}

// Adds in the order (v0 + v2) + (v1 + v3); a different order could change the last bits of a
// score.
inline double hsum(__m256d v) {
    const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

// The same folding as in hsum, with the minimum in place of the sum.
inline double hmin(__m256d v) {
    const __m128d s = _mm_min_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_min_sd(s, _mm_unpackhi_pd(s, s)));
}

// The end is exclusive and cut at K, so 20 categories are taken as 0-15 and 16-19.
inline uint32_t chunkEnd(uint32_t m0, uint32_t K) {
    return m0 + kChunk < K ? m0 + kChunk : K;
}

// The four partial sums of four dot products reduced to one register:
// lane i = the sum of the lanes of the i-th argument.
inline __m256d hsum4(__m256d a, __m256d b, __m256d c, __m256d d) {
    // The horizontal add works within 128-bit halves: ab holds a0+a1, b0+b1, a2+a3, b2+b3, and cd
    // the same for c and d.
    const __m256d ab = _mm256_hadd_pd(a, b);
    const __m256d cd = _mm256_hadd_pd(c, d);
    // Selector 0x20 joins the low halves and 0x31 the high ones, so lane 0 becomes (a0+a1) +
    // (a2+a3), and lanes 1 to 3 the same for b, c and d.
    return _mm256_add_pd(_mm256_permute2f128_pd(ab, cd, 0x20), _mm256_permute2f128_pd(ab, cd, 0x31));
}

// lanes of out = (M x) for the four rows k0..k0+3 of an n x n matrix.
inline __m256d rowsTimes(const double* M, uint32_t n, uint32_t k0, const double* x) {
    // The matrix rows are n apart without padding. n must be a multiple of four and k0 + 3 less
    // than n, or the loads would run into a neighbouring row or past the matrix.
    const double* r0 = M + size_t(k0) * n;
    // Four rows are summed side by side so that a single hsum4 reduces them all; with 20 states
    // each accumulator takes five steps.
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    for (uint32_t l = 0; l < n; l += 4) {
        const __m256d v = _mm256_loadu_pd(x + l);
        a0 = _mm256_fmadd_pd(_mm256_loadu_pd(r0 + l), v, a0);
        a1 = _mm256_fmadd_pd(_mm256_loadu_pd(r0 + n + l), v, a1);
        a2 = _mm256_fmadd_pd(_mm256_loadu_pd(r0 + 2 * n + l), v, a2);
        a3 = _mm256_fmadd_pd(_mm256_loadu_pd(r0 + 3 * n + l), v, a3);
    }
    return hsum4(a0, a1, a2, a3);
}

// ---- nucleotides ------------------------------------------------------------------------

int dnaLoop0(const CLStep& s) {
    // Both inputs are arrays. Each matrix is turned into columns once per chunk and then used for
    // every pattern of the range, which is why the loop over chunks is outside the loop over
    // patterns.
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    // Tracks the smallest value stored, over all patterns, categories and states of the range.
    __m256d lo = _mm256_set1_pd(DBL_MAX);
    // These take 2 x 16 x 4 registers of 32 bytes, 4096 bytes of stack, whatever the category
    // count.
    __m256d c1[kChunk][4], c2[kChunk][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K);
        for (uint32_t m = m0; m < m1; ++m)
            for (int l = 0; l < 4; ++l) {
                // The buffers are indexed from the start of the chunk: category 17 goes to entry 1
                // of the second chunk.
                c1[m - m0][l] = column(s.mat[0] + size_t(m) * s.matStride[0], l);
                c2[m - m0][l] = column(s.mat[1] + size_t(m) * s.matStride[1], l);
            }
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            // Start of the pattern's block plus the categories done by earlier chunks. The product
            // is taken in size_t, since pattern times block can exceed 32 bits.
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            double* out = s.out + at;
            const double* a = s.in[0] + at;
            const double* b = s.in[1] + at;
            // Stepping by pad follows the rows of the layout, one category at a time; the matrices
            // stay fixed per category while the patterns change.
            for (uint32_t m = m0; m < m1; ++m, out += pad, a += pad, b += pad) {
                const __m256d o = _mm256_mul_pd(matVec(c1[m - m0], a), matVec(c2[m - m0], b));
                _mm256_storeu_pd(out, o);
                lo = _mm256_min_pd(lo, o);
            }
        }
    }
    // An empty range returns 0 whatever the threshold. Otherwise a single value below it flags the
    // whole range; nothing is rescaled here.
    return s.patLo < s.patHi && hmin(lo) < s.threshold;
}

// The tip must be input 0 and the array input 1. The tip's side is a row looked up by code, so
// only the matrices of input 1 are transposed.
int dnaLoop1(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m256d lo = _mm256_set1_pd(DBL_MAX);
    __m256d c2[kChunk][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K);
        for (uint32_t m = m0; m < m1; ++m)
            for (int l = 0; l < 4; ++l)
                c2[m - m0][l] = column(s.mat[1] + size_t(m) * s.matStride[1], l);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            double* out = s.out + at;
            const double* b = s.in[1] + at;
            // T1 points at the code's row in category 0, while out and b already start at category
            // m0.
            const double* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
            for (uint32_t m = m0; m < m1; ++m, out += pad, b += pad) {
                // Hence the full category index m here, not m - m0 as for the columns. Code 3 in
                // category 2 is read at 2 * matStride[0] + 12.
                const __m256d t = _mm256_loadu_pd(T1 + size_t(m) * s.matStride[0]);
                const __m256d o = _mm256_mul_pd(t, matVec(c2[m - m0], b));
                _mm256_storeu_pd(out, o);
                lo = _mm256_min_pd(lo, o);
            }
        }
    }
    return s.patLo < s.patHi && hmin(lo) < s.threshold;
}

// Both inputs are tips, so every output row is the product of two looked-up rows. Without prepared
// columns there is no need for chunks.
int dnaLoop2(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m256d lo = _mm256_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
        const double* T2 = s.mat[1] + size_t(s.tip[1][p]) * 4;
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            // Each tip has its own matrix and stride, so the two row offsets are worked out
            // separately.
            const __m256d o = _mm256_mul_pd(_mm256_loadu_pd(T1 + size_t(m) * s.matStride[0]),
                                            _mm256_loadu_pd(T2 + size_t(m) * s.matStride[1]));
            _mm256_storeu_pd(out, o);
            lo = _mm256_min_pd(lo, o);
        }
    }
    return s.patLo < s.patHi && hmin(lo) < s.threshold;
}

EvalResult dnaEval0(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    // Bit 4 of mode counts only together with bit 2, so a second derivative is not computed
    // without the first.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    // Number of matrices to prepare: the one for the likelihood, and one more for each derivative
    // asked for. M[1] and M[2] are not touched when mode does not ask for them.
    const int nm = d2 ? 3 : d1 ? 2 : 1;
    // Patterns in the outer loop need every category's columns at hand:
    // with more categories than one chunk the sums of a pattern are built
    // chunk by chunk in per-pattern accumulators, so the evaluation goes
    // through the generic path instead (never for the usual counts).
    if (K > kChunk) return eval0Tip_Gen(s);
    // Entries from nm on stay unset; the loops below read them only under d1 and d2.
    __m256d col[3][kChunk][4];
    for (int j = 0; j < nm; ++j)
        for (uint32_t q = 0; q < K; ++q)
            for (int l = 0; l < 4; ++l)
                col[j][q][l] = column(s.M[j] + size_t(q) * s.matStride, l);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        // A pattern of weight zero adds nothing to the result, so its sums are skipped altogether.
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        // L1 and L2 stay zero when their derivative is not wanted and are passed on all the same.
        __m256d L = _mm256_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const __m256d uv = _mm256_loadu_pd(u);
            // The categories are added lane by lane and reduced once per pattern by hsum, after
            // the last category.
            L = _mm256_fmadd_pd(uv, matVec(col[0][q], d), L);
            if (d1) {
                L1 = _mm256_fmadd_pd(uv, matVec(col[1][q], d), L1);
                if (d2) L2 = _mm256_fmadd_pd(uv, matVec(col[2][q], d), L2);
            }
        }
        // Both ends may have been rescaled. The rescalers are logarithms, so their sum is the
        // correction for the pattern; a null pointer stands for none.
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        // When this returns true the remaining patterns are skipped, and r is returned as it was
        // left.
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// One end is an array and the other a tip. The matrices here have a row per tip code, so each
// category costs one fused step per matrix, and any number of categories fits.
EvalResult dnaEval1(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* x = s.near + size_t(p) * block;
        const uint32_t h = s.tip[p];
        // A missing tip does not depend on the edge length.
        const bool derivs = d1 && h != 4;
        __m256d L = _mm256_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            // Row h of category q; the same offset serves the likelihood and derivative matrices,
            // which share one stride.
            const size_t at = size_t(q) * s.matStride + size_t(h) * 4;
            const __m256d xv = _mm256_loadu_pd(x);
            L = _mm256_fmadd_pd(_mm256_loadu_pd(s.M[0] + at), xv, L);
            // For a missing tip L1 and L2 keep their zeros, which are the exact derivatives.
            if (derivs) {
                L1 = _mm256_fmadd_pd(_mm256_loadu_pd(s.M[1] + at), xv, L1);
                if (d2) L2 = _mm256_fmadd_pd(_mm256_loadu_pd(s.M[2] + at), xv, L2);
            }
        }
        const double g = s.rescA ? s.rescA[p] : 0.0;
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// ---- any number of states that is a multiple of four -------------------------------------

int genLoop0(const CLStep& s) {
    // Matrix rows are n values long and array rows pad values. For a multiple of four the two
    // agree, but the code keeps them apart: n steps through matrices, pad through arrays.
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m256d lo = _mm256_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* a = s.in[0] + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        for (uint32_t m = 0; m < K; ++m, out += pad, a += pad, b += pad) {
            const double* P1 = s.mat[0] + size_t(m) * s.matStride[0];
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; k += 4) {
                // Four output states at a time, straight from the row-major matrices. With 20
                // states this runs five times per category, so no columns are prepared and no
                // chunks are needed.
                const __m256d o = _mm256_mul_pd(rowsTimes(P1, n, k, a), rowsTimes(P2, n, k, b));
                _mm256_storeu_pd(out + k, o);
                lo = _mm256_min_pd(lo, o);
            }
        }
    }
    // As in the nucleotide loops, an empty range gives 0 before the minimum is looked at.
    return s.patLo < s.patHi && hmin(lo) < s.threshold;
}

// Input 0 is the tip, read by rows, and input 1 the array, which needs the full matrix product.
int genLoop1(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m256d lo = _mm256_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        // Kept as size_t so that the offset h * n below is formed in the wider type.
        const size_t h = s.tip[0][p];
        for (uint32_t m = 0; m < K; ++m, out += pad, b += pad) {
            // The tip matrix has rows of n values, one per code: with 20 states code 3 starts 60
            // values into its category's matrix.
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + h * n;
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; k += 4) {
                const __m256d o = _mm256_mul_pd(rowsTimes(P2, n, k, b), _mm256_loadu_pd(T1 + k));
                _mm256_storeu_pd(out + k, o);
                lo = _mm256_min_pd(lo, o);
            }
        }
    }
    return s.patLo < s.patHi && hmin(lo) < s.threshold;
}

// Two tips: each output row is the product of two matrix rows, taken four states at a time.
int genLoop2(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m256d lo = _mm256_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const size_t h1 = s.tip[0][p], h2 = s.tip[1][p];
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + h1 * n;
            const double* T2 = s.mat[1] + size_t(m) * s.matStride[1] + h2 * n;
            for (uint32_t k = 0; k < n; k += 4) {
                const __m256d o = _mm256_mul_pd(_mm256_loadu_pd(T1 + k), _mm256_loadu_pd(T2 + k));
                _mm256_storeu_pd(out + k, o);
                lo = _mm256_min_pd(lo, o);
            }
        }
    }
    return s.patLo < s.patHi && hmin(lo) < s.threshold;
}

// Lanes whose sum is sum over k of u[k] * sum over l of M[k][l] * d[l]:
// for each group g of four far states, the near-weighted combination of the
// rows' entries in g, times d[g].
inline __m256d sumOverStatePairs(const double* M, const double* u, const double* d, uint32_t n) {
    // The sum over near states is done first, for four far states at once, so that no register has
    // to be reduced here; the caller adds the lanes after all categories. With 20 states this
    // makes five groups of 20 fused steps.
    __m256d acc = _mm256_setzero_pd();
    for (uint32_t g = 0; g < n; g += 4) {
        __m256d b = _mm256_setzero_pd();
        for (uint32_t k = 0; k < n; ++k)
            b = _mm256_fmadd_pd(_mm256_broadcast_sd(u + k), _mm256_loadu_pd(M + size_t(k) * n + g), b);
        // Multiplying by the far values after the inner loop costs one step per group instead of
        // one per pair of states.
        acc = _mm256_fmadd_pd(b, _mm256_loadu_pd(d + g), acc);
    }
    return acc;
}

// The matrices are used in place, row by row, so unlike dnaEval0 there is no buffer to outgrow and
// no detour for many categories.
EvalResult genEval0(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        __m256d L = _mm256_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const size_t at = size_t(q) * s.matStride;
            // The lanes returned are partial sums over groups of far states, not values of single
            // states; only their total has a meaning, so they may be added across categories
            // before hsum.
            L = _mm256_add_pd(L, sumOverStatePairs(s.M[0] + at, u, d, n));
            if (d1) {
                L1 = _mm256_add_pd(L1, sumOverStatePairs(s.M[1] + at, u, d, n));
                if (d2) L2 = _mm256_add_pd(L2, sumOverStatePairs(s.M[2] + at, u, d, n));
            }
        }
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The tip counterpart of genEval0: the matrix row of the tip's code replaces the sum over far
// states, which leaves one dot product of length n per category.
EvalResult genEval1(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* x = s.near + size_t(p) * block;
        const uint32_t h = s.tip[p];
        // Code n means missing, the code after the last state 0..n-1. Its likelihood does not
        // change with the edge length, so the derivative sums stay zero.
        const bool derivs = d1 && h != n;
        __m256d L = _mm256_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            // Offset of the code's row in category q; l then runs along that row and the array's
            // row together.
            const size_t at = size_t(q) * s.matStride + size_t(h) * n;
            for (uint32_t l = 0; l < n; l += 4) {
                const __m256d xv = _mm256_loadu_pd(x + l);
                L = _mm256_fmadd_pd(_mm256_loadu_pd(s.M[0] + at + l), xv, L);
                if (derivs) {
                    L1 = _mm256_fmadd_pd(_mm256_loadu_pd(s.M[1] + at + l), xv, L1);
                    if (d2) L2 = _mm256_fmadd_pd(_mm256_loadu_pd(s.M[2] + at + l), xv, L2);
                }
            }
        }
        // The tip end carries no rescalers, so only rescA enters.
        const double g = s.rescA ? s.rescA[p] : 0.0;
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

} // namespace

// The caller must have checked for AVX2 and FMA before using any function of the table. The table
// itself is constant and stays valid for the life of the program.
const MLKernelTable* dnaAvx2Kernels() {
    static const MLKernelTable table{dnaLoop0, dnaLoop1, dnaLoop2,   clLoopNonbin_Gen,
                                     dnaEval0, dnaEval1, "dna-avx2", kIsaAVX2};
    return &table;
}

// These kernels load four states at a time without a remainder loop, so the table must be given
// only to groups whose state count is a multiple of four; any other count would read and write
// past a row's states.
const MLKernelTable* genericAvx2Kernels() {
    static const MLKernelTable table{genLoop0, genLoop1, genLoop2,       clLoopNonbin_Gen,
                                     genEval0, genEval1, "generic-avx2", kIsaAVX2};
    return &table;
}
