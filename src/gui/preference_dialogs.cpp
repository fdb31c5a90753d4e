// The preference dialogs of the Options menu that edit options of Set one
// control to one option: NEXUS format, tree drawing, character-matrix
// format, semigraphics, warnings and errors, and the default mode.  Each is a table of
// bindings (a radio group whose buttons count from 0, a check box, or a
// whole-number field) run by one handler; OK echoes Set with the changed
// options and runs their apply functions, as the typed command does.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/common/app/general_settings.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/io/hooks.h"
#include "zek/gui/menus.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

enum class Bind { Radio, Check, Whole };

// One control tied to one option variable. The variable's type is erased to an address and a byte
// size, so readVar and writeVar are the only places that turn it back into a value. Only Radio
// entries use members, and only Whole entries use keyword.
struct PrefBinding {
    int16_t item;
    Bind kind;
    // Five slots including the ending 0, so four buttons fit with their terminator, as tOrder's
    // {8, 9, 10, 11, 0} shows.
    int16_t members[5]; // radio buttons, ended by 0
    void* variable;
    int8_t size;         // 1 (bool, uint8_t) or 4 (int32_t)
    const char* keyword; // of the option, for a field's messages
};

// Everything that differs between the dialogs, so that prefHandler and runPrefDialog need no case
// for a particular one. The handler reaches it through the dialog's clientData and only reads it.
struct PrefDialog {
    const char* window;
    const char* command;
    int listId;
    const char* helpTopic;
    int16_t helpItem;
    const char* defaultsTitle; // null: no Change Defaults button
    int16_t focusItem;         // 0: none
    const PrefBinding* bindings;
    int count;
    void (*opened)();        // after the controls are set up, or null
    void (*closed)(bool ok); // after OK's apply functions or Cancel's restore, or null
};

// Expands to two initializers, the address and the size, so it must stand exactly where variable
// and size follow each other in PrefBinding. Use it only on objects of 1 or 4 bytes: any size
// other than 1 is accessed as an int32_t.
#define PREF_VAR(v) static_cast<void*>(&(v)), int8_t(sizeof(v))

// One-byte variables are read as unsigned, so a bool gives 0 or 1 and a uint8_t gives 0 to 255.
int32_t readVar(const PrefBinding& b) {
    if (b.size == 1) return *static_cast<const uint8_t*>(b.variable);
    return *static_cast<const int32_t*>(b.variable);
}

// In a one-byte variable 0 stays 0, a negative value becomes 1 and larger values are kept:
// choosing the third button of a group stores 2. A bool may therefore be bound only to a check box
// or a two-button group, where nothing above 1 arises.
void writeVar(const PrefBinding& b, int32_t value) {
    if (b.size == 1)
        *static_cast<uint8_t*>(b.variable) = uint8_t(value != 0 ? (value > 1 ? value : 1) : 0);
    else
        *static_cast<int32_t*>(b.variable) = value;
}

const PrefBinding kNexusBindings[] = {
    {6, Bind::Radio, {4, 5, 0}, PREF_VAR(nexOpt.allowPunct), "allowPunct"},
    {11, Bind::Radio, {8, 9, 10, 0}, PREF_VAR(nexOpt.allDigLab), "allDigLab"},
    {15, Bind::Radio, {13, 14, 0}, PREF_VAR(nexOpt.nexusBlocks), "nexusBlocks"},
    {19, Bind::Radio, {17, 18, 0}, PREF_VAR(nexOpt.underscores), "underscores"},
};
const PrefBinding kTreeDrawingBindings[] = {
    {12, Bind::Radio, {8, 9, 10, 11, 0}, PREF_VAR(treeDraw.tOrder), "tOrder"},
    {14, Bind::Check, {0}, PREF_VAR(treeDraw.tCompress), "tCompress"},
    {15, Bind::Check, {0}, PREF_VAR(treeDraw.showTaxNum), "showTaxNum"},
    {16, Bind::Check, {0}, PREF_VAR(treeDraw.taxLabels), "taxLabels"},
};
// The column width is the only Whole binding in these tables, so it alone goes through
// readWholeField and the validation step.
const PrefBinding kCharMatBindings[] = {
    {6, Bind::Radio, {4, 5, 0}, PREF_VAR(cmFmt.cmLabels), "cmLabels"},
    {8, Bind::Check, {0}, PREF_VAR(cmFmt.cmShowEq), "cmShowEq"},
    {9, Bind::Check, {0}, PREF_VAR(cmFmt.showExcluded), "showExcluded"},
    {10, Bind::Check, {0}, PREF_VAR(cmFmt.cmCstatus), "cmCstatus"},
    {12, Bind::Whole, {0}, PREF_VAR(cmFmt.cmColWidth), "cmColWidth"},
};
const PrefBinding kSemigraphicsBindings[] = {
    {7, Bind::Radio, {5, 6, 0}, PREF_VAR(outInfo.semiGraph), "semiGraph"},
};
// The option's copy of the default mode; the mode itself is switched off
// while the dialog is open (so that the dialog is shown at all) and set
// from the option when it closes.
const PrefBinding kDefaultModeBindings[] = {
    {6, Bind::Radio, {4, 5, 0}, PREF_VAR(gDefaultModeOption), "defaultMode"},
};
// Written when the default-mode dialog opens and read only when it is cancelled.
bool sDefaultModeAtOpening = false;

// The mode has to be saved before it is switched off; in the other order Cancel would always leave
// it off.
void defaultModeOpened() {
    sDefaultModeAtOpening = inDefaultMode() != 0;
    setDefaultMode(0);
}
// After OK the mode follows the option that the radio buttons edited; after Cancel it returns to
// the state saved at opening. Both ways must set it, since opening switched it off.
void defaultModeClosed(bool ok) {
    setDefaultMode(ok ? gDefaultModeOption : sDefaultModeAtOpening);
    invalidateAllMenus();
}

// The options live in two structures, zek_io and wrng; the table needs only their addresses, so
// one dialog can edit both.
const PrefBinding kWarningBindings[] = {
    {7, Bind::Radio, {5, 6, 0}, PREF_VAR(zek_io.errorStop), "errorStop"},
    {8, Bind::Check, {0}, PREF_VAR(wrng.warnBlkName), "warnBlkName"},
    {9, Bind::Check, {0}, PREF_VAR(wrng.warnReset), "warnReset"},
    {10, Bind::Check, {0}, PREF_VAR(wrng.warnTree), "warnTree"},
    {11, Bind::Check, {0}, PREF_VAR(wrng.warnTSave), "warnTSave"},
    {12, Bind::Check, {0}, PREF_VAR(wrng.warnRoot), "warnRoot"},
    {13, Bind::Check, {0}, PREF_VAR(wrng.warnRedef), "warnRedef"},
    {15, Bind::Check, {0}, PREF_VAR(zek_io.errorBeep), "errorBeep"},
    {16, Bind::Check, {0}, PREF_VAR(zek_io.queryBeep), "queryBeep"},
};

// Gives the bindings pointer and count in the order PrefDialog declares them. The argument must be
// the array itself, because sizeof on a pointer would yield a wrong count.
#define PREF_TABLE(t) t, int(sizeof(t) / sizeof((t)[0]))
// The NEXUS format dialog's Help opens the tree-drawing topic.
const PrefDialog kNexusDialog = {
    "NexusOptions", "Set",  kListSet, "TreeDrawing", 21, "Nexus format", 0, PREF_TABLE(kNexusBindings),
    nullptr,        nullptr};
// Uses the option list kListTreeDrawing, where the other dialogs of this group use kListSet.
const PrefDialog kTreeDrawingDialog = {"TreeDrawing",
                                       "Set",
                                       kListTreeDrawing,
                                       "TreeDrawing",
                                       17,
                                       "Tree drawing",
                                       0,
                                       PREF_TABLE(kTreeDrawingBindings),
                                       nullptr,
                                       nullptr};
// Item 12, the column width, takes the focus at opening.
const PrefDialog kCharMatDialog = {"CharMatFmt", "Set",
                                   kListSet,     "CharMatFmt",
                                   13,           "Character-matrix format",
                                   12,           PREF_TABLE(kCharMatBindings),
                                   nullptr,      nullptr};
const PrefDialog kSemigraphicsDialog = {
    "Semigraphics", "Set",  kListSet, "Semigraphics", 8, "Semigraphics", 0, PREF_TABLE(kSemigraphicsBindings),
    nullptr,        nullptr};
const PrefDialog kWarningDialog = {
    "WarningErrorPrefs",          "Set",   kListSet, "WarnErrorPrefs", 17, "Warning and error", 0,
    PREF_TABLE(kWarningBindings), nullptr, nullptr};
// The only dialog here with opening and closing hooks. With no defaults title and no whole-number
// field, it runs with an empty item-command table.
const PrefDialog kDefaultModeDialog = {"DefaultMode",
                                       "Set",
                                       kListSet,
                                       "DefaultMode",
                                       7,
                                       nullptr,
                                       0,
                                       PREF_TABLE(kDefaultModeBindings),
                                       defaultModeOpened,
                                       defaultModeClosed};

// A whole-number field's value, or false after the option's bad-value
// message.
bool readWholeField(DlgInfo* dialog, const PrefBinding& b, int32_t* value) {
    char text[kDlgTextSize];
    getDlgText(dialog, b.item, text);
    char* end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    const long long n = std::strtoll(text, &end, 10);
    // An empty text needs its own test, since strtoll returns 0 for it with end at the terminator.
    // The test of *end refuses trailing characters: "12" passes, while "12x" stops at the x. The
    // upper limit also keeps the cast to int32_t exact.
    if (text[0] != '\0' && end != nullptr && *end == '\0' && errno == 0 && n >= 0 && n <= 2147483646) {
        *value = int32_t(n);
        return true;
    }
    errMsgBadParamValue(b.keyword, text, "The value must be a whole number.");
    selectDlgTextItem(getDlgRef(dialog), b.item);
    return false;
}

// Edits go straight into the option variables while the dialog is open, so OK has nothing left to
// copy and only runs the apply functions.
int prefHandler(DlgInfo* dialog, int message, intptr_t) {
    const auto* def = static_cast<const PrefDialog*>(dialog->clientData);
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        for (int i = 0; i < def->count; ++i) {
            const PrefBinding& b = def->bindings[i];
            if (b.kind != Bind::Radio) continue;
            // One slot longer than the binding's list and zero-filled, so the copy ends in 0 even
            // if all five members were used.
            int members[6] = {0};
            for (int m = 0; m < 5 && b.members[m] != 0; ++m)
                members[m] = b.members[m];
            vInitRadioGroupControl(ref, b.item, members);
        }
        // Opened from another dialog (Rooting, tree dialogs), nothing is
        // echoed: the enclosing command carries the options.
        if (dialog->enclosing != nullptr) dialog->commandName = nullptr;
        if (def->focusItem != 0) setActiveTextItem(dialog, def->focusItem);
        if (def->opened != nullptr) def->opened();
        return 0;
    case kDlgMsgSetControls:
        for (int i = 0; i < def->count; ++i) {
            const PrefBinding& b = def->bindings[i];
            if (b.kind == Bind::Radio)
                setDlgRadioGroupValue(ref, b.item, readVar(b));
            else if (b.kind == Bind::Check)
                checkDlgItem(ref, b.item, readVar(b) != 0);
            else
                setDlgInt(dialog, b.item, readVar(b));
        }
        return 0;
    // Rewrites every bound variable, not just the one whose control changed. A whole-number field
    // that is empty, negative or unreadable is passed over without a message, so its variable
    // keeps the last good value during typing: clearing 12 to type 8 leaves 12 until the 8 is
    // there.
    case kDlgMsgControlChanged:
        for (int i = 0; i < def->count; ++i) {
            const PrefBinding& b = def->bindings[i];
            if (b.kind == Bind::Radio)
                writeVar(b, getDlgRadioGroupValue(ref, b.item));
            else if (b.kind == Bind::Check)
                writeVar(b, isDlgItemChecked(ref, b.item) ? 1 : 0);
            else if (const int32_t n = getDlgInt(dialog, b.item);
                     n != kDlgIntInvalid && n >= 0 && !isDlgEditTextEmpty(dialog, b.item))
                writeVar(b, n);
        }
        return 0;
    // Now the text is read strictly, as a bad entry was passed over silently during typing. The
    // first bad field returns 1 with its message shown and the field selected.
    case kDlgMsgValidate:
        for (int i = 0; i < def->count; ++i) {
            const PrefBinding& b = def->bindings[i];
            int32_t n = 0;
            if (b.kind != Bind::Whole) continue;
            if (!readWholeField(dialog, b, &n)) return 1;
            writeVar(b, n);
        }
        return 0;
    case kDlgMsgOK: {
        // The result is held back so that the closing hook runs after the apply functions, whether
        // or not they succeeded. Any nonzero result becomes 1.
        const int result = runAuxFunctions(dialog->savedParams) != 0 ? 1 : 0;
        if (def->closed != nullptr) def->closed(true);
        return result;
    }
    // Only the hook runs here; this handler does not itself put the edited variables back.
    case kDlgMsgCancel:
        if (def->closed != nullptr) def->closed(false);
        return 0;
    default:
        return 0;
    }
}

int runPrefDialog(const PrefDialog& def) {
    // Room for the defaults button and two whole-number fields. The loop below does not check this
    // bound, so a table with more such fields needs a larger array.
    DlgItemCmd items[3];
    uint32_t n = 0;
    // Item 3 is the defaults button in each window that gives a title for it.
    if (def.defaultsTitle != nullptr)
        items[n++] = {3, handleChangeDefaults, reinterpret_cast<intptr_t>(def.defaultsTitle)};
    for (int i = 0; i < def.count; ++i)
        if (def.bindings[i].kind == Bind::Whole) items[n++] = {def.bindings[i].item, wholeNumberEntry, 0};
    const DlgHelpInfo help = setDlgHelpInfo(def.helpTopic, def.helpItem);
    // The const_cast only satisfies the parameter's type: prefHandler casts the pointer back to
    // const and never writes through it.
    return myModalDialog(def.window, def.command, prefHandler, items, n, def.listId, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, const_cast<PrefDialog*>(&def));
}

} // namespace

int nexusOptsDlg() {
    return runPrefDialog(kNexusDialog);
}
int treeDrawingOptsDlg() {
    return runPrefDialog(kTreeDrawingDialog);
}
int charMatrixFmtDlg() {
    return runPrefDialog(kCharMatDialog);
}
int semigrafDlg() {
    return runPrefDialog(kSemigraphicsDialog);
}
int warnPrefsDlg() {
    return runPrefDialog(kWarningDialog);
}
int defaultModeDlg() {
    return runPrefDialog(kDefaultModeDialog);
}
// The dialog's result is dropped, so the button's command returns 0 after Cancel as well as after
// OK.
int handleTreeDrawOptsButton(DlgInfo*, int, intptr_t) {
    treeDrawingOptsDlg();
    return 0;
}
