/*
 * Checks the data-set helpers against small hand-built matrices whose right answers can be worked
 * out on paper. The matrices come from the builders in data_test, which store numeric cell codes
 * directly, so no input text is parsed. Results that depend on settings are steered through the
 * globals pars and gCriterion, which the fixture resets before each test. A test discards the
 * records it builds itself, while the fixture makes and purges the separate active data set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_test_support.h"
#include "src/common/data/data_utils.h"
#include "zek/base/string_list.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

using data_test::makeMatrix;

class DataUtilsTest : public ::testing::Test {
  protected:
    // Tests change pars.gapMode and pars.msTaxa and do not put them back, so the reset here is
    // what keeps one test from affecting the next.
    void SetUp() override {
        pars = ParsSettings{};
        pars.gapMode = kGapModeMissing;
        pars.msTaxa = kMsTaxaUncertain;
        gCriterion = 0;
        ASSERT_EQ(allocEmptyActiveDataSet(), 0);
    }
    void TearDown() override { purgeActiveDataSetFinal(); }
};

// Characters over "ACGT" (missing code 4, gap 255) for five taxa:
//   0: A A A A ?   constant
//   1: A A C C C   informative
//   2: A A A C A   uninformative
//   3: ? ? ? ? ?   all missing
//   4: A C - - A   gaps as missing: informative? no, A twice only: uninformative
//   5: A {AC} C A C  a set; A and C twice each
DataInfo* flagMatrix(bool compact) {
    // Codes 0 to 3 are the symbols A, C, G and T, 4 is missing, and the first registered state set
    // takes 5. The set must be registered before the fill because the cells below already use 5.
    DataInfo* data = data_test::makeEmptyMatrix(5, 6, "ACGT", compact);
    if (data == nullptr) return nullptr;
    EXPECT_EQ(statesetToCode(0x3, data), 5); // {A C}
    // Each inner list is one taxon, so a character is read downwards: the last column gives 0, 5,
    // 1, 0, 1, that is A, {AC}, C, A, C.
    const std::vector<std::vector<uint8_t>> cells = {{0, 0, 0, 4, 0, 0},
                                                     {0, 0, 0, 4, 1, 5},
                                                     {0, 1, 0, 4, 255, 1},
                                                     {0, 1, 1, 4, 255, 0},
                                                     {4, 1, 0, 4, 0, 1}};
    if (data_test::fillMatrix(data, cells, data_test::Layout::Sequential) != 0) return discardDataInfo(data);
    return data;
}

TEST_F(DataUtilsTest, DerivedFlagsAndObservedStates) {
    // Both storage forms must lead to the same flags and observed states, so one table of expected
    // values serves the two passes.
    for (bool compact : {false, true}) {
        DataInfo* data = flagMatrix(compact);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(checkInitDataInfo(data), 0);
        EXPECT_TRUE(data->flagsValid);
        // Rows follow the characters listed above flagMatrix. In character 4 the gaps count as
        // missing, leaving A, C, A: two states, but only A occurs twice, so it is uninformative.
        // Character 5 has A and C twice each even without the set, so it stays informative.
        const struct {
            uint32_t flags;
            int nObs;
            const char* symbols;
        } expected[] = {
            {kCharConstant | kCharUninformative | kCharMissingOrAmbig, 1, "A"},
            {kCharBinary, 2, "AC"},
            {kCharUninformative | kCharBinary, 2, "AC"},
            {kCharConstant | kCharUninformative | kCharMissingOrAmbig, 0, "?"},
            {kCharUninformative | kCharBinary | kCharMissingOrAmbig, 2, "AC"},
            {kCharBinary | kCharMissingOrAmbig, 2, "AC"},
        };
        // The mask removes flag bits that are not derived from the cells, so only the computed
        // ones are compared.
        for (int c = 0; c < 6; c++) {
            EXPECT_EQ(data->charFlags[c] & kCharDerivedFlags, expected[c].flags) << compact << " char " << c;
            EXPECT_EQ(data->nObsStates[c], expected[c].nObs) << c;
            EXPECT_STREQ(data->obsSymbols[c], expected[c].symbols) << c;
        }
        // The set in character 5 accounts for hasMsTaxa. It is read as uncertainty under the
        // fixture's msTaxa setting, so hasPolyMsTaxa stays false.
        EXPECT_TRUE(data->missingIncluded);
        EXPECT_TRUE(data->hasMsTaxa);
        EXPECT_FALSE(data->hasPolyMsTaxa);
        // Excluding the set's character clears the summary; invalidation forces a rederive.
        data->charFlags[5] |= kCharExcluded;
        // The exclusion bit was set directly in charFlags, so the cached summary has to be
        // invalidated by hand before checkInitDataInfo will derive it again.
        forceCharInitialization(data);
        EXPECT_FALSE(data->flagsValid);
        ASSERT_EQ(checkInitDataInfo(data), 0);
        EXPECT_FALSE(data->hasMsTaxa);
        discardDataInfo(data);
    }
}

TEST_F(DataUtilsTest, GapAsNewStateIsObservedUnderParsimony) {
    DataInfo* data = flagMatrix(false);
    ASSERT_NE(data, nullptr);
    // The gap mode has to be set before initDataInfo, which derives the observed states from it.
    // Character 4 then reads A, C, gap, gap, A: three states, two of them occurring twice, so it
    // becomes informative.
    pars.gapMode = kGapModeNewState;
    ASSERT_EQ(initDataInfo(data), 0);
    EXPECT_STREQ(data->workSymbols, "ACGT-");
    EXPECT_STREQ(data->obsSymbols[4], "AC-");
    EXPECT_EQ(data->nObsStates[4], 3);
    EXPECT_FALSE(data->charFlags[4] & kCharUninformative) << "A and the gap each occur twice";
    discardDataInfo(data);
}

TEST_F(DataUtilsTest, TaxonLookup) {
    DataInfo* data = makeMatrix({{0}, {1}, {0}}, "01", false);
    ASSERT_NE(data, nullptr);
    storeStringToList(data->taxLabels, "Homo", 0);
    storeStringToList(data->taxLabels, "Pan", 1);
    storeStringToList(data->taxLabels, "7", 2);
    // Finding a taxon by its number depends on this flag; the last lookup below clears it and gets
    // -1 for the same "3" that succeeds here.
    data->taxaOrdered = 1;
    // Labels match without regard to case, "." means the last taxon, and numbers count from 1, so
    // "3" gives index 2 and "4" is out of range. With digitNames on, "7" is found as a label,
    // while "1" matches no label and is still taken as a number.
    const struct {
        const char* token;
        bool digitNames;
        int taxon;
    } cases[] = {{"pan", false, 1},      {".", false, 2}, {"3", false, 2}, {"4", false, -1},
                 {"Gorilla", false, -1}, {"7", true, 2},  {"1", true, 0}};
    for (const auto& k : cases) {
        data->digitTaxNames = k.digitNames;
        EXPECT_EQ(findTaxNumFromString(k.token, nullptr, nullptr, data, 0), k.taxon) << k.token;
    }
    data->taxaOrdered = 0;
    data->digitTaxNames = 0;
    EXPECT_EQ(findTaxNumFromString("3", nullptr, nullptr, data, 0), -1) << "numbers need ordered taxa";
    char cut[8];
    EXPECT_STREQ(truncTaxLabel(data, 0, 2, cut), "Ho");
    discardDataInfo(data);
}

TEST_F(DataUtilsTest, NumberFormatting) {
    char out[64];
    // Plain notation gives way to an exponent when it does not fit or loses the value: 123456.789
    // needs ten characters where eight are allowed, and 0.000012345 would show as 0.000.
    const struct {
        double x;
        int width, prec;
        const char* text;
    } cases[] = {{123456.789, 8, 3, "1.2e+05"},
                 {123.456, 8, 3, "123.456"},
                 {0.5, 8, 3, "0.500"},
                 {0.000012345, 8, 3, "1.23e-05"}};
    for (const auto& k : cases)
        EXPECT_STREQ(fltToStr(k.x, k.width, k.prec, out), k.text) << k.x;
    // A value below the 0.01 threshold takes the second format, but an exact zero keeps the first.
    EXPECT_STREQ(convertDouble(0.0001, "%.2f", "%.1e", 0.01, out, sizeof out), "1.0e-04");
    EXPECT_STREQ(convertDouble(0.0, "%.2f", "%.1e", 0.01, out, sizeof out), "0.00");
}

TEST_F(DataUtilsTest, TreeCounts) {
    double unrooted[6] = {}, rooted[6] = {};
    // The array is indexed by number of taxa and holds natural logs of tree counts. Five taxa give
    // 3 * 5 = 15 unrooted trees and 3 * 5 * 7 = 105 rooted ones; a count of one is stored as 0.
    enumTrees(unrooted, 5, false);
    enumTrees(rooted, 5, true);
    EXPECT_NEAR(unrooted[5], std::log(15.0), 1e-12);
    EXPECT_NEAR(unrooted[4], std::log(3.0), 1e-12);
    EXPECT_EQ(unrooted[3], 0.0);
    EXPECT_NEAR(rooted[5], std::log(105.0), 1e-12);
    // Starting from -1 shows that the 0 at index 2 was really written and not left over.
    double small[3] = {-1, -1, -1};
    enumTrees(small, 2, true);
    EXPECT_EQ(small[2], 0.0);
    EXPECT_TRUE(isContreeWithEdgeVals(13));
    EXPECT_FALSE(isContreeWithEdgeVals(4));
    EXPECT_EQ(maxNumNodes(10), 21u);
}

TEST_F(DataUtilsTest, SubstitutionClassTable) {
    // The six entries run AC, AG, AT, CG, CT, GT, so indexes 1 and 4 are the transitions. The
    // printed table mirrors them across its diagonal.
    const int classes[6] = {0, 1, 0, 0, 1, 0}; // transitions AG and CT in class b
    gPrinted.clear();
    showSubstClass(classes, capturePrintf);
    const std::string pad(29, ' ');
    EXPECT_EQ(gPrinted, "Substitution classification:   A C G T\n" + pad + "A - a b a\n" + pad +
                            "C a - a b\n" + pad + "G b a - a\n" + pad + "T a b a -\n");
}

TEST_F(DataUtilsTest, StateStringsAndEquates) {
    DataInfo* data = flagMatrix(false);
    ASSERT_NE(data, nullptr);
    auto* equate = static_cast<Equate*>(allocBlock(sizeof(Equate)));
    std::strcpy(equate->symbols, "Mm");
    std::strcpy(equate->expansion, "AC");
    equate->nSymbols = 2;
    data->equates = equate;
    data->symbolCase = 0;
    char out[80];
    // Bit i of a mask stands for symbol i, so 0x5 is bits 0 and 2, A and G. A mask with all bits
    // set prints as missing.
    EXPECT_STREQ(stateString(0x5, 0, "ACGT", out), "AG");
    EXPECT_STREQ(stateString(~0u, ~0u, "ACGT", out), "?");
    // Taxon 1, character 5 holds {A C}: uncertain unless msTaxa says otherwise.
    EXPECT_STREQ(tipStateString(0x3, 0, "ACGT", data, 1, 5, true, out), "{AC}=M");
    // This setting turns the braces into parentheses, and symbolCase 1 selects the lower-case
    // equate m in place of M.
    pars.msTaxa = kMsTaxaPolymorph;
    data->symbolCase = 1;
    EXPECT_STREQ(tipStateString(0x3, 0, "ACGT", data, 1, 5, true, out), "(AC)=m");
    EXPECT_STREQ(tipStateString(0x1, 0, "ACGT", data, 0, 0, true, out), "A");
    // The same full mask that printed "?" above gives "-" here, because the cell at taxon 2,
    // character 4 is stored as a gap.
    EXPECT_STREQ(tipStateString(~0u, ~0u, "ACGT", data, 2, 4, false, out), "-");
    EXPECT_EQ(statesToEquate(0x5, 0, "ACGT", -1, data), 0);
    discardDataInfo(data);
}

TEST_F(DataUtilsTest, PurinePyrimidineCoding) {
    // Symbols ACGT plus R (AG) and Y (CT) sets.
    const struct {
        // Codes 5 and 6 are R and Y, in the order they are registered below, and 4 is missing,
        // which does not prevent RY coding.
        std::vector<std::vector<uint8_t>> cells;
        bool ry;
    } cases[] = {
        {{{5, 6}, {6, 5}, {4, 5}}, true},  // only R and Y
        {{{0, 6}, {6, 2}, {4, 5}}, false}, // A alone in one cell, G alone in another
        {{{0, 1}, {2, 3}, {5, 6}}, false},
    };
    for (const auto& k : cases) {
        DataInfo* data = data_test::makeEmptyMatrix(3, 2, "ACGT", false);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(statesetToCode(0x5, data), 5); // R
        ASSERT_EQ(statesetToCode(0xA, data), 6); // Y
        ASSERT_EQ(data_test::fillMatrix(data, k.cells, data_test::Layout::Sequential), 0);
        // The builder is given no data type, so the characters are marked as nucleotides by hand.
        for (uint32_t c = 0; c < 2; c++)
            data->charFlags[c] |= kCharNucleotide;
        EXPECT_EQ(isRYCoding(data), k.ry);
        EXPECT_EQ(data->ryCoding, k.ry ? 1 : 0);
        discardDataInfo(data);
    }
}

TEST_F(DataUtilsTest, IncludedCharactersAndLabels) {
    DataInfo* data = makeMatrix({{0, 1, 0, 1}}, "01", false);
    ASSERT_NE(data, nullptr);
    data->charFlags[1] |= kCharExcluded;
    data->charFlags[2] |= kCharBinary;
    data->weights[0].wt = 2.5f;
    data->weights[0].decimals = 1;
    // Characters 0, 2 and 3 are included. A nonzero second argument counts only those carrying
    // that flag, which leaves character 2.
    EXPECT_EQ(countIncludedChars(data, 0), 3u);
    EXPECT_EQ(countIncludedChars(data, kCharBinary), 1u);
    uint32_t n = 0;
    // The list holds zero-based indexes, here 0, 2, 3, and the caller must free it.
    int32_t* list = loadIncludedChars(data, 0, &n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(list[2], 3);
    deallocArray(list);
    // The excluded character adds nothing: 2.5 + 1 + 1 = 4.5.
    EXPECT_DOUBLE_EQ(calcTotalWt(data), 4.5);
    computeWtSummary(data);
    EXPECT_TRUE(charWts.nonIntegerIncluded);
    EXPECT_EQ(charWts.maxDecimalsIncluded, 1);
    data->charLabels = createStringList(4);
    storeStringToList(data->charLabels, "cytochrome", 3);
    // Labels show the one-based number, followed by the name if there is one. The last argument
    // limits the whole text, not just the name: "4 (cyto)" is eight characters, and 0 means no
    // limit.
    EXPECT_STREQ(makeOutputCharLabel(data, 0, 0), "1");
    EXPECT_STREQ(makeOutputCharLabel(data, 3, 0), "4 (cytochrome)");
    EXPECT_STREQ(makeOutputCharLabel(data, 3, 8), "4 (cyto)");
    discardDataInfo(data);
}

} // namespace
