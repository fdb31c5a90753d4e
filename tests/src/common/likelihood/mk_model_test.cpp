// The Mk model and its conditioning on variability: the closed-form
// transition probabilities and their derivatives, the state-list lookup,
// and whole runs on a four-taxon tree against a brute-force sum over the
// states of the two interior nodes (per character in its own state space
// or in the fixed one, with missing and ambiguous cells, with and without
// gamma categories), on every edge; a character on states {0,2} scoring as
// the same character on {0,1}; derivatives against finite differences.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/mk_model.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/models/rate_variation.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/ml_settings_display.h"

namespace {

using status_test::StatusTest;

TEST(MkTransitions, ClosedFormAndDerivatives) {
    // k = 2: P_same = 1/2 + 1/2 e^(-2t).
    double s, d, ds, dd, d2s, d2d;
    mkvChgDv(2, 0.3, 1.0, &s, &d, &ds, &dd, &d2s, &d2d);
    EXPECT_NEAR(s, 0.5 + 0.5 * std::exp(-0.6), 1e-15);
    EXPECT_NEAR(d, 0.5 - 0.5 * std::exp(-0.6), 1e-15);
    // Derivatives with respect to t against finite differences, k = 3..6.
    for (uint32_t k : {3u, 4u, 6u}) {
        const double t = 0.4, r = 1.7, h = 1e-5;
        mkvChgDv(k, t, r, &s, &d, &ds, &dd, &d2s, &d2d);
        EXPECT_NEAR(s + (k - 1) * d, 1.0, 1e-15) << k;
        double sp, dp, sm, dm;
        mkvChgDv(k, t + h, r, &sp, &dp, nullptr, nullptr, nullptr, nullptr);
        mkvChgDv(k, t - h, r, &sm, &dm, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NEAR(ds, (sp - sm) / (2 * h), 1e-8) << k;
        EXPECT_NEAR(dd, (dp - dm) / (2 * h), 1e-8) << k;
        EXPECT_NEAR(d2s, (sp - 2 * s + sm) / (h * h), 1e-4) << k;
        EXPECT_NEAR(d2d, (dp - 2 * d + dm) / (h * h), 1e-4) << k;
    }
    mkvChgDv(1, 0.3, 1.0, &s, &d, &ds, &dd, &d2s, &d2d);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(d + ds + dd + d2s + d2d, 0.0);
}

TEST(MkTransitions, ChangeMatrixOverAllStatesAndTheStateRow) {
    Model m{};
    m.kind = kModelMkv;
    m.nStates = 4;
    double pi[4] = {0, 0, 0, 0};
    m.pi = pi;
    std::vector<double> block(16);
    double* rows[4] = {&block[0], &block[4], &block[8], &block[12]};
    mkvChangeMatrix(&m, 2, 0.3, rows);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(rows[i][j], i == j ? 0.5 + 0.5 * std::exp(-0.6) : 0.5 - 0.5 * std::exp(-0.6), 1e-15);
    EXPECT_EQ(pi[0], 0.5);
    EXPECT_EQ(pi[1], 0.5);
    EXPECT_EQ(pi[2], 0.0);
    const uint8_t list[] = {1, 3};
    EXPECT_EQ(findMkvStateRow(3, list, 2, 4), 1);
    EXPECT_EQ(findMkvStateRow(1, list, 2, 4), 0);
    EXPECT_EQ(findMkvStateRow(2, list, 2, 4), -1);
    EXPECT_EQ(findMkvStateRow(4, list, 2, 4), 4); // missing and ambiguity codes pass
    EXPECT_EQ(findMkvStateRow(2, list, 4, 4), 2); // full state space
}

// Characters of four taxa a, b, c, d over states 0..2: each cell a state
// mask (7: missing).  None is constant.
struct Character {
    uint32_t cell[4];
};
const std::vector<Character> kChars = {
    {{1, 2, 2, 1}}, // 0 1 1 0
    {{1, 4, 4, 1}}, // 0 2 2 0: observed {0,2}
    {{1, 2, 4, 7}}, // 0 1 2 ?
    {{3, 2, 1, 1}}, // {01} 1 0 0
    {{4, 4, 2, 7}}, // 2 2 1 ?
    {{1, 2, 4, 4}}, // 0 1 2 2
};
std::string matrixText(const std::vector<Character>& chars) {
    const char* names[4] = {"a", "b", "c", "d"};
    std::string text = "dimensions ntax=4 nchar=" + std::to_string(chars.size()) +
                       "; format symbols=\"012\" missing=?; matrix\n";
    for (int t = 0; t < 4; ++t) {
        text += names[t];
        text += " ";
        for (const Character& c : chars) {
            const uint32_t m = c.cell[t];
            if (m == 7)
                text += "?";
            else if (m == 3)
                text += "{01}";
            else
                text += char('0' + __builtin_ctz(m));
        }
        text += "\n";
    }
    return text + ";\nend;\n";
}

// Tree (a:t0, b:t1, (c:t2, d:t3):t4).
constexpr double kLens[5] = {0.12, 0.31, 0.22, 0.05, 0.17};
constexpr const char* kTree = "(0:0.12,1:0.31,(2:0.22,3:0.05):0.17)";

// -lnL by brute force: for each character the states of the two interior
// nodes are summed over; conditioned on variability with the constant
// pattern of the character's state count.
double bruteForce(const std::vector<Character>& chars, bool fixed, const std::vector<double>& rates,
                  const std::vector<double>& probs) {
    double negLnL = 0.0;
    for (const Character& c : chars) {
        uint32_t observed = 7;
        if (!fixed) {
            observed = 0;
            for (uint32_t m : c.cell)
                if (m != 7) observed |= m;
        }
        std::vector<int> list;
        for (int s = 0; s < 3; ++s)
            if (observed & (1u << s)) list.push_back(s);
        const uint32_t k = uint32_t(list.size());
        auto like = [&](const uint32_t* cells) {
            double L = 0.0;
            for (size_t q = 0; q < rates.size(); ++q) {
                double P[5][2];
                for (int e = 0; e < 5; ++e)
                    mkvChgDv(k, kLens[e], rates[q], &P[e][0], &P[e][1], nullptr, nullptr, nullptr, nullptr);
                auto pr = [&](int e, uint32_t from, uint32_t to) { return from == to ? P[e][0] : P[e][1]; };
                auto tip = [&](int e, uint32_t x, uint32_t mask) {
                    double v = 0.0;
                    for (uint32_t j = 0; j < k; ++j)
                        if (mask & (1u << list[j])) v += pr(e, x, j);
                    return v;
                };
                double sum = 0.0;
                for (uint32_t x = 0; x < k; ++x)
                    for (uint32_t y = 0; y < k; ++y)
                        sum += tip(0, x, cells[0]) * tip(1, x, cells[1]) * pr(4, x, y) * tip(2, y, cells[2]) *
                               tip(3, y, cells[3]) / k;
                L += probs[q] * sum;
            }
            return L;
        };
        const uint32_t first = 1u << list[0];
        const uint32_t constant[4] = {first, first, first, first};
        negLnL -= std::log(like(c.cell) / (1.0 - k * like(constant)));
    }
    return negLnL;
}

class MkvRun : public StatusTest {
  protected:
    void TearDown() override {
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    // Scores every edge of the tree under the settings; the scores.
    std::vector<double> scoreEdges(const std::vector<Character>& chars, const std::string& settings,
                                   std::vector<double>* rates = nullptr,
                                   std::vector<double>* probs = nullptr) {
        load(matrixText(chars));
        EXPECT_EQ(lset("userbrlens=yes condvar=yes " + settings), 0) << output();
        tree_ = tree_test::build(kTree, 4, false, false);
        EXPECT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        if (settings.find("condvar=no") == std::string::npos) EXPECT_EQ(group->kind, kModelMkv);
        if (rates != nullptr) {
            const MLRateInfo* info = getModel0()->rateInfo;
            for (uint32_t q = 0; q < group->nClCats; ++q) {
                rates->push_back(info != nullptr ? info->rates[q] : 1.0);
                probs->push_back(info != nullptr ? info->probs[q] : 1.0);
            }
        }
        std::vector<double> scores;
        for (TreeNode* v = tree_->root->firstChild; v != nullptr; v = v->next)
            scores.push_back(evalLikeUnrooted(v, group));
        return scores;
    }
    tree_test::TreePtr tree_;
};

TEST_F(MkvRun, EveryEdgeGivesTheBruteForceLikelihood) {
    struct Case {
        const char* settings;
        bool fixed;
    };
    for (const Case& c :
         {Case{"mkStateSpace=variable rates=equal", false}, Case{"mkStateSpace=fixed rates=equal", true},
          Case{"mkStateSpace=variable rates=gamma shape=0.4 ncat=4", false},
          Case{"mkStateSpace=fixed rates=gamma shape=2 ncat=3", true}}) {
        SCOPED_TRACE(c.settings);
        std::vector<double> rates, probs;
        const std::vector<double> scores = scoreEdges(kChars, c.settings, &rates, &probs);
        const double expected = bruteForce(kChars, c.fixed, rates, probs);
        ASSERT_FALSE(scores.empty());
        for (double s : scores)
            EXPECT_NEAR(s, expected, 1e-10);
    }
}

TEST_F(MkvRun, SinglePrecisionSettingRunsAndReportsDouble) {
    // The Mkv evaluation has double arrays only: asked for single precision
    // the run is a double run -- it says so (the settings shown read the
    // flag), stops its optimisers at the double tolerance and scores as the
    // double run.
    const std::vector<double> want = scoreEdges(kChars, "mkStateSpace=variable precision=double");
    disposeML(true, true);
    const std::vector<double> got = scoreEdges(kChars, "mkStateSpace=variable precision=single");
    ASSERT_NE(getActiveML(), nullptr);
    EXPECT_FALSE(mlIsSinglePrecision());
    EXPECT_EQ(getActiveML()->brlenToler, ml.dpToler);
    EXPECT_EQ(got, want);
    disposeML(true, true);
    EXPECT_FALSE(mlIsSinglePrecision()) << "without a run";
}

TEST_F(MkvRun, VectorProcessingIsReportedOffForTheScalarKernels) {
    // The Mkv kernels are scalar: a run never claims vector processing, not
    // even in the fixed state space of four states (two double vectors).  In
    // the fixed space the state count is not the reason given.
    const std::string fourStates = "dimensions ntax=4 nchar=3; format symbols=\"0123\" missing=?; matrix\n"
                                   "a 013\nb 120\nc 232\nd 301\n;\nend;\n";
    struct Case {
        const char* space;
        const char* line;
    };
    for (const Case& c :
         {Case{"fixed", "Vector processing disabled\n"},
          Case{"variable",
               "Vector processing disabled (number of states does not map appropriately to vector "
               "architecture)\n"}}) {
        SCOPED_TRACE(c.space);
        load(fourStates);
        ASSERT_EQ(lset(std::string("userbrlens=yes condvar=yes vectorize=yes mkStateSpace=") + c.space), 0)
            << output();
        EXPECT_FALSE(mlIsVectorized()) << "without a run";
        tree_ = tree_test::build(kTree, 4, false, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        ASSERT_EQ(getActiveMLGroup()->kind, kModelMkv);
        EXPECT_FALSE(mlIsVectorized());
        status_test::gLines.clear();
        showMLSettings(false, nullptr);
        EXPECT_NE(output().find(c.line), std::string::npos) << output();
        disposeML(true, true);
    }
}

TEST_F(MkvRun, ObservedStatesZeroAndTwoScoreAsZeroAndOne) {
    const std::vector<double> a = scoreEdges({{{1, 2, 2, 1}}, {{1, 2, 4, 7}}}, "mkStateSpace=variable");
    const std::vector<double> b = scoreEdges({{{1, 4, 4, 1}}, {{1, 2, 4, 7}}}, "mkStateSpace=variable");
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-12) << i;
}

TEST_F(MkvRun, DerivativesMatchFiniteDifferences) {
    for (const char* settings : {"mkStateSpace=variable rates=gamma shape=0.4", "mkStateSpace=fixed"}) {
        SCOPED_TRACE(settings);
        scoreEdges(kChars, settings);
        ModelGroup* group = getActiveMLGroup();
        for (TreeNode* v = tree_->root->firstChild; v != nullptr; v = v->next) {
            const EvalResult d = evaluateDerivatives(v, group, true);
            const double t = v->brlen, h = 1e-5;
            auto at = [&](double len) {
                v->brlen = len;
                return evalLikeUnrooted(v, group);
            };
            const double f0 = at(t), fp = at(t + h), fm = at(t - h);
            v->brlen = t;
            EXPECT_NEAR(d.negDeriv1, (fp - fm) / (2 * h), 1e-5 * (1 + std::fabs(d.negDeriv1))) << v->number;
            EXPECT_NEAR(d.negDeriv2, (fp - 2 * f0 + fm) / (h * h), 1e-3 * (1 + std::fabs(d.negDeriv2)))
                << v->number;
        }
    }
}

TEST_F(MkvRun, RootedTreeScoresAsTheUnrootedTree) {
    // A rooted tree (a clock tree is scored this way) gives at its root the
    // likelihood of the unrooted tree with the two basal branches joined
    // (0.07 + 0.10 = 0.17): the Mk model is reversible.  Conditioned on
    // variability in both state spaces, with gamma categories, and without
    // conditioning; the evaluation across every branch of the rooted tree
    // agrees too.
    for (const char* settings :
         {"condvar=yes mkStateSpace=variable rates=equal", "condvar=yes mkStateSpace=fixed rates=equal",
          "condvar=yes mkStateSpace=variable rates=gamma shape=0.4 ncat=4",
          "condvar=no genfreq=equal rates=equal precision=double"}) {
        SCOPED_TRACE(settings);
        const std::vector<double> unrooted = scoreEdges(kChars, settings);
        ASSERT_FALSE(unrooted.empty());
        resetCLAs(getActiveMLGroup(), tree_.get(), true);
        tree_ = tree_test::build("((0:0.12,1:0.31):0.07,(2:0.22,3:0.05):0.10)", 4, true, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        ASSERT_LT(tree_->root->number, 0);
        TreeNode* basal = tree_->root->firstChild;
        EXPECT_NEAR(evalLikeRooted(basal, group), unrooted[0], 1e-10);
        for (TreeNode* v = basal; v != nullptr; v = v->next) {
            resetCLAs(group, tree_.get(), true);
            EXPECT_NEAR(evalLikeUnrooted(v, group), unrooted[0], 1e-10) << v->number;
        }
        resetCLAs(group, tree_.get(), true);
        disposeML(false, true);
    }
}

TEST_F(MkvRun, ModelPartitionSumsTheSubsetsConditionedUnderTheirOwnModels) {
    // Characters 1-3 under equal rates, 4-6 under gamma rates, with relative
    // rates 1.6 and 0.4: -lnL at every edge is the sum of each half's
    // brute-force value with its rates times its relative rate, each half
    // conditioned on variability under its own model (its own constant
    // patterns).  The site likelihoods add up to the same, and derivatives
    // match finite differences.
    const std::vector<Character> first(kChars.begin(), kChars.begin() + 3);
    const std::vector<Character> second(kChars.begin() + 3, kChars.end());
    for (const char* space : {"variable", "fixed"}) {
        SCOPED_TRACE(space);
        load(matrixText(kChars));
        const std::string common = std::string("userbrlens=yes condvar=yes mkStateSpace=") + space;
        ASSERT_EQ(lset(common + " rates=equal model=first"), 0) << output();
        ASSERT_EQ(lset(common + " rates=gamma shape=0.4 ncat=4 model=second"), 0) << output();
        ASSERT_EQ(run("halves = first: 1-3, second: 4-6;", doModPartitionCmd), 0) << output();
        ASSERT_EQ(lset("mpartition=halves"), 0) << output();
        tree_ = tree_test::build(kTree, 4, false, false);
        ASSERT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        ASSERT_EQ(group->kind, kModelMkv);
        ASSERT_EQ(group->nSiteCats, 2u);
        const double relRate[2] = {1.6, 0.4};
        std::vector<double> rates[2], probs[2];
        for (uint32_t g = 0; g < 2; ++g) {
            Model* model = group->siteCatModel[g];
            model->relRate = relRate[g];
            const MLRateInfo* info = model->rateInfo;
            for (uint32_t q = 0; q < group->siteCatCats[g]; ++q) {
                rates[g].push_back(relRate[g] * (info != nullptr ? info->rates[q] : 1.0));
                probs[g].push_back(info != nullptr ? info->probs[q] : 1.0);
            }
        }
        ASSERT_EQ(rates[1].size(), 4u);
        const bool fixed = std::string(space) == "fixed";
        const double expected =
            bruteForce(first, fixed, rates[0], probs[0]) + bruteForce(second, fixed, rates[1], probs[1]);
        for (TreeNode* v = tree_->root->firstChild; v != nullptr; v = v->next)
            EXPECT_NEAR(evalLikeUnrooted(v, group), expected, 1e-10) << v->number;
        std::vector<double> lnL(group->nPatterns);
        ASSERT_EQ(mkvSiteLikelihoods(tree_->root->firstChild, group, nullptr, lnL.data(), nullptr), 0);
        double sum = 0.0;
        for (uint32_t p = 0; p < group->nPatterns; ++p)
            sum -= group->patterns->cpats->patWeights[p] * lnL[p];
        EXPECT_NEAR(sum, expected, 1e-10);
        TreeNode* v = tree_->root->firstChild->next;
        const EvalResult d = evaluateDerivatives(v, group, true);
        const double t = v->brlen, h = 1e-5;
        auto at = [&](double len) {
            v->brlen = len;
            return evalLikeUnrooted(v, group);
        };
        const double f0 = at(t), fp = at(t + h), fm = at(t - h);
        v->brlen = t;
        EXPECT_NEAR(d.negDeriv1, (fp - fm) / (2 * h), 1e-5 * (1 + std::fabs(d.negDeriv1)));
        EXPECT_NEAR(d.negDeriv2, (fp - 2 * f0 + fm) / (h * h), 1e-3 * (1 + std::fabs(d.negDeriv2)));
        ASSERT_EQ(lset("mpartition=none"), 0) << output();
        disposeML(false, true);
    }
}

} // namespace
