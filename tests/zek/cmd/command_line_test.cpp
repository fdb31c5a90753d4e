// The command line: completing and echoing a typed line, handing it to the
// executor, and the history with recall.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zek/cmd/command_line.h"
#include "zek/console/console_io.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"

namespace {

// Filled through captureLine, the sink SetUp installs. SetUp empties it, but a test that runs
// several lines has to clear it itself before each one.
std::vector<std::string> gLines;    // output lines
// One entry per executor call, so its size also tells whether the executor was called at all.
std::vector<std::string> gExecuted; // what the executor read from the buffer

// Drops a single trailing newline so that expectations can be written as bare text: "a\n" is
// stored as "a", and a bare "\n" as an empty string.
void captureLine(const char* line) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    gLines.push_back(s);
}

// Installed as the executor. It drains the command line buffer until the reader returns a negative
// value, so the recorded text is what executeCmdLine left there, including any semicolon it added.
int readWholeLine() {
    std::string text;
    for (int c = readCharFromCmdLineBuffer(); c >= 0; c = readCharFromCmdLineBuffer())
        text.push_back(char(c));
    gExecuted.push_back(text);
    return 0;
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetOutputEngine();
        setOutputLineSink(captureLine);
        init_zek_io(myprintf, nullptr, nullptr);
        setConsolePromptText("vorn> ");
        FrontEnd console{};
        console.prompt = getUserPrompt; // the echoed line shows the console's prompt
        setFrontEnd(console);
        gLines.clear();
        gExecuted.clear();
        // The buffer is allocated before the history is initialized, and TearDown releases the two
        // in the opposite order.
        ASSERT_EQ(allocCmdLine(), 0);
        ASSERT_EQ(zek_initializeCmdRecall(), 0);
        zek_setExecCmdFxn(readWholeLine);
    }
    void TearDown() override {
        // The front end and the executor are global, so both are put back to empty values to keep
        // one test's hooks out of the next.
        setFrontEnd(FrontEnd{});
        zek_setExecCmdFxn(nullptr);
        zek_finalizeCmdRecall();
        freeCmdLine();
        resetOutputEngine();
    }

    // Types text into the line and executes it.
    static int type(const std::string& text) {
        // The false leaves the text without a semicolon, so completing it is left to
        // executeCmdLine. The change notice then marks the line as edited; without it a line
        // counts as recalled text and is not added to the history.
        stuffCmdLineText(text.c_str(), int(text.size()), false);
        afterCmdLineTextChange();
        return executeCmdLine();
    }
};

TEST_F(CommandLineTest, TypedLineIsCompletedEchoedAndExecuted) {
    struct Case {
        const char* typed;
        const char* executed;
    } cases[] = {
        {"time", "time;"},
        {"  time;  ", "time;"},
        {"!ls -l", "!ls -l"}, // a shell command takes the whole line
        {"  !echo a;b", "!echo a;b"},
        {"log file=x.log", "log file=x.log;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        gLines.clear();
        gExecuted.clear();
        EXPECT_EQ(type(c.typed), 0);
        ASSERT_EQ(gExecuted.size(), 1u);
        EXPECT_EQ(gExecuted[0], c.executed);
        // The echo only has to be among the output lines; its position is not fixed.
        EXPECT_NE(std::find(gLines.begin(), gLines.end(), std::string("vorn> ") + c.executed), gLines.end());
    }
}

TEST_F(CommandLineTest, EmptyLineRunsNothingAndLongLineIsCut) {
    // A blank line still counts as success, though it reaches neither the executor nor the
    // history.
    EXPECT_EQ(type("   "), 0);
    EXPECT_TRUE(gExecuted.empty());
    EXPECT_EQ(cmdHistoryCount(), 0);

    std::string longLine(300, 'x');
    EXPECT_EQ(type(longLine), 0);
    ASSERT_EQ(gExecuted.size(), 1u);
    // Of the 300 characters 253 are kept and the semicolon is added after the cut, which gives 254
    // characters in all. A cut line therefore still ends as a complete command.
    EXPECT_EQ(gExecuted[0], std::string(253, 'x') + ";");
}

TEST_F(CommandLineTest, ExecutorResultIsReturned) {
    zek_setExecCmdFxn([]() { return 2; });
    EXPECT_EQ(type("hsearch"), 2);
    zek_setExecCmdFxn(nullptr);
    EXPECT_EQ(type("hsearch"), 1); // no executor installed
}

TEST_F(CommandLineTest, RecallWalksBackFromTheLineJustExecuted) {
    type("one");
    type("two");
    type("three");
    ASSERT_EQ(cmdHistoryCount(), 3);
    // The first request shows the line just executed, then older ones.
    EXPECT_STREQ(showPrevCmdString(), "three;");
    EXPECT_STREQ(showPrevCmdString(), "two;");
    EXPECT_STREQ(showPrevCmdString(), "one;");
    EXPECT_STREQ(showNextCmdString(), "two;");
    // Indexes count from the newest entry: with three entries 0 is "three;", 2 is "one;", and 3 is
    // past the end and gives null.
    EXPECT_STREQ(setCurrentCmdFromIndex(0), "three;");
    EXPECT_STREQ(setCurrentCmdFromIndex(2), "one;");
    EXPECT_EQ(setCurrentCmdFromIndex(3), nullptr);
}

TEST_F(CommandLineTest, UnchangedRecalledLineIsNotRecordedAgain) {
    type("one");
    type("two");
    EXPECT_STREQ(showPrevCmdString(), "two;");
    EXPECT_STREQ(showPrevCmdString(), "one;");
    // There is no change notice here, so the line still counts as the recalled entry and the count
    // stays at 2.
    EXPECT_EQ(executeCmdLine(), 0); // run as recalled
    EXPECT_EQ(gExecuted.back(), "one;");
    EXPECT_EQ(cmdHistoryCount(), 2);

    // The entry that ran stays current; before the oldest comes the newest.
    EXPECT_STREQ(showPrevCmdString(), "one;");
    EXPECT_STREQ(showPrevCmdString(), "two;");
    // A length of -1 takes the text up to its terminator. The change notice that follows is what
    // makes this line a third entry, although it began as a recalled one.
    stuffCmdLineText("two x;", -1, false); // edited before running
    afterCmdLineTextChange();
    EXPECT_EQ(executeCmdLine(), 0);
    EXPECT_EQ(cmdHistoryCount(), 3);
    EXPECT_STREQ(showPrevCmdString(), "two x;");
}

TEST_F(CommandLineTest, DeletingEntries) {
    type("one");
    type("two");
    EXPECT_STREQ(showPrevCmdString(), "two;");
    EXPECT_STREQ(deleteCurrentCmdString(), "one;"); // the entry now current is shown
    EXPECT_EQ(cmdHistoryCount(), 1);
    // Deleting the last entry leaves nothing to show, so the result is null and the line buffer is
    // emptied as well.
    EXPECT_EQ(deleteCurrentCmdString(), nullptr);
    EXPECT_EQ(cmdHistoryCount(), 0);
    EXPECT_STREQ(getCmdLineBufferText(), "");
    EXPECT_EQ(showPrevCmdString(), nullptr);

    type("three");
    EXPECT_STREQ(showPrevCmdString(), "three;");
    deleteAllCmdStrings();
    EXPECT_EQ(cmdHistoryCount(), 0);
    EXPECT_STREQ(getCmdLineBufferText(), ""); // the recalled entry is cleared too
    // With an empty history the next position stays at 0.
    EXPECT_EQ(nextCmdHistoryPos(0), 0u);
}

TEST_F(CommandLineTest, StuffedTextIsLimitedAndMayGetASemicolon) {
    stuffCmdLineText("abc", -1, true);
    EXPECT_STREQ(getCmdLineBufferText(), "abc;");
    // The semicolon is added only where the text does not already end in one.
    stuffCmdLineText("abc;", -1, true);
    EXPECT_STREQ(getCmdLineBufferText(), "abc;");
    std::string full(400, 'y');
    stuffCmdLineText(full.c_str(), -1, true);
    EXPECT_EQ(std::string(getCmdLineBufferText()), std::string(253, 'y') + ";");
    EXPECT_EQ(readCharFromCmdLineBuffer(), 'y');
    decrementCmdLineBufferPos();
    EXPECT_EQ(readCharFromCmdLineBuffer(), 'y');
    flushCmdLineBuffer();
    EXPECT_EQ(readCharFromCmdLineBuffer(), -1);
}

} // namespace
