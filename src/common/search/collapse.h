// Collapsing of unsupported branches: every internal branch of a tree that
// the current optimality criterion gives no support is contracted, so that
// its two ends become one node.  Searches call it before they store a tree
// (when collapsing is on for the criterion); the Condense command calls it
// with its own parsimony rule.
//
// Under parsimony the rule decides (`PSet collapse`):
//   maxBrlen  the branch is contracted when no most-parsimonious
//             reconstruction puts a change on it;
//   minBrlen  also when some most-parsimonious reconstruction puts no
//             change on it (the final state sets of its ends overlap in
//             every character);
//   ambEqual  only when the final state sets of its two ends are equal in
//             every character.
// Under compatibility (threshold 1) only characters compatible with the tree
// (no steps beyond their minimum) count under each rule.
// Under distance a branch of length exactly 0 is contracted (a negative one
// is kept); under likelihood a branch at the smallest branch length.
// A branch that forms a group of the positive constraint (when asked) is
// never contracted.
//
// The basal branch (the one at the node the tree is held at) is never
// contracted.
#pragma once

#include <cstdint>

struct ConstraintDef;
struct DataInfo;
struct Tree;

// The keep mark of a node's flag word: the branch to its parent is supported.
constexpr uint32_t kNodeKeepEdge = 0x20;

// Branch lengths at or below this are at the lower limit of a likelihood
// fit.
constexpr double kMinLikeBrlen = 1.0e-8;

// Whether the searches collapse trees before storing them under the current
// criterion: parsimony with `collapse` not `no`; likelihood with `lCollapse`
// and no clock; distance with `dCollapse` and `negBrLen=prohibit`.
bool isCollapseOnForCriterion();

// Judges every internal branch of tree (unrooted and held at a tip, or
// rooted) under the current criterion and contracts the unsupported ones.
// positiveConstraint: branches that form a group of the active positive
// constraint are kept; recompute: the state sets are computed afresh (they
// always are: the flag is kept for the callers' sake); reestimate: under
// distance and likelihood the branch lengths are fitted first, by the scoring
// of single trees the caller has prepared (prepareTreeScores), and a tree
// whose lengths cannot be fitted keeps every branch.  Parsimony data must be
// prepared (prepareParsimony).  Returns true when any branch was contracted.
bool collapseUnsupportedEdges(Tree* tree, DataInfo* data, bool positiveConstraint, bool recompute,
                              bool reestimate);

// The same with an explicit parsimony rule (CollapseRule; Condense), marks
// only: every supported internal branch gets kNodeKeepEdge, every other
// internal node has it cleared.  Returns the number of unsupported internal
// branches.
uint32_t checkCollapse(Tree* tree, DataInfo* data, bool positiveConstraint, bool recompute, int rule);

// collapseUnsupportedEdges with the parsimony rule given (Condense).
bool collapseUnsupportedEdgesWithRule(Tree* tree, DataInfo* data, bool positiveConstraint, bool reestimate,
                                      int rule);
// The same keeping the branches that form groups of keep (null: none), for
// searches that hold their constraint themselves.
bool collapseKeeping(Tree* tree, DataInfo* data, const ConstraintDef* keep, bool reestimate, int rule);
