// Subset-repeated command groups: BeginBySubset ... EndBySubset in an
// executed file or in-memory text runs the commands between the markers once
// for every subset of a character partition, each time with only that
// subset's characters included and the taxa without data in it deleted;
// afterwards the exclusions and deletions in force before the group return.
//
// BeginBySubset remembers where the group starts and finds where it ends;
// every EndBySubset but the last moves the input back to the start.  One
// group can be active at a time.
#pragma once

#include <cstdint>

struct NexObj;

// The partition chosen by the `charPartition` option of BeginBySubset.
inline NexObj* bySubsetPartition = nullptr;

// Handlers of BeginBySubset and EndBySubset: 0, or 1 after an error.
int beginBySubsetGroup();
int endBySubsetGroup();
// Abandons an active group, restoring the exclusions and deleted taxa; the
// command loop calls it when an executed input stops abnormally.
void deallocBySubsetInfo();
// Whether a group is active.
bool bySubsetGroupActive();
