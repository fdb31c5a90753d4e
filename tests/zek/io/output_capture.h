// Test fixture for the output layer: a fresh engine whose finished lines are
// captured through the line sink, with the base-library hooks pointed at the
// output engine and the message functions as the program installs them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace output_test {

inline std::vector<std::string> gLines; // lines received by the sink, without their '\n'
inline int gMalformed = 0;              // sink calls whose text did not end in exactly one '\n'

inline void captureLine(const char* line) {
    std::string s(line);
    if (s.empty() || s.back() != '\n' || s.find('\n') != s.size() - 1) gMalformed++;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    gLines.push_back(s);
}

class OutputFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        resetLogFile();
        resetMessages();
        resetOutputEngine();
        gLines.clear();
        gMalformed = 0;
        setOutputLineSink(captureLine);
        init_zek_io(myprintf, errorMsg, warningMsg);
    }
    void TearDown() override {
        EXPECT_EQ(gMalformed, 0);
        resetLogFile();
        resetMessages();
        resetOutputEngine();
    }
    static std::vector<std::string> lines() { return gLines; }
};

} // namespace output_test
