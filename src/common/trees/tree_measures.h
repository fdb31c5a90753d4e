// Branch lengths, node ages and measures of a working tree: saving and
// restoring all branch lengths around trial changes, rescaling, ages from
// branch lengths and back, path lengths between tips, the centroid, most
// recent common ancestors and groups present on a tree.
//
// saveAllBranchLengths and restoreAllBranchLengths walk the current
// traversal sequence without checking it (the caller validates it first);
// the queries need valid leaf sets (makeAllLeafSets), the centroid also a
// valid tipsOnTree and sequence.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;
struct RBSet;

void zeroAllBranchLengths(Tree* tree);
// Copies the brlen of every node after the root, in traversal order, into
// out (returns the position after the last) or, with null, into each node's
// savedBrlen (returns null).
double* saveAllBranchLengths(Tree* tree, double* out);
const double* restoreAllBranchLengths(Tree* tree, const double* in);
void setBranchLengthsToValue(Tree* tree, double value);
// Multiplies every branch length after the root by factor; a negative factor
// scales the tree to length 1.
void rescaleTree(Tree* tree, double factor);
void setNodeAgesFromBrlens(Tree* tree);
void setBrlensFromNodeAges(Tree* tree, double scale);
double calcPathLength(Tree* tree, int32_t a, int32_t b);
TreeNode* findTreeCentroid(Tree* tree);
TreeNode* findMRCA(Tree* tree, int32_t a, int32_t b);
TreeNode* findMRCAforSet(Tree* tree, const RBSet* set);
TreeNode* isGroupOnTree(const uint64_t* group, Tree* tree);
