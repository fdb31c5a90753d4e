/*
 * Checks the option table and the option help by capturing the printed lines and comparing them
 * with expected text. Each test builds a parameter list from a definition in the shared fixture,
 * clears the captured lines, prints the list and destroys it. The values shown come either from
 * the fixture's variables or from a copy saved in the list, and the first test tells the two
 * apart.
 */
#include "zek/cmd/option_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zek/cmd/cmd_options_fixture.h"
#include "zek/cmd/cmd_options.h"

namespace cmd_options_test {
namespace {

using Lines = std::vector<std::string>;

// Builds a table row from a 16-column keyword, a 50-column type text, one marker character and the
// value, then strips trailing blanks. The marker therefore always stands after 66 columns, which
// is also the indent of the footnote's asterisk.
std::string row(const std::string& keyword, const std::string& type, char marker, const std::string& value) {
    std::string line = keyword;
    line.resize(16, ' ');
    std::string t = type;
    t.resize(50, ' ');
    line += t;
    line += marker;
    line += value;
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

TEST_F(CmdOptionsTest, OptionTableHeadingsWrappingAndNonpersistentNote) {
    // Value names count from 0, so 2 is listed as gammaValue. The first four names with their bars
    // take 43 columns; epsilonValue and its bar would make 56, more than the 50 available, so the
    // text breaks after the fourth bar and the value moves to the second row.
    gVars.longEnum = 2;
    gVars.limit = 5;
    CmdParamList* list = allocAndSaveParamVals(kListingList);
    ASSERT_NE(list, nullptr);
    gVars.limit = 9; // nonpersistent: the saved value is listed
    gLines().clear();
    showCmdParamSettings(list, 0);
    const std::string header = kOptionTableHeader;
    EXPECT_EQ(gLines(), (Lines{
                            "",
                            "Available options:",
                            "",
                            header,
                            row("showTree", "no|yes", ' ', "no"),
                            "",
                            "More options:",
                            "",
                            header,
                            row("longEnum", "alphaValue|betaValue|gammaValue|deltaValue|", ' ', ""),
                            row("", "epsilonValue|zetaValue", ' ', "gammaValue"),
                            row("limit", "<integer-value>|No", '*', "5"),
                            row("path", "<file>", ' ', "(none)"),
                            std::string(66, ' ') + "*Option is nonpersistent",
                        }));
    destroyCmdParamList(list);
}

TEST_F(CmdOptionsTest, TypeTextWithoutABarInItsFirst50ColumnsIsNotWrapped) {
    CmdParamList* list = createCmdParamList(kIncludedList, 0);
    ASSERT_NE(list, nullptr);
    // These 58 characters overrun the 50-column type field and hold no bar to break at, so the
    // value follows on the same row after the one-column marker.
    static const char* kLong = "<a-placeholder-much-longer-than-fifty-columns-with-no-bar>";
    list->items[0].valueNames = kLong;
    list->items[0].typeFlags &= ~kParamNoValue;
    gVars.path[0] = '\0';
    gLines().clear();
    showCmdParamSettings(list, 0);
    ASSERT_EQ(gLines().size(), 5u);
    EXPECT_EQ(gLines()[4], std::string("path            ") + kLong + " (none)");
    destroyCmdParamList(list);
}

TEST_F(CmdOptionsTest, HelpMeasuresThenPrintsVisibleOptionsWithHelp) {
    CmdParamList* list = createCmdParamList(kListingList, 0);
    ASSERT_NE(list, nullptr);
    gLines().clear();
    // A width of 0 only measures: the widest entry is returned and nothing is printed. The caller
    // adds its gap and passes the sum to a second call, which prints. Here 8 + 2 gives 10 columns,
    // so "yes" is followed by seven blanks.
    int width = showCmdParamHelp(list, 0);
    EXPECT_EQ(width, 8); // "showTree"; the hidden option's help is not measured
    EXPECT_TRUE(gLines().empty());
    EXPECT_EQ(showCmdParamHelp(list, width + 2), width + 2);
    EXPECT_EQ(gLines(), (Lines{
                            "",
                            "Option descriptions:",
                            "",
                            "  showTree",
                            "",
                            "      showTree  Draw the tree.",
                            "",
                            "  limit",
                            "",
                            "    Plain first line.",
                            "      yes       Use a limit.",
                            "      no        No limit at all.",
                        }));
    destroyCmdParamList(list);
}

} // namespace
} // namespace cmd_options_test
