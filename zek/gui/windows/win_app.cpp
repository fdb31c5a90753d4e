// The Windows layer: the application's event loops, the transport of the
// command thread's events, windows, timers, cursors, alerts, the clipboard,
// help and the saved window locations in the registry.
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "zek/cmd/settings_store.h"
#include "zek/gui/cursors.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_splash.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace win {

// Built on first use, so code that runs during static initialisation can already call it.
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
    // One wake drains the whole queue, so later wakes for events already taken find it empty and
    // do nothing.
    while (CustomEvent* event = takeMainThreadEvent(0)) {
        // During a modal loop the event is not handled, only destroyed.
        if (!inModalEventLoop()) handleCustomEvent(event, event->kind);
        destroyCustomEvent(event);
    }
    return true;
}

HKEY openPreferencesKey(const char* subkey) {
    std::string path = kPrefsRegistryKey;
    if (subkey != nullptr && subkey[0] != '\0') path += std::string("\\") + subkey;
    HKEY key = nullptr;
    // RegCreateKeyExA opens the key or creates it, so even a read can leave a new empty key
    // behind. The caller closes the handle.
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
    // A timer message can still be waiting in the queue after KillTimer, so an id without an entry
    // is ignored.
    if (it == timers().end()) return;
    TimerEntry& t = it->second;
    if (t.first) {
        t.first = false;
        // Setting a timer with the id of an existing one replaces it: with a first delay of 500
        // and an interval of 100, calls come at about 500, 600 and 700 ms.
        SetTimer(nullptr, id, UINT(std::max(t.intervalMs, 1)), timerProc);
    }
    // Copied out first because the callback may call removeTimer on its own timer, which erases
    // the entry that t refers to.
    void (*fxn)(void*) = t.fxn;
    void* data = t.data;
    fxn(data);
}

// Runs one message of either loop through the accelerators and the MDI
// client's system keys.
void translateAndDispatch(MSG& msg) {
    if (state().mdiClient != nullptr && TranslateMDISysAccel(state().mdiClient, &msg)) return;
    // Menu shortcuts are off while a modal dialog is up, and keys that isCmdLineEditKey claims are
    // not offered to them.
    if (state().modalDialog == nullptr && !win::isCmdLineEditKey(msg) && win::translateMenuKeys(msg)) return;
    // IsDialogMessageA dispatches what it processes, so a message it takes must not be dispatched
    // a second time.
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
    case kKeyMouseButton: // the primary button, wherever the user put it
        // GetAsyncKeyState reads the physical buttons, so swapped buttons have to be mapped here.
        vk = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
        break;
    default:
        return false;
    }
    // The high bit says that the key is down at this moment, whatever message is being handled.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Pumps command-thread events and window messages until the predicate accepts an event,
// predicate(nullptr) is true with nothing waiting, or WM_QUIT arrives. Without a predicate the
// time limit takes the predicate's place; with one, timeoutMs is not used.
void runInternalEventLoop(EventLoopPredicate predicate, int timeoutMs) {
    const bool outer = state().outerLoopRunning;
    // Cleared while this loop runs and restored on both ways out, so a nested call leaves the flag
    // as it found it.
    state().outerLoopRunning = false;
    // Elapsed time is found by unsigned subtraction from this value, which stays right when the
    // tick count wraps to 0. A timeout of 0 or less ends the loop the first time nothing is
    // waiting.
    const DWORD start = GetTickCount();
    for (;;) {
        // Events of the command thread first: they wait on the library's
        // queue, and a wake message may have been taken by a nested loop.
        bool handled = false;
        while (CustomEvent* event = takeMainThreadEvent(0)) {
            if (!inModalEventLoop()) handleCustomEvent(event, event->kind);
            // The predicate sees the event before it is destroyed, even when a modal loop kept it
            // from being handled.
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
                // Reading WM_QUIT takes it off the queue, so it is posted again for the enclosing
                // loop.
                PostQuitMessage(int(msg.wParam));
                break;
            }
            // A wake message has done its work by ending the wait; the events themselves are taken
            // at the top of the next round.
            if (msg.message != kWakeMessage) translateAndDispatch(msg);
            continue;
        }
        if (handled) continue;
        if (predicate != nullptr) {
            if (predicate(nullptr)) break;
        } else if (int(GetTickCount() - start) >= std::max(timeoutMs, 0)) {
            break;
        }
        // New input or a posted message ends the wait early. With a predicate it lasts at most 50
        // ms, so that a condition that changed without a message is still noticed.
        MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                  predicate != nullptr ? 50 : DWORD(std::max(timeoutMs, 1)), QS_ALLINPUT);
    }
    state().outerLoopRunning = outer;
}

void waitForMouseOrKey() {
    MSG msg;
    // Zero for WM_QUIT and -1 for an error both end the wait.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_LBUTTONDOWN) return;
        // Paint messages keep coming until the window is painted, so they are dispatched; other
        // messages are discarded.
        if (msg.message == WM_PAINT) DispatchMessageA(&msg);
    }
}

int notify(bool urgent, void (*sound)()) {
    if (sound != nullptr) sound();
    if (!weAreFrontmost() && state().frame != nullptr) {
        // Each round toggles the caption twice, which leaves it as it was, and blocks for 400 ms:
        // 1.2 seconds in all when urgent.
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
    // Waits in slices of 20 ms until output resumes; a closed event queue also ends the wait.
    while (isOutputSuspended() && !mainEventQueueClosed())
        runInternalEventLoop(nullptr, 20);
}

bool modalAbortRequested() {
    MSG msg;
    // Waiting keyboard messages are all removed, so keys other than Escape are lost. The result is
    // also true for an abort status set elsewhere.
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
    // Only the number of labels matters, not their texts: the box shows the system's own captions,
    // and two labels give OK and Cancel.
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
        // Cancel is the last button of its style, so it answers 3 of three and 2 of two; a lone
        // button counts as 1.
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

void setScrollbarRange(ControlRef control, int minimum, int maximum) {
    // Another thread hands the values to the main thread as an event instead of touching the
    // control.
    if (inSecondaryThread()) {
        ControlValueRecord r{control, 0, minimum, maximum};
        forwardToMainThread(kEvScrollRange, &r, sizeof r, false);
        return;
    }
    if (control == nullptr) return;
    if (hwndOf(control) == state().pane) {
        // Windows stops the thumb at nMax - page + 1. For maximum 100 and 25 rows, nMax is 124 and
        // the page 25, so the last position is 124 - 25 + 1 = 100.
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
    // An up-down control falls through to the UDM_SETPOS32 branch, and the call gains the
    // forwarding from other threads.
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
    // size goes in as the capacity and comes back as the stored length. A shorter, longer or
    // non-binary value counts as no record.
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
    // A value that does not exist is no failure, since getSavedWindowLoc deletes at each lookup
    // while remembering is off.
    RegDeleteValueA(k, name);
    RegCloseKey(k);
    return 0;
}

// ---- controls of windows ------------------------------------------------------------------

ControlRef createPushButton(const char* title, int left, int top, int width, int height, int controlId,
                            WindowRef window) {
    if (window == nullptr) return nullptr;
    // For a child window the menu argument carries the control id.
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
    // DM_SETDEFID wants the button's control id, not its handle.
    if (window != nullptr && button != nullptr)
        SendMessageA(hwndOf(window), DM_SETDEFID, WPARAM(GetDlgCtrlID(hwndOf(button))), 0);
}

GRect getControlBounds(ControlRef control) {
    if (control == nullptr) return GRect{};
    RECT r;
    GetWindowRect(hwndOf(control), &r);
    // The rectangle is converted as two points, from screen coordinates to those of the parent
    // window.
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
    // While a long operation is reported the current cursor stays.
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
    // frame is only range-checked: each frame of a set is the same system cursor, which is shared
    // and must not be destroyed.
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
    // Without a window the system chooses the id, and timerProc runs only when this thread
    // dispatches messages. The entry made below is therefore in place before the first firing.
    const UINT_PTR id = SetTimer(nullptr, 0, UINT(std::max(firstDelayMs, 1)), timerProc);
    if (id == 0) return nullptr;
    timers()[id] = TimerEntry{fxn, data, intervalMs, true};
    return reinterpret_cast<TimerRef>(id);
}

void removeTimer(TimerRef timer) {
    const auto id = reinterpret_cast<UINT_PTR>(timer);
    // The entry decides: a timer already removed is not killed again.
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
        // On success the system owns the block; it is freed here only when the clipboard refused
        // it.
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
    // The + 1 keeps the backslash: C:\app\main.exe with a null anchor gives
    // C:\app\help\index.html.
    path = path.substr(0, path.find_last_of('\\') + 1) + "help\\" + (anchor != nullptr ? anchor : "index") +
           ".html";
    ShellExecuteA(state().frame, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

int installPlatformEventHandling() {
    // Must run on the main thread, since wakeEventLoop posts to the thread recorded here and does
    // nothing before that.
    state().mainThreadId = GetCurrentThreadId();
    return 0;
}
