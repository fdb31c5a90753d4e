// Probability distributions: the incomplete gamma ratio, chi-square quantiles
// and upper tails, the two-sided sign test, the two-tailed Student t
// probability, the standard normal and gamma variates.
//
// Failures are values the caller can test: error codes where the function
// has an error argument, NaN for probabilities that could not be computed
// (NaN arguments, an incomplete beta whose continued fraction did not
// converge).  The log-gamma function is the C library's lgamma.
#pragma once

#include <cstdint>

struct RNGState;

// P(p, x), the regularised lower incomplete gamma ratio.  error (may be null)
// 1 and result 0 when p <= 0 or x < 0 (NaN for NaN arguments), else 0.
double gammaD(double x, double p, int* error);
// The chi-square quantile for the probability prob with v degrees of freedom;
// g = lgamma(v / 2).  error: 1 prob outside (0, 1), 2 v <= 0, 3 incomplete
// gamma not computable, 4 more than 20 refinements (the value is still
// usable); -1 is returned for errors 1 to 3.
double ppChi2(double prob, double v, double g, int* error);
// The upper tail 1 - P(df/2, x/2); 1 when x <= 0 or df = 0; NaN for NaN x.
double chiSquaredPvalue(double x, uint32_t df);
// Twice the probability of at least max(k, n-k) successes in n fair trials;
// 1 for k = n - k.  NaN when the incomplete beta cannot be computed.
double binomialTest(uint32_t n, uint32_t k);
// P(|T| >= |t|) with df degrees of freedom; NaN for df 0, NaN t or a failed
// incomplete beta.
double studentTP(double t, uint32_t df);

double stdnormal_PDF(double x);
double stdnormal_CDF(double x);    // 0 for x <= -1e37, 1 for x > 1e37
double stdnormal_invCDF(double p); // -1e37 for p <= 0, 1e37 for p >= 1

// A gamma(alpha, beta) variate (mean alpha * beta) by the ratio of uniforms on
// the logarithmic scale.  NaN when alpha or beta is not positive and finite,
// or when a million candidates in a row were rejected.
double randGamma(RNGState* rng, double alpha, double beta);
