// pASTRAL: a species tree assembled from the quartet topologies that the
// gene trees in memory display.
#pragma once

struct AgeTree;
struct QwtData;

// Adds weight 1 to every quartet topology the tree displays (a binary tree
// resolves all its quartets; in a tree with polytomies a quartet whose
// deepest node holding two or more of its taxa holds three or four is left
// out).  0, or 1 when the weights could not grow.
int addQuartetVotes(const AgeTree& tree, bool binary, QwtData* qwt);
