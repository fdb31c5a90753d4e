// The platform contract, second part: dialogs, their controls and lists.
//
// The dialog framework (dialogs.h), the typed accessors and lists
// (dialog_controls.h) and every dialog handler call these.  The rules of
// platform_app.h hold; none of these forwards itself: dialogs run on the main
// thread.  A dialog reference is the handle getDlgRef returns for a DlgInfo;
// a control is addressed by the dialog reference and its item number in the
// dialog's definition.  Item 1 is OK and item 2 Cancel in every dialog.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

// ---- the font dialog ---------------------------------------------------------------

// A font as the font dialog shows and returns it.
struct FontChoice {
    char name[256];
    int size; // points
    bool bold;
    bool italic;
};
using FontApplyFxn = void (*)(const FontChoice& font, void* data);

// The system's font dialog over parent, opened on choice.  Each font the user
// applies while the dialog stays open (its Apply button, or a pick in a
// floating font panel) goes to apply with data; OK stores the font in choice
// and returns 0, Cancel returns 1 and leaves choice as it was.
int runFontDlg(WindowRef parent, FontChoice* choice, FontApplyFxn apply, void* data);

// ---- dialogs --------------------------------------------------------------------

// Creates the dialog window from the definition named windowName, installs
// its event handling and gives every control of the dialog's item table its
// item number as command id (the Help button the help command).  Dialog flag
// 2 restores the remembered location of the dialog's window kind and keeps it
// on screen; 0x100 paints the coloured background.  0, or 1 when the window
// cannot be made.
int createDlgNative(DlgInfo* dialog, const char* windowName);
// Message 1 (non-zero: message 9, result 1), message 4, the panes (tab value
// = current pane + 1, the current pane shown), show, message 2, the modal
// loop with the event rules of the dialog framework, then finishModalDialog,
// whose result is returned.
int runModalDlgLoop(DlgInfo* dialog);
void disposeDlgWindow(DlgInfo* dialog);
WindowRef getDlgWindowRef(DialogRef dialog);
ControlRef getDlgControl(DialogRef dialog, int item);
// Around a nested modal dialog.
void disableParentDlg();
void reenableParentDlg();
void setDlgDefaultButtonNative(DlgInfo* dialog, int item);
// Clicks the default item as the user would.
void simulateOKButtonClick(DlgInfo* dialog);
// Briefly highlights an enabled button.
void invertDlgButton(DialogRef dialog, int item);
ControlRef controlWithKeyboardFocus(DlgInfo* dialog);
void setActiveDlgPane(DlgInfo* dialog, int pane); // 0-based
int getActiveDlgPane(DlgInfo* dialog);
void showDlgPaneItems(DlgInfo* dialog, int pane, bool show);
// The focused edit field (0: none).
int getActiveDlgEditTextItem(DlgInfo* dialog);
// Focuses an item.
void setDlgItemFocus(DialogRef dialog, int item);
MenuRef getDlgMenuRef(DialogRef dialog, int item, bool dropDown);
// Attaches menu to the item as a pop-up (its range becomes the item count) or
// as a drop-down (a button with a menu): 0, or 1.
int attachDlgMenuNative(DialogRef dialog, int item, MenuRef menu, bool dropDown);
void disposeDlgButtonMenu(DialogRef dialog, int item, int flag);
// Makes the member buttons one radio group represented by groupItem;
// members lists their items and ends with 0.
void vInitRadioGroupControl(DialogRef dialog, int groupItem, const int* members);
// Mac only.
int centerAndBindForPairedLists(DialogRef dialog, int item, int position1, int position2);

// ---- controls -------------------------------------------------------------------

void checkDlgItem(DialogRef dialog, int item, bool on);
bool isDlgItemChecked(DialogRef dialog, int item);
// 0-based button of a radio group; -1 when none is selected.
void setDlgRadioGroupValue(DialogRef dialog, int groupItem, int value);
int getDlgRadioGroupValue(DialogRef dialog, int groupItem);
// 1-based chosen row of a pop-up or drop-down.
void setDlgPopupMenuValue(DialogRef dialog, int item, int value);
int getDlgPopupMenuValue(DialogRef dialog, int item);
void setDlgDropdownMenuValueNative(DialogRef dialog, int item, int value);
int getDlgDropdownMenuValue(DialogRef dialog, int item);
// The numeric value of any control (tab controls, the page grid).
void setDlgCtlValue(DialogRef dialog, int item, int value);
int getDlgCtlValue(DialogRef dialog, int item);
// Replaces an edit field's text and redraws it.
void setDlgEditText(DialogRef dialog, int item, const char* text);
// Copies the text, cut to the buffer, optionally without leading and
// trailing blanks; null (buffer unchanged) when the item does not exist.
char* getDlgEditText(DialogRef dialog, int item, char* buffer, int bufferSize, bool strip);
// Selection: start in the low 16 bits, end in the high 16 bits.
void setDlgEditTextSelection(DialogRef dialog, int item, uint32_t selection);
uint32_t getDlgEditTextSelection(DialogRef dialog, int item);
// Focuses an edit field and selects all of its text.
void selectDlgTextItem(DialogRef dialog, int item);
void setDlgStaticText(DialogRef dialog, int item, const char* text);
void setDlgButtonTitle(DialogRef dialog, int item, const char* text);
void setDlgItemToSmallFont(DialogRef dialog, int item, bool flag);
// Appends an entry to a combo box's list.
void appendComboBoxItem(DialogRef dialog, int item, const char* text);
void enableDlgItem(DialogRef dialog, int item, bool enable);
// A missing item counts as disabled.
bool isDlgItemEnabled(DialogRef dialog, int item);
void showDlgItem(DialogRef dialog, int item, bool show);
void setDlgItemBoundsCGRect(DialogRef dialog, int item, GRectF rect);
void setSliderRange(ControlRef control, int minimum, int maximum);
void setSliderPosition(ControlRef control, int position);
int getSliderPosition(ControlRef control);
// Live tracking: while the user drags, the slider record's change function
// (dialog_controls.h) is called with the control.
void installSliderCallbackHandler(ControlRef control);
// The Venn-diagram control: value = bit mask of the selected regions (1 the
// right ellipse only, 2 both, 4 the left ellipse only).  setupVennControl
// makes the control known to the platform; a dialog calls it before its
// window is made (the control may be null then).
int getVennControlValue(ControlRef control);
void setVennControlValue(ControlRef control, int value);
int setupVennControl(ControlRef control);
// The labels beside the left and the right ellipse (null: none), and the
// regions a click may switch (a mask of the value's bits, 7 at creation).
void setVennControlLabels(ControlRef control, const char* left, const char* right);
void setVennControlEnabledRegions(ControlRef control, int mask);
int getVennControlEnabledRegions(ControlRef control);
// The page grid control (printing.h keeps its cells and selection):
// setupGridControlNative makes the control known to the platform, before a
// dialog that holds one is made (0, or 1 when it cannot be);
// sizeGridControlNative gives the item the size of its displayed cells
// where it stands, with what the platform's frame takes around them.
int setupGridControlNative();
void sizeGridControlNative(DialogRef dialog, int item, int width, int height);

// ---- lists (the platform side of DlgList) ---------------------------------------

// List flags of initDlgList and createDlgList.
constexpr uint32_t kDlgListNumbered = 1;
constexpr uint32_t kDlgListSingleSelection = 2;
constexpr uint32_t kDlgListSortable = 4;
constexpr uint32_t kDlgListComplement = 0x10;

// Binds the record to its list control: one row per entry of the record's
// rows, texts from the row-text function; selection changes call
// updateSelectionFlags; a double click sets the record's double-click flag.
int initDlgList(DlgList* list, DlgInfo* dialog, int item, uint32_t flags);
void resizeList(DlgList* list, uint32_t rowCount);
void select1ListRow(DlgList* list, uint32_t row, bool select);
void selectAllListRows(DlgList* list);
void deselectAllListRows(DlgList* list);
uint32_t countSelectedListRows(DlgList* list);
bool isListRowSelected(uint32_t row, DlgList* list);
// Redraws every row and scrolls to the first selected row in the list's order.
void forceDlgListUpdate(DlgList* list);
// Moves the selected rows of source into destination (rows and members).
void movePairedListItems(DlgList* source, DlgList* destination);
void deleteDlgListNative(DlgList* list);

// The row-text function of a list: fills cell (cellSize bytes) with the text
// of column (0 the number column of a numbered list, 1 the name column) of
// the row showing item number itemNumber.  0, or 1.
using DlgListRowTextFxn = int (*)(ControlRef control, uint32_t itemNumber, int column, char* cell,
                                  int cellSize);
// The two row-text functions callers pass to createDlgList: the text is the
// list's value function applied to item number - 1, or "-" without one; the
// numbered variant also fills the number column with the item number.
int numberedListCallback(ControlRef control, uint32_t itemNumber, int column, char* cell, int cellSize);
int simpleListCallback(ControlRef control, uint32_t itemNumber, int column, char* cell, int cellSize);
// A dialog resize function: re-lays the columns of every list of the dialog.
void resizeNumberedLists(DlgInfo* dialog);
// Column widths of a numbered list of listWidth pixels whose largest item
// number has digits digits: seven pixels per digit plus 32, and the rest less
// 21 for the names.
inline int numberColumnWidth(int digits) {
    return 7 * digits + 32;
}
inline int nameColumnWidth(int listWidth, int digits) {
    return listWidth - numberColumnWidth(digits) - 21;
}
