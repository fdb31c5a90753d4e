// The dialogs of the likelihood commands that judge the model rather than
// score trees: GammaPlot (the gamma distribution of rates for a chosen
// shape), AutoModel (the substitution model chosen by information
// criteria), Autopartition (the partitioning scheme chosen likewise) and
// ClockChecker (clock against non-clock models, per tree or per subset of a
// character partition).
#include <cstdint>
#include <cstdio>
#include <string>

#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/ml_analyses/auto_model.h"
#include "src/common/ml_analyses/auto_partition.h"
#include "src/common/ml_analyses/clock_checker.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/platform_dialogs.h"

namespace {

// ---- GammaPlot ---------------------------------------------------------------------------------

enum GammaPlotItem : int {
    // These numbers must agree with the items of the "GammaPlot" definition in
    // defineAnalysisDialogs, since the handler reaches the controls by number alone.
    kGpShape = 4,
    kGpPreviousShape = 5,
    kGpNCat = 7,
    kGpMean = 9,
    kGpMedian = 10,
    // The group has an item number of its own besides its buttons. Its value is the position of
    // the chosen button counted from 0, so Mean is 0 and Median is 1.
    kGpRepRate = 11,
    kGpApply = 12,
};

// The values the dialog opened with: applying other values makes the
// prepared likelihood data stale.
struct GammaPlotOpening {
    double shape;
    int32_t ncat;
    uint8_t repRate;
} sGpOpening{};

// The shape the last likelihood run estimated, or a negative value.
double previousShapeEstimate() {
    // Returning -1 when there is no model lets callers use the single test ">= 0" for both a
    // missing model and a missing estimate.
    const Model* model = getModel0();
    return model != nullptr ? model->prevEstShape : -1.0;
}

// The radio group and the check box go into ml at every change, but the two numbers only in
// kDlgMsgValidate, because a half-typed number must not reach the settings.
int gammaPlotHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // Has to happen before a control is read back into ml, or kDlgMsgOK would compare the new
        // values with themselves.
        sGpOpening = {ml.userGammaShape, ml.ncat, ml.repRate};
        initDlgRadioButtonGroup(ref, false, kGpRepRate, kGpMean, kGpMedian, 0);
        // "Previous" is of use only when there is an estimate to copy.
        enableDlgItem(ref, kGpPreviousShape, previousShapeEstimate() >= 0.0);
        return 0;
    case kDlgMsgSetControls:
        setDlgDouble(dialog, kGpShape, ml.userGammaShape, 8);
        selectDlgTextItem(ref, kGpShape);
        setDlgInt(dialog, kGpNCat, ml.ncat);
        setDlgRadioGroupValue(ref, kGpRepRate, ml.repRate);
        checkDlgItem(ref, kGpApply, ml.apply);
        return 0;
    case kDlgMsgControlChanged:
        // Value 1 is the second button, Median.
        ml.repRate = getDlgRadioGroupValue(ref, kGpRepRate) == 1;
        ml.apply = isDlgItemChecked(ref, kGpApply);
        return 0;
    case kDlgMsgValidate: {
        // The shape and the count as their options take them, then the
        // ranges a gamma distribution of rates allows.
        double shape = 0, ncat = 0;
        // A return of 1 reports the failure to the dialog; the shape is dealt with first, so a bad
        // shape is reported before a bad count.
        if (readDlgNumberField(dialog, -1, kGpShape, "shape", false, &shape) != 0) return 1;
        if (checkGammaShape(shape) != 0) return refuseDlgField(dialog, -1, kGpShape);
        if (readDlgNumberField(dialog, -1, kGpNCat, "ncat", true, &ncat) != 0) return 1;
        if (checkNRateCategs(unsigned(ncat)) != 0) return refuseDlgField(dialog, -1, kGpNCat);
        // Both numbers are stored together, after both have passed, so a refused count does not
        // leave a new shape behind in ml.
        ml.userGammaShape = shape;
        ml.ncat = int32_t(ncat);
        return 0;
    }
    case kDlgMsgOK:
        // Relies on kDlgMsgValidate having stored the numbers. Confirming the dialog with the
        // opening values, such as shape 0.5 left at 0.5, keeps the prepared data and spares the
        // work of preparing it again.
        if (ml.apply && (ml.userGammaShape != sGpOpening.shape || ml.ncat != sGpOpening.ncat ||
                         ml.repRate != sGpOpening.repRate))
            invalidateMLprep();
        return 0;
    default:
        return 0;
    }
}

// "Previous": the shape the last likelihood run estimated.
int handlePreviousShape(DlgInfo* dialog, int, intptr_t) {
    // The estimate goes into the field alone; ml.userGammaShape takes it when the dialog is
    // validated, through the same range check as a typed value.
    const double estimate = previousShapeEstimate();
    if (estimate >= 0.0) setDlgDouble(dialog, kGpShape, estimate, 8);
    return 0;
}

// The items without a function of their own are read by gammaPlotHandler. Radio buttons are
// represented by their group item, here and in the tables of the other dialogs.
const DlgItemCmd kGammaPlotItems[] = {
    {kGpShape, realNumberEntry, 0}, {kGpPreviousShape, handlePreviousShape, 0},
    {kGpNCat, wholeNumberEntry, 0}, {kGpRepRate, nullptr, 0},
    {kGpApply, nullptr, 0},
};

// ---- tree lists kept as an option's text -------------------------------------------------------

// The trees an option's text names ("" or "all": every tree); null when
// memory runs out or the text no longer reads as trees in memory.
RBSet* treesOfOptionText(const KeptOptionText& kept) {
    // The caller owns the returned set and has to destroy it.
    RBSet* set = allTreesSet();
    if (set == nullptr || kept.text[0] == '\0' || stringCompare(kept.text, "all", 0) == 0) return set;
    if (readTreeListFromText(kept.text, set) != 0) clearSet(set);
    return set;
}

// The trees chosen in a list as the option's text, as the option reads it
// back: "all", one number, or the numbers in parentheses.  The text stays
// when the choice is what it named already.  0, or 1 when memory runs out.
int keepChosenTrees(DlgList* list, KeptOptionText* kept) {
    RBSet* all = allTreesSet();
    // The list's choice goes into a clone because the untouched full set is needed below to
    // recognise "all".
    RBSet* chosen = all != nullptr ? cloneSet(all) : nullptr;
    RBSet* named = treesOfOptionText(*kept);
    // Starts as failure, so that a missing set or a failed read of the list falls through to the
    // common clean-up with the right result.
    int result = 1;
    if (chosen != nullptr && named != nullptr && makeSetFromDlgList(list, chosen, true) == 0) {
        result = 0;
        // Compares sets and not texts, so a text that names the same trees in another notation
        // stays as the user wrote it.
        if (!areSetsEqual(chosen, named)) {
            std::string text;
            uint32_t count = 0;
            SetIter iter;
            // Set members count from 0 and the option's numbers from 1: members 0, 2 and 4 become
            // "(1 3 5)", member 4 alone becomes "5".
            for (int32_t t = setIterFirst(chosen, &iter); t >= 0; t = setIterNext(&iter), ++count) {
                if (!text.empty()) text += ' ';
                text += std::to_string(t + 1);
            }
            // "all" is tested before the count, so a buffer with a single tree also gives "all".
            // The word is resolved afresh by treesOfOptionText, so it still means the full set
            // when the number of trees has changed.
            if (areSetsEqual(chosen, all))
                text = "all";
            else if (count > 1)
                text = "(" + text + ")";
            strcpy_n(kept->text, text.c_str(), sizeof kept->text);
        }
    }
    destroySet(all);
    destroySet(chosen);
    destroySet(named);
    return result;
}

// The list of the trees in memory, with the option's trees selected.
int createKeptTreeList(DlgInfo* dialog, int item, const KeptOptionText& kept, uint32_t flags = 0) {
    // The list has one row for each tree in the main buffer, in buffer order, so a row number and
    // a set member are the same tree.
    const uint32_t n = numTreesInMainBuffer(nullptr);
    RBSet* chosen = treesOfOptionText(kept);
    if (chosen == nullptr) return 1;
    const int rc = createDlgList(dialog, item, 0, n, n, numberedListCallback, nullptr, nullptr, chosen,
                                 treeRowText, flags);
    // The set is released whether or not the list could be made; rc carries the outcome to the
    // handler's kDlgMsgInit.
    destroySet(chosen);
    return rc;
}

// The head of the list of character partitions; null means that none is defined, which
// showClockPartition tests for.
NexObj* charPartitions() {
    return getNexObjs()->charPartitions;
}

// ---- model selection: AutoModel and Autopartition ----------------------------------------------

// The check boxes of the rate-variation families the candidates come from.
struct CheckBoxOption {
    int item;
    // Points at the option itself, so reading the boxes changes the setting at once.
    bool* value;
};
// Taking the array by reference lets the compiler deduce N, so a table can grow without a separate
// count to keep in step.
template <size_t N> void showCheckBoxes(DialogRef ref, const CheckBoxOption (&boxes)[N]) {
    for (const CheckBoxOption& b : boxes)
        checkDlgItem(ref, b.item, *b.value);
}
// Overwrites every option in the table, so the boxes must have been set by showCheckBoxes before
// the first call.
template <size_t N> void readCheckBoxes(DialogRef ref, const CheckBoxOption (&boxes)[N]) {
    for (const CheckBoxOption& b : boxes)
        *b.value = isDlgItemChecked(ref, b.item);
}
// With none of the four families ticked there would be no candidate model. Both model dialogs edit
// these same autoMod flags, so a choice made in one appears in the other.
bool anyRateVariant() {
    return autoMod.equalRates || autoMod.invarSites || autoMod.gammaRates || autoMod.IplusG;
}

// A tree list's state after a change: whether a tree is chosen; "All"
// unless every tree is.
bool updateTreeListItems(DlgInfo* dialog, int allButton) {
    // Looks at the dialog's first list. Its flags are brought up to date before they are read,
    // because they would otherwise describe the selection before the change.
    DlgList* list = getDlgList(dialog, 0);
    if (list != nullptr) updateSelectionFlags(list);
    // A caller whose dialog has no "All" button passes a number that is not positive, as
    // autoPartHandler does with -1.
    if (allButton > 0) enableDlgItem(getDlgRef(dialog), allButton, list != nullptr && !list->allSelected);
    return list != nullptr && list->anySelected;
}

enum AutoModelItem : int {
    kAmDefaults = 3,
    kAmAIC = 5,
    kAmAICc = 6,
    kAmBIC = 7,
    kAmDT = 8,
    kAmApply = 9,
    // The first of four consecutive buttons, 10 to 13, which stand for AIC, AICc, BIC and DT; code
    // reaches the others by adding to this number, so they must stay together and in this order.
    kAmApplyFirst = 10,
    kAmApplyGroup = 14,
    kAmModelSetFirst = 16,
    kAmModelSetGroup = 20,
    kAmEqualRates = 22,
    kAmInvarSites = 23,
    kAmGammaRates = 24,
    kAmIplusG = 25,
    kAmShowScores = 26,
    kAmShowParams = 27,
    kAmTrees = 29,
    kAmAll = 30,
};
// autoMod.lset is the position of the criterion button plus 1, which leaves 0 free to mean that no
// model is applied: 1 is AIC, 2 AICc, 3 BIC and 4 DT.
constexpr int32_t kLsetNone = 0;
constexpr int32_t kLsetAICc = 2;

// One table drives both directions, showing and reading, so a box added here needs no further code
// in the handler.
const CheckBoxOption kAutoModelBoxes[] = {
    {kAmAIC, &autoMod.AIC},
    {kAmAICc, &autoMod.AICc},
    {kAmBIC, &autoMod.BIC},
    {kAmDT, &autoMod.DT},
    {kAmEqualRates, &autoMod.equalRates},
    {kAmInvarSites, &autoMod.invarSites},
    {kAmGammaRates, &autoMod.gammaRates},
    {kAmIplusG, &autoMod.IplusG},
    {kAmShowScores, &autoMod.showModelScores},
    {kAmShowParams, &autoMod.showParamEst},
};

// Works from autoMod and not from the controls, so it has to run after the options have been read
// back or set.
void enableAutoModelItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool trees = updateTreeListItems(dialog, kAmAll);
    // Choosing a model to apply counts as a criterion even when the four boxes for criteria to
    // evaluate are clear.
    const bool criterion =
        autoMod.AIC || autoMod.AICc || autoMod.BIC || autoMod.DT || autoMod.lset != kLsetNone;
    enableDlgItem(ref, kDlgItemOK, criterion && anyRateVariant() && trees);
    // The buttons for the criterion to apply follow the Apply box; the final 0 ends the list of
    // item numbers.
    enableDlgItemList(dialog, autoMod.lset != kLsetNone, kAmApplyGroup, kAmApplyFirst, kAmApplyFirst + 1,
                      kAmApplyFirst + 2, kAmApplyFirst + 3, 0);
}

// Check boxes and radio groups go into autoMod at every change, while the chosen trees are turned
// into option text only at kDlgMsgOK.
int autoModelHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kAmApplyGroup, kAmApplyFirst, kAmApplyFirst + 1,
                                kAmApplyFirst + 2, kAmApplyFirst + 3, 0);
        initDlgRadioButtonGroup(ref, false, kAmModelSetGroup, kAmModelSetFirst, kAmModelSetFirst + 1,
                                kAmModelSetFirst + 2, kAmModelSetFirst + 3, 0);
        // The result is passed on, so a list that could not be made stops the dialog at its start.
        return createKeptTreeList(dialog, kAmTrees, gAutoModelTrees);
    case kDlgMsgSetControls:
        showCheckBoxes(ref, kAutoModelBoxes);
        // The Apply box has no option of its own; it is derived from lset being different from 0.
        checkDlgItem(ref, kAmApply, autoMod.lset != kLsetNone);
        // Without a model to apply the criterion buttons show AICc.
        setDlgRadioGroupValue(ref, kAmApplyGroup, (autoMod.lset != kLsetNone ? autoMod.lset : kLsetAICc) - 1);
        setDlgRadioGroupValue(ref, kAmModelSetGroup, autoMod.modelset);
        enableAutoModelItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        readCheckBoxes(ref, kAutoModelBoxes);
        // With BIC chosen the group value is 2 and lset becomes 3; kDlgMsgSetControls takes the 1
        // off again. With Apply unticked lset becomes 0, and the criterion that was chosen is not
        // kept in the option.
        autoMod.lset =
            isDlgItemChecked(ref, kAmApply) ? getDlgRadioGroupValue(ref, kAmApplyGroup) + 1 : kLsetNone;
        autoMod.modelset = getDlgRadioGroupValue(ref, kAmModelSetGroup);
        enableAutoModelItems(dialog);
        return 0;
    case kDlgMsgOK:
        return keepChosenTrees(getDlgList(dialog, 0), &gAutoModelTrees);
    default:
        return 0;
    }
}

// The title for the defaults dialog travels as the function's integer argument. A string literal
// lasts for the whole run, so the pointer stays valid.
const DlgItemCmd kAutoModelItems[] = {
    {kAmDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Automated model selection")},
    {kAmAIC, nullptr, 0},
    {kAmAICc, nullptr, 0},
    {kAmBIC, nullptr, 0},
    {kAmDT, nullptr, 0},
    {kAmApply, nullptr, 0},
    {kAmApplyGroup, nullptr, 0},
    {kAmModelSetGroup, nullptr, 0},
    {kAmEqualRates, nullptr, 0},
    {kAmInvarSites, nullptr, 0},
    {kAmGammaRates, nullptr, 0},
    {kAmIplusG, nullptr, 0},
    {kAmShowScores, nullptr, 0},
    {kAmShowParams, nullptr, 0},
    {kAmTrees, nullptr, 0},
    {kAmAll, handleSelectAllButton, 0},
};

enum AutoPartItem : int {
    kApDefaults = 3,
    kApPartition = 5,
    // Only the group item is named; its buttons, 6 and 7, appear as the start and length of a run
    // in kAutoPartRadios. The groups at 13 and 29 are treated in the same way.
    kApMethodGroup = 8,
    kApCriterionGroup = 13,
    kApModelSetFirst = 15,
    kApModelSetGroup = 20,
    kApEqualRates = 22,
    kApInvarSites = 23,
    kApGammaRates = 24,
    kApIplusG = 25,
    kApFreqGroup = 29,
    kApModSelGroup = 33,
    kApShowSchemes = 34,
    kApVerbose = 35,
    kApTree = 37,
};
// The radio groups of Autopartition: the group, its first button, its
// number of buttons, and the option.
struct RadioOption {
    // The buttons must be numbered without gaps from first, because the group is set up from the
    // first number and the count alone.
    int group, first, count;
    // Receives the position of the chosen button, counted from 0, so the order of the buttons in
    // the definition fixes the meaning of the stored value.
    int32_t* value;
};
// The group for early or late model selection is not in the table; autoPartHandler treats it by
// hand, since its option is set from a comparison and not from the bare position.
const RadioOption kAutoPartRadios[] = {{kApMethodGroup, 6, 2, &autoPartOpt.method},
                                       {kApCriterionGroup, 10, 3, &autoPartOpt.criterion},
                                       {kApModelSetGroup, kApModelSetFirst, 5, &autoPartOpt.modelset},
                                       {kApFreqGroup, 27, 2, &autoPartOpt.stateFreq}};
// The four rate families belong to autoMod and are shared with the AutoModel dialog; the verbose
// box alone belongs to autoPartOpt.
const CheckBoxOption kAutoPartBoxes[] = {{kApEqualRates, &autoMod.equalRates},
                                         {kApInvarSites, &autoMod.invarSites},
                                         {kApGammaRates, &autoMod.gammaRates},
                                         {kApIplusG, &autoMod.IplusG},
                                         {kApVerbose, &autoPartOpt.verbose}};

// The option keeps a name and not a pointer, so the partition is looked up again at each use. An
// empty name gives null without a search.
NexObj* chosenAutoPartition() {
    const char* name = gAutoPartPartition.text;
    return name[0] != '\0' ? findMatchingCharPartition(name) : nullptr;
}

// Cases that set or read the controls leave the switch by break, to reach the line that enables
// OK; the others return directly.
int autoPartHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        for (const RadioOption& r : kAutoPartRadios)
            initDlgRadioButtonRun(ref, r.group, r.first, r.count);
        initDlgRadioButtonGroup(ref, false, kApModSelGroup, 31, 32, 0);
        if (makeNexObjDlgPopupMenu(dialog, kApPartition, charPartitions(), chosenAutoPartition()) != 0)
            return 1;
        // Single selection, so keepChosenTrees ends up with one number, or with "all" when the
        // buffer holds just one tree.
        return createKeptTreeList(dialog, kApTree, gAutoPartTree, kDlgListSingleSelection);
    case kDlgMsgSetControls:
        for (const RadioOption& r : kAutoPartRadios)
            setDlgRadioGroupValue(ref, r.group, *r.value);
        setDlgRadioGroupValue(ref, kApModSelGroup, autoPartOpt.modSel);
        showCheckBoxes(ref, kAutoPartBoxes);
        checkDlgItem(ref, kApShowSchemes, autoPartOpt.showSchemes != 0);
        break;
    case kDlgMsgControlChanged:
        for (const RadioOption& r : kAutoPartRadios)
            *r.value = getDlgRadioGroupValue(ref, r.group);
        // Stores true for the second button, "late", and false for "early".
        autoPartOpt.modSel = getDlgRadioGroupValue(ref, kApModSelGroup) == 1;
        readCheckBoxes(ref, kAutoPartBoxes);
        // The box shows whether the table is shown; a table without the
        // partitions stays so while the box is on.
        if (isDlgItemChecked(ref, kApShowSchemes) != (autoPartOpt.showSchemes != 0))
            autoPartOpt.showSchemes = isDlgItemChecked(ref, kApShowSchemes) ? 1 : 0;
        break;
    case kDlgMsgOK: {
        // The menu's value is translated back into a partition through the same list that filled
        // the menu at kDlgMsgInit.
        NexObj* partition = nexObjAtMenuValue(charPartitions(), getDlgPopupMenuValue(ref, kApPartition));
        // The text is left alone when it already leads to the chosen partition, so the user's way
        // of writing the name survives.
        if (partition != nullptr && partition != chosenAutoPartition())
            strcpy_n(gAutoPartPartition.text, partition->name, sizeof gAutoPartPartition.text);
        return keepChosenTrees(getDlgList(dialog, 0), &gAutoPartTree);
    }
    default:
        return 0;
    }
    // OK needs a rate family and a chosen tree. The last argument is -1 because this dialog has no
    // "All" button.
    enableDlgItem(ref, kDlgItemOK, anyRateVariant() && updateTreeListItems(dialog, -1));
    return 0;
}

// As in the AutoModel table, the defaults button carries the title of its dialog as its argument.
const DlgItemCmd kAutoPartItems[] = {
    {kApDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Automated partitioning")},
    {kApPartition, nullptr, 0},
    {kApMethodGroup, nullptr, 0},
    {kApCriterionGroup, nullptr, 0},
    {kApModelSetGroup, nullptr, 0},
    {kApEqualRates, nullptr, 0},
    {kApInvarSites, nullptr, 0},
    {kApGammaRates, nullptr, 0},
    {kApIplusG, nullptr, 0},
    {kApFreqGroup, nullptr, 0},
    {kApModSelGroup, nullptr, 0},
    {kApShowSchemes, nullptr, 0},
    {kApVerbose, nullptr, 0},
    {kApTree, nullptr, 0},
};

// ---- ClockChecker ------------------------------------------------------------------------------

enum ClockCheckerItem : int {
    kCcDefaults = 3,
    kCcTrees = 5,
    kCcAll = 6,
    kCcBySubset = 7,
    kCcPartition = 8,
    kCcExclude = 9,
    kCcByLrt = 10,
    kCcByCriterion = 11,
    kCcExcludeGroup = 12,
    kCcLrtThreshold = 13,
    kCcXicThreshold = 14,
    kCcUse = 16,
    // The first of the consecutive buttons 17 to 19 for AIC, AICc and BIC; the last two are
    // written as kCcUseAic + 1 and + 2.
    kCcUseAic = 17,
    kCcCriterionGroup = 20,
    kCcLrt = 22,
    kCcAic = 23,
    kCcAicc = 24,
    kCcBic = 25,
};
// Values from 2 up also say which criterion excludes: 2 is AIC, 3 AICc and 4 BIC. That is why
// tests for a criterion rule read ">= kExcludeAic" and not "==".
enum ClockExclude : int32_t { kExcludeNo = 0, kExcludeLrt = 1, kExcludeAic = 2 };

// The partition the option names, else null.
NexObj* chosenClockPartition() {
    // Both an empty text and "none" mean that there is no partition, so neither is looked up as a
    // name.
    const char* name = gClockPartition.text;
    if (name[0] == '\0' || stringCompare(name, "none", 0) == 0) return nullptr;
    return findMatchingCharPartition(name);
}

// The partition items follow the partitions defined.
void showClockPartition(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool any = charPartitions() != nullptr;
    // Exclusion works on the subsets of a partition, so without partitions a rule left in the
    // option is switched off.
    if (!any) clkChkOpt.exclude = kExcludeNo;
    NexObj* chosen = chosenClockPartition();
    checkDlgItem(ref, kCcBySubset, any && chosen != nullptr);
    // Menu values count from 1; with no partition chosen the menu rests on its first entry while
    // the box stays unticked.
    setDlgPopupMenuValue(ref, kCcPartition,
                         chosen != nullptr ? int(nexObjRefToNum(chosen, charPartitions())) : 1);
    enableDlgItemList(dialog, any, kCcBySubset, kCcPartition, 0);
}

void enableClockItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    DlgList* list = getDlgList(dialog, 0);
    // Refreshed first, because anySelected, allSelected and doubleClicked are read from the list
    // below.
    if (list != nullptr) updateSelectionFlags(list);
    // The upgma option has no control in this dialog, but when it is on there is something to
    // evaluate even with no tree selected.
    const bool trees = (list != nullptr && list->anySelected) || clkChkOpt.upgma;
    // An exclusion rule requires a comparison of its own, so it suffices for OK even with the four
    // boxes for tests clear.
    const bool compare =
        clkChkOpt.exclude != kExcludeNo || clkChkOpt.lrt || clkChkOpt.aic || clkChkOpt.aicc || clkChkOpt.bic;
    enableDlgItem(ref, kDlgItemOK, trees && compare);
    enableDlgItem(ref, kCcAll, list != nullptr && !list->allSelected);
    // Asks the control, because whether subsets are compared is not kept in clkChkOpt while the
    // dialog is open.
    enableDlgItem(ref, kCcExclude, isDlgItemChecked(ref, kCcBySubset));
    enableDlgItemList(dialog, clkChkOpt.exclude != kExcludeNo, kCcExcludeGroup, kCcByLrt, kCcByCriterion,
                      kCcLrtThreshold, kCcXicThreshold, 0);
    // The criterion buttons need a criterion rule: with the likelihood ratio rule, value 1, they
    // stay disabled although the rule buttons are enabled.
    enableDlgItemList(dialog, clkChkOpt.exclude >= kExcludeAic, kCcUse, kCcCriterionGroup, kCcUseAic,
                      kCcUseAic + 1, kCcUseAic + 2, 0);
    // A double click on a tree acts as OK. The flag is cleared first so that it counts once, and
    // the dialog closes only when OK itself would be enabled.
    if (list != nullptr && list->doubleClicked) {
        list->doubleClicked = false;
        if (trees && compare) dialog->done = true;
    }
}

// Tests, rule and thresholds go into clkChkOpt as they change, whereas the partition and the trees
// are turned into option text only at kDlgMsgOK.
int clockCheckerHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // The menu must exist before showClockPartition gives it a value, and the list before its
        // selection can be examined.
        if (makeNexObjDlgPopupMenu(dialog, kCcPartition, charPartitions(), chosenClockPartition()) != 0 ||
            createKeptTreeList(dialog, kCcTrees, gClockTrees) != 0)
            return 1;
        initDlgRadioButtonGroup(ref, false, kCcExcludeGroup, kCcByLrt, kCcByCriterion, 0);
        initDlgRadioButtonGroup(ref, false, kCcCriterionGroup, kCcUseAic, kCcUseAic + 1, kCcUseAic + 2, 0);
        showClockPartition(dialog);
        return 0;
    // kDlgMsgSetControls does not touch the partition box or its menu, so they need their own
    // refresh when the option values have been replaced.
    case kDlgMsgValuesReplaced:
        showClockPartition(dialog);
        return 0;
    case kDlgMsgSetControls:
        checkDlgItem(ref, kCcLrt, clkChkOpt.lrt);
        checkDlgItem(ref, kCcAic, clkChkOpt.aic);
        checkDlgItem(ref, kCcAicc, clkChkOpt.aicc);
        checkDlgItem(ref, kCcBic, clkChkOpt.bic);
        checkDlgItem(ref, kCcExclude, clkChkOpt.exclude != kExcludeNo);
        setDlgDouble(dialog, kCcLrtThreshold, clkChkOpt.lrtThreshold, 8);
        setDlgDouble(dialog, kCcXicThreshold, clkChkOpt.xicThreshold, 8);
        // One option feeds two groups: exclude = 3 sets the rule group to 1 and the criterion
        // group to 3 - 2 = 1, which is AICc.
        if (clkChkOpt.exclude >= kExcludeAic) {
            setDlgRadioGroupValue(ref, kCcExcludeGroup, 1);
            setDlgRadioGroupValue(ref, kCcCriterionGroup, clkChkOpt.exclude - kExcludeAic);
        } else {
            // The criterion buttons show AIC until a criterion rule is chosen.
            setDlgRadioGroupValue(ref, kCcExcludeGroup, 0);
            setDlgRadioGroupValue(ref, kCcCriterionGroup, 0);
        }
        enableClockItems(dialog);
        return 0;
    case kDlgMsgControlChanged: {
        clkChkOpt.lrt = isDlgItemChecked(ref, kCcLrt);
        clkChkOpt.aic = isDlgItemChecked(ref, kCcAic);
        clkChkOpt.aicc = isDlgItemChecked(ref, kCcAicc);
        clkChkOpt.bic = isDlgItemChecked(ref, kCcBic);
        double value = 0;
        // The option changes only when the field yields a number, so it keeps its last value while
        // a number is half typed.
        if (realDlgField(dialog, kCcLrtThreshold, &value)) clkChkOpt.lrtThreshold = value;
        if (realDlgField(dialog, kCcXicThreshold, &value)) clkChkOpt.xicThreshold = value;
        // Both boxes must be ticked for a rule to hold; unticking the subset box therefore also
        // drops the exclusion rule. Otherwise the two groups are put together again, with the
        // third criterion button giving 2 + 2 = 4, BIC.
        if (!isDlgItemChecked(ref, kCcBySubset) || !isDlgItemChecked(ref, kCcExclude))
            clkChkOpt.exclude = kExcludeNo;
        else if (getDlgRadioGroupValue(ref, kCcExcludeGroup) == 0)
            clkChkOpt.exclude = kExcludeLrt;
        else
            clkChkOpt.exclude = kExcludeAic + getDlgRadioGroupValue(ref, kCcCriterionGroup);
        enableClockItems(dialog);
        return 0;
    }
    // Only checks that the fields can be accepted; the values read here are not stored, as
    // kDlgMsgControlChanged has already passed them to the options.
    case kDlgMsgValidate: {
        // The thresholds as their options take them.
        double value = 0;
        if (readDlgNumberField(dialog, -1, kCcLrtThreshold, "lrtThreshold", false, &value) != 0 ||
            readDlgNumberField(dialog, -1, kCcXicThreshold, "xicThreshold", false, &value) != 0)
            return 1;
        return 0;
    }
    case kDlgMsgOK: {
        // An unticked box overrides the menu, which still shows an entry.
        NexObj* partition = isDlgItemChecked(ref, kCcBySubset)
                                ? nexObjAtMenuValue(charPartitions(), getDlgPopupMenuValue(ref, kCcPartition))
                                : nullptr;
        // No partition stays no text, as the option is when never given.
        if (partition != nullptr || chosenClockPartition() != nullptr)
            strcpy_n(gClockPartition.text, partition != nullptr ? partition->name : "none",
                     sizeof gClockPartition.text);
        // Comes last, so its result, 1 when the choice of trees could not be kept, becomes the
        // answer to OK.
        return keepChosenTrees(getDlgList(dialog, 0), &gClockTrees);
    }
    default:
        return 0;
    }
}

// Typing a threshold chooses the rule it belongs to.
const TypedValueChoice kLrtThresholdChoice{kEntryReal, kCcExcludeGroup, 0};
// The 1 is the position of the second button in kCcExcludeGroup, the criterion rule; the threshold
// above belongs to position 0.
const TypedValueChoice kXicThresholdChoice{kEntryReal, kCcExcludeGroup, 1};

// Both threshold fields share one function and differ in the choice record passed as its argument.
const DlgItemCmd kClockCheckerItems[] = {
    {kCcDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Clock checker")},
    {kCcTrees, nullptr, 0},
    {kCcAll, handleSelectAllButton, 0},
    {kCcBySubset, nullptr, 0},
    {kCcPartition, nullptr, 0},
    {kCcExclude, nullptr, 0},
    {kCcExcludeGroup, nullptr, 0},
    {kCcLrtThreshold, handleTypedValueChoice, typedValueChoice(kLrtThresholdChoice)},
    {kCcXicThreshold, handleTypedValueChoice, typedValueChoice(kXicThresholdChoice)},
    {kCcCriterionGroup, nullptr, 0},
    {kCcLrt, nullptr, 0},
    {kCcAic, nullptr, 0},
    {kCcAicc, nullptr, 0},
    {kCcBic, nullptr, 0},
};

} // namespace

// The first name selects the definition made in defineAnalysisDialogs. The item count is computed
// from the table, so adding an entry needs no change here, and a nonzero outcome of whatever value
// is reported as 1.
int gammaPlotDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("GammaPlot", 13);
    return myModalDialog("GammaPlot", "GammaPlot", gammaPlotHandler, kGammaPlotItems,
                         sizeof kGammaPlotItems / sizeof kGammaPlotItems[0], kListGammaPlot, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

int autoModelDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("AutoModelDlg", 31);
    return myModalDialog("AutoModel", "AutoModel", autoModelHandler, kAutoModelItems,
                         sizeof kAutoModelItems / sizeof kAutoModelItems[0], kListAutoModel, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// The definition's name and the second name differ in one capital letter; the first has to match
// the name used in defineAnalysisDialogs.
int autoPartitionDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("autoPartDlg", 39);
    return myModalDialog("AutoPartition", "Autopartition", autoPartHandler, kAutoPartItems,
                         sizeof kAutoPartItems / sizeof kAutoPartItems[0], kListAutopartition, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

int clockCheckerDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ClockCheckDlg", 26);
    return myModalDialog("ClockChecker", "ClockChecker", clockCheckerHandler, kClockCheckerItems,
                         sizeof kClockCheckerItems / sizeof kClockCheckerItems[0], kListClockChecker, 1,
                         kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// Items with a null text are fields, menus, lists and radio groups, whose contents come from the
// handlers. The numbers repeat those of the enums above, so the two must be changed together.
void defineAnalysisDialogs() {
    using K = HlKind;
    hlDefineDialog("GammaPlot", {{3, K::StaticText, "Shape parameter (alpha):"},
                                 {4, K::EditText, nullptr},
                                 {5, K::PushButton, "Previous"},
                                 {6, K::StaticText, "Number of rate categories:"},
                                 {7, K::EditText, nullptr},
                                 {8, K::StaticText, "Representative rate of each category:"},
                                 {9, K::RadioButton, "Mean"},
                                 {10, K::RadioButton, "Median"},
                                 {11, K::RadioGroup, nullptr},
                                 {12, K::CheckBox, "Apply these settings to the likelihood model"}});
    // The order of the criterion buttons 10 to 13 decides what autoMod.lset means, and that of
    // buttons 16 to 19 what autoMod.modelset means.
    hlDefineDialog("AutoModel", {{3, K::PushButton, "Defaults..."},
                                 {4, K::StaticText, "Criteria to evaluate:"},
                                 {5, K::CheckBox, "AIC"},
                                 {6, K::CheckBox, "AICc"},
                                 {7, K::CheckBox, "BIC"},
                                 {8, K::CheckBox, "DT"},
                                 {9, K::CheckBox, "Apply settings for model chosen by:"},
                                 {10, K::RadioButton, "AIC"},
                                 {11, K::RadioButton, "AICc"},
                                 {12, K::RadioButton, "BIC"},
                                 {13, K::RadioButton, "DT"},
                                 {14, K::RadioGroup, nullptr},
                                 {15, K::StaticText, "Model set (number of substitution schemes):"},
                                 {16, K::RadioButton, "3"},
                                 {17, K::RadioButton, "5"},
                                 {18, K::RadioButton, "7"},
                                 {19, K::RadioButton, "11"},
                                 {20, K::RadioGroup, nullptr},
                                 {21, K::StaticText, "Models for among-site rate variation:"},
                                 {22, K::CheckBox, "equal rates"},
                                 {23, K::CheckBox, "invar. sites (\"+I\")"},
                                 {24, K::CheckBox, "gamma (\"+G\")"},
                                 {25, K::CheckBox, "both (\"+I+G\")"},
                                 {26, K::CheckBox, "Show output for each model"},
                                 {27, K::CheckBox, "Show parameter estimates for each model"},
                                 {28, K::StaticText, "Evaluate trees:"},
                                 {29, K::List, nullptr},
                                 {30, K::PushButton, "All"}});
    // The button runs here must fit kAutoPartRadios: 6 and 7, 10 to 12, 15 to 19, and 27 and 28.
    // The model sets have a fifth button, GTR, that AutoModel does not offer.
    hlDefineDialog("AutoPartition", {{3, K::PushButton, "Defaults..."},
                                     {4, K::StaticText, "Character partition for minimal subsets:"},
                                     {5, K::Popup, nullptr},
                                     {6, K::RadioButton, "Evaluate all schemes"},
                                     {7, K::RadioButton, "Use greedy heuristic"},
                                     {8, K::RadioGroup, nullptr},
                                     {9, K::StaticText, "Information criterion:"},
                                     {10, K::RadioButton, "AIC"},
                                     {11, K::RadioButton, "AICc"},
                                     {12, K::RadioButton, "BIC"},
                                     {13, K::RadioGroup, nullptr},
                                     {14, K::StaticText, "Model set (number of substitution schemes):"},
                                     {15, K::RadioButton, "3"},
                                     {16, K::RadioButton, "5"},
                                     {17, K::RadioButton, "7"},
                                     {18, K::RadioButton, "11"},
                                     {19, K::RadioButton, "GTR"},
                                     {20, K::RadioGroup, nullptr},
                                     {21, K::StaticText, "Models for among-site rate variation:"},
                                     {22, K::CheckBox, "equal rates"},
                                     {23, K::CheckBox, "invar. sites (\"+I\")"},
                                     {24, K::CheckBox, "gamma (\"+G\")"},
                                     {25, K::CheckBox, "both (\"+I+G\")"},
                                     {26, K::StaticText, "State frequencies:"},
                                     {27, K::RadioButton, "estimated"},
                                     {28, K::RadioButton, "empirical"},
                                     {29, K::RadioGroup, nullptr},
                                     {30, K::StaticText, "Model selection:"},
                                     {31, K::RadioButton, "early"},
                                     {32, K::RadioButton, "late"},
                                     {33, K::RadioGroup, nullptr},
                                     {34, K::CheckBox, "Show table of results for each partitioning scheme"},
                                     {35, K::CheckBox, "Show verbose output for model evaluation"},
                                     {36, K::StaticText, "Use tree:"},
                                     {37, K::List, nullptr}});
    // Field 13 holds the threshold of the rule at button 10, and field 14 that of the rule at
    // button 11; typing in a field selects its rule through the choice records above.
    hlDefineDialog("ClockChecker",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "Evaluate trees:"},
                    {5, K::List, nullptr},
                    {6, K::PushButton, "All"},
                    {7, K::CheckBox, "Compare for each subset in partition:"},
                    {8, K::Popup, nullptr},
                    {9, K::CheckBox, "Exclude characters in \"non-clocklike\" subsets if:"},
                    {10, K::RadioButton, "P value for likelihood ratio test of clock is less than"},
                    {11, K::RadioButton, "AIC or BIC score for clock exceeds that of nonclock by"},
                    {12, K::RadioGroup, nullptr},
                    {13, K::EditText, nullptr},
                    {14, K::EditText, nullptr},
                    {15, K::StaticText, "or more"},
                    {16, K::StaticText, "Use:"},
                    {17, K::RadioButton, "AIC"},
                    {18, K::RadioButton, "AICc"},
                    {19, K::RadioButton, "BIC"},
                    {20, K::RadioGroup, nullptr},
                    {21, K::StaticText, "Compare clock vs. non-clock models using:"},
                    {22, K::CheckBox, "Likelihood ratio test"},
                    {23, K::CheckBox, "AIC"},
                    {24, K::CheckBox, "AICc"},
                    {25, K::CheckBox, "BIC"}});
}
