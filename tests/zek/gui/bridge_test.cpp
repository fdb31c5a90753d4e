// The bridge between a real command thread and the main thread: the command
// thread posts custom events, the headless main thread dispatches them in its
// inner event loop and replies; pausing output holds the command thread at a
// line; shutting down drops every later event and waits for the thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/window_records.h"
#include "zek/thread/command_thread.h"

namespace {

struct Seen {
    std::thread::id commandThread;
    std::thread::id functionThread;
    int32_t depth = -1;
    int32_t nestedDepth = -1;
    bool activeInside = false;
    bool onCommandThread = false;
    int queryAnswer = -1;
    int secondAnswer = -1;
    int32_t functionResult = 0;
};
Seen gSeen;
std::thread::id gMainThread;

int32_t runOnMain() {
    gSeen.functionThread = std::this_thread::get_id();
    return 7;
}

int32_t nestedRun(void*) {
    gSeen.nestedDepth = secondaryThreadDepth();
    return std::this_thread::get_id() == gSeen.commandThread ? 3 : -3;
}

class BridgeTest : public gui_test::GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        gSeen = Seen{};
        gMainThread = std::this_thread::get_id();
    }
};

WindowRef gWindow = nullptr;
MenuRef gMenu = nullptr;

TEST_F(BridgeTest, TheCommandThreadsRequestsAreAnsweredOnTheMainThread) {
    WindowRef window = gWindow =
        createWindow("old", 0, 10, 10, 100, 100, createWindowInfo(kWindowProgress, 0, nullptr));
    MenuRef menu = gMenu = createMenuNative(300, "Search");
    appendItemToMenu(menu, "Stop", 0);
    hlAnswerQuery(true);
    hlAnswerQuery(false);
    const int32_t result = runSecondaryThread(
        [](void*) -> int32_t {
            gSeen.commandThread = std::this_thread::get_id();
            gSeen.onCommandThread = inSecondaryThread();
            gSeen.depth = secondaryThreadDepth();
            gSeen.activeInside = isSecondaryThreadActive();
            // A question longer than the record shows its first 511 characters.
            gSeen.queryAnswer = userQuery(false, "%s", std::string(700, 'q').c_str()) ? 1 : 0;
            gSeen.secondAnswer = userQuery(true, "Really?") ? 1 : 0;
            gSeen.functionResult = runFunctionFromMainThread(runOnMain);
            setWindowTitle(gWindow, "new title");
            showWindowInFront(gWindow);
            setMenuItemText(gMenu, 1, "Stop search");
            return runSecondaryThread(nestedRun, nullptr) + 10;
        },
        nullptr);
    EXPECT_EQ(result, 13);
    EXPECT_NE(gSeen.commandThread, gMainThread);
    EXPECT_TRUE(gSeen.onCommandThread);
    EXPECT_EQ(gSeen.depth, 1);
    EXPECT_EQ(gSeen.nestedDepth, 2) << "a nested run calls directly on the command thread";
    EXPECT_TRUE(gSeen.activeInside);
    EXPECT_FALSE(isSecondaryThreadActive());
    EXPECT_EQ(secondaryThreadDepth(), 0);

    EXPECT_EQ(gSeen.queryAnswer, 1);
    EXPECT_EQ(gSeen.secondAnswer, 0) << "No, although Yes was the default";
    ASSERT_EQ(hlQueries().size(), 2u);
    EXPECT_TRUE(hlQueries()[1].defaultYes);
    EXPECT_EQ(hlQueries()[0].text, std::string(511, 'q'));
    EXPECT_TRUE(hlQueries()[0].scripted);
    EXPECT_EQ(gSeen.functionResult, 7);
    EXPECT_EQ(gSeen.functionThread, gMainThread);
    EXPECT_EQ(window->title, "new title");
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(hlWindows().front(), window);
    char text[256];
    EXPECT_STREQ(getMenuItemText(menu, 1, text), "Stop search");

    // On the main thread the same operations act at once and send nothing.
    const uint64_t dispatched = hlEventsDispatched();
    EXPECT_EQ(runFunctionFromMainThread(runOnMain), 7);
    setWindowTitle(window, "direct");
    EXPECT_EQ(window->title, "direct");
    EXPECT_EQ(hlEventsDispatched(), dispatched);
    EXPECT_EQ(mainThreadEventCount(), 0);
    destroyWindow(window);
}

TEST_F(BridgeTest, KindsOutsideTheTablesAndBadRecordsAreLeftAlone) {
    auto handled = [](uint32_t kind, uint32_t size) {
        unsigned char record[600] = {};
        CustomEvent* event = createCustomEvent(kind, size, size > 0 ? record : nullptr);
        const int result = handleCustomEvent(event, kind);
        destroyCustomEvent(event);
        return result;
    };
    EXPECT_EQ(handled(0, 0), 0);
    EXPECT_EQ(handled(26, 4), 0);
    EXPECT_EQ(handled(1002, 8), 0);
    // Records of the wrong size: handled, nothing done.
    EXPECT_EQ(handled(kEvUserQuery, 100), 1);
    EXPECT_EQ(handled(kEvNewMaxtrees, 3), 1);
    EXPECT_EQ(handled(kEvErrorMsg, 0), 1);
    EXPECT_TRUE(hlQueries().empty());
    EXPECT_EQ(zekHandleCustomEvent(nullptr, kEvDone), 1);

    int count = 0;
    const EventTypeSpec* types = getAppDefinedCustomEvents(&count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(types[0].eventClass, fourCharCode("ZEKC"));
    EXPECT_EQ(types[0].kind, 1001u);

    // An error handed over from the command thread is shown on the main one.
    const char* message = "Something failed.\tAn explanation.";
    ErrorRecord r{123, message};
    CustomEvent* event = createCustomEvent(kEvErrorMsg, sizeof r, &r);
    EXPECT_EQ(handleCustomEvent(event, kEvErrorMsg), 1);
    destroyCustomEvent(event);
    EXPECT_EQ(errorsShown(), std::vector<int>{123});
}

// Prints numbered lines until stopped.
std::atomic<int> gLinesPrinted{0};
int32_t printUntilStopped(void*) {
    for (int i = 0; i < 100000 && getAbortedStatus() == 0; ++i) {
        myprintf("output line %d\n", i);
        gLinesPrinted = i + 1;
    }
    return getAbortedStatus() != 0 ? 2 : 0;
}

TEST_F(BridgeTest, PausingOutputHoldsTheCommandThreadUntilResumeOrStop) {
    gLinesPrinted = 0;
    static int phase;
    static int heldAt;
    static int checks;
    phase = 0;
    checks = 0;
    hlSetEventLoopHook([] {
        if (phase == 0 && gLinesPrinted >= 50) {
            hlPressPause(true);
            phase = 1;
        } else if (phase == 1 && commandThreadWaitsOnPausedOutput()) {
            heldAt = gLinesPrinted;
            phase = 2;
        } else if (phase == 2 && ++checks == 20) {
            // Twenty turns of the loop later the thread has not moved.
            EXPECT_EQ(gLinesPrinted, heldAt);
            hlPressPause(false);
            phase = 3;
        } else if (phase == 3 && gLinesPrinted >= heldAt + 50) {
            hlPressPause(true);
            phase = 4;
        } else if (phase == 4 && commandThreadWaitsOnPausedOutput()) {
            hlPressStop(); // Stop releases the paused thread and stops it
            phase = 5;
        }
    });
    EXPECT_EQ(runOutputThread(printUntilStopped, nullptr), 2);
    EXPECT_EQ(phase, 5);
    EXPECT_GT(gLinesPrinted, heldAt + 50);
    EXPECT_LT(gLinesPrinted, 100000);
    EXPECT_FALSE(commandThreadWaitsOnPausedOutput());
    hlSetEventLoopHook(nullptr);
    // The last lines printed reached the display.
    const auto lines = displayLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "output line " + std::to_string(gLinesPrinted - 1));
}

// The bridge under load: the command thread posts events of several kinds,
// half of them waiting for their replies, until it is stopped; shutting down
// begins while it still posts.
constexpr int kEvents = 10000;
std::atomic<int> gPosted{0};
std::atomic<int> gPostedAfterStop{0};
std::atomic<int> gAnswered{0};

int32_t countOnMain() {
    return 1;
}

int32_t postUntilStopped(void*) {
    int afterStop = 0;
    for (int i = 0; i < 4 * kEvents; ++i) {
        // Once stopped, a hundred more events: they arrive after shutdown began.
        if (getAbortedStatus() != 0 && ++afterStop > 100) break;
        switch (i % 4) {
        case 0:
            showStandardCursor(); // kind 24, no reply
            break;
        case 1:
            gAnswered += runFunctionFromMainThread(countOnMain); // kind 25, waits
            break;
        case 2: {
            MaskRecord r{uint32_t(i)};
            sendCustomEventToMainThread(kEvCmdAreaItems, sizeof r, &r, false); // kind 7
            break;
        }
        default:
            forceCursorUpdate(); // kind 22, no reply
            break;
        }
        gPosted++;
        if (afterStop > 0) gPostedAfterStop++;
    }
    return 0;
}

TEST_F(BridgeTest, EventsPostedAfterShutdownBeganAreDroppedSafely) {
    gPosted = 0;
    gPostedAfterStop = 0;
    gAnswered = 0;
    static int dropped;
    static int postedAtShutdown;
    dropped = -1;
    hlSetEventLoopHook([] {
        if (dropped < 0 && gPosted >= kEvents) {
            postedAtShutdown = gPosted;
            dropped = zek_shutdownEventBridge(); // sets the interrupt flag, closes the queue, waits
            EXPECT_FALSE(isSecondaryThreadActive()) << "shutdown returns after the command thread";
        }
    });
    runSecondaryThread(postUntilStopped, nullptr);
    hlSetEventLoopHook(nullptr);
    EXPECT_GE(postedAtShutdown, kEvents);
    EXPECT_GE(dropped, 0);
    EXPECT_GE(uint64_t(gPosted), hlEventsDispatched()) << "every event dispatched was posted";
    EXPECT_EQ(gPostedAfterStop, 100);
    // What was posted before the queue closed was dispatched or dropped with it.
    EXPECT_GE(hlEventsDispatched() + uint64_t(dropped), uint64_t(postedAtShutdown));
    EXPECT_TRUE(mainEventQueueClosed());
    // After shutdown nothing reaches the queue, and nothing waits for it.
    EXPECT_FALSE(postEventToMainThread(createCustomEvent(kEvCursorUpdate, 0, nullptr)));
    EXPECT_EQ(mainThreadEventCount(), 0);
    EXPECT_EQ(runSecondaryThread([](void*) -> int32_t { return 5; }, nullptr), 1)
        << "no new command thread starts while shutting down";
}

} // namespace
