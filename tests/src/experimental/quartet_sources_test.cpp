// The three sources of quartet pattern probabilities side by side: exact
// (coalescent and JC69 in closed form), simulated sites (each with its own
// gene tree), and a substitution model on the fifteen gene trees at their
// expected ages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/simulation/pattern_sim.h"
#include "src/experimental/quartet_gene_trees.h"
#include "src/experimental/quartet_pattern_probs.h"
#include "zek/base/random.h"

namespace {

// Species quartets as the simulator takes them: ((a,b),(c,d)) or
// (((a,b),c),d), nodes in preorder, taxa a, b, c, d = 0, 1, 2, 3.
PatSimSpecies quartetSpecies(bool symmetric, const double t[3]) {
    PatSimSpecies s;
    s.nTaxa = 4;
    if (symmetric) {
        // 0 root, 1 (a,b), 2 a, 3 b, 4 (c,d), 5 c, 6 d
        s.parent = {-1, 0, 1, 1, 0, 4, 4};
        s.age = {t[2], t[0], 0, 0, t[1], 0, 0};
        s.taxon = {-1, -1, 0, 1, -1, 2, 3};
    } else {
        // 0 root, 1 ((a,b),c), 2 (a,b), 3 a, 4 b, 5 c, 6 d
        s.parent = {-1, 0, 1, 2, 2, 1, 0};
        s.age = {t[2], t[1], t[0], 0, 0, 0, 0};
        s.taxon = {-1, -1, -1, 0, 1, 2, 3};
    }
    return s;
}

TEST(QuartetSources, ExactSimulatedAndExpectedBranchLengthsAgree) {
    struct Case {
        bool symmetric;
        double ages[3];
        double theta;
        // The expected-branch-length source is an approximation (each gene
        // tree at its expected ages instead of the mixture over its ages): the
        // largest |EBL - exact| of a class probability, 6 to 12% of the
        // class, rounded up.
        double eblTolerance;
    };
    const Case cases[] = {
        {true, {0.3, 0.6, 1.0}, 0.2, 0.015},   {true, {0.1, 0.2, 0.5}, 0.05, 0.002},
        {true, {1.0, 1.5, 3.0}, 0.5, 0.011},   {false, {0.2, 0.5, 1.2}, 0.3, 0.021},
        {false, {0.05, 0.1, 0.4}, 0.1, 0.007}, {false, {0.5, 1.5, 2.0}, 0.8, 0.008},
    };
    constexpr uint32_t kSites = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symmetric << " " << c.ages[0] << " " << c.ages[1] << " "
                                        << c.ages[2] << " theta " << c.theta);
        double exact[kMaxClasses];
        exactClassProbs(c.symmetric, c.ages, c.theta, exact);

        RNGState siteRNG = initRNG(makeSeed1(11)), geneRNG = initRNG(makeSeed1(1));
        PatSimData* sim =
            createPatSimData(quartetSpecies(c.symmetric, c.ages), PatSimModel{}, &siteRNG, &geneRNG);
        ASSERT_NE(sim, nullptr);
        ASSERT_EQ(simulateSitePatternFreqs(sim, kSites, c.theta), 0);
        double counts[kQuartetPatterns] = {};
        uint64_t total = 0;
        for (const auto& [pattern, count] : getRawPatDataForSim(sim)) {
            counts[quartetPatternIndex(pattern[0], pattern[1], pattern[2], pattern[3])] += double(count);
            total += count;
        }
        EXPECT_EQ(total, kSites);
        destroyPatSimData(sim);
        double simulated[kMaxClasses];
        poolPatternCounts(c.symmetric, counts, simulated);

        double prob[kQuartetGeneTrees], geneAges[kQuartetGeneTrees][3], ebl[kQuartetPatterns];
        calcGeneTreeProbs(c.symmetric, c.ages, prob, geneAges);
        calcExpBrlenPatternProbs(prob, geneAges, c.theta, nullptr, ebl);
        double eblClass[kMaxClasses];
        poolPatternCounts(c.symmetric, ebl, eblClass);

        for (int k = 0; k < numClasses(c.symmetric); ++k) {
            const double f = simulated[k] / kSites;
            const double se = std::sqrt(exact[k] * (1 - exact[k]) / kSites);
            EXPECT_NEAR(f, exact[k], 4 * se + 1e-6) << "simulated, class " << k;
            EXPECT_NEAR(eblClass[k], exact[k], c.eblTolerance) << "expected branch lengths, class " << k;
        }
    }
}

// HKY with unequal frequencies (kappa 4), gamma shape 0.5 and a fifth of the
// sites invariable.
PatSimModel richModel() {
    PatSimModel m;
    const double pi[4] = {0.1, 0.2, 0.3, 0.4}, kappa = 4;
    double mean = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j) {
                m.Q[i][j] = ((i ^ j) == 2 ? kappa : 1.0) * pi[j];
                mean += pi[i] * m.Q[i][j];
            }
    for (int i = 0; i < 4; ++i) {
        m.freqs[i] = pi[i];
        m.Q[i][i] = 0;
        for (int j = 0; j < 4; ++j)
            if (i != j) m.Q[i][i] -= m.Q[i][j] /= mean;
    }
    m.shape = 0.5;
    m.pinvar = 0.2;
    return m;
}

// Under a model with unequal frequencies, a transition bias and rates across
// sites, simulated sites and the expected branch lengths agree pattern by
// pattern (the frequent ones: every constant pattern and the patterns of one
// change on a pendant branch).
TEST(QuartetSources, SimulatedAndExpectedBranchLengthsAgreeUnderARichModel) {
    const PatSimModel model = richModel();
    ExpBrlenModel* ebl = createExpBrlenModel(model, 8);
    ASSERT_NE(ebl, nullptr);
    EXPECT_FALSE(expBrlenModelIsJC(ebl));
    struct Case {
        bool symmetric;
        double ages[3];
        double theta;
    };
    const Case cases[] = {{true, {0.1, 0.2, 0.5}, 0.1}, {false, {0.05, 0.1, 0.4}, 0.2}};
    constexpr uint32_t kSites = 200000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symmetric);
        RNGState siteRNG = initRNG(makeSeed1(3)), geneRNG = initRNG(makeSeed1(1));
        PatSimData* sim = createPatSimData(quartetSpecies(c.symmetric, c.ages), model, &siteRNG, &geneRNG);
        ASSERT_NE(sim, nullptr);
        ASSERT_EQ(simulateSitePatternFreqs(sim, kSites, c.theta), 0);
        double counts[kQuartetPatterns] = {};
        for (const auto& [pattern, count] : getRawPatDataForSim(sim))
            counts[quartetPatternIndex(pattern[0], pattern[1], pattern[2], pattern[3])] += double(count);
        destroyPatSimData(sim);
        double prob[kQuartetGeneTrees], geneAges[kQuartetGeneTrees][3], p[kQuartetPatterns],
            q[kQuartetPatterns];
        calcGeneTreeProbs(c.symmetric, c.ages, prob, geneAges);
        calcExpBrlenPatternProbs(prob, geneAges, c.theta, ebl, p);
        // Without rates across sites the probabilities of the same model
        // miss the simulated frequencies: the check below would catch a
        // source that left them out.
        PatSimModel plain = model;
        plain.shape = plain.pinvar = 0;
        ExpBrlenModel* flat = createExpBrlenModel(plain, 8);
        ASSERT_NE(flat, nullptr);
        calcExpBrlenPatternProbs(prob, geneAges, c.theta, flat, q);
        destroyExpBrlenModel(flat);
        double total = 0;
        int compared = 0, flatMisses = 0;
        for (int i = 0; i < kQuartetPatterns; ++i) {
            total += p[i];
            if (p[i] < 0.002) continue;
            ++compared;
            const double f = counts[i] / kSites,
                         tolerance = 4 * std::sqrt(p[i] * (1 - p[i]) / kSites) + 0.0015;
            EXPECT_NEAR(f, p[i], tolerance) << "pattern " << i;
            if (std::fabs(f - q[i]) > tolerance) ++flatMisses;
        }
        EXPECT_NEAR(total, 1.0, 1e-12);
        EXPECT_GE(compared, 4 + 12);
        EXPECT_GE(flatMisses, 4) << "without rates across sites";
    }
    destroyExpBrlenModel(ebl);
}

// The general path of the expected-branch-length probabilities gives the
// JC69 closed forms when the model is JC69 written out (frequencies a hair
// from equal, so that the closed forms are not taken), and a model of
// invariable sites alone gives the constant patterns at the frequencies.
TEST(QuartetSources, ExpectedBranchLengthsOfTheGeneralPathMeetTheEdgeCases) {
    double prob[kQuartetGeneTrees], geneAges[kQuartetGeneTrees][3], jc[kQuartetPatterns], p[kQuartetPatterns];
    for (bool symmetric : {true, false}) {
        const double ages[3] = {0.2, 0.6, 1.1};
        calcGeneTreeProbs(symmetric, ages, prob, geneAges);
        calcExpBrlenPatternProbs(prob, geneAges, 0.4, nullptr, jc);
        PatSimModel nearJC;
        nearJC.freqs[0] += 1e-10;
        ExpBrlenModel* m = createExpBrlenModel(nearJC, 8);
        ASSERT_NE(m, nullptr);
        EXPECT_FALSE(expBrlenModelIsJC(m));
        calcExpBrlenPatternProbs(prob, geneAges, 0.4, m, p);
        destroyExpBrlenModel(m);
        for (int i = 0; i < kQuartetPatterns; ++i)
            EXPECT_NEAR(p[i], jc[i], 1e-9) << symmetric << " pattern " << i;

        PatSimModel invariable = richModel();
        invariable.shape = 0;
        invariable.pinvar = 1 - 1e-12;
        m = createExpBrlenModel(invariable, 8);
        ASSERT_NE(m, nullptr);
        calcExpBrlenPatternProbs(prob, geneAges, 0.4, m, p);
        destroyExpBrlenModel(m);
        for (int s = 0; s < 4; ++s)
            EXPECT_NEAR(p[quartetPatternIndex(s, s, s, s)], invariable.freqs[s], 1e-9) << s;
    }
}

// Simulated sites that are all invariable: only the four constant patterns,
// at the model's frequencies.
TEST(PatternSimulation, InvariableSitesGiveConstantPatternsAtTheFrequencies) {
    PatSimModel model = richModel();
    model.pinvar = 1;
    const double ages[3] = {0.2, 0.5, 1.0};
    RNGState siteRNG = initRNG(makeSeed1(7)), geneRNG = initRNG(makeSeed1(1));
    PatSimData* sim = createPatSimData(quartetSpecies(true, ages), model, &siteRNG, &geneRNG);
    ASSERT_NE(sim, nullptr);
    constexpr uint32_t kSites = 20000;
    ASSERT_EQ(simulateSitePatternFreqs(sim, kSites, 5.0), 0);
    EXPECT_LE(getRawPatDataForSim(sim).size(), 4u);
    for (const auto& [pattern, count] : getRawPatDataForSim(sim)) {
        ASSERT_TRUE(pattern[0] == pattern[1] && pattern[1] == pattern[2] && pattern[2] == pattern[3]);
        const double f = model.freqs[size_t(pattern[0])];
        EXPECT_NEAR(double(count) / kSites, f, 4 * std::sqrt(f * (1 - f) / kSites)) << int(pattern[0]);
    }
    destroyPatSimData(sim);
}

// A store limit below the number of distinct patterns fails the simulation
// (result 1); without a limit the same call succeeds.
TEST(PatternSimulation, AStoreThatCannotTakeAPatternFailsTheSimulation) {
    const double ages[3] = {0.2, 0.5, 1.0};
    RNGState siteRNG = initRNG(makeSeed1(7)), geneRNG = initRNG(makeSeed1(1));
    PatSimData* sim = createPatSimData(quartetSpecies(true, ages), PatSimModel{}, &siteRNG, &geneRNG);
    ASSERT_NE(sim, nullptr);
    setPatSimStoreLimit(2);
    EXPECT_EQ(simulateSitePatternFreqs(sim, 1000, 1.0), 1);
    setPatSimStoreLimit(0);
    resetPatSimData(sim, true);
    resetPatSimData(sim, false);
    EXPECT_EQ(simulateSitePatternFreqs(sim, 1000, 1.0), 0);
    destroyPatSimData(sim);
}

TEST(PatternSimulation, GeneTreesRepeatAcrossCallsAndStoresReset) {
    const double ages[3] = {0.2, 0.5, 1.0};
    RNGState siteRNG = initRNG(makeSeed1(5)), geneRNG = initRNG(makeSeed1(9));
    PatSimData* sim = createPatSimData(quartetSpecies(false, ages), PatSimModel{}, &siteRNG, &geneRNG);
    ASSERT_NE(sim, nullptr);
    // A theta so small that no site changes: every pattern is constant.
    ASSERT_EQ(simulateSitePatternFreqs(sim, 500, 1e-12), 0);
    uint64_t total = 0;
    for (const auto& [pattern, count] : getRawPatDataForSim(sim)) {
        EXPECT_TRUE(pattern[0] == pattern[1] && pattern[1] == pattern[2] && pattern[2] == pattern[3]);
        total += count;
    }
    EXPECT_EQ(total, 500u);
    // A second batch: the current store holds it alone, the pooled store both.
    resetPatSimData(sim, false);
    ASSERT_EQ(simulateSitePatternFreqs(sim, 300, 1e-12), 0);
    uint64_t batch = 0, pooled = 0;
    for (const auto& entry : getRawPatDataForSim(sim))
        batch += entry.second;
    for (const auto& entry : getPooledRawPatDataForSim(sim))
        pooled += entry.second;
    EXPECT_EQ(batch, 300u);
    EXPECT_EQ(pooled, 800u);
    resetPatSimData(sim, true);
    EXPECT_TRUE(getPooledRawPatDataForSim(sim).empty());
    // Each call draws the gene trees from the same start: the generator is
    // left where one call leaves it.
    ASSERT_EQ(simulateSitePatternFreqs(sim, 50, 0.1), 0);
    const RNGState afterFirst = geneRNG;
    ASSERT_EQ(simulateSitePatternFreqs(sim, 50, 0.1), 0);
    EXPECT_EQ(std::memcmp(&afterFirst, &geneRNG, sizeof geneRNG), 0);
    EXPECT_EQ(destroyPatSimData(sim), 0);
    EXPECT_EQ(destroyPatSimData(nullptr), 0);
}

} // namespace
