// The dialog procedure's side of the dialog lists (win_lists.cpp): report
// list views with owner data, whose cells are asked of the dialog, and
// whose selection changes reach the list item's command.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace win {

// What a list view's notification to its dialog means for the list item.
enum class ListNotice { None, SelectionChanged, DoubleClicked };

// Fills the cell a list view asks for (LVN_GETDISPINFO) and tells the
// selection changes and double clicks of the user; the changes the layer
// makes itself are not told.
ListNotice listNotification(const NMHDR* header);

// The message a dialog posts itself so that a burst of selection changes
// (a click deselects the old rows, then selects the new one) runs the
// list's command once; wParam is the list's item.
constexpr UINT kListChangedMessage = WM_APP + 6;
// Marks a list's selection as changed: true when no change was pending (the
// message is to be posted).
bool markListChanged(HWND list);
// Clears the mark: true when a change was pending.
bool takeListChanged(HWND list);

} // namespace win
