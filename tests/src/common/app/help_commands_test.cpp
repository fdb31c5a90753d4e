// Command listings, command usage and help, and the Defaults command: the
// layout of the listings on a small table of its own, the full description of
// a command, and the Help and Defaults commands on the program's own table and
// option declarations.

#include "src/common/app/help_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/exchange/version_check_settings.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/trees/tree_settings.h"
#include "tests/zek/cmd/cmd_options_fixture.h"
#include "zek/io/output.h"

namespace {

using Lines = std::vector<std::string>;
using cmd_options_test::CmdOptionsTest;
using cmd_options_test::kListingList;

// Fills the handler field of the small table. The listing tests print the entries and run no
// command from them.
int noHandler() {
    return 0;
}

// A name of 30 characters: with the mark and a blank, three columns of 32 fit
// into a line of 100.
constexpr const char* kLongName = "LongestVisibleCommandNameAbcde";

// Fields: name, flags, handler, help tag, option list, usage, one-line
// description, long description, notes.
const CmdTableEntry kEntries[] = {
    {"Always", 0, noHandler, "", -1, nullptr, "Needs nothing", nullptr, nullptr},
    {"HiddenCommandWithAVeryMuchLongerNameThanAnyOther", kCmdHidden, noHandler, "", -1, nullptr,
     "Never listed", nullptr, nullptr},
    {kLongName, kCmdNeedsCharacters, noHandler, "", -1, nullptr, "Needs characters", nullptr, nullptr},
    {"TaxaOnly", kCmdNeedsTaxa, noHandler, "", -1, nullptr, "Needs taxa", nullptr, nullptr},
    {"TaxaAndChars", kCmdNeedsTaxa | kCmdNeedsCharacters, noHandler, "", -1, nullptr, "", nullptr, nullptr},
    {"CharsOrDist", kCmdNeedsCharacters | kCmdNeedsDistances, noHandler, "", -1, nullptr,
     "A description long enough to be wrapped at the end of the output line, so that its continuation "
     "shows where wrapped lines start",
     nullptr, nullptr},
    {"DistOnly", kCmdNeedsDistances, noHandler, "", -1, nullptr, nullptr, nullptr, nullptr},
    {"Fifth", kCmdNeedsTaxa, noHandler, "", -1, nullptr, "", nullptr, nullptr},
    {"Sixth", kCmdNeedsCharacters, noHandler, "", -1, nullptr, "", nullptr, nullptr},
    {"Described", kCmdFullHelp, noHandler, "", kListingList, "[options...]", "Has full help",
     "What the command does.\n", "A note after the usage line.\n"},
};
// Derived from the array, so an added entry is counted by itself; the expected rows and line
// counts in the listing tests still have to be adapted by hand.
constexpr uint32_t kEntryCount = sizeof kEntries / sizeof kEntries[0];
// setCommandTable receives no count for the synonyms, so an empty list is passed as a single entry
// with a null name.
const CmdSynonym kNoSynonyms[] = {{nullptr, 0, 0, nullptr}};

// A cell of the column listing: the mark and the name padded to the column.
std::string cell(char mark, const std::string& name) {
    std::string text = std::string(1, mark) + name;
    // For the longest visible name this gives 1 mark + 30 characters + 1 blank = 32. A text longer
    // than that would be cut, so a longer visible name in the table needs a wider cell here.
    text.resize(32, ' ');
    return text;
}
// The listing is expected to end its lines without padding, so the blanks that cell adds after the
// last name in a row are removed.
std::string trimmed(std::string line) {
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The small table installed, over the option mechanism's own test lists.
class CmdListingTest : public CmdOptionsTest {
  protected:
    // The base fixture is set up first, and the line length and the small table are then put on
    // top of it. TearDown goes the other way and restores the table before the base is taken down.
    void SetUp() override {
        CmdOptionsTest::SetUp();
        setOutputLineLength(kMinOutputLineLength);
        // The call returns the table that was installed until now. It is kept because the table is
        // global and later tests need the earlier one back.
        previous_ = setCommandTable(kEntries, kEntryCount, kNoSynonyms);
    }
    void TearDown() override {
        setCommandTable(previous_.entries, previous_.count, previous_.synonyms);
        CmdOptionsTest::TearDown();
    }

  private:
    CmdTable previous_{};
};

TEST_F(CmdListingTest, ColumnsRunDownThePageAndStarMarksCommandsWithoutCharacters) {
    gLines().clear();
    // The two flags ask for descriptions and for full help; both off gives bare names in columns.
    // The last argument selects commands that need data (true) or those that need none (false).
    showCmds(getCmdTable(), false, false, "\nData commands:\n", true);
    // Seven data commands in three columns: three rows, filled column by column.
    EXPECT_EQ(gLines(), (Lines{
                            "",
                            "Data commands:",
                            "",
                            trimmed(cell(' ', kLongName) + cell(' ', "CharsOrDist") + cell(' ', "Sixth")),
                            trimmed(cell('*', "TaxaOnly") + cell('*', "DistOnly")),
                            trimmed(cell(' ', "TaxaAndChars") + cell('*', "Fifth")),
                        }));

    gLines().clear();
    // Described appears here because its flag concerns help, not data. The hidden command also
    // needs no data, yet it is left out, and its very long name does not widen the columns.
    showCmds(getCmdTable(), false, false, "\nOther commands:\n", false);
    EXPECT_EQ(gLines(),
              (Lines{"", "Other commands:", "", trimmed(cell(' ', "Always") + cell(' ', "Described"))}));
}

TEST_F(CmdListingTest, DescriptionsFollowTheNamesAndWrapUnderThemselves) {
    // "  ", the mark, the name padded to the longest listed name, two blanks.
    auto line = [](char mark, std::string name, const std::string& description) {
        // 30 is the length of the longest visible name. The hidden name is longer, so a wider
        // column here would mean that hidden entries were being measured too.
        name.resize(30, ' ');
        return trimmed("  " + std::string(1, mark) + name + "  " + description);
    };
    gLines().clear();
    showCmds(getCmdTable(), true, false, "\nData commands:\n", true);
    // Three heading lines, seven commands and one continuation line make 11. The check is fatal
    // because the lines below index into the vector.
    ASSERT_EQ(gLines().size(), 11u) << output();
    EXPECT_EQ(gLines()[3], line(' ', kLongName, "Needs characters"));
    EXPECT_EQ(gLines()[4], line('*', "TaxaOnly", "Needs taxa"));
    EXPECT_EQ(gLines()[5], line(' ', "TaxaAndChars", ""));
    // Only the start of the line is compared, so the test does not depend on the word at which the
    // description is wrapped.
    EXPECT_EQ(gLines()[6].rfind(line(' ', "CharsOrDist", "A description long enough"), 0), 0u) << output();
    // The continuation starts under the description.
    EXPECT_EQ(gLines()[7].find_first_not_of(' '), 35u) << output();
    // DistOnly has a null description and TaxaAndChars an empty one; both must print as the name
    // alone.
    EXPECT_EQ(gLines()[8], line('*', "DistOnly", ""));
}

TEST_F(CmdListingTest, FullHelpIsATitledBlockWithTheOptionDescriptions) {
    gLines().clear();
    // Each block is a title underlined to its own length, followed by the usage line. Always has
    // no usage text, no long description and no option list, so its block stops after "Usage:
    // Always;", and its one-line description is not printed. Described shows the order of the
    // optional parts: long description, usage, notes, then the options.
    showCmds(getCmdTable(), true, true, "\nOther commands:\n", false);
    EXPECT_EQ(gLines(), (Lines{
                            "",
                            "Other commands:",
                            "",
                            "Always command",
                            "--------------",
                            "",
                            "  Usage: Always;",
                            "",
                            "Described command",
                            "-----------------",
                            "",
                            "  What the command does.",
                            "",
                            "  Usage: Described [options...];",
                            "  A note after the usage line.",
                            "",
                            "  Option descriptions:",
                            "",
                            "    showTree",
                            "",
                            "        showTree  Draw the tree.",
                            "",
                            "    limit",
                            "",
                            "      Plain first line.",
                            "        yes       Use a limit.",
                            "        no        No limit at all.",
                        }))
        << output();
    // The blocks are printed indented. The level must be back at 0 afterwards, or output that
    // follows would be shifted to the right.
    EXPECT_EQ(getOutputIndentLevel(), 0);
}

TEST_F(CmdListingTest, ShortUsageListsTheValuesRecordedBeforehand) {
    // Described is picked as the last entry of kEntries, the one with an option list. An entry
    // appended after it would silently change what this test looks at.
    const CmdTableEntry& described = kEntries[kEntryCount - 1];
    cmd_options_test::gVars.limit =
        4; // nonpersistent: shown from the recorded value, which is the current one
    gLines().clear();
    // The usage form prints the "Available options" table with types and current values, where
    // showCmds with full help prints the option descriptions instead.
    showCmdUsage(&described, described.optionListId, nullptr, false, true);
    ASSERT_GE(gLines().size(), 6u) << output();
    EXPECT_EQ(gLines()[1], "Usage: Described [options...];");
    EXPECT_EQ(gLines()[2], "Available options:");
    // The option name takes 16 characters and the type 50, so the value column starts at a fixed
    // place; the star before the 4 marks the option as nonpersistent.
    std::string type = "<integer-value>|No";
    type.resize(50, ' ');
    EXPECT_NE(output().find("limit           " + type + "*4\n"), std::string::npos) << output();
    EXPECT_EQ(output().find("Option descriptions"), std::string::npos);
}

// ---- the program's table and declarations --------------------------------------

class HelpCommandsTest : public CmdOptionsTest {
  protected:
    // The base fixture brings its own test lists, so the program's declarations and command table
    // are installed after it. Factory settings come last and give the tests known starting values,
    // such as 10 for the nreps option of HSearch.
    void SetUp() override {
        CmdOptionsTest::SetUp();
        installOptionDeclarations();
        initVornCmdTable();
        factorySettings(1);
    }
    void TearDown() override {
        // Defaults writes to global option variables, so they go back to factory values here.
        // Otherwise a value such as maxtrees=250 could reach tests that run later.
        factorySettings(1);
        cmdOpt.showAbbrev = false;
        CmdOptionsTest::TearDown();
    }

    // Compares the full name including case, unlike the commands themselves, which accept
    // abbreviations. The result is -1 if the table has no such entry.
    static int indexOf(const char* name) {
        const CmdTable* table = getCmdTable();
        for (uint32_t i = 0; i < table->count; ++i)
            if (std::strcmp(table->entries[i].name, name) == 0) return static_cast<int>(i);
        return -1;
    }
    // The captured lines are cleared just before the handler runs, so output() afterwards holds
    // this one answer. Input the handler did not read stays available to rest().
    int run(int (*handler)(), const std::string& text) {
        open(text);
        gLines().clear();
        return handler();
    }
    // The next token left in the input, or "<end>".
    static std::string rest() {
        char token[64];
        return readToken(token, sizeof token) < 0 ? "<end>" : token;
    }
};

TEST_F(HelpCommandsTest, NamesShowTheirShortestDistinguishingPrefixInCapitals) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Execute", "EXEcute"},               // shares "Ex" with Exclude and Export
        {"Exclude", "EXClude"},               //
        {"cd", "Cd"},                         // names compare as stored: no other starts with "c"
        {"ShowCPartition", "SHOWCPartition"}, // shares "ShowC" with ShowConstr
        {"Wts", "WTS"},                       // shares "Wt" with WtSet ("s" and "S" differ)
        {"NJ", "NJ"},                         //
        {"Quit", "QUit"},                     // shares "Q" with the hidden QAge
    };
    // fmtCmdName writes the displayed name into this buffer, which is reused for each case, so a
    // result has to be checked before the next call.
    char shown[kCmdNameDisplaySize];
    for (const Case& c : cases) {
        int index = indexOf(c.name);
        // Fatal, so that an index of -1 for a missing name is not passed on to fmtCmdName.
        ASSERT_GE(index, 0) << c.name;
        // With the flag on, the letters a user must type are capitals: "Exe" is the first prefix
        // of Execute that Exclude does not share, giving "EXEcute". With it off, the name must
        // come back exactly as stored.
        cmdOpt.showAbbrev = true;
        EXPECT_STREQ(fmtCmdName(getCmdTable(), c.name, index, shown), c.shown);
        cmdOpt.showAbbrev = false;
        EXPECT_STREQ(fmtCmdName(getCmdTable(), c.name, index, shown), c.name);
    }
}

TEST_F(HelpCommandsTest, HelpAnswersEachFormAndLeavesTheNextCommand) {
    // The result and the leftover token vary independently. "cmds extra" prints the listing and
    // then fails, with "extra" already consumed and the semicolon still waiting. An unknown or
    // ambiguous name returns 0 yet also leaves its semicolon unread, while an answered request
    // takes the semicolon and leaves "time".
    struct Case {
        const char* text;
        int result;
        const char* line; // a line the answer holds
        const char* rest; // the next token left
    } cases[] = {
        {"; time", 0, "Type \"<cmdname> ?\" to see brief usage and current default settings.", "time"},
        {"Commands; time", 0, "   Help            Show list of available commands", "time"},
        {"cmds extra; time", 1, "   Help            Show list of available commands", ";"},
        {"hsearch nreps; time", 0, "Usage: HSearch [options...];", "time"},
        {"cd; time", 0, "cd command", "time"},
        {"hsearch ?; time", 0, "Usage: HSearch [options...];", "time"},
        {"nosuch; time", 0,
         "Command \"nosuch\" is unrecognized.\tIf it is spelled correctly, look for "
         "problems in a previous command, such as an unintentional semicolon.",
         ";"},
        {"ex; time", 0, "Ambiguous command abbreviation: ex (Execute Exclude)", ";"},
        {"", 0, nullptr, "<end>"},
    };
    // The expected answers are searched as single lines, and the one for an unknown command is
    // long, so wrapping has to be kept out of the way.
    setOutputLineLength(kMaxOutputLineLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(doHelpCmd, c.text), c.result) << output();
        if (c.line != nullptr) {
            // The newlines on both sides force a match on a whole line, so extra text before or
            // after the expected answer fails the case.
            EXPECT_NE(output().find(std::string("\n") + c.line + "\n"), std::string::npos) << output();
        } else {
            // A null line marks the case where nothing may be printed: Help at the end of the
            // input, with no semicolon, returns 0 silently.
            EXPECT_TRUE(gLines().empty()) << output();
        }
        EXPECT_EQ(rest(), c.rest);
    }
}

TEST_F(HelpCommandsTest, HelpOfAHiddenCommandAndTheHiddenCommandsNeverListed) {
    // Hidden only means left out of listings: asking for the command by name still gives its help.
    EXPECT_EQ(run(doHelpCmd, "factory;"), 0);
    EXPECT_NE(output().find("Factory command"), std::string::npos) << output();
    EXPECT_EQ(run(doHelpCmd, ";"), 0);
    // The blanks around the name match it as a separate word in the listing, so a longer word that
    // merely contains it does not count.
    for (const char* hidden : {"Factory", "Manual", "Comment", "TaxColor", "QAge", "Yule"})
        EXPECT_EQ(output().find(std::string(" ") + hidden + " "), std::string::npos) << hidden;
    // Manual prints the help blocks of the commands one after another, so it has to skip the
    // hidden ones itself. The search is for the block title, the same text that Help printed for
    // Factory above.
    EXPECT_EQ(run(doManualCmd, ";"), 0);
    EXPECT_NE(output().find("\nHSearch command\n"), std::string::npos);
    EXPECT_EQ(output().find("Factory command"), std::string::npos);
    EXPECT_EQ(run(doManualCmd, "extra;"), 1);
}

TEST_F(HelpCommandsTest, DefaultsChangesTheOptionsWithoutRunningTheCommand) {
    // A failing command must change nothing: "nreps=7 swap=bogus" has a valid first option, yet
    // nreps is expected to stay 10. Requests with "?" also return 1, but without an error line. An
    // ambiguous name such as "ex" is reported as unrecognized here, where Help lists the
    // candidates.
    struct Case {
        const char* text;
        int result;
        const char* message; // the first error line, or ""
        int32_t nreps;       // HSearch nreps afterwards (factory 10)
    } cases[] = {
        {"hsearch nreps=5;", 0, "", 5},
        {"HSe nreps=6 addseq=random;", 0, "", 6},
        {"hsearch nreps=7 swap=bogus;", 1, "Error(#141): Invalid value specified for 'swap': \"bogus\".", 10},
        {"hsearch nrepz=7;", 1, "Error(#143): Keyword \"nrepz\" is not recognized.", 10},
        {"hsearch nreps=?;", 1, "", 10},
        {"hsearch ?;", 1, "", 10},
        {";", 1, "Error(#118): Unexpected semicolon (;).", 10},
        {"nosuch nreps=7;", 1, "Error(#151): Unrecognized command name: \"nosuch\"", 10},
        {"ex nreps=7;", 1, "Error(#151): Unrecognized command name: \"ex\"", 10},
        {"time nreps=7;", 1, "Error(#150): The command 'Time' does not accept options.", 10},
    };
    setOutputLineLength(kMaxOutputLineLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Put back before each case, so an expected 10 shows that this case stored nothing and
        // does not depend on the case before it.
        hs.nreps = 10;
        EXPECT_EQ(run(doDefaultsCmd, c.text), c.result) << output();
        EXPECT_EQ(firstMessage(), c.message) << output();
        EXPECT_EQ(hs.nreps, c.nreps);
    }
    // The loop resets only nreps, so this is still the value from the "addseq=random" case. It
    // shows that options after the first are stored too and that the failing cases behind it did
    // not disturb them.
    EXPECT_EQ(hs.addSeq, kAddSeqRandom);

    // An unknown keyword points at the command's own option listing.
    run(doDefaultsCmd, "set maxtreez=7;");
    EXPECT_NE(output().find("You can use \"Set ?\" to get a list of valid keywords."), std::string::npos)
        << output();
    // ... only while Defaults parses.
    open("maxtreez=7;");
    gLines().clear();
    // The same option list with the same bad keyword, but parsed directly. The hint must not carry
    // over from the failed Defaults call above. A result of 0 means failure here, the reverse of
    // the command handlers, where 0 is success.
    EXPECT_EQ(getCmdParams(kOptListSet, nullptr, nullptr), 0);
    EXPECT_EQ(output().find("You can use"), std::string::npos) << output();
}

TEST_F(HelpCommandsTest, DefaultsUsageRequestsShowTheValuesDefaultsStored) {
    EXPECT_EQ(run(doDefaultsCmd, "set maxtrees=250;"), 0);
    EXPECT_EQ(treeInfo.maxtrees, 250);
    // The value shown must be the 250 stored by the previous command, not the factory value. The
    // result is 1 although the question is answered, because nothing was set.
    EXPECT_EQ(run(doDefaultsCmd, "set maxtrees=?;"), 1);
    EXPECT_NE(output().find("Usage: maxtrees = <integer-value> (current default = 250)"), std::string::npos)
        << output();
    // The full listing shows the same stored value. No star stands before it, unlike the
    // nonpersistent limit option in the small table's listing.
    EXPECT_EQ(run(doDefaultsCmd, "set ?;"), 1);
    EXPECT_NE(output().find("maxtrees        <integer-value>                                    250"),
              std::string::npos)
        << output();
}

TEST_F(HelpCommandsTest, TheUpdateServerIsAHiddenSettingWithTheBuiltInAddressAsFactoryValue) {
    // Holds because SetUp has just applied the factory settings; the rest of the test changes the
    // value and brings it back.
    EXPECT_STREQ(gChkVersServer, kVersionServerFactory);
    // The unquoted value contains colons and slashes and must still be read as one piece, with the
    // timelimit option after it recognized separately.
    EXPECT_EQ(run(doDefaultsCmd, "checkversion server=http://127.0.0.1:8080 timelimit=3;"), 0) << output();
    EXPECT_STREQ(gChkVersServer, "http://127.0.0.1:8080");
    // The listing includes timelimit with its new value 3, which shows that the command's options
    // were printed at all. Without that, the missing server entry checked next would prove little.
    EXPECT_EQ(run(doDefaultsCmd, "checkversion ?;"), 1);
    EXPECT_NE(output().find("\ntimelimit       <integer-value>                                    3\n"),
              std::string::npos)
        << output();
    // Hidden options can be set by name but are kept out of the usage listing, so neither the name
    // nor a value containing the word may appear.
    EXPECT_EQ(output().find("server"), std::string::npos) << output();
    // The setting is hidden but still belongs to the factory reset, so the changed address must be
    // replaced by the built-in one.
    factorySettings(0);
    EXPECT_STREQ(gChkVersServer, kVersionServerFactory);
}

} // namespace
