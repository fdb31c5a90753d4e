/*
 * Checks the status text: its formatting and length limit, the stack of earlier texts, the redraw
 * mark and two timers. Setting a changed text raises the mark and drawing clears it, whether
 * drawStatusText or the event check timer does the drawing. Text, stack and mark are shared by the
 * process, so the fixture opens them for each test and closes them again; one test outside the
 * fixture works without them.
 */
#include "zek/io/status_line.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

class StatusLineTest : public ::testing::Test {
  protected:
    // A failed ASSERT here makes googletest skip the test body, so no test runs on a status line
    // that did not open.
    void SetUp() override { ASSERT_EQ(zek_initializeStatusLine(), 0); }
    void TearDown() override { zek_closeStatusLine(); }
};

// Waits up to `seconds` for cond; true when it held.
template <typename Cond> bool waitFor(double seconds, Cond cond) {
    // The steady clock is not moved by changes to the system time, so the limit holds.
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tried before the deadline, so one that already holds returns at once
    // without sleeping.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(StatusLineUninitialised, OperationsDoNothing) {
    setStatusText("x%d", 1);
    clearStatusText();
    EXPECT_EQ(popStatusText(), 0);
    // Without initialisation the text reads as an empty string, not null, so callers can print it
    // unchecked.
    EXPECT_STREQ(getCurrentStatusString(), "");
    EXPECT_FALSE(statusTextNeedsRedraw());
}

TEST_F(StatusLineTest, TextIsFormattedAndCutTo255) {
    setStatusText("\tReady for %s", "command");
    EXPECT_STREQ(getCurrentStatusString(), "\tReady for command");
    EXPECT_TRUE(statusTextNeedsRedraw());
    drawStatusText();
    EXPECT_FALSE(statusTextNeedsRedraw());

    std::string longText(300, 'w');
    setStatusText("%s", longText.c_str());
    // Of 300 characters 255 are kept, and the copy below shows that kStatusTextSize has room for
    // them and the NUL.
    EXPECT_EQ(std::string(getCurrentStatusString()), longText.substr(0, 255));
    char copy[kStatusTextSize];
    copyStatusText(copy, sizeof copy);
    EXPECT_EQ(std::string(copy), longText.substr(0, 255));

    clearStatusText();
    EXPECT_STREQ(getCurrentStatusString(), "");
    // A null format empties the text here, whereas pushStatusText with a null format keeps it.
    setStatusText(nullptr);
    EXPECT_STREQ(getCurrentStatusString(), "");
}

TEST_F(StatusLineTest, PushAndPopRestoreEarlierTexts) {
    setStatusText("base");
    // A push saves the current text and then formats the new one, so two pushes over "base" need
    // two pops to come back to it.
    EXPECT_EQ(pushStatusText(false, "Closing %s...", "file(s)"), 1);
    EXPECT_EQ(pushStatusText(false, "inner"), 1);
    EXPECT_STREQ(getCurrentStatusString(), "inner");
    EXPECT_EQ(popStatusText(), 1);
    EXPECT_STREQ(getCurrentStatusString(), "Closing file(s)...");
    EXPECT_EQ(popStatusText(), 1);
    EXPECT_STREQ(getCurrentStatusString(), "base");
    // Empty stack: 0 and the text is kept.
    EXPECT_EQ(popStatusText(), 0);
    EXPECT_STREQ(getCurrentStatusString(), "base");
}

TEST_F(StatusLineTest, PoppingAnEqualTextDoesNotRedraw) {
    setStatusText("same");
    pushStatusText(false, nullptr); // push without changing the text
    EXPECT_STREQ(getCurrentStatusString(), "same");
    // The stack now holds "same" twice. Once "same" is set and drawn again, both pops bring back
    // the text already shown, so neither raises the mark.
    pushStatusText(true, "other"); // drawing at once clears the mark
    EXPECT_FALSE(statusTextNeedsRedraw());
    setStatusText("same");
    drawStatusText();
    EXPECT_EQ(popStatusText(), 1);
    EXPECT_FALSE(statusTextNeedsRedraw());
    EXPECT_EQ(popStatusText(), 1);
    EXPECT_FALSE(statusTextNeedsRedraw());
    EXPECT_STREQ(getCurrentStatusString(), "same");
}

TEST_F(StatusLineTest, FullStackDropsTheOldestTexts) {
    std::string a(250, 'a'), b(250, 'b'), c(250, 'c');
    setStatusText("%s", a.c_str());
    pushStatusText(false, "%s", b.c_str()); // stack: a
    pushStatusText(false, "%s", c.c_str()); // stack: a b
    // Two saved texts of 250 characters fit and the third pushes out the oldest. Two pops
    // therefore succeed and the third finds the stack empty.
    pushStatusText(false, "top");           // stack: b c (a dropped)
    EXPECT_EQ(popStatusText(), 1);
    EXPECT_EQ(std::string(getCurrentStatusString()), c);
    EXPECT_EQ(popStatusText(), 1);
    EXPECT_EQ(std::string(getCurrentStatusString()), b);
    EXPECT_EQ(popStatusText(), 0);
}

// The platform's drawer is called with each changed text, once, on the
// timer's tick.
std::atomic<int> gDrawn{0};
char gDrawnText[kStatusTextSize] = "";
// The text is copied before the count goes up, so a reader that has seen the new count finds the
// text complete.
void recordDrawnText() {
    copyStatusText(gDrawnText, sizeof gDrawnText);
    ++gDrawn;
}

TEST_F(StatusLineTest, EventCheckTimerDrawsChangedText) {
    gDrawn = 0;
    // Installed before the timer starts, so the first tick already finds it; at the end the timer
    // goes first, so that it is not running when the drawer is taken away.
    setStatusLineDrawer(recordDrawnText);
    installEventCheckTimer();
    EXPECT_FALSE(eventCheckFlag());
    setStatusText("busy");
    // Both parts are needed: the flag shows that a tick came, the cleared mark that the text was
    // drawn.
    EXPECT_TRUE(waitFor(2.0, [] { return eventCheckFlag() && !statusTextNeedsRedraw(); }));
    EXPECT_EQ(gDrawn, 1);
    EXPECT_STREQ(gDrawnText, "busy");
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(gDrawn, 1) << "an unchanged text is not drawn again";
    removeEventCheckTimer();
    setStatusLineDrawer(nullptr);
}

TEST_F(StatusLineTest, SearchStatusTimerSetsItsFlagUntilRemoved) {
    setDStatusTimer(1);
    EXPECT_FALSE(dStatusDue());
    EXPECT_TRUE(waitFor(3.0, dStatusDue));
    clearDStatusDue();
    // Zero removes the timer. The flag was cleared before, so finding it still false after the
    // sleep shows that no later tick set it.
    setDStatusTimer(0);
    EXPECT_FALSE(dStatusDue());
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_FALSE(dStatusDue());
}

} // namespace
