// The embedded interpreter with the program's hooks replaced by recorders:
// the output catchers, exceptions and SystemExit, and the module functions.
#include "zek/cmd/python_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/zek/io/output_capture.h"
#include "zek/io/aux_output.h"

namespace {

using output_test::OutputFixture;

// What the fake program saw and answers.
std::vector<std::string> gExecuted; // command texts run
// Stays empty when text is run instead of opened, which is how the tests tell the two outcomes of
// end(1) apart.
std::vector<std::string> gEdited;   // texts opened in an editor document
// Tests set it before running a script; SetUp puts it back to 0, which stands for success.
int gExecuteResult = 0;             // loop result of every command text
bool gSawBlockFlag = false;         // executingPythonBlock() during the last command text

// Copies the text by pointer and length, so the record stays valid after the bridge has freed its
// own text. The block flag has to be sampled here because it is set only while a block is running.
int fakeExecute(ResizText* text) {
    gExecuted.emplace_back(getResizTextBuffer(text), getResizTextLength(text));
    gSawBlockFlag = executingPythonBlock();
    return gExecuteResult;
}

int fakeEdit(const ResizText* text) {
    gEdited.emplace_back(getResizTextBuffer(text), getResizTextLength(text));
    return 0;
}

// Answers with one value of each kind the tests need and returns 0. Any other name returns 1,
// which the bridge turns into the "is unknown" line and a None result.
int fakeVariable(const char* name, PythonVarValue* value) {
    std::string n(name);
    if (n == "count") {
        value->kind = PythonVarValue::kInteger;
        value->integer = 42;
    } else if (n == "names") {
        value->kind = PythonVarValue::kStringList;
        // The hex escape ends before the 't', which is no hex digit, so the string holds the
        // single byte E9 followed by "ta".
        value->strings = {"alpha", "b\xe9ta"}; // the second is not UTF-8
    } else if (n == "nothing") {
        value->kind = PythonVarValue::kNone;
    } else {
        return 1;
    }
    return 0;
}

const char* fakePrompt() {
    return "prog> ";
}

// Gives each test a started interpreter whose module is called "vorn". The hooks and the name are
// set before startPython, which fails without a name.
class PythonBridgeTest : public OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        gExecuted.clear();
        gEdited.clear();
        gExecuteResult = 0;
        setHooks(true);
        setPythonModuleName("vorn");
        ASSERT_EQ(startPython(), 0);
        ASSERT_TRUE(pythonIsInitialized());
        // Drops anything printed while starting, so that a test sees only its own output.
        output_test::gLines.clear();
    }
    // Without an editor the hook is null, and the bridge then runs the text that end(1) would
    // otherwise have opened.
    static void setHooks(bool withEditor) {
        PythonHooks hooks{};
        hooks.executeCommandText = fakeExecute;
        hooks.getVariable = fakeVariable;
        hooks.openEditorDocument = withEditor ? fakeEdit : nullptr;
        hooks.promptText = fakePrompt;
        setPythonHooks(hooks);
    }
    // Runs code and returns the finished output lines.
    static std::vector<std::string> run(const std::string& code, int expectedResult = 0) {
        // Clears the capture first, so the lines returned belong to this script alone. The
        // namespace is not cleared: a variable set by one run is visible in the next.
        output_test::gLines.clear();
        EXPECT_EQ(runPythonText(code.c_str(), false), expectedResult) << code;
        putNewline(); // finish a pending line
        std::vector<std::string> lines = output_test::gLines;
        // Blank lines at the end carry no information here, for instance one left by the newline
        // just put. Blank lines at the front are kept, since the echo of a command starts with
        // one.
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST_F(PythonBridgeTest, StandardOutputLinesCarryThePrefix) {
    // The prefix belongs to the start of an output line, not to each print call: 'three' and '
    // more' come from two calls but share one prefix.
    EXPECT_EQ(run("print('one\\ntwo')\nprint('three', end='')\nprint(' more')"),
              (Lines{"[python] one", "[python] two", "[python] three more"}));
    // write returns the count taken and flush exists, as on a file.
    EXPECT_EQ(run("import sys\nn = sys.stdout.write('ab\\n')\nsys.stdout.flush()\nvorn.out(str(n) + '\\n')"),
              (Lines{"[python] ab", "3"}));
}

TEST_F(PythonBridgeTest, ErrorStreamKeepsItsPrefixOnEveryLine) {
    EXPECT_EQ(run("import sys\nprint('e1', file=sys.stderr)\nprint('e2', file=sys.stderr)"),
              (Lines{"[python-error] e1", "[python-error] e2"}));
}

TEST_F(PythonBridgeTest, AnExceptionPrintsItsTracebackAndFailsTheScript) {
    Lines lines = run("x = 1\ny = x / 0\n", 1);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "[python-error] Traceback (most recent call last):");
    EXPECT_EQ(lines.back(), "[python-error] ZeroDivisionError: division by zero");
    // The interpreter goes on: the next script runs, and the namespace stays.
    EXPECT_EQ(run("print(x)"), (Lines{"[python] 1"}));
}

TEST_F(PythonBridgeTest, SystemExitEndsTheScriptNotTheProgram) {
    struct Case {
        const char* code;
        int result;
        Lines lines;
    };
    // No argument and 0 are success; everything else fails the script with 1, so the 3 is not
    // passed on as such. A string argument is also printed on the error stream.
    const Case cases[] = {
        {"import sys\nsys.exit()\nprint('not reached')", 0, {}},
        {"import sys\nsys.exit(0)", 0, {}},
        {"import sys\nsys.exit(3)", 1, {}},
        {"import sys\nsys.exit('bye')", 1, {"[python-error] bye"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.code, c.result), c.lines) << c.code;
    EXPECT_EQ(run("print('alive')"), (Lines{"[python] alive"}));
}

TEST_F(PythonBridgeTest, GetAndVarHandOnTheProgramsValues) {
    EXPECT_EQ(run("print(vorn.get('count'), vorn.var('count'))"), (Lines{"[python] 42 42"}));
    // The byte E9 is not valid UTF-8 at that place, so it enters Python as a surrogate. Encoding
    // with the same error handler gives the original byte back, which shows that nothing was lost.
    EXPECT_EQ(run("n = vorn.get('names')\nprint(len(n), n[0], n[1].encode('utf-8', 'surrogateescape'))"),
              (Lines{"[python] 2 alpha b'b\\xe9ta'"}));
    EXPECT_EQ(run("print(vorn.get('nothing'))"), (Lines{"[python] None"}));
    // An unknown name is reported but raises nothing, so the script goes on and prints None.
    EXPECT_EQ(run("print(vorn.get('x'))"), (Lines{"Requested variable 'x' is unknown.", "[python] None"}));
}

TEST_F(PythonBridgeTest, CmdEchoesAndRunsTheTextAsItIs) {
    // The echo is a blank line and then the prompt with the text; it comes before the result that
    // the script prints.
    EXPECT_EQ(run("print(vorn.cmd('set maxtrees=200'))"),
              (Lines{"", "prog> set maxtrees=200", "[python] None"}));
    EXPECT_EQ(gExecuted, (Lines{"set maxtrees=200"})); // no semicolon added
}

TEST_F(PythonBridgeTest, CmdRaisesWhenTheCommandsFail) {
    // An error (1 or -1) and a stop (2) raise the same exception here, whereas end tells them
    // apart by its return value.
    for (int failure : {1, 2, -1}) {
        gExecuteResult = failure;
        Lines lines = run("try:\n    vorn.cmd('bad;')\nexcept RuntimeError as e:\n    print('caught', e)");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "[python] caught Error in Python script") << failure;
    }
    // Uncaught, it fails the script.
    gExecuteResult = 1;
    Lines lines = run("vorn.cmd('bad;')", 1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[python-error] RuntimeError: Error in Python script");
}

TEST_F(PythonBridgeTest, BeginAddEndRunsTheCollectedText) {
    // The pieces are joined with nothing between them: 'a=1;' and ' b;' become "a=1; b;", so a
    // blank has to come from the script.
    EXPECT_EQ(run("vorn.begin()\nvorn.add('a=1;')\nvorn.add(' b;')\nprint(vorn.end(0))"),
              (Lines{"[python] None"}));
    EXPECT_EQ(gExecuted, (Lines{"a=1; b;"}));
    // The text is gone after end: a second end has nothing to do.
    EXPECT_EQ(run("print(vorn.end(0))"), (Lines{"[python] None"}));
    // Still 1, so the second end really ran nothing and did not merely return None.
    EXPECT_EQ(gExecuted.size(), 1u);
    // begin starts afresh.
    EXPECT_EQ(run("vorn.begin()\nvorn.add('x;')\nvorn.begin()\nvorn.add('y;')\nvorn.end(0)"), Lines{});
    EXPECT_EQ(gExecuted.back(), "y;");
}

TEST_F(PythonBridgeTest, EndReportsHowTheCommandsEnded) {
    struct Case {
        int loopResult;
        const char* code;
        const char* shown;
    };
    // Each row gives the result of the command loop and what end then returns. The failures come
    // back as text, not as an exception, so the script itself still succeeds.
    const Case cases[] = {
        {0, "print(vorn.end(0))", "[python] None"},
        {1, "print(vorn.end(0))", "[python] Terminated due to error"},
        {-1, "print(vorn.end(0))", "[python] Terminated due to error"},
        {2, "print(vorn.end(0))", "[python] Aborted"},
        {0, "print(vorn.end())", "[python] Terminated due to error"}, // flag missing: not run
    };
    for (const Case& c : cases) {
        gExecuted.clear();
        gExecuteResult = c.loopResult;
        Lines lines = run(std::string("vorn.begin()\nvorn.add('c;')\n") + c.code);
        EXPECT_EQ(lines, (Lines{c.shown})) << c.loopResult << " " << c.code;
        // The search finds "end()" only in the row with the missing flag, where the executor must
        // not be called.
        EXPECT_EQ(gExecuted.size(), std::string(c.code).find("end()") == std::string::npos ? 1u : 0u);
        // The loop result is still that of the row, so with 1, -1 or 2 any text left behind would
        // run again and show its failure text instead of None.
        EXPECT_EQ(run("print(vorn.end(0))"), (Lines{"[python] None"})) << "text freed";
    }
}

TEST_F(PythonBridgeTest, EndWithFlagOpensAnEditorOrRunsTheTextWithoutOne) {
    // With an editor installed the flag 1 opens the collected text as a document and runs nothing.
    run("vorn.begin()\nvorn.add('one;')\nvorn.add('two;')\nvorn.end(1)");
    EXPECT_EQ(gEdited, (Lines{"one;two;"}));
    EXPECT_TRUE(gExecuted.empty());

    setHooks(false); // the console: no editor documents
    run("vorn.begin()\nvorn.add('one;')\nvorn.add('two;')\nvorn.end(1)");
    EXPECT_EQ(gExecuted, (Lines{"one;two;"}));
}

TEST_F(PythonBridgeTest, AddWithoutBeginFails) {
    Lines lines = run("vorn.add('x;')", 1);
    ASSERT_FALSE(lines.empty());
    // Only the start of the line is fixed, the exception type with its prefix; the message after
    // it is left open.
    EXPECT_EQ(lines.back().rfind("[python-error] RuntimeError: ", 0), 0u) << lines.back();
}

TEST_F(PythonBridgeTest, ScriptFileRunsWithItsFileName) {
    // mkstemp overwrites the X characters, so path has to be a writable array.
    char path[] = "/tmp/vorn-py-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* file = fdopen(fd, "w+");
    std::fputs("print('from file', __file__ == r'''", file);
    std::fputs(path, file);
    std::fputs("''')\nraise ValueError('late')\n", file);
    // Written and read through the same stream, which therefore has to go back to the start before
    // the interpreter reads it.
    std::rewind(file);
    output_test::gLines.clear();
    EXPECT_EQ(runPythonFile(file, path), 1);
    putNewline();
    Lines lines = output_test::gLines;
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "[python] from file True");
    EXPECT_EQ(lines[2], std::string("[python-error]   File \"") + path + "\", line 2, in <module>");
    std::fclose(file);
    std::remove(path);
    // __file__ is gone once the file has run.
    EXPECT_EQ(run("print('__file__' in globals())"), (Lines{"[python] False"}));
}

TEST_F(PythonBridgeTest, BlockFlagIsSetOnlyWhileABlockRuns) {
    EXPECT_FALSE(executingPythonBlock());
    // The second argument marks the text as a block. The command inside lets fakeExecute see the
    // flag, which is down again by the time the call returns.
    EXPECT_EQ(runPythonText("vorn.cmd('x;')\n", true), 0);
    EXPECT_TRUE(gSawBlockFlag);
    EXPECT_FALSE(executingPythonBlock());
    EXPECT_EQ(runPythonText("vorn.cmd('x;')\n", false), 0);
    EXPECT_FALSE(gSawBlockFlag);
}

TEST_F(PythonBridgeTest, FinalizeShutsDownAndAStartAfterwardsWorks) {
    finalizePython();
    EXPECT_FALSE(pythonIsInitialized());
    // Shutting down also forgets the module name, so it has to be set again before the next start.
    EXPECT_EQ(getPythonModuleName(), nullptr);
    // Without a name the interpreter cannot start.
    output_test::gLines.clear();
    EXPECT_EQ(startPython(), 1);
    bool reported = false;
    // The message may share its line with other text and other lines may surround it, so every
    // line is searched for it.
    for (const std::string& line : output_test::gLines)
        reported |= line.find("A module name must be set using 'setPythonModuleName'") != std::string::npos;
    EXPECT_TRUE(reported);
    setPythonModuleName("vorn");
    ASSERT_EQ(startPython(), 0);
    Lines lines = run("print(vorn.get('count'))"); // after the blank line that ends the error
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[python] 42");
}

TEST_F(PythonBridgeTest, RaiseOutsidePythonDoesNothing) {
    // No script is running, so the call must not leave an exception pending that would fail the
    // next script.
    raisePythonException("ignored");
    EXPECT_EQ(run("print('clean')"), (Lines{"[python] clean"}));
}

} // namespace
