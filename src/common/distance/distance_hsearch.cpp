// The heuristic search driver under the distance criterion: starting trees
// (neighbor joining, stepwise addition in random-addition-sequence
// replicates, or trees in memory), branch swapping with the save rule of
// `mulTrees`, time and rearrangement limits, and the report.  The tree
// engine and the fit are in distance_search.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_search.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/parsimony/scores.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/random.h"
#include "zek/base/time_info.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// Stands for "no score yet". Run::best and repBest start from it, so a first real score counts as
// better, and showResults prints a best score only below it. It is also the bound given to scoring
// calls that should run without a cutoff.
constexpr double kNone = 1e37;

// Indexed directly by hs.addSeq, so the order has to follow the kAddSeq constants; kSwapNames
// depends on hs.swap in the same way.
const char* const kAddSeqNames[] = {"simple", "closest", "as-is", "random", "furthest"};
const char* const kSwapNames[] = {"none", "nearest-neighbor interchange (NNI)",
                                  "subtree-pruning-regrafting (SPR)", "tree-bisection-reconnection (TBR)"};

const char* plural(uint32_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// State of one search, handed to the swap callbacks through the observer's context pointer. The
// callbacks change it while swappingRounds is running, so that loop rereads it after each swap.
struct Run {
    DataInfo* data;
    DMatrix* dm;
    DistSearch* ds;
    TreeBuf* tb;
    const HSearchStart* start;
    double best;       // best score overall
    double repBest;    // best score of the current replicate
    // Trees from this number to the end of the buffer belong to the current replicate; lower
    // numbers are retained trees or those of earlier replicates.
    uint32_t first;    // first tree of the current replicate (1-based)
    uint32_t retained; // trees kept from before the search
    double repTried;   // rearrangements of the current replicate
    int32_t swapping;  // number of the tree being swapped, 0 none
    int32_t identical; // an earlier tree the replicate's tree equals, 0 none
    // Set once the buffer is full, so that the message appears once and onEqual stops storing. It
    // is cleared for each newly swapped tree and by onBetter, which frees space.
    bool fullNoted;
    // Separates a full buffer from a real error: both come back as result 1, but runDistanceSearch
    // still reports the trees when this is set.
    bool noRoom;
    // Deadline in CPU ticks; 0 means no deadline.
    uint32_t cpuLimit;
    uint32_t limitedReps;
    std::vector<std::vector<int32_t>> startTrees; // tables of the trees from memory or NJ
    RNGState resolver;                            // resolves collapsed trees before swapping
    // The replicate's one starting tree as built (binary), swapped in place
    // of its stored, possibly collapsed, copy.
    std::vector<int32_t> firstTable;
};

// True when more than one replicate makes sense. Other starts give one replicate and skip the
// comparison between replicates.
bool randomAddition(const Run& r) {
    return r.start->kind == kStartStepwise && hs.addSeq == kAddSeqRandom;
}

// Returns putTree's code, which the callers read as follows: positive for a stored tree, 0 for a
// duplicate, negative for one not stored, with -3 ending the search as an error.
int storeCurrent(Run& r) {
    distSearchToTree(r.ds);
    if (distanceCollapseInForce()) {
        // Stored collapsed: resolutions that differ only in zero-length
        // branches store as one tree.
        calcDistanceFitForTree(r.ds->ls, r.ds->tree, kNone, true);
        // After a failed fit the branch lengths can't be used to decide what to collapse, so the
        // tree is stored as it is.
        if (!r.ds->ls->fitFailed) collapseZeroLengthBranches(r.ds->tree, r.ds->ls, false);
    }
    const int k = putTree(r.ds->tree, r.tb, 1);
    if (k == 0) {
        // A match inside the current replicate is an ordinary duplicate. Only a match below
        // r.first shows that this replicate has reached a tree of an earlier one, which the report
        // then names.
        const int32_t m = getMatchingTree(r.tb);
        if (m > 0 && uint32_t(m) < r.first) r.identical = m;
    }
    return k;
}

int checkLimits(const Run& r) {
    // The signed difference keeps the test right when the tick counter wraps: with a deadline of 5
    // and a clock at 0xFFFFFFFB the difference is -10, so time remains.
    if (r.cpuLimit != 0 && int32_t(getCPUTicks() - r.cpuLimit) >= 0) return 3;
    return 0;
}

// Handles a tree that ties with the best. Without mulTrees, or once the buffer is full, ties are
// dropped but swapping goes on, since a better tree may still turn up. A nonzero return is a stop
// code that swappingRounds passes on.
int onEqual(void* context, DistSearch*, double) {
    Run& r = *static_cast<Run*>(context);
    if (const int lim = checkLimits(r); lim != 0) return lim;
    if (!srch.mulTrees || r.fullNoted) return 0;
    const int k = storeCurrent(r);
    if (k == -3) return 1;
    if (k < 0) {
        myprintf("    'Maxtrees' limit (%d) hit while swapping on tree #%d (score=%s)\n", getMaxtreesValue(),
                 r.swapping, treeScoreToString(r.repBest, 0));
        r.fullNoted = true;
    }
    return 0;
}

int onBetter(void* context, DistSearch*, double score) {
    Run& r = *static_cast<Run*>(context);
    r.repBest = score;
    setNumTreesInBuffer(r.tb, r.first - 1);
    r.identical = 0;
    r.fullNoted = false;
    const int k = storeCurrent(r);
    if (k == -3) return 1;
    // The buffer was just cut back, so failing here means that not even one tree of this replicate
    // fits.
    if (k < 0) {
        r.noRoom = true;
        return 1;
    }
    // Tells swappingRounds that its position in the buffer is out of date and that it must go on
    // from the replicate's first tree.
    r.swapping = int32_t(r.first);
    // Checked after storing, so a search stopped by time still holds the better tree.
    return checkLimits(r);
}

// Swaps every tree of the replicate from the first on, the trees saved
// while swapping included.
int swappingRounds(Run& r, double* tried) {
    DistSwapObserver obs{&r, onEqual, onBetter};
    // The tree count is read again on each pass, so trees appended by onEqual get their turn: if
    // swapping tree 5 adds 6 and 7, the loop goes on to both.
    for (uint32_t i = r.first; i <= numTreesInBuffer(r.tb); i++) {
        Tree* tree = r.ds->tree;
        if (i == r.first && !r.firstTable.empty()) {
            r.ds->adj = r.firstTable;
            // A table put straight into adj carries no tip count or root, so both are set here as
            // for a complete tree.
            r.ds->tipsOn = r.ds->n;
            r.ds->rootTip = 0;
            // Emptied so that a later return to this position reads the buffer instead of the old
            // starting tree.
            r.firstTable.clear();
        } else {
            if (getTree(r.tb, i, tree) != 0) return 1;
            // A collapsed tree is swapped from one of its resolutions.
            if (determineIfTreeIsBinary(tree) == 0) dichotomizeTree(tree, &r.resolver);
            if (distSearchFromTree(r.ds, tree) != 0) return 1;
        }
        const double s = distSearchScore(r.ds, kNone);
        if (r.ds->ls->fitFailed) return 1;
        // Several starting trees can differ in score; one worse than the replicate's best is
        // passed over.
        if (distScoreBetter(r.repBest, s)) continue;
        r.swapping = int32_t(i);
        r.fullNoted = false;
        double limit = 0;
        // A limit of 0 handed to distSearchSwap stands for no limit, so a used-up budget has to
        // return 4 here instead of being passed on. With a limit of 1000 and 400 already tried,
        // 600 remain.
        if (hs.rearrLimit != 0) {
            const double used = hs.limitPerRep ? r.repTried : *tried;
            limit = double(hs.rearrLimit) - used;
            if (limit <= 0) return 4;
        }
        // Reset for each swap because the count is added to both totals afterwards; without this,
        // earlier rearrangements would be counted again.
        r.ds->tried = 0;
        const int result = distSearchSwap(r.ds, hs.swap, uint32_t(hs.reconLimit), limit, &obs);
        *tried += r.ds->tried;
        r.repTried += r.ds->tried;
        if (result != 0) return result;
        // If onBetter ran, swapping equals r.first and the loop resumes behind the new tree. With
        // first = 5 and i = 7, i becomes 5 and the next pass takes tree 6, if there is one.
        if (uint32_t(r.swapping) != i) i = uint32_t(r.swapping);
    }
    // Zero marks a finished round, so the final report names no tree; early returns leave the
    // number in place for it.
    r.swapping = 0;
    return 0;
}

// Tips in order of increasing distance from the reference tip (ties by
// number), the reference first.
void simpleOrder(const Run& r, int32_t ref, std::vector<int32_t>* order) {
    const uint32_t n = r.ds->n;
    double** d = r.dm->matrix;
    // The matrix holds only the lower triangle, so the larger index has to be the row.
    auto dist = [d](int32_t a, int32_t b) { return a > b ? d[a][b] : d[b][a]; };
    order->resize(n);
    std::iota(order->begin(), order->end(), 0);
    // The swap breaks the numeric order: for n = 4 and ref = 2 the list becomes 2 1 0 3. Stability
    // alone would then put 1 before 0 on a tie, which is why the comparison also looks at the tip
    // numbers.
    std::swap((*order)[0], (*order)[size_t(ref)]);
    std::stable_sort(order->begin() + 1, order->end(), [&](int32_t a, int32_t b) {
        const double da = dist(ref, a), db = dist(ref, b);
        return da < db || (da == db && a < b);
    });
}

// Turns hs.addSeq into a tip order and builds the tree from it, leaving the result in r.ds. Tips
// stay in number order for a sequence not handled in the switch.
int startingTree(Run& r, RNGState* rng) {
    const uint32_t n = r.ds->n;
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    switch (hs.addSeq) {
    case kAddSeqRandom:
        // Shuffles from the back, swapping each place with a randomly drawn one. The generator
        // belongs to the caller and runs on across replicates, so each replicate continues the
        // random sequence instead of repeating it.
        for (uint32_t i = n - 1; i > 0; --i)
            std::swap(order[i], order[randomInteger(rng, i + 1)]);
        break;
    case kAddSeqSimple:
    case kAddSeqClosest:
    case kAddSeqFurthest: {
        // hs.refTax counts from 1, so 3 means index 2; 0 or a number above n falls back to the
        // first tip.
        const int32_t ref = hs.refTax > 0 && uint32_t(hs.refTax) <= n ? hs.refTax - 1 : 0;
        simpleOrder(r, ref, &order);
        break;
    }
    default:
        break;
    }
    // These two also start from the distance order, but it goes to the greedy builder, with a flag
    // that selects furthest over closest.
    if (hs.addSeq == kAddSeqClosest || hs.addSeq == kAddSeqFurthest)
        return distSearchStepwiseGreedy(r.ds, order.data(), hs.addSeq == kAddSeqFurthest);
    return distSearchStepwise(r.ds, order.data());
}

// Builds or loads starting trees, swaps them, then settles which trees stay in the buffer. Returns
// 0 to go on, 1 for an error or a full buffer, 2 for an abort, 3 for the time limit and 4 for the
// rearrangement limit.
int replicate(Run& r, uint32_t j, RNGState* rng, double* tried) {
    const bool report = hs.rstatus && randomAddition(r);
    const uint32_t atStart = numTreesInBuffer(r.tb);
    if (report) {
        myprintf("  Random-addition-sequence replicate %u:\n", j + 1);
        myprintf("    %u %s in memory at start of replicate\n", atStart, plural(atStart, "tree", "trees"));
    }
    r.first = atStart + 1;
    r.identical = 0;
    r.repTried = 0;
    // With limits per replicate the deadline is set afresh here; otherwise runDistanceSearch has
    // set one for the whole search.
    if (hs.limitPerRep && hs.timeLimit > 0)
        r.cpuLimit = getCPUTicks() + uint32_t(hs.timeLimit * ticksPerSecond());
    int result = 0;
    int k = 0;
    if (r.startTrees.empty()) {
        pushStatusText(false, "Stepwise addition...");
        result = startingTree(r, rng);
        popStatusText();
        if (result != 0) return result;
        r.repBest = r.ds->score;
        r.firstTable = r.ds->adj;
        k = storeCurrent(r);
    } else {
        r.repBest = kNone;
        // With several starting trees firstTable stays empty and swappingRounds reads each one
        // from the buffer.
        if (r.startTrees.size() == 1) r.firstTable = r.startTrees[0];
        for (const std::vector<int32_t>& table : r.startTrees) {
            r.ds->adj = table;
            r.ds->tipsOn = r.ds->n;
            const double s = distSearchScore(r.ds, kNone);
            if (r.ds->ls->fitFailed) return 1;
            // All starting trees are stored whatever their score, while repBest keeps the lowest.
            if (s < r.repBest) r.repBest = s;
            const int stored = storeCurrent(r);
            if (stored < 0) {
                k = stored;
                break;
            }
            // A duplicate returns 0 and must not hide an earlier success: codes 1 then 0 leave k
            // at 1, so swapping still takes place.
            if (stored > 0) k = stored;
        }
    }
    if (k == -3) return 1;
    if (k < 0) {
        r.noRoom = true;
        return 1;
    }
    // With k = 0 the starting tree was already in the buffer and added nothing to swap, so the
    // replicate goes straight to the comparison below.
    if (k > 0 && hs.swap != kSwapNone) {
        pushStatusText(false, "Branch swapping...");
        result = swappingRounds(r, tried);
        popStatusText();
    }
    if (result == 1 || result == 2) {
        // When a later replicate is aborted, its trees are dropped unless they beat the best so
        // far; those of the first replicate are kept, as there is nothing to fall back on.
        if (result == 2 && j > 0 && !distScoreBetter(r.repBest, r.best))
            setNumTreesInBuffer(r.tb, r.first - 1);
        return result;
    }
    const uint32_t n = numTreesInBuffer(r.tb);
    const bool better = distScoreBetter(r.repBest, r.best);
    // Without random addition there is a single replicate, so no other trees compete with it.
    if (!randomAddition(r)) {
        if (better) r.best = r.repBest;
        return result;
    }
    // The better replicate replaces those before it but not the retained trees. With 2 retained,
    // old trees 3 to 5 and new ones 6 and 7, the new ones move to 3 and 4 and the buffer is cut to
    // 4 trees.
    if (better && !hs.saveReps && r.first != r.retained + 1 && n >= r.first) {
        const uint32_t count = n - r.first + 1;
        moveTrees(r.tb, r.first, r.retained + 1, count, true, false);
        setNumTreesInBuffer(r.tb, r.retained + count);
        r.first = r.retained + 1;
    }
    // Counted again because the move above may have changed both the buffer and r.first.
    const uint32_t now = numTreesInBuffer(r.tb);
    // Nothing was left in the buffer for this replicate, because its tree matched an earlier one
    // and was not stored again.
    if (now < r.first) {
        if (report) {
            const bool sub = hs.saveReps && distScoreBetter(r.best, r.repBest);
            myprintf("    %soptimal tree (score=%s) identical to tree #%d,\n", sub ? "sub" : "",
                     treeScoreToString(r.repBest, 0), r.identical);
            myprintf("      skipping to next replicate\n");
        }
    } else if (!better && distScoreBetter(r.best, r.repBest) && !hs.saveReps) {
        // The count is taken before the cut because the message needs it. Trees that tie with the
        // best don't come here and stay as additional ones.
        const uint32_t count = now - r.first + 1;
        setNumTreesInBuffer(r.tb, r.first - 1);
        if (report)
            myprintf("    %u suboptimal %s found (score=%s), discarded\n", count,
                     plural(count, "tree", "trees"), treeScoreToString(r.repBest, 0));
    } else if (report) {
        const uint32_t count = now - r.first + 1;
        // Being first after the retained trees means the replicate is the first or has displaced
        // the others; "better" is added just for the second case.
        const char* how = r.first == r.retained + 1 ? (better && j > 0 ? "better " : "") : "additional ";
        myprintf("    %u %s%s found (score=%s)\n", count, how, plural(count, "tree", "trees"),
                 treeScoreToString(r.repBest, 0));
    }
    if (better) r.best = r.repBest;
    // A limit per replicate ends that replicate alone, so the code is cleared and the loop goes
    // on. A limit on the whole search keeps its code and ends the loop.
    if ((result == 3 || result == 4) && hs.limitPerRep) {
        r.limitedReps++;
        result = 0;
    }
    return result;
}

// Must run before the tree buffer is emptied, since it counts the trees in memory, and while
// hs.rseed holds the seed in use.
void showSettings(const Run& r) {
    const HSearchStart& start = *r.start;
    DataInfo* data = r.data;
    myprintf("\nHeuristic search settings:\n");
    indentOutput(2);
    myprintf("Optimality criterion = \bdistance\n");
    indentOutput(2);
    showDistSettings(true, true, true, nullptr);
    indentOutput(-2);
    if (start.kind == kStartNJ) {
        myprintf("Starting tree(s) obtained via neighbor-joining\n");
    } else if (start.kind == kStartStepwise) {
        myprintf("Starting tree(s) obtained via stepwise addition\n");
        if (hs.addSeq == kAddSeqSimple) {
            // Same fallback as in startingTree, so that the taxon named is the one used.
            const int32_t ref = hs.refTax > 0 && uint32_t(hs.refTax) <= data->nActive ? hs.refTax - 1 : 0;
            myprintf("  Addition sequence: simple (reference taxon = %s)\n", getTaxLabel(data, ref));
        } else {
            myprintf("  Addition sequence: %s\n", kAddSeqNames[hs.addSeq]);
        }
        if (randomAddition(r)) {
            myprintf("  Number of replicates = %u\n", uint32_t(hs.nreps));
            myprintf("  Starting seed = %s\n", seedString(hs.rseed));
        }
        myprintf("  Number of trees held at each step = %d\n", 1);
    }
    myprintf("Branch-swapping algorithm: \b%s", kSwapNames[hs.swap]);
    if (hs.swap == kSwapSPR || hs.swap == kSwapTBR) {
        if (hs.reconLimit != 0)
            myprintf(" with reconnection limit = %d", hs.reconLimit);
        else
            myprintf(" with no reconnection limit");
    }
    myprintf("\n");
    // Neighbor-joining and stepwise starts don't come from memory and so have no tree numbers to
    // show.
    if (hs.swap != kSwapNone && (start.kind == kStartCurrent || start.kind == kStartRange)) {
        const uint32_t n = numTreesInBuffer(r.tb);
        if (start.kind == kStartCurrent && n != 1)
            myprintf("  Initial swapping on %u trees already in memory\n", n);
        else if (start.kind == kStartCurrent || start.first == start.last)
            myprintf("  Initial swapping on tree %u already in memory\n",
                     start.kind == kStartCurrent ? 1 : start.first);
        else
            myprintf("  Initial swapping on trees %u through %u already in memory\n", start.first,
                     start.last);
    }
    if (hs.swap != kSwapNone) myprintf("  Steepest descent option%sin effect\n", hs.steepest ? " " : " not ");
    if (hs.swap != kSwapNone) {
        if (canIncreaseMaxtrees()) {
            myprintf("Ini\btial 'Maxtrees' setting = %u", getMaxtreesValue());
            if (autoIncreaseMaxtrees()) myprintf(" (will be auto-increased by %d)", treeInfo.autoInc);
            myprintf("\n");
        } else
            myprintf("'Maxtrees' setting = %u (will not be increased)\n", getMaxtreesValue());
    }
    // There are three cases because the collapse option can be switched on and still have no
    // effect while negative branch lengths are allowed.
    if (distanceCollapseInForce())
        myprintf("Bra\bnches collapsed (creating polytomies) if branch length is equal to zero\n");
    else if (dist.dCollapse)
        myprintf("Zer\bo-length branches not collapsed (option to collapse zero-length branches is ignored "
                 "unless branch lengths are constrained to be nonnegative)\n");
    else
        myprintf("Zer\bo-length branches not collapsed\n");
    if (hs.swap != kSwapNone) {
        if (srch.mulTrees)
            myprintf("'MulTrees' option in effect\n");
        else
            myprintf("'Mul\bTrees' option not in effect; only 1 tree will be saved%s\n",
                     randomAddition(r) ? " per replicate" : "");
    }
    myprintf("No topological constraints in effect\n");
    myprintf("Trees are unrooted\n");
    indentOutput(-2);
    if (start.kind == kStartNJ && hs.addSeq == kAddSeqRandom)
        myprintf(
            "\nNOTE: \bRandom-addition-sequence option is ignored when starting trees are obtained using "
            "neighbor-joining.\n");
}

// Takes the same result codes as replicate() returns; a code other than 0, 3 or 4 is shown as
// aborted.
void showResults(const Run& r, int result, double tried) {
    indentOutput(2);
    myprintf("\nHeuristic search ");
    if (result == 0) {
        myprintf("completed\n");
    } else {
        if (result == 3 || result == 4)
            myprintf("terminated by %s limit", result == 4 ? "rearrangement" : "time");
        else
            myprintf("aborted");
        // The number is still set when swapping was cut short. A limit noticed between replicates,
        // after a finished round, has no tree to name.
        if (r.swapping > 0) myprintf(" (while swapping on tree #%d)", r.swapping);
        myprintf("\n");
    }
    // Counts from 9999999999 up switch to exponent form.
    if (tried < 9999999999.0)
        myprintf("Tot\bal number of rearrangements tried = %.0f", tried);
    else
        myprintf("Tot\bal number of rearrangements tried = %10.4e", tried);
    if (r.limitedReps > 0)
        myprintf(" (time or rearrangement limit was hit in %u %s)", r.limitedReps,
                 plural(r.limitedReps, "replicate", "replicates"));
    myprintf("\n");
    // Skipped while best is still kNone, when no replicate got as far as recording a score.
    if (r.best < kNone) myprintf("Score of best tree(s) found = \b%s\n", longTreeScoreToString(r.best));
    myprintf("Number of trees retained = %u\n", numTreesInBuffer(r.tb));
    indentOutput(-2);
}

// The NJ tree of the distances as the one starting table.
int njStart(Run& r) {
    Tree* tree = createTreeN(r.ds->n, r.data->ntax, 0);
    ClustData* cd = tree != nullptr ? createClustData(r.data, tree, false, r.ds->n, false) : nullptr;
    // Starts as a failure, so that a tree or clustering block that could not be created returns 1
    // without a further test.
    int result = 1;
    if (cd != nullptr) {
        loadClustDistances(cd, r.dm->matrix);
        pushStatusText(false, "Calculating neighbor-joining tree...");
        result = njFromMatrix(cd, false, nullptr);
        popStatusText();
        if (result == 0) {
            if (distSearchFromTree(r.ds, tree) == 0)
                r.startTrees.push_back(r.ds->adj);
            else
                result = errorMsg(0, "The neighbor-joining tree could not start the search.");
        }
    }
    destroyClustData(cd);
    // The tree can go now, because startTrees holds a copy of its table, not a pointer into it.
    destroyTree(tree, 0);
    return result;
}

// Copies the chosen trees into startTrees as tables. This has to happen before runDistanceSearch
// empties the buffer they come from.
int takeStartTrees(Run& r, uint32_t* dichotomized) {
    const HSearchStart& start = *r.start;
    const uint32_t ntrees = numTreesInBuffer(r.tb);
    if (ntrees == 0) return errorMsg(504, kMsg504);
    if (hs.swap == kSwapNone) return errorMsg(503, kMsg503);
    // Tree numbers count from 1 and the range includes both ends. With 6 trees a request for 3 to
    // 10 becomes 3 to 6; with 2 trees it is refused, as first exceeds last.
    uint32_t first = 1, last = ntrees;
    if (start.kind == kStartRange) {
        first = start.first;
        last = std::min(start.last, ntrees);
        if (first > last) return errorMsg(505, kMsg505);
    }
    RNGSeed seed{};
    makeInitialSeedValue(&seed.w[0], 2147483646u);
    RNGState rng = initRNG(seed);
    Tree* tree = r.ds->tree;
    for (uint32_t i = first; i <= last; i++) {
        if (getTree(r.tb, i, tree) != 0) return 1;
        // The search works on binary trees, so a polytomy is resolved at random and counted for
        // the notice printed before swapping.
        if (determineIfTreeIsBinary(tree) == 0) {
            dichotomizeTree(tree, &rng);
            ++*dichotomized;
        }
        if (distSearchFromTree(r.ds, tree) != 0) return errorMsg(0, kMsgStartTreeLacksTaxa, i);
        r.startTrees.push_back(r.ds->adj);
    }
    return 0;
}

} // namespace

// Runs the whole search: checks, matrix, buffer, fit, starting trees, replicates and report. The
// outcome is set to failed first, so an early return leaves it filled in. Returns 0 on success,
// including a stop by a limit or a full buffer, 1 on error and 2 on abort; outcome->result tells
// limits from completion.
int runDistanceSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome) {
    *outcome = HSearchOutcome{1, 0, kNone, 0, 0};
    if (checkMinTaxa(4, "Searching for ", "unrooted trees") != 0) return 1;
    if (hs.nbest != 0 || srch.keep != 0 || hs.nchuck != 0 || hs.ecr || hs.hold > 1 || srch.enforce)
        return errorMsg(0, "The HSearch options NBest, Keep, NChuck, ECR, Hold above 1 and Enforce are not "
                           "available under the distance criterion yet.");
    if (checkDistType(kDistCurrent, false, data) != 0) return 1;
    Run r{};
    r.data = data;
    r.start = &start;
    r.best = kNone;
    r.dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
    if (r.dm == nullptr) return 1;
    const uint32_t n = data->nActive;
    // The main buffer may not exist yet; it is then created with the current Maxtrees setting.
    r.tb = getMainTreeBuffer(data);
    if (r.tb == nullptr) {
        if (allocMainTreeBuffer(n, uint32_t(getMaxtreesValue()), 0) != 0) return 1;
        r.tb = getMainTreeBuffer(data);
    }
    LSData* ls = createLSData(r.dm->matrix, r.dm->wts, nullptr, n, false);
    if (ls == nullptr || prepLS(ls, false, r.dm == gUserDistances) != 0) {
        destroyLSData(ls);
        return 1;
    }
    r.ds = createDistSearch(ls, n, data->ntax);
    if (r.ds == nullptr || r.tb == nullptr) {
        destroyLSData(ls);
        return 1;
    }
    r.ds->steepest = hs.steepest;
    // A fixed seed, and a generator apart from that of the addition sequences, so the number of
    // collapsed trees resolved while swapping doesn't change the random orders of later
    // replicates.
    r.resolver = initRNG(makeSeed1(1));
    // Every exit from here on goes through this. The search object refers to the fit data, so it
    // is destroyed first; the distance matrix is not freed, because it belongs to the slot
    // getDMatrix took it from.
    auto finish = [&](int result) {
        destroyDistSearch(r.ds);
        destroyLSData(ls);
        return result;
    };
    uint32_t dichotomized = 0;
    if (start.kind == kStartNJ) {
        if (const int nj = njStart(r); nj != 0) return finish(nj);
    } else if (start.kind != kStartStepwise && takeStartTrees(r, &dichotomized) != 0) {
        return finish(1);
    }
    RNGSeed seed = hs.rseed;
    // A first seed word of 0 asks for a new seed.
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 2147483646u);
    const RNGSeed given = hs.rseed;
    // The seed in use is put in place just for the printout and then taken back, so a setting of 0
    // goes on asking for a new seed in the next search.
    hs.rseed = seed;
    showSettings(r);
    hs.rseed = given;
    myprintf("\n");
    if (dichotomized > 0)
        myprintf("%u non-binary starting %s arbitrarily dichotomized before branch swapping\n", dichotomized,
                 plural(dichotomized, "tree", "trees"));
    TimeMark began;
    setTimeMark(&began);
    // With nothing retained the first replicate starts at tree 1. Emptying the buffer is possible
    // here because starting trees from memory have already been copied.
    r.retained = hs.retain ? numTreesInBuffer(r.tb) : 0;
    if (!hs.retain) {
        setNumTreesToZero(r.tb);
        if (r.tb->weights != nullptr) disposeTreeWeights(r.tb);
    }
    setRootededness(r.tb, false);
    setTreeSource(1);
    setTreesAreSaved(false);
    // Kept so that the setting can be put back after the replicates.
    const bool wasFixed = isMaxtreesFixed();
    if (!canIncreaseMaxtrees()) setMaxtreesFixed(true);
    // The clock for the whole search starts here, so preparing starting trees from memory or by
    // neighbor-joining is not charged to the limit.
    if (!hs.limitPerRep && hs.timeLimit > 0)
        r.cpuLimit = getCPUTicks() + uint32_t(hs.timeLimit * ticksPerSecond());
    RNGState rng = initRNG(seed);
    // The replicate count applies to random addition alone, and a count of 0 or less still gives
    // one replicate.
    const uint32_t reps = randomAddition(r) ? uint32_t(hs.nreps > 0 ? hs.nreps : 1) : 1;
    double tried = 0;
    int result = 0;
    for (uint32_t j = 0; j < reps && result == 0; j++) {
        result = replicate(r, j, &rng, &tried);
        // The callbacks look at the clock only when they are called for an equal or better tree,
        // so a replicate may run past the deadline unnoticed; this catches it before the next one
        // starts.
        if (result == 0 && r.cpuLimit != 0 && !hs.limitPerRep && checkLimits(r) != 0) result = 3;
        // Catches a budget used up exactly as a replicate ends: with a limit of 1000, replicates
        // of 600 and 400 stop the search here.
        if (result == 0 && hs.rearrLimit != 0 && !hs.limitPerRep && tried >= double(hs.rearrLimit))
            result = 4;
    }
    setMaxtreesFixed(wasFixed);
    initTreeStatus(0);
    if (result == 2) setAbortedStatus(0);
    if (r.noRoom) {
        myprintf("\nSearch terminated prematurely (no room to store new trees)\n");
        if (r.swapping > 0) myprintf("   Overflow occurred while swapping on tree %d\n", r.swapping);
        myprintf("   %u trees retained\n", numTreesInBuffer(r.tb));
        // A full buffer is not an error: clearing the code before the test below lets the trees
        // found so far be reported.
        result = 0;
    }
    if (result == 1) {
        if (ls->fitFailed)
            errorMsg(0, "A least-squares fit failed during the search: its normal equations are "
                        "singular.");
        return finish(1);
    }
    showResults(r, result, tried);
    TimeMark ended;
    setTimeMark(&ended);
    showTimeUsed(&began, &ended, 0, "", nullptr);
    outcome->result = result;
    outcome->tried = tried;
    outcome->best = r.best;
    outcome->retained = numTreesInBuffer(r.tb);
    outcome->limitedReps = r.limitedReps;
    return finish(result == 2 ? 2 : 0);
}
