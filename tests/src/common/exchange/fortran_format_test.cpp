// The FORTRAN FORMAT reader: the check of a format string (error codes and
// record widths) and the fields read from records supplied by a refill
// function.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/common/exchange/fortran_format.h"

namespace {

// Records handed out in turn; their lengths are their own (not padded).
std::vector<std::string> gRecords;
// Index of the next record to hand out; init sets it back to 0, so each format starts at its first
// record.
size_t gNext = 0;
std::string gCurrent;

// The pointer handed out leads into gCurrent, so it holds only until the next refill overwrites
// that string. Code 10 at the end of the list comes back to the tests as the result of the read
// that needed the record.
int refillFromList(char** record, unsigned* length, unsigned) {
    if (gNext >= gRecords.size()) return 10;
    gCurrent = gRecords[gNext++];
    *record = gCurrent.data();
    *length = unsigned(gCurrent.size());
    return 0;
}

// The read functions leave the text of each field here, so a test must compare it before the next
// read.
char gOut[256];

// The reader works on the format string in place: it must outlive the reads.
std::string gFormat;

// Records, position and format go into globals because the reads come after this function has
// returned; only the info struct ends with the call. Returns the code of the format check, 0 when
// the format is accepted.
int init(const std::string& format, std::vector<std::string> records = {}) {
    gRecords = std::move(records);
    gNext = 0;
    gFormat = format;
    FormatParserInfo info{gFormat.data(), gFormat.size(), gOut, sizeof gOut, refillFromList};
    return initFormatParser(&info);
}

struct CheckCase {
    const char* format;
    int code;
    unsigned width; // record width when the check succeeds
};

TEST(FortranFormatCheck, ErrorCodesAndRecordWidths) {
    // The width is that of the longest record the format describes: (A10,2(F5.2,1X)) needs 10 + 2
    // * 6 = 22, but with a slash in the group each pass ends its record, leaving 10 + 6 = 16. TL3
    // steps back, so 10 - 3 + 5 = 12. Quoted and Hollerith text adds nothing: 4 + 3 = 7.
    const CheckCase cases[] = {
        {"(A10,20F6.3)", 0, 130},
        {"(A10,2(F5.2,1X))", 0, 22},
        {"(A10,2(F5.2,1X/))", 0, 16},
        {"(A10/F5.2)", 0, 10},
        {"(A10,T20,F5.2)", 0, 25},
        {"(A10,TL3,F5.2)", 0, 12},
        {"(A10 F5.2)", 0, 15},
        {"(A10,,F5.2)", 0, 15},
        {"(F5 2)", 0, 5},
        {"(A10) ", 0, 10},
        {"(A10)\n", 0, 10},
        {"(F5.5)", 0, 5},
        {"(I5.7)", 0, 5},
        {"(EN12.4)", 0, 12},
        {"(0F5.2,A3)", 0, 3},
        {"(A10))", 5, 0},
        {"(A10)x", 5, 0},
        {"()", 8, 0},
        {"(2X)", 8, 0},
        {"(F5.6)", 16, 0},
        {"(G5.6)", 16, 0},
        {"(F5)", 4, 0},
        {"(E5)", 4, 0},
        {"(F5. 2)", 4, 0},
        {"(a10,f5.2)", 4, 0},
        {"( ", 4, 0},
        {"(", 6, 0},
        {"(A10", 6, 0},
        {"", 2, 0},
        {"   ", 2, 0},
        {"A10", 2, 0},
        {"(A4,'it''s',3Hxyz,F3.1)", 0, 7},
        {"(A4,'open)", 4, 0},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(init(c.format), c.code);
        // Rows that expect an error carry width 0 as a filler, so the width is compared only after
        // a successful check.
        if (c.code == 0) {
            EXPECT_EQ(gLineLenReq, c.width);
        }
    }
}

TEST(FortranFormatCheck, NineNestedGroupsAreTheLimit) {
    // The outer pair of parentheses is not counted as a group: nine more inside it pass, a tenth
    // gives code 15.
    const std::string nine = "(" + std::string(9, '(') + "A1" + std::string(9, ')') + ")";
    EXPECT_EQ(init(nine), 0);
    EXPECT_EQ(gLineLenReq, 1u);
    const std::string ten = "(" + std::string(10, '(') + "A1" + std::string(10, ')') + ")";
    EXPECT_EQ(init(ten), 15);
}

TEST(FortranFormatCheck, RequestWithoutRefillIsIncomplete) {
    // Built by hand because init always supplies a refill function. The code is both returned and
    // kept in gFormatError.
    FormatParserInfo info{"(A1)", 4, gOut, sizeof gOut, nullptr};
    EXPECT_EQ(initFormatParser(&info), 7);
    EXPECT_EQ(gFormatError, 7);
}

TEST(FortranFormatRead, FieldThatDoesNotFitStartsTheNextRecord) {
    // The first record has 14 characters, used up by 4 + 5 + 5. The third F5.1 would need 19, so
    // it is read from the first five columns of the second record.
    ASSERT_EQ(init("(A4,3F5.1)", {"abcd  1.0  2.0", "  3.0  4.0  5.0"}), 0);
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_STREQ(gOut, "abcd");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "1.0");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "2.0");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "3.0");
    // The outermost ')' asks for a third record, which does not exist.
    EXPECT_EQ(formatGetRealText(), 10);
}

TEST(FortranFormatRead, ReversionReentersTheLastGroupOnANewRecord) {
    // Same records as in the test above, but the inner group holds a single field. After 1.0 the
    // format is used up, so reading goes back to (F5.1), not to A4, and takes a new record; the
    // 2.0 left on the first one is never read.
    ASSERT_EQ(init("(A4,(F5.1))", {"abcd  1.0  2.0", "  3.0  4.0  5.0"}), 0);
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_STREQ(gOut, "abcd");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "1.0");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "3.0");
}

TEST(FortranFormatRead, PositioningAndSkippedText) {
    // T1 moves back to column 1, so A2 reads again the start of what A4 has already read.
    ASSERT_EQ(init("(A4,T1,A2)", {"abcdX1.0"}), 0);
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_STREQ(gOut, "abcd");
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_STREQ(gOut, "ab");

    // Literal text in the format takes no columns of the record: F3.1 starts right after abcd.
    ASSERT_EQ(init("(A4,'q',3Hxyz,F3.1)", {"abcd1.5"}), 0);
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_STREQ(gOut, "abcd");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "1.5");

    // Moving exactly to the end of the record is allowed; the next text
    // request reaches the outermost ')' and reads a new record.
    ASSERT_EQ(init("(A4,2X)", {"abcdef", "ghijkl"}), 0);
    ASSERT_EQ(formatGetText(), 0);
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_STREQ(gOut, "ghij");

    // Column 9 lies beyond the six characters of the record. The error comes with the read that
    // needs the move, not with the check or the first read.
    ASSERT_EQ(init("(A4,T9,A1)", {"abcdef"}), 0);
    ASSERT_EQ(formatGetText(), 0);
    EXPECT_EQ(formatGetText(), 11);
}

// A field without a decimal point takes its last d digits as the fraction,
// padded with zeros when it has fewer digits than that.
TEST(FortranFormatRead, ImpliedFractionOfAFieldWithoutAPoint) {
    struct Case {
        const char* format;
        const char* record;
        const char* text;
    };
    // In the second row, 12 has fewer than three digits and is padded to 012, hence 0.012. With d
    // = 0 the point is still written, at the end.
    const Case cases[] = {
        {"(F5.2)", "12345", "123.45"},
        {"(F5.3)", "   12", "0.012"},
        {"(F4.2)", "  12", "0.12"},
        {"(F5.0)", "12345", "12345."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.record);
        ASSERT_EQ(init(c.format, {c.record}), 0);
        ASSERT_EQ(formatGetRealText(), 0);
        EXPECT_STREQ(gOut, c.text);
    }
}

TEST(FortranFormatRead, TypeMismatches) {
    ASSERT_EQ(init("(A4,F5.1)", {"abcd  1.0"}), 0);
    EXPECT_EQ(formatGetRealText(), 9);
    ASSERT_EQ(init("(F5.1)", {"  1.0"}), 0);
    EXPECT_EQ(formatGetText(), 9);
    // These descriptors pass the check of the format; the mismatch is reported only when a real is
    // requested.
    for (const char* f : {"(L5)", "(I5)", "(O5)", "(Z5)", "(Q,A1)"}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(init(f, {"12345"}), 0);
        EXPECT_EQ(formatGetRealText(), 9);
    }
}

struct RealCase {
    const char* format;
    const char* field;
    int code;
    const char* text; // expected text when code is 0
};

TEST(FortranFormatRead, RealFieldText) {
    // Without a point, the last d digits of the mantissa are the fraction: 15-05 under E8.2
    // becomes 0.15 with exponent -05, the sign alone marking the exponent. D is rewritten as E and
    // leading zeros of the exponent are dropped. The blank inside "1 2" counts as a zero, so 102
    // gives 1.02. The scale factor 2P adds E-2 to a field without an exponent, but leaves 1.5E+3
    // unscaled. A lowercase e is a bad character (22), an exponent too large has its own code
    // (21).
    const RealCase cases[] = {
        {"(E8.2)", "   1.5E3", 0, "1.5E3"},
        {"(E8.2)", "1.5E-003", 0, "1.5E-3"},
        {"(E8.2)", " 12345E2", 0, "123.45E2"},
        {"(E8.2)", "   15-05", 0, "0.15E-5"},
        {"(E8.2)", "  1.5D-3", 0, "1.5E-3"},
        {"(F6.2)", "  1.25", 0, "1.25"},
        {"(F6.2)", "  -125", 0, "-1.25"},
        {"(F6.2)", "   1 2", 0, "1.02"},
        {"(F8.0)", "     125", 0, "125."},
        {"(F8.3)", "       5", 0, "0.005"},
        {"(F8.3)", "      -5", 0, "-0.005"},
        {"(F4.1)", "  .5", 0, "0.5"},
        {"(F4.1)", " -.5", 0, "-0.5"},
        {"(F8.2)", "     12.", 0, "12."},
        {"(F8.2)", "  12.E2 ", 0, "12.E2"},
        {"(F8.2)", "  1.5E 2", 0, "1.5"},
        {"(F8.2)", "        ", 0, "0.00"},
        {"(F5.1)", "1.5e3", 22, nullptr},
        {"(F5.1)", "1.2.3", 22, nullptr},
        {"(F5.1)", "  x.5", 22, nullptr},
        {"(BN,F8.2)", "  12    ", 22, nullptr},
        {"(BN,F8.2)", "  1.5   ", 0, "1.5000"},
        {"(2P,F8.2)", "     125", 0, "1.25E-2"},
        {"(2P,F8.2)", "  1.5E+3", 0, "1.5E3"},
        {"(F14.1)", "1.0E9999999999", 21, nullptr},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " [" + c.field + "]");
        ASSERT_EQ(init(c.format, {c.field}), 0);
        EXPECT_EQ(formatGetRealText(), c.code);
        // Rows that expect an error have a null text, so the buffer is compared only on success.
        if (c.code == 0) {
            EXPECT_STREQ(gOut, c.text);
        }
    }
}

TEST(FortranFormatRead, ZeroRepeatServesOneRequest) {
    // When reading, a repeat count of 0 still yields one field, here columns 1 to 3, although the
    // format check above counts no width for it: (0F5.2,A3) needs 3.
    ASSERT_EQ(init("(0F3.1,F3.1)", {"1.52.5"}), 0);
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "1.5");
    ASSERT_EQ(formatGetRealText(), 0);
    EXPECT_STREQ(gOut, "2.5");
}

TEST(FortranFormatMessages, KnownAndUnknownCodes) {
    char buffer[64];
    EXPECT_STREQ(fortranFmtErrStr(4, buffer), "Bad format specification: syntax error.");
    EXPECT_STREQ(fortranFmtErrStr(10, buffer), "End-of-file encountered while reading data.");
    // Code 11, which a read returns for a position past the end of the record, has no message of
    // its own and gets the same numbered text as the unknown code 40.
    EXPECT_STREQ(fortranFmtErrStr(11, buffer), "Internal error 11 in Fortran format parser.");
    EXPECT_STREQ(fortranFmtErrStr(40, buffer), "Internal error 40 in Fortran format parser.");
}

} // namespace
