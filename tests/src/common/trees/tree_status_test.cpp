// Tree names stored compactly (prefix and numbers), names in listings,
// clearing trees and the ClearTrees command, and the check that there are
// trees to work on.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include <string>
#include <vector>

#include "src/common/data/status_settings.h"

namespace {

using main_buffer_test::MainBufferTest;

// The running command's name as the command table would give it.
const char* const kClearTreesName = "ClearTrees";

// One row of the naming test. When both store flags are false, the prefix and the tree's position
// are enough to rebuild each name; no row expects both stores at once. The tree asked for is
// counted from 1.
struct NameCase {
    const char* preset; // prefix set before reading, or null
    std::vector<const char*> names;
    bool textStore, numberStore;
    uint32_t asked;
    const char* expected;
};

// Names take the cheapest form that gives them back exactly: nothing per tree when the numbers run
// on by one (rep_0, rep_1), a number per tree when they skip (rep_1, rep_3, rep_4), and text when
// a name does not fit prefix plus number or its number reaches 2^31.
TEST_F(MainBufferTest, TreeNamesAreStoredOnlyWhereTheyDiffer) {
    const NameCase cases[] = {
        {nullptr, {"tree1", "tree2", "tree3", "tree4", "tree5"}, false, false, 3, "tree3"},
        // Leading zeros cannot come back from a number: such names stay text.
        {nullptr, {"best007", "best008"}, true, false, 1, "best007"},
        {nullptr, {"tree1", "tree02", "tree3"}, true, false, 2, "tree02"},
        {nullptr, {"rep_0", "rep_1"}, false, false, 1, "rep_0"},
        {nullptr, {"g1", "g99999999999"}, true, false, 2, "g99999999999"},
        {nullptr, {"g1", "g2147483648"}, true, false, 2, "g2147483648"},
        {nullptr, {"rep_1", "rep_3", "rep_4"}, false, true, 2, "rep_3"},
        {nullptr, {"best", "tree2"}, true, false, 2, "tree2"},
        {"Tree ", {"Tree 1", "best", "Tree 3"}, true, false, 2, "best"},
        {"Tree ", {"Tree 1", "best", "Tree 3"}, true, false, 3, "Tree 3"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.names[0]);
        clearTrees(0, 0, 0);
        TreeBuf* tb = main();
        // The prefix has to be in place before the first name is stored, since names are compared
        // with it as they arrive.
        if (c.preset != nullptr) setTreenamePrefix(tb, c.preset, true);
        for (uint32_t i = 0; i < c.names.size(); ++i) {
            // Each name needs its tree first. The slot passed to storeTreeName counts from 0,
            // unlike the number given to getTreeName.
            fill(1);
            ASSERT_EQ(storeTreeName(tb, c.names[i], i), 0);
        }
        finishNames(tb);
        EXPECT_EQ(tb->names != nullptr, c.textStore);
        EXPECT_EQ(tb->nameNumbers != nullptr, c.numberStore);
        // Must work the same for all forms of storage; where both stores are null the name is put
        // together on request.
        EXPECT_STREQ(getTreeName(tb, c.asked), c.expected);
        EXPECT_TRUE(treeBufHasNames(tb));
    }
    // All names as text: every slot gets the name the rule gives.
    EXPECT_EQ(storeAllTreeNamesAsStrings(main()), 0);
    // The buffer still holds the last row of the table, so trees 1 and 3 follow the prefix "Tree "
    // and only tree 2 had a name of its own.
    EXPECT_STREQ(getStoredTreeName(main(), 1), "Tree 1");
    EXPECT_STREQ(getStoredTreeName(main(), 3), "Tree 3");
    // "Tree 1" and "Tree 3" have 6 characters, "best" has 4.
    EXPECT_EQ(longestStoredTreeName(main(), nullptr, 0), 6u);
}

TEST_F(MainBufferTest, ListingNamesShowTheNameOnlyWhenItIsNotTheNumber) {
    for (uint32_t i = 0; i < 7; ++i)
        fill(1);
    // Tree 3 is the only one whose name differs from its number, and its name is the number of
    // another tree, the case where a listing would mislead without the quotes.
    const char* names[] = {"1", "2", "7", "4", "5", "6", "7"};
    for (uint32_t i = 0; i < 7; ++i)
        storeTreeName(main(), names[i], i);
    finishNames(main());
    char text[64];
    EXPECT_STREQ(makeTreeName(7, 0, text, sizeof text), "7");
    EXPECT_STREQ(makeTreeName(3, 0, text, sizeof text), "3 (\"7\")");
    // The width applies to the number alone: 3 is padded to four places and the quoted name
    // follows without padding.
    EXPECT_STREQ(makeTreeName(3, 4, text, sizeof text), "   3 (\"7\")");
    EXPECT_STREQ(makeTreeName(2, 3, text, sizeof text), "  2");
}

TEST_F(MainBufferTest, ClearTreesCommand) {
    struct Case {
        const char* text;
        uint32_t before, after;
        // An empty report marks the row that must fail: the handler then returns 1 and the trees
        // stay.
        const char* report;
    };
    const Case cases[] = {
        {";", 10, 0, "All trees have been cleared from memory.\n"},
        {"keepOne=first;", 10, 1, "All trees other than original tree 1 have been cleared from memory.\n"},
        {"keepOne=first;", 1, 1,
         "Note: ClearTrees command with 'keepOne' option has no effect: only one tree is in memory.\n"},
        {"keepOne=maybe;", 3, 3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearTrees(0, 0, 0);
        storeDistinct(c.before);
        tree_test::TreePtr first = tree_test::newTree(5);
        getTree(nullptr, 1, first.get());
        // The description is kept as a string because the same tree object is read into again
        // after the command has run.
        const std::string firstTree = tree_test::describe(first.get());
        // Handlers find the name of the running command through this pointer. It is reset after
        // the run so that later code does not see a stale command.
        cmdOpt.cmdEntry = &kClearTreesName;
        const int r = run(c.text, doClearTreesCmd);
        cmdOpt.cmdEntry = nullptr;
        EXPECT_EQ(r, c.report[0] != '\0' ? 0 : 1);
        EXPECT_EQ(trees(), c.after);
        if (c.report[0] != '\0') {
            EXPECT_NE(output().find(c.report), std::string::npos) << output();
        }
        if (c.after == 1) {
            getTree(nullptr, 1, first.get());
            EXPECT_EQ(tree_test::describe(first.get()), firstTree);
        }
    }
}

TEST_F(MainBufferTest, ClearTreesKeepingOneAtRandomIsRepeatableWithASeed) {
    std::vector<std::string> kept;
    for (int round = 0; round < 2; ++round) {
        clearTrees(0, 0, 0);
        storeDistinct(10);
        std::vector<std::string> all;
        tree_test::TreePtr t = tree_test::newTree(5);
        for (uint32_t n = 1; n <= 10; ++n) {
            getTree(nullptr, n, t.get());
            all.push_back(tree_test::describe(t.get()));
        }
        cmdOpt.cmdEntry = &kClearTreesName;
        EXPECT_EQ(run("keepOne=random seed=1234;", doClearTreesCmd), 0);
        cmdOpt.cmdEntry = nullptr;
        ASSERT_EQ(trees(), 1u);
        unsigned k = 0;
        // The report gives the kept tree's original number, counted from 1, which is checked
        // against the descriptions taken before clearing.
        ASSERT_EQ(std::sscanf(output().c_str(), "\nAll trees other than original tree %u", &k), 1)
            << output();
        getTree(nullptr, 1, t.get());
        EXPECT_EQ(tree_test::describe(t.get()), all[k - 1]);
        kept.push_back(all[k - 1]);
    }
    // The same seed on the same ten trees has to pick the same tree in both rounds.
    EXPECT_EQ(kept[0], kept[1]);
    // keepOne does not persist: the next ClearTrees clears everything.
    storeDistinct(3);
    EXPECT_EQ(run(";", doClearTreesCmd), 0);
    EXPECT_EQ(trees(), 0u);
}

TEST_F(MainBufferTest, NoTreesToWorkOn) {
    // Stays set for the whole test, since both the note and the error text quote the command's
    // name.
    cmdOpt.cmdEntry = &kClearTreesName;
    // Outside menu mode: the note, and the rest of the command is skipped.
    EXPECT_EQ(run("keepOne=first; next", doClearTreesCmd), 0);
    EXPECT_EQ(output(), "\nNo trees are currently in memory; ClearTrees command ignored\n");
    // As an error.
    status_test::gLines.clear();
    EXPECT_EQ(noTreesAvailable(true, 0, nullptr), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{704});
    // Every tree hidden by the filter.
    storeDistinct(2);
    // A new filter set with no tree added to it hides both trees. That is reported as 705, apart
    // from 704 for an empty memory.
    gTreeSets[kTreeSetFilter] = createSet(2);
    status_test::gLines.clear();
    EXPECT_EQ(noTreesAvailable(true, 0, nullptr), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{705});
    EXPECT_NE(output().find("All trees are currently hidden by filter."), std::string::npos) << output();
    EXPECT_NE(output().find("The 'ClearTrees' command requires the presence of at least one tree."),
              std::string::npos)
        << output();
    cmdOpt.cmdEntry = nullptr;
    // The filter set would otherwise outlast this test and hide trees in later ones.
    deleteTreeSets(1);
}

} // namespace
