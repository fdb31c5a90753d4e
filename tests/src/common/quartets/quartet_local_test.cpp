// Local quartet search: the per-node support records, rearrangement scores
// from the records against a full rescoring of each rearranged tree, the
// neighbourhoods of NNI, SPR and TBR, and the search itself.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "src/common/quartets/quartet_local.h"
#include "src/common/quartets/quartet_settings.h"
#include "tests/src/common/quartets/quartet_test_support.h"
#include "tests/src/common/trees/tree_test_support.h"

namespace {

using quartet_test::newQuartetData;
using quartet_test::splitsOf;
using tree_test::randomTree;

// Weights in quarters, so that every sum is exact.
void quarterWeights(QuartetData* qd, RNGState* rng) {
    const uint32_t n = qd->n;
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    setQuartetWt(qd->qwt, i, j, k, l, float(randomInteger(rng, 5)) * 0.25f);
                    setQuartetWt(qd->qwt, i, k, j, l, float(randomInteger(rng, 5)) * 0.25f);
                    setQuartetWt(qd->qwt, i, l, j, k, float(randomInteger(rng, 5)) * 0.25f);
                }
}

// The local-search work data of a test, freed at the end.
struct LocalWork {
    QuartetData* qd;
    explicit LocalWork(QuartetData* q) : qd(q) { EXPECT_EQ(allocLocalQuartetSearchData(q), 0); }
    ~LocalWork() { freeLocalQuartetSearchData(qd); }
};

// Weight of the quartets with two taxa in side and two outside it.
double crossWeight(const QwtData* q, const uint64_t* side, uint32_t n) {
    std::vector<uint32_t> in, out;
    for (uint32_t t = 0; t < n; ++t)
        (testBit(side, t) ? in : out).push_back(t);
    double s = 0.0;
    for (size_t i = 1; i < in.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            for (size_t k = 1; k < out.size(); ++k)
                for (size_t l = 0; l < k; ++l)
                    s += getQuartetWt(q, in[i], in[j], out[k], out[l]);
    return s;
}

TEST(QuartetLocalRecords, BelowAboveAndCrossAddUpAtEveryEdge) {
    for (uint32_t seed : {5u, 17u}) {
        RNGState rng = initRNG(seed, 0, 0, 0);
        const uint32_t n = 11;
        auto qd = newQuartetData(n);
        quarterWeights(qd.get(), &rng);
        auto tree = tree_test::newTree(n);
        randomTree(tree.get(), n, false, &rng);
        LocalWork lw(qd.get());
        ASSERT_EQ(prepForLocalQuartetSearch(qd.get(), tree.get()), 0);
        const QuartetLocalWork& w = *localQuartetWork(qd.get());
        const double support = fastCalcQuartetSupport(qd.get(), tree.get(), nullptr);
        ASSERT_EQ(w.rows, 2 * n - 3);
        EXPECT_DOUBLE_EQ(w.rec(int32_t(w.rows) - 1, kQSupBelow).sum, support);
        for (int32_t r = 0; r < int32_t(w.rows); ++r) {
            const double sum =
                w.rec(r, kQSupBelow).sum + w.rec(r, kQSupAbove).sum + crossWeight(qd->qwt, w.leaves(r), n);
            EXPECT_DOUBLE_EQ(sum, support) << "seed " << seed << " row " << r;
            EXPECT_EQ(w.rec(r, kQSupBelow).savedSum, w.rec(r, kQSupBelow).sum);
        }
        // A tree that is not binary is refused.
        auto star = tree_test::build("(0,1,2,3,4,5,6,7,8,9,10)", n, false);
        EXPECT_EQ(prepForLocalQuartetSearch(qd.get(), star.get()), 1);
    }
}

struct RearrCase {
    uint32_t n;
    uint32_t seed;
    int kind;
    int limit;
};

class QuartetRearrScores : public ::testing::TestWithParam<RearrCase> {};

// Every candidate's support from the records equals the support of the
// rearranged tree counted from scratch.
TEST_P(QuartetRearrScores, EqualAFullRescoringOfTheRearrangedTree) {
    const RearrCase c = GetParam();
    RNGState rng = initRNG(c.seed, 0, 0, 0);
    auto qd = newQuartetData(c.n);
    quarterWeights(qd.get(), &rng);
    auto tree = tree_test::newTree(c.n);
    randomTree(tree.get(), c.n, false, &rng);
    LocalWork lw(qd.get());
    ASSERT_EQ(prepForLocalQuartetSearch(qd.get(), tree.get()), 0);
    const double support = fastCalcQuartetSupport(qd.get(), tree.get(), nullptr);
    std::vector<QuartetRearr> cands;
    listQuartetRearrangements(qd.get(), c.kind, c.limit, &cands);
    ASSERT_FALSE(cands.empty());
    auto scratch = tree_test::newTree(c.n, false);
    bool sawRerootAndMove = false;
    for (const QuartetRearr& r : cands) {
        ASSERT_EQ(rearrangedQuartetTree(*localQuartetWork(qd.get()), r, scratch.get()), 0);
        const double full = fastCalcQuartetSupport(qd.get(), scratch.get(), nullptr);
        ASSERT_NEAR(support + r.gain, full, 1e-9)
            << "cut " << r.cut << " target " << r.target << " reroot " << r.reroot;
        sawRerootAndMove |= r.rerootDist > 0 && r.targetDist > 0;
    }
    EXPECT_EQ(sawRerootAndMove, c.kind == kQRearrTBR);
}

INSTANTIATE_TEST_SUITE_P(QuartetLocalSearch, QuartetRearrScores,
                         ::testing::Values(RearrCase{6, 1, kQRearrNNI, 0}, RearrCase{9, 2, kQRearrSPR, 0},
                                           RearrCase{12, 3, kQRearrSPR, 3}, RearrCase{10, 4, kQRearrTBR, 0},
                                           RearrCase{13, 5, kQRearrTBR, 4}, RearrCase{7, 6, kQRearrTBR, 2}));

// The distinct trees a kind reaches: NNI 2(n-3), SPR without limit
// 2(n-3)(2n-7); a limit of 1 gives the NNI trees under every kind.
TEST(QuartetLocalSearch, NeighbourhoodsOfEachKind) {
    const uint32_t n = 9;
    RNGState rng = initRNG(23, 0, 0, 0);
    auto qd = newQuartetData(n);
    auto tree = tree_test::newTree(n);
    randomTree(tree.get(), n, false, &rng);
    LocalWork lw(qd.get());
    ASSERT_EQ(prepForLocalQuartetSearch(qd.get(), tree.get()), 0);
    const auto start = splitsOf(tree.get(), n);
    auto scratch = tree_test::newTree(n, false);
    auto reached = [&](int kind, int limit) {
        std::vector<QuartetRearr> cands;
        listQuartetRearrangements(qd.get(), kind, limit, &cands);
        std::set<std::set<std::vector<bool>>> trees;
        for (const QuartetRearr& r : cands) {
            EXPECT_EQ(rearrangedQuartetTree(*localQuartetWork(qd.get()), r, scratch.get()), 0);
            auto s = splitsOf(scratch.get(), n);
            EXPECT_EQ(s.size(), n - 3);
            if (s != start) trees.insert(s);
        }
        return trees;
    };
    const auto nni = reached(kQRearrNNI, 0);
    EXPECT_EQ(nni.size(), 2 * (n - 3));
    EXPECT_EQ(reached(kQRearrSPR, 1), nni);
    EXPECT_EQ(reached(kQRearrTBR, 1), nni);
    const auto spr = reached(kQRearrSPR, 0);
    EXPECT_EQ(spr.size(), 2 * (n - 3) * (2 * n - 7));
    const auto tbr = reached(kQRearrTBR, 0);
    EXPECT_GT(tbr.size(), spr.size());
    for (const auto& t : spr)
        EXPECT_EQ(tbr.count(t), 1u);
}

// The quartet data that rescoreFromScratch scores by (the program's own
// from-scratch rescoring reads the active data set's; it runs end to end).
QuartetData* gRescored = nullptr;
double rescoreFromScratch(Tree* tree) {
    double bad = 0.0;
    calcQuartetSupport(gRescored, tree, &bad);
    return bad;
}

// The search from a tree far from the one the quartets come from: the
// score from the records is the score of the final tree, rescoring every
// candidate from scratch takes the same path, and TBR finds the true tree.
TEST(QuartetLocalSearch, SearchScoresAndFromScratchMode) {
    const uint32_t n = 12;
    RNGState rng = initRNG(31, 0, 0, 0);
    auto truth = tree_test::newTree(n);
    randomTree(truth.get(), n, false, &rng);
    auto qd = newQuartetData(n);
    quartet_test::storeTreeQuartets(qd.get(), truth.get(), 0.0, &rng);
    gRescored = qd.get();
    auto start = tree_test::newTree(n);
    randomTree(start.get(), n, false, &rng);
    double startBad = 0.0;
    calcQuartetSupport(qd.get(), start.get(), &startBad);
    ASSERT_GT(startBad, 0.0);
    std::vector<std::set<std::vector<bool>>> finals;
    for (int kind : {kQRearrNNI, kQRearrSPR, kQRearrTBR})
        for (bool scratchMode : {false, true}) {
            auto tree = tree_test::newTree(n);
            copyTree(start.get(), tree.get());
            LocalWork lw(qd.get());
            double bad = startBad;
            ASSERT_EQ(localQuartetSearch(qd.get(), tree.get(), kind, 0,
                                         scratchMode ? rescoreFromScratch : nullptr, &bad),
                      0);
            double check = 0.0;
            calcQuartetSupport(qd.get(), tree.get(), &check);
            EXPECT_DOUBLE_EQ(bad, check) << "kind " << kind;
            EXPECT_LE(bad, startBad);
            finals.push_back(splitsOf(tree.get(), n));
            if (kind == kQRearrTBR) {
                EXPECT_EQ(bad, 0.0);
                EXPECT_EQ(quartet_test::rfDistance(tree.get(), truth.get(), n), 0u);
            }
        }
    for (size_t k = 0; k < finals.size(); k += 2)
        EXPECT_EQ(finals[k], finals[k + 1]) << "search " << k / 2;
}

} // namespace
