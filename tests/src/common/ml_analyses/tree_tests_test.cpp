// KH, SH and AU tests: the P-value texts by number of replicates, the KH
// test on ties and identical site values, the tails, the SH count, and the
// AU fit recovering a known multiscale curve.
#include "src/common/ml_analyses/tree_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "src/common/ml_analyses/ml_command_settings.h"
#include "zek/numeric/distributions.h"

namespace {

std::string pText(double p, bool bootstrap, uint32_t B) {
    char text[32];
    formatSkhP(p, bootstrap, B, text, sizeof text);
    return text;
}

TEST(SkhFormat, DecimalsFollowTheReplicatesAndTheEndsPrintAsApproximations) {
    struct Case {
        double p;
        bool bootstrap;
        uint32_t B;
        const char* text;
    };
    const Case cases[] = {
        {0.123456, true, 100, "    0.12"},    {0.123456, true, 200, "   0.123"},
        {0.123456, true, 1000, "   0.123"},   {0.123456, true, 10000, "  0.1235"},
        {0.123456, true, 100000, "  0.1235"}, {-2.0, true, 100, "      ~0"},
        {2.0, true, 10000, "      ~1"},       {0.00004, false, 0, " <0.0001"},
        {0.00004, true, 0, " <0.0001"},       {0.5, false, 10000, "  0.5000"},
        {1.0, true, 10, "     1.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pText(c.p, c.bootstrap, c.B), c.text) << c.p << " B=" << c.B;
}

// Three trees over four patterns with bootstrap scores made by hand.
struct Fixture {
    std::vector<double> s{10.0, 12.0, 10.0};
    std::vector<double> w{3.0, 2.0, 4.0, 1.0};
    std::vector<std::vector<double>> lnL{
        {-1.0, -1.5, -1.0, -1.0}, {-1.5, -1.5, -1.25, -1.0}, {-1.0, -1.5, -1.0, -1.0}};
    std::vector<double*> lnLRows;
    std::vector<double> results = std::vector<double>(3 * kSkhNumResults, 0.0);
    std::vector<double*> resRows;
    Fixture() {
        for (auto& r : lnL)
            lnLRows.push_back(r.data());
        for (int t = 0; t < 3; ++t)
            resRows.push_back(results.data() + t * kSkhNumResults);
    }
    SkhInput input(int kind, bool twoTailed) {
        return SkhInput{3, 0, s.data(), lnLRows.data(), w.data(), 4, nullptr, 0, nullptr, kind, twoTailed};
    }
};

TEST(SkhTests, NormalKhAgainstTheStudentDistributionAndTiesGiveOne) {
    Fixture f;
    ASSERT_EQ(khTest(f.input(kKHTestNormal, true), f.resRows.data()), 0);
    // Tree 1: per-site differences lnL_b - lnL_t = 0.5, 0, 0.25, 0 with
    // weights 3 2 4 1: N = 10, mean 0.2, v = sum w (d - 0.2)^2 / 9.
    const double v = (3 * 0.09 + 2 * 0.04 + 4 * 0.0025 + 1 * 0.04) / 9.0;
    const double t = 0.2 / std::sqrt(v / 10.0);
    EXPECT_NEAR(f.resRows[1][kSkhKHt], t, 1e-12);
    EXPECT_NEAR(f.resRows[1][kSkhKHsd], std::sqrt(v * 10.0), 1e-12);
    EXPECT_NEAR(f.resRows[1][kSkhKHp], studentTP(t, 9), 1e-12);
    // Tree 2 has the best tree's site values: s.d. 0, t 0, P 1.
    EXPECT_EQ(f.resRows[2][kSkhKHsd], 0.0);
    EXPECT_EQ(f.resRows[2][kSkhKHt], 0.0);
    EXPECT_EQ(f.resRows[2][kSkhKHp], 1.0);

    Fixture one;
    ASSERT_EQ(khTest(one.input(kKHTestNormal, false), one.resRows.data()), 0);
    EXPECT_NEAR(one.resRows[1][kSkhKHp], f.resRows[1][kSkhKHp] / 2.0, 1e-15);
}

TEST(SkhTests, BootstrapKhCountsTailsAndWeightsAndShCountsTheShiftedScores) {
    Fixture f;
    // Centred bootstrap scores of four replicates.
    std::vector<std::vector<double>> boot{
        {1.0, -1.0, 3.0, -3.0}, {-2.0, 2.0, 3.0, -3.0}, {0.5, -0.5, 0.0, 0.0}};
    std::vector<double*> c;
    for (auto& r : boot)
        c.push_back(r.data());
    std::vector<double> pairBlock(9, 1.0);
    std::vector<double*> pairW{pairBlock.data(), pairBlock.data() + 3, pairBlock.data() + 6};
    SkhInput in = f.input(kKHTestBootstrap, true);
    in.c = c.data();
    in.B = 4;
    in.pairW = pairW.data();
    ASSERT_EQ(khTest(in, f.resRows.data()), 0);
    // Tree 1, f = 2: differences -3, 3, 0, 0; two-tailed both exceed.
    EXPECT_EQ(f.resRows[1][kSkhKHp], 0.5);
    // With all pair weights 1: l = max(0, 2, 0) = 2, m = 1: the same count.
    EXPECT_EQ(f.resRows[1][kSkhWKHp], 0.5);
    // Tree 2 ties the best: P 1.
    EXPECT_EQ(f.resRows[2][kSkhKHp], 1.0);
    EXPECT_EQ(f.resRows[2][kSkhWKHp], 1.0);
    in.twoTailed = false;
    ASSERT_EQ(khTest(in, f.resRows.data()), 0);
    EXPECT_EQ(f.resRows[1][kSkhKHp], 0.25);

    // SH: per replicate the smallest score is subtracted; tree i counts
    // when c_i - (s_i - s_b) > 0.  Replicates: (1,-2,0.5) -> (3,0,2.5);
    // (-1,2,-0.5) -> (0,3,0.5); (3,3,0) -> (3,3,0); (-3,-3,0) -> (0,0,3).
    ASSERT_EQ(shTest(in, f.resRows.data()), 0);
    EXPECT_EQ(f.resRows[1][kSkhSHp], 0.5);  // 3-2 and 3-2 exceed, 0-2 twice not
    EXPECT_EQ(f.resRows[2][kSkhSHp], 0.75); // 2.5, 0.5, 3 exceed 0
}

TEST(SkhTests, CentringAndPairWeights) {
    std::vector<std::vector<double>> boot{{1.0, 2.0, 3.0}, {2.0, 2.0, 5.0}};
    std::vector<double*> c{boot[0].data(), boot[1].data()};
    std::vector<double> pairBlock(4, 0.0);
    std::vector<double*> pairW{pairBlock.data(), pairBlock.data() + 2};
    centreBootScores(c.data(), 2, 3, pairW.data());
    EXPECT_DOUBLE_EQ(boot[0][0], -1.0);
    EXPECT_DOUBLE_EQ(boot[1][2], 2.0);
    // Centred differences 0, -1, 1 -> SS = 2; w = 1 / sqrt(3 / 2).
    EXPECT_NEAR(pairW[1][0], 1.0 / std::sqrt(1.5), 1e-15);
    EXPECT_NEAR(pairW[0][0], 1.0 / std::sqrt(0.5), 1e-15);
}

TEST(SkhTests, AuFitRecoversTheCurveAndRefusesProportionsAtTheEnds) {
    // Proportions on the curve z = a sqrt(rho) + c / sqrt(rho): the fit
    // finds (a, c) and P = 1 - Phi(a - c).
    const double a = 0.8, cc = 0.3;
    double bp[kAUNumScales], rho[kAUNumScales];
    for (int r = 0; r < kAUNumScales; ++r) {
        rho[r] = kAUScales[r];
        bp[r] = 1.0 - stdnormal_CDF(a * std::sqrt(rho[r]) + cc / std::sqrt(rho[r]));
    }
    EXPECT_NEAR(auPvalue(bp, rho, 10000), 1.0 - stdnormal_CDF(a - cc), 1e-4);
    // Unusable at scale 1: by the proportion there.
    double low[kAUNumScales] = {0.0, 0.01, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(auPvalue(low, rho, 100), -2.0);
    double high[kAUNumScales] = {1.0, 0.99, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(auPvalue(high, rho, 100), 2.0);
    // Two other scales at 0: no fit either.
    double two[kAUNumScales];
    for (int r = 0; r < kAUNumScales; ++r)
        two[r] = bp[r];
    two[8] = two[9] = 0.0;
    EXPECT_EQ(auPvalue(two, rho, 100), -2.0);
    two[9] = bp[9];
    EXPECT_NEAR(auPvalue(two, rho, 10000), 1.0 - stdnormal_CDF(a - cc), 1e-3);
}

} // namespace
