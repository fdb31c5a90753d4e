// The packed pair counts of the distance passes against the direct count
// over the site patterns: the same divergence matrices and the same
// distances, bit for bit, on data with ambiguity codes, gaps, missing
// cells, excluded characters, weights shared by many or few patterns, more
// than 64 patterns and a count that is not a multiple of 64, for nucleotide,
// purine/pyrimidine and standard data.
#include "tests/src/common/data/status_fixture.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_passes.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/data/engine_calls.h"

namespace {

using status_test::StatusTest;

// One kind of data: its FORMAT text, the symbols of single states, the
// other cells to sprinkle, and the number of model states.
struct DataKind {
    const char* what;
    const char* format;
    const char* states;
    std::vector<std::string> odd; // ambiguity codes, missing and gap cells
    int nStates;
};

const DataKind kKinds[] = {
    {"nucleotides", "datatype=dna gap=- missing=?", "ACGT", {"N", "?", "-", "R", "Y", "K", "{AC}"}, 4},
    {"purines/pyrimidines", "datatype=dna gap=- missing=?", "AC", {"N", "?", "-", "M"}, 2},
    {"three states",
     "datatype=standard symbols=\"012\" gap=- missing=?",
     "012",
     {"?", "-", "(01)", "{12}"},
     3},
    {"seven states",
     "datatype=standard symbols=\"0123456\" gap=- missing=?",
     "0123456",
     {"?", "-", "(06)", "{123}"},
     7},
};

constexpr int kTaxa = 16;
constexpr int kChars = 181; // with the exclusions and merges, patterns not a multiple of 64

// Related sequences (each a mutated copy of an earlier one) with odd cells;
// the last taxon has single states at a few sites only, all of them where
// the one before is missing, so that pair shares no single-state site.
std::string matrixText(const DataKind& kind, uint32_t seed) {
    std::mt19937 rng(seed);
    const int ns = int(std::strlen(kind.states));
    std::vector<std::vector<std::string>> cells(kTaxa, std::vector<std::string>(kChars));
    for (int c = 0; c < kChars; ++c)
        cells[0][size_t(c)] = std::string(1, kind.states[rng() % unsigned(ns)]);
    for (int t = 1; t < kTaxa; ++t) {
        cells[size_t(t)] = cells[rng() % unsigned(t)];
        for (int c = 0; c < kChars; ++c) {
            const unsigned r = rng() % 100;
            if (r < 15)
                cells[size_t(t)][size_t(c)] = std::string(1, kind.states[rng() % unsigned(ns)]);
            else if (r < 25)
                cells[size_t(t)][size_t(c)] = kind.odd[rng() % kind.odd.size()];
        }
    }
    for (int c = 0; c < kChars; ++c) {
        std::string& before = cells[kTaxa - 2][size_t(c)];
        std::string& last = cells[kTaxa - 1][size_t(c)];
        before = c % 10 == 0 ? "?" : before;
        last = c % 10 == 0 ? std::string(1, kind.states[0]) : kind.odd[size_t(c) % kind.odd.size()];
    }
    std::string text = "dimensions ntax=" + std::to_string(kTaxa) + " nchar=" + std::to_string(kChars) +
                       "; format " + kind.format + "; matrix\n";
    for (int t = 0; t < kTaxa; ++t) {
        text += "t" + std::to_string(t) + " ";
        for (const std::string& s : cells[size_t(t)])
            text += s;
        text += "\n";
    }
    return text + ";\nend;\n";
}

class PairCountsTest : public StatusTest {
  protected:
    void TearDown() override {
        usePackedPairCounts(true);
        dist.distance = kDistP;
        dist.subst = 0;
        dist.rates = 0;
        dist.shape = 0.5;
        dist.pInvar = 0.0;
        dist.missDist = 0;
        dist.removeFreq = 0;
        dist.estFreq = 0;
        dist.allSitesMean = true;
        deallocDistanceData();
        deallocSitePatternData(activeModelGroup());
        StatusTest::TearDown();
    }
    // Loads the data of kind with weights 1 (most characters), 2 (twenty),
    // 3, 5 and 7 (a few each) and three excluded characters; returns the
    // patterns.
    const CompressedPatterns* loadKind(const DataKind& kind) {
        load(matrixText(kind, 36));
        for (int c = 0; c < kChars; ++c) {
            float wt = 1.0f;
            if (c % 9 == 4) wt = 2.0f;
            if (c == 11 || c == 50) wt = 3.0f;
            if (c == 70 || c == 71 || c == 100) wt = 5.0f;
            if (c == 130) wt = 7.0f;
            data()->weights[c].wt = wt;
        }
        for (int c : {3, 90, 160})
            data()->charFlags[c] |= kCharExcluded;
        afterCharInclusionChange(data());
        invalidateSitePatternData(true);
        if (initPatternData(data()) != 0) return nullptr;
        return activeModelGroup()->cpats;
    }
    // The computed matrix of the current settings with packed counts on or off.
    static std::vector<double> matrix(uint32_t type, bool packed) {
        usePackedPairCounts(packed);
        dist.distance = type;
        std::vector<double> out;
        const int r =
            calcDistanceMatrix(data(), kDistCurrent, false, true, false, nullptr, &gComputedDistances);
        setDistancesValid(false);
        if (r != 0) return out;
        const DMatrix* dm = gComputedDistances;
        for (uint32_t i = 1; i < dm->ntax; ++i)
            for (uint32_t j = 0; j < i; ++j)
                out.push_back(dm->matrix[i][j]);
        return out;
    }
};

// Bitwise equality, so that -0.0 and 0.0 are told apart.
::testing::AssertionResult sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t k = 0; k < a.size(); ++k)
        if (std::memcmp(&a[k], &b[k], sizeof(double)) != 0)
            return ::testing::AssertionFailure() << "entry " << k << ": " << a[k] << " and " << b[k];
    return ::testing::AssertionSuccess();
}

// Every pair's counts, divergence matrix and total, with and without
// spreading of ambiguous cells and with invariable sites removed either way.
TEST_F(PairCountsTest, PackedCountsEqualTheDirectCount) {
    for (const DataKind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const CompressedPatterns* cp = loadKind(kind);
        ASSERT_NE(cp, nullptr) << output();
        ASSERT_EQ(cp->nStates, kind.nStates);
        PackedPatterns pk;
        ASSERT_TRUE(packPatterns(pk, cp));
        // Weights 1 and 2 fill blocks (weight 1 over more than one word),
        // the others are counted one by one.
        ASSERT_EQ(pk.blocks.size(), 2u);
        EXPECT_GT(pk.blocks[0].end - pk.blocks[0].begin, 1u);
        EXPECT_FALSE(pk.loose.empty());
        EXPECT_NE(cp->nPatterns % 64, 0u);
        const double freqs[8] = {0.3, 0.2, 0.1, 0.15, 0.05, 0.1, 0.05, 0.05};
        struct Setting {
            bool infer;
            double pInvar;
            int removeFreq;
        };
        for (const Setting& s : {Setting{true, 0.0, 0}, Setting{false, 0.0, 0}, Setting{true, 0.3, 0},
                                 Setting{true, 0.3, 1}, Setting{false, 0.2, 1}}) {
            SCOPED_TRACE(testing::Message() << "infer " << s.infer << " pInvar " << s.pInvar);
            DivergenceWork direct, packed;
            direct.init(cp->nStates, cp->nCodes);
            packed.init(cp->nStates, cp->nCodes);
            int noData = 0;
            for (int i = 1; i < kTaxa; ++i) {
                for (int j = 0; j < i; ++j) {
                    const double t1 = calcFxy(direct, cp, i, j, s.infer, s.pInvar, s.removeFreq, freqs);
                    const double t2 = calcFxyPacked(packed, pk, i, j, s.infer, s.pInvar, s.removeFreq, freqs);
                    ASSERT_TRUE(sameBits({t1}, {t2})) << "pair " << i << "," << j;
                    noData += t1 == 0.0;
                    if (t1 == 0.0) continue;
                    ASSERT_TRUE(sameBits(direct.counts, packed.counts)) << "pair " << i << "," << j;
                    ASSERT_TRUE(sameBits(direct.F, packed.F)) << "pair " << i << "," << j;
                }
            }
            EXPECT_EQ(noData, 1); // the last two taxa
        }
        deallocSitePatternData(activeModelGroup());
    }
}

// Weights that are not whole numbers and states beyond what the planes
// hold leave the direct count in charge.
TEST_F(PairCountsTest, UnsuitablePatternsAreNotPacked) {
    const CompressedPatterns* cp = loadKind(kKinds[0]);
    ASSERT_NE(cp, nullptr);
    PackedPatterns pk;
    ASSERT_TRUE(packPatterns(pk, cp));
    data()->weights[20].wt = 0.5f;
    invalidateSitePatternData(true);
    ASSERT_EQ(initPatternData(data()), 0);
    EXPECT_FALSE(packPatterns(pk, activeModelGroup()->cpats));
    deallocSitePatternData(activeModelGroup());
    load("dimensions ntax=3 nchar=4; format datatype=protein; matrix\na ARND\nb ARNE\nc ARQD\n;\nend;\n");
    ASSERT_EQ(initPatternData(data()), 0);
    ASSERT_EQ(activeModelGroup()->cpats->nStates, 20);
    EXPECT_FALSE(packPatterns(pk, activeModelGroup()->cpats));
}

// Whole matrices of every distance family the passes compute from
// divergence matrices, with the settings that change how the pairs are
// counted or corrected, are the same with packed counts as without.
TEST_F(PairCountsTest, EveryDistanceIsTheSameWithPackedCounts) {
    struct Case {
        int kind;
        uint32_t type;
        int subst;
        int missDist;
        int rates;
        double pInvar;
        int removeFreq;
    };
    const Case kCases[] = {
        {0, kDistP, 0, 0, 0, 0, 0},      {0, kDistP, 3, 1, 0, 0, 0},      {0, kDistJC, 0, 0, 0, 0, 0},
        {0, kDistJC, 0, 1, 1, 0, 0},     {0, kDistF81, 0, 0, 0, 0, 0},    {0, kDistF81, 2, 0, 0, 0.2, 1},
        {0, kDistTajNei, 0, 0, 0, 0, 0}, {0, kDistK2P, 0, 0, 0, 0, 0},    {0, kDistK2P, 3, 0, 1, 0, 0},
        {0, kDistK2P, 0, 0, 0, 0.25, 0}, {0, kDistF84, 0, 0, 0, 0, 0},    {0, kDistHKY85, 0, 0, 0, 0, 0},
        {0, kDistK3P, 0, 0, 0, 0, 0},    {0, kDistK3P, 1, 0, 0, 0, 0},    {0, kDistTamNei, 0, 1, 0, 0, 0},
        {0, kDistGTR, 0, 0, 0, 0, 0},    {0, kDistCustom, 0, 0, 0, 0, 0}, {0, kDistLogDet, 0, 0, 0, 0, 0},
        {0, kDistLogDet, 0, 1, 0, 0, 0}, {1, kDistP, 0, 0, 0, 0, 0},      {1, kDistJC, 0, 0, 0, 0, 0},
        {1, kDistF81, 0, 1, 0, 0, 0},    {1, kDistLogDet, 0, 0, 0, 0, 0}, {2, kDistP, 0, 0, 0, 0, 0},
        {2, kDistJC, 0, 0, 0, 0, 0},     {2, kDistF81, 0, 0, 0, 0, 0},    {2, kDistLogDet, 0, 0, 0, 0, 0},
        {3, kDistJC, 0, 0, 0, 0, 0},     {3, kDistLogDet, 0, 0, 0, 0, 0},
    };
    int loaded = -1;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message()
                     << kKinds[c.kind].what << " type " << c.type << " subst " << c.subst << " missDist "
                     << c.missDist << " rates " << c.rates << " pInvar " << c.pInvar);
        if (c.kind != loaded) {
            ASSERT_NE(loadKind(kKinds[c.kind]), nullptr);
            loaded = c.kind;
        }
        dist.subst = c.subst;
        dist.missDist = c.missDist;
        dist.rates = c.rates;
        dist.shape = 0.5;
        dist.pInvar = c.pInvar;
        dist.removeFreq = c.removeFreq;
        const std::vector<double> packed = matrix(c.type, true);
        ASSERT_FALSE(packed.empty()) << output();
        EXPECT_TRUE(sameBits(matrix(c.type, false), packed));
    }
}

} // namespace
