// Likelihood scores of rearranged trees computed from the arrays of the tree
// they come from, for the branch swapping of a likelihood search.
//
// The tree swapped (the anchor) is an unrooted binary tree given as an
// adjacency table: tips 0..n-1, internal nodes n..2n-3, three neighbours per
// internal node, one per tip; its branch lengths are those its scoring left
// on a Tree whose node of id v is tree->tips + v.  Anchoring computes the
// conditional-likelihood array of every node towards each of its neighbours
// (the likelihoods of the part of the tree on the node's side of that
// branch).
//
// A rearrangement cuts the branch x-y, takes x out of x's side (its two other
// branches joining into one) and y out of y's side, and joins them again by
// putting x into a branch of x's side and y into a branch of y's side (NNI,
// SPR and TBR are all of this form).  Its score here is -ln L of the
// rearranged tree with every branch at its anchor length except the three at
// each join: a branch that x (or y) enters is split into halves, and the
// branch x-y is optimised (Newton steps) from its anchor length.  A part of
// the tree that the cut did not touch keeps its arrays; the arrays of a
// side towards the cut are computed once per cut, each from its neighbour's.
//
// The arrays depend on the model and the lengths at anchoring: anchor again
// whenever either changes (rearrForget drops the anchor).
#pragma once

#include <cstdint>
#include <vector>

struct ModelGroup;
struct RearrScorer;
struct Tree;

// One rearrangement of the anchor.  x and y: the ends of the cut branch;
// (xa, xb): the branch of x's side that x enters, a branch of the anchor
// or, for x's own place, its two other neighbours (either order); xb = -1
// when x is a tip (its side is the tip alone).  The same for y.  renamed:
// the tree the move is built into names y by ya's id and ya by y's (the
// same tree; only rearrLengthsOnTree reads it).
struct RearrMove {
    int32_t x, y;
    int32_t xa, xb;
    int32_t ya, yb;
    bool renamed = false;
};

// Null on memory failure (reported).  n >= 4 tips.
RearrScorer* createRearrScorer(uint32_t n);
RearrScorer* destroyRearrScorer(RearrScorer* s); // null allowed; returns null

// Anchors the scorer on the tree the table adj (3 entries per node) gives,
// with the branch lengths of tree's nodes, under the active likelihood run.
// 0, or 1 when its arrays could not be had (reported when memory failed);
// without an anchor every score is 1e37.
int rearrAnchor(RearrScorer* s, const int32_t* adj, Tree* tree);
void rearrForget(RearrScorer* s);
bool rearrAnchored(const RearrScorer* s);

// -ln L of the rearranged tree as described above (1e37 when there is no
// anchor or the move is not one of the anchor; 0 when the user stopped).
double rearrScore(RearrScorer* s, const RearrMove& move);
// Gives the branches of tree, the rearranged tree of the move scored last
// by rearrScore built with the anchor's node ids (tree->tips + v), the
// lengths that score left them: the anchor's, the joined branches the sum
// of their two parts, the branches at the joins as optimised (with
// move.renamed, the ids of y and ya exchanged in tree).  False (the
// lengths untouched or partly set) when move is not the one scored last or
// the tree does not fit it.
bool rearrLengthsOnTree(RearrScorer* s, const RearrMove& move, Tree* tree);
// Marks the branches of tree (the rearranged tree of the move, as
// rearrLengthsOnTree takes it) that meet a node at the end of a branch the
// move changed: x, y, the ends of the branches they entered and of those
// they left.  near gets one entry per node record of tree, 1 for the
// branch of tree->nodes + i.
void rearrChangedBranches(const RearrScorer* s, const RearrMove& move, const Tree* tree,
                          std::vector<uint8_t>* near);
// While on, the likelihood traversal of tree (the rearranged tree of the
// move, as rearrLengthsOnTree takes it) takes the anchor's arrays of the
// parts of tree that are parts of the anchor with every branch at its
// anchor length, instead of computing them (setClaLender): the scoring of
// the candidate computes only the arrays of the parts the move or the
// optimisation changed.  Off before the anchor or tree changes.
void rearrLendArrays(RearrScorer* s, const RearrMove& move, const Tree* tree, bool on);
// The same with every length as described and the branch x-y at its anchor
// length, not optimised: the score of one definite tree.  The move scored
// last by rearrScore stays the one rearrLengthsOnTree takes.
double rearrScoreFixed(RearrScorer* s, const RearrMove& move);
// An estimate of the score rearrScoreFixed gives the move, made without
// the fork at y's join (estimateForkEdge, ml_condlike.h), and a distance
// from it within which that score lies (twice the one proved there).  False
// when there is none: y stays at its place or is a tip, or the run has no
// such estimate.
bool rearrEstimateFixed(RearrScorer* s, const RearrMove& move, double* estimate, double* within);
// The lengths rearrScoreFixed gives the branches at x's join: the part of
// (xa, xb) next to xa and the part next to xb (x's own place: its anchor
// lengths), and the branch x-y.  For tests.
void rearrJoinLengths(RearrScorer* s, const RearrMove& move, double* xaLen, double* xbLen, double* yaLen,
                      double* ybLen, double* xyLen);
