#include "zek/gui/macos/editor_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace mac;

// The first line end decides the kind, however the file continues; a CR at
// the end of a 256-byte piece waits for the next piece.
TEST(MacEditorFilesTest, FirstLineEndDecidesTheKind) {
    struct Case {
        std::string text;
        int kind;
    } cases[] = {
        {"a\nb\r\nc", kLineBreakLF},
        {"a\r\nb\nc", kLineBreakCRLF},
        {"a\rb\nc", kLineBreakCR},
        {"one line", kLineBreakCR},
        {"ends with CR\r", kLineBreakCR},
        {"", kLineBreakLF},
        {std::string(255, 'x') + "\r\n", kLineBreakCRLF},
        {std::string(255, 'x') + "\rx", kLineBreakCR},
        {std::string(600, 'x') + "\n", kLineBreakLF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detectLineBreakKind(c.text), c.kind) << c.text.substr(0, 20);
}

// The detector stops reading as soon as the kind is known.
TEST(MacEditorFilesTest, DetectorStopsAtTheFirstLineEnd) {
    LineBreakDetector d;
    EXPECT_FALSE(d.feed("abc\r", 4));
    EXPECT_TRUE(d.feed("\nrest", 5));
    EXPECT_EQ(d.kind(), kLineBreakCRLF);
    EXPECT_TRUE(d.feed("\n", 1));
    EXPECT_EQ(d.kind(), kLineBreakCRLF);
}

TEST(MacEditorFilesTest, ReadingConvertsLineEndsInPlace) {
    struct Case {
        std::string text;
        int kind;
        std::string expected;
    } cases[] = {
        {"a\r\nb\r\nc", kLineBreakCRLF, "a\nb\nc"},
        {"a\r\nb\rc\n", kLineBreakCRLF, "a\nb\nc"},
        {"a\rb\r", kLineBreakCR, "a\nb\n"},
        {"a\rb\nc", kLineBreakLF, "a\rb\nc"}, // every CR stays in a LF file
        {"", kLineBreakCR, ""},
    };
    for (Case c : cases) {
        std::size_t n = convertLineBreaksInPlace(c.text.data(), c.text.size(), c.kind);
        EXPECT_EQ(c.text.substr(0, n), c.expected);
    }
}

// Saving writes a line end after every line, the last one included, and
// adds no empty line after a text that ends with one.
TEST(MacEditorFilesTest, SavingEndsEveryLine) {
    struct Case {
        std::string text;
        int kind;
        std::string expected;
    } cases[] = {
        {"a\nb", kLineBreakCRLF, "a\r\nb\r\n"}, {"a\nb\n", kLineBreakCRLF, "a\r\nb\r\n"},
        {"only", kLineBreakCR, "only\r"},       {"a\n\nb", kLineBreakCR, "a\r\rb\r"},
        {"a\nb", kLineBreakLF, "a\nb"},         {"", kLineBreakCRLF, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textWithLineBreaks(c.text, c.kind), c.expected);
    // A CR LF file read and saved again is the same file.
    std::string file = "x\r\ny\r\n";
    std::size_t n = convertLineBreaksInPlace(file.data(), file.size(), detectLineBreakKind(file));
    EXPECT_EQ(textWithLineBreaks(file.substr(0, n), kLineBreakCRLF), "x\r\ny\r\n");
}

TEST(MacEditorFilesTest, FontRecordRoundTripAndBadSizes) {
    std::vector<uint8_t> r = encodeEditorFontRecord(11, "Menlo-Regular");
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 11);
    EXPECT_EQ(r[2], 13);
    int size = -1;
    char name[256] = "unchanged";
    ASSERT_TRUE(decodeEditorFontRecord(r.data(), r.size(), &size, name));
    EXPECT_EQ(size, 11);
    EXPECT_STREQ(name, "Menlo-Regular");

    std::vector<uint8_t> big = encodeEditorFontRecord(300, std::string(300, 'f'));
    EXPECT_EQ(big.size(), 258u);
    ASSERT_TRUE(decodeEditorFontRecord(big.data(), big.size(), &size, name));
    EXPECT_EQ(size, 300);
    EXPECT_EQ(std::string(name), std::string(255, 'f'));

    // Too short (3 bytes), or a name that runs past the record: ignored.
    size = -1;
    std::strcpy(name, "unchanged");
    const uint8_t three[] = {0, 12, 0};
    EXPECT_FALSE(decodeEditorFontRecord(three, sizeof three, &size, name));
    const uint8_t cut[] = {0, 12, 10, 'M', 'e'};
    EXPECT_FALSE(decodeEditorFontRecord(cut, sizeof cut, &size, name));
    EXPECT_EQ(size, -1);
    EXPECT_STREQ(name, "unchanged");
}

TEST(MacEditorFilesTest, TabRecordIsExactlyFourBytes) {
    std::vector<uint8_t> r = encodeEditorTabRecord(4);
    EXPECT_EQ(r, (std::vector<uint8_t>{0, 6, 0, 4}));
    int width = 0;
    ASSERT_TRUE(decodeEditorTabRecord(r.data(), r.size(), &width));
    EXPECT_EQ(width, 4);
    const uint8_t negative[] = {0, 6, 0xFF, 0xFF};
    ASSERT_TRUE(decodeEditorTabRecord(negative, 4, &width));
    EXPECT_EQ(width, -1);
    const uint8_t six[] = {0, 6, 0, 8, 0, 0};
    width = 3;
    EXPECT_FALSE(decodeEditorTabRecord(six, sizeof six, &width));
    EXPECT_EQ(width, 3);
}

TEST(MacEditorFilesTest, WindowPlaceRules) {
    EXPECT_TRUE(editorLocationUsable(100, 100, 150, 150, 0x40));
    EXPECT_FALSE(editorLocationUsable(100, 100, 400, 140, 0x40)); // 40 pixels wide
    EXPECT_FALSE(editorLocationUsable(100, 100, 149, 400, 0x40));
    EXPECT_FALSE(editorLocationUsable(100, 100, 400, 400, 0)); // never stored validly
    EXPECT_EQ(editWindowZoomedWidth(500), 750);
    EXPECT_EQ(editWindowZoomedWidth(900), 900);
}

} // namespace
