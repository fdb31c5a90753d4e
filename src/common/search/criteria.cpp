/*
 * Holds the switch between optimality criteria and sends scoring, rootedness checks and
 * descriptions to the engine of the criterion in force. The global gCriterion is the shared state:
 * a full change also refreshes the score type, the comparison function, the parsimony preparation
 * and the score bounds, while a temporary change touches as little as it can. Since the engine is
 * looked up at each call, either kind of change redirects the next score.
 */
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
#include "src/common/trees/tree_scores.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// Indexed by criterion value, 0 to 3, so the order is fixed.
const char* const kCriterionNames[] = {"parsimony", "likelihood", "distance", "quartet consistency"};

// What every change of criterion does, in this order: the last optimised
// tree and the parsimony preparation belong to the old criterion, scores
// may change between integer and real, comparisons follow the criterion,
// and a score bound of one criterion means nothing under another.
void criterionChanged() {
    forgetLastTreeOptimized();
    setNeedParsPrep(kParsPrepWeights);
    // This call and the next work from the current criterion, so gCriterion must hold the new
    // value before this function is entered.
    setFltScore(kCurrentCriterion);
    setCompareScoresFxn(gCriterion);
    zeroScoreOptions();
}

} // namespace

// Zeroes the score-valued settings of the search, branch-and-bound and filter commands together; a
// new option that holds a score belongs here too.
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

// Resolves 4 to the current criterion first, then gives an empty string for a value outside 0 to 3
// instead of indexing past the names.
const char* criterionName(int criterion) {
    criterion = getActiveCriterion(criterion);
    return criterion >= 0 && criterion <= kCriterionQuartet ? kCriterionNames[criterion] : "";
}

const char* currentCriterionString() {
    return criterionName(gCriterion);
}

// With apply false only gCriterion changes: the score type, comparison function and bounds stay as
// they were until the caller updates them or puts the returned value back.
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
    // The saved value is the setting from before the command, so setting the same criterion again
    // keeps the score bounds. A null param skips this test and forces the change.
    if (param != nullptr && gCriterion == param->savedValue.i32) return 0;
    myprintf("\nOptimality criterion set to %s.\n", currentCriterionString());
    criterionChanged();
    return 0;
}

// Makes no comparison with an earlier value, so the score bounds are zeroed even when the
// criterion is the same.
int initOptimalityCriterion(int announce) {
    if (announce != 0) myprintf("\nOptimality criterion set to %s.\n", currentCriterionString());
    criterionChanged();
    return 0;
}

int tempResetOptCrit(int criterion) {
    const int previous = gCriterion;
    // Must be read before setFltScore, which may change the flag; the comparison below finds out
    // whether it did.
    const uint8_t wasFlt = gScoresAreFlt;
    gCriterion = criterion;
    setFltScore(kCurrentCriterion);
    if (criterion == kCriterionParsimony && previous != criterion && gScoresAreFlt != wasFlt)
        setNeedParsPrep(kParsPrepWeights);
    return previous;
}

// Undoes tempResetOptCrit, again asking for new parsimony preparation only if parsimony returns
// with a different score type. When the criterion never changed there is nothing to undo.
void restoreOriginalOptCrit(int saved) {
    if (gCriterion == saved) return;
    const uint8_t wasFlt = gScoresAreFlt;
    gCriterion = saved;
    setFltScore(kCurrentCriterion);
    if (saved == kCriterionParsimony && gScoresAreFlt != wasFlt) setNeedParsPrep(kParsPrepWeights);
}

double computeTreeScore(Tree* tree, DataInfo* data) {
    return currentEngine().scoreTree(tree, data);
}

int checkCritRootedness(bool rooted, int criterion) {
    return criterionEngine(criterion).checkRootedness(rooted);
}

bool criterionSpecifiesRootedTrees() {
    return currentEngine().specifiesRootedTrees();
}

bool criterionIsRealValued(int criterion) {
    return criterionEngine(criterion).realValued();
}

// The order of the tests matters: both minimum evolution objectives are settled first, so the
// weighting is looked at only for least squares. Standard weighting with power 2 gives "weighted
// least squares with power=2", while power 0 falls through to the unweighted text.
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
    // snprintf returns the length the whole text needs, so a value of size or more means it was
    // cut and no room is left. With "parsimony" (9 characters) and size 256, the engine writes
    // from offset 9, over the terminator, with 247 bytes left; with size 9 the result is
    // "parsimon" and the engine is not asked.
    if (used < 0 || size_t(used) >= size) return buffer;
    char* rest = buffer + used;
    const size_t left = size - size_t(used);
    currentEngine().describeSettings(rest, left);
    return buffer;
}

void showCriterion(int (*print)(const char* format, ...)) {
    if (print == nullptr) print = myprintf;
    char text[256];
    print("Optimality criterion = \b%s\n", makeFullCriterionString(text, sizeof text));
    // The indent is relative, so the matching call with -2 must follow on every path or later
    // output stays shifted.
    indentOutput(2);
    currentEngine().showSettings(print);
    indentOutput(-2);
}
