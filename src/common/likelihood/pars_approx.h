// Parsimony-based approximations for likelihood: one most-parsimonious
// reconstruction on the tree (as many unchanged edges as possible) turned
// into starting branch lengths by a distance correction under the model's
// frequencies and gamma shape; the state-pair change counts over all edges,
// from which the ti/tv ratio and the nucleotide rate matrix start; and
// estimates of the gamma shape from the distribution of parsimony change
// counts over sites.
//
// State sets are bit-packed: with n states a pattern takes an n-bit slot and
// a 64-bit word holds 64/n patterns.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;
struct ModelGroup;
struct Model;

struct ParsApproxData;

// Starting lengths of the approximation: an edge without a pattern that has
// one state at both ends gets kParsApproxNoDataLen; otherwise the corrected
// distance, kept within [4 minBrLen, kParsApproxMaxLen] (an undefined or
// larger distance gives kParsApproxMaxLen).
constexpr double kParsApproxNoDataLen = 0.1;
constexpr double kParsApproxMaxLen = 2.0;
// Shape estimates at or above this value print as "infinity" and are
// returned as it.
constexpr double kShapeInfinity = 500.0;
// The method-of-moments estimate when the variance does not exceed the mean
// (printed as undefined).
constexpr double kShapeMomentsUndefined = 200.0;

// The workspace of the group (null when none was built).
ParsApproxData* getParsApprox(const ModelGroup* group);
// Builds the workspace for the group's patterns and the tree's node pool:
// 0, or 1 after a memory error (nothing is kept).
int allocInitParsApprox(ModelGroup* group, Tree* tree);
void deallocParsApprox(ModelGroup* group);
// Reconstructs on the tree (held at a tip, or rooted at the special root)
// and, with setBrLens, sets the starting branch lengths; with alwaysCount the
// pair counts are accumulated whatever the run's starting values.
// useVisitSeq takes the nodes in the visit order of the branch-length passes
// (when one is built for the tree).  0; 1 when there is no workspace; 2 when
// the user stopped (no length is set then).  The passes and cuts run on the
// likelihood tasks of the run, each over its own words of sets, and give the
// same lengths on any number of them.
int calcParsApprox(Tree* tree, ModelGroup* group, bool alwaysCount, bool setBrLens, bool useVisitSeq);
// Whether a cutting round after the first recomputes only the words of sets
// holding a pattern the round before cut, with the patterns of whole-number
// weights held grouped by weight (the factory way), or every word with the
// patterns in the data's order; both give the same lengths and counts.  The
// grouping is chosen when a workspace is built.  Returns the previous
// setting.
bool setParsApproxIncrementalRounds(bool on);
// The weight of (descendant state i, ancestor state j) pairs over all edges,
// n x n row-major, from the last call that counted; null without workspace.
const double* getParsApproxPairCounts(const ModelGroup* group, uint32_t* n);

// The gamma shape estimated from the parsimony change counts of the sites on
// the tree (negative-binomial fit), at most kShapeInfinity; with print, the
// distribution and the three estimates.  0 when the workspace holds no
// pattern or the user stopped.
double approxGammaShape(Tree* tree, ModelGroup* group, Model* model, bool print);
// The five rates AC, AG, AT, CG, CT relative to GT from 4 x 4 pair counts,
// through the logarithm of the divergence matrix.  With print the Q and R
// matrices are listed.  rates may be null.  0, or 1 when the logarithm
// failed (rates then all 1 when the model's rate matrix is estimated).
int approxSubstPattern_Dna(Model* model, const double* pairCounts, bool print, double* rates);

// The three shape estimates of a change-count histogram h[0..K] on N edges
// (exposed for tests): method of moments, negative binomial, Yang-Kumar
// (with the model's rate categories; the model's rate record is changed).
struct ShapeEstimates {
    double mean, variance;
    double moments;  // kShapeMomentsUndefined when variance <= mean
    double sullivan; // at most kShapeInfinity
    double yangKumar;
};
int estimateShapes(const double* hist, uint32_t K, uint32_t nEdges, Model* model, bool withYangKumar,
                   ShapeEstimates* out);
