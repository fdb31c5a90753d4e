// The general commands read from an executed text: their arguments, their
// messages and their results.
#include <gtest/gtest.h>

#include "zek/io/text_input.h"

#include <string>
#include <vector>

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/option_decls.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Every line the output engine emits during a test, in order, with its newline removed. Lines pile
// up across commands, so a test that checks one command after another clears the vector in
// between.
std::vector<std::string> gLines;

// Only one trailing newline is dropped, so a blank output line is kept as an empty string and
// still counts as a line.
void captureLine(const char* line) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    gLines.push_back(s);
}

class GeneralCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Log, message and output state is global, so it is reset here before the sink and line
        // length are set, and again in TearDown to leave nothing for the next test.
        resetLogFile();
        resetMessages();
        resetOutputEngine();
        setOutputLineSink(captureLine);
        // hasLine compares whole lines, so the widest setting keeps long messages such as error
        // 921 from being wrapped into several.
        setOutputLineLength(kMaxOutputLineLength);
        init_zek_io(myprintf, errorMsg, warningMsg);
        zek_initializeParser(1);
        ASSERT_EQ(zek_initializeCmdOptions(), 0);
        installOptionDeclarations();
        initVornCmdTable();
        // Cleared last, so anything printed during the setup steps does not count as output of the
        // command under test.
        gLines.clear();
    }
    void TearDown() override {
        closeInput();
        zek_finalizeCmdOptions();
        resetLogFile();
        resetMessages();
        resetOutputEngine();
    }

    // Makes text the active input, as an executed file's text.
    void open(const std::string& text) { ASSERT_TRUE(textInput_.open(text)); }
    void closeInput() { textInput_.close(); }
    // The next token left in the input, or "<end>".
    static std::string rest() {
        // Reading consumes the token: a second call would return the one after it. A negative
        // result from readToken means the input is used up.
        char token[64];
        return readToken(token, sizeof token) < 0 ? "<end>" : token;
    }
    // Exact comparison of the full line, so leading blanks matter, as in " Active data file:
    // (none)".
    static bool hasLine(const std::string& line) {
        for (const auto& l : gLines)
            if (l == line) return true;
        return false;
    }
    static std::string allLines() {
        std::string all;
        for (const auto& l : gLines)
            all += l + "\n";
        return all;
    }

    TextInput textInput_;
};

TEST_F(GeneralCommandsTest, ResetTakesStartupOrFactory) {
    struct Case {
        const char* input;
        int result;
        bool factoryMessage;
        bool error921;
    } cases[] = {
        {";", 0, false, false}, // start-up values: silent on the console
        {"startup;", 0, false, false},
        {"Fact;", 0, true, false}, // values match by unique prefix
        {"factory;", 0, true, false},
        {"bogus;", 1, false, true},
        {"factory next;", 1, false, false}, // the closing ";" must follow
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        gLines.clear();
        open(c.input);
        EXPECT_EQ(doResetCmd(), c.result);
        EXPECT_EQ(hasLine("All options have been set to factory defaults."), c.factoryMessage) << allLines();
        // Checked for every case, not just the bad word: "factory next;" also returns 1 but must
        // not produce error 921, since its option was valid and only the end was wrong.
        EXPECT_EQ(hasLine("Error(#921): The only valid options for the Reset command are 'startup' and "
                          "'factory'."),
                  c.error921)
            << allLines();
    }
}

TEST_F(GeneralCommandsTest, CommandsWithoutOptionsNeedTheirSemicolon) {
    const CmdHandler handlers[] = {doFactoryCmd, doTimeCmd, showFileStatus};
    for (CmdHandler handler : handlers) {
        SCOPED_TRACE(commandName(handler));
        // The handler must consume the semicolon and nothing after it, or the following command
        // would lose its first word.
        open(";next");
        EXPECT_EQ(handler(), 0);
        EXPECT_EQ(rest(), "next");
        open("extra;");
        EXPECT_EQ(handler(), 1);
    }
}

TEST_F(GeneralCommandsTest, FileStatusShowsTheLogOnlyWhileLogging) {
    // A name alone does not make an active log. No log is opened here, so the status must still
    // say "(none)" although the name is filled in.
    copyPathname("/somewhere/x.log", logFile.name);
    open(";");
    EXPECT_EQ(showFileStatus(), 0);
    EXPECT_TRUE(hasLine("Current file status:")) << allLines();
    EXPECT_TRUE(hasLine(" Active data file: (none)")) << allLines();
    EXPECT_TRUE(hasLine("         Log file: (none)")) << allLines();
    EXPECT_TRUE(hasLine("Default tree file: (none)")) << allLines();
}

TEST_F(GeneralCommandsTest, LeaveEndsTheExecutedTextWithoutReadingFurther) {
    open("; time;");
    ASSERT_TRUE(inBatchInputMode());
    // The "time;" behind the semicolon is dropped with the rest of the text, because Leave ends
    // the batch input instead of letting the loop read on.
    EXPECT_EQ(doLeaveCmd(), 0);
    EXPECT_FALSE(inBatchInputMode());
    EXPECT_TRUE(hasLine("Processing of file \"stdin\" terminated by \"Leave\" command.")) << allLines();
    // Typed (no file executed): nothing to leave.
    gLines.clear();
    EXPECT_EQ(doLeaveCmd(), 0);
    EXPECT_TRUE(gLines.empty()) << allLines();
}

TEST_F(GeneralCommandsTest, SetAndPSetParseTheirOptions) {
    open("?;");
    EXPECT_EQ(doSetCmd(), 1); // a usage request is answered, not an error
    open("noSuchOption=1;");
    EXPECT_EQ(doSetCmd(), 1);
    EXPECT_FALSE(gLines.empty());
    // With no options, just the semicolon is taken and the call succeeds, leaving "time" as the
    // next command.
    open(";time");
    EXPECT_EQ(doSetCmd(), 0);
    EXPECT_EQ(rest(), "time");
    open(";time");
    EXPECT_EQ(doPsetCmd(), 0);
    EXPECT_EQ(rest(), "time");
}

TEST_F(GeneralCommandsTest, QuitCheckParsesTheQuitOptionsUntilConfirmed) {
    // The refused request has to come first: a confirmation outlasts the call that gave it, and
    // after that a bad option would no longer be read at all.
    open("noSuchOption;");
    EXPECT_FALSE(okToQuit(1));
    open("warnTSave=no;time");
    EXPECT_TRUE(okToQuit(1));
    EXPECT_EQ(rest(), "time");
    // Once confirmed, later requests do not read or ask anything.
    open("noSuchOption;");
    EXPECT_TRUE(okToQuit(1));
    EXPECT_EQ(rest(), "noSuchOption");
}

TEST_F(GeneralCommandsTest, EditIsRefusedInsideAnExecutedFile) {
    // Text opened through the fixture counts as an executed file, which is enough for the refusal.
    open("x.txt;");
    EXPECT_EQ(doEditCmd(), 1);
    EXPECT_TRUE(hasLine("Error(#209): The \"Edit\" command may only be issued from the command-line."))
        << allLines();
}

} // namespace
