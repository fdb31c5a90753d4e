// The Mac main window's rules that need no window: the split of the status
// and data-file panes, the accelerating line steps of scrolling, the output
// metrics, the window's size limits, where keys and scroll-bar parts move the
// output, and the command-line text a dropped file adds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mac {

// The status pane ends at w = 2 (R / 3) (R the data-file pane's right edge,
// integer division), the divider spans w + 1 to w + 2, the data-file pane
// starts at w + 3.
struct StatusPaneSplit {
    int statusRight;
    int dividerLeft;
    int dividerRight;
    int dataFileLeft;
};
StatusPaneSplit statusPaneSplit(int dataFileRight);

// Accelerating line steps of the scroll arrows and arrow keys, timed in
// ticks (60 a second): after a pause of more than 6 ticks a step is 1 line;
// every 5 quick repeats it grows by a line, up to 1000.
struct LineStepper {
    uint32_t lastTick = 0;
    int step = 1;
    int repeats = 0;
    bool started = false;
};
int nextLineStep(LineStepper& stepper, uint32_t nowTicks);

// Margin the output pane leaves for the scroll bar (points).
constexpr int kOutputMargin = 27;
// The longest output line that a window of the largest width can show, at
// most 254 characters.
int widestOutputLine(int maxWindowWidth, int leftBorder, int rightBorder, int charWidth);

// Whole lines that fit in the output pane and the first line's baseline: the
// font's baseline offset plus half the height left below the last whole line.
struct OutputRows {
    int visibleLines;
    int firstBaseline;
};
OutputRows outputRows(int paneHeight, int lineHeight, int baselineOffset);

constexpr int kMainWindowMinWidth = 400;
constexpr int kMainWindowMinHeight = 100;
constexpr int kMainWindowMaxSize = 32767;
// The widest the window may grow while a command prints (the line length
// cannot change then): the larger of its width and 100 characters.
int mainWindowMaxWidthDuringOutput(int contentWidth, double charWidth);
// The width a zoom keeps: the larger of the window's width and the minimum
// main-window width for the output line length.
int mainWindowZoomedWidth(int contentWidth, int charWidth, int outputLineLength);

// Keys of the output pane: character codes of the arrows and the virtual key
// codes of the page keys.
enum : int { kCharUpArrow = 30, kCharDownArrow = 31 };
enum : int { kKeyHome = 115, kKeyPageUp = 116, kKeyEnd = 119, kKeyPageDown = 121 };

// The output's scroll position and what a move may reach.
struct OutputScroll {
    int topLine;
    int lastTopLine;
    int visibleLines;
};
// The top line a key moves the output to, or -1 when the key does not
// scroll.  `lineStep` is the accelerating step for the arrows; Option takes
// the arrows to the top or the bottom.
int outputKeyTarget(int charCode, int keyCode, bool option, const OutputScroll& at, int lineStep);
// The top line a scroll-bar part moves to: arrows (20, 21) by the step, page
// parts (22, 23) by the visible lines, the thumb (129) to the bar's value, 1
// to the top and 999 to the last top line; -1 for other parts.
int scrollBarPartTarget(int part, int thumbValue, const OutputScroll& at, int lineStep);
// The keys that the command line hands to the output pane.
bool commandLineKeyScrollsOutput(int keyCode);

// An Execute whose command failed (a result above 0 that is not the user's
// stop, 2) leaves the command in the field for correction.
inline bool executeResultIsError(int result) {
    return result > 0 && result != 2;
}

// The command-line text after a dropped file: the current text cut to 255
// bytes, then the file's path with the home folder written "~", the whole
// kept within 255 bytes.
std::string appendPathnameText(std::string_view current, std::string_view path, std::string_view home);

// How the status line is drawn: the idle prompt (a text that begins with a
// tab) in green and centred, anything else in red from the left.
struct StatusStyle {
    double red, green, blue;
    bool centred;
};
StatusStyle statusPaneStyle(std::string_view status);

// The output pane's answer to a focus request: part 0 gives focus up (0);
// "next" or "previous" (-1, -2) take it unless the pane holds it already;
// any other part takes it (1).
int outputPaneFocusPart(int part, bool hasFocus);

} // namespace mac
