// Drives the running graphical program as a user would, from outside, with
// window messages only: starts vorn-win.exe, finds its frame window, types a
// command into the command line, reads the output display, chooses menu
// items, sets items of a dialog and presses OK, chooses from the menu of a
// dialog's menu button, sets an item of the option panel of a Save dialog
// and reads the command it echoes, opens the about box and its credits
// page and closes them with Escape, hands a file to the running program from
// a second instance, and finds and replaces text in the editor window that
// file opens in.  Each step prints "ok" or "FAILED" with what it saw; the
// exit status is the number of failed steps.
//   gui_driver VORN_WIN_EXE DATA_FILE [SCREENSHOT_FOLDER]
//   gui_driver --screenshot FILE.bmp
// With a screenshot folder, pictures are written there as BMP files: the
// main window after the search, the HSearch dialog, every pane of the LSet
// dialog, the Bootstrap and other dialogs, Choose Assumption Sets with its
// menu open, the file dialogs' option panels and the tree preview.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

int gFailures = 0;
std::string gShots; // the folder of the pictures, or empty

void screenshot(HWND hwnd, const std::string& path, bool waitForPainting);

// A failed step also leaves a picture of the whole screen as it was.
void check(bool ok, const char* step, const std::string& detail = "") {
    // What was seen is shown for a failed step only.
    const bool show = !ok && !detail.empty();
    std::printf("%s: %s%s%s\n", ok ? "ok" : "FAILED", step, show ? " -- " : "", show ? detail.c_str() : "");
    std::fflush(stdout);
    if (!ok) {
        ++gFailures;
        if (!gShots.empty())
            screenshot(GetDesktopWindow(), gShots + "\\failed-" + std::to_string(gFailures) + ".bmp", true);
    }
}

std::string textOf(HWND hwnd) {
    const int n = int(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
    SendMessageA(hwnd, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

// The program being driven: a wait for it ends early when it has ended.
HANDLE gProgram = nullptr;

// The command area's Stop button, enabled while a command runs (once found).
HWND gStopButton = nullptr;

// Waits until the predicate holds, at most seconds (a deadline on the clock,
// not a count of sleeps: on a loaded machine a sleep lasts longer than asked).
// The deadlines are generous because a window that comes in time costs
// nothing and a slow machine must not fail the run.
template <typename F> bool waitFor(F predicate, int seconds) {
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(seconds) * 1000;
    while (GetTickCount64() < deadline) {
        if (predicate()) return true;
        if (gProgram != nullptr && WaitForSingleObject(gProgram, 0) == WAIT_OBJECT_0) break;
        Sleep(100);
    }
    return predicate();
}

// Whether a window belongs to the process of the driven program.
DWORD gProgramId = 0;
bool ofProgram(HWND hwnd) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    return pid == gProgramId;
}

// The visible dialog of the program titled title, or null.
HWND programDialog(const char* title) {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", title); w != nullptr;
         w = FindWindowExA(nullptr, w, "#32770", title))
        if (ofProgram(w) && IsWindowVisible(w)) return w;
    return nullptr;
}

// What became of the program when a step found nothing: still running, or
// ended with its status.
std::string programState() {
    DWORD status = 0;
    if (gProgram == nullptr || !GetExitCodeProcess(gProgram, &status)) return "the program is not known";
    return status == STILL_ACTIVE ? "the program is running"
                                  : "the program ended with status " + std::to_string(status);
}

// The menu of the menu bar titled title ("&" ignored) and the position of
// its item whose text starts with item.
bool findMenuItem(HWND frame, const char* title, const char* item, HMENU* menu, int* position) {
    HMENU bar = GetMenu(frame);
    auto plain = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
        return s.substr(0, s.find('\t'));
    };
    for (int i = 0; bar != nullptr && i < GetMenuItemCount(bar); ++i) {
        char text[256] = "";
        GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
        if (plain(text) != title) continue;
        HMENU sub = GetSubMenu(bar, i);
        SendMessageA(frame, WM_INITMENUPOPUP, WPARAM(sub), MAKELPARAM(i, FALSE));
        for (int k = 0; k < GetMenuItemCount(sub); ++k) {
            GetMenuStringA(sub, UINT(k), text, sizeof text, MF_BYPOSITION);
            if (plain(text).rfind(item, 0) == 0) {
                *menu = sub;
                *position = k;
                return true;
            }
        }
    }
    return false;
}

// A picture of the window as it shows on the screen, as a 24-bit BMP file,
// after giving the window time to paint (a window that goes soon is taken
// at once, as it is).
void screenshot(HWND hwnd, const std::string& path, bool waitForPainting = true) {
    if (waitForPainting) {
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Sleep(1500);
    }
    RECT r;
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER bi{sizeof bi, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const int stride = (w * 3 + 3) & ~3;
    std::vector<char> pixels(size_t(stride) * size_t(h));
    GetDIBits(memory, bitmap, 0, UINT(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    BITMAPFILEHEADER bf{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof bi + pixels.size()), 0, 0,
                        DWORD(sizeof(BITMAPFILEHEADER) + sizeof bi)};
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&bf, sizeof bf, 1, f);
        std::fwrite(&bi, sizeof bi, 1, f);
        std::fwrite(pixels.data(), 1, pixels.size(), f);
        std::fclose(f);
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// The pixels inside the window as it shows on the screen (0x00RRGGBB, rows
// from the top), its frame's outermost pixels left out.
std::vector<uint32_t> screenPixels(HWND hwnd, int* width, int* height) {
    RECT r;
    GetWindowRect(hwnd, &r);
    InflateRect(&r, -2, -2);
    const int w = r.right - r.left, h = r.bottom - r.top;
    *width = std::max(w, 0);
    *height = std::max(h, 0);
    if (w <= 0 || h <= 0) return {};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFOHEADER bi{sizeof bi, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    GetDIBits(memory, bitmap, 0, UINT(h), pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

bool isDark(uint32_t p) {
    return (p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF) < 3 * 128;
}

// The share of dark pixels inside the window as it shows on the screen.
double darkShare(HWND hwnd) {
    int w = 0, h = 0;
    const std::vector<uint32_t> pixels = screenPixels(hwnd, &w, &h);
    if (pixels.empty()) return 0;
    size_t dark = 0;
    for (uint32_t p : pixels)
        if (isDark(p)) ++dark;
    return double(dark) / double(pixels.size());
}

PROCESS_INFORMATION start(const std::string& commandLine) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        pi = {};
    return pi;
}

// Chooses a menu item whose dialog then opens: the choice is posted, as a
// click would be, so that the program's dialog loop runs on its own.
// Where another process cannot read the menus (wine keeps a program's menus
// inside the program), the item's command id is sent as its keyboard
// equivalent would send it.
HWND chooseItemWithDialog(HWND frame, const char* menu, const char* item, int commandId,
                          const char* dialogTitle) {
    // The menus are disabled while a command runs: a row chosen before the
    // last command has ended (Stop disabled again) opens nothing.
    waitFor([] { return gStopButton == nullptr || !IsWindowEnabled(gStopButton); }, 120);
    HMENU sub = nullptr;
    int position = 0;
    if (findMenuItem(frame, menu, item, &sub, &position)) {
        PostMessageA(frame, WM_MENUCOMMAND, WPARAM(position), LPARAM(sub));
    } else {
        std::printf("  (the menus cannot be read from here: %s > %s chosen by its command id %d)\n", menu,
                    item, commandId);
        PostMessageA(frame, WM_COMMAND, MAKEWPARAM(commandId, 1), 0);
    }
    HWND dialog = nullptr;
    waitFor([&] { return (dialog = programDialog(dialogTitle)) != nullptr; }, 120);
    return dialog;
}

// The selection of an edit control of another process (start, end).
std::pair<int, int> selectionOf(HWND edit) {
    const DWORD both = DWORD(SendMessageA(edit, EM_GETSEL, 0, 0));
    return {int(LOWORD(both)), int(HIWORD(both))};
}

std::string selectionText(std::pair<int, int> s) {
    return std::to_string(s.first) + "-" + std::to_string(s.second);
}

// Chooses a menu row that opens no modal dialog by its command id, and
// returns once the program has handled it: sent, not posted, since the
// messages the driver sends to the program's windows are handled before any
// posted one, a selection set after a posted choice would be set before it.
void chooseCommand(HWND frame, int commandId) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(frame, WM_COMMAND, MAKEWPARAM(commandId, 1), 0, SMTO_NORMAL, 30000, &answer);
}

void findAndReplace(HWND frame, HWND editor) {
    enum {
        kFind = 212,
        kFindNext = 213,
        kFindPrevious = 214,
        kReplace = 215,
        kEnterFind = 216,
        kEnterReplace = 217
    };
    // A string in several rows of the matrix, and a taxon name to replace it
    // with (of another length, so that what follows moves).
    const std::string word = "GAU CGG", other = "PP7";
    std::string text = textOf(editor);
    const size_t a = text.find(word), b = text.find(word, a + 1), c = text.rfind(word);
    const size_t name = text.find(other);
    if (a == std::string::npos || b == std::string::npos || c == b || name == std::string::npos) {
        check(false, "the data file holds the strings to find", text.substr(0, 400));
        return;
    }
    auto at = [&](size_t i) { return std::pair<int, int>(int(i), int(i + word.size())); };
    auto selects = [&](std::pair<int, int> want) {
        return waitFor([&] { return selectionOf(editor) == want; }, 30);
    };
    SendMessageA(editor, EM_SETSEL, WPARAM(a), LPARAM(a + word.size()));
    chooseCommand(frame, kEnterFind);
    chooseCommand(frame, kFindNext);
    check(selects(at(b)), "Edit > Enter \"Find\" String, then Find Next selects the next occurrence",
          selectionText(selectionOf(editor)) + ", wanted " + selectionText(at(b)));
    chooseCommand(frame, kFindPrevious);
    check(selects(at(a)), "Find Previous selects the occurrence before",
          selectionText(selectionOf(editor)) + ", wanted " + selectionText(at(a)));
    chooseCommand(frame, kFindPrevious);
    check(selects(at(c)), "Find Previous from the first occurrence goes round to the last",
          selectionText(selectionOf(editor)) + ", wanted " + selectionText(at(c)));

    SendMessageA(editor, EM_SETSEL, WPARAM(name), LPARAM(name + other.size()));
    chooseCommand(frame, kEnterReplace);
    SendMessageA(editor, EM_SETSEL, WPARAM(a), LPARAM(a + word.size()));
    chooseCommand(frame, kReplace);
    check(waitFor([&] { return (text = textOf(editor)).compare(a, other.size() + 1, other + " ") == 0; }, 30),
          "Enter \"Replace\" String, then Replace puts it in place of the selected occurrence",
          text.substr(a, 40));
    check(text.find(word) == b - word.size() + other.size(), "the other occurrences stay");

    chooseCommand(frame, kFind);
    HWND dialog = nullptr;
    waitFor([&] { return (dialog = programDialog("Replace")) != nullptr; }, 60);
    check(dialog != nullptr, "Edit > Find... opens the Replace dialog");
    if (dialog == nullptr) return;
    // Its "Find what" and "Replace with" fields (1152, 1153).
    check(textOf(GetDlgItem(dialog, 1152)) == word && textOf(GetDlgItem(dialog, 1153)) == other,
          "the dialog shows the find and replace strings",
          textOf(GetDlgItem(dialog, 1152)) + " / " + textOf(GetDlgItem(dialog, 1153)));
    const size_t next = text.find(word);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
    check(selects(at(next)), "its Find Next selects the next occurrence",
          selectionText(selectionOf(editor)) + ", wanted " + selectionText(at(next)));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDCANCEL)));
    check(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 60),
          "Cancel closes the Replace dialog");
}

// The Export dialog (a Save dialog) with its panel of the command's options:
// the panel's items are in the dialog and show the options; choosing FASTA
// in its format pop-up gives the proposed name the format's extension; OK
// writes the file in that format and echoes the command with it.
void exportPanel(HWND frame, HWND pane) {
    HWND dialog = chooseItemWithDialog(frame, "File", "Export Data", 115, "Export file as:");
    check(dialog != nullptr, "File > Export Data opens the Save dialog \"Export file as:\"");
    if (dialog == nullptr) return;
    HWND panel = FindWindowExA(dialog, nullptr, "#32770", nullptr);
    HWND format = panel != nullptr ? GetDlgItem(panel, 2) : nullptr;
    HWND name = GetDlgItem(dialog, 0x47c);
    if (name == nullptr) name = GetDlgItem(dialog, 0x480);
    check(format != nullptr && SendMessageA(format, CB_GETCOUNT, 0, 0) == 8 &&
              textOf(GetDlgItem(panel, 1)) == "File format:" && textOf(GetDlgItem(panel, 5)) == "Interleave",
          "the dialog holds the Export panel: its format pop-up of 8 formats, its labels and boxes",
          panel == nullptr ? "no child dialog" : "item 1 \"" + textOf(GetDlgItem(panel, 1)) + "\"");
    if (format == nullptr || name == nullptr) {
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    const std::string proposed = textOf(name);
    // As a choice in the pop-up: the selection, then its notification.
    SendMessageA(format, CB_SETCURSEL, 2, 0);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(panel, WM_COMMAND, MAKEWPARAM(2, CBN_SELCHANGE), LPARAM(format), SMTO_NORMAL, 30000,
                        &answer);
    const std::string renamed = textOf(name);
    check(textOf(format) == "FASTA" && proposed.rfind("replicase.", 0) == 0 && renamed == "replicase.fas",
          "choosing FASTA in the panel gives the proposed file its extension",
          textOf(format) + ": " + proposed + " -> " + renamed);
    if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\export-panel.bmp");
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "vorn export.fas";
    DeleteFileA(file.c_str());
    SetWindowTextA(name, file.c_str());
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDOK)));
    check(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 60),
          "OK closes the Export dialog");
    std::string shown;
    const bool echoed = waitFor(
        [&] {
            shown = textOf(pane);
            for (char& c : shown)
                c = char(std::tolower(uint8_t(c)));
            const size_t at = shown.rfind("export format=fasta file=");
            return at != std::string::npos && shown.find("vorn export.fas", at) != std::string::npos;
        },
        60);
    check(echoed, "the echoed Export command names the file and format=Fasta",
          shown.substr(shown.size() > 600 ? shown.size() - 600 : 0));
    std::string written;
    waitFor(
        [&] {
            if (FILE* f = std::fopen(file.c_str(), "rb")) {
                char head[16] = "";
                written = std::fgets(head, sizeof head, f) != nullptr ? head : "";
                std::fclose(f);
            }
            return !written.empty();
        },
        60);
    check(!written.empty() && written[0] == '>', "the file written is a FASTA file", written);
    DeleteFileA(file.c_str());
}

// The echo of the last command named command in the pane (lower case), or
// empty when there is none.
std::string lastEcho(HWND pane, const std::string& command) {
    std::string shown = textOf(pane);
    for (char& c : shown)
        c = char(std::tolower(uint8_t(c)));
    const size_t at = shown.rfind("vorn> " + command);
    return at == std::string::npos ? std::string() : shown.substr(at, shown.find('\n', at) - at);
}

// The visible menu window (class "#32768") of the program, or null.
HWND programMenuWindow() {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w != nullptr;
         w = FindWindowExA(nullptr, w, "#32768", nullptr))
        if (ofProgram(w) && IsWindowVisible(w)) return w;
    return nullptr;
}

// Choose Assumption Sets: its TypeSets menu button is clicked as a user
// clicks it (the pointer moved over it, then the button pressed); the menu
// it opens is worked with the keys, down to its second entry, "All
// ordered", and Return.  The choice enables OK, and OK echoes Assume with
// the type set chosen.
void chooseAssumptionSet(HWND frame, HWND pane) {
    HWND dialog =
        chooseItemWithDialog(frame, "Data", "Choose Assumption Sets", 415, "Choose Assumption Sets");
    check(dialog != nullptr, "Data > Choose Assumption Sets opens its dialog", programState());
    if (dialog == nullptr) return;
    HWND button = GetDlgItem(dialog, 3);
    check(button != nullptr && textOf(button) == "TypeSets" && !IsWindowEnabled(GetDlgItem(dialog, 1)),
          "its type-set menu button is titled TypeSets, and OK waits for a change",
          button != nullptr ? "\"" + textOf(button) + "\"" : "no item 3");
    if (button == nullptr) return;
    RECT r;
    GetWindowRect(button, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const LPARAM at = MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2);
    PostMessageA(button, WM_MOUSEMOVE, 0, at);
    PostMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
    HWND menu = nullptr;
    check(waitFor([&] { return (menu = programMenuWindow()) != nullptr; }, 30),
          "a click on the TypeSets button opens its menu");
    if (menu == nullptr) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(dialog, 2)));
        return;
    }
    if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\choose-assum-menu.bmp");
    PostMessageA(button, WM_LBUTTONUP, 0, at);
    for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        PostMessageA(menu, WM_KEYDOWN, key, 0);
        PostMessageA(menu, WM_KEYUP, key, 0);
    }
    check(
        waitFor([&] { return programMenuWindow() == nullptr && IsWindowEnabled(GetDlgItem(dialog, 1)); }, 30),
        "choosing the second entry closes the menu and enables OK");
    if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\choose-assum.bmp");
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), LPARAM(GetDlgItem(dialog, 1)));
    check(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 60),
          "OK closes Choose Assumption Sets");
    check(waitFor([&] { return lastEcho(pane, "assume").find("typeset=allord") != std::string::npos; }, 60),
          "the echo names the type set chosen from the menu", lastEcho(pane, "assume"));
}

// The first characters of a file, or empty when it cannot be read.
std::string fileStart(const std::string& path) {
    std::string start;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char head[64] = "";
        start = std::fgets(head, sizeof head, f) != nullptr ? head : "";
        std::fclose(f);
    }
    return start;
}

// The tree file dialogs and their panels: Save Trees, whose panel's
// Options... button (item 2) is pressed with Return and opens the options
// dialog over the Save dialog, and whose format pop-up chooses Newick; then
// Get Trees of that file, forcing rooted trees with the panel's box and
// radio button.  Each echoes its command with the panel's values.
void treeFilePanels(HWND frame, HWND pane) {
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "vorn trees.tre";
    DeleteFileA(file.c_str());
    HWND save = chooseItemWithDialog(frame, "Trees", "Save Trees to File", 617, "Save treefile as:");
    check(save != nullptr, "Trees > Save Trees to File opens the Save dialog \"Save treefile as:\"");
    if (save == nullptr) return;
    HWND panel = FindWindowExA(save, nullptr, "#32770", nullptr);
    HWND name = GetDlgItem(save, 0x47c);
    if (name == nullptr) name = GetDlgItem(save, 0x480);
    HWND format = panel != nullptr ? GetDlgItem(panel, 1) : nullptr;
    HWND options = panel != nullptr ? GetDlgItem(panel, 2) : nullptr;
    check(format != nullptr && options != nullptr && SendMessageA(format, CB_GETCOUNT, 0, 0) == 6 &&
              textOf(options) == "Options...",
          "the dialog holds the Save Trees panel: its format pop-up and its Options... button");
    if (format == nullptr || options == nullptr || name == nullptr) {
        PostMessageA(save, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SendMessageA(save, WM_NEXTDLGCTL, WPARAM(options), TRUE);
    PostMessageA(options, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageA(options, WM_KEYUP, VK_RETURN, 0);
    HWND opened = nullptr;
    waitFor(
        [&] {
            for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w != nullptr;
                 w = FindWindowExA(nullptr, w, "#32770", nullptr))
                if (w != save && ofProgram(w) && IsWindowVisible(w)) opened = w;
            return opened != nullptr;
        },
        60);
    check(opened != nullptr && IsWindowVisible(save),
          "Return on the panel's Options... opens the options dialog over the Save dialog",
          IsWindowVisible(save) ? "no dialog opened" : "the Save dialog closed");
    if (opened != nullptr) {
        if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\save-trees-options.bmp");
        PostMessageA(opened, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(opened, 2)));
        check(waitFor([&] { return !IsWindow(opened) || !IsWindowVisible(opened); }, 60) &&
                  IsWindowVisible(save),
              "Cancel closes the options dialog, the Save dialog stays");
    }
    if (!IsWindowVisible(save)) return;
    SendMessageA(format, CB_SETCURSEL, 3, 0);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(panel, WM_COMMAND, MAKEWPARAM(1, CBN_SELCHANGE), LPARAM(format), SMTO_NORMAL, 30000,
                        &answer);
    if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\save-trees-panel.bmp");
    SetWindowTextA(name, file.c_str());
    PostMessageA(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(save, IDOK)));
    std::string echo;
    check(waitFor(
              [&] {
                  echo = lastEcho(pane, "savetrees");
                  return echo.find("vorn trees.tre") != std::string::npos &&
                         echo.find("format=newick") != std::string::npos && fileStart(file)[0] == '(';
              },
              60),
          "the echoed SaveTrees names the file and format=Newick, and the file holds a Newick tree",
          echo + " / " + fileStart(file));

    HWND get = chooseItemWithDialog(frame, "Trees", "Get Trees from File", 616, "Get Trees");
    check(get != nullptr, "Trees > Get Trees from File opens the Open dialog \"Get Trees\"");
    if (get == nullptr) return;
    panel = FindWindowExA(get, nullptr, "#32770", nullptr);
    name = GetDlgItem(get, 0x47c);
    if (name == nullptr) name = GetDlgItem(get, 0x480);
    HWND force = panel != nullptr ? GetDlgItem(panel, 1) : nullptr;
    HWND rooted = panel != nullptr ? GetDlgItem(panel, 3) : nullptr;
    check(force != nullptr && rooted != nullptr && textOf(force) == "Force trees to be:" &&
              !IsWindowEnabled(rooted),
          "the dialog holds the Get Trees panel, its rooting buttons disabled until the box is checked");
    if (force == nullptr || rooted == nullptr || name == nullptr) {
        PostMessageA(get, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SendMessageA(force, BM_CLICK, 0, 0);
    SendMessageA(rooted, BM_CLICK, 0, 0);
    check(IsWindowEnabled(rooted) && SendMessageA(rooted, BM_GETCHECK, 0, 0) == BST_CHECKED &&
              SendMessageA(GetDlgItem(panel, 2), BM_GETCHECK, 0, 0) == BST_UNCHECKED,
          "checking the box and then \"rooted\" leaves \"rooted\" alone checked");
    SetWindowTextA(name, file.c_str());
    PostMessageA(get, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(get, IDOK)));
    check(waitFor(
              [&] {
                  echo = lastEcho(pane, "gettrees");
                  return echo.find("vorn trees.tre") != std::string::npos &&
                         echo.find(" rooted") != std::string::npos;
              },
              60),
          "the echoed GetTrees names the file and forces rooted trees", echo);
    DeleteFileA(file.c_str());
}

// File > Open: the Open dialog holds the choice of executing or editing the
// file, one of the two chosen and the dialog's button titled after it;
// choosing the other retitles the button.  Cancelled.
void openDocumentPanel(HWND frame) {
    HWND open = chooseItemWithDialog(frame, "File", "Open", 101, "Open");
    check(open != nullptr, "File > Open... opens the Open dialog");
    if (open == nullptr) return;
    HWND panel = FindWindowExA(open, nullptr, "#32770", nullptr);
    HWND execute = panel != nullptr ? GetDlgItem(panel, 2) : nullptr;
    HWND edit = panel != nullptr ? GetDlgItem(panel, 3) : nullptr;
    HWND button = GetDlgItem(open, IDOK);
    auto checked = [](HWND b) { return SendMessageA(b, BM_GETCHECK, 0, 0) == BST_CHECKED; };
    const bool editing = edit != nullptr && checked(edit);
    check(execute != nullptr && edit != nullptr && checked(execute) != editing &&
              textOf(button) == (editing ? "Edit" : "Execute"),
          "the Open dialog holds the Execute/Edit choice and its button is titled after the choice",
          "button \"" + textOf(button) + "\"");
    if (execute != nullptr && edit != nullptr) {
        SendMessageA(editing ? execute : edit, BM_CLICK, 0, 0);
        check(checked(execute) == editing && checked(edit) != editing &&
                  textOf(button) == (editing ? "Execute" : "Edit"),
              "choosing the other one checks it alone and retitles the button",
              "button \"" + textOf(button) + "\"");
        if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\open-panel.bmp");
    }
    PostMessageA(open, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(open, IDCANCEL)));
    check(waitFor([&] { return !IsWindow(open) || !IsWindowVisible(open); }, 60),
          "Cancel closes the Open dialog");
}

// File > Save As on the editor window in front (the data file, which has
// Windows line breaks): the Save dialog's panel shows the document's line
// breaks; Unix/macOS chosen there is what the file is written with.
void saveAsPanel(HWND frame) {
    HWND save = chooseItemWithDialog(frame, "File", "Save As", 107, "Save file as:");
    check(save != nullptr, "File > Save As... opens the Save dialog \"Save file as:\"");
    if (save == nullptr) return;
    HWND panel = FindWindowExA(save, nullptr, "#32770", nullptr);
    HWND breaks = panel != nullptr ? GetDlgItem(panel, 3) : nullptr;
    HWND name = GetDlgItem(save, 0x47c);
    if (name == nullptr) name = GetDlgItem(save, 0x480);
    check(breaks != nullptr && SendMessageA(breaks, CB_GETCOUNT, 0, 0) == 3 &&
              SendMessageA(breaks, CB_GETCURSEL, 0, 0) == 1,
          "the dialog holds the line-break pop-up, showing the document's Windows/DOS line breaks",
          breaks != nullptr ? "row " + std::to_string(SendMessageA(breaks, CB_GETCURSEL, 0, 0) + 1) : "none");
    if (breaks == nullptr || name == nullptr) {
        PostMessageA(save, WM_COMMAND, IDCANCEL, 0);
        return;
    }
    SendMessageA(breaks, CB_SETCURSEL, 2, 0);
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(panel, WM_COMMAND, MAKEWPARAM(3, CBN_SELCHANGE), LPARAM(breaks), SMTO_NORMAL, 30000,
                        &answer);
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    const std::string file = std::string(temp) + "vorn saved as.nex";
    DeleteFileA(file.c_str());
    SetWindowTextA(name, file.c_str());
    PostMessageA(save, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(save, IDOK)));
    std::string written;
    waitFor(
        [&] {
            written.clear();
            if (FILE* f = std::fopen(file.c_str(), "rb")) {
                for (int c; (c = std::fgetc(f)) != EOF;)
                    written.push_back(char(c));
                std::fclose(f);
            }
            return written.find('\n') != std::string::npos;
        },
        60);
    size_t lines = 0, crlf = 0;
    for (size_t i = 0; i < written.size(); ++i)
        if (written[i] == '\n') {
            ++lines;
            crlf += i > 0 && written[i - 1] == '\r' ? 1 : 0;
        }
    check(lines > 10 && crlf == 0, "the file saved has the Unix/macOS line breaks chosen in the panel",
          std::to_string(crlf) + " of " + std::to_string(lines) + " lines end in CR LF");
    DeleteFileA(file.c_str());
}
// Types text into the command line as keys would, then Return.
void typeCommand(HWND edit, const std::string& text) {
    for (char c : text)
        PostMessageA(edit, WM_CHAR, WPARAM(uint8_t(c)), 0);
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
}

// Presses a key with Ctrl held, as the keyboard would, in the window in
// front.
void pressWithCtrl(WORD key) {
    INPUT keys[4] = {};
    for (INPUT& k : keys)
        k.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_CONTROL;
    keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_EXTENDEDKEY;
    keys[2].ki.wVk = key;
    keys[2].ki.dwFlags = KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_CONTROL;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, keys, sizeof(INPUT));
}

// The command area seen from outside: its size grip in the corner; Up and
// Down scroll the output a line and leave the typed text; a command that
// fails comes back into the line with the token where reading stopped
// selected; Ctrl+Up recalls the commands run, newest first.  (It shows the
// matrix on the way, for output longer than the pane.)
void commandArea(HWND frame, HWND area, HWND combo, HWND edit, HWND pane) {
    RECT client{};
    GetClientRect(area, &client);
    HWND grip = FindWindowExA(area, nullptr, "ScrollBar", nullptr);
    RECT at{};
    if (grip != nullptr) {
        GetWindowRect(grip, &at);
        MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&at), 2);
    }
    check(grip != nullptr && (GetWindowLongA(grip, GWL_STYLE) & SBS_SIZEGRIP) != 0 && IsWindowVisible(grip) &&
              at.left == client.right - 12 && at.top == client.bottom - 12 && at.right == client.right &&
              at.bottom == client.bottom,
          "the command area has its size grip, 12 by 12 in its corner",
          grip == nullptr ? "no grip" : std::to_string(at.left) + "," + std::to_string(at.top));

    // The pane's rows (it gives the rows it shows as its text, one line
    // each): one line up, each row shows the one above it before.
    auto rows = [pane] {
        std::vector<std::string> lines;
        const std::string text = textOf(pane);
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    };
    // More output than the pane shows: the matrix.
    SetWindowTextA(combo, "");
    typeCommand(edit, "showmatrix");
    waitFor(
        [&] { return textOf(combo).empty() && (gStopButton == nullptr || !IsWindowEnabled(gStopButton)); },
        60);
    Sleep(500);
    const std::string typed = "describetrees";
    SetWindowTextA(combo, typed.c_str());
    const std::vector<std::string> shown = rows();
    PostMessageA(edit, WM_KEYDOWN, VK_UP, 0);
    std::vector<std::string> up;
    const bool scrolledUp = waitFor(
        [&] {
            up = rows();
            return up.size() == shown.size() && up.size() > 2 &&
                   std::equal(shown.begin(), shown.end() - 1, up.begin() + 1);
        },
        10);
    check(scrolledUp && textOf(combo) == typed,
          "Up scrolls the output one line up and leaves the command text",
          "line \"" + textOf(combo) + "\", " + std::to_string(shown.size()) + " rows before, " +
              std::to_string(up.size()) + " after; first rows \"" + (shown.empty() ? "" : shown[0]) +
              "\" and \"" + (up.empty() ? "" : up[0]) + "\"");
    PostMessageA(edit, WM_KEYDOWN, VK_DOWN, 0);
    check(waitFor([&] { return rows() == shown; }, 10) && textOf(combo) == typed,
          "Down scrolls it one line down again and leaves the command text",
          "line \"" + textOf(combo) + "\"");

    // A failing command, its error answered.
    SetWindowTextA(combo, "");
    typeCommand(edit, "lset nst=5");
    HWND alert = nullptr;
    waitFor([&] { return (alert = programDialog(nullptr)) != nullptr || textOf(combo) == "lset nst=5;"; },
            60);
    if (alert != nullptr) {
        if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\failed-command-alert.bmp");
        PostMessageA(alert, WM_COMMAND, IDOK, 0);
    }
    waitFor([&] { return textOf(combo) == "lset nst=5;"; }, 60);
    const std::pair<int, int> selected = selectionOf(edit);
    const std::string line = textOf(combo);
    const std::string token =
        selected.second > selected.first && size_t(selected.second) <= line.size()
            ? line.substr(size_t(selected.first), size_t(selected.second - selected.first))
            : "";
    check(line == "lset nst=5;" && token == "5",
          "a failing command comes back into the line with its semicolon and the bad value selected",
          "\"" + line + "\", " + selectionText(selected) + " \"" + token + "\"");
    if (!gShots.empty()) screenshot(frame, gShots + "\\failed-command.bmp");

    // Ctrl+Up, the menu's key, twice: the failed command, then the one
    // before it.
    SetWindowTextA(combo, "");
    SetForegroundWindow(frame);
    waitFor([&] { return GetForegroundWindow() == frame; }, 10);
    const char* wanted[] = {"lset nst=5;", "showmatrix;"};
    for (const char* want : wanted) {
        pressWithCtrl(VK_UP);
        check(waitFor([&] { return textOf(combo).rfind(want, 0) == 0; }, 10),
              (std::string("Ctrl+Up recalls \"") + want + "...\"").c_str(), "\"" + textOf(combo) + "\"");
    }
    SetWindowTextA(combo, "");
}

// ---- the menus' keys -------------------------------------------------------------------------

// Presses a key with the modifier keys held, as the keyboard would, in the
// window in front.
void pressKeys(std::initializer_list<WORD> held, WORD key) {
    std::vector<INPUT> keys;
    auto add = [&keys](WORD vk, bool up) {
        INPUT k{};
        k.type = INPUT_KEYBOARD;
        k.ki.wVk = vk;
        k.ki.wScan = WORD(MapVirtualKeyA(vk, MAPVK_VK_TO_VSC));
        k.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        keys.push_back(k);
    };
    for (WORD m : held)
        add(m, false);
    add(key, false);
    add(key, true);
    for (auto m = std::rbegin(held); m != std::rend(held); ++m)
        add(*m, true);
    SendInput(UINT(keys.size()), keys.data(), sizeof(INPUT));
}

void setClipboardText(const std::string& text);

// The visible document windows of the MDI client.
std::vector<HWND> editorWindows(HWND mdi) {
    std::vector<HWND> windows;
    for (HWND w = FindWindowExA(mdi, nullptr, "ZEK_Editor", nullptr); w != nullptr;
         w = FindWindowExA(mdi, w, "ZEK_Editor", nullptr))
        if (IsWindowVisible(w)) windows.push_back(w);
    return windows;
}

// The menus' keys as a user presses them in an editor window: F3 and
// Shift+F3 find the find string forwards and backwards, Ctrl+N opens a new
// text window (the key is the menu's, not the editor's) and Ctrl+W closes
// it again; in the Replace dialog over it the keys are the dialog's.
void menuKeys(HWND frame, HWND mdi, HWND editor) {
    if (editor == nullptr) return;
    SetForegroundWindow(frame);
    waitFor([&] { return GetForegroundWindow() == frame; }, 10);
    DWORD_PTR answer = 0;
    HWND window = GetParent(editor);
    SendMessageTimeoutA(mdi, WM_MDIACTIVATE, WPARAM(window), 0, SMTO_NORMAL, 30000, &answer);
    const std::string word = "GAU CGG", text = textOf(editor);
    const size_t a = text.find(word), b = a != std::string::npos ? text.find(word, a + 1) : a;
    if (b == std::string::npos) {
        check(false, "the editor holds the find string twice", text.substr(0, 200));
        return;
    }
    auto at = [&](size_t i) { return std::pair<int, int>(int(i), int(i + word.size())); };
    SendMessageA(editor, EM_SETSEL, WPARAM(a), LPARAM(a + word.size()));
    pressKeys({}, VK_F3);
    check(waitFor([&] { return selectionOf(editor) == at(b); }, 10), "F3 finds the next occurrence",
          selectionText(selectionOf(editor)) + ", wanted " + selectionText(at(b)));
    pressKeys({VK_SHIFT}, VK_F3);
    check(waitFor([&] { return selectionOf(editor) == at(a); }, 10), "Shift+F3 finds the one before",
          selectionText(selectionOf(editor)) + ", wanted " + selectionText(at(a)));

    // Edit > Find... opens the Replace dialog over the editor window: the
    // keys typed there are the dialog's, Ctrl+V pastes into its field and
    // leaves the document alone.
    chooseCommand(frame, 212);
    HWND dialog = nullptr;
    waitFor([&] { return (dialog = programDialog("Replace")) != nullptr; }, 60);
    if (dialog != nullptr) {
        SetForegroundWindow(dialog);
        waitFor([&] { return GetForegroundWindow() == dialog; }, 10);
        setClipboardText("UUU");
        SendMessageA(GetDlgItem(dialog, 1152), EM_SETSEL, 0, -1);
        pressKeys({VK_CONTROL}, 'V');
        check(waitFor([&] { return textOf(GetDlgItem(dialog, 1152)) == "UUU"; }, 10) &&
                  textOf(editor) == text,
              "Ctrl+V in the Replace dialog pastes into its field, not into the document",
              "the field reads \"" + textOf(GetDlgItem(dialog, 1152)) + "\"" +
                  (textOf(editor) == text ? "" : ", the document changed"));
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     LPARAM(GetDlgItem(dialog, IDCANCEL)));
        waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 60);
    } else {
        check(false, "Edit > Find... opens the Replace dialog");
    }
    SendMessageTimeoutA(mdi, WM_MDIACTIVATE, WPARAM(window), 0, SMTO_NORMAL, 30000, &answer);
    SetForegroundWindow(frame);
    waitFor([&] { return GetForegroundWindow() == frame; }, 10);

    const std::vector<HWND> before = editorWindows(mdi);
    pressKeys({VK_CONTROL}, 'N');
    HWND added = nullptr;
    waitFor(
        [&] {
            for (HWND w : editorWindows(mdi))
                if (std::find(before.begin(), before.end(), w) == before.end()) added = w;
            return added != nullptr;
        },
        30);
    check(added != nullptr && textOf(added).rfind("Untitled", 0) == 0 && textOf(editor) == text,
          "Ctrl+N in an editor window opens a new text window",
          added != nullptr ? "titled \"" + textOf(added) + "\"" : "none");
    if (added == nullptr) return;
    pressKeys({VK_CONTROL}, 'W');
    check(waitFor([&] { return !IsWindow(added) || !IsWindowVisible(added); }, 30), "Ctrl+W closes it again");
}

// The places of the frame and the output display stored under the
// preferences key ("" when there is none).
WINDOWPLACEMENT storedPlacement(const char* value, bool* there) {
    WINDOWPLACEMENT wp{};
    DWORD size = sizeof wp;
    *there = RegGetValueA(HKEY_CURRENT_USER, "Software\\Quillon\\VORN\\Preferences\\WindowPos", value,
                          RRF_RT_REG_BINARY, nullptr, &wp, &size) == ERROR_SUCCESS &&
             size == sizeof wp;
    return wp;
}

// Quitting after moving only the output display stores its place and
// leaves the frame's unstored.
void quitAfterMovingTheDisplay(HWND frame, HWND display, HWND combo, HWND edit) {
    bool there = false;
    storedPlacement("AppWindowPos", &there);
    const bool frameStoredBefore = there;
    RECT r{};
    GetWindowRect(display, &r);
    MapWindowPoints(nullptr, GetParent(display), reinterpret_cast<POINT*>(&r), 2);
    const RECT moved{r.left + 17, r.top + 11, r.right + 17, r.bottom + 11};
    SetWindowPos(display, nullptr, moved.left, moved.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowTextA(combo, "");
    typeCommand(edit, "quit");
    const bool ended = WaitForSingleObject(gProgram, 60000) == WAIT_OBJECT_0;
    std::string open;
    if (!ended)
        for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w != nullptr;
             w = FindWindowExA(nullptr, w, "#32770", nullptr))
            if (ofProgram(w) && IsWindowVisible(w)) open += "\"" + textOf(w) + "\" ";
    DWORD status = 1;
    GetExitCodeProcess(gProgram, &status);
    check(ended && status == 0, "the typed quit ends the program with status 0",
          ended ? std::to_string(status) : "still running; open: " + open);
    (void)frame;
    const WINDOWPLACEMENT stored = storedPlacement("DisplayWindowPos", &there);
    check(there && stored.rcNormalPosition.left == moved.left && stored.rcNormalPosition.top == moved.top,
          "the output display's new place is stored at the end",
          there ? std::to_string(stored.rcNormalPosition.left) + "," +
                      std::to_string(stored.rcNormalPosition.top)
                : "none stored");
    storedPlacement("AppWindowPos", &there);
    check(there == frameStoredBefore, "the frame's place, unchanged, is not stored");
}

// ---- what one run keeps for the next --------------------------------------------------------

const char* const kPrefsKey = "Software\\Quillon\\VORN\\Preferences";
std::string gStartupFile; // "VORN.INI" in the documents folder

void writeSubkey(const char* subkey, const std::vector<std::pair<std::string, std::string>>& strings,
                 DWORD number) {
    const std::string path = std::string(kPrefsKey) + "\\" + subkey;
    RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (const auto& [name, text] : strings)
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD(text.size() + 1));
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
}

// The string values of a subkey, in the order of their numbers ("h0",
// "h1", ... up to "Number").
std::vector<std::string> numberedValues(const char* subkey, char letter) {
    std::vector<std::string> values;
    const std::string path = std::string(kPrefsKey) + "\\" + subkey;
    DWORD number = 0, size = sizeof number;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), "Number", RRF_RT_REG_DWORD, nullptr, &number, &size) !=
        ERROR_SUCCESS)
        return values;
    for (DWORD i = 0; i < number; ++i) {
        char text[1024] = "";
        size = sizeof text;
        const std::string name = letter + std::to_string(i);
        RegGetValueA(HKEY_CURRENT_USER, path.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, text, &size);
        values.push_back(text);
    }
    return values;
}

// Before the program starts: a start-up file in the documents folder, a
// settings store of a line that names an option and one that names none,
// and a stored history of one command.
void prepareUserRecords() {
    char documents[MAX_PATH] = "";
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, documents) == S_OK) {
        gStartupFile = std::string(documents) + "\\VORN.INI";
        if (FILE* f = std::fopen(gStartupFile.c_str(), "w")) {
            std::fputs("[the driver's start-up file]\n", f);
            std::fclose(f);
        }
    }
    writeSubkey("Settings", {{"s0", "Startup.dBufSize=512"}, {"s1", "No.such=option"}}, 2);
    writeSubkey("History", {{"h0", "describetrees 1/ plot=cladogram;"}}, 1);
}

// After the program ended in order: the stored history was loaded and is
// saved again with the commands of the run after it, oldest first; the
// store was read and written again without the line that names no option.
void userRecordsKept() {
    const std::vector<std::string> history = numberedValues("History", 'h');
    std::string listed;
    for (const std::string& h : history)
        listed += "\"" + h + "\" ";
    check(history.size() > 2 && history.front() == "describetrees 1/ plot=cladogram;" &&
              history.back().rfind("quit", 0) == 0,
          "the history of the last run comes first in the history stored at the end, \"quit\" last", listed);
    const std::vector<std::string> settings = numberedValues("Settings", 's');
    listed.clear();
    for (const std::string& line : settings)
        listed += "\"" + line + "\" ";
    check(settings == std::vector<std::string>{"Startup.dBufSize=512"},
          "the settings store is read and written again at the end", listed);
    if (!gStartupFile.empty()) DeleteFileA(gStartupFile.c_str());
}

} // namespace

// ---- the tree preview: its page saved as a metafile, the page-layout view ---------------------

std::string fileBytes(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            bytes.append(buffer, n);
        std::fclose(f);
    }
    return bytes;
}

uint32_t dwordAt(const std::string& b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

uint16_t wordAt(const std::string& b, size_t at) {
    uint16_t v = 0;
    if (at + 2 <= b.size()) std::memcpy(&v, b.data() + at, 2);
    return v;
}

// What is wrong with an enhanced metafile's bytes ("" when nothing): its
// header record, the size it gives, and records that run to an end-of-file
// record exactly at the end, one of them drawing the taxon name given.
std::string enhancedMetafileFault(const std::string& b, const std::string& taxon) {
    if (b.size() < 88) return "only " + std::to_string(b.size()) + " bytes";
    if (dwordAt(b, 0) != 1 /* EMR_HEADER */ || dwordAt(b, 40) != 0x464D4520 /* " EMF" */)
        return "no enhanced-metafile header";
    if (dwordAt(b, 48) != b.size())
        return "the header gives " + std::to_string(dwordAt(b, 48)) + " bytes, the file has " +
               std::to_string(b.size());
    size_t at = 0, records = 0;
    uint32_t last = 0;
    while (at + 8 <= b.size()) {
        const uint32_t size = dwordAt(b, at + 4);
        if (size < 8 || size % 4 != 0 || at + size > b.size())
            return "a broken record at " + std::to_string(at);
        last = dwordAt(b, at);
        at += size;
        ++records;
    }
    if (at != b.size() || last != 14 /* EMR_EOF */) return "the records do not end in an end-of-file record";
    std::string wide;
    for (char c : taxon)
        wide += std::string(1, c) + '\0';
    if (b.find(wide) == std::string::npos)
        return "no text " + taxon + " in " + std::to_string(records) + " records";
    return "";
}

// The same for an old-style metafile: its header of 9 words, the size in
// words it gives, and the taxon name's text.
std::string windowsMetafileFault(const std::string& b, const std::string& taxon) {
    if (b.size() < 18) return "only " + std::to_string(b.size()) + " bytes";
    if ((wordAt(b, 0) != 1 && wordAt(b, 0) != 2) || wordAt(b, 2) != 9 ||
        (wordAt(b, 4) != 0x300 && wordAt(b, 4) != 0x100))
        return "no metafile header";
    if (size_t(dwordAt(b, 6)) * 2 != b.size())
        return "the header gives " + std::to_string(size_t(dwordAt(b, 6)) * 2) + " bytes, the file has " +
               std::to_string(b.size());
    if (b.find(taxon) == std::string::npos) return "no text " + taxon;
    return "";
}

// Saves the page the preview shows through its Save button and the Save
// dialog, once as an enhanced and once as an old-style metafile, and then
// shows the tree on 2 x 2 pages in the page-layout view: the counter gives
// the block of pages and the pane draws the page boundaries across the tree.
void previewMetafileAndLayout(HWND preview, const std::string& shots) {
    const HWND save = GetDlgItem(preview, 58);
    check(textOf(save) == "Save Tree to Metafile...",
          "the preview's Save button reads \"Save Tree to Metafile...\"", textOf(save));
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    // Files of their own in the temporary folder (a folder made for them
    // stayed: the program's current folder, which the Save dialog moved
    // there, cannot be removed).
    const std::string prefix =
        std::string(temp) + "vorn-driver-" + std::to_string(GetCurrentProcessId()) + "-";
    struct Kind {
        const char* file;
        std::string (*fault)(const std::string&, const std::string&);
    } kinds[] = {{"tree.emf", enhancedMetafileFault}, {"tree.wmf", windowsMetafileFault}};
    for (const Kind& k : kinds) {
        const std::string path = prefix + k.file;
        PostMessageA(preview, WM_COMMAND, MAKEWPARAM(58, BN_CLICKED), LPARAM(save));
        HWND dialog = nullptr;
        waitFor([&] { return (dialog = programDialog("Save tree page as metafile:")) != nullptr; }, 60);
        check(dialog != nullptr,
              (std::string("Save Tree to Metafile opens the Save dialog (") + k.file + ")").c_str(),
              programState());
        if (dialog == nullptr) continue;
        Sleep(300);
        HWND name = GetDlgItem(dialog, 0x47c);
        if (name == nullptr) name = GetDlgItem(dialog, 0x480);
        SetWindowTextA(name, path.c_str());
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        // The page is written to a file beside it that takes its name only
        // once it is whole.
        const bool written = waitFor(
            [&] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && !IsWindow(dialog); },
            60);
        const std::string fault = written ? k.fault(fileBytes(path), "MS2") : "no file " + path;
        check(fault.empty(), (std::string("the tree is saved as a valid metafile ") + k.file).c_str(), fault);
        DeleteFileA(path.c_str());
    }

    // Pages/Tree...: the pages-per-tree mode with 2 rows and 2 columns, chosen
    // by a click on the grid's cell of the second row and column.
    PostMessageA(preview, WM_COMMAND, MAKEWPARAM(49, BN_CLICKED), LPARAM(GetDlgItem(preview, 49)));
    HWND pages = nullptr;
    waitFor([&] { return (pages = programDialog("Multiple Pages/Tree or Trees/Page")) != nullptr; }, 60);
    check(pages != nullptr, "Pages/Tree... opens its dialog", programState());
    if (pages == nullptr) return;
    // A click on a button as the dialog sees it: the button's new state,
    // then its notification (a click simulated on the button itself was
    // seen to be lost when the program was not the active one).
    DWORD_PTR answer = 0;
    auto click = [&](HWND dialog, int item, bool check) {
        HWND button = GetDlgItem(dialog, item);
        SendMessageTimeoutA(button, BM_SETCHECK, check ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_NORMAL, 60000,
                            &answer);
        SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(item, BN_CLICKED), LPARAM(button), SMTO_NORMAL,
                            60000, &answer);
    };
    click(pages, 3, true);
    // The grid shows 15 by 15 cells inside its one-pixel frame; a click
    // counts from 3 pixels in.
    HWND grid = GetDlgItem(pages, 14);
    RECT cells{};
    GetClientRect(grid, &cells);
    const int cellWidth = (cells.right - 2) / 15, cellHeight = (cells.bottom - 2) / 15;
    SendMessageTimeoutA(grid, WM_LBUTTONDOWN, MK_LBUTTON,
                        MAKELPARAM(3 + cellWidth + cellWidth / 2, 3 + cellHeight + cellHeight / 2),
                        SMTO_NORMAL, 60000, &answer);
    check(textOf(GetDlgItem(pages, 7)) == "2" && textOf(GetDlgItem(pages, 9)) == "2",
          "a click on the grid sets the pages per tree to 2 rows and 2 columns",
          "rows " + textOf(GetDlgItem(pages, 7)) + ", columns " + textOf(GetDlgItem(pages, 9)));
    if (!shots.empty()) screenshot(GetDesktopWindow(), shots + "\\trees-per-page.bmp");
    PostMessageA(pages, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), LPARAM(GetDlgItem(pages, 1)));
    check(waitFor([&] { return !IsWindow(pages) || !IsWindowVisible(pages); }, 60), "OK closes it");
    // Show page layout, which the preview enables once the tree has more
    // than one page.
    check(waitFor([&] { return IsWindowEnabled(GetDlgItem(preview, 51)) != FALSE; }, 60),
          "Show page layout is enabled for a tree on several pages");
    // A click while the preview prepares its page (its busy indicator
    // shown) is ignored, as a user's would be: it is made again once the
    // page is ready.
    HWND counter = GetDlgItem(preview, 5), busy = GetDlgItem(preview, 61);
    auto clickUntil = [&](int item, bool checked, const char* counterStart) {
        auto shown = [&] { return (textOf(counter).rfind(counterStart, 0) == 0) == checked; };
        for (int attempt = 0; attempt < 3; ++attempt) {
            waitFor([&] { return !IsWindowVisible(busy); }, 60);
            click(preview, item, checked);
            if (waitFor(shown, 15)) return true;
        }
        return false;
    };
    check(clickUntil(51, true, "1-4 of "), "with Show page layout the counter gives the block of 4 pages",
          textOf(counter));
    // The pane holds the tree over the block, with one vertical and one
    // horizontal page boundary across its middle.
    HWND pane = GetDlgItem(preview, 2);
    RedrawWindow(pane, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    auto line = [&](bool vertical) {
        // The darkest column (or row) within a tenth of the pane's middle.
        int best = 0;
        const int n = vertical ? w : h, across = vertical ? h : w;
        for (int at = n / 2 - n / 10; at <= n / 2 + n / 10; ++at) {
            int dark = 0;
            for (int i = 0; i < across; ++i)
                dark += isDark(pixels[vertical ? size_t(i) * size_t(w) + size_t(at)
                                               : size_t(at) * size_t(w) + size_t(i)]);
            best = std::max(best, dark);
        }
        return across > 0 ? double(best) / across : 0.0;
    };
    double vertical = 0, horizontal = 0;
    waitFor(
        [&] {
            pixels = screenPixels(pane, &w, &h);
            if (pixels.empty()) return false;
            vertical = line(true);
            horizontal = line(false);
            return vertical > 0.97 && horizontal > 0.97;
        },
        30);
    check(vertical > 0.97 && horizontal > 0.97, "the pane draws the page boundaries across the tree",
          "the darkest column near the middle " + std::to_string(vertical) + " dark, row " +
              std::to_string(horizontal));
    const double share = darkShare(pane);
    check(share > 0.002 && share < 0.5, "the tree is drawn over the block of pages",
          "dark share " + std::to_string(share));
    if (!shots.empty()) screenshot(GetDesktopWindow(), shots + "\\tree-preview-page-layout.bmp");
    // Back to the page view, as the preview was.
    check(clickUntil(51, false, "1-4 of "), "without it the counter gives one page again", textOf(counter));
}

namespace {

// Memory in the driven program's process: a list view of another process
// reads and writes the records of its messages in its own memory.
class RemoteBlock {
  public:
    explicit RemoteBlock(size_t size) : size_(size) {
        at_ = gProgram != nullptr ? VirtualAllocEx(gProgram, nullptr, size, MEM_COMMIT, PAGE_READWRITE)
                                  : nullptr;
    }
    ~RemoteBlock() {
        if (at_ != nullptr) VirtualFreeEx(gProgram, at_, 0, MEM_RELEASE);
    }
    RemoteBlock(const RemoteBlock&) = delete;
    RemoteBlock& operator=(const RemoteBlock&) = delete;
    char* at(size_t offset = 0) const { return static_cast<char*>(at_) + offset; }
    bool put(const void* data, size_t size, size_t offset = 0) const {
        return at_ != nullptr && offset + size <= size_ &&
               WriteProcessMemory(gProgram, at(offset), data, size, nullptr);
    }
    bool get(void* data, size_t size, size_t offset = 0) const {
        return at_ != nullptr && offset + size <= size_ &&
               ReadProcessMemory(gProgram, at(offset), data, size, nullptr);
    }

  private:
    void* at_ = nullptr;
    size_t size_;
};

LRESULT sendTo(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(hwnd, message, wParam, lParam, SMTO_NORMAL, 30000, &answer);
    return LRESULT(answer);
}

// The text of a cell of a list view of the program, as the view asks the
// program for it.
std::string listCell(HWND view, int row, int column) {
    RemoteBlock block(sizeof(LVITEMA) + 256);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = block.at(sizeof item);
    item.cchTextMax = 256;
    char text[256] = "";
    if (!block.put(&item, sizeof item)) return "(no memory)";
    sendTo(view, LVM_GETITEMTEXTA, WPARAM(row), LPARAM(block.at()));
    block.get(text, sizeof text, sizeof item);
    text[sizeof text - 1] = '\0';
    return text;
}

std::string listColumnTitle(HWND view, int column) {
    RemoteBlock block(sizeof(LVCOLUMNA) + 64);
    LVCOLUMNA c{};
    c.mask = LVCF_TEXT;
    c.pszText = block.at(sizeof c);
    c.cchTextMax = 64;
    char text[64] = "";
    if (!block.put(&c, sizeof c) || !sendTo(view, LVM_GETCOLUMNA, WPARAM(column), LPARAM(block.at())))
        return "(none)";
    block.get(text, sizeof text, sizeof c);
    text[sizeof text - 1] = '\0';
    return text;
}

int listRows(HWND view) {
    return int(sendTo(view, LVM_GETITEMCOUNT, 0, 0));
}

// Selects a row as a click would: the program hears of it from the view.
void selectListRow(HWND view, int row) {
    RemoteBlock block(sizeof(LVITEMA));
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED;
    item.state = LVIS_SELECTED;
    if (block.put(&item, sizeof item)) sendTo(view, LVM_SETITEMSTATE, WPARAM(row), LPARAM(block.at()));
}

// The number column of a numbered list, trimmed, row after row.
std::string listNumbers(HWND view) {
    std::string shown;
    for (int r = 0; r < listRows(view); ++r) {
        std::string cell = listCell(view, r, 0);
        cell.erase(0, cell.find_first_not_of(' '));
        shown += (r > 0 ? " " : "") + cell;
    }
    return shown;
}

// The dialog lists of Include/Exclude Characters: numbered list views whose
// cells the program gives; rows selected in the included list enable
// "Exclude -->", which moves them to the excluded list in their order.
void includeExcludeLists(HWND frame) {
    HWND dialog =
        chooseItemWithDialog(frame, "Data", "Include/Exclude Characters", 400, "Include/Exclude Characters");
    check(dialog != nullptr, "Include/Exclude Characters opens for its lists");
    if (dialog == nullptr) return;
    HWND included = GetDlgItem(dialog, 4), excluded = GetDlgItem(dialog, 10), exclude = GetDlgItem(dialog, 7);
    char cls[64] = "";
    GetClassNameA(included, cls, sizeof cls);
    const int rows = listRows(included), before = listRows(excluded);
    check(std::strcmp(cls, "SysListView32") == 0 && listColumnTitle(included, 0) == "#" &&
              listColumnTitle(included, 1) == "Name",
          "the included characters are a list view with the columns \"#\" and \"Name\"",
          std::string(cls) + ": \"" + listColumnTitle(included, 0) + "\", \"" + listColumnTitle(included, 1) +
              "\"");
    std::string first = listCell(included, 0, 0);
    first.erase(0, first.find_first_not_of(' '));
    check(rows > 6 && first == "1" && !listCell(included, 0, 1).empty(),
          "the included list shows the characters, numbered from 1",
          std::to_string(rows) + " rows, row 0: \"" + listCell(included, 0, 0) + "\" \"" +
              listCell(included, 0, 1) + "\"");
    check(exclude != nullptr && !IsWindowEnabled(exclude), "\"Exclude -->\" is disabled without a selection");
    std::string a = listCell(included, 2, 0), b = listCell(included, 5, 0);
    a.erase(0, a.find_first_not_of(' '));
    b.erase(0, b.find_first_not_of(' '));
    selectListRow(included, 2);
    selectListRow(included, 5);
    check(waitFor([&] { return IsWindowEnabled(exclude) != FALSE; }, 30),
          "selecting rows of the included list enables \"Exclude -->\"");
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), LPARAM(exclude));
    check(waitFor([&] { return listRows(excluded) == before + 2; }, 30) && listRows(included) == rows - 2,
          "\"Exclude -->\" moves the two rows to the excluded list",
          std::to_string(listRows(included)) + " and " + std::to_string(listRows(excluded)) + " rows");
    const std::string moved = listNumbers(excluded);
    check(before > 0 || moved == a + " " + b, "the excluded list shows the moved characters in order",
          "\"" + moved + "\", moved " + a + " and " + b);
    check(waitFor([&] { return !IsWindowEnabled(exclude); }, 10) && IsWindowEnabled(GetDlgItem(dialog, 1)),
          "after the move \"Exclude -->\" is disabled and OK enabled");
    if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\include-exclude-lists.bmp");
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(dialog, 2)));
    check(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 60),
          "Cancel closes Include/Exclude Characters");
}

// A double click on a row of Describe Trees' list of trees describes the
// tree at once, as OK does.
void describeTreesDoubleClick(HWND frame, HWND pane) {
    HWND dialog = chooseItemWithDialog(frame, "Trees", "Describe Trees", 607, "Describe Trees");
    check(dialog != nullptr, "Describe Trees opens for its list");
    if (dialog == nullptr) return;
    HWND trees = GetDlgItem(dialog, 6);
    const int rows = listRows(trees);
    check(rows >= 1 && listColumnTitle(trees, 0) == "Item" && !listCell(trees, 0, 0).empty(),
          "the list of trees has one \"Item\" column and a row for each tree",
          std::to_string(rows) + " rows, \"" + listColumnTitle(trees, 0) + "\", row 0 \"" +
              listCell(trees, 0, 0) + "\"");
    RemoteBlock block(sizeof(RECT));
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    if (block.put(&row, sizeof row)) sendTo(trees, LVM_GETITEMRECT, 0, LPARAM(block.at()));
    block.get(&row, sizeof row);
    // The echoes of DescribeTrees in the output, in any case.
    auto echoes = [&] {
        std::string text = textOf(pane);
        for (char& c : text)
            c = char(std::tolower(uint8_t(c)));
        int n = 0;
        for (size_t at = text.find("describetrees"); at != std::string::npos;
             at = text.find("describetrees", at + 1))
            ++n;
        return n;
    };
    const int before = echoes();
    const LPARAM at = MAKELPARAM((row.left + row.right) / 2, (row.top + row.bottom) / 2);
    PostMessageA(trees, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    PostMessageA(trees, WM_LBUTTONUP, 0, at);
    check(waitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 60),
          "a double click on a tree closes Describe Trees as OK does");
    check(waitFor([&] { return echoes() > before; }, 120), "the tree is described (DescribeTrees is echoed)",
          std::to_string(before) + " echoes before, " + std::to_string(echoes()) + " after");
    if (IsWindow(dialog) && IsWindowVisible(dialog))
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(dialog, 2)));
}

// ---- printing without a printer, the updater ------------------------------------------------

// The texts of a box's static items.
std::string boxText(HWND box) {
    std::string text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM out) -> BOOL {
            char name[32] = "";
            GetClassNameA(child, name, sizeof name);
            if (_stricmp(name, "Static") == 0) *reinterpret_cast<std::string*>(out) += textOf(child) + " ";
            return TRUE;
        },
        LPARAM(&text));
    return text;
}

// A menu row that needs a printer, chosen on a machine without one (wine has
// none): the system's warning says so, and once it is answered the program
// says nothing more, neither in an alert nor in the output, and runs on.
void withoutPrinter(HWND frame, HWND pane, int commandId, const std::string& row,
                    const std::string& picture) {
    PostMessageA(frame, WM_COMMAND, MAKEWPARAM(commandId, 1), 0);
    HWND box = nullptr;
    waitFor([&] { return (box = programDialog(nullptr)) != nullptr; }, 120);
    const std::string said = box != nullptr ? "\"" + textOf(box) + "\": " + boxText(box) : "nothing";
    if (box != nullptr && !gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\" + picture);
    check(box != nullptr && said.find("printer") != std::string::npos,
          (row + " without a printer: the system says there is none").c_str(), said);
    if (box == nullptr) return;
    const std::string output = textOf(pane);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    HWND more = nullptr;
    waitFor(
        [&] {
            more = programDialog(nullptr);
            return more != nullptr && more != box;
        },
        3);
    const std::string after = textOf(pane);
    const bool reported =
        after.size() > output.size() && after.find("printing error", output.size()) != std::string::npos;
    check((more == nullptr || more == box) && !reported,
          (row + ": nothing more is said after the system's warning").c_str(),
          more != nullptr && more != box ? "\"" + textOf(more) + "\": " + boxText(more)
                                         : "the output: " + after);
    if (more != nullptr && more != box) PostMessageA(more, WM_COMMAND, IDOK, 0);
    check(WaitForSingleObject(gProgram, 0) == WAIT_TIMEOUT, (row + ": the program runs on").c_str());
}

// The calls the updater's stand-in has written down, beside it in the
// user's folder "VORN" of the application-data folder.
std::string updaterCallsMade() {
    char folder[MAX_PATH] = "";
    if (!SHGetSpecialFolderPathA(nullptr, folder, CSIDL_APPDATA, FALSE)) return "";
    return fileBytes(std::string(folder) + "\\VORN\\updater-calls.txt");
}

// Help > Check for Updates... runs the updater's check, which asks the
// program whether it may quit to install an update: with the trees saved
// and no command running it may, without a question to the user.
void checkForUpdates(HWND frame) {
    const std::string before = updaterCallsMade();
    PostMessageA(frame, WM_COMMAND, MAKEWPARAM(709, 1), 0);
    std::string added;
    waitFor(
        [&] {
            const std::string calls = updaterCallsMade();
            added = calls.size() > before.size() ? calls.substr(before.size()) : "";
            return added.find("can_shutdown") != std::string::npos || programDialog(nullptr) != nullptr;
        },
        60);
    HWND asked = programDialog(nullptr);
    check(asked == nullptr && added.rfind("win_sparkle_check_update_with_ui http", 0) == 0 &&
              added.find("/vorn-updates/win32/appcast.xml\r\ncan_shutdown 1\r\n") != std::string::npos,
          "Help > Check for Updates... runs the updater's check, told that the program may quit now",
          asked != nullptr ? "asked \"" + textOf(asked) + "\": " + boxText(asked)
                           : "the updater's calls: " + added);
    if (asked != nullptr) PostMessageA(asked, WM_COMMAND, IDNO, 0);
}

// Help > About VORN: the box takes input and shows white on blue; its
// "Info and Credits..." opens the credits page over it (the box takes no
// input meanwhile), and Escape closes the page, then the box.
void aboutBox(HWND frame) {
    HWND about = chooseItemWithDialog(frame, "Help", "About VORN", 708, "About VORN");
    check(about != nullptr, "Help > About VORN... opens the about box", programState());
    if (about == nullptr) return;
    int w = 0, h = 0, blue = 0, white = 0;
    waitFor(
        [&] {
            blue = white = 0;
            for (uint32_t p : screenPixels(about, &w, &h)) {
                blue += (p & 0xFFFFFF) == 0x0000FF;
                white += (p & 0xFFFFFF) == 0xFFFFFF;
            }
            return blue > w * h / 3;
        },
        10);
    if (!gShots.empty()) screenshot(GetDesktopWindow(), gShots + "\\about-box.bmp");
    check(IsWindowEnabled(about) != FALSE, "the about box takes input");
    check(blue > w * h / 3 && white > 20, "the about box shows white on blue",
          std::to_string(blue) + " blue and " + std::to_string(white) + " white pixels of " +
              std::to_string(w * h));
    PostMessageA(about, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(about, 2)));
    HWND credits = nullptr;
    waitFor([&] { return (credits = programDialog("Info and Credits")) != nullptr; }, 60);
    check(credits != nullptr && IsWindowVisible(about), "\"Info and Credits...\" opens its page over the box",
          IsWindowVisible(about) ? programState() : "the about box closed instead");
    if (credits != nullptr) {
        check(IsWindowEnabled(credits) != FALSE && !IsWindowEnabled(about),
              "the page takes input and the box none while the page is open");
        PostMessageA(credits, WM_KEYDOWN, VK_ESCAPE, 0);
        check(waitFor([&] { return !IsWindow(credits) || !IsWindowVisible(credits); }, 60) &&
                  IsWindowVisible(about) && waitFor([&] { return IsWindowEnabled(about) != FALSE; }, 10),
              "Escape closes the page and leaves the box, taking input again");
    }
    if (IsWindowVisible(about)) PostMessageA(about, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return !IsWindow(about) || !IsWindowVisible(about); }, 60),
          "Escape closes the about box");
}

// ---- the frame's title and status bar --------------------------------------------------------

// A part of the frame's status bar, read in the program's memory.
std::string statusBarPart(HWND bar, int part) {
    char text[300] = "";
    RemoteBlock block(sizeof text);
    if (LOWORD(sendTo(bar, SB_GETTEXTLENGTHA, WPARAM(part), 0)) >= sizeof text) return "(too long)";
    sendTo(bar, SB_GETTEXTA, WPARAM(part), LPARAM(block.at()));
    block.get(text, sizeof text);
    text[sizeof text - 1] = '\0';
    return text;
}

// A letter pressed with Ctrl held, as the keyboard would, in the window in
// front.
void pressLetterWithCtrl(char letter) {
    INPUT keys[4] = {};
    for (INPUT& k : keys)
        k.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_CONTROL;
    keys[1].ki.wVk = WORD(letter);
    keys[2].ki.wVk = WORD(letter);
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_CONTROL;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(4, keys, sizeof(INPUT));
}

std::string clipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr)) return "(clipboard busy)";
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* chars = static_cast<const char*>(GlobalLock(data))) text = chars;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void setClipboardText(const std::string& text) {
    if (!OpenClipboard(nullptr)) return;
    EmptyClipboard();
    if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        if (SetClipboardData(CF_TEXT, block) == nullptr) GlobalFree(block);
    }
    CloseClipboard();
}

// The command line edits as any text field does: Ctrl+V pastes a command
// copied elsewhere, Ctrl+A selects the line, Ctrl+X cuts it to the
// clipboard and Ctrl+Z brings it back; the menu keys do not take these.
void commandLineEditKeys(HWND frame, HWND combo) {
    SetWindowTextA(combo, "");
    setClipboardText("describetrees 1/ plot=phylogram");
    SetForegroundWindow(frame);
    waitFor([&] { return GetForegroundWindow() == frame; }, 10);
    pressLetterWithCtrl('V');
    check(waitFor([&] { return textOf(combo) == "describetrees 1/ plot=phylogram"; }, 10),
          "Ctrl+V pastes into the command line", "\"" + textOf(combo) + "\"");
    pressLetterWithCtrl('A');
    pressLetterWithCtrl('X');
    check(
        waitFor([&] { return textOf(combo).empty() && clipboardText() == "describetrees 1/ plot=phylogram"; },
                10),
        "Ctrl+A and Ctrl+X cut the whole line to the clipboard",
        "line \"" + textOf(combo) + "\", clipboard \"" + clipboardText() + "\"");
    pressLetterWithCtrl('Z');
    check(waitFor([&] { return textOf(combo) == "describetrees 1/ plot=phylogram"; }, 10),
          "Ctrl+Z undoes the cut", "\"" + textOf(combo) + "\"");
    SetWindowTextA(combo, "");
}

// After a typed command has read the data file: the frame is titled with
// the program's name, version and processor; the status bar says the
// program is ready, centred, and names the data file in its last part.
void frameTitleAndStatusBar(HWND frame, const std::string& dataFile) {
    const std::string title = textOf(frame);
    check(title.rfind("VORN ", 0) == 0 && title.size() > 11 && title.substr(title.size() - 6) == " (X86)" &&
              std::isdigit(uint8_t(title[5])),
          "the frame's title names the program, its version and the processor", "\"" + title + "\"");
    HWND bar = FindWindowExA(frame, nullptr, STATUSCLASSNAMEA, nullptr);
    check(waitFor([&] { return bar != nullptr && statusBarPart(bar, 0) == "\tReady for command"; }, 10),
          "the status bar says the program is ready for a command",
          bar != nullptr ? "\"" + statusBarPart(bar, 0) + "\"" : "no status bar");
    const std::string name = "\t" + dataFile.substr(dataFile.find_last_of("\\/") + 1);
    check(bar != nullptr && statusBarPart(bar, 2) == name, "the status bar names the data file read",
          bar != nullptr ? "\"" + statusBarPart(bar, 2) + "\"" : "no status bar");
}

} // namespace

int main(int argc, char** argv) {
    // "--screenshot FILE": only a picture of the whole screen.
    if (argc == 3 && std::strcmp(argv[1], "--screenshot") == 0) {
        screenshot(GetDesktopWindow(), argv[2]);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: gui_driver VORN_WIN_EXE DATA_FILE [SCREENSHOT_FOLDER]\n");
        return 2;
    }
    const std::string exe = argv[1], data = argv[2], shots = argc > 3 ? argv[3] : "";
    gShots = shots;
    prepareUserRecords();
    PROCESS_INFORMATION first = start("\"" + exe + "\"");
    check(first.hProcess != nullptr, "the program starts");
    if (first.hProcess == nullptr) return 1;

    gProgram = first.hProcess;
    gProgramId = first.dwProcessId;

    // The splash window shows while the program starts, a window of its own
    // class: it is never taken for the frame, and it is gone before the
    // start-up banner shows.
    HWND splash = nullptr;
    // Its title is read as soon as it is found: on a busy machine it can be
    // gone again by the time its picture has been taken.
    char splashTitle[64] = "";
    waitFor(
        [&] {
            for (HWND w = FindWindowA("Splash", nullptr); w != nullptr;
                 w = FindWindowExA(nullptr, w, "Splash", nullptr))
                if (ofProgram(w) && IsWindowVisible(w) && splash == nullptr) {
                    splash = w;
                    GetWindowTextA(w, splashTitle, sizeof splashTitle);
                }
            // The banner shows once the splash has gone: a banner without it
            // means it never came.  (The program answers no message while
            // it starts: the pane is asked without waiting long.)
            HWND frame = FindWindowA("ZEK_MDIFrameWindow", nullptr);
            HWND mdi = frame != nullptr && ofProgram(frame)
                           ? FindWindowExA(frame, nullptr, "MDIClient", nullptr)
                           : nullptr;
            HWND display =
                mdi != nullptr ? FindWindowExA(mdi, nullptr, "ZEK_MainDisplayWindow", nullptr) : nullptr;
            HWND pane = display != nullptr ? FindWindowExA(display, nullptr, "ZEK_DisplayScrollPane", nullptr)
                                           : nullptr;
            char text[4096] = "";
            DWORD_PTR length = 0;
            return splash != nullptr || (pane != nullptr &&
                                         SendMessageTimeoutA(pane, WM_GETTEXT, sizeof text, LPARAM(text),
                                                             SMTO_ABORTIFHUNG, 50, &length) &&
                                         std::strstr(text, "Version") != nullptr);
        },
        180);
    // Taken first: the program answers no message while it starts, so its
    // title is read without asking it.
    // What the screen shows of it, once it has been painted.
    int w = 0, h = 0, blue = 0, white = 0;
    waitFor(
        [&] {
            blue = white = 0;
            if (splash == nullptr || !IsWindow(splash)) return true;
            for (uint32_t p : screenPixels(splash, &w, &h)) {
                blue += (p & 0xFFFFFF) == 0x0000FF;
                white += (p & 0xFFFFFF) == 0xFFFFFF;
            }
            return blue > w * h / 2;
        },
        10);
    if (splash != nullptr && !shots.empty())
        screenshot(GetDesktopWindow(), shots + "\\splash-at-start-up.bmp", false);
    check(std::strcmp(splashTitle, "Starting VORN") == 0,
          "the splash window \"Starting VORN\" shows at start-up",
          splash != nullptr ? std::string("titled \"") + splashTitle + "\"" : programState());
    check(blue > w * h / 2 && white > 500,
          "the screen shows it blue, with the logo and the version line in white",
          std::to_string(blue) + " blue and " + std::to_string(white) + " white pixels of " +
              std::to_string(w * h));

    // The program's windows, found by their classes; each may come some time
    // after the one before it (the frame first, then the output display in
    // it, then its pane and command area), so all are looked for again until
    // every one is there.
    HWND frame = nullptr, mdi = nullptr, display = nullptr, pane = nullptr, area = nullptr, combo = nullptr,
         edit = nullptr;
    auto findWindows = [&] {
        frame = nullptr;
        for (HWND w = FindWindowA("ZEK_MDIFrameWindow", nullptr); w != nullptr;
             w = FindWindowExA(nullptr, w, "ZEK_MDIFrameWindow", nullptr))
            if (ofProgram(w)) frame = w;
        mdi = frame != nullptr ? FindWindowExA(frame, nullptr, "MDIClient", nullptr) : nullptr;
        display = mdi != nullptr ? FindWindowExA(mdi, nullptr, "ZEK_MainDisplayWindow", nullptr) : nullptr;
        pane =
            display != nullptr ? FindWindowExA(display, nullptr, "ZEK_DisplayScrollPane", nullptr) : nullptr;
        area = display != nullptr ? FindWindowExA(display, nullptr, "ZEK_CmdAreaWnd", nullptr) : nullptr;
        combo = area != nullptr ? FindWindowExA(area, nullptr, "ComboBox", nullptr) : nullptr;
        edit = combo != nullptr ? FindWindowExA(combo, nullptr, "Edit", nullptr) : nullptr;
        return edit != nullptr && pane != nullptr && IsWindowVisible(frame);
    };
    waitFor(findWindows, 180);
    check(frame != nullptr, "the frame window ZEK_MDIFrameWindow is found", programState());
    check(display != nullptr && textOf(display) == "Output Display", "the output display is an MDI child",
          display != nullptr ? textOf(display) : programState());
    check(pane != nullptr && edit != nullptr, "the output pane and the command line are found",
          programState());
    if (pane == nullptr || edit == nullptr) {
        TerminateProcess(first.hProcess, 1);
        return 1;
    }
    // What the pane shows contains text, ignoring case (echoes capitalise
    // their keywords).
    auto lower = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(uint8_t(c)));
        return s;
    };
    auto shows = [&](const char* text) { return lower(textOf(pane)).find(lower(text)) != std::string::npos; };
    check(waitFor([&] { return shows("Version"); }, 120), "the banner is shown", textOf(pane));
    check(splash == nullptr || !IsWindow(splash), "the splash window is gone before the banner shows");
    check(waitFor([&] { return shows("VORN.INI processed."); }, 60),
          "the start-up file VORN.INI in the documents folder runs at start", gStartupFile);

    // Typing a command: the characters into the command line, then Return.
    const std::string command = "execute '" + data + "'";
    for (char c : command)
        PostMessageA(edit, WM_CHAR, WPARAM(uint8_t(c)), 0);
    check(waitFor([&] { return textOf(combo) == command; }, 30), "the command line shows what was typed",
          textOf(combo));
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
    // The menu item that follows is chosen only once the file has been read
    // to its end and the command has ended (Stop disabled again): chosen
    // while the file was still being read, it was seen to open no dialog.
    HWND stop = FindWindowExA(area, nullptr, "Button", "Stop");
    gStopButton = stop;
    check(waitFor(
              [&] {
                  return shows("Processing of input file") && shows("completed") &&
                         (stop == nullptr || !IsWindowEnabled(stop));
              },
              180),
          "a typed Execute reads the data file", textOf(pane));
    frameTitleAndStatusBar(frame, data);

    // A menu item with a dialog: Heuristic Search, random addition with five
    // replicates, OK.
    HWND hsearch = frame != nullptr
                       ? chooseItemWithDialog(frame, "Analysis", "Heuristic Search", 509, "Heuristic Search")
                       : nullptr;
    check(hsearch != nullptr, "Analysis > Heuristic Search opens the Heuristic Search dialog");
    if (hsearch != nullptr) {
        if (!shots.empty()) screenshot(GetDesktopWindow(), shots + "\\hsearch.bmp");
        // The click is handled before the fields are set, as a user's would
        // be (its handler may enable or fill them): sent, not posted.
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(hsearch, WM_COMMAND, MAKEWPARAM(39, BN_CLICKED), LPARAM(GetDlgItem(hsearch, 39)),
                            SMTO_NORMAL, 60000, &answer);
        SetDlgItemTextA(hsearch, 44, "5");
        SetDlgItemTextA(hsearch, 46, "7");
        PostMessageA(hsearch, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), LPARAM(GetDlgItem(hsearch, 1)));
        check(waitFor([&] { return !IsWindow(hsearch) || !IsWindowVisible(hsearch); }, 60),
              "OK closes the dialog");
        check(waitFor([&] { return shows("addseq=random") && shows("nreps=5"); }, 120),
              "the echo of the dialog's settings is shown", textOf(pane));
        check(waitFor(
                  [&] {
                      return shows("Tree-island profile") || shows("Heuristic search completed") ||
                             shows("trees retained");
                  },
                  300),
              "the search runs to its end", textOf(pane));
        if (!shots.empty()) screenshot(frame, shots + "\\main-after-search.bmp");
    }

    // The wheel over the command line walks the history back to a command
    // that was run (the message comes to the focused field wherever the
    // pointer is, and tells where it is).
    RECT lineRect{};
    GetWindowRect(combo, &lineRect);
    PostMessageA(edit, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                 MAKELPARAM((lineRect.left + lineRect.right) / 2, (lineRect.top + lineRect.bottom) / 2));
    // (History entries are kept as run, with their ";".)
    check(
        waitFor(
            [&] { return textOf(combo).rfind(command, 0) == 0 || lower(textOf(combo)).find("hsearch") == 0; },
            10),
        "the wheel over the command line recalls a command", textOf(combo));
    SetWindowTextA(combo, "");

    commandArea(frame, area, combo, edit, pane);
    commandLineEditKeys(frame, combo);

    HWND lset = frame != nullptr ? chooseItemWithDialog(frame, "Analysis", "Likelihood Settings", 504,
                                                        "Likelihood Settings")
                                 : nullptr;
    check(lset != nullptr, "the LSet dialog opens from its menu");
    if (lset != nullptr) {
        // Every pane, chosen as the arrow keys on the tab control choose
        // it: each choice shows that pane's tab as the selected one.
        HWND tab = FindWindowExA(lset, nullptr, "SysTabControl32", nullptr);
        const int panes = tab != nullptr ? int(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0)) : 0;
        check(panes == 6, "the LSet dialog has its six panes", std::to_string(panes));
        for (int p = 0; p < panes; ++p) {
            if (p > 0) {
                PostMessageA(tab, WM_KEYDOWN, VK_RIGHT, 0);
                PostMessageA(tab, WM_KEYUP, VK_RIGHT, 0);
            }
            check(waitFor([&] { return SendMessageA(tab, TCM_GETCURSEL, 0, 0) == p; }, 30),
                  ("the LSet dialog shows pane " + std::to_string(p + 1)).c_str(),
                  "pane " + std::to_string(SendMessageA(tab, TCM_GETCURSEL, 0, 0) + 1) + " shown");
            if (!shots.empty())
                screenshot(GetDesktopWindow(), shots + "\\lset-" + std::to_string(p + 1) + ".bmp");
        }
        PostMessageA(lset, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(lset, 2)));
        check(waitFor([&] { return !IsWindow(lset) || !IsWindowVisible(lset); }, 60),
              "Cancel closes the LSet dialog");
    }

    // Dialogs of other menus show their titles, not their definition names:
    // each opens under its title and Cancel closes it.
    struct TitledDialog {
        const char* menu;
        const char* item;
        int commandId;
        const char* title;
        const char* picture; // the file of its picture, or null
    };
    const TitledDialog titled[] = {
        {"Options", "Searching", 301, "General Tree-Search Options", "search-options.bmp"},
        {"Options", "Warnings and Errors", 308, "Warnings and Errors", nullptr},
        {"Data", "Include/Exclude Characters", 400, "Include/Exclude Characters", "include-exclude.bmp"},
        {"Data", "Set Character Types", 401, "Set Character Types", "char-types.bmp"},
        {"Data", "Delete/Restore Taxa", 404, "Delete/Restore Taxa", "delete-taxa.bmp"},
        {"Data", "Define Outgroup", 406, "Define Outgroup", "define-outgroup.bmp"},
        {"Analysis", "Parsimony Settings", 503, "Parsimony Settings", "pset.bmp"},
        {"Analysis", "Neighbor Joining/UPGMA", 515, "Neighbor Joining/UPGMA", nullptr},
        {"Analysis", "Bootstrap/Jackknife", 513, "Bootstrap/Jackknife Analysis", "bootstrap.bmp"},
        {"Trees", "Describe Trees", 607, "Describe Trees", "describe-trees.bmp"},
        {"Trees", "Compute Consensus", 611, "Compute Consensus", nullptr},
    };
    for (const TitledDialog& d : titled) {
        const std::string step = std::string(d.menu) + " > " + d.item + " opens \"" + d.title + "\"";
        HWND dialog = chooseItemWithDialog(frame, d.menu, d.item, d.commandId, d.title);
        std::string open;
        if (dialog == nullptr)
            for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w != nullptr;
                 w = FindWindowExA(nullptr, w, "#32770", nullptr))
                if (ofProgram(w) && IsWindowVisible(w)) open += "\"" + textOf(w) + "\" ";
        check(dialog != nullptr, step.c_str(), open.empty() ? programState() : "open instead: " + open);
        if (dialog != nullptr && d.picture != nullptr && !shots.empty())
            screenshot(GetDesktopWindow(), shots + "\\" + d.picture);
        HWND cancel = dialog != nullptr ? dialog : (open.empty() ? nullptr : programDialog(nullptr));
        if (cancel == nullptr) continue;
        PostMessageA(cancel, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), LPARAM(GetDlgItem(cancel, 2)));
        check(waitFor([&] { return !IsWindow(cancel) || !IsWindowVisible(cancel); }, 60),
              (std::string("Cancel closes \"") + d.title + "\"").c_str());
    }

    includeExcludeLists(frame);
    describeTreesDoubleClick(frame, pane);
    aboutBox(frame);

    // A menu button of a dialog, clicked and worked with the keys.
    chooseAssumptionSet(frame, pane);

    // A Save dialog with an option panel: the Export dialog.
    exportPanel(frame, pane);
    // An Open and a Save dialog with panels of tree-file commands.
    treeFilePanels(frame, pane);
    // The trees saved by now: the updater may end the program.
    checkForUpdates(frame);
    openDocumentPanel(frame);

    // The tree preview of the trees the search found: its pane shows the
    // page drawn (lines and names: some dark pixels, mostly white paper).
    HWND preview = chooseItemWithDialog(frame, "Trees", "Print/View Trees", 613, "Preview/Print trees");
    check(preview != nullptr, "Trees > Print/View Trees opens the tree preview");
    if (preview != nullptr) {
        HWND page = GetDlgItem(preview, 2);
        double share = 0;
        waitFor([&] { return (share = darkShare(page)) > 0.002; }, 60);
        check(share > 0.002 && share < 0.5, "the preview pane shows the tree drawn on its page",
              "dark share " + std::to_string(share));
        if (!shots.empty()) screenshot(GetDesktopWindow(), shots + "\\tree-preview.bmp");
        previewMetafileAndLayout(preview, shots);
        PostMessageA(preview, WM_COMMAND, MAKEWPARAM(1, BN_CLICKED), LPARAM(GetDlgItem(preview, 1)));
        check(waitFor([&] { return !IsWindow(preview) || !IsWindowVisible(preview); }, 60),
              "Close closes the tree preview");
    }

    // A second instance hands its file to the first and ends with status 0.
    PROCESS_INFORMATION second = start("\"" + exe + "\" \"" + data + "\"");
    DWORD status = 1;
    if (second.hProcess != nullptr) {
        WaitForSingleObject(second.hProcess, 180000);
        GetExitCodeProcess(second.hProcess, &status);
    }
    check(status == 0, "a second instance ends with status 0", std::to_string(status));
    const std::string name = data.substr(data.find_last_of("\\/") + 1);
    bool opened = waitFor(
        [&] {
            for (HWND w = FindWindowExA(mdi, nullptr, nullptr, nullptr); w != nullptr;
                 w = FindWindowExA(mdi, w, nullptr, nullptr))
                if (textOf(w).find(name) != std::string::npos) return true;
            return false;
        },
        30);
    std::string children;
    for (HWND w = FindWindowExA(mdi, nullptr, nullptr, nullptr); w != nullptr;
         w = FindWindowExA(mdi, w, nullptr, nullptr)) {
        char cls[64] = "";
        GetClassNameA(w, cls, sizeof cls);
        children +=
            std::string(cls) + " \"" + textOf(w) + "\"" + (IsWindowVisible(w) ? "" : " (hidden)") + "; ";
    }
    check(opened, "the file handed over opens in an editor window of the first instance",
          name + "; the windows of the MDI client: " + children);
    check(WaitForSingleObject(first.hProcess, 0) == WAIT_TIMEOUT, "the first instance is still running");

    // The Edit menu's Find and Replace rows over that editor window: a
    // selection made the find string, then the replace string, moves the
    // selection from one occurrence to the next and back, and Replace puts
    // the replace string in place of the selected occurrence; Find... opens
    // the system's dialog holding both strings, whose Find Next goes on from
    // the selection.
    HWND editor = nullptr;
    for (HWND w = FindWindowExA(mdi, nullptr, nullptr, nullptr); w != nullptr && editor == nullptr;
         w = FindWindowExA(mdi, w, nullptr, nullptr))
        if (textOf(w).find(name) != std::string::npos) editor = FindWindowExA(w, nullptr, "Edit", nullptr);
    check(editor != nullptr, "the editor window's text is found");
    if (editor != nullptr) findAndReplace(frame, editor);

    // Printing the editor window and its page set-up on a machine without a
    // printer.
    withoutPrinter(frame, pane, 110, "File > Print", "print-without-printer.bmp");
    withoutPrinter(frame, pane, 109, "File > Page Setup", "page-setup-without-printer.bmp");

    // The Save As dialog's panel, on the editor window.
    if (editor != nullptr) saveAsPanel(frame);
    menuKeys(frame, mdi, editor);

    quitAfterMovingTheDisplay(frame, display, combo, edit);
    userRecordsKept();

    TerminateProcess(first.hProcess, 0);
    std::printf("%d step(s) failed\n", gFailures);
    return gFailures;
}
