/*
 * Checks integer sets kept as runs of consecutive members in a red-black tree. The checks work on
 * two levels: checkTree reads the nodes for order, colour and size, while expectSame adds a
 * comparison of the public calls with a std::set. The tests go from single changes through
 * algebra, conversions, failed allocation and random choice to the printed range form, which is
 * also parsed back. The memory error flag is global and sticky, so the fixture clears it around
 * each test, and gPrinted must be emptied before each capture.
 */
#include "zek/base/int_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

using Ref = std::set<uint32_t>;

// ---------------------------------------------------------------------------
// Structural check of the run tree: search order, disjoint maximal runs, the
// red-black rules and the size.  Returns "" when sound, else the fault.

struct TreeCheck {
    std::string fault;
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    // Visits the nodes in order, so a properly sorted tree fills runs with rising values. The
    // result is the number of black nodes on the way down, with a null link counted as 1; both
    // sides of a node must agree on it.
    int blackHeight(const RBSetNode* n) {
        if (n == nullptr) return 1;
        // The colour is the top bit of lo, so lo must be masked before it is read as a member.
        bool red = (n->lo & 0x80000000u) != 0;
        if (red && ((n->link[0] && (n->link[0]->lo & 0x80000000u)) ||
                    (n->link[1] && (n->link[1]->lo & 0x80000000u))))
            fault = "red node with a red child";
        int l = blackHeight(n->link[0]);
        runs.emplace_back(n->lo & 0x7FFFFFFFu, n->hi & 0x7FFFFFFFu);
        int r = blackHeight(n->link[1]);
        if (l != r) fault = "unequal black heights";
        return l + (red ? 0 : 1);
    }
};

std::string checkTree(const RBSet* s) {
    TreeCheck c;
    // The walk compares parents with children and would not notice a red root, so that rule is
    // tested here.
    if (s->root != nullptr && (s->root->lo & 0x80000000u)) return "red root";
    c.blackHeight(s->root);
    if (!c.fault.empty()) return c.fault;
    uint64_t size = 0;
    for (size_t i = 0; i < c.runs.size(); i++) {
        if (c.runs[i].first > c.runs[i].second) return "run with lo > hi";
        // Neighbouring runs need a gap of at least one: after 3-4 the next may start at 6, because
        // a start at 5 should have been merged. The same comparison catches overlaps and runs out
        // of order.
        if (i > 0 && c.runs[i].first <= uint64_t(c.runs[i - 1].second) + 1) return "runs overlap or touch";
        size += c.runs[i].second - c.runs[i].first + 1;
    }
    if (size != s->size) return "size differs from the runs";
    return "";
}

Ref members(const RBSet* s) {
    Ref r;
    SetIter it;
    // Members have 31 bits, so -1 cannot be one and can mark the end. The order is tested before
    // inserting because the std::set would hide repeated or unsorted members.
    for (int32_t m = setIterFirst(s, &it); m != -1; m = setIterNext(&it)) {
        EXPECT_TRUE(r.empty() || uint32_t(m) > *r.rbegin()) << "not increasing";
        r.insert(uint32_t(m));
    }
    EXPECT_EQ(setIterNext(&it), -1); // stays at the end
    return r;
}

// Builds the set by single insertions, in increasing order. The caller owns the result and must
// pass it to keep or destroy it.
RBSet* makeSet(uint32_t maxSize, const Ref& ref) {
    RBSet* s = createSet(maxSize);
    for (uint32_t m : ref)
        EXPECT_EQ(addItemToSet(s, m), 0);
    return s;
}

// The set equals the reference in every view: iteration, membership, size,
// extremes, and its tree is sound.
void expectSame(const RBSet* s, const Ref& ref, const std::string& what) {
    // A failed ASSERT leaves this function, so a broken tree is not iterated, but the calling test
    // goes on.
    ASSERT_EQ(checkTree(s), "") << what;
    EXPECT_EQ(members(s), ref) << what;
    EXPECT_EQ(getSetSize(s), ref.size()) << what;
    EXPECT_EQ(smallestSetMember(s), ref.empty() ? -1 : int32_t(*ref.begin())) << what;
    EXPECT_EQ(largestSetMember(s), ref.empty() ? -1 : int32_t(*ref.rbegin())) << what;
}

Ref randomRef(std::mt19937& rng, uint32_t universe, int density) {
    Ref r;
    // Mostly runs, as real taxon and character sets are, plus scattered members.
    for (uint32_t i = 0; i < universe; i++) {
        // The lengths are 1, 4, 7 and so on, up to 3 * density + 1.
        uint32_t len = 1 + rng() % (density + 1) * 3;
        // Density 0 never takes this branch and so gives the empty set; density 9 takes it nine
        // times in ten.
        if (int(rng() % 10) < density) {
            // This loop leaves i just past the run, and the outer step then skips one more value,
            // so a gap follows each run.
            for (uint32_t k = 0; k < len && i < universe; k++)
                r.insert(i++);
        } else {
            i += rng() % 4;
        }
    }
    return r;
}

// Owns the sets handed to keep and destroys them after the test, even when an ASSERT ends it
// early.
class IntSetTest : public ::testing::Test {
  protected:
    void SetUp() override { clearMemoryErrorStatus(); }
    void TearDown() override {
        for (RBSet* s : sets_)
            destroySet(s);
        clearMemoryErrorStatus();
    }
    RBSet* keep(RBSet* s) {
        sets_.push_back(s);
        return s;
    }
    std::vector<RBSet*> sets_;
};

// ---------------------------------------------------------------------------

TEST_F(IntSetTest, RunsMergeAndSplit) {
    RBSet* s = keep(makeSet(10, {3, 4, 6, 7}));
    // 5 fills the gap between 3-4 and 6-7, so the two runs must become one node, a root without
    // children. Removing 5 further down splits it again.
    EXPECT_EQ(addItemToSet(s, 5), 0);
    ASSERT_NE(s->root, nullptr);
    EXPECT_EQ(s->root->link[0], nullptr);
    EXPECT_EQ(s->root->link[1], nullptr);
    EXPECT_EQ(s->root->lo & 0x7FFFFFFFu, 3u);
    EXPECT_EQ(s->root->hi, 7u);
    EXPECT_EQ(getSetSize(s), 5u);

    EXPECT_EQ(removeItemFromSet(s, 5), 0);
    expectSame(s, {3, 4, 6, 7}, "split");
    EXPECT_EQ(checkTree(s), "");

    // Adding a member or removing a non-member changes nothing.
    EXPECT_EQ(addItemToSet(s, 4), 0);
    EXPECT_EQ(removeItemFromSet(s, 5), 0);
    EXPECT_EQ(removeItemFromSet(s, 0x80000000u), 0);
    expectSame(s, {3, 4, 6, 7}, "no-ops");

    // Members need 31 bits: larger values are refused, not folded.
    EXPECT_EQ(addItemToSet(s, 0x80000003u), 1);
    // Without its top bit this value would be 3, which is a member, so the lookup must test the
    // range before it masks anything.
    EXPECT_FALSE(isItemInSet(s, 0x80000003u));
    EXPECT_EQ(addItemToSet(s, 0x7FFFFFFFu), 0);
    EXPECT_EQ(largestSetMember(s), 0x7FFFFFFF);
}

TEST_F(IntSetTest, RandomAddsAndRemovesMatchAReferenceSet) {
    std::mt19937 rng(2024);
    for (uint32_t universe : {8u, 64u, 3000u}) {
        RBSet* s = keep(createSet(universe));
        Ref ref;
        for (int step = 0; step < 4000; step++) {
            uint32_t n = rng() % universe;
            // Each number drawn becomes a member with chance 0.55, so the small universes settle a
            // little over half full, where merges and splits are both frequent.
            bool add = rng() % 100 < 55;
            if (add) {
                ASSERT_EQ(addItemToSet(s, n), 0);
                ref.insert(n);
            } else {
                ASSERT_EQ(removeItemFromSet(s, n), 0);
                ref.erase(n);
            }
            ASSERT_EQ(isItemInSet(s, n), add);
            if (step % 97 == 0) {
                ASSERT_EQ(checkTree(s), "") << "step " << step;
                ASSERT_EQ(members(s), ref) << "step " << step;
            }
        }
        expectSame(s, ref, "final");
        clearSet(s);
        expectSame(s, {}, "cleared");
        // The cleared set's nodes are reused.
        ASSERT_EQ(addItemToSet(s, 1), 0);
        expectSame(s, {1}, "after clear");
    }
}

TEST_F(IntSetTest, IterationOnEmptyAndNullSets) {
    SetIter it;
    RBSet* s = keep(createSet(5));
    EXPECT_EQ(setIterFirst(s, &it), -1);
    EXPECT_EQ(setIterNext(&it), -1);
    EXPECT_EQ(setIterNext(&it), -1);
    EXPECT_EQ(setIterFirst(nullptr, &it), -1);
    EXPECT_TRUE(isSetEmpty(nullptr));
    EXPECT_FALSE(isSetSingleton(nullptr));
    EXPECT_FALSE(isSetFull(nullptr, 0));
    EXPECT_EQ(smallestSetMember(s), -1);
}

// Every operation against std::set, on random sets with runs and singletons,
// with the result as a third set and as each operand.
TEST_F(IntSetTest, AlgebraMatchesAReferenceSetForEveryResultPlacement) {
    std::mt19937 rng(77);
    const uint32_t universe = 200;
    for (int round = 0; round < 150; round++) {
        // The densities of the two operands change at different rates, so sparse, dense and empty
        // sets meet in many combinations.
        Ref ra = randomRef(rng, universe, round % 10);
        Ref rb = round % 9 == 0 ? ra : randomRef(rng, universe, (round / 3) % 10);
        if (round % 17 == 0) rb.clear();
        Ref uni, inter, diff, comp;
        std::set_union(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(uni, uni.end()));
        std::set_intersection(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(inter, inter.end()));
        std::set_difference(ra.begin(), ra.end(), rb.begin(), rb.end(), std::inserter(diff, diff.end()));
        for (uint32_t i = 0; i < universe; i++)
            if (!ra.count(i)) comp.insert(i);

        struct Op {
            const char* name;
            int (*fn)(const RBSet*, const RBSet*, RBSet*);
            const Ref& expected;
            bool resultMayBeB;
        } ops[] = {{"union", setUnion, uni, true},
                   {"intersection", setIntersection, inter, true},
                   {"difference", setDifference, diff, true}};
        for (auto& op : ops) {
            // The result is a third set, then a, then b. The operands are built afresh each time
            // because the last two placements overwrite one of them.
            for (int placement = 0; placement < 3; placement++) {
                RBSet* a = makeSet(universe, ra);
                RBSet* b = makeSet(universe, rb);
                RBSet* third = makeSet(universe, {5, 150}); // stale contents must go
                RBSet* result = placement == 0 ? third : (placement == 1 ? a : b);
                std::string what = std::string(op.name) + " placement " + std::to_string(placement) +
                                   " round " + std::to_string(round);
                ASSERT_EQ(op.fn(a, b, result), 0) << what;
                expectSame(result, op.expected, what);
                if (result != a) expectSame(a, ra, what + " (a untouched)");
                if (result != b) expectSame(b, rb, what + " (b untouched)");
                destroySet(a);
                destroySet(b);
                destroySet(third);
            }
        }

        RBSet* a = keep(makeSet(universe, ra));
        RBSet* b = keep(makeSet(universe, rb));
        // The maximum of 7 does not limit the result, whose members reach up to 199: the universe
        // of a complement comes from the operand.
        RBSet* c = keep(createSet(7));
        ASSERT_EQ(setComplement(a, c), 0);
        expectSame(c, comp, "complement");
        bool aInB = std::includes(rb.begin(), rb.end(), ra.begin(), ra.end());
        EXPECT_EQ(isSubsetOfSet(a, b), !aInB ? 0 : (ra == rb ? -1 : 1)) << round;
        EXPECT_EQ(areSetsEqual(a, b), ra == rb) << round;
        EXPECT_EQ(setDiffSize(a, b), diff.size()) << round;
        // This comes last because it overwrites a, which the comparisons above still need.
        ASSERT_EQ(setComplement(a, a), 0);
        expectSame(a, comp, "complement in place");
    }
}

TEST_F(IntSetTest, ComplementSubsetAndEqualityEdgeCases) {
    RBSet* a = keep(makeSet(5, {1, 3}));
    RBSet* c = keep(createSet(5));
    ASSERT_EQ(setComplement(a, c), 0);
    expectSame(c, {0, 2, 4}, "complement into another set");
    ASSERT_EQ(setComplement(a, a), 0);
    expectSame(a, {0, 2, 4}, "complement in place");

    // Members beyond the universe are not part of the complement either way.
    RBSet* wide = keep(makeSet(5, {1, 7}));
    ASSERT_EQ(setComplement(wide, c), 0);
    expectSame(c, {0, 2, 3, 4}, "complement ignores members beyond the maximum");
    ASSERT_EQ(setComplement(wide, wide), 0);
    expectSame(wide, {0, 2, 3, 4}, "in place too");

    RBSet* one = keep(makeSet(5, {1}));
    RBSet* oneTwo = keep(makeSet(5, {1, 2}));
    RBSet* oneThree = keep(makeSet(5, {1, 3}));
    // The maximum is 9 here and 5 in oneTwo, yet the two are equal: the comparison looks at
    // members alone.
    RBSet* oneTwoCopy = keep(makeSet(9, {1, 2}));
    EXPECT_EQ(isSubsetOfSet(oneTwo, oneTwo), -1);
    EXPECT_EQ(isSubsetOfSet(oneTwo, oneTwoCopy), -1);
    EXPECT_EQ(isSubsetOfSet(one, oneTwo), 1);
    EXPECT_EQ(isSubsetOfSet(oneThree, oneTwo), 0);
    EXPECT_EQ(isSubsetOfSet(oneTwo, one), 0);
    EXPECT_TRUE(areSetsEqual(oneTwo, oneTwoCopy));
    EXPECT_FALSE(areSetsEqual(oneTwo, oneThree));
    EXPECT_TRUE(areSetsEqual(nullptr, nullptr));
}

TEST_F(IntSetTest, FillSingletonsAndFullness) {
    RBSet* s = keep(createSet(50000));
    // A count of 0 stands for the set's own maximum size, in fillSet as in isSetFull below. It
    // does not ask for an empty set.
    EXPECT_EQ(fillSet(s, 0), 0);
    EXPECT_EQ(getSetSize(s), 50000u);
    EXPECT_TRUE(isSetFull(s, 0));
    EXPECT_TRUE(isSetFull(s, 50000));
    // Full means exactly the members 0 to n - 1, so a set with one member more is not full for
    // 49999.
    EXPECT_FALSE(isSetFull(s, 49999));
    ASSERT_EQ(removeItemFromSet(s, 16), 0); // characters 1-50000 except 17: two runs
    EXPECT_EQ(checkTree(s), "");
    ASSERT_NE(s->root, nullptr);
    EXPECT_TRUE(s->root->link[0] != nullptr || s->root->link[1] != nullptr);
    EXPECT_EQ(getSetSize(s), 49999u);

    EXPECT_EQ(fillSet(s, 3), 0);
    expectSame(s, {0, 1, 2}, "fill 3");
    RBSet* empty = keep(createSet(0));
    EXPECT_EQ(fillSet(empty, 0), 0);
    expectSame(empty, {}, "fill to 0 members");

    EXPECT_EQ(makeSetSingleton(s, 9), 0);
    expectSame(s, {9}, "singleton");
    EXPECT_TRUE(isSetSingleton(s));
    RBSet* single = keep(createSingletonSet(4, 2));
    expectSame(single, {2}, "createSingletonSet");
    RBSet* none = keep(createSingletonSet(4, -1));
    expectSame(none, {}, "createSingletonSet(-1)");
}

TEST_F(IntSetTest, CopiesClonesPairsArraysAndRestore) {
    RBSet* src = keep(makeSet(30, {0, 1, 2, 10, 20, 21}));
    RBSet* dst = keep(makeSet(8, {5}));
    ASSERT_EQ(copySet(src, dst), 0);
    expectSame(dst, members(src), "copy");
    EXPECT_EQ(getSetMaxSize(dst), 8u); // the destination keeps its universe
    RBSet* clone = keep(cloneSet(src));
    ASSERT_NE(clone, nullptr);
    expectSame(clone, members(src), "clone");
    EXPECT_EQ(getSetMaxSize(clone), 30u);

    SetPair* pair = allocSetPair(12);
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(getSetMaxSize(pair->second), 12u);
    EXPECT_EQ(deallocSetPair(pair), nullptr);
    RBSet** array = allocArrayOfSets(3, 4);
    ASSERT_NE(array, nullptr);
    addItemToSet(array[2], 3);
    EXPECT_EQ(deallocArrayOfSets(array, 3), 0);

    // restoreSet creates the target when the pointer is null, makes an existing target match the
    // source, and leaves the pointer null when the source is null.
    RBSet* target = nullptr;
    ASSERT_EQ(restoreSet(src, &target), 0);
    ASSERT_NE(target, nullptr);
    expectSame(target, members(src), "restore into nothing");
    removeItemFromSet(target, 20);
    ASSERT_EQ(restoreSet(src, &target), 0);
    expectSame(target, members(src), "restore over a changed copy");
    ASSERT_EQ(restoreSet(nullptr, &target), 0);
    EXPECT_EQ(target, nullptr);
}

TEST_F(IntSetTest, BitVectorAndItemListConversions) {
    RBSet* s = keep(makeSet(130, {0, 5, 63, 64, 65, 66, 127, 129}));
    uint64_t v[3] = {~0ull, ~0ull, ~0ull};
    loadBitVecFromSet(s, v, 3);
    EXPECT_EQ(v[0], (1ull << 0) | (1ull << 5) | (1ull << 63));
    // Members 64, 65 and 66 become bits 0 to 2, the 0x7, and 127 becomes bit 63. In the next word
    // 129 is bit 129 - 128 = 1.
    EXPECT_EQ(v[1], 0x7ull | (1ull << 63));
    EXPECT_EQ(v[2], 1ull << 1);

    // Members that do not fit are left out rather than written past the end.
    uint64_t small[1] = {0};
    loadBitVecFromSet(s, small, 1);
    EXPECT_EQ(small[0], v[0]);

    uint64_t* created = createBitVecFromSet(s);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created[1], v[1]);
    EXPECT_EQ(created[2], v[2]);
    deallocBitVec(created);

    uint64_t w[2] = {0, 0};
    EXPECT_EQ(setBitForIthMember(70, w), 0);
    EXPECT_EQ(w[1], 1ull << 6);

    int32_t out[8];
    EXPECT_EQ(loadItemListFromSet(s, 1, out), 8u);
    EXPECT_EQ(std::vector<int32_t>(out, out + 8), (std::vector<int32_t>{1, 6, 64, 65, 66, 67, 128, 130}));
    uint32_t count = 99;
    int32_t* list = createItemListFromSet(s, 0, &count);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(list[7], 129);
    deallocArray(list);
    RBSet* empty = keep(createSet(3));
    // Null is also the normal answer for an empty set, so the count of 0 has to be looked at
    // before it is taken for a failure.
    EXPECT_EQ(createItemListFromSet(empty, 0, &count), nullptr);
    EXPECT_EQ(count, 0u);

    // The set's own list never takes more members than it has room for.
    int32_t* own = allocItemListForSet(s, 3, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(getSetList(s), own);
    EXPECT_EQ(std::vector<int32_t>(own, own + 3), (std::vector<int32_t>{0, 5, 63}));
    // After a change the same array is loaded again: the pointer stays valid and the list now
    // begins with 5.
    removeItemFromSet(s, 0);
    EXPECT_EQ(loadSetItemList(s), own);
    EXPECT_EQ(own[0], 5);
    deallocItemListForSet(s);
    EXPECT_EQ(getSetList(s), nullptr);
    allocItemListForSet(s, 20, 0); // freed with the set
}

TEST_F(IntSetTest, FailedNodeAllocationLeavesTheSetIntact) {
    RBSet* s = keep(createSet(1)); // the pool starts with one node
    ASSERT_EQ(addItemToSet(s, 3), 0);
    for (uint32_t m = 4; m <= 7; m++)
        ASSERT_EQ(addItemToSet(s, m), 0);        // one run: no new node
    EXPECT_EQ(allocArray(8, 1u << 30), nullptr); // trips the sticky flag: later blocks are refused
    ASSERT_TRUE(memoryErrorHasOccurred());
    // Taking 5 out of 3-7 needs nodes for 3-4 and 6-7. The second node must be obtained before the
    // run is cut, or a failure would lose 6 and 7.
    EXPECT_EQ(removeItemFromSet(s, 5), 1); // a split needs a second node
    expectSame(s, {3, 4, 5, 6, 7}, "after a failed split");
    EXPECT_EQ(addItemToSet(s, 20), 1);
    expectSame(s, {3, 4, 5, 6, 7}, "after a failed add");
    EXPECT_EQ(addItemToSet(s, 8), 0); // extending a run needs no node
    EXPECT_EQ(removeItemFromSet(s, 3), 0);
    expectSame(s, {4, 5, 6, 7, 8}, "changes that need no node still work");
}

TEST_F(IntSetTest, RandomMemberIsTheMemberOfTheDrawnRank) {
    RBSet* s = keep(makeSet(40, {10, 20, 30}));
    RNGState rng = initRNG(12345, 0, 0, 0);
    // The copied state yields the same numbers as the original. The test thus relies on each call
    // to randomSetMember using one draw of randomInteger, whose value k is the rank: 0 gives 10, 2
    // gives 30.
    RNGState twin = rng;
    int counts[3] = {0, 0, 0};
    for (int i = 0; i < 3000; i++) {
        int32_t m = randomSetMember(s, &rng);
        uint32_t k = randomInteger(&twin, 3);
        ASSERT_EQ(m, int32_t(10 * (k + 1)));
        counts[k]++;
    }
    // The standard deviation is about 26, the root of 3000 * 1/3 * 2/3, so 850 lies nearly six
    // deviations below the mean.
    for (int c : counts)
        EXPECT_GT(c, 850); // 1000 expected each
    RBSet* empty = keep(createSet(3));
    // An empty set gives 0, not -1, and 0 can also be a member, so callers must rule out the empty
    // set themselves.
    EXPECT_EQ(randomSetMember(empty, &rng), 0);
}

// ---------------------------------------------------------------------------
// Printing.

std::string printed(const RBSet* s, int32_t total, const char* prefix = nullptr,
                    const char* separator = nullptr, const char* brackets = nullptr, int singly = 0,
                    int32_t offset = 1) {
    gPrinted.clear();
    outputSetMembers(s, capturePrintf, total, prefix, separator, brackets, singly, offset);
    return gPrinted;
}

// The texts are one-based. {0, 1, 2, 4, 6, 8} becomes 1, 2, 3, 5, 7, 9 and prints as the run 1-3
// and the progression 5-9\2. Three pairs at distance 3, as in {0, 1, 3, 4, 6, 7}, form a codon
// group and print as two progressions, 1-7\3 for 1, 4, 7 and 2-8\3 for 2, 5, 8.
TEST_F(IntSetTest, OutputSetMembersForms) {
    struct Case {
        Ref members;
        uint32_t maxSize;
        // A positive total is the number of members that prints as "all", 0 takes the set's
        // maximum size for it, and -1 switches the word off.
        int32_t total;
        const char* separator;
        const char* brackets;
        const char* expected;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 0, nullptr, "()", "all"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, -1, nullptr, nullptr, "1-10"},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 20, 10, nullptr, nullptr, "all"},
        {{0, 1, 2, 4, 6, 8}, 10, -1, nullptr, nullptr, "1-3 5-9\\2"},
        {{0, 1, 3, 4, 6, 7}, 10, -1, nullptr, nullptr, "1-7\\3 2-8\\3"},
        {{0, 1, 3, 4}, 10, -1, nullptr, nullptr, "1-2 4-5"},
        {{0, 1, 3, 4, 6, 7, 8}, 10, -1, nullptr, nullptr, "1-2 4-5 7-9"},
        {{4}, 10, -1, nullptr, "()", "5"},
        {{}, 10, -1, nullptr, "()", "()"},
        {{2, 5}, 10, -1, ", ", "{}", "{3, 6}"},
        // A member off the progression cuts it short.
        {{0, 2, 4, 5, 6}, 10, -1, nullptr, nullptr, "1-5\\2 6-7"},
        // Progressions stop at the maximum size.
        {{0, 2, 4}, 3, -1, nullptr, nullptr, "1-3\\2 5"},
        // Codon groups after the first are set off by a blank, not the separator.
        {{0, 10, 11, 13, 14, 16, 17, 19, 20, 30}, 40, -1, ", ", nullptr, "1 11-17\\3 12-18\\3, 20-21, 31"},
        // Two pairs are not yet a codon group.
        {{10, 11, 13, 14, 30}, 40, -1, nullptr, nullptr, "11-12 14-15 31"},
        {{0, 1, 3, 4, 6, 7, 9, 20}, 40, -1, ", ", nullptr, "1-7\\3 2-8\\3, 10, 21"},
        // Without a maximum size progressions are unbounded.
        {{3, 4, 5, 9, 12, 15}, 0, -1, nullptr, nullptr, "4-6 10-16\\3"},
    };
    for (auto& c : cases) {
        // Members at or above the maximum size are accepted on insertion, which the case {0, 2, 4}
        // with a maximum of 3 depends on.
        RBSet* s = makeSet(c.maxSize, c.members);
        EXPECT_EQ(printed(s, c.total, nullptr, c.separator, c.brackets), c.expected);
        destroySet(s);
    }
}

TEST_F(IntSetTest, OutputSetMembersPrefixOffsetSinglyAndDefaultPrinter) {
    RBSet* s = keep(makeSet(10, {0, 2}));
    EXPECT_EQ(printed(s, -1, "taxa: ", nullptr, nullptr, 0, 0), "taxa: 0 2");
    // Printing singly puts a blank after each member, the last one included, and the brackets go
    // outside the prefix.
    EXPECT_EQ(printed(s, -1, "taxa: ", nullptr, "[]", 1, 1), "[taxa: 1 3 ]");
    RBSet* empty = keep(createSet(10));
    EXPECT_EQ(printed(empty, -1, ">", nullptr, nullptr, 1, 1), ">");
    // An empty set without brackets prints nothing in range form, not even the prefix, unlike the
    // singly form above.
    EXPECT_EQ(printed(empty, -1, ">", nullptr, nullptr, 0, 1), "");
    RBSet* full = keep(makeSet(3, {0, 1, 2}));
    EXPECT_EQ(printed(full, 0, "x=", nullptr, "()", 0, 1), "x=all");

    // Without a print function the text goes to the formatted-output hook.
    ZekPrintfFxn saved = zek_printf;
    zek_printf = capturePrintf;
    gPrinted.clear();
    outputSetMembers(s, nullptr, -1, nullptr, nullptr, nullptr, 0, 1);
    zek_printf = saved;
    EXPECT_EQ(gPrinted, "1 3");
}

// Every printed list, read back as NEXUS ranges, gives the set again.
TEST_F(IntSetTest, OutputSetMembersRoundTripsOnRandomSets) {
    std::mt19937 rng(5);
    for (int round = 0; round < 300; round++) {
        uint32_t universe = 1 + rng() % 120;
        Ref ref;
        int style = round % 4;
        for (uint32_t i = 0; i < universe; i++) {
            // The four styles aim at different output: random halves, pairs in steps of three with
            // some gaps for codon groups, even numbers with strays for steps of two, and sparse
            // single members.
            bool in = style == 0   ? rng() % 2
                      : style == 1 ? (i % 3 != 2 && rng() % 8)
                      : style == 2 ? (i % 2 == 0 || rng() % 5 == 0)
                                   : rng() % 4 == 0;
            if (in) ref.insert(i);
        }
        RBSet* s = makeSet(universe, ref);
        std::string text = printed(s, -1, nullptr, nullptr, nullptr, 0, 1);
        destroySet(s);
        Ref back;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find(' ', pos);
            if (end == std::string::npos) end = text.size();
            std::string item = text.substr(pos, end - pos);
            unsigned a = 0, b = 0, step = 1;
            // One field is a single member, two are a range and three a progression. A field that
            // does not match keeps its old value, so step stays 1 for a plain range; 1-7\3 gives
            // 1, 4 and 7.
            int fields = sscanf(item.c_str(), "%u-%u\\%u", &a, &b, &step);
            ASSERT_GE(fields, 1) << text;
            if (fields == 1) b = a;
            for (unsigned v = a; v <= b; v += step) {
                // The 1 undoes the printed offset. A failed insert means that two items cover the
                // same member, which the interleaved progressions of a codon group must not do.
                ASSERT_TRUE(back.insert(v - 1).second) << "member listed twice in " << text;
            }
            pos = end + 1;
        }
        ASSERT_EQ(back, ref) << text;
    }
}

} // namespace
