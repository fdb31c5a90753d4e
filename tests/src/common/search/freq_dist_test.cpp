// Frequency distributions: the three kinds, their classes, moments, frame and
// data file; the distinct-score list with the score comparison.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/common/search/freq_dist.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/io/output.h"

namespace {

// Builds bar charts, histograms and a score list from small hand-made samples and checks the
// counts, the printed rows and the data file. Printed text reaches the tests through a sink that
// appends to one global list; a test reads it back only after showing the distribution. The list,
// the options in fdopt and the score comparison are shared by the whole process, so the fixture
// sets them anew before each test.
std::vector<std::string> gLines;
void captureLine(const char* line) {
    gLines.emplace_back(line);
}

class FreqDistTest : public ::testing::Test {
  protected:
    // An ASSERT that fails leaves its test at once and skips the lines that restore the options
    // there, so the defaults are set here and not left to the previous test.
    void SetUp() override {
        resetOutputEngine();
        setOutputLineSink(captureLine);
        setOutputUpAscii(false); // box codes shown as their ASCII forms
        gLines.clear();
        fdopt.fdClasses = 20;
        fdopt.saveToFile = false;
        setCompareScoresFxn(0);
    }
    void TearDown() override {
        setOutputLineSink(nullptr);
        resetOutputEngine();
    }
    // Lines printed, without their newlines.
    static std::vector<std::string> lines() {
        std::vector<std::string> out;
        // Taken by value because the newline is cut off the copy; gLines keeps the text as it was
        // printed.
        for (std::string s : gLines) {
            if (!s.empty() && s.back() == '\n') s.pop_back();
            out.push_back(s);
        }
        return out;
    }
};

TEST_F(FreqDistTest, BarChartKeepsAnEmptyRowForAValueWithoutCounts) {
    FreqDist* fd = createBarChart(5, 20);
    ASSERT_NE(fd, nullptr);
    for (double x : {10.0, 12.0, 10.0, 10.0})
        ASSERT_EQ(updateFreqDistData(fd, x), 0);
    EXPECT_EQ(getFreqDistN(fd), 4u);
    EXPECT_EQ(showFreqDist(fd, "Tree lengths", false), 0);
    std::vector<std::string> l = lines();
    // Label width 2, count width 3: frame 100-2-3-2 = 93, bar room 92.
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], "Tree lengths");
    EXPECT_EQ(l[1], "");
    EXPECT_EQ(l[2].substr(0, 3), "   ");
    // Three blanks stand for the label width 2 and the space before the bar, then comes the frame
    // of 93.
    EXPECT_EQ(l[2].size(), 3u + 93u);
    EXPECT_EQ(l[3], "10 |" + std::string(92, '#') + " (3)");
    EXPECT_EQ(l[4], "11 | (0)");
    EXPECT_EQ(l[5], "12 |" + std::string(31, '#') + " (1)"); // 92/3 + 0.5 = 31.17
    EXPECT_EQ(l[6].size(), 3u + 93u);
    destroyBarChart(fd);
}

// The classes follow the data and not the limits 90 and 130: 100 to 119 in 20 classes gives the
// width (119-100)/19 = 1, centred on the integers.
TEST_F(FreqDistTest, TwentyClassesOverTwentyIntegersHoldOneValueEach) {
    FreqDist* fd = createHistogram(0, false, 90, 130, 20);
    ASSERT_NE(fd, nullptr);
    for (int v = 100; v <= 119; v++)
        for (int k = 0; k <= v % 3; k++)
            updateFreqDistData(fd, v);
    EXPECT_EQ(showFreqDist(fd, "Scores", false), 0);
    std::vector<std::string> l = lines();
    // Title and blank line, upper frame, 20 classes, lower frame.
    ASSERT_EQ(l.size(), 2u + 1u + 20u + 1u);
    for (int j = 0; j < 20; j++) {
        const int v = 100 + j;
        char head[32];
        std::snprintf(head, sizeof head, "%d.000 |", v);
        EXPECT_EQ(l[3 + j].substr(0, 9), head) << l[3 + j];
        EXPECT_EQ(fd->classCounts[j], v % 3 + 1);
        const std::string tail = " (" + std::to_string(v % 3 + 1) + ")";
        EXPECT_EQ(l[3 + j].substr(l[3 + j].size() - tail.size()), tail);
    }
    destroyHistogram(fd);
}

TEST_F(FreqDistTest, EqualValuesMakeOneClassAndNoShapeMoments) {
    for (bool keep : {true, false}) {
        // Without this the second pass would find the first pass's six lines as well.
        gLines.clear();
        FreqDist* fd = createHistogram(2, keep, 0, 50, 20);
        ASSERT_NE(fd, nullptr);
        for (int k = 0; k < 5; k++)
            updateFreqDistData(fd, 42);
        EXPECT_EQ(showFreqDist(fd, "T", true), 0);
        std::vector<std::string> l = lines();
        ASSERT_EQ(l.size(), 6u) << keep;
        // With sd 0 the skewness and kurtosis would divide by zero, so the line ends after sd.
        EXPECT_EQ(l[2], "        mean=42.000000 sd=0.000000");
        EXPECT_NE(l[4].find("42.000 |"), std::string::npos);
        EXPECT_NE(l[4].find(" (5)"), std::string::npos);
        destroyHistogram(fd);
    }
}

TEST_F(FreqDistTest, MomentsAgreeWithScipy) {
    // scipy 1.10.1: x = [1.5, 2, 2, 3.25, 7, 9.5];
    // mean 4.208333, std (ddof 0) 2.994497, skew 0.792300, kurtosis -1.036982
    FreqDist* fd = createHistogram(2, true, 0, 0, 4); // grows past its capacity
    ASSERT_NE(fd, nullptr);
    for (double x : {1.5, 2.0, 2.0, 3.25, 7.0, 9.5})
        ASSERT_EQ(updateFreqDistData(fd, x), 0);
    updateFreqDistData(fd, 1e37); // not a score: ignored
    EXPECT_EQ(getFreqDistN(fd), 6u);
    EXPECT_EQ(showFreqDist(fd, "T", true), 0);
    std::vector<std::string> l = lines();
    ASSERT_GE(l.size(), 3u);
    // g2 is the excess kurtosis, 0 for a normal distribution, as scipy gives it by default.
    EXPECT_EQ(l[2], "       mean=4.208333 sd=2.994497 g1=0.792300 g2=-1.036982");
    // Four classes of width (9.5-1.5)/3 centred on 1.5, 4.1667, 6.8333, 9.5.
    EXPECT_EQ(fd->counts[0], 3);
    EXPECT_EQ(fd->counts[1], 1);
    EXPECT_EQ(fd->counts[2], 1);
    EXPECT_EQ(fd->counts[3], 1);
    uint32_t* order = sortFreqDistValues(fd, nullptr);
    ASSERT_NE(order, nullptr);
    // The values went in ascending, so the order is the identity, and the two 2.0 at 1 and 2 keep
    // their places.
    EXPECT_EQ(std::vector<uint32_t>(order, order + 6), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    deallocArray(order);
    destroyHistogram(fd);
}

TEST_F(FreqDistTest, DataFileHoldsOneLinePerClassWithBoundsAndCount) {
    // A writable array, since mkstemp replaces the X's in place.
    char path[] = "/tmp/vorn_fd_XXXXXX";
    const int fdesc = mkstemp(path);
    ASSERT_GE(fdesc, 0);
    close(fdesc);
    std::snprintf(fdopt.fdFile, sizeof fdopt.fdFile, "%s", path);
    fdopt.saveToFile = true;
    ASSERT_EQ(openFreqDistFile(1), 0);
    // Three classes over 10 to 12 have the width (12-10)/2 = 1, so the first runs from 9.5 to
    // 10.5.
    FreqDist* fd = createHistogram(0, false, 0, 20, 3);
    for (double x : {10.0, 11.0, 12.0, 12.0})
        updateFreqDistData(fd, x);
    EXPECT_EQ(showFreqDist(fd, "T", false), 0);
    EXPECT_EQ(fdopt.stream, nullptr); // closed after writing
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "9.500\t10.500\t1\n10.500\t11.500\t1\n11.500\t12.500\t2\n");
    EXPECT_EQ(lines()[1], std::string("Frequency distribution of tree scores written to file: ") + path);
    destroyHistogram(fd);
    unlink(path);
    fdopt.saveToFile = false;
}

TEST_F(FreqDistTest, OutOfRangeAndEmptyDistributionsPrintNothing) {
    FreqDist* fd = createBarChart(0, 3);
    EXPECT_EQ(updateFreqDistData(fd, 7), 0); // beyond the range: not counted
    EXPECT_EQ(getFreqDistN(fd), 0u);
    EXPECT_EQ(showFreqDist(fd, "T", true), 0);
    // Not even the title is printed when nothing was counted.
    EXPECT_TRUE(gLines.empty());
    destroyBarChart(fd);
    EXPECT_EQ(destroyHistogram(nullptr), nullptr);
}

TEST_F(FreqDistTest, ScoreListMergesScoresEqualUnderTheCriterion) {
    ScoreDistrib* sd = createScoreDistrib(3);
    ASSERT_NE(sd, nullptr);
    // Has to come before the first score is added, because the comparison decides on adding
    // whether a score gets a new entry.
    setCompareScoresFxn(2); // distances: equal within 1e-10
    for (double s : {5.0, 3.0, 5.0 + 1e-12, 4.0})
        EXPECT_EQ(addScoreToDistrib(sd, s), 0);
    // The three entries are taken by 5, 3 and 4, as 5 + 1e-12 only raised the count of the first.
    EXPECT_EQ(addScoreToDistrib(sd, 9.0), 1); // full: refused
    ASSERT_EQ(sd->n, 3u);
    EXPECT_EQ(sd->counts[0], 2u);
    EXPECT_EQ(sortScoreDistrib(sd), 0);
    // Compared exactly: the merged entry keeps the score seen first, 5.0. Its count 2 moves with
    // it from the first place to the last.
    EXPECT_EQ(std::vector<double>(sd->scores, sd->scores + 3), (std::vector<double>{3.0, 4.0, 5.0}));
    EXPECT_EQ(std::vector<uint32_t>(sd->counts, sd->counts + 3), (std::vector<uint32_t>{1, 1, 2}));
    destroyScoreDistrib(sd);
}

} // namespace
