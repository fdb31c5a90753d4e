// Set commands and the SETS and CODONS blocks: the definition head, the
// character, taxon, exclusion and weight sets in both forms, redefinition in
// place, the blocks' preconditions, and the transaction a failing
// ASSUMPTIONS block runs in.
#include <iterator>
#include <string>
#include <vector>

#include "src/common/app/general_settings.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/char_types.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/user_types.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"

namespace {

using sets_test::dataBlock;

using sets_test::members;
using sets_test::names;

// A missing object gives "(absent)" and an object with no members gives an empty string, so a
// failed lookup cannot pass for an empty set.
std::string membersOf(NexObj* head, const char* name) {
    NexObj* obj = findMatchingNexObj(name, head);
    return obj != nullptr ? members(getNexObjSet(obj, true)) : "(absent)";
}

// Every test starts from a matrix of three taxa, t1 to t3, and seven characters, c1 to c7. The
// expected numbers rest on these sizes: the last character is 7, and a full character vector has
// seven entries.
class SetCommandsTest : public sets_test::SetsTest {
  protected:
    void SetUp() override {
        SetsTest::SetUp();
        ASSERT_EQ(readBlock(kDataBlock,
                            dataBlock({"0120120", "1201201", "2012012"},
                                      "format symbols=\"012\" gap=-;\ncharlabels c1 c2 c3 c4 c5 c6 c7;\n")),
                  0)
            << output();
        // Drops what reading the data block printed, so that the checks on output and error
        // numbers see only what the test itself causes.
        clearOutput();
        wrng.warnRedef = true;
    }
    // The error setting is global and one test turns it off; it is put back here, even after a
    // failed assertion, so that the next test does not inherit it.
    void TearDown() override {
        zek_io.errorStop = true;
        SetsTest::TearDown();
    }
    static NexusObjects* reg() { return getNexObjs(); }
};

// The table covers the star, the name and the format words with or without parentheses. Format
// words may be shortened as long as they stay unambiguous: "st v" gives standard and vector, but
// "st" alone is refused with 332 when the list offers both standard and stepmatrix.
TEST_F(SetCommandsTest, DefinitionHeadsGiveNameStarAndFormatWords) {
    struct Case {
        const char* text;
        const char* formats;
        int result;
        const char* name;
        bool star;
        uint32_t mask;
        // Zero stands for no error reported, which is what lastError() gives when no captured line
        // holds an error number.
        int error;
    } cases[] = {
        {"abc = 1;", kFmtWordsStdVec, 0, "abc", false, 0, 0},
        {"*abc = 1;", kFmtWordsStdVec, 0, "abc", true, 0, 0},
        {"* 'two words' (VECTOR) = 1;", kFmtWordsStdVec, 0, "two words", true, kFmtVector, 0},
        {"abc vector = 1;", kFmtWordsStdVec, 0, "abc", false, kFmtVector, 0},
        {"abc (st v) = 1;", kFmtWordsStdVec, 0, "abc", false, kFmtStandard | kFmtVector, 0},
        {"abc (v notok) = 1;", kFmtWordsAll, 0, "abc", false, kFmtVector | kFmtNotokens, 0},
        {"abc (to) = 1;", kFmtWordsAll, 0, "abc", false, kFmtTokens, 0},
        {"abc (st) = 1;", "standard\0stepmatrix\0", 1, "", false, 0, 332},
        {"abc (standard = 1;", kFmtWordsStdVec, 1, "", false, 0, 211},
        {"abc (standard) 1;", kFmtWordsStdVec, 1, "", false, 0, 120},
        {"abc (standard;", kFmtWordsStdVec, 1, "", false, 0, 118},
        {"abc (bogus) = 1;", kFmtWordsStdVec, 1, "", false, 0, 207},
        {"- = 1;", kFmtWordsStdVec, 1, "", false, 0, 123},
        {"= 1;", kFmtWordsStdVec, 1, "", false, 0, 123},
        {"; = 1;", kFmtWordsStdVec, 1, "", false, 0, 118},
    };
    // A name of 500 characters is kept whole.
    const std::string longName(500, 'n');
    const std::string longText = "'" + longName + "' (vector) = 1;";
    // The case keeps bare pointers into longName and longText, so both strings must outlive the
    // loop below.
    Case withLongName{longText.c_str(), kFmtWordsStdVec, 0, longName.c_str(), false, kFmtVector, 0};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    all.push_back(withLongName);
    for (const Case& c : all) {
        clearOutput();
        setInput(c.text);
        // Fresh values for each case: a star or mask left over from the case before would hide a
        // reader that fails to report its own.
        std::string name;
        bool star = false;
        uint32_t mask = 0;
        EXPECT_EQ(readTagAndFmt("CharSet", c.formats, name, &star, &mask), c.result) << c.text;
        EXPECT_EQ(lastError(), c.error) << c.text << output();
        // After a refusal only the result and the error number are checked; the name, star and
        // mask are left open.
        if (c.result != 0) continue;
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(star, c.star) << c.text;
        EXPECT_EQ(mask, c.mask) << c.text;
        char body[8];
        EXPECT_EQ(readToken(body, sizeof body), 0);
        EXPECT_STREQ(body, "1") << c.text << ": the head ends at its equal sign";
    }
}

// With errors not stopping, an unknown format word gives -1 instead of 1 and a warning instead of
// an error.
TEST_F(SetCommandsTest, AnUnknownFormatWordSkipsTheCommandWhenErrorsDoNotStop) {
    zek_io.errorStop = false;
    setInput("abc (bogus) = 1 2 3; next");
    std::string name;
    EXPECT_EQ(readTagAndFmt("CharSet", kFmtWordsStdVec, name, nullptr, nullptr), -1);
    EXPECT_NE(output().find("Warning: CharSet format \"bogus\" is unknown; command skipped."),
              std::string::npos)
        << output();
    char token[8];
    // The next token is the one after the semicolon, which shows that the rest of the command, "=
    // 1 2 3;", was consumed.
    EXPECT_EQ(readToken(token, sizeof token), 0);
    EXPECT_STREQ(token, "next");
    // The command handler turns the skipped definition into success, so a block could go on
    // reading, yet no set is defined.
    EXPECT_EQ(run(doCharsetCmd, "skipped (bogus) = 1;"), 0);
    EXPECT_EQ(findMatchingNexObj("skipped", reg()->charSets), nullptr);
}

TEST_F(SetCommandsTest, SetsAreReadAsListsOrVectors) {
    // The text read is 3-.\3, since C++ halves the backslash: from character 3 to the last one, 7,
    // in steps of 3, which gives 3 and 6.
    EXPECT_EQ(run(doCharsetCmd, "third = 3-.\\3;"), 0) << output();
    EXPECT_EQ(run(doCharsetCmd, "'short vec' (vector) = 1 0 1;"), 0) << output();
    // A definition may mix set names and character labels: {3, 6}, {1, 3} and c7 join to 1 3 6 7,
    // with the shared 3 listed once.
    EXPECT_EQ(run(doCharsetCmd, "later = third 'short vec' c7;"), 0) << output();
    EXPECT_EQ(run(doTaxsetCmd, "pair = t1 3;"), 0) << output();
    EXPECT_EQ(run(doTaxsetCmd, "tv vector = 010;"), 0) << output();
    EXPECT_EQ(run(doExsetCmd, "ex (vector) = 0000011;"), 0) << output();
    EXPECT_EQ(membersOf(reg()->charSets, "third"), "3 6");
    EXPECT_EQ(membersOf(reg()->charSets, "SHORT VEC"), "1 3") << "a short vector leaves the rest out";
    EXPECT_EQ(membersOf(reg()->charSets, "later"), "1 3 6 7");
    EXPECT_EQ(membersOf(reg()->taxSets, "pair"), "1 3");
    EXPECT_EQ(membersOf(reg()->taxSets, "tv"), "2");
    EXPECT_EQ(membersOf(reg()->exSets, "ex"), "6 7");
    EXPECT_TRUE(errors().empty()) << output();
}

// Refusals fall into three groups: names that already denote a character or taxon, format words
// that contradict each other, and bodies that do not fit the seven characters. An exclusion set
// also refuses the computed sets Constant and Uninf in its body.
TEST_F(SetCommandsTest, BadDefinitionsAreRefusedAndLeaveNothing) {
    struct Case {
        int (*command)();
        const char* text;
        int error;
    } cases[] = {
        {doCharsetCmd, "3 = 1;", 425},  // a character number
        {doCharsetCmd, ". = 1;", 425},  // the last character
        {doCharsetCmd, "C2 = 1;", 425}, // a character label
        {doTaxsetCmd, "t2 = 1;", 609},  // a taxon label
        {doTaxsetCmd, "2 = 1;", 609},   // a taxon number
        {doCharsetCmd, "v (vector) = 0120;", 124},
        {doCharsetCmd, "v (vector) = 0000000 1;", 119},
        {doCharsetCmd, "v (standard vector) = 1;", 128},
        {doWtsetCmd, "v (tokens notokens) = 1: 1;", 127},
        {doCharsetCmd, "v = 1-9;", 408},
        {doExsetCmd, "v = Constant;", 439},
        {doExsetCmd, "v = Uninf 1;", 439},
    };
    for (const Case& c : cases) {
        clearOutput();
        EXPECT_EQ(run(c.command, c.text), 1) << c.text;
        EXPECT_EQ(lastError(), c.error) << c.text << output();
    }
    // The lists must hold just the predefined objects. There are no predefined taxon sets, so that
    // list is still null.
    EXPECT_EQ(names(reg()->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing");
    EXPECT_EQ(reg()->taxSets, nullptr);
    EXPECT_EQ(names(reg()->exSets), "AllIncl InfOnly");
    EXPECT_EQ(names(reg()->wtSets), "EqualWts");
    clearOutput();
    EXPECT_EQ(run(doCharsetCmd, "99 = 1;"), 0) << "a number beyond the last character is a name";
}

TEST_F(SetCommandsTest, ARedefinitionReplacesTheObjectInPlace) {
    ASSERT_EQ(run(doCharsetCmd, "A = 1;"), 0);
    ASSERT_EQ(run(doCharsetCmd, "B = 2;"), 0);
    clearOutput();
    ASSERT_EQ(run(doCharsetCmd, "a = 3 4;"), 0);
    // The new object takes the seventh place, ahead of B, and brings its own spelling: "A" has
    // become "a". Lookup ignores case, so "A" still finds it.
    EXPECT_EQ(names(reg()->charSets), "Gapped MissAmbig Constant Binary Uninf AllMissing a B");
    EXPECT_EQ(membersOf(reg()->charSets, "A"), "3 4");
    EXPECT_EQ(output(), "\nNote: Character-set \"a\" redefined.\n");

    // The cases run in order and build on each other. Redefining "untitled" is silent only in that
    // exact spelling: "Untitled" replaces the same object but is noted.
    struct Case {
        bool warn;
        const char* text;
        bool noted;
    } cases[] = {{false, "B = 5;", false},
                 {true, "untitled = 1;", false},
                 {true, "untitled = 2;", false},
                 {true, "Untitled = 3;", true}};
    for (const Case& c : cases) {
        wrng.warnRedef = c.warn;
        clearOutput();
        ASSERT_EQ(run(doCharsetCmd, c.text), 0);
        EXPECT_EQ(output().find("redefined") != std::string::npos, c.noted) << c.text << output();
    }
    // A user set never takes the place of a computed one.
    ASSERT_EQ(run(doCharsetCmd, "Constant = 1;"), 0);
    EXPECT_EQ(findMatchingNexObj("constant", reg()->charSets), &reg()->constant);
    // Six predefined sets plus a, B, untitled and the user's Constant make 10. The lookup above
    // still finds the computed set, although both carry the name.
    EXPECT_EQ(countNexObjs(reg()->charSets), 10u);
}

TEST_F(SetCommandsTest, StarredExclusionAndWeightSetsTakeEffect) {
    ASSERT_EQ(run(doExsetCmd, "*ends = 1 7;"), 0) << output();
    NexObj* ends = findMatchingNexObj("ends", reg()->exSets);
    EXPECT_EQ(reg()->curExset, ends);
    EXPECT_EQ(members(activeDataInfo()->excludedChars), "1 7");
    ASSERT_EQ(run(doExsetCmd, "later = 2;"), 0);
    EXPECT_EQ(members(activeDataInfo()->excludedChars), "1 7") << "without a star nothing is applied";

    ASSERT_EQ(run(doWtsetCmd, "*heavy = 2.5: 1-2, 3: 7;"), 0) << output();
    const DataInfo* data = activeDataInfo();
    EXPECT_EQ(reg()->curWtset, findMatchingNexObj("heavy", reg()->wtSets));
    // Characters 1 and 2 get 2.5 and character 7 gets 3; those not listed get weight 1.
    const float expected[] = {2.5f, 2.5f, 1, 1, 1, 1, 3};
    for (uint32_t c = 0; c < 7; ++c)
        EXPECT_EQ(data->weights[c].wt, expected[c]) << c;
    EXPECT_EQ(data->weights[0].decimals, 1);
    // With notokens each digit is a weight of its own, so the seventh character, index 6, gets 7.
    ASSERT_EQ(run(doWtsetCmd, "digits (vector notokens) = 1234567;"), 0) << output();
    const CharWeight* digits = getWtsetArray(findMatchingNexObj("digits", reg()->wtSets));
    EXPECT_EQ(digits[6].wt, 7.0f);
    EXPECT_EQ(data->weights[6].wt, 3.0f) << "without a star the weights stay";

    // Redefining the current set moves the current reference to the new one.
    ASSERT_EQ(run(doExsetCmd, "ENDS = 3;"), 0);
    EXPECT_EQ(reg()->curExset, findMatchingNexObj("ends", reg()->exSets));
    // Without this check the comparison above would also pass if both sides were null.
    EXPECT_NE(reg()->curExset, nullptr);
}

TEST_F(SetCommandsTest, BlocksNeedTheirDataAndSkipUnsupportedCommands) {
    // The exclusion set refers to a character set defined earlier in the same block, so each
    // definition must be usable as soon as it is read. The title and link commands are accepted.
    EXPECT_EQ(run(processSetsBlock, "title x; charset a = 1; link taxa = y; exset e = a; end;"), 0)
        << output();
    EXPECT_EQ(membersOf(reg()->exSets, "e"), "1");
    clearOutput();
    EXPECT_EQ(run(processCodonsBlock, "title c; geneticcode universal; codeset x = y; end;"), 0);
    EXPECT_EQ(
        output(),
        "\nNOTE: VORN does not support the \"GeneticCode\" (or \"GenCode\") command.  It has been skipped.\n"
        "\nNOTE: VORN does not support the \"CodeSet\" command.  It has been skipped.\n");

    purgeData(activeDataInfo(), false, false, false);
    clearOutput();
    EXPECT_EQ(run(processSetsBlock, "charset a = 1; end;"), 1);
    EXPECT_EQ(lastError(), 331);
    EXPECT_EQ(run(processCodonsBlock, "end;"), 1);
    EXPECT_EQ(lastError(), 330);
    EXPECT_EQ(run(processAssumptionsBlock, "end;"), 1);
    EXPECT_EQ(lastError(), 330);
    // The CODONS and ASSUMPTIONS blocks share error 330, so only the message text proves that the
    // last report came from the ASSUMPTIONS block.
    EXPECT_NE(output().find("Error(#330): ASSUMPTIONS block is not allowed unless an active DATA (or "
                            "TAXA/CHARACTERS) block"),
              std::string::npos)
        << output();

    // A TAXA block alone admits a SETS block, not a CODONS block.
    ASSERT_EQ(readBlock(kTaxaBlock, "dimensions ntax=2; taxlabels p q; end;"), 0) << output();
    clearOutput();
    EXPECT_EQ(run(processSetsBlock, "taxset both = p q; end;"), 0) << output();
    EXPECT_EQ(membersOf(reg()->taxSets, "both"), "1 2");
    EXPECT_EQ(run(processCodonsBlock, "end;"), 1);
}

TEST_F(SetCommandsTest, AFailedAssumptionsBlockTakesBackOnlyWhatItDefined) {
    ASSERT_EQ(run(processAssumptionsBlock, "charset keep = 1 2; usertype path = 3 0 1 2 . 1 2 1 . 1 2 1 .;"
                                           "exset *first = 7; wtset heavy = 2: 1; end;"),
              0)
        << output();
    DataInfo* data = activeDataInfo();
    // Gives characters 1 and 2 the user type path, so that the test can later see which object
    // they point to.
    setInput("path: 1-2;");
    ASSERT_EQ(setCharTypes(nullptr, data, false), 0) << output();
    UserType* path = findUserType(data, "path");
    ASSERT_NE(path, nullptr);
    // The addresses are kept because the rollback must bring back the same objects, not equal
    // copies.
    NexObj* keep = findMatchingNexObj("keep", reg()->charSets);
    NexObj* first = findMatchingNexObj("first", reg()->exSets);
    ASSERT_EQ(reg()->curExset, first);

    clearOutput();
    // The block redefines every earlier object and adds new ones before the unknown command
    // "bogus" makes it fail, so there is a change of each kind to take back.
    EXPECT_EQ(run(processAssumptionsBlock,
                  "charset keep = 3; charset fresh = 4; exset *first = 5;"
                  "usertype path = 3 0 1 2 . 2 4 2 . 2 4 2 .; usertype new = 3 0 1 2 . 1 1 1 . 1 1 1 .;"
                  "wtset heavy = 3: 2; typeset t = new: 3; bogus; end;"),
              1);
    EXPECT_EQ(lastError(), 112) << output();
    // Everything defined before the block is back in its place, payload and all.
    EXPECT_EQ(findMatchingNexObj("keep", reg()->charSets), keep);
    EXPECT_EQ(members(getNexObjSet(keep, false)), "1 2");
    EXPECT_EQ(findMatchingNexObj("fresh", reg()->charSets), nullptr);
    EXPECT_EQ(findMatchingNexObj("first", reg()->exSets), first);
    EXPECT_EQ(reg()->curExset, first);
    // The failed block's heavy weights only character 2, which would leave character 1 at weight
    // 1; 2 proves the old weights are back.
    EXPECT_EQ(getWtsetArray(findMatchingNexObj("heavy", reg()->wtSets))[0].wt, 2.0f);
    EXPECT_EQ(findMatchingNexObj("t", reg()->typeSets), nullptr);
    EXPECT_EQ(findUserType(data, "path"), path);
    EXPECT_EQ(findUserType(data, "new"), nullptr);
    EXPECT_EQ(data->userTypes[0], path) << "characters follow the user type back";
    EXPECT_EQ(data->userTypes[1], path);
    // The first definition costs 2 from state 0 to state 2, the failed one 4.
    EXPECT_EQ(stmCost(path, 0, 2), 2.0);
    // These objects are members of the registry itself, and taking the block back must not strip
    // them of their payload.
    for (const NexObj* builtin : {&reg()->uninf, &reg()->allMissing})
        EXPECT_NE(builtin->payload, nullptr) << builtin->name;
    // A failing block must close its transaction too, or later definitions would still fall under
    // it.
    EXPECT_FALSE(nexObjTransactionOpen());
}

} // namespace
