// Rooting of unrooted trees by the outgroup (basal polytomy, paraphyletic
// or monophyletic outgroup), the split of the basal branch between the two
// children of a new root, and the conversion of every tree in memory from
// unrooted to rooted or back (RootTrees, DerootTrees).
//
// Lundberg and midpoint rooting need the parsimony reconstructions and the
// optimised branch lengths of later subsystems; until those exist they are
// refused with a plain error.
#pragma once

#include <cstdint>

struct DataInfo;
struct Tree;
struct TreeNode;

// Roots an unrooted tree in place by the outgroup: 0, or 1 when the rooting
// method is one that cannot be used yet (reported).  report prints the note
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

// Whether the rooting method may be used for rooted output now: 0 yes; 1 no
// (reported).  Lundberg and midpoint are refused until they are built.
int checkRootingOption(const DataInfo* data);

// The bodies of the RootTrees and DerootTrees commands.
int rootTreesCommand();
int derootTreesCommand();

// Set when a tree of the last conversion could not be rooted with a
// monophyletic ingroup.
extern bool gIngroupNotMonophyletic;
