// The headless platform: the application, its events, windows, the main
// window, cursors, sounds, the clipboard, help, timers, alerts and the saved
// window locations.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "zek/cmd/settings_store.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/cursors.h"
#include "zek/gui/document.h"
#include "zek/gui/headless/headless.h"
#include "zek/gui/headless/headless_state.h"
#include "zek/gui/main_window.h"
#include "zek/gui/window_records.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace hl {

// Simulates a window system in memory, so the program can run and be tested without a screen. One
// shared State holds the windows, timers, keys, cursor, sounds and queued answers; the platform
// functions change it, and the hl functions let a test set it up or read it back. Windows stand in
// a list from front to back, and many window functions look a window up there before they touch
// it. Several calls made from a secondary thread are packed into a record and forwarded to the
// main thread, whose loop takes events, handles them and runs due timers. A test queues its
// answers before the program asks, reads the records afterwards, and calls hlReset to start
// afresh.
State& state() {
    static State s;
    return s;
}

// The start of the list is the front of the screen, and getFrontWindow and getNextWindow depend on
// that order. Nothing here looks for a duplicate, so a window already listed must be removed
// first, as bringToFront does.
void addWindow(PlatformWindow* window) {
    state().windows.insert(state().windows.begin(), window);
}

// Takes the window off the list but does not free it; that is left to the caller. The main window
// pointer is cleared at the same time, so it does not outlive the window when the caller deletes
// it next.
void removeWindow(PlatformWindow* window) {
    auto& w = state().windows;
    w.erase(std::remove(w.begin(), w.end(), window), w.end());
    if (state().mainWindow == window) state().mainWindow = nullptr;
}

// Moves a window by removing it and inserting it again: [A, B, C] with C brought forward becomes
// [C, A, B]. A window that is not listed is ignored, so a closed one cannot get back into the list
// this way.
void bringToFront(PlatformWindow* window) {
    if (!windowAlive(window)) return;
    removeWindow(window);
    addWindow(window);
    // removeWindow has just cleared the main window pointer if this was the main window, so it is
    // set again from the window's kind.
    if (window->info != nullptr && window->info->kind == kWindowMain) state().mainWindow = window;
}

// Compares the pointer with the list entries and does not look through it, so the test also works
// for a pointer whose window has already been freed.
bool windowAlive(PlatformWindow* window) {
    const auto& w = state().windows;
    return window != nullptr && std::find(w.begin(), w.end(), window) != w.end();
}

// The window owns its controls. Emptying the list after the deletes makes a second call harmless,
// but pointers kept elsewhere, such as in a dialog's item map or in mainWnData, are invalid from
// here on.
void freeControls(PlatformWindow* window) {
    for (PlatformControl* c : window->controls)
        delete c;
    window->controls.clear();
}

// The new control belongs to the window's list and is freed by freeControls, so callers must not
// delete it. A null title leaves the default one, and the bounds are left for the caller to fill
// in.
PlatformControl* newControl(PlatformWindow* window, HlKind kind, int item, const char* title) {
    auto* c = new PlatformControl;
    c->kind = kind;
    c->item = item;
    if (title != nullptr) c->title = title;
    c->window = window;
    window->controls.push_back(c);
    return c;
}

// The due timers are picked against one reading of the clock before any function runs. A timer
// installed by one of those functions therefore waits for the next pass, even with a delay of 0.
void runDueTimers() {
    const auto now = std::chrono::steady_clock::now();
    // A timer's function may install or remove timers: work on a snapshot.
    std::vector<Timer*> due;
    for (auto& t : state().timers)
        if (t->next <= now) due.push_back(t.get());
    for (Timer* t : due) {
        auto& all = state().timers;
        // A function called earlier in this pass may have removed this timer, which frees it. The
        // pointer is looked up in the current list before it is used.
        if (std::none_of(all.begin(), all.end(), [t](const auto& p) { return p.get() == t; })) continue;
        // The next time counts from now and not from the missed time, so a late timer runs once
        // and does not catch up: due at 500 ms with an interval of 100 and run at 730, it is next
        // due at 830. An interval of 0 is raised to 1 ms. This must come before the call, since
        // the function may remove its own timer and leave t dangling.
        t->next = now + std::chrono::milliseconds(std::max(t->intervalMs, 1));
        t->fxn(t->data);
    }
}

} // namespace hl

using hl::state;

namespace {

// The main window's layout: the command area below the output pane.
constexpr int kCommandAreaHeight = 60;
constexpr double kCharWidth = 7.0;
constexpr double kLineHeight = 14.0;
constexpr int kScrollBarWidth = 15;

struct PlatformCursorImpl {
    int set;
    int frame;
};

// Cursor objects of the two animated sets, and a few named ones.
PlatformCursor* cursorHandle(int set, int frame) {
    // Static storage gives each pair of set and frame one lasting address, so the same pair yields
    // the same handle and nothing has to be freed. Sets count from 1 and frames from 0, and the
    // caller must have checked both ranges.
    static PlatformCursorImpl frames[2][kCursorFrames];
    frames[set - 1][frame] = {set, frame};
    return reinterpret_cast<PlatformCursor*>(&frames[set - 1][frame]);
}

// Builds the rows afresh on each draw, so paneRows holds only what was visible at the last one.
// The lambda captures nothing and gets the row list through its data pointer.
void drawOutputPane(WindowRef window) {
    window->paneRows.clear();
    forEachVisibleOutputLine(
        [](int, const char* text, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(text);
        },
        &window->paneRows);
    window->redraws++;
}

// Forwards a window operation from the command thread; true when it did.
bool forwarded(uint32_t kind, WindowRef window) {
    if (!inSecondaryThread()) return false;
    WindowRecord r{window};
    forwardToMainThread(kind, &r, sizeof r, true);
    return true;
}

// Takes the oldest queued answer, or works one out when the queue is empty, and logs a copy of the
// alert with the answer filled in. The answer is a button number counted from 1, and the scripted
// flag tells the two cases apart in the log.
int answerAlert(const HlAlertRecord& shown, int defaultButton, int cancelButton) {
    HlAlertRecord record = shown;
    auto& answers = state().alertAnswers;
    if (!answers.empty()) {
        record.answer = answers.front();
        record.scripted = true;
        answers.pop_front();
    } else {
        // The cancel button is preferred, then the default button, then button 1. With default 1
        // and cancel 2 the answer is 2; with default 3 and cancel 0 it is 3; with both 0 it is 1.
        record.answer = cancelButton >= 1 ? cancelButton : defaultButton >= 1 ? defaultButton : 1;
        state().unscripted++;
    }
    state().alerts.push_back(record);
    return record.answer;
}

} // namespace

// ---- application and events ---------------------------------------------------------------

// The keys are set by a test's thread while the program's thread asks (a
// mouse button let go while the splash window waits).
namespace {
// checkKeyDown and hlSetKeyDown both hold this lock, because adding a key may restructure the map
// while the other thread is searching it.
std::mutex& keysMutex() {
    static std::mutex m;
    return m;
}
} // namespace

bool checkKeyDown(int keyCode) {
    std::lock_guard<std::mutex> lock(keysMutex());
    // Uses find and not the index operator, so that asking about a key adds no entry. A key that
    // was never set counts as up.
    auto it = state().keys.find(keyCode);
    return it != state().keys.end() && it->second;
}

// Each turn runs the hook, then the due timers, then takes at most one event. Without a predicate
// the loop handles events until a wait brings none, then returns. With a predicate it ends only
// when the predicate returns true; the predicate is called after each event, and with null on a
// turn that brought none, so it must accept null.
void runInternalEventLoop(EventLoopPredicate predicate, int timeoutMs) {
    // With a predicate the loop polls every 10 ms so that timers, the test's
    // hook and the predicate's own conditions get their turn.
    const int wait = predicate != nullptr ? 10 : std::max(timeoutMs, 0);
    for (;;) {
        state().loopTurns++;
        if (state().loopHook) state().loopHook();
        // Timers and the hook run before the queue is read, so an event they post can be taken in
        // the same turn.
        hl::runDueTimers();
        CustomEvent* event = takeMainThreadEvent(wait);
        if (event != nullptr) {
            state().dispatched++;
            // Inside a modal loop the event is not handled here, but the predicate below still
            // gets to see it.
            if (!inModalEventLoop()) handleCustomEvent(event, event->kind);
            // The predicate reads the event, so its answer is kept in done until the event has
            // been destroyed.
            const bool done = predicate != nullptr && predicate(event);
            destroyCustomEvent(event);
            if (done) return;
            continue;
        }
        if (predicate == nullptr) return;
        if (predicate(nullptr)) return;
    }
}

void waitForMouseOrKey() {}

// The sound is played whether or not the program is in front. Attention is counted only when it is
// not: an urgent call adds 3, any other adds 1, so one of each gives 4.
int notify(bool urgent, void (*sound)()) {
    if (sound != nullptr) sound();
    if (!weAreFrontmost()) state().attention += urgent ? 3 : 1;
    return 0;
}

// Turns the event loop in short slices, so that an event which resumes output can be handled while
// this waits. The test for a closed queue ends the wait too; without it a suspension that is never
// lifted would keep the loop turning.
void doOutputEvents() {
    while (isOutputSuspended() && !mainEventQueueClosed())
        runInternalEventLoop(nullptr, 10);
}

bool modalAbortRequested() {
    return getAbortedStatus() != 0;
}

void wakeEventLoop() {}

int platformStandardAlert(int /*type*/, const char* message, const char* explanation, const char* title,
                          const char* button1, const char* button2, const char* button3, int defaultButton,
                          int cancelButton) {
    // Null texts are stored as empty strings and null buttons are left out, so the record may list
    // fewer than three buttons.
    HlAlertRecord shown;
    shown.message = message != nullptr ? message : "";
    shown.explanation = explanation != nullptr ? explanation : "";
    shown.title = title != nullptr ? title : "";
    for (const char* b : {button1, button2, button3})
        if (b != nullptr) shown.buttons.emplace_back(b);
    return answerAlert(shown, defaultButton, cancelButton);
}

// Works like answerAlert but with its own queue, so answers to queries and to alerts cannot get
// mixed up. With no answer queued the default is taken, and the call is counted as unscripted.
int platformQueryAlert(bool defaultYes, const char* text) {
    HlQueryRecord record;
    record.text = text != nullptr ? text : "";
    record.defaultYes = defaultYes;
    auto& answers = state().queryAnswers;
    if (!answers.empty()) {
        record.answer = answers.front();
        record.scripted = true;
        answers.pop_front();
    } else {
        record.answer = defaultYes;
        state().unscripted++;
    }
    state().queries.push_back(record);
    return record.answer ? 1 : 0;
}

// ---- windows -----------------------------------------------------------------------------

WindowRef createWindow(const char* title, uint32_t windowClass, int left, int top, int width, int height,
                       WindowInfo* info) {
    // Refused before anything is allocated, so the caller still owns whatever it has prepared and
    // has no window to clean up.
    if (info == nullptr) return nullptr;
    auto* window = new PlatformWindow;
    window->windowClass = windowClass;
    // The fields are in the order top, left, bottom, right, and are 16 bits wide. Left 10, top 20,
    // width 300 and height 200 give {20, 10, 220, 310}.
    window->content = GRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    setWindowInfoRef(window, info);
    hl::addWindow(window);
    // Must come after addWindow, because setWindowTitle ignores a window that is not in the list.
    if (title != nullptr) setWindowTitle(window, title);
    return window;
}

// The result is null on every path, so a caller can clear its variable with the same statement. A
// window that is no longer listed is left alone, which keeps a second call from freeing it twice.
WindowRef destroyWindow(WindowRef window) {
    if (window == nullptr) return nullptr;
    // Forwarding comes before the list is consulted, so that on a secondary thread this function
    // does not read the list itself.
    if (forwarded(kEvDestroyWindow, window)) return nullptr;
    if (!hl::windowAlive(window)) return nullptr;
    // The info goes first, while the window is still whole and listed. The window then leaves the
    // list before its memory is freed, so a lookup cannot find a deleted window.
    destroyWindowInfo(window);
    hl::removeWindow(window);
    hl::freeControls(window);
    delete window;
    return nullptr;
}

void showWindow(WindowRef window) {
    if (forwarded(kEvShowWindow, window)) return;
    if (hl::windowAlive(window)) window->visible = true;
}

void hideWindow(WindowRef window) {
    if (forwarded(kEvHideWindow, window)) return;
    if (hl::windowAlive(window)) window->visible = false;
}

void showWindowInFront(WindowRef window) {
    showWindow(window);
    selectWindow(window);
}

void selectWindow(WindowRef window) {
    if (forwarded(kEvSelectWindow, window)) return;
    hl::bringToFront(window);
}

void setWindowTitle(WindowRef window, const char* title) {
    if (inSecondaryThread()) {
        TitleRecord r{};
        r.window = window;
        // The title is written into the record's own array, cut to fit and always terminated, so
        // the record does not carry the caller's pointer.
        std::snprintf(r.title, sizeof r.title, "%s", title != nullptr ? title : "");
        forwardToMainThread(kEvWindowTitle, &r, sizeof r, true);
        return;
    }
    // Keeps at most the first 255 bytes, and a null title becomes an empty one.
    if (hl::windowAlive(window)) window->title = std::string(title != nullptr ? title : "").substr(0, 255);
}

// The list runs from front to back, so the first visible window that does not float is the answer.
// Floating windows are passed over even when they stand in front.
WindowRef getFrontWindow() {
    for (PlatformWindow* w : state().windows)
        if (w->visible && (w->windowClass & kWindowClassFloating) == 0) return w;
    return nullptr;
}

// Starts behind the given window, which may itself be hidden or floating. Beginning with
// getFrontWindow and repeating this call visits the visible standard windows from front to back
// until it returns null.
WindowRef getNextWindow(WindowRef window) {
    auto& w = state().windows;
    auto it = std::find(w.begin(), w.end(), window);
    if (it == w.end()) return nullptr;
    for (++it; it != w.end(); ++it)
        if ((*it)->visible && ((*it)->windowClass & kWindowClassFloating) == 0) return *it;
    return nullptr;
}

// An editor window is closed by closeEditWindow, whose result is passed on. Any other window is
// not destroyed here: if the program is waiting for a window to close, the wait ends and the
// window is hidden, and otherwise nothing changes. The main window does not end such a wait.
int closeStandardWindow(WindowRef window, bool quitting) {
    if (!hl::windowAlive(window)) return 0;
    if (isEditorWindow(window)) return closeEditWindow(getDocRefForWindow(window), true, quitting, true);
    if (waitingForWindowClose() && getWindowID(window) != kWindowMain) {
        setWaitingForWindowClose(false);
        window->visible = false;
    }
    return 0;
}

void moveWindow(WindowRef window, int left, int top) {
    if (!hl::windowAlive(window)) return;
    // The size is read before the rectangle is replaced, because all four edges change in a move.
    const int w = rectWidth(window->content);
    const int h = rectHeight(window->content);
    window->content = GRect{int16_t(top), int16_t(left), int16_t(top + h), int16_t(left + w)};
}

void sizeWindow(WindowRef window, int width, int height, bool redraw) {
    if (!hl::windowAlive(window)) return;
    window->content.right = int16_t(window->content.left + width);
    window->content.bottom = int16_t(window->content.top + height);
    if (window == state().mainWindow) {
        // Only the main window's height sets the number of output rows. A height of 340 leaves 280
        // above the command area, which is 20 rows of 14; a window lower than the command area
        // gives 0 and not a negative count.
        const int rows = std::max(0, int((height - kCommandAreaHeight) / kLineHeight));
        adjustAfterMainWnHeightChange(rows);
    }
    if (redraw) myUpdateWindow(window);
}

// The move comes first because sizeWindow measures from the current left and top. A window put
// somewhere explicitly no longer counts as zoomed, so both zoom flags are cleared, and a caller
// that does zoom must set them afterwards.
void relocateWindow(WindowRef window, GRect rect) {
    if (!hl::windowAlive(window)) return;
    moveWindow(window, rect.left, rect.top);
    sizeWindow(window, rectWidth(rect), rectHeight(rect), true);
    clearWindowFlags(window, kWinFlagZoomed | kWinFlagZoomedFull);
}

int moveDocWnToDefaultLoc(DocInfo* doc, GRect rect) {
    if (doc == nullptr || !hl::windowAlive(doc->window)) return 1;
    relocateWindow(doc->window, rect);
    return 0;
}

GRect getCurrentWindowRect(WindowRef window) {
    return hl::windowAlive(window) ? window->content : GRect{};
}

GRect getWindowBounds(WindowRef window) {
    if (!hl::windowAlive(window)) return GRect{};
    // The bounds are the content grown by the border widths on each side. With a content top of
    // 100 and a top metric of 22 the outer top is 78.
    const WindowMetrics m = getWindowMetrics(window);
    const GRect c = window->content;
    return GRect{int16_t(c.top - m.top), int16_t(c.left - m.left), int16_t(c.bottom + m.bottom),
                 int16_t(c.right + m.right)};
}

GRect getClientAreaRect(WindowRef window) {
    if (!hl::windowAlive(window)) return GRect{};
    return GRect{0, 0, int16_t(rectHeight(window->content)), int16_t(rectWidth(window->content))};
}

// The same metrics hold for all windows, so the handle is not looked at.
WindowMetrics getWindowMetrics(WindowRef) {
    return state().defaultMetrics;
}

int setDefaultWindowMetrics() {
    state().metricsMeasured = true;
    return 0;
}

// The menu bar is always taken off the top. With lessBorders the result is the content rectangle
// whose borders just fill that area, and otherwise it is the area itself. On the screen set by
// hlReset, 900 high with a menu bar of 22, the area runs from 22 to 900.
GRect getMaxWindowRect(WindowRef, bool lessBorders) {
    GRect r = state().screen;
    r.top = int16_t(r.top + state().menuBarHeight);
    if (lessBorders) {
        const WindowMetrics m = state().defaultMetrics;
        r.top = int16_t(r.top + m.top);
        r.left = int16_t(r.left + m.left);
        r.bottom = int16_t(r.bottom - m.bottom);
        r.right = int16_t(r.right - m.right);
    }
    return r;
}

// The point is not checked against the window, so one to the left of or above the content gives
// negative coordinates. For a window that is gone it comes back unchanged.
GPoint globalPointToLocal(WindowRef window, GPoint point) {
    if (!hl::windowAlive(window)) return point;
    return GPoint{int16_t(point.x - window->content.left), int16_t(point.y - window->content.top)};
}

// All four edges count as inside: with left 0 and right 10, both x = 0 and x = 10 are in the
// rectangle.
bool isPointInRect(GPoint point, GRect rect) {
    return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

void forgetWindowLoc(WindowRef window, uint32_t kind) {
    // A kind of 0 means the window's own kind. A negative id is raised to 0 before it is turned
    // into a key.
    if (kind == 0) kind = uint32_t(std::max(getWindowID(window), 0));
    deleteSavedWindowLocRecord(int(kind) + kSavedWindowLocKeyBase);
    clearWindowFlags(window, kWinFlagLocationMask);
}

void setWindowUserData(WindowRef window, WindowInfo* info) {
    if (window != nullptr) window->info = info;
}

WindowInfo* getWindowUserData(WindowRef window) {
    return window != nullptr ? window->info : nullptr;
}

void setCtlUserData(ControlRef control, void* data) {
    if (control != nullptr) control->userData = data;
}

void* getCtlUserData(ControlRef control) {
    return control != nullptr ? control->userData : nullptr;
}

ControlRef addStopButtonToWindow(WindowRef window, int left, int top, int width, int height) {
    if (!hl::windowAlive(window)) return nullptr;
    PlatformControl* c = hl::newControl(window, HlKind::PushButton, 0, "Stop");
    c->bounds = GRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    // The item number is 0, as for the main window's other controls, so this flag is what tells
    // the stop button apart.
    c->isStopButton = true;
    return c;
}

void flushWindowContents(WindowRef) {}

// Works as a toggle. The first call stores the present rectangle in the window's info and enlarges
// the window; the next one finds the zoomed flag and goes back to the stored rectangle. A window
// without info can be enlarged but has nothing to return to.
void doZoomFrontWindow(bool fullZoom) {
    WindowRef front = getFrontWindow();
    if (front == nullptr) return;
    WindowInfo* info = getWindowInfoRef(front);
    if (info != nullptr && (info->flags & kWinFlagZoomed)) {
        // relocateWindow also clears the zoom flags, so the call after this one zooms in again.
        relocateWindow(front, info->rect);
        return;
    }
    if (info != nullptr) info->rect = front->content;
    GRect target = getMaxWindowRect(front, true);
    // The smaller zoom only changes the height: the window keeps its left and right edges and
    // takes the top and bottom of the largest rectangle.
    if (!fullZoom) {
        target.left = front->content.left;
        target.right = front->content.right;
    }
    if (info != nullptr && info->callbacks.idealWidth != nullptr && fullZoom)
        target.right = int16_t(target.left + info->callbacks.idealWidth(front));
    relocateWindow(front, target);
    // Must follow relocateWindow, which clears these flags; set any earlier, they would be lost
    // and the window could not be zoomed back.
    setWindowFlags(front, kWinFlagZoomed | (fullZoom ? kWinFlagZoomedFull : 0));
}

void setScrollbarRange(ControlRef control, int minimum, int maximum) {
    if (inSecondaryThread()) {
        ControlValueRecord r{control, 0, minimum, maximum};
        forwardToMainThread(kEvScrollRange, &r, sizeof r, false);
        return;
    }
    if (control == nullptr) return;
    control->minimum = minimum;
    control->maximum = maximum;
    // std::clamp needs a lower bound that is not above the upper one, so the upper bound is raised
    // to the minimum when the range is reversed. A range of 5 to 2 puts the value at 5.
    control->value = std::clamp(control->value, minimum, std::max(minimum, maximum));
}

void setScrollbarValue(ControlRef control, int value) {
    if (inSecondaryThread()) {
        ControlValueRecord r{control, value, 0, 0};
        forwardToMainThread(kEvScrollValue, &r, sizeof r, false);
        return;
    }
    if (control != nullptr) control->value = value;
}

int getUpDownValue(ControlRef control) {
    return control != nullptr ? control->value : 0;
}

// Either output pointer may be null when the caller needs only one limit. A null control gives 0
// for both.
void getUpDownRange(ControlRef control, int* minimum, int* maximum) {
    if (minimum != nullptr) *minimum = control != nullptr ? control->minimum : 0;
    if (maximum != nullptr) *maximum = control != nullptr ? control->maximum : 0;
}

void setUpDownValue(ControlRef control, int value) {
    setScrollbarValue(control, value);
}

void setUpDownRange(ControlRef control, int minimum, int maximum) {
    setScrollbarRange(control, minimum, maximum);
}

// Returns 0 when a record was copied, and 1 when the key is missing or the stored record is not
// exactly 10 bytes long. On failure the caller's buffer is left untouched.
int readSavedWindowLocRecord(int key, unsigned char record[10]) {
    auto it = state().savedLocs.find(key);
    if (it == state().savedLocs.end() || it->second.size() != 10) return 1;
    std::memcpy(record, it->second.data(), 10);
    return 0;
}

int writeSavedWindowLocRecord(int key, const unsigned char record[10]) {
    state().savedLocs[key] = std::vector<unsigned char>(record, record + 10);
    return 0;
}

// Returns 0 even when there was no record, so callers need not check for one first.
int deleteSavedWindowLocRecord(int key) {
    state().savedLocs.erase(key);
    return 0;
}

// ---- controls of windows ------------------------------------------------------------------

ControlRef createPushButton(const char* title, int left, int top, int width, int height, int controlId,
                            WindowRef window) {
    if (!hl::windowAlive(window)) return nullptr;
    PlatformControl* c = hl::newControl(window, HlKind::PushButton, controlId, title);
    c->bounds = GRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    return c;
}

void setButtonTitle(ControlRef button, const char* title) {
    if (button != nullptr) button->title = title != nullptr ? title : "";
}

void enableCtl(ControlRef control, bool enable) {
    if (control != nullptr) control->enabled = enable;
}

void forceControlRedraw(ControlRef control) {
    if (control != nullptr) control->redraws++;
}

void setWindowDefaultButton(WindowRef window, ControlRef button) {
    if (window != nullptr) window->defaultButton = button;
}

GRect getControlBounds(ControlRef control) {
    return control != nullptr ? control->bounds : GRect{};
}

// ---- main window and command line ---------------------------------------------------------------

int createMainWindowNative(const MainWindowCallbacks* callbacks) {
    WindowCallbacks wc{};
    if (callbacks != nullptr) wc.idealWidth = callbacks->idealWidth;
    // Without a draw function from the caller, drawOutputPane is used; it is what fills the rows
    // that hlOutputPaneRows reports.
    wc.draw = callbacks != nullptr && callbacks->draw != nullptr ? callbacks->draw : drawOutputPane;
    WindowInfo* info = createWindowInfo(kWindowMain, 0, &wc);
    if (info == nullptr) return 1;
    // No window holds the info yet, so this failure and the one after createWindow have to free it
    // here.
    if (installOutputFont_Native() != 0) {
        freeWindowInfo(info);
        return 1;
    }
    GRect rect{};
    info->flags |= getSavedWindowLoc(kWindowMain, &rect, true, getDefaultWindowLoc);
    WindowRef window = createWindow("vorn", 0, rect.left, rect.top, rectWidth(rect), rectHeight(rect), info);
    if (window == nullptr) {
        freeWindowInfo(info);
        return 1;
    }
    info->rect = rect;
    // createWindow lists the window but does not make it the main one. sizeWindow compares against
    // this pointer to decide whether the output rows must be adjusted.
    state().mainWindow = window;
    mainWnData.window = window;
    // These pointers are borrowed: the window owns the controls and frees them when it is
    // destroyed.
    mainWnData.outputPane = hl::newControl(window, HlKind::Pane, 0, nullptr);
    mainWnData.scrollBar = hl::newControl(window, HlKind::ScrollBar, 0, nullptr);
    mainWnData.commandLine = hl::newControl(window, HlKind::ComboBox, 0, nullptr);
    mainWnData.datafileArea = hl::newControl(window, HlKind::StaticText, 0, "No datafile open");
    const int width = rectWidth(rect);
    addStopButtonToWindow(window, width - 80, rectHeight(rect) - 30, 70, 20);
    // The output line length is what the window shows (100 to 254).
    const int columns = int((width - kScrollBarWidth - 12) / kCharWidth);
    // A window 739 wide leaves 712 after 15 and 12 are taken off, which is 101 whole characters of
    // 7. The clamp keeps very narrow and very wide windows within the allowed line lengths.
    setOutputLineLength(std::clamp(columns, kMinOutputLineLength, kMaxOutputLineLength));
    // At least one row is reported here, even when the window is no higher than the command area.
    adjustAfterMainWnHeightChange(std::max(1, int((rectHeight(rect) - kCommandAreaHeight) / kLineHeight)));
    return 0;
}

int installOutputFont_Native() {
    setOutputFontMetrics(kLineHeight, kCharWidth);
    outInfo.charWidth = kCharWidth;
    outInfo.charHeight = kLineHeight;
    return 0;
}

void drawDatafileArea() {}

// The location is written only if the window was moved or resized. In any other case, a missing
// window included, this reports success without saving.
int saveMainWindowSettings(const char* /*historyFileName*/) {
    if (mainWnData.window != nullptr &&
        (getWindowFlags(mainWnData.window) & (kWinFlagMoved | kWinFlagResized)))
        return saveWindowLoc(mainWnData.window);
    return 0;
}

void enableCmdLineArrowsCtl(bool enable) {
    if (mainWnData.commandLine != nullptr) mainWnData.commandLine->enabled = enable;
}

void setCmdLineText(const char* text, int selectionStart, int selectionEnd) {
    if (mainWnData.commandLine == nullptr) return;
    mainWnData.commandLine->text = text != nullptr ? text : "";
    // The start goes into the low 16 bits and the end into the high 16, the shift being done
    // before the or. A selection from 3 to 7 becomes 0x00070003.
    mainWnData.commandLine->selection = uint32_t(selectionStart) | uint32_t(selectionEnd) << 16;
}

void clearComboBox(ControlRef comboBox) {
    if (comboBox != nullptr) comboBox->comboItems.clear();
}

void enableCmdAreaItems(bool, uint32_t mask) {
    state().cmdAreaMask = mask;
}

// ---- cursors, sounds, clipboard, help, timers ---------------------------------------------------

void showStandardCursor() {
    if (inSecondaryThread()) {
        forwardToMainThread(kEvStandardCursor, nullptr, 0, false);
        return;
    }
    state().cursor = HlCursor::Arrow;
    // Cleared along with the cursor kind, so hlCurrentCursorRef does not go on reporting the last
    // custom cursor.
    state().cursorRef = nullptr;
}

void showIBeamCursor() {
    state().cursor = HlCursor::IBeam;
}

void setCursorNative(CursorRef cursor) {
    state().cursor = HlCursor::Custom;
    state().cursorRef = cursor;
}

void showWaitingCursor() {
    if (inSecondaryThread()) {
        forwardToMainThread(kEvWaitingCursor, nullptr, 0, false);
        return;
    }
    // While a long operation is marked as running, the cursor is left as it is.
    if (getLongOperationStatus() != 0) return;
    state().cursor = HlCursor::Wait;
}

void showResizeCursor() {
    state().cursor = HlCursor::Resize;
}

CursorRef cursorOfControlUnderMouse(WindowRef) {
    return nullptr;
}

GPoint getGlobalMousePosition() {
    return state().mouse;
}

CursorRef loadAnimatedCursorFrame(int set, int frame) {
    // This check is what keeps cursorHandle inside its array: sets 1 and 2, and frames from 0 to
    // kCursorFrames - 1.
    if (set < 1 || set > 2 || frame < 0 || frame >= kCursorFrames) return nullptr;
    return cursorHandle(set, frame);
}

void stepSystemWaitCursor() {
    state().cursor = HlCursor::Wait;
}

// The first delay sets only the first run; after that runDueTimers uses the interval. Functions
// are called from the event loop, so no timer runs while the loop is not turning.
TimerRef installTimer(void (*fxn)(void* data), int firstDelayMs, int intervalMs, void* data) {
    if (fxn == nullptr) return nullptr;
    auto t = std::make_unique<hl::Timer>();
    t->fxn = fxn;
    t->data = data;
    t->intervalMs = intervalMs;
    t->next = std::chrono::steady_clock::now() + std::chrono::milliseconds(firstDelayMs);
    // The handle is the timer's own address. Each timer is allocated separately, so the address
    // stays valid while the vector grows or shrinks around it.
    auto* handle = reinterpret_cast<PlatformTimer*>(t.get());
    state().timers.push_back(std::move(t));
    return handle;
}

// Erasing the entry frees the timer. The handle is only compared, so null or a handle already
// removed matches nothing, and a timer's function may remove its own timer.
void removeTimer(TimerRef timer) {
    auto& all = state().timers;
    all.erase(
        std::remove_if(all.begin(), all.end(),
                       [timer](const auto& t) { return reinterpret_cast<PlatformTimer*>(t.get()) == timer; }),
        all.end());
}

void preflightCocoaSound(const char*) {}

void playCocoaSound(const char* name) {
    state().sounds.emplace_back(name != nullptr ? name : "");
}

void setClipboardToString(const char* text) {
    state().clipboard = text != nullptr ? text : "";
}

// The headless platform has no software updater.
int doCheckForUpdatesCmd() {
    return 0;
}

int registerHelp(const char*) {
    return 0;
}

void showHelpTopic(const char* anchor) {
    state().helpTopics.emplace_back(anchor != nullptr ? anchor : "");
}

int installPlatformEventHandling() {
    return 0;
}

// ---- the script interface ------------------------------------------------------------------------

void hlAnswerAlert(int button) {
    state().alertAnswers.push_back(button);
}

void hlAnswerQuery(bool yes) {
    state().queryAnswers.push_back(yes);
}

// Refers to the live log, which grows with each alert and is emptied by hlReset. Copy what must
// outlast either.
const std::vector<HlAlertRecord>& hlAlerts() {
    return state().alerts;
}

const std::vector<HlQueryRecord>& hlQueries() {
    return state().queries;
}

void hlSetEventLoopHook(std::function<void()> hook) {
    state().loopHook = std::move(hook);
}

uint64_t hlEventLoopTurns() {
    return state().loopTurns;
}

uint64_t hlEventsDispatched() {
    return state().dispatched;
}

void hlPressStop() {
    doStopButtonAction();
}

void hlPressPause(bool pause) {
    pauseOrResumeOutput(pause);
}

void hlSetScreen(GRect screen, int menuBarHeight) {
    state().screen = screen;
    state().menuBarHeight = menuBarHeight;
}

void hlSetMouse(int x, int y) {
    state().mouse = GPoint{int16_t(x), int16_t(y)};
}

void hlSetKeyDown(int keyCode, bool down) {
    std::lock_guard<std::mutex> lock(keysMutex());
    state().keys[keyCode] = down;
}

void hlSetFrontmost(bool frontmost) {
    setFrontmostFlag(frontmost);
}

HlCursor hlCurrentCursor() {
    return state().cursor;
}

CursorRef hlCurrentCursorRef() {
    return state().cursorRef;
}

const std::vector<std::string>& hlSoundsPlayed() {
    return state().sounds;
}

const std::vector<std::string>& hlHelpTopicsShown() {
    return state().helpTopics;
}

const std::string& hlClipboard() {
    return state().clipboard;
}

int hlAttentionRequests() {
    return state().attention;
}

uint32_t hlCommandAreaMask() {
    return state().cmdAreaMask;
}

bool hlQuitEnabled() {
    return state().quitEnabled;
}

std::vector<PlatformWindow*> hlWindows() {
    return state().windows;
}

PlatformWindow* hlMainWindow() {
    return state().mainWindow;
}

// The empty static list gives the reference something lasting to refer to when there is no main
// window.
const std::vector<std::string>& hlOutputPaneRows() {
    static const std::vector<std::string> none;
    return state().mainWindow != nullptr ? state().mainWindow->paneRows : none;
}

int hlLiveWindowCount() {
    return int(state().windows.size());
}

const std::map<int, std::vector<unsigned char>>& hlSavedWindowLocs() {
    return state().savedLocs;
}

int hlTimerCount() {
    return int(state().timers.size());
}

// Meant for the main thread: destroyWindow only forwards the request when called from a secondary
// thread, and this loop relies on the window leaving the list at once.
void hlReset() {
    // Windows still open (a test that failed half-way) go with their records.
    while (!state().windows.empty()) {
        PlatformWindow* w = state().windows.front();
        if (w->dialog != nullptr) {
            hl::removeWindow(w);
            continue; // owned by its dialog record, freed with it
        }
        destroyWindow(w);
    }
    hl::State& s = state();
    s.menus.clear();
    s.definitions.clear();
    s.dialogScripts.clear();
    s.fileScripts.clear();
    s.fontScripts.clear();
    s.alertAnswers.clear();
    s.queryAnswers.clear();
    s.alerts.clear();
    s.queries.clear();
    s.dialogsRun.clear();
    s.fileResults.clear();
    s.unscripted = 0;
    s.loopHook = nullptr;
    s.loopTurns = 0;
    s.dispatched = 0;
    // This frees all timers, so handles from before the reset must not be looked through
    // afterwards.
    s.timers.clear();
    s.screen = GRect{0, 0, 900, 1440};
    s.menuBarHeight = 22;
    s.mouse = GPoint{-1, -1};
    s.keys.clear();
    s.cursor = HlCursor::None;
    s.cursorRef = nullptr;
    s.sounds.clear();
    s.helpTopics.clear();
    s.clipboard.clear();
    s.attention = 0;
    s.cmdAreaMask = 0xFF;
    s.quitEnabled = true;
    s.savedLocs.clear();
    s.mainWindow = nullptr;
    s.fileListType = 0;
    s.disabledParents.clear();
    // The old data still points to the main window and its controls, which were freed above, so it
    // is replaced by an empty record.
    mainWnData = MainWindowData{};
}
