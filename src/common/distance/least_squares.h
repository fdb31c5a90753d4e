// Fitting the branch lengths of a tree to a distance matrix: ordinary and
// weighted least squares (normal equations solved by Cholesky
// factorisation), non-negative least squares by an active-set method, and
// the scores of the distance criterion (residual sum of squares, minimum
// evolution, balanced minimum evolution), with the fit statistics behind
// the percent standard deviations %SD and g%SD.
//
// Trees are unrooted trees held at a tip (the root tip has one child); tip
// numbers are the rows of the distance matrix.  Edges are the nodes after the
// root in preorder, each standing for the branch to its parent.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;

// Indices of LSData::fitStats.
enum FitStat { kPsdScale = 0, kGpsdScale, kMeanD, kGeoMeanD, kMeanW, kGeoMeanW, kNPosPairs };

struct LSData {
    double** distances;  // lower triangle with diagonal, d(i, j) at [i][j], j <= i (not owned)
    double** weights;    // same shape: pair weights (owned unless userWeights), or null
    double* rhs;         // [edges] crossing sums A'Wd in edge order
    double* lengths;     // [edges] solution
    double* prev;        // [edges] last feasible point of the non-negative fit
    double** normal;     // [edges][edges] A'WA
    double* cholDiag;    // [edges]
    uint8_t* atZero;     // [edges] fixed at zero by the non-negative fit
    TreeNode** edgeNode; // [edges] node of each edge
    uint32_t* pos;       // [ntax] position of each taxon among the fitted tree's tips, or ~0
    double fitStats[7];
    Tree* tree;         // tree fitted by default (not owned)
    double sumWD2;      // sum of w d^2 over the pairs with d > 0
    uint32_t nTreeTips; // tips of the last fitted tree (root's taxon included)
    uint32_t nEdges;    // edges of the last fitted tree
    uint32_t ntax;
    uint32_t nPairs;
    bool weighted;    // weighted least squares
    bool bme;         // objective BME
    bool fastScore;   // the residual may come from the fitted lengths
    bool nonNeg;      // lengths are constrained to be non-negative
    bool partialTree; // the last fitted tree lacks some taxa
    bool userWeights; // weights is the user matrix's
    bool fitFailed;   // the last fit's normal equations could not be solved
};

extern LSData* gLSData;

// The record for a matrix of n taxa, its flags from the distance settings.
// userWts: the user matrix's weights (used with lsWts user), or null.  Null on
// memory failure.
LSData* createLSData(double** distances, double** userWts, Tree* tree, uint32_t n, bool forceUnweighted);
LSData* destroyLSData(LSData* ls); // null allowed; returns null
// Pair weights, sumWD2 and the fit statistics.  0, or 1 after a message.
int prepLS(LSData* ls, bool weightsOnly, bool haveUserMatrix);
// The fit statistics over all pairs, or over the pairs among tree's tips.
void calcNormalizers(const LSData* ls, Tree* tree, double out[7]);

// The tree's score under the objective of the distance settings; the fitted
// lengths are left on the tree (not under BME without wantLengths).  bound:
// an unconstrained score worse than it is returned before the non-negative
// fit.  1e37 with fitFailed set when the normal equations cannot be solved;
// 0 when the user stopped a non-negative fit.
double calcDistanceFitForTree(LSData* ls, Tree* tree, double bound, bool wantLengths);
// The (weighted) residual sum of squares of ls->tree with the lengths it
// carries; never negative.
double lsqScore(LSData* ls, bool shortcut);
// Sum of 2^(1-tau) d over the pairs (tau: edges on the path); with
// writeWeights the BME pair weights go to ls->weights.
double calcBMEscore(LSData* ls, Tree* tree, bool writeWeights);

// k and the two percent standard deviations of a score of tree; iblp, when
// not null, receives the share of the internal branches in the tree length.
// %SD is 0 (not a division by zero) when there are no more positive pairs
// than k.
double percentSD(const LSData* ls, Tree* tree, double score, int* k, double* gpsd, double* iblp);
