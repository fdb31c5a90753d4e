#include "src/gui/search_status_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "src/common/search/search_settings.h"
#include "src/common/search/search_status.h"
#include "src/gui/program_dialogs.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/main_window.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/window_records.h"
#include "zek/io/output.h"
#include "zek/io/sounds.h"
#include "zek/io/status_line.h"
#include "zek/thread/command_thread.h"

namespace {

constexpr int kStopWidth = 60;
constexpr int kStopHeight = 18;

// The one window of the running search.  The search hands its rows over on
// the command thread; the window draws them on the main thread.
struct StatusWindow {
    std::mutex lock;
    SearchStatusRows rows{}; // the newest rows of the search (under lock)
    // Set before the main thread builds the window.
    int kind = 0;
    std::string title;
    int widthCells = 0;
    // Main thread only.
    WindowRef window = nullptr;
    ControlRef stop = nullptr;
    SearchStatusWindowView view;
    bool created = false; // the window was made (a failure leaves it false)
};
StatusWindow gWin;

// Where the label of a row ends and its value begins, in character cells.
int labelEndColumn(int kind) {
    return kind == kExactStatusWindowKind ? 28 : 29;
}

// The text rows: labels right-aligned to their column, values after it, and
// under an exact search's rows the bar's caption centred, then the bar's row.
std::vector<std::string> composeLines(const SearchStatusRows& rows, int kind, int widthCells) {
    std::vector<std::string> lines;
    const int end = labelEndColumn(kind);
    for (int i = 0; i < rows.count; ++i) {
        std::string label = rows.label[i];
        std::string line(size_t(std::max(0, end - int(label.size()))), ' ');
        line += label + " " + rows.value[i];
        lines.push_back(line);
    }
    if (rows.hasBar) {
        const std::string caption = "Progress in search tree";
        lines.push_back(std::string(size_t(std::max(0, (widthCells - int(caption.size())) / 2)), ' ') +
                        caption);
        lines.emplace_back(); // the bar's row
    }
    return lines;
}

int lineHeight() {
    return int(std::ceil(outInfo.charHeight + 1));
}

int32_t createOnMain() {
    SearchStatusRows rows;
    {
        std::lock_guard<std::mutex> hold(gWin.lock);
        rows = gWin.rows;
    }
    const int h = lineHeight();
    const int n = rows.count;
    const int r = rows.hasBar ? n + 2 : n;
    const int width = int(std::ceil(outInfo.charWidth * gWin.widthCells));
    const int textHeight = r * h;
    WindowCallbacks callbacks{nullptr, drawStatusWindowContents, nullptr};
    WindowInfo* info = createWindowInfo(uint32_t(gWin.kind), kWinFlagFloating, &callbacks);
    if (info == nullptr) return 1;
    // Near the main window's top right corner, inside it.
    int left = 20, top = 40;
    if (mainWnData.window != nullptr) {
        const GRect main = getCurrentWindowRect(mainWnData.window);
        left = std::max(0, main.right - 26 - width);
        top = main.top + 10;
    }
    WindowRef window =
        createWindow(gWin.title.c_str(), kWindowClassFloating, left, top, width, textHeight + 42, info);
    if (window == nullptr) {
        freeWindowInfo(info);
        return 1;
    }
    gWin.window = window;
    gWin.view = SearchStatusWindowView{};
    gWin.view.open = true;
    gWin.view.title = gWin.title;
    gWin.view.kind = gWin.kind;
    gWin.view.hasBar = rows.hasBar;
    gWin.view.content = getCurrentWindowRect(window);
    forceWindowToOneScreen(window);
    gWin.stop =
        addStopButtonToWindow(window, (width - kStopWidth) / 2, textHeight + 12, kStopWidth, kStopHeight);
    if (gWin.stop == nullptr) return 1;
    gWin.view.button = "Stop";
    gWin.view.buttonBounds = getControlBounds(gWin.stop);
    showWindowInFront(window);
    myUpdateWindow(window);
    gWin.created = true;
    return 0;
}

int32_t redrawOnMain() {
    if (gWin.window != nullptr) myUpdateWindow(gWin.window);
    return 0;
}

bool windowClosedByUser(const CustomEvent*) {
    return !waitingForWindowClose();
}

// The search ended normally: the button becomes "Close" and the command
// waits until the user closes the window (the button, the window's close
// box, or Return in the main window end the wait).
int32_t waitOnMain() {
    if (gWin.window == nullptr || gWin.stop == nullptr) return 0;
    if (getFrontWindow() != gWin.window) selectWindow(gWin.window);
    setStatusText("\tClose status window to continue...");
    enableCtl(gWin.stop, true);
    setButtonTitle(gWin.stop, "Close");
    setWindowDefaultButton(gWin.window, gWin.stop);
    gWin.view.button = "Close";
    setWaitingForWindowClose(true);
    runInternalEventLoop(windowClosedByUser, 0);
    setWaitingForWindowClose(false);
    invalidateAllMenus();
    clearStatusText();
    return 0;
}

int32_t destroyOnMain() {
    if (gWin.window != nullptr) destroyWindow(gWin.window);
    gWin.window = nullptr;
    gWin.stop = nullptr;
    gWin.view.open = false;
    invalidateAllMenus();
    return 0;
}

int openHook(int kind, const char* title, int widthCells, const SearchStatusRows& rows) {
    {
        std::lock_guard<std::mutex> hold(gWin.lock);
        gWin.rows = rows;
    }
    gWin.kind = kind;
    gWin.title = title;
    gWin.widthCells = widthCells;
    gWin.created = false;
    runFunctionFromMainThread(createOnMain);
    if (gWin.created) return 0;
    // A window half made goes again; the search does not start.
    runFunctionFromMainThread(destroyOnMain);
    return 1;
}

void refreshHook(const SearchStatusRows& rows) {
    {
        std::lock_guard<std::mutex> hold(gWin.lock);
        gWin.rows = rows;
    }
    runFunctionFromMainThread(redrawOnMain);
}

void closeHook(bool aborted) {
    // A stopped search never waits; a finished one waits unless the window
    // is to close by itself.
    if (!aborted && !srch.autoClose) {
        notificationSound();
        runFunctionFromMainThread(waitOnMain);
    }
    runFunctionFromMainThread(destroyOnMain);
}

const SearchStatusWindowHooks kHooks{openHook, refreshHook, closeHook};

} // namespace

void installSearchStatusWindow() {
    setSearchStatusWindowHooks(&kHooks);
}

void removeSearchStatusWindow() {
    setSearchStatusWindowHooks(nullptr);
}

WindowRef getActiveStatusWindow() {
    return gWin.window;
}

void drawStatusWindowContents(WindowRef window) {
    const int id = getWindowID(window);
    if (window == nullptr || window != gWin.window ||
        (id != kExactStatusWindowKind && id != kHeuristicStatusWindowKind))
        return;
    SearchStatusRows rows;
    {
        std::lock_guard<std::mutex> hold(gWin.lock);
        rows = gWin.rows;
    }
    gWin.view.lines = composeLines(rows, gWin.kind, gWin.widthCells);
    gWin.view.permille = rows.permille;
    gWin.view.draws++;
    if (gWin.stop != nullptr) forceControlRedraw(gWin.stop);
}

SearchStatusWindowView searchStatusWindowView() {
    return gWin.view;
}
