#include "src/common/likelihood/ml_eval.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/cond_var.h"
#include "src/common/likelihood/eval_accumulate.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_spectral.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/messages.h"
#include "zek/numeric/rate_diag.h"
#include "zek/numeric/safe_math.h"
#include "zek/thread/thread_group.h"

namespace {

// The evaluation matrices of the run: K sets of nCodes x n, contiguous.
struct EvalSets {
    ChDvSet* sets = nullptr;
    uint32_t k = 0, rows = 0, n = 0;
    bool single = false; // with float copies
};
EvalSets gEvalSets;

ChDvSet* evalSetsFor(const ModelGroup* group) {
    uint32_t k = 1;
    for (uint32_t g = 0; g < group->nSiteCats; ++g)
        k = std::max(k, group->siteCatCats[g]);
    const uint32_t rows = group->nCodes, n = group->nStates;
    const bool single = claIsSinglePrecision(group);
    if (gEvalSets.sets == nullptr || gEvalSets.k != k || gEvalSets.rows != rows || gEvalSets.n != n ||
        gEvalSets.single != single) {
        gEvalSets.sets = deallocChDvSets(gEvalSets.sets, gEvalSets.k);
        gEvalSets.sets = allocChDvSets(k, rows, n, single);
        gEvalSets.k = gEvalSets.sets != nullptr ? k : 0;
        gEvalSets.rows = rows;
        gEvalSets.n = n;
        gEvalSets.single = single;
    }
    return gEvalSets.sets;
}

EvalResult failed() {
    return EvalResult{-2.0, DBL_MAX, DBL_MAX};
}

const TipRowCodes* groupTipCodes(const ModelGroup* group) {
    return tipRowCodesForGroup(group);
}

// The edge of a tree of two taxa: both ends are tips.  The tip-shaped
// evaluation matrices give the row of node's code; the other tip's code
// picks the column, summed over its states for an ambiguity code and over
// every state for missing data.  cond: the conditioning terms of each site
// category (null: the likelihoods are not conditioned).
EvalResult eval2Tip(TreeNode* node, ModelGroup* group, int mode, ChDvSet* sets, const CondVarTerms* cond) {
    const uint32_t n = group->nStates;
    const TipRowCodes* rows = groupTipCodes(group);
    const uint8_t* near = tipCodesForNode(node, group);
    const uint8_t* far = tipCodesForNode(node->anc, group);
    const double* weights = group->patterns->cpats->patWeights;
    const bool wantL = mode & 1, d1 = mode & 2, d2 = d1 && (mode & 4);
    EvalResult r{0.0, 0.0, 0.0};
    for (uint32_t g = 0; g < group->nSiteCats; ++g) {
        const Model* model = group->siteCatModel[g];
        const uint32_t K = group->siteCatCats[g];
        calcPiMforSiteCat(model, getBranchLen(node), rows, int32_t(group->siteCatRate[g]), n, sets);
        const double* constL = getConstLForSiteCateg(model, doingMLdistances());
        for (uint32_t p = group->siteCatStart[g]; p < group->siteCatStart[g + 1]; ++p) {
            const double w = weights[p];
            if (w == 0.0) continue;
            const uint32_t c1 = near[p], c2 = far[p];
            const uint8_t* members = c2 > n ? rows->codeMembers[c2] : nullptr;
            double L[3] = {0.0, 0.0, 0.0};
            for (uint32_t q = 0; q < K; ++q) {
                const double* M[3] = {sets[q].chg[c1], sets[q].deriv1[c1], sets[q].deriv2[c1]};
                for (int d = 0; d < 3; ++d) {
                    if (c2 < n) {
                        L[d] += M[d][c2];
                    } else if (c2 == n) {
                        for (uint32_t j = 0; j < n; ++j)
                            L[d] += M[d][j];
                    } else {
                        for (uint32_t m = 1; m <= members[0]; ++m)
                            L[d] += M[d][members[m]];
                    }
                }
            }
            const CondVarTerms c = cond != nullptr ? cond[g] : CondVarTerms{};
            if (updateEvalResult(wantL, d1, d2, L[0], L[1], L[2], 0.0, w, constL ? constL[p] : 0.0, c.D, c.T1,
                                 c.T2, &r))
                return r;
        }
    }
    return r;
}

// What the edge evaluation needs of each precision: the step type, the
// array values and rescalers of that type, the evaluation matrices in that
// type and the evaluators.  Single precision: float matrices and
// rescalers, sums widened per category (the float kernels).
template <typename T> struct EvalPrecision;
template <> struct EvalPrecision<double> {
    using Step = EvalStep;
    static const double* values(const CondLikeArray* cla) { return cla->data; }
    static const double* rescalers(CondLikeArray* cla, bool rescaling) {
        return getRescalers(cla, rescaling);
    }
    static void matrices(const ChDvSet* sets, const double** M) {
        M[0] = sets[0].chg[0];
        M[1] = sets[0].deriv1[0];
        M[2] = sets[0].deriv2[0];
    }
    static EvalFxn evaluator(const MLKernelTable* k, bool tip) { return tip ? k->eval1 : k->eval0; }
};
template <> struct EvalPrecision<float> {
    using Step = EvalStepSP;
    static const float* values(const CondLikeArray* cla) { return cla->fdata; }
    static const float* rescalers(CondLikeArray* cla, bool rescaling) {
        return getRescalersSP(cla, rescaling);
    }
    static void matrices(const ChDvSet* sets, const float** M) {
        M[0] = sets[0].fChg[0];
        M[1] = sets[0].fDeriv1[0];
        M[2] = sets[0].fDeriv2[0];
    }
    static EvalFxnSP evaluator(const MLKernelTable* k, bool tip) { return tip ? k->eval1SP : k->eval0SP; }
};

// The edge of node with at most one tip end, over the run's arrays of
// element type T.  One evaluation per site category, each with its
// model's matrices over its own patterns; the sums add up.  cond as for
// eval2Tip.
template <typename T>
EvalResult evaluateArrays(TreeNode* node, ModelGroup* group, int mode, ChDvSet* sets, bool tipEdge,
                          const CondVarTerms* cond) {
    using P = EvalPrecision<T>;
    const uint32_t n = group->nStates;
    const bool rescaling = rescalingCLs() && ((mode & 1) || group->hasInvarSites);
    const double t = getBranchLen(node);
    CondLikeArray* near = nullptr;
    CondLikeArray* far = nullptr;
    const uint8_t* tip = nullptr;
    if (tipEdge) {
        tip = tipCodesForNode(getTipAndNontipCLA(node, &near), group);
    } else {
        near = static_cast<CondLikeArray*>(node->upCLA);
        far = static_cast<CondLikeArray*>(node->downCLA);
    }
    const T* rescA = P::rescalers(near, rescaling);
    const T* rescB = P::rescalers(far, rescaling);
    EvalResult r{0.0, 0.0, 0.0};
    for (uint32_t g = 0; g < group->nSiteCats; ++g) {
        const uint32_t lo = group->siteCatStart[g], hi = group->siteCatStart[g + 1];
        if (hi == lo) continue;
        const Model* model = group->siteCatModel[g];
        const double* constL = getConstLForSiteCateg(model, doingMLdistances());
        typename P::Step s{};
        s.weights = group->patterns->cpats->patWeights + lo;
        s.constL = constL != nullptr ? constL + lo : nullptr;
        s.nCats = group->siteCatCats[g];
        s.nStates = n;
        s.statePad = group->statePad;
        s.patLo = 0;
        s.patHi = hi - lo;
        s.mode = mode;
        const CondVarTerms c = cond != nullptr ? cond[g] : CondVarTerms{};
        s.divisor = c.D;
        s.corr1 = c.T1;
        s.corr2 = c.T2;
        s.matStride = group->nCodes * n;
        s.near = P::values(near) + group->siteCatOffset[g];
        s.rescA = rescA != nullptr ? rescA + lo : nullptr;
        calcPiMforSiteCat(model, t, tip != nullptr ? groupTipCodes(group) : nullptr,
                          int32_t(group->siteCatRate[g]), n, sets);
        P::matrices(sets, s.M);
        if (tip != nullptr) {
            s.tip = tip + lo;
        } else {
            s.far = P::values(far) + group->siteCatOffset[g];
            s.rescB = rescB != nullptr ? rescB + lo : nullptr;
        }
        const EvalResult part = runEvalTasks(group, P::evaluator(group->kernelTable, tip != nullptr), s);
        if (part.negLnL == -2.0 && part.negDeriv1 == DBL_MAX) return part;
        r.negLnL += part.negLnL;
        r.negDeriv1 += part.negDeriv1;
        r.negDeriv2 += part.negDeriv2;
    }
    return r;
}

// The values of one pattern's block of an array as doubles: the array's own
// values, or in single precision the floats widened into scratch.
const double* patternBlock(const CondLikeArray* cla, size_t at, uint32_t count,
                           std::vector<double>* scratch) {
    if (cla->data != nullptr) return cla->data + at;
    if (scratch->size() < count) scratch->resize(count);
    for (uint32_t i = 0; i < count; ++i)
        (*scratch)[i] = double(cla->fdata[at + i]);
    return scratch->data();
}

// Rescaler p of an array in either precision (0 without rescalers).
double rescalerAt(CondLikeArray* cla, bool rescaling, uint32_t p) {
    if (const double* r = getRescalers(cla, rescaling)) return r[p];
    if (const float* r = getRescalersSP(cla, rescaling)) return double(r[p]);
    return 0.0;
}

// rescalerAt for many patterns of one array: the rescalers found once.
struct Rescalers {
    const double* d;
    const float* f;
    Rescalers() : d(nullptr), f(nullptr) {}
    Rescalers(CondLikeArray* cla, bool rescaling)
        : d(getRescalers(cla, rescaling)), f(d == nullptr ? getRescalersSP(cla, rescaling) : nullptr) {}
    double at(uint32_t p) const { return d != nullptr ? d[p] : f != nullptr ? double(f[p]) : 0.0; }
};

// out[p] = r.at(p) for p in [lo, hi), the kind of rescalers chosen once.
void copyRescalers(const Rescalers& r, uint32_t lo, uint32_t hi, double* out) {
    if (r.d != nullptr)
        std::memcpy(out + lo, r.d + lo, (hi - lo) * sizeof(double));
    else if (r.f != nullptr)
        for (uint32_t p = lo; p < hi; ++p)
            out[p] = double(r.f[p]);
    else
        std::fill(out + lo, out + hi, 0.0);
}

// out[p] = the sum of both ends' rescalers of pattern p in [lo, hi); two
// float rescalers are added in float, as the evaluators do.  A missing
// end's zero is still added (it turns a negative zero into zero, as the
// sum of every pattern did).  The kinds are chosen once, not per pattern.
template <typename R> void addRescalers(const R* a, const R* b, uint32_t lo, uint32_t hi, double* out) {
    if (a != nullptr && b != nullptr)
        for (uint32_t p = lo; p < hi; ++p)
            out[p] = double(a[p] + b[p]);
    else if (a != nullptr || b != nullptr)
        for (const R* r = a != nullptr ? a : b; lo < hi; ++lo)
            out[lo] = double(r[lo] + R(0));
    else
        std::fill(out + lo, out + hi, 0.0);
}

void addRescalers(const Rescalers& a, const Rescalers& b, bool single, uint32_t lo, uint32_t hi,
                  double* out) {
    if (single && a.d == nullptr && b.d == nullptr)
        addRescalers(a.f, b.f, lo, hi, out);
    else if (!single && a.f == nullptr && b.f == nullptr)
        addRescalers(a.d, b.d, lo, hi, out);
    else
        for (uint32_t p = lo; p < hi; ++p)
            out[p] = single ? double(float(a.at(p)) + float(b.at(p))) : a.at(p) + b.at(p);
}

} // namespace

EvalResult evaluateEdge(TreeNode* node, ModelGroup* group, int mode) {
    if (group->kernelTable == nullptr) {
        errorMsg(0, "Likelihoods of models conditioned on character variability cannot be computed yet.");
        return EvalResult{kLScoreNotScored, 0.0, 0.0};
    }
    if (group->kind == kModelMkv) return mkvEvaluateEdge(node, group, mode);
    if (updateCLforEdge(node, group) < 0) return EvalResult{kLScoreNotScored, 0.0, 0.0};
    const bool tipNode = isTipLikeNode(node) && node->anc != nullptr;
    const bool tipAnc = node->anc->anc == nullptr;
    // The conditioning on variability of each site category (no division
    // without it), prepared on the calling thread in the group's workspace.
    const CondVarTerms* cond = nullptr;
    if (!prepareCondVarTerms(node, group, (mode & 2) != 0, &cond)) return failed();
    ChDvSet* sets = evalSetsFor(group);
    if (sets == nullptr) return EvalResult{kLScoreNotScored, 0.0, 0.0};
    if (tipNode && tipAnc) return eval2Tip(node, group, mode, sets, cond);
    if (claIsSinglePrecision(group))
        return evaluateArrays<float>(node, group, mode, sets, tipNode || tipAnc, cond);
    return evaluateArrays<double>(node, group, mode, sets, tipNode || tipAnc, cond);
}

double evalLikeRooted(TreeNode* node, ModelGroup* group) {
    if (group->kernelTable == nullptr) {
        errorMsg(0, "Likelihoods of models conditioned on character variability cannot be computed yet.");
        return kLScoreNotScored;
    }
    if (group->kind == kModelMkv) {
        // Conditioned on variability: the evaluation across the branch to
        // the special root, whose data are all missing, is the same.
        const double s = mkvEvaluateEdge(node, group, 1).negLnL;
        return s == -2.0 ? kLScoreZeroLike : s;
    }
    if (updateCLforEdge(node, group) < 0) return kLScoreNotScored;
    const uint32_t n = group->nStates, pad = group->statePad;
    const double* weights = group->patterns->cpats->patWeights;
    auto* down = static_cast<CondLikeArray*>(node->downCLA);
    const uint8_t* codes = down == nullptr ? tipCodesForNode(node, group) : nullptr;
    const TipRowCodes* rows = groupTipCodes(group);
    const bool rescaling = rescalingCLs();
    std::vector<double> scratch;
    TreeNode* top = node;
    while (top->anc != nullptr)
        top = top->anc;
    double negLnL = 0.0;
    for (uint32_t g = 0; g < group->nSiteCats; ++g) {
        const Model* model = group->siteCatModel[g];
        const MLRateInfo* ri = model->rateInfo;
        const double lnDivisor = std::log(condVarDivisor(top, group, g));
        const uint32_t K = group->siteCatCats[g], block = K * pad;
        const double* constL = getConstLForSiteCateg(model, doingMLdistances());
        const double* pi = model->pi;
        double catSum = 0.0;
        for (uint32_t k = 0; k < K; ++k)
            catSum += ri != nullptr ? ri->probs[k] : 1.0;
        const uint32_t lo = group->siteCatStart[g];
        for (uint32_t p = lo; p < group->siteCatStart[g + 1]; ++p) {
            const double w = weights[p];
            if (w == 0.0) continue;
            double f = 0.0;
            if (down != nullptr) {
                const double* x =
                    patternBlock(down, group->siteCatOffset[g] + size_t(p - lo) * block, block, &scratch);
                for (uint32_t k = 0; k < K; ++k, x += pad) {
                    double s = 0.0;
                    for (uint32_t j = 0; j < n; ++j)
                        s += pi[j] * x[j];
                    f += (ri != nullptr ? ri->probs[k] : 1.0) * s;
                }
            } else {
                // A tip: the frequencies of the states its code allows.
                const uint32_t h = codes[p];
                double s = 0.0;
                if (h < n) {
                    s = pi[h];
                } else if (h == n) {
                    for (uint32_t j = 0; j < n; ++j)
                        s += pi[j];
                } else {
                    const uint8_t* members = rows->codeMembers[h];
                    for (uint32_t m = 1; m <= members[0]; ++m)
                        s += pi[members[m]];
                }
                f = catSum * s;
            }
            double gs = down != nullptr ? rescalerAt(down, rescaling, p) : 0.0;
            if (constL != nullptr && constL[p] != 0.0) addInvarSiteLike(&f, &gs, constL[p]);
            if (f < 1e-300) return kLScoreZeroLike;
            negLnL -= w * (std::log(f) + gs - lnDivisor);
        }
    }
    return negLnL;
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

// ---- the spectral form of one edge --------------------------------------------------------------------

namespace {

// An eigen-decomposition of a model whose matrices come from a closed form:
// its rate matrix is the first derivative of P at length 0, decomposed with
// the model's frequencies.  Kept while the rate matrix stays the same.
//
// The closed forms read nothing of the model but its frequencies, its state
// count, beta, kappa and the HKY constants, so the rate matrix of the last
// edge is the same while those and the form are: an edge finds the kept
// decomposition by comparing them, bit for bit, without evaluating the form
// or allocating.  When they differ the rate matrix is evaluated and compared
// with the one decomposed, and only a different one is decomposed again.
struct OwnBasis {
    std::vector<double> q; // the rate matrix decomposed (n x n)
    std::vector<double> pi;
    MatrixDiag* md = nullptr;
    uint32_t n = 0;
    uint64_t builds = 0; // decompositions made, for the tables built from one
    // What q was last evaluated from, when md serves it.
    struct Inputs {
        ChDvMatrixFxn chdv = nullptr;
        uint32_t n = 0;
        int states = 0;
        double beta = 0.0, kappa = 0.0;
        double nucConst[16] = {};
    };
    Inputs inputs;
    std::vector<double> inputPi;
    bool inputsValid = false;
};
OwnBasis gOwnBasis;

bool sameBits(const double* a, const double* b, size_t count) {
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

bool sameClosedFormInputs(const OwnBasis& b, const Model* model, uint32_t n, ChDvMatrixFxn chdv) {
    const OwnBasis::Inputs& in = b.inputs;
    return b.inputsValid && in.chdv == chdv && in.n == n && in.states == numDataStates(model) &&
           sameBits(&in.beta, &model->beta, 1) && sameBits(&in.kappa, &model->kappa, 1) &&
           sameBits(in.nucConst, model->nucConst, 16) && sameBits(b.inputPi.data(), model->pi, n);
}

void keepClosedFormInputs(OwnBasis& b, const Model* model, uint32_t n, ChDvMatrixFxn chdv) {
    OwnBasis::Inputs& in = b.inputs;
    in.chdv = chdv;
    in.n = n;
    in.states = numDataStates(model);
    in.beta = model->beta;
    in.kappa = model->kappa;
    std::memcpy(in.nucConst, model->nucConst, sizeof in.nucConst);
    b.inputPi.assign(model->pi, model->pi + n);
    b.inputsValid = true;
}

const MatrixDiag* closedFormBasis(const Model* model, uint32_t n, ChDvMatrixFxn chdv) {
    OwnBasis& b = gOwnBasis;
    if (b.md != nullptr && sameClosedFormInputs(b, model, n, chdv)) return b.md;
    b.inputsValid = false;
    ChDvSet* set = allocChDvSets(1, n, n, false);
    if (set == nullptr) return nullptr;
    chdv(model, 0.0, 1.0, set);
    std::vector<double> q(size_t(n) * n);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j)
            q[size_t(i) * n + j] = set->deriv1[i][j];
    deallocChDvSets(set, 1);
    std::vector<double> pi(model->pi, model->pi + n);
    if (b.md != nullptr && b.n == n && b.q == q && b.pi == pi) {
        keepClosedFormInputs(b, model, n, chdv);
        return b.md;
    }
    b.md = deallocMatrixDiag(b.md);
    ++b.builds;
    for (uint32_t i = 0; i < n; ++i)
        if (!(pi[i] > 0.0) || !std::isfinite(pi[i])) return nullptr;
    b.md = allocMatrixDiag(n, 0, 1, 0, 0);
    if (b.md == nullptr) return nullptr;
    std::vector<double> work(q), copy(size_t(n) * n);
    std::vector<double*> rows(n), copyRows(n);
    for (uint32_t i = 0; i < n; ++i) {
        rows[i] = work.data() + size_t(i) * n;
        copyRows[i] = copy.data() + size_t(i) * n;
    }
    if (diagonalizeRateMatrix(rows.data(), copyRows.data(), pi.data(), b.md) != 0) {
        b.md = deallocMatrixDiag(b.md);
        return nullptr;
    }
    b.q = q;
    b.pi = pi;
    b.n = n;
    keepClosedFormInputs(b, model, n, chdv);
    return b.md;
}

// The prepared edge: the exponents lambda_k r_q, and per pattern its log
// rescaler and, for a pattern that does not depend on the length (a missing
// tip), its likelihood.  A pattern's coefficients coef[q][k] (K x S values,
// padded to a multiple of four with zeros) are made from the arrays at the
// two ends a run of patterns at a time, into the task's own buffer, and
// summed from there: the buffer of a run stays in the nearest cache, where
// the coefficients of every pattern (about 600 KB for 5,000 patterns) were
// written out to memory and pushed the arrays out of the cache.  Most edges
// take one Newton step, summed as the coefficients are made; each further
// evaluation makes them again, from the same arrays, unless the
// coefficients of every pattern fit in kKeptCoefBytes: then they are made
// once, into one buffer, and the further evaluations only sum them.
struct EdgeSpectrum {
    const TreeNode* node = nullptr;
    const ModelGroup* group = nullptr;
    uint32_t nPat = 0, width = 0;
    std::vector<double> expo, resc, fixedL, tab, catW, piU, Wr, codeRow, sums;
    std::vector<uint8_t> fixed;
    // Per run of kSpectrumRun patterns: its sum (a run whose patterns two
    // tasks prepared is summed by the one that made its last patterns),
    // each run on a cache line of its own.  The tasks write the records of
    // their runs in every round; packed together, the records of all tasks
    // shared two or three lines, and the read of a run's flag that followed
    // each write waited for the line to come back from another processor
    // (on 8 threads about a tenth of a thread's time in the sums).
    struct alignas(64) Run {
        EvalResult sum;
        // The patterns of the run whose sums the preparation has made: the
        // preparation's stamp in the high half, their number in the low.
        uint64_t made;
    };
    std::vector<Run> runs;
    uint32_t stamp = 0; // the preparation's, for the runs' counts
    // What expo, catW, piU and Wr were built from: they are the same for
    // every edge of a model and are built again only when the model, its
    // eigen system (a new decomposition), its frequencies or its rates
    // differ from these.
    struct ModelKey {
        const Model* model = nullptr;
        const MatrixDiag* md = nullptr;
        uint64_t eigenGen = 0, ownBuilds = 0;
        uint32_t n = 0, K = 0;
        // pi, then relRate, the K rates and the K weights, compared bit for
        // bit (a zero's sign reaches the tables)
        std::vector<double> params;
        bool operator==(const ModelKey& o) const {
            return model == o.model && md == o.md && eigenGen == o.eigenGen && ownBuilds == o.ownBuilds &&
                   n == o.n && K == o.K && params.size() == o.params.size() &&
                   std::memcmp(params.data(), o.params.data(), params.size() * sizeof(double)) == 0;
        }
    };
    ModelKey modelKey, probeKey; // the tables' key; the current edge's
    bool modelTablesMade = false;
    std::vector<std::vector<double>>
        taskScratch;                           // two per task: widened float rows of a single-precision run
    std::vector<std::vector<double>> taskCoef; // per task: the coefficients of one run
    std::vector<double> keptCoef;              // with keep: every pattern's, pattern p's at width p
    bool keep = false;
    const double* weights = nullptr;
    const double* constL = nullptr;
    double divisor = 1.0, corr1 = 0.0, corr2 = 0.0;
    ExpAtFxn expFxn = nullptr;
    const SpectralDnaFxns* vec = nullptr; // the vector forms, four states and a wide enough processor
    bool wide = false;                    // with vec: the 512-bit forms of the whole-range calls
    bool anyWide = false;                 // without vec: 512-bit forms for any state count
    bool anyAvx2 = false; // without vec and anyWide: 256-bit forms for any multiple of four states
    // The whole-range calls of the vector forms, for four states or any.
    bool batch() const { return vec != nullptr || anyWide || anyAvx2; }
};
EdgeSpectrum gSpectrum;

// The patterns of a prepared edge are summed in runs of kSpectrumRun, each
// run in pattern order and then the runs' sums in run order, and the tasks
// of the run share whole runs: the sums do not depend on the number of
// tasks.
constexpr uint32_t kSpectrumRun = 64;

// Coefficients of at most this many bytes are kept for the evaluations
// after the first (a nucleotide edge of about 2,000 patterns, a protein
// edge of about 400): they stay in the processor's second-level cache,
// and making them again from the arrays at both ends cost as much as the
// sums; more would push the arrays out of the cache.
constexpr size_t kKeptCoefBytes = size_t(256) << 10;
bool gKeepEdgeCoefficients = true;

uint32_t spectrumRuns(uint32_t nPat) {
    return (nPat + kSpectrumRun - 1) / kSpectrumRun;
}

// Runs [*first, *last) of share i of nTasks: those that begin among the
// share's patterns, so that a share mostly reads the rows the same share of
// the fork step before it wrote.
void taskRuns(int task, int nTasks, const ModelGroup* group, uint32_t nRuns, uint32_t* first,
              uint32_t* last) {
    if (nTasks <= 1 || nRuns == 0) {
        *first = 0;
        *last = nRuns;
        return;
    }
    uint32_t lo = 0, hi = 0;
    mlTaskPatterns(task, nTasks, group, &lo, &hi);
    *first = std::min(spectrumRuns(lo), nRuns);
    *last = std::min(spectrumRuns(hi), nRuns);
}

bool isFailure(const EvalResult& r) {
    return r.negLnL == -2.0 && r.negDeriv1 == DBL_MAX;
}

// The runs' sums added in run order; the failure triple when a run failed.
EvalResult addRunSums(const EdgeSpectrum& e) {
    EvalResult r{0.0, 0.0, 0.0};
    for (const EdgeSpectrum::Run& run : e.runs) {
        const EvalResult& part = run.sum;
        if (isFailure(part)) return part;
        r.negLnL += part.negLnL;
        r.negDeriv1 += part.negDeriv1;
        r.negDeriv2 += part.negDeriv2;
    }
    return r;
}

ChDvMatrixFxn modelChDv(const Model* model) {
    if (model->chgDerivFxn != nullptr) return reinterpret_cast<ChDvMatrixFxn>(model->chgDerivFxn);
    ChgMatrixFxn chg = nullptr;
    ChDvMatrixFxn chdv = nullptr;
    chooseChgMatrixFxns(model, false, &chg, &chdv);
    return chdv;
}

} // namespace

namespace {

// The flat tables of one prepared edge: piU[i][k] = pi_i U_ik (a tip code's
// row: the sum over its states) and Wr[j][k] = (U^-1)_kj.
struct SpectrumTables {
    const double* piU;
    const double* Wr;
    const double* catW; // [K] category probabilities
    uint32_t K, pad, width;
};

// Coefficients of one pattern with two array ends u (near) and d (far):
// c[q][k] = w_q (sum_i u_qi piU_ik) (sum_j Wr_jk d_qj), Wr[j][k] = (U^-1)_kj.
// N: the state count when fixed at compile time, else n.  Both sums run as
// multiples of table rows, which the compiler turns into vector operations.
template <uint32_t N>
void coefBothArrays(const SpectrumTables& t, uint32_t n, const double* u, const double* d, double* c) {
    const uint32_t S = N != 0 ? N : n;
    double a[64], b[64];
    for (uint32_t q = 0; q < t.K; ++q, u += t.pad, d += t.pad, c += S) {
        for (uint32_t k = 0; k < S; ++k) {
            a[k] = 0.0;
            b[k] = 0.0;
        }
        for (uint32_t i = 0; i < S; ++i) {
            const double* pr = t.piU + size_t(i) * S;
            const double* wr = t.Wr + size_t(i) * S;
            const double ui = u[i], di = d[i];
            for (uint32_t k = 0; k < S; ++k) {
                a[k] += ui * pr[k];
                b[k] += di * wr[k];
            }
        }
        const double w = t.catW[q];
        for (uint32_t k = 0; k < S; ++k)
            c[k] = w * a[k] * b[k];
    }
}

// The same with a tip code at the near end: ar = the code's row of piU.
template <uint32_t N>
void coefTipArray(const SpectrumTables& t, uint32_t n, const double* ar, const double* d, double* c) {
    const uint32_t S = N != 0 ? N : n;
    double b[64];
    for (uint32_t q = 0; q < t.K; ++q, d += t.pad, c += S) {
        for (uint32_t k = 0; k < S; ++k)
            b[k] = 0.0;
        for (uint32_t j = 0; j < S; ++j) {
            const double* wr = t.Wr + size_t(j) * S;
            const double dj = d[j];
            for (uint32_t k = 0; k < S; ++k)
                b[k] += dj * wr[k];
        }
        const double w = t.catW[q];
        for (uint32_t k = 0; k < S; ++k)
            c[k] = w * ar[k] * b[k];
    }
}

// L, dL/dt and d2L/dt2 of one pattern from its coefficients c and the
// tables E0 = exp(s t), E1 = s E0, E2 = s E1 (width a multiple of four).
// Four running sums each, so that the compiler can keep them in vector
// registers.
inline void patternSums(const double* c, const double* E0, const double* E1, const double* E2, uint32_t width,
                        double* L, double* L1, double* L2) {
    double s0[4] = {0, 0, 0, 0}, s1[4] = {0, 0, 0, 0}, s2[4] = {0, 0, 0, 0};
    for (uint32_t m = 0; m < width; m += 4)
        for (uint32_t j = 0; j < 4; ++j) {
            s0[j] += c[m + j] * E0[m + j];
            s1[j] += c[m + j] * E1[m + j];
            s2[j] += c[m + j] * E2[m + j];
        }
    *L = (s0[0] + s0[1]) + (s0[2] + s0[3]);
    *L1 = (s1[0] + s1[1]) + (s1[2] + s1[3]);
    *L2 = (s2[0] + s2[1]) + (s2[2] + s2[3]);
}

// The exponential tables of the prepared edge at length t.
void fillExpTables(EdgeSpectrum& e, double t) {
    const uint32_t W = e.width;
    e.tab.resize(size_t(3) * W);
    double* E0 = e.tab.data();
    double* E1 = E0 + W;
    double* E2 = E1 + W;
    for (uint32_t m = 0; m < W; ++m) {
        const double s = e.expo[m];
        const double x = s == 0.0 ? 1.0 : e.expFxn(s * t);
        E0[m] = x;
        E1[m] = s * x;
        E2[m] = s * s * x;
    }
}

// Adds pattern p to r (once r has failed, nothing more is added).
// c: the pattern's coefficients.
inline void addPattern(const EdgeSpectrum& e, uint32_t p, const double* c, int mode, bool* failedOnce,
                       EvalResult* r) {
    const double w = e.weights[p];
    if (w == 0.0 || *failedOnce) return;
    double L = 0.0, L1 = 0.0, L2 = 0.0;
    if (e.fixed[p]) {
        L = e.fixedL[p];
    } else if (e.vec != nullptr) {
        const double* E0 = e.tab.data();
        double sums[3];
        e.vec->sums(c, E0, E0 + e.width, E0 + 2 * e.width, e.width, sums);
        L = sums[0];
        L1 = sums[1];
        L2 = sums[2];
    } else {
        const double* E0 = e.tab.data();
        patternSums(c, E0, E0 + e.width, E0 + 2 * e.width, e.width, &L, &L1, &L2);
    }
    const bool d1 = mode & 2;
    *failedOnce = accumulateEvalPattern(mode & 1, d1, d1 && (mode & 4), L, L1, L2, e.resc[p], w,
                                        e.constL ? e.constL[p] : 0.0, e.divisor, e.corr1, e.corr2, r) != 0;
}

// The derivative terms of patterns [lo, hi) from their ratios in e.sums, as
// addEvalTerms adds them (wantL clear), in order: a Newton step's usual
// case.  The terms are added in locals, a skipped pattern's as +0 (which
// leaves every sum as it is), and a pattern whose L is unusable makes the
// whole range a failure after the loop, which is what stopping at it gives:
// one running sum per derivative and no branch but the loop's.
template <bool D2> EvalResult addRatioTerms(const EdgeSpectrum& e, uint32_t lo, uint32_t hi) {
    const uint32_t P = e.nPat;
    const double* const L = e.sums.data();
    const double* const R = L + P;
    const double* const Q = R + P;
    const double* const weights = e.weights;
    const double corr1 = e.corr1, corr2 = e.corr2;
    double s1 = 0.0, s2 = 0.0;
    bool bad = false;
    for (uint32_t p = lo; p < hi; ++p) {
        const double w = weights[p], l = L[p], r = R[p];
        const bool used = w != 0.0;
        // isnormal(l) and not negative: DBL_MIN <= l <= DBL_MAX (false for a NaN).
        bad |= used & !((l >= DBL_MIN) & (l <= DBL_MAX));
        const bool take = used & (r <= 1e100);
        s1 -= take ? (corr1 + r) * w : 0.0;
        if (D2) s2 -= take ? (Q[p] + corr2 - r * r) * w : 0.0;
    }
    if (bad) return failed();
    return EvalResult{0.0, s1, s2};
}

// The sums of patterns [lo, hi) at the length of the tables into e.sums,
// from their coefficients (pattern lo's first) in one call of the vector
// forms (e.batch()); anyFixed: a pattern of the range does not
// depend on the length.  Each pattern's sums are its own: the range may
// start and end anywhere.
void patternSumsRange(EdgeSpectrum& e, const double* coef, int mode, uint32_t lo, uint32_t hi,
                      bool anyFixed) {
    const uint32_t P = e.nPat;
    double* L = e.sums.data();
    double* L1 = L + P;
    double* L2 = L1 + P;
    const double* E0 = e.tab.data();
    // Without invariable sites the ratios do not depend on the order of
    // the patterns: the sums give them at once, then the terms are added
    // in order.
    const bool ratios = (mode & 2) && e.constL == nullptr;
    (e.wide || e.anyWide ? spectralDnaSumsAllAvx512 : spectralDnaSumsAllAvx2)(
        coef, E0, E0 + e.width, E0 + 2 * e.width, e.width, hi - lo, ratios, L + lo, L1 + lo, L2 + lo);
    if (anyFixed)
        for (uint32_t p = lo; p < hi; ++p)
            if (e.fixed[p]) {
                L[p] = e.fixedL[p];
                L1[p] = ratios ? 0.0 / L[p] : 0.0;
                L2[p] = ratios ? 0.0 / L[p] : 0.0;
            }
}

// The terms of patterns [lo, hi) added in order, as addPattern adds them,
// from their sums in e.sums (patternSumsRange).
EvalResult reduceRange(const EdgeSpectrum& e, int mode, uint32_t lo, uint32_t hi) {
    EvalResult r{0.0, 0.0, 0.0};
    const uint32_t P = e.nPat;
    const double* L = e.sums.data();
    const double* L1 = L + P;
    const double* L2 = L1 + P;
    const bool wantL = mode & 1, d1 = mode & 2, d2 = d1 && (mode & 4);
    if (e.constL != nullptr) {
        for (uint32_t p = lo; p < hi; ++p)
            if (e.weights[p] != 0.0 &&
                accumulateEvalPattern(wantL, d1, d2, L[p], L1[p], L2[p], e.resc[p], e.weights[p], e.constL[p],
                                      e.divisor, e.corr1, e.corr2, &r))
                break;
        return r;
    }
    if (!wantL && d1 && (e.wide || e.anyWide)) {
        double s1 = 0.0, s2 = 0.0;
        if (spectralRatioTermsAvx512(L + lo, L1 + lo, L2 + lo, e.weights + lo, hi - lo, e.corr1, e.corr2, d2,
                                     &s1, &s2))
            return failed();
        return EvalResult{0.0, s1, s2};
    }
    if (!wantL && d1) return d2 ? addRatioTerms<true>(e, lo, hi) : addRatioTerms<false>(e, lo, hi);
    for (uint32_t p = lo; p < hi; ++p)
        if (e.weights[p] != 0.0 && addEvalTerms(wantL, d1, d2, L[p], L1[p], L2[p], e.resc[p], e.weights[p],
                                                e.divisor, e.corr1, e.corr2, &r))
            break;
    return r;
}

// The sum of run k at the length of the tables, into e.runs[k].
void sumRun(EdgeSpectrum& e, const double* coef, int mode, uint32_t k, bool anyFixed) {
    const uint32_t lo = k * kSpectrumRun, hi = std::min(lo + kSpectrumRun, e.nPat);
    if (e.batch()) {
        patternSumsRange(e, coef, mode, lo, hi, anyFixed);
        e.runs[k].sum = reduceRange(e, mode, lo, hi);
        return;
    }
    EvalResult r{0.0, 0.0, 0.0};
    bool failedOnce = false;
    for (uint32_t p = lo; p < hi && !failedOnce; ++p)
        addPattern(e, p, coef + size_t(p - lo) * e.width, mode, &failedOnce, &r);
    e.runs[k].sum = r;
}

// What the tasks of prepareEdgeSpectrum share: the edge's tables, its ends
// and whether the first evaluation is wanted.
struct SpectrumPrep {
    EdgeSpectrum* e;
    SpectrumTables tab;
    const Model* model;
    uint32_t n, K, KS, pad, block;
    bool first;
    // an edge with a tip at one end: the tip's codes and the other end
    CondLikeArray* x;
    const uint8_t* codes;
    Rescalers rx;
    // an edge between two arrays
    CondLikeArray* up;
    CondLikeArray* down;
    Rescalers ru, rd;
};

// The coefficients of patterns [lo, hi) in one call of the vector forms,
// from the array values V (double or float) of the ends.
template <typename V>
void coefTipRange(EdgeSpectrum& e, const SpectrumPrep& w, const V* x, uint32_t lo, uint32_t hi, double* c) {
    const V* d = x + size_t(lo) * w.block;
    if (e.anyWide)
        spectralCoefTipAllAvx512(e.codeRow.data(), w.codes + lo, w.tab.Wr, w.tab.catW, w.n, w.K, w.pad, d,
                                 w.block, e.width, hi - lo, c);
    else if (e.anyAvx2)
        spectralCoefTipAllAvx2(e.codeRow.data(), w.codes + lo, w.tab.Wr, w.tab.catW, w.n, w.K, w.pad, d,
                               w.block, e.width, hi - lo, c);
    else if (e.wide)
        spectralDnaCoefTipAllAvx512(e.codeRow.data(), w.codes + lo, w.tab.Wr, w.tab.catW, w.K, d, w.block,
                                    hi - lo, c);
    else
        spectralDnaCoefTipAllAvx2(e.codeRow.data(), w.codes + lo, w.tab.Wr, w.tab.catW, w.K, d, w.block,
                                  hi - lo, c);
}

template <typename V>
void coefBothRange(EdgeSpectrum& e, const SpectrumPrep& w, const V* up, const V* down, uint32_t lo,
                   uint32_t hi, double* c) {
    const V* u = up + size_t(lo) * w.block;
    const V* d = down + size_t(lo) * w.block;
    if (e.anyWide)
        spectralCoefBothAllAvx512(w.tab.piU, w.tab.Wr, w.tab.catW, w.n, w.K, w.pad, u, d, w.block, e.width,
                                  hi - lo, c);
    else if (e.anyAvx2)
        spectralCoefBothAllAvx2(w.tab.piU, w.tab.Wr, w.tab.catW, w.n, w.K, w.pad, u, d, w.block, e.width,
                                hi - lo, c);
    else if (e.wide)
        spectralDnaCoefBothAllAvx512(w.tab.piU, w.tab.Wr, w.tab.catW, w.K, u, d, w.block, hi - lo, c);
    else
        spectralDnaCoefBothAllAvx2(w.tab.piU, w.tab.Wr, w.tab.catW, w.K, u, d, w.block, hi - lo, c);
}

// The coefficients (pattern p's at coef + (p - lo) width), rescalers and
// fixed likelihoods of patterns [lo, hi); whether a pattern is fixed.
bool prepareTipPatterns(const SpectrumPrep& w, uint32_t lo, uint32_t hi, double* coef,
                        std::vector<double>* scratch) {
    EdgeSpectrum& e = *w.e;
    const uint32_t n = w.n, K = w.K, block = w.block;
    CondLikeArray* x = w.x;
    // The vector forms take the range's coefficients in one call (a missing
    // code's row is zero).
    const bool batch = e.batch();
    if (batch && x->data != nullptr)
        coefTipRange(e, w, x->data, lo, hi, coef);
    else if (batch)
        coefTipRange(e, w, x->fdata, lo, hi, coef);
    copyRescalers(w.rx, lo, hi, e.resc.data());
    // Through local pointers: a byte store may alias the vector's own
    // pointer, which would be read again for every pattern.
    uint8_t anyFixed = 0;
    uint8_t* const fixed = e.fixed.data();
    const uint8_t* const codes = w.codes;
    for (uint32_t p = lo; p < hi; ++p) {
        const uint8_t f = codes[p] == n;
        fixed[p] = f;
        anyFixed |= f;
    }
    // The vector forms made every coefficient: only missing codes are left.
    if (batch && !anyFixed) return false;
    for (uint32_t p = lo; p < hi; ++p) {
        const uint32_t h = w.codes[p];
        if (batch && h != n) continue;
        // A float row is widened only where it is read.
        const double* xv = patternBlock(x, size_t(p) * block, block, scratch);
        double* c = coef + size_t(p - lo) * e.width;
        if (h == n) {
            // Missing: sum_j pi_j w_q x_qj, whatever the length.
            double L = 0.0;
            for (uint32_t q = 0; q < K; ++q)
                for (uint32_t j = 0; j < n; ++j)
                    L += w.model->pi[j] * e.catW[q] * xv[q * w.pad + j];
            e.fixedL[p] = L;
            // Zeros, read by the sums of every pattern and not used.
            for (uint32_t m = 0; m < e.width; ++m)
                c[m] = 0.0;
        } else if (!batch) {
            const double* ar = e.codeRow.data() + size_t(h) * n;
            if (n == 4)
                coefTipArray<4>(w.tab, n, ar, xv, c);
            else
                coefTipArray<0>(w.tab, n, ar, xv, c);
            for (uint32_t m = w.KS; m < e.width; ++m)
                c[m] = 0.0;
        }
    }
    return anyFixed != 0;
}

bool prepareInnerPatterns(const SpectrumPrep& w, uint32_t lo, uint32_t hi, double* coef,
                          std::vector<double>* scratch) {
    EdgeSpectrum& e = *w.e;
    const uint32_t n = w.n, block = w.block;
    CondLikeArray* up = w.up;
    CondLikeArray* down = w.down;
    const bool single = up->fdata != nullptr;
    const bool batch = e.batch();
    addRescalers(w.ru, w.rd, single, lo, hi, e.resc.data());
    std::memset(e.fixed.data() + lo, 0, hi - lo);
    if (batch && !single) {
        coefBothRange(e, w, up->data, down->data, lo, hi, coef);
        return false;
    }
    if (batch) {
        coefBothRange(e, w, up->fdata, down->fdata, lo, hi, coef);
        return false;
    }
    for (uint32_t p = lo; p < hi; ++p) {
        const double* uv = patternBlock(up, size_t(p) * block, block, &scratch[0]);
        const double* dv = patternBlock(down, size_t(p) * block, block, &scratch[1]);
        double* c = coef + size_t(p - lo) * e.width;
        if (n == 4)
            coefBothArrays<4>(w.tab, n, uv, dv, c);
        else
            coefBothArrays<0>(w.tab, n, uv, dv, c);
        for (uint32_t m = w.KS; m < e.width; ++m)
            c[m] = 0.0;
    }
    return false;
}

// Patterns [lo, hi) (at most a run of them) prepared on a task: their
// coefficients in the task's buffer, which is returned; *anyFixed: a
// pattern of them is fixed.
const double* prepareRange(const SpectrumPrep& w, int task, uint32_t lo, uint32_t hi, bool* anyFixed) {
    EdgeSpectrum& e = *w.e;
    std::vector<double>* scratch = &e.taskScratch[size_t(2) * uint32_t(task)];
    double* coef = e.keep ? e.keptCoef.data() + size_t(lo) * e.width : e.taskCoef[size_t(task)].data();
    *anyFixed = w.x != nullptr ? prepareTipPatterns(w, lo, hi, coef, scratch)
                               : prepareInnerPatterns(w, lo, hi, coef, scratch);
    return coef;
}

const double* prepareRun(const SpectrumPrep& w, int task, uint32_t k, bool* anyFixed) {
    const uint32_t lo = k * kSpectrumRun, hi = std::min(lo + kSpectrumRun, w.e->nPat);
    return prepareRange(w, task, lo, hi, anyFixed);
}

// A task's runs of the preparation, each summed at once when the first
// evaluation is wanted.
void prepareRuns(int task, int nTasks, void* context) {
    const auto* w = static_cast<const SpectrumPrep*>(context);
    EdgeSpectrum& e = *w->e;
    uint32_t first = 0, last = 0;
    taskRuns(task, nTasks, e.group, uint32_t(e.runs.size()), &first, &last);
    for (uint32_t k = first; k < last; ++k) {
        bool anyFixed = false;
        const double* coef = prepareRun(*w, task, k, &anyFixed);
        if (w->first) sumRun(e, coef, 6, k, anyFixed);
    }
}

// Counts n more patterns of run k as made; whether they were the last of it.
// The count carries what the other tasks wrote before theirs to the task
// that completes the run.  The task that completes it sets the count back
// to 0: when a rescaling rerun of the round prepares the edge again, the
// run is counted and summed again from its new values.
bool completesRun(EdgeSpectrum& e, uint32_t k, uint32_t n) {
    const uint32_t lo = k * kSpectrumRun, size = std::min(lo + kSpectrumRun, e.nPat) - lo;
    std::atomic_ref<uint64_t> made(e.runs[k].made);
    uint64_t was = made.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t count = (uint32_t(was >> 32) == e.stamp ? uint32_t(was) : 0) + n;
        const uint64_t now = uint64_t(e.stamp) << 32 | (count == size ? 0 : count);
        if (made.compare_exchange_weak(was, now, std::memory_order_acq_rel)) return count == size;
    }
}

// The preparation of a task's own patterns (those its share of the fork
// steps before it computed, in the same round), a run or the part of a run
// that lies in the share at a time, with the sums of the first evaluation
// of each pattern.  A run that lies wholly in the share is summed here; one
// that other shares have patterns of is summed by the task that makes its
// last patterns, from the patterns' sums, which do not depend on which task
// made them (summed after the round on the calling thread, these runs
// were a serial part of every round that prepared an edge).
void prepareShare(int task, int nTasks, void* context) {
    const auto* w = static_cast<const SpectrumPrep*>(context);
    EdgeSpectrum& e = *w->e;
    uint32_t lo = 0, hi = 0;
    mlTaskPatterns(task, nTasks, e.group, &lo, &hi);
    for (uint32_t a = lo; a < hi;) {
        const uint32_t k = a / kSpectrumRun, runLo = k * kSpectrumRun;
        const uint32_t runHi = std::min(runLo + kSpectrumRun, e.nPat), b = std::min(runHi, hi);
        bool anyFixed = false;
        const double* coef = prepareRange(*w, task, a, b, &anyFixed);
        if (w->first) {
            patternSumsRange(e, coef, 6, a, b, anyFixed);
            if ((a == runLo && b == runHi) || completesRun(e, k, b - a))
                e.runs[k].sum = reduceRange(e, 6, runLo, runHi);
        }
        a = b;
    }
}

// The prepared edge's ends and tables, for the evaluations that follow.
SpectrumPrep gSpectrumPrep{};

struct SpectrumEval {
    EdgeSpectrum* e;
    int mode;
};

void evaluateRuns(int task, int nTasks, void* context) {
    const auto* w = static_cast<const SpectrumEval*>(context);
    uint32_t first = 0, last = 0;
    taskRuns(task, nTasks, w->e->group, uint32_t(w->e->runs.size()), &first, &last);
    const EdgeSpectrum& e = *w->e;
    for (uint32_t k = first; k < last; ++k) {
        bool anyFixed = false;
        const double* coef = nullptr;
        if (e.keep) {
            // Made by the preparation, with the patterns that are fixed.
            const uint32_t lo = k * kSpectrumRun, hi = std::min(lo + kSpectrumRun, e.nPat);
            coef = e.keptCoef.data() + size_t(lo) * e.width;
            for (uint32_t p = lo; p < hi; ++p)
                anyFixed = anyFixed || e.fixed[p] != 0;
        } else {
            coef = prepareRun(gSpectrumPrep, task, k, &anyFixed);
        }
        sumRun(*w->e, coef, w->mode, k, anyFixed);
    }
}

} // namespace

namespace {

bool prepareEdgeSpectrumOf(TreeNode* node, ModelGroup* group, EvalResult* first) {
    EdgeSpectrum& e = gSpectrum;
    e.node = nullptr;
    if (group->kernelTable == nullptr || group->condOnVar || group->kind == kModelMkv ||
        group->nSiteCats != 1 || node->anc == nullptr)
        return false;
    const Model* model = group->clCatModel[0];
    const uint32_t n = group->nStates, K = group->nClCats, P = group->nPatterns, pad = group->statePad;
    const bool tipNode = isTipLikeNode(node);
    const bool tipAnc = node->anc->anc == nullptr;
    if (tipNode && tipAnc) return false;
    if (n == 0 || n > 64) return false;
    const MLRateInfo* ri = model->rateInfo;
    if ((ri != nullptr ? ri->nCategs : 1u) != K) return false;
    for (uint32_t q = 1; q < K; ++q)
        if (group->clCatModel[q] != model) return false;
    const ChDvMatrixFxn chdv = modelChDv(model);
    if (chdv == nullptr) return false;
    const MatrixDiag* md = chdv == gtr_ChDvMatrix ? model->eigen : closedFormBasis(model, n, chdv);
    if (md == nullptr || md->n != n) return false;
    e.expFxn = chdv == gtr_ChDvMatrix && model->expFxn != nullptr ? reinterpret_cast<ExpAtFxn>(model->expFxn)
                                                                  : exp_safe;
    const uint32_t KS = K * n;
    e.width = (KS + 3) / 4 * 4;
    // The tables of the model, kept from the last edge while it is unchanged.
    EdgeSpectrum::ModelKey& key = e.probeKey;
    key.model = model;
    key.md = md;
    key.eigenGen = eigenSystemGeneration();
    key.ownBuilds = gOwnBasis.builds;
    key.n = n;
    key.K = K;
    key.params.assign(model->pi, model->pi + n);
    key.params.push_back(model->relRate);
    for (uint32_t q = 0; q < K; ++q)
        key.params.push_back(ri != nullptr ? ri->rates[q] : 1.0);
    for (uint32_t q = 0; q < K; ++q)
        key.params.push_back(ri != nullptr ? ri->probs[q] : 1.0);
    if (!e.modelTablesMade || !(key == e.modelKey)) {
        e.modelTablesMade = false;
        // Exponents and category weights.
        e.expo.assign(e.width, 0.0);
        e.catW.resize(K);
        for (uint32_t q = 0; q < K; ++q) {
            const double r = model->relRate * (ri != nullptr ? ri->rates[q] : 1.0);
            e.catW[q] = ri != nullptr ? ri->probs[q] : 1.0;
            // A multiplier below the identity limit gives P = I and no derivatives.
            for (uint32_t k = 0; k < n; ++k)
                e.expo[q * n + k] = r < kMinChgTime ? 0.0 : md->eigenvalues[k] * r;
        }
        e.piU.resize(size_t(n) * n);
        e.Wr.resize(size_t(n) * n);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t k = 0; k < n; ++k) {
                e.piU[size_t(i) * n + k] = model->pi[i] * md->U[i][k];
                e.Wr[size_t(i) * n + k] = md->W[i][k];
            }
        e.modelKey = key;
        e.modelTablesMade = true;
    }
    SpectrumTables tab{e.piU.data(), e.Wr.data(), e.catW.data(), K, pad, e.width};
    // The vector forms give the portable loops' values to the bit, so they
    // follow the level the run may use, not its table's (mlPassIsa): a
    // vectorised run takes them whenever it may use AVX2, whichever table
    // its rows took; the 512-bit ones once it may use AVX-512.
    const int passes = mlPassIsa(group->kernelTable);
    const bool vectorForms = passes >= kIsaAVX2;
    const bool wideForms = passes >= kIsaAVX512;
    e.vec = n == 4 && pad == 4 && vectorForms ? spectralDnaAvx2() : nullptr;
    e.wide = e.vec != nullptr && wideForms;
    // Other state counts: the 512-bit forms, else the 256-bit ones for a
    // multiple of four states.
    e.anyWide = e.vec == nullptr && wideForms;
    e.anyAvx2 = e.vec == nullptr && !e.anyWide && vectorForms && n % 4 == 0;
    e.weights = group->patterns->cpats->patWeights;
    e.constL = getConstLForSiteCateg(model, doingMLdistances());
    e.divisor = group->pVar;
    e.corr1 = group->pVarD1;
    e.corr2 = group->pVarD2;
    if (first != nullptr) fillExpTables(e, getBranchLen(node));
    const bool rescaling = rescalingCLs();
    e.nPat = P;
    e.resc.resize(P);
    e.fixed.resize(P);
    e.fixedL.resize(P);
    e.sums.resize(size_t(3) * P);
    // Every run's record is written by the task that prepares or sums it:
    // not reset here, which would take each line from the cache of the task
    // that wrote it last.
    e.runs.resize(spectrumRuns(P), EdgeSpectrum::Run{{0.0, 0.0, 0.0}, 0});
    if (++e.stamp == 0) ++e.stamp;
    const uint32_t nTasks = mlPieceCount(group);
    e.taskScratch.resize(size_t(2) * nTasks);
    e.taskCoef.resize(nTasks);
    e.keep = gKeepEdgeCoefficients && size_t(P) * e.width * sizeof(double) <= kKeptCoefBytes;
    if (e.keep) {
        if (e.keptCoef.size() < size_t(P) * e.width) e.keptCoef.resize(size_t(P) * e.width);
    } else {
        for (std::vector<double>& c : e.taskCoef)
            c.resize(size_t(kSpectrumRun) * e.width);
    }
    SpectrumPrep w{&e,      tab,     model, n,       K,       KS, pad, K * pad, first != nullptr,
                   nullptr, nullptr, {},    nullptr, nullptr, {}, {}};
    if (tipNode || tipAnc) {
        TreeNode* tip = getTipAndNontipCLA(node, &w.x);
        w.rx = Rescalers(w.x, rescaling);
        w.codes = tipCodesForNode(tip, group);
        const TipRowCodes* rows = tipRowCodesForGroup(group);
        const uint32_t nCodes = group->nCodes;
        e.codeRow.assign(size_t(nCodes) * n, 0.0);
        for (uint32_t h = 0; h < nCodes; ++h) {
            double* out = e.codeRow.data() + size_t(h) * n;
            if (h < n) {
                std::memcpy(out, e.piU.data() + size_t(h) * n, n * sizeof(double));
            } else if (h > n) {
                const uint8_t* members = rows->codeMembers[h];
                for (uint32_t m = 1; m <= members[0]; ++m)
                    for (uint32_t k = 0; k < n; ++k)
                        out[k] += e.piU[size_t(members[m]) * n + k];
            }
        }
    } else {
        w.up = static_cast<CondLikeArray*>(node->upCLA);
        w.down = static_cast<CondLikeArray*>(node->downCLA);
        w.ru = Rescalers(w.up, rescaling);
        w.rd = Rescalers(w.down, rescaling);
    }
    // The patterns are shared among the run's tasks; the first evaluation
    // sums each run of patterns as soon as its coefficients are made.  With
    // the vector forms each task prepares the patterns it computed in the
    // fork steps still queued, in the same round.
    e.group = group;
    if (e.batch()) {
        runForkRoundsThen(group, prepareShare, &w);
    } else {
        flushForkRounds(group);
        runMLPieces(group, prepareRuns, &w);
    }
    gSpectrumPrep = w;
    gSpectrumPrep.first = false;
    if (first != nullptr) *first = addRunSums(e);
    e.group = group;
    e.node = node;
    return true;
}

} // namespace

bool prepareEdgeSpectrum(TreeNode* node, ModelGroup* group, EvalResult* first) {
    if (prepareEdgeSpectrumOf(node, group, first)) return true;
    flushForkRounds(group);
    return false;
}

bool setKeepEdgeCoefficients(bool on) {
    const bool was = gKeepEdgeCoefficients;
    gKeepEdgeCoefficients = on;
    gSpectrum.node = nullptr;
    gSpectrum.modelTablesMade = false;
    gOwnBasis.md = deallocMatrixDiag(gOwnBasis.md);
    gOwnBasis.inputsValid = false;
    return was;
}

EvalResult evaluateEdgeSpectrum(int mode) {
    EdgeSpectrum& e = gSpectrum;
    if (e.node == nullptr) return failed();
    fillExpTables(e, getBranchLen(e.node));
    SpectrumEval w{&e, mode};
    runMLPieces(e.group, evaluateRuns, &w);
    return addRunSums(e);
}
