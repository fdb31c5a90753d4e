// Clock trees: the three parameterisations of node ages and their bounds, a
// fixed root age, starting ages from pairwise distances, ages back and forth
// through transformed entries, and the strict-clock fit of a real data set
// against PAML.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "tests/src/common/likelihood/lik_case_data.h"

#include <cmath>
#include <string>
#include <vector>

#include "src/common/likelihood/clock_tree.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"

namespace {

using status_test::StatusTest;

constexpr double kMin = 1e-8;

// ((0,1),2) held at the special root: the clock root and the cherry.
struct SmallClockTree {
    tree_test::TreePtr tree = tree_test::build("((0,1),2)", 3, true, false);
    TreeNode* root() { return clockRoot(tree.get()); }
    TreeNode* cherry() { return root()->firstChild; }
    TreeNode* tip(int k) { return tree->tips + k; }
    void setMultipliers() {
        for (uint32_t i = 0; i < tree->numNodes; ++i)
            tree->nodes[i].nodeWorkVal[0] = 1.0;
    }
};

TEST(ClockTree, AgesFromEntries) {
    struct Case {
        const char* name;
        int32_t param;
        std::vector<double> entries;
        double rootAge, cherryAge;
        double cherryLen, tipLen; // the cherry's branch and tip 0's
    };
    const Case cases[] = {
        // Thorne: f = 0 gives the parent's age (length raised to the minimum); f = 1 age 0.
        {"Thorne f=0", kClockThorne, {2.0, 0.0}, 2.0, 2.0, kMin, 2.0},
        {"Thorne f=1", kClockThorne, {2.0, 1.0}, 2.0, 0.0, 2.0, kMin},
        {"Thorne f=0.25", kClockThorne, {2.0, 0.25}, 2.0, 1.5, 0.5, 1.5},
        // relAge: g = 1 the parent's age, g = 100 a hundredth of it.
        {"relAge g=1", kClockRelAge, {2.0, 1.0}, 2.0, 2.0, kMin, 2.0},
        {"relAge g=100", kClockRelAge, {2.0, 100.0}, 2.0, 0.02, 1.98, 0.02},
        // Rambaut: the cherry 0.1 above its tips, the root 0.2 above the cherry.
        {"Rambaut", kClockRambaut, {0.2, 0.1}, 0.3, 0.1, 0.2, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallClockTree t;
        t.setMultipliers();
        EXPECT_EQ(numClockParams(t.tree.get(), c.param), 2u);
        setNodeAgesFromParamVec(c.entries.data(), t.tree.get(), c.param, false, false, 10.0);
        setBrlensFromClockTimes(t.tree.get(), kMin);
        EXPECT_NEAR(t.root()->age, c.rootAge, 1e-12);
        EXPECT_NEAR(t.cherry()->age, c.cherryAge, 1e-12);
        EXPECT_NEAR(t.cherry()->brlen, c.cherryLen, 1e-12);
        EXPECT_NEAR(t.tip(0)->brlen, c.tipLen, 1e-12);
        EXPECT_EQ(t.root()->brlen, 0.0);
        // The entries come back from the ages, also through the transforms.
        for (bool transformed : {false, true}) {
            std::vector<double> back(2);
            ASSERT_EQ(initParamVecForClockOpt(t.tree.get(), c.param, back.data(), transformed, 10.0), 2u);
            SmallClockTree u;
            u.setMultipliers();
            setNodeAgesFromParamVec(back.data(), u.tree.get(), c.param, transformed, false, 10.0);
            EXPECT_NEAR(u.root()->age, c.rootAge, 1e-9) << transformed;
            EXPECT_NEAR(u.cherry()->age, c.cherryAge, 1e-9) << transformed;
        }
    }
}

// With the root's age fixed, the first entry is the cherry's f (Thorne) or
// g (relAge); under Rambaut the root's increment stays a parameter.
TEST(ClockTree, FixedRootAge) {
    SmallClockTree t;
    t.setMultipliers();
    t.root()->flags |= kNodeAgeFixed;
    t.root()->age = 2.0;
    EXPECT_EQ(numClockParams(t.tree.get(), kClockThorne), 1u);
    EXPECT_EQ(numClockParams(t.tree.get(), kClockRelAge), 1u);
    EXPECT_EQ(numClockParams(t.tree.get(), kClockRambaut), 2u);
    const double f = 0.5;
    setNodeAgesFromParamVec(&f, t.tree.get(), kClockThorne, false, false, 10.0);
    EXPECT_EQ(t.root()->age, 2.0);
    EXPECT_NEAR(t.cherry()->age, 1.0, 1e-12);
    const double g = 4.0;
    setNodeAgesFromParamVec(&g, t.tree.get(), kClockRelAge, false, false, 10.0);
    EXPECT_NEAR(t.cherry()->age, 0.5, 1e-12);
}

// Starting ages: the mean half distance between the taxa of different
// children, at least the oldest child's age plus the smallest length.
TEST(ClockTree, StartingAges) {
    struct Case {
        const char* name;
        double d01, d02, d12;
        double rootAge, cherryAge;
        uint32_t entries;
    };
    const Case cases[] = {
        {"means", 0.2, 1.0, 0.6, 0.4, 0.1, 2},
        {"below the cherry", 2.0, 0.4, 0.4, 1.0 + kMin, 1.0, 2},
        {"all zero", 0.0, 0.0, 0.0, kMin * 2, kMin, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallClockTree t;
        const double d[3][3] = {{0, c.d01, c.d02}, {c.d01, 0, c.d12}, {c.d02, c.d12, 0}};
        struct Data {
            const double (*d)[3];
            const Tree* tree;
        } data{d, t.tree.get()};
        auto dist = [](const TreeNode* a, const TreeNode* b, void* p) {
            const auto* dd = static_cast<const Data*>(p);
            return dd->d[a - dd->tree->tips][b - dd->tree->tips];
        };
        std::vector<double> values(2, -1.0);
        const uint32_t n =
            initNodeTimesForClock(t.tree.get(), kClockThorne, false, kMin, 10.0, dist, &data, values.data());
        EXPECT_EQ(n, c.entries);
        EXPECT_NEAR(t.root()->age, c.rootAge, 1e-12);
        EXPECT_NEAR(t.cherry()->age, c.cherryAge, 1e-12);
        EXPECT_NEAR(t.tip(2)->brlen, c.rootAge, 1e-12);
        if (n == 2) {
            EXPECT_NEAR(values[0], c.rootAge, 1e-12);
            EXPECT_NEAR(values[1], 1.0 - c.cherryAge / c.rootAge, 1e-12);
        }
    }
}

// Bounds of the setter, only when times are not transformed: Thorne entry 0
// is 1e-6 and the others 0 (upper 1); relAge 1 (upper 100); Rambaut the
// smallest and largest branch lengths for every entry.
TEST(ClockTree, SetterBounds) {
    SmallClockTree t;
    ActiveML* run = startActiveML();
    ASSERT_NE(run, nullptr);
    run->minBrLen = kMin;
    run->maxBrLen = 10.0;
    setActiveTreeForML(run, t.tree.get());
    getRunParamVector()->nTreeParams = 3;
    struct Case {
        int32_t param;
        std::vector<double> lower, upper;
    };
    const double inf = 1e300;
    const Case cases[] = {
        {kClockThorne, {1e-6, 0.0, 0.0}, {inf, 1.0, 1.0}},
        {kClockRelAge, {1e-6, 1.0, 1.0}, {inf, 100.0, 100.0}},
        {kClockRambaut, {kMin, kMin, kMin}, {10.0, 10.0, 10.0}},
    };
    for (const Case& c : cases) {
        run->clockParam = c.param;
        for (bool transformed : {false, true}) {
            setAMLFlag(run, kAMLTransformTimes, transformed);
            std::vector<double> lo(3, -inf), hi(3, inf);
            setClockTimesForMLOptimizer(lo.data(), nullptr, paramLowerBound, false);
            setClockTimesForMLOptimizer(hi.data(), nullptr, paramUpperBound, false);
            EXPECT_EQ(lo, transformed ? std::vector<double>(3, -inf) : c.lower) << c.param;
            EXPECT_EQ(hi, transformed ? std::vector<double>(3, inf) : c.upper) << c.param;
        }
        double two[2] = {2.0, 0.0};
        EXPECT_DOUBLE_EQ(setClockTimesForMLOptimizer(two, nullptr, paramStep, false), 2.2);
    }
    getRunParamVector()->nTreeParams = 0;
    finishActiveML(run);
}

// The strict-clock fit of HKY (empirical frequencies, ti/tv estimated) on
// the rooted twelve-primate tree, against PAML 4.9j baseml (model=4 clock=1
// cleandata=0): lnL -6013.711860, kappa 5.122941, root age 0.250910.  Every
// parameterisation and both optimisers reach it.
class ClockFit : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(lik_test::dataBody("primates12.nex"));
    }
    void TearDown() override {
        disposeML(true, true);
        StatusTest::TearDown();
    }
};

TEST_F(ClockFit, MatchesPaml) {
    const char* kRooted = "(0,(1,((((((2,3),4),5),6),(((7,8),9),10)),11)))";
    const char* settings[] = {"paramclock=thorne optimizer=praxis", "paramclock=relage optimizer=praxis",
                              "paramclock=rambaut optimizer=praxis", "paramclock=thorne optimizer=lbfgs"};
    for (const char* s : settings) {
        SCOPED_TRACE(s);
        ASSERT_EQ(run(std::string("userbrlens=no nst=2 tratio=estimate basefreq=empirical rates=equal "
                                  "pinvar=0 clock=yes precision=double ") +
                          s + ";",
                      doLsetCmd),
                  0)
            << output();
        tree_test::TreePtr tree = tree_test::build(kRooted, 12, true, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
        const double score = calcTreeLikelihood(tree.get(), kLScoreNotScored);
        EXPECT_NEAR(score, 6013.711860, 0.002);
        EXPECT_NEAR(firstActiveModel()->kappa, 5.122941, 0.002);
        EXPECT_NEAR(clockRoot(tree.get())->age, 0.250910, 0.001);
        resetCLAs(getActiveMLGroup(), tree.get(), true);
    }
}

} // namespace
