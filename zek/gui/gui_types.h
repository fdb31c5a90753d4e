// The few types every part of the graphical layer shares: the opaque handles
// of the platform's objects, rectangles and points, and the records the
// platform contract passes around without looking inside.
//
// Handles are pointers to structures that only the platform defines (the
// headless platform of the tests, the Windows layer, the Mac layer); the
// platform-neutral code never dereferences them.  A null handle means "none"
// wherever an operation allows it.
#pragma once

#include <cstdint>

struct PlatformWindow;
struct PlatformControl;
struct PlatformMenu;
struct PlatformDialog;
struct PlatformCursor;
struct PlatformTimer;
struct PlatformTextObject;
struct PlatformPageFormat;

using WindowRef = PlatformWindow*;
using ControlRef = PlatformControl*;
using MenuRef = PlatformMenu*;
using DialogRef = PlatformDialog*;
using CursorRef = PlatformCursor*;
using TimerRef = PlatformTimer*;
using EditTextRef = PlatformTextObject*;
using PageFormatRef = PlatformPageFormat*;

// Records of the platform-neutral layer that the contract only passes on.
struct WindowInfo;  // window_records.h
struct DlgInfo;     // dialogs.h
struct DlgList;     // dialog_controls.h
struct FileDlgData; // file_dialogs.h
struct DocInfo;     // the editor documents
struct PrtSession;  // the print jobs
struct MenuDef;     // the menu table
struct CustomEvent; // zek/thread/command_thread.h
struct FileSpec;    // zek/io/file_names.h
struct ProgData;    // zek/io/progress.h

// A rectangle in pixels: screen coordinates unless an operation says local.
struct GRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A point in pixels.
struct GPoint {
    int16_t x;
    int16_t y;
};

// A rectangle in floating-point pixels: origin, width and height.
struct GRectF {
    float x;
    float y;
    float width;
    float height;
};

// Border widths of a window frame.
struct WindowMetrics {
    int16_t left;
    int16_t top; // the title bar included
    int16_t right;
    int16_t bottom;
};

inline int rectWidth(const GRect& r) {
    return r.right - r.left;
}
inline int rectHeight(const GRect& r) {
    return r.bottom - r.top;
}
inline bool rectIsEmpty(const GRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// A rectangle packed in one 64-bit value: top and left in the first (low)
// 32-bit word, bottom and right in the second, each as 16 bits, top and
// bottom in the lower half of their word.
inline uint64_t packRect(const GRect& r) {
    auto u = [](int16_t v) { return uint64_t(uint16_t(v)); };
    return u(r.top) | u(r.left) << 16 | u(r.bottom) << 32 | u(r.right) << 48;
}
inline GRect unpackRect(uint64_t packed) {
    auto s = [packed](int shift) { return int16_t(uint16_t(packed >> shift)); };
    return GRect{s(0), s(16), s(32), s(48)};
}

// Four-character codes as 32-bit big-endian values ('ZEKC', 'WLOC').
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// Platform results beside 0 (success) and 1 (a failure of the program's own).
constexpr int kUserCanceledErr = -128;
constexpr int kDupFileNameErr = -48;
constexpr int kPrintingCanceled = 128;
