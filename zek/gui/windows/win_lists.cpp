// The Windows layer's dialog lists: each list item is a report list view
// with owner data.  The view holds no text of its own: it asks the dialog
// for every cell it shows (LVN_GETDISPINFO), and the cell is made then from
// the list record's item numbers and its row-text function.  Selection is
// the view's own; the record's selection flags follow it.
//
// A numbered list has a number column "#" wide enough for the largest item
// number (eight pixels a digit, at least three digits) and a "Name" column
// filling the rest; any other list one "Item" column.  A numbered list
// whose row-text function is the dialog's own also shows, in a third
// column, what that function gives for it: what the dialog sets for each
// item (a character's type or weight).
#include "zek/gui/windows/win_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "zek/base/int_set.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/windows/win_state.h"

namespace {

// Nonzero while the layer changes a selection itself: the view's
// notifications of it are not the user's.
int gQuiet = 0;
struct Quiet {
    Quiet() { ++gQuiet; }
    ~Quiet() { --gQuiet; }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;
};

// The lists whose selection changed since their command last ran.
std::set<HWND>& changedLists() {
    static std::set<HWND> lists;
    return lists;
}

HWND viewOf(const DlgList* list) {
    return list != nullptr ? hwndOf(list->control) : nullptr;
}

DlgList* listOf(HWND view) {
    return static_cast<DlgList*>(getCtlUserData(controlRefOf(view)));
}

bool numbered(const DlgList* list) {
    return (list->flags & kDlgListNumbered) != 0;
}

bool hasValueColumn(const DlgList* list) {
    return numbered(list) && list->rowText != nullptr && list->rowText != numberedListCallback &&
           list->rowText != simpleListCallback;
}
constexpr int kValueWidth = 72;

int numberWidth(const DlgList* list) {
    return std::max(list->numberDigits, 3) * 8 + 2;
}

// Sets (or clears) the selected state of one row, or of every row (-1).
void setRowsSelected(HWND view, int row, bool selected) {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = selected ? LVIS_SELECTED : 0;
    SendMessageA(view, LVM_SETITEMSTATE, WPARAM(row), LPARAM(&item));
}

void focusList(HWND view) {
    if (HWND dialog = GetParent(view)) SendMessageA(dialog, WM_NEXTDLGCTL, WPARAM(view), TRUE);
}

// The widths of the columns for the view's width inside its border; the
// scroll bar's width is kept free whether the bar shows or not (it shows
// once the rows are more than the view holds).
void layOutColumns(HWND view, const DlgList* list) {
    RECT client{};
    GetClientRect(view, &client);
    const bool bar = (GetWindowLongA(view, GWL_STYLE) & WS_VSCROLL) != 0;
    const int room = int(client.right - client.left) - (bar ? 0 : GetSystemMetrics(SM_CXVSCROLL));
    if (numbered(list)) {
        const int number = numberWidth(list), value = hasValueColumn(list) ? kValueWidth : 0;
        SendMessageA(view, LVM_SETCOLUMNWIDTH, 0, number);
        SendMessageA(view, LVM_SETCOLUMNWIDTH, 1, std::max(room - number - value, 8));
        if (value > 0) SendMessageA(view, LVM_SETCOLUMNWIDTH, 2, value);
    } else {
        SendMessageA(view, LVM_SETCOLUMNWIDTH, 0, std::max(room, 8));
    }
}

void addColumn(HWND view, int index, const char* title) {
    LVCOLUMNA column{};
    column.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.pszText = const_cast<char*>(title);
    column.iSubItem = index;
    SendMessageA(view, LVM_INSERTCOLUMNA, WPARAM(index), LPARAM(&column));
}

// The item numbers of the rows again from the list's members, in
// increasing order, leaving out the excluded items.
void rowsFromMembers(DlgList* list) {
    uint32_t rows = 0;
    const uint32_t size = getSetMaxSize(list->members);
    for (uint32_t i = 0; i < size && rows < list->capacity; ++i)
        if (isItemInSet(list->members, i) && (list->excluded == nullptr || !isItemInSet(list->excluded, i)))
            list->rows[rows++] = i + 1;
    list->rowCount = rows;
}

// The text of a cell: the item number right-aligned in the number width,
// else what the row-text function gives for the column ("-" without one).
void cellText(HWND view, int row, int column, char* cell, int size) {
    cell[0] = '\0';
    DlgList* list = listOf(view);
    if (list == nullptr || row < 0 || uint32_t(row) >= list->rowCount) return;
    const uint32_t item = list->rows[row];
    if (!numbered(list)) column = 1;
    char text[512] = "";
    if (list->rowText != nullptr)
        list->rowText(list->control, item, column, text, sizeof text);
    else if (column == 0)
        std::snprintf(text, sizeof text, "%u", item);
    else
        std::snprintf(text, sizeof text, "-");
    if (column == 0)
        std::snprintf(cell, size_t(size), "%*s", std::max(list->numberDigits, 1), text);
    else
        std::snprintf(cell, size_t(size), "%s", text);
}

} // namespace

namespace win {

ListNotice listNotification(const NMHDR* header) {
    switch (header->code) {
    case LVN_GETDISPINFOA: {
        auto* info = reinterpret_cast<NMLVDISPINFOA*>(const_cast<NMHDR*>(header));
        if ((info->item.mask & LVIF_TEXT) && info->item.pszText != nullptr && info->item.cchTextMax > 0)
            cellText(header->hwndFrom, info->item.iItem, info->item.iSubItem, info->item.pszText,
                     info->item.cchTextMax);
        return ListNotice::None;
    }
    case LVN_GETDISPINFOW: {
        // A Unicode dialog's views ask in UTF-16; the names are UTF-8 (a
        // name that is not is taken in the ANSI code page).
        auto* info = reinterpret_cast<NMLVDISPINFOW*>(const_cast<NMHDR*>(header));
        if (!(info->item.mask & LVIF_TEXT) || info->item.pszText == nullptr || info->item.cchTextMax <= 0)
            return ListNotice::None;
        char cell[512];
        cellText(header->hwndFrom, info->item.iItem, info->item.iSubItem, cell, sizeof cell);
        const int room = info->item.cchTextMax;
        int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, cell, -1, info->item.pszText, room);
        if (n == 0) n = MultiByteToWideChar(CP_ACP, 0, cell, -1, info->item.pszText, room);
        info->item.pszText[n > 0 ? std::min(n, room) - 1 : 0] = L'\0';
        return ListNotice::None;
    }
    case LVN_ITEMCHANGED: {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        const bool selection =
            (change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED);
        return gQuiet == 0 && selection ? ListNotice::SelectionChanged : ListNotice::None;
    }
    case LVN_ODSTATECHANGED: {
        const auto* change = reinterpret_cast<const NMLVODSTATECHANGE*>(header);
        const bool selection = ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) != 0;
        return gQuiet == 0 && selection ? ListNotice::SelectionChanged : ListNotice::None;
    }
    case NM_DBLCLK: {
        const auto* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
        return gQuiet == 0 && activate->iItem >= 0 ? ListNotice::DoubleClicked : ListNotice::None;
    }
    default:
        return ListNotice::None;
    }
}

bool markListChanged(HWND list) {
    return changedLists().insert(list).second;
}

bool takeListChanged(HWND list) {
    return changedLists().erase(list) != 0;
}

} // namespace win

// ---- the list operations ------------------------------------------------------------------------

int initDlgList(DlgList* list, DlgInfo* dialog, int item, uint32_t flags) {
    if (list == nullptr || dialog == nullptr || dialog->dialogRef == nullptr) return 1;
    HWND view = GetDlgItem(dialog->dialogRef->hwnd, item);
    if (view == nullptr) return 1;
    Quiet quiet;
    list->control = controlRefOf(view);
    setCtlUserData(list->control, list);
    LONG style = GetWindowLongA(view, GWL_STYLE);
    style = (flags & kDlgListSingleSelection) ? style | LVS_SINGLESEL : style & ~LVS_SINGLESEL;
    SetWindowLongA(view, GWL_STYLE, style);
    SendMessageA(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    while (SendMessageA(view, LVM_DELETECOLUMN, 0, 0)) {
    }
    if (flags & kDlgListNumbered) {
        addColumn(view, 0, "#");
        addColumn(view, 1, "Name");
        if (hasValueColumn(list)) addColumn(view, 2, "");
    } else {
        addColumn(view, 0, "Item");
    }
    layOutColumns(view, list);
    SendMessageA(view, LVM_SETITEMCOUNT, list->rowCount, 0);
    return 0;
}

// A view's selection is by row: rows that come to hold other items keep no
// selection.
void resizeList(DlgList* list, uint32_t rowCount) {
    HWND view = viewOf(list);
    if (view == nullptr) return;
    Quiet quiet;
    setRowsSelected(view, -1, false);
    SendMessageA(view, LVM_SETITEMCOUNT, rowCount, 0);
}

bool isListRowSelected(uint32_t row, DlgList* list) {
    HWND view = viewOf(list);
    return view != nullptr && row < list->rowCount &&
           SendMessageA(view, LVM_GETITEMSTATE, row, LVIS_SELECTED) != 0;
}

void selectAllListRows(DlgList* list) {
    HWND view = viewOf(list);
    if (view == nullptr) return;
    {
        Quiet quiet;
        setRowsSelected(view, -1, true);
    }
    focusList(view);
    updateSelectionFlags(list);
}

void select1ListRow(DlgList* list, uint32_t row, bool select) {
    HWND view = viewOf(list);
    if (view == nullptr || row >= list->rowCount) return;
    Quiet quiet;
    setRowsSelected(view, int(row), select);
    updateSelectionFlags(list);
}

void deselectAllListRows(DlgList* list) {
    HWND view = viewOf(list);
    if (view == nullptr) return;
    Quiet quiet;
    setRowsSelected(view, -1, false);
    updateSelectionFlags(list);
}

uint32_t countSelectedListRows(DlgList* list) {
    HWND view = viewOf(list);
    return view != nullptr ? uint32_t(SendMessageA(view, LVM_GETSELECTEDCOUNT, 0, 0)) : 0;
}

void forceDlgListUpdate(DlgList* list) {
    HWND view = viewOf(list);
    if (view == nullptr) return;
    if (list->rowCount > 0) SendMessageA(view, LVM_REDRAWITEMS, 0, list->rowCount - 1);
    const LRESULT first = SendMessageA(view, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED);
    SendMessageA(view, LVM_ENSUREVISIBLE, first >= 0 ? WPARAM(first) : 0, FALSE);
    focusList(view);
}

// The selected rows of from go to to: the members move between the sets and
// both lists are refilled from their sets, so that the moved items take
// their places in order.  A list without a member set keeps its rows in
// its own order and gets the moved ones at theirs.
void movePairedListItems(DlgList* from, DlgList* to) {
    if (viewOf(from) == nullptr || to == nullptr) return;
    std::vector<uint32_t> moved;
    {
        Quiet quiet;
        for (uint32_t r = 0; r < from->rowCount; ++r) {
            if (!isListRowSelected(r, from)) continue;
            const uint32_t item = from->rows[r];
            if (from->members != nullptr) removeItemFromSet(from->members, item - 1);
            if (to->members != nullptr) addItemToSet(to->members, item - 1);
            setRowsSelected(viewOf(from), int(r), false);
            moved.push_back(item);
        }
    }
    if (!moved.empty()) {
        if (from->members != nullptr) {
            rowsFromMembers(from);
        } else {
            uint32_t kept = 0;
            for (uint32_t r = 0; r < from->rowCount; ++r)
                if (std::find(moved.begin(), moved.end(), from->rows[r]) == moved.end())
                    from->rows[kept++] = from->rows[r];
            from->rowCount = kept;
        }
        if (to->members != nullptr) {
            rowsFromMembers(to);
        } else {
            for (uint32_t item : moved)
                if (to->rowCount < to->capacity) to->rows[to->rowCount++] = item;
            std::sort(to->rows, to->rows + to->rowCount);
        }
        resizeList(from, from->rowCount);
        resizeList(to, to->rowCount);
    }
    updateSelectionFlags(from);
    updateSelectionFlags(to);
}

// The view lives on with the dialog's window: it is told that its record
// is gone, so that a repaint asks nothing of it.
void deleteDlgListNative(DlgList* list) {
    HWND view = viewOf(list);
    if (view == nullptr) return;
    win::takeListChanged(view);
    if (getCtlUserData(list->control) == list) setCtlUserData(list->control, nullptr);
}

void resizeNumberedLists(DlgInfo* dialog) {
    for (uint32_t i = 0; dialog != nullptr && i < dialog->listCount; ++i)
        if (DlgList* list = getDlgList(dialog, i); viewOf(list) != nullptr) layOutColumns(viewOf(list), list);
}
