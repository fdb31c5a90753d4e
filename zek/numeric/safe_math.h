// Safe elementary functions, parameter transforms, a finite-difference
// derivative and a running variance.
//
// The functions hold no state, allocate nothing and report nothing: every
// finite input gives a usable number, clamped instead of failing.  The
// exponent bound is 280 (exp_safe lies between e^-280, about 2.5e-122, and
// e^280, about 4.0e121, or is 0), the logarithm floor e^-280.
#pragma once

#include <cstdint>

constexpr double kExpSafeBound = 280.0;
constexpr double kLogSafeFloor = 2.4977275669e-122;

// 0 when x < -280; otherwise exp(min(x, 280)).  NaN stays NaN.
double exp_safe(double x);
// log(max(x, e^-280)): about -280 for zero and negative x.
double log_safe(double x);
// DBL_MAX for a = 0 and b < 0.  For a < 0 and b not a 32-bit integer: 0 when
// a > -1e-6, else -DBL_MAX.  Otherwise pow(a, b).
double pow_safe(double a, double b);
// exp(a - b), with 0 below -280 and DBL_MAX above 280.
double logDiffToRatio(double a, double b);
// log((x)!) = lgamma(x + 1).
double logFactorial(double x);
// 1 when a - b > tol * max(|a|, |b|), -1 when a - b < -tol * max(|a|, |b|),
// else 0 (also when a or b is NaN).  No absolute tolerance: 0 against any
// non-zero value compares strictly.
int compareDoubles(double a, double b, double tol);
double wrapZeroTwoPi(double x);   // into [0, 2 pi)
double wrapMinusPlusPI(double x); // into [-pi, pi)
// The Euclidean norm of n values; 0 for n = 0, |values[0]| for n = 1.
double fastFrobeniusVectorNorm(const double* values, uint32_t n);
// x, out of line: the finite difference takes its steps through it so that
// the step is the difference of the stored doubles.
double returnDoubleUnmodified(double x);

// A parameter bounded below becomes unbounded, and back.
double logTransformForLB(double x, double lower);
double logBacktransformForLB(double y, double lower);
// A parameter in [lo, hi] becomes an angle in [0, pi/2], and back (every y
// maps into [lo, hi]).
double asinSqrtTransform(double x, double lo, double hi);
double asinSqrtBacktransform(double y, double lo, double hi);

// The partial derivative of fn(x, data) with respect to x[i]: central
// difference with the step h * max(1, |x[i]|), one-sided at a bound (the side
// that fits), 0/0 (NaN) when neither fits.  f0 is fn at x.  x[i] is restored.
using FiniteDiffFxn = double (*)(double* x, void* data);
double calcFiniteDifferenceDv(double* x, uint32_t i, double lower, double upper, double h, double f0,
                              FiniteDiffFxn fn, void* data);

// Welford's running mean and variance; a plain caller-owned record.
struct WelfordStats {
    double mean;     // mean of the values added
    double sum;      // sum of squared deviations from the mean
    double prevMean; // mean and sum as they stood before the last addition
    double prevSum;
    uint32_t count; // values added
};
WelfordStats initWelford();
void updateWelfordVariance(WelfordStats* w, double x);
// 0 while fewer than two values; population: divisor n, else n - 1.
double getWelfordVariance(const WelfordStats* w, uint8_t population);
