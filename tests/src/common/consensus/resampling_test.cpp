// The resampling engine of the bootstrap and jackknife: the weights and
// exclusions of a replicate (counts, deletions, weighted characters), their
// distribution over many replicates, repeatability from the seed, the
// restoration at the end, and the pattern samplers other analyses use.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/resampling.h"
#include "src/common/data/char_types.h"
#include "tests/src/common/parsimony/pars_fixture.h"

namespace {

// Pins the global resampling options to known values for each test and puts the caller's options
// back afterwards. started_ records whether the engine is set up, so that teardown releases it
// just once, even when a failed ASSERT leaves a test body early.
class ResamplingTest : public pars_test::ParsTest {
  protected:
    void SetUp() override {
        ParsTest::SetUp();
        saved_ = btjkOpt;
        btjkOpt.nchar = 0;
        btjkOpt.PctDelete = 50;
        btjkOpt.Resample = 0;
        btjkOpt.wts = kBtjkWtsProportional;
    }
    void TearDown() override {
        // Tests that release the engine themselves clear started_, which keeps this from releasing
        // it a second time.
        if (started_) deallocBootJack(data());
        btjkOpt = saved_;
        ParsTest::TearDown();
    }
    // nChar characters of 4 taxa, all informative enough to load.
    void loadChars(uint32_t nChar) {
        std::string rows[4] = {"", "", "", ""};
        for (uint32_t c = 0; c < nChar; c++) {
            rows[0] += 'A';
            rows[1] += 'A';
            // Even columns read A A C C and odd ones A A G C, so neighbouring characters differ in
            // the state of t2.
            rows[2] += "CG"[c % 2];
            rows[3] += 'C';
        }
        load("dimensions ntax=4 nchar=" + std::to_string(nChar) + "; format datatype=dna;\nmatrix\n t0 " +
             rows[0] + "\n t1 " + rows[1] + "\n t2 " + rows[2] + "\n t3 " + rows[3] + "\n;\nend;\n");
    }
    // Sets the engine up (weights saved first) under parsimony.
    void start(bool jackknife, uint32_t seed = 7) {
        // An ASSERT that fails here returns from start() only, not from the calling test. Because
        // started_ is set last, a setup that failed is not released at teardown. Weights and
        // options a test wants must be in place before the call: the weights are saved here and
        // btjkOpt.wts is passed on.
        ASSERT_EQ(saveWeights(data()), 0);
        ASSERT_EQ(initBootJack(jackknife, 0, btjkOpt.wts, RNGSeed{{seed, 0, 0, 0}}, data()), 0) << output();
        started_ = true;
    }
    std::vector<double> weights() const {
        std::vector<double> w;
        for (uint32_t c = 0; c < data()->nchar; c++)
            w.push_back(data()->weights[c].wt);
        return w;
    }
    std::vector<bool> excluded() const {
        std::vector<bool> x;
        for (uint32_t c = 0; c < data()->nchar; c++)
            x.push_back((data()->charFlags[c] & kCharExcluded) != 0);
        return x;
    }
    // Deletion is read from the kCharExcluded flag, not from the weights, which the jackknife may
    // leave at 1 for a deleted character.
    uint32_t countExcluded() const {
        const auto x = excluded();
        return uint32_t(std::count(x.begin(), x.end(), true));
    }
    BootJackOptions saved_{};
    bool started_ = false;
};

TEST_F(ResamplingTest, BootstrapDrawsWholeCountsSummingToTheCharactersDrawn) {
    loadChars(20);
    // An option value of 0 means as many draws as there are characters, here 20; 7 asks for 7
    // draws from the same 20.
    for (int32_t nchar : {0, 7}) {
        btjkOpt.nchar = nchar;
        start(false);
        const double expected = nchar == 0 ? 20 : nchar;
        for (uint32_t r = 0; r < 20; r++) {
            ASSERT_EQ(bootJackSample(0, r), 0);
            const auto w = weights();
            for (double x : w)
                EXPECT_EQ(x, std::floor(x));
            // Exact comparison is sound because the weights are whole counts, which doubles add
            // without rounding.
            EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0.0), expected);
        }
        // The release must come before the next start(), which saves the weights again and would
        // otherwise save the last replicate's counts as the originals.
        deallocBootJack(data());
        started_ = false;
        for (double x : weights())
            EXPECT_EQ(x, 1.0); // the weights are back
    }
}

TEST_F(ResamplingTest, BootstrapCountsAreMultinomialAndRepeatFromTheSeed) {
    loadChars(10);
    start(false, 99);
    // Over R replicates of n = 10 draws each character is drawn R times on
    // average, with variance R (1 - 1/10); and a count of 0 has chance
    // (9/10)^10 = 0.3487.
    const uint32_t R = 4000;
    std::vector<double> total(10, 0.0);
    std::vector<std::vector<double>> first;
    uint32_t zeros = 0;
    for (uint32_t r = 0; r < R; r++) {
        ASSERT_EQ(bootJackSample(0, r), 0);
        const auto w = weights();
        // The first five replicates are kept in order, to be compared character by character with
        // a second run.
        if (r < 5) first.push_back(w);
        for (uint32_t c = 0; c < 10; c++) {
            total[c] += w[c];
            zeros += w[c] == 0;
        }
    }
    // With R = 4000 the standard deviation is sqrt(3600) = 60, so each total must lie within 270
    // of 4000.
    const double sd = std::sqrt(R * 0.9);
    for (double t : total)
        EXPECT_NEAR(t, R, 4.5 * sd);
    EXPECT_NEAR(zeros / double(R * 10), 0.3487, 0.02);
    // The same seed draws the same replicates.
    deallocBootJack(data());
    started_ = false;
    start(false, 99);
    for (uint32_t r = 0; r < first.size(); r++) {
        ASSERT_EQ(bootJackSample(0, r), 0);
        EXPECT_EQ(weights(), first[r]) << "replicate " << r;
    }
}

TEST_F(ResamplingTest, JackknifeDeletesTheRoundedShareAndRestoresTheRest) {
    struct Case {
        uint32_t nchar;
        double pct;
        uint32_t deleted;
    };
    // The share is rounded to the nearest whole number: 50% of 11 is 5.5 and deletes 6, while 37%
    // of 20 is 7.4 and deletes 7.
    for (const Case& k : {Case{10, 50, 5}, Case{11, 50, 6}, Case{20, 37, 7}}) {
        SCOPED_TRACE(k.nchar);
        loadChars(k.nchar);
        btjkOpt.PctDelete = k.pct;
        btjkOpt.nchar = 3; // ignored by the jackknife
        start(true);
        // Collects the characters deleted at least once. With 7 of 20 deleted, a given character
        // survives all 30 replicates with chance 0.65^30, about 2 in a million, so all of them
        // should turn up.
        std::vector<bool> ever(k.nchar, false);
        std::vector<bool> previous;
        bool changed = false;
        for (uint32_t r = 0; r < 30; r++) {
            ASSERT_EQ(bootJackSample(0, r), 0);
            EXPECT_EQ(countExcluded(), k.deleted);
            const auto x = excluded();
            for (uint32_t c = 0; c < k.nchar; c++)
                ever[c] = ever[c] || x[c];
            if (!previous.empty() && previous != x) changed = true;
            previous = x;
            // Deleted characters are included here: with unit weights a deletion sets the flag and
            // leaves the weight at 1.
            for (double w : weights())
                EXPECT_EQ(w, 1.0);
        }
        // Deletions are undone between replicates: other characters go.
        EXPECT_TRUE(changed);
        EXPECT_EQ(std::count(ever.begin(), ever.end(), true), int(k.nchar));
        deallocBootJack(data());
        started_ = false;
        EXPECT_EQ(countExcluded(), 0u);
    }
}

TEST_F(ResamplingTest, JacEmulationDeletesEachCharacterWithTheDeletionProbability) {
    loadChars(50);
    // In this mode each character is deleted by its own draw, so the number deleted changes
    // between replicates instead of being a fixed 15 of 50.
    btjkOpt.Resample = 1;
    btjkOpt.PctDelete = 30;
    start(true);
    uint32_t deleted = 0;
    bool varies = false;
    uint32_t last = 0;
    const uint32_t R = 400;
    for (uint32_t r = 0; r < R; r++) {
        ASSERT_EQ(bootJackSample(0, r), 0);
        const uint32_t now = countExcluded();
        if (r > 0 && now != last) varies = true;
        last = now;
        deleted += now;
    }
    EXPECT_TRUE(varies);
    // Binomial(20000, 0.3): sd 64.8.
    EXPECT_NEAR(deleted, 0.3 * 50 * R, 4.5 * 64.8);
}

TEST_F(ResamplingTest, WeightedCharactersAreResampledAsCopies) {
    loadChars(2);
    // Set before start(), so that 2 and 3 are the weights saved and later restored.
    data()->weights[0].wt = 2;
    data()->weights[1].wt = 3;
    // Proportional jackknife: 5 units, 40% = 2 deleted; a character whose
    // units all go is excluded.
    btjkOpt.PctDelete = 40;
    start(true, 3);
    bool firstGone = false;
    for (uint32_t r = 0; r < 200; r++) {
        ASSERT_EQ(bootJackSample(0, r), 0);
        const auto w = weights();
        const auto x = excluded();
        double kept = 0;
        // An excluded character adds nothing, whatever weight it still shows; the units left must
        // be 5 - 2 = 3.
        for (uint32_t c = 0; c < 2; c++)
            if (!x[c]) kept += w[c];
        EXPECT_EQ(kept, 3.0);
        // Character 0 goes only when both deleted units are its own, 1 of the 10 possible pairs,
        // or about 20 times in 200 replicates. Character 1 then keeps all 3 units.
        if (x[0]) {
            firstGone = true;
            EXPECT_EQ(w[1], 3.0);
        }
    }
    EXPECT_TRUE(firstGone);
    deallocBootJack(data());
    started_ = false;
    EXPECT_EQ(weights(), (std::vector<double>{2, 3}));
    EXPECT_EQ(countExcluded(), 0u);

    // Proportional bootstrap: 5 draws, the character of weight 3 drawn 3/5
    // of the time; simple: 2 equiprobable draws, each adding the weight.
    start(false, 4);
    double second = 0;
    for (uint32_t r = 0; r < 2000; r++) {
        ASSERT_EQ(bootJackSample(0, r), 0);
        const auto w = weights();
        EXPECT_EQ(w[0] + w[1], 5.0);
        second += w[1];
    }
    EXPECT_NEAR(second / (2000 * 5), 0.6, 0.02);
    deallocBootJack(data());
    started_ = false;
    btjkOpt.wts = kBtjkWtsSimple;
    start(false, 5);
    for (uint32_t r = 0; r < 50; r++) {
        ASSERT_EQ(bootJackSample(0, r), 0);
        const auto w = weights();
        EXPECT_EQ(std::fmod(w[0], 2.0), 0.0);
        EXPECT_EQ(std::fmod(w[1], 3.0), 0.0);
        // Dividing by the original weights gives the number of draws. The outcomes are (4,0),
        // (2,3) and (0,6), so the total weight varies from 4 to 6 while the draws stay at 2.
        EXPECT_EQ(w[0] / 2 + w[1] / 3, 2.0);
    }
}

TEST_F(ResamplingTest, RefusesWeightsTheMethodCannotResample) {
    loadChars(4);
    data()->weights[0].wt = 1.5f;
    EXPECT_EQ(setBootJackFlags(true, kBtjkWtsProportional), 1);
    EXPECT_NE(output().find("Error(#527)"), std::string::npos);
    // The fractional weight is still in place: it is refused only where weights are treated as
    // numbers of copies.
    EXPECT_EQ(setBootJackFlags(true, kBtjkWtsSimple), 0);
    btjkOpt.nchar = 3;
    EXPECT_EQ(setBootJackFlags(false, kBtjkWtsSimple), 1);
    EXPECT_NE(output().find("Error(#530)"), std::string::npos);
}

TEST(PatternSamplers, BootstrapOfPatternWeightsFollowsTheWeights) {
    RNGState rng = initRNG(RNGSeed{{11, 0, 0, 0}});
    // The weights sum to 10, so the expected shares are 0.1, 0, 0.3 and 0.6.
    const std::vector<double> base{1, 0, 3, 6};
    std::vector<double> out(4), sum(4, 0.0);
    const uint32_t R = 3000, n = 10;
    for (uint32_t r = 0; r < R; r++) {
        ASSERT_EQ(bootPatternSample(base.data(), 4, n, &rng, out.data()), 0);
        EXPECT_EQ(out[0] + out[1] + out[2] + out[3], double(n));
        EXPECT_EQ(out[1], 0.0); // a pattern without weight is never drawn
        for (uint32_t p = 0; p < 4; p++)
            sum[p] += out[p];
    }
    EXPECT_NEAR(sum[0] / (R * n), 0.1, 0.01);
    EXPECT_NEAR(sum[2] / (R * n), 0.3, 0.015);
    EXPECT_NEAR(sum[3] / (R * n), 0.6, 0.015);
    const std::vector<double> none{0, 0};
    // With a total weight of zero there is nothing to draw from, and the sampler reports failure.
    EXPECT_EQ(bootPatternSample(none.data(), 2, 5, &rng, out.data()), 1);
}

TEST(PatternSamplers, MultilocusBootstrapDrawsLociThenTheirSites) {
    RNGState rng = initRNG(RNGSeed{{12, 0, 0, 0}});
    // Locus 0: characters 0..1 (patterns 0, -1); locus 1: characters 2..5
    // (patterns 1, 1, 2, 2).
    const int32_t charToPattern[] = {0, -1, 1, 1, 2, 2};
    const uint32_t l0[] = {0, 1}, l1[] = {2, 3, 4, 5};
    const uint32_t* loci[] = {l0, l1};
    const uint32_t sizes[] = {2, 4};
    std::vector<double> w(3);
    double both = 0, onlyFirst = 0;
    const uint32_t R = 2000;
    for (uint32_t r = 0; r < R; r++) {
        multilocusBootstrapSample(w.data(), 3, charToPattern, loci, sizes, 2, &rng);
        const double total = w[0] + w[1] + w[2];
        // Two loci drawn: 2+2 (minus the unpatterned site), 2+4 or 4+4 sites.
        EXPECT_TRUE(total <= 8 && total >= 0);
        // Patterns 1 and 2 occur only in locus 1, so their absence means locus 0 was drawn twice:
        // 1/2 * 1/2 = 0.25.
        if (w[1] + w[2] == 0) onlyFirst++;
        if (w[0] > 0 && w[1] + w[2] > 0) both++;
    }
    EXPECT_NEAR(onlyFirst / R, 0.25, 0.03);
    EXPECT_GT(both, 0);
}

} // namespace
