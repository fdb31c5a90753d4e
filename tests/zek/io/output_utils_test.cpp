/*
 * Checks the text helpers: number formatting, singular and plural words, repeated characters,
 * table rules, captured output and array listings. Text reaches the tests by two routes. What the
 * helpers print through capturePrintf lands in gPrinted, while what passes the line engine reaches
 * captureLine and is added to gLines. The printer, the line sink, the indentation and the capture
 * buffer are process-wide, so the fixture sets them up before a test and resets them afterwards.
 */
#include "zek/io/output_utils.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;

std::string gLines; // lines that left the output line engine

// Adds to what is already there, so a test that compares one piece of output has to clear gLines
// first, as the table line loop does.
void captureLine(const char* line) {
    gLines += line;
}

class OutputUtilsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetOutputEngine();
        setOutputLineSink(captureLine);
        init_zek_io(capturePrintf, nullptr, nullptr);
        gPrinted.clear();
        gLines.clear();
    }
    // Runs after tests that never called allocOutputTextBuf too, so freeing has to accept a buffer
    // that was not allocated.
    void TearDown() override {
        deallocOutputTextBuf();
        resetOutputEngine();
    }
};

TEST(FltValueToStringTest, FixedExponentAndZeroForms) {
    struct Case {
        double value;
        int decimals, width;
        bool noExponent;
        double expLimit, zeroLimit;
        const char* text;
    };
    // The exponent form fills the width with digits: 1.0000e-07 takes all 10 columns, and a minus
    // sign costs one digit, giving -1.000e-07. 123456789.00 needs 12 columns where 8 are given, so
    // it becomes 1.23e+08; with noExponent set the same value may overrun the width. For 3.25 in 6
    // columns, 12 decimals are cut to 6 - 2 = 4.
    const Case cases[] = {
        {0.0000001, 6, 10, false, 1e30, 1e-8, "1.0000e-07"}, // too small for 6 decimals
        {0.0000001, 6, 10, false, 1e30, 1e-6, "0"},          // under the zero limit
        {-0.0000001, 6, 10, false, 1e30, 1e-8, "-1.000e-07"},
        {123456789.0, 2, 8, false, 1e30, 0, "1.23e+08"}, // too wide
        {123456789.0, 2, 8, true, 1e30, 0, "123456789"}, // no exponent: zeros stripped
        {123456789.0, 0, 5, false, 1e30, 0, "1e+08"},    // point of "1.e+08" dropped
        {5000.0, 2, 10, false, 1000.0, 0, "5.0000e+03"}, // above the exponent limit
        {-5000.0, 2, 10, false, 1000.0, 0, "-5000.00"},  // the value, not its magnitude, counts
        {3.25, 4, 10, false, 1e30, 0, "3.2500"},
        {3.25, 12, 6, false, 1e30, 0, "3.2500"},  // decimals limited to width - 2
        {0.5, 6, 10, false, 1e30, 0, "0.500000"}, // fits: stays fixed
    };
    for (const Case& c : cases) {
        char buf[64];
        fltValueToString(c.value, c.decimals, c.width, c.noExponent, c.expLimit, c.zeroLimit, sizeof buf,
                         buf);
        EXPECT_STREQ(buf, c.text) << c.value << " width " << c.width;
    }
}

TEST_F(OutputUtilsTest, DoubleValueInFieldKeepsTheWidth) {
    struct Case {
        double value;
        int width, decimalLimit;
        const char* text;
    };
    // Each text is exactly as long as its width, padded on the left. 123456.0 with 4 decimals
    // would need 11 columns, so it falls back to 1e+05, which is 5 characters after 3 blanks.
    const Case cases[] = {
        {3.14159, 8, 4, "  3.1416"}, {3.14159, 8, 2, "    3.14"},  {-2.5, 8, 3, "  -2.500"},
        {0.0, 6, 2, "  0.00"},       {123456.0, 8, 4, "   1e+05"}, {-123456789.0, 10, 4, "    -1e+08"},
    };
    for (const Case& c : cases) {
        gPrinted.clear();
        showDoubleValueInField(c.value, c.width, c.decimalLimit);
        EXPECT_EQ(gPrinted, c.text) << c.value;
    }
}

TEST_F(OutputUtilsTest, WordsRepeatsAndNumbers) {
    // Zero takes the plural; 1 alone among the counts tried here gives the singular.
    EXPECT_STREQ(tree_(0), "trees");
    EXPECT_STREQ(tree_(1), "tree");
    EXPECT_STREQ(tree_(2), "trees");
    EXPECT_STREQ(character_(1), "character");
    EXPECT_STREQ(character_(7), "characters");
    EXPECT_STREQ(tax_(1), "taxon");
    EXPECT_STREQ(tax_(3), "taxa");
    // 4000000000 is above INT_MAX, so a signed conversion on the way would show as a negative
    // number.
    EXPECT_STREQ(uintOrBlanks(4000000000u, true), "4000000000");
    EXPECT_STREQ(uintOrBlanks(5, false), "");

    // The three calls build one string, so the negative count has to add nothing for the
    // comparison to hold.
    putRepeatedChar('*', 3);
    putRepeatedChar('-', 300); // at most 255
    putRepeatedChar('x', -1);
    EXPECT_EQ(gPrinted, "***" + std::string(255, '-'));

    // The second argument is taken off the line length before dividing: (100 - 4) / 12 = 8 with 0
    // left, (100 - 5) / 10 = 9 with 5 left. Starting from -1 shows that the 0 was really stored.
    int remainder = -1;
    EXPECT_EQ(maxOutputColumns(12, 4, &remainder), 8); // line length 100
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(maxOutputColumns(10, 5, &remainder), 9);
    EXPECT_EQ(remainder, 5);
}

TEST_F(OutputUtilsTest, TableLineUnderlinesTheLastLine) {
    // With myprintf as the printer the rule goes through the line engine like the text above it,
    // so both end up in gLines in order.
    init_zek_io(myprintf, nullptr, nullptr);
    struct Case {
        int indentLevel;
        int width, indent;
        std::string rule;
    };
    const Case cases[] = {
        {0, INT_MAX, 0, std::string(40, '-')},
        {4, INT_MAX, 0, "    " + std::string(40, '-')}, // the indentation is the engine's
        {0, 10, 3, "   " + std::string(10, '-')},
    };
    for (const Case& c : cases) {
        gLines.clear();
        // The level stays in the engine between passes, so the third case has to set it back from
        // 4 to 0.
        setOutputIndentLevel(c.indentLevel);
        myputs((std::string(40, 'x') + "\n").c_str());
        // INT_MAX asks for a rule as long as the line just printed. That length leaves out the
        // engine's indentation: at level 4 the rule is still 40 dashes, not 44.
        tableLine(c.width, c.indent);
        EXPECT_EQ(gLines,
                  std::string(size_t(c.indentLevel), ' ') + std::string(40, 'x') + "\n" + c.rule + "\n");
    }
}

TEST_F(OutputUtilsTest, QprintfCapturesEachFinishedLine) {
    ASSERT_EQ(allocOutputTextBuf(), 0);
    // The result counts the formatted text, 8 + 7 = 15 characters. The '>' that the capture buffer
    // puts before each line is not counted and does not reach the line sink.
    EXPECT_EQ(qprintf("first %d\nsecond\n", 1), 15);
    EXPECT_STREQ(getOutputTextBuf(), ">first 1\n>second\n");
    EXPECT_EQ(gLines, "first 1\nsecond\n");

    clearOutputTextBuf();
    std::string expected;
    for (int i = 0; i < 40; i++) { // far more than the first 1024 bytes
        qprintf("line %02d of the captured text, long enough to need growth\n", i);
        char line[128];
        snprintf(line, sizeof line, ">line %02d of the captured text, long enough to need growth\n", i);
        expected += line;
    }
    // Forty lines of 58 characters, '>' and newline included, make 2320, so the buffer must grow
    // and keep what it held. Its size stays a multiple of 512 and above the text length, which
    // leaves room for the terminating NUL.
    EXPECT_EQ(getOutputTextBuf(), expected);
    EXPECT_EQ(gOutputTextBufSize % 512, 0);
    EXPECT_GT(gOutputTextBufSize, int(expected.size()));

    // A text longer than 511 characters is cut.
    gLines.clear();
    std::string big(600, 'b');
    // The result is the uncut length, 600 + 1, although 511 characters are passed on. The cut
    // loses the format's newline as well, which is why putNewline has to end the line.
    EXPECT_EQ(qprintf("%s\n", big.c_str()), 601);
    putNewline();
    size_t bees = 0;
    // Counting the letters instead of comparing the text keeps the check independent of line
    // breaks put in by the engine.
    for (char ch : gLines)
        bees += ch == 'b';
    EXPECT_EQ(bees, 511u);
}

TEST_F(OutputUtilsTest, ListingsUseTheTypesDefaults) {
    // The first value of each unsigned array lies above the signed maximum of its size, such as
    // 200 over 127, so reading it through the signed type would print a negative number.
    const int8_t i8[] = {-1, 2};
    const uint8_t u8[] = {200, 3};
    const int16_t i16[] = {-300, 4};
    const uint16_t u16[] = {60000, 5};
    const int32_t i32[] = {-70000, 6};
    const uint32_t u32[] = {4000000000u, 7};
    const float f[] = {0.5f, 1.25f};
    const double d[] = {1e-10, 2.5};
    struct Case {
        int type;
        const void* array;
        const char* text;
    };
    const Case cases[] = {
        {kListInt8, i8, "v: -1 2\n"},       {kListUInt8, u8, "v: 200 3\n"},
        {kListInt16, i16, "v: -300 4\n"},   {kListUInt16, u16, "v: 60000 5\n"},
        {kListInt32, i32, "v: -70000 6\n"}, {kListUInt32, u32, "v: 4000000000 7\n"},
        {kListFloat, f, "v: 0.5 1.25\n"},   {kListDouble, d, "v: 1e-10 2.5\n"},
    };
    for (const Case& c : cases) {
        gPrinted.clear();
        listArray(c.type, c.array, 2, false, nullptr, "%s:", "v");
        EXPECT_EQ(gPrinted, c.text) << c.type;
    }
    gPrinted.clear();
    // The items come out just as the given format makes them, with no separator, heading or line
    // end added.
    listArray(kListInt32, i32, 2, true, "<%d>", nullptr);
    EXPECT_EQ(gPrinted, "<-70000><6>");

    const double r0[] = {1.0, 2.0}, r1[] = {3.5, -4.0};
    // A matrix is passed as an array of row pointers, so its rows need not lie next to each other
    // in memory.
    const void* rows[] = {r0, r1};
    gPrinted.clear();
    listMatrix(kListDouble, rows, 2, 2, nullptr, "M %d", 2);
    // The default columns are 11 wide for doubles and, in the next listing, 5 wide for 32-bit
    // integers. A null heading leaves out the heading line altogether.
    EXPECT_EQ(gPrinted, "M 2\n          1          2\n        3.5         -4\n");
    const int32_t m0[] = {1, 22};
    const void* irows[] = {m0};
    gPrinted.clear();
    listMatrix(kListInt32, irows, 1, 2, nullptr, nullptr);
    EXPECT_EQ(gPrinted, "    1   22\n");
}

} // namespace
