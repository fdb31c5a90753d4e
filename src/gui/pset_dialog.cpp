// The Parsimony Settings dialog over the options of PSet: Goloboff weighting,
// collapsing of branches, the ancestor, the optimisation method, the
// stepmatrix state assignment, multistate taxa, the minimum values of the
// fit indices and the treatment of gaps, on five panes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"

namespace {

// Edits the parsimony options in place: setting the controls copies pars and srch into the dialog,
// and a later change of a control copies the controls back, so the options follow the dialog
// before OK is pressed. K is the exception: it stays text in its field until validation accepts
// it. Radio groups count their buttons from 0, and some options are stored with an offset from
// that count, so loading and reading back must stay mirror images. The item numbers tie the
// handler, the command table and the pane ranges in psetDlg together.
enum Item : int {
    kDefaults = 3,
    kTabs = 5,
    kGoloboff = 6,
    kKLabel = 7,
    kK = 8,
    kUninf = 9,
    kPeeWee = 10,
    kGoloboffBox = 11,
    kCollapse = 12,
    kCollapseGroup = 16,
    kIncludeAnc = 17,
    kAncStates = 18,
    kOptGroup = 23,
    kObsOnlyGroup = 26,
    kCandidatesGroup = 29,
    kCandidatesBox = 30,
    kMsTaxaGroup = 35,
    kMinForFitGroup = 39,
    kGapGroup = 43,
};

// The ancestral-state sets in list order; the pop-up shows them from row 1.
NexObj* ancStatesAt(int row) {
    NexusObjects* objects = getNexObjs();
    NexObj* obj = objects != nullptr ? objects->ancStates : nullptr;
    // Row 1 takes no step and gives the head of the list, row 3 takes two steps, and a row past
    // the end gives null.
    for (int r = 1; obj != nullptr && r < row; ++r)
        obj = obj->next;
    return obj;
}

// False without data as well as with data of no characters, so callers test it before they ask
// about the included characters.
bool dataHaveCharacters() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr && data->nchar > 0;
}

// Reads the options and not the controls, except for the data's state, so it must run after pars
// and srch have been brought up to date. The item lists end with 0.
void enableItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    enableDlgItemList(dialog, pars.goloboff, kGoloboffBox, kKLabel, kK, kUninf, kPeeWee, 0);
    enableDlgItem(ref, kCollapseGroup, pars.collapse != kCollapseNo);
    // The choice of ancestral states matters when the ancestor is included by request or because
    // nonreversible characters are included.
    enableDlgItem(ref, kAncStates, dataHaveCharacters() && (srch.includeAnc || nonRevCharsIncluded()));
    enableDlgItemList(dialog, pars.stepMatrix != 0, kCandidatesBox, kCandidatesGroup, 0);
}

// The array limits the pop-up to the first 64 sets. With no sets stored, one row named "standard"
// keeps row 1 present, which is the row the handler falls back to.
int initAncStatesPopup(DialogRef ref) {
    const char* names[64];
    int count = 0;
    for (NexObj* obj = ancStatesAt(1); obj != nullptr && count < 64; obj = obj->next)
        names[count++] = obj->name;
    if (count == 0) names[count++] = "standard";
    return initDlgPopupMenu(ref, kAncStates, names, count);
}

int psetHandler(DlgInfo* dialog, int message, intptr_t /*argument*/) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        DataInfo* data = activeDataInfo();
        // The character status is brought up to date before the nonreversible characters are asked
        // about further down; a failure here ends the set-up.
        if (dataHaveCharacters() && checkCharStatusUpdate(data) != 0) return 1;
        // Nested in another dialog (the scores' settings button) nothing is
        // echoed: the enclosing dialog's command carries the options.
        if (dialog->enclosing != nullptr) dialog->commandName = nullptr;
        initDlgRadioButtonGroup(ref, false, kCollapseGroup, 13, 14, 15, 0);
        if (initAncStatesPopup(ref) != 0) return 1;
        // The box is free without data, disabled for data without characters, and otherwise free
        // just when no nonreversible characters are included, since these bring in the ancestor by
        // themselves.
        if (data == nullptr)
            enableDlgItem(ref, kIncludeAnc, true);
        else if (!dataHaveCharacters())
            enableDlgItem(ref, kIncludeAnc, false);
        else
            enableDlgItem(ref, kIncludeAnc, !nonRevCharsIncluded());
        initDlgRadioButtonGroup(ref, false, kOptGroup, 20, 21, 22, 0);
        initDlgRadioButtonGroup(ref, false, kObsOnlyGroup, 24, 25, 0);
        initDlgRadioButtonGroup(ref, false, kCandidatesGroup, 27, 28, 0);
        initDlgRadioButtonGroup(ref, false, kMsTaxaGroup, 32, 33, 34, 0);
        initDlgRadioButtonGroup(ref, false, kMinForFitGroup, 37, 38, 0);
        initDlgRadioButtonGroup(ref, false, kGapGroup, 41, 42, 0);
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgInt(dialog, kK, pars.gK);
        checkDlgItem(ref, kGoloboff, pars.goloboff);
        checkDlgItem(ref, kUninf, pars.gUninf != 0);
        checkDlgItem(ref, kPeeWee, pars.gPeeWee);
        checkDlgItem(ref, kCollapse, pars.collapse != kCollapseNo);
        // Nonreversible characters show the box checked even when the option itself is off.
        checkDlgItem(ref, kIncludeAnc, srch.includeAnc || (dataHaveCharacters() && nonRevCharsIncluded()));
        setDlgPopupMenuValue(ref, kAncStates,
                             int(getCurrentAncStatesNum()) > 0 ? int(getCurrentAncStatesNum()) : 1);
        // The kind of collapsing is stored one above the button's place: button 14 has value 1 in
        // the group and is stored as 2. With collapsing off, the first button is shown.
        setDlgRadioGroupValue(ref, kCollapseGroup, pars.collapse != kCollapseNo ? pars.collapse - 1 : 0);
        setDlgRadioGroupValue(ref, kOptGroup, pars.opt);
        setDlgRadioGroupValue(ref, kObsOnlyGroup, pars.stepMatrix != 0 ? 1 : 0);
        // One option feeds two groups: 0 picks the first button of the first group, while 1 and 2
        // pick its second button and then the first or second candidates button.
        if (pars.stepMatrix != 0) setDlgRadioGroupValue(ref, kCandidatesGroup, pars.stepMatrix == 2 ? 1 : 0);
        setDlgRadioGroupValue(ref, kMsTaxaGroup, pars.msTaxa);
        setDlgRadioGroupValue(ref, kMinForFitGroup, pars.minForFit);
        setDlgRadioGroupValue(ref, kGapGroup, pars.gapMode);
        enableItems(dialog);
        return 0;
    case kDlgMsgControlChanged: {
        pars.goloboff = isDlgItemChecked(ref, kGoloboff);
        pars.gUninf = isDlgItemChecked(ref, kUninf) ? 1 : 0;
        pars.gPeeWee = isDlgItemChecked(ref, kPeeWee);
        srch.includeAnc = isDlgItemChecked(ref, kIncludeAnc);
        if (srch.includeAnc && dataHaveCharacters()) {
            // The pop-up's row is compared with the number of the current set, so an unchanged
            // choice is not applied again. With just the "standard" row there is no set, chosen is
            // null and nothing is applied.
            NexObj* chosen = ancStatesAt(getDlgPopupMenuValue(ref, kAncStates));
            if (chosen != nullptr && int(getCurrentAncStatesNum()) != getDlgPopupMenuValue(ref, kAncStates))
                applyAnc(chosen, false);
        }
        pars.collapse =
            isDlgItemChecked(ref, kCollapse) ? getDlgRadioGroupValue(ref, kCollapseGroup) + 1 : kCollapseNo;
        pars.opt = getDlgRadioGroupValue(ref, kOptGroup);
        pars.stepMatrix = getDlgRadioGroupValue(ref, kObsOnlyGroup);
        // The first group yields 0 or 1; a 1 is then replaced by the candidates value plus one, so
        // button 27 stores 1 and button 28 stores 2.
        if (pars.stepMatrix != 0) pars.stepMatrix = getDlgRadioGroupValue(ref, kCandidatesGroup) + 1;
        pars.msTaxa = getDlgRadioGroupValue(ref, kMsTaxaGroup);
        pars.minForFit = getDlgRadioGroupValue(ref, kMinForFitGroup) != 0 ? 1 : 0;
        pars.gapMode = getDlgRadioGroupValue(ref, kGapGroup);
        enableItems(dialog);
        return 0;
    }
    case kDlgMsgValidate: {
        // K takes what the gK option takes: a whole number from 0 to the
        // largest integer less one.
        char text[kDlgTextSize];
        getDlgText(dialog, kK, text);
        char* end = nullptr;
        // strtoll reports overflow through errno and does not clear it on success, so an old value
        // must be removed first.
        errno = 0;
        const long long k = std::strtoll(text, &end, 10);
        int refused = 0;
        // Empty text needs its own test, because strtoll then leaves end on the terminator just as
        // a complete number does. Text such as "12a" leaves end on the "a" and is refused.
        if (text[0] == '\0' || end == nullptr || *end != '\0')
            refused = errMsgBadParamValue("gK", text, "The value must be a whole number.");
        else
            refused = checkGoloboffKValue(errno == ERANGE ? (k < 0 ? INT64_MIN : INT64_MAX) : int64_t(k));
        if (refused != 0) {
            // K lies on the first pane, which must be in front before the field is selected.
            changeDlgPane(dialog, 0, kK);
            selectDlgTextItem(ref, kK);
            return 1;
        }
        // The option changes just after the check has passed, so a refused entry leaves the old K,
        // and the accepted range fits 32 bits.
        pars.gK = int32_t(k);
        return 0;
    }
    case kDlgMsgOK:
        return runAuxFunctions(dialog->savedParams) != 0 ? 1 : 0;
    default:
        return 0;
    }
}

// K accepts a signed whole number while it is typed (a negative one is
// refused at OK with the option's own message).
int signedWholeEntry(DlgInfo* dialog, int item, intptr_t) {
    char text[kDlgTextSize];
    getDlgText(dialog, item, text);
    // A lone minus sign leaves nothing to check and is accepted, so that "-5" can be typed from
    // its first character.
    const char* digits = text[0] == '-' ? text + 1 : text;
    bool whole = true;
    for (const char* c = digits; *c != '\0'; ++c)
        whole = whole && *c >= '0' && *c <= '9';
    if (whole) return 0;
    char raw[kDlgTextSize];
    getDlgEditText(getDlgRef(dialog), item, raw, sizeof raw, false);
    eraseCharAtSelection(dialog, item, raw, true);
    return 1;
}

// The last column is handed to the function, as with the command name for the defaults. Rows with
// a null function have no code of their own here; psetHandler reads their controls.
const DlgItemCmd kItems[] = {
    {kTabs, swapDlgPanes, 0},    {kDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Parsimony")},
    {kK, signedWholeEntry, 0},   {kGoloboff, nullptr, 0},
    {kCollapse, nullptr, 0},     {kIncludeAnc, nullptr, 0},
    {kObsOnlyGroup, nullptr, 0},
};

} // namespace

// The ranges give the first and last item of the panes and the text field, 0 where a pane names
// none. They join without gaps from 6 to 43, so a new item means moving the bounds as well as the
// enum; items below 6 lie outside the panes.
int psetDlg() {
    static DlgPaneRange ranges[5];
    static DlgPaneInfo panes;
    ranges[0] = {6, 18, kK};
    ranges[1] = {19, 23, 0};
    ranges[2] = {24, 30, 0};
    ranges[3] = {31, 39, 0};
    ranges[4] = {40, 43, 0};
    panes = {ranges, 5, 0, kTabs};
    const DlgHelpInfo help = setDlgHelpInfo("PSetDlg", 4);
    return myModalDialog("PSet", "PSet", psetHandler, kItems, sizeof kItems / sizeof kItems[0], kListPSet, 0,
                         kDlgItemOK, kDlgItemCancel, &help, &panes, 0, 0, nullptr);
}
