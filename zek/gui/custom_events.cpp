/*
 * Carries out on the main thread the work that the command thread requests by numbered event.
 * handleCustomEvent offers an event to the library's dispatcher first and then to the program's
 * handler. The dispatcher copies the record out, runs the action and, for kinds that reply, calls
 * unblockSecondaryThread last. A line held by paused output is different: its reply is put off
 * until releasePausedCommandThread is called. The remaining functions keep the event layer's flags
 * and the Stop and Pause actions, which reach that held line through the output engine's suspended
 * state.
 */
#include "zek/gui/custom_events.h"

#include <atomic>
#include <cstring>

#include "zek/gui/cursors.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/window_records.h"
#include "zek/io/display_buffer.h"
#include "zek/io/front_end.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"

namespace {

// These four are plain bools because they belong to the main thread; the flag for the held command
// thread below is atomic.
bool gHandlingUpdate = false;
bool gWaitingForClose = false;
bool gInModalLoop = false;
bool gFrontmost = true;
// Set by the main thread when kind 3 arrives, cleared when it is answered.
std::atomic<bool> gCommandThreadPaused{false};

// Reads the record of an event that replies; false (and no reply) when it is
// missing or of another size.
template <class Record> bool readRecord(const CustomEvent* event, Record* record) {
    // The expected size comes from the record type, so a case that declares the wrong record type
    // would reject its own events and, for kinds that reply, leave the sender without an answer.
    return getCustomEventParam(event, record, sizeof(Record)) == 0;
}

// The progress window operations of the main thread (kinds 14 to 17): the
// window of a progress record is drawn by the front end's progress function.
void createProgressWnProc(ProgData* record, int flags) {
    if (record == nullptr) return;
    // Once windowShown is true it stays true: a later call without kProgressShowNow does not clear
    // it.
    record->windowShown = (flags & kProgressShowNow) != 0 || record->windowShown;
    if (frontEnd().drawProgress != nullptr) frontEnd().drawProgress(record);
}

void drawProgressOnMainThread(ProgData* record) {
    if (record != nullptr && frontEnd().drawProgress != nullptr) frontEnd().drawProgress(record);
}

// A case that replies must do so after its action, because the sender may own memory the record
// points to and may release it once it continues. A rejected record leaves the case early, before
// both action and reply.
int dispatch(const CustomEvent* event, uint32_t kind) {
    switch (kind) {
    case kEvDone:
    case kEvReply:
        return 1;
    case kEvOutputPaused:
        // Answered by Resume or Stop.
        gCommandThreadPaused = true;
        // While output is still suspended no reply is sent here, and the flag stays set for
        // releasePausedCommandThread to find. If output was resumed before this event was handled,
        // that release has already gone by, so the reply must come from here or the command thread
        // would stay blocked.
        if (!isOutputSuspended()) { // resumed before the request arrived
            gCommandThreadPaused = false;
            unblockSecondaryThread(0);
        }
        return 1;
    case kEvRedrawOutput: {
        RedrawRecord r;
        if (!readRecord(event, &r)) return 1;
        forceOutputDisplayRedraw(r.force != 0);
        unblockSecondaryThread(0);
        return 1;
    }
    case kEvUserQuery: {
        QueryRecord r;
        if (!readRecord(event, &r)) return 1;
        // Terminates the copy in its last byte, so a text that fills the whole array still ends
        // inside it.
        r.text[kQueryTextSize - 1] = '\0';
        const bool yes = userQueryAlert(r.defaultYes != 0, r.text);
        unblockSecondaryThread(yes ? 1 : 0);
        return 1;
    }
    case kEvErrorMsg: {
        ErrorRecord r;
        if (!readRecord(event, &r)) return 1;
        showErrorMsg(r.code, r.text);
        unblockSecondaryThread(0);
        return 1;
    }
    case kEvCmdAreaItems: {
        MaskRecord r;
        if (readRecord(event, &r)) enableCmdAreaItems(true, r.mask);
        return 1;
    }
    case kEvShowWindow:
    case kEvHideWindow:
    case kEvSelectWindow:
    case kEvDestroyWindow: {
        WindowRecord r;
        if (!readRecord(event, &r)) return 1;
        if (kind == kEvShowWindow)
            showWindow(r.window);
        else if (kind == kEvHideWindow)
            hideWindow(r.window);
        else if (kind == kEvSelectWindow)
            selectWindow(r.window);
        else
            destroyWindow(r.window);
        unblockSecondaryThread(0);
        return 1;
    }
    case kEvWindowTitle: {
        TitleRecord r;
        if (!readRecord(event, &r)) return 1;
        r.title[kWindowTitleSize - 1] = '\0';
        setWindowTitle(r.window, r.title);
        unblockSecondaryThread(0);
        return 1;
    }
    case kEvMenuItemText: {
        MenuTextRecord r;
        if (!readRecord(event, &r)) return 1;
        r.text[kMenuItemTextSize - 1] = '\0';
        setMenuItemText(r.menu, r.row, r.text);
        return 1;
    }
    case kEvCreateProgress:
    case kEvDrawProgress:
    case kEvProgressMaximum:
    case kEvFinishProgress: {
        ProgressRecord r;
        if (!readRecord(event, &r)) return 1;
        if (kind == kEvCreateProgress) {
            createProgressWnProc(r.record, r.value);
        } else if (kind == kEvDrawProgress) {
            drawProgressOnMainThread(r.record);
            // Leaves before the shared reply below, since the sender of a draw request does not
            // wait for one; the other three kinds fall through to it.
            return 1; // no reply
        } else if (kind == kEvProgressMaximum) {
            resetMaxProgressValue(r.record, r.value);
        } else {
            finishProgress(r.record);
        }
        unblockSecondaryThread(0);
        return 1;
    }
    case kEvEnableQuit:
    case kEvDisableQuit:
        setQuitMenuCommandEnabled(kind == kEvEnableQuit);
        return 1;
    case kEvScrollValue:
    case kEvScrollRange: {
        ControlValueRecord r;
        if (!readRecord(event, &r)) return 1;
        if (kind == kEvScrollValue)
            setScrollbarValue(r.control, r.value);
        else
            setScrollbarRange(r.control, r.minimum, r.maximum);
        return 1;
    }
    case kEvCursorUpdate:
        // forceCursorUpdate is also what posts this kind when called on the command thread; called
        // here it does the update itself.
        forceCursorUpdate();
        return 1;
    case kEvWaitingCursor:
        showWaitingCursor();
        return 1;
    case kEvStandardCursor:
        showStandardCursor();
        return 1;
    case kEvRunFunction: {
        FunctionRecord r;
        if (!readRecord(event, &r)) return 1;
        // The function runs to its end before its result is sent as the reply. A null pointer
        // still replies, with 0, so the sender is not left waiting.
        unblockSecondaryThread(r.fxn != nullptr ? r.fxn() : 0);
        return 1;
    }
    default:
        return 0;
    }
}

} // namespace

int handleCustomEvent(const CustomEvent* event, uint32_t kind) {
    if (zekHandleCustomEvent(event, kind) != 0) return 1;
    return handleAppDefinedCustomEvent(event, kind);
}

int zekHandleCustomEvent(const CustomEvent* event, uint32_t kind) {
    // Ends the library's range: kind 25 is dispatched here, while kind 1001 returns 0 and goes on
    // to the program's handler. The result of dispatch is dropped, so a kind in range counts as
    // handled even when its record was rejected.
    if (kind == 0 || kind > kLastLibraryEventKind) return 0;
    dispatch(event, kind);
    return 1;
}

int32_t forwardToMainThread(uint32_t kind, const void* record, uint32_t size, bool wait) {
    // Size and record change places between the two functions' parameter lists.
    return sendCustomEventToMainThread(kind, size, record, wait);
}

void myUpdateWindow(WindowRef window) {
    // Restoring the earlier value instead of false keeps the flag true for an outer update when
    // one window's draw function leads to another update.
    const bool previous = setHandlingWindowUpdate(true);
    WindowInfo* info = getWindowInfoRef(window);
    if (info != nullptr && info->callbacks.draw != nullptr) info->callbacks.draw(window);
    setHandlingWindowUpdate(previous);
}

// ---- state flags ----------------------------------------------------------------------

bool setHandlingWindowUpdate(bool flag) {
    const bool previous = gHandlingUpdate;
    gHandlingUpdate = flag;
    return previous;
}
bool handlingWindowUpdate() {
    return gHandlingUpdate;
}
bool setWaitingForWindowClose(bool flag) {
    gWaitingForClose = flag;
    return flag;
}
bool waitingForWindowClose() {
    return gWaitingForClose;
}
bool setInModalEventLoop(bool flag) {
    const bool previous = gInModalLoop;
    gInModalLoop = flag;
    return previous;
}
bool inModalEventLoop() {
    return gInModalLoop;
}
void setFrontmostFlag(bool flag) {
    gFrontmost = flag;
}
bool weAreFrontmost() {
    return gFrontmost;
}
void resetEventLayerFlags() {
    gHandlingUpdate = gWaitingForClose = gInModalLoop = false;
    gFrontmost = true;
    gCommandThreadPaused = false;
}

// ---- Stop and Pause ----------------------------------------------------------------------

void doStopButtonAction() {
    // While a window close is awaited, Stop only ends that wait and leaves the interrupt status
    // alone; a second press then reaches the code below.
    if (waitingForWindowClose()) {
        setWaitingForWindowClose(false);
        return;
    }
    // The status is set before output resumes, so a command thread released by the resume finds
    // the interrupt already in place instead of running on for a while.
    setAbortedStatus(1);
    if (isOutputSuspended()) pauseOrResumeOutput(false);
}

void pauseOrResumeOutput(bool pause) {
    suspendOrResumeOutput(pause);
}

bool commandThreadWaitsOnPausedOutput() {
    return gCommandThreadPaused;
}

// The release of a command thread held at a paused line (the output hook
// releaseSuspended installs this).
void releasePausedCommandThread() {
    // The exchange tests and clears the flag in one step, so one held line gets one reply from
    // here; a second call, or a call with nothing held, does nothing.
    if (gCommandThreadPaused.exchange(false)) unblockSecondaryThread(0);
}
