// The search status window during real searches on real data sets: it
// opens with the search's rows, follows the search while it runs, Stop ends
// the search with the trees found so far kept, and a search that finished
// waits for the window to be closed only when the settings ask for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/src/gui/dialog_pictures.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_status_window.h"
#include "test_paths.h"
#include "tests/src/gui/program_fixture.h"
#include "tests/zek/gui/image_compare.h"
#include "zek/io/status_line.h"
#include "zek/thread/command_thread.h"

namespace program_test {
namespace {

std::string dataFile(const std::string& name) {
    return std::string(VORN_TEST_DATA_DIR) + "/" + name;
}

// The label and the value of a row, checking that the label ends at the
// window's label column with the value after one blank.
struct Row {
    // The label without the blanks that pad it on the left.
    std::string label;
    // Everything after the single blank behind the label, kept as text; "-" is a possible value.
    std::string value;
};
// Labels are right-aligned, so labelEnd is both the width of the label column and the index of the
// blank after it. With labelEnd 28, the 23 characters of "Best tree found so far:" start at index
// 5 and the value starts at index 29. labelEnd must be at least 1, because the character before it
// is read.
Row splitRow(const std::string& line, size_t labelEnd) {
    // The length test has to come first, as it keeps the index labelEnd inside the line. A row
    // that breaks the layout comes back whole behind a "?", so it matches no expected label and a
    // failed comparison shows the row itself.
    if (line.size() <= labelEnd || line[labelEnd] != ' ' || line[labelEnd - 1] == ' ')
        return {"?" + line, ""};
    const size_t start = line.find_first_not_of(' ');
    return {line.substr(start, labelEnd - start), line.substr(labelEnd + 1)};
}
// Lines without a colon, such as the caption over the bar, are left out. A misaligned row that has
// a colon stays in the list with its "?", so the comparison of labels fails on it.
std::vector<std::string> labelsOf(const std::vector<std::string>& lines, size_t labelEnd) {
    std::vector<std::string> labels;
    for (const auto& l : lines)
        if (l.find(':') != std::string::npos) labels.push_back(splitRow(l, labelEnd).label);
    return labels;
}
// The first row with the label wins. A missing row gives a readable text instead of an empty one,
// and std::atof turns that text into 0.
std::string valueOf(const std::vector<std::string>& lines, const std::string& label, size_t labelEnd) {
    for (const auto& l : lines)
        if (Row r = splitRow(l, labelEnd); r.label == label) return r.value;
    return "(no row " + label + ")";
}

class SearchStatusWindowTest : public ProgramTest {
  protected:
    // The status line is started before the window is installed, and TearDown undoes the two in
    // reverse order before the base fixture goes.
    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_EQ(zek_initializeStatusLine(), 0);
        installSearchStatusWindow();
    }
    void TearDown() override {
        removeSearchStatusWindow();
        zek_closeStatusLine();
        ProgramTest::TearDown();
    }
    // A failed ASSERT here leaves only this helper; the calling test is marked as failed but still
    // goes on.
    void load(const std::string& name) {
        ASSERT_EQ(run("execute '" + dataFile(name) + "';\n"), 0) << display();
    }
};

TEST_F(SearchStatusWindowTest, TheHeuristicSearchWindowFollowsTheSearchAndStopKeepsTheTreesFound) {
    load("search/laurasiatherian.nex");
    const int windowsBefore = hlLiveWindowCount();
    std::vector<std::vector<std::string>> drawn; // each different text the window showed
    SearchStatusWindowView atStop;
    bool stopped = false, closeOffered = false, menuOffersWindow = false;
    // The hook only gathers what it sees and presses Stop; the checks follow once run has
    // returned. It keeps looking after the press, so closeOffered would also catch a window that
    // stayed open to wait.
    hlSetEventLoopHook([&] {
        const SearchStatusWindowView v = searchStatusWindowView();
        if (!v.open) return;
        closeOffered = closeOffered || v.button == "Close";
        // The Window menu's "Search Status" brings the window forward.
        updateMenuBeforeShowing(kWindowMenuID);
        menuOffersWindow = menuOffersWindow || enabled(kWindowMenuID, 706);
        // Only a text that differs from the previous one is added, so the size of drawn counts
        // changes of the window and not passes of the event loop.
        if (drawn.empty() || drawn.back() != v.lines) drawn.push_back(v.lines);
        // Stop waits for three different texts and at least one tree, so that there is growth to
        // compare and something for the stopped search to keep. The flag limits it to one press.
        if (!stopped && drawn.size() >= 3 && treesInMemory() > 0) {
            atStop = v;
            hlPressStop();
            stopped = true;
        }
    });
    // The window would wait at a normal end; a stopped search never waits.
    run("set statusWin=yes autoClose=no;\nhsearch addseq=random nreps=2000;\n");
    ASSERT_TRUE(stopped) << display();

    EXPECT_EQ(atStop.title, "Heuristic Search");
    EXPECT_EQ(atStop.kind, 6);
    EXPECT_FALSE(atStop.hasBar);
    // The 43 cells are the label column of 29, the blank and 13 more.
    EXPECT_EQ(rectWidth(atStop.content), int(std::ceil(outInfo.charWidth * 43)));
    const int lineHeight = int(std::ceil(outInfo.charHeight + 1));
    // With a line height of 14 the content is 6 * 14 + 42 = 126 high and the button starts at 96,
    // which leaves 30 from its top edge to the bottom.
    EXPECT_EQ(rectHeight(atStop.content), 6 * lineHeight + 42) << "six rows of text above the button";
    EXPECT_EQ(atStop.buttonBounds.top, 6 * lineHeight + 12);
    EXPECT_EQ(rectWidth(atStop.buttonBounds), 60);
    // Integer division puts an odd pixel on the right: a width of 301 gives a left edge of 120.
    EXPECT_EQ(atStop.buttonBounds.left, (rectWidth(atStop.content) - 60) / 2);
    EXPECT_EQ(labelsOf(atStop.lines, 29),
              (std::vector<std::string>{
                  "# Rearrangements tried:", "# Trees remaining to swap:", "Number of trees saved:",
                  "Best tree this rep:", "Best tree overall:", "Addition-sequence replicate:"}));
    // The rows were drawn anew while the search ran: more rearrangements
    // tried at each change.
    ASSERT_GE(drawn.size(), 3u);
    const double triedFirst = std::atof(valueOf(drawn[1], "# Rearrangements tried:", 29).c_str());
    const double triedLast = std::atof(valueOf(drawn.back(), "# Rearrangements tried:", 29).c_str());
    EXPECT_GT(triedLast, triedFirst) << "the count of rearrangements grows as the window is refreshed";

    EXPECT_TRUE(shown("Heuristic search aborted")) << display();
    EXPECT_GT(treesInMemory(), 0u) << "the trees found before the stop stay";
    EXPECT_FALSE(closeOffered) << "a stopped search does not wait for the window";
    EXPECT_EQ(getActiveStatusWindow(), nullptr);
    // The count of live windows shows that the window was destroyed and not merely hidden.
    EXPECT_EQ(hlLiveWindowCount(), windowsBefore);
    EXPECT_TRUE(menuOffersWindow);
    // The item's state is worked out when the menu is updated, so it has to be updated again
    // before it is read.
    updateMenuBeforeShowing(kWindowMenuID);
    EXPECT_FALSE(enabled(kWindowMenuID, 706)) << "no status window once the search is over";
    EXPECT_EQ(run("describetrees 1;\n"), 0) << "the program goes on with the trees kept";
}

// Whether a window is shown and whether the finished search waits for it,
// by the settings.
struct SettingsCase {
    // Becomes the suffix of the test's name, where GoogleTest accepts no blanks or punctuation.
    const char* name;
    const char* settings;
    bool window;
    bool waits;
};

class SearchStatusWindowSettings : public SearchStatusWindowTest,
                                   public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SearchStatusWindowSettings, ShowTheWindowAndWaitForItOnlyWhenAsked) {
    const SettingsCase& c = GetParam();
    load("parsimony/replicase.nex");
    bool opened = false, waited = false;
    std::string statusWhileWaiting;
    hlSetEventLoopHook([&] {
        const SearchStatusWindowView v = searchStatusWindowView();
        opened = opened || v.open;
        // The wait lasts until the button is pressed, so without this branch the WaitsForClose
        // case would not return. The status text is read before the press because it is gone
        // afterwards.
        if (v.open && v.button == "Close" && !waited) {
            waited = true;
            statusWhileWaiting = getCurrentStatusString();
            hlPressStop(); // the button, now "Close", ends the wait
        }
    });
    const int32_t result = run(std::string("set ") + c.settings + ";\nhsearch;\n");
    hlSetEventLoopHook(nullptr);
    // The press that closes the window must not count as an abort: the finished search still
    // returns 0.
    EXPECT_EQ(result, 0) << display();
    EXPECT_EQ(opened, c.window);
    EXPECT_EQ(waited, c.waits);
    if (c.waits) EXPECT_EQ(statusWhileWaiting, "\tClose status window to continue...");
    EXPECT_GT(treesInMemory(), 0u);
    EXPECT_EQ(getActiveStatusWindow(), nullptr) << "the window goes when the command ends";
    EXPECT_NE(std::string(getCurrentStatusString()), "\tClose status window to continue...");
}

// ScreenOutputOff differs from WaitsForClose only in monitor=no, which shows that this setting
// alone suppresses the window.
INSTANTIATE_TEST_SUITE_P(
    SearchStatusWindow, SearchStatusWindowSettings,
    ::testing::Values(SettingsCase{"WindowOff", "statusWin=no autoClose=no", false, false},
                      SettingsCase{"ScreenOutputOff", "statusWin=yes autoClose=no monitor=no", false, false},
                      SettingsCase{"ClosesByItself", "statusWin=yes autoClose=yes", true, false},
                      SettingsCase{"WaitsForClose", "statusWin=yes autoClose=no", true, true}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

// The exact searches: a bar under the rows, no score before one is known,
// and at the end the final counts with the bar full.
struct ExactCase {
    // Also part of the picture's file name, so renaming a case means renaming its reference image.
    const char* name;
    const char* commands;
    const char* title;
    // In window order; their number also sets the expected height.
    std::vector<std::string> labels;
};

class ExactSearchStatusWindow : public SearchStatusWindowTest,
                                public ::testing::WithParamInterface<ExactCase> {};

TEST_P(ExactSearchStatusWindow, ShowsItsRowsTheBarAndTheFinalCounts) {
    const ExactCase& c = GetParam();
    load("parsimony/replicase.nex");
    SearchStatusWindowView first, last;
    // The window as it waits with the final counts, for a person to look at.
    const std::string png = testScratchDir() + "/search_status_" + c.name + ".png";
    // Starts as a failure, so a picture that was never drawn does not pass as 0.
    int pictured = -1;
    hlSetEventLoopHook([&] {
        const SearchStatusWindowView v = searchStatusWindowView();
        if (!v.open) return;
        if (!first.open) first = v;
        // last.open doubles as the mark that the final view was taken. The picture has to be drawn
        // before the press, while the window still exists.
        if (v.button == "Close" && !last.open) {
            last = v;
            pictured = drawSearchStatusWindowPicture(png);
            hlPressStop();
        }
    });
    ASSERT_EQ(run(std::string("set statusWin=yes autoClose=no;\n") + c.commands), 0) << display();
    hlSetEventLoopHook(nullptr);
    ASSERT_TRUE(first.open && last.open) << display();
    EXPECT_EQ(first.title, c.title);
    EXPECT_EQ(first.kind, 5);
    EXPECT_TRUE(first.hasBar);
    const int lineHeight = int(std::ceil(outInfo.charHeight + 1));
    const int rows = int(c.labels.size());
    EXPECT_EQ(rectWidth(first.content), int(std::ceil(outInfo.charWidth * 42)));
    // Three labels at a line height of 14 give (3 + 2) * 14 + 42 = 112.
    EXPECT_EQ(rectHeight(first.content), (rows + 2) * lineHeight + 42) << "two extra rows for the bar";
    EXPECT_EQ(labelsOf(first.lines, 28), c.labels);
    EXPECT_EQ(valueOf(first.lines, "Best tree found so far:", 28), "-") << "no score before a tree is scored";
    ASSERT_EQ(first.lines.size(), size_t(rows + 2));
    // The caption has 23 characters, so (42 - 23) / 2 rounds down to 9 blanks before it.
    EXPECT_EQ(first.lines[size_t(rows)], "         Progress in search tree") << "centred in 42 cells";

    EXPECT_EQ(last.permille, 1000) << "the bar is full at the end";
    EXPECT_EQ(valueOf(last.lines, "Number of trees saved:", 28), std::to_string(treesInMemory()));
    // The score is read from the window and then looked for in the display, so the two are checked
    // against each other without a fixed number here.
    const std::string best = valueOf(last.lines, "Best tree found so far:", 28);
    EXPECT_TRUE(shown("Score of best tree(s) found = " + best) || shown("length = " + best) ||
                shown("= " + best))
        << best << "\n"
        << display();
    EXPECT_EQ(getActiveStatusWindow(), nullptr);
    ASSERT_EQ(pictured, 0);
    const ImageDifference d =
        compareImages(png, referenceImage("search_status_" + std::string(c.name) + ".png", png));
    // The two measures below mean something only for loaded pictures of equal size, hence the
    // ASSERT.
    ASSERT_TRUE(d.loaded && d.sameSize);
    EXPECT_LT(d.differingShare, 0.004);
    EXPECT_LT(d.meanDifference, 1.5);
}

// The exhaustive case deletes 8-9 first because the number of trees multiplies with each taxon:
// 945 unrooted binary trees for 7 taxa, 135135 for 9. Both cases need the rows for trees saved and
// best tree, which the test reads by label.
INSTANTIATE_TEST_SUITE_P(
    SearchStatusWindow, ExactSearchStatusWindow,
    ::testing::Values(
        ExactCase{"BranchAndBound",
                  "bandb;\n",
                  "Branch-and-Bound Search",
                  {"Number of trees saved:", "Current upper bound:", "Best tree found so far:"}},
        ExactCase{"Exhaustive",
                  "delete 8-9;\nalltrees;\n",
                  "Exhaustive Search",
                  {"Number of trees evaluated:", "Number of trees saved:", "Best tree found so far:"}}),
    [](const ::testing::TestParamInfo<ExactCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace program_test
