// The Likelihood Settings dialog over the options of LSet, on six panes:
// substitution rates, state frequencies, across-site rates, starting values,
// optimisation and the other settings.  The "Previous" buttons offer the
// current model's last estimates; only the items that apply to the data
// type and the chosen model are enabled.  The classes of a custom GTR
// submodel are set in a small dialog of their own.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/models/aa_models.h"
#include "src/common/models/ml_options.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_buffer.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/io/messages.h"
#include "zek/thread/thread_group.h"

namespace {

// Item numbers of the dialog. Other code counts on runs of them: the rate fields are reached as
// kRmatFirst + i, the frequency fields as kFreqA + i, and enableItems loops from the first to the
// last item of several groups, so renumbering one item can break a loop. The gaps are mostly radio
// buttons, whose numbers appear as literals in initializeLSetDlg.
enum Item : int {
    kDefaults = 3,
    kHelp = 4,
    kTabs = 5,
    kTratio = 6,
    kNstGroup = 10,
    kTratioLabel = 11,
    kTratioGroup = 14,
    kPrevTratio = 15,
    kRmatFirst = 16, // 16-20: A-C, A-G, A-T, C-G, C-T
    kRmatOne = 21,
    kRmatGroup = 24,
    kSubmodel = 25,
    kRmatLabelFirst = 26, // 26-32
    kRmatLabelLast = 32,
    kPrevRmat = 33,
    kAAMatrix = 35,
    kFreqA = 36,
    kFreqC = 37,
    kFreqG = 38,
    kFreqT = 39,
    kFreqGroup = 44,
    kPrevFreq = 45,
    kFreqLabelA = 46,
    kFreqLabelG = 47,
    kFreqLabelC = 48,
    kFreqLabelT = 49,
    kVariantGroup = 52,
    kVariantBox = 53,
    kAAFreqEstimate = 56,
    kAAFreqUser = 57,
    kAAFreqGroup = 59,
    kAAFreqBox = 60,
    kPartitionMenu = 61,
    kRateSetMenu = 62,
    kByPartition = 63,
    kByRateSet = 64,
    kByPrevious = 65,
    kSiteRateGroup = 66,
    kPinvLabel = 67,
    kPinv = 68,
    kPinvGroup = 71,
    kPrevPinv = 72,
    kRatesGroup = 75,
    kShapeLabel = 76,
    kShape = 77,
    kShapeGroup = 80,
    kPrevShape = 81,
    kNcatLabel = 82,
    kNcat = 83,
    kRepRateLabel = 84,
    kRepRateGroup = 87,
    kVariableBox = 89,
    kSiteSpecific = 90,
    kInitBrLenGroup = 94,
    kAcctran = 95,
    kAcctranNote = 96,
    kDistLabel = 97,
    kDistGroup = 100,
    kArbBrLen = 101,
    kUseApproxLim = 103,
    kApproxLim = 105,
    kAdjustAppLim = 107,
    kStartValsGroup = 111,
    kBloptGroup = 115,
    kOneDimGroup = 118,
    kMaxPass = 120,
    kSpToler = 122,
    kDpToler = 124,
    kOptimizerGroup = 128,
    kPrecisionGroup = 133,
    kVectorize = 134,
    kMultithreading = 135,
    kThreadsGroup = 138,
    kNThreads = 139,
    kClock = 140,
    kClockLabel = 141,
    kParamClockGroup = 145,
    kUserBrLens = 146,
    kLCollapse = 147,
    kZeroLenTest = 148,
    kZeroLenGroup = 151,
    kAllProbs = 152,
    kReconGroup = 156,
};

// The state kept between messages.
struct LSetState {
    // May be null, so the prev... functions below test it before they look at an estimate.
    Model* model = nullptr;     // the model whose estimates "Previous" offers
    bool twoStateModel = false; // RY-coded or two-state
    bool doingMkv = false;      // the model is Mk
    bool aminoAcid = false;     // the data are protein
    bool nucleotide = false;    // the data are nucleotide
    bool haveData = false;      // characters are loaded
    // The thread count shown when ml.nthreads is 0, the value that leaves the number of threads to
    // the program.
    int defaultNumTasks = 1;    // physical processors available
    bool useMultithreading = false;
    // Set by showFrequencies and compared in readValues, so that the fields are refilled only when
    // the mode changes. It starts at -1, before any mode has been shown.
    int32_t shownFreqMode = -1; // the frequency mode the fields show
    // The "Previous" values as shown, for telling whether a field was edited
    // after its button was pressed.
    char prevText[5][5][kDlgTextSize] = {};
};
// One state serves every opening of the dialog, so initializeLSetDlg must reset it before anything
// else reads it.
LSetState st;

// These index the first dimension of LSetState::prevText; a sixth kind would need a larger array
// there.
enum PrevKind { kPrevKindTratio, kPrevKindRmat, kPrevKindFreq, kPrevKindPinv, kPrevKindShape };

// ml.NST keeps its value even when the current model has two states or is Mk, so testing it alone
// would enable ti/tv items that do not apply. The same holds for nst6.
bool nst2() {
    return !st.twoStateModel && !st.doingMkv && ml.NST == kNst2;
}
bool nst6() {
    return !st.twoStateModel && !st.doingMkv && ml.NST == kNst6;
}
// True for anything that is not a two-state model, including Mk and protein data, so callers must
// rule those out themselves, as enableItems does through nucFreqs.
bool fourStateModel() {
    return !st.twoStateModel;
}

// A negative result means that there is no estimate to offer. prevPinv and prevShape follow the
// same convention, and enableItems tests for >= 0.
double prevTratio() {
    return st.model != nullptr ? st.model->prevEstTratio : -1.0;
}
// Returns null unless there is a four-state model with an estimate whose first rate is positive.
// The null tests must stay ahead of the element access.
const double* prevRmatrix() {
    return st.model != nullptr && st.model->prevEstRmatrix != nullptr && st.model->prevEstRmatrix[0] > 0.0 &&
                   st.model->nStates == 4
               ? st.model->prevEstRmatrix
               : nullptr;
}
// A first frequency of exactly 0 still counts as an estimate here, unlike a first rate of 0 in
// prevRmatrix; only a negative one marks the array as not filled.
const double* prevFreqs() {
    return st.model != nullptr && st.model->prevEstFreqs != nullptr && st.model->prevEstFreqs[0] >= 0.0
               ? st.model->prevEstFreqs
               : nullptr;
}
double prevPinv() {
    return st.model != nullptr ? st.model->prevEstPinv : -1.0;
}
double prevShape() {
    return st.model != nullptr ? st.model->prevEstShape : -1.0;
}
bool haveCharPartitions() {
    return getNexObjs()->charPartitions != nullptr;
}
bool haveRateSets() {
    return getNexObjs()->rateSets != nullptr;
}
bool havePrevSiteRates() {
    return st.model != nullptr && st.model->prevEstSiteRatesAvailable;
}

// ---- frequencies -------------------------------------------------------------------

// The last frequency, the rest of the others, is text beside the fields.
void showRemainingFreq(DlgInfo* dialog, double f) {
    char text[32];
    // Ten significant digits hide the residue of binary arithmetic: with 0.3, 0.3 and 0.3 entered,
    // the remainder is shown as 0.1 and not as a long fraction.
    std::snprintf(text, sizeof text, "%.10g", f);
    setDlgStaticText(getDlgRef(dialog), kFreqT, text);
}

// Fills the frequency fields for the mode in force: the user's values, or
// the model's current ones for another mode with nucleotide data.
void showFrequencies(DlgInfo* dialog) {
    const int n = st.twoStateModel ? 2 : 4;
    const double* source = ml.baseFreq;
    // The state counts must agree before the model's array is used. If an RY model shows two
    // fields but the array belongs to four states, its first two entries would not be the two
    // frequencies, so ml.baseFreq remains the source.
    if (ml.baseFreqMode != kFreqUser && st.nucleotide && st.model != nullptr &&
        st.model->empFreqs != nullptr && st.model->nStates == uint32_t(n))
        source = st.model->empFreqs;
    // When the frequencies count as equal, the loops below show exact constants, 0.25 or 0.5, and
    // leave the source array unread.
    const bool equal = stateFreqsAreEqual(ml.baseFreqMode, source, n, false);
    if (st.twoStateModel) {
        // Only the first of two frequencies is taken from the source; the second is its
        // complement, so 0.3 gives 0.7 and the pair sums to 1.
        const double f = equal ? 0.5 : source[0];
        setDlgDouble(dialog, kFreqA, f, 10);
        setDlgDouble(dialog, kFreqC, 1.0 - f, 10);
    } else {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            const double f = equal ? 0.25 : source[i];
            setDlgDouble(dialog, kFreqA + i, f, 10);
            sum += f;
        }
        showRemainingFreq(dialog, 1.0 - sum);
    }
    // Without this note readValues would refill the fields at every control change and overwrite
    // what the user is typing.
    st.shownFreqMode = ml.baseFreqMode;
}

int handleBaseFreqItem(DlgInfo* dialog, int item, intptr_t) {
    forceValidEntry(dialog, item, kEntryReal);
    const double f = getDlgDouble(dialog, item);
    // A field emptied during editing is not read as 0; the stored value and the remainder stay as
    // they were.
    if (f == kDlgDoubleEmptied) return 0;
    // With two states only kFreqA is enabled, so the item's value is the first frequency and
    // kFreqC merely shows its complement.
    if (st.twoStateModel) {
        ml.baseFreq[0] = f;
        setDlgDouble(dialog, kFreqC, 1.0 - ml.baseFreq[0], 10);
        return 0;
    }
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        const double v = getDlgDouble(dialog, kFreqA + i);
        // All three fields must hold numbers before the last frequency is recomputed, as a partial
        // sum would give a misleading remainder.
        if (v == kDlgDoubleEmptied) return 0;
        ml.baseFreq[i] = v;
        sum += v;
    }
    ml.baseFreq[3] = 1.0 - sum;
    showRemainingFreq(dialog, 1.0 - sum);
    return 0;
}

// ---- "Previous" buttons -----------------------------------------------------------------

void recordShown(DlgInfo* dialog, PrevKind kind, int first, int count) {
    // The text is read back from the controls, not formatted again, so that stillShown compares
    // like with like. Call this only after the fields have been filled.
    for (int i = 0; i < count; ++i)
        getDlgText(dialog, first + i, st.prevText[kind][i]);
}

// Whether the fields still show what their "Previous" button put there.
bool stillShown(DlgInfo* dialog, PrevKind kind, int first, int count) {
    // The comparison is by text and not by value: retyping the same characters counts as unedited,
    // while changing 0.5 to 0.50 counts as an edit.
    char text[kDlgTextSize];
    for (int i = 0; i < count; ++i)
        if (std::strcmp(getDlgText(dialog, first + i, text), st.prevText[kind][i]) != 0) return false;
    return true;
}

// A "Previous" button of one value: the estimate, where it goes, its field
// and the "Set to:" choice of its group.
struct PreviousScalar {
    // A function and not a value, since the buttons are built at program start, long before
    // st.model is set; the estimate is looked up when the button is pressed.
    double (*estimate)();
    double* user;
    bool* estimated;
    int field;
    int group;
    PrevKind kind;
    // Pointer to the flag in mlPreviousChosen that belongs to this parameter, which lets one
    // handler serve all three buttons.
    bool MLPreviousChosen::*chosen;
};
// These three objects are passed by address through kItems, so they must outlive the dialog; at
// namespace scope they do.
const PreviousScalar kPrevTratioButton{
    prevTratio,      &ml.userTratio,           &ml.estTratio, kTratio, kTratioGroup,
    kPrevKindTratio, &MLPreviousChosen::tratio};
const PreviousScalar kPrevPinvButton{
    prevPinv, &ml.userPInvar, &ml.estPInvar, kPinv, kPinvGroup, kPrevKindPinv, &MLPreviousChosen::pinvar};
const PreviousScalar kPrevShapeButton{prevShape,   &ml.userGammaShape, &ml.estGammaShape,       kShape,
                                      kShapeGroup, kPrevKindShape,     &MLPreviousChosen::shape};

// Copies the estimate straight into the user's setting and switches the group from estimating to
// the given value. The estimate is not tested for the -1 of "none": the handler relies on
// enableItems having disabled the button in that case.
int handlePreviousScalarItem(DlgInfo* dialog, int, intptr_t button) {
    const auto* b = reinterpret_cast<const PreviousScalar*>(button);
    *b->user = b->estimate();
    *b->estimated = false;
    setDlgDouble(dialog, b->field, *b->user, 8);
    setDlgRadioGroupValue(getDlgRef(dialog), b->group, 1);
    // This must follow setDlgDouble. Otherwise the old text would be recorded, and
    // forgetEditedPrevious would take the new one for an edit and clear the flag set below.
    recordShown(dialog, b->kind, b->field, 1);
    mlPreviousChosen.*(b->chosen) = true;
    return 0;
}

// Takes over the whole matrix at once. The array order A-C, A-G, A-T, C-G, C-T is that of the
// fields from kRmatFirst on.
int handlePreviousRMatrixItem(DlgInfo* dialog, int, intptr_t) {
    const double* r = prevRmatrix();
    if (r == nullptr) return 0;
    double* rates[5] = {&ml.rAC, &ml.rAG, &ml.rAT, &ml.rCG, &ml.rCT};
    for (int i = 0; i < 5; ++i) {
        *rates[i] = r[i];
        setDlgDouble(dialog, kRmatFirst + i, r[i], 10);
    }
    // G-T is the reference rate: the other five are relative to it, and it has no field among
    // those filled here.
    ml.rGT = 1.0;
    ml.estRmatrixDna = false;
    setDlgRadioGroupValue(getDlgRef(dialog), kRmatGroup, 1);
    recordShown(dialog, kPrevKindRmat, kRmatFirst, 5);
    mlPreviousChosen.rmatrix = true;
    return 0;
}

// Makes the estimated frequencies the user's own. With two states only two values are copied, and
// the other two entries of ml.baseFreq are left alone.
int handlePreviousBaseFreqItem(DlgInfo* dialog, int, intptr_t) {
    const double* f = prevFreqs();
    if (f == nullptr) return 0;
    const int n = st.twoStateModel ? 2 : 4;
    std::memcpy(ml.baseFreq, f, sizeof(double) * size_t(n));
    // The mode must change before showFrequencies runs; under another mode that function may show
    // the model's empFreqs in place of the values just copied.
    ml.baseFreqMode = kFreqUser;
    setDlgRadioGroupValue(getDlgRef(dialog), kFreqGroup, kFreqUser);
    showFrequencies(dialog);
    // Only the fields the user can edit are recorded. The last frequency is derived from them, so
    // it cannot change on its own.
    recordShown(dialog, kPrevKindFreq, kFreqA, st.twoStateModel ? 1 : 3);
    mlPreviousChosen.baseFreq = true;
    return 0;
}

// A "Previous" choice whose field was edited afterwards is a number again.
void forgetEditedPrevious(DlgInfo* dialog) {
    // Flags are only cleared here, not set, so typing the estimate back in by hand does not
    // restore the choice; its button has to be pressed again. readValues and validateLSetDlg both
    // call this, so the flags are current whenever values are read or stored.
    if (mlPreviousChosen.tratio && !stillShown(dialog, kPrevKindTratio, kTratio, 1))
        mlPreviousChosen.tratio = false;
    if (mlPreviousChosen.rmatrix && !stillShown(dialog, kPrevKindRmat, kRmatFirst, 5))
        mlPreviousChosen.rmatrix = false;
    if (mlPreviousChosen.baseFreq && !stillShown(dialog, kPrevKindFreq, kFreqA, st.twoStateModel ? 1 : 3))
        mlPreviousChosen.baseFreq = false;
    if (mlPreviousChosen.pinvar && !stillShown(dialog, kPrevKindPinv, kPinv, 1))
        mlPreviousChosen.pinvar = false;
    if (mlPreviousChosen.shape && !stillShown(dialog, kPrevKindShape, kShape, 1))
        mlPreviousChosen.shape = false;
}

// ---- other item commands ------------------------------------------------------------------

int handlePartitionMenu(DlgInfo* dialog, int, intptr_t) {
    setDlgRadioGroupValue(getDlgRef(dialog), kSiteRateGroup, 0);
    return 0;
}
int handleRatesetMenu(DlgInfo* dialog, int, intptr_t) {
    setDlgRadioGroupValue(getDlgRef(dialog), kSiteRateGroup, 1);
    return 0;
}
// Using the item selects the starting method it belongs to. Setting and button must agree, because
// readValues later takes ml.initBrLenMethod from the button's number; handleDistanceGrpItem works
// the same way.
int handleAccTranItem(DlgInfo* dialog, int, intptr_t) {
    ml.initBrLenMethod = kInitBrLenParsfit;
    setDlgRadioGroupValue(getDlgRef(dialog), kInitBrLenGroup, 0);
    return 0;
}
int handleDistanceGrpItem(DlgInfo* dialog, int, intptr_t) {
    ml.initBrLenMethod = kInitBrLenLS;
    setDlgRadioGroupValue(getDlgRef(dialog), kInitBrLenGroup, 1);
    return 0;
}
int handleApproxLimValueItem(DlgInfo* dialog, int item, intptr_t) {
    return handleFloatCheckbox(dialog, item, kUseApproxLim);
}

// Handler of the submodel dialog. It writes the classes to ml at each control change, so it has no
// work left at OK. Both directions use the order AC, AG, AT, CG, CT, GT; changing it in one place
// only would swap the classes of different substitutions.
int customGTRHandler(DlgInfo* dialog, int message, intptr_t) {
    int32_t classes[6];
    switch (message) {
    case kDlgMsgInit:
        initSubstClassRows(dialog);
        return 0;
    case kDlgMsgSetControls:
        classes[0] = ml.cAC, classes[1] = ml.cAG, classes[2] = ml.cAT;
        classes[3] = ml.cCG, classes[4] = ml.cCT, classes[5] = ml.cGT;
        showSubstClassRows(dialog, classes);
        return 0;
    case kDlgMsgControlChanged:
        readSubstClassRows(dialog, classes);
        ml.cAC = classes[0], ml.cAG = classes[1], ml.cAT = classes[2];
        ml.cCG = classes[3], ml.cCT = classes[4], ml.cGT = classes[5];
        return 0;
    default:
        return 0;
    }
}

// The small dialog needs no table of item commands, hence the null pointer and the count of 0;
// customGTRHandler does all the work.
int handleSubmodelButton(DlgInfo*, int, intptr_t) {
    const DlgHelpInfo help = setDlgHelpInfo("CustomGTRSubmodel", 58);
    myModalDialog("CustomGTR", nullptr, customGTRHandler, nullptr, 0, -1, 0, kDlgItemOK, kDlgItemCancel,
                  &help, nullptr, 0, 0, nullptr);
    return 0;
}

// ---- the handler ------------------------------------------------------------------------

int initializeLSetDlg(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    // Drops the flags, the model pointer and the recorded texts of an earlier opening, which may
    // belong to other data.
    st = LSetState{};
    st.defaultNumTasks = numPhysicalCPUsAvailable();
    // Only exactly 1 means multithreading is off; 0, the automatic number, counts as on.
    st.useMultithreading = ml.nthreads != 1;
    DataInfo* data = activeDataInfo();
    st.haveData = data != nullptr && (data->blockFlags & kDataHasChars) != 0;
    if (st.haveData && prepareData(kCriterionLikelihood, 0, true) != 0) return 1;
    st.model = getModel0();
    if (st.haveData) {
        st.nucleotide = (data->blockFlags & kDataIsNucleotide) != 0;
        st.aminoAcid = (data->blockFlags & kDataIsProtein) != 0;
        // Without data or a model the flags keep their false defaults, and the dialog behaves as
        // for four states.
        if (st.model != nullptr) {
            st.twoStateModel = st.model->kind == kModelRY || st.model->kind == kModelTwoState;
            st.doingMkv = st.model->kind == kModelMkv;
        }
    }
    if (st.twoStateModel) {
        // These texts last as long as the dialog is open, because showFrequencies does not touch
        // the two items when the model has two states.
        setDlgEditText(ref, kFreqG, "N/A");
        setDlgStaticText(ref, kFreqT, "N/A");
        enableDlgItemList(dialog, false, kFreqG, kFreqT, 0);
    }
    // No estimate has been chosen in this opening yet, and a flag left set would be compared with
    // the now empty recorded texts.
    mlPreviousChosen = MLPreviousChosen{};
    // The final 0 ends each list of buttons. Their order gives the group's value, counted from 0:
    // in kSiteRateGroup, for example, kByPartition is 0, kByRateSet 1 and kByPrevious 2, as
    // readValues expects.
    initDlgRadioButtonGroup(ref, false, kNstGroup, 7, 8, 9, 0);
    initDlgRadioButtonGroup(ref, false, kTratioGroup, 12, 13, 0);
    initDlgRadioButtonGroup(ref, false, kRmatGroup, 22, 23, 0);
    initDlgRadioButtonGroup(ref, false, kFreqGroup, 40, 41, 42, 43, 0);
    initDlgRadioButtonGroup(ref, false, kVariantGroup, 50, 51, 0);
    initDlgRadioButtonGroup(ref, false, kAAFreqGroup, 54, 55, 56, 57, 58, 0);
    initDlgRadioButtonGroup(ref, false, kSiteRateGroup, kByPartition, kByRateSet, kByPrevious, 0);
    initDlgRadioButtonGroup(ref, false, kPinvGroup, 69, 70, 0);
    initDlgRadioButtonGroup(ref, false, kShapeGroup, 78, 79, 0);
    initDlgRadioButtonGroup(ref, false, kRatesGroup, 73, 74, 0);
    initDlgRadioButtonGroup(ref, false, kRepRateGroup, 85, 86, 0);
    initDlgRadioButtonGroup(ref, false, kInitBrLenGroup, 91, 92, 93, 0);
    initDlgRadioButtonGroup(ref, false, kDistGroup, 98, 99, 0);
    initDlgRadioButtonGroup(ref, false, kStartValsGroup, 109, 110, 0);
    initDlgRadioButtonGroup(ref, false, kBloptGroup, 113, 114, 0);
    initDlgRadioButtonGroup(ref, false, kOneDimGroup, 116, 117, 0);
    initDlgRadioButtonGroup(ref, false, kOptimizerGroup, 126, 127, 0);
    initDlgRadioButtonGroup(ref, false, kThreadsGroup, 136, 137, 0);
    initDlgRadioButtonGroup(ref, false, kParamClockGroup, 142, 143, 144, 0);
    initDlgRadioButtonGroup(ref, false, kZeroLenGroup, 149, 150, 0);
    initDlgRadioButtonGroup(ref, false, kReconGroup, 154, 155, 0);
    initDlgRadioButtonGroup(ref, false, kPrecisionGroup, 131, 132, 0);
    // showValues sets this group only when site-specific rates are in force, so it needs a
    // starting choice for the user who turns them on later.
    setDlgRadioGroupValue(ref, kSiteRateGroup, 0);
    // With no data loaded the items of both data types stay enabled, so that settings can be made
    // in advance; once there are data, only those of the matching type are.
    enableDlgItem(ref, kNstGroup, !st.haveData || st.nucleotide);
    enableDlgItem(ref, kAAMatrix, !st.haveData || st.aminoAcid);
    enableDlgItemList(dialog, !st.haveData || st.aminoAcid, kAAFreqGroup, kAAFreqBox, 0);
    // These two choices are off for protein data as well, and enableItems does not turn them on
    // again.
    enableDlgItemList(dialog, false, kAAFreqEstimate, kAAFreqUser, 0);
    const char* matrices[kNumAAMatrixChoices];
    // The first entry gets its own wording; the others take theirs from aaRmatrixString. The array
    // index equals ml.aaRMatrixType, while the menu value is one higher.
    matrices[0] = "Equal rates";
    for (int i = 1; i < kNumAAMatrixChoices; ++i)
        matrices[i] = aaRmatrixString[i];
    if (initDlgPopupMenu(ref, kAAMatrix, matrices, kNumAAMatrixChoices) != 0) return 1;
    // Site-specific rates need a character partition or a rate set to work on. The choice between
    // the two is narrowed further in enableItems.
    enableDlgItem(ref, kSiteSpecific, haveCharPartitions() || haveRateSets());
    if (makeNexObjDlgPopupMenu(dialog, kPartitionMenu, getNexObjs()->charPartitions, ml.siteRatePartition) !=
        0)
        return 1;
    if (makeNexObjDlgPopupMenu(dialog, kRateSetMenu, getNexObjs()->rateSets, ml.siteRateSet) != 0) return 1;
    // The ti/tv field or the first rate, whichever fits the number of substitution types; lsetDlg
    // makes the same choice for the first pane.
    setActiveTextItem(dialog, ml.NST == kNst1 || ml.NST == kNst2 ? kTratio : kRmatFirst);
    if (dialog->enclosing != nullptr) dialog->commandName = nullptr;
    return 0;
}

// Copies the settings to the controls. It is the inverse of readValues, so any shift or special
// value used here must be undone there in the same way. enableItems should run afterwards, as
// nothing is enabled or disabled here.
void showValues(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    if (!st.twoStateModel) setDlgRadioGroupValue(ref, kNstGroup, ml.NST);
    // In the groups that choose between estimating and a given value, button 0 is "estimate" and
    // button 1 is the number in the field.
    setDlgRadioGroupValue(ref, kTratioGroup, ml.estTratio ? 0 : 1);
    setDlgRadioGroupValue(ref, kRmatGroup, ml.estRmatrixDna ? 0 : 1);
    setDlgDouble(dialog, kTratio, ml.userTratio, 8);
    const double rates[5] = {ml.rAC, ml.rAG, ml.rAT, ml.rCG, ml.rCT};
    for (int i = 0; i < 5; ++i)
        setDlgDouble(dialog, kRmatFirst + i, rates[i], 10);
    // Menu values start at 1, so type 0 is entry 1 and type 3 is entry 4. A type out of range
    // falls back to the first entry and is stored as type 0 when the controls are read.
    setDlgPopupMenuValue(
        ref, kAAMatrix,
        ml.aaRMatrixType >= 0 && ml.aaRMatrixType < kNumAAMatrixChoices ? ml.aaRMatrixType + 1 : 1);
    setDlgRadioGroupValue(ref, kFreqGroup, ml.baseFreqMode);
    showFrequencies(dialog);
    setDlgRadioGroupValue(ref, kVariantGroup, ml.variant);
    setDlgRadioGroupValue(ref, kAAFreqGroup, ml.aaFreqMode);
    checkDlgItem(ref, kSiteSpecific, ml.rates == kRatesSiteSpec);
    // Estimating wins over previous rates, and previous rates are shown only while the model still
    // has them; otherwise the choice falls to the rate set.
    if (ml.rates == kRatesSiteSpec)
        setDlgRadioGroupValue(ref, kSiteRateGroup,
                              ml.estSiteRates                              ? 0
                              : ml.usePrevSiteRates && havePrevSiteRates() ? 2
                                                                           : 1);
    else
        setDlgRadioGroupValue(ref, kRatesGroup, ml.rates);
    setDlgDouble(dialog, kPinv, ml.userPInvar, 8);
    setDlgDouble(dialog, kShape, ml.userGammaShape, 8);
    setDlgInt(dialog, kNcat, ml.ncat);
    setDlgRadioGroupValue(ref, kRepRateGroup, ml.repRate);
    setDlgRadioGroupValue(ref, kPinvGroup, ml.estPInvar ? 0 : 1);
    setDlgRadioGroupValue(ref, kShapeGroup, ml.estGammaShape ? 0 : 1);
    setDlgRadioGroupValue(ref, kInitBrLenGroup, ml.initBrLenMethod);
    checkDlgItem(ref, kAcctran, ml.useAcctran);
    setDlgRadioGroupValue(ref, kDistGroup, ml.mlDistforLS ? 1 : 0);
    checkDlgItem(ref, kUseApproxLim, ml.useApproxLim);
    checkDlgItem(ref, kAdjustAppLim, ml.adjustAppLim);
    setDlgRadioGroupValue(ref, kStartValsGroup, ml.startVals);
    setDlgDouble(dialog, kArbBrLen, ml.initArbBrLen, 8);
    setDlgDouble(dialog, kApproxLim, ml.approxLim, 6);
    // ml.blopt holds two choices in one number: 2 selects the second button here, while 0 or 1
    // selects the first and names the method in kOneDimGroup. With 2 in force that group shows its
    // first button.
    setDlgRadioGroupValue(ref, kBloptGroup, ml.blopt == 2 ? 1 : 0);
    setDlgRadioGroupValue(ref, kOneDimGroup, ml.blopt == 2 ? 0 : ml.blopt);
    setDlgInt(dialog, kMaxPass, ml.maxPass);
    setDlgDouble(dialog, kSpToler, ml.spToler, 6);
    setDlgDouble(dialog, kDpToler, ml.dpToler, 6);
    setDlgRadioGroupValue(ref, kOptimizerGroup, ml.optimizer);
    setDlgRadioGroupValue(ref, kPrecisionGroup, ml.precision);
    checkDlgItem(ref, kVectorize, ml.vectorize);
    checkDlgItem(ref, kMultithreading, st.useMultithreading);
    // A fixed count equal to the number of processors is shown as automatic. With 8 processors, 0
    // and 8 give button 0, while 4 gives button 1.
    setDlgRadioGroupValue(ref, kThreadsGroup, ml.nthreads != 0 && ml.nthreads != st.defaultNumTasks ? 1 : 0);
    // With multithreading off ml.nthreads is 1, which would be a poor proposal for someone turning
    // it on, so the processor count is shown instead.
    setDlgInt(dialog, kNThreads, ml.nthreads != 0 && st.useMultithreading ? ml.nthreads : st.defaultNumTasks);
    checkDlgItem(ref, kClock, ml.clock);
    setDlgRadioGroupValue(ref, kParamClockGroup, ml.paramClock);
    checkDlgItem(ref, kUserBrLens, ml.userBrLens);
    checkDlgItem(ref, kLCollapse, ml.lCollapse);
    checkDlgItem(ref, kZeroLenTest, ml.zeroLenTest != kZeroLenNo);
    // The stored test is one more than its button: 1 and 2 are buttons 0 and 1, and no test at all
    // shows button 0 with the checkbox clear.
    setDlgRadioGroupValue(ref, kZeroLenGroup, ml.zeroLenTest == kZeroLenNo ? 0 : ml.zeroLenTest - 1);
    checkDlgItem(ref, kAllProbs, ml.allProbs);
    setDlgRadioGroupValue(ref, kReconGroup, ml.recon);
}

// Copies choices and checkboxes to ml at each control change. Apart from the thread count, numbers
// in fields are left to validateLSetDlg, since they may be half typed at this point.
void readValues(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    if (!st.twoStateModel) {
        ml.NST = getDlgRadioGroupValue(ref, kNstGroup);
        // Only the choice belonging to the current number of types is read, so switching between
        // them does not disturb the setting of the other.
        if (ml.NST == kNst2) ml.estTratio = getDlgRadioGroupValue(ref, kTratioGroup) == 0;
        if (ml.NST == kNst6) ml.estRmatrixDna = getDlgRadioGroupValue(ref, kRmatGroup) == 0;
    }
    ml.variant = getDlgRadioGroupValue(ref, kVariantGroup);
    ml.aaRMatrixType = getDlgPopupMenuValue(ref, kAAMatrix) - 1;
    ml.baseFreqMode = getDlgRadioGroupValue(ref, kFreqGroup);
    // This comes before forgetEditedPrevious at the end: refilling the fields for another mode can
    // change their text, and a "Previous" choice of frequencies is then dropped as well.
    if (ml.baseFreqMode != st.shownFreqMode) showFrequencies(dialog);
    ml.aaFreqMode = getDlgRadioGroupValue(ref, kAAFreqGroup);
    if (isDlgItemChecked(ref, kSiteSpecific)) {
        ml.rates = kRatesSiteSpec;
        const int source = getDlgRadioGroupValue(ref, kSiteRateGroup);
        // Only the kind of source is stored here; the partition or rate set itself is looked up in
        // acceptLSetDlg.
        ml.estSiteRates = source == 0;
        ml.usePrevSiteRates = source == 2;
    } else {
        ml.rates = getDlgRadioGroupValue(ref, kRatesGroup);
    }
    ml.estPInvar = getDlgRadioGroupValue(ref, kPinvGroup) == 0;
    ml.estGammaShape = getDlgRadioGroupValue(ref, kShapeGroup) == 0;
    ml.repRate = getDlgRadioGroupValue(ref, kRepRateGroup) != 0;
    ml.initBrLenMethod = getDlgRadioGroupValue(ref, kInitBrLenGroup);
    ml.useAcctran = isDlgItemChecked(ref, kAcctran);
    ml.mlDistforLS = getDlgRadioGroupValue(ref, kDistGroup) != 0;
    ml.useApproxLim = isDlgItemChecked(ref, kUseApproxLim);
    ml.adjustAppLim = isDlgItemChecked(ref, kAdjustAppLim);
    ml.startVals = getDlgRadioGroupValue(ref, kStartValsGroup);
    // Reverses the split made in showValues: the second button gives 2, the first gives the number
    // of the one-dimensional method, 0 or 1.
    ml.blopt = getDlgRadioGroupValue(ref, kBloptGroup) != 0 ? 2 : getDlgRadioGroupValue(ref, kOneDimGroup);
    ml.optimizer = getDlgRadioGroupValue(ref, kOptimizerGroup);
    ml.precision = getDlgRadioGroupValue(ref, kPrecisionGroup) != 0;
    ml.vectorize = isDlgItemChecked(ref, kVectorize);
    st.useMultithreading = isDlgItemChecked(ref, kMultithreading);
    if (!st.useMultithreading) {
        ml.nthreads = 1;
    } else if (getDlgRadioGroupValue(ref, kThreadsGroup) == 0) {
        // Zero stands for the automatic number. In the remaining case, a fixed number, an
        // unreadable field leaves ml.nthreads as it was.
        ml.nthreads = 0;
    } else if (const int32_t n = getDlgInt(dialog, kNThreads); n != kDlgIntInvalid) {
        ml.nthreads = n;
    }
    ml.clock = isDlgItemChecked(ref, kClock);
    // The kind of clock is kept while the clock is off, so it is still there when the box is
    // checked again.
    if (ml.clock) ml.paramClock = getDlgRadioGroupValue(ref, kParamClockGroup);
    ml.userBrLens = isDlgItemChecked(ref, kUserBrLens);
    ml.lCollapse = isDlgItemChecked(ref, kLCollapse);
    // Shifts the button to the stored value, so button 1 becomes test 2, and uses 0 for no test.
    ml.zeroLenTest = isDlgItemChecked(ref, kZeroLenTest) ? getDlgRadioGroupValue(ref, kZeroLenGroup) + 1 : 0;
    ml.allProbs = isDlgItemChecked(ref, kAllProbs);
    ml.recon = getDlgRadioGroupValue(ref, kReconGroup);
    forgetEditedPrevious(dialog);
}

// Works from ml and st, not from the controls, so it must run after showValues or readValues has
// brought the two in line. It only enables and disables; no setting is changed here.
void enableItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool two = nst2(), six = nst6();
    enableDlgItemList(dialog, two, kTratioLabel, kTratioGroup, 0);
    enableDlgItem(ref, kTratio, two && !ml.estTratio);
    // A negative estimate means none, and handlePreviousScalarItem depends on the button being
    // disabled then.
    enableDlgItem(ref, kPrevTratio, two && prevTratio() >= 0.0);
    enableDlgItem(ref, kRmatGroup, six);
    enableDlgItem(ref, kPrevRmat, six && prevRmatrix() != nullptr);
    // Classes say which rates are estimated together, so they matter only while the matrix is
    // estimated; with given rates the fields below are enabled instead.
    enableDlgItem(ref, kSubmodel, six && ml.estRmatrixDna);
    for (int item = kRmatFirst; item <= kRmatOne; ++item)
        enableDlgItem(ref, item, six && !ml.estRmatrixDna);
    for (int item = kRmatLabelFirst; item <= kRmatLabelLast; ++item)
        enableDlgItem(ref, item, six);
    const bool nucFreqs = !st.doingMkv && !st.aminoAcid;
    enableDlgItemList(dialog, nucFreqs, kFreqGroup, kVariantBox, 0);
    const bool user = nucFreqs && ml.baseFreqMode == kFreqUser;
    // The first frequency is editable for two states as well; the other fields and labels need
    // four.
    enableDlgItemList(dialog, user, kFreqA, kFreqLabelA, 0);
    enableDlgItemList(dialog, user && fourStateModel(), kFreqC, kFreqLabelG, kFreqG, kFreqLabelC, kFreqLabelT,
                      0);
    enableDlgItem(ref, kPrevFreq, nucFreqs && prevFreqs() != nullptr);
    const bool siteSpec = ml.rates == kRatesSiteSpec;
    enableDlgItem(ref, kSiteRateGroup, siteSpec);
    enableDlgItemList(dialog, siteSpec && haveCharPartitions(), kByPartition, kPartitionMenu, 0);
    // Previous site rates need both the estimates in the model and a character partition to go
    // with them.
    enableDlgItem(ref, kByPrevious, siteSpec && haveCharPartitions() && havePrevSiteRates());
    enableDlgItemList(dialog, siteSpec && haveRateSets(), kByRateSet, kRateSetMenu, 0);
    // Covers the label, the field and the group through their consecutive numbers.
    for (int item = kPinvLabel; item <= kPinvGroup; ++item)
        enableDlgItem(ref, item, !siteSpec);
    enableDlgItemList(dialog, !siteSpec, kRatesGroup, kVariableBox, 0);
    const bool gamma = !siteSpec && ml.rates == kRatesGamma;
    enableDlgItemList(dialog, gamma, kShapeLabel, kShape, kShapeGroup, kNcatLabel, kNcat, kRepRateLabel,
                      kRepRateGroup, 0);
    enableDlgItem(ref, kPrevPinv, !siteSpec && prevPinv() >= 0.0);
    enableDlgItem(ref, kPrevShape, !siteSpec && prevShape() >= 0.0);
    enableDlgItemList(dialog, ml.initBrLenMethod == kInitBrLenParsfit, kAcctran, kAcctranNote, 0);
    for (int item = kDistLabel; item <= kDistGroup; ++item)
        enableDlgItem(ref, item, ml.initBrLenMethod == kInitBrLenLS);
    enableDlgItem(ref, kArbBrLen, ml.initBrLenMethod == kInitBrLenArbitrary);
    enableDlgItem(ref, kAdjustAppLim, ml.useApproxLim);
    // The one-dimensional methods have no part in the setting when ml.blopt is 2.
    enableDlgItem(ref, kOneDimGroup, ml.blopt != 2);
    enableDlgItem(ref, kVectorize, ml.precision != 0);
    enableDlgItemList(dialog, st.useMultithreading, kThreadsGroup, kNThreads, 0);
    for (int item = kClockLabel; item <= kParamClockGroup; ++item)
        enableDlgItem(ref, item, ml.clock);
    enableDlgItem(ref, kUserBrLens, haveUserBranchLengths());
    enableDlgItem(ref, kZeroLenGroup, ml.zeroLenTest != kZeroLenNo);
}

// Validation of the fields (message 6); the values are stored only when
// all are valid and only where the choice they belong to is in force.
int validateLSetDlg(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    // A value kept as its "Previous" button showed it is the estimate itself,
    // whatever the range of typed values (an estimated shape may exceed the
    // largest one accepted from the user).
    forgetEditedPrevious(dialog);
    // The field is checked only if its number will be used; a bad entry under "estimate" does not
    // hold up the dialog.
    const bool setRatio = nst2() && getDlgRadioGroupValue(ref, kTratioGroup) == 1;
    // Starts as the estimate, so that when the "Previous" choice still stands and the field is not
    // read, the full value is stored and not the digits shown. pinv and shape below start the same
    // way.
    double ratio = prevTratio();
    if (setRatio && !mlPreviousChosen.tratio) {
        // The second argument is the index of the pane that holds the field and must agree with
        // the ranges in lsetDlg; 0 is the first pane.
        if (readDlgNumberField(dialog, 0, kTratio, "tratio", false, &ratio) != 0) return 1;
        if (ratio <= 0.0) {
            errorMsg(832, "The ti/tv ratio ('TRatio') must be nonnegative.");
            return refuseDlgField(dialog, 0, kTratio);
        }
    }
    double rates[5] = {};
    const bool setMatrix = nst6() && getDlgRadioGroupValue(ref, kRmatGroup) == 1;
    // The loop does not run at all unless rates are given. A rate of 0 is accepted, only a
    // negative one is refused.
    for (int i = 0; setMatrix && i < 5; ++i) {
        if (readDlgNumberField(dialog, 0, kRmatFirst + i, "rmatrix", false, &rates[i]) != 0) return 1;
        if (rates[i] < 0.0) {
            char text[kDlgTextSize];
            errorMsg(847, "Rate-matrix parameter \"%s\" is not valid.",
                     getDlgText(dialog, kRmatFirst + i, text));
            return refuseDlgField(dialog, 0, kRmatFirst + i);
        }
    }
    double freqs[4] = {};
    const bool userFreqs = !st.doingMkv && ml.baseFreqMode == kFreqUser;
    if (userFreqs) {
        // Only the independent frequencies are read: one for two states, three for four.
        const int n = st.twoStateModel ? 1 : 3;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            if (readDlgNumberField(dialog, 1, kFreqA + i, "baseFreq", false, &freqs[i]) != 0) return 1;
            sum += freqs[i];
            // The sum is tested after each field, so 0.6 and 0.4 are refused at the second one
            // without reading the third. A sum strictly below 1 also guarantees that the derived
            // frequency is positive.
            if (freqs[i] < 0.0 || sum >= 1.0) {
                // The explanation is tied to the message number, so it is removed right after the
                // message and does not turn up with a later one.
                setErrorExplanation(834, "The sum of the frequencies must be less than 1.");
                errorMsg(834, "User-input state frequencies are invalid.");
                clearErrorExplanation(834);
                return refuseDlgField(dialog, 1, kFreqA);
            }
            // Rewritten at each pass, and right after the last: 0.1, 0.2 and 0.3 leave 0.4 in
            // freqs[3].
            freqs[n] = 1.0 - sum;
        }
    }
    const bool siteSpec = isDlgItemChecked(ref, kSiteSpecific);
    double pinv = prevPinv(), shape = prevShape(), ncat = 0;
    if (!siteSpec) {
        if (!mlPreviousChosen.pinvar && readDlgNumberField(dialog, 2, kPinv, "pinvar", false, &pinv) != 0)
            return 1;
        if (!mlPreviousChosen.pinvar && (pinv < 0.0 || pinv >= 1.0)) {
            errorMsg(818,
                     "Proportion of invariable sites ('PInvar') must be greater than or equal to 0 and less "
                     "than 1.");
            return refuseDlgField(dialog, 2, kPinv);
        }
        if (getDlgRadioGroupValue(ref, kRatesGroup) == kRatesGamma) {
            // A shape taken over by its button skips both the reading and the range check, and the
            // estimate is kept as it is.
            if (getDlgRadioGroupValue(ref, kShapeGroup) == 1 && !mlPreviousChosen.shape) {
                if (readDlgNumberField(dialog, 2, kShape, "shape", false, &shape) != 0) return 1;
                if (checkGammaShape(shape) != 0) return refuseDlgField(dialog, 2, kShape);
            }
            // Read as a double like the other fields, with the flag for a whole number set, and
            // converted only for the check and when it is stored.
            if (readDlgNumberField(dialog, 2, kNcat, "ncat", true, &ncat) != 0) return 1;
            if (checkNRateCategs(unsigned(ncat)) != 0) return refuseDlgField(dialog, 2, kNcat);
        }
    }
    // The zeros are placeholders: each value is stored below under the same condition that reads
    // it here, so a setting not in force keeps its old value.
    double arbBrLen = 0, approxLim = 0, maxPass = 0, spToler = 0, dpToler = 0, threads = 0;
    if (ml.initBrLenMethod == kInitBrLenArbitrary) {
        if (readDlgNumberField(dialog, 3, kArbBrLen, "initBrLen", false, &arbBrLen) != 0) return 1;
        if (arbBrLen <= 0.0) {
            errorMsg(849, "Initial branch lengths must be greater than 0 for maximum-likelihood analysis.");
            return refuseDlgField(dialog, 3, kArbBrLen);
        }
    }
    if (ml.useApproxLim) {
        if (readDlgNumberField(dialog, 3, kApproxLim, "approxLim", false, &approxLim) != 0) return 1;
        if (approxLim <= 0.0) {
            char text[kDlgTextSize];
            errorMsg(
                147,
                "The value specified for '%s' must be greater than zero.\tYou need to specify a positive "
                "number instead of \"%s\".",
                "approxLim", getDlgText(dialog, kApproxLim, text));
            return refuseDlgField(dialog, 3, kApproxLim);
        }
    }
    // The pass limit and both tolerances are checked and stored only while a one-dimensional
    // method is in use.
    if (ml.blopt != 2) {
        if (readDlgNumberField(dialog, 4, kMaxPass, "maxPass", true, &maxPass) != 0) return 1;
        // Both tolerances share one rule, so they go through one loop; value points to the local
        // variable that receives the number.
        for (const auto& [item, keyword, value] :
             {std::tuple{kSpToler, "spToler", &spToler}, std::tuple{kDpToler, "dpToler", &dpToler}}) {
            if (readDlgNumberField(dialog, 4, item, keyword, false, value) != 0) return 1;
            if (*value <= 0.0) {
                errorMsg(0, "The value of '%s' must be greater than 0 (%g was given).", keyword, *value);
                return refuseDlgField(dialog, 4, item);
            }
        }
    }
    // With an automatic number or with multithreading off, ml.nthreads already holds the 0 or 1
    // that readValues stored.
    const bool fixedThreads = st.useMultithreading && getDlgRadioGroupValue(ref, kThreadsGroup) == 1;
    if (fixedThreads && readDlgNumberField(dialog, 4, kNThreads, "nthreads", true, &threads) != 0) return 1;
    // Every field is valid: store them.
    if (setRatio) ml.userTratio = ratio;
    if (setMatrix) {
        ml.rAC = rates[0], ml.rAG = rates[1], ml.rAT = rates[2], ml.rCG = rates[3], ml.rCT = rates[4];
        // The rates typed are relative to G-T, so the reference is reset along with them.
        ml.rGT = 1.0;
    }
    // Copies all four entries; for two states the last two become 0.
    if (userFreqs) std::memcpy(ml.baseFreq, freqs, sizeof freqs);
    if (!siteSpec) {
        // An estimated proportion leaves the user's earlier number untouched.
        if (getDlgRadioGroupValue(ref, kPinvGroup) == 1) ml.userPInvar = pinv;
        if (getDlgRadioGroupValue(ref, kRatesGroup) == kRatesGamma) {
            if (getDlgRadioGroupValue(ref, kShapeGroup) == 1) ml.userGammaShape = shape;
            ml.ncat = int32_t(ncat);
        }
    }
    if (ml.initBrLenMethod == kInitBrLenArbitrary) ml.initArbBrLen = arbBrLen;
    if (ml.useApproxLim) ml.approxLim = approxLim;
    if (ml.blopt != 2) {
        ml.maxPass = int32_t(maxPass);
        ml.spToler = spToler;
        ml.dpToler = dpToler;
    }
    if (fixedThreads) ml.nthreads = int32_t(threads);
    return 0;
}

// Runs the last steps at OK: it settles the source of the site rates, stores the model and then
// runs the pending functions. A failure in either of the last two is returned as 1.
int acceptLSetDlg(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    // Previous site rates need no source, so the partition and the rate set in force are kept.
    if (ml.rates == kRatesSiteSpec && !ml.usePrevSiteRates) {
        if (getDlgRadioGroupValue(ref, kSiteRateGroup) == 0) {
            ml.siteRatePartition =
                nexObjAtMenuValue(getNexObjs()->charPartitions, getDlgPopupMenuValue(ref, kPartitionMenu));
            // Partition and rate set exclude each other: the one not chosen is cleared, and
            // ml.estSiteRates is set to match, true for a partition and false for a set.
            ml.siteRateSet = nullptr;
            ml.estSiteRates = true;
        } else {
            ml.siteRateSet =
                nexObjAtMenuValue(getNexObjs()->rateSets, getDlgPopupMenuValue(ref, kRateSetMenu));
            ml.siteRatePartition = nullptr;
            ml.estSiteRates = false;
        }
    }
    // The model must be stored with the final settings, so this comes after the source of the site
    // rates has been settled.
    if (storeCurrentModel(ml.model, activeDataInfo()) == nullptr) return 1;
    return runAuxFunctions(dialog->savedParams) != 0 ? 1 : 0;
}

// Routes each dialog message to its step. The settings in ml follow the controls while the dialog
// is open, and validation adds the numbers from the fields before acceptance stores the model.
int lsetDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    switch (message) {
    case kDlgMsgInit:
        return initializeLSetDlg(dialog);
    case kDlgMsgSetControls:
        // Values come first, since enableItems depends on the state they leave; the same order
        // holds for readValues below.
        showValues(dialog);
        enableItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        readValues(dialog);
        enableItems(dialog);
        return 0;
    case kDlgMsgValidate:
        return validateLSetDlg(dialog);
    case kDlgMsgOK:
        return acceptLSetDlg(dialog);
    case kDlgMsgCleanUp:
        // The flags are valid only while the dialog is open, because they describe texts in its
        // fields.
        mlPreviousChosen = MLPreviousChosen{};
        return 0;
    default:
        return 0;
    }
}

// Links a field to the group and the button, 1, that stands for a given number, so that a typed
// value and the choice to use it go together.
const TypedValueChoice kTratioChoice{kEntryReal, kTratioGroup, 1};
const TypedValueChoice kRmatChoice{kEntryReal, kRmatGroup, 1};
const TypedValueChoice kPinvChoice{kEntryReal, kPinvGroup, 1};
const TypedValueChoice kShapeChoice{kEntryReal, kShapeGroup, 1};
const TypedValueChoice kThreadsChoice{kEntryUnsigned, kThreadsGroup, 1};

// Connects items to their commands; the third member is passed on to the handler, as a pointer in
// some rows. Rows without a handler belong to choices whose state readValues collects. The rate
// fields appear by number, 16 to 20, and must keep matching kRmatFirst.
const DlgItemCmd kItems[] = {
    {kDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Likelihood")},
    {kTabs, swapDlgPanes, 0},
    {kTratio, handleTypedValueChoice, typedValueChoice(kTratioChoice)},
    {16, handleTypedValueChoice, typedValueChoice(kRmatChoice)},
    {17, handleTypedValueChoice, typedValueChoice(kRmatChoice)},
    {18, handleTypedValueChoice, typedValueChoice(kRmatChoice)},
    {19, handleTypedValueChoice, typedValueChoice(kRmatChoice)},
    {20, handleTypedValueChoice, typedValueChoice(kRmatChoice)},
    {kPinv, handleTypedValueChoice, typedValueChoice(kPinvChoice)},
    {kShape, handleTypedValueChoice, typedValueChoice(kShapeChoice)},
    {kNThreads, handleTypedValueChoice, typedValueChoice(kThreadsChoice)},
    {kApproxLim, handleApproxLimValueItem, 0},
    {kArbBrLen, realNumberEntry, 0},
    {kNcat, wholeNumberEntry, 0},
    {kMaxPass, wholeNumberEntry, 0},
    {kSpToler, realNumberEntry, 0},
    {kDpToler, realNumberEntry, 0},
    {kFreqA, handleBaseFreqItem, 0},
    {kFreqC, handleBaseFreqItem, 0},
    {kFreqG, handleBaseFreqItem, 0},
    {kPrevTratio, handlePreviousScalarItem, reinterpret_cast<intptr_t>(&kPrevTratioButton)},
    {kPrevRmat, handlePreviousRMatrixItem, 0},
    {kPrevFreq, handlePreviousBaseFreqItem, 0},
    {kPrevPinv, handlePreviousScalarItem, reinterpret_cast<intptr_t>(&kPrevPinvButton)},
    {kPrevShape, handlePreviousScalarItem, reinterpret_cast<intptr_t>(&kPrevShapeButton)},
    {kPartitionMenu, handlePartitionMenu, 0},
    {kRateSetMenu, handleRatesetMenu, 0},
    {kAcctran, handleAccTranItem, 0},
    {kDistGroup, handleDistanceGrpItem, 0},
    {kSubmodel, handleSubmodelButton, 0},
    {kNstGroup, nullptr, 0},
    {kTratioGroup, nullptr, 0},
    {kRmatGroup, nullptr, 0},
    {kAAMatrix, nullptr, 0},
    {kFreqGroup, nullptr, 0},
    {kSiteSpecific, nullptr, 0},
    {kPinvGroup, nullptr, 0},
    {kRatesGroup, nullptr, 0},
    {kShapeGroup, nullptr, 0},
    {kInitBrLenGroup, nullptr, 0},
    {kUseApproxLim, nullptr, 0},
    {kBloptGroup, nullptr, 0},
    {kMultithreading, nullptr, 0},
    {kClock, nullptr, 0},
    {kZeroLenTest, nullptr, 0},
    {kPrecisionGroup, nullptr, 0},
    {kThreadsGroup, nullptr, 0},
};

} // namespace

// Runs the dialog and returns the result of myModalDialog. The pane table is static but refilled
// at every call, since the starting field of the first pane depends on the current settings.
int lsetDlg() {
    static DlgPaneRange ranges[6];
    static DlgPaneInfo panes;
    // Each entry gives the first and last item of a pane and its starting field. The cast is
    // required because the field is chosen at run time, and braces do not allow an implicit
    // narrowing. The six ranges join without gaps from item 6 to 156, so a new item must fall
    // within its own pane's range.
    ranges[0] = {6, 35, int16_t(ml.NST == kNst1 || ml.NST == kNst2 ? kTratio : kRmatFirst)};
    ranges[1] = {36, 60, kFreqA};
    ranges[2] = {61, 90, kPinv};
    ranges[3] = {91, 112, kArbBrLen};
    ranges[4] = {113, 139, kNThreads};
    // No starting field is named for the last pane, whose items are checkboxes and choices.
    ranges[5] = {140, 156, 0};
    panes = {ranges, 6, 0, kTabs};
    const DlgHelpInfo help = setDlgHelpInfo("LikelihoodSettings", kHelp);
    return myModalDialog("LSet", "LSet", lsetDlgHandler, kItems, sizeof kItems / sizeof kItems[0], kListLSet,
                         0, kDlgItemOK, kDlgItemCancel, &help, &panes, 0, 0, nullptr);
}
