// Reading the request of a test that runs one search per replicate (HomPart,
// Permute): the command's own options, then after '/' the options of the
// heuristic or branch-and-bound search each replicate runs.
#pragma once

#include <cstdint>
#include <functional>

struct HSearchStart;

// Reads "[own options] [/ search options];" with the option list `ownList`.
// `exactSearch` is the command's search setting as it stands after its own
// options (1 branch and bound, else heuristic); the heuristic searches must
// start by stepwise addition, and `testName` names the test in that refusal.
// On success `start` holds the searches' starting method and 0 is returned;
// -1 when only help was asked for, 1 after an error.  When reading fails the
// search settings in force before are put back and `restoreOwn` puts back
// the command's own.
int readReplicateSearchRequest(int ownList, const int32_t& exactSearch, const char* testName,
                               HSearchStart* start, const std::function<void()>& restoreOwn);
