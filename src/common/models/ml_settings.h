// The likelihood settings record `ml`: every option of LSet (and the options
// of LScores and GammaPlot that write the same settings).  Options write the
// fields directly; the likelihood engine and the optimisers read them.
//
// The record starts zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings).  Fields are in the order
// of the full record; the fields that only the function-read options and the
// engine use (user frequencies and matrices, named partitions, validity
// flags, ...) join the record with their code.
#pragma once

#include <cstdint>

// `NST`: number of substitution types.
enum MLSubstTypes : int32_t { kNst1 = 0, kNst2 = 1, kNst6 = 2 };
// `rates`: among-site rate variation.
enum MLRates : int32_t { kRatesEqual = 0, kRatesGamma = 1, kRatesSiteSpec = 2 };
// `zeroLenTest`.
enum MLZeroLenTest : int32_t { kZeroLenNo = 0, kZeroLenFull = 1, kZeroLenCrude = 2 };
// `condVar`: conditioning on character variability.
enum MLCondVar : int32_t { kCondVarNo = 0, kCondVarYes = 1, kCondVarAuto = 2 };

struct MLSettings {
    char model[256]; // name given with `model` (at most 255 characters); "" = none

    // User nucleotide exchangeabilities (A-C, A-G, A-T, C-G, C-T, G-T).
    double rAC, rAG, rAT, rCG, rCT, rGT;
    double userTratio;     // ti/tv ratio when not estimated
    double userGammaShape; // gamma shape when not estimated
    double userPInvar;     // proportion of invariable sites when not estimated
    double initArbBrLen;   // arbitrary starting branch length
    double spToler;        // branch-length convergence tolerance, single precision
    double dpToler;        // branch-length convergence tolerance, double precision
    double brentEps;       // relative precision of Brent's minimiser; 0 = from the machine epsilon
    double brentT;         // absolute tolerance of Brent's minimiser
    double praxisTol;      // tolerance of the praxis minimiser
    double maxBrlen;       // upper bound of a branch length
    double userRateScaler; // global rate scaler when not estimated
    double clRescale;      // rescaling threshold of conditional likelihoods; <= 0 = no rescaling

    int32_t ncat;            // discrete gamma categories (at least 2)
    int32_t NST;             // MLSubstTypes
    int32_t aaRMatrixType;   // amino-acid exchangeabilities: predefined index, or the user/estimate codes
    int32_t genRMatrixType;  // k-state exchangeabilities: 0 one substitution type, or the user/estimate codes
    int32_t aaFreqMode;      // 0 empirical, 1 equal, 2 estimate, 3 user, 4 intrinsic
    int32_t genFreqMode;     // 0 empirical, 1 equal, 2 estimate, 3 user
    int32_t initBrLenMethod; // 0 parsimony-based, 1 least squares, 2 initArbBrLen
    int32_t cAC, cAG, cAT, cCG, cCT, cGT; // substitution class of each pair (0-5; -1 rate held at 0)
    int32_t rates;                        // MLRates
    int32_t maxPass;      // pass limit of branch-length optimisation (0: approximate lengths only)
    int32_t paramClock;   // 0 Thorne, 1 relAge, 2 Rambaut
    int32_t optimizer;    // 0 Praxis, 1 LBFGS
    int32_t blopt;        // 0 newton1D, 1 brent1D, 2 multiDim
    int32_t zeroLenTest;  // MLZeroLenTest
    int32_t mkStateSpace; // 0 variable, 1 fixed
    int32_t variant;      // 0 HKY, 1 F84
    int32_t recon;        // 0 marginal, 1 joint
    int32_t startVals;    // 0 parsApprox, 1 arbitrary
    int32_t condVar;      // MLCondVar
    int32_t nthreads;     // likelihood threads; 0 = automatic
    int32_t scoreDigits;  // digits of printed scores; 0 = automatic

    bool useAcctran;   // the parsimony-based starting lengths use an AccTran reconstruction
    uint8_t nonSeq;    // characters outside the model's state space: 0 ignore, 1 Mkv
    uint8_t repRate;   // category rates: 0 mean, 1 median
    bool estSiteRates; // site rates come from a character partition and are estimated
    bool estTratio, estRmatrixDna, estRmatrixAA, estRmatrixKst, estGammaShape, estPInvar;
    bool estModelRates; // relative rates of a partition's models are estimated
    bool clock, userBrLens, useApproxLim, allProbs, mlDistforLS, lCollapse, showQMatrix, adjustAppLim;
    uint8_t precision; // 0 double, 1 single
    bool vectorize, logIter, estRateScaler, fastStep, blTransform, timesTransform, UCM;
    uint8_t invarSiteMem; // 0 compact, 1 fullStore
    bool apply;           // GammaPlot: keep the plotted values as the LSet settings
    bool minMemReq, estAllParams, fixAllParams;

    int32_t bfgsM;     // L-BFGS-B memory; negative = the solver's default
    double bfgsFactor; // L-BFGS-B factr; negative = the solver's default
    double bfgsTol;    // L-BFGS-B pgtol; negative = the solver's default
};
extern MLSettings ml;
