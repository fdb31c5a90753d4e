#include "src/common/likelihood/cond_var.h"

#include <algorithm>
#include <cmath>
#include <new>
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

// The partial likelihoods of the n constant patterns at a node: pattern x,
// rate category q, state i at (x K + q) n + i; one log scaler per pattern.
struct Partial {
    std::vector<double> v;
    std::vector<double> lnScale;
};

} // namespace

// The conditioning workspace of a group: the site category being worked on,
// its matrices and partials, and the terms of the edge last prepared.  Each
// group has its own, so that runs on different threads do not share it.
struct CondVarWork {
    const Model* model = nullptr;
    int32_t rateClass = 0;
    uint32_t n = 0, K = 0;
    ChDvSet* sets = nullptr; // K sets of n x n
    uint32_t setsK = 0, setsN = 0;
    std::vector<Partial> levels;     // one per level of the recursion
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

void initPartial(const Work& w, const TreeNode* v, Partial* out) {
    const uint32_t n = w.n, K = w.K;
    const bool state = hasTipData(v) && v->number >= 0;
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

// The partial at v of everything reached from v without crossing the edge
// to `from`, into w.levels[level] (deeper levels are scratch).
void computePartial(Work& w, const TreeNode* v, const TreeNode* from, size_t level) {
    if (w.levels.size() <= level + 1) w.levels.resize(level + 2);
    initPartial(w, v, &w.levels[level]);
    auto visit = [&](const TreeNode* u, double t) {
        computePartial(w, u, v, level + 1);
        calcChgMatricesForSiteCat(w.model, t, nullptr, w.rateClass, w.n, w.sets);
        multiplyIn(w, &w.levels[level], w.levels[level + 1]);
    };
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        if (c != from) visit(c, getBranchLen(c));
    if (v->anc != nullptr && v->anc != from) visit(v->anc, getBranchLen(v));
    rescale(w, &w.levels[level]);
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
    computePartial(w, node, node->anc, 0);
    const Partial below = w.levels[0];
    computePartial(w, node->anc, node, 0);
    const Partial& above = w.levels[0];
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
