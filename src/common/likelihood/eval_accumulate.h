// The per-pattern accumulation every evaluator shares (updateEvalResult of
// ml_kernels.h), inline for the loops that call it once per pattern.  The
// functions are static: each file gets its own copy compiled with its own
// flags.  Files compiled for a wider instruction set do not include this
// header, so no inline library function built for such a set can stand in
// for the portable one.
#pragma once

#include <cfloat>
#include <cmath>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/models/rate_variation.h"

// The result of an unusable site likelihood: -2 (impossible for a real
// -lnL) and the largest double for both derivatives.
static inline int failEvalResult(EvalResult* result) {
    result->negLnL = -2.0;
    result->negDeriv1 = DBL_MAX;
    result->negDeriv2 = DBL_MAX;
    return 1;
}

// The terms of one pattern from its site likelihood L (rescaled domain)
// and the ratios r = dL/L and q = d2L/L (used only when asked for).
static inline int addEvalTerms(bool wantL, bool wantD1, bool wantD2, double L, double r, double q, double g,
                               double w, double divisor, double corr1, double corr2, EvalResult* result) {
    if (!std::isnormal(L) || L < 0.0) return failEvalResult(result);
    if (wantL) result->negLnL -= (std::log(L / divisor) + g) * w;
    if (wantD1 && r <= 1e100) {
        result->negDeriv1 -= (corr1 + r) * w;
        if (wantD2) result->negDeriv2 -= (q + corr2 - r * r) * w;
    }
    return 0;
}

// updateEvalResult, inline.
static inline int accumulateEvalPattern(bool wantL, bool wantD1, bool wantD2, double L, double dL, double d2L,
                                        double g, double w, double constL, double divisor, double corr1,
                                        double corr2, EvalResult* result) {
    if (constL != 0.0) {
        // The invariable-site term, summed without overflow (in the log
        // domain under a deep rescaler); the derivative sums follow the
        // rescaled domain of the sum.
        const double f = addInvarSiteLike(&L, &g, constL);
        dL *= f;
        d2L *= f;
    }
    return addEvalTerms(wantL, wantD1, wantD2, L, wantD1 ? dL / L : 0.0, wantD2 ? d2L / L : 0.0, g, w,
                        divisor, corr1, corr2, result);
}
