// The Windows layer: the application's event loops, the transport of the
// command thread's events, windows, timers, cursors, alerts, the clipboard,
// help and the saved window locations in the registry.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "zek/gui/cursors.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace win {

State& state() {
    static State s;
    return s;
}

std::string windowText(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    std::string text(size_t(std::max(n, 0)) + 1, '\0');
    GetWindowTextA(hwnd, text.data(), n + 1);
    text.resize(size_t(std::max(n, 0)));
    return text;
}

bool dispatchCustomEvents(const MSG& msg) {
    if (msg.message != kWakeMessage) return false;
    while (CustomEvent* event = takeMainThreadEvent(0)) {
        if (!inModalEventLoop()) handleCustomEvent(event, event->kind);
        destroyCustomEvent(event);
    }
    return true;
}

HKEY openPreferencesKey(const char* subkey) {
    std::string path = "Software\\Quillon\\VORN\\Preferences";
    if (subkey != nullptr && subkey[0] != '\0') path += std::string("\\") + subkey;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

} // namespace win

using win::state;

namespace {

// Timers: the thread timers of the main thread, by their id.
struct TimerEntry {
    void (*fxn)(void*);
    void* data;
    int intervalMs;
    bool first;
};
std::map<UINT_PTR, TimerEntry>& timers() {
    static std::map<UINT_PTR, TimerEntry> t;
    return t;
}

void CALLBACK timerProc(HWND, UINT, UINT_PTR id, DWORD) {
    auto it = timers().find(id);
    if (it == timers().end()) return;
    TimerEntry& t = it->second;
    if (t.first) {
        t.first = false;
        SetTimer(nullptr, id, UINT(std::max(t.intervalMs, 1)), timerProc);
    }
    void (*fxn)(void*) = t.fxn;
    void* data = t.data;
    fxn(data);
}

// Runs one message of either loop through the accelerators and the MDI
// client's system keys.
void translateAndDispatch(MSG& msg) {
    if (state().mdiClient != nullptr && TranslateMDISysAccel(state().mdiClient, &msg)) return;
    if (state().frame != nullptr && state().accelerators != nullptr && state().modalDialog == nullptr &&
        TranslateAcceleratorA(state().frame, state().accelerators, &msg))
        return;
    if (state().modalDialog != nullptr && state().modalDialog->hwnd != nullptr &&
        IsDialogMessageA(state().modalDialog->hwnd, &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

// A scroll bar takes its range and position as a control; the other
// controls these operations serve are up-down controls.
bool isScrollBarControl(HWND hwnd) {
    char name[32] = "";
    GetClassNameA(hwnd, name, sizeof name);
    return lstrcmpiA(name, "ScrollBar") == 0;
}

bool forwardedWindowOp(uint32_t kind, WindowRef window) {
    if (!inSecondaryThread()) return false;
    WindowRecord r{window};
    forwardToMainThread(kind, &r, sizeof r, true);
    return true;
}

} // namespace

// ---- application and events ---------------------------------------------------------------

bool checkKeyDown(int keyCode) {
    int vk = 0;
    switch (keyCode) {
    case kKeyCommand:
        vk = VK_CONTROL;
        break;
    case kKeyShift:
        vk = VK_SHIFT;
        break;
    case kKeyOption:
        vk = VK_MENU;
        break;
    default:
        return false;
    }
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

void runInternalEventLoop(EventLoopPredicate predicate, int timeoutMs) {
    const bool outer = state().outerLoopRunning;
    state().outerLoopRunning = false;
    const DWORD start = GetTickCount();
    for (;;) {
        // Events of the command thread first: they wait on the library's
        // queue, and a wake message may have been taken by a nested loop.
        bool handled = false;
        while (CustomEvent* event = takeMainThreadEvent(0)) {
            if (!inModalEventLoop()) handleCustomEvent(event, event->kind);
            const bool done = predicate != nullptr && predicate(event);
            destroyCustomEvent(event);
            handled = true;
            if (done) {
                state().outerLoopRunning = outer;
                return;
            }
        }
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(int(msg.wParam));
                break;
            }
            if (msg.message != kWakeMessage) translateAndDispatch(msg);
            continue;
        }
        if (handled) continue;
        if (predicate != nullptr) {
            if (predicate(nullptr)) break;
        } else if (int(GetTickCount() - start) >= std::max(timeoutMs, 0)) {
            break;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  predicate != nullptr ? 50 : DWORD(std::max(timeoutMs, 1)), QS_ALLINPUT);
    }
    state().outerLoopRunning = outer;
}

void waitForMouseOrKey() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_LBUTTONDOWN) return;
        if (msg.message == WM_PAINT) DispatchMessageA(&msg);
    }
}

int notify(bool urgent, void (*sound)()) {
    if (sound != nullptr) sound();
    if (!weAreFrontmost() && state().frame != nullptr) {
        for (int i = 0; i < (urgent ? 3 : 1); ++i) {
            FlashWindow(state().frame, TRUE);
            Sleep(200);
            FlashWindow(state().frame, TRUE);
            Sleep(200);
        }
    }
    return 0;
}

void doOutputEvents() {
    while (isOutputSuspended() && !mainEventQueueClosed())
        runInternalEventLoop(nullptr, 20);
}

bool modalAbortRequested() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) setAbortedStatus(1);
    return getAbortedStatus() != 0;
}

void wakeEventLoop() {
    if (state().mainThreadId != 0) PostThreadMessageA(state().mainThreadId, kWakeMessage, 0, 0);
}

int platformStandardAlert(int type, const char* message, const char* explanation, const char* title,
                          const char* button1, const char* button2, const char* button3,
                          int /*defaultButton*/, int /*cancelButton*/) {
    std::string text = message != nullptr ? message : "";
    if (explanation != nullptr && explanation[0] != '\0') text += std::string("\r\n\r\n") + explanation;
    const int buttons = (button1 != nullptr) + (button2 != nullptr) + (button3 != nullptr);
    UINT style = MB_TASKMODAL | (type == 0 ? MB_ICONSTOP : type == 1 ? MB_ICONWARNING : MB_ICONINFORMATION);
    style |= buttons >= 3 ? MB_YESNOCANCEL : buttons == 2 ? MB_OKCANCEL : MB_OK;
    const int r =
        MessageBoxA(state().frame, text.c_str(), title != nullptr && title[0] ? title : "VORN", style);
    switch (r) {
    case IDOK:
    case IDYES:
        return 1;
    case IDNO:
        return 2;
    case IDCANCEL:
        return buttons >= 3 ? 3 : buttons == 2 ? 2 : 1;
    default:
        return 0;
    }
}

int platformQueryAlert(bool defaultYes, const char* text) {
    const int r =
        MessageBoxA(state().frame, text != nullptr ? text : "", "VORN",
                    MB_TASKMODAL | MB_YESNO | MB_ICONQUESTION | (defaultYes ? MB_DEFBUTTON1 : MB_DEFBUTTON2));
    return r == IDYES ? 1 : r == IDNO ? 0 : -1;
}

// ---- windows -----------------------------------------------------------------------------

WindowRef createWindow(const char* title, uint32_t windowClass, int left, int top, int width, int height,
                       WindowInfo* info) {
    if (info == nullptr) return nullptr;
    HWND hwnd = nullptr;
    if ((windowClass & kWindowClassFloating) != 0 || state().mdiClient == nullptr) {
        hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, kDocumentClass, title != nullptr ? title : "",
                               WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX, left, top, width, height, state().frame,
                               nullptr, state().instance, nullptr);
    } else {
        hwnd = CreateWindowExA(WS_EX_MDICHILD, kDocumentClass, title != nullptr ? title : "", 0, left, top,
                               width, height, state().mdiClient, nullptr, state().instance, nullptr);
        ShowWindow(hwnd, SW_HIDE);
    }
    if (hwnd == nullptr) return nullptr;
    setWindowInfoRef(windowRefOf(hwnd), info);
    return windowRefOf(hwnd);
}

WindowRef destroyWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    if (forwardedWindowOp(kEvDestroyWindow, window)) return nullptr;
    HWND hwnd = hwndOf(window);
    if (!IsWindow(hwnd)) return nullptr;
    destroyWindowInfo(window);
    if (GetParent(hwnd) == state().mdiClient && state().mdiClient != nullptr)
        SendMessageA(state().mdiClient, WM_MDIDESTROY, WPARAM(hwnd), 0);
    else
        DestroyWindow(hwnd);
    return nullptr;
}

// Showing, hiding and selecting act at once on either thread: Win32 hands
// the call to the window's thread.
void showWindow(WindowRef window) {
    if (window != nullptr) ShowWindow(hwndOf(window), SW_SHOWNA);
}

void hideWindow(WindowRef window) {
    if (window != nullptr) ShowWindow(hwndOf(window), SW_HIDE);
}

void showWindowInFront(WindowRef window) {
    showWindow(window);
    selectWindow(window);
}

void selectWindow(WindowRef window) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    if (GetParent(hwnd) == state().mdiClient && state().mdiClient != nullptr)
        SendMessageA(state().mdiClient, WM_MDIACTIVATE, WPARAM(hwnd), 0);
    else
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void setWindowTitle(WindowRef window, const char* title) {
    if (inSecondaryThread()) {
        TitleRecord r{};
        r.window = window;
        std::snprintf(r.title, sizeof r.title, "%s", title != nullptr ? title : "");
        forwardToMainThread(kEvWindowTitle, &r, sizeof r, true);
        return;
    }
    if (window == nullptr) return;
    std::string t = title != nullptr ? title : "";
    if (t.size() > 255) t.resize(255);
    SetWindowTextA(hwndOf(window), t.c_str());
}

WindowRef getFrontWindow() {
    if (state().mdiClient == nullptr) return nullptr;
    HWND active = HWND(SendMessageA(state().mdiClient, WM_MDIGETACTIVE, 0, 0));
    return active != nullptr && IsWindowVisible(active) ? windowRefOf(active) : nullptr;
}

WindowRef getNextWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    for (HWND h = GetWindow(hwndOf(window), GW_HWNDNEXT); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
        if (IsWindowVisible(h) && getWindowInfoRef(windowRefOf(h)) != nullptr) return windowRefOf(h);
    return nullptr;
}

int closeStandardWindow(WindowRef window, bool quitting) {
    if (window == nullptr || !IsWindow(hwndOf(window))) return 0;
    if (isEditorWindow(window)) return closeEditWindow(getDocRefForWindow(window), true, quitting, true);
    if (waitingForWindowClose() && getWindowID(window) != kWindowMain) {
        setWaitingForWindowClose(false);
        ShowWindow(hwndOf(window), SW_HIDE);
    }
    return 0;
}

void moveWindow(WindowRef window, int left, int top) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    POINT p{left, top};
    if (HWND parent = GetParent(hwnd); parent != nullptr && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &p);
    SetWindowPos(hwnd, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void sizeWindow(WindowRef window, int width, int height, bool redraw) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | (redraw ? 0 : SWP_NOREDRAW));
}

void relocateWindow(WindowRef window, GRect rect) {
    if (window == nullptr) return;
    HWND hwnd = hwndOf(window);
    RECT r{rect.left, rect.top, rect.right, rect.bottom};
    AdjustWindowRectEx(&r, DWORD(GetWindowLongA(hwnd, GWL_STYLE)), FALSE,
                       DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE)));
    POINT p{r.left, r.top};
    if (HWND parent = GetParent(hwnd); parent != nullptr && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
        ScreenToClient(parent, &p);
    SetWindowPos(hwnd, nullptr, p.x, p.y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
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

WindowMetrics getWindowMetrics(WindowRef window) {
    if (window == nullptr) {
        const int f = GetSystemMetrics(SM_CXFRAME);
        return WindowMetrics{int16_t(f),
                             int16_t(GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION)),
                             int16_t(f), int16_t(GetSystemMetrics(SM_CYFRAME))};
    }
    const GRect outer = getWindowBounds(window);
    const GRect inner = getCurrentWindowRect(window);
    return WindowMetrics{int16_t(inner.left - outer.left), int16_t(inner.top - outer.top),
                         int16_t(outer.right - inner.right), int16_t(outer.bottom - inner.bottom)};
}

int setDefaultWindowMetrics() {
    return 0;
}

GRect getMaxWindowRect(WindowRef window, bool lessBorders) {
    RECT r;
    if (state().mdiClient != nullptr && window != nullptr && GetParent(hwndOf(window)) == state().mdiClient) {
        GetClientRect(state().mdiClient, &r);
        MapWindowPoints(state().mdiClient, nullptr, reinterpret_cast<POINT*>(&r), 2);
    } else {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0);
    }
    GRect g{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
    if (lessBorders) {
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
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

void forgetWindowLoc(WindowRef window, uint32_t kind) {
    if (kind == 0) kind = uint32_t(std::max(getWindowID(window), 0));
    deleteSavedWindowLocRecord(int(kind) + kSavedWindowLocKeyBase);
    clearWindowFlags(window, kWinFlagLocationMask);
}

void setWindowUserData(WindowRef window, WindowInfo* info) {
    if (window != nullptr) SetWindowLongPtrA(hwndOf(window), GWLP_USERDATA, LONG_PTR(info));
}

WindowInfo* getWindowUserData(WindowRef window) {
    return window != nullptr ? reinterpret_cast<WindowInfo*>(GetWindowLongPtrA(hwndOf(window), GWLP_USERDATA))
                             : nullptr;
}

void setCtlUserData(ControlRef control, void* data) {
    if (control != nullptr) SetWindowLongPtrA(hwndOf(control), GWLP_USERDATA, LONG_PTR(data));
}

void* getCtlUserData(ControlRef control) {
    return control != nullptr ? reinterpret_cast<void*>(GetWindowLongPtrA(hwndOf(control), GWLP_USERDATA))
                              : nullptr;
}

ControlRef addStopButtonToWindow(WindowRef window, int left, int top, int width, int height) {
    return createPushButton("Stop", left, top, width, height, kStopId, window);
}

void flushWindowContents(WindowRef window) {
    if (window != nullptr && !inSecondaryThread()) UpdateWindow(hwndOf(window));
}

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
    if (!fullZoom) {
        target.left = current.left;
        target.right = current.right;
    }
    if (info != nullptr && info->callbacks.idealWidth != nullptr && fullZoom)
        target.right = int16_t(target.left + info->callbacks.idealWidth(front));
    relocateWindow(front, target);
    setWindowFlags(front, kWinFlagZoomed | (fullZoom ? kWinFlagZoomedFull : 0));
}

void setScrollbarRange(ControlRef control, int minimum, int maximum) {
    if (inSecondaryThread()) {
        ControlValueRecord r{control, 0, minimum, maximum};
        forwardToMainThread(kEvScrollRange, &r, sizeof r, false);
        return;
    }
    if (control == nullptr) return;
    if (hwndOf(control) == state().pane) {
        SCROLLINFO si{sizeof si,
                      SIF_RANGE | SIF_PAGE,
                      minimum,
                      maximum + std::max(getOutputDisplayRows(), 1) - 1,
                      UINT(std::max(getOutputDisplayRows(), 1)),
                      0,
                      0};
        SetScrollInfo(state().pane, SB_VERT, &si, TRUE);
        return;
    }
    if (isScrollBarControl(hwndOf(control)))
        SetScrollRange(hwndOf(control), SB_CTL, minimum, maximum, TRUE);
    else
        SendMessageA(hwndOf(control), 0x0400 + 111 /* UDM_SETRANGE32 */, WPARAM(minimum), LPARAM(maximum));
}

void setScrollbarValue(ControlRef control, int value) {
    if (inSecondaryThread()) {
        ControlValueRecord r{control, value, 0, 0};
        forwardToMainThread(kEvScrollValue, &r, sizeof r, false);
        return;
    }
    if (control == nullptr) return;
    if (hwndOf(control) == state().pane) {
        SetScrollPos(state().pane, SB_VERT, value, TRUE);
        return;
    }
    if (isScrollBarControl(hwndOf(control)))
        SetScrollPos(hwndOf(control), SB_CTL, value, TRUE);
    else
        SendMessageA(hwndOf(control), 0x0400 + 113 /* UDM_SETPOS32 */, 0, LPARAM(value));
}

int getUpDownValue(ControlRef control) {
    return control != nullptr ? int(SendMessageA(hwndOf(control), 0x0400 + 114 /* UDM_GETPOS32 */, 0, 0)) : 0;
}

void getUpDownRange(ControlRef control, int* minimum, int* maximum) {
    int lo = 0, hi = 0;
    if (control != nullptr)
        SendMessageA(hwndOf(control), 0x0400 + 112 /* UDM_GETRANGE32 */, WPARAM(&lo), LPARAM(&hi));
    if (minimum != nullptr) *minimum = lo;
    if (maximum != nullptr) *maximum = hi;
}

void setUpDownValue(ControlRef control, int value) {
    setScrollbarValue(control, value);
}

void setUpDownRange(ControlRef control, int minimum, int maximum) {
    setScrollbarRange(control, minimum, maximum);
}

// The saved locations of window kinds: binary values "Loc<key>" of the
// preferences key's subkey "WindowPos".
int readSavedWindowLocRecord(int key, unsigned char record[10]) {
    HKEY k = win::openPreferencesKey("WindowPos");
    if (k == nullptr) return 1;
    char name[32];
    std::snprintf(name, sizeof name, "Loc%d", key);
    DWORD type = 0, size = 10;
    const LSTATUS s = RegQueryValueExA(k, name, nullptr, &type, record, &size);
    RegCloseKey(k);
    return s == ERROR_SUCCESS && type == REG_BINARY && size == 10 ? 0 : 1;
}

int writeSavedWindowLocRecord(int key, const unsigned char record[10]) {
    HKEY k = win::openPreferencesKey("WindowPos");
    if (k == nullptr) return 1;
    char name[32];
    std::snprintf(name, sizeof name, "Loc%d", key);
    const LSTATUS s = RegSetValueExA(k, name, 0, REG_BINARY, record, 10);
    RegCloseKey(k);
    return s == ERROR_SUCCESS ? 0 : 1;
}

int deleteSavedWindowLocRecord(int key) {
    HKEY k = win::openPreferencesKey("WindowPos");
    if (k == nullptr) return 1;
    char name[32];
    std::snprintf(name, sizeof name, "Loc%d", key);
    RegDeleteValueA(k, name);
    RegCloseKey(k);
    return 0;
}

// ---- controls of windows ------------------------------------------------------------------

ControlRef createPushButton(const char* title, int left, int top, int width, int height, int controlId,
                            WindowRef window) {
    if (window == nullptr) return nullptr;
    HWND b = CreateWindowExA(0, "BUTTON", title != nullptr ? title : "",
                             WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, left, top, width, height, hwndOf(window),
                             HMENU(intptr_t(controlId)), state().instance, nullptr);
    if (b != nullptr && state().uiFont != nullptr) SendMessageA(b, WM_SETFONT, WPARAM(state().uiFont), TRUE);
    return controlRefOf(b);
}

void setButtonTitle(ControlRef button, const char* title) {
    if (button != nullptr) SetWindowTextA(hwndOf(button), title != nullptr ? title : "");
}

void enableCtl(ControlRef control, bool enable) {
    if (control != nullptr) EnableWindow(hwndOf(control), enable);
}

void forceControlRedraw(ControlRef control) {
    if (control != nullptr) InvalidateRect(hwndOf(control), nullptr, TRUE);
}

void setWindowDefaultButton(WindowRef window, ControlRef button) {
    if (window != nullptr && button != nullptr)
        SendMessageA(hwndOf(window), DM_SETDEFID, WPARAM(GetDlgCtrlID(hwndOf(button))), 0);
}

GRect getControlBounds(ControlRef control) {
    if (control == nullptr) return GRect{};
    RECT r;
    GetWindowRect(hwndOf(control), &r);
    MapWindowPoints(nullptr, GetParent(hwndOf(control)), reinterpret_cast<POINT*>(&r), 2);
    return GRect{int16_t(r.top), int16_t(r.left), int16_t(r.bottom), int16_t(r.right)};
}

// ---- cursors, sounds, clipboard, help, timers ---------------------------------------------------

void showStandardCursor() {
    if (inSecondaryThread()) {
        forwardToMainThread(kEvStandardCursor, nullptr, 0, false);
        return;
    }
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32512) /* IDC_ARROW */));
}

void showIBeamCursor() {
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513) /* IDC_IBEAM */));
}

void setCursorNative(CursorRef cursor) {
    if (cursor != nullptr) SetCursor(reinterpret_cast<HCURSOR>(cursor));
}

void showWaitingCursor() {
    if (inSecondaryThread()) {
        forwardToMainThread(kEvWaitingCursor, nullptr, 0, false);
        return;
    }
    if (getLongOperationStatus() != 0) return;
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514) /* IDC_WAIT */));
}

void showResizeCursor() {
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32642) /* IDC_SIZENWSE */));
}

CursorRef cursorOfControlUnderMouse(WindowRef) {
    return nullptr;
}

GPoint getGlobalMousePosition() {
    POINT p{};
    GetCursorPos(&p);
    return GPoint{int16_t(p.x), int16_t(p.y)};
}

CursorRef loadAnimatedCursorFrame(int set, int frame) {
    if (set < 1 || set > 2 || frame < 0 || frame >= kCursorFrames) return nullptr;
    // The frames are the system's busy cursors: the application-starting
    // arrow for the first set, the wait cursor for the second.
    return reinterpret_cast<CursorRef>(LoadCursorA(
        nullptr, MAKEINTRESOURCEA(set == 1 ? 32650 /* IDC_APPSTARTING */ : 32514 /* IDC_WAIT */)));
}

void stepSystemWaitCursor() {
    SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
}

TimerRef installTimer(void (*fxn)(void* data), int firstDelayMs, int intervalMs, void* data) {
    if (fxn == nullptr) return nullptr;
    const UINT_PTR id = SetTimer(nullptr, 0, UINT(std::max(firstDelayMs, 1)), timerProc);
    if (id == 0) return nullptr;
    timers()[id] = TimerEntry{fxn, data, intervalMs, true};
    return reinterpret_cast<TimerRef>(id);
}

void removeTimer(TimerRef timer) {
    const auto id = reinterpret_cast<UINT_PTR>(timer);
    if (timers().erase(id) != 0) KillTimer(nullptr, id);
}

void preflightCocoaSound(const char*) {}

void playCocoaSound(const char*) {
    MessageBeep(MB_OK);
}

// Without memory for the text the clipboard is left as it was.
void setClipboardToString(const char* text) {
    if (text == nullptr || !OpenClipboard(state().display)) return;
    const size_t n = std::strlen(text) + 1;
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n)) {
        std::memcpy(GlobalLock(block), text, n);
        GlobalUnlock(block);
        EmptyClipboard();
        if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    }
    CloseClipboard();
}

int registerHelp(const char*) {
    return 0;
}

void showHelpTopic(const char* anchor) {
    // The help pages sit beside the program as "help\<anchor>.html".
    char module[MAX_PATH];
    GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path = module;
    path = path.substr(0, path.find_last_of('\\') + 1) + "help\\" + (anchor != nullptr ? anchor : "index") +
           ".html";
    ShellExecuteA(state().frame, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

int installPlatformEventHandling() {
    state().mainThreadId = GetCurrentThreadId();
    return 0;
}
