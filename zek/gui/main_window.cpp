/*
 * Runs the main output window on top of native window calls: creation, showing, scrolling, sizing
 * and repainting. Its state lives in file-level variables and mainWnData, whose window may be
 * null, so functions that act on that window test it first. A scroll updates the display buffer,
 * then the scroll bar, then the pane. Widths follow from the output line length through
 * mainWindowMinWidth.
 */
#include "zek/gui/main_window.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "zek/gui/custom_events.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/window_records.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"

MainWindowData mainWnData{};

namespace {

// The scroll bar (15 pixels) and the text margins on both sides.
constexpr int kScrollAndMarginWidth = 27;

MainWindowCallbacks gCallbacks{};
uint32_t gScrollTrackStart = 0;
CursorRef gScrollPaneCursor = nullptr;
char gFontName[256] = "";
double gFontSize = 0;
bool gResizePending = false;
std::atomic<uint32_t> gRedraws{0};

} // namespace

int zek_createMainWindow() {
    // The callback is filled in before creation, and the table has static storage, so the pointer
    // handed over stays valid.
    gCallbacks.idealWidth = mainWindowZoomedWidth;
    return createMainWindowNative(&gCallbacks);
}

void showMainWindow() {
    if (mainWnData.window == nullptr) return;
    // A pending resize is carried out before the window appears, so it is first seen at its new
    // width; the flag is cleared at the end.
    if (gResizePending) sizeOutputWindowForLineLength();
    showWindow(mainWnData.window);
    myUpdateWindow(mainWnData.window);
    gResizePending = false;
}

bool isMainWindowInFront() {
    return weAreFrontmost() && mainWnData.window != nullptr && getFrontWindow() == mainWnData.window;
}

void bringMainWindowToFront() {
    if (mainWnData.window != nullptr) selectWindow(mainWnData.window);
}

int mainScrollAndMarginWidth() {
    return kScrollAndMarginWidth;
}

int mainWindowMinWidth() {
    // Rounding up keeps the last character from being cut: 80 characters of 7.2 plus 27 give 603.
    return static_cast<int>(std::ceil(getOutputCharWidth() * getOutputLineLength() + kScrollAndMarginWidth));
}

int mainWindowZoomedWidth(WindowRef window) {
    return std::max(rectWidth(getCurrentWindowRect(window)), mainWindowMinWidth());
}

void scrollMainWindow(int amount, bool absolute) {
    const int current = displayTopLine();
    const int largest = std::max(displayLineCount() - getOutputDisplayRows(), 0);
    int wanted = absolute ? amount : current - amount;
    if (wanted < 0 || wanted > largest) {
        wanted = std::clamp(wanted, 0, largest);
        gScrollTrackStart = 0; // an accelerating scroll that hit the end starts slowly again
    }
    // This test follows the clamping, so pushing against an end repaints nothing but still resets
    // the tracking start.
    if (wanted == current) return;
    // The scroll bar gets the line that the buffer reports back, not the one asked for.
    const int top = setDisplayTopLine(wanted);
    if (mainWnData.scrollBar != nullptr) setScrollbarValue(mainWnData.scrollBar, top);
    redrawOutputPane();
}

uint32_t getScrollTrackStartTicks() {
    return gScrollTrackStart;
}

uint32_t setScrollTrackStartTicks(uint32_t ticks) {
    gScrollTrackStart = ticks;
    return ticks;
}

void setScrollPaneCursor(CursorRef cursor) {
    gScrollPaneCursor = cursor;
}

void showScrollPaneCursor() {
    if (gScrollPaneCursor != nullptr && isMainWindowInFront())
        setCursorNative(gScrollPaneCursor);
    else
        showStandardCursor();
}

void setMainWindowFontAndSize(const char* fontName, double size) {
    // A null name is stored as empty, and a name beyond 255 bytes is truncated.
    std::snprintf(gFontName, sizeof gFontName, "%s", fontName != nullptr ? fontName : "");
    gFontSize = size;
}

const char* getMainWindowFontName() {
    return gFontName;
}

double getMainWindowFontSize() {
    return gFontSize;
}

void setMainWindowResizePending(bool flag) {
    gResizePending = flag;
}

bool mainWindowResizePending() {
    return gResizePending;
}

void sizeOutputWindowForLineLength() {
    if (mainWnData.window == nullptr) return;
    const GRect r = getCurrentWindowRect(mainWnData.window);
    // Only the width changes; the current height is passed back in.
    sizeWindow(mainWnData.window, mainWindowMinWidth(), rectHeight(r), true);
}

uint32_t outputPaneRedrawCount() {
    return gRedraws;
}

void redrawOutputPane() {
    // The count rises even when there is no window to repaint.
    gRedraws++;
    if (mainWnData.window != nullptr) myUpdateWindow(mainWnData.window);
}
