/*
 * Chooses the mouse cursor from what lies under the pointer and, during long operations, animates
 * it from a timer. Nested starts share one timer; each tick runs through suspension and position
 * tests before it draws a frame, and the last stop removes the timer and picks a resting cursor.
 * The mouse tests can also set the cursor themselves when asked to. Code here that changes the
 * cursor also records which kind was shown, so that it can be queried later.
 */
#include "zek/gui/cursors.h"

#include "zek/gui/custom_events.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/window_records.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// The size box of a window: a square of this many pixels at its bottom right.
constexpr int kSizeGripPixels = 15;

int gLevel = 0;      // nesting of startAnimatedCursor
int gSuspension = 0; // 0 running, 1 suspended softly, -1 firmly
int gFrame = 0;      // the frame the next step shows
TimerRef gTimer = nullptr;
CursorShown gShown = kCursorNone;
CursorRef gSets[2][kCursorFrames] = {};

void showFrame(int set) {
    CursorRef cursor = gSets[set - 1][gFrame];
    if (cursor != nullptr) setCursorNative(cursor);
    noteCursorShown(set == 1 ? kCursorSet1 : kCursorSet2);
}

void arrow() {
    showStandardCursor();
    noteCursorShown(kCursorArrow);
}

} // namespace

// Stops at the first frame that fails to load and returns 1; frames loaded before it stay in the
// table, and showFrame skips the null ones.
int loadVornCursors() {
    for (int set = 1; set <= 2; ++set)
        for (int f = 0; f < kCursorFrames; ++f) {
            gSets[set - 1][f] = loadAnimatedCursorFrame(set, f);
            if (gSets[set - 1][f] == nullptr) return 1;
        }
    return 0;
}

void forceCursorUpdate() {
    // Cursor work is left to the main thread; a secondary thread only posts the request.
    if (inSecondaryThread()) {
        forwardToMainThread(kEvCursorUpdate, nullptr, 0, false);
        return;
    }
    WindowRef front = getFrontWindow();
    if (front == nullptr) return;
    if (isEditorWindow(front) && mouseOverWindow(front)) {
        showIBeamCursor();
        noteCursorShown(kCursorIBeam);
        return;
    }
    if (CursorRef cursor = cursorOfControlUnderMouse(front); cursor != nullptr) {
        setCursorNative(cursor);
        noteCursorShown(kCursorControl);
        return;
    }
    arrow();
}

int startAnimatedCursor() {
    // Only the outermost start installs the timer and rewinds to frame 0; inner ones just raise
    // the level.
    if (gLevel == 0) {
        gFrame = 0;
        gTimer = installTimer(handleCursorChgTimer, kCursorTimerMs, kCursorTimerMs, nullptr);
    }
    return ++gLevel;
}

void stopAnimatedCursor() {
    // A stop without a matching start is ignored, so the level never goes below zero.
    if (gLevel == 0) return;
    if (--gLevel > 0) return;
    if (gTimer != nullptr) {
        removeTimer(gTimer);
        gTimer = nullptr;
    }
    // Cleared here so that a leftover suspension cannot freeze the next animation.
    gSuspension = 0;
    forceCursorUpdate();
}

bool animatedCursorActive() {
    return gLevel > 0;
}

int animatedCursorLevel() {
    return gLevel;
}

void suspendCursorAnimation(bool firm) {
    if (!animatedCursorActive()) return;
    // Firm overrides soft, but soft never weakens firm: after a firm and then a soft suspension
    // the value is still -1, and a soft resume leaves it so.
    if (firm)
        gSuspension = -1;
    else if (gSuspension == 0)
        gSuspension = 1;
}

void resumeCursorAnimation(bool firm) {
    if (firm || gSuspension == 1) gSuspension = 0;
}

bool isCursorAnimationSuspended() {
    return animatedCursorActive() && gSuspension != 0;
}

void handleCursorChgTimer(void*) {
    changeAnimatedCursor();
}

void changeAnimatedCursor() {
    if (isCursorAnimationSuspended()) return;
    WindowRef front = getFrontWindow();
    const bool mainInFront = isMainWindowInFront();
    // Every early return from here on skips the frame advance, so the animation later continues
    // with the frame it had reached.
    if (front != nullptr && !mainInFront && mouseOverWindow(front) && !inModalEventLoop()) return;
    if (isOutputSuspended()) {
        arrow();
        return;
    }
    if (front != nullptr && mouseOverSizeGrip(front, true)) return;
    if ((front != nullptr && mouseOverWindowTitleBar(front, true)) || mouseOverMenuBarOrDock(true)) return;
    const int status = getLongOperationStatus();
    if (status > 0)
        showFrame(1);
    else if (status == -2)
        showFrame(2);
    else {
        stepSystemWaitCursor();
        noteCursorShown(kCursorSystemWait);
    }
    gFrame = (gFrame + 1) % kCursorFrames;
}

int animatedCursorFrame() {
    return gFrame;
}

CursorShown lastCursorShown() {
    return gShown;
}

void noteCursorShown(CursorShown cursor) {
    gShown = cursor;
}

void resetCursorState() {
    if (gTimer != nullptr) removeTimer(gTimer);
    gTimer = nullptr;
    gLevel = 0;
    gSuspension = 0;
    gFrame = 0;
    gShown = kCursorNone;
}

// ---- mouse tests -------------------------------------------------------------------------

bool mouseOverWindow(WindowRef window) {
    if (window == nullptr) return false;
    return isPointInRect(getGlobalMousePosition(), getWindowBounds(window));
}

GPoint getLocalMousePosition(WindowRef window) {
    return globalPointToLocal(window, getGlobalMousePosition());
}

bool mouseOverSizeGrip(WindowRef window, bool setCursor) {
    if (window == nullptr) return false;
    const GRect bounds = getWindowBounds(window);
    // The fields run top, left, bottom, right: a window with bottom 400 and right 600 has its grip
    // from (385, 585) to (400, 600).
    const GRect grip{int16_t(bounds.bottom - kSizeGripPixels), int16_t(bounds.right - kSizeGripPixels),
                     bounds.bottom, bounds.right};
    const bool over = isPointInRect(getGlobalMousePosition(), grip);
    if (over && setCursor) {
        showResizeCursor();
        noteCursorShown(kCursorResize);
    }
    return over;
}

bool mouseOverWindowTitleBar(WindowRef window, bool reset) {
    if (window == nullptr) return false;
    const GRect bounds = getWindowBounds(window);
    const WindowMetrics metrics = getWindowMetrics(window);
    const GRect bar{bounds.top, bounds.left, int16_t(bounds.top + metrics.top - 1), bounds.right};
    const bool over = isPointInRect(getGlobalMousePosition(), bar);
    if (over && reset) arrow();
    return over;
}

bool mouseOverMenuBarOrDock(bool reset) {
    // Tests for the menu bar or dock indirectly: any point outside the largest window area counts.
    const bool over = !isPointInRect(getGlobalMousePosition(), getMaxWindowRect(nullptr, false));
    if (over && reset) arrow();
    return over;
}
