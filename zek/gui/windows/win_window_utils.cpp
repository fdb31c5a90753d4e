// The Windows layer's window operations: every program window other than
// the frame is a child of the frame's MDI client, a window reference is its
// handle and its WindowInfo lives in its GWLP_USERDATA (the 64-bit form of
// the window's user data).  Rectangles of the contract are in screen
// coordinates; the operations convert them for the MDI client.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_resources.h"
#include "zek/gui/windows/win_state.h"
#include "zek/thread/command_thread.h"

using win::state;

namespace {

// On a secondary thread, hands the operation to the main thread and returns true, and the caller
// must then return without touching the window. On the main thread it returns false and the caller
// does the work itself.
bool forwardedWindowOp(uint32_t kind, WindowRef window) {
    if (!inSecondaryThread()) return false;
    WindowRecord r{window};
    forwardToMainThread(kind, &r, sizeof r, true);
    return true;
}

} // namespace

// A document window is a child of the MDI client.  A floating window (the
// search status and progress windows) has only a caption -- a modal frame,
// no sizing border, no maximise box -- and floats over the frame as a
// window of its own: as an MDI child it would take the maximised state
// from the output display each time it came and went.
WindowRef createWindow(const char* title, uint32_t windowClass, int left, int top, int width, int height,
                       WindowInfo* info) {
    if (info == nullptr) return nullptr;
    const char* text = title != nullptr ? title : "";
    HWND hwnd = nullptr;
    // Without an MDI client a document window also becomes a top-level window owned by the frame,
    // and left and top are then used as the screen coordinates they are.
    if ((windowClass & kWindowClassFloating) != 0 || state().mdiClient == nullptr) {
        const bool floating = (windowClass & kWindowClassFloating) != 0;
        hwnd = CreateWindowExA(floating ? WS_EX_TOOLWINDOW | WS_EX_DLGMODALFRAME : WS_EX_CLIENTEDGE,
                               kDocumentClass, text, floating ? WS_POPUP | WS_CAPTION : WS_OVERLAPPEDWINDOW,
                               left, top, width, height, state().frame, nullptr, state().instance, nullptr);
    } else {
        // A child's position counts from its parent's client area: with the MDI client's corner at
        // (100, 80) on the screen, (150, 100) becomes (50, 20).
        POINT at{left, top};
        ScreenToClient(state().mdiClient, &at);
        hwnd =
            CreateWindowExA(WS_EX_MDICHILD | WS_EX_CLIENTEDGE, kDocumentClass, text, WS_OVERLAPPEDWINDOW,
                            at.x, at.y, width, height, state().mdiClient, nullptr, state().instance, nullptr);
        // Both branches hand back a hidden window, and the caller shows it when it is ready. If
        // creation failed, ShowWindow on the null handle does nothing and the test below returns.
        ShowWindow(hwnd, SW_HIDE);
    }
    if (hwnd == nullptr) return nullptr;
    // The info is attached after CreateWindowExA has returned, so messages sent during creation,
    // such as WM_CREATE, are handled while the window has none.
    setWindowInfoRef(windowRefOf(hwnd), info);
    return windowRefOf(hwnd);
}

// Returns null on every path, so a caller can clear its reference by assigning the result. The
// work is forwarded because Windows lets a window be destroyed only by the thread that created it.
WindowRef destroyWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    if (forwardedWindowOp(kEvDestroyWindow, window)) return nullptr;
    HWND hwnd = hwndOf(window);
    // A handle that is no longer a window ends here, before its info is looked up.
    if (!IsWindow(hwnd)) return nullptr;
    // The info goes first, while the handle still leads to it: GWLP_USERDATA cannot be read once
    // the window is gone.
    destroyWindowInfo(window);
    // An MDI child is closed through its client, which keeps track of its children. The null test
    // matters because GetParent also gives null for a window without parent or owner, which would
    // equal a missing client.
    if (GetParent(hwnd) == state().mdiClient && state().mdiClient != nullptr)
        SendMessageA(state().mdiClient, WM_MDIDESTROY, WPARAM(hwnd), 0);
    else
        DestroyWindow(hwnd);
    return nullptr;
}

// Showing, hiding and selecting act at once on either thread: Win32 hands
// the call to the window's thread.
void showWindow(WindowRef window) {
    // SW_SHOWNA leaves the active window as it is; selectWindow is what brings a window to the
    // front.
    if (window != nullptr) ShowWindow(hwndOf(window), SW_SHOWNA);
}

void hideWindow(WindowRef window) {
    if (window != nullptr) ShowWindow(hwndOf(window), SW_HIDE);
}

void showWindowInFront(WindowRef window) {
    showWindow(window);
    selectWindow(window);
}

// A minimised window is restored once it is active.
void selectWindow(WindowRef window) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    // An MDI child is activated by its client. For other windows SetWindowPos both raises and
    // activates, since SWP_NOACTIVATE is not given.
    if (GetParent(hwnd) == state().mdiClient && state().mdiClient != nullptr)
        SendMessageA(state().mdiClient, WM_MDIACTIVATE, WPARAM(hwnd), 0);
    else
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (IsIconic(hwnd)) {
        // The placement is read first and only its show command changed, so the window's stored
        // normal position is kept.
        WINDOWPLACEMENT placement;
        if (getWindowPlacement(hwnd, &placement)) {
            placement.showCmd = SW_RESTORE;
            SetWindowPlacement(hwnd, &placement);
        }
    }
}

void setWindowTitle(WindowRef window, const char* title) {
    if (inSecondaryThread()) {
        TitleRecord r{};
        r.window = window;
        // The record carries the text itself, not the caller's pointer. snprintf cuts a long title
        // to the field and still terminates it.
        std::snprintf(r.title, sizeof r.title, "%s", title != nullptr ? title : "");
        forwardToMainThread(kEvWindowTitle, &r, sizeof r, true);
        return;
    }
    if (window == nullptr) return;
    std::string t = title != nullptr ? title : "";
    if (t.size() > 255) t.resize(255);
    SetWindowTextA(hwndOf(window), t.c_str());
}

// While another application is in front the program has no front window.
WindowRef getFrontWindow() {
    // Gives the active MDI child if it is visible. Floating windows are not children of the MDI
    // client, so they are never reported here.
    if (state().mdiClient == nullptr) return nullptr;
    DWORD foregroundProcess = 0;
    // With no foreground window at all the id stays 0, which matches no running program, and the
    // result is null.
    GetWindowThreadProcessId(GetForegroundWindow(), &foregroundProcess);
    if (foregroundProcess != GetCurrentProcessId()) return nullptr;
    HWND active = HWND(SendMessageA(state().mdiClient, WM_MDIGETACTIVE, 0, 0));
    // The active child can be a hidden one, as createWindow and hideWindow hide children without
    // asking the client to activate another.
    return active != nullptr && IsWindowVisible(active) ? windowRefOf(active) : nullptr;
}

// Walks down the z-order from the window, which is not itself a candidate, and skips siblings that
// are hidden or have no WindowInfo.
WindowRef getNextWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    for (HWND h = GetWindow(hwndOf(window), GW_HWNDNEXT); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h) && getWindowInfoRef(windowRefOf(h)) != nullptr) return windowRefOf(h);
    return nullptr;
}

// Editor windows return the result of closeEditWindow. Other windows are not destroyed: one is
// hidden if the program is waiting for a close and it is not the main window, and the result is 0
// either way.
int closeStandardWindow(WindowRef window, bool quitting) {
    if (window == nullptr || !IsWindow(hwndOf(window))) return 0;
    if (isEditorWindow(window)) return closeEditWindow(getDocRefForWindow(window), true, quitting, true);
    if (waitingForWindowClose() && getWindowID(window) != kWindowMain) {
        // Clearing the flag ends the wait, so a single close answers it.
        setWaitingForWindowClose(false);
        ShowWindow(hwndOf(window), SW_HIDE);
    }
    return 0;
}

// The content's top-left corner goes to (left, top), as the contract's
// rectangles are the content's; the frame keeps its offset to it.
void moveWindow(WindowRef window, int left, int top) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    const GRect bounds = getWindowBounds(window), content = getCurrentWindowRect(window);
    // With the frame at x 100 and its content at x 108, moving the content to 300 puts the frame
    // at 300 - 8 = 292.
    POINT p{left - (content.left - bounds.left), top - (content.top - bounds.top)};
    // For a popup GetParent returns the owner, whose coordinates do not apply. The WS_CHILD test
    // keeps such a window in screen coordinates.
    if (HWND parent = GetParent(hwnd); parent != nullptr && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &p);
    SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void sizeWindow(WindowRef window, int width, int height, bool redraw) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    // Width and height are the content's. With borders of 8 and a caption of 23, 400 by 300 grows
    // to (-8, -31, 408, 308), so the frame is 416 by 339. The negative corner is why the size is
    // taken as a difference.
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW));
}

// Places the content at rect, given in screen coordinates, by growing it to the outer frame for
// the window's styles.
void relocateWindow(WindowRef window, GRect rect) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    POINT p{r.left, r.top};
    if (HWND parent = GetParent(hwnd); parent != nullptr && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &p);
    SetWindowPos(hwnd, nullptr, p.x, p.y, int16_t(r.right - r.left), int16_t(r.bottom - r.top),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, FALSE);
    // A window placed explicitly no longer counts as zoomed. doZoomFrontWindow relies on this when
    // it restores, and has to set its flags after the call.
    clearWindowFlags(window, kWinFlagZoomed | kWinFlagZoomedFull);
}

int moveDocWnToDefaultLoc(DocInfo* doc, GRect rect) {
    if (doc == nullptr || doc->window == nullptr) return 1;
    relocateWindow(doc->window, rect);
    return 0;
}

GRect getCurrentWindowRect(WindowRef window) {
    if (window == nullptr) return GRect{};
    RECT r;
    GetClientRect(hwndOf(window), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ClientToScreen(hwndOf(window), &a);
    ClientToScreen(hwndOf(window), &b);
    // GRect takes top before left, unlike RECT, so y comes first; the values are narrowed to 16
    // bits.
    return GRect{int16_t(a.y), int16_t(a.x), int16_t(b.y), int16_t(b.x)};
}

GRect getWindowBounds(WindowRef window) {
    if (window == nullptr) return GRect{};
    RECT r;
    GetWindowRect(hwndOf(window), &r);
    return GRect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

GRect getClientAreaRect(WindowRef window) {
    if (window == nullptr) return GRect{};
    RECT r;
    GetClientRect(hwndOf(window), &r);
    return GRect{0, 0, int16_t(r.bottom), int16_t(r.right)};
}

// The borders of a dialog frame with a caption, until start-up measures them.
WindowMetrics gDefaultMetrics{};

WindowMetrics getWindowMetrics(WindowRef window) {
    if (window == nullptr) {
        // A top of 0 marks the defaults as not yet measured; once measured, top includes the
        // caption height.
        if (gDefaultMetrics.top == 0) setDefaultWindowMetrics();
        return gDefaultMetrics;
    }
    const GRect outer = getWindowBounds(window);
    const GRect inner = getCurrentWindowRect(window);
    return WindowMetrics{int16_t(inner.left - outer.left), int16_t(inner.top - outer.top),
                         int16_t(outer.right - inner.right), int16_t(outer.bottom - inner.bottom)};
}

int setDefaultWindowMetrics() {
    const int16_t side = int16_t(GetSystemMetrics(SM_CXDLGFRAME));
    // In the order left, top, right, bottom: a dialog frame of 3 and a caption of 23 give 3, 26,
    // 3, 3.
    gDefaultMetrics = WindowMetrics{
        side, int16_t(GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION)), side, side};
    return 0;
}

GRect getMaxWindowRect(WindowRef, bool lessBorders) {
    RECT r;
    // Every program window lives in the MDI client.
    if (state().mdiClient != nullptr) {
        GetClientRect(state().mdiClient, &r);
        // The rectangle is mapped to the screen as two points, its top-left and bottom-right
        // corners.
        MapWindowPoints(state().mdiClient, nullptr, reinterpret_cast<POINT*>(&r), 2);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    }
    GRect g{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
    if (lessBorders) {
        // The default borders are taken off whatever the window, leaving a content rectangle of
        // the kind relocateWindow expects.
        const WindowMetrics m = getWindowMetrics(nullptr);
        g.top = int16_t(g.top + m.top);
        g.left = int16_t(g.left + m.left);
        g.bottom = int16_t(g.bottom - m.bottom);
        g.right = int16_t(g.right - m.right);
    }
    return g;
}

GPoint globalPointToLocal(WindowRef window, GPoint point) {
    if (window == nullptr) return point;
    POINT p{point.x, point.y};
    ScreenToClient(hwndOf(window), &p);
    return GPoint{int16_t(p.x), int16_t(p.y)};
}

bool isPointInRect(GPoint point, GRect rect) {
    // The right and bottom edges count as inside, unlike in Win32's PtInRect: a rectangle from 0
    // to 10 contains x = 10.
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

void forgetWindowLoc(WindowRef window, uint32_t kind) {
    // Kind 0 stands for the window's own ID, with a negative ID taken as 0. The kind then selects
    // the saved record, offset by the key base.
    if (kind == 0) kind = uint32_t(std::max(getWindowID(window), 0));
    if (kind == kWindowMain) forgetDisplayWindowPos();
    deleteSavedWindowLocRecord(int(kind) + kSavedWindowLocKeyBase);
    clearWindowFlags(window, kWinFlagLocationMask);
}

void setWindowUserData(WindowRef window, WindowInfo* info) {
    // Only the pointer is stored; an earlier one is overwritten, not freed.
    if (window != nullptr) SetWindowLongPtrA(hwndOf(window), GWLP_USERDATA, LONG_PTR(info));
}

WindowInfo* getWindowUserData(WindowRef window) {
    return window != nullptr ? reinterpret_cast<WindowInfo*>(GetWindowLongPtrA(hwndOf(window), GWLP_USERDATA))
                             : nullptr;
}

void setCtlUserData(ControlRef control, void* data) {
    // Not for a control whose class keeps its own record in GWLP_USERDATA, as the Venn control
    // does: its window procedure would take the new pointer for that record.
    if (control != nullptr) SetWindowLongPtrA(hwndOf(control), GWLP_USERDATA, LONG_PTR(data));
}

void* getCtlUserData(ControlRef control) {
    return control != nullptr ? reinterpret_cast<void*>(GetWindowLongPtrA(hwndOf(control), GWLP_USERDATA))
                              : nullptr;
}

// Its click reaches the window's procedure, which runs the Stop action.
ControlRef addStopButtonToWindow(WindowRef window, int left, int top, int width, int height) {
    return createPushButton("Stop", left, top, width, height, kWindowStopId, window);
}

void flushWindowContents(WindowRef window) {
    // UpdateWindow paints the pending region at once instead of waiting for the message loop; on a
    // secondary thread the call does nothing.
    if (window != nullptr && !inSecondaryThread()) UpdateWindow(hwndOf(window));
}

// Works as a toggle: the first call saves the content rectangle and enlarges the window, the next
// one moves it back.
void doZoomFrontWindow(bool fullZoom) {
    WindowRef front = getFrontWindow();
    if (front == nullptr) return;
    WindowInfo* info = getWindowInfoRef(front);
    if (info != nullptr && (info->flags & kWinFlagZoomed)) {
        relocateWindow(front, info->rect);
        return;
    }
    const GRect current = getCurrentWindowRect(front);
    if (info != nullptr) info->rect = current;
    GRect target = getMaxWindowRect(front, true);
    // A partial zoom changes the height alone and keeps the left and right edges.
    if (!fullZoom) {
        target.left = current.left;
        target.right = current.right;
    }
    // A full zoom takes the window's ideal width if it supplies one: a left edge of 3 and a width
    // of 600 put the right edge at 603.
    if (info != nullptr && info->callbacks.idealWidth != nullptr && fullZoom)
        target.right = int16_t(target.left + info->callbacks.idealWidth(front));
    relocateWindow(front, target);
    // Set after relocateWindow, which clears both zoom flags.
    setWindowFlags(front, kWinFlagZoomed | (fullZoom ? kWinFlagZoomedFull : 0));
}
