// The Bootstrap/Jackknife Analysis dialog: the resampling method, the number
// of replicates and characters, the search run on each replicate, the
// consensus and group-frequency options and the file of replicate trees.
// The search's own dialog follows it and continues its echo after a "/".
// Also the items of the Describe Trees dialog, whose handler shares the
// tree list of the score dialogs.
#include <cstdint>
#include <cstring>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/resampling.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

namespace {

// The numbers are the item numbers that defineSupportDialogs gives the "Bootstrap" dialog, so the
// two must change together. The handler names some radio buttons (19 to 21, 25 and 26) by plain
// number, and those need the same care.
enum BootJackItem : int {
    kBjDefaults = 3,
    kBjSpecialNchar = 4,
    kBjBootstrap = 5,
    kBjJackknife = 6,
    kBjMethod = 7,
    kBjNchar = 8,
    kBjNcharLabel = 9,
    kBjPctDelete = 10,
    kBjJac = 12,
    kBjNreps = 15,
    kBjSeed = 17,
    kBjClustering = 22,
    kBjSearch = 23,
    kBjConLevel = 24,
    kBjKeepAll = 27,
    kBjGrpFreq = 30,
    kBjCutoffBefore = 31,
    kBjCutoff = 32,
    kBjCutoffAfter = 33,
    kBjSimpleWts = 34,
    kBjSave = 35,
};

// Proposed when the working name is empty, and put into the working copy when the dialog's values
// are replaced.
const char* const kDefaultRepTreeFile = "bsjk_reps.tre";

// The method shown, whether a character count other than all is asked for,
// and that count.
bool useJackknife = false;
bool useSpecialNchar = false;
// Kept apart from btjkOpt.nchar, where 0 means all characters, so that a count is still at hand
// while "Resample" is unchecked.
int32_t nToSample = 0;
// The working copy of the replicate tree file's name.
char* sTreeFile = nullptr;

// Derives what is enabled from the variables above and btjkOpt, not from the controls, so callers
// must bring those up to date first. It runs at the end of both the set-controls and the
// control-changed messages.
void enableBootJackItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    enableDlgItemList(dialog, !useJackknife, kBjSpecialNchar, kBjNcharLabel, 0);
    // The count can be typed only for a bootstrap with "Resample" checked; the checkbox and the
    // label depend on the method alone.
    enableDlgItem(ref, kBjNchar, !useJackknife && useSpecialNchar);
    enableDlgItem(ref, kBjJac, useJackknife);
    enableDlgItemList(dialog, btjkOpt.grpFreq, kBjCutoffBefore, kBjCutoff, kBjCutoffAfter, 0);
    // Only the fast stepwise search needs no further dialog; each of the others leads to one in
    // bootJackCommandDlg, hence "Continue".
    setDlgButtonTitle(ref, kDlgItemOK, btjkOpt.search == kBtjkFastStep ? "Start" : "Continue");
}

// The values the dialog shows that do not sit in an option.
void takeBootJackState(DlgInfo* dialog) {
    useJackknife = btjkOpt.initJackKnife;
    useSpecialNchar = btjkOpt.nchar != 0;
    // A stored count of 0 is replaced by the number of included characters: with 120 included, the
    // box stays unchecked and nToSample is 120, which is what checking it will then show.
    nToSample = btjkOpt.nchar != 0 ? btjkOpt.nchar : int32_t(countIncludedChars(activeDataInfo(), 0));
    if (useSpecialNchar) setDlgInt(dialog, kBjNchar, nToSample);
    // Neighbor-joining and UPGMA replicates are for distance analyses only.
    DialogRef ref = getDlgRef(dialog);
    if (getOptimalityCriterion() == kCriterionDistance) {
        setDlgButtonTitle(ref, kBjClustering, "Neighbor-joining/UPGMA");
    } else {
        // The clustering button is disabled below, so a stored distance search must give way to
        // one the user can see and choose.
        if (btjkOpt.search == kBtjkNJ || btjkOpt.search == kBtjkUPGMA) btjkOpt.search = kBtjkHeuristic;
        enableDlgItem(ref, kBjClustering, false);
    }
    setDlgFlags(dialog, kDlgFlagNoSemicolon);
}

// The echo: a heuristic or branch-and-bound search's dialog follows and
// ends the command with its own options after a "/".  A replicate tree file
// is named even when it is the one named before, since a typed command
// writes the file only when it names it.
// For neighbor-joining or UPGMA replicates the command is held back, with
// the values saved at opening, for the distance dialog that follows to write.
struct HeldResamplingEcho {
    // Null unless an echo is being held; bootJackCommandDlg tests this to decide whether the
    // distance dialog follows.
    CmdParamList* options;
    const char* command;
} sHeldEcho{};

void bootJackEcho(DlgInfo* dialog) {
    // Emptying the saved text makes the current file name count as changed when the echo compares
    // the options with their saved values.
    if (btjkOpt.save)
        if (CmdParam* p = findMatchingCmdParam("BootJack", "treeFile", dialog->savedParams))
            if (p->savedValue.text != nullptr) p->savedValue.text[0] = '\0';
    if (btjkOpt.search == kBtjkNJ || btjkOpt.search == kBtjkUPGMA) {
        // The saved list changes hands here: the dialog's pointer is cleared so that it no longer
        // refers to the list, and bootJackCommandDlg destroys the list once the distance dialog is
        // done with it.
        sHeldEcho = {dialog->savedParams, dialog->commandName};
        dialog->savedParams = nullptr;
        return;
    }
    // Heuristic and branch-and-bound leave the command open for the next dialog to finish. With
    // the fast stepwise search this is false and the command is complete as written.
    const bool continued = btjkOpt.search == kBtjkHeuristic || btjkOpt.search == kBtjkBandB;
    outputMenuCmdEquiv(dialog->savedParams, dialog->commandName, continued, 0);
}

// A whole number of a field within [low, high]: 0, or 1 after the option's
// message for text or an empty field, or after showing message for a value
// out of range, with the field selected.
int readBootJackField(DlgInfo* dialog, int item, const char* keyword, double low, double high, bool whole,
                      int code, const char* message, double* value) {
    if (readDlgNumberField(dialog, -1, item, keyword, whole, value) != 0) return 1;
    // Both limits are accepted: for the consensus level, 50 and 100 pass and 49 is refused.
    if (*value >= low && *value <= high) return 0;
    showErrorMsg(code, message);
    return refuseDlgField(dialog, -1, item);
}

// Checks the fields in turn and stops at the first one refused, so the user sees one message at a
// time. The percentage is checked only for a jackknife and the character count only for a
// bootstrap that asks for one; the field of the method not chosen may hold anything.
int validateBootJack(DlgInfo* dialog) {
    uint32_t seed[4] = {0, 0, 0, 0};
    bool ok = true;
    getDlgSeed(dialog, kBjSeed, seed, &ok);
    if (!ok) return 1;
    // The seed is stored here because the control-changed message does not read its field.
    std::memcpy(btjkOpt.seed.w, seed, sizeof seed);
    double value = 0;
    if (useJackknife) {
        if (readDlgNumberField(dialog, -1, kBjPctDelete, "PctDelete", false, &value) != 0) return 1;
        // Both ends are excluded, since 0 would delete nothing and 100 would leave no characters.
        // Fractions such as 36.8 are accepted.
        if (value <= 0 || value >= 100) {
            errorMsg(525, "Jackknife deletion percentage%s must be greater than 0 and less than 100.", "");
            return refuseDlgField(dialog, -1, kBjPctDelete);
        }
    } else if (useSpecialNchar) {
        if (readDlgNumberField(dialog, -1, kBjNchar, "nchar", true, &value) != 0) return 1;
        if (value <= 0) {
            errorMsg(
                522,
                "The number of characters to resample in each replicate must be an integer value between "
                "1 and %d (inclusive), or 'current'.",
                2147483647);
            return refuseDlgField(dialog, -1, kBjNchar);
        }
    }
    if (readBootJackField(
            dialog, kBjConLevel, "conLevel", 50, 100, true, 510,
            "The minimum frequency for retaining groups in the consensus tree (ConLevel) must be "
            "between 50% and 100%.",
            &value) != 0 ||
        readBootJackField(dialog, kBjNreps, "nreps", 1, 2147483646, true, 509,
                          "The value specified for the number of replicates is invalid.", &value) != 0)
        return 1;
    // The cutoff matters only to the frequency table, so its field is not read when the table is
    // off.
    if (btjkOpt.grpFreq && readDlgNumberField(dialog, -1, kBjCutoff, "cutoffPct", true, &value) != 0)
        return 1;
    // Comes last so that the flags are set only from fields that passed; its result decides the
    // validation.
    return setBootJackFlags(useJackknife, btjkOpt.wts);
}

// Moves values between btjkOpt, the variables above and the controls. Most choices go into btjkOpt
// as they are made, but the method and the file name stay in working copies until OK.
int bootJackHandler(DlgInfo* dialog, int message, intptr_t argument) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        // The buffer lives from this message to the clean-up message. Editing a copy means that
        // cancelling leaves btjkOpt.treeFile as it was.
        return checkPathnameBuffer(&sTreeFile, btjkOpt.treeFile[0] != '\0' ? btjkOpt.treeFile : nullptr);
    case kDlgMsgInit: {
        initDlgRadioButtonGroup(ref, false, kBjMethod, kBjBootstrap, kBjJackknife, 0);
        initDlgRadioButtonGroup(ref, false, kBjKeepAll, 25, 26, 0);
        // A group's value is the position of its button, counted from 0: 19 gives 0, 20 gives 1,
        // 21 gives 2 and the clustering button 3. The first three are used directly as values of
        // btjkOpt.search, so the order of the buttons matters.
        initDlgRadioButtonGroup(ref, false, kBjSearch, 19, 20, 21, kBjClustering, 0);
        const DataInfo* data = activeDataInfo();
        // The summary must be computed before charWts is read on the next line. Simple weights are
        // offered only when some included character has a weight other than 1.
        if (data != nullptr) computeWtSummary(data);
        enableDlgItem(ref, kBjSimpleWts, data != nullptr && charWts.nonUnitIncluded != 0);
        dialog->echoFxn = bootJackEcho;
        takeBootJackState(dialog);
        return 0;
    }
    // The options have changed underneath the dialog, so the variables derived from them are taken
    // again; otherwise the controls would go on showing the old method and count.
    case kDlgMsgValuesReplaced:
        takeBootJackState(dialog);
        copyPathname(kDefaultRepTreeFile, sTreeFile);
        return 0;
    case kDlgMsgSetControls:
        setDlgDouble(dialog, kBjPctDelete, btjkOpt.PctDelete, 6);
        setDlgSeed(dialog, kBjSeed, btjkOpt.seed.w[0], btjkOpt.seed.w[1], btjkOpt.seed.w[2],
                   btjkOpt.seed.w[3]);
        setDlgInt(dialog, kBjNreps, btjkOpt.nreps);
        setDlgInt(dialog, kBjConLevel, btjkOpt.conLevel);
        setDlgInt(dialog, kBjCutoff, btjkOpt.cutoffPct);
        setDlgRadioGroupValue(ref, kBjMethod, useJackknife ? 1 : 0);
        setDlgRadioGroupValue(ref, kBjKeepAll, btjkOpt.keepAll ? 1 : 0);
        checkDlgItem(ref, kBjSpecialNchar, useSpecialNchar);
        checkDlgItem(ref, kBjJac, btjkOpt.Resample != 0);
        checkDlgItem(ref, kBjGrpFreq, btjkOpt.grpFreq);
        checkDlgItem(ref, kBjSimpleWts, btjkOpt.wts == kBtjkWtsSimple);
        checkDlgItem(ref, kBjSave, btjkOpt.save);
        // Neighbor-joining and UPGMA both show as button 3.
        setDlgRadioGroupValue(ref, kBjSearch, btjkOpt.search < 3 ? btjkOpt.search : 3);
        enableBootJackItems(dialog);
        return 0;
    case kDlgMsgControlChanged: {
        useJackknife = getDlgRadioGroupValue(ref, kBjMethod) != 0;
        btjkOpt.keepAll = getDlgRadioGroupValue(ref, kBjKeepAll) != 0;
        useSpecialNchar = isDlgItemChecked(ref, kBjSpecialNchar);
        // The emulation belongs to the jackknife: a bootstrap command does
        // not take it.
        if (useJackknife) btjkOpt.Resample = isDlgItemChecked(ref, kBjJac) ? 1 : 0;
        btjkOpt.grpFreq = isDlgItemChecked(ref, kBjGrpFreq);
        btjkOpt.wts = isDlgItemChecked(ref, kBjSimpleWts) ? kBtjkWtsSimple : kBtjkWtsProportional;
        btjkOpt.save = isDlgItemChecked(ref, kBjSave);
        // Both distance searches share one button: a stored UPGMA stays.
        const int search = getDlgRadioGroupValue(ref, kBjSearch);
        // With UPGMA stored and button 3 still chosen, the condition is false and UPGMA is kept.
        // Going from heuristic to button 3 stores 3, and any of the first three buttons replaces
        // whatever was stored.
        if (search < 3 || (btjkOpt.search != kBtjkNJ && btjkOpt.search != kBtjkUPGMA))
            btjkOpt.search = search;
        // The number fields are read only when bit 0 of the argument is set; other changes leave
        // the stored numbers alone.
        if ((argument & 1) != 0) {
            // Each method stores only its own number: a jackknife keeps the stored nchar and a
            // bootstrap keeps the stored PctDelete. A bootstrap without "Resample" stores 0, all
            // characters.
            if (!useJackknife) btjkOpt.nchar = useSpecialNchar ? nToSample : 0;
            if (useJackknife) btjkOpt.PctDelete = getDlgDouble(dialog, kBjPctDelete);
            btjkOpt.nreps = getDlgInt(dialog, kBjNreps);
            // The level has no effect when compatible groups are kept as well, so the stored one
            // is left for later.
            if (!btjkOpt.keepAll) btjkOpt.conLevel = getDlgInt(dialog, kBjConLevel);
            btjkOpt.cutoffPct = getDlgInt(dialog, kBjCutoff);
        }
        enableBootJackItems(dialog);
        return 0;
    }
    case kDlgMsgValidate:
        return validateBootJack(dialog);
    case kDlgMsgOK:
        // The command's name follows the method and is needed by the echo.
        dialog->commandName = useJackknife ? "Jackknife" : "Bootstrap";
        btjkOpt.initJackKnife = useJackknife;
        // Without a file to save, the name stored earlier is kept.
        if (btjkOpt.save) copyPathname(sTreeFile, btjkOpt.treeFile);
        return 0;
    case kDlgMsgCleanUp:
        sTreeFile = deallocPathnameBuffer(sTreeFile);
        return 0;
    default:
        return 0;
    }
}

// Checking "Resample" shows the count and selects it; unchecking empties
// the field (all characters).
int handleSpecialNchar(DlgInfo* dialog, int item, intptr_t) {
    // The field is enabled before it is selected, without waiting for enableBootJackItems.
    // Unchecking does not itself change nToSample, so that checking the box again can offer the
    // count once more.
    DialogRef ref = getDlgRef(dialog);
    if (isDlgItemChecked(ref, item)) {
        setDlgInt(dialog, kBjNchar, nToSample);
        enableDlgItem(ref, kBjNchar, true);
        selectDlgTextItem(ref, kBjNchar);
    } else {
        setDlgEditText(ref, kBjNchar, "");
    }
    return 0;
}

int handleNcharValueItem(DlgInfo* dialog, int item, intptr_t) {
    // The entry is corrected before it is read, so that nToSample comes from the text that stays
    // in the field.
    forceValidEntry(dialog, item, kEntryUnsigned);
    nToSample = getDlgInt(dialog, item);
    return 0;
}

// The replicate tree file: checking the box asks for it.
int handleTreeFile(DlgInfo* dialog, int item, intptr_t) {
    // The chosen name goes to the working copy and reaches btjkOpt.treeFile only at OK, while the
    // save option is changed directly.
    return dlgSpecifyOptionalFile(dialog, item,
                                  "Save treefile to:", sTreeFile[0] != '\0' ? sTreeFile : kDefaultRepTreeFile,
                                  &btjkOpt.save, sTreeFile);
}

// Typing a deletion percentage chooses the jackknife; typing a consensus
// level chooses to retain the groups above it.
const TypedValueChoice kPctDeleteChoice{kEntryReal, kBjMethod, 1};
// Value 0 is the first button of the group, "Retain groups with frequency >".
const TypedValueChoice kConLevelChoice{kEntryUnsigned, kBjKeepAll, 0};

// Items without a handler need no action of their own: the control-changed message reads their
// state.
const DlgItemCmd kBootJackItems[] = {
    {kBjDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Bootstrap/jackknife")},
    {kBjMethod, nullptr, 0},
    {kBjSpecialNchar, handleSpecialNchar, 0},
    {kBjNchar, handleNcharValueItem, 0},
    {kBjPctDelete, handleTypedValueChoice, typedValueChoice(kPctDeleteChoice)},
    {kBjJac, nullptr, 0},
    {kBjNreps, wholeNumberEntry, 0},
    {kBjSearch, nullptr, 0},
    {kBjKeepAll, nullptr, 0},
    {kBjConLevel, handleTypedValueChoice, typedValueChoice(kConLevelChoice)},
    {kBjGrpFreq, nullptr, 0},
    {kBjCutoff, wholeNumberEntry, 0},
    {kBjSimpleWts, nullptr, 0},
    {kBjSave, handleTreeFile, 0},
};

} // namespace

// Shows this dialog alone; the search dialogs that may follow are run by bootJackCommandDlg.
int bootjackDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("BootJackDlg", 36);
    return myModalDialog("Bootstrap", "Bootstrap", bootJackHandler, kBootJackItems,
                         sizeof kBootJackItems / sizeof kBootJackItems[0], kListResamplingDialog, 0,
                         kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// Runs the whole sequence: the resampling dialog, then the dialog of the chosen search. Fast
// stepwise addition matches no branch and returns 0 at once. A result of 0 means that every dialog
// shown was accepted; otherwise the options are put back as they were at the start.
int bootJackCommandDlg() {
    CmdParamList* saved = allocAndSaveParamVals(kListResamplingDialog);
    if (saved == nullptr) return 1;
    // Kept separately from the saved list and put back by hand beside it.
    const bool wasJackknife = btjkOpt.initJackKnife;
    int result = bootjackDlg();
    if (result == 0 && btjkOpt.search == kBtjkHeuristic)
        result = swapDlg(true);
    else if (result == 0 && btjkOpt.search == kBtjkBandB)
        result = replicatedBandbDlg();
    else if (result == 0 && sHeldEcho.options != nullptr)
        result = clusterResamplingDlg(sHeldEcho.options, sHeldEcho.command);
    // Done whether the distance dialog succeeded or not. The pointer must not outlive its list,
    // since the next run would take a leftover one for a held echo.
    sHeldEcho.options = destroyCmdParamList(sHeldEcho.options);
    // A search dialog cancelled cancels the analysis: its echo's beginning
    // was discarded with the dialog, and the resampling options go back.
    if (result != 0) {
        // The values must go back before the list that holds them is destroyed below.
        restoreCmdParamVals(saved);
        btjkOpt.initJackKnife = wasJackknife;
    }
    destroyCmdParamList(saved);
    return result;
}

void defineSupportDialogs() {
    using K = HlKind;
    // These numbers must agree with BootJackItem. The title of item 22 is only a starting one:
    // takeBootJackState shortens it when the criterion is distance.
    hlDefineDialog("Bootstrap",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::CheckBox, "Resample"},
                    {5, K::RadioButton, "Bootstrap"},
                    {6, K::RadioButton, "Jackknife with"},
                    {7, K::RadioGroup, nullptr},
                    {8, K::EditText, nullptr},
                    {9, K::StaticText, "characters"},
                    {10, K::EditText, nullptr},
                    {11, K::StaticText, "% deletion"},
                    {12, K::CheckBox, "Emulate \"Jac\" resampling"},
                    {13, K::StaticText, "Resampling method"},
                    {14, K::StaticText, "Number of replicates:"},
                    {15, K::EditText, nullptr},
                    {16, K::StaticText, "Random number seed:"},
                    {17, K::EditText, nullptr},
                    {18, K::StaticText, "Type of search"},
                    {19, K::RadioButton, "Full heuristic"},
                    {20, K::RadioButton, "Branch-and-bound"},
                    {21, K::RadioButton, "\"Fast\" stepwise-addition"},
                    {22, K::RadioButton, "Neighbor-joining/UPGMA (distance only)"},
                    {23, K::RadioGroup, nullptr},
                    {24, K::EditText, nullptr},
                    {25, K::RadioButton, "Retain groups with frequency >"},
                    {26, K::RadioButton, "Include groups compatible with 50% majority-rule consensus"},
                    {27, K::RadioGroup, nullptr},
                    {28, K::StaticText, "%"},
                    {29, K::StaticText, "Consensus tree options"},
                    {30, K::CheckBox, "Show table of partition frequencies"},
                    {31, K::StaticText, "Don't show groups with bootstrap proportions less than or equal to"},
                    {32, K::EditText, nullptr},
                    {33, K::StaticText, "%"},
                    {34, K::CheckBox, "Use \"simple\" character-weights"},
                    {35, K::CheckBox, "Save trees for each replicate  to file"}});
    // The 24 after the items repeats the number of the Help button, so renumbering that button
    // means changing both.
    hlDefineDialog("DescribeTrees",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "Select tree(s) to describe:"},
                    {5, K::PushButton, "All"},
                    {6, K::List, nullptr},
                    {7, K::PushButton, "Rooting..."},
                    {8, K::PushButton, "Tree Drawing Options..."},
                    {9, K::CheckBox, "branch-length table"},
                    {10, K::CheckBox, "list of changes"},
                    {11, K::CheckBox, "character diagnostics"},
                    {12, K::CheckBox, "list of apomorphies"},
                    {13, K::CheckBox, "states for terminal taxa"},
                    {14, K::CheckBox, "states for internal nodes"},
                    {15, K::CheckBox, "possible state assignments"},
                    {16, K::CheckBox, "f-value"},
                    {17, K::CheckBox, "patristic distance matrix"},
                    {18, K::CheckBox, "homoplasy matrix"},
                    {19, K::StaticText, "Output"},
                    {20, K::CheckBox, "cladogram"},
                    {21, K::CheckBox, "phylogram"},
                    {22, K::CheckBox, "label inernal nodes"},
                    {23, K::StaticText, "Output"},
                    {24, K::PushButton, "Help"}},
                   24);
}
