#include "zek/cmd/tokenizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/message_texts.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr char kStdPunct[] = "(){}/\\,;:=*+-\"";
constexpr char kNumericPunct[] = "(){}/\\,;:=*\"";
constexpr char kStdWhitespace[] = " \n\t\r";
constexpr char kNoPunct[] = ""; // for skipping white space, where punctuation plays no part

// Blanks that stand for a tab in a shown comment: the editor tab width, whose
// factory value the console build always uses (it keeps no editor settings).
constexpr int kCommentTabSpaces = 4;

// Line buffer of a shown comment; holds one output line (at most 254
// columns), its line feed and the terminator.
constexpr int kCommentLineSize = 256;

// Sentinel of the character readers below: a comment was not closed (error
// 110 reported).  The end of input is -1 as everywhere.
constexpr int kEndOfInput = -1;
constexpr int kCommentFailed = -2;

// Brackets whose positions are remembered for error 110; deeper brackets
// report the position of the deepest remembered one.
constexpr int kMaxRememberedBrackets = 256;

constexpr const char* kMsg110 =
    "Comment not terminated.\tEach opening '[' character must be matched by a closing ']' character.";
constexpr const char* kMsg115 =
    "Unexpected end-of-file was encountered.\tCheck for an incomplete command (including missing "
    "semicolon), unclosed comment, or other formatting problems.";
constexpr const char* kMsg116 =
    "Missing 'End'\tEnd-of-file was reached while a Nexus block was still being processed.  If the "
    "\"End;\" seems to be present, look for incomplete commands or other formatting problems further up "
    "in the file.";
constexpr const char* kMsg120 = "Expecting equal sign (=), found \"%s\".\tCheck input formatting carefully "
                                "(e.g., verify that the number of items supplied for a list is correct).";
constexpr const char* kMsg121 =
    "Expecting whitespace (space, tab, or end-of-line), found '%c'.\tCheck input formatting carefully "
    "(e.g., verify that the number of items supplied for a list is correct).";
constexpr const char* kMsg121AtEnd =
    "Expecting whitespace (space, tab, or end-of-line), found end-of-file.\tCheck input formatting "
    "carefully (e.g., verify that the number of items supplied for a list is correct).";
constexpr const char* kMsg122AtEnd = "Expecting '%c', found end-of-file.";
constexpr const char* kMsg123 = "Invalid character in name: %c";
constexpr const char* kMsg124 = "'%c' is not a valid character in this context.";
constexpr const char* kMsg125 = "\"%s\" is not a valid number.";
constexpr const char* kMsg126 = "Negative numbers are not allowed in this context (\"%s\").";
constexpr const char* kMsg127 = "TOKENS and NOTOKENS cannot both be specified.";
constexpr const char* kMsg128 = "STANDARD and VECTOR cannot both be specified.";
constexpr const char* kSemicolonWords = "semicolon (';')";

bool inSet(int c, const char* set) {
    if (c <= 0) return false;
    for (const char* p = set; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) == c) return true;
    return false;
}

// ---- fast paths ----------------------------------------------------------
//
// The bulk of a large input (matrix cells, tree descriptions, names) is
// words and the blanks between them.  These are read straight from the
// input's buffer (peekInputBytes), a run at a time, through a table that
// classes every byte for the current white-space and punctuation sets.
// Anything that needs the character reader's rules (a comment, a line end
// of a file whose line ending is not known yet, CR, control characters, the
// end of the buffer) is left to the character-at-a-time path, which the fast
// path always hands over to, so both read the same tokens.

enum : uint8_t {
    kClassWord = 0,  // part of an unquoted word
    kClassWhite = 1, // white space
    kClassEnds = 2,  // ends a word: punctuation or a quote
    kClassSlow = 3,  // read by the character reader: '[', '#', CR, DEL, controls but TAB and LF
};

struct CharClasses {
    const char* whitespace = nullptr; // the sets the table was made for (pointer and text)
    const char* punct = nullptr;
    std::string whitespaceText, punctText;
    uint8_t cls[256];
};

void buildClasses(CharClasses& t, const char* whitespace, const char* punct) {
    t.whitespace = whitespace;
    t.punct = punct;
    t.whitespaceText = whitespace;
    t.punctText = punct;
    for (int c = 0; c < 256; ++c) {
        uint8_t k;
        if ((c < 32 && c != '\t' && c != '\n') || c == 127 || c == '[' || c == '#')
            k = kClassSlow;
        else if (inSet(c, whitespace))
            k = kClassWhite;
        else if (c == '\n')
            k = kClassSlow; // a line end inside a word is read by the character reader
        else if (inSet(c, punct) || c == '\'')
            k = kClassEnds;
        else
            k = kClassWord;
        t.cls[c] = k;
    }
}

// The class table of a pair of sets.  A few tables are kept; a table is
// found by the sets' addresses and checked against their text, since a
// caller may pass the same buffer with other contents.
const uint8_t* classesFor(const char* whitespace, const char* punct) {
    constexpr int kTables = 8;
    static CharClasses tables[kTables];
    static int nextVictim = 0;
    // The two tables found last: readers alternate between two pairs of sets
    // (a tree's labels and its branch lengths).
    static CharClasses* recent[2] = {nullptr, nullptr};
    // The sets of this file never change: found by address alone.
    const bool fixedWhitespace = whitespace == kStdWhitespace;
    const bool fixedPunct = punct == kStdPunct || punct == kNumericPunct || punct == kNoPunct;
    auto matches = [&](const CharClasses& t) {
        return t.whitespace == whitespace && t.punct == punct &&
               (fixedWhitespace || std::strcmp(t.whitespaceText.c_str(), whitespace) == 0) &&
               (fixedPunct || std::strcmp(t.punctText.c_str(), punct) == 0);
    };
    if (recent[0] != nullptr && matches(*recent[0])) return recent[0]->cls;
    CharClasses* found = nullptr;
    if (recent[1] != nullptr && matches(*recent[1])) found = recent[1];
    for (int i = 0; found == nullptr && i < kTables; ++i)
        if (matches(tables[i])) found = &tables[i];
    if (found == nullptr) {
        found = &tables[nextVictim];
        nextVictim = (nextVictim + 1) % kTables;
        buildClasses(*found, whitespace, punct);
        if (recent[1] == found) recent[1] = nullptr;
    }
    if (found != recent[0]) {
        recent[1] = recent[0];
        recent[0] = found;
    }
    return found->cls;
}

// The classes of the standard white space alone, for the character readers'
// fast path: a table of its own, made once.
const uint8_t* stdWhiteClasses() {
    static const CharClasses table = [] {
        CharClasses t;
        buildClasses(t, kStdWhitespace, kNoPunct);
        return t;
    }();
    return table.cls;
}

// Skips the white space (by cls) at the front of the input's buffer.
void skipWhiteRun(const uint8_t* cls) {
    InputBytes b;
    if (!peekInputBytes(&b)) return;
    const uint8_t* p = b.next;
    int32_t lines = 0;
    for (; p < b.end && cls[*p] == kClassWhite; ++p) {
        if (*p == '\n') {
            if (!b.lineFeeds) break;
            ++lines;
        }
    }
    if (p > b.next) consumeInputBytes(int32_t(p - b.next), lines, p[-1] == '\n');
}

void setTokenPositions(InputInfo* in, InputPos start, InputPos end) {
    if (in == nullptr) return;
    in->charPos = start;
    in->afterChar = end;
}

void setCommentLevel(InputInfo* in, int level) {
    if (in != nullptr) in->commentLevel = static_cast<uint8_t>(level > 255 ? 255 : level);
}

// Collects the text of a shown "[!" comment and prints it line by line.
class ShownComment {
  public:
    ShownComment() {
        lineLength_ = getOutputLineLength();
        if (lineLength_ > kCommentLineSize - 2) lineLength_ = kCommentLineSize - 2;
        if (lineLength_ < 1) lineLength_ = 1;
    }
    void add(int c) {
        if (c == '\t') {
            for (int i = 0; i < kCommentTabSpaces; ++i)
                put(' ');
        } else if (c == '\n') {
            flush();
        } else {
            put(static_cast<char>(c));
        }
    }
    void flush() {
        buf_[len_++] = '\n';
        buf_[len_] = '\0';
        zek_puts(buf_);
        len_ = 0;
    }

  private:
    void put(char c) {
        buf_[len_++] = c;
        if (len_ >= lineLength_) flush();
    }
    char buf_[kCommentLineSize];
    int len_ = 0;
    int lineLength_;
};

// Reads a comment whose '[' has been read (openedAt: the position just after
// that '['), nested comments included.
// 0 when it closed; kCommentFailed after error 110 (the end of input, or a
// line end on the command line), with the token positions at the innermost
// open '[' and the input's comment level left above 0.
//
// Nesting is counted, not recursed, so that a long run of '[' cannot exhaust
// the stack; the input's level is a byte and stops at 255.
int readBracketComment(InputInfo* in, InputPos openedAt) {
    if (in == nullptr) return kCommentFailed;
    const int base = in->commentLevel;
    InputPos opened[kMaxRememberedBrackets];
    opened[0] = openedAt;
    int level = 1;

    int c = readNextChar();
    const bool shown = base == 0 && c == '!' && gSettings.showVisibleComments;
    if (shown) c = readNextChar();
    ShownComment text;
    setCommentLevel(in, base + 1);

    for (;; c = readNextChar()) {
        if (c < 0 || (c == '\n' && !in->batch)) {
            const InputPos at =
                opened[level <= kMaxRememberedBrackets ? level - 1 : kMaxRememberedBrackets - 1];
            setTokenPositions(in, {at.offset - 1, at.line}, at);
            zek_errorMsg(110, kMsg110);
            return kCommentFailed;
        }
        if (c == '[') {
            if (level < kMaxRememberedBrackets) opened[level] = {in->offset, in->line};
            ++level;
            setCommentLevel(in, base + level);
        } else if (c == ']') {
            --level;
            setCommentLevel(in, base + level);
            if (level == 0) {
                if (shown) text.flush();
                return 0;
            }
        } else if (shown && level == 1) {
            text.add(c);
        }
    }
}

// The next character by the comment rules: bracket comments are skipped, and
// in an input with hash comments a '#' at the start of a line skips the line
// (its line feed, or the end, is the character taken).  Returns the character,
// kEndOfInput or kCommentFailed.
int nextCharOutsideComments(InputInfo* in) {
    if (!gSettings.recognizeNexusComments) return readNextChar();
    for (;;) {
        int c = readNextChar();
        if (c == '[') {
            if (readBracketComment(in, {in->offset, in->line}) != 0) return kCommentFailed;
            continue;
        }
        if (c == '#' && in != nullptr && in->hashComments && in->atLineStart) {
            do
                c = readNextChar();
            while (c >= 0 && c != '\n');
        }
        return c;
    }
}

// Skips white space by the comment rules; clears the at-line-start flag at
// the first other character and returns it (or kEndOfInput, kCommentFailed).
// (With the class table of whitespace: inlined in the token readers.)
[[gnu::always_inline]] inline int skipWhitespaceBy(InputInfo* in, const char* whitespace,
                                                   const uint8_t* cls) {
    for (;;) {
        skipWhiteRun(cls);
        int c = nextCharOutsideComments(in);
        if (c < 0) return c;
        if (!inSet(c, whitespace)) {
            if (in != nullptr) in->atLineStart = false;
            return c;
        }
    }
}

int skipWhitespace(InputInfo* in, const char* whitespace) {
    return skipWhitespaceBy(in, whitespace, classesFor(whitespace, kNoPunct));
}

// Appends characters to a caller's token buffer, dropping those that do not
// fit; or, for a token read into a string, keeps them all.
bool gLastTokenCut = false; // the last token read did not fit its buffer

// Characters a string token is first written to, in a buffer on the stack:
// names this long or shorter cost a single copy into the string, and a
// longer one moves to the string.
constexpr int kLocalTokenSize = 128;

// Where a string token's characters go once they no longer fit: its text
// and room.
struct GrownToken {
    char* token;
    int capacity;
};

constexpr int kMaxTokenLength = 0x7FFFFFFF - 1;

// Makes room in text for a token of len characters (so far in token, which
// may be the first-characters buffer local) and n more; token null when a
// length could not count them.  Out of line: the readers' loops see only a
// call on this rare path, and the writer's fields stay in registers.
[[gnu::noinline]] GrownToken growToken(std::string* text, const char* token, const char* local, int len,
                                       int capacity, int32_t n) {
    if (n > kMaxTokenLength - len) return {nullptr, 0};
    if (token == local) text->assign(local, size_t(len));
    const size_t need = size_t(len) + size_t(n);
    text->resize(std::max(need, std::min(size_t(kMaxTokenLength), 2 * size_t(capacity))));
    return {text->data(), int(text->size())};
}

// Leaves a string token of len characters in text.
[[gnu::noinline]] void finishStringToken(std::string* text, const char* token, const char* local, int len) {
    if (token == local)
        text->assign(local, size_t(len));
    else
        text->resize(size_t(len));
}

// kGrows: a token read into a string.  The buffer reader is a separate
// instance, free of the string's code.
template <bool kGrows> struct TokenWriter {
    // With text, buffer holds the first characters and the token then
    // grows in text to any length.
    TokenWriter(char* buffer, int size, std::string* text)
        : token(buffer), capacity(size > 0 ? size - 1 : 0), hasRoom(size > 0), grown(text), local(buffer) {}
    void add(int c) {
        if (len < capacity || makeRoom(1)) [[likely]]
            token[len++] = static_cast<char>(c);
    }
    // Adds n characters; an underscore becomes a blank unless kept.
    void addRun(const uint8_t* from, int32_t n, bool keepUnderscores) {
        int32_t room = capacity - len;
        if (n <= room || makeRoom(n)) [[likely]]
            room = n;
        if (room <= 0) return;
        char* to = token + len;
        std::memcpy(to, from, size_t(room));
        if (!keepUnderscores)
            for (int32_t i = 0; i < room; ++i)
                if (to[i] == '_') to[i] = ' ';
        len += room;
    }
    void finish() {
        if constexpr (kGrows)
            finishStringToken(grown, token, local, len);
        else if (hasRoom)
            token[len] = '\0';
        gLastTokenCut = cut;
    }
    // The token's text, after finish.
    const char* text() const {
        if constexpr (kGrows)
            return grown->c_str();
        else
            return token;
    }

    char* token;
    int capacity;       // characters that fit (buffer size - 1; a string's size)
    bool hasRoom;       // the buffer can hold at least the terminator
    int len = 0;        // characters stored
    bool cut = false;   // characters were dropped
    std::string* grown; // the string a token of any length goes to
    char* local;        // a string token's first characters (token == local)

  private:
    // Room for n more characters past the end: a string grows; a buffer
    // (or a token past what a length can count) is cut.
    bool makeRoom(int32_t n) {
        if constexpr (kGrows) {
            const GrownToken g = growToken(grown, token, local, len, capacity, n);
            if (g.token != nullptr) {
                token = g.token;
                capacity = g.capacity;
                return true;
            }
        }
        cut = true;
        return false;
    }
};

// Reads the word characters at the front of the input's buffer into out.
// True when the word ended there, at a byte that is white space,
// punctuation or a quote, left unread (as the character-at-a-time path
// leaves it after putting it back); false when the character reader must
// take the next character.
template <class Writer>
[[gnu::always_inline]] inline bool scanWord(InputInfo* in, const uint8_t* cls, Writer& out, bool keep) {
    InputBytes b;
    if (!peekInputBytes(&b)) return false;
    const uint8_t* p = b.next;
    while (p < b.end && cls[*p] == kClassWord)
        ++p;
    if (p > b.next) {
        out.addRun(b.next, int32_t(p - b.next), keep);
        consumeInputBytes(int32_t(p - b.next), 0, false);
    }
    if (p == b.end) return false;
    const uint8_t k = cls[*p];
    if (k == kClassEnds) return true;
    if (k != kClassWhite) return false;
    if (*p == '\n') {
        if (!b.lineFeeds) return false;
        in->atLineStart = true; // as after reading the line end and putting it back
    }
    return true;
}

// The characters of a quoted token that the fast path takes: all but the
// quote, CR, DEL and controls other than TAB and LF.
struct QuotedClasses {
    bool take[256];
    QuotedClasses() {
        for (int c = 0; c < 256; ++c)
            take[c] = c != '\'' && c != 127 && (c >= 32 || c == '\t' || c == '\n');
    }
};

// Reads the characters of a quoted token at the front of the input's buffer
// into out, up to its quote or a character the character reader must take.
template <class Writer> [[gnu::always_inline]] inline void scanQuoted(Writer& out) {
    static const QuotedClasses quoted;
    InputBytes b;
    if (!peekInputBytes(&b)) return;
    const uint8_t* p = b.next;
    int32_t lines = 0;
    for (; p < b.end && quoted.take[*p]; ++p) {
        if (*p == '\n') {
            if (!b.lineFeeds) break;
            ++lines;
        }
        out.add(*p);
    }
    if (p > b.next) consumeInputBytes(int32_t(p - b.next), lines, p[-1] == '\n');
}

void reportEndOfInput() {
    if (gSettings.parsingNexusBlock || gSettings.nexusInput)
        zek_errorMsg(115, kMsg115);
    else
        zek_errorMsg(114, kMsg114);
}

// Reads one token for a reader that reports its own message at the end.
int readQuietToken(char* token, int n, const char* whitespace, const char* punct) {
    return readSpecialToken(token, n, whitespace, punct, nullptr, 1);
}

} // namespace

ParserSettings gSettings = {0, 1, 0, 1, 1, kStdPunct, kNumericPunct, kStdWhitespace};

// ---- token readers --------------------------------------------------------

namespace {

// The rest of an unquoted word whose characters so far are in out: kTokenEnd
// when a comment in it was not closed (error 110 reported), else 0.
template <class Writer>
int readWordTail(InputInfo* in, const char* whitespace, const char* punct, const uint8_t* cls, Writer& out) {
    const bool keep = gSettings.keepUnderscores;
    for (;;) {
        if (scanWord(in, cls, out, keep)) return 0;
        const int c = nextCharOutsideComments(in);
        if (c == kCommentFailed) return kTokenEnd; // error 110 points at the comment
        if (c < 0) return 0;
        if (inSet(c, whitespace) || inSet(c, punct) || c == '\'') {
            putCharBack(c);
            return 0;
        }
        out.add(c == '_' && !keep ? ' ' : c);
    }
}

// Skips the white space at the front of the input's buffer and, when an
// unquoted word starts there, reads its characters in the buffer into out
// and sets *start to the word's first character.  1: the word ended in the
// buffer, at a byte left unread; 2: the word goes on (readWordTail reads the
// rest); 0: no word starts in the buffer (white space may have been skipped).
template <class Writer>
[[gnu::always_inline]] inline int scanWhiteAndWord(InputInfo* in, const uint8_t* cls, Writer& out,
                                                   InputPos* start) {
    InputBytes b;
    if (!peekInputBytes(&b)) return 0;
    const uint8_t* p = b.next;
    int32_t lines = 0;
    for (; p < b.end && cls[*p] == kClassWhite; ++p) {
        if (*p == '\n') {
            if (!b.lineFeeds) break;
            ++lines;
        }
    }
    if (p == b.end || cls[*p] != kClassWord) {
        if (p > b.next) consumeInputBytes(int32_t(p - b.next), lines, p[-1] == '\n');
        return 0;
    }
    *start = {in->offset + (p - b.next), in->line + lines};
    const uint8_t* word = p;
    while (p < b.end && cls[*p] == kClassWord)
        ++p;
    out.addRun(word, int32_t(p - word), gSettings.keepUnderscores != 0);
    consumeInputBytes(int32_t(p - b.next), lines, false);
    in->atLineStart = false;
    if (p == b.end) return 2;
    const uint8_t k = cls[*p];
    if (k == kClassEnds) return 1;
    if (k != kClassWhite) return 2;
    if (*p == '\n') {
        if (!b.lineFeeds) return 2;
        in->atLineStart = true; // as after reading the line end and putting it back
    }
    return 1;
}

} // namespace

namespace {

// The token readers' body: the token goes to buffer (n bytes), and with
// kGrows to text, however long.  Each reader has its own copy, with its
// helpers inlined and the writer in registers.
template <bool kGrows>
[[gnu::always_inline]] inline int readTokenInto(char* buffer, int n, std::string* text,
                                                const char* whitespace, const char* punct,
                                                TokenCheckFxn check, int quiet) {
    if (whitespace == nullptr) whitespace = gSettings.stdWhitespace;
    if (punct == nullptr) punct = gSettings.stdPunct;
    InputInfo* in = getActiveInput();
    TokenWriter<kGrows> out(buffer, n, text);
    const uint8_t* cls = classesFor(whitespace, punct);

    int quoted = 0;
    InputPos start;
    // The usual case, a word that starts in the input's buffer, is read
    // without the character reader.
    const int fast = in != nullptr ? scanWhiteAndWord(in, cls, out, &start) : 0;
    if (fast == 2 && readWordTail(in, whitespace, punct, cls, out) != 0) {
        out.finish();
        return kTokenEnd;
    }
    if (fast == 0) {
        int c = skipWhitespaceBy(in, whitespace, cls);
        if (c < 0) {
            out.finish();
            if (c == kEndOfInput && in != nullptr && in->batch && !quiet && in->commentLevel == 0)
                reportEndOfInput();
            return kTokenEnd;
        }

        start = in->charPos;
        if (inSet(c, punct)) {
            out.add(c);
        } else if (c == '\'') {
            quoted = 1;
            for (;;) {
                scanQuoted(out);
                c = readNextChar();
                if (c < 0 || (c == '\n' && !in->batch)) {
                    out.finish();
                    setTokenPositions(in, start, {in->offset, in->line});
                    zek_errorMsg(111, kMsg111);
                    return kTokenOpenQuote;
                }
                if (c == '\'') {
                    c = readNextChar();
                    if (c != '\'') {
                        if (c >= 0) putCharBack(c);
                        break;
                    }
                }
                out.add(c);
            }
        } else {
            out.add(c == '_' && !gSettings.keepUnderscores ? ' ' : c);
            if (readWordTail(in, whitespace, punct, cls, out) != 0) {
                out.finish();
                return kTokenEnd;
            }
        }
    }

    // Trailing blanks (underscores read as blanks, blanks in quotes) are
    // dropped from a token of more than one character.
    if (out.len != 1)
        while (out.len > 0 && (out.token[out.len - 1] == ' ' || out.token[out.len - 1] == '\t'))
            --out.len;
    out.finish();
    setTokenPositions(in, start, {in->offset, in->line});
    if (check != nullptr && !check(out.text(), quoted)) return kTokenRejected;
    return quoted;
}

} // namespace

int readSpecialToken(char* token, int n, const char* whitespace, const char* punct, TokenCheckFxn check,
                     int quiet) {
    return readTokenInto<false>(token, n, nullptr, whitespace, punct, check, quiet);
}

int readLongToken(std::string& token, const char* whitespace, const char* punct, TokenCheckFxn check,
                  int quiet) {
    char first[kLocalTokenSize + 1];
    return readTokenInto<true>(first, sizeof first, &token, whitespace, punct, check, quiet);
}

int readToken(char* token, int n) {
    return readSpecialToken(token, n, nullptr, nullptr, nullptr, 0);
}

int readDelimitedToken(char* token, int n, const char* delim) {
    InputInfo* in = getActiveInput();
    const int open = static_cast<unsigned char>(delim[0]);
    const int close = static_cast<unsigned char>(delim[1]);
    int c = skipWhitespace(in, gSettings.stdWhitespace);
    if (c != open) {
        if (n > 0) token[0] = '\0';
        if (c < 0) {
            // The end of input, or a comment that is not closed (already reported).
            if (c == kEndOfInput && in != nullptr && in->batch && in->commentLevel == 0) reportEndOfInput();
            return 1;
        }
        if (open == '\'')
            zek_errorMsg(0, "Expecting option to be embedded within %s; instead found '%c'.",
                         "single quotes (')", c);
        else if (open == '"')
            zek_errorMsg(0, "Expecting option to be embedded within %s; instead found '%c'.",
                         "double quotes (\")", c);
        else
            zek_errorMsg(0, "Expecting option to be delimited by '%c' and '%c'; instead found '%c'.", open,
                         close, c);
        return 1;
    }
    if (readSpecialToken(token, n, delim + 1, "", nullptr, 0) < 0) return 1;
    c = skipWhitespace(in, gSettings.stdWhitespace);
    if (c == close) return 0;
    if (c == kCommentFailed) return 1;
    if (c < 0)
        zek_errorMsg(122, kMsg122AtEnd, close);
    else
        zek_errorMsg(122, kMsg122, close, c);
    return 1;
}

int skipNextToken() {
    char token[32];
    return readToken(token, sizeof token);
}

// Marking a single character as the token needs no work: the character
// reader leaves the position of the last character and the position after it
// in the input's token fields.
int readNextCharAsToken() {
    return readNextChar();
}

namespace {

// The fast path of readNextDarkChar and peekNextChar (standard white space):
// skips the white space at the front of the input's buffer and returns the
// character after it, taken when `take` (positions as the character reader
// leaves them), else left unread as if taken and put back.  -1 when the
// character reader must go on: the buffer ended, or the next byte is one it
// reads by its own rules (a comment, CR, a control character, a line end of
// a file whose line ending is not known yet); the white space before it is
// consumed either way.
[[gnu::always_inline]] inline int scanDarkChar(InputInfo* in, bool take) {
    InputBytes b;
    if (!peekInputBytes(&b)) return -1;
    const uint8_t* cls = stdWhiteClasses();
    const uint8_t* p = b.next;
    int32_t lines = 0;
    for (; p < b.end && cls[*p] == kClassWhite; ++p) {
        if (*p == '\n') {
            if (!b.lineFeeds) break;
            ++lines;
        }
    }
    if (p == b.end || cls[*p] == kClassSlow || cls[*p] == kClassWhite) {
        if (p > b.next) consumeInputBytes(int32_t(p - b.next), lines, p[-1] == '\n');
        return -1;
    }
    const int c = *p;
    if (take) {
        consumeInputBytes(int32_t(p - b.next) + 1, lines, false);
    } else {
        if (p > b.next) consumeInputBytes(int32_t(p - b.next), lines, p[-1] == '\n');
        setTokenPositions(in, {in->offset, in->line}, {in->offset + 1, in->line});
    }
    in->atLineStart = false;
    return c;
}

bool isStdWhitespace(const char* whitespace) {
    return whitespace == nullptr || whitespace == kStdWhitespace;
}

} // namespace

int readNextDarkChar(const char* whitespace) {
    InputInfo* in = getActiveInput();
    if (isStdWhitespace(whitespace) && gSettings.stdWhitespace == kStdWhitespace) {
        if (const int c = scanDarkChar(in, true); c >= 0) return c;
    }
    int c = skipWhitespace(in, whitespace != nullptr ? whitespace : gSettings.stdWhitespace);
    return c < 0 ? -1 : c;
}

int readNextDarkCharAsToken(const char* whitespace) {
    return readNextDarkChar(whitespace);
}

int peekNextChar(const char* whitespace) {
    if (isStdWhitespace(whitespace) && gSettings.stdWhitespace == kStdWhitespace) {
        if (const int c = scanDarkChar(getActiveInput(), false); c >= 0) return c;
    }
    int c = readNextDarkChar(whitespace);
    if (c >= 0) putCharBack(c);
    return c;
}

void putCharBack(int c) {
    InputInfo* in = getActiveInput();
    if (in == nullptr || c < 0) return;
    if (!in->batch)
        frontEnd().unreadChar();
    else
        unreadInputChar(in, c);
    in->offset = in->charPos.offset;
    in->line = in->charPos.line;
}

// ---- skipping -------------------------------------------------------------

int skipThru(int target) {
    InputInfo* in = getActiveInput();
    for (;;) {
        int c = nextCharOutsideComments(in);
        if (c < 0) return -1;
        if (c == target) return c;
    }
}

int skipThruEOL() {
    for (;;) {
        int c = readNextChar();
        if (c < 0 || c == '\n') return c;
    }
}

int skipThruToken(const char* word, const char* whitespace, const char* punct) {
    char token[64];
    for (;;) {
        if (readQuietToken(token, sizeof token, whitespace, punct) < 0) return 0;
        if (stringCompare(token, word, 0) == 0) return 1;
    }
}

int skipRestOfCmd() {
    char token[64];
    for (;;) {
        if (readQuietToken(token, sizeof token, nullptr, nullptr) < 0) {
            zek_errorMsg(113, kMsg113, kSemicolonWords);
            return 1;
        }
        if (isTokenSemicolon(token)) return 0;
    }
}

int skipThruEndOfBlock() {
    const int shown = setShowVisibleComments(0);
    char token[32];
    int result;
    do
        result = readQuietToken(token, sizeof token, nullptr, ";");
    while (result >= 0 && !isEndBlock(token));
    setShowVisibleComments(shown);
    if (result >= 0) return result;
    if (result == kTokenEnd) {
        InputInfo* in = getActiveInput();
        if (in == nullptr || in->commentLevel == 0) zek_errorMsg(116, kMsg116);
    }
    return 1;
}

// ---- small readers --------------------------------------------------------

int readEqualSign() {
    char token[16];
    if (readToken(token, sizeof token) < 0) return 1;
    if (std::strcmp(token, "=") == 0) return 0;
    zek_errorMsg(120, kMsg120, token);
    return 1;
}

int readSemicolon() {
    char token[16];
    if (readQuietToken(token, sizeof token, nullptr, nullptr) < 0) {
        zek_errorMsg(119, kMsg119, "end-of-file");
        return 1;
    }
    if (token[0] == ';') return 0;
    zek_errorMsg(119, kMsg119, token);
    return 1;
}

bool isTokenSemicolon(const char* token) {
    return token[0] == ';' && token[1] == '\0';
}

bool isEndBlock(const char* token) {
    return substringMatches(token, "endblock", 3);
}

int verifyNextVisibleCharWhite() {
    InputInfo* in = getActiveInput();
    int c = nextCharOutsideComments(in); // marked as the token by the reader
    if (c == kCommentFailed) return 0;
    if (c == ';') {
        zek_errorMsg(118, kMsg118);
        return 0;
    }
    if (c < 0) {
        zek_errorMsg(121, kMsg121AtEnd);
        return 0;
    }
    if (!inSet(c, kStdWhitespace)) {
        zek_errorMsg(121, kMsg121, c);
        return 0;
    }
    putCharBack(c);
    return 1;
}

int isValidTag(const char* name, int quoted) {
    if (quoted) return 1;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (c == ';') {
            zek_errorMsg(118, kMsg118);
            return 0;
        }
        if (std::strchr("'()[],=:-\"", c) != nullptr) {
            zek_errorMsg(123, kMsg123, c);
            return 0;
        }
    }
    return 1;
}

int readVectorFmtSetting(uint32_t flags, uint32_t standardBit, uint32_t vectorBit, int dflt) {
    const bool standard = (flags & standardBit) != 0;
    const bool vector = (flags & vectorBit) != 0;
    if (standard && vector) {
        zek_errorMsg(128, kMsg128);
        return -1;
    }
    return vector ? 1 : standard ? 0 : dflt;
}

int readTokensFmtSetting(uint32_t flags, uint32_t tokensBit, uint32_t notokensBit, int dflt) {
    const bool tokens = (flags & tokensBit) != 0;
    const bool notokens = (flags & notokensBit) != 0;
    if (tokens && notokens) {
        zek_errorMsg(127, kMsg127);
        return -1;
    }
    return tokens ? 1 : notokens ? 0 : dflt;
}

int readNotokensVector(uint8_t* buf, int n, const char* allowed, int semicolonIsError) {
    InputInfo* in = getActiveInput();
    for (int i = 0; i < n; ++i) {
        int c = skipWhitespace(in, gSettings.stdWhitespace);
        if (c < 0) return -1;
        if (c == ';') {
            if (!semicolonIsError) return i;
            zek_errorMsg(118, kMsg118);
            return -1;
        }
        if (!inSet(c, allowed)) {
            zek_errorMsg(124, kMsg124, c);
            return -1;
        }
        buf[i] = static_cast<uint8_t>(c);
    }
    return readSemicolon() == 0 ? n : -1;
}

int readDoubleValue(char* token, int n, double* value) {
    if (readSpecialToken(token, n, nullptr, gSettings.numericPunct, nullptr, 0) < 0) return 1;
    return stringToDouble(token, value);
}

int readBufferedDecimal(const char* punct, double* value, int* decimals) {
    const uint8_t* cls = classesFor(gSettings.stdWhitespace, punct);
    InputInfo* in = getActiveInput();
    InputBytes b;
    if (in == nullptr || !peekInputBytes(&b)) return 0;
    const uint8_t* p = b.next;
    int32_t lines = 0;
    for (; p < b.end && cls[*p] == kClassWhite; ++p) {
        if (*p == '\n') {
            if (!b.lineFeeds) break;
            ++lines;
        }
    }
    const uint8_t* word = p;
    double v;
    int places;
    const auto* after = reinterpret_cast<const uint8_t*>(scanPlainDecimal(
        reinterpret_cast<const char*>(word), reinterpret_cast<const char*>(b.end), &v, &places));
    // The number must be the whole word, ended in the buffer by white space
    // or punctuation (a line end only where it may be taken as one).
    if (after == nullptr || after == b.end || cls[*after] == kClassWord || cls[*after] == kClassSlow ||
        (*after == '\n' && !b.lineFeeds)) {
        if (word > b.next) consumeInputBytes(int32_t(word - b.next), lines, word[-1] == '\n');
        return 0;
    }
    const InputPos start = {in->offset + (word - b.next), in->line + lines};
    consumeInputBytes(int32_t(after - b.next), lines, false);
    in->atLineStart = *after == '\n'; // as after reading the next character and putting it back
    setTokenPositions(in, start, {in->offset, in->line});
    gLastTokenCut = false;
    *value = v;
    *decimals = places;
    return 1;
}

int readDoubleVector(double* values, int n, int negativeAllowed, int semicolonIsError) {
    char token[32];
    for (int i = 0; i < n; ++i) {
        if (readSpecialToken(token, sizeof token, nullptr, gSettings.numericPunct, nullptr, 0) < 0) return -1;
        if (isTokenSemicolon(token)) {
            if (!semicolonIsError) return i;
            zek_errorMsg(118, kMsg118);
            return -1;
        }
        double v;
        if (stringToDouble(token, &v) != 0) {
            zek_errorMsg(125, kMsg125, token);
            return -1;
        }
        if (v < 0.0 && !negativeAllowed) {
            zek_errorMsg(126, kMsg126, token);
            return -1;
        }
        values[i] = v;
    }
    return readSemicolon() == 0 ? n : -1;
}

int readListIncrement() {
    int c = readNextDarkChar(nullptr);
    if (c != '\\') {
        if (c >= 0) putCharBack(c);
        return 1;
    }
    char token[11];
    uint32_t k;
    if (readToken(token, sizeof token) < 0 || stringToUInt(token, &k) != 0 || k > 0x7FFFFFFFu) return -1;
    return static_cast<int>(k);
}

int readPathName(char* buf, int n) {
    const int keep = setKeepUnderscores(1);
    const int result = readSpecialToken(buf, n, nullptr, ";", nullptr, 1);
    setKeepUnderscores(keep);
    if (result < 0) return 1;
    if (isTokenSemicolon(buf)) {
        buf[0] = '\0';
        zek_errorMsg(129, kMsg129);
        return 1;
    }
    if (lastTokenWasCut()) {
        // A shortened name could name another, existing file.
        reportNameTooLong(buf, n - 1);
        buf[0] = '\0';
        return 1;
    }
    return 0;
}

bool lastTokenWasCut() {
    return gLastTokenCut;
}

int reportNameTooLong(const char* start, int limit) {
    return zek_errorMsg(103, "Invalid file name: \"%.40s...\" is longer than the limit of %d characters.",
                        start, limit);
}

// ---- positions and settings -------------------------------------------------

void storeTokenLoc(TokenLoc* loc) {
    const InputInfo* in = getActiveInput();
    if (in == nullptr) {
        *loc = TokenLoc{};
        return;
    }
    *loc = {in->offset,           in->line,          in->charPos.offset, in->charPos.line,
            in->afterChar.offset, in->afterChar.line};
}

void resetTokenLoc(const TokenLoc* loc) {
    InputInfo* in = getActiveInput();
    if (in == nullptr) return;
    in->offset = loc->offset;
    in->line = loc->line;
    setTokenPositions(in, {loc->tokenStart, loc->tokenStartLine}, {loc->tokenEnd, loc->tokenEndLine});
}

int zek_initializeParser(int flag) {
    const uint8_t f = flag ? 1 : 0;
    gSettings = {0, f, 0, f, f, kStdPunct, kNumericPunct, kStdWhitespace};
    return 0;
}

const char* getStdPunct() {
    return gSettings.stdPunct;
}
const char* getNumericPunct() {
    return gSettings.numericPunct;
}
const char* getStdWhitespace() {
    return gSettings.stdWhitespace;
}
int doingNexusBlock() {
    return gSettings.parsingNexusBlock;
}

static int exchangeFlag(uint8_t& flag, int value) {
    const int previous = flag;
    flag = value ? 1 : 0;
    return previous;
}

int setParsingNexusBlock(int value) {
    return exchangeFlag(gSettings.parsingNexusBlock, value);
}
int setKeepUnderscores(int value) {
    return exchangeFlag(gSettings.keepUnderscores, value);
}
int setRecognizeNexusComments(int value) {
    return exchangeFlag(gSettings.recognizeNexusComments, value);
}
int setShowVisibleComments(int value) {
    return exchangeFlag(gSettings.showVisibleComments, value);
}

void setHashCommentsAllowed(InputInfo* input, int value) {
    if (input != nullptr) input->hashComments = value != 0;
}

// ---- comments and blocks ----------------------------------------------------

namespace {

int readSpecialComments(const SpecialCommentEntry* table, int count) {
    InputInfo* in = getActiveInput();
    for (;;) {
        int c = skipWhitespace(in, gSettings.stdWhitespace);
        if (c != '[') {
            if (c >= 0) putCharBack(c);
            return 0;
        }
        const InputPos openedAt = {in->offset, in->line};
        c = readNextChar();
        if (c >= 0) putCharBack(c);
        if (c == '&') {
            char word[16];
            if (readSpecialToken(word, sizeof word, nullptr, "]", nullptr, 1) < 0) return -2;
            for (int i = 0; i < count; ++i) {
                if (stringCompare(word, table[i].keyword, 0) == 0) {
                    if (table[i].handler(table[i].data) != 0) return -2;
                    break;
                }
            }
        }
        if (readBracketComment(in, openedAt) != 0) return -2;
    }
}

int runNexusBlock(const char* blockName, const BlockCmdEntry* table, int count) {
    char token[32];
    for (;;) {
        if (readToken(token, sizeof token) < 0) return 1;
        if (isTokenSemicolon(token)) continue;
        if (isEndBlock(token)) return 0;
        const BlockCmdEntry* entry = nullptr;
        for (int i = 0; i < count && entry == nullptr; ++i)
            if (stringCompare(token, table[i].name, 0) == 0) entry = &table[i];
        if (entry != nullptr) {
            const int result = entry->handler();
            if (result != 0) return result;
            if (getAbortedStatus()) return 2;
            continue;
        }
        if (zek_io.errorStop) {
            zek_errorMsg(112, kMsg112, blockName, token);
            return 1;
        }
        zek_warningMsg(112, kMsg112, blockName, token);
        if (skipRestOfCmd() != 0) return 1;
    }
}

} // namespace

int checkSpecialComments(const SpecialCommentEntry* table, int count) {
    const int recognize = setRecognizeNexusComments(0);
    const int result = readSpecialComments(table, count);
    setRecognizeNexusComments(recognize);
    return result;
}

int doNexusBlock(const char* blockName, const BlockCmdEntry* table, int count) {
    const uint8_t nexusInput = gSettings.nexusInput;
    gSettings.nexusInput = gSettings.recognizeNexusComments = gSettings.showVisibleComments = 1;
    setStatusText("Processing %s block...", blockName);
    gSettings.parsingNexusBlock = 1;
    // The console build has one thread: the block runs here.
    const int result = runNexusBlock(blockName, table, count);
    clearStatusText();
    gSettings.parsingNexusBlock = 0;
    gSettings.nexusInput = gSettings.recognizeNexusComments = gSettings.showVisibleComments = nexusInput;
    return result;
}

int changeUndscSetting(CmdParam* param) {
    if (cmdParamChanged(param)) setKeepUnderscores(*static_cast<uint8_t*>(param->variable));
    return 0;
}

int changeHashCommentsSetting(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    if (InputInfo* input = getActiveInput())
        setHashCommentsAllowed(input, *static_cast<uint8_t*>(param->variable));
    return 0;
}
