/*
 * Supplies the shared pieces that dialogs use to move values between their controls and program
 * variables: typed numbers, radio groups, menus of named objects, tree lists, optional files and
 * the dialog for saving or restoring option settings. Helpers that can fail mostly return nonzero,
 * and a refused field is also selected so the user can correct it. The tree list helpers share one
 * set, reached through the dialog's client data, which the list is created from and which
 * accepting the dialog refills. The settings dialog works on its parent through messages, and the
 * parent's controls are refilled only after a restore has replaced values.
 */
#include "src/gui/dialog_items.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <vector>

#include "src/common/data/nexus_objects.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/settings_store.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

namespace {

// The items of the Change Defaults dialog.
enum ChangeDefaultsItem : int {
    kCdTitle = 3,
    kCdSave = 4,
    kCdRestoreStartup = 5,
    kCdRestoreFactory = 6,
    kCdActions = 7,
    kCdResetStartup = 8,
};
// These equal the positions of the radio buttons in the order they are registered at init, so the
// group's value can be used directly as an action. Reordering one means reordering the other.
enum ChangeDefaultsAction : int { kActionSave = 0, kActionRestoreStartup = 1, kActionRestoreFactory = 2 };

// The dialog's two values, set again whenever it opens.
int saveRestore = kActionSave;
bool resetStartupToFactory = false;

// What the open Change Defaults dialog works on.
struct ChangeDefaultsContext {
    DlgInfo* parent;
    const char* commandName;
    // Becomes true only after a restore; saving leaves it false, so the parent's controls are not
    // refilled.
    bool replaced;
};

// Copies every saved value of list into its option's variable.
void copySavedToVariables(CmdParamList* list) {
    for (uint32_t i = 0; i < list->count; ++i) {
        CmdParam* p = &list->items[i];
        // Entries with no variable, and those of the function kind, have nowhere to receive a
        // plain value.
        if (p->variable == nullptr || (p->typeFlags & kParamTypeMask) == kParamFxn) continue;
        if (isStringParam(p)) {
            // A string option's variable is the character buffer itself, so the copy is handed the
            // address of a local pointer to it.
            char* buffer = static_cast<char*>(p->variable);
            // With no saved text, the option keeps its current string.
            if (p->savedValue.text != nullptr) copy1ParamVal(p, p->savedValue.text, &buffer);
        } else if (p->valueSize > 0) {
            copy1ParamVal(p, &p->savedValue, p->variable);
        }
    }
}

const DlgItemCmd kChangeDefaultsItems[] = {{kCdActions, nullptr, 0}, {kCdResetStartup, nullptr, 0}};

} // namespace

// Flips the check box and its flag, and asks for a file only when the flag has just been turned
// on. If the file dialog returns nonzero, the flag and the box are both put back to off, so a set
// flag means that a file was specified. The result is 0 either way.
int dlgSpecifyOptionalFile(DlgInfo* dialog, int checkItem, const char* prompt, const char* defaultName,
                           bool* flag, char* pathBuffer) {
    toggleDlgItem(dialog, checkItem, flag);
    if (!*flag) return 0;
    if (dlgSpecifyOutputFile(defaultName, kSaveDlgText, prompt, pathBuffer) != 0) {
        *flag = false;
        checkDlgItem(getDlgRef(dialog), checkItem, false);
    }
    if (WindowRef window = getDlgInfoWindowRef(dialog)) selectWindow(window);
    return 0;
}

// The path buffer is checked first; if that fails, the result is 1 and the flag is left as it was.
int initDlgOptionalFile(bool* flag, char** pathBuffer) {
    if (checkPathnameBuffer(pathBuffer, nullptr) != 0) return 1;
    *flag = false;
    return 0;
}

int chgDefltsDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    auto* context = static_cast<ChangeDefaultsContext*>(dialog->clientData);
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        char title[256];
        std::snprintf(title, sizeof title,
                      "%s options:", context->commandName != nullptr ? context->commandName : "");
        setDlgStaticText(ref, kCdTitle, title);
        saveRestore = kActionSave;
        resetStartupToFactory = false;
        initDlgRadioButtonGroup(ref, true, kCdActions, kCdSave, kCdRestoreStartup, kCdRestoreFactory, 0);
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kCdActions, saveRestore);
        checkDlgItem(ref, kCdResetStartup, resetStartupToFactory);
        // The check box matters only to the factory restore, so it is enabled for that choice
        // alone. The same test is repeated when a control changes, to follow the radio group.
        enableDlgItem(ref, kCdResetStartup, saveRestore == kActionRestoreFactory);
        return 0;
    case kDlgMsgControlChanged:
        saveRestore = getDlgRadioGroupValue(ref, kCdActions);
        resetStartupToFactory = isDlgItemChecked(ref, kCdResetStartup);
        enableDlgItem(ref, kCdResetStartup, saveRestore == kActionRestoreFactory);
        return 0;
    case kDlgMsgOK: {
        const int listId = context->parent->optionListId;
        int action = saveRestore;
        // Saving has the parent validate its entries before the settings file is updated, and then
        // returns without marking values as replaced.
        if (action == kActionSave) {
            sendDlgMessage(context->parent, kDlgMsgValidate, 0);
            updateSettingsFile(listId, false, true);
            return 0;
        }
        // When no stored settings list can be had, the action is switched to the factory restore.
        // The next test is therefore a separate if and not an else: action goes from 1 to 2 here
        // and is caught below.
        if (action == kActionRestoreStartup) {
            if (CmdParamList* stored = initSettingsList(listId, false, true, false)) {
                copySavedToVariables(stored);
                // The list is owned here and can go once its values have been copied into the
                // variables.
                destroyCmdParamList(stored);
            } else {
                action = kActionRestoreFactory;
            }
        }
        if (action == kActionRestoreFactory) {
            setCmdParamValsToFactorySettings(listId, 1);
            if (resetStartupToFactory) updateSettingsFile(listId, false, true);
        }
        // Sent after the variables hold their new values, so the parent reacts to the restored
        // ones.
        sendDlgMessage(context->parent, kDlgMsgValuesReplaced, 0);
        context->replaced = true;
        return 1;
    }
    default:
        return 0;
    }
}

// Needs a parent with an option list; a null parent or a negative list id gives false and shows
// nothing. True means the parent's variables were replaced and its controls are now out of date.
bool changeDefaultsDlg(DlgInfo* parent, const char* commandName, const char* windowName) {
    if (parent == nullptr || parent->optionListId < 0) return false;
    sendDlgMessage(parent, kDlgMsgControlChanged, 1);
    // The context lives on this stack frame, which is enough because the dialog is modal and
    // finishes before the function returns.
    ChangeDefaultsContext context{parent, commandName, false};
    const DlgHelpInfo help = setDlgHelpInfo("ChangeDefaults", 0);
    const int result = myModalDialog(windowName, nullptr, chgDefltsDlgHandler, kChangeDefaultsItems,
                                     sizeof kChangeDefaultsItems / sizeof kChangeDefaultsItems[0], -1, 0,
                                     kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, &context);
    return result == 1 && context.replaced;
}

// The last argument carries a pointer to the command name. After a restore the controls are
// refilled with ready held false, and it is set back to true afterwards.
int handleChangeDefaults(DlgInfo* dialog, int, intptr_t title) {
    if (!changeDefaultsDlg(dialog, reinterpret_cast<const char*>(title), "ChangeDefaults")) return 0;
    dialog->ready = false;
    const int result = sendDlgMessage(dialog, kDlgMsgSetControls, 0);
    dialog->ready = true;
    return result;
}

int wholeNumberEntry(DlgInfo* dialog, int item, intptr_t) {
    return forceValidEntry(dialog, item, kEntryUnsigned);
}

int realNumberEntry(DlgInfo* dialog, int item, intptr_t) {
    return forceValidEntry(dialog, item, kEntryReal);
}

// The last argument carries a pointer to a TypedValueChoice. Typing a number also picks the radio
// button that goes with it, while an emptied field leaves the radio group alone.
int handleTypedValueChoice(DlgInfo* dialog, int item, intptr_t choice) {
    const auto* c = reinterpret_cast<const TypedValueChoice*>(choice);
    forceValidEntry(dialog, item, c->numberKind);
    if (!isDlgEditTextEmpty(dialog, item)) setDlgRadioGroupValue(getDlgRef(dialog), c->group, c->value);
    return 0;
}

// A negative pane means there is no pane to switch to. The constant 1 lets a caller return this
// call directly as its own failure result.
int refuseDlgField(DlgInfo* dialog, int pane, int item) {
    if (pane >= 0) changeDlgPane(dialog, pane, item);
    selectDlgTextItem(getDlgRef(dialog), item);
    return 1;
}

bool realDlgField(DlgInfo* dialog, int item, double* value) {
    char text[kDlgTextSize];
    getDlgText(dialog, item, text);
    char* end = nullptr;
    errno = 0;
    *value = std::strtod(text, &end);
    // The empty test is needed because strtod on an empty string also stops at the terminator and
    // would look like a full parse. Clearing errno beforehand makes a range error, as from
    // "1e999", visible here.
    return text[0] != '\0' && end != nullptr && *end == '\0' && errno == 0;
}

int readDlgNumberField(DlgInfo* dialog, int pane, int item, const char* keyword, bool whole, double* value) {
    char text[kDlgTextSize];
    getDlgText(dialog, item, text);
    char* end = nullptr;
    errno = 0;
    if (whole) {
        const long long n = std::strtoll(text, &end, 10);
        *value = double(n);
        // Whole numbers run from 0 to 2147483646; values outside are marked as range errors so
        // that the shared test below refuses them. "-1" parses completely but fails this way,
        // while "12x" fails because parsing stops at the x.
        if (n < 0 || n > 2147483646) errno = ERANGE;
    } else {
        *value = std::strtod(text, &end);
    }
    if (text[0] != '\0' && end != nullptr && *end == '\0' && errno == 0) return 0;
    errMsgBadParamValue(keyword, text,
                        whole ? "The value must be a whole number." : "The value must be a number.");
    return refuseDlgField(dialog, pane, item);
}

namespace {
// Each row is six buttons followed by its group item, so rows are seven apart: group 22 owns
// buttons 16 to 21, and group 29 owns 23 to 28. The dialog's item numbers must keep this layout.
constexpr int kSubstRowGroups[6] = {22, 29, 36, 43, 50, 57};
}

void initSubstClassRows(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    for (const int group : kSubstRowGroups) {
        const int first = group - 6;
        initDlgRadioButtonGroup(ref, false, group, first, first + 1, first + 2, first + 3, first + 4,
                                first + 5, 0);
    }
}

// A negative class is shown as the first button, value 0, so reading the rows back gives 0 for it.
void showSubstClassRows(DlgInfo* dialog, const int32_t classes[6]) {
    for (int row = 0; row < 6; ++row)
        setDlgRadioGroupValue(getDlgRef(dialog), kSubstRowGroups[row], classes[row] < 0 ? 0 : classes[row]);
}

void readSubstClassRows(DlgInfo* dialog, int32_t classes[6]) {
    for (int row = 0; row < 6; ++row)
        classes[row] = getDlgRadioGroupValue(getDlgRef(dialog), kSubstRowGroups[row]);
}

// Menu values count from 1, and the first entry is selected when current is not in the list. An
// empty list still gets one placeholder entry, for which nexObjAtMenuValue returns null.
int makeNexObjDlgPopupMenu(DlgInfo* dialog, int item, NexObj* head, const NexObj* current) {
    std::vector<const char*> names;
    int selected = 1;
    for (NexObj* p = head; p != nullptr; p = p->next) {
        names.push_back(p->name);
        if (p == current) selected = int(names.size());
    }
    if (names.empty()) names.push_back("none defined");
    if (initDlgPopupMenu(getDlgRef(dialog), item, names.data(), int(names.size())) != 0) return 1;
    setDlgPopupMenuValue(getDlgRef(dialog), item, selected);
    return 0;
}

// Counts down from a value starting at 1, so 2 gives the second object. Zero or a value past the
// end gives null.
NexObj* nexObjAtMenuValue(NexObj* head, int value) {
    for (NexObj* p = head; p != nullptr; p = p->next)
        if (--value == 0) return p;
    return nullptr;
}

void treeRowText(uint32_t index, char* buffer, int size) {
    // Trees without names of their own (found by a search, say) are listed
    // by the program's default names rather than by bare slot numbers.
    const char* name = treeBufHasNames(getMainTreeBuffer(nullptr)) ? getStoredTreeNumString(index) : nullptr;
    // Covers both a buffer without names and a tree whose own name is missing or empty.
    if (name == nullptr || name[0] == '\0') name = makeDefaultTreeNumString(index);
    std::snprintf(buffer, size_t(size), "%s", name != nullptr ? name : "");
}

RBSet* allTreesSet() {
    const uint32_t n = numTreesInMainBuffer(nullptr);
    // The set is created with room for at least one member even when the buffer holds no trees.
    // Trees that the filter rejects are left out, and the caller must destroy the set.
    RBSet* all = createSet(n > 0 ? n : 1);
    if (all == nullptr) return nullptr;
    for (uint32_t i = 0; i < n; ++i)
        if (treePassesFilter(i)) addItemToSet(all, i);
    return all;
}

// The dialog's client data must be the address of an RBSet pointer. Returning a reference lets
// callers work with the owner's pointer itself.
RBSet*& dlgTreeSet(DlgInfo* dialog) {
    return *static_cast<RBSet**>(dialog->clientData);
}

int createDlgTreeList(DlgInfo* dialog, int item, uint32_t index) {
    const uint32_t n = numTreesInMainBuffer(nullptr);
    return createDlgList(dialog, item, index, n, n, numberedListCallback, nullptr, nullptr,
                         dlgTreeSet(dialog), treeRowText, 0);
}

void enableDlgTreeListItems(DlgInfo* dialog, int allItem) {
    DlgList* list = getDlgList(dialog, 0);
    // The selection flags are refreshed before they are read: OK needs a selected row, and the
    // select-all item is disabled once nothing is left to select.
    if (list != nullptr) updateSelectionFlags(list);
    enableDlgItem(getDlgRef(dialog), kDlgItemOK, list != nullptr && list->anySelected);
    enableDlgItem(getDlgRef(dialog), allItem, list != nullptr && !list->allSelected);
}

int acceptDlgTreeList(DlgInfo* dialog) {
    DlgList* list = getDlgList(dialog, 0);
    if (list == nullptr || dlgTreeSet(dialog) == nullptr) return 1;
    return makeSetFromDlgList(list, dlgTreeSet(dialog), true) != 0 ? 1 : 0;
}

void dlgTreeListEcho(DlgInfo* dialog) {
    RBSet* all = allTreesSet();
    outputCmdWithListPlusParms(dialog, dlgTreeSet(dialog), all);
    destroySet(all);
}

int handleDlgTreeList(DlgInfo* dialog, int, intptr_t) {
    DlgList* list = getDlgList(dialog, 0);
    // A double click on a row ends the dialog as well as choosing the row.
    if (list != nullptr && list->doubleClicked) dialog->done = true;
    return 0;
}

void initDlgRadioButtonRun(DialogRef dialog, int groupItem, int first, int count) {
    // Holds at most 16 buttons, so the seventeenth entry stays 0 and ends the list, like the
    // closing 0 in the other radio group calls. A larger count is cut to 16.
    int members[17] = {};
    for (int i = 0; i < count && i < 16; ++i)
        members[i] = first + i;
    vInitRadioGroupControl(dialog, groupItem, members);
}

bool readDlgSeed(DlgInfo* dialog, int item, RNGSeed* seed) {
    uint32_t words[4] = {0, 0, 0, 0};
    bool ok = true;
    getDlgSeed(dialog, item, words, &ok);
    // On a failed read the caller's seed is left untouched.
    if (!ok) return false;
    for (int i = 0; i < 4; ++i)
        seed->w[i] = words[i];
    return true;
}

void enablePairedListItems(DlgInfo* dialog, int allFirst, int moveFromFirst, int allSecond,
                           int moveFromSecond) {
    DialogRef ref = getDlgRef(dialog);
    DlgList* first = getDlgList(dialog, 0);
    DlgList* second = getDlgList(dialog, 1);
    if (first == nullptr || second == nullptr) return;
    updateSelectionFlags(first);
    updateSelectionFlags(second);
    // An empty list has nothing to select, so the row count is tested along with the flag.
    enableDlgItem(ref, allFirst, first->rowCount > 0 && !first->allSelected);
    enableDlgItem(ref, moveFromFirst, first->anySelected);
    enableDlgItem(ref, allSecond, second->rowCount > 0 && !second->allSelected);
    enableDlgItem(ref, moveFromSecond, second->anySelected);
    const bool changed = listMembershipModified(second);
    enableDlgItem(ref, kDlgItemOK, changed);
    // Until the second list's membership differs, OK is disabled, so Cancel serves as the default
    // button.
    setDlgDefaultButton(dialog, changed ? kDlgItemOK : kDlgItemCancel);
}

int attachNamesDropdown(DialogRef ref, int item, const std::vector<const char*>& names, int value) {
    MenuRef menu = createDlgMenuFromStringArray(names.data(), int(names.size()));
    if (menu == nullptr || attachDlgDropdownMenu(ref, item, menu) != 0) return 1;
    setDlgDropdownMenuValue(ref, item, value);
    return 0;
}

int attachNexObjNamesDropdown(DialogRef ref, int item, const NexObj* head) {
    std::vector<const char*> names;
    for (const NexObj* o = head; o != nullptr; o = o->next)
        names.push_back(getNexObjName(o));
    if (attachNamesDropdown(ref, item, names) != 0) return 1;
    // An empty list gets a disabled menu here, with no placeholder entry.
    enableDlgItem(ref, item, !names.empty());
    return 0;
}
