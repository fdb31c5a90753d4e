// The command table and command lookup: the installed table, the lookup rules
// (synonyms, abbreviations, ambiguity, hidden commands), what validCmd reports
// and reads, the data-block check, handler names and the usage line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "src/common/app/gui_commands.h"
#include "src/common/consensus/consensus_commands.h"
#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/log_command.h"
#include "src/common/data/option_list_ids.h"
#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Fills the handler field of hand-made entries. The tests that use it look only at names, pointers
// and usage text, so it is not called.
int testHandler() {
    return 0;
}

std::vector<std::string> gLines; // finished output lines, without their '\n'

// Removes one trailing newline at most, so an empty output line is stored as an empty string.
void captureLine(const char* line) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    gLines.push_back(s);
}

// Compares whole lines, so a message that wrapped would not be found; the fixture sets the
// greatest line length for that reason.
bool hasLine(const std::string& line) {
    return std::find(gLines.begin(), gLines.end(), line) != gLines.end();
}

// Joins the lines again for substring searches, for checks that a word does not occur, and for the
// text shown when a test fails.
std::string allLines() {
    std::string text;
    for (const std::string& line : gLines)
        text += line + "\n";
    return text;
}

// An in-memory text as the active input, as an executed file would be.
class TextInput {
  public:
    // The buffer is filled before the input is made active. The input status is given the address
    // of info_, so the object has to live as long as anything reads from it.
    explicit TextInput(const char* text) {
        info_.text = createResizText(64, false);
        appendResizText(info_.text, text, static_cast<uint32_t>(std::strlen(text)));
        info_.inMemory = true;
        initInputStatus(&info_);
    }
    // The input is closed before the buffer it reads from is destroyed.
    ~TextInput() {
        closeInputFile(&info_);
        destroyResizText(info_.text);
    }
    // The next token, or "<end>" at the end of the input.
    static std::string nextToken() {
        // Holds 63 characters and the terminator, more than any token in these tests. A negative
        // result from readToken is the end of the input.
        char token[64];
        if (readToken(token, sizeof token) < 0) return "<end>";
        return token;
    }

  private:
    InputInfo info_{};
};

// The program's table installed and the output captured line by line, wide
// enough that no message wraps.
class CmdTableFixture : public ::testing::Test {
  protected:
    // Clears what an earlier test left in the message and output state, then installs the line
    // sink and the message functions. The command table comes last, so each test starts from the
    // program's own table.
    void SetUp() override {
        resetMessages();
        resetOutputEngine();
        gLines.clear();
        setOutputLineSink(captureLine);
        setOutputLineLength(kMaxOutputLineLength);
        init_zek_io(myprintf, errorMsg, warningMsg);
        // errorStop belongs to the global I/O state and one test switches it off, so the old value
        // is kept for TearDown. The tests start with it on, which makes an unknown command an
        // error and not a warning.
        savedErrorStop_ = zek_io.errorStop;
        zek_io.errorStop = true;
        initVornCmdTable();
    }
    void TearDown() override {
        zek_io.errorStop = savedErrorStop_;
        resetMessages();
        resetOutputEngine();
    }

  private:
    bool savedErrorStop_ = true;
};

// Finds an entry by its exact, case-sensitive name, with none of the abbreviation or synonym rules
// of findCmd, so the table can be checked without relying on the lookup under test. Returns null
// if no entry has the name.
const CmdTableEntry* entryNamed(const char* name) {
    const CmdTable* table = getCmdTable();
    for (uint32_t i = 0; i < table->count; ++i) {
        if (std::strcmp(table->entries[i].name, name) == 0) return &table->entries[i];
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The program's table.

TEST_F(CmdTableFixture, ProgramTableHoldsEveryCommandOnce) {
    const CmdTable* table = getCmdTable();
    // The totals are fixed on purpose: adding or removing a command, a synonym or a hidden flag
    // means changing the numbers here, and 153 appears again in the test of setCommandTable.
    ASSERT_EQ(table->count, 153u);
    EXPECT_EQ(countCmdSynonyms(table->synonyms), 14u);

    int hidden = 0;
    for (uint32_t i = 0; i < table->count; ++i) {
        const CmdTableEntry& e = table->entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_NE(e.handler, nullptr);
        ASSERT_NE(e.shortDesc, nullptr);
        ASSERT_NE(e.helpTag, nullptr);
        // Hidden entries are only counted. They may have empty descriptions and topics, but not
        // null ones, as the assertions above apply to them as well.
        if (e.flags & kCmdHidden) {
            ++hidden;
        } else {
            // Help lists every visible command with its description and topic.
            EXPECT_STRNE(e.shortDesc, "");
            EXPECT_STRNE(e.helpTag, "");
        }
        // Full help prints the long description.
        if (e.flags & kCmdFullHelp) {
            EXPECT_NE(e.longDesc, nullptr);
        }
        // Compares each name with the earlier ones only, which covers every pair once.
        for (uint32_t j = 0; j < i; ++j)
            EXPECT_NE(stringCompare(e.name, table->entries[j].name, 0), 0);
    }
    EXPECT_EQ(hidden, 33);

    // Every synonym names a command of the table exactly.
    for (const CmdSynonym* syn = table->synonyms; syn->minAbbrevLen != 0; ++syn) {
        SCOPED_TRACE(syn->alias);
        EXPECT_NE(entryNamed(syn->target), nullptr);
        // A word longer than its alias does not match it, so a minimum above the alias's length
        // would make the synonym impossible to type.
        EXPECT_LE(syn->minAbbrevLen, static_cast<int32_t>(std::strlen(syn->alias)));
    }
}

TEST_F(CmdTableFixture, LinuxBuildHasPythonAndCheckVersionAndHidesColourCommands) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t optionList;
    };
    const Case cases[] = {
        {"Python", 0, kListPython},
        {"CheckVersion", kCmdFullHelp, kListCheckVersion},
        {"TaxColor", kCmdHidden | kCmdNeedsTaxa, -1},
        {"TipColor", kCmdHidden | kCmdNeedsTaxa, -1},
        {"SubtreeColor", kCmdHidden | kCmdNeedsTaxa, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CmdTableEntry* e = entryNamed(c.name);
        ASSERT_NE(e, nullptr);
        // The whole flag word is compared, so an extra flag fails the test just as a missing one
        // does.
        EXPECT_EQ(e->flags, c.flags);
        EXPECT_EQ(e->optionListId, c.optionList);
    }
}

TEST_F(CmdTableFixture, SetCommandTableReturnsThePreviousTable) {
    // Static, because the installed table refers to these arrays by pointer and does not copy
    // them, as the comparison of the entries pointers below shows.
    static const CmdTableEntry entries[] = {{"Only", 0, testHandler, "", -1, nullptr, "", nullptr, nullptr}};
    static const CmdSynonym synonyms[] = {{nullptr, 0, 0, nullptr}};
    // A copy by value, kept so that the program's table can be compared and put back after another
    // one has been installed.
    CmdTable program = *getCmdTable();

    CmdTable previous = setCommandTable(entries, 1, synonyms);
    EXPECT_EQ(previous.entries, program.entries);
    EXPECT_EQ(previous.synonyms, program.synonyms);
    EXPECT_EQ(previous.count, 153u);
    EXPECT_EQ(getCmdTable()->entries, entries);
    EXPECT_EQ(getCmdTable()->count, 1u);

    // Puts the program's table back and, in the same call, shows that the table returned is the
    // one being replaced.
    CmdTable mine = setCommandTable(program.entries, program.count, program.synonyms);
    EXPECT_EQ(mine.entries, entries);
    EXPECT_EQ(getCmdTable()->count, 153u);
}

// ---------------------------------------------------------------------------
// Lookup without reporting.

TEST_F(CmdTableFixture, LookupOfWords) {
    // The expected result of one lookup. The fields that do not apply to its status are null.
    struct Case {
        const char* word;
        CmdLookupStatus status;
        const char* name;  // found: the command; ambiguous: the later candidate
        const char* first; // ambiguous: the earlier candidate
        const char* alias; // the synonym used, or null
    };
    const Case cases[] = {
        // exact names and abbreviations, any case
        {"Execute", kCmdFound, "Execute", nullptr, nullptr},
        {"EXEC", kCmdFound, "Execute", nullptr, nullptr},
        {"hs", kCmdFound, "HSearch", nullptr, nullptr},
        {"pset", kCmdFound, "PSet", nullptr, nullptr},
        {"nj", kCmdFound, "NJ", nullptr, nullptr},
        {"set", kCmdFound, "Set", nullptr, nullptr},
        {"Wts", kCmdFound, "Wts", nullptr, nullptr},
        {"!", kCmdFound, "!", nullptr, nullptr},
        {"checkv", kCmdFound, "CheckVersion", nullptr, nullptr},
        {"python", kCmdFound, "Python", nullptr, nullptr},
        {"qu", kCmdFound, "Quit", nullptr, nullptr}, // longer than the alias "Q": looked up in the table
        // ambiguous abbreviations name the second and the first candidate in table order
        {"ex", kCmdAmbiguous, "Execute", "Exclude", nullptr},
        {"ch", kCmdAmbiguous, "CharSet", "CharPartition", nullptr},
        {"c", kCmdAmbiguous, "CharPartition", "cd", nullptr},
        {"ps", kCmdAmbiguous, "PSet", "PScores", nullptr},
        {"wt", kCmdAmbiguous, "WtSet", "Wts", nullptr},
        // synonyms come first
        {"q", kCmdFound, "Quit", nullptr, "Q"},
        {"?", kCmdFound, "Help", nullptr, "?"},
        {"chgplot", kCmdFound, "Reconstruct", nullptr, "ChgPlot"},
        {"chg", kCmdFound, "Reconstruct", nullptr, "ChgPlot"},
        {"showcharp", kCmdFound, "ShowCPartition", nullptr, "ShowCharParts"},
        {"ShowCharPtns", kCmdFound, "ShowCPartition", nullptr, "ShowCharPtns"},
        {"showtaxp", kCmdFound, "ShowTPartition", nullptr, "ShowTaxParts"},
        {"like", kCmdFound, "LScores", nullptr, "Likelihoods"},
        {"basefreqs", kCmdFound, "StateFreq", nullptr, "BaseFreqs"},
        // hidden commands are recognised
        {"comment", kCmdFound, "Comment", nullptr, nullptr},
        {"TaxColor", kCmdFound, "TaxColor", nullptr, nullptr},
        {"manual", kCmdFound, "Manual", nullptr, nullptr},
        {"yangr", kCmdFound, "YangRannala", nullptr, nullptr},
        // unknown words
        {"showchar", kCmdUnknown, nullptr, nullptr, nullptr}, // shorter than every alias's minimum
        {"lik", kCmdUnknown, nullptr, nullptr, nullptr},
        {"likelihoodsx", kCmdUnknown, nullptr, nullptr, nullptr}, // longer than the alias
        {"hsearchx", kCmdUnknown, nullptr, nullptr, nullptr},
        {"xyz", kCmdUnknown, nullptr, nullptr, nullptr},
        {"", kCmdUnknown, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("word \"") + c.word + "\"");
        CmdLookup found = findCmd(getCmdTable(), c.word);
        // Stops here on a wrong status, because the entry, first and second pointers read below
        // are meaningful only for the matching status.
        ASSERT_EQ(found.status, c.status);
        if (c.status == kCmdFound) {
            ASSERT_NE(found.entry, nullptr);
            EXPECT_STREQ(found.entry->name, c.name);
        }
        if (c.status == kCmdAmbiguous) {
            // The second candidate is checked against name and the first against c.first: for "ex"
            // the table holds Exclude before Execute, so first is Exclude and second is Execute.
            EXPECT_STREQ(found.second->name, c.name);
            EXPECT_STREQ(found.first->name, c.first);
        }
        if (c.alias == nullptr) {
            // A word matched in the command table itself must leave the synonym null; validCmd's
            // renaming note is about aliases only.
            EXPECT_EQ(found.synonym, nullptr);
        } else {
            ASSERT_NE(found.synonym, nullptr);
            EXPECT_STREQ(found.synonym->alias, c.alias);
        }
    }
}

// The scan goes through the table in order and gives up at the second prefix candidate, so whether
// an exact name is reached depends on its place. A command whose name begins two longer ones must
// not stand after both of them.
TEST(CmdLookupRules, ExactNameWinsOnlyBeforeASecondCandidate) {
    static const CmdTableEntry entries[] = {
        {"Settle", 0, testHandler, "", -1, nullptr, "", nullptr, nullptr},
        {"Set", 0, doVornLogCmd, "", -1, nullptr, "", nullptr, nullptr},
    };
    static const CmdTableEntry crowded[] = {
        {"SetA", 0, testHandler, "", -1, nullptr, "", nullptr, nullptr},
        {"SetB", 0, testHandler, "", -1, nullptr, "", nullptr, nullptr},
        {"Set", 0, testHandler, "", -1, nullptr, "", nullptr, nullptr},
    };
    static const CmdSynonym none[] = {{nullptr, 0, 0, nullptr}};
    // The initialisers are the entries, the synonyms and the count. The synonym list holds only
    // its end marker, so the lookups depend on the entries alone.
    const CmdTable one = {entries, none, 2};
    const CmdTable many = {crowded, none, 3};

    // One earlier prefix candidate, then the exact name: the exact name.
    CmdLookup found = findCmd(&one, "SET");
    ASSERT_EQ(found.status, kCmdFound);
    EXPECT_STREQ(found.entry->name, "Set");
    // A single prefix candidate is the command.
    found = findCmd(&one, "sett");
    ASSERT_EQ(found.status, kCmdFound);
    EXPECT_STREQ(found.entry->name, "Settle");
    // Two prefix candidates before the exact name: ambiguous.
    found = findCmd(&many, "set");
    ASSERT_EQ(found.status, kCmdAmbiguous);
    EXPECT_STREQ(found.first->name, "SetA");
    EXPECT_STREQ(found.second->name, "SetB");
}

// ---------------------------------------------------------------------------
// What validCmd reports and reads.

TEST_F(CmdTableFixture, AmbiguousWordIsError145OrPlainTextWhenQuiet) {
    TextInput input(";");
    // The last argument is the quiet switch: 0 reports a numbered error, 1 prints the same text
    // without number or prefix. The result is null either way.
    EXPECT_EQ(validCmd(getCmdTable(), "ex", 0), nullptr);
    // The later candidate is printed first, so the order in the brackets is the reverse of the
    // table's.
    EXPECT_TRUE(hasLine("Error(#145): Ambiguous command abbreviation: ex (Execute Exclude)")) << allLines();

    gLines.clear();
    EXPECT_EQ(validCmd(getCmdTable(), "ex", 1), nullptr);
    EXPECT_TRUE(hasLine("Ambiguous command abbreviation: ex (Execute Exclude)")) << allLines();
    EXPECT_EQ(allLines().find("Error"), std::string::npos) << allLines();
}

TEST_F(CmdTableFixture, OldNameNotesTheRenaming) {
    TextInput input("; ;");
    // The note is printed even though the lookup is quiet, since the command is found and the user
    // should learn its present name.
    const CmdTableEntry* e = validCmd(getCmdTable(), "chgplot", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "Reconstruct");
    EXPECT_TRUE(hasLine("Note: The 'ChgPlot' command has been renamed.  Use 'Reconstruct' instead."))
        << allLines();

    gLines.clear();
    // "q" is matched through the synonym list as well, but it is a short form and not an old name,
    // so no renaming note may appear.
    e = validCmd(getCmdTable(), "q", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "Quit");
    EXPECT_EQ(allLines().find("renamed"), std::string::npos) << allLines();
}

TEST_F(CmdTableFixture, UnknownWordIsErrorWhileErrorStopIsOn) {
    // The words stand for the rest of the statement after the command name, which has already been
    // read when validCmd is called.
    TextInput input("rest of it; next");
    EXPECT_EQ(validCmd(getCmdTable(), "showchar", 0), nullptr);
    EXPECT_TRUE(hasLine("Error(#152): Command \"showchar\" is unrecognized.")) << allLines();
    // The statement is left to the caller, which stops reading this input.
    EXPECT_EQ(TextInput::nextToken(), "rest");
}

TEST_F(CmdTableFixture, UnknownWordIsWarningAndStatementSkippedWhileErrorStopIsOff) {
    // Switches from error to warning. TearDown restores the saved value, so the change does not
    // reach other tests.
    zek_io.errorStop = false;
    TextInput input("rest of it; next");
    EXPECT_EQ(validCmd(getCmdTable(), "showchar", 0), nullptr);
    EXPECT_TRUE(hasLine("******  Warning: Command \"showchar\" is unrecognized.")) << allLines();
    EXPECT_EQ(allLines().find("Error"), std::string::npos) << allLines();
    // As reading goes on after a warning, the rest of the bad statement, up to and including its
    // semicolon, must be consumed; otherwise "rest" would be taken for the next command.
    EXPECT_EQ(TextInput::nextToken(), "next");
}

TEST_F(CmdTableFixture, UnknownWordIsShownWithItsBytes) {
    // Bytes that would garble the message are written as escapes; letters
    // outside ASCII are shown as typed.
    struct Case {
        const char* word;
        const char* shown;
    };
    // The control byte 0x01 and the byte 0x7F become a backslash, an x and two capital hex digits,
    // while the two-byte letters and 0xFE pass through unchanged.
    const Case cases[] = {
        {"ab\x01", "ab\\x01"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xce\xb1\xce\xb2", "\xce\xb1\xce\xb2"},
        {"x\x7f\xfe", "x\\x7F\xfe"},
    };
    for (const Case& c : cases) {
        gLines.clear();
        TextInput input(";");
        EXPECT_EQ(validCmd(getCmdTable(), c.word, 0), nullptr);
        EXPECT_TRUE(hasLine(std::string("Error(#152): Command \"") + c.shown + "\" is unrecognized."))
            << allLines();
    }

    gLines.clear();
    TextInput input(";");
    // 0xFF is escaped although 0xFE is not, and the escape is used in the quiet text too.
    EXPECT_EQ(validCmd(getCmdTable(), "ab\xff", 1), nullptr);
    EXPECT_TRUE(hasLine("Command \"ab\\xFF\" is unrecognized.\tIf it is spelled correctly, look for problems "
                        "in a previous command, such as an unintentional semicolon."))
        << allLines();
}

TEST_F(CmdTableFixture, UnknownWordWhenQuietIsPlainTextWithExplanation) {
    TextInput input(";");
    EXPECT_EQ(validCmd(getCmdTable(), "xyz", 1), nullptr);
    // The tab separates the message from its explanation; both arrive at the sink as one line.
    EXPECT_TRUE(
        hasLine("Command \"xyz\" is unrecognized.\tIf it is spelled correctly, look for problems in a "
                "previous command, such as an unintentional semicolon."))
        << allLines();
    EXPECT_EQ(allLines().find("Error"), std::string::npos) << allLines();
}

TEST_F(CmdTableFixture, CommandNeedingMissingDataIsError210AndStatementSkipped) {
    // No data block is loaded in this fixture, so a command that searches for trees has to be
    // refused. The options must be skipped along with it, or "nreps" would be read as a command.
    TextInput input("nreps=3; next");
    EXPECT_EQ(validCmd(getCmdTable(), "hsearch", 0), nullptr);
    EXPECT_TRUE(
        hasLine("Error(#210): The \"HSearch\" command is only valid when an active DATA or CHARACTERS "
                "block exists."))
        << allLines();
    EXPECT_EQ(TextInput::nextToken(), "next");
}

TEST_F(CmdTableFixture, QuietLookupSkipsTheDataCheck) {
    TextInput input(";");
    // The same word without data gives error 210 in the test above. A quiet lookup only asks which
    // command a word means, so it returns the entry and prints nothing.
    const CmdTableEntry* e = validCmd(getCmdTable(), "hsearch", 1);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "HSearch");
    EXPECT_TRUE(gLines.empty()) << allLines();
}

TEST_F(CmdTableFixture, CommandNeedingNoDataIsFoundAndItsInputLeftAlone) {
    struct Case {
        const char* word;
        const char* name;
    };
    const Case cases[] = {{"exe", "Execute"}, {"comment", "Comment"}, {"TIME", "Time"}, {"q", "Quit"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The leading blanks matter: validCmd has to look beyond them for a question mark, and
        // what it looked at must still be there for the command's handler to read.
        TextInput input("  argument;");
        const CmdTableEntry* e = validCmd(getCmdTable(), c.word, 0);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, c.name);
        EXPECT_EQ(TextInput::nextToken(), "argument");
    }
    EXPECT_TRUE(gLines.empty()) << allLines();
}

TEST_F(CmdTableFixture, QuestionMarkShowsUsageAndDoesNotRunTheCommand) {
    struct Case {
        const char* word;
        const char* usageLine;
    };
    const Case cases[] = {
        {"execute", "Usage: Execute file-specification;"},
        {"hsearch", "Usage: HSearch [options...];"}, // no data, but no error 210 either
        {"leave", "Usage: Leave;"},
        {"!", "Usage: ! shell-command-line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        gLines.clear();
        TextInput input(" ? whatever ; next");
        // Null although the word is a valid command, so that the caller has nothing to run. The
        // question mark and all that follows it up to the semicolon are consumed.
        EXPECT_EQ(validCmd(getCmdTable(), c.word, 0), nullptr);
        putNewline(); // the usage line is left open for what follows it
        EXPECT_TRUE(hasLine(c.usageLine)) << allLines();
        EXPECT_EQ(allLines().find("Error"), std::string::npos) << allLines();
        EXPECT_EQ(TextInput::nextToken(), "next");
    }
}

TEST_F(CmdTableFixture, CommentOpenAtTheEndOfInputRunsNothing) {
    TextInput input(" [ never closed");
    // "time" needs no data and would otherwise be found, so the null result comes from the input
    // ending inside the comment.
    EXPECT_EQ(validCmd(getCmdTable(), "time", 0), nullptr);
}

// ---------------------------------------------------------------------------
// Data requirements.

TEST(CmdDataRequirements, CommandRunsWhenAnyRequiredBlockIsPresent) {
    // One combination of a command's needs and the blocks loaded. The word for the error message
    // depends on the command's flags alone, so it is checked for accepted combinations too.
    struct Case {
        uint32_t cmdFlags;
        uint32_t blockFlags;
        bool available;
        const char* blockWord;
    };
    // The low three bits stand for TAXA (1), CHARACTERS (2) and DISTANCES (4), and one common bit
    // is enough: 0x6 against 0x5 share 0x4, so the command may run. In the name, CHARACTERS goes
    // before TAXA and DISTANCES, and DISTANCES is also the answer when no bit is set.
    const Case cases[] = {
        {0x0, 0x0, true, "DISTANCES"},                                      // needs nothing
        {0x80, 0x0, true, "DISTANCES"},                                     // help flags are not data flags
        {0x1, 0x0, false, "TAXA"},                                          // TAXA needed, nothing loaded
        {0x1, 0x1, true, "TAXA"},                                           // taxa only
        {0x1, 0x5, true, "TAXA"},                                           // taxa from a DISTANCES block
        {0x41, 0x3, true, "TAXA"},                                          // hidden, data present
        {0x2, 0x1, false, "CHARACTERS"},                                    // taxa without characters
        {0x2, 0x3, true, "CHARACTERS"},   {0x2, 0x20, false, "CHARACTERS"}, // other block bits do not count
        {0x3, 0x1, true, "CHARACTERS"},                                     // either TAXA or CHARACTERS
        {0x6, 0x1, false, "CHARACTERS"}, // CHARACTERS or DISTANCES, taxa only
        {0x6, 0x5, true, "CHARACTERS"},   {0x6, 0x23, true, "CHARACTERS"},
        {0x86, 0x0, false, "CHARACTERS"}, {0x4, 0x3, false, "DISTANCES"},
    };
    for (const Case& c : cases) {
        // The flags are shown in hexadecimal to match the table when a case fails.
        SCOPED_TRACE(::testing::Message()
                     << std::hex << "cmd 0x" << c.cmdFlags << " blocks 0x" << c.blockFlags);
        EXPECT_EQ(cmdDataAvailable(c.cmdFlags, c.blockFlags), c.available);
        EXPECT_STREQ(cmdRequiredBlockName(c.cmdFlags), c.blockWord);
    }
}

TEST_F(CmdTableFixture, ConfirmDataBlocksReportsTheBlockTheCommandNeeds) {
    struct Case {
        const char* name;
        uint32_t blockFlags;
        const char* error; // null: accepted
    };
    // The block flags are passed in, so no data has to be loaded. With 0x5, taxa and distances, NJ
    // is accepted but Export is refused, although the refusals of both commands name the same
    // blocks.
    const Case cases[] = {
        {"Outgroup", 0x0, "The \"Outgroup\" command is only valid when an active DATA or TAXA block exists."},
        {"Outgroup", 0x1, nullptr},
        {"NJ", 0x1, "The \"NJ\" command is only valid when an active DATA or CHARACTERS block exists."},
        {"NJ", 0x5, nullptr},
        {"Export", 0x5,
         "The \"Export\" command is only valid when an active DATA or CHARACTERS block exists."},
        {"Time", 0x0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gLines.clear();
        TextInput input(" options ; next");
        const CmdTableEntry* e = entryNamed(c.name);
        ASSERT_NE(e, nullptr);
        // Returns the entry it was given when the data suffice and null after reporting the error,
        // so the caller can use the result directly as the command to run.
        const CmdTableEntry* confirmed = confirmCmdDataBlocks(e, c.blockFlags);
        if (c.error == nullptr) {
            EXPECT_EQ(confirmed, e);
            EXPECT_TRUE(gLines.empty()) << allLines();
            // An accepted command still has its options to read, while a refused one has its whole
            // statement skipped.
            EXPECT_EQ(TextInput::nextToken(), "options");
        } else {
            EXPECT_EQ(confirmed, nullptr);
            EXPECT_TRUE(hasLine(std::string("Error(#210): ") + c.error)) << allLines();
            EXPECT_NE(allLines().find("You first need to execute a file containing one of these blocks."),
                      std::string::npos)
                << allLines();
            EXPECT_EQ(TextInput::nextToken(), "next");
        }
    }
}

// ---------------------------------------------------------------------------
// Handler names and the usage line.

int handlerOutsideTheTable() {
    // No table entry refers to this function, so commandName has to fall back on its fixed text.
    return 0;
}

TEST_F(CmdTableFixture, CommandNameOfAHandler) {
    struct Case {
        CmdHandler handler;
        const char* name;
    };
    // Several entries may share a handler, so the name found depends on the order of the table,
    // and a hidden entry is used only if no visible one has the handler.
    const Case cases[] = {
        {doAgreeCmd, "Agree"},
        {doRestoreCmd, "Restore"},   // shared with Undelete: the first name
        {doWeightsCmd, "Weights"},   // shared with Wts
        {skipRestOfCmd, "Comment"},  // only hidden entries call it: the first of them
        {doTaxColorCmd, "TaxColor"}, // hidden
        {handlerOutsideTheTable, "(unknown)"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(commandName(c.handler), c.name);
}

TEST_F(CmdTableFixture, UsageLineFollowsTheUsageText) {
    // Has an option list number, 5, yet must print neither "[options...]" nor a semicolon: an
    // empty usage text is taken literally, and only a missing one is generated.
    static const CmdTableEntry bare = {"Bare", 0, testHandler, "", 5, "", "", nullptr, nullptr};
    struct Case {
        const CmdTableEntry* entry;
        const char* line;
    };
    const Case cases[] = {
        {entryNamed("Leave"), "Usage: Leave;"},          // generated, no options
        {entryNamed("Set"), "Usage: Set [options...];"}, // generated, with options
        {entryNamed("Reset"), "Usage: Reset [startup | factory];"},
        {entryNamed("!"), "Usage: ! shell-command-line"}, // printed as it is
        {&bare, "Usage: Bare"},                           // nothing after the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        gLines.clear();
        showCmdUsageLine(c.entry);
        // Ends the line that showCmdUsageLine leaves open; the sink receives finished lines only.
        putNewline();
        EXPECT_TRUE(hasLine(c.line)) << allLines();
    }
}

// ---------------------------------------------------------------------------
// Stand-ins and the console forms of the colour commands.

TEST_F(CmdTableFixture, StandInSaysTheCommandIsNotAvailable) {
    // A stand-in in the place of a command's handler (every command of the
    // table has its own now), run as the command loop runs a handler: with
    // the running command's entry set and its statement's end to read (a
    // stand-in reads or skips what the statement holds).
    for (const char* name : {"Puzzle", "SVDQuartets"}) {
        SCOPED_TRACE(name);
        gLines.clear();
        // A quiet lookup, because these commands need data and the fixture has none loaded.
        const CmdTableEntry* real = validCmd(getCmdTable(), name, 1);
        ASSERT_NE(real, nullptr);
        // The handler is replaced in a copy, so the installed table keeps the real one.
        CmdTableEntry entry = *real;
        entry.handler = reportCommandNotAvailable;
        TextInput input("; next");
        cmdOpt.cmdEntry = &entry;
        EXPECT_EQ(entry.handler(), 1);
        cmdOpt.cmdEntry = nullptr;
        // The failed command has read its own semicolon, so the next command can follow directly.
        EXPECT_EQ(TextInput::nextToken(), "next");
        EXPECT_TRUE(hasLine(std::string("The ") + name + " command is not available in this version yet."))
            << allLines();
    }
}

TEST_F(CmdTableFixture, AHandlerOutOfMemoryFailsWithTheMemoryError) {
    // A standard container that cannot grow throws; the command fails with
    // the memory notice and the program goes on.
    CmdTableEntry entry{};
    entry.name = "Greedy";
    // A lambda without captures converts to the plain function pointer that the handler field
    // holds.
    entry.handler = []() -> int { throw std::bad_alloc(); };
    // The memory error status outlasts a command, so it is cleared here to tie the check below to
    // this run, and again before the second run.
    clearMemoryErrorStatus();
    // The exception must not leave runCommandHandler: it is turned into the loop's error result,
    // with the status set and the notice printed.
    EXPECT_EQ(runCommandHandler(&entry), kLoopError);
    EXPECT_TRUE(memoryErrorHasOccurred());
    EXPECT_NE(allLines().find("Memory allocation failed"), std::string::npos) << allLines();
    clearMemoryErrorStatus();

    entry.handler = []() -> int { return kLoopGoOn; };
    // When nothing is thrown, the handler's own result is passed on and the memory status stays
    // clear.
    EXPECT_EQ(runCommandHandler(&entry), kLoopGoOn);
    EXPECT_FALSE(memoryErrorHasOccurred());
}

TEST_F(CmdTableFixture, ColourCommandIsNotedOnceAndItsStatementSkipped) {
    // One statement for each of the three calls below, then a word that is reached only if every
    // call skipped exactly its own statement.
    TextInput input("blue 1-3; red 4; green 5; next");
    EXPECT_EQ(doTaxColorCmd(), 0);
    EXPECT_EQ(doTaxColorCmd(), 0);
    // TipColor still gets its note after TaxColor has used its own, so the "once" is kept for each
    // command separately.
    EXPECT_EQ(doTipColorCmd(), 0);
    EXPECT_EQ(TextInput::nextToken(), "next");
    std::string text = allLines();
    EXPECT_TRUE(hasLine("Note: \"TaxColor\" command is ignored in non-GUI versions.")) << text;
    EXPECT_TRUE(hasLine("Note: \"TipColor\" command is ignored in non-GUI versions.")) << text;
    // The first and last positions are equal only if the name occurs once. The line check above
    // has already shown that it does occur.
    EXPECT_EQ(text.find("TaxColor"), text.rfind("TaxColor")) << text;
}

} // namespace
