// The state of an open simulation block, shared by the files of the
// simulation (block commands, true trees and gene trees, character
// simulation, the replicate loop, tallies and displays).  Nothing outside
// src/common/simulation includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/common/simulation/simulation_settings.h"

#include "zek/base/random.h"
#include "zek/io/stream.h"

struct Tree;
struct TreeBuf;
struct TreeNode;
struct Model;
struct RBSet;
struct NexObj;
struct DataInfo;
struct ProgData;
struct Vector;
using SplitsList = Vector;

constexpr int kSimDNA = 0;      // DNASIM: states ACGT
constexpr int kSimTwoState = 1; // TWOSTATESIM: states 0/1

// The simulation form of one likelihood model.
struct SimModel {
    const Model* model; // the model it was made from (read only while BeginSim makes the forms)
    char name[128];
    double freqs[4];             // equilibrium frequencies
    double exchangeabilities[6]; // AC AG AT CG CT GT (the first alone for two states)
    double Q[4][4];              // rate matrix, mean rate 1
    double jump[4][4];           // next-state probabilities after a change
    CategSampler* rootSampler;
    CategSampler* jumpSamplers[4];
    uint32_t nstates;
    double shape;      // gamma shape; 0 = equal rates
    double gammaScale; // 1 / (shape (1 - pinvar))
    double pinvar;     // proportion of invariable sites
    // Discrete mode (0/1 characters): the two rates; a model with one of them
    // 0 is irreversible and starts every site in rootState.
    double rate01, rate10;
    uint8_t rootState;
    bool irreversible;
};

// One entry of LocalModel, LocalRate or LocalPopsize: only the field of its
// own command is meaningful.  LocalModel keeps the model's name, looked up at
// BeginSim, and from then on its simulation form.
struct LocalChange {
    std::string modelName;
    const SimModel* simModel;
    double rate;
    double popsize;
    RBSet* taxa; // owned
};

// One entry of MigRate or MigProb.  A tag is a taxon (taxon >= 0) or an
// MRCA label (label not null, taxon -1).
struct MigrationEntry {
    NexObj* labelA;
    NexObj* labelB;
    int32_t taxonA, taxonB;
    double value;
    int32_t direction; // 0 both, 1 A to B, -1 B to A
};

// Totals of one tally column over the replicates of a cell.
struct TallyTotals {
    double correct;
    double proportion;
    double kfDistance;
    int64_t cpuTicks;
    int32_t trees;
};

// A tree flattened for simulating characters: nodes in preorder, the root
// (first fork) at index 0.
struct FlatTree {
    std::vector<int32_t> parent;        // index of the parent; -1 for the root
    std::vector<double> brlen;          // substitutions per site
    std::vector<int32_t> tip;           // taxon (tip number) of a tip, -1 for an internal node
    std::vector<const SimModel*> model; // local model of the branch, null = the site's
    // Under the coalescent with local models: the pieces of each branch, from
    // the parent's end down (pieceStart[i] .. pieceStart[i+1]).
    std::vector<uint32_t> pieceStart;
    std::vector<double> pieceLen;
    std::vector<const SimModel*> pieceModel;
};

// One entry of SiteModels: the model's name (empty: the default model), its
// weight, and from BeginSim on its simulation form.
struct SiteModelEntry {
    std::string name;
    double weight;
    SimModel* simModel;
};

struct SimData {
    int32_t kind;           // kSimDNA or kSimTwoState
    Tree* trueTree;         // the current true tree (species tree under the coalescent)
    Tree* unrootedTrueTree; // unrooted copy for tallies against unrooted trees
    Tree* geneTree;         // the current gene tree as a tree (displays, storing, discordance)
    TreeBuf* trueTrees;     // model trees (clone of the trees in memory) or the generated tree
    RNGState seqRNG, treeRNG, treeRNGAtReplicate, treeRNGAtLoop;
    std::vector<uint32_t> locusStart;
    std::vector<std::pair<int32_t, double>> treeNums; // tree number (from 1), weight
    std::vector<SiteModelEntry> siteModels;
    // The simulation forms made at BeginSim, one per distinct model.  The
    // loop reads only these, so a model redefined or deleted by the
    // replicate commands does not reach it.
    std::vector<SimModel*> simModels;
    SimModel* defaultSimModel;
    std::vector<uint32_t> siteModelEnd;   // with several site models: last site + 1 of each block
    std::vector<SimModel*> siteModelList; // the simulation model of each block
    std::vector<uint8_t> tipStates;
    std::vector<uint32_t> changesPerSite; // discrete mode: changed branches of each accepted site
    uint32_t minStateCount, minChanges;   // discrete mode acceptance thresholds; 0 = none
    std::vector<double> birthDeathWork;
    NexObj* locusPartition;
    ProgData* progress;
    char title[256];
    InputInfo* input;
    InputPos loopPosition;
    bool loopRunning;
    uint32_t timerTicks;
    std::vector<LocalChange> localModels, localRates, localPopsizes;
    std::vector<MigrationEntry> migrations; // most recent first
    std::vector<double> migrationMatrix;    // nnodes x nnodes, empty when no migration
    bool migrationFilled;
    double brlenScale;
    double unitFactor;
    double brlenSum;
    uint32_t ntax;
    uint32_t nnodes;
    int32_t rep;
    uint32_t nTrueTrees;
    uint32_t nTreesThisCell;
    bool trueTreeDefined;
    bool discrete;
    bool monitorAtOpen;
    bool msCoalescent;
    bool showTrueTrees;
    bool showGeneTrees;
    bool generatedTree;
    bool trueTreesShown;
    bool haveMigration;
    bool migrationAsProbability;
    bool stopped; // the user asked to stop the loop
    // Per node of the true tree (by record index): multipliers of local rate
    // and population size, and the local model.
    std::vector<double> nodeRate, nodePopsize;
    std::vector<const SimModel*> nodeModel;
    FlatTree flat; // the tree characters are simulated on for the current locus
    // Results file and tallies.
    Stream* resultsFile;
    char resultsPath[1024];
    std::vector<TallyTotals> tallyTotals;
    std::vector<TallyTotals> cellResults; // cells x tallies
    std::vector<std::string> tallyLabels;
    int64_t nextFlush;
    uint32_t nTallies;
    uint32_t tallyIndex;
    uint32_t maxTallyName;
    // Cells.
    uint32_t ncharList[kMaxSimCounts], ncharCount, ncharIndex, ncharCurrent;
    uint32_t nlociList[kMaxSimCounts], nlociCount, nlociIndex, nlociCurrent;
    uint32_t nsitesList[kMaxSimCounts], nsitesCount, nsitesIndex, nsitesCurrent;
    // Gene-tree discordance.
    bool collectDiscordance;
    SplitsList* speciesSplitsRooted;
    SplitsList* speciesSplitsUnrooted;
    double discordance[8]; // replicate: rooted sum, rooted mismatches, unrooted sum, unrooted
                           // mismatches; then the same four summed over the loop
    double geneTreesSimulated;
};

extern SimData* gSim;

// simulation_block.cpp
int simulationBlockError(const char* command); // "can only be issued from within" error; 1
int checkSimDataSettings(SimData* sim);        // the SimData consistency checks; 0 or 1
const char* simCommandName();

// sim_trees.cpp
int makeTrueTreeFromMem(SimData* sim, uint32_t index);
int generateTrueTree(SimData* sim);
int makeGeneTree(SimData* sim, uint32_t locus);
void flattenTrueTree(SimData* sim);
void fillMigrationMatrix(SimData* sim);
void printDiscordanceSummary(SimData* sim);
extern const char* const gSpeciesTreeUnits[3];

// sim_characters.cpp
int initSimModel(SimData* sim, Model* model, DataInfo* data, RNGState* rng, SimModel** out);
SimModel* findSimModel(const SimData* sim, const Model* model);
void destroySimModels(SimData* sim);
int simulateCharacterData(SimData* sim, DataInfo* data);

// sim_loop.cpp
int simulationThreadProc(void* arg);

// sim_tally.cpp
int openResultsFile(SimData* sim);
int preflightTallies(SimData* sim);
void beginResultsRow(SimData* sim);
void endResultsRow(SimData* sim);
void writeMeansRow(SimData* sim);
void storeCellResults(SimData* sim, uint32_t cell);
void flushResultsIfDue(SimData* sim, bool force);
int finishTally(SimData* sim, bool withTable);

// sim_display.cpp
void showTrueTreesAtStart(SimData* sim, DataInfo* data);
void showTreeOfLocus(SimData* sim, DataInfo* data, uint32_t locus, bool gene);
void showBrlenTable(SimData* sim, Tree* tree, DataInfo* data, bool speciesTree, bool geneTree);
void showMigrationRates(SimData* sim);
void checkSpeciesTreeUltrametric(SimData* sim);
