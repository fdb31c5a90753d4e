// Maximum agreement subtrees: worked cases, the clique search, every optimal
// set against an exhaustive search on random trees with and without
// polytomies, the "d" agreement distance, and peer sizes on real trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/consensus/mast.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "zek/base/random.h"
#include "test_paths.h"

namespace {

using tree_test::build;
using tree_test::TreePtr;

struct AgreementDeleter {
    void operator()(AgreementData* a) const { destroyAgreement(a); }
};
using AgreementPtr = std::unique_ptr<AgreementData, AgreementDeleter>;

AgreementPtr solve(const std::vector<Tree*>& trees, uint32_t n, bool rooted, bool all) {
    AgreementPtr ad(initializeAgreement(n, uint32_t(trees.size()), rooted, all));
    for (uint32_t s = 0; s < trees.size(); s++)
        EXPECT_EQ(setAgreementTree(ad.get(), s, trees[s]), 0);
    EXPECT_EQ(calcAgreementSets(ad.get(), nullptr), 0);
    return ad;
}

uint64_t maskOf(const AgreementSet& s) {
    return s[0];
}

// The groups of tree restricted to the taxa of mask: clusters (rooted) or
// bipartitions read without the lowest taxon of mask (unrooted), of at
// least two taxa on each side that counts.
std::set<uint64_t> restricted(Tree* tree, uint64_t mask, bool rooted) {
    makeAllLeafSets(tree);
    std::set<uint64_t> groups;
    const int size = __builtin_popcountll(mask);
    const uint64_t low = mask & (~mask + 1);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        if (v->firstChild == nullptr) continue;
        uint64_t g = v->leafSet[0] & mask;
        if (!rooted && (g & low)) g = mask & ~g;
        const int c = __builtin_popcountll(g);
        if (c < 2 || c >= size || (!rooted && c > size - 2)) continue;
        groups.insert(g);
    }
    return groups;
}

// Every largest set of taxa on which the trees agree, by trying all subsets.
std::set<uint64_t> bruteForce(const std::vector<Tree*>& trees, uint32_t n, bool rooted, uint32_t* best) {
    std::set<uint64_t> sets;
    *best = 0;
    for (uint64_t m = 1; m < (uint64_t(1) << n); m++) {
        const uint32_t size = uint32_t(__builtin_popcountll(m));
        if (size < *best) continue;
        const std::set<uint64_t> g = restricted(trees[0], m, rooted);
        bool agree = true;
        for (size_t t = 1; t < trees.size() && agree; t++)
            agree = restricted(trees[t], m, rooted) == g;
        if (!agree) continue;
        if (size > *best) {
            *best = size;
            sets.clear();
        }
        sets.insert(m);
    }
    return sets;
}

TEST(Mast, WorkedCases) {
    struct Case {
        std::vector<const char*> trees;
        uint32_t n;
        bool rooted;
        uint32_t size;
    };
    const Case cases[] = {
        // Identical trees agree on every taxon.
        {{"((A,B),(C,(D,E)))", "((B,A),((E,D),C))"}, 5, true, 5},
        {{"((A,B),(C,D),(E,F))", "((C,D),(A,B),(F,E))"}, 6, false, 6},
        // No group in common, yet three taxa agree: ((A,B),C) in both.
        {{"(((A,B),C),(D,E))", "((A,(B,D)),(C,E))"}, 5, true, 3},
        // A polytomy shared by both trees: three children of one node.
        {{"(A,B,C)", "(C,A,B)"}, 3, true, 3},
        {{"((A,B,C),(D,E))", "((A,B,C),D,E)"}, 5, true, 4},
        // Three trees.
        {{"((A,B),(C,D))", "((A,C),(B,D))", "((A,D),(B,C))"}, 4, true, 2},
    };
    for (const Case& c : cases) {
        std::vector<TreePtr> owned;
        std::vector<Tree*> trees;
        for (const char* t : c.trees) {
            owned.push_back(build(t, c.n, c.rooted));
            trees.push_back(owned.back().get());
        }
        AgreementPtr ad = solve(trees, c.n, c.rooted, true);
        EXPECT_EQ(agreementBestSize(ad.get()), c.size) << c.trees[0] << " " << c.trees[1];
    }
}

TEST(Mast, IdenticalTreesGiveTheWholeTaxonSet) {
    TreePtr a = build("((A,B),(C,(D,E)),F)", 6, false);
    TreePtr b = build("((A,B),(C,(D,E)),F)", 6, false);
    AgreementPtr ad = solve({a.get(), b.get()}, 6, false, true);
    ASSERT_EQ(agreementSets(ad.get()).size(), 1u);
    EXPECT_EQ(maskOf(agreementSets(ad.get())[0]), 0x3Fu);
}

TEST(Mast, CliqueSearch) {
    std::vector<uint32_t> best;
    std::vector<std::vector<uint32_t>> all;
    // All adjacent: every vertex.
    std::vector<std::vector<char>> full(3, std::vector<char>(3, 1));
    EXPECT_EQ(wclique(3, {2, 1, 3}, full, best, &all), 6);
    EXPECT_EQ(best, (std::vector<uint32_t>{0, 1, 2}));
    // None adjacent: the first heaviest, and every heaviest when all are wanted.
    std::vector<std::vector<char>> none{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    EXPECT_EQ(wclique(3, {2, 5, 5}, none, best, &all), 5);
    EXPECT_EQ(best, (std::vector<uint32_t>{1}));
    EXPECT_EQ(all.size(), 2u);
    // A path 0-1-2 with 3 apart: {0,1} (4) and {1,2} (4) against {3} (3).
    std::vector<std::vector<char>> path{{1, 1, 0, 0}, {1, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 0, 1}};
    EXPECT_EQ(wclique(4, {1, 3, 1, 3}, path, best, &all), 4);
    EXPECT_EQ(best, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(all.size(), 2u);
}

// Random trees of 4 to 9 taxa, two or three of them, rooted and unrooted,
// resolved and with polytomies: the best size and every optimal set equal
// those of the exhaustive search, each unrooted set listed once.
TEST(Mast, AllOptimalSetsMatchExhaustiveSearch) {
    RNGState rng = initRNG(5150, 0, 0, 0);
    for (int round = 0; round < 240; round++) {
        const uint32_t n = 4 + uint32_t(randomInteger(&rng, 6));
        const bool rooted = round % 2 == 0;
        const bool polytomies = round % 4 >= 2;
        const uint32_t k = 2 + uint32_t(randomInteger(&rng, 2));
        std::vector<TreePtr> owned;
        std::vector<Tree*> trees;
        for (uint32_t t = 0; t < k; t++) {
            owned.push_back(tree_test::newTree(n));
            Tree* tr = owned.back().get();
            tree_test::randomTree(tr, n, rooted, &rng);
            setTraversalSeq(tr);
            if (polytomies) {
                std::vector<TreeNode*> internal;
                for (TreeNode* v = tr->root->next; v != nullptr; v = v->next)
                    if (v->firstChild != nullptr && v->anc != tr->root && v->anc != nullptr)
                        internal.push_back(v);
                for (TreeNode* v : internal)
                    if (randomInteger(&rng, 3) == 0) contractInternalEdge(tr, v);
                setTraversalSeq(tr);
            }
            trees.push_back(tr);
        }
        uint32_t best = 0;
        const std::set<uint64_t> expected = bruteForce(trees, n, rooted, &best);
        AgreementPtr ad = solve(trees, n, rooted, true);
        ASSERT_EQ(agreementBestSize(ad.get()), best) << "round " << round;
        std::multiset<uint64_t> got;
        for (const AgreementSet& s : agreementSets(ad.get()))
            got.insert(maskOf(s));
        EXPECT_EQ(std::set<uint64_t>(got.begin(), got.end()), expected) << "round " << round;
        EXPECT_EQ(got.size(), expected.size()) << "round " << round; // each set once
        // One set only: it is one of the optimal sets.
        AgreementPtr one = solve(trees, n, rooted, false);
        ASSERT_EQ(agreementSets(one.get()).size(), 1u);
        EXPECT_TRUE(expected.count(maskOf(agreementSets(one.get())[0])) == 1) << "round " << round;
    }
}

// Unrooted sets are found at the root of their highest-numbered taxon:
// each optimal set once, whichever taxon the trees hang from.
TEST(Mast, UnrootedSetsAreListedOnceWhateverTheStoredRoot) {
    TreePtr a = build("((A,B),(C,D),(E,F),G)", 7, false);
    TreePtr b = build("(G,(A,C),(B,D),(E,F))", 7, false);
    uint32_t best = 0;
    const std::set<uint64_t> expected = bruteForce({a.get(), b.get()}, 7, false, &best);
    AgreementPtr ad = solve({a.get(), b.get()}, 7, false, true);
    EXPECT_EQ(agreementBestSize(ad.get()), best);
    std::multiset<uint64_t> got;
    for (const AgreementSet& s : agreementSets(ad.get()))
        got.insert(maskOf(s));
    EXPECT_EQ(std::set<uint64_t>(got.begin(), got.end()), expected);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_GT(expected.size(), 1u);
}

TEST(Mast, AgreementDistanceD) {
    // Identical trees: 0.
    TreePtr a = build("((A,B),(C,(D,E)))", 5, true);
    TreePtr b = build("((A,B),(C,(D,E)))", 5, true);
    AgreementPtr same = solve({a.get(), b.get()}, 5, true, true);
    EXPECT_EQ(agreementMetricD(same.get()), 0.0);
    // One taxon moved: C leaves the group of D and E for A and B.  The
    // agreement set {A,B,D,E}: C attaches beside {D,E} in one tree and
    // beside {A,B} in the other, two edges apart in ((A,B),(D,E)).
    TreePtr c = build("(((A,B),C),(D,E))", 5, true);
    AgreementPtr moved = solve({a.get(), c.get()}, 5, true, true);
    EXPECT_EQ(agreementBestSize(moved.get()), 4u);
    const double removed = 1, nr = 6;
    const uint32_t la = calcLA(moved.get(), agreementSets(moved.get())[0]);
    EXPECT_EQ(la, 2u);
    EXPECT_DOUBLE_EQ(agreementMetricD(moved.get()), removed + la / (removed * nr));
}

// Unrooted MAST sizes of real trees against the peer (values recorded in the
// data file with the peer's version): equal to the largest rooted MAST over
// the common rootings at a tip, and never below the peer's own unrooted
// figure, which falls one short in 12 of the 66 pairs.
TEST(Mast, SizesAgreeWithPeerOnNeighborJoiningTrees) {
    std::ifstream in(std::string(VORN_TEST_DATA_DIR) + "/trees/nj_boot12_peer.txt");
    ASSERT_TRUE(in.good());
    std::vector<std::string> trees;
    std::vector<std::vector<uint32_t>> sizes, peerUnrooted;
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
        } else if (tag == "MASTR" || tag == "MAST") {
            std::vector<uint32_t> row;
            uint32_t v;
            while (f >> v)
                row.push_back(v);
            (tag == "MASTR" ? sizes : peerUnrooted).push_back(row);
        }
    }
    ASSERT_EQ(sizes.size(), 12u);
    ASSERT_EQ(peerUnrooted.size(), 12u);
    for (size_t i = 0; i < trees.size(); i++)
        for (size_t j = i + 1; j < trees.size(); j++) {
            TreePtr a = build(trees[i], 17, false);
            TreePtr b = build(trees[j], 17, false);
            AgreementPtr ad = solve({a.get(), b.get()}, 17, false, false);
            EXPECT_EQ(agreementBestSize(ad.get()), sizes[i][j]) << i << " " << j;
            EXPECT_GE(agreementBestSize(ad.get()), peerUnrooted[i][j]) << i << " " << j;
        }
}

} // namespace
