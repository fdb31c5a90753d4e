// The Windows layer's popup buttons: owner-drawn dialog buttons that open
// their menu at a click (TrackPopupMenu, returning the chosen command),
// keep the chosen entry, tell the dialog of the click, and draw themselves
// with the system's theme where the dialog's own buttons are themed, else
// with the classic button look.  Also the drop-down operations of the
// dialog contract over them.
#include "zek/gui/windows/win_popup_button.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <new>

#include "zek/gui/platform_dialogs.h"
#include "zek/gui/windows/win_state.h"

namespace {

// Room kept at the right of the caption for the arrow.
constexpr int kArrowRoom = 14;

// Whether the process draws with the theme: decided once.
bool processThemed() {
    static const bool themed = IsAppThemed() && IsThemeActive();
    return themed;
}

int menuIdOf(HMENU menu) {
    MENUINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIM_MENUDATA;
    return GetMenuInfo(menu, &mi) ? int(mi.dwMenuData) : 0;
}

void setEntryId(HMENU menu, int position, UINT id) {
    MENUITEMINFOW mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID;
    mi.wID = id;
    SetMenuItemInfoW(menu, UINT(position), TRUE, &mi);
}

// Gives every entry the command id TrackPopupMenu returns for it: its
// 1-based position; an entry of a submenu whose menu id k is 256 or more,
// at row m, gets m + 256 k (16 bits), which reads back as a signed 16-bit
// value.  Done before each tracking, since a menu may change after it was
// attached.
void numberEntries(HMENU menu) {
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        MENUITEMINFOW mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIIM_FTYPE | MIIM_SUBMENU;
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &mi) || (mi.fType & MFT_SEPARATOR)) continue;
        if (mi.hSubMenu == nullptr) {
            setEntryId(menu, i, UINT(i + 1));
            continue;
        }
        const int k = menuIdOf(mi.hSubMenu);
        for (int m = 1; m <= GetMenuItemCount(mi.hSubMenu); ++m)
            setEntryId(mi.hSubMenu, m - 1, k >= 256 ? UINT(uint16_t(m + 256 * k)) : UINT(m));
    }
}

void repaint(HWND button) {
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
}

// The theme state of the button: disabled 4, pressed 3, hot 2, normal 1.
// Pressed comes before hot: the pointer is over a button while it is
// pressed, and the menu it opened should show it held down.
int buttonState(const PopupButton* r, UINT itemState) {
    if (itemState & ODS_DISABLED) return PBS_DISABLED;
    if ((itemState & ODS_SELECTED) || r->pressed) return PBS_PRESSED;
    if (r->hot) return PBS_HOT;
    return PBS_NORMAL;
}

bool drawnThemed(const PopupButton* r) {
    return r->theme != nullptr && processThemed();
}

// Fills a downward triangle row by row, one pixel high each, from the full
// width of the rectangle, one pixel narrower on both sides per row.
void fillArrowTriangle(HDC dc, RECT r, HBRUSH brush) {
    for (int y = r.top, left = r.left, right = r.right; y < r.bottom && left < right; ++y, ++left, --right) {
        const RECT row{left, y, right, y + 1};
        FillRect(dc, &row, brush);
    }
}

void drawPopupArrow(HDC dc, const RECT& button, bool disabled) {
    const RECT r{button.right - 16, button.bottom - 10, button.right - 8, button.bottom - 2};
    if (disabled) {
        const RECT larger{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
        fillArrowTriangle(dc, larger, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        fillArrowTriangle(dc, r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        fillArrowTriangle(dc, r, GetSysColorBrush(COLOR_BTNTEXT));
    }
}

// The caption centred in the button less the arrow's room.
void drawPopupButtonText(const PopupButton* r, HDC dc, const RECT& button, const wchar_t* text, UINT format,
                         int state) {
    RECT room = button;
    room.right -= kArrowRoom;
    if (drawnThemed(r)) {
        DrawThemeText(HTHEME(r->theme), dc, BP_PUSHBUTTON, state, text, -1,
                      format | DT_SINGLELINE | DT_VCENTER | DT_CENTER, 0, &room);
        return;
    }
    RECT need{0, 0, room.right - room.left, 0};
    DrawTextW(dc, text, -1, &need, format | DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
    RECT at = room;
    at.top = room.top + ((room.bottom - room.top) - (need.bottom - need.top)) / 2;
    at.bottom = at.top + (need.bottom - need.top);
    if (state == PBS_PRESSED) OffsetRect(&at, 1, 1);
    SetBkMode(dc, TRANSPARENT);
    if (state == PBS_DISABLED) {
        RECT embossed = at;
        OffsetRect(&embossed, 1, 1);
        SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(dc, text, -1, &embossed, format | DT_WORDBREAK | DT_CENTER);
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    } else {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    }
    DrawTextW(dc, text, -1, &at, format | DT_WORDBREAK | DT_CENTER);
}

// The text of the chosen entry: by position in the menu itself, by command
// for an entry of a submenu.
bool chosenEntryText(const PopupButton* r, wchar_t* text, int size) {
    text[0] = L'\0';
    if (r->menu == nullptr || r->value == 0) return false;
    if (r->value >= 1 && r->value <= GetMenuItemCount(r->menu))
        GetMenuStringW(r->menu, UINT(r->value - 1), text, size, MF_BYPOSITION);
    else
        GetMenuStringW(r->menu, UINT(uint16_t(r->value)), text, size, MF_BYCOMMAND);
    return text[0] != L'\0';
}

void drawPopupButton(PopupButton* r, const DRAWITEMSTRUCT* draw) {
    HDC dc = draw->hDC;
    RECT rect = draw->rcItem;
    const int state = buttonState(r, draw->itemState);
    const bool focus = (draw->itemState & ODS_FOCUS) != 0;
    const int saved = SaveDC(dc);
    if (drawnThemed(r)) {
        if (IsThemeBackgroundPartiallyTransparent(HTHEME(r->theme), BP_PUSHBUTTON, state))
            DrawThemeParentBackground(draw->hwndItem, dc, &rect);
        DrawThemeBackground(HTHEME(r->theme), dc, BP_PUSHBUTTON, state, &rect, nullptr);
    } else {
        if (focus) {
            FrameRect(dc, &rect, HBRUSH(GetStockObject(BLACK_BRUSH)));
            InflateRect(&rect, -1, -1);
        }
        FillRect(dc, &rect, GetSysColorBrush(COLOR_BTNFACE));
        if (state == PBS_PRESSED)
            FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
        else
            DrawFrameControl(dc, &rect, DFC_BUTTON, DFCS_BUTTONPUSH);
    }
    wchar_t text[256] = L"";
    UINT format = 0;
    if (r->kind == kPopupButtonCaption) {
        GetWindowTextW(draw->hwndItem, text, 256);
    } else {
        chosenEntryText(r, text, 256);
        format = DT_NOPREFIX; // a set's name, not a caption with a mnemonic
    }
    if (text[0] != L'\0') {
        SelectObject(dc, HGDIOBJ(SendMessageW(draw->hwndItem, WM_GETFONT, 0, 0)));
        drawPopupButtonText(r, dc, rect, text, format, state);
    }
    drawPopupArrow(dc, rect, state == PBS_DISABLED);
    if (focus && (draw->itemState & ODS_NOFOCUSRECT) == 0) {
        RECT inner = draw->rcItem;
        InflateRect(&inner, -3, -3);
        DrawFocusRect(dc, &inner);
    }
    RestoreDC(dc, saved);
}

} // namespace

// ---- the record ---------------------------------------------------------------------------------

PopupButton* popupButtonOf(HWND button) {
    if (button == nullptr || WNDPROC(GetWindowLongPtrW(button, GWLP_WNDPROC)) != popupButtonWndProc)
        return nullptr;
    return reinterpret_cast<PopupButton*>(GetWindowLongPtrW(button, GWLP_USERDATA));
}

int attachPopupButton(HWND dialog, HWND button, HMENU menu, int32_t kind) {
    if (button == nullptr) return 1;
    if (PopupButton* r = popupButtonOf(button)) {
        r->menu = menu;
        r->kind = kind;
        InvalidateRect(button, nullptr, FALSE);
        return 0;
    }
    auto* r = new (std::nothrow) PopupButton{};
    if (r == nullptr) return 1;
    r->kind = kind;
    r->dialog = dialog;
    r->menu = menu;
    r->item = GetDlgCtrlID(button);
    // Drawn with the theme only where the dialog's own buttons are (the
    // system's button class opens its theme when it is made); else it
    // would stand out among them.
    r->theme = GetWindowTheme(button) != nullptr ? OpenThemeData(button, L"Button") : nullptr;
    r->draw = drawPopupButton;
    SetWindowLongPtrW(button, GWLP_USERDATA, LONG_PTR(r));
    r->previous = WNDPROC(SetWindowLongPtrW(button, GWLP_WNDPROC, LONG_PTR(popupButtonWndProc)));
    InvalidateRect(button, nullptr, FALSE);
    return 0;
}

void setPopupButtonValue(HWND button, int value) {
    if (PopupButton* r = popupButtonOf(button)) {
        r->value = value;
        InvalidateRect(button, nullptr, FALSE);
    }
}

void checkOnlyMenuItem(HMENU menu, int n) {
    if (menu == nullptr) return;
    for (int row = 1; row <= GetMenuItemCount(menu); ++row)
        CheckMenuItem(menu, UINT(row - 1), MF_BYPOSITION | (row == n ? MF_CHECKED : MF_UNCHECKED));
}

bool drawOwnerDrawnButton(const DRAWITEMSTRUCT* draw) {
    if (draw == nullptr || draw->CtlType != ODT_BUTTON) return false;
    PopupButton* r = popupButtonOf(draw->hwndItem);
    if (r == nullptr || r->draw == nullptr) return false;
    r->draw(r, draw);
    return true;
}

void drawPopupButtonWithoutMenu(const DRAWITEMSTRUCT* draw) {
    if (draw == nullptr || draw->CtlType != ODT_BUTTON) return;
    PopupButton shown{};
    shown.kind = kPopupButtonCaption;
    shown.theme = GetWindowTheme(draw->hwndItem);
    drawPopupButton(&shown, draw);
}

LRESULT CALLBACK popupButtonWndProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* r = reinterpret_cast<PopupButton*>(GetWindowLongPtrW(button, GWLP_USERDATA));
    if (r == nullptr) return DefWindowProcW(button, message, wParam, lParam);
    switch (message) {
    case WM_MOUSEMOVE: {
        TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, button, 0};
        TrackMouseEvent(&tme);
        if (!r->hot) {
            r->hot = 1;
            InvalidateRect(button, nullptr, FALSE);
        }
        return 0;
    }
    case WM_MOUSELEAVE:
        r->hot = 0;
        InvalidateRect(button, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN: {
        // Only a pointer that came over the button opens the menu.
        if (!r->hot) return 0;
        r->pressed = 1;
        repaint(button);
        int chosen = 0;
        if (r->menu != nullptr) {
            numberEntries(r->menu);
            RECT b;
            GetWindowRect(button, &b);
            chosen = int(TrackPopupMenu(r->menu, TPM_RETURNCMD, b.left, b.bottom, 0, button, nullptr));
        }
        // The dialog may have gone while the menu was open.
        if (!IsWindow(button) || popupButtonOf(button) != r) return 0;
        if (chosen != 0) {
            r->value = int(int16_t(uint16_t(chosen)));
            checkOnlyMenuItem(r->menu, r->value);
        }
        r->pressed = 0;
        repaint(button);
        // Also without a choice: the dialog's handler sees the click and
        // reads the value.
        SendMessageW(r->dialog, WM_COMMAND, MAKEWPARAM(r->item, 0), LPARAM(button));
        return 0;
    }
    case WM_NCDESTROY: {
        const WNDPROC previous = r->previous;
        if (r->theme != nullptr) CloseThemeData(HTHEME(r->theme));
        SetWindowLongPtrW(button, GWLP_USERDATA, 0);
        delete r;
        return CallWindowProcW(previous, button, message, wParam, lParam);
    }
    default:
        return CallWindowProcW(r->previous, button, message, wParam, lParam);
    }
}

// ---- the drop-down operations of the dialog contract -------------------------------------------

int getDlgDropdownMenuValue(DialogRef dialog, int item) {
    const PopupButton* r = dialog != nullptr && dialog->hwnd != nullptr
                               ? popupButtonOf(GetDlgItem(dialog->hwnd, item))
                               : nullptr;
    return r != nullptr ? r->value : 0;
}

void setDlgDropdownMenuValueNative(DialogRef dialog, int item, int value) {
    if (dialog != nullptr && dialog->hwnd != nullptr)
        setPopupButtonValue(GetDlgItem(dialog->hwnd, item), value);
}
