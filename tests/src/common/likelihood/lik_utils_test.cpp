// Likelihood utilities: the information criteria, the unconstrained
// likelihood with its adjustment for ambiguous cells, ti/tv ratio against
// kappa, normalised rate matrices, constant-site likelihoods and the saving
// of previous estimates.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/likelihood/lik_model_fixture.h"

namespace {

using lik_test::TestModel;

TEST(LikUtils, InformationCriteria) {
    struct Case {
        const char* what;
        double value, expected;
    };
    const Case cases[] = {
        {"AIC", calcAIC(100.0, 5), 210.0},
        {"AICc", calcAICc(100.0, 5, 50), 210.0 + 60.0 / 44.0},
        {"AICc with n = k + 1 takes n = k + 2", calcAICc(100.0, 5, 6), 210.0 + 60.0},
        {"AICc with n = k takes n = k + 2", calcAICc(100.0, 5, 5), 270.0},
        {"AICc with n = DBL_MAX", calcAICc(100.0, 5, DBL_MAX), 210.0},
        {"BIC", calcBIC(100.0, 5, 50), 200.0 + 5.0 * std::log(50.0)},
        {"AICc without parameters", calcAICc(12.5, 0, 10), 25.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.value, c.expected) << c.what;
}

TEST(LikUtils, KappaAndTiTvRatio) {
    const double pi[] = {0.1, 0.2, 0.3, 0.4}, equal[] = {0.25, 0.25, 0.25, 0.25};
    for (bool f84 : {false, true})
        for (double r : {0.6, 2.3, 9.0})
            EXPECT_NEAR(convertKtoR(convertRtoK(r, pi, f84), pi, f84), r, 1e-14 * r) << f84;
    for (double r : {0.5, 1.0, 4.0}) {
        EXPECT_DOUBLE_EQ(convertRtoK(r, equal, false), 2.0 * r);
        EXPECT_DOUBLE_EQ(convertRtoK(r, equal, true), r - 0.5);
    }
    // HKY with kappa from the ratio: transitions per transversion at the
    // stationary state equal the ratio (the definition of R).
    TestModel m;
    m.nucleotide({0.1, 0.2, 0.3, 0.4}, 2.3);
    const double k = m->kappa;
    const double ts = 2 * k * (pi[0] * pi[2] + pi[1] * pi[3]);
    const double tv = 2 * (pi[0] + pi[2]) * (pi[1] + pi[3]);
    EXPECT_NEAR(ts / tv, 2.3, 1e-14);
}

TEST(LikUtils, RateMatricesAreNormalisedAndReversible) {
    // All exchangeabilities 1 and equal frequencies: 1/(n-1) off the diagonal.
    const uint32_t n5 = 5;
    std::vector<double> ones(10, 1.0), equal(5, 0.2), q(25);
    makeQfromRPi(n5, ones.data(), false, equal.data(), q.data());
    for (uint32_t i = 0; i < n5; ++i)
        for (uint32_t j = 0; j < n5; ++j)
            EXPECT_NEAR(q[i * n5 + j], i == j ? -1.0 : 0.25, 1e-15);

    // Unequal: mean rate 1, rows summing to 0, pi_i Q_ij = pi_j Q_ji; the
    // lower-order listing of the same pairs gives the same matrix.
    const double pi[] = {0.1, 0.2, 0.3, 0.4};
    const double upper[] = {1.3, 4.1, 0.7, 1.1, 5.2, 2.0}; // AC AG AT CG CT GT
    const double lower[] = {1.3, 4.1, 1.1, 0.7, 5.2, 2.0}; // CA GA GC TA TC TG
    std::vector<double> a(16), b(16);
    makeQfromRPi(4, upper, false, pi, a.data());
    makeQfromRPi(4, lower, true, pi, b.data());
    double mean = 0.0;
    for (uint32_t i = 0; i < 4; ++i) {
        double row = 0.0;
        for (uint32_t j = 0; j < 4; ++j) {
            row += a[i * 4 + j];
            EXPECT_NEAR(pi[i] * a[i * 4 + j], pi[j] * a[j * 4 + i], 1e-15);
            EXPECT_DOUBLE_EQ(a[i * 4 + j], b[i * 4 + j]);
        }
        EXPECT_NEAR(row, 0.0, 1e-15);
        mean -= pi[i] * a[i * 4 + i];
    }
    EXPECT_NEAR(mean, 1.0, 1e-15);
    // Relative to C<->G, A<->G is 4.1/1.1 times faster at equal target frequency.
    EXPECT_NEAR(a[0 * 4 + 2] / a[1 * 4 + 2], 4.1 / 1.1, 1e-14);
}

TEST(LikUtils, ConstantSiteLikelihoodsUnderInvariableSites) {
    TestModel m;
    m.nucleotide({0.1, 0.2, 0.3, 0.4}, 2.0).rates(0.0, 1, 0.25);
    const uint64_t masks[] = {0x1, 0x0, 0x5, 0xF};
    ASSERT_EQ(calcConstSiteLikes(m.get(), masks, 4), 0);
    const double* constL = getConstLForSiteCateg(m.get(), false);
    ASSERT_NE(constL, nullptr);
    EXPECT_DOUBLE_EQ(constL[0], 0.25 * 0.1);
    EXPECT_EQ(constL[1], 0.0);
    EXPECT_DOUBLE_EQ(constL[2], 0.25 * 0.4);
    EXPECT_DOUBLE_EQ(constL[3], 0.25);
    EXPECT_EQ(getConstLForSiteCateg(m.get(), true), nullptr) << "none while ML distances are computed";
    TestModel none;
    none.nucleotide({0.1, 0.2, 0.3, 0.4}, 2.0).rates(0.0, 1, 0.0);
    EXPECT_EQ(getConstLForSiteCateg(none.get(), false), nullptr);
}

TEST(LikUtils, SavedEstimatesAreThoseEstimated) {
    TestModel m;
    m.nucleotide({0.1, 0.2, 0.3, 0.4}, 2.0).rates(0.5, 4, 0.1);
    m->tratio = -1.0; // estimated
    m->workTratio = 3.25;
    m->shape = -1.0; // estimated; pinv fixed at 0.1
    m->rateInfo->shape = 0.42;
    saveParamEstimatesForModel(m.get());
    EXPECT_EQ(m->prevEstTratio, 3.25);
    EXPECT_EQ(m->prevEstShape, 0.42);
    EXPECT_EQ(m->prevEstPinv, -1.0);
    EXPECT_EQ(m->prevEstModelRate, -1.0);
}

// Patterns over two taxa of a nucleotide model: codes 0-3 states, 4 missing,
// 5 the ambiguity {A, G}.
class UnconstrLike : public status_test::StatusTest {
  protected:
    CompressedPatterns make(const std::vector<std::pair<std::string, double>>& pats) {
        rows_[0].clear();
        rows_[1].clear();
        weights_.clear();
        ambig_.clear();
        for (const auto& [codes, w] : pats) {
            for (int t = 0; t < 2; ++t)
                rows_[t].push_back(static_cast<uint8_t>(codes[size_t(t)] - '0'));
            weights_.push_back(w);
            ambig_.push_back(codes.find_first_of("45") != std::string::npos);
        }
        rowPtrs_[0] = rows_[0].data();
        rowPtrs_[1] = rows_[1].data();
        CompressedPatterns c{};
        c.taxRows = rowPtrs_;
        c.patWeights = weights_.data();
        c.patHasAmbig = ambig_.data();
        c.codeMasks = masks_;
        c.nPatterns = static_cast<uint32_t>(pats.size());
        c.ntax = 2;
        c.nStates = 4;
        c.nCodes = 6;
        return c;
    }
    std::vector<uint8_t> rows_[2];
    uint8_t* rowPtrs_[2] = {};
    std::vector<double> weights_;
    std::vector<uint8_t> ambig_;
    uint64_t masks_[6] = {0x1, 0x2, 0x4, 0x8, 0xF, 0x5};
};

TEST_F(UnconstrLike, TwoPatternsOfWeightTwo) {
    CompressedPatterns c = make({{"01", 2.0}, {"23", 2.0}});
    EXPECT_DOUBLE_EQ(calcUnconstrLike(&c), 4.0 * std::log(2.0));
    EXPECT_TRUE(output().empty()) << "nothing to adjust, nothing printed";
}

TEST_F(UnconstrLike, AmbiguousWeightMovesToTheCompatibleResolvedPatterns) {
    // (A, {A,G}) fits only (A, A); (C, {A,G}) fits no resolved pattern and
    // keeps its weight; (A, missing) fits (A, A) and (A, C) in proportion.
    CompressedPatterns c = make({{"00", 3.0}, {"01", 1.0}, {"05", 2.0}, {"15", 1.0}});
    const double expected = -(5.0 * std::log(5.0 / 7.0) + std::log(1.0 / 7.0) + std::log(1.0 / 7.0));
    EXPECT_NEAR(calcUnconstrLike(&c), expected, 1e-12);
    const std::string out = output();
    EXPECT_NE(out.find("\nAdjusting site-pattern frequencies for unconstrained likelihood evaluation:\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("    iter         max_delta   -lnL_unconstr\n"), std::string::npos) << out;
    // One iteration moves the weight (delta 2), the second finds nothing to move.
    EXPECT_NE(out.find("       1                 2   "), std::string::npos) << out;
    EXPECT_NE(out.find("       2                 0   "), std::string::npos) << out;
    EXPECT_EQ(out.find("       3 "), std::string::npos) << out;

    CompressedPatterns d = make({{"00", 3.0}, {"01", 1.0}, {"04", 4.0}});
    std::vector<double> counts(weights_);
    ASSERT_EQ(adjustPatternFreqsForAmbig(&d, counts.data(), 100, 1e-10, false), 0);
    EXPECT_NEAR(counts[0], 6.0, 1e-9);
    EXPECT_NEAR(counts[1], 2.0, 1e-9);
    EXPECT_EQ(counts[2], 0.0);
}

} // namespace
