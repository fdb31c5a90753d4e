// Window records and saved window locations (the ten big-endian bytes of a
// record, the flags it gives, defaults for records that cannot be used), the
// cursor service's nesting and suspension, and the main window's width and
// scrolling.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/zek/gui/gui_fixture.h"
#include "zek/gui/cursors.h"
#include "zek/gui/main_window.h"
#include "zek/gui/window_records.h"
#include "zek/io/display_buffer.h"

namespace {

// The words go top, left, bottom, right, zoom state, high byte first, and negatives are in two's
// complement: -3 becomes FF FD, 700 becomes 02 BC and 1025 becomes 04 01. Encoding and decoding
// are both held to the same literal bytes, so a matching mistake in the two could not cancel out.
TEST(SavedWindowLocation, RecordsAreFiveBigEndianWords) {
    const SavedWindowLoc loc{GRect{44, -3, 700, 1025}, kZoomStateFull};
    unsigned char bytes[kSavedWindowLocSize];
    encodeSavedWindowLoc(loc, bytes);
    const unsigned char expected[kSavedWindowLocSize] = {0x00, 0x2C, 0xFF, 0xFD, 0x02,
                                                         0xBC, 0x04, 0x01, 0x00, 0x03};
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 10),
              std::vector<unsigned char>(expected, expected + 10));
    const SavedWindowLoc back = decodeSavedWindowLoc(expected);
    EXPECT_EQ(back.rect.top, 44);
    EXPECT_EQ(back.rect.left, -3);
    EXPECT_EQ(back.rect.bottom, 700);
    EXPECT_EQ(back.rect.right, 1025);
    EXPECT_EQ(back.zoomState, 3);

    // A usable rectangle gives the valid flag, and the zoom word adds to it: 0 adds nothing, 3
    // adds 0x600, and the other nonzero values tried, 1 and -7, add 0x200. A rectangle without
    // width or height gives 0 whatever its zoom word says, as the last row shows with zoom state
    // 3.
    const struct {
        GRect rect;
        int16_t zoom;
        uint32_t flags;
    } cases[] = {
        {{10, 10, 200, 300}, 0, kWinFlagSavedLocValid},
        {{10, 10, 200, 300}, 3, kWinFlagSavedLocValid | 0x600},
        {{10, 10, 200, 300}, 1, kWinFlagSavedLocValid | 0x200},
        {{10, 10, 200, 300}, -7, kWinFlagSavedLocValid | 0x200},
        {{10, 300, 200, 10}, 0, 0},  // right edge left of the left edge
        {{200, 10, 200, 300}, 3, 0}, // no height
    };
    for (const auto& c : cases)
        EXPECT_EQ(savedWindowLocFlags(SavedWindowLoc{c.rect, c.zoom}), c.flags);
}

// Four different numbers (top 1, left 2, bottom 3, right 4) let a test tell the default from a
// stored location and notice swapped edges.
GRect defaultFor(uint32_t) {
    return GRect{1, 2, 3, 4};
}

class WindowRecordsTest : public gui_test::GuiTest {};

TEST_F(WindowRecordsTest, SavedLocationsAreReadWrittenAndForgotten) {
    WindowInfo* info = createWindowInfo(kWindowEditor, 0, nullptr);
    // The numbers are left 50, top 60, width 400 and height 300, so the stored edges must be
    // bottom 360 (0x0168) and right 450 (0x01C2).
    WindowRef window = createWindow("doc", 0, 50, 60, 400, 300, info);
    ASSERT_NE(window, nullptr);
    // The zoomed flag is what turns the last word of the record into 1 and comes back in the flags
    // when the record is read.
    setWindowFlags(window, kWinFlagZoomed);
    ASSERT_EQ(saveWindowLoc(window), 0);
    const auto& stored = hlSavedWindowLocs();
    // Records are keyed by window kind plus 255, not by the kind itself.
    ASSERT_EQ(stored.count(kWindowEditor + 255), 1u);
    EXPECT_EQ(stored.at(kWindowEditor + 255),
              (std::vector<unsigned char>{0, 60, 0, 50, 0x01, 0x68, 0x01, 0xC2, 0, 1}));

    GRect rect{};
    EXPECT_EQ(getSavedWindowLoc(kWindowEditor, &rect, true, defaultFor),
              kWinFlagSavedLocValid | kWinFlagZoomed);
    EXPECT_EQ(rect.left, 50);
    EXPECT_EQ(rect.bottom, 360);

    // A record that cannot be used gives the default.
    unsigned char bad[10];
    // The left edge, 500, lies right of the right edge, 100, so the record gives no flags and the
    // rectangle must come from the callback.
    encodeSavedWindowLoc(SavedWindowLoc{GRect{10, 500, 200, 100}, 0}, bad);
    writeSavedWindowLocRecord(kWindowFind + 255, bad);
    EXPECT_EQ(getSavedWindowLoc(kWindowFind, &rect, true, defaultFor), 0u);
    EXPECT_EQ(rect.top, 1);
    EXPECT_EQ(rect.right, 4);

    // Not remembering locations deletes the record when it is read.
    gRememberWindowLocs = false;
    EXPECT_EQ(getSavedWindowLoc(kWindowEditor, &rect, true, nullptr), 0u);
    // The setting is a global, so it goes back on before the next save, which must store a record
    // again.
    gRememberWindowLocs = true;
    EXPECT_EQ(hlSavedWindowLocs().count(kWindowEditor + 255), 0u);

    // Saving again puts a record back, so that forgetting has one to delete; the window's own
    // location flags must go with it.
    saveWindowLoc(window);
    forgetWindowLoc(window, 0);
    EXPECT_EQ(hlSavedWindowLocs().count(kWindowEditor + 255), 0u);
    EXPECT_EQ(getWindowFlags(window) & kWinFlagLocationMask, 0u);
    destroyWindow(window);
}

TEST_F(WindowRecordsTest, KindsFlagsAndScreens) {
    WindowInfo* plain = createWindowInfo(0, kWinFlagPlainDialog, nullptr);
    WindowInfo* find = createWindowInfo(kWindowFind, kWinFlagKindDialog, nullptr);
    WindowInfo* editor = createWindowInfo(kWindowEditor, 0, nullptr);
    WindowRef a = createWindow(nullptr, 0, 0, 100, 100, 100, plain);
    WindowRef b = createWindow(nullptr, 0, 0, 100, 100, 100, find);
    WindowRef c = createWindow(nullptr, 0, 1390, 100, 100, 100, editor);
    // A plain dialog without a kind answers -1, which keeps it apart from the 0 given for no
    // window at all.
    EXPECT_EQ(getWindowID(a), -1);
    EXPECT_EQ(getWindowID(b), 3);
    EXPECT_EQ(getWindowID(nullptr), 0);
    EXPECT_TRUE(isEditorWindow(c));
    EXPECT_FALSE(isEditorWindow(a));
    EXPECT_EQ(createWindow("x", 0, 0, 0, 10, 10, nullptr), nullptr) << "no window without a record";

    // 50 pixels off the right edge (frame included) move 50 pixels left.
    const GRect before = getWindowBounds(c);
    // The bounds include a frame of one pixel: 1390 + 100 + 1 = 1491. That is 51 past the screen's
    // right edge at 1440, so the content's left edge ends at 1390 - 51 = 1339.
    ASSERT_EQ(before.right, 1490 + 1);
    forceWindowToOneScreen(c);
    EXPECT_EQ(getWindowBounds(c).right, 1440);
    EXPECT_EQ(getCurrentWindowRect(c).left, 1390 - 51);

    // A move or resize by hand ends both zoom states: the two zoom flags must be gone and the
    // moved and resized flags set in their place.
    setWindowFlags(c, kWinFlagZoomed | kWinFlagZoomedFull);
    updateWindowFlagsAfterMoveOrResize(c);
    EXPECT_EQ(getWindowFlags(c) & (kWinFlagMoved | kWinFlagResized | kWinFlagZoomed | kWinFlagZoomedFull),
              kWinFlagMoved | kWinFlagResized);
    for (WindowRef w : {a, b, c})
        destroyWindow(w);
    EXPECT_EQ(hlLiveWindowCount(), 0);
}

TEST_F(WindowRecordsTest, TheDefaultMainWindowFitsAFullOutputLine) {
    setOutputLineLength(100);
    setOutputFontMetrics(14, 7);
    // 100 columns of 7 pixels make 700; the other 27 pixels are needed beside the text.
    EXPECT_EQ(mainWindowMinWidth(), 727);
    const GRect r = getDefaultWindowLoc(kWindowMain);
    // The 8 in both sums is the inset from the screen corner. On the screen 400 pixels high set
    // below, the top loses it and becomes 44 instead of 52.
    EXPECT_EQ(r.left, 1 + 8);
    EXPECT_EQ(r.top, 22 + 22 + 8);
    EXPECT_EQ(rectWidth(r), 727);
    EXPECT_TRUE(rectIsEmpty(getDefaultWindowLoc(kWindowFind))) << "no Find dialog yet";
    hlSetScreen(GRect{0, 0, 400, 1000}, 22);
    EXPECT_EQ(getDefaultWindowLoc(kWindowMain).top, 22 + 22) << "no inset on a short screen";
}

TEST_F(WindowRecordsTest, TheMainWindowScrollsWithinItsLines) {
    ASSERT_EQ(zek_createMainWindow(), 0);
    showMainWindow();
    const int rows = getOutputDisplayRows();
    ASSERT_GT(rows, 0);
    // Forty lines more than the pane can show leave older lines above the view, enough for the
    // scroll of ten below to stop short of the end.
    for (int i = 0; i < rows + 40; ++i)
        myprintf("line %d\n", i);
    forceOutputDisplayRedraw(true);
    EXPECT_EQ(hlOutputPaneRows().back(), "line " + std::to_string(rows + 39));
    // With the newest line in the last row, the top line is already the largest allowed, so this
    // is also the lower limit checked at the end.
    const int bottom = displayTopLine();
    EXPECT_EQ(bottom, displayLargestTopLine());

    // A nonzero mark shows when scrolling resets it: it survives the ten-line scroll and is
    // cleared by the one that reaches the oldest line.
    setScrollTrackStartTicks(1234);
    // With false the number is a distance, positive towards older lines; with true, as further
    // down, it is the line to put at the top.
    scrollMainWindow(10, false); // ten lines back
    EXPECT_EQ(displayTopLine(), bottom - 10);
    EXPECT_EQ(mainWnData.scrollBar->value, bottom - 10);
    EXPECT_EQ(getScrollTrackStartTicks(), 1234u);
    const uint32_t redraws = outputPaneRedrawCount();
    scrollMainWindow(displayTopLine(), true);
    EXPECT_EQ(outputPaneRedrawCount(), redraws) << "scrolling to the current line changes nothing";
    scrollMainWindow(100000, false);
    EXPECT_EQ(displayTopLine(), 0) << "stops at the oldest line";
    EXPECT_EQ(getScrollTrackStartTicks(), 0u)
        << "an accelerating scroll that hit the end starts slowly again";
    scrollMainWindow(-100000, false);
    EXPECT_EQ(displayTopLine(), bottom);
    EXPECT_EQ(mainWindowZoomedWidth(mainWnData.window),
              std::max(mainWindowMinWidth(), rectWidth(getCurrentWindowRect(mainWnData.window))));
}

TEST_F(WindowRecordsTest, AnimatedCursorsNestAndSuspend) {
    ASSERT_EQ(loadVornCursors(), 0);
    EXPECT_EQ(hlTimerCount(), 0);
    startAnimatedCursor();
    startAnimatedCursor();
    EXPECT_EQ(hlTimerCount(), 1) << "one timer for nested animations";
    stopAnimatedCursor();
    EXPECT_TRUE(animatedCursorActive());
    EXPECT_EQ(hlTimerCount(), 1);

    // Two suspensions are made, the first firm and the second soft. A soft resume must leave the
    // animation suspended, while a single firm resume ends it without a second call.
    suspendCursorAnimation(true);
    suspendCursorAnimation(false);
    resumeCursorAnimation(false);
    EXPECT_TRUE(isCursorAnimationSuspended()) << "a soft resume does not end a firm suspension";
    resumeCursorAnimation(true);
    EXPECT_FALSE(isCursorAnimationSuspended());
    suspendCursorAnimation(false);
    resumeCursorAnimation(false);
    EXPECT_FALSE(isCursorAnimationSuspended());

    // A search shows the frames of set 1 in turn; the mouse is in the
    // middle of the screen, over no window.
    hlSetMouse(700, 500);
    setLongOperationStatus(1);
    // One pass more than there are frames shows the count wrapping to 0. The frame is read before
    // the change, so the first pass sees 0.
    for (int f = 0; f < kCursorFrames + 1; ++f) {
        EXPECT_EQ(animatedCursorFrame(), f % kCursorFrames);
        changeAnimatedCursor();
        EXPECT_EQ(lastCursorShown(), kCursorSet1);
    }
    // The status selects the cursor set, 1 giving set 1 and -2 giving set 2, but over the menu bar
    // the arrow wins even while the status is still -2.
    setLongOperationStatus(-2);
    changeAnimatedCursor();
    EXPECT_EQ(lastCursorShown(), kCursorSet2);
    hlSetMouse(700, 5); // over the menu bar
    changeAnimatedCursor();
    EXPECT_EQ(lastCursorShown(), kCursorArrow);
    setLongOperationStatus(0);

    stopAnimatedCursor();
    EXPECT_FALSE(animatedCursorActive());
    EXPECT_EQ(hlTimerCount(), 0) << "the last stop removes the timer";
}

TEST_F(WindowRecordsTest, TheCursorTimerAnimatesWhileTheMainLoopRuns) {
    ASSERT_EQ(loadVornCursors(), 0);
    hlSetMouse(700, 500);
    setLongOperationStatus(1);
    startAnimatedCursor();
    // 400 ms leave room for three ticks of 125 ms. The test never calls changeAnimatedCursor
    // itself, so the frame has to move from within the event loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until)
        runInternalEventLoop(nullptr, 20);
    EXPECT_EQ(lastCursorShown(), kCursorSet1);
    EXPECT_NE(animatedCursorFrame(), 0) << "the 125 ms timer advanced the frames";
    stopAnimatedCursor();
    setLongOperationStatus(0);
}

} // namespace
