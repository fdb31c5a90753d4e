// What the likelihood run computes beyond the tree's score under a model
// partition: the scores of single patterns and of columns that are not in
// the data, site rates, and ancestral states.  Each is checked against the
// two halves of the alignment run alone, each under its own model with the
// other half excluded and its branch lengths multiplied by its relative
// rate.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"
#include "tests/src/common/likelihood/lik_case_data.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/app/general_commands.h"
#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/ancestral_ml.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/site_likes.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

using lik_test::dataBody;

// lik/hominoids7.tre; tips 0 Bovine, 1 Mouse, 2 Gibbon, 3 Orang, 4 Gorilla,
// 5 Chimp, 6 Human.
constexpr const char* kTree =
    "(0:0.46,1:0.40,(2:0.26,(3:0.19,(4:0.13,(5:0.15,6:0.10):0.05):0.055):0.086):0.24)";
constexpr uint32_t kSites = 232, kHalf = 116;

class ModelPartitionPaths : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(dataBody("hominoids7.nex"));
        // Subsets against whole runs to the last digits: double precision.
        ml.precision = 0;
    }
    void TearDown() override {
        setReconstructingForML(false);
        deallocMLRecon(nullptr);
        ml = saved_;
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }

    // The models of the two halves: different rate categories, frequencies,
    // exchangeabilities and invariable sites (frequencies given, so that a
    // half alone and a subset have the same model).
    static std::string settings(int half) {
        return half == 0 ? "nst=2 tratio=3 basefreq=(0.3 0.3 0.2) rates=gamma shape=0.4 ncat=4 pinvar=0"
                         : "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=equal "
                           "pinvar=0.25";
    }
    // The tree with every length times rate.
    void buildTree(double rate) {
        tree_ = tree_test::build(kTree, 7, false, false);
        for (uint32_t i = 0; i < tree_->capacityNodes; ++i)
            tree_->nodes[i].brlen *= rate;
    }
    // Half 0 (sites 1-116) or 1 (117-232) alone, the other half excluded.
    void useHalf(int half, const std::string& extra = "") {
        ASSERT_EQ(run(half == 0 ? "117-232;" : "1-116;", doExcludeCmd), 0) << output();
        ASSERT_EQ(lset("userbrlens=yes " + settings(half) + " " + extra), 0) << output();
        buildTree(kRate[half]);
        ASSERT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        group_ = getActiveMLGroup();
    }
    // Both halves under the partition, with the relative rates kRate.
    void usePartition(const std::string& extra = "") {
        for (int half = 0; half < 2; ++half)
            ASSERT_EQ(lset("userbrlens=yes " + settings(half) + " " + extra +
                           (half == 0 ? " model=first" : " model=second")),
                      0)
                << output();
        ASSERT_EQ(run("halves = first: 1-116, second: 117-232;", doModPartitionCmd), 0) << output();
        ASSERT_EQ(lset("mpartition=halves"), 0) << output();
        buildTree(1.0);
        ASSERT_EQ(initializeML(false, false, false, false, tree_.get()), 0) << output();
        group_ = getActiveMLGroup();
        ASSERT_EQ(group_->nSiteCats, 2u);
        for (uint32_t g = 0; g < 2; ++g)
            group_->siteCatModel[g]->relRate = kRate[g];
    }
    void endRun() {
        ASSERT_EQ(lset("mpartition=none"), 0) << output();
        ASSERT_EQ(run("all;", doIncludeCmd), 0) << output();
        disposeML(false, true);
    }
    int32_t patternOf(uint32_t site) const { return group_->patterns->cpats->charToPattern[site]; }

    static constexpr double kRate[2] = {1.6, 0.4};
    MLSettings saved_ = ml;
    tree_test::TreePtr tree_;
    ModelGroup* group_ = nullptr;
};

TEST_F(ModelPartitionPaths, SinglePatternsAndColumnsAreScoredUnderTheirSubsetsModels) {
    // A pattern of the data is scored under its own subset's model; a column
    // that belongs to no subset has the mean probability of the subsets,
    // each weighted by its share of the sites (here one half each).  An
    // all-missing column has probability 1 under both.
    const uint64_t A = 1, C = 2, G = 4, T = 8, R = A | G, N = ~uint64_t(0);
    const std::vector<std::vector<uint64_t>> columns = {{A, A, A, A, A, A, A},
                                                        {C, C, T, C, C, T, T},
                                                        {A, C, G, T, A, C, G},
                                                        {R, A, G, N, G, A, A},
                                                        {N, N, N, N, N, N, N}};
    double alone[2][kSites] = {};
    std::vector<double> columnAlone[2];
    for (int half = 0; half < 2; ++half) {
        useHalf(half);
        for (uint32_t c = half * kHalf; c < (half + 1) * kHalf; ++c)
            alone[half][c] = patternNegLnL(group_, tree_.get(), uint32_t(patternOf(c)));
        for (const auto& col : columns)
            columnAlone[half].push_back(columnNegLnL(group_, tree_.get(), col.data()));
        endRun();
    }
    usePartition();
    std::vector<double> lnL(group_->nPatterns);
    ASSERT_EQ(calcSiteLnLikes(group_, tree_.get(), nullptr, lnL.data(), nullptr), 0);
    for (uint32_t c = 0; c < kSites; ++c) {
        const uint32_t p = uint32_t(patternOf(c));
        const double v = patternNegLnL(group_, tree_.get(), p);
        EXPECT_NEAR(v, alone[c / kHalf][c], 1e-9 * std::fabs(v)) << "site " << c + 1;
        EXPECT_NEAR(v, -lnL[p], 1e-9 * std::fabs(v)) << "site " << c + 1;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        const double mean = 0.5 * std::exp(-columnAlone[0][i]) + 0.5 * std::exp(-columnAlone[1][i]);
        EXPECT_NEAR(columnNegLnL(group_, tree_.get(), columns[i].data()), -std::log(mean), 1e-10) << i;
    }
    EXPECT_NEAR(columnNegLnL(group_, tree_.get(), columns.back().data()), 0.0, 1e-12);
    endRun();
}

// The rows of the site-rate table (site: rate, ln L) and the closing -lnL.
struct SiteRateTable {
    std::map<int, std::pair<double, double>> rows;
    double negLnL = 0.0;
};

SiteRateTable readSiteRates(const std::string& text) {
    SiteRateTable t;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Fixed columns: a rate may fill its field.
        int site = 0;
        double rate = 0.0, lnL = 0.0;
        if (line.size() > 18 && std::sscanf(line.substr(0, 6).c_str(), "%d", &site) == 1 &&
            std::sscanf(line.substr(6, 12).c_str(), "%lf", &rate) == 1 &&
            std::sscanf(line.substr(18).c_str(), "%lf", &lnL) == 1)
            t.rows[site] = {rate, lnL};
        std::sscanf(line.c_str(), "-lnL with estimated rates = %lf", &t.negLnL);
    }
    return t;
}

TEST_F(ModelPartitionPaths, SiteRatesOfEachSubsetAreThoseOfTheSubsetAlone) {
    // Every site's rate and ln L are those of its half run alone (the rate
    // relative to the subset's own rate), and -lnL with estimated rates is
    // the sum of the halves'.
    SiteRateTable alone[2];
    for (int half = 0; half < 2; ++half) {
        useHalf(half);
        gLines.clear();
        ASSERT_EQ(estimateSiteRates(group_, tree_.get(), activeDataInfo()), 0);
        alone[half] = readSiteRates(output());
        ASSERT_EQ(alone[half].rows.size(), size_t(kHalf)) << output();
        endRun();
    }
    usePartition();
    gLines.clear();
    ASSERT_EQ(estimateSiteRates(group_, tree_.get(), activeDataInfo()), 0);
    const SiteRateTable both = readSiteRates(output());
    ASSERT_EQ(both.rows.size(), size_t(kSites)) << output();
    for (int site = 1; site <= int(kSites); ++site) {
        const auto& row = both.rows.at(site);
        const auto& other = alone[site <= int(kHalf) ? 0 : 1].rows.at(site);
        // A rate far out on a flat likelihood is not determined.
        if (other.first < 100.0) EXPECT_NEAR(row.first, other.first, 1.5e-4) << "site " << site;
        EXPECT_NEAR(row.second, other.second, 2e-6) << "site " << site;
    }
    EXPECT_NEAR(both.negLnL, alone[0].negLnL + alone[1].negLnL, 1e-5 * both.negLnL);
    EXPECT_GT(both.negLnL, 0.0);
    endRun();
}

TEST_F(ModelPartitionPaths, AncestralStatesOfEachSubsetAreThoseOfTheSubsetAlone) {
    // Marginal probabilities and states, joint states and the probability
    // of each site with its reconstructed states, at every internal node:
    // under the partition those of the site's half run alone.
    for (const char* recon : {"marginal", "joint"}) {
        const std::string extra = std::string("allprobs=yes recon=") + recon;
        struct Site {
            std::vector<int> states;
            std::vector<double> probs;
            double patProb = 0.0, siteLike = 0.0;
        };
        auto reconstructAll = [&](uint32_t from, uint32_t to, std::vector<Site>* out) {
            EXPECT_LT(scoreTreeFixedLengths(tree_.get(), group_), kLScoreZeroLike);
            ASSERT_EQ(allocMLRecon(group_), 0);
            findReconstruction(tree_.get(), group_, activeDataInfo());
            ASSERT_TRUE(reconDone());
            for (uint32_t c = from; c < to; ++c) {
                const uint32_t p = uint32_t(patternOf(c));
                Site& site = (*out)[c];
                for (uint32_t i = 0; i < tree_->capacityNodes; ++i) {
                    const TreeNode* v = &tree_->nodes[i];
                    if (v->firstChild == nullptr || v == tree_->root) continue;
                    site.states.push_back(reconStateOf(v->number, p));
                    for (uint32_t s = 0; s < 4; ++s)
                        site.probs.push_back(reconProbOf(v->number, p, s));
                }
                site.patProb = reconPatternProb(p);
                site.siteLike = reconSiteLike(p);
            }
        };
        std::vector<Site> alone(kSites), both(kSites);
        for (int half = 0; half < 2; ++half) {
            useHalf(half, extra);
            reconstructAll(half * kHalf, (half + 1) * kHalf, &alone);
            endRun();
        }
        usePartition(extra);
        reconstructAll(0, kSites, &both);
        for (uint32_t c = 0; c < kSites; ++c) {
            const std::string where = std::string(recon) + " site " + std::to_string(c + 1);
            ASSERT_EQ(both[c].states.size(), 5u) << where;
            EXPECT_EQ(both[c].states, alone[c].states) << where;
            for (size_t i = 0; i < both[c].probs.size(); ++i)
                EXPECT_NEAR(both[c].probs[i], alone[c].probs[i], 1e-9) << where;
            EXPECT_NEAR(both[c].patProb, alone[c].patProb, 1e-9 * alone[c].patProb) << where;
            EXPECT_NEAR(both[c].siteLike, alone[c].siteLike, 1e-9 * alone[c].siteLike) << where;
            EXPECT_GT(both[c].siteLike, 0.0) << where;
        }
        endRun();
    }
}

} // namespace
