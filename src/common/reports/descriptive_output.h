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
// Chosen from a menu, the plot's dialog sets the characters, the trees and
// the kind of plot (commandName then follows the kind).
int charPlot(int plotKind, const char* commandName);
// The kind of plot last shown (or chosen in the dialog): the character
// changes (Reconstruct) or the possible state assignments (MPRSets).
extern bool gChangePlot;
// The characters and trees the plots show, kept between commands (null
// until a plot has made them; the plot makes them before its dialog opens).
struct RBSet;
struct PlotSelections {
    RBSet* chars;
    RBSet* trees;
};
PlotSelections plotSelections();
