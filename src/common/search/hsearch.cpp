/*
 * Runs a heuristic tree search, from the command down to the replicates and the final report.
 * hsearchCommand reads the options, and runHeuristicSearch refreshes the character status and
 * passes control to the current criterion's engine. runParsimonySearch is the parsimony form: it
 * collects starting trees, builds and swaps them in replicates through a Run object, and reports.
 * The functions after it work on HSearchFrame and carry the steps the criteria share; beginHSearch
 * has to precede the replicates and endHSearch has to follow them. Result codes run through all of
 * it: 0 finished, 1 error, 2 stopped, 3 time limit, 4 rearrangement limit.
 */
#include "src/common/search/hsearch.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <ctime>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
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
#include "src/common/search/nbest_trees.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_display.h"
#include "src/common/search/search_status.h"
#include "src/common/search/swap_rounds.h"
#include "src/common/search/tree_islands.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/user_activity.h"

namespace {

const char* plural(uint32_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// The running search was refused by the constraint checks: the command
// gives its options back.
bool sConstraintRefused = false;

// The starting trees of the running search come from stepwise addition.
bool sStepwiseStart = true;

// The search runs for the HSearch command itself, not for a replicate of a
// replicated analysis: only such a search shows a status window.
bool sCommandSearch = false;

// Random addition is in force: stepwise starting trees with addSeq=random.
bool randomAddition() {
    // runHeuristicSearch sets sStepwiseStart before it enters an engine, so the answer holds for
    // the running search. addSeq alone would not do, because the setting keeps its value when the
    // starting trees come from memory.
    return sStepwiseStart && hs.addSeq == kAddSeqRandom;
}

// Result of a replicate abandoned at the nchuck limit (internal).
constexpr int kAbandoned = kReplicateAbandoned;

// The engine's swap kind: ECR replaces the `swap` setting when on.
int swapKind() {
    // ECR does not turn swapping on by itself: with swap set to none the setting passes through
    // unchanged.
    return hs.ecr && hs.swap != kSwapNone ? kSearchSwapECR : hs.swap;
}

// The work of one search (the shared part in SwapRounds): the parsimony
// engine swaps with incremental scores and moves only from the
// replicate's best trees (outside a descent), so every better tree it
// moves to becomes the replicate's best.
struct Run : SwapRounds {
    // Belongs to the caller, like the tree buffer; freeRun releases the engine and the working
    // tree but not these.
    DataInfo* data;
    // Created in setUpRun and null again after freeRun, which is how runParsimonySearch notices a
    // refused setup.
    ParsSearch* ps;
    // Scratch tree, overwritten whenever a tree is fetched from the buffer, drawn at random or
    // copied out of the engine. Nothing may count on its contents across such calls.
    Tree* tree;
    // Counts from zero; the displays add one.
    uint32_t rep;                    // index of the addition-sequence replicate
    // Empty means that each replicate builds its own start by stepwise addition; replicate()
    // decides by this test.
    std::vector<int32_t> startTrees; // adjacency tables of the trees from memory (start current or a range)
    uint32_t rejectedStarts;         // trees from memory that violate the enforced constraint
    bool collapse;                   // trees are collapsed before they are stored
    RNGState resolver;               // resolves collapsed trees before swapping
    // The replicate's starting trees: adjacency tables one after another.
    const std::vector<int32_t>* tables = nullptr;

    double eps() const { return data->parsData->scoreEpsilon; }
    // A difference within the epsilon counts as a tie. With an epsilon of 0.5 and b = 100, a score
    // of 99.6 is not better but 99.4 is. Every comparison of scores in the run should go through
    // here, or ties would be judged differently in different places.
    bool better(double a, double b) const override { return a < b - eps(); }
    int putCurrentTree() override;
    void setSaveBound() override;
    int loadHeldTree(uint32_t i, bool* descend) override;
    int swapEngineTree(double limit, double* tried) override;
    void heldTreeLoaded(uint32_t i) override;
    void betterTreeTaken() override;
    void showSwapStatus() override;
    void forceStatusLine() override;
    void bestImproved() override;
    void takeStartTree(size_t i) override;
    int scoreEngineTree(double* score, bool* result) override;
};

// Gathers one snapshot for the status line and the status window, so that both show the same
// numbers.
void statusValues(const Run& r, HSearchStatusValues* v) {
    const uint32_t n = numTreesInBuffer(r.tb);
    // Stays -1 when there is no count to show: swapping is off, the buffer is empty, or no tree is
    // being swapped yet.
    int32_t toSwap = -1;
    if (hs.swap != kSwapNone && n > 0) {
        // In N-best mode the waiting trees are in a list of their own, and the tree in work is
        // added to them. Otherwise trees are swapped in buffer order: with 10 trees and tree 4 in
        // work, 10 - 4 + 1 = 7 remain, the current one included.
        if (hs.nbest != 0)
            toSwap = int32_t(r.nbest.toSwap.size()) + (r.swapping > 0 ? 1 : 0);
        else if (r.swapping > 0)
            toSwap = int32_t(n) - r.swapping + 1;
    }
    *v = HSearchStatusValues{randomAddition(), r.rep + 1, r.tried, n, toSwap, r.repBest, r.best};
}

void statusLine(const Run& r, int flags) {
    // Without a status interval and without an open window there is nowhere to show the values, so
    // they are not gathered.
    if (srch.dStatus <= 0 && !searchStatusWindowOpen()) return;
    HSearchStatusValues v{};
    statusValues(r, &v);
    hsearchStatus(v, flags);
}

void Run::showSwapStatus() {
    statusLine(*this, 0);
}

void Run::forceStatusLine() {
    statusLine(*this, kStatusForce);
}

// The best-tree watcher files follow the best score overall.
void Run::bestImproved() {
    writeWatcherFiles(true, best, tb, first, tree);
}

// Passed to the engine as a plain function; the context is the Run that swapEngineTree put into
// the observer, and the cast relies on that.
int onStatus(void* context, ParsSearch*) {
    statusLine(*static_cast<Run*>(context), 0);
    return 0;
}

// The largest score a rearranged tree may have to be reported: the worst of
// the N best once they are all there, a keep threshold, else none.
void Run::setSaveBound() {
    if (hs.nbest != 0) {
        // Until the N-best list is full the bound of 1e36 lets practically every tree through.
        // Afterwards a tree must beat the worst one held, not tie with it: with a worst score of
        // 100 and an epsilon of 0.5 the bound is 99.
        parsSearchSetSaveBound(ps, nbest.bounded(tb) ? nbest.worstScore() - 2 * eps() : 1e36, hs.allSwap);
    } else if (keepOn && keep >= repBest - eps()) {
        // A keep threshold matters only while it is no stricter than the replicate's best score.
        // With keep 105 and a best of 100, trees up to 105 are to be reported.
        parsSearchSetSaveBound(ps, keep, true);
    } else {
        // A bound below any tree length lets no tree through on this ground.
        parsSearchSetSaveBound(ps, -1e37, false);
    }
}

// Resolutions that differ only in branches without support are stored
// once, as the tree with those branches contracted.  A group of an
// enforced constraint stays a group: when contracting would dissolve one,
// the tree is stored resolved.
int Run::putCurrentTree() {
    // Copies the engine's binary tree into the working tree, and the collapsing is done on that
    // copy. The engine keeps its resolved tree and can go on swapping from it.
    parsSearchToTree(ps, tree);
    if (collapse) {
        // Only an ordinary enforced constraint needs its groups preserved. Under a converse
        // constraint the check after collapsing is skipped.
        const bool positive = srch.enforce && !srch.converse;
        // The constraint is tested again only when an edge was really contracted. If a required
        // group is lost, copying the engine's tree once more undoes the contraction, since the
        // engine was not touched by it.
        if (collapseUnsupportedEdges(tree, data, positive, true, false) && positive &&
            !treeSatisfiesConstraint(tree, data, getActiveConstraint(), false))
            parsSearchToTree(ps, tree);
    }
    return putTree(tree, tb, 1);
}

void Run::betterTreeTaken() {
    writeWatcherFiles(false, repBest, tb, first, tree);
}

// This and onBetter bridge the engine's callbacks to the swap rounds. The returned value goes back
// to the engine unchanged, so it must keep the meaning the engine gives it.
int onEqual(void* context, ParsSearch*, double score) {
    return static_cast<Run*>(context)->onSwapEqual(score);
}

int onBetter(void* context, ParsSearch*, double score) {
    return static_cast<Run*>(context)->onSwapBetter(score);
}

// Loads tree i of the buffer into the engine; a collapsed tree is resolved
// at random (*resolved).  0, or 1 when the tree does not fit.
int loadTree(Run& r, uint32_t i, bool* resolved) {
    *resolved = false;
    if (getTree(r.tb, i, r.tree) != 0) return 1;
    // Swapping works on binary trees, so polytomies are resolved first. The generator belongs to
    // the run and keeps advancing: loading the same collapsed tree again continues its sequence
    // instead of restarting it.
    if (determineIfTreeIsBinary(r.tree) == 0) {
        dichotomizeTree(r.tree, &r.resolver);
        *resolved = true;
    }
    return parsSearchFromTree(r.ps, r.tree);
}

// Outside the N-best mode a tree worse than the replicate keeps is passed
// over, unless it is a resolution of a collapsed tree (which may be longer
// than the tree itself): that is swapped until it reaches trees as good as
// the best.
int Run::loadHeldTree(uint32_t i, bool* descend) {
    // Returns 1 when the tree cannot be loaded, -1 when it is to be passed over and 0 when it is
    // ready to swap. With 0, *descend may be set to ask for a descent to better trees first.
    bool resolved = false;
    if (loadTree(*this, i, &resolved) != 0) return 1;
    // Set before the score test, so that status lines and an overflow report name this tree by its
    // buffer number.
    swapping = int32_t(i);
    // The comparison is reversed on purpose: it asks whether the bound beats the tree, that is,
    // whether the tree is worse by more than the epsilon. A tree that ties with the bound is
    // swapped.
    if (hs.nbest == 0 && better(keptBound(), parsSearchLength(ps))) {
        if (!resolved) return -1;
        *descend = true;
    }
    return 0;
}

void Run::heldTreeLoaded(uint32_t i) {
    writeWatcherFiles(false, repBest, tb, i, tree);
    statusLine(*this, 0);
}

int Run::swapEngineTree(double limit, double* tried) {
    // The status callback is left null when neither a status interval nor a window would show
    // anything. The equal and better callbacks are always given, because they carry the results of
    // the swapping.
    SwapObserver obs{this, onEqual, onBetter,
                     srch.dStatus > 0 || searchStatusWindowOpen() ? onStatus : nullptr};
    SwapStats stats{};
    // The count starts from zero for each call, so *tried is what this tree alone cost. It is
    // filled in whatever the result, so an interrupted swap still hands back its count.
    const int result = parsSearchSwap(ps, swapKind(), uint32_t(hs.reconLimit), limit, &obs, &stats);
    *tried = stats.tried;
    return result;
}

// Under a converse constraint: the engine's tree satisfies the constraint,
// so it is no result and is only swapped.
bool converseStartUnqualified(Run& r) {
    return srch.enforce && srch.converse && parsSearchConstraintSatisfied(r.ps);
}

void Run::takeStartTree(size_t i) {
    // Tables have a fixed size and lie end to end: with 40 entries each, tree 2 starts at entry
    // 80. The index i must be below the count that replicate() worked out.
    const size_t size = parsSearchAdjacencySize(ps);
    std::memcpy(parsSearchAdjacency(ps), tables->data() + i * size, size * sizeof(int32_t));
    // The copy above wrote straight into the engine's adjacency table. The engine must be told, or
    // it would go on with lengths and states computed for the previous tree.
    parsSearchTopologyChanged(ps);
}

int Run::scoreEngineTree(double* score, bool* result) {
    *score = parsSearchLength(ps);
    // No score means the engine failed, and the caller gets 1 with *result left unset.
    if (*score == kNoScore) return 1;
    *result = !converseStartUnqualified(*this);
    return 0;
}

// Stepwise addition; with hold above 1 (fixed addition orders) the held
// finished trees go to held instead.
int startingTree(Run& r, RNGState* rng, std::vector<int32_t>* held) {
    std::vector<int32_t> order(parsSearchTips(r.ps));
    // An empty list on return tells replicate() that the engine itself holds the one starting
    // tree.
    held->clear();
    // This start bypasses stepwise addition altogether, so the hold setting has no effect here and
    // held stays empty.
    if (randomAddition() && hs.randomize == kRandomizeTrees) {
        // Every binary topology is equally likely to start the replicate.
        makeRandomEqProbTree(r.tree, parsSearchTips(r.ps), false, rng);
        if (parsSearchFromTree(r.ps, r.tree) != 0) return 1;
        if (hs.rstatus) {
            const double len = parsSearchLength(r.ps);
            skipLineBeforeRstatus();
            myprintf("    score of random starting tree = %s\n", treeScoreToString(len, 0));
        }
        return 0;
    }
    // Switches on the effective order, not on the raw setting, since an engine may not be able to
    // choose its own addition order.
    switch (effectiveAddSeq()) {
    case kAddSeqClosest:
    case kAddSeqFurthest: {
        // Closest and furthest choose the next taxon while the tree grows. There is no order to
        // prepare beforehand, so these cases return directly instead of reaching the calls at the
        // end.
        const bool furthest = effectiveAddSeq() == kAddSeqFurthest;
        if (hs.hold > 1) return parsSearchStepwiseGreedyHold(r.ps, furthest, uint32_t(hs.hold), held);
        return parsSearchStepwiseGreedy(r.ps, furthest);
    }
    case kAddSeqRandom:
        parsSearchOrderRandom(r.ps, order.data(), rng);
        break;
    case kAddSeqSimple: {
        // A reference taxon outside the range falls back to the first one: with 20 tips, a setting
        // of 25 or 0 gives taxon 1.
        const int32_t ref = hs.refTax > 0 && uint32_t(hs.refTax) <= parsSearchTips(r.ps) ? hs.refTax : 1;
        parsSearchOrderSimple(r.ps, ref, order.data());
        break;
    }
    default:
        parsSearchOrderAsIs(r.ps, order.data());
    }
    if (hs.hold > 1) return parsSearchStepwiseHold(r.ps, order.data(), uint32_t(hs.hold), held);
    return parsSearchStepwise(r.ps, order.data());
}

// One addition-sequence replicate: its starting trees, swapping, and with
// random addition the decision what to keep.
int replicate(Run& r, uint32_t j, RNGState* rng) {
    const bool report = hs.rstatus && randomAddition();
    // Trees numbered above this count are the replicate's own. It is read before anything is
    // built, so the figure in the report matches the state that beginReplicate gets.
    const uint32_t atStart = numTreesInBuffer(r.tb);
    r.rep = j;
    if (randomAddition()) resetStatusLinesOfReplicate();
    if (report) {
        skipLineBeforeRstatus();
        myprintf("  Random-addition-sequence replicate %u:\n", j + 1);
        myprintf("    %u %s in memory at start of replicate\n", atStart, plural(atStart, "tree", "trees"));
    }
    r.beginReplicate(atStart);
    const bool fromMemory = !r.startTrees.empty();
    std::vector<int32_t> built;
    if (!fromMemory) {
        // A failed build ends the replicate before any swapping, and its code goes to the
        // replicate loop, which stops on anything but 0.
        if (const int result = startingTree(r, rng, &built); result != 0) return result;
        // One tree built: the engine holds it.
        if (built.empty()) {
            // A single built tree is copied out of the engine so that it takes the same path as
            // held trees and trees from memory: takeStartTree later copies it back in.
            const int32_t* adj = parsSearchAdjacency(r.ps);
            built.assign(adj, adj + parsSearchAdjacencySize(r.ps));
        }
    }
    r.tables = fromMemory ? &r.startTrees : &built;
    // The number of trees follows from the length: 120 entries at 40 per tree make 3 starting
    // trees.
    const size_t count = r.tables->size() / parsSearchAdjacencySize(r.ps);
    const int result = r.swapFromStartTrees(j, count, fromMemory, report);
    // The pointer may refer to the local vector built, which ends with this function, so it must
    // not outlive the call.
    r.tables = nullptr;
    return result;
}

HSearchReport resultsOf(const Run& r, int result) {
    // The report carries a pointer to the run's best score, null when no tree was scored, so it
    // must be used while the run still exists. The keep note applies when the best score missed
    // the threshold, as with keep 95 and a best of 100.
    const bool haveBest = isScoreValid(r.best);
    return HSearchReport{result,
                         r.swapping,
                         randomAddition() ? r.rep + 1 : 0,
                         r.tried,
                         r.limitedReps,
                         haveBest ? &r.best : nullptr,
                         haveBest && r.keepOn && r.keep < r.best - r.eps(),
                         numTreesInBuffer(r.tb)};
}

} // namespace

void showStartingTreeNotes(uint32_t dichotomized, uint32_t rejected) {
    if (dichotomized > 0)
        myprintf("%u non-binary starting %s arbitrarily dichotomized before branch swapping\n", dichotomized,
                 plural(dichotomized, "tree", "trees"));
    if (rejected > 0)
        myprintf("   %u \bstarting %s incompatible with constraints will not be input to branch swapping\n",
                 rejected, plural(rejected, "tree", "trees"));
}

void showNoRoomReport(int32_t swapping, uint32_t ntrees) {
    myprintf("\nSearch terminated prematurely (no room to store new trees)\n");
    if (swapping > 0) myprintf("   Overflow occurred while swapping on tree %d\n", swapping);
    myprintf("   %u trees retained\n", ntrees);
}

void showHSearchReport(const HSearchReport& report) {
    // Matched by the indentation of -2 at the end; a return added in between would leave later
    // output shifted.
    indentOutput(2);
    myprintf("\nHeuristic search ");
    if (report.result == 0) {
        myprintf("completed\n");
    } else {
        // Limits are named first. A replicate number is given only under random addition, because
        // resultsOf passes 0 for the other searches.
        if (report.result == 3 || report.result == 4)
            myprintf("terminated by %s limit", report.result == 4 ? "rearrangement" : "time");
        else if (report.abortedRep > 0)
            myprintf("aborted during replicate #%u", report.abortedRep);
        else
            myprintf("aborted");
        if (report.swapping > 0) myprintf(" (while swapping on tree #%d)", report.swapping);
        myprintf("\n");
    }
    // Very large counts change to exponent form: 12 billion prints as 1.2000e+10 instead of a long
    // row of digits.
    if (report.tried < 9999999999.0)
        myprintf("Tot\bal number of rearrangements tried = %.0f", report.tried);
    else
        myprintf("Tot\bal number of rearrangements tried = %10.4e", report.tried);
    if (report.limitedReps > 0)
        myprintf(" (time or rearrangement limit was hit in %u %s)", report.limitedReps,
                 plural(report.limitedReps, "replicate", "replicates"));
    myprintf("\n");
    if (report.best != nullptr)
        myprintf("Score of best tree(s) found = \b%s\n", longTreeScoreToString(*report.best));
    if (report.keepNotReached) myprintf("NOTE: no trees satisfying the 'Keep' score were found\n");
    myprintf("Number of trees retained = %u\n", report.retained);
    indentOutput(-2);
}

int checkNBestConflicts(bool retainTrees, bool randomAdd) {
    // The conflicts are tested in a fixed order and the first one found is reported. With Retain
    // and Keep both in force the user hears of Retain, and of Keep only on the next try.
    if (hs.nbest == 0) return 0;
    const char* what = nullptr;
    const char* how = nullptr;
    if (retainTrees) {
        what = "Retention of initial trees";
        how = "suppress retention of initial trees (Retain=No)";
    } else if (hs.steepest) {
        what = "Steepest-descent option";
        how = "suppress steepest descent (Steepest=No)";
    } else if (srch.keep != 0) {
        what = "Use of \"Keep\" score";
        how = "turn off keeping of suboptimal trees (Keep=0)";
    } else if (randomAdd) {
        what = "Random addition-sequence";
        how = "use a different addition sequence (AddSeq=X)";
    } else if (!srch.mulTrees) {
        what = "'MulTrees=No'";
        how = "turn on the option to save multiple trees (MulTrees=Yes)";
    } else if (hs.chuckScore != 0) {
        what = "Saving of no more than 'NChuck' trees of score >= 'ChuckScore'";
        how = "deactivate these options (NChuck=0, ChuckScore=0)";
    }
    if (what == nullptr) return 0;
    errorMsg(
        546,
        "%s is not supported when saving N best trees. Either turn off saving of N best trees (NBest=0) or "
        "%s.",
        what, how);
    return 1;
}

// Reads "5" as the range 5 to 5 and "3-7" as 3 to 7. The order of the two numbers is not tested
// here: "7-3" passes and is refused by startTreeRange, which also knows how many trees there are.
int parseStartText(const char* text, HSearchStart* start) {
    *start = HSearchStart{kStartStepwise, 0, 0};
    // The cast keeps isdigit defined for characters that are negative as plain char.
    if (std::isdigit(static_cast<unsigned char>(text[0]))) {
        char* end = nullptr;
        const unsigned long a = std::strtoul(text, &end, 10);
        unsigned long b = a;
        // For "3-" the second conversion finds no digits and yields 0, which the next test
        // refuses. Trailing text is refused too, because end must have reached the terminator.
        if (*end == '-') b = std::strtoul(end + 1, &end, 10);
        if (*end != '\0' || a == 0 || b == 0 || a > 2147483646ul || b > 2147483646ul) {
            errorMsg(505, kMsg505);
            return 1;
        }
        *start = HSearchStart{kStartRange, uint32_t(a), uint32_t(b)};
        return 0;
    }
    // The words are compared without regard to case. Any other word leaves the stepwise start set
    // at the top.
    if (strcasecmp(text, "NJ") == 0) start->kind = kStartNJ;
    if (strcasecmp(text, "Current") == 0) start->kind = kStartCurrent;
    return 0;
}

namespace {

// The starting trees from memory as adjacency tables; non-binary ones are
// resolved at random (and counted).  0, or 1 after an error.
int takeStartTrees(Run& r, const HSearchStart& start, uint32_t* dichotomized) {
    uint32_t first = 1, last = 0;
    // Reads from the buffer, so it has to run before beginHSearch, which empties the buffer unless
    // the initial trees are retained.
    if (startTreeRange(start, numTreesInBuffer(r.tb), &first, &last) != 0) return 1;
    // Trees and engine must agree on being rooted, in either direction. The engine was created
    // rooted or unrooted from the characters and the ancestor setting, so a mismatch can only be
    // reported, each case with its own message.
    if (areTreesRooted(r.tb) && !parsSearchRooted(r.ps)) {
        errorMsg(502,
                 "Rooted trees may not be used as the starting point unless directed characters are present "
                 "or an ancestor is included.");
        return 1;
    }
    if (!areTreesRooted(r.tb) && parsSearchRooted(r.ps)) {
        errorMsg(501, "Unrooted trees may not be used as the starting point when directed characters are "
                      "present or an ancestor is included.");
        return 1;
    }
    RNGSeed seed{};
    // The resolutions get a generator of their own, so the number of non-binary starting trees
    // does not shift the random numbers of the replicates.
    makeInitialSeedValue(&seed.w[0], 2147483646u);
    RNGState rng = initRNG(seed);
    const size_t size = parsSearchAdjacencySize(r.ps);
    // Tree numbers start at 1 and last is included.
    for (uint32_t i = first; i <= last; i++) {
        if (getTree(r.tb, i, r.tree) != 0) return 1;
        if (determineIfTreeIsBinary(r.tree) == 0) {
            dichotomizeTree(r.tree, &rng);
            ++*dichotomized;
        }
        if (parsSearchFromTree(r.ps, r.tree) != 0) {
            errorMsg(0, kMsgStartTreeLacksTaxa, i);
            return 1;
        }
        // Rejected trees are counted for the note shown before the search. Under a converse
        // constraint no tree is rejected here: one that satisfies the constraint may still be
        // swapped, and scoreEngineTree marks it as no result.
        if (srch.enforce && !srch.converse && !parsSearchConstraintSatisfied(r.ps)) {
            r.rejectedStarts++;
            continue;
        }
        // The engine reuses this table for the next tree, so the entries are copied out now.
        const int32_t* adj = parsSearchAdjacency(r.ps);
        r.startTrees.insert(r.startTrees.end(), adj, adj + size);
    }
    return 0;
}

} // namespace

int effectiveAddSeq() {
    // An engine that cannot choose the order falls back to the order of the data. Random order is
    // excepted: it is still honoured for such an engine.
    if (!currentEngine().choosesAdditionOrder && hs.addSeq != kAddSeqRandom) return kAddSeqAsIs;
    return hs.addSeq;
}

// The outcome starts out as a failure with no score, so a caller that looks at it after an early
// return sees result 1.
int runHeuristicSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome) {
    *outcome = HSearchOutcome{1, 0, kNoScore, 0, 0};
    // Has to be set before the engine is called, because randomAddition() and the island report
    // depend on it.
    sStepwiseStart = start.kind == kStartStepwise;
    if (checkCharStatusUpdate(data) != 0) return 1;
    const CriterionEngine& engine = currentEngine();
    // Only engines that need characters are stopped here; others may search without a character
    // matrix.
    if (!(data->blockFlags & kDataHasChars) && engine.needsCharacters) {
        errorMsg(754, kMsg754);
        return 1;
    }
    return engine.heuristicSearch(data, start, outcome);
}

namespace {

// The checks of a parsimony search, and whether it searches rooted trees
// (*rooted).  0, or 1 after an error.
int checkParsimonySearch(DataInfo* data, const HSearchStart& start, bool* rooted) {
    uint32_t included = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharExcluded)) included++;
    if (included == 0) {
        errorMsg(565, kMsg565);
        return 1;
    }
    // Rooted trees are searched when the ancestor takes part: asked for, or
    // needed by directed characters.
    const bool directed = haveDirectedChars(data);
    // A refusal is written back to the setting itself, so the search then runs unrooted. With
    // directed characters the question is not asked, since the ancestor is needed anyway.
    if (srch.includeAnc && !directed && usingStdAncestor())
        srch.includeAnc = userQuery(false, "All characters are undirected and ancestor is all-missing.  All "
                                           "rootings will be saved as distinct trees.  Do you REALLY want to "
                                           "include an ancestor?");
    *rooted = directed || srch.includeAnc;
    // These are the smallest sizes that leave a choice: three taxa have three rooted trees but one
    // unrooted tree, and four taxa have three unrooted trees.
    if (checkMinTaxa(*rooted ? 3 : 4, "Searching for ", *rooted ? "rooted trees" : "unrooted trees") != 0)
        return 1;
    if (checkHSearchLimits(randomAddition()) != 0) return 1;
    if (start.kind == kStartNJ) {
        errorMsg(556,
                 "Neighbor-joining is not permitted for starting tree when optimality criterion is "
                 "parsimony.\tThis would require computing a (potentially large) distance matrix.  You can "
                 "always compute the NJ tree separately and then start the heuristic search with "
                 "\"start=1\"");
        return 1;
    }
    return 0;
}

void freeRun(Run& r) {
    destroyParsSearch(r.ps);
    destroyTree(r.tree, 1);
    // The null pointer is a signal: after a refusal the result may be 0, and then a null engine is
    // what stops runParsimonySearch.
    r.ps = nullptr;
    r.tree = nullptr;
}

// The engine, the working tree, the buffer and the constraint of the
// search.  0, or the command's result after a refusal or error (the run
// freed).
int setUpRun(Run& r, DataInfo* data, bool rooted) {
    r.data = data;
    // The comparison captures the run by reference, so a Run must not be copied or moved once it
    // is set up.
    r.nbest.better = [&r](double a, double b) { return r.better(a, b); };
    r.equalMayImprove = true;
    r.randomAdd = randomAddition();
    r.best = kNoScore;
    r.repBest = kNoScore;
    r.keepOn = srch.keep != 0;
    // Without a threshold the value lies below any score, so a comparison with it finds no tree
    // good enough.
    r.keep = r.keepOn ? srch.keep : -1e37;
    // Limiting the trees per replicate needs a score, a positive count and saving of multiple
    // trees; if one is missing the limit is off.
    r.chuckOn = hs.chuckScore != 0 && hs.nchuck > 0 && srch.mulTrees;
    r.islands = randomAddition();
    r.collapse = isCollapseOnForCriterion();
    // A fixed seed, independent of the user's: the resolver starts from the same state in every
    // search.
    r.resolver = initRNG(RNGSeed{{1, 0, 0, 0}});
    r.tb = getMainTreeBuffer(data);
    if (r.tb == nullptr) {
        // The buffer is created on first need. Returning here leaves nothing to free, because the
        // engine and the working tree do not exist yet.
        if (allocMainTreeBuffer(data->nActive, uint32_t(getMaxtreesValue()), 0) != 0) return 1;
        r.tb = getMainTreeBuffer(data);
    }
    r.ps = createParsSearchRooted(data, rooted);
    if (r.ps != nullptr) parsSearchSetSteepest(r.ps, hs.steepest);
    r.tree = createTreeN(data->nActive, data->ntax, 0);
    if (r.ps == nullptr || r.tree == nullptr || r.tb == nullptr) {
        freeRun(r);
        errorMsg(0, "Not enough memory for the search; the trees in memory are unchanged.");
        return 1;
    }
    if (srch.enforce) {
        // A result of 0 means the constraint is ready, a negative one that the search is refused
        // without an error, a positive one that it failed.
        const int prepared = initSearchConstraints(r.tree, data, srch.converse, true, rooted);
        destroyConData(r.tree);
        if (prepared == 0 && parsSearchSetConstraint(r.ps, getActiveConstraint(), srch.converse) != 0) {
            errorMsg(0, "Not enough memory for the search; the trees in memory are unchanged.");
            freeRun(r);
            return 1;
        }
        if (prepared != 0) {
            // Tells hsearchCommand to put the former options back; set for both kinds of non-zero
            // result.
            sConstraintRefused = true;
            freeRun(r);
            // A refusal such as -1 becomes command result 0, so the caller cannot tell it from
            // success by the number and has to look at r.ps.
            return prepared < 0 ? 0 : 1;
        }
    }
    return 0;
}

void showParsimonySettings(const Run& r, const HSearchStart& start, bool rooted) {
    // Runs before beginHSearch, so the counts are those in memory. The retained count is 0 without
    // Retain because the buffer is about to be emptied.
    const HSearchDisplay view{start.kind,
                              start.first,
                              start.last,
                              numTreesInBuffer(r.tb),
                              hs.retain ? numTreesInBuffer(r.tb) : 0,
                              randomAddition(),
                              r.chuckOn,
                              r.collapse,
                              rooted ? getCurrentAncStatesName() : nullptr,
                              false};
    showSearchSettings(kSearchHeuristic, hs.swap != kSwapNone, effectiveAddSeq(), r.keepOn, rooted, rooted,
                       r.data, &view);
}

// The report after the replicates, the islands found by random addition,
// and the outcome.
void reportParsimonySearch(const Run& r, int result, const TimeMark& began, HSearchOutcome* outcome) {
    finishHSearch(r, resultsOf(r, result), began, r.best, outcome);
    showIslandReport(r.islands, numTreesInBuffer(r.tb), r.retained, r.keepOn, r.keep, r.chuckOn);
}

} // namespace

// Returns 0, 1 or 2. A search that hit the time or rearrangement limit returns 0 as well, and the
// outcome still carries 3 or 4.
int runParsimonySearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome) {
    bool rooted = false;
    if (checkParsimonySearch(data, start, &rooted) != 0) return 1;
    forgetLastTreeOptimized();
    // Threshold and fit scores are measured from each character's minimum
    // length, so the bounds must be current before any tree is scored.
    if (prepareParsimony(data) != 0 || updateLenBounds(data, rooted) != 0) return 1;
    // The braces zero the plain members, among them the engine pointer and the count of rejected
    // starts, which setUpRun does not set itself.
    Run r{};
    if (const int refused = setUpRun(r, data, rooted); refused != 0 || r.ps == nullptr) return refused;
    uint32_t dichotomized = 0;
    if (start.kind != kStartStepwise && takeStartTrees(r, start, &dichotomized) != 0) {
        freeRun(r);
        return 1;
    }
    const RNGSeed seed = hsearchSeed([&] { showParsimonySettings(r, start, rooted); });
    myprintf("\n");
    showStartingTreeNotes(dichotomized, r.rejectedStarts);
    // If the constraint rejected every starting tree, the search ends here while the trees in
    // memory are still untouched.
    if (start.kind != kStartStepwise && r.startTrees.empty()) {
        errorMsg(0, kMsgNoStartTreeCompatible);
        freeRun(r);
        return 1;
    }
    TimeMark began;
    setTimeMark(&began);
    // From here on the buffer is altered. Checks that can refuse the search belong above this
    // call, so that the user's trees survive a refusal.
    beginHSearch(&r, rooted, true);
    // Needs the retained count that beginHSearch has just stored.
    if (r.islands) resetIslands(r.retained, r.best);
    beginSearchStatus();
    if (sCommandSearch) {
        HSearchStatusValues first{};
        statusValues(r, &first);
        if (openHSearchStatusWindow(first, hs.swap != kSwapNone) != 0) {
            endSearchStatus();
            freeRun(r);
            return 1;
        }
    }
    openWatcherFiles();
    // One generator serves all replicates, so each random start depends on the draws before it,
    // and the same seed gives the same series of starts.
    RNGState rng = initRNG(seed);
    // Without random addition a second replicate would build the same trees again, so one is run.
    // A count of 0 or less also gives one.
    const uint32_t reps = randomAddition() ? uint32_t(hs.nreps > 0 ? hs.nreps : 1) : 1;
    int result = runHSearchReplicates(&r, reps, [&](uint32_t j) { return replicate(r, j, &rng); });
    // After an error there is no final status to show, unless the error was a full buffer: that
    // search still has trees to report.
    if (result != 1 || r.noRoom) statusLine(r, kStatusEnd);
    endSearchStatus();
    // Turns a full buffer into result 0, so the test below catches real errors only and the
    // retained trees get their report.
    result = endHSearch(r, result, r.noRoom, r.swapping);
    if (result == 1) {
        closeSearchStatusWindow(true);
        freeRun(r);
        return 1;
    }
    reportParsimonySearch(r, result, began, outcome);
    closeSearchStatusWindow(result == 2);
    freeRun(r);
    return result == 2 ? 2 : 0;
}

// ---- The steps the searches of every criterion share ----------------------

int checkHSearchLimits(bool randomAdd) {
    // A chuck score needs a count to go with it, and it cannot be combined with a keep score.
    if (hs.chuckScore != 0) {
        if (hs.nchuck == 0) {
            errorMsg(520, kMsg520);
            return 1;
        }
        if (srch.keep != 0) {
            errorMsg(543, kMsg543);
            return 1;
        }
    }
    if (checkNBestConflicts(hs.retain, randomAdd) != 0) return 1;
    // A random tree seldom satisfies a constraint, and swapping moves only
    // between trees that do: such a search could keep no tree.
    if (randomAdd && hs.randomize == kRandomizeTrees && srch.enforce && !srch.converse) {
        errorMsg(0,
                 "Random starting trees (Randomize=Trees) cannot be used while constraints are enforced; use "
                 "Randomize=AddSeq.");
        return 1;
    }
    return 0;
}

int startTreeRange(const HSearchStart& start, uint32_t ntrees, uint32_t* first, uint32_t* last) {
    if (ntrees == 0) {
        errorMsg(504, kMsg504);
        return 1;
    }
    // Trees from memory are already built, so without swapping the search would have nothing to
    // do.
    if (hs.swap == kSwapNone) {
        errorMsg(503, kMsg503);
        return 1;
    }
    *first = 1;
    *last = ntrees;
    // The end is cut to the trees present: 3-50 with 10 trees becomes 3 to 10. The start is not
    // cut, so 12-50 is refused.
    if (start.kind == kStartRange) {
        *first = start.first;
        *last = std::min(start.last, ntrees);
        if (*first > *last) {
            errorMsg(505, kMsg505);
            return 1;
        }
    }
    return 0;
}

RNGSeed hsearchSeed(const std::function<void()>& showSettings) {
    RNGSeed seed = hs.rseed;
    // A first word of 0 means that no seed was given, and one is made.
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 2147483646u);
    const RNGSeed given = hs.rseed;
    // The seed in use is lent to the settings while they are displayed, so the user sees the
    // number needed to repeat the search. The setting is then put back, so a 0 still asks for a
    // new seed next time.
    hs.rseed = seed;
    showSettings();
    hs.rseed = given;
    return seed;
}

void beginHSearch(HSearchFrame* frame, bool rooted, bool fixForNBest) {
    TreeBuf* tb = frame->tb;
    // Counted before the buffer is emptied below. The numbers 1 to retained mark the initial trees
    // for the rest of the search.
    frame->retained = hs.retain ? numTreesInBuffer(tb) : 0;
    if (!hs.retain) {
        setNumTreesToZero(tb);
        // Weights belong to the trees just dropped and would otherwise be applied to the new ones.
        if (tb->weights != nullptr) disposeTreeWeights(tb);
    }
    setRootededness(tb, rooted);
    setTreeSource(1);
    setTreesAreSaved(false);
    // Saved before the flag is changed; endHSearch restores it.
    frame->wasFixed = isMaxtreesFixed();
    const bool nbest = fixForNBest && hs.nbest != 0;
    if (!canIncreaseMaxtrees() || nbest) setMaxtreesFixed(true);
    // Raises the limit when it is below N, so that the fixed buffer has room for all N trees; a
    // larger limit stays.
    if (nbest && getMaxtreesValue() < uint32_t(hs.nbest)) setMaxtreesValue(uint32_t(hs.nbest));
    // The deadline covers the whole search and is left unset when limits apply per replicate. A
    // value of 0 means no deadline.
    if (!hs.limitPerRep && hs.timeLimit > 0)
        frame->cpuLimit = getCPUTicks() + uint32_t(hs.timeLimit * ticksPerSecond());
}

int hsearchTimeLimitReached(uint32_t cpuLimit) {
    // The signed difference keeps the test right when the tick counter wraps: with a limit of
    // 4294967290 and a counter at 4 the difference is 10, so the limit is reached. A plain
    // comparison would miss it.
    if (cpuLimit != 0 && int32_t(getCPUTicks() - cpuLimit) >= 0) return 3;
    return 0;
}

int runHSearchReplicates(HSearchFrame* frame, uint32_t reps,
                         const std::function<int(uint32_t j)>& replicate) {
    int result = 0;
    for (uint32_t j = 0; j < reps && result == 0; j++) {
        result = replicate(j);
        // Limits for the whole search are also tested between replicates, but only after a result
        // of 0, so a stop or an error is not overwritten. If both limits are reached, time is the
        // one reported.
        if (result == 0 && frame->cpuLimit != 0 && !hs.limitPerRep &&
            hsearchTimeLimitReached(frame->cpuLimit) != 0)
            result = 3;
        if (result == 0 && hs.rearrLimit != 0 && !hs.limitPerRep && frame->tried >= double(hs.rearrLimit))
            result = 4;
    }
    return result;
}

int endHSearch(const HSearchFrame& frame, int result, bool noRoom, int32_t swapping) {
    // Puts back the flag saved by beginHSearch, and does so for every result, errors included.
    setMaxtreesFixed(frame.wasFixed);
    initTreeStatus(0);
    if (result == 2) setAbortedStatus(0);
    // A full buffer is reported and then treated as a finished search, since the trees found so
    // far are valid results.
    if (noRoom) {
        showNoRoomReport(swapping, numTreesInBuffer(frame.tb));
        result = 0;
    }
    return result;
}

void finishHSearch(const HSearchFrame& frame, const HSearchReport& report, const TimeMark& began, double best,
                   HSearchOutcome* outcome) {
    showHSearchReport(report);
    TimeMark ended;
    setTimeMark(&ended);
    showTimeUsed(&began, &ended, 0, "", nullptr);
    // Takes the code from the report, where a limit still shows as 3 or 4.
    outcome->result = report.result;
    outcome->tried = frame.tried;
    outcome->best = best;
    outcome->retained = numTreesInBuffer(frame.tb);
    outcome->limitedReps = report.limitedReps;
}

// The default start text is written before the options are read, and the text is parsed after
// them. Options are saved up front so that a refused constraint search can give them back.
int hsearchCommand(char* startText, size_t startSize) {
    // What holds for one command only.
    hs.retain = false;
    // Without a start option a distance search starts from the NJ tree.
    std::snprintf(startText, startSize, "%s", currentEngine().defaultStart);
    CmdParamList* saved = allocAndSaveParamVals(kListHSearch);
    // Chosen from a menu, the dialog sets the options (and says when there
    // is no data to search); typed, they are read.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListHSearch) : kNoCommandDialog;
    DataInfo* data = activeDataInfo();
    int read = 0;
    // The dialog's outcome is mapped to the codes of the typed command: a positive value goes on,
    // 0 is an error, and a negative one ends the command without an error.
    if (dialog != kNoCommandDialog)
        read = dialog == 0 && data != nullptr ? ';' : 0;
    else if (data != nullptr)
        read = getCmdParams(kListHSearch, nullptr, nullptr);
    // The saved options have to be released on each way out: here, after a bad start text, and at
    // the end.
    if (read <= 0) destroyCmdParamList(saved);
    if (read == 0) return 1;
    if (read < 0) return 0;
    HSearchStart start{};
    if (parseStartText(startText, &start) != 0) {
        destroyCmdParamList(saved);
        return 1;
    }
    HSearchOutcome outcome{};
    sConstraintRefused = false;
    // A search is a long operation: a stop request is confirmed first, and
    // a likelihood search may widen its approximation limit as it learns
    // how far approximate scores fall from optimised ones.
    const int wasLong = setLongOperationStatus(1);
    // True just for this call, so a search started by another caller through runHeuristicSearch
    // opens no status window.
    sCommandSearch = true;
    const int result = runHeuristicSearch(data, start, &outcome);
    sCommandSearch = false;
    setLongOperationStatus(wasLong);
    // Settings that no constrained search can use are not kept.
    if (sConstraintRefused && saved != nullptr) restoreCmdParamVals(saved);
    destroyCmdParamList(saved);
    return result;
}

// Settles what a random-addition replicate leaves in the buffer. Trees 1 to retained are the
// initial ones, those from there to first - 1 come from earlier replicates, and first onwards are
// this replicate's. Trees are kept, moved down or cut off by that order, so it must hold on entry.
int finishRandomReplicate(const RandomRepEnd& e, uint32_t j, int result, bool report) {
    const auto better = e.better;
    // References into the caller's state: assigning to best or first below changes the search
    // itself.
    double& best = *e.best;
    uint32_t& first = *e.first;
    // A stopped replicate that did not beat the best is incomplete, so its trees are cut off. The
    // first replicate is exempt, because there is nothing else to keep.
    if (result == 2 && j > 0 && !better(e.repBest, best)) {
        setNumTreesInBuffer(e.tb, first - 1);
        return result;
    }
    const uint32_t n = numTreesInBuffer(e.tb);
    const bool isBetter = better(e.repBest, best) && n >= first;
    // Uses the best score from before this replicate. With keep 105 and a former best of 100 the
    // earlier trees meet the threshold and stay, even when a better tree turns up.
    const bool keepMet = e.keepOn && !better(e.keep, best);
    if (isBetter) {
        if (!hs.saveReps && !keepMet) {
            if (e.islands) markIslandsUnsaved(e.retained);
            // The better trees replace those of earlier replicates. With 2 retained trees, first 6
            // and n 8, trees 6 to 8 move to 3 to 5, the buffer shrinks to 5 and first becomes 3.
            if (first != e.retained + 1) {
                const uint32_t count = n - first + 1;
                moveTrees(e.tb, first, e.retained + 1, count, true, false);
                setNumTreesInBuffer(e.tb, e.retained + count);
                first = e.retained + 1;
            }
        }
        // Updated after the comparisons above and before the suboptimal test below, which needs
        // the new value.
        best = e.repBest;
        if (e.newBest) e.newBest(e.repBest);
    }
    if (report) skipLineBeforeRstatus();
    // Read again, because moving the trees may have shortened the buffer.
    const uint32_t now = numTreesInBuffer(e.tb);
    const int32_t repNo = int32_t(j + 1);
    const bool keeps = e.keepOn && !better(e.keep, e.repBest);
    const bool suboptimal = !isBetter && better(best, e.repBest) && !keeps && !hs.saveReps;
    if (result == kReplicateAbandoned) {
        if (report)
            myprintf("    %d trees of score %s found, abandoning replicate\n", hs.nchuck,
                     treeScoreToString(e.repBest, 0));
        // Removes the abandoned replicate's trees; its score is still recorded as an unsaved
        // island.
        setNumTreesInBuffer(e.tb, first - 1);
        if (e.islands) doUnsavedIsland(hs.nchuck, e.repBest, repNo);
    } else if (now < first && !(suboptimal && e.unswapped > 0)) {
        // The replicate added no tree of its own, as when swapping led to a tree already in the
        // buffer, whose number is then in identical.
        if (report) {
            if (hs.steepest)
                myprintf("    no new optimal trees were found\n");
            else if (e.keepOn)
                myprintf("    tree satisfying \"KEEP\" score identical to tree #%u,\n",
                         uint32_t(e.identical));
            else
                myprintf("    %soptimal tree (score=%s) identical to tree #%d,\n",
                         hs.saveReps && better(best, e.repBest) ? "sub" : "", treeScoreToString(e.repBest, 0),
                         e.identical);
            myprintf("      skipping to next replicate\n");
        }
        // Back on a retained tree with a better score than any so far.
        if (e.identical > 0 && uint32_t(e.identical) <= e.retained && better(e.repBest, best)) {
            best = e.repBest;
            if (!hs.saveReps) {
                // Trees from earlier replicates are worse than this retained tree, so the buffer
                // is cut back to the initial trees.
                setNumTreesInBuffer(e.tb, e.retained);
                if (e.islands) markIslandsUnsaved(e.retained);
            }
        }
        if (e.islands && e.identical > 0) incrementIslandCount(uint32_t(e.identical));
    } else if (suboptimal) {
        // Trees left unswapped were never stored: they are the replicate's.
        const uint32_t count = e.unswapped > 0 ? e.unswapped : now - first + 1;
        setNumTreesInBuffer(e.tb, first - 1);
        if (report)
            myprintf("    %u suboptimal %s found (score=%s), discarded\n", count,
                     count == 1 ? "tree" : "trees", treeScoreToString(e.repBest, 0));
        // A stopped replicate is left out of the island record, because its count of trees is not
        // final.
        if (e.islands && result != 2) doUnsavedIsland(int32_t(count), e.repBest, repNo);
    } else {
        const uint32_t count = now - first + 1;
        if (report) {
            // Trees are "additional" when earlier replicates' trees are still in front of them.
            const char* how = first == e.retained + 1 ? "" : "additional ";
            const char* trees = count == 1 ? "tree" : "trees";
            if (keeps) {
                myprintf("    %u %s%s of score %s or better found\n", count, how, trees,
                         treeScoreToString(e.keep, 0));
                myprintf("      (best of these = %s)\n", treeScoreToString(e.repBest, 0));
            } else {
                if (first == e.retained + 1 && isBetter && j > 0) how = "better ";
                myprintf("    %u %s%s found (score=%s)\n", count, how, trees,
                         treeScoreToString(e.repBest, 0));
            }
        }
        if (e.islands) addNewIsland(first, now, int32_t(count), e.repBest, repNo);
    }
    // Abandoning a replicate is a normal end, so it becomes 0 and runHSearchReplicates goes on to
    // the next one. Other codes pass through and stop the loop.
    return result == kReplicateAbandoned ? 0 : result;
}

void showIslandReport(bool islands, uint32_t ntrees, uint32_t retained, bool keepOn, double keep,
                      bool chuckOn) {
    const bool randomAdd = sStepwiseStart && hs.addSeq == kAddSeqRandom;
    // An empty buffer has no islands to list, whatever was recorded during the search.
    if (islands && ntrees > 0) {
        // The first value tells the profile that a replicate keeps a single tree, which is so
        // without swapping or without MulTrees.
        const IslandProfileSettings profile{
            hs.swap == kSwapNone || !srch.mulTrees, retained, keepOn, keep, chuckOn, hs.nchuck};
        showIslandInfo(profile);
    } else if (randomAdd && (!srch.mulTrees || hs.swap == kSwapNone)) {
        myprintf("\n(Note: \bNo \"island\" information is available when only one tree per "
                 "random-addition-sequence replicate is retained.)\n");
    }
}
