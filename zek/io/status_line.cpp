/*
 * Keeps one shared status text and a stack of earlier ones, and leaves most drawing to a timer.
 * Setting, pushing and popping work under gStatusLock and raise gStatusRedraw when the text is
 * rewritten; handleEventCheckTimer finds that mark and calls drawStatusText, which calls the
 * installed drawer. Apart from that, the two timers only raise atomic flags that stay up until
 * other code clears them. Before zek_initializeStatusLine has run, setting, pushing and popping do
 * nothing.
 */
#include "zek/io/status_line.h"

#include <atomic>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/base/time_info.h"

namespace {

// The text is written by the command thread and copied by drawers on other
// threads; the lock makes every copy a whole text that was set.
std::mutex gStatusLock;
char* gStatusText = nullptr;    // kStatusTextSize bytes, or null before initialisation
StringRing* statusLn = nullptr; // the stack of pushed texts
std::atomic<bool> gStatusRedraw{false};

std::atomic<bool> gEventCheckFlag{false};
std::atomic<bool> gDStatusFlag{false};
std::atomic<StatusLineDrawer> gStatusDrawer{nullptr};
TimerRef g_eventCheckTimer = nullptr;
TimerRef g_dstatusTimer = nullptr;

// With the lock held.
void formatStatusLocked(const char* format, va_list args) {
    // No argument may point into gStatusText itself, such as the result of getCurrentStatusString:
    // vsnprintf is undefined when source and destination overlap.
    std::vsnprintf(gStatusText, kStatusTextSize, format, args);
    gStatusRedraw = true;
}

void eventCheckTick(void*) {
    handleEventCheckTimer();
}
void dstatusTick(void*) {
    handleDstatusTimer();
}

} // namespace

int zek_initializeStatusLine() {
    std::lock_guard<std::mutex> lock(gStatusLock);
    // Each block is allocated only while its pointer is null, so a repeated call keeps the text
    // and a call after a failure retries just what is absent.
    if (gStatusText == nullptr) gStatusText = static_cast<char*>(allocBlock(kStatusTextSize));
    if (statusLn == nullptr) statusLn = createStringRing(kStatusStackSize);
    return gStatusText != nullptr && statusLn != nullptr ? 0 : 1;
}

void zek_closeStatusLine() {
    // The timers go before the lock is taken, since a tick may run a drawer that needs the same
    // lock in copyStatusText.
    removeEventCheckTimer();
    setDStatusTimer(0);
    std::lock_guard<std::mutex> lock(gStatusLock);
    gStatusText = static_cast<char*>(deallocBlock(gStatusText));
    statusLn = destroyStringRing(statusLn);
    gStatusRedraw = false;
}

void setStatusText(const char* format, ...) {
    if (format == nullptr) return;
    std::lock_guard<std::mutex> lock(gStatusLock);
    if (gStatusText == nullptr) return;
    va_list args;
    va_start(args, format);
    formatStatusLocked(format, args);
    va_end(args);
}

void clearStatusText() {
    std::lock_guard<std::mutex> lock(gStatusLock);
    if (gStatusText == nullptr) return;
    gStatusText[0] = '\0';
    gStatusRedraw = true;
}

int pushStatusText(bool draw, const char* format, ...) {
    {
        // The inner block ends the lock before drawStatusText runs: the mutex is not recursive, so
        // a drawer calling copyStatusText on this thread would deadlock.
        std::lock_guard<std::mutex> lock(gStatusLock);
        if (gStatusText == nullptr) return 1;
        if (statusLn != nullptr) pushString(statusLn, gStatusText);
        if (format != nullptr) {
            va_list args;
            va_start(args, format);
            formatStatusLocked(format, args);
            va_end(args);
        }
    }
    if (draw) drawStatusText();
    return 1;
}

int popStatusText() {
    std::lock_guard<std::mutex> lock(gStatusLock);
    if (gStatusText == nullptr || getStringRingLen(statusLn) == 0) return 0;
    const char* previous = popString(statusLn);
    if (previous != nullptr && std::strcmp(previous, gStatusText) != 0) {
        // Copied through "%s" because a stored text may hold a percent sign, as in "50% done".
        std::snprintf(gStatusText, kStatusTextSize, "%s", previous);
        gStatusRedraw = true;
    }
    return 1;
}

const char* getCurrentStatusString() {
    return gStatusText != nullptr ? gStatusText : "";
}

void copyStatusText(char* out, int size) {
    if (out == nullptr || size <= 0) return;
    std::lock_guard<std::mutex> lock(gStatusLock);
    std::snprintf(out, size_t(size), "%s", gStatusText != nullptr ? gStatusText : "");
}

bool statusTextNeedsRedraw() {
    return gStatusRedraw;
}

// The console build has no status-line control; drawing only marks the text
// as shown.  The mark is cleared first: a text set while the platform draws
// is drawn at the next tick.
void drawStatusText() {
    gStatusRedraw = false;
    // Loaded once into a local, so a drawer reset to null by another thread cannot slip in between
    // test and call.
    if (StatusLineDrawer drawer = gStatusDrawer.load()) drawer();
}

void setStatusLineDrawer(StatusLineDrawer drawer) {
    gStatusDrawer = drawer;
}

void installEventCheckTimer() {
    removeEventCheckTimer();
    // Cleared before the new timer starts, so its first tick is not lost.
    gEventCheckFlag = false;
    g_eventCheckTimer = installTimer(eventCheckTick, 0, kEventCheckIntervalMs, nullptr);
}

void removeEventCheckTimer() {
    removeTimer(&g_eventCheckTimer);
}

void handleEventCheckTimer() {
    gEventCheckFlag = true;
    if (gStatusRedraw) drawStatusText();
}

bool eventCheckFlag() {
    return gEventCheckFlag;
}
void clearEventCheckFlag() {
    gEventCheckFlag = false;
}

void setDStatusTimer(int seconds) {
    removeTimer(&g_dstatusTimer);
    if (seconds > 0) {
        // Caps the product before it can wrap: 4294967 seconds gives 4294967000 ms, which fits in
        // 32 bits, while 4294968 would not and becomes UINT32_MAX.
        uint32_t ms = seconds > int(UINT32_MAX / 1000u) ? UINT32_MAX : uint32_t(seconds) * 1000u;
        g_dstatusTimer = installTimer(dstatusTick, 0, ms, nullptr);
    }
    gDStatusFlag = false;
}

void handleDstatusTimer() {
    gDStatusFlag = true;
}
bool dStatusDue() {
    return gDStatusFlag;
}
void clearDStatusDue() {
    gDStatusFlag = false;
}
