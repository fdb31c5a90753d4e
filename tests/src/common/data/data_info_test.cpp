/*
 * Exercises the record that holds a character matrix: cell codes, the table of state sets, taxon
 * labels and the calls that move a record in and out of the active slot. The fixture starts each
 * test with fixed settings and an empty active data set, and purges that set afterwards. A test
 * builds a record, then either discards it itself or installs it, after which the fixture's purge
 * disposes of it. Error messages are checked through the captured output lines, which are cleared
 * between cases that would otherwise see each other's text.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_test_support.h"
#include "zek/base/int_set.h"
#include "zek/base/string_list.h"
#include "zek/io/output_capture.h"

namespace {

using data_test::Layout;
using data_test::makeEmptyMatrix;
using data_test::makeMatrix;

// The printed text contains text (lines joined, runs of blanks collapsed, so
// that wrapping does not matter).
bool printed(const std::string& text) {
    // Each line gets a trailing blank before it is appended, so a message wrapped between two
    // words still matches as one string. A blank is dropped when the text so far already ends in
    // one; the empty check must come first because back() on an empty string is undefined.
    std::string all;
    for (const std::string& line : output_test::gLines) {
        for (char ch : line + " ") {
            if (ch == ' ' && !all.empty() && all.back() == ' ') continue;
            all += ch;
        }
    }
    return all.find(text) != std::string::npos;
}

class DataInfoTest : public output_test::OutputFixture {
  protected:
    // Settings are globals that several tests overwrite, so they are reset here before each test.
    // The empty active data set is needed by tests that ask for activeDataInfo() without
    // installing anything.
    void SetUp() override {
        OutputFixture::SetUp();
        pars = ParsSettings{};
        pars.gapMode = kGapModeMissing;
        pars.msTaxa = kMsTaxaUncertain;
        gCriterion = 0;
        ASSERT_EQ(allocEmptyActiveDataSet(), 0);
    }
    // Purging must leave no active record at all. This is why tests discard only the records they
    // never installed.
    void TearDown() override {
        purgeActiveDataSetFinal();
        EXPECT_EQ(activeDataInfo(), nullptr);
        OutputFixture::TearDown();
    }
};

// Turns state numbers into a set with bit s standing for state s, so {0, 2} gives 5. The one being
// shifted is 64 bits wide because states above 31 occur; states must lie in 0 to 63. A repeated
// state changes nothing, which the table-filling test relies on.
uint64_t bits(std::initializer_list<int> states) {
    uint64_t m = 0;
    for (int s : states)
        m |= uint64_t{1} << s;
    return m;
}

// ---- cell code and state-set table ----------------------------------------

TEST_F(DataInfoTest, PolymorphicAndUncertainCellsShareOneCodeAndOnlyPolymorphicOnesAreMarked) {
    DataInfo* data = makeEmptyMatrix(2, 2, "ACGT", false);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->nsym, 4u);
    // Four symbols take codes 0 to 3 and the missing code is 4, so a fresh table has five entries
    // and the first new set gets code 5.
    ASSERT_EQ(numStateCodes(data), 5u);
    // The missing entry holds every state.
    EXPECT_EQ(getCodeMask(data, 4), 0xFu);
    // A state list begins with its length, followed by the states in ascending order: here 4, 0,
    // 1, 2, 3.
    const uint8_t* missingList = getCodeStateList(data, 4);
    EXPECT_EQ(missingList[0], 4);
    EXPECT_EQ(missingList[4], 3);

    // (A C) in taxon 0, {A C} in taxon 1: one code, appended once.
    const int poly = statesetToCode(bits({0, 1}), data);
    const int uncertain = statesetToCode(bits({0, 1}), data);
    EXPECT_EQ(poly, 5);
    EXPECT_EQ(uncertain, poly);
    EXPECT_EQ(numStateCodes(data), 6u);
    const uint8_t* list = getCodeStateList(data, poly);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 0);
    EXPECT_EQ(list[2], 1);
    ASSERT_EQ(storeCellCode(data, 0, 1, poly), 0);
    // Both cells hold code 5, so the code cannot tell (A C) from {A C}. The difference lives in a
    // separate mark on the cell, set after the code is stored.
    ASSERT_EQ(markPolyCell(data, 0, 1), 0);
    ASSERT_EQ(storeCellCode(data, 1, 1, uncertain), 0);
    // One state, and an empty set, need no table entry.
    EXPECT_EQ(statesetToCode(bits({2}), data), 2);
    // The empty set comes back as the missing code, 4 here, not as an error.
    EXPECT_EQ(statesetToCode(0, data), int(data->nsym));

    EXPECT_EQ(getXijRaw(data, 0, 1), getXijRaw(data, 1, 1));
    EXPECT_TRUE(isPolyCell(data, 0, 1));
    EXPECT_FALSE(isPolyCell(data, 1, 1));
    // How analyses read them depends on msTaxa.
    const struct {
        int msTaxa;
        bool taxon0, taxon1;
    } cases[] = {
        {kMsTaxaUncertain, false, false}, {kMsTaxaPolymorph, true, true}, {kMsTaxaVariable, true, false}};
    // The same two cells are read under three settings: uncertain treats neither as polymorphic,
    // polymorph treats both so, and variable follows the mark on the cell.
    for (const auto& k : cases) {
        pars.msTaxa = k.msTaxa;
        EXPECT_EQ(isPolymorphicMST(data, 0, 1), k.taxon0) << k.msTaxa;
        EXPECT_EQ(isPolymorphicMST(data, 1, 1), k.taxon1) << k.msTaxa;
        EXPECT_FALSE(isPolymorphicMST(data, -1, 1)) << "the ancestor is never polymorphic";
    }
    EXPECT_EQ(getXijAsBits(data, 0, 1, nullptr), bits({0, 1}));
    discardDataInfo(data);
}

TEST_F(DataInfoTest, FullStateSetTableRefusesANewSetWithItsError) {
    // Twelve symbols use codes 0 to 11 and missing uses 12, so the first set added gets 13.
    DataInfo* data = makeEmptyMatrix(1, 1, "0123456789AB", false);
    ASSERT_NE(data, nullptr);
    // Codes 13 .. 253 take two-state and three-state sets in turn.
    int made = 0;
    // Starting c at b makes the first pass of the inner loop a two-state set: {0,1} gets 13,
    // {0,1,2} gets 14. There are 66 pairs and 220 triples, more than the 241 free codes, so the
    // table is sure to fill. Each loop repeats the limit test because ending an inner loop does
    // not end the outer ones.
    for (int a = 0; a < 12 && numStateCodes(data) < uint32_t(kMaxStateCodes); a++)
        for (int b = a + 1; b < 12 && numStateCodes(data) < uint32_t(kMaxStateCodes); b++)
            for (int c = b; c < 12 && numStateCodes(data) < uint32_t(kMaxStateCodes); c++) {
                int code = statesetToCode(bits({a, b, c}), data);
                ASSERT_EQ(code, 13 + made);
                made++;
            }
    ASSERT_EQ(numStateCodes(data), uint32_t(kMaxStateCodes));
    // Taking the last free code is not an error; the message appears only once a further set is
    // refused.
    EXPECT_FALSE(printed("limit on the number of state combinations"));
    // An existing set still finds its code; a new one is refused.
    EXPECT_EQ(statesetToCode(bits({0, 1}), data), 13);
    // Ten states are more than any set made above, so this one is certainly not in the table. The
    // refusal must leave the number of codes unchanged.
    EXPECT_EQ(statesetToCode(bits({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), data), kCellError);
    EXPECT_EQ(made, kMaxStateCodes - 13);
    EXPECT_TRUE(
        printed("The limit on the number of state combinations used for multistate taxa has been reached."));
    EXPECT_TRUE(printed("cannot exceed 254."));
    EXPECT_EQ(numStateCodes(data), uint32_t(kMaxStateCodes));
    discardDataInfo(data);
}

// Returns the first n characters of a pool of 70 distinct symbols. n must not go beyond the pool,
// since the string constructor copies n characters without looking for the end.
std::string symbolRun(int n) {
    static const char pool[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz!@#$%&*+";
    return std::string(pool, size_t(n));
}

TEST_F(DataInfoTest, SixtyThreeSymbolsWithAGapUseEveryCode) {
    const std::string symbols = symbolRun(63);
    EXPECT_EQ(checkSymbolCount(63, true), 0);
    DataInfo* data = makeEmptyMatrix(2, 1, symbols.c_str(), false);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->nsym, 63u);
    EXPECT_EQ(getXijRaw(data, 0, 0), 63) << "a new cell is missing";
    // The mask has bits 0 to 62 set, one for each of the 63 symbols; bit 63 stays clear for the
    // gap.
    EXPECT_EQ(getCodeMask(data, 63), ~uint64_t{0} >> 1);
    // Codes 0 to 62 are single states and 63 is missing, so the first combination gets 64.
    EXPECT_EQ(statesetToCode(bits({0, 62}), data), 64);
    EXPECT_EQ(getCodeStateList(data, 64)[2], 62);
    ASSERT_EQ(storeCellCode(data, 0, 0, 62), 0);
    // The gap is stored as a special cell value and needs no table entry. Its meaning is settled
    // on reading, so the same stored cell gives different sets below once gapMode changes.
    ASSERT_EQ(storeCellCode(data, 1, 0, kCellGap), 0);
    EXPECT_EQ(getXijAsBits(data, 0, 0, nullptr), uint64_t{1} << 62);
    // A gap is all states, except as the extra state under parsimony with
    // gaps as a new state: bit 63, still inside the 64-bit set.
    EXPECT_EQ(getXijAsBits(data, 1, 0, nullptr), ~uint64_t{0});
    EXPECT_TRUE(isMissingOrGapMiss(data, 1, 0));
    pars.gapMode = kGapModeNewState;
    EXPECT_EQ(getXijAsBits(data, 1, 0, nullptr), uint64_t{1} << 63);
    EXPECT_FALSE(isMissingOrGapMiss(data, 1, 0));
    discardDataInfo(data);
}

TEST_F(DataInfoTest, SixtyFourthSymbolIsRefusedWithTheSymbolsError) {
    // With a gap symbol or without one: the 64th symbol's code would be the
    // missing code, so the count is refused rather than stored wrongly.
    const struct {
        // Both cases pass 64 symbols and both fail, but the limit quoted differs: with a gap it
        // counts the gap too, so 63 symbols plus the gap make 64.
        bool gap;
        const char* limit;
    } cases[] = {{false, "is 63."}, {true, "is 64."}};
    for (const auto& k : cases) {
        output_test::gLines.clear();
        EXPECT_EQ(checkSymbolCount(64, k.gap), 1);
        EXPECT_TRUE(printed("Error(#319): The maximum number of character-state symbols")) << k.gap;
        EXPECT_TRUE(printed(k.limit)) << k.gap;
    }
    // The matrix set-up makes the same check.
    output_test::gLines.clear();
    // The record is assembled by hand so that the failure comes from initRawData itself. Symbols,
    // character count and taxa must be in place before that call.
    DataInfo* data = allocDataInfo();
    std::strcpy(data->symbols, symbolRun(64).c_str());
    data->nchar = 1;
    ASSERT_EQ(allocTaxaMemory(data, 1), 0);
    EXPECT_NE(initRawData(data, nullptr, true), 0);
    EXPECT_TRUE(printed("Error(#319)"));
    // The refused set-up leaves no state table behind, and the half-built record can still be
    // discarded.
    EXPECT_EQ(data->stateMasks, nullptr);
    discardDataInfo(data);
}

TEST_F(DataInfoTest, NTaxLimits) {
    const struct {
        int64_t ntax;
        int result;
        const char* message;
    } cases[] = {
        {1, 0, nullptr},
        {16384, 0, nullptr},
        {16385, 1, "Error(#302): Value of 'NTax' exceeds maximum permitted in this version of VORN (16384)"},
        {0, 1, "Error(#301): 'NTax' specification missing or invalid."}};
    // The cases sit on both sides of each bound. A null message means that an accepted value must
    // print nothing.
    for (const auto& k : cases) {
        output_test::gLines.clear();
        EXPECT_EQ(checkNTaxValue(k.ntax), k.result) << k.ntax;
        if (k.message != nullptr)
            EXPECT_TRUE(printed(k.message)) << k.ntax;
        else
            EXPECT_TRUE(output_test::gLines.empty()) << k.ntax;
    }
}

TEST_F(DataInfoTest, SymbolMappingFollowsTheTargetString) {
    DataInfo* data = makeEmptyMatrix(1, 1, "ACGT", false);
    ASSERT_NE(data, nullptr);
    std::strcpy(data->workSymbols, data->symbols);
    // {A, T} in the order "TGCA": T at 0, A at 3; absent symbols drop out.
    uint8_t index[4] = {};
    EXPECT_EQ(mapStateBits(data, bits({0, 3}), "ACGT", "TGCA", index, "ACGT"), bits({0, 3}));
    EXPECT_EQ(index[0], 0); // A
    EXPECT_EQ(index[1], 3); // T
    // The source set is A and C. C matches the lower-case c at position 0 while case is ignored,
    // and A has no match and drops out. With respectCase on, C is lost too and the set becomes
    // empty.
    EXPECT_EQ(mapStateBits(data, bits({0, 1}), "ACGT", "cx", nullptr, nullptr), bits({0}));
    data->respectCase = 1;
    EXPECT_EQ(mapStateBits(data, bits({0, 1}), "ACGT", "cx", nullptr, nullptr), 0u);
    ASSERT_EQ(storeCellCode(data, 0, 0, statesetToCode(bits({1, 2}), data)), 0);
    // The stored set is C and G. Read against "GC", G becomes bit 0 and C bit 1.
    EXPECT_EQ(getXijAsBits(data, 0, 0, "GC"), bits({0, 1}));
    EXPECT_EQ(stateDex(data, 'G'), 2);
    // respectCase is still on from above, so the lower-case letter is not found.
    EXPECT_EQ(stateDex(data, 'g'), -1);
    discardDataInfo(data);
}

// ---- taxa, the active data set and blocks built apart ------------------------

std::vector<std::vector<uint8_t>> smallMatrix() {
    // Rows are taxa and columns are characters. With the symbols "ACGT", 0 to 3 are single states
    // and 4 is the missing code.
    return {{0, 1, 2, 3}, {0, 1, 2, 0}, {1, 1, 4, 255}};
}

// There are three names, so the record must not have more than three taxa.
void nameTaxa(DataInfo* data) {
    const char* names[] = {"alpha", "beta", "gamma"};
    for (uint32_t t = 0; t < data->ntax; t++)
        storeStringToList(data->taxLabels, names[t], t);
    data->taxaDefined = 1;
}

// Expects the labels from nameTaxa as well as the cells, so that function must have run on the
// record first.
void expectSmallMatrix(const DataInfo* data) {
    const auto cells = smallMatrix();
    for (int t = 0; t < 3; t++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(getXijRaw(data, t, c), cells[size_t(t)][size_t(c)]) << t << "," << c;
    EXPECT_STREQ(getTaxLabel(data, 2), "gamma");
}

TEST_F(DataInfoTest, NewTaxaAreNumberedAndLabelsResolve) {
    DataInfo* data = allocDataInfo();
    ASSERT_EQ(allocTaxaMemory(data, 3), 0);
    EXPECT_STREQ(taxLabelString(data, 0), "1");
    EXPECT_STREQ(taxLabelString(data, 2), "3");
    // Three taxa form 3 * 2 / 2 = 3 pairs.
    EXPECT_EQ(data->nTaxPairs, 3);
    // Taxon numbers count from 1 while indexes count from 0, matching the default labels "1" to
    // "3".
    EXPECT_EQ(getTaxNum(data, 2), 3);
    EXPECT_STREQ(getCharLabel(data, 0), "-");
    EXPECT_FALSE(haveDeletedTaxa(data));
    discardDataInfo(data);
}

TEST_F(DataInfoTest, StartNewDataKeepsTheTaxaThroughInstallation) {
    for (bool compact : {false, true}) {
        DataInfo* first = makeMatrix(smallMatrix(), "ACGT", compact);
        ASSERT_NE(first, nullptr);
        nameTaxa(first);
        installDataInfo(first);
        ASSERT_EQ(activeDataInfo(), first);

        // The new record borrows the taxa: it points to the same label list and sets sharesTaxa.
        // The block flags and the compact setting carry over, but it starts without characters or
        // pattern data.
        DataInfo* next = startNewData(first);
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->sharesTaxa);
        EXPECT_EQ(next->ntax, 3u);
        EXPECT_EQ(next->taxLabels, first->taxLabels);
        EXPECT_EQ(next->blockFlags, first->blockFlags);
        EXPECT_EQ(next->compact, uint8_t(compact));
        EXPECT_EQ(next->patData, nullptr);
        EXPECT_EQ(next->nchar, 0u);

        StringList* labels = first->taxLabels;
        installDataInfo(next); // frees `first`, but not the taxa it shared
        EXPECT_EQ(activeDataInfo(), next);
        // Installing the borrower makes it the owner of the labels. The list itself is the same
        // object, which is why its address was saved before the old record was freed.
        EXPECT_FALSE(next->sharesTaxa);
        EXPECT_EQ(next->taxLabels, labels);
        EXPECT_STREQ(getTaxLabel(next, 1), "beta");
    }
}

TEST_F(DataInfoTest, DiscardedBlockLeavesTheActiveDataSetIntact) {
    DataInfo* active = makeMatrix(smallMatrix(), "ACGT", true);
    ASSERT_NE(active, nullptr);
    nameTaxa(active);
    // This set gets code 5 before installation, giving the continuing block an existing code that
    // it has to preserve.
    ASSERT_EQ(statesetToCode(bits({0, 1}), active), 5);
    installDataInfo(active);
    const uint32_t codes = numStateCodes(active);

    // A second CHARACTERS block continues the data set, adds a state set and
    // then fails half-way through its matrix.
    DataInfo* q = startNewData(active);
    q->nchar = 2;
    std::strcpy(q->symbols, active->symbols);
    ASSERT_EQ(initCharInfo(q), 0);
    q->patData = createRawPatData(3, 4, 2);
    // Passing the active record here starts q's table from that record's codes. {A, C} therefore
    // keeps 5 and the new set {G, T} takes 6, in q's table alone.
    ASSERT_EQ(initRawData(q, active, false), 0);
    EXPECT_EQ(q->nsym, active->nsym);
    EXPECT_EQ(statesetToCode(bits({0, 1}), q), 5) << "codes of the data set continued stay valid";
    EXPECT_EQ(statesetToCode(bits({2, 3}), q), 6);
    ASSERT_EQ(storeCellCode(q, 0, 0, 6), 0);
    // A DATA block that fails after defining new taxa.
    DataInfo* fresh = allocDataInfo();
    ASSERT_EQ(allocTaxaMemory(fresh, 5), 0);
    purgeData(fresh, false, false, false); // as DIMENSIONS does on its target
    ASSERT_EQ(allocTaxaMemory(fresh, 5), 0);

    discardDataInfo(q);
    discardDataInfo(fresh);
    ASSERT_EQ(activeDataInfo(), active);
    // Code 6 was added to q only, so the active table must have the same size as before and still
    // map 5 to {A, C}.
    EXPECT_EQ(numStateCodes(active), codes);
    EXPECT_EQ(getCodeMask(active, 5), bits({0, 1}));
    EXPECT_EQ(active->ntax, 3u);
    expectSmallMatrix(active);
}

TEST_F(DataInfoTest, MergedCharactersFollowTheOldOnes) {
    for (bool compact : {false, true}) {
        // The whole merge is run for both storage forms, as each has its own layout for cells but
        // must give the same result.
        DataInfo* r = makeMatrix(smallMatrix(), "ACGT", compact);
        ASSERT_NE(r, nullptr);
        nameTaxa(r);
        r->nBlocks = 1;
        ASSERT_EQ(markPolyCell(r, 1, 3), 0);
        r->charFlags[2] |= kCharEliminated | kCharExcluded;
        installDataInfo(r);

        DataInfo* q = startNewData(r);
        q->nchar = 2;
        std::strcpy(q->symbols, r->symbols);
        ASSERT_EQ(initCharInfo(q), 0);
        // Compact storage needs its pattern data attached before initRawData.
        if (compact) q->patData = createRawPatData(3, 4, 2);
        ASSERT_EQ(initRawData(q, r, false), 0);
        // r has no state sets, so this code exists only in q's table. The merged table must take
        // it over, or the cell at taxon 0, character 5 would point to an undefined set.
        const int set = statesetToCode(bits({1, 3}), q);
        const uint8_t qCells[3][2] = {{3, uint8_t(set)}, {2, 2}, {255, 0}};
        for (int t = 0; t < 3; t++)
            for (int c = 0; c < 2; c++)
                ASSERT_EQ(storeCellCode(q, t, c, qCells[t][c]), 0);
        ASSERT_EQ(markPolyCell(q, 0, 1), 0);

        DataInfo* p = mergeCharacterData(r, q);
        ASSERT_NE(p, nullptr);
        // Installing p replaces r as the active record. q was never installed, so it has to be
        // discarded separately, and the checks after that show that p does not depend on it.
        installDataInfo(p);
        discardDataInfo(q);
        ASSERT_EQ(activeDataInfo(), p);
        // The eliminated character still counts and keeps its position, so 4 + 2 gives 6 and q's
        // characters begin at index 4.
        EXPECT_EQ(p->nchar, 6u);
        EXPECT_EQ(p->nBlocks, 2);
        EXPECT_EQ(p->nEliminated, 1);
        EXPECT_STREQ(getTaxLabel(p, 0), "alpha");
        const auto cells = smallMatrix();
        for (int t = 0; t < 3; t++) {
            for (int c = 0; c < 4; c++) {
                if (c == 2) continue; // eliminated
                EXPECT_EQ(getXijRaw(p, t, c), cells[size_t(t)][size_t(c)]) << compact << t << c;
            }
            for (int c = 0; c < 2; c++)
                EXPECT_EQ(getXijRaw(p, t, 4 + c), qCells[t][c]) << compact << t << c;
        }
        EXPECT_EQ(getCodeMask(p, getXijRaw(p, 0, 5)), bits({1, 3}));
        // Marks move with their cells: the old one stays at character 3, while q's mark at
        // character 1 arrives at 4 + 1 = 5. Character 1 of taxon 0 must not pick it up.
        EXPECT_TRUE(isPolyCell(p, 1, 3));
        EXPECT_TRUE(isPolyCell(p, 0, 5));
        EXPECT_FALSE(isPolyCell(p, 0, 1));
        EXPECT_TRUE(p->charFlags[2] & kCharEliminated);
        // The exclusion may be recorded in the set or in the flag; either is accepted.
        EXPECT_TRUE(isItemInSet(p->excludedChars, 2) || (p->charFlags[2] & kCharExcluded));
        // Empties p but leaves it installed, so the next pass installs its first record over an
        // empty one.
        purgeData(p, false, false, false);
    }
}

TEST_F(DataInfoTest, PurgingARecordBeingBuiltLeavesTheActiveOneAlone) {
    DataInfo* active = makeMatrix(smallMatrix(), "ACGT", false);
    nameTaxa(active);
    installDataInfo(active);
    DataInfo* shared = startNewData(active);
    // A record that borrows its taxa only lets go of the pointers when purged; freeing them would
    // destroy the labels the active record still uses.
    purgeData(shared, false, false, false);
    EXPECT_EQ(shared->taxLabels, nullptr) << "the shared taxa are dropped, not freed";
    discardDataInfo(shared);
    ASSERT_EQ(activeDataInfo(), active);
    expectSmallMatrix(active);
    EXPECT_TRUE(activeDataHoldsData());
    // Purging the active record empties it in place. It remains the active record, now with no
    // taxa and no data.
    purgeData(active, false, false, false);
    EXPECT_EQ(activeDataInfo(), active);
    EXPECT_FALSE(activeDataHoldsData());
    EXPECT_EQ(active->ntax, 0u);
}

TEST_F(DataInfoTest, ClearDataWithoutDataPrintsNothing) {
    EXPECT_EQ(clearDataCommand(), 0);
    EXPECT_TRUE(output_test::gLines.empty());
}

TEST_F(DataInfoTest, NucleotideChecks) {
    DataInfo* data = activeDataInfo();
    // The record from SetUp is empty and carries no nucleotide flag, so the check fails and names
    // the command passed to it.
    EXPECT_EQ(verifyNucleotideData(data, "DSet"), 1);
    EXPECT_TRUE(printed("Error(#820): The 'DSet' command is only valid for nucleotide (DNA/RNA) data."));
    data->blockFlags = kDataIsProtein;
    // The wider check accepts protein data, using the same record with only its flags changed.
    EXPECT_EQ(verifyNucOrAAData(data, "LSet"), 0);
    data->blockFlags = kDataIsNucleotide | kDataIsDNA;
    EXPECT_EQ(verifyNucleotideData(data, "DSet"), 0);
    data->blockFlags = 0;
}

} // namespace
