// Score values and their text, the settings checks and the derived
// decimals, and the alternative scores (threshold, Goloboff fit).
#include "tests/src/common/parsimony/pars_fixture.h"

#include <cmath>

#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_settings.h"
#include "src/common/data/engine_calls.h"

namespace {

using pars_test::ParsTest;
using status_test::gLines;

// Two different marks are pinned here. 1e37 counts as no score and prints "-", while the slightly
// smaller 9e36 is still a score and prints "Inf", so the cut between them lies above 9e36 and no
// higher than 1e37.
TEST_F(ParsTest, NoScoreAndInfinityPrintTheirMarks) {
    pars.realValued = false;
    EXPECT_STREQ(fltScoreToStr(1e37, 0, 2), "-");
    EXPECT_STREQ(scoreToString(1e37, 0, 10, -1), "-");
    EXPECT_STREQ(treeScoreToString(1e37, 0), "-");
    EXPECT_STREQ(treeLengthToString(1e37), "-");
    EXPECT_STREQ(fltScoreToStr(9e36, 0, 2), "Inf");
    // For integer scores the largest 32-bit int is the no-score value, while negative numbers are
    // ordinary and keep their sign.
    EXPECT_STREQ(intScoreToStr(2147483647), "-");
    EXPECT_STREQ(intScoreToStr(-12), "-12");
}

TEST_F(ParsTest, IntegerAndRealScoreTexts) {
    pars.realValued = false;
    EXPECT_STREQ(scoreToString(1234, 0, 0, -1), "1234");
    // In integer mode the fraction is dropped from the text even when the double carries one.
    EXPECT_STREQ(scoreToString(1234.4, 0, 0, -1), "1234");
    EXPECT_STREQ(treeLengthToString(1234.4), "1234");
    pars.realValued = true;
    pars.lengthDecimals = 2;
    EXPECT_STREQ(treeLengthToString(12.5), "12.50");
    // Very large values switch to exponent form with eight decimals, whatever number of decimals
    // is asked for. At the other end, 5e-9 prints as a bare "0" and not as "0.00".
    EXPECT_STREQ(fltScoreToStr(2e11, 0, 2), "2.00000000e+11");
    EXPECT_STREQ(fltScoreToStr(5e-9, 0, 2), "0");
    EXPECT_STREQ(fltScoreToStr(-3.25, 0, 2), "-3.25");
    pars.realValued = false;
}

TEST_F(ParsTest, ValidityFollowsTheCriterionAndWeighting) {
    const struct {
        bool goloboff, real;
        double x;
        bool score, len;
    } cases[] =
        {
            {false, false, 0.5, true, true},  {false, false, -3.2, false, false},
            {true, true, -3.2, true, false},  {true, true, 0.5, false, true},
            {false, false, 3e9, true, false}, // an integer length of 2^31 or more
            {false, true, 3e9, true, true},   {false, false, 1e37, false, false},
        };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << (c.goloboff ? " goloboff" : ""));
        pars.goloboff = c.goloboff;
        pars.realValued = c.real;
        EXPECT_EQ(isScoreValid(c.x), c.score);
        EXPECT_EQ(lengthIsValid(c.x), c.len);
    }
    // The settings outlive the loop, so they go back to plain integer parsimony for whatever runs
    // next.
    pars.goloboff = false;
    pars.realValued = false;
}

TEST_F(ParsTest, RoundingToAStep) {
    // 2.25 / 0.5 is 4.5, an exact tie that goes up to 5 steps, giving 2.5. 2.2 / 0.5 is 4.4, which
    // goes down to 4 steps, giving 2.0. A step of 0 means no rounding and must not lead to a
    // division.
    EXPECT_EQ(roundFloatToEpsilon(2.25f, 0.5), 2.5f);
    EXPECT_EQ(roundFloatToEpsilon(2.2f, 0.5), 2.0f);
    EXPECT_EQ(roundFloatToEpsilon(2.2f, 0), 2.2f);
}

// Read by columns, character 1 is 0011, character 2 is 0101 and character 3 is 1000 on taxa a b c
// d.
constexpr const char* kFourBinary = "dimensions ntax=4 nchar=3; format symbols=\"01\";\n"
                                    "matrix\n a 001\n b 010\n c 100\n d 110\n;\nend;\n";

TEST_F(ParsTest, WeightDecimalsDecideLengthDecimalsAndComparisonStep) {
    load(kFourBinary);
    ASSERT_EQ(weights("1.25: 1, 2: 2;"), 0) << output();
    ASSERT_TRUE(prepare());
    EXPECT_TRUE(pars.realValued);
    // The weight with the most decimals decides: 1.25 has two, so lengths get two, and the
    // comparison step is a tenth of the last printed place, 0.001.
    EXPECT_EQ(pars.lengthDecimals, 2);
    EXPECT_DOUBLE_EQ(pd()->scoreEpsilon, 0.001);
    // The difference of 0.0001 lies below the step and counts as a tie. The next pair differs by
    // 0.005, so the smaller first score gives -1.
    EXPECT_EQ(compareParsimonyScores(12.345, 12.3451), 0);
    EXPECT_EQ(compareParsimonyScores(12.345, 12.35), -1);
    // An excluded character of weight 0.5 leaves the scores integers.
    freeParsData(data());
    load(kFourBinary);
    ASSERT_EQ(weights("0.5: 3;"), 0) << output();
    // The index is zero-based, so this is character 3, the one weighted 0.5. The flag has to be
    // set before prepare(), which must see the character as excluded.
    data()->charFlags[2] |= kCharExcluded;
    ASSERT_TRUE(prepare());
    EXPECT_FALSE(pars.realValued);
    EXPECT_EQ(pd()->scoreEpsilon, 0.0);
    // Goloboff weighting: real with 5 decimals and the step 1e-8.
    pars.goloboff = true;
    // Switching the weighting does not update the derived values by itself; this call works them
    // out again for the data already prepared.
    setParsDecimals(data());
    EXPECT_TRUE(pars.realValued);
    EXPECT_EQ(pars.scoreDecimals, 5u);
    EXPECT_EQ(pd()->scoreEpsilon, 1e-8);
    pars.goloboff = false;
}

TEST_F(ParsTest, UnknownExtraLengthAddsAPlus) {
    load(kFourBinary);
    ASSERT_TRUE(prepare());
    pd()->unknownExtra = 1;
    gCriterion = 0;
    // The plus depends on unknownExtra alone: the same 57 prints without it once the field is back
    // to 0.
    EXPECT_STREQ(treeLengthToString(57), "57+");
    pd()->unknownExtra = 0;
    EXPECT_STREQ(treeLengthToString(57), "57");
}

TEST_F(ParsTest, SettingsChecksRefuseWhatCannotBeCombined) {
    const struct {
        int threshold;
        bool goloboff;
        const char* types;
        // -1 means the settings are accepted, 0 means they are refused with only the text
        // compared, and a positive value must also be the one error number reported.
        int error;
        const char* text;
    } cases[] = {
        {2, true, nullptr, 0,
         "Threshold parsimony and Goloboff weighting may not be specified simultaneously."},
        {2, false, "Dollo: 1;", 853,
         "All characters must be of type 'ord' or 'unord' for threshold parsimony."},
        {0, true, "irrev: 2;", 852,
         "All characters must be of type 'ord' or 'unord' for Goloboff criterion."},
        {1, false, "ord: 1;", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Loading afresh for each row drops the types set by the row before; a leftover "irrev"
        // would make the last row fail.
        load(kFourBinary);
        if (c.types != nullptr) {
            ASSERT_EQ(ctype(c.types), 0) << output();
        }
        pars.threshold = c.threshold;
        pars.goloboff = c.goloboff;
        gLines.clear();
        EXPECT_EQ(checkParsimonySettings(data()), c.error >= 0 ? 1 : 0);
        if (c.error >= 0) {
            EXPECT_NE(output().find(c.text), std::string::npos) << output();
            if (c.error > 0) {
                EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
            }
        }
    }
    pars.threshold = 0;
    pars.goloboff = false;
}

TEST_F(ParsTest, GoloboffKMustBeANonNegativeInteger) {
    const struct {
        // Wider than 32 bits, so that values beyond the int range could be listed too. The
        // accepted range runs from 0 to 2147483646, one below the largest 32-bit int.
        int64_t k;
        int result;
        int error;
        const char* text;
    } cases[] = {{0, 0, -1, ""},
                 {2, 0, -1, ""},
                 {2147483646, 0, -1, ""},
                 {-1, 1, 0, "must not be negative"},
                 {2147483647, 1, 835, "must not exceed 2147483646."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        gLines.clear();
        EXPECT_EQ(checkGoloboffKValue(c.k), c.result);
        if (c.error > 0) {
            EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
        }
        // For accepted values the text is empty and is found in any output, so the check that
        // counts for them is the one for empty output below.
        EXPECT_NE(output().find(c.text), std::string::npos) << output();
        if (c.error < 0) {
            EXPECT_EQ(output(), "");
        }
    }
}

// Character 1 (0011 on taxa a b c d) takes 2 steps on ((a,c),(b,d)), one
// more than its minimum; character 2 takes 1 step, its minimum.
TEST_F(ParsTest, ThresholdAndGoloboffScoresFromCounts) {
    load("dimensions ntax=4 nchar=2; format symbols=\"01\";\nmatrix\n a 00\n b 00\n c 10\n d 11\n;\nend;\n");
    ASSERT_EQ(weights("2: 1;"), 0);
    ASSERT_TRUE(prepare());
    ASSERT_EQ(calcLengthBounds(data(), false), 0);
    EXPECT_EQ(pd()->minStepsAlt[0], 1.0f);
    // The weight of 2 doubles the two steps of character 1, and character 2 adds one, giving 5.
    // The loop below replaces only the steps of character 1, so character 2 keeps its single step.
    EXPECT_EQ(length(pars_test::parentsFromNewick("((a,c),(b,d));"), true), 2 * 2 + 1);
    const struct {
        // The constant K of the fit is gK + 1, and a character's fit is K / (K + extra steps).
        // With gK = 0 one extra step gives 1/2, with gK = 2 it gives 3/4.
        int threshold, gK;
        bool goloboff, peeWee;
        float steps0; // steps of character 1
        double score;
    } cases[] = {
        {0, 2, true, false, 2, -(2 * 0.75 + 1)},      // K = 3: one extra step gives -3/4 of the weight
        {0, 2, true, true, 2, -(2 * 75 + 100) * 0.1}, // integer hundredths, times 0.1
        {0, 0, true, false, 2, -(2 * 0.5 + 1)},
        {0, 2, true, false, 1, -(2 + 1)},   // at the minimum: the whole weight
        {1, 2, false, false, 4, 2 * 2 + 1}, // threshold 1: at most minimum + 1 per character
        {2, 2, false, false, 4, 2 * 3 + 1},
    };
    gCriterion = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.gK << " " << c.peeWee);
        pars.threshold = c.threshold;
        pars.goloboff = c.goloboff;
        pars.gK = c.gK;
        pars.gPeeWee = c.peeWee;
        // Keeps character 2 in the fit, which is where the last term of each Goloboff sum comes
        // from.
        pars.gUninf = 1;
        // Step counts are written in directly, so that cases such as 4 steps can be tried, which a
        // binary character cannot reach on four taxa.
        pd()->treeSteps[0] = c.steps0;
        // The 5 is the plain length. The last row expects 7 all the same: 4 steps are cut to 1 + 2
        // = 3, doubled by the weight, plus 1 for character 2.
        EXPECT_DOUBLE_EQ(parsScoreFromCounts(data(), 5), c.score);
    }
    // With uninformative characters excluded from the fit, character 2
    // (one taxon differs) counts nothing.
    pars.threshold = 0;
    pars.goloboff = true;
    pars.gK = 2;
    pars.gPeeWee = false;
    pars.gUninf = 0;
    pd()->treeSteps[0] = 2;
    // Only character 1 is left: -(2 * 0.75) = -1.5, against -2.5 in the first row of the table,
    // where character 2 still added its 1.
    EXPECT_DOUBLE_EQ(goloboffFit(data(), nullptr), -1.5);
    pars.goloboff = false;
}

} // namespace
