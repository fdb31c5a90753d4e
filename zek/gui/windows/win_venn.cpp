// The Venn control: two ellipses of the control's height side by side,
// overlapping by two fifths of their width, centred in the control, with
// room for a label on either side.  Selected regions are filled light grey,
// an overlap selected together with both outer regions grey, unselected
// regions white; the outer regions get a one-pixel frame.
#include "zek/gui/windows/win_venn.h"

#include <windowsx.h>

#include <cmath>
#include <new>
#include <string>

#include "zek/gui/platform_dialogs.h"
#include "zek/gui/windows/win_state.h"

namespace {

constexpr int kRightOnly = 1;
constexpr int kBoth = 2;
constexpr int kLeftOnly = 4;
constexpr int kAllRegions = kRightOnly | kBoth | kLeftOnly;

struct VennRecord {
    HWND hwnd = nullptr;
    HBRUSH white = nullptr, lightGrey = nullptr, grey = nullptr, black = nullptr;
    HFONT font = nullptr;
    std::string leftLabel, rightLabel; // empty: not drawn
    int value = kRightOnly;
    int selectable = kAllRegions;
    VennLayout layout{};
    HRGN leftOnly = nullptr, rightOnly = nullptr, overlap = nullptr;
};

VennRecord* recordOf(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    char name[32] = "";
    GetClassNameA(hwnd, name, sizeof name);
    if (lstrcmpiA(name, kVennClass) != 0) return nullptr;
    return reinterpret_cast<VennRecord*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

void deleteRegions(VennRecord* r) {
    for (HRGN* rgn : {&r->leftOnly, &r->rightOnly, &r->overlap})
        if (*rgn != nullptr) {
            DeleteObject(*rgn);
            *rgn = nullptr;
        }
}

// The ellipses, their three regions and the label boxes for the client
// rectangle.  Made again when the control is resized, so that a control
// moved into place after creation still hits what it draws.
void layOut(VennRecord* r) {
    RECT client;
    GetClientRect(r->hwnd, &client);
    const int h = client.bottom - client.top;
    const int b = (client.right - int(std::trunc(h * 1.6))) / 2;
    const int shift = int(std::floor(h * 0.6 + 0.5));
    VennLayout& l = r->layout;
    l.leftEllipse = RECT{b + 1, client.top, b + 1 + h, client.bottom};
    l.rightEllipse = RECT{b + 1 + shift, client.top, b + 1 + h + shift, client.bottom};
    l.leftLabel = RECT{client.left, client.top, b, client.bottom};
    l.rightLabel = RECT{client.right - b + 1, client.top, client.right, client.bottom};
    deleteRegions(r);
    HRGN left = CreateEllipticRgnIndirect(&l.leftEllipse);
    HRGN right = CreateEllipticRgnIndirect(&l.rightEllipse);
    r->overlap = CreateRectRgn(0, 0, 0, 0);
    r->leftOnly = CreateRectRgn(0, 0, 0, 0);
    r->rightOnly = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(r->overlap, left, right, RGN_AND);
    CombineRgn(r->leftOnly, left, r->overlap, RGN_DIFF);
    CombineRgn(r->rightOnly, right, r->overlap, RGN_DIFF);
    DeleteObject(left);
    DeleteObject(right);
}

void drawVenn(VennRecord* r, HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, r->font != nullptr ? r->font : GetStockObject(DEFAULT_GUI_FONT));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    if (!r->leftLabel.empty())
        DrawTextA(dc, r->leftLabel.c_str(), -1, &r->layout.leftLabel, DT_NOCLIP | DT_WORDBREAK);
    if (!r->rightLabel.empty())
        DrawTextA(dc, r->rightLabel.c_str(), -1, &r->layout.rightLabel, DT_NOCLIP | DT_WORDBREAK | DT_RIGHT);
    FillRgn(dc, r->leftOnly, (r->value & kLeftOnly) ? r->lightGrey : r->white);
    FillRgn(dc, r->rightOnly, (r->value & kRightOnly) ? r->lightGrey : r->white);
    FillRgn(dc, r->overlap, r->value == kAllRegions ? r->grey : (r->value & kBoth) ? r->lightGrey : r->white);
    FrameRgn(dc, r->leftOnly, r->black, 1, 1);
    FrameRgn(dc, r->rightOnly, r->black, 1, 1);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// The first selectable region under the point, tested left, right, overlap;
// 0 when there is none.
int regionAt(const VennRecord* r, POINT p) {
    if ((r->selectable & kLeftOnly) && PtInRegion(r->leftOnly, p.x, p.y)) return kLeftOnly;
    if ((r->selectable & kRightOnly) && PtInRegion(r->rightOnly, p.x, p.y)) return kRightOnly;
    if ((r->selectable & kBoth) && PtInRegion(r->overlap, p.x, p.y)) return kBoth;
    return 0;
}

// A click switches the region under it.  The parent hears of the change as
// a click of the control's id, so that a dialog can follow the value (its
// OK button, for one) while the user clicks.
void vennControlClick(VennRecord* r, POINT p) {
    const int region = regionAt(r, p);
    if (region == 0) return;
    r->value ^= region;
    InvalidateRect(r->hwnd, nullptr, FALSE);
    UpdateWindow(r->hwnd);
    if (HWND parent = GetParent(r->hwnd))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(r->hwnd), BN_CLICKED), LPARAM(r->hwnd));
}

LRESULT CALLBACK vennControlWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    VennRecord* r = reinterpret_cast<VennRecord*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_NCCREATE: {
        r = new (std::nothrow) VennRecord;
        if (r == nullptr) return FALSE;
        r->hwnd = hwnd;
        r->white = HBRUSH(GetStockObject(WHITE_BRUSH));
        r->lightGrey = HBRUSH(GetStockObject(LTGRAY_BRUSH));
        r->grey = HBRUSH(GetStockObject(GRAY_BRUSH));
        r->black = HBRUSH(GetStockObject(BLACK_BRUSH));
        r->font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(r));
        break;
    }
    case WM_CREATE:
        if (r != nullptr) layOut(r);
        return 0;
    case WM_SIZE:
        if (r != nullptr) layOut(r);
        return 0;
    case WM_SETFONT:
        if (r != nullptr) {
            r->font = HFONT(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
        }
        return 0;
    case WM_GETFONT:
        return r != nullptr ? LRESULT(r->font) : 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (r != nullptr) drawVenn(r, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        if (r != nullptr) drawVenn(r, HDC(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        if (r != nullptr) vennControlClick(r, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    case WM_NCDESTROY:
        if (r != nullptr) {
            deleteRegions(r);
            delete r;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        }
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int registerVennControlClass() {
    static bool registered = false;
    if (registered) return 0;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = vennControlWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // the arrow
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kVennClass;
    registered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered ? 0 : 1;
}

bool getVennLayout(HWND control, VennLayout* layout) {
    const VennRecord* r = recordOf(control);
    if (r == nullptr || layout == nullptr) return false;
    *layout = r->layout;
    return true;
}

// ---- the contract's operations ---------------------------------------------------------------

int setupVennControl(ControlRef) {
    return registerVennControlClass();
}

int getVennControlValue(ControlRef control) {
    const VennRecord* r = recordOf(hwndOf(control));
    return r != nullptr ? r->value : 0;
}

// Stored without a repaint: the dialog sets it before the control is drawn.
void setVennControlValue(ControlRef control, int value) {
    if (VennRecord* r = recordOf(hwndOf(control))) r->value = value & kAllRegions;
}

void setVennControlLabels(ControlRef control, const char* left, const char* right) {
    if (VennRecord* r = recordOf(hwndOf(control))) {
        r->leftLabel = left != nullptr ? left : "";
        r->rightLabel = right != nullptr ? right : "";
        InvalidateRect(r->hwnd, nullptr, FALSE);
    }
}

void setVennControlEnabledRegions(ControlRef control, int mask) {
    if (VennRecord* r = recordOf(hwndOf(control))) r->selectable = mask & kAllRegions;
}

int getVennControlEnabledRegions(ControlRef control) {
    const VennRecord* r = recordOf(hwndOf(control));
    return r != nullptr ? r->selectable : 0;
}
