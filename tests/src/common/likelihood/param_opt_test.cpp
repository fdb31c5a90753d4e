// Model-parameter estimation on a fixed tree against two peers (every
// parameter and branch length optimised), Brent for a single parameter
// under both optimisers, the arbitrary starting values, the L-BFGS-B memory,
// the staged +I+G estimation (never worse than its single-component stages;
// a stopped stage leaves the full vector in the run's own mode), the joint
// branch-length optimisation, and the relative subset rates whose weighted
// mean stays exactly 1 however often the vector is started.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "tests/src/common/likelihood/lik_case_data.h"

#include <cmath>
#include <string>
#include <vector>

#include "src/common/data/partitions.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/io/user_activity.h"
#include "zek/numeric/safe_math.h"

namespace {

using status_test::StatusTest;

using lik_test::dataBody;
using lik_test::kPrimatesTree;

class ParamEstimation : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(dataBody("primates12.nex"));
    }
    void TearDown() override {
        setAbortedStatus(0);
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    Tree* prepare(const std::string& settings) {
        EXPECT_EQ(lset("userbrlens=no initbrlen=0.1 " + settings), 0) << output();
        tree_ = tree_test::build(kPrimatesTree, 12, false, false);
        EXPECT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        return tree_.get();
    }
    // Full estimation: -ln L.
    double estimate(const std::string& settings) {
        Tree* tree = prepare(settings);
        return calcTreeLikelihood(tree, kLScoreNotScored);
    }
    static std::vector<std::string> labels() {
        std::vector<std::string> out;
        const ParamVector* pv = getRunParamVector();
        for (uint32_t b = 0; b < pv->nBlocks; ++b)
            out.emplace_back(pv->blocks[b].label);
        return out;
    }
    tree_test::TreePtr tree_;
};

constexpr const char* kGtrG4 =
    "nst=6 rmatrix=estimate basefreq=estimate rates=gamma shape=estimate ncat=4 pinvar=0";
constexpr const char* kGtrI = "nst=6 rmatrix=estimate basefreq=estimate rates=equal pinvar=estimate";
constexpr const char* kGtrIG4 =
    "nst=6 rmatrix=estimate basefreq=estimate rates=gamma shape=estimate ncat=4 pinvar=estimate";
constexpr const char* kHkyF = "nst=2 tratio=estimate basefreq=estimate rates=equal pinvar=0";
constexpr const char* kK80G4 =
    "nst=2 tratio=estimate basefreq=equal rates=gamma shape=estimate ncat=4 pinvar=0";
constexpr const char* kK80 = "nst=2 tratio=estimate basefreq=equal rates=equal pinvar=0";

// Peers on the same fixed topology, every branch length and parameter
// optimised, frequencies estimated by likelihood:
//   IQ-TREE 2.0.7 "-te tree -m MODEL -blmin 1e-8" (MODEL GTR+FO+G4 etc.);
//   R phangorn 2.11.1 optim.pml(optNni=FALSE, optBf=TRUE, optQ=TRUE,
//     optGamma, optInv, optEdge=TRUE, control=pml.control(epsilon=1e-10)).
// Estimates are phangorn's (IQ-TREE's agree within the tolerances used,
// except the flat directions of the GTR rates, which both leave loose).
struct PeerCase {
    const char* name;
    const char* settings;
    double iqtree, phangorn;   // -ln L
    std::vector<double> freqs; // A C G T; empty: not estimated
    double shape;              // 0: not estimated
    double pinv;               // -1: not estimated
    double kappa;              // 0: not estimated
    std::vector<double> rates; // AC AG AT CG CT relative to GT; empty: not estimated
};

const PeerCase kPeerCases[] = {
    {"GTR+F+G4",
     kGtrG4,
     5708.9342,
     5708.922992,
     {0.354980, 0.322312, 0.080055, 0.242653},
     0.369429,
     -1,
     0,
     {3.63510, 44.38618, 3.08800, 2.39564, 35.24041}},
    {"GTR+F+I",
     kGtrI,
     5757.2232,
     5757.215740,
     {0.336661, 0.307471, 0.091947, 0.263921},
     0,
     0.372732,
     0,
     {5.44468, 30.90755, 3.47434, 2.34376, 25.67466}},
    {"HKY+F", kHkyF, 5981.7202, 5981.720274, {0.313961, 0.292534, 0.103914, 0.289590}, 0, -1, 4.98637, {}},
    {"K80+G4", kK80G4, 5950.8746, 5950.873298, {}, 0.560905, -1, 6.18739, {}},
};

TEST_F(ParamEstimation, FullModelMatchesThePeers) {
    for (const PeerCase& c : kPeerCases) {
        SCOPED_TRACE(c.name);
        const double score = estimate(c.settings);
        const double best = std::min(c.iqtree, c.phangorn);
        // At least as good as the better peer, and not better by much more
        // than the peers' own convergence.
        EXPECT_LT(score, best + 0.01);
        EXPECT_GT(score, best - 0.02);
        Model* m = firstActiveModel();
        for (size_t i = 0; i < c.freqs.size(); ++i)
            EXPECT_NEAR(m->pi[i], c.freqs[i], 0.002) << "freq " << i;
        if (c.shape > 0) EXPECT_NEAR(m->rateInfo->shape, c.shape, 0.01);
        if (c.pinv >= 0) EXPECT_NEAR(m->rateInfo->pinv, c.pinv, 0.002);
        if (c.kappa > 0) EXPECT_NEAR(m->kappa, c.kappa, 0.01);
        // The GTR rates of these data are weakly determined (AG and CT near
        // 40): a few percent.
        for (size_t k = 0; k < c.rates.size(); ++k)
            EXPECT_NEAR(m->workRates[k] / m->workRates[5], c.rates[k], 0.05 * c.rates[k]) << "rate " << k;
    }
}

// One coordinate is optimised by Brent from the start and its step point,
// under praxis and under L-BFGS-B alike (the bounded mode needs at least two
// coordinates).  K80: IQ-TREE 6142.4291, phangorn 6142.429085 (kappa 4.57205).
TEST_F(ParamEstimation, SingleParameterUsesBrent) {
    for (const char* optimizer : {"praxis", "lbfgs"}) {
        SCOPED_TRACE(optimizer);
        const double score = estimate(std::string(kK80) + " optimizer=" + optimizer);
        EXPECT_NEAR(score, 6142.429085, 0.002);
        EXPECT_NEAR(firstActiveModel()->kappa, 4.57205, 0.002);
        const ParamVector* pv = getRunParamVector();
        EXPECT_EQ(pv->nParams, 1);
        EXPECT_EQ(pv->praxisData, nullptr);
        EXPECT_EQ(pv->bfgsData, nullptr);
        EXPECT_EQ(getActiveML()->flags & (kAMLBoundedParams | kAMLUseLBFGS), 0u);
    }
}

// L-BFGS-B (bounded ti/tv and pinv, finite-difference gradients with nested
// branch lengths) reaches the praxis optimum.
TEST_F(ParamEstimation, LbfgsReachesThePraxisOptimum) {
    for (const char* settings : {kGtrG4, kGtrI}) {
        SCOPED_TRACE(settings);
        const double viaPraxis = estimate(std::string(settings) + " optimizer=praxis");
        const double viaLbfgs = estimate(std::string(settings) + " optimizer=lbfgs");
        EXPECT_NEAR(viaLbfgs, viaPraxis, 0.01);
        EXPECT_NE(getActiveML()->flags & kAMLUseLBFGS, 0u);
        EXPECT_NE(getActiveML()->flags & kAMLBoundedParams, 0u);
    }
}

// bfgsM negative means a memory of 5; a given memory is used as it is.
TEST_F(ParamEstimation, LbfgsMemory) {
    for (int m : {-1, 3}) {
        prepare(std::string(kGtrG4) + " optimizer=lbfgs bfgsM=" + std::to_string(m));
        ParamVector* pv = getRunParamVector();
        ASSERT_GT(createParamVector(pv, nullptr, false), 1);
        EXPECT_NE(pv->bfgsData, nullptr);
        EXPECT_EQ(getBfgsMemory(), m < 0 ? 5u : uint32_t(m));
        EXPECT_EQ(ml.bfgsM, m);
    }
}

// startVals=arbitrary: ti/tv 2, shape 0.8, pinv 0.1 and every rate class 1;
// stored back unchanged they give exactly those values.
TEST_F(ParamEstimation, ArbitraryStartingValues) {
    struct Case {
        const char* settings;
        double tratio, shape, pinv;
    };
    const Case cases[] = {
        {"nst=2 tratio=estimate basefreq=equal rates=gamma shape=estimate pinvar=estimate", 2.0, 0.8, 0.1},
        {"nst=6 rmatrix=estimate basefreq=equal rates=gamma shape=estimate pinvar=0", 0, 0.8, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        prepare(std::string(c.settings) + " startvals=arbitrary");
        buildVisitSequence(tree_.get());
        ParamVector* pv = getRunParamVector();
        ASSERT_GT(createParamVector(pv, nullptr, false), 0);
        for (uint32_t b = 0; b < pv->nBlocks; ++b)
            pv->blocks[b].setter(pv->values + pv->blocks[b].first, pv->blocks[b].model, paramInit, false);
        for (uint32_t b = 0; b < pv->nBlocks; ++b)
            pv->blocks[b].setter(pv->values + pv->blocks[b].first, pv->blocks[b].model, paramStore, false);
        Model* m = firstActiveModel();
        if (c.tratio > 0) EXPECT_NEAR(m->workTratio, c.tratio, 1e-12);
        EXPECT_NEAR(m->rateInfo->shape, c.shape, 1e-12);
        if (c.pinv >= 0) EXPECT_NEAR(m->rateInfo->pinv, c.pinv, 1e-12);
        if (m->nst == kNst6)
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(m->workRates[k], 1.0, 1e-9) << k;
    }
    // From the parsimony approximation, the shape starts inside [0.01, 10].
    prepare(std::string(kK80G4) + " startvals=parsapprox");
    buildVisitSequence(tree_.get());
    ParamVector* pv = getRunParamVector();
    ASSERT_EQ(createParamVector(pv, nullptr, false), 2);
    ASSERT_EQ(std::string(pv->blocks[1].label), "Shape");
    double y = 0.0;
    setShapeForOptimizer(&y, firstActiveModel(), paramInit, false);
    const double start = logBacktransformForLB(y, 1e-4);
    EXPECT_GE(start, 0.01);
    EXPECT_LE(start, 10.0);
    EXPECT_NE(start, 0.8);
}

// Shape and pinv together: the result is never worse than the better of the
// two single-component stages (GTR+G4 and GTR+I above), and IQ-TREE's
// GTR+FO+I+G4 (5708.9326, pinv near 0) is matched.
TEST_F(ParamEstimation, StagedGammaAndInvariableSites) {
    // The single-component optima, as the peers found them (and as
    // FullModelMatchesThePeers checks).
    const double gOnly = 5708.922992, iOnly = 5757.215740;
    const double both = estimate(kGtrIG4);
    EXPECT_LE(both, std::min(gOnly, iOnly) + 1e-3);
    EXPECT_LT(both, 5708.9326 + 0.01);
    Model* m = firstActiveModel();
    EXPECT_LT(m->rateInfo->pinv, 1e-3);
    EXPECT_EQ(m->shape, -1.0);
    EXPECT_EQ(m->pinv, -1.0);
    EXPECT_EQ(labels(),
              (std::vector<std::string>{"Substitution-rate matrix", "StateFreqs", "Shape", "Pinv"}));
}

// A stop in the first stage gives no score, puts the models' settings back
// and leaves the live vector built for the full set of parameters in the
// run's own mode (no "ML distance" coordinate, branch lengths included under
// joint optimisation).
TEST_F(ParamEstimation, StoppedStageLeavesTheFullVector) {
    for (const char* blopt : {"newton1d", "multidim"}) {
        SCOPED_TRACE(blopt);
        Tree* tree = prepare(std::string(kGtrIG4) + " blopt=" + blopt);
        buildVisitSequence(tree);
        setAbortedStatus(-1);
        const double score = calcLWithParamEst(getRunParamVector(), tree, getActiveMLGroup());
        setAbortedStatus(0);
        EXPECT_EQ(score, kLScoreNotScored);
        std::vector<std::string> want{"Substitution-rate matrix", "StateFreqs", "Shape", "Pinv"};
        if (std::string(blopt) == "multidim") want.emplace_back("Branch lengths");
        EXPECT_EQ(labels(), want);
        const ParamVector* pv = getRunParamVector();
        EXPECT_EQ(pv->nModelParams, 5 + 3 + 2);
        EXPECT_EQ(pv->nParams, pv->nModelParams + (std::string(blopt) == "multidim" ? 21 : 0));
        EXPECT_EQ(firstActiveModel()->shape, -1.0);
        EXPECT_EQ(firstActiveModel()->pinv, -1.0);
        resetCLAs(getActiveMLGroup(), tree, true);
    }
}

// Joint branch-length optimisation with the model fixed reaches the
// one-dimensional optimum (IQ-TREE 5818.8326, phangorn 5818.832639), under
// both optimisers.
TEST_F(ParamEstimation, JointBranchLengths) {
    const char* hkyG = "nst=2 tratio=2 basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 ncat=4 pinvar=0";
    for (const char* optimizer : {"praxis", "lbfgs"}) {
        SCOPED_TRACE(optimizer);
        const double score = estimate(std::string(hkyG) + " blopt=multidim optimizer=" + optimizer);
        EXPECT_NEAR(score, 5818.832639, 0.002);
    }
}

// Relative subset rates: stored rates have a pattern-weighted mean of
// exactly 1, also when the vector was started more than once.
TEST_F(ParamEstimation, RelativeSubsetRatesKeepMeanOne) {
    ASSERT_EQ(lset("model=first nst=2"), 0) << output();
    ASSERT_EQ(lset("model=second nst=1"), 0) << output();
    setMLRunExists(true);
    NexObj* obj = createNexPartition("subsets", kNexModelPartition, 2);
    SetPtn* ptn = getNexPtn(obj);
    ptn->subsetNames[0] = cloneString("first");
    ptn->subsetNames[1] = cloneString("second");
    for (uint32_t c = 0; c < 898; ++c)
        addItemToPtnList(getListForSetPtn(ptn), c < 500 ? 0 : 1, c);
    installModelPartition(obj, false);
    ASSERT_EQ(setActiveModels(obj, data()), 0) << output();
    Model* a = firstActiveModel();
    Model* b = nextActiveModel(a);
    ASSERT_NE(b, nullptr);
    // Three patterns of weights 2, 1 and 3: the first and third of model a.
    double weights[3] = {2.0, 1.0, 3.0};
    CompressedPatterns cp{};
    cp.nPatterns = 3;
    cp.patWeights = weights;
    SitePatternData pd{};
    pd.cpats = &cp;
    int32_t rowCategory[6] = {0, 0, 1, 1, 0, 0};
    Model* catModel[2] = {a, b};
    ModelGroup group{};
    group.patterns = &pd;
    group.nClCats = 2;
    group.rowCategory = rowCategory;
    group.clCatModel = catModel;
    ModelGroup* previous = setActiveModelGroup(&group);
    double y = 0.0;
    setModelRatesForOptimizer(&y, nullptr, paramInit, false);
    setModelRatesForOptimizer(&y, nullptr, paramInit, false);
    y = logTransformForLB(2.0, 1e-4);
    setModelRatesForOptimizer(&y, nullptr, paramStore, false);
    EXPECT_DOUBLE_EQ(a->rateWeight, 5.0);
    EXPECT_DOUBLE_EQ(b->rateWeight, 1.0);
    EXPECT_NEAR((a->relRate * 5.0 + b->relRate * 1.0) / 6.0, 1.0, 1e-14);
    EXPECT_NEAR(a->relRate / b->relRate, 2.0, 1e-12);
    setActiveModelGroup(previous);
    setActiveModels(nullptr, data());
}

} // namespace
