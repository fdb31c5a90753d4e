/*
 * Pins down the edge behaviour of small numeric helpers: clamped exp, log and pow, tolerant
 * comparison, angle wrapping, vector norm, bounded transforms, finite differences and running
 * variance. Most cases sit at or just past a limit, where the plain library function would
 * overflow, return NaN or lose the sign. The tests share no state, so they can run in any order.
 * Exact comparison is used where a clamp must return one particular value, and a tolerance where
 * rounding enters.
 */
#include "zek/numeric/safe_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

TEST(SafeMathTest, ClampedElementaryFunctions) {
    EXPECT_EQ(exp_safe(-280.0000001), 0.0);
    EXPECT_EQ(exp_safe(-280.0), std::exp(-280.0));
    EXPECT_EQ(exp_safe(1000.0), std::exp(280.0));
    EXPECT_TRUE(std::isnan(exp_safe(NAN)));
    // The constant is about exp(-280), so log_safe has the same lower limit as exp_safe; zero,
    // negative and smaller positive arguments all end there.
    const double floorLog = std::log(2.4977275669e-122);
    EXPECT_EQ(log_safe(0.0), floorLog);
    EXPECT_EQ(log_safe(-5.0), floorLog);
    EXPECT_EQ(log_safe(1e-300), floorLog);
    EXPECT_NEAR(floorLog, -280.0, 1e-9);

    // A negative base with a fractional exponent gives -DBL_MAX, yet -1e-7 is close enough to zero
    // to count as 0. The exponent 3e10 is whole but beyond the 32-bit integer range.
    struct Pow {
        double a, b, want;
    } pows[] = {
        {0, -1, DBL_MAX},         {0, 2, 0},   {-8, 1.0 / 3.0, -DBL_MAX},
        {-1e-7, 0.5, 0},          {-2, 3, -8}, {-2, 3e10, -DBL_MAX},
        {2, 0.5, std::sqrt(2.0)},
    };
    for (const Pow& p : pows)
        EXPECT_EQ(pow_safe(p.a, p.b), p.want) << p.a << "^" << p.b;
    // A difference of 400 gives DBL_MAX, not the exp(280) at which exp_safe stops.
    EXPECT_EQ(logDiffToRatio(500, 100), DBL_MAX);
    EXPECT_EQ(logDiffToRatio(0, 281), 0.0);
    EXPECT_DOUBLE_EQ(logDiffToRatio(3, 1), std::exp(2.0));
    EXPECT_NEAR(logFactorial(5.0), std::log(120.0), 1e-13);
}

TEST(SafeMathTest, CompareDoubles) {
    // The tolerance is relative: 0 and 1e-300 differ by far less than 1e-10 and still compare as
    // unequal. A NAN on either side yields 0.
    struct Case {
        double a, b, tol;
        int want;
    } cases[] = {
        {1.0, 1.0 + 1e-12, 1e-10, 0}, {0.0, 1e-300, 1e-10, -1}, {1e-300, 0.0, 1e-10, 1}, {NAN, 1.0, 1e-10, 0},
        {1.0, NAN, 1e-10, 0},         {2.0, 1.0, 1e-10, 1},     {-2.0, -1.0, 1e-10, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareDoubles(c.a, c.b, c.tol), c.want) << c.a << " vs " << c.b;
}

TEST(SafeMathTest, AngleWrapping) {
    // The range is half open: 2 pi becomes 0 here, and pi becomes -pi in wrapMinusPlusPI.
    EXPECT_DOUBLE_EQ(wrapZeroTwoPi(-kPi / 2), 3 * kPi / 2);
    EXPECT_EQ(wrapZeroTwoPi(2 * kPi), 0.0);
    EXPECT_EQ(wrapZeroTwoPi(1.0), 1.0);
    EXPECT_DOUBLE_EQ(wrapZeroTwoPi(-7 * kPi), kPi);
    EXPECT_EQ(wrapMinusPlusPI(kPi), -kPi);
    EXPECT_EQ(wrapMinusPlusPI(-kPi), -kPi);
    EXPECT_DOUBLE_EQ(wrapMinusPlusPI(3 * kPi / 2), -kPi / 2);
}

TEST(SafeMathTest, FrobeniusNorm) {
    const double v[3] = {3, 4, 12};
    EXPECT_EQ(fastFrobeniusVectorNorm(v, 3), 13.0);
    EXPECT_EQ(fastFrobeniusVectorNorm(v, 0), 0.0);
    const double neg = -2.5;
    // One element: its absolute value, not the element as it stands.
    EXPECT_EQ(fastFrobeniusVectorNorm(&neg, 1), 2.5);
}

TEST(SafeMathTest, Transforms) {
    EXPECT_NEAR(logBacktransformForLB(logTransformForLB(3.5, 1.0), 1.0), 3.5, 1e-14);
    EXPECT_EQ(asinSqrtTransform(-1.0, 0.0, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(asinSqrtTransform(2.0, 0.0, 1.0), kPi / 2);
    EXPECT_EQ(asinSqrtTransform(0.5, 0.5, 0.5), 0.0); // 0/0 -> 0
    // (0.3 - 0.1) / 0.8 = 0.25, whose root 0.5 has the arcsine pi/6; the way back gives 0.1 + 0.8
    // * 0.25 = 0.3.
    EXPECT_NEAR(asinSqrtBacktransform(asinSqrtTransform(0.3, 0.1, 0.9), 0.1, 0.9), 0.3, 1e-15);
    for (double y : {-10.0, 0.0, 2.0, 100.0}) {
        double x = asinSqrtBacktransform(y, 0.1, 0.9);
        EXPECT_TRUE(x >= 0.1 && x <= 0.9) << y;
    }
}

double cube(double* x, void*) {
    return x[0] * x[0] * x[0];
}

TEST(SafeMathTest, FiniteDifference) {
    const double h = 1e-5;
    // The derivative of the cube at 2 is 12. With a step of 2e-5 a one-sided difference is off by
    // about 6 * 2e-5 = 1.2e-4, hence the wider tolerance.
    struct Case {
        const char* what;
        double x, lower, upper, want, tol;
    } cases[] = {
        {"central", 2.0, -10, 10, 12.0, 1e-8},
        {"at the upper bound: backward", 2.0, -10, 2.0, 12.0, 1e-3},
        {"at the lower bound: forward", 2.0, 2.0, 10, 12.0, 1e-3},
    };
    for (const Case& c : cases) {
        double x[1] = {c.x};
        double d = calcFiniteDifferenceDv(x, 0, c.lower, c.upper, h, cube(x, nullptr), cube, nullptr);
        EXPECT_NEAR(d, c.want, c.tol) << c.what;
        // The variable is moved in place for the evaluations, so it must be put back exactly.
        EXPECT_EQ(x[0], c.x) << c.what;
    }
    // At the upper bound the backward difference is exact for a line.
    double x[1] = {2.0};
    double f0 = cube(x, nullptr);
    double back = calcFiniteDifferenceDv(x, 0, -10, 2.0, h, f0, cube, nullptr);
    // The step is h times x. The expected value divides by 2.0 - xm, the step after rounding,
    // since the nominal one would differ by more than EXPECT_DOUBLE_EQ allows.
    double xm = 2.0 - h * 2.0;
    EXPECT_DOUBLE_EQ(back, (f0 - xm * xm * xm) / (2.0 - xm));
    // Neither step fits between the bounds: 0/0.
    EXPECT_TRUE(std::isnan(calcFiniteDifferenceDv(x, 0, 2.0, 2.0, h, f0, cube, nullptr)));
}

TEST(SafeMathTest, Welford) {
    WelfordStats w = initWelford();
    EXPECT_EQ(getWelfordVariance(&w, 1), 0.0);
    updateWelfordVariance(&w, 1.0);
    EXPECT_EQ(getWelfordVariance(&w, 0), 0.0);
    for (double x : {2.0, 3.0, 4.0})
        updateWelfordVariance(&w, x);
    EXPECT_DOUBLE_EQ(w.mean, 2.5);
    // The squared deviations from 2.5 sum to 5: flag 1 divides by n = 4, flag 0 by n - 1 = 3. With
    // too few values the result is 0, as checked above.
    EXPECT_DOUBLE_EQ(getWelfordVariance(&w, 1), 1.25);
    EXPECT_DOUBLE_EQ(getWelfordVariance(&w, 0), 5.0 / 3.0);
}

} // namespace
