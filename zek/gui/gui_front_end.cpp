/*
 * Connects the command engine's hook tables to the graphical layer. Most bodies that touch the
 * display first ask which thread they are on: the command thread packs its arguments into a record
 * or a shared slot and hands the work to the main thread, while the main thread does it directly.
 * Installation fills four hook tables and the command-thread host, and removal puts empty ones
 * back. Shutdown depends on a fixed order, because the main thread ends by blocking until the
 * command thread has returned.
 */
#include "zek/gui/gui_front_end.h"

#include <cstdio>
#include <cstring>

#include "zek/cmd/command_line.h"
#include "zek/gui/cursors.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/io/display_buffer.h"
#include "zek/io/front_end.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Command-area mask of kind 7 while output runs: every control but Stop and
// Pause is disabled.
constexpr uint32_t kCmdAreaIdle = 0xFF;
// 0x30 keeps only bits 4 and 5 of the eight bits that the idle mask sets.
constexpr uint32_t kCmdAreaOutputActive = 0x30;

void runInnerLoop(bool (*predicate)(const CustomEvent* event)) {
    runInternalEventLoop(predicate, 0);
}

// Does nothing on the main thread, which has to stay free to handle the event that the command
// thread waits on here.
void waitWhileSuspended() {
    if (inSecondaryThread()) sendCustomEventToMainThread(kEvOutputPaused, 0, nullptr, true);
}

void redrawDisplay(int force) {
    forceOutputDisplayRedraw(force != 0);
}

// Any nonzero argument counts as active, so busyChanged(true) ends up sending 0x30. The command
// thread posts the mask and carries on without waiting, unlike a forwarded redraw.
void enableCommandArea(int outputActive) {
    const uint32_t mask = outputActive != 0 ? kCmdAreaOutputActive : kCmdAreaIdle;
    if (inSecondaryThread()) {
        MaskRecord r{mask};
        sendCustomEventToMainThread(kEvCmdAreaItems, sizeof r, &r, false);
    } else {
        enableCmdAreaItems(true, mask);
    }
}

// False means that the call came from the main thread and nothing was sent, so the redraw is still
// to be done.
bool forwardRedraw(bool force) {
    if (!inSecondaryThread()) return false;
    RedrawRecord r{static_cast<uint8_t>(force ? 1 : 0)};
    sendCustomEventToMainThread(kEvRedrawOutput, sizeof r, &r, true);
    return true;
}

void setOutputScrollBar(int maximum, int value) {
    if (mainWnData.scrollBar == nullptr) return;
    setScrollbarRange(mainWnData.scrollBar, 0, maximum);
    setScrollbarValue(mainWnData.scrollBar, value);
}

// Valid indexes run from 0 to displayLineCount() - 1: with 10 lines, 9 is fetched and 10 returns 0
// with the buffer untouched.
int getDisplayLine(int index, char* buffer, int size) {
    if (index < 0 || index >= displayLineCount()) return 0;
    getLineFromOutputBuffer(index, buffer, size);
    return 1;
}

void busyChanged(bool busy) {
    enableCommandArea(busy ? 1 : 0);
}

bool nonInteractive() {
    return inDefaultMode() != 0;
}

void beep() {
    playCocoaSound("Beep");
}

} // namespace

int guiQueryAlert(bool defaultYes, const char* text) {
    if (inSecondaryThread()) {
        QueryRecord r{};
        r.defaultYes = defaultYes ? 1 : 0;
        // The text is cut to fit the record's fixed field, and null becomes an empty string. The
        // main-thread path below passes the text on unchanged, null included.
        std::snprintf(r.text, sizeof r.text, "%s", text != nullptr ? text : "");
        return sendCustomEventToMainThread(kEvUserQuery, sizeof r, &r, true) != 0 ? 1 : 0;
    }
    suspendCursorAnimation(true);
    const int answer = platformQueryAlert(defaultYes, text);
    resumeCursorAnimation(true);
    return answer;
}

namespace {

// An alert asked from the command thread: its arguments wait here while the
// main thread shows it (one request is outstanding at a time, and the
// command thread waits for its answer).
struct PendingAlert {
    int type;
    const char* message;
    const char* explanation;
    const char* title;
    const char* button1;
    const char* button2;
    const char* button3;
    int defaultButton;
    int cancelButton;
};
// Holds the caller's pointers, not copies of the strings, so those strings must stay alive until
// the answer is back.
PendingAlert gPendingAlert{};

// Calls guiStandardAlert a second time, now on the main thread, so the thread test there fails and
// the platform alert is shown instead of being forwarded again.
int32_t showPendingAlert() {
    const PendingAlert& a = gPendingAlert;
    return guiStandardAlert(a.type, a.message, a.explanation, a.title, a.button1, a.button2, a.button3,
                            a.defaultButton, a.cancelButton);
}

} // namespace

int guiStandardAlert(int type, const char* message, const char* explanation, const char* title,
                     const char* button1, const char* button2, const char* button3, int defaultButton,
                     int cancelButton) {
    if (inSecondaryThread()) {
        // The slot must be filled before the hand-over, since showPendingAlert takes no arguments
        // and reads everything from it.
        gPendingAlert = {type,    message, explanation,   title,       button1,
                         button2, button3, defaultButton, cancelButton};
        return runFunctionFromMainThread(showPendingAlert);
    }
    suspendCursorAnimation(true);
    const int answer = platformStandardAlert(type, message, explanation, title, button1, button2, button3,
                                             defaultButton, cancelButton);
    resumeCursorAnimation(true);
    return answer;
}

// The line must be a non-null, terminated string, because its length is measured here.
void guiLineSink(const char* line) {
    addLineToBuffer(line, static_cast<int>(std::strlen(line)));
}

void installGuiFrontEnd(const GuiProgramHooks& program) {
    // Empty braces start every entry at null, so a hook that is not assigned below, or that the
    // program leaves null, stays null.
    FrontEnd table{};
    table.readChar = readCharFromCmdLineBuffer;
    table.unreadChar = decrementCmdLineBufferPos;
    table.prompt = program.prompt;
    table.beep = beep;
    table.standardAlert = guiStandardAlert;
    table.queryAlert = guiQueryAlert;
    table.nonInteractive = nonInteractive;
    table.lineSink = guiLineSink;
    table.busyChanged = busyChanged;
    table.beginDocumentInput = beginDocumentInput;
    table.endDocumentInput = endDocumentInput;
    table.editorDocumentOfFile = editorDocumentOfFile;
    table.commandDialog = program.commandDialog;
    setFrontEnd(table);
    setOutputSinkTakesCodes(true);

    OutputHooks output{};
    output.setBusyMode = setBusyMode;
    output.enableCommandArea = enableCommandArea;
    output.waitWhileSuspended = waitWhileSuspended;
    output.releaseSuspended = releasePausedCommandThread;
    output.redrawDisplay = redrawDisplay;
    output.flushAppFiles = program.flushAppFiles;
    setOutputHooks(output);

    DisplayHooks display{};
    display.forwardRedraw = forwardRedraw;
    display.invalidatePane = redrawOutputPane;
    display.setScrollBar = setOutputScrollBar;
    setDisplayHooks(display);

    LogHooks log{};
    log.writeBanner = program.writeLogBanner;
    log.getDisplayLine = getDisplayLine;
    log.saveDisplayBufferToLog = saveOutputBuffer;
    setLogHooks(log);

    CommandThreadHost host{};
    host.runInnerEventLoop = runInnerLoop;
    host.wakeMainThread = wakeEventLoop;
    setCommandThreadHost(&host);
}

// Also clears the user-activity front end and the output line sink, which installGuiFrontEnd does
// not set itself.
void removeGuiFrontEnd() {
    setCommandThreadHost(nullptr);
    setFrontEnd(FrontEnd{});
    setUserActivityFrontEnd(UserActivityFrontEnd{});
    setOutputSinkTakesCodes(false);
    setOutputLineSink(nullptr);
    setOutputHooks(OutputHooks{});
    setDisplayHooks(DisplayHooks{});
    setLogHooks(LogHooks{});
}

int zek_shutdownEventBridge() {
    // The flag goes up before the queue closes, so a command thread released from a wait finds the
    // interrupt already set.
    if (isSecondaryThreadActive()) setAbortedStatus(1);
    // Must come before the wait: a command thread blocked on an answer from this thread would
    // otherwise never return, and both would hang.
    const int dropped = closeMainEventQueue();
    waitForCommandThreadEnd();
    return dropped;
}
