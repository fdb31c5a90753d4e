// The likelihood settings record `ml`: every option of LSet (and the options
// of LScores and GammaPlot that write the same settings).  Options write the
// fields directly; the models copy them (model_list.h) and the likelihood
// engine and the optimisers read them.
//
// The record starts zero-filled; factory values come from the option
// declarations (set at start-up by factorySettings) and from the option
// functions of ml_options.h.  `save_ml` is the copy taken by the last
// successful likelihood set-up.
#pragma once

#include <climits>
#include <cstdint>

struct DataInfo;
struct NexObj;

// `NST`: the number of substitution types of a nucleotide model.  The record,
// the models and every test of the program hold the code; only the option's
// value names ("1", "2", "6") and the display's "Substitution types" line
// speak of the count.  nstTypeCount and nstCodeForCount are the only
// translations between the two.
enum MLSubstTypes : int32_t { kNst1 = 0, kNst2 = 1, kNst6 = 2 };
// The number of substitution types of code (1, 2 or 6); 0 for a code that
// is none of the three.
constexpr int nstTypeCount(int32_t code) {
    return code == kNst1 ? 1 : code == kNst2 ? 2 : code == kNst6 ? 6 : 0;
}
// The code of a number of substitution types; -1 for a count that is not 1, 2 or 6.
constexpr int32_t nstCodeForCount(int count) {
    return count == 1 ? kNst1 : count == 2 ? kNst2 : count == 6 ? kNst6 : -1;
}

// `rates`: among-site rate variation.
enum MLRates : int32_t { kRatesEqual = 0, kRatesGamma = 1, kRatesSiteSpec = 2 };
// `zeroLenTest`.
enum MLZeroLenTest : int32_t { kZeroLenNo = 0, kZeroLenFull = 1, kZeroLenCrude = 2 };
// `condVar`: conditioning on character variability.
enum MLCondVar : int32_t { kCondVarNo = 0, kCondVarYes = 1, kCondVarAuto = 2 };
// Frequency modes of `baseFreqMode`, `aaFreqMode` and `genFreqMode`.
enum MLFreqMode : int32_t {
    kFreqEmpirical = 0,
    kFreqEqual = 1,
    kFreqEstimate = 2,
    kFreqUser = 3,
    kFreqIntrinsic = 4, // amino acids only: the predefined matrix's own frequencies
};
// `initBrLenMethod`.
enum MLInitBrLen : int32_t { kInitBrLenParsfit = 0, kInitBrLenLS = 1, kInitBrLenArbitrary = 2 };
// Rate-matrix types of `aaRMatrixType` and `genRMatrixType` beside the
// predefined indices (0 is one substitution type).
constexpr int32_t kRMatrixUser = INT_MAX - 1;
constexpr int32_t kRMatrixEstimate = INT_MAX;
// `useBeagle`.
constexpr int32_t kBeagleNo = 1000;
constexpr int32_t kBeagleGPU = 1001;
constexpr int32_t kBeagleCPU = 1002;

struct MLSettings {
    char model[256]; // name given with `model` (at most 255 characters); "" = none

    // User nucleotide exchangeabilities (A-C, A-G, A-T, C-G, C-T, G-T).
    double rAC, rAG, rAT, rCG, rCT, rGT;
    double* aaRMatrix;         // 190 user amino-acid exchangeabilities; null until first needed
    double* genRmatrix;        // n(n-1)/2 user k-state exchangeabilities; null until first needed
    int32_t genRmatrixStates;  // n of genRmatrix and genRclass (0 while both are null)
    double baseFreq[4];        // user nucleotide frequencies A, C, G, T
    double aaFreq[20];         // user amino-acid frequencies
    double genFreq[64];        // user k-state frequencies (the first n used)
    double userTratio;         // ti/tv ratio when not estimated
    double userGammaShape;     // gamma shape when not estimated
    double userPInvar;         // proportion of invariable sites when not estimated
    double initArbBrLen;       // arbitrary starting branch length
    double spToler;            // branch-length convergence tolerance, single precision
    double dpToler;            // branch-length convergence tolerance, double precision
    double approxLim;          // percentage limit of the approximate-likelihood rejection
    double brentEps;           // relative precision of Brent's minimiser; 0 = from the machine epsilon
    double brentT;             // absolute tolerance of Brent's minimiser
    double praxisTol;          // tolerance of the praxis minimiser
    double maxBrlen;           // upper bound of a branch length
    double userRateScaler;     // global rate scaler when not estimated
    double prevRateScaler;     // rate scaler of the last optimisation; -1 = none
    double clRescale;          // rescaling threshold of conditional likelihoods; <= 0 = no rescaling
    NexObj* siteRatePartition; // character partition of estimated site rates, or null
    NexObj* siteRateSet;       // rate set of given site rates, or null
    NexObj* mpartition;        // model partition in effect, or null

    int32_t ncat;                         // discrete gamma categories (at least 2)
    int32_t NST;                          // MLSubstTypes (a code, not a count)
    int32_t aaRMatrixType;                // predefined index, kRMatrixUser or kRMatrixEstimate
    int32_t genRMatrixType;               // 0 one substitution type, kRMatrixUser or kRMatrixEstimate
    int32_t baseFreqMode;                 // MLFreqMode
    int32_t aaFreqMode;                   // MLFreqMode
    int32_t genFreqMode;                  // MLFreqMode
    int32_t initBrLenMethod;              // MLInitBrLen
    int32_t cAC, cAG, cAT, cCG, cCT, cGT; // substitution class of each pair (0-5; -1 rate held at 0)
    int32_t* genRclass;                   // n(n-1)/2 k-state classes; null until first needed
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
    int32_t useBeagle;    // kBeagleNo, kBeagleGPU, kBeagleCPU, or a resource number below 1000

    bool useAcctran;       // the parsimony-based starting lengths use an AccTran reconstruction
    uint8_t nonSeq;        // characters outside the model's state space: 0 ignore, 1 Mkv
    bool prepValid;        // the prepared likelihood data are valid for the current settings
    bool mlDistValid;      // the ML distances computed last are valid
    bool reconValid;       // the last ancestral reconstruction is valid
    uint8_t repRate;       // category rates: 0 mean, 1 median
    bool estSiteRates;     // site rates come from siteRatePartition and are estimated
    bool usePrevSiteRates; // siteRates=previous is in effect
    bool estTratio, estRmatrixDna, estRmatrixAA, estRmatrixKst, estGammaShape, estPInvar;
    bool estModelRates;           // relative rates of a partition's models are estimated
    bool usePrevModelRates;       // ... taken from the last estimate
    bool equalModelRates;         // ... all equal
    bool prevModelRatesAvailable; // a last estimate exists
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
extern MLSettings save_ml;

// The gamma-shape and rate-category checks the dialogs of other commands
// use: 0 when valid, else 1 after error 805/806 or 826.
int checkGammaShape(double shape);
int checkNRateCategs(unsigned n);

// Likelihoods are conditioned on character variability: `condVar` is not
// "no" and the included characters hold no constant one.
bool likeConditionedOnVariability(DataInfo* data);
// forcingMkv (standard data conditioned on variability) is declared in
// src/common/data/engine_calls.h.
// Whether a frequency setting means equal frequencies: mode equal, or (unless
// modeOnly) user values whose first n-1 are within 1e-10 of 1/n.
bool stateFreqsAreEqual(int32_t mode, const double* values, int n, bool modeOnly);
