// Branch-length optimisation on real data: the optimum against two peers,
// the stopping rules of the passes (a slightly worse pass keeps the
// previous lengths, a target out of reach rejects), no passes at all, the
// upper bound of a Newton step, how often a pass's gain counts against a
// target, lengths near zero snapped to zero only when
// that does not worsen the score, rooted trees re-rooted where they were,
// the three-edge score leaving everything as it was, and the zero-length
// test on tips.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "tests/src/common/likelihood/lik_case_data.h"

#include <cmath>
#include <string>
#include <vector>

#include "src/common/app/general_commands.h"
#include "src/common/data/data_info.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/likelihood/length_pass_rejection.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/search/likelihood_search.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"

namespace {

using status_test::StatusTest;

using lik_test::dataBody;
using lik_test::kPrimatesTree;
constexpr const char* kGtrG4 =
    "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0";
// -lnL with every branch length optimised under kGtrG4 (peers: IQ-TREE
// 2.0.7 -blmin 1e-8: 5826.5248; R phangorn 2.11.1 optim.pml: 5826.524800).
constexpr double kPrimatesGtrG4Optimum = 5826.5248;

class BranchLengths : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(dataBody("primates12.nex"));
    }
    void TearDown() override {
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    // Sets up the run for the tree under the settings; the tree is kept.
    Tree* prepare(const std::string& settings, const char* desc = kPrimatesTree, bool rooted = false) {
        // The peers' optima to their digits: double precision.
        EXPECT_EQ(lset("userbrlens=no initbrlen=0.1 precision=double " + settings), 0) << output();
        tree_ = tree_test::build(desc, 12, rooted, false);
        EXPECT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        return tree_.get();
    }
    static std::vector<double> lengths(Tree* tree) {
        std::vector<double> out;
        for (uint32_t i = 0; i < tree->numNodes; ++i)
            out.push_back(tree->nodes[i].brlen);
        return out;
    }
    tree_test::TreePtr tree_;
};

TEST_F(BranchLengths, ChangedWeightsForgetWhatTheRunDerived) {
    // New weights discard the site patterns and with them the run's
    // preparation and the ML distances computed for starting lengths, so
    // that none is used with the old weights.
    prepare("nst=1 basefreq=equal rates=equal");
    ml.mlDistValid = true;
    ASSERT_TRUE(ml.prepValid);
    ASSERT_EQ(run("3: 1-10;", doWeightsCmd), 0) << output();
    EXPECT_FALSE(ml.prepValid);
    EXPECT_FALSE(ml.mlDistValid);
    resetCLAs(getActiveMLGroup(), tree_.get(), true);
}

TEST_F(BranchLengths, OptimumMatchesThePeers) {
    for (int blopt : {0, 1}) {
        Tree* tree = prepare(std::string(kGtrG4) + (blopt == 0 ? " blopt=newton1D" : " blopt=brent1D"));
        const double score = calcTreeLikelihood(tree, kLScoreNotScored);
        EXPECT_NEAR(score, kPrimatesGtrG4Optimum, 0.005) << "blopt " << blopt;
        // The lengths found give that score when evaluated again.
        ModelGroup* group = getActiveMLGroup();
        EXPECT_NEAR(scoreTreeFixedLengths(tree, group), score, 1e-6);
        resetCLAs(group, tree, true);
        // No array is left in use.
        EXPECT_EQ(uint32_t(claPoolAvailable(group)), group->claPool->count);
    }
}

TEST_F(BranchLengths, NoPassesScoresTheStartingLengths) {
    Tree* tree = prepare(std::string(kGtrG4) + " maxpass=0");
    const double score = calcTreeLikelihood(tree, kLScoreNotScored);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        EXPECT_EQ(v->brlen, 0.1) << v->number;
    ModelGroup* group = getActiveMLGroup();
    EXPECT_NEAR(score, scoreTreeFixedLengths(tree, group), 1e-9);
    EXPECT_GT(score, kPrimatesGtrG4Optimum + 100.0);
}

TEST_F(BranchLengths, PassStoppingRules) {
    Tree* tree = prepare(kGtrG4);
    const double optimum = calcTreeLikelihood(tree, kLScoreNotScored);
    ModelGroup* group = getActiveMLGroup();
    buildVisitSequence(tree);
    const std::vector<double> atOptimum = lengths(tree);
    struct Case {
        double claimed;    // the score the passes are told the tree has
        uint32_t passes;   // passes made
        bool keepsClaimed; // the result is the claimed score and the lengths are the start's
    };
    // A first pass worse than the claimed score by less than 0.001 ends the
    // passes with the claimed score and the starting lengths; worse by more,
    // the passes go on (and converge on the next).
    const Case cases[] = {{optimum - 0.0005, 1, true}, {optimum - 0.01, 2, false}};
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < tree->numNodes; ++i)
            tree->nodes[i].brlen = atOptimum[i];
        const std::vector<double> start = lengths(tree);
        uint32_t passes = 0;
        const double score = optimizeBranchLensOneDim(tree, group, kLScoreNotScored, c.claimed, -1, &passes,
                                                      nullptr, nullptr, nullptr);
        EXPECT_EQ(passes, c.passes) << c.claimed - optimum;
        if (c.keepsClaimed) {
            EXPECT_EQ(score, c.claimed);
            EXPECT_EQ(lengths(tree), start);
        } else {
            EXPECT_NEAR(score, optimum, 1e-4);
        }
    }
    // A target that cannot be reached even if the first pass's improvement
    // went on for every remaining pass rejects the tree after that pass.
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        v->brlen = 0.1;
    uint8_t rejected1 = 0, rejected2 = 0;
    uint32_t passes = 0;
    const double start = calcLForCurBranchLens(tree, false);
    const double score = optimizeBranchLensOneDim(tree, group, optimum - 5000.0, start, -1, &passes,
                                                  &rejected1, &rejected2, nullptr);
    EXPECT_EQ(passes, 1u);
    EXPECT_TRUE(rejected1 && rejected2);
    EXPECT_GT(score, optimum);
}

TEST_F(BranchLengths, PassRejectionTakesEachGainAsOftenAsSet) {
    // From lengths of 0.1, a target one unit short of the optimum rejects
    // the tree after fewer passes when a pass's gain is taken twice than
    // when it is taken for every pass left; a target within reach is
    // reached either way at the same optimum; 0 restores the default.
    Tree* tree = prepare(kGtrG4);
    const double optimum = calcTreeLikelihood(tree, kLScoreNotScored);
    ModelGroup* group = getActiveMLGroup();
    buildVisitSequence(tree);
    struct Outcome {
        uint32_t passes;
        bool rejected;
        double score;
    };
    auto passesTo = [&](double times, double target) {
        setLengthPassRejection(times);
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            v->brlen = 0.1;
        const double start = calcLForCurBranchLens(tree, false);
        Outcome o{0, false, 0.0};
        uint8_t rejected1 = 0, rejected2 = 0;
        o.score = optimizeBranchLensOneDim(tree, group, target, start, -1, &o.passes, &rejected1, &rejected2,
                                           nullptr);
        o.rejected = rejected1 != 0;
        setLengthPassRejection(0.0);
        return o;
    };
    const Outcome shortByDefault = passesTo(0.0, optimum - 1.0);
    const Outcome shortTwice = passesTo(2.0, optimum - 1.0);
    EXPECT_TRUE(shortTwice.rejected);
    EXPECT_LT(shortTwice.passes, shortByDefault.passes);
    EXPECT_GT(shortTwice.score, optimum);
    const Outcome reachedByDefault = passesTo(0.0, optimum + 1.0);
    const Outcome reachedTwice = passesTo(2.0, optimum + 1.0);
    for (const Outcome& o : {reachedByDefault, reachedTwice}) {
        EXPECT_FALSE(o.rejected);
        EXPECT_NEAR(o.score, optimum, 1e-4);
    }
    EXPECT_EQ(passesTo(0.0, optimum - 1.0).passes, shortByDefault.passes);
}

TEST_F(BranchLengths, NewtonStepsStayWithinTheUpperBound) {
    // Saimiri's sequence reversed is unrelated to the rest: its branch wants
    // to be as long as possible.  Every length stays at or below maxBrlen,
    // and that branch ends at the bound.
    std::string body = dataBody("primates12.nex");
    const size_t at = body.find("Saimiri_sciureus ");
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + 17, to = body.find('\n', from);
    std::string seq = body.substr(from, to - from);
    std::reverse(seq.begin(), seq.end());
    body.replace(from, to - from, seq);
    load(body);
    for (double bound : {10.0, 2.0}) {
        Tree* tree = prepare(std::string(kGtrG4) + " maxbrlen=" + std::to_string(bound));
        const double score = calcTreeLikelihood(tree, kLScoreNotScored);
        EXPECT_LT(score, kLScoreZeroLike);
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            EXPECT_LE(v->brlen, bound) << v->number;
        EXPECT_EQ(tree->tips[11].brlen, bound);
    }
}

TEST_F(BranchLengths, NearZeroLengthsBecomeZeroWhenTheScoreAllowsIt) {
    // M. mulatta made a copy of M. fuscata, their two tip branches started
    // just above the smallest length: after the passes they are below twice
    // the smallest length and are set to exactly 0, which scores no worse.
    std::string body = dataBody("primates12.nex");
    auto row = [&](const std::string& name) {
        const size_t at = body.find(name + " ");
        const size_t from = at + name.size() + 1;
        return std::make_pair(from, body.find('\n', from) - from);
    };
    const auto fus = row("Macaca_fuscata"), mul = row("M_mulatta");
    const std::string copy = body.substr(fus.first, fus.second);
    body.replace(mul.first, mul.second, copy);
    load(body);
    Tree* tree = prepare(kGtrG4);
    getActiveML()->brLenMethod = 3; // start from the tree's lengths
    tree->tips[7].brlen = tree->tips[8].brlen = 1.5e-8;
    const double score = calcTreeLikelihood(tree, kLScoreNotScored);
    EXPECT_EQ(tree->tips[7].brlen, 0.0);
    EXPECT_EQ(tree->tips[8].brlen, 0.0);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        EXPECT_TRUE(v->brlen == 0.0 || v->brlen >= 2e-8) << v->number << " " << v->brlen;
    // With the two at the smallest length instead the score is no better.
    tree->tips[7].brlen = tree->tips[8].brlen = 1e-8;
    EXPECT_GE(scoreTreeFixedLengths(tree, getActiveMLGroup()), score - 1e-9);
}

TEST_F(BranchLengths, RootedTreeIsScoredUnrootedAndReRootedInPlace) {
    const char* rooted =
        "((0:0.3,1:0.3):0.2,(((((2:0.050,3:0.061):0.0255,4:0.060):0.0805,5:0.143):0.050,6:0.176):0.126,"
        "((((7:0.016,8:0.023):0.0345,9:0.057):0.042,10:0.075):0.266,11:0.4):0.1):0.2)";
    Tree* tree = prepare(kGtrG4, rooted, true);
    TreeNode* basal = tree->root->firstChild;
    TreeNode* a = basal->firstChild;
    TreeNode* b = a->nextSib;
    const double score = calcTreeLikelihood(tree, kLScoreNotScored);
    EXPECT_TRUE(tree->flags & TREE_ROOTED);
    EXPECT_EQ(tree->root->firstChild, basal);
    EXPECT_EQ(basal->firstChild, a);
    EXPECT_EQ(a->nextSib, b);
    EXPECT_EQ(b->nextSib, nullptr);
    EXPECT_EQ(basal->brlen, 0.0);
    EXPECT_GT(a->brlen, 0.0);
    EXPECT_GT(b->brlen, 0.0);
    // The same score as the unrooted form of the tree.
    const char* unrooted =
        "(0:0.3,1:0.3,((((((2:0.050,3:0.061):0.0255,4:0.060):0.0805,5:0.143):0.050,6:0.176):0.126,"
        "((((7:0.016,8:0.023):0.0345,9:0.057):0.042,10:0.075):0.266,11:0.4):0.1):0.4)";
    Tree* other = prepare(kGtrG4, unrooted);
    EXPECT_NEAR(calcTreeLikelihood(other, kLScoreNotScored), score, 1e-4);
}

TEST_F(BranchLengths, ThreeEdgeScoreLeavesEverythingAsItWas) {
    // Hylobates (6) taken off the tree and scored on the edge of Pongo (5).
    const char* without = "(0:0.536,1:0.367,(((((2:0.050,3:0.061):0.0255,4:0.060):0.0805,5:0.143):0.176,"
                          "(((7:0.016,8:0.023):0.0345,9:0.057):0.042,10:0.075):0.266):0.118,11:0.476):0.293)";
    Tree* tree = prepare(kGtrG4, without);
    ModelGroup* group = getActiveMLGroup();
    TreeNode* tip = tree->tips + 6;
    TreeNode* x = tree->tips + 5;
    TreeNode* spare = findFreeNode(tree);
    ASSERT_NE(spare, nullptr);
    // Arrays in place on the path, as a search has them.
    updateCLforEdge(x, group);
    std::vector<std::pair<void*, void*>> slots;
    for (uint32_t i = 0; i < tree->capacityNodes; ++i)
        slots.emplace_back(tree->nodes[i].downCLA, tree->nodes[i].upCLA);
    const std::vector<double> before = lengths(tree);
    const int32_t available = claPoolAvailable(group);
    std::vector<TreeNode*> seq;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next)
        seq.push_back(v);
    const double score = calcLScoreWith3EdgeOpt(tip, x, spare);
    EXPECT_GT(score, 1000.0);
    EXPECT_LT(score, kLScoreZeroLike);
    EXPECT_EQ(lengths(tree), before);
    EXPECT_EQ(claPoolAvailable(group), available);
    for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
        EXPECT_EQ(tree->nodes[i].downCLA, slots[i].first) << i;
        EXPECT_EQ(tree->nodes[i].upCLA, slots[i].second) << i;
    }
    std::vector<TreeNode*> after;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next)
        after.push_back(v);
    EXPECT_EQ(after, seq);
    EXPECT_EQ(tip->anc, nullptr);
    // Only three edges were optimised: no better than the full optimum of the
    // tree with the tip joined there, and close to it.
    TreeNode* fork = findFreeNode(tree);
    binConnectLeaf(tip, x, fork);
    setTraversalSeq(tree);
    const double full = calcTreeLikelihood(tree, kLScoreNotScored);
    EXPECT_LE(full, score + 1e-6);
    EXPECT_LT(score - full, 0.02 * full);
}

TEST_F(BranchLengths, ZeroLengthTestCoversTipsAndStandardErrorsAreFinite) {
    for (const char* mode : {"full", "crude"}) {
        Tree* tree = prepare(std::string(kGtrG4) + " zerolentest=" + mode);
        setNeedBrlenStdErr(true);
        const double score = calcTreeLikelihood(tree, kLScoreNotScored);
        setNeedBrlenStdErr(false);
        EXPECT_NEAR(score, kPrimatesGtrG4Optimum, 0.005);
        EXPECT_EQ(didZeroLenTest(), std::string(mode) == "full" ? 1 : 2);
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
            const double d = getZeroLenDelta(v);
            EXPECT_TRUE(std::isfinite(d)) << mode << " " << v->number;
            // Removing a branch never scores better than the optimum.
            EXPECT_GE(d, -1e-3) << mode << " " << v->number;
            const double se = getBrLenStdErr(v);
            EXPECT_TRUE(se == -1.0 || (std::isfinite(se) && se > 0.0)) << v->number;
        }
        // The long tip branch of Saimiri cannot be removed cheaply.
        EXPECT_GT(getZeroLenDelta(tree->tips + 11), 10.0) << mode;
    }
}

} // namespace

namespace {

// A search scores the tree it moves to and each tree it stores again with
// no bound, and takes those scores from the last tree it scored to the end.
// A score is taken only for the same tree (links, not lengths) and only when
// that scoring ran to its end: not one a bound rejected.
TEST_F(BranchLengths, SearchReusesOnlyCompleteScoresOfTheSameTree) {
    // Humans with gibbons instead of chimpanzees: another tree of the taxa.
    const char* other =
        "(0:0.536,1:0.367,((((((2:0.050,6:0.061):0.0255,4:0.060):0.0805,5:0.143):0.050,3:0.176)"
        ":0.126,(((7:0.016,8:0.023):0.0345,9:0.057):0.042,10:0.075):0.266):0.118,11:0.476):0.293)";
    ASSERT_EQ(lset(std::string("userbrlens=no initbrlen=parsfit approxlim=5 precision=double ") + kGtrG4), 0)
        << output();
    // The scores without reuse.
    ASSERT_EQ(prepareLikelihoodScoring(activeDataInfo()), 0) << output();
    tree_test::TreePtr a = tree_test::build(kPrimatesTree, 12, false, false);
    tree_test::TreePtr b = tree_test::build(other, 12, false, false);
    const double scoreA = likelihoodTreeScore(a.get(), kLScoreNotScored);
    const std::vector<double> lengthsA = lengths(a.get());
    const double scoreB = likelihoodTreeScore(b.get(), kLScoreNotScored);
    ASSERT_GT(scoreB, scoreA + 1.0);

    reuseCompleteLikelihoodScores(true);
    tree_test::TreePtr t = tree_test::build(kPrimatesTree, 12, false, false);
    EXPECT_EQ(likelihoodTreeScore(t.get(), kLScoreNotScored), scoreA);
    // The same tree with other lengths: the score and lengths of the first.
    for (uint32_t i = 0; i < t->numNodes; ++i)
        t->nodes[i].brlen = 0.25;
    EXPECT_EQ(likelihoodTreeScore(t.get(), kLScoreNotScored), scoreA);
    EXPECT_EQ(lengths(t.get()), lengthsA);
    // Another tree in the same record is scored as itself.
    copyTree(b.get(), t.get());
    EXPECT_EQ(likelihoodTreeScore(t.get(), kLScoreNotScored), scoreB);
    // A scoring the bound rejected leaves nothing to reuse: the whole
    // optimisation follows.
    copyTree(a.get(), t.get());
    const double rejected = likelihoodTreeScore(t.get(), scoreA - 50.0);
    EXPECT_NE(rejected, scoreA);
    EXPECT_EQ(likelihoodTreeScore(t.get(), kLScoreNotScored), scoreA);
    endLikelihoodScoring();
}

} // namespace
