// What the search dialogs share: the constraint items (enforce, the
// constraint, keep compatible or incompatible trees), the interval of the
// status lines, and the General Tree-Search Options dialog.
#include <cstdint>
#include <vector>

#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

// The last status interval in use; 0 until one was set (the dialogs then
// show 60).
int32_t sLastStatusInterval = 0;

// Positions count from 1, so position 3 follows two links. A position past the end falls back to
// the first constraint, and the result is null only when none is defined.
ConstraintDef* constraintAtPosition(int position) {
    ConstraintDef* def = firstConstraint();
    for (int p = 2; def != nullptr && p <= position; ++p)
        def = def->next;
    return def != nullptr ? def : firstConstraint();
}

// The constraint items must be numbered in a row from first. With first at 20, the enforce box is
// 20, the menu 21, the two radio buttons 23 and 24, and their group 25. The box follows enabled
// alone; the rest also need enforcement to be on.
void enableConstraintItems(DlgInfo* dialog, int first, bool enabled) {
    DialogRef ref = getDlgRef(dialog);
    enableDlgItem(ref, first, enabled);
    enableDlgItemList(dialog, enabled && srch.enforce, first + 1, first + 2, first + 5, first + 6, 0);
}

} // namespace

// Rows are added in list order, the order constraintAtPosition counts in, so a menu value can be
// turned back into its constraint.
int installConstraintsMenu(DlgInfo* dialog, int item, const void* constraint) {
    std::vector<const char*> names;
    int selected = 1;
    for (ConstraintDef* def = firstConstraint(); def != nullptr; def = def->next) {
        names.push_back(def->name);
        // The name has just been added, so the size is its row number: the third constraint gives
        // 3. A null or unknown constraint leaves row 1 selected.
        if (def == constraint) selected = int(names.size());
    }
    // Keeps the menu from being empty; its single row leads constraintAtPosition to null.
    if (names.empty()) names.push_back("none defined");
    DialogRef ref = getDlgRef(dialog);
    if (initDlgPopupMenu(ref, item, names.data(), int(names.size())) != 0) return 1;
    setDlgPopupMenuValue(ref, item, selected);
    return 0;
}

// A search dialog passes its messages on to this function along with the number of its first
// constraint item. Init can fail when the menu is set up, and that result is returned.
int handleConstraintItems(DlgInfo* dialog, int message, int first, bool enabled) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        enableDlgItem(ref, first, enabled);
        enableDlgItem(ref, first + 1, enabled);
        initDlgRadioButtonGroup(ref, false, first + 5, first + 3, first + 4, 0);
        return installConstraintsMenu(dialog, first + 1, getActiveConstraint());
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, first + 5, srch.converse ? 1 : 0);
        checkDlgItem(ref, first, srch.enforce);
        // Comes after the settings are shown, and again after each change, because the dependent
        // items follow srch.enforce.
        enableConstraintItems(dialog, first, enabled);
        return 0;
    case kDlgMsgControlChanged:
        if (enabled) srch.converse = getDlgRadioGroupValue(ref, first + 5) != 0;
        srch.enforce = isDlgItemChecked(ref, first);
        enableConstraintItems(dialog, first, enabled);
        return 0;
    case kDlgMsgValidate:
        // The menu choice takes effect at validation, not on each change, so the active constraint
        // stays as it is until then.
        if (enabled) setActiveConstraint(constraintAtPosition(getDlgPopupMenuValue(ref, first + 1)));
        return 0;
    default:
        return 0;
    }
}

// dStatus is 0 when status output is off, so the interval is remembered separately. At first this
// gives 60; after an interval of 30 it gives 30, even once output is turned off.
int32_t dlgStatusInterval() {
    if (srch.dStatus > 0) sLastStatusInterval = srch.dStatus;
    if (sLastStatusInterval <= 0) sLastStatusInterval = 60;
    return sLastStatusInterval;
}

int setDlgDstatusSecs(DlgInfo* dialog, int item, bool outputProgress) {
    const int32_t n = getDlgInt(dialog, item);
    if (outputProgress) {
        // An interval is required only when output is on. The field is selected again and 1
        // returned, before either the setting or the remembered interval changes.
        if (n <= 0 || n == kDlgIntInvalid) {
            showErrorMsg(566, "A nonzero value must be specified for \"number of seconds\" field.");
            selectDlgTextItem(getDlgRef(dialog), item);
            return 1;
        }
        srch.dStatus = n;
        sLastStatusInterval = n;
    } else {
        // With output off a blank or bad number is no error and is passed over, but a good one is
        // kept: 45 is remembered for next time while dStatus becomes 0.
        if (n > 0 && n != kDlgIntInvalid) sLastStatusInterval = n;
        srch.dStatus = 0;
    }
    return 0;
}

// ---- General Tree-Search Options ---------------------------------------------------

namespace {

enum SearchPrefsItem : int {
    kSpDefaults = 3,
    kSpStatusWin = 4,
    kSpOutput = 5,
    kSpEvery = 6,
    kSpSeconds = 7,
    kSpSecondsLabel = 8,
    kSpAutoClose = 9,
    kSpBeep = 10,
};

int searchPrefsHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // A running search reads these settings: they are not changed under it.
        if (getLongOperationStatus() != 0)
            enableDlgItemList(dialog, false, kSpStatusWin, kSpOutput, kSpEvery, kSpSeconds, kSpSecondsLabel,
                              0);
        setDlgInt(dialog, kSpSeconds, dlgStatusInterval());
        return 0;
    case kDlgMsgSetControls:
        checkDlgItem(ref, kSpStatusWin, srch.statusWin);
        checkDlgItem(ref, kSpOutput, srch.dStatus != 0);
        checkDlgItem(ref, kSpAutoClose, srch.autoClose);
        checkDlgItem(ref, kSpBeep, zek_io.notifyBeep);
        setDlgInt(dialog, kSpSeconds, dlgStatusInterval());
        selectDlgTextItem(ref, kSpSeconds);
        return 0;
    case kDlgMsgControlChanged:
        // The output box and the seconds are left out here. Both feed dStatus, and a number that
        // is still being typed should not be judged on each change.
        srch.statusWin = isDlgItemChecked(ref, kSpStatusWin);
        srch.autoClose = isDlgItemChecked(ref, kSpAutoClose);
        zek_io.notifyBeep = isDlgItemChecked(ref, kSpBeep);
        return 0;
    case kDlgMsgValidate:
        // The box and the number are taken together: the box decides whether dStatus gets the
        // interval or 0.
        return setDlgDstatusSecs(dialog, kSpSeconds, isDlgItemChecked(ref, kSpOutput));
    case kDlgMsgOK:
        // Any nonzero result of the auxiliary functions is reported as 1.
        return runAuxFunctions(dialog->savedParams) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

// Restricts typing in the seconds field to unsigned numbers; zero and blank are left for
// setDlgDstatusSecs to judge.
int wholeSecondsEntry(DlgInfo* dialog, int item, intptr_t) {
    return forceValidEntry(dialog, item, kEntryUnsigned);
}

const DlgItemCmd kSearchPrefsItems[] = {
    {kSpDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Searching")},
    {kSpSeconds, wholeSecondsEntry, 0},
};

} // namespace

int searchPrefsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("SearchOptDlg", 11);
    // Runs as a "Set" command with no client data, since its handler works on global settings.
    return myModalDialog("SearchPrefs", "Set", searchPrefsHandler, kSearchPrefsItems,
                         sizeof kSearchPrefsItems / sizeof kSearchPrefsItems[0], kListSearchEnd, 0,
                         kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}
