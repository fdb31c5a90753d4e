// Typed access to dialog controls, and lists whose rows are the members of a
// set.
//
// Edit fields are read into a 256-byte buffer with leading and trailing
// blanks stripped; invalid text never raises an error by itself: the integer
// accessors return sentinels (kDlgIntInvalid, kDlgUintInvalid) that the
// handler's validation (message 6) reports.  A DlgList shows items numbered
// from 1 (row r shows item rows[r]); lists built from a membership set keep
// the current members and the members at creation, to tell whether the
// membership changed.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"
#include "zek/gui/platform_dialogs.h"

struct RBSet;
struct NexObj;

// ---- edit fields -------------------------------------------------------------------

constexpr int32_t kDlgIntInvalid = 2147483647;
constexpr uint32_t kDlgUintInvalid = 4294967295u;
constexpr double kDlgDoubleEmptied = 1.7976931348623157e308;
constexpr int kDlgTextSize = 256;

// Empty: 0; a whole-string base-10 integer: its value; anything else
// (garbage, out of range): kDlgIntInvalid.
int32_t getDlgInt(DlgInfo* dialog, int item);
// Empty: 0; a whole-string unsigned integer: its value; else kDlgUintInvalid.
uint32_t getDlgUint(DlgInfo* dialog, int item);
int32_t getDlgLong(DlgInfo* dialog, int item);
// Empty: 0; otherwise the standard conversion (text after the number
// ignored); on a range error with characters left after the converted part
// the last character is dropped and the conversion repeated; a text shrunk to
// nothing gives kDlgDoubleEmptied.
double getDlgDouble(DlgInfo* dialog, int item);
// Empty: 0; otherwise the number times 100 plus one half, truncated down.
int32_t getDlgDecimal(DlgInfo* dialog, int item);
// The first character (0 when empty).
int getDlgChar(DlgInfo* dialog, int item);
// The seed (one integer, or four separated by ":") into seed.  With ok, sets
// *ok to success; on failure reports error 140 and focuses the field.
void getDlgSeed(DlgInfo* dialog, int item, uint32_t seed[4], bool* ok);
bool isDlgEditTextEmpty(DlgInfo* dialog, int item);
// The stripped text into buffer (kDlgTextSize bytes); returns buffer (empty
// when the item does not exist).
char* getDlgText(DlgInfo* dialog, int item, char* buffer);

void setDlgInt(DlgInfo* dialog, int item, int32_t value);
void setDlgUint(DlgInfo* dialog, int item, uint32_t value);
void setDlgLong(DlgInfo* dialog, int item, int32_t value);
// Two decimals, trailing zeros and a bare point removed: 150 gives "1.5".
void setDlgDecimal(DlgInfo* dialog, int item, int32_t hundredths);
// The shortest "%.*g" form that fits width.
void setDlgDouble(DlgInfo* dialog, int item, double value, int width);
void setDlgChar(DlgInfo* dialog, int item, int character);
// "%u" of w1 when w2 is 0, else "%u:%u:%u:%u".
void setDlgSeed(DlgInfo* dialog, int item, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);

// ---- other items ----------------------------------------------------------------------

// Optionally beeps, removes from text the character just before the
// selection start, writes the text back and moves the selection one left.
void eraseCharAtSelection(DlgInfo* dialog, int item, char* text, bool beep);
// With a flag, inverts it and sets the check box to it; without, inverts the
// check box.
void toggleDlgItem(DlgInfo* dialog, int item, bool* flag);
// Enables or disables each listed item; the list ends at the first value
// that is 0 or negative.
void enableDlgItemList(DlgInfo* dialog, bool enable, int item, ...);
void forceDlgItemRedraw(DlgInfo* dialog, int item);

// ---- sliders ---------------------------------------------------------------------------

// Called while the user drags (and once at set-up) with the slider's record.
struct DlgSlider;
using DlgSliderChangeFxn = void (*)(DlgSlider* slider, ControlRef control);
struct DlgSlider {
    DlgInfo* dialog;
    int item;
    DlgSliderChangeFxn change; // or null
};
// Attaches a slider record to the control, sets range and position and, with
// a change function, installs live tracking and calls it once: 0, or 1.
int setupDlgSliderCtl(DlgInfo* dialog, int item, DlgSliderChangeFxn change, int minimum, int maximum,
                      int position);
// Frees the record (handlers call it on message 9).
void disposeDlgSliderOrScrollbar(DlgInfo* dialog, int item);
// The platform's live tracking calls this with the dragged control.
void dlgSliderTracked(ControlRef control);

// ---- up-down (little arrows) controls ----------------------------------------------------

int getDlgUpDownValue(DlgInfo* dialog, int item);
void setDlgUpDownValue(DlgInfo* dialog, int item, int value);
void getDlgUpDownRange(DlgInfo* dialog, int item, int* minimum, int* maximum);
void setDlgUpDownRange(DlgInfo* dialog, int item, int minimum, int maximum);

// Shows and animates (spin) or hides a dialog's busy indicator.
void spinBusyIndicator(DlgInfo* dialog, bool spin, int item);

// ---- lists ------------------------------------------------------------------------------

// The text of item index (0-based) of a list, into buffer (size bytes).
using DlgListValueFxn = void (*)(uint32_t index, char* buffer, int size);

struct DlgList {
    uint32_t* rows;            // item numbers (1-based) of the rows
    ControlRef control;        // the platform list control
    DlgListValueFxn value;     // the text of an item, or null
    DlgListRowTextFxn rowText; // used by the platform list to draw a row
    DlgInfo* dialog;
    uint32_t index;        // this list's slot in the dialog's list array
    RBSet* members;        // current members, or null
    RBSet* initialMembers; // members at creation, or null
    const RBSet* excluded; // borrowed: items never shown, or null
    uint32_t capacity;     // maximum rows
    uint32_t rowCount;
    int numberDigits; // digits of the largest item number
    bool allSelected;
    bool anySelected;
    bool doubleClicked; // the last click was a double click
    int16_t item;       // the dialog item of the list control
    uint32_t flags;
};

// Creates a list in slot index of the dialog's list array, fills its rows,
// binds the platform list, selects the rows whose items are in selection and
// redraws it: 0, or an error (the slot is then null).
int createDlgList(DlgInfo* dialog, int item, uint32_t index, uint32_t capacity, uint32_t largestItem,
                  DlgListRowTextFxn rowText, const RBSet* membership, const RBSet* excluded,
                  const RBSet* selection, DlgListValueFxn value, uint32_t flags);
DlgList* getDlgList(DlgInfo* dialog, uint32_t index);
// Refills the rows from set (or every item up to the capacity when null),
// skipping excluded items; a set that differs from the current members is
// copied into them (complemented when asked) and the platform list resized.
void setListMembership(DlgList* list, const RBSet* set, const RBSet* excluded, bool complement);
// Clears set and adds item - 1 for every row (or every selected row): the
// memory status (0 success).
int makeSetFromDlgList(DlgList* list, RBSet* set, bool selectedOnly);
// Deselects everything, then selects each row whose item is (with
// complement: is not) in set.
void setListSelectionFromSet(DlgList* list, const RBSet* set, bool complement);
// All selected = rows > 0 and every row selected; any = rows > 0 and one.
void updateSelectionFlags(DlgList* list);
bool listMembershipModified(DlgList* list);
bool multipleRowsSelected(DlgList* list);
bool anyListRowsSelected(DlgList* list);
bool allListRowsSelected(DlgList* list);
// Item handlers of buttons bound to lists; the parameter is the list index.
int handleSelectAllButton(DlgInfo* dialog, int item, intptr_t listIndex);
int handleSelectAllPaired(DlgInfo* dialog, int item, intptr_t listIndex);
int handleDlgListMove(DlgInfo* dialog, int item, intptr_t listIndex);
int handlePairedListClick(DlgInfo* dialog, int item, intptr_t listIndex);
// Frees every list of the dialog and the array.
void disposeDlgLists(DlgInfo* dialog);
