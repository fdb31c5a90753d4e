// The vectorised generic family in double precision on SSE2 registers of
// two doubles, for an even number of states n: a row is n/2 registers.
// Dot products keep their lane sums apart through the whole row and
// reduce them once per pair of output states; the evaluator sums over
// pairs of states (sumOverStatePairs_Dbl2).  n = 20 (amino acids) is the
// common case and runs the same loops.
#include <emmintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// (sum of the lanes of a, sum of the lanes of b)
inline __m128d hsum2(__m128d a, __m128d b) {
    // Pairs up low lanes and high lanes before adding. With lanes written low first, a = (1, 2)
    // and b = (3, 4) give (1, 3) + (2, 4) = (3, 7).
    return _mm_add_pd(_mm_unpacklo_pd(a, b), _mm_unpackhi_pd(a, b));
}

// The high lane is copied down and added with a scalar add, so only the low lane of the result is
// meaningful, and that is the lane read out.
inline double hsum(__m128d v) {
    return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v)));
}

// Same lane folding as hsum. The clLoop functions use it to turn their two running minima into
// one.
inline double hmin(__m128d v) {
    return _mm_cvtsd_f64(_mm_min_sd(v, _mm_unpackhi_pd(v, v)));
}

// (row k of M) . x and (row k+1 of M) . x, M n x n row-major.
inline __m128d rowsTimes(const double* M, uint32_t n, uint32_t k, const double* x) {
    // Row k + 1 is read as well, so k must be even and n must be even; an odd n would read past
    // the last row and past the end of x.
    const double* r0 = M + size_t(k) * n;
    const double* r1 = r0 + n;
    __m128d a0 = _mm_setzero_pd(), a1 = a0;
    for (uint32_t l = 0; l < n; l += 2) {
        const __m128d v = _mm_loadu_pd(x + l);
        a0 = _mm_add_pd(a0, _mm_mul_pd(_mm_loadu_pd(r0 + l), v));
        a1 = _mm_add_pd(a1, _mm_mul_pd(_mm_loadu_pd(r1 + l), v));
    }
    // Each accumulator still holds two partial sums here. One reduction serves both rows and
    // leaves the results in the order a store to out[k], out[k + 1] needs.
    return hsum2(a0, a1);
}

// Two lanes whose sum is sum over i of near[i] * sum over j of M[i][j] *
// far[j] (n = 2 nPairs): for each pair g of far states, the near-weighted
// combination of the rows' entries in g, times far[g].
__m128d sumOverStatePairs_Dbl2(const double* M, const double* near, const double* far, uint32_t nPairs) {
    const uint32_t n = 2 * nPairs;
    __m128d acc = _mm_setzero_pd();
    for (uint32_t g = 0; g < n; g += 2) {
        // b collects columns g and g + 1 of near times M. For n = 2, near = (1, 2), M = {3, 4, 5,
        // 6} and far = (7, 8), b is 1 * (3, 4) + 2 * (5, 6) = (13, 16), acc is (91, 128), and the
        // caller's hsum gives 219.
        __m128d b = _mm_setzero_pd();
        for (uint32_t k = 0; k < n; k += 2) {
            b = _mm_add_pd(b, _mm_mul_pd(_mm_set1_pd(near[k]), _mm_loadu_pd(M + size_t(k) * n + g)));
            b = _mm_add_pd(b, _mm_mul_pd(_mm_set1_pd(near[k + 1]), _mm_loadu_pd(M + size_t(k + 1) * n + g)));
        }
        acc = _mm_add_pd(acc, _mm_mul_pd(b, _mm_loadu_pd(far + g)));
    }
    return acc;
}

} // namespace

// Both children are inner nodes, so each output state is the product of two matrix-vector
// products. Categories are pad doubles apart in the arrays while only the first n are computed.
// The result is 1 when some value written falls below the threshold; an empty pattern range leaves
// lo at DBL_MAX and gives 0 for a finite threshold.
int clLoop_0Tip_Gen_Vec(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m128d lo = _mm_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* a = s.in[0] + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        for (uint32_t m = 0; m < K; ++m, out += pad, a += pad, b += pad) {
            const double* P1 = s.mat[0] + size_t(m) * s.matStride[0];
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; k += 2) {
                const __m128d o = _mm_mul_pd(rowsTimes(P1, n, k, a), rowsTimes(P2, n, k, b));
                _mm_storeu_pd(out + k, o);
                lo = _mm_min_pd(lo, o);
            }
        }
    }
    return hmin(lo) < s.threshold;
}

// Child 0 is a tip, so its matrix-vector product is replaced by a lookup: row h of its table
// already holds one factor per output state. Child 1 still goes through rowsTimes. The tip must be
// child 0, since tip[0] and in[1] are the arrays read.
int clLoop_1Tip_Gen_Vec(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m128d lo = _mm_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        const size_t h = s.tip[0][p];
        for (uint32_t m = 0; m < K; ++m, out += pad, b += pad) {
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + h * n;
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; k += 2) {
                const __m128d o = _mm_mul_pd(rowsTimes(P2, n, k, b), _mm_loadu_pd(T1 + k));
                _mm_storeu_pd(out + k, o);
                lo = _mm_min_pd(lo, o);
            }
        }
    }
    return hmin(lo) < s.threshold;
}

// With two tips, both factors are table rows picked by the pattern's codes, and no sum over states
// is left to do.
int clLoop_2Tip_Gen_Vec(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    __m128d lo = _mm_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const size_t h1 = s.tip[0][p], h2 = s.tip[1][p];
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + h1 * n;
            const double* T2 = s.mat[1] + size_t(m) * s.matStride[1] + h2 * n;
            for (uint32_t k = 0; k < n; k += 2) {
                const __m128d o = _mm_mul_pd(_mm_loadu_pd(T1 + k), _mm_loadu_pd(T2 + k));
                _mm_storeu_pd(out + k, o);
                lo = _mm_min_pd(lo, o);
            }
        }
    }
    return hmin(lo) < s.threshold;
}

EvalResult eval0Tip_Gen_Vec(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    // The second derivative counts only together with the first: mode 6 asks for both, while mode
    // 4 asks for neither.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        // Skipping is harmless to the addressing, because near and far are located from p rather
        // than stepped from pattern to pattern.
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        // The lanes stay unreduced across all categories, so each quantity needs one hsum per
        // pattern.
        __m128d L = _mm_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const size_t at = size_t(q) * s.matStride;
            L = _mm_add_pd(L, sumOverStatePairs_Dbl2(s.M[0] + at, u, d, n / 2));
            if (d1) {
                L1 = _mm_add_pd(L1, sumOverStatePairs_Dbl2(s.M[1] + at, u, d, n / 2));
                if (d2) L2 = _mm_add_pd(L2, sumOverStatePairs_Dbl2(s.M[2] + at, u, d, n / 2));
            }
        }
        // Either rescaling array may be null, and then that side adds nothing to the pattern's
        // term.
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        // A nonzero return ends the loop early, and r goes back to the caller as updateEvalResult
        // left it.
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The far end is a tip, so the double sum of eval0Tip_Gen_Vec shrinks to one dot product: row h of
// M, chosen by the tip's code, times the near array.
EvalResult eval1Tip_Gen_Vec(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* x = s.near + size_t(p) * block;
        const uint32_t h = s.tip[p];
        // For code n the derivative rows are not read. L1 and L2 then stay zero, yet d1 and d2 are
        // still passed on, so the pattern enters the derivative totals with zeros.
        const bool derivs = d1 && h != n;
        __m128d L = _mm_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            const size_t at = size_t(q) * s.matStride + size_t(h) * n;
            for (uint32_t l = 0; l < n; l += 2) {
                const __m128d xv = _mm_loadu_pd(x + l);
                L = _mm_add_pd(L, _mm_mul_pd(_mm_loadu_pd(s.M[0] + at + l), xv));
                if (derivs) {
                    L1 = _mm_add_pd(L1, _mm_mul_pd(_mm_loadu_pd(s.M[1] + at + l), xv));
                    if (d2) L2 = _mm_add_pd(L2, _mm_mul_pd(_mm_loadu_pd(s.M[2] + at + l), xv));
                }
            }
        }
        const double g = s.rescA ? s.rescA[p] : 0.0;
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

const MLKernelTable* genericSse2Kernels() {
    // The table is built on the first call and lives until the program ends, so callers share it
    // and must not free it. The entries are positional and must keep the order of MLKernelTable's
    // fields.
    static const MLKernelTable table{
        clLoop_0Tip_Gen_Vec, clLoop_1Tip_Gen_Vec, clLoop_2Tip_Gen_Vec, clLoopNonbin_Gen,
        eval0Tip_Gen_Vec,    eval1Tip_Gen_Vec,    "generic-sse2",      kIsaSSE2};
    return &table;
}
