#include "src/common/likelihood/ml_init.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/thread_group.h"

namespace {

ActiveML* gActiveML = nullptr;
ActiveML save_aml{};

// The run can use vector kernels: `vectorize` is on and the data's state
// count is a whole number (at least one) of vectors of the precision, and
// the data are not standard data conditioned on variability: the Mkv model
// has scalar kernels only, in either state space.
bool flagsAllowVectors(DataInfo* data, bool single) {
    if (!ml.vectorize || data == nullptr) return false;
    if (forcingMkv(data)) return false;
    int n = modelNumStates(data);
    const int width = single ? 4 : 2;
    return n >= width && n % width == 0;
}

// The kinds the double scalar families serve.
bool kindHasKernels(int32_t kind) {
    return kind == kModelNucleotide || kind == kModelRY || kind == kModelTwoState || kind == kModelKState ||
           kind == kModelAminoAcid;
}

// Working values of a model for the run: frequencies, normalisers, the rate
// matrix and its eigen-decomposition, constant-site likelihoods.
int initializeModelVars(Model* model, ModelGroup* group) {
    const SitePatternData* pd = group->patterns;
    const uint32_t n = model->nStates;
    // A model of one site category among several takes the empirical
    // frequencies of its own patterns.
    int32_t cat = -1;
    for (uint32_t g = 0; group->nSiteCats > 1 && g < group->nSiteCats; ++g)
        if (group->siteCatModel[g] == model) cat = int32_t(g);
    if (model->empFreqs != nullptr && cat >= 0 && uint32_t(pd->cpats->nStates) == n)
        calcEmpirFreqsForPatRange(pd->cpats, group->siteCatStart[cat], group->siteCatStart[cat + 1],
                                  model->empFreqs);
    else if (model->empFreqs != nullptr && pd->empirFreqs != nullptr)
        for (uint32_t i = 0; i < n; ++i)
            model->empFreqs[i] = pd->empirFreqs[i];
    setPiVectorForModel(model, nullptr);
    model->workTratio = model->tratio;
    model->workPinv = model->pinv;
    if (model->relRate == 0.0) model->relRate = 1.0;
    if (modelNeedsEigenSystem(model)) {
        // User exchangeabilities: one per pair of states, whatever the
        // number of distinct values (classes) among them.
        const int32_t states = numDataStates(model);
        const int32_t pairs = model->rmatrix[0] >= 0.0 ? states * (states - 1) / 2 : model->nRateClasses;
        for (int32_t k = 0; k < pairs; ++k)
            model->workRates[k] = model->rmatrix[k];
        if (updateGTRmatrix(model) != 0)
            return errorMsg(0, "The rate matrix of model '%s' could not be diagonalized.", model->name);
    } else if (model->kind == kModelNucleotide) {
        updateBetaForDnaModel(model);
    } else {
        updateBetaForGeneralModel(model);
    }
    model->invarLikes = static_cast<double*>(deallocArray(model->invarLikes));
    const MLRateInfo* info = model->rateInfo;
    if (model->pinv != 0.0 && info != nullptr && !(info->flags & kRateInvarCategory)) {
        // Compact storage: the constant-site likelihood of each pattern.
        const CompressedPatterns* cp = pd->cpats;
        model->invarLikes = allocArrayOf<double>(cp->nPatterns);
        std::vector<uint64_t> masks(cp->nPatterns);
        const uint64_t all = cp->codeMasks[cp->nStates];
        for (uint32_t p = 0; p < cp->nPatterns; ++p) {
            uint64_t m = all;
            for (int t = 0; t < cp->ntax; ++t)
                m &= cp->codeMasks[cp->taxRows[t][p]];
            masks[p] = m;
        }
        if (model->invarLikes == nullptr) return 1;
        calcConstSiteLikes(model, masks.data(), cp->nPatterns);
    }
    return 0;
}

// Encodes no taxon without data (unless allowed): error 814.
int checkTipsHaveData(ModelGroup* group, DataInfo* data, bool allowEmptyTaxa) {
    if (allowEmptyTaxa) return 0;
    const uint32_t n = group->nStates;
    for (uint32_t t = 1; t < group->nTipRows; ++t) {
        const uint8_t* row = group->tipStateRows[t];
        bool any = false;
        for (uint32_t p = 0; p < group->nPatterns && !any; ++p)
            any = row[p] < n;
        if (!any)
            return errorMsg(
                814,
                "Taxon \"%s\" (%d) has no data.\tYou must delete taxa with all-missing data in order "
                "to perform the desired analysis.",
                getTaxLabel(data, int(t - 1)), int(t));
    }
    return 0;
}

// The site category of every character under the model partition: the
// position of its subset's model in the chain of active models.  Without a
// partition (or for distances, which use one model) the patterns get no
// categories.  0, or 1 on memory failure.
int installSiteCategories(DataInfo* data, bool forDistances) {
    SitePatternData* pd = activeModelGroup();
    const uint32_t G = numActiveModels();
    if (ml.mpartition == nullptr || G < 2 || forDistances) return setSitePatternCategories(pd, nullptr, 0, 1);
    const SetPtn* ptn = getNexPtn(ml.mpartition);
    int32_t* subsetOf = createPtnSubsetMap(ptn);
    if (subsetOf == nullptr) return 1;
    std::vector<int32_t> catOfSubset(ptn->subsetCount, 0);
    for (uint32_t g = 0; g < G; ++g) {
        const Model* m = getActiveModel(int(g));
        if (m != nullptr && m->subsetIndex >= 0 && uint32_t(m->subsetIndex) < ptn->subsetCount)
            catOfSubset[size_t(m->subsetIndex)] = int32_t(g);
    }
    const uint32_t nchar = std::min(data->nchar, ptn->itemCount);
    std::vector<int32_t> cat(data->nchar, 0);
    for (uint32_t c = 0; c < nchar; ++c)
        if (subsetOf[c] >= 0 && uint32_t(subsetOf[c]) < ptn->subsetCount)
            cat[c] = catOfSubset[size_t(subsetOf[c])];
    destroyPtnSubsetMap(subsetOf);
    return setSitePatternCategories(pd, cat.data(), data->nchar, G);
}

int failInit(ModelGroup* group) {
    endMLMultithreading();
    if (group != nullptr) deallocModelGroupData(group, false);
    ml.prevRateScaler = -1.0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
        forgetPreviousEstimates(m);
    finishActiveML(gActiveML);
    ml.prepValid = false;
    popStatusText();
    return getAbortedStatus() ? 2 : 1;
}

} // namespace

ActiveML* getActiveML() {
    return gActiveML;
}

ActiveML* setActiveML(ActiveML* run) {
    ActiveML* previous = gActiveML;
    gActiveML = run;
    setMLRunExists(run != nullptr);
    return previous;
}

ActiveML* startActiveML() {
    auto* run = static_cast<ActiveML*>(allocBlock(sizeof(ActiveML)));
    if (run != nullptr) {
        run->rateScaler = 1.0;
        run->nThreads = 1;
        setActiveML(run);
    }
    return run;
}

int finishActiveML(ActiveML* run) {
    if (run != nullptr) {
        run->threadGroup = thdGrp_destroy(run->threadGroup);
        if (run == gActiveML) setActiveML(nullptr);
        deallocBlock(run);
    }
    return 0;
}

ActiveML* setAMLFlag(ActiveML* run, uint32_t bits, bool on) {
    if (run != nullptr) run->flags = on ? run->flags | bits : run->flags & ~bits;
    return run;
}

Tree* setActiveTreeForML(ActiveML* run, Tree* tree) {
    if (run == nullptr) run = gActiveML;
    if (run != nullptr) run->tree = tree;
    return tree;
}

double getRescalingThreshold() {
    return gActiveML != nullptr ? gActiveML->rescaleThreshold : 0.0;
}

double getMLRateScaler() {
    return gActiveML != nullptr ? gActiveML->rateScaler : 1.0;
}

double getMinMLBranchLen() {
    return gActiveML != nullptr ? gActiveML->minBrLen : 0.0;
}

double getMaxMLBranchLen() {
    return gActiveML != nullptr ? gActiveML->maxBrLen : 0.0;
}

void setLscoreDigits(int* digits, int* decimals) {
    if (ml.scoreDigits > 0) {
        *digits = ml.scoreDigits;
        *decimals = 0x7fffffff;
    } else if (mlIsSinglePrecision()) {
        *digits = 8;
        *decimals = 3;
    } else {
        *digits = 14;
        *decimals = 5;
    }
}

bool estimatingMLParms() {
    if (ml.estRateScaler || estimatingModelRates()) return true;
    for (const Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        if (m->shape == -1.0 || m->pinv == -1.0 || m->estSiteRates) return true;
        if (m->rmatrix != nullptr && modelNeedsEigenSystem(m) && m->rmatrix[0] == -1.0) return true;
        if (m->kind == kModelNucleotide && m->nst == kNst2 && m->tratio == -1.0) return true;
        if (m->freqs != nullptr && m->freqs[0] == kFreqsEstimate) return true;
    }
    return false;
}

int checkUserBranchLens() {
    if (!ml.userBrLens || haveUserBranchLengths()) return 0;
    if (!userQuery(true, "User-input branch lengths are not available.  OK to estimate branch lengths?"))
        return -1;
    ml.userBrLens = false;
    return 0;
}

void initializeMLFlags(ActiveML* run, bool forDistances, bool useDistances) {
    DataInfo* data = activeDataInfo();
    run->brLenMethod = ml.initBrLenMethod;
    run->brLenOptimizer = ml.blopt;
    run->maxPasses = ml.maxPass;
    run->clockParam = ml.paramClock;
    run->optimizerKind = ml.optimizer;
    run->arbBrLen = ml.initArbBrLen;
    run->approxLimit = ml.approxLim;
    run->brentEpsilon = ml.brentEps;
    run->brentTol = ml.brentT;
    run->praxisToler = ml.praxisTol;
    uint32_t f =
        run->flags & (kAMLMultithreading | kAMLNotParsApprox | kAMLNeedParsApprox | kAMLApproxStartLens);
    if (likeConditionedOnVariability(data)) f |= kAMLCondVar;
    if (ml.clock) f |= kAMLClock;
    if (ml.clock || ml.blopt == 2) f |= kAMLBrlensMultiDim;
    if (forDistances) f |= kAMLForDistances;
    if (useDistances) f |= kAMLUseDistances;
    if (ml.logIter && !forDistances) f |= kAMLLogIter;
    if (ml.userBrLens || ml.UCM) f |= kAMLFixedBrlens;
    if (ml.mpartition != nullptr) f |= kAMLPartitioned;
    if (ml.useBeagle != kBeagleNo) f |= kAMLBeagle;
    if (ml.useApproxLim && ml.initBrLenMethod != kInitBrLenArbitrary && !(f & kAMLCondVar)) {
        f |= kAMLApproxLimit;
        if (ml.adjustAppLim) f |= kAMLAdjustApproxLimit;
    }
    // The Mkv model's evaluation has double arrays only: such a run computes,
    // reports and stops its optimisers as a double-precision run.
    const bool single = ml.precision == 1 && !forcingMkv(data);
    if (single) f |= kAMLSinglePrecision;
    if (flagsAllowVectors(data, single)) f |= kAMLVectorized;
    run->targetThreshFactor = 1.0 + run->approxLimit / 100.0;
    run->minBrLen = 1e-8;
    run->maxBrLen = ml.maxBrlen;
    run->brlenToler = single ? ml.spToler : ml.dpToler;
    if (ml.clRescale > 0.0) f |= kAMLRescaling;
    run->rescaleThreshold = ml.clRescale;
    if (run->brentEpsilon == 0.0) run->brentEpsilon = 1.4901161193847656e-8;
    if (ml.clock && ml.timesTransform) f |= kAMLTransformTimes;
    if (!ml.clock && (ml.blTransform || (f & kAMLBrlensMultiDim))) f |= kAMLTransformBrlens;
    // Starting values: approximated lengths without a clock; the parsimony
    // approximation for parsimony-based lengths of free branches, or for
    // estimated parameters that start from it.
    f &= ~(kAMLNotParsApprox | kAMLNeedParsApprox | kAMLApproxStartLens);
    if (!ml.clock && (ml.initBrLenMethod == kInitBrLenParsfit || ml.initBrLenMethod == kInitBrLenLS))
        f |= kAMLApproxStartLens;
    if (ml.startVals != 0) f |= kAMLNotParsApprox;
    if ((ml.initBrLenMethod == kInitBrLenParsfit && !ml.clock && !ml.userBrLens) ||
        (estimatingMLParms() && ml.startVals == 0))
        f |= kAMLNeedParsApprox;
    run->flags = f;

    // What of the prepared data stays valid.
    const uint32_t kept = kAMLUseDistances | kAMLForDistances | kAMLQuartetPuzzling | kAMLCondVar |
                          kAMLRescaling | kAMLMultithreading | kAMLRootedEval | kAMLSinglePrecision;
    const bool same = ml.prepValid && (f & kept) == (save_aml.flags & kept) &&
                      run->rescaleThreshold == save_aml.rescaleThreshold &&
                      ml.mlDistforLS == save_ml.mlDistforLS && ml.blopt == save_ml.blopt &&
                      ml.mkStateSpace == save_ml.mkStateSpace && ml.nonSeq == save_ml.nonSeq;
    if (!same) {
        invalidateMLprep();
        if (ml.mpartition != save_ml.mpartition || (f & kAMLCondVar) != (save_aml.flags & kAMLCondVar))
            invalidateSitePatternData(true);
    }
}

void deallocModelGroupData(ModelGroup* group, bool freePatterns) {
    if (group == nullptr) return;
    deallocCLAs(group);
    freeMkvPatterns();
    deallocParsApprox(group);
    group->siteBuf = static_cast<double*>(deallocArray(group->siteBuf));
    if (freePatterns && group->patterns != nullptr) deallocSitePatternData(group->patterns);
    group->kernelTable = nullptr;
}

int initializeML(bool invalidate, bool forDistances, bool useDistances, bool allowEmptyTaxa, Tree* tree) {
    DataInfo* data = activeDataInfo();
    if (modelGroups[0] == nullptr && initDefaultModelGroup() != 0) return 1;
    ModelGroup* group = modelGroups[0];
    setActiveModelGroup(group);
    pushStatusText(false, "Doing ML initialization...");
    if (invalidate) invalidateMLprep();
    if (gActiveML == nullptr && startActiveML() == nullptr) return failInit(group);
    if (data == nullptr || !(data->blockFlags & kDataHasChars)) {
        errorMsg(0, "No character data are available for likelihood calculations.");
        return failInit(group);
    }
    if (ml.condVar == kCondVarYes && !likeConditionedOnVariability(data)) {
        errorMsg(
            0,
            "The option to condition likelihoods on character variability was requested, but constant "
            "characters (sites) are present in the active data matrix.\tEither turn off conditioning ('lset "
            "condvar=no;') or exclude constant sites ('exclude constant;').");
        return failInit(group);
    }
    ActiveML* run = gActiveML;
    initializeMLFlags(run, forDistances, useDistances);
    setActiveTreeForML(run, tree);
    if (tree != nullptr && group->claPool != nullptr) resetCLAs(group, tree, true);
    if (ml.prepValid && group->claPool != nullptr && isSitePatternDataValid(group->patterns)) {
        // The prepared data stay; the models' working values (an earlier
        // run's estimates, the eigensystems and invariable-site
        // likelihoods made from them) go back to what the settings give, so
        // that this run starts where a fresh one would.
        for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
            if (initializeModelVars(m, group) != 0) return failInit(group);
        save_ml = ml;
        save_aml = *run;
        popStatusText();
        return 0;
    }

    endMLMultithreading();
    deallocModelGroupData(group, false);
    forgetLastTreeOptimized();
    if (setActiveModels(ml.mpartition, data) != 0) return failInit(group);
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        if (initModelData(m, false, data, data->dataType) != 0) return failInit(group);
        if (initRatesForModel(m, false) != 0) return failInit(group);
    }
    group->patterns = activeModelGroup();
    if (installSiteCategories(data, forDistances) != 0) return failInit(group);
    if (initPatternData(data) != 0) return failInit(group);
    if (!group->patterns->empirFreqsValid && calcEmpirFreqsForPatData(group->patterns, data) != 0)
        return failInit(group);
    Model* first = firstActiveModel();
    group->kind = first->kind;
    group->nStates = uint32_t(group->patterns->nStates);
    group->nPatterns = group->patterns->nSitePatterns;
    initMultithreadingForML(run);
    setMLTasksForGroup(run, group);
    group->siteBuf = allocArrayOf<double>(group->nPatterns);
    if (group->siteBuf == nullptr) return failInit(group);
    // The kernels: the Mkv model's own evaluation for standard data
    // conditioned on variability, else the family of the kind, the state
    // count and the instruction set chosen at start-up (vector families for
    // vectorised runs); the conditioning divisor starts at 1.
    group->kernelTable =
        group->kind == kModelMkv ? mkvKernels()
        : !kindHasKernels(group->kind)
            ? nullptr
            : selectMLKernels(group->kind, group->nStates, mlIsVectorized(), mlIsSinglePrecision());
    group->condOnVar = uint8_t(likeConditionedOnVariability(data));
    group->condByStateCount = uint8_t(group->kind == kModelMkv);
    group->pVar = 1.0;
    group->pVarD1 = group->pVarD2 = 0.0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        const bool k2p = modelFreqsAreEqual(m) && m->shape == 0.0 && m->pinv == 0.0 &&
                         m->siteRatePartition == nullptr && m->siteRateSet == nullptr && !usingModelRates();
        setChgMatrixFxns(m, k2p);
    }
    if (initializeCLAs(group, tree, forDistances, false) != 0) return failInit(group);
    if (group->kind == kModelMkv && initMkvPatterns(group, ml.mkStateSpace == 1) != 0) return failInit(group);
    run->rateScaler = ml.estRateScaler ? 1.0 : ml.userRateScaler;
    group->hasInvarSites = 0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        if (m->pinv != 0.0) group->hasInvarSites = 1;
        if (initializeModelVars(m, group) != 0) return failInit(group);
    }
    if (!forDistances && checkTipsHaveData(group, data, allowEmptyTaxa) != 0) return failInit(group);
    if (!forDistances && reconstructingForML() && allocMLRecon(group) != 0) return failInit(group);
    if (!forDistances && ml.mlDistforLS && ml.initBrLenMethod == kInitBrLenLS && estimatingMLParms()) {
        errorMsg(831, "Use of ML distances is not allowed for least-squares branch-length approximation when "
                      "model parameters are being estimated.");
        return failInit(group);
    }
    if ((run->flags & kAMLNeedParsApprox) && !forDistances && tree != nullptr &&
        allocInitParsApprox(group, tree) != 0) {
        errorMsg(0, "Insufficient memory for the parsimony-based approximations.");
        return failInit(group);
    }
    ml.prepValid = true;
    save_ml = ml;
    save_aml = *run;
    popStatusText();
    return 0;
}

void disposeML(bool freeGroups, bool keepSettings) {
    disposeRunParamVectors();
    for (ModelGroup* g : modelGroups)
        deallocModelGroupData(g, freeGroups);
    if (!keepSettings) {
        if (ml.baseFreqMode == kFreqUser) ml.baseFreqMode = kFreqEmpirical;
        if (ml.aaFreqMode == kFreqUser) ml.aaFreqMode = kFreqEmpirical;
        if (ml.genFreqMode == kFreqUser) ml.genFreqMode = kFreqEmpirical;
        ml.mpartition = nullptr;
    }
    ml.prevRateScaler = -1.0;
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m))
        forgetPreviousEstimates(m);
    ml.prepValid = false;
    finishActiveML(gActiveML);
}
