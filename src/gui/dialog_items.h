// Program-level dialog items: the "write to file" check boxes with their
// Save dialog, and the Change Defaults button with the dialog it opens over
// the option list of the dialog it belongs to.
#pragma once

#include <cstdint>
#include <vector>

#include "zek/gui/gui_types.h"

struct DlgInfo;
struct NexObj;
struct RBSet;
struct RNGSeed;

// The item handler of a "write to file" check box: inverts *flag and the
// box; when it is now set asks for the output file (a Save dialog proposing
// defaultName) into the 1024-byte pathBuffer; a cancelled Save dialog clears
// the flag and the box again.  Returns 0.
int dlgSpecifyOptionalFile(DlgInfo* dialog, int checkItem, const char* prompt, const char* defaultName,
                           bool* flag, char* pathBuffer);
// At message 0: makes sure *pathBuffer exists (1024 bytes) and clears the
// flag, so the optional file is off each time the dialog opens.  0, or 1 when
// the buffer cannot be allocated.
int initDlgOptionalFile(bool* flag, char** pathBuffer);

// The Change Defaults dialog ("ChangeDefaults") over the option list of
// parent: item 3 the "%s options:" text, items 4, 5, 6 the three actions
// (group 7: save the current settings as the start-up defaults, restore the
// start-up defaults, restore the factory settings), item 8 "Also reset
// startup defaults to factory settings".  True when it ended with OK and the
// option values were replaced (actions 1 and 2; the parent then got message
// 3).
bool changeDefaultsDlg(DlgInfo* parent, const char* commandName, const char* windowName);
// Its handler.
int chgDefltsDlgHandler(DlgInfo* dialog, int message, intptr_t argument);
// The item handler of every Change Defaults button (the parameter is the
// title, a const char*): runs the dialog and, when it replaced the values,
// refills the controls (message 4 with the ready flag cleared); returns the
// message 4 result, 0 when nothing changed.
int handleChangeDefaults(DlgInfo* dialog, int item, intptr_t title);

// The entry filters as item commands: whole numbers, real numbers.
int wholeNumberEntry(DlgInfo* dialog, int item, intptr_t parameter);
int realNumberEntry(DlgInfo* dialog, int item, intptr_t parameter);

// A field whose typing chooses the option it belongs to: the entry filter
// of its number kind, then, when the field is not empty, the radio group is
// set to the value.  Bound with the choice as the item's parameter
// (typedValueChoice); returns 0.
struct TypedValueChoice {
    int numberKind; // kEntryUnsigned or kEntryReal
    int group;      // the radio group the field belongs to
    int value;      // the member the field chooses
};
int handleTypedValueChoice(DlgInfo* dialog, int item, intptr_t choice);
inline intptr_t typedValueChoice(const TypedValueChoice& choice) {
    return reinterpret_cast<intptr_t>(&choice);
}

// The number in a field (validation at message 6): 0, or 1 after the
// option's bad-value message for text, an empty field or (whole numbers) a
// value out of 0..2147483646, with the field selected (on pane when it is
// not negative) so that the dialog stays open on it.
int readDlgNumberField(DlgInfo* dialog, int pane, int item, const char* keyword, bool whole, double* value);
// Selects a field that failed a range check (on pane when not negative);
// returns 1.
int refuseDlgField(DlgInfo* dialog, int pane, int item);
// A real number of a field; false when the text is empty or not a number.
bool realDlgField(DlgInfo* dialog, int item, double* value);

// The six substitution rows (A-C, A-G, A-T, C-G, C-T, G-T) of the custom
// submodel dialogs: each row a radio group of six class buttons (groups 22,
// 29, 36, 43, 50 and 57, each of the six items before it).
void initSubstClassRows(DlgInfo* dialog);
void showSubstClassRows(DlgInfo* dialog, const int32_t classes[6]);
void readSubstClassRows(DlgInfo* dialog, int32_t classes[6]);

// Radio buttons first .. first + count - 1 (at most 16) as the group item.
void initDlgRadioButtonRun(DialogRef dialog, int groupItem, int first, int count);

// A pop-up of the named objects of a list ("none defined" without any) with
// current selected (the first without a current one): 0, or 1 when the
// menu cannot be made.
int makeNexObjDlgPopupMenu(DlgInfo* dialog, int item, NexObj* head, const NexObj* current);
// The object at a pop-up value (1-based) of such a menu; null for none.
NexObj* nexObjAtMenuValue(NexObj* head, int value);

// The trees in memory as the rows of a dialog list: the row text of a tree
// (its stored name, else its number), and the set of every tree that passes
// the tree filter (null when memory runs out; the caller destroys it).
void treeRowText(uint32_t index, char* buffer, int size);
RBSet* allTreesSet();

// A list of the trees in memory in a dialog whose client data is the
// command's remembered tree set (an RBSet**): the set's trees are selected
// when it opens, and the command echoed is the command with the chosen
// trees (none when every tree is chosen) and the changed options after "/".
RBSet*& dlgTreeSet(DlgInfo* dialog);
// Makes the list as the dialog's list index (0 unless the dialog has others)
// in item: 0, or 1 when it cannot.
int createDlgTreeList(DlgInfo* dialog, int item, uint32_t index = 0);
// OK only with a row selected, allItem ("All") only while some row is not
// (also for a list 0 of other rows than trees).
void enableDlgTreeListItems(DlgInfo* dialog, int allItem);
// The selection becomes the tree set: 0, or 1 when memory runs out.
int acceptDlgTreeList(DlgInfo* dialog);
// The echo function of such a dialog.
void dlgTreeListEcho(DlgInfo* dialog);
// The list's item command: a double click accepts the dialog (also for a
// list 0 of other rows than trees).
int handleDlgTreeList(DlgInfo* dialog, int item, intptr_t parameter);

// A seed field (one number or four joined by colons) read into seed: false
// after the seed message, with the field selected, so that the dialog stays
// open on it.
bool readDlgSeed(DlgInfo* dialog, int item, RNGSeed* seed);

// The enabling of two paired lists with "all" and "move" buttons each side:
// an "all" button while its list has rows not all selected, a "move" button
// while its list has a selection, and OK (then the default button) once the
// membership of the second list changed; Cancel is the default until then.
void enablePairedListItems(DlgInfo* dialog, int allFirst, int moveFromFirst, int allSecond,
                           int moveFromSecond);

// A drop-down menu of names attached to item with value chosen: 0, or 1 when
// the menu cannot be made or attached.
int attachNamesDropdown(DialogRef ref, int item, const std::vector<const char*>& names, int value = 0);
// A drop-down of every object of a list by name, the first chosen; disabled
// when the list is empty.  0, or 1 as above.
int attachNexObjNamesDropdown(DialogRef ref, int item, const NexObj* head);
