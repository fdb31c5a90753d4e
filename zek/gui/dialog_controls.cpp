/*
 * Moves values between dialog items and the program, and runs the sliders and lists of a dialog.
 * The edit-field getters read text through getDlgText and convert it, and the setters format a
 * value and write it back. A slider or list has a heap record stored as its control's user data,
 * which is how callbacks given only a control find their state, so the dispose functions must run
 * to free it. List rows hold item numbers from 1 while the sets count from 0, and the code
 * converts at each crossing. Selection flags are cached in the list and refreshed by
 * updateSelectionFlags.
 */
#include "zek/gui/dialog_controls.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/messages.h"
#include "zek/io/sounds.h"

namespace {

// Lets the wrappers below accept a null dialog, which is passed on as a null reference.
DialogRef ref(DlgInfo* dialog) {
    return dialog != nullptr ? dialog->dialogRef : nullptr;
}

// Digits of the largest item number.
int digitsOf(uint32_t n) {
    int d = 1;
    while (n >= 10) {
        n /= 10;
        d++;
    }
    return d;
}

// Fills the rows from membership (or every item up to the capacity).
void fillRows(DlgList* list, const RBSet* membership, const RBSet* excluded, bool complement) {
    uint32_t rows = 0;
    if (membership != nullptr) {
        const uint32_t m = getSetMaxSize(membership);
        // The second condition keeps writes inside the rows array, which createDlgList sizes by
        // capacity and which is not grown later; members beyond it are not shown.
        for (uint32_t i = 0; i < m && rows < list->capacity; ++i) {
            const bool member = isItemInSet(membership, i);
            if (member == complement) continue;
            if (excluded != nullptr && isItemInSet(excluded, i)) continue;
            list->rows[rows++] = i + 1;
        }
    } else {
        for (uint32_t item = 1; item <= list->capacity; ++item) {
            if (excluded != nullptr && isItemInSet(excluded, item - 1)) continue;
            list->rows[rows++] = item;
        }
    }
    list->rowCount = rows;
}

// The members a list shows, as a set of the membership's size.
int copyMembers(const RBSet* membership, bool complement, RBSet* out) {
    if (complement) return setComplement(membership, out);
    return copySet(membership, out);
}

// Frees the list with its rows and its two member sets. The excluded set is left alone, because
// the list only borrows the caller's pointer. createDlgList also calls this when creation fails
// part way, so the control may not be attached yet.
DlgList* freeList(DlgList* list) {
    if (list == nullptr) return nullptr;
    deleteDlgListNative(list);
    // Clears the user data only if it still points at this list, so data that something else has
    // since attached to the control is kept.
    if (list->control != nullptr && getCtlUserData(list->control) == list)
        setCtlUserData(list->control, nullptr);
    deallocArray(list->rows);
    destroySet(list->members);
    destroySet(list->initialMembers);
    return static_cast<DlgList*>(deallocBlock(list));
}

DlgList* otherOfPair(DlgInfo* dialog, intptr_t index) {
    // Paired lists occupy slots 0 and 1; any index other than 0 gives slot 0 as the partner.
    return getDlgList(dialog, index == 0 ? 1 : 0);
}

} // namespace

// ---- edit fields ------------------------------------------------------------------

char* getDlgText(DlgInfo* dialog, int item, char* buffer) {
    // The buffer must hold kDlgTextSize characters. It is emptied first so that it is a valid
    // string even if nothing gets written to it.
    buffer[0] = '\0';
    getDlgEditText(ref(dialog), item, buffer, kDlgTextSize, true);
    return buffer;
}

// An empty field gives 0, the same as a typed 0; callers that must tell them apart can use
// isDlgEditTextEmpty. Text that does not convert gives kDlgIntInvalid.
int32_t getDlgInt(DlgInfo* dialog, int item) {
    char text[kDlgTextSize];
    if (getDlgText(dialog, item, text)[0] == '\0') return 0;
    int32_t value = 0;
    return stringToInt(text, &value) == 0 ? value : kDlgIntInvalid;
}

uint32_t getDlgUint(DlgInfo* dialog, int item) {
    char text[kDlgTextSize];
    if (getDlgText(dialog, item, text)[0] == '\0') return 0;
    uint32_t value = 0;
    return convertUintValue(text, nullptr, &value) == 0 ? value : kDlgUintInvalid;
}

int32_t getDlgLong(DlgInfo* dialog, int item) {
    return getDlgInt(dialog, item);
}

// Reads the number at the start of the text, so "12abc" gives 12 and "abc" gives 0. Only a range
// error starts the trimming: "1e999x" fails with "x" left over, is cut to "1e999", and then
// returns the converted value, which is infinity with IEEE doubles.
double getDlgDouble(DlgInfo* dialog, int item) {
    char text[kDlgTextSize];
    if (getDlgText(dialog, item, text)[0] == '\0') return 0;
    for (size_t len = std::strlen(text); len > 0;) {
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
        // would be mistaken for a new one.
        errno = 0;
        const double value = std::strtod(text, &end);
        if (errno != ERANGE) return value;
        if (*end == '\0') return value; // the whole text overflowed: the converted value
        text[--len] = '\0';             // drop the last character and try again
    }
    return kDlgDoubleEmptied;
}

// Returns hundredths rounded to the nearest: "1.239" becomes 123.9, plus 0.5 is 124.4, and floor
// gives 124. Using floor and not a plain cast keeps negatives right: "-1.25" becomes -124.5 and
// then -125. Text without a leading number gives 0.
int32_t getDlgDecimal(DlgInfo* dialog, int item) {
    char text[kDlgTextSize];
    if (getDlgText(dialog, item, text)[0] == '\0') return 0;
    return static_cast<int32_t>(std::floor(std::strtod(text, nullptr) * 100.0 + 0.5));
}

int getDlgChar(DlgInfo* dialog, int item) {
    char text[kDlgTextSize];
    // The cast makes characters above 127 come back as positive values, not negative ones where
    // char is signed. An empty field gives 0.
    return static_cast<unsigned char>(getDlgText(dialog, item, text)[0]);
}

void getDlgSeed(DlgInfo* dialog, int item, uint32_t seed[4], bool* ok) {
    char text[kDlgTextSize];
    const bool valid = stringToSeed(getDlgText(dialog, item, text), seed) == 0;
    // A caller that passes no ok pointer gets neither the result nor the error message.
    if (ok == nullptr) return;
    *ok = valid;
    if (!valid) {
        errorMsg(
            140,
            "Invalid seed specification: \"%s\".\tA seed must be either given as a single integer value, or "
            "four integer values delimited by colons (e.g., '1:2:3:4').",
            text);
        // Selects the rejected field after the message, so that the user can type over it.
        selectDlgTextItem(ref(dialog), item);
    }
}

bool isDlgEditTextEmpty(DlgInfo* dialog, int item) {
    char text[kDlgTextSize];
    return getDlgText(dialog, item, text)[0] == '\0';
}

void setDlgInt(DlgInfo* dialog, int item, int32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    setDlgEditText(ref(dialog), item, text);
}

void setDlgUint(DlgInfo* dialog, int item, uint32_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "%u", value);
    setDlgEditText(ref(dialog), item, text);
}

void setDlgLong(DlgInfo* dialog, int item, int32_t value) {
    setDlgInt(dialog, item, value);
}

void setDlgDecimal(DlgInfo* dialog, int item, int32_t hundredths) {
    char text[64];
    setDlgEditText(ref(dialog), item, formatDecimalValue(hundredths, text, sizeof text));
}

void setDlgDouble(DlgInfo* dialog, int item, double value, int width) {
    char text[64];
    setDlgEditText(ref(dialog), item, formatDoubleToMaxWidth(value, width, text, sizeof text));
}

void setDlgChar(DlgInfo* dialog, int item, int character) {
    // Builds a one-character string. Character 0 empties the field, which matches getDlgChar
    // returning 0 for an empty one.
    const char text[2] = {static_cast<char>(character), '\0'};
    setDlgEditText(ref(dialog), item, text);
}

void setDlgSeed(DlgInfo* dialog, int item, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
    char text[64];
    // The second word alone picks the form: w2 of 0 writes just the first word, as "5", otherwise
    // all four, as "1:2:3:4". Four ten-digit words with three colons take 43 characters, which
    // fits the buffer.
    if (w2 == 0)
        std::snprintf(text, sizeof text, "%u", w1);
    else
        std::snprintf(text, sizeof text, "%u:%u:%u:%u", w1, w2, w3, w4);
    setDlgEditText(ref(dialog), item, text);
}

// ---- other items ----------------------------------------------------------------------

void eraseCharAtSelection(DlgInfo* dialog, int item, char* text, bool beep) {
    if (beep) oopsSound();
    const uint32_t selection = getDlgEditTextSelection(ref(dialog), item);
    const size_t len = std::strlen(text);
    // The low 16 bits hold the start of the selection and the high 16 bits its end. The start is
    // clamped because the caller's text may be shorter than the field's.
    size_t start = selection & 0xFFFF;
    if (start > len) start = len;
    if (start == 0) return;
    // The length includes the terminating zero, so the shortened text stays terminated.
    std::memmove(text + start - 1, text + start, len - start + 1);
    setDlgEditText(ref(dialog), item, text);
    const uint32_t caret = static_cast<uint32_t>(start - 1);
    // Equal start and end make an empty selection, that is, a plain caret.
    setDlgEditTextSelection(ref(dialog), item, caret | caret << 16);
}

// With a flag, the flag is the truth and the check box follows it, even if the two had differed;
// without one, the box's own state is inverted.
void toggleDlgItem(DlgInfo* dialog, int item, bool* flag) {
    if (flag != nullptr) {
        *flag = !*flag;
        checkDlgItem(ref(dialog), item, *flag);
    } else {
        checkDlgItem(ref(dialog), item, !isDlgItemChecked(ref(dialog), item));
    }
}

void enableDlgItemList(DlgInfo* dialog, bool enable, int item, ...) {
    va_list args;
    va_start(args, item);
    // The list of items ends at the first value that is 0 or negative. Callers must pass such an
    // end mark, as va_arg would otherwise read past the arguments given.
    for (int i = item; i > 0; i = va_arg(args, int))
        enableDlgItem(ref(dialog), i, enable);
    va_end(args);
}

void forceDlgItemRedraw(DlgInfo* dialog, int item) {
    forceControlRedraw(getDlgControl(ref(dialog), item));
}

// ---- sliders ------------------------------------------------------------------------------

int setupDlgSliderCtl(DlgInfo* dialog, int item, DlgSliderChangeFxn change, int minimum, int maximum,
                      int position) {
    ControlRef control = getDlgControl(ref(dialog), item);
    if (control == nullptr) return 1;
    auto* slider = static_cast<DlgSlider*>(allocBlock(sizeof(DlgSlider)));
    if (slider == nullptr) return 1;
    slider->dialog = dialog;
    slider->item = item;
    slider->change = change;
    // The control carries the record from here on, and it stays allocated until
    // disposeDlgSliderOrScrollbar. It is attached before the callback is installed because
    // dlgSliderTracked looks it up there.
    setCtlUserData(control, slider);
    setSliderRange(control, minimum, maximum);
    setSliderPosition(control, position);
    if (change != nullptr) {
        installSliderCallbackHandler(control);
        // Called once by hand so that whatever depends on the slider matches its starting position
        // before the user moves it.
        change(slider, control);
    }
    return 0;
}

void disposeDlgSliderOrScrollbar(DlgInfo* dialog, int item) {
    ControlRef control = getDlgControl(ref(dialog), item);
    if (control == nullptr) return;
    // Frees whatever the user data points to, so this must not be used on a list's control, whose
    // record belongs to freeList. Clearing the pointer afterwards makes dlgSliderTracked do
    // nothing.
    deallocBlock(getCtlUserData(control));
    setCtlUserData(control, nullptr);
}

void dlgSliderTracked(ControlRef control) {
    auto* slider = static_cast<DlgSlider*>(getCtlUserData(control));
    if (slider != nullptr && slider->change != nullptr) slider->change(slider, control);
}

// ---- up-down controls --------------------------------------------------------------------

int getDlgUpDownValue(DlgInfo* dialog, int item) {
    return getUpDownValue(getDlgControl(ref(dialog), item));
}

void setDlgUpDownValue(DlgInfo* dialog, int item, int value) {
    setUpDownValue(getDlgControl(ref(dialog), item), value);
}

void getDlgUpDownRange(DlgInfo* dialog, int item, int* minimum, int* maximum) {
    getUpDownRange(getDlgControl(ref(dialog), item), minimum, maximum);
}

void setDlgUpDownRange(DlgInfo* dialog, int item, int minimum, int maximum) {
    setUpDownRange(getDlgControl(ref(dialog), item), minimum, maximum);
}

void spinBusyIndicator(DlgInfo* dialog, bool spin, int item) {
    showDlgItem(ref(dialog), item, spin);
    setDlgCtlValue(ref(dialog), item, spin ? 1 : 0);
}

// ---- lists ---------------------------------------------------------------------------------

int createDlgList(DlgInfo* dialog, int item, uint32_t index, uint32_t capacity, uint32_t largestItem,
                  DlgListRowTextFxn rowText, const RBSet* membership, const RBSet* excluded,
                  const RBSet* selection, DlgListValueFxn value, uint32_t flags) {
    // Returns 1 for a bad slot or failed set-up, or the code from initDlgList when that fails, and
    // 0 on success.
    if (dialog == nullptr || dialog->lists == nullptr || index >= dialog->listCount) return 1;
    // Emptied first, so after a failure getDlgList returns null for this slot.
    dialog->lists[index] = nullptr;
    auto* list = static_cast<DlgList*>(allocBlock(sizeof(DlgList)));
    if (list == nullptr) return 1;
    list->dialog = dialog;
    list->index = index;
    list->item = static_cast<int16_t>(item);
    list->capacity = capacity;
    list->rowText = rowText;
    list->value = value;
    list->excluded = excluded;
    list->flags = flags;
    list->numberDigits = digitsOf(largestItem);
    // Asks for at least one element, since a null result is taken as a failure and a list with
    // capacity 0 is allowed.
    list->rows = static_cast<uint32_t*>(allocArray(sizeof(uint32_t), capacity > 0 ? capacity : 1));
    const bool complement = (flags & kDlgListComplement) != 0;
    bool ok = list->rows != nullptr;
    if (ok && membership != nullptr) {
        // Two copies are kept: members follows later changes, while initialMembers stays as the
        // reference for listMembershipModified. Both hold what the list shows, with complement
        // already applied.
        list->members = createSet(getSetMaxSize(membership));
        list->initialMembers = createSet(getSetMaxSize(membership));
        ok = list->members != nullptr && list->initialMembers != nullptr &&
             copyMembers(membership, complement, list->members) == 0 &&
             copySet(list->members, list->initialMembers) == 0;
    }
    if (!ok) {
        freeList(list);
        return 1;
    }
    fillRows(list, membership, excluded, complement);
    list->control = getDlgControl(dialog->dialogRef, item);
    // Attached before initDlgList because the row-text functions find the list through the
    // control's user data.
    if (list->control != nullptr) setCtlUserData(list->control, list);
    const int rc = initDlgList(list, dialog, item, flags);
    if (rc != 0) {
        freeList(list);
        return rc;
    }
    // The slot is filled only after the native set-up has succeeded, so a half-built list is not
    // reachable through getDlgList.
    dialog->lists[index] = list;
    if (selection != nullptr) setListSelectionFromSet(list, selection, false);
    // Needed even without an initial selection, to give the cached flags their first values.
    updateSelectionFlags(list);
    forceDlgListUpdate(list);
    return 0;
}

DlgList* getDlgList(DlgInfo* dialog, uint32_t index) {
    // Also catches a negative index from the button handlers: -1 cast to uint32_t becomes
    // 4294967295, which is beyond the slots.
    if (dialog == nullptr || dialog->lists == nullptr || index >= dialog->listCount) return nullptr;
    return dialog->lists[index];
}

void setListMembership(DlgList* list, const RBSet* set, const RBSet* excluded, bool complement) {
    if (list == nullptr) return;
    list->excluded = excluded;
    fillRows(list, set, excluded, complement);
    // Brings members up to date but not initialMembers, so the change shows as a modification.
    // With a null set the rows change to every item not excluded and members stays as it was.
    if (set != nullptr && list->members != nullptr) {
        RBSet* shown = createSet(getSetMaxSize(set));
        if (shown != nullptr && copyMembers(set, complement, shown) == 0 &&
            !areSetsEqual(shown, list->members))
            copySet(shown, list->members);
        destroySet(shown);
    }
    resizeList(list, list->rowCount);
    updateSelectionFlags(list);
}

int makeSetFromDlgList(DlgList* list, RBSet* set, bool selectedOnly) {
    // Cleared before the null test, so a null list yields an empty set and success. If adding an
    // item fails, 1 is returned and the set holds the items added so far.
    clearSet(set);
    if (list == nullptr) return 0;
    for (uint32_t r = 0; r < list->rowCount; ++r)
        if (!selectedOnly || isListRowSelected(r, list))
            if (addItemToSet(set, list->rows[r] - 1) != 0) return 1;
    return 0;
}

// Replaces the selection. With rows 2, 5, 7 and a set holding 4, the row of item 5 is selected;
// with complement, the rows of 2 and 7. A null set counts as empty, so complement then selects
// every row.
void setListSelectionFromSet(DlgList* list, const RBSet* set, bool complement) {
    if (list == nullptr) return;
    deselectAllListRows(list);
    for (uint32_t r = 0; r < list->rowCount; ++r) {
        const bool in = set != nullptr && isItemInSet(set, list->rows[r] - 1);
        if (in != complement) select1ListRow(list, r, true);
    }
    updateSelectionFlags(list);
}

// Must be called after a change of rows or selection, because anyListRowsSelected and
// allListRowsSelected only read the flags stored here. An empty list counts as neither all nor any
// selected.
void updateSelectionFlags(DlgList* list) {
    if (list == nullptr) return;
    const uint32_t selected = list->rowCount > 0 ? countSelectedListRows(list) : 0;
    list->allSelected = list->rowCount > 0 && selected == list->rowCount;
    list->anySelected = list->rowCount > 0 && selected > 0;
}

bool listMembershipModified(DlgList* list) {
    if (list == nullptr || list->members == nullptr || list->initialMembers == nullptr) return false;
    // Compares contents, so a list whose members have been put back to the starting ones counts as
    // unmodified.
    return !areSetsEqual(list->members, list->initialMembers);
}

bool multipleRowsSelected(DlgList* list) {
    // Counts afresh, because the cached flags cannot tell one selected row from several.
    return list != nullptr && list->rowCount > 0 && countSelectedListRows(list) > 1;
}

bool anyListRowsSelected(DlgList* list) {
    return list != nullptr && list->anySelected;
}

bool allListRowsSelected(DlgList* list) {
    return list != nullptr && list->allSelected;
}

int handleSelectAllButton(DlgInfo* dialog, int, intptr_t listIndex) {
    if (DlgList* list = getDlgList(dialog, static_cast<uint32_t>(listIndex))) selectAllListRows(list);
    return 0;
}

int handleSelectAllPaired(DlgInfo* dialog, int, intptr_t listIndex) {
    // Clears the partner so that only one list of the pair has a selection.
    if (DlgList* other = otherOfPair(dialog, listIndex)) deselectAllListRows(other);
    if (DlgList* list = getDlgList(dialog, static_cast<uint32_t>(listIndex))) selectAllListRows(list);
    return 0;
}

int handleDlgListMove(DlgInfo* dialog, int, intptr_t listIndex) {
    DlgList* list = getDlgList(dialog, static_cast<uint32_t>(listIndex));
    DlgList* other = otherOfPair(dialog, listIndex);
    if (list != nullptr && other != nullptr) movePairedListItems(list, other);
    return 0;
}

int handlePairedListClick(DlgInfo* dialog, int, intptr_t listIndex) {
    DlgList* list = getDlgList(dialog, static_cast<uint32_t>(listIndex));
    DlgList* other = otherOfPair(dialog, listIndex);
    if (list == nullptr || other == nullptr) return 0;
    // A double click moves items to the other list at once; a single click only clears the other
    // list's selection, keeping the pair to one active side.
    if (list->doubleClicked)
        movePairedListItems(list, other);
    else
        deselectAllListRows(other);
    return 0;
}

void disposeDlgLists(DlgInfo* dialog) {
    if (dialog == nullptr || dialog->lists == nullptr) return;
    // Empty slots, left by lists that were not created or failed, pass through freeList unharmed.
    // The lists go first because the array is the way to reach them.
    for (uint32_t i = 0; i < dialog->listCount; ++i)
        dialog->lists[i] = freeList(dialog->lists[i]);
    dialog->lists = static_cast<DlgList**>(deallocArray(dialog->lists));
}

// ---- the row-text functions ------------------------------------------------------------------

namespace {

// The value function takes an index from 0, so item 1 asks for value 0; item numbers must
// therefore be at least 1. A control without a list or a value function shows "-".
int rowTextOf(ControlRef control, uint32_t itemNumber, char* cell, int cellSize) {
    const auto* list = static_cast<const DlgList*>(getCtlUserData(control));
    if (list != nullptr && list->value != nullptr)
        list->value(itemNumber - 1, cell, cellSize);
    else
        std::snprintf(cell, static_cast<size_t>(cellSize), "-");
    return 0;
}

} // namespace

int numberedListCallback(ControlRef control, uint32_t itemNumber, int column, char* cell, int cellSize) {
    // Rejects a negative size before the cast to size_t would turn it into a huge one.
    if (cellSize <= 0) return 1;
    if (column == 0) {
        std::snprintf(cell, static_cast<size_t>(cellSize), "%u", itemNumber);
        return 0;
    }
    return rowTextOf(control, itemNumber, cell, cellSize);
}

// Ignores the column, so any column shows the item's text and no number.
int simpleListCallback(ControlRef control, uint32_t itemNumber, int, char* cell, int cellSize) {
    if (cellSize <= 0) return 1;
    return rowTextOf(control, itemNumber, cell, cellSize);
}
