// The tree-to-tree distances: Robinson-Foulds, matching, ABC,
// Kuhner-Felsenstein and path length, on small worked cases, on random trees,
// and against a peer on real trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/consensus/tree_distances.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/base/random.h"
#include "test_paths.h"

namespace {

using tree_test::build;
using tree_test::TreePtr;

struct ListDeleter {
    void operator()(SplitsList* l) const { destroySplitsList(l); }
};
using ListPtr = std::unique_ptr<SplitsList, ListDeleter>;

ListPtr splitsOf(Tree* t, uint32_t n, bool rooted) {
    ListPtr l(createSplitsList(n, n, false));
    makeNormalisedSplits(t, l.get(), n, rooted);
    return l;
}

uint32_t rf(Tree* a, Tree* b, uint32_t n, bool rooted, uint32_t* fp = nullptr, uint32_t* fn = nullptr) {
    ListPtr l = splitsOf(a, n, rooted);
    return robinsonFouldsDist(l.get(), b, n, rooted, fp, fn);
}

int32_t matching(Tree* a, Tree* b, uint32_t n, bool rooted) {
    ListPtr l = splitsOf(a, n, rooted);
    ListPtr scratch(createSplitsList(n, n, false));
    LAPMatching* work = createLAPMatching(n);
    const int32_t d = matchingDist(l.get(), scratch.get(), b, n, rooted, work);
    destroyLAPMatching(work);
    return d;
}

uint32_t abc(Tree* a, Tree* b, uint32_t n, bool rooted) {
    ListPtr la = splitsOf(a, n, rooted);
    ListPtr lb = splitsOf(b, n, rooted);
    return abcDist(a, la.get(), b, lb.get(), n);
}

// A caterpillar of n numbered tips: (0,(1,(2,...))).
std::string caterpillar(uint32_t n, uint32_t from = 0) {
    if (from + 1 == n) return std::to_string(from);
    return "(" + std::to_string(from) + "," + caterpillar(n, from + 1) + ")";
}

// Unrooted trees are compared as bipartitions whatever tip they hang from,
// and the complement of a split is recognised for every taxon count, not
// only for multiples of 64.
TEST(TreeDistances, UnrootedSplitsDoNotDependOnTheStoredRootOrTheTaxonCount) {
    for (uint32_t n : {6u, 63u, 64u, 65u, 130u}) {
        RNGState rng = initRNG(uint32_t(900 + n), 0, 0, 0);
        TreePtr a = tree_test::newTree(n);
        TreePtr b = tree_test::newTree(n);
        tree_test::randomTree(a.get(), n, false, &rng);
        tree_test::randomTree(b.get(), n, false, &rng);
        const uint32_t before = rf(a.get(), b.get(), n, false);
        // The same trees hanging from other tips.
        TreePtr a2 = tree_test::newTree(n);
        copyTree(a.get(), a2.get());
        rerootTree(a2.get(), a2->tips + (n - 1), 1);
        setTraversalSeq(a2.get());
        EXPECT_EQ(rf(a.get(), a2.get(), n, false), 0u) << n;
        EXPECT_EQ(rf(a2.get(), a.get(), n, false), 0u) << n;
        TreePtr b2 = tree_test::newTree(n);
        copyTree(b.get(), b2.get());
        rerootTree(b2.get(), b2->tips + n / 2, 1);
        setTraversalSeq(b2.get());
        EXPECT_EQ(rf(a2.get(), b2.get(), n, false), before) << n;
        EXPECT_EQ(matching(a2.get(), b2.get(), n, false), matching(a.get(), b.get(), n, false)) << n;
        EXPECT_EQ(abc(a2.get(), b2.get(), n, false), abc(a.get(), b.get(), n, false)) << n;
    }
}

// Rooted trees keep clusters apart from their complements: a cluster of one
// tree and its complement in the other are not one split, at 64 taxa too.
TEST(TreeDistances, RootedClustersAreNotMatchedWithTheirComplements) {
    for (uint32_t n : {8u, 64u, 65u}) {
        std::string rest;
        for (uint32_t k = 3; k < n; k++)
            rest += "," + std::to_string(k);
        // Clusters {0,1} and {0,1,2} against {3..n-1}.
        TreePtr a = build("(((0,1),2)" + rest + ")", n, true);
        TreePtr b = build("(0,1,2,(" + rest.substr(1) + "))", n, true);
        uint32_t fp = 0, fn = 0;
        EXPECT_EQ(rf(a.get(), b.get(), n, true, &fp, &fn), 3u) << n;
        EXPECT_EQ(fp, 1u);
        EXPECT_EQ(fn, 2u);
    }
}

TEST(TreeDistances, SplitMeasuresOnSmallCases) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t n;
        bool rooted;
        uint32_t rf, fp, fn;
        int32_t matching;
        uint32_t abc;
    };
    const Case cases[] = {
        // Identical trees.
        {"((A,B),(C,D),(E,F))", "((B,A),(E,F),(D,C))", 6, false, 0, 0, 0, 0, 0},
        // Four taxa, different splits: matching pairs them at cost 2; each
        // split needs two steps on the other tree.
        {"((A,B),(C,D))", "((A,C),(B,D))", 4, false, 2, 1, 1, 2, 2},
        // A star against a resolved tree: every split unmatched at the size
        // of its smaller side; ABC counts min(k, n-k) - 1 extra steps on the
        // star in one direction only.
        {"(A,B,C,D,E,F)", "((A,B),((C,D),E),F)", 6, false, 3, 3, 0, 2 + 2 + 3, 1 + 1 + 2},
        {"((A,B),((C,D),E),F)", "(A,B,C,D,E,F)", 6, false, 3, 0, 3, 2 + 2 + 3, 1 + 1 + 2},
        // Rooted clusters; CDE and ABC are one taxon apart as splits.
        {"((A,B),(C,(D,E)))", "(((A,B),C),(D,E))", 5, true, 2, 1, 1, 1, 2},
    };
    for (const Case& c : cases) {
        TreePtr a = build(c.a, c.n, c.rooted);
        TreePtr b = build(c.b, c.n, c.rooted);
        uint32_t fp = 9, fn = 9;
        // fp counts the second tree's splits missing from the first.
        EXPECT_EQ(rf(a.get(), b.get(), c.n, c.rooted, &fp, &fn), c.rf) << c.a << " " << c.b;
        EXPECT_EQ(fp, c.fp) << c.a << " " << c.b;
        EXPECT_EQ(fn, c.fn) << c.a << " " << c.b;
        EXPECT_EQ(matching(a.get(), b.get(), c.n, c.rooted), c.matching) << c.a << " " << c.b;
        EXPECT_EQ(abc(a.get(), b.get(), c.n, c.rooted), c.abc) << c.a << " " << c.b;
    }
}

// A polytomy takes the majority state: children {1}, {1}, {0} give {1}
// and one step.
TEST(TreeDistances, AbcPolytomyTakesTheMajorityState) {
    TreePtr t = build("((A,B,C),(D,E))", 5, true);
    ListPtr chars(createSplitsList(2, 5, false));
    uint64_t s[1] = {0x3}; // {A,B}: below the polytomy A=1, B=1, C=0
    appendSplitToList(chars.get(), s);
    // Two steps (C at the polytomy, then {1} against {0} of (D,E) at the
    // root), one more than a two-state character needs.
    EXPECT_EQ(abcDistOneWay(t.get(), chars.get(), 5), 1u);
}

// Matching: the assignment solver against all permutations.
TEST(TreeDistances, AssignmentIsOptimal) {
    RNGState rng = initRNG(77, 0, 0, 0);
    for (uint32_t dim = 1; dim <= 7; dim++) {
        std::vector<int32_t> cost(size_t(dim) * dim);
        std::vector<int32_t*> rows(dim);
        for (uint32_t i = 0; i < dim; i++)
            rows[i] = cost.data() + size_t(i) * dim;
        for (int32_t& c : cost)
            c = int32_t(randomInteger(&rng, 20));
        std::vector<int32_t> perm(dim);
        for (uint32_t i = 0; i < dim; i++)
            perm[i] = int32_t(i);
        int64_t best = INT64_MAX;
        do {
            int64_t s = 0;
            for (uint32_t i = 0; i < dim; i++)
                s += rows[i][perm[i]];
            best = std::min(best, s);
        } while (std::next_permutation(perm.begin(), perm.end()));
        LAPMatching* work = createLAPMatching(dim);
        std::vector<int32_t> colOfRow(dim), rowOfCol(dim);
        EXPECT_EQ(lap(dim, rows.data(), colOfRow.data(), rowOfCol.data(), work), best) << dim;
        for (uint32_t i = 0; i < dim; i++)
            EXPECT_EQ(rowOfCol[uint32_t(colOfRow[i])], int32_t(i));
        destroyLAPMatching(work);
    }
}

TEST(TreeDistances, KuhnerFelsensteinExamples) {
    struct Case {
        const char* a;
        const char* b;
        uint32_t n;
        bool rooted;
        double squared, absolute;
    };
    const Case cases[] = {
        {"((A:1,B:2):0.5,(C:1,D:1):0.25)", "((A:1,B:2):0.5,(C:1,D:1):0.25)", 4, true, 0, 0},
        // One edge differs by 0.5.
        {"((A:1,B:2):0.5,(C:1,D:1):0.25,E:1)", "((A:1,B:2):0.5,(C:1,D:1.5):0.25,E:1)", 5, false, 0.25, 0.5},
        // No shared internal split: every internal length counts squared,
        // terminal branches by their differences.
        {"((A:1,B:1):2,(C:1,D:1):3,E:1)", "((A:1,C:1):4,(B:1,D:2):5,E:1)", 5, false, 4 + 9 + 16 + 25 + 1,
         2 + 3 + 4 + 5 + 1},
        // Rooted trees: the root's two clusters are two splits.
        {"((A:1,B:1):2,(C:1,D:1):3)", "((A:1,B:1):1,(C:1,D:1):3)", 4, true, 1, 1},
    };
    for (const Case& c : cases) {
        TreePtr a = build(c.a, c.n, c.rooted, false);
        TreePtr b = build(c.b, c.n, c.rooted, false);
        EXPECT_NEAR(calcOneKFDistance(nullptr, a.get(), b.get(), false), c.squared, 1e-12)
            << c.a << " " << c.b;
        TreePtr b2 = build(c.b, c.n, c.rooted, false);
        EXPECT_NEAR(calcOneKFDistance(nullptr, a.get(), b2.get(), true), c.absolute, 1e-12)
            << c.a << " " << c.b;
    }
}

// Path length: equal trees give 0, a tip branch longer by d gives (n-1)d^2,
// and the three methods agree on random trees of 4 to 500 taxa.
TEST(TreeDistances, PathLengthExamplesAndTheThreeMethodsAgree) {
    TreePtr a = build("((A:1,B:2):0.5,(C:1,D:1):0.25,E:3)", 5, false);
    TreePtr b = build("((A:1,B:2):0.5,(C:1,D:1):0.25,E:3)", 5, false);
    TreePtr c = build("((A:1,B:2):0.5,(C:1,D:1.5):0.25,E:3)", 5, false);
    for (int alg = 0; alg < 3; alg++) {
        EXPECT_NEAR(pathLengthDistance(a.get(), b.get(), 5, alg), 0, 1e-12) << alg;
        EXPECT_NEAR(pathLengthDistance(a.get(), c.get(), 5, alg), 4 * 0.25, 1e-12) << alg;
    }
    RNGState rng = initRNG(2024, 0, 0, 0);
    for (uint32_t n : {4u, 5u, 9u, 33u, 100u, 257u, 500u}) {
        TreePtr x = tree_test::newTree(n);
        TreePtr y = tree_test::newTree(n);
        tree_test::randomTree(x.get(), n, false, &rng);
        tree_test::randomTree(y.get(), n, false, &rng);
        for (Tree* t : {x.get(), y.get()}) {
            setTraversalSeq(t);
            for (TreeNode* v = t->root->next; v != nullptr; v = v->next)
                v->brlen = randomInteger(&rng, 1000) / 100.0;
        }
        const double d0 = pathLengthDistance(x.get(), y.get(), n, 0);
        const double d1 = pathLengthDistance(x.get(), y.get(), n, 1);
        const double d2 = pathLengthDistance(x.get(), y.get(), n, 2);
        EXPECT_GT(d0, 0) << n;
        EXPECT_NEAR(d1, d0, 1e-9 * d0) << n;
        EXPECT_NEAR(d2, d0, 1e-9 * d0) << n;
    }
}

// The decomposition method against one path query per pair on the shapes
// that stress it: caterpillars (a contracted tree as deep as the tree),
// balanced trees, a tree against itself with one tip branch changed
// ((n - 1) d^2), and the pairs it leaves to the walks from each taxon
// (polytomies, trees hanging from different tips).
TEST(TreeDistances, DecompositionMethodOnCaterpillarsBalancedTreesAndTheCasesItLeavesToTheWalks) {
    RNGState rng = initRNG(77, 0, 0, 0);
    auto lengths = [&rng](Tree* t) {
        setTraversalSeq(t);
        for (TreeNode* v = t->root->next; v != nullptr; v = v->next)
            v->brlen = 0.01 + randomInteger(&rng, 1000) / 100.0;
    };
    // The method takes |pA|^2 + |pB|^2 - 2 <pA, pB>, exact but for rounding
    // relative to the norms; |p|^2 is the distance to the tree with every
    // length 0.
    auto tolerance = [](Tree* a, Tree* b, uint32_t n, double d) {
        double norms = 0;
        for (Tree* t : {a, b}) {
            TreePtr zero = tree_test::newTree(n);
            copyTree(t, zero.get());
            for (uint32_t i = 0; i < zero->numNodes; ++i)
                zero->nodes[i].brlen = 0;
            norms += pathLengthDistance(t, zero.get(), n, 0);
        }
        return 1e-12 * norms + 1e-9 * d;
    };
    auto balanced = [](uint32_t lo, uint32_t hi, auto& self) -> std::string {
        if (lo + 1 == hi) return std::to_string(lo);
        const uint32_t mid = (lo + hi) / 2;
        return "(" + self(lo, mid, self) + "," + self(mid, hi, self) + ")";
    };
    for (uint32_t n : {3u, 4u, 6u, 31u, 128u, 301u}) {
        SCOPED_TRACE(n);
        TreePtr cat = build(caterpillar(n), n, false);
        TreePtr bal = build(balanced(0, n, balanced), n, false);
        TreePtr rnd = tree_test::newTree(n);
        tree_test::randomTree(rnd.get(), n, false, &rng);
        for (Tree* t : {cat.get(), bal.get(), rnd.get()})
            lengths(t);
        for (Tree* a : {cat.get(), bal.get(), rnd.get()})
            for (Tree* b : {cat.get(), bal.get(), rnd.get()}) {
                const double d0 = pathLengthDistance(a, b, n, 0);
                EXPECT_NEAR(pathLengthDistance(a, b, n, 2), d0, tolerance(a, b, n, d0));
            }
        // One tip branch longer by 0.5 in a copy of the random tree.
        TreePtr copy = tree_test::newTree(n);
        copyTree(rnd.get(), copy.get());
        copy->tips[n / 2].brlen += 0.5;
        EXPECT_NEAR(pathLengthDistance(rnd.get(), copy.get(), n, 2), (n - 1) * 0.25,
                    tolerance(rnd.get(), copy.get(), n, 0));
        if (n < 6) continue;
        // A polytomy, and a tree held at another tip.
        TreePtr poly = tree_test::newTree(n);
        copyTree(rnd.get(), poly.get());
        setTraversalSeq(poly.get());
        for (TreeNode* v = poly->root->firstChild->firstChild; v != nullptr; v = v->next)
            if (v->firstChild != nullptr && v->anc != poly->root) {
                contractInternalEdge(poly.get(), v);
                break;
            }
        TreePtr moved = tree_test::newTree(n);
        copyTree(bal.get(), moved.get());
        rerootTree(moved.get(), moved->tips + 3, 1);
        setTraversalSeq(moved.get());
        for (Tree* a : {poly.get(), moved.get()}) {
            const double d0 = pathLengthDistance(a, cat.get(), n, 0);
            EXPECT_NEAR(pathLengthDistance(a, cat.get(), n, 2), d0, 1e-9 * d0);
            EXPECT_NEAR(pathLengthDistance(cat.get(), a, n, 2), d0, 1e-9 * d0);
        }
    }
}

// Real trees against the peers (values recorded in the data file with the
// peers' versions): RF against phangorn and DendroPy, the matching distance
// against an assignment solved by SciPy, squared path length and squared KF
// against phangorn, over all ordered pairs.
TEST(TreeDistances, AgreeWithPeerOnNeighborJoiningTrees) {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/trees/nj_boot12_peer.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> trees;
    std::vector<std::vector<double>> rfPeer, rfDendroPy, matchPeer, pd2, kf2;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "T") {
            std::string t;
            f >> t;
            trees.push_back(t);
            continue;
        }
        std::vector<double> row;
        double v;
        while (f >> v)
            row.push_back(v);
        if (tag == "RF") rfPeer.push_back(row);
        if (tag == "RFD") rfDendroPy.push_back(row);
        if (tag == "MATCH") matchPeer.push_back(row);
        if (tag == "PD2") pd2.push_back(row);
        if (tag == "KF2") kf2.push_back(row);
    }
    const uint32_t n = 17;
    ASSERT_EQ(trees.size(), 12u);
    ASSERT_EQ(rfDendroPy.size(), 12u);
    ASSERT_EQ(matchPeer.size(), 12u);
    for (size_t i = 0; i < trees.size(); i++)
        for (size_t j = 0; j < trees.size(); j++) {
            if (i == j) continue;
            TreePtr a = build(trees[i], n, false);
            TreePtr b = build(trees[j], n, false);
            EXPECT_EQ(rf(a.get(), b.get(), n, false), uint32_t(rfPeer[i][j])) << i << " " << j;
            EXPECT_EQ(rf(a.get(), b.get(), n, false), uint32_t(rfDendroPy[i][j])) << i << " " << j;
            EXPECT_EQ(matching(a.get(), b.get(), n, false), int32_t(matchPeer[i][j])) << i << " " << j;
            EXPECT_NEAR(calcOneKFDistance(nullptr, a.get(), b.get(), false), kf2[i][j], 1e-9)
                << i << " " << j;
            for (int alg = 0; alg < 3; alg++)
                EXPECT_NEAR(pathLengthDistance(a.get(), b.get(), n, alg), pd2[i][j], 1e-9) << i << " " << j;
        }
}

} // namespace
