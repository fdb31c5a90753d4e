#include "src/common/likelihood/mk_model.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/models/rate_variation.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/messages.h"

namespace {

// Values below this are scaled up (per pattern, all categories at once) so
// that a partial likelihood of a deep tree never underflows.
constexpr double kMkvScaleBelow = 1e-150;
// A site likelihood below this (after scaling) counts as zero.
constexpr double kMkvZeroLike = 1e-300;

// The state spaces of the prepared run.  Patterns 0 .. P-1 are the group's
// site patterns; P + d is the constant pattern of the d-th distinct pair of
// state count and site category (every taxon in the first state of its
// list): under a model partition each subset's model has its own
// probability of a variable character.  A pattern uses the CL categories
// catLo .. catHi-1 of its site category.
struct MkvPatterns {
    uint32_t nPatterns = 0;             // P
    uint32_t nStates = 0;               // n of the data
    std::vector<uint16_t> k;            // [P + D] states of each pattern
    std::vector<uint16_t> kIndex;       // [P + D] index d of the pattern's state count and site category
    std::vector<uint16_t> distinctK;    // [D]
    std::vector<uint32_t> distinctCat;  // [D] site category
    std::vector<uint32_t> catLo, catHi; // [D] CL categories
    std::vector<uint32_t> listOffset;   // [P + D] position of the pattern's list in lists
    std::vector<uint8_t> lists;         // observed state codes of each pattern, ascending
    std::vector<uint32_t> valueOffset;  // [P + D] first value of the pattern in one partial (category 0)
    uint32_t valuesPerCat = 0;          // sum of k over all patterns
};
MkvPatterns gMkv;

// One partial likelihood: for each pattern its k values per rate category
// (pattern-major, categories back to back), and a log scaler per pattern.
struct Partial {
    std::vector<double> v;
    std::vector<double> lnScale;
};
// Buffers of the pruning recursion, one per level in use; kept between
// evaluations so that nothing is allocated once they have grown.
std::vector<Partial> gPartials;

struct CatInfo {
    uint32_t K = 0;
    std::vector<double> rate, prob;
};

CatInfo categoriesOf(const ModelGroup* group) {
    CatInfo c;
    c.K = group->nClCats;
    c.rate.resize(c.K);
    c.prob.resize(c.K);
    for (uint32_t q = 0; q < c.K; ++q) {
        const Model* m = group->clCatModel[q];
        const MLRateInfo* info = m->rateInfo;
        c.rate[q] = getRateForClaCateg(int(q), group);
        c.prob[q] = info != nullptr ? info->probs[group->clCatRate[q]] : 1.0;
    }
    return c;
}

uint32_t totalPatterns() {
    return uint32_t(gMkv.k.size());
}

// Transition probabilities of every (state count, category) for one edge.
struct EdgeProbs {
    std::vector<double> same, diff; // [D * K]
};

void edgeProbs(double t, const CatInfo& cats, EdgeProbs* e) {
    const size_t D = gMkv.distinctK.size();
    e->same.resize(D * cats.K);
    e->diff.resize(D * cats.K);
    for (size_t d = 0; d < D; ++d)
        for (uint32_t q = gMkv.catLo[d]; q < gMkv.catHi[d]; ++q)
            mkvChgDv(gMkv.distinctK[d], t, cats.rate[q], &e->same[d * cats.K + q], &e->diff[d * cats.K + q],
                     nullptr, nullptr, nullptr, nullptr);
}

bool isSpecialRoot(const TreeNode* v) {
    return v->number < 0;
}

// A node whose own data enter its partial: a tip, or the root of the
// working tree (a tip holding the tree, or the special root, all missing).
bool hasTipData(const TreeNode* v) {
    return v->firstChild == nullptr || v->anc == nullptr;
}

// The partial's start: the node's tip vectors, or ones.
void initPartial(const TreeNode* v, const ModelGroup* group, uint32_t K, Partial* out) {
    const uint32_t P = gMkv.nPatterns, all = totalPatterns();
    out->v.assign(size_t(gMkv.valuesPerCat) * K, 1.0);
    out->lnScale.assign(all, 0.0);
    if (!hasTipData(v)) return;
    const uint8_t* codes = tipCodesForNode(v, group);
    const uint64_t* masks = group->patterns->cpats->codeMasks;
    for (uint32_t p = 0; p < all; ++p) {
        const uint32_t k = gMkv.k[p], d = gMkv.kIndex[p];
        double* x = out->v.data() + size_t(gMkv.valueOffset[p]) * K;
        if (p >= P) {
            // The constant pattern: every taxon in its first state.
            if (isSpecialRoot(v)) continue;
            for (uint32_t q = gMkv.catLo[d]; q < gMkv.catHi[d]; ++q)
                for (uint32_t j = 0; j < k; ++j)
                    x[q * k + j] = j == 0 ? 1.0 : 0.0;
            continue;
        }
        const uint64_t mask = masks[codes[p]];
        const uint8_t* list = gMkv.lists.data() + gMkv.listOffset[p];
        for (uint32_t j = 0; j < k; ++j) {
            const double present = (mask >> list[j]) & 1 ? 1.0 : 0.0;
            for (uint32_t q = gMkv.catLo[d]; q < gMkv.catHi[d]; ++q)
                x[q * k + j] = present;
        }
    }
}

// out *= P(t) child, per pattern and category; the child's scalers add in.
void multiplyIn(Partial* out, const Partial& child, const EdgeProbs& e, uint32_t K) {
    const uint32_t all = totalPatterns();
    for (uint32_t p = 0; p < all; ++p) {
        const uint32_t k = gMkv.k[p], d = gMkv.kIndex[p], lo = gMkv.catLo[d];
        double* x = out->v.data() + size_t(gMkv.valueOffset[p]) * K + size_t(lo) * k;
        const double* c = child.v.data() + size_t(gMkv.valueOffset[p]) * K + size_t(lo) * k;
        for (uint32_t q = lo; q < gMkv.catHi[d]; ++q, x += k, c += k) {
            const double ps = e.same[d * K + q], pd = e.diff[d * K + q];
            double sum = 0.0;
            for (uint32_t j = 0; j < k; ++j)
                sum += c[j];
            for (uint32_t j = 0; j < k; ++j)
                x[j] *= pd * sum + (ps - pd) * c[j];
        }
        out->lnScale[p] += child.lnScale[p];
    }
}

void rescale(Partial* out, uint32_t K) {
    const uint32_t all = totalPatterns();
    for (uint32_t p = 0; p < all; ++p) {
        const uint32_t k = gMkv.k[p], d = gMkv.kIndex[p];
        const uint32_t n = k * (gMkv.catHi[d] - gMkv.catLo[d]);
        double* x = out->v.data() + size_t(gMkv.valueOffset[p]) * K + size_t(gMkv.catLo[d]) * k;
        double top = 0.0;
        for (uint32_t j = 0; j < n; ++j)
            top = std::max(top, x[j]);
        if (top > 0.0 && top < kMkvScaleBelow) {
            for (uint32_t j = 0; j < n; ++j)
                x[j] /= top;
            out->lnScale[p] += std::log(top);
        }
    }
}

// Partial likelihood at v of everything reached from v without crossing
// the edge to `from`, into buffer `level` (deeper levels are scratch).
void computePartial(TreeNode* v, const TreeNode* from, const ModelGroup* group, const CatInfo& cats,
                    size_t level, EdgeProbs* probs) {
    if (gPartials.size() <= level + 1) gPartials.resize(level + 2);
    initPartial(v, group, cats.K, &gPartials[level]);
    auto visit = [&](TreeNode* u, double t) {
        computePartial(u, v, group, cats, level + 1, probs);
        edgeProbs(t, cats, probs);
        multiplyIn(&gPartials[level], gPartials[level + 1], *probs, cats.K);
    };
    for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        if (c != from) visit(c, getBranchLen(c));
    if (v->anc != nullptr && v->anc != from) visit(v->anc, getBranchLen(v));
    rescale(&gPartials[level], cats.K);
}

// Per pattern: L, L', L'' of the edge (scaled), summed over categories, and
// optionally each category's L; the log scaler of the pattern in lnScale.
struct EdgeSums {
    std::vector<double> L, d1, d2, lnScale;
    std::vector<double> byCat; // [pattern * K + q] when asked for
};

void edgeSums(const Partial& a, const Partial& b, double t, const CatInfo& cats, bool derivs, bool perCat,
              EdgeSums* s) {
    const uint32_t all = totalPatterns(), K = cats.K;
    s->L.assign(all, 0.0);
    s->d1.assign(all, 0.0);
    s->d2.assign(all, 0.0);
    s->lnScale.assign(all, 0.0);
    if (perCat) s->byCat.assign(size_t(all) * K, 0.0);
    for (uint32_t p = 0; p < all; ++p) {
        const uint32_t k = gMkv.k[p], d = gMkv.kIndex[p], lo = gMkv.catLo[d];
        const double* x = a.v.data() + size_t(gMkv.valueOffset[p]) * K + size_t(lo) * k;
        const double* y = b.v.data() + size_t(gMkv.valueOffset[p]) * K + size_t(lo) * k;
        for (uint32_t q = lo; q < gMkv.catHi[d]; ++q, x += k, y += k) {
            double sa = 0.0, sb = 0.0, sab = 0.0;
            for (uint32_t j = 0; j < k; ++j) {
                sa += x[j];
                sb += y[j];
                sab += x[j] * y[j];
            }
            double ps, pd, dps, dpd, d2ps, d2pd;
            mkvChgDv(k, t, cats.rate[q], &ps, &pd, &dps, &dpd, &d2ps, &d2pd);
            const double w = cats.prob[q] / k;
            const double lq = w * (pd * sa * sb + (ps - pd) * sab);
            s->L[p] += lq;
            if (perCat) s->byCat[size_t(p) * K + q] = lq;
            if (derivs) {
                s->d1[p] += w * (dpd * sa * sb + (dps - dpd) * sab);
                s->d2[p] += w * (d2pd * sa * sb + (d2ps - d2pd) * sab);
            }
        }
        s->lnScale[p] = a.lnScale[p] + b.lnScale[p];
    }
}

// The sums of the edge of node; false after a message (no data prepared).
bool sumsForEdge(TreeNode* node, ModelGroup* group, bool derivs, bool perCat, EdgeSums* s) {
    if (gMkv.k.empty() || node->anc == nullptr || group->patterns == nullptr ||
        group->patterns->cpats == nullptr) {
        errorMsg(0, "Internal error: the Mkv likelihood was asked for without prepared patterns.");
        return false;
    }
    const CatInfo cats = categoriesOf(group);
    EdgeProbs probs;
    computePartial(node, node->anc, group, cats, 0, &probs);
    Partial below = gPartials[0];
    computePartial(node->anc, node, group, cats, 0, &probs);
    edgeSums(below, gPartials[0], getBranchLen(node), cats, derivs, perCat, s);
    return true;
}

// The conditioning of each state count (and site category): Pvar = 1 - k Lc, D1 = k Lc'/Pvar,
// D2 = D1^2 + k Lc''/Pvar (Lc unscaled).
struct Conditioning {
    std::vector<double> pVar, D1, D2;
};

void conditioning(const EdgeSums& s, Conditioning* c) {
    const size_t D = gMkv.distinctK.size();
    c->pVar.assign(D, 1.0);
    c->D1.assign(D, 0.0);
    c->D2.assign(D, 0.0);
    for (size_t d = 0; d < D; ++d) {
        const uint32_t p = gMkv.nPatterns + uint32_t(d);
        const double K = gMkv.distinctK[d] * std::exp(s.lnScale[p]);
        c->pVar[d] = 1.0 - s.L[p] * K;
        c->D1[d] = s.d1[p] * K / c->pVar[d];
        c->D2[d] = c->D1[d] * c->D1[d] + K * s.d2[p] / c->pVar[d];
    }
}

int onlyFalse(const CLStep&) {
    return 0;
}
EvalResult notHere(const EvalStep&) {
    return EvalResult{-2.0, DBL_MAX, DBL_MAX};
}

} // namespace

void mkvChgDv(uint32_t k, double t, double r, double* pSame, double* pDiff, double* dSame, double* dDiff,
              double* d2Same, double* d2Diff) {
    if (k <= 1) {
        *pSame = 1.0;
        *pDiff = 0.0;
        if (dSame != nullptr) *dSame = *dDiff = *d2Same = *d2Diff = 0.0;
        return;
    }
    const double invK = 1.0 / k, beta = double(k) / double(k - 1), g = beta * r;
    const double e = std::exp(-g * t);
    *pSame = invK + (1.0 - invK) * e;
    *pDiff = invK - invK * e;
    if (dSame == nullptr) return;
    *dSame = -(1.0 - invK) * e * g;
    *d2Same = (1.0 - invK) * e * g * g;
    *dDiff = invK * e * g;
    *d2Diff = -invK * e * g * g;
}

void mkvChangeMatrix(Model* model, uint32_t k, double t, double** p) {
    double same = 1.0, diff = 0.0;
    mkvChgDv(k, t, 1.0, &same, &diff, nullptr, nullptr, nullptr, nullptr);
    const uint32_t n = uint32_t(numDataStates(model));
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            p[i][j] = i == j ? same : diff;
    if (model->pi != nullptr)
        for (uint32_t i = 0; i < k && i < model->nStates; ++i)
            model->pi[i] = 1.0 / k;
}

int findMkvStateRow(int code, const uint8_t* list, int k, int n) {
    if (k == n || code >= n) return code;
    for (int j = 0; j < k; ++j)
        if (list[j] == code) return j;
    return -1;
}

int initMkvPatterns(ModelGroup* group, bool fixedStateSpace) {
    freeMkvPatterns();
    const CompressedPatterns* cp = group->patterns != nullptr ? group->patterns->cpats : nullptr;
    if (cp == nullptr) return 1;
    const uint32_t P = cp->nPatterns, n = uint32_t(cp->nStates);
    const uint64_t all = n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
    gMkv.nPatterns = P;
    gMkv.nStates = n;
    std::vector<uint64_t> observed(P, 0);
    for (uint32_t p = 0; p < P; ++p) {
        if (fixedStateSpace) {
            observed[p] = all;
            continue;
        }
        uint64_t m = 0;
        for (int t = 0; t < cp->ntax; ++t) {
            const uint32_t c = cp->taxRows[t][p];
            if (c != n) m |= cp->codeMasks[c] & all; // fully missing cells add no state
        }
        observed[p] = m;
    }
    // The distinct (site category, state count) pairs, in that order.
    auto siteCatOf = [&](uint32_t p) { return group->nSiteCats > 1 ? group->patternSiteCat[p] : 0u; };
    std::vector<std::pair<uint32_t, uint32_t>> distinct;
    for (uint32_t p = 0; p < P; ++p) {
        const uint32_t k = uint32_t(__builtin_popcountll(observed[p]));
        if (k < 2) {
            freeMkvPatterns();
            return errorMsg(0, "A character with fewer than two observed states cannot be scored when "
                               "likelihoods are conditioned on character variability.");
        }
        distinct.emplace_back(siteCatOf(p), k);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    for (const auto& [g, k] : distinct) {
        gMkv.distinctCat.push_back(g);
        gMkv.distinctK.push_back(uint16_t(k));
        gMkv.catLo.push_back(group->siteCatFirstCl[g]);
        gMkv.catHi.push_back(group->siteCatFirstCl[g] + group->siteCatCats[g]);
    }
    const uint32_t D = uint32_t(distinct.size());
    for (uint32_t p = 0; p < P + D; ++p) {
        const uint64_t m = p < P ? observed[p] : (uint64_t{1} << gMkv.distinctK[p - P]) - 1;
        const uint32_t k = uint32_t(__builtin_popcountll(m));
        const std::pair<uint32_t, uint32_t> key{p < P ? siteCatOf(p) : gMkv.distinctCat[p - P], k};
        gMkv.k.push_back(uint16_t(k));
        gMkv.kIndex.push_back(
            uint16_t(std::lower_bound(distinct.begin(), distinct.end(), key) - distinct.begin()));
        gMkv.listOffset.push_back(uint32_t(gMkv.lists.size()));
        for (uint64_t b = m; b != 0; b &= b - 1)
            gMkv.lists.push_back(uint8_t(__builtin_ctzll(b)));
        gMkv.valueOffset.push_back(gMkv.valuesPerCat);
        gMkv.valuesPerCat += k;
    }
    return 0;
}

void freeMkvPatterns() {
    gMkv = MkvPatterns{};
    gPartials.clear();
}

uint32_t mkvPatternStates(uint32_t p) {
    return p < gMkv.nPatterns ? gMkv.k[p] : 0;
}

const uint8_t* mkvPatternStateList(uint32_t p) {
    return p < gMkv.nPatterns ? gMkv.lists.data() + gMkv.listOffset[p] : nullptr;
}

const MLKernelTable* mkvKernels() {
    static const MLKernelTable table{onlyFalse, onlyFalse, onlyFalse,   onlyFalse,
                                     notHere,   notHere,   "mkv-scalar"};
    return &table;
}

EvalResult mkvEvaluateEdge(TreeNode* node, ModelGroup* group, int mode) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = mode & 1, d1 = mode & 2, d2 = d1 && (mode & 4);
    EdgeSums s;
    if (!sumsForEdge(node, group, d1, false, &s)) return EvalResult{kLScoreNotScored, 0.0, 0.0};
    Conditioning c;
    conditioning(s, &c);
    const double* weights = group->patterns->cpats->patWeights;
    for (uint32_t p = 0; p < totalPatterns(); ++p) {
        if (s.L[p] < kMkvZeroLike) return EvalResult{kLScoreZeroLike, DBL_MAX, DBL_MAX};
        if (p >= gMkv.nPatterns) continue;
        const double w = weights[p];
        if (w == 0.0) continue;
        const uint32_t d = gMkv.kIndex[p];
        if (!(c.pVar[d] > 0.0)) return EvalResult{kLScoreZeroLike, DBL_MAX, DBL_MAX};
        if (wantL) r.negLnL -= (s.lnScale[p] + std::log(s.L[p] / c.pVar[d])) * w;
        if (!d1) continue;
        const double q = s.d1[p] / s.L[p];
        if (!(q <= 1e100)) continue;
        r.negDeriv1 -= (c.D1[d] + q) * w;
        if (d2) r.negDeriv2 -= (s.d2[p] / s.L[p] - q * q + c.D2[d]) * w;
    }
    return r;
}

int mkvSiteLikelihoods(TreeNode* node, ModelGroup* group, double* siteL, double* lnL, double** categ) {
    EdgeSums s;
    if (!sumsForEdge(node, group, false, categ != nullptr, &s)) return 1;
    Conditioning c;
    conditioning(s, &c);
    const uint32_t K = group->nClCats;
    for (uint32_t p = 0; p < gMkv.nPatterns; ++p) {
        const uint32_t d = gMkv.kIndex[p];
        const bool zero = !(s.L[p] > 0.0) || !(c.pVar[d] > 0.0);
        const double logL = zero ? -INFINITY : s.lnScale[p] + std::log(s.L[p] / c.pVar[d]);
        if (lnL != nullptr) lnL[p] = logL;
        if (siteL != nullptr) siteL[p] = zero ? 0.0 : std::exp(logL);
        if (categ == nullptr) continue;
        // The row holds the rate categories of the pattern's own model.
        const uint32_t lo = gMkv.catLo[d];
        for (uint32_t q = lo; q < gMkv.catHi[d]; ++q) {
            const double v = s.byCat[size_t(p) * K + q];
            categ[p][q - lo] = zero || v <= 0.0 ? 0.0 : std::exp(s.lnScale[p] + std::log(v / c.pVar[d]));
        }
    }
    return 0;
}
