/*
 * Checks the finished screen lines of errors, warnings and file error reports after the output
 * engine has wrapped and indented them. A tab in the text separates the message from its
 * explanation, which errors print indented below and warnings leave out. The blank line after an
 * error is just a request that the next text fulfils, so a test that wants to see it prints
 * something more. Hooks count discarded type-ahead and supply a made-up input position.
 */
#include "zek/io/messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/zek/io/output_capture.h"

namespace {

using output_test::gLines;
using output_test::OutputFixture;
using Lines = std::vector<std::string>;

// Errors discard type-ahead and warnings do not; this counter lets tests tell the two apart.
int gDiscards = 0;

class MessagesTest : public OutputFixture {
  protected:
    void SetUp() override {
        OutputFixture::SetUp();
        gDiscards = 0;
        MessageHooks hooks = {};
        hooks.discardTypeAhead = [] { gDiscards++; };
        setMessageHooks(hooks);
    }
};

// Builds filler in rounds of 21 characters and cuts it to n, possibly inside a word: words(180) is
// eight rounds (168) plus "lorem ipsumd". Blanks at the cut are removed, since they would not
// survive wrapping, so the result can be shorter than n. n must be above 0, because back() needs a
// character.
std::string words(size_t n) {
    std::string s;
    for (int i = 0; s.size() < n; i++)
        s += (i % 3 == 0) ? "lorem " : (i % 3 == 1) ? "ipsumdolor " : "sit ";
    s.resize(n);
    while (s.back() == ' ')
        s.pop_back();
    return s;
}

// The explanation is indented four columns deeper than the message: "Error(#12): " takes 12, so it
// starts behind 16 blanks.
TEST_F(MessagesTest, ErrorTextFormWithExplanationAndBlankLineAfter) {
    EXPECT_EQ(errorMsg(12, "Bad value %d.\tTry another one.", 7), 1);
    myputs("next\n");
    EXPECT_EQ(gLines,
              (Lines{"", "Error(#12): Bad value 7.", std::string(16, ' ') + "Try another one.", "", "next"}));
    EXPECT_EQ(gDiscards, 1);
    EXPECT_FALSE(showingError());
}

// Code 0 leaves the number out of the heading. A null format replaces the given code 4 with error
// 1 and a fixed text. The blank line wanted after the first error and the one wanted before the
// second merge into one.
TEST_F(MessagesTest, ErrorNumberZeroAndNullFormat) {
    EXPECT_EQ(showErrorMsg(0, "Plain."), 1);
    EXPECT_EQ(errorMsg(4, nullptr), 1);
    EXPECT_EQ(gLines, (Lines{"", "Error: Plain.", "", "Error(#1): Unknown error.",
                             std::string(15, ' ') +
                                 "We try to anticipate possible errors and provide better messages; however, "
                                 "this one",
                             std::string(15, ' ') + "was not expected."}));
}

TEST_F(MessagesTest, LongMessageAndExplanationWrapAtTheirColumns) {
    std::string message = words(180);
    std::string explanation = words(200);
    errorMsg(105, "%s\t%s", message.c_str(), explanation.c_str());

    ASSERT_GE(gLines.size(), 5u);
    EXPECT_EQ(gLines[0], "");
    EXPECT_EQ(gLines[1].rfind("Error(#105): ", 0), 0u);
    std::string gotMessage = gLines[1].substr(13);
    std::string gotExplanation;
    // Message lines continue behind 13 blanks, the width of "Error(#105): ", and explanation lines
    // behind 17. The first line with 17 leading blanks therefore ends the message. Wrapping
    // swallows one blank, which the joining puts back.
    size_t i = 2;
    for (; i < gLines.size() && gLines[i].compare(0, 17, std::string(17, ' ')) != 0; i++) {
        EXPECT_EQ(gLines[i].substr(0, 13), std::string(13, ' ')) << gLines[i];
        EXPECT_NE(gLines[i][13], ' ') << gLines[i];
        gotMessage += " " + gLines[i].substr(13);
    }
    for (; i < gLines.size(); i++) {
        EXPECT_EQ(gLines[i].substr(0, 17), std::string(17, ' ')) << gLines[i];
        EXPECT_NE(gLines[i][17], ' ') << gLines[i];
        EXPECT_LE(gLines[i].size(), 100u);
        gotExplanation += (gotExplanation.empty() ? "" : " ") + gLines[i].substr(17);
    }
    EXPECT_EQ(gotMessage, message);
    EXPECT_EQ(gotExplanation, explanation);
    // The indentation used for the report must be undone, or later output would be shifted.
    EXPECT_EQ(getOutputIndentLevel(), 0);
}

// An error gets through for itself alone: monitoring is off again for the text after it, so the
// requested blank line does not appear either.
TEST_F(MessagesTest, ErrorsReachTheDisplayWithMonitorOff) {
    setOutputMonitoring(false);
    myputs("hidden\n");
    errorMsg(7, "Shown anyway.");
    myputs("hidden too\n");
    EXPECT_EQ(gLines, (Lines{"", "Error(#7): Shown anyway."}));
}

// Overrides for one code queue up in the order they were set. The first stays in force until it is
// cleared, and then the second takes over. An override also beats the explanation in the message
// itself, and its text is cut at 255 characters.
TEST_F(MessagesTest, ExplanationOverrides) {
    setErrorExplanation(20, "First override.");
    setErrorExplanation(20, "Second override.");
    setErrorExplanation(21, std::string(300, 'x').c_str());
    struct Case {
        int code;
        const char* text;
        std::string wantExplanation; // "" = none
    } before[] = {
        {20, "No tab.", "First override."},
        {20, "With tab.\tOwn explanation.", "First override."},
        {21, "Cut.", std::string(255, 'x')},
        {22, "Other.\tOwn.", "Own."},
    };
    for (const Case& c : before) {
        gLines.clear();
        showErrorMsg(c.code, c.text);
        std::string all;
        // Skips the blank line and the message line. Joining without blanks suits the long run of
        // x, which is split across lines but has no blanks to restore.
        for (size_t i = 2; i < gLines.size(); i++) {
            std::string l = gLines[i];
            l.erase(0, l.find_first_not_of(' '));
            all += l;
        }
        EXPECT_EQ(all, c.wantExplanation) << c.code << " " << c.text;
    }

    clearErrorExplanation(20);
    gLines.clear();
    showErrorMsg(20, "Again.");
    EXPECT_EQ(gLines.back(), std::string(16, ' ') + "Second override.");
    clearErrorExplanation(20);
    clearErrorExplanation(21);
    clearErrorExplanation(21); // none left: no effect
    gLines.clear();
    showErrorMsg(20, "No tab.");
    EXPECT_EQ(gLines, (Lines{"", "Error(#20): No tab."}));
}

TEST_F(MessagesTest, WarningUnderTheAsteriskPrefix) {
    myputs("abc\n");
    EXPECT_EQ(warningMsg(3, "Careful with %s.\tThis explanation is never shown.", "that"), 0);
    myputs("after\n");
    EXPECT_EQ(gLines,
              (Lines{"abc", "", "******  ", "******  Warning: Careful with that.", "******  ", "after"}));
    // Unlike an error, a warning returns 0 and leaves type-ahead alone.
    EXPECT_EQ(gDiscards, 0);
}

TEST_F(MessagesTest, LongWarningContinuesUnderItsFirstCharacter) {
    std::string message = words(230);
    showWarningMsg(0, message.c_str());
    // Blank prefix lines around the warning line(s).
    ASSERT_GE(gLines.size(), 5u);
    EXPECT_EQ(gLines[1], "******  ");
    EXPECT_EQ(gLines.back(), "******  ");
    ASSERT_EQ(gLines[2].rfind("******  Warning: ", 0), 0u);
    // 17 columns are the 8 of the prefix plus the 9 of "Warning: "; continuation lines repeat the
    // prefix and fill the other 9 with blanks.
    std::string joined = gLines[2].substr(17);
    for (size_t i = 3; i + 1 < gLines.size(); i++) {
        EXPECT_EQ(gLines[i].substr(0, 17), "******           ") << gLines[i];
        EXPECT_NE(gLines[i][17], ' ') << gLines[i];
        EXPECT_LE(gLines[i].size(), 100u);
        joined += " " + gLines[i].substr(17);
    }
    EXPECT_EQ(joined, message);
    myputs("x\n");
    EXPECT_EQ(gLines.back(), "x"); // prefix removed
}

// Result codes map to the program's own error numbers, and -38 is passed over in silence. A code
// without a message of its own, such as 17, is quoted in the general I/O error. The last text
// wraps, so just its first line is compared.
TEST_F(MessagesTest, FileErrorsByResultCode) {
    struct Case {
        int osError;
        const char* want; // second line of the report; null: nothing reported
    } cases[] = {
        {-38, nullptr},
        {0, "Error(#105): I/O error on file \"f.nex\""},
        {17, "Error(#106): I/O error 17 on file \"f.nex\""},
        {-35, "Error(#102): Cannot find file \"f.nex\""},
        {-43, "Error(#102): Cannot find file \"f.nex\""},
        {-37, "Error(#103): Invalid file name: f.nex"},
        {-45, "Error(#164): File \"f.nex\" is locked."},
        {-120, "Error(#172): Directory not found."},
        {-5000,
         "Error(#169): Access to file \"f.nex\" denied (file is locked, or you do not have appropriate"},
    };
    for (const Case& c : cases) {
        gLines.clear();
        showFileError(c.osError, "f.nex");
        if (c.want == nullptr) {
            EXPECT_TRUE(gLines.empty()) << c.osError;
        } else {
            ASSERT_GE(gLines.size(), 2u) << c.osError;
            EXPECT_EQ(gLines[1], c.want) << c.osError;
        }
    }
}

TEST_F(MessagesTest, FilePositionOnlyForFileInputs) {
    // Static, so the lambda below can read it without a capture.
    static ErrorFilePosition pos;
    MessageHooks hooks = {};
    hooks.activeInputPosition = [](ErrorFilePosition* p) {
        *p = pos;
        return 1;
    };
    setMessageHooks(hooks);
    struct Case {
        int code;
        ErrorFilePosition pos;
        Lines want;
    } cases[] = {
        {5, {1, 4, "data.nex"}, {"Error occurred while processing line 5 of file data.nex"}},
        {106, {1, 4, "data.nex"}, {}},
        {107, {1, 4, "data.nex"}, {}},
        {5, {0, 4, "cmdline"}, {}},
    };
    for (const Case& c : cases) {
        gLines.clear();
        pos = c.pos;
        showFilePosForError(c.code);
        EXPECT_EQ(gLines, c.want) << c.code;
    }
}

} // namespace
