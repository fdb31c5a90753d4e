// Rooting of unrooted trees by the outgroup (basal polytomy, paraphyletic
// or monophyletic outgroup), the split of the basal branch between the two
// children of a new root, and the conversion of every tree in memory from
// unrooted to rooted or back (RootTrees, DerootTrees).
//
// Lundberg and midpoint roots are found by the optimisation of the tree
// (parsimony reconstructions, optimised branch lengths), which then places
// the root on the chosen branch here.
#pragma once

#include <cstdint>

struct DataInfo;
struct Tree;
struct TreeNode;

// Roots an unrooted tree in place by the rooting method (outgroupOnly: by
// the outgroup): 0, 1 after an error, 2 when the user stopped.  report prints the note
// on an ingroup that cannot be monophyletic; keepLengths splits the basal
// branch by the split rule.  The tree's root is then the root found (not the
// special root node).
int rootTree(Tree* tree, DataInfo* data, int treeNumber, bool report, bool outgroupOnly, bool keepLengths);

// x plus the longest sum of branch lengths from node down to a tip.
double getAdvancement(const TreeNode* node, double x);
// The parts of a basal edge of length x next to a (child side) and b
// (parent side).
void distributeBasalBranchLength(double x, const TreeNode* a, const TreeNode* b, double* partA,
                                 double* partB);
// Records (and with split, splits) the root edge of an unrooted tree;
// setNodes writes the parts into the nodes.  The edge's parent end, or null
// for a rooted tree.
TreeNode* setBrlensForRootChildren(Tree* tree, bool split, bool setNodes);

// Converts every tree in memory from unrooted to rooted or back, into a
// copy of the buffer that replaces it only when every tree is done.  0, or
// 1 after an error (the trees in memory are then unchanged).
int rootDeroot(Tree* tree, DataInfo* data);

// Whether the rooting method may be used for rooted output now, asking to
// change to outgroup rooting (or, for midpoint rooting under parsimony, to
// MINF optimisation) where it cannot: 0 yes (possibly after a change); 1 no.
int checkRootingOption(const DataInfo* data);

// Roots the unrooted tree on the branch above child (as the tree hangs now):
// the branch becomes the root edge and a free record the root between its
// two ends.  keepLengths splits the branch's length between them.  0, or 1
// when the tree has no free record.
int placeRootOnBranch(Tree* tree, DataInfo* data, TreeNode* child, bool keepLengths);

// The bodies of the RootTrees and DerootTrees commands.
int rootTreesCommand();
int derootTreesCommand();

// Set when a tree of the last conversion could not be rooted with a
// monophyletic ingroup.
extern bool gIngroupNotMonophyletic;
