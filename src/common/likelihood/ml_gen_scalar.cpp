// The generic family of kernels: any number of states, double precision,
// scalar; and the per-pattern accumulation every evaluator shares.
#include <cfloat>
#include <cmath>

#include "src/common/likelihood/eval_accumulate.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/models/rate_variation.h"

namespace {

// Portable scalar loops that work on a range of patterns for whatever state count the step gives.
// The clLoop functions fill a node's conditional likelihoods from its children's arrays or tip
// rows and return whether the smallest value written fell below the step's threshold. The eval
// functions combine the arrays at the two ends of an edge into a likelihood and derivatives per
// pattern, which updateEvalResult adds to a running result. The two tables at the end hand these
// functions to callers by pointer.
inline double dotN(const double* m, const double* v, uint32_t n) {
    double s = 0.0;
    for (uint32_t l = 0; l < n; ++l)
        s += m[l] * v[l];
    return s;
}

} // namespace

// Out-of-line entry to the shared accumulation: the evaluators here and those of the AVX-512
// family call it, so a pattern is added by the same compiled code whichever kernel summed it. A
// nonzero return makes these callers leave their pattern loop.
int updateEvalResult(bool wantL, bool wantD1, bool wantD2, double L, double dL, double d2L, double g,
                     double w, double constL, double divisor, double corr1, double corr2,
                     EvalResult* result) {
    return accumulateEvalPattern(wantL, wantD1, wantD2, L, dL, d2L, g, w, constL, divisor, corr1, corr2,
                                 result);
}

// Both children are internal: each output is the product of two matrix-vector products, one per
// child, within the same rate category.
int clLoop_0Tip_Gen(const CLStep& s) {
    // Arrays run by pattern, then category, then state, with pad values per category of which the
    // first n are used. With K = 4, n = 5 and pad = 8 a block is 32 values, so pattern 3, category
    // 2 starts at 3 * 32 + 2 * 8 = 112, and 117 to 119 are left unwritten.
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    double lowest = DBL_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* a = s.in[0] + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        for (uint32_t m = 0; m < K; ++m, out += pad, a += pad, b += pad) {
            const double* P1 = s.mat[0] + size_t(m) * s.matStride[0];
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = dotN(P1 + size_t(k) * n, a, n) * dotN(P2 + size_t(k) * n, b, n);
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    // An empty pattern range leaves lowest at DBL_MAX, which gives 0 for any finite threshold.
    return lowest < s.threshold;
}

int clLoop_1Tip_Gen(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    double lowest = DBL_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        const uint32_t h = s.tip[0][p];
        for (uint32_t m = 0; m < K; ++m, out += pad, b += pad) {
            // For a tip-like child the matrix is a table with one row of n values per code, so a
            // lookup replaces the matrix-vector product.
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + size_t(h) * n;
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = dotN(P2 + size_t(k) * n, b, n) * T1[k];
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return lowest < s.threshold;
}

int clLoop_2Tip_Gen(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    double lowest = DBL_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const uint32_t h1 = s.tip[0][p], h2 = s.tip[1][p];
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + size_t(h1) * n;
            const double* T2 = s.mat[1] + size_t(m) * s.matStride[1] + size_t(h2) * n;
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = T1[k] * T2[k];
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return lowest < s.threshold;
}

// Multiplies one further child into out in place. The array must already hold the product of the
// other children, and running the same step twice would count this child twice. The minimum is
// taken after the multiplication, so the returned flag describes the updated array.
int clLoopNonbin_Gen(const CLStep& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    double lowest = DBL_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* x = s.in[0] != nullptr ? s.in[0] + size_t(p) * block : nullptr;
        const uint32_t h = s.tip[0] != nullptr ? s.tip[0][p] : 0;
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const double* M = s.mat[0] + size_t(m) * s.matStride[0];
            for (uint32_t k = 0; k < n; ++k) {
                // Here x stays at the start of the pattern's block, unlike out, so the category
                // offset m * pad is added explicitly.
                out[k] *=
                    x != nullptr ? dotN(M + size_t(k) * n, x + size_t(m) * pad, n) : M[size_t(h) * n + k];
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return lowest < s.threshold;
}

EvalResult eval0Tip_Gen(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    // The second derivative is computed only together with the first: mode 5 (1 + 4) gives the
    // likelihood alone.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        // A pattern of zero weight is passed over before its arrays are read, so its values cannot
        // end the loop.
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const size_t at = size_t(q) * s.matStride;
            double S0 = 0.0, S1 = 0.0, S2 = 0.0;
            for (uint32_t k = 0; k < n; ++k) {
                // Adds u[k] times (row k of M) . d; no frequencies or category weights are applied
                // in this loop.
                S0 += u[k] * dotN(s.M[0] + at + size_t(k) * n, d, n);
                if (d1) S1 += u[k] * dotN(s.M[1] + at + size_t(k) * n, d, n);
                if (d2) S2 += u[k] * dotN(s.M[2] + at + size_t(k) * n, d, n);
            }
            L += S0;
            L1 += S1;
            L2 += S2;
        }
        // Either end may have no rescaler array, which then counts as 0.
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        if (updateEvalResult(wantL, d1, d2, L, L1, L2, g, w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1,
                             s.corr2, &r))
            break;
    }
    return r;
}

EvalResult eval1Tip_Gen(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* x = s.near + size_t(p) * block;
        const uint32_t h = s.tip[p];
        // Code n is the missing tip, whose likelihood does not change with the edge length: its
        // derivative sums stay 0 and its rows in M[1] and M[2] are not read. With n = 4, code 4
        // selects the row at offset 16, after those of codes 0 to 3.
        const bool derivs = d1 && h != n;
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            const size_t at = size_t(q) * s.matStride + size_t(h) * n;
            L += dotN(s.M[0] + at, x, n);
            if (derivs) {
                L1 += dotN(s.M[1] + at, x, n);
                if (d2) L2 += dotN(s.M[2] + at, x, n);
            }
        }
        const double g = s.rescA ? s.rescA[p] : 0.0;
        if (updateEvalResult(wantL, d1, d2, L, L1, L2, g, w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1,
                             s.corr2, &r))
            break;
    }
    return r;
}

const MLKernelTable* dnaScalarKernels() {
    // Entries are matched by position. Further children go through the generic loop, which the
    // AVX-512 double table uses too, so a change to it reaches all three families.
    static const MLKernelTable table{clLoop_0Tip_Dna, clLoop_1Tip_Dna, clLoop_2Tip_Dna, clLoopNonbin_Gen,
                                     eval0Tip_Dna,    eval1Tip_Dna,    "dna-scalar"};
    return &table;
}

const MLKernelTable* genericScalarKernels() {
    static const MLKernelTable table{clLoop_0Tip_Gen, clLoop_1Tip_Gen, clLoop_2Tip_Gen, clLoopNonbin_Gen,
                                     eval0Tip_Gen,    eval1Tip_Gen,    "generic-scalar"};
    return &table;
}
