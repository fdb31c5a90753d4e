// Exact quartet pattern probabilities under the coalescent and JC69.
//
// The probabilities are a coefficient matrix, rational in a = 4*theta/3,
// times a vector of exponentials in the ages.  Both are written once, as
// templates over the number type, so that the same text gives the values
// (double) and their exact derivatives (a forward-mode dual number carrying
// the partial derivatives with respect to t1, t2, t3 and theta).
#include "src/experimental/quartet_pattern_probs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

// Computes site-pattern probabilities for a rooted species quartet and fits ages to observed
// counts, working on classes of equally probable patterns. classProbs is the core: it multiplies
// the matrix from coefficients by the terms from betas and weights each row by its class size. Run
// on double it gives values; run on Dual it also carries the partial derivatives that
// classLogLikelihood returns as a gradient. patternType and patternClass lead from a pattern index
// to its class, both for spreading probabilities over patterns and for pooling counts. momentAges
// goes the other way, from class counts to ages. The tables are constant, so calls may come in any
// order.
const int kSymClassSize[kSymClasses] = {4, 24, 24, 24, 12, 24, 24, 96, 24};
// A size is the number of state assignments of the types that kAsymMap sends to the class: class 8
// takes types 7 and 12, with 4*3*2 = 24 assignments apiece, hence 48.
const int kAsymClassSize[kAsymClasses] = {4, 24, 12, 12, 12, 24, 24, 24, 48, 48, 24};

namespace {

// Class of each pattern type in the symmetric and the asymmetric shape.
constexpr int kSymMap[kPatternTypes] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 7, 7, 7};
// Indexed by the numbers patternType returns. Types 2 and 10 (c or d the odd one out) share a
// class in the symmetric shape but not here, where c and d are no longer sisters.
constexpr int kAsymMap[kPatternTypes] = {0, 1, 2, 5, 4, 6, 7, 8, 10, 1, 3, 5, 8, 9, 9};

// A value with its partial derivatives with respect to t1, t2, t3, theta.
struct Dual {
    double v = 0;
    // Zero by default, so a constant mixed into a formula adds no derivative; an independent
    // variable must be seeded with 1 in its own slot.
    double d[4] = {0, 0, 0, 0};
    Dual() = default;
    Dual(double x) : v(x) {} // NOLINT: constants mix freely with duals
};
Dual operator+(const Dual& x, const Dual& y) {
    Dual r(x.v + y.v);
    for (int i = 0; i < 4; ++i)
        r.d[i] = x.d[i] + y.d[i];
    return r;
}
Dual operator-(const Dual& x, const Dual& y) {
    Dual r(x.v - y.v);
    for (int i = 0; i < 4; ++i)
        r.d[i] = x.d[i] - y.d[i];
    return r;
}
Dual operator-(const Dual& x) {
    return Dual(0.0) - x;
}
// Product rule: for x = 3 seeded with 1, x*x gives value 9 and derivative 1*3 + 3*1 = 6.
Dual operator*(const Dual& x, const Dual& y) {
    Dual r(x.v * y.v);
    for (int i = 0; i < 4; ++i)
        r.d[i] = x.d[i] * y.v + x.v * y.d[i];
    return r;
}
Dual operator/(const Dual& x, const Dual& y) {
    Dual r(x.v / y.v);
    for (int i = 0; i < 4; ++i)
        r.d[i] = (x.d[i] * y.v - x.v * y.d[i]) / (y.v * y.v);
    return r;
}
// The derivative of exp is exp itself, so the value just computed is reused as the factor of the
// chain rule.
Dual exp(const Dual& x) {
    Dual r(std::exp(x.v));
    for (int i = 0; i < 4; ++i)
        r.d[i] = r.v * x.d[i];
    return r;
}
using std::exp;

// The unscaled coefficients (times 256) of the shape as functions of a.
template <typename T> void coefficients(bool symmetric, const T& a, T C[kMaxClasses][kMaxTerms]) {
    // For theta >= 0 these are at least 1, 2 and 3, so the divisions below cannot meet a zero.
    const T A1 = T(1.0) + a, A2 = T(2.0) + a, A3 = T(3.0) + a;
    const T r1 = T(1.0) / A1, r11 = T(1.0) / (A1 * A1), r12 = T(1.0) / (A1 * A2);
    const T r122 = T(1.0) / (A1 * A2 * A2), D = T(1.0) / (A1 * A1 * A2 * A2 * A3);
    const T D2 = T(1.0) / (A1 * A1 * A2 * A3);
    const T a2 = a * a, a3 = a2 * a;
    const T e0 = (96.0 * a + 96.0 * a2 + 18.0 * a3) * D;
    const T e1 = (-32.0 * a - 32.0 * a2 - 6.0 * a3) * D;
    const T e3 = (32.0 * a + 40.0 * a2 + 10.0 * a3) * D;
    const T e4 = (32.0 * a + 16.0 * a2 + 2.0 * a3) * D;
    const T e5 = (8.0 * a2 + 2.0 * a3) * D;
    const T e7 = -2.0 * a2 * D2;
    const T e8 = 2.0 * a3 * D;
    if (symmetric) {
        // Row k is class k and column j multiplies beta[j], so the order is tied to kSymMap and
        // betas. Weighted by class size, the first column sums to 256 and each other column to 0
        // (the second: 12-24+72-24+36-24+72-96-24 = 0, times r1). That makes the class
        // probabilities sum to 1 at whatever ages, and an edited entry must keep it.
        const T rows[kSymClasses][kSymTerms] = {
            {1, 3 * r1, 3 * r1, 9 * r11, 12 * r1, 24 * r12, 24 * r12, 48 * r122, e0},
            {1, -r1, 3 * r1, -3 * r11, 4 * r1, -8 * r12, 8 * r12, -16 * r122, e1},
            {1, 3 * r1, -r1, -3 * r11, 4 * r1, 8 * r12, -8 * r12, -16 * r122, e1},
            {1, -r1, -r1, r11, 4 * r1, -8 * r12, -8 * r12, 16 * r122, e3},
            {1, 3 * r1, 3 * r1, 9 * r11, -4 * r1, -8 * r12, -8 * r12, -16 * r122, e4},
            {1, -r1, 3 * r1, -3 * r11, -4 * r1, 8 * r12, -8 * r12, 16 * r122, e5},
            {1, 3 * r1, -r1, -3 * r11, -4 * r1, -8 * r12, 8 * r12, 16 * r122, e5},
            {1, -r1, -r1, r11, 0, 0, 0, 0, e7},
            {1, -r1, -r1, r11, -4 * r1, 8 * r12, 8 * r12, -16 * r122, e8},
        };
        // Entries beyond the shape's own rows and terms stay as they were, so callers loop to
        // numClasses and numTerms.
        for (int k = 0; k < kSymClasses; ++k)
            for (int j = 0; j < kSymTerms; ++j)
                C[k][j] = rows[k][j];
    } else {
        // The same column sums hold here with kAsymClassSize as weights.
        const T rows[kAsymClasses][kAsymTerms] = {
            {1, 3 * r1, 6 * r1, 12 * r12, 9 * r1, 12 * r12, 9 * r11, 24 * r12, 48 * r122, e0},
            {1, -r1, 2 * r1, -4 * r12, 5 * r1, -4 * r12, -3 * r11, 8 * r12, -16 * r122, e1},
            {1, 3 * r1, -2 * r1, -4 * r12, 5 * r1, 12 * r12, -3 * r11, -8 * r12, -16 * r122, e1},
            {1, 3 * r1, 6 * r1, 12 * r12, -3 * r1, -4 * r12, -3 * r11, -8 * r12, -16 * r122, e1},
            {1, 3 * r1, -2 * r1, -4 * r12, r1, -4 * r12, 9 * r11, -8 * r12, -16 * r122, e4},
            {1, -r1, 2 * r1, -4 * r12, r1, -4 * r12, r11, -8 * r12, 16 * r122, e3},
            {1, -r1, -2 * r1, 4 * r12, r1, 4 * r12, -3 * r11, -8 * r12, 16 * r122, e5},
            {1, 3 * r1, -2 * r1, -4 * r12, -3 * r1, -4 * r12, -3 * r11, 8 * r12, 16 * r122, e5},
            {1, -r1, -2 * r1, 4 * r12, r1, -4 * r12, r11, 0, 0, e7},
            {1, -r1, 2 * r1, -4 * r12, -3 * r1, 4 * r12, r11, 0, 0, e7},
            {1, -r1, -2 * r1, 4 * r12, -3 * r1, 4 * r12, r11, 8 * r12, -16 * r122, e8},
        };
        for (int k = 0; k < kAsymClasses; ++k)
            for (int j = 0; j < kAsymTerms; ++j)
                C[k][j] = rows[k][j];
    }
}

// Slots 3 and 6 to 8 hold different terms in the two shapes, and slot 9 is set in the asymmetric
// one only. At ages of 0 the terms are all 1.
template <typename T>
void betas(bool symmetric, const T& t1, const T& t2, const T& t3, const T& a, T beta[kMaxTerms]) {
    beta[0] = T(1.0);
    beta[1] = exp(-a * t1);
    beta[2] = exp(-a * t2);
    beta[4] = exp(-a * t3);
    beta[5] = exp(-a * (0.5 * t1 + t3));
    if (symmetric) {
        beta[3] = exp(-a * (t1 + t2));
        beta[6] = exp(-a * (0.5 * t2 + t3));
        beta[7] = exp(-a * (0.5 * (t1 + t2) + t3));
        // This is exp(-(t3-t1)) * exp(-(t3-t2)) * exp(-2*a*t3): the chance that neither pair
        // coalesces below the root, times the decay over the root's age.
        beta[8] = exp(t1 + t2 - 2.0 * (T(1.0) + a) * t3);
    } else {
        beta[3] = exp(-a * (t2 + 0.5 * t1));
        beta[6] = exp(-a * (t1 + t3));
        beta[7] = exp(-a * (0.5 * t2 + t3));
        beta[8] = exp(-a * (t3 + 0.5 * (t1 + t2)));
        beta[9] = exp(t1 - (T(1.0) + a) * t2 - a * t3);
    }
}

// Class probabilities P_k = w_k * (C_k . beta) at the given values.
template <typename T>
void classProbs(bool symmetric, const T& t1, const T& t2, const T& t3, const T& theta, T P[kMaxClasses]) {
    // Two sequences that split at age t are theta*t substitutions apart, and JC69 similarity
    // decays as exp(-4/3 * distance), which is exp(-a*t).
    const T a = theta * (4.0 / 3.0);
    T C[kMaxClasses][kMaxTerms];
    T beta[kMaxTerms];
    coefficients(symmetric, a, C);
    betas(symmetric, t1, t2, t3, a, beta);
    const int* w = classSizes(symmetric);
    for (int k = 0; k < numClasses(symmetric); ++k) {
        T s(0.0);
        for (int j = 0; j < numTerms(symmetric); ++j)
            s = s + C[k][j] * beta[j];
        // When all ages are large only beta[0] = 1 remains and P[k] tends to w[k]/256, the share
        // of random patterns: 4/256 for class 0.
        P[k] = s * (double(w[k]) / 256.0);
    }
}

// The moment coefficients: rows give t1, t2, t3.
constexpr double kSymMoments[3][kSymClasses] = {
    {1, -2, 6, -2, 3, -2, 6, -8, -2},
    {1, 6, -2, -2, 3, 6, -2, -8, -2},
    {1, 2, 2, 2, -1, -2, -2, 0, -2},
};
// Each row sums to 0, as in the symmetric table, so equal pattern frequencies give a moment of 0,
// the limit of infinitely old nodes.
constexpr double kAsymMoments[3][kAsymClasses] = {
    {3, -7, 10, 9, 8, -5, -8, 18, -10, -12, -6},
    {3, 5, -2, 9, -4, 7, -8, -6, -10, 12, -6},
    {3, 10, 5, -3, 1, 2, 2, -6, 4, -12, -6},
};

} // namespace

// The lowest two bits are b, not a. Index 5 has a = b = 1 and c = d = 0, which is type 4. Triples
// and double pairs must be tested before single pairs, which they also satisfy.
int patternType(int index) {
    const int sb = index & 3, sa = (index >> 2) & 3, sc = (index >> 4) & 3, sd = (index >> 6) & 3;
    const bool ab = sa == sb, ac = sa == sc, ad = sa == sd, bc = sb == sc, bd = sb == sd, cd = sc == sd;
    if (ab && ac && ad) return 0;
    if (ac && ad) return 1;  // b differs
    if (ab && ad) return 2;  // c differs
    if (bc && bd) return 9;  // a differs
    if (ab && ac) return 10; // d differs
    if (ad && bc) return 3;
    if (ab && cd) return 4;
    if (ac && bd) return 11;
    if (cd) return 5;
    if (ab) return 6;
    if (ad) return 7;
    if (bd) return 12;
    if (ac) return 13;
    if (bc) return 14;
    return 8;
}

int patternClass(int type, bool symmetric) {
    return symmetric ? kSymMap[type] : kAsymMap[type];
}

void formCmatrix(bool symmetric, double C[kMaxClasses][kMaxTerms], double dC[kMaxClasses][kMaxTerms],
                 double theta) {
    Dual a(theta * (4.0 / 3.0));
    // The coefficients depend on theta alone, so slot 3 is the one slot that needs a seed,
    // d(a)/d(theta).
    a.d[3] = 4.0 / 3.0;
    Dual full[kMaxClasses][kMaxTerms];
    coefficients(symmetric, a, full);
    for (int k = 0; k < numClasses(symmetric); ++k)
        for (int j = 0; j < numTerms(symmetric); ++j) {
            C[k][j] = full[k][j].v / 256.0;
            if (dC != nullptr) dC[k][j] = full[k][j].d[3] / 256.0;
        }
}

void formBetas(const double ages[3], bool symmetric, double theta, double beta[kMaxTerms]) {
    betas<double>(symmetric, ages[0], ages[1], ages[2], theta * (4.0 / 3.0), beta);
}

void exactClassProbs(bool symmetric, const double ages[3], double theta, double P[kMaxClasses]) {
    classProbs<double>(symmetric, ages[0], ages[1], ages[2], theta, P);
}

void exactPatternProbs(bool symmetric, const double ages[3], double theta, double p[kQuartetPatterns]) {
    double P[kMaxClasses];
    exactClassProbs(symmetric, ages, theta, P);
    const int* w = classSizes(symmetric);
    for (int i = 0; i < kQuartetPatterns; ++i) {
        const int k = patternClass(patternType(i), symmetric);
        p[i] = P[k] / w[k];
    }
}

double classLogLikelihood(bool symmetric, const double ages[3], double theta, const double n[kMaxClasses],
                          double grad[4]) {
    Dual t[3], th(theta);
    for (int i = 0; i < 3; ++i) {
        t[i] = Dual(ages[i]);
        t[i].d[i] = 1.0;
    }
    th.d[3] = 1.0;
    Dual P[kMaxClasses];
    classProbs(symmetric, t[0], t[1], t[2], th, P);
    double lnL = 0;
    double g[4] = {0, 0, 0, 0};
    bool ok = true;
    for (int k = 0; k < numClasses(symmetric) && ok; ++k) {
        // Skipping empty classes avoids 0 * log(0), which would be NaN, and lets an unobserved
        // class have probability 0.
        if (n[k] == 0) continue;
        // Written as a negated test so that NaN is refused as well.
        if (!(P[k].v > 0)) {
            ok = false;
            break;
        }
        lnL += n[k] * std::log(P[k].v);
        for (int i = 0; i < 4; ++i)
            g[i] += n[k] / P[k].v * P[k].d[i];
    }
    if (!ok) {
        lnL = -DBL_MAX;
        std::fill(g, g + 4, 0.0);
    }
    if (grad != nullptr) std::copy(g, g + 4, grad);
    return lnL;
}

void poolPatternCounts(bool symmetric, const double counts[kQuartetPatterns], double n[kMaxClasses]) {
    std::fill(n, n + kMaxClasses, 0.0);
    for (int i = 0; i < kQuartetPatterns; ++i)
        n[patternClass(patternType(i), symmetric)] += counts[i];
}

bool momentAges(bool symmetric, const double n[kMaxClasses], double N, double theta, double ages[3]) {
    const int* w = classSizes(symmetric);
    const double g = theta * (4.0 / 3.0);
    // Scales the moment so that K*(1+g)*s estimates exp(-g*t). Constant patterns alone give f =
    // 1/4 and s = 1/4 or 3/4, so K*s = 1 and the age is -ln(1+g)/g, negative and hence invalid.
    const double K = symmetric ? 4.0 : 4.0 / 3.0;
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int k = 0; k < numClasses(symmetric); ++k) {
            const double f = N > 0 ? n[k] / (N * w[k]) : 0.0;
            s += f * (symmetric ? kSymMoments[i][k] : kAsymMoments[i][k]);
        }
        // Logarithms of 0 or of a negative sum are floored, as the
        // estimator treats them (the ages then come out invalid or huge).
        ages[i] = -std::log(std::max(K * (1.0 + g) * s, 2.4977275669e-122)) / g;
    }
    const double lowest = std::min({ages[0], ages[1], ages[2]});
    // Equal ages pass. The symmetric shape sets no order between N1 and N2.
    return lowest >= 0 && ages[1] <= ages[2] && (symmetric ? ages[0] <= ages[2] : ages[0] <= ages[1]);
}
