// Likelihood models and model partitions.
//
// A `Model` is a snapshot of the LSet settings (ml_settings.h) for one data
// type: its alphabet, frequency and exchangeability settings, rate settings,
// working values and previous estimates.  The model list holds every named
// model; element 0 is always "default".  A model partition (a character
// partition of NexObj type 9) names one model per subset; the models it
// chooses for a likelihood run are the active models, chained in subset
// order.  The likelihood run that uses them is likelihood/model_group.h.
// What the data set calls here is declared in
// src/common/data/engine_calls.h.
//
// Setting codes in a Model: -1 means "to be estimated" (tratio, shape, pinv,
// modelRate, and freqs[0] / rmatrix[0]); freqs[0] also -2 empirical, -3
// equal, -4 intrinsic; any freqs[0] >= 0 means the array holds n user
// values.  shape 0 means equal rates, pinv 0 no invariable sites.
#pragma once

#include <climits>
#include <cstdint>

#include "src/common/data/engine_calls.h"

struct DataInfo;
struct NexObj;
struct Vector;
struct MatrixDiag;
struct MLRateInfo;
struct SitePatternData;

// Kinds of model.
enum ModelKind : int32_t {
    kModelNucleotide = 0, // 4 states "ACGT" ("ACGU" for RNA)
    kModelRY = 1,         // nucleotides coded as purines/pyrimidines, "RY"
    kModelTwoState = 2,   // standard data with two states (or any inside a simulation block)
    kModelKState = 3,     // standard data
    kModelAminoAcid = 4,  // 20 states "ARNDCQEGHILKMFPSTWYV"
    kModelMkv = 5,        // standard data conditioned on variability
    kModelNone = INT_MAX, // a data type without a model
};
// Codes of freqs[0].
constexpr double kFreqsEstimate = -1.0;
constexpr double kFreqsEmpirical = -2.0;
constexpr double kFreqsEqual = -3.0;
constexpr double kFreqsIntrinsic = -4.0;

constexpr int kModelNameSize = 128; // 127 characters and the NUL
constexpr int kModelMaxSymbols = 64;

struct Model {
    char name[kModelNameSize]; // compared without regard to case
    double* freqs;             // [n] frequency setting (codes above)
    double* rmatrix;           // [m] exchangeability setting; only while modelNeedsEigenSystem
    int32_t* rclass;           // [m] class of each pair; -1 = rate held at 0
    char symbols[kModelMaxSymbols + 1];
    double tratio;    // ti/tv setting of a two-type nucleotide model (-1 estimate)
    double shape;     // gamma shape setting (-1 estimate, 0 equal rates)
    double pinv;      // invariable-sites setting (-1 estimate, 0 none)
    double modelRate; // relative rate among the models of a partition (-1 estimate)
    uint32_t nStates;
    int32_t nst;           // MLSubstTypes code copied from `NST`
    int32_t aaRMatrixType; // amino-acid matrix choice (ml_settings.h codes)
    int32_t genRMatrixType;
    int32_t nRateClasses; // free rate classes of the rate matrix
    int32_t ncat;         // gamma categories
    NexObj* siteRatePartition;
    NexObj* siteRateSet;
    int32_t kind;            // ModelKind
    uint8_t useF84;          // the ti/tv parameter is F84's (else HKY's kappa)
    uint8_t restrictedRates; // estimated exchangeabilities restricted by classes
    uint8_t estSiteRates;
    uint8_t siteRatesFromEstimates;
    uint8_t clock;
    uint8_t empiricalFreqs;
    uint8_t repRate; // 0 mean, 1 median (copied from `repRate`)
    Model* nextActive;
    // Engine slots (change matrices, derivatives, exponentials, distances):
    // filled when the kernels are chosen.
    void* chgProbFxn;
    void* chgDerivFxn;
    void* expFxn;
    void* distFxn;
    double workTratio;
    double kappa;
    double nucConst[16];
    MLRateInfo* rateInfo;
    double* pi;                   // [n] frequencies the engine uses
    float* piFloat;               // [n] single-precision copy, or null
    double* empFreqs;             // [n] empirical or estimated frequencies
    const double* intrinsicFreqs; // frequencies of the predefined amino-acid matrix, not owned
    double* invarLikes;
    double* workRates;  // [m]
    double* rateMatrix; // [n*n]
    int32_t* classMap;  // [m] class of each pair in the working set
    double* classRates; // [m]
    MatrixDiag* eigen;
    double workPinv;
    double beta;
    double savedShapeSetting, savedPinvSetting;
    double relRate;      // working relative rate; 1.0 at creation
    double rateWeight;   // summed weight of the model's patterns
    int32_t index;       // position in the model list
    int32_t subsetIndex; // subset of the model partition this model serves
    int32_t nParams;     // free-parameter count (setModelParamCounts)
    int32_t shapeParamIndex, pinvParamIndex;
    uint8_t settingsApplied;
    uint8_t dataReady;
    uint8_t zeroRateClass;
    double* prevEstFreqs;                                              // [n]; [0] -1 = none
    double* prevEstRmatrix;                                            // [m]; [0] -1 = none
    double prevEstTratio, prevEstShape, prevEstPinv, prevEstModelRate; // -1 = none
    double* prevEstSiteRates;
    NexObj* prevEstSiteRatePtn;
    uint8_t prevEstSiteRatesAvailable;
};

// ---- model list -------------------------------------------------------------
Model* createModel(const char* name); // null on memory failure
int destroyModel(Model* model);       // null accepted; 0
int createOrDestroyModel(Model* model, bool keep);
int countModels();
Model* getModel(int index); // null when out of range
Model* getDefaultModel();
Model* getModel0(); // first active model of the run, else the default model
Model* nextModel(const Model* model);
// The first model whose name equals name ignoring case; when none and
// report, the "has not been defined" message.
Model* findMatchingModel(const char* name, bool report);
// Stores the current settings into the named model (created or replaced) or,
// with an empty name, into the default model; null after an error.
Model* storeCurrentModel(const char* name, DataInfo* data);
Model* addCurrentModel(const char* name);

// ---- settings and data of one model -----------------------------------------
// Copies the current settings into the model for the data type; 0 or 1.
int applyCurrentSettingsToModel(Model* model, DataInfo* data, int32_t dataType);
int initModelData(Model* model, bool reapply, DataInfo* data, int32_t dataType);
int forceReinitAllModels();
// The frequencies the engine uses (each at least 1e-5) into destination, or
// into the model's pi (and piFloat) when destination is null.
void setPiVectorForModel(Model* model, double* destination);
// EstAll and FixAll: every parameter of every model is set to be estimated,
// or fixed at its previous estimate.  conditioned: the likelihood run
// conditions on character variability (invariable sites and gamma rates are
// then left alone).  0; the caller invalidates the likelihood preparation.
int setAllParamsToEstimated(bool conditioned);
int setAllParamsToFixed(bool conditioned);
// The previous estimates of the model are forgotten.
void forgetPreviousEstimates(Model* model);
// Site rates taken from a partition without a rate set are kept: they are
// the rates that partition restores.
bool keepsPartitionSiteRates(const Model* model);
// The previous site-rate estimates are forgotten, except those a partition
// restores (keepsPartitionSiteRates).
void forgetPreviousSiteRates(Model* model);

// ---- queries ---------------------------------------------------------------
uint32_t numModelStates(const Model* model);
int numDataStates(const Model* model);
bool modelNeedsEigenSystem(const Model* model);
bool modelHasOneST(const Model* model);
// The frequencies are equal (kind Mkv, no array, or the equal code).
bool modelFreqsAreEqual(const Model* model);
// Free parameters of the model's family (for the information criteria).
int countModelParams(const Model* model);
// Parameters currently marked as to be estimated.
int countEstimatedModelParams(const Model* model);

// ---- active models of the likelihood run ------------------------------------
// Builds the chain of the partition's models (the default model alone
// without one); 0, or 1 after a message (the chain is then the default
// model alone).
int setActiveModels(NexObj* partition, DataInfo* data);
Model* firstActiveModel();
Model* nextActiveModel(const Model* model);
Model* getActiveModel(int index);
Model** getActiveModelArray();
uint32_t numActiveModels();
void clearActiveModels();
// A likelihood run exists (its set-up has begun and it was not disposed).
bool mlRunExists();
void setMLRunExists(bool exists);
int setModelParamCounts();
bool anyModelParamsEstimated();
bool usingModelRates();
bool estimatingModelRates();
bool usingEqualModelRates();
bool estimatingGRateScaler();
