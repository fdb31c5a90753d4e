// Settings records of the search commands that options set: the heuristic
// search (`hs`), branch-and-bound and exhaustive search (`bbex`), the
// frequency distribution of tree scores (`fdopt`) and the sorting of scored
// trees (`gSortTreesByScore`).  The settings shared by every search are
// `srch` (search_settings.h).
//
// The records start zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings).  Only the fields that
// options bind are present so far, in the order of the full records; the
// searches add their working fields (stepwise buffers, the starting-tree set,
// derived flags of one run) when they are built.
#pragma once

#include <cstdint>

#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"

struct Stream;

// HSearch `swap`.
enum SwapAlgorithm : int32_t { kSwapNone = 0, kSwapNNI = 1, kSwapSPR = 2, kSwapTBR = 3 };
// HSearch `addSeq`.
enum HSearchAddSeq : int32_t {
    kAddSeqSimple = 0,
    kAddSeqClosest = 1,
    kAddSeqAsIs = 2,
    kAddSeqRandom = 3,
    kAddSeqFurthest = 4
};
// HSearch `randomize`: what random addition randomises.
enum HSearchRandomize : uint8_t { kRandomizeAddSeq = 0, kRandomizeTrees = 1 };

// HSearch.
struct HSearchOptions {
    double chuckScore; // with `nchuck`: score limit of the trees counted (`chuckScore`, `chuckLen`); 0 = none
    int32_t swap;      // SwapAlgorithm
    bool ecr;          // contract-and-refine rearrangements instead of `swap`
    RNGSeed rseed;     // seed of the random addition sequences; w[0] = 0: drawn when needed
    int32_t addSeq;    // HSearchAddSeq
    int32_t nreps;     // random-addition-sequence replicates
    int32_t timeLimit; // CPU seconds; 0 = none
    int32_t nchuck;    // trees saved of score not better than `chuckScore`; 0 = no limit
    int32_t reconLimit;  // largest reconnection distance of SPR and TBR; 0 = infinity
    int32_t nbest;       // only the N best trees are saved; 0 = all
    int32_t hold;        // trees held at each step of stepwise addition; 0 counts as 1
    uint32_t rearrLimit; // rearrangements tried; 0 = none
    int32_t refTax;      // reference taxon of simple addition (1-based); 0 = the first active taxon
    bool rstatus;        // a report for every random-addition replicate
    bool saveReps;       // the best trees of every replicate are kept
    bool allSwap;        // with `nbest`: swap all saved trees
    bool retain;         // trees already in memory are kept (nonpersistent)
    bool useNonMin;      // starting trees worse than those saved are swapped too
    uint8_t randomize;   // HSearchRandomize
    bool limitPerRep;    // `timeLimit` and `rearrLimit` apply to every replicate
    bool steepest;       // steepest descent
    bool abortRep;       // a replicate is abandoned when the `nchuck` limit is hit
};
extern HSearchOptions hs;

// BandB `addSeq`.
enum ExactAddSeq : int32_t {
    kExactFurthest = 0,
    kExactAsIs = 1,
    kExactSimple = 2,
    kExactMaxMini = 3,
    kExactKMaxMini = 4
};
// AllTrees `fd`: the frequency distribution of scores.
enum ExactFreqDist : int32_t { kExactFdNone = 0, kExactFdHistogram = 1, kExactFdBarChart = 2 };

// BandB and AllTrees.
struct ExactSearchOptions {
    double upBound;         // initial upper bound given by the user; 0 = computed
    int32_t addSeq;         // ExactAddSeq
    int32_t addSeqInEffect; // addition sequence of the running search
    int32_t fdType;         // BandB: FreqDistType (tree_command_settings.h)
    int32_t fd;             // AllTrees: ExactFreqDist
    bool upBoundGiven;      // `upBound` was given in this command
};
extern ExactSearchOptions bbex;

// The frequency distribution of tree scores (BandB, AllTrees, RandTrees).
struct FreqDistOptions {
    Stream* stream;                  // the open distribution file while a command writes it, else null
    int32_t fdClasses;               // classes of a histogram
    bool saveToFile;                 // the current command writes the file (`pref_saveToFile`, `saveFD`)
    char fdFile[kParamLongTextSize]; // the file (`fdFile`, `file`); "" = none given
};
extern FreqDistOptions fdopt;

// Name of the distribution file when none was chosen.
constexpr const char* kDefaultFDistFilename = "scoredist.txt";
