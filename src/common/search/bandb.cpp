#include "src/common/search/bandb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/common/search/freq_dist.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/search/whole_tree_search.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/collapse.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/exact_scored.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_display.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/search_status.h"
#include "src/common/search/search_tree_traversal.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/stream.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/io/front_end.h"

namespace {

// The count of trees fits 32 bits: 12 taxa unrooted, 11 rooted.
constexpr int kMaxExhaustiveTaxa = 12;
constexpr int kMaxExhaustiveRootedTaxa = 11;

// What happens to every tree the search counts: its score goes into the
// frequency distribution and into the score file.
struct CountedSink {
    FreqDist* fd;   // or null
    AuxOut* scores; // the score file, or null
};

int countTree(void* context, uint32_t count, double score) {
    auto* sink = static_cast<CountedSink*>(context);
    if (sink->fd != nullptr && updateFreqDistData(sink->fd, score) != 0) return 1;
    if (sink->scores != nullptr) {
        auxPrintf("%u\t%s", count, treeScoreToString(score, 0));
        auxPutNewline();
    }
    return 0;
}

// The frequency distribution of the search's tree scores, over the range
// of possible tree lengths: a histogram of every value when scores are
// real-valued (alternative scores included: their range is not the
// length range), else of integer values or a bar chart.  Null on memory
// failure.
FreqDist* createScoreDistribution(DataInfo* data, bool exhaustive, bool rooted) {
    if (!currentEngine().integerScoreRange) {
        // Real-valued scores of no known range.
        const double trees = exhaustive ? numberOfUnrootedTrees(data->nActive) : 10000;
        return createHistogram(uint32_t(std::min(trees, 100000.0)), true, 0, 0, fdopt.fdClasses);
    }
    if (updateLenBounds(data, rooted) != 0) return nullptr;
    const ParsData* pd = data->parsData;
    const bool real = pd->realScores || altScoringOn();
    const auto lowest = int32_t(std::floor(pd->sumMinSteps));
    const auto highest = int32_t(std::floor(pd->sumMaxSteps + 0.5));
    const bool histogram = real || (exhaustive ? bbex.fd == kExactFdHistogram : bbex.fdType == kFdHistogram);
    if (!histogram) return createBarChart(lowest, highest);
    // The value array grows as needed; start with room for the trees of a
    // small search.
    const double trees = exhaustive ? numberOfUnrootedTrees(data->nActive + (rooted ? 1 : 0)) : 10000;
    const auto capacity = uint32_t(std::min(trees, 100000.0));
    return createHistogram(capacity, real, lowest, highest, fdopt.fdClasses);
}

void showSettings(DataInfo* data, bool exhaustive, bool keep, bool rooted) {
    const HSearchDisplay view{
        kStartStepwise, 0, 0, 0, 0, false, false, isCollapseOnForCriterion(), getCurrentAncStatesName(),
        false};
    showSearchSettings(exhaustive ? kSearchExhaustive : kSearchBandB, true, bbex.addSeqInEffect, keep,
                       srch.includeAnc, rooted, data, &view);
}

// What the status lines of a running search show.  The bound of an integer
// search that keeps one tree sits one below the best score; it is shown as
// that score.
struct StatusSource {
    bool exhaustive;
    TreeBuf* tb;
    uint32_t progress; // the last figure reported
};

ExactStatusValues statusValues(const StatusSource& src, uint32_t progress, uint32_t evaluated, double best,
                               double bound, bool lowered) {
    return ExactStatusValues{src.exhaustive, progress / 9.45,
                             evaluated,      numTreesInBuffer(src.tb),
                             best,           bound < kNoScore && lowered ? bound + 1 : bound};
}

void onStatus(void* context, const ExactSearchStatus& s) {
    auto* src = static_cast<StatusSource*>(context);
    src->progress = s.progress;
    exactSearchStatus(statusValues(*src, s.progress, s.evaluated, s.best, s.upperBound, s.boundLowered), 0);
}

// Settings the branch-and-bound bound cannot hold under (before anything
// is prepared).
// Reads the options of the command.  0 go on, 1 error, -1 nothing to do
// (help shown).
int readOptions(bool exhaustive) {
    sfopt.name[0] = '\0';
    fdopt.fdFile[0] = '\0';
    fdopt.saveToFile = false;
    gReplaceFile = false;
    // Chosen from a menu, the dialog sets the options.
    if (inMenuMode()) {
        const int dialog = frontEnd().commandDialog(exhaustive ? kListAllTrees : kListBandB);
        if (dialog != kNoCommandDialog) return dialog == 0 ? 0 : 1;
    }
    if (exhaustive) {
        const int read = getCmdParams(kListAllTrees, nullptr, nullptr);
        return read == 0 ? 1 : read < 0 ? -1 : 0;
    }
    const double oldBound = bbex.upBound;
    bbex.upBound = -kNoScore;
    const int read = getCmdParams(kListBandB, nullptr, nullptr);
    bbex.upBoundGiven = bbex.upBound != -kNoScore;
    if (read == 0 || !bbex.upBoundGiven) bbex.upBound = oldBound;
    if (read == 0) return 1;
    return read < 0 ? -1 : 0;
}

// Checks of data and settings; 0 or 1 after an error.
int checkSearch(DataInfo* data, bool exhaustive, bool rooted) {
    if (checkCharStatusUpdate(data) != 0) return 1;
    const CriterionEngine& engine = currentEngine();
    if (!(data->blockFlags & kDataHasChars) && engine.needsCharacters) {
        errorMsg(754, kMsg754);
        return 1;
    }
    if (!engine.available) {
        errorMsg(0, "%s searches under the %s criterion are not available yet.",
                 exhaustive ? "Exhaustive" : "Branch-and-bound", engine.name);
        return 1;
    }
    uint32_t included = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharExcluded)) included++;
    if (included == 0 && engine.needsIncludedCharacters) {
        errorMsg(565, kMsg565);
        return 1;
    }
    if (rooted ? checkMinTaxa(3, "Searching for ", "rooted trees") != 0
               : checkMinTaxa(4, "Searching for ", "unrooted trees") != 0)
        return 1;
    const int most = rooted ? kMaxExhaustiveRootedTaxa : kMaxExhaustiveTaxa;
    if (exhaustive && data->nActive > uint32_t(most)) {
        errorMsg(
            531,
            "Exhaustive search is not allowed for more than %d taxa (%s trees). The number of trees would "
            "exceed the maximum that can be represented as a 32-bit integer value.",
            most, rooted ? "rooted" : "unrooted");
        return 1;
    }
    if (!exhaustive && srch.fdOnly && srch.keep == 0) {
        errorMsg(517,
                 "You must specify a \"keep\" score in conjunction with the \"frequency-distribution only\" "
                 "(FDONLY) option.");
        return 1;
    }
    if (exhaustive && bbex.fd == kExactFdHistogram && fdopt.fdClasses < 2) {
        errorMsg(539, kMsg539);
        return 1;
    }
    return 0;
}

// What the criterion prepared for the scoring of whole trees lives for one
// search.
struct EndScores {
    const CriterionEngine* engine = nullptr;
    ~EndScores() {
        if (engine != nullptr && engine->endTreeScores != nullptr) engine->endTreeScores();
    }
};

void report(bool exhaustive, int result, const ExactSearchOutcome& out, bool keep, TreeBuf* tb) {
    const char* name = exhaustive ? "Exhaustive" : "Branch-and-bound";
    indentOutput(2);
    if (result == 2)
        myprintf("\n%s search aborted:\n", name);
    else if (result != 3)
        myprintf("\n%s search completed:\n", name);
    if (out.overflow && !canIncreaseMaxtrees()) myprintf("  Tree buffer overflow; some trees not saved.\n");
    if (exhaustive) myprintf("Number of trees evaluated = %u\n", out.evaluated);
    if (isScoreValid(out.best)) {
        myprintf("Score of best tree found = \b%s\n", longTreeScoreToString(out.best));
        if (exhaustive) myprintf("Score of worst tree found = %s\n", treeScoreToString(out.worst, 0));
    } else if (result != 2) {
        myprintf("No trees exist of score %s or less\n",
                 fltScoreToStr(keep ? srch.keep : bbex.upBound, 0, 4));
    }
    myprintf("Number of trees retained = %u\n", numTreesInBuffer(tb));
    indentOutput(-2);
}

} // namespace

namespace {
double sLastBest = kNoScore; // best score of the last exact search
} // namespace

double lastExactSearchBest() {
    return sLastBest;
}

int exactTreeSearch(bool exhaustive, int kind) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) {
        // From a menu the front end says what is missing.
        if (inMenuMode() && kind == 0) frontEnd().commandDialog(exhaustive ? kListAllTrees : kListBandB);
        return 1;
    }
    const CriterionEngine& engine = currentEngine();
    if (!exhaustive && engine.refuseBranchAndBound() != 0) return 1;
    const int read = kind != 0 ? 0 : readOptions(exhaustive);
    if (read != 0) return read < 0 ? 0 : 1;
    // Only a criterion that scores joins incrementally chooses the order in
    // which leaves join.
    bbex.addSeqInEffect = exhaustive || !engine.choosesAdditionOrder ? kExactAsIs : bbex.addSeq;
    // Trees are searched rooted (at the ancestor) when the criterion admits
    // one and the ancestor is included or directed characters are.
    const bool rooted = engine.ancestorRoots && (srch.includeAnc || haveDirectedChars(data));
    if (checkSearch(data, exhaustive, rooted) != 0) return 1;
    forgetLastTreeOptimized();
    // The length bounds serve the threshold and fit scores and the range of
    // the frequency distribution.
    EndScores endScores;
    if (engine.exactScore == nullptr) {
        if (prepareParsimony(data) != 0 || updateLenBounds(data, rooted) != 0) return 1;
    } else {
        if (engine.prepareTreeScores(data, rooted) != 0) return 1;
        endScores.engine = &engine;
    }
    TreeBuf* tb = getMainTreeBuffer(data);
    if (tb == nullptr) {
        if (allocMainTreeBuffer(data->nActive, uint32_t(getMaxtreesValue()), 0) != 0) return 1;
        tb = getMainTreeBuffer(data);
        if (tb == nullptr) return 1;
    }
    const ConstraintDef* constraint = nullptr;
    if (srch.enforce) {
        // The option checks and the question about an uninformative
        // constraint; the walk keeps its own constraint sets.
        Tree* scratch = createTreeN(data->nActive, data->ntax, 0);
        if (scratch == nullptr) return 1;
        const int prepared = initSearchConstraints(scratch, data, srch.converse, true, rooted);
        destroyConData(scratch);
        destroyTree(scratch, 1);
        if (prepared != 0) return prepared < 0 ? 0 : 1;
        constraint = getActiveConstraint();
    }
    const bool keep = srch.keep != 0;
    const bool toScoreFile = exhaustive && sfopt.name[0] != '\0';
    const bool fdActive = exhaustive ? bbex.fd != kExactFdNone : srch.fdOnly;
    const bool toFdFile = fdActive && fdopt.fdFile[0] != '\0';
    CountedSink sink{nullptr, nullptr};
    if (fdActive) {
        sink.fd = createScoreDistribution(data, exhaustive, rooted);
        if (sink.fd == nullptr) return 1;
    }
    fdopt.saveToFile = toFdFile;
    if (toFdFile && openFreqDistFile(gReplaceFile ? kReplaceYes : kReplaceAsk) != 0) {
        fdopt.saveToFile = false;
        destroyHistogram(sink.fd);
        return 1;
    }
    AuxOut* previous = nullptr;
    if (toScoreFile) {
        sink.scores = openAuxOutStream(sfopt.name, gReplaceFile ? kReplaceYes : kReplaceAsk, false);
        if (sink.scores == nullptr) {
            closeFreqDistFile();
            fdopt.saveToFile = false;
            destroyHistogram(sink.fd);
            return 1;
        }
        previous = setActiveAuxOut(sink.scores);
    }
    showSettings(data, exhaustive, keep, rooted);
    myprintf("\n");
    TimeMark began;
    setTimeMark(&began);
    setNumTreesToZero(tb);
    if (tb->weights != nullptr) disposeTreeWeights(tb);
    setRootededness(tb, rooted);
    setTreeSource(exhaustive ? 3 : 2);
    setTreesAreSaved(false);
    const bool wasFixed = isMaxtreesFixed();
    if (!canIncreaseMaxtrees()) setMaxtreesFixed(true);

    ExactSearchParams prm{};
    prm.bandb = !exhaustive;
    prm.addSeq = bbex.addSeqInEffect;
    prm.keep = keep;
    prm.upperBound = keep ? srch.keep : (!exhaustive && bbex.upBound != 0 ? bbex.upBound : kNoScore);
    prm.mulTrees = srch.mulTrees;
    prm.countOnly = !exhaustive && srch.fdOnly;
    prm.collapse = isCollapseOnForCriterion();
    prm.partitionBounds = true;
    prm.useMasks = true;
    prm.rooted = rooted;
    prm.constraint = constraint;
    prm.converse = constraint != nullptr && srch.converse;
    const bool counting = sink.fd != nullptr || sink.scores != nullptr;
    prm.onCounted = counting ? countTree : nullptr;
    prm.context = counting ? &sink : nullptr;
    StatusSource status{exhaustive, tb, 0};
    prm.statusContext = &status;
    prm.scoreBetter = engine.scoreBetter;
    beginSearchStatus();
    // Only the commands show a status window, not a replicate of an analysis;
    // a window that cannot be made abandons the search.
    const bool noWindow =
        kind == 0 && openExactStatusWindow(statusValues(status, 0, 0, kNoScore, prm.upperBound, false)) != 0;
    prm.onStatus = srch.dStatus > 0 || searchStatusWindowOpen() ? onStatus : nullptr;
    pushStatusText(false, "%s",
                   exhaustive ? "Doing exhaustive search..." : "Searching via branch-and-bound...");
    ExactSearchOutcome out{};
    int result = 0;
    sLastBest = kNoScore;
    if (noWindow) {
        result = 1;
    } else if (engine.exactScore == nullptr) {
        result = runExactSearch(data, prm, &out);
    } else {
        if (prm.bandb && !keep && prm.upperBound >= kNoScore && engine.exactStartBound != nullptr)
            prm.upperBound = engine.exactStartBound(data, constraint, prm.converse);
        bool scoreFailed = false;
        result = runScoredExactSearch(data, prm, engine.exactScore, nullptr, &out, &scoreFailed);
        if (scoreFailed) errorMsg(0, engine.scoreFailure, "a tree");
    }
    if (result != 1) sLastBest = out.best;
    if (result != 1)
        exactSearchStatus(statusValues(status, result == 0 ? 945 : status.progress, out.evaluated, out.best,
                                       out.upperBound, out.boundLowered),
                          kStatusEnd);
    endSearchStatus();
    popStatusText();
    setMaxtreesFixed(wasFixed);
    initTreeStatus(0);
    if (result == 2) setAbortedStatus(0);
    const bool stopped = result == 2;
    if (sink.scores != nullptr) {
        setActiveAuxOut(previous);
        if (closeAuxOutStream(sink.scores) != 0) result = 1;
    }
    if (result == 0 || result == 2 || result == 3) {
        report(exhaustive, result, out, keep, tb);
        TimeMark ended;
        setTimeMark(&ended);
        showTimeUsed(&began, &ended, 0, "", nullptr);
    }
    if (toScoreFile) myprintf("\nTree scores written to file: %.255s\n", sfopt.name);
    if (sink.fd != nullptr && result == 0 && isScoreValid(out.best))
        result = showFreqDist(sink.fd, "\nFrequency distribution of tree scores:", exhaustive);
    if (closeFreqDistFile() != 0) result = 1;
    fdopt.saveToFile = false;
    destroyHistogram(sink.fd);
    forgetLastTreeOptimized();
    closeSearchStatusWindow(stopped || result == 1);
    return result;
}
