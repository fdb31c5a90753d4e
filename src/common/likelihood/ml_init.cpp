/*
 * Sets up a likelihood run and takes it down again. The run record gActiveML holds flags, limits
 * and threads, while the model group holds patterns, work arrays and the kernel table.
 * initializeML copies the settings into the record through initializeMLFlags, which also judges
 * whether data prepared earlier still fit. It then either refreshes just the models' working
 * values or rebuilds models, site categories, patterns, threads, arrays and kernels in that order.
 * The snapshots save_ml and save_aml, with ml.prepValid, carry that judgement from one call to the
 * next. Once the group exists, failures leave through failInit, and disposeML releases a run for
 * good.
 */
#include "src/common/likelihood/ml_init.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "src/common/likelihood/cond_var.h"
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

// Null when no run exists; the getters below then return neutral values. Change it through
// setActiveML, which also keeps setMLRunExists in step.
ActiveML* gActiveML = nullptr;
// Copy of the run record as the last successful initializeML left it. initializeMLFlags compares
// the new flags and rescaling threshold with it.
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
    // Four states fit both precisions, 4 % 4 and 4 % 2 being 0. Six states vectorise in double
    // only, since 6 % 4 is 2, and two states are too few for a single-precision vector of four.
    return n >= width && n % width == 0;
}

// The kinds the double scalar families serve.
bool kindHasKernels(int32_t kind) {
    // kModelMkv is absent because initializeML gives that kind its own table before it asks here.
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
    // (A model's categories, one per site-specific rate class, lie side by
    // side.)
    int32_t first = -1, last = -1;
    // Finds the span of categories that belong to this model. With a single category the loop does
    // not run, and first and last stay -1.
    for (uint32_t g = 0; group->nSiteCats > 1 && g < group->nSiteCats; ++g)
        if (group->siteCatModel[g] == model) {
            if (first < 0) first = int32_t(g);
            last = int32_t(g);
        }
    // True when the model covers some but not all categories. With four categories and a model
    // holding 1 and 2, the pattern range runs from siteCatStart[1] up to siteCatStart[3]. A model
    // holding 0 to 3 fails both tests and takes the frequencies of the whole data instead.
    const bool ownPatterns = first > 0 || (last >= 0 && uint32_t(last) + 1 < group->nSiteCats);
    if (model->empFreqs != nullptr && ownPatterns && uint32_t(pd->cpats->nStates) == n)
        calcEmpirFreqsForPatRange(pd->cpats, group->siteCatStart[first], group->siteCatStart[last + 1],
                                  model->empFreqs);
    else if (model->empFreqs != nullptr && pd->empirFreqs != nullptr && uint32_t(pd->nStates) == n)
        for (uint32_t i = 0; i < n; ++i)
            model->empFreqs[i] = pd->empirFreqs[i];
    // Comes after empFreqs has been refilled, so that frequencies taken from the data are current
    // when the vector is set.
    setPiVectorForModel(model, nullptr);
    model->workTratio = model->tratio;
    model->workPinv = model->pinv;
    // A relative rate of 0 is read as not set and becomes 1.
    if (model->relRate == 0.0) model->relRate = 1.0;
    if (modelNeedsEigenSystem(model)) {
        // User exchangeabilities: one per pair of states, whatever the
        // number of distinct values (classes) among them.
        const int32_t states = numDataStates(model);
        // A non-negative first entry means user values, one for each pair: 4 states give 6 and 20
        // states give 190. Otherwise, as with the -1.0 that asks for estimation, only nRateClasses
        // entries are copied.
        const int32_t pairs = model->rmatrix[0] >= 0.0 ? states * (states - 1) / 2 : model->nRateClasses;
        for (int32_t k = 0; k < pairs; ++k)
            model->workRates[k] = model->rmatrix[k];
        // workRates must be filled before this call, as the matrix to be diagonalised is built
        // from the working values.
        if (updateGTRmatrix(model) != 0)
            return errorMsg(0, "The rate matrix of model '%s' could not be diagonalized.", model->name);
    } else if (model->kind == kModelNucleotide) {
        updateBetaForDnaModel(model);
    } else {
        updateBetaForGeneralModel(model);
    }
    // This function runs again whenever prepared data are reused, so the array of the previous run
    // is released before pinv decides whether a new one is needed.
    model->invarLikes = static_cast<double*>(deallocArray(model->invarLikes));
    const MLRateInfo* info = model->rateInfo;
    // A pinv of -1.0, the mark for estimation, also counts as nonzero here, so the array is ready
    // before the estimate exists.
    if (model->pinv != 0.0 && info != nullptr && !(info->flags & kRateInvarCategory)) {
        // Compact storage: the constant-site likelihood of each pattern.
        const CompressedPatterns* cp = pd->cpats;
        model->invarLikes = allocArrayOf<double>(cp->nPatterns);
        std::vector<uint64_t> masks(cp->nPatterns);
        const uint64_t all = cp->codeMasks[cp->nStates];
        for (uint32_t p = 0; p < cp->nPatterns; ++p) {
            // Starts from the mask of code nStates and keeps only the states that every taxon
            // allows. Masks 0101 and 0001 leave 0001, so the pattern could be constant in that
            // state; 0010 and 0001 leave 0, so it cannot be constant.
            uint64_t m = all;
            for (int t = 0; t < cp->ntax; ++t)
                m &= cp->codeMasks[cp->taxRows[t][p]];
            masks[p] = m;
        }
        // The loop above fills only masks, so testing the allocation here still comes before its
        // first use.
        if (model->invarLikes == nullptr) return 1;
        calcConstSiteLikes(model, masks.data(), cp->nPatterns);
    }
    return 0;
}

// Encodes no taxon without data (unless allowed): error 814.
int checkTipsHaveData(ModelGroup* group, DataInfo* data, bool allowEmptyTaxa) {
    if (allowEmptyTaxa) return 0;
    const uint32_t n = group->nStates;
    // Tip rows are numbered from 1 and taxa from 0, hence the t - 1 when the label is fetched.
    for (uint32_t t = 1; t < group->nTipRows; ++t) {
        const uint8_t* row = group->tipStateRows[t];
        bool any = false;
        // One code below n is enough to accept the taxon, and the scan stops there. A row holding
        // only codes of n or more is reported.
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

// The site categories of the run: one per active model under a model
// partition, and within a model with site-specific rates one per rate class,
// so that every pattern is evaluated at its own class's rate.  Without
// either (or for distances, which use one model) the patterns get no
// categories.  0, or 1 on memory failure.
std::vector<RunSiteCategory> gRunSiteCats;

// Works in two passes: the first numbers the categories model by model, the second sends each
// character to its model and then to its class within that model. A category number is an index
// into gRunSiteCats, so the order of the pushes fixes the numbering.
int installSiteCategories(DataInfo* data, bool forDistances) {
    SitePatternData* pd = activeModelGroup();
    gRunSiteCats.clear();
    const uint32_t G = numActiveModels();
    // A partition with a single active model is treated like no partition, and distances ignore it
    // altogether.
    const bool partitioned = ml.mpartition != nullptr && G >= 2 && !forDistances;
    // First category of each active model and its number of rate classes.
    std::vector<int32_t> firstCat(G, 0);
    std::vector<const uint32_t*> classOf(G, nullptr);
    for (uint32_t g = 0; g < (partitioned ? G : 1u); ++g) {
        Model* m = partitioned ? getActiveModel(int(g)) : firstActiveModel();
        const MLRateInfo* info = m != nullptr ? m->rateInfo : nullptr;
        // The last condition guarantees that classOfChar has an entry for each character, because
        // the final loop indexes it up to data->nchar.
        const bool bySite = !forDistances && info != nullptr && (info->flags & kRateSiteSpecific) &&
                            info->classOfChar != nullptr && info->nRates > 1 && info->nChars >= data->nchar;
        firstCat[g] = int32_t(gRunSiteCats.size());
        const uint32_t classes = bySite ? info->nRates : 1;
        if (bySite) classOf[g] = info->classOfChar;
        for (uint32_t k = 0; k < classes; ++k)
            gRunSiteCats.push_back(RunSiteCategory{m, k});
    }
    const auto nCats = uint32_t(gRunSiteCats.size());
    // One category is the same as none, so the patterns are told to drop any division.
    // gRunSiteCats still keeps its single entry.
    if (nCats < 2) return setSitePatternCategories(pd, nullptr, 0, 1);
    std::vector<int32_t> modelOfChar(data->nchar, 0);
    if (partitioned) {
        const SetPtn* ptn = getNexPtn(ml.mpartition);
        int32_t* subsetOf = createPtnSubsetMap(ptn);
        if (subsetOf == nullptr) return 1;
        // Maps a partition subset to the index of its active model. Subsets that no model claims
        // keep 0, and their characters therefore go to the first model.
        std::vector<int32_t> catOfSubset(ptn->subsetCount, 0);
        for (uint32_t g = 0; g < G; ++g) {
            const Model* m = getActiveModel(int(g));
            if (m != nullptr && m->subsetIndex >= 0 && uint32_t(m->subsetIndex) < ptn->subsetCount)
                catOfSubset[size_t(m->subsetIndex)] = int32_t(g);
        }
        // The partition may cover fewer characters than the matrix; those beyond its end also stay
        // with model 0.
        const uint32_t nchar = std::min(data->nchar, ptn->itemCount);
        for (uint32_t c = 0; c < nchar; ++c)
            if (subsetOf[c] >= 0 && uint32_t(subsetOf[c]) < ptn->subsetCount)
                modelOfChar[c] = catOfSubset[size_t(subsetOf[c])];
        destroyPtnSubsetMap(subsetOf);
    }
    std::vector<int32_t> cat(data->nchar, 0);
    for (uint32_t c = 0; c < data->nchar; ++c) {
        const auto g = size_t(modelOfChar[c]);
        // If model 0 has three rate classes and model 1 has one, firstCat is {0, 3}. A character
        // of model 0 in class 2 gets category 2, and any character of model 1 gets category 3.
        cat[c] = firstCat[g] + (classOf[g] != nullptr ? int32_t(classOf[g][c]) : 0);
    }
    return setSitePatternCategories(pd, cat.data(), data->nchar, nCats);
}

// A stored model (one of a model partition's) keeps the kind of the data
// it was set up for; recoding or replacing the matrix can leave it behind.
bool modelFitsData(const Model* m, DataInfo* data) {
    switch (m->kind) {
    case kModelNucleotide:
        // Nucleotide and RY models share a data type and differ only in the coding, so switching
        // RY coding on or off is enough to make a stored model unfit.
        return isDataTypeNucleotide(data->dataType) && !isRYCoding(data);
    case kModelRY:
        return isDataTypeNucleotide(data->dataType) && isRYCoding(data);
    case kModelAminoAcid:
        return data->dataType == kDataTypeProtein;
    case kModelTwoState:
    case kModelKState:
    case kModelMkv:
        return data->dataType == kDataTypeStandard;
    default:
        // Kinds not listed above are accepted without a test.
        return true;
    }
}

// Common exit for initializeML after its status text has been pushed, which is why it pops one.
// Threads end before the group's arrays are freed, and the patterns themselves are kept. The run
// record is released and prepValid cleared, so the next call rebuilds. The result is 2 after a
// user abort and 1 for other failures.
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

const RunSiteCategory* runSiteCategories(uint32_t* count) {
    *count = uint32_t(gRunSiteCats.size());
    // The pointer is good only until the next installSiteCategories, which clears and refills the
    // vector.
    return gRunSiteCats.data();
}

ActiveML* getActiveML() {
    return gActiveML;
}

// Returns the previous run without releasing it, so a caller can put it back later or must finish
// it itself.
ActiveML* setActiveML(ActiveML* run) {
    ActiveML* previous = gActiveML;
    gActiveML = run;
    setMLRunExists(run != nullptr);
    return previous;
}

// On a failed allocation the active run is left as it was and null is returned.
ActiveML* startActiveML() {
    auto* run = static_cast<ActiveML*>(allocBlock(sizeof(ActiveML)));
    if (run != nullptr) {
        run->rateScaler = 1.0;
        run->nThreads = 1;
        setActiveML(run);
    }
    return run;
}

// Accepts null. The thread group goes first, as its pointer lives in the block being freed, and
// the active pointer is cleared only when it refers to this very run.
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

// A null run stands for the active one. Only the pointer is stored, so the tree must outlive its
// use by the run.
Tree* setActiveTreeForML(ActiveML* run, Tree* tree) {
    if (run == nullptr) run = gActiveML;
    if (run != nullptr) run->tree = tree;
    return tree;
}

// With no run the threshold is 0, which amounts to no rescaling: a kernel's test for a value below
// it fails for all non-negative values.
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

// A user's digit count comes with the largest int for decimals, so the digits alone set the limit.
// Otherwise the pair follows the precision of the run: 8 and 3 for single, 14 and 5 for double.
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

// In the model settings -1.0 marks a value to be estimated. For the rate matrix and the
// frequencies the first entry speaks for the whole array, and the matrix counts only if the model
// uses an eigensystem.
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

// Returns 0 to go on and -1 when the user declines. Agreeing switches userBrLens off in the
// settings themselves, so later runs estimate lengths too.
int checkUserBranchLens() {
    if (!ml.userBrLens || haveUserBranchLengths()) return 0;
    if (!userQuery(true, "User-input branch lengths are not available.  OK to estimate branch lengths?"))
        return -1;
    ml.userBrLens = false;
    return 0;
}

// Rebuilds the run's flags and limits from the settings, then decides what survives from the last
// preparation. It must run before initializeML tests ml.prepValid, since it may invalidate the
// prepared data.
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
    // Only these bits are carried over from the record; the rest start at zero and are derived
    // again. The three about starting values are cleared further down, which leaves multithreading
    // as the one that persists.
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
    // The approximate limit is dropped for arbitrary starting lengths and for conditioned
    // likelihoods, even when the setting asks for it.
    if (ml.useApproxLim && ml.initBrLenMethod != kInitBrLenArbitrary && !(f & kAMLCondVar)) {
        f |= kAMLApproxLimit;
        if (ml.adjustAppLim) f |= kAMLAdjustApproxLimit;
    }
    // The Mkv model's evaluation has double arrays only: such a run computes,
    // reports and stops its optimisers as a double-precision run.
    const bool single = ml.precision == 1 && !forcingMkv(data);
    if (single) f |= kAMLSinglePrecision;
    if (flagsAllowVectors(data, single)) f |= kAMLVectorized;
    // approxLimit is a percentage: 5 gives a factor of 1.05.
    run->targetThreshFactor = 1.0 + run->approxLimit / 100.0;
    run->minBrLen = 1e-8;
    run->maxBrLen = ml.maxBrlen;
    run->brlenToler = single ? ml.spToler : ml.dpToler;
    if (ml.clRescale > 0.0) f |= kAMLRescaling;
    run->rescaleThreshold = ml.clRescale;
    // Zero selects the default, 2 to the power -26, which is the square root of the double machine
    // epsilon.
    if (run->brentEpsilon == 0.0) run->brentEpsilon = 1.4901161193847656e-8;
    if (ml.clock && ml.timesTransform) f |= kAMLTransformTimes;
    // Under a clock only times can be transformed; without one, optimising all lengths together
    // forces the transform even if blTransform is off.
    if (!ml.clock && (ml.blTransform || (f & kAMLBrlensMultiDim))) f |= kAMLTransformBrlens;
    // Starting values: approximated lengths without a clock; the parsimony
    // approximation for parsimony-based lengths of free branches, or for
    // estimated parameters that start from it.
    f &= ~(kAMLNotParsApprox | kAMLNeedParsApprox | kAMLApproxStartLens);
    if (!ml.clock && (ml.initBrLenMethod == kInitBrLenParsfit || ml.initBrLenMethod == kInitBrLenLS))
        f |= kAMLApproxStartLens;
    if (ml.startVals != 0) f |= kAMLNotParsApprox;
    // Both parsimony flags can be set at once: parsimony-fitted lengths need the approximation
    // even when startVals says that parameters do not start from it.
    if ((ml.initBrLenMethod == kInitBrLenParsfit && !ml.clock && !ml.userBrLens) ||
        (estimatingMLParms() && ml.startVals == 0))
        f |= kAMLNeedParsApprox;
    run->flags = f;

    // What of the prepared data stays valid.
    const uint32_t kept = kAMLUseDistances | kAMLForDistances | kAMLQuartetPuzzling | kAMLCondVar |
                          kAMLRescaling | kAMLMultithreading | kAMLRootedEval | kAMLSinglePrecision;
    // Settings compared here shape the prepared arrays or their use. One that alters the
    // preparation must be added to this test, or a later run would reuse stale data.
    const bool same = ml.prepValid && (f & kept) == (save_aml.flags & kept) &&
                      run->rescaleThreshold == save_aml.rescaleThreshold &&
                      ml.mlDistforLS == save_ml.mlDistforLS && ml.blopt == save_ml.blopt &&
                      ml.mkStateSpace == save_ml.mkStateSpace && ml.nonSeq == save_ml.nonSeq;
    if (!same) {
        invalidateMLprep();
        // A new partition or a switch of conditioning changes the site patterns too, so they are
        // dropped along with the rest.
        if (ml.mpartition != save_ml.mpartition || (f & kAMLCondVar) != (save_aml.flags & kAMLCondVar))
            invalidateSitePatternData(true);
    }
}

// Releases a group's work arrays and does nothing for null. Patterns go only on request, because a
// rebuild through initializeML wants to keep them. The kernel table is shared static data, so its
// pointer is cleared and not freed.
void deallocModelGroupData(ModelGroup* group, bool freePatterns) {
    if (group == nullptr) return;
    deallocCLAs(group);
    freeMkvPatterns();
    deallocParsApprox(group);
    releaseCondVarWork(group);
    group->siteBuf = static_cast<double*>(deallocArray(group->siteBuf));
    if (freePatterns && group->patterns != nullptr) deallocSitePatternData(group->patterns);
    group->kernelTable = nullptr;
}

// Returns 0 when the run is ready, 1 on failure and 2 after an abort. A tree may be null; the
// parsimony approximations are then not allocated.
int initializeML(bool invalidate, bool forDistances, bool useDistances, bool allowEmptyTaxa, Tree* tree) {
    DataInfo* data = activeDataInfo();
    // Nothing has been pushed or allocated for the run yet, so this return bypasses failInit.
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
        // The snapshots are refreshed on this short path as well, so the next call compares with
        // the latest settings.
        save_ml = ml;
        save_aml = *run;
        popStatusText();
        return 0;
    }

    // Worker threads stop before the arrays they work on are released.
    endMLMultithreading();
    deallocModelGroupData(group, false);
    forgetLastTreeOptimized();
    if (setActiveModels(ml.mpartition, data) != 0) return failInit(group);
    const bool conditioned = likeConditionedOnVariability(data);
    for (Model* m = firstActiveModel(); m != nullptr; m = nextActiveModel(m)) {
        if (initModelData(m, false, data, data->dataType) != 0) return failInit(group);
        if (!modelFitsData(m, data)) {
            errorMsg(0,
                     "Model \"%s\" was set up for data of another type than the current data matrix (which "
                     "was recoded or replaced since).\tSet up the models for the current data again, or stop "
                     "using the model partition ('lset mpartition=none;').",
                     m->name);
            return failInit(group);
        }
        // Conditioning on variability divides by the probability of a
        // variable site, which invariable sites and site-specific rates
        // would change in ways the division does not follow.
        if (conditioned && m->pinv != 0.0) {
            // This also refuses a proportion still to be estimated, since its mark of -1.0 is
            // nonzero.
            errorMsg(0,
                     "Use of a nonzero proportion of invariable sites is not allowed when likelihoods are "
                     "conditioned on character variability.\tUse the command \"%s %s=0;\" to reset the "
                     "invariable-sites proportion to zero.",
                     "LSet", "pinvar");
            return failInit(group);
        }
        if (conditioned &&
            (m->siteRatePartition != nullptr || m->siteRateSet != nullptr || m->estSiteRates)) {
            errorMsg(0,
                     "Site-specific rates are not supported when likelihoods are conditioned on character "
                     "variability.\tYou must use a different model to handle rate variation across sites.");
            return failInit(group);
        }
        if (initRatesForModel(m, false) != 0) return failInit(group);
    }
    group->patterns = activeModelGroup();
    // The categories are installed before initPatternData, and initializeModelVars later relies on
    // the pattern ranges that belong to them.
    if (installSiteCategories(data, forDistances) != 0) return failInit(group);
    if (initPatternData(data) != 0) return failInit(group);
    if (!group->patterns->empirFreqsValid && calcEmpirFreqsForPatData(group->patterns, data) != 0)
        return failInit(group);
    Model* first = firstActiveModel();
    group->kind = first->kind;
    // State and pattern counts are read only after initPatternData, and siteBuf below is sized
    // from them.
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
        // The k2p choice requires equal frequencies and no rate variation of any form. A shape or
        // pinv of -1.0, still to be estimated, rules it out as well.
        const bool k2p = modelFreqsAreEqual(m) && m->shape == 0.0 && m->pinv == 0.0 &&
                         m->siteRatePartition == nullptr && m->siteRateSet == nullptr && !usingModelRates();
        setChgMatrixFxns(m, k2p);
    }
    if (initializeCLAs(group, tree, forDistances, false) != 0) return failInit(group);
    if (group->kind == kModelMkv && initMkvPatterns(group, ml.mkStateSpace == 1) != 0) return failInit(group);
    // An estimated scaler starts from the neutral 1; otherwise the user's value is used as given.
    run->rateScaler = ml.estRateScaler ? 1.0 : ml.userRateScaler;
    // Cleared first, then raised if at least one model has a nonzero pinv, including one to be
    // estimated.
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
    // Set only after every step has succeeded. The snapshots follow it, so they describe exactly
    // the state that a later call may reuse.
    ml.prepValid = true;
    save_ml = ml;
    save_aml = *run;
    popStatusText();
    return 0;
}

// freeGroups also discards the site patterns. Without keepSettings, user-supplied frequencies fall
// back to empirical ones and the model partition is dropped, while other settings stay.
void disposeML(bool freeGroups, bool keepSettings) {
    disposeRunParamVectors();
    // Unused slots are null, which deallocModelGroupData accepts.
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
    // Comes last and tolerates a missing run, so disposing twice does no harm at this step.
    finishActiveML(gActiveML);
}
