// The fifteen gene trees of a species quartet and the expected-branch-length
// pattern probabilities.
#include "src/experimental/quartet_gene_trees.h"

#include <gtest/gtest.h>

#include <cmath>

#include "src/experimental/quartet_pattern_probs.h"

namespace {

// Frequencies and mean node ages of each gene tree among 400,000 gene trees
// drawn from the coalescent in the species quartet
// (tests/src/experimental/gene_tree_check.py; standard errors beside).
struct SimulatedTree {
    // Gene tree number, the first index into the P and A arrays of calcGeneTreeProbs. The test
    // looks rows up by position k, so the rows of each table must stay in the order 0 to 14.
    int tree;
    // Frequency and its binomial standard error. For the first symmetric row, sqrt(0.13062 *
    // 0.86938 / 400000) = 5.3e-4.
    double p, pSe;
    // Mean ages are taken over the gene trees of this kind alone, so rare trees have wider errors:
    // 2.5e-2 for the last age of asymmetric tree 6, against 3.0e-3 for tree 0.
    double age[3], ageSe[3];
};
// Trees 2 to 9 share one expected probability because all four lineages must reach the root
// population separately: exp(-0.7) * exp(-0.4) / 18 = 0.0185, with 6 * 3 = 18 equally likely
// orders of joining.
const SimulatedTree kSymSimulated[] = {
    // ((a,b):0.3,(c,d):0.6):1.0
    {0, 0.13062, 5.3e-04, {0.6871, 1.3577, 2.3648}, {1.2e-03, 1.5e-03, 4.6e-03}},
    {1, 0.13203, 5.4e-04, {0.6883, 1.3567, 2.3628}, {1.2e-03, 1.5e-03, 4.6e-03}},
    {2, 0.01857, 2.1e-04, {1.1661, 1.5061, 2.4942}, {1.9e-03, 4.3e-03, 1.2e-02}},
    {3, 0.01862, 2.1e-04, {1.1685, 1.5052, 2.5137}, {2.0e-03, 4.4e-03, 1.3e-02}},
    {4, 0.01847, 2.1e-04, {1.1641, 1.4969, 2.4951}, {1.9e-03, 4.3e-03, 1.2e-02}},
    {5, 0.01843, 2.1e-04, {1.1701, 1.4972, 2.4767}, {2.0e-03, 4.3e-03, 1.2e-02}},
    {6, 0.01838, 2.1e-04, {1.1651, 1.5006, 2.4780}, {1.9e-03, 4.3e-03, 1.2e-02}},
    {7, 0.01807, 2.1e-04, {1.1700, 1.4980, 2.5012}, {2.0e-03, 4.4e-03, 1.3e-02}},
    {8, 0.01835, 2.1e-04, {1.1670, 1.4991, 2.5091}, {1.9e-03, 4.3e-03, 1.3e-02}},
    {9, 0.01880, 2.1e-04, {1.1688, 1.5000, 2.5060}, {1.9e-03, 4.3e-03, 1.2e-02}},
    {10, 0.07313, 4.1e-04, {0.8832, 1.3733, 2.3721}, {1.2e-03, 2.1e-03, 6.1e-03}},
    {11, 0.07283, 4.1e-04, {0.8842, 1.3765, 2.3799}, {1.2e-03, 2.1e-03, 6.2e-03}},
    {12, 0.36983, 7.6e-04, {0.7901, 1.0076, 2.2019}, {1.0e-03, 9.2e-04, 2.7e-03}},
    {13, 0.03718, 3.0e-04, {1.3335, 1.3320, 2.5095}, {2.7e-03, 2.7e-03, 8.8e-03}},
    {14, 0.03670, 3.0e-04, {1.3332, 1.3398, 2.5096}, {2.7e-03, 2.9e-03, 8.9e-03}},
};
// The three ages belong to fixed nodes of a gene tree and are not sorted: in row 14 the first
// (1.5328) is older than the second (0.9054). Trees 6 to 11 need all four lineages at the root,
// with probability exp(-0.3) * exp(-3 * 0.7) / 18 = 0.0050.
const SimulatedTree kAsymSimulated[] = {
    // (((a,b):0.2,c):0.5,d):1.2
    {0, 0.30262, 7.3e-04, {0.5102, 1.0653, 2.3066}, {7.1e-04, 1.2e-03, 3.0e-03}},
    {1, 0.09450, 4.6e-04, {0.6087, 1.5403, 2.5470}, {1.6e-03, 1.7e-03, 5.4e-03}},
    {2, 0.12888, 5.3e-04, {0.7355, 1.1651, 2.3289}, {9.3e-04, 1.8e-03, 4.5e-03}},
    {3, 0.12937, 5.3e-04, {0.7334, 1.1601, 2.3330}, {9.3e-04, 1.8e-03, 4.6e-03}},
    {4, 0.05136, 3.5e-04, {0.8298, 1.5485, 2.5637}, {1.8e-03, 2.4e-03, 7.4e-03}},
    {5, 0.05165, 3.5e-04, {0.8287, 1.5481, 2.5513}, {1.8e-03, 2.4e-03, 7.5e-03}},
    {6, 0.00512, 1.1e-04, {1.3666, 1.6946, 2.7371}, {3.6e-03, 8.0e-03, 2.5e-02}},
    {7, 0.00509, 1.1e-04, {1.3640, 1.7069, 2.7385}, {3.7e-03, 8.3e-03, 2.4e-02}},
    {8, 0.00501, 1.1e-04, {1.3715, 1.7032, 2.6473}, {3.7e-03, 8.3e-03, 2.3e-02}},
    {9, 0.00502, 1.1e-04, {1.3694, 1.6985, 2.6966}, {3.7e-03, 8.0e-03, 2.4e-02}},
    {10, 0.00517, 1.1e-04, {1.3635, 1.6890, 2.7125}, {3.6e-03, 8.0e-03, 2.4e-02}},
    {11, 0.00497, 1.1e-04, {1.3711, 1.7065, 2.6936}, {3.8e-03, 8.3e-03, 2.4e-02}},
    {12, 0.09927, 4.7e-04, {0.6650, 1.5346, 2.5516}, {2.0e-03, 1.7e-03, 5.3e-03}},
    {13, 0.05645, 3.6e-04, {0.9075, 1.5329, 2.5709}, {2.5e-03, 2.2e-03, 7.1e-03}},
    {14, 0.05552, 3.6e-04, {1.5328, 0.9054, 2.5656}, {2.2e-03, 2.5e-03, 7.1e-03}},
};

TEST(QuartetGeneTrees, ProbabilitiesAndAgesMatchSimulatedGeneTrees) {
    struct Case {
        bool symmetric;
        double ages[3];
        const SimulatedTree* sim;
    };
    // Each table holds only for the shape and ages paired with it here, so changing an age means
    // simulating again.
    for (const Case& c :
         {Case{true, {0.3, 0.6, 1.0}, kSymSimulated}, Case{false, {0.2, 0.5, 1.2}, kAsymSimulated}}) {
        double P[kQuartetGeneTrees], A[kQuartetGeneTrees][3];
        calcGeneTreeProbs(c.symmetric, c.ages, P, A);
        for (int k = 0; k < kQuartetGeneTrees; ++k) {
            SCOPED_TRACE(testing::Message() << c.symmetric << " tree " << k);
            // Four standard errors leave room for sampling noise in the stored values over 120
            // comparisons, yet hold the first symmetric probability to about 0.002.
            EXPECT_NEAR(P[k], c.sim[k].p, 4 * c.sim[k].pSe);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(A[k][i], c.sim[k].age[i], 4 * c.sim[k].ageSe[i]) << "age " << i;
        }
    }
}

TEST(QuartetGeneTrees, ProbabilitiesSumToOneAndUnresolvedTreesKeepTheirAges) {
    // Zero-length internal branches are the point of these cases: {1.0, 0.5, 1.0} puts the (a,b)
    // node at the root, and {0.0, 1.0, 1.0} leaves no time between the upper two nodes.
    const struct {
        bool symmetric;
        double ages[3];
    } cases[] = {{true, {0.1, 0.1, 0.2}},  {true, {0.0, 2.0, 3.0}},  {true, {1.0, 0.5, 1.0}},
                 {false, {0.1, 0.2, 0.3}}, {false, {0.0, 1.0, 1.0}}, {false, {1.0, 1.0, 4.0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.symmetric << " " << c.ages[0] << " " << c.ages[1] << " " << c.ages[2]);
        double P[kQuartetGeneTrees], A[kQuartetGeneTrees][3];
        calcGeneTreeProbs(c.symmetric, c.ages, P, A);
        double sum = 0;
        for (int k = 0; k < kQuartetGeneTrees; ++k) {
            sum += P[k];
            // Lineages cannot coalesce within a branch of length zero, so a mean age conditioned
            // on that event would be 0/0. The reported ages must be finite all the same.
            for (double a : A[k])
                EXPECT_TRUE(std::isfinite(a)) << k;
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        const double t3 = c.ages[2];
        // These are the gene trees that arise only when no pair has coalesced below the root, so
        // their ages depend on t3 alone.
        for (int k = c.symmetric ? 2 : 6; k <= (c.symmetric ? 9 : 11); ++k) {
            // Four lineages form 6 pairs, three form 3 and two form 1, giving mean waits of 1/6,
            // 1/3 and 1. With t3 = 0.2 the expected ages are 0.3667, 0.7 and 1.7.
            EXPECT_DOUBLE_EQ(A[k][0], t3 + 1.0 / 6) << k;
            EXPECT_DOUBLE_EQ(A[k][1], t3 + 0.5) << k;
            EXPECT_DOUBLE_EQ(A[k][2], t3 + 1.5) << k;
        }
        double p[256];
        calcExpBrlenPatternProbs(P, A, 0.2, nullptr, p);
        double total = 0;
        for (double x : p)
            total += x;
        EXPECT_NEAR(total, 1.0, 1e-12);
    }
}

TEST(QuartetGeneTrees, ExpectedBranchLengthsApproximateTheExactProbabilities) {
    // The approximation puts each gene tree at its expected ages; for small
    // theta most pattern probabilities are nearly linear in the ages, so it
    // comes close to the exact mixture (here within 3% for every pattern; the
    // patterns of three or four states, quadratic in the lengths, differ most).
    double P[kQuartetGeneTrees], A[kQuartetGeneTrees][3], p[256], exact[256];
    for (bool symmetric : {true, false}) {
        const double ages[3] = {0.3, 0.7, 1.5};
        calcGeneTreeProbs(symmetric, ages, P, A);
        calcExpBrlenPatternProbs(P, A, 0.01, nullptr, p);
        exactPatternProbs(symmetric, ages, 0.01, exact);
        // A ratio holds rare patterns to the same relative accuracy as common ones; an absolute
        // tolerance would let errors in the smallest probabilities pass.
        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR(p[i] / exact[i], 1.0, 0.03) << symmetric << " pattern " << i;
    }
}

} // namespace
