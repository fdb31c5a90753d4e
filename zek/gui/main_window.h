// The main window's platform-neutral operations: creation with its
// callbacks, showing it, the front-most tests, its minimum width from the
// output line length, the output font choice, scrolling of the output pane
// and the cursor shown over it.  The platform builds the window itself
// (createMainWindowNative); the output it shows is the display buffer
// (zek/io/display_buffer.h).
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

// The main-window record: the platform fills it when it makes the window.
struct MainWindowData {
    WindowRef window;
    void* plainStyle; // output text styles of the platform
    void* boldStyle;
    ControlRef scrollBar;
    ControlRef outputPane;
    ControlRef commandLine;
    ControlRef datafileArea;
};
extern MainWindowData mainWnData;

// Stores the ideal-width callback and calls createMainWindowNative.
int zek_createMainWindow();
// Sizes the window for the output line length when a resize is pending,
// shows it, redraws it and clears the pending flag.
void showMainWindow();
bool isMainWindowInFront();
void bringMainWindowToFront();
// The scroll bar plus the text margins: 27 pixels.
int mainScrollAndMarginWidth();
// ceil(character width x output line length + 27).
int mainWindowMinWidth();
// The zoom callback: the current width, but at least the minimum width.
int mainWindowZoomedWidth(WindowRef window);
// Moves the output pane: relative (positive amounts scroll toward older
// lines) or to an absolute top line; clamped to 0 .. largest top line
// (clamping resets the scroll-track start time).  When the top line changes:
// the scroll bar, the buffer position and the pane follow.
void scrollMainWindow(int amount, bool absolute);
uint32_t getScrollTrackStartTicks();
uint32_t setScrollTrackStartTicks(uint32_t ticks);
void setScrollPaneCursor(CursorRef cursor);
// The scroll-pane cursor when one is set and the main window is in front,
// otherwise the arrow.
void showScrollPaneCursor();
void setMainWindowFontAndSize(const char* fontName, double size);
const char* getMainWindowFontName();
double getMainWindowFontSize();
// A resize waits until the window is shown (the output line length changed
// before it existed).
void setMainWindowResizePending(bool flag);
bool mainWindowResizePending();
// Sizes the main window so that it shows a full output line.
void sizeOutputWindowForLineLength();
// The number of times the output pane was redrawn (for tests and platforms
// that count repaints).
uint32_t outputPaneRedrawCount();
// Redraws the output pane now.
void redrawOutputPane();
