// Settings records of the likelihood commands that options set: likelihood
// score output (`lscOpt`), SurfCheck (`surfChk`), model selection (`autoMod`,
// `autoPartOpt`), ClockChecker (`clkChkOpt`), OrthoFilter (`ofltOpt`) and
// PatFitTest (`patfitOpt`).
//
// The records start zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings).  Only the fields that
// options bind are present so far; the commands add their working fields
// (open streams, named partitions, per-run flags) when they are built.
#pragma once

#include <cstdint>

#include "zek/base/random.h"

// `KHTest` values.
enum KHTestKind : int32_t { kKHTestNone = 0, kKHTestNormal = 1, kKHTestBootstrap = 2 };

// LScores output.
struct LScoresOptions {
    bool unconstr;        // likelihood of the unconstrained (multinomial) model
    bool siteLikes;       // likelihood of every site
    bool categLikes;      // with siteLikes: each rate category's share of every site likelihood
    bool storeAsWts;      // site likelihoods replace the character weights
    bool parsApprox;      // parsimony-based approximations only
    bool longFmt;         // retired
    int32_t scFileFormat; // score-file layout: 0 v1, 1 v2
    bool estSiteRates;    // one rate per site pattern estimated after each tree
    bool AIC, AICc, BIC;  // information criteria shown
    int32_t KHTest;       // KHTestKind
    bool SHTest, AUTest;  // Shimodaira-Hasegawa and approximately unbiased tests
    bool RELL;            // tests by resampling estimated log-likelihoods
    int32_t bootReps;     // bootstrap replicates of the tests
    int32_t tailKH;       // 0 one-tailed, 1 two-tailed KH test
    RNGSeed seed;         // seed of the tests' resampling; 0 = drawn when needed
    bool lproject;        // hidden; not read by the scoring run
};
extern LScoresOptions lscOpt;

// SurfCheck.
struct SurfCheckOptions {
    char file[1024]; // file receiving the table of distinct optima; "" = none
    double toler;    // scores this close to a group's lowest count as one optimum
    RNGSeed seed;    // seed of the random starting branch lengths; 0 = drawn when needed
    int32_t nreps;   // replicates
    int32_t treeNum; // the tree checked (from 1)
    int32_t passes;  // passes of the last branch-length optimisation while SurfCheck runs
    bool brLens;     // branch lengths of every replicate are printed
    bool showparam;  // parameter estimates of every replicate are printed
};
extern SurfCheckOptions surfChk;

// AutoModel, and the rate variants shared with Autopartition.
struct AutoModelOptions {
    bool AIC, AICc, BIC, DT; // criteria computed
    int32_t modelset;        // 0 j3, 1 j5, 2 j7, 3 j11
    bool equalRates;         // candidates with equal rates
    bool invarSites;         // candidates with invariable sites (+I)
    bool gammaRates;         // candidates with gamma rates (+G)
    bool IplusG;             // candidates with both (+I+G)
    int32_t stateFreq;       // 0 estimate, 1 empirical
    int32_t lset;            // criterion whose model is applied: 0 none, 1 AIC, 2 AICc, 3 BIC, 4 DT
    bool showModelScores;    // per-tree table of all candidates
    bool showParamEst;       // parameter estimates of all candidates
    bool penTopology;        // the topology counts as one free parameter
};
extern AutoModelOptions autoMod;

// Autopartition.
struct AutoPartitionOptions {
    int32_t method;      // 0 allSchemes, 1 greedy
    int32_t criterion;   // 0 AIC, 1 AICc, 2 BIC
    int32_t modelset;    // 0 j3, 1 j5, 2 j7, 3 j11, 4 GTR
    bool lset;           // the best scheme becomes the model partition
    int32_t stateFreq;   // 0 estimate, 1 empirical
    bool verbose;        // model evaluation of every block printed
    uint8_t modSel;      // 0 early, 1 late
    int32_t showSchemes; // 0 no, 1 yes, 2 suppressPtn
};
extern AutoPartitionOptions autoPartOpt;

// ClockChecker.
struct ClockCheckerOptions {
    bool showPartition;  // subsets' membership printed first
    bool lrt;            // likelihood-ratio test
    bool aic, aicc, bic; // information criteria of both models
    int32_t exclude;     // exclude failing subsets by: 0 no, 1 LRT, 2 AIC, 3 AICc, 4 BIC
    double lrtThreshold; // a subset fails the LRT below this P value
    double xicThreshold; // a subset fails AIC/AICc/BIC when clock minus non-clock is above this
    bool upgma;          // UPGMA trees per subset instead of the trees in memory
    double minMissing;   // UPGMA: fraction of non-missing data a taxon needs (exclusive)
};
extern ClockCheckerOptions clkChkOpt;

// OrthoFilter.
struct OrthoFilterOptions {
    bool showPartition; // subsets' membership printed first
    bool upgma;         // a UPGMA tree per subset (with no, nothing is examined)
    double minMissing;  // fraction of non-missing data a taxon needs (exclusive)
    int32_t maxParaRem; // most taxa whose removal may make a subset's tree compatible
};
extern OrthoFilterOptions ofltOpt;

// PatFitTest.
struct PatFitOptions {
    bool pool;        // patterns pooled into (parsimony length, state set) classes
    int32_t maxsteps; // largest length shown separately; 0 = no limit
};
extern PatFitOptions patfitOpt;
