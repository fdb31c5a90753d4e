// Double-edge contract-and-refine rearrangements of the search engine: each
// row of the resolution table gives the tree it names, the 15 rows are the
// 15 trees of the five pieces, every candidate's incremental score equals a
// full rescoring, and the neighbourhood has 14 candidates per path of three
// internal nodes.
#include <algorithm>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/common/search/pars_search.h"
#include "tests/src/common/search/search_fixture.h"

namespace {

using search_test::BetterCount;
using search_test::countBetter;
using search_test::splitsOf;
using search_test::Visit;
using search_test::visitCandidate;

class EcrTest : public search_test::SearchEngineTest {
  protected:
    // The tree of five tips a..e = 1..5: a, b at node 6, e (the rest) at
    // node 7, c, d at node 8.
    void fivePieces() {
        int32_t* nb = parsSearchAdjacency(ps_);
        const int32_t adj[9][3] = {{-1, -1, -1}, {6, -1, -1}, {6, -1, -1}, {8, -1, -1}, {8, -1, -1},
                                   {7, -1, -1},  {1, 2, 7},   {6, 8, 5},   {3, 4, 7}};
        for (int v = 0; v < 9; v++)
            for (int k = 0; k < 3; k++)
                nb[3 * v + k] = adj[v][k];
        parsSearchTopologyChanged(ps_);
    }
};

// Row (a, b, c, d, shape) of the table with pieces 0..3 = tips 1..4 and the
// rest = tip 5: balanced ((a,b),rest,(c,d)), caterpillar ((a,b),c,(d,rest)).
TEST_F(EcrTest, EveryRowGivesTheResolutionItNames) {
    loadRandom(5, 20, 1);
    struct Row {
        int a, b, c, d;
        bool balanced;
    } const rows[15] = {{0, 1, 2, 3, true},  {0, 1, 2, 3, false}, {0, 1, 3, 2, false}, {0, 2, 1, 3, true},
                        {0, 2, 1, 3, false}, {0, 2, 3, 1, false}, {0, 3, 1, 2, true},  {0, 3, 1, 2, false},
                        {0, 3, 2, 1, false}, {1, 2, 0, 3, false}, {1, 2, 3, 0, false}, {1, 3, 0, 2, false},
                        {1, 3, 2, 0, false}, {2, 3, 0, 1, false}, {2, 3, 1, 0, false}};
    std::set<std::vector<uint64_t>> seen;
    for (int w = 0; w < 15; w++) {
        SCOPED_TRACE(w);
        fivePieces();
        ASSERT_EQ(parsSearchApplyEcr(ps_, 6, 7, 8, w), 0);
        const Row& r = rows[w];
        auto bit = [](int piece) { return uint64_t(1) << piece; }; // piece k is tip k+1
        const uint64_t all = 0x1f;
        std::vector<uint64_t> want{bit(r.a) | bit(r.b), r.balanced ? bit(r.c) | bit(r.d) : bit(r.d) | bit(4)};
        // Sides away from tip 1 (piece 0), and the node next to tip 1.
        for (uint64_t& s : want)
            if (s & 1) s = all & ~s;
        want.push_back(all & ~uint64_t(1));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(splitsOf(ps_), want);
        seen.insert(splitsOf(ps_));
        EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
    }
    EXPECT_EQ(seen.size(), 15u); // all 15 trees of five pieces
    fivePieces();
    EXPECT_EQ(parsSearchApplyEcr(ps_, 6, 7, 1, 3), 1); // tip 1 is no internal node
    EXPECT_EQ(parsSearchApplyEcr(ps_, 6, 8, 7, 3), 1); // 6 and 8 are not neighbours
}

// 14 candidates for every path x-y-z of internal nodes, each scored exactly;
// the NNI neighbours are among them; swapping reaches a tree with no better
// ECR neighbour.
TEST_F(EcrTest, NeighbourhoodScoresAndSize) {
    const uint32_t n = 12;
    loadRandom(n, 60, 3);
    std::vector<int32_t> order(n);
    parsSearchOrderAsIs(ps_, order.data());
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    const int32_t* nb = parsSearchAdjacency(ps_);
    uint32_t paths = 0;
    for (uint32_t y = n + 1; y < 2 * n - 1; y++) {
        uint32_t internal = 0;
        for (int k = 0; k < 3; k++)
            internal += uint32_t(nb[3 * y + k]) > n ? 1 : 0;
        paths += internal * (internal - 1) / 2;
    }
    Visit ecr;
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapECR, 0, visitCandidate, &ecr), 0);
    EXPECT_EQ(ecr.count, 14 * paths);
    EXPECT_EQ(ecr.mismatches, 0u);
    Visit nni;
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapNNI, 0, visitCandidate, &nni), 0);
    for (const auto& t : nni.trees)
        EXPECT_EQ(ecr.trees.count(t), 1u);
    EXPECT_EQ(ecr.trees.count(splitsOf(ps_)), 0u);
    SwapStats stats{};
    const double start = parsSearchLength(ps_);
    ASSERT_EQ(parsSearchSwap(ps_, kSearchSwapECR, 0, 0, nullptr, &stats), 0);
    const double len = parsSearchLength(ps_);
    EXPECT_LE(len, start);
    EXPECT_EQ(len, parsSearchReferenceLength(ps_));
    BetterCount best{len};
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapECR, 0, countBetter, &best), 0);
    EXPECT_EQ(best.better, 0u);
}

// The second phase: an NNI followed by an NNI on an edge that does not
// touch the first one's.  Every tree it offers is scored exactly, differs
// from the tree in exactly two splits and is out of reach of the first
// phase.  A swap that finishes leaves no better tree in either phase.
TEST_F(EcrTest, SecondPhaseReachesTreesTwoNnisAway) {
    const uint32_t n = 11;
    loadRandom(n, 60, 5);
    std::vector<int32_t> order(n);
    parsSearchOrderAsIs(ps_, order.data());
    ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
    const std::vector<uint64_t> start = splitsOf(ps_);
    Visit first;
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapECR, 0, visitCandidate, &first), 0);
    Visit second;
    ASSERT_EQ(parsSearchEnumerateEcrSecondPhase(ps_, visitCandidate, &second), 0);
    EXPECT_EQ(splitsOf(ps_), start); // the tree is given back
    EXPECT_EQ(second.mismatches, 0u);
    EXPECT_GT(second.count, 0u);
    for (const auto& t : second.trees) {
        std::vector<uint64_t> common;
        std::set_intersection(t.begin(), t.end(), start.begin(), start.end(), std::back_inserter(common));
        EXPECT_EQ(start.size() - common.size(), 2u);
        EXPECT_EQ(first.trees.count(t), 0u);
    }
    SwapStats stats{};
    ASSERT_EQ(parsSearchSwap(ps_, kSearchSwapECR, 0, 0, nullptr, &stats), 0);
    const double len = parsSearchLength(ps_);
    EXPECT_EQ(len, parsSearchReferenceLength(ps_));
    BetterCount best{len};
    ASSERT_EQ(parsSearchEnumerate(ps_, kSearchSwapECR, 0, countBetter, &best), 0);
    ASSERT_EQ(parsSearchEnumerateEcrSecondPhase(ps_, countBetter, &best), 0);
    EXPECT_EQ(best.better, 0u);
}

} // namespace
