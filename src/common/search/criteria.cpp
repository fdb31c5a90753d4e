#include "src/common/search/criteria.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/models/ml_settings.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/parsimony/scores.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_services.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

const char* const kCriterionNames[] = {"parsimony", "likelihood", "distance", "quartet consistency"};

// What every change of criterion does, in this order: the last optimised
// tree and the parsimony preparation belong to the old criterion, scores
// may change between integer and real, comparisons follow the criterion,
// and a score bound of one criterion means nothing under another.
void criterionChanged() {
    forgetLastTreeOptimized();
    setNeedParsPrep(kParsPrepWeights);
    setFltScore(kCurrentCriterion);
    setCompareScoresFxn(gCriterion);
    zeroScoreOptions();
}

} // namespace

void zeroScoreOptions() {
    srch.keep = 0.0;
    hs.chuckScore = 0.0;
    bbex.upBound = 0.0;
    fltr.maxScore = 0.0;
    fltr.minScore = 0.0;
}

int getOptimalityCriterion() {
    return gCriterion;
}

int getActiveCriterion(int criterion) {
    return criterion == kCurrentCriterion ? int(gCriterion) : criterion;
}

const char* criterionName(int criterion) {
    criterion = getActiveCriterion(criterion);
    return criterion >= 0 && criterion <= kCriterionQuartet ? kCriterionNames[criterion] : "";
}

const char* currentCriterionString() {
    return criterionName(gCriterion);
}

int setOptimalityCriterion(int criterion, bool apply) {
    const int previous = gCriterion;
    gCriterion = criterion;
    if (apply) criterionChanged();
    return previous;
}

bool searchIncludesAncestor() {
    return srch.includeAnc;
}

int criterionInfo(CmdParam* param) {
    if (param != nullptr && gCriterion == param->savedValue.i32) return 0;
    myprintf("\nOptimality criterion set to %s.\n", currentCriterionString());
    criterionChanged();
    return 0;
}

int initOptimalityCriterion(int announce) {
    if (announce != 0) myprintf("\nOptimality criterion set to %s.\n", currentCriterionString());
    criterionChanged();
    return 0;
}

int tempResetOptCrit(int criterion) {
    const int previous = gCriterion;
    const uint8_t wasFlt = gScoresAreFlt;
    gCriterion = criterion;
    setFltScore(kCurrentCriterion);
    if (criterion == kCriterionParsimony && previous != criterion && gScoresAreFlt != wasFlt)
        setNeedParsPrep(kParsPrepWeights);
    return previous;
}

void restoreOriginalOptCrit(int saved) {
    if (gCriterion == saved) return;
    const uint8_t wasFlt = gScoresAreFlt;
    gCriterion = saved;
    setFltScore(kCurrentCriterion);
    if (saved == kCriterionParsimony && gScoresAreFlt != wasFlt) setNeedParsPrep(kParsPrepWeights);
}

double computeTreeScore(Tree* tree, DataInfo* data) {
    switch (gCriterion) {
    case kCriterionParsimony: {
        if (data == nullptr || tree == nullptr || prepareParsimony(data) != 0) return kNoScore;
        const ParsData* pd = data->parsData;
        // Record i of the working tree is packed node i.
        const std::vector<int32_t> parent = parentsOfTree(tree, pd->nNodes);
        const bool perChar = altScoringOn();
        double len = lengthOfParents(data, parent.data(), pd->nNodes, perChar);
        if (len != kNoScore && perChar) len = parsScoreFromCounts(data, len);
        return len;
    }
    case kCriterionDistance:
        // The current distances; none fitted yet means no score.
        if (gLSData == nullptr || tree == nullptr) return kNoScore;
        return calcDistanceFitForTree(nullptr, tree, kNoScore, false);
    default:
        // Likelihood scores come with the likelihood engine; quartet
        // consistency has no tree score.
        return kNoScore;
    }
}

int checkCritRootedness(bool rooted, int criterion) {
    switch (getActiveCriterion(criterion)) {
    case kCriterionParsimony: {
        DataInfo* data = activeDataInfo();
        if (data == nullptr) return 0;
        if (checkCharStatusUpdate(data) != 0) return 1;
        if (!rooted && haveDirectedChars(data)) {
            errorMsg(701, kMsg701);
            return 1;
        }
        return 0;
    }
    case kCriterionDistance:
        if (rooted) {
            errorMsg(850, "Trees must be unrooted for distance analysis.");
            return 1;
        }
        return 0;
    case kCriterionLikelihood:
        if (!rooted && ml.clock) {
            errorMsg(
                851,
                "Clock assumption requires rooted trees.\tYou must either turn off the clock assumption or "
                "root the trees using the \"RootTrees\" command.");
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

bool criterionSpecifiesRootedTrees() {
    if (gCriterion == kCriterionLikelihood) return ml.clock;
    if (gCriterion != kCriterionParsimony) return false;
    const DataInfo* data = activeDataInfo();
    if (data == nullptr || !(data->blockFlags & kDataHasChars)) return false;
    return haveDirectedChars(data);
}

bool criterionIsRealValued(int criterion) {
    if (getActiveCriterion(criterion) != kCriterionParsimony) return true;
    const DataInfo* data = activeDataInfo();
    return data != nullptr && parsimonyScoreIsRealValued(data);
}

char* distObjFxnStr(char* buffer, size_t size) {
    if (dist.objective == kObjBME)
        std::snprintf(buffer, size, "%s", "balanced minimum evolution");
    else if (dist.objective == kObjME)
        std::snprintf(buffer, size, "%s", "minimum evolution");
    else if (dist.lsWts == kLsWtsUser)
        std::snprintf(buffer, size, "%s", "weighted least squares with user-supplied weights");
    else if (dist.lsWts == kLsWtsStd && dist.power != 0.0)
        std::snprintf(buffer, size, "weighted least squares with power=%.10g", dist.power);
    else if (dist.lsWts == kLsWtsExpo)
        std::snprintf(buffer, size, "weighted least squares using exponential weights with P'=%.10g",
                      dist.pexp);
    else
        std::snprintf(buffer, size, "%s", "unweighted least squares (power=0)");
    return buffer;
}

char* makeFullCriterionString(char* buffer, size_t size) {
    if (size == 0) return buffer;
    int used = std::snprintf(buffer, size, "%s", currentCriterionString());
    if (used < 0 || size_t(used) >= size) return buffer;
    char* rest = buffer + used;
    const size_t left = size - size_t(used);
    if (gCriterion == kCriterionParsimony) {
        if (pars.threshold > 0)
            std::snprintf(rest, left, ": threshold = %d extra step%s%s", pars.threshold,
                          pars.threshold == 1 ? "" : "s",
                          pars.threshold == 1 ? " (= maximum compatibility)" : "");
        else if (pars.goloboff)
            std::snprintf(rest, left, " (Goloboff fit with k=%d%s)", pars.gK,
                          pars.gPeeWee ? "; emulating PeeWee" : "");
        else if (pars.profile)
            std::snprintf(rest, left, "%s", " (profile parsimony)");
    } else if (gCriterion == kCriterionDistance) {
        char objective[128];
        std::snprintf(rest, left, " (%s)", distObjFxnStr(objective, sizeof objective));
    }
    return buffer;
}

void showCriterion(int (*print)(const char* format, ...)) {
    if (print == nullptr) print = myprintf;
    char text[256];
    print("Optimality criterion = \b%s\n", makeFullCriterionString(text, sizeof text));
    indentOutput(2);
    if (gCriterion == kCriterionParsimony) {
        if (DataInfo* data = activeDataInfo(); data != nullptr) showParsSettings(data, false, print);
    } else if (gCriterion == kCriterionDistance) {
        showDistSettings(false, true, true, print);
    }
    // The likelihood settings block comes with the likelihood engine.
    indentOutput(-2);
}
