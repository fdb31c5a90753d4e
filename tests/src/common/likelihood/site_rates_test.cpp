// Site-specific rates: the classes of a rate set and of a partition over the
// included characters, their normalisation, and the checks of the rate
// settings (no partition, no rate set, rate 0, changed partition).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/partitions.h"
#include "src/common/data/rate_sets.h"
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/likelihood/lik_model_fixture.h"

namespace {

using status_test::gLines;

constexpr const char* kDna = "dimensions ntax=4 nchar=8; format datatype=dna; matrix\n"
                             "alpha ACGTACGT\n"
                             "beta  ACGTACGA\n"
                             "gamma ACGAACGT\n"
                             "delta ACGAAC??\n"
                             ";\nend;\n";

// The tests share one pattern: a command defines a rate set or a partition, siteSpec sets the
// global ml, initRateModelSettings checks the settings against the data, and only then does
// initRatesForModel build the classes in model_.rateInfo. The commands number characters from 1,
// charFlags and classOfChar from 0.
class SiteRates : public status_test::StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        // ml is global, so the whole struct is copied before a test changes it; otherwise its rate
        // set and partition pointers would carry over into the next test.
        saved_ = ml;
        load(kDna);
    }
    void TearDown() override {
        // Released here and not in the test bodies, because a failed ASSERT leaves the body early
        // but TearDown still runs.
        model_.rateInfo = destroyMLRateInfo(model_.rateInfo);
        deallocArray(model_.prevEstSiteRates);
        ml = saved_;
        StatusTest::TearDown();
    }
    // The two flags choose the source of the rates: with both false ml.siteRateSet is needed, with
    // either one ml.siteRatePartition, and previous also compares that with
    // model_.prevEstSiteRatePtn. The caller sets these pointers itself.
    void siteSpec(bool estimate, bool previous) {
        ml.rates = kRatesSiteSpec;
        ml.estSiteRates = estimate;
        ml.usePrevSiteRates = previous;
    }
    NexObj* rateSet(const char* name) { return findMatchingNexObj(name, getNexObjs()->rateSets); }
    MLSettings saved_{};
    Model model_{};
};

TEST_F(SiteRates, RateSetClassesInOrderOfFirstAppearance) {
    // Rates 1 2 1 0.5 on the first four characters; character 6 is excluded
    // and its rate 3 makes no class.
    ASSERT_EQ(run("r = 1: 1 3 5 7-8, 2: 2 4, 0.5: 4, 3: 6;", doRatesetCmd), 0) << output();
    ASSERT_EQ(run("6;", [] { return doExcludeIncludeCmd(true); }), 0) << output();
    siteSpec(false, false);
    ml.siteRateSet = rateSet("r");
    ASSERT_EQ(initRateModelSettings(&model_, data()), 0) << output();
    EXPECT_EQ(model_.siteRateSet, ml.siteRateSet);
    EXPECT_EQ(model_.shape, 0.0);
    ASSERT_EQ(initRatesForModel(&model_, false), 0);
    const MLRateInfo* info = model_.rateInfo;
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->flags, kRateSiteSpecific);
    // A character has just the rate of its class, so there is one category to average over; the
    // classes are counted in nRates, and each prob below is 1.
    EXPECT_EQ(info->nCategs, 1u);
    ASSERT_EQ(info->nRates, 3u);
    // Weights 5, 1, 1 for rates 1, 2, 0.5 (character 4 was given 2 then 0.5).
    const double raw[] = {1.0, 2.0, 0.5}, weights[] = {5.0, 1.0, 1.0};
    // Scales the rates to a mean of one over the seven included characters: 7 / 7.5 = 0.9333 gives
    // 0.9333, 1.8667 and 0.4667, and 5 * 0.9333 + 1.8667 + 0.4667 = 7.
    const double factor = 7.0 / (5.0 + 2.0 + 0.5);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(info->rates[i], raw[i] * factor) << i;
        EXPECT_EQ(info->probs[i], 1.0);
        EXPECT_EQ(info->classWts[i], weights[i]);
    }
    // Index 5 is the excluded character 6: its 0 is a filler that the loop passes over.
    const uint32_t classOf[] = {0, 1, 0, 2, 0, 0, 0, 0};
    for (uint32_t c : {0u, 1u, 2u, 3u, 4u, 6u, 7u})
        EXPECT_EQ(info->classOfChar[c], classOf[c]) << c;
}

TEST_F(SiteRates, PartitionClassesSkipSubsetsWithoutIncludedCharacters) {
    ASSERT_EQ(run("genes = a: 1-3, b: 4-5, c: 6-8;", doCharPartitionCmd), 0) << output();
    ASSERT_EQ(run("4-5;", [] { return doExcludeIncludeCmd(true); }), 0) << output();
    siteSpec(true, false);
    ml.siteRatePartition = findMatchingCharPartition("genes");
    ASSERT_NE(ml.siteRatePartition, nullptr);
    ASSERT_EQ(initRateModelSettings(&model_, data()), 0) << output();
    ASSERT_EQ(initRatesForModel(&model_, false), 0);
    const MLRateInfo* info = model_.rateInfo;
    ASSERT_EQ(info->nRates, 2u);
    // Subset b has lost both its characters, so subset c moves up to class 1; classSubset leads
    // from a class back to the index of its subset, here 2.
    EXPECT_EQ(info->classSubset[0], 0);
    EXPECT_EQ(info->classSubset[1], 2);
    EXPECT_EQ(info->classWts[0], 3.0);
    EXPECT_EQ(info->classWts[1], 3.0);
    EXPECT_EQ(info->rates[0], 0.0) << "estimated rates wait for the optimiser";
    EXPECT_EQ(info->classOfChar[6], 1u);
    // One free rate: two classes with a weighted mean of one (the empty
    // subset counts for nothing).
    EXPECT_EQ(countModelParams(&model_), 1);
}

TEST_F(SiteRates, SettingsErrors) {
    siteSpec(true, false);
    ml.siteRatePartition = nullptr;
    EXPECT_EQ(initRateModelSettings(&model_, data()), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{829}) << output();
    EXPECT_NE(output().find("No character-partition has been specified for site-specific rates."),
              std::string::npos);

    // Cleared before each further check, so that errorNumbers finds the errors of the latest call
    // alone.
    gLines.clear();
    siteSpec(false, false);
    ml.siteRateSet = nullptr;
    EXPECT_EQ(initRateModelSettings(&model_, data()), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{830}) << output();

    // Previous rates need the partition they were estimated for.
    ASSERT_EQ(run("genes = a: 1-3, b: 4-8;", doCharPartitionCmd), 0) << output();
    ASSERT_EQ(run("other = a: 1-4, b: 5-8;", doCharPartitionCmd), 0) << output();
    gLines.clear();
    siteSpec(false, true);
    ml.siteRatePartition = findMatchingCharPartition("genes");
    model_.prevEstSiteRatePtn = findMatchingCharPartition("other");
    EXPECT_EQ(initRateModelSettings(&model_, data()), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{833}) << output();
    // This pointer is the only setting that changes between the failing call and the passing one.
    model_.prevEstSiteRatePtn = ml.siteRatePartition;
    gLines.clear();
    EXPECT_EQ(initRateModelSettings(&model_, data()), 0) << output();
}

TEST_F(SiteRates, CharactersOfRateZeroAreExcludedWithConsent) {
    ASSERT_EQ(run("z = 1: 1-6, 0: 7-8;", doRatesetCmd), 0) << output();
    siteSpec(false, false);
    ml.siteRateSet = rateSet("z");
    {
        status_test::TypedAnswers no("n\n");
        // A refusal returns 2, distinct from the 1 of a settings error, and must leave the
        // exclusion flags as they were.
        EXPECT_EQ(initRateModelSettings(&model_, data()), 2);
    }
    EXPECT_FALSE(data()->charFlags[6] & kCharExcluded);
    {
        status_test::TypedAnswers yes("y\n");
        EXPECT_EQ(initRateModelSettings(&model_, data()), 0) << output();
    }
    EXPECT_TRUE(data()->charFlags[6] & kCharExcluded);
    EXPECT_TRUE(data()->charFlags[7] & kCharExcluded);
    EXPECT_FALSE(data()->charFlags[5] & kCharExcluded);
    ASSERT_EQ(initRatesForModel(&model_, false), 0);
    // With characters 7 and 8 excluded, rate 1 is the only class left; rate 0 makes none.
    EXPECT_EQ(model_.rateInfo->nRates, 1u);
}

} // namespace

namespace {

class GammaTable : public status_test::StatusTest {};

TEST_F(GammaTable, CutPointsAndRatesArePrintedOnRequest) {
    // Shape 1 (exponential) with two categories: the cut is ln 2, the mean
    // rates 1 - ln 2 and 1 + ln 2.
    MLRateInfo* info = createMLRateInfo(2, 2, kRateGamma);
    ASSERT_NE(info, nullptr);
    // The cut at ln 2 halves the exponential distribution, and each rate is the mean within its
    // half: twice the integral of x e^-x from 0 to ln 2 is 1 - ln 2 = 0.30685282. The two rates
    // average to 1.
    ASSERT_EQ(initRateDistribution(0.0, 1.0, true, info), 0);
    EXPECT_EQ(output(), "\nCut-points and category rates for discrete gamma approximation\n\n"
                        "          ------ cut-points ------\n"
                        "category      lower        upper      rate (mean)\n"
                        "-------------------------------------------------\n"
                        "    1      0.00000000   0.69314718     0.30685282\n"
                        "    2      0.69314718     infinity     1.69314718\n");
    gLines.clear();
    ASSERT_EQ(initRateDistribution(0.0, 1.0, false, info), 0);
    EXPECT_EQ(output(), "");
    destroyMLRateInfo(info);
}

} // namespace
