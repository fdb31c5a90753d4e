#include "zek/thread/subprocess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace fs = std::filesystem;

namespace {

std::string gLines;  // every line that reached the output layer's sink
std::string gErrors; // texts of the error hook

void captureLine(const char* line) {
    gLines += line;
}

int captureError(int code, const char* format, ...) {
    char buf[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    gErrors += "#" + std::to_string(code) + buf;
    return 1;
}

// Runs each test in a fresh temporary directory that is also the current
// directory, with the output captured.
class SubprocessTest : public ::testing::Test {
  protected:
    fs::path oldDir;
    fs::path dir;

    void SetUp() override {
        resetOutputEngine();
        setOutputLineSink(captureLine);
        init_zek_io(nullptr, captureError, nullptr);
        gLines.clear();
        gErrors.clear();
        // A stop must not wait for a question that a front end or a long
        // operation left behind by other tests would ask.
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        setLongOperationStatus(0);
        setAbortedStatus(0);
        oldDir = fs::current_path();
        char templ[] = "/tmp/vorn_subprocess_XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir = templ;
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(oldDir);
        std::error_code ec;
        fs::remove_all(dir, ec);
        resetOutputEngine();
    }
    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SubprocessTest, OutputAndErrorsArriveThroughTheOutputLayer) {
    EXPECT_EQ(runShellEscapeCommand("echo first; echo second >&2; printf 'no newline'"), kShellRan);
    putNewline(); // the unfinished last line waits in the line builder
    EXPECT_EQ(gLines, "first\nsecond\nno newline\n");
    EXPECT_EQ(gErrors, "");
}

TEST_F(SubprocessTest, ExitStatusAndItsReport) {
    struct Case {
        const char* command;
        int status;
        const char* report; // the runner's own line, or "" for none
    };
    const Case cases[] = {
        {"true", 0, ""},
        {"false", 1, "External command starting with 'false' terminated with error code 1\n"},
        {"exit 3", 3, "External command starting with 'exit' terminated with error code 3\n"},
        // A child killed by a signal is a failure, not status 0.
        {"kill -9 $$", 128 + SIGKILL,
         "External command starting with 'kill' terminated with error code 137\n"},
        {"kill -TERM $$", 128 + SIGTERM,
         "External command starting with 'kill' terminated with error code 143\n"},
    };
    for (const Case& c : cases) {
        gLines.clear();
        int status = -1;
        EXPECT_EQ(runCommandInNewShell(c.command, nullptr, false, true, nullptr, nullptr, &status), kShellRan)
            << c.command;
        EXPECT_EQ(status, c.status) << c.command;
        EXPECT_EQ(gLines, c.report[0] != '\0' ? std::string("\n") + c.report : std::string()) << c.command;
    }
}

TEST_F(SubprocessTest, GivenNameAndPrefixAreUsed) {
    int status = 0;
    runCommandInNewShell("echo hi; exit 2", "helper", false, true, nullptr, "[x] ", &status);
    EXPECT_EQ(status, 2);
    // The prefix marks the command's lines only; the report is printed after
    // the previous prefix (none) is restored.
    EXPECT_EQ(gLines, "[x] hi\n\nExternal command starting with 'helper' terminated with error code 2\n");
}

TEST_F(SubprocessTest, OutputFileReceivesStandardOutputOnly) {
    int status = 0;
    const char* file = "out; touch pwned";
    EXPECT_EQ(runCommandInNewShell("echo data; echo oops >&2", nullptr, true, false, file, nullptr, &status),
              kShellRan);
    EXPECT_EQ(gLines, "oops\n");
    std::ifstream in(dir / file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "data\n");
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(SubprocessTest, WithoutOutputFileOnlyErrorsAreShown) {
    runCommandInNewShell("echo hidden; echo shown >&2", nullptr, false, false, nullptr, nullptr, nullptr);
    EXPECT_EQ(gLines, "shown\n");
}

// Setting the interrupt flag while a command runs kills the command's whole
// process group promptly, also when the command keeps writing.
TEST_F(SubprocessTest, InterruptFlagStopsTheCommand) {
    const char* commands[] = {
        "sleep 30 & echo $! > bg.pid; sleep 30", // a background child of the shell dies too
        "while :; do echo y; done",
    };
    for (const char* command : commands) {
        gLines.clear();
        // The stop comes once the command is under way: for the first one,
        // once its shell has written the background child's number (on a
        // loaded machine that can take longer than any fixed delay).
        const bool waitForPid = std::string(command).find("bg.pid") != std::string::npos;
        std::atomic<std::chrono::steady_clock::time_point> stoppedAt{};
        std::thread stopper([&] {
            for (int i = 0; i < 1000 && waitForPid; i++) {
                long pid = 0;
                std::ifstream(dir / "bg.pid") >> pid;
                if (pid > 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stoppedAt = std::chrono::steady_clock::now();
            setAbortedStatus(1);
        });
        int status = 0;
        int result = runCommandInNewShell(command, "long", false, true, nullptr, nullptr, &status);
        auto end = std::chrono::steady_clock::now();
        stopper.join();
        auto seconds = std::chrono::duration<double>(end - stoppedAt.load()).count();
        EXPECT_EQ(result, kShellAborted) << command;
        EXPECT_LT(seconds, 5.0) << command;
        EXPECT_EQ(status, 128 + SIGKILL) << command;
        EXPECT_NE(gLines.find("External command starting with 'long' aborted by user.\n"), std::string::npos)
            << command;
        setAbortedStatus(0);
    }
    long bgPid = 0;
    std::ifstream(dir / "bg.pid") >> bgPid;
    ASSERT_GT(bgPid, 0);
    // The background sleep was in the killed group: it is gone (or a zombie
    // waiting to be reaped by init) shortly after.
    bool gone = false;
    for (int i = 0; i < 100 && !gone; i++) {
        std::ifstream stat("/proc/" + std::to_string(bgPid) + "/stat");
        std::string pid, comm, state;
        gone = !(stat >> pid >> comm >> state) || state == "Z";
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone);
}

// Inside a long operation the user is asked; declining lets the command run on.
TEST_F(SubprocessTest, DecliningTheStopLetsTheCommandFinish) {
    static int questions;
    questions = 0;
    UserActivityFrontEnd frontEnd = {};
    frontEnd.queryAlert = [](bool, const char*) {
        questions++;
        return 0; // No
    };
    setUserActivityFrontEnd(frontEnd);
    int savedStatus = setLongOperationStatus(1);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        setAbortedStatus(1);
    });
    int status = -1;
    int result =
        runCommandInNewShell("sleep 1; echo finished", nullptr, false, true, nullptr, nullptr, &status);
    stopper.join();
    setLongOperationStatus(savedStatus);
    setUserActivityFrontEnd(UserActivityFrontEnd{});
    EXPECT_EQ(result, kShellRan);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(gLines, "finished\n");
}

TEST(ShellQuoteTest, SingleQuotesWithEmbeddedQuotesEscaped) {
    struct Case {
        const char* word;
        const char* quoted;
    };
    const Case cases[] = {
        {"plain", "'plain'"},
        {"", "''"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"a; touch pwned", "'a; touch pwned'"},
        {"$(x) `y` \\ \"z\"", "'$(x) `y` \\ \"z\"'"},
    };
    for (const Case& c : cases) {
        ResizText* t = createResizText(8, false);
        ASSERT_EQ(appendShellQuoted(t, c.word), 0);
        EXPECT_EQ(std::string(getResizTextBuffer(t), getResizTextLength(t)), c.quoted) << c.word;
        destroyResizText(t);
    }
}

// Names that the shell would otherwise split, expand or run: rm removes
// exactly the one file, creates nothing and leaves its neighbours alone.
TEST_F(SubprocessTest, RmRemovesExactlyTheNamedFile) {
    const char* names[] = {
        "a; touch pwned", "two  blanks", "it's",      "\"dq\"",    "$(touch pwned)",          "`touch pwned`",
        "star*",          "-rf",         "tab\there", "new\nline", "a'; touch pwned; echo '",
    };
    // Decoys that a split or glob of the names above would hit.
    for (const char* decoy : {"a", "touch", "two", "blanks", "it", "star", "starry"})
        touch(dir / decoy);
    auto before = entries();
    for (const char* name : names) {
        touch(dir / name);
        gLines.clear();
        EXPECT_EQ(runRmCommand(name), kShellRan) << name;
        EXPECT_FALSE(fs::exists(dir / name)) << name;
        EXPECT_EQ(entries(), before) << name;
        EXPECT_EQ(gLines, "") << name;
    }
}

TEST_F(SubprocessTest, RmExpandsALeadingTildeBeforeQuoting) {
    const char* savedHome = getenv("HOME");
    std::string home = savedHome != nullptr ? savedHome : "";
    fs::path fakeHome = dir / "home dir";
    fs::create_directory(fakeHome);
    setenv("HOME", fakeHome.c_str(), 1);
    touch(fakeHome / "f; x");
    EXPECT_EQ(runRmCommand("~/f; x"), kShellRan);
    if (savedHome != nullptr) setenv("HOME", home.c_str(), 1);
    EXPECT_FALSE(fs::exists(fakeHome / "f; x"));
    EXPECT_EQ(gLines, "");
}

TEST_F(SubprocessTest, RmOfAMissingFileShowsTheShellsError) {
    EXPECT_EQ(runRmCommand("no such file"), kShellRan);
    EXPECT_NE(gLines.find("no such file"), std::string::npos) << gLines;
    EXPECT_NE(gLines.find("terminated with error code 1"), std::string::npos) << gLines;
}

TEST_F(SubprocessTest, CurrentDirectoryWithShellCharactersIsQuoted) {
    fs::path odd = dir / "d 'q'; touch pwned";
    fs::create_directory(odd);
    fs::current_path(odd);
    EXPECT_EQ(runShellEscapeCommand("pwd"), kShellRan);
    EXPECT_EQ(gLines, odd.string() + "\n");
    EXPECT_FALSE(fs::exists(odd / "pwned"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(SubprocessTest, RemoveDirectoryRemovesTheTreeOnly) {
    fs::path victim = dir / "w d; touch pwned";
    fs::create_directories(victim / "sub");
    touch(victim / "sub" / "f");
    touch(dir / "w");
    EXPECT_EQ(removeDirectory(victim.c_str()), kShellRan);
    EXPECT_FALSE(fs::exists(victim));
    EXPECT_TRUE(fs::exists(dir / "w"));
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

TEST_F(SubprocessTest, PipeFailureIsReportedAndNothingRuns) {
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Use up every descriptor below a low limit so that the pipe cannot be made.
    struct rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> held;
    for (int fd; (fd = dup(0)) >= 0;)
        held.push_back(fd);
    int status = -1;
    int result = runCommandInNewShell("touch ran", nullptr, false, true, nullptr, nullptr, &status);
    for (int fd : held)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(result, kShellFailed);
    EXPECT_EQ(status, 0);
    EXPECT_NE(gErrors.find("#0\nAttempt to create pipe failed.\t"), std::string::npos) << gErrors;
    EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST_F(SubprocessTest, ConsoleRunnerReturnsTheStatus) {
    EXPECT_EQ(runCommandOnConsole("exit 4"), 4);
    EXPECT_EQ(runCommandOnConsole("kill -9 $$"), 128 + SIGKILL);
    EXPECT_EQ(runCommandOnConsole("touch 'x y'"), 0);
    EXPECT_TRUE(fs::exists(dir / "x y"));
}

} // namespace
