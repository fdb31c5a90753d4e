// Which starting trees of a replicate the searches of every criterion store,
// swap without storing, or drop: checked on a stand-in engine whose starting
// trees are five-tip trees of given scores, so that each rule shows alone.
#include "src/common/search/swap_rounds.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree_buffer.h"
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"

namespace {

// Five distinct unrooted topologies of the tips A..E.
const char* const kTopologies[] = {"(A,B,(C,(D,E)))", "(A,C,(B,(D,E)))", "(A,D,(B,(C,E)))", "(A,E,(B,(C,D)))",
                                   "(B,C,(A,(D,E)))"};

// The engine side: starting tree i is topology i with scores[i]; swapping
// finds nothing and records the tree it started from.
struct StandIn : SwapRounds {
    std::vector<double> scores;
    std::vector<bool> results;
    size_t held = 0;
    std::vector<size_t> stored;    // starting trees put into the buffer, in order
    std::vector<size_t> unstored;  // starting trees swapped without being stored
    std::vector<uint32_t> swapped; // buffer trees swapped
    tree_test::TreePtr tree = tree_test::newTree(5);

    bool better(double a, double b) const override { return a < b - 1e-9; }
    int putCurrentTree() override {
        stored.push_back(held);
        tree_test::buildInto(tree.get(), kTopologies[held], false);
        return putTree(tree.get(), tb, 1);
    }
    void setSaveBound() override {}
    int loadHeldTree(uint32_t i, bool*) override {
        swapped.push_back(i);
        return -1;
    }
    int swapEngineTree(double, double* tried) override {
        if (descending) unstored.push_back(held);
        *tried = 1;
        return 0;
    }
    void takeStartTree(size_t i) override { held = i; }
    int scoreEngineTree(double* score, bool* result) override {
        *score = scores[held];
        *result = results[held];
        return 0;
    }
};

struct Case {
    const char* name;
    std::vector<double> scores;
    std::string results; // 'y' a result, 'n' a tree that satisfies a converse constraint
    double keep;         // keep score, 0 none
    bool useNonMin, randomAdd, fromMemory, retain, swap;
    std::vector<size_t> stored, unstored;
    const char* note; // the line about trees not input to swapping, "" none
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

const Case kCases[] = {
    {"WorseTreesAreDroppedWithANote",
     {10, 12, 10, 13},
     "yyyy",
     0,
     false,
     false,
     false,
     false,
     true,
     {0, 2},
     {},
     "  2 starting trees of score > 10 will not be input to branch swapping\n"},
    {"KeepScoreBoundsTheTreesStored",
     {10, 12, 13},
     "yyy",
     12,
     false,
     false,
     false,
     false,
     true,
     {0, 1},
     {},
     "  1 starting tree of score > 12 will not be input to branch swapping\n"},
    {"NoNoteWithoutSwapping", {10, 12}, "yy", 0, false, false, false, false, false, {0}, {}, ""},
    {"UseNonMinSwapsWorseTreesUnstored", {12, 10}, "yy", 0, true, false, false, false, true, {1}, {0}, ""},
    {"RandomAdditionSwapsWorseTreesUnstored",
     {12, 10},
     "yy",
     0,
     false,
     true,
     false,
     false,
     true,
     {1},
     {0},
     ""},
    // The best that counts is the best of the results; under a converse
    // constraint the worse results are swapped, not dropped.
    {"ConverseTreesAreOnlySwapped", {8, 10, 12}, "nyy", 0, false, false, false, false, true, {1}, {0, 2}, ""},
    {"TreesFromMemoryAreStoredAsAnyOther",
     {10, 12},
     "yy",
     0,
     false,
     false,
     true,
     false,
     true,
     {0},
     {},
     "  1 starting tree of score > 10 will not be input to branch swapping\n"},
    {"RetainedTreesFromMemoryAreSwappedNotStoredAgain",
     {10, 12},
     "yy",
     0,
     false,
     false,
     true,
     true,
     true,
     {},
     {0, 1},
     ""},
    {"RetainedTreesWithAStepwiseStartAreStored", {10}, "y", 0, false, false, false, true, true, {0}, {}, ""},
};

// The search options as each test sets them; restored afterwards.
class SearchOptionsTest : public status_test::StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        savedHs_ = hs;
        savedSrch_ = srch;
    }
    void TearDown() override {
        hs = savedHs_;
        srch = savedSrch_;
        StatusTest::TearDown();
    }
    HSearchOptions savedHs_;
    SearchSettings savedSrch_;
};

class StartTreesTest : public SearchOptionsTest, public ::testing::WithParamInterface<Case> {};

TEST_P(StartTreesTest, StoresSwapsOrDrops) {
    const Case& c = GetParam();
    hs.swap = c.swap ? kSwapTBR : kSwapNone;
    hs.useNonMin = c.useNonMin;
    hs.retain = c.retain;
    hs.nbest = 0;
    hs.nchuck = 0;
    hs.chuckScore = 0;
    hs.rearrLimit = 0;
    hs.timeLimit = 0;
    hs.saveReps = false;
    hs.steepest = false;
    srch.mulTrees = true;
    srch.keep = c.keep;
    srch.enforce = c.results.find('n') != std::string::npos;
    srch.converse = srch.enforce;
    TreeBuf* tb = createTreeBuffer(5, 10, 0);
    ASSERT_NE(tb, nullptr);
    StandIn r;
    r.tb = tb;
    r.scores = c.scores;
    for (char y : c.results)
        r.results.push_back(y == 'y');
    r.keepOn = c.keep != 0;
    r.keep = r.keepOn ? c.keep : -1e37;
    r.randomAdd = c.randomAdd;
    // A tree kept from before the search sits in front of the replicate's.
    tree_test::buildInto(r.tree.get(), "(A,B,(E,(C,D)))", false);
    ASSERT_GT(putTree(r.tree.get(), tb, 1), 0);
    r.retained = 1;
    r.beginReplicate(1);
    status_test::gLines.clear();
    EXPECT_EQ(r.swapFromStartTrees(0, c.scores.size(), c.fromMemory, false), 0) << output();
    EXPECT_EQ(r.stored, c.stored);
    EXPECT_EQ(r.unstored, c.swap ? c.unstored : std::vector<size_t>{});
    EXPECT_EQ(output(), c.note);
    EXPECT_EQ(numTreesInBuffer(tb), 1 + c.stored.size());
    // The stored trees are swapped, the one kept from before is not.
    std::vector<uint32_t> swapped;
    for (uint32_t i = 2; c.swap && i <= numTreesInBuffer(tb); i++)
        swapped.push_back(i);
    EXPECT_EQ(r.swapped, swapped);
    destroyTreeBuffer(tb);
}

INSTANTIATE_TEST_SUITE_P(Rules, StartTreesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The end of a random-addition replicate after an earlier one found a
// better score (10): which of its starting trees stay with and without
// `saveReps`, with and without swapping, and how the replicate is reported.
struct RepCase {
    const char* name;
    std::vector<double> scores; // the replicate's starting trees (held by stepwise addition)
    bool saveReps, swap;
    int earlier; // topology of an earlier replicate's tree in memory (tree 2), -1 none
    size_t kept; // trees of the replicate in memory afterwards
    const char* report;
};

std::ostream& operator<<(std::ostream& os, const RepCase& c) {
    return os << c.name;
}

const RepCase kRepCases[] = {
    // Without swapping, saveReps keeps every held tree, not only the best.
    {"SaveRepsKeepsEveryTreeOfAWorseReplicate",
     {12, 11, 13},
     true,
     false,
     4,
     3,
     "    3 additional trees found (score=11)\n"},
    // Without it, trees that could only be discarded are never stored; the
    // held trees are reported as the replicate's.
    {"WorseTreesAreNotStoredWithoutSaveReps",
     {12, 11, 13},
     false,
     false,
     4,
     0,
     "    3 suboptimal trees found (score=11), discarded\n"},
    // A better replicate stores its best tree, which replaces the earlier
    // replicate's.
    {"BetterTreesReplaceTheEarlierWithoutSaveReps",
     {9, 11},
     false,
     false,
     4,
     1,
     "    1 better tree found (score=9)\n"},
    // Swapping, the replicate's trees are stored and swapped; saveReps
    // decides whether a worse replicate's trees stay.
    {"SwappedWorseTreesStayWithSaveReps", {12}, true, true, 4, 1, "    1 additional tree found (score=12)\n"},
    {"SwappedWorseTreesGoWithoutSaveReps",
     {12},
     false,
     true,
     4,
     0,
     "    1 suboptimal tree found (score=12), discarded\n"},
    // A worse tree that an earlier replicate kept (saveReps) is named as
    // suboptimal.
    {"TreeIdenticalToAKeptWorseTree",
     {12},
     true,
     false,
     0,
     0,
     "    suboptimal tree (score=12) identical to tree #2,\n      skipping to next replicate\n"},
};

class ReplicateEndTest : public SearchOptionsTest, public ::testing::WithParamInterface<RepCase> {};

TEST_P(ReplicateEndTest, KeepsAndReports) {
    const RepCase& c = GetParam();
    hs.swap = c.swap ? kSwapTBR : kSwapNone;
    hs.useNonMin = false;
    hs.retain = false;
    hs.nbest = 0;
    hs.nchuck = 0;
    hs.chuckScore = 0;
    hs.rearrLimit = 0;
    hs.timeLimit = 0;
    hs.limitPerRep = false;
    hs.saveReps = c.saveReps;
    hs.steepest = false;
    hs.nreps = 3;
    srch.mulTrees = true;
    srch.keep = 0;
    srch.enforce = false;
    srch.converse = false;
    TreeBuf* tb = createTreeBuffer(5, 10, 0);
    ASSERT_NE(tb, nullptr);
    StandIn r;
    r.tb = tb;
    r.scores = c.scores;
    r.results.assign(c.scores.size(), true);
    r.randomAdd = true;
    r.best = 10;
    // Tree 1 was kept from before the search; tree 2 is an earlier
    // replicate's.
    tree_test::buildInto(r.tree.get(), "(A,B,(E,(C,D)))", false);
    ASSERT_GT(putTree(r.tree.get(), tb, 1), 0);
    r.retained = 1;
    tree_test::buildInto(r.tree.get(), kTopologies[c.earlier], false);
    ASSERT_GT(putTree(r.tree.get(), tb, 1), 0);
    r.beginReplicate(2);
    status_test::gLines.clear();
    EXPECT_EQ(r.swapFromStartTrees(1, c.scores.size(), false, true), 0) << output();
    EXPECT_EQ(output(), c.report);
    // A better replicate's trees replace the earlier one's.
    const bool better = c.scores[0] < 10;
    EXPECT_EQ(numTreesInBuffer(tb), (better ? 1 : 2) + c.kept);
    EXPECT_DOUBLE_EQ(r.best, better ? c.scores[0] : 10);
    destroyTreeBuffer(tb);
}

INSTANTIATE_TEST_SUITE_P(Rules, ReplicateEndTest, ::testing::ValuesIn(kRepCases),
                         [](const ::testing::TestParamInfo<RepCase>& info) { return info.param.name; });

} // namespace
