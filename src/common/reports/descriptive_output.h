// Descriptive output: the matrix listing, character and taxon status,
// missing-data summary, tree descriptions and character-state plots.  What
// the data set calls here is declared in src/common/data/engine_calls.h.
#pragma once

#include "src/common/data/engine_calls.h"

// Command handlers.
int doCStatusCmd();
int doTStatusCmd();
int doMissDataCmd();
int doDescribeTreesCmd();
int doShowTreesCmd();

// The partition named by MissData's `partition` option for one command.
struct KeptOptionText;
extern KeptOptionText gMissDataPartitionText;

// Appends the internal-node sequences of the tree in the primary tree (last
// optimised) to the active auxiliary output; 0, or 1 on a write error.
int saveReconToFile(DataInfo* data, int treeNumber);

// Character-state plots (plot kind 4 Reconstruct, MPRSets), for commandName.
int charPlot(int plotKind, const char* commandName);
