// Every stand-in for a part of the program that is not built yet, in one
// place.  Each does the least its callers need and is replaced, and removed
// from here, when the real code lands.
#pragma once

// Tree buffer: closes the output tree file when it is open.
int closeTreefile();
// Likelihood engine: builds the table of amino-acid model names; non-zero on
// memory failure.
int initAAmodelNames();
// Likelihood models: the default model group and the model list "default".
int initDefaultModelGroup();
// Data set: allocEmptyActiveDataSet, purgeActiveDataSetFinal and
// activeDataHoldsData are real now.
#include "src/common/data/data_info.h"
// Simulation: ends a running simulation block.
void endSimulationBlockIfRunning();
// Output files owned by later commands: frequency distributions, scores.
void closeFreqDistFile();
void closeScoreFile();
// Command options (zek/cmd/cmd_options.h), factory settings
// (factory_settings.h), and the settings records wrng (general_settings.h)
// and nexOpt (src/common/data/data_settings.h) are real now.
#include "src/common/app/general_settings.h"
#include "src/common/data/data_settings.h"
#include "zek/cmd/cmd_options.h"
void factorySettings(int atStartup);

// The data-block reader (readData) is real now.
#include "src/common/data/data_block.h"
// Block readers not built yet: each skips its block through its END with a
// note and returns a loop result.
int processTreesBlock();
int processQuartetsBlock();
int beginSimulation(int kind);
bool inSimulationBlock();
int endSimulation();
// The ASSUMPTIONS, SETS and CODONS block readers are real now.
#include "src/common/data/assumptions_block.h"
#include "src/common/data/set_commands.h"

// ===========================================================================
// Stand-ins for the services the data set (src/common/data) calls in
// subsystems not built yet.  Each does the least its callers need.
// ===========================================================================
#include <cstdint>

struct TreeNode;
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_status.h"


// Parsimony settings (`pars`) are real now.
#include "src/common/parsimony/parsimony_settings.h"
// Parsimony preparation level (3 full repack pending ... 0 none).
int getParsPrepLevel();
void forceFullRepack();
void deallocPackedParsData(DataInfo* data);
void resetParsScoreOptions();
int updateParsScoreType(int x);
void deallocParsWeights(DataInfo* data);
int initParsWeights(DataInfo* data);
uint64_t getMPRStateSet(const TreeNode* node, int c);
const char* parsCharSymbols(const DataInfo* data, int c); // null when none

// Optimality criterion (`gCriterion`) is real now.
#include "src/common/search/search_settings.h"
void deallocAllConstraints();

// Distances.
void deallocDistanceData();
void markUserDistancesForTaxa();
bool isStandardDistanceOnData(const DataInfo* data);

// Likelihood engine and models.
void disposeLikelihoodData(bool keepModels);
bool reconstructingByLikelihood();
uint64_t getMLStateSet(const TreeNode* node, int c);
const char* mlModelSymbols();
void destroyModelList();
int createModelList();
void resetSiteSpecRates();
void markModelsForReinit();
void deallocAllModelGroupData();
void invalidateSitePatterns(DataInfo* data);

// Resampling, quartets, simulation.
void resetResampleReplicateCount();
void deallocQuartetData(DataInfo* data);
void destroyPairDiffTaxonSet();
void deallocAllSimulationData();

// Character lists (readCharList) are real now: char_lists.h.
#include "src/common/data/char_lists.h"

// Character and taxon status, user types, NEXUS objects, ancestral states,
// default file names (modules of the data subsystem still to come).
int updateCharStatus(DataInfo* data);
void forgetDefaultFilenames(); // real: factory_settings.h
// User types (deallocUserTypes, setDefaultCharTypeUnord) and ancestral states
// (ancStatesInForce) are real now.
#include "src/common/data/anc_states.h"
#include "src/common/data/user_types.h"

// ===========================================================================
// Stand-ins for the services the option declarations bind to.
// ===========================================================================

// Tree searching: apply function of `criterion` (Set); accepts every value.
int criterionInfo(CmdParam* param);
// Tree searching: re-initialises what depends on the optimality criterion.
void initOptimalityCriterion(int flag);
// Tree buffer: apply function of `maxtrees`; accepts every value.
int handleMaxtreesChg(CmdParam* param);
// Tree buffer: apply functions of `storeBrLens` and `storeTreeWts`; accept.
int storeBrlensParm(CmdParam* param);
int storeTreeWtsParm(CmdParam* param);
// Parsimony: forgets the last optimised tree; raises the pending parsimony
// preparation level (3 full repack).
#include "src/common/trees/tree_services.h"
void setNeedParsPrep(int level);
// Likelihood: forgets that likelihood distances were computed for the
// current settings.
void clearMLDistancesComputed();
// Tokenizer: apply functions of `underscores` and `hashComments`.  They do
// the real work: when the option changed, the first sets whether underscores
// are kept, the second the active input's hash-comments flag.
int changeUndscSetting(CmdParam* param);
int changeHashCommentsSetting(CmdParam* param);

// Function options whose handlers come with later subsystems (`constraints`
// of Set) use one generic handler: it reads the value as one token and keeps
// its text in the option's variable, a KeptOptionText, saved and restored
// with the other options.
struct KeptOptionText {
    char text[256];
    char saved[256];
};
int keepOptionTextHandler(int message, CmdParam* param, void* arg);

// ===========================================================================
// Stand-ins for the likelihood, consensus and resampling option declarations
// (options_likelihood.cpp, options_consensus.cpp).
// ===========================================================================

// Likelihood settings: apply functions of the LSet options.  Each accepts
// every value and invalidates nothing yet.
int forceReinitML(CmdParam* param);    // a changed value invalidates the likelihood preparation
int forceReinitPatML(CmdParam* param); // ... and the site patterns of the first model group
int forceRecompress(CmdParam* param);  // a changed `mkStateSpace` invalidates the site patterns
int checkNGammaCat(CmdParam* param);   // `ncat` must be above 1 (error 826)
// Resampling: apply functions of `wts` (the retired values repeatCnt and
// ignore) and `PctDelete` (error 525 outside 0..100).  Each accepts.
int checkBtjkWtsOption(CmdParam* param);
int checkJackFrac(CmdParam* param);
// Function options that have a factory value and whose handlers come with
// later subsystems: keepOptionTextHandler, and the factory value is no text.
int keepOptionTextFactoryHandler(int message, CmdParam* param, void* arg);

// ===========================================================================
// Stand-ins for the quartet, import/export, external-program and simulation
// option declarations (options_quartets.cpp, options_exchange.cpp).
// ===========================================================================

// Quartet methods: `nthreads` of SVDQuartets and `theta` of QAge keep their
// text as keepOptionTextHandler does; their factory texts are "auto" and
// "estimate".
int readNthreadsParam(int message, CmdParam* param, void* arg);
int readThetaValue(int message, CmdParam* param, void* arg);
// Quartet methods: apply function of the retired `speciesTree`; accepts.
int showSpeciesTreeDeprecated(CmdParam* param);
// Tree buffer: the tree list that `trees` of Astral and pASTRAL share, kept
// as text by keepOptionTextHandler.
extern KeptOptionText gTreeListOptionText;

// ===========================================================================
// Stand-ins for the tree, search, parsimony and distance option declarations
// (options_trees.cpp, options_search.cpp, options_distance.cpp).
// ===========================================================================

// Function options whose handlers come with later subsystems keep their text
// in these, through keepOptionTextHandler.
// Tree searching: the name of the active constraint definition (`constraints`
// of the constraint options of searches, handler getConstrName).
extern KeptOptionText gConstraintNameText;
// Tree searching: a constraint name that applies to one command (`constraints`
// of GenerateTrees and Filter, handler getConstrNameNonp).
extern KeptOptionText gNonpConstraintNameText;
// Tree buffer: the tree list that `trees` of Reconstruct and MPRSets share
// (handler readOptTreeList1st); "1" until a list is given.
extern KeptOptionText gTreeList1stText;
// Likelihood models: the substitution classes of the custom distance (`class`
// of DSet, handler readDnaDistClass).
extern KeptOptionText gDnaDistClassText;
// Distances: the file of SaveDist (`file`, handler getDistancesFlnam).
extern KeptOptionText gDistancesFileText;
// Tree searching: `start` of HSearch (handler getStarterOptions) keeps its
// text as keepOptionTextHandler does; its factory text is "Stepwise".
extern KeptOptionText gStarterOptionText;
int getStarterOptions(int message, CmdParam* param, void* arg);

// Parsimony: apply functions of PSet.  Each accepts every value.
int forceAltParsPrep(CmdParam* param);   // threshold and Goloboff options: alternative scoring
int checkGoloboffK(CmdParam* param);     // `gK` above the largest integer is error 835
int invalidateLenBound(CmdParam* param); // `minForFit`: character length bounds recomputed
int gapModeChange(CmdParam* param);      // `gapMode`: indel replaced, newState checked

// ===========================================================================
// Stand-ins for the services the NEXUS object registry, the partitions and
// the list reader call in modules not built yet.
// ===========================================================================
struct NexObj;
struct RBSet;
struct UserType;

// Data preparation for an optimality criterion: derives the character flags
// of the active data set (checkInitDataInfo) and refills the computed sets
// Uninf (not constant, at most one state in two or more taxa: flag 0x1000
// without 0x800) and AllMissing (no observed state).  0, or 1 on failure.
int prepareData(int criterion, int flags, bool onlyInit);
// Character types and weights (set1CharType, afterWtsChange, ...) are real now.
#include "src/common/data/char_types.h"
// User types (getDefaultCharType) are real now: user_types.h.
// Character status (finishCharMove, ...) is real now.
#include "src/common/data/char_status.h"
// Descriptive output: the character-status summary after a change (kind 2
// types, 4 weights).  The stand-in prints nothing.
void showCStatusSummary(int kind, DataInfo* data, int (*printer)(const char* format, ...));
// Likelihood settings: a character partition is being freed; when it is the
// one named for site-specific rates, rates return to equal.
void releaseSiteRatesPartition(const NexObj* partition);

// ===========================================================================
// Stand-ins for the services character and taxon status and character types
// and weights call in subsystems not built yet.
// ===========================================================================

// Parsimony: the number of states of character c in the prepared parsimony
// data, or -1 when none are prepared (the stand-in never has any).
int getParsCharNStates(const DataInfo* data, uint32_t c);
// Distances: the computed distance matrix is no longer valid.
void invalidateDistances();

// Old names of services that are real now, kept for callers not yet moved to
// the real names: each forwards.
// updateStdCharsets (char_status.h); returns the memory-error status.
int updateComputedCharSets(DataInfo* data);
// initTaxStatus (taxon_status.h).
void initTaxonStatus(DataInfo* data);
// The label the global taxon-label map gives the token, else the token.
const char* mapTaxLabel(const char* token);

// Tree buffer: the translation table of TRANSLATE and of the taxon-label map.
// Keys are compared ignoring case; each entry has a value and an index.
struct TransTable;
TransTable* allocTransTable(uint32_t capacity); // null on memory failure
TransTable* deallocTransTable(TransTable* table); // null allowed; returns null
int addEntryToTransTable(TransTable* table, const char* key, const char* value, int32_t index); // 1 on failure
int hashTranslationTable(TransTable* table); // 1 on failure
// The value of the first entry whose key matches text, else text (also for a null table).
const char* mapStringUsingTransTable(const TransTable* table, const char* text);
