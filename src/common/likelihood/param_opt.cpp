/*
 * Estimates the free parameters of a run's models, alone or jointly with branch lengths, by
 * minimising -lnL over one vector of coordinates. The vector is a row of blocks, each with a
 * setter that turns coordinates into model fields and back; scoring a point means storing every
 * block, running the listed updates and then computing the tree's likelihood. An estimation builds
 * the vector, fills in starting values, runs Brent, praxis or L-BFGS-B and finishes with the
 * branch lengths. The setters find the tree and group in file-level state that lasts for one
 * estimation, so estimations cannot run side by side.
 */
#include "src/common/likelihood/param_opt.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/clock_tree.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/lbfgs.h"
#include "zek/numeric/minimize.h"
#include "zek/numeric/praxis.h"
#include "zek/numeric/safe_math.h"

namespace {

ParamVector gParamVec{};
ParamVector gDistParamVec{};

// The tree and group of the estimation in progress (the setters that start
// from the parsimony approximation read them).
Tree* gEstTree = nullptr;
ModelGroup* gEstGroup = nullptr;
// Summed pattern weight of the active group between the paramInit and
// paramStore calls of the relative-rate setter.
double totalWt = 0.0;
// The ML distance of the two-taxon tree.
double gMLDistValue = 0.1;
// While the final branch-length optimisation of an estimation runs, the
// likelihood is computed without estimating parameters.
bool gFinalBrlenOpt = false;
// While set (holdEstimatedParameters), the parameters keep the values the
// last estimation left and a tree's likelihood optimises its lengths only.
bool gHoldParams = false;
// Set by startEstimationsFrom: the coordinates the estimations start from
// instead of the setters' starting values (no coarse pass, no stages).
const std::vector<double>* gWarmStart = nullptr;
// Bounded mode forced on the stage vectors of the staged +I+G estimation so
// that their coordinates mean what the full vector's mean (-1: none).
int gBoundedOverride = -1;
// Branch lengths in visit order, put back before each finite difference.
std::vector<double> gSavedLens;
// The L-BFGS-B memory of the run (bfgsM; negative means 5).
uint32_t gBfgsMemory = 5;
// Constant-state masks of the patterns of the active group.
std::vector<uint64_t> gConstMasks;
// Set when an evaluation of the objective stopped the minimiser because a
// model update failed or the score was the fatal -1 (cleared by each
// optimisation of the vector).
bool gObjectiveFailed = false;
// Evaluations of the objective from which on it fails as a failed model
// update does (failParamObjectiveFrom), and the count so far; 0: never.
uint32_t gFailObjectiveFrom = 0;
uint32_t gObjectiveEvals = 0;

// The lower limits of the relative rates, the shape and the ti/tv ratio are the offsets of their
// log transforms: a relative rate of 1 has the coordinate log(1 - 1e-4).
constexpr double kRelRateLower = 1e-4;
constexpr double kShapeLower = 1e-4;
constexpr double kTratioLower = 1e-6;
constexpr double kTratioUpper = 1000.0;
constexpr double kPinvUpper = 0.99;
// The start of a four-state frequency vector is floored at twice the floor applied on storing, so
// it begins off that floor. Other state counts use kFreqFloor for both.
constexpr double kFreqFloorStart = 2e-5;
constexpr double kFreqFloor = 1e-5;

ActiveML* run() {
    return getActiveML();
}

bool flagOn(uint32_t bit) {
    // Without a run every flag reads as off, which makes transforming() true and arbitraryStart()
    // false.
    return run() != nullptr && (run()->flags & bit) != 0;
}

// Starting values are not taken from the parsimony approximation.
bool arbitraryStart() {
    return flagOn(kAMLNotParsApprox) || flagOn(kAMLDoingMLDistances);
}

// The setters transform to an unbounded scale (else they give bounds).
bool transforming() {
    return !flagOn(kAMLBoundedParams);
}

// Outside an estimation this is the active group, so the setters and updates also work when
// restoreEstimatedParameters calls them.
ModelGroup* estGroup() {
    return gEstGroup != nullptr ? gEstGroup : getActiveMLGroup();
}

// Falls back on the run's tree in the same way, and is null when there is no run.
Tree* estTree() {
    if (gEstTree != nullptr) return gEstTree;
    return run() != nullptr ? run()->tree : nullptr;
}

// The parsimony workspace of the estimation, built for the tree when the run
// has none yet: starting values taken from the approximation do not depend on
// whether an earlier step (the starting lengths of this or of an earlier run)
// happened to build it.  False when it cannot be had.
bool parsWorkspaceReady(ModelGroup* group, Tree* tree) {
    if (group == nullptr || tree == nullptr) return false;
    return getParsApprox(group) != nullptr || allocInitParsApprox(group, tree) == 0;
}

// The 4 x 4 pair counts of the parsimony approximation on the tree, or null.
const double* nucleotidePairCounts() {
    // Null also covers a failed approximation and a table that is not 4 x 4; the setters then keep
    // their neutral starting values.
    ModelGroup* group = estGroup();
    Tree* tree = estTree();
    if (!parsWorkspaceReady(group, tree)) return nullptr;
    if (calcParsApprox(tree, group, true, false, true) != 0) return nullptr;
    uint32_t n = 0;
    const double* counts = getParsApproxPairCounts(group, &n);
    return n == 4 ? counts : nullptr;
}

// The setting -1 asks for estimation. A model that estimates its site rates directly has neither a
// shape nor a pinv coordinate, whatever those settings say.
bool estShape(const Model* m) {
    return !m->estSiteRates && m->shape == -1.0;
}
bool estPinv(const Model* m) {
    return !m->estSiteRates && m->pinv == -1.0;
}
bool estFreqs(const Model* m) {
    return m->freqs != nullptr && m->freqs[0] == kFreqsEstimate;
}
// The class map is demanded here because setRMatrixForOptimizer indexes it without a test of its
// own.
bool estRmatrix(const Model* m) {
    return m->rmatrix != nullptr && modelNeedsEigenSystem(m) && m->rmatrix[0] == -1.0 &&
           m->classMap != nullptr;
}
// loadParamVector asks estRmatrix first, so a model gets a rate-matrix block or a ratio block but
// not both.
bool estTratio(const Model* m) {
    return m->kind == kModelNucleotide && m->nst == kNst2 && m->tratio == -1.0;
}

void setPiFloat(Model* m) {
    if (m->piFloat != nullptr)
        for (uint32_t i = 0; i < m->nStates; ++i)
            m->piFloat[i] = float(m->pi[i]);
}

// Floor with redistribution: every q below f becomes f, the others give up
// the deficit in equal parts (one pass).
void floorFreqs(double* q, uint32_t n, double f) {
    // The sum of q is unchanged: 0.5, 0.3, 0.2, 0 with f = 0.01 has a deficit of 0.01, which the
    // three larger values share, giving about 0.4967, 0.2967, 0.1967 and 0.01.
    double deficit = 0.0;
    uint32_t above = 0;
    bool any = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (q[i] < f) {
            deficit += f - q[i];
            any = true;
        } else {
            ++above;
        }
    }
    // With nothing below the floor, or nothing above it to pay the deficit, q stays as it is; the
    // second test also avoids a division by zero.
    if (!any || above == 0) return;
    for (uint32_t i = 0; i < n; ++i)
        q[i] = q[i] < f ? f : q[i] - deficit / above;
}

// The empirical frequencies the estimation starts from.
void empiricalFreqs(const Model* m, double* q) {
    // The source is the group's pattern frequencies when they fit the model, else the model's own,
    // else 1/n for every state.
    const uint32_t n = m->nStates;
    const ModelGroup* group = estGroup();
    const double* src = m->empFreqs;
    // A model of one of several site categories has its own patterns' frequencies.
    if (group != nullptr && group->nSiteCats <= 1 && group->patterns != nullptr &&
        group->patterns->empirFreqs != nullptr && uint32_t(group->patterns->nStates) == n)
        src = group->patterns->empirFreqs;
    for (uint32_t i = 0; i < n; ++i)
        q[i] = src != nullptr ? src[i] : 1.0 / n;
}

uint32_t pairsOf(const Model* m) {
    return m->nStates * (m->nStates - 1) / 2;
}

// Appends a block or update; false on memory failure.
template <typename T> bool append(T** items, uint32_t* count, uint32_t* cap, const T& item) {
    // The capacity runs 8, 16, 32 and so on. The old array is released only after the copy, so a
    // failed allocation leaves items and count as they were. Items are moved bytewise, so T has to
    // be a plain struct.
    if (*count == *cap) {
        const uint32_t next = *cap == 0 ? 8 : *cap * 2;
        auto* grown = static_cast<T*>(allocBlock(uint32_t(sizeof(T) * next)));
        if (grown == nullptr) return false;
        if (*count > 0) std::memcpy(grown, *items, sizeof(T) * *count);
        deallocBlock(*items);
        *items = grown;
        *cap = next;
    }
    (*items)[(*count)++] = item;
    return true;
}

// `first` is the block's offset in the whole vector. A setter is handed a pointer to that place
// and indexes its own coordinates from 0.
bool addBlock(ParamVector* pv, const char* label, ParamSetter setter, Model* model, uint32_t count,
              uint32_t first) {
    return append(&pv->blocks, &pv->nBlocks, &pv->blockCap, ParamBlock{label, setter, model, count, first});
}

// Updates run in the order they are added here, after all the blocks have stored their values.
bool addUpdate(ParamVector* pv, int (*fn)(Model*), Model* model) {
    return append(&pv->updates, &pv->nUpdates, &pv->updateCap, ParamUpdate{fn, model});
}

uint32_t activeTaxa() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr ? uint32_t(data->nActive) : 0;
}

// The model of pattern p (the model of its first row's CL category).
Model* modelOfPattern(const ModelGroup* group, uint32_t p) {
    if (group->nSiteCats > 1 && group->patternSiteCat != nullptr && group->siteCatModel != nullptr)
        return group->siteCatModel[group->patternSiteCat[p]];
    if (group->clCatModel == nullptr || group->rowCategory == nullptr || group->nClCats == 0)
        return firstActiveModel();
    // With 4 CL categories, pattern 3 is looked up at row 12. A negative category, like a layout
    // that is not there, falls back on the first active model.
    const int32_t c = group->rowCategory[size_t(p) * group->nClCats];
    return c >= 0 ? group->clCatModel[c] : firstActiveModel();
}

} // namespace

// ---- small services ---------------------------------------------------------------------------

ParamVector* getRunParamVector() {
    return &gParamVec;
}

ParamVector* getDistParamVector() {
    return &gDistParamVec;
}

Tree* paramEstimationTree() {
    return estTree();
}

void disposeRunParamVectors() {
    disposeParameterVector(&gParamVec);
    disposeParameterVector(&gDistParamVec);
}

double getMLDistValue() {
    return gMLDistValue;
}

void setMLDistValue(double d) {
    gMLDistValue = d;
}

double transformDerivatives(double x, double d1, double* d2) {
    // Chain rule for a coordinate y = log x: the first derivative is d1 * x and the second d2 *
    // x^2 + d1 * x. With x = 0.1, d1 = 20 and d2 = 300 the results are 2 and 5. d2 is read and
    // overwritten in place, and may be null.
    if (d2 != nullptr) *d2 = *d2 * x * x + d1 * x;
    return d1 * x;
}

void outputValueForLogIter(double value, bool flagged) {
    char text[64];
    // The setters flag a printed value that is no coordinate of its own, such as the last of the
    // frequencies; it appears in parentheses.
    if (flagged) {
        fltValueToString(value, 4, 6, false, 1e300, 0.0, sizeof text, text);
        myprintf(" (%s)", text);
    } else {
        fltValueToString(value, 6, 8, false, 1e300, 0.0, sizeof text, text);
        myprintf(" %8s", text);
    }
}

double guessKappaFromK2P(double P, double Q) {
    const double a = 1.0 - 2.0 * P - Q, b = 1.0 - 2.0 * Q;
    // P is the share of transitions and Q that of transversions. P = Q = 0.1 gives a = 0.7, b =
    // 0.8 and a kappa of about 2.2. Where a logarithm does not exist a fixed value is returned: 1
    // when transversions are saturated, 1e37 when only a is not positive. No transversions at all
    // make log(b) zero, which would divide by zero, so that gives 1 too.
    if (b <= 0.0) return 1.0;
    if (a <= 0.0) return 1e37;
    const double lb = std::log(b);
    if (lb == 0.0) return 1.0;
    return 2.0 * std::log(a) / lb - 1.0;
}

double initTRatioParam(const Model* model, const double* F) {
    double t = 0.0;
    for (int i = 0; i < 16; ++i)
        t += F[i];
    // An empty table says nothing about the ratio, so the neutral start is returned.
    if (t <= 0.0) return 2.0;
    // A 0, C 1, G 2, T 3: transitions A<->G and C<->T.
    const double P = (F[0 * 4 + 2] + F[2 * 4 + 0] + F[1 * 4 + 3] + F[3 * 4 + 1]) / t;
    // The diagonal F[0], F[5], F[10], F[15] holds the identical pairs; what is neither identical
    // nor a transition counts as a transversion.
    double diag = 0.0;
    for (int i = 0; i < 4; ++i)
        diag += F[i * 5];
    const double Q = (t - diag) / t - P;
    const double kappa = guessKappaFromK2P(P, Q);
    // Kappa is turned into a ti/tv ratio. With equal frequencies the general formula below gives
    // (1/16 + 1/16) / (1/2 * 1/2) = 0.5 times kappa, which is the shortcut taken here.
    if (model->kind == kModelMkv || model->freqs == nullptr || model->freqs[0] == kFreqsEqual ||
        model->pi == nullptr)
        return 0.5 * kappa;
    const double* pi = model->pi;
    const double pA = pi[0], pC = pi[1], pG = pi[2], pT = pi[3];
    return kappa * (pC * pT + pA * pG) / ((pC + pT) * (pA + pG));
}

int updateRateDistribution(Model* model) {
    // Reads the values that the shape and pinv setters left in rateInfo, so it has to run after
    // both have stored. A component whose flag is off is passed as 0.
    MLRateInfo* info = model->rateInfo;
    if (info == nullptr) return 1;
    const double pinv = (info->flags & kRateInvar) ? info->pinv : 0.0;
    const double shape = (info->flags & kRateGamma) ? info->shape : 0.0;
    return initRateDistribution(pinv, shape, false, info);
}

int updateConstSiteLikes(Model* model) {
    const ModelGroup* group = estGroup();
    if (group == nullptr || group->patterns == nullptr || group->patterns->cpats == nullptr) return 1;
    const CompressedPatterns* cp = group->patterns->cpats;
    // Built afresh each time: patterns rebuilt with the same count (another
    // data set, or the same sites split by model) have other masks.
    gConstMasks.assign(cp->nPatterns, 0);
    // Each taxon's mask removes states from the full set, leaving those that every taxon could
    // have. Masks 0001, 0101 and 0001 leave 0001, a possibly constant pattern; 0001 and 0010 leave
    // 0, a variable one.
    const uint64_t all = cp->codeMasks[cp->nStates];
    for (uint32_t p = 0; p < cp->nPatterns; ++p) {
        uint64_t m = all;
        for (int t = 0; t < cp->ntax; ++t)
            m &= cp->codeMasks[cp->taxRows[t][p]];
        gConstMasks[p] = m;
    }
    return calcConstSiteLikes(model, gConstMasks.data(), cp->nPatterns);
}

bool paramEstimationWanted() {
    // The first two flags keep a likelihood computed inside the final length pass, or while
    // parameters are held, from starting another estimation.
    if (gFinalBrlenOpt || gHoldParams || run() == nullptr || doingMLdistances()) return false;
    return estimatingMLParms() || optimizingBrlensMultiDim();
}

void holdEstimatedParameters(bool on) {
    gHoldParams = on;
}

// ---- setters ----------------------------------------------------------------------------------

double setModelRatesForOptimizer(double* y, Model*, int op, bool log) {
    // The setters here share one protocol. paramInit writes starting coordinates to y, paramStore
    // turns y into model fields, and paramStep returns a second point for Brent's method. The two
    // bound operations overwrite the infinite limits that optimizeVector has put in y; a setter
    // that ignores them leaves its coordinates unbounded. The return value matters for paramStep
    // alone.
    const uint32_t n = numActiveModels();
    if (op == paramStep) return y[0] + 0.1;
    if (op == paramInit) {
        for (uint32_t k = 0; k + 1 < n; ++k)
            y[k] = std::log(1.0 - kRelRateLower);
        // The running total starts afresh for every estimation, so that the
        // weighted mean rate is 1 however often the vector is started.
        totalWt = 0.0;
        for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
            m->rateWeight = 0.0;
        const ModelGroup* group = estGroup();
        // The weights are gathered only at paramInit; the later paramStore calls normalise with
        // them, so an init has to come before the first store.
        if (group != nullptr && group->patterns != nullptr && group->patterns->cpats != nullptr) {
            const CompressedPatterns* cp = group->patterns->cpats;
            for (uint32_t p = 0; p < cp->nPatterns; ++p) {
                const double w = cp->patWeights[p];
                if (Model* m = modelOfPattern(group, p); m != nullptr) m->rateWeight += w;
                totalWt += w;
            }
        }
        return 0.0;
    }
    if (op != paramStore) return 0.0;
    // There are n - 1 coordinates for n models: the last model is held at 1 and the scaling below
    // makes the rates comparable.
    uint32_t k = 0;
    double sum = 0.0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m), ++k) {
        m->relRate = k + 1 < n ? logBacktransformForLB(y[k], kRelRateLower) : 1.0;
        sum += m->relRate * m->rateWeight;
    }
    // Brings the weighted mean rate to 1. Weights 300 and 100 with raw rates 3 and 1 give sum =
    // 1000 and scale = 0.4, so the rates become 1.2 and 0.4, and (360 + 40) / 400 = 1.
    const double scale = sum > 0.0 ? totalWt / sum : 1.0;
    k = 0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m), ++k) {
        m->relRate *= scale;
        if (log) outputValueForLogIter(m->relRate, k + 1 == n);
    }
    return 0.0;
}

double setGScalerForOptimizer(double* y, Model*, int op, bool log) {
    // The coordinate is the log of the scaler, which keeps the scaler positive. It starts at
    // exp(0) = 1, and Brent's second point is exp(-0.5), about 0.61.
    switch (op) {
    case paramInit:
        y[0] = 0.0;
        break;
    case paramStep:
        return y[0] - 0.5;
    case paramStore:
        if (run() != nullptr) run()->rateScaler = exp_safe(y[0]);
        if (log) outputValueForLogIter(exp_safe(y[0]), false);
        break;
    default:
        break;
    }
    return 0.0;
}

double setRMatrixForOptimizer(double* y, Model* model, int op, bool log) {
    // K classes take K - 1 coordinates, since only the ratios of the rates matter. loadParamVector
    // adds no empty block, so K is at least 2 here.
    const uint32_t P = pairsOf(model);
    const auto K = uint32_t(model->nRateClasses);
    if (op == paramStep) return y[0] * 1.1;
    if (op == paramInit) {
        std::vector<double> rates(K, 1.0);
        // Only a four-state nucleotide model without a zero-rate class takes its start from the
        // parsimony pair counts; in the other cases every class starts at 1.
        if (!arbitraryStart() && model->kind == kModelNucleotide && !model->zeroRateClass && P == 6) {
            double pair[6] = {1, 1, 1, 1, 1, 1};
            const double* counts = nucleotidePairCounts();
            if (counts != nullptr && approxSubstPattern_Dna(model, counts, false, pair) != 0)
                std::fill(pair, pair + 6, 1.0);
            // The last pair is the reference with rate 1, so its class, when it is the last one,
            // also starts at 1.
            if (counts != nullptr) {
                pair[5] = 1.0;
                // Each class but the last starts at the mean of its pairs.
                std::vector<double> sum(K, 0.0), count(K, 0.0);
                for (uint32_t k = 0; k < P; ++k)
                    if (const int32_t c = model->classMap[k]; c >= 0) {
                        sum[size_t(c)] += pair[k];
                        count[size_t(c)] += 1.0;
                    }
                for (uint32_t c = 0; c + 1 < K; ++c)
                    rates[c] = count[c] > 0.0 ? sum[c] / count[c] : 1.0;
                rates[K - 1] = 1.0;
            }
        }
        // The coordinates are transformed ratios of neighbouring running sums, each between 0 and
        // 1. Rates 1, 3, 4 have the sums 1, 4, 8 and the ratios 0.25 and 0.5.
        std::vector<double> S(K);
        double s = 0.0;
        for (uint32_t c = 0; c < K; ++c)
            S[c] = (s += rates[c]);
        for (uint32_t c = 0; c + 1 < K; ++c)
            y[c] = asinSqrtTransform(S[c] / S[c + 1], 0.001, 0.999);
        return 0.0;
    }
    if (op != paramStore) return 0.0;
    // Goes backwards from a total of 1. The ratios 0.25 and 0.5 give the sums 0.125, 0.5, 1, whose
    // differences 0.125, 0.375, 0.5 stand in the proportion 1 : 3 : 4 again. No rate comes out
    // negative, because each ratio is below 1.
    std::vector<double> S(K), rate(K);
    S[K - 1] = 1.0;
    for (uint32_t c = K - 1; c-- > 0;)
        S[c] = asinSqrtBacktransform(y[c], 0.001, 0.999) * S[c + 1];
    for (uint32_t c = 0; c < K; ++c)
        rate[c] = S[c] - (c > 0 ? S[c - 1] : 0.0);
    // The reference is the class of the last pair that has one; a last pair held at 0 (class below
    // 0) passes the role to the pair before it.
    int32_t ref = -1;
    for (uint32_t k = P; k-- > 0 && ref < 0;)
        ref = model->classMap[k];
    // Dividing by the reference makes its rate 1. The fallback of 1 keeps a missing or zero
    // reference from dividing by zero.
    const double refRate = ref >= 0 && rate[size_t(ref)] > 0.0 ? rate[size_t(ref)] : 1.0;
    for (uint32_t c = 0; c < K; ++c) {
        rate[c] /= refRate;
        model->classRates[c] = rate[c];
    }
    // A class is logged as free once, at its first pair. With the class map 0, 1, 0, 0, 1, 0 the
    // reference is class 0, so pair 1 alone is printed without parentheses.
    std::vector<bool> printed(K, false);
    for (uint32_t k = 0; k < P; ++k) {
        const int32_t c = model->classMap[k];
        model->workRates[k] = c >= 0 ? rate[size_t(c)] : 0.0;
        if (log) {
            // A pair held at 0 is no free parameter: shown in parentheses.
            const bool flagged = c < 0 || c == ref || printed[size_t(c)];
            if (c >= 0) printed[size_t(c)] = true;
            outputValueForLogIter(model->workRates[k], flagged);
        }
    }
    return 0.0;
}

double setTRatioForOptimizer(double* y, Model* model, int op, bool log) {
    const bool tr = transforming();
    switch (op) {
    case paramLowerBound:
        // On the transformed scale no bounds are given, because the transform itself keeps the
        // ratio above kTratioLower.
        if (!tr) y[0] = kTratioLower;
        break;
    case paramUpperBound:
        if (!tr) y[0] = kTratioUpper;
        break;
    case paramInit: {
        double x = 2.0;
        if (!arbitraryStart())
            if (const double* counts = nucleotidePairCounts(); counts != nullptr) {
                const double guess = initTRatioParam(model, counts);
                // A guess that is not finite or lies outside the limits, such as one from
                // saturated transitions, is dropped and the start stays at 2.
                if (std::isfinite(guess) && guess > kTratioLower && guess < kTratioUpper) x = guess;
            }
        y[0] = tr ? logTransformForLB(x, kTratioLower) : x;
        break;
    }
    case paramStep:
        return tr ? y[0] + 0.1 : y[0] * 1.1;
    case paramStore: {
        // In bounded mode the coordinate is the ratio itself; the clamp keeps a trial point
        // outside the limits from reaching the model.
        double x =
            tr ? logBacktransformForLB(y[0], kTratioLower) : std::clamp(y[0], kTratioLower, kTratioUpper);
        model->workTratio = x;
        if (log) outputValueForLogIter(x, false);
        break;
    }
    default:
        break;
    }
    return 0.0;
}

double setStateFreqsForOptimizer(double* y, Model* model, int op, bool log) {
    const uint32_t n = model->nStates;
    const bool nucleotide = model->kind == kModelNucleotide || model->kind == kModelRY;
    if (op == paramStep) return y[0] + 0.5;
    if (op != paramInit && op != paramStore) return 0.0;
    std::vector<double> q(n);
    if (nucleotide && n == 4) {
        if (op == paramInit) {
            empiricalFreqs(model, q.data());
            // Flooring comes before the ratios are taken, since an absent base would put a zero in
            // a denominator.
            floorFreqs(q.data(), 4, kFreqFloorStart);
            const double ag = q[0] + q[2];
            // The coordinates are the odds of purines against pyrimidines, A over G, and C over T.
            // Frequencies 0.3, 0.2, 0.3, 0.2 for A, C, G, T give 1.5, 1 and 1.
            const double v[3] = {ag / (1.0 - ag), q[0] / q[2], q[1] / q[3]};
            for (int i = 0; i < 3; ++i)
                y[i] = logTransformForLB(std::max(v[i], 1e-10), 1e-10);
            return 0.0;
        }
        double r[3];
        for (int i = 0; i < 3; ++i)
            r[i] = logBacktransformForLB(y[i], 1e-10);
        // Inverts the three ratios: 1.5, 1 and 1 give Pu = 1.5 / 2.5 = 0.6, then A = G = 0.3 and C
        // = T = 0.2. Taking G and T as remainders makes the four add up to 1 for whatever
        // coordinates the minimiser tries.
        const double Pu = r[0] / (r[0] + 1.0);
        q[0] = Pu / (1.0 / r[1] + 1.0);
        q[2] = Pu - q[0];
        q[1] = (1.0 - Pu) / (1.0 + 1.0 / r[2]);
        q[3] = 1.0 - Pu - q[1];
        floorFreqs(q.data(), 4, kFreqFloor);
        for (uint32_t i = 0; i < 4; ++i)
            model->pi[i] = q[i];
        // The single-precision copy of pi has to follow every change of pi, or kernels reading one
        // would disagree with those reading the other.
        setPiFloat(model);
        if (log)
            for (uint32_t i = 0; i < 4; ++i)
                outputValueForLogIter(q[i], i == 3);
        return 0.0;
    }
    if (nucleotide && n == 2) {
        if (op == paramInit) {
            empiricalFreqs(model, q.data());
            // Two states need one coordinate, the odds of the first: 0.25 has odds of 1/3, and
            // storing gives (1/3) / (4/3) = 0.25 back.
            y[0] = logTransformForLB(std::max(q[0] / (1.0 - q[0]), 1e-10), 1e-10);
            return 0.0;
        }
        const double r = logBacktransformForLB(y[0], 1e-10);
        model->pi[0] = r / (r + 1.0);
        model->pi[1] = 1.0 - model->pi[0];
        setPiFloat(model);
        return 0.0;
    }
    // Other state counts use ratios of neighbouring running sums, as the rate matrix does, so n -
    // 1 coordinates describe n frequencies with a sum of 1.
    std::vector<double> S(n);
    if (op == paramInit) {
        empiricalFreqs(model, q.data());
        floorFreqs(q.data(), n, kFreqFloor);
        double s = 0.0;
        for (uint32_t i = 0; i < n; ++i)
            S[i] = (s += q[i]);
        // The total is set to exactly 1, so that rounding in the running sum does not shift the
        // last ratio.
        S[n - 1] = 1.0;
        for (uint32_t i = 0; i + 1 < n; ++i)
            y[i] = asinSqrtTransform(S[i] / S[i + 1], 0.001, 0.999);
        return 0.0;
    }
    S[n - 1] = 1.0;
    for (uint32_t i = n - 1; i-- > 0;)
        S[i] = asinSqrtBacktransform(y[i], 1e-5, 0.99999) * S[i + 1];
    for (uint32_t i = 0; i < n; ++i)
        q[i] = S[i] - (i > 0 ? S[i - 1] : 0.0);
    // A ratio close to 1 makes a difference of sums almost 0; the floor keeps every state possible
    // before pi is written.
    floorFreqs(q.data(), n, kFreqFloor);
    for (uint32_t i = 0; i < n; ++i)
        model->pi[i] = q[i];
    setPiFloat(model);
    return 0.0;
}

double setSiteRatesForOptimizer(double* y, Model* model, int op, bool log) {
    MLRateInfo* info = model->rateInfo;
    // Without rate data n is 1, so paramInit writes no coordinate.
    const uint32_t n = info != nullptr ? info->nRates : 1;
    switch (op) {
    case paramInit:
        for (uint32_t k = 0; k + 1 < n; ++k)
            y[k] = logTransformForLB(1.0, kRelRateLower);
        break;
    case paramStep:
        return y[0] + 0.1;
    case paramStore:
        if (info == nullptr) break;
        for (uint32_t k = 0; k + 1 < n; ++k)
            info->rates[k] = logBacktransformForLB(y[k], kRelRateLower);
        // The last rate is the fixed reference. It must be in place before normalizeSiteRates,
        // which works on the whole set of rates.
        info->rates[n - 1] = 1.0;
        normalizeSiteRates(model);
        if (log)
            for (uint32_t k = 0; k < n; ++k)
                outputValueForLogIter(info->rates[k], k + 1 == n);
        break;
    default:
        break;
    }
    return 0.0;
}

double setShapeForOptimizer(double* y, Model* model, int op, bool log) {
    switch (op) {
    case paramInit: {
        // The fixed start of 0.8 serves runs that avoid the approximation. Otherwise a model with
        // invariable sites starts at 1, and as the test is for non-zero this includes an estimated
        // pinv, whose setting is -1. Only a model without them gets the approximate shape, kept
        // between 0.01 and 10.
        double x = 0.8;
        if (!arbitraryStart()) {
            if (model->pinv != 0.0) {
                x = 1.0;
            } else {
                const double a = parsWorkspaceReady(estGroup(), estTree())
                                     ? approxGammaShape(estTree(), estGroup(), model, false)
                                     : 0.0;
                // No estimate (no workspace or no pattern): the neutral start.
                x = a > 0.0 ? std::clamp(a, 0.01, 10.0) : 1.0;
            }
        }
        y[0] = logTransformForLB(x, kShapeLower);
        break;
    }
    case paramStep:
        return y[0] + 0.4;
    case paramStore: {
        const double x = logBacktransformForLB(y[0], kShapeLower);
        // The value goes to rateInfo and not to model->shape, which has to keep its -1: estShape
        // recognises the parameter by it.
        if (model->rateInfo != nullptr) model->rateInfo->shape = x;
        if (log) outputValueForLogIter(x, false);
        break;
    }
    default:
        break;
    }
    return 0.0;
}

double setPinvForOptimizer(double* y, Model* model, int op, bool log) {
    const bool tr = transforming();
    switch (op) {
    case paramLowerBound:
        if (!tr) y[0] = 0.0;
        break;
    case paramUpperBound:
        if (!tr) y[0] = kPinvUpper;
        break;
    case paramInit: {
        // The start is half the constant fraction of the data, as some constant sites are constant
        // by chance: a fraction of 0.6 gives 0.3. Without pattern data it is 0.1.
        double x = 0.1;
        const ModelGroup* group = estGroup();
        if (!arbitraryStart() && group != nullptr && group->patterns != nullptr &&
            group->patterns->cpats != nullptr)
            x = 0.5 * group->patterns->cpats->constFraction;
        y[0] = tr ? asinSqrtTransform(x, 0.0, 1.0) : x;
        break;
    }
    case paramStep:
        return tr ? y[0] + 0.1 : y[0] * 1.1;
    case paramStore: {
        const double x = tr ? asinSqrtBacktransform(y[0], 0.0, 1.0) : std::clamp(y[0], 0.0, kPinvUpper);
        // As with the shape, model->pinv keeps its setting of -1, and the value goes to the two
        // working copies.
        if (model->rateInfo != nullptr) model->rateInfo->pinv = x;
        model->workPinv = x;
        if (log) outputValueForLogIter(x, false);
        break;
    }
    default:
        break;
    }
    return 0.0;
}

double setMLDistForOptimizer(double* y, Model*, int op, bool log) {
    switch (op) {
    case paramInit:
        // The coordinate is the log of the distance. It starts from the distance now held, which
        // is that of the previous estimation unless setMLDistValue has replaced it.
        y[0] = log_safe(gMLDistValue);
        break;
    case paramStep:
        return y[0] + 0.1;
    case paramStore:
        gMLDistValue = exp_safe(y[0]);
        if (log) outputValueForLogIter(gMLDistValue, false);
        break;
    default:
        break;
    }
    return 0.0;
}

double setBranchLensForOptimizer(double* y, Model*, int op, bool log) {
    uint32_t count = 0;
    TreeNode* const* seq = const_cast<TreeNode* const*>(visitSequence(&count));
    const ActiveML* r = run();
    switch (op) {
    case paramLowerBound:
    case paramUpperBound:
        // The bounds are written for nTreeParams lengths, a count that paramInit sets, so the
        // bounds may be asked for only after it. On the log scale the coordinates stay unbounded.
        if (!flagOn(kAMLTransformBrlens))
            for (int32_t i = 0; i < gParamVec.nTreeParams; ++i)
                y[i] = op == paramLowerBound ? r->minBrLen : r->maxBrLen;
        break;
    case paramInit: {
        // Without bounds only the log scale keeps a length positive, so it is switched on here. In
        // bounded mode the flag stays as the caller left it.
        if (!flagOn(kAMLBoundedParams)) setAMLFlag(getActiveML(), kAMLTransformBrlens, true);
        const bool logScale = flagOn(kAMLTransformBrlens);
        for (uint32_t i = 0; i < count; ++i)
            y[i] = logScale ? log_safe(seq[i]->brlen) : seq[i]->brlen;
        gParamVec.nTreeParams = int32_t(count);
        break;
    }
    case paramStep:
        return 0.0;
    case paramStore: {
        const bool logScale = flagOn(kAMLTransformBrlens);
        // Coordinate i belongs to the i-th node of the visit sequence, the order paramInit used,
        // so the tree must not be rearranged between the two.
        for (uint32_t i = 0; i < count; ++i) {
            seq[i]->brlen = logScale ? exp_safe(y[i]) : y[i];
            if (log) outputValueForLogIter(seq[i]->brlen, false);
        }
        break;
    }
    default:
        break;
    }
    return 0.0;
}

// ---- building the vector ------------------------------------------------------------------------

int loadParamVector(ParamVector* pv, int32_t total, bool mlDist, IGParamIndex* ig, int32_t* modelParams) {
    // createParamVector calls this twice: with a null pv it only counts, and with pv it fills in
    // the blocks. Both passes have to meet the parameters in the same order, as the offsets of the
    // first are used with the vector of the second.
    ActiveML* r = run();
    if (pv != nullptr && r != nullptr) {
        // L-BFGS-B with bounds needs optimizerKind 1. A distance run then takes it for one
        // parameter or more; other runs need at least two and lengths that are not fixed. The
        // flags are set before any setter runs, because the setters choose their scale by them.
        bool bounded =
            r->optimizerKind == 1 && (mlDist ? total > 0 : !usingFixedMLBranchLengths() && total > 1);
        if (gBoundedOverride >= 0) bounded = gBoundedOverride != 0;
        setAMLFlag(r, kAMLBoundedParams | kAMLUseLBFGS, bounded);
    }
    // n is both the count so far and the offset of the next block.
    uint32_t n = 0;
    bool ok = true;
    auto add = [&](const char* label, ParamSetter setter, Model* model, uint32_t count) {
        if (count == 0) return;
        // After a failed append no more blocks are added, but counting goes on; the function
        // returns -1 at the end.
        if (pv != nullptr && ok) ok = addBlock(pv, label, setter, model, count, n);
        n += count;
    };
    if (ig != nullptr) ig->count = 0;
    if (estimatingModelRates())
        add("Relative subset rate", setModelRatesForOptimizer, nullptr, numActiveModels() - 1);
    else if (estimatingGRateScaler())
        add("Global rate scaler", setGScalerForOptimizer, nullptr, 1);
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        if (estRmatrix(m))
            add("Substitution-rate matrix", setRMatrixForOptimizer, m,
                uint32_t(std::max(m->nRateClasses - 1, 0)));
        else if (estTratio(m))
            add("Ti/tv ratio", setTRatioForOptimizer, m, 1);
        if (estFreqs(m)) add("StateFreqs", setStateFreqsForOptimizer, m, m->nStates - 1);
        if (m->estSiteRates) {
            add("SiteRates", setSiteRatesForOptimizer, m, numRatesForModel(m) - 1);
        } else {
            if (estShape(m)) {
                if (pv != nullptr) m->shapeParamIndex = int32_t(n);
                // For a model estimating both, the shape sits at n and pinv directly after it,
                // since the shape block has exactly one coordinate. The staged estimation uses
                // these positions to rebuild full vectors.
                if (ig != nullptr && estPinv(m)) {
                    ig->shapePos[ig->count] = int32_t(n);
                    ig->pinvPos[ig->count] = int32_t(n + 1);
                    ++ig->count;
                }
                add("Shape", setShapeForOptimizer, m, 1);
            }
            if (estPinv(m)) {
                if (pv != nullptr) m->pinvParamIndex = int32_t(n);
                add("Pinv", setPinvForOptimizer, m, 1);
            }
        }
    }
    // The model parameters end here; distance, clock times or branch lengths follow them, so
    // nModelParams divides the vector in two.
    if (modelParams != nullptr) *modelParams = int32_t(n);
    if (mlDist) {
        add("ML distance", setMLDistForOptimizer, nullptr, 1);
    } else if (flagOn(kAMLBrlensMultiDim)) {
        // Without a clock there is one coordinate for each branch of an unrooted binary tree, 2n -
        // 3: 7 for 5 taxa, and none for fewer than 2.
        if (clockModelInEffect())
            add("Clock times", setClockTimesForMLOptimizer, nullptr,
                estTree() != nullptr ? numClockParams(estTree(), r != nullptr ? r->clockParam : 0)
                                     : (activeTaxa() > 0 ? activeTaxa() - 1 : 0));
        else
            add("Branch lengths", setBranchLensForOptimizer, nullptr,
                activeTaxa() >= 2 ? 2 * activeTaxa() - 3 : 0);
    }
    return ok ? int(n) : -1;
}

void disposeParameterVector(ParamVector* pv) {
    // The fields are reset to empty at the end, so that no pointer to a freed array stays in a
    // file-level vector that is built again later.
    if (pv == nullptr) return;
    deallocArray(pv->values);
    destroyBFGSData(pv->bfgsData);
    destroyPraxisData(pv->praxisData);
    deallocBlock(pv->blocks);
    deallocBlock(pv->updates);
    *pv = ParamVector{};
}

int createParamVector(ParamVector* pv, IGParamIndex* ig, bool mlDist) {
    // The old vector goes first, so values of an earlier estimation are lost here; callers that
    // need them copy them before. The result is the number of parameters, or -1 with an empty
    // vector.
    disposeParameterVector(pv);
    int32_t modelParams = 0;
    // The counting pass has to come first, because its total decides between bounded and unbounded
    // mode in the second.
    const int total = loadParamVector(nullptr, 0, mlDist, ig, &modelParams);
    pv->nModelParams = modelParams;
    const int filled = loadParamVector(pv, total, mlDist, nullptr, nullptr);
    if (filled < 0) {
        disposeParameterVector(pv);
        return -1;
    }
    pv->nParams = filled;
    pv->nModelParams = modelParams;
    bool ok = true;
    // Lists what has to be recomputed after a store. A model gets at most one matrix update,
    // followed by its rate distribution and its constant-site likelihoods. Models without free
    // parameters add nothing, so evaluations do not repeat work for them. Frequencies alone also
    // ask for a matrix update, since the rate matrix depends on pi.
    for (Model* m = firstActiveModel(); m != nullptr && ok; m = nextActiveModel(m)) {
        const bool freqs = estFreqs(m);
        if (m->kind == kModelNucleotide || m->kind == kModelRY) {
            if (estRmatrix(m) || (m->nst == kNst6 && freqs && modelNeedsEigenSystem(m)))
                ok = addUpdate(pv, updateGTRmatrix, m);
            else if (estTratio(m) || ((m->nst == kNst1 || m->nst == kNst2) && freqs))
                ok = addUpdate(pv, updateBetaForDnaModel, m);
        } else if (m->kind >= kModelTwoState && m->kind <= kModelAminoAcid) {
            if (!modelHasOneST(m) && (estRmatrix(m) || freqs) && modelNeedsEigenSystem(m))
                ok = addUpdate(pv, updateGTRmatrix, m);
            else if (modelHasOneST(m) && freqs)
                ok = addUpdate(pv, updateBetaForGeneralModel, m);
        }
        if (ok && (estShape(m) || estPinv(m))) ok = addUpdate(pv, updateRateDistribution, m);
        // The likelihoods of constant sites change with pinv and with the frequencies. The test
        // for non-zero lets an estimated pinv through, as its setting is -1.
        if (ok && !mlDist && m->pinv != 0.0 && (estPinv(m) || freqs) && ml.invarSiteMem == 0)
            ok = addUpdate(pv, updateConstSiteLikes, m);
    }
    // The workspace follows the mode: L-BFGS-B data when its flag is set, praxis data for two
    // coordinates or more. A single coordinate outside L-BFGS-B mode goes to Brent's method, which
    // needs neither.
    if (ok && pv->nParams > 0) {
        pv->values = allocArrayOf<double>(uint32_t(pv->nParams));
        const uint8_t single = mlIsSinglePrecision() ? 1 : 0;
        if (pv->values == nullptr) {
            ok = false;
        } else if (flagOn(kAMLUseLBFGS)) {
            int32_t m = ml.bfgsM < 0 ? 5 : ml.bfgsM;
            if (m == 0) m = 5;
            gBfgsMemory = uint32_t(m);
            pv->bfgsData = createBFGSData(pv->values, uint32_t(pv->nParams), uint32_t(m), single);
            ok = pv->bfgsData != nullptr;
        } else if (pv->nParams >= 2) {
            pv->praxisData = createPraxisData(pv->values, uint32_t(pv->nParams), single);
            ok = pv->praxisData != nullptr;
        }
    }
    if (!ok) {
        disposeParameterVector(pv);
        return -1;
    }
    return pv->nParams;
}

uint32_t getBfgsMemory() {
    return gBfgsMemory;
}

// ---- objectives ---------------------------------------------------------------------------------

namespace {

bool treeParamsInVector(const ParamVector* pv) {
    // Anything beyond the model parameters is a length or clock time, except in a distance run,
    // where it is the distance.
    return pv->nParams > pv->nModelParams && !flagOn(kAMLDoingMLDistances);
}

// Every block stores its coordinates from x; then the updates run.  false
// when an update failed.
bool storeAll(ParamVector* pv, const double* x, bool log, bool stopAtFailure) {
    // All blocks are stored before the first update runs, because one update may combine several
    // blocks, as updateRateDistribution does with shape and pinv.
    for (uint32_t b = 0; b < pv->nBlocks; ++b) {
        const ParamBlock& blk = pv->blocks[b];
        blk.setter(const_cast<double*>(x) + blk.first, blk.model, paramStore, log);
    }
    for (uint32_t u = 0; u < pv->nUpdates; ++u)
        if (pv->updates[u].update(pv->updates[u].model) != 0) {
            // Without stopAtFailure the remaining updates still run and the result is true.
            if (stopAtFailure) return false;
        }
    return true;
}

void initAll(ParamVector* pv) {
    // With branch lengths in the vector this has to run before optimizeVector: their setter sets
    // nTreeParams, which counts towards the dimension.
    for (uint32_t b = 0; b < pv->nBlocks; ++b) {
        const ParamBlock& blk = pv->blocks[b];
        blk.setter(pv->values + blk.first, blk.model, paramInit, false);
    }
}

void saveLensInVisitOrder(std::vector<double>& out) {
    uint32_t count = 0;
    const TreeNode* const* seq = visitSequence(&count);
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = seq[i]->brlen;
}

void restoreLensInVisitOrder(const std::vector<double>& saved) {
    uint32_t count = 0;
    TreeNode* const* seq = const_cast<TreeNode* const*>(visitSequence(&count));
    for (uint32_t i = 0; i < count && i < saved.size(); ++i)
        seq[i]->brlen = saved[i];
}

} // namespace

double calcLGivenParamVect(double* x, void* data) {
    auto* od = static_cast<ParamObjData*>(data);
    ParamVector* pv = od->params;
    Tree* tree = od->tree;
    ModelGroup* group = estGroup();
    ActiveML* r = run();
    const bool mlDist = flagOn(kAMLDoingMLDistances);
    const bool logging = flagOn(kAMLLogIter) && !mlDist;
    if (logging) myprintf(" parameters =\v");
    // The evaluations are counted only while the limit is set. With a limit of 3 the first two run
    // normally, and the third and all later ones fail.
    const bool forcedFailure = gFailObjectiveFrom != 0 && ++gObjectiveEvals >= gFailObjectiveFrom;
    if (forcedFailure || !storeAll(pv, x, logging, true)) {
        // The negative status makes the minimiser stop; gObjectiveFailed lets
        // reportMinimizerFailure tell this from a stop the user asked for.
        gObjectiveFailed = true;
        setAbortedStatus(-1);
        return kLScoreNotScored;
    }
    if (logging) myprintf("\n");
    double score;
    if (mlDist) {
        // The two-taxon tree has a single length, the distance just stored by its setter.
        tree->root->firstChild->brlen = gMLDistValue;
        score = calcLForCurBranchLens(tree, true);
    } else if (!usingFixedMLBranchLengths() && !treeParamsInVector(pv) && r->maxPasses != 0) {
        // Lengths that are neither fixed nor in the vector are optimised anew for each trial
        // point, so the minimiser sees the best score over all lengths. The arrays are released
        // first, as they were computed with the previous parameter values.
        releaseAllCLAs(tree, group);
        score = optimizeBranchLensOneDim(tree, group, kLScoreNotScored, kLScoreNotScored, -1, nullptr,
                                         nullptr, nullptr, nullptr);
    } else {
        // Lengths are taken as they stand when they are fixed, when the store has just set them
        // from the vector, or when maxPasses is 0.
        score = calcLForCurBranchLens(tree, false);
        if (logging && !getAbortedStatus()) myprintf("  -ln L=%.8f\n", score);
    }
    // A score of -1 marks a fatal error. Passed on as a number it would look like an excellent
    // -lnL and win the minimisation.
    if (score == -1.0) {
        gObjectiveFailed = true;
        setAbortedStatus(-1);
        return kLScoreNotScored;
    }
    return score;
}

void failParamObjectiveFrom(uint32_t evaluation) {
    gFailObjectiveFrom = evaluation;
    gObjectiveEvals = 0;
}

double calcFxnAndGradient(uint32_t n, BFGSData* bfgs, void* data) {
    auto* od = static_cast<ParamObjData*>(data);
    ParamVector* pv = od->params;
    Tree* tree = od->tree;
    ModelGroup* group = estGroup();
    ActiveML* r = run();
    // f is computed with the run's own number of passes and the differences with od->passes; the
    // run's value is put back before the return at the end.
    const int32_t savedMaxPasses = r->maxPasses;
    const double f = calcLGivenParamVect(bfgs->x, data);
    if (getAbortedStatus()) return f;
    // No slope can be measured from a point without likelihood, so the gradient is returned as
    // zero.
    if (f == kLScoreZeroLike) {
        for (uint32_t i = 0; i < n; ++i)
            bfgs->g[i] = 0.0;
        return f;
    }
    // With od->passes at 0 the finite differences keep the lengths found for f, which is cheaper
    // and is what the coarse pass uses. Otherwise each difference re-optimises them.
    r->maxPasses = od->passes;
    if (od->passes != 0) saveLensInVisitOrder(gSavedLens);
    const auto nModel = uint32_t(pv->nModelParams);
    for (uint32_t i = 0; i < nModel && i < n; ++i) {
        // Each difference starts from the lengths belonging to f; otherwise the lengths fitted for
        // one coordinate's step would leak into the next derivative. The first needs no restoring,
        // as the lengths are still those of f.
        if (i > 0 && od->passes != 0) restoreLensInVisitOrder(gSavedLens);
        bfgs->g[i] = calcFiniteDifferenceDvForBFGS(bfgs, f, i, calcLGivenParamVect, data);
        if (getAbortedStatus()) break;
    }
    if (!getAbortedStatus() && n > nModel) {
        if (flagOn(kAMLDoingMLDistances)) {
            TreeNode* x = tree->root->firstChild;
            x->brlen = exp_safe(bfgs->x[nModel]);
            const EvalResult d = evaluateDerivatives(x, group, false);
            // The coordinate is the log of the distance, so the derivative by length is multiplied
            // by the length.
            bfgs->g[nModel] = d.negDeriv1 * x->brlen;
        } else if (clockModelInEffect()) {
            // Clock times have no analytic gradient here, so each costs a finite difference as a
            // model parameter does.
            for (uint32_t i = nModel; i < n; ++i) {
                if (od->passes != 0) restoreLensInVisitOrder(gSavedLens);
                bfgs->g[i] = calcFiniteDifferenceDvForBFGS(bfgs, f, i, calcLGivenParamVect, data);
                if (getAbortedStatus()) break;
            }
        } else if (r->brLenOptimizer == 2) {
            // Analytic branch-length gradients: one edge evaluation per branch
            // at the point of f (the stored lengths are those of bfgs->x).
            storeAll(pv, bfgs->x, false, false);
            // The differences left conditional likelihoods of shifted parameters behind; they have
            // to be discarded before edges are evaluated at the point just stored.
            resetCLAs(group, tree, false);
            uint32_t count = 0;
            TreeNode* const* seq = const_cast<TreeNode* const*>(visitSequence(&count));
            const bool logScale = flagOn(kAMLTransformBrlens);
            for (uint32_t i = 0; i < count && nModel + i < n; ++i) {
                TreeNode* x = seq[i];
                if (updateCLforEdge(x, group) < 0) break;
                const EvalResult d = evaluateDerivatives(x, group, false);
                // The largest double marks an edge with an unusable site likelihood. A zero slope
                // keeps it from throwing the whole step off.
                double g = d.negDeriv1 == DBL_MAX ? 0.0 : d.negDeriv1;
                // On the log scale the chain rule adds the factor brlen: a slope of 40 at length
                // 0.05 becomes 2.
                if (logScale) g *= x->brlen;
                bfgs->g[nModel + i] = g;
                releasePreorderCLAs(group, x, false);
                if (getAbortedStatus()) break;
            }
            releaseAllCLAs(tree, group);
        }
    }
    r->maxPasses = savedMaxPasses;
    return f;
}

void startEstimationsFrom(const std::vector<double>* coords) {
    // Only the pointer is kept, so the caller's vector has to outlive the estimations that use it.
    // Null returns to the setters' own starts.
    gWarmStart = coords;
}

bool estimatedParameters(std::vector<double>* out) {
    const ParamVector* pv = getRunParamVector();
    // A vector that also holds lengths or times is refused, because those coordinates belong to
    // one particular tree.
    if (pv == nullptr || pv->values == nullptr || pv->nParams <= 0 || pv->nParams != pv->nModelParams)
        return false;
    out->assign(pv->values, pv->values + pv->nParams);
    return true;
}

bool restoreEstimatedParameters(const std::vector<double>& saved) {
    ParamVector* pv = getRunParamVector();
    // Only the length is compared. The caller has to see that the vector still has the same blocks
    // in the same order, as coordinates carry no label.
    if (pv == nullptr || pv->values == nullptr || pv->nParams != pv->nModelParams ||
        saved.size() != size_t(pv->nParams))
        return false;
    std::copy(saved.begin(), saved.end(), pv->values);
    return storeAll(pv, pv->values, false, true);
}

// ---- one estimation ------------------------------------------------------------------------------

namespace {

bool stopConfirmed() {
    // A negative status ends the work at once, while a positive one is a request that counts only
    // once confirmAbortRequest agrees.
    const int status = getAbortedStatus();
    if (status < 0) return true;
    return status > 0 && confirmAbortRequest();
}

// What the user is told when a minimiser of an estimation ends without a
// score and nobody asked it to stop (a stop needs no message): either the
// objective failed (a model update, or the fatal score), or it was not finite
// (or Brent found no bracket).  Always returns kLScoreNotScored.
double reportMinimizerFailure(const ParamVector* pv, const char* minimizer) {
    // The status is non-zero after a failed objective as well, so the flag is needed to keep that
    // case from passing as a silent stop.
    if (getAbortedStatus() != 0 && !gObjectiveFailed) return kLScoreNotScored;
    const bool joint = treeParamsInVector(pv) && !clockModelInEffect();
    const char* what = joint ? pv->nModelParams > 0 ? "branch lengths and model parameters" : "branch lengths"
                             : "model parameters";
    const char* why = gObjectiveFailed ? "the model could not be set up for the parameter values it tried"
                                       : "the likelihood was not finite at the parameter values it tried";
    const char* advice = joint ? "Use 'blopt=newton1D' to optimize branch lengths one at a time."
                         : flagOn(kAMLUseLBFGS) ? "Use 'optimizer=Praxis' instead."
                                                : "Use 'optimizer=LBFGS' instead, or fix some parameters.";
    errorMsg(0, "Optimization of %s by %s failed: %s.\t%s", what, minimizer, why, advice);
    return kLScoreNotScored;
}

// Evaluation limits of one minimiser run over n coordinates.  Every
// evaluation optimises the branch lengths, so the minimisers' own limits
// (millions) would let a run on a flat or noisy surface go on for hours;
// a converging run of praxis takes a few hundred evaluations for ten
// coordinates, one of L-BFGS-B (each with its gradient) a few dozen.
uint32_t praxisEvalLimit(uint32_t n) {
    // For 2 coordinates this gives 800 evaluations, for 10 it gives 6000.
    return 500 + 50 * n * (n + 1);
}
uint32_t lbfgsEvalLimit(uint32_t n) {
    // For 10 coordinates 400, fewer than for praxis since each evaluation brings a whole gradient.
    return 200 + 20 * n;
}

// A run of praxis: its value, or after a failure kLScoreNotScored (with the
// message when report is set).  A run that reached the evaluation limit keeps
// its best point, with a warning.
double minimizeByPraxis(double tol, uint32_t n, ParamObjData* od, ParamVector* pv, bool report) {
    // Set for each run, as the coarse and the main pass share the same praxis data.
    pv->praxisData->maxEvals = praxisEvalLimit(n);
    const double f = praxis(tol, 1.0, n, calcLGivenParamVect, od, pv->praxisData);
    switch (pv->praxisData->status) {
    case kPraxisConverged:
        return f;
    case kPraxisEvalLimit:
        if (report)
            warningMsg(0,
                       "The multidimensional optimizer (Praxis) did not converge within %u evaluations; "
                       "the best values found are used.",
                       pv->praxisData->nEvals);
        return f;
    default:
        return report ? reportMinimizerFailure(pv, "Praxis") : kLScoreNotScored;
    }
}

// Step 5 of an estimation: Brent for one coordinate, else an optional coarse
// pass and the main pass of praxis or L-BFGS-B.  Returns the minimiser's
// value; kLScoreNotScored when stopped, or when it failed (after a message).
double optimizeVector(ParamVector* pv, Tree* tree) {
    ActiveML* r = run();
    ParamObjData od{tree, pv, 0};
    // The count comes from the two parts and not from nParams; nTreeParams is filled in by the
    // setters' paramInit, so initAll has to come before.
    const int n = pv->nModelParams + pv->nTreeParams;
    gObjectiveFailed = false;
    // With nothing to optimise the tree is scored once.
    if (n <= 0) return calcLGivenParamVect(pv->values, &od);
    if (n == 1) {
        const ParamBlock& blk = pv->blocks[0];
        const double x0 = pv->values[0];
        // Brent needs two starting points. The setter derives the second from the first on its own
        // scale; the shape's, for example, lies 0.4 further on.
        const double x1 = blk.setter(pv->values, blk.model, paramStep, false);
        const double f =
            minimizeBrent1D(x0, x1, r->brentEpsilon, r->brentTol, 10.0, calcLGivenParamVect, &od, pv->values);
        return f >= kLScoreNotScored ? reportMinimizerFailure(pv, "Brent's method") : f;
    }
    const bool lbfgs = flagOn(kAMLUseLBFGS) && pv->bfgsData != nullptr;
    const bool single = mlIsSinglePrecision();
    auto runLBFGS = [&](int32_t passes, bool report) {
        BFGSData* bd = pv->bfgsData;
        // Every limit starts as infinite and a setter overwrites only those it has, so what is
        // still infinite afterwards marks an unbounded side.
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            bd->l[i] = -DBL_MAX;
            bd->u[i] = DBL_MAX;
        }
        for (uint32_t b = 0; b < pv->nBlocks; ++b) {
            const ParamBlock& blk = pv->blocks[b];
            if (blk.first >= uint32_t(n)) continue;
            blk.setter(bd->l + blk.first, blk.model, paramLowerBound, false);
            blk.setter(bd->u + blk.first, blk.model, paramUpperBound, false);
        }
        for (uint32_t i = 0; i < uint32_t(n); ++i) {
            const bool lo = bd->l[i] != -DBL_MAX, hi = bd->u[i] != DBL_MAX;
            // These are the codes of L-BFGS-B: 0 for no bound, 1 for a lower one, 2 for both and 3
            // for an upper one only.
            bd->nbd[i] = lo && hi ? 2 : lo ? 1 : hi ? 3 : 0;
        }
        // A negative setting selects the default, which depends on precision: gradients built from
        // single-precision scores are too noisy for 1e-5, so the tolerance there is 0.01.
        const double factr = ml.bfgsFactor < 0.0 ? (single ? 0.1 : 10000.0) : ml.bfgsFactor;
        const double pgtol = ml.bfgsTol < 0.0 ? (single ? 0.01 : 1e-5) : ml.bfgsTol;
        od.passes = passes;
        double f = kLScoreNotScored;
        bd->maxEvals = lbfgsEvalLimit(uint32_t(n));
        optimizeLBFGS(calcFxnAndGradient, &od, uint32_t(n), gBfgsMemory, bd, &f, factr, pgtol, -1);
        if (f < kLScoreNotScored && report && bd->nEvals >= bd->maxEvals)
            warningMsg(0,
                       "The multidimensional optimizer (L-BFGS-B) did not converge within %u evaluations; "
                       "the best values found are used.",
                       bd->nEvals);
        return f >= kLScoreNotScored && report ? reportMinimizerFailure(pv, "L-BFGS-B") : f;
    };
    // The coarse pass is meant for vectors of model parameters alone, whose every evaluation may
    // optimise all the lengths. It limits that work to 8 length passes for L-BFGS-B, or to 1 with
    // a loose tolerance for praxis, and brings the main pass close to its goal cheaply. A warm
    // start is taken to be close already.
    if (!clockModelInEffect() && !flagOn(kAMLDoingMLDistances) && !treeParamsInVector(pv) &&
        gWarmStart == nullptr) {
        const int32_t saved = r->maxPasses;
        // A coarse pass that fails for any reason but a stop leaves the main
        // pass to go on from where it ended (and to report a failure).
        if (lbfgs) {
            r->maxPasses = std::min(saved, 8);
            runLBFGS(0, false);
        } else {
            r->maxPasses = std::min(saved, 1);
            minimizeByPraxis(0.01, uint32_t(n), &od, pv, false);
        }
        // Put back before the stop test, so that neither way out leaves the run with the reduced
        // passes.
        r->maxPasses = saved;
        // A failed model update also counts as a stop here, since calcLGivenParamVect set a
        // negative status. reportMinimizerFailure then prints its message, but stays silent when
        // the user stopped the run.
        if (stopConfirmed()) return reportMinimizerFailure(pv, lbfgs ? "L-BFGS-B" : "Praxis");
    }
    if (lbfgs) return runLBFGS(8, true);
    return minimizeByPraxis(r->praxisToler, uint32_t(n), &od, pv, true);
}

bool estimatesShapeAndPinv(const Model* m) {
    return estShape(m) && estPinv(m);
}

// The layout and invariable-site state after a model's rate settings changed.
void rebuildRates(Model* m) {
    // A component still set to -1 has no value yet; its distribution is computed by the update
    // after the first store. Only fixed settings are applied here.
    initRatesForModel(m, false);
    if (m->rateInfo != nullptr && m->shape != -1.0 && m->pinv != -1.0) updateRateDistribution(m);
}

void rebuildLayout(ModelGroup* group, Tree* tree) {
    // Changed rate settings can change the number of rate categories and so the array layout. The
    // arrays of the old layout are therefore reset before the mappings are made again.
    resetCLAs(group, tree, true);
    initCLMappings(group, true);
    // Recomputed over all the active models; an estimated pinv of -1 counts as having invariable
    // sites.
    group->hasInvarSites = 0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
        if (m->pinv != 0.0) group->hasInvarSites = 1;
}

// Coordinates of the vector with one coordinate inserted at each position
// (positions ascending, as in the full vector).
std::vector<double> withInserted(const ParamVector* pv, const int32_t* pos, int32_t count, double value,
                                 int32_t fullCount) {
    std::vector<double> out;
    out.reserve(size_t(std::max(fullCount, 0)));
    // Values 5 and 7 with position 1, value 0 and a full count of 3 give 5, 0, 7. A place with no
    // source value left gets 0.
    int32_t k = 0, src = 0;
    for (int32_t i = 0; i < fullCount; ++i) {
        if (k < count && pos[k] == i) {
            out.push_back(value);
            ++k;
        } else {
            out.push_back(src < pv->nParams ? pv->values[src] : 0.0);
            ++src;
        }
    }
    return out;
}

// Holds the file-level tree and group for one estimation and puts the earlier ones back on every
// way out. The destructor also ends the forced bounded mode, which must not reach the next
// estimation.
struct EstimationScope {
    Tree* savedTree;
    ModelGroup* savedGroup;
    EstimationScope(Tree* tree, ModelGroup* group) : savedTree(gEstTree), savedGroup(gEstGroup) {
        gEstTree = tree;
        gEstGroup = group;
        gConstMasks.clear();
    }
    ~EstimationScope() {
        gEstTree = savedTree;
        gEstGroup = savedGroup;
        gBoundedOverride = -1;
    }
};

} // namespace

// Optimises the parameters and lengths for one tree and leaves the score in group->lastLScore.
// When a model estimates both shape and pinv, two smaller estimations come first, gamma alone (G)
// and invariable sites alone (I). The full estimation then runs from its ordinary start, and if it
// ends worse than a stage, that stage's point replaces its result. This guards against a local
// optimum of two parameters that can partly stand in for each other.
double calcLWithParamEst(ParamVector* pv, Tree* tree, ModelGroup* group) {
    ActiveML* r = run();
    if (r == nullptr || tree == nullptr || group == nullptr) return kLScoreNotScored;
    EstimationScope scope(tree, group);
    const bool mlDist = flagOn(kAMLDoingMLDistances);
    bool staged = false;
    // Distance runs ignore the warm start. For other runs it also turns the stages off.
    const std::vector<double>* warm = mlDist ? nullptr : gWarmStart;
    if (!flagOn(kAMLNoStagedIG) && !mlDist && warm == nullptr)
        for (Model* m = firstActiveModel(); m != nullptr && !staged; m = nextActiveModel(m))
            staged = estimatesShapeAndPinv(m);
    double result = kLScoreNotScored;
    std::vector<double> fullG, fullI;
    double sG = kLScoreNotScored, sI = kLScoreNotScored;
    if (staged) {
        const uint32_t nModels = numActiveModels();
        // One spare place each keeps data() usable with no active model.
        std::vector<int32_t> pinvPos(nModels + 1), shapePos(nModels + 1);
        IGParamIndex ig{pinvPos.data(), shapePos.data(), 0};
        // The full vector, in the run's own mode, gives the staging positions
        // and the mode every stage vector must share.
        const int32_t fullCount = createParamVector(pv, &ig, mlDist);
        if (fullCount < 0) return group->lastLScore = kLScoreNotScored;
        // A stage has fewer coordinates than the full vector. With shape and pinv alone the full
        // vector has two and may be bounded, while a stage has one and would switch to the
        // unbounded scale.
        gBoundedOverride = flagOn(kAMLBoundedParams) ? 1 : 0;
        std::vector<Model*> both;
        for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
            // The stages overwrite these settings, which are also the marks by which a parameter
            // counts as estimated; the saved copies bring them back.
            m->savedShapeSetting = m->shape;
            m->savedPinvSetting = m->pinv;
            if (estimatesShapeAndPinv(m)) both.push_back(m);
        }
        std::vector<double> lens;
        // Both stages and the full estimation start from these lengths, so their scores can be
        // compared without the order of the stages playing a part.
        saveLensInVisitOrder(lens);
        bool stop = false;
        // Stage G: no invariable sites.
        for (Model* m : both) {
            m->pinv = 0.0;
            rebuildRates(m);
        }
        rebuildLayout(group, tree);
        if (createParamVector(pv, nullptr, mlDist) < 0) {
            stop = true;
        } else {
            initAll(pv);
            sG = optimizeVector(pv, tree);
            // Taken before the next createParamVector, which frees pv->values. The coordinate 0
            // means pinv = 0 on the transformed scale as well as in bounded mode, so the point
            // describes the gamma model exactly.
            fullG = withInserted(pv, ig.pinvPos, ig.count, 0.0, fullCount);
            restoreLensInVisitOrder(lens);
            stop = sG >= kLScoreNotScored || stopConfirmed();
        }
        // Stage I: equal rates at variable sites.
        if (!stop) {
            for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
                m->shape = m->savedShapeSetting;
                m->pinv = m->savedPinvSetting;
            }
            for (Model* m : both) {
                m->shape = 0.0;
                m->pinv = -1.0;
                rebuildRates(m);
            }
            rebuildLayout(group, tree);
            if (createParamVector(pv, nullptr, mlDist) < 0) {
                stop = true;
            } else {
                restoreLensInVisitOrder(lens);
                initAll(pv);
                sI = optimizeVector(pv, tree);
                // A shape of 500 gives almost equal rates, standing in for stage I's model without
                // gamma. The transform is applied in both modes, because the shape setter has no
                // bounded form.
                fullI =
                    withInserted(pv, ig.shapePos, ig.count, logTransformForLB(500.0, kShapeLower), fullCount);
                restoreLensInVisitOrder(lens);
                stop = sI >= kLScoreNotScored || stopConfirmed();
            }
        }
        // Also done after a failed or stopped stage, so that the models do not keep a stage's
        // settings.
        for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
            m->shape = m->savedShapeSetting;
            m->pinv = m->savedPinvSetting;
        }
        for (Model* m : both)
            rebuildRates(m);
        rebuildLayout(group, tree);
        // The live vector is the full one again, whatever the stages did.
        const bool built = createParamVector(pv, nullptr, mlDist) == fullCount;
        if (stop || !built) return group->lastLScore = kLScoreNotScored;
    } else if (createParamVector(pv, nullptr, mlDist) < 0) {
        return group->lastLScore = kLScoreNotScored;
    }

    // The warm start is used only when its length fits a vector of model parameters alone;
    // otherwise the setters' starting values are used.
    if (warm != nullptr && warm->size() == size_t(pv->nParams) && pv->nParams == pv->nModelParams)
        std::copy(warm->begin(), warm->end(), pv->values);
    else
        initAll(pv);
    double s = optimizeVector(pv, tree);
    if (s < kLScoreNotScored && !stopConfirmed()) {
        if (staged) {
            // Smaller is better, as the scores are -lnL, and a tie goes to stage I. With sG =
            // 5010.2, sI = 5012.7 and s = 5011.0 the full run is worse than G, so G's point and
            // score are taken.
            const bool useI = sI <= sG;
            const double better = useI ? sI : sG;
            if (s > better) {
                const std::vector<double>& from = useI ? fullI : fullG;
                std::copy(from.begin(), from.end(), pv->values);
                s = better;
            }
        }
        result = s;
        if (!mlDist) {
            // The models still hold the last point tried, which need not be the best one, so the
            // chosen coordinates are stored again before the final scoring.
            storeAll(pv, pv->values, false, true);
            // Read before nModelParams is set to 0 below, which would make the answer true for any
            // vector that is not empty.
            const bool inVector = treeParamsInVector(pv);
            // Fixed lengths need only a score. Under a clock neither branch applies, and the
            // minimiser's score stands.
            if (usingFixedMLBranchLengths()) {
                result = calcLForCurBranchLens(tree, false);
            } else if (!clockModelInEffect()) {
                const int32_t savedModel = pv->nModelParams;
                // For the final pass the run is made to look free of model parameters and joint
                // lengths, so the length optimiser works edge by edge and starts no new
                // estimation. The flag, the count and the joint setting are put back afterwards.
                pv->nModelParams = 0;
                gFinalBrlenOpt = true;
                const bool joint = flagOn(kAMLBrlensMultiDim);
                setAMLFlag(r, kAMLBrlensMultiDim, false);
                releaseAllCLAs(tree, group);
                // After a joint optimisation the lengths already belong to s, so s is handed over
                // as the score to improve on; otherwise no score is given.
                if (r->maxPasses > 0)
                    result = optimizeBranchLensOneDim(tree, group, kLScoreNotScored,
                                                      inVector ? s : kLScoreNotScored, -1, nullptr, nullptr,
                                                      nullptr, nullptr);
                else
                    result = calcLForCurBranchLens(tree, false);
                setAMLFlag(r, kAMLBrlensMultiDim, joint);
                gFinalBrlenOpt = false;
                pv->nModelParams = savedModel;
            }
        }
    } else {
        result = kLScoreNotScored;
    }
    group->lastLScore = result;
    return result;
}
