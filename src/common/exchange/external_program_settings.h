// Settings of the commands that run an outside program on the active data or
// trees: RAxMLSearch, GarliSearch, FastTreeSearch and Astral.  (QMC's
// settings are QSearch options, in qopt.)  The records start as zero; factory
// values come from the option declarations (set at start-up by
// factorySettings).
#pragma once

#include <cstdint>

#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"

// `algorithm` of RAxMLSearch: the search algorithm letter ("-f").
enum RaxmlAlgorithm : uint8_t { kRaxmlAlgorithmD = 0, kRaxmlAlgorithmO = 1 };

// RAxMLSearch.
struct RaxmlSettings {
    int32_t nRuns;       // searches without bootstrapping
    bool bootstrap;      // bootstrap instead of a search
    int32_t nBootReps;   // bootstrap replicates
    int32_t pseed;       // parsimony seed; 0 = drawn (reset by every command)
    int32_t bseed;       // bootstrap seed; 0 = drawn (reset by every command)
    double optPrecision; // likelihood precision, used only when above 0 (reset by every command)
    uint8_t algorithm;   // RaxmlAlgorithm
    bool showOutput;     // echo the program's output
    bool showTree;       // draw the tree read back
    char executable[kParamLongTextSize]; // shell command that starts the program
    bool keepTempFiles;                  // keep the temporary folder
};
extern RaxmlSettings raxmlOpt;

// `genCode` and `stateFreq` of GarliSearch.
enum GarliGenCode : int32_t { kGarliCodeStandard = 0, kGarliCodeVertMito = 1, kGarliCodeInvertMito = 2 };
enum GarliStateFreq : int32_t {
    kGarliFreqEqual = 0,
    kGarliFreqEmpirical = 1,
    kGarliFreqF1x4 = 2,
    kGarliFreqF3x4 = 3
};

// GarliSearch: each field is the setting of the same name in the program's
// configuration file.
struct GarliSettings {
    bool bootstrap;
    int32_t nSearchReps;
    int32_t nBootReps;
    int32_t seed; // 0 = drawn
    char executable[kParamLongTextSize];
    bool keepTempFiles;
    int32_t memory; // megabytes
    bool checkpoint;
    bool linkModels;
    int32_t nIndivs;
    bool codonModel;
    int32_t genCode;   // GarliGenCode
    int32_t stateFreq; // GarliStateFreq
    int32_t nOmegaCateg;
    bool showOutput;
    bool showTree;
    int32_t logevery;
    int32_t saveevery;
    bool outputBetter;
    bool outputBest;
    bool siteLikes;
    bool enforceTerm;
    int32_t threshTopoTerm;
    double scorethresh;
    double sigTopoChange;
    bool refinestart;
    int32_t attachPerTaxon;
    bool outputUselFiles;
    bool restart; // one command
    double resampleProp;
    bool collapse;
    int32_t holdover;
    int32_t penHoldover;
    double intensity;
    int32_t stopGen;
    int32_t stopTime;
    double startOptPrec;
    double minOptPrec;
    int32_t nPrecReduct;
    double treeRejThresh;
    double topoWeight;
    double modWeight;
    double brlenweight;
    double randNniWeight;
    double randSprWeight;
    double limSprWeight;
    int32_t intervalLen;
    int32_t storeIntervals;
    int32_t limSprRange;
    int32_t meanBrlenMuts;
    double gshapeBrlen;
    double gshapeModel;
    double uniqSwapBias;
    double distSwapBias;
};
extern GarliSettings garliOpt;

// FastTreeSearch.
struct FastTreeSettings {
    bool ml; // maximum likelihood (else minimum evolution only)
    char executable[kParamLongTextSize];
    bool showTree;
    bool keepTempFiles;
    bool shuffle; // taxa written in a random order
    RNGSeed seed; // w[0] = 0: drawn
};
extern FastTreeSettings fstTrOpt;

// Astral.
struct AstralSettings {
    char executable[kParamLongTextSize];
    bool showTree;
    bool keepTempFiles;
};
extern AstralSettings astralOpt;

// RAxMLSearch `cpartition`: the name of the character partition whose
// subsets become the program's partitions ("" none; one command only).
extern KeptOptionText gRaxmlPartition;
char* raxmlCPartition();
