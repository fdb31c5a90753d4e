// The likelihood score of a tree: starting branch lengths, branch-length
// optimisation edge by edge (Newton steps or Brent's method) in passes over
// a fixed visit order, the quick three-edge score of stepwise addition,
// standard errors of branch lengths and the zero-length test.
//
// Scores are -ln L (smaller is better).  kLScoreNotScored (1e37) marks a
// tree that was not scored; kLScoreZeroLike (9e36) and above a tree of zero
// likelihood.  Model parameters are held at their working values: every
// call here optimises branch lengths only.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;
struct ModelGroup;
struct ActiveML;
struct ForkInput;

// Full scoring of a tree under the prepared run (initializeML): a rooted
// tree is scored unrooted and re-rooted at the same place before the
// return (its two basal lengths split by the rooting rule unless branch
// lengths are fixed); then the standard errors and the zero-length test
// when asked for.  target: the score a search must beat (kLScoreNotScored:
// none).  Returns -ln L, kLScoreNotScored when the run cannot score or the
// user stopped before the optimisation, 0 when stopped inside it.
double calcTreeLikelihood(Tree* tree, double target);
// Whether the last calcLikeForModelGroup (calcTreeLikelihood) ran its
// optimisation to the end: not rejected by the target (at the approximate
// score or by the passes), not stopped, and without model parameters to
// estimate (which start from the values the last tree left).  Such a score
// and its lengths are those of any later scoring of the same tree with no
// target under the same run.
bool lastTreeScoreComplete();
// Passes over the branches that the branch-length optimisation of the last
// calcTreeLikelihood made (0 when it made none: lengths fixed, model
// parameters estimated, or no passes allowed).
uint32_t lastTreeLengthPasses();
// Starting branch lengths, then branch-length optimisation (or one
// evaluation with fixed lengths).  Stores group->approxLScore and
// group->lastLScore.  The tree must be held at a tip (unrooted form) with
// its visit order built (calcTreeLikelihood and improveBranchLens build it).
double calcLikeForModelGroup(Tree* tree, ModelGroup* group, double target);
// calcLikeForModelGroup on the run's tree and the active group.
double optimizeTreeLikelihood(Tree* tree, ActiveML* run, double target);
// -ln L for the current branch lengths.  Unless keepCLAs, every array of the
// tree is released before and after.  0 when the user stopped.
double calcLForCurBranchLens(Tree* tree, bool keepCLAs);

// The pass loop.  target and currentL: kLScoreNotScored for none.
// fixedNode: number of a node whose branch is held at length 0 (-1 none).
// Out arguments (each may be null): passes made, the two rejected flags
// (both set when the passes stopped because the target cannot be reached),
// the smallest branch length after the last pass.  Returns -ln L, 0 when the
// user stopped.
double optimizeBranchLensOneDim(Tree* tree, ModelGroup* group, double target, double currentL,
                                int32_t fixedNode, uint32_t* passes, uint8_t* rejected1, uint8_t* rejected2,
                                double* minLen);

// After node n's branch was handled in a pass over the visit sequence: the
// arrays that no later edge of the pass can use go back to the pool, so
// that at most ntax + 2 are in use.  With wholeSubtrees (lengths changed)
// the arrays inside finished subtrees go too, since they are stale.
void releasePreorderCLAs(ModelGroup* group, TreeNode* n, bool wholeSubtrees);

// Objective of the Brent alternative (MinFxn1D): data points at a
// BranchLenObjective.  The length is clamped below at minBrLen for a
// tip-like edge and at 0 otherwise (written back), stored as the node's
// length, and the edge is evaluated with the arrays in place.
struct BranchLenObjective {
    ModelGroup* group;
    TreeNode* node;
};
double calcLForThisBranchLen(double* brlen, void* data);

// The visit order: a preorder from the root's child in which the subtree
// holding the lower taxon indices comes first.  Built by calcTreeLikelihood
// and improveBranchLens; valid until the topology changes.
void buildVisitSequence(Tree* tree);
// The nodes of the visit sequence in order (the root's child first); empty
// before the first build.
const TreeNode* const* visitSequence(uint32_t* count);

// The distances of the least-squares starting lengths are computed again
// (the data, the model or the run changed).
void forgetStartingDistances();

// One optimisation of all branch lengths from their current values, no
// target (stepwise addition).
void improveBranchLens(Tree* tree);
// -ln L of the tree with tip joined to X's edge through the free record
// spare, optimising the three edges at the join (at most three cycles).  The
// tree, its branch lengths and its arrays are left exactly as they were.
// 0 when the user stopped.
double calcLScoreWith3EdgeOpt(TreeNode* tip, TreeNode* x, TreeNode* spare);

// The branch joining two sides given by their arrays (or one tip), outside
// any tree: -ln L of the tree they make with the branch at *length, after
// Newton steps on that length as the branch-length passes take them (from
// *length, per-edge tolerance tol) when optimise is set; *length takes the
// length reached.  kLScoreNotScored when it cannot be computed (two tips,
// or an input missing); 0 when the user stopped.  Without wantScore only
// the length is wanted: 1 stands for the score.
double scoreBranchBetween(ModelGroup* group, const ForkInput& a, const ForkInput& b, double* length,
                          bool optimise, double tol, bool wantScore = true);

// Standard errors and the zero-length test, computed by calcTreeLikelihood
// when asked for (setNeedBrlenStdErr).  Both are kept with the edge record
// of a node (they move with the edge when the tree is rerooted).
void setNeedBrlenStdErr(bool on);
bool needBrlenStdErr();
// The standard error of the node's branch length; -1 when it cannot be
// computed.
double getBrLenStdErr(const TreeNode* node);
// -ln L with the node's branch at length 0 minus the optimal -ln L.
double getZeroLenDelta(const TreeNode* node);
// 0, or the zeroLenTest setting (1 full, 2 crude) after the last
// calcTreeLikelihood made the test.
int didZeroLenTest();
// Complete likelihood evaluations since the last calcTreeLikelihood began.
uint32_t numLikeFxnEvals();
