// The display buffer: the run-length coding of its lines, the ring that
// drops its oldest lines when full, walking it both ways, the view that
// follows new output, and the log and editor texts made from it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/io/display_buffer.h"
#include "zek/io/log_file.h"

namespace {

std::vector<int> coded(const std::string& line) {
    unsigned char out[kDisplayLineMax + 1];
    const int n = encodeDisplayLine(line.data(), int(line.size()), out);
    return std::vector<int>(out, out + n);
}

std::string roundTrip(const std::string& line) {
    unsigned char out[kDisplayLineMax + 1];
    const int n = encodeDisplayLine(line.data(), int(line.size()), out);
    char back[kDisplayLineMax + 1];
    decodeDisplayLine(out, n, back, sizeof back);
    return back;
}

TEST(DisplayLineCoding, TheCodingExamples) {
    const std::string horz(5, char(0xDC));
    const struct Case {
        std::string line;
        std::vector<int> coded;
    } cases[] = {
        {std::string(100, ' '), {0, 100}},                             // 100 blanks: two bytes
        {"abc", {'a', 'b', 'c'}},                                      // three different letters stay
        {"aaa", {'a', 'a', 'a'}},                                      // three equal letters stay literal
        {"aaaa", {255, 'a', 4}},                                       // four become the 3-byte form
        {"---", {2, 3}},                                               // three hyphens: 2-byte form
        {"00", {'0', '0'}},                                            // two zeros stay literal
        {"x000y", {'x', 1, 3, 'y'}},                                   //
        {horz, {3, 5}},                                                // the horizontal-line code
        {std::string(3, char(0xE3)), {4, 3}},                          // the filled circle
        {"ab" + std::string(254 - 2, '='), {'a', 'b', 255, '=', 252}}, // a full line
    };
    for (const Case& c : cases) {
        EXPECT_EQ(coded(c.line), c.coded) << c.line;
        EXPECT_EQ(roundTrip(c.line), c.line);
        EXPECT_LE(c.coded.size(), c.line.size()) << "the coded form is never longer";
    }
}

class DisplayBufferTest : public gui_test::GuiTest {
  protected:
    // A ring of the smallest size, filled past its end with numbered lines.
    void useSmallRing() {
        zek_finalizeOutputBuffer();
        outInfo.dBufSize = kDisplayBufMinKB;
        ASSERT_EQ(zek_initializeOutputBuffer(), 0);
        ASSERT_EQ(outputBufferSize(), kDisplayBufMinKB * 1024);
    }
    static std::string numbered(int i) {
        char text[80];
        // Lines of different lengths, some with runs, so records differ in size.
        std::snprintf(text, sizeof text, "line %06d%s", i,
                      std::string(size_t(i % 37), i % 2 ? ' ' : 'q').c_str());
        std::string s = text;
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
};

TEST_F(DisplayBufferTest, LinesOfTheOutputEngineReachTheBuffer) {
    myprintf("\nfirst line\n%s\n", std::string(120, '-').c_str());
    const auto lines = displayLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "first line");
    EXPECT_EQ(lines[lines.size() - 2], std::string(100, '-')) << "wrapped at the output line length";
    EXPECT_EQ(lines.back(), std::string(20, '-'));
    EXPECT_FALSE(isOutputBufferEmpty());
    clearDisplayBuffer();
    EXPECT_TRUE(isOutputBufferEmpty());
    EXPECT_EQ(displayLineCount(), 0);
    char text[8] = "x";
    getLineFromOutputBuffer(0, text, sizeof text);
    EXPECT_STREQ(text, "") << "an empty ring reads as empty text";
}

TEST_F(DisplayBufferTest, AFullRingKeepsTheNewestLinesExactly) {
    useSmallRing();
    setOutputNumRows(0);
    const int total = 4000; // far more than 16 KB holds
    int dropped = 0;
    for (int i = 0; i < total; ++i) {
        const int before = displayLineCount();
        const std::string line = numbered(i);
        addLineToBuffer(line.c_str(), int(line.size()));
        if (displayLineCount() <= before) dropped += before + 1 - displayLineCount();
    }
    const int kept = displayLineCount();
    ASSERT_GT(kept, 100);
    ASSERT_LT(kept, total);
    EXPECT_EQ(kept + dropped, total) << "the count drops by one for each line lost";

    // The last N lines read back exactly, by index.
    char text[kDisplayLineMax + 1];
    for (int k = 0; k < kept; ++k) {
        getLineFromOutputBuffer(k, text, sizeof text);
        ASSERT_EQ(text, numbered(total - kept + k)) << k;
    }
    getLineFromOutputBuffer(kept + 50, text, sizeof text);
    EXPECT_EQ(text, numbered(total - 1)) << "an index past the newest reads the newest";

    // Walking forwards from the oldest and backwards from the newest.
    DisplayRecord r = oldestDisplayRecord();
    for (int k = 0; k < kept; ++k, r = locatePB(r, 1)) {
        decodeDisplayRecord(r, text, sizeof text);
        ASSERT_EQ(text, numbered(total - kept + k)) << "forwards " << k;
    }
    r = newestDisplayRecord();
    for (int k = 0; k < kept; ++k, r = locatePB(r, -1)) {
        decodeDisplayRecord(r, text, sizeof text);
        ASSERT_EQ(text, numbered(total - 1 - k)) << "backwards " << k;
    }
    EXPECT_EQ(locatePB(oldestDisplayRecord(), -5), oldestDisplayRecord()) << "stops at the oldest";
    EXPECT_EQ(locatePB(newestDisplayRecord(), 5), newestDisplayRecord()) << "stops at the newest";
    EXPECT_EQ(locatePB(oldestDisplayRecord(), kept - 1), newestDisplayRecord());
}

TEST_F(DisplayBufferTest, NewOutputBringsTheViewBackToTheEnd) {
    setOutputNumRows(10);
    for (int i = 0; i < 30; ++i) {
        const std::string line = numbered(i);
        addLineToBuffer(line.c_str(), int(line.size()));
    }
    forceOutputDisplayRedraw(true);
    EXPECT_EQ(displayTopLine(), 20);
    EXPECT_EQ(displayLargestTopLine(), 20);
    EXPECT_EQ(setDisplayTopLine(3), 3) << "the user scrolls up";
    char text[kDisplayLineMax + 1];
    decodeDisplayRecord(displayTopRecord(), text, sizeof text);
    EXPECT_EQ(text, numbered(3));
    const std::string line = numbered(30);
    addLineToBuffer(line.c_str(), int(line.size()));
    EXPECT_EQ(displayTopLine(), 21);
    decodeDisplayRecord(displayTopRecord(), text, sizeof text);
    EXPECT_EQ(text, numbered(21));

    // The window shows its rows from the top record.
    std::vector<std::string> rows;
    forEachVisibleOutputLine(
        [](int, const char* t, void* data) { static_cast<std::vector<std::string>*>(data)->push_back(t); },
        &rows);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows.front(), numbered(21));
    EXPECT_EQ(rows.back(), numbered(30));

    // Fewer rows keep the last line visible; more rows fill the window.
    adjustAfterMainWnHeightChange(5);
    EXPECT_EQ(displayTopLine(), 26);
    adjustAfterMainWnHeightChange(40);
    EXPECT_EQ(displayTopLine(), 0);
}

TEST_F(DisplayBufferTest, TheTopRowDroppedFromASmallRingMovesWithTheRing) {
    useSmallRing();
    setOutputNumRows(10);
    for (int i = 0; i < 3000; ++i) {
        setDisplayTopLine(0); // the user keeps the oldest line in view
        const std::string line = numbered(i);
        addLineToBuffer(line.c_str(), int(line.size()));
        // The top record is always a record of the ring.
        char text[kDisplayLineMax + 1];
        decodeDisplayRecord(displayTopRecord(), text, sizeof text);
        ASSERT_EQ(std::string(text).rfind("line ", 0), 0u) << i;
    }
}

TEST_F(DisplayBufferTest, StartingALogSeedsItWithTheRing) {
    for (int i = 0; i < 5; ++i) {
        std::string line = numbered(i);
        line += char(0xDC); // a drawing code, translated for the log
        addLineToBuffer(line.c_str(), int(line.size()));
    }
    const std::string dir = ::testing::TempDir() + "/vorn-seed-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    const std::string path = dir + "/seeded.log";
    std::snprintf(logFile.name, sizeof logFile.name, "%s", path.c_str());
    logFile.replace = true;
    logFile.append = false;
    outInfo.semiGraph = true;
    ASSERT_EQ(openLogFile(true), 0);
    closeLogFile(true);
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(all.str().find(numbered(i) + "\xE2\x94\x80\n"), std::string::npos) << all.str();
    EXPECT_LT(all.str().find(numbered(0)), all.str().find(numbered(4))) << "oldest first";
    std::filesystem::remove_all(dir);
    outInfo.semiGraph = false;
}

TEST_F(DisplayBufferTest, TheEditorTextEndsEachLineWithACarriageReturn) {
    addLineToBuffer("a", 1);
    addLineToBuffer("b\n", 2);
    int64_t length = 0;
    char* text = loadOutputBufferForEditor(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text, size_t(length)), "a\rb\r");
    deallocBlock(text);
    clearDisplayBuffer();
    text = loadOutputBufferForEditor(&length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, 0);
    deallocBlock(text);
}

} // namespace
