// The console form of the command thread: every run is a direct call on the
// calling thread, with the nesting depth and the output-active count kept.
#include <gtest/gtest.h>

#include <thread>

#include "zek/io/output.h"
#include "zek/thread/command_thread.h"

namespace {

// Written by the callbacks while they run and read by the test afterwards. The depths start at -1
// so that a callback that never ran is not taken for depth 0.
struct Seen {
    int32_t depth = -1;
    int32_t nestedDepth = -1;
    bool outputActive = false;
    bool threadedOutput = false;
    std::thread::id thread;
};

int32_t nested(void* arg) {
    static_cast<Seen*>(arg)->nestedDepth = secondaryThreadDepth();
    return 7;
}

// Records the state as seen from inside a run, then starts a second run from within the first. The
// result 7 + 1 = 8 shows that return values pass through both levels.
int32_t outer(void* arg) {
    Seen* seen = static_cast<Seen*>(arg);
    seen->depth = secondaryThreadDepth();
    seen->outputActive = activeOutputInProgress();
    seen->threadedOutput = threadedOutputInProgress();
    seen->thread = std::this_thread::get_id();
    return runSecondaryThread(nested, arg) + 1;
}

// The output state is global, so it is reset on both sides of a test and no count carries over.
class CommandThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { resetOutputEngine(); }
    void TearDown() override { resetOutputEngine(); }
};

TEST_F(CommandThreadTest, RunsOnTheCallingThreadAndNests) {
    Seen seen;
    EXPECT_EQ(runSecondaryThread(outer, &seen), 8);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    // The depth counts runs in progress: 1 in outer, 2 in nested, and 0 again once both have
    // returned.
    EXPECT_EQ(seen.depth, 1);
    EXPECT_EQ(seen.nestedDepth, 2);
    EXPECT_FALSE(seen.outputActive);
    EXPECT_FALSE(seen.threadedOutput);
    EXPECT_EQ(secondaryThreadDepth(), 0);
    EXPECT_FALSE(inSecondaryThread());
    EXPECT_FALSE(isSecondaryThreadActive());
}

TEST_F(CommandThreadTest, OutputRunMarksOutputActiveOnlyWhileItRuns) {
    Seen seen;
    EXPECT_EQ(runOutputThread(outer, &seen), 8);
    // These flags were sampled inside outer; the direct calls below must find them cleared.
    EXPECT_TRUE(seen.outputActive);
    EXPECT_TRUE(seen.threadedOutput);
    EXPECT_FALSE(activeOutputInProgress());
    EXPECT_FALSE(threadedOutputInProgress());
    EXPECT_EQ(secondaryThreadDepth(), 0);
}

TEST_F(CommandThreadTest, MissingFunctionFailsWithoutRunning) {
    // A null function gives 1 and must leave the depth count balanced.
    EXPECT_EQ(runSecondaryThread(nullptr, nullptr), 1);
    EXPECT_EQ(secondaryThreadDepth(), 0);
    EXPECT_EQ(runFunctionFromMainThread([]() -> int32_t { return 42; }), 42);
}

} // namespace
