// Splits tables and lists: counting and weighting, the splits of rooted and
// unrooted trees, ordering by frequency, compatibility, trees rebuilt from
// splits and the dot plot's blocks, columns and hidden groups.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/trees/splits.h"
#include "src/common/search/tree_filter.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/base/vector.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "test_paths.h"

namespace {

using tree_test::build;
using tree_test::describe;
using tree_test::newTree;

// A split of ntax taxa from a list of member numbers.
std::vector<uint64_t> split(uint32_t ntax, std::initializer_list<uint32_t> members) {
    // Rounds up to whole 64-bit words: 70 taxa need (70 + 63) / 64 = 2 words, and member 65
    // becomes bit 1 of word 1. Members count from 0 and must stay below ntax, since the index is
    // not checked.
    std::vector<uint64_t> s((ntax + 63) / 64, 0);
    for (uint32_t m : members)
        s[m / 64] |= uint64_t(1) << (m % 64);
    return s;
}

// Spells a split as letters in ascending taxon order, so member 0 is 'A' and the set {2, 3} reads
// "CD". The result stays within A to Z only for up to 26 taxa.
std::string members(const uint64_t* s, uint32_t ntax) {
    std::string out;
    for (uint32_t k = 0; k < ntax; k++)
        if (testBit(s, k)) out += char('A' + k);
    return out;
}

// The cast has to match the element type of the counts vector, because getVectorElement hands back
// an untyped pointer; freqOf does the same with doubles.
uint32_t countOf(const SplitsTable* t, uint32_t i) {
    return *static_cast<uint32_t*>(getVectorElement(t->counts, i));
}
double freqOf(const SplitsTable* t, uint32_t i) {
    return *static_cast<double*>(getVectorElement(t->freqs, i));
}

TEST(SplitsTable, RepeatedSplitAddsCountsAndWeights) {
    SplitsTable* t = createSplitsTable(70, 4, kSplitsFreqs | kSplitsCounts);
    ASSERT_NE(t, nullptr);
    // The two splits agree in their first word and differ only by member 65 in the second, so the
    // failed lookup of b below also shows that the whole split is compared.
    const auto a = split(70, {1, 2, 65});
    const auto b = split(70, {1, 2});
    for (double w : {1.0, 1.0, 0.5})
        ASSERT_NE(updateTableWithSplit(t, a.data(), w, 0, 0, true), nullptr);
    EXPECT_EQ(numSplitsInTable(t), 1u);
    EXPECT_EQ(countOf(t, 0), 3u);
    EXPECT_DOUBLE_EQ(freqOf(t, 0), 2.5);
    // Absent and not added: null, table unchanged.
    EXPECT_EQ(updateTableWithSplit(t, b.data(), 1.0, 0, 0, false), nullptr);
    EXPECT_EQ(numSplitsInTable(t), 1u);
    // Found without the add flag still records the occurrence.
    EXPECT_NE(updateTableWithSplit(t, a.data(), 2.0, 0, 0, false), nullptr);
    EXPECT_DOUBLE_EQ(freqOf(t, 0), 4.5);
    // The lookup after the reset must fail as well: a count of zero alone would not show that the
    // old split can no longer be reached.
    resetSplitsTable(t);
    EXPECT_EQ(numSplitsInTable(t), 0u);
    EXPECT_EQ(updateTableWithSplit(t, a.data(), 1.0, 0, 0, false), nullptr);
    destroySplitsTable(t);
}

TEST(SplitsTable, ManyDistinctSplitsStayFindable) {
    // More splits than buckets and than the initial capacity: every one is
    // found again with its own count.
    SplitsTable* t = createSplitsTable(200, 16, kSplitsCounts | kSplitsValues);
    ASSERT_NE(t, nullptr);
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t i = 0; i < 3000; i++) {
            // Some values of i give the same set, because the first two members can coincide or
            // swap places. That is why the test asks for more than 2048 splits and not for exactly
            // 3000.
            const auto s = split(200, {i % 200, (i / 200) + 1, 150 + i % 7});
            ASSERT_NE(updateTableWithSplit(t, s.data(), 1, 0, 0, true), nullptr);
        }
    const uint32_t n = numSplitsInTable(t);
    EXPECT_GT(n, 2048u);
    // Both passes add the same sequence, so a split met k times in one pass must end at 2k. A
    // split missed in the second pass would be entered again and leave odd counts, such as two
    // entries of 1 each.
    for (uint32_t i = 0; i < n; i++)
        EXPECT_EQ(countOf(t, i) % 2, 0u) << i;
    destroySplitsTable(t);
}

TEST(SplitsTable, OccurrenceModeChainsTheOccurrencesOfEachSplit) {
    SplitsTable* t = createSplitsTable(8, 4, kSplitsOccurrences);
    ASSERT_NE(t, nullptr);
    // The two occurrence arrays are set up by the test before the first update, since the updates
    // write the links and values into them. The three occurrences below fit in the room given.
    t->occNext = static_cast<int32_t*>(allocArray(4, 8));
    t->occValue = static_cast<uint32_t*>(allocArray(4, 8));
    const auto a = split(8, {0, 1});
    const auto b = split(8, {2, 3});
    updateTableWithSplit(t, a.data(), 1, 0, 10, true);
    updateTableWithSplit(t, b.data(), 1, 0, 11, true);
    updateTableWithSplit(t, a.data(), 1, 0, 12, true);
    // Occurrences are numbered across all splits in the order of the calls: 0 and 2 belong to a, 1
    // to b. The chain of a therefore starts at 0, ends at 2 and links 0 to 2, and occurrence 2
    // carries the value 12.
    EXPECT_EQ(t->occCount, 3);
    EXPECT_EQ(*static_cast<int32_t*>(getVectorElement(t->firstOcc, 0)), 0);
    EXPECT_EQ(*static_cast<int32_t*>(getVectorElement(t->lastOcc, 0)), 2);
    EXPECT_EQ(t->occNext[0], 2);
    EXPECT_EQ(t->occValue[2], 12u);
    destroySplitsTable(t);
}

TEST(SplitsTable, SplitsOfTreesHeldAtATipOrBelowTheRoot) {
    struct Case {
        const char* tree;
        bool rooted;
        std::vector<std::string> splits;
    };
    // The expected order matters, as the lists are compared element by element: DE comes before
    // the CDE that encloses it. Unrooted, AB and CD are the two sides of one bipartition and only
    // the side without A is listed; rooted, both are groups of their own. A star has no group to
    // list.
    const std::vector<Case> cases = {
        {"((A,B),(C,D))", false, {"CD"}},
        {"((A,B),(C,D))", true, {"CD", "AB"}},
        {"(A,(B,(C,(D,E))))", false, {"DE", "CDE"}},
        {"(A,B,C,D,E)", false, {}},
    };
    for (const Case& c : cases) {
        auto tree = build(c.tree, 5, c.rooted);
        SplitsTable* t = createSplitsTable(5, 4, kSplitsCounts);
        EXPECT_EQ(updateSplitsTableFromTree(t, tree.get(), 1, true), 0);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < numSplitsInTable(t); i++)
            got.push_back(members(getSplitFromTable(t, i), 5));
        EXPECT_EQ(got, c.splits) << c.tree;
        destroySplitsTable(t);
    }
}

TEST(SplitsTable, SortByFrequencyKeepsTiesInIndexOrder) {
    SplitsTable* t = createSplitsTable(6, 4, kSplitsFreqs);
    const std::vector<std::pair<std::vector<uint64_t>, double>> adds = {
        {split(6, {0, 1}), 1.0}, {split(6, {2, 3}), 3.0}, {split(6, {4, 5}), 1.0}, {split(6, {1, 2}), 3.0}};
    for (const auto& [s, w] : adds)
        updateTableWithSplit(t, s.data(), w, 0, 0, true);
    // The result holds split indexes, not splits. The weights 1, 3, 1, 3 put indexes 1 and 3 first
    // and then 0 and 2, each pair in ascending order. The caller frees the array.
    int32_t* order = sortSplitsTableByFreq(t);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(std::vector<int32_t>(order, order + 4), (std::vector<int32_t>{1, 3, 0, 2}));
    deallocArray(order);
    destroySplitsTable(t);
}

TEST(SplitsList, CompatibilityAndTheGroupsOfATree) {
    struct Case {
        std::initializer_list<uint32_t> a, b;
        bool compatible;
    };
    // Disjoint and nested sets are compatible, partly overlapping ones are not. In the last case
    // the sets share only taxon 70, which lies in the second word, so a test that stopped after
    // the first word would wrongly accept the pair.
    for (const Case& c :
         {Case{{0, 1}, {2, 3}, true}, Case{{0, 1}, {0, 1, 2}, true}, Case{{0, 1, 2}, {1, 2}, true},
          Case{{0, 1}, {1, 2}, false}, Case{{0, 70}, {70, 71}, false}})
        EXPECT_EQ(areSplitsCompatible(split(80, c.a).data(), split(80, c.b).data(), 2), c.compatible);

    auto tree = build("(A,((B,C),D),(E,F))", 6, false);
    SplitsList* list = createSplitsList(2, 6, false);
    appendSplitToList(list, split(6, {0}).data()); // replaced
    makeSplitsListFromTree(tree.get(), list);
    std::vector<std::string> got;
    for (uint32_t i = 0; i < numSplitsInList(list); i++)
        got.push_back(members(getSplitFromList(list, i), 6));
    // The list follows the tree from the outside in, so BCD precedes the BC nested in it, and {A},
    // appended beforehand, is gone.
    EXPECT_EQ(got, (std::vector<std::string>{"BCD", "BC", "EF"}));
    destroySplitsList(list);
}

TEST(SplitsList, TreesRebuiltFromCompatibleSplits) {
    auto tree = newTree(5);
    SplitsList* list = createSplitsList(2, 5, true);
    // With no splits to apply, all the tips hang from one node, which gives the star.
    EXPECT_EQ(makeTreeFromSplitsList(tree.get(), 5, list, nullptr, tree->tips), 0);
    EXPECT_EQ(describe(tree.get()), "(A,B,C,D,E)");
    // Given largest first: the smaller group is nested inside the larger.
    appendSplitToList(list, split(5, {1, 2, 3}).data());
    appendSplitToList(list, split(5, {1, 2}).data());
    const float support[] = {60.0f, 80.0f};
    EXPECT_EQ(makeTreeFromSplitsList(tree.get(), 5, list, support, tree->tips), 0);
    EXPECT_EQ(describe(tree.get()), "(A,((B,C),D),E)");
    EXPECT_EQ(tree_test::validate(tree.get(), 5), "");
    // Tip 1 is B, so its ancestor is the BC group and the next one up is BCD. Support values
    // follow the order of the list, not the nesting: 60 belongs to BCD, 80 to BC.
    const TreeNode* bc = tree->tips[1].anc;
    EXPECT_EQ(bc->support, 80.0f);
    EXPECT_EQ(bc->anc->support, 60.0f);
    // Rooted below the special root: every tip hangs in the tree.
    tree->flags |= TREE_ROOTED;
    clearSplitsList(list);
    // The group {A, B} contains the tip that served as root above, so it can only be a group once
    // the tree hangs from tree->nodes instead of tree->tips.
    appendSplitToList(list, split(5, {0, 1}).data());
    appendSplitToList(list, split(5, {2, 3, 4}).data());
    EXPECT_EQ(makeTreeFromSplitsList(tree.get(), 5, list, nullptr, tree->nodes), 0);
    EXPECT_EQ(describe(tree.get()), "((A,B),(C,D,E))");
    destroySplitsList(list);
}

class DotPlot : public ::testing::Test {
  protected:
    // Static because the sink is a plain function without an object to write to. The lines
    // therefore outlive a test, and SetUp has to clear them.
    static inline std::vector<std::string> lines_;
    // Drops one trailing newline, so that expected lines are written without it and a blank line
    // is recorded as an empty string.
    static void capture(const char* line) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        lines_.push_back(s);
    }
    // The engine is reset before the sink is installed, and the lines are cleared last, so a test
    // starts with an empty record whatever the set-up printed.
    void SetUp() override {
        resetOutputEngine();
        setOutputLineSink(capture);
        init_zek_io(myprintf, nullptr, nullptr); // table rules reach the output layer
        lines_.clear();
    }
    // The sink is removed before the reset, so nothing the reset may print reaches lines_.
    void TearDown() override {
        setOutputLineSink(nullptr);
        resetOutputEngine();
    }
};

TEST_F(DotPlot, NinetyFiveTaxaSplitIntoEightyFiveAndTenColumns) {
    SplitsTable* t = createSplitsTable(95, 4, kSplitsCounts);
    const auto s = split(95, {0, 1, 90});
    for (int k = 0; k < 45; k++)
        updateTableWithSplit(t, s.data(), 1, 0, 0, true);
    // The same split was added 45 times and the number of trees is given as 50, hence 90.00%.
    showSplitsDotPlot(t, nullptr, 0, true, 50, nullptr);
    // Blank and heading, then per block: blank, tens row, units row, rule, one row.
    ASSERT_EQ(lines_.size(), 2u + 5u + 5u);
    EXPECT_EQ(lines_[1], "Groups found in one or more trees and frequency of occurrence:");
    EXPECT_EQ(lines_[3],
              "         1         2         3         4         5         6         7         8    8");
    EXPECT_EQ(lines_[4], "12345678901234567890123456789012345678901234567890123456789012345678901234567890"
                         "12345");
    EXPECT_EQ(lines_[5], std::string(85, '-'));
    EXPECT_EQ(lines_[6], "**" + std::string(83, '.'));
    // The second block covers columns 86 to 95. Its tens row marks both ends and the multiple of
    // ten: 8 for 86, 9 for 90 and 9 for 95. Member 90 is column 91, the sixth of this block, which
    // is where the last row has its star.
    EXPECT_EQ(lines_[8], "8   9    9");
    EXPECT_EQ(lines_[9], "6789012345          Freq        %");
    EXPECT_EQ(lines_[11], ".....*....            45   90.00%");
    destroySplitsTable(t);
}

TEST_F(DotPlot, MinimumPercentageHidesRareGroups) {
    SplitsTable* t = createSplitsTable(6, 4, kSplitsFreqs);
    updateTableWithSplit(t, split(6, {0, 1}).data(), 80, 0, 0, true);
    updateTableWithSplit(t, split(6, {2, 3}).data(), 20.5, 0, 0, true);
    updateTableWithSplit(t, split(6, {2, 3, 4}).data(), 49.995, 0, 0, true); // 49.995 + 0.01 truncates to 50
    // The order is stored in the table for the plot to use, and unlike in the sorting test it is
    // not freed here.
    t->sortOrder = sortSplitsTableByFreq(t);
    showSplitsDotPlot(t, nullptr, 50, false, 100, " (test)");
    // The group of 49.995 passes the limit of 50 although it prints as 49.99. The group of 20.5 is
    // left out and counted in the closing line.
    std::vector<std::string> want = {
        "",
        "Bipartitions found in one or more trees and frequency of occurrence (test):",
        "",
        "123456          Freq",
        "--------------------",
        "**....         80.00",
        "..***.         49.99",
        "",
        "1 group at (relative) frequency less than 50% not shown",
    };
    EXPECT_EQ(lines_, want);
    destroySplitsTable(t);
}

} // namespace

namespace {

TEST(SplitsList, RobinsonFouldsDistancesOfUnrootedAndRootedTrees) {
    struct Case {
        const char *a, *b;
        bool rooted;
        uint32_t distance;
    };
    // Unrooted values agree with counting the bipartitions by hand; the
    // star has none, so its distance is the other tree's count.
    const Case cases[] = {
        {"((A,B),(C,(D,E)))", "((A,C),(B,(D,E)))", false, 2},
        {"((A,B),(C,(D,E)))", "((B,A),((E,D),C))", false, 0},
        {"(A,B,C,D,E)", "((A,B),(C,(D,E)))", false, 2},
        {"(A,(B,(C,(D,(E,F)))))", "(F,(E,(D,(C,(B,A)))))", false, 0},
        {"(A,(B,(C,(D,(E,F)))))", "(A,(C,(B,(E,(D,F)))))", false, 4},
        {"((A,B),(C,(D,E)))", "(((A,B),C),(D,E))", true, 2},
    };
    // The distance counts the groups found in only one of the two trees. In the fifth case the
    // trees share DEF, while EF and CDEF stand against DF and BDEF, giving 4. The last pair
    // differs only as rooted trees, by CDE against ABC; unrooted, these are the complements of AB
    // and DE, which both trees have.
    for (const Case& c : cases) {
        auto ta = build(c.a, 6, c.rooted);
        auto tb = build(c.b, 6, c.rooted);
        SplitsList* la = createSplitsList(4, 6, false);
        SplitsList* lb = createSplitsList(4, 6, false);
        makeSplitsListFromTree(ta.get(), la);
        makeSplitsListFromTree(tb.get(), lb);
        // The trees are built for 6 taxa throughout, but some hold only A to E, so the number of
        // tips passed on is taken from whether F occurs.
        const uint32_t tips = std::string(c.a).find('F') != std::string::npos ? 6 : 5;
        EXPECT_EQ(robinsonFouldsDist(la, lb, tips, c.rooted), c.distance) << c.a << " " << c.b;
        destroySplitsList(la);
        destroySplitsList(lb);
    }
}

// The filter's distances against a peer on 300 random pairs of 5 to 30 tips,
// with and without polytomies, unrooted and rooted (values recorded in the
// data file with the peer's version).
TEST(SplitsList, RobinsonFouldsDistancesAgreeWithPeerOnRandomPairs) {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/trees/rf_pairs_peer.tsv");
    // Stops here when the data file cannot be opened, so that this is not reported as a wrong
    // number of pairs.
    ASSERT_TRUE(in.good());
    std::string line;
    int pairs = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind, a, b;
        uint32_t n = 0, distance = 0;
        // Fields are split at white space, so the tree descriptions must not contain any. The
        // order is kind, number of taxa, expected distance and the two trees; a kind other than
        // "R" is treated as unrooted.
        fields >> kind >> n >> distance >> a >> b;
        const bool rooted = kind == "R";
        auto ta = build(a, n, rooted);
        auto tb = build(b, n, rooted);
        SplitsList* la = createSplitsList(n, n, false);
        SplitsList* lb = createSplitsList(n, n, false);
        makeSplitsListFromTree(ta.get(), la);
        makeSplitsListFromTree(tb.get(), lb);
        EXPECT_EQ(robinsonFouldsDist(la, lb, n, rooted), distance) << line;
        destroySplitsList(la);
        destroySplitsList(lb);
        pairs++;
    }
    // Guards against a shortened or empty data file, with which the loop would pass after
    // comparing little or nothing.
    EXPECT_EQ(pairs, 300);
}

} // namespace
