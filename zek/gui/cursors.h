// The cursor service: the arrow, the text cursor and the wait cursor, and the
// program's own six-frame busy cursors, animated every 125 ms while a search
// or another long operation runs, without fighting the cursor of whatever the
// mouse is over.  The arrow, the wait cursor and the cursor update forward
// themselves from the command thread (kinds 24, 23 and 22).
#pragma once

#include "zek/gui/gui_types.h"

constexpr int kCursorFrames = 6;
constexpr int kCursorTimerMs = 125;
// Hot spot of every frame of both sets.
constexpr int kCursorHotSpotX = 7;
constexpr int kCursorHotSpotY = 0;

// Loads the two sets of six frames: 0, or 1.
int loadVornCursors();
// Sets the cursor that fits the mouse position (fw 22): nothing without a
// front window; the text cursor over an editor window; else the cursor the
// control under the mouse asks for, else the arrow.
void forceCursorUpdate();
// At level 0 installs the cursor timer; raises the level.  Returns the new level.
int startAnimatedCursor();
// Lowers the level; at 0 removes the timer and updates the cursor.
void stopAnimatedCursor();
bool animatedCursorActive();
int animatedCursorLevel();
// Firm: always suspends (-1); soft: suspends (1) only when not suspended.
void suspendCursorAnimation(bool firm);
// Soft: clears a soft suspension; firm: clears any.
void resumeCursorAnimation(bool firm);
bool isCursorAnimationSuspended();
// The timer's function.
void handleCursorChgTimer(void* data);
// One step of the animation (see the .cpp for the rules).
void changeAnimatedCursor();
// The frame index that the next step shows (0 to 5).
int animatedCursorFrame();
// The cursor last chosen by the service, for tests and platforms.
enum CursorShown : int {
    kCursorNone = 0,
    kCursorArrow,
    kCursorIBeam,
    kCursorWait,
    kCursorResize,
    kCursorControl,
    kCursorSet1,
    kCursorSet2,
    kCursorSystemWait,
};
CursorShown lastCursorShown();
void noteCursorShown(CursorShown cursor);
// Back to the state at load (level 0, not suspended, frame 0).
void resetCursorState();

// ---- mouse tests ---------------------------------------------------------------------

bool mouseOverWindow(WindowRef window);
GPoint getLocalMousePosition(WindowRef window);
// Over the window's size box (the 15-pixel square at its bottom right);
// with setCursor the resize cursor is shown.
bool mouseOverSizeGrip(WindowRef window, bool setCursor);
// Over the title bar; with reset the arrow is shown.
bool mouseOverWindowTitleBar(WindowRef window, bool reset);
// Outside the screen area available for windows (menu bar, Dock).
bool mouseOverMenuBarOrDock(bool reset);
