// Model selection among nucleotide substitution models: the candidate table
// (22 substitution schemes, each with up to four among-site rate variants),
// the fit of every candidate on a fixed tree, the information criteria AIC,
// AICc, BIC and the decision-theory criterion DT, the ranked tables, and the
// LSet command that sets a chosen model.  AutoModel ranks the candidates on
// the trees in memory; Autopartition uses the same record to choose the model
// of each block of characters.
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;
struct Tree;
struct ProgData;
struct KeptOptionText;

// The `trees` list of AutoModel as given ("1" until a list is given).
extern KeptOptionText gAutoModelTrees;

// One substitution scheme of the candidate table.
struct ModelTableEntry {
    const char* name;
    int32_t nst;       // MLSubstTypes code (0, 1, 2 for one, two and six types)
    int8_t rclass[6];  // rate class of AC, AG, AT, CG, CT, GT
    bool unequalFreqs; // base frequencies are free parameters
};
constexpr int kNumModelSchemes = 22;
extern const ModelTableEntry gModelTable[kNumModelSchemes];

// Model sets by code: 0 j3, 1 j5, 2 j7, 3 j11, 4 GTR.  The table indices of
// the set in evaluation order.
const std::vector<int>& modelSetIndices(int code);

// Criterion codes.
enum XicCode : int { kXicAIC = 0, kXicAICc = 1, kXicBIC = 2, kXicDT = 3 };
constexpr int kXicNone = 4; // no lset criterion

// The parameters of one fitted candidate; -1 marks a value that is not a
// parameter of the candidate.  For two-type schemes rates[1] holds kappa.
struct CandidateParams {
    double rates[6];
    double freqs[4];
    double shape;
    double pinv;
    int32_t brLenRow; // row of EvalModData::brLens, or -1
    int32_t number;   // candidate number
};

// The work record of one model-selection run.
struct EvalModData {
    DataInfo* data;
    const std::vector<int>* modelSet;
    Tree* tree;                                       // every fit is made on this tree (owned)
    std::vector<std::vector<double>> rowBestLnL;      // [rows][slots]
    std::vector<std::vector<double>> brLens;          // [nCand][nodes below the root] (DT only)
    std::vector<std::vector<uint16_t>> rowBestModel;  // [rows][slots] candidate number + 1; 0 none
    std::vector<std::vector<uint16_t>> treeBestModel; // [nTrees][slots] candidate index
    std::vector<std::vector<double>> treeBestValue;   // [nTrees][slots]
    std::vector<double> lnL;                          // [nCand] -ln L on the current tree
    std::vector<int32_t> K;                           // [nCand] total parameter count
    std::vector<CandidateParams> params;              // [nCand]
    std::vector<uint8_t> skipped;                     // [nCand] not fitted on the current tree (see below)
    std::vector<double> values[4];                    // [slot][nCand]
    const char* name[4];
    int code[4];
    CandidateParams bestParams[4]; // best over the trees so far
    double bestValue[4];
    ProgData* progress;
    int nSlots, nCand, nTrees;
    double nSites;
    int dtSlot;
    int decimals;
    int variant[4];
    int nVar;
    bool estimateFreqs;
    bool penTopology;
    bool showParamEst;
    // A candidate with invariable sites is skipped (not fitted, ranked last,
    // left out of the tables) where the characters fitted have no constant
    // sites and the likelihoods are conditioned on variability, which admits
    // no invariable sites; a note says so once per run.
    bool skipNoteShown;
};

// The record for model set `setCode`; the criteria whose flags are on get
// slots in the order AIC, AICc, BIC, DT, and the lset criterion (kXicNone:
// none) gets one even with its flag off.  The rate variants come from the
// ModSel options.  Null after error 856 (no rate variant), 857 (no criterion)
// or a memory failure.
EvalModData* createEvalModData(int setCode, bool aic, bool aicc, bool bic, bool dt, int lsetCriterion,
                               int nTrees, int nRows, bool estimateFreqs);
int destroyEvalModData(EvalModData* emd);

// Candidate numbers: scheme index x nVar + the variant's slot.
int encodeModelNum(const EvalModData* emd, int tableIndex, bool gamma, bool inv);
const char* modelNameForNum(const EvalModData* emd, int number, char* buffer, int size);
// Free substitution-model parameters of candidate number (branch lengths not
// counted).
int getParamCount(const EvalModData* emd, int number);
// Whether candidate number has invariable sites (+I).
bool candidateHasInvar(const EvalModData* emd, int number);
// Writes the candidate's model into the LSet settings and the default
// model; returns its parameter count.  withoutInvar leaves out its
// invariable sites, if it has them.
int setModelSettingsFromTable(const EvalModData* emd, int number, bool withoutInvar = false);
// The value of criterion code (AIC, AICc, else BIC) for -ln L, k parameters
// and sample size n.
double criterionValue(int code, double negLnL, double k, double n);
// Error 858, shown when model selection or partitioning has no tree to work
// on; returns its result.
int noTreeForModelSelection();

// The LSet values that candidate fits overwrite.
struct SavedModelSettings;
SavedModelSettings* saveModelSettings();
void restoreModelSettings(const SavedModelSettings* saved);
void destroySaveModelObject(SavedModelSettings* saved);

// Fits every candidate on the record's tree (loaded by the caller) and
// keeps the criteria; row and nSites: the row of rowBest* and the sample
// size.  show: the per-candidate table; details: the ranked tables.  0, a
// set-up error, or 2 when the user stopped.
int evaluateEvalModData(EvalModData* emd, int treeIndex, int row, double nSites, bool show, bool details);
int calcDTForTree(EvalModData* emd, int treeIndex);
int showXicDetailsForOneTree(EvalModData* emd);
int showSummaryOverTrees(EvalModData* emd, const std::vector<int>& treeNumbers);
// Prints, and with apply writes into the settings, the LSet command of the
// best candidate of slot.
int showLSetCmd(EvalModData* emd, int slot, bool apply);
