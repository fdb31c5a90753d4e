// Gene-tree probabilities and expected ages in a species quartet, and the
// pattern probabilities of JC69 on those gene trees.
#include "src/experimental/quartet_gene_trees.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "src/experimental/quartet_pattern_probs.h"

namespace {

// Tips of each caterpillar: cherry x, y; then z, then w.
constexpr int kCaterpillar[12][4] = {{0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {1, 2, 0, 3},
                                     {0, 2, 3, 1}, {1, 2, 3, 0}, {0, 3, 1, 2}, {0, 3, 2, 1},
                                     {1, 3, 0, 2}, {1, 3, 2, 0}, {2, 3, 0, 1}, {2, 3, 1, 0}};
// Tips of each balanced tree: the first cherry, then the second.
constexpr int kBalanced[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};

// Expected time of a coalescence inside an interval of length len that
// starts at start, given that it happens there (rate 1); the middle of the
// interval when it is too short for the formula.
double conditionalTime(double start, double len) {
    if (len < 1e-8) return start + 0.5 * len;
    const double q = std::exp(-len);
    return start + (1.0 - q * (len + 1.0)) / (1.0 - q);
}

void setAges(double a[3], double x, double y, double z) {
    a[0] = x;
    a[1] = y;
    a[2] = z;
}

void symmetricTrees(const double t[3], double P[15], double A[15][3]) {
    const double u = std::exp(-(t[2] - t[0])), s = std::exp(-(t[2] - t[1]));
    const double v = s * u / 18, B = s * (1 - u) / 3, E = (1 - s) * u / 3, G = (1 - s) * (1 - u), F = 2 * v;
    const double xab = conditionalTime(t[0], t[2] - t[0]), xcd = conditionalTime(t[1], t[2] - t[1]);
    const double r = t[2], f = r + 1.0 / 6, g = r + 1.0 / 3, h = r + 0.5, l = r + 4.0 / 3, m = r + 1,
                 o = r + 1.5;
    P[0] = P[1] = v + B;
    for (int k = 2; k <= 9; ++k) {
        P[k] = v;
        setAges(A[k], f, h, o);
    }
    P[10] = P[11] = v + E;
    P[12] = G + B + E + F;
    P[13] = P[14] = F;
    for (int k : {0, 1}) {
        const double p = v + B;
        setAges(A[k], (xab * B + f * v) / p, (g * B + h * v) / p, (l * B + o * v) / p);
    }
    for (int k : {10, 11}) {
        const double p = v + E;
        setAges(A[k], (xcd * E + f * v) / p, (g * E + h * v) / p, (l * E + o * v) / p);
    }
    setAges(A[12], (xab * (B + G) + g * (E + F)) / P[12], (xcd * (E + G) + g * (B + F)) / P[12],
            (l * (B + E) + m * G + o * F) / P[12]);
    for (int k : {13, 14})
        setAges(A[k], g, g, o);
}

void asymmetricTrees(const double t[3], double P[15], double A[15][3]) {
    const double delta = t[2] - t[1];
    const double u = std::exp(-(t[1] - t[0])), s = std::exp(-delta), D = std::exp(-3 * delta);
    const double v = 1 - u, w = v * s / 3, C = v * (1 - s), E = 1 - 1.5 * s + 0.5 * D, F = u * E / 3;
    const double K = 1.5 * (s - D), H = u * K / 9, I = u * D, J = I / 18;
    const double xab = conditionalTime(t[0], t[1] - t[0]), xc = conditionalTime(t[1], delta);
    const double r = t[2], f = r + 1.0 / 6, g = r + 1.0 / 3, h = r + 0.5, l = r + 4.0 / 3, m = r + 1,
                 o = r + 1.5;
    const double e2 = std::exp(2 * delta), e3 = std::exp(3 * delta);
    // Ages weighted by the probabilities of the histories in which the
    // cherry's lineages (O, Q) or all three (L) reach the root population;
    // the weights vanish with the interval, and so do these terms.
    const double O = (E > 1e-12 ? (5 - 9 * e2 + 4 * e3 + 6 * delta) * D / (12 * E) : 0.0) * F + t[1] * F;
    const double L = (t[1] + (K > 1e-12 ? 3 * (e2 - 1 - 2 * delta) / (4 * e3) / K : 0.0)) * H;
    const double Q =
        (E > 1e-12 ? (D * (3 * delta + 1 - 9 * (delta + 1) * e2) + 8) / (6 * E) : 0.0) * F + t[1] * F;
    const double R = J * f, S = H * g, U = J * h, Hl = H * l, Jo = J * o, I9 = I / 9;
    P[0] = C + w + F + H + J;
    P[1] = w + H + J;
    P[2] = P[3] = H + F + J;
    P[4] = P[5] = H + J;
    for (int k = 6; k <= 11; ++k) {
        P[k] = J;
        setAges(A[k], f, h, o);
    }
    P[12] = w + H + I9;
    P[13] = P[14] = H + I9;
    setAges(A[0], (xab * (C + w) + O + L + R) / P[0], (xc * C + w * g + Q + S + U) / P[0],
            (C * m + w * l + F * m + Hl + Jo) / P[0]);
    setAges(A[1], (xab * w + L + R) / P[1], (w * g + S + U) / P[1], (w * l + Hl + Jo) / P[1]);
    for (int k : {2, 3})
        setAges(A[k], (O + L + R) / P[2], (Q + S + U) / P[2], (F * m + Hl + Jo) / P[2]);
    for (int k : {4, 5})
        setAges(A[k], (L + R) / P[4], (S + U) / P[4], (Hl + Jo) / P[4]);
    setAges(A[12], (xab * w + L + g * I9) / P[12], (w * g + S + g * I9) / P[12],
            (w * l + Hl + o * I9) / P[12]);
    setAges(A[13], (L + g * I9) / P[13], (S + g * I9) / P[13], (Hl + o * I9) / P[13]);
    setAges(A[14], (S + g * I9) / P[14], (L + g * I9) / P[14], (Hl + o * I9) / P[14]);
}

// JC69 transition matrix for d substitutions per site: same, different.
void jc(double d, double& same, double& diff) {
    const double e = std::exp(-4.0 * d / 3.0);
    same = 0.25 + 0.75 * e;
    diff = 0.25 - 0.25 * e;
}

} // namespace

void calcGeneTreeProbs(bool symmetric, const double ages[3], double prob[kQuartetGeneTrees],
                       double geneAges[kQuartetGeneTrees][3]) {
    if (symmetric)
        symmetricTrees(ages, prob, geneAges);
    else
        asymmetricTrees(ages, prob, geneAges);
}

void calcExpBrlenTypeProbs(const double prob[kQuartetGeneTrees], const double geneAges[kQuartetGeneTrees][3],
                           double theta, double typeProb[15]) {
    // One pattern of each type, by observed index.
    static const auto kRepresentative = [] {
        std::array<int, kPatternTypes> rep{};
        rep.fill(-1);
        for (int i = 0; i < 256; ++i)
            if (rep[size_t(patternType(i))] < 0) rep[size_t(patternType(i))] = i;
        return rep;
    }();
    std::fill(typeProb, typeProb + kPatternTypes, 0.0);
    const double scale = theta / 2;
    for (int k = 0; k < kQuartetGeneTrees; ++k) {
        if (!(prob[k] > 0)) continue;
        const double* a = geneAges[k];
        int tip[4];
        double len[4], inner; // pendant lengths of x1, x2 (one side) and y1, y2; the inner edge
        if (k < 12) {
            std::copy(kCaterpillar[k], kCaterpillar[k] + 4, tip);
            len[0] = len[1] = a[0];
            len[2] = a[1];
            len[3] = a[2] + (a[2] - a[1]);
            inner = a[1] - a[0];
        } else {
            std::copy(kBalanced[k - 12], kBalanced[k - 12] + 4, tip);
            len[0] = len[1] = a[0];
            len[2] = len[3] = a[1];
            inner = (a[2] - a[0]) + (a[2] - a[1]);
        }
        double Pe[5][2];
        for (int e = 0; e < 4; ++e)
            jc(std::max(len[e], 0.0) * scale, Pe[e][0], Pe[e][1]);
        jc(std::max(inner, 0.0) * scale, Pe[4][0], Pe[4][1]);
        auto p = [&](int e, int from, int to) { return from == to ? Pe[e][0] : Pe[e][1]; };
        for (int type = 0; type < kPatternTypes; ++type) {
            const int index = kRepresentative[size_t(type)];
            // States by taxon from the observed index 64 d + 16 c + 4 a + b.
            const int byTaxon[4] = {(index >> 2) & 3, index & 3, (index >> 4) & 3, (index >> 6) & 3};
            int s[4];
            for (int i = 0; i < 4; ++i)
                s[i] = byTaxon[tip[i]];
            double total = 0;
            for (int x = 0; x < 4; ++x) {
                double side = 0;
                for (int y = 0; y < 4; ++y)
                    side += p(4, x, y) * p(2, y, s[2]) * p(3, y, s[3]);
                total += p(0, x, s[0]) * p(1, x, s[1]) * side;
            }
            typeProb[type] += prob[k] * 0.25 * total;
        }
    }
}

void calcExpBrlenPatternProbs(const double prob[kQuartetGeneTrees],
                              const double geneAges[kQuartetGeneTrees][3], double theta, double out[256]) {
    double typeProb[kPatternTypes];
    calcExpBrlenTypeProbs(prob, geneAges, theta, typeProb);
    for (int i = 0; i < 256; ++i)
        out[i] = typeProb[patternType(i)];
}
