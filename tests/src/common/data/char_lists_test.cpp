// The character and taxon list reader: the list grammar (numbers, ".",
// labels, ranges with increments, "all", "remainder", set names and
// partition subsets taking precedence over numbers and keywords), the
// single-item result, the terminators, and every error with its text.
#include <string>
#include <vector>

#include "src/common/data/char_lists.h"
#include "src/common/data/partitions.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"

namespace {

using sets_test::dataBlock;

using sets_test::members;

// The fixture owns the sets that the reader fills. Text is fed in through setInput, the reader is
// called directly, and the tests check the resulting set, the single-item value and the character
// at which reading stopped.
class CharListTest : public sets_test::SetsTest {
  protected:
    void SetUp() override {
        SetsTest::SetUp();
        // Twelve characters, character 2 labelled alpha.
        ASSERT_EQ(
            readBlock(kDataBlock, dataBlock({"000000000000", "011001100110", "111000111000", "0?1-01010101"},
                                            "format gap=-;\ncharlabels _ alpha;\n")),
            0)
            << output();
        // The sets are sized for twelve characters and four taxa. A test that loads a wider matrix
        // has to make its own result set first.
        result_ = createSet(12);
        remainder_ = createSet(12);
        taxa_ = createSet(4);
    }
    void TearDown() override {
        destroySet(result_);
        destroySet(remainder_);
        destroySet(taxa_);
        SetsTest::TearDown();
    }

    // A user character set of the given 0-based members.
    static void addCharSet(const char* name, std::vector<uint32_t> items) {
        // The payload of a character set is an RBSet of 0-based indexes, although lists in the
        // input count from 1. The object is filled before it is installed under its name.
        NexObj* obj = createNexObj(name, kNexCharset);
        ASSERT_NE(obj, nullptr);
        for (uint32_t i : items)
            addItemToSet(static_cast<RBSet*>(obj->payload), i);
        installNexObj(obj, kNexCharset, "Character-set", false);
    }

    // Reads a character list from text (ending at ";"); 0 or 1.
    int readChars(const std::string& text, bool withRemainder = false, bool disallowBuiltins = false) {
        setInput(text);
        // A value the reader does not produce, since it uses -1 for "no single item". Finding -99
        // after a call means that the result was not written.
        single_ = -99;
        // Without a remainder set the keyword "remainder" is an error, so the set is passed on
        // request instead of by default.
        return readCharList(activeDataInfo(), nullptr, result_, withRemainder ? remainder_ : nullptr,
                            disallowBuiltins, &single_);
    }

    RBSet* result_ = nullptr;
    // Holds the items that no list has named so far; the reader takes items out of it as it goes.
    RBSet* remainder_ = nullptr;
    RBSet* taxa_ = nullptr;
    int32_t single_ = -99;
};

// The two expected results count differently: for "7;" members is "7" and single is 6.
struct ListCase {
    const char* text;
    const char* members; // 1-based members of the result
    int32_t single;      // the single-item result (0-based), -1 when none
};

TEST_F(CharListTest, CharacterListsNameTheirItems) {
    // Defines the subsets that the dotted names below refer to, such as genes.g2 for characters
    // 5-8.
    ASSERT_EQ(run(doCharPartitionCmd, "genes = g1: 1-4, g2: 5-8;"), 0) << output();
    addCharSet("firsts", {0, 1});
    addItemToSet(activeDataInfo()->gappedChars, 3); // the built-in set Gapped shows it
    // A range with an increment keeps its first item and steps from there: 1-10\3 gives 1, 4, 7
    // and 10, and 1-.\2 stops at 11 because 13 is past the end. After "all" the increment has no
    // effect. Two separate numbers give no single item, but a set name in front of one number does
    // not count against it, so "firsts 9;" still yields 8.
    const ListCase cases[] = {
        {"7;", "7", 6},
        {"7 8;", "7 8", -1},
        {"3-3;", "3", 2},
        {"1-10\\3;", "1 4 7 10", -1},
        {"1-.\\2;", "1 3 5 7 9 11", -1},
        {"10 - 12;", "10 11 12", -1},
        {".;", "12", 11},
        {"alpha;", "2", 1},
        {"ALPHA-4;", "2 3 4", -1},
        {"all;", "1 2 3 4 5 6 7 8 9 10 11 12", -1},
        {"all\\2;", "1 2 3 4 5 6 7 8 9 10 11 12", -1},
        {"FIRSTS;", "1 2", -1},
        {"firsts 9;", "1 2 9", 8},
        {"genes.g2;", "5 6 7 8", -1},
        {"Genes.G1 12;", "1 2 3 4 12", 11},
        {"gapped;", "4", -1},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.text);
        clearOutput();
        ASSERT_EQ(readChars(c.text), 0) << output();
        EXPECT_EQ(members(result_), c.members);
        EXPECT_EQ(single_, c.single);
        EXPECT_EQ(readNextDarkChar(nullptr), ';'); // the terminator is left for the caller
    }
}

// Sets are installed under names that would otherwise be a number or a keyword, and each must win
// over that meaning.
TEST_F(CharListTest, SetNamesComeBeforeNumbersAndKeywords) {
    addCharSet("5", {0, 1});
    addCharSet("all", {2});
    addCharSet("remainder", {3});
    // "remainder" is read here without a remainder set and still succeeds, because the set name is
    // looked up before the keyword is considered. No set is called 6, so that token falls through
    // to the number.
    const ListCase cases[] = {{"5;", "1 2", -1}, {"all;", "3", -1}, {"remainder;", "4", -1}, {"6;", "6", 5}};
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(readChars(c.text), 0) << output();
        EXPECT_EQ(members(result_), c.members);
        EXPECT_EQ(single_, c.single);
    }
}

TEST_F(CharListTest, AllDigitLabelsComeBeforeNumbers) {
    // The third of thirteen characters gets the label 12, so the token "12" could mean either
    // character 3 or character 12.
    ASSERT_EQ(readBlock(kDataBlock, dataBlock({"0000000000000", "1111111111111"}, "charlabels _ _ 12;\n")), 0)
        << output();
    // The fixture's set was made for twelve characters and cannot serve for thirteen. TearDown
    // destroys the new one.
    destroySet(result_);
    result_ = createSet(13);
    ASSERT_EQ(readChars("12;"), 0) << output();
    EXPECT_EQ(members(result_), "3");
    // No label reads 13, so this is taken as a number.
    ASSERT_EQ(readChars("13;"), 0);
    EXPECT_EQ(members(result_), "13");
}

TEST_F(CharListTest, RemainderTakesTheItemsNotNamedBefore) {
    // The command named 1-3 in an earlier list of the same statement.
    fillSet(remainder_, 12);
    // Leaves 4-12 in the remainder, as though 1-3 had been used up.
    for (uint32_t i = 0; i < 3; ++i)
        removeItemFromSet(remainder_, i);
    ASSERT_EQ(readChars("4 remainder 9;", true), 0) << output();
    EXPECT_EQ(members(result_), "5 6 7 8 9 10 11 12"); // 4 left the remainder before it was read
    EXPECT_EQ(readNextDarkChar(nullptr), '9');         // the list ends at "remainder"

    fillSet(remainder_, 12);
    // Each item a list names leaves the remainder, whichever form names it, so "all" empties it.
    ASSERT_EQ(readChars("2-4 all;", true), 0);
    EXPECT_TRUE(isSetEmpty(remainder_));
}

// The terminator is looked at but not consumed; the caller finds it as the next character and can
// decide how the statement goes on.
TEST_F(CharListTest, ListsEndAtTheirTerminators) {
    for (const char* text : {"3,", "3/", "3\"", "3;"}) {
        SCOPED_TRACE(text);
        ASSERT_EQ(readChars(text), 0) << output();
        EXPECT_EQ(members(result_), "3");
        EXPECT_EQ(readNextDarkChar(nullptr), text[1]);
    }
    // The second argument adds terminators for one call. The list stops before ":" and the 5
    // behind it stays unread, as a weight or type set needs. The pointer for the single item may
    // be null.
    setInput("3 4: 5;");
    ASSERT_EQ(readCharList(activeDataInfo(), ":", result_, nullptr, false, nullptr), 0);
    EXPECT_EQ(members(result_), "3 4");
}

// The taxa field chooses between the two readers, which have separate error numbers: 4xx for
// characters and 6xx for taxa in these rows.
struct ErrorCase {
    const char* text;
    bool taxa;
    int error;
    const char* message; // the text up to its explanation
};

TEST_F(CharListTest, BadListsReportTheirErrorAndClearTheSets) {
    // Both ends of the number range are covered: 0 and 13 lie just outside 1-12, and 99999999999
    // does not fit in 32 bits, so it must be refused and not wrap round to some valid number. The
    // row without a semicolon runs into the end of the input.
    const ErrorCase cases[] = {
        {"13;", false, 408, "Character number \"13\" is invalid."},
        {"0;", false, 408, "Character number \"0\" is invalid."},
        {"99999999999;", false, 408, "Character number \"99999999999\" is invalid."},
        {"beta;", false, 409, "Character identifier \"beta\" is unrecognized."},
        {"1-beta;", false, 409, "Character identifier \"beta\" is unrecognized."},
        {"5-3;", false, 410, "Range of characters is not valid."},
        {"1-10\\0;", false, 411, "Invalid character list."},
        {"1-10\\x;", false, 411, "Invalid character list."},
        {"all\\0;", false, 411, "Invalid character list."},
        {"remainder;", false, 434, "REMAINDER is not allowed in this context."},
        {"5", false, 114, "Unexpected end-of-file was encountered."},
        {"3-1;", true, 601, "Range of taxa is not valid."},
        {"t9;", true, 602, "Taxon identifier \"t9\" is unrecognized."},
        {"9;", true, 603, "Taxon number \"9\" is not valid."},
        {"1-2\\0;", true, 605, "Invalid taxon list."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        clearOutput();
        // The sets start out full, so finding them empty afterwards proves that the failed call
        // cleared them. A caller therefore cannot go on with half a list.
        fillSet(result_, 12);
        fillSet(remainder_, 12);
        fillSet(taxa_, 4);
        setInput(c.text);
        const int r = c.taxa ? readTaxaList(activeDataInfo(), nullptr, taxa_, remainder_)
                             : readCharList(activeDataInfo(), nullptr, result_, nullptr, false, nullptr);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(lastError(), c.error) << output();
        EXPECT_NE(output().find(std::string("Error(#") + std::to_string(c.error) + "): " + c.message),
                  std::string::npos)
            << output();
        EXPECT_TRUE(isSetEmpty(c.taxa ? taxa_ : result_));
        // The remainder set is handed to the taxon reader alone in this loop, so it can be checked
        // just for those rows.
        if (c.taxa) {
            EXPECT_TRUE(isSetEmpty(remainder_));
        }
    }
}

TEST_F(CharListTest, ErrorExplanationsAreShown) {
    ASSERT_EQ(readChars("beta;"), 1);
    EXPECT_NE(flatOutput().find("If the offending token was not intended to be a character identifier, check "
                                "for other problems such as a missing comma or other punctuation."),
              std::string::npos)
        << output();
    clearOutput();
    setInput("t9;");
    ASSERT_EQ(readTaxaList(activeDataInfo(), nullptr, taxa_, nullptr), 1);
    EXPECT_NE(flatOutput().find("Typically, this happens because you mispelled the taxon name here or in a "
                                "previous 'Taxa' or 'Data' block."),
              std::string::npos)
        << output();
}

TEST_F(CharListTest, TaxonNumbersNeedAnOrderOfTaxa) {
    // With this off, the position of a taxon means nothing yet, so even 2, which is within the
    // four taxa, is refused. The error differs from 603, which is for a number out of range.
    activeDataInfo()->taxaOrdered = 0;
    setInput("2;");
    EXPECT_EQ(readTaxaList(activeDataInfo(), nullptr, taxa_, nullptr), 1);
    EXPECT_EQ(lastError(), 604);
    EXPECT_NE(output().find("Error(#604): Taxon identifier \"2\" is not valid."), std::string::npos)
        << output();
    activeDataInfo()->taxaOrdered = 1;
}

// The third argument of readChars turns the ban on. The names are given in mixed case because the
// check must not depend on spelling.
TEST_F(CharListTest, ComputedSetsAreRefusedWhereTheCommandForbidsThem) {
    for (const char* name : {"Constant", "uninf", "BINARY"}) {
        SCOPED_TRACE(name);
        clearOutput();
        EXPECT_EQ(readChars(std::string(name) + ";", false, true), 1);
        EXPECT_NE(
            flatOutput().find("Error(#439): The predefined 'Constant', 'Uninf', and 'Binary' character sets "
                              "are not permitted in an ExSet command. This is because other options"),
            std::string::npos)
            << output();
    }
    // Gapped is a predefined set too, but it is not among the three that the ban covers.
    ASSERT_EQ(readChars("gapped;", false, true), 0);
    // Allowed elsewhere.  Characters 4 (a gap counts as missing) and 5 are
    // constant; characters with one state in two or more taxa are uninformative.
    ASSERT_EQ(readChars("constant;"), 0) << output();
    EXPECT_EQ(members(result_), "4 5");
    // Character 2 reads 0, 1, 1, ? down the taxa and still counts as binary: the unknown cell adds
    // no state.
    ASSERT_EQ(readChars("binary;"), 0) << output();
    EXPECT_EQ(members(result_), "1 2 3 6 7 8 9 10 11 12");
    // Character 1 reads 0, 0, 1, 0, so just one state occurs twice and it is listed. Character 6
    // reads 0, 1, 0, 1, with two states in two taxa each, and is left out. The constant characters
    // 4 and 5 are not listed here either.
    ASSERT_EQ(readChars("uninf;"), 0) << output();
    EXPECT_EQ(members(result_), "1 2 3 9 11 12");
}

TEST_F(CharListTest, TaxonListsNameStoredTaxaDeletedOnesIncluded) {
    NexObj* obj = createNexObj("pair", kNexTaxset);
    ASSERT_NE(obj, nullptr);
    addItemToSet(static_cast<RBSet*>(obj->payload), 0);
    addItemToSet(static_cast<RBSet*>(obj->payload), 3);
    installNexObj(obj, kNexTaxset, "Taxon-set", false);
    // Taxon 3 is marked deleted, yet "all" must still name it: the reader works on stored taxon
    // numbers, not on the active ones.
    addItemToSet(activeDataInfo()->deletedTaxa, 2);
    // The single field is not compared in this test, as readTaxaList gives no such result.
    const ListCase cases[] = {
        {"all;", "1 2 3 4", -1}, {"t2 .;", "2 4", -1}, {"PAIR;", "1 4", -1}, {"2-4\\2;", "2 4", -1}};
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.text);
        setInput(c.text);
        ASSERT_EQ(readTaxaList(activeDataInfo(), nullptr, taxa_, nullptr), 0) << output();
        EXPECT_EQ(members(taxa_), c.members);
    }
    removeItemFromSet(activeDataInfo()->deletedTaxa, 2);
}

TEST(CharNumFromString, ResolvesNumbersDotAndLabels) {
    // A zeroed structure with nothing but a character count has no labels, so a word such as "x"
    // finds nothing and gives -1. The results are 0-based: "." is the last of five, index 4, and 6
    // is one too many.
    DataInfo data{};
    data.nchar = 5;
    EXPECT_EQ(findCharNumFromString(".", &data), 4);
    EXPECT_EQ(findCharNumFromString("1", &data), 0);
    EXPECT_EQ(findCharNumFromString("5", &data), 4);
    EXPECT_EQ(findCharNumFromString("6", &data), -1);
    EXPECT_EQ(findCharNumFromString("x", &data), -1);
    EXPECT_EQ(findCharNumFromString("", &data), -1);
}

TEST(CountMovedItems, CountsBothDirections) {
    RBSet* now = createSet(10);
    RBSet* before = createSet(10);
    // Now holds 1, 2, 3, 7 and before holds 3, 4. Added are 1, 2 and 7, removed is 4, which makes
    // four moves in all. The size is that of the first set and happens to be four as well.
    for (uint32_t i : {1u, 2u, 3u, 7u})
        addItemToSet(now, i);
    for (uint32_t i : {3u, 4u})
        addItemToSet(before, i);
    uint32_t added = 0, removed = 0, size = 0;
    EXPECT_EQ(countMovedItems(now, before, &added, &removed, &size), 4u);
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(removed, 1u);
    EXPECT_EQ(size, 4u);
    destroySet(now);
    destroySet(before);
}

TEST(InitCharListSet, CopiesAnExistingSetOrMakesANewOne) {
    RBSet* set = nullptr;
    RBSet* copy = nullptr;
    // With a null set pointer a new set is made, here with all six items because the last argument
    // is true. There was nothing to copy, so copy stays null.
    ASSERT_EQ(initCharListSet(6, &set, &copy, true), 0);
    EXPECT_EQ(getSetSize(set), 6u);
    EXPECT_EQ(copy, nullptr);
    removeItemFromSet(set, 2);
    // The set now exists, so a second, separate set with the same items is made. Both belong to
    // the caller, which destroys them below.
    ASSERT_EQ(initCharListSet(6, &set, &copy, true), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(areSetsEqual(set, copy));
    EXPECT_NE(set, copy);
    destroySet(set);
    destroySet(copy);
    // The pointer must be null again, or the next call would take the destroyed set for an
    // existing one.
    set = nullptr;
    // With the last argument false the new set holds item 0 alone. A caller that wants no copy may
    // pass null for it.
    ASSERT_EQ(initCharListSet(6, &set, nullptr, false), 0);
    EXPECT_EQ(getSetSize(set), 1u);
    EXPECT_TRUE(isItemInSet(set, 0));
    destroySet(set);
}

} // namespace
