// Quartet puzzling: the layout of the code table, the codes of three
// scores, the draws a code with several bits takes, and the puzzling steps
// on codes made from known trees (quartets and rooted triples, both
// penalties).
#include "src/common/quartets/puzzle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/bit_vector.h"

namespace {

using Taxa = std::vector<uint32_t>;
using Split = std::vector<bool>;

// ---- the table ------------------------------------------------------------------

TEST(PuzzleTable, PositionsFollowTheEvaluationOrder) {
    // Counts positions in the evaluation order and asks the table for the same number. With five
    // taxa the quartets run 0 1 2 3, 0 1 2 4, 0 1 3 4, 0 2 3 4 and 1 2 3 4, at positions 0 to 4.
    // Three taxa hold no quartet, so that case expects an empty table.
    for (const bool triples : {false, true}) {
        for (const uint32_t n : {3u, 4u, 5u, 9u}) {
            SCOPED_TRACE(testing::Message() << (triples ? "triples" : "quartets") << " n=" << n);
            const QuartetTable table(n, triples);
            uint64_t expected = 0;
            for (uint32_t b = 1; b < n; ++b)
                for (uint32_t a = 0; a < b; ++a) {
                    if (triples) {
                        for (uint32_t c = b + 1; c < n; ++c)
                            ASSERT_EQ(table.index(a, b, c), expected++);
                        continue;
                    }
                    // The larger taxon d is the outer loop and c the inner one. For a fixed pair
                    // a, b this gives c d = 23, 24, 34, 25 and so on. With c outside, the order
                    // would differ from six taxa on, so among these sizes the nine-taxon case is
                    // the one that tells them apart.
                    for (uint32_t d = b + 2; d < n; ++d)
                        for (uint32_t c = b + 1; c < d; ++c)
                            ASSERT_EQ(table.index(a, b, c, d), expected++);
                }
            EXPECT_EQ(table.size(), expected);
            EXPECT_EQ(QuartetTable::countFor(n, triples), expected);
        }
    }
    // The largest run: C(477, 4) codes, beyond 32-bit products on the way.
    EXPECT_EQ(QuartetTable::countFor(kMaxPuzzleTaxa, false), 2130031575u);
    // 478 taxa need just more than 2^31 - 1 = 2147483647 codes, while 477 stay below it. The
    // constants also check each other: C(478, 4) = C(477, 4) + C(477, 3), that is 2130031575 +
    // 17974950.
    EXPECT_EQ(QuartetTable::countFor(478, false), 2148006525u);
    EXPECT_EQ(QuartetTable::countFor(477, true), 17974950u);
}

// ---- codes ----------------------------------------------------------------------

TEST(PuzzleCodes, NegativeLogLikelihoodsToCodes) {
    // A code is a set of bits: 1, 2 and 4 for the first, second and third topology, so 5 keeps the
    // first and third and 7 keeps all three. The expected codes follow from weights proportional
    // to exp(-negLnL) and the nearest ideal point. For 100, 100.2, 100.4 the weights are about
    // 0.40, 0.33, 0.27, nearer (1/3, 1/3, 1/3) than (1/2, 1/2, 0), which gives 7.
    struct Case {
        const char* name;
        double negLnL[3];
        uint8_t code;
    };
    const Case cases[] = {
        {"three equal", {100, 100, 100}, 7},
        {"one far better", {100, 110, 110}, 1},
        {"second best alone", {110, 100, 110}, 2},
        {"third best alone", {500, 500, 100}, 4},
        {"two equal, third far worse", {100, 100, 400}, 3},
        {"first and third", {100, 400, 100}, 5},
        {"second and third", {400, 100, 100}, 6},
        // Differences beyond 200 give weight 0, not an overflow.
        {"difference above 200", {0, 0, 201}, 3},
        {"small differences stay unresolved", {100, 100.2, 100.4}, 7},
        // Weights (0.731, 0.269, 0): nearer (1/2, 1/2, 0) than (1, 0, 0).
        {"one unit apart", {100, 101, 900}, 3},
        // Weights (0.881, 0.119, 0): nearer (1, 0, 0).
        {"two units apart", {100, 102, 900}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeFromNegLnL(c.negLnL), c.code);
    }
}

// Here a lower score wins outright and exact ties share the code. {3, 4, 3} ties the first and
// third topology and gives 1 + 4 = 5, while {2, 3, 4} gives 1 although the second score is close.
TEST(PuzzleCodes, LowerScoresToCodes) {
    struct Case {
        double score[3];
        uint8_t code;
    };
    const Case cases[] = {{{5, 5, 5}, 7}, {{3, 4, 3}, 5}, {{4, 3, 3}, 6}, {{2, 3, 4}, 1},
                          {{4, 2, 4}, 2}, {{9, 9, 1}, 4}, {{1, 1, 2}, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(codeFromScores(c.score), c.code) << c.score[0] << " " << c.score[1] << " " << c.score[2];
}

TEST(PuzzleCodes, CodesWithSeveralBitsDrawEachTopologyEvenly) {
    RNGState rng = initRNG(7, 0, 0, 0);
    const struct {
        uint8_t code;
        std::set<int> allowed;
    } cases[] = {{1, {1}}, {2, {2}}, {4, {3}}, {3, {1, 2}}, {5, {1, 3}}, {6, {2, 3}}, {7, {1, 2, 3}}};
    // 6000 divides evenly by one, two and three allowed topologies, so the expected counts are the
    // whole numbers 6000, 3000 and 2000.
    constexpr int kDraws = 6000;
    for (const auto& c : cases) {
        std::map<int, int> seen;
        for (int i = 0; i < kDraws; ++i)
            seen[topologyFromCode(c.code, &rng)]++;
        // The map holds a topology once it was drawn, so comparing the sizes catches an allowed
        // topology that never came up. The loop below could not notice it.
        ASSERT_EQ(seen.size(), c.allowed.size()) << int(c.code);
        const double expected = double(kDraws) / double(c.allowed.size());
        // The accepted band is 3000 +- 274 for two allowed topologies and 2000 +- 224 for three.
        // The seed is fixed, so a passing run stays passing until the drawing or the generator
        // changes.
        for (const auto& [topology, count] : seen) {
            EXPECT_TRUE(c.allowed.count(topology)) << int(c.code) << " gave " << topology;
            // Five standard deviations of a binomial count.
            EXPECT_NEAR(count, expected, 5 * std::sqrt(expected)) << int(c.code);
        }
    }
}

// ---- the steps ------------------------------------------------------------------

// Taxon sets of a reference tree: clusters of a rooted tree, or the groups
// of an unrooted tree held anywhere (normalised to the side without taxon 0).
std::set<Split> normalised(const std::vector<Taxa>& groups, uint32_t n, bool rooted) {
    std::set<Split> out;
    for (const Taxa& g : groups) {
        Split s(n, false);
        for (uint32_t t : g)
            s[t] = true;
        // An unrooted edge can be written from either side, so the side holding taxon 0 is swapped
        // for the other. With five taxa {0, 3} becomes {1, 2, 4}. A rooted cluster is not
        // symmetric and stays as it is.
        if (!rooted && s[0]) s.flip();
        const size_t size = size_t(std::count(s.begin(), s.end(), true));
        // Drops groups that any tree on these taxa has: single taxa, the full set of a rooted
        // tree, and in an unrooted tree the n - 1 taxa left beside taxon 0. The set also merges
        // the two descriptions of one edge once they are normalised.
        if (size >= 2 && size <= (rooted ? n - 1 : n - 2)) out.insert(s);
    }
    return out;
}

// The code table a tree gives: one bit each, the topology it displays.
std::vector<uint8_t> codesOf(const std::set<Split>& splits, uint32_t n, bool triples) {
    const QuartetTable table(n, triples);
    std::vector<uint8_t> codes(table.size(), 0);
    // True when some split puts x and y on one side and u and v on the other, which is how a tree
    // displays xy|uv.
    auto together = [&](uint32_t x, uint32_t y, uint32_t u, uint32_t v) {
        for (const Split& s : splits)
            if (s[x] == s[y] && s[u] == s[v] && s[x] != s[u]) return true;
        return false;
    };
    // True when some cluster holds x and y but not o, which makes o the outgroup of the triple.
    auto groupedWithout = [&](uint32_t x, uint32_t y, uint32_t o) {
        for (const Split& s : splits)
            if (s[x] && s[y] && !s[o]) return true;
        return false;
    };
    for (uint32_t b = 1; b < n; ++b)
        for (uint32_t a = 0; a < b; ++a)
            for (uint32_t c = b + 1; c < n; ++c) {
                if (triples) {
                    // Code 1 groups b and c, code 2 groups a and c, and 4 is what remains, a and
                    // b. The last case is not tested for, so the reference tree must be fully
                    // resolved; a polytomy would silently get 4. The quartet branch below has the
                    // same condition.
                    codes[table.index(a, b, c)] = groupedWithout(b, c, a)   ? 1
                                                  : groupedWithout(a, c, b) ? 2
                                                                            : 4;
                    continue;
                }
                for (uint32_t d = c + 1; d < n; ++d)
                    codes[table.index(a, b, c, d)] = together(a, b, c, d) ? 1 : together(a, c, b, d) ? 2 : 4;
            }
    return codes;
}

// Holds the tree and the step-tree buffer of the latest run. Each run replaces both, so a test
// must copy what it wants to compare before it runs again.
class PuzzleSteps : public testing::Test {
  protected:
    void TearDown() override {
        destroyTree(tree_, 1);
        destroyTreeBuffer(buffer_);
    }

    // Runs steps on codes with n taxa; the run's step trees stay in buffer_.
    int run(std::vector<uint8_t>& codes, uint32_t n, bool triples, bool full, int32_t steps, uint32_t seed) {
        // On the first run of a test both pointers are still null, so the destroy calls here and
        // in TearDown must go on accepting that.
        destroyTree(tree_, 1);
        destroyTreeBuffer(buffer_);
        tree_ = createTreeN(n, n, 1);
        buffer_ = createTreeBuffer(n, 100, 1);
        PuzzleRun r;
        r.tree = tree_;
        r.stepTrees = buffer_;
        r.codes = codes.data();
        r.n = n;
        r.triples = triples;
        r.fullPenalties = full;
        r.nPuzzles = steps;
        // The generator is seeded anew for each run, so the result depends on the arguments alone
        // and not on earlier runs.
        r.rng = initRNG(seed, 0, 0, 0);
        const int result = puzzleTree(&r);
        // The run record is local to this function, so its step count is saved in the fixture
        // before it goes.
        stepsDone_ = r.stepsDone;
        return result;
    }

    // The groups of stored tree j (from 1) in the form of normalised().
    std::set<Split> groupsOf(uint32_t j, uint32_t n, bool rooted) {
        Tree* t = createTreeN(n, n, 1);
        getTree(buffer_, j, t);
        // The leaf sets are read from the nodes below, so they have to be filled after the tree is
        // fetched and before the loop.
        makeAllLeafSets(t);
        std::vector<Taxa> groups;
        for (uint32_t k = 0; k < t->numNodes; ++k) {
            TreeNode* v = t->nodes + k;
            // Leaves give no group, the root's group would be the whole taxon set, and a node
            // without an ancestor is not an inner part of the tree.
            if (v->firstChild == nullptr || v == t->root || (v->anc == nullptr)) continue;
            Taxa g;
            for (uint32_t x = 0; x < n; ++x)
                if (testBit(v->leafSet, x)) g.push_back(x);
            groups.push_back(g);
        }
        destroyTree(t, 1);
        return normalised(groups, n, rooted);
    }

    // Weights are looked up from 0 while getTree counts from 1; the shift lets the tests use one
    // number j for both.
    double weight(uint32_t j) const { return getTreeWeight(buffer_, j - 1); }
    uint32_t count() const { return numTreesInBuffer(buffer_); }

    Tree* tree_ = nullptr;
    TreeBuf* buffer_ = nullptr;
    uint32_t stepsDone_ = 0;
};

TEST_F(PuzzleSteps, FourTaxaGiveTheStartingTreeEveryStep) {
    // ac|bd alone.
    std::vector<uint8_t> codes = {2};
    for (const bool full : {false, true}) {
        ASSERT_EQ(run(codes, 4, false, full, 50, 3), 0);
        EXPECT_EQ(stepsDone_, 50u);
        // Equal step trees share one buffer entry whose weight counts the steps, hence one tree of
        // weight 50 and not 50 trees.
        ASSERT_EQ(count(), 1u);
        EXPECT_EQ(weight(1), 50.0);
        EXPECT_EQ(groupsOf(1, 4, false), normalised({{0, 2}}, 4, false));
    }
}

TEST_F(PuzzleSteps, TwoBitCodeSplitsTheStepsAboutEvenly) {
    // ab|cd or ad|bc: each in about half of the steps.
    std::vector<uint8_t> codes = {5};
    constexpr int kSteps = 2000;
    ASSERT_EQ(run(codes, 4, false, false, kSteps, 11), 0);
    ASSERT_EQ(count(), 2u);
    // Keyed by groups because the order in which the two trees are stored is not part of the
    // expectation.
    std::map<std::set<Split>, double> byTree;
    for (uint32_t j = 1; j <= count(); ++j)
        byTree[groupsOf(j, 4, false)] = weight(j);
    const double ab = byTree[normalised({{0, 1}}, 4, false)];
    const double ad = byTree[normalised({{0, 3}}, 4, false)];
    // The exact sum shows that no step was lost and that ac|bd, whose bit 2 is not in code 5, was
    // never built. The split itself may vary by 5 * sqrt(500), about 112 steps around 1000.
    EXPECT_EQ(ab + ad, kSteps);
    EXPECT_NEAR(ab, kSteps / 2.0, 5 * std::sqrt(kSteps / 4.0));
}

TEST_F(PuzzleSteps, ConsistentCodesRebuildTheirTreeInEveryStep) {
    struct Case {
        const char* name;
        uint32_t n;
        bool triples;
        std::vector<Taxa> groups;
    };
    const Case cases[] = {
        {"five taxa", 5, false, {{0, 3}, {0, 3, 4}}},
        {"nine taxa", 9, false, {{0, 1}, {2, 3, 4}, {3, 4}, {5, 6, 7, 8}, {5, 6}, {7, 8}}},
        {"caterpillar", 8, false, {{0, 7}, {0, 7, 1}, {0, 7, 1, 6}, {0, 7, 1, 6, 2}, {0, 7, 1, 6, 2, 5}}},
        // Taxon 7 is the outgroup of every triple it is in: wherever it comes
        // in the order it goes above the basal fork.
        {"rooted, basal outgroup",
         8,
         true,
         {{0, 1, 2, 3, 4, 5, 6}, {0, 1}, {2, 3, 4, 5, 6}, {2, 3}, {4, 5, 6}, {5, 6}}},
        {"rooted, three taxa", 3, true, {{1, 2}}},
        {"rooted, comb", 6, true, {{4, 5}, {3, 4, 5}, {2, 3, 4, 5}, {1, 2, 3, 4, 5}}},
    };
    constexpr int kSteps = 60;
    for (const Case& c : cases) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (full ? ", full penalties" : ", Strimmer"));
            // The groups may be listed from either side of an edge, so the reference goes through
            // the same normalisation as the stored trees. In the five-taxon case {0, 3} and {0, 3,
            // 4} become {1, 2, 4} and {1, 2}.
            const std::set<Split> reference = normalised(c.groups, c.n, c.triples);
            std::vector<uint8_t> codes = codesOf(reference, c.n, c.triples);
            ASSERT_EQ(run(codes, c.n, c.triples, full, kSteps, 5), 0);
            ASSERT_EQ(count(), 1u);
            EXPECT_EQ(weight(1), kSteps);
            EXPECT_EQ(groupsOf(1, c.n, c.triples), reference);
            EXPECT_EQ(areTreesRooted(buffer_), c.triples);
        }
    }
}

TEST_F(PuzzleSteps, TheSameSeedGivesTheSameTreesAndWeights) {
    // Codes of random draws: many distinct step trees.
    constexpr uint32_t n = 8;
    std::vector<uint8_t> codes(QuartetTable::countFor(n, false));
    RNGState rng = initRNG(99, 0, 0, 0);
    // Adding 1 avoids code 0, which would allow no topology at all.
    for (uint8_t& c : codes)
        c = uint8_t(1 + randomInteger(&rng, 7));
    // Copies groups and weights out in buffer order, because the next run destroys the buffer.
    // Comparing two snapshots therefore checks the order of the trees too.
    auto snapshot = [&]() {
        std::vector<std::pair<std::set<Split>, double>> out;
        for (uint32_t j = 1; j <= count(); ++j)
            out.emplace_back(groupsOf(j, n, false), weight(j));
        return out;
    };
    for (const bool full : {false, true}) {
        ASSERT_EQ(run(codes, n, false, full, 200, 21), 0);
        const auto first = snapshot();
        // Without many distinct trees the comparisons below would say little about the random
        // draws.
        EXPECT_GT(first.size(), 10u);
        double total = 0;
        for (const auto& entry : first)
            total += entry.second;
        EXPECT_EQ(total, 200.0);
        ASSERT_EQ(run(codes, n, false, full, 200, 21), 0);
        EXPECT_EQ(snapshot(), first);
        // A different seed must change the result; otherwise the equality above would also hold if
        // the seed were ignored.
        ASSERT_EQ(run(codes, n, false, full, 200, 22), 0);
        EXPECT_NE(snapshot(), first);
    }
}

} // namespace
