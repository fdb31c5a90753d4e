/*
 * Decides zoom sizes, flag changes, saved locations and rectangle questions without calling the
 * window system. The zoom functions share the two zoomed bits: zoomCommandAction reads them to
 * choose a direction, flagsAfterZoom or flagsAfterSystemZoom rewrites them, and savedLocationFor
 * turns them into the stored state.
 */
#include "zek/gui/macos/window_rules.h"

#include <algorithm>

namespace mac {

ZoomSize idealZoomSize(bool full, bool programWindow, bool hasZoomedWidth, int zoomedWidth) {
    if (full || !programWindow || !hasZoomedWidth) return {32767, 32767};
    return {zoomedWidth, 32767};
}

int flagsAfterZoom(int flags, bool zoomingOut, bool full) {
    // Both bits are cleared first, so a plain zoom after a full one does not keep the full bit.
    flags &= ~(kWnZoomed | kWnZoomedFull);
    if (zoomingOut) {
        flags |= kWnZoomed;
        if (full) flags |= kWnZoomedFull;
    }
    return flags | kWnMoved;
}

ZoomAction zoomCommandAction(int flags, bool fullAsked) {
    bool zoomed = (flags & kWnZoomed) != 0;
    // A plainly zoomed window asked for a full zoom falls through and grows further instead of
    // zooming back in.
    if (zoomed && ((flags & kWnZoomedFull) != 0 || !fullAsked)) return ZoomAction::kZoomIn;
    return fullAsked ? ZoomAction::kZoomOutFull : ZoomAction::kZoomOutPlain;
}

int flagsAfterSystemZoom(int flags, bool nowZoomed, bool full) {
    flags &= ~(kWnZoomed | kWnZoomedFull);
    if (nowZoomed) {
        flags |= kWnZoomed;
        if (full) flags |= kWnZoomedFull;
    }
    return flags | kWnMoved;
}

SavedLocation savedLocationFor(int flags, bool hasRecord, const MacRect& userRect, const MacRect& contentRect,
                               const MacRect& userState) {
    if ((flags & (kWnLocationLoaded | kWnMoved)) == 0) return {false, {0, 0, 0, 0}, 0};
    bool zoomed = (flags & kWnZoomed) != 0;
    int state = !zoomed ? 0 : ((flags & kWnZoomedFull) != 0 ? 3 : 1);
    if (!zoomed || (flags & kWnLocationLoaded) != 0) return {true, hasRecord ? userRect : contentRect, state};
    // Flags 0x280, zoomed and moved but neither resized nor loaded, write zeros with state 1.
    return {true, (flags & kWnResized) != 0 ? userState : MacRect{0, 0, 0, 0}, state};
}

bool pointInMacRect(int v, int h, const MacRect& r) {
    return v >= r.top && v <= r.bottom && h >= r.left && h <= r.right;
}

MacRect insetMacRect(const MacRect& r, int dx, int dy) {
    // Negative amounts enlarge the rectangle, and nothing stops the edges from crossing when the
    // inset exceeds half the size.
    return {r.top + dy, r.left + dx, r.bottom - dy, r.right - dx};
}

MacRect rectLessBorders(const MacRect& r, const WindowBorders& b) {
    return {r.top + b.titleBar, r.left + b.left, r.bottom - b.bottom, r.right - b.right};
}

std::size_t displayShowingMost(const MacRect& window, const MacRect* displays, std::size_t count) {
    std::size_t best = 0;
    // Starting below zero lets display 0 win even without overlap, and the strict comparison below
    // keeps the earlier display on a tie.
    long bestArea = -1;
    for (std::size_t i = 0; i < count; ++i) {
        const MacRect& d = displays[i];
        // Each span is held at zero, since two negative spans would otherwise multiply into a
        // positive area.
        long w = std::max(0, std::min(window.right, d.right) - std::max(window.left, d.left));
        long h = std::max(0, std::min(window.bottom, d.bottom) - std::max(window.top, d.top));
        if (w * h > bestArea) {
            bestArea = w * h;
            best = i;
        }
    }
    return best;
}

} // namespace mac
