// QAge: node ages of a rooted species tree from quartet site patterns.
//
// Every quartet of taxa induces a rooted four-taxon subtree of the species
// tree whose three node ages determine the probabilities of the quartet's
// site patterns (quartet_pattern_probs.h).  Three estimators:
//  - moments4: each quartet's method-of-moments ages for a fixed theta,
//    averaged per node;
//  - ML4: each quartet's maximum-likelihood ages (L-BFGS-B on the exact
//    gradient), averaged per node;
//  - pseudolike: the sum of all quartet log-likelihoods maximised over every
//    node age (and theta) by PRAXIS, from the moment ages at the best theta of
//    a grid.  The quartet probabilities come from the exact formulas (JC69),
//    from the likelihood settings' substitution model on the fifteen gene
//    trees at their expected ages (quartet_gene_trees.h), or from sites
//    simulated under that model (pattern_sim.h; the noisy objective is then
//    minimised by Nelder-Mead).
//
// Taxa and characters are read from the data matrix directly: the pattern
// counts of each quartet are formed once per run.
#include "src/experimental/qage.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>

#include <strings.h>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/models/ml_settings.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/simulation/pattern_sim.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_status.h"
#include "src/experimental/quartet_analyses.h"
#include "src/experimental/quartet_gene_trees.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/base/random.h"
#include "zek/numeric/lbfgs.h"
#include "zek/numeric/nelder_mead.h"
#include "zek/numeric/praxis.h"

namespace {

constexpr double kAgeFloor = 1e-6;   // the root age is e^x + kAgeFloor
constexpr double kParamFloor = 1e-8; // lower bound of the per-quartet log transforms
constexpr double kLowestLnL = -DBL_MAX;

// The lowest common ancestor of two nodes.
int mrca(const AgeTree& t, const std::vector<int>& depth, int x, int y) {
    while (depth[size_t(x)] > depth[size_t(y)])
        x = t.parent[size_t(x)];
    while (depth[size_t(y)] > depth[size_t(x)])
        y = t.parent[size_t(y)];
    while (x != y) {
        x = t.parent[size_t(x)];
        y = t.parent[size_t(y)];
    }
    return x;
}

bool isBelow(const AgeTree& t, int node, int ancestor) {
    for (int v = node; v >= 0; v = t.parent[size_t(v)])
        if (v == ancestor) return true;
    return false;
}

// Tips under node, in increasing taxon order.
std::vector<int> tipsBelow(const AgeTree& t, int node) {
    std::vector<int> out, stack{node};
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        if (t.taxon[size_t(v)] >= 0) out.push_back(v);
        for (int c : t.children[size_t(v)])
            stack.push_back(c);
    }
    std::sort(out.begin(), out.end(), [&](int x, int y) { return t.taxon[size_t(x)] < t.taxon[size_t(y)]; });
    return out;
}

} // namespace

std::vector<TreeQuartet> visitAllQuartets(const AgeTree& tree) {
    std::vector<int> depth(tree.parent.size(), 0);
    for (int v : tree.preorder)
        if (tree.parent[size_t(v)] >= 0) depth[size_t(v)] = depth[size_t(tree.parent[size_t(v)])] + 1;
    const std::vector<int> all = tipsBelow(tree, tree.root);
    std::vector<TreeQuartet> out;
    auto classify = [&](int a, int b, int h, int m) {
        const int o = mrca(tree, depth, a, h), t = mrca(tree, depth, a, m);
        const int ab = mrca(tree, depth, a, b);
        if (!isBelow(tree, h, t))
            out.push_back({ab, t, o, a, b, m, h, false});
        else if (!isBelow(tree, m, o))
            out.push_back({ab, o, t, a, b, h, m, false});
        else
            out.push_back({ab, mrca(tree, depth, h, m), o, a, b, h, m, true});
    };
    for (auto it = tree.preorder.rbegin(); it != tree.preorder.rend(); ++it) {
        const int x = *it;
        const std::vector<int>& kids = tree.children[size_t(x)];
        if (kids.size() < 2) continue;
        std::vector<int> outside;
        for (int tip : all)
            if (!isBelow(tree, tip, x)) outside.push_back(tip);
        for (size_t l = 0; l < kids.size(); ++l)
            for (size_t r = l + 1; r < kids.size(); ++r) {
                if (tree.taxon[size_t(kids[l])] >= 0 && tree.taxon[size_t(kids[r])] >= 0) continue;
                const std::vector<int> A = tipsBelow(tree, kids[l]), B = tipsBelow(tree, kids[r]);
                for (size_t i = 0; i < A.size(); ++i)
                    for (size_t j = 0; j < i; ++j)
                        for (size_t k = 0; k < B.size(); ++k) {
                            for (size_t q = 0; q < k; ++q)
                                classify(A[j], A[i], B[k], B[q]);
                            for (int m : outside)
                                classify(A[j], A[i], B[k], m);
                        }
                if (!outside.empty())
                    for (size_t i = 0; i < B.size(); ++i)
                        for (size_t j = 0; j < i; ++j)
                            for (int h : A)
                                for (int m : outside)
                                    classify(B[j], B[i], h, m);
            }
    }
    return out;
}

void quartetPatternCounts(const std::vector<std::vector<uint8_t>>& taxonSets,
                          const std::vector<double>& weights, int a, int b, int c, int d, bool distribute,
                          double counts[kQuartetPatterns], double* N) {
    std::fill(counts, counts + kQuartetPatterns, 0.0);
    double total = 0;
    const std::vector<uint8_t>&A = taxonSets[size_t(a)], &B = taxonSets[size_t(b)], &C = taxonSets[size_t(c)],
          &D = taxonSets[size_t(d)];
    for (size_t k = 0; k < weights.size(); ++k) {
        const double w = weights[k];
        if (w <= 0) continue;
        const uint8_t sa = A[k], sb = B[k], sc = C[k], sd = D[k];
        const int na = std::popcount(sa), nb = std::popcount(sb), nc = std::popcount(sc),
                  nd = std::popcount(sd);
        if (na == 0 || nb == 0 || nc == 0 || nd == 0) continue;
        const int combos = na * nb * nc * nd;
        if (combos > 1 && !distribute) continue;
        const double share = w / combos;
        for (int i = 0; i < 4; ++i)
            if (sa >> i & 1)
                for (int j = 0; j < 4; ++j)
                    if (sb >> j & 1)
                        for (int m = 0; m < 4; ++m)
                            if (sc >> m & 1)
                                for (int n = 0; n < 4; ++n)
                                    if (sd >> n & 1) counts[quartetPatternIndex(i, j, m, n)] += share;
        total += w;
    }
    *N = total;
}

void agesFromParams(const double* x, AgeTree& tree) {
    size_t i = 0;
    for (int v : tree.preorder) {
        if (tree.taxon[size_t(v)] >= 0) continue;
        const int p = tree.parent[size_t(v)];
        if (p < 0) {
            tree.age[size_t(v)] = std::exp(x[i++]) + kAgeFloor;
        } else {
            const double s = std::sin(x[i++]);
            tree.age[size_t(v)] = tree.age[size_t(p)] * (1.0 - s * s);
        }
    }
}

void paramsFromAges(const AgeTree& tree, double* x) {
    size_t i = 0;
    for (int v : tree.preorder) {
        if (tree.taxon[size_t(v)] >= 0) continue;
        const int p = tree.parent[size_t(v)];
        if (p < 0) {
            x[i++] = std::log(std::max(tree.age[size_t(v)] - kAgeFloor, 1e-300));
        } else {
            const double ratio = tree.age[size_t(p)] > 0 ? tree.age[size_t(v)] / tree.age[size_t(p)] : 1.0;
            x[i++] = std::asin(std::sqrt(std::clamp(1.0 - ratio, 0.0, 1.0)));
        }
    }
}

bool treeToAgeTree(const Tree* tree, AgeTree& out) {
    out = AgeTree{};
    // Tip records are numbered 0 .. nTips-1 (a tip may hang the tree).
    auto isTip = [tree](const TreeNode* v) { return v->number >= 0 && uint32_t(v->number) < tree->nTips; };
    const TreeNode* top = tree->root;
    while (!isTip(top) && top->firstChild != nullptr && top->firstChild->nextSib == nullptr)
        top = top->firstChild;
    bool binary = true;
    auto add = [&](const TreeNode* v, int parent) {
        const int index = int(out.parent.size());
        out.parent.push_back(parent);
        out.children.emplace_back();
        out.taxon.push_back(v == nullptr || v->firstChild != nullptr ? -1 : v->number);
        out.age.push_back(0.0);
        if (parent >= 0) out.children[size_t(parent)].push_back(index);
        return index;
    };
    std::vector<std::pair<const TreeNode*, int>> stack;
    if (isTip(top) && top->firstChild != nullptr) {
        // Hung from a tip: a root above the tip and the tree below it.
        const int root = add(nullptr, -1);
        add(top, root);
        out.taxon[1] = top->number;
        stack.emplace_back(top->firstChild, root);
    } else {
        stack.emplace_back(top, -1);
    }
    while (!stack.empty()) {
        const auto [v, parent] = stack.back();
        stack.pop_back();
        const int index = add(v, parent);
        std::vector<const TreeNode*> kids;
        for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(c);
        if (!kids.empty() && kids.size() != 2) binary = false;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.emplace_back(*it, index);
    }
    // Preorder: parents come before children in creation order only along
    // each path, so it is rebuilt from the root.
    std::vector<int> order{0};
    out.preorder.clear();
    while (!order.empty()) {
        const int v = order.back();
        order.pop_back();
        out.preorder.push_back(v);
        for (auto it = out.children[size_t(v)].rbegin(); it != out.children[size_t(v)].rend(); ++it)
            order.push_back(*it);
    }
    out.root = 0;
    return binary;
}

namespace {

// One quartet's data: its place in the tree and its class counts.
struct QuartetCounts {
    TreeQuartet q;
    double n[kMaxClasses];      // class counts
    double type[kPatternTypes]; // pattern-type counts
    double N;
    std::vector<float> raw; // the 256 counts (simulated and expected-branch-length sources)
};

struct QAgeRun {
    AgeTree tree;
    std::vector<QuartetCounts> quartets;
    double theta = 0;
    bool estTheta = false;
    bool pooled = true;
    int source = kSitePatExactJC; // QAgeSitePatProb of the pseudo-likelihood
    // The substitution model of the expected-branch-length and Monte Carlo
    // sources (the first made ready for its probabilities; null under JC69).
    PatSimModel model;
    ExpBrlenModel* eblModel = nullptr;
    // Monte Carlo source: the simulation and its minimiser, loci per batch,
    // the pseudocount added to every pattern count, and whether a
    // simulation failed.
    PatSimData* sim = nullptr;
    NelderMeadInstance* nm = nullptr;
    int nTaxa = 0;
    uint32_t nloci = 0;
    double pseudocount = 0.5;
    bool simFailed = false;
    double total = 0;   // total log-likelihood of the last pass
    bool valid = false; // the last quartet of the last moment pass gave valid ages
    // Per node, the quartets whose estimates the last pass averaged into
    // its age (0: the node has no estimate).
    std::vector<unsigned> estimates;
    // ML4: the quartets whose maximum-likelihood ages leave them unresolved.
    size_t unresolved = 0;
    // Per-quartet maximum likelihood.
    const QuartetCounts* current = nullptr;
    bool stopped = false;
};

// Quartet log-likelihood at the given ages: exact probabilities over the
// classes, or (unpooled) over the 256 patterns, whose probabilities are the
// class probabilities shared evenly within each class; or the
// expected-branch-length probabilities over the patterns (under JC69 equal
// within each pattern type).
double quartetLnL(const QuartetCounts& qc, const double ages[3], double theta, bool pooled, int source,
                  const ExpBrlenModel* model) {
    if (source == kSitePatExpectedBL && !expBrlenModelIsJC(model)) {
        double prob[kQuartetGeneTrees], geneAges[kQuartetGeneTrees][3], p[kQuartetPatterns];
        calcGeneTreeProbs(qc.q.symmetric, ages, prob, geneAges);
        calcExpBrlenPatternProbs(prob, geneAges, theta, model, p);
        double lnL = 0;
        for (int i = 0; i < kQuartetPatterns; ++i) {
            if (qc.raw[size_t(i)] == 0) continue;
            if (!(p[i] > 0)) return kLowestLnL;
            lnL += qc.raw[size_t(i)] * std::log(p[i]);
        }
        return lnL;
    }
    if (source == kSitePatExpectedBL) {
        double prob[kQuartetGeneTrees], geneAges[kQuartetGeneTrees][3], p[kPatternTypes];
        calcGeneTreeProbs(qc.q.symmetric, ages, prob, geneAges);
        calcExpBrlenTypeProbs(prob, geneAges, theta, p);
        double lnL = 0;
        for (int t = 0; t < kPatternTypes; ++t) {
            if (qc.type[t] == 0) continue;
            if (!(p[t] > 0)) return kLowestLnL;
            lnL += qc.type[t] * std::log(p[t]);
        }
        return lnL;
    }
    double lnL = classLogLikelihood(qc.q.symmetric, ages, theta, qc.n, nullptr);
    if (!pooled && lnL > kLowestLnL) {
        const int* w = classSizes(qc.q.symmetric);
        for (int k = 0; k < numClasses(qc.q.symmetric); ++k)
            lnL -= qc.n[k] * std::log(double(w[k]));
    }
    return lnL;
}

void resetAges(QAgeRun& run, std::vector<unsigned>& counter) {
    std::fill(run.tree.age.begin(), run.tree.age.end(), 0.0);
    counter.assign(run.tree.age.size(), 0);
}

void accumulate(QAgeRun& run, std::vector<unsigned>& counter, const TreeQuartet& q, const double t[3]) {
    const int nodes[3] = {q.n1, q.n2, q.n3};
    for (int i = 0; i < 3; ++i) {
        run.tree.age[size_t(nodes[i])] += t[i];
        ++counter[size_t(nodes[i])];
    }
}

void averageAges(QAgeRun& run, const std::vector<unsigned>& counter) {
    for (size_t v = 0; v < run.tree.age.size(); ++v)
        if (run.tree.taxon[v] < 0) run.tree.age[v] = counter[v] > 0 ? run.tree.age[v] / counter[v] : 0.0;
    run.estimates = counter;
}

// The length of the branch that separates a quartet's two pairs at these
// ages: from the (a,b) node up to the root and down to the (c,d) node in
// the symmetric shape, from the (a,b) node to the (a,b,c) node in the
// asymmetric one.  At 0 the ages make the quartet a star: they do not
// resolve it as the tree does.
double splitLength(bool symmetric, const double t[3]) {
    return symmetric ? (t[2] - t[0]) + (t[2] - t[1]) : t[1] - t[0];
}

// A split shorter than this (in coalescent units) is taken as 0: the
// minimiser stops short of the boundary it runs into, and the ages are
// printed to five decimals.
constexpr double kUnresolvedSplit = 1e-5;

// Moment ages of every quartet at run.theta, averaged per node; the total
// log-likelihood of the valid quartets (the lowest double once one is not).
void momentPass(QAgeRun& run) {
    std::vector<unsigned> counter;
    resetAges(run, counter);
    run.total = 0;
    for (const QuartetCounts& qc : run.quartets) {
        double t[3];
        if (!momentAges(qc.q.symmetric, qc.n, qc.N, run.theta, t)) {
            run.total = kLowestLnL;
            run.valid = false;
            continue;
        }
        const double lnL = classLogLikelihood(qc.q.symmetric, t, run.theta, qc.n, nullptr);
        accumulate(run, counter, qc.q, t);
        run.total = run.total <= kLowestLnL || lnL <= kLowestLnL ? kLowestLnL : run.total + lnL;
        run.valid = true;
    }
    averageAges(run, counter);
}

// Ages of a quartet from the transformed parameters p (theta from p[3] when
// estimated, else fixed).
void quartetAgesFromParams(bool symmetric, const double* p, double t[3]) {
    const double r0 = std::sin(p[0]) * std::sin(p[0]), r1 = std::sin(p[1]) * std::sin(p[1]);
    t[2] = std::exp(p[2]) + kParamFloor;
    if (symmetric) {
        t[0] = t[2] * r0;
        t[1] = t[2] * r1;
    } else {
        t[1] = t[2] * r1;
        t[0] = t[1] * r0;
    }
}

// Minus the quartet log-likelihood and its gradient in the transformed
// parameters (the objective of L-BFGS-B).
double calcLScoreAndGradient(uint32_t n, BFGSData* bfgs, void* data) {
    auto* run = static_cast<QAgeRun*>(data);
    const QuartetCounts& qc = *run->current;
    const double* p = bfgs->x;
    double t[3];
    quartetAgesFromParams(qc.q.symmetric, p, t);
    const double theta = n > 3 ? std::exp(p[3]) + kParamFloor : run->theta;
    double g[4];
    const double lnL = classLogLikelihood(qc.q.symmetric, t, theta, qc.n, g);
    if (lnL <= kLowestLnL) {
        std::fill(bfgs->g, bfgs->g + n, 0.0);
        return 1e300;
    }
    const double s0 = std::sin(p[0]), c0 = std::cos(p[0]), s1 = std::sin(p[1]), c1 = std::cos(p[1]);
    const double r0 = s0 * s0, r1 = s1 * s1, e2 = std::exp(p[2]);
    if (qc.q.symmetric) {
        bfgs->g[0] = -g[0] * t[2] * 2 * s0 * c0;
        bfgs->g[1] = -g[1] * t[2] * 2 * s1 * c1;
        bfgs->g[2] = -(g[0] * r0 + g[1] * r1 + g[2]) * e2;
    } else {
        bfgs->g[0] = -g[0] * t[2] * r1 * 2 * s0 * c0;
        bfgs->g[1] = -(g[1] + g[0] * r0) * t[2] * 2 * s1 * c1;
        bfgs->g[2] = -((g[1] + g[0] * r0) * r1 + g[2]) * e2;
    }
    if (n > 3) bfgs->g[3] = -g[3] * std::exp(p[3]);
    return -lnL;
}

// The starting theta of a quartet's maximum likelihood: on the grid
// 0.0001 * 2^k up to 200, the one whose moment ages give the smallest
// |d lnL / d theta|; 0 when the first already gives a negative age.
double startingTheta(const QuartetCounts& qc) {
    double best = DBL_MAX, chosen = 0;
    for (double theta = 0.0001; theta <= 200; theta *= 2) {
        double t[3];
        momentAges(qc.q.symmetric, qc.n, qc.N, theta, t);
        if (std::min({t[0], t[1], t[2]}) < 0) break;
        double g[4];
        if (classLogLikelihood(qc.q.symmetric, t, theta, qc.n, g) <= kLowestLnL) continue;
        if (std::fabs(g[3]) < best) {
            best = std::fabs(g[3]);
            chosen = theta;
        }
    }
    return chosen;
}

// Per-quartet maximum-likelihood ages averaged per node: 0, 1 after an
// error, 2 when the user stopped (the quartets done are averaged).  A
// quartet whose ages leave it unresolved is counted; when every quartet is,
// the ages (all of a star, often all 0) say nothing and the run is refused.
int mlPass(QAgeRun& run) {
    std::vector<unsigned> counter;
    resetAges(run, counter);
    const uint32_t n = run.estTheta ? 4 : 3;
    double p[4];
    BFGSData* bfgs = createBFGSData(p, n, n, 0);
    if (bfgs == nullptr) return 1;
    int result = 0;
    size_t done = 0;
    run.unresolved = 0;
    for (const QuartetCounts& qc : run.quartets) {
        double theta = run.theta;
        if (run.estTheta && (theta = startingTheta(qc)) <= 0) {
            result = errorMsg(0, "No starting value of theta gives valid moment estimates of the node ages "
                                 "of this quartet.\tSpecify 'theta=<value>'.");
            break;
        }
        double t[3];
        momentAges(qc.q.symmetric, qc.n, qc.N, theta, t);
        // Moment ages out of order are brought into range for the start.
        t[2] = std::max(t[2], 2 * kParamFloor);
        const double parent = qc.q.symmetric ? t[2] : std::clamp(t[1], 0.0, t[2]);
        p[0] = std::asin(std::sqrt(std::clamp(parent > 0 ? t[0] / parent : 0.5, 0.0, 1.0)));
        p[1] = std::asin(std::sqrt(std::clamp(t[1] / t[2], 0.0, 1.0)));
        p[2] = std::log(t[2] - kParamFloor);
        p[3] = std::log(std::max(theta - kParamFloor, kParamFloor));
        run.current = &qc;
        double f = 0;
        const double savedTheta = run.theta;
        run.theta = theta;
        optimizeLBFGS(calcLScoreAndGradient, &run, n, n, bfgs, &f, 100000.0, 1e-5, -1);
        run.theta = savedTheta;
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        quartetAgesFromParams(qc.q.symmetric, p, t);
        if (splitLength(qc.q.symmetric, t) < kUnresolvedSplit) ++run.unresolved;
        accumulate(run, counter, qc.q, t);
        ++done;
    }
    destroyBFGSData(bfgs);
    if (result == 0 && done > 0 && run.unresolved == done)
        result =
            errorMsg(0, "The maximum-likelihood ages of every quartet leave it unresolved (the branch that "
                        "separates its two pairs has length 0): the data do not support the species "
                        "tree.\tThe data may group the taxa otherwise than the tree does.");
    averageAges(run, counter);
    return result == 2 ? 0 : result;
}

// Batches of simulated loci per Monte Carlo evaluation; the meter is shown
// from this many simulated sites per evaluation.
constexpr int kMonteCarloBatches = 10;
constexpr uint64_t kMonteCarloMeterSites = 100000;

// The Monte Carlo quartet log-likelihood: pattern frequencies of the four
// taxa among the simulated sites, each count raised by the pseudocount.
double monteCarloLnL(const QAgeRun& run, const QuartetCounts& qc, const PatternStore& store, double nSim) {
    double freq[kQuartetPatterns];
    std::fill(freq, freq + kQuartetPatterns, run.pseudocount);
    const int a = run.tree.taxon[size_t(qc.q.a)], b = run.tree.taxon[size_t(qc.q.b)];
    const int c = run.tree.taxon[size_t(qc.q.c)], d = run.tree.taxon[size_t(qc.q.d)];
    for (const auto& [pattern, count] : store)
        freq[quartetPatternIndex(pattern[size_t(a)], pattern[size_t(b)], pattern[size_t(c)],
                                 pattern[size_t(d)])] += double(count);
    const double total = nSim + kQuartetPatterns * run.pseudocount;
    double lnL = 0;
    for (int i = 0; i < kQuartetPatterns; ++i) {
        if (qc.raw[size_t(i)] == 0) continue;
        if (!(freq[i] > 0)) return kLowestLnL;
        lnL += qc.raw[size_t(i)] * std::log(freq[i] / total);
    }
    return lnL;
}

// Minus the pseudo-likelihood at the tree-wide parameters.  A failed or
// stopped simulation gives the largest double (a point no minimiser keeps);
// a failure marks the run and ends the minimiser's run.
double minusLnLForPseudolikelihood(double* x, void* data) {
    auto* run = static_cast<QAgeRun*>(data);
    if (run->estTheta) {
        run->theta = std::exp(x[0]) + kParamFloor;
        agesFromParams(x + 1, run->tree);
    } else {
        agesFromParams(x, run->tree);
    }
    double total = 0;
    if (run->source == kSitePatMonteCarlo) {
        if (run->simFailed) return DBL_MAX;
        setPatSimSpeciesAges(run->sim, run->tree.age);
        resetPatSimData(run->sim, true);
        for (int batch = 0; batch < kMonteCarloBatches; ++batch) {
            resetPatSimData(run->sim, false);
            const int r = simulateSitePatternFreqs(run->sim, run->nloci, run->theta);
            if (r == 1) {
                run->simFailed = true;
                if (run->nm != nullptr) run->nm->stopped = 1;
            }
            if (r != 0) return DBL_MAX;
        }
        const PatternStore& store = getPooledRawPatDataForSim(run->sim);
        const double nSim = double(kMonteCarloBatches) * run->nloci;
        for (const QuartetCounts& qc : run->quartets) {
            const double lnL = monteCarloLnL(*run, qc, store, nSim);
            if (lnL <= kLowestLnL) return DBL_MAX;
            total += lnL;
        }
        run->total = total;
        return -total;
    }
    for (const QuartetCounts& qc : run->quartets) {
        const double t[3] = {run->tree.age[size_t(qc.q.n1)], run->tree.age[size_t(qc.q.n2)],
                             run->tree.age[size_t(qc.q.n3)]};
        const double lnL = quartetLnL(qc, t, run->theta, run->pooled, run->source, run->eblModel);
        if (lnL <= kLowestLnL) return DBL_MAX;
        total += lnL;
    }
    run->total = total;
    return -total;
}

// The pseudo-likelihood estimate: 0, 1 after an error, 2 when stopped.
int pseudolikelihood(QAgeRun& run, double userTheta) {
    const size_t nInternal = size_t(std::count(run.tree.taxon.begin(), run.tree.taxon.end(), -1));
    std::vector<double> bestAges;
    double bestTotal = kLowestLnL, bestTheta = 0;
    for (double theta = 0.0001; theta <= 200; theta *= 2) {
        run.theta = theta;
        run.valid = true;
        momentPass(run);
        if (!run.valid) break;
        if (run.total > bestTotal) {
            bestTotal = run.total;
            bestTheta = theta;
            bestAges = run.tree.age;
        }
        if (getAbortedStatus() != 0) return 2;
    }
    if (bestTheta == 0)
        return errorMsg(0,
                        "No value of theta gives valid moment estimates of the node ages to start from.\tThe "
                        "data may hold too few sites, or the tree may not fit them.");
    run.tree.age = bestAges;
    run.theta = run.estTheta ? bestTheta : userTheta;
    const size_t n = nInternal + (run.estTheta ? 1 : 0);
    std::vector<double> x(std::max<size_t>(n, 2), 0.0);
    if (run.estTheta) x[0] = std::log(run.theta - kParamFloor);
    paramsFromAges(run.tree, x.data() + (run.estTheta ? 1 : 0));
    if (run.source == kSitePatMonteCarlo) {
        // The simulated sites make the objective noisy: Nelder-Mead, whose
        // noisy mode re-evaluates the best point, with Zhao's shrink.
        RNGState siteRNG = initRNG(makeSeed1(1)), geneRNG = initRNG(makeSeed1(1));
        PatSimSpecies species{run.tree.parent, run.tree.age, run.tree.taxon, uint32_t(run.nTaxa)};
        run.sim = createPatSimData(species, run.model, &siteRNG, &geneRNG);
        NelderMeadInstance* nm =
            run.sim != nullptr ? createNelderMeadInstance(minusLnLForPseudolikelihood, &run, uint32_t(n))
                               : nullptr;
        // Every evaluation simulates all its batches: the meter shows how
        // far the current one has come (it starts again with the next).
        const uint64_t perEvaluation = uint64_t(kMonteCarloBatches) * run.nloci;
        const uint64_t step = std::max<uint64_t>(1, perEvaluation / 1000);
        ProgData* meter =
            nm != nullptr && perEvaluation >= kMonteCarloMeterSites
                ? createProgressWindow(int(perEvaluation / step) + 1, 0,
                                       "Maximizing the pseudo-likelihood over simulated site patterns")
                : nullptr;
        if (meter != nullptr) setPatSimProgress(run.sim, meter, step);
        int status = 0;
        if (nm != nullptr) {
            nm_set_functionIsNoisy(nm, 1);
            nm_set_zhaoShrink(nm, 1);
            run.nm = nm;
            double best = 0;
            status = optNelderMead(nm, x.data(), x.data(), &best);
            run.nm = nullptr;
        }
        destroyNelderMeadInstance(nm);
        const bool made = run.sim != nullptr && nm != nullptr;
        const bool stopped = !run.simFailed && (getAbortedStatus() != 0 || status == 2);
        if (made && !run.simFailed && !stopped) minusLnLForPseudolikelihood(x.data(), &run);
        if (meter != nullptr && !stopped && !run.simFailed) setProgressValue(meter, getMaxProgress(meter));
        meter = destroyProgressWindow(meter);
        destroyPatSimData(run.sim);
        run.sim = nullptr;
        if (stopped) return 2;
        if (!made || run.simFailed)
            return errorMsg(0, "The simulation of site patterns failed: there was not enough memory to store "
                               "the simulated patterns.");
        if (status != 0 && status != -1) return errorMsg(0, "The pseudo-likelihood could not be maximized.");
        return 0;
    }
    PraxisData* pd = createPraxisData(x.data(), uint32_t(x.size()), 0);
    if (pd == nullptr) return 1;
    const double f = praxis(0.0001, -1, uint32_t(x.size()), minusLnLForPseudolikelihood, &run, pd);
    destroyPraxisData(pd);
    if (getAbortedStatus() != 0) return 2;
    if (!(f < 1e37)) return errorMsg(0, "The pseudo-likelihood could not be maximized.");
    minusLnLForPseudolikelihood(x.data(), &run);
    return 0;
}

// The state sets of every active taxon at every character (4 bits: A, C,
// G, T) and the weights of the included characters.  A missing cell or a gap
// gets the empty set: it says nothing of the taxon's state, so the site is
// left out of every quartet holding the taxon (an ambiguity such as N is a
// set of states, spread or skipped as the option ambigs says).
void readTaxonSets(const DataInfo* data, std::vector<std::vector<uint8_t>>& sets,
                   std::vector<double>& weights) {
    sets.assign(data->nActive, std::vector<uint8_t>(data->nchar, 0));
    weights.assign(data->nchar, 0.0);
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if ((data->charFlags[c] & kCharExcluded) != 0) continue;
        weights[c] = data->weights != nullptr ? data->weights[c].wt : 1.0;
        for (uint32_t t = 0; t < data->nActive; ++t) {
            const int code = getXijRaw(data, int(t), int(c));
            uint8_t mask;
            if (code == kCellGap || code == int(data->nsym))
                mask = 0;
            else if (code < int(data->nsym))
                mask = uint8_t(1u << code);
            else
                mask = uint8_t(getCodeMask(data, code) & 0xF);
            sets[t][c] = mask;
        }
    }
}

const char* const kMethodNames[] = {"pseudolike", "moments4", "ML4"};
const char* const kSourceNames[] = {"expectedBL", "MonteCarlo", "ExactJC"};

// Base frequencies of the included characters: each cell's weight spread
// over the states it allows; cells allowing every state are left out.
void empiricalFrequencies(const std::vector<std::vector<uint8_t>>& sets, const std::vector<double>& weights,
                          double freqs[4]) {
    double count[4] = {0, 0, 0, 0}, total = 0;
    for (const std::vector<uint8_t>& row : sets)
        for (size_t c = 0; c < weights.size(); ++c) {
            const int n = std::popcount(row[c]);
            if (weights[c] <= 0 || n == 0 || n == 4) continue;
            for (int i = 0; i < 4; ++i)
                if (row[c] >> i & 1) count[i] += weights[c] / n;
            total += weights[c];
        }
    for (int i = 0; i < 4; ++i)
        freqs[i] = total > 0 ? std::max(count[i] / total, 1e-5) : 0.25;
    const double sum = freqs[0] + freqs[1] + freqs[2] + freqs[3];
    for (int i = 0; i < 4; ++i)
        freqs[i] /= sum;
}

// The substitution model of the expected-branch-length and Monte Carlo
// sources from the likelihood settings (those of the default model; a model
// partition is not consulted): the base frequencies (empirical ones from the
// included characters), the substitution types with their values, the gamma
// shape and the proportion of invariable sites.  Parameters set to be
// estimated keep their current values, which is what an estimate would start
// from; a simulation refuses them (and empirical frequencies), as every
// simulation of the program does.  0, or 1 after a message.
int modelFromSettings(const std::vector<std::vector<uint8_t>>& sets, const std::vector<double>& weights,
                      int source, PatSimModel& out) {
    if (ml.rates == kRatesSiteSpec)
        return errorMsg(0,
                        "Site-specific rates cannot be used for the site-pattern probabilities of node ages "
                        "('sitePatProb=%s').\tUse 'rates=equal' or 'rates=gamma' in LSet, or "
                        "'sitePatProb=ExactJC'.",
                        kSourceNames[source]);
    const bool gamma = ml.rates == kRatesGamma;
    if (source == kSitePatMonteCarlo &&
        (ml.baseFreqMode == kFreqEmpirical || ml.baseFreqMode == kFreqEstimate ||
         (ml.NST == kNst2 && ml.estTratio) || (ml.NST == kNst6 && ml.estRmatrixDna) ||
         (gamma && ml.estGammaShape) || ml.estPInvar))
        return errorMsg(
            0,
            "Estimated parameters and/or empirical state frequencies are not allowed in models used "
            "for simulation.\tMake sure that all parameters of model '%s' are set to fixed values "
            "rather than \"estimate\" or \"empirical\".",
            "current");
    if (ml.baseFreqMode == kFreqEqual) {
        std::fill(out.freqs, out.freqs + 4, 0.25);
    } else if (ml.baseFreqMode == kFreqUser) {
        const double sum = ml.baseFreq[0] + ml.baseFreq[1] + ml.baseFreq[2] + ml.baseFreq[3];
        for (int i = 0; i < 4; ++i)
            out.freqs[i] = std::max(ml.baseFreq[i] / sum, 1e-5);
    } else {
        empiricalFrequencies(sets, weights, out.freqs);
    }
    const bool equalFreqs = std::all_of(out.freqs, out.freqs + 4, [](double f) { return f == 0.25; });
    double r[6] = {1, 1, 1, 1, 1, 1}; // AC AG AT CG CT GT
    if (ml.NST == kNst2) {
        const double kappa = convertRtoK(ml.userTratio, out.freqs, ml.variant == 1 && !equalFreqs);
        r[1] = r[4] = kappa;
    } else if (ml.NST == kNst6) {
        const double v[6] = {ml.rAC, ml.rAG, ml.rAT, ml.rCG, ml.rCT, ml.rGT};
        const int32_t cls[6] = {ml.cAC, ml.cAG, ml.cAT, ml.cCG, ml.cCT, ml.cGT};
        for (int k = 0; k < 6; ++k)
            r[k] = cls[k] < 0 ? 0.0 : v[k];
    }
    double q[16];
    makeQfromRPi(4, r, false, out.freqs, q);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.Q[i][j] = q[i * 4 + j];
    out.shape = gamma ? ml.userGammaShape : 0.0;
    out.pinvar = ml.userPInvar > 0 ? ml.userPInvar : 0.0;
    if (!(out.pinvar < 1))
        return errorMsg(0, "The proportion of invariable sites must be below 1 for the site-pattern "
                           "probabilities of node ages.");
    return 0;
}

void reportAges(const QAgeRun& run, const DataInfo* data, int method) {
    myprintf("\nNode ages under the multispecies coalescent (method=%s), in coalescent units:\n",
             kMethodNames[method]);
    indentOutput(4);
    myprintf("\n%8s  %s\n", "Age", "Taxa below the node");
    bool missing = false;
    for (int v : run.tree.preorder) {
        if (run.tree.taxon[size_t(v)] >= 0) continue;
        std::string taxa;
        for (int tip : tipsBelow(run.tree, v)) {
            if (!taxa.empty()) taxa += ' ';
            taxa += getTaxLabel(data, run.tree.taxon[size_t(tip)]);
        }
        // The averaging methods can leave a node without any estimate.
        const bool none = method != kQAgePseudolike && run.estimates[size_t(v)] == 0;
        if (none)
            myprintf("%8s  %s\n", "-", taxa.c_str());
        else
            myprintf("%8.5f  %s\n", run.tree.age[size_t(v)], taxa.c_str());
        missing = missing || none;
    }
    if (missing) myprintf("\n(-: no quartet gave the node a valid estimate)\n");
    indentOutput(-4);
    if (method == kQAgePseudolike)
        myprintf("\ntheta = %.6g%s\nln pseudo-likelihood = %.6f\n", run.theta,
                 run.estTheta ? " (estimated)" : "", run.total);
}

int estimateNodeAgeProc(DataInfo* data) {
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    getTree(nullptr, 1, tree);
    QAgeRun run;
    int result = 0;
    if (!treeToAgeTree(tree, run.tree))
        result = errorMsg(0, "The species tree must be fully resolved (every node with two children).");
    const auto nTips =
        size_t(std::count_if(run.tree.taxon.begin(), run.tree.taxon.end(), [](int t) { return t >= 0; }));
    if (result == 0 && nTips < 4)
        result = errorMsg(0, "Node ages from quartets need a species tree of at least 4 taxa.");
    const int method = qAgeOpt.method;
    run.estTheta = qAgeOpt.estTheta;
    run.theta = qAgeOpt.userTheta;
    if (result == 0 && run.estTheta && method == kQAgeMoments4)
        result =
            errorMsg(0,
                     "Estimation of the theta parameter is not permitted with the method-of-moments-like "
                     "estimation of node ages ('%s=%s').\tEither specify 'theta=<value>' or use a different "
                     "setting for '%s'.\n",
                     "method", "moments4", "method");
    if (result == 0 && run.estTheta && method == kQAgeML4 && nTips != 4)
        result = errorMsg(
            0,
            "Estimation of the theta parameter is not permitted with maximum-likelihood estimation of "
            "node ages ('%s=%s') unless the species tree contains 4 taxa.\tEither specify "
            "'theta=<value>' or use a different setting for '%s'.\n",
            "method", "ML4", "method");
    if (result == 0 && method == kQAgePseudolike && qAgeOpt.sitePatProb == kSitePatMonteCarlo &&
        qAgeOpt.nlociForMC < 1)
        result = errorMsg(0, "The number of loci simulated per batch ('nlociForMC') must be at least 1.");
    const bool modelSource = method == kQAgePseudolike && qAgeOpt.sitePatProb != kSitePatExactJC;
    bool rawCounts = false; // the 256 counts of each quartet are scored
    std::vector<std::vector<uint8_t>> sets;
    std::vector<double> weights;
    if (result == 0) readTaxonSets(data, sets, weights);
    if (result == 0 && modelSource) {
        result = modelFromSettings(sets, weights, qAgeOpt.sitePatProb, run.model);
        if (result == 0 && qAgeOpt.sitePatProb == kSitePatExpectedBL) {
            // Eight gamma categories by generalised Laguerre quadrature.
            run.eblModel = createExpBrlenModel(run.model, 8);
            if (run.eblModel == nullptr) result = 1;
        }
        rawCounts =
            result == 0 && (qAgeOpt.sitePatProb == kSitePatMonteCarlo || !expBrlenModelIsJC(run.eblModel));
    }
    if (result == 0) {
        const bool distribute = qopt.ambigs == kAmbigsDistribute;
        for (const TreeQuartet& q : visitAllQuartets(run.tree)) {
            QuartetCounts qc{q, {}, {}, 0, {}};
            double counts[kQuartetPatterns];
            quartetPatternCounts(sets, weights, run.tree.taxon[size_t(q.a)], run.tree.taxon[size_t(q.b)],
                                 run.tree.taxon[size_t(q.c)], run.tree.taxon[size_t(q.d)], distribute, counts,
                                 &qc.N);
            poolPatternCounts(q.symmetric, counts, qc.n);
            if (rawCounts) qc.raw.assign(counts, counts + kQuartetPatterns);
            for (int i = 0; i < kQuartetPatterns; ++i)
                qc.type[patternType(i)] += counts[i];
            run.quartets.push_back(qc);
        }
        const auto empty = std::find_if(run.quartets.begin(), run.quartets.end(),
                                        [](const QuartetCounts& qc) { return !(qc.N > 0); });
        if (empty != run.quartets.end()) {
            const TreeQuartet& q = empty->q;
            int taxa[4] = {run.tree.taxon[size_t(q.a)], run.tree.taxon[size_t(q.b)],
                           run.tree.taxon[size_t(q.c)], run.tree.taxon[size_t(q.d)]};
            std::sort(taxa, taxa + 4);
            result = errorMsg(0,
                              "Taxa %s, %s, %s and %s have no site at which each of the four has a usable "
                              "state.\tMissing cells are left out, and with 'ambigs=missing' ambiguous ones.",
                              getTaxLabel(data, taxa[0]), getTaxLabel(data, taxa[1]),
                              getTaxLabel(data, taxa[2]), getTaxLabel(data, taxa[3]));
        }
    }
    if (result == 0) {
        if (method == kQAgeMoments4) {
            momentPass(run);
            if (std::none_of(run.estimates.begin(), run.estimates.end(), [](unsigned n) { return n > 0; }))
                result =
                    errorMsg(0,
                             "No quartet gives valid moment estimates of the node ages at theta=%g.\tThe "
                             "data may hold too few sites, or the tree may not fit them; try another "
                             "theta or 'method=ML4'.",
                             run.theta);
        } else if (method == kQAgeML4) {
            result = mlPass(run);
        } else {
            run.pooled = qAgeOpt.poolJC;
            run.source = qAgeOpt.sitePatProb;
            run.nloci = uint32_t(qAgeOpt.nlociForMC);
            run.pseudocount = qAgeOpt.pseudocount;
            run.nTaxa = int(data->nActive);
            result = pseudolikelihood(run, qAgeOpt.userTheta);
        }
    }
    if (result == 2) myprintf("\nEstimation of node ages canceled by user; the species tree is unchanged.\n");
    if (result == 0) reportAges(run, data, method);
    if (result == 0 && method == kQAgeML4 && run.unresolved > 0)
        warningMsg(0,
                   "The maximum-likelihood ages of %zu of the %zu quartets leave the quartet unresolved (the "
                   "branch that separates its two pairs has length 0); they are averaged in as estimated.",
                   run.unresolved, run.quartets.size());
    if (result == 0 && method == kQAgePseudolike) {
        // Branch lengths from the ages (coalescent units), stored with tree 1.
        std::vector<TreeNode*> records;
        std::vector<TreeNode*> stack;
        const TreeNode* top = tree->root;
        while (top->firstChild != nullptr && top->firstChild->nextSib == nullptr)
            top = top->firstChild;
        stack.push_back(const_cast<TreeNode*>(top));
        while (!stack.empty()) {
            TreeNode* v = stack.back();
            stack.pop_back();
            records.push_back(v);
            std::vector<TreeNode*> kids;
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
                kids.push_back(c);
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                stack.push_back(*it);
        }
        for (size_t i = 0; i < records.size(); ++i) {
            records[i]->age = run.tree.age[i];
            const int p = run.tree.parent[i];
            records[i]->brlen = p < 0 ? 0.0 : std::max(run.tree.age[size_t(p)] - run.tree.age[i], 0.0);
        }
        if (storeBranchLengths(getMainTreeBuffer(data), tree, 0, true, 6) == 0)
            setHaveUserBranchLengths(true);
    }
    destroyExpBrlenModel(run.eblModel);
    destroyTree(tree, 0);
    return result;
}

} // namespace

int doQAgeCmd() {
    if (!inMenuMode() && getCmdParams(kListQAge, nullptr, nullptr) <= 0) return 1;
    DataInfo* data = activeDataInfo();
    if (data == nullptr || requireCharData(data) != 0 || verifyNucleotideData(data, "QAge") != 0) return 1;
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    if (!areTreesRooted(nullptr))
        return errorMsg(0,
                        "Node ages can only be estimated on a rooted species tree, but the trees in memory "
                        "are unrooted.\tUse the \"RootTrees\" command to root them first.");
    if (checkInitDataInfo(data) != 0) return 1;
    setOutputActive(true);
    const int result = estimateNodeAgeProc(data);
    setOutputActive(false);
    return result;
}

int readThetaValue(int message, CmdParam* param, void* arg) {
    auto* kept = static_cast<KeptOptionText*>(param->variable);
    if (message != kParamMsgRead || kept == nullptr)
        return keepOptionTextWithFactory(message, param, arg, "estimate");
    char token[256];
    if (readToken(token, int(sizeof token)) < 0) return 1;
    if (std::strcmp(token, "-") == 0 || std::strcmp(token, "+") == 0) {
        // A sign is a token of its own: the number follows it.
        if (readToken(token + 1, int(sizeof token) - 1) < 0) return 1;
    }
    const size_t len = std::strlen(token);
    if (len > 0 && len <= 8 && strncasecmp(token, "estimate", len) == 0) {
        qAgeOpt.estTheta = true;
        std::snprintf(kept->text, sizeof kept->text, "estimate");
        return 0;
    }
    char* end = nullptr;
    const double value = std::strtod(token, &end);
    if (len == 0 || len > 16 || end == nullptr || *end != '\0' || !std::isfinite(value))
        return errMsgBadParamValue("theta", token, nullptr);
    if (value <= 0) return errorMsg(0, "The supplied theta value must be positive.");
    qAgeOpt.userTheta = value;
    qAgeOpt.estTheta = false;
    std::snprintf(kept->text, sizeof kept->text, "%.6g", value);
    return 0;
}
