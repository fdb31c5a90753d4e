// The Mac window rules that need no window: the two kinds of zoom and the
// flags they leave, which rectangle and state a saved location records,
// rectangles and borders, and the display a window belongs to.
#pragma once

#include <cstddef>

namespace mac {

// Window flags of the window record.
enum : int {
    kWnLocationLoaded = 0x40, // a saved location was loaded
    kWnMoved = 0x80,          // location changed (to be saved)
    kWnResized = 0x100,
    kWnZoomed = 0x200,
    kWnZoomedFull = 0x400,
};

struct MacRect {
    int top, left, bottom, right;
    bool operator==(const MacRect&) const = default;
};

// The size a zoom aims at: unlimited (32767 both ways) for a full zoom, a
// window that is not one of the program's, or one without a zoomed-width
// callback; otherwise that width and unlimited height.
struct ZoomSize {
    int width, height;
};
ZoomSize idealZoomSize(bool full, bool programWindow, bool hasZoomedWidth, int zoomedWidth);

// The flags after the program zooms a window: out (to the ideal size) sets
// zoomed, and full for a full zoom; in clears both; the location is always
// to be saved.
int flagsAfterZoom(int flags, bool zoomingOut, bool full);

// The Window menu's zoom items: a zoomed window that is full-zoomed, or asked
// for a plain zoom, zooms back in; otherwise it zooms out as asked.
enum class ZoomAction { kZoomIn, kZoomOutPlain, kZoomOutFull };
ZoomAction zoomCommandAction(int flags, bool fullAsked);

// When the system asks for the ideal size: full when Shift is held or the
// window is full-zoomed.
inline bool idealSizeIsFull(bool shiftHeld, int flags) {
    return shiftHeld || (flags & kWnZoomedFull) != 0;
}

// The flags after the system zoomed a window (now in its zoomed state or
// not, full when its ideal width was unlimited).
int flagsAfterSystemZoom(int flags, bool nowZoomed, bool full);

// What saving a window's location writes: nothing unless a location was
// loaded or the window moved; otherwise the rectangle and the state (0
// normal, 1 zoomed, 3 full).  A window that is not zoomed, or had a saved
// location, records its user rectangle (without a record its content
// rectangle); a zoomed one without a saved location records its user state
// when its size was changed, else zeros.
struct SavedLocation {
    bool write;
    MacRect rect;
    int state;
};
SavedLocation savedLocationFor(int flags, bool hasRecord, const MacRect& userRect, const MacRect& contentRect,
                               const MacRect& userState);

// Inside or on the border.
bool pointInMacRect(int v, int h, const MacRect& r);
// Moves the left and right edges inward by dx, the top and bottom by dy.
MacRect insetMacRect(const MacRect& r, int dx, int dy);
// A window's borders: title bar, left, bottom, right.
struct WindowBorders {
    int titleBar, left, bottom, right;
};
// Shrinks a structure rectangle to the content area it bounds.
MacRect rectLessBorders(const MacRect& r, const WindowBorders& b);
// The display that shows the largest part of the window (the first on a
// tie, 0 when it shows on none).
std::size_t displayShowingMost(const MacRect& window, const MacRect* displays, std::size_t count);

} // namespace mac
