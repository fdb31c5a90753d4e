// The Mac dialog rules that need no dialog: which commands reach the
// dialog's handler, radio groups built from their buttons, where a tab's
// pane sits, the layout bindings of resizable dialogs, the value of a
// drop-down menu, edit-field selections and texts, radio values, and the
// columns and order of dialog lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "zek/gui/macos/window_rules.h"

namespace mac {

// The system's lower-case commands ('a   ' to 'zzzz': copy, paste, ...) and
// the command 0 go on to the system; every other command (item numbers, the
// program's upper-case codes) goes to the dialog's item handler.
bool commandGoesToDialog(uint32_t commandId);

// A radio group around its buttons: the union of their rectangles, and each
// button's place relative to the union's top-left corner (its place on the
// screen unchanged).
struct RadioGroupLayout {
    MacRect group;
    std::vector<MacRect> buttons; // relative to the group
};
RadioGroupLayout radioGroupLayout(const std::vector<MacRect>& buttons);

// A tab's pane sits in the tab control's content area: at its left + 6 and
// top + 32.
struct MacPoint {
    int h, v;
};
inline MacPoint paneOrigin(const MacRect& tabControl) {
    return {tabControl.left + 6, tabControl.top + 32};
}

// The offset that leaves an axis of a centred item alone.
constexpr double kKeepAxis = -123456.0;
inline bool centreAxis(double offset) {
    return offset != kKeepAxis;
}

// Which side binding a flag word asks for: 1 the item's right side to the
// other's left; 2 its left side to the other's right; 4 its left side to the
// other's left (4 wins over 2).
enum class SideBinding { kNone, kRightToLeft, kLeftToRight, kLeftToLeft };
struct SideBindings {
    bool rightToOthersLeft;
    SideBinding left;
};
SideBindings sideBindingsFor(int flags);

// The value of a drop-down menu whose last choice was row m of the menu with
// id k: a submenu's choice (ids from 256) reads as the low 16 bits of
// m + 256 k taken as signed; else m as signed 16 bits.
int dropdownMenuValue(int row, int menuId);

// An edit field's selection as one word: start in the low 16 bits, end in
// the high ones.
inline uint32_t packEditSelection(int start, int end) {
    return (static_cast<uint32_t>(end & 0xFFFF) << 16) | static_cast<uint32_t>(start & 0xFFFF);
}
inline int editSelectionStart(uint32_t word) {
    return static_cast<int>(word & 0xFFFF);
}
inline int editSelectionEnd(uint32_t word) {
    return static_cast<int>(word >> 16);
}

// An edit field's text into a buffer of `size` bytes: at most size - 1
// bytes and a terminator, blanks stripped at both ends when asked.
char* copyEditText(std::string_view text, char* buffer, std::size_t size, bool stripBlanks);

// A radio group's value is the 1-based button; the 0-based button, -1 for
// none.
inline int radioButtonFromValue(int value) {
    return value - 1;
}
// A check box is on (value 1) for any non-zero request.
inline int checkBoxValue(int on) {
    return on != 0 ? 1 : 0;
}

// Dialog lists: the number column is 7 pixels a digit plus 32; the name
// column takes the rest of the list less 21 for the scroll bar.
inline int numberColumnWidth(int digits) {
    return 7 * digits + 32;
}
inline int nameColumnWidth(int listWidth, int digits) {
    return listWidth - numberColumnWidth(digits) - 21;
}
// Sorting by name ignores case (equal names stay equal; the item numbers do
// not break the tie): true when a sorts before b.
bool labelSortsBefore(const char* a, const char* b);
// The selected row shown first in the list's order (sorted by name when
// `byName`, else by item number); `labels[i]` is the label of item i + 1.
// 0 when nothing is selected.
int firstSelectedInSortOrder(const std::vector<int>& selectedItems, const std::vector<const char*>& labels,
                             bool byName);

} // namespace mac
