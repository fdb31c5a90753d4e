/*
 * Supplies text handling on plain char buffers: copying and comparing, in-place edits, number
 * formatting, number parsing, NEXUS quoting and length-prefixed strings. The integer parsers
 * funnel into parseSigned and parseUnsigned, which separate malformed from out-of-range input,
 * while reals try an exact fast path before strtod. Formatters write to the caller's buffer or to
 * one of two static buffers, so a result held in a static buffer lasts only until the next call
 * that uses it. Sizes passed in count the terminator, and the in-place editors never lengthen
 * their text.
 */
#include "zek/base/strings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zek/base/memory.h"

namespace {

// Two results held here at once are the same text, so a caller needing both must pass its own
// buffer for one of them.
char g_intText[32];  // shared by longToString, intToString, uintToString
char g_realText[64]; // doubleToString

// Character classes of the POSIX locale, independent of the process locale.
inline bool isDigitC(char c) {
    return c >= '0' && c <= '9';
}
inline char toUpperC(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char toLowerC(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
// The range '\t' to '\r' takes in newline, vertical tab and form feed, which gives the blanks
// strtoull skips in the C locale; parseUnsigned relies on that to find the sign.
inline bool isSpaceC(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool hasExponent(const char* text) {
    return std::strpbrk(text, "eE") != nullptr;
}

// Number of characters after the '.' of text (0 without a '.').
int charsAfterPoint(const char* text) {
    const char* p = std::strchr(text, '.');
    return p == nullptr ? 0 : static_cast<int>(std::strlen(p + 1));
}

// Position (from 1 after the '.') of the last non-zero digit after the '.' of
// a text without exponent; 0 without a '.'.
int significantDecimals(const char* text) {
    const char* p = std::strchr(text, '.');
    if (p == nullptr) return 0;
    int last = 0;
    // "1.0500" gives 2: the 5 in second place is the last non-zero digit, and the zeros after it
    // do not count.
    for (int i = 1; isDigitC(p[i]); i++)
        if (p[i] != '0') last = i;
    return last;
}

// Reads a signed base-10 integer the way strtol does and checks it against
// [lo, hi].  Result codes as the parsers'.
int parseSigned(const char* text, long long lo, long long hi, long long* out) {
    if (text == nullptr) return kParseMalformed;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    // Tested before the range, so "99999999999x" is malformed, not out of range. An empty text
    // also ends here because strtoll then leaves end at text. Leading blanks pass, trailing ones
    // do not.
    if (end == text || *end != '\0') return kParseMalformed;
    if (errno == ERANGE || v < lo || v > hi) return kParseOutOfRange;
    *out = v;
    return kParseOK;
}

// Reads an unsigned base-10 integer the way strtoul does, but a negative
// number is out of range instead of wrapping (only "-0" survives).
int parseUnsigned(const char* text, uint32_t* out) {
    if (text == nullptr) return kParseMalformed;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') return kParseMalformed;
    const char* p = text;
    while (isSpaceC(*p))
        p++;
    // strtoull accepts a minus sign and negates in unsigned arithmetic, so "-1" would come back as
    // a huge positive number. The sign therefore has to be looked up in the text itself.
    if (*p == '-') {
        if (errno == ERANGE || v != 0) return kParseOutOfRange;
        v = 0; // "-0"
    }
    if (errno == ERANGE || v > UINT32_MAX) return kParseOutOfRange;
    *out = static_cast<uint32_t>(v);
    return kParseOK;
}

// A text written with a printf format into a fixed buffer (cut to N-1
// characters when longer).
template <size_t N> struct Text {
    char s[N];
    int fullLength; // length of the uncut text, as snprintf reports it
    template <typename... Args> explicit Text(const char* format, Args... args) {
        fullLength = std::snprintf(s, N, format, args...);
    }
    size_t len() const { return std::strlen(s); }
};

// Reads the len characters at p, which must all be digits, as one unsigned
// 32-bit number.
bool parseDigitRun(const char* p, size_t len, uint32_t* out) {
    // Checking the digits first keeps out the blanks and signs that strtoull would accept at the
    // start.
    for (size_t i = 0; i < len; i++)
        if (!isDigitC(p[i])) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(p, &end, 10);
    // The conversion stops by itself at the ':' or terminator behind the run; ending anywhere but
    // p + len means the run was not delimited there.
    if (end != p + len || errno == ERANGE || v > UINT32_MAX) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// The underscore is in this set because an unquoted one stands for a blank in the output of
// nexusizeString, so a name with a real underscore must be quoted. The blank is absent since it is
// tested separately.
constexpr const char kNexusSpecial[] = "()[]{}/\\,;:=*'\"`+-_<>";

} // namespace

// ---------------------------------------------------------------------------
// Copying, comparing, searching

int strcpy_n(char* dst, const char* src, size_t size) {
    if (size == 0) return 0;
    size_t len = std::strlen(src);
    int truncated = 0;
    if (len > size - 1) {
        len = size - 1;
        truncated = 1;
    }
    // memmove lets dst and src overlap, as when a text is shifted within its own buffer.
    std::memmove(dst, src, len);
    dst[len] = '\0';
    return truncated;
}

// Copies the characters without the terminator, so whatever dst holds beyond them stays: "XY" laid
// over "abcd" gives "XYcd". dst must already have room for them.
char* overlayString(char* dst, const char* src) {
    std::memmove(dst, src, std::strlen(src));
    return dst;
}

char* cloneString(const char* text) {
    if (text == nullptr) return nullptr;
    size_t len = std::strlen(text);
    // allocBlock takes a 32-bit size, and len + 1 has to fit in it without being cut.
    if (len >= UINT32_MAX) return nullptr;
    auto* copy = static_cast<char*>(allocBlock(static_cast<uint32_t>(len + 1)));
    if (copy != nullptr) std::memcpy(copy, text, len + 1);
    return copy;
}

int stringCompare(const char* a, const char* b, int caseSensitive) {
    // Only the low byte of the flag counts, so 256 means ignore case. charPos and stripBlanks read
    // their flags the same way.
    bool exact = (caseSensitive & 0xFF) != 0;
    for (;; a++, b++) {
        // Going through unsigned char orders bytes above 127 after the ASCII ones, whether or not
        // plain char is signed.
        unsigned char ca = static_cast<unsigned char>(exact ? *a : toLowerC(*a));
        unsigned char cb = static_cast<unsigned char>(exact ? *b : toLowerC(*b));
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Tells whether word is an abbreviation of name, ignoring case, with at least minLen characters;
// minLen 0 demands the full name. For name "matrix" and minLen 3, "mat" passes but "ma" and
// "matrixx" fail. A minLen above the length of name can never be met.
bool substringMatches(const char* word, const char* name, uint32_t minLen) {
    size_t wlen = std::strlen(word);
    size_t nlen = std::strlen(name);
    size_t need = minLen == 0 ? nlen : minLen;
    if (wlen < need || wlen > nlen) return false;
    for (size_t i = 0; i < wlen; i++)
        if (toLowerC(word[i]) != toLowerC(name[i])) return false;
    return true;
}

int charPos(const char* text, int c, int caseSensitive) {
    char want = static_cast<char>(c);
    bool exact = (caseSensitive & 0xFF) != 0;
    if (!exact) want = toUpperC(want);
    for (int i = 0; text[i] != '\0'; i++) {
        char t = exact ? text[i] : toUpperC(text[i]);
        if (t == want) return i;
    }
    return -1;
}

char firstNonWhitespaceChar(const char* text, const char** after) {
    while (*text == ' ' || *text == '\t' || *text == '\n')
        text++;
    char c = *text;
    // At the end of the text *after stays on the terminator, so repeated calls keep returning '\0'
    // instead of running past it.
    if (after != nullptr) *after = c == '\0' ? text : text + 1;
    return c;
}

// An empty text counts as all digits, which is why stringToUInt and stringToSeed test for it
// separately.
bool isAllDigit(const char* text) {
    for (; *text != '\0'; text++)
        if (!isDigitC(*text)) return false;
    return true;
}

const char* pluralize(long long count) {
    return count == 1 ? "" : "s";
}

// ---------------------------------------------------------------------------
// In-place editing

char* stringToUpper(char* text) {
    for (char* p = text; *p != '\0'; p++)
        *p = toUpperC(*p);
    return text;
}

char* stringToLower(char* text) {
    for (char* p = text; *p != '\0'; p++)
        *p = toLowerC(*p);
    return text;
}

char* stripChars(char* text, const char* set) {
    char* out = text;
    // out never gets ahead of p, so kept characters can be written over the same buffer while it
    // is read.
    for (const char* p = text; *p != '\0'; p++)
        if (std::strchr(set, *p) == nullptr) *out++ = *p;
    *out = '\0';
    return text;
}

char* replaceCharInString(char* text, char oldChar, char newChar) {
    if (oldChar == '\0') return text;
    for (char* p = text; *p != '\0'; p++)
        if (*p == oldChar) *p = newChar;
    return text;
}

char* stripTrailingZeros(char* text) {
    // An exponent form ("1.0e+10") would lose digits of its exponent.
    if (std::strchr(text, '.') == nullptr || hasExponent(text)) return text;
    // "12.500" becomes "12.5" and "3.000" becomes "3". The point found above stops the loop, so
    // zeros of the whole part survive.
    size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == '0')
        len--;
    if (len > 0 && text[len - 1] == '.') len--;
    text[len] = '\0';
    return text;
}

char* stripBlanks(char* text, int keepLeading) {
    size_t len = std::strlen(text);
    // Trailing blanks go first, so an all-blank text is already empty when the leading ones are
    // counted, and len - lead cannot go below zero.
    while (len > 0 && (text[len - 1] == ' ' || text[len - 1] == '\t'))
        len--;
    text[len] = '\0';
    if ((keepLeading & 0xFF) == 0) {
        size_t lead = 0;
        while (text[lead] == ' ' || text[lead] == '\t')
            lead++;
        if (lead > 0) std::memmove(text, text + lead, len - lead + 1);
    }
    return text;
}

// ---------------------------------------------------------------------------
// Integers and reals to text

char* longToString(int32_t value, char* buf, size_t size) {
    // The size is replaced together with the buffer, so a caller passing null need not give a
    // meaningful size.
    if (buf == nullptr) {
        buf = g_intText;
        size = sizeof g_intText;
    }
    if (size > 0) std::snprintf(buf, size, "%ld", static_cast<long>(value));
    return buf;
}

char* intToString(int32_t value, char* buf, size_t size) {
    return longToString(value, buf, size);
}

char* uintToString(uint32_t value, char* buf, size_t size) {
    if (buf == nullptr) {
        buf = g_intText;
        size = sizeof g_intText;
    }
    if (size > 0) std::snprintf(buf, size, "%u", value);
    return buf;
}

int numDigits(uint32_t value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        n++;
    }
    return n;
}

int numDigitsFlt(double x, int decimals) {
    // With a null buffer of size 0 snprintf only measures. The result counts sign and point too:
    // -1.5 with 2 decimals is "-1.50", so 5.
    return std::snprintf(nullptr, 0, "%.*f", decimals, x);
}

char* doubleToString(double x, int decimals) {
    // Such small values would show few or no significant digits in fixed notation, so they get
    // three significant digits whatever decimals says. Zero takes this branch too and prints as
    // "0".
    if (std::fabs(x) < 0.0001)
        std::snprintf(g_realText, sizeof g_realText, "%.3g", x);
    else if (decimals != 0)
        std::snprintf(g_realText, sizeof g_realText, "%.*f", decimals, x);
    else {
        std::snprintf(g_realText, sizeof g_realText, "%.6f", x);
        stripTrailingZeros(g_realText);
    }
    return g_realText;
}

char* formatDecimalValue(int hundredths, char* buf, size_t size) {
    if (size == 0) return buf;
    // 1250 prints as "12.50" and is trimmed to "12.5"; 1200 ends as "12" and 5 as "0.05".
    std::snprintf(buf, size, "%.2f", hundredths / 100.0);
    return stripTrailingZeros(buf);
}

char* formatDoubleToMaxWidth(double x, int width, char* buf, size_t size) {
    if (size == 0) return buf;
    size_t limit = size - 1;
    size_t w = (width <= 0 || static_cast<size_t>(width) > limit) ? limit : static_cast<size_t>(width);
    int prec = static_cast<int>(std::min<size_t>(w, 1000)) - 1;
    if (prec < 0) prec = 0;
    int len = std::snprintf(buf, size, "%.*g", prec, x);
    // snprintf reports the uncut length even when buf is too small, so the test sees the real
    // width. For -3.14159265 and width 6, precision 5 gives "-3.1416" (7 characters) and precision
    // 4 gives "-3.142", which fits. If precision 0 is still too wide, the text stays wider than
    // asked.
    while (len > static_cast<int>(w) && prec > 0) {
        prec--;
        len = std::snprintf(buf, size, "%.*g", prec, x);
    }
    return buf;
}

// Picks between a fixed text A and a significant-digit text G. G wins if it has no exponent and
// shows more than m decimals; otherwise A is used if it fits W with at least m decimals; failing
// both, G is shortened in exponent form. With sigDigits 4, maxWidth 8, minDecimals 2 and
// maxDecimals 8, 3.14159265 gives "3.142", 12345.678 gives "12345.68" and 1234567.8 gives
// "1.23e+06".
int formatRealValueForOutput(double x, int sigDigits, int maxWidth, int minDecimals, int maxDecimals,
                             int signRoom, char* dst, size_t dstSize) {
    const int S = sigDigits;
    const int W = maxWidth;
    const int n = maxDecimals;
    int m = minDecimals;
    // One column is set aside for a sign, either because x is negative or because the caller asks
    // for the room.
    const int s = (x < 0 || (signRoom & 0xFF) != 0) ? 1 : 0;
    int P = S;
    if (S == 0) {
        P = 7;
        if (m == 0) m = 6;
    }
    const int M = std::max(S, m);
    int F = M + m + 1;
    if (n != 0 && n < F) F = n;

    using Buf = Text<256>;
    Buf A("%.*f", F, x);
    // The long form of A is kept only when it is no wider than the wanted digits or the field
    // allow; otherwise it is printed again with D decimals. In the first example "3.1415927" has 9
    // characters against min(5, 8), so A becomes "3.14".
    if (W != 0 && std::min(s + M + 1, W) < static_cast<int>(A.len())) {
        int D = (n != 0 && n < m) ? n : m;
        if (charsAfterPoint(A.s) > D) A = Buf("%.*f", D, x);
    }
    // The '#' flag keeps trailing zeros and the point, so the decimals counted below reflect the
    // requested precision and not the value's own digits.
    Buf G("%#.*g", P, x);
    Buf* result;
    if (!hasExponent(G.s) && charsAfterPoint(G.s) > m) {
        result = &G;
        if (m == 0) stripTrailingZeros(G.s);
    } else if ((W == 0 || static_cast<int>(A.len()) <= W) && charsAfterPoint(A.s) >= m) {
        result = &A;
    } else {
        // Lowers the precision until G has an exponent and fits. "1.235e+06" is 9 wide, so P drops
        // from 4 to 3. Stopping at P 0 ends the loop even if the text is still too wide.
        while (P > 0 && (!hasExponent(G.s) || (W != 0 && static_cast<int>(G.len()) > W))) {
            P--;
            G = Buf("%#.*g", P, x);
        }
        result = &G;
    }
    if (!hasExponent(result->s)) {
        if (char* point = std::strchr(result->s, '.')) {
            if (n == 0)
                *point = '\0';
            else if (charsAfterPoint(result->s) > n)
                *result = Buf("%.*f", n, x);
        }
    }
    // A null dst asks only for the length. With a real buffer the return value is the length after
    // any cut, so the two can differ.
    if (dst == nullptr) return static_cast<int>(result->len());
    if (dstSize == 0) return 0;
    strcpy_n(dst, result->s, dstSize);
    return static_cast<int>(std::strlen(dst));
}

int countDecimalPlaces(const char* text) {
    if (hasExponent(text)) {
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(text, &end);
        if (end == text || *end != '\0' || errno == ERANGE) return 0;
        // The exponent shifts the decimals, so the value is printed again: "1.5e-3" becomes
        // "0.0015" and gives 4. If %.14g still chooses an exponent, as for "1e-7", a fixed 8 is
        // returned.
        Text<64> t("%.14g", v);
        if (hasExponent(t.s)) return 8;
        return significantDecimals(t.s);
    }
    return significantDecimals(text);
}

int countEDecimals(double x, int precision) {
    Text<64> t("%.*e", precision, x);
    char* e = std::strpbrk(t.s, "eE");
    // Infinity and NaN print without an exponent, and precision is handed back for them.
    if (e == nullptr) return precision;
    *e = '\0';
    return significantDecimals(t.s);
}

// ---------------------------------------------------------------------------
// Text to numbers

int stringToInt(const char* text, int32_t* value) {
    long long v = 0;
    int rc = parseSigned(text, INT32_MIN, INT32_MAX, &v);
    // The target is written only on success, so a caller's default survives a bad text.
    if (rc == kParseOK) *value = static_cast<int32_t>(v);
    return rc;
}

int stringToLong(const char* text, int32_t* value) {
    return stringToInt(text, value);
}

int convertIntValue(const char* text, const char* /*keyword*/, int32_t* value) {
    return stringToInt(text, value);
}

int convertUintValue(const char* text, const char* /*keyword*/, uint32_t* value) {
    return parseUnsigned(text, value);
}

int stringToUInt(const char* text, uint32_t* value) {
    // Stricter than convertUintValue, which goes straight to parseUnsigned and so accepts leading
    // blanks, a plus sign and "-0".
    if (text == nullptr || *text == '\0' || !isAllDigit(text)) return kParseMalformed;
    return parseUnsigned(text, value);
}

int stringToUByte(const char* text, uint8_t* value) {
    long long v = 0;
    int rc = parseSigned(text, INT32_MIN, INT32_MAX, &v);
    if (rc != kParseOK) return rc;
    if (v < 0 || v > 255) return kParseOutOfRange;
    *value = static_cast<uint8_t>(v);
    return kParseOK;
}

const char* scanPlainDecimal(const char* begin, const char* end, double* value, int* decimals) {
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = begin;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const char* whole = p;
    uint64_t m = 0;
    // Subtracting '0' as unsigned turns characters below '0' into huge numbers, so one comparison
    // rejects everything that is not a digit.
    for (unsigned d; p < end && (d = unsigned(*p) - '0') < 10; ++p)
        m = m * 10 + d;
    long count = long(p - whole);
    int places = 0, lastNonZero = 0;
    if (p < end && *p == '.') {
        const char* fraction = ++p;
        for (unsigned d; p < end && (d = unsigned(*p) - '0') < 10;) {
            m = m * 10 + d;
            ++p;
            // Trailing zeros raise places but not lastNonZero: "-12.50" gives m 1250 and places 2,
            // hence -12.5, with 1 reported as its decimals.
            if (d != 0) lastNonZero = int(p - fraction);
        }
        places = int(p - fraction);
        count += places;
    }
    // m and the power of ten are exact doubles, so one division gives the
    // correctly rounded value, the one strtod gives.
    if (count == 0 || count > 19 || places > 22 || m > (uint64_t(1) << 53)) return nullptr;
    const double v = double(m) / kPow10[places];
    *value = negative ? -v : v;
    if (decimals != nullptr) *decimals = lastNonZero;
    return p;
}

bool convertPlainDecimal(const char* begin, const char* end, double* value, int* decimals) {
    double v;
    int places;
    // The scan may stop early and still succeed, as at the 'e' of "1e5"; only a scan reaching end
    // covers the whole range.
    if (scanPlainDecimal(begin, end, &v, &places) != end) return false;
    *value = v;
    if (decimals != nullptr) *decimals = places;
    return true;
}

int stringToDouble(const char* text, double* value) {
    if (text == nullptr) return kParseMalformed;
    double fast;
    // A miss here does not mean a bad text: exponents, a leading plus or blank and very long digit
    // strings are left to strtod.
    if (convertPlainDecimal(text, text + std::strlen(text), &fast, nullptr)) {
        if (value != nullptr) *value = fast;
        return kParseOK;
    }
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text, &end);
    // Overflow is reported as malformed, not out of range, and spelled-out "inf" or "nan" is
    // refused by the finite test.
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return kParseMalformed;
    if (value != nullptr) *value = v;
    return kParseOK;
}

int stringToSeed(const char* text, uint32_t seed[4]) {
    uint32_t words[4] = {0, 0, 0, 0};
    int rc = kParseMalformed;
    if (text != nullptr && *text != '\0') {
        if (isAllDigit(text)) {
            // A single number fills the first word and leaves the other three 0.
            rc = parseUnsigned(text, &words[0]);
        } else {
            // Pieces between runs of ':'; the first four must be digits only.
            const char* p = text;
            int got = 0;
            rc = kParseOK;
            while (got < 4 && rc == kParseOK) {
                // A run of colons acts as one separator, so "1::2:3:4" equals "1:2:3:4". Whatever
                // follows the fourth piece is not looked at.
                while (*p == ':')
                    p++;
                if (*p == '\0') break;
                const char* end = std::strchr(p, ':');
                size_t len = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
                if (!parseDigitRun(p, len, &words[got])) rc = kParseMalformed;
                got++;
                p += len;
            }
            if (got < 4) rc = kParseMalformed;
        }
    }
    // Words read before a failure are wiped, so seed gets either the full result or four zeros,
    // never a mixture.
    if (rc != kParseOK) std::memset(words, 0, sizeof words);
    std::memcpy(seed, words, sizeof words);
    return rc;
}

// Checks the form of the text, not its value, and accepts unfinished input: an empty text passes
// for each kind, and so does "1e" as a real. A null text or unknown kind also returns 1, so a
// parser must still do the real check.
int isNumValid(const char* text, int kind) {
    if (text == nullptr || kind < 0 || kind > 4) return 1;
    size_t len = std::strlen(text);
    switch (kind) {
    case kNumUnsigned:
        return len <= 10 && isAllDigit(text);
    case kNumReal: {
        bool point = false, exponent = false;
        for (size_t i = 0; i < len; i++) {
            char c = text[i];
            if (isDigitC(c)) continue;
            if (c == '+' || c == '-') {
                // A sign may stand at the start or right after the exponent letter, so "-1e+5"
                // passes and "1-5" does not.
                if (i == 0 || text[i - 1] == 'e' || text[i - 1] == 'E') continue;
                return 0;
            }
            if (c == '.') {
                if (point || exponent) return 0;
                point = true;
                continue;
            }
            if (c == 'e' || c == 'E') {
                if (exponent || i == 0) return 0;
                exponent = true;
                continue;
            }
            return 0;
        }
        return 1;
    }
    case kNumSigned:
        // The minus sign counts towards the 10 characters, which leaves nine digits for a negative
        // number.
        if (len > 10) return 0;
        for (size_t i = 0; i < len; i++)
            if (!isDigitC(text[i]) && !(text[i] == '-' && i == 0)) return 0;
        return 1;
    case kNumDecimal2: {
        const char* point = nullptr;
        for (const char* p = text; *p != '\0'; p++) {
            if (isDigitC(*p)) {
                // p - point is the place after the point, so "1.25" passes and the third decimal
                // of "1.255" is refused.
                if (point != nullptr && p - point > 2) return 0;
            } else if (*p == '.' && point == nullptr) {
                point = p;
            } else {
                return 0;
            }
        }
        return 1;
    }
    case kNumSeed: {
        int colons = 0, digits = 0;
        for (const char* p = text; *p != '\0'; p++) {
            if (isDigitC(*p)) {
                if (++digits > 10) return 0;
            } else if (*p == ':') {
                if (++colons > 3) return 0;
                // The limit of 10 digits applies to each piece, so the count restarts at every
                // colon.
                digits = 0;
            } else {
                return 0;
            }
        }
        return 1;
    }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// NEXUS names

char* nexusizeString(const char* name, char* dst, size_t size) {
    bool quote = std::strpbrk(name, kNexusSpecial) != nullptr;
    bool blank = std::strchr(name, ' ') != nullptr;
    if (!quote && !blank) {
        if (dst != name) strcpy_n(dst, name, size);
        return dst;
    }
    if (size == 0) return dst;
    char copy[2048];
    // Quoting lengthens the text, so writing in place would overwrite characters not yet read. The
    // copy limits an in-place name to 2047 characters. Only identical pointers are caught; other
    // overlaps are the caller's to avoid.
    if (dst == name) {
        strcpy_n(copy, name, sizeof copy);
        name = copy;
    }
    const size_t limit = size - 1; // characters that fit
    size_t out = 0;
    if (!quote) {
        for (; *name != '\0' && out < limit; name++)
            dst[out++] = *name == ' ' ? '_' : *name;
        dst[out] = '\0';
        return dst;
    }
    if (limit < 2) { // not even "''" fits
        dst[0] = '\0';
        return dst;
    }
    // One place stays free for the closing quote; a doubled quote is written
    // whole or not at all, so that the output always reads back as one token.
    const size_t body = limit - 1;
    dst[out++] = '\'';
    for (; *name != '\0'; name++) {
        size_t need = *name == '\'' ? 2 : 1;
        // With size 6 and the name a'b, body is 4: the opening quote, a and the doubled quote fill
        // it, b is dropped, and the closing quote takes the fifth place.
        if (out + need > body) break;
        dst[out++] = *name;
        if (*name == '\'') dst[out++] = '\'';
    }
    dst[out++] = '\'';
    dst[out] = '\0';
    return dst;
}

// ---------------------------------------------------------------------------
// Length-prefixed texts

char* convertPascalStringToC(const unsigned char* ptext, char* dst) {
    // The length is read before the move, so dst may be the same buffer as ptext. dst needs len +
    // 1 bytes.
    size_t len = ptext[0];
    std::memmove(dst, ptext + 1, len);
    dst[len] = '\0';
    return dst;
}

unsigned char* convertCStringToPascal(const char* text, unsigned char* dst) {
    size_t len = std::min<size_t>(std::strlen(text), 255);
    // The characters move up before the length byte is written; in place, the other order would
    // destroy the first character. No terminator is added, and texts over 255 are cut because the
    // length has one byte.
    std::memmove(dst + 1, text, len);
    dst[0] = static_cast<unsigned char>(len);
    return dst;
}

unsigned char* copyPascalString(const unsigned char* src, unsigned char* dst) {
    // The extra 1 carries the length byte along with the characters.
    std::memmove(dst, src, static_cast<size_t>(src[0]) + 1);
    return dst;
}
