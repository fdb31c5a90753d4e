// Quartet support of trees and quartet assembly: edge sums against a brute
// force count, the direct count on polytomies and partial trees, and each
// assembly method on quartets drawn from known trees.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_settings.h"
#include "tests/src/common/quartets/quartet_test_support.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/thread/thread_group.h"

namespace {

using quartet_test::newQuartetData;
using quartet_test::rfDistance;
using quartet_test::storeTreeQuartets;
using tree_test::build;
using tree_test::randomTree;

// Restores the QSearch settings a test changes.
struct QoptGuard {
    // Copies the global settings when the guard is made. The destructor puts them back on every
    // way out of the test, including the early return of a failed ASSERT, so that one test's
    // method or options do not reach the next.
    QuartetSettings saved = qopt;
    ~QoptGuard() { qopt = saved; }
};

// Brute force: the stored weight of the quartets whose split an edge of the
// tree shows.
double bruteSupport(QuartetData* qd, const Tree* tree) {
    const uint32_t n = qd->n;
    const auto splits = quartet_test::splitsOf(tree, n);
    double s = 0.0;
    // Keeping i > j > k > l visits each set of four taxa once; ten taxa give 210 sets.
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    // The results 0, 1 and 2 stand for ij|kl, ik|jl and il|jk, as the weights read
                    // below show. Any other result adds nothing, so an unresolved quartet does not
                    // count as support.
                    const int r = quartet_test::displayed(splits, i, j, k, l);
                    if (r == 0) s += getQuartetWt(qd->qwt, i, j, k, l);
                    if (r == 1) s += getQuartetWt(qd->qwt, i, k, j, l);
                    if (r == 2) s += getQuartetWt(qd->qwt, i, l, j, k);
                }
    return s;
}

void randomWeights(QuartetData* qd, RNGState* rng) {
    const uint32_t n = qd->n;
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    // Multiples of 0.25 are exact in binary, so sums taken in different orders
                    // agree to the last bit and the tests may compare them closely. Two of the
                    // three splits of each taxon set get a weight here; il|jk is left untouched.
                    setQuartetWt(qd->qwt, i, j, k, l, float(randomInteger(rng, 4)) * 0.25f);
                    setQuartetWt(qd->qwt, i, k, j, l, float(randomInteger(rng, 4)) * 0.25f);
                }
}

TEST(QuartetSupport, EdgeSumEqualsBruteForceAndDirectCount) {
    for (uint32_t seed : {3u, 11u, 29u}) {
        RNGState rng = initRNG(seed, 0, 0, 0);
        const uint32_t n = 10;
        auto qd = newQuartetData(n);
        randomWeights(qd.get(), &rng);
        // Support depends on the splits a tree shows and not on where it is rooted, so both forms
        // must match the same brute force count.
        for (bool rooted : {false, true}) {
            auto tree = tree_test::newTree(n);
            randomTree(tree.get(), n, rooted, &rng);
            double bad = 0.0;
            const double fast = fastCalcQuartetSupport(qd.get(), tree.get(), &bad);
            EXPECT_DOUBLE_EQ(fast, bruteSupport(qd.get(), tree.get())) << "seed " << seed;
            // Each stored weight is either shown by the tree or counted against it, so the two
            // parts add up to the total.
            EXPECT_DOUBLE_EQ(bad, qwtTotalWeight(qd->qwt) - fast);
            // The direct count is also called without a place for the contradicted weight, and is
            // allowed a small rounding difference.
            EXPECT_NEAR(directCalcQuartetSupport(qd.get(), tree.get(), nullptr), fast, 1e-4);
        }
    }
}

TEST(QuartetSupport, DirectCountOnPolytomiesPartialTreesAndZeroWeights) {
    auto qd = newQuartetData(6);
    setQuartetWt(qd->qwt, 0, 1, 2, 3, 2.0f); // resolved by the tree
    setQuartetWt(qd->qwt, 0, 2, 3, 4, 3.0f); // its taxa meet at the polytomy
    setQuartetWt(qd->qwt, 0, 4, 1, 5, 0.0f); // weight 0: neither
    setQuartetWt(qd->qwt, 0, 5, 1, 2, 1.0f); // contradicted
    auto tree = build("((0,1),2,3,(4,5))", 6, false);
    // Starts at a value no sum of weights can give, so a call that leaves it unwritten is noticed.
    double bad = -1.0;
    // The tree shows 01|23, worth 2. Against it count 02|34, whose paths meet at the central node,
    // and 05|12, which the pair 0, 1 contradicts: 3 + 1 = 4.
    EXPECT_DOUBLE_EQ(calcQuartetSupport(qd.get(), tree.get(), &bad), 2.0);
    EXPECT_DOUBLE_EQ(bad, 4.0);
    // A tree without taxon 5 counts only the quartets of its own taxa
    // (01|23 and 02|34, both shown).
    auto partial = build("((0,1),2,(3,4))", 6, false);
    // The support is now 2 + 3 = 5. The two quartets with taxon 5 are left out on both sides, so
    // the contradicted weight falls to 0 although 05|12 is still stored.
    EXPECT_DOUBLE_EQ(calcQuartetSupport(qd.get(), partial.get(), &bad), 5.0);
    EXPECT_DOUBLE_EQ(bad, 0.0);
}

struct MethodCase {
    int method;
    uint32_t n;
};

// Runs one check for each pair of method and taxon count listed in the instantiation below.
class AssemblyRecoversTree : public ::testing::TestWithParam<MethodCase> {};

// With the quartets of a known tree and no noise, each method has a perfect answer to find: the
// same tree, with no stored weight against it.
TEST_P(AssemblyRecoversTree, FromAllDisplayedQuartets) {
    QoptGuard guard;
    const MethodCase mc = GetParam();
    qopt.method = mc.method;
    for (uint32_t seed : {5u, 17u}) {
        // One generator serves the random tree, the stored quartets and the search in turn, so
        // changing the draws of an earlier step changes what the later ones see.
        RNGState rng = initRNG(seed, 0, 0, 0);
        auto truth = tree_test::newTree(mc.n);
        randomTree(truth.get(), mc.n, false, &rng);
        auto qd = newQuartetData(mc.n);
        storeTreeQuartets(qd.get(), truth.get(), 0.0, &rng);
        auto result = tree_test::newTree(mc.n);
        double bad = -1.0;
        ASSERT_EQ(runQuartetSearch(qd.get(), result.get(), nullptr, &rng, nullptr, 0, nullptr, false, 1,
                                   false, true, &bad),
                  0);
        // An empty text means that the tree's structure passed; it is checked apart from the
        // splits because a tree may show the right splits and still be badly linked.
        EXPECT_EQ(tree_test::validate(result.get(), mc.n), "");
        EXPECT_EQ(rfDistance(truth.get(), result.get(), mc.n), 0u)
            << quartetMethodName(mc.method) << " seed " << seed;
        EXPECT_DOUBLE_EQ(bad, 0.0);
    }
}

// Twelve taxa exercise repeated joining or dividing, while five leave just two inner edges and so
// reach the small cases of each method.
INSTANTIATE_TEST_SUITE_P(QuartetMethods, AssemblyRecoversTree,
                         ::testing::Values(MethodCase{kQMethodQFM, 12}, MethodCase{kQMethodWO, 12},
                                           MethodCase{kQMethodBS, 12}, MethodCase{kQMethodQJ, 12},
                                           MethodCase{kQMethodQFM, 5}, MethodCase{kQMethodWO, 5},
                                           MethodCase{kQMethodBS, 5}, MethodCase{kQMethodQJ, 5}));

TEST(QuartetAssembly, FourTaxaTiesGiveTheFirstResolution) {
    QoptGuard guard;
    auto qd = newQuartetData(4);
    // The three splits tie at weight 1 and 01|23 is stored last. Getting it back shows that the
    // tie is broken by the order of the resolutions and not by the order of storing.
    setQuartetWt(qd->qwt, 0, 2, 1, 3, 1.0f);
    setQuartetWt(qd->qwt, 0, 3, 1, 2, 1.0f);
    setQuartetWt(qd->qwt, 0, 1, 2, 3, 1.0f);
    auto tree = tree_test::newTree(4);
    double bad = -1.0;
    ASSERT_EQ(runQuartetSearch(qd.get(), tree.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1, false,
                               true, &bad),
              0);
    auto expected = build("((0,1),(2,3))", 4, false);
    EXPECT_EQ(rfDistance(expected.get(), tree.get(), 4), 0u);
    // The two splits that lose the tie are both against the tree, 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(bad, 2.0);
}

TEST(QuartetAssembly, NoInformationGivesStarsAndPolytomies) {
    QoptGuard guard;
    // Three taxa have no quartet at all, and seven have 35 sets of four without a stored weight.
    // Both must end as a star, which has no inner split, and still be a valid tree.
    for (uint32_t n : {3u, 7u}) {
        auto qd = newQuartetData(n);
        auto tree = tree_test::newTree(n);
        double bad = -1.0;
        ASSERT_EQ(runQuartetSearch(qd.get(), tree.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1,
                                   false, true, &bad),
                  0);
        EXPECT_TRUE(quartet_test::splitsOf(tree.get(), n).empty()) << n << " taxa";
        EXPECT_EQ(tree_test::validate(tree.get(), n), "");
    }
    // Quartets on {0..3} only: taxa 4..6 have no information and join a polytomy.
    auto qd = newQuartetData(7);
    setQuartetWt(qd->qwt, 0, 1, 2, 3, 1.0f);
    auto tree = tree_test::newTree(7);
    double bad = -1.0;
    ASSERT_EQ(runQuartetSearch(qd.get(), tree.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1, false,
                               true, &bad),
              0);
    // The one stored quartet has to be satisfied even though taxa 4 to 6 are unplaced. The shape
    // of the rest of the tree is left open.
    EXPECT_DOUBLE_EQ(bad, 0.0);
}

// Noisy data: every starting bipartition, one thread and four, and the two
// cluster lookups of Bryant-Steel give the results they must.
TEST(QuartetAssembly, QfmThreadsAndStartingBipartitions) {
    QoptGuard guard;
    RNGState rng = initRNG(41, 0, 0, 0);
    const uint32_t n = 16;
    auto truth = tree_test::newTree(n);
    randomTree(truth.get(), n, false, &rng);
    auto clean = newQuartetData(n);
    // The same tree gives two data sets: one without noise, where the right answer is known, and
    // one with noise 0.2, where the runs can only be compared with each other.
    storeTreeQuartets(clean.get(), truth.get(), 0.0, &rng);
    auto noisy = newQuartetData(n);
    storeTreeQuartets(noisy.get(), truth.get(), 0.2, &rng);
    qopt.method = kQMethodQFM;
    // On clean data the starting bipartition may change the path of the search but not its result,
    // so each choice must return the true tree.
    for (int ptn : {kQfmPtnReaz, kQfmPtnA, kQfmPtnB, kQfmPtnC}) {
        qopt.qfmPtn = ptn;
        auto tree = tree_test::newTree(n);
        double bad = -1.0;
        ASSERT_EQ(runQuartetSearch(clean.get(), tree.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1,
                                   false, true, &bad),
                  0);
        EXPECT_EQ(rfDistance(truth.get(), tree.get(), n), 0u) << "start " << ptn;
    }
    qopt.qfmPtn = kQfmPtnA;
    // Sixteen taxa are a small problem, so the thresholds go to 0 to make the threaded code run at
    // all. They are not part of qopt and the guard does not restore them, which is why they are
    // set back by hand below.
    setQfmParallelThresholds(0, 0); // every pass and every update on the threads
    auto one = tree_test::newTree(n), four = tree_test::newTree(n);
    double bad1 = 0, bad4 = 0;
    ASSERT_EQ(runQuartetSearch(noisy.get(), one.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1, false,
                               true, &bad1),
              0);
    // Differs from the run before in the ninth argument, the thread count. Tree and score must be
    // the same, so the way the work is divided must not affect ties or sums.
    ASSERT_EQ(runQuartetSearch(noisy.get(), four.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 4,
                               false, true, &bad4),
              0);
    setQfmParallelThresholds(size_t(1) << 18, 1u << 14);
    EXPECT_EQ(rfDistance(one.get(), four.get(), n), 0u);
    EXPECT_DOUBLE_EQ(bad1, bad4);
    qopt.method = kQMethodBS;
    auto hashed = tree_test::newTree(n), searched = tree_test::newTree(n);
    // The setting selects how clusters are looked up, 1 for hashing and 0 for searching. That may
    // change the speed but not the tree.
    qopt.bsHash = 1;
    ASSERT_EQ(runQuartetSearch(noisy.get(), hashed.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1,
                               false, true, &bad1),
              0);
    qopt.bsHash = 0;
    ASSERT_EQ(runQuartetSearch(noisy.get(), searched.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1,
                               false, true, &bad4),
              0);
    EXPECT_EQ(rfDistance(hashed.get(), searched.get(), n), 0u);
}

// The splits of a tree as text, one "0/1" string per split, in order.
std::string splitsText(const Tree* tree, uint32_t n) {
    // Each string has one character per taxon, starting with taxon 0. In 00000000100001 taxa 8 and
    // 13 stand against the rest. The text makes a whole tree comparable in one step and readable
    // when a test fails.
    std::string out;
    for (const auto& side : quartet_test::splitsOf(tree, n)) {
        if (!out.empty()) out += ' ';
        for (bool b : side)
            out += b ? '1' : '0';
    }
    return out;
}

// Bryant-Steel on quartets of which many disagree (many candidate clusters
// and decompositions) gives the trees and scores that its search over every
// pair of clusters gave, with both cluster lookups.
TEST(QuartetAssembly, BryantSteelOnDisagreeingQuartets) {
    QoptGuard guard;
    qopt.method = kQMethodBS;
    // When weights is true the quartets get random weights and noise is not used. The splits and
    // the score are fixed expected results, so a change in tie-breaking shows up here even if the
    // new tree scores equally well.
    struct Case {
        uint32_t n, seed;
        double noise;
        bool weights;
        const char* splits;
        double bad;
    };
    // The lists hold 11, 17 and 15 splits, n - 3 each, so all three expected trees are fully
    // resolved.
    const Case cases[] = {
        {14, 3, 0.15, false,
         "00000000100001 00000010010000 00001001000000 00001101000000 00001111010000 00001111010100 "
         "00010000100001 01100000000000 01110000100001 01111111110101 01111111110111",
         103},
        {20, 8, 0.25, false,
         "00000000000100000001 00000000000100001001 00000001010000000000 00100000000000000010 "
         "00100000000010000010 00100000000010000110 00100001010010000110 00100001011010000110 "
         "01000100000000000000 01000100100000000000 01000110100000000000 01100111111010000110 "
         "01100111111011000110 01101111111011000110 01101111111111001111 01111111111111001111 "
         "01111111111111011111",
         825},
        {18, 12, 0.0, true,
         "000000000000001001 000000000000001011 000000000000001111 000000000000011111 000000000010011111 "
         "000000000010111111 000000000011111111 000000000111111111 000000001111111111 000000011111111111 "
         "000001011111111111 000011011111111111 000011111111111111 001011111111111111 001111111111111111",
         1149.25},
    };
    for (const Case& c : cases) {
        RNGState rng = initRNG(c.seed, 0, 0, 0);
        auto truth = tree_test::newTree(c.n);
        // The tree is drawn even in the case that does not store its quartets. Its draws advance
        // the generator, so skipping it there would change the random weights and with them the
        // expected tree.
        randomTree(truth.get(), c.n, false, &rng);
        auto qd = newQuartetData(c.n);
        if (c.weights)
            randomWeights(qd.get(), &rng);
        else
            storeTreeQuartets(qd.get(), truth.get(), c.noise, &rng);
        // Both lookups work on the same stored quartets, so the first search must leave the data
        // as it found it.
        for (int hash : {1, 0}) {
            qopt.bsHash = hash != 0;
            auto tree = tree_test::newTree(c.n);
            double bad = -1.0;
            ASSERT_EQ(runQuartetSearch(qd.get(), tree.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1,
                                       false, true, &bad),
                      0);
            EXPECT_EQ(splitsText(tree.get(), c.n), c.splits) << c.n << " taxa, seed " << c.seed;
            EXPECT_DOUBLE_EQ(bad, c.bad) << c.n << " taxa, seed " << c.seed;
        }
    }
}

TEST(QuartetAssembly, WoDynamicIgnoresRepsAndSeedAndQjKeepsWeights) {
    QoptGuard guard;
    RNGState rng = initRNG(7, 0, 0, 0);
    const uint32_t n = 11;
    auto truth = tree_test::newTree(n);
    randomTree(truth.get(), n, false, &rng);
    auto qd = newQuartetData(n);
    storeTreeQuartets(qd.get(), truth.get(), 0.25, &rng);
    qopt.method = kQMethodWO;
    qopt.woAddSeq = kWoAddDynamic;
    auto a = tree_test::newTree(n), b = tree_test::newTree(n);
    double bad = 0;
    qopt.nreps = 1;
    // The two runs differ in both seed and number of replicates, 1 and 50. The dynamic order must
    // use neither, so the trees have to be equal.
    RNGState r1 = initRNG(1, 0, 0, 0), r2 = initRNG(99, 0, 0, 0);
    ASSERT_EQ(
        runQuartetSearch(qd.get(), a.get(), nullptr, &r1, nullptr, 0, nullptr, false, 1, false, true, &bad),
        0);
    qopt.nreps = 50;
    ASSERT_EQ(
        runQuartetSearch(qd.get(), b.get(), nullptr, &r2, nullptr, 0, nullptr, false, 1, false, true, &bad),
        0);
    EXPECT_EQ(rfDistance(a.get(), b.get(), n), 0u);
    // Random orders keep the best of their replicates: never worse than one.
    qopt.woAddSeq = kWoAddRandom;
    double badOne = 0, badMany = 0;
    qopt.nreps = 1;
    r1 = initRNG(5, 0, 0, 0);
    ASSERT_EQ(runQuartetSearch(qd.get(), a.get(), nullptr, &r1, nullptr, 0, nullptr, false, 1, false, true,
                               &badOne),
              0);
    qopt.nreps = 20;
    // The generator has moved on during the single run. Seeding it again with 5 gives the twenty
    // replicates the same start, so the first of them can repeat the single run and the best of
    // them cannot be worse.
    r1 = initRNG(5, 0, 0, 0);
    ASSERT_EQ(runQuartetSearch(qd.get(), b.get(), nullptr, &r1, nullptr, 0, nullptr, false, 1, false, true,
                               &badMany),
              0);
    EXPECT_LE(badMany, badOne);
    // QJ works on a copy of the weights.
    std::vector<WQuartet> before, after;
    // Lists the stored quartets before the QJ run, to compare them one by one with the list taken
    // after it.
    ASSERT_TRUE(listStoredQuartets(qd->qwt, &before));
    qopt.method = kQMethodQJ;
    ASSERT_EQ(runQuartetSearch(qd.get(), a.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1, false,
                               true, &bad),
              0);
    ASSERT_TRUE(listStoredQuartets(qd->qwt, &after));
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i].w, after[i].w);
}

TEST(QuartetAssembly, LocalSearchNeverWorsensTheScore) {
    QoptGuard guard;
    RNGState rng = initRNG(13, 0, 0, 0);
    const uint32_t n = 12;
    auto truth = tree_test::newTree(n);
    randomTree(truth.get(), n, false, &rng);
    auto qd = newQuartetData(n);
    storeTreeQuartets(qd.get(), truth.get(), 0.3, &rng);
    qopt.method = kQMethodQJ;
    // kQLocalNone has to come first, because its score is the bound for the other two kinds.
    for (int kind : {kQLocalNone, kQLocalNNI, kQLocalSPR}) {
        qopt.localSearch = kind;
        auto tree = tree_test::newTree(n);
        double bad = 0;
        ASSERT_EQ(runQuartetSearch(qd.get(), tree.get(), nullptr, nullptr, nullptr, 0, nullptr, false, 1,
                                   false, true, &bad),
                  0);
        double check = 0;
        // Counts the contradicted weight of the finished tree afresh. A local search that kept its
        // score by adding up changes would show any drift here.
        calcQuartetSupport(qd.get(), tree.get(), &check);
        EXPECT_NEAR(bad, check, 1e-6) << "local search " << kind;
        // Declared inside the loop body, so it is static to keep the score of the first round for
        // the later ones.
        static double none = 0;
        if (kind == kQLocalNone)
            none = bad;
        else
            EXPECT_LE(bad, none);
    }
}

// nthreads=auto: one QFM thread below four physical processors, else half
// of them; a number is used as given.
TEST(QuartetAssembly, AutomaticThreadCount) {
    // Each pair is processors and threads. The half is rounded down, so 9 processors give 4
    // threads, and 3 stay at 1.
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {9, 4}, {16, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(autoQuartetThreadCount(c[0]), c[1]) << c[0] << " processors";
    EXPECT_EQ(qfmThreadCount(3), 3);
    // Zero stands for the automatic choice and must follow the processors of the machine the test
    // runs on.
    EXPECT_EQ(qfmThreadCount(0), autoQuartetThreadCount(numPhysicalCPUsAvailable()));
}

TEST(QuartetQmc, FolderIsQuotedForTheShell) {
    char out[256];
    // A single quote cannot be escaped inside single quotes, so it is written as '\'': close the
    // quotes, add an escaped quote and open them again. The blank and the semicolon stay plain
    // text inside the quotes.
    ASSERT_TRUE(buildQmcCommand("qmc", "/tmp/my q'1;rm -rf x", true, out, sizeof out));
    EXPECT_STREQ(out, "cd '/tmp/my q'\\''1;rm -rf x' && qmc qrtt=vorndata.txt otre=qmctree.txt weights=on");
    ASSERT_TRUE(buildQmcCommand("/opt/qmc/bin/qmc", "/tmp/v", false, out, sizeof out));
    EXPECT_STREQ(out, "cd '/tmp/v' && /opt/qmc/bin/qmc qrtt=vorndata.txt otre=qmctree.txt");
    // Sixteen bytes cannot hold the command. The call must report that and not let a shortened
    // command through.
    EXPECT_FALSE(buildQmcCommand("qmc", "/tmp/v", false, out, 16));
}

TEST(QuartetQmc, ReadsTheTreeItWrites) {
    AsmTree g;
    // Labels count from 1 in the text and from 0 in the tree. The branch lengths and the label 1.0
    // of an inner node are passed over, and the fork at the top adds no split of its own, so the
    // result is 01|234 and 34|012.
    ASSERT_TRUE(parseQmcTree("((1:0.5,2),(3,(4,5)1.0:2));\n", 5, &g));
    auto tree = tree_test::newTree(5);
    ASSERT_EQ(loadAsmTree(tree.get(), g), 0);
    auto expected = build("((0,1),2,(3,4))", 5, false);
    EXPECT_EQ(rfDistance(expected.get(), tree.get(), 5), 0u);
    // In order: taxon 5 is missing, 6 is out of range, 4 comes twice, x4 is not a number, and the
    // last parenthesis is not closed.
    for (const char* bad : {"((1,2),(3,4));", "((1,2),(3,4,6),5);", "((1,2),(3,4,4),5);", "((1,2),(3,x4),5);",
                            "((1,2),(3,4),5;"})
        EXPECT_FALSE(parseQmcTree(bad, 5, &g)) << bad;
}

} // namespace
