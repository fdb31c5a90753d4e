// The program's command loop run on a real command thread while the
// headless main thread dispatches its events: output reaches the display
// buffer, questions are answered on the main thread, the Stop button ends a
// running search with its trees kept, and shutting down waits for the
// command thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/app/file_exec.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/tree_buffer.h"
#include "tests/src/common/data/data_test_environment.h"
#include "tests/src/common/parsimony/pars_fixture.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/gui_front_end.h"
#include "zek/gui/headless/headless.h"
#include "zek/io/aux_output.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

void ignoreLine(const char*) {}

const char* prompt() {
    return "vorn> ";
}

// Runs the commands of the text through the command loop.
int32_t executeText(void* arg) {
    return executeFile(nullptr, nullptr, static_cast<ResizText*>(arg));
}

std::atomic<bool> gThreadSawItself{false};

class CommandThreadProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        hlReset();
        resetDisplayBuffer();
        resetEventLayerFlags();
        reopenMainEventQueue();
        ASSERT_TRUE(env_.start(ignoreLine));
        initVornCmdTable();
        outInfo.dBufSize = kDisplayBufFactoryKB;
        ASSERT_EQ(zek_initializeOutputBuffer(), 0);
        GuiProgramHooks program{};
        program.prompt = prompt;
        installGuiFrontEnd(program);
        setOutputNumRows(40);
        zek_io.errorStop = false;
    }
    void TearDown() override {
        hlSetEventLoopHook(nullptr);
        removeGuiFrontEnd();
        zek_finalizeOutputBuffer();
        resetDisplayBuffer();
        env_.stop();
        hlReset();
    }

    // Runs commands on the command thread; the main thread waits in the
    // headless event loop meanwhile.
    int32_t run(const std::string& commands) {
        ResizText* text = createResizText(0, false);
        appendResizText(text, commands.data(), uint32_t(commands.size()));
        const int32_t result = runSecondaryThread(executeText, text);
        destroyResizText(text);
        return result;
    }

    static std::string display() {
        std::string all;
        char line[kDisplayLineMax + 1];
        for (int i = 0; i < displayLineCount(); ++i) {
            getLineFromOutputBuffer(i, line, sizeof line);
            all += std::string(line) + "\n";
        }
        return all;
    }
    static bool shown(const std::string& text) { return display().find(text) != std::string::npos; }
    static uint32_t treesInMemory() { return numTreesInBuffer(getMainTreeBuffer(activeDataInfo())); }

    DataTestEnvironment env_;
};

TEST_F(CommandThreadProgramTest, OutputOfCommandsOnTheCommandThreadReachesTheDisplay) {
    const std::string data = "#nexus\nbegin data;\n" + pars_test::randomDna(8, 40, 11, "ACGT") +
                             "hsearch;\n"
                             "showtrees;\n";
    EXPECT_EQ(run(data), 0) << display();
    EXPECT_TRUE(shown("Heuristic search completed")) << display();
    EXPECT_TRUE(shown("Tree 1 (")) << display();
    EXPECT_GT(treesInMemory(), 0u);
    EXPECT_GT(hlEventsDispatched(), 0u) << "redraws crossed to the main thread";
    EXPECT_FALSE(isSecondaryThreadActive());
    EXPECT_EQ(displayLinesSinceRedraw(), 0) << "the command thread's end redraws what is pending";
}

TEST_F(CommandThreadProgramTest, AQuestionOfACommandIsAnsweredOnTheMainThread) {
    // The tree buffer fills during the search and the user is asked whether
    // to raise Maxtrees; the answer No keeps the limit.
    hlAnswerQuery(false);
    const std::string commands = "#nexus\nbegin data;\n" + pars_test::randomDna(12, 30, 5, "ACGT?") +
                                 "set maxtrees=2 increase=prompt;\n"
                                 "hsearch nreps=3 addseq=random;\n";
    run(commands);
    ASSERT_FALSE(hlQueries().empty()) << display();
    EXPECT_EQ(hlQueries()[0].text, "Do you want to increase 'Maxtrees'?");
    EXPECT_TRUE(hlQueries()[0].scripted);
    EXPECT_EQ(treesInMemory(), 2u) << "the limit was kept";
}

TEST_F(CommandThreadProgramTest, StopEndsARunningSearchAndKeepsItsTrees) {
    static std::atomic<bool> stopped;
    stopped = false;
    hlSetEventLoopHook([] {
        // Stop once the search has started and kept a tree.
        if (!stopped && getLongOperationStatus() > 0 &&
            numTreesInBuffer(getMainTreeBuffer(activeDataInfo())) > 0) {
            hlPressStop();
            stopped = true;
        }
    });
    const std::string commands = "#nexus\nbegin data;\n" + pars_test::randomDna(40, 200, 3, "ACGT") +
                                 "hsearch addseq=random nreps=100000;\n";
    const auto started = std::chrono::steady_clock::now();
    run(commands);
    EXPECT_TRUE(stopped.load());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(2));
    EXPECT_TRUE(shown("Heuristic search aborted")) << display();
    EXPECT_GT(treesInMemory(), 0u) << "the trees found before the stop stay";
    // The program goes on: the next command runs normally.
    EXPECT_EQ(run("describetrees 1;\n"), 0) << display();
}

TEST_F(CommandThreadProgramTest, ShuttingDownWaitsForTheCommandThread) {
    static std::atomic<bool> shutDown;
    static std::atomic<bool> threadAliveAfterShutdown;
    shutDown = false;
    threadAliveAfterShutdown = true;
    hlSetEventLoopHook([] {
        if (!shutDown && getLongOperationStatus() > 0) {
            shutDown = true;
            zek_shutdownEventBridge();
            threadAliveAfterShutdown = isSecondaryThreadActive();
        }
    });
    const std::string commands = "#nexus\nbegin data;\n" + pars_test::randomDna(40, 200, 4, "ACGT") +
                                 "hsearch addseq=random nreps=100000;\n";
    run(commands);
    EXPECT_TRUE(shutDown.load());
    EXPECT_FALSE(threadAliveAfterShutdown.load()) << "shutdown returned before the command thread ended";
    EXPECT_TRUE(mainEventQueueClosed());
    EXPECT_FALSE(isSecondaryThreadActive());
}

} // namespace
