// Settings records of the consensus, resampling and tree-comparison commands
// that options set: Agree (`agree`), Bootstrap and Jackknife (`btjkOpt`),
// HomPart (`homOpt`), Permute (`permOpt`), TreeDist (`tdOpt`), ConTree
// (`conOpt`) and SumTrees (`sumTrOpt`).
//
// The records start zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings).  Only the fields that
// options bind are present so far, in the order of the full records; the
// commands add their working fields (result sets, open streams, named
// partitions and constraints, counters) when they are built.  File names are
// buffers of 1024 bytes (at most 1023 characters), "" when none is given.
#pragma once

#include <cstdint>

#include "zek/base/random.h"

struct ConstraintDef;

// Agree `all`: which optimal agreement subtrees are output.
enum AgreeAllKind : int32_t { kAgreeAllNo = 0, kAgreeAllSets = 1, kAgreeAllTrees = 2, kAgreeAllBoth = 3 };

struct AgreeOptions {
    int32_t all;         // AgreeAllKind
    bool showTree;       // tree diagrams are drawn
    bool save;           // a tree file was asked for
    char treefile[1024]; // file receiving the agreement subtrees
};
extern AgreeOptions agree;

// Search of each resampling replicate (`search`, `method`).
enum BootJackSearch : int32_t {
    kBtjkHeuristic = 0,
    kBtjkBandB = 1,
    kBtjkFastStep = 2,
    kBtjkNJ = 3,
    kBtjkUPGMA = 4
};
// `wts`: how character weights are resampled.  The two hidden values are
// retired and are refused or replaced when the options are applied.
enum BootJackWeights : int32_t {
    kBtjkWtsProportional = 0,
    kBtjkWtsSimple = 1,
    kBtjkWtsRepeatCnt = 2,
    kBtjkWtsIgnore = 3
};

// Bootstrap and Jackknife.
struct BootJackOptions {
    char treeFile[1024]; // file receiving the trees of every replicate
    double PctDelete;    // jackknife: percentage of characters deleted per replicate
    int32_t nreps;       // replicates
    int32_t search;      // BootJackSearch
    int32_t nchar;       // bootstrap: characters drawn per replicate; 0 = the current number
    int32_t conLevel;    // percentage a group needs to enter the consensus
    int32_t wts;         // BootJackWeights
    int32_t format;      // replicate tree file: 0 Nexus, 1 altNexus, 2 Freqpars, 3 Newick, 4 Hennig, 5 Phylip
    int32_t cutoffPct;   // groups below this percentage are left out of the frequency table
    int32_t brLens;      // branch lengths written to the replicate tree file (0 no, 1 yes)
    RNGSeed seed;        // seed of the resampling; 0 = drawn when needed
    bool keepAll;        // also groups below 50% compatible with the consensus
    bool grpFreq;        // group-frequency table printed
    bool save;           // retired; during a command: a replicate tree file is written
    uint8_t Resample;    // jackknife: 0 normal, 1 Jac emulation
    bool initJackKnife;  // the method last run (or chosen in the dialog) is the jackknife
};
extern BootJackOptions btjkOpt;

// HomPart.
struct HomPartOptions {
    int32_t nreps;  // partitions evaluated, the given one included
    int32_t search; // 0 heuristic, 1 branch and bound
    RNGSeed seed;   // seed of the random partitions; 0 = drawn when needed
};
extern HomPartOptions homOpt;
// The `partition` of HomPart: the name as given, looked up when the test
// runs ("" none).
struct KeptOptionText;
extern KeptOptionText gHomPartition;

// Permute `test`.
enum PermuteTest : int32_t { kPermTestPTP = 0, kPermTestTPTP = 1, kPermTestCompare2 = 2 };

// Permute.
struct PermuteOptions {
    int32_t test;      // PermuteTest
    int32_t nreps;     // replicates, the unpermuted data included
    int32_t search;    // 0 heuristic, 1 branch and bound
    int32_t randomize; // states permuted among 0: all taxa, 1: the ingroup only
    RNGSeed seed;      // seed of the permutations; 0 = drawn when needed
    bool converse;     // the two searches of a T-PTP replicate swap order
    // The constraint of the PTP tests and the two of the "compare-2" test;
    // null when none is named.  Cleared when their definition goes away.
    const ConstraintDef* ptpConstraint;
    const ConstraintDef* first;
    const ConstraintDef* second;
};
extern PermuteOptions permOpt;

// TreeDist `measure`.
enum TreeDistMeasure : int32_t {
    kTdRfSymDiff = 0,
    kTdAgD1 = 1,
    kTdAgreement = 2,
    kTdABC = 3,
    kTdMatching = 4,
    kTdKF = 5,
    kTdPathLength = 6
};

// TreeDist.
struct TreeDistOptions {
    int32_t measure;   // TreeDistMeasure
    int32_t refTree;   // compare every tree with this one (from 1); 0 = all pairs
    int32_t plDistAlg; // path-length algorithm: 0 N3, 1 N2, 2 Bryant
    bool showAll;      // table of distances printed
    bool FD;           // frequency distribution printed
    bool errorRates;   // with refTree and RF: false positives and negatives
    bool saveToFile;   // the dialog's file box (settings store only)
    char file[1024];   // file receiving the distances
};
extern TreeDistOptions tdOpt;

// ConTree.
struct ConTreeOptions {
    int32_t percent;     // majority threshold in percent
    int32_t saveSupport; // support values in the tree file: bit 0 as branch lengths, bit 1 as node labels
    bool strict, semistrict, majRule, adams; // consensus kinds computed
    bool LE50;                               // with percent 50, compatible groups of lower frequency too
    bool useTreeWts;                         // trees weighted by their tree weights (majority rule)
    bool grpFreq;                            // group-frequency table printed
    bool indices;                            // consensus indices printed
    bool showTree;                           // consensus trees drawn
    bool save;                               // retired; during a command: a tree file is written
    bool saveAsRooted;                       // a two-branch root is kept in the written trees
    char treeFile[1024];                     // file receiving the consensus trees
};
extern ConTreeOptions conOpt;
// The remembered tree list of ConTree (entry of gTreeSets).
constexpr int kTreeSetConTree = 9;

// SumTrees.
struct SumTreesOptions {
    char filename[1024]; // trees are read from this file instead of memory
    bool relBurnin;      // kept in the settings; not used by the summary
};
extern SumTreesOptions sumTrOpt;
