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
// -lnL of a rooted tree at its basal node (the root's only child): from
// node's down array (computed when missing), the state frequencies and the
// rate-category probabilities; a tip-like node gives the frequencies of the
// states its code allows.  kLScoreZeroLike when a site likelihood is below
// 1e-300; kLScoreNotScored after an internal failure.
double evalLikeRooted(TreeNode* node, ModelGroup* group);
// -d lnL/dt and (with second) -d2 lnL/dt2 for the edge of node, with -lnL
// left at 0.  A failure gives (-2, largest double, largest double).
EvalResult evaluateDerivatives(TreeNode* node, ModelGroup* group, bool second);
// Runs the evaluator of the edge with the given mode bits (1 lnL, 2 first
// derivative, 4 second) over all patterns.
EvalResult evaluateEdge(TreeNode* node, ModelGroup* group, int mode);
// -lnL of a tree with the run's fixed branch lengths: its arrays are
// released, then the edge of the root's child is evaluated.
double scoreTreeFixedLengths(Tree* tree, ModelGroup* group);

// Newton steps on one branch.  The arrays at the edge's two ends are
// combined once, per pattern and rate category, in the eigenbasis of the
// model's rate matrix: with P(t) = U diag(exp(lambda_k t)) U^-1 the pattern
// likelihood is sum_q sum_k A_pqk exp(lambda_k r_q t).  After that, -lnL and
// its derivatives at any length of the branch take K x S exponentials and
// three sums of K x S terms per pattern, instead of an edge evaluation.
//
// prepareEdgeSpectrum needs the arrays at both ends in place
// (updateCLforEdge).  It returns false, and the caller evaluates the edge
// instead, when the run has no such form (conditioning on variability,
// several site categories, a rate matrix that cannot be decomposed).  The
// form stays valid until an array at either end changes or is released:
// each evaluation makes its coefficients again from them (or sums those
// it kept, when they are small enough).  With first, the
// same pass over the patterns also gives the derivatives at the current
// length (as evaluateEdgeSpectrum(6)).
bool prepareEdgeSpectrum(TreeNode* node, ModelGroup* group, EvalResult* first = nullptr);
// The values of evaluateEdge for the prepared edge at its node's current
// length (mode bits as there).
EvalResult evaluateEdgeSpectrum(int mode);
// Whether an edge whose coefficients are small enough keeps them for the
// evaluations after the first (on by default; the values are the same
// either way); returns the previous setting and forgets the prepared edge,
// the model's tables kept from it and the decomposition of a closed form.
bool setKeepEdgeCoefficients(bool on);
