/*
 * Checks the probability functions against fixed reference numbers, and the gamma variate
 * generator against the moments of its distribution. The tables hold arguments with their expected
 * value; a loop runs each row with either a relative tolerance, through expectRelative, or an
 * absolute one. Limits and invalid arguments follow separately, since the functions signal these
 * in different ways: an error code, NaN, or a fixed return value. The failed beta fraction is also
 * recognised by its message, which reaches the test through the print hook.
 */
#include "zek/numeric/distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tests/zek/printf_capture.h"
#include "zek/base/random.h"
#include "zek/io/hooks.h"

// Reference values: SciPy 1.10.1 (Debian bookworm python3-scipy):
// special.gammainc, stats.chi2.ppf / .sf, stats.binom.sf, stats.t.sf,
// stats.norm.cdf / .ppf.

namespace {

// The tolerance scales with the expected value: want 0.5 with rel 1e-9 allows 5e-10. Tiny tails
// are thus held to as many digits as large values. A NaN result fails, as no comparison with it
// holds.
void expectRelative(double got, double want, double rel, const char* what, double arg) {
    double tol = rel * std::fabs(want);
    // A relative tolerance would shrink to zero here; this still accepts a result that has all but
    // underflowed.
    if (want == 0.0) tol = 1e-300;
    EXPECT_NEAR(got, want, tol) << what << " at " << arg;
}

TEST(DistributionsTest, IncompleteGammaMatchesSciPy) {
    // x is the upper limit and p the shape: x = 1, p = 2 gives 1 - 2/e = 0.26424.
    struct Case {
        double x, p, want;
    } cases[] = {
        {0.5, 0.5, 0.68268949213708585},
        {1.0, 2.0, 0.26424111765711528},
        {3.0, 2.5, 0.69378108158672125},
        {10.0, 3.0, 0.9972306042844884},
        {0.01, 5.0, 8.2641856418065148e-13},
        {50.0, 40.0, 0.93542963107886701},
        {2500.0, 2000.0, 1}, // normal approximation
        {1e-05, 0.1, 0.33239840504050322},
        {200.0, 150.0, 0.99990321378005065},
        {7.0, 0.2, 0.99996200758201259},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that gammaD itself stores the 0 on success.
        int err = -1;
        expectRelative(gammaD(c.x, c.p, &err), c.want, 1e-9, "gammaD", c.x);
        EXPECT_EQ(err, 0);
    }
    int err = -1;
    EXPECT_EQ(gammaD(0.0, 3.0, &err), 0.0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(gammaD(2e8, 5.0, &err), 1.0);
    // An invalid shape returns 0.0, just as the valid x = 0 does, so the error code alone tells
    // them apart.
    EXPECT_EQ(gammaD(1.0, 0.0, &err), 0.0);
    EXPECT_EQ(err, 1);
    EXPECT_EQ(gammaD(-1.0, 2.0, &err), 0.0);
    EXPECT_EQ(err, 1);
    EXPECT_TRUE(std::isnan(gammaD(NAN, 2.0, &err)));
    EXPECT_EQ(err, 1);
}

TEST(DistributionsTest, ChiSquareQuantileMatchesSciPy) {
    // prob is the lower tail and v the degrees of freedom. For v = 2 the quantile is -2 ln(1 -
    // prob), so prob 0.5 gives 1.386294.
    struct Case {
        double prob, v, want;
    } cases[] = {
        {0.5, 2, 1.386294361119891},         {0.05, 1, 0.0039321400000195223}, {0.95, 1, 3.841458820694124},
        {0.975, 10, 20.483177350807388},     {0.001, 3, 0.024297585815692732}, {0.999, 50, 86.66081519040317},
        {0.01, 0.1, 1.1689264114573157e-40}, // small-probability formula, returned at once
        {0.5, 0.3, 0.012469611517980431},    // iteration from 0.4
        {1e-06, 4, 0.0028297613229586872},   {0.3, 200, 189.04859871776142},
    };
    for (const Case& c : cases) {
        int err = -1;
        // The caller supplies the log gamma of v / 2, which must match the v passed beside it.
        double got = ppChi2(c.prob, c.v, std::lgamma(0.5 * c.v), &err);
        // Code 4 is accepted besides 0, but the value must still meet the tolerance below.
        EXPECT_TRUE(err == 0 || err == 4) << c.prob << " " << c.v;
        expectRelative(got, c.want, 1e-6, "ppChi2", c.prob);
    }
    // prob must lie strictly between 0 and 1 (code 1), and v must be positive (code 2); NaN breaks
    // either rule.
    struct Bad {
        double prob, v;
        int err;
    } bad[] = {{0.0, 2, 1}, {1.0, 2, 1}, {NAN, 2, 1}, {0.5, 0, 2}, {0.5, -1, 2}, {0.5, NAN, 2}};
    for (const Bad& b : bad) {
        int err = 0;
        EXPECT_EQ(ppChi2(b.prob, b.v, 0.0, &err), -1.0);
        EXPECT_EQ(err, b.err) << b.prob << " " << b.v;
    }
}

TEST(DistributionsTest, ChiSquareUpperTailMatchesSciPy) {
    struct Case {
        double x;
        uint32_t df;
        double want;
    } cases[] = {
        {3.841459, 1, 0.049999994653195629}, {0.5, 1, 0.47950012218695337},
        {10, 3, 0.018566135463043251},       {40, 5, 1.4933679000503931e-07},
        {100, 10, 5.4497019829205215e-17},   {0.001, 2, 0.99950012497916929},
        {300, 250, 0.016518273157868715},    {150, 40, 1.2397921541617078e-14},
        {2, 20, 0.99999988857452171},
    };
    // The tolerance is absolute, so a row such as 5.4e-17 asks only for a result within 1e-9 of
    // zero.
    for (const Case& c : cases)
        EXPECT_NEAR(chiSquaredPvalue(c.x, c.df), c.want, 1e-9) << c.x << " df " << c.df;
    EXPECT_NEAR(chiSquaredPvalue(3.841459, 1), 0.05, 5e-7);
    EXPECT_EQ(chiSquaredPvalue(0.0, 3), 1.0);
    // Zero degrees of freedom give 1.0, no evidence at all, whereas studentTP answers NaN.
    EXPECT_EQ(chiSquaredPvalue(5.0, 0), 1.0);
    EXPECT_TRUE(std::isnan(chiSquaredPvalue(NAN, 3)));
    EXPECT_EQ(chiSquaredPvalue(INFINITY, 3), 0.0);
}

TEST(DistributionsTest, SignTestMatchesSciPy) {
    // k successes in n fair trials, two-sided, so 9 and 1 of 10 agree. For 5 of 10 the doubled
    // tail is 2 * 638 / 1024, above 1, and the result is capped at 1.
    struct Case {
        uint32_t n, k;
        double want;
    } cases[] = {
        {10, 9, 0.021484375},
        {10, 1, 0.021484375},
        {20, 15, 0.04138946533203125},
        {50, 10, 2.3861331676755526e-05},
        {100, 70, 7.8501396455936696e-05},
        {7, 0, 0.015625},
        {1000, 530, 0.06202319509836348},
        {3, 2, 1},
        {10, 5, 1},
    };
    for (const Case& c : cases)
        expectRelative(binomialTest(c.n, c.k), c.want, 1e-6, "binomialTest", c.n);
    // By hand: 9 or 10 successes arise in 10 + 1 = 11 of 1024 ways, doubled for both tails.
    EXPECT_NEAR(binomialTest(10, 9), 22.0 / 1024.0, 1e-12);
}

TEST(DistributionsTest, StudentTMatchesSciPy) {
    // The P value is two-sided, so the sign of t does not matter: -3.0 gives a small value, not
    // one near 1.
    struct Case {
        double t;
        uint32_t df;
        double want;
    } cases[] = {
        {2.228139, 10, 0.049999987452882547}, {0.5, 1, 0.70483276469913358},
        {-3.0, 5, 0.030099247897462569},      {1.96, 1000, 0.050273184955748708},
        {10.0, 3, 0.0021283990584141494},     {0.1, 30, 0.92100961179027108},
        {6.0, 2, 0.026671473215424769},       {4.5, 100, 1.8384611547615512e-05},
    };
    for (const Case& c : cases)
        expectRelative(studentTP(c.t, c.df), c.want, 1e-6, "studentTP", c.t);
    EXPECT_EQ(studentTP(0.0, 7), 1.0);
    EXPECT_TRUE(std::isnan(studentTP(1.0, 0)));
    EXPECT_TRUE(std::isnan(studentTP(NAN, 5)));
}

TEST(DistributionsTest, NormalMatchesSciPy) {
    // At -40 the true tail is below the range of a double, hence 0; at 8.3 the distance from 1 is
    // lost in rounding.
    struct Case {
        double x, want;
    } cdf[] = {
        {-40, 0},
        {-10, 7.6198530241604696e-24},
        {-6, 9.8658764503769458e-10},
        {-5.5, 1.8989562465887681e-08},
        {-3, 0.0013498980316300933},
        {-1, 0.15865525393145707},
        {-0.5, 0.30853753872598688},
        {0.3, 0.61791142218895256},
        {0.66, 0.74537308532866386},
        {0.7, 0.75803634777692697},
        {2, 0.97724986805182079},
        {4.5, 0.99999660232687526},
        {6, 0.9999999990134123},
        {8.3, 1},
    };
    for (const Case& c : cdf)
        expectRelative(stdnormal_CDF(c.x), c.want, 1e-12, "stdnormal_CDF", c.x);
    EXPECT_EQ(stdnormal_CDF(0.0), 0.5);
    EXPECT_EQ(stdnormal_CDF(-1e38), 0.0);
    EXPECT_EQ(stdnormal_CDF(1e38), 1.0);

    // Here x is the probability and want the quantile. The check is absolute because the quantile
    // at 0.5 is 0, where a relative tolerance has no scale.
    Case inv[] = {
        {1e-10, -6.3613409024040557},   {0.0001, -3.7190164854556804}, {0.01, -2.3263478740408408},
        {0.02425, -1.9729610513118849}, {0.3, -0.52440051270804089},   {0.5, 0},
        {0.8, 0.8416212335729143},      {0.975, 1.959963984540054},    {0.999999, 4.7534243088170873},
    };
    for (const Case& c : inv)
        EXPECT_NEAR(stdnormal_invCDF(c.x), c.want, 1e-9) << c.x;
    EXPECT_NEAR(stdnormal_invCDF(0.975), 1.959964, 5e-7);
    // The ends give large finite numbers, not infinities.
    EXPECT_EQ(stdnormal_invCDF(0.0), -1e37);
    EXPECT_EQ(stdnormal_invCDF(1.0), 1e37);
    EXPECT_DOUBLE_EQ(stdnormal_PDF(0.0), 0.3989422804014327);
}

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

TEST(DistributionsTest, FailedIncompleteBetaIsAFailedPValue) {
    // A million trials with 500101 successes: the continued fraction needs far
    // more than its 100 iterations.  The P value (SciPy: 0.84069858663566)
    // must come back as failed (NaN), not as 0 from a fraction taken as 0,
    // which would call a fair coin significant.
    init_zek_io(capturePrintf, nullptr, nullptr);
    // Emptied so that the message found below must come from this call.
    gPrinted.clear();
    EXPECT_TRUE(std::isnan(binomialTest(1000000u, 500101u)));
    EXPECT_NE(gPrinted.find("Internal error in 'betaCF': MAX_ITER exceeded\n"), std::string::npos);
}

TEST(DistributionsTest, GammaVariatesHaveTheRightMoments) {
    // The fixed seed makes the draws repeatable. The shapes share one generator, so adding or
    // reordering them changes later samples and may move a result near its limit.
    RNGState rng = initRNG(12345, 0, 0, 0);
    const double shapes[] = {0.05, 0.5, 1.0, 2.5, 20.0};
    for (double alpha : shapes) {
        const int n = 40000;
        double sum = 0.0, sumSq = 0.0;
        for (int i = 0; i < n; i++) {
            double x = randGamma(&rng, alpha, 2.0);
            // Stops the test at once, since one NaN or infinity would spoil both sums.
            ASSERT_TRUE(x >= 0.0 && std::isfinite(x));
            sum += x;
            sumSq += x * x;
        }
        double mean = sum / n, var = sumSq / n - mean * mean;
        // Mean 2 alpha, variance 4 alpha; five standard errors.
        EXPECT_NEAR(mean, 2.0 * alpha, 5.0 * std::sqrt(4.0 * alpha / n)) << alpha;
        // The sample variance is noisier for small shapes: its relative standard error is about
        // sqrt((2 + 6 / alpha) / n), or 0.055 at 0.05 and 0.019 at 0.5, hence the wider limit.
        EXPECT_NEAR(var / (4.0 * alpha), 1.0, alpha < 0.1 ? 0.3 : 0.1) << alpha;
    }
    EXPECT_TRUE(std::isnan(randGamma(&rng, 0.0, 1.0)));
    EXPECT_TRUE(std::isnan(randGamma(&rng, NAN, 1.0)));
    EXPECT_TRUE(std::isnan(randGamma(&rng, 1.0, INFINITY)));
}

} // namespace
