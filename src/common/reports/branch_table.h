// The branch-length and link table of a tree (DescribeTrees, and the trees
// that neighbor joining and UPGMA build).
#pragma once

struct DataInfo;
struct Tree;

// Prints, for every branch of tree (its preorder sequence current), the
// node, the node it connects to and its length x scale, with the columns of
// the criterion (0 parsimony: possible ranges; 2 distance: clustering levels
// of a rooted tree; INT_MAX or userBrLens: the user's lengths).  treeNumber 0
// selects the initial-and-final table (pathLen holds the initial lengths).
// With the DescribeTrees setting brLens=sumOnly only the sum is printed.
void showLinks(Tree* tree, DataInfo* data, int treeNumber, bool userBrLens, double scale, int criterion);
