/*
 * Prints the settings of a search before it runs. showSearchSettings drives everything: it picks
 * lines by search type and leaves the heuristic start, swapping, limits, exact start and
 * collapsing to the helpers above it. The arguments and HSearchDisplay describe this particular
 * run, while the option records hs, srch, bbex and treeInfo and the current criterion engine
 * supply the rest. Many output lines are put together from several myprintf calls, so the order of
 * the calls is the layout. Printing also has an effect on the search settings: srch.mulTrees can
 * be switched on here.
 */
#include "src/common/search/search_display.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/collapse.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/random.h"
#include "zek/io/output.h"

namespace {

// Zero takes the plural form, so a count of 0 reads "0 trees".
const char* plural(uint32_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// Start kinds other than neighbor-joining and stepwise addition print nothing here; showSwapping
// describes starts from trees in memory.
void showHeuristicStart(int addSeq, bool fast, bool rooted, DataInfo* data, const HSearchDisplay& h) {
    if (h.startKind == kStartNJ) {
        myprintf("Starting tree(s) obtained via neighbor-joining\n");
        return;
    }
    if (h.startKind != kStartStepwise) return;
    // The fast search leaves early, so the replicate count, seed and number of trees held are not
    // reported for it.
    if (fast) {
        myprintf("Sta\brting tree(s) obtained via stepwise addition with random addition sequence\n");
        return;
    }
    myprintf("Starting tree(s) obtained via stepwise addition\n");
    if (addSeq == kAddSeqSimple) {
        // In a rooted search the ancestor takes the place of the reference taxon. The text is
        // built in a local buffer, which cuts a very long ancestor name instead of overrunning.
        if (rooted && h.ancestor != nullptr) {
            char text[256];
            std::snprintf(text, sizeof text, "ancestor \"%s\"", h.ancestor);
            myprintf("  Addition sequence: simple (reference taxon = %s)\n", text);
        } else {
            // refTax counts from 1 and labels from 0: with 10 active taxa, refTax 3 gives index 2.
            // Zero, negative values and numbers above nActive (such as 12) fall back to index 0,
            // the first taxon.
            const int32_t ref = hs.refTax > 0 && uint32_t(hs.refTax) <= data->nActive ? hs.refTax - 1 : 0;
            myprintf("  Addition sequence: simple (reference taxon = %s)\n", getTaxLabel(data, ref));
        }
    } else {
        myprintf("  Addition sequence: %s\n", addSeqString(addSeq));
    }
    if (addSeq == kAddSeqRandom) {
        myprintf("  Number of replicates = %u\n", uint32_t(hs.nreps));
        myprintf("  Starting seed = %s\n", seedString(hs.rseed));
        if (hs.randomize == kRandomizeTrees)
            myprintf("    Random trees (not just addition sequence) used as starting point\n");
    }
    // A hold setting of 0 or 1 is shown as 1, since at least one tree is carried from step to
    // step.
    myprintf("  Number of trees held at each step = %d\n", hs.hold > 1 ? hs.hold : 1);
    if (h.fastStepwiseHeld)
        myprintf("  Note: \bUse of the \"fast\" ML stepwise-addition algorithm is suppressed when holding >1 "
                 "tree during stepwise addition.\n");
}

// 2-ECR takes precedence over hs.swap: when hs.ecr is set, the swap setting is neither named nor
// given a reconnection limit, and the early return for "none" is not taken.
void showSwapping(const HSearchDisplay& h) {
    if (hs.ecr)
        myprintf("Branch-swapping algorithm: double-edge contract-and-refine (2-ECR)");
    else
        myprintf("Branch-swapping algorithm: \b%s", swapString(hs.swap));
    if (!hs.ecr && (hs.swap == kSwapSPR || hs.swap == kSwapTBR)) {
        // The first line is still open here; a limit of 0 means unlimited, and the newline follows
        // after this block.
        if (hs.reconLimit != 0)
            myprintf(" with reconnection limit = %d", hs.reconLimit);
        else
            myprintf(" with no reconnection limit");
    }
    myprintf("\n");
    if (hs.swap == kSwapNone && !hs.ecr) return;
    if (h.startKind == kStartCurrent || h.startKind == kStartRange) {
        myprintf("  Initial swapping on ");
        // Tree numbers count from 1. A range is cut to what memory holds: trees 2 to 10 with 6 in
        // memory print as "trees 2 through 6". A start from the current trees covers 1 to
        // inMemory, so a single tree is reported as "tree 1".
        const uint32_t first = h.startKind == kStartCurrent ? 1 : h.first;
        const uint32_t last = h.startKind == kStartCurrent ? h.inMemory : std::min(h.last, h.inMemory);
        if (first == last)
            myprintf("tree %u already in memory\n", first);
        else if (h.startKind == kStartCurrent)
            myprintf("%d trees already in memory\n", int(h.inMemory));
        else
            myprintf("trees %u through %u already in memory\n", first, last);
    }
    myprintf("  Steepest descent option%sin effect\n", hs.steepest ? " " : " not ");
    if (h.chuckLimit) {
        myprintf("  No \bmore than %d %s of score (length) greater than or equal to %s will be saved%s\n",
                 hs.nchuck, plural(uint32_t(hs.nchuck), "tree", "trees"), treeScoreToString(hs.chuckScore, 0),
                 h.randomAddition ? " in each replicate" : "");
        // Aborting a replicate has a meaning only with random addition, so the line needs both
        // conditions, inside the block for the limit itself.
        if (hs.abortRep && h.randomAddition)
            myprintf("  Current replicate will be aborted if above limit is hit\n");
    }
    if (hs.nbest != 0)
        myprintf("  Saving %u best trees found by branch-swapping (on %s)\n", uint32_t(hs.nbest),
                 hs.allSwap ? "all saved trees" : "best trees only");
}

// A keep threshold wins over the bound set for branch-and-bound, and a bound of 0 counts as not
// set. With keep true, srch.keep is printed even if bbex.upBound holds another value.
void showExactStart(int addSeq, bool keep) {
    if (keep)
        myprintf("Initial upper bound: %s\n", treeScoreToString(srch.keep, 0));
    else if (bbex.upBound != 0)
        myprintf("Initial upper bound: %s\n", treeScoreToString(bbex.upBound, 0));
    else
        myprintf("Initial upper bound: unknown (compute heuristically)\n");
    myprintf("Addition sequence: %s\n", exactAddSeqString(addSeq));
}

void showCollapse(bool collapse) {
    if (!collapse) {
        myprintf("Zer\bo-length branches not collapsed");
        // This engine hook is optional and may be null; it adds its text before the newline closes
        // the line.
        if (const auto ignored = currentEngine().showCollapseIgnored; ignored != nullptr) ignored();
        myprintf("\n");
        return;
    }
    myprintf("Bra\bnches collapsed (creating polytomies) if ");
    // The criterion's engine supplies the rest of this line, as no newline is printed here.
    currentEngine().showCollapseRule();
}

// Ends a limit's line: in a replicated analysis the limit holds for each of
// its replicates.
void showEachReplicate() {
    if (const char* word = replicateWord(); word != nullptr) myprintf(" for each %s replicate", word);
    myprintf("\n");
}

// h.randomAddition decides both the note on saved replicates and the "per replicate" wording, so
// neither appears for starts without random addition.
void showLimits(const HSearchDisplay& h, bool fast) {
    if (h.startKind == kStartStepwise && h.randomAddition && !fast && hs.saveReps)
        myprintf("Sav\bing optimal trees from each replicate, even if they are not optimal overall\n");
    if (h.retained > 0) myprintf("%u trees initially in memory will be retained\n", h.retained);
    const char* perRep = h.randomAddition && hs.limitPerRep ? "(per addition-sequence replicate) " : "";
    // Zero means no limit, for time as for rearrangements, and prints nothing. Each line is left
    // open so that showEachReplicate can add its words and the newline.
    if (hs.timeLimit != 0) {
        myprintf("Time limit of %d seconds %simposed", hs.timeLimit, perRep);
        showEachReplicate();
    }
    if (hs.rearrLimit != 0) {
        myprintf("Num\bber of rearrangements %slimited to %d", perRep, int32_t(hs.rearrLimit));
        showEachReplicate();
    }
}

} // namespace

const char* searchTypeString(int type, bool capitalise) {
    // The order must match the SearchType values, which are used directly as indexes; a new type
    // needs a name here and a wider range check below.
    static const char* const names[] = {
        "heuristic", "branch-and-bound", "exhaustive",        "neighbor-joining",
        "UPGMA",     "fast-heuristic",   "star-decomposition"};
    static char buffer[32];
    // The name is copied because a string literal must not be modified when its first letter is
    // capitalised. The longest name, "star-decomposition", has 18 characters and fits in the 32
    // bytes.
    std::snprintf(buffer, sizeof buffer, "%s", type >= 0 && type <= 6 ? names[type] : "unknown");
    if (capitalise) buffer[0] = char(std::toupper(static_cast<unsigned char>(buffer[0])));
    return buffer;
}

// These codes are not those of addSeqString: 0 is "furthest" here but "simple" there. The caller
// must therefore pick the function that belongs to its search. A code out of range gives an empty
// string, not null.
const char* exactAddSeqString(int addSeq) {
    static const char* const names[] = {"furthest", "asIs", "simple", "maxMini", "kMaxMini"};
    return addSeq >= 0 && addSeq <= 4 ? names[addSeq] : "";
}

const char* addSeqString(int addSeq) {
    static const char* const names[] = {"simple", "closest", "as-is", "random", "furthest", "furthest(alt)"};
    return addSeq >= 0 && addSeq <= 5 ? names[addSeq] : "";
}

const char* swapString(int swap) {
    static const char* const names[] = {"none", "nearest-neighbor interchange (NNI)",
                                        "subtree-pruning-regrafting (SPR)",
                                        "tree-bisection-reconnection (TBR)"};
    return swap >= 0 && swap <= 3 ? names[swap] : "";
}

// The order of steps matters in a few places: the frequency-distribution case must clear
// showMaxtrees before that setting is printed, and the two indentOutput calls must stay paired, so
// an early return between them would leave later output indented.
void showSearchSettings(int type, bool showMaxtrees, int addSeq, bool keep, bool ancestor, bool rooted,
                        DataInfo* data, const HSearchDisplay* heuristic) {
    // Stands in when no heuristic description is given, so that the code below can read h without
    // null checks. It claims no trees in memory, no collapsing and no ancestor.
    const HSearchDisplay none{kStartStepwise, 0, 0, 0, 0, false, false, false, nullptr, false};
    const HSearchDisplay& h = heuristic != nullptr ? *heuristic : none;
    const bool fast = type == kSearchFastHeuristic;
    const bool heuristicSearch = type == kSearchHeuristic || fast;
    // The standard heading is printed only when showReplicatedHeading returns false.
    if (!showReplicatedHeading(type)) myprintf("\n%s search settings:\n", searchTypeString(type, true));
    indentOutput(2);
    // A neighbor-joining start in a search of a type other than kSearchHeuristic leaves out the
    // criterion line.
    const bool clustering = h.startKind == kStartNJ && type != kSearchHeuristic;
    if (!clustering) showCriterion(myprintf);
    if (heuristicSearch) {
        showHeuristicStart(addSeq, fast, rooted, data, h);
        showSwapping(h);
        showLimits(h, fast);
    } else if (type == kSearchBandB) {
        showExactStart(addSeq, keep);
    }
    const bool swapping = heuristicSearch && (hs.swap != kSwapNone || hs.ecr);
    // With fdOnly the search counts scores and keeps no trees, so the lines on Maxtrees,
    // collapsing and the keep threshold are all dropped.
    if (type == kSearchBandB && srch.fdOnly) {
        myprintf("Com\bputing tree-score frequency distribution for scores less than or equal to %s\n",
                 treeScoreToString(srch.keep, 0));
        showMaxtrees = false;
    }
    const bool treesKept = !(type == kSearchBandB && srch.fdOnly);
    if (showMaxtrees) {
        if (canIncreaseMaxtrees()) {
            myprintf("Ini\btial 'Maxtrees' setting = %u", getMaxtreesValue());
            if (autoIncreaseMaxtrees()) myprintf(" (will be auto-increased by %d)", treeInfo.autoInc);
            myprintf("\n");
        } else {
            myprintf("'Maxtrees' setting = %d (will not be increased)\n", int(getMaxtreesValue()));
        }
    }
    if (treesKept) showCollapse(h.collapse);
    if (keep && treesKept)
        myprintf("Keeping all trees less than or equal to score %s\n", treeScoreToString(srch.keep, 0));
    if (swapping) {
        if (srch.mulTrees) {
            myprintf("'MulTrees' option in effect\n");
        } else if (keep) {
            // This changes the setting itself and does not only report it: the value stays true
            // after the display returns. Keeping trees up to a threshold means saving more than
            // one, which the single-tree mode would not allow.
            srch.mulTrees = true;
            myprintf("Nonminimal trees being kept, 'MulTrees' option forced\n");
        } else {
            myprintf("'Mul\bTrees' option not in effect; only 1 tree will be saved%s\n",
                     h.randomAddition ? " per replicate" : "");
        }
    }
    // Enforcement without an active constraint counts as no constraint. The local buffer is handed
    // to makeConstrString for building the description.
    if (srch.enforce && getActiveConstraint() != nullptr) {
        char what[300];
        myprintf("Kee\bping only trees %scompatible with %s\n", srch.converse ? "NOT " : "",
                 makeConstrString(getActiveConstraint(), what, sizeof what));
    } else {
        myprintf("No topological constraints in effect\n");
    }
    if (currentEngine().ancestorRoots && ancestor && h.ancestor != nullptr)
        myprintf("Ancestor \"%s\" included in analysis\n", h.ancestor);
    myprintf("Trees are %s\n", rooted ? "rooted" : "unrooted");
    indentOutput(-2);
    // Reads the user's setting hs.addSeq and not the addSeq argument, because the note is about an
    // option that was chosen but has no effect with this start.
    if (h.startKind == kStartNJ && hs.addSeq == kAddSeqRandom)
        myprintf(
            "\nNOTE: \bRandom-addition-sequence option is ignored when starting trees are obtained using "
            "neighbor-joining.\n");
    // A likelihood search fits estimated parameters again for every tree
    // it moves to and every rearrangement that comes near its best score:
    // tell the user what that costs and how to avoid it.
    if (gCriterion == kCriterionLikelihood && anyModelParamsEstimated())
        myprintf(
            "\nNOTE: \bModel parameters set to be estimated are estimated again for every tree the search "
            "moves to and for every rearrangement that comes near its best score, which makes the search "
            "slower.  Estimating them once (e.g., with LScores on a starting tree) and fixing them at those "
            "values (e.g., 'LSet rmatrix=previous shape=previous') makes it faster.\n");
    replicatedSettingsShown();
}
