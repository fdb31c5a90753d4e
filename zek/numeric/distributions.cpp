/*
 * Computes probabilities and quantiles from two kernels, the incomplete gamma ratio and the
 * incomplete beta function, and from rational approximations of the normal distribution. The
 * chi-square functions use the gamma kernel, while the sign test and Student t pass a prefactor to
 * the beta kernel. The normal CDF serves the gamma kernel at large shapes and refines the normal
 * quantile, which in turn starts the chi-square quantile. Gamma variates are drawn by rejection
 * from the caller's generator.
 */
#include "zek/numeric/distributions.h"

#include <cmath>
#include <limits>

#include "zek/base/random.h"
#include "zek/io/hooks.h"
#include "zek/io/sounds.h"
#include "zek/numeric/safe_math.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Iterations of the continued fraction of the upper incomplete gamma tail.
// Convergence takes a few dozen for ordinary arguments; the bound only keeps a
// pathological argument from looping for ever.
constexpr int kGammaCFMaxIter = 100000;

// Incomplete gamma ratio (AS 239); the NaN check is the caller's.
double incompleteGamma(double x, double p, int* error) {
    constexpr double kTol = 1e-14;
    constexpr double kOverflow = 1e30;
    if (error) *error = 0;
    if (p <= 0.0 || x < 0.0) {
        if (error) *error = 1;
        return 0.0;
    }
    if (x == 0.0) return 0.0;
    // Above shape 1000 the Wilson-Hilferty cube root is close to normal, so one CDF call replaces
    // a long series.
    if (p > 1000.0) {
        double pn1 = 3.0 * std::sqrt(p) * (pow_safe(x / p, 1.0 / 3.0) + 1.0 / (9.0 * p) - 1.0);
        return stdnormal_CDF(pn1);
    }
    if (x > 1e8) return 1.0;
    // The series suits this range because a starts above both p and 1, so each factor x / a is
    // below 1 and c shrinks from the first step. For x = 1, p = 1 the sum 1 + 1/2 + 1/6 + ...
    // tends to e - 1; with arg = -1 the result is 1 - 1/e = 0.632.
    if (x <= 1.0 || x < p) {
        double arg = p * std::log(x) - x - std::lgamma(p + 1.0);
        double c = 1.0, value = 1.0, a = p;
        do {
            a += 1.0;
            c = c * x / a;
            value += c;
        } while (c > kTol);
        return exp_safe(arg + std::log(value));
    }
    // Here x > 1 and x >= p, and the fraction yields the upper tail. For x = 2, p = 1 it starts at
    // 3/6, the first step gives 14/28, which is equal, and the result is 1 - e^-2 = 0.865.
    double arg = p * std::log(x) - x - std::lgamma(p);
    double a = 1.0 - p, b = a + x + 1.0, c = 0.0;
    double pn1 = 1.0, pn2 = x, pn3 = x + 1.0, pn4 = x * b;
    double value = pn3 / pn4;
    for (int iter = 0; iter < kGammaCFMaxIter; iter++) {
        a += 1.0;
        b += 2.0;
        c += 1.0;
        double an = a * c;
        double pn5 = b * pn3 - an * pn1;
        double pn6 = b * pn4 - an * pn2;
        if (pn6 != 0.0) {
            double rn = pn5 / pn6;
            double lim = kTol * rn < kTol ? kTol * rn : kTol;
            if (std::fabs(value - rn) <= lim) break;
            value = rn;
        }
        pn1 = pn3;
        pn2 = pn4;
        pn3 = pn5;
        pn4 = pn6;
        // The recurrence is linear in the pn values, so dividing all four by one factor keeps them
        // from overflowing and leaves later ratios unchanged.
        if (std::fabs(pn5) >= kOverflow) {
            pn1 /= kOverflow;
            pn2 /= kOverflow;
            pn3 /= kOverflow;
            pn4 /= kOverflow;
        }
    }
    return 1.0 - exp_safe(arg + std::log(value));
}

// The continued fraction of the incomplete beta function, rescaled at every
// step.  false when it has not converged after 100 iterations (reported).
bool betaCF(double a, double b, double x, double* result) {
    constexpr int kMaxIter = 100;
    constexpr double kEps = 1e-7;
    double am = 1.0, bm = 1.0, az = 1.0;
    double qab = a + b, qap = a + 1.0, qam = a - 1.0;
    double bz = 1.0 - qab * x / qap;
    for (int m = 1; m <= kMaxIter; m++) {
        double em = m, tem = em + em;
        // Each pass applies two terms of the fraction, one here and one at the second d. Dividing
        // by bpp brings the denominator back to 1, hence the constant bz.
        double d = em * (b - em) * x / ((qam + tem) * (a + tem));
        double ap = az + d * am;
        double bp = bz + d * bm;
        d = -(a + em) * (qab + em) * x / ((qap + tem) * (a + tem));
        double app = ap + d * az;
        double bpp = bp + d * bz;
        double aold = az;
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1.0;
        if (std::fabs(az - aold) < kEps * std::fabs(az)) {
            *result = az;
            return true;
        }
    }
    errorSound();
    zek_printf("Internal error in 'betaCF': MAX_ITER exceeded\n");
    return false;
}

// I_x(a, b) with the prefactor bt given; NaN when the fraction fails.
double incompleteBeta(double a, double b, double x, double bt) {
    double cf = 0.0;
    // The fraction converges quickly only below this point; above it I_x(a, b) = 1 - I_(1-x)(b, a)
    // is used. The prefactor x^a (1-x)^b / B(a, b) is unchanged by that swap, so bt serves both
    // branches.
    if (x < (a + 1.0) / (a + b + 2.0)) {
        if (!betaCF(a, b, x, &cf)) return kNaN;
        return bt * cf / a;
    }
    if (!betaCF(b, a, 1.0 - x, &cf)) return kNaN;
    return 1.0 - bt * cf / b;
}

} // namespace

double gammaD(double x, double p, int* error) {
    if (std::isnan(x) || std::isnan(p)) {
        if (error) *error = 1;
        return kNaN;
    }
    return incompleteGamma(x, p, error);
}

double ppChi2(double prob, double v, double g, int* error) {
    constexpr double kE = 0.5e-6;
    constexpr double kLog2 = 0.6931471806;
    int dummy = 0;
    if (error == nullptr) error = &dummy;
    // Also refuses NaN probabilities and degrees of freedom.
    if (!(prob > 0.0 && prob < 1.0)) {
        *error = 1;
        return -1.0;
    }
    if (!(v > 0.0)) {
        *error = 2;
        return -1.0;
    }
    *error = 0;
    double xx = 0.5 * v;
    double c = xx - 1.0;
    double ch;
    // Chooses the start for the refinement: the inverted leading term of the series when v is
    // small for this prob, Wilson-Hilferty for v above 0.32, an iteration otherwise. A first-case
    // start below kE is returned unrefined.
    if (v < -1.24 * std::log(prob)) {
        ch = pow_safe(prob * xx * exp_safe(g + xx * kLog2), 1.0 / xx);
        if (ch < kE) return ch;
    } else if (v > 0.32) {
        double x = stdnormal_invCDF(prob);
        double p1 = 0.222222 / v;
        ch = v * std::pow(x * std::sqrt(p1) + 1.0 - p1, 3.0);
        if (ch > 2.2 * v + 6.0) ch = -2.0 * (std::log(1.0 - prob) - c * std::log(0.5 * ch) + g);
    } else {
        ch = 0.4;
        double a = std::log(1.0 - prob);
        // Converges in a handful of steps; bounded all the same.
        for (int iter = 0; iter < 1000; iter++) {
            double q = ch;
            double p1 = 1.0 + ch * (4.67 + ch);
            double p2 = ch * (6.73 + ch * (6.66 + ch));
            double t = -0.5 + (4.67 + 2.0 * ch) / p1 - (6.73 + ch * (13.32 + 3.0 * ch)) / p2;
            ch -= (1.0 - std::exp(a + g + 0.5 * ch + c * kLog2) * p2 / p1) / t;
            if (!(std::fabs(q / ch - 1.0) > 0.01)) break;
        }
    }
    for (int refinements = 0;; refinements++) {
        if (refinements >= 20) {
            *error = 4;
            return ch;
        }
        double q = ch;
        double p1 = 0.5 * ch;
        if (!(p1 >= 0.0)) {
            *error = 3;
            return -1.0;
        }
        int gerr = 0;
        double p2 = prob - incompleteGamma(p1, xx, &gerr);
        if (gerr != 0) {
            *error = 3;
            return -1.0;
        }
        // p2 is the error in probability and the exponential is the reciprocal of the chi-square
        // density at ch, so t is the Newton step; s1 to s6 add higher Taylor terms. For v = 2, g
        // and c are 0 and the factor is 2 exp(ch / 2).
        double t = p2 * std::exp(xx * kLog2 + g + p1 - c * std::log(ch));
        double b = t / ch;
        double a = 0.5 * t - b * c;
        double s1 = (210 + a * (140 + a * (105 + a * (84 + a * (70 + 60 * a))))) / 420;
        double s2 = (420 + a * (735 + a * (966 + a * (1141 + 1278 * a)))) / 2520;
        double s3 = (210 + a * (462 + a * (707 + 932 * a))) / 2520;
        double s4 = (252 + a * (672 + 1182 * a) + c * (294 + a * (889 + 1740 * a))) / 5040;
        double s5 = (84 + 264 * a + c * (175 + 606 * a)) / 2520;
        double s6 = (120 + c * (346 + 127 * c)) / 5040;
        ch += t * (1 + 0.5 * t * s1 - b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
        if (!(std::fabs(q / ch - 1.0) > kE)) return ch;
    }
}

double chiSquaredPvalue(double x, uint32_t df) {
    if (std::isnan(x)) return kNaN;
    if (x <= 0.0 || df == 0) return 1.0;
    // A chi-square variable is twice a gamma variable of shape df / 2. For x = 2, df = 2 this is 1
    // - P(1, 1) = 1/e = 0.368.
    return 1.0 - incompleteGamma(0.5 * x, 0.5 * df, nullptr);
}

double binomialTest(uint32_t n, uint32_t k) {
    if (k > n) return kNaN;
    uint32_t m = k > n - k ? k : n - k;
    // Doubling the tail of a tie would exceed 1. This exit also takes n = 0, so m is at least 1
    // below and lgamma(a) stays finite.
    if (m == n - m) return 1.0;
    // P(X >= m) equals I_0.5(m, n - m + 1), and symmetry doubles it. For n = 10, k = 8: a = 8, b =
    // 3, and the result is 2 * 56 / 1024 = 0.109.
    double a = m, b = double(n - m) + 1.0;
    double bt = std::exp(std::log(0.5) * (a + b) + std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b));
    return 2.0 * incompleteBeta(a, b, 0.5, bt);
}

double studentTP(double t, uint32_t df) {
    if (df == 0 || std::isnan(t)) return kNaN;
    // The two-tailed probability is I_x(df / 2, 1 / 2); t = 1 with df = 1 gives x = 0.5 and the
    // result 0.5.
    double x = df / (t * t + df);
    double a = 0.5 * df, b = 0.5;
    double bt = 0.0;
    // At x = 0 or 1 a logarithm would be infinite. With bt left at 0, incompleteBeta returns
    // exactly 0 or 1.
    if (x != 0.0 && x != 1.0)
        bt = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                      b * std::log(1.0 - x));
    return incompleteBeta(a, b, x, bt);
}

double stdnormal_PDF(double x) {
    return std::exp(-0.5 * x * x) / 2.5066282746310007;
}

// Cody's rational Chebyshev approximations in their form for the normal
// distribution: the erf approximation up to 0.46875 sqrt 2, the erfc
// approximation up to sqrt 32, the asymptotic one beyond.
double stdnormal_CDF(double x) {
    static const double a[5] = {2.2352520354606839287, 161.02823106855587881, 1067.6894854603709582,
                                18154.981253343561249, 0.065682337918207449113};
    static const double b[4] = {47.20258190468824187, 976.09855173777669322, 10260.932208618978205,
                                45507.789335026729956};
    static const double c[9] = {0.39894151208813466764, 8.8831497943883759412, 93.506656132177855979,
                                597.27027639480026226,  2494.5375852903726711, 6848.1904505362823326,
                                11602.651437647350124,  9842.7148383839780218, 1.0765576773720192317e-8};
    static const double d[8] = {22.266688044328115691, 235.38790178262499861, 1519.377599407554805,
                                6485.558298266760755,  18615.571640885098091, 34900.952721145977266,
                                38912.003286093271411, 19685.429676859990727};
    static const double p[6] = {0.21589853405795699,     0.1274011611602473639, 0.022235277870649807,
                                0.001421619193227893466, 2.9112874951168792e-5, 0.02307344176494017303};
    static const double q[5] = {1.28426009614491121, 0.468238212480865118, 0.0659881378689285515,
                                0.00378239633202758244, 7.29751555083966205e-5};
    constexpr double kThreshold = 0.66291;
    constexpr double kRoot32 = 5.656854248;
    constexpr double kInvSqrt2Pi = 0.39894228040143267794;
    constexpr double kEps = 1.11e-16;

    if (std::isnan(x)) return x;
    if (x <= -1e37) return 0.0;
    if (x > 1e37) return 1.0;
    double y = std::fabs(x);
    if (y <= kThreshold) {
        double xnum = 0.0, xden = 0.0;
        // For a tiny y both sums stay 0, which leaves the slope a[3] / b[3] = 0.39894, the density
        // at 0.
        if (y > kEps) {
            double xsq = x * x;
            xnum = a[4] * xsq;
            xden = xsq;
            for (int i = 0; i < 3; i++) {
                xnum = (xnum + a[i]) * xsq;
                xden = (xden + b[i]) * xsq;
            }
        }
        return 0.5 + x * (xnum + a[3]) / (xden + b[3]);
    }
    double tail;
    if (y <= kRoot32) {
        double xnum = c[8] * y, xden = y;
        for (int i = 0; i < 7; i++) {
            xnum = (xnum + c[i]) * y;
            xden = (xden + d[i]) * y;
        }
        double r = (xnum + c[7]) / (xden + d[7]);
        // Rounding in y * y would cost digits in the exponential, so y is cut to a multiple of
        // 1/16 and del holds the rest of the square. For y = 1.3, xsq = 1.25 and del = 0.05 * 2.55
        // = 0.1275, and 1.5625 + 0.1275 = 1.69.
        double xsq = std::trunc(y * 16.0) / 16.0;
        double del = (y - xsq) * (y + xsq);
        tail = std::exp(-xsq * xsq * 0.5) * std::exp(-del * 0.5) * r;
    } else {
        double xsq = 1.0 / (x * x);
        double xnum = p[5] * xsq, xden = xsq;
        for (int i = 0; i < 4; i++) {
            xnum = (xnum + p[i]) * xsq;
            xden = (xden + q[i]) * xsq;
        }
        double r = xsq * (xnum + p[4]) / (xden + q[4]);
        r = (kInvSqrt2Pi - r) / y;
        xsq = std::trunc(x * 16.0) / 16.0;
        double del = (x - xsq) * (x + xsq);
        tail = std::exp(-xsq * xsq * 0.5) * std::exp(-del * 0.5) * r;
    }
    return x > 0.0 ? 1.0 - tail : tail;
}

// Acklam's rational approximation, refined by one Halley step.
double stdnormal_invCDF(double p) {
    static const double a[6] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static const double b[5] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                6.680131188771972e+01, -1.328068155288572e+01};
    static const double c[6] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static const double d[4] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                3.754408661907416e+00};
    constexpr double kLow = 0.02425;

    if (std::isnan(p)) return p;
    if (p <= 0.0) return -1e37;
    if (p >= 1.0) return 1e37;
    // Solves in the lower half and negates at the end, so the refinement compares small tail
    // values instead of numbers near 1. For p = 0.975, pp = 0.025 and q = -0.475 give x near
    // -1.96, returned as 1.96.
    double pp = p > 0.5 ? 1.0 - p : p;
    double x;
    if (pp > kLow) {
        double q = pp - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    } else {
        double q = std::sqrt(-2.0 * std::log(pp));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    double e = stdnormal_CDF(x) - pp;
    // u is the probability error divided by the density at x, which is the Newton step; the
    // denominator below adds the curvature term.
    double u = e * 2.5066282746310007 * std::exp(0.5 * x * x);
    x = x - u / (1.0 + 0.5 * x * u);
    return p > 0.5 ? -x : x;
}

double randGamma(RNGState* rng, double alpha, double beta) {
    if (!(alpha > 0.0) || !std::isfinite(alpha) || !(beta > 0.0) || !std::isfinite(beta)) return kNaN;
    constexpr double kHalfLog2Minus1 = -0.15342640972002736; // (log 2 - 1) / 2
    double lambda = std::log(alpha);
    double s = std::sqrt(alpha);
    double l, r;
    if (lambda < 0.20931492)
        l = 0.5 * (alpha - lambda) + std::log(0.7357588823428847);
    else if (lambda < 0.52122324)
        l = -0.13546023 * lambda + 0.12789964;
    else if (lambda < 1.76421669)
        l = -0.08476353 * lambda + 0.10147534;
    else
        l = kHalfLog2Minus1 - std::log(0.9);
    if (lambda <= -3.33318991)
        r = 0.306253 * lambda + 0.27127295;
    else if (lambda <= 1.44893155)
        r = 0.1246518 * lambda - 0.33403833;
    else
        r = kHalfLog2Minus1;
    // Before the division by u, candidates span -L to R. Bounds that are too small would cut off
    // part of the distribution; larger ones only cost rejections.
    double L = std::exp(l), R = std::exp(r);
    // The acceptance rate is above one half for every shape; a million
    // rejections in a row means a broken generator, not bad luck.
    for (int tries = 0; tries < 1000000; tries++) {
        double u = randUni(rng);
        double v = randUni(rng);
        double y = (-L + v * (R + L)) / u;
        double x = std::exp(lambda + y / s);
        // This is the logarithm of u^2 <= density of log x, scaled to 1 at its peak x = alpha.
        // Since s^2 = alpha, y * s equals alpha * log(x / alpha). At y = 0 the left side is 0.
        // beta is a pure scale, so it enters only here.
        if (alpha - x + y * s >= 2.0 * std::log(u)) return x * beta;
    }
    return kNaN;
}
