// The heuristic search of the criteria that score whole trees, distance and
// likelihood: starting trees (neighbor joining, stepwise addition in
// random-addition-sequence replicates or random trees, or trees in memory)
// and branch swapping with the save rules, on the steps every criterion's
// search shares (hsearch.h).  The tree engine is in whole_tree_search.cpp;
// it scores each tree by the distance fit or, under likelihood, by the
// likelihood with optimised branch lengths (likelihood_search.h).
#include "src/common/search/hsearch.h"
#include "src/common/search/search_display.h"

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
#include "src/common/search/whole_tree_search.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/collapse.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/likelihood_search.h"
#include "src/common/search/nbest_trees.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/swap_rounds.h"
#include "src/common/search/tree_islands.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_restructure.h"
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

constexpr double kNone = 1e37;

const char* plural(uint32_t n, const char* one, const char* many) {
    return n == 1 ? one : many;
}

// The work of one search (the shared part in SwapRounds): the engine
// rescores each candidate tree; swapping a kept tree that is not the best
// (keep, nbest) moves to trees that need not be better than the best.
struct Run : SwapRounds {
    DataInfo* data;
    bool likelihood;   // the likelihood search (else the distance search)
    bool fastStepwise; // stepwise addition by the three-edge likelihood score
    int addSeq;        // the addition sequence in effect
    DMatrix* dm;
    DistSearch* ds;
    const HSearchStart* start;
    std::vector<std::vector<int32_t>> startTrees; // tables of the trees from memory or NJ
    RNGState resolver;                            // resolves collapsed trees before swapping
    // The replicate's one starting tree as built (binary), swapped in place
    // of its stored, possibly collapsed, copy.
    std::vector<int32_t> firstTable;
    uint32_t rejectedStarts; // trees from memory the enforced constraint does not admit
    // The replicate's starting trees (the trees from memory, or those built).
    const std::vector<std::vector<int32_t>>* tables = nullptr;

    bool better(double a, double b) const override { return ds->better(a, b); }
    int putCurrentTree() override;
    void setSaveBound() override;
    int loadHeldTree(uint32_t i, bool* descend) override;
    int swapEngineTree(double limit, double* tried) override;
    void takeStartTree(size_t i) override;
    int scoreEngineTree(double* score, bool* result) override;
    void startTreeStored(size_t i, int number) override;
};

bool randomAddition(const Run& r) {
    return r.start->kind == kStartStepwise && hs.addSeq == kAddSeqRandom;
}

// Characters included in the analysis.
uint32_t included(const DataInfo* data) {
    uint32_t count = 0;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharExcluded)) count++;
    return count;
}

// The largest score swapping reports besides the equal ones: below the
// worst of the N best once they are all there, else any; or the keep score.
void Run::setSaveBound() {
    if (hs.nbest != 0) {
        ds->keep = nbest.bounded(tb) ? nbest.worstScore() : 1e36;
    } else {
        ds->keep = srch.keep;
    }
}

int Run::putCurrentTree() {
    distSearchToTree(ds);
    if (likelihood) {
        // Stored collapsed: the branches the likelihood shrinks to the
        // smallest length are contracted.
        if (currentEngine().collapseOn() && likelihoodTreeScore(ds->tree, kNone) < kNone)
            collapseUnsupportedEdges(ds->tree, data, false, false, false);
    } else if (distanceCollapseInForce()) {
        // Stored collapsed: resolutions that differ only in zero-length
        // branches store as one tree.
        calcDistanceFitForTree(ds->ls, ds->tree, kNone, true);
        if (!ds->ls->fitFailed) collapseZeroLengthBranches(ds->tree, ds->ls, false);
    }
    return putTree(ds->tree, tb, 1);
}

int onEqual(void* context, DistSearch*, double score) {
    return static_cast<Run*>(context)->onSwapEqual(score);
}

int onBetter(void* context, DistSearch*, double score) {
    return static_cast<Run*>(context)->onSwapBetter(score);
}

// Loads tree i of the buffer (or the replicate's first table).  Trees worse
// than the best (or than the keep score) are passed over; the N best are
// all swapped.
int Run::loadHeldTree(uint32_t i, bool*) {
    if (i == first && !firstTable.empty() && hs.nbest == 0) {
        ds->adj = firstTable;
        ds->tipsOn = ds->n;
        ds->rootTip = 0;
        firstTable.clear();
    } else {
        if (getTree(tb, i, ds->tree) != 0) return 1;
        // A collapsed tree is swapped from one of its resolutions.
        if (determineIfTreeIsBinary(ds->tree) == 0) dichotomizeTree(ds->tree, &resolver);
        if (distSearchFromTree(ds, ds->tree) != 0) return 1;
    }
    const double s = distSearchScore(ds, kNone);
    if (distSearchFailed(ds)) return 1;
    if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
    if (hs.nbest == 0 && better(keptBound(), s)) return -1;
    return 0;
}

int Run::swapEngineTree(double limit, double* tried) {
    DistSwapObserver obs{this, onEqual, onBetter};
    ds->tried = 0;
    // ECR takes the place of the `swap` kind when on.
    const int kind = hs.ecr && hs.swap != kSwapNone ? int(kDistSwapECR) : hs.swap;
    const int result = distSearchSwap(ds, kind, uint32_t(hs.reconLimit), limit, &obs);
    *tried = ds->tried;
    return result;
}

void Run::takeStartTree(size_t i) {
    ds->adj = (*tables)[i];
    ds->tipsOn = ds->n;
    ds->rootTip = 0;
}

// A tree that satisfies a converse constraint is no result.
int Run::scoreEngineTree(double* score, bool* result) {
    *score = distSearchScore(ds, kNone);
    if (distSearchFailed(ds)) return 1;
    if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
    *result = distSearchAdmits(ds);
    return 0;
}

// The replicate's one starting tree, stored, is swapped from its binary
// table.
void Run::startTreeStored(size_t i, int) {
    if (tables->size() == 1) firstTable = (*tables)[i];
}

// Stepwise addition; with hold above 1 the held finished trees go to held.
int startingTree(Run& r, RNGState* rng, std::vector<std::vector<int32_t>>* held) {
    const uint32_t n = r.ds->n;
    held->clear();
    if (randomAddition(r) && hs.randomize == kRandomizeTrees) {
        // Every binary topology is equally likely to start the replicate.
        if (makeRandomEqProbTree(r.ds->tree, n, false, rng) != 0) return 2;
        if (distSearchFromTree(r.ds, r.ds->tree) != 0) return 1;
        if (hs.rstatus) {
            const double score = distSearchScore(r.ds, kNone);
            if (distSearchFailed(r.ds)) return 1;
            myprintf("    score of random starting tree = %s\n", treeScoreToString(score, 0));
        }
        return 0;
    }
    // The taxa join as they stand unless the order is random.
    std::vector<int32_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (r.addSeq == kAddSeqRandom)
        for (uint32_t i = n - 1; i > 0; --i)
            std::swap(order[i], order[randomInteger(rng, i + 1)]);
    if (r.fastStepwise) return likelihoodFastStepwise(r.ds, order.data());
    if (hs.hold > 1) return distSearchStepwiseHold(r.ds, order.data(), uint32_t(hs.hold), held);
    return distSearchStepwise(r.ds, order.data());
}

int replicate(Run& r, uint32_t j, RNGState* rng) {
    const bool report = hs.rstatus && randomAddition(r);
    const uint32_t atStart = numTreesInBuffer(r.tb);
    if (report) {
        myprintf("  Random-addition-sequence replicate %u:\n", j + 1);
        myprintf("    %u %s in memory at start of replicate\n", atStart, plural(atStart, "tree", "trees"));
    }
    r.beginReplicate(atStart);
    // The trees held by stepwise addition (hold above 1), else those from
    // memory or neighbor joining.
    std::vector<std::vector<int32_t>> held;
    if (r.startTrees.empty()) {
        pushStatusText(false, "Stepwise addition...");
        const int result = startingTree(r, rng, &held);
        popStatusText();
        if (result == 3)
            return errorMsg(0, "Stepwise addition found no place for a taxon that the constraints allow.");
        if (result != 0) return result;
        if (held.empty()) held.push_back(r.ds->adj);
    }
    r.tables = r.startTrees.empty() ? &held : &r.startTrees;
    r.firstTable.clear();
    // Trees from memory start the search; a neighbor-joining tree is built.
    const bool fromMemory = r.start->kind == kStartCurrent || r.start->kind == kStartRange;
    pushStatusText(false, "Branch swapping...");
    const int result = r.swapFromStartTrees(j, r.tables->size(), fromMemory, report);
    popStatusText();
    r.tables = nullptr;
    return result;
}

// The settings block every heuristic search prints (search_display.h).
void showSettings(const Run& r) {
    const uint32_t inMemory = numTreesInBuffer(r.tb);
    const HSearchDisplay view{r.start->kind, r.start->first, r.start->last, inMemory,
                              hs.retain ? inMemory : 0, randomAddition(r), r.chuckOn,
                              currentEngine().collapseOn(), nullptr,
                              // The fast addition places one tree at a time.
                              r.likelihood && useFastStepwiseML() && hs.hold > 1};
    showSearchSettings(kSearchHeuristic, hs.swap != kSwapNone, r.addSeq, r.keepOn, false, false, r.data,
                       &view);
}

HSearchReport resultsOf(const Run& r, int result) {
    return HSearchReport{result,
                         r.swapping,
                         0,
                         r.tried,
                         r.limitedReps,
                         r.best < kNone ? &r.best : nullptr,
                         false,
                         numTreesInBuffer(r.tb)};
}

// The NJ tree of the distances as the one starting table.
int njStart(Run& r) {
    Tree* tree = createTreeN(r.ds->n, r.data->ntax, 0);
    ClustData* cd = tree != nullptr ? createClustData(r.data, tree, false, r.ds->n, false) : nullptr;
    int result = 1;
    if (cd != nullptr) {
        loadClustDistances(cd, r.dm->matrix);
        // Under an enforced constraint the tree joins only admitted groups.
        NJConstraintFilter* f =
            r.ds->enforce && !r.ds->converse ? createNJConstraintFilter(r.data, tree) : nullptr;
        const JoinFilter filter = njConstraintJoinFilter(f);
        pushStatusText(false, "Calculating neighbor-joining tree...");
        result = njFromMatrix(cd, false, nullptr, f != nullptr ? &filter : nullptr);
        popStatusText();
        destroyNJConstraintFilter(f);
        if (result == 3)
            result = errorMsg(0, "No neighbor-joining tree compatible with the constraints could be built.");
        if (result == 0) {
            if (distSearchFromTree(r.ds, tree) == 0)
                r.startTrees.push_back(r.ds->adj);
            else
                result = errorMsg(0, "The neighbor-joining tree could not start the search.");
        }
    }
    destroyClustData(cd);
    destroyTree(tree, 0);
    return result;
}

int takeStartTrees(Run& r, uint32_t* dichotomized) {
    uint32_t first = 1, last = 0;
    if (startTreeRange(*r.start, numTreesInBuffer(r.tb), &first, &last) != 0) return 1;
    RNGSeed seed{};
    makeInitialSeedValue(&seed.w[0], 2147483646u);
    RNGState rng = initRNG(seed);
    Tree* tree = r.ds->tree;
    for (uint32_t i = first; i <= last; i++) {
        if (getTree(r.tb, i, tree) != 0) return 1;
        if (determineIfTreeIsBinary(tree) == 0) {
            dichotomizeTree(tree, &rng);
            ++*dichotomized;
        }
        if (distSearchFromTree(r.ds, tree) != 0) return errorMsg(0, kMsgStartTreeLacksTaxa, i);
        // Under converse a tree that satisfies the constraint still starts
        // swapping (which leaves it); otherwise it is dropped.
        if (!r.ds->converse && !distSearchAdmits(r.ds)) {
            r.rejectedStarts++;
            continue;
        }
        r.startTrees.push_back(r.ds->adj);
    }
    return 0;
}

} // namespace

namespace {

// The search under distance or likelihood (likelihood set).
int runWholeTreeSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome, bool likelihood) {
    *outcome = HSearchOutcome{1, 0, kNone, 0, 0};
    if (checkMinTaxa(4, "Searching for ", "unrooted trees") != 0) return 1;
    if (checkHSearchLimits(start.kind == kStartStepwise && hs.addSeq == kAddSeqRandom) != 0) return 1;
    // Only a random order is chosen; every other order is taken as the
    // taxa stand.
    const int addSeq = effectiveAddSeq();
    if (likelihood && included(data) == 0) return errorMsg(565, kMsg565);
    const bool needDistances = !likelihood || start.kind == kStartNJ;
    if (needDistances && checkDistType(kDistCurrent, false, data) != 0) return 1;
    Run r{};
    r.data = data;
    r.likelihood = likelihood;
    r.addSeq = addSeq;
    r.start = &start;
    r.best = kNone;
    if (needDistances) {
        r.dm = getDMatrix(false, kDistCurrent, data, false, nullptr);
        if (r.dm == nullptr) return 1;
    }
    const uint32_t n = data->nActive;
    r.tb = getMainTreeBuffer(data);
    if (r.tb == nullptr) {
        if (allocMainTreeBuffer(n, uint32_t(getMaxtreesValue()), 0) != 0) return 1;
        r.tb = getMainTreeBuffer(data);
    }
    LSData* ls = nullptr;
    if (!likelihood) {
        ls = createLSData(r.dm->matrix, r.dm->wts, nullptr, n, false);
        if (ls == nullptr || prepLS(ls, false, r.dm == gUserDistances) != 0) {
            destroyLSData(ls);
            return 1;
        }
    } else if (const int prepared = prepareLikelihoodScoring(data); prepared != 0) {
        return prepared;
    }
    auto finish = [&](int result) {
        destroyDistSearch(r.ds);
        destroyLSData(ls);
        if (likelihood) endLikelihoodScoring();
        return result;
    };
    r.ds = createDistSearch(ls, n, data->ntax);
    if (r.ds == nullptr || r.tb == nullptr) return finish(1);
    if (likelihood) {
        // The better tree swapping moves to and each tree stored are scored
        // again with no bound: the same tree, the same score.
        reuseCompleteLikelihoodScores(true);
        r.ds->scoreFn = likelihoodSearchScore;
        useLikelihoodSwapScreen(r.ds);
        r.ds->equal = likeScoresEqual;
        r.ds->better = likeScoreBetter;
    }
    r.ds->steepest = hs.steepest;
    r.keepOn = srch.keep != 0;
    r.keep = r.keepOn ? srch.keep : -1e37;
    r.ds->keep = srch.keep;
    r.nbest.better = r.ds->better;
    r.randomAdd = randomAddition(r);
    r.chuckOn = hs.chuckScore != 0 && hs.nchuck > 0 && srch.mulTrees;
    if (srch.enforce) {
        // Error 512 without a definition; a convexity constraint cannot
        // shape a neighbor-joining start.
        if (checkConstraintOptions(false, srch.converse, true) != 0) return finish(1);
        if (const int c = initSearchConstraints(r.ds->tree, data, srch.converse, true, false); c != 0)
            return finish(c < 0 ? 1 : c);
        r.ds->enforce = getActiveConstraint() != nullptr;
        r.ds->converse = r.ds->enforce && srch.converse;
    }
    // The fast addition places taxa by local scores and cannot test joins
    // against a constraint, nor hold several trees.
    r.fastStepwise = likelihood && useFastStepwiseML() && !r.ds->enforce && hs.hold <= 1;
    r.resolver = initRNG(makeSeed1(1));
    uint32_t dichotomized = 0;
    if (start.kind == kStartNJ) {
        if (const int nj = njStart(r); nj != 0) return finish(nj);
    } else if (start.kind != kStartStepwise && takeStartTrees(r, &dichotomized) != 0) {
        return finish(1);
    }
    const RNGSeed seed = hsearchSeed([&r] { showSettings(r); });
    myprintf("\n");
    showStartingTreeNotes(dichotomized, r.rejectedStarts);
    if (start.kind != kStartStepwise && start.kind != kStartNJ && r.startTrees.empty()) {
        errorMsg(0, kMsgNoStartTreeCompatible);
        return finish(1);
    }
    TimeMark began;
    setTimeMark(&began);
    beginHSearch(&r, false, true);
    r.islands = randomAddition(r);
    if (r.islands) resetIslands(r.retained, r.best);
    RNGState rng = initRNG(seed);
    const uint32_t reps = randomAddition(r) ? uint32_t(hs.nreps > 0 ? hs.nreps : 1) : 1;
    int result = runHSearchReplicates(&r, reps, [&](uint32_t j) { return replicate(r, j, &rng); });
    result = endHSearch(r, result, r.noRoom, r.swapping);
    if (result == 1) {
        if (ls != nullptr && ls->fitFailed)
            errorMsg(0, "A least-squares fit failed during the search: its normal equations are "
                        "singular.");
        else if (likelihood && distSearchFailed(r.ds))
            errorMsg(0, "The likelihood of a tree could not be computed during the search: %s.",
                     likelihoodSearchFailure() != nullptr ? likelihoodSearchFailure()
                                                          : "the calculation ended without a score");
        return finish(1);
    }
    finishHSearch(r, resultsOf(r, result), began, r.best, outcome);
    showIslandReport(r.islands, numTreesInBuffer(r.tb), r.retained, r.keepOn, srch.keep, r.chuckOn);
    return finish(result == 2 ? 2 : 0);
}

} // namespace

int runDistanceSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome) {
    return runWholeTreeSearch(data, start, outcome, false);
}

int runLikelihoodSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome) {
    return runWholeTreeSearch(data, start, outcome, true);
}
