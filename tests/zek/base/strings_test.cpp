/*
 * Tests the string module: parsing numbers, writing names as NEXUS tokens, formatting numbers, and
 * copying, comparing and editing C strings. Most checks run through a table of inputs and expected
 * results. Parsers return 0 for success, 1 for malformed text and, where they tell it apart, 2 for
 * a number out of range, and they deliver the value through a pointer. Functions that take a
 * destination with its size are also called with sizes that are too small, to show where the text
 * is cut and that size 0 writes nothing.
 */
#include "zek/base/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zek/base/memory.h"

namespace {

// ---------------------------------------------------------------------------
// Parsers

constexpr int32_t kIntSentinel = 777;
// The sentinels are loaded into the output before each call. No table expects them as a value, so
// finding one afterwards proves that a refused text wrote nothing.
constexpr uint32_t kUintSentinel = 0xDEADBEEF;

struct IntCase {
    const char* text;
    int code;
    int32_t value; // expected when code is 0
};

using IntParser = int (*)(const char*, int32_t*);
// Drops the keyword argument so that convertIntValue fits the IntParser signature; no text in the
// table equals the keyword.
int convertIntNoKeyword(const char* text, int32_t* v) {
    return convertIntValue(text, "keyword", v);
}

TEST(StringParsers, SignedIntegersTable) {
    // Blanks are accepted before a number but not after it. Malformed text takes precedence over
    // range: 99999999999x gives 1, although its digits alone would give 2.
    const IntCase cases[] = {
        {"0", 0, 0},
        {"42", 0, 42},
        {"+7", 0, 7},
        {" 12", 0, 12},
        {"-2147483648", 0, INT32_MIN},
        {"2147483647", 0, INT32_MAX},
        {"2147483648", 2, 0},
        {"-2147483649", 2, 0},
        {"12345678901", 2, 0},
        {"99999999999999999999999", 2, 0},
        {"12x", 1, 0},
        {"12 ", 1, 0},
        {"1.0", 1, 0},
        {"0x10", 1, 0},
        {"-", 1, 0},
        {"+", 1, 0},
        {"   ", 1, 0},
        {"", 1, 0},
        {"99999999999x", 1, 0},
    };
    // stringToLong also delivers an int32_t, so it shares the 32-bit limits even where long is
    // wider.
    const std::pair<const char*, IntParser> parsers[] = {{"stringToInt", stringToInt},
                                                         {"stringToLong", stringToLong},
                                                         {"convertIntValue", convertIntNoKeyword}};
    for (const auto& [name, parse] : parsers) {
        for (const IntCase& c : cases) {
            int32_t out = kIntSentinel;
            EXPECT_EQ(parse(c.text, &out), c.code) << name << " \"" << c.text << "\"";
            EXPECT_EQ(out, c.code == 0 ? c.value : kIntSentinel) << name << " \"" << c.text << "\"";
        }
    }
}

struct UintCase {
    const char* text;
    int code;
    uint32_t value;
};

TEST(StringParsers, ConvertUintValueRejectsNegativesAndEmptyText) {
    // A minus sign needs care because strtoul-style conversion wraps: -4294967295 cut to 32 bits
    // would come out as 1. Negative numbers therefore give 2, while -0 is still accepted as 0.
    const UintCase cases[] = {
        {"0", 0, 0},
        {"4294967295", 0, UINT32_MAX},
        {"+5", 0, 5},
        {" 5", 0, 5},
        {"-0", 0, 0},
        {"-1", 2, 0},
        {"-4294967295", 2, 0},
        {"-99999999999999999999999", 2, 0},
        {"4294967296", 2, 0},
        {"99999999999999999999999", 2, 0},
        {"", 1, 0},
        {"-", 1, 0},
        {"-x", 1, 0},
        {"5 ", 1, 0},
        {"5:6", 1, 0},
    };
    for (const UintCase& c : cases) {
        uint32_t out = kUintSentinel;
        // The null stands where convertIntValue takes its keyword, so no word is accepted in place
        // of a number.
        EXPECT_EQ(convertUintValue(c.text, nullptr, &out), c.code) << '"' << c.text << '"';
        EXPECT_EQ(out, c.code == 0 ? c.value : kUintSentinel) << '"' << c.text << '"';
    }
}

TEST(StringParsers, StringToUIntAcceptsDigitsOnly) {
    // Stricter than convertUintValue: signs and leading blanks count as malformed, so -1 gives 1
    // here and not 2.
    const UintCase cases[] = {
        {"0", 0, 0},          {"007", 0, 7}, {"4294967295", 0, UINT32_MAX},
        {"4294967296", 2, 0}, {"-1", 1, 0},  {"+5", 1, 0},
        {" 5", 1, 0},         {"5 ", 1, 0},  {"", 1, 0},
        {"1e3", 1, 0},
    };
    for (const UintCase& c : cases) {
        uint32_t out = kUintSentinel;
        EXPECT_EQ(stringToUInt(c.text, &out), c.code) << '"' << c.text << '"';
        EXPECT_EQ(out, c.code == 0 ? c.value : kUintSentinel) << '"' << c.text << '"';
    }
}

TEST(StringParsers, StringToUByteReportsValuesOutsideAByte) {
    const struct {
        const char* text;
        int code;
        uint8_t value;
    } cases[] = {
        {"0", 0, 0}, {"255", 0, 255}, {"256", 2, 0}, {"-1", 2, 0}, {"", 1, 0}, {"x", 1, 0}, {"3x", 1, 0},
    };
    for (const auto& c : cases) {
        // 99 is not an expected value in the table, so it serves as the sentinel.
        uint8_t out = 99;
        EXPECT_EQ(stringToUByte(c.text, &out), c.code) << '"' << c.text << '"';
        EXPECT_EQ(out, c.code == 0 ? c.value : 99) << '"' << c.text << '"';
    }
}

TEST(StringParsers, StringToDoubleTable) {
    // Overflow such as 1e999 shares code 1 with malformed text, and the words nan and inf are
    // refused although strtod would take them.
    const struct {
        const char* text;
        int code;
        double value;
    } cases[] = {
        {"1.5", 0, 1.5}, {"-2e3", 0, -2000.0}, {" 2.5", 0, 2.5}, {"0", 0, 0.0}, {".5", 0, 0.5},
        {"", 1, 0},      {"1.5x", 1, 0},       {"2.5 ", 1, 0},   {".", 1, 0},   {"-", 1, 0},
        {"1e999", 1, 0}, {"-1e999", 1, 0},     {"nan", 1, 0},    {"inf", 1, 0}, {"1,5", 1, 0},
    };
    for (const auto& c : cases) {
        double out = 123.25;
        EXPECT_EQ(stringToDouble(c.text, &out), c.code) << '"' << c.text << '"';
        EXPECT_EQ(out, c.code == 0 ? c.value : 123.25) << '"' << c.text << '"';
        // Without an output pointer the text is only checked, and the code must be the same.
        EXPECT_EQ(stringToDouble(c.text, nullptr), c.code) << "check-only \"" << c.text << '"';
    }
}

// Plain decimals are converted by a short way that must give strtod's value
// bit for bit, and the decimals countDecimalPlaces gives; random decimals of
// every length around the limits of the short way, and the limits
// themselves.
TEST(StringParsers, PlainDecimalsConvertAsStrtodDoes) {
    // A xorshift generator with a fixed start gives the same texts on every run. The state must
    // not be zero, because shifts and exclusive-ors would keep it there.
    uint64_t state = 0x243F6A8885A308D3ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Doubles hold every integer up to 9007199254740992, which is 2^53; the next one up is the
    // first that has to be rounded. The other texts vary the digit count, leading zeros, the sign
    // of zero and a missing part on either side of the point.
    std::vector<std::string> texts = {"9007199254740992",
                                      "9007199254740993",
                                      "0.9007199254740993",
                                      "1234567890123456789",
                                      "12345678901234567890",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "-0",
                                      "-0.0",
                                      "00000000000000000000001.5",
                                      "5.",
                                      ".5",
                                      "-.5",
                                      "0.1",
                                      "0.7",
                                      "1.05",
                                      "2.675"};
    for (int k = 0; k < 200000; ++k) {
        std::string t = next() % 4 == 0 ? "-" : "";
        // Up to 11 digits before the point and 23 after it, so many texts carry more digits than a
        // double can hold.
        const int whole = int(next() % 12), places = int(next() % 24);
        for (int i = 0; i < whole; ++i)
            t += char('0' + next() % 10);
        // With no digits on either side this leaves a lone point, perhaps after a minus sign,
        // which has to be refused.
        if (places > 0 || whole == 0) t += '.';
        for (int i = 0; i < places; ++i)
            t += char('0' + next() % 10);
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        char* end = nullptr;
        const double expected = std::strtod(t.c_str(), &end);
        // strtod decides validity as well as value: it must consume something and stop at the
        // terminator.
        const bool valid = end != t.c_str() && *end == '\0';
        double got = 123.25;
        ASSERT_EQ(stringToDouble(t.c_str(), &got), valid ? 0 : 1) << t;
        if (!valid) continue;
        // Comparing bytes instead of values tells -0 from 0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << t << ": " << got << " against " << expected;
        double fast = 0;
        int decimals = -1;
        // The short way may decline a text, in which case only the stringToDouble result above is
        // checked.
        if (convertPlainDecimal(t.data(), t.data() + t.size(), &fast, &decimals)) {
            ASSERT_EQ(std::memcmp(&fast, &expected, sizeof fast), 0) << t;
            ASSERT_EQ(decimals, countDecimalPlaces(t.c_str())) << t;
        }
    }
    // What follows a number ends it for the scan, not for the conversion.
    double v = 0;
    int decimals = 0;
    const char text[] = "0.250:x";
    // The scan stops at the colon, five characters in. The trailing zero of 0.250 is not counted,
    // so two decimals are reported.
    EXPECT_EQ(scanPlainDecimal(text, text + 7, &v, &decimals), text + 5);
    EXPECT_EQ(v, 0.25);
    EXPECT_EQ(decimals, 2);
    EXPECT_FALSE(convertPlainDecimal(text, text + 7, &v, &decimals));
    const char sign[] = "-x";
    // A sign without digits is no number, and the scan returns null instead of an end position.
    EXPECT_EQ(scanPlainDecimal(sign, sign + 2, &v, &decimals), nullptr);
}

TEST(StringParsers, StringToSeedTable) {
    // A single number fills the first word and leaves the others 0. With colons at least four
    // numbers are needed, an empty field is skipped and a fifth number is ignored. A number too
    // large gives 2 on its own but 1 inside a colon list.
    const struct {
        const char* text;
        int code;
        uint32_t seed[4];
    } cases[] = {
        {"7", 0, {7, 0, 0, 0}},        {"4294967295", 0, {UINT32_MAX, 0, 0, 0}},
        {"1:2:3:4", 0, {1, 2, 3, 4}},  {"1:2:3:4:5", 0, {1, 2, 3, 4}},
        {"1::2:3:4", 0, {1, 2, 3, 4}}, {"4294967295:0:0:4294967295", 0, {UINT32_MAX, 0, 0, UINT32_MAX}},
        {"1:2:3", 1, {0, 0, 0, 0}},    {"1:2:3:", 1, {0, 0, 0, 0}},
        {"1:x:3:4", 1, {0, 0, 0, 0}},  {"1:2:3:4294967296", 1, {0, 0, 0, 0}},
        {"1:2:-3:4", 1, {0, 0, 0, 0}}, {"4294967296", 2, {0, 0, 0, 0}},
        {"-1", 1, {0, 0, 0, 0}},       {"", 1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        // Unlike the parsers above, a failure overwrites the output: all four words must turn from
        // 9 to 0.
        uint32_t seed[4] = {9, 9, 9, 9};
        EXPECT_EQ(stringToSeed(c.text, seed), c.code) << '"' << c.text << '"';
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(seed[i], c.seed[i]) << '"' << c.text << "\" word " << i;
    }
}

TEST(StringParsers, IsNumValidTable) {
    // The check also admits the beginning of a number, such as an empty text, a lone minus or 1e,
    // so a yes does not mean that the text converts: stringToDouble refuses the minus. Lengths are
    // limited too: ten digits pass as unsigned and eleven do not, and in a seed that limit applies
    // to each field separately.
    const struct {
        const char* text;
        int kind;
        int valid;
    } cases[] = {
        {"", kNumUnsigned, 1},
        {"", kNumReal, 1},
        {"", kNumSigned, 1},
        {"", kNumDecimal2, 1},
        {"", kNumSeed, 1},
        {"1234567890", kNumUnsigned, 1},
        {"12345678901", kNumUnsigned, 0},
        {"-1", kNumUnsigned, 0},
        {"1.5e-3", kNumReal, 1},
        {"-.", kNumReal, 1},
        {"1e", kNumReal, 1},
        {"-", kNumReal, 1},
        {"+2E+5", kNumReal, 1},
        {"e5", kNumReal, 0},
        {"1.2.3", kNumReal, 0},
        {"1e5.0", kNumReal, 0},
        {"1e5e2", kNumReal, 0},
        {"1-2", kNumReal, 0},
        {"1x", kNumReal, 0},
        {"-123456789", kNumSigned, 1},
        {"-1234567890", kNumSigned, 0},
        {"+5", kNumSigned, 0},
        {"5-", kNumSigned, 0},
        {"12.34", kNumDecimal2, 1},
        {"12.345", kNumDecimal2, 0},
        {"1.2.", kNumDecimal2, 0},
        {"-1.5", kNumDecimal2, 0},
        {".", kNumDecimal2, 1},
        {"1:2:3:4", kNumSeed, 1},
        {"1:2:3:4:", kNumSeed, 0},
        {"1234567890:1", kNumSeed, 1},
        {"12345678901", kNumSeed, 0},
        {"1:12345678901", kNumSeed, 0},
        {"1;2", kNumSeed, 0},
        {"anything", 5, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isNumValid(c.text, c.kind), c.valid) << '"' << c.text << "\" kind " << c.kind;
}

// ---------------------------------------------------------------------------
// NEXUS names

// Reads back one NEXUS token the way a NEXUS reader does: a quoted token ends
// at a single quote ("''" stands for one quote); an unquoted token turns '_'
// into blanks.  closed reports whether a quoted token was terminated.
std::string readNexusToken(const std::string& token, bool* closed) {
    *closed = true;
    std::string out;
    // An unquoted or empty token has nothing to close, so closed keeps the true set above.
    if (token.empty() || token[0] != '\'') {
        for (char c : token)
            out += c == '_' ? ' ' : c;
        return out;
    }
    *closed = false;
    // Starts at 1 to step over the opening quote.
    for (size_t i = 1; i < token.size(); i++) {
        if (token[i] != '\'') {
            out += token[i];
        } else if (i + 1 < token.size() && token[i + 1] == '\'') {
            out += '\'';
            // Skips the second quote of the pair, which would otherwise be taken for the end of
            // the token.
            i++;
        } else {
            *closed = i + 1 == token.size();
            // The token ends here, and closed is true only if this quote was the last character;
            // text after it counts as an error.
            break;
        }
    }
    // Also reached when the loop runs out without a closing quote, with closed still false.
    return out;
}

TEST(NexusizeString, QuotesNamesWithSpecialCharactersAndOtherwiseUsesUnderscores) {
    // Blanks alone become underscores without quoting. A name that already has an underscore must
    // be quoted, because a reader would turn it into a blank. Inside quotes blanks stay as they
    // are and each quote is doubled, so a name of two quotes becomes six.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Homo", "Homo"},
        {"Homo sapiens", "Homo_sapiens"},
        {"Homo  sapiens ", "Homo__sapiens_"},
        {"Homo_sapiens", "'Homo_sapiens'"},
        {"O'Brien x", "'O''Brien x'"},
        {"''", "''''''"},
        {"a b(c)", "'a b(c)'"},
        {"taxon.1#2!?&|", "taxon.1#2!?&|"},
        {"", ""},
    };
    char buf[64];
    for (const auto& c : cases)
        EXPECT_STREQ(nexusizeString(c.name, buf, sizeof buf), c.expected) << c.name;
}

TEST(NexusizeString, EverySpecialCharacterForcesQuotes) {
    const std::string special = "()[]{}/\\,;:=*'\"`+-_<>";
    // Guards the literal above, where a mistake in escaping would silently drop a character from
    // the test.
    ASSERT_EQ(special.size(), 21u);
    char buf[32];
    for (char c : special) {
        std::string name = std::string("a") + c + "b";
        // The single quote is the one special character that is doubled as well as enclosed.
        std::string expected = c == '\'' ? "'a''b'" : "'" + name + "'";
        nexusizeString(name.c_str(), buf, sizeof buf);
        EXPECT_EQ(std::string(buf), expected) << "special " << c;
    }
}

TEST(NexusizeString, WorksInPlace) {
    char buf[32] = "it's a name";
    // The result grows from 11 characters to 14 within the same buffer, so a plain forward copy
    // would overwrite characters it had yet to read.
    EXPECT_EQ(nexusizeString(buf, buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "'it''s a name'");
    char plain[32] = "two words";
    nexusizeString(plain, plain, sizeof plain);
    EXPECT_STREQ(plain, "two_words");
}

TEST(NexusizeString, TruncatedOutputStaysOneClosedToken) {
    // For every destination size, the output fits, is terminated, and a
    // quoted output reads back as a closed token that is a prefix of the name
    // (a doubled quote is never split).
    const char* names[] = {"ab'cd'ef gh", "a-b c_d", "x''y", "plain words here", "Homo_sapiens"};
    for (const char* name : names) {
        for (size_t size = 1; size <= 24; size++) {
            // One byte more than the function is told about; its '#' must survive.
            std::vector<char> buf(size + 1, '#');
            nexusizeString(name, buf.data(), size);
            EXPECT_EQ(buf[size], '#') << name << " size " << size; // nothing past the destination
            std::string out(buf.data());
            ASSERT_LT(out.size(), size) << name << " size " << size;
            bool closed = false;
            std::string back = readNexusToken(out, &closed);
            // This rules out a lone opening quote at size 2, where only one character fits beside
            // the terminator.
            EXPECT_TRUE(closed) << name << " size " << size << ": " << out;
            EXPECT_EQ(std::string(name).substr(0, back.size()), back)
                << name << " size " << size << ": " << out;
        }
    }
    char small[8];
    EXPECT_STREQ(nexusizeString("Homo sapiens", small, 5), "Homo");
    // Five characters fit beside the terminator and the quotes take two, leaving abc. The
    // underscore lies beyond the cut but still forces the quotes.
    EXPECT_STREQ(nexusizeString("abcdefg_", small, 6), "'abc'");
    // Keeping the doubled quote as well would need seven bytes, so the text ends before it.
    EXPECT_STREQ(nexusizeString("ab'cd", small, 6), "'ab'");
}

TEST(NexusizeString, SizeZeroWritesNothing) {
    char buf[4] = "xyz";
    // The three names need an underscore, quotes and no change respectively, so each kind of
    // output is tried with size 0.
    nexusizeString("a b", buf, 0);
    nexusizeString("a_b", buf, 0);
    nexusizeString("ab", buf, 0);
    EXPECT_STREQ(buf, "xyz");
}

// ---------------------------------------------------------------------------
// Number formatting

struct RealCase {
    double x;
    // A width of 0 sets no limit. minDec and maxDec bound the decimals of the fixed form; the
    // failure message prints these fields as S, W, m, n and R.
    int sig, width, minDec, maxDec, signRoom;
    const char* expected;
};

TEST(FormatRealValueForOutput, Table) {
    // Take -1234.56789 with width 8: three decimals give -1234.568, nine characters, so the
    // decimals drop to the minimum of one and -1234.6 fits. For 1.5e12 with width 6, even 1.5e+12
    // is one character too long, which leaves 2.e+12.
    const RealCase cases[] = {
        // %g form wins when it shows more decimals than the minimum; m = 0 strips its zeros.
        {3.14159265, 4, 0, 0, 6, 0, "3.142"},
        {2.5, 4, 0, 0, 6, 0, "2.5"},
        // ... and the maximum decimals rewrite it in fixed form, or 0 drops the decimals.
        {3.14159265, 4, 0, 0, 2, 0, "3.14"},
        {3.14159265, 4, 0, 0, 0, 0, "3"},
        // Fixed form when %g needs an exponent.
        {1234.5, 3, 0, 1, 4, 0, "1234.5000"},
        // A width limit lowers the fixed decimals to the minimum.
        {-1234.56789, 5, 8, 1, 3, 0, "-1234.6"},
        {1.5e-9, 3, 8, 2, 4, 0, "0.00"},
        // Too wide for fixed: the exponent form shrinks until it fits.
        {1.5e12, 3, 8, 2, 4, 0, "1.50e+12"},
        {1.5e12, 3, 6, 2, 4, 0, "2.e+12"},
        // Room for a sign keeps a decimal that would otherwise go.
        {1.26, 2, 10, 1, 2, 0, "1.3"},
        {1.26, 2, 10, 1, 2, 1, "1.26"},
    };
    for (const RealCase& c : cases) {
        char buf[64];
        int len =
            formatRealValueForOutput(c.x, c.sig, c.width, c.minDec, c.maxDec, c.signRoom, buf, sizeof buf);
        EXPECT_STREQ(buf, c.expected) << c.x << " S=" << c.sig << " W=" << c.width << " m=" << c.minDec
                                      << " n=" << c.maxDec << " R=" << c.signRoom;
        EXPECT_EQ(len, static_cast<int>(std::strlen(c.expected)));
        // A measuring call gives the same length and writes nothing.
        EXPECT_EQ(formatRealValueForOutput(c.x, c.sig, c.width, c.minDec, c.maxDec, c.signRoom, nullptr, 0),
                  len);
    }
}

TEST(FormatRealValueForOutput, SmallDestinationIsCutAndTerminated) {
    char buf[5] = "####";
    // The return value is the length actually written, 4, and not the 9 characters of the full
    // 1234.5000.
    EXPECT_EQ(formatRealValueForOutput(1234.5, 3, 0, 1, 4, 0, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "1234");
    char untouched[3] = "ab";
    // A size of 0 with a real destination returns 0; only a null destination asks for the full
    // length.
    EXPECT_EQ(formatRealValueForOutput(1234.5, 3, 0, 1, 4, 0, untouched, 0), 0);
    EXPECT_STREQ(untouched, "ab");
}

TEST(NumberTexts, DoubleToString) {
    // Zero decimals means as many as the value needs, so 2.5 stays 2.5 instead of being rounded.
    // Tiny values take the exponent form whatever number of decimals is asked for, and zero itself
    // is written as a plain 0.
    const struct {
        double x;
        int decimals;
        const char* expected;
    } cases[] = {
        {0.00005, 0, "5e-05"},     {0.0, 0, "0"},         {-0.00001, 2, "-1e-05"},
        {2.5, 0, "2.5"},           {2.5, 3, "2.500"},     {3.0, 0, "3"},
        {1234.5678, 2, "1234.57"}, {0.0001, 0, "0.0001"}, {-1.125, 0, "-1.125"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(doubleToString(c.x, c.decimals), c.expected) << c.x;
}

TEST(NumberTexts, FormatDecimalValueAndMaxWidth) {
    char buf[32];
    // The input is a whole number of hundredths. Trailing zeros go only after the point, so 1000
    // gives 10 and not 1.
    const std::pair<int, const char*> hundredths[] = {{150, "1.5"},   {100, "1"},      {0, "0"},
                                                      {-25, "-0.25"}, {1234, "12.34"}, {1000, "10"}};
    for (const auto& [v, text] : hundredths)
        EXPECT_STREQ(formatDecimalValue(v, buf, sizeof buf), text) << v;

    EXPECT_STREQ(formatDoubleToMaxWidth(3.14159265, 5, buf, sizeof buf), "3.142");
    // 1e+08 has five characters; one more digit needs a point as well and makes seven, over the
    // limit of 6. A width of 8 has room for 1.23e+08.
    EXPECT_STREQ(formatDoubleToMaxWidth(123456789.0, 6, buf, sizeof buf), "1e+08");
    EXPECT_STREQ(formatDoubleToMaxWidth(123456789.0, 8, buf, sizeof buf), "1.23e+08");
    EXPECT_STREQ(formatDoubleToMaxWidth(0.5, 8, buf, sizeof buf), "0.5");
    char small[8];
    EXPECT_STREQ(formatDoubleToMaxWidth(3.14159265, 0, small, sizeof small), "3.14159");
    EXPECT_STREQ(formatDoubleToMaxWidth(3.14159265, 30, small, 6), "3.142"); // width limited by the buffer
}

TEST(NumberTexts, CountDecimals) {
    // Trailing zeros do not count and an exponent shifts the result: 1.5e-3 is 0.0015, so four
    // places, and 2.5E2 is 250, so none. The answer for 1e-20 is held at 8.
    const std::pair<const char*, int> places[] = {{"1.2500", 2}, {"3.0", 0},   {"3.", 0},     {"12", 0},
                                                  {"0.105", 3},  {"1e-20", 8}, {"1.5e-3", 4}, {"2.5E2", 0},
                                                  {"1e", 0},     {"-0.25", 2}};
    for (const auto& [text, n] : places)
        EXPECT_EQ(countDecimalPlaces(text), n) << text;

    EXPECT_EQ(countEDecimals(1234.5, 6), 4);   // 1.234500e+03
    EXPECT_EQ(countEDecimals(1.0, 3), 0);      // 1.000e+00
    EXPECT_EQ(countEDecimals(0.0625, 8), 2);   // 6.25000000e-02
    EXPECT_EQ(countEDecimals(HUGE_VAL, 5), 5); // "inf" has no exponent
}

TEST(NumberTexts, IntegerTextsAndWidths) {
    char buf[16];
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as one negated int literal.
    EXPECT_STREQ(longToString(-2147483647 - 1, buf, sizeof buf), "-2147483648");
    EXPECT_STREQ(intToString(42, buf, sizeof buf), "42");
    EXPECT_STREQ(uintToString(UINT32_MAX, buf, sizeof buf), "4294967295");
    // Without a destination the text goes to a shared buffer. The next such call overwrites it,
    // even from another of these functions, so a caller must copy the text to keep it.
    char* shared = longToString(-5, nullptr, 0);
    EXPECT_STREQ(shared, "-5");
    EXPECT_EQ(uintToString(17, nullptr, 0), shared); // one shared buffer
    EXPECT_STREQ(shared, "17");
    char tiny[3];
    EXPECT_STREQ(intToString(12345, tiny, sizeof tiny), "12");

    // Zero still takes one digit.
    const std::pair<uint32_t, int> digits[] = {{0, 1}, {9, 1}, {10, 2}, {99999, 5}, {UINT32_MAX, 10}};
    for (const auto& [v, n] : digits)
        EXPECT_EQ(numDigits(v), n) << v;
    // The width includes sign and point: -1.50 is five characters. With no decimals there is no
    // point, so 123.456 takes three.
    EXPECT_EQ(numDigitsFlt(-1.5, 2), 5);
    EXPECT_EQ(numDigitsFlt(123.456, 0), 3);
}

// ---------------------------------------------------------------------------
// Copying, comparing, editing

TEST(StringCopy, StrcpyNTruncatesAndTerminates) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // The size counts the terminator, so abcd needs five bytes; the return value 1 reports the
    // cut.
    EXPECT_EQ(strcpy_n(buf, "abcd", 4), 1);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(buf[4], '#');
    EXPECT_EQ(strcpy_n(buf, "abc", 4), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(strcpy_n(buf, "", 4), 0);
    EXPECT_STREQ(buf, "");
    buf[0] = 'q';
    // Size 0 leaves the buffer alone and reports no cut, whereas size 1 writes just the terminator
    // and does report one.
    EXPECT_EQ(strcpy_n(buf, "abc", 0), 0);
    EXPECT_EQ(buf[0], 'q');
    EXPECT_EQ(strcpy_n(buf, "abc", 1), 1);
    EXPECT_STREQ(buf, "");
}

TEST(StringCopy, OverlayCloneAndPascalTexts) {
    char buf[8] = "xxxxxxx";
    // Writes only the characters and no terminator, so the rest of the old text stays visible.
    overlayString(buf, "ab");
    EXPECT_STREQ(buf, "abxxxxx");

    EXPECT_EQ(cloneString(nullptr), nullptr);
    // The copy belongs to the caller, who frees it with deallocBlock.
    char* copy = cloneString("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    deallocBlock(copy);

    // A Pascal text is a length byte followed by at most 255 characters; the C form needs as many
    // bytes because of its terminator.
    unsigned char p[256];
    char c[256];
    convertCStringToPascal("hello", p);
    EXPECT_EQ(p[0], 5);
    EXPECT_STREQ(convertPascalStringToC(p, c), "hello");
    unsigned char q[256];
    copyPascalString(p, q);
    // Six bytes cover the length byte and the five letters.
    EXPECT_EQ(std::memcmp(p, q, 6), 0);
    std::string longText(300, 'z');
    convertCStringToPascal(longText.c_str(), p);
    EXPECT_EQ(p[0], 255); // cut to what one length byte can say
    EXPECT_EQ(std::strlen(convertPascalStringToC(p, c)), 255u);
}

TEST(StringCompare, CaseAndAbbreviations) {
    EXPECT_EQ(stringCompare("ABC", "abc", 0), 0);
    // With case counted, 'A' (65) sorts before 'a' (97).
    EXPECT_EQ(stringCompare("ABC", "abc", 1), -1);
    EXPECT_EQ(stringCompare("abd", "ABC", 0x100), 1); // only the low byte of the flag counts
    EXPECT_EQ(stringCompare("ab", "abc", 1), -1);
    EXPECT_EQ(stringCompare("\xE9", "a", 1), 1); // bytes compare unsigned

    // The word must be a beginning of the name, ignoring case, and at least min characters long. A
    // minimum of 0 allows no abbreviation, so the whole name is required.
    const struct {
        const char* word;
        const char* name;
        uint32_t min;
        bool match;
    } cases[] = {
        {"hs", "hsearch", 2, true},        {"hs", "hsearch", 3, false},
        {"HSEARCH", "hsearch", 0, true},   {"hsearc", "hsearch", 0, false},
        {"hsearchx", "hsearch", 1, false}, {"hx", "hsearch", 1, false},
        {"", "hsearch", 0, false},         {"", "", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substringMatches(c.word, c.name, c.min), c.match)
            << c.word << " / " << c.name << " / " << c.min;

    EXPECT_EQ(charPos("abcB", 'B', 1), 3);
    // Ignoring case finds the 'b' at position 1 before the 'B' at position 3.
    EXPECT_EQ(charPos("abcB", 'B', 0), 1);
    EXPECT_EQ(charPos("abc", 'z', 0), -1);
    // The terminator is not part of the search, unlike with strchr.
    EXPECT_EQ(charPos("abc", '\0', 1), -1);
}

TEST(StringEdit, InPlaceEditsTable) {
    auto edit = [](const char* in, char* (*fxn)(char*)) {
        // The edit functions write into their argument, so the literal is copied here first. The
        // buffer is reused by the next call, which is why the result leaves as a std::string.
        static char buf[64];
        strcpy_n(buf, in, sizeof buf);
        return std::string(fxn(buf));
    };
    EXPECT_EQ(edit("2.500", stripTrailingZeros), "2.5");
    EXPECT_EQ(edit("3.000", stripTrailingZeros), "3");
    // Without a decimal point the zeros are part of the value and must stay.
    EXPECT_EQ(edit("300", stripTrailingZeros), "300");
    // The final zero here belongs to the exponent; removing it would turn 10 into 1.
    EXPECT_EQ(edit("1.0e+10", stripTrailingZeros), "1.0e+10");
    EXPECT_EQ(edit("aBc1", stringToUpper), "ABC1");
    EXPECT_EQ(edit("aBc1", stringToLower), "abc1");

    char buf[32] = " \t a b \t ";
    EXPECT_STREQ(stripBlanks(buf, 0), "a b");
    strcpy_n(buf, " \t a b \t ", sizeof buf);
    // Flag 1 strips only the end, while flag 0 strips both ends; blanks between characters stay in
    // either case.
    EXPECT_STREQ(stripBlanks(buf, 1), " \t a b");
    strcpy_n(buf, "  ", sizeof buf);
    EXPECT_STREQ(stripBlanks(buf, 0), "");
    strcpy_n(buf, "a-b,c-d", sizeof buf);
    EXPECT_STREQ(stripChars(buf, "-,"), "abcd");
    strcpy_n(buf, "a b c", sizeof buf);
    EXPECT_STREQ(replaceCharInString(buf, ' ', '_'), "a_b_c");
}

TEST(StringSearch, WhitespaceDigitsPlurals) {
    const char* after = nullptr;
    EXPECT_EQ(firstNonWhitespaceChar(" \t\nx;", &after), 'x');
    // The second argument receives the position just after the character returned, so scanning can
    // go on from there.
    EXPECT_STREQ(after, ";");
    EXPECT_EQ(firstNonWhitespaceChar("\r x", &after), '\r'); // carriage returns are not skipped
    const char* empty = " \t";
    EXPECT_EQ(firstNonWhitespaceChar(empty, &after), '\0');
    EXPECT_EQ(after, empty + 2); // at the terminator, never past it

    EXPECT_TRUE(isAllDigit("0123"));
    // An empty text passes, so a caller that needs at least one digit has to check for that
    // itself.
    EXPECT_TRUE(isAllDigit(""));
    EXPECT_FALSE(isAllDigit("12a"));
    EXPECT_FALSE(isAllDigit("\xB2")); // a high-bit character is never a digit

    EXPECT_STREQ(pluralize(1), "");
    EXPECT_STREQ(pluralize(0), "s");
    EXPECT_STREQ(pluralize(2), "s");
}

} // namespace
