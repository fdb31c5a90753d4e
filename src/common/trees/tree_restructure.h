// Operations that change the shape of a working tree in place: rerooting and
// derooting, joining and removing leaves and subtrees, contracting edges,
// removing taxa, the three-taxon and star starting trees, and random
// resolution of polytomies.  They relink records of the tree's own pool and
// never allocate; a new internal node is a free record the caller supplies
// (findFreeNode) or one taken from the pool's free records.  Each clears the
// derived-data flags it invalidates; those that change the root re-point the
// state-set records and re-apply the basal borrowing.  Preconditions are the
// caller's to keep (they are stated per operation); nothing is reported.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;
struct RBSet;
struct RNGState;

// Makes v the root by reversing the path to the old root.  With move, each
// edge record moves with its edge, and v's brlen and support become 0.
Tree* rerootTree(Tree* tree, TreeNode* v, int move);
// Tree held at tip t with basal node b: b becomes the root, t its first child;
// t's edge takes b's former branch length, ranges, work values and support.
void rerootAtFirstFork(Tree* tree);
// Puts the free record r on the edge between v and its parent (the root) and
// makes it the root, with children v then the old root.
void rerootAlongEdge(Tree* tree, TreeNode* v, TreeNode* r);
// Removes the basal bifurcation under a root of two children by merging one
// internal child into the root; the freed record, or null for two tips.
TreeNode* rerootAtInternalNode(Tree* tree);
// Inside a detached binary subtree whose top record has no ancestor, reverses
// the path from v's parent to the top; returns the top record (the caller
// makes it the parent of v and v's former parent).
TreeNode* recRerootBinarySubtree(TreeNode* v, int moveLen, int moveFlags);
// Removes the basal bifurcation of a tree held at the special root and
// reroots at tip t (null: the lowest-numbered tip on the tree).  Returns the
// removed record, or null when the basal node has more than two children.
TreeNode* derootTree(Tree* tree, TreeNode* t, int combine);

// Binary trees: joins leaf into the edge above target through the free record
// w (w's children: leaf, target), keeping the traversal sequence valid; and
// the exact inverse for a leaf that is its parent's first child.
void binConnectLeaf(TreeNode* leaf, TreeNode* target, TreeNode* w);
void binPruneLeaf(TreeNode* leaf);
// Joins the subtree x into the edge above target through w (w's children:
// target, x).
Tree* graftSubtreeToEdge(Tree* tree, TreeNode* x, TreeNode* target, TreeNode* w);
// Removes internal node v; its children take its place in order.  Its branch
// length is dropped.  The traversal sequence stays valid.
Tree* contractInternalEdge(Tree* tree, TreeNode* v);
// Unlinks v from its parent's child list (v keeps its ancestor and subtree).
Tree* pruneChildSubtreeOfBasalNode(Tree* tree, TreeNode* v);
// Removes internal nodes of fewer than two children (branch lengths not combined).
void deleteExtraNodes(Tree* tree);

// Removes the tips whose taxa (map[tip number], identity when map is null)
// are in set; see the source for rerooting, splicing and renumbering.
void pruneTipsetFromTree(Tree* tree, const RBSet* set, const int32_t* map, int renumber);
// Removes the tips whose membership in set (or, with a null set, in bits)
// equals remove.
void induceSubtree(Tree* tree, const RBSet* set, const uint64_t* bits, int remove);

// Starting trees.  make3Tree: root tip a (the special root when a < 0) above
// the internal record numbered n with children u then v.
void make3Tree(Tree* tree, uint32_t n, int32_t a, int32_t u, int32_t v);
// A star of the tips in set (all when null) around the internal record
// numbered m; unrooted stars hang from their first tip.  Returns rooted.
int makeStarTree(Tree* tree, uint32_t n, int rooted, int32_t m, const RBSet* set);
// Resolves every polytomy into random bifurcations.
void dichotomizeTree(Tree* tree, RNGState* rng);
