// The commands on the trees in memory: getting, generating, rooting, filtering,
// sorting, saving and listing trees.
#pragma once

// Command handlers (those that score the trees, SortTrees, RandTrees,
// AllTrees and Filter, are in search/search_commands.h).
int doGetTreesCmd();
int doLoadConstrCmd();
int doRootTreesCmd();
int doDerootTreesCmd();
int doUserTreeCmd();
int doTreeWtsCmd();
int doTreeInfoCmd();
int doMatrixRepCmd();
int doSaveTreesCmd();
int doMRCALabelsCmd();
