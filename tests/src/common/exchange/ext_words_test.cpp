// Splitting the executable and otherOptions texts into program arguments:
// nothing of them is ever read by a shell.

#include <gtest/gtest.h>

#include "src/common/exchange/external_run.h"

namespace {

using Words = std::vector<std::string>;

TEST(ExtWords, Splitting) {
    const std::pair<const char*, Words> cases[] = {
        {"raxmlHPC", {"raxmlHPC"}},
        {"  raxmlHPC   -T 4 ", {"raxmlHPC", "-T", "4"}},
        {"'/opt/my tools/raxml' -x", {"/opt/my tools/raxml", "-x"}},
        {"\"a \\\"b\\\" c\" d", {"a \"b\" c", "d"}},
        {"a\\ b", {"a b"}},
        // Shell syntax is plain text.
        {"x; rm -rf ~ && $(touch y) `z` > f",
         {"x;", "rm", "-rf", "~", "&&", "$(touch", "y)", "`z`", ">", "f"}},
        {"''", {""}},
        {"'unclosed quote", {"unclosed quote"}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(splitProgramWords(text, false), expected) << text;
}

TEST(ExtWords, ShownLineQuotesWhatAShellWouldRead) {
    EXPECT_EQ(describeWords({"raxmlHPC", "-s", "/tmp/vorn.ab/vorndata.txt"}),
              "raxmlHPC -s /tmp/vorn.ab/vorndata.txt");
    EXPECT_EQ(describeWords({"my prog", "it's", "$HOME", ""}), "'my prog' 'it'\\''s' '$HOME' ''");
}

} // namespace
