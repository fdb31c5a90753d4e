// The likelihood of each site pattern on a scored tree, and each rate
// category's share of it: the evaluator of the edge below the root's first
// child run over one pattern (and one category) at a time, with weight 1.
#include <cmath>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/lscores.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"

// Fills siteL, and lnL if it is given, with one value per pattern. If categ is given, categ[p]
// needs a slot for each rate category plus one in front when the model has an invariable part.
// Returns 0, or 1 when a precondition or an allocation fails.
int calcSiteLikelihoods(ModelGroup* group, Tree* tree, double* siteL, double* lnL, double** categ) {
    if (group == nullptr || group->kernelTable == nullptr || tree == nullptr || tree->root == nullptr)
        return 1;
    // The evaluation reads the tree held at a tip; a tree left rooted by the
    // optimisation is unrooted (its basal lengths joined) and its arrays
    // are computed anew.
    TreeNode* r = tree->root;
    if (!(r >= tree->tips && r < tree->tips + tree->nTips)) {
        derootTree(tree, nullptr, 1);
        setTraversalSeq(tree);
        resetCLAs(group, tree, true);
    } else if (!usingFixedMLBranchLengths()) {
        // With optimised lengths the arrays are computed anew; with fixed lengths those left by
        // the scoring can be used as they are.
        resetCLAs(group, tree, true);
    }
    TreeNode* node = tree->root->firstChild;
    if (node == nullptr || updateCLforEdge(node, group) < 0) return 1;
    const Model* model = group->clCatModel[0];
    const uint32_t n = group->nStates, K = group->nClCats;
    ChDvSet* sets = allocChDvSets(K, group->nCodes, n, false);
    if (sets == nullptr) return 1;
    const bool tipNode = isTipLikeNode(node) && node->anc != nullptr;
    // The tree is held at a tip, so an ancestor that has no ancestor itself is the root and counts
    // as the tip end of the edge.
    const bool tipAnc = node->anc->anc == nullptr;
    const bool rescaling = rescalingCLs();
    // Weights of 1 make the evaluator return the value of a single pattern, not one multiplied by
    // how often the pattern occurs.
    const std::vector<double> ones(group->nPatterns, 1.0);
    EvalStep s{};
    s.weights = ones.data();
    s.constL = getConstLForSiteCateg(model, doingMLdistances());
    s.nCats = K;
    s.nStates = n;
    s.statePad = group->statePad;
    s.mode = 1;
    s.divisor = group->pVar;
    s.corr1 = group->pVarD1;
    s.corr2 = group->pVarD2;
    s.matStride = group->nCodes * n;
    const double t = getBranchLen(node);
    EvalFxn eval = nullptr;
    // With a tip at either end, one side is read from tip codes and the other from its conditional
    // array; otherwise the edge is evaluated from the arrays on both sides.
    if (tipNode || tipAnc) {
        CondLikeArray* x = nullptr;
        TreeNode* tip = getTipAndNontipCLA(node, &x);
        calcPiMforSiteCat(model, t, tipRowCodesForGroup(group), -1, n, sets);
        s.near = x->data;
        s.tip = tipCodesForNode(tip, group);
        s.rescA = getRescalers(x, rescaling);
        eval = group->kernelTable->eval1;
    } else {
        calcPiMforSiteCat(model, t, nullptr, -1, n, sets);
        auto* up = static_cast<CondLikeArray*>(node->upCLA);
        auto* down = static_cast<CondLikeArray*>(node->downCLA);
        s.near = up->data;
        s.far = down->data;
        s.rescA = getRescalers(up, rescaling);
        s.rescB = getRescalers(down, rescaling);
        eval = group->kernelTable->eval0;
    }
    // The matrices of category 0 serve as base pointers; category q lies q * matStride entries
    // further on.
    s.M[0] = sets[0].chg[0];
    s.M[1] = sets[0].deriv1[0];
    s.M[2] = sets[0].deriv2[0];
    // Values per pattern. With 4 categories and a statePad of 4 a block has 16, so category 1 of
    // pattern 2 starts at 2 * 16 + 4 = 36.
    const uint32_t block = K * s.statePad;
    const bool invarSlot = s.constL != nullptr;
    for (uint32_t p = 0; p < group->nPatterns; ++p) {
        EvalStep one = s;
        // The whole-pattern call keeps the base pointers and selects p by its range. The
        // per-category calls below move the pointers and use the range 0 to 1.
        one.patLo = p;
        one.patHi = p + 1;
        const EvalResult r = eval(one);
        // A result of -2 is the evaluator's mark for zero likelihood and must not be taken as a
        // logarithm.
        const bool zero = r.negLnL == -2.0 || !std::isfinite(r.negLnL);
        const double logL = zero ? -INFINITY : -r.negLnL;
        if (lnL != nullptr) lnL[p] = logL;
        siteL[p] = zero ? 0.0 : std::exp(logL);
        if (categ == nullptr) continue;
        // Each category alone: the arrays and matrices of category q, one
        // block, the pattern's own rescalers.
        uint32_t slot = 0;
        // The invariable part takes slot 0 and the categories follow, so four categories fill
        // slots 1 to 4.
        if (invarSlot) categ[p][slot++] = s.constL[p];
        for (uint32_t q = 0; q < K; ++q, ++slot) {
            EvalStep c = s;
            c.nCats = 1;
            c.patLo = 0;
            c.patHi = 1;
            // Without this the invariable part would be added to the share of each category.
            c.constL = nullptr;
            c.weights = ones.data();
            c.near = s.near + size_t(p) * block + size_t(q) * s.statePad;
            if (s.far != nullptr) c.far = s.far + size_t(p) * block + size_t(q) * s.statePad;
            if (s.tip != nullptr) c.tip = s.tip + p;
            c.rescA = s.rescA != nullptr ? s.rescA + p : nullptr;
            c.rescB = s.rescB != nullptr ? s.rescB + p : nullptr;
            for (int d = 0; d < 3; ++d)
                c.M[d] = s.M[d] + size_t(q) * s.matStride;
            const EvalResult rq = eval(c);
            categ[p][slot] = rq.negLnL == -2.0 || !std::isfinite(rq.negLnL) ? 0.0 : std::exp(-rq.negLnL);
        }
    }
    deallocChDvSets(sets, K);
    return 0;
}
