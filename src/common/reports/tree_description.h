// Showing the trees in memory: ShowTrees draws the chosen trees,
// DescribeTrees describes them (diagrams, branch lengths, scores, lists).
#pragma once

struct DataInfo;
struct Tree;

// The tree list shared by ShowTrees and DescribeTrees (entry of gTreeSets).
constexpr int kTreeSetDescribe = 1;

int showTreesCommand();
int describeTreesCommand();

// Loads tree treeNumber of the active tree buffer into tree (unless
// alreadyLoaded), roots it for output and, with wantBrLens, makes sure it
// has branch lengths (user lengths when userBrLens, else the reconstructed
// lengths of the parsimony criterion); balanceRoot splits the
// root edge of an unrooted tree for drawing.  *optimized (may be null)
// receives whether lengths were computed here.  0, or the result of the
// first failing step (the tree is then loaded but not prepared).
int prepTreeForDrawing(Tree* tree, DataInfo* data, int treeNumber, bool alreadyLoaded, bool rootOption,
                       bool wantBrLens, bool userBrLens, bool balanceRoot, bool* optimized);
