/*
 * Tests the rules for zooming, saving and placing windows. Flag words carry a window's state
 * between these rules: a zoom command is chosen from them, the zoom changes them, and the saved
 * location is worked out from them. Rectangles are given as top, left, bottom, right.
 */
#include "zek/gui/macos/window_rules.h"

#include <gtest/gtest.h>

namespace {

using namespace mac;

TEST(MacWindowRulesTest, ZoomSizesAndFlags) {
    // The given width of 727 counts only for the flags false, true, true; changing any one of them
    // gives 32767.
    ZoomSize plain = idealZoomSize(false, true, true, 727);
    EXPECT_EQ(plain.width, 727);
    EXPECT_EQ(plain.height, 32767);
    EXPECT_EQ(idealZoomSize(true, true, true, 727).width, 32767);
    EXPECT_EQ(idealZoomSize(false, false, true, 727).width, 32767);
    EXPECT_EQ(idealZoomSize(false, true, false, 727).width, 32767);

    // Unrelated bits such as 0x40 survive, and each change also marks the window moved.
    EXPECT_EQ(flagsAfterZoom(0x40, true, false), 0x40 | kWnZoomed | kWnMoved);
    EXPECT_EQ(flagsAfterZoom(0x40, true, true), 0x40 | kWnZoomed | kWnZoomedFull | kWnMoved);
    // Zooming back in clears both zoom bits.
    EXPECT_EQ(flagsAfterZoom(kWnZoomed | kWnZoomedFull, false, true), kWnMoved);
    // A leftover full bit must go when the system makes a plain zoom.
    EXPECT_EQ(flagsAfterSystemZoom(kWnZoomedFull, true, false), kWnZoomed | kWnMoved);
    EXPECT_EQ(flagsAfterSystemZoom(kWnZoomed, false, false), kWnMoved);
}

// The Window menu's zoom: plain, then Shift (full), then again restores.
TEST(MacWindowRulesTest, ZoomCommandsCycle) {
    struct Case {
        int flags;
        bool full;
        ZoomAction action;
    } cases[] = {
        {0, false, ZoomAction::kZoomOutPlain},
        {0, true, ZoomAction::kZoomOutFull},
        {kWnZoomed, false, ZoomAction::kZoomIn},
        {kWnZoomed, true, ZoomAction::kZoomOutFull},
        {kWnZoomed | kWnZoomedFull, false, ZoomAction::kZoomIn},
        {kWnZoomed | kWnZoomedFull, true, ZoomAction::kZoomIn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zoomCommandAction(c.flags, c.full), c.action) << c.flags << " " << c.full;
    EXPECT_TRUE(idealSizeIsFull(true, 0));
    EXPECT_TRUE(idealSizeIsFull(false, kWnZoomed | kWnZoomedFull));
    EXPECT_FALSE(idealSizeIsFull(false, kWnZoomed));
}

TEST(MacWindowRulesTest, SavedLocationRectangleAndState) {
    // Four different rectangles, so that a result shows which source was taken.
    MacRect user{40, 30, 400, 600}, content{50, 30, 410, 600}, state{60, 60, 300, 300}, zero{0, 0, 0, 0};
    // Nothing is written unless the window was moved or its location loaded. Without a record the
    // content rectangle is used. A moved and zoomed window takes the state rectangle if it was
    // also resized, otherwise zeros. State 1 is zoomed, 3 zoomed full.
    struct Case {
        int flags;
        bool hasRecord;
        bool write;
        MacRect rect;
        int st;
    } cases[] = {
        {0, true, false, zero, 0},
        {kWnMoved, true, true, user, 0},
        {kWnMoved, false, true, content, 0},
        {kWnLocationLoaded | kWnZoomed, true, true, user, 1},
        {kWnLocationLoaded | kWnZoomed | kWnZoomedFull, true, true, user, 3},
        {kWnMoved | kWnZoomed | kWnResized, true, true, state, 1},
        {kWnMoved | kWnZoomed, true, true, zero, 1},
    };
    for (const Case& c : cases) {
        SavedLocation s = savedLocationFor(c.flags, c.hasRecord, user, content, state);
        EXPECT_EQ(s.write, c.write) << c.flags;
        // With nothing to write, the rectangle and state have no meaning.
        if (s.write) {
            EXPECT_EQ(s.rect, c.rect) << c.flags;
            EXPECT_EQ(s.state, c.st) << c.flags;
        }
    }
}

TEST(MacWindowRulesTest, RectanglesAndDisplays) {
    MacRect r{10, 20, 110, 220};
    EXPECT_TRUE(pointInMacRect(10, 20, r));
    // The bottom and right edges belong to the rectangle.
    EXPECT_TRUE(pointInMacRect(110, 220, r));
    EXPECT_FALSE(pointInMacRect(111, 100, r));
    // The horizontal inset comes first: 5 moves left and right, 2 moves top and bottom.
    EXPECT_EQ(insetMacRect(r, 5, 2), (MacRect{12, 25, 108, 215}));
    EXPECT_EQ(rectLessBorders({0, 0, 800, 1200}, {22, 1, 2, 3}), (MacRect{22, 1, 798, 1197}));

    // The second display lies to the right of the first, from 1920 to 4480.
    MacRect displays[] = {{0, 0, 1080, 1920}, {0, 1920, 1440, 4480}};
    EXPECT_EQ(displayShowingMost({100, 1800, 600, 2400}, displays, 2), 1u); // 480 of 600 on the second
    // 420 of the 600 columns are on the first display, 180 on the second.
    EXPECT_EQ(displayShowingMost({100, 1500, 600, 2100}, displays, 2), 0u);
    // A rectangle on neither display falls back to the first.
    EXPECT_EQ(displayShowingMost({5000, 5000, 5100, 5100}, displays, 2), 0u);
}

} // namespace
