// The LScores command and its output: the record of one run, the per-tree
// scoring loop, the scores table with its parameter estimates, the site
// likelihood tables and the score file (a heading line, one line per tree
// and, with site likelihoods, one line per character).
#pragma once

#include <cstdint>

struct DataInfo;
struct ModelGroup;
struct NexObj;
struct ProgData;
struct SetPtn;
struct Tree;

// `byPartition` of LScores: the character partition whose subsets are scored
// one at a time, or null (given anew with each command).
extern NexObj* gLScoresPartition;

// The record of one LScores run.  Estimate stores are [model][tree] (or
// [model][entry][tree]); a store is null when no active model estimates
// that parameter.  Tree indices run over the listed trees in list order.
struct LScoresData {
    double** tratioEst;     // ti/tv ratio
    double** shapeEst;      // gamma shape
    double** pinvEst;       // proportion of invariable sites
    double** relRateEst;    // relative rate of each model
    double* rateScalerEst;  // global rate scaler
    double*** rmatrixEst;   // rate-matrix entries, N(N-1)/2 rows
    double*** freqEst;      // state frequencies, N rows
    double*** siteRateEst;  // site-specific rates
    uint32_t nRmatrixRows;  // rows of each rmatrixEst[m]
    uint32_t nFreqRows;     // rows of each freqEst[m]
    uint32_t nSiteRateRows; // rows of each siteRateEst[m]
    Tree* tree;             // the working tree
    ModelGroup* modelGroup; // the active model group
    SetPtn* partition;      // the partition of `byPartition`, or null
    const char* subsetName; // name of the subset being scored, null without a partition
    int32_t* treeNumbers;   // [tree] 1-based numbers in the tree buffer
    uint32_t* order;        // tree indices by increasing -lnL while a subset is reported, else null
    double* scores;         // [tree] -lnL; kLScoreZeroLike for zero likelihood
    double** siteLnL;       // [tree][pattern] ln L of each pattern; kLScoreZeroLike below 1e-300
    double** categContrib;  // [tree * nPatterns + pattern][category] likelihood of each rate category; -1 not
                            // computed
    ProgData* progress;     // progress record of the run
    double *aic, *aicc, *bic;
    double bestScore;  // smallest -lnL of the subset (1e37 when none)
    double worstScore; // largest finite -lnL of the subset (0 when none)
    int32_t prevCriterion;
    uint32_t nTrees;
    uint32_t nModels;
    uint32_t nPatterns; // columns of each siteLnL row
    int32_t bestTree;   // index of bestScore, -1 when none
    uint32_t nCategories;
    int32_t nModelParams;
    int32_t columnWidth, labelWidth;
    int32_t lnlDigits, lnlDecimals;
    bool sortByScore;
    bool multiModel;
    bool zeroLikeFound;
    bool invarSlot; // the first category slot holds the invariable sites
};

// The scoring routine of the loop: -lnL of the tree with what the settings
// ask optimised.  Replaceable so that the loop can be driven without the
// engine (the scorer given null restores the engine's).
using LScoresTreeScorer = double (*)(Tree* tree, ModelGroup* group);
LScoresTreeScorer setLScoresTreeScorer(LScoresTreeScorer scorer);

// Scores every listed tree into the record; nScored receives the number of
// trees scored.  0, 1 on an error already reported, 2 when the user stopped.
int calcLScores(LScoresData* lscd, DataInfo* data, Tree* tree, uint32_t nTrees, uint32_t* nScored);
// Allocates the estimate stores the active models need; 0, or 1 when memory
// ran out.
int allocLscParam(LScoresData* lscd, uint32_t nModels, uint32_t nColumns);
void freeLscParam(LScoresData* lscd);
// Orders two doubles increasingly (qsort comparison).
int compareLScores(const void* a, const void* b);

// ---- site likelihoods ------------------------------------------------------------
// Likelihood (not its log) of every pattern of the group on the tree into
// siteL [nPatterns], after the tree was scored; with categ, also each rate
// category's contribution (categ[p][slot], the invariable slot first when
// the group has invariable sites).  lnL receives ln L of each pattern (the
// likelihood may underflow where its log does not).  0, or 1 on failure.
int calcSiteLikelihoods(ModelGroup* group, Tree* tree, double* siteL, double* lnL, double** categ);

// ---- output ------------------------------------------------------------------------
// Copies the active models' current estimates into column t of the stores.
void storeParamEstimatesForOutput(LScoresData* lscd, uint32_t t);
// Writes the estimates of column t back into the models, then shows them
// (window) and/or writes them as score-file fields ending the line (file).
void outputParamEstimates(LScoresData* lscd, bool toWindow, bool toFile, uint32_t t);
// The scores table of the first nShown trees (in `order` when sorting) and,
// with site likelihoods, their site tables.  2 when the user stopped, else 0.
int showTreeScores(LScoresData* lscd, DataInfo* data, uint32_t nShown, double worst);
int showSiteLikelihoods(LScoresData* lscd, DataInfo* data, uint32_t t);
// Score file: the heading line; the line of tree t (with site likelihoods,
// followed by its site lines from the pattern likelihoods siteL).  Each
// returns the writer's error state.
int scoreFileHeadings(LScoresData* lscd);
int writeTreeScoreLine(LScoresData* lscd, uint32_t t);
int writeSiteLikesToFile(LScoresData* lscd, DataInfo* data, const double* siteL, uint32_t t);
