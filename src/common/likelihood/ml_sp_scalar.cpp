// The single-precision family: the generic loops and evaluators over float
// arrays and float matrices, for any number of states.  Every product and
// sum within a rate category is a float; the category sums are widened to
// double before the pattern's likelihood, logarithm and derivative ratios
// are formed (updateEvalResult), and the two float rescalers of a pattern are
// added in float and widened.
#include <cfloat>
#include <cstddef>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Adds strictly from l = 0 upward in float, so the rounding depends on that order. With n = 0 the
// result is 0.
inline float dotF(const float* m, const float* v, uint32_t n) {
    float s = 0.0f;
    for (uint32_t l = 0; l < n; ++l)
        s += m[l] * v[l];
    return s;
}

// The rescaling answer of a loop: its smallest value, widened, below the
// threshold (an empty range wrote nothing and asks for nothing).
inline int belowThreshold(float lowest, double threshold) {
    // The comparison is strict: a smallest value equal to the threshold returns 0.
    return static_cast<double>(lowest) < threshold ? 1 : 0;
}

} // namespace

// Rounds the threshold to the nearest float, so that a widened float compares with it just as the
// two floats would. For 0.7 the nearest float is about 0.69999999; against the unrounded double
// that float would count as below the threshold, against the rounded one it does not.
double rescaleThresholdSP(double clRescale) {
    return static_cast<double>(static_cast<float>(clRescale));
}

// Both children are internal: each output is row k of one matrix times a, multiplied by row k of
// the other times b. Category m of pattern p starts at p * K * pad + m * pad, so with K = 4 and
// pad = 4, pattern 3, category 2 starts at float 56. Floats n to pad - 1 of a row are left
// unwritten.
int clLoop_0Tip_SP(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    float lowest = FLT_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        // The cast comes before the product, which could otherwise wrap in 32 bits: 2^28 patterns
        // of 16 floats already reach 2^32.
        float* out = s.out + std::size_t(p) * block;
        const float* a = s.in[0] + std::size_t(p) * block;
        const float* b = s.in[1] + std::size_t(p) * block;
        for (uint32_t m = 0; m < K; ++m, out += pad, a += pad, b += pad) {
            const float* P1 = s.mat[0] + std::size_t(m) * s.matStride[0];
            const float* P2 = s.mat[1] + std::size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = dotF(P1 + std::size_t(k) * n, a, n) * dotF(P2 + std::size_t(k) * n, b, n);
                // A NaN compares false here, so it leaves the minimum as it was.
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return belowThreshold(lowest, s.threshold);
}

// Child 0 must be the tip and child 1 the internal node; in[0] is not read.
int clLoop_1Tip_SP(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    float lowest = FLT_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + std::size_t(p) * block;
        const float* b = s.in[1] + std::size_t(p) * block;
        const uint32_t h = s.tip[0][p];
        for (uint32_t m = 0; m < K; ++m, out += pad, b += pad) {
            // The tip code picks a whole row of n floats whose entry k is the factor for state k,
            // so no sum is needed. With n = 4 and h = 2 the row starts 8 floats into the
            // category's matrix.
            const float* T1 = s.mat[0] + std::size_t(m) * s.matStride[0] + std::size_t(h) * n;
            const float* P2 = s.mat[1] + std::size_t(m) * s.matStride[1];
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = dotF(P2 + std::size_t(k) * n, b, n) * T1[k];
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return belowThreshold(lowest, s.threshold);
}

// With two tips each output is a product of two looked-up floats, and neither in[0] nor in[1] is
// read.
int clLoop_2Tip_SP(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    float lowest = FLT_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + std::size_t(p) * block;
        const uint32_t h1 = s.tip[0][p], h2 = s.tip[1][p];
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const float* T1 = s.mat[0] + std::size_t(m) * s.matStride[0] + std::size_t(h1) * n;
            const float* T2 = s.mat[1] + std::size_t(m) * s.matStride[1] + std::size_t(h2) * n;
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = T1[k] * T2[k];
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return belowThreshold(lowest, s.threshold);
}

// Multiplies one more child into out, which must already hold the product of the others; a second
// call with the same child would count it twice. The child sits in slot 0, and in[0] takes
// precedence over the tip codes when it is set.
int clLoopNonbin_SP(const CLStepSP& s) {
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    float lowest = FLT_MAX;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        float* out = s.out + std::size_t(p) * block;
        const float* x = s.in[0] != nullptr ? s.in[0] + std::size_t(p) * block : nullptr;
        const uint32_t h = s.tip[0] != nullptr ? s.tip[0][p] : 0;
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const float* M = s.mat[0] + std::size_t(m) * s.matStride[0];
            for (uint32_t k = 0; k < n; ++k) {
                out[k] *= x != nullptr ? dotF(M + std::size_t(k) * n, x + std::size_t(m) * pad, n)
                                       : M[std::size_t(h) * n + k];
                // The minimum is taken after the multiplication, so it reflects the updated
                // product.
                if (out[k] < lowest) lowest = out[k];
            }
        }
    }
    return belowThreshold(lowest, s.threshold);
}

EvalResult eval0Tip_SP(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    // Bit 4 counts only together with bit 2: mode 5 asks for no derivatives, mode 6 for both.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        // A pattern of zero weight is passed over before its likelihoods are read.
        if (w == 0.0) continue;
        const float* u = s.near + std::size_t(p) * block;
        const float* d = s.far + std::size_t(p) * block;
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const std::size_t at = std::size_t(q) * s.matStride;
            float S0 = 0.0f, S1 = 0.0f, S2 = 0.0f;
            for (uint32_t k = 0; k < n; ++k) {
                // The far values are summed along row k of the matrix first, then weighted by the
                // near value of state k.
                S0 += u[k] * dotF(s.M[0] + at + std::size_t(k) * n, d, n);
                if (d1) S1 += u[k] * dotF(s.M[1] + at + std::size_t(k) * n, d, n);
                if (d2) S2 += u[k] * dotF(s.M[2] + at + std::size_t(k) * n, d, n);
            }
            L += double(S0);
            L1 += double(S1);
            L2 += double(S2);
        }
        const float g = (s.rescA ? s.rescA[p] : 0.0f) + (s.rescB ? s.rescB[p] : 0.0f);
        // A true return ends the loop, and r is returned without the remaining patterns.
        if (updateEvalResult(wantL, d1, d2, L, L1, L2, double(g), w, s.constL ? s.constL[p] : 0.0, s.divisor,
                             s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The tip's code selects one matrix row per category, so one dot product with the near values
// replaces the double sum over states. The fields far and rescB are not used.
EvalResult eval1Tip_SP(const EvalStepSP& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const float* x = s.near + std::size_t(p) * block;
        const uint32_t h = s.tip[p];
        // A missing tip: the derivative sums stay 0.
        const bool derivs = d1 && h != n;
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            // A missing tip has h = n and still reads its row of M[0], so each category needs a
            // row beyond the square matrix: for n = 20 it starts at float 400.
            const std::size_t at = std::size_t(q) * s.matStride + std::size_t(h) * n;
            L += double(dotF(s.M[0] + at, x, n));
            if (derivs) {
                L1 += double(dotF(s.M[1] + at, x, n));
                if (d2) L2 += double(dotF(s.M[2] + at, x, n));
            }
        }
        const double g = s.rescA ? double(s.rescA[p]) : 0.0;
        if (updateEvalResult(wantL, d1, d2, L, L1, L2, g, w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1,
                             s.corr2, &r))
            break;
    }
    return r;
}

// The table is built on the first call, and every call returns the same address. Its entries are
// positional and must follow the member order of MLKernelTable.
const MLKernelTable* singlePrecisionKernels() {
    static const MLKernelTable table{nullptr,        nullptr,        nullptr,         nullptr,
                                     nullptr,        nullptr,        "single-scalar", kIsaScalar,
                                     clLoop_0Tip_SP, clLoop_1Tip_SP, clLoop_2Tip_SP,  clLoopNonbin_SP,
                                     eval0Tip_SP,    eval1Tip_SP};
    return &table;
}
