// The weight-power study of DScores: the vertical scale of its plot (unit,
// label step, the lowered axis, flat curves), the objective functions
// leaving the weight settings as they were, and a matrix of equal distances
// drawn without dividing by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/distance/weight_power_plot.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"

namespace {

TEST(WeightPowerPlotTest, VerticalScale) {
    struct Case {
        double ymin, ymax;
        double unit, bottom;
        int decimals, width, rows, step;
    } cases[] = {
        // Spread 8.5: unit 1 halved twice to reach 20 rows, labels every 4.
        {3.5, 12.0, 0.25, 3.0, 0, 8, 36, 4},
        // The smallest value on the bottom row: the axis goes one row lower.
        {3.0, 12.0, 0.25, 2.75, 0, 8, 37, 4},
        // ... but not below zero.
        {0.0, 8.5, 0.25, 0.0, 0, 8, 36, 4},
        // A small spread: unit 0.01 and two decimals, 20 rows at once (the
        // label step is still raised to 2), the axis lowered.
        {1.0, 1.2, 0.01, 0.99, 2, 8, 21, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ymin * 100 + c.ymax);
        const PlotScale s = plotScale(c.ymin, c.ymax);
        EXPECT_DOUBLE_EQ(s.unit, c.unit);
        EXPECT_NEAR(s.bottom, c.bottom, 1e-12);
        EXPECT_EQ(s.decimals, c.decimals);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.rows, c.rows);
        EXPECT_EQ(s.step, c.step);
    }
    // A flat curve (all distances equal) still gets a finite scale of at
    // least 20 rows.
    for (double y : {0.0, 5.0}) {
        const PlotScale s = plotScale(y, y);
        EXPECT_TRUE(std::isfinite(s.unit) && s.unit > 0.0);
        EXPECT_TRUE(std::isfinite(s.bottom));
        EXPECT_GE(s.rows, 20);
        EXPECT_LE(s.rows, 41);
    }
}

// A lower triangle with its diagonal.
struct Lower {
    std::vector<std::vector<double>> rows;
    std::vector<double*> ptrs;
    explicit Lower(uint32_t n, double (*d)(uint32_t, uint32_t)) {
        for (uint32_t i = 0; i < n; ++i) {
            rows.emplace_back(i + 1, 0.0);
            for (uint32_t j = 0; j < i; ++j)
                rows[i][j] = d(i, j);
        }
        for (auto& r : rows)
            ptrs.push_back(r.data());
    }
};

class WeightPowerFitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = dist;
        dist.objective = kObjLsFit;
        dist.negBrLen = kNegAllow;
        dist.lsWts = kLsWtsStd;
        dist.power = 0.0;
        dist.pexp = 0.7;
    }
    void TearDown() override {
        ls = destroyLSData(ls);
        tree = destroyTree(tree, 0);
        dist = saved;
    }
    void make(Lower& m, uint32_t n) {
        tree = createTreeN(n, n, 0);
        // The caterpillar held at tip 0.
        makeStarTree(tree, n, 0, int32_t(n), nullptr);
        setTraversalSeq(tree);
        ls = createLSData(m.ptrs.data(), nullptr, tree, n, false);
        ASSERT_NE(ls, nullptr);
        ASSERT_EQ(prepLS(ls, false, false), 0);
    }
    DistSettings saved{};
    LSData* ls = nullptr;
    Tree* tree = nullptr;
};

TEST_F(WeightPowerFitTest, ObjectivesRestoreTheWeightSettings) {
    Lower m(6, [](uint32_t i, uint32_t j) { return 0.1 * (i + j) + 0.05 * ((i * j) % 3); });
    make(m, 6);
    double p = 1.5;
    const double g1 = calcGeomPSDstd(&p, ls);
    double pe = 2.0;
    const double g2 = calcGeomPSDexp(&pe, ls);
    EXPECT_TRUE(std::isfinite(g1) && g1 > 0.0);
    EXPECT_TRUE(std::isfinite(g2) && g2 > 0.0);
    EXPECT_EQ(dist.lsWts, kLsWtsStd);
    EXPECT_EQ(dist.power, 0.0);
    EXPECT_EQ(dist.pexp, 0.7);
    // The same power gives the same value again.
    EXPECT_DOUBLE_EQ(calcGeomPSDstd(&p, ls), g1);
}

TEST_F(WeightPowerFitTest, EqualDistancesPlotWithoutDividingByZero) {
    Lower m(5, [](uint32_t, uint32_t) { return 0.3; });
    make(m, 5);
    const bool weighted = ls->weighted;
    EXPECT_EQ(weightPowerPlot(ls, tree, 1), 0);
    EXPECT_EQ(ls->weighted, weighted);
    EXPECT_EQ(dist.lsWts, kLsWtsStd);
}

} // namespace
