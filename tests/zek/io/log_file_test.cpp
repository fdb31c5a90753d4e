/*
 * Opens, writes, flushes and closes a log in a temporary directory, then compares the bytes on
 * disk with the screen lines captured in gLines. A test fills in the global logFile options first,
 * then calls openLogFile directly or goes through finishLogCommandHandling, which picks between
 * opening, stopping, asking and just reporting. Small hooks replace the banner writer and the
 * alert dialog, so the chosen open mode and any question asked can be read back. Because logFile
 * outlives a test, it is reset before the temporary files are removed.
 */
#include "zek/io/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zek/io/output_capture.h"
#include "zek/io/file_names.h"
#include "zek/io/user_activity.h"

namespace {

using output_test::gLines;
using output_test::OutputFixture;
using Lines = std::vector<std::string>;

// Reads through a handle of its own, so it sees just what the log has already flushed; the
// buffering test depends on that. A file that cannot be opened gives an empty string, the same as
// an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Puts the open mode into the file itself, where tests can read it back. The blank line that
// follows the banner in the expected texts is not written here but comes from the output engine.
void testBanner(FILE* log, int appending) {
    std::fprintf(log, "BANNER appending=%d\n", appending);
}

// What answerAlert returns as the chosen button. SetUp clears the alert count but not this answer,
// so a test that expects a question sets it first.
int gAlertAnswer = 0;
int gAlerts = 0;
std::string gAlertMessage;
int answerAlert(int, const char* message, const char*, const char*, const char*, const char*, const char*,
                int, int) {
    gAlerts++;
    gAlertMessage = message;
    return gAlertAnswer;
}

class LogFileTest : public OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/vorn_logtest_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/out.log";
        LogHooks hooks = {};
        hooks.writeBanner = testBanner;
        setLogHooks(hooks);
        UserActivityFrontEnd fe = {};
        fe.standardAlert = answerAlert;
        setUserActivityFrontEnd(fe);
        gAlerts = 0;
        setDefaultMode(0);
    }
    void TearDown() override {
        resetLogFile();
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        // rmdir removes nothing but an empty directory, so both names a test may have created go
        // first. Removing one that does not exist simply fails, and the result is ignored.
        std::remove(path_.c_str());
        std::remove((dir_ + "/other.log").c_str());
        rmdir(dir_.c_str());
        OutputFixture::TearDown();
    }
    void useName(const std::string& path) { copyPathname(path.c_str(), logFile.name); }
    // Resets the per-command options, as the Log command does before parsing.
    void newCommand() {
        // flushLog carries over from one command to the next, so its old value is saved before the
        // command can change it.
        logFile.savedFlushLog = logFile.flushLog;
        logFile.fileGiven = logFile.start = logFile.append = logFile.replace = false;
        gLogStop = false;
    }
    std::string dir_;
    std::string path_;
};

// Both cases start from a file holding "old line". Replacing loses that line and the banner comes
// first; appending keeps it ahead of the banner.
TEST_F(LogFileTest, ReplaceOrAppendToAnExistingFile) {
    struct Case {
        bool append;
        std::string want;
        const char* announced;
    } cases[] = {
        {false, "BANNER appending=0\n\nhello\n", "."},
        {true, "old line\nBANNER appending=1\n\nhello\n", " (appending)."},
    };
    for (const Case& c : cases) {
        writeFile(path_, "old line\n");
        gLines.clear();
        useName(path_);
        logFile.replace = !c.append;
        logFile.append = c.append;
        ASSERT_EQ(openLogFile(false), 0);
        EXPECT_TRUE(loggingOutput());
        EXPECT_EQ(logFile.lastAppend, c.append);
        myputs("hello\n");
        EXPECT_EQ(closeLogFile(true), 0);
        EXPECT_FALSE(loggingOutput());
        EXPECT_EQ(readFile(path_), c.want);
        // The announcement reaches the screen but not the log.
        ASSERT_GE(gLines.size(), 2u);
        // Index 1, because a blank line precedes the announcement.
        EXPECT_EQ(gLines[1], "Logging output to file \"" + path_ + "\"" + c.announced);
    }
}

TEST_F(LogFileTest, LogReceivesTranslatedDrawingCodes) {
    struct Case {
        bool semiGraph;
        std::string want;
    } cases[] = {
        {false, "--#? |\n"},
        {true, "\xE2\x94\x80\xE2\x94\x80\xE2\x97\x8F\xA9 \xE2\x94\x82\n"},
    };
    // With no banner hook installed, the file holds nothing but the text printed by the test, so
    // it can be compared whole.
    setLogHooks(LogHooks{});
    for (const Case& c : cases) {
        useName(path_);
        logFile.replace = true;
        ASSERT_EQ(openLogFile(false), 0);
        // The announcement leaves a request for a blank line behind it. Without this cancel, the
        // file would begin with an empty line.
        cancelBlankLine();
        setOutputUpAscii(c.semiGraph);
        setOutputTranslation(true);
        myputs("\xDC\xDC\xE3\xA9 \xDD\n");
        setOutputTranslation(false);
        closeLogFile(true);
        EXPECT_EQ(readFile(path_), c.want) << c.semiGraph;
    }
}

// The log receives text after the output gate, not before it: an open log does not save text that
// is printed while the gate is closed.
TEST_F(LogFileTest, TextDiscardedBeforeTheConsoleIsSetUpNeverReachesTheLog) {
    setLogHooks(LogHooks{});
    useName(path_);
    logFile.replace = true;
    ASSERT_EQ(openLogFile(false), 0);
    cancelBlankLine();
    myputs("kept 1\n");
    setOutputLineSink(nullptr); // gate closed: no sink, no window rows
    myputs("lost\n");
    errorMsg(3, "lost error");
    setOutputLineSink(output_test::captureLine);
    myputs("kept 2\n");
    closeLogFile(true);
    // Only the lost error's request for a blank line after it survives.
    EXPECT_EQ(readFile(path_), "kept 1\n\nkept 2\n");
}

TEST_F(LogFileTest, FlushEveryLineOnlyWithFlushLog) {
    setLogHooks(LogHooks{});
    useName(path_);
    logFile.replace = true;
    ASSERT_EQ(openLogFile(false), 0);
    cancelBlankLine();
    myputs("buffered\n");
    EXPECT_EQ(readFile(path_), ""); // held until the next flush time
    flushOutputFiles();
    EXPECT_EQ(readFile(path_), "buffered\n");

    // The option changes while the log is open, so doFlushParm has to follow. After it, a line is
    // on disk as soon as myputs returns, with no call to flushOutputFiles.
    logFile.flushLog = true;
    doFlushParm(false);
    myputs("at once\n");
    EXPECT_EQ(readFile(path_), "buffered\nat once\n");
    closeLogFile(true);
}

TEST_F(LogFileTest, WriteErrorClosesTheLogAndOutputContinues) {
    setLogHooks(LogHooks{});
    // On Linux this device opens normally but fails writes with a "no space" error, so the failure
    // comes from the first flushed line and not from opening.
    useName("/dev/full");
    logFile.append = true;
    // Without a flush after the line, the text would sit in the buffer and the error would not
    // show until later.
    logFile.flushLog = true;
    ASSERT_EQ(openLogFile(false), 0);
    gLines.clear();
    myputs("cannot be written\n");
    EXPECT_FALSE(loggingOutput());
    myputs("still on screen\n");
    // The lines are joined so the messages can be searched for by order and not by index. If the
    // first search fails, the second starts at npos and fails too, without reading out of range.
    std::string all;
    for (const std::string& l : gLines)
        all += l + "\n";
    EXPECT_NE(all.find("cannot be written\n"), std::string::npos);
    size_t closed = all.find("Logging of output to file \"/dev/full\" discontinued.");
    EXPECT_NE(closed, std::string::npos) << all;
    EXPECT_NE(all.find("Error(#", closed), std::string::npos) << all; // the close reports the I/O error
    EXPECT_EQ(gLines.back(), "still on screen");
}

TEST_F(LogFileTest, StatusMessagesWhenNothingIsOpened) {
    struct Case {
        bool stop;
        bool flushLog;
        const char* want;
    } cases[] = {
        {true, false, "Log file status not changed (no log file open)."},
        {false, true, "Flushing of log file after each line enabled (but no log file is currently open)"},
    };
    for (const Case& c : cases) {
        // Clears the flags of the previous case and saves flushLog as false, so in the second case
        // the saved and current values differ when the handler runs.
        newCommand();
        gLogStop = c.stop;
        logFile.flushLog = c.flushLog;
        gLines.clear();
        EXPECT_EQ(finishLogCommandHandling(), 0);
        EXPECT_EQ(gLines, (Lines{"", c.want}));
        EXPECT_FALSE(loggingOutput());
    }
}

TEST_F(LogFileTest, ReplaceAndAppendTogetherReplace) {
    writeFile(path_, "old\n");
    newCommand();
    useName(path_);
    logFile.fileGiven = true;
    logFile.replace = logFile.append = true;
    ASSERT_EQ(finishLogCommandHandling(), 0);
    // Naming either option settles what to do with the existing file, so no question is asked;
    // with both given, replace wins.
    EXPECT_EQ(gAlerts, 0);
    closeLogFile(true);
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means "begins with".
    EXPECT_EQ(readFile(path_).rfind("BANNER appending=0\n", 0), 0u);
}

// Neither replace nor append is given for an existing file, so the handler has to ask. On Cancel
// the first log must stay open under its own name and the existing file must stay untouched.
TEST_F(LogFileTest, ExistingFileAsksAndCancelKeepsThePreviousLog) {
    std::string other = dir_ + "/other.log";
    useName(other);
    logFile.replace = true;
    ASSERT_EQ(openLogFile(false), 0);

    writeFile(path_, "keep me\n");
    newCommand();
    // The handler takes this buffer over: on Cancel it restores the old name from it, and the
    // pointer is null afterwards.
    logFile.prevName = allocPathnameBuffer();
    copyPathname(other.c_str(), logFile.prevName);
    useName(path_);
    logFile.fileGiven = true;
    gAlertAnswer = 2; // Cancel
    EXPECT_EQ(finishLogCommandHandling(), 2);
    EXPECT_EQ(gAlerts, 1);
    EXPECT_EQ(gAlertMessage, "The file \"" + path_ + "\" already exists.");
    EXPECT_TRUE(loggingOutput());
    EXPECT_STREQ(logFile.name, other.c_str());
    EXPECT_EQ(logFile.prevName, nullptr);
    EXPECT_EQ(readFile(path_), "keep me\n");

    newCommand();
    useName(path_);
    logFile.fileGiven = true;
    // The answer takes the place of the missing option: lastAppend becomes true although the
    // command did not set append.
    gAlertAnswer = 3; // Append
    EXPECT_EQ(finishLogCommandHandling(), 0);
    EXPECT_TRUE(logFile.lastAppend);
    closeLogFile(true);
    EXPECT_EQ(readFile(path_).rfind("keep me\nBANNER appending=1\n", 0), 0u);
}

TEST_F(LogFileTest, OpeningAnotherLogNamesTheOneDiscontinued) {
    std::string other = dir_ + "/other.log";
    useName(other);
    logFile.replace = true;
    ASSERT_EQ(openLogFile(false), 0);

    newCommand();
    useName(path_);
    logFile.fileGiven = true;
    gLines.clear();
    ASSERT_EQ(finishLogCommandHandling(), 0);
    ASSERT_GE(gLines.size(), 4u);
    // Fixed indexes work because the messages stay on one line: with a 34-character path this one
    // has 27 + 34 + 15 = 76 characters, under the default 100 columns.
    EXPECT_EQ(gLines[1], "Logging of output to file \"" + other + "\" discontinued.");
    EXPECT_EQ(gLines[3], "Logging output to file \"" + path_ + "\".");
    closeLogFile(true);
}

TEST_F(LogFileTest, StartAfterStopReopensTheWayThePreviousLogWasOpened) {
    newCommand();
    useName(path_);
    logFile.fileGiven = true;
    logFile.append = true;
    ASSERT_EQ(finishLogCommandHandling(), 0);
    myputs("first run\n");

    newCommand();
    gLogStop = true;
    ASSERT_EQ(finishLogCommandHandling(), 0);
    EXPECT_FALSE(loggingOutput());
    EXPECT_EQ(gLines.back(), "Logging of output to file \"" + path_ + "\" discontinued.");

    newCommand();
    logFile.start = true;
    ASSERT_EQ(finishLogCommandHandling(), 0);
    // The command gave neither mode, so append was filled in from the way the earlier log was
    // opened.
    EXPECT_TRUE(logFile.append);
    myputs("second run\n");
    closeLogFile(true);
    std::string log = readFile(path_);
    EXPECT_NE(log.find("first run\n"), std::string::npos);
    // The first banner is followed by "first run", so this match can come from the reopened log
    // alone.
    EXPECT_NE(log.find("BANNER appending=1\n\nsecond run\n"), std::string::npos) << log;
}

// The default keeps the directory and swaps the extension, .nex for .log. Once gLogUserNamed is
// set, a new data file no longer changes the name.
TEST_F(LogFileTest, DefaultNameFollowsTheDataFileUntilTheUserNamesOne) {
    setDataFileName(nullptr);
    setDefaultLogFileName();
    EXPECT_STREQ(logFile.name, "untitled.log");

    static char data[kPathnameBufferSize] = "/data/primates.nex";
    setDataFileName(data);
    setDefaultLogFileName();
    EXPECT_STREQ(logFile.name, "/data/primates.log");

    gLogUserNamed = true;
    static char other[kPathnameBufferSize] = "/data/birds.nex";
    setDataFileName(other);
    setDefaultLogFileName();
    EXPECT_STREQ(logFile.name, "/data/primates.log");
    // Drops the data file name so that it does not carry over into later tests.
    setDataFileName(nullptr);
}

} // namespace
