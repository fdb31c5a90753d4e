#include "zek/base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zek/io/hooks.h"

namespace {

std::string gWarnings;

int captureWarning(int code, const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    gWarnings += std::to_string(code) + ":" + buf + "\n";
    return 0;
}

const std::string kSeedWarning =
    "0:Nondeterministic random-number seeding failed; clock-based seed used instead.\n";

// Every test starts from the factory settings and restores them.
class RandomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = rngSettings;
        rngSettings = RNGSettings{kRNGKiss, kRandExpZiggurat, 0};
        gWarnings.clear();
        init_zek_io(nullptr, nullptr, captureWarning);
    }
    void TearDown() override {
        rngSettings = saved_;
        setRandomSourcePath(nullptr);
    }
    static RNGState make(int32_t kind, uint32_t s1, uint32_t s2 = 0, uint32_t s3 = 0, uint32_t s4 = 0) {
        rngSettings.kind = kind;
        return initRNG(s1, s2, s3, s4);
    }
    RNGSettings saved_;
};

bool sameState(const RNGState& a, const RNGState& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.carry == b.carry && a.kind == b.kind;
}

// Raw values worked out from the generator definitions by hand-written
// reference arithmetic (not by this module); they must never change.
TEST_F(RandomTest, SeededStreamsMatchTheReferenceValues) {
    struct Case {
        int32_t kind;
        RNGSeed seed;
        std::vector<uint32_t> raws;
    } cases[] = {
        {kRNGKiss,
         {{1, 2, 3, 4}},
         {2096929363u, 4259558008u, 1408788400u, 1097074274u, 1106264929u, 3980908818u}},
        {kRNGKiss, {{12345, 0, 0, 0}}, {4141142686u, 4125465213u, 3405418736u, 3844570891u}},
        {kRNGMinStd,
         {{1, 0, 0, 0}},
         {397204094u, 2083249653u, 858616159u, 557054349u, 1979126465u, 2081507258u}},
        // PCG is accepted as a setting but gives the minimal-standard generator.
        {kRNGPcg, {{1, 0, 0, 0}}, {397204094u, 2083249653u, 858616159u}},
    };
    for (const Case& c : cases) {
        rngSettings.kind = c.kind;
        RNGState s = initRNG(c.seed);
        for (size_t i = 0; i < c.raws.size(); i++)
            EXPECT_EQ(randUniRaw(&s), c.raws[i])
                << "kind " << c.kind << " seed " << seedString(c.seed) << " draw " << i;
    }
}

TEST_F(RandomTest, SeedingDerivesTheDocumentedStates) {
    // One number: the other three words come from minimal-standard steps.
    RNGState one = make(kRNGKiss, 12345);
    RNGState four = make(kRNGKiss, 12345, 1176578423u, 1536059466u, 495817422u);
    EXPECT_TRUE(sameState(one, four)) << showRNGState(&one);

    // The fourth word is reduced into 1 .. 698769068; 0 stays 0.
    EXPECT_EQ(make(kRNGKiss, 1, 2, 3, 698769069u).carry, 1u);
    EXPECT_EQ(make(kRNGKiss, 1, 2, 3, 0).carry, 0u);

    // The minimal-standard state is reduced into 1 .. 2^31-2.
    EXPECT_EQ(make(kRNGMinStd, 2147483647u).x, 1u);
    EXPECT_EQ(make(kRNGMinStd, 4294967295u).x, 3u);

    RNGState k = make(kRNGKiss, 1, 2, 3, 4);
    EXPECT_EQ(k.minRaw, 0u);
    EXPECT_EQ(k.maxRaw, 4294967295u);
    RNGState m = make(kRNGMinStd, 7);
    EXPECT_EQ(m.minRaw, 1u);
    EXPECT_EQ(m.maxRaw, 2147483646u);
    EXPECT_EQ(m.y + m.z + m.carry, 0u);
}

TEST_F(RandomTest, StateAndSeedTexts) {
    RNGState k = make(kRNGKiss, 1, 2, 3, 4);
    EXPECT_STREQ(showRNGState(&k), "1:2:3:4");
    RNGState m = make(kRNGMinStd, 99);
    EXPECT_STREQ(showRNGState(&m), "99");

    struct Case {
        uint32_t s[4];
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "generated automatically"},
        {{0, 5, 6, 7}, "generated automatically"},
        {{42, 0, 0, 0}, "42"},
        {{42, 0, 9, 9}, "42"},
        {{1, 2, 3, 4}, "1:2:3:4"},
        {{4294967295u, 4294967295u, 0, 4294967295u}, "4294967295:4294967295:0:4294967295"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(seedString(c.s[0], c.s[1], c.s[2], c.s[3]), c.text);
    RNGSeed one = makeSeed1(17);
    EXPECT_STREQ(seedString(one), "17");
}

TEST_F(RandomTest, JumpAheadEqualsDrawing) {
    for (int32_t kind : {kRNGKiss, kRNGMinStd}) {
        for (uint64_t k : {0ull, 1ull, 2ull, 1000ull, 65537ull}) {
            RNGState jumped = make(kind, 1, 2, 3, 4);
            RNGState drawn = jumped;
            jumpAheadRNG(&jumped, k);
            for (uint64_t i = 0; i < k; i++)
                randUniRaw(&drawn);
            EXPECT_EQ(randUniRaw(&jumped), randUniRaw(&drawn)) << "kind " << kind << " k " << k;
            EXPECT_TRUE(sameState(jumped, drawn)) << "kind " << kind << " k " << k;
        }
    }
}

TEST_F(RandomTest, JumpAheadFarMatchesTheReference) {
    // 2^40 steps from 1:2:3:4, worked out with reference arithmetic.
    RNGState s = make(kRNGKiss, 1, 2, 3, 4);
    RNGState halves = s;
    jumpAheadRNG(&s, 1ull << 40);
    EXPECT_STREQ(showRNGState(&s), "1:3922555886:3230565748:685313619");
    jumpAheadRNG(&halves, 1ull << 39);
    jumpAheadRNG(&halves, 1ull << 39);
    EXPECT_TRUE(sameState(s, halves));
    EXPECT_EQ(randUniRaw(&s), 1829087923u);

    RNGState m = make(kRNGMinStd, 1);
    jumpAheadRNG(&m, 1ull << 40);
    EXPECT_EQ(m.x, 2133407802u);
}

TEST_F(RandomTest, UniformIntegersStayInRangeAndAreEven) {
    for (int32_t kind : {kRNGKiss, kRNGMinStd}) {
        RNGState s = make(kind, 2024);
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(randomInteger(&s, 1), 0u);
        EXPECT_EQ(randomInteger(&s, 0), 0u);

        const uint32_t n = 7;
        const int draws = 70000;
        int counts[n] = {};
        for (int i = 0; i < draws; i++) {
            uint32_t r = randomInteger(&s, n);
            ASSERT_LT(r, n);
            counts[r]++;
        }
        double chi2 = 0;
        for (int c : counts)
            chi2 += (c - draws / 7.0) * (c - draws / 7.0) / (draws / 7.0);
        EXPECT_LT(chi2, 22.5) << "kind " << kind; // 6 degrees of freedom, p = 0.001

        int heads = 0;
        for (int i = 0; i < draws; i++)
            heads += randomBool(&s);
        EXPECT_NEAR(heads, draws / 2, 600);

        for (int i = 0; i < 10000; i++) {
            double u = randUni(&s);
            ASSERT_GT(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
}

TEST_F(RandomTest, PairsAreDistinctAndCoverEveryOrderedPair) {
    RNGState s = make(kRNGKiss, 5);
    std::set<std::pair<uint32_t, uint32_t>> seen;
    for (int i = 0; i < 2000; i++) {
        uint32_t a, b;
        randomPair(&s, 4, &a, &b);
        ASSERT_NE(a, b);
        ASSERT_LT(a, 4u);
        ASSERT_LT(b, 4u);
        seen.insert({a, b});
    }
    EXPECT_EQ(seen.size(), 12u);
    uint32_t a, b;
    randomPair(&s, 2, &a, &b);
    EXPECT_EQ(a + b, 1u);
}

TEST_F(RandomTest, PermutationsShufflesAndSamples) {
    RNGState s = make(kRNGKiss, 77);

    // Every permutation of three items comes up about equally often.
    std::map<std::vector<uint32_t>, int> perms;
    for (int i = 0; i < 6000; i++) {
        std::vector<uint32_t> p(3);
        randIntegerPerm(&s, p.data(), 3);
        perms[p]++;
    }
    ASSERT_EQ(perms.size(), 6u);
    for (auto& [p, count] : perms)
        EXPECT_NEAR(count, 1000, 150);

    std::vector<uint32_t> v = {10, 20, 20, 30, 40, 50};
    std::vector<uint32_t> sorted = v;
    randomUIntShuffle(&s, v.data(), uint32_t(v.size()));
    std::sort(v.begin(), v.end());
    EXPECT_EQ(v, sorted);

    // The first k entries are a sample without replacement; every item is
    // equally likely to be in it.
    std::vector<int> inSample(8);
    for (int rep = 0; rep < 4000; rep++) {
        std::vector<uint32_t> a = {0, 1, 2, 3, 4, 5, 6, 7};
        sampleNoReplacement(&s, a.data(), 3, 8);
        std::set<uint32_t> all(a.begin(), a.end());
        ASSERT_EQ(all.size(), 8u);
        for (int i = 0; i < 3; i++)
            inSample[a[i]]++;
    }
    for (int c : inSample)
        EXPECT_NEAR(c, 1500, 150);

    std::vector<uint32_t> one = {9};
    randIntegerPerm(&s, one.data(), 1);
    EXPECT_EQ(one[0], 0u);
    randIntegerPerm(&s, nullptr, 0);
}

TEST_F(RandomTest, TiesAreSwappedWithProbabilityOneOverN) {
    RNGState s = make(kRNGKiss, 3);
    int swaps = 0;
    for (int i = 0; i < 30000; i++)
        swaps += shouldSwapTie(&s, 3);
    EXPECT_NEAR(swaps, 10000, 400);
    EXPECT_TRUE(shouldSwapTie(&s, 1));
}

TEST_F(RandomTest, MappedProbabilitiesGiveRawValues) {
    struct Case {
        int32_t kind;
        double u;
        uint32_t raw;
    } cases[] = {
        {kRNGKiss, 0.0, 0u},          {kRNGKiss, 0.5, 2147483648u},   {kRNGKiss, 1.0, 4294967295u},
        {kRNGKiss, 1.5, 4294967295u}, {kRNGMinStd, 0.5, 1073741824u}, {kRNGMinStd, 1.0, 2147483647u},
        {kRNGMinStd, -1.0, 0u},       {kRNGKiss, 0.25, 1073741824u},
    };
    for (const Case& c : cases) {
        RNGState s = make(c.kind, 1);
        EXPECT_EQ(mapU01toRandUniRaw(&s, c.u), c.raw) << c.kind << " " << c.u;
    }
}

TEST_F(RandomTest, CategoriesFollowTheirWeights) {
    for (int32_t kind : {kRNGKiss, kRNGMinStd}) {
        RNGState s = make(kind, 11);
        const double w[] = {1, 0, 3};
        CategSampler* cs = createCategSamplerDouble(w, 3, &s);
        ASSERT_NE(cs, nullptr);
        int counts[3] = {};
        for (int i = 0; i < 40000; i++)
            counts[sampleCategory(cs, &s)]++;
        EXPECT_EQ(counts[1], 0);
        EXPECT_NEAR(counts[0], 10000, 400);
        // The extreme raw values never reach a category of weight 0.
        EXPECT_EQ(findCategory(cs, 0), 0u);
        EXPECT_EQ(findCategory(cs, s.maxRaw), 2u);
        EXPECT_EQ(findCategory(cs, cs->thresholds[0]), 2u);
        EXPECT_EQ(findCategory(cs, cs->thresholds[0] - 1), 0u);
        cs = destroyCategSampler(cs);
        EXPECT_EQ(cs, nullptr);
    }
}

TEST_F(RandomTest, ZeroWeightsAtTheEndsAreNeverDrawn) {
    RNGState s = make(kRNGKiss, 1);
    const float w[] = {0, 2, 2, 0};
    CategSampler* cs = createCategSamplerFloat(w, 4, &s);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(findCategory(cs, 0), 1u);
    EXPECT_EQ(findCategory(cs, 2147483647u), 1u);
    EXPECT_EQ(findCategory(cs, 2147483648u), 2u);
    EXPECT_EQ(findCategory(cs, 4294967295u), 2u);
    destroyCategSampler(cs);
}

// Few and many categories are searched differently; both must give the
// category whose threshold interval holds the raw value, never one of
// weight 0.
TEST_F(RandomTest, CategoryOfARawValueIsItsThresholdInterval) {
    for (uint32_t n : {5u, 40u}) {
        RNGState s = make(kRNGKiss, 8);
        std::vector<double> w(n);
        for (uint32_t i = 0; i < n; i++)
            w[i] = i % 3 == 0 ? 0.0 : double(i % 7 + 1);
        CategSampler* cs = createCategSamplerDouble(w.data(), n, &s);
        ASSERT_NE(cs, nullptr);
        std::vector<uint32_t> raws = {0u, 1u, 4294967295u, 4294967294u};
        for (uint32_t i = 0; i < n; i++) {
            raws.push_back(cs->thresholds[i]);
            raws.push_back(cs->thresholds[i] - 1);
        }
        for (int i = 0; i < 2000; i++)
            raws.push_back(randUniRaw(&s));
        for (uint32_t raw : raws) {
            uint32_t c = findCategory(cs, raw);
            ASSERT_LT(c, n);
            EXPECT_GT(w[c], 0.0) << "n " << n << " raw " << raw;
            if (raw < cs->thresholds[n - 1]) {
                EXPECT_LT(raw, cs->thresholds[c]) << "n " << n << " raw " << raw;
                if (c > 0) {
                    EXPECT_GE(raw, cs->thresholds[c - 1]) << "n " << n << " raw " << raw;
                }
            }
        }
        destroyCategSampler(cs);
    }
}

TEST_F(RandomTest, SamplerWithoutWeightsIsFilledLaterAndBadWeightsAreRefused) {
    RNGState s = make(kRNGKiss, 1);
    CategSampler* cs = createCategSamplerDouble(nullptr, 2, &s);
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->thresholds[0] + cs->thresholds[1], 0u);
    const double w[] = {1, 1};
    EXPECT_EQ(resetCategSamplerDouble(cs, w), 0);
    EXPECT_EQ(cs->thresholds[0], 2147483648u);
    EXPECT_EQ(cs->thresholds[1], 4294967295u);

    const double zero[] = {0, 0};
    const double negative[] = {2, -1};
    const double nan[] = {1, std::nan("")};
    for (const double* bad : {zero, negative, nan}) {
        EXPECT_EQ(resetCategSamplerDouble(cs, bad), 1);
        EXPECT_EQ(createCategSamplerDouble(bad, 2, &s), nullptr);
    }
    EXPECT_EQ(cs->thresholds[0], 2147483648u); // unchanged by the refusals
    EXPECT_EQ(createCategSamplerDouble(w, 0, &s), nullptr);
    destroyCategSampler(cs);
    EXPECT_EQ(destroyCategSampler(nullptr), nullptr);
}

TEST_F(RandomTest, ExponentialMethodsDifferInValuesButNotInDistribution) {
    const double rate = 2.0;
    for (int32_t kind : {kRNGKiss, kRNGMinStd}) {
        std::vector<double> byMethod[2];
        for (uint8_t method : {kRandExpInversion, kRandExpZiggurat}) {
            rngSettings.expMethod = method;
            RNGState s = make(kind, 99);
            double sum = 0, sumSq = 0;
            int below = 0, tail = 0, farTail = 0;
            const int n = 200000;
            for (int i = 0; i < n; i++) {
                double x = randExponential(&s, rate);
                ASSERT_GT(x, 0.0);
                if (i < 10) byMethod[method].push_back(x);
                sum += x;
                sumSq += x * x;
                below += x < std::log(2.0) / rate;
                tail += x > 4.0 / rate;                  // exp(-4) = 1.83%
                farTail += x > 7.697117470131487 / rate; // beyond the ziggurat's base strip
            }
            double mean = sum / n;
            EXPECT_NEAR(mean, 1 / rate, 0.005) << "kind " << kind << " method " << int(method);
            EXPECT_NEAR(sumSq / n - mean * mean, 1 / (rate * rate), 0.008);
            EXPECT_NEAR(below, n / 2, 900);
            EXPECT_NEAR(tail, n * std::exp(-4.0), 200);
            EXPECT_NEAR(farTail, n * std::exp(-7.697117470131487), 40);
        }
        EXPECT_NE(byMethod[0], byMethod[1]);
    }
}

TEST_F(RandomTest, NondeterministicSeedsDifferBetweenCalls) {
    for (int32_t kind : {kRNGKiss, kRNGMinStd}) {
        RNGState a = make(kind, 0);
        RNGState b = make(kind, 0);
        EXPECT_FALSE(sameState(a, b));
        EXPECT_NE(a.x, 0u);
        if (kind == kRNGKiss) {
            EXPECT_NE(a.y, 0u);
            EXPECT_GE(a.carry, 1u);
            EXPECT_LE(a.carry, 698769068u);
        }
    }
    EXPECT_EQ(gWarnings, "");
}

TEST_F(RandomTest, UnusableSourceFallsBackToTheClockWithAWarning) {
    // A missing file cannot be opened; /dev/zero yields nothing but zeros.
    for (const char* path : {"/nonexistent/random-source", "/dev/zero"}) {
        gWarnings.clear();
        setRandomSourcePath(path);
        RNGState s = make(kRNGKiss, 0);
        EXPECT_NE(s.y, 0u) << path; // a zero xorshift state would stay zero
        std::string fourWarnings;
        for (int i = 0; i < 4; i++)
            fourWarnings += kSeedWarning;
        EXPECT_EQ(gWarnings, fourWarnings) << path;
    }
    // The clock word is never 0, even when the clock reads 0 or fails.
    EXPECT_EQ(clockSeedWord(12345), 12345u);
    EXPECT_NE(clockSeedWord(0), 0u);
    EXPECT_NE(clockSeedWord(-1), 0u);
    EXPECT_NE(clockSeedWord(0x100000000L), 0u);
}

TEST_F(RandomTest, InitialSeedValuesForExternalPrograms) {
    uint32_t kept = 31;
    makeInitialSeedValue(&kept, 100);
    EXPECT_EQ(kept, 31u);
    for (int i = 0; i < 50; i++) {
        uint32_t seed = 0;
        makeInitialSeedValue(&seed, 3);
        EXPECT_GE(seed, 1u);
        EXPECT_LE(seed, 3u);
    }
}

} // namespace
