// The likelihood run: the record `ActiveML` of the one prepared run, its
// set-up `initializeML` (flags and copied settings, active models, rate
// categories, site patterns, per-run arrays, kernel choice, the pool and
// layout of conditional-likelihood arrays, the tip codes) and its end
// `disposeML`.  The predicates of the run (rescalingCLs and friends) are
// declared in likelihood_data.h.
#pragma once

#include <cstdint>

struct Tree;
struct ModelGroup;
struct ThdGrp;
struct DataInfo;
struct Model;

// A site category of the prepared run: its model and, for a model with
// site-specific rates, the rate class of its characters (else 0).
struct RunSiteCategory {
    Model* model;
    uint32_t rateClass;
};
// The site categories initializeML installed, *count of them (one entry or
// none when the patterns form one category).
const RunSiteCategory* runSiteCategories(uint32_t* count);

// Flag word of the run.
constexpr uint32_t kAMLMultithreading = 0x1;
constexpr uint32_t kAMLBrlensMultiDim = 0x2;
constexpr uint32_t kAMLRootedEval = 0x4;
constexpr uint32_t kAMLClock = 0x8;
constexpr uint32_t kAMLTransformBrlens = 0x10;
constexpr uint32_t kAMLTransformTimes = 0x20;
constexpr uint32_t kAMLNotParsApprox = 0x40;
constexpr uint32_t kAMLNeedParsApprox = 0x80;
constexpr uint32_t kAMLUseDistances = 0x400;
constexpr uint32_t kAMLForDistances = 0x800;
constexpr uint32_t kAMLDoingMLDistances = 0x1000;
constexpr uint32_t kAMLFixedBrlens = 0x2000;
constexpr uint32_t kAMLRescaling = 0x4000;
constexpr uint32_t kAMLQuartetPuzzling = 0x8000;
constexpr uint32_t kAMLApproxLimit = 0x10000;
constexpr uint32_t kAMLAdjustApproxLimit = 0x20000;
constexpr uint32_t kAMLApproxStartLens = 0x40000;
constexpr uint32_t kAMLLogIter = 0x80000;
constexpr uint32_t kAMLVectorized = 0x100000;
constexpr uint32_t kAMLSinglePrecision = 0x200000;
constexpr uint32_t kAMLPartitioned = 0x400000;
constexpr uint32_t kAMLBeagle = 0x800000;
constexpr uint32_t kAMLCondVar = 0x4000000;

struct ActiveML {
    Tree* tree;                // the tree the run works on
    double rescaleThreshold;   // copy of clRescale
    double arbBrLen;           // copy of initArbBrLen
    double brlenToler;         // spToler or dpToler by precision
    double approxLimit;        // copy of approxLim
    double brentEpsilon;       // copy of brentEps; 0 becomes sqrt(machine epsilon)
    double brentTol;           // copy of brentT
    double praxisToler;        // copy of praxisTol
    double minBrLen;           // always 1e-8
    double maxBrLen;           // copy of maxBrlen
    double targetThreshFactor; // 1 + approxLimit / 100
    double rateScaler;         // multiplier of fixed branch lengths: 1 when estimated, else userRateScaler
    int32_t brLenMethod;       // copy of initBrLenMethod
    int32_t maxPasses;         // copy of maxPass
    int32_t clockParam;        // copy of paramClock
    int32_t optimizerKind;     // copy of optimizer
    int32_t brLenOptimizer;    // copy of blopt
    uint32_t flags;            // kAML... bits
    uint32_t nThreads;         // likelihood tasks (1: the calling thread)
    ThdGrp* threadGroup;       // the worker threads while they run, else null (ml_threads.h)
};

// Prepares the run for the active data set and tree: 0 ready, 1 error
// (reported), 2 stopped by the user.  A later call with nothing relevant
// changed reuses the prepared data.
int initializeML(bool invalidate, bool forDistances, bool useDistances, bool allowEmptyTaxa, Tree* tree);
// Copies the settings into the run and sets its flag word, then decides
// what of the prepared data stays valid.
void initializeMLFlags(ActiveML* run, bool forDistances, bool useDistances);
// Ends the run: frees the group's data; unless keepSettings, user
// frequency modes return to empirical and the model partition is cleared.
void disposeML(bool freeGroups, bool keepSettings);
// Frees the per-run data of the group (arrays, pool, mappings, tips; the
// patterns too with freePatterns).
void deallocModelGroupData(ModelGroup* group, bool freePatterns);

ActiveML* getActiveML(); // null when no run exists
ActiveML* setActiveML(ActiveML* run);
ActiveML* startActiveML();
int finishActiveML(ActiveML* run);
ActiveML* setAMLFlag(ActiveML* run, uint32_t bits, bool on);
Tree* setActiveTreeForML(ActiveML* run, Tree* tree);

double getRescalingThreshold(); // the run's threshold (0 without a run)
double getMLRateScaler();       // the run's rate scaler (1 without a run)
double getMinMLBranchLen();
double getMaxMLBranchLen();
// Total and decimal digits of printed -lnL: scoreDigits when set (decimals
// unlimited), else 8 and 3 in single precision, 14 and 5 otherwise.
void setLscoreDigits(int* digits, int* decimals);
// Some parameter of the run is to be estimated: the rate scaler, the
// relative rates of the models, or of an active model its gamma shape,
// proportion of invariable sites, site rates, rate matrix, ti/tv ratio or
// frequencies.
bool estimatingMLParms();
// -1 when userBrLens is on but the trees in memory carry no lengths and the
// user declines to estimate them (0 otherwise; yes turns userBrLens off).
int checkUserBranchLens();
