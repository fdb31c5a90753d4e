// Among-site rate variation: the discrete gamma categories against a peer,
// the category tables with invariable sites, the limits of the shape,
// median rates, Laguerre quadrature, site-rate normalisation, and the sum of
// a pattern's likelihood with its invariable-site likelihood.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/src/common/likelihood/lik_model_fixture.h"

namespace {

using lik_test::TestModel;

const std::vector<double> kEqual4 = {0.25, 0.25, 0.25, 0.25};

double meanRate(const MLRateInfo* info) {
    double sum = 0.0;
    for (uint32_t i = 0; i < info->nCategs; ++i)
        sum += info->probs[i] * info->rates[i];
    return sum;
}

TEST(RateVariation, GammaMeanRatesMatchPhangorn) {
    // Peer: R 4.2.2, phangorn 2.11.1, phangorn:::discrete.gamma(shape, k)
    // (mean rates of k equal-probability categories, mean 1).
    struct Case {
        double shape;
        std::vector<double> rates;
    };
    const Case cases[] = {
        {0.5, {0.033387753383599554, 0.251915917593438066, 0.820268481973650543, 2.894427847049311886}},
        {2.0, {0.29327471612351436, 0.65501367615815154, 1.06998966239098836, 1.98172194532734558}},
        {0.2,
         {0.00053119888500457665, 0.03377548156198435791, 0.38365799988721893676, 3.58203531966579191703}},
        {1.0,
         {0.088392216030226872, 0.289747351537115616, 0.542418890752821681, 0.882216964343616294,
          1.405465108108165273, 2.791759469228054513}},
        {0.05,
         {4.8280097324864706e-19, 1.0125065438496301e-12, 5.0492562042608777e-09, 2.1183314445824023e-06,
          2.2809949183497661e-04, 1.0370548296668185e-02, 2.6456704601985709e-01, 7.7248321828099265e+00}},
    };
    for (const Case& c : cases) {
        const auto k = static_cast<uint32_t>(c.rates.size());
        std::vector<double> rates(k), probs(k), cuts(k);
        discretizeGammaDistrib(c.shape, 0.0, k, false, rates.data(), probs.data(), cuts.data());
        for (uint32_t i = 0; i < k; ++i) {
            EXPECT_NEAR(rates[i], c.rates[i], 1e-9 * c.rates[i] + 1e-15)
                << "shape " << c.shape << " cat " << i;
            EXPECT_DOUBLE_EQ(probs[i], 1.0 / k);
        }
        EXPECT_EQ(cuts[0], 0.0);
        for (uint32_t i = 1; i < k; ++i)
            EXPECT_GT(cuts[i], cuts[i - 1]);
    }
}

TEST(RateVariation, CategoryTablesWithInvariableSites) {
    // pinv 0.2 with four mean categories: probabilities 0.2, the rates those of
    // the gamma alone divided by 0.8, and mean rate 1 over all sites.
    const double peer[] = {0.033387753383599554, 0.251915917593438066, 0.820268481973650543,
                           2.894427847049311886}; // phangorn, shape 0.5, as above
    const uint8_t savedMem = ml.invarSiteMem;
    ml.invarSiteMem = 0; // compact
    {
        TestModel m;
        m.nucleotide(kEqual4, 0.5).rates(0.5, 4, 0.2);
        const MLRateInfo* info = m->rateInfo;
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->flags, kRateGamma | kRateInvar);
        ASSERT_EQ(info->nCategs, 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_DOUBLE_EQ(info->probs[i], 0.2);
            EXPECT_NEAR(info->rates[i], peer[i] / 0.8, 1e-9 * peer[i]);
        }
        EXPECT_NEAR(meanRate(info), 1.0, 1e-9);
    }
    ml.invarSiteMem = 1; // fullStore: the invariable sites are category 0
    {
        TestModel m;
        m.nucleotide(kEqual4, 0.5).rates(0.5, 4, 0.2);
        const MLRateInfo* info = m->rateInfo;
        EXPECT_EQ(info->flags, kRateGamma | kRateInvar | kRateInvarCategory);
        ASSERT_EQ(info->nCategs, 5u);
        EXPECT_EQ(info->rates[0], 0.0);
        EXPECT_EQ(info->probs[0], 0.2);
        for (uint32_t i = 1; i < 5; ++i)
            EXPECT_NEAR(info->rates[i], peer[i - 1] / 0.8, 1e-9 * peer[i - 1]);
        EXPECT_NEAR(meanRate(info), 1.0, 1e-9);
    }
    ml.invarSiteMem = savedMem;
}

TEST(RateVariation, ShapeLimitsAndSingleCategories) {
    struct Case {
        const char* what;
        double shape;
        uint32_t ncat;
        double pinv;
        bool single;
        uint32_t flags;
        uint32_t categories;
    };
    const Case cases[] = {
        {"shape 0", 0.0, 4, 0.0, false, 0, 1},
        {"shape 0 with pinv", 0.0, 4, 0.3, false, kRateInvar, 1},
        {"shape at 500", 500.0, 4, 0.3, false, kRateGamma | kRateInvar, 4},
        {"shape above 500", 2000.0, 5, 0.0, false, kRateGamma, 5},
        {"gamma, single category asked", 0.7, 4, 0.3, true, kRateGamma | kRateSingleCategory | kRateInvar, 1},
    };
    for (const Case& c : cases) {
        Model m{};
        m.shape = c.shape;
        m.ncat = static_cast<int32_t>(c.ncat);
        m.pinv = c.pinv;
        ASSERT_EQ(initRatesForModel(&m, c.single), 0) << c.what;
        const MLRateInfo* info = m.rateInfo;
        EXPECT_EQ(info->flags, c.flags) << c.what;
        ASSERT_EQ(info->nCategs, c.categories) << c.what;
        for (uint32_t i = 0; i < c.categories; ++i) {
            EXPECT_DOUBLE_EQ(info->rates[i], 1.0 / (1.0 - c.pinv)) << c.what;
            EXPECT_DOUBLE_EQ(info->probs[i], (1.0 - c.pinv) / c.categories) << c.what;
        }
        EXPECT_DOUBLE_EQ(m.relRate, 1.0);
        m.rateInfo = destroyMLRateInfo(m.rateInfo);
    }
    // Below 1e-4 the shape is computed as 1e-4.
    std::vector<double> tiny(4), floor(4), probs(4);
    discretizeGammaDistrib(1e-7, 0.0, 4, false, tiny.data(), probs.data(), nullptr);
    discretizeGammaDistrib(1e-4, 0.0, 4, false, floor.data(), probs.data(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tiny[size_t(i)], floor[size_t(i)]);
}

TEST(RateVariation, GammaMedianRatesMatchIqTree) {
    // Peer: IQ-TREE 2.0.7, -m "JC+I{0.25}+G6{0.3}" --gamma-median (the .iqtree
    // table of relative rates, printed to 4 significant digits; the median
    // rates are scaled to mean 1 / (1 - pinv) as here).
    const double peer[] = {0.0009252, 0.03621, 0.2037, 0.668, 1.8, 5.291};
    std::vector<double> rates(6), probs(6);
    discretizeGammaDistrib(0.3, 0.25, 6, true, rates.data(), probs.data(), nullptr);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_NEAR(rates[i], peer[i], 5e-4 * peer[i]) << i;
        EXPECT_DOUBLE_EQ(probs[i], 0.125);
    }
}

TEST(RateVariation, MedianRatesAverageExactlyOneOverVariableShare) {
    for (double shape : {0.3, 1.0, 8.0}) {
        std::vector<double> rates(6), probs(6), meanRates(6);
        discretizeGammaDistrib(shape, 0.25, 6, true, rates.data(), probs.data(), nullptr);
        discretizeGammaDistrib(shape, 0.25, 6, false, meanRates.data(), probs.data(), nullptr);
        double sum = 0.0;
        for (uint32_t i = 0; i < 6; ++i) {
            sum += rates[i];
            if (i > 0) EXPECT_GT(rates[i], rates[i - 1]);
        }
        EXPECT_NEAR(sum / 6.0, 1.0 / 0.75, 1e-14) << shape;
        EXPECT_NE(rates[0], meanRates[0]);
    }
}

TEST(RateVariation, TwoExponentialCategoriesHaveClosedFormRates) {
    MLRateInfo* info = createMLRateInfo(2, 2, kRateGamma);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(initRateDistribution(0.0, 1.0, false, info), 0);
    // Shape 1 (exponential), two categories: the cut is ln 2, the mean rates
    // 1 - ln 2 and 1 + ln 2.
    EXPECT_NEAR(info->rates[0], 1.0 - std::log(2.0), 1e-12);
    EXPECT_NEAR(info->rates[1], 1.0 + std::log(2.0), 1e-12);
    destroyMLRateInfo(info);
}

TEST(RateVariation, LaguerreQuadratureIntegratesGammaMoments) {
    double r1 = 0.0, w1 = 0.0;
    ASSERT_EQ(initLaguerreCat(1, 0.8, &r1, &w1), 0);
    EXPECT_NEAR(r1, 1.0, 1e-12);
    EXPECT_NEAR(w1, 1.0, 1e-12);
    // K points integrate polynomials up to degree 2K - 1 exactly: the moments
    // of a gamma with mean 1 and shape a are 1, 1 + 1/a, (1 + 1/a)(1 + 2/a).
    for (double shape : {0.5, 1.0, 3.7}) {
        const uint32_t k = 5;
        std::vector<double> rates(k), weights(k);
        ASSERT_EQ(initLaguerreCat(k, shape, rates.data(), weights.data()), 0);
        double m0 = 0, m1 = 0, m2 = 0, m3 = 0;
        for (uint32_t i = 0; i < k; ++i) {
            m0 += weights[i];
            m1 += weights[i] * rates[i];
            m2 += weights[i] * rates[i] * rates[i];
            m3 += weights[i] * rates[i] * rates[i] * rates[i];
        }
        EXPECT_NEAR(m0, 1.0, 1e-8) << shape;
        EXPECT_NEAR(m1, 1.0, 1e-8) << shape;
        EXPECT_NEAR(m2, 1.0 + 1.0 / shape, 1e-7) << shape;
        EXPECT_NEAR(m3, (1.0 + 1.0 / shape) * (1.0 + 2.0 / shape), 1e-6) << shape;
    }
}

TEST(RateVariation, SiteRatesNormaliseToWeightedMeanOne) {
    Model m{};
    m.rateInfo = createMLRateInfo(3, 1, kRateSiteSpecific, 6);
    ASSERT_NE(m.rateInfo, nullptr);
    const double rates[] = {1.0, 2.0, 0.5}, weights[] = {2.0, 1.0, 3.0};
    for (int i = 0; i < 3; ++i) {
        m.rateInfo->rates[i] = rates[i];
        m.rateInfo->classWts[i] = weights[i];
    }
    normalizeSiteRates(&m);
    const double factor = 6.0 / (2.0 + 2.0 + 1.5);
    double weighted = 0.0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(m.rateInfo->rates[i], rates[i] * factor);
        weighted += m.rateInfo->rates[i] * weights[i];
    }
    EXPECT_NEAR(weighted / 6.0, 1.0, 1e-15);
    m.rateInfo = destroyMLRateInfo(m.rateInfo);
}

TEST(RateVariation, InvariableSiteSumStaysFiniteForTinyLikelihoods) {
    // like is in the rescaled domain with log rescaler g; invar on the true
    // scale.  The expected value is ln(like e^g + invar).
    struct Case {
        double like, g, invar;
    };
    const Case cases[] = {
        {0.4, 0.0, 0.05},      // no rescaling
        {0.7, -300.0, 0.05},   // e^-g is still finite
        {0.6, -2000.0, 0.05},  // e^-g overflows: the invariable term dominates
        {0.6, -700.0, 1e-310}, // both terms tiny, sum held at the rescaler
        {0.5, -660.0, 0.0},    // nothing to add
    };
    for (const Case& c : cases) {
        double like = c.like, g = c.g;
        const double factor = addInvarSiteLike(&like, &g, c.invar);
        ASSERT_TRUE(std::isnormal(like)) << c.g;
        ASSERT_TRUE(std::isfinite(g));
        const double a = std::log(c.like) + c.g, b = std::log(c.invar);
        const double expected = c.invar == 0.0 ? a : std::max(a, b) + std::log1p(std::exp(-std::fabs(a - b)));
        EXPECT_NEAR(std::log(like) + g, expected, 1e-12 * std::fabs(expected) + 1e-14) << c.g;
        // A derivative sum d in the old domain stays a ratio d * factor / like
        // equal to d e^g_old / (true sum).
        // (It underflows to 0 where that quotient is below the doubles.)
        const double ratio = 0.3 * factor / like;
        const double lnRatio = std::log(0.3) + c.g - expected;
        if (lnRatio < -700.0)
            EXPECT_LT(ratio, 1e-300) << c.g;
        else
            EXPECT_NEAR(std::log(ratio), lnRatio, 1e-9) << c.g;
    }
}

} // namespace
