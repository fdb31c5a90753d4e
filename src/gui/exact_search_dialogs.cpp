// The dialogs of the exact searches: Branch-and-Bound Search with its
// tree-score frequency distribution options, and Exhaustive Search; and
// Evaluate Random Trees.  Chosen from the Analysis menu, BandB, AllTrees and
// RandTrees show them in place of reading options.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "src/common/data/criterion.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

namespace {

// First item number of the constraint controls, shared by the Branch-and-Bound and Exhaustive
// dialogs. Both must keep the numbers that follow free for them; in Branch-and-Bound the next item
// in use is 24.
constexpr int kConstraintFirst = 17;
constexpr const char* kMsg539 =
    "The number of classes for the tree-score frequency distribution must be greater than 1.";

// Decides in the Branch-and-Bound dialog whether the addition sequence can be chosen at all.
bool parsimony() {
    return gCriterion == kCriterionParsimony;
}

// Reports a bad field with the text the user typed, selects it for correction and returns 1, so
// that a validation step can return the result directly.
int refuseField(DlgInfo* dialog, int item, const char* keyword, const char* why) {
    char text[kDlgTextSize];
    getDlgText(dialog, item, text);
    errMsgBadParamValue(keyword, text, why);
    selectDlgTextItem(getDlgRef(dialog), item);
    return 1;
}

// The number of classes of field item: 2 or more, else error 539 with the
// field selected.
int readClasses(DlgInfo* dialog, int item) {
    const int32_t n = getDlgInt(dialog, item);
    // A field that does not hold a whole number is refused with the same message as 1, 0 or a
    // negative number; 2 is the smallest count accepted.
    if (n == kDlgIntInvalid || n < 2) {
        showErrorMsg(539, kMsg539);
        selectDlgTextItem(getDlgRef(dialog), item);
        return 1;
    }
    // The count is stored here as part of the check, and only when it passes, so a refused entry
    // leaves the earlier setting.
    fdopt.fdClasses = n;
    return 0;
}

// The working copies of the output file names while a dialog is open.
char* sFdFile = nullptr;
// Both buffers are set up in the prepare step of a dialog and released in its cleanup step, which
// stores the result of the release back into the pointer. A name reaches the real settings only on
// OK.
char* sScoreFile = nullptr;

// Hands over the saving flag and the working name by address, so the file dialog can change both.
// It needs sFdFile to be set up already, which the dialog in use, or the one that opened it, does
// in its prepare step.
int handleFDFileItem(DlgInfo* dialog, int item, intptr_t) {
    return dlgSpecifyOptionalFile(dialog, item, "Save frequency distribution to:", kDefaultFDistFilename,
                                  &fdopt.saveToFile, sFdFile);
}

// The counterpart for tree scores, used by the Exhaustive and Random Trees dialogs, which set up
// sScoreFile in their prepare steps.
int handleDlgScoreFile(DlgInfo* dialog, int item, intptr_t) {
    return dlgSpecifyOptionalFile(dialog, item, "Save tree scores to:", getDefaultScoreFilename(),
                                  &sfopt.saveToFile, sScoreFile);
}

// ---- the frequency distribution options --------------------------------------------

enum FdItem : int { kFdClasses = 3, kFdTypeGroup = 6, kFdSave = 9 };

// Has no prepare or cleanup step: the file name goes into the buffer owned by the Branch-and-Bound
// dialog beneath it, so this dialog must be opened only from there.
int fdOptionsHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kFdTypeGroup, 4, 5, 0);
        setDlgInt(dialog, kFdClasses, fdopt.fdClasses);
        selectDlgTextItem(ref, kFdClasses);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kFdTypeGroup, bbex.fdType);
        checkDlgItem(ref, kFdSave, fdopt.saveToFile);
        return 0;
    case kDlgMsgControlChanged:
        // The type is stored at once as the position of its button, 0 or 1, while the number of
        // classes waits for validation.
        bbex.fdType = getDlgRadioGroupValue(ref, kFdTypeGroup);
        return 0;
    // Checking also stores: readClasses puts an accepted count into fdopt, so no OK step is needed
    // for it.
    case kDlgMsgValidate:
        return readClasses(dialog, kFdClasses);
    default:
        return 0;
    }
}

const DlgItemCmd kFdItems[] = {{kFdClasses, wholeNumberEntry, 0}, {kFdSave, handleFDFileItem, 0}};

// The button's handler reports success whatever the options dialog returned, since cancelling the
// options is no reason to disturb the search dialog.
int handleFDOptionsItem(DlgInfo*, int, intptr_t) {
    const DlgHelpInfo help = setDlgHelpInfo("FDOptionsDlg", 10);
    myModalDialog("FDOptions", nullptr, fdOptionsHandler, kFdItems, sizeof kFdItems / sizeof kFdItems[0], -1,
                  0, kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
    return 0;
}

// ---- Branch-and-Bound Search ---------------------------------------------------------

enum BandBItem : int {
    kBbDefaults = 3,
    kBbUpBound = 4,
    kBbCompute = 5,
    kBbSetTo = 6,
    kBbBoundGroup = 7,
    kBbKeep = 9,
    kBbKeepGroup = 12,
    kBbFdOnly = 14,
    kBbFdOptions = 15,
    kBbMulTrees = 16,
    kBbAddSeqGroup = 29,
    kBbMaxtrees = 31,
};

// What the dialog shows, kept apart from the search settings. The two flags remember that a button
// is chosen even when its field holds no usable number, which the stored value 0 could not tell
// from not chosen.
struct BandBState {
    bool settingUpbound;
    bool keepingSuboptimal;
    int32_t shownAddSeq;
};
// Kept between messages of one dialog and cleared by runBandbDlg before each opening.
BandBState bb{};

// Works from srch.keep and srch.fdOnly, so these must be brought up to date first. An upper bound
// can be set only while no keep score is stored and the search is not for the distribution alone.
void bandbEnable(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    enableDlgItem(ref, kBbCompute, !srch.fdOnly);
    const bool bound = srch.keep == 0 && !srch.fdOnly;
    enableDlgItemList(dialog, bound, kBbSetTo, kBbUpBound, 0);
    // If the bound has become unavailable while chosen, the choice returns to computing it.
    // Clearing the flag as well keeps validation from demanding a number in a disabled field.
    if (!bound && getDlgRadioGroupValue(ref, kBbBoundGroup) != 0) {
        setDlgRadioGroupValue(ref, kBbBoundGroup, 0);
        bb.settingUpbound = false;
    }
    enableDlgItem(ref, kBbFdOptions, srch.fdOnly);
}

// Passes each message to the constraint controls first and stops with 1 if they report a problem.
// After that the stages share bb, srch and bbex: values are shown, read back on each change,
// checked, and the file name is copied on OK.
int bandbHandler(DlgInfo* dialog, int message, intptr_t) {
    if (handleConstraintItems(dialog, message, kConstraintFirst, firstConstraint() != nullptr) != 0) return 1;
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        return initDlgOptionalFile(&fdopt.saveToFile, &sFdFile);
    case kDlgMsgInit:
        // Each opening starts without a given bound and without saving the distribution, whatever
        // the previous search used.
        bbex.upBoundGiven = false;
        fdopt.saveToFile = false;
        initDlgRadioButtonGroup(ref, false, kBbBoundGroup, kBbCompute, kBbSetTo, 0);
        initDlgRadioButtonGroup(ref, false, kBbKeepGroup, 10, 11, 0);
        initDlgRadioButtonGroup(ref, false, kBbAddSeqGroup, 24, 25, 26, 27, 28, 0);
        // The choice of addition sequence is offered under parsimony only. Otherwise four of the
        // five buttons are disabled and the dialog shows kExactAsIs, without touching the stored
        // bbex.addSeq.
        if (!parsimony()) {
            bb.shownAddSeq = kExactAsIs;
            enableDlgItemList(dialog, false, 24, 26, 27, 28, 0);
        }
        return 0;
    // When the values have been replaced, the working file name goes back to the default as well.
    case kDlgMsgValuesReplaced:
        copyPathname(kDefaultFDistFilename, sFdFile);
        return 0;
    case kDlgMsgSetControls:
        // Under another criterion the value placed in the initial step must stay, so the stored
        // setting is not shown.
        if (parsimony()) bb.shownAddSeq = bbex.addSeq;
        setDlgRadioGroupValue(ref, kBbAddSeqGroup, bb.shownAddSeq);
        checkDlgItem(ref, kBbMulTrees, srch.mulTrees);
        checkDlgItem(ref, kBbFdOnly, srch.fdOnly);
        // A stored 0 means that no bound is set, and likewise for the keep score. Fields are
        // therefore filled only for nonzero values.
        bb.settingUpbound = bbex.upBound != 0;
        bb.keepingSuboptimal = srch.keep != 0;
        if (bb.keepingSuboptimal) {
            setDlgDouble(dialog, kBbKeep, srch.keep, 12);
            selectDlgTextItem(ref, kBbKeep);
        }
        if (bb.settingUpbound) {
            setDlgDouble(dialog, kBbUpBound, bbex.upBound, 12);
            selectDlgTextItem(ref, kBbUpBound);
        }
        setDlgRadioGroupValue(ref, kBbKeepGroup, bb.keepingSuboptimal ? 1 : 0);
        setDlgRadioGroupValue(ref, kBbBoundGroup, bb.settingUpbound ? 1 : 0);
        // Comes after the bound group has been set, because bandbEnable reads that group and may
        // put it back.
        bandbEnable(dialog);
        return 0;
    case kDlgMsgControlChanged: {
        // With other criteria the shown sequence is not the user's choice and must not overwrite
        // the stored one.
        if (parsimony()) {
            bb.shownAddSeq = getDlgRadioGroupValue(ref, kBbAddSeqGroup);
            bbex.addSeq = bb.shownAddSeq;
        }
        srch.mulTrees = isDlgItemChecked(ref, kBbMulTrees);
        srch.fdOnly = isDlgItemChecked(ref, kBbFdOnly);
        bb.keepingSuboptimal = getDlgRadioGroupValue(ref, kBbKeepGroup) != 0;
        bb.settingUpbound = getDlgRadioGroupValue(ref, kBbBoundGroup) != 0;
        double value = 0;
        // A field not yet holding a number gives 0 for the time being instead of an error, so the
        // user can go on typing. With the bound chosen, 250 in the field stores 250 and an empty
        // field stores 0.
        bbex.upBound = bb.settingUpbound && realDlgField(dialog, kBbUpBound, &value) ? value : 0;
        srch.keep = bb.keepingSuboptimal && realDlgField(dialog, kBbKeep, &value) ? value : 0;
        bandbEnable(dialog);
        return 0;
    }
    case kDlgMsgValidate: {
        double value = 0;
        // The fields are read again because a bad number was quietly turned into 0 while typing.
        // The flags in bb still show that a number was asked for, and the user is told here.
        if (bb.settingUpbound && !realDlgField(dialog, kBbUpBound, &value))
            return refuseField(dialog, kBbUpBound, "upBound", "The value must be a number.");
        if (bb.keepingSuboptimal && !realDlgField(dialog, kBbKeep, &value))
            return refuseField(dialog, kBbKeep, "keep", "The value must be a number.");
        // Marks the bound as given by the user; the flag was cleared when the dialog was set up.
        if (bb.settingUpbound) bbex.upBoundGiven = true;
        // A search for the distribution alone needs a keep score to limit it, so the dialog
        // refuses to close without one.
        if (srch.fdOnly && !bb.keepingSuboptimal) {
            showErrorMsg(517,
                         "You must specify a \"keep\" score in conjunction with the \"frequency-distribution "
                         "only\" (FDONLY) option.");
            return 1;
        }
        return 0;
    }
    case kDlgMsgOK:
        if (parsimony()) bbex.addSeq = bb.shownAddSeq;
        // The working name replaces the stored one only if the distribution is to be saved;
        // otherwise the earlier name stays.
        if (fdopt.saveToFile) copyPathname(sFdFile, fdopt.fdFile);
        return 0;
    // The buffer is released here and not on OK, as the OK step still has to copy from it.
    case kDlgMsgCleanUp:
        sFdFile = deallocPathnameBuffer(sFdFile);
        return 0;
    default:
        return 0;
    }
}

// Typing a bound or a keep score chooses it.
const TypedValueChoice kUpBoundChoice{kEntryReal, kBbBoundGroup, 1};
// Position 1 of the keep group is the button that goes with the typed score, the one tested in the
// control-changed step.
const TypedValueChoice kBbKeepChoice{kEntryReal, kBbKeepGroup, 1};
int handleMaxtreesButton(DlgInfo*, int, intptr_t) {
    setMaxtreesDlg(0, nullptr);
    return 0;
}

// The rows without handlers are groups and check boxes that bandbHandler or the constraint
// controls read for themselves. The string passed with the defaults button names the search whose
// defaults are meant.
const DlgItemCmd kBandBItems[] = {
    {kBbDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Branch-and-bound")},
    {kBbUpBound, handleTypedValueChoice, typedValueChoice(kUpBoundChoice)},
    {kBbBoundGroup, nullptr, 0},
    {kBbKeep, handleTypedValueChoice, typedValueChoice(kBbKeepChoice)},
    {kBbKeepGroup, nullptr, 0},
    {kBbFdOnly, nullptr, 0},
    {kBbFdOptions, handleFDOptionsItem, 0},
    {kBbMulTrees, nullptr, 0},
    {kConstraintFirst, nullptr, 0},
    {kBbAddSeqGroup, nullptr, 0},
    {kBbMaxtrees, handleMaxtreesButton, 0},
};

// ---- Exhaustive Search ---------------------------------------------------------------

enum AllTreesItem : int {
    kAtDefaults = 3,
    kAtClasses = 4,
    kAtBarChart = 6,
    kAtTypeGroup = 7,
    kAtClassesLabel = 8,
    kAtFdSave = 9,
    kAtFd = 10,
    kAtKeep = 11,
    kAtKeepGroup = 14,
    kAtScoreFile = 16,
};

// Makes the distribution's controls follow bbex.fd, which must be current. The bar chart comes
// last so that it ends up disabled for a real-valued criterion whatever the first call did.
void allTreesEnable(DlgInfo* dialog) {
    enableDlgItemList(dialog, bbex.fd != kExactFdNone, kAtTypeGroup, kAtClasses, kAtClassesLabel, kAtFdSave,
                      0);
    if (criterionIsRealValued(kCurrentCriterion)) enableDlgItem(getDlgRef(dialog), kAtBarChart, false);
}

// Here a single setting, bbex.fd, holds both whether a distribution is wanted and its type, so the
// handler splits it between a check box and a two-button group and joins it again on each change.
int allTreesHandler(DlgInfo* dialog, int message, intptr_t) {
    if (handleConstraintItems(dialog, message, kConstraintFirst, firstConstraint() != nullptr) != 0) return 1;
    DialogRef ref = getDlgRef(dialog);
    const bool real = criterionIsRealValued(kCurrentCriterion);
    switch (message) {
    case kDlgMsgPrepare:
        // Both working names are set up before the dialog appears; if the first fails, the second
        // is not tried.
        if (initDlgOptionalFile(&sfopt.saveToFile, &sScoreFile) != 0) return 1;
        return initDlgOptionalFile(&fdopt.saveToFile, &sFdFile);
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kAtTypeGroup, 5, kAtBarChart, 0);
        // With real-valued scores the bar chart is not available, so the group is put on its first
        // button.
        if (real) {
            enableDlgItem(ref, kAtBarChart, false);
            setDlgRadioGroupValue(ref, kAtTypeGroup, 0);
        }
        setDlgInt(dialog, kAtClasses, fdopt.fdClasses);
        selectDlgTextItem(ref, kAtClasses);
        initDlgRadioButtonGroup(ref, false, kAtKeepGroup, 12, 13, 0);
        return 0;
    case kDlgMsgValuesReplaced:
        copyPathname(getDefaultScoreFilename(), sScoreFile);
        copyPathname(kDefaultFDistFilename, sFdFile);
        return 0;
    case kDlgMsgSetControls: {
        // The type is stored from 1 but shown from 0: 2 selects the second button. With no
        // distribution wanted, the group still shows a type, the first one, ready for when the box
        // is checked.
        int kind = bbex.fd < 1 ? 1 : bbex.fd;
        if (real) kind = 1;
        checkDlgItem(ref, kAtFd, bbex.fd != kExactFdNone);
        checkDlgItem(ref, kAtFdSave, fdopt.saveToFile);
        checkDlgItem(ref, kAtScoreFile, sfopt.saveToFile);
        setDlgInt(dialog, kAtClasses, fdopt.fdClasses);
        setDlgRadioGroupValue(ref, kAtTypeGroup, kind - 1);
        setDlgRadioGroupValue(ref, kAtKeepGroup, srch.keep != 0 ? 1 : 0);
        if (srch.keep != 0) setDlgDouble(dialog, kAtKeep, srch.keep, 12);
        allTreesEnable(dialog);
        return 0;
    }
    case kDlgMsgControlChanged: {
        const int kind = getDlgRadioGroupValue(ref, kAtTypeGroup) + 1;
        // The box has the last word: unchecked stores kExactFdNone whatever the type, and checked
        // with the second button stores 2.
        bbex.fd = isDlgItemChecked(ref, kAtFd) ? (kind < 1 ? 1 : kind) : kExactFdNone;
        double value = 0;
        // As in Branch-and-Bound, 0 means that nothing is kept, and an unreadable number counts as
        // 0 until validation reports it.
        srch.keep = getDlgRadioGroupValue(ref, kAtKeepGroup) == 1 && realDlgField(dialog, kAtKeep, &value)
                        ? value
                        : 0;
        allTreesEnable(dialog);
        return 0;
    }
    case kDlgMsgValidate: {
        double value = 0;
        if (getDlgRadioGroupValue(ref, kAtKeepGroup) == 1 && !realDlgField(dialog, kAtKeep, &value))
            return refuseField(dialog, kAtKeep, "keep", "The value must be a number.");
        // The count of classes is checked last and stored by the same call.
        return readClasses(dialog, kAtClasses);
    }
    case kDlgMsgOK:
        // Each name is copied only if its file is wanted, and before cleanup releases the buffers.
        if (sfopt.saveToFile) copyPathname(sScoreFile, sfopt.name);
        if (fdopt.saveToFile) copyPathname(sFdFile, fdopt.fdFile);
        return 0;
    case kDlgMsgCleanUp:
        sScoreFile = deallocPathnameBuffer(sScoreFile);
        sFdFile = deallocPathnameBuffer(sFdFile);
        return 0;
    default:
        return 0;
    }
}

const TypedValueChoice kAtKeepChoice{kEntryReal, kAtKeepGroup, 1};

// Beside the first constraint item the table lists the one five places on, number 22, which is
// still within the numbers kept free for the constraint controls.
const DlgItemCmd kAllTreesItems[] = {
    {kAtDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Exhaustive search")},
    {kAtClasses, wholeNumberEntry, 0},
    {kAtTypeGroup, nullptr, 0},
    {kAtFdSave, handleFDFileItem, 0},
    {kAtFd, nullptr, 0},
    {kAtKeep, handleTypedValueChoice, typedValueChoice(kAtKeepChoice)},
    {kAtKeepGroup, nullptr, 0},
    {kAtScoreFile, handleDlgScoreFile, 0},
    {kConstraintFirst, nullptr, 0},
    {kConstraintFirst + 5, nullptr, 0},
};

// ---- Evaluate Random Trees -----------------------------------------------------------

enum RandTreesItem : int {
    kRtNReps = 4,
    kRtSeed = 7,
    kRtClasses = 8,
    kRtBarChart = 10,
    kRtTypeGroup = 11,
    kRtFdSave = 13,
    kRtScoreFile = 15,
};

// Unlike the two search dialogs it has no constraint controls. The number of trees and the classes
// are shown once at the start and stored when the dialog is accepted, while the type and seed are
// followed as they change.
int randTreesHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    const bool real = criterionIsRealValued(kCurrentCriterion);
    switch (message) {
    case kDlgMsgPrepare:
        if (initDlgOptionalFile(&sfopt.saveToFile, &sScoreFile) != 0) return 1;
        return initDlgOptionalFile(&fdopt.saveToFile, &sFdFile);
    case kDlgMsgInit:
        setDlgUint(dialog, kRtNReps, evalRand.nreps);
        selectDlgTextItem(ref, kRtNReps);
        initDlgRadioButtonGroup(ref, false, kRtTypeGroup, 9, kRtBarChart, 0);
        if (real) {
            // Real-valued scores have no bars of their own.
            enableDlgItem(ref, kRtBarChart, false);
            setDlgRadioGroupValue(ref, kRtTypeGroup, 0);
        }
        setDlgInt(dialog, kRtClasses, fdopt.fdClasses);
        return 0;
    case kDlgMsgValuesReplaced:
        copyPathname(getDefaultScoreFilename(), sScoreFile);
        copyPathname(kDefaultFDistFilename, sFdFile);
        return 0;
    case kDlgMsgSetControls:
        // Here the type is stored as the button position itself, without the offset of 1 that the
        // Exhaustive dialog uses for bbex.fd. Real-valued scores show the first type.
        setDlgRadioGroupValue(ref, kRtTypeGroup, real ? 0 : evalRand.fdType);
        setDlgSeed(dialog, kRtSeed, evalRand.seed.w[0], evalRand.seed.w[1], evalRand.seed.w[2],
                   evalRand.seed.w[3]);
        checkDlgItem(ref, kRtFdSave, fdopt.saveToFile);
        checkDlgItem(ref, kRtScoreFile, sfopt.saveToFile);
        return 0;
    case kDlgMsgControlChanged: {
        evalRand.fdType = getDlgRadioGroupValue(ref, kRtTypeGroup);
        // A seed still being typed is read when it is whole.
        RNGSeed seed{};
        // The text is parsed into a scratch array, and the four words are copied to the setting
        // only if the parse returns 0. A half-typed seed thus leaves the last whole one in force.
        uint32_t words[4] = {0, 0, 0, 0};
        char text[kDlgTextSize];
        if (stringToSeed(getDlgText(dialog, kRtSeed, text), words) == 0) {
            for (int i = 0; i < 4; ++i)
                seed.w[i] = words[i];
            evalRand.seed = seed;
        }
        return 0;
    }
    case kDlgMsgValidate: {
        double reps = 0;
        if (readDlgNumberField(dialog, -1, kRtNReps, "nreps", true, &reps) != 0) return 1;
        // The field may hold a whole number and still be refused: 0 and negative counts would ask
        // for no trees.
        if (reps < 1) {
            char text[kDlgTextSize];
            errMsgBadParamValue("nreps", getDlgText(dialog, kRtNReps, text), "The value must be at least 1.");
            return refuseDlgField(dialog, -1, kRtNReps);
        }
        // This call returns true on success, the reverse of the other checks here, hence the
        // negation. It also stores the seed.
        if (!readDlgSeed(dialog, kRtSeed, &evalRand.seed)) return 1;
        return readClasses(dialog, kRtClasses);
    }
    case kDlgMsgOK:
        // Read again from the field, which validation has found to be at least 1, so the
        // conversion to unsigned does not meet a negative count.
        evalRand.nreps = uint32_t(getDlgInt(dialog, kRtNReps));
        fdopt.fdClasses = getDlgInt(dialog, kRtClasses);
        if (sfopt.saveToFile) copyPathname(sScoreFile, sfopt.name);
        if (fdopt.saveToFile) copyPathname(sFdFile, fdopt.fdFile);
        // The Save dialogs asked about replacing the files chosen; the echo
        // says so, and the command typed again does not ask a second time.
        if (sfopt.saveToFile || fdopt.saveToFile) gReplaceFile = true;
        return 0;
    case kDlgMsgCleanUp:
        sScoreFile = deallocPathnameBuffer(sScoreFile);
        sFdFile = deallocPathnameBuffer(sFdFile);
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kRandTreesItems[] = {
    {kRtNReps, wholeNumberEntry, 0},   {kRtSeed, nullptr, 0},
    {kRtClasses, wholeNumberEntry, 0}, {kRtTypeGroup, nullptr, 0},
    {kRtFdSave, handleFDFileItem, 0},  {kRtScoreFile, handleDlgScoreFile, 0},
};

} // namespace

namespace {

// Common to both forms of the dialog. The shown state is cleared first, so flags from an earlier
// opening cannot affect this one.
int runBandbDlg(uint32_t flags) {
    bb = BandBState{};
    const DlgHelpInfo help = setDlgHelpInfo("BandBDlg", 32);
    return myModalDialog("BranchAndBound", "BandB", bandbHandler, kBandBItems,
                         sizeof kBandBItems / sizeof kBandBItems[0], kListBandB, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, flags, nullptr);
}

} // namespace

int bandbDlg() {
    return runBandbDlg(0);
}

// The same dialog and handler as bandbDlg, differing only in the flag passed on.
int replicatedBandbDlg() {
    return runBandbDlg(kDlgFlagSlashOptions);
}

// Needs no resetting of state as in runBandbDlg, since allTreesHandler works from the settings and
// the controls alone.
int allTreesDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("AlltreesDlg", 24);
    return myModalDialog("Exhaustive", "AllTrees", allTreesHandler, kAllTreesItems,
                         sizeof kAllTreesItems / sizeof kAllTreesItems[0], kListAllTrees, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// Shares the file name buffers with the search dialogs, which works because each dialog sets them
// up and releases them within its own run.
int randtreesDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("RandTreesDlg", 16);
    return myModalDialog("RandTrees", "RandTrees", randTreesHandler, kRandTreesItems,
                         sizeof kRandTreesItems / sizeof kRandTreesItems[0], kListRandTrees, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}
