// Bootstrap and jackknife resampling.  What the data set calls here is declared
// in src/common/data/engine_calls.h.
//
// The engine: once per analysis initBootJack works out how the data are
// resampled and prepares the samplers; before each replicate bootJackSample
// replaces the weights of the data with those of one resampled data set
// (character weights and exclusions, or the pattern weights of the model
// group); deallocBootJack puts the saved weights back.  The pattern samplers
// (bootPatternSample, multilocusBootstrapSample, drawBootstrapCounts) work on
// any weight array with the caller's generator, for the analyses that
// resample site patterns on their own (tree tests, quartet bootstrap).
//
// The commands: Bootstrap and Jackknife run a search on every replicate and
// summarise the groups found in a majority-rule consensus with support values.
#pragma once

#include <cstdint>

#include "src/common/data/engine_calls.h"
#include "zek/base/random.h"

struct CategSampler;
struct CmdParam;
struct CompressedPatterns;
struct DataInfo;
struct RBSet;
struct SplitsTable;
struct Tree;
using SplitsList = struct Vector;

// Command handlers.
int doBootstrapCmd();
int doJackknifeCmd();

// Apply functions of `wts` (the retired values repeatCnt and ignore) and
// `PctDelete` (error 525 outside 0..100), and the handler of the Bootstrap
// option `nchar` ("Current" or 1 .. 2147483647, error 522).
int checkBtjkWtsOption(CmdParam* param);
int checkJackFrac(CmdParam* param);
int readNcharBoot(int message, CmdParam* param, void* arg);

// ---- the resampling engine ----------------------------------------------------

// The resampling state of one analysis (one per program; runs never overlap).
// Every pointer belongs to the record; deallocBootJack frees them and leaves
// them null.
struct BootJackData {
    Tree* tree;                  // working tree of the bookkeeping (the last consensus)
    RBSet* savedExclusion;       // character jackknife: the exclusion status at set-up
    CategSampler* sampler;       // draws a pattern, or an included character, by its weight
    SplitsTable* groups;         // group frequencies over the replicates
    SplitsList* splits;          // the groups selected for the consensus
    double* savedPatternWeights; // pattern resampling: the pattern weights at set-up
    uint32_t* includedMap;       // index 0..nIncluded-1 -> character; null when all are included
    uint32_t* jackOrder;         // character jackknife: included characters, permuted in place
    const char* name;            // "bootstrap" or "jackknife"
    double totalWeight;          // weight of the included characters, or of the patterns
    RNGState rng;                // the generator of the whole run, seeded once at set-up
    int32_t criterion;           // optimality criterion of the run
    int32_t perReplicate;        // draws per bootstrap replicate; base of the jackknife deletions
    int32_t nIncluded;           // included characters
    int32_t nDelete;             // characters or weight units deleted per jackknife replicate
    int32_t replicates;          // replicates whose trees were counted
    int32_t nPatterns;           // pattern resampling: patterns of the model group at set-up
    bool resamplePatterns;       // pattern weights are resampled instead of character weights
    bool jackknife;              // jackknife instead of bootstrap
    bool jac;                    // jackknife: each character deleted with probability PctDelete/100
    bool weightedProportional;   // non-unit weights drawn proportionally to the weights
    bool weightedSimple;         // non-unit weights drawn equiprobably, then weighted
    bool unweighted;             // every included character weighs 1
    bool recomputeDistances;     // distances must be recomputed for every replicate
    bool keepTreeLabels;         // the summary keeps the tree buffer's own taxon labels (species trees)
};
extern BootJackData btjkData;

// Derives the mode flags and checks them against the settings (errors 527,
// 530 and 528).  0, or 1 after the error.
int setBootJackFlags(bool jackknife, int wts);
// Sets the engine up for a run on data under criterion (the caller saved the
// weights).  0, or 1 after a reported error with the engine released and the
// weights restored.
int initBootJack(bool jackknife, int criterion, int wts, const RNGSeed& seed, DataInfo* data);
// The data of one replicate (replicate: 0-based, for messages).  0; -1 when
// the resampled data give no usable distances (the replicate's tree is then
// a star tree); or an error code (reported).  Bit 0 of flags: leave the
// recomputed distances uninstalled.
int bootJackSample(int flags, uint32_t replicate);
// Ends a run: restores the character weights and the exclusion status and
// frees everything the record holds.
void deallocBootJack(DataInfo* data);
// The engine's generator (the random tie-breaks of a resampled run).
RNGState* getBootJackRNG();
// The resampling lines of the search settings block.
void showCharResampling();

// ---- samplers over any weights (caller's generator) ----------------------------

// counts[0..n) = how many of draws draws fell on each category of sampler
// (a bootstrap replicate of draws units).
void drawBootstrapCounts(const CategSampler* sampler, RNGState* rng, uint32_t draws, double* counts,
                         uint32_t n);
// Sets out[0..np) to one bootstrap replicate of n draws from the patterns,
// each drawn with probability proportional to base[p].  0, or 1 when base
// sums to 0 or memory runs out (out unchanged).
int bootPatternSample(const double* base, uint32_t np, uint32_t n, RNGState* rng, double* out);
// The two-level bootstrap over loci: loci are drawn uniformly L times (L =
// nLoci), and for each drawn locus as many of its characters as it has are
// drawn uniformly; each drawn character adds 1 to its pattern
// (charToPattern, -1: none).  locusChars[l] lists locus l's characters and
// locusSize[l] their number.
void multilocusBootstrapSample(double* patWeights, uint32_t np, const int32_t* charToPattern,
                               const uint32_t* const* locusChars, const uint32_t* locusSize, uint32_t nLoci,
                               RNGState* rng);
// Puts the pattern weights saved at set-up back into the model group.
void restorePatternFreqs();

// ---- the replicate bookkeeping -------------------------------------------------

// The set-up used by the replicated searches: counter reset, bookkeeping for
// ntax taxa, the resampling engine.  0, or 1 (everything released).
int initSearchBootJack(int criterion, DataInfo* data, const RNGSeed& seed, int wts, bool jackknife);
// Adds the trees of one replicate (the trees in memory for searchKind 0..2,
// else tree) to the group table with weight 1/b each, and with writeFile
// writes them to the replicate tree file.  0, or 1 after a reported error.
int updateBootGroups(Tree* tree, DataInfo* data, int searchKind, bool writeFile, uint32_t replicate,
                     uint32_t planned, bool rootedTrees);
// Only the bookkeeping of the replicates (counter, group table, splits list,
// working tree for ntax taxa), for the analyses that run their replicates
// outside this module (external tree-search programs, the quartet
// bootstrap): they add each replicate's tree with updateBootGroups (search
// kind 6, one given tree) and summarise with computeAndOutputBootJackTree.
// 0, or 1 on memory failure (nothing kept).  deallocBootjackBookkeeping
// frees it.
int initBootjackBookkeeping(uint32_t ntax);
void deallocBootjackBookkeeping();
// The majority-rule consensus of the groups counted so far, as the commands
// print it: it becomes the only tree in memory and the special tree of kind
// (5 bootstrap, 6 jackknife, 7 quartet bootstrap), drawn with its support
// values and followed by the group-frequency table (groups below cutoffPct
// left out).  Frequencies are over total replicates (negative: the number
// of replicates added); the groups are clusters when tree is rooted
// (TREE_ROOTED), else bipartitions.  name ("bootstrap", ...) heads the
// output.  Runs on the output thread.  0, 1 after a reported error, 2 when
// stopped.
int computeAndOutputBootJackTree(Tree* tree, DataInfo* data, uint32_t ntax, int32_t total, bool keepAll,
                                 int conLevel, int cutoffPct, bool jackknife, int kind, const char* name);
