// The heuristic search driver: starting trees by stepwise addition
// (optionally in random-addition-sequence replicates), branch swapping with
// the save rules of `mulTrees`, `nbest`, `nchuck`/`chuckScore`, time and
// rearrangement limits, and the results report.  Trees found go to the
// main tree buffer of the active data set.
#pragma once

#include <cstddef>
#include <cstdint>

struct DataInfo;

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
// The parsimony search of runHeuristicSearch, once the checks common to
// every criterion passed (the parsimony engine's heuristic search).
int runParsimonySearch(DataInfo* data, const HSearchStart& start, HSearchOutcome* outcome);

// The body of the command handler: resets what holds for one command
// (`retain`, the `start` text, of startSize bytes), reads the options and
// runs the search.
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
