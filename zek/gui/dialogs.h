// The dialog framework: every dialog of the program is run by myModalDialog
// (or, for the few modeless ones, made by createModelessDlg) and driven by one
// handler function that receives numbered messages.
//
// A dialog is an opening function, a handler, a static table that binds item
// numbers to item commands (DlgItemCmd), and optionally an echo function.  An
// item's number is also the command id its control sends; item 1 is OK and
// item 2 Cancel.  The framework owns the DlgInfo, the stack of open dialogs,
// the panes, the Help reference, the menus attached to controls, the saving
// of a command's option values when the dialog opens and their restoring on
// Cancel, and the echo of the equivalent command after OK.  The window comes
// from the platform (platform_dialogs.h).  Dialogs run on the main thread.
//
// Handler messages (argument 0 unless stated):
//   0 before anything is created: non-zero, the dialog is not shown;
//   1 the window and its controls exist, initialise them: non-zero closes it;
//   2 the dialog has just been shown;
//   3 the option values were replaced from outside (Change Defaults);
//   4 set the controls from the current values;
//   5 argument 0: a control changed; argument 1: OK was chosen, or Change
//     Defaults is about to open: read the controls into the values;
//   6 validate before closing as OK: non-zero keeps the dialog open;
//   7 closed with OK: run the action; the result is the dialog's;
//   8 closed with Cancel: undo side effects;
//   9 always last: free what the handler allocated.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

struct CmdParamList;
struct RBSet;
struct Vector;

enum DlgMessage : int {
    kDlgMsgPrepare = 0,
    kDlgMsgInit = 1,
    kDlgMsgShown = 2,
    kDlgMsgValuesReplaced = 3,
    kDlgMsgSetControls = 4,
    kDlgMsgControlChanged = 5,
    kDlgMsgValidate = 6,
    kDlgMsgOK = 7,
    kDlgMsgCancel = 8,
    kDlgMsgCleanUp = 9,
};

// Item numbers every dialog shares.
constexpr int kDlgItemOK = 1;
constexpr int kDlgItemCancel = 2;

// Dialog flags (setDlgFlags ORs them in).
constexpr uint32_t kDlgFlagRememberLoc = 2;    // placed at its kind's remembered location, kept on screen
constexpr uint32_t kDlgFlagNoSemicolon = 4;    // the echo ends without ";"
constexpr uint32_t kDlgFlagSlashOptions = 8;   // the echo puts "/" before the options
constexpr uint32_t kDlgFlagCancelKeys = 0x40;  // Escape and Command-period close the dialog
constexpr uint32_t kDlgFlagKeepPlace = 0x80;   // left where its definition places it
constexpr uint32_t kDlgFlagColouredBg = 0x100; // drawn on a coloured background

using DlgHandlerFxn = int (*)(DlgInfo* dialog, int message, intptr_t argument);
using DlgItemFxn = int (*)(DlgInfo* dialog, int item, intptr_t parameter);
using DlgEchoFxn = void (*)(DlgInfo* dialog);
using DlgResizeFxn = void (*)(DlgInfo* dialog);

// One bound control: its item number (also its command id), its handler (or
// none) and a parameter passed back unchanged.
struct DlgItemCmd {
    int16_t item;
    DlgItemFxn handler;
    intptr_t parameter;
};

// One pane of a tabbed dialog: its items and the item that had the focus
// last in it.
struct DlgPaneRange {
    int16_t firstItem;
    int16_t lastItem;
    int16_t focusItem;
};
struct DlgPaneInfo {
    DlgPaneRange* panes;
    int16_t paneCount;
    int16_t currentPane; // 0-based
    int16_t tabItem;     // the tab control
};

struct DlgHelpInfo {
    const char* topic; // help anchor, or null
    int16_t item;      // the Help button, or 0
};

struct DlgInfo {
    DialogRef dialogRef;        // the platform dialog (createDlgNative)
    WindowInfo* windowInfo;     // the record of the dialog window; its dialog is this one
    DlgInfo* enclosing;         // the dialog on top of the stack when this one opened
    uint32_t itemCmdCount;      // entries of itemCmds
    const DlgItemCmd* itemCmds; // the caller's table, kept alive by the caller
    int16_t defaultItem;
    int16_t cancelItem;
    CmdParamList* savedParams; // option values at opening, or null
    DlgHandlerFxn handler;
    const char* commandName; // for the echo; null: no echo
    DlgEchoFxn echoFxn;      // default stdShowEquivalentCmd; null: no echo
    DlgResizeFxn resizeFxn;
    DlgPaneInfo* paneInfo; // or null
    DlgHelpInfo helpInfo;
    uint32_t listCount;
    DlgList** lists;      // listCount slots
    Vector* menus;        // the menus attached to controls (MenuRef each), destroyed with the dialog
    void* clientData;     // the caller's pointer, passed through
    int32_t optionListId; // -1 for none
    bool done;            // an item handler asks to finish as if OK were chosen
    bool ready;           // the controls hold the values (cleared while they are being refilled)
    bool cancelled;
    uint32_t flags;
    const char* windowName; // the definition's name
    uint32_t windowKind;    // 0 for a plain dialog
};

// ---- running dialogs --------------------------------------------------------------

// Runs a modal dialog: the result of message 7 after OK, -1 after Cancel, 1
// when the dialog was not shown (no memory, message 0 or 1 refused, window
// not found).  windowKind 0 marks its window record as a plain dialog.
int myModalDialog(const char* windowName, const char* commandName, DlgHandlerFxn handler,
                  const DlgItemCmd* itemCmds, uint32_t itemCmdCount, int32_t optionListId, uint32_t listCount,
                  int defaultItem, int cancelItem, const DlgHelpInfo* help, DlgPaneInfo* panes,
                  uint32_t windowKind, uint32_t dialogFlags, void* clientData);
// Called by the platform loop once the modal loop has ended: Cancel restores
// the saved option values, sends message 8 and discards any unfinished
// output line (-1); otherwise messages 5 (argument 1) and 7, whose answer is
// the result, then the echo.  Message 9 in both cases.
int finishModalDialog(DlgInfo* dialog);
// Runs the item handler bound to commandId (compared as 16 bits), then sends
// message 5 with argument 0; returns the handler's result.  An id with no
// entry does nothing and returns 0.
int handleUserDialogCmd(int commandId, DlgInfo* dialog);

// The OK path of a platform loop: message 5 (argument 1), then message 6;
// true when the dialog may close (the platform then ends its loop with the
// cancelled flag clear).
bool dlgOKAllowed(DlgInfo* dialog);
// The done flag after an item command: message 6; true when the dialog
// closes as OK, else the flag is cleared and false returned.
bool dlgDoneAllowed(DlgInfo* dialog);

// A modeless dialog: no handler, no item table, no option list, flag 2; its
// window made and its rectangle recorded.  Null when it cannot be made.
DlgInfo* createModelessDlg(const char* windowName, uint32_t listCount, int defaultItem, int cancelItem,
                           DlgPaneInfo* panes, uint32_t windowKind);
// Frees the lists, menus, option list, window record and window.  Null
// accepted; returns null.
DlgInfo* destroyDlg(DlgInfo* dialog);
// Shows the window and the arrow cursor.
void showDlg(DlgInfo* dialog);

DialogRef getDlgRef(DlgInfo* dialog);
// The dialog's window, or null without a platform dialog.
WindowRef getDlgInfoWindowRef(DlgInfo* dialog);
// The dialog on top of the stack, or null.
DlgInfo* topDialog();
// Pushes and pops a dialog that the framework does not run itself (file
// dialogs' panels).
void pushDialog(DlgInfo* dialog);
void popDialog(DlgInfo* dialog);
// Destroys the menus recorded for a dialog's pop-ups and drop-downs, and
// their list.
void destroyDlgMenus(DlgInfo* dialog);

void setDlgFlags(DlgInfo* dialog, uint32_t bits);
// Suppresses dialog events around a lengthy computation inside a dialog:
// clicks beep, a cancel key sets the interrupt flag.  Returns the previous
// value.
bool suppressDlgEvents(bool flag);
bool dlgEventsSuppressed();
void setResizeDlgFxn(DlgInfo* dialog, DlgResizeFxn fxn);
// Called by the platform after the user resized the dialog's window: runs
// the dialog's resize function, if it has one.
void dlgWindowResized(DlgInfo* dialog);
// Makes a non-zero item the platform default button; records it either way.
void setDlgDefaultButton(DlgInfo* dialog, int item);
DlgHelpInfo setDlgHelpInfo(const char* topic, int item);
// Sends a message to the dialog's handler (0 without one).
int sendDlgMessage(DlgInfo* dialog, int message, intptr_t argument);

// ---- the echo ------------------------------------------------------------------------

// The default echo: the equivalent command with the options changed since
// the dialog opened (no ";" with flag 4, "/" before the options with flag 8).
void stdShowEquivalentCmd(DlgInfo* dialog);
// The echo of a command that takes a list: the command name, the members of
// the set in range notation unless it equals the full set (or none is
// given), then the changed options after "/".
void outputCmdWithListPlusParms(DlgInfo* dialog, const RBSet* members, const RBSet* fullSet);

// ---- panes ---------------------------------------------------------------------------

// Shows the items of the current pane and hides those of the others.
void showCurrentDlgPane(DlgInfo* dialog);
// Switches to pane (selecting its tab); a non-zero item is focused and
// recorded as its pane's last focused item.
void changeDlgPane(DlgInfo* dialog, int pane, int focusItem);
// The item handler of the tab control.
int swapDlgPanes(DlgInfo* dialog, int item, intptr_t parameter);
// Focuses an edit item and records it as its pane's last focused item.
void setActiveTextItem(DlgInfo* dialog, int item);

// ---- controls with menus --------------------------------------------------------------

// A menu (id 255) from count strings, recorded in the dialog's menu list and
// attached as a pop-up: 0, or 1.
int initDlgPopupMenu(DialogRef dialogRef, int item, const char* const* strings, int count);
int attachDlgPopupMenu(DialogRef dialogRef, int item, MenuRef menu);
int attachDlgDropdownMenu(DialogRef dialogRef, int item, MenuRef menu);
MenuRef createDlgMenuFromStringArray(const char* const* strings, int count);
MenuRef getDlgPopupMenuRef(DialogRef dialogRef, int item);
// Check-marks row value of the drop-down's menu (unchecking the others) and
// sets the control's value.
void setDlgDropdownMenuValue(DialogRef dialogRef, int item, int value);

// Combo-box kinds of initDlgComboBox.
enum ComboValueKind : int { kComboStrings = 0, kComboInt16 = 1, kComboHundredths = 2 };
// Appends count entries: strings, 16-bit integers in decimal, or 16-bit
// hundredths written as decimals.
void initDlgComboBox(DialogRef dialogRef, int item, const void* values, int count, int kind);

// Makes the listed buttons one radio group represented by groupItem; the
// members end with 0.  With alreadyGrouped a platform whose definitions
// define their groups does nothing.
void initDlgRadioButtonGroup(DialogRef dialogRef, bool alreadyGrouped, int groupItem, int firstMember, ...);

// ---- entry filters ----------------------------------------------------------------------

// Number kinds of forceValidEntry.
constexpr int kEntryUnsigned = 0;
constexpr int kEntryReal = 1;
// When the item's text is not empty and not a valid number of the kind:
// removes the character before the caret, beeps, moves the caret back one
// place and returns 1; else 0.
int forceValidEntry(DlgInfo* dialog, int item, int numberKind);
// The same filter, then the check box is turned on when the field is not
// empty.  Both return 0.
int handleUnsignedCheckbox(DlgInfo* dialog, int editItem, int checkItem);
int handleFloatCheckbox(DlgInfo* dialog, int editItem, int checkItem);

// Empties the dialog stack and records the default definition file's name.
int zek_initializeDialogs(const char* defaultFileName);
const char* defaultDialogFileName();
