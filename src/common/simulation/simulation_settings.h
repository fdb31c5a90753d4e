// Settings of the simulation-block commands that options set: TrueTree,
// SimData, BeginSim and the results file.  The record starts as zero; the
// commands give most options their starting values before reading them, and
// the persistent ones get factory values from the option declarations (set
// at start-up by factorySettings).
#pragma once

#include <cstdint>

#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"

// `source` of TrueTree: where the true trees come from.
enum TrueTreeSource : int32_t {
    kSourceUnset = -1,
    kSourceMemory = 0,
    kSourceYule = 1,
    kSourceFixedYule = 2,
    kSourceBD = 3,
    kSourceFixedBD = 4,
};
// `units` of TrueTree: units of the species-tree branch lengths.
enum SimUnits : int32_t { kUnitsSubstPerSite = 0, kUnitsNgen = 1, kUnits2Ngen = 2 };
// `showTrueTrees` and `showGeneTrees`.
enum SimShowTrees : int32_t { kShowTreesNo = 0, kShowTreesTopology = 1, kShowTreesBrlens = 2 };
// `treeRep`: replicate i gets the same generated tree for every sequence length, or not.
enum SimTreeRep : uint8_t { kTreeRepSame = 0, kTreeRepDifferent = 1 };
// `snpMode` of SimData.
enum SimSnpMode : int32_t { kSnpNo = 0, kSnpBinary = 1, kSnpMultistate = 2 };
// `output` of the results file.
enum SimResultsOutput : uint8_t { kOutputAllReps = 0, kOutputMeansOnly = 1 };

struct SimulationSettings {
    // TrueTree
    int32_t source;        // TrueTreeSource
    bool mscoalescent;     // the true tree is a species tree (multispecies coalescent)
    int32_t units;         // SimUnits
    double scaleBrlens;    // factor for the branch lengths of trees from memory
    bool storeTrueTrees;   // generated true trees and gene trees join the trees in memory
    int32_t showTrueTrees; // SimShowTrees
    int32_t showGeneTrees; // SimShowTrees
    bool showDiscordance;  // gene-tree discordance statistics
    double Ne;             // effective population size
    double mutRate;        // `mu`: mutation rate per generation
    double birthrate;      // birth rate of the birth-death tree
    double deathrate;      // death rate
    double sampling;       // sampling fraction
    RNGSeed treeSeed;      // TrueTree `seed`: seed of the true-tree generator; w[0] = 0: drawn
    double height;         // height of generated trees in substitutions per site; -1 = unset
    uint8_t treeRep;       // SimTreeRep
    // SimData
    bool multilocus; // several loci, each on its own true tree or gene tree
    int32_t snpMode; // SimSnpMode
    // BeginSim
    int32_t nreps;     // replicates per cell
    RNGSeed seed;      // seed of the sequence-data generator; w[0] = 0: drawn
    bool discreteMode; // TWOSTATESIM: tuned irreversible 0/1 characters
    bool showModel;    // print the models used for simulation
    bool monitor;      // output monitoring stays on during the replicates
    // Results file
    char resultsName[kParamLongTextSize]; // `name`: the results file; empty = none
    uint8_t output;                       // SimResultsOutput
    bool KFdistance;                      // a Kuhner-Felsenstein distance column per tally
    bool times;                           // a CPU-time column per tally
    bool brLens;                          // the true tree's branch lengths on each row
    // Fixed values that BeginSim sets (no option).
    double targetChanges; // expected changes aimed at in discrete mode (1.0)
    int32_t nRateCategs;  // rate categories (4)
    // YangRannala (nonpersistent: set to 1, 0 and 1 before its options are read).
    double lambda; // birth rate
    double mu;     // death rate
    double rho;    // sampling fraction
};
extern SimulationSettings simOpt;

// The values of SimData's `nchar`, `nloci` or `nsitesPerLocus`.
constexpr uint32_t kMaxSimCounts = 20;
struct SimCountList {
    uint32_t values[kMaxSimCounts];
    uint32_t count; // 0: none
    bool given;     // the option was given in the last SimData command
};
extern SimCountList simNcharList, simNlociList, simNsitesList;
