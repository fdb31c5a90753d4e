// Runs the vorn program for the general commands whose effects only a whole
// process shows: the log file the Log command writes, the question about an
// existing log, and the outside editor of Edit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    int status;
    std::string out;
};

class GeneralCommandsProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-general-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs vorn in the scratch folder (also HOME) with env settings, options
    // and standard input.
    ProcessRun run(const std::string& env, const std::string& args, const std::string& input) {
        write("stdin.txt", input);
        std::string cmd = "cd '" + dir_ + "' && HOME='" + dir_ + "' " + env + " '" VORN_BINARY "' " + args +
                          " < stdin.txt 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        int status = pclose(p);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
    std::string read(const std::string& name) {
        std::ifstream f(dir_ + "/" + name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    static bool has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }

    std::string dir_;
};

TEST_F(GeneralCommandsProgramTest, LogHoldsTheOutputBetweenStartAndStop) {
    ProcessRun r = run("", "-n",
                       "time;\n"
                       "log file=x.log;\n"
                       "!echo from the shell;\n"
                       "fstatus;\n"
                       "log stop;\n"
                       "pwd;\n"
                       "quit;\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "Logging output to file \"~/x.log\".")) << r.out;
    EXPECT_TRUE(has(r.out, "Logging of output to file \"" + dir_ + "/x.log\" discontinued.")) << r.out;

    std::string log = read("x.log");
    EXPECT_TRUE(has(log, "V O R N")) << log;        // a new log starts with the banner
    EXPECT_TRUE(has(log, "from the shell")) << log; // shell output goes through the output layer
    EXPECT_TRUE(has(log, "Log file: " + dir_ + "/x.log")) << log; // logged while logging
    EXPECT_FALSE(has(log, "Current date and time")) << log;       // before the log
    EXPECT_FALSE(has(log, "Current directory")) << log;           // after the stop
    EXPECT_FALSE(has(log, "Logging output to file")) << log;      // the announcement is not logged
}

TEST_F(GeneralCommandsProgramTest, ExistingLogIsReplacedUnderDefaultModeAndAskedAboutOtherwise) {
    const std::string old = "OLD LOG LINE\n";
    write("x.log", old);
    ProcessRun r = run("", "-n", "log file=x.log;\n!echo first run;\nquit;\n");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string log = read("x.log");
    EXPECT_FALSE(has(log, "OLD LOG LINE")) << log;
    EXPECT_TRUE(has(log, "first run")) << log;

    // Interactive: the console question; A appends, C leaves the file alone.
    write("x.log", old);
    r = run("", "", "log file=x.log;\na\n!echo appended;\nquit;\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "already exists.  Do you want to replace, cancel, or append (R/c/a)?")) << r.out;
    EXPECT_TRUE(has(r.out, "(appending)")) << r.out;
    log = read("x.log");
    EXPECT_EQ(log.rfind(old, 0), 0u) << log;
    EXPECT_TRUE(has(log, "appended")) << log;

    write("x.log", old);
    r = run("", "", "log file=x.log;\nc\n!echo not logged;\nfstatus;\nquit;\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(read("x.log"), old);
    EXPECT_TRUE(has(r.out, "Log file: (none)")) << r.out;

    // Neither replace nor append when both are given: replace wins.
    write("x.log", old);
    r = run("", "", "log file=x.log append replace;\n!echo replaced;\nquit;\n");
    ASSERT_EQ(r.status, 0) << r.out;
    log = read("x.log");
    EXPECT_FALSE(has(log, "OLD LOG LINE")) << log;
    EXPECT_TRUE(has(log, "replaced")) << log;
}

TEST_F(GeneralCommandsProgramTest, EditRunsTheEditorOnTheQuotedPath) {
    // A name with a blank, a quote and a semicolon stays one argument and
    // runs nothing else.
    const std::string name = "it's; touch pwned.txt";
    write(name, "contents of the edited file\n");
    ProcessRun r = run("EDITOR=cat", "-n", "edit 'it''s; touch pwned.txt';\nquit;\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(has(r.out, "contents of the edited file")) << r.out;
    EXPECT_FALSE(fs::exists(dir_ + "/pwned.txt"));

    struct Case {
        const char* env;
        const char* input;
        const char* message;
    } cases[] = {
        {"EDITOR=cat", "edit nosuch.txt;\nquit;\n", "Error(#102): Cannot find file \"nosuch.txt\""},
        {"EDITOR=", "edit x.txt;\nquit;\n", "Error(#162): No default editor has been assigned."},
    };
    write("x.txt", "x\n");
    for (const Case& c : cases) {
        r = run(c.env, "-n", c.input);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(has(r.out, c.message)) << r.out;
    }

    // Inside an executed file Edit is refused.
    write("ed.nex", "edit x.txt;\n");
    r = run("EDITOR=cat", "-n", "execute ed.nex;\nquit;\n");
    EXPECT_EQ(r.status, 32) << r.out;
    EXPECT_TRUE(has(r.out, "Error(#209): The \"Edit\" command may only be issued from the command-line."))
        << r.out;
}

} // namespace
