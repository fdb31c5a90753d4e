// The compression of a data set's characters into site patterns: equal
// columns merged with their counts and weights, excluded and all-missing
// characters left out, the patterns in byte order of their codes (site
// category first), ambiguity codes numbered in the order their sets are
// first met, and every character mapped to its pattern.
#include "tests/src/common/data/status_fixture.h"

#include <string>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/site_patterns.h"

namespace {

using status_test::StatusTest;

class SitePatternsTest : public StatusTest {
  protected:
    void TearDown() override {
        setSitePatternCategories(activeModelGroup(), nullptr, 0, 1);
        deallocSitePatternData(activeModelGroup());
        StatusTest::TearDown();
    }
    // Three taxa, nine characters: column 0 recurs at 3 and 7, 1 is
    // excluded, 8 is all missing; 3 weighs 2 and 7 weighs 3.
    const CompressedPatterns* compress(const std::string& rows, const std::vector<int32_t>& categories = {}) {
        load("dimensions ntax=3 nchar=9; format datatype=dna gap=- missing=?; matrix\n" + rows + ";\nend;\n");
        if (data() == nullptr) return nullptr;
        data()->weights[3].wt = 2.0f;
        data()->weights[7].wt = 3.0f;
        data()->charFlags[1] |= kCharExcluded;
        afterCharInclusionChange(data());
        invalidateSitePatternData(true);
        const uint32_t nCats = categories.empty() ? 1 : 2;
        if (setSitePatternCategories(activeModelGroup(), categories.empty() ? nullptr : categories.data(),
                                     uint32_t(categories.size()), nCats) != 0)
            return nullptr;
        data()->ryCoding = 0; // so few sites could pass for purine/pyrimidine coding
        if (initPatternData(data()) != 0) return nullptr;
        return activeModelGroup()->cpats;
    }
    static std::vector<std::vector<int>> codes(const CompressedPatterns* cp) {
        std::vector<std::vector<int>> out(size_t(cp->ntax));
        for (int t = 0; t < cp->ntax; ++t)
            out[size_t(t)].assign(cp->taxRows[t], cp->taxRows[t] + cp->nPatterns);
        return out;
    }
};

TEST_F(SitePatternsTest, EqualColumnsMergeAndPatternsFollowTheByteOrderOfTheirCodes) {
    // Codes: A C G T 0-3, missing, gap and N 4, then the ambiguity sets in
    // the order met.  The first case meets R (5) before Y (6), the second
    // (the same columns, Y and R swapped in taxon 0) Y first.
    struct Case {
        const char* what;
        const char* rows;
        std::vector<std::vector<int>> codes; // per taxon, per pattern
        std::vector<uint64_t> ambiguityMasks;
        std::vector<int32_t> charToPattern;
    };
    const Case cases[] = {
        {"R met first",
         "t0 ACRAY-NA?\nt1 AGAAYACA?\nt2 ATAACACA?\n",
         {{0, 4, 4, 5, 6}, {0, 0, 1, 0, 6}, {0, 0, 1, 0, 1}},
         {0x5, 0xa},
         {0, -1, 3, 0, 4, 1, 2, 0, -1}},
        {"Y met first",
         "t0 ACYAR-NA?\nt1 AGAAYACA?\nt2 ATAACACA?\n",
         {{0, 4, 4, 5, 6}, {0, 0, 1, 0, 5}, {0, 0, 1, 0, 1}},
         {0xa, 0x5},
         {0, -1, 3, 0, 4, 1, 2, 0, -1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const CompressedPatterns* cp = compress(k.rows);
        ASSERT_NE(cp, nullptr) << output();
        ASSERT_EQ(cp->nPatterns, 5u);
        EXPECT_EQ(codes(cp), k.codes);
        ASSERT_EQ(cp->nCodes, 7);
        EXPECT_EQ(cp->codeMasks[4], 0xfu);
        EXPECT_EQ(std::vector<uint64_t>(cp->codeMasks + 5, cp->codeMasks + 7), k.ambiguityMasks);
        EXPECT_EQ(std::vector<int32_t>(cp->charToPattern, cp->charToPattern + 9), k.charToPattern);
        EXPECT_EQ(std::vector<double>(cp->patCounts, cp->patCounts + 5),
                  (std::vector<double>{3, 1, 1, 1, 1}));
        EXPECT_EQ(std::vector<double>(cp->patWeights, cp->patWeights + 5),
                  (std::vector<double>{6, 1, 1, 1, 1}));
        EXPECT_EQ(std::vector<int32_t>(cp->patFirstChar, cp->patFirstChar + 5),
                  (std::vector<int32_t>{0, 5, 6, 2, 4}));
        EXPECT_EQ(std::vector<uint8_t>(cp->patHasAmbig, cp->patHasAmbig + 5),
                  (std::vector<uint8_t>{0, 1, 1, 1, 1}));
        EXPECT_EQ(cp->nCharsUsed, 7u);
        EXPECT_EQ(activeModelGroup()->nAllMissingIncluded, 1);
        EXPECT_EQ(activeModelGroup()->totalWeight, 10.0);
    }
}

TEST_F(SitePatternsTest, ColumnsOfDifferentSiteCategoriesStayApart) {
    // Characters 0-3 in category 0, 4-8 in category 1: column 7 equals
    // columns 0 and 3 but is a pattern of its own, first in its category.
    const CompressedPatterns* cp =
        compress("t0 ACRAY-NA?\nt1 AGAAYACA?\nt2 ATAACACA?\n", {0, 0, 0, 0, 1, 1, 1, 1, 1});
    ASSERT_NE(cp, nullptr) << output();
    ASSERT_EQ(cp->nPatterns, 6u);
    ASSERT_EQ(cp->nSiteCats, 2u);
    EXPECT_EQ(std::vector<uint32_t>(cp->siteCatStart, cp->siteCatStart + 3),
              (std::vector<uint32_t>{0, 2, 6}));
    EXPECT_EQ(codes(cp),
              (std::vector<std::vector<int>>{{0, 5, 0, 4, 4, 6}, {0, 0, 0, 0, 1, 6}, {0, 0, 0, 0, 1, 1}}));
    EXPECT_EQ(std::vector<int32_t>(cp->charToPattern, cp->charToPattern + 9),
              (std::vector<int32_t>{0, -1, 1, 0, 5, 3, 4, 2, -1}));
    EXPECT_EQ(std::vector<double>(cp->patWeights, cp->patWeights + 6),
              (std::vector<double>{3, 1, 3, 1, 1, 1}));
}

} // namespace
