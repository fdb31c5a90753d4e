// Site likelihoods and site rates: the likelihood of every site pattern on a
// tree whose branch lengths and model parameters are already optimised, and
// one relative rate per pattern estimated by maximum likelihood with the tree
// held fixed.
//
// Both work on the tree held at a tip (the unrooted form the engine scores):
// the pattern likelihoods are taken across the edge between the root tip T
// and its neighbour R from R's down array, so a pattern's likelihood is
//   L_inv + e^g * sum_i sum_j M_i[h][j] * CL_i(R)[j]
// with M_i the pi- and category-weighted transition matrix of rate category
// i for R's edge, h T's state code, g R's log rescaler and L_inv the pattern's
// invariable-site likelihood.
#pragma once

#include <cstdint>

struct DataInfo;
struct ModelGroup;
struct Tree;

// Fills siteLikes[p] with the likelihood (not its logarithm) of pattern p,
// and categLikes (may be null) with one row per pattern: the invariable-site
// part at slot 0 when the model has invariable sites, then at the following
// slots each rate category's contribution (weighted by the category's
// probability and the stationary frequencies, unscaled).  A rooted tree is
// first held at a tip (its basal lengths joined).  Every array of the tree
// goes back to the pool before the return.  The name is the engine's.
void calcSiteLikehoods(ModelGroup* group, Tree* tree, double* siteLikes, double** categLikes);
// As above, and siteLnL (may be null) receives ln L of each pattern, which
// stays exact where the likelihood itself underflows to 0 (-infinity only
// for a likelihood that is truly 0).  0, or 1 when the arrays or matrices
// could not be had (reported).
int calcSiteLnLikes(ModelGroup* group, Tree* tree, double* siteLikes, double* siteLnL, double** categLikes);

// Estimates and prints one rate per site pattern (the table "Site Rate ln L"
// over the included characters, then "-lnL with estimated rates").  The
// tree's branch lengths are multiplied by the rate; the model and the
// pattern weights are left as they were.  0; 1 when its work arrays cannot
// be allocated; 2 when the user stopped it (nothing printed).
int estimateSiteRates(ModelGroup* group, Tree* tree, DataInfo* data);

// The objective of the refinement: block is a SiteRateObjective; sets the
// run's global rate scaler to exp_safe(*logRate) and returns -ln L of the
// block's pattern alone.
struct SiteRateObjective {
    ModelGroup* group;
    Tree* tree;
    uint32_t pattern;
};
double calcLForThisRate(double* logRate, void* block);

// -ln L of pattern p alone on the tree at its current branch lengths (as
// getBranchLen gives them), by its own pruning pass under the model of its
// subset when a model partition is in force; the tree's arrays are not
// touched.  kLScoreZeroLike (9e36) when the likelihood is 0.
double patternNegLnL(ModelGroup* group, Tree* tree, uint32_t p);
// The same for any column: tipMasks[taxon] is the set of states (bit s =
// state s) that tip taxon shows; the invariable-site part is pinv times the
// frequencies of the states every tip allows.  Under a model partition the
// column belongs to no subset: its probability is the mean of the subsets'
// probabilities weighted by their shares of the included pattern weight.
double columnNegLnL(ModelGroup* group, Tree* tree, const uint64_t* tipMasks);

// The rates of the grid that seeds the refinement: 0, then 0.1 * 2^i for
// i = 0 .. 10 (twelve values up to 102.4).
constexpr int kSiteRateGridSize = 12;
double siteRateGridValue(int i);
