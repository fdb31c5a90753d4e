// Fixture of the character- and taxon-status tests: a data block read into
// the active data set, commands run on a text made the active input, every
// output line and error captured, and typed answers to the console's
// questions.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/src/common/data/data_test_environment.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/data/nexus_objects.h"
#include "zek/io/text_input.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace status_test {

inline std::vector<std::string> gLines;
inline void captureLine(const char* line) {
    gLines.emplace_back(line);
}

// Typed answers for the console's questions: the text is what the user
// types; standard input reads it until the object goes.  Questions asked
// through userQuery are answered from the same text.
class TypedAnswers {
  public:
    explicit TypedAnswers(const std::string& text) {
        std::FILE* f = std::tmpfile();
        std::fputs(text.c_str(), f);
        std::rewind(f);
        file_ = f;
        savedStdin_ = dup(STDIN_FILENO);
        __fpurge(stdin);
        dup2(fileno(f), STDIN_FILENO);
        std::clearerr(stdin);
        initConsoleStreams();
        savedDefaultMode_ = setDefaultMode(0);
        UserActivityFrontEnd frontEnd{};
        frontEnd.queryAlert = consoleQueryAlert;
        setUserActivityFrontEnd(frontEnd);
    }
    ~TypedAnswers() {
        setUserActivityFrontEnd(UserActivityFrontEnd{});
        setDefaultMode(savedDefaultMode_);
        __fpurge(stdin);
        dup2(savedStdin_, STDIN_FILENO);
        close(savedStdin_);
        std::clearerr(stdin);
        std::fclose(file_);
        initConsoleStreams();
    }
    TypedAnswers(const TypedAnswers&) = delete;
    TypedAnswers& operator=(const TypedAnswers&) = delete;

  private:
    std::FILE* file_ = nullptr;
    int savedStdin_ = -1;
    int savedDefaultMode_ = 0;
};

// What the console writes to standard output while the object lives (the
// questions, which do not pass through the output lines).
class CapturedStdout {
  public:
    CapturedStdout() {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(STDOUT_FILENO);
        dup2(fileno(file_), STDOUT_FILENO);
    }
    ~CapturedStdout() { restore(); }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    // Ends the capture and returns the text.
    std::string text() {
        restore();
        return text_;
    }

  private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        saved_ = -1;
        std::rewind(file_);
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
            text_.append(buffer, n);
        std::fclose(file_);
    }
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

class StatusTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gLines.clear();
        // The console answers the questions (typed answers or, in default
        // mode, their defaults), as the program's front end does.
        FrontEnd console{};
        console.beep = consoleBeep;
        console.queryChoice = queryChoice;
        console.queryInteger = queryInteger;
        setFrontEnd(console);
        ASSERT_TRUE(env_.start(captureLine));
    }
    void TearDown() override {
        input_.close();
        setFrontEnd(FrontEnd{});
        env_.stop();
    }

    // Reads a DATA block (the text after its BEGIN line) into the active data set.
    void load(const std::string& body) {
        ASSERT_TRUE(input_.open(body));
        setParsingNexusBlock(1);
        const int result = readData(kDataBlock, nullptr, nullptr);
        setParsingNexusBlock(0);
        ASSERT_EQ(result, 0) << output();
        gLines.clear();
    }

    // Runs a command handler on the rest of its statement (the text after
    // the command's name).
    template <typename Handler> int run(const std::string& text, Handler handler) {
        EXPECT_TRUE(input_.open(text));
        gLines.clear();
        return handler();
    }

    static std::string output() {
        std::string s;
        for (const auto& l : gLines)
            s += l;
        return s;
    }
    static std::vector<int> errorNumbers() {
        std::vector<int> out;
        for (const auto& l : gLines) {
            int n = 0;
            if (std::sscanf(l.c_str(), "Error(#%d)", &n) == 1) out.push_back(n);
        }
        return out;
    }
    static DataInfo* data() { return activeDataInfo(); }

    TextInput input_;
    DataTestEnvironment env_;
};

} // namespace status_test
