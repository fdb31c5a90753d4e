/*
 * Tests the arithmetic of the main window: the split of its lower panes, accelerating line steps,
 * output metrics, scroll targets, command line texts, status style and focus parts. Positions and
 * limits go in as numbers and the new position or size comes back, so the cases need no window.
 * LineStepper is the one object that carries state between calls; its results depend on the calls
 * before.
 */
#include "zek/gui/macos/main_window_layout.h"

#include <gtest/gtest.h>

namespace {

using namespace mac;

TEST(MacMainWindowTest, StatusAndDataFilePanesSplitAtTwoThirds) {
    // The third is taken first and then doubled, in whole numbers: 602 / 3 = 200 gives 400, where
    // 602 * 2 / 3 would give 401. The divider follows at + 1 and + 2 and the data file pane at +
    // 3, even for a width of 0.
    struct Case {
        int right;
        StatusPaneSplit split;
    } cases[] = {{600, {400, 401, 402, 403}},
                 {601, {400, 401, 402, 403}},
                 {602, {400, 401, 402, 403}},
                 {603, {402, 403, 404, 405}},
                 {0, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        StatusPaneSplit s = statusPaneSplit(c.right);
        EXPECT_EQ(s.statusRight, c.split.statusRight) << c.right;
        EXPECT_EQ(s.dividerLeft, c.split.dividerLeft);
        EXPECT_EQ(s.dividerRight, c.split.dividerRight);
        EXPECT_EQ(s.dataFileLeft, c.split.dataFileLeft);
    }
}

// Holding an arrow (a repeat every 3 ticks): 1 line per step at first, one
// more after every 5 quick repeats, never more than 1000; a pause of more
// than 6 ticks starts again at 1.
TEST(MacMainWindowTest, LineStepsAccelerate) {
    LineStepper s;
    uint32_t t = 1000;
    std::vector<int> steps;
    for (int i = 0; i < 12; ++i, t += 3)
        steps.push_back(nextLineStep(s, t));
    EXPECT_EQ(steps, (std::vector<int>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3}));
    // The last call was at t - 3, so this one comes 10 ticks later and restarts the count.
    EXPECT_EQ(nextLineStep(s, t + 7), 1);
    EXPECT_EQ(nextLineStep(s, t + 13), 1); // 6 ticks is still quick
    // At one more line per 5 repeats, 6000 repeats would pass 1000, so this reaches the cap. Equal
    // ticks count as quick.
    for (int i = 0; i < 6000; ++i)
        nextLineStep(s, t + 13);
    EXPECT_EQ(nextLineStep(s, t + 13), 1000);
    // The tick counter wrapping round is still a short pause.
    LineStepper w;
    // The calls below come at 0, 2, 4 and 6 after the wrap, so the one at 8 is the sixth quick
    // call and the first to step by 2. This holds only if the pause is an unsigned difference.
    nextLineStep(w, 0xFFFFFFFEu);
    for (int i = 0; i < 4; ++i)
        nextLineStep(w, 0xFFFFFFFEu + 2u * (i + 1));
    EXPECT_EQ(nextLineStep(w, 8), 2);
}

TEST(MacMainWindowTest, OutputMetricsAndLimits) {
    // (1920 - 27 - 2) / 7 would be 270; the width is capped at 254 characters.
    EXPECT_EQ(widestOutputLine(1920, 1, 1, 7), 254);
    EXPECT_EQ(widestOutputLine(1000, 1, 1, 7), (1000 - 27 - 2) / 7);
    // A character width of 0 gives the cap instead of a division by zero.
    EXPECT_EQ(widestOutputLine(1000, 1, 1, 0), 254);

    // 7 lines of 14 take 98 of the 100 pixels; half of the 2 left over goes above the first line,
    // so its baseline is 12.
    OutputRows r = outputRows(100, 14, 11);
    EXPECT_EQ(r.visibleLines, 7);
    EXPECT_EQ(r.firstBaseline, 11 + (100 - 98) / 2);
    EXPECT_EQ(outputRows(10, 14, 11).visibleLines, 0);

    // The limit is 100 characters plus 27 pixels, rounded up, but a window already wider keeps its
    // width.
    EXPECT_EQ(mainWindowMaxWidthDuringOutput(500, 7.2), 747); // ceil(720 + 27)
    EXPECT_EQ(mainWindowMaxWidthDuringOutput(900, 7.2), 900);
    EXPECT_EQ(mainWindowZoomedWidth(300, 7, 100), 727);
    EXPECT_EQ(mainWindowZoomedWidth(800, 7, 100), 800);
}

TEST(MacMainWindowTest, KeysAndScrollPartsMoveTheOutput) {
    OutputScroll at{50, 200, 30};
    struct Case {
        int charCode, keyCode;
        bool option;
        int target;
    } keys[] = {
        {kCharUpArrow, 0, false, 47},   {kCharUpArrow, 0, true, 0},   {kCharDownArrow, 0, false, 53},
        {kCharDownArrow, 0, true, 200}, {0, kKeyHome, false, 0},      {0, kKeyEnd, false, 200},
        {0, kKeyPageUp, false, 20},     {0, kKeyPageDown, false, 80}, {'a', 0, false, -1},
    };
    for (const Case& c : keys)
        EXPECT_EQ(outputKeyTarget(c.charCode, c.keyCode, c.option, at, 3), c.target)
            << c.charCode << "/" << c.keyCode;
    // Steps past either end stop there: 2 - 5 gives 0, and 190 + 30 gives 200.
    EXPECT_EQ(outputKeyTarget(kCharUpArrow, 0, false, {2, 200, 30}, 5), 0);
    EXPECT_EQ(outputKeyTarget(0, kKeyPageDown, false, {190, 200, 30}, 1), 200);

    // Parts 20 and 21 move by the line step of 2, parts 22 and 23 by the page of 30, and 129 takes
    // the position passed in, 120.
    struct Part {
        int part, target;
    } parts[] = {{20, 48}, {21, 52}, {22, 20}, {23, 80}, {129, 120}, {1, 0}, {999, 200}, {5, -1}};
    for (const Part& p : parts)
        EXPECT_EQ(scrollBarPartTarget(p.part, 120, at, 2), p.target) << p.part;

    EXPECT_TRUE(commandLineKeyScrollsOutput(kKeyPageDown));
    EXPECT_TRUE(commandLineKeyScrollsOutput(kKeyHome));
    EXPECT_FALSE(commandLineKeyScrollsOutput(36));
}

TEST(MacMainWindowTest, CommandLineTexts) {
    EXPECT_TRUE(executeResultIsError(1));
    EXPECT_FALSE(executeResultIsError(2));
    EXPECT_FALSE(executeResultIsError(0));
    EXPECT_FALSE(executeResultIsError(-1));

    EXPECT_EQ(appendPathnameText("execute ", "/home/ann/data/a.nex", "/home/ann"), "execute ~/data/a.nex");
    // The home folder must end at a slash to be shortened: /home/anna merely starts with the same
    // letters.
    EXPECT_EQ(appendPathnameText("", "/home/anna/a.nex", "/home/ann"), "/home/anna/a.nex");
    EXPECT_EQ(appendPathnameText("x", "/tmp/a", ""), "x/tmp/a");
    std::string longText(300, 'c');
    // The joined text is cut at 255 characters, so here nothing of the path is left; with 250
    // characters before it, five of its 11 fit.
    std::string joined = appendPathnameText(longText, "/tmp/a", "/home/ann");
    EXPECT_EQ(joined.size(), 255u);
    EXPECT_EQ(joined, std::string(255, 'c'));
    EXPECT_EQ(appendPathnameText(std::string(250, 'c'), "/tmp/abcdef", "").size(), 255u);
}

TEST(MacMainWindowTest, StatusStyleAndFocus) {
    // The style comes from the text alone: the one with a leading tab is centred, those without
    // are not.
    StatusStyle ready = statusPaneStyle("\tReady for command");
    EXPECT_TRUE(ready.centred);
    EXPECT_EQ(ready.green, 0.5);
    StatusStyle busy = statusPaneStyle("Searching...");
    EXPECT_FALSE(busy.centred);
    EXPECT_EQ(busy.red, 1.0);
    EXPECT_FALSE(statusPaneStyle("").centred);

    EXPECT_EQ(outputPaneFocusPart(0, true), 0);
    EXPECT_EQ(outputPaneFocusPart(-1, false), 1);
    EXPECT_EQ(outputPaneFocusPart(-2, true), 0);
    EXPECT_EQ(outputPaneFocusPart(3, true), 1);
}

} // namespace
