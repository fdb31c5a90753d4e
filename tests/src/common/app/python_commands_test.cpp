// std::regex instantiates std::function in a way GCC 12 wrongly reports as
// possibly uninitialised at -O1.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// The PYTHON block reader's line rules: the end line, the indentation that the
// first line fixes, empty lines, over-long lines and a missing end line.
#include "src/common/app/python_commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/zek/io/output_capture.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"
#include "test_paths.h"

namespace {

TEST(PythonBlockEndLine, OnlyAnEndStatementInTheFirstColumnEndsTheBlock) {
    struct Case {
        const char* line;
        bool ends;
    };
    const Case cases[] = {
        {"end;", true},        {"END;", true},     {"End ;", true},    {"endblock;", true},
        {"ENDB;", true},       {"end;  ", true},   {" end;", false},   {"\tend;", false},
        {"end", false},        {"en;", false},     {"ending;", false}, {"end; x = 1", false},
        {"endblocks;", false}, {"end(1);", false}, {"e;", false},      {"", false},
        {"end = 3;", false},   {"x; end;", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isPythonBlockEndLine(c.line), c.ends) << '"' << c.line << '"';
}

class PythonBlockReader : public output_test::OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        zek_initializeParser(1);
    }
    void TearDown() override {
        if (opened_) {
            if (getActiveInput() == &input_) setActiveInput(input_.prevInput);
            text_ = destroyResizText(text_);
        }
        script_ = destroyResizText(script_);
        OutputFixture::TearDown();
    }
    // Makes text the active input.
    void open(const std::string& text) {
        text_ = createResizText(0, false);
        ASSERT_NE(text_, nullptr);
        if (!text.empty()) {
            ASSERT_EQ(appendResizText(text_, text.data(), uint32_t(text.size())), 0);
        }
        input_ = InputInfo{};
        input_.text = text_;
        input_.inMemory = true;
        input_.lineEnding = kLineEndLF;
        initInputStatus(&input_);
        opened_ = true;
    }
    // Collects the block from text; the script read, and the result in *result.
    std::string collect(const std::string& text, int* result) {
        open(text);
        script_ = createResizText(64, false);
        *result = collectPythonBlock(script_);
        return std::string(getResizTextBuffer(script_), getResizTextLength(script_));
    }
    bool printed(const std::string& fragment) {
        for (const std::string& line : lines())
            if (line.find(fragment) != std::string::npos) return true;
        return false;
    }

    ResizText* text_ = nullptr;
    ResizText* script_ = nullptr;
    InputInfo input_{};
    bool opened_ = false;
};

TEST_F(PythonBlockReader, FirstLineFixesTheIndentation) {
    struct Case {
        const char* block;
        const char* script;
    };
    const Case cases[] = {
        // Four blanks go from every line that starts with them; others stay.
        {"    a = 1\n    if a:\n        b = 2\n  c\n\td\nend;\n", "a = 1\nif a:\n    b = 2\n  c\n\td\n"},
        // A tab run is an indentation of its own.
        {"\tx\n\t\ty\n    z\nend;\n", "x\n\ty\n    z\n"},
        // Without indentation nothing is removed.
        {"x\n    y\nend;\n", "x\n    y\n"},
        // Leading empty lines are dropped (the indentation comes from the
        // first line with text), inner ones kept; trailing blanks removed.
        {"\n   \n  p\n\n  q   \nend;\n", "p\n\nq\n"},
        // An indented end is Python text; the block ends at the next one.
        {"if 1:\n  end;\nendblock;\n", "if 1:\n  end;\n"},
        {"end;\n", ""},
    };
    for (const Case& c : cases) {
        int result = -99;
        EXPECT_EQ(collect(c.block, &result), c.script) << c.block;
        EXPECT_EQ(result, 0) << c.block;
        TearDown();
        SetUp();
    }
}

TEST_F(PythonBlockReader, ReadingStopsRightAfterTheEndLine) {
    int result = -99;
    EXPECT_EQ(collect("print(1)\nend;\nquit;\n", &result), "print(1)\n");
    EXPECT_EQ(result, 0);
    char token[32];
    ASSERT_EQ(readToken(token, sizeof token), kTokenUnquoted);
    EXPECT_STREQ(token, "quit");
}

TEST_F(PythonBlockReader, BlockWithoutItsEndLineReportsTheEndOfFile) {
    int result = 0;
    collect("x = 1\n  end;\n", &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(printed("Error: End-of-file encountered while processing Python block."));
}

TEST_F(PythonBlockReader, LineLengthLimit) {
    // The longest line that fits the 2048-byte buffer is read whole.
    std::string longest(kPythonBlockLineSize - 1, 'x');
    int result = -99;
    EXPECT_EQ(collect(longest + "\nend;\n", &result), longest + "\n");
    EXPECT_EQ(result, 0);
    TearDown();
    SetUp();
    collect(longest + "y\nend;\n", &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(printed("Error(#155): Maximum line length of 2048 in Python block exceeded."));
}

// The whole program: the module reaches the command loop and the data set,
// and starting the interpreter leaves the console's piped input intact.
class PythonInProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-python-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
    // Runs "vorn args" in the scratch folder (also HOME) with input piped in;
    // the exit status and everything printed.
    int run(const std::string& args, const std::string& input, std::string* out) {
        write("input.txt", input);
        std::string cmd = "cd '" + dir_ + "' && cat input.txt | PYTHONUNBUFFERED=1 HOME='" + dir_ +
                          "' '" VORN_BINARY "' " + args + " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (p == nullptr) return -1;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out->append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir_;
};

TEST_F(PythonInProgram, GetReadsTheActiveDataSet) {
    write(
        "data.nex",
        "#NEXUS\n"
        "begin data;\n"
        "  dimensions ntax=3 nchar=5;\n"
        "  format datatype=dna;\n"
        "  matrix\n"
        "    A ACGTA\n"
        "    B ACGTT\n"
        "    'C x' ACGAA;\n"
        "end;\n"
        "begin python;\n"
        "print('values', vorn.get('NCHAR'), vorn.var('taxanames'), vorn.get('nChar') == vorn.var('nchar'))\n"
        "end;\n");
    std::string out;
    EXPECT_EQ(run("-n data.nex", "quit;\n", &out), 0) << out;
    if (out.find("blocks cannot be read by this version yet") != std::string::npos)
        GTEST_SKIP() << "the data-block reader is not built yet";
    EXPECT_NE(out.find("[python] values 5 ['A', 'B', 'C x'] True\n"), std::string::npos) << out;
}

TEST_F(PythonInProgram, CmdRunsTheCommandsOfTheText) {
    write("set.nex", "begin python;\n"
                     "vorn.cmd('set maxtrees=200;')\n"
                     "try:\n"
                     "    vorn.cmd('set ?;')\n"
                     "except RuntimeError as e:\n"
                     "    print('usage request:', e)\n"
                     "end;\n");
    std::string out;
    // "set ?" answers a usage request, which is a listing, not a failed
    // command: no RuntimeError reaches the script.
    EXPECT_EQ(run("set.nex", "quit;\n", &out), 0) << out;
    if (out.find("The Set command is not available in this version yet") != std::string::npos)
        GTEST_SKIP() << "the Set command is not built yet";
    // The Set listing shows the value that the first command set.
    EXPECT_TRUE(std::regex_search(out, std::regex("\nmaxtrees +<integer-value> +200\n"))) << out;
    EXPECT_EQ(out.find("[python] usage request:"), std::string::npos) << out;
    EXPECT_NE(out.find("Python script terminated normally."), std::string::npos) << out;
}

TEST_F(PythonInProgram, StartingTheInterpreterKeepsPipedCommands) {
    // Python starts with the first command; PYTHONUNBUFFERED is set for the
    // run.  The commands after it were already read from the pipe.
    std::string out;
    EXPECT_EQ(run("-n", "python;\npwd;\nquit;\n", &out), 0) << out;
    EXPECT_NE(out.find("Error(#154)"), std::string::npos) << out;
    EXPECT_NE(out.find("Current directory is"), std::string::npos) << out;
}

} // namespace
