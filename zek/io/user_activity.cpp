/*
 * Keeps the program's interaction state in file-level variables and puts rules around the front
 * end's callbacks. An interrupt raises `gAborted_`; a loop that sees it calls
 * `confirmAbortRequest`, which decides from the termination signal, the earlier confirmation and
 * the long-operation status whether to ask the user. Busy mode brackets commands and resets the
 * interrupt state at its edges. The variables written from signal handlers are atomic, while the
 * modes, the busy count and the callback table are plain.
 */
#include "zek/io/user_activity.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

std::atomic<int> gAborted_{0};

namespace {

bool gMenuMode = false;
bool gDefaultMode = false;
bool gQuitInProgress = false;
bool gAlertShowing = false;
// Nesting depth of `setBusyMode` calls; an extra release at 0 is ignored.
int gBusyCount = 0;
// Below 1, an interrupt stops the work without a question.
int gLongOperationStatus = 0;
// The user has confirmed that the interrupted operation should stop.
std::atomic<bool> uaflags{false};
// An interrupt came while the program was not busy (noteIdleInterrupt).
std::atomic<int> gIdleInterrupt{0};
// Holders deferring a request to end the program, and the signal of the
// request deferred (0: none).
std::atomic<int> gTerminationHolds{0};
std::atomic<int> gTerminationSignal{0};
UserActivityFrontEnd gFrontEnd{};
void (*gExitFxn)(int) = nullptr;

} // namespace

int inMenuMode() {
    return gMenuMode;
}
int setMenuMode(int flag) {
    int previous = gMenuMode;
    gMenuMode = flag != 0;
    return previous;
}
int inDefaultMode() {
    return gDefaultMode;
}
int setDefaultMode(int flag) {
    int previous = gDefaultMode;
    gDefaultMode = flag != 0;
    return previous;
}
int quitInProgress() {
    return gQuitInProgress;
}
int showingAlert() {
    return gAlertShowing;
}

int setLongOperationStatus(int status) {
    int previous = gLongOperationStatus;
    gLongOperationStatus = status;
    return previous;
}
int getLongOperationStatus() {
    return gLongOperationStatus;
}

void setBusyMode(int flag) {
    bool wasBusy = gBusyCount > 0;
    if (flag) {
        // The exchange consumes the idle interrupt, so it stops only one outermost entry; a nested
        // entry leaves it stored.
        gAborted_ = wasBusy ? 0 : gIdleInterrupt.exchange(0);
        uaflags = false;
        gBusyCount++;
    } else if (gBusyCount > 0) {
        if (--gBusyCount == 0) {
            gAborted_ = 0;
            uaflags = false;
        }
    }
    bool busy = gBusyCount > 0;
    // Only the outermost change is reported: depth 0 to 1 calls the front end, 1 to 2 does not.
    if (busy != wasBusy && gFrontEnd.busyChanged != nullptr) gFrontEnd.busyChanged(busy);
}
int inBusyMode() {
    return gBusyCount > 0;
}
void noteIdleInterrupt() {
    gIdleInterrupt = 1;
}

int getAbortedStatus() {
    return gAborted_.load();
}
int setAbortedStatus(int value) {
    uaflags = false;
    return gAborted_.exchange(value);
}

void deferTermination(bool hold) {
    if (hold)
        ++gTerminationHolds;
    else if (gTerminationHolds > 0)
        --gTerminationHolds;
}

bool terminationDeferred() {
    return gTerminationHolds.load() > 0;
}

void noteTerminationRequest(int sig) {
    gTerminationSignal = sig;
    uaflags = true;
    // Raised last, so that a loop seeing the flag already finds the signal and the confirmation
    // set.
    gAborted_ = 1;
}

int pendingTermination() {
    return gTerminationSignal.load();
}

bool confirmAbortRequest() {
    if (gTerminationSignal != 0) return true;
    if (uaflags || gLongOperationStatus < 1) return true;
    if (userQuery(true, "Do you really want to stop the search?"))
        uaflags = true;
    else {
        gAborted_ = 0;
        uaflags = false;
    }
    // Reads the flag again: after No it is 0, unless another interrupt arrived since it was
    // cleared.
    return gAborted_ != 0;
}

int myStandardAlert(int type, const char* message, const char* explanation, const char* title,
                    const char* button1, const char* button2, const char* button3, int defaultButton,
                    int cancelButton) {
    // Restoring the previous value keeps the flag set for an outer alert when a nested one ends.
    bool previous = gAlertShowing;
    gAlertShowing = true;
    int answer = 0;
    if (gFrontEnd.standardAlert != nullptr)
        answer = gFrontEnd.standardAlert(type, message, explanation, title, button1, button2, button3,
                                         defaultButton, cancelButton);
    gAlertShowing = previous;
    if (answer >= 1 && answer <= 3) return answer;
    // Not shown: take the cancel button, else the last button offered.
    if (cancelButton >= 1 && cancelButton <= 3) return cancelButton;
    // With two titles, a null third and `cancelButton` 0, the answer is 2.
    return button3 != nullptr ? 3 : button2 != nullptr ? 2 : 1;
}

bool userQueryAlert(bool defaultYes, const char* text) {
    if (gFrontEnd.queryAlert == nullptr) return false;
    bool previous = gAlertShowing;
    gAlertShowing = true;
    int answer = gFrontEnd.queryAlert(defaultYes, text);
    gAlertShowing = previous;
    // A result of -1 counts as No, even when `defaultYes` is true.
    return answer == 1;
}

bool userQuery(bool defaultYes, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return userQueryAlert(defaultYes, text);
}

bool doQuit(int flag) {
    // Without this callback quitting is allowed; a refusal leaves the quit flag unchanged.
    if (gFrontEnd.okToQuit != nullptr && !gFrontEnd.okToQuit(flag)) return false;
    gQuitInProgress = true;
    return true;
}

void setUserActivityFrontEnd(const UserActivityFrontEnd& frontEnd) {
    // Replaces the whole table, so a null member removes the callback installed before.
    gFrontEnd = frontEnd;
}

void setExitFromAppFxn(void (*fxn)(int status)) {
    gExitFxn = fxn;
}

void exitFromApp(int status) {
    if (gExitFxn != nullptr) gExitFxn(status);
    // Reached if the installed function returns, since this function must not.
    std::exit(status);
}
