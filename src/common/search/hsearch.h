// The heuristic search driver: starting trees by stepwise addition
// (optionally in random-addition-sequence replicates), branch swapping with
// the save rules of `mulTrees`, `nbest`, `nchuck`/`chuckScore`, time and
// rearrangement limits, and the results report.  Trees found go to the
// main tree buffer of the active data set.
#pragma once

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

// The body of `HSearch` after its options were read: checks the settings,
// prepares the data, prints the settings block, searches and reports.
// 0, 1 after an error, 2 when stopped.
int runHeuristicSearch(DataInfo* data, HSearchOutcome* outcome);

// The option conflicts of `nbest`: error 546 for the first of retained
// trees, steepest descent, a keep score, random addition, mulTrees off and
// the chuck limit.  0 or 1.
int checkNBestConflicts(bool retainTrees, bool randomAddition);
