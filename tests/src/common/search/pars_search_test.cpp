// The parsimony search engine on random DNA matrices: every incremental
// rearrangement score equals a full rescoring of the rearranged tree, the
// neighbourhoods have their known sizes, stepwise addition and swapping give
// trees whose reported lengths are their true lengths, and trees convert to
// and from working trees.
#include "src/common/search/pars_search.h"

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/search/criteria.h"
#include "src/common/trees/tree.h"
#include "tests/src/common/search/search_fixture.h"

namespace {

using search_test::BetterCount;
using search_test::countBetter;
using search_test::rootedSplitsOf;
using search_test::SearchPtr;
using search_test::splitsOf;
using search_test::Visit;
using search_test::visitCandidate;

// The symbols of the random data these tests were written on.
constexpr const char* kDnaSymbols = "ACGTACGTACGTACGTRY?";

std::string randomDna(uint32_t nTax, uint32_t nChar, uint32_t seed) {
    return pars_test::randomDna(nTax, nChar, seed, kDnaSymbols);
}

class ParsSearchTest : public search_test::SearchEngineTest {
  protected:
    void loadRandom(uint32_t nTax, uint32_t nChar, uint32_t seed) {
        SearchEngineTest::loadRandom(nTax, nChar, seed, kDnaSymbols);
    }
};

TEST_F(ParsSearchTest, IncrementalScoresEqualFullRescoring) {
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        loadRandom(11, 80, seed);
        std::vector<int32_t> order(11);
        std::mt19937 rng(seed);
        parsSearchOrderAsIs(ps_, order.data());
        std::shuffle(order.begin(), order.end(), rng);
        ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
        EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
        struct {
            int kind;
            uint32_t limit;
        } kinds[] = {{kSearchSwapNNI, 0},
                     {kSearchSwapSPR, 0},
                     {kSearchSwapSPR, 3},
                     {kSearchSwapTBR, 0},
                     {kSearchSwapTBR, 2}};
        for (auto k : kinds) {
            SCOPED_TRACE(testing::Message() << "kind " << k.kind << " limit " << k.limit);
            Visit v;
            EXPECT_EQ(parsSearchEnumerate(ps_, k.kind, k.limit, visitCandidate, &v), 0);
            EXPECT_GT(v.count, 0u);
            EXPECT_EQ(v.mismatches, 0u);
        }
    }
}

// NNI tries 2(n-3) candidates; a reconnection limit of 1 makes SPR and TBR
// try exactly that set; SPR and TBR reach the known numbers of distinct
// neighbours (2(n-3)(2n-7) for SPR) and never the tree itself.
TEST_F(ParsSearchTest, NeighbourhoodSizes) {
    const uint32_t n = 10;
    loadRandom(n, 40, 5);
    std::vector<int32_t> order(n);
    parsSearchOrderAsIs(ps_, order.data());
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    const std::vector<uint64_t> self = splitsOf(ps_);
    Visit nni;
    nni.rescore = false;
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapNNI, 0, visitCandidate, &nni), 0);
    EXPECT_EQ(nni.count, 2 * (n - 3));
    EXPECT_EQ(nni.trees.size(), 2 * (n - 3));
    for (int kind : {kSearchSwapSPR, kSearchSwapTBR}) {
        Visit v;
        v.rescore = false;
        ASSERT_EQ(parsSearchEnumerate(ps_, kind, 1, visitCandidate, &v), 0);
        EXPECT_EQ(v.count, 2 * (n - 3));
        EXPECT_EQ(v.trees, nni.trees);
    }
    Visit spr;
    spr.rescore = false;
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapSPR, 0, visitCandidate, &spr), 0);
    EXPECT_EQ(spr.trees.size(), 2 * (n - 3) * (2 * n - 7));
    EXPECT_EQ(spr.trees.count(self), 0u);
    Visit tbr;
    tbr.rescore = false;
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapTBR, 0, visitCandidate, &tbr), 0);
    EXPECT_GT(tbr.trees.size(), spr.trees.size());
    EXPECT_EQ(tbr.trees.count(self), 0u);
    for (const auto& t : spr.trees)
        EXPECT_EQ(tbr.trees.count(t), 1u);
}

// Swapping never lengthens the tree, its reported length is the true one,
// and a TBR optimum has no better TBR neighbour.
TEST_F(ParsSearchTest, SwappingReachesALocalOptimum) {
    loadRandom(14, 120, 9);
    std::vector<int32_t> order(14);
    parsSearchOrderAsIs(ps_, order.data());
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    const double start = parsSearchLength(ps_);
    // Steepest descent first (it stops where no neighbour is better), then
    // the first-better rule.
    parsSearchSetSteepest(ps_, true);
    SwapStats steep{};
    ASSERT_EQ(parsSearchSwap(ps_, kSearchSwapNNI, 0, 0, nullptr, &steep), 0);
    EXPECT_LE(parsSearchLength(ps_), start);
    EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
    parsSearchSetSteepest(ps_, false);
    for (int kind : {kSearchSwapNNI, kSearchSwapSPR, kSearchSwapTBR}) {
        SwapStats stats{};
        ASSERT_EQ(parsSearchSwap(ps_, kind, 0, 0, nullptr, &stats), 0);
        const double len = parsSearchLength(ps_);
        EXPECT_LE(len, start);
        EXPECT_EQ(len, parsSearchReferenceLength(ps_));
        EXPECT_GT(stats.tried, 0);
    }
    BetterCount best{parsSearchLength(ps_)};
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapTBR, 0, countBetter, &best), 0);
    EXPECT_EQ(best.better, 0u);
}

// Greedy and simple additions, and a tree taken out and put back.
TEST_F(ParsSearchTest, AdditionOrdersAndTreeConversion) {
    const uint32_t n = 9;
    loadRandom(n, 50, 4);
    std::vector<int32_t> order(n);
    parsSearchOrderSimple(ps_, 3, order.data());
    EXPECT_EQ(order[0], 3);
    std::vector<int32_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    for (uint32_t i = 0; i < n; i++)
        EXPECT_EQ(sorted[i], int32_t(i + 1));
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
    for (bool furthest : {false, true}) {
        ASSERT_EQ(parsSearchStepwiseGreedy(ps_, furthest), 0);
        EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
    }
    const std::vector<uint64_t> before = splitsOf(ps_);
    const double len = parsSearchLength(ps_);
    Tree* tree = createTreeN(n, n, 0);
    ASSERT_NE(tree, nullptr);
    parsSearchToTree(ps_, tree);
    EXPECT_EQ(countTips(tree), n);
    parsSearchOrderAsIs(ps_, order.data());
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    ASSERT_EQ(parsSearchFromTree(ps_, tree), 0);
    EXPECT_EQ(splitsOf(ps_), before);
    EXPECT_EQ(parsSearchLength(ps_), len);
    destroyTree(tree, 1);
}

// Holding several partial trees: one held tree is plain stepwise addition;
// more give that many distinct finished trees at most (exactly that many
// once the partial trees outnumber them), each of the length the full pass
// gives; the same for closest and furthest addition, which choose the taxon
// as they go.
TEST_F(ParsSearchTest, StepwiseAdditionHoldingTrees) {
    const uint32_t n = 10;
    loadRandom(n, 40, 21);
    std::vector<int32_t> order(n);
    parsSearchOrderAsIs(ps_, order.data());
    // way 0: as-is order, 1: closest, 2: furthest.
    auto plain = [&](int way) {
        return way == 0 ? parsSearchStepwise(ps_, order.data()) : parsSearchStepwiseGreedy(ps_, way == 2);
    };
    auto holding = [&](int way, uint32_t hold, std::vector<int32_t>* held) {
        return way == 0 ? parsSearchStepwiseHold(ps_, order.data(), hold, held)
                        : parsSearchStepwiseGreedyHold(ps_, way == 2, hold, held);
    };
    const size_t size = 3 * (2 * size_t(n) - 1);
    for (int way : {0, 1, 2})
        for (uint32_t hold : {1u, 2u, 5u, 20u}) {
            SCOPED_TRACE(testing::Message() << "way " << way << " hold " << hold);
            std::vector<int32_t> held;
            if (hold == 1) {
                ASSERT_EQ(plain(way), 0);
                const std::vector<uint64_t> one = splitsOf(ps_);
                ASSERT_EQ(holding(way, 1, &held), 0);
                ASSERT_EQ(held.size(), size);
                EXPECT_EQ(splitsOf(ps_), one);
                continue;
            }
            ASSERT_EQ(holding(way, hold, &held), 0);
            ASSERT_EQ(held.size() % size, 0u);
            const size_t count = held.size() / size;
            EXPECT_GE(count, 1u);
            EXPECT_LE(count, hold);
            std::set<std::vector<uint64_t>> distinct;
            for (size_t i = 0; i < count; i++) {
                std::copy(held.begin() + long(i * size), held.begin() + long((i + 1) * size),
                          parsSearchAdjacency(ps_));
                parsSearchTopologyChanged(ps_);
                const double len = parsSearchLength(ps_);
                EXPECT_EQ(len, parsSearchReferenceLength(ps_));
                distinct.insert(splitsOf(ps_));
            }
            EXPECT_EQ(distinct.size(), count);
            if (hold == 20) {
                EXPECT_EQ(count, 20u);
            }
        }
}

// Rooted searches: the ancestor (an ancestral-states row here) joins every
// tree as tip 0, so that rearrangements move the root as well.  Incremental
// scores equal the full pass rooted at the ancestor; NNI tries 2(n-2) trees
// and SPR reaches 2(n-2)(2n-5) distinct ones (an unrooted tree of n+1
// tips); trees convert to rooted working trees of the same length and back,
// and an unrooted working tree is refused.
TEST_F(ParsSearchTest, RootedTreesHangFromTheAncestor) {
    const uint32_t n = 9;
    load(randomDna(n, 60, 17));
    ASSERT_EQ(run("*anc = A: all;", doAncStatesCmd), 0) << output();
    ASSERT_TRUE(prepare());
    SearchPtr rooted;
    rooted.ps = createParsSearchRooted(data(), true);
    ParsSearch* rps = rooted.ps;
    ASSERT_NE(rps, nullptr);
    EXPECT_TRUE(parsSearchRooted(rps));
    EXPECT_EQ(parsSearchAdjacencySize(rps), size_t(3 * 2 * n));
    std::vector<int32_t> order(n);
    parsSearchOrderAsIs(rps, order.data());
    ASSERT_EQ(parsSearchStepwise(rps, order.data()), 0);
    const double len = parsSearchLength(rps);
    EXPECT_EQ(len, parsSearchReferenceLength(rps));
    Visit nni;
    nni.rooted = true;
    ASSERT_EQ(parsSearchEnumerate(rps, kSearchSwapNNI, 0, visitCandidate, &nni), 0);
    EXPECT_EQ(nni.count, 2 * (n - 2));
    EXPECT_EQ(nni.trees.size(), 2 * (n - 2));
    Visit spr;
    spr.rooted = true;
    ASSERT_EQ(parsSearchEnumerate(rps, kSearchSwapSPR, 0, visitCandidate, &spr), 0);
    EXPECT_EQ(spr.trees.size(), 2 * (n - 2) * (2 * n - 5));
    for (uint32_t limit : {0u, 2u}) {
        Visit tbr;
        tbr.rooted = true;
        ASSERT_EQ(parsSearchEnumerate(rps, kSearchSwapTBR, limit, visitCandidate, &tbr), 0);
        EXPECT_EQ(tbr.mismatches, 0u);
    }
    EXPECT_EQ(nni.mismatches + spr.mismatches, 0u);
    // Greedy and holding additions build rooted trees too.
    for (bool furthest : {false, true}) {
        ASSERT_EQ(parsSearchStepwiseGreedy(rps, furthest), 0);
        EXPECT_EQ(parsSearchLength(rps), parsSearchReferenceLength(rps));
        std::vector<int32_t> held;
        ASSERT_EQ(parsSearchStepwiseGreedyHold(rps, furthest, 3, &held), 0);
        EXPECT_EQ(held.size() % parsSearchAdjacencySize(rps), 0u);
    }
    ASSERT_EQ(parsSearchStepwise(rps, order.data()), 0);
    const std::vector<uint64_t> before = rootedSplitsOf(rps);
    Tree* tree = createTreeN(n, n, 0);
    ASSERT_NE(tree, nullptr);
    parsSearchToTree(rps, tree);
    EXPECT_NE(tree->flags & TREE_ROOTED, 0u);
    EXPECT_EQ(tree->root, tree->nodes);
    EXPECT_EQ(countTips(tree), n);
    EXPECT_EQ(computeTreeScore(tree, data()), len);
    ASSERT_EQ(parsSearchStepwiseGreedy(rps, false), 0);
    ASSERT_EQ(parsSearchFromTree(rps, tree), 0);
    EXPECT_EQ(rootedSplitsOf(rps), before);
    EXPECT_EQ(parsSearchLength(rps), len);
    // The same taxa as an unrooted tree do not fit a rooted search.
    newEngine();
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    parsSearchToTree(ps_, tree);
    EXPECT_EQ(parsSearchFromTree(rps, tree), 1);
    destroyTree(tree, 1);
}

// The first three tips of closest and furthest addition: the shortest and
// the longest three-taxon tree, the first in index order when lengths tie;
// in a rooted search the ancestor and two tips.
TEST_F(ParsSearchTest, FirstTipsOfGreedyAddition) {
    const struct {
        const char* rows;
        int nchar;
        bool rooted;
        int32_t closest[3], furthest[3];
    } cases[] = {
        // Tips 4, 5, 6 are identical; 1 and 2 differ most from each other
        // and, with 3 or 4, make the longest trees.
        {" a 000000\n b 111111\n c 000111\n d 001011\n e 001011\n f 001011\n",
         6,
         false,
         {4, 5, 6},
         {1, 2, 3}},
        // Every tree of three has the same length.
        {" a 0000\n b 0000\n c 0000\n d 0000\n e 0000\n f 0000\n", 4, false, {1, 2, 3}, {1, 2, 3}},
        // Rooted at an ancestor of zeros: the two tips nearest to it, and
        // the two farthest from it and each other.
        {" a 011111\n b 000001\n c 111000\n d 000011\n e 110000\n f 111111\n", 6, true, {0, 2, 4}, {0, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        if (data() != nullptr) freeParsData(data());
        load("dimensions ntax=6 nchar=" + std::to_string(c.nchar) +
             "; format datatype=standard symbols=\"01\";\nmatrix\n" + c.rows + ";\nend;\n");
        if (c.rooted) ASSERT_EQ(run("*zero = 0: all;", doAncStatesCmd), 0) << output();
        ASSERT_TRUE(prepare());
        SearchPtr engine;
        engine.ps = createParsSearchRooted(data(), c.rooted);
        ASSERT_NE(engine.ps, nullptr);
        int32_t tips[3];
        parsSearchFirstTips(engine.ps, false, tips);
        EXPECT_EQ(std::vector<int32_t>(tips, tips + 3), std::vector<int32_t>(c.closest, c.closest + 3));
        parsSearchFirstTips(engine.ps, true, tips);
        EXPECT_EQ(std::vector<int32_t>(tips, tips + 3), std::vector<int32_t>(c.furthest, c.furthest + 3));
    }
}

// A length past the valid range (error 516) leaves no score, plain or under
// a threshold: the threshold score is not made from the counts of the
// failed pass.  (Goloboff weights are real-valued and cannot overflow.)
TEST_F(ParsSearchTest, OverflowGivesNoScoreUnderEveryScoring) {
    const struct {
        int32_t threshold;
        bool goloboff;
    } cases[] = {{0, false}, {2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " goloboff " << c.goloboff);
        reload("dimensions ntax=5 nchar=2; format datatype=standard symbols=\"012\";\nmatrix\n"
               " a 00\n b 11\n c 22\n d 01\n e 12\n;\nend;\n");
        ASSERT_EQ(weights("2000000000: 1;"), 0) << output();
        pars.threshold = c.threshold;
        pars.goloboff = c.goloboff;
        ASSERT_TRUE(prepare());
        newEngine();
        std::vector<int32_t> order(5);
        parsSearchOrderAsIs(ps_, order.data());
        parsSearchStepwise(ps_, order.data());
        pars_test::gLines.clear();
        EXPECT_EQ(parsSearchReferenceLength(ps_), 1e37);
        EXPECT_EQ(errorNumbers(), std::vector<int>{516}) << output();
        pars.threshold = 0;
        pars.goloboff = false;
    }
}

} // namespace
