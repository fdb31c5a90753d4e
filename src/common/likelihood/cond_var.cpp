#include "src/common/likelihood/cond_var.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "src/common/models/rate_variation.h"
#include "src/common/trees/tree.h"

namespace {

// Values of a partial below this are scaled up (per pattern), so that the
// constant patterns of a large tree never underflow.
constexpr double kScaleBelow = 1e-150;

// The length at which the model's matrices are taken as its fingerprint.
constexpr double kProbeLength = 0.1;

// The partial likelihoods of the n constant patterns at a node: pattern x,
// rate category q, state i at (x K + q) n + i; one log scaler per pattern.
struct Partial {
    std::vector<double> v;
    std::vector<double> lnScale;
};

// What the partials of one node were made from, and where they stand.
//   down: the partial at the node of its subtree (the edges below it);
//   up:   the partial at its ancestor of everything outside its subtree and
//         its own edge.
// A change of the length of edge u (between u and its ancestor) makes stale
// the down partials of u's proper ancestors and the up partials of every
// node whose subtree does not hold u.  Each evaluation compares the tree
// with its record (a pass over the nodes, no arithmetic) and counts the
// changes (below: those strictly inside the subtree, self: those of the
// node's own edge, and the total); the counts tell each partial whether a
// change it depends on happened since it was made: down is current while
// `below` is what it was made at, up while `total - below - self` is.  So a
// branch-length optimisation, which changes one length at a time, recomputes
// only the partials on the path between the edges it works on.
struct NodeState {
    const TreeNode* node;
    const TreeNode* firstChild;
    const TreeNode* nextSib;
    const TreeNode* anc;
    int32_t number;
    uint32_t parent; // index of the ancestor (kNone for the top)
    uint32_t firstChildAt, nextSibAt;
    double t; // length of the edge to the ancestor
    uint64_t below = 0, self = 0;
    uint64_t downAt = 0, upAt = 0;
    bool downMade = false, upMade = false;
};

constexpr uint32_t kNone = UINT32_MAX;

// The partials of one site category on the tree last evaluated (nodes in
// preorder from the top, the working root), valid for the model whose
// fingerprint (rates, frequencies, matrices at the probe length) they were
// made with.
struct SiteCatCache {
    const Model* model = nullptr;
    std::vector<double> fingerprint;
    const TreeNode* top = nullptr;
    std::vector<NodeState> nodes;
    std::unordered_map<const TreeNode*, uint32_t> indexOf;
    std::vector<Partial> down, up;
    std::vector<uint32_t> changed; // scratch: nodes whose edge length changed
    uint64_t total = 0;
    void forgetTree() {
        top = nullptr;
        nodes.clear();
        indexOf.clear();
    }
};

} // namespace

// The conditioning workspace of a group: the site category being worked on,
// its matrices, the partials kept for each site category, and the terms of
// the edge last prepared.  Each group has its own, so that runs on
// different threads do not share it.
struct CondVarWork {
    const Model* model = nullptr;
    int32_t rateClass = 0;
    uint32_t n = 0, K = 0;
    ChDvSet* sets = nullptr; // K sets of n x n
    uint32_t setsK = 0, setsN = 0;
    std::vector<SiteCatCache> cats;  // one per site category
    std::vector<double> fingerprint; // scratch of the current model's
    std::vector<CondVarTerms> terms; // one per site category
    ~CondVarWork() { deallocChDvSets(sets, setsK); }
};

namespace {

using Work = CondVarWork;

Work* workOf(ModelGroup* group) {
    if (group->condVarWork == nullptr) group->condVarWork = new (std::nothrow) CondVarWork;
    return group->condVarWork;
}

bool prepareSets(Work& w, uint32_t K, uint32_t n) {
    if (w.sets != nullptr && w.setsK == K && w.setsN == n) return true;
    w.sets = deallocChDvSets(w.sets, w.setsK);
    w.sets = allocChDvSets(K, n, n, false);
    w.setsK = w.sets != nullptr ? K : 0;
    w.setsN = n;
    return w.sets != nullptr;
}

// A node whose own data enter its partial: a tip, or the working root (a
// taxon holding the tree, or the special root whose data are missing).
bool hasTipData(const TreeNode* v) {
    return v->firstChild == nullptr || v->anc == nullptr;
}

bool holdsState(const TreeNode* v) {
    return hasTipData(v) && v->number >= 0;
}

void initPartial(const Work& w, const TreeNode* v, Partial* out) {
    const uint32_t n = w.n, K = w.K;
    const bool state = holdsState(v);
    out->v.assign(size_t(n) * K * n, state ? 0.0 : 1.0);
    out->lnScale.assign(n, 0.0);
    if (!state) return;
    for (uint32_t x = 0; x < n; ++x)
        for (uint32_t q = 0; q < K; ++q)
            out->v[(size_t(x) * K + q) * n + x] = 1.0;
}

// out *= P(r_q t) child, with P of every category in w.sets.
void multiplyIn(const Work& w, Partial* out, const Partial& child) {
    const uint32_t n = w.n, K = w.K;
    for (uint32_t x = 0; x < n; ++x) {
        for (uint32_t q = 0; q < K; ++q) {
            double* o = out->v.data() + (size_t(x) * K + q) * n;
            const double* c = child.v.data() + (size_t(x) * K + q) * n;
            double* const* P = w.sets[q].chg;
            for (uint32_t i = 0; i < n; ++i) {
                double s = 0.0;
                for (uint32_t j = 0; j < n; ++j)
                    s += P[i][j] * c[j];
                o[i] *= s;
            }
        }
        out->lnScale[x] += child.lnScale[x];
    }
}

void rescale(const Work& w, Partial* out) {
    const uint32_t n = w.n, block = w.K * n;
    for (uint32_t x = 0; x < n; ++x) {
        double* v = out->v.data() + size_t(x) * block;
        const double top = *std::max_element(v, v + block);
        if (top > 0.0 && top < kScaleBelow) {
            for (uint32_t j = 0; j < block; ++j)
                v[j] /= top;
            out->lnScale[x] += std::log(top);
        }
    }
}

// The fingerprint of the current model (w.model, w.rateClass) into
// w.fingerprint: everything the partials' matrices are made from, and the
// matrices themselves at the probe length.
void takeFingerprint(Work& w) {
    std::vector<double>& f = w.fingerprint;
    f.clear();
    const Model* m = w.model;
    f.push_back(double(w.n));
    f.push_back(double(w.K));
    f.push_back(double(w.rateClass));
    f.push_back(m->relRate);
    if (const MLRateInfo* ri = m->rateInfo; ri != nullptr) {
        f.push_back(double(ri->flags));
        f.push_back(double(ri->nCategs));
        f.insert(f.end(), ri->rates, ri->rates + ri->nRates);
    }
    if (m->pi != nullptr) f.insert(f.end(), m->pi, m->pi + w.n);
    const uint32_t filled = calcChgMatricesForSiteCat(m, kProbeLength, nullptr, w.rateClass, w.n, w.sets);
    for (uint32_t q = 0; q < filled && q < w.K; ++q)
        for (uint32_t i = 0; i < w.n; ++i)
            f.insert(f.end(), w.sets[q].chg[i], w.sets[q].chg[i] + w.n);
}

bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Records the tree whose working root is top, every partial to be made.
void takeTree(SiteCatCache& c, const TreeNode* top) {
    c.forgetTree();
    c.top = top;
    c.total = 0;
    std::vector<const TreeNode*> stack{top};
    while (!stack.empty()) {
        const TreeNode* v = stack.back();
        stack.pop_back();
        NodeState s{};
        s.node = v;
        s.firstChild = v->firstChild;
        s.nextSib = v->nextSib;
        s.anc = v->anc;
        s.number = v->number;
        s.parent = v->anc != nullptr ? c.indexOf.at(v->anc) : kNone;
        s.firstChildAt = s.nextSibAt = kNone;
        s.t = v->anc != nullptr ? getBranchLen(v) : 0.0;
        c.indexOf.emplace(v, uint32_t(c.nodes.size()));
        c.nodes.push_back(s);
        // Children pushed last to first, so that they come off in order.
        std::vector<const TreeNode*> kids;
        for (const TreeNode* u = v->firstChild; u != nullptr; u = u->nextSib)
            kids.push_back(u);
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    for (NodeState& s : c.nodes) {
        if (s.firstChild != nullptr) s.firstChildAt = c.indexOf.at(s.firstChild);
        if (s.nextSib != nullptr && s.anc != nullptr) s.nextSibAt = c.indexOf.at(s.nextSib);
    }
    c.down.resize(c.nodes.size());
    c.up.resize(c.nodes.size());
}

// Brings the record of the tree up to date with the tree whose working root
// is top: the same nodes and links count the length changes; anything else
// starts the record afresh.
void followTree(SiteCatCache& c, const TreeNode* top) {
    bool same = c.top == top && !c.nodes.empty();
    c.changed.clear();
    for (uint32_t i = 0; same && i < c.nodes.size(); ++i) {
        const NodeState& s = c.nodes[i];
        const TreeNode* v = s.node;
        same = v->firstChild == s.firstChild && v->anc == s.anc && v->number == s.number &&
               (s.anc == nullptr || v->nextSib == s.nextSib);
        if (same && s.anc != nullptr && !(getBranchLen(v) == s.t)) c.changed.push_back(i);
    }
    if (!same) {
        takeTree(c, top);
        return;
    }
    for (const uint32_t i : c.changed) {
        NodeState& s = c.nodes[i];
        s.t = getBranchLen(s.node);
        ++s.self;
        ++c.total;
        for (uint32_t a = s.parent; a != kNone; a = c.nodes[a].parent)
            ++c.nodes[a].below;
    }
}

void multiplyEdge(Work& w, Partial* out, double t, const Partial& child) {
    calcChgMatricesForSiteCat(w.model, t, nullptr, w.rateClass, w.n, w.sets);
    multiplyIn(w, out, child);
}

// The down partial of node i, made when stale.
const Partial& downOf(Work& w, SiteCatCache& c, uint32_t i) {
    if (c.nodes[i].downMade && c.nodes[i].downAt == c.nodes[i].below) return c.down[i];
    for (uint32_t u = c.nodes[i].firstChildAt; u != kNone; u = c.nodes[u].nextSibAt)
        downOf(w, c, u);
    Partial& p = c.down[i];
    initPartial(w, c.nodes[i].node, &p);
    for (uint32_t u = c.nodes[i].firstChildAt; u != kNone; u = c.nodes[u].nextSibAt)
        multiplyEdge(w, &p, c.nodes[u].t, c.down[u]);
    rescale(w, &p);
    c.nodes[i].downMade = true;
    c.nodes[i].downAt = c.nodes[i].below;
    return p;
}

// The up partial of node i (not the top), made when stale: at its ancestor
// a, the ancestor's own data, its other children's subtrees and, across a's
// edge, a's up partial, in that order.
const Partial& upOf(Work& w, SiteCatCache& c, uint32_t i) {
    const uint64_t at = c.total - c.nodes[i].below - c.nodes[i].self;
    if (c.nodes[i].upMade && c.nodes[i].upAt == at) return c.up[i];
    const uint32_t a = c.nodes[i].parent;
    for (uint32_t u = c.nodes[a].firstChildAt; u != kNone; u = c.nodes[u].nextSibAt)
        if (u != i) downOf(w, c, u);
    if (c.nodes[a].parent != kNone) upOf(w, c, a);
    Partial& p = c.up[i];
    initPartial(w, c.nodes[a].node, &p);
    for (uint32_t u = c.nodes[a].firstChildAt; u != kNone; u = c.nodes[u].nextSibAt)
        if (u != i) multiplyEdge(w, &p, c.nodes[u].t, c.down[u]);
    if (c.nodes[a].parent != kNone) multiplyEdge(w, &p, c.nodes[a].t, c.up[a]);
    rescale(w, &p);
    c.nodes[i].upMade = true;
    c.nodes[i].upAt = at;
    return p;
}

} // namespace

bool condVarTermsForEdge(TreeNode* node, ModelGroup* group, uint32_t g, bool derivs, CondVarTerms* out) {
    *out = CondVarTerms{};
    if (!group->condOnVar || node == nullptr || node->anc == nullptr || g >= group->nSiteCats) return true;
    Work* work = workOf(group);
    if (work == nullptr) return false;
    Work& w = *work;
    w.model = group->siteCatModel[g];
    w.rateClass = int32_t(group->siteCatRate[g]);
    w.n = group->nStates;
    w.K = group->siteCatCats[g];
    if (w.model == nullptr || w.n == 0 || w.K == 0 || !prepareSets(w, w.K, w.n)) return false;
    const Partial* belowP = nullptr;
    const Partial* aboveP = nullptr;
    try {
        if (w.cats.size() < group->nSiteCats) w.cats.resize(group->nSiteCats);
        SiteCatCache& c = w.cats[g];
        // Partials made with another model are dropped.
        takeFingerprint(w);
        if (c.model != w.model || !sameValues(c.fingerprint, w.fingerprint)) {
            c.forgetTree();
            c.model = w.model;
            c.fingerprint.swap(w.fingerprint);
        }
        const TreeNode* top = node;
        while (top->anc != nullptr)
            top = top->anc;
        followTree(c, top);
        const auto found = c.indexOf.find(node);
        if (found == c.indexOf.end()) return false;
        belowP = &downOf(w, c, found->second);
        aboveP = &upOf(w, c, found->second);
    } catch (const std::bad_alloc&) {
        w.cats.clear();
        return false;
    }
    const Partial& below = *belowP;
    const Partial& above = *aboveP;
    const uint32_t n = w.n, K = w.K;
    // Weighted matrices pi_i w_q P_ij(r_q t) and their derivatives.
    calcPiMforSiteCat(w.model, getBranchLen(node), nullptr, w.rateClass, n, w.sets);
    double pc = 0.0, pc1 = 0.0, pc2 = 0.0;
    for (uint32_t x = 0; x < n; ++x) {
        double L = 0.0, L1 = 0.0, L2 = 0.0;
        for (uint32_t q = 0; q < K; ++q) {
            const double* a = below.v.data() + (size_t(x) * K + q) * n;
            const double* b = above.v.data() + (size_t(x) * K + q) * n;
            const ChDvSet& set = w.sets[q];
            for (uint32_t i = 0; i < n; ++i) {
                if (a[i] == 0.0) continue;
                double s = 0.0, s1 = 0.0, s2 = 0.0;
                for (uint32_t j = 0; j < n; ++j) {
                    s += set.chg[i][j] * b[j];
                    if (derivs) {
                        s1 += set.deriv1[i][j] * b[j];
                        s2 += set.deriv2[i][j] * b[j];
                    }
                }
                L += a[i] * s;
                L1 += a[i] * s1;
                L2 += a[i] * s2;
            }
        }
        const double S = std::exp(below.lnScale[x] + above.lnScale[x]);
        pc += L * S;
        pc1 += L1 * S;
        pc2 += L2 * S;
    }
    const double D = 1.0 - pc;
    if (!(D > 0.0) || !std::isfinite(D)) return false;
    out->D = D;
    if (derivs) {
        out->T1 = pc1 / D;
        out->T2 = out->T1 * out->T1 + pc2 / D;
    }
    return true;
}

bool prepareCondVarTerms(TreeNode* node, ModelGroup* group, bool derivs, const CondVarTerms** terms) {
    *terms = nullptr;
    if (!group->condOnVar) return true;
    Work* w = workOf(group);
    if (w == nullptr) return false;
    w->terms.assign(group->nSiteCats, CondVarTerms{});
    for (uint32_t g = 0; g < group->nSiteCats; ++g)
        if (!condVarTermsForEdge(node, group, g, derivs, &w->terms[g])) return false;
    *terms = w->terms.data();
    return true;
}

void releaseCondVarWork(ModelGroup* group) {
    if (group == nullptr) return;
    delete group->condVarWork;
    group->condVarWork = nullptr;
}

double condVarDivisor(TreeNode* root, ModelGroup* group, uint32_t g) {
    if (group == nullptr || !group->condOnVar || root == nullptr || root->firstChild == nullptr) return 1.0;
    CondVarTerms t;
    return condVarTermsForEdge(root->firstChild, group, g, false, &t) ? t.D : 1.0;
}
