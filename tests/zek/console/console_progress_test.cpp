// The console's text progress meter: silent for work that ends within the
// clock second it started in, else a title line and a redrawn bar that ends
// its line once at the maximum.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

#include "zek/console/console_io.h"
#include "zek/io/progress.h"

namespace {

// What the calls made by draw() write to standard output.
template <typename F> std::string capturedStdout(F draw) {
    std::fflush(stdout);
    FILE* sink = std::tmpfile();
    const int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    draw();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    std::string text;
    std::rewind(sink);
    for (int c; (c = std::fgetc(sink)) != EOF;)
        text += char(c);
    std::fclose(sink);
    return text;
}

ProgData meter(const char* title, long startTime) {
    ProgData p{};
    p.title = title;
    p.maximum = 4;
    p.startTime = startTime;
    p.lastPermilleDrawn = -1;
    return p;
}

TEST(ConsoleProgressTest, WorkWithinItsFirstSecondShowsNothing) {
    // Retried when the clock's second turns during the draw.
    for (int attempt = 0; attempt < 5; attempt++) {
        const long now = long(std::time(nullptr));
        ProgData p = meter("Searching", now);
        p.value = 2;
        const std::string out = capturedStdout([&] { drawConsoleProgress(&p); });
        if (long(std::time(nullptr)) != now) continue;
        EXPECT_EQ(out, "");
        EXPECT_FALSE(p.started);
        return;
    }
    FAIL() << "the clock's second turned during every draw";
}

// The meter is drawn only for a terminal; an earlier test of this process that
// set up the console streams with output redirected leaves that recorded.
#define SKIP_WHEN_OUTPUT_RECORDED_AS_REDIRECTED()                                                            \
    if (stdoutRedirected()) GTEST_SKIP() << "console streams set up as redirected by an earlier test"

TEST(ConsoleProgressTest, LongerWorkShowsItsTitleAndABarThatEndsAtTheMaximum) {
    SKIP_WHEN_OUTPUT_RECORDED_AS_REDIRECTED();
    ProgData p = meter("Searching", long(std::time(nullptr)) - 2);
    const std::string out = capturedStdout([&] {
        p.value = 1;
        drawConsoleProgress(&p);
        p.value = 4;
        drawConsoleProgress(&p);
        drawConsoleProgress(&p); // finished: nothing more
    });
    const std::string quarter = "[" + std::string(12, '#') + std::string(38, ' ') + "] 25.0% ";
    const std::string full = "[" + std::string(50, '#') + "] 100.0% ";
    EXPECT_EQ(out, "\nSearching...\n\r" + quarter + "\r" + full + "\n");
    EXPECT_TRUE(p.finished);
}

TEST(ConsoleProgressTest, AnIndeterminateValueDrawsOnlyTheTitle) {
    SKIP_WHEN_OUTPUT_RECORDED_AS_REDIRECTED();
    ProgData p = meter("", long(std::time(nullptr)) - 2);
    p.value = -1;
    EXPECT_EQ(capturedStdout([&] { drawConsoleProgress(&p); }), "\n\n");
}

} // namespace
