/*
 * Runs dialogs from creation to release and keeps the open ones in a stack linked through
 * `enclosing`. A modal run builds the record, window data and platform window, pushes the dialog,
 * hands control to the platform loop, then pops and frees it. While the loop runs, item commands,
 * validation and closing come back through functions here, which turn them into numbered handler
 * messages in a fixed order. The pane, menu and entry-filter helpers work on the same record, and
 * menu attachment finds it through the stack, so a dialog must be pushed before menus are
 * attached.
 */
#include "zek/gui/dialogs.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/base/vector.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/cursors.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/window_records.h"
#include "zek/io/output.h"
#include "zek/io/sounds.h"

namespace {

// Shared by the menus built from string arrays, so the id cannot tell one of them from another.
constexpr int kDlgMenuId = 255;

// Head of the stack; null when no dialog is on it. The records are linked through `enclosing`,
// innermost first.
DlgInfo* gTopDialog = nullptr;
bool gSuppressDlgEvents = false;
char gDefaultFileName[64] = "vorn_dialogs";

// The dialog whose platform reference is dialogRef, searched down the stack.
DlgInfo* findDialog(DialogRef dialogRef) {
    // Walks from the innermost dialog outwards. A modeless dialog is found only after pushDialog,
    // because createModelessDlg does not put it on the stack.
    for (DlgInfo* d = gTopDialog; d != nullptr; d = d->enclosing)
        if (d->dialogRef == dialogRef) return d;
    return nullptr;
}

// Frees everything the framework made for the dialog and the record itself.
void freeDialog(DlgInfo* dialog) {
    // Also serves half-built dialogs, so the window, its record and the saved options may still be
    // null here.
    if (dialog == nullptr) return;
    disposeDlgLists(dialog);
    destroyDlgMenus(dialog);
    dialog->savedParams = destroyCmdParamList(dialog->savedParams);
    if (dialog->dialogRef != nullptr) {
        // Clears the window's user data while the window still exists. The window record is freed
        // only after the window has been disposed of.
        if (WindowRef window = getDlgWindowRef(dialog->dialogRef)) setWindowUserData(window, nullptr);
        disposeDlgWindow(dialog);
        dialog->dialogRef = nullptr;
    }
    dialog->windowInfo = freeWindowInfo(dialog->windowInfo);
    deallocBlock(dialog);
}

// Appends the menu reference to the dialog's vector, from which destroyDlgMenus later destroys it.
// Returns 1 when there is no dialog, menu or vector, or when the append fails.
int recordMenu(DlgInfo* dialog, MenuRef menu) {
    if (dialog == nullptr || menu == nullptr || dialog->menus == nullptr) return 1;
    return appendElementToVector(&menu, dialog->menus) != nullptr ? 0 : 1;
}

// Item ranges are inclusive at both ends, and the first matching pane wins. Gives -1 for an item
// outside the ranges, such as a button shared by all panes, and for a dialog without panes.
int paneOfItem(const DlgPaneInfo* panes, int item) {
    if (panes == nullptr) return -1;
    for (int p = 0; p < panes->paneCount; ++p)
        if (item >= panes->panes[p].firstItem && item <= panes->panes[p].lastItem) return p;
    return -1;
}

} // namespace

void destroyDlgMenus(DlgInfo* dialog) {
    if (dialog->menus == nullptr) return;
    for (uint32_t i = 0; i < numVectorElements(dialog->menus); ++i) {
        MenuRef* slot = static_cast<MenuRef*>(getVectorElement(dialog->menus, i));
        if (slot != nullptr && *slot != nullptr) destroyMenu(slot);
    }
    dialog->menus = destroyVector(dialog->menus);
}

// ---- running dialogs ------------------------------------------------------------------

int sendDlgMessage(DlgInfo* dialog, int message, intptr_t argument) {
    // Without a handler the answer is 0, which callers read as consent: creation goes on and
    // validation passes.
    if (dialog == nullptr || dialog->handler == nullptr) return 0;
    return dialog->handler(dialog, message, argument);
}

// Each failure after the record exists sends message 9 before freeing it, so a handler can get
// message 9 without ever having seen message 1. If the record itself cannot be allocated, no
// message is sent at all.
int myModalDialog(const char* windowName, const char* commandName, DlgHandlerFxn handler,
                  const DlgItemCmd* itemCmds, uint32_t itemCmdCount, int32_t optionListId, uint32_t listCount,
                  int defaultItem, int cancelItem, const DlgHelpInfo* help, DlgPaneInfo* panes,
                  uint32_t windowKind, uint32_t dialogFlags, void* clientData) {
    // The block must come back zeroed: fields not assigned below, such as dialogRef, are read by
    // freeDialog if a later step fails.
    auto* dialog = static_cast<DlgInfo*>(allocBlock(sizeof(DlgInfo)));
    if (dialog == nullptr) return 1;
    dialog->windowName = windowName;
    dialog->commandName = commandName;
    dialog->handler = handler;
    dialog->itemCmds = itemCmds;
    dialog->itemCmdCount = itemCmdCount;
    dialog->optionListId = optionListId;
    dialog->listCount = listCount;
    dialog->defaultItem = static_cast<int16_t>(defaultItem);
    dialog->cancelItem = static_cast<int16_t>(cancelItem);
    // The help data is copied, but the pane table and the item table are kept by pointer. They
    // must outlive the dialog, and pane switches write the current pane and focus items into the
    // caller's pane table.
    if (help != nullptr) dialog->helpInfo = *help;
    dialog->paneInfo = panes;
    dialog->windowKind = windowKind;
    dialog->flags = dialogFlags;
    dialog->clientData = clientData;
    dialog->echoFxn = stdShowEquivalentCmd;
    dialog->enclosing = gTopDialog;
    dialog->menus = createVector(4, 0, sizeof(MenuRef), 0, nullptr);
    if (dialog->menus == nullptr) {
        sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
        freeDialog(dialog);
        return 1;
    }

    // Sent before the option values are saved, so whatever the handler changes in them here
    // belongs to the saved state and is not undone by Cancel.
    if (sendDlgMessage(dialog, kDlgMsgPrepare, 0) != 0) {
        sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
        freeDialog(dialog);
        return 1;
    }
    // Option list 0 is valid; only a negative id means that nothing is saved.
    if (optionListId >= 0) {
        dialog->savedParams = allocAndSaveParamVals(optionListId);
        if (dialog->savedParams == nullptr) {
            sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
            freeDialog(dialog);
            return 1;
        }
    }
    if (listCount > 0) {
        dialog->lists = static_cast<DlgList**>(allocArray(sizeof(DlgList*), listCount));
        if (dialog->lists == nullptr) {
            sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
            freeDialog(dialog);
            return 1;
        }
    }

    dialog->windowInfo =
        createWindowInfo(windowKind, windowKind != 0 ? kWinFlagKindDialog : kWinFlagPlainDialog, nullptr);
    if (dialog->windowInfo == nullptr) {
        sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
        freeDialog(dialog);
        return 1;
    }
    // Links the window record back to the dialog before the platform window is made, so the link
    // is in place during its creation.
    dialog->windowInfo->dialog = dialog;
    showWaitingCursor();
    if (createDlgNative(dialog, windowName) != 0) {
        sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
        freeDialog(dialog);
        forceCursorUpdate();
        return 1;
    }

    // Pushed only once the window exists, so the failure paths above have nothing to pop. The
    // parent is disabled after the push and re-enabled before the pop, so both calls see this
    // dialog on top.
    gTopDialog = dialog;
    disableParentDlg();
    showStandardCursor();
    const int result = runModalDlgLoop(dialog);
    reenableParentDlg();
    gTopDialog = dialog->enclosing;
    freeDialog(dialog);
    forceCursorUpdate();
    return result;
}

// Runs while the record is still alive, since myModalDialog frees it after the loop returns.
// Handlers may therefore use the dialog in message 9, and the echo can still read the saved
// options.
int finishModalDialog(DlgInfo* dialog) {
    int result;
    if (dialog->cancelled) {
        // Restores the options before message 8, so the handler undoes its side effects with the
        // old values already in place.
        if (dialog->savedParams != nullptr) restoreCmdParamVals(dialog->savedParams);
        sendDlgMessage(dialog, kDlgMsgCancel, 0);
        cancelPendingOutput();
        result = -1;
    } else {
        // On the OK button's path dlgOKAllowed has already sent this message with argument 1, so
        // handlers must tolerate reading the controls twice. The echo below follows message 7
        // whatever its result.
        sendDlgMessage(dialog, kDlgMsgControlChanged, 1);
        result = sendDlgMessage(dialog, kDlgMsgOK, 0);
        if (dialog->echoFxn != nullptr) dialog->echoFxn(dialog);
    }
    sendDlgMessage(dialog, kDlgMsgCleanUp, 0);
    return result;
}

int handleUserDialogCmd(int commandId, DlgInfo* dialog) {
    if (dialog == nullptr) return 0;
    // Narrowed to 16 bits to match the table's item type: command 65537 becomes 1 and runs the OK
    // entry.
    const auto id = static_cast<int16_t>(commandId);
    for (uint32_t i = 0; i < dialog->itemCmdCount; ++i) {
        const DlgItemCmd& cmd = dialog->itemCmds[i];
        if (cmd.item != id) continue;
        // The first entry with the id is used. An entry without a handler still leads to message
        // 5, which is enough for controls that only need their value read.
        const int result = cmd.handler != nullptr ? cmd.handler(dialog, cmd.item, cmd.parameter) : 0;
        sendDlgMessage(dialog, kDlgMsgControlChanged, 0);
        return result;
    }
    return 0;
}

// Reads the controls before validating, so message 6 judges what is now in the fields rather than
// older values.
bool dlgOKAllowed(DlgInfo* dialog) {
    sendDlgMessage(dialog, kDlgMsgControlChanged, 1);
    return sendDlgMessage(dialog, kDlgMsgValidate, 0) == 0;
}

// Sends no message 5 itself: handleUserDialogCmd has just sent one after the item handler. A
// refusal clears `done`, so the next item command does not try to close the dialog again.
bool dlgDoneAllowed(DlgInfo* dialog) {
    if (!dialog->done) return false;
    if (sendDlgMessage(dialog, kDlgMsgValidate, 0) != 0) {
        dialog->done = false;
        return false;
    }
    return true;
}

// With no handler set, no messages are sent, even on failure. The dialog is not put on the stack;
// the caller does that with pushDialog if it is needed.
DlgInfo* createModelessDlg(const char* windowName, uint32_t listCount, int defaultItem, int cancelItem,
                           DlgPaneInfo* panes, uint32_t windowKind) {
    auto* dialog = static_cast<DlgInfo*>(allocBlock(sizeof(DlgInfo)));
    if (dialog == nullptr) return nullptr;
    dialog->windowName = windowName;
    dialog->optionListId = -1;
    dialog->listCount = listCount;
    dialog->defaultItem = static_cast<int16_t>(defaultItem);
    dialog->cancelItem = static_cast<int16_t>(cancelItem);
    dialog->paneInfo = panes;
    dialog->windowKind = windowKind;
    dialog->flags = kDlgFlagRememberLoc;
    dialog->menus = createVector(4, 0, sizeof(MenuRef), 0, nullptr);
    if (listCount > 0) dialog->lists = static_cast<DlgList**>(allocArray(sizeof(DlgList*), listCount));
    dialog->windowInfo =
        createWindowInfo(windowKind, windowKind != 0 ? kWinFlagKindDialog : kWinFlagPlainDialog, nullptr);
    if (dialog->menus == nullptr || (listCount > 0 && dialog->lists == nullptr) ||
        dialog->windowInfo == nullptr ||
        (dialog->windowInfo->dialog = dialog, createDlgNative(dialog, windowName) != 0)) {
        freeDialog(dialog);
        return nullptr;
    }
    if (WindowRef window = getDlgWindowRef(dialog->dialogRef))
        dialog->windowInfo->rect = getCurrentWindowRect(window);
    return dialog;
}

DlgInfo* destroyDlg(DlgInfo* dialog) {
    if (dialog == nullptr) return nullptr;
    // Moves the stack head off this record before it is freed.
    if (gTopDialog == dialog) gTopDialog = dialog->enclosing;
    freeDialog(dialog);
    return nullptr;
}

void showDlg(DlgInfo* dialog) {
    if (WindowRef window = getDlgInfoWindowRef(dialog)) showWindow(window);
    showStandardCursor();
}

DialogRef getDlgRef(DlgInfo* dialog) {
    return dialog != nullptr ? dialog->dialogRef : nullptr;
}

WindowRef getDlgInfoWindowRef(DlgInfo* dialog) {
    return dialog != nullptr && dialog->dialogRef != nullptr ? getDlgWindowRef(dialog->dialogRef) : nullptr;
}

DlgInfo* topDialog() {
    return gTopDialog;
}

void pushDialog(DlgInfo* dialog) {
    if (dialog == nullptr) return;
    dialog->enclosing = gTopDialog;
    gTopDialog = dialog;
}

// Does nothing unless the dialog is on top, so nested dialogs must be popped in the reverse order
// of their pushes.
void popDialog(DlgInfo* dialog) {
    if (dialog != nullptr && gTopDialog == dialog) gTopDialog = dialog->enclosing;
}

void setDlgFlags(DlgInfo* dialog, uint32_t bits) {
    if (dialog != nullptr) dialog->flags |= bits;
}

// Returning the old value lets nested users put back what they found instead of switching events
// on too early.
bool suppressDlgEvents(bool flag) {
    const bool previous = gSuppressDlgEvents;
    gSuppressDlgEvents = flag;
    return previous;
}

bool dlgEventsSuppressed() {
    return gSuppressDlgEvents;
}

void setResizeDlgFxn(DlgInfo* dialog, DlgResizeFxn fxn) {
    if (dialog != nullptr) dialog->resizeFxn = fxn;
}

void dlgWindowResized(DlgInfo* dialog) {
    if (dialog != nullptr && dialog->resizeFxn != nullptr) dialog->resizeFxn(dialog);
}

// Item 0 only changes the record; the platform's default button stays as it was.
void setDlgDefaultButton(DlgInfo* dialog, int item) {
    if (dialog == nullptr) return;
    if (item != 0) setDlgDefaultButtonNative(dialog, item);
    dialog->defaultItem = static_cast<int16_t>(item);
}

DlgHelpInfo setDlgHelpInfo(const char* topic, int item) {
    return DlgHelpInfo{topic, static_cast<int16_t>(item)};
}

// ---- the echo ------------------------------------------------------------------------------

void stdShowEquivalentCmd(DlgInfo* dialog) {
    if (dialog == nullptr || dialog->commandName == nullptr) return;
    outputMenuCmdEquiv(dialog->savedParams, dialog->commandName, (dialog->flags & kDlgFlagNoSemicolon) != 0,
                       (dialog->flags & kDlgFlagSlashOptions) ? '/' : 0);
}

// The name goes out through startMenuCmdEquiv, so null is passed in its place below. The "/" is
// used here whether or not flag 8 is set.
void outputCmdWithListPlusParms(DlgInfo* dialog, const RBSet* members, const RBSet* fullSet) {
    if (dialog == nullptr) return;
    startMenuCmdEquiv(dialog->commandName);
    if (members != nullptr && (fullSet == nullptr || !areSetsEqual(members, fullSet))) {
        myputs(" ");
        outputSetMembers(members, nullptr, -1, nullptr, nullptr, nullptr, 0, 1);
    }
    outputMenuCmdEquiv(dialog->savedParams, nullptr, (dialog->flags & kDlgFlagNoSemicolon) != 0, '/');
}

// ---- panes -------------------------------------------------------------------------------

void showCurrentDlgPane(DlgInfo* dialog) {
    DlgPaneInfo* panes = dialog != nullptr ? dialog->paneInfo : nullptr;
    if (panes == nullptr) return;
    for (int p = 0; p < panes->paneCount; ++p)
        if (p != panes->currentPane) showDlgPaneItems(dialog, p, false);
    showDlgPaneItems(dialog, panes->currentPane, true);
}

void changeDlgPane(DlgInfo* dialog, int pane, int focusItem) {
    DlgPaneInfo* panes = dialog != nullptr ? dialog->paneInfo : nullptr;
    if (panes == nullptr || pane < 0 || pane >= panes->paneCount) return;
    if (focusItem != 0) {
        setDlgItemFocus(dialog->dialogRef, focusItem);
        panes->panes[pane].focusItem = static_cast<int16_t>(focusItem);
    }
    // The tab is selected even when the pane is already current, which keeps the control in step;
    // the return below skips only the hiding and showing.
    setActiveDlgPane(dialog, pane);
    if (pane == panes->currentPane) return;
    const int old = panes->currentPane;
    // Remembers the old pane's focused field before its items are hidden. With items 10 to 19 in
    // pane 0 and the focus in 12, switching to pane 1 stores 12, and coming back with focusItem 0
    // focuses 12 again.
    if (const int focused = getActiveDlgEditTextItem(dialog);
        focused != 0 && paneOfItem(panes, focused) == old)
        panes->panes[old].focusItem = static_cast<int16_t>(focused);
    showDlgPaneItems(dialog, old, false);
    showDlgPaneItems(dialog, pane, true);
    panes->currentPane = static_cast<int16_t>(pane);
    if (focusItem == 0 && panes->panes[pane].focusItem != 0)
        setDlgItemFocus(dialog->dialogRef, panes->panes[pane].focusItem);
}

int swapDlgPanes(DlgInfo* dialog, int, intptr_t) {
    if (dialog == nullptr || dialog->paneInfo == nullptr) return 0;
    // The tab control already holds the new pane while currentPane still holds the old one;
    // changeDlgPane works from that difference.
    changeDlgPane(dialog, getActiveDlgPane(dialog), 0);
    return 0;
}

void setActiveTextItem(DlgInfo* dialog, int item) {
    if (dialog == nullptr) return;
    selectDlgTextItem(dialog->dialogRef, item);
    const int pane = paneOfItem(dialog->paneInfo, item);
    if (pane >= 0) dialog->paneInfo->panes[pane].focusItem = static_cast<int16_t>(item);
}

// ---- controls with menus --------------------------------------------------------------------

MenuRef createDlgMenuFromStringArray(const char* const* strings, int count) {
    MenuRef menu = createMenuNative(kDlgMenuId, nullptr);
    if (menu == nullptr) return nullptr;
    for (int i = 0; i < count; ++i)
        if (appendItemToMenu(menu, strings[i] != nullptr ? strings[i] : "", 0) != 0) {
            destroyMenu(&menu);
            return nullptr;
        }
    return menu;
}

int initDlgPopupMenu(DialogRef dialogRef, int item, const char* const* strings, int count) {
    MenuRef menu = createDlgMenuFromStringArray(strings, count);
    if (menu == nullptr) return 1;
    if (attachDlgPopupMenu(dialogRef, item, menu) != 0) {
        destroyMenu(&menu);
        return 1;
    }
    return 0;
}

int attachDlgPopupMenu(DialogRef dialogRef, int item, MenuRef menu) {
    // Fails before reaching the platform when dialogRef belongs to no dialog on the stack, since
    // there would be no record to own the menu.
    if (menu == nullptr || recordMenu(findDialog(dialogRef), menu) != 0) return 1;
    return attachDlgMenuNative(dialogRef, item, menu, false);
}

int attachDlgDropdownMenu(DialogRef dialogRef, int item, MenuRef menu) {
    if (menu == nullptr || recordMenu(findDialog(dialogRef), menu) != 0) return 1;
    return attachDlgMenuNative(dialogRef, item, menu, true);
}

MenuRef getDlgPopupMenuRef(DialogRef dialogRef, int item) {
    return getDlgMenuRef(dialogRef, item, false);
}

void setDlgDropdownMenuValue(DialogRef dialogRef, int item, int value) {
    MenuRef menu = getDlgMenuRef(dialogRef, item, true);
    if (menu != nullptr)
        for (int row = 1; row <= countMenuItems(menu); ++row)
            checkMenuItem(menu, row, row == value);
    setDlgDropdownMenuValueNative(dialogRef, item, value);
}

// `values` must point to an array of the type that `kind` implies; a kind other than strings or
// plain integers is read as 16-bit hundredths.
void initDlgComboBox(DialogRef dialogRef, int item, const void* values, int count, int kind) {
    char text[64];
    for (int i = 0; i < count; ++i) {
        switch (kind) {
        case kComboStrings:
            appendComboBoxItem(dialogRef, item, static_cast<const char* const*>(values)[i]);
            // Goes to the next entry, bypassing the append after the switch, which is for the
            // formatted numbers.
            continue;
        case kComboInt16:
            std::snprintf(text, sizeof text, "%d", static_cast<const int16_t*>(values)[i]);
            break;
        default:
            formatDecimalValue(static_cast<const int16_t*>(values)[i], text, sizeof text);
            break;
        }
        appendComboBoxItem(dialogRef, item, text);
    }
}

void initDlgRadioButtonGroup(DialogRef dialogRef, bool /*alreadyGrouped*/, int groupItem, int firstMember,
                             ...) {
    // Every platform here builds its groups from the list.
    std::vector<int> members{firstMember};
    va_list args;
    va_start(args, firstMember);
    // The closing 0 is stored too, because the platform call gets no count. Members 11, 12, 0 give
    // {11, 12, 0}; a first member of 0 gives {0} and reads no further arguments.
    for (int m = firstMember; m != 0;) {
        m = va_arg(args, int);
        members.push_back(m);
    }
    va_end(args);
    vInitRadioGroupControl(dialogRef, groupItem, members.data());
}

// ---- entry filters --------------------------------------------------------------------------

int forceValidEntry(DlgInfo* dialog, int item, int numberKind) {
    char text[kDlgTextSize];
    if (getDlgEditText(dialog->dialogRef, item, text, sizeof text, true) == nullptr) return 0;
    // A field holding only blanks is empty once stripped, so it is accepted.
    if (text[0] == '\0' || isNumValid(text, numberKind)) return 0;
    // Remove the character typed last (the one before the caret) from the
    // unstripped text.
    char raw[kDlgTextSize];
    getDlgEditText(dialog->dialogRef, item, raw, sizeof raw, false);
    eraseCharAtSelection(dialog, item, raw, true);
    return 1;
}

// The test follows the filter, so typing "x" into an empty field removes it and leaves the box
// alone. Emptying the field never clears the box.
int handleUnsignedCheckbox(DlgInfo* dialog, int editItem, int checkItem) {
    forceValidEntry(dialog, editItem, kEntryUnsigned);
    if (!isDlgEditTextEmpty(dialog, editItem)) checkDlgItem(dialog->dialogRef, checkItem, true);
    return 0;
}

int handleFloatCheckbox(DlgInfo* dialog, int editItem, int checkItem) {
    forceValidEntry(dialog, editItem, kEntryReal);
    if (!isDlgEditTextEmpty(dialog, editItem)) checkDlgItem(dialog->dialogRef, checkItem, true);
    return 0;
}

// Resets the stack head without freeing any records, so it belongs before the first dialog opens.
// A null name is stored as empty, and a long one is cut to 63 characters.
int zek_initializeDialogs(const char* defaultFileName) {
    gTopDialog = nullptr;
    gSuppressDlgEvents = false;
    std::snprintf(gDefaultFileName, sizeof gDefaultFileName, "%s",
                  defaultFileName != nullptr ? defaultFileName : "");
    return 0;
}

const char* defaultDialogFileName() {
    return gDefaultFileName;
}
