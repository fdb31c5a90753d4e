// Settings records of the tree commands that options set: RandTrees
// (`evalRand`), GenerateTrees, Yule and YangRannala (`treeGen`), LoadConstr
// (`ldCnstrOpt`), SaveTrees (`svtr`), MatrixRep (`mrep`), Condense
// (`condenseCollapse`, `condenseDelDupes`), DescribeTrees (`describe`) and
// Filter (`fltr`), with the name buffers their text options write into.
//
// The records start zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings).  Only the fields that
// options bind are present so far, in the order of the full records; the
// commands add their working fields (open files, result sets, counters) when
// they are built.  Text buffers hold at most their option's capacity (255 or
// 1023 characters) plus the terminating NUL; "" when nothing was given.
#pragma once

#include <cstdint>

#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"

// RandTrees and BandB `fdType`: the kind of frequency distribution of scores.
enum FreqDistType : int32_t { kFdHistogram = 0, kFdBarChart = 1 };

// RandTrees.
struct RandTreeOptions {
    uint32_t nreps; // random trees evaluated
    int32_t fdType; // FreqDistType
    RNGSeed seed;   // seed of the random trees (`seed`, `tseed`); w[0] = 0: drawn when needed
};
extern RandTreeOptions evalRand;

// GenerateTrees `model` (and the TREES-block RANDOM statement).
enum TreeGenModel : int32_t { kGenEquiprobable = 0, kGenMarkovian = 1, kGenUnlabelled = 2 };
// How GenerateTrees makes its trees (set from `all`, `random` and `permuteTips`).
enum TreeGenMethod : int32_t { kGenRandom = 0, kGenAll = 1, kGenPermuteTips = 2 };

// Tree generation: GenerateTrees, its two generators, Yule and YangRannala.
struct TreeGenOptions {
    uint32_t ntrees;       // trees generated (random and permuted trees)
    int32_t model;         // TreeGenModel
    int32_t method;        // TreeGenMethod
    int32_t treeNum;       // tree whose tip labels are permuted (1-based)
    int32_t unlabelledAll; // all trees: 0 labelled, 1 unlabelled
    int32_t ntax;          // taxon count named in a TREES-block statement (not used)
    RNGSeed seed;          // seed of the generator; w[0] = 0: drawn when needed
    bool all;              // `all`: every possible tree
    bool random;           // `random`: random trees
    bool permuteTips;      // `permuteTips`: permutations of the tip labels of one tree
    bool rooted;           // rooted trees are generated
    bool unrooted;         // unrooted trees (TREES-block statements)
    bool nonbinary;        // trees with polytomies too (all possible trees only)
    bool converse;         // trees NOT compatible with the constraint
};
extern TreeGenOptions treeGen;

// LoadConstr.
struct LoadConstrOptions {
    bool append;     // add to the constraints already defined instead of replacing them
    bool asBackbone; // the trees are backbone constraints
};
extern LoadConstrOptions ldCnstrOpt;

// SaveTrees `format` (also the tree-file formats of other commands).
enum TreeFileFormat : int32_t {
    kTreeFmtNexus = 0,
    kTreeFmtAltNexus = 1,
    kTreeFmtFreqpars = 2,
    kTreeFmtNewick = 3,
    kTreeFmtHennig = 4,
    kTreeFmtPhylip = 5
};
// SaveTrees `brLens`.
enum SaveBrLens : int32_t { kSaveBrLensNo = 0, kSaveBrLensYes = 1, kSaveBrLensUser = 2 };
// SaveTrees `supportValues`: bit 0 in place of branch lengths, bit 1 as node labels.
enum SaveSupportValues : int32_t {
    kSupportNo = 0,
    kSupportBrlens = 1,
    kSupportNodeLabels = 2,
    kSupportBoth = 3
};

// SaveTrees.
struct SaveTreesOptions {
    char prefix[kParamTextSize]; // prefix of made-up tree names; emptied by every SaveTrees and MatrixRep
    char* text;                  // free comment text of the file (dialogs only), or null
    int32_t format;              // TreeFileFormat (`format`, `fmt`)
    int32_t supportValues;       // SaveSupportValues (`supportValues`, `saveBootP`)
    int32_t from;                // first tree of the range; 0 = the first tree
    int32_t to;                  // last tree of the range; 0 = the last tree
    int32_t brLens;              // SaveBrLens
    int32_t maxDecimals;         // decimals of computed branch lengths
    uint8_t firstOnly;           // `trees`: 0 all trees, 1 only the first
    bool root;                   // unrooted trees are written as rooted
    bool treeWts;                // a weight comment on every tree
    bool taxaBlk;                // a TAXA block in the file head
    bool setStoreCmd;            // a command block that sets `storebrlens`
};
extern SaveTreesOptions svtr;

// MatrixRep.
struct MatrixRepOptions {
    uint8_t firstOnly; // `trees`: 0 all trees, 1 only the first
    bool supportWts;   // support values of a resampling consensus written as weights
    bool brlenWts;     // user-supplied branch lengths written as weights
};
extern MatrixRepOptions mrep;

// Condense `collapse` (also PSet `collapse`): which branches are collapsed.
enum CollapseRule : int32_t {
    kCollapseNo = 0,
    kCollapseMaxBrlen = 1,
    kCollapseMinBrlen = 2,
    kCollapseAmbEqual = 3
};
extern int32_t condenseCollapse; // CollapseRule
extern bool condenseDelDupes;    // duplicate trees are deleted after collapsing

// DescribeTrees `plot` and `xout`: none, the first kind, the second kind, both.
enum DescribeBoth : int32_t { kDescribeNone = 0, kDescribeFirst = 1, kDescribeSecond = 2, kDescribeBoth = 3 };
// DescribeTrees `brLens`.
enum DescribeBrLens : int32_t { kDescribeBrLensNo = 0, kDescribeBrLensYes = 1, kDescribeBrLensSumOnly = 2 };

// DescribeTrees.
struct DescribeOptions {
    int32_t brLens;       // DescribeBrLens (`brLens`, `links`)
    int32_t xout;         // reconstructed states listed: DescribeBoth (terminal, internal)
    int32_t plot;         // diagrams: DescribeBoth (cladogram, phylogram)
    int32_t charsPerLine; // characters per line in the ancestral-sequence file; 0 = all
    bool chgList;         // change lists
    bool apoList;         // apomorphy lists
    bool mprSets;         // MPR sets (`mprSets`, `cSPoss`)
    bool fValue;          // f value
    bool patristic;       // patristic distance matrix
    bool homoplasy;       // homoplasy matrix
    bool diagnose;        // character diagnostics
    bool labelNode;       // internal node numbers on the diagrams
    bool interleaved;     // ancestral-sequence file interleaved
    bool showAmbigs;      // ancestral-sequence file shows ambiguous reconstructions
};
extern DescribeOptions describe;

// The ancestral-sequence file of DescribeTrees (`file`); "" = none.
extern char specialFlnam[kParamLongTextSize];

// Filter.
struct FilterOptions {
    double maxScore;   // retain trees whose score is not worse; 0 = not used
    double minScore;   // retain trees whose score is not better; 0 = not used
    int32_t numLE;     // retain trees numbered at most this; 0 = not used
    int32_t numGE;     // retain trees numbered at least this; 0 = not used
    int32_t from;      // reference tree of `SD`; 0 = none
    int32_t SD;        // largest symmetric-difference distance from tree `from`
    bool constraints;  // retain trees compatible with the named constraint tree
    bool off;          // remove the filter
    bool reverse;      // apply the criteria in reverse
    bool lessResolved; // drop polytomous trees for which a more resolved compatible tree exists
    bool best;         // retain the trees of best score
    bool always;       // apply the filter even when no tree satisfies it
    bool purge;        // delete the trees the filter hides
    bool permdel;      // delete the trees the new filter hides
    bool binary;       // retain fully dichotomous trees
    bool useTaxset;    // retain trees containing all members of a taxon set
};
extern FilterOptions fltr;

// Tree-score commands: the trees are listed in order of their scores
// (`sortTrees`; nonpersistent).
extern bool gSortTreesByScore;

// The taxon-set name given with Filter `taxset`, until the command looks it up.
extern char taxsetTag[kParamTextSize];
