// Console forms of the engine's questions, as answered in default mode (-n).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zek/console/console_prompts.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

std::vector<std::string> gLines;

// Drops one trailing newline, so a test can compare a line with a plain string; a bare newline is
// kept as an empty entry.
void captureLine(const char* line) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    gLines.push_back(s);
}

class ConsolePromptsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLogFile();
        resetOutputEngine();
        setOutputLineSink(captureLine);
        init_zek_io(myprintf, nullptr, nullptr);
        // Default mode is global state: it lets the questions return without input, and TearDown
        // has to turn it off again or later tests would run with it.
        setDefaultMode(1);
        gLines.clear();
    }
    void TearDown() override {
        setDefaultMode(0);
        resetLogFile();
        resetOutputEngine();
    }
};

TEST_F(ConsolePromptsTest, ExistingLogIsReplacedByDefault) {
    // Both flags start false, so a true replace flag afterwards can only come from the question's
    // default answer.
    logFile.replace = false;
    logFile.append = false;
    EXPECT_EQ(queryLogFileAction("/tmp/some/x.log"), 0);
    EXPECT_TRUE(logFile.replace);
    EXPECT_FALSE(logFile.append);
}

TEST_F(ConsolePromptsTest, IgnoredCommandNote) {
    noteIgnoredGUICommand("TaxColor");
    ASSERT_FALSE(gLines.empty());
    // The search compares whole lines, so it depends on captureLine having removed the newline.
    EXPECT_NE(
        std::find(gLines.begin(), gLines.end(), "Note: \"TaxColor\" command is ignored in non-GUI versions."),
        gLines.end());
}

} // namespace
