// The swapping rounds of a heuristic search and the trees they keep, for
// every criterion: the loop over the replicate's held trees (or the N best),
// the count of rearrangements against their limits, the storage of equal
// and better trees under the save rules (`mulTrees`, `keep`, `nbest`,
// `nchuck`/`chuckScore`), the time limit and the 'Maxtrees' note.
//
// The engines differ in how they swap: parsimony scores each rearrangement
// incrementally (pars_search.h), the criteria that score whole trees
// rescore each candidate (whole_tree_search.h).  A driver derives its run
// from SwapRounds and supplies the engine side through the virtual
// functions; its engine's observer calls onSwapEqual and onSwapBetter.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/common/search/hsearch.h"
#include "src/common/search/nbest_trees.h"

struct SwapRounds : HSearchFrame {
    virtual ~SwapRounds() = default;

    // ---- the engine side ------------------------------------------------------
    // a is better than b beyond the criterion's tolerance.
    virtual bool better(double a, double b) const = 0;
    // Stores the engine's current tree in the buffer, as the criterion
    // stores trees (collapsed when it collapses): putTree's result.
    virtual int putCurrentTree() = 0;
    // Tells the engine which rearranged trees besides the equal ones to
    // report: those within the worst of the N best, or the keep score.
    virtual void setSaveBound() = 0;
    // Loads held tree i into the engine: 0 to swap it (*descend when it is
    // swapped as a tree that is no result, only until it reaches trees as
    // good as the kept ones), -1 to pass over it, or a result that ends
    // swapping.
    virtual int loadHeldTree(uint32_t i, bool* descend) = 0;
    // Swaps the engine's tree with at most limit rearrangements (0 none):
    // the engine's result; *tried receives the rearrangements tried.
    virtual int swapEngineTree(double limit, double* tried) = 0;
    // A held tree is about to be swapped, and a better tree became the one
    // being swapped (progress reports, watcher files).  Default: nothing.
    virtual void heldTreeLoaded(uint32_t) {}
    virtual void betterTreeTaken() {}
    // The status line a rearranged tree may show, and one written now
    // whatever its interval (at the end of a random-addition replicate that
    // wrote several).  Default: none.
    virtual void showSwapStatus() {}
    virtual void forceStatusLine() {}
    // A new best score overall was taken (best holds it; progress files
    // follow it).  Default: nothing more.
    virtual void bestImproved() {}

    // The starting trees of a replicate, held by the driver as its engine
    // holds trees (built by stepwise addition or neighbor joining, or taken
    // from memory).  The engine takes starting tree i (0-based).
    virtual void takeStartTree(size_t i) = 0;
    // Scores the engine's tree: *score, and *result false when the tree is
    // no result of the search (it satisfies a converse constraint) and is
    // only swapped.  0, 1 when it could not be scored, 2 stopped.
    virtual int scoreEngineTree(double* score, bool* result) = 0;
    // Starting tree i was stored as tree number.  Default: nothing.
    virtual void startTreeStored(size_t, int) {}

    // ---- what the rounds keep -------------------------------------------------
    // Rearranged trees better than the replicate's best may reach
    // onSwapEqual (the engine does not move to them): they are stored and,
    // without steepest descent, become the replicate's best.
    bool equalMayImprove = false;
    bool randomAdd = false;  // random-addition replicates (the nchuck abort applies)
    bool keepOn = false;     // trees up to the keep score are saved and swapped
    double keep = -1e37;     // the keep score (-1e37 none)
    bool chuckOn = false;    // no more than nchuck trees of chuckScore or worse per replicate
    bool islands = false;    // islands of random addition are tracked
    double best = 1e37;      // best score overall (1e37 none)
    double repBest = 1e37;   // best score of the current replicate
    uint32_t first = 0;      // first tree of the current replicate (1-based)
    double repTried = 0;     // rearrangements of the current replicate
    int32_t swapping = 0;    // number of the tree being swapped, 0 none
    int32_t identical = 0;   // an earlier tree the replicate's tree equals, 0 none
    uint32_t unswapped = 0;  // starting trees of the replicate neither stored nor swapped (swap none)
    bool fullNoted = false;  // the 'Maxtrees' line was printed for the tree being swapped
    bool noRoom = false;     // the buffer is full and a tree within the keep score had to be stored
    bool descending = false; // swapping from a tree that is no result
    uint32_t limitedReps = 0;
    NBestTrees nbest; // the N best trees (nbest)

    // ---- the shared steps -----------------------------------------------------
    // A replicate begins with atStart trees in the buffer: its first tree,
    // its counts and, with limitPerRep, its time limit.
    void beginReplicate(uint32_t atStart);
    // 3 once the time limit is reached, else 0.
    int timeLimit() const;
    // The largest score of the trees the replicate keeps.
    double keptBound() const;
    // The replicate holds nchuck trees already and score is not better
    // than chuckScore.
    bool chuckRefuses(double score) const;
    // The rearrangements the limit leaves to the next tree swapped (0: no
    // limit); 4 when none are left.  Every tree swapped counts.
    int rearrangementsLeft(double* limit) const;
    void countTried(double n);
    // Stores the engine's current tree of that score, among the N best
    // with nbest.  The tree's number, 0 when it was there already (an
    // earlier replicate's tree is remembered in identical) or not wanted,
    // or a negative result of putTree.
    int storeTree(double score);

    // Swaps every held tree of the replicate from the first on, including
    // the trees saved while swapping (a better tree restarts the list at
    // its first tree); with nbest, the trees of the N-best list.  0, or the
    // result that ended swapping.
    int swapHeldTrees();
    // Swaps held tree i: loads it, then swaps it within the rearrangement
    // limit.  The result, or -1 when it was passed over.
    int swapHeldTree(uint32_t i);

    // Addition-sequence replicate j from its count starting trees
    // (fromMemory: the trees in memory that start the search; report: the
    // replicate is reported).  The replicate's best is the best starting
    // tree that is a result.  A starting tree is stored when it is not
    // worse than the larger of that best and the keep score (any with
    // nbest); a worse one is swapped without being stored when asked
    // (`useNonMin`), under a converse constraint and with random addition,
    // else dropped and counted in a note.  Random addition without
    // swapping stores every starting tree with `saveReps`, and without it
    // none worse than the larger of the best overall and the keep score.  Starting trees from memory with
    // `retain` are in memory already: they are swapped, never stored again.
    // Then the trees not stored are swapped, then the held trees, and the
    // replicate ends (endReplicate).  The result to go on with.
    int swapFromStartTrees(uint32_t j, size_t count, bool fromMemory, bool report);
    // Swaps the engine's tree, which is no result (or not stored), until
    // the trees it reaches are as good as those the replicate keeps.
    int swapUnstoredTree();

    // The end of addition-sequence replicate j after swapping ended with
    // result: without random addition a better replicate best becomes the
    // best overall; with it, the replicate's trees stay, replace those of
    // earlier replicates or go (finishRandomReplicate, reported when
    // report), and a replicate stopped by a limit is counted when
    // `limitPerRep` lets the search go on.  The result to go on with.
    int endReplicate(uint32_t j, int result, bool report);

    // What the engine's observer reports: a rearranged tree to keep (equal
    // to the tree being swapped, within the keep score or among the N best),
    // and a better tree the engine moves to.  0 to go on, or the result
    // that ends swapping (kReplicateAbandoned at the nchuck limit).
    int onSwapEqual(double score);
    int onSwapBetter(double score);
    // The better tree becomes the replicate's best: the replicate's trees
    // so far are dropped (not the N best) and it is the one being swapped.
    int takeBetterTree(double score);
};
