// Model-parameter optimisation: the parameter vector that maps every free
// parameter of the active models (rate matrix or ti/tv ratio, frequencies,
// gamma shape, invariable sites, site rates, relative model rates or the
// global rate scaler) and, when they are optimised jointly, the branch
// lengths or clock node times, to the coordinates of a minimiser; the setters
// that bound, start, store and step each kind of parameter; the two
// objectives handed to praxis, Brent and L-BFGS-B; and calcLWithParamEst,
// which runs one complete estimation on one tree.
//
// Estimation is nested: every evaluation of the objective stores the trial
// parameters into the models and, unless branch lengths are fixed or part of
// the vector (or maxPasses is 0), re-optimises all branch lengths before it
// returns -ln L.  A final branch-length optimisation follows the parameter
// optimisation.  Scores are -ln L (smaller is better); kLScoreNotScored
// (1e37) marks a failed or stopped estimation.
#pragma once

#include <cstdint>
#include <vector>

struct Model;
struct Tree;
struct ModelGroup;
struct BFGSData;
struct PraxisData;

// Run flags owned here (bits of ActiveML::flags).  Both bounded bits are
// always set and cleared together: kAMLBoundedParams makes the setters use
// plain bounds instead of transformations, kAMLUseLBFGS selects L-BFGS-B
// instead of praxis.
constexpr uint32_t kAMLBoundedParams = 0x100;
constexpr uint32_t kAMLUseLBFGS = 0x200;
// The staged estimation of gamma shape together with invariable sites is
// not wanted (model selection sets it).
constexpr uint32_t kAMLNoStagedIG = 0x2000000;

// Operations of a setter.
enum ParamOp : int {
    paramLowerBound = 0, // writes the lower bound of each coordinate it bounds; leaves others
    paramUpperBound = 1, // writes the upper bound likewise
    paramInit = 2,       // writes the starting coordinates from the model's settings and data
    paramStore = 3,      // transforms back and stores into the model or run (logging with the flag)
    paramStep = 4,       // returns a second coordinate near the first (start of a 1-D search)
};
// A setter: y points at the block's first coordinate (or its first bound).
// Returns the second point for paramStep, else 0.
using ParamSetter = double (*)(double* y, Model* model, int op, bool log);

// One run of coordinates owned by one setter.
struct ParamBlock {
    const char* label; // "Ti/tv ratio", "Shape", ... (constant text)
    ParamSetter setter;
    Model* model;   // null for run-wide parameters
    uint32_t count; // coordinates
    uint32_t first; // index of the first coordinate in values
};
// A derived quantity refreshed after every store: 0 success, else failure.
struct ParamUpdate {
    int (*update)(Model* model);
    Model* model;
};

struct ParamVector {
    double* values;         // [nParams] the optimiser's coordinates (updated in place by the minimisers)
    BFGSData* bfgsData;     // L-BFGS-B workspace when the run uses L-BFGS-B, else null
    PraxisData* praxisData; // praxis workspace otherwise (null for fewer than two coordinates)
    ParamBlock* blocks;     // [nBlocks] in vector order
    uint32_t nBlocks, blockCap;
    ParamUpdate* updates; // [nUpdates] in order
    uint32_t nUpdates, updateCap;
    int32_t nParams;      // all coordinates
    int32_t nModelParams; // model-parameter coordinates (before any tree or distance coordinate)
    int32_t nTreeParams;  // trailing tree coordinates (set by the branch-length or clock setter)
};

// Positions (in the full vector) of the pinv and shape coordinates of each
// model that estimates both; used by the staged +I+G estimation.
struct IGParamIndex {
    int32_t* pinvPos;  // [active models + 1]
    int32_t* shapePos; // [active models + 1]
    int32_t count;
};

// The minimisers' user data.
struct ParamObjData {
    Tree* tree;
    ParamVector* params;
    int32_t passes; // branch-length passes inside finite-difference evaluations (L-BFGS-B)
};

// The run's vectors: paramVec (the tree's parameters) and distParamVec
// (pairwise ML distances).  Never null; empty until built.
ParamVector* getRunParamVector();
ParamVector* getDistParamVector();
// The tree of the estimation in progress (else the run's tree).
Tree* paramEstimationTree();
// The L-BFGS-B memory of the last vector built (bfgsM; negative means 5).
uint32_t getBfgsMemory();
// Frees both vectors of the run.
void disposeRunParamVectors();

// Frees the vector's contents and builds it for the active models and the
// run's flags: the counting pass, the filling pass, the updates and the
// minimiser workspace.  With mlDist the vector holds the model parameters and
// one "ML distance" coordinate.  ig, when given, receives the staging
// positions.  Returns nParams, or -1 after a memory error (vector emptied).
int createParamVector(ParamVector* pv, IGParamIndex* ig, bool mlDist);
// One pass over the parameter kinds: with pv null it only counts.  Returns
// the number of coordinates, -1 when a block cannot be appended.
// modelParams (may be null) receives the model-parameter count.
int loadParamVector(ParamVector* pv, int32_t total, bool mlDist, IGParamIndex* ig, int32_t* modelParams);
// Frees everything and zeroes every field.
void disposeParameterVector(ParamVector* pv);

// One complete estimation on tree (held at a tip, visit order built).
// Returns -ln L, or kLScoreNotScored on failure or interruption; stores the
// result as the group's last score.
double calcLWithParamEst(ParamVector* pv, Tree* tree, ModelGroup* group);
// Objective of praxis and Brent: data is a ParamObjData.
double calcLGivenParamVect(double* x, void* data);
// Objective and gradient of L-BFGS-B (gradient into bfgs->g).
double calcFxnAndGradient(uint32_t n, BFGSData* bfgs, void* data);
// For the tests of the minimisers' failures: from its evaluation-th
// evaluation on (counted from this call) the objective fails as when the
// model cannot be set up for the values tried; 0 turns that off.
void failParamObjectiveFrom(uint32_t evaluation);

// The likelihood of a tree is to be computed through calcLWithParamEst: the
// run estimates a model parameter (and the final branch-length optimisation
// of an estimation is not running) or optimises branch lengths jointly.
bool paramEstimationWanted();
// While on, the parameters set to be estimated are held at the values the
// last estimation left (paramEstimationWanted is false): a tree scored
// meanwhile has its branch lengths optimised under that model.  For a
// quick look at a tree before its full estimation.
void holdEstimatedParameters(bool on);
// The coordinates of the model parameters the last estimation left (false
// when there are none, or branch lengths are estimated with them), and the
// vector and the models set to such coordinates again, as that estimation
// left them (false when the vector no longer has their shape or a model
// cannot be updated).
bool estimatedParameters(std::vector<double>* out);
// While coords is set, every estimation starts from those coordinates (when
// the vector has their shape) instead of the setters' starting values, with
// neither the coarse pass nor the staged treatment of shape and pinv: a
// refit near a known optimum.  Null: the estimations as specified.
void startEstimationsFrom(const std::vector<double>* coords);
bool restoreEstimatedParameters(const std::vector<double>& saved);

// Chain rule for a quantity optimised on the log scale: returns d1 x and,
// with d2, replaces it by d2 x^2 + d1 x.
double transformDerivatives(double x, double d1, double* d2);
// Rate categories from the shape and pinv of the model's rate information.
int updateRateDistribution(Model* model);
// Constant-site likelihoods of the model for the active group's patterns.
int updateConstSiteLikes(Model* model);

// Starting ti/tv ratio from 4 x 4 nucleotide pair frequencies F (row-major).
double initTRatioParam(const Model* model, const double* F);
// Initial kappa from transition and transversion proportions (K2P):
// 2 ln(1-2P-Q)/ln(1-2Q) - 1; 1 when Q is too large, 1e37 when saturated.
double guessKappaFromK2P(double P, double Q);
// One value of the iteration log: " %8s" with 6 decimals in 8 columns, or
// flagged, with 4 decimals in 6 columns inside parentheses.
void outputValueForLogIter(double value, bool flagged);

// The distance of the two-taxon tree while ML distances are estimated.
double getMLDistValue();
void setMLDistValue(double d);

// The setters.
double setModelRatesForOptimizer(double* y, Model* model, int op, bool log);
double setGScalerForOptimizer(double* y, Model* model, int op, bool log);
double setRMatrixForOptimizer(double* y, Model* model, int op, bool log);
double setTRatioForOptimizer(double* y, Model* model, int op, bool log);
double setStateFreqsForOptimizer(double* y, Model* model, int op, bool log);
double setSiteRatesForOptimizer(double* y, Model* model, int op, bool log);
double setShapeForOptimizer(double* y, Model* model, int op, bool log);
double setPinvForOptimizer(double* y, Model* model, int op, bool log);
double setMLDistForOptimizer(double* y, Model* model, int op, bool log);
double setBranchLensForOptimizer(double* y, Model* model, int op, bool log);
