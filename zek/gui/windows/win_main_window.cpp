// The Windows layer: the MDI frame with its menu bar and status bar, the
// output display (an MDI child of the output pane over the command area) and
// the command area with the command line, its history and its buttons; and
// the splash window shown while the program starts.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zek/cmd/command_line.h"
#include "zek/gui/cursors.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/main_window.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/platform_splash.h"
#include "zek/gui/window_records.h"
#include "zek/gui/windows/win_drawing.h"
#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_resources.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/display_buffer.h"
#include "zek/io/file_names.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

using win::state;

namespace {

WinProgramHooks gHooks{};
constexpr int kCmdAreaHeight = 58;
bool gPaused = false;
// Posted to the frame when the status line's text is to be drawn: the
// timer that asks for it runs on a thread of its own.
constexpr UINT kDrawStatusMessage = WM_APP + 1;
// The command line's own font: 14 pixels of the output face.
HFONT gCmdLineFont = nullptr;
// The output display's width with its frame, taken at every resize: a
// resize with Shift held keeps it.
int gDisplayWidth = 0;
// The wheel's lines per notch as the system gives them (-1: a page), read on
// first use and again when the user changes the setting; the fraction of a
// line the last notches left and the direction they went.
int gWheelLines = -999;
double gWheelRemainder = 0;
int gWheelDirection = 0;
// The carried output face, installed for this process.
HANDLE gCarriedFont = nullptr;

LRESULT CALLBACK frameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK displayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK paneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

void setStatusPart(int part, const char* text) {
    if (state().statusBar != nullptr)
        SendMessageA(state().statusBar, SB_SETTEXTA, WPARAM(part), LPARAM(text));
}

// The status line's drawer: on whichever thread asks, the frame is told to
// draw the text, which it copies when it does.
void postStatusDraw() {
    if (HWND frame = state().frame) PostMessageA(frame, kDrawStatusMessage, 0, 0);
}

// The idle status text, after start-up and after every typed command.
void showReadyForCommand() {
    setStatusText("\tReady for command");
}

void layoutFrame() {
    RECT r;
    GetClientRect(state().frame, &r);
    int statusHeight = 0;
    if (state().statusBar != nullptr) {
        SendMessageA(state().statusBar, WM_SIZE, 0, 0);
        RECT s;
        GetWindowRect(state().statusBar, &s);
        statusHeight = s.bottom - s.top;
    }
    if (state().mdiClient != nullptr)
        MoveWindow(state().mdiClient, 0, 0, r.right, std::max(0, int(r.bottom) - statusHeight), TRUE);
}

std::string visibleOutputText() {
    std::string text;
    forEachVisibleOutputLine(
        [](int, const char* line, void* data) {
            auto* t = static_cast<std::string*>(data);
            *t += line;
            *t += "\r\n";
        },
        &text);
    return text;
}

void drawOutputPane(WindowRef) {
    if (state().pane == nullptr) return;
    InvalidateRect(state().pane, nullptr, TRUE);
    UpdateWindow(state().pane);
}

int32_t executeTypedLine(void*) {
    return executeCmdLine();
}

// The edit field inside the command line, or null.
HWND cmdLineEdit() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return state().cmdLine != nullptr && GetComboBoxInfo(state().cmdLine, &info) ? info.hwndItem : nullptr;
}

bool cmdLineDroppedDown() {
    return state().cmdLine != nullptr && SendMessageA(state().cmdLine, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

// The selection of the command line as the program last set it or the
// field last had it when it lost the focus: the combo box selects the whole
// text whenever the field takes the focus, and the field puts this one in
// its place.
struct {
    int start = 0, end = 0;
} gCmdLineSelection;

// Refilling the history list empties the field on the way; that is no edit.
bool gRefillingHistory = false;

// The buttons follow a change of the command line's text; a text typed by
// the user is no longer the history entry it was recalled from.
void cmdLineTextChanged(bool fromHistory) {
    if (!fromHistory) afterCmdLineTextChange();
    enableCmdAreaItems(isMainWindowInFront(), 6);
}

// The history as the command line's list, the newest entry first (the
// list index is the number of steps back from the newest).
void updateCmdLineComboBox() {
    HWND combo = state().cmdLine;
    if (combo == nullptr) return;
    const std::string text = win::windowText(combo);
    gRefillingHistory = true;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const int count = cmdHistoryCount();
    for (int i = count - 1; i >= 0; --i)
        if (const char* entry = cmdHistoryString(i)) SendMessageA(combo, CB_ADDSTRING, 0, LPARAM(entry));
    SetWindowTextA(combo, text.c_str());
    gRefillingHistory = false;
}

// The text executeCmdLine runs for a typed text: blanks stripped at both
// ends and ";" appended unless the text starts with "!" or ends with one.
std::string executedText(std::string text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text.size() > size_t(kMaxCmdLineChars)) text.resize(size_t(kMaxCmdLineChars));
    if (text[0] != '!' && text.back() != ';') text += ';';
    return text;
}

// Execute: runs the text of the command line as a typed command.  A
// command that fails (not one the user stopped) comes back into the line
// with the token where reading stopped selected, to be mended and run again.
void handleCmdLineExecuteButton() {
    HWND combo = state().cmdLine;
    if (combo == nullptr || isSecondaryThreadActive()) return;
    SetFocus(combo);
    flushCmdLineBuffer();
    std::string text = win::windowText(combo);
    if (text.size() > size_t(getMaxCmdLineChars())) text.resize(size_t(getMaxCmdLineChars()));
    const std::string executed = executedText(text);
    if (!executed.empty()) {
        SetWindowTextA(combo, "");
        stuffCmdLineText(text.c_str(), -1, false);
        const int32_t result = runSecondaryThread(executeTypedLine, nullptr);
        if (result > 0 && result != 2) {
            int start = 0, end = 0;
            if (const InputInfo* input = getActiveInput(); input != nullptr && !input->batch) {
                start = int(std::clamp<int64_t>(input->charPos.offset, 0, int64_t(executed.size())));
                end = int(std::clamp<int64_t>(input->afterChar.offset, start, int64_t(executed.size())));
            }
            setCmdLineText(executed.c_str(), start, end);
            cmdLineTextChanged(true);
        }
    }
    // The command thread has ended: Pause and Stop go off, Execute follows
    // the field.
    enableCmdAreaItems(isMainWindowInFront(), 7);
    drawDatafileArea();
    showReadyForCommand();
}

// A history entry recalled into the command line, all of it selected.
void showRecalled(const char* text) {
    if (text == nullptr || state().cmdLine == nullptr) return;
    setCmdLineText(text, 0, -1);
    cmdLineTextChanged(true);
}

void recall(bool previous) {
    showRecalled(previous ? showPrevCmdString() : showNextCmdString());
}

// The output pane's scrolling by a key of the command line, or -1.
int paneScrollForKey(WPARAM key) {
    switch (key) {
    case VK_PRIOR:
        return SB_PAGEUP;
    case VK_NEXT:
        return SB_PAGEDOWN;
    case VK_HOME:
        return SB_TOP;
    case VK_END:
        return SB_BOTTOM;
    case VK_UP:
        return SB_LINEUP;
    case VK_DOWN:
        return SB_LINEDOWN;
    default:
        return -1;
    }
}

// The edit field inside the command line: Return executes, Escape clears
// the line (while a command runs it asks the command to stop), and the
// arrow keys, the page keys, Home and End scroll the output, all while the
// history list is closed (Ctrl with the arrows, the menu's keys, walks the
// history).  The field keeps its selection over a loss of the focus.
WNDPROC gComboEditProc = nullptr;
LRESULT CALLBACK cmdEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KILLFOCUS:
        if (HWND(wParam) != state().cmdLine) {
            DWORD start = 0, end = 0;
            CallWindowProcA(gComboEditProc, hwnd, EM_GETSEL, WPARAM(&start), LPARAM(&end));
            gCmdLineSelection = {int(start), int(end)};
        }
        break;
    case EM_SETSEL:
        if (wParam != 0 || lParam != 0) {
            wParam = WPARAM(gCmdLineSelection.start);
            lParam = LPARAM(gCmdLineSelection.end);
        }
        break;
    case WM_KEYDOWN:
        if (wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000) != 0) {
            // Select All, past the field's own keeping of its selection.
            CallWindowProcA(gComboEditProc, hwnd, EM_SETSEL, 0, -1);
            return 0;
        }
        if (cmdLineDroppedDown()) break;
        if (wParam == VK_RETURN) {
            if (inBusyMode() == 0 && state().cmdArea != nullptr)
                SendMessageA(state().cmdArea, WM_COMMAND, MAKEWPARAM(kExecuteId, BN_CLICKED), 0);
            return 0;
        }
        if (wParam == VK_ESCAPE) {
            if (inBusyMode() != 0 || isSecondaryThreadActive())
                setAbortedStatus(1);
            else if (state().cmdArea != nullptr)
                SendMessageA(state().cmdArea, WM_COMMAND, MAKEWPARAM(kClearId, BN_CLICKED), 0);
            return 0;
        }
        if (const int scroll = paneScrollForKey(wParam); scroll >= 0) {
            if (state().pane != nullptr) SendMessageA(state().pane, WM_VSCROLL, WPARAM(scroll), 0);
            return 0;
        }
        break;
    case WM_MOUSEWHEEL: {
        if (cmdLineDroppedDown()) break;
        // The wheel comes to the field, which has the focus, wherever the
        // pointer is: over the command area it walks the history, anywhere
        // else it scrolls the output.
        RECT area{};
        if (state().cmdArea != nullptr) GetWindowRect(state().cmdArea, &area);
        const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (PtInRect(&area, at) || state().pane == nullptr)
            win::doMouseWheelCmdRecall(GET_WHEEL_DELTA_WPARAM(wParam), at.x, at.y);
        else
            SendMessageA(state().pane, WM_MOUSEWHEEL, wParam, lParam);
        return 0;
    }
    case WM_CHAR:
        // Return and Escape act on their key-down; their characters would
        // beep.
        if ((wParam == '\r' || wParam == 0x1B) && !cmdLineDroppedDown()) return 0;
        if (wParam == 0x01) return 0; // Ctrl+A, done on its key-down
        break;
    }
    return CallWindowProcA(gComboEditProc, hwnd, message, wParam, lParam);
}

// A menu command may put a history entry into the command line's buffer
// (the Edit menu's Recall and Delete rows): the line then shows it.
struct CmdLineBufferState {
    std::string text;
    bool recalled;
};
CmdLineBufferState cmdLineBufferState() {
    return {getCmdLineBufferText(), cmdLine.recalled};
}
void showCmdLineBufferAfter(const CmdLineBufferState& before) {
    const CmdLineBufferState after = cmdLineBufferState();
    if (after.recalled == before.recalled && after.text == before.text) return;
    if (after.recalled)
        showRecalled(after.text.c_str());
    else if (after.text.empty() && before.recalled)
        setCmdLineText("", 0, 0);
}

LRESULT CALLBACK frameWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{hwnd, message, wParam, lParam, 0, {}};
    if (win::dispatchCustomEvents(m)) return 1;
    switch (message) {
    case WM_CREATE: {
        state().frame = hwnd;
        DragAcceptFiles(hwnd, TRUE);
        if (state().menuBar != nullptr) SetMenu(hwnd, state().menuBar);
        state().statusBar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP,
                                            0, 0, 0, 0, hwnd, nullptr, state().instance, nullptr);
        CLIENTCREATESTRUCT ccs{nullptr, kFirstMDIChildId};
        state().mdiClient = CreateWindowExA(WS_EX_CLIENTEDGE, "MDICLIENT", nullptr,
                                            WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, 0,
                                            hwnd, nullptr, state().instance, &ccs);
        layoutFrame();
        setStatusLineDrawer(postStatusDraw);
        setFrontmostFlag(true);
        ShowWindow(state().mdiClient, SW_SHOW);
        return 0;
    }
    case kDrawStatusMessage: {
        char text[kStatusTextSize];
        copyStatusText(text, sizeof text);
        setStatusPart(0, text);
        return 0;
    }
    case WM_SIZE: {
        layoutFrame();
        RECT r;
        GetClientRect(hwnd, &r);
        const int w = std::max(int(r.right) / 3, 200);
        int parts[3] = {int(r.right) - w - 100, int(r.right) - w, -1};
        if (state().statusBar != nullptr) {
            SendMessageA(state().statusBar, SB_SETPARTS, 3, LPARAM(parts));
            SendMessageA(state().statusBar, SB_SETTEXTA, 1 | SBT_NOBORDERS, LPARAM(""));
        }
        drawDatafileArea();
        return 0;
    }
    case WM_CLOSE:
        if (gHooks.okToQuit != nullptr && !gHooks.okToQuit()) return 0;
        [[fallthrough]];
    case WM_ENDSESSION:
        if (message == WM_ENDSESSION && wParam == FALSE) return 0;
        if (gHooks.exitProgram != nullptr) gHooks.exitProgram(0);
        DestroyWindow(hwnd);
        return 0;
    case WM_QUERYENDSESSION:
        return gHooks.okToQuit == nullptr || gHooks.okToQuit();
    case WM_WININICHANGE:
        win::refreshWheelScrollLines(UINT(wParam));
        break;
    case WM_SETCURSOR:
        // The busy cursor goes on over the frame's work area and gives way
        // to the system's cursors over its borders, title and menu bar.
        if (animatedCursorActive()) {
            if (LOWORD(lParam) == HTCLIENT) {
                resumeCursorAnimation(false);
                return 1;
            }
            suspendCursorAnimation(false);
        }
        break;
    case WM_ACTIVATEAPP:
        setFrontmostFlag(wParam != 0);
        // Coming back to the program: an editor in front checks its file,
        // which another program may have changed meanwhile.
        if (wParam != 0 && state().mdiClient != nullptr) {
            HWND active = HWND(SendMessageA(state().mdiClient, WM_MDIGETACTIVE, 0, 0));
            if (active != nullptr && isEditorWindow(windowRefOf(active))) PostMessageA(active, WM_APP, 0, 0);
        }
        return 0;
    case WM_COPYDATA: {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (cds == nullptr || cds->cbData == 0 || cds->lpData == nullptr) return 0;
        std::string path(static_cast<const char*>(cds->lpData), cds->cbData);
        path.resize(std::strlen(path.c_str()));
        FileSpec spec{};
        initFileSpecFromPathname(path.c_str(), &spec);
        setCurrentDirFromFileSpec(&spec, false);
        if (gHooks.openDocument != nullptr) gHooks.openDocument(path.c_str(), true);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) < kFirstMDIChildId && HIWORD(wParam) <= 1) {
            const CmdLineBufferState before = cmdLineBufferState();
            win::handleMenuCommandId(int(LOWORD(wParam)));
            showCmdLineBufferAfter(before);
            drawDatafileArea();
            return 0;
        }
        break;
    case WM_INITMENUPOPUP:
        if (!HIWORD(lParam)) {
            win::updateMenuForHandle(HMENU(wParam));
            return 0;
        }
        break;
    case WM_MENUCOMMAND: {
        const CmdLineBufferState before = cmdLineBufferState();
        win::handleMenuCommandAt(HMENU(lParam), int(wParam));
        showCmdLineBufferAfter(before);
        drawDatafileArea();
        return 0;
    }
    case WM_DROPFILES:
        win::handleDroppedFiles(hwnd, HDROP(wParam));
        return 0;
    case WM_DESTROY:
        setStatusLineDrawer(nullptr);
        if (!state().outerLoopRunning) ExitProcess(0);
        PostQuitMessage(0);
        return 0;
    }
    return DefFrameProcA(hwnd, state().mdiClient, message, wParam, lParam);
}

LRESULT CALLBACK displayWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        state().display = hwnd;
        state().pane = CreateWindowExA(WS_EX_CLIENTEDGE, kScrollPaneClass, "",
                                       WS_CHILD | WS_CLIPSIBLINGS | WS_VSCROLL | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                                       nullptr, state().instance, nullptr);
        state().cmdArea =
            CreateWindowExA(WS_EX_CLIENTEDGE, kCmdAreaClass, "", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, 0,
                            0, 0, 0, hwnd, nullptr, state().instance, nullptr);
        return 0;
    case WM_SIZE: {
        if (wParam == SIZE_MINIMIZED) break;
        const int f = GetSystemMetrics(SM_CYFRAME);
        const int h = HIWORD(lParam), w = LOWORD(lParam);
        const double lh = state().lineHeight;
        const int rows = std::max(1, int(std::floor((h - 2 * f - kCmdAreaHeight) / lh + 0.5)));
        const int paneHeight = std::min(h, f + int(std::floor(rows * lh + 0.5)) + 2);
        MoveWindow(state().pane, 0, 0, w, paneHeight, FALSE);
        MoveWindow(state().cmdArea, 0, paneHeight, w, h - paneHeight, FALSE);
        InvalidateRect(hwnd, nullptr, TRUE);
        if (IsWindowVisible(hwnd)) {
            const int columns =
                int((w - GetSystemMetrics(SM_CXVSCROLL) - 12) / std::max(state().charWidth, 1));
            setOutputLineLength(std::clamp(columns, kMinOutputLineLength, kMaxOutputLineLength));
        }
        gDisplayWidth = w + 2 * GetSystemMetrics(SM_CXFRAME);
        break;
    }
    case WM_SIZING:
        // With Shift held only the height changes: the output lines keep
        // their length.
        if (gDisplayWidth > 0 && (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
            auto* r = reinterpret_cast<RECT*>(lParam);
            r->right = r->left + gDisplayWidth;
            return 1;
        }
        break;
    case WM_KEYDOWN:
        if (wParam == VK_HOME && state().pane != nullptr) SendMessageA(state().pane, WM_VSCROLL, SB_TOP, 0);
        return 0;
    case WM_MDIACTIVATE: {
        const bool active = HWND(lParam) == hwnd;
        enableCmdAreaItems(active, 7);
        if (!active) {
            setOutputEventChecking(false);
            return 0;
        }
        if (state().cmdLine != nullptr) SetFocus(state().cmdLine);
        return 0;
    }
    case WM_SETFOCUS:
        if (state().cmdLine != nullptr) SetFocus(state().cmdLine);
        return 0;
    case WM_SETCURSOR:
        // While a command runs the busy cursor shows over the display and
        // the system's over its frame; the scroll bar keeps the arrow.
        if (animatedCursorActive()) {
            if (LOWORD(lParam) == HTCLIENT) {
                resumeCursorAnimation(false);
            } else {
                suspendCursorAnimation(false);
                if (LOWORD(lParam) == HTVSCROLL) {
                    showStandardCursor();
                    return 1;
                }
            }
        }
        break;
    case WM_CLOSE:
        return 0; // the output display stays for the life of the program
    }
    return DefMDIChildProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK paneWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SIZE: {
        const int rows = std::max(1, int(std::floor(HIWORD(lParam) / double(state().lineHeight) + 0.5)));
        adjustAfterMainWnHeightChange(rows);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ old = SelectObject(dc, state().outputFont != nullptr ? state().outputFont
                                                                     : GetStockObject(ANSI_FIXED_FONT));
        struct Ctx {
            HDC dc;
        } ctx{dc};
        forEachVisibleOutputLine(
            [](int row, const char* text, void* data) {
                auto* c = static_cast<Ctx*>(data);
                const int y = row * state().lineHeight;
                if (state().systemOutputFont) {
                    const std::string oem = winOutputRowOemText(text);
                    TextOutA(c->dc, 6, y, oem.data(), int(oem.size()));
                } else {
                    const std::wstring wide = winOutputRowText(text);
                    TextOutW(c->dc, 6, y, wide.data(), int(wide.size()));
                }
            },
            &ctx);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_VSCROLL: {
        int top = displayTopLine();
        const int rows = getOutputDisplayRows();
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            top -= 1;
            break;
        case SB_LINEDOWN:
            top += 1;
            break;
        case SB_PAGEUP:
            top -= rows;
            break;
        case SB_PAGEDOWN:
            top += rows;
            break;
        case SB_THUMBTRACK:
            top = HIWORD(wParam);
            break;
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            top = displayLargestTopLine();
            break;
        default:
            return 0;
        }
        scrollMainWindow(top, true);
        return 0;
    }
    case WM_MOUSEWHEEL:
        win::doMouseWheelCmdRecall(GET_WHEEL_DELTA_WPARAM(wParam), GET_X_LPARAM(lParam),
                                   GET_Y_LPARAM(lParam));
        return 0;
    case WM_SETFOCUS:
        if (state().cmdLine != nullptr) SetFocus(state().cmdLine);
        return 0;
    case WM_SETCURSOR: {
        // The busy cursor goes on over the text; the scroll bar shows the
        // arrow.  Idle, the text shows the pane's cursor.
        const int hit = LOWORD(lParam);
        if (animatedCursorActive()) {
            if (hit == HTCLIENT) {
                resumeCursorAnimation(false);
                return 0;
            }
            suspendCursorAnimation(false);
            if (hit != HTVSCROLL) return 0;
        }
        if (hit == HTVSCROLL)
            showStandardCursor();
        else
            showScrollPaneCursor();
        return 1;
    }
    case WM_DESTROY:
        // The output fonts go with the pane, and the carried face with them.
        if (state().outputFont != nullptr && !state().systemOutputFont) {
            if (HDC dc = GetDC(hwnd)) {
                SelectObject(dc, GetStockObject(OEM_FIXED_FONT));
                ReleaseDC(hwnd, dc);
            }
            if (state().outputBold != state().outputFont) DeleteObject(state().outputBold);
            DeleteObject(state().outputFont);
        }
        state().outputFont = state().outputBold = nullptr;
        if (gCarriedFont != nullptr) {
            RemoveFontMemResourceEx(gCarriedFont);
            gCarriedFont = nullptr;
        }
        break;
    case WM_GETTEXTLENGTH:
        return LRESULT(visibleOutputText().size());
    case WM_GETTEXT: {
        // The rows the pane shows, one line each, for screen readers and
        // programs that drive this one.
        const std::string text = visibleOutputText();
        if (wParam == 0) return 0;
        const size_t n = std::min(text.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return LRESULT(n);
    }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

namespace win {

void layoutCommandArea(int width, int height) {
    // The command line across the top (its list open shows ten entries),
    // the buttons in a band below it: Execute, Clear and Delete from the
    // left, Pause and Stop from the right; the history arrows right of the
    // line and the size grip in the corner.
    int lineBottom = 8 + 22;
    if (HWND combo = state().cmdLine) {
        const int itemHeight = std::max(1, int(SendMessageA(combo, CB_GETITEMHEIGHT, 0, 0)));
        MoveWindow(combo, 8, 8, std::max(40, width - 30), itemHeight * 10 + 22, TRUE);
        RECT r;
        GetWindowRect(combo, &r);
        MapWindowPoints(nullptr, GetParent(combo), reinterpret_cast<POINT*>(&r), 2);
        lineBottom = r.bottom;
    }
    const int y = (height - lineBottom - 22) / 2 + lineBottom;
    const int xs[5] = {8, 78, 148, width - 152, width - 82};
    for (int i = 0; i < 5; ++i)
        if (state().buttons[i] != nullptr) MoveWindow(state().buttons[i], xs[i], y, 60, 20, TRUE);
    if (state().buttons[5] != nullptr) MoveWindow(state().buttons[5], width - 18, 8, 14, 20, TRUE);
    if (state().cmdArea != nullptr)
        if (HWND grip = FindWindowExA(state().cmdArea, nullptr, "ScrollBar", nullptr)) {
            MoveWindow(grip, width - 12, height - 12, 12, 12, TRUE);
            ShowWindow(grip, SW_SHOW);
        }
}

LRESULT CALLBACK cmdAreaWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: {
        state().cmdArea = hwnd;
        state().cmdLine =
            CreateWindowExA(WS_EX_CLIENTEDGE, "COMBOBOX", "",
                            WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, 0, 0, 0, 0,
                            hwnd, HMENU(intptr_t(kCmdLineId)), state().instance, nullptr);
        // 14 pixels of the output face, in a font of its own.
        if (gCmdLineFont == nullptr) {
            LOGFONTA output{};
            if (state().outputFont != nullptr) GetObjectA(state().outputFont, sizeof output, &output);
            gCmdLineFont = CreateFontA(14, 0, 0, 0, FW_DONTCARE, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS,
                                       output.lfFaceName);
        }
        SendMessageA(state().cmdLine, WM_SETFONT, WPARAM(gCmdLineFont), TRUE);
        SendMessageA(state().cmdLine, CB_LIMITTEXT, kMaxCmdLineChars, 0);
        if (HWND edit = cmdLineEdit())
            gComboEditProc = WNDPROC(SetWindowLongPtrA(edit, GWLP_WNDPROC, LONG_PTR(cmdEditProc)));
        gCmdLineSelection = {0, 0};
        CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | SBS_SIZEGRIP, 0, 0, 12,
                        12, hwnd, nullptr, state().instance, nullptr);
        const char* titles[5] = {"Execute", "Clear", "Delete", "Pause", "Stop"};
        const int ids[5] = {kExecuteId, kClearId, kDeleteId, kPauseId, kStopId};
        for (int i = 0; i < 5; ++i) {
            state().buttons[i] = CreateWindowExA(
                0, "BUTTON", titles[i], WS_CHILD | WS_VISIBLE | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
                0, 0, 0, 0, hwnd, HMENU(intptr_t(ids[i])), state().instance, nullptr);
            SendMessageA(state().buttons[i], WM_SETFONT, WPARAM(GetStockObject(ANSI_VAR_FONT)), TRUE);
        }
        state().buttons[5] =
            CreateWindowExA(0, UPDOWN_CLASSA, "Spin1", WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_ALIGNRIGHT,
                            0, 0, 0, 0, hwnd, HMENU(intptr_t(kPrevId)), state().instance, nullptr);
        enableCmdLineArrowsCtl(false);
        EnableWindow(state().buttons[4], FALSE);
        return 0;
    }
    case WM_SIZE:
        layoutCommandArea(LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_NOTIFY: {
        // The arrows walk the history: up (a positive step over the range
        // 0 to the number of entries) to older entries.
        const auto* n = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (n->hdr.hwndFrom == state().buttons[5] && n->hdr.code == UDN_DELTAPOS && cmdHistoryCount() > 0)
            recall(n->iDelta > 0);
        return 0;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kCmdLineId:
            switch (HIWORD(wParam)) {
            case CBN_DROPDOWN:
                updateCmdLineComboBox();
                break;
            case CBN_EDITCHANGE:
                if (!gRefillingHistory) cmdLineTextChanged(false);
                break;
            case CBN_SELENDOK: {
                // The entry chosen comes into the field with the caret at
                // its end.
                const int index = int(SendMessageA(state().cmdLine, CB_GETCURSEL, 0, 0));
                if (index >= 0) {
                    setCurrentCmdFromIndex(index);
                    gCmdLineSelection = {32767, 32767};
                }
                cmdLineTextChanged(index >= 0);
                break;
            }
            }
            break;
        case kExecuteId:
            handleCmdLineExecuteButton();
            break;
        case kClearId:
            SetWindowTextA(state().cmdLine, "");
            cmdLineTextChanged(false);
            SetFocus(state().cmdLine);
            break;
        case kDeleteId: {
            const char* text = deleteCurrentCmdString();
            if (text != nullptr) {
                showRecalled(text);
            } else {
                setCmdLineText("", 0, 0);
                cmdLineTextChanged(false);
            }
            break;
        }
        case kPauseId:
            gPaused = !gPaused;
            pauseOrResumeOutput(gPaused);
            SetWindowTextA(state().buttons[3], gPaused ? "Resume" : "Pause");
            break;
        case kStopId:
            doStopButtonAction();
            break;
        }
        return 0;
    case WM_SETFOCUS:
        if (state().cmdLine != nullptr) SetFocus(state().cmdLine);
        return 0;
    case WM_SETCURSOR:
        // While a command runs, the busy cursor shows over the area itself;
        // its buttons and the line keep their own cursors.
        if (animatedCursorActive()) {
            if (LOWORD(lParam) == HTCLIENT && HWND(wParam) == hwnd) {
                resumeCursorAnimation(false);
                return 1;
            }
            suspendCursorAnimation(false);
            return 0;
        }
        break;
    case WM_DESTROY:
        if (hwnd == state().cmdArea && gCmdLineFont != nullptr) {
            if (state().cmdLine != nullptr) SendMessageA(state().cmdLine, WM_SETFONT, 0, FALSE);
            DeleteObject(gCmdLineFont);
            gCmdLineFont = nullptr;
        }
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The wheel: over the command area it walks the history (rolled away from
// the user, to older commands); anywhere else it scrolls the output by the
// system's lines per notch (a page when the system says so), fractions of a
// line kept until they make one while the wheel goes on the same way.
void doMouseWheelCmdRecall(int delta, int x, int y) {
    if (gWheelLines == -999) refreshWheelScrollLines(SPI_SETWHEELSCROLLLINES);
    const double perNotch = gWheelLines == -1 ? getOutputDisplayRows() : gWheelLines;
    const int direction = delta > 0 ? 1 : -1;
    if (direction != gWheelDirection) {
        gWheelRemainder = 0;
        gWheelDirection = direction;
    }
    const double lines = delta / 120.0 * perNotch + gWheelRemainder;
    gWheelRemainder = lines - double(int(lines));
    RECT area{};
    if (state().cmdArea != nullptr) GetWindowRect(state().cmdArea, &area);
    const POINT at{x, y};
    if (state().cmdArea == nullptr || !PtInRect(&area, at))
        scrollMainWindow(displayTopLine() - int(lines), true);
    else
        recall(delta > 0);
}

void refreshWheelScrollLines(UINT setting) {
    if (setting != SPI_SETWHEELSCROLLLINES) return;
    UINT lines = 3;
    if (!SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) lines = 3;
    gWheelLines = lines == WHEEL_PAGESCROLL ? -1 : int(lines);
}

int wheelScrollLines() {
    return gWheelLines;
}

// Dropped files: several, or one while a command runs or with Alt held,
// open in editor windows; one alone is executed or edited as the drop
// setting and Shift say.  A name longer than the system's paths is left
// out: it would come cut short, naming another file.  The current
// directory stays.
void handleDroppedFiles(HWND, HDROP drop) {
    const UINT n = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    const bool edit = getIndirectLaunchMode(int(n)) != 0;
    if (!edit) setOutputEventChecking(true);
    for (UINT i = 0; i < n; ++i) {
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        if (length == 0 || length > MAX_PATH) continue;
        std::string path(length + 1, '\0');
        DragQueryFileA(drop, i, path.data(), length + 1);
        path.resize(length);
        if (gHooks.openDocument != nullptr) gHooks.openDocument(path.c_str(), edit);
    }
    DragFinish(drop);
    drawDatafileArea();
}

bool isCmdLineEditKey(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || msg.hwnd == nullptr || msg.hwnd != cmdLineEdit()) return false;
    if ((GetKeyState(VK_CONTROL) & 0x8000) == 0 || (GetKeyState(VK_MENU) & 0x8000) != 0) return false;
    switch (msg.wParam) {
    case 'Z':
    case 'X':
    case 'C':
    case 'V':
    case 'A':
        return true;
    default:
        return false;
    }
}

namespace {
WindowPlacements gLoadedPlacements{};
} // namespace

bool readWindowPlacement(const char* value, WINDOWPLACEMENT* placement) {
    HKEY k = openPreferencesKey("WindowPos");
    if (k == nullptr) return false;
    WINDOWPLACEMENT wp{};
    DWORD size = sizeof wp, type = 0;
    const bool stored =
        RegQueryValueExA(k, value, nullptr, &type, reinterpret_cast<BYTE*>(&wp), &size) == ERROR_SUCCESS &&
        type == REG_BINARY && size == sizeof wp;
    RegCloseKey(k);
    const RECT& r = wp.rcNormalPosition;
    if (!stored || r.right <= r.left || r.bottom <= r.top) return false;
    *placement = wp;
    return true;
}

void rememberWindowPlacements() {
    gLoadedPlacements = {};
    gLoadedPlacements.frame.length = gLoadedPlacements.display.length = sizeof(WINDOWPLACEMENT);
    if (state().frame != nullptr) GetWindowPlacement(state().frame, &gLoadedPlacements.frame);
    if (state().display != nullptr) GetWindowPlacement(state().display, &gLoadedPlacements.display);
}

const WindowPlacements& loadedPlacements() {
    return gLoadedPlacements;
}

// The frame's normal rectangle as it was left at the last orderly end (its
// show state is not taken over); without one, the work area less 10 pixels
// on every side, no wider than the output lines need.
RECT initialFrameRect() {
    WINDOWPLACEMENT wp{};
    if (readWindowPlacement("AppWindowPos", &wp)) return wp.rcNormalPosition;
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{work.left + 10, work.top + 10, work.right - 10, work.bottom - 10};
    frame.right = std::min<LONG>(frame.right, frame.left + 6 * getOutputLineLength() + 400);
    return frame;
}

bool registerMainClasses() {
    WNDCLASSA wc{};
    wc.hInstance = state().instance;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.hIcon = LoadIconA(state().instance, MAKEINTRESOURCEA(1));
    wc.hbrBackground = HBRUSH(COLOR_APPWORKSPACE + 1);
    wc.lpfnWndProc = frameWndProc;
    wc.lpszClassName = kFrameClass;
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_NOCLOSE;
    wc.lpfnWndProc = displayWndProc;
    wc.lpszClassName = kDisplayClass;
    RegisterClassA(&wc);
    wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    wc.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    wc.lpfnWndProc = paneWndProc;
    wc.lpszClassName = kScrollPaneClass;
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32513));
    setScrollPaneCursor(reinterpret_cast<CursorRef>(wc.hCursor));
    RegisterClassA(&wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));
    wc.lpfnWndProc = cmdAreaWndProc;
    wc.lpszClassName = kCmdAreaClass;
    RegisterClassA(&wc);
    return true;
}

} // namespace win

void setWinProgramHooks(const WinProgramHooks& hooks) {
    gHooks = hooks;
}

const WinProgramHooks& winProgramHooks() {
    return gHooks;
}

// ---- main window and command line ---------------------------------------------------------------

int createMainWindowNative(const MainWindowCallbacks* callbacks) {
    if (!win::registerMainClasses()) return 1;
    if (installOutputFont_Native() != 0) return 1;
    const RECT frame = win::initialFrameRect();
    char title[64] = "VORN";
    if (gHooks.makeTitle != nullptr) gHooks.makeTitle(title, sizeof title);
    HWND hwnd = CreateWindowExA(0, kFrameClass, title, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, frame.left,
                                frame.top, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, state().instance, nullptr);
    if (hwnd == nullptr) return 1;
    // The output display, a child of the MDI client.
    WindowCallbacks wc{};
    if (callbacks != nullptr) wc.idealWidth = callbacks->idealWidth;
    wc.draw = drawOutputPane;
    WindowInfo* info = createWindowInfo(kWindowMain, 0x30, &wc);
    if (info == nullptr) return 1;
    HWND display = CreateWindowExA(WS_EX_MDICHILD, kDisplayClass, "Output Display", 0, 0, 0, 0, 0,
                                   state().mdiClient, nullptr, state().instance, nullptr);
    if (display == nullptr) {
        freeWindowInfo(info);
        return 1;
    }
    setWindowInfoRef(windowRefOf(display), info);
    // The output display where it was left at the last orderly end (shown
    // normally, inside the MDI client), else at its default place.
    WINDOWPLACEMENT stored{};
    if (win::readWindowPlacement("DisplayWindowPos", &stored)) {
        if (stored.showCmd == SW_SHOWMINIMIZED || stored.showCmd == SW_SHOWMAXIMIZED ||
            stored.showCmd == SW_MINIMIZE || stored.showCmd == SW_MAXIMIZE)
            stored.showCmd = SW_SHOWNORMAL;
        stored.length = sizeof stored;
        SetWindowPlacement(display, &stored);
        forceWindowToOneScreen(windowRefOf(display));
    } else {
        relocateWindow(windowRefOf(display), getDefaultWindowLoc(kWindowMain));
        ShowWindow(display, SW_SHOWNORMAL);
    }
    mainWnData.window = windowRefOf(display);
    mainWnData.outputPane = controlRefOf(state().pane);
    mainWnData.scrollBar = controlRefOf(state().pane);
    mainWnData.commandLine = controlRefOf(state().cmdLine);
    mainWnData.datafileArea = controlRefOf(state().statusBar);
    mainWnData.plainStyle = state().outputFont;
    mainWnData.boldStyle = state().outputBold;
    ShowWindow(hwnd, SW_SHOWDEFAULT);
    win::rememberWindowPlacements();
    RECT client;
    GetClientRect(state().pane, &client);
    adjustAfterMainWnHeightChange(std::max(1, int(client.bottom / std::max(state().lineHeight, 1))));
    showReadyForCommand();
    return 0;
}

namespace {

// Whether a family of this very name is installed: wine answers a request
// for a missing face with the family it substitutes for it.
bool fontFamilyInstalled(const char* face) {
    struct Search {
        const char* face;
        bool found;
    } search{face, false};
    LOGFONTA wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(wanted.lfFaceName, face, LF_FACESIZE);
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExA(
        screen, &wanted,
        [](const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM param) -> int {
            auto* search = reinterpret_cast<Search*>(param);
            search->found = search->found || lstrcmpiA(font->lfFaceName, search->face) == 0;
            return 1;
        },
        LPARAM(&search), 0);
    ReleaseDC(nullptr, screen);
    return search.found;
}

// The fixed-pitch face the program carries (font resource 1) for systems
// without Consolas, installed for this process only.
bool installCarriedFont() {
    if (gCarriedFont != nullptr) return true;
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(8) /* RT_FONT */);
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(module, found);
    void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return false;
    DWORD fonts = 0;
    gCarriedFont = AddFontMemResourceEx(bytes, SizeofResource(module, found), nullptr, &fonts);
    if (gCarriedFont != nullptr && fonts == 0) {
        RemoveFontMemResourceEx(gCarriedFont);
        gCarriedFont = nullptr;
    }
    return gCarriedFont != nullptr;
}

} // namespace

int installOutputFont_Native() {
    if (state().outputFont != nullptr) return 0;
    // A face the user chose is taken as it is; the default is Consolas where
    // the system has it, else the carried face.
    std::string face = getMainWindowFontName() != nullptr ? getMainWindowFontName() : "";
    bool available = true;
    if (face.empty() || face == "Consolas") {
        if (isVistaOrLater() && fontFamilyInstalled("Consolas")) {
            face = "Consolas";
        } else {
            face = "Anonymous Pro";
            available = installCarriedFont();
        }
    }
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(int(getMainWindowFontSize() > 0 ? getMainWindowFontSize() : 10),
                               GetDeviceCaps(screen, LOGPIXELSY), 72);
    if (available) {
        state().outputFont = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                                         FIXED_PITCH, face.c_str());
        state().outputBold =
            CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FIXED_PITCH, face.c_str());
    }
    if (state().outputFont == nullptr) {
        state().outputFont = HFONT(GetStockObject(OEM_FIXED_FONT));
        state().outputBold = state().outputFont;
        state().systemOutputFont = true;
        myStandardAlert(kAlertStop,
                        "The 'Consolas'' font was not found.  An ugly system font will be used instead.",
                        nullptr, nullptr, "OK", nullptr, nullptr, 1, 0);
    }
    if (state().outputBold == nullptr) state().outputBold = state().outputFont;
    HGDIOBJ old = SelectObject(screen, state().outputFont);
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    state().charWidth = std::max<int>(tm.tmAveCharWidth, 1);
    state().ascent = tm.tmAscent;
    state().lineHeight = std::max<int>(tm.tmHeight + tm.tmExternalLeading - 1, 8);
    setOutputFontMetrics(state().lineHeight, state().charWidth);
    outInfo.charWidth = state().charWidth;
    outInfo.charHeight = state().lineHeight;
    return 0;
}

// The data document's name, else the name of the file the active data
// were read from, centred by the leading tab.
void drawDatafileArea() {
    std::string name;
    if (DocInfo* doc = getDataDoc(); doc != nullptr && doc->name[0] != '\0') {
        name = doc->name;
    } else if (const char* path = getDataFileName(); path != nullptr && path[0] != '\0') {
        name = path;
        name = name.substr(name.find_last_of("/\\") + 1);
    }
    setStatusPart(2, ("\t" + (name.empty() ? std::string("No datafile open") : name)).c_str());
}

// Only the placements that changed since they were read are written.
int saveMainWindowSettings(const char* historyFileName) {
    (void)historyFileName; // the history is saved beside this (saveCmdStrings)
    const struct {
        HWND window;
        const char* value;
        const WINDOWPLACEMENT& loaded;
    } windows[] = {{state().frame, "AppWindowPos", win::loadedPlacements().frame},
                   {state().display, "DisplayWindowPos", win::loadedPlacements().display}};
    HKEY key = nullptr;
    for (const auto& w : windows) {
        WINDOWPLACEMENT now{};
        now.length = sizeof now; // 44 bytes
        if (w.window == nullptr || !GetWindowPlacement(w.window, &now) ||
            std::memcmp(&now, &w.loaded, sizeof now) == 0)
            continue;
        if (key == nullptr) key = win::openPreferencesKey("WindowPos");
        if (key == nullptr) return 0;
        RegSetValueExA(key, w.value, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&now), sizeof now);
    }
    if (key != nullptr) RegCloseKey(key);
    return 0;
}

void forgetDisplayWindowPos() {
    if (HKEY key = win::openPreferencesKey("WindowPos")) {
        RegDeleteValueA(key, "DisplayWindowPos");
        RegCloseKey(key);
    }
    win::rememberWindowPlacements();
}

void enableCmdLineArrowsCtl(bool enable) {
    if (HWND arrows = state().buttons[5]) {
        EnableWindow(arrows, enable);
        SendMessageA(arrows, UDM_SETRANGE, 0, MAKELPARAM(std::min(cmdHistoryCount(), UD_MAXVAL), 0));
    }
}

void setCmdLineText(const char* text, int selectionStart, int selectionEnd) {
    if (state().cmdLine == nullptr) return;
    SetWindowTextA(state().cmdLine, text != nullptr ? text : "");
    SetFocus(state().cmdLine);
    gCmdLineSelection = {selectionStart, selectionEnd};
    SendMessageA(state().cmdLine, CB_SETEDITSEL, 0, MAKELPARAM(selectionStart, selectionEnd));
}

void clearComboBox(ControlRef comboBox) {
    if (comboBox != nullptr) SendMessageA(hwndOf(comboBox), CB_RESETCONTENT, 0, 0);
}

void enableCmdAreaItems(bool mainWindowInFront, uint32_t mask) {
    if (state().cmdLine == nullptr) return;
    if (mask & 1) {
        // Pause and Stop while a command's output is under way and not
        // interrupted; Pause reads "Resume" while output is suspended.
        const bool active = isSecondaryThreadActive() && getAbortedStatus() == 0;
        EnableWindow(state().buttons[3], active);
        EnableWindow(state().buttons[4], active);
        gPaused = active && isOutputSuspended();
        SetWindowTextA(state().buttons[3], gPaused ? "Resume" : "Pause");
    }
    const std::string text = win::windowText(state().cmdLine);
    const bool hasText = text.find_first_not_of(" \t") != std::string::npos;
    const bool history = mainWindowInFront && cmdHistoryCount() > 0;
    if (mask & 2) {
        EnableWindow(state().buttons[0], mainWindowInFront && !isSecondaryThreadActive() && hasText);
        EnableWindow(state().buttons[1], mainWindowInFront && hasText);
        EnableWindow(state().buttons[2], history && cmdLine.recalled);
    }
    if (mask & 4) enableCmdLineArrowsCtl(history);
}

// ---- the splash window ------------------------------------------------------------------------

namespace {

constexpr const char* kSplashClass = "Splash";
constexpr int kSplashLogoResource = 256; // a bitmap resource of the program
constexpr int kSplashWidth = 500;
constexpr int kSplashHeight = 380;

struct SplashData {
    HBITMAP logo = nullptr;
    std::string version;
    std::string notice;
};

// The logo centred 10 pixels from the top and under it, centred, the
// version line in white bold and the notice line in the default GUI font.
void paintSplash(HWND hwnd, HDC dc, const SplashData& data) {
    RECT client;
    GetClientRect(hwnd, &client);
    int y = 10;
    BITMAP bm{};
    if (data.logo != nullptr && GetObjectA(data.logo, sizeof bm, &bm) != 0) {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, data.logo);
        BitBlt(dc, (client.right - bm.bmWidth) / 2, y, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
        y += bm.bmHeight;
    }
    y += 20;
    HFONT plain = HFONT(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA lf{};
    GetObjectA(plain, sizeof lf, &lf);
    lf.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectA(&lf);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(dc, bold != nullptr ? HGDIOBJ(bold) : HGDIOBJ(plain));
    for (const std::string* line : {&data.version, &data.notice}) {
        if (line == &data.notice) SelectObject(dc, plain);
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        RECT row{0, y, client.right, y + tm.tmHeight};
        DrawTextA(dc, line->c_str(), int(line->size()), &row, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
        y += tm.tmHeight + 4;
    }
    SelectObject(dc, old);
    if (bold != nullptr) DeleteObject(bold);
}

LRESULT CALLBACK splashWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* data = reinterpret_cast<SplashData*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE:
        data = static_cast<SplashData*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(data));
        if (data != nullptr)
            data->logo = LoadBitmapA(state().instance, MAKEINTRESOURCEA(kSplashLogoResource));
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (data != nullptr) paintSplash(hwnd, dc, *data);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_NCDESTROY:
        if (data != nullptr) {
            if (data->logo != nullptr) DeleteObject(data->logo);
            delete data;
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        }
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

WindowRef createSplashWindowNative(const char* versionLine, const char* noticeLine) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = splashWndProc;
        wc.hInstance = state().instance;
        wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)); // the arrow
        wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
        wc.lpszClassName = kSplashClass;
        registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
        if (!registered) return nullptr;
    }
    auto* data = new SplashData{nullptr, versionLine != nullptr ? versionLine : "",
                                noticeLine != nullptr ? noticeLine : ""};
    // Centred on the screen, and kept above the main window, which is shown
    // while the splash is up.
    const int left = (GetSystemMetrics(SM_CXSCREEN) - kSplashWidth) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - kSplashHeight) / 2;
    HWND hwnd =
        CreateWindowExA(WS_EX_TOPMOST, kSplashClass, "Starting VORN", WS_POPUP | WS_VISIBLE | WS_DLGFRAME,
                        left, top, kSplashWidth, kSplashHeight, nullptr, nullptr, state().instance, data);
    if (hwnd == nullptr) {
        delete data;
        return nullptr;
    }
    // Painted and put on the screen now: no message loop runs until
    // start-up has finished, so the window's own messages are handled here.
    UpdateWindow(hwnd);
    waitWithSplashWindow(windowRefOf(hwnd), 0);
    return windowRefOf(hwnd);
}

void waitWithSplashWindow(WindowRef splash, int milliseconds) {
    const ULONGLONG end = GetTickCount64() + ULONGLONG(std::max(milliseconds, 0));
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, hwndOf(splash), 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        GdiFlush();
        const ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        Sleep(DWORD(std::min<ULONGLONG>(end - now, 20)));
    }
}

void destroySplashWindowNative(WindowRef splash) {
    if (splash != nullptr) DestroyWindow(hwndOf(splash));
}
