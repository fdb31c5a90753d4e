/*
 * Checks how NEXUS text is split into tokens, numbers, comments and blocks, and what is reported
 * when the text is malformed. The fixture swaps the global print, error and warning hooks for
 * recorders; a test opens a text, calls the readers and compares their results, the positions in
 * the input record and the recorded messages. Parser settings are global too, so the fixture
 * resets them around each test, and readers that change them for a while are checked to put them
 * back. The last part reads the same texts unbuffered, through buffers of several sizes and from
 * memory, and compares the state after every step.
 */
#include "zek/cmd/tokenizer.h"

#include <gtest/gtest.h>

#include "zek/io/text_input.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "zek/base/strings.h"
#include "zek/io/aux_output.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;
using printf_capture::vformat;

// One reported message. The number identifies it, while the text is the format with its arguments
// filled in.
struct Message {
    bool error; // false: warning
    int code;
    std::string text;
};

// Errors and warnings share this list in the order they were reported. Tests that report on
// purpose in a loop clear it before each case.
std::vector<Message> gMessages;

// Has the signature of the error hook. The text is formatted at once, because the arguments are
// only valid during the call.
int captureError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    gMessages.push_back({true, code, vformat(format, args)});
    va_end(args);
    return 1;
}

// Differs from captureError in the recorded kind and in returning 0 instead of 1.
int captureWarning(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    gMessages.push_back({false, code, vformat(format, args)});
    va_end(args);
    return 0;
}

// A token with the result of its read: 1 for a quoted token, 0 for any other. The two are compared
// together, so a quoted "a" and a plain "a" are different tokens.
struct Token {
    std::string text;
    int result;
    bool operator==(const Token&) const = default;
};

// GoogleTest uses this to print tokens when a comparison of token lists fails.
std::ostream& operator<<(std::ostream& os, const Token& t) {
    return os << "{\"" << t.text << "\", " << t.result << "}";
}

// A fresh tokenizer (start-up settings) reading an in-memory text, with the
// message and print hooks captured.
class TokenizerTest : public ::testing::Test {
  protected:
    // The hooks and the errorStop switch are global, so they are saved before init_zek_io replaces
    // them. The parser then gets its NEXUS settings: comments recognized, visible ones shown,
    // underscores read as blanks.
    void SetUp() override {
        savedPrintf_ = zek_printf;
        savedError_ = zek_errorMsg;
        savedWarning_ = zek_warningMsg;
        savedErrorStop_ = zek_io.errorStop;
        init_zek_io(capturePrintf, captureError, captureWarning);
        zek_initializeParser(1);
        gMessages.clear();
        gPrinted.clear();
        setAbortedStatus(0);
    }
    void TearDown() override {
        closeInput();
        // Puts back what SetUp saved, then resets the parser and the stop flag, since a test may
        // have left either changed.
        zek_printf = savedPrintf_;
        zek_errorMsg = savedError_;
        zek_warningMsg = savedWarning_;
        zek_io.errorStop = savedErrorStop_;
        zek_initializeParser(1);
        setAbortedStatus(0);
    }

    // A failed ASSERT here ends only this helper, not the test that called it. The text counts as
    // having LF line ends unless the caller says otherwise.
    void open(const std::string& text, uint8_t lineEnding = kLineEndLF) {
        ASSERT_TRUE(textInput_.open(text, lineEnding));
    }
    void closeInput() { textInput_.close(); }

    // Every token up to the end of input (the end marker not included).
    static std::vector<Token> readAll(const char* whitespace = nullptr, const char* punct = nullptr,
                                      int size = 64) {
        std::vector<Token> out;
        // Also sets the longest token that can be returned: size - 1 characters and a terminator.
        std::vector<char> buf(size);
        // The bound ends the loop even if a reader stops advancing; no text read here has that
        // many tokens.
        for (int guard = 0; guard < 100; ++guard) {
            // The final 1 makes reaching the end silent, so callers can check that no message was
            // recorded.
            int r = readSpecialToken(buf.data(), size, whitespace, punct, nullptr, 1);
            if (r < 0) break;
            out.push_back({buf.data(), r});
        }
        return out;
    }

    // Unlike readAll this goes through readToken, which reports reaching the end as an error. Only
    // kTokenEnd becomes "<end>"; the caller can get the exact result through the pointer.
    static std::string nextToken(int* result = nullptr) {
        char buf[64];
        int r = readToken(buf, sizeof buf);
        if (result != nullptr) *result = r;
        return r == kTokenEnd ? "<end>" : buf;
    }

    TextInput textInput_;

  private:
    ZekPrintfFxn savedPrintf_ = nullptr;
    ZekMsgFxn savedError_ = nullptr;
    ZekMsgFxn savedWarning_ = nullptr;
    bool savedErrorStop_ = true;
};

// ---- tokens -------------------------------------------------------------------

struct SplitCase {
    const char* name;
    const char* input;
    // In the table a 1 marks a token that was quoted, even when its text is empty, as for ''.
    std::vector<Token> expected;
};

TEST_F(TokenizerTest, SplitsTextIntoTokensByTheNexusRules) {
    // Some rows hang together. An unquoted underscore becomes a blank and trailing blanks are
    // stripped, so "abc_" gives "abc", yet a lone "_" keeps its one blank. A comment is no
    // separator: "ab[comment]cd" is one word, and only the blanks in "ab [c] cd" make it two. A
    // quote mark does end a word, so x'y' gives two tokens.
    const SplitCase cases[] = {
        {"plain words", "begin  data\t;\n", {{"begin", 0}, {"data", 0}, {";", 0}}},
        {"punctuation stands alone", "x;y", {{"x", 0}, {";", 0}, {"y", 0}}},
        {"every standard punctuation character",
         "a(b)c{d}e/f\\g,h;i:j=k*l+m-n\"o",
         {{"a", 0}, {"(", 0}, {"b", 0}, {")", 0},  {"c", 0}, {"{", 0}, {"d", 0}, {"}", 0},
          {"e", 0}, {"/", 0}, {"f", 0}, {"\\", 0}, {"g", 0}, {",", 0}, {"h", 0}, {";", 0},
          {"i", 0}, {":", 0}, {"j", 0}, {"=", 0},  {"k", 0}, {"*", 0}, {"l", 0}, {"+", 0},
          {"m", 0}, {"-", 0}, {"n", 0}, {"\"", 0}, {"o", 0}}},
        {"other marks are not punctuation", "a.b!c?d#e", {{"a.b!c?d#e", 0}}},
        {"quoted token keeps blanks and punctuation", "'a b;c' d", {{"a b;c", 1}, {"d", 0}}},
        {"doubled quote inside quotes", "'it''s' x", {{"it's", 1}, {"x", 0}}},
        {"only a doubled quote", "''''", {{"'", 1}}},
        {"empty quoted token", "'' x", {{"", 1}, {"x", 0}}},
        {"quote right after a word", "x'y'", {{"x", 0}, {"y", 1}}},
        {"quote directly followed by punctuation", "'a';", {{"a", 1}, {";", 0}}},
        {"quoted trailing blanks removed, leading kept", "'  ab  '", {{"  ab", 1}}},
        {"comments are not read inside quotes", "'a[b]c'", {{"a[b]c", 1}}},
        {"underscore inside a word", "a_b", {{"a b", 0}}},
        {"leading underscore stays a blank", "_ab", {{" ab", 0}}},
        {"trailing underscore is stripped", "abc_ x", {{"abc", 0}, {"x", 0}}},
        {"a lone underscore is one blank", "_ x", {{" ", 0}, {"x", 0}}},
        {"underscore kept inside quotes", "'a_b'", {{"a_b", 1}}},
        {"comment inside a word joins it", "ab[comment]cd", {{"abcd", 0}}},
        {"comment between words", "ab [c] cd", {{"ab", 0}, {"cd", 0}}},
        {"nested comments", "[outer [inner] still outer] x", {{"x", 0}}},
        {"empty comment", "a[]b", {{"ab", 0}}},
        {"comment ends a run of white space", "  [c]\n\t[d]x", {{"x", 0}}},
        {"carriage return and tab are white space", "a\rb\tc", {{"a", 0}, {"b", 0}, {"c", 0}}},
        {"hash is ordinary without hash comments", "#NEXUS\n#x", {{"#NEXUS", 0}, {"#x", 0}}},
    };
    for (const SplitCase& c : cases) {
        open(c.input);
        EXPECT_EQ(readAll(), c.expected) << c.name;
        // Reading to the end quietly must report nothing, whatever the text.
        EXPECT_TRUE(gMessages.empty()) << c.name;
    }
}

TEST_F(TokenizerTest, KeptUnderscoresStayInTheToken) {
    setKeepUnderscores(1);
    open("a_b _c");
    EXPECT_EQ(readAll(), (std::vector<Token>{{"a_b", 0}, {"_c", 0}}));
    // The setter returns the value it replaces, here the 1 set above.
    EXPECT_EQ(setKeepUnderscores(0), 1);
    open("a_b");
    EXPECT_EQ(readAll(), (std::vector<Token>{{"a b", 0}}));
}

TEST_F(TokenizerTest, WithCommentsOffABracketIsAnOrdinaryCharacter) {
    EXPECT_EQ(setRecognizeNexusComments(0), 1);
    open("a[b] c");
    // The brackets are not punctuation either, so "a[b]" stays one token once comments are off.
    EXPECT_EQ(readAll(), (std::vector<Token>{{"a[b]", 0}, {"c", 0}}));
}

TEST_F(TokenizerTest, ATooLongTokenIsCutAndTheRestOfTheWordConsumed) {
    open("abcdefg hij 'quoted text' k");
    // A buffer of 4 holds three characters and the terminator. "abcdefg" is cut to "abc", and the
    // next token is "hij" and not "def", because the rest of the word was read and dropped. The
    // quoted token is cut in the same way.
    EXPECT_EQ(readAll(nullptr, nullptr, 4),
              (std::vector<Token>{{"abc", 0}, {"hij", 0}, {"quo", 1}, {"k", 0}}));
}

TEST_F(TokenizerTest, ALongTokenIsReadWholeIntoAString) {
    // Names of any length: quoted with a doubled quote and blanks at the
    // ends (the trailing ones dropped, as from every token), unquoted with
    // underscores, a short one after a long one, and punctuation.
    const std::string body(3000, 'x');
    open("'  " + body + "''s  ' " + body + "_y ab;");
    // Starts with text in it to show that each read replaces the string and does not append to it.
    std::string token = "old text";
    EXPECT_EQ(readLongToken(token, nullptr, nullptr, nullptr, 0), kTokenQuoted);
    // The two leading blanks stay, the doubled quote becomes one and the two trailing blanks are
    // gone.
    EXPECT_EQ(token, "  " + body + "'s");
    EXPECT_FALSE(lastTokenWasCut());
    EXPECT_EQ(readLongToken(token, nullptr, nullptr, nullptr, 0), kTokenUnquoted);
    EXPECT_EQ(token, body + " y");
    EXPECT_EQ(readLongToken(token, nullptr, nullptr, nullptr, 0), kTokenUnquoted);
    // A short token after two long ones shows that no length or text is carried over from the
    // earlier reads.
    EXPECT_EQ(token, "ab");
    EXPECT_EQ(readLongToken(token, nullptr, nullptr, nullptr, 0), kTokenUnquoted);
    EXPECT_EQ(token, ";");
    EXPECT_EQ(readLongToken(token, nullptr, nullptr, nullptr, 1), kTokenEnd);
    // At the end the string is emptied, so it cannot be mistaken for another token.
    EXPECT_EQ(token, "");
}

TEST_F(TokenizerTest, NumericPunctuationKeepsSignsInsideNumbers) {
    const std::string text = "1.5e-3 -2,+4 1e+5";
    open(text);
    // The numeric set has no plus or minus, so a sign stays with its number, while the comma still
    // separates "-2" from "+4".
    EXPECT_EQ(readAll(nullptr, getNumericPunct()),
              (std::vector<Token>{{"1.5e-3", 0}, {"-2", 0}, {",", 0}, {"+4", 0}, {"1e+5", 0}}));
    open(text); // the standard set splits at every sign
    EXPECT_EQ(readAll(), (std::vector<Token>{{"1.5e", 0},
                                             {"-", 0},
                                             {"3", 0},
                                             {"-", 0},
                                             {"2", 0},
                                             {",", 0},
                                             {"+", 0},
                                             {"4", 0},
                                             {"1e", 0},
                                             {"+", 0},
                                             {"5", 0}}));
}

TEST_F(TokenizerTest, ReadsRealNumbers) {
    struct Case {
        const char* input;
        int result;
        double value; // expected when result is 0
    } cases[] = {
        {"1.5e-3", 0, 1.5e-3}, {"-2", 0, -2.0}, {"+4.25", 0, 4.25}, {"1e+5;", 0, 1e5}, {"12x", 1, 0.0},
    };
    for (const Case& c : cases) {
        open(c.input);
        char token[32];
        // A value no case expects, so that a failed read which wrote to it would show.
        double value = -99.0;
        EXPECT_EQ(readDoubleValue(token, sizeof token, &value), c.result) << c.input;
        if (c.result == 0) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.input;
        } else {
            EXPECT_EQ(value, -99.0) << c.input; // left untouched
        }
    }
    // An empty input gives the same result 1 as text that is no number; the caller cannot tell
    // them apart by the result.
    open("");
    char token[32];
    double value = 0;
    EXPECT_EQ(readDoubleValue(token, sizeof token, &value), 1);
}

TEST_F(TokenizerTest, ReadsAVectorOfRealsEndedBySemicolon) {
    double v[3] = {0, 0, 0};
    open("0.25 -1.5e-3 [comment] 7 ;");
    // The third argument allows negative numbers and the fourth demands the full count of 3. The
    // comment between the numbers is skipped like white space.
    ASSERT_EQ(readDoubleVector(v, 3, 1, 1), 3);
    EXPECT_DOUBLE_EQ(v[0], 0.25);
    EXPECT_DOUBLE_EQ(v[1], -1.5e-3);
    EXPECT_DOUBLE_EQ(v[2], 7.0);

    open("1 2 ; rest");
    EXPECT_EQ(readDoubleVector(v, 3, 1, 0), 2); // early ';' allowed: the count read so far
    // The semicolon has been consumed, so the next token is "rest".
    EXPECT_EQ(nextToken(), "rest");
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(TokenizerTest, HashCommentsRunToTheEndOfTheLineOnlyAtALineStart) {
    open("#NEXUS\n  #indented comment\nx #y\n#z");
    // A line start may have blanks before the hash, so the first two lines and the last are
    // dropped whole. In "x #y" the hash follows a word on its line and begins an ordinary token.
    setHashCommentsAllowed(getActiveInput(), 1);
    EXPECT_EQ(readAll(), (std::vector<Token>{{"x", 0}, {"#y", 0}}));
    setHashCommentsAllowed(nullptr, 1); // a null record is ignored
}

TEST_F(TokenizerTest, TokenPositionsCoverTheTokenAndLinesAreCounted) {
    open("a\n  bcd;", kLineEndLF);
    EXPECT_EQ(nextToken(), "a");
    EXPECT_EQ(nextToken(), "bcd");
    InputInfo* in = getActiveInput();
    EXPECT_EQ(in->charPos.offset, 4);
    EXPECT_EQ(in->charPos.line, 1);
    EXPECT_EQ(in->afterChar.offset, 7);
    EXPECT_EQ(in->offset, 7); // the ';' was pushed back
    EXPECT_EQ(nextToken(), ";");
    EXPECT_EQ(in->charPos.offset, 7);
    EXPECT_EQ(in->afterChar.offset, 8);
}

TEST_F(TokenizerTest, CrLfTextYieldsOneLineFeedPerPair) {
    open("a\r\nb\r\n'c\r\nd'", kLineEndCRLF);
    EXPECT_EQ(nextToken(), "a");
    EXPECT_EQ(nextToken(), "b");
    // Only one line has been counted before "b", although the pair is two characters in the text.
    EXPECT_EQ(getActiveInput()->charPos.line, 1);
    // The pair becomes a single line feed inside quotes too, where the characters belong to the
    // token.
    EXPECT_EQ(nextToken(), "c\nd");
}

TEST_F(TokenizerTest, StoredTokenLocationIsRestored) {
    open("alpha beta gamma");
    EXPECT_EQ(nextToken(), "alpha");
    TokenLoc loc;
    // Taken right after "alpha", so it holds that token's range, 0 to 5. The end is exclusive.
    storeTokenLoc(&loc);
    EXPECT_EQ(loc.tokenStart, 0);
    EXPECT_EQ(loc.tokenEnd, 5);
    EXPECT_EQ(nextToken(), "beta");
    // Both the token range and the read position go back, so reading would go on right after
    // "alpha" as if "beta" had not been read.
    resetTokenLoc(&loc);
    InputInfo* in = getActiveInput();
    EXPECT_EQ(in->charPos.offset, 0);
    EXPECT_EQ(in->afterChar.offset, 5);
    EXPECT_EQ(in->offset, 5);
}

// Reads a file through a real stream, so that pushing back goes through the
// file rather than a read position.
TEST_F(TokenizerTest, PushBackWorksOnAFileInput) {
    char path[] = "/tmp/vorn_tokenizer_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Each separator that ends a word has to be pushed back: the semicolon after x and the quotes
    // around q. The CR LF pair tests line counting on a file.
    const char text[] = "x;y 'q'r\r\nend";
    // The array's terminator is not part of the text, hence the -1.
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    InputInfo file{};
    ASSERT_EQ(openInputFile(path, 0, nullptr, &file), 0);
    EXPECT_EQ(readAll(), (std::vector<Token>{{"x", 0}, {";", 0}, {"y", 0}, {"q", 1}, {"r", 0}, {"end", 0}}));
    // The CR LF pair counts as one line end.
    EXPECT_EQ(file.line, 1);
    EXPECT_EQ(closeInputFile(&file), 0);
    unlink(path);
}

// ---- single characters and skipping ------------------------------------------

TEST_F(TokenizerTest, PeekLeavesTheCharacterButConsumesWhatPrecedesIt) {
    open("  [c] x y");
    EXPECT_EQ(peekNextChar(nullptr), 'x');
    // Blanks and the comment fill offsets 0 to 5 and are gone after the peek; 'x' at 6 has been
    // put back and is still to be read.
    EXPECT_EQ(getActiveInput()->offset, 6);
    EXPECT_EQ(readNextDarkCharAsToken(nullptr), 'x');
    EXPECT_EQ(getActiveInput()->charPos.offset, 6);
    // This reader does not skip white space, so it returns the blank that the dark readers pass
    // over.
    EXPECT_EQ(readNextCharAsToken(), ' ');
    EXPECT_EQ(readNextDarkChar(nullptr), 'y');
    // A negative value marks the end for the dark reader and for peeking alike.
    EXPECT_EQ(readNextDarkChar(nullptr), -1);
    EXPECT_EQ(peekNextChar(nullptr), -1);
}

TEST_F(TokenizerTest, ListIncrement) {
    // In the C++ literal this is one backslash and a 3, the form that gives an increment
    // explicitly.
    open("\\3 x");
    EXPECT_EQ(readListIncrement(), 3);
    EXPECT_EQ(nextToken(), "x");
    open(" ; x");
    // Without a backslash the increment is 1 and the character looked at stays in the input, so
    // the semicolon is still the next token.
    EXPECT_EQ(readListIncrement(), 1);
    EXPECT_EQ(nextToken(), ";");
    open("\\x");
    // A backslash that no number follows is an error, unlike a missing backslash.
    EXPECT_EQ(readListIncrement(), -1);
    open("");
    EXPECT_EQ(readListIncrement(), 1);
}

TEST_F(TokenizerTest, SkippingReaders) {
    open("a [x;] b ; c");
    // The semicolon inside the comment does not count; the one after b does.
    EXPECT_EQ(skipThru(';'), ';');
    EXPECT_EQ(nextToken(), "c");

    open("abc\ndef");
    EXPECT_EQ(skipThruEOL(), '\n');
    EXPECT_EQ(nextToken(), "def");
    // "def" ends at the end of the input and not at a line end, which gives -1.
    EXPECT_EQ(skipThruEOL(), -1);

    open("x 'y' Target z");
    // The token is compared without regard to case and is consumed when found, so "z" comes next.
    // The second search runs to the end and returns 0.
    EXPECT_EQ(skipThruToken("target", nullptr, nullptr), 1);
    EXPECT_EQ(nextToken(), "z");
    EXPECT_EQ(skipThruToken("target", nullptr, nullptr), 0);

    open("a 'b' = c; d");
    EXPECT_EQ(skipRestOfCmd(), 0);
    EXPECT_EQ(nextToken(), "d");

    open("dimensions ntax=3; [!not shown] matrix x; EndB; after");
    // The END word is consumed but its semicolon is left for the caller. Visible comments are not
    // shown while skipping, so nothing is printed, and the setting is put back afterwards.
    EXPECT_GE(skipThruEndOfBlock(), 0);
    EXPECT_EQ(nextToken(), ";");
    EXPECT_EQ(nextToken(), "after");
    EXPECT_EQ(gPrinted, "");
    EXPECT_EQ(gSettings.showVisibleComments, 1); // restored

    open("one two");
    EXPECT_EQ(skipNextToken(), 0);
    EXPECT_EQ(nextToken(), "two");
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(TokenizerTest, EndBlockAbbreviations) {
    const struct {
        const char* token;
        bool end;
    } cases[] = {{"end", true}, {"END", true},        {"EndB", true},    {"endblock", true},
                 {"en", false}, {"endblocks", false}, {"ending", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isEndBlock(c.token), c.end) << c.token;
    EXPECT_TRUE(isTokenSemicolon(";"));
    EXPECT_FALSE(isTokenSemicolon(";;"));
    EXPECT_FALSE(isTokenSemicolon(""));
}

TEST_F(TokenizerTest, SmallReadersAcceptTheirTokens) {
    open(" = ;x ");
    EXPECT_EQ(readEqualSign(), 0);
    EXPECT_EQ(readSemicolon(), 0);
    EXPECT_EQ(nextToken(), "x");
    // Here 1 means that white space follows, the opposite of the small readers above, where 0 is
    // success.
    EXPECT_EQ(verifyNextVisibleCharWhite(), 1);
    EXPECT_EQ(readNextCharAsToken(), ' '); // pushed back, read again

    open("x[c]\ty");
    EXPECT_EQ(nextToken(), "x");
    // Comments are passed over first, so the character checked after "x[c]" is the tab.
    EXPECT_EQ(verifyNextVisibleCharWhite(), 1);

    uint8_t buf[4] = {};
    open("0 1[c]?\n- ;");
    // Characters need no separators: "1[c]?" gives two of them, with the comment, the blanks and
    // the line end ignored.
    EXPECT_EQ(readNotokensVector(buf, 4, "01?-", 1), 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "01?-");
    open("0 ; x");
    // With the last argument 0 a semicolon may come early, and the result is the count read so
    // far. With 1 it is an error.
    EXPECT_EQ(readNotokensVector(buf, 4, "01", 0), 1);

    // The first argument combines option bits, the next two name the bits for STANDARD and VECTOR,
    // and the last is the current setting. No bit keeps 7, bit 1 gives 0 and bit 2 gives 1.
    EXPECT_EQ(readVectorFmtSetting(0, 1, 2, 7), 7);
    EXPECT_EQ(readVectorFmtSetting(1, 1, 2, 7), 0);
    EXPECT_EQ(readVectorFmtSetting(2, 1, 2, 7), 1);
    // Works in the same way, but here the first named bit gives 1 and the second gives 0.
    EXPECT_EQ(readTokensFmtSetting(0, 4, 8, 5), 5);
    EXPECT_EQ(readTokensFmtSetting(4, 4, 8, 5), 1);
    EXPECT_EQ(readTokensFmtSetting(8, 4, 8, 5), 0);

    EXPECT_EQ(isValidTag("taxon name", 0), 1);
    // The nonzero second argument lifts the character check: with 0 the same semicolon or bracket
    // is reported as an error.
    EXPECT_EQ(isValidTag("a;b(c)", 1), 1);
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(TokenizerTest, PathNamesKeepUnderscoresAndBlanksEndThem) {
    char path[64];
    open("my_dir/file_1.nex other;");
    EXPECT_EQ(readPathName(path, sizeof path), 0);
    EXPECT_STREQ(path, "my_dir/file_1.nex");
    // Underscores are kept only while the path is read; elsewhere they still turn into blanks.
    EXPECT_EQ(gSettings.keepUnderscores, 0); // restored
    open("'/tmp/a b/c_d';");
    EXPECT_EQ(readPathName(path, sizeof path), 0);
    EXPECT_STREQ(path, "/tmp/a b/c_d");
    open("");
    // At the end of the input the failure is silent, whereas a semicolon in place of the name is
    // reported with number 129.
    EXPECT_EQ(readPathName(path, sizeof path), 1);
    EXPECT_TRUE(gMessages.empty());
}

TEST_F(TokenizerTest, APathLongerThanItsBufferIsRefusedNotCut) {
    // A cut name could name another, existing file: "victim////...sub"
    // cut after the slashes is "victim".
    struct Case {
        std::string input;
        int result;
        const char* path; // what the buffer holds afterwards
    };
    // Room for 15 characters and the terminator, so "exactly15chars_" just fits. The refused names
    // leave an empty string behind.
    char path[16];
    const Case cases[] = {
        {"victim/////////sub;", 1, ""},
        {"'a quoted name over fifteen';", 1, ""},
        {"exactly15chars_;", 0, "exactly15chars_"},
        {"short;", 0, "short"},
    };
    for (const Case& c : cases) {
        // Each case counts its own messages, and two of them are expected to report one.
        gMessages.clear();
        open(c.input.c_str());
        EXPECT_EQ(readPathName(path, sizeof path), c.result) << c.input;
        EXPECT_STREQ(path, c.path) << c.input;
        // The cut flag describes the latest token, so a short name after a refused one clears it.
        EXPECT_EQ(lastTokenWasCut(), c.result == 1) << c.input;
        if (c.result == 1) {
            ASSERT_EQ(gMessages.size(), 1u) << c.input;
            EXPECT_EQ(gMessages[0].code, 103);
            EXPECT_NE(gMessages[0].text.find("longer than the limit of 15 characters"), std::string::npos)
                << gMessages[0].text;
            // The whole name was read: the next token is what follows it.
            EXPECT_EQ(nextToken(), ";") << c.input;
        } else {
            EXPECT_TRUE(gMessages.empty()) << c.input;
        }
    }
}

TEST_F(TokenizerTest, DelimitedTokens) {
    const struct {
        // In delim the first character opens the token and the second closes it; for quotes the
        // two are the same.
        const char* input;
        const char* delim;
        const char* token;
    } cases[] = {
        {" (a b, c;d) x", "()", "a b, c;d"},
        {"'x y'", "''", "x y"},
        {"\"one; two\"", "\"\"", "one; two"},
        {"())x) y", "()", "x"}, // leading closing delimiters are skipped
    };
    char token[64];
    for (const auto& c : cases) {
        open(c.input);
        // Text between the delimiters is taken as it stands, with blanks, commas and semicolons.
        // In "())x) y" the two brackets after the opening one are skipped, then "x" runs up to the
        // next closing one.
        EXPECT_EQ(readDelimitedToken(token, sizeof token, c.delim), 0) << c.input;
        EXPECT_STREQ(token, c.token) << c.input;
    }
    EXPECT_TRUE(gMessages.empty());
}

// ---- visible comments ---------------------------------------------------------

TEST_F(TokenizerTest, VisibleCommentsArePrintedLineByLine) {
    // A comment is shown only when its outermost bracket is followed by '!'. Text nested inside it
    // is left out, but the blanks on both sides stay, so "[!a [hidden] b]" prints "a  b" with two
    // blanks. Every shown comment ends in a line feed, even an empty one.
    const struct {
        const char* name;
        const char* input;
        const char* printed;
    } cases[] = {
        {"one line", "[!Hello] x", "Hello\n"},
        {"two lines", "[!line one\nline two] x", "line one\nline two\n"},
        {"tab becomes four blanks", "[!a\tb] x", "a    b\n"},
        {"empty comment prints an empty line", "[!] x", "\n"},
        {"nested visible comment is not shown", "[outer [!inner]] x", ""},
        {"nested text of a shown comment is skipped", "[!a [hidden] b] x", "a  b\n"},
        {"ordinary comment is not shown", "[Hello] x", ""},
        {"shown inside a word", "a[!mid]b", "mid\n"},
    };
    for (const auto& c : cases) {
        open(c.input);
        gPrinted.clear();
        std::vector<Token> tokens = readAll();
        EXPECT_EQ(gPrinted, c.printed) << c.name;
        // Showing a comment does not split the word around it: "a[!mid]b" still gives one token.
        ASSERT_EQ(tokens.size(), 1u) << c.name;
    }

    setShowVisibleComments(0);
    gPrinted.clear();
    open("[!Hello] x");
    readAll();
    EXPECT_EQ(gPrinted, "");
}

TEST_F(TokenizerTest, ALongVisibleCommentIsPrintedInPiecesOfTheLineLength) {
    setOutputLineLength(100);
    // The piece lengths below depend on this setting having been taken as given.
    ASSERT_EQ(getOutputLineLength(), 100);
    const std::string body(250, 'w');
    open("[!" + body + "]");
    readAll();
    // The 250 characters come out as 100, 100 and 50, each piece with its own line feed.
    EXPECT_EQ(gPrinted,
              std::string(100, 'w') + "\n" + std::string(100, 'w') + "\n" + std::string(50, 'w') + "\n");
}

// ---- special comments ---------------------------------------------------------

std::vector<std::string> gHandled;

// The data pointer comes from the table entry; recording it shows that each handler got its own.
int recordRooted(void* data) {
    gHandled.push_back(std::string("R:") + static_cast<const char*>(data));
    return 0;
}
int recordWeight(void* data) {
    char token[16];
    // With the closing bracket as the only punctuation, "0.5]" is split into the value and the
    // bracket.
    readSpecialToken(token, sizeof token, nullptr, "]", nullptr, 1); // the handler reads its value
    gHandled.push_back(std::string("W:") + static_cast<const char*>(data) + ":" + token);
    return 0;
}
// A nonzero result makes checkSpecialComments give up with -2.
int failHandler(void*) {
    return 1;
}

TEST_F(TokenizerTest, SpecialCommentsCallTheirHandlersInTurn) {
    char rooted[] = "rooted";
    char weight[] = "weight";
    // Names include the '&' and are matched without regard to case, so "[&r]" finds "&R".
    const SpecialCommentEntry table[] = {
        {"&R", recordRooted, rooted}, {"&U", failHandler, nullptr}, {"&W", recordWeight, weight}};

    gHandled.clear();
    // Comments with no handler, plain or starting with an unknown name, are skipped, and a visible
    // one is printed. Checking stops at the first character outside a comment, the '(', which
    // stays in the input.
    open("  [&r] [plain [nested]] [&W 0.5] [&unknown words] [!shown] (A,B);");
    EXPECT_EQ(checkSpecialComments(table, 3), 0);
    EXPECT_EQ(gHandled, (std::vector<std::string>{"R:rooted", "W:weight:0.5"}));
    EXPECT_EQ(gPrinted, "shown\n");
    EXPECT_EQ(nextToken(), "(");
    EXPECT_EQ(gSettings.recognizeNexusComments, 1);

    open("[&U] x");
    EXPECT_EQ(checkSpecialComments(table, 3), -2);
    // The comment setting is back in place after a failure too, not only after a normal return.
    EXPECT_EQ(gSettings.recognizeNexusComments, 1);

    // An input without comments, here an empty one, is no error.
    open("");
    EXPECT_EQ(checkSpecialComments(table, 3), 0);
    EXPECT_TRUE(gMessages.empty());

    open("[&R unclosed");
    EXPECT_EQ(checkSpecialComments(table, 3), -2);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].code, 110);
    EXPECT_EQ(getActiveInput()->charPos.offset, 0); // points at the '['
}

// ---- NEXUS blocks ---------------------------------------------------------------

std::vector<std::string> gBlockCalls;
// What cmdBeta returns; each case in the table sets it.
int gBlockResult = 0;

// The status is only there while the block runs, so a command handler has to save it.
std::string gStatusInBlock;

// Reads through its own semicolon, so the block loop goes on with the next command.
int cmdAlpha() {
    gBlockCalls.push_back("alpha");
    gStatusInBlock = getCurrentStatusString();
    return skipRestOfCmd();
}
// Leaves its semicolon in the input. The block loop takes a lone semicolon as an empty command, so
// this does no harm when beta succeeds.
int cmdBeta() {
    gBlockCalls.push_back("beta");
    return gBlockResult;
}
// Asks for a stop but finishes its command normally and returns 0, so stopping is up to the block
// loop.
int cmdStop() {
    gBlockCalls.push_back("stop");
    setAbortedStatus(1);
    return skipRestOfCmd();
}

// Shared by all the block tests; names are matched without regard to case, as "alpha" and "BETA"
// show.
const BlockCmdEntry kBlockCmds[] = {{"Alpha", cmdAlpha}, {"Beta", cmdBeta}, {"Stop", cmdStop}};

TEST_F(TokenizerTest, NexusBlockRunsItsCommandsThroughEnd) {
    const struct {
        const char* name;
        const char* input;
        int betaResult;
        int result;
        std::vector<std::string> calls;
        // The block consumes the END word but not its semicolon. After a beta that fails it is
        // beta's own semicolon that comes next, and after a stop it is the next command, which was
        // never begun.
        const char* after; // next token after the block
    } cases[] = {
        {"commands then END", "alpha x=1; ; BETA; End; after", 0, 0, {"alpha", "beta"}, ";"},
        {"ENDBLOCK", "ALPHA;endblock;after", 0, 0, {"alpha"}, ";"},
        {"handler result stops the block", "beta; alpha; end;", 3, 3, {"beta"}, ";"},
        {"user stop", "stop; alpha; end;", 0, 2, {"stop"}, "alpha"},
    };
    for (const auto& c : cases) {
        gBlockCalls.clear();
        gBlockResult = c.betaResult;
        // The stop case leaves the flag set, which would end the next block early.
        setAbortedStatus(0);
        open(c.input);
        EXPECT_EQ(doNexusBlock("TEST", kBlockCmds, 3), c.result) << c.name;
        EXPECT_EQ(gBlockCalls, c.calls) << c.name;
        EXPECT_EQ(nextToken(), c.after) << c.name;
        EXPECT_TRUE(gMessages.empty()) << c.name;
    }
}

TEST_F(TokenizerTest, NexusBlockSetsAndRestoresTheParserSettings) {
    // Starts from the opposite settings, so that the block has to turn comments and their display
    // on and turn them off again.
    zek_initializeParser(0); // not NEXUS text: comments off, none shown
    // The status text can only be checked once the status line has been started.
    ASSERT_EQ(zek_initializeStatusLine(), 0);
    gBlockCalls.clear();
    open("[!inside] alpha [c]; end;");
    EXPECT_EQ(doNexusBlock("TEST", kBlockCmds, 3), 0);
    EXPECT_EQ(gPrinted, "inside\n");
    EXPECT_EQ(gBlockCalls, (std::vector<std::string>{"alpha"}));
    // Each setting must be back at the 0 it had before the block, so text read afterwards follows
    // its own rules.
    EXPECT_EQ(gSettings.parsingNexusBlock, 0);
    EXPECT_EQ(gSettings.nexusInput, 0);
    EXPECT_EQ(gSettings.recognizeNexusComments, 0);
    EXPECT_EQ(gSettings.showVisibleComments, 0);
    EXPECT_EQ(doingNexusBlock(), 0);
    EXPECT_EQ(gStatusInBlock, "Processing TEST block...");
    EXPECT_STREQ(getCurrentStatusString(), "");
    zek_closeStatusLine();
}

TEST_F(TokenizerTest, UnrecognizedBlockCommandIsAWarningWhenErrorStopIsOff) {
    zek_io.errorStop = false;
    gBlockCalls.clear();
    open("bogus a 'b;' c; alpha; end;");
    // The unknown command is skipped through its semicolon and the block goes on to alpha. The
    // semicolon inside 'b;' is quoted and does not end the skip.
    EXPECT_EQ(doNexusBlock("QUARTETS", kBlockCmds, 3), 0);
    EXPECT_EQ(gBlockCalls, (std::vector<std::string>{"alpha"}));
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_FALSE(gMessages[0].error);
    EXPECT_EQ(gMessages[0].code, 112);
}

// ---- errors -------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    const char* input;
    // A plain function pointer, so each row can name a small function that fixes the reader's
    // arguments.
    int (*action)(); // returns the reader's result
    // Depends on the reader: 1, a negative value, or 0 for the checks where 1 means valid.
    int result;
    int code;
    const char* text;
};

// Scratch space shared by the actions below; only their results and messages are compared, not
// what they leave here.
char gTok[64];
uint8_t gChars[8];
double gReals[4];

// Reads until a negative result, so the error may come after any number of good tokens.
int actReadToken() {
    int r;
    do
        r = readToken(gTok, sizeof gTok);
    while (r >= 0);
    return r;
}
int actFirstToken() {
    return readToken(gTok, sizeof gTok);
}
// The first result is dropped because only the second token runs into the fault.
int actSecondToken() {
    readToken(gTok, sizeof gTok);
    return readToken(gTok, sizeof gTok);
}
int actBlockErrorStop() {
    return doNexusBlock("QUARTETS", kBlockCmds, 3);
}
// With errorStop off the unknown command is only a warning, so the single error counted is the one
// from the end of the input that follows.
int actBlockWarnThenEnd() {
    zek_io.errorStop = false;
    return doNexusBlock("QUARTETS", kBlockCmds, 3);
}
int actSkipRestOfCmd() {
    return skipRestOfCmd();
}
// Only this setting decides between message 114 here and 115 for the same text "x" in
// actReadToken.
int actTokenOutsideNexus() {
    gSettings.nexusInput = 0;
    return actReadToken();
}
int actSkipThruEndOfBlock() {
    return skipThruEndOfBlock();
}
// The token is read first, so the check looks at the character directly behind it.
int actVerifyWhite() {
    readToken(gTok, sizeof gTok);
    return verifyNextVisibleCharWhite();
}
int actTagSemicolon() {
    return isValidTag("a;b", 0);
}
int actTagParen() {
    return isValidTag("a(b", 0);
}
// Passes isValidTag as the check on the finished token. With only the semicolon as punctuation
// "a-b" arrives whole, and the check then rejects its '-'.
int actTagToken() {
    return readSpecialToken(gTok, sizeof gTok, nullptr, ";", isValidTag, 0);
}
int actSemicolon() {
    return readSemicolon();
}
int actEqualSign() {
    return readEqualSign();
}
int actDelimited() {
    return readDelimitedToken(gTok, sizeof gTok, "()");
}
int actQuoteDelimited() {
    return readDelimitedToken(gTok, sizeof gTok, "''");
}
int actDoubleQuoteDelimited() {
    return readDelimitedToken(gTok, sizeof gTok, "\"\"");
}
int actNotokens() {
    return readNotokensVector(gChars, 3, "01", 1);
}
// The 0 forbids negative numbers; actRealsNegativeOk differs only in allowing them.
int actReals() {
    return readDoubleVector(gReals, 2, 0, 1);
}
int actRealsNegativeOk() {
    return readDoubleVector(gReals, 2, 1, 1);
}
// The value 3 holds both option bits, 1 and 2, at once, which is the conflict to be reported.
int actTokensFmt() {
    return readTokensFmtSetting(3, 1, 2, 0);
}
int actVectorFmt() {
    return readVectorFmtSetting(3, 1, 2, 0);
}
int actPathName() {
    return readPathName(gTok, sizeof gTok);
}

TEST_F(TokenizerTest, ErrorsAreReportedWithTheirNumbersAndTexts) {
    const char* const k110 =
        "Comment not terminated.\tEach opening '[' character must be matched by a closing ']' character.";
    const char* const k111 = "Unterminated quote.\tMake sure quotes are balanced.";
    const char* const k113 = "End-of-file encountered while skipping for 'semicolon (';')'.\tThis error is "
                             "sometimes caused by an unclosed comment or other formatting problems.";
    const char* const k118 = "Unexpected semicolon (;).\tCheck input formatting carefully (e.g., verify that "
                             "the number of items supplied for a list is correct).";
    const char* const k119x =
        "Expecting semicolon (;), found \"x\".\tCheck input formatting carefully (e.g., verify that the "
        "number "
        "of items supplied for a list is correct, ensure that tokens containing spaces or special characters "
        "are quoted, etc.).";
    const char* const k119eof =
        "Expecting semicolon (;), found \"end-of-file\".\tCheck input formatting carefully (e.g., verify "
        "that "
        "the number of items supplied for a list is correct, ensure that tokens containing spaces or special "
        "characters are quoted, etc.).";
    // Each row is one fault with the number and full text it must give. The text before the tab is
    // the message and the text after it the advice. The missing opening delimiters carry the
    // number 0.
    const ErrorCase cases[] = {
        {"end of input inside a comment", "abc [unclosed\nstill open", actSecondToken, -1, 110, k110},
        {"end of input inside a comment within a word", "ab[cd", actFirstToken, -1, 110, k110},
        {"end of input inside a nested comment", "[a [b] [c", actReadToken, -1, 110, k110},
        {"end of input inside quotes", "x 'abc\ndef", actSecondToken, -3, 111, k111},
        {"unrecognized block command", "bogus;", actBlockErrorStop, 1, 112,
         "Unrecognized command in QUARTETS block: \"bogus\".\tIf the command is valid for the current block "
         "and it is spelled correctly, look for problems earlier in the file, such as an unterminated block "
         "(missing 'End;')."},
        {"end of input while skipping a command", "a b c", actSkipRestOfCmd, 1, 113, k113},
        {"end of input while skipping a bad block command", "bogus x", actBlockWarnThenEnd, 1, 113, k113},
        {"end of input outside NEXUS text", "x", actTokenOutsideNexus, -1, 114,
         "Unexpected end-of-file was encountered.\tMake sure the file format is correct for the current "
         "operation."},
        {"end of input in NEXUS text", "x", actReadToken, -1, 115,
         "Unexpected end-of-file was encountered.\tCheck for an incomplete command (including missing "
         "semicolon), unclosed comment, or other formatting problems."},
        {"end of input inside a block", "alpha;", actBlockErrorStop, 1, 115,
         "Unexpected end-of-file was encountered.\tCheck for an incomplete command (including missing "
         "semicolon), unclosed comment, or other formatting problems."},
        {"end of input before END", "dimensions ntax=4;", actSkipThruEndOfBlock, 1, 116,
         "Missing 'End'\tEnd-of-file was reached while a Nexus block was still being processed.  If the "
         "\"End;\" seems to be present, look for incomplete commands or other formatting problems further up "
         "in "
         "the file."},
        {"semicolon where white space was expected", "x;", actVerifyWhite, 0, 118, k118},
        {"semicolon in a name", "", actTagSemicolon, 0, 118, k118},
        {"semicolon inside a character vector", "0 ;", actNotokens, -1, 118, k118},
        {"semicolon inside a real vector", "1 ;", actReals, -1, 118, k118},
        {"no semicolon", "x", actSemicolon, 1, 119, k119x},
        {"no semicolon at the end of input", "", actSemicolon, 1, 119, k119eof},
        {"no semicolon after a real vector", "1 2 3;", actReals, -1, 119,
         "Expecting semicolon (;), found \"3\".\tCheck input formatting carefully (e.g., verify that the "
         "number "
         "of items supplied for a list is correct, ensure that tokens containing spaces or special "
         "characters "
         "are quoted, etc.)."},
        {"no semicolon after a character vector", "0 1 0 x", actNotokens, -1, 119, k119x},
        {"no equal sign", "x", actEqualSign, 1, 120,
         "Expecting equal sign (=), found \"x\".\tCheck input formatting carefully (e.g., verify that the "
         "number "
         "of items supplied for a list is correct)."},
        {"no white space after a token", "x(", actVerifyWhite, 0, 121,
         "Expecting whitespace (space, tab, or end-of-line), found '('.\tCheck input formatting carefully "
         "(e.g., "
         "verify that the number of items supplied for a list is correct)."},
        {"closing delimiter missing", "(abc'x')", actDelimited, 1, 122, "Expecting ')', found '''."},
        {"opening delimiter missing", "abc)", actDelimited, 1, 0,
         "Expecting option to be delimited by '(' and ')'; instead found 'a'."},
        {"opening single quote missing", "abc", actQuoteDelimited, 1, 0,
         "Expecting option to be embedded within single quotes ('); instead found 'a'."},
        {"opening double quote missing", "abc", actDoubleQuoteDelimited, 1, 0,
         "Expecting option to be embedded within double quotes (\"); instead found 'a'."},
        {"invalid character in a name", "", actTagParen, 0, 123, "Invalid character in name: ("},
        {"name rejected by the check function", "a-b;", actTagToken, -2, 123, "Invalid character in name: -"},
        {"character not allowed", "0 1 2;", actNotokens, -1, 124,
         "'2' is not a valid character in this context."},
        {"not a number", "1 x;", actRealsNegativeOk, -1, 125, "\"x\" is not a valid number."},
        {"negative number not allowed", "1 -0.5;", actReals, -1, 126,
         "Negative numbers are not allowed in this context (\"-0.5\")."},
        {"TOKENS and NOTOKENS", "", actTokensFmt, -1, 127, "TOKENS and NOTOKENS cannot both be specified."},
        {"STANDARD and VECTOR", "", actVectorFmt, -1, 128, "STANDARD and VECTOR cannot both be specified."},
        {"no file name", " ; x", actPathName, 1, 129,
         "No file name was specified.\tThe current command was expecting specification of a file name, but "
         "none "
         "was found."},
    };
    for (const ErrorCase& c : cases) {
        // Actions switch errorStop and nexusInput and do not put them back, so every row starts
        // from fresh settings.
        zek_initializeParser(1);
        zek_io.errorStop = true;
        gMessages.clear();
        open(c.input);
        EXPECT_EQ(c.action(), c.result) << c.name;
        std::vector<Message> errors;
        // Warnings are left out, since one row gives a warning before its error.
        for (const Message& m : gMessages)
            if (m.error) errors.push_back(m);
        // Exactly one error is allowed: a fault must not bring on a second message, such as one
        // about the end of the input after an unclosed comment.
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].code, c.code) << c.name;
        EXPECT_EQ(errors[0].text, c.text) << c.name;
    }
}

TEST_F(TokenizerTest, UnclosedCommentPointsAtItsBracketAndSilencesEndOfInput) {
    open("ab\n  [one [two] three");
    EXPECT_EQ(nextToken(), "ab");
    int r;
    EXPECT_EQ(nextToken(&r), "<end>");
    EXPECT_EQ(r, kTokenEnd);
    InputInfo* in = getActiveInput();
    EXPECT_EQ(in->charPos.offset, 5);
    EXPECT_EQ(in->charPos.line, 1);
    EXPECT_EQ(in->afterChar.offset, 6);
    EXPECT_GT(in->commentLevel, 0);
    // Further reads at the end stay silent: the comment is still open.
    EXPECT_EQ(nextToken(&r), "<end>");
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].code, 110);
    // The skip still fails with 1, but the open comment has been reported already and is the real
    // cause.
    EXPECT_EQ(skipThruEndOfBlock(), 1);
    EXPECT_EQ(gMessages.size(), 1u); // no 116 after the 110
}

TEST_F(TokenizerTest, QuietReadsAtTheEndReportNothing) {
    open("  [c] ");
    // Filled beforehand to show that reaching the end empties the buffer.
    char token[8] = "junk";
    EXPECT_EQ(readSpecialToken(token, sizeof token, nullptr, nullptr, nullptr, 1), kTokenEnd);
    EXPECT_STREQ(token, "");
    EXPECT_TRUE(gMessages.empty());
    // This turns on the block flag while the input itself is marked as not NEXUS, so the two
    // conditions for message 115 are told apart.
    setParsingNexusBlock(1);
    gSettings.nexusInput = 0;
    EXPECT_EQ(readToken(token, sizeof token), kTokenEnd);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].code, 115); // inside a block even when the input is not NEXUS text
}

TEST_F(TokenizerTest, DeepCommentNestingNeitherOverflowsNorWraps) {
    // 300 levels do not fit in one byte: a wrapping counter would stand at 44, and the comment
    // would seem closed too early.
    std::string deep(300, '[');
    deep += std::string(300, ']') + " x";
    open(deep);
    EXPECT_EQ(nextToken(), "x");
    EXPECT_EQ(getActiveInput()->commentLevel, 0);
    EXPECT_TRUE(gMessages.empty());

    open(std::string(200000, '['));
    EXPECT_EQ(nextToken(), "<end>");
    // The level shown stops at 255, so even with 200000 open brackets it stays above 0 and the
    // comment still counts as open.
    EXPECT_EQ(getActiveInput()->commentLevel, 255);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0].code, 110);
}

TEST_F(TokenizerTest, InitializerAndSetters) {
    EXPECT_EQ(zek_initializeParser(0), 0);
    EXPECT_EQ(gSettings.keepUnderscores, 0);
    EXPECT_EQ(gSettings.showVisibleComments, 0);
    EXPECT_EQ(gSettings.recognizeNexusComments, 0);
    EXPECT_EQ(gSettings.nexusInput, 0);
    zek_initializeParser(1);
    EXPECT_EQ(gSettings.showVisibleComments, 1);
    EXPECT_EQ(gSettings.recognizeNexusComments, 1);
    EXPECT_EQ(gSettings.nexusInput, 1);
    EXPECT_EQ(gSettings.parsingNexusBlock, 0);
    EXPECT_STREQ(getStdPunct(), "(){}/\\,;:=*+-\"");
    // The numeric set below has 12 of these 14 characters, all but the plus and the minus.
    EXPECT_EQ(std::strlen(getStdPunct()), 14u);
    EXPECT_STREQ(getNumericPunct(), "(){}/\\,;:=*\"");
    EXPECT_STREQ(getStdWhitespace(), " \n\t\r");
    // Returns the earlier value, as the other setters do, so a caller can put it back.
    EXPECT_EQ(setParsingNexusBlock(1), 0);
    EXPECT_EQ(doingNexusBlock(), 1);
    EXPECT_EQ(setParsingNexusBlock(0), 1);
}

} // namespace

namespace {

// ---- the buffered reading against the character reader ------------------------
//
// Tokens are read straight from the input's buffer where they can be; the
// character reader takes over at comments, quotes, line ends of a file whose
// ending is not known yet, CR, control characters and the end of the
// buffer.  The same file read through an unbuffered stream (every character
// through the character reader) must give the same tokens and leave the
// input at the same positions after each of them, whatever the buffer size.

// One reader step and what the input shows after it.
struct Step {
    // The token, or "<end>"; numbers are written out with their exact value, and "<cut>" is added
    // to a token that did not fit.
    std::string text;
    int result;
    // The start and end fields copy charPos and afterChar, the bounds of the latest token, while
    // offset and line tell where reading goes on.
    int64_t offset, line, start, startLine, end, endLine;
    // Decides whether a following hash starts a comment, so a wrong value would otherwise only
    // show up later.
    bool atLineStart;
    bool operator==(const Step&) const = default;
};

// Shows the text, the result, the read position and the token's bounds, so a failed comparison
// tells which of them went wrong.
std::ostream& operator<<(std::ostream& os, const Step& s) {
    return os << "{\"" << s.text << "\" " << s.result << " @" << s.offset << ":" << s.line << " [" << s.start
              << ":" << s.startLine << "-" << s.end << ":" << s.endLine << "] " << s.atLineStart << "}";
}

// Reads the active input to its end with a fixed mix of readers: tokens
// (buffer of `size`; 0: into a string, however long), and after every third one a dark character, put back
// every other time; numbers (with numbers set) through the short way with
// the usual way as its fall-back.
std::vector<Step> readSteps(const char* whitespace, const char* punct, int size, bool numbers) {
    std::vector<Step> steps;
    // At least one byte, so the vector is never empty even when tokens go into a string.
    std::vector<char> buf(size > 0 ? size : 1);
    // The bound ends the run if a reader stops advancing.
    for (int k = 0; k < 400; ++k) {
        Step s{};
        if (k % 3 == 2) {
            // Every third step works on one character: steps 2 and 8 read it and put it back, step
            // 5 peeks, and step 11 reads and keeps it. The token readers thus start from all three
            // situations.
            const bool peek = k % 5 == 0;
            const int c = peek ? peekNextChar(whitespace) : readNextDarkChar(whitespace);
            s.text = c < 0 ? "<end>" : std::string(1, char(c));
            s.result = c;
            if (!peek && c >= 0 && k % 2 == 0) putCharBack(c);
        } else if (numbers) {
            double v = 0;
            int decimals = -1;
            // Anything but 1 means the short way did not take the number, and the same text is
            // then read as a token. The result field keeps its 0, which is also what the usual way
            // gives for an unquoted token, so both ways yield equal steps.
            if (readBufferedDecimal(punct, &v, &decimals) == 1) {
                char text[64];
                // The %a format writes every bit of the value, so two readings that differ only in
                // the last place do not compare equal. The number of decimals is compared with it.
                std::snprintf(text, sizeof text, "%a/%d", v, decimals);
                s.text = text;
            } else {
                s.result = readSpecialToken(buf.data(), size, whitespace, punct, nullptr, 1);
                // Text that is no number, such as "12x", keeps its own spelling as the step's
                // text.
                if (s.result >= 0 && stringToDouble(buf.data(), &v) == 0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%a/%d", v, countDecimalPlaces(buf.data()));
                    s.text = text;
                } else {
                    s.text = s.result < 0 ? "<end>" : buf.data();
                }
            }
        } else if (size == 0) {
            std::string token;
            s.result = readLongToken(token, whitespace, punct, nullptr, 1);
            s.text = s.result < 0 ? "<end>" : token;
            if (lastTokenWasCut()) s.text += "<cut>";
        } else {
            s.result = readSpecialToken(buf.data(), size, whitespace, punct, nullptr, 1);
            s.text = s.result < 0 ? "<end>" : buf.data();
            if (lastTokenWasCut()) s.text += "<cut>";
        }
        const InputInfo* in = getActiveInput();
        s.offset = in->offset;
        s.line = in->line;
        s.start = in->charPos.offset;
        s.startLine = in->charPos.line;
        s.end = in->afterChar.offset;
        s.endLine = in->afterChar.line;
        s.atLineStart = in->atLineStart;
        // Stored before the test for the end, so the final position is compared as well.
        steps.push_back(s);
        if (s.text == "<end>") break;
    }
    return steps;
}

// The steps of readSteps over a file holding text, read through a stream
// with a buffer of bufferSize bytes (0: unbuffered), with hash comments on
// or off.
std::vector<Step> fileSteps(const std::string& text, size_t bufferSize, bool hashComments, const char* ws,
                            const char* punct, int size, bool numbers) {
    char path[] = "/tmp/vorn_tokenizer_XXXXXX";
    const int fd = mkstemp(path);
    // The function returns a value, and a GoogleTest ASSERT can only be used in a function
    // returning void, so a failed set-up ends the program.
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size())) std::abort();
    close(fd);
    InputInfo file{};
    if (openInputFile(path, 0, nullptr, &file) != 0) std::abort();
    // The stream keeps using this memory after setvbuf returns, so the vector has to live until
    // the input is closed.
    std::vector<char> buffer(bufferSize > 0 ? bufferSize : 1);
    std::rewind(file.stream->file);
    setvbuf(file.stream->file, bufferSize > 0 ? buffer.data() : nullptr, bufferSize > 0 ? _IOFBF : _IONBF,
            bufferSize);
    // Puts the input record at the start again to match the rewound stream.
    rewindInput(&file);
    setHashCommentsAllowed(&file, hashComments);
    std::vector<Step> steps = readSteps(ws, punct, size, numbers);
    closeInputFile(&file);
    unlink(path);
    return steps;
}

TEST_F(TokenizerTest, BufferedReadingMatchesTheCharacterReaderOnTrickyInput) {
    struct Case {
        const char* name;
        std::string text;
        const char* whitespace = nullptr;
        const char* punct = nullptr;
        // A size of 0 reads tokens into a string, and 8 makes long words run into the limit of the
        // buffer.
        int size = 64;
        bool hashComments = false;
        bool numbers = false;
    };
    const char* numeric = getNumericPunct();
    // The rows put each situation that needs the character reader in the middle of ordinary text,
    // so that reading has to change over and back. Among the large numbers, 9007199254740993 is 2
    // to the 53rd plus 1, which a double cannot hold, while the one below it fits exactly.
    const Case cases[] = {
        {"words and punctuation", "begin trees; tree t1 = (a,b:0.25,(c_d,e):1e-3);\n end;\n"},
        {"punctuation between blanks and line ends", "( a ,\tb ) :\n 0.5 ;\n\n , ( [c] ) # x\n'q' :7\n"},
        {"comments inside words and between them", "ab[x]cd ef[nested [c] d]g [lead]h i[tail]\n[a]\n"},
        {"quoted names with quotes, blanks and line ends", "'it''s' 'two\nlines' 'x  ' 'a[b]#c' y'z'w"},
        {"underscores and trailing blanks", "a_b _c_ d__ __ _\n"},
        {"CR LF line ends", "a b\r\nc\r\n'q\r\nr' d\r\n  e\r\n"},
        {"CR line ends", "a\rb c\r'x\ry' z\r"},
        {"a line end first learned inside a word", "abc\ndef\n"},
        {"control characters and DEL", "a\x01"
                                       "b c\x7f"
                                       "d \x02 e\tf\n"},
        {"high bytes", "\xfe\xff \xe9t\xe9 '\xfe'\n"},
        {"words longer than the buffer", "abcdefghijklmnop q rstuvwxyz0123456789\n", nullptr, nullptr, 8},
        {"other sets: a tab in a word", "a\tb c,d ;e\n", " ", ",", 64},
        {"hash comments", "#NEXUS\nx #y\n  #z\n#w\nv\n", nullptr, nullptr, 64, true},
        {"a comment that is not closed", "a b [open"},
        {"a quote that is not closed", "a 'open"},
        {"numbers", "0.5 -0.25 12. .5 -0 0.000 1e-3 -1.5E+2 12x 1.2.3 - + +1 1_0 1[c]2 0.1;2,3\n", nullptr,
         numeric, 64, false, true},
        {"numbers the short way cannot take",
         "9007199254740993 9007199254740992 12345678901234567890 0.12345678901234567890123 3.14159\n",
         nullptr, numeric, 64, false, true},
        {"numbers with other punctuation", "0.5:1 (2.5,3)\n4.25=5\n", nullptr, "=;(),", 64, false, true},
        {"numbers at the end", "1.5", nullptr, numeric, 64, false, true},
        {"tokens into a string", "ab[x]cd 'it''s' 'two\nlines' y'z'w a_b _c_ __ _\n#h\n", nullptr, nullptr,
         0},
        {"long tokens into a string",
         std::string(300, 'w') + "[c]" + std::string(200, 'v') + "_ '" + std::string(150, 'q') + "\n''" +
             std::string(400, 'r') + "' " + std::string(127, 'a') + " " + std::string(128, 'b') + " " +
             std::string(129, 'c') + ";\n",
         nullptr, nullptr, 0, true},
    };
    for (const Case& c : cases) {
        // Unbuffered reading sends every character through the character reader, which is what the
        // other ways are measured against.
        const std::vector<Step> reference =
            fileSteps(c.text, 0, c.hashComments, c.whitespace, c.punct, c.size, c.numbers);
        // A run with only the end step would make the comparisons below meaningless.
        ASSERT_GT(reference.size(), 1u) << c.name;
        if (c.size == 0) {
            // A token read into a string is the token a buffer that never
            // fills gets.
            EXPECT_EQ(fileSteps(c.text, 0, c.hashComments, c.whitespace, c.punct, int(c.text.size()) + 1,
                                c.numbers),
                      reference)
                << c.name;
        }
        // The small sizes make the buffer end at many different places inside words, numbers and
        // comments, while 4096 holds each text whole.
        for (size_t bufferSize : {1, 2, 3, 5, 8, 4096}) {
            EXPECT_EQ(fileSteps(c.text, bufferSize, c.hashComments, c.whitespace, c.punct, c.size, c.numbers),
                      reference)
                << c.name << ", buffer of " << bufferSize;
        }
        // open declares LF line ends, under which a CR is only white space, while the file's
        // ending is learned from its text. Texts with a CR would therefore rightly give other
        // steps.
        if (c.text.find('\r') == std::string::npos) {
            // The same text in memory: read from the text, never a character
            // at a time unless the rules need it.
            open(c.text);
            // Set again for every case, because the setting belongs to the input record that open
            // has just made active.
            setHashCommentsAllowed(getActiveInput(), c.hashComments);
            EXPECT_EQ(readSteps(c.whitespace, c.punct, c.size, c.numbers), reference)
                << c.name << ", in memory";
        }
    }
}

} // namespace
