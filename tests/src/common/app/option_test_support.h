// What the option-list tests of every area share: a row of a parsing table
// (one command text parsed against one list of the program's table) and the
// name gtest gives it.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace option_tests {

struct ParseCase {
    const char* name;
    int list;                     // kList... of the program's table
    const char* text;             // the options and the terminator
    int result;                   // getCmdParams' result: the terminator, or 0 after an error
    std::function<void()> before; // sets values the text must change (may be empty)
    std::function<bool()> check;  // the values afterwards
    const char* message = "";     // prefix of the first error line ("" none; checked where the test says)
};

inline std::ostream& operator<<(std::ostream& os, const ParseCase& c) {
    return os << c.name;
}

// The test name of a row: its name.
inline std::string parseCaseName(const ::testing::TestParamInfo<ParseCase>& info) {
    return info.param.name;
}

} // namespace option_tests
