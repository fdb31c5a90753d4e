/*
 * Feeds text to the output engine and compares the lines it hands to the sink. Text from myputs,
 * myprintf or showOutput collects in a pending line, where prefix, indentation and wrapping apply,
 * and leaves it at a newline or when the line is full. Width, prefix, translation and the other
 * settings are global and last until changed, so the fixture resets the engine around each test.
 * Expected lengths rest on the default width of 100 unless a test sets another.
 */
#include "zek/io/output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/zek/io/output_capture.h"

namespace {

using output_test::gLines;
using output_test::OutputFixture;
using Lines = std::vector<std::string>;

class OutputEngineTest : public OutputFixture {};

// Words of varying length separated by single blanks, total length n.
std::string paragraph(size_t n) {
    static const char* words[] = {"alpha", "be", "gamma", "delta", "epsilonic", "z", "etaeta", "theta"};
    std::string s;
    for (int i = 0; s.size() < n; i++) {
        if (!s.empty()) s += ' ';
        s += words[i % 8];
    }
    s.resize(n);
    // The text must not end in a blank, because the tests expect lines to end in text. Swapping
    // the blank for a letter keeps the length at exactly n.
    if (s.back() == ' ') s.back() = 'x';
    return s;
}

std::vector<std::string> splitWords(const std::string& s) {
    std::istringstream in(s);
    std::vector<std::string> w;
    for (std::string t; in >> t;)
        w.push_back(t);
    return w;
}

TEST_F(OutputEngineTest, ParagraphWrapsAtLastBlankThatFits) {
    std::string text = paragraph(250);
    myprintf("%s\n", text.c_str());

    Lines got = gLines;
    // Two lines hold at most 200 characters plus the blank lost between them, so 250 need a third.
    ASSERT_GE(got.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < got.size(); i++) {
        const std::string& line = got[i];
        EXPECT_LE(line.size(), 100u) << line;
        EXPECT_NE(line.front(), ' ') << "continuation line " << i << " starts with a blank";
        EXPECT_NE(line.back(), ' ');
        if (i + 1 < got.size()) {
            // The next line's first word would not have fitted behind a blank.
            std::string next = splitWords(got[i + 1]).front();
            EXPECT_GT(line.size() + 1 + next.size(), 100u) << "line " << i << " broken too early";
        }
        joined += (i ? " " : "") + line;
    }
    // One blank disappears at each wrap, so joining the lines with single blanks must give the
    // text back unchanged.
    EXPECT_EQ(joined, text);
}

// The mark prints nothing itself but sets the column where continuation lines start, here 8, the
// width of "Result: ".
TEST_F(OutputEngineTest, HangingIndentFromBackspaceMark) {
    std::string text = paragraph(200);
    myprintf("Result: \b%s\n", text.c_str());

    Lines got = gLines;
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0].rfind("Result: ", 0), 0u);
    std::string joined = got[0].substr(8);
    for (size_t i = 1; i < got.size(); i++) {
        EXPECT_EQ(got[i].substr(0, 8), "        ") << got[i];
        EXPECT_NE(got[i][8], ' ') << got[i];
        EXPECT_LE(got[i].size(), 100u);
        joined += " " + got[i].substr(8);
    }
    EXPECT_EQ(joined, text);
}

// "12" + mark + 97 letters fill the line to 99 columns; the two blanks that
// follow meet the line end.  '\v' keeps the carried blank at the hanging
// indent, '\b' drops it (and the blanks still to come).
TEST_F(OutputEngineTest, VerticalTabKeepsCarriedBlanksBackspaceDropsThem) {
    struct Case {
        char mark;
        // The indent is 2. With '\v' the two blanks are added to it, giving four before "bcd";
        // with '\b' the indent alone remains.
        const char* second;
    } cases[] = {{'\v', "    bcd"}, {'\b', "  bcd"}};
    for (const Case& c : cases) {
        gLines.clear();
        std::string text = "12";
        text += c.mark;
        text += std::string(97, 'a') + "  bcd\n";
        myputs(text.c_str());
        ASSERT_EQ(gLines.size(), 2u) << int(c.mark);
        EXPECT_EQ(gLines[0], "12" + std::string(97, 'a'));
        EXPECT_EQ(gLines[1], c.second) << int(c.mark);
    }
}

// Carried blanks that '\v' keeps can never make the continuation line as long
// as the line it came from: runs of blanks wrap, and the text goes on.
TEST_F(OutputEngineTest, KeptBlanksCannotOverrunTheLine) {
    struct Case {
        const char* head;
        int blanks;
    } cases[] = {{"ab\v", 150}, {"\v", 300}, {"abcdefghij\v", 99}, {"abcdefghij\v", 240}};
    for (const Case& c : cases) {
        gLines.clear();
        myputs((std::string(c.head) + std::string(c.blanks, ' ') + "tail\n").c_str());
        ASSERT_FALSE(gLines.empty());
        // How many blanks lead the last line depends on where the run wrapped, so they are skipped
        // and the text alone is compared.
        EXPECT_EQ(gLines.back().substr(gLines.back().find_first_not_of(' ')), "tail") << c.head << c.blanks;
        for (const std::string& l : gLines)
            EXPECT_LE(l.size(), 100u);
    }
}

// With 90 columns filled, each tail runs past 100. "1.5e-" would end at 96 but is no place to
// break, so the number moves down whole. "well-" also ends at 96 and does break, as "known-" would
// reach 102. The minus sign would fit at 94 but stays with its digits.
TEST_F(OutputEngineTest, BreaksAtHyphensButNotInExponentsOrMinusSigns) {
    const std::string fill(90, 'a');
    struct Case {
        const char* tail;
        Lines want;
    } cases[] = {
        {" 1.5e-1234567", {fill, "1.5e-1234567"}},               // exponent hyphen: no break there
        {" well-known-thing", {fill + " well-", "known-thing"}}, // after the hyphen
        {" x -12345678", {fill + " x", "-12345678"}},            // minus sign after a blank
    };
    for (const Case& c : cases) {
        gLines.clear();
        myprintf("%s%s\n", fill.c_str(), c.tail);
        EXPECT_EQ(gLines, c.want) << c.tail;
    }
}

// With no blank or hyphen to break at, the word is cut at the full width and no character is lost:
// 130 = 100 + 30.
TEST_F(OutputEngineTest, OverlongWordSplitsAtLineLength) {
    myprintf("%s\n", std::string(130, 'w').c_str());
    EXPECT_EQ(gLines, (Lines{std::string(100, 'w'), std::string(30, 'w')}));
}

TEST_F(OutputEngineTest, BlankLinesCollapse) {
    myputs("a\n");
    myputs("\n\n\n\n");
    myputs("b\n");
    // A request, not a newline: it takes effect when the next text arrives, and a blank line
    // already printed satisfies it.
    forceBlankLine();
    myputs("c\n");
    putNewline();
    forceBlankLine(); // after a blank line: nothing more
    myputs("d\n");
    EXPECT_EQ(gLines, (Lines{"a", "", "b", "", "c", "", "d"}));
}

TEST_F(OutputEngineTest, SuppressedBlankLinesAreNeverEmitted) {
    setSuppressBlankLines(true);
    myputs("a\n\n\nb\n");
    forceBlankLine();
    myputs("c\n");
    EXPECT_EQ(gLines, (Lines{"a", "b", "c"}));
    // The setter returns the old value. Blank lines swallowed while suppression was on are not
    // made up for later; the one before "d" comes from its own newline.
    EXPECT_TRUE(setSuppressBlankLines(false));
    myputs("\nd\n");
    EXPECT_EQ(gLines.back(), "d");
    EXPECT_EQ(gLines[gLines.size() - 2], "");
}

// Blank lines collapse until the prefix changes, which starts the count afresh. The two newlines
// under the new prefix then give one more blank line, not two.
TEST_F(OutputEngineTest, ChangingThePrefixAllowsOneBlankLineAgain) {
    myputs("a\n\n\n");
    setOutputPrefix(">> ");
    putNewline();
    putNewline();
    myputs("b\n");
    setOutputPrefix(nullptr);
    EXPECT_EQ(gLines, (Lines{"a", "", ">> ", ">> b"})); // blanks of the prefix stay
}

TEST_F(OutputEngineTest, ForcedBlankLineWhileLineHoldsTextFinishesTheLineFirst) {
    myputs("abc");
    forceBlankLine();
    myputs("def\n");
    EXPECT_EQ(gLines, (Lines{"abc", "", "def"}));
    cancelBlankLine();
    forceBlankLine();
    // The request is withdrawn before any text follows, so "g" comes straight after "def" and the
    // count is 3 + 1.
    cancelBlankLine();
    myputs("g\n");
    EXPECT_EQ(gLines.back(), "g");
    EXPECT_EQ(gLines.size(), 4u);
}

TEST_F(OutputEngineTest, PrefixAndIndentationOnEveryLine) {
    setOutputPrefix("## ");
    EXPECT_EQ(setOutputIndentLevel(4), 0);
    std::string text = paragraph(180);
    myprintf("%s\n", text.c_str());
    // Works relative to the current level and returns the old one, 4, leaving an indentation of 2.
    EXPECT_EQ(indentOutput(-2), 4);
    myputs("x\n");
    EXPECT_EQ(getLastLineLength(), 3); // two blanks and x, prefix excluded
    setOutputIndentLevel(0);
    setOutputPrefix(nullptr);

    ASSERT_GE(gLines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i + 1 < gLines.size(); i++) {
        // Text starts at column 7: 3 for the prefix and 4 for the indentation.
        EXPECT_EQ(gLines[i].substr(0, 7), "##     ") << gLines[i];
        EXPECT_NE(gLines[i][7], ' ') << gLines[i];
        EXPECT_LE(gLines[i].size(), 100u);
        joined += (i ? " " : "") + gLines[i].substr(7);
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(gLines.back(), "##   x");
}

TEST_F(OutputEngineTest, CurrentLineLengthCountsPrefix) {
    setOutputPrefix("** ");
    myputs("abc");
    // 3 for the prefix plus 3 for the text. getLastLineLength, by contrast, leaves the prefix out.
    EXPECT_EQ(getCurLineLength(), 6);
    cancelPendingOutput();
    EXPECT_EQ(getCurLineLength(), 0);
    myputs("z\n");
    setOutputPrefix(nullptr);
    EXPECT_EQ(gLines, (Lines{"** z"}));
}

// Text beyond 1022 bytes is replaced by a newline, so 1500 characters give ten lines of 100 and a
// finished line of 22. At 1023 everything still fits and no newline is added: ten full lines go
// out and 23 characters stay pending. The return value is the full length even when the text was
// cut.
TEST_F(OutputEngineTest, MyprintfCutsAt1022BytesAndNewline) {
    struct Case {
        int length;
        int wantLines;   // finished lines
        int pendingLen;  // unfinished line afterwards
        int lastLineLen; // length of the last finished line
    } cases[] = {
        {1500, 11, 0, 22}, // cut: 1022 characters and a newline
        {1023, 10, 23, 100},
    };
    for (const Case& c : cases) {
        // Drops any text still pending from the previous case. The reset also removes the sink, so
        // it is installed again.
        resetOutputEngine();
        setOutputLineSink(output_test::captureLine);
        gLines.clear();
        std::string text(c.length, 'q');
        EXPECT_EQ(myprintf("%s", text.c_str()), c.length);
        EXPECT_EQ(static_cast<int>(gLines.size()), c.wantLines) << c.length;
        EXPECT_EQ(getCurLineLength(), c.pendingLen) << c.length;
        ASSERT_FALSE(gLines.empty());
        EXPECT_EQ(static_cast<int>(gLines.back().size()), c.lastLineLen) << c.length;
    }
}

// Lines received by the showOutput consumer. They keep their '\n', unlike those in gLines.
std::vector<std::string> gConsumed;
void consume(const char* line) {
    gConsumed.emplace_back(line);
}

// Either a sink or a positive row count opens the gate. With neither, the text is dropped rather
// than held back, so "lost" does not turn up later, and myprintf returns 0.
TEST_F(OutputEngineTest, TextIsDiscardedOnlyWhileNoWindowRowsAndNoSink) {
    resetOutputEngine();
    gConsumed.clear();
    showOutput("lost\n", consume);
    EXPECT_EQ(myprintf("lost too\n"), 0);
    EXPECT_TRUE(gConsumed.empty());
    EXPECT_FALSE(outputGateOpen());

    EXPECT_EQ(setOutputWindowRows(24), 0);
    showOutput("kept\n", consume);
    EXPECT_EQ(gConsumed, (Lines{"kept\n"}));

    // The console's sink keeps text flowing even when the row count drops to 0.
    setOutputLineSink(output_test::captureLine);
    // A negative count is stored as 0, and the call returns the previous 24.
    EXPECT_EQ(setOutputWindowRows(-3), 24);
    EXPECT_EQ(getOutputWindowRows(), 0);
    myputs("still shown\n");
    EXPECT_EQ(gLines, (Lines{"still shown"}));
}

// Monitoring governs the sink alone. The consumer passed to showOutput still gets its line, which
// lets text be captured without being shown.
TEST_F(OutputEngineTest, MonitorOffKeepsLinesFromSinkButNotFromConsumer) {
    gConsumed.clear();
    EXPECT_TRUE(setOutputMonitoring(false));
    showOutput("quiet\n", consume);
    EXPECT_TRUE(gLines.empty());
    EXPECT_EQ(gConsumed, (Lines{"quiet\n"}));
    setOutputMonitoring(true);
    myputs("loud\n");
    EXPECT_EQ(gLines, (Lines{"loud"}));
}

TEST_F(OutputEngineTest, DrawingCodesTranslatedOnlyWhileTranslationIsOn) {
    const char* raw = "\xDC\xDC\xE3\xA9 \xDD\n";
    struct Case {
        bool translate;
        bool semiGraph;
        std::string want;
    } cases[] = {
        {true, false, "--#? |"},
        {true, true, "\xE2\x94\x80\xE2\x94\x80\xE2\x97\x8F\xA9 \xE2\x94\x82"},
        {false, true, "\xDC\xDC\xE3\xA9 \xDD"},
    };
    for (const Case& c : cases) {
        gLines.clear();
        gConsumed.clear();
        setOutputUpAscii(c.semiGraph);
        setOutputTranslation(c.translate);
        showOutput(raw, consume);
        setOutputTranslation(false);
        EXPECT_EQ(gLines, (Lines{c.want}));
        // Translation happens before the line is handed out, so sink and consumer get the same
        // bytes.
        EXPECT_EQ(gConsumed, (Lines{c.want + "\n"}));
    }
}

// Each one-byte code grows to three bytes, 254 * 3 = 762 in all, yet the line must not wrap: width
// is counted in characters before translation, and the buffer for the result has to hold the
// longer form.
TEST_F(OutputEngineTest, TranslationOfAFullLineOfDrawingCodesFits) {
    setOutputLineLength(254);
    setOutputUpAscii(true);
    setOutputTranslation(true);
    myputs((std::string(254, '\xDC') + "\n").c_str());
    setOutputTranslation(false);
    std::string want;
    for (int i = 0; i < 254; i++)
        want += "\xE2\x94\x80";
    EXPECT_EQ(gLines, (Lines{want}));
}

// Widths are held between 100 and 254, so 300 becomes 254 and 50 becomes 100.
TEST_F(OutputEngineTest, LineLengthClampsAndCanBeFixed) {
    struct Case {
        int set;
        int want;
    } cases[] = {{300, 254}, {50, 100}, {150, 150}, {254, 254}, {100, 100}};
    for (const Case& c : cases) {
        setOutputLineLength(c.set);
        EXPECT_EQ(getOutputLineLength(), c.want) << c.set;
    }

    outInfo.outWidth = 300;
    // The argument is the earlier setting. It differs from outWidth, so the new width is applied,
    // limited to 254.
    cmdSetOutputWidth(0);
    EXPECT_EQ(getOutputLineLength(), 254);
    setOutputLineLength(120);
    cmdSetOutputWidth(300); // unchanged setting: nothing happens
    EXPECT_EQ(getOutputLineLength(), 120);
    outInfo.outWidth = 0; // auto
    cmdSetOutputWidth(300);
    EXPECT_EQ(getOutputLineLength(), 120);

    // The fixed width is clamped as well. From here on neither the plain setter nor the command
    // setting can change it.
    fixOutputLineLength(300);
    EXPECT_EQ(getOutputLineLength(), 254);
    setOutputLineLength(130);
    outInfo.outWidth = 140;
    cmdSetOutputWidth(0);
    EXPECT_EQ(getOutputLineLength(), 254);
}

TEST_F(OutputEngineTest, WiderLineWrapsAtItsLength) {
    setOutputLineLength(150);
    myprintf("%s\n", std::string(160, 'k').c_str());
    EXPECT_EQ(gLines, (Lines{std::string(150, 'k'), std::string(10, 'k')}));
}

// A sink that prints (as the console's pager may) must not tear the line
// being built: its text follows the line it was called for.
void printingSink(const char* line) {
    output_test::captureLine(line);
    // Printing just once keeps the sink from calling itself without end, since its own text comes
    // back to it as a line.
    if (gLines.size() == 1) myputs("from sink\n");
}

TEST_F(OutputEngineTest, TextPrintedFromTheSinkFollowsTheCurrentLine) {
    setOutputLineSink(printingSink);
    myputs("first\nsecond\n");
    // The sink prints while "first" is being delivered, but the rest of the same myputs call goes
    // first, so its text lands after "second".
    EXPECT_EQ(gLines, (Lines{"first", "second", "from sink"}));
}

// Activity is a counted level, so two starts need two stops, and an extra stop leaves it at 0.
// Output can be suspended only while it is active.
TEST_F(OutputEngineTest, OutputActiveLevelAndSuspension) {
    static std::vector<int> busy;
    static std::vector<int> area;
    // Static vectors keep their contents if the test runs again in the same process.
    busy.clear();
    area.clear();
    OutputHooks hooks = {};
    hooks.setBusyMode = [](int f) { busy.push_back(f); };
    hooks.enableCommandArea = [](int a) { area.push_back(a); };
    setOutputHooks(hooks);

    EXPECT_FALSE(setOutputSuspended(true)); // not active: no pause
    EXPECT_FALSE(isOutputSuspended());
    setOutputActive(true);
    setOutputActive(true);
    EXPECT_TRUE(activeOutputInProgress());
    suspendOrResumeOutput(true);
    EXPECT_TRUE(isOutputSuspended());
    // Returns the state before the call, so true here means output had been suspended.
    EXPECT_TRUE(setOutputSuspended(false));
    setOutputActive(false);
    setOutputActive(false);
    setOutputActive(false); // never below 0
    EXPECT_FALSE(activeOutputInProgress());
    // One entry for each setOutputActive call, holding the flag passed in, including the call that
    // found the level at 0.
    EXPECT_EQ(busy, (std::vector<int>{1, 1, 0, 0, 0}));
    // Called whenever the flag differs from the state before the call, with
    // the state after it.
    EXPECT_EQ(area, (std::vector<int>{1, 1, 0}));
}

} // namespace
