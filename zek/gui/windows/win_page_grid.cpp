// The page grid control: the list view's themed background where the theme
// is on (else white in a black frame), the selected cells in the system's
// highlight colour and the cell boundaries in light grey.  A click picks the
// cell under it from the displayed rows and columns; a new corner is stored,
// drawn at once and told to the parent as a click of the control's id.
#include "zek/gui/windows/win_page_grid.h"

#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>

#include "zek/gui/platform_dialogs.h"
#include "zek/gui/printing.h"
#include "zek/gui/windows/win_state.h"

namespace {

// The window's extra bytes: the selected rows, then the selected columns.
constexpr int kRowsField = 0;
constexpr int kColumnsField = int(sizeof(LONG));
// The frame takes one pixel on each side.
constexpr int kFramePixels = 2;
const COLORREF kLineColour = RGB(191, 191, 191);

bool isPageGrid(HWND hwnd) {
    if (hwnd == nullptr) return false;
    char name[32] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return lstrcmpiA(name, kGridClass) == 0;
}

int valueOf(HWND hwnd) {
    return packGridValue(int(GetWindowLongA(hwnd, kRowsField)), int(GetWindowLongA(hwnd, kColumnsField)));
}

// Null until initPageGridControl has set the control up.
const PageGridState* stateOf(HWND hwnd) {
    return pageGridStateOf(controlRefOf(hwnd));
}

void drawPageGrid(HWND hwnd, HDC dc) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (HTHEME theme = OpenThemeData(hwnd, L"ListView")) {
        DrawThemeBackground(theme, dc, 0, 0, &client, nullptr);
        CloseThemeData(theme);
    } else {
        FillRect(dc, &client, HBRUSH(GetStockObject(WHITE_BRUSH)));
        FrameRect(dc, &client, HBRUSH(GetStockObject(BLACK_BRUSH)));
    }
    const PageGridState* state = stateOf(hwnd);
    if (state == nullptr) return;
    // Whole pixels: a selection past the displayed grid makes every cell
    // smaller, so that all of it shows.
    const int value = valueOf(hwnd);
    const PageGridCells cells = pageGridCells(client.right, client.bottom, *state, value, kFramePixels);
    const int cellWidth = int(cells.cellWidth), cellHeight = int(cells.cellHeight);
    const RECT selected{1, 1, 1 + gridValueColumns(value) * cellWidth, 1 + gridValueRows(value) * cellHeight};
    FillRect(dc, &selected, GetSysColorBrush(COLOR_HIGHLIGHT));
    HPEN pen = CreatePen(PS_SOLID, 1, kLineColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const int right = 1 + cells.columns * cellWidth, bottom = 1 + cells.rows * cellHeight;
    for (int r = 1; r < cells.rows; ++r) {
        MoveToEx(dc, 1, 1 + r * cellHeight, nullptr);
        LineTo(dc, right, 1 + r * cellHeight);
    }
    for (int c = 1; c < cells.columns; ++c) {
        MoveToEx(dc, 1 + c * cellWidth, 1, nullptr);
        LineTo(dc, 1 + c * cellWidth, bottom);
    }
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The cell under the point, from the client area inside the frame divided
// among the displayed rows and columns; a point on the frame counts for the
// nearest cell.
void pageGridClick(HWND hwnd, POINT p) {
    const PageGridState* state = stateOf(hwnd);
    if (state == nullptr) return;
    RECT inner;
    GetClientRect(hwnd, &inner);
    InflateRect(&inner, -1, -1);
    const int rows = std::max(state->displayedRows, 1), columns = std::max(state->displayedColumns, 1);
    const int cellHeight = int(inner.bottom - inner.top) / rows,
              cellWidth = int(inner.right - inner.left) / columns;
    if (cellHeight <= 0 || cellWidth <= 0) return;
    const int row = std::clamp(int(p.y - 3) / cellHeight + 1, 1, rows);
    const int column = std::clamp(int(p.x - 3) / cellWidth + 1, 1, std::min(columns, 255));
    const int value = valueOf(hwnd);
    if (row == gridValueRows(value) && column == gridValueColumns(value)) return;
    setPageGridValue(hwnd, packGridValue(row, column));
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    if (HWND parent = GetParent(hwnd))
        SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd), BN_CLICKED), LPARAM(hwnd));
}

LRESULT CALLBACK pageGridWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        setPageGridValue(hwnd, kMinGridValue);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        drawPageGrid(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        drawPageGrid(hwnd, HDC(wParam));
        return 0;
    case WM_THEMECHANGED:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_LBUTTONDOWN:
        pageGridClick(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int registerPageGridClass() {
    static bool registered = false;
    if (registered) return 0;
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = pageGridWndProc;
    wc.cbWndExtra = 2 * int(sizeof(LONG));
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // the arrow
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = kGridClass;
    registered = RegisterClassExA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return registered ? 0 : 1;
}

int getPageGridValue(HWND control) {
    return isPageGrid(control) ? valueOf(control) : 0;
}

void setPageGridValue(HWND control, int value) {
    if (!isPageGrid(control)) return;
    SetWindowLongA(control, kRowsField, LONG(gridValueRows(value)));
    SetWindowLongA(control, kColumnsField, LONG(gridValueColumns(value)));
}

// ---- the contract's operations ---------------------------------------------------------------

int setupGridControlNative() {
    return registerPageGridClass();
}

void sizeGridControlNative(DialogRef dialog, int item, int width, int height) {
    if (HWND h = hwndOf(getDlgControl(dialog, item)))
        SetWindowPos(h, nullptr, 0, 0, width + kFramePixels, height + kFramePixels,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}
