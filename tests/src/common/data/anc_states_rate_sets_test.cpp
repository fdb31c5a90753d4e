// Ancestral states (definitions in both forms, their errors, the current
// ancestor, the ASSUMPTIONS line) and rate sets (definitions, listing).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/common/app/general_settings.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/rate_sets.h"
#include "tests/src/common/data/sets_test_fixture.h"
#include "zek/base/int_set.h"
#include "zek/io/aux_output.h"

namespace {

using sets_test::dataBlock;

// Each test starts from the same matrix of three taxa and six characters with symbols 0, 1, 2 and
// a gap, so the definitions below number characters 1 to 6 and a full vector has six entries.
class AncRateTest : public sets_test::SetsTest {
  protected:
    void SetUp() override {
        SetsTest::SetUp();
        ASSERT_EQ(readBlock(kDataBlock,
                            dataBlock({"012012", "120120", "2012?-"}, "format symbols=\"012\" gap=-;\n")),
                  0)
            << output();
        // The tests compare whole messages with output(), so what reading the block printed must
        // be dropped first.
        clearOutput();
        // The redefinition note that the first test expects depends on this setting.
        wrng.warnRedef = true;
    }
    static NexusObjects* reg() { return getNexObjs(); }
    // The cells of an ancestor as symbols.
    static std::string cells(const NexObj* obj) {
        // The payload holds one byte per character: a symbol index, nsym for missing, or kCellGap.
        // Both special values are tested before the byte is used as an index into symbols. With
        // three symbols, a byte of 3 prints as '?' and a byte of 2 prints as '2'.
        const DataInfo* data = activeDataInfo();
        const auto* states = static_cast<const uint8_t*>(obj->payload);
        std::string out;
        for (uint32_t c = 0; c < data->nchar; ++c)
            out += states[c] == data->nsym ? '?' : states[c] == kCellGap ? '-' : data->symbols[states[c]];
        return out;
    }
};

int showRatesAll() {
    return doShowRatesetsCmd();
}

TEST_F(AncRateTest, AncestorsAreReadInBothForms) {
    // Characters that no group names stay missing: with 2 and 4 set to 1 and 6 set to 0, the cells
    // read ?1?1?0.
    ASSERT_EQ(run(doAncStatesCmd, "part = 1: 2 4, 0: 6;"), 0) << output();
    // The star makes this ancestor current, and the later unstarred vec does not displace it. The
    // remainder is what the earlier groups left, here characters 2 to 6.
    ASSERT_EQ(run(doAncStatesCmd, "*rest = 2: 1, 1: remainder;"), 0) << output();
    ASSERT_EQ(run(doAncStatesCmd, "vec (vector) = 0 1 2 ? - 0;"), 0) << output();
    EXPECT_EQ(cells(findMatchingNexObj("part", reg()->ancStates)), "?1?1?0");
    EXPECT_EQ(cells(findMatchingNexObj("rest", reg()->ancStates)), "211111");
    EXPECT_EQ(cells(findMatchingNexObj("VEC", reg()->ancStates)), "012?-0");
    EXPECT_EQ(reg()->curAncStates, findMatchingNexObj("rest", reg()->ancStates));
    EXPECT_FALSE(usingStdAncestor());
    EXPECT_STREQ(getCurrentAncStatesName(), "rest");
    // The number is 3 although rest is the second definition, because the standard ancestor
    // already occupies the first place in the list.
    EXPECT_EQ(getCurrentAncStatesNum(), 3u);
    EXPECT_EQ(getXijGeneral(activeDataInfo(), -1, 0), 2)
        << "the cell reader's ancestor row is the current one";

    clearOutput();
    // Redefining without a star, and in another letter case, replaces the current ancestor's
    // states but keeps it current. Character 6 changes from 1 to 0, which the read through row -1
    // confirms.
    ASSERT_EQ(run(doAncStatesCmd, "REST = 0: all;"), 0);
    EXPECT_EQ(output(), "\nNote: AncStates \"REST\" redefined.\n");
    EXPECT_EQ(reg()->curAncStates, findMatchingNexObj("rest", reg()->ancStates));
    EXPECT_EQ(getXijGeneral(activeDataInfo(), -1, 5), 0);
}

TEST_F(AncRateTest, BadAncestorsAreRefusedAndTheCurrentOneStays) {
    // The cases cover the reserved name in both forms, a vector of four states for six characters,
    // symbols outside 012, two symbols in one group, a missing colon, a character number beyond 6,
    // and two format words that exclude each other.
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"Standard = 0: 1;", 326},
        {"STANDARD (vector) = 000000;", 326},
        {"v (vector) = 0120;", 118},
        {"v (vector) = 01201x;", 324},
        {"v = 3: 1;", 324},
        {"v = 01: 1;", 325},
        {"v = 0 1;", 203},
        {"v = 0: 9;", 408},
        {"v (standard vector) = 0;", 128},
    };
    for (const Case& c : cases) {
        clearOutput();
        EXPECT_EQ(run(doAncStatesCmd, c.text), 1) << c.text;
        EXPECT_EQ(lastError(), c.error) << c.text << output();
    }
    // The one remaining entry is the standard ancestor, so none of the refused definitions left a
    // partial object behind.
    EXPECT_EQ(countNexObjs(reg()->ancStates), 1u);
    EXPECT_TRUE(usingStdAncestor());
    EXPECT_TRUE(isSetEmpty(activeDataInfo()->charWork1)) << "the list sets are left empty";
}

TEST_F(AncRateTest, TheAncStatesOptionChoosesTheCurrentAncestor) {
    ASSERT_EQ(run(doAncStatesCmd, "a1 = 1: 1-3;"), 0);
    CmdParam param{};
    param.keyword = "ancStates";
    // The save must precede the read. At this point the standard ancestor is current, since a1 was
    // defined without a star, and that is what the restore at the end brings back.
    getAncStParm(kParamMsgSave, &param, nullptr);
    setInput("A1");
    EXPECT_EQ(getAncStParm(kParamMsgRead, &param, nullptr), 0);
    EXPECT_STREQ(getCurrentAncStatesName(), "a1");
    const char* text = nullptr;
    getAncStParm(kParamMsgText, &param, &text);
    EXPECT_STREQ(text, "a1");
    // An unknown name fails without touching the choice made by the earlier read, so a1 stays
    // current until the restore message.
    setInput("nosuch");
    EXPECT_EQ(getAncStParm(kParamMsgRead, &param, nullptr), 1);
    EXPECT_EQ(lastError(), 901);
    EXPECT_STREQ(getCurrentAncStatesName(), "a1");
    getAncStParm(kParamMsgRestore, &param, nullptr);
    EXPECT_TRUE(usingStdAncestor()) << "a refused command line puts the saved ancestor back";
}

TEST_F(AncRateTest, TheAssumptionsLineGroupsCharactersBySymbol) {
    ASSERT_EQ(run(doAncStatesCmd, "*'my anc' = 1: 2 4, -: 5, 0: 6;"), 0) << output();
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_anc_states_line.nex";
    AuxOut* writer = openAuxOutStream(path.c_str(), true, false);
    ASSERT_NE(writer, nullptr);
    RBSet* scratch = createSet(activeDataInfo()->nchar);
    // The line goes to the auxiliary stream opened above, and the stream has to be closed before
    // the file is read back. The scratch set is sized to the number of characters and belongs to
    // the caller.
    putAncstates(scratch, activeDataInfo());
    destroySet(scratch);
    ASSERT_EQ(closeAuxOutStream(writer), 0);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Missing comes first, then the symbols in their order, then the gap. Symbol 2 has no
    // characters and gets no group. The space in the quoted name is written as an underscore.
    EXPECT_EQ(text.str(), "    ancstates *untitled [my_anc] = ?:1 3, 0:6, 1:2 4, -:5;\n");
    std::remove(path.c_str());
}

TEST_F(AncRateTest, RateSetsAreReadInEveryForm) {
    // With notokens each digit is a rate of its own, so 0123 gives four rates, and characters 5
    // and 6 are filled with 1 after the warning.
    ASSERT_EQ(run(doRatesetCmd, "digits (vector notokens) = 0123;"), 0) << output();
    EXPECT_NE(output().find("Warning: Number of rates read for rate-set \"digits\" (= 4) less than 'NChar'; "
                            "remainder set"),
              std::string::npos)
        << output();
    // Here tokens is the name of the set, and the word vector is accepted without parentheses.
    ASSERT_EQ(run(doRatesetCmd, "tokens vector = 0.5 2 1e1 3 4 5;"), 0) << output();
    // A later group overrides an earlier one: character 1 gets 2 from the range 1-3 and then 7.
    // The remainder is taken when it is reached, so it covers 4 to 6.
    ASSERT_EQ(run(doRatesetCmd, "pairs = 2: 1-3, 0.25: remainder, 7: 1;"), 0) << output();
    struct Case {
        const char* name;
        double rates[6];
    } cases[] = {{"digits", {0, 1, 2, 3, 1, 1}},
                 {"tokens", {0.5, 2, 10, 3, 4, 5}},
                 {"pairs", {7, 2, 2, 0.25, 0.25, 0.25}}};
    for (const Case& c : cases) {
        const double* rates = getRatesetArray(findMatchingNexObj(c.name, reg()->rateSets));
        ASSERT_NE(rates, nullptr) << c.name;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(rates[i], c.rates[i]) << c.name << " " << i;
    }

    // Negative and non-numeric rates are refused, with different error numbers for a negative rate
    // in a group and in a vector. The count below stays at the three valid sets, so no r was
    // stored.
    struct Bad {
        const char* text;
        int error;
    } bad[] = {{"r = -1: 1;", 424},
               {"r = x: 1;", 424},
               {"r = 1 1;", 203},
               {"r (vector) = 1 -2;", 126},
               {"r (tokens notokens) = 1: 1;", 127}};
    for (const Bad& b : bad) {
        clearOutput();
        EXPECT_EQ(run(doRatesetCmd, b.text), 1) << b.text;
        EXPECT_EQ(lastError(), b.error) << b.text << output();
    }
    EXPECT_EQ(countNexObjs(reg()->rateSets), 3u);

    // Taxa alone have no characters to rate.
    purgeData(activeDataInfo(), false, false, false);
    // With only taxa present the command must fail before creating anything, and the three sets
    // defined earlier are gone after the purge.
    ASSERT_EQ(readBlock(kTaxaBlock, "dimensions ntax=2; taxlabels p q; end;"), 0) << output();
    clearOutput();
    EXPECT_EQ(run(doRatesetCmd, "r = 1: 1;"), 1);
    EXPECT_NE(output().find("No character-data are currently available."), std::string::npos) << output();
    EXPECT_EQ(reg()->rateSets, nullptr);
}

TEST_F(AncRateTest, RateListingsShowOnlyTheRatesOfIncludedCharacters) {
    ASSERT_EQ(run(doRatesetCmd, "r = 2: 1-3, 0.5: 4, 9: 5;"), 0) << output();
    // Set members count from zero, so member 4 is character 5, the only one with rate 9. Excluding
    // it should remove that rate from both listings.
    RBSet* excluded = createSingletonSet(6, 4);
    ASSERT_EQ(excludeCharacters(excluded, nullptr, activeDataInfo(), false), 0);
    destroySet(excluded);
    clearOutput();
    ASSERT_EQ(run(showRatesAll, "r;"), 0) << output();
    // Character 6 was never given a rate and shows the default of 1. Characters keep their
    // original numbers here even though 5 is excluded.
    EXPECT_EQ(output(), "\nRate-set \"r\":\n\n"
                        "    2.000000    1-3\n"
                        "    0.500000    4\n"
                        "    1.000000    6\n");
    clearOutput();
    ASSERT_EQ(run(showRatesAll, "/ dotplot;"), 0) << output();
    const std::string plot = output();
    // The plot has one column per included character, five in all, so character 6 stands in the
    // fifth column, unlike in the list above.
    EXPECT_NE(plot.find("\n2.000000 ***..\n"), std::string::npos) << plot;
    EXPECT_NE(plot.find("\n0.500000 ...*.\n"), std::string::npos) << plot;
    EXPECT_NE(plot.find("\n1.000000 ....*\n"), std::string::npos) << plot;
    EXPECT_EQ(plot.find("9.000000"), std::string::npos) << plot;

    // The rate set does not outlive the purge: after new data are read, the listing finds none and
    // returns 1.
    purgeData(activeDataInfo(), false, false, false);
    ASSERT_EQ(readBlock(kDataBlock, dataBlock({"01", "10"})), 0);
    clearOutput();
    EXPECT_EQ(run(showRatesAll, ";"), 1);
    EXPECT_EQ(output(), "\nNo rate-sets have been defined.\n");
}

} // namespace
