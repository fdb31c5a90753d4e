// Time: marks for measuring the wall-clock and CPU time of commands, the
// process-wide command timer, time-used texts, the date and time as text,
// and repeating timers that run on a timer thread.
#pragma once

#include <cstdint>
#include <ctime>

#include "zek/base/print_hooks.h"

// One instant.  Counts are in clock ticks (ticksPerSecond() per second) and
// wrap; differences are taken in unsigned 32-bit arithmetic.
struct TimeMark {
    uint32_t cpu;     // user plus system CPU time of the process, in ticks
    time_t wall;      // calendar time, in seconds
    uint32_t elapsed; // elapsed real time, in ticks (finer than wall)
};

// The system's clock-tick rate (ticks per second).
long ticksPerSecond();

// Fills the mark with now.  Filling the command timer's start mark (which
// startGlobalTimer does) also sets the command timer running.
TimeMark* setTimeMark(TimeMark* mark);
// The CPU time used by the process so far, in ticks.
uint32_t getCPUTicks();

// The command timer: its start mark becomes now and it runs; stopping (when
// running) makes its stop mark now.
void startGlobalTimer();
void stopGlobalTimer();

// Seconds between two marks; null stands for the command timer's start
// (stop) mark.  Below an hour apart the elapsed tick counts are used, else
// the calendar times.
double secsBetweenTimeMarks(const TimeMark* start, const TimeMark* stop);

// Prints the time used between two marks (null as above): the indentation
// in blanks, "Time used<label> = " when label is not null, then "1.25 sec"
// or "00:02:13" and " (CPU time = 1.20 sec)" or "(CPU time = 00:02:11.4)",
// and a line end when label is not null.  A null start stops a running
// command timer first.  The print function defaults to zek_printf.
void showTimeUsed(const TimeMark* start, const TimeMark* stop, int indentation, const char* label,
                  ZekPrintfFxn print);

// "%ld:%02ld:%02ld" (hours, minutes, seconds) of the whole seconds from start
// to end, in a module buffer that the next call replaces.
const char* timeDiffToSecsStr(time_t end, time_t start);

// The current date and time in the user's locale (the LC_TIME of the
// environment; the C locale gives "Tue Mar  5 14:03:09 2024"), in a module
// buffer of 128 bytes that the next call replaces.
const char* getDateTimeString();

// Repeating timers.  The function runs on the timer thread (one thread for
// all timers, running while any timer is installed), first after firstDelay
// seconds when that is positive, else after one interval, then every
// intervalMs milliseconds.  Anything it touches that other threads also use
// must be atomic or locked.  A tick that falls due while the previous one
// still runs is skipped, not queued.
using TimerFxn = void (*)(void* data);
struct ZekTimer;
using TimerRef = ZekTimer*;

// Null on failure (an interval of 0, no memory, no thread).
TimerRef installTimer(TimerFxn fxn, double firstDelay, uint32_t intervalMs, void* data);
// Removes the timer when *timer is not null and clears *timer.  On return
// the function is not running and will not run again, so its data may be
// freed; a timer function may remove its own timer.
void removeTimer(TimerRef* timer);
