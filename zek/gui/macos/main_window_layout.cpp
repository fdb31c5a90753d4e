/*
 * Computes the main window's layout, output metrics and scroll targets from numbers passed in. The
 * step from nextLineStep is meant as the lineStep of outputKeyTarget and scrollBarPartTarget, and
 * both pass computed lines through clampTop. Their -1 means no scrolling, which cannot be confused
 * with a line because targets start at 0.
 */
#include "zek/gui/macos/main_window_layout.h"

#include <algorithm>
#include <cmath>

namespace mac {

StatusPaneSplit statusPaneSplit(int dataFileRight) {
    // Dividing before doubling keeps the width even: a right edge of 400 gives 266, with the
    // divider from 267 to 268 and the data pane from 269.
    int w = 2 * (dataFileRight / 3);
    return {w, w + 1, w + 2, w + 3};
}

int nextLineStep(LineStepper& s, uint32_t nowTicks) {
    // The unsigned subtraction still gives the right gap when the tick counter wraps past zero.
    if (!s.started || nowTicks - s.lastTick > 6) {
        s.step = 1;
        // The first call returns 1 and so do the next four quick ones; the fifth repeat returns 2.
        s.repeats = 0;
    } else if (++s.repeats == 5) {
        s.repeats = 0;
        s.step = std::min(s.step + 1, 1000);
    }
    s.started = true;
    s.lastTick = nowTicks;
    return s.step;
}

int widestOutputLine(int maxWindowWidth, int leftBorder, int rightBorder, int charWidth) {
    if (charWidth <= 0) return 254;
    // A window of 800 without borders and characters 7 wide gives 773 / 7, so 110 characters.
    int usable = maxWindowWidth - kOutputMargin - leftBorder - rightBorder;
    return std::clamp(usable / charWidth, 0, 254);
}

OutputRows outputRows(int paneHeight, int lineHeight, int baselineOffset) {
    if (lineHeight <= 0) return {0, baselineOffset};
    int lines = std::max(paneHeight / lineHeight, 0);
    // A pane of 100 with lines of 15 shows 6 lines, and half of the 10 left over lowers the
    // baseline by 5.
    return {lines, baselineOffset + (paneHeight - lines * lineHeight) / 2};
}

int mainWindowMaxWidthDuringOutput(int contentWidth, double charWidth) {
    return std::max(contentWidth, static_cast<int>(std::ceil(100 * charWidth + kOutputMargin)));
}

int mainWindowZoomedWidth(int contentWidth, int charWidth, int outputLineLength) {
    return std::max(contentWidth, charWidth * outputLineLength + kOutputMargin);
}

static int clampTop(int line, const OutputScroll& at) {
    // std::clamp needs its upper bound not below the lower one, so a negative lastTopLine is
    // raised to 0 first.
    return std::clamp(line, 0, std::max(at.lastTopLine, 0));
}

int outputKeyTarget(int charCode, int keyCode, bool option, const OutputScroll& at, int lineStep) {
    // The arrows are matched by character code before the key code is looked at.
    if (charCode == kCharUpArrow) return option ? 0 : clampTop(at.topLine - lineStep, at);
    if (charCode == kCharDownArrow)
        return option ? clampTop(at.lastTopLine, at) : clampTop(at.topLine + lineStep, at);
    switch (keyCode) {
    case kKeyHome:
        return 0;
    case kKeyEnd:
        return clampTop(at.lastTopLine, at);
    case kKeyPageUp:
        return clampTop(at.topLine - at.visibleLines, at);
    case kKeyPageDown:
        return clampTop(at.topLine + at.visibleLines, at);
    default:
        return -1;
    }
}

int scrollBarPartTarget(int part, int thumbValue, const OutputScroll& at, int lineStep) {
    switch (part) {
    case 20:
        return clampTop(at.topLine - lineStep, at);
    case 21:
        return clampTop(at.topLine + lineStep, at);
    case 22:
        return clampTop(at.topLine - at.visibleLines, at);
    case 23:
        return clampTop(at.topLine + at.visibleLines, at);
    case 129:
        return clampTop(thumbValue, at);
    case 1:
        return 0;
    case 999:
        return clampTop(at.lastTopLine, at);
    default:
        return -1;
    }
}

bool commandLineKeyScrollsOutput(int keyCode) {
    return keyCode == kKeyHome || keyCode == kKeyPageUp || keyCode == kKeyEnd || keyCode == kKeyPageDown;
}

std::string appendPathnameText(std::string_view current, std::string_view path, std::string_view home) {
    std::string out(current.substr(0, std::min<std::size_t>(current.size(), 255)));
    // The match must end at a slash or at the path's end, so a home of /Users/me does not shorten
    // /Users/meg/notes.
    if (!home.empty() && path.substr(0, home.size()) == home &&
        (path.size() == home.size() || path[home.size()] == '/')) {
        out += '~';
        path.remove_prefix(home.size());
    }
    out.append(path);
    if (out.size() > 255) out.resize(255);
    return out;
}

StatusStyle statusPaneStyle(std::string_view status) {
    if (!status.empty() && status[0] == '\t') return {0.0, 0.5, 0.0, true};
    return {1.0, 0.0, 0.0, false};
}

int outputPaneFocusPart(int part, bool hasFocus) {
    if (part == 0) return 0;
    if (part == -1 || part == -2) return hasFocus ? 0 : 1;
    return 1;
}

} // namespace mac
