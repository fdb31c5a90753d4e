// The tree buffer on private buffers: record geometry, the byte-exact
// record of a small tree, duplicate detection, decoding, round trips of
// random trees with their lengths, weights and names, moving and copying
// trees with their extra data, the branch-length memory figure, and the
// description written straight from a record.
#include "tests/src/common/trees/tree_test_support.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/hash_table.h"
#include "zek/base/memory.h"
#include "zek/base/vector.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

namespace {

using namespace tree_test;

struct BufferDeleter {
    void operator()(TreeBuf* tb) const { destroyTreeBuffer(tb); }
};
using BufPtr = std::unique_ptr<TreeBuf, BufferDeleter>;

BufPtr newBuffer(uint32_t n, uint32_t capacity, bool weights = false, bool names = false) {
    return BufPtr(createTreeBuffer(n, capacity, weights ? 1 : 0, 0, names ? 1 : 0));
}

std::vector<unsigned> recordEntries(const TreeBuf* tb, uint32_t slot) {
    const uint8_t* rec = treeRecord(tb, slot);
    std::vector<unsigned> out;
    const uint32_t P = numNodesInTree(tb, slot);
    for (uint32_t i = 0; i < 2 * P + 2; ++i) {
        if (tb->entryWidth == 1) {
            out.push_back(rec[i]);
        } else {
            uint16_t v;
            std::memcpy(&v, rec + 2 * i, 2);
            out.push_back(v);
        }
    }
    return out;
}

TEST(TreeBuffer, RecordSizesAndCapacities) {
    struct Case {
        uint32_t ntax;
        int32_t width;
        uint32_t recordSize, perSegment, capacityFor101;
    };
    const Case cases[] = {
        {10, 1, 42, 512, 512},  {100, 2, 804, 32, 128}, {2000, 2, 16004, 16, 112},
        {63, 1, 254, 128, 128}, {64, 2, 516, 32, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ntax);
        BufPtr tb = newBuffer(c.ntax, 101);
        ASSERT_NE(tb, nullptr);
        EXPECT_EQ(tb->entryWidth, c.width);
        EXPECT_EQ(tb->recordSize, c.recordSize);
        EXPECT_EQ(tb->recordsPerSegment, c.perSegment);
        EXPECT_EQ(tb->capacity, c.capacityFor101);
        EXPECT_EQ(tb->tipFlag, c.width == 1 ? 0x80 : 0x8000);
        EXPECT_EQ(tb->maxNodes, 2 * c.ntax + 1);
    }
}

TEST(TreeBuffer, ByteRecordOfARootedThreeTaxonTree) {
    BufPtr tb = newBuffer(3, 10);
    TreePtr t = build("((A,B),C)", 3, true);
    ASSERT_EQ(putTree(t.get(), tb.get(), 1), 1);
    const std::vector<unsigned> expected{6, 0x80, 4, 0x80, 3, 2, 0x80, 1, 0x81, 0x81, 0x82, 0x81, 0, 0};
    EXPECT_EQ(recordEntries(tb.get(), 0), expected);
    // Decoding gives the rooted tree of 3 tips with P = 6 = 2 x 3: binary.
    TreePtr back = newTree(3);
    ASSERT_EQ(getTree(tb.get(), 1, back.get()), 0);
    EXPECT_EQ(describe(back.get()), "((A,B),C)");
    EXPECT_EQ(back->tipsOnTree, 3u);
    EXPECT_NE(back->flags & TREE_BINARY, 0u);
    EXPECT_NE(back->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(back->treeNum, 1);
    EXPECT_EQ(validate(back.get(), 3), "");
    // The rooted star (A,B,C): P = 5, not binary.
    TreePtr star = build("(A,B,C)", 3, true);
    ASSERT_EQ(putTree(star.get(), tb.get(), 1), 2);
    EXPECT_EQ(numNodesInTree(tb.get(), 1), 5u);
    getTree(tb.get(), 2, back.get());
    EXPECT_EQ(back->flags & TREE_BINARY, 0u);
}

TEST(TreeBuffer, RecordOfATreeWhoseRootChildIsATip) {
    BufPtr tb = newBuffer(2, 4);
    TreePtr t = newTree(2);
    t->root = t->tips + 0;
    t->tips[0].firstChild = t->tips + 1;
    t->tips[1].anc = t->tips + 0;
    ASSERT_EQ(putTree(t.get(), tb.get(), 0), 1);
    EXPECT_EQ(recordEntries(tb.get(), 0), (std::vector<unsigned>{2, 0, 0x81, 0x80, 0, 0}));
}

TEST(TreeBuffer, UnrootedRecordsAndTheRearrangementTrailer) {
    BufPtr tb = newBuffer(4, 10);
    TreePtr t = build("(A,(C,D),B)", 4, false);
    t->lastRearrNode = t->tips + 2;
    ASSERT_EQ(putTree(t.get(), tb.get(), 1), 1);
    // Root tip A; the basal node 5 with children B and the (C,D) group 4.
    EXPECT_EQ(recordEntries(tb.get(), 0),
              (std::vector<unsigned>{6, 0, 5, 0x80, 0x81, 4, 4, 0x80, 0x82, 3, 0x83, 0x82, 1, 2}));
    EXPECT_EQ(gSpecialNodeDex, 2);
    TreePtr back = newTree(4);
    getTree(tb.get(), 1, back.get());
    EXPECT_EQ(back->lastRearrNode, back->tips + 2);
    EXPECT_NE(back->flags & TREE_BINARY, 0u); // P = 6 = 2 x 4 - 2: unrooted and binary
}

TEST(TreeBuffer, DuplicateDetection) {
    BufPtr tb = newBuffer(5, 8);
    // An empty buffer stores without looking and leaves matchingTree alone.
    tb->matchingTree = 42;
    TreePtr t = build("((A,B),(C,(D,E)))", 5, true);
    EXPECT_EQ(putTree(t.get(), tb.get(), 1), 1);
    EXPECT_EQ(tb->matchingTree, 42);
    // The same topology in another child order and with another rearrangement
    // node is a duplicate of tree 1.
    TreePtr same = build("(((E,D),C),(B,A))", 5, true);
    same->lastRearrNode = same->tips + 3;
    EXPECT_EQ(putTree(same.get(), tb.get(), 1), 0);
    EXPECT_EQ(getMatchingTree(tb.get()), 1);
    // Held unrooted it is another tree.
    TreePtr unrooted = build("((A,B),(C,(D,E)))", 5, false);
    EXPECT_EQ(putTree(unrooted.get(), tb.get(), 1), 2);
    EXPECT_EQ(getMatchingTree(tb.get()), 0);
    EXPECT_EQ(treeInBuffer(tb.get(), 2, tb.get()), 0u);
    // Without the test the copy is stored and the table marked stale.
    EXPECT_EQ(tb->tableStale, 0);
    EXPECT_EQ(putTree(same.get(), tb.get(), 0), 3);
    EXPECT_EQ(tb->tableStale, 1);
    EXPECT_EQ(rehashTreeBuffer(tb.get(), false), 0);
    EXPECT_EQ(tb->tableStale, 0);
    EXPECT_EQ(treeInBuffer(tb.get(), 3, tb.get()), 1u);
    for (const char* d : {"((A,C),(B,(D,E)))", "((A,D),(B,(C,E)))", "((A,E),(B,(C,D)))", "(A,(B,(C,(D,E))))",
                          "(B,(A,(C,(D,E))))", "(C,(A,(B,(D,E))))"})
        EXPECT_GT(putTree(build(d, 5, true).get(), tb.get(), 1), 0) << d;
    EXPECT_EQ(tb->count, 9u);
}

// A buffer of a vast capacity reserves room for the trees it holds only:
// the duplicate table's chain and buckets grow as trees are stored (the
// buckets by rehashing), and every stored tree is still found afterwards.
TEST(TreeBuffer, DuplicateTableGrowsWithTheTreesHeld) {
    const uint32_t n = 12, stored = 5000;
    BufPtr tb = newBuffer(n, 1000000000);
    ASSERT_NE(tb, nullptr);
    EXPECT_LE(tb->dupTable->chain->capacity, 1024u);
    EXPECT_EQ(getHashTableSize(tb->dupTable), 1024u);
    RNGState rng = initRNG(77, 0, 0, 0);
    TreePtr t = newTree(n);
    while (tb->count < stored) {
        randomTree(t.get(), n, false, &rng);
        setTraversalSeq(t.get());
        ASSERT_GE(putTree(t.get(), tb.get(), 1), 0);
    }
    EXPECT_GE(getHashTableSize(tb->dupTable), 4096u);
    EXPECT_GE(tb->dupTable->chain->capacity, stored);
    EXPECT_LE(tb->dupTable->chain->capacity, 2 * stored);
    TreePtr back = newTree(n);
    for (uint32_t i = 1; i <= stored; i += 7) {
        ASSERT_EQ(getTree(tb.get(), i, back.get()), 0);
        EXPECT_EQ(putTree(back.get(), tb.get(), 1), 0) << i;
        EXPECT_EQ(getMatchingTree(tb.get()), int32_t(i));
    }
    EXPECT_EQ(tb->count, stored);
}

TEST(TreeBuffer, PutAndGetAreTheIdentityOnRandomTrees) {
    for (uint32_t n : {5u, 7u, 63u, 64u, 120u, 300u}) {
        SCOPED_TRACE(n);
        RNGState rng = initRNG(31 + n, 0, 0, 0);
        BufPtr tb = newBuffer(n, 4, true, true);
        ASSERT_EQ(allocBranchLens(tb.get()), 0);
        TreePtr t = newTree(n);
        TreePtr back = newTree(n);
        std::vector<std::string> stored;
        for (uint32_t i = 0; i < 12; ++i) {
            int r = 0;
            while (r == 0) { // small trees repeat; duplicates are not stored
                randomTree(t.get(), n, i % 3 == 0, &rng);
                setTraversalSeq(t.get());
                for (TreeNode* v = t->root->next; v != nullptr; v = v->next)
                    v->brlen = randomInteger(&rng, 1000) / 8.0;
                r = putTree(t.get(), tb.get(), 1);
            }
            ASSERT_EQ(r, int(i + 1));
            ASSERT_EQ(storeBranchLengths(tb.get(), t.get(), i, false, 3), 0);
            ASSERT_EQ(storeTreeWt(tb.get(), 0.5 + i, i), 0);
            const std::string name = "rep_" + std::to_string(2 * i + 1);
            ASSERT_EQ(storeTreeName(tb.get(), name.c_str(), i), 0);
            stored.push_back(describe(t.get(), true));
        }
        finishNames(tb.get());
        for (uint32_t i = 0; i < 12; ++i) {
            getTree(tb.get(), i + 1, back.get());
            ASSERT_EQ(validate(back.get(), n), "");
            EXPECT_EQ(describe(back.get(), true), stored[i]) << i;
            EXPECT_DOUBLE_EQ(getTreeWeight(tb.get(), i), 0.5 + i);
            EXPECT_EQ(getTreeName(tb.get(), i + 1), "rep_" + std::to_string(2 * i + 1));
        }
        EXPECT_TRUE(haveNonunitTreeWeights(tb.get()));
        EXPECT_EQ(tb->maxBrlenDecimals, 3);
    }
}

// The records and the lengths grow by doubling and may move as they grow:
// a tree appended to its own buffer (the source read after the room is made)
// and every tree before it keep their topology and lengths across each
// growth of both stores.
TEST(TreeBuffer, TreesCopiedWithinABufferSurviveItsGrowth) {
    const uint32_t n = 300; // 8 records a segment
    RNGState rng = initRNG(77, 0, 0, 0);
    BufPtr tb = newBuffer(n, 4);
    ASSERT_EQ(allocBranchLens(tb.get()), 0);
    TreePtr t = newTree(n);
    randomTree(t.get(), n, false, &rng);
    setTraversalSeq(t.get());
    for (TreeNode* v = t->root->next; v != nullptr; v = v->next)
        v->brlen = randomInteger(&rng, 1000) / 8.0;
    ASSERT_EQ(putTree(t.get(), tb.get(), 0), 1);
    ASSERT_EQ(storeBranchLengths(tb.get(), t.get(), 0, false, 3), 0);
    const std::string first = describe(t.get(), true);
    for (uint32_t k = 1; k < 70; ++k)
        ASSERT_EQ(appendTreeToBuffer(tb.get(), k, tb.get()), 0) << k;
    EXPECT_EQ(tb->count, 70u);
    TreePtr back = newTree(n);
    for (uint32_t k = 1; k <= 70; ++k) {
        getTree(tb.get(), k, back.get());
        ASSERT_EQ(describe(back.get(), true), first) << k;
    }
}

// The lengths of a tree in preorder, as bits.
std::vector<uint64_t> preorderLengthBits(Tree* t) {
    std::vector<uint64_t> out;
    for (TreeNode* v = t->root; v != nullptr; v = v->next) {
        uint64_t b;
        std::memcpy(&b, &v->brlen, 8);
        out.push_back(b);
    }
    return out;
}

// Lengths read from text are kept as small integers when that gives each
// back bit for bit, and as doubles otherwise; a length that the integer
// form would change by one bit (more decimals than given, a computed value,
// minus zero, beyond 2^31 units) sends the tree's lengths to doubles.
TEST(TreeBuffer, BranchLengthsComeBackBitForBitAtTheNarrowestWidth) {
    struct Case {
        const char* what;
        int decimals;
        std::vector<const char*> texts; // cycled over the nodes; empty: computed thirds
        uint32_t width;                 // bytes a length
    };
    const Case cases[] = {
        {"four decimals", 4, {"0.1234", "0.0001", "3.2767", "0", "0.5"}, 2},
        {"fewer decimals than given", 6, {"0.25", "1", "0.03"}, 4},
        {"seven decimals", 7, {"0.0123457", "0.9999999", "2.5"}, 4},
        {"integers", 0, {"1", "12", "32767", "-40"}, 2},
        {"negative", 3, {"-0.125", "0.5", "-32.767"}, 2},
        {"more decimals than given", 2, {"0.25", "0.125"}, 8},
        {"minus zero", 3, {"0.5", "-0"}, 8},
        {"beyond 2^31 units", 9, {"0.5", "3.0"}, 8},
        {"no decimals known", 1 << 30, {"0.5"}, 8},
        {"computed", 6, {}, 8},
    };
    const uint32_t n = 40;
    RNGState rng = initRNG(5, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BufPtr tb = newBuffer(n, 4);
        ASSERT_EQ(allocBranchLens(tb.get()), 0);
        TreePtr t = newTree(n);
        randomTree(t.get(), n, false, &rng);
        setTraversalSeq(t.get());
        size_t k = 0;
        for (TreeNode* v = t->root; v != nullptr; v = v->next, ++k)
            v->brlen =
                c.texts.empty() ? double(k + 1) / 3.0 : std::strtod(c.texts[k % c.texts.size()], nullptr);
        ASSERT_EQ(putTree(t.get(), tb.get(), 0), 1);
        ASSERT_EQ(storeBranchLengths(tb.get(), t.get(), 0, false, c.decimals), 0);
        const uint32_t nodes = uint32_t(preorderLengthBits(t.get()).size());
        EXPECT_EQ(branchLengthBytes(tb.get()), (uint64_t(nodes) * c.width + 7) / 8 * 8);
        TreePtr back = newTree(n);
        ASSERT_EQ(getTree(tb.get(), 1, back.get()), 0);
        EXPECT_EQ(preorderLengthBits(back.get()), preorderLengthBits(t.get()));
        std::vector<double> stored(tb->maxNodes, -1.0);
        ASSERT_TRUE(storedBranchLengths(tb.get(), 0, stored.data()));
        size_t i = 0;
        for (TreeNode* v = t->root; v != nullptr; v = v->next, ++i)
            EXPECT_EQ(std::memcmp(&stored[i], &v->brlen, 8), 0) << i;
        for (; i < stored.size(); ++i)
            EXPECT_EQ(stored[i], 0.0) << i;
    }
}

// Trees whose lengths take rooms of different sizes, moved over each other
// and copied within the buffer: each slot keeps the lengths of the tree it
// holds, the rooms left behind are reclaimed, and shrinking the buffer
// drops the lengths of the slots beyond it.
TEST(TreeBuffer, LengthRoomsOfDifferentSizesAreReusedAndReclaimed) {
    const uint32_t n = 30;
    const uint32_t trees = 40;
    RNGState rng = initRNG(11, 0, 0, 0);
    BufPtr tb = newBuffer(n, 64);
    ASSERT_EQ(allocBranchLens(tb.get()), 0);
    TreePtr t = newTree(n);
    std::vector<std::vector<uint64_t>> expected;
    for (uint32_t i = 0; i < trees; ++i) {
        randomTree(t.get(), n, false, &rng);
        setTraversalSeq(t.get());
        uint32_t k = 0;
        for (TreeNode* v = t->root; v != nullptr; v = v->next, ++k)
            v->brlen = i % 3 == 0 ? (k + i) / 7.0 : i % 3 == 1 ? (k + 1) / 1000.0 : (k + 1) * 1000.5;
        ASSERT_EQ(putTree(t.get(), tb.get(), 0), int(i + 1));
        ASSERT_EQ(storeBranchLengths(tb.get(), t.get(), i, false, 3), 0);
        expected.push_back(preorderLengthBits(t.get()));
    }
    auto check = [&](uint32_t count) {
        TreePtr back = newTree(n);
        for (uint32_t i = 0; i < count; ++i) {
            getTree(tb.get(), i + 1, back.get());
            ASSERT_EQ(preorderLengthBits(back.get()), expected[i]) << i;
        }
    };
    // Every slot takes the tree after it, then the first tree goes to the end.
    ASSERT_EQ(moveTrees(tb.get(), 2, 1, trees - 1, true, true), 0);
    expected.erase(expected.begin());
    expected.push_back(expected.back());
    check(trees);
    for (uint32_t round = 0; round < 5; ++round) {
        ASSERT_EQ(moveTrees(tb.get(), 3, 1, trees - 2, true, true), 0);
        expected.erase(expected.begin(), expected.begin() + 2);
        expected.insert(expected.end(), expected.end() - 2, expected.end());
        check(trees);
    }
    EXPECT_LE(branchLengthBytes(tb.get()), uint64_t(trees) * tb->maxNodes * 8);
    const uint64_t before = branchLengthBytes(tb.get());
    ASSERT_EQ(setTreeBufferCapacity(tb.get(), 8), 0);
    EXPECT_LT(branchLengthBytes(tb.get()), before);
    check(8);
}

TEST(TreeBuffer, MovingTreesKeepsTheirNames) {
    BufPtr tb = newBuffer(4, 8);
    const char* shapes[] = {"((A,B),(C,D))", "((A,C),(B,D))", "((A,D),(B,C))"};
    const char* names[] = {"tree1", "best", "tree3"};
    for (uint32_t i = 0; i < 3; ++i) {
        putTree(build(shapes[i], 4, true).get(), tb.get(), 1);
        storeTreeName(tb.get(), names[i], i);
    }
    finishNames(tb.get());
    EXPECT_STREQ(getTreeName(tb.get(), 3), "tree3");
    EXPECT_EQ(moveTrees(tb.get(), 2, 1, 2, true, true), 0);
    EXPECT_STREQ(getTreeName(tb.get(), 1), "best");
    EXPECT_STREQ(getTreeName(tb.get(), 2), "tree3");
    TreePtr t = newTree(4);
    getTree(tb.get(), 1, t.get());
    EXPECT_EQ(describe(t.get()), "((A,C),(B,D))");
}

// A search empties the buffer and stores its own trees: the names of the
// trees that were there must not pass to the new ones.
TEST(TreeBuffer, EmptiedTreesTakeTheirNamesWithThem) {
    BufPtr tb = newBuffer(4, 8);
    const char* shapes[] = {"((A,B),(C,D))", "((A,C),(B,D))"};
    const char* names[] = {"one", "two"};
    for (uint32_t i = 0; i < 2; ++i) {
        putTree(build(shapes[i], 4, true).get(), tb.get(), 1);
        storeTreeName(tb.get(), names[i], i);
    }
    finishNames(tb.get());
    ASSERT_STREQ(getTreeName(tb.get(), 1), "one");
    setNumTreesToZero(tb.get());
    ASSERT_EQ(putTree(build("((A,D),(B,C))", 4, true).get(), tb.get(), 1), 1);
    EXPECT_FALSE(tb->haveNames);
    EXPECT_STRNE(getTreeName(tb.get(), 1), "one");
}

TEST(TreeBuffer, CopyingAndCloning) {
    BufPtr src = newBuffer(4, 8);
    ASSERT_EQ(allocBranchLens(src.get()), 0);
    putTree(build("((A:1,B:2):3,(C:4,D:5):6)", 4, true).get(), src.get(), 1);
    storeBranchLengths(src.get(), build("((A:1,B:2):3,(C:4,D:5):6)", 4, true).get(), 0, false, 2);
    putTree(build("((A,C),(B,D))", 4, true).get(), src.get(), 1);
    setTreenamePrefix(src.get(), "best", false);
    BufPtr plain = newBuffer(4, 8);
    ASSERT_EQ(copyTreeBuffer(src.get(), plain.get()), 0);
    EXPECT_EQ(plain->count, 2u);
    EXPECT_EQ(plain->maxBrlenDecimals, 0);
    EXPECT_STREQ(plain->namePrefix, "best");
    EXPECT_EQ(treeInBuffer(src.get(), 2, plain.get()), 2u);
    BufPtr clone(cloneTreeBuffer(src.get(), true));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->maxBrlenDecimals, 2);
    TreePtr t = newTree(4);
    getTree(clone.get(), 1, t.get());
    EXPECT_EQ(describe(t.get(), true), "((A:1,B:2):3,(C:4,D:5):6):0");
}

std::string gOut;
void captureLine(const char* line) {
    gOut += line;
}

TEST(TreeBuffer, BranchLengthMemoryFigureIsSixtyFourBit) {
    resetOutputEngine();
    setOutputLineSink(captureLine);
    BufPtr tb = newBuffer(2000, 16);
    EXPECT_EQ(checkMemForBrlenStorage(tb.get(), 4), 0u); // no store: no note
    ASSERT_EQ(allocBranchLens(tb.get()), 0);
    tb->count = 10; // 10 x 4001 x 8 bytes: below 1 MB
    gOut.clear();
    EXPECT_EQ(checkMemForBrlenStorage(tb.get(), 4), 0u);
    EXPECT_EQ(gOut, "");
    // 1,000,000 trees of 4001 nodes need 30,525 MB; 32-bit arithmetic would
    // have wrapped to 1,853 MB.
    tb->count = 1000000;
    EXPECT_EQ(checkMemForBrlenStorage(tb.get(), 4), 30525u);
    putNewline();
    EXPECT_NE(gOut.find("requires approximately 30525 MB of memory."), std::string::npos) << gOut;
    tb->count = 0;
    setOutputLineSink(nullptr);
    resetOutputEngine();
}

TEST(TreeBuffer, DescriptionWrittenFromTheRecord) {
    char path[] = "/tmp/vorn_fastsave_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    BufPtr rooted = newBuffer(4, 4);
    putTree(build("((A,B),C)", 4, true).get(), rooted.get(), 1);
    BufPtr unrooted = newBuffer(4, 4);
    putTree(build("(A,B,(C,D))", 4, false).get(), unrooted.get(), 1);
    Stream* stream = nullptr;
    ASSERT_EQ(openOutputStream(path, true, false, &stream), 0);
    ASSERT_EQ(auxBeginOutput(stream), 0);
    EXPECT_EQ(fastTreeSave(rooted.get(), nullptr, 1, true), 0);
    auxPutc('\n');
    EXPECT_EQ(fastTreeSave(unrooted.get(), nullptr, 1, true), 0);
    auxEndOutput(&stream);
    std::FILE* f = std::fopen(path, "r");
    char text[128] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    std::remove(path);
    EXPECT_EQ(std::string(text, got), "((1,2),3)\n(1,2,(3,4))");
}

} // namespace
