#include "src/common/search/bandb.h"

#include <cstdio>
#include <cstring>

#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/exchange/score_file_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/parsimony/scores.h"
#include "src/common/search/collapse.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/search_tree_traversal.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_services.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/aux_output.h"
#include "zek/io/message_texts.h"
#include "zek/io/stream.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kMaxExhaustiveTaxa = 12; // unrooted; the count of trees fits 32 bits

const char* const kExactAddSeqNames[] = {"furthest", "asIs", "simple", "maxMini", "kMaxMini"};

bool directedCharsIncluded(const DataInfo* data) {
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & kCharExcluded) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        if (type == kCharIrreversible || type == kCharDollo) return true;
    }
    return false;
}

// Score-file lines of the exhaustive search: the count and the score.
int writeScoreLine(void* context, uint32_t count, double score) {
    if (context == nullptr) return 0;
    auxPrintf("%u\t%s", count, treeScoreToString(score, 0));
    auxPutNewline();
    return 0;
}

void showCriterion(DataInfo* data) {
    myprintf("Optimality criterion = parsimony");
    if (pars.threshold > 0)
        myprintf(": threshold = %d extra step%s%s", pars.threshold, pars.threshold == 1 ? "" : "s",
                 pars.threshold == 1 ? " (= maximum compatibility)" : "");
    else if (pars.goloboff)
        myprintf(" (Goloboff fit with k=%d%s)", pars.gK, pars.gPeeWee ? "; emulating PeeWee" : "");
    myprintf("\n");
    indentOutput(2);
    showParsSettings(data, false, myprintf);
    indentOutput(-2);
}

void showCollapseLine() {
    if (!isCollapseOnForCriterion()) {
        myprintf("Zer\bo-length branches not collapsed\n");
        return;
    }
    myprintf("Bra\bnches collapsed (creating polytomies) if ");
    if (pars.collapse == kCollapseMinBrlen)
        myprintf("minimum branch length is zero (\"amb-\")\n");
    else if (pars.collapse == kCollapseAmbEqual)
        myprintf("MPR-sets of incident nodes are identical for all characters (\"amb=\")\n");
    else
        myprintf("maximum branch length is zero\n");
}

void showSettings(DataInfo* data, bool exhaustive, bool keep) {
    myprintf("\n%s search settings:\n", exhaustive ? "Exhaustive" : "Branch-and-bound");
    indentOutput(2);
    showCriterion(data);
    if (!exhaustive) {
        if (keep)
            myprintf("Initial upper bound: %s\n", treeScoreToString(srch.keep, 0));
        else if (bbex.upBound != 0)
            myprintf("Initial upper bound: %s\n", treeScoreToString(bbex.upBound, 0));
        else
            myprintf("Initial upper bound: unknown (compute heuristically)\n");
        myprintf("Addition sequence: %s\n", kExactAddSeqNames[bbex.addSeqInEffect]);
    }
    if (!exhaustive && srch.fdOnly) {
        myprintf("Com\bputing tree-score frequency distribution for scores less than or equal to %s\n",
                 treeScoreToString(srch.keep, 0));
    } else {
        if (canIncreaseMaxtrees()) {
            myprintf("Ini\btial 'Maxtrees' setting = %u", getMaxtreesValue());
            if (autoIncreaseMaxtrees()) myprintf(" (will be auto-increased by %d)", treeInfo.autoInc);
            myprintf("\n");
        } else {
            myprintf("'Maxtrees' setting = %u (will not be increased)\n", getMaxtreesValue());
        }
        showCollapseLine();
        if (keep)
            myprintf("Keeping all trees less than or equal to score %s\n", treeScoreToString(srch.keep, 0));
    }
    myprintf("No topological constraints in effect\n");
    myprintf("Trees are unrooted\n");
    indentOutput(-2);
}

// Settings the branch-and-bound bound cannot hold under (before anything
// is prepared).
int refuseInvalidBound() {
    if (gCriterion == kCriterionDistance && (dist.objective == kObjBME || dist.objective == kObjME)) {
        errorMsg(536, "The minimum evolution objective function (including BME) is not permitted with "
                      "branch-and-bound search.\tYou must change the objective function to least-squares for "
                      "distance-based branch-and-bound.");
        return 1;
    }
    if (gCriterion == kCriterionDistance &&
        (dist.negBrLen == kNegSetZero || dist.negBrLen == kNegSetAbsVal)) {
        errorMsg(538,
                 "The branch-and-bound method cannot be used with the \"set to zero\" or \"set to absolute "
                 "value\" options for negative-branch-length handling.");
        return 1;
    }
    if (gCriterion == kCriterionLikelihood && ml.condVar == kCondVarYes) {
        errorMsg(537, "Branch-and-bound searches are not allowed when conditioning on character "
                      "variability.\tHeuristic or exhaustive searches may be used.");
        return 1;
    }
    return 0;
}

// Reads the options of the command.  0 go on, 1 error, -1 nothing to do
// (help shown).
int readOptions(bool exhaustive) {
    sfopt.name[0] = '\0';
    fdopt.fdFile[0] = '\0';
    gReplaceFile = false;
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
int checkSearch(DataInfo* data, bool exhaustive) {
    if (checkCharStatusUpdate(data) != 0) return 1;
    if (!(data->blockFlags & kDataHasChars) && gCriterion != kCriterionDistance) {
        errorMsg(754, kMsg754);
        return 1;
    }
    if (gCriterion != kCriterionParsimony) {
        errorMsg(0, "%s searches under the %s criterion are not available yet.",
                 exhaustive ? "Exhaustive" : "Branch-and-bound",
                 gCriterion == kCriterionLikelihood ? "likelihood" : "distance");
        return 1;
    }
    uint32_t included = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharExcluded)) included++;
    if (included == 0) {
        errorMsg(565, kMsg565);
        return 1;
    }
    if (directedCharsIncluded(data) || srch.includeAnc) {
        errorMsg(
            0, "Rooted exact searches (directed characters or an included ancestor) are not available yet.");
        return 1;
    }
    if (checkMinTaxa(4, "Searching for ", "unrooted trees") != 0) return 1;
    if (exhaustive && data->nActive > uint32_t(kMaxExhaustiveTaxa)) {
        errorMsg(
            531,
            "Exhaustive search is not allowed for more than %d taxa (%s trees). The number of trees would "
            "exceed the maximum that can be represented as a 32-bit integer value.",
            kMaxExhaustiveTaxa, "unrooted");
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
    if (!exhaustive && altScoringOn()) {
        errorMsg(0, "Branch-and-bound searches under threshold or Goloboff scoring are not available yet; "
                    "exhaustive searches may be used.");
        return 1;
    }
    return 0;
}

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

// STAND-IN: the distance fit of a tree for the exact searches; the exact
// searches refuse the distance criterion until it is built.
double calcDScore(XSearchScoreContext*, Tree*) {
    return kNoScore;
}
// STAND-IN: the likelihood score of a tree for the exact searches; the exact
// searches refuse the likelihood criterion until it is built.
double calcLScore(XSearchScoreContext*, Tree*) {
    return kNoScore;
}

int exactTreeSearch(bool exhaustive, int kind) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (kind != 0) {
        errorMsg(0, "Exact searches in replicated analyses are not available yet.");
        return 1;
    }
    if (!exhaustive && refuseInvalidBound() != 0) return 1;
    const int read = readOptions(exhaustive);
    if (read != 0) return read < 0 ? 0 : 1;
    bbex.addSeqInEffect = exhaustive ? kExactAsIs : bbex.addSeq;
    if (checkSearch(data, exhaustive) != 0) return 1;
    forgetLastTreeOptimized();
    if (prepareParsimony(data) != 0) return 1;
    TreeBuf* tb = getMainTreeBuffer(data);
    if (tb == nullptr) {
        if (allocMainTreeBuffer(data->nActive, uint32_t(getMaxtreesValue()), 0) != 0) return 1;
        tb = getMainTreeBuffer(data);
        if (tb == nullptr) return 1;
    }
    const bool keep = srch.keep != 0;
    const bool toScoreFile = exhaustive && sfopt.name[0] != '\0';
    AuxOut* writer = nullptr;
    AuxOut* previous = nullptr;
    if (toScoreFile) {
        writer = openAuxOutStream(sfopt.name, gReplaceFile ? kReplaceYes : kReplaceAsk, false);
        if (writer == nullptr) return 1;
        previous = setActiveAuxOut(writer);
    }
    showSettings(data, exhaustive, keep);
    myprintf("\n");
    TimeMark began;
    setTimeMark(&began);
    setNumTreesToZero(tb);
    if (tb->weights != nullptr) disposeTreeWeights(tb);
    setRootededness(tb, false);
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
    prm.onCounted = toScoreFile ? writeScoreLine : nullptr;
    prm.context = toScoreFile ? writer : nullptr;
    ExactSearchOutcome out{};
    int result = runExactSearch(data, prm, &out);
    setMaxtreesFixed(wasFixed);
    initTreeStatus(0);
    if (result == 2) setAbortedStatus(0);
    if (writer != nullptr) {
        setActiveAuxOut(previous);
        if (closeAuxOutStream(writer) != 0) result = 1;
    }
    if (result == 0 || result == 2 || result == 3) {
        report(exhaustive, result, out, keep, tb);
        TimeMark ended;
        setTimeMark(&ended);
        showTimeUsed(&began, &ended, 0, "", nullptr);
    }
    if (toScoreFile) myprintf("\nTree scores written to file: %.255s\n", sfopt.name);
    forgetLastTreeOptimized();
    return result;
}
