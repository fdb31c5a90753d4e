// Gene-tree probabilities and expected ages in a species quartet, and the
// pattern probabilities of a substitution model on those gene trees.
#include "src/experimental/quartet_gene_trees.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <vector>

#include "src/common/models/rate_variation.h"
#include "src/common/simulation/pattern_sim.h"
#include "src/experimental/quartet_pattern_probs.h"
#include "zek/numeric/rate_diag.h"

// Built by createExpBrlenModel and only read afterwards, so the rate matrix is decomposed once and
// not per branch. Release it with destroyExpBrlenModel, because a plain delete would leave diag
// behind.
struct ExpBrlenModel {
    double freqs[4];
    MatrixDiag* diag = nullptr;
    // Parallel arrays: rates[i] applies with probability weights[i], and the weights are
    // normalised to sum to 1. Invariable sites, if present, are the first category, with rate 0.
    std::vector<double> rates, weights; // rate categories
    bool jc = false;
};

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
    // Mean of an exponential cut off at len. For len = 1, q is 0.368 and the result is start +
    // 0.418, below the midpoint because early coalescences are likelier. For a tiny len, numerator
    // and denominator both cancel to almost 0, hence the cutoff.
    if (len < 1e-8) return start + 0.5 * len;
    const double q = std::exp(-len);
    return start + (1.0 - q * (len + 1.0)) / (1.0 - q);
}

// z is the root age. In a caterpillar x and y are the cherry and the node above it; in a balanced
// tree they are the two cherries in kBalanced order, so either can be the older.
void setAges(double a[3], double x, double y, double z) {
    a[0] = x;
    a[1] = y;
    a[2] = z;
}

// P and A hold the 12 caterpillars first, then the 3 balanced trees. P[k] adds up the coalescent
// histories that yield tree k, and A[k] averages their ages with the same weights. t[2] must not
// be below t[0] or t[1].
void symmetricTrees(const double t[3], double P[15], double A[15][3]) {
    const double u = std::exp(-(t[2] - t[0])), s = std::exp(-(t[2] - t[1]));
    // Four lineages at the root join in 6 * 3 * 1 = 18 equally likely orders, one per caterpillar
    // and two per balanced tree (F). B and E leave three lineages, so three equal choices; G
    // leaves two. With u = s = 0.5, v = 0.0139, B = E = 0.0833 and G = 0.25, and 18v + 3B + 3E + G
    // = 1.
    const double v = s * u / 18, B = s * (1 - u) / 3, E = (1 - s) * u / 3, G = (1 - s) * (1 - u), F = 2 * v;
    const double xab = conditionalTime(t[0], t[2] - t[0]), xcd = conditionalTime(t[1], t[2] - t[1]);
    // Mean waits above the root are 1/6, 1/3 and 1 with four, three and two lineages. Thus f, h, o
    // are the successive ages starting from four lineages, g and l from three, and m from two.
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
    // In the F histories either cherry may form first, so its mean age lies halfway between f and
    // h, at r + 1/3. That equals g, which is why g also multiplies F.
    setAges(A[12], (xab * (B + G) + g * (E + F)) / P[12], (xcd * (E + G) + g * (B + F)) / P[12],
            (l * (B + E) + m * G + o * F) / P[12]);
    for (int k : {13, 14})
        setAges(A[k], g, g, o);
}

void asymmetricTrees(const double t[3], double P[15], double A[15][3]) {
    const double delta = t[2] - t[1];
    // u is the chance that a and b stay apart up to t[1]; s and D are the chances that two and
    // three lineages cross the interval delta without any coalescence.
    const double u = std::exp(-(t[1] - t[0])), s = std::exp(-delta), D = std::exp(-3 * delta);
    const double v = 1 - u, w = v * s / 3, C = v * (1 - s), E = 1 - 1.5 * s + 0.5 * D, F = u * E / 3;
    // K is the chance that three lineages become exactly two within delta, so E + K + D = 1; s =
    // 0.5 gives 0.3125 + 0.5625 + 0.125. H divides by 9 for three first pairs times three pairings
    // at the root.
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
    // Each product is a history's probability times an expected age, so the numerators below are
    // plain sums. I9 is twice J because a balanced tree has two joining orders.
    const double R = J * f, S = H * g, U = J * h, Hl = H * l, Jo = J * o, I9 = I / 9;
    P[0] = C + w + F + H + J;
    P[1] = w + H + J;
    P[2] = P[3] = H + F + J;
    P[4] = P[5] = H + J;
    // These trees have d in the cherry, which requires all four lineages to reach the root
    // population separately.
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
    // kBalanced lists the cherry (a, d) first here, but only b and c can join below the root. The
    // first two ages are therefore swapped relative to tree 13.
    setAges(A[14], (S + g * I9) / P[14], (L + g * I9) / P[14], (Hl + o * I9) / P[14]);
}

// JC69 transition matrix for d substitutions per site: same, different.
void jc(double d, double& same, double& diff) {
    // d = 0 gives 1 and 0, long branches bring both towards 0.25, and same + 3 * diff stays 1.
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

namespace {

// The unrooted quartet of gene tree k at its ages: the tips x1, x2 (one
// side) and y1, y2 (the other) as quartet taxa 0..3, their branches (len,
// age units) and the inner edge.
void unrootedGeneTree(int k, const double a[3], int tip[4], double len[4], double& inner) {
    if (k < 12) {
        std::copy(kCaterpillar[k], kCaterpillar[k] + 4, tip);
        len[0] = len[1] = a[0];
        len[2] = a[1];
        // Without the root, w's branch runs up to it and down again to the node above z. Ages 0.5,
        // 1, 2 give 2 + 1 = 3 here and an inner edge of 0.5.
        len[3] = a[2] + (a[2] - a[1]);
        inner = a[1] - a[0];
    } else {
        std::copy(kBalanced[k - 12], kBalanced[k - 12] + 4, tip);
        len[0] = len[1] = a[0];
        len[2] = len[3] = a[1];
        // The root lies on the inner edge, so both of its branches add up: ages 0.5, 1, 2 give 1.5
        // + 1 = 2.5.
        inner = (a[2] - a[0]) + (a[2] - a[1]);
    }
    for (int e = 0; e < 4; ++e)
        len[e] = std::max(len[e], 0.0);
    inner = std::max(inner, 0.0);
}

// P(d) of the decomposed model, d expected changes.
void transitionMatrix(const MatrixDiag* md, double d, double p[4][4]) {
    double e[4];
    for (int m = 0; m < 4; ++m)
        e[m] = std::exp(md->eigenvalues[m] * d);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int m = 0; m < 4; ++m)
                s += md->U[i][m] * e[m] * md->W[j][m];
            // Rounding can leave a tiny negative entry where the probability is 0, so it is
            // clamped.
            p[i][j] = s > 0 ? s : 0.0;
        }
}

} // namespace

// Returns null on failure after releasing whatever was built; otherwise the caller owns the
// result. gammaCategories matters only when the shape is positive.
ExpBrlenModel* createExpBrlenModel(const PatSimModel& model, uint32_t gammaCategories) {
    auto* m = new (std::nothrow) ExpBrlenModel{};
    if (m == nullptr) return nullptr;
    std::copy(model.freqs, model.freqs + 4, m->freqs);
    bool equalFreqs = true, jcRates = true;
    for (int i = 0; i < 4; ++i) {
        equalFreqs = equalFreqs && std::fabs(model.freqs[i] - 0.25) < 1e-12;
        // Off-diagonal rates of 1/3 give each state a total rate of 1, the scale jc() assumes.
        // Equal rates on another scale take the general path.
        for (int j = 0; j < 4; ++j)
            if (i != j) jcRates = jcRates && std::fabs(model.Q[i][j] - 1.0 / 3) < 1e-12;
    }
    m->jc = equalFreqs && jcRates && model.shape <= 0 && model.pinvar <= 0;
    try {
        const double pinv = std::max(model.pinvar, 0.0);
        if (pinv > 0) {
            m->rates.push_back(0.0);
            m->weights.push_back(pinv);
        }
        if (model.shape > 0) {
            std::vector<double> r(gammaCategories), w(gammaCategories);
            if (gammaCategories == 0 ||
                initLaguerreCat(gammaCategories, model.shape, r.data(), w.data()) != 0) {
                destroyExpBrlenModel(m);
                return nullptr;
            }
            for (uint32_t i = 0; i < gammaCategories; ++i) {
                m->rates.push_back(r[i] / (1.0 - pinv));
                m->weights.push_back(w[i] * (1.0 - pinv));
            }
        } else {
            // Dividing by 1 - pinv keeps the mean rate at 1: pinv = 0.2 gives rate 0 with weight
            // 0.2 and rate 1.25 with weight 0.8.
            m->rates.push_back(1.0 / (1.0 - pinv));
            m->weights.push_back(1.0 - pinv);
        }
        // The quadrature's weights sum to 1 only to about 1e-8.
        double sum = 0;
        for (double w : m->weights)
            sum += w;
        for (double& w : m->weights)
            w /= sum;
    } catch (const std::bad_alloc&) {
        destroyExpBrlenModel(m);
        return nullptr;
    }
    m->diag = allocMatrixDiag(4, equalFreqs ? 1 : 0, 1, 0, 0);
    double rows[4][4];
    double* q[4];
    for (int i = 0; i < 4; ++i) {
        q[i] = rows[i];
        std::copy(model.Q[i], model.Q[i] + 4, rows[i]);
    }
    if (m->diag == nullptr || diagonalizeRateMatrix(q, nullptr, m->freqs, m->diag) != 0) {
        destroyExpBrlenModel(m);
        return nullptr;
    }
    return m;
}

void destroyExpBrlenModel(ExpBrlenModel* model) {
    if (model == nullptr) return;
    deallocMatrixDiag(model->diag);
    delete model;
}

// Null counts as JC69, so a caller must check for a failed createExpBrlenModel before passing its
// result on.
bool expBrlenModelIsJC(const ExpBrlenModel* model) {
    return model == nullptr || model->jc;
}

// typeProb is the probability of one single pattern of the type, not the total over the type's
// patterns.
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
    // Ages are in units where a pair coalesces at rate 1; theta / 2 turns them into expected
    // substitutions per site.
    const double scale = theta / 2;
    for (int k = 0; k < kQuartetGeneTrees; ++k) {
        // The ages were divided by this probability, so at 0 they may be 0/0 and must not be read.
        if (!(prob[k] > 0)) continue;
        int tip[4];
        double len[4], inner; // pendant lengths of x1, x2 (one side) and y1, y2; the inner edge
        unrootedGeneTree(k, geneAges[k], tip, len, inner);
        double Pe[5][2];
        for (int e = 0; e < 4; ++e)
            jc(len[e] * scale, Pe[e][0], Pe[e][1]);
        jc(inner * scale, Pe[4][0], Pe[4][1]);
        auto p = [&](int e, int from, int to) { return from == to ? Pe[e][0] : Pe[e][1]; };
        for (int type = 0; type < kPatternTypes; ++type) {
            // Index 27 = 16 * 1 + 4 * 2 + 3, for example, means a = 2, b = 3, c = 1, d = 0.
            const int index = kRepresentative[size_t(type)];
            // States by taxon from the observed index 64 d + 16 c + 4 a + b.
            const int byTaxon[4] = {(index >> 2) & 3, index & 3, (index >> 4) & 3, (index >> 6) & 3};
            int s[4];
            for (int i = 0; i < 4; ++i)
                s[i] = byTaxon[tip[i]];
            double total = 0;
            // Sums over the unseen states x and y at the two ends of the inner edge. The uniform
            // 0.25 for x is applied after the loop.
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
                              const double geneAges[kQuartetGeneTrees][3], double theta,
                              const ExpBrlenModel* model, double out[256]) {
    if (expBrlenModelIsJC(model)) {
        double typeProb[kPatternTypes];
        calcExpBrlenTypeProbs(prob, geneAges, theta, typeProb);
        for (int i = 0; i < 256; ++i)
            out[i] = typeProb[patternType(i)];
        return;
    }
    std::fill(out, out + 256, 0.0);
    const double scale = theta / 2;
    for (int k = 0; k < kQuartetGeneTrees; ++k) {
        if (!(prob[k] > 0)) continue;
        int tip[4];
        double len[4], inner;
        unrootedGeneTree(k, geneAges[k], tip, len, inner);
        // A category of rate 0 gives identity matrices up to rounding, so it contributes only to
        // constant patterns.
        for (size_t c = 0; c < model->rates.size(); ++c) {
            const double r = model->rates[c], weight = prob[k] * model->weights[c];
            double P[5][4][4];
            for (int e = 0; e < 4; ++e)
                transitionMatrix(model->diag, r * len[e] * scale, P[e]);
            transitionMatrix(model->diag, r * inner * scale, P[4]);
            // x the state at the x side's end of the inner edge: A holds
            // pi_x P(x -> s_x1) P(x -> s_x2); B the y side summed over y.
            double A[4][16], B[4][16];
            // Tabulating the two sides separately leaves only a sum over x for each of the 256
            // patterns.
            for (int x = 0; x < 4; ++x)
                for (int s1 = 0; s1 < 4; ++s1)
                    for (int s2 = 0; s2 < 4; ++s2) {
                        // The frequencies are applied at x although the gene tree's root lies
                        // elsewhere, which relies on a reversible model at equilibrium.
                        A[x][s1 * 4 + s2] = model->freqs[x] * P[0][x][s1] * P[1][x][s2];
                        double side = 0;
                        for (int y = 0; y < 4; ++y)
                            side += P[4][x][y] * P[2][y][s1] * P[3][y][s2];
                        B[x][s1 * 4 + s2] = side;
                    }
            for (int i = 0; i < 16; ++i)
                for (int j = 0; j < 16; ++j) {
                    double p = 0;
                    for (int x = 0; x < 4; ++x)
                        p += A[x][i] * B[x][j];
                    // Puts the states back in taxon order: with tips 0, 2, 1, 3, i = 6 gives taxon
                    // 0 state 1 and taxon 2 state 2.
                    int s[4];
                    s[tip[0]] = i >> 2;
                    s[tip[1]] = i & 3;
                    s[tip[2]] = j >> 2;
                    s[tip[3]] = j & 3;
                    out[quartetPatternIndex(s[0], s[1], s[2], s[3])] += weight * p;
                }
        }
    }
}
