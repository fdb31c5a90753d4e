// Settings of the quartet commands that options set: quartet puzzling
// (Puzzle), SVD quartets (SVDQuartets), quartet data and quartet searches
// (QSearch, the QUARTETS block), node ages (QAge), pASTRAL and DConSeq.
// The records start as zero; factory values come from the option
// declarations (set at start-up by factorySettings).
#pragma once

#include <cstdint>

#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"

// `penalties` of Puzzle.
enum PuzzlePenalties : uint8_t { kPenaltiesStrimmer = 0, kPenaltiesFull = 1 };

// Quartet puzzling (Puzzle).
struct PuzzleSettings {
    int32_t nPuzzles;                  // puzzling steps
    int32_t nQuartets;                 // quartets (or rooted triples) of the run; computed, no option
    int32_t cutoffPct;                 // consensus output: least group frequency (percent) shown
    int32_t dstatus;                   // seconds between status lines; 0 = none
    RNGSeed seed;                      // w[0] = 0: drawn when needed
    bool useApproxLim;                 // likelihood of quartets by approximate calculation
    bool minMemReq;                    // retired: reported as unsupported
    bool allowParEst;                  // model parameters may be estimated during puzzling
    bool showTree;                     // consensus output: draw the tree
    bool grpFreq;                      // consensus output: table of group frequencies
    uint8_t penalties;                 // PuzzlePenalties
    bool saveToFile;                   // `pref_saveToFile`: the step trees are written to treeFile
    char treeFile[kParamLongTextSize]; // file of the step trees
};
extern PuzzleSettings puzOpt;

// `evalQuartets`, `treeInf`, `bootstrap`, `qformat`, `treemodel` and
// `qweights` of SVDQuartets.
enum SvdqEval : int32_t { kSvdqEvalAll = 0, kSvdqEvalRandom = 1 };
enum SvdqTreeInf : int32_t { kSvdqTreeInfQFM = 0, kSvdqTreeInfCurTrees = 1, kSvdqTreeInfNone = 2 };
enum SvdqBootstrap : int32_t { kSvdqBootNo = 0, kSvdqBootStandard = 1, kSvdqBootMultilocus = 2 };
enum SvdqQFormat : uint8_t { kQFormatQMC = 0, kQFormatQFM = 1 };
enum SvdqTreeModel : uint8_t { kTreeModelMSCoalescent = 0, kTreeModelShared = 1 };
enum SvdqQWeights : int32_t { kQWeightsNone = 0, kQWeightsReciprocal = 1, kQWeightsExponential = 2 };

// SVD quartets (SVDQuartets).  The four file names hold the name remembered
// from the last command that gave one (the command supplies the defaults).
struct SvdqSettings {
    int32_t evalQuartets;               // SvdqEval
    double nquartets;                   // quartets sampled at random
    bool preferAllQ;                    // evaluate all quartets when there are no more than nquartets
    char taxpartition[kParamTextSize];  // taxon partition assigning tips to species; empty = none
    int32_t treeInf;                    // SvdqTreeInf
    RNGSeed seed;                       // w[0] = 0: drawn for each run
    int32_t bootstrap;                  // SvdqBootstrap
    int32_t nreps;                      // bootstrap replicates
    char mrpFile[kParamLongTextSize];   // MRP file
    char qfile[kParamLongTextSize];     // quartet file
    uint8_t qformat;                    // SvdqQFormat
    bool showScores;                    // score table of every quartet
    bool showSV;                        // singular values in the score table
    char treeFile[kParamLongTextSize];  // bootstrap replicate trees
    uint8_t treemodel;                  // SvdqTreeModel
    int32_t forceRank;                  // rank used instead of the model's; 0 = the model's
    bool keepQuartets;                  // accepted and kept; nothing reads it
    bool plus2;                         // two-sided normalisation of the flattening matrices
    char includeInAll[kParamTextSize];  // taxon or species in every quartet; "" or "no" = none
    int32_t qweights;                   // SvdqQWeights
    double wtlambda;                    // rate of the exponential weights
    bool lakeInvar;                     // score splits by Lake's invariants
    char frobDFile[kParamLongTextSize]; // Frobenius distances of every flattening
    bool saveQrtFile;                   // `pref_saveQrtFile` ... `pref_writeFrobD`: the dialog's
    bool saveMrpFile;                   // choice of the files written
    bool saveBtrFile;
    bool writeFrobD;
};
extern SvdqSettings svdqOpt;
// The option texts of SVDQuartets `loci` (a character partition name, empty
// for none) and `nthreads` ("auto" or a number of threads).
extern KeptOptionText gSvdqLoci;
extern KeptOptionText gSvdqThreads;

// `method`, `localSearch`, `qfmPtn`, `woAddSeq`, `qfmIter` of QSearch and
// `ambigs` of the quartet data.
enum QSearchMethod : int32_t {
    kQMethodQFM = 0,
    kQMethodWO = 1,
    kQMethodBS = 2,
    kQMethodQJ = 3,
    kQMethodQMC = 4
};
enum QLocalSearch : int32_t { kQLocalNone = 0, kQLocalNNI = 1, kQLocalSPR = 2, kQLocalTBR = 3 };
enum QfmPartition : int32_t { kQfmPtnReaz = 0, kQfmPtnA = 1, kQfmPtnB = 2, kQfmPtnC = 3 };
enum WoAddSeq : uint8_t { kWoAddDynamic = 0, kWoAddRandom = 1 };
enum QfmIter : int32_t { kQfmIterNew = 0, kQfmIterOld = 1, kQfmIterReaz = 2 };
enum QAmbigs : uint8_t { kAmbigsMissing = 0, kAmbigsDistribute = 1 };

// Quartet data and quartet searches (QSearch, the QUARTETS block, the
// quartet-assembly step of SVDQuartets and pASTRAL).
struct QuartetSettings {
    uint8_t ambigs;                   // QAmbigs: ambiguous cells in site-pattern counts
    char qmcFile[kParamLongTextSize]; // ReadQMC `file`: the quartets file read
    int32_t method;                   // QSearchMethod
    int32_t localSearch;              // QLocalSearch
    int32_t qwtHashThresh;            // megabytes allowed for direct-index quartet weights
    int32_t qfmPtn;                   // QfmPartition: QFM starting bipartition
    char qmcExec[kParamLongTextSize]; // shell command that starts the QMC program
    bool qmcOutput;                   // show the QMC program's output
    int32_t maxSplitsB;               // QFM candidate splits for bipartition B; 0 = unlimited
    uint8_t woAddSeq;                 // WoAddSeq
    bool woShowRandom;                // report each random-order replicate of WO
    int32_t nreps;                    // WO random-order replicates
    RNGSeed seed;                     // w[0] = 0: drawn for each run
    int32_t nthreads;                 // QFM worker threads; 0 = automatic
    bool bsHash;                      // Bryant-Steel cluster unions through a hash table
    bool slowTBR;                     // local search rescores every rearranged tree in full
    int32_t reconLimit;               // reconnection limit of the local search
    int32_t qfmIter;                  // QfmIter
};
extern QuartetSettings qopt;

// `method` and `sitePatProb` of QAge.
enum QAgeMethod : int32_t { kQAgePseudolike = 0, kQAgeMoments4 = 1, kQAgeML4 = 2 };
enum QAgeSitePatProb : int32_t { kSitePatExpectedBL = 0, kSitePatMonteCarlo = 1, kSitePatExactJC = 2 };

// Node ages under the multispecies coalescent (QAge).
struct QAgeSettings {
    int32_t method;      // QAgeMethod
    double userTheta;    // theta used when it is not estimated
    bool estTheta;       // estimate theta
    int32_t sitePatProb; // QAgeSitePatProb
    int32_t nlociForMC;  // loci simulated per Monte Carlo batch
    bool poolJC;         // ExactJC: score pattern classes instead of the 256 patterns
    double pseudocount;  // added to every Monte Carlo pattern count
};
extern QAgeSettings qAgeOpt;

// pASTRAL.
struct PastralSettings {
    bool showTree; // draw the resulting tree
};
extern PastralSettings pastralOpt;

// DConSeq (its output file name is the score-file name of sfopt).
struct DConSeqSettings {
    bool showSubsets; // with a partition, list each subset's characters first
};
extern DConSeqSettings dconOpt;
