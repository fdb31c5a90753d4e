// Generated trees: the counts of all trees against the known sequences, the
// enumeration (every tree once), the equiprobable generator's topology
// frequencies, and permuted tip labels.
#include "tests/src/common/trees/main_buffer_fixture.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/common/trees/splits.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_generation.h"
#include "zek/base/random.h"
#include "zek/base/vector.h"

namespace {

using main_buffer_test::MainBufferTest;

TEST(AllTreesCount, MatchesTheKnownSequences) {
    // Unrooted binary trees on n leaves: (2n-5)!! (OEIS A001147 shifted);
    // all unrooted trees with polytomies: OEIS A000311 at n-1.
    const double binary[] = {3, 15, 105, 945, 10395, 135135, 2027025};
    const double all[] = {4, 26, 236, 2752, 39208, 660032, 12818912};
    for (uint32_t n = 4; n <= 10; n++) {
        EXPECT_EQ(countAllTrees(n, false), binary[n - 4]) << n;
        EXPECT_EQ(countAllTrees(n, true), all[n - 4]) << n;
    }
    // Rooted trees of n taxa are unrooted trees of n + 1 leaves: 4 rooted taxa 15.
    EXPECT_EQ(countAllTrees(4 + 1, false), 15);
    EXPECT_EQ(countAllTrees(3, true), 1);
    EXPECT_EQ(countAllTrees(11, true), 282137824.0);
    EXPECT_GT(countAllTrees(12, true), 2147483646.0); // refused for 12 taxa
    EXPECT_LT(countAllTrees(12, false), 2147483646.0);
}

// The topology of a tree as its sorted group members.
std::string topologyKey(Tree* tree, uint32_t n) {
    SplitsList* list = createSplitsList(8, n, false);
    makeSplitsListFromTree(tree, list);
    std::vector<std::string> groups;
    for (uint32_t i = 0; i < numSplitsInList(list); i++) {
        std::string g;
        for (uint32_t k = 0; k < n; k++)
            g += testBit(getSplitFromList(list, i), k) ? '1' : '0';
        groups.push_back(g);
    }
    destroySplitsList(list);
    std::sort(groups.begin(), groups.end());
    std::string key;
    for (const std::string& g : groups)
        key += g + " ";
    return key;
}

TEST_F(MainBufferTest, AllTreesAreStoredOnceEach) {
    struct Case {
        bool rooted, nonbinary;
        uint32_t count;
    };
    treeInfo.maxtrees = 300;
    for (const Case c :
         {Case{false, false, 15}, Case{false, true, 26}, Case{true, false, 105}, Case{true, true, 236}}) {
        treeGen.rooted = c.rooted;
        treeGen.nonbinary = c.nonbinary;
        ASSERT_EQ(makeAllTrees(false, data(), nullptr), 0);
        ASSERT_EQ(trees(), c.count);
        std::set<std::string> seen;
        auto t = tree_test::newTree(5);
        for (uint32_t i = 1; i <= trees(); i++) {
            ASSERT_EQ(getTree(nullptr, i, t.get()), 0);
            seen.insert(topologyKey(t.get(), 5));
        }
        EXPECT_EQ(seen.size(), c.count) << c.rooted << c.nonbinary;
    }
    treeGen.rooted = false;
    treeGen.nonbinary = false;
}

// Chi-square statistic of the topology counts of `draws` trees against equal
// frequencies over `topologies` classes.  With yule set the trees come from
// a wrong generator for this purpose: each new tip splits a tip drawn
// uniformly, which favours balanced rooted trees.
double chiSquare(bool rooted, bool yule, uint32_t topologies, uint32_t draws) {
    RNGState rng = initRNG(20261214, 0, 0, 0);
    auto t = tree_test::newTree(5);
    std::map<std::string, uint32_t> counts;
    for (uint32_t k = 0; k < draws; k++) {
        if (yule) {
            std::string text = "(A,B)";
            for (uint32_t i = 2; i < 5; i++) {
                const std::string old(1, char('A' + randomInteger(&rng, i)));
                const std::string tip(1, char('A' + i));
                text.replace(text.find(old), 1, "(" + old + "," + tip + ")");
            }
            tree_test::buildInto(t.get(), text, true);
        } else {
            makeRandomEqProbTree(t.get(), 5, rooted, &rng);
        }
        counts[topologyKey(t.get(), 5)]++;
    }
    EXPECT_TRUE(yule || counts.size() == topologies) << counts.size();
    const double expected = double(draws) / topologies;
    double chi = double(topologies - counts.size()) * expected; // classes never drawn
    for (const auto& [key, c] : counts)
        chi += (c - expected) * (c - expected) / expected;
    return chi;
}

TEST(RandomTrees, EquiprobableTopologiesPassAChiSquareTest) {
    // Critical values at p = 0.001 (scipy 1.10.1 chi2.ppf(0.999, df)):
    // df 14: 36.123, df 104: 154.314.
    EXPECT_LT(chiSquare(false, false, 15, 15000), 36.123);
    EXPECT_LT(chiSquare(true, false, 105, 21000), 154.314);
    // The bound catches a generator that is not equiprobable.
    EXPECT_GT(chiSquare(true, true, 105, 21000), 154.314);
}

TEST(RandomTrees, PermutedTipsKeepTheShape) {
    auto t = tree_test::build("(A,(B,(C,(D,E))))", 5, false);
    const uint32_t perm[] = {2, 0, 1, 4, 3};
    permuteTreeTips(t.get(), perm);
    EXPECT_EQ(tree_test::validate(t.get(), 5), "");
    EXPECT_EQ(tree_test::describe(t.get()), "(C,A,(B,(E,D)))"); // was (A,B,(C,(D,E)))
}

} // namespace

namespace {

double depthOf(const TreeNode* v) {
    double d = 0;
    for (; v->anc != nullptr && v->anc->anc != nullptr; v = v->anc)
        d += v->brlen;
    return d;
}

TEST(ClockTrees, EveryTipLiesAtDistanceOneFromTheRoot) {
    struct Case {
        bool birthDeath;
        double lambda, mu, rho;
    };
    for (const Case c : {Case{false, 1, 0, 1}, Case{true, 2, 0.5, 0.8}, Case{true, 1, 1, 1}}) {
        RNGState rng = initRNG(99, 0, 0, 0);
        for (uint32_t n : {2u, 3u, 9u}) {
            auto t = tree_test::newTree(n);
            std::vector<double> times(n);
            for (int k = 0; k < 20; k++) {
                t->root = nullptr;
                simulateYuleTree(t.get(), n, c.birthDeath, &rng, c.lambda, c.mu, c.rho, 1.0, times.data());
                EXPECT_EQ(tree_test::validate(t.get(), n), "");
                EXPECT_TRUE(t->flags & TREE_ROOTED);
                for (uint32_t i = 0; i < n; i++) {
                    EXPECT_NEAR(depthOf(&t->tips[i]), 1.0, 1e-12) << n << " " << c.birthDeath;
                    EXPECT_GE(t->tips[i].brlen, 0.0);
                }
            }
        }
    }
}

} // namespace
