// Runs the vorn program itself, for what only a whole process shows: exit
// statuses, the start-up log and output files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "test_paths.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status;
    std::string out;
};

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-prog-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs vorn with args in the scratch folder (also HOME), feeding input.
    ProgramRun run(const std::string& args, const std::string& input) {
        std::string inPath = dir_ + "/stdin.txt";
        std::ofstream(inPath) << input;
        std::string cmd =
            "cd '" + dir_ + "' && HOME='" + dir_ + "' '" VORN_BINARY "' " + args + " < stdin.txt 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        int status = pclose(p);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
    }

    std::string read(const std::string& name) {
        std::ifstream f(dir_ + "/" + name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    std::string dir_;
};

TEST_F(ProgramTest, StartupLogHoldsTheBannerAndTheTypedCommands) {
    ProgramRun r = run("-n -L log.txt", "quit;\n");
    EXPECT_EQ(r.status, 0) << r.out;
    std::string log = read("log.txt");
    EXPECT_NE(log.find("V O R N"), std::string::npos) << log;
    EXPECT_NE(log.find("vorn> quit;"), std::string::npos) << log;

    // -a appends to the log; -r replaces it without asking.
    r = run("-n -a -L log.txt", "quit;\n");
    EXPECT_EQ(r.status, 0);
    std::string appended = read("log.txt");
    EXPECT_EQ(appended.rfind(log, 0), 0u) << "the old log must stay at the front";
    EXPECT_GT(appended.size(), log.size());
    r = run("-n -r -L log.txt", "quit;\n");
    EXPECT_LT(read("log.txt").size(), appended.size());
}

TEST_F(ProgramTest, ExitStatuses) {
    struct Case {
        const char* args;
        const char* input;
        int status;
    } cases[] = {
        {"-n", "", 1}, // expected input never came
        {"-n", "quit;\n", 0},
        {"-V", "", 0},
        {"-h", "", 0},
        {"-r -a", "", 64},
        {"--no-such-option", "", 64},
        {"-n -L /nonexistent-dir/x.log", "quit;\n", 8}, // start-up log cannot be opened
    };
    for (const auto& c : cases) {
        ProgramRun r = run(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.out;
    }
}

TEST_F(ProgramTest, AFailingStartupFileKeepsTheLaunchFileFromRunning) {
    std::ofstream(dir_ + "/.vornrc") << "bogus;\n";
    std::ofstream(dir_ + "/launch.nex") << "quit;\n";
    const std::string launched = "launch.nex\" begins";

    // Interactive: the start-up file is reported as processed, the launch
    // file does not run, and the program waits for input that never comes.
    ProgramRun r = run("launch.nex", "");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Initialization file"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(launched), std::string::npos) << r.out;

    // Non-interactive: a file that stops on an error ends the program.
    r = run("-n launch.nex", "");
    EXPECT_EQ(r.status, 32) << r.out;
    EXPECT_EQ(r.out.find(launched), std::string::npos) << r.out;

    // A start-up file that runs cleanly is followed by the launch file.
    std::ofstream(dir_ + "/.vornrc") << "[nothing to do]\n";
    r = run("-n launch.nex", "");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(launched), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(".vornrc\" begins"), std::string::npos) << "no start message for the start-up file";
}

// Lines piped with CR LF endings read as a file's lines do: "+" continues a
// command and no CR is echoed or left in a command.
TEST_F(ProgramTest, CrLfLinesOnStandardInputReadAsLinesOfAFile) {
    ProgramRun r = run("-n", "set +\r\nbogusoption=1;\r\nquit;\r\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("continuation> bogusoption=1;\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Keyword \"bogusoption\" is not recognized"), std::string::npos) << r.out;

    r = run("-n", "fstatus;\r\nquit;\r\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Active data file: (none)"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
}

// A log that another process holds locked cannot be opened: an error
// (status 32 under -n), not a stop by the user (16).
TEST_F(ProgramTest, ALogLockedElsewhereIsAnError) {
    const std::string path = dir_ + "/held.log";
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    std::ofstream(dir_ + "/cmds.nex") << "log file=held.log replace;\nquit;\n";
    ProgramRun r = run("-n cmds.nex", "");
    close(fd);
    EXPECT_EQ(r.status, 32) << r.out;
    EXPECT_NE(r.out.find("Error(#137)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("terminated due to errors"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("aborted by user"), std::string::npos) << r.out;
}

} // namespace
