// The statistics of the PScores tree tests against R 4.2.2 (run once; R
// need not be installed to run these tests), on per-character differences x
// (the best tree's lengths all 0, the other tree's lengths x):
//   t.test(x)$p.value (paired t, the Kishino-Hasegawa test),
//   wilcox.test(x, exact = FALSE, correct = FALSE) (statistic V = R+, p),
//   binom.test(k, N)$p.value (N < 31) and
//   prop.test(k, N, correct = TRUE)$p.value (N >= 31: the normal
//   approximation with continuity correction).
#include <gtest/gtest.h>

#include <vector>

#include "src/common/parsimony/pscores_tests.h"

namespace {

std::vector<double> repeat(std::initializer_list<std::pair<double, int>> runs) {
    std::vector<double> x;
    for (const auto& [value, count] : runs)
        x.insert(x.end(), size_t(count), value);
    return x;
}

TEST(PScoresTests, StatisticsAgreeWithR) {
    const struct {
        const char* name;
        std::vector<double> x;
        double t, tP;          // t.test
        double rPlus, wilcoxP; // wilcox.test
        double tieSum;         // sum of g^3 - g over the tie groups
        uint32_t n, nPos;      // nonzero differences, positive ones
        double signP;          // binom.test (N < 31) or prop.test
    } cases[] = {
        // |x| 1 three times: mean rank 2 and 24 in the tie sum.
        {"three tied",
         {1, 1, -1, 2, 3, 0, 4, 5},
         2.6111648393,
         0.0348542217,
         26,
         0.0410508866,
         24,
         7,
         6,
         0.125},
        {"N 30 exact binomial", repeat({{1, 12}, {2, 8}, {-1, 6}, {-3, 4}}), 1.0813671156, 0.2884445508, 294,
         0.1928892143, 5814 + 504 + 60, 30, 20, 0.0987371467},
        {"N 31 normal approximation", repeat({{1, 12}, {2, 9}, {-1, 6}, {-3, 4}}), 1.2777531300, 0.2111358267,
         321, 0.1416039618, 5814 + 720 + 60, 31, 21, 0.0724860851},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(c.x.size());
        const std::vector<double> best(n, 0.0);
        double diff = 0;
        for (double v : c.x)
            diff += v;
        const KHStats kh = khStats(best.data(), c.x.data(), n, diff);
        EXPECT_NEAR(kh.t, c.t, 1e-8);
        EXPECT_NEAR(kh.p, c.tP, 1e-8);
        const NonparStats s = nonparStats(best.data(), c.x.data(), n, 0);
        EXPECT_EQ(s.n, c.n);
        EXPECT_EQ(s.nPos, c.nPos);
        EXPECT_DOUBLE_EQ(s.rPlus, c.rPlus);
        EXPECT_DOUBLE_EQ(s.tieSum, c.tieSum);
        EXPECT_NEAR(s.p, c.wilcoxP, 1e-8);
        EXPECT_NEAR(s.signP, c.signP, 1e-8);
    }
}

// Differences up to the rounding step of the scores count as none; equal
// trees give no differences at all.
TEST(PScoresTests, DifferencesAtTheEpsilonAreDropped) {
    const std::vector<double> best{1, 1, 1, 1, 1};
    const std::vector<double> other{1.5, 0.5, 2, 3, 1};
    const NonparStats s = nonparStats(best.data(), other.data(), 5, 0.5);
    EXPECT_EQ(s.n, 2u);
    ASSERT_EQ(s.kept.size(), 2u);
    EXPECT_EQ(s.kept[0], 2u);
    EXPECT_EQ(s.kept[1], 3u);
    const NonparStats same = nonparStats(best.data(), best.data(), 5, 0);
    EXPECT_EQ(same.n, 0u);
    const KHStats kh = khStats(best.data(), best.data(), 5, 0);
    EXPECT_EQ(kh.t, 0);
    EXPECT_EQ(kh.p, 1);
}

} // namespace
