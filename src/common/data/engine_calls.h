// Every call of the engine that runs upward through the floors of
// src/common (README.md lists them; tests/layering/check_layers.py checks
// them): what a folder calls in the folders built on it.
//
// The data set owns the tree buffer and every derived structure of the
// analyses, so freeing, deleting taxa or characters and changing weights or
// types must reach upward: trees are pruned, prepared parsimony data is
// dropped, models are reinitialised.  The tree code asks the criterion how
// trees are rooted and scored; the searches print the tables and headings of
// the analyses that run them; the version check asks the program's identity.
// Those calls are declared here and nowhere else, grouped by the folder that
// defines them, with their contracts and their callers; a caller includes
// this header and never the header of a folder above its own.  The calls are
// direct (no registries of function pointers).
#pragma once

#include <cstdint>

struct ConstraintDef;
struct DataInfo;
struct DMatrix;
struct FreqDist;
struct NexObj;
struct QuartetData;
struct RBSet;
struct Tree;
struct TreeBuf;
struct TreeNode;
struct TreeReader;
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

// ---- parsimony/pars_optimize.cpp: character optimisation (trees/ calls) -----

// Forgets the tree whose states were last reconstructed (any change of the
// tree or of the trees in memory).
void forgetLastTreeOptimized();
// Midpoint rooting under parsimony needs MINF optimisation: 0 when it is
// set or the user agreed to set it, 1 when the user declined.
int ensureMINFForMidpoint();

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
// Whether the data and criterion make trees rooted: parsimony with directed
// (irreversible or Dollo) characters included, or likelihood with the clock.
// Trees read from a file are checked against it (trees/).
bool criterionSpecifiesRootedTrees();
// Sets the score-valued options to 0 (no limit): the searches' `keep`, the
// `chuckScore` of HSearch, the `upBound` of BandB and the score bounds of
// Filter.  Scores of earlier trees stop being comparable when a new data set
// is read, the criterion changes or parsimony scoring changes, so a limit set
// for them must not carry over.
void zeroScoreOptions();

// ---- search/constraints.cpp: constraint definitions -------------------------

void deallocAllConstraints();
// Constraint trees read from TREES blocks and files (trees/): reads one
// constraint tree description (after its "=") with reader and appends it
// under name as a monophyly (or, with backbone, a backbone) definition;
// makeActive makes it the active one.  The tree is only work space (its
// capacity may be too small; a tree of the right size is made then).  0, or
// 1 after an error (715 for an uninformative tree).
int readAndStoreConstraintTree(TreeReader* reader, Tree* tree, bool backbone, bool ancestorFormat,
                               bool makeActive, const char* name);
// The number of constraint definitions.
uint32_t numConstraintsDefined();

// ---- search/optimize_tree.cpp, search/tree_filter.cpp (trees/ calls) --------

// Scores the tree under the current criterion (unless keepBrlens), roots an
// unrooted tree for output by the rooting method and lets the criterion
// reconstruct it as rooted: under parsimony the states with the `opt`
// setting, written as each node's brlen, minBrlen and maxBrlen; under
// distance and likelihood the fitted lengths stay.  With keepBrlens the
// tree's own branch lengths are kept and nothing is scored.  report prints
// the ties of Lundberg rooting and the outgroup note.  0 success, 1 failure
// (reported), 2 stopped by the user.
int optimizeAndRootTree(Tree* tree, DataInfo* data, int treeNumber, bool report, bool keepBrlens);
// Deletes the trees the filter hides, the retained ones becoming trees 1..r
// with their extra data, and drops every tree set (the filter too); verbose
// reports it.  0, or -1 when there is no filter (noted).
int deleteFilteredTrees(bool verbose);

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

// ---- likelihood/ml_pair_distance.cpp: ML distances (distance/ calls) --------

// Fills dm (the active taxa, lower triangle) with ML distances under the
// current likelihood settings.  forLikelihood: starting lengths of a
// likelihood run (the run's rate categories; capped at 9).  0 success, 1
// error reported, 2 interrupted.
int calcMLDistances(DataInfo* data, bool forLikelihood, DMatrix* dm);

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

// ---- consensus/permute.cpp: the permutation test (search/ calls) ------------

// The constraints a permutation test compares (T-PTP: one, and swapping;
// compare-2: two different ones, while no convexity constraint is active).
// 0, or 1 after reporting the numbered error.
int checkPermutationConstraints(const ConstraintDef* active);
// A constraint definition is freed (null: every one): the permutation test
// forgets its references to it.
void forgetPermutationConstraint(const ConstraintDef* def);

// ---- consensus/bootjack.cpp: the replicated analyses (search/ calls) --------

// While a bootstrap or jackknife runs one search per replicate, its heading
// replaces the search's: true after it was printed, false when no such
// analysis runs.  replicatedSettingsShown is told when the block has ended.
// replicateWord names the analysis's replicates ("bootstrap", "jackknife")
// for the limits that apply to each of them; null when no such analysis runs.
bool showReplicatedHeading(int type);
void replicatedSettingsShown();
const char* replicateWord();

// ---- search/freq_dist.cpp: frequency distributions (NSFilter) ---------------
// (the record FreqDist is search/freq_dist.h)

// A value histogram with room for capacity values (keepValues), or an integer
// histogram counting lowest..highest; classes (at least 1) classes.  Null on
// memory failure (nothing left allocated).
FreqDist* createHistogram(uint32_t capacity, bool keepValues, int32_t lowest, int32_t highest,
                          int32_t classes);
// Free a histogram; accept null; return null.
FreqDist* destroyHistogram(FreqDist* fd);
// Adds x.  A value that is not a valid score is ignored (0).  For the integer
// kinds x is counted by its integer value; a value outside lowest..highest is
// ignored as well.  1 when the value array cannot grow (the values added so
// far remain).
int updateFreqDistData(FreqDist* fd, double x);
uint32_t getFreqDistN(const FreqDist* fd);
// The indices of the kept values in increasing order of value (ties by
// position), written into index (n entries) or into a new array when index is
// null; null on memory failure or for a distribution that keeps no values.
uint32_t* sortFreqDistValues(const FreqDist* fd, uint32_t* index);
// Stores the title and the flag and prints the distribution on the output
// thread: 0, 1 on a file error, 2 when the user stopped it.
int showFreqDist(FreqDist* fd, const char* title, bool showStats);

// ---- quartets/quartet_data.cpp ----------------------------------------------

void deallocQuartetData(DataInfo* data);

// ---- simulation/simulation_block.cpp: simulation blocks ----------------------

void deallocAllSimulationData();
// A simulation block is open (the model list, and the distance calculation:
// in one, a matrix whose distances are all undefined becomes all 1 instead
// of an error that would stop the replicates).
bool inSimulationBlock();
// SurfCheck (ml_analyses/) in a simulation: the replicate within the current
// cell (-1 without a block or loop) and the block's true tree (species tree
// under the coalescent), or null.
int getCurrentSimRep();
Tree* getSimTrueTree();

// ---- reports/branch_table.cpp: the branch table (search/, ml_analyses/) -----

// The branch-length and link table of a tree (DescribeTrees, the trees that
// neighbor joining and UPGMA build, SurfCheck).  Prints, for every branch of
// tree (its preorder sequence current), the node, the node it connects to
// and its length x scale, with the columns of the criterion (0 parsimony:
// possible ranges; 2 distance: clustering levels of a rooted tree; INT_MAX
// or userBrLens: the user's lengths).  treeNumber 0 selects the
// initial-and-final table (pathLen holds the initial lengths).  With the
// DescribeTrees setting brLens=sumOnly only the sum is printed.
void showLinks(Tree* tree, DataInfo* data, int treeNumber, bool userBrLens, double scale, int criterion);

// ---- reports/descriptive_output.cpp: descriptive output ----------------------

// The character-status summary after a change (kind 2 types, 4 weights),
// printed through printer (descriptive_output.cpp).
void showCStatusSummary(int kind, DataInfo* data, int (*printer)(const char* format, ...));
// Lists the data matrix (kind 5: with the ancestral states), with the
// character status when showStatus; 0, else an error result.
int showDataMatrix(int kind, bool showStatus);

// ---- exchange/: external programs (quartets/ calls) -------------------------

// QMC, the quartet assembly run as an external program: builds into tree;
// 0, 1 (error reported, memory) or 2 (stopped by the user).
int qsearch_QMC(QuartetData* qd, DataInfo* data, Tree* tree);

// ---- app/identity.cpp: the program's identity (exchange/ calls) -------------

const char* getAppName(); // "VORN"
// The version text: the version number and, in parentheses, the build.
void makeVersionString(char* buffer, int size);
