// The heuristic search driver: starting trees by stepwise addition
// (optionally in random-addition-sequence replicates), branch swapping with
// the save rules of `mulTrees`, `nbest`, `nchuck`/`chuckScore`, time and
// rearrangement limits, and the results report.  Trees found go to the
// main tree buffer of the active data set.
//
// `HSearch` runs the checks every criterion shares and hands over to the
// heuristic search of the current criterion's engine row
// (criterion_engine.h): runParsimonySearch here, runDistanceSearch and
// runLikelihoodSearch in hsearch_whole_tree.cpp.  Both run on the shared steps below: the limit
// checks, the starting trees from memory, the seed, the set-up of the tree
// buffer, the replicates under the whole-search limits, the end and the
// report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct DataInfo;
struct RNGSeed;
struct TimeMark;
struct TreeBuf;

// What one search did, for the report and for tests.
struct HSearchOutcome {
    int result;           // 0 completed, 1 error or no room, 2 stopped, 3 time limit, 4 rearrangement limit
    double tried;         // rearrangements tried
    double best;          // best score found (1e37 none)
    uint32_t retained;    // trees in memory afterwards
    uint32_t limitedReps; // replicates stopped by a limit (limitPerRep)
};

// Where the starting trees come from (`start`): stepwise addition, the trees
// in memory, or trees first..last of them.
enum HSearchStartKind : int { kStartStepwise = 0, kStartNJ = 1, kStartCurrent = 2, kStartRange = 3 };
struct HSearchStart {
    int kind;
    uint32_t first, last; // kStartRange: tree numbers (1-based)
};
// Reads the text of the `start` option ("Stepwise", "NJ", "Current", a tree
// number or a range "N-M"); 0, or 1 after error 505.
int parseStartText(const char* text, HSearchStart* start);

// The body of `HSearch` after its options were read: checks the settings,
// prepares the data, prints the settings block, searches and reports.
// 0, 1 after an error, 2 when stopped.
int runHeuristicSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome);
// The addition sequence in effect: stepwise addition is as-is under every
// criterion but parsimony, unless it is random.
int effectiveAddSeq();
// The heuristic searches of the engine rows, once the checks common to
// every criterion passed: under parsimony, distance and likelihood.
int runParsimonySearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome);
int runDistanceSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome);
int runLikelihoodSearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome);

// The body of the command handler: resets what holds for one command
// (`retain`, the `start` text, of startSize bytes), reads the options (from
// a menu, the front end's dialog sets them) and runs the search.
int hsearchCommand(char* startText, size_t startSize);

// The reports of the heuristic searches under every criterion.
// The notes after the settings block: starting trees dichotomized before
// swapping, and starting trees the constraints do not admit.
void showStartingTreeNotes(uint32_t dichotomized, uint32_t rejected);
// The buffer filled up: the search ended early, while swapping on tree
// swapping (0 none), with ntrees trees.
void showNoRoomReport(int32_t swapping, uint32_t ntrees);
// How a search ended, after its settings block and replicates.
struct HSearchReport {
    int result;           // as HSearchOutcome::result
    int32_t swapping;     // the tree being swapped when it ended, 0 none
    uint32_t abortedRep;  // the replicate (1-based) a stop is reported in, 0 none
    double tried;         // rearrangements tried
    uint32_t limitedReps; // replicates stopped by a limit
    const double* best;   // best score found, null when none
    bool keepNotReached;  // a keep score below every tree found
    uint32_t retained;    // trees in memory
};
void showHSearchReport(const HSearchReport& report);

// The option conflicts of `nbest`: error 546 for the first of retained
// trees, steepest descent, a keep score, random addition, mulTrees off and
// the chuck limit.  0 or 1.
int checkNBestConflicts(bool retainTrees, bool randomAddition);

// ---- The steps the searches of every criterion share ----------------------

// What a running search keeps that the shared steps read and write.
struct HSearchFrame {
    TreeBuf* tb = nullptr;
    uint32_t retained = 0; // trees kept from before the search
    uint32_t cpuLimit = 0; // CPU ticks at which the time limit is reached, 0 none
    double tried = 0;      // rearrangements tried over the whole search
    bool wasFixed = false; // whether 'Maxtrees' was fixed before the search
};

// The limits of the save rules: nchuck with a chuck score (520), a chuck
// score with a keep score (543), the conflicts of nbest (546), and random
// starting trees under an enforced constraint.  0, or 1 after the error.
int checkHSearchLimits(bool randomAddition);
// The trees in memory that start a search from memory (the current trees or
// a range): 0 with their numbers in *first..*last, or 1 after error 504 (no
// trees), 503 (no swapping) or 505 (an empty range).
int startTreeRange(const HSearchStart& start, uint32_t ntrees, uint32_t* first, uint32_t* last);
// The seed of the addition sequence: a seed of 0 is drawn now, so that the
// settings block shows the one used.  showSettings runs with it in force.
RNGSeed hsearchSeed(const std::function<void()>& showSettings);
// The tree buffer before the first replicate: emptied unless `retain`,
// of that rootedness, 'Maxtrees' fixed when it may not grow (and, with
// fixForNBest, at N best trees), and the time limit of the whole search.
void beginHSearch(HSearchFrame* frame, bool rooted, bool fixForNBest);
// The replicates, replicate(j) for j from 0 while each ends in 0, with the
// whole search's time and rearrangement limits after each (3, 4).
int runHSearchReplicates(HSearchFrame* frame, uint32_t reps, const std::function<int(uint32_t j)>& replicate);
// 3 once the time limit (CPU ticks, 0 none) is reached, else 0.
int hsearchTimeLimitReached(uint32_t cpuLimit);
// After the replicates: 'Maxtrees' as before, the status reset and, when
// the buffer filled up (noRoom), its report; the result to go on with.
int endHSearch(const HSearchFrame& frame, int result, bool noRoom, int32_t swapping);
// The report, the time used since began, and the outcome.
void finishHSearch(const HSearchFrame& frame, const HSearchReport& report, const TimeMark& began, double best,
                   HSearchOutcome* outcome);

// Result of a replicate abandoned at the nchuck limit (inside the searches
// only; finishRandomReplicate turns it into 0).
constexpr int kReplicateAbandoned = 5;

// The end of a random-addition replicate: whether its trees stay, replace
// those of earlier replicates or go, its report, and the islands.
struct RandomRepEnd {
    TreeBuf* tb;
    uint32_t retained; // trees kept from before the search
    uint32_t* first;   // first tree of the replicate; moves down when its trees replace earlier ones
    double* best;      // best score overall, updated
    double repBest;    // best score of the replicate
    int32_t identical; // an earlier tree the replicate's tree equals, 0 none
    bool keepOn;       // a keep threshold is in force
    double keep;       // the threshold
    bool islands;      // islands are tracked
    // Starting trees the replicate left neither stored nor swapped (swap
    // none): counted as its trees when they are discarded.
    uint32_t unswapped;
    // a is better than b beyond the criterion's tolerance.
    std::function<bool(double a, double b)> better;
    // A new best overall (null: nothing more than *best to update).
    std::function<void(double score)> newBest;
};
// The result to go on with: result, or 0 for kReplicateAbandoned.
int finishRandomReplicate(const RandomRepEnd& end, uint32_t j, int result, bool report);
// After the report of a search with random addition: the island profile,
// or the note that none is available when each replicate keeps one tree.
void showIslandReport(bool islands, uint32_t ntrees, uint32_t retained, bool keepOn, double keep,
                      bool chuckOn);
