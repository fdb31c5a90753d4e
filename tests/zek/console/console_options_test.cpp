/*
 * Exercises parseCommandLine by feeding it made-up argument lists and checking both its return
 * value and the global gConsoleOptions it fills in. Because that global outlives each call, it is
 * zeroed before every parse so one case cannot leak into the next. Most cases go through a helper
 * that discards stderr and hands back a copy of the options; the conflict test calls the parser
 * directly because it checks the message text.
 */
#include "zek/console/console_main.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zek/io/user_activity.h"

namespace {

struct Parsed {
    int result;
    ConsoleOptions options;
};

Parsed parse(std::vector<std::string> args) {
    std::memset(&gConsoleOptions, 0, sizeof gConsoleOptions);
    args.insert(args.begin(), "vorn");
    std::vector<char*> argv;
    // Iterate by reference: argv must point into the strings held by args, and a copy would be
    // gone after each pass. The program name is inserted earlier because inserting later could
    // invalidate these pointers.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    // argc comes from args, so it leaves out the terminating null in argv.
    int result = parseCommandLine(int(args.size()), argv.data());
    testing::internal::GetCapturedStderr();
    return {result, gConsoleOptions};
}

TEST(ConsoleOptions, WidthIsClampedAndBadValuesAreRefused) {
    struct Case {
        const char* value;
        int result; // 1: refused (usage, exit 64)
        // Widths clamp to 100..254, so 50 gives 100 and 300 gives 254; a refused value leaves the
        // zero from the reset.
        int width;
    } cases[] = {{"300", 0, 254}, {"254", 0, 254}, {"100", 0, 100}, {"50", 0, 100},
                 {"180", 0, 180}, {"12x", 1, 0},   {"", 1, 0},      {"abc", 1, 0}};
    for (const auto& c : cases) {
        gConsoleOptions = ConsoleOptions{};
        Parsed p = parse({"-w", c.value});
        EXPECT_EQ(p.result, c.result) << c.value;
        EXPECT_EQ(p.options.outputWidth, c.width) << c.value;
    }
    EXPECT_EQ(parse({"--outwidth=200"}).options.outputWidth, 200);
}

TEST(ConsoleOptions, ReplaceAndAppendConflictInEitherOrder) {
    for (auto args : {std::vector<std::string>{"-r", "-a"}, std::vector<std::string>{"-a", "-r"},
                      std::vector<std::string>{"--replace", "--append"}}) {
        std::memset(&gConsoleOptions, 0, sizeof gConsoleOptions);
        args.insert(args.begin(), "vorn");
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(parseCommandLine(int(argv.size()), argv.data()), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Error: only one of '-r' and '-a' may be requested.\n");
    }
}

TEST(ConsoleOptions, FlagsLogAndTheFileToExecute) {
    Parsed p = parse({"-f", "-u", "-L", "run.log", "-r", "first.nex", "second.nex"});
    ASSERT_EQ(p.result, 0);
    EXPECT_TRUE(p.options.lockingSuppressed);
    EXPECT_TRUE(p.options.unbuffered);
    EXPECT_TRUE(p.options.logFromStartup);
    EXPECT_STREQ(p.options.startupLogName, "run.log");
    EXPECT_TRUE(p.options.replaceLog);
    EXPECT_FALSE(p.options.appendLog);
    EXPECT_STREQ(p.options.execFile, "first.nex"); // further arguments are ignored

    // Clear the mode first so that a true result below must come from the parse. The checks are
    // EXPECT, not ASSERT, so a failure still reaches the restore.
    int previous = setDefaultMode(0);
    p = parse({"--noninteractive"});
    EXPECT_TRUE(p.options.noninteractive);
    EXPECT_TRUE(inDefaultMode());
    setDefaultMode(previous);
}

TEST(ConsoleOptions, UnknownOptionsAndMissingArgumentsFail) {
    EXPECT_EQ(parse({"-x"}).result, 1);
    EXPECT_EQ(parse({"--bogus"}).result, 1);
    // -L needs a file name after it, while an empty command line is valid.
    EXPECT_EQ(parse({"-L"}).result, 1);
    EXPECT_EQ(parse({}).result, 0);
}

} // namespace
