#include "zek/base/time_info.h"
#include "tests/zek/printf_capture.h"

#include <gtest/gtest.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <thread>

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

// Character classes of a pattern: 'A' capital, 'a' small letter, '9' digit,
// '_' blank or digit; every other character stands for itself.
bool matchesPattern(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i], p = pattern[i];
        bool ok = p == 'A'   ? std::isupper((unsigned char)c)
                  : p == 'a' ? std::islower((unsigned char)c)
                  : p == '9' ? std::isdigit((unsigned char)c)
                  : p == '_' ? c == ' ' || std::isdigit((unsigned char)c)
                             : c == p;
        if (!ok) return false;
    }
    return true;
}

// The seconds of "Time used<label> = S sec (CPU time = ...)\n", or -1.
double usedSeconds(const std::string& text, const char* label) {
    std::string prefix = std::string("Time used") + label + " = ";
    if (text.compare(0, prefix.size(), prefix) != 0 || text.back() != '\n') return -1;
    double secs;
    char rest[64];
    if (sscanf(text.c_str() + prefix.size(), "%lf sec (CPU time = %40[0-9.] sec)", &secs, rest) != 2)
        return -1;
    return secs;
}

uint32_t ticks(double secs) {
    return uint32_t(std::llround(secs * double(ticksPerSecond())));
}

using namespace std::chrono_literals;

TEST(TimeUsed, FormatsShortAndLongIntervals) {
    struct Case {
        uint32_t startTick; // elapsed and CPU counts of the start mark (to exercise wrapping)
        double elapsed, cpu;
        long wallSecs;
        int indentation;
        const char* label;
        const char* text;
    } cases[] = {
        {1000, 0.5, 0.4, 0, 0, " for test", "Time used for test = 0.50 sec (CPU time = 0.40 sec)\n"},
        {1000, 75, 74.9, 75, 0, "", "Time used = 00:01:15 (CPU time = 00:01:14.9)\n"},
        {1000, 59.99, 60.0, 60, 0, nullptr, "59.99 sec (CPU time = 00:01:00.0)"},
        {1000, 3725.2, 3700.24, 3725, 0, nullptr, "01:02:05 (CPU time = 01:01:40.2)"},
        // Tick counts wrap around 2^32 between the marks.
        {0xFFFFFFF0u, 1.25, 1.2, 1, 0, nullptr, "1.25 sec (CPU time = 1.20 sec)"},
        {1000, 0.5, 0.4, 0, 3, nullptr, "   0.50 sec (CPU time = 0.40 sec)"},
        // 119.97 s of CPU time rounds to two whole minutes, not 01:60.0.
        {1000, 120, 119.97, 120, 0, nullptr, "00:02:00 (CPU time = 00:02:00.0)"},
    };
    for (const Case& c : cases) {
        TimeMark start{c.startTick, 1000000, c.startTick};
        TimeMark stop{c.startTick + ticks(c.cpu), time_t(1000000 + c.wallSecs),
                      c.startTick + ticks(c.elapsed)};
        gPrinted.clear();
        showTimeUsed(&start, &stop, c.indentation, c.label, capturePrintf);
        EXPECT_EQ(gPrinted, c.text);
    }
}

TEST(TimeUsed, OverAnHourUsesCalendarSeconds) {
    // The tick counts say 3700.6 s, the calendar 3725 s: past an hour the
    // calendar wins, below it the finer tick counts.
    TimeMark start{0, 5000, 0};
    TimeMark stop{0, 5000 + 3725, ticks(3700.6)};
    EXPECT_DOUBLE_EQ(secsBetweenTimeMarks(&start, &stop), 3725.0);
    stop.wall = 5000 + 3599;
    EXPECT_NEAR(secsBetweenTimeMarks(&start, &stop), 3700.6, 1e-9);
}

TEST(TimeUsed, CommandTimerStopsOnceAndStaysStopped) {
    startGlobalTimer();
    std::this_thread::sleep_for(30ms);
    gPrinted.clear();
    showTimeUsed(nullptr, nullptr, 0, " here", capturePrintf); // stops the running timer
    double first = usedSeconds(gPrinted, " here");
    EXPECT_GE(first, 0.02);
    EXPECT_LT(first, 5.0);

    // Neither another mark nor a second stop moves the stop mark.
    std::this_thread::sleep_for(50ms);
    TimeMark other;
    setTimeMark(&other);
    stopGlobalTimer();
    gPrinted.clear();
    showTimeUsed(nullptr, nullptr, 0, " here", capturePrintf);
    EXPECT_EQ(usedSeconds(gPrinted, " here"), first) << gPrinted;
}

TEST(TimeUsed, MarksAdvance) {
    TimeMark a, b;
    setTimeMark(&a);
    // Burn CPU time until the process clock has moved on (on a busy machine
    // that takes longer than the wall-clock minimum), bounded by 10 s.
    auto start = std::chrono::steady_clock::now();
    volatile double sink = 0;
    while (std::chrono::steady_clock::now() < start + 60ms ||
           (getCPUTicks() - a.cpu < ticks(0.02) && std::chrono::steady_clock::now() < start + 10s))
        sink = sink + 1;
    setTimeMark(&b);
    EXPECT_GE(secsBetweenTimeMarks(&a, &b), 0.04);
    EXPECT_GE(b.cpu - a.cpu, ticks(0.02));
    EXPECT_GE(getCPUTicks(), b.cpu);
}

TEST(TimeTexts, DifferenceAndDate) {
    EXPECT_STREQ(timeDiffToSecsStr(3725, 0), "1:02:05");
    EXPECT_STREQ(timeDiffToSecsStr(1000, 1000), "0:00:00");
    EXPECT_STREQ(timeDiffToSecsStr(100 * 3600 + 59, 0), "100:00:59");

    const char* saved = std::getenv("LC_ALL");
    std::string savedValue = saved ? saved : "";
    setenv("LC_ALL", "C", 1);
    std::string date = getDateTimeString();
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_TRUE(matchesPattern(date, "Aaa Aaa _9 99:99:99 9999")) << date;
}

int threadCount() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') n++;
        closedir(d);
    }
    return n;
}

void waitFor(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + 3s;
    while (!condition() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
}

void countTick(void* data) {
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

TEST(Timers, RepeatUntilRemovedAndTheThreadEnds) {
    int threadsBefore = threadCount();
    std::atomic<int> count{0};
    auto installed = std::chrono::steady_clock::now();
    TimerRef t = installTimer(countTick, 0, 20, &count);
    ASSERT_NE(t, nullptr);
    std::this_thread::sleep_for(10ms);
    int early = count.load();
    // The first tick comes after one interval (checked only when this thread
    // really woke before it: a loaded machine may oversleep).
    if (std::chrono::steady_clock::now() - installed < 20ms) {
        EXPECT_EQ(early, 0);
    }
    waitFor([&] { return count.load() >= 4; });
    EXPECT_GE(count.load(), 4);
    removeTimer(&t);
    EXPECT_EQ(t, nullptr);
    int after = count.load();
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(count.load(), after);
    waitFor([&] { return threadCount() == threadsBefore; });
    EXPECT_EQ(threadCount(), threadsBefore);

    removeTimer(&t); // a cleared reference is fine
    removeTimer(nullptr);
    EXPECT_EQ(installTimer(countTick, 0, 0, &count), nullptr);
    EXPECT_EQ(installTimer(nullptr, 0, 10, &count), nullptr);
}

TEST(Timers, FirstDelayPostponesTheFirstTick) {
    std::atomic<int> count{0};
    TimerRef t = installTimer(countTick, 0.3, 10, &count);
    ASSERT_NE(t, nullptr);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(count.load(), 0);
    waitFor([&] { return count.load() >= 3; });
    EXPECT_GE(count.load(), 3);
    removeTimer(&t);
}

struct SelfRemoving {
    TimerRef timer = nullptr;
    std::atomic<int> ticks{0};
};

void removeSelfOnThirdTick(void* data) {
    auto* s = static_cast<SelfRemoving*>(data);
    if (++s->ticks == 3) removeTimer(&s->timer);
}

TEST(Timers, AFunctionMayRemoveItsOwnTimer) {
    SelfRemoving s;
    std::atomic<int> other{0};
    TimerRef keep = installTimer(countTick, 0, 5, &other);
    s.timer = installTimer(removeSelfOnThirdTick, 0, 5, &s);
    ASSERT_NE(s.timer, nullptr);
    waitFor([&] { return s.ticks.load() >= 3; });
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(s.ticks.load(), 3);
    int before = other.load();
    waitFor([&] { return other.load() > before; }); // the other timer goes on
    EXPECT_GT(other.load(), before);
    removeTimer(&keep);
}

struct Slow {
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
};

void slowTick(void* data) {
    auto* s = static_cast<Slow*>(data);
    s->inside = true;
    s->calls++;
    std::this_thread::sleep_for(100ms);
    s->inside = false;
}

TEST(Timers, RemovalWaitsForARunningCall) {
    Slow s;
    TimerRef t = installTimer(slowTick, 0, 5, &s);
    waitFor([&] { return s.inside.load(); });
    ASSERT_TRUE(s.inside.load());
    removeTimer(&t);
    EXPECT_FALSE(s.inside.load()); // the data may be freed now
    int calls = s.calls.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.calls.load(), calls);
}

} // namespace
