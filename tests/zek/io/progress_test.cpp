/*
 * Checks progress records: how they count, when they draw, how they answer a stop request and what
 * they put back at the end. countDraw stands in for the meter, so a value change that is worth
 * showing ends in gDrawnValues. The interrupt flag and the long-operation status are process-wide;
 * creating a record changes both, and the fixture zeroes them before and after a test.
 */
#include "zek/io/progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "zek/io/user_activity.h"

namespace {

std::atomic<int> gDraws{0};
std::atomic<int> gForeignDraws{0}; // draws from a thread other than the test's
// Set in SetUp, before a test starts its workers, so countDraw can compare against it without
// locking.
pthread_t gTestThread;
std::vector<int> gDrawnValues;

// Reads lastValueDrawn, so the record must hold the new value before its draw function is called.
// A call from another thread is counted and returns at once, because gDrawnValues is a plain
// vector that threads must not share.
void countDraw(ProgData* r) {
    gDraws++;
    if (!pthread_equal(pthread_self(), gTestThread)) {
        gForeignDraws++;
        return;
    }
    gDrawnValues.push_back(r->lastValueDrawn);
    r->started = true; // as the console meter does once it has drawn
}

class ProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gTestThread = pthread_self();
        gDraws = 0;
        gForeignDraws = 0;
        gDrawnValues.clear();
        setProgressDrawFxn(countDraw);
        setAbortedStatus(0);
        setLongOperationStatus(0);
    }
    void TearDown() override {
        setProgressDrawFxn(nullptr);
        setAbortedStatus(0);
        setLongOperationStatus(0);
    }
};

TEST_F(ProgressTest, StopRequestAnswersByStoppability) {
    struct Case {
        int flags;
        int answer;
        bool flagKept;
    };
    // A record without flags answers a stop and leaves the request raised for its callers. One
    // with kProgressNoStop goes on and clears the request.
    const Case cases[] = {{0, kProgressStop, true}, {kProgressNoStop, kProgressGoOn, false}};
    for (const Case& c : cases) {
        ProgData* p = createProgressWindow(100, c.flags, "Searching");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(incrementProgressValue(p), kProgressGoOn);
        // Raised after the record exists, since creating a record clears the flag.
        setAbortedStatus(1);
        EXPECT_EQ(incrementProgressValue(p), c.answer) << c.flags;
        EXPECT_EQ(getAbortedStatus() != 0, c.flagKept) << c.flags;
        // Raised again because the unstoppable record has just cleared it.
        setAbortedStatus(1);
        EXPECT_EQ(setProgressValue(p, 50), c.answer) << c.flags;
        // The new value is stored even when the answer is to stop.
        EXPECT_EQ(getProgressValue(p), 50);
        destroyProgressWindow(p);
        setAbortedStatus(0);
    }
}

TEST_F(ProgressTest, CreationClearsTheInterruptAndNestedRecordsRestoreTheStatus) {
    setLongOperationStatus(3);
    setAbortedStatus(1);
    // The outer record finds status 3 and sets -1 while it is open. The inner one finds -1 and
    // leaves -1 behind, and 3 comes back when the outer one is destroyed.
    ProgData* outer = createProgressWindow(10, 0, "outer");
    EXPECT_EQ(getAbortedStatus(), 0);
    EXPECT_EQ(getLongOperationStatus(), -1);
    // A record owned by the caller pairs initProgress with finishProgress; one from
    // createProgressWindow is ended by destroyProgressWindow, whose null result can be stored over
    // the old pointer.
    ProgData inner;
    ASSERT_EQ(initProgress(&inner, 10, 0, "inner", false), 0);
    EXPECT_EQ(getLongOperationStatus(), -1);
    finishProgress(&inner);
    EXPECT_EQ(getLongOperationStatus(), -1);
    finishProgress(&inner); // a second finish changes nothing
    EXPECT_EQ(getLongOperationStatus(), -1);
    EXPECT_EQ(destroyProgressWindow(outer), nullptr);
    EXPECT_EQ(getLongOperationStatus(), 3);
}

TEST_F(ProgressTest, ThreadsIncrementingAProtectedRecordReachTheSum) {
    ProgData* p = createProgressWindow(8 * 50000, 0, "shared");
    // Protection is switched on before the first worker starts. Without it two threads could read
    // the same old value, and the sum would fall short of 400000.
    setProtectedProgressValue(p);
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; t++)
        workers.emplace_back([p] {
            for (int i = 0; i < 50000; i++)
                incrementProgressValue(p);
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(getProgressValue(p), 8 * 50000);
    EXPECT_EQ(gForeignDraws, 0); // workers never draw
    destroyProgressWindow(p);
}

TEST_F(ProgressTest, DrawingFollowsVisibleChangesOnly) {
    ProgData* p = createProgressWindow(10, 0, "few steps");
    for (int i = 0; i < 10; i++)
        incrementProgressValue(p);
    // Ten steps are 10 percent each, so all are drawn. The extra parentheses keep the macro from
    // splitting its argument at the commas in the braces.
    EXPECT_EQ(gDrawnValues, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(getLastProgressValueDrawn(p), 10);
    destroyProgressWindow(p);

    gDraws = 0;
    p = createProgressWindow(1000000, 0, "many steps");
    for (int i = 0; i < 1000000; i++)
        incrementProgressValue(p);
    // A tenth of a percent of 1000000 is 1000 steps, which gives 1000 draws, with one more
    // allowed. The final value must be among them so that the meter ends full.
    EXPECT_LE(gDraws, 1001); // at most one draw per tenth of a percent
    EXPECT_GE(gDraws, 1000);
    EXPECT_EQ(getLastProgressValueDrawn(p), 1000000);
    destroyProgressWindow(p);

    gDraws = 0;
    ProgData quiet;
    initProgress(&quiet, 10, 0, "record only", false);
    for (int i = 0; i < 10; i++)
        incrementProgressValue(&quiet);
    // Hidden before the first increment, so the zero draw count below covers this record as well
    // as the one made without a window.
    hideProgressWindow(p = createProgressWindow(10, 0, "hidden"));
    for (int i = 0; i < 10; i++)
        incrementProgressValue(p);
    EXPECT_EQ(gDraws, 0);
    destroyProgressWindow(p);
    finishProgress(&quiet);
}

TEST_F(ProgressTest, ResetRestartsTheMeter) {
    ProgData* p = createProgressWindow(1, 0, "first");
    setProgressValue(p, 1);
    // Set by countDraw, so this also shows that the value was drawn before the reset.
    EXPECT_TRUE(p->started);
    resetProgressWindow(p, 4, "second");
    EXPECT_EQ(getProgressValue(p), 0);
    EXPECT_EQ(getMaxProgress(p), 4);
    EXPECT_STREQ(getProgressTitle(p), "second");
    EXPECT_FALSE(p->started);
    // -1 means nothing has been drawn since the reset; 0 would be taken for a drawn value.
    EXPECT_EQ(getLastProgressValueDrawn(p), -1);
    setProgressValue(p, 2);
    EXPECT_EQ(getLastProgressValueDrawn(p), 2);
    destroyProgressWindow(p);
}

TEST_F(ProgressTest, NullRecordsAreAccepted) {
    EXPECT_EQ(setProgressValue(nullptr, 3), kProgressGoOn);
    EXPECT_EQ(incrementProgressValue(nullptr), kProgressGoOn);
    EXPECT_EQ(getMaxProgress(nullptr), -1);
    EXPECT_EQ(getLastProgressValueDrawn(nullptr), -1);
    EXPECT_EQ(getProgressTitle(nullptr), nullptr);
    // Null is an error for initProgress, which has nothing to fill; the other calls treat it as no
    // record and do nothing, so a caller without a record can run on.
    EXPECT_EQ(initProgress(nullptr, 1, 0, nullptr, true), 1);
    finishProgress(nullptr);
    hideProgressWindow(nullptr);
    resetProgressWindow(nullptr, 5, "x");
    clearProgressData(nullptr);
    EXPECT_EQ(destroyProgressWindow(nullptr), nullptr);
}

} // namespace
