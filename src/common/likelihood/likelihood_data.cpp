#include "src/common/likelihood/likelihood_data.h"

#include <cmath>

#include "src/common/data/data_info.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"

void disposeLikelihoodData(bool) {
    // The data go: the run ends, the settings stay.
    disposeML(true, true);
}
int prepareLikelihoodRun(Tree* tree, bool withLengths) {
    // Starting lengths from distances: least squares asked, a clock, or the caller.
    const bool lengths = withLengths || ml.initBrLenMethod == kInitBrLenLS || ml.clock;
    return initializeML(false, false, lengths, false, tree);
}
int prepareLikelihoodRunForDistances() {
    return initializeML(false, true, false, true, nullptr);
}
void disposeLikelihoodRun() {
    if (getActiveML() != nullptr) disposeML(false, true);
}
int ensureLikelihoodRun(DataInfo* data) {
    // Fixed branch lengths are the trees' own; trees without them get
    // theirs estimated once the user agrees, as for LScores.
    if (ml.userBrLens && !haveUserBranchLengths()) {
        if (checkUserBranchLens() != 0) return 2;
        invalidateMLprep();
    }
    const ModelGroup* group = getActiveMLGroup();
    if (ml.prepValid && getActiveML() != nullptr && group != nullptr && group->kernelTable != nullptr)
        return 0;
    if (data == nullptr || !(data->blockFlags & kDataHasChars))
        return errorMsg(0, "No character data are available for likelihood calculations.");
    if (ml.clock)
        return errorMsg(0, "Trees cannot be searched or scored under the molecular clock yet.\tTurn the "
                           "clock off ('lset clock=no;').");
    if (Model* def = getDefaultModel(); def != nullptr)
        applyCurrentSettingsToModel(def, data, data->dataType == INT32_MAX ? 1 : data->dataType);
    if (const int r = prepareData(kCriterionLikelihood, 0, false); r != 0) return r;
    group = getActiveMLGroup();
    if (group == nullptr || group->kernelTable == nullptr)
        return errorMsg(0,
                        "Likelihoods of models conditioned on character variability cannot be computed yet.");
    return 0;
}
bool reconstructingByLikelihood() {
    return reconstructingForML();
}
uint64_t getMLStateSet(const TreeNode* node, int c) {
    const int64_t set = c < 0 ? -1 : getAncStateFromMLRecon(activeDataInfo(), node, uint32_t(c));
    return set < 0 ? ~uint64_t{0} : uint64_t(set);
}
void invalidateSitePatterns(DataInfo*) {
    // The patterns go, and with them everything the likelihood run derived
    // from them: its preparation, ML distances, reconstructions, starting
    // lengths.
    invalidateSitePatternData(true);
    invalidateMLprep();
}
void clearMLDistancesComputed() {
    ml.mlDistValid = false;
    forgetStartingDistances();
}

void invalidateMLprep() {
    ml.prepValid = false;
    ml.mlDistValid = false;
    ml.reconValid = false;
    forgetStartingDistances();
    forgetLastTreeOptimized();
}

namespace {

// The bits of the run's flag word, or, without a run, whether the settings
// ask for them.
bool runFlag(uint32_t bits, bool fromSettings) {
    const ActiveML* run = getActiveML();
    return run != nullptr ? (run->flags & bits) != 0 : fromSettings;
}

} // namespace

bool clockModelInEffect() {
    return runFlag(kAMLClock, ml.clock);
}
bool usingFixedMLBranchLengths() {
    return runFlag(kAMLFixedBrlens, ml.userBrLens || ml.UCM);
}
bool rescalingCLs() {
    return runFlag(kAMLRescaling, ml.clRescale > 0.0);
}
bool mlIsSinglePrecision() {
    // Runs of the Mkv model compute in double whatever the setting.
    return runFlag(kAMLSinglePrecision, ml.precision == 1 && !forcingMkv(activeDataInfo()));
}
bool mlIsVectorized() {
    // Runs of the Mkv model have scalar kernels only.
    return runFlag(kAMLVectorized, ml.vectorize && !forcingMkv(activeDataInfo()));
}
bool optimizingBrlensMultiDim() {
    return runFlag(kAMLBrlensMultiDim, ml.blopt == 2);
}
bool transformingBrlens() {
    return runFlag(kAMLTransformBrlens, ml.blTransform);
}
bool usingApproxLikelihoods() {
    return runFlag(kAMLApproxLimit, ml.useApproxLim);
}
bool doingMLdistances() {
    return runFlag(kAMLDoingMLDistances, false);
}

// ---- apply functions of the options that the run is built on ---------------------

int forceReinitML(CmdParam* param) {
    if (cmdParamChanged(param)) invalidateMLprep();
    return 0;
}

int forceReinitPatML(CmdParam* param) {
    if (cmdParamChanged(param)) {
        deallocSitePatternData(activeModelGroup());
        invalidateMLprep();
        invalidateDistances();
    }
    return 0;
}

int forceRecompress(CmdParam* param) {
    if (cmdParamChanged(param)) invalidateSitePatternData(true);
    return 0;
}
