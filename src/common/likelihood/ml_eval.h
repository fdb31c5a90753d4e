// Edge evaluation: the log-likelihood of the tree and its first and second
// derivatives with respect to the length of one edge, from the
// conditional-likelihood arrays at the edge's two ends.
#pragma once

#include "src/common/likelihood/ml_kernels.h"

struct ModelGroup;
struct TreeNode;
struct Tree;

// Score of a tree not scored (failed or stopped).
constexpr double kLScoreNotScored = 1e37;
// -lnL from this value on marks a tree of zero likelihood ("Infinite").
constexpr double kLScoreZeroLike = 9e36;

// -lnL of the tree evaluated across the edge between node and its
// ancestor (the missing arrays are computed first).  An unusable site
// likelihood gives kLScoreZeroLike; an internal failure kLScoreNotScored.
double evalLikeUnrooted(TreeNode* node, ModelGroup* group);
// -d lnL/dt and (with second) -d2 lnL/dt2 for the edge of node, with -lnL
// left at 0.  A failure gives (-2, largest double, largest double).
EvalResult evaluateDerivatives(TreeNode* node, ModelGroup* group, bool second);
// Runs the evaluator of the edge with the given mode bits (1 lnL, 2 first
// derivative, 4 second) over all patterns.
EvalResult evaluateEdge(TreeNode* node, ModelGroup* group, int mode);
// -lnL of a tree with the run's fixed branch lengths: its arrays are
// released, then the edge of the root's child is evaluated.
double scoreTreeFixedLengths(Tree* tree, ModelGroup* group);
