// The tree reader and the TREES block: translation-table lookups, the trees
// in memory after a failed read in every keep mode (records, weights, names
// and branch lengths all as before), TreeWts with a weight too many,
// descriptions nested far deeper than the C stack could follow, and
// descriptions read straight from the input's buffer exactly as the
// tokenizer reads them.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "src/common/trees/tree_reader.h"
#include "src/common/trees/trees_block.h"
#include "src/common/trees/user_tree.h"
#include "zek/base/seg_array.h"
#include "zek/io/stream.h"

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
        std::vector<double> lens(tb->maxNodes);
        s.firstLengths.push_back(storedBranchLengths(tb, i, lens.data()) ? lens[1] : -1);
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

// Every branch length of every tree in memory.
std::vector<std::vector<double>> allLengths(TreeBuf* tb) {
    std::vector<std::vector<double>> out;
    for (uint32_t i = 0; i < tb->count; ++i) {
        std::vector<double> lens(tb->maxNodes);
        if (!storedBranchLengths(tb, i, lens.data())) lens.clear();
        out.push_back(lens);
    }
    return out;
}

// What a read leaves: its result, its messages, the trees and their lengths.
struct ReadResult {
    int result;
    std::string output;
    Snapshot trees;
    std::vector<std::vector<double>> lengths;
    int decimals;
    bool userLengths;
};

bool operator==(const ReadResult& a, const ReadResult& b) {
    return a.result == b.result && a.output == b.output && a.trees == b.trees && a.lengths == b.lengths &&
           a.decimals == b.decimals && a.userLengths == b.userLengths;
}

// A description is read from the input's buffer in its plain forms and
// otherwise through the tokenizer.  Each one here is read three ways: as it
// is; with a comment after its first parenthesis, which leaves the whole
// description to the tokenizer; and with a comment before its semicolon,
// where the buffer's reader gives up after reading all the rest and the
// description is read again.  The trees, lengths, messages, and the place
// where the next statement is read, are the same every way.
TEST_F(TreesBlockTest, DescriptionsReadFromTheBufferEqualThoseReadThroughTheTokenizer) {
    const char* cases[] = {
        "(alpha:1,beta:0.25,(gamma:3,(delta:4.125,epsilon:.5):6):7.)",
        "(alpha,beta,(gamma,(delta,epsilon)))",
        "(alpha:1,beta,(gamma:3,(delta,epsilon:5):6):7)", // lengths missing here and there
        "( alpha_ : 1 ,\n BETA:2,(gamma:3,(delta:4,epsilon:5)0.95:6)grp :7)",
        "(1:1,2:2,(3:3,(4:4,5:5):6):7)", // taxon numbers, or keys
        "(1,02,(3,(4,5)))",
        "(alpha,beta,gamma,delta,epsilon)",
        "(alpha:-0.5,beta:2,(gamma,delta,epsilon))",
        "(alpha:1e-3,beta:2,(gamma,delta,epsilon))", // an exponent: for the tokenizer
        "('alpha':1,beta:2,(gamma,delta,epsilon))",
        "(alpha,beta,(gamma,delta,epsilon)):0.5", // a length at the root
        "(1-3,(delta,epsilon))",                  // a range
        "(alpha,beta,(gamma,delta,alpha))",       // errors from here on
        "(alpha,beta,(gamma,delta,zeta))",
        "(alpha,beta,(gamma:x,delta,epsilon))",
        "(alpha,beta,(),(gamma,delta,epsilon))",
        "(alpha,beta,(gamma,delta,epsilon)",
        "(alpha,beta,gamma,delta,epsilon)))",
        "(alpha,beta:,(gamma,delta,epsilon))",
        "(alpha,=,(gamma,delta,epsilon))",
    };
    const std::string next = "tree u = [&U] (alpha:1,gamma:2,(beta:3,(delta:4,epsilon:5):6):7);\nend;\n";
    // Each case also with a TRANSLATE table whose keys are the taxon numbers.
    const std::string translate = "translate 1 alpha, 2 beta, 3 gamma, 4 delta, 5 epsilon;\n";
    for (int k = 0; k < 2 * int(std::size(cases)); ++k) {
        const char* c = cases[k / 2];
        const std::string prefix = k % 2 == 1 ? translate : "";
        SCOPED_TRACE(prefix + c);
        const std::string plain = c;
        std::string atStart = plain;
        atStart.insert(atStart.find('(') + 1, "[c]");
        std::vector<ReadResult> results;
        for (const std::string& d : {plain, atStart, plain + "[c]"}) {
            ASSERT_EQ(read("tree old = [&U] (alpha,beta,(gamma,(delta,epsilon)));\nend;\n", kKeepReplace), 0);
            const int result = read(prefix + "tree t = [&U] " + d + ";\n" + next, kKeepReplace);
            results.push_back({result, output(), snapshot(main()), allLengths(main()),
                               getMaxBranchLenDecimals(main()), haveUserBranchLengths()});
        }
        EXPECT_TRUE(results[0] == results[1]) << results[0].output << "\n" << results[1].output;
        EXPECT_TRUE(results[0] == results[2]) << results[0].output << "\n" << results[2].output;
    }
}

// Which descriptions the buffer's reader takes, by the reader's count.
TEST_F(TreesBlockTest, PlainDescriptionsAreReadFromTheBuffer) {
    struct Case {
        const char* text;
        uint32_t fromBuffer;
    };
    const Case cases[] = {
        {"(alpha:1,beta:2,(gamma:3,(delta:4,epsilon:5):6):7);", 1},
        {"(alpha,beta,(gamma,(delta,epsilon)0.9)lbl);", 1},
        {"(alpha,beta,(gamma,(delta,epsilon)))[c];", 0},
        {"(alpha,'beta',(gamma,(delta,epsilon)));", 0},
        {"(alpha:1e-2,beta,(gamma,(delta,epsilon)));", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TreeReader* r = createTreeReader(data(), true, false, true);
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(input_.open(c.text));
        EXPECT_EQ(readTree(tree_.get(), r, false), 0) << output();
        EXPECT_EQ(r->readFromBuffer, c.fromBuffer);
        EXPECT_EQ(tree_test::validate(tree_.get(), 5), "");
        destroyTreeReader(r);
    }
}

// A file's buffer ends inside some description: that one is read through
// the tokenizer and the reading goes on from the buffer after it.  Every
// tree of a file longer than the buffer equals the one read through the
// tokenizer alone.
TEST_F(TreesBlockTest, DescriptionsAcrossTheEndOfAFilesBufferAreReadWhole) {
    const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    RNGState rng = initRNG(909, 0, 0, 0);
    std::string viaBuffer = "translate 1 alpha, 2 beta, 3 gamma, 4 delta, 5 epsilon;\n";
    std::string viaTokenizer = viaBuffer;
    const int count = 24000; // about 1.5 MB: more than one buffer
    for (int k = 0; k < count; ++k) {
        // Three tips around a fork, and a cherry of the other two, in a
        // random order of the taxa.
        int order[5] = {0, 1, 2, 3, 4};
        for (int i = 4; i > 0; --i)
            std::swap(order[i], order[randomInteger(&rng, uint32_t(i + 1))]);
        char text[256];
        auto len = [&] { return int(randomInteger(&rng, 100000)); };
        std::snprintf(text, sizeof text, "(%s:0.%05d,%d:%d.%d,\n(%d:0.%d,%s:%d):0.%03d)", names[order[0]],
                      len(), order[1] + 1, len() % 10, len() % 100, order[2] + 1, len(), names[order[3]],
                      len() % 7, len() % 1000);
        std::string d = text;
        d.insert(d.find(',') + 1, "(");
        d.insert(d.find('\n'), ")");
        viaBuffer += "tree t" + std::to_string(k) + " = [&U] " + d + ";\n";
        d.insert(1, "[c]");
        viaTokenizer += "tree t" + std::to_string(k) + " = [&U] " + d + ";\n";
    }
    viaBuffer += "end;\n";
    viaTokenizer += "end;\n";
    ASSERT_GT(viaBuffer.size(), size_t(1) << 20);
    setMaxtreesValue(2 * count);
    ASSERT_EQ(resizeTreeBufferForMaxtrees(2 * count), 0);
    char path[] = "/tmp/vorn_trees_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, viaBuffer.data(), viaBuffer.size()), ssize_t(viaBuffer.size()));
    close(fd);
    InputInfo input{};
    ASSERT_EQ(openInputFile(path, 0, nullptr, &input), 0);
    status_test::gLines.clear();
    const int fromFile =
        processTreesBlock(kKeepReplace, kTreesStoreLengths, 1, -1, false, false, false, true);
    closeInputFile(&input);
    unlink(path);
    ASSERT_EQ(fromFile, 0) << output();
    ASSERT_EQ(trees(), uint32_t(count));
    const Snapshot fileTrees = snapshot(main());
    const auto fileLengths = allLengths(main());
    ASSERT_EQ(read(viaTokenizer, kKeepReplace, kTreesStoreLengths), 0) << output();
    EXPECT_TRUE(snapshot(main()) == fileTrees);
    EXPECT_TRUE(allLengths(main()) == fileLengths);
}

} // namespace
