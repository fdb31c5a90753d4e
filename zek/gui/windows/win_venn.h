// The Venn control of the Windows layer: a window class of its own that
// draws two overlapping ellipses and lets the user switch the three regions
// (left only, both, right only) on and off by clicking.  Its record, with the
// value and the mask of regions that may be switched, lives in the control's
// GWLP_USERDATA; the value's bits are those of the contract (1 right only,
// 2 both, 4 left only).
#pragma once

#include <windows.h>

constexpr const char* kVennClass = "ZEK_VennControl";

// Registers the class on the first call; later calls do nothing.  0, or 1
// when the class cannot be registered.
int registerVennControlClass();

// Where the control put its parts, in its client coordinates: the bounding
// rectangles of the two ellipses and the two label boxes.
struct VennLayout {
    RECT leftEllipse;
    RECT rightEllipse;
    RECT leftLabel;
    RECT rightLabel;
};
// False when the window is not a Venn control.
bool getVennLayout(HWND control, VennLayout* layout);
