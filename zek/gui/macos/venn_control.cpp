/*
 * Lays out two overlapping circles, finds the region under a point and maps the value to shapes to
 * fill. The part from vennHitTest feeds vennClick, whose new value vennFills turns into shapes,
 * all sharing the bits 1, 2 and 4.
 */
#include "zek/gui/macos/venn_control.h"

namespace mac {

VennGeometry vennGeometry(double width, double height) {
    double d = height - 16 - 2;
    VennGeometry g;
    // For a view 200 by 118, d is 100: the right circle spans 75 to 175 and the left 25 to 125, so
    // the pair is centred on 100.
    g.right = {width * 0.5 - 0.25 * d, 16, d, d};
    g.left = {g.right.x - 0.5 * d, 16, d, d};
    return g;
}

// Inside the ellipse that fills the rectangle (its border included).
static bool insideEllipse(const VennRect& r, double x, double y) {
    // An empty rectangle contains no point, and leaving here avoids dividing by a zero radius.
    if (r.width <= 0 || r.height <= 0) return false;
    double rx = r.width / 2, ry = r.height / 2;
    double dx = (x - (r.x + rx)) / rx, dy = (y - (r.y + ry)) / ry;
    return dx * dx + dy * dy <= 1.0;
}

int vennHitTest(const VennGeometry& g, double x, double y, int enabledRegions) {
    bool inLeft = insideEllipse(g.left, x, y);
    bool inRight = insideEllipse(g.right, x, y);
    auto enabled = [enabledRegions](int bit) { return (enabledRegions & bit) != 0; };
    if (inLeft && inRight) {
        if (enabled(kVennBoth)) return kVennBoth;
        if (enabled(kVennRightOnly)) return kVennRightOnly;
        if (enabled(kVennLeftOnly)) return kVennLeftOnly;
        return 0;
    }
    if (inLeft) return enabled(kVennLeftOnly) ? kVennLeftOnly : 0;
    if (inRight) return enabled(kVennRightOnly) ? kVennRightOnly : 0;
    return 0;
}

int vennClick(int value, int part) {
    // Exclusive or flips just the clicked region: 5 with part 4 becomes 1, and a second click
    // restores 5.
    return part == 0 ? value : value ^ part;
}

std::size_t vennFills(int value, VennFill out[2]) {
    // Higher bits are ignored. Adjacent regions merge into a whole circle, as 3 is the right
    // crescent plus the lens.
    switch (value & 7) {
    case 1:
        out[0] = kFillRightCrescent;
        return 1;
    case 4:
        out[0] = kFillLeftCrescent;
        return 1;
    case 5:
        out[0] = kFillBothCrescents;
        return 1;
    case 2:
        out[0] = kFillLens;
        return 1;
    case 3:
        out[0] = kFillRightCircle;
        return 1;
    case 6:
        out[0] = kFillLeftCircle;
        return 1;
    case 7:
        out[0] = kFillRightCircle;
        out[1] = kFillLeftCircle;
        return 2;
    default:
        return 0;
    }
}

} // namespace mac
