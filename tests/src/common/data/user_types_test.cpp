// User types: stepmatrices (reading, the triangle-inequality check and its
// report, the adjustment), character-state trees (path lengths, drawing,
// limits), the ShowUserTypes listing, type sets, redefinition while
// characters use a type, and the ASSUMPTIONS writers.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "src/common/app/general_settings.h"
#include "src/common/data/char_types.h"
#include "src/common/data/set_commands.h"
#include "src/common/data/user_types.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"

namespace {

using sets_test::dataBlock;

// Fixes the argument of showUsrTypes so that it can be passed to run, which takes a handler
// without parameters.
int showAll() {
    return showUsrTypes(0);
}

// The tests define types by running UserType statements against a small matrix of three taxa and
// five characters, then look at the type objects on the active data set, at the characters and
// type sets that refer to them, and at the captured output. A definition can replace an earlier
// one of the same name, so a pointer to a type has to be looked up again after a redefinition.
class UserTypesTest : public sets_test::SetsTest {
  protected:
    // The output of reading the matrix is cleared so that later comparisons see just the command
    // under test. The redefinition warning is switched on because one test expects its note.
    void SetUp() override {
        SetsTest::SetUp();
        ASSERT_EQ(readBlock(kDataBlock, dataBlock({"01230", "12301", "2301?"}, "format symbols=\"0123\";\n")),
                  0)
            << output();
        clearOutput();
        wrng.warnRedef = true;
    }
    static DataInfo* data() { return activeDataInfo(); }
    // Names match regardless of case, and an unknown name gives null; the tests use the null
    // result to show that a refused type was not stored.
    static UserType* type(const char* name) { return findUserType(activeDataInfo(), name); }
    // The costs row by row ("inf" for infinite), blank-separated.
    static std::string costs(const UserType* ut) {
        // Rows are the state changed from and columns the state changed to, so an asymmetric
        // matrix reads differently from its transpose. The diagonal appears as 0.
        std::string out;
        char text[32];
        for (int i = 0; i < ut->nstates; ++i)
            for (int j = 0; j < ut->nstates; ++j) {
                const double d = stmCost(ut, i, j);
                if (std::isinf(d))
                    std::snprintf(text, sizeof text, "inf");
                else
                    std::snprintf(text, sizeof text, "%g", d);
                out += (out.empty() ? "" : " ") + std::string(text);
            }
        return out;
    }
    // Assigns types directly to the characters of the active data set, without defining a type
    // set.
    int types(const std::string& list) {
        setInput(list);
        return setCharTypes(nullptr, data(), false);
    }
};

// A definition gives the number of states, their symbols, and then the matrix row by row with a
// dot on the diagonal and i for infinity. When a detour through a third state is cheaper than the
// direct cost, the cost is lowered to the detour: in "tri" the path 0-1-2 costs 1 + 1 = 2, so
// d(0,2) falls from 5 to 2. The closing line of the report speaks of the triangle inequality for
// symmetric matrices and of inconsistencies for asymmetric ones.
TEST_F(UserTypesTest, StepmatricesAreReadCheckedAndAdjusted) {
    struct Case {
        const char* text;
        const char* costs; // after any adjustment
        bool asymmetric, realValued;
        int decimals;
        const char* report; // the lines after warning 422, "" when consistent
    } cases[] = {
        {"plain = 3 0 1 2 . 1 2 1 . 1 2 1 .;", "0 1 2 1 0 1 2 1 0", false, false, 0, ""},
        {"tri = 3 0 1 2 . 1 5 1 . 1 5 1 .;", "0 1 2 1 0 1 2 1 0", false, false, 0,
         "     d(0,1) + d(1,2) = 1 + 1 = 2 < d(0,2) = 5\n"
         "     d(2,1) + d(1,0) = 1 + 1 = 2 < d(2,0) = 5\n"
         "   Stepmatrix has been adjusted for satisfaction of triangle inequality.\n"},
        {"up = 3 0 1 2 . 1 i i . 1 1 i .;", "0 1 2 2 0 1 1 2 0", true, false, 0,
         "     d(0,1) + d(1,2) = 1 + 1 = 2 < d(0,2) = infinity\n"
         "     d(1,2) + d(2,0) = 1 + 1 = 2 < d(1,0) = infinity\n"
         "     d(2,0) + d(0,1) = 1 + 1 = 2 < d(2,1) = infinity\n"
         "   Stepmatrix has been adjusted to eliminate all inconsistencies.\n"},
        {"open = 2 0 1 . I 1 .;", "0 inf 1 0", true, false, 0, ""},
        {"real = 3 0 1 2 . 1.50 3.25 1.5 . 1.5 3.25 1.5 .;", "0 1.5 3 1.5 0 1.5 3 1.5 0", false, true, 2,
         "     d(0,1) + d(1,2) = 1.50 + 1.50 = 3.00 < d(0,2) = 3.25\n"
         "     d(2,1) + d(1,0) = 1.50 + 1.50 = 3.00 < d(2,0) = 3.25\n"
         "   Stepmatrix has been adjusted for satisfaction of triangle inequality.\n"},
        // A cost of one decimal: the mended cost is compared as stored.
        {"tenth = 3 0 1 2 . .1 2 1 . 1 2 1 .;", "0 0.1 1.1 1 0 1 2 1 0", true, true, 1,
         "     d(0,1) + d(1,2) = 0.1 + 1.0 = 1.1 < d(0,2) = 2.0\n"
         "   Stepmatrix has been adjusted to eliminate all inconsistencies.\n"},
        // A path too costly to store is no shorter than an infinite cost.
        {"big = 3 0 1 2 . 20000 i 20000 . 20000 i 20000 .;", "0 20000 inf 20000 0 20000 inf 20000 0", false,
         false, 0, ""},
        // A violation within twice the tolerance is mended without a report.
        {"close = 3 0 1 2 . 1.0 2.01 1.0 . 1.0 2.01 1.0 .;", "0 1 2 1 0 1 2 1 0", false, true, 2, ""},
    };
    for (const Case& c : cases) {
        clearOutput();
        ASSERT_EQ(run(doUsertypeCmd, c.text), 0) << c.text << output();
        // New types go to the end of the list, so its last entry is the one this case has just
        // defined.
        const UserType* ut = data()->userTypeList;
        while (ut->next != nullptr)
            ut = ut->next;
        EXPECT_EQ(costs(ut), c.costs) << c.text;
        EXPECT_EQ(bool(ut->asymmetric), c.asymmetric) << c.text;
        EXPECT_EQ(bool(ut->realValued), c.realValued) << c.text;
        // The entry with the most decimals decides for the whole matrix: "real" mixes 1.50, 3.25
        // and 1.5 and gets 2.
        EXPECT_EQ(ut->decimals, c.decimals) << c.text;
        if (c.realValued) {
            // The tolerance is one unit in the last decimal, 0.01 for two decimals. The excess of
            // 0.25 in "real" is far beyond twice that and is reported, while the 0.01 in "close"
            // is not.
            EXPECT_DOUBLE_EQ(ut->epsilon, std::pow(10.0, -c.decimals)) << c.text;
        }
        const std::string out = output();
        // A consistent matrix must not mention inconsistency at all; there is no report to
        // compare, so the loop moves on.
        if (c.report[0] == '\0') {
            EXPECT_EQ(out.find("inconsistent"), std::string::npos) << c.text << out;
            continue;
        }
        const std::string head = std::string("Warning: User-defined stepmatrix type \"") + ut->name +
                                 "\" is internally inconsistent:\n******  \n";
        const size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << out;
        // Everything after the heading is compared, so an extra or a missing violation line fails
        // the case.
        EXPECT_EQ(out.substr(at + head.size()), c.report) << c.text;
    }
}

// The free steps 0-1 and 1-2 pull d(0,2) from 5 down to 0 + 0 = 0, and d(2,0) likewise, so no cost
// is left. That draws a warning, but the definition still succeeds and is stored.
TEST_F(UserTypesTest, AStepmatrixAdjustedToNothingIsReported) {
    ASSERT_EQ(run(doUsertypeCmd, "flat = 3 0 1 2 . 0 5 0 . 0 5 0 .;"), 0);
    EXPECT_NE(output().find("Warning: All costs in adjusted stepmatrix \"flat\" are now zero!"),
              std::string::npos)
        << output();
    EXPECT_EQ(type("flat")->maxCost, 0.0f);
}

// All the cases reuse the name "keep", so each is a failed attempt to redefine an existing type.
// The old object must survive, which means it may not be given up before the new definition has
// been read in full.
TEST_F(UserTypesTest, BadDefinitionsAreRefusedAndLeaveTheListUnchanged) {
    ASSERT_EQ(run(doUsertypeCmd, "keep = 2 0 1 . 1 1 .;"), 0);
    const UserType* keep = type("keep");
    // The cases cover a state count of 0, of 256 or not a number, too few symbols or costs, bad or
    // oversized costs, text left over after the matrix, and unbalanced or malformed trees.
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"keep = 0 ;", 407},
        {"keep = 256 ;", 407},
        {"keep = two 0 1 . 1 1 .;", 407},
        {"keep = 2 0 ;", 404},
        {"keep = 2 0 1 . 1 1 ;", 404},
        {"keep = 2 0 1 . x 1 .;", 402},
        {"keep = 2 0 1 . -1 1 .;", 402}, // a negative cost
        {"keep = 2 0 1 . 40000 1 .;", 430},
        {"keep = 2 0 1 . 1 1 . extra;", 119},
        {"keep cstree = (0,1))2;", 418},
        {"keep cstree = ((0,1)2;", 418},
        {"keep cstree = (0,1)23;", 419},
        {"keep cstree = 0(1,2);", 419},
        {"keep cstree = (0,1),2;", 419},
    };
    for (const Case& c : cases) {
        clearOutput();
        EXPECT_EQ(run(doUsertypeCmd, c.text), 1) << c.text;
        EXPECT_EQ(lastError(), c.error) << c.text << output();
        // Comparing pointers shows that the original object is still there, not an equal copy; the
        // null next pointer shows that nothing was added behind it.
        EXPECT_EQ(type("keep"), keep) << c.text;
        EXPECT_EQ(keep->next, nullptr) << c.text;
    }
    // An edge mask holds 64 edges: a tree of 65 states is the largest.
    auto star = [](const char* name, int leaves) {
        // Builds a root r with the given number of leaves: two leaves give "(x,x)r". The states
        // are the leaves plus the root and each leaf has one edge, so 64 leaves make 65 states and
        // 64 edges, and one more leaf is too many. Repeating the symbol x is allowed.
        std::string text = std::string(name) + " cstree = (";
        for (int i = 0; i < leaves; ++i)
            text += std::string(i == 0 ? "" : ",") + "x";
        return text + ")r;";
    };
    clearOutput();
    EXPECT_EQ(run(doUsertypeCmd, star("big", 64)), 0) << output();
    EXPECT_EQ(type("big")->nstates, 65);
    EXPECT_EQ(run(doUsertypeCmd, star("big2", 65)), 1);
    // This refusal carries no error number, so it is recognised by its text.
    EXPECT_EQ(lastError(), 0) << output();
    EXPECT_NE(output().find("more than 65 states"), std::string::npos) << output();
    EXPECT_EQ(type("big2"), nullptr);
}

// The states are numbered from the root down, a node before its descendants and the left branch
// first: ((0,1)2,3)4 gives 4, 2, 0, 1, 3. A cost is the number of edges between two nodes; the
// longest path, from 0 through 2 and 4 to 3, has 3 edges, which is maxCost.
TEST_F(UserTypesTest, CharacterStateTreesCountEdgesBetweenStates) {
    ASSERT_EQ(run(doUsertypeCmd, "chain cstree = ((0,1)2,3)4;"), 0) << output();
    const UserType* chain = type("chain");
    ASSERT_NE(chain, nullptr);
    EXPECT_STREQ(chain->symbols, "42013");
    EXPECT_EQ(costs(chain), "0 1 2 2 1 1 0 1 1 2 2 1 0 2 3 2 1 2 0 3 1 2 3 3 0");
    EXPECT_EQ(chain->maxCost, 3.0f);
    ASSERT_EQ(run(doUsertypeCmd, "hollow cstree = ((0,1),2);"), 0);
    // Nodes without a label still count as states and get the symbol *, here the root and the
    // ancestor of 0 and 1.
    EXPECT_STREQ(type("hollow")->symbols, "**012");

    clearOutput();
    ASSERT_EQ(ctypeOutputProc(chain), 0);
    // The drawing reaches the output translated (ASCII forms on a plain console).
    EXPECT_EQ(output(), "\nCharacter-state tree \"chain\":\n\n"
                        "4--2--0\n"
                        "|  |\n"
                        "|  \\--1\n"
                        "|\n"
                        "\\--3\n");
}

// The first call comes before any type is defined and must succeed with a plain message; an
// unknown name, further down, is an error.
TEST_F(UserTypesTest, ShowUserTypesListsStepmatricesInColumns) {
    EXPECT_EQ(run(showAll, ";"), 0);
    EXPECT_EQ(output(), "\nNo user-defined types have been declared.\n");
    // These costs just satisfy the triangle inequality, so they are listed as typed: going from 1
    // to 2 through a costs 10 + 2 = 12, equal to the direct cost and not below it.
    ASSERT_EQ(run(doUsertypeCmd, "sm = 3 a 1 2 . 1 2 10 . 12 2 1 .;"), 0) << output();
    ASSERT_EQ(run(doUsertypeCmd, "open = 2 a b . i 1 .;"), 0) << output();
    // The listing uses the type's number of decimals throughout, so 0.5 appears as 0.50 beside
    // 1.25, and the columns are wider than those for whole numbers.
    ASSERT_EQ(run(doUsertypeCmd, "r = 2 0 1 . 1.25 0.5 .;"), 0) << output();
    clearOutput();
    EXPECT_EQ(run(showAll, "SM;"), 0) << output();
    EXPECT_EQ(output(), "\nStepmatrix \"sm\" (asymmetric):\n"
                        "\n       TO:   a   1   2\n"
                        "  FROM: a    -   1   2\n"
                        "        1   10   -  12\n"
                        "        2    2   1   -\n");
    clearOutput();
    EXPECT_EQ(run(showAll, "open;"), 0);
    EXPECT_EQ(output(), "\nStepmatrix \"open\" (asymmetric):\n"
                        "\n       TO:   a   b\n"
                        "  FROM: a    - inf\n"
                        "        b    1   -\n");
    clearOutput();
    EXPECT_EQ(run(showAll, "r;"), 0);
    EXPECT_EQ(output(), "\nStepmatrix \"r\" (asymmetric):\n"
                        "\n       TO:     0     1\n"
                        "  FROM: 0      -  1.25\n"
                        "        1   0.50     -\n");
    clearOutput();
    EXPECT_EQ(run(showAll, "nosuch;"), 1);
    EXPECT_NE(output().find("Error(#406): User-defined-type name \"nosuch\" is unrecognized."),
              std::string::npos)
        << output();

    // Columns of 4 that do not fit the line (100 wide, 90 after the row
    // heads) are narrowed to 3, and then split into blocks of 30.
    const std::string symbols = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    struct Wide {
        int nstates;
        std::vector<size_t> blockWidths; // columns per block
    } wide[] = {{22, {22}}, {30, {30}}, {40, {30, 10}}};
    for (const Wide& w : wide) {
        std::string text = "w" + std::to_string(w.nstates) + " = " + std::to_string(w.nstates) + " ";
        text += symbols.substr(0, size_t(w.nstates));
        // A constant cost of 10 keeps the matrix consistent, since a detour costs 20, and gives
        // entries two digits wide.
        for (int i = 0; i < w.nstates; ++i)
            for (int j = 0; j < w.nstates; ++j)
                text += i == j ? " ." : " 10";
        ASSERT_EQ(run(doUsertypeCmd, text + ";"), 0) << output();
        clearOutput();
        ASSERT_EQ(run(showAll, "w" + std::to_string(w.nstates) + ";"), 0);
        std::vector<size_t> blocks;
        // 22 columns of 4 take 88 of the 90 characters, but 23 would take 92, so larger matrices
        // use columns of 3, of which exactly 30 fit.
        const int width = w.nstates > 22 ? 3 : 4;
        // Each block starts with one TO: line, so these lines give the number of blocks. The 11
        // stands for the ten characters up to the colon and the line's newline: 22 states make a
        // line of 10 + 88 + 1 = 99, and (99 - 11) / 4 = 22.
        for (const std::string& line : sets_test::capturedLines())
            if (line.rfind("       TO:", 0) == 0) blocks.push_back((line.size() - 11) / size_t(width));
        EXPECT_EQ(blocks, w.blockWidths) << w.nstates << output();
    }
}

// The first two characters show three states each, and both they and the type set refer to "four".
// The first redefinition has four states and the second only two, which is too few for the data.
TEST_F(UserTypesTest, RedefiningAUserTypeKeepsItsCharactersValid) {
    ASSERT_EQ(run(doUsertypeCmd, "four = 4 0 1 2 3 . 1 1 1 1 . 1 1 1 1 . 1 1 1 1 .;"), 0);
    ASSERT_EQ(types("four: 1-2, unord: 3;"), 0) << output();
    ASSERT_EQ(run(doTypesetCmd, "ts = four: 4;"), 0) << output();
    NexObj* ts = findMatchingNexObj("ts", getNexObjs()->typeSets);
    ASSERT_NE(ts, nullptr);

    // The same states: the characters and the type set use the new definition.
    clearOutput();
    ASSERT_EQ(run(doUsertypeCmd, "FOUR cstree = ((0,1)2)3;"), 0) << output();
    UserType* tree = type("four");
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(output().find("Note: User-defined type \"FOUR\" redefined."), std::string::npos) << output();
    // The character must point to the new object, and its flags must change too, because the type
    // has turned from a stepmatrix into a character-state tree.
    EXPECT_EQ(data()->userTypes[0], tree);
    EXPECT_EQ(data()->charFlags[0] & kCharTypeMask, kCharOrdered | kCharStateTree);
    UserType* inSet = nullptr;
    // Characters are indexed from 0 here, so 3 is the fourth one, the character named in the type
    // set.
    EXPECT_EQ(getTypesetType(ts, 3, &inSet), int32_t(kCharOrdered | kCharStateTree));
    EXPECT_EQ(inSet, tree);

    // Too few states for the characters: they lose the type.
    clearOutput();
    ASSERT_EQ(run(doUsertypeCmd, "four = 2 0 1 . 1 1 .;"), 0) << output();
    EXPECT_EQ(data()->userTypes[0], nullptr);
    EXPECT_EQ(data()->userTypes[1], nullptr);
    // Clearing the type pointer is not enough: the flags must also go back to the default type, or
    // they would still announce a stepmatrix that is no longer there.
    EXPECT_EQ(data()->charFlags[0] & kCharTypeMask, uint32_t(getDefaultCharType()));
    EXPECT_NE(output().find("no longer fits 2 characters"), std::string::npos) << output();
    // The type set does not lose its entry as the characters do; it follows the name to the new
    // two-state matrix.
    EXPECT_EQ(getTypesetType(ts, 3, &inSet), int32_t(kCharStepMatrix));
    EXPECT_EQ(inSet, type("four"));
}

// The star makes the set current and applies it to the characters at once. Characters the
// definition does not list, here the third and fourth, are unordered.
TEST_F(UserTypesTest, TypeSetsAreAppliedWithAStarOnly) {
    ASSERT_EQ(run(doTypesetCmd, "*first = ord: 1-2, irrev.dn: 5;"), 0) << output();
    NexusObjects* reg = getNexObjs();
    NexObj* first = findMatchingNexObj("first", reg->typeSets);
    EXPECT_EQ(reg->curTypeset, first);
    const uint32_t expected[] = {kCharOrdered, kCharOrdered, kCharUnordered, kCharUnordered,
                                 kCharIrreversible | kCharDown};
    for (uint32_t c = 0; c < 5; ++c)
        EXPECT_EQ(data()->charFlags[c] & kCharTypeMask, expected[c]) << c;

    // Defines the set again without a star. The stored set is replaced, but the characters keep
    // the types applied earlier, so no set is current any more.
    setInput("FIRST (vector) = unord unord unord unord unord; next");
    ASSERT_EQ(doTypesetCmd(), 0) << output();
    char next[8];
    EXPECT_EQ(readToken(next, sizeof next), 0);
    EXPECT_STREQ(next, "next") << "the statement is read through its semicolon";
    // One type for five characters: a vector that ends early is accepted, and reading must again
    // stop right after the semicolon.
    setInput("short (vector) = ord; next");
    ASSERT_EQ(doTypesetCmd(), 0) << output();
    EXPECT_EQ(readToken(next, sizeof next), 0);
    EXPECT_STREQ(next, "next");
    EXPECT_EQ(reg->curTypeset, nullptr) << "the replaced set was current; its replacement was not applied";
    EXPECT_EQ(data()->charFlags[0] & kCharTypeMask, kCharOrdered);
    EXPECT_EQ(countNexObjs(reg->typeSets), 4u);

    // An unknown type name gives error 414, and the set must not be registered with part of its
    // contents.
    EXPECT_EQ(run(doTypesetCmd, "bad = nosuch: 1;"), 1);
    EXPECT_EQ(lastError(), 414);
    EXPECT_EQ(findMatchingNexObj("bad", reg->typeSets), nullptr);
}

TEST_F(UserTypesTest, TheWritersPutTheTypesInUse) {
    // The blank in the quoted name is written as an underscore, my_sm, and infinity as i.
    ASSERT_EQ(run(doUsertypeCmd, "'my sm' = 2 0 1 . i 1 .;"), 0) << output();
    ASSERT_EQ(run(doUsertypeCmd, "unused = 2 0 1 . 1 1 .;"), 0);
    // The * labels of the unnamed nodes are left out when the tree is written, giving
    // ((0,1),(2)3).
    ASSERT_EQ(run(doUsertypeCmd, "tr cstree = ((0,1)*,(2)3)*;"), 0);
    // These costs are consistent, the detour from 1 through 2 to 0 costing 0.5 + 0.5 = 1.0, the
    // same as the direct change. They are therefore written unadjusted, all with two decimals
    // because 0.75 has two.
    ASSERT_EQ(run(doUsertypeCmd, "r = 3 0 1 2 . 0.5 0.75 1.0 . 0.5 0.5 0.25 .;"), 0) << output();
    ASSERT_EQ(types("'my sm': 5, tr: 3, ord: 2, dollo.up: 4, r: 1;"), 0) << output();
    // Applying a starred set makes it current, which is where the [cur] in the expected typeset
    // line comes from. The assignments equal those already made directly.
    ASSERT_EQ(run(doTypesetCmd, "*cur = 'my sm': 5, tr: 3, ord: 2, dollo.up: 4, r: 1;"), 0) << output();

    // The process number in the name keeps test processes that run at the same time from writing
    // to the same file.
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_user_types_writers.nex";
    AuxOut* writer = openAuxOutStream(path.c_str(), true, false);
    ASSERT_NE(writer, nullptr);
    // The writers put their text into the open auxiliary stream, so both calls must stand between
    // opening and closing it, and the file is read back after the close.
    putActiveUsrTypes(data());
    // putTypeset needs a working set with room for every character; the caller creates it and
    // destroys it.
    RBSet* scratch = createSet(data()->nchar);
    putTypeset(data(), scratch);
    destroySet(scratch);
    ASSERT_EQ(closeAuxOutStream(writer), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Of the four defined types "unused" is absent, because no character has it. The others come
    // in the order of their definition, and the typeset line names the user types before the
    // built-in ones.
    EXPECT_EQ(text.str(), "    usertype my_sm stepmatrix = 2\n"
                          "            0 1\n"
                          "        [0] 0 i\n"
                          "        [1] 1 0\n"
                          "        ;\n"
                          "    usertype tr cstree = ((0,1),(2)3);\n"
                          "    usertype r stepmatrix = 3\n"
                          "               0    1    2\n"
                          "        [0] 0.00 0.50 0.75\n"
                          "        [1] 1.00 0.00 0.50\n"
                          "        [2] 0.50 0.25 0.00\n"
                          "        ;\n"
                          "    typeset *untitled [cur] = my_sm:5, tr:3, r:1, ord:2, Dollo.up:4;\n");
    std::remove(path.c_str());
}

} // namespace
