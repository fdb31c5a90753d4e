// Partitions: the CharPartition, TaxPartition and CodonPosSet definitions
// in both forms with their errors and warnings, the listings (ranges and
// dot plots), the checks against excluded characters, the operations other
// subsystems walk partitions with, and the "Blocks" partition of a second
// CHARACTERS block.
#include <string>
#include <vector>

#include "src/common/data/char_lists.h"
#include "src/common/data/partitions.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"

namespace {

using sets_test::dataBlock;

// Each subset as "name: members" (1-based, members in list order).
std::string subsets(const NexObj* obj) {
    // The members of a subset form a linked list that ends with a negative index, so an empty
    // subset prints just its name and a colon, as in "2:". An object without a partition gives
    // "(null)", which makes a failed lookup readable in a test message.
    const SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr) return "(null)";
    std::string out;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k) {
        out += std::string(k == 0 ? "" : "; ") + getPtnSubsetName(ptn, k) + ":";
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0; i = nextItemInPtnList(ptn->members, i))
            out += " " + std::to_string(i + 1);
    }
    return out;
}

class PartitionTest : public sets_test::SetsTest {
  protected:
    // Nine characters and three taxa: the vectors in the tests are written for these lengths, so
    // nine symbols fill a character vector and three fill a taxon vector.
    void SetUp() override {
        SetsTest::SetUp();
        ASSERT_EQ(readBlock(kDataBlock, dataBlock({"010101010", "001100110", "111000111"})), 0) << output();
        clearOutput();
        wrng.warnRedef = true;
    }
};

// One row of the definition table. The command is a function pointer, so that one loop can run all
// three commands.
struct DefCase {
    int (*command)();
    const char* text;
    const char* name;    // the partition defined
    const char* subsets; // its subsets
};

// The partitions pile up in the registry from row to row, so each row needs a name of its own.
TEST_F(PartitionTest, DefinitionsReadBothForms) {
    // In "1-.\3" the period is the last character and 3 the step, which gives 1, 4, 7; remainder
    // then takes what no earlier subset has, 3, 6, 9. Codon positions are stored in the fixed
    // order 1, 2, 3, N, ? however they are written: "cps" starts with N but lists it last. Subsets
    // after the last one in use are left out, so "cps" has no ? subset.
    const DefCase cases[] = {
        {doCharPartitionCmd, "codons = first: 1-.\\3, second: 2-.\\3, third: remainder;", "codons",
         "first: 1 4 7; second: 2 5 8; third: 3 6 9"},
        // Names differ by their exact bytes; a name given twice joins its lists.
        {doCharPartitionCmd, "cased = A: 1, a: 2, A: 3;", "cased", "A: 1 3; a: 2"},
        {doCharPartitionCmd, "* (standard) = x: 9, y: 1-2", "(null)", "(null)"}, // no name: never defined
        {doCharPartitionCmd, "partial = x: 9, y: 1-2;", "partial", "x: 9; y: 1 2"},
        {doCharPartitionCmd, "vec (vector) = p q p q 'r s' p q p q;", "vec",
         "p: 1 3 6 8; q: 2 4 7 9; r s: 5"},
        {doCharPartitionCmd, "nt (vector notokens) = abab c abab;", "nt", "a: 1 3 6 8; b: 2 4 7 9; c: 5"},
        {doTaxPartitionCmd, "groups = in: t1 t2, out: 3;", "groups", "in: 1 2; out: 3"},
        {doTaxPartitionCmd, "tv (vector) = 1 1 2;", "tv", "1: 1 2; 2: 3"},
        {doCodonPosSetCmd, "cps = N: 9, 3: 3 6, 1: 1-.\\3, 2: 2-.\\3;", "cps",
         "1: 1 4 7; 2: 2 5 8; 3: 3 6; N: 9"},
        {doCodonPosSetCmd, "cpv (vector) = 123123n?n;", "cpv", "1: 1 4; 2: 2 5; 3: 3 6; N: 7 9; ?: 8"},
        // A symbol missing before a later one leaves an empty subset at its place.
        {doCodonPosSetCmd, "gap (vector) = 1?1?1?1?1;", "gap", "1: 1 3 5 7 9; 2:; 3:; N:; ?: 2 4 6 8"},
    };
    for (const DefCase& c : cases) {
        SCOPED_TRACE(c.text);
        clearOutput();
        const int result = run(c.command, c.text);
        // This name marks the row whose command must fail. There is no object to look up, so the
        // remaining checks are skipped.
        if (std::string(c.name) == "(null)") {
            EXPECT_EQ(result, 1);
            continue;
        }
        ASSERT_EQ(result, 0) << output();
        // Codon position sets live in the list of character partitions, so the taxon command alone
        // needs another list. The isCodonPosSet flag is what tells the two kinds apart.
        NexObj* obj = findMatchingNexObj(c.name, c.command == doTaxPartitionCmd ? firstTaxPartition()
                                                                                : firstCharPartition());
        EXPECT_EQ(subsets(obj), c.subsets);
        EXPECT_EQ(getNexPtn(obj)->isCodonPosSet, c.command == doCodonPosSetCmd);
    }
    EXPECT_EQ(getNexObjs()->curCodonPosSet, findMatchingCharPartition("cps")); // the first one defined
}

// Five subsets over two characters: storage sized by the number of items would be too small for
// the subset names and list heads.
TEST_F(PartitionTest, EmptySubsetsMayOutnumberTheItems) {
    ASSERT_EQ(readBlock(kDataBlock, dataBlock({"01", "10"})), 0) << output();
    ASSERT_EQ(run(doCharPartitionCmd, "many = a: , b: , c: , d: 2, e: 1;"), 0) << output();
    NexObj* many = firstCharPartition();
    EXPECT_EQ(subsets(many), "a:; b:; c:; d: 2; e: 1");
    int32_t* map = createPtnSubsetMap(getNexPtn(many));
    ASSERT_NE(map, nullptr);
    // The map goes from a character to its subset, both counted from 0. Character 1 is in e, the
    // fifth subset, hence 4.
    EXPECT_EQ(map[0], 4);
    destroyPtnSubsetMap(map);
    // The ? subset comes last in the fixed order, so using it alone creates four empty subsets in
    // front of it.
    ASSERT_EQ(run(doCodonPosSetCmd, "cp = ?: 1-2;"), 0) << output();
    EXPECT_EQ(subsets(findMatchingCharPartition("cp")), "1:; 2:; 3:; N:; ?: 1 2");
    // Appending characters keeps every subset.
    ASSERT_EQ(readBlock(kCharactersBlock, "dimensions nchar=1;\nmatrix\nt1 1\nt2 0\n;\nend;\n"), 0)
        << output();
    EXPECT_EQ(subsets(findMatchingCharPartition("many")), "a:; b:; c:; d: 2; e: 1");
    EXPECT_EQ(subsets(findMatchingCharPartition("cp")), "1:; 2:; 3:; N:; ?: 1 2");
    // The subsets survive the longer matrix, but the partition no longer counts as a codon
    // position set.
    EXPECT_EQ(getNexPtn(findMatchingCharPartition("cp"))->isCodonPosSet, 0);
}

// The first set defined becomes current by itself. A later one leaves it in place unless it is
// written with a star.
TEST_F(PartitionTest, AStarMakesACodonPositionSetCurrent) {
    ASSERT_EQ(run(doCodonPosSetCmd, "one = 1: all;"), 0) << output();
    ASSERT_EQ(run(doCodonPosSetCmd, "two = 2: all;"), 0) << output();
    EXPECT_EQ(getNexObjs()->curCodonPosSet, findMatchingCharPartition("one"));
    ASSERT_EQ(run(doCodonPosSetCmd, "* three = 3: all;"), 0) << output();
    EXPECT_EQ(getNexObjs()->curCodonPosSet, findMatchingCharPartition("three"));
}

// A vector that ends early is a warning and not an error: the command returns 0 and the partition
// is defined. The codon vector is read symbol by symbol, so "12" has length 2, while the character
// vector here is read as separate words.
TEST_F(PartitionTest, AShortVectorWarnsAndLeavesTheRestUnassigned) {
    struct Case {
        int (*command)();
        const char* text;
        const char* warning;
    } cases[] = {
        {doCharPartitionCmd, "short (vector) = a b a;",
         "\nWarning: Vector length for character partition \"short\" (= 3) less than 'NChar'.\n"},
        {doTaxPartitionCmd, "tshort (vector) = a;",
         "\nWarning: Vector length for taxon partition \"tshort\" (= 1) less than 'NTax'.\n"},
        {doCodonPosSetCmd, "cshort (vector) = 12;",
         "\nWarning: Vector length for codon position set \"cshort\" (= 2) less than 'NChar'.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clearOutput();
        ASSERT_EQ(run(c.command, c.text), 0) << output();
        EXPECT_EQ(output(), c.warning);
    }
    // Three symbols assign characters 1 to 3; characters 4 to 9 are in no subset.
    EXPECT_EQ(subsets(findMatchingCharPartition("short")), "a: 1 3; b: 2");
}

// Each row must end with result 1, its own error number and its message, and must leave both
// partition lists empty, so a definition that fails halfway is not installed.
TEST_F(PartitionTest, BadDefinitionsAreRefusedAndDefineNothing) {
    // Some rows turn on the data. In "b: 1" the number means the same taxon as the name t1, so it
    // is a duplicate. In the ten-word vector the words a to i fill the nine characters, and j
    // stands where the semicolon is due.
    struct Case {
        int (*command)();
        const char* text;
        int error;
        const char* message;
    } cases[] = {
        {doCharPartitionCmd, "p = a 1-3;", 203, "Expecting colon (:) found '1'."},
        {doCharPartitionCmd, "p = a: 1-3, b: 3-4;", 428,
         "Invalid partition. Character 3 appears in more than one subset. Make sure that each character is "
         "assigned to exactly one subset."},
        {doTaxPartitionCmd, "p = a: t1, b: 1;", 428,
         "Invalid partition. Taxon t1 appears in more than one subset. Make sure that each taxon is assigned "
         "to "
         "exactly one subset."},
        {doCharPartitionCmd, "p = ;", 426, "Partition \"p\" has no subsets."},
        {doCharPartitionCmd, "p (vector) = ;", 426, "Partition \"p\" has no subsets."},
        {doCharPartitionCmd, "p = a: 1-30;", 408, "Character number \"30\" is invalid."},
        {doCharPartitionCmd, "p (vector) = a b c d e f g h i j;", 119,
         "Expecting semicolon (;), found \"j\"."},
        {doCharPartitionCmd, "p (standard vector) = a: 1;", 128,
         "STANDARD and VECTOR cannot both be specified."},
        {doCharPartitionCmd, "p (tokens notokens) = a: 1;", 127,
         "TOKENS and NOTOKENS cannot both be specified."},
        {doCharPartitionCmd, "p (foo) = a: 1;", 207, "CharPartition format \"foo\" is unknown."},
        {doTaxPartitionCmd, "p (vector = a;", 211,
         "Unexpected equal sign (possibly due to missing right parenthesis)."},
        {doCharPartitionCmd, "p vector;", 118, "Unexpected semicolon (;)."},
        {doCodonPosSetCmd, "p (tokens) = 1: 1;", 207, "CodonPosSet format \"tokens\" is unknown."},
        {doCodonPosSetCmd, "p = 4: 1;", 429, "Invalid position specifier in CodonPosSet command: \"4\""},
        {doCodonPosSetCmd, "p (vector) = 12x;", 429,
         "Invalid position specifier in CodonPosSet command: \"x\""},
        {doCodonPosSetCmd, "p = ;", 427, "No position information specified for codon-position-set \"p\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        clearOutput();
        EXPECT_EQ(run(c.command, c.text), 1);
        EXPECT_EQ(lastError(), c.error) << output();
        EXPECT_NE(flatOutput().find(c.message), std::string::npos) << output();
        EXPECT_EQ(firstCharPartition(), nullptr);
        EXPECT_EQ(firstTaxPartition(), nullptr);
    }
}

TEST_F(PartitionTest, AnUnknownFormatSkipsTheCommandWhenErrorsDoNotStop) {
    // With errorStop off an unknown format is reduced to a warning and the command returns 0. The
    // input is set directly and holds a second command, so that the test can see how far the skip
    // went.
    zek_io.errorStop = false;
    setInput("p (foo) = a: 1; showcpartition;");
    EXPECT_EQ(doCharPartitionCmd(), 0);
    EXPECT_EQ(output(), "\n******  \n******  Warning: CharPartition format \"foo\" is unknown; command "
                        "skipped.\n******  \n")
        << output();
    EXPECT_EQ(firstCharPartition(), nullptr);
    EXPECT_EQ(readNextDarkChar(nullptr), 's'); // skipped through its semicolon
    // The setting is global and would carry over to later tests. The checks above are EXPECTs,
    // which go on after a failure, so this line is still reached.
    zek_io.errorStop = true;
}

// P matches p, so success would have replaced the partition. Character 4 is in both new subsets,
// which stops the command; the old definition must stay whole, with no second object after it.
TEST_F(PartitionTest, AFailedRedefinitionKeepsTheOldPartition) {
    ASSERT_EQ(run(doCharPartitionCmd, "p = a: 1-4, b: 5-9;"), 0);
    EXPECT_EQ(run(doCharPartitionCmd, "P = a: 1-4, b: 4-9;"), 1);
    EXPECT_EQ(subsets(firstCharPartition()), "a: 1 2 3 4; b: 5 6 7 8 9");
    EXPECT_EQ(nextNexObj(firstCharPartition()), nullptr);
}

// In the range form 5, 7, 9 is folded back into "5-9\2". The dot plot has one column per
// character, with a star where the character belongs to the subset of that row.
TEST_F(PartitionTest, PartitionsListAsRangesOrDotPlots) {
    ASSERT_EQ(run(doCharPartitionCmd, "genes = first: 1-4, second: 5-.\\2;"), 0) << output();
    clearOutput();
    ASSERT_EQ(run(doShowCharPtnsCmd, ";"), 0) << output();
    EXPECT_EQ(output(), "\nSubsets for character partition \"genes\":\n\n"
                        "    first     1-4\n"
                        "    second    5-9\\2\n");
    clearOutput();
    ASSERT_EQ(run(doShowCharPtnsCmd, "GENES / dotplot;"), 0) << output();
    // The rule under the heading spans the output line, so its length is taken from the current
    // setting and not written out.
    const std::string rule(size_t(getOutputLineLength()), '-');
    EXPECT_EQ(output(), "\nSubsets for character partition \"genes\":\n\n"
                        "Subset 123456789\n" +
                            rule +
                            "\n"
                            "first  ****.....\n"
                            "second ....*.*.*\n");
    // The dot plot applies to its command only.
    clearOutput();
    ASSERT_EQ(run(doShowCharPtnsCmd, "genes;"), 0) << output();
    EXPECT_EQ(output().substr(0, 14), "\nSubsets for c");
    // The trailing space matters: "Subset " is the column heading of a dot plot, while the title
    // "Subsets for" does not contain it.
    EXPECT_EQ(output().find("Subset "), std::string::npos);

    ASSERT_EQ(run(doTaxPartitionCmd, "sides = left: 1, right: 2-3;"), 0) << output();
    clearOutput();
    ASSERT_EQ(run(doShowTaxPtnsCmd, ";"), 0) << output();
    EXPECT_EQ(output(), "\nSubsets for taxon partition \"sides\":\n\n    left     1\n    right    2-3\n");
    clearOutput();
    EXPECT_EQ(run(doShowTaxPtnsCmd, "nope;"), 1);
    EXPECT_NE(output().find("Error(#406): Taxon-partition name \"nope\" is unrecognized."), std::string::npos)
        << output();
}

TEST_F(PartitionTest, WideDotPlotsContinueOnFurtherPages) {
    // At 150 columns the plot does not fit on one page. Fifty fewer or more could change the page
    // count checked at the end, so the length is part of the test.
    std::vector<std::string> rows(2, std::string(150, '0'));
    ASSERT_EQ(readBlock(kDataBlock, dataBlock(rows)), 0) << output();
    ASSERT_EQ(run(doCharPartitionCmd, "halves = front: 1-75, back: 76-150;"), 0) << output();
    clearOutput();
    ASSERT_EQ(listPartition(getNexPtn(firstCharPartition()), "halves", kPtnKindChar, true), 0);
    const std::string out = output();
    const size_t second = out.find("\nSubsets for character partition \"halves\" (continued):\n");
    ASSERT_NE(second, std::string::npos) << out;
    // Every character is shown once: "*" for its subset, "." for the other.
    size_t stars = 0;
    // The title, the names and the rule have no star in them, so the count is the number of
    // characters marked. A column lost or repeated at the page break would make it differ from
    // 150.
    for (char c : out)
        stars += c == '*';
    EXPECT_EQ(stars, 150u) << out;
    // The word "(continued)" starts 42 characters into the heading that was found, so searching
    // from 60 on skips that heading and finds just a further one.
    EXPECT_EQ(out.find("(continued)", second + 60), std::string::npos) << out; // 150 columns take two pages
}

// Goes through the outcomes in turn: accepted silently, accepted with a warning, refused, and
// accepted once the offending character is excluded. Only the refusal returns 1.
TEST_F(PartitionTest, CheckingAPartitionAgainstExcludedCharacters) {
    DataInfo* d = activeDataInfo();
    ASSERT_EQ(run(doCharPartitionCmd, "p = a: 1-4, b: 5-6;"), 0) << output();
    NexObj* p = firstCharPartition();
    // Characters 7-9 are in no subset: allowed for characters that are not nucleotides.
    EXPECT_EQ(checkCharPartition(d, p, nullptr), 0);
    EXPECT_EQ(output(), "");
    RBSet* excluded = createSet(9);
    // Items are 0-based: 1 and 2 are characters 2 and 3, both in subset a, and 4 is character 5,
    // in subset b. That gives the counts 2 and 1 in the warning.
    addItemToSet(excluded, 1);
    addItemToSet(excluded, 2);
    addItemToSet(excluded, 4);
    clearOutput();
    EXPECT_EQ(checkCharPartition(d, p, excluded), 0);
    EXPECT_EQ(output(),
              "\n******  \n"
              "******  Warning: Partition 'p' is defined for characters that are currently excluded:\n"
              "******  \n"
              "         2 characters in subset a\n"
              "         1 character in subset b\n\n")
        << output();
    // Marks character 8 as a nucleotide. Characters 7 to 9 are all unassigned, but the error names
    // 8, because the other two lack this flag.
    d->charFlags[7] |= kCharNucleotide;
    clearOutput();
    EXPECT_EQ(checkCharPartition(d, p, nullptr), 1);
    EXPECT_NE(
        flatOutput().find("Error(#437): Character '8' is not assigned to any subset in the partition. Either "
                          "exclude it or add it to one of the subsets."),
        std::string::npos)
        << output();
    // Item 7 is character 8, the one the error named.
    addItemToSet(excluded, 7);
    clearOutput();
    EXPECT_EQ(checkCharPartition(d, p, excluded), 0); // excluded, so it need not be assigned
    destroySet(excluded);
}

TEST_F(PartitionTest, SubsetWalksSkipWhatTheyMust) {
    DataInfo* d = activeDataInfo();
    ASSERT_EQ(run(doCharPartitionCmd, "p = a: 1-2, b: 3-4, c: 5-6;"), 0) << output();
    const SetPtn* ptn = getNexPtn(firstCharPartition());
    // Excludes characters 1 to 3, which is all of subset a and half of subset b.
    for (uint32_t c : {0u, 1u, 2u})
        d->charFlags[c] |= kCharExcluded;
    uint32_t count = 0;
    int32_t* included = getIncludedPtnSubsets(ptn, d, &count);
    // Stops the test if the count is wrong, because the next lines read two entries. The array
    // holds subset indices and belongs to the caller, who frees it.
    ASSERT_EQ(count, 2u); // subset a is excluded entirely; b keeps character 4
    EXPECT_EQ(included[0], 1);
    EXPECT_EQ(included[1], 2);
    deallocArray(included);

    int32_t* map = createPtnSubsetMap(ptn);
    ASSERT_NE(map, nullptr);
    // Characters 7 to 9 are in no subset and still map to 0, the same value as members of subset
    // a. The map alone cannot show whether a character is assigned.
    EXPECT_EQ(std::vector<int32_t>(map, map + 9), (std::vector<int32_t>{0, 0, 1, 1, 2, 2, 0, 0, 0}));
    destroyPtnSubsetMap(map);

    // The flat form turns the linked lists into one array per subset, with its size. Subset b
    // holds the items 2 and 3, so its first entry is 2; the second entry of c is item 5, character
    // 6.
    SetPtnList* flat = createSetPtnList(ptn);
    ASSERT_NE(flat, nullptr);
    ASSERT_EQ(flat->subsetCount, 3u);
    EXPECT_EQ(flat->sizes[1], 2u);
    EXPECT_EQ(flat->starts[1][0], 2);
    EXPECT_EQ(flat->starts[2][1], 5);
    destroySetPtnList(flat);

    SetPtn* none = nullptr;
    // The name is split at the period and both parts ignore case, so "P.B" gives subset index 1
    // and passes the partition out. An empty partition name or an unknown subset gives -1.
    EXPECT_EQ(findMatchingPtnAndSubset("P.B", firstCharPartition(), &none), 1);
    EXPECT_EQ(none, ptn);
    EXPECT_EQ(findMatchingPtnAndSubset(".b", firstCharPartition(), &none), -1);
    EXPECT_EQ(findMatchingPtnAndSubset("p.z", firstCharPartition(), &none), -1);
    EXPECT_EQ(maxPtnSubsetNameLen(ptn, false), 1u);
}

TEST_F(PartitionTest, TheMembershipTableListsTheChosenSubsets) {
    ASSERT_EQ(run(doCharPartitionCmd, "p = a: 1-2, bb: 3-5, c: 9;"), 0) << output();
    clearOutput();
    // A count of 0 with a null list asks for all subsets. The names are right-aligned in the width
    // given, 6 here, after an indent of four spaces.
    showCharPtnSubsetMembership(activeDataInfo(), firstCharPartition(), 6, 0, nullptr);
    EXPECT_EQ(output(), "\nSubset membership for partition p:\n\n"
                        "    subset  characters\n"
                        "         a 1-2\n"
                        "        bb 3-5\n"
                        "         c 9\n");
    clearOutput();
    // The rows follow the order of this list, not that of the partition: index 2 is c and comes
    // first, then index 0, a. The width of 2 narrows the names, while the heading stays as it was.
    const int32_t chosen[] = {2, 0};
    showCharPtnSubsetMembership(activeDataInfo(), firstCharPartition(), 2, 2, chosen);
    EXPECT_EQ(output(), "\nSubset membership for partition p:\n\n"
                        "    subset  characters\n"
                        "     c 9\n"
                        "     a 1-2\n");
}

// One handler serves two messages, and its last argument changes type with them: for reading it is
// the partition variable, for text a string pointer that receives the name to display.
TEST_F(PartitionTest, PartitionOptionsNameADefinedPartition) {
    ASSERT_EQ(run(doCharPartitionCmd, "genes = a: 1-4;"), 0) << output();
    static NexObj* value;
    value = nullptr;
    CmdParam param{};
    param.keyword = "partition";
    param.variable = &value;
    setInput("GENES;");
    ASSERT_EQ(handleCharPtnName(kParamMsgRead, &param, &value), 0);
    EXPECT_EQ(value, firstCharPartition());
    const char* text = nullptr;
    handleCharPtnName(kParamMsgText, &param, &text);
    EXPECT_STREQ(text, "genes");
    setInput("none;");
    EXPECT_EQ(handleCharPtnName(kParamMsgRead, &param, &value), 1);
    EXPECT_NE(output().find("Error(#844): Character partition \"none\" has not been defined."),
              std::string::npos);
    // The failed read has used up its input, so the same word is set again for the second handler.
    // There "none" is a valid answer that clears the option, which then displays as "(none)".
    setInput("none;");
    ASSERT_EQ(handleCharPtnNameOrNone(kParamMsgRead, &param, &value), 0);
    EXPECT_EQ(value, nullptr);
    handleCharPtnName(kParamMsgText, &param, &text);
    EXPECT_STREQ(text, "(none)");
    clearOutput();
    NexObj* out = nullptr;
    setInput("x;");
    // The kind selects both the error number and the wording. These lists are empty, and an empty
    // list is reported just like a name that is not found.
    EXPECT_EQ(readPartitionName(firstTaxPartition(), kPtnKindTaxon, false, &out), 1);
    EXPECT_NE(output().find("Error(#611): Taxon partition 'x' has not been defined."), std::string::npos);
    setInput("x;");
    EXPECT_EQ(readPartitionName(getNexObjs()->modelPartitions, kPtnKindModel, false, &out), 1);
    EXPECT_NE(output().find("Error(#845): Model partition 'x' has not been defined."), std::string::npos);
}

// ---- a second CHARACTERS block --------------------------------------------------

class BlocksTest : public sets_test::SetsTest {};

TEST_F(BlocksTest, ASecondCharactersBlockBecomesASubsetOfBlocks) {
    // Runs the whole sequence in both storage modes. getXijStored reads a cell in either mode, so
    // the expected matrix is the same.
    for (int compact = 0; compact <= 1; ++compact) {
        SCOPED_TRACE(compact);
        setDataStorageMode(compact);
        // The title names the first subset of Blocks, "morph". The second block has no title and
        // is named by its position, "block2".
        ASSERT_EQ(readBlock(kDataBlock, "title morph;" + dataBlock({"0101", "1100"})), 0) << output();
        ASSERT_EQ(run(doCharPartitionCmd, "halves = a: 1-2, b: 3-4;"), 0);
        RBSet* listed = createSet(4);
        NexObj* set = createNexObj("front", kNexCharset);
        addItemToSet(static_cast<RBSet*>(set->payload), 0);
        installNexObj(set, kNexCharset, "Character-set", true);
        destroySet(listed);

        // The same taxa and no newtaxa option: the three characters are appended to the four
        // already there, as characters 5 to 7.
        ASSERT_EQ(readBlock(kCharactersBlock, "dimensions nchar=3;\nmatrix\nt1 111\nt2 000\n;\nend;\n"), 0)
            << output();
        DataInfo* d = activeDataInfo();
        EXPECT_EQ(d->nchar, 7u);
        EXPECT_EQ(d->nBlocks, 2);
        std::string cells;
        for (int t = 0; t < 2; ++t)
            for (int c = 0; c < 7; ++c)
                cells += char('0' + getXijStored(d, t, c));
        // The cells are read taxon by taxon: t1 is 0101 followed by 111, and t2 is 1100 followed
        // by 000.
        EXPECT_EQ(cells, "01011111100000");
        NexObj* blocks = findMatchingCharPartition("blocks");
        ASSERT_NE(blocks, nullptr);
        EXPECT_EQ(d->blocksPartition, blocks);
        EXPECT_EQ(subsets(blocks), "morph: 1 2 3 4; block2: 5 6 7");
        // The objects of the first block stay, over the new characters.
        EXPECT_EQ(subsets(findMatchingCharPartition("halves")), "a: 1 2; b: 3 4");
        RBSet* front = getNexObjSet(findMatchingNexObj("front", firstCharacterSet()), false);
        // The set must be able to hold the new characters, so its capacity grows from 4 to 7 while
        // its one member stays.
        EXPECT_EQ(getSetMaxSize(front), 7u);
        EXPECT_EQ(getSetSize(front), 1u);
        EXPECT_EQ(getSetMaxSize(getNexObjSet(&getNexObjs()->uninf, false)), 7u);

        // A third block extends the existing Blocks partition by one subset. The list still counts
        // two partitions, halves and blocks.
        ASSERT_EQ(readBlock(kCharactersBlock, "title dna;dimensions nchar=1;\nmatrix\nt1 1\nt2 0\n;\nend;\n"),
                  0)
            << output();
        EXPECT_EQ(subsets(findMatchingCharPartition("blocks")), "morph: 1 2 3 4; block2: 5 6 7; dna: 8");
        EXPECT_EQ(countNexObjs(firstCharPartition()), 2u);
        // A list reads the new characters and the subsets.
        RBSet* result = createSet(8);
        // A subset has to be named through its partition. The bare "block2" is not a character, so
        // this list fails, while "blocks.block2" in the next one is accepted.
        setInput("blocks.dna block2-.;");
        ASSERT_EQ(readCharList(activeDataInfo(), nullptr, result, nullptr, false, nullptr),
                  1); // block2 no char
        setInput("blocks.dna blocks.block2;");
        ASSERT_EQ(readCharList(activeDataInfo(), nullptr, result, nullptr, false, nullptr), 0) << output();
        // Character 8 from dna and characters 5 to 7 from block2 make four.
        EXPECT_EQ(getSetSize(result), 4u);
        destroySet(result);
        // The next pass has to start without a data set, partitions or sets from this one.
        purgeData(activeDataInfo(), false, false, false);
        clearOutput();
    }
}

// The new characters must not reach the data set in use until the whole block has been read. Each
// failure is therefore followed by checks of the data set pointer, its length, one cell and the
// partitions.
TEST_F(BlocksTest, AFailingSecondBlockLeavesTheDataSetAsItWas) {
    ASSERT_EQ(readBlock(kDataBlock, dataBlock({"0101", "1100"})), 0) << output();
    ASSERT_EQ(run(doCharPartitionCmd, "halves = a: 1-2, b: 3-4;"), 0);
    DataInfo* before = activeDataInfo();
    // The failures come at different depths. In the last body the matrix itself is complete and
    // valid, so nothing may be committed before END has been seen.
    const char* bad[] = {
        "dimensions nchar=3;\nmatrix\nt1 111\nt2 0x0\n;\nend;\n", // bad state
        "dimensions nchar=3;\nmatrix\nt1 111\nt9 000\n;\nend;\n", // unknown taxon
        "dimensions nchar=3;\nmatrix\nt1 111\nt2 000\n;\n",       // no END
    };
    for (const char* body : bad) {
        SCOPED_TRACE(body);
        clearOutput();
        EXPECT_NE(readBlock(kCharactersBlock, body), 0);
        EXPECT_EQ(activeDataInfo(), before);
        EXPECT_EQ(activeDataInfo()->nchar, 4u);
        // The second cell of t2 in the original matrix, 1100.
        EXPECT_EQ(getXijStored(activeDataInfo(), 1, 1), 1);
        EXPECT_EQ(subsets(findMatchingCharPartition("halves")), "a: 1 2; b: 3 4");
        EXPECT_EQ(findMatchingCharPartition("blocks"), nullptr);
    }
}

// With newtaxa the block brings its own taxa, so there are no rows to append to. The data set is
// replaced, leaving one character and not five, and the partitions of the old one go with it.
TEST_F(BlocksTest, ABlockWithNewTaxaReplacesTheDataSet) {
    ASSERT_EQ(readBlock(kDataBlock, dataBlock({"0101", "1100"})), 0) << output();
    ASSERT_EQ(run(doCharPartitionCmd, "halves = a: 1-2, b: 3-4;"), 0);
    ASSERT_EQ(readBlock(kCharactersBlock,
                        "dimensions newtaxa ntax=2 nchar=1;\ntaxlabels x y;\nmatrix\nx 1\ny 0\n;\nend;\n"),
              0)
        << output();
    EXPECT_EQ(activeDataInfo()->nchar, 1u);
    EXPECT_EQ(firstCharPartition(), nullptr);
}

} // namespace
