// The first look a likelihood search takes at each swapping candidate
// (useLikelihoodSwapScreen): TBR (within two branches of the cut)
// from a tree two moves away from the best one, on 17 vertebrates (the first 100 sites of
// lik/example17.nex) under a fixed GTR+G4, reach the same tree and score
// with the first looks as with every candidate scored in full, and count
// every candidate as tried; the first looks are not taken for a tree of a
// few taxa.  With the gamma shape estimated on every tree, the first 40
// rearrangements of NNI (first 50 sites) reach the same tree and score with
// the first looks and the looks under the held estimates of the tree
// swapped as with every candidate's shape estimated in full: on so few
// sites the first looks and the held looks miss by more per site than on
// many, and a candidate better than the bound must not be turned away.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/likelihood/lik_case_data.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/search/whole_tree_search.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/search/likelihood_search.h"

namespace {

using status_test::StatusTest;

constexpr uint32_t kTaxa = 17;
constexpr size_t kSites = 100;
constexpr size_t kEstimatedSites = 50;
// Rearrangements of the search with the shape estimated (the whole search
// with every candidate estimated in full takes minutes under the
// sanitizers).
constexpr double kEstimatedRearrangements = 40;
constexpr const char* kGtrG4 =
    "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.3 0.2 0.25) rates=gamma shape=0.5 "
    "ncat=4 pinvar=0 userbrlens=no";
// Tips in the matrix's order: 0-2 lungfishes, 3 Frog, 4 Turtle, 5
// Sphenodon, 6 Lizard, 7 Crocodile, 8 Bird, 9 Human, 10 Seal, 11 Cow, 12
// Whale, 13 Mouse, 14 Rat, 15 Platypus, 16 Opossum; the best tree is
// (0,(1,2),(3,((((4,(7,8)),5),6),(((9,(10,(11,12))),(13,14)),(15,16))))).
// The start has Frog, Rat and Platypus out of place.
constexpr const char* kStart = "(0,(1,2),((((4,(7,8)),5),(6,3)),(((9,(10,(11,12))),(13,15)),(14,16))))";
// Reconnections within this many branches of the cut.
constexpr uint32_t kReconLimit = 2;
// A score function's bound for none.
constexpr double kNoBound = 1e37;

// The data block of the vertebrates cut to their first sites.
std::string firstSites(size_t sites = kSites) {
    std::istringstream in(lik_test::dataBody("example17.nex"));
    std::string out, line;
    bool matrix = false;
    while (std::getline(in, line)) {
        if (line.find("dimensions") != std::string::npos) {
            out += "dimensions ntax=17 nchar=" + std::to_string(sites) + ";\n";
            continue;
        }
        if (matrix && line.find(';') == std::string::npos) {
            std::istringstream row(line);
            std::string name, seq;
            if (row >> name >> seq) line = name + " " + seq.substr(0, sites);
        }
        if (line.find("matrix") != std::string::npos) matrix = true;
        if (line.find(';') != std::string::npos && matrix && line.find("matrix") == std::string::npos)
            matrix = false;
        out += line + "\n";
    }
    return out;
}

struct Result {
    double score;
    double tried;
    std::vector<int32_t> adj;
    uint32_t evaluations; // full scorings
};

uint32_t gFullScorings = 0;

double countedScore(void* context, Tree* tree, double bound, bool* failed) {
    ++gFullScorings;
    return likelihoodSearchScore(context, tree, bound, failed);
}

class LikelihoodSwapScreen : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(firstSites());
    }
    void TearDown() override {
        endLikelihoodScoring();
        disposeML(true, true);
        StatusTest::TearDown();
    }
    // Swapping of kind from the start tree, with or without first looks,
    // for at most rearrangements (0: to its end).
    Result swap(int kind, bool screened, double rearrangements = 0) {
        Result r{0.0, 0.0, {}, 0};
        EXPECT_EQ(prepareLikelihoodScoring(activeDataInfo()), 0) << output();
        reuseCompleteLikelihoodScores(true);
        DistSearch* ds = createDistSearch(nullptr, kTaxa, kTaxa);
        EXPECT_NE(ds, nullptr);
        if (ds == nullptr) return r;
        ds->scoreFn = countedScore;
        ds->equal = likeScoresEqual;
        ds->better = likeScoreBetter;
        if (screened) {
            useLikelihoodSwapScreen(ds);
            EXPECT_NE(ds->screenFn, nullptr);
        }
        tree_test::TreePtr start = tree_test::build(kStart, kTaxa, false, false);
        EXPECT_EQ(distSearchFromTree(ds, start.get()), 0);
        gFullScorings = 0;
        EXPECT_EQ(distSearchSwap(ds, kind, kReconLimit, rearrangements, nullptr), rearrangements > 0 ? 4 : 0);
        r.evaluations = gFullScorings;
        r.score = ds->score;
        r.tried = ds->tried;
        r.adj = ds->adj;
        destroyDistSearch(ds);
        endLikelihoodScoring();
        return r;
    }
};

// The splits of an adjacency table, each as the sorted tips on the side
// without tip 0.
std::set<std::vector<int32_t>> splits(const std::vector<int32_t>& adj) {
    std::set<std::vector<int32_t>> out;
    const int32_t nodes = int32_t(adj.size() / 3);
    for (int32_t v = 0; v < nodes; ++v)
        for (int k = 0; k < 3; ++k) {
            const int32_t w = adj[3 * size_t(v) + size_t(k)];
            if (w < 0) continue;
            // The tips reached from w without passing v.
            std::vector<int32_t> tips;
            std::vector<std::pair<int32_t, int32_t>> stack{{w, v}};
            bool hasZero = false;
            while (!stack.empty()) {
                auto [a, from] = stack.back();
                stack.pop_back();
                if (a < int32_t(kTaxa)) {
                    tips.push_back(a);
                    hasZero |= a == 0;
                }
                for (int j = 0; j < 3; ++j) {
                    const int32_t b = adj[3 * size_t(a) + size_t(j)];
                    if (b >= 0 && b != from) stack.push_back({b, a});
                }
            }
            if (hasZero || tips.size() < 2 || tips.size() > kTaxa - 2) continue;
            std::sort(tips.begin(), tips.end());
            out.insert(tips);
        }
    return out;
}

TEST_F(LikelihoodSwapScreen, SameTreeAndScoreAsScoringEveryCandidateInFull) {
    ASSERT_EQ(run(std::string(kGtrG4) + ";", doLsetCmd), 0) << output();
    const Result full = swap(kDistSwapTBR, false);
    const Result screened = swap(kDistSwapTBR, true);
    ASSERT_FALSE(HasFailure());
    EXPECT_LE(screened.score, full.score + 1e-6 * full.score);
    EXPECT_EQ(splits(screened.adj), splits(full.adj));
    EXPECT_EQ(screened.tried, full.tried);
    // The first looks spared full scorings (a third on these few sites;
    // more on more, where a first look misses by a smaller share).
    EXPECT_LT(screened.evaluations, full.evaluations);
}

TEST_F(LikelihoodSwapScreen, EstimatedParametersSameTreeAndScoreWithHeldLooks) {
    load(firstSites(kEstimatedSites));
    ASSERT_EQ(run(std::string(kGtrG4) + " shape=estimate;", doLsetCmd), 0) << output();
    const Result full = swap(kDistSwapNNI, false, kEstimatedRearrangements);
    const Result held = swap(kDistSwapNNI, true, kEstimatedRearrangements);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(held.score, full.score);
    EXPECT_EQ(splits(held.adj), splits(full.adj));
    EXPECT_EQ(held.tried, full.tried);
}

// A swapping candidate met again against the same bound counts with the
// score of its optimum without being scored again (its lengths stay as
// given); against another bound, or after a tree scored with no bound (the
// next tree swapped), it is scored again.
TEST_F(LikelihoodSwapScreen, CandidateMetAgainCountsWithItsScore) {
    ASSERT_EQ(run(std::string(kGtrG4) + ";", doLsetCmd), 0) << output();
    ASSERT_EQ(prepareLikelihoodScoring(activeDataInfo()), 0) << output();
    DistSearch* ds = createDistSearch(nullptr, kTaxa, kTaxa);
    ASSERT_NE(ds, nullptr);
    useLikelihoodSwapScreen(ds);
    tree_test::TreePtr swapped = tree_test::build(kStart, kTaxa, false, false);
    tree_test::TreePtr candidate = tree_test::build(
        "(0,(1,2),(3,((((4,(7,8)),5),6),(((9,(10,(11,12))),(13,15)),(14,16)))))", kTaxa, false, false);
    bool failed = false;
    const double start = likelihoodSearchScore(nullptr, swapped.get(), kNoBound, &failed);
    ASSERT_FALSE(failed);
    // A bound the candidate's optimisation cannot be stopped short of.
    const double bound = start + 100.0;
    auto zeroLengths = [&] {
        for (uint32_t i = 0; i < candidate->capacityNodes; ++i)
            candidate->nodes[i].brlen = 0.0;
    };
    auto lengthsZero = [&] {
        for (TreeNode* v = candidate->root->firstChild; v != nullptr; v = v->next)
            if (v->brlen != 0.0) return false;
        return true;
    };
    const double first = likelihoodSearchScore(nullptr, candidate.get(), bound, &failed);
    ASSERT_FALSE(failed);
    EXPECT_FALSE(lengthsZero());
    struct Case {
        const char* what;
        double bound;
        bool rescoreSwappedFirst;
        bool scoredAgain;
    };
    const Case cases[] = {
        {"same bound", bound, false, false},
        {"another bound", bound + 1.0, false, true},
        {"after a tree scored with no bound", bound + 1.0, true, true},
    };
    for (const Case& c : cases) {
        if (c.rescoreSwappedFirst) likelihoodSearchScore(nullptr, swapped.get(), kNoBound, &failed);
        zeroLengths();
        const double again = likelihoodSearchScore(nullptr, candidate.get(), c.bound, &failed);
        EXPECT_FALSE(failed) << c.what;
        EXPECT_NEAR(again, first, 1e-6 * first) << c.what;
        EXPECT_EQ(!lengthsZero(), c.scoredAgain) << c.what;
    }
    destroyDistSearch(ds);
}

// A tree scored to its optimum with no bound is taken again, after other
// trees were scored, from its table as it was or with two internal nodes
// exchanged (the same tree in other records), with the score and lengths a
// scoring of it gives to the bit; with a node's children in another order
// it is scored again.
TEST_F(LikelihoodSwapScreen, TreeScoredBeforeTakenAgainInOtherRecords) {
    ASSERT_EQ(run(std::string(kGtrG4) + ";", doLsetCmd), 0) << output();
    ASSERT_EQ(prepareLikelihoodScoring(activeDataInfo()), 0) << output();
    DistSearch* ds = createDistSearch(nullptr, kTaxa, kTaxa);
    ASSERT_NE(ds, nullptr);
    tree_test::TreePtr start = tree_test::build(kStart, kTaxa, false, false);
    tree_test::TreePtr other = tree_test::build(
        "(0,(1,2),(3,((((4,(7,8)),5),6),(((9,(10,(11,12))),(13,15)),(14,16)))))", kTaxa, false, false);
    ASSERT_EQ(distSearchFromTree(ds, start.get()), 0);
    const std::vector<int32_t> table = ds->adj;
    const int32_t n = int32_t(kTaxa);
    auto exchanged = [&](int32_t u, int32_t w) {
        std::vector<int32_t> t = table;
        for (int32_t& a : t)
            a = a == u ? w : a == w ? u : a;
        for (int k = 0; k < 3; ++k)
            std::swap(t[3 * size_t(u) + size_t(k)], t[3 * size_t(w) + size_t(k)]);
        return t;
    };
    // The node next to the tip the tree is held at, its children the other
    // way round.
    std::vector<int32_t> turned = table;
    const int32_t top = table[3 * size_t(ds->rootTip)];
    std::vector<size_t> children;
    for (size_t k = 0; k < 3; ++k)
        if (table[3 * size_t(top) + k] != ds->rootTip) children.push_back(3 * size_t(top) + k);
    ASSERT_EQ(children.size(), 2u);
    std::swap(turned[children[0]], turned[children[1]]);
    struct Case {
        const char* what;
        std::vector<int32_t> table;
        bool taken;
    };
    const Case cases[] = {
        {"the same table", table, true},
        {"two internal nodes exchanged", exchanged(n, n + 5), true},
        {"children in another order", turned, false},
    };
    bool failed = false;
    for (const Case& c : cases) {
        // What a scoring of the case's tree gives.
        reuseCompleteLikelihoodScores(false);
        ds->adj = c.table;
        distSearchToTree(ds);
        const double expected = likelihoodTreeScore(ds->tree, kNoBound);
        std::vector<double> lengths;
        for (TreeNode* v = ds->tree->root->next; v != nullptr; v = v->next)
            lengths.push_back(v->brlen);
        // The start scored, another tree scored, a third scoring stopped
        // short by its bound; then the case's tree.
        reuseCompleteLikelihoodScores(true);
        ds->adj = table;
        distSearchToTree(ds);
        likelihoodTreeScore(ds->tree, kNoBound);
        likelihoodSearchScore(nullptr, other.get(), kNoBound, &failed);
        likelihoodTreeScore(other.get(), 1.0);
        ASSERT_FALSE(lastTreeScoreComplete()) << c.what;
        ds->adj = c.table;
        distSearchToTree(ds);
        for (uint32_t i = 0; i < ds->tree->capacityNodes; ++i)
            ds->tree->nodes[i].brlen = 0.0;
        EXPECT_EQ(likelihoodTreeScore(ds->tree, kNoBound), expected) << c.what;
        std::vector<double> given;
        for (TreeNode* v = ds->tree->root->next; v != nullptr; v = v->next)
            given.push_back(v->brlen);
        EXPECT_EQ(given, lengths) << c.what;
        EXPECT_EQ(lastTreeScoreComplete(), !c.taken) << c.what;
    }
    EXPECT_FALSE(failed);
    destroyDistSearch(ds);
}

TEST_F(LikelihoodSwapScreen, NoFirstLooksForFewTaxa) {
    ASSERT_EQ(run(std::string(kGtrG4) + ";", doLsetCmd), 0) << output();
    load(lik_test::dataBody("primates12.nex"));
    ASSERT_EQ(prepareLikelihoodScoring(activeDataInfo()), 0) << output();
    DistSearch* ds = createDistSearch(nullptr, 12, 12);
    ASSERT_NE(ds, nullptr);
    useLikelihoodSwapScreen(ds);
    EXPECT_EQ(ds->screenFn, nullptr);
    destroyDistSearch(ds);
}

} // namespace
