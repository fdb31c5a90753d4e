// The headless platform's process-wide state, shared by its three files.
// Everything here is touched on the main thread only (the forwarding
// operations cross to it first).
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zek/gui/headless/headless.h"

namespace hl {

struct Timer {
    void (*fxn)(void* data);
    void* data;
    int intervalMs;
    std::chrono::steady_clock::time_point next;
};

struct State {
    // Windows, front to back (floating windows are never "front").
    std::vector<PlatformWindow*> windows;
    std::vector<std::unique_ptr<PlatformMenu>> menus;
    std::map<std::string, std::pair<std::vector<HlItemDef>, int>> definitions;
    std::deque<std::pair<std::string, HlDialogScript>> dialogScripts;
    std::deque<HlFileDialogScript> fileScripts;
    std::deque<HlFontDialogScript> fontScripts;
    std::deque<int> alertAnswers;
    std::deque<bool> queryAnswers;
    std::vector<HlAlertRecord> alerts;
    std::vector<HlQueryRecord> queries;
    std::vector<std::string> dialogsRun;
    std::vector<int> fileResults;
    int unscripted = 0;
    std::function<void()> loopHook;
    uint64_t loopTurns = 0;
    uint64_t dispatched = 0;
    std::vector<std::unique_ptr<Timer>> timers;
    GRect screen{0, 0, 900, 1440};
    int menuBarHeight = 22;
    GPoint mouse{-1, -1};
    std::map<int, bool> keys;
    HlCursor cursor = HlCursor::None;
    CursorRef cursorRef = nullptr;
    std::vector<std::string> sounds;
    std::vector<std::string> helpTopics;
    std::string clipboard;
    int attention = 0;
    uint32_t cmdAreaMask = 0xFF;
    bool quitEnabled = true;
    std::map<int, std::vector<unsigned char>> savedLocs;
    PlatformWindow* mainWindow = nullptr;
    WindowMetrics defaultMetrics{1, 22, 1, 1};
    bool metricsMeasured = false;
    int fileListType = 0; // the Open dialog's type menu
    std::vector<PlatformDialog*> disabledParents;
};

State& state();

// Window order.
void addWindow(PlatformWindow* window);
void removeWindow(PlatformWindow* window);
void bringToFront(PlatformWindow* window);
bool windowAlive(PlatformWindow* window);
void freeControls(PlatformWindow* window);
PlatformControl* newControl(PlatformWindow* window, HlKind kind, int item, const char* title);

// Runs the timers that are due.
void runDueTimers();

} // namespace hl
