// What the data set calls in the subsystems built on it.
//
// The data set owns the tree buffer and every derived structure of the
// analyses, so freeing, deleting taxa or characters and changing weights or
// types must reach upward: trees are pruned, prepared parsimony data is
// dropped, models are reinitialised.  Those calls are declared here, grouped
// by the folder that defines them, with their contracts; the data sources
// include this header and never an engine's own header.  The calls are direct
// (no registries of function pointers).
#pragma once

#include <cstdint>

struct DataInfo;
struct FreqDist;
struct NexObj;
struct RBSet;
struct Tree;
struct TreeBuf;
struct TreeNode;
struct TransTable;

// ---- trees/: the tree buffer, working trees and the translation table -------
// The data set owns the tree buffer and the primary tree, and deleting taxa
// prunes the trees in memory, so data/ and trees/ call each other: that
// cycle is real, and the data set reads the trees' own headers for it.
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/trans_table.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_services.h"
#include "src/common/trees/tree_status.h"

// ---- parsimony/pars_data.cpp: prepared parsimony data -----------------------

// Levels of pending parsimony preparation: the next preparation redoes at
// least this much.
enum ParsPrepLevel : int {
    kParsPrepNone = 0,       // ready
    kParsPrepWeights = 1,    // weights and handlers
    kParsPrepNodeSets = 2,   // node sets and tips
    kParsPrepFullRepack = 3, // the whole packing
};
int getParsPrepLevel(); // ParsPrepLevel
// `PSet gapMode` and `msTaxa` (kGapMode..., kMsTaxa... of data_info.h).
int parsGapMode();
int parsMsTaxa();
// Raises the pending parsimony preparation level to at least `level`.
void setNeedParsPrep(int level);
void deallocPackedParsData(DataInfo* data);
void resetParsScoreOptions();
int updateParsScoreType(int x);
void deallocParsWeights(DataInfo* data);
int initParsWeights(DataInfo* data); // 1 on memory failure
// Reweight: the fit of every character to the trees in memory (loaded in
// turn into tree) becomes its weight; 0, or 1 after an error (the caller
// restores the weights).
int setFitWts(DataInfo* data, Tree* tree);
// The most-parsimonious state set of character c at node, and the state the
// optimisation (ACCTRAN, DELTRAN, MINF) assigned there, on the tree last
// optimised (all bits: unknown).
uint64_t getMPRStateSet(const TreeNode* node, int c);
uint64_t getAssignedStateSet(const TreeNode* node, int c);
const char* parsCharSymbols(const DataInfo* data, int c); // null when none
// The number of states of character c in the prepared parsimony data, or -1
// when none are prepared.
int getParsCharNStates(const DataInfo* data, uint32_t c);

// ---- parsimony/pars_checks.cpp: the format of parsimony scores --------------
// The tree scores (trees/tree_scores.cpp) print and compare parsimony scores
// as the parsimony settings and data make them.

// Some included weight is not an integer, Goloboff weighting or profile
// parsimony is on, or a step matrix has real-valued costs.
bool parsimonyScoreIsRealValued(const DataInfo* data);
// Decimals of scores and lengths, the real-valued flag and scoreEpsilon.
void setParsDecimals(DataInfo* data);
bool haveUnknownExtraLength();
// The settings' facts: scores are real numbers (`realValued`); scores are
// fits stored negated (Goloboff weighting or profile parsimony without a
// threshold); decimals of scores and of tree lengths.
bool parsScoresRealValued();
bool parsScoresAreFits();
int parsScoreDecimals();
int parsLengthDecimals();
// The rounding step of real-valued scores of the prepared data (0 without).
double parsScoreEpsilon(const DataInfo* data);

// ---- search/criteria.cpp: the optimality criterion --------------------------

#include "src/common/data/criterion.h"
int getOptimalityCriterion(); // OptimalityCriterion
// Sets the criterion and returns the previous one; with apply, also performs
// the criterion-change steps (the last optimised tree is forgotten, parsimony
// re-prepared, the score format set).
int setOptimalityCriterion(int criterion, bool apply);
// Parsimony searches include the ancestor (`includeAnc`).
bool searchIncludesAncestor();
// Sets the score-valued options to 0 (no limit): the searches' `keep`, the
// `chuckScore` of HSearch, the `upBound` of BandB and the score bounds of
// Filter.  Scores of earlier trees stop being comparable when a new data set
// is read, the criterion changes or parsimony scoring changes, so a limit set
// for them must not carry over.
void zeroScoreOptions();

// ---- search/constraints.cpp: constraint definitions -------------------------

void deallocAllConstraints();

// ---- distance/: distance matrices and settings ------------------------------

void deallocDistanceData();
void markUserDistancesForTaxa();
bool isStandardDistanceOnData(const DataInfo* data); // distance_settings.cpp
// Of a distance type (999: the current `DSet` distance): it is maximum
// likelihood; computing it reads the site patterns.  distance_settings.cpp
bool isMLDistType(uint32_t type);
bool distanceNeedsSitePatterns(uint32_t type);
// The computed distance matrix is no longer valid.
void invalidateDistances();
void destroyPairDiffTaxonSet(); // pair_diff.cpp: the taxon set of PairDiff

// ---- likelihood/likelihood_data.cpp: the likelihood engine ------------------

void disposeLikelihoodData(bool keepModels);
// The prepared likelihood data, the last ML distances and the last
// reconstruction are no longer valid; the last optimised tree is forgotten.
// (Also called by the option readers of models/ when a setting the run was
// built on changes.)
void invalidateMLprep();
bool reconstructingByLikelihood();
// The likelihood state set of character c at node (all bits: unknown).
uint64_t getMLStateSet(const TreeNode* node, int c);
void invalidateSitePatterns(DataInfo* data);
// Sets up the likelihood run for the active data set on tree (withLengths:
// the caller wants starting branch lengths; the settings may ask for them
// too).  0, 1 after an error
// (reported), 2 when the user stopped.
int prepareLikelihoodRun(Tree* tree, bool withLengths);
// Ends the likelihood run, if any; the settings stay.
void disposeLikelihoodRun();
// Sets up the likelihood run for maximum-likelihood distances of the active
// data set (no tree, no branch-length optimisation, taxa without data
// allowed).  0, 1 after a reported error, 2 when the user stopped.
int prepareLikelihoodRunForDistances();

// ---- models/: likelihood models and settings ---------------------------------

// Likelihoods are conditioned on character variability (`condVar` not "no",
// no constant included character) and the data are standard data, so the
// Mkv model divides each likelihood by the probability of a variable
// character.  Other data types conditioned on variability keep undivided
// likelihoods.
bool forcingMkv(DataInfo* data); // ml_settings.cpp
// The model list (model_list.cpp).
const char* mlModelSymbols(); // null when none
void destroyModelList();
int createModelList(); // 1 on memory failure
void resetSiteSpecRates();
void markModelsForReinit();
void deallocAllModelGroupData();
// A character partition is being freed; when it is the one named for
// site-specific rates, rates return to equal.
void releaseSiteRatesPartition(const NexObj* partition);

// ---- consensus/resampling.cpp -----------------------------------------------

void resetResampleReplicateCount();

// ---- consensus/freq_dist.cpp: frequency distributions (NSFilter) ------------
// A value histogram of capacity values in classes classes (integer bounds
// unused); null on memory failure.  Values added that are no valid score are
// not counted (0); 1 when the array cannot grow.  sortFreqDistValues gives
// the positions of the counted values in increasing order of value (a new
// array, null on failure).  showFreqDist prints it: 0, 1 on a file error, 2
// when stopped.
FreqDist* createHistogram(uint32_t capacity, bool keepValues, int32_t lowest, int32_t highest,
                          int32_t classes);
FreqDist* destroyHistogram(FreqDist* fd);
int updateFreqDistData(FreqDist* fd, double x);
uint32_t getFreqDistN(const FreqDist* fd);
uint32_t* sortFreqDistValues(const FreqDist* fd, uint32_t* index);
int showFreqDist(FreqDist* fd, const char* title, bool showStats);

// ---- quartets/quartet_data.cpp ----------------------------------------------

void deallocQuartetData(DataInfo* data);

// ---- simulation/simulation_block.cpp: simulation blocks ----------------------

void deallocAllSimulationData();
bool inSimulationBlock(); // a simulation block is open

// ---- reports/descriptive_output.cpp: descriptive output ----------------------

// The character-status summary after a change (kind 2 types, 4 weights),
// printed through printer (descriptive_output.cpp).
void showCStatusSummary(int kind, DataInfo* data, int (*printer)(const char* format, ...));
// Lists the data matrix (kind 5: with the ancestral states), with the
// character status when showStatus; 0, else an error result.
int showDataMatrix(int kind, bool showStatus);
