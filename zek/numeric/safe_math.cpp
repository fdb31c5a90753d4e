/*
 * Guards elementary math against arguments that would overflow or leave a function's domain,
 * mostly by clamping before the library call. The bound transforms build on this: the lower-bound
 * pair goes through log_safe and exp_safe, and the two-sided pair clamps its own ratio. The
 * derivative routine perturbs one coordinate in place, calls the supplied function on each side
 * that fits, and puts the coordinate back. The running variance lives in a caller's record, which
 * must be initialised before the first update.
 */
#include "zek/numeric/safe_math.h"

#include <cfloat>
#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
} // namespace

double exp_safe(double x) {
    if (std::isnan(x)) return x; // the clamp below would turn NaN into e^280
    if (x < -kExpSafeBound) return 0.0;
    return std::exp(x < kExpSafeBound ? x : kExpSafeBound);
}

double log_safe(double x) {
    // NaN fails the comparison, so it gives about -280 too.
    return std::log(x > kLogSafeFloor ? x : kLogSafeFloor);
}

double pow_safe(double a, double b) {
    if (a == 0.0 && b < 0.0) return DBL_MAX;
    // The range test precedes the cast because converting an out-of-range double to int32_t is
    // undefined; a NaN b fails it as well.
    if (a < 0.0) {
        // b must be an integer that a 32-bit signed integer holds.
        bool integral = b >= -2147483647.0 && b <= 2147483647.0 && b == double(static_cast<int32_t>(b));
        if (!integral) return a > -1e-6 ? 0.0 : -DBL_MAX;
    }
    return std::pow(a, b);
}

double logDiffToRatio(double a, double b) {
    double d = a - b;
    if (d < -kExpSafeBound) return 0.0;
    if (d > kExpSafeBound) return DBL_MAX;
    return std::exp(d);
}

double logFactorial(double x) {
    return std::lgamma(x + 1.0);
}

int compareDoubles(double a, double b, double tol) {
    double scale = std::fabs(a) > std::fabs(b) ? std::fabs(a) : std::fabs(b);
    double d = a - b;
    if (d > tol * scale) return 1;
    if (d < -tol * scale) return -1;
    return 0;
}

double wrapZeroTwoPi(double x) {
    if (x >= 0.0 && x < kTwoPi) return x;
    // floor counts whole turns, negative ones included: x = -1 gives floor(-0.159) = -1, so the
    // result is 5.283.
    return x - kTwoPi * std::floor(x / kTwoPi);
}

double wrapMinusPlusPI(double x) {
    if (x >= -kPi && x < kPi) return x;
    double y = x + kPi;
    return y - kTwoPi * std::floor(y / kTwoPi) - kPi;
}

double fastFrobeniusVectorNorm(const double* values, uint32_t n) {
    if (n == 0) return 0.0;
    if (n == 1) return std::fabs(values[0]);
    double sum = 0.0;
    for (uint32_t i = 0; i < n; i++)
        sum += values[i] * values[i];
    return std::sqrt(sum);
}

__attribute__((noinline)) double returnDoubleUnmodified(double x) {
    return x;
}

double logTransformForLB(double x, double lower) {
    return log_safe(x - lower);
}
double logBacktransformForLB(double y, double lower) {
    return exp_safe(y) + lower;
}

double asinSqrtTransform(double x, double lo, double hi) {
    double q = (x - lo) / (hi - lo);
    // 0/0 (lo = hi = x) is NaN; fmax then yields 0.
    double r = std::sqrt(std::fmax(q, 0.0));
    // An x above hi makes r exceed 1, where asin would return NaN. For x = 2.5 in [0, 10], r is
    // 0.5 and the angle pi/6.
    return std::asin(r < 1.0 ? r : 1.0);
}

double asinSqrtBacktransform(double y, double lo, double hi) {
    double s = std::sin(y);
    return lo + (hi - lo) * s * s;
}

double calcFiniteDifferenceDv(double* x, uint32_t i, double lower, double upper, double h, double f0,
                              FiniteDiffFxn fn, void* data) {
    double xi = x[i];
    double s = h * (std::fabs(xi) > 1.0 ? std::fabs(xi) : 1.0);
    double hPlus = 0.0, dPlus = 0.0, hMinus = 0.0, dMinus = 0.0;

    double xPlus = returnDoubleUnmodified(xi + s);
    x[i] = xPlus;
    if (xPlus <= upper) {
        hPlus = xPlus - xi;
        if (hPlus != 0.0) dPlus = fn(x, data) - f0;
    }
    double xMinus = returnDoubleUnmodified(xi - s);
    if (xMinus >= lower) {
        x[i] = xMinus;
        hMinus = xi - xMinus;
        dMinus = f0 - fn(x, data);
    }
    x[i] = xi;
    // With both sides present f0 cancels out; a side outside its bound leaves its pair at 0.
    return (dPlus + dMinus) / (hPlus + hMinus);
}

WelfordStats initWelford() {
    return WelfordStats{0.0, 0.0, 0.0, 0.0, 0};
}

void updateWelfordVariance(WelfordStats* w, double x) {
    w->count++;
    if (w->count == 1) {
        w->mean = x;
        w->sum = 0.0;
    } else {
        double m = w->prevMean;
        double s = w->prevSum;
        // Adding 4 after 2 gives mean 3 and sum 0 + 2 * 1 = 2; the product needs both the old and
        // new mean.
        w->mean = m + (x - m) / w->count;
        w->sum = s + (x - m) * (x - w->mean);
    }
    w->prevMean = w->mean;
    w->prevSum = w->sum;
}

double getWelfordVariance(const WelfordStats* w, uint8_t population) {
    if (w->count <= 1) return 0.0;
    return population ? w->sum / w->count : w->sum / (w->count - 1);
}
