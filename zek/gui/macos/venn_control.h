// The geometry of the two-set Venn diagram control: its circles, which
// region a click lands in, how a click changes the value, and which shapes
// are shaded for a value.  The control's value is the bit mask of the chosen
// regions.
#pragma once

#include <cstddef>

namespace mac {

// Regions and their bits (also the part codes the hit test answers; 0 is no
// region).
enum VennRegion : int { kVennRightOnly = 1, kVennBoth = 2, kVennLeftOnly = 4 };

struct VennRect {
    double x, y, width, height;
};

struct VennGeometry {
    VennRect left;
    VennRect right;
};

// The circles of a view W wide and H high: diameter H - 18, 16 pixels left
// above them for the labels and 2 below; they overlap by half a diameter
// and the pair is centred across the view.
VennGeometry vennGeometry(double width, double height);

// The part at a point (view coordinates): the lens (2) when it is enabled,
// else the first enabled of 1 and 4; a crescent's own bit when enabled;
// otherwise 0.
int vennHitTest(const VennGeometry& g, double x, double y, int enabledRegions);

// The value after a click released on `part`: the region is switched.
int vennClick(int value, int part);

// The shapes shaded (black at alpha 0.2) for a value, in drawing order.
enum VennFill : int {
    kFillRightCrescent, // the right circle clipped to the even-odd union
    kFillLeftCrescent,
    kFillBothCrescents, // the union filled even-odd: the lens stays clear
    kFillLens,          // the union clipped to both circles
    kFillRightCircle,
    kFillLeftCircle,
};
// Writes the fills into `out` (at most 2) and returns their count.
std::size_t vennFills(int value, VennFill out[2]);

// The left x of the two labels' boxes (their top is 10 minus each label's
// baseline offset).
inline double vennLeftLabelX() {
    return 0.0;
}
inline double vennRightLabelX(double width) {
    return width * 0.5 + 25.0;
}

} // namespace mac
