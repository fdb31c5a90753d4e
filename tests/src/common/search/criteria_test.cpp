// The optimality criterion: a change announces itself and clears the score
// bounds of the old criterion, the description names every variant, trees
// of the wrong rootedness are refused per criterion, and the tree score is
// the parsimony length of the tree.  Each criterion's engine row is the one
// callers get while the criterion is set, and the likelihood row refuses
// plainly what its engine cannot do yet.
#include "src/common/search/criteria.h"

#include <string>
#include <vector>

#include "src/common/distance/distance_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/collapse.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/search/sort_trees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/data/engine_calls.h"
#include "tests/src/common/parsimony/pars_fixture.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

const char* kSmall = "dimensions ntax=5 nchar=6; format datatype=standard symbols=\"012\";\nmatrix\n"
                     " a 000000\n b 001100\n c 011110\n d 111012\n e 112012\n;\nend;\n";

class CriterionTest : public ParsTest {
  protected:
    void SetUp() override {
        ParsTest::SetUp();
        savedPars_ = pars;
        savedDist_ = dist;
        savedClock_ = ml.clock;
        gCriterion = kCriterionParsimony;
    }
    void TearDown() override {
        pars = savedPars_;
        dist = savedDist_;
        ml.clock = savedClock_;
        gCriterion = kCriterionParsimony;
        srch.keep = 0;
        hs.chuckScore = 0;
        bbex.upBound = 0;
        fltr.maxScore = fltr.minScore = 0;
        ParsTest::TearDown();
    }
    // The apply function as the Set command calls it: the record holds the
    // value from before the command.
    void applyCriterion(int before, int after) {
        CmdParam param{};
        param.savedValue.i32 = before;
        gCriterion = after;
        gLines.clear();
        EXPECT_EQ(criterionInfo(&param), 0);
    }
    ParsSettings savedPars_;
    DistSettings savedDist_;
    bool savedClock_ = false;
};

TEST_F(CriterionTest, ChangeAnnouncesAndClearsScoreBounds) {
    load(kSmall);
    auto setBounds = [] {
        srch.keep = 12;
        hs.chuckScore = 13;
        bbex.upBound = 14;
        fltr.maxScore = 15;
        fltr.minScore = 2;
    };
    setBounds();
    applyCriterion(kCriterionDistance, kCriterionDistance);
    EXPECT_EQ(output(), "");
    EXPECT_EQ(srch.keep, 12);
    EXPECT_EQ(hs.chuckScore, 13);
    applyCriterion(kCriterionParsimony, kCriterionDistance);
    EXPECT_NE(output().find("Optimality criterion set to distance."), std::string::npos) << output();
    EXPECT_EQ(srch.keep, 0);
    EXPECT_EQ(hs.chuckScore, 0);
    EXPECT_EQ(bbex.upBound, 0);
    EXPECT_EQ(fltr.maxScore, 0);
    EXPECT_EQ(fltr.minScore, 0);
    // Distance scores are compared within 1e-10, parsimony lengths exactly.
    EXPECT_EQ(gCompareScoresFxn(1.0, 1.0 + 1e-12), 0);
    setBounds();
    applyCriterion(kCriterionDistance, kCriterionParsimony);
    EXPECT_NE(output().find("Optimality criterion set to parsimony."), std::string::npos) << output();
    EXPECT_EQ(srch.keep, 0);
    EXPECT_EQ(gCompareScoresFxn(1.0, 2.0), -1);
    // Factory settings announce only on request.
    gLines.clear();
    initOptimalityCriterion(0);
    EXPECT_EQ(output(), "");
    initOptimalityCriterion(1);
    EXPECT_NE(output().find("Optimality criterion set to parsimony."), std::string::npos);
}

TEST_F(CriterionTest, FullDescription) {
    load(kSmall);
    const struct {
        const char* name;
        int criterion;
        void (*set)();
        const char* text;
    } cases[] = {
        {"plain parsimony", kCriterionParsimony, [] {}, "parsimony"},
        {"threshold 1", kCriterionParsimony, [] { pars.threshold = 1; },
         "parsimony: threshold = 1 extra step (= maximum compatibility)"},
        {"threshold 3", kCriterionParsimony, [] { pars.threshold = 3; },
         "parsimony: threshold = 3 extra steps"},
        {"Goloboff", kCriterionParsimony,
         [] {
             pars.goloboff = true;
             pars.gK = 2;
             pars.gPeeWee = true;
         },
         "parsimony (Goloboff fit with k=2; emulating PeeWee)"},
        {"profile", kCriterionParsimony, [] { pars.profile = true; }, "parsimony (profile parsimony)"},
        {"likelihood", kCriterionLikelihood, [] {}, "likelihood"},
        {"BME", kCriterionDistance, [] { dist.objective = kObjBME; },
         "distance (balanced minimum evolution)"},
        {"ME", kCriterionDistance, [] { dist.objective = kObjME; }, "distance (minimum evolution)"},
        {"weighted LS", kCriterionDistance,
         [] {
             dist.objective = kObjLsFit;
             dist.lsWts = kLsWtsStd;
             dist.power = 2;
         },
         "distance (weighted least squares with power=2)"},
        {"unweighted LS", kCriterionDistance,
         [] {
             dist.objective = kObjLsFit;
             dist.lsWts = kLsWtsStd;
             dist.power = 0;
         },
         "distance (unweighted least squares (power=0))"},
        {"exponential LS", kCriterionDistance,
         [] {
             dist.objective = kObjLsFit;
             dist.lsWts = kLsWtsExpo;
             dist.pexp = 0.5;
         },
         "distance (weighted least squares using exponential weights with P'=0.5)"},
        {"user weights", kCriterionDistance,
         [] {
             dist.objective = kObjLsFit;
             dist.lsWts = kLsWtsUser;
         },
         "distance (weighted least squares with user-supplied weights)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pars = savedPars_;
        dist = savedDist_;
        c.set();
        gCriterion = c.criterion;
        char text[256];
        EXPECT_EQ(std::string(makeFullCriterionString(text, sizeof text)), c.text);
    }
    // A short buffer is cut, never overrun.
    gCriterion = kCriterionDistance;
    dist.objective = kObjBME;
    char small[12];
    EXPECT_EQ(std::string(makeFullCriterionString(small, sizeof small)), "distance (b");
}

TEST_F(CriterionTest, RootednessPerCriterion) {
    load(kSmall);
    const struct {
        const char* name;
        int criterion; // passed; the current one is set to current
        int current;
        bool rooted;
        bool clock;
        std::vector<int> errors;
    } cases[] = {
        {"distance, rooted", kCriterionDistance, kCriterionDistance, true, false, {850}},
        {"distance, unrooted", kCriterionDistance, kCriterionDistance, false, false, {}},
        {"current distance, rooted", kCurrentCriterion, kCriterionDistance, true, false, {850}},
        {"likelihood, unrooted, no clock", kCriterionLikelihood, kCriterionParsimony, false, false, {}},
        {"likelihood, unrooted, clock", kCriterionLikelihood, kCriterionParsimony, false, true, {851}},
        {"likelihood, rooted, clock", kCriterionLikelihood, kCriterionParsimony, true, true, {}},
        {"parsimony, undirected characters", kCriterionParsimony, kCriterionParsimony, false, false, {}},
        {"quartets", kCriterionQuartet, kCriterionParsimony, true, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gCriterion = c.current;
        ml.clock = c.clock;
        gLines.clear();
        EXPECT_EQ(checkCritRootedness(c.rooted, c.criterion), c.errors.empty() ? 0 : 1);
        EXPECT_EQ(errorNumbers(), c.errors) << output();
    }
    ml.clock = false;
    gCriterion = kCriterionParsimony;
    EXPECT_FALSE(criterionSpecifiesRootedTrees());
    ASSERT_EQ(ctype("irrev: 1;"), 0) << output();
    EXPECT_TRUE(criterionSpecifiesRootedTrees());
    gLines.clear();
    EXPECT_EQ(checkCritRootedness(false, kCurrentCriterion), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{701}) << output();
    EXPECT_EQ(checkCritRootedness(true, kCriterionParsimony), 0);
    gCriterion = kCriterionLikelihood;
    EXPECT_FALSE(criterionSpecifiesRootedTrees());
    ml.clock = true;
    EXPECT_TRUE(criterionSpecifiesRootedTrees());
}

TEST_F(CriterionTest, TreeScoreIsTheParsimonyLength) {
    load(kSmall);
    ASSERT_TRUE(prepare());
    ParsSearch* ps = createParsSearch(data());
    ASSERT_NE(ps, nullptr);
    const int32_t order[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(parsSearchStepwise(ps, order), 0);
    Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
    parsSearchToTree(ps, tree);
    const double reference = parsSearchReferenceLength(ps);
    EXPECT_GT(reference, 0);
    EXPECT_EQ(computeTreeScore(tree, data()), reference);
    // Likelihood scores it (the Mk model of these characters), preparing
    // the run itself; quartet consistency has no scorer: no score.
    gCriterion = kCriterionLikelihood;
    const double lnL = computeTreeScore(tree, data());
    EXPECT_GT(lnL, 0);
    EXPECT_LT(lnL, 1e36);
    currentEngine().endTreeScores();
    gCriterion = kCriterionQuartet;
    EXPECT_EQ(computeTreeScore(tree, data()), 1e37);
    gCriterion = kCriterionParsimony;
    EXPECT_EQ(computeTreeScore(tree, data()), reference);
    destroyTree(tree, 1);
    destroyParsSearch(ps);
}

// Callers ask the row of the current criterion: it must follow every way
// the criterion changes, and answer for the criterion it names.
TEST_F(CriterionTest, EngineRowFollowsTheCriterion) {
    load(kSmall);
    for (int criterion : {int(kCriterionParsimony), int(kCriterionLikelihood), int(kCriterionDistance)}) {
        SCOPED_TRACE(criterion);
        const CriterionEngine& row = criterionEngine(criterion);
        EXPECT_EQ(row.criterion, criterion);
        EXPECT_STREQ(row.name, criterionName(criterion));
        // The data set and the parsimony engine ask the same criterion's
        // traits as the searches do.
        EXPECT_EQ(&row.traits, &criterionTraits(criterion));
        gCriterion = criterion;
        EXPECT_EQ(&currentEngine(), &row);
        EXPECT_EQ(&criterionEngine(kCurrentCriterion), &row);
        EXPECT_EQ(&currentTraits(), &row.traits);
        EXPECT_EQ(&criterionTraits(kCurrentCriterion), &row.traits);
        // The light switch of work that scores under another criterion.
        const int saved = tempResetOptCrit(kCriterionParsimony);
        EXPECT_EQ(&currentEngine(), &criterionEngine(kCriterionParsimony));
        EXPECT_EQ(&currentTraits(), &criterionTraits(kCriterionParsimony));
        restoreOriginalOptCrit(saved);
        EXPECT_EQ(&currentEngine(), &row);
        EXPECT_EQ(&currentTraits(), &row.traits);
    }
    // Quartet consistency and values out of range score nothing.
    for (int criterion : {kCriterionQuartet, 7, -1}) {
        SCOPED_TRACE(criterion);
        EXPECT_EQ(criterionEngine(criterion).criterion, kCriterionQuartet);
        EXPECT_FALSE(criterionEngine(criterion).available);
        EXPECT_EQ(&criterionTraits(criterion), &criterionEngine(criterion).traits);
    }
    EXPECT_TRUE(criterionEngine(kCriterionParsimony).available);
    EXPECT_TRUE(criterionEngine(kCriterionDistance).available);
}

// The likelihood row searches and scores trees: on standard characters (the
// Mk model) the search keeps a tree whose score the row's scorer gives
// again; a clock (rooted trees) and fixed branch lengths are refused with
// one message each, nothing kept.
TEST_F(CriterionTest, LikelihoodRowSearchesAndRefusesWhatItCannotUse) {
    load(kSmall);
    gCriterion = kCriterionLikelihood;
    const CriterionEngine& row = currentEngine();
    EXPECT_TRUE(row.available);
    const bool savedUserBrLens = ml.userBrLens;
    struct Case {
        bool clock, userBrLens;
        const char* message; // null: the search runs
    };
    const Case cases[] = {
        {false, false, nullptr},
        {true, false, "Trees cannot be searched or scored under the molecular clock yet."},
        {false, true, "Trees cannot be searched or scored with fixed branch lengths."},
    };
    for (const Case& c : cases) {
        ml.clock = c.clock;
        ml.userBrLens = c.userBrLens;
        gLines.clear();
        HSearchOutcome out{};
        const int result = runHeuristicSearch(data(), HSearchStart{kStartStepwise, 0, 0}, &out);
        if (c.message == nullptr) {
            ASSERT_EQ(result, 0) << output();
            ASSERT_GE(out.retained, 1u);
            ASSERT_EQ(row.prepareTreeScores(data(), false), 0) << output();
            Tree* tree = createTreeN(data()->nActive, data()->ntax, 0);
            ASSERT_EQ(getTree(getMainTreeBuffer(data()), 1, tree), 0);
            double score = 0;
            EXPECT_EQ(row.scoreOneTree(data(), tree, false, &score), 0);
            EXPECT_NEAR(score, out.best, 1e-6 * out.best);
            destroyTree(tree, 0);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_NE(output().find(c.message), std::string::npos) << output();
            EXPECT_EQ(row.prepareTreeScores(data(), c.clock), 1);
        }
        row.endTreeScores();
    }
    ml.userBrLens = savedUserBrLens;
    ml.clock = false;
    // What the settings alone decide is answered already: the collapse rule
    // and the clock's rooting.
    const bool savedCollapse = ml.lCollapse;
    ml.lCollapse = true;
    ml.clock = false;
    EXPECT_TRUE(row.collapseOn());
    EXPECT_FALSE(row.lengthSupports(kMinLikeBrlen));
    EXPECT_TRUE(row.lengthSupports(2 * kMinLikeBrlen));
    ml.clock = true;
    EXPECT_FALSE(row.collapseOn());
    EXPECT_TRUE(row.specifiesRootedTrees());
    ml.lCollapse = savedCollapse;
}

} // namespace
