#include "src/common/likelihood/ml_eval.h"

#include <cfloat>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "zek/io/messages.h"

namespace {

// The evaluation matrices of the run: K sets of nCodes x n, contiguous.
struct EvalSets {
    ChDvSet* sets = nullptr;
    uint32_t k = 0, rows = 0, n = 0;
};
EvalSets gEvalSets;

ChDvSet* evalSetsFor(const ModelGroup* group) {
    const uint32_t k = group->nClCats, rows = group->nCodes, n = group->nStates;
    if (gEvalSets.sets == nullptr || gEvalSets.k != k || gEvalSets.rows != rows || gEvalSets.n != n) {
        gEvalSets.sets = deallocChDvSets(gEvalSets.sets, gEvalSets.k);
        gEvalSets.sets = allocChDvSets(k, rows, n, false);
        gEvalSets.k = gEvalSets.sets != nullptr ? k : 0;
        gEvalSets.rows = rows;
        gEvalSets.n = n;
    }
    return gEvalSets.sets;
}

EvalResult failed() {
    return EvalResult{-2.0, DBL_MAX, DBL_MAX};
}

const TipRowCodes* groupTipCodes(const ModelGroup* group) {
    return tipRowCodesForGroup(group);
}

} // namespace

EvalResult evaluateEdge(TreeNode* node, ModelGroup* group, int mode) {
    if (group->kernelTable == nullptr) {
        errorMsg(0, "Likelihoods of models conditioned on character variability cannot be computed yet.");
        return EvalResult{kLScoreNotScored, 0.0, 0.0};
    }
    if (group->kind == kModelMkv) return mkvEvaluateEdge(node, group, mode);
    if (updateCLforEdge(node, group) < 0) return EvalResult{kLScoreNotScored, 0.0, 0.0};
    const Model* model = group->clCatModel[0];
    const uint32_t n = group->nStates;
    const bool tipNode = isTipLikeNode(node) && node->anc != nullptr;
    const bool tipAnc = node->anc->anc == nullptr;
    if (tipNode && tipAnc) {
        errorMsg(0, "Likelihoods of trees of two taxa cannot be computed yet.");
        return EvalResult{kLScoreNotScored, 0.0, 0.0};
    }
    ChDvSet* sets = evalSetsFor(group);
    if (sets == nullptr) return EvalResult{kLScoreNotScored, 0.0, 0.0};
    const bool rescaling = rescalingCLs() && ((mode & 1) || group->hasInvarSites);
    EvalStep s{};
    s.weights = group->patterns->cpats->patWeights;
    s.constL = getConstLForSiteCateg(model, doingMLdistances());
    s.nCats = group->nClCats;
    s.nStates = n;
    s.statePad = group->statePad;
    s.patLo = 0;
    s.patHi = group->nPatterns;
    s.mode = mode;
    s.divisor = group->pVar;
    s.corr1 = group->pVarD1;
    s.corr2 = group->pVarD2;
    s.matStride = group->nCodes * n;
    const double t = getBranchLen(node);
    EvalResult r;
    if (tipNode || tipAnc) {
        CondLikeArray* x = nullptr;
        TreeNode* tip = getTipAndNontipCLA(node, &x);
        calcPiMforSiteCat(model, t, groupTipCodes(group), -1, n, sets);
        s.near = x->data;
        s.tip = tipCodesForNode(tip, group);
        s.rescA = getRescalers(x, rescaling);
        s.M[0] = sets[0].chg[0];
        s.M[1] = sets[0].deriv1[0];
        s.M[2] = sets[0].deriv2[0];
        r = group->kernelTable->eval1(s);
    } else {
        calcPiMforSiteCat(model, t, nullptr, -1, n, sets);
        auto* up = static_cast<CondLikeArray*>(node->upCLA);
        auto* down = static_cast<CondLikeArray*>(node->downCLA);
        s.near = up->data;
        s.far = down->data;
        s.rescA = getRescalers(up, rescaling);
        s.rescB = getRescalers(down, rescaling);
        s.M[0] = sets[0].chg[0];
        s.M[1] = sets[0].deriv1[0];
        s.M[2] = sets[0].deriv2[0];
        r = group->kernelTable->eval0(s);
    }
    return r;
}

double evalLikeUnrooted(TreeNode* node, ModelGroup* group) {
    return evaluateEdge(node, group, 1).negLnL;
}

EvalResult evaluateDerivatives(TreeNode* node, ModelGroup* group, bool second) {
    EvalResult r = evaluateEdge(node, group, second ? 6 : 2);
    if (r.negLnL == kLScoreNotScored) return failed();
    return r;
}

double scoreTreeFixedLengths(Tree* tree, ModelGroup* group) {
    resetCLAs(group, tree, true);
    TreeNode* node = tree->root->firstChild;
    if (node == nullptr) return kLScoreNotScored;
    const double score = evalLikeUnrooted(node, group);
    return score == -2.0 ? kLScoreZeroLike : score;
}
