/*
 * Measures real and CPU time from times() tick counts, prints it, and calls repeating timer
 * functions from a background thread. A measurement subtracts two marks and scales by the tick
 * rate; a null mark stands for the file's own start or stop mark. The timers are a separate half:
 * installTimer and removeTimer edit a list under one mutex, and timerThread calls the earliest due
 * entry with that mutex released. A condition variable tells each side of changes.
 */
#include "zek/base/time_info.h"

#include <locale.h>
#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "zek/base/memory.h"

namespace {

// The command timer.  Process-wide and unlocked: commands run on one thread.
TimeMark g_startMark;
TimeMark g_stopMark;
bool g_timerRunning = false;

struct ProcessTimes {
    uint32_t cpu;
    uint32_t elapsed;
};

// times() counts elapsed ticks from an arbitrary past point, so only the difference of two
// readings has a meaning. CPU time of child processes is left out.
ProcessTimes readProcessTimes() {
    struct tms t;
    clock_t now = times(&t);
    return {uint32_t(t.tms_utime + t.tms_stime), uint32_t(now)};
}

// Formats and prints one piece of the time-used line.
void emit(ZekPrintfFxn print, const char* format, ...) __attribute__((format(printf, 2, 3)));
void emit(ZekPrintfFxn print, const char* format, ...) {
    va_list args;
    va_start(args, format);
    zek_vprintf(print, format, args);
    va_end(args);
}

} // namespace

long ticksPerSecond() {
    // Asked once, on the first call. sysconf gives -1 on error; the 100 then keeps divisions by
    // this rate valid.
    static const long ticks = [] {
        long t = sysconf(_SC_CLK_TCK);
        return t > 0 ? t : 100L;
    }();
    return ticks;
}

TimeMark* setTimeMark(TimeMark* mark) {
    ProcessTimes pt = readProcessTimes();
    mark->cpu = pt.cpu;
    mark->wall = std::time(nullptr);
    mark->elapsed = pt.elapsed;
    if (mark == &g_startMark) g_timerRunning = true;
    return mark;
}

uint32_t getCPUTicks() {
    return readProcessTimes().cpu;
}

void startGlobalTimer() {
    setTimeMark(&g_startMark);
}

void stopGlobalTimer() {
    if (!g_timerRunning) return;
    setTimeMark(&g_stopMark);
    g_timerRunning = false;
}

double secsBetweenTimeMarks(const TimeMark* start, const TimeMark* stop) {
    if (start == nullptr) start = &g_startMark;
    if (stop == nullptr) stop = &g_stopMark;
    double calendar = std::difftime(stop->wall, start->wall);
    // Unsigned subtraction survives a wrap of the counter: from 4294967290 to 10 it gives 16
    // ticks, 0.16 s at 100 ticks per second. The start must not be later than the stop.
    if (calendar < 3600.0) return double(uint32_t(stop->elapsed - start->elapsed)) / double(ticksPerSecond());
    return calendar;
}

void showTimeUsed(const TimeMark* start, const TimeMark* stop, int indentation, const char* label,
                  ZekPrintfFxn print) {
    if (print == nullptr) print = zek_printf;
    if (indentation != 0) emit(print, "%*s", indentation, " ");
    if (label != nullptr) emit(print, "Time used%s = ", label);
    // Must come before the marks are read below, so that a running command timer is measured up to
    // now.
    if ((start == nullptr || start == &g_startMark) && g_timerRunning) stopGlobalTimer();
    if (start == nullptr) start = &g_startMark;
    if (stop == nullptr) stop = &g_stopMark;

    char elapsedText[40], cpuText[40];
    double secs = secsBetweenTimeMarks(start, stop);
    if (secs < 60.0) {
        std::snprintf(elapsedText, sizeof elapsedText, "%.2f sec", secs);
    } else {
        long s = long(secs);
        std::snprintf(elapsedText, sizeof elapsedText, "%02ld:%02ld:%02ld", s / 3600, s % 3600 / 60, s % 60);
    }
    double cpu = double(uint32_t(stop->cpu - start->cpu)) / double(ticksPerSecond());
    if (cpu < 60.0) {
        std::snprintf(cpuText, sizeof cpuText, "%.2f sec", cpu);
    } else {
        // Split whole tenths, so that 59.97 s past a minute reads 01:00.0,
        // never 00:60.0.
        long tenths = std::lround(cpu * 10.0);
        // 131.4 s is 1314 tenths: 131 whole seconds give 00:02, and 1314 % 600 = 114 gives 11.4.
        long s = tenths / 10;
        std::snprintf(cpuText, sizeof cpuText, "%02ld:%02ld:%04.1f", s / 3600, s % 3600 / 60,
                      double(tenths % 600) / 10.0);
    }
    emit(print, "%s (CPU time = %s)", elapsedText, cpuText);
    if (label != nullptr) emit(print, "\n");
}

const char* timeDiffToSecsStr(time_t end, time_t start) {
    static char buffer[64];
    long s = long(std::difftime(end, start));
    std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", s / 3600, s % 3600 / 60, s % 60);
    return buffer;
}

const char* getDateTimeString() {
    static char buffer[128];
    time_t now = std::time(nullptr);
    struct tm local;
    buffer[0] = '\0';
    if (localtime_r(&now, &local) == nullptr) return buffer;
    // The user's LC_TIME, without changing the process's locale.
    locale_t user = newlocale(LC_TIME_MASK, "", locale_t(0));
    size_t n = 0;
    if (user != locale_t(0)) {
        // A result of 0 means the text did not fit and the buffer's content is undefined; n also
        // stays 0 without a locale. Both cases fall back to asctime_r.
        n = strftime_l(buffer, sizeof buffer, "%c", &local, user);
        freelocale(user);
    }
    if (n == 0) {
        char text[32];
        if (asctime_r(&local, text) != nullptr) {
            text[strcspn(text, "\n")] = '\0';
            std::snprintf(buffer, sizeof buffer, "%s", text);
        }
    }
    return buffer;
}

// ---------------------------------------------------------------------------
// Repeating timers.
//
// One timer thread serves every timer.  It starts with the first timer and
// ends when the last one is removed, so a program (or a test) without timers
// has no such thread.  The service record is never destroyed: a timer still
// installed at exit must not find its lock or condition gone.

using Clock = std::chrono::steady_clock;

// Once a timer is listed, due and freeAfterFiring change only under the service lock, while fxn
// and data stay fixed, so the thread can read them unlocked. freeAfterFiring is not set at
// installation and relies on allocBlock giving zeroed memory.
struct ZekTimer {
    TimerFxn fxn;
    void* data;
    Clock::duration interval;
    Clock::time_point due;
    bool freeAfterFiring; // removed by its own function while firing
};

namespace {

struct TimerService {
    std::mutex lock;
    std::condition_variable changed; // timers added or removed, a firing ended
    std::vector<ZekTimer*> timers;
    ZekTimer* firing = nullptr;
    bool threadRunning = false;
    std::thread::id threadId;
};

TimerService& service() {
    static TimerService* s = new TimerService;
    return *s;
}

// Holds the lock except during the timer function, which may therefore install or remove timers
// itself. threadRunning is cleared under the lock that saw the empty list, so a later installTimer
// knows to start a new thread.
void timerThread() {
    TimerService& sv = service();
    std::unique_lock<std::mutex> lock(sv.lock);
    sv.threadId = std::this_thread::get_id();
    while (!sv.timers.empty()) {
        ZekTimer* next =
            *std::min_element(sv.timers.begin(), sv.timers.end(),
                              [](const ZekTimer* a, const ZekTimer* b) { return a->due < b->due; });
        Clock::time_point now = Clock::now();
        if (now < next->due) {
            Clock::time_point due = next->due; // the timer may be removed while we wait
            sv.changed.wait_until(lock, due);
            continue;
        }
        // Counting from the due time avoids drift. With a 100 ms interval and a tick due at 1000,
        // firing at 1030 sets 1100; firing at 1250 finds 1100 past and sets 1350.
        next->due += next->interval;
        if (next->due <= now) next->due = now + next->interval; // skip ticks missed while busy
        sv.firing = next;
        lock.unlock();
        next->fxn(next->data);
        lock.lock();
        // next still exists even if removed during the call: another thread's removeTimer waits
        // for this change, and a removal from inside the function only sets freeAfterFiring.
        sv.firing = nullptr;
        if (next->freeAfterFiring) deallocBlock(next);
        sv.changed.notify_all();
    }
    sv.threadRunning = false;
    sv.threadId = std::thread::id();
}

} // namespace

TimerRef installTimer(TimerFxn fxn, double firstDelay, uint32_t intervalMs, void* data) {
    if (fxn == nullptr || intervalMs == 0) return nullptr;
    auto* timer = static_cast<ZekTimer*>(allocBlock(sizeof(ZekTimer)));
    if (timer == nullptr) return nullptr;
    timer->fxn = fxn;
    timer->data = data;
    timer->interval = std::chrono::milliseconds(intervalMs);
    auto first = firstDelay > 0.0
                     ? std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(firstDelay))
                     : timer->interval;
    timer->due = Clock::now() + first;

    TimerService& sv = service();
    std::lock_guard<std::mutex> lock(sv.lock);
    if (!sv.threadRunning) {
        try {
            // The lock is held here, so the new thread cannot see the list before the timer is in
            // it; an empty list would end it at once.
            std::thread(timerThread).detach();
        } catch (const std::system_error&) {
            deallocBlock(timer);
            return nullptr;
        }
        sv.threadRunning = true;
    }
    sv.timers.push_back(timer);
    sv.changed.notify_all();
    return timer;
}

void removeTimer(TimerRef* ref) {
    if (ref == nullptr || *ref == nullptr) return;
    ZekTimer* timer = *ref;
    *ref = nullptr;
    TimerService& sv = service();
    std::unique_lock<std::mutex> lock(sv.lock);
    auto it = std::find(sv.timers.begin(), sv.timers.end(), timer);
    if (it == sv.timers.end()) return; // not installed (already removed)
    sv.timers.erase(it);
    sv.changed.notify_all();
    if (sv.firing == timer) {
        // Waiting on the timer thread would block forever, since firing is cleared only after the
        // timer function returns.
        if (std::this_thread::get_id() == sv.threadId) {
            timer->freeAfterFiring = true; // the timer thread frees it after the call returns
            return;
        }
        // The timer is off the list, so at most one running call is awaited. The caller must not
        // hold a lock that the timer function needs.
        sv.changed.wait(lock, [&] { return sv.firing != timer; });
    }
    deallocBlock(timer);
}
