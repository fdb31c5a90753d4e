// Optimising a working tree for output under the current criterion: its
// score, its rooting for output (outgroup, Lundberg or midpoint) and the
// criterion's reconstruction of it, recorded as the tree last optimised.
#pragma once

struct DataInfo;
struct Tree;

// Scores the tree under the current criterion (unless keepBrlens), roots an
// unrooted tree for output by the rooting method and lets the criterion
// reconstruct it as rooted: under parsimony the states with the `opt`
// setting, written as each node's brlen, minBrlen and maxBrlen; under
// distance and likelihood the fitted lengths stay.  With keepBrlens the
// tree's own branch lengths are kept and nothing is scored.  report prints
// the ties of Lundberg rooting and the outgroup note.  0 success, 1 failure
// (reported), 2 stopped by the user.  (Also declared for the tree code in
// trees/tree_services.h.)
int optimizeAndRootTree(Tree* tree, DataInfo* data, int treeNumber, bool report, bool keepBrlens);
// The same with the criterion's score bounds brought up to date and the
// status line managed; 1 also when no valid score was recorded.
int optimizeTreeUsingCurrentSettings(Tree* tree, DataInfo* data, int treeNumber, bool keepBrlens);
