/*
 * Reads character and real fields from text records as a Fortran FORMAT string directs, and hands
 * each one back as text. initFormatParser must come first: it checks the whole format, works out
 * the record length needed and resets the state that the readers share in gState. Each
 * formatGetText or formatGetRealText call then uses startField, which gets records through the
 * caller's refill callback and runs the format forward to the next data descriptor. Check and
 * reading share one tokenizer, nextToken, so both split the format alike. Error codes are returned
 * and also kept in gFormatError.
 */
#include "src/common/exchange/fortran_format.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

int gFormatError = 0;
// Record length in characters that the format needs; preflightCheck sets it only when the format
// passes, and refillRecord hands it to the callback.
unsigned gLineLenReq = 0;

namespace {

// Parsing states of a FORMAT string, tried in this order (0 only while reading).
enum Rule {
    kRepeat = 0, // the current data descriptor serves again
    kQ = 1,
    kComma = 2,
    kClose = 3,
    kSlash = 4,
    kBN = 5,
    kBZ = 6,
    // SP and SS must be tried before S. With S first, "SP" would be read as S and then as a P
    // descriptor, which sets the scale factor to 0.
    kSP = 7,
    kSS = 8,
    kS = 9,
    kDollar = 10,
    kColon = 11,
    kTL = 12,
    kTR = 13,
    kT = 14,
    kQuoted = 15,
    kP = 16,
    kX = 17,
    kOpen = 18,
    kL = 19,
    kA = 20,
    kI = 21,
    kO = 22,
    kZ = 23,
    kF = 24,
    kE = 25,
    kEN = 26,
    kD = 27,
    kG = 28,
    kH = 29,
    kOther = 30,
};

// The range tests here and in the next two functions depend on the numbering of Rule: kL to kG
// must stay contiguous, with the real descriptors at its upper end from kF on.
bool isData(int rule) {
    return rule == kRepeat || rule == kQ || (rule >= kL && rule <= kG);
}
bool isRepeatable(int rule) {
    return rule == kRepeat || rule == kOpen || (rule >= kL && rule <= kH);
}
bool isReal(int rule) {
    return rule >= kF && rule <= kG;
}

// The outer parentheses take level 0, so nine groups can be nested inside them.
constexpr int kMaxLevels = 10;

struct Level {
    const char* groupStart; // check: the token's start; reading: after the '('
    long width;             // check only
    long repeat;            // remaining repeat count
    bool slashSeen;         // check only
    bool hasField;          // check only
};

struct Token {
    int rule = kOther;
    // For real descriptors d is the number of decimals. For X, TL, TR, T and H it carries the
    // count or column, and for P the signed scale factor.
    long r = 1, w = 0, d = 0;
    const char* start = nullptr;
};

struct ParserState {
    char* out = nullptr;
    size_t outSize = 0;
    char* record = nullptr;
    unsigned recordLength = 0;
    char* readPos = nullptr;
    FormatRefillFxn refill = nullptr;
    const char* fmtStart = nullptr; // the opening '('
    const char* fmtEnd = nullptr;   // end of the text; after the check, the final ')'
    // Where reading goes on after the final ')': at the repeat count of the last group directly
    // inside the outer parentheses, or just after the opening '(' when there is no group.
    const char* reversion = nullptr;
    const char* pos = nullptr;
    int rule = kOpen;
    int level = 0;
    Level levels[kMaxLevels] = {};
    bool blanksNull = false;
    long scale = 0;
    // r counts the uses left of the current data descriptor, the present one included.
    long r = 1, w = 0, d = 0;
    bool ready = false;
};

// There is one parser state for the whole program, so a new initFormatParser call replaces the
// format being read.
ParserState gState;

// The index is the error code, so entries must keep their places. A nullptr entry makes
// fortranFmtErrStr build a numbered text instead.
constexpr const char* kMessages[] = {
    nullptr,
    nullptr,
    "Bad format specification: first character not '('.",
    "Bad format specification: blank line.",
    "Bad format specification: syntax error.",
    "Bad format specification: unexpected characters after last ')' or parentheses imbalanced.",
    "Bad format specification: too few right parentheses.",
    nullptr,
    "Bad format specification: must have some emiting field inside each () block.",
    "Type mismatch between format field and program expectation.",
    "End-of-file encountered while reading data.",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "Bad format specification: parenthesis nesting too deep (>10).",
    "Bad format specification: W < D in \"D\", \"E\", \"EN\", \"F\", or \"G\" field.",
    "Data syntax error in \"L\" field.",
    "Data syntax error in \"I\" field.",
    "Data syntax error in \"O\" field.",
    "Data syntax error in \"Z\" field.",
    "Data syntax error in real field, exponent overflow.",
    "Data syntax error in real field.",
};

// Every result of the public calls that return a code passes through here, so gFormatError matches
// the value returned, 0 included.
int fail(int code) {
    gFormatError = code;
    return code;
}

// ---- matching one token ------------------------------------------------------------

struct Scanner {
    const char* p;
    const char* end;

    bool atEnd() const { return p >= end; }
    void skipBlanks() {
        // Control characters count as blanks too, so tabs and line ends may stand between tokens.
        // The cast keeps bytes above 127 from comparing as negative and being skipped.
        while (p < end && static_cast<unsigned char>(*p) <= 32)
            p++;
    }
    bool letter(char c) {
        if (p < end && *p == c) {
            p++;
            return true;
        }
        return false;
    }
    // Unsigned digits right here (no blanks): true when there was one.
    bool number(long* v) {
        if (p >= end || *p < '0' || *p > '9') return false;
        long x = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            // Once x has nine significant digits, further ones are consumed but dropped, so the
            // value cannot overflow a 32-bit long: "12345678901" gives 123456789.
            if (x < 100000000) x = x * 10 + (*p - '0');
            p++;
        }
        *v = x;
        return true;
    }
    // An optional repeat count, then the letters.
    bool repeatThen(const char* letters, long* r) {
        skipBlanks();
        if (!number(r)) *r = 1;
        skipBlanks();
        for (const char* l = letters; *l != '\0'; l++)
            if (!letter(*l)) return false;
        return true;
    }
    bool width(long* w) {
        skipBlanks();
        return number(w);
    }
    // ".d", where the point may be left out but the digits may not.
    bool decimals(long* d) {
        // Digits are taken greedily by width, so "F10 2" gives w = 10 and d = 2, while "F102"
        // gives w = 102 and then fails here for want of decimals.
        skipBlanks();
        letter('.');
        return number(d);
    }
    // An optional ".m": accepted and ignored.
    bool optionalMinimum() {
        const char* save = p;
        skipBlanks();
        if (!letter('.')) {
            // Without a '.', the blanks just skipped are given back. With one, digits must follow
            // or the whole descriptor fails to match.
            p = save;
            return true;
        }
        long m;
        return number(&m);
    }
    // An optional "Ee": accepted and ignored (an 'E' without digits too).
    void optionalExponent() {
        if (letter('E')) {
            long e;
            number(&e);
        }
    }
};

// Tries rule at s.p; on success fills t and moves s.p past the token.
bool matchRule(int rule, Scanner& s, Token& t) {
    t.r = 1;
    t.w = 0;
    t.d = 0;
    switch (rule) {
    case kQ:
        s.skipBlanks();
        return s.letter('Q');
    case kComma:
        s.skipBlanks();
        return s.letter(',');
    case kClose:
        s.skipBlanks();
        return s.letter(')');
    case kSlash:
        s.skipBlanks();
        return s.letter('/');
    case kBN:
        s.skipBlanks();
        return s.letter('B') && s.letter('N');
    case kBZ:
        s.skipBlanks();
        return s.letter('B') && s.letter('Z');
    case kSP:
        s.skipBlanks();
        return s.letter('S') && s.letter('P');
    case kSS:
        s.skipBlanks();
        return s.letter('S') && s.letter('S');
    case kS:
        s.skipBlanks();
        return s.letter('S');
    case kDollar:
        s.skipBlanks();
        return s.letter('$');
    case kColon:
        s.skipBlanks();
        return s.letter(':');
    case kTL:
    case kTR:
        s.skipBlanks();
        if (!s.letter('T') || !s.letter(rule == kTL ? 'L' : 'R')) return false;
        if (!s.width(&t.d)) t.d = 1;
        return true;
    case kT:
        s.skipBlanks();
        return s.letter('T') && s.width(&t.d);
    case kQuoted: {
        s.skipBlanks();
        if (s.atEnd() || (*s.p != '\'' && *s.p != '"')) return false;
        const char delim = *s.p++;
        for (;;) {
            if (s.atEnd()) return false;
            if (*s.p == delim) {
                // A doubled delimiter stands for one such character inside the text and does not
                // end it, so 'don''t' is a single token. Text that is never closed does not match.
                if (s.p + 1 < s.end && s.p[1] == delim) {
                    s.p += 2;
                    continue;
                }
                s.p++;
                return true;
            }
            s.p++;
        }
    }
    case kP: {
        s.skipBlanks();
        long k = 0;
        bool negative = false;
        const char* save = s.p;
        // After a sign the digits are required; without one they may be missing and mean 0. "-2P"
        // gives d = -2 and a bare "P" gives d = 0.
        if (s.letter('+') || (negative = s.letter('-'))) {
            if (!s.number(&k)) return false;
        } else {
            s.p = save;
            if (!s.number(&k)) k = 0;
        }
        s.skipBlanks();
        if (!s.letter('P')) return false;
        t.d = negative ? -k : k;
        return true;
    }
    case kX:
        if (!s.repeatThen("X", &t.d)) return false;
        return true;
    case kOpen:
        return s.repeatThen("(", &t.r);
    case kL:
        return s.repeatThen("L", &t.r) && s.width(&t.w);
    case kA:
        if (!s.repeatThen("A", &t.r)) return false;
        // The width of A may be left out, and w is then 0.
        if (!s.width(&t.w)) t.w = 0;
        return true;
    case kI:
    case kO:
    case kZ:
        return s.repeatThen(rule == kI   ? "I"
                            : rule == kO ? "O"
                                         : "Z",
                            &t.r) &&
               s.width(&t.w) && s.optionalMinimum();
    case kF:
        return s.repeatThen("F", &t.r) && s.width(&t.w) && s.decimals(&t.d);
    case kE:
    case kEN:
    case kD:
    case kG: {
        // "EN12.3" is tried as E first and fails, because no width follows the E; the next rule
        // then takes it as EN.
        const char* letters = rule == kE ? "E" : rule == kEN ? "EN" : rule == kD ? "D" : "G";
        if (!s.repeatThen(letters, &t.r) || !s.width(&t.w) || !s.decimals(&t.d)) return false;
        s.optionalExponent();
        return true;
    }
    case kH: {
        // The count before H is the length of the text, and at least one character must remain
        // behind it, since a ')' still has to come. "3Habc)" matches with 4 characters left after
        // the H; "4Habc)" does not.
        if (!s.repeatThen("H", &t.d)) return false;
        // The n characters of the text.
        if (s.end - s.p <= t.d) return false;
        s.p += t.d;
        return true;
    }
    default:
        return false;
    }
}

// The first rule from 1 on that matches at pos; kOther when none does.
Token nextToken(const char* pos, const char* end, const char** after) {
    Token t;
    for (int rule = kQ; rule < kOther; rule++) {
        // A fresh scanner for each rule means that a rule failing halfway leaves no trace in the
        // position the next one starts from.
        Scanner s{pos, end};
        Token candidate;
        candidate.start = pos;
        if (matchRule(rule, s, candidate)) {
            candidate.rule = rule;
            *after = s.p;
            return candidate;
        }
    }
    t.rule = kOther;
    t.start = pos;
    *after = pos;
    return t;
}

// ---- the check ----------------------------------------------------------------------

int preflightCheck(const char* text, size_t length) {
    const char* end = text + length;
    const char* p = text;
    while (p < end && static_cast<unsigned char>(*p) <= 32)
        p++;
    if (p >= end || *p != '(') return 2;
    gState.fmtStart = p;
    const char* pos = p + 1;
    if (pos >= end) return 6;

    Level levels[kMaxLevels] = {};
    int level = 0;
    levels[0] = {p, 0, 1, false, false};
    gState.reversion = pos;
    long widest = 0;
    // The column reached is the sum over all open levels, because each level counts only the
    // characters since its own '('.
    auto running = [&](int upTo) {
        long sum = 0;
        for (int i = 0; i <= upTo; i++)
            sum += levels[i].width;
        return sum;
    };
    for (;;) {
        if (pos >= end) return 6;
        const char* after = nullptr;
        Token t = nextToken(pos, end, &after);
        if (t.rule == kOther) return 4;
        Level& L = levels[level];
        // Real fields need w of at least d, so F5.7 is refused with code 16.
        if (isReal(t.rule) && t.w < t.d) return 16;
        if (isData(t.rule)) {
            L.hasField = true;
            if (t.rule != kQ) L.width += t.r * t.w;
        } else if (t.rule == kOpen) {
            if (level + 1 >= kMaxLevels) return 15;
            // The group starts where its token began (before its repeat count).
            const char* start = t.start;
            while (start < end && static_cast<unsigned char>(*start) <= 32)
                start++;
            levels[++level] = {start, 0, t.r, false, false};
        } else if (t.rule == kClose) {
            // Each group needs a data descriptor of its own or in a nested group. Reading relies
            // on this: without one, advanceToData could go round the reverted part of the format
            // without ever returning a field.
            if (!L.hasField) return 8;
            if (level > 0) {
                Level& parent = levels[level - 1];
                // Each closing group overwrites this. Inner groups close before the ones around
                // them, so what remains at the final ')' is the last group at the first nesting
                // level.
                gState.reversion = L.groupStart;
                parent.slashSeen = L.slashSeen;
                parent.width += (L.slashSeen ? 1 : L.repeat) * L.width;
                parent.hasField = true;
                L.width = 0;
                level--;
                widest = std::max(widest, running(level));
            } else {
                // Only blanks and control characters may follow the final ')'.
                for (const char* q = after; q < end; q++)
                    if (static_cast<unsigned char>(*q) > 32) return 5;
                if (!L.slashSeen) L.width *= L.repeat;
                widest = std::max(widest, L.width);
                gState.fmtEnd = after - 1;
                gLineLenReq = unsigned(std::max(widest, 0L));
                return 0;
            }
        } else if (t.rule == kSlash) {
            // A slash ends the record, so the column reached is kept as a candidate for the
            // longest one and all open levels start again from zero.
            widest = std::max(widest, running(level));
            L.slashSeen = true;
            for (int i = 0; i <= level; i++)
                levels[i].width = 0;
        } else if (t.rule == kTL) {
            // The column is saved before moving left, since later fields may end short of it. In
            // "(A20,TL10,A5)" the width goes 20, 10, 15, and the result is 20.
            widest = std::max(widest, running(level));
            L.width -= t.d;
        } else if (t.rule == kTR || t.rule == kX) {
            // Skipped columns count even when no field follows, because reading moves across them
            // and movePosition refuses a place beyond the record.
            L.width += t.d;
        } else if (t.rule == kT) {
            widest = std::max(widest, running(level));
            L.width = t.d;
        }
        pos = after;
    }
}

// ---- reading ---------------------------------------------------------------------

int refillRecord() {
    char* record = nullptr;
    unsigned length = 0;
    // The callback supplies the record, which is used in place and not copied, so it must stay
    // valid until the next refill. On failure its code goes to the caller and the old record stays
    // current.
    int code = gState.refill(&record, &length, gLineLenReq);
    if (code != 0) return code;
    gState.record = record;
    gState.recordLength = length;
    gState.readPos = record;
    return 0;
}

// The place just behind the last character is allowed, so a skip may end exactly at the end of the
// record. Anything outside gives code 11 and leaves readPos alone.
int movePosition(char* to) {
    if (to < gState.record || to > gState.record + gState.recordLength) return 11;
    gState.readPos = to;
    return 0;
}

// Advances to the next data descriptor, performing the others: 0, or an
// error code.
int advanceToData() {
    for (;;) {
        // A descriptor with a repeat count is returned again before the format moves on. For 3A4
        // the first call reads the token with r = 3, the next two lower it to 2 and 1, and the
        // call after that takes a new token.
        if (isRepeatable(gState.rule) && isData(gState.rule) && gState.r > 1) {
            gState.r--;
            return 0;
        }
        const char* after = nullptr;
        // fmtEnd points at the final ')', and the added 1 lets the tokenizer see it.
        Token t = nextToken(gState.pos, gState.fmtEnd + 1, &after);
        if (t.rule == kOther) return 4;
        gState.pos = after;
        gState.rule = t.rule;
        gState.r = t.r;
        gState.w = t.w;
        gState.d = t.d;
        if (isData(t.rule)) return 0;
        int code = 0;
        switch (t.rule) {
        case kOpen:
            if (gState.level + 1 >= kMaxLevels) return 15;
            gState.level++;
            // Repeating resumes behind the '(', so the count is not read again. Groups nested
            // inside do have their counts read anew on each pass.
            gState.levels[gState.level].groupStart = after;
            gState.levels[gState.level].repeat = t.r;
            break;
        case kClose: {
            Level& L = gState.levels[gState.level];
            if (L.repeat > 1) {
                L.repeat--;
                gState.pos = L.groupStart;
            } else if (gState.level > 0) {
                gState.level--;
            } else {
                // The format is used up but more data is wanted, so a new record is fetched and
                // the format continues at the reversion point. With "(A5,2(F8.2))" the later
                // records are read by 2(F8.2) alone. The level stays 0, and the group is entered
                // again through its own '('.
                if ((code = refillRecord()) != 0) return code;
                gState.pos = gState.reversion;
                // A group met again at reversion counts its repeats anew.
                gState.rule = kComma;
            }
            break;
        }
        case kSlash:
            if ((code = refillRecord()) != 0) return code;
            break;
        case kBN:
            gState.blanksNull = true;
            break;
        case kBZ:
            gState.blanksNull = false;
            break;
        case kP:
            gState.scale = t.d;
            break;
        case kTL:
            code = movePosition(gState.readPos - t.d);
            break;
        case kTR:
        case kX:
            code = movePosition(gState.readPos + t.d);
            break;
        case kT:
            // Columns count from 1, so T1 is the first character of the record and T0 is refused
            // by movePosition.
            code = movePosition(gState.record + t.d - 1);
            break;
        // Commas, sign controls, '$', ':' and literal text take no characters from the record, and
        // preflightCheck adds no width for them either.
        default:
            break;
        }
        if (code != 0) return code;
    }
}

// Common start of a read request: the record, the next data descriptor, its
// kind, and a record holding the whole field.
int startField(bool real) {
    gFormatError = 0;
    if (!gState.ready) return 7;
    // The first record is fetched only when the first field is asked for, not by initFormatParser.
    if (gState.record == nullptr) {
        if (int code = refillRecord(); code != 0) return code;
    }
    if (int code = advanceToData(); code != 0) return code;
    // Text is read only through A and reals only through F, E, EN, D and G. Any other data
    // descriptor gives code 9, and that use of it is spent.
    const bool ok = real ? isReal(gState.rule) : gState.rule == kA;
    if (!ok) return 9;
    const long left = long(gState.record + gState.recordLength - gState.readPos);
    // A field is not split across two records: with 3 characters left and w = 5, those 3 are
    // dropped and the next record is fetched.
    if (left < gState.w) {
        if (int code = refillRecord(); code != 0) return code;
    }
    return 0;
}

// Converts the real field of w characters at field into normalised text.
int convertReal(const char* field, long w, long d) {
    const char* p = field;
    const char* end = field + w;
    while (p < end && static_cast<unsigned char>(*p) <= 32)
        p++;
    std::string intDigits, fracDigits;
    bool negative = false;
    bool point = false;
    bool hasExponent = false;
    long exponent = 0;
    if (p < end) {
        if (*p == '+' || *p == '-') {
            negative = *p == '-';
            p++;
        } else if (!(*p >= '0' && *p <= '9') && *p != '.') {
            return 22;
        }
        // Integer digits.
        while (p < end) {
            if (*p >= '0' && *p <= '9') {
                intDigits.push_back(*p++);
            } else if (*p == ' ' && !gState.blanksNull) {
                // Unless BN is in force, blanks after the first digit count as zeros, so "1 2 "
                // gives 1020.
                intDigits.push_back('0');
                p++;
            } else {
                break;
            }
        }
        if (p < end && *p == '.') {
            point = true;
            p++;
            while (p < end && ((*p >= '0' && *p <= '9') || *p == ' ')) {
                fracDigits.push_back(*p == ' ' ? '0' : *p);
                p++;
            }
            if (p < end && *p == '.') return 22;
        }
        while (p < end && static_cast<unsigned char>(*p) < 32)
            p++;
        if (p < end) {
            bool sign = false;
            // The exponent may start with a capital E or D, or with the sign alone: "1.5-3" means
            // 1.5E-3. In that case the sign is left in place for the test below to consume.
            if (*p == 'E' || *p == 'D') {
                p++;
            } else if (*p == '+' || *p == '-') {
                sign = true;
            } else {
                return 22;
            }
            hasExponent = true;
            bool expNegative = false;
            if (p < end && (*p == '+' || *p == '-')) {
                expNegative = *p == '-';
                p++;
            }
            (void)sign;
            int64_t e = 0;
            while (p < end && *p >= '0' && *p <= '9') {
                e = e * 10 + (*p - '0');
                // Checking after every digit stops long before e could overflow its 64 bits.
                if (e > INT32_MAX) return 21;
                p++;
            }
            exponent = expNegative ? -long(e) : long(e);
        }
    }
    // Without a written point, d places it. A point in the data overrides d.
    if (!point && d > 0) {
        // The last d digits are the fraction.
        const size_t fraction = size_t(d);
        // Short numbers are padded on the left: "5" with d = 3 becomes "005", which is split into
        // an empty integer part and the fraction "005", giving "0.005".
        if (intDigits.size() < fraction) intDigits.insert(size_t(0), fraction - intDigits.size(), '0');
        const size_t whole = intDigits.size() - fraction;
        fracDigits.assign(intDigits, whole, fraction);
        intDigits.erase(whole);
    }
    if (intDigits.empty()) intDigits.push_back('0');
    // The scale factor applies only when the field has no exponent of its own: after 2P, "150."
    // becomes "150.E-2".
    if (!hasExponent) exponent = -gState.scale;

    std::string text;
    if (negative) text.push_back('-');
    text += intDigits;
    text.push_back('.');
    text += fracDigits;
    if (exponent != 0) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "E%ld", exponent);
        text += buf;
    }
    // With a buffer size of 0 nothing is written. Otherwise the text is cut to fit, always ends in
    // a null character, and cutting is not reported as an error.
    if (gState.outSize == 0) return 0;
    const size_t n = std::min(text.size(), gState.outSize - 1);
    std::memcpy(gState.out, text.data(), n);
    gState.out[n] = '\0';
    return 0;
}

} // namespace

int initFormatParser(const FormatParserInfo* info) {
    // Cleared first, so that after a failed call the read functions answer with code 7 instead of
    // using a half-set state.
    gState.ready = false;
    if (info == nullptr || info->format == nullptr || info->outputBuffer == nullptr ||
        info->refill == nullptr)
        return fail(7);
    // The state keeps pointers into info->format and makes no copy, so the text must stay alive
    // and unchanged while fields are read. The check must also come before the reset below, which
    // starts from fmtStart.
    int code = preflightCheck(info->format, info->formatLength);
    if (code != 0) return fail(code);
    gState.out = info->outputBuffer;
    gState.outSize = info->outputBufferSize;
    gState.refill = info->refill;
    gState.record = nullptr;
    gState.recordLength = 0;
    gState.readPos = nullptr;
    gState.pos = gState.fmtStart + 1;
    gState.rule = kOpen;
    gState.level = 0;
    gState.levels[0] = {gState.pos, 0, 1, false, false};
    gState.blanksNull = false;
    gState.scale = 0;
    gState.r = 1;
    gState.w = 0;
    gState.d = 0;
    gState.ready = true;
    return fail(0);
}

int formatGetText() {
    if (int code = startField(false); code != 0) return fail(code);
    const long w = gState.w;
    if (gState.outSize > 0) {
        // A field wider than the buffer is cut to fit.
        const size_t n = std::min(size_t(w), gState.outSize - 1);
        std::memcpy(gState.out, gState.readPos, n);
        gState.out[n] = '\0';
    }
    // The whole width is passed over even when the output was cut.
    gState.readPos += w;
    return fail(0);
}

int formatGetRealText() {
    if (int code = startField(true); code != 0) return fail(code);
    int code = convertReal(gState.readPos, gState.w, gState.d);
    // The position moves on even if the conversion failed, so the next call continues with the
    // following field.
    gState.readPos += gState.w;
    return fail(code);
}

// The caller must use the returned pointer, since buffer is filled only for codes without a table
// entry, such as unlisted ones from the refill callback. It must hold at least 64 characters.
const char* fortranFmtErrStr(int code, char* buffer) {
    if (code >= 0 && code < int(sizeof kMessages / sizeof kMessages[0]) && kMessages[code] != nullptr)
        return kMessages[code];
    std::snprintf(buffer, 64, "Internal error %d in Fortran format parser.", code);
    return buffer;
}
