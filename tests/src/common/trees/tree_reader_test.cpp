// The tree reader and the TREES block: translation-table lookups, the trees
// in memory after a failed read in every keep mode (records, weights, names
// and branch lengths all as before), TreeWts with a weight too many, and
// descriptions nested far deeper than the C stack could follow.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "src/common/trees/tree_reader.h"
#include "src/common/trees/trees_block.h"
#include "src/common/trees/user_tree.h"
#include "zek/base/seg_array.h"

namespace {

using main_buffer_test::MainBufferTest;

TEST(TransTable, NumberedKeysUseTheDirectIndexOtherKeysTheHash) {
    TransTable* numbered = allocTransTable(2); // grows to hold the third entry
    ASSERT_NE(numbered, nullptr);
    ASSERT_EQ(addEntryToTransTable(numbered, "1", "A", -1), 0);
    ASSERT_EQ(addEntryToTransTable(numbered, "2", "B", -1), 0);
    ASSERT_EQ(addEntryToTransTable(numbered, "3", "C", -1), 0);
    ASSERT_EQ(hashTranslationTable(numbered), 0);
    EXPECT_STREQ(mapStringUsingTransTable(numbered, "2"), "B");
    EXPECT_STREQ(mapStringUsingTransTable(numbered, "4"), "4");

    TransTable* named = allocTransTable(4);
    ASSERT_EQ(addEntryToTransTable(named, "t1", "A", -1), 0);
    ASSERT_EQ(addEntryToTransTable(named, "t2", "B", -1), 0);
    // A key that is a number but not the entry of its position.
    ASSERT_EQ(addEntryToTransTable(named, "1", "C", -1), 0);
    ASSERT_EQ(hashTranslationTable(named), 0);
    EXPECT_STREQ(mapStringUsingTransTable(named, "T2"), "B");
    EXPECT_STREQ(mapStringUsingTransTable(named, "1"), "C");
    EXPECT_STREQ(mapStringUsingTransTable(nullptr, "x"), "x");
    deallocTransTable(numbered);
    deallocTransTable(named);
    EXPECT_EQ(deallocTransTable(nullptr), nullptr);
}

// Everything a read could change in the main buffer.
struct Snapshot {
    std::vector<std::vector<uint8_t>> records;
    std::vector<double> weights;
    std::vector<std::string> names;
    std::vector<double> firstLengths;
    bool rooted;
};

Snapshot snapshot(TreeBuf* tb) {
    Snapshot s;
    for (uint32_t i = 0; i < tb->count; ++i) {
        const uint8_t* rec = treeRecord(tb, i);
        s.records.emplace_back(rec, rec + treeRecordBytes(tb, i));
        s.weights.push_back(getTreeWeight(tb, i));
        const char* name = getTreeName(tb, i + 1);
        s.names.emplace_back(name != nullptr ? name : "");
        const double* lens = storedBranchLengths(tb, i);
        s.firstLengths.push_back(lens != nullptr ? lens[1] : -1);
    }
    s.rooted = tb->rooted;
    return s;
}

bool operator==(const Snapshot& a, const Snapshot& b) {
    return a.records == b.records && a.weights == b.weights && a.names == b.names &&
           a.firstLengths == b.firstLengths && a.rooted == b.rooted;
}

class TreesBlockTest : public MainBufferTest {
  protected:
    // Reads the statements of a TREES block (after BEGIN TREES) in a keep mode.
    int read(const std::string& body, int mode, uint32_t flags = kTreesStoreLengths | kTreesStoreWeights) {
        return run(body, [&] { return processTreesBlock(mode, flags, 1, -1, false, false, false, true); });
    }
};

TEST_F(TreesBlockTest, AFailedReadLeavesTheTreesInMemoryAsTheyWereInEveryKeepMode) {
    const std::string before = "tree one = [&U] [&W 3] (alpha:1,beta:2,(gamma:3,(delta:4,epsilon:5):6):7);\n"
                               "tree two = [&U] (alpha:1,gamma:2,(beta:3,(delta:4,epsilon:5):6):7);\nend;\n";
    // The error comes in the third tree, after one tree that is in memory
    // and one that is not.
    const std::string bad = "tree a = [&U] (alpha:1,gamma:2,(beta:3,(delta:4,epsilon:5):6):7);\n"
                            "tree b = [&U] (alpha:1,delta:2,(beta:3,(gamma:4,epsilon:5):6):7);\n"
                            "tree c = [&U] (alpha:1,beta:x,(gamma,delta,epsilon));\nend;\n";
    for (int mode : {1, 2, 3, 4, 5, 7}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(read(before, kKeepReplace), 0) << output();
        ASSERT_EQ(trees(), 2u);
        ASSERT_TRUE(haveUserBranchLengths());
        const Snapshot expected = snapshot(main());
        EXPECT_EQ(read(bad, mode), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{787}) << output();
        EXPECT_TRUE(snapshot(main()) == expected);
        EXPECT_TRUE(haveUserBranchLengths());
        EXPECT_EQ(getTreeWeight(main(), 0), 3.0);
    }
}

TEST_F(TreesBlockTest, KeepModesCombineTheFileWithMemory) {
    // Memory holds A and B, the file B and C (the cases of the keep modes).
    const std::string memory = "tree A = [&U] (alpha,beta,(gamma,(delta,epsilon)));\n"
                               "tree B = [&U] (alpha,gamma,(beta,(delta,epsilon)));\nend;\n";
    const std::string file = "tree B = [&U] (alpha,gamma,(beta,(delta,epsilon)));\n"
                             "tree C = [&U] (alpha,delta,(beta,(gamma,epsilon)));\nend;\n";
    struct Case {
        int mode;
        uint32_t flags;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {1, 0, {"C"}},
        {2, 0, {"B"}},
        {3, 0, {"B", "C"}},
        {4, 0, {"A"}},
        {5, 0, {"C", "A"}},
        {7, kTreesEliminateDups, {"A", "B", "C"}},
        {7, 0, {"A", "B", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(read(memory, kKeepReplace), 0);
        ASSERT_EQ(read(file, c.mode, c.flags), 0) << output();
        std::vector<std::string> names;
        for (uint32_t n = 1; n <= trees(); ++n)
            names.emplace_back(getTreeName(main(), n));
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(TreesBlockTest, DeepNestingIsReadWithoutRecursion) {
    const int depth = 200000;
    std::string deep =
        "tree deep = " + std::string(depth, '(') + "alpha,beta" + std::string(depth, ')') + ";\nend;\n";
    EXPECT_EQ(read(deep, kKeepReplace), 0) << output();
    EXPECT_EQ(trees(), 1u);
    std::string open =
        "tree deep = " + std::string(depth, '(') + "alpha,beta" + std::string(depth - 1, ')') + ";\nend;\n";
    EXPECT_EQ(read(open, kKeepReplace), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{725});
    EXPECT_EQ(trees(), 1u);
}

TEST_F(TreesBlockTest, TreeWtsChecksTheCountBeforeStoringAnyWeight) {
    ASSERT_EQ(read("tree a = [&U] (alpha,beta,(gamma,(delta,epsilon)));\n"
                   "tree b = [&U] (alpha,gamma,(beta,(delta,epsilon)));\nend;\n",
                   kKeepReplace),
              0);
    EXPECT_EQ(run("5 6 7;", treeWtsCommand), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{119});
    EXPECT_EQ(getTreeWeight(main(), 0), 1.0);
    EXPECT_EQ(getTreeWeight(main(), 1), 1.0);
    EXPECT_EQ(run("2 1/4;", treeWtsCommand), 0);
    EXPECT_EQ(getTreeWeight(main(), 0), 2.0);
    EXPECT_EQ(getTreeWeight(main(), 1), 0.25);
}

} // namespace
