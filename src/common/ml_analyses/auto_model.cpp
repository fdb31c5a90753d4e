// Model selection: the candidate table and sets, the work record, the fit of
// all candidates on one tree, the criteria and their tables, and the LSet
// command of a chosen model.
#include "src/common/ml_analyses/auto_model.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "src/common/data/data_info.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/safe_math.h"
#include "zek/thread/command_thread.h"

// Fits each combination of a substitution scheme and an among-site rate variant on one tree and
// ranks them by information criteria. createEvalModData sizes the record, evaluateEvalModData
// writes one candidate at a time into the global ml settings, has the tree scored and stores
// score, parameter count and estimates. DT is worked out after the last fit, because it weighs the
// branch lengths of all candidates against one another. The fits overwrite ml, so
// saveModelSettings has to run before them and restoreModelSettings after them, and before
// showLSetCmd applies a winner. The report functions just read what the fits left in the record.
const ModelTableEntry gModelTable[kNumModelSchemes] = {
    {"JC", kNst1, {0, 0, 0, 0, 0, 0}, false},     {"F81", kNst1, {0, 0, 0, 0, 0, 0}, true},
    {"K80", kNst2, {0, 1, 0, 0, 1, 0}, false},    {"HKY", kNst2, {0, 1, 0, 0, 1, 0}, true},
    {"TrNef", kNst6, {0, 1, 0, 0, 2, 0}, false},  {"TrN", kNst6, {0, 1, 0, 0, 2, 0}, true},
    {"K81", kNst6, {0, 1, 2, 2, 1, 0}, false},    {"K81uf", kNst6, {0, 1, 2, 2, 1, 0}, true},
    {"TPM2", kNst6, {0, 1, 0, 2, 1, 2}, false},   {"TPM2uf", kNst6, {0, 1, 0, 2, 1, 2}, true},
    {"TPM3", kNst6, {0, 1, 2, 0, 1, 2}, false},   {"TPM3uf", kNst6, {0, 1, 2, 0, 1, 2}, true},
    {"TIMef", kNst6, {0, 1, 2, 2, 3, 0}, false},  {"TIM", kNst6, {0, 1, 2, 2, 3, 0}, true},
    {"TIM2ef", kNst6, {0, 1, 0, 2, 3, 2}, false}, {"TIM2", kNst6, {0, 1, 0, 2, 3, 2}, true},
    {"TIM3ef", kNst6, {0, 1, 2, 0, 3, 2}, false}, {"TIM3", kNst6, {0, 1, 2, 0, 3, 2}, true},
    {"TVMef", kNst6, {0, 1, 2, 3, 1, 4}, false},  {"TVM", kNst6, {0, 1, 2, 3, 1, 4}, true},
    {"SYM", kNst6, {0, 1, 2, 3, 4, 5}, false},    {"GTR", kNst6, {0, 1, 2, 3, 4, 5}, true},
};

// The numbers are positions in gModelTable, where an even index is a scheme with equal base
// frequencies and the next odd one the same scheme with unequal frequencies. A change in the order
// of the table therefore needs the same change here. The vectors are static because
// createEvalModData keeps a pointer to the one returned for the life of the record.
const std::vector<int>& modelSetIndices(int code) {
    static const std::vector<int> j3{0, 1, 2, 3, 20, 21};
    static const std::vector<int> j5{0, 1, 2, 3, 4, 5, 6, 7, 20, 21};
    static const std::vector<int> j7{0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 18, 19, 20, 21};
    static const std::vector<int> j11{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                      11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    static const std::vector<int> gtr{21};
    switch (code) {
    case 0:
        return j3;
    case 1:
        return j5;
    case 3:
        return j11;
    case 4:
        return gtr;
    // Code 2 and codes outside the list get the seven-scheme set, so no code is refused.
    default:
        return j7;
    }
}

namespace {

constexpr const char* kXicNames[4] = {"AIC", "AICc", "BIC", "DT"};
// The variant code is a bit mask: 0 equal rates, 1 +I, 2 +G, 3 both. createEvalModData relies on
// this when it uses the position in its list of requests as the code.
constexpr int kVarInv = 1;
constexpr int kVarGamma = 2;

// Sets -1 as the mark for "not estimated". showParamTable prints a dash for a shape or pinv with
// this value, and showLSetCmd takes a negative number to mean that the slot has no winner.
void clearParams(CandidateParams* p) {
    std::fill(p->rates, p->rates + 6, -1.0);
    std::fill(p->freqs, p->freqs + 4, -1.0);
    p->shape = -1.0;
    p->pinv = -1.0;
    p->brLenRow = -1;
    p->number = -1;
}

// A candidate number is table index * nVar + variant slot, so this division and the remainder in
// variantOf take it apart again. The number depends on nVar and has a meaning only together with
// the record it was made for.
int tableIndexOf(const EvalModData* emd, int number) {
    return number / emd->nVar;
}
int variantOf(const EvalModData* emd, int number) {
    return emd->variant[number % emd->nVar];
}
// Turns the position i in the record's arrays into a candidate number; the two differ unless the
// set starts with the whole table in order. With set code 0 and four variants, i = 17 gives set
// entry 17 / 4 = 4, which is table index 20 (SYM), and slot 1, so the number is 20 * 4 + 1 = 81,
// SYM+I.
int candidateNumber(const EvalModData* emd, int i) {
    return (*emd->modelSet)[size_t(i / emd->nVar)] * emd->nVar + i % emd->nVar;
}

// The branch lengths of the tree, one per node below the root, in preorder.
void collectBranchLengths(const TreeNode* node, std::vector<double>& out) {
    // The root has no branch of its own and is left out. calcDTForTree compares these lists
    // position by position, so the walk has to meet the branches in the same order for each
    // candidate.
    for (const TreeNode* c = node->firstChild; c != nullptr; c = c->nextSib) {
        out.push_back(getBranchLen(c));
        collectBranchLengths(c, out);
    }
}

// The fitted values of the candidate from the default model's estimates.
void fillParams(const EvalModData* emd, int number, CandidateParams* p) {
    const Model* def = getDefaultModel();
    const ModelTableEntry& e = gModelTable[tableIndexOf(emd, number)];
    const int v = variantOf(emd, number);
    p->number = number;
    if (def == nullptr) return;
    // The frequencies come first because the kappa conversion below reads them from p.
    if (e.unequalFreqs && def->pi != nullptr)
        for (int s = 0; s < 4; ++s)
            p->freqs[s] = def->pi[s];
    if (e.nst == kNst2) {
        // The estimate of the last fit is preferred; a negative value there means there is none,
        // and the working ratio is taken. Just rates[1] is filled for a two-type scheme, and
        // showParamTable spreads it over AG and CT.
        const double tratio = def->prevEstTratio >= 0.0 ? def->prevEstTratio : def->workTratio;
        static const double kEqual[4] = {0.25, 0.25, 0.25, 0.25};
        p->rates[1] = convertRtoK(tratio, e.unequalFreqs ? p->freqs : kEqual, false);
    } else if (e.nst == kNst6 && def->workRates != nullptr) {
        for (int k = 0; k < 6; ++k)
            p->rates[k] = def->workRates[k];
    }
    if ((v & kVarGamma) && def->rateInfo != nullptr) p->shape = def->prevEstShape;
    if ((v & kVarInv) && def->rateInfo != nullptr) p->pinv = def->prevEstPinv;
}

// Fits the current settings on tree: -ln L, or kLScoreNotScored; *result
// receives a set-up error or 2 when the user stopped.
double fitCandidate(Tree* tree, bool noStagedIG, int* result) {
    *result = initializeML(true, false, false, false, tree);
    if (*result != 0) return kLScoreNotScored;
    // The flag belongs to the prepared run, so it is set after initializeML and before the scoring
    // that reads it.
    if (noStagedIG) setAMLFlag(getActiveML(), kAMLNoStagedIG, true);
    if ((*result = beginMLMultithreading()) != 0) return kLScoreNotScored;
    const double L = calcTreeLikelihood(tree, kLScoreNotScored);
    endMLMultithreading();
    // This test comes before the score is looked at, since a stop inside the optimisation makes
    // calcTreeLikelihood return 0, which would otherwise pass as a perfect likelihood. The threads
    // have been ended by then on both paths.
    if (getAbortedStatus() != 0) {
        *result = 2;
        return kLScoreNotScored;
    }
    // Written as a negated comparison so that a NaN score counts as a failure as well as the
    // not-scored mark does.
    if (!(L < kLScoreNotScored)) *result = 1;
    return L;
}

} // namespace

// ---- the record ------------------------------------------------------------------

double criterionValue(int code, double negLnL, double k, double n) {
    switch (code) {
    case kXicAIC:
        return calcAIC(negLnL, k);
    case kXicAICc:
        return calcAICc(negLnL, k, n);
    default:
        return calcBIC(negLnL, k, n);
    }
}

int noTreeForModelSelection() {
    return errorMsg(
        858, "%s",
        "One or more trees must be in memory prior to automated model selection or partitioning.\tAs long as "
        "the tree is reasonable for the data, model selection using the methods available here does not "
        "depend strongly on the specific topology; a common method for getting a base tree is "
        "neighbor-joining with either LogDet or Jukes-Cantor distances.");
}

// Checks the requests before it allocates, so both refusals return null with nothing to free. The
// caller owns the record and gives it back to destroyEvalModData.
EvalModData* createEvalModData(int setCode, bool aic, bool aicc, bool bic, bool dt, int lsetCriterion,
                               int nTrees, int nRows, bool estimateFreqs) {
    int variants[4];
    int nVar = 0;
    const bool want[4] = {autoMod.equalRates, autoMod.invarSites, autoMod.gammaRates, autoMod.IplusG};
    for (int v = 0; v < 4; ++v)
        if (want[v]) variants[nVar++] = v;
    if (nVar == 0) {
        errorMsg(856, "You must request at least one among-site-rate specifier from {equalRates, gammaRates, "
                      "invarSites, gPlusI}.\tYou may request any combination of these options, but at least "
                      "one of them must be chosen.");
        return nullptr;
    }
    // The criterion that is to choose the LSet command gets a slot even when its own flag is off,
    // since its winner must be known. Slots follow the code order, so a slot number is not a
    // criterion code: with BIC and DT alone, BIC is slot 0 and DT slot 1.
    const bool flags[4] = {aic, aicc, bic, dt};
    int codes[4];
    int nSlots = 0;
    for (int c = 0; c < 4; ++c)
        if (flags[c] || lsetCriterion == c) codes[nSlots++] = c;
    if (nSlots == 0) {
        errorMsg(857, "You must request at least one information criterion from {AIC, AICc, BIC, DT}.\t You "
                      "may request any combination of these options, but at least one of them must be "
                      "chosen.");
        return nullptr;
    }
    EvalModData* emd = new (std::nothrow) EvalModData();
    if (emd == nullptr) {
        noteMemoryFailure();
        return nullptr;
    }
    try {
        emd->data = activeDataInfo();
        emd->modelSet = &modelSetIndices(setCode);
        emd->nVar = nVar;
        std::copy(variants, variants + nVar, emd->variant);
        emd->nCand = int(emd->modelSet->size()) * nVar;
        emd->nTrees = nTrees;
        emd->estimateFreqs = estimateFreqs;
        emd->nSlots = nSlots;
        emd->dtSlot = -1;
        for (int s = 0; s < nSlots; ++s) {
            emd->code[s] = codes[s];
            emd->name[s] = kXicNames[codes[s]];
            if (codes[s] == kXicDT) emd->dtSlot = s;
            // DBL_MAX stands for "no value yet", so the first real value wins the strict
            // comparisons made later.
            emd->values[s].assign(size_t(emd->nCand), DBL_MAX);
            clearParams(&emd->bestParams[s]);
            emd->bestValue[s] = DBL_MAX;
        }
        // The row tables hold the candidate number plus one, which leaves 0 free for "none".
        // treeBestModel holds the position i in the record instead, without the offset.
        emd->rowBestLnL.assign(size_t(nRows), std::vector<double>(size_t(nSlots), 0.0));
        emd->rowBestModel.assign(size_t(nRows), std::vector<uint16_t>(size_t(nSlots), 0));
        emd->treeBestModel.assign(size_t(std::max(nTrees, 1)), std::vector<uint16_t>(size_t(nSlots), 0));
        emd->treeBestValue.assign(size_t(std::max(nTrees, 1)), std::vector<double>(size_t(nSlots), DBL_MAX));
        emd->lnL.assign(size_t(emd->nCand), 0.0);
        emd->K.assign(size_t(emd->nCand), 0);
        emd->params.resize(size_t(emd->nCand));
        emd->skipped.assign(size_t(emd->nCand), 0);
        emd->skipNoteShown = false;
        if (emd->dtSlot >= 0) emd->brLens.assign(size_t(emd->nCand), {});
        const DataInfo* data = emd->data;
        emd->tree = data != nullptr ? createTreeN(data->nActive, data->ntax, 0) : nullptr;
        // A missing tree, which also results when there is no active data, is sent down the same
        // path as a failed vector allocation, so that the record is released in one place.
        if (emd->tree == nullptr) throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        destroyEvalModData(emd);
        return nullptr;
    }
    return emd;
}

// Accepts null and a record whose tree was not made, as the failure path of createEvalModData
// needs. The conditional likelihood arrays still held by the tree go back to the group's pool
// first, because after destroyTree nothing would lead to them. The model set is static and is not
// freed.
int destroyEvalModData(EvalModData* emd) {
    if (emd == nullptr) return 0;
    if (emd->tree != nullptr) {
        if (ModelGroup* group = getActiveMLGroup(); group != nullptr && group->claPool != nullptr)
            resetCLAs(group, emd->tree, true);
        destroyTree(emd->tree, 0);
    }
    delete emd;
    return 0;
}

// The inverse of tableIndexOf and variantOf, or -1 when that variant was not requested. With
// variants {0, 3}, HKY (index 3) with both flags set has code 3, found in slot 1, and gives 3 * 2
// + 1 = 7.
int encodeModelNum(const EvalModData* emd, int tableIndex, bool gamma, bool inv) {
    const int code = (inv ? kVarInv : 0) + (gamma ? kVarGamma : 0);
    for (int s = 0; s < emd->nVar; ++s)
        if (emd->variant[s] == code) return tableIndex * emd->nVar + s;
    return -1;
}

// Returns the caller's buffer so that the call can stand inside a print argument. The longest
// names, such as TIM2ef+I+G, have 10 characters, which fits both the 16-byte buffers and the
// 10-wide columns used here.
const char* modelNameForNum(const EvalModData* emd, int number, char* buffer, int size) {
    const int v = variantOf(emd, number);
    std::snprintf(buffer, size_t(size), "%s%s%s", gModelTable[tableIndexOf(emd, number)].name,
                  (v & kVarInv) ? "+I" : "", (v & kVarGamma) ? "+G" : "");
    return buffer;
}

// Counts the free parameters of the model without branch lengths. Classes are numbered from 0 and
// one of them is the reference rate, so the highest class number is the number of free rates; four
// frequencies that sum to one give three. GTR+I+G has 5 + 3 + 1 + 1 = 10, HKY 1 + 3 = 4 and JC 0.
int getParamCount(const EvalModData* emd, int number) {
    const ModelTableEntry& e = gModelTable[tableIndexOf(emd, number)];
    const int v = variantOf(emd, number);
    int r = 0;
    if (e.nst == kNst2) r = 1;
    if (e.nst == kNst6) r = *std::max_element(e.rclass, e.rclass + 6);
    return ((v & kVarInv) ? 1 : 0) + ((v & kVarGamma) ? 1 : 0) + (e.unequalFreqs ? 3 : 0) + r;
}

bool candidateHasInvar(const EvalModData* emd, int number) {
    return (variantOf(emd, number) & kVarInv) != 0;
}

int setModelSettingsFromTable(const EvalModData* emd, int number, bool withoutInvar) {
    const ModelTableEntry& e = gModelTable[tableIndexOf(emd, number)];
    const int v = variantOf(emd, number) & (withoutInvar ? ~kVarInv : ~0);
    ml.NST = e.nst;
    ml.baseFreqMode = e.unequalFreqs ? (emd->estimateFreqs ? kFreqEstimate : kFreqEmpirical) : kFreqEqual;
    ml.rates = (v & kVarGamma) ? kRatesGamma : kRatesEqual;
    ml.estTratio = e.nst == kNst2;
    ml.estRmatrixDna = e.nst == kNst6;
    ml.estGammaShape = (v & kVarGamma) != 0;
    ml.estPInvar = (v & kVarInv) != 0;
    if (e.nst == kNst6) {
        int32_t* classes[6] = {&ml.cAC, &ml.cAG, &ml.cAT, &ml.cCG, &ml.cCT, &ml.cGT};
        for (int k = 0; k < 6; ++k)
            *classes[k] = e.rclass[k];
    }
    // A fixed proportion left from the user's settings would otherwise stay in force in a model
    // that has no invariable sites.
    if (!(v & kVarInv)) ml.userPInvar = 0.0;
    // The preparation made for the previous candidate no longer fits the settings, so it is
    // dropped before the default model is set up again.
    invalidateMLprep();
    if (Model* def = getDefaultModel(); def != nullptr && emd->data != nullptr) {
        def->settingsApplied = 0;
        initModelData(def, true, emd->data, emd->data->dataType);
    }
    return getParamCount(emd, number) - ((variantOf(emd, number) & ~v & kVarInv) ? 1 : 0);
}

// ---- saved settings -----------------------------------------------------------------

struct SavedModelSettings {
    int32_t classes[6];
    double userPInvar;
    int32_t NST, baseFreqMode, rates;
    bool estTratio, estRmatrixDna, estGammaShape, estPInvar;
};

// Returns null when memory runs out, without a message; restoreModelSettings and
// destroySaveModelObject both accept that null. The caller owns the copy.
SavedModelSettings* saveModelSettings() {
    SavedModelSettings* s = new (std::nothrow) SavedModelSettings();
    if (s == nullptr) return nullptr;
    const int32_t classes[6] = {ml.cAC, ml.cAG, ml.cAT, ml.cCG, ml.cCT, ml.cGT};
    std::copy(classes, classes + 6, s->classes);
    s->userPInvar = ml.userPInvar;
    s->NST = ml.NST;
    s->baseFreqMode = ml.baseFreqMode;
    s->rates = ml.rates;
    s->estTratio = ml.estTratio;
    s->estRmatrixDna = ml.estRmatrixDna;
    s->estGammaShape = ml.estGammaShape;
    s->estPInvar = ml.estPInvar;
    return s;
}

// Puts the fields back first and then passes them on to the default model, which otherwise would
// still carry the last candidate. The copy is not released and can be used again.
void restoreModelSettings(const SavedModelSettings* s) {
    if (s == nullptr) return;
    int32_t* classes[6] = {&ml.cAC, &ml.cAG, &ml.cAT, &ml.cCG, &ml.cCT, &ml.cGT};
    for (int k = 0; k < 6; ++k)
        *classes[k] = s->classes[k];
    ml.userPInvar = s->userPInvar;
    ml.NST = s->NST;
    ml.baseFreqMode = s->baseFreqMode;
    ml.rates = s->rates;
    ml.estTratio = s->estTratio;
    ml.estRmatrixDna = s->estRmatrixDna;
    ml.estGammaShape = s->estGammaShape;
    ml.estPInvar = s->estPInvar;
    invalidateMLprep();
    DataInfo* data = activeDataInfo();
    if (Model* def = getDefaultModel(); def != nullptr && data != nullptr)
        applyCurrentSettingsToModel(def, data, data->dataType);
}

void destroySaveModelObject(SavedModelSettings* saved) {
    delete saved;
}

// ---- fitting all candidates ---------------------------------------------------------

namespace {

// The table of parameter estimates of every candidate.
int showParamTable(const EvalModData* emd) {
    myprintf("\nParameter estimates for each model:\n\n");
    // The widths are chosen so that a row fits the line: 113 characters with both wide columns,
    // 109 with wide rate columns alone, and 100 with neither. A change to a column width has to
    // move these limits too.
    const int L = getOutputLineLength();
    const int rw = L > 108 ? 9 : 8;
    const int fw = L > 112 ? 7 : 6;
    static const char* kLabels[5] = {"(AC)", "(AG)", "(AT)", "(CG)", "(CT)"};
    char name[16], buf[32];
    for (int i = 0; i < emd->nCand; ++i) {
        if (emd->skipped[size_t(i)]) continue;
        const CandidateParams& p = emd->params[size_t(i)];
        const int N = candidateNumber(emd, i);
        const ModelTableEntry& e = gModelTable[tableIndexOf(emd, N)];
        myprintf("%4d %-10s", i + 1, modelNameForNum(emd, N, name, sizeof name));
        for (int s = 0; s < 4; ++s) {
            if (!e.unequalFreqs)
                myprintf("%*s", fw, "(1/4)");
            else
                myprintf("%*.3f", fw, p.freqs[s]);
        }
        // Rates in the classes of the scheme; a two-type scheme's kappa
        // stands for AG and CT.
        double rate[6];
        for (int k = 0; k < 6; ++k)
            rate[k] = e.nst == kNst6 ? p.rates[k] : (e.rclass[k] == 1 ? p.rates[1] : 1.0);
        for (int k = 0; k < 5; ++k) {
            const char* text = nullptr;
            // The reference is the class of GT and not class 0, so a rate equal to GT prints as
            // (1) and a repeated class names the first column that has it. K81, with classes 0 1 2
            // 2 1 0, prints (1), a value, a value, (AT), (AG). In TVM GT has class 4, so AC gets a
            // value although its class is 0.
            if (e.rclass[k] == e.rclass[5]) {
                text = "(1)";
            } else {
                for (int j = 0; j < k && text == nullptr; ++j)
                    if (e.rclass[j] == e.rclass[k]) text = kLabels[j];
            }
            if (text == nullptr)
                text = fltValueToString(rate[k], 3, rw - 1, false, 1e30, 0.0, sizeof buf, buf);
            myprintf("%*s", rw, text);
        }
        myprintf("%*s", rw == 8 ? 5 : rw, "(1)");
        // The exact comparison works because -1 is assigned and not computed. Shapes of 500 and
        // more are shown as infinite, since gamma rates that even are practically equal rates; the
        // guard in evaluateEvalModData stores 500 for this case.
        if (p.shape == -1.0)
            myprintf("%9s", "-");
        else if (p.shape >= 500.0)
            myprintf("%9s", "inf");
        else
            myprintf("%9.3f", p.shape);
        if (p.pinv < 0.0)
            myprintf("%7s\n", "-");
        else
            myprintf("%7.3f\n", p.pinv);
        if (getAbortedStatus() != 0) return 2;
    }
    return 0;
}

} // namespace

// Expects the tree to be scored in emd->tree. treeIndex selects the best-of-tree entries and row
// the entries of the row tables. Returns 0, 2 when the user stopped, or another nonzero code when
// a fit or the set-up failed; results stored before a stop remain in the record.
int evaluateEvalModData(EvalModData* emd, int treeIndex, int row, double nSites, bool show, bool details) {
    Tree* tree = emd->tree;
    // Each branch length is a parameter, and a penalised topology counts as one more. The sum is
    // added to k for the total that the criteria use.
    const int E = int(countEdges(tree)) + (emd->penTopology ? 1 : 0);
    // With +I, +G and +I+G all requested each +I+G fit is guarded by its
    // scheme's +I and +G fits instead of being estimated in stages.
    int nMixed = 0;
    // The three nonzero codes are +I, +G and +I+G, so a count of 3 means all of them were
    // requested.
    for (int s = 0; s < emd->nVar; ++s)
        nMixed += emd->variant[s] != 0 ? 1 : 0;
    const bool guard = nMixed == 3;
    // The best of this tree starts afresh, while bestValue is kept from earlier trees.
    for (int s = 0; s < emd->nSlots; ++s)
        emd->treeBestValue[size_t(treeIndex)][size_t(s)] = DBL_MAX;
    if (show) {
        myprintf("\n%50s\n", "----- K -----");
        myprintf("%6s  %-10s%16s%8s%8s", "#", "Model", "-lnL", "subst", "total");
        for (int s = 0; s < emd->nSlots; ++s)
            if (s != emd->dtSlot) myprintf("%16s", emd->name[s]);
        myprintf("\n");
        tableLine(INT_MAX, 0);
    }
    int result = 0;
    double lnLInv = 0.0, lnLGamma = 0.0;
    CandidateParams parInv{}, parGamma{};
    char name[16];
    const bool conditioned = likeConditionedOnVariability(emd->data);
    int fitted = 0;
    for (int i = 0; i < emd->nCand && result == 0; ++i) {
        const int N = candidateNumber(emd, i);
        CandidateParams& p = emd->params[size_t(i)];
        clearParams(&p);
        if (emd->dtSlot >= 0) p.brLenRow = i;
        // Called for a skipped candidate too, because its parameter count is still recorded.
        const int k = setModelSettingsFromTable(emd, N);
        emd->skipped[size_t(i)] = uint8_t(conditioned && (variantOf(emd, N) & kVarInv) != 0);
        if (emd->skipped[size_t(i)]) {
            if (!emd->skipNoteShown)
                myprintf(
                    "\nNote: models with invariable sites (+I) are skipped where the characters have no "
                    "constant sites (likelihoods conditioned on character variability admit no invariable "
                    "sites).\n");
            emd->skipNoteShown = true;
            // DBL_MAX sorts a skipped candidate last and keeps it from winning. The progress count
            // still advances, since the candidate is part of the total.
            emd->lnL[size_t(i)] = DBL_MAX;
            emd->K[size_t(i)] = E + k;
            for (int s = 0; s < emd->nSlots; ++s)
                emd->values[s][size_t(i)] = DBL_MAX;
            if (emd->dtSlot >= 0) emd->brLens[size_t(i)].clear();
            if (emd->progress != nullptr && incrementProgressValue(emd->progress) == kProgressStop)
                result = 2;
            if (show)
                myprintf("%6d  %-10s%16s\n", i + 1, modelNameForNum(emd, N, name, sizeof name), "(skipped)");
            continue;
        }
        ++fitted;
        double L = fitCandidate(tree, guard, &result);
        if (result != 0) break;
        // The estimates have to be saved to the default model before fillParams reads them from
        // there, and before the next candidate's settings replace them.
        saveParamEstimates(getMLRateScaler());
        fillParams(emd, N, &p);
        if (emd->dtSlot >= 0) {
            emd->brLens[size_t(i)].clear();
            collectBranchLengths(tree->root, emd->brLens[size_t(i)]);
        }
        // The decimals taken from the first candidate serve the whole table, so that its columns
        // line up.
        if (i == 0) emd->decimals = nDecimalsForCriterion(1, 2.0 * L, 12);
        const int v = variantOf(emd, N);
        if (guard) {
            if (v == kVarInv) {
                lnLInv = L;
                parInv = p;
            } else if (v == kVarGamma) {
                lnLGamma = L;
                parGamma = p;
            } else if (v == (kVarInv | kVarGamma) && (L > lnLInv || L > lnLGamma)) {
                const int32_t row0 = p.brLenRow;
                if (lnLGamma > lnLInv) {
                    L = lnLInv;
                    p = parInv;
                    p.shape = 500.0;
                } else {
                    L = lnLGamma;
                    p = parGamma;
                    p.pinv = 0.0;
                }
                // Copying the simpler fit's estimates also brought its number and row, so this
                // candidate's own are put back.
                p.number = N;
                p.brLenRow = row0;
            }
        }
        emd->lnL[size_t(i)] = L;
        emd->K[size_t(i)] = E + k;
        for (int s = 0; s < emd->nSlots; ++s) {
            if (s == emd->dtSlot) continue;
            const double value = criterionValue(emd->code[s], L, double(emd->K[size_t(i)]), nSites);
            emd->values[s][size_t(i)] = value;
            // The strict comparison keeps the earlier candidate on a tie. The test against the
            // best over all trees can sit inside, because a value that does not win on its own
            // tree cannot win overall.
            if (value < emd->treeBestValue[size_t(treeIndex)][size_t(s)]) {
                emd->treeBestValue[size_t(treeIndex)][size_t(s)] = value;
                emd->rowBestLnL[size_t(row)][size_t(s)] = L;
                emd->rowBestModel[size_t(row)][size_t(s)] = uint16_t(N + 1);
                emd->treeBestModel[size_t(treeIndex)][size_t(s)] = uint16_t(i);
                if (value < emd->bestValue[s]) {
                    emd->bestParams[s] = p;
                    emd->bestValue[s] = value;
                }
            }
        }
        if (emd->progress != nullptr && incrementProgressValue(emd->progress) == kProgressStop) result = 2;
        if (show) {
            myprintf("%6d  %-10s%16.*f%8d%8d", i + 1, modelNameForNum(emd, N, name, sizeof name),
                     emd->decimals, L, k, emd->K[size_t(i)]);
            for (int s = 0; s < emd->nSlots; ++s)
                if (s != emd->dtSlot) myprintf("%16.*f", emd->decimals, emd->values[s][size_t(i)]);
            myprintf("\n");
        }
    }
    if (show) forceBlankLine();
    // Reached when conditioning ruled out all candidates. Stopping here also keeps the steps below
    // from working on a record with no fitted model, where the weights would have no best value to
    // refer to.
    if (result == 0 && fitted == 0) {
        errorMsg(0, "No candidate model could be fitted: every one requested has invariable sites, which "
                    "likelihoods conditioned on character variability do not admit.\tRequest models without "
                    "invariable sites as well, or turn off conditioning ('lset condvar=no;').");
        result = 1;
    }
    if (result == 0 && emd->showParamEst) result = showParamTable(emd);
    // DT needs all fits of the tree, and the details table sorts by the DT values, so the order of
    // these calls matters.
    if (result == 0 && emd->dtSlot >= 0) result = calcDTForTree(emd, treeIndex);
    if (result == 0 && details) result = showXicDetailsForOneTree(emd);
    return result;
}

// The DT value of a candidate is the mean distance between its branch lengths and those of the
// others, weighted by their BIC weights. It relies on the scores, counts, branch lengths and skip
// marks that evaluateEvalModData has just stored, and takes the number of sites from the record.
int calcDTForTree(EvalModData* emd, int treeIndex) {
    const size_t n = size_t(emd->nCand);
    std::vector<double> bic(n), w(n);
    double m = DBL_MAX;
    for (size_t i = 0; i < n; ++i) {
        bic[i] = emd->skipped[i] ? DBL_MAX : calcBIC(emd->lnL[i], double(emd->K[i]), emd->nSites);
        m = std::min(m, bic[i]);
    }
    double W = 0.0;
    for (size_t i = 0; i < n; ++i)
        W += (w[i] = emd->skipped[i] ? 0.0 : exp_safe(-0.5 * (bic[i] - m)));
    const int s = emd->dtSlot;
    emd->treeBestValue[size_t(treeIndex)][size_t(s)] = DBL_MAX;
    for (size_t i = 0; i < n; ++i) {
        if (emd->skipped[i]) {
            emd->values[s][i] = DBL_MAX;
            continue;
        }
        // The candidate's distance to itself is 0, so leaving it out changes nothing. With the
        // weights above and a distance of 0.5 between the two, the first gets 0.135 * 0.5 / 1.135
        // = 0.060 and the second 0.5 / 1.135 = 0.440, so the first is preferred.
        double sum = 0.0;
        const std::vector<double>& bi = emd->brLens[i];
        for (size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const std::vector<double>& bj = emd->brLens[j];
            double d2 = 0.0;
            for (size_t b = 0; b < std::min(bi.size(), bj.size()); ++b)
                d2 += (bi[b] - bj[b]) * (bi[b] - bj[b]);
            sum += w[j] * std::sqrt(d2);
        }
        const double value = sum / W;
        emd->values[s][i] = value;
        if (value < emd->treeBestValue[size_t(treeIndex)][size_t(s)]) {
            emd->treeBestValue[size_t(treeIndex)][size_t(s)] = value;
            emd->rowBestLnL[0][size_t(s)] = emd->lnL[i];
            emd->rowBestModel[0][size_t(s)] = uint16_t(candidateNumber(emd, int(i)) + 1);
            emd->treeBestModel[size_t(treeIndex)][size_t(s)] = uint16_t(i);
            if (value < emd->bestValue[s]) {
                emd->bestParams[s] = emd->params[i];
                emd->bestValue[s] = value;
            }
        }
    }
    return 0;
}

int showXicDetailsForOneTree(EvalModData* emd) {
    const size_t n = size_t(emd->nCand);
    char name[16], buf[32];
    for (int s = 0; s < emd->nSlots; ++s) {
        const std::vector<double>& val = emd->values[s];
        std::vector<uint32_t> order(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = uint32_t(i);
        // Sorting indices leaves the record as it is, and the stable sort keeps ties in candidate
        // order. Skipped candidates hold DBL_MAX and go to the end, so order[0] is a fitted one
        // and its value is the base for the deltas.
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return val[a] < val[b]; });
        const double mn = val[order[0]];
        std::vector<double> w(n);
        double W = 0.0;
        for (size_t i = 0; i < n; ++i)
            W += (w[i] = emd->skipped[i] ? 0.0 : exp_safe(-0.5 * (val[i] - mn)));
        const bool isDT = s == emd->dtSlot;
        myprintf("\nModel selection results for %s:\n\n", emd->name[s]);
        // 74 is the sum of the column widths up to the delta column (6 + 2 + 10 + 16 + 8 + 16 +
        // 16), so the word ends above it.
        myprintf("%74s", "delta");
        if (!isDT) myprintf("%12s%10s", emd->name[s], "cumul");
        myprintf("\n%6s  %-10s%16s%8s%16s%16s", "#", "Model", "-lnL", "K", emd->name[s], emd->name[s]);
        if (!isDT) myprintf("%12s%10s", "weight", "weight");
        myprintf("\n");
        tableLine(INT_MAX, 0);
        double cumul = 0.0;
        for (uint32_t i : order) {
            if (emd->skipped[i]) continue;
            myprintf("%6u  %-10s%16.*f%8d", i + 1,
                     modelNameForNum(emd, candidateNumber(emd, int(i)), name, sizeof name), emd->decimals,
                     emd->lnL[i], emd->K[i]);
            if (isDT) {
                myprintf("%16.6f%16.6f\n", val[i], val[i] - mn);
            } else {
                myprintf("%16.*f%16.*f", emd->decimals, val[i], emd->decimals, val[i] - mn);
                // The rows run from best to worst, so the running sum shows how many models are
                // needed to reach a given share of the weight.
                cumul += w[i] / W;
                myprintf("%12s%10.4f\n", fltValueToString(w[i] / W, 4, 9, false, 1e30, 0.0, sizeof buf, buf),
                         cumul);
            }
            if (getAbortedStatus() != 0) return 2;
        }
    }
    return 0;
}

// Entry r of treeNumbers belongs to tree index r of the record. The list has to be in rising
// order, because the width of the first column is taken from its last number.
int showSummaryOverTrees(EvalModData* emd, const std::vector<int>& treeNumbers) {
    const int last = treeNumbers.empty() ? 1 : treeNumbers.back();
    int w = 1;
    for (int x = last; x >= 10; x /= 10)
        ++w;
    w = std::max(w, 4);
    const double first = emd->treeBestValue[0][0];
    const int D = 12;
    // Sizes the decimals so that a score fits about 12 characters, within 1 to 5 decimals. A first
    // score of 1234567.8 has I = 7 and gets 12 - 7 - 1 = 4; one of 12345.6 would get 6 and is held
    // at 5.
    const int I = (first > 0.0 ? int(std::log10(first)) : 0) + 1;
    const int decimals = std::clamp(D - I - 1, 1, 5);
    myprintf("\nSummary of best scores for each tree:\n\n%*s", w, "");
    for (int s = 0; s < emd->nSlots; ++s)
        myprintf("    ---------- %4s ---------- ", emd->name[s]);
    myprintf("\n%*s", w, "Tree");
    for (int s = 0; s < emd->nSlots; ++s)
        myprintf("%6s %-10s%16s", "#", "Model", "Score ");
    myprintf("\n");
    tableLine(INT_MAX, 0);
    char name[16], buf[32];
    for (size_t r = 0; r < treeNumbers.size(); ++r) {
        myprintf("%*d", w, treeNumbers[r]);
        for (int s = 0; s < emd->nSlots; ++s) {
            const int i = emd->treeBestModel[r][size_t(s)];
            const double v = emd->treeBestValue[r][size_t(s)];
            myprintf("%6d %-10s", i + 1, modelNameForNum(emd, candidateNumber(emd, i), name, sizeof name));
            // Exact equality is right here, since bestValue is a copy of one of these values.
            // Trees that tie for the best are all starred.
            myprintf("%13s%c", fltValueToString(v, decimals, 13, false, 1e30, 0.0, sizeof buf, buf),
                     v == emd->bestValue[s] ? '*' : ' ');
        }
        myprintf("\n");
        if (getAbortedStatus() != 0) return 2;
    }
    myprintf("\n   * = best score over all trees\n");
    return 0;
}

// Prints the command for the winner of a slot and, with apply, also sets ml to the same model with
// its values fixed. Does nothing when the slot has no winner.
int showLSetCmd(EvalModData* emd, int slot, bool apply) {
    const CandidateParams& p = emd->bestParams[slot];
    if (p.number < 0) return 0;
    const int N = p.number;
    const ModelTableEntry& e = gModelTable[tableIndexOf(emd, N)];
    const int v = variantOf(emd, N);
    char name[16];
    modelNameForNum(emd, N, name, sizeof name);
    if (apply)
        myprintf("\nApplying command to set %s model chosen by %s:\n\n  %s", name, emd->name[slot], "LSet");
    else
        myprintf("\nCommand to set %s model chosen by %s would be:\n\n  %s", name, emd->name[slot], "LSet");
    static const double kEqual[4] = {0.25, 0.25, 0.25, 0.25};
    const double* freqs = e.unequalFreqs ? p.freqs : kEqual;
    double tratio = 0.0;
    if (e.nst == kNst6) {
        char classes[7];
        // Classes become letters from a on, so TrN with classes 0 1 0 0 2 0 prints as abaaca. Five
        // rates are enough, because the sixth, GT, is the reference.
        for (int k = 0; k < 6; ++k)
            classes[k] = char('a' + e.rclass[k]);
        classes[6] = '\0';
        myprintf(" nst=6 rclass=(%s) rmatrix=(%.8g %.8g %.8g %.8g %.8g)", classes, p.rates[0], p.rates[1],
                 p.rates[2], p.rates[3], p.rates[4]);
    } else {
        myprintf(" nst=%d", e.nst == kNst1 ? 1 : 2);
        if (e.nst == kNst2) {
            // fillParams made kappa from the ratio with these same frequencies, so the conversion
            // back has to use them too, or a different ratio would come out.
            tratio = convertKtoR(p.rates[1], freqs, false);
            myprintf(" tratio=%.8g", tratio);
        }
    }
    if (e.unequalFreqs)
        myprintf(" basefreq=(%.8g %.8g %.8g)", p.freqs[0], p.freqs[1], p.freqs[2]);
    else
        myprintf(" basefreq=equal");
    if (v & kVarGamma) myprintf(" rates=gamma shape=%.8g", p.shape);
    if (v & kVarInv) myprintf(" pinv=%.8g", p.pinv);
    myprintf(";\n");
    if (!apply) return 0;
    ml.NST = e.nst;
    // The estimates are now fixed values, so estimation is turned off here and for the shape and
    // pinv below; otherwise the next run would fit them again. The values are set at full
    // precision, while the printed command rounds them to eight digits.
    ml.estTratio = false;
    ml.estRmatrixDna = false;
    if (e.nst == kNst6) {
        int32_t* classes[6] = {&ml.cAC, &ml.cAG, &ml.cAT, &ml.cCG, &ml.cCT, &ml.cGT};
        double* rates[6] = {&ml.rAC, &ml.rAG, &ml.rAT, &ml.rCG, &ml.rCT, &ml.rGT};
        for (int k = 0; k < 6; ++k) {
            *classes[k] = e.rclass[k];
            *rates[k] = p.rates[k];
        }
    } else if (e.nst == kNst2) {
        ml.userTratio = tratio;
    }
    if (e.unequalFreqs) {
        for (int s = 0; s < 4; ++s)
            ml.baseFreq[s] = p.freqs[s];
        ml.baseFreqMode = kFreqUser;
    } else {
        ml.baseFreqMode = kFreqEqual;
    }
    ml.estGammaShape = false;
    if (v & kVarGamma) {
        ml.rates = kRatesGamma;
        ml.userGammaShape = p.shape;
    } else {
        ml.rates = kRatesEqual;
    }
    ml.estPInvar = false;
    ml.userPInvar = (v & kVarInv) ? p.pinv : 0.0;
    // As in the restore, the old preparation is dropped once all the fields are set, and the
    // default model then takes them over.
    invalidateMLprep();
    if (Model* def = getDefaultModel(); def != nullptr && emd->data != nullptr)
        applyCurrentSettingsToModel(def, emd->data, emd->data->dataType);
    return 0;
}
