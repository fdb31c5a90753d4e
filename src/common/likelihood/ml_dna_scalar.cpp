// The nucleotide family of kernels: four states, double precision, scalar.
// Every sum over states is written out; the sixteen entries of a matrix are
// read from one contiguous block.  This family is the reference the other
// families are compared with.
#include <algorithm>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Multiplies one matrix row by one category's four states. Nothing past v[3] is read, so any
// padding between categories stays out of the sum.
inline double dot4(const double* m, const double* v) {
    return m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + m[3] * v[3];
}

// True when the smallest of the four is strictly below tau; a value equal to tau does not count.
inline bool below4(const double* o, double tau) {
    return std::min(std::min(o[0], o[1]), std::min(o[2], o[3])) < tau;
}

} // namespace

// Each output state is the product of two sums, one per child: row i of that child's matrix times
// the child's four values.
int clLoop_0Tip_Dna(const CLStep& s) {
    // A pattern owns block doubles and its categories lie pad doubles apart, so pad must be at
    // least 4. With K = 4 and pad = 4, pattern 10 starts at double 160.
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    int flag = 0;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* a = s.in[0] + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        for (uint32_t m = 0; m < K; ++m, out += pad, a += pad, b += pad) {
            const double* P1 = s.mat[0] + size_t(m) * s.matStride[0];
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            out[0] = dot4(P1, a) * dot4(P2, b);
            out[1] = dot4(P1 + 4, a) * dot4(P2 + 4, b);
            out[2] = dot4(P1 + 8, a) * dot4(P2 + 8, b);
            out[3] = dot4(P1 + 12, a) * dot4(P2 + 12, b);
            // After the first hit the test is skipped, but the products go on, since every pattern
            // of the range still has to be written.
            if (!flag) flag = below4(out, s.threshold);
        }
    }
    return flag;
}

int clLoop_1Tip_Dna(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    int flag = 0;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* b = s.in[1] + size_t(p) * block;
        const uint32_t h = s.tip[0][p];
        for (uint32_t m = 0; m < K; ++m, out += pad, b += pad) {
            // The tip's matrix has a row of four per code, so the sum over that child's states
            // becomes a lookup. With a stride of 20, category 2 and code 3 start at 2 * 20 + 3 * 4
            // = 52.
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + size_t(h) * 4;
            const double* P2 = s.mat[1] + size_t(m) * s.matStride[1];
            out[0] = T1[0] * dot4(P2, b);
            out[1] = T1[1] * dot4(P2 + 4, b);
            out[2] = T1[2] * dot4(P2 + 8, b);
            out[3] = T1[3] * dot4(P2 + 12, b);
            if (!flag) flag = below4(out, s.threshold);
        }
    }
    return flag;
}

int clLoop_2Tip_Dna(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    int flag = 0;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const uint32_t h1 = s.tip[0][p], h2 = s.tip[1][p];
        for (uint32_t m = 0; m < K; ++m, out += pad) {
            const double* T1 = s.mat[0] + size_t(m) * s.matStride[0] + size_t(h1) * 4;
            const double* T2 = s.mat[1] + size_t(m) * s.matStride[1] + size_t(h2) * 4;
            out[0] = T1[0] * T2[0];
            out[1] = T1[1] * T2[1];
            out[2] = T1[2] * T2[2];
            out[3] = T1[3] * T2[3];
            if (!flag) flag = below4(out, s.threshold);
        }
    }
    return flag;
}

EvalResult eval0Tip_Dna(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    // Value 1 asks for the likelihood, 2 for the first derivative and 4 for the second, which
    // counts only together with 2: mode 6 gives both derivatives without the likelihood.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        // A pattern of weight zero is left out before its likelihood is formed, so it cannot end
        // the loop either.
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            const double* M = s.M[0] + size_t(q) * s.matStride;
            // This is u times M times d, added over the categories. No frequency or category
            // weight is applied here, so M must already carry them.
            L += u[0] * dot4(M, d) + u[1] * dot4(M + 4, d) + u[2] * dot4(M + 8, d) + u[3] * dot4(M + 12, d);
            if (d1) {
                const double* M1 = s.M[1] + size_t(q) * s.matStride;
                L1 += u[0] * dot4(M1, d) + u[1] * dot4(M1 + 4, d) + u[2] * dot4(M1 + 8, d) +
                      u[3] * dot4(M1 + 12, d);
                if (d2) {
                    const double* M2 = s.M[2] + size_t(q) * s.matStride;
                    L2 += u[0] * dot4(M2, d) + u[1] * dot4(M2 + 4, d) + u[2] * dot4(M2 + 8, d) +
                          u[3] * dot4(M2 + 12, d);
                }
            }
        }
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        // A nonzero return ends the loop, and r goes back to the caller as that call left it.
        if (updateEvalResult(wantL, d1, d2, L, L1, L2, g, w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1,
                             s.corr2, &r))
            break;
    }
    return r;
}

EvalResult eval1Tip_Dna(const EvalStep& s) {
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
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            const size_t at = size_t(q) * s.matStride + size_t(h) * 4;
            L += dot4(s.M[0] + at, x);
            if (derivs) {
                L1 += dot4(s.M[1] + at, x);
                if (d2) L2 += dot4(s.M[2] + at, x);
            }
        }
        const double g = s.rescA ? s.rescA[p] : 0.0;
        // For a missing tip L1 and L2 are still zero here while d1 stays set, so the pattern goes
        // through the same update as the others.
        if (updateEvalResult(wantL, d1, d2, L, L1, L2, g, w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1,
                             s.corr2, &r))
            break;
    }
    return r;
}
