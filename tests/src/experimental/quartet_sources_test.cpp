// The three sources of quartet pattern probabilities side by side: exact
// (coalescent and JC69 in closed form), simulated sites (each with its own
// gene tree), and JC69 on the fifteen gene trees at their expected ages.
#include <gtest/gtest.h>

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
        PatSimData* sim = createPatSimData(quartetSpecies(c.symmetric, c.ages), &siteRNG, &geneRNG);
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
        calcExpBrlenPatternProbs(prob, geneAges, c.theta, ebl);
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

TEST(PatternSimulation, GeneTreesRepeatAcrossCallsAndStoresReset) {
    const double ages[3] = {0.2, 0.5, 1.0};
    RNGState siteRNG = initRNG(makeSeed1(5)), geneRNG = initRNG(makeSeed1(9));
    PatSimData* sim = createPatSimData(quartetSpecies(false, ages), &siteRNG, &geneRNG);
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
