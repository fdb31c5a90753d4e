#include "src/common/likelihood/ancestral_ml.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/cond_var.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/site_likes.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/safe_math.h"

namespace {

bool gReconstructing = false;

// The results of the last reconstruction.
struct ReconStore {
    ModelGroup* group = nullptr;
    uint32_t rows = 0, P = 0, n = 0;
    int32_t firstNumber = 0;      // number of the first internal node (row 0)
    std::vector<int8_t> states;   // [rows][P]; -1 none
    std::vector<float> probs;     // [P][rows][n] marginal probabilities (allProbs), -1 none
    std::vector<double> patProb;  // [P] likelihood of the pattern with the reconstructed states
    std::vector<double> siteLike; // [P] site likelihoods
    std::vector<double> siteLnL;  // [P] their logarithms
    bool done = false;
};
ReconStore gRecon;

// Patterns whose largest value falls below this are rescaled.
constexpr double kReconRescale = 1e-100;

// Conditional likelihoods of the reconstruction: per node record and
// direction P x K x n values and one log scaler per pattern.
struct ReconWork {
    Tree* tree;
    ModelGroup* group;
    const CompressedPatterns* cp;
    uint32_t n, K, P;
    TreeNode* T;                  // the root tip, or the root record of a rooted tree
    TreeNode* R;                  // T's child: the top node
    bool rootTip;                 // T is a taxon (unrooted tree held at a tip)
    std::vector<double> mats;     // [node][category] n x n
    std::vector<double> catProbs; // [K]
    // Under a model partition each pattern has its subset's model and only
    // its rate categories, the CL categories cLo .. cHi-1 (all K without).
    std::vector<const Model*> patModel;           // [P]
    std::vector<uint32_t> patLo, patHi;           // [P]
    std::vector<std::vector<double>> down, above; // per node: P*K*n
    std::vector<std::vector<double>> gDown, gAbove;
    std::vector<double> tipT;   // [P][n] indicator of the root tip's states
    std::vector<int8_t> states; // [node][P] the states of every internal node, rows or not
    // The Mk model: each pattern in the space of its own k states (its
    // states the first k of the n values), the two transition
    // probabilities of each edge, category and distinct k.
    bool mk = false;
    std::vector<uint32_t> kOf;    // [P]
    std::vector<uint32_t> kIndex; // [P] position of kOf[p] in distinctK
    std::vector<uint32_t> distinctK;
    std::vector<double> mkSame, mkDiff; // [node][category][distinct k]

    size_t idx(const TreeNode* v) const { return size_t(v - tree->nodes); }
    size_t block() const { return size_t(K) * n; }
    uint32_t k(uint32_t p) const { return mk ? kOf[p] : n; }
    const Model* model(uint32_t p) const { return patModel[p]; }
    uint32_t cLo(uint32_t p) const { return patLo[p]; }
    uint32_t cHi(uint32_t p) const { return patHi[p]; }
    double freq(uint32_t p, uint32_t j) const { return mk ? 1.0 / kOf[p] : patModel[p]->pi[j]; }
    // The transition probability from state i to state j across v's edge.
    double prob(const TreeNode* v, uint32_t c, uint32_t p, uint32_t i, uint32_t j) const {
        if (!mk) return mats[((idx(v) * K + c) * n + i) * n + j];
        const size_t at = (idx(v) * K + c) * distinctK.size() + kIndex[p];
        return i == j ? mkSame[at] : mkDiff[at];
    }
    // The tip's states of pattern p in the pattern's state space.
    uint64_t mask(const TreeNode* tip, uint32_t p) const {
        const uint64_t m = cp->codeMasks[tipCodesForNode(tip, group)[p]];
        if (!mk) return m;
        const uint8_t* list = mkvPatternStateList(p);
        uint64_t bits = 0;
        for (uint32_t j = 0; j < kOf[p]; ++j)
            if ((m >> list[j]) & 1) bits |= uint64_t(1) << j;
        return bits;
    }
    bool isInternal(const TreeNode* v) const { return v->firstChild != nullptr && !(rootTip && v == T); }
    int8_t& state(const TreeNode* v, uint32_t p) { return states[idx(v) * P + p]; }
};

void rescaleBlock(double* x, size_t len, double* g) {
    double largest = 0.0;
    for (size_t k = 0; k < len; ++k)
        largest = std::max(largest, x[k]);
    if (largest > 0.0 && largest < kReconRescale) {
        for (size_t k = 0; k < len; ++k)
            x[k] /= largest;
        *g += std::log(largest);
    }
}

// Rescales the values of pattern p in its own rate categories (the others
// of its block are not used).
void rescalePattern(const ReconWork& w, double* values, uint32_t p, double* g) {
    rescaleBlock(values + p * w.block() + size_t(w.cLo(p)) * w.n, size_t(w.cHi(p) - w.cLo(p)) * w.n, g);
}

// The message of node w to its ancestor through w's edge, multiplied into
// out (P x K x n over the ancestor's states): sum (or, with maxProduct, max)
// over w's states y of P[x][y] * X_w[y], X_w w's indicator (tip) or values.
void multiplyMessage(ReconWork& w, const TreeNode* node, const std::vector<double>* values, bool maxProduct,
                     double* out) {
    const uint32_t n = w.n;
    std::vector<double> tipVec(n);
    for (uint32_t p = 0; p < w.P; ++p) {
        const uint32_t k = w.k(p);
        const double* X = nullptr;
        if (values == nullptr) {
            const uint64_t m = w.mask(node, p);
            for (uint32_t j = 0; j < n; ++j)
                tipVec[j] = (m >> j) & 1 ? 1.0 : 0.0;
        }
        for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c) {
            X = values != nullptr ? values->data() + p * w.block() + size_t(c) * n : tipVec.data();
            double* o = out + p * w.block() + size_t(c) * n;
            // Values outside the pattern's state space stay 0.
            for (uint32_t i = k; i < n; ++i)
                o[i] = 0.0;
            for (uint32_t i = 0; i < k; ++i) {
                double s = 0.0;
                for (uint32_t j = 0; j < k; ++j) {
                    const double v = w.prob(node, c, p, i, j) * X[j];
                    // A tip's ambiguous codes are sums even in the max pass.
                    s = maxProduct && values != nullptr ? std::max(s, v) : s + v;
                }
                o[i] *= s;
            }
        }
    }
}

// The root tip's message to R through R's edge, multiplied into out: the
// sum over the root tip's states y of P_R[x][y].
void multiplyRootTipMessage(ReconWork& w, double* out) {
    const uint32_t n = w.n;
    for (uint32_t p = 0; p < w.P; ++p) {
        const uint64_t m = w.mask(w.T, p);
        const uint32_t k = w.k(p);
        for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c) {
            double* o = out + p * w.block() + size_t(c) * n;
            for (uint32_t i = 0; i < n; ++i) {
                double s = 0.0;
                for (uint32_t j = 0; j < k && i < k; ++j)
                    if ((m >> j) & 1) s += w.prob(w.R, c, p, i, j);
                o[i] *= s;
            }
        }
    }
}

// Builds the matrices of every edge and category.
void buildMatrices(ReconWork& w) {
    const uint32_t n = w.n, K = w.K;
    if (w.mk) {
        const size_t D = w.distinctK.size();
        w.mkSame.assign(size_t(w.tree->capacityNodes) * K * D, 1.0);
        w.mkDiff.assign(size_t(w.tree->capacityNodes) * K * D, 0.0);
        for (TreeNode* v = w.R; v != nullptr; v = v->next)
            for (uint32_t c = 0; c < K; ++c)
                for (size_t d = 0; d < D; ++d) {
                    const size_t at = (w.idx(v) * K + c) * D + d;
                    mkvChgDv(w.distinctK[d], getBranchLen(v), getRateForClaCateg(int(c), w.group),
                             &w.mkSame[at], &w.mkDiff[at], nullptr, nullptr, nullptr, nullptr);
                }
        return;
    }
    w.mats.assign(size_t(w.tree->capacityNodes) * K * n * n, 0.0);
    std::vector<double*> rows(n);
    for (TreeNode* v = w.R; v != nullptr; v = v->next) {
        for (uint32_t c = 0; c < K; ++c) {
            double* m = w.mats.data() + (w.idx(v) * K + c) * size_t(n) * n;
            for (uint32_t i = 0; i < n; ++i)
                rows[i] = m + size_t(i) * n;
            calcChgMatrix(nullptr, w.group->clCatModel[c],
                          getRateForClaCateg(int(c), w.group) * getBranchLen(v), false, n, rows.data());
        }
    }
}

// Down values of every internal node (postorder), sum- or max-product.
void computeDown(ReconWork& w, bool maxProduct) {
    const size_t len = size_t(w.P) * w.block();
    for (TreeNode* v = w.tree->seqTail; v != nullptr; v = v->prev) {
        if (!w.isInternal(v)) continue;
        std::vector<double>& out = w.down[w.idx(v)];
        std::vector<double>& g = w.gDown[w.idx(v)];
        out.assign(len, 1.0);
        g.assign(w.P, 0.0);
        // The joint pass treats the root tip as a neighbour of R.
        if (maxProduct && v == w.R && w.rootTip) multiplyRootTipMessage(w, out.data());
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const bool internal = w.isInternal(c);
            multiplyMessage(w, c, internal ? &w.down[w.idx(c)] : nullptr, maxProduct, out.data());
            if (internal)
                for (uint32_t p = 0; p < w.P; ++p)
                    g[p] += w.gDown[w.idx(c)][p];
        }
        for (uint32_t p = 0; p < w.P; ++p)
            rescalePattern(w, out.data(), p, &g[p]);
    }
}

// above[q][x] = Pr(data outside q's subtree | q = x), every internal node
// (preorder; with onlyTop R alone): through R's edge from the root tip (1
// at the top of a rooted tree), or from q's ancestor u: the messages of q's
// siblings times above[u].
void computeAbove(ReconWork& w, bool onlyTop) {
    const size_t len = size_t(w.P) * w.block();
    for (TreeNode* q = w.R; q != nullptr; q = q->next) {
        if (!w.isInternal(q)) continue;
        std::vector<double>& out = w.above[w.idx(q)];
        std::vector<double>& g = w.gAbove[w.idx(q)];
        g.assign(w.P, 0.0);
        if (q == w.R) {
            out.assign(len, 1.0);
            if (w.rootTip) multiplyRootTipMessage(w, out.data());
            if (onlyTop) return;
            continue;
        }
        // At the ancestor u: above[u] and the siblings, then through q's edge.
        TreeNode* u = q->anc;
        std::vector<double> atU(w.above[w.idx(u)]);
        std::vector<double> gU(w.gAbove[w.idx(u)]);
        for (TreeNode* s = u->firstChild; s != nullptr; s = s->nextSib) {
            if (s == q) continue;
            const bool internal = w.isInternal(s);
            multiplyMessage(w, s, internal ? &w.down[w.idx(s)] : nullptr, false, atU.data());
            if (internal)
                for (uint32_t p = 0; p < w.P; ++p)
                    gU[p] += w.gDown[w.idx(s)][p];
        }
        out.assign(len, 1.0);
        multiplyMessage(w, q, &atU, false, out.data());
        for (uint32_t p = 0; p < w.P; ++p) {
            g[p] = gU[p];
            rescalePattern(w, out.data(), p, &g[p]);
        }
    }
}

double pinvOf(const Model* model) {
    const MLRateInfo* info = model->rateInfo;
    if (getConstLForSiteCateg(model, doingMLdistances()) == nullptr || info == nullptr) return 0.0;
    return info->pinv;
}

uint64_t commonStates(const ReconWork& w, uint32_t p) {
    uint64_t common = ~uint64_t(0);
    for (int32_t t = 0; t < w.cp->ntax; ++t)
        common &= w.cp->codeMasks[w.cp->taxRows[t][p]];
    return common;
}

// The invariable-site part of a state in the domain rescaled by g.
double invarPart(double pinv, bool inCommon, double g) {
    if (pinv == 0.0 || !inCommon) return 0.0;
    if (g == 0.0) return pinv;
    return -g < -kExpSafeBound ? 0.0 : pinv * std::exp(std::min(-g, kExpSafeBound));
}

// The probability of a variable pattern under conditioning on variability;
// the Mk model's values are kept unconditioned (its conditioning depends on
// the pattern's number of states and cancels in every ratio shown).
double variableDivisor(const ReconWork& w) {
    return !w.mk && w.group->condOnVar ? condVarDivisor(w.tree->root, w.group, 0) : 1.0;
}

int rowOf(const TreeNode* v) {
    return v->number - gRecon.firstNumber;
}

// The site likelihoods from the top node's arrays: the sum over its states
// of the marginal scores, back from the rescaled domain.
void computeSiteLikes(ReconWork& w) {
    const uint32_t n = w.n;
    const double lnDivisor = std::log(variableDivisor(w));
    for (uint32_t p = 0; p < w.P; ++p) {
        const double pinv = pinvOf(w.model(p));
        const double* d = w.down[w.idx(w.R)].data() + p * w.block();
        const double* a = w.above[w.idx(w.R)].data() + p * w.block();
        const double g = w.gDown[w.idx(w.R)][p] + w.gAbove[w.idx(w.R)][p];
        const uint64_t common = pinv != 0.0 ? commonStates(w, p) : 0;
        double sum = 0.0;
        for (uint32_t j = 0; j < w.k(p); ++j) {
            double s = 0.0;
            for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c)
                s += w.catProbs[c] * d[size_t(c) * n + j] * a[size_t(c) * n + j];
            sum += (s + invarPart(pinv, (common >> j) & 1, g)) * w.freq(p, j);
        }
        const double lnL = sum > 0.0 ? std::log(sum) + g - lnDivisor : -INFINITY;
        gRecon.siteLnL[p] = lnL;
        gRecon.siteLike[p] = sum > 0.0 ? std::exp(lnL) : 0.0;
    }
}

// Marginal states (and with allProbs their probabilities) of every internal node.
void marginalPass(ReconWork& w, bool writeStates, bool allProbs) {
    const uint32_t n = w.n;
    const double lnDivisor = std::log(variableDivisor(w));
    std::vector<double> A(n);
    for (TreeNode* q = w.R; q != nullptr; q = q->next) {
        if (!w.isInternal(q)) continue;
        // The root record of a tree rooted on an edge has no row.
        const int row = rowOf(q);
        const bool hasRow = row >= 0 && uint32_t(row) < gRecon.rows;
        for (uint32_t p = 0; p < w.P; ++p) {
            const double pinv = pinvOf(w.model(p));
            const double* d = w.down[w.idx(q)].data() + p * w.block();
            const double* a = w.above[w.idx(q)].data() + p * w.block();
            const double g = w.gDown[w.idx(q)][p] + w.gAbove[w.idx(q)][p];
            const uint64_t common = pinv != 0.0 ? commonStates(w, p) : 0;
            int best = 0;
            std::fill(A.begin(), A.end(), 0.0);
            for (uint32_t j = 0; j < w.k(p); ++j) {
                double s = 0.0;
                for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c)
                    s += w.catProbs[c] * d[size_t(c) * n + j] * a[size_t(c) * n + j];
                A[j] = (s + invarPart(pinv, (common >> j) & 1, g)) * w.freq(p, j);
                if (A[j] > A[size_t(best)]) best = int(j);
            }
            if (writeStates) w.state(q, p) = int8_t(best);
            if (writeStates && hasRow) gRecon.states[size_t(row) * w.P + p] = int8_t(best);
            if (allProbs && hasRow)
                for (uint32_t j = 0; j < n; ++j) {
                    const double lp =
                        A[j] > 0.0 ? std::log(A[j]) + g - gRecon.siteLnL[p] - lnDivisor : -INFINITY;
                    gRecon.probs[(size_t(p) * gRecon.rows + size_t(row)) * n + j] =
                        lp < -kExpSafeBound ? 0.0f : float(std::exp(lp));
                }
        }
    }
}

// Joint states: the max-product values from computeDown(maxProduct), traced
// back from R.
void jointTraceback(ReconWork& w) {
    const uint32_t n = w.n;
    const double divisor = variableDivisor(w);
    std::vector<double> B(n);
    for (TreeNode* v = w.R; v != nullptr; v = v->next) {
        if (!w.isInternal(v)) continue;
        const int row = rowOf(v);
        const bool hasRow = row >= 0 && uint32_t(row) < gRecon.rows;
        for (uint32_t p = 0; p < w.P; ++p) {
            const double pinv = pinvOf(w.model(p));
            const double* J = w.down[w.idx(v)].data() + p * w.block();
            const double g = w.gDown[w.idx(v)][p];
            const uint64_t common = v == w.R && pinv != 0.0 ? commonStates(w, p) : 0;
            const int a = v == w.R ? -1 : w.state(v->anc, p);
            int best = 0;
            std::fill(B.begin(), B.end(), 0.0);
            for (uint32_t j = 0; j < w.k(p); ++j) {
                double s = 0.0;
                for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c) {
                    const double f = a < 0 ? 1.0 : w.prob(v, c, p, uint32_t(a), j);
                    s += w.catProbs[c] * f * J[size_t(c) * n + j];
                }
                B[j] = a < 0 ? w.freq(p, j) * (invarPart(pinv, (common >> j) & 1, g) + s) : s;
                if (B[j] > B[size_t(best)]) best = int(j);
            }
            w.state(v, p) = int8_t(best);
            if (hasRow) gRecon.states[size_t(row) * w.P + p] = int8_t(best);
            if (v == w.R) gRecon.patProb[p] = B[size_t(best)] * exp_safe(g) / divisor;
        }
    }
}

// The probability of each pattern jointly with its marginal states: the
// product of the edge factors at the reconstructed (or observed) states.
void marginalStateProbs(ReconWork& w) {
    const uint32_t K = w.K;
    const double divisor = variableDivisor(w);
    std::vector<double> Rc(K);
    for (uint32_t p = 0; p < w.P; ++p) {
        const double pinv = pinvOf(w.model(p));
        std::fill(Rc.begin(), Rc.end(), 1.0);
        auto stateOf = [&](const TreeNode* v) { return int(w.state(v, p)); };
        for (TreeNode* d = w.R; d != nullptr; d = d->next) {
            const TreeNode* e = d->anc;
            if (d == w.R && !w.rootTip) continue; // the top of a rooted tree has no edge
            for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c) {
                double f = 0.0;
                if (!w.isInternal(d) || (w.rootTip && e == w.T)) {
                    // One end observed: the sum over its states.
                    const TreeNode* tip = !w.isInternal(d) ? d : e;
                    const int s = !w.isInternal(d) ? stateOf(e) : stateOf(d);
                    const uint64_t m = w.mask(tip, p);
                    for (uint32_t j = 0; j < w.k(p); ++j)
                        if ((m >> j) & 1) f += w.prob(d, c, p, uint32_t(s), j);
                } else {
                    f = w.prob(d, c, p, uint32_t(stateOf(e)), uint32_t(stateOf(d)));
                }
                Rc[c] *= f;
            }
        }
        double h = pinv != 0.0 && commonStates(w, p) != 0 ? pinv : 0.0;
        for (uint32_t c = w.cLo(p); c < w.cHi(p); ++c)
            h += w.catProbs[c] * Rc[c];
        gRecon.patProb[p] = h * w.freq(p, uint32_t(stateOf(w.R))) / divisor;
    }
}

} // namespace

void setReconstructingForML(bool on) {
    gReconstructing = on;
}

bool reconstructingForML() {
    return gReconstructing;
}

namespace {

// The storage for rows internal-node rows.
int allocStore(ModelGroup* group, uint32_t rows) {
    if (group == nullptr || group->patterns == nullptr || group->patterns->cpats == nullptr) return 0;
    const CompressedPatterns* cp = group->patterns->cpats;
    gRecon.group = group;
    gRecon.P = cp->nPatterns;
    gRecon.n = group->nStates;
    gRecon.rows = std::max<uint32_t>(rows, 1);
    gRecon.done = false;
    try {
        gRecon.states.assign(size_t(gRecon.rows) * gRecon.P, int8_t(-1));
        gRecon.patProb.assign(gRecon.P, 0.0);
        gRecon.siteLike.assign(gRecon.P, 0.0);
        gRecon.siteLnL.assign(gRecon.P, 0.0);
        if (ml.allProbs)
            gRecon.probs.assign(size_t(gRecon.P) * gRecon.rows * gRecon.n, -1.0f);
        else
            gRecon.probs.clear();
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        deallocMLRecon(group);
        return checkMemoryError();
    }
    return 0;
}

} // namespace

int allocMLRecon(ModelGroup* group) {
    // Internal nodes are numbered from the tip count on: a rooted tree of n
    // taxa uses up to n of them.
    const CompressedPatterns* cp =
        group != nullptr && group->patterns != nullptr ? group->patterns->cpats : nullptr;
    return allocStore(group, cp != nullptr && cp->ntax > 0 ? uint32_t(cp->ntax) : 1);
}

void deallocMLRecon(ModelGroup*) {
    gRecon = ReconStore{};
}

bool reconDone() {
    return gRecon.done;
}

void findReconstruction(Tree* tree, ModelGroup* group, DataInfo*) {
    gRecon.done = false;
    if (tree == nullptr || tree->root == nullptr || group == nullptr || group->kernelTable == nullptr ||
        group->clCatModel == nullptr || group->patterns == nullptr || group->patterns->cpats == nullptr)
        return;
    const uint32_t rows = std::max<uint32_t>(tree->maxTips, uint32_t(group->patterns->cpats->ntax));
    if (gRecon.group != group || gRecon.P != group->nPatterns || gRecon.rows < rows ||
        (ml.allProbs && gRecon.probs.empty()))
        if (allocStore(group, rows) != 0) return;
    checkTraversalSeq(tree);
    ReconWork w{};
    w.tree = tree;
    w.group = group;
    w.cp = group->patterns->cpats;
    w.n = group->nStates;
    w.K = group->nClCats;
    w.P = group->nPatterns;
    w.T = tree->root;
    w.R = tree->root->firstChild;
    w.rootTip = tree->root->number >= 0 && uint32_t(tree->root->number) < tree->maxTips;
    // A rooted tree hangs from its root record through one child; a tree
    // rooted for output may hang from a node of two or more children.
    if (!w.rootTip && w.R != nullptr && w.R->nextSib != nullptr) w.R = tree->root;
    if (w.R == nullptr || !w.isInternal(w.R)) return;
    w.states.assign(size_t(tree->capacityNodes) * w.P, int8_t(0));
    w.mk = group->kind == kModelMkv;
    if (w.mk) {
        w.kOf.resize(w.P);
        w.kIndex.resize(w.P);
        for (uint32_t p = 0; p < w.P; ++p) {
            const uint32_t k = std::min(mkvPatternStates(p), w.n);
            if (k < 1 || mkvPatternStateList(p) == nullptr) return;
            w.kOf[p] = k;
            auto at = std::find(w.distinctK.begin(), w.distinctK.end(), k);
            if (at == w.distinctK.end()) at = w.distinctK.insert(w.distinctK.end(), k);
            w.kIndex[p] = uint32_t(at - w.distinctK.begin());
        }
    }
    gRecon.firstNumber = int32_t(tree->maxTips);
    w.catProbs.resize(w.K);
    for (uint32_t c = 0; c < w.K; ++c) {
        const MLRateInfo* info = group->clCatModel[c]->rateInfo;
        w.catProbs[c] = info != nullptr ? info->probs[group->clCatRate[c]] : 1.0;
    }
    w.patModel.resize(w.P);
    w.patLo.resize(w.P);
    w.patHi.resize(w.P);
    for (uint32_t p = 0; p < w.P; ++p) {
        const uint32_t g = group->nSiteCats > 1 ? group->patternSiteCat[p] : 0;
        w.patModel[p] = group->siteCatModel[g];
        w.patLo[p] = group->siteCatFirstCl[g];
        w.patHi[p] = group->siteCatFirstCl[g] + group->siteCatCats[g];
    }
    w.down.resize(tree->capacityNodes);
    w.above.resize(tree->capacityNodes);
    w.gDown.resize(tree->capacityNodes);
    w.gAbove.resize(tree->capacityNodes);
    buildMatrices(w);
    const bool joint = ml.recon == 1;
    const bool allProbs = ml.allProbs && !gRecon.probs.empty();
    const bool marginal = !joint || allProbs;
    computeDown(w, false);
    computeAbove(w, !marginal);
    computeSiteLikes(w);
    if (marginal) {
        marginalPass(w, !joint, allProbs);
        if (!joint) marginalStateProbs(w);
    }
    if (joint) {
        computeDown(w, true);
        jointTraceback(w);
    }
    gRecon.done = true;
}

int reconStateOf(int32_t number, uint32_t p) {
    const int32_t row = number - gRecon.firstNumber;
    if (!gRecon.done || row < 0 || uint32_t(row) >= gRecon.rows || p >= gRecon.P) return -1;
    return gRecon.states[size_t(row) * gRecon.P + p];
}

double reconProbOf(int32_t number, uint32_t p, uint32_t s) {
    const int32_t row = number - gRecon.firstNumber;
    if (!gRecon.done || gRecon.probs.empty() || row < 0 || uint32_t(row) >= gRecon.rows || p >= gRecon.P ||
        s >= gRecon.n)
        return -1.0;
    return gRecon.probs[(size_t(p) * gRecon.rows + size_t(row)) * gRecon.n + s];
}

double reconPatternProb(uint32_t p) {
    return gRecon.done && p < gRecon.P ? gRecon.patProb[p] : 0.0;
}

double reconSiteLike(uint32_t p) {
    return gRecon.done && p < gRecon.P ? gRecon.siteLike[p] : 0.0;
}

void showMLBaseProbs(Tree* tree, ModelGroup* group, DataInfo* data) {
    if (tree == nullptr || group == nullptr || data == nullptr || !gRecon.done || gRecon.probs.empty())
        return;
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint32_t n = gRecon.n;
    myprintf("\nMarginal probabilities of each base assignment\n\n");
    myprintf("  Site    Node       ");
    if (n == 2) {
        myprintf("A + G    C + T\n");
        tableLine(35, 0);
    } else {
        myprintf("    A        C        G        T\n");
        tableLine(53, 0);
    }
    // The internal node records of the tree in node-number order.
    std::vector<const TreeNode*> nodes;
    for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
        const TreeNode* v = &tree->nodes[i];
        if (v->firstChild == nullptr || v->number < gRecon.firstNumber) continue;
        if (v->anc != nullptr || countChildren(v) >= 3) nodes.push_back(v);
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const TreeNode* a, const TreeNode* b) { return a->number < b->number; });
    for (uint32_t c = 0; c < data->nchar && !getAbortedStatus(); ++c) {
        const uint32_t flags = data->charFlags[c];
        if (!(flags & kCharNucleotide) || (flags & kCharExcluded)) continue;
        const int32_t p = c < cp->nchar ? cp->charToPattern[c] : -1;
        if (p < 0) continue; // a character without data has no pattern
        bool first = true;
        for (const TreeNode* v : nodes) {
            if (first)
                myprintf("%6d%8d   ", int(c + 1), int(nodeNum(tree, v)));
            else
                myprintf("%14d   ", int(nodeNum(tree, v)));
            first = false;
            for (uint32_t s = 0; s < n; ++s)
                myprintf("%9.5f", reconProbOf(v->number, uint32_t(p), s));
            myprintf("\n");
        }
    }
}

int64_t getAncStateFromMLRecon(DataInfo* data, const TreeNode* node, uint32_t character) {
    ModelGroup* group = gRecon.group;
    if (data == nullptr || node == nullptr || group == nullptr || group->patterns == nullptr) return -1;
    const CompressedPatterns* cp = group->patterns->cpats;
    if (cp == nullptr || character >= cp->nchar || node->number < 0) return -1;
    const int32_t p = cp->charToPattern[character];
    if (p < 0 || uint32_t(p) >= cp->nPatterns) return -1;
    int code;
    if (node->number < gRecon.firstNumber) {
        if (node->number >= cp->ntax) return -1;
        code = cp->taxRows[node->number][p];
    } else {
        code = reconStateOf(node->number, uint32_t(p));
        if (code < 0) return -1;
        // The Mk model's states are positions in the pattern's own states.
        if (group->kind == kModelMkv) {
            const uint8_t* list = mkvPatternStateList(uint32_t(p));
            if (list == nullptr || uint32_t(code) >= mkvPatternStates(uint32_t(p))) return -1;
            return int64_t(uint64_t(1) << list[code]);
        }
    }
    if (code == int(gRecon.n)) return -1;
    return int64_t(cp->codeMasks[code]);
}
