/*
 * Keeps a record for each program window in the window's user data, and turns window locations
 * into ten-byte stored records and back. createWindowInfo makes a record, setWindowInfoRef
 * attaches it and destroyWindowInfo detaches and frees it; the flag and kind queries go through
 * getWindowInfoRef and accept a window without a record. The zoom flags kept in the record become
 * the zoom state that saveWindowLoc writes, and getSavedWindowLoc turns that state into flags
 * again. Its default function can be getDefaultWindowLoc, which draws on the editor and Find
 * rectangles held here.
 */
#include "zek/gui/window_records.h"

#include <algorithm>

#include "zek/base/memory.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"

bool gRememberWindowLocs = true;

namespace {

// Screens shorter than this get no inset around the default main window.
constexpr int kInsetScreenHeight = 430;
constexpr int kMainWindowInset = 8;

GRect gDefaultEditorRect{};
bool gHaveFindRect = false;
GRect gFindRect{};

// Goes through unsigned so that the shift works on the bit pattern: -2 is 0xFFFE and is written as
// FF FE, which getBigEndian16 turns back into -2.
void putBigEndian16(unsigned char* out, int16_t v) {
    const uint16_t u = static_cast<uint16_t>(v);
    out[0] = static_cast<unsigned char>(u >> 8);
    out[1] = static_cast<unsigned char>(u & 0xFF);
}

int16_t getBigEndian16(const unsigned char* in) {
    return static_cast<int16_t>(static_cast<uint16_t>(in[0] << 8 | in[1]));
}

} // namespace

WindowInfo* createWindowInfo(uint32_t kind, uint32_t flags, const WindowCallbacks* callbacks) {
    auto* info = static_cast<WindowInfo*>(allocBlock(sizeof(WindowInfo)));
    if (info == nullptr) return nullptr;
    info->kind = kind;
    info->flags = flags;
    if (callbacks != nullptr) info->callbacks = *callbacks;
    return info;
}

WindowInfo* freeWindowInfo(WindowInfo* info) {
    return static_cast<WindowInfo*>(deallocBlock(info));
}

int destroyWindowInfo(WindowRef window) {
    if (window == nullptr) return 0;
    WindowInfo* info = getWindowUserData(window);
    // Detached first, so the window never points at a freed record.
    setWindowUserData(window, nullptr);
    freeWindowInfo(info);
    return 0;
}

void setWindowInfoRef(WindowRef window, WindowInfo* info) {
    // A null info only detaches; the record attached before is not freed here and remains its
    // holder's to free.
    if (info != nullptr) info->window = window;
    setWindowUserData(window, info);
}

WindowInfo* getWindowInfoRef(WindowRef window) {
    return window != nullptr ? getWindowUserData(window) : nullptr;
}

void setWindowFlags(WindowRef window, uint32_t bits) {
    if (WindowInfo* info = getWindowInfoRef(window)) info->flags |= bits;
}

void clearWindowFlags(WindowRef window, uint32_t bits) {
    if (WindowInfo* info = getWindowInfoRef(window)) info->flags &= ~bits;
}

uint32_t getWindowFlags(WindowRef window) {
    const WindowInfo* info = getWindowInfoRef(window);
    return info != nullptr ? info->flags : 0;
}

int getWindowID(WindowRef window) {
    const WindowInfo* info = getWindowInfoRef(window);
    if (info == nullptr) return 0;
    if (info->flags & kWinFlagPlainDialog) return -1;
    return static_cast<int>(info->kind);
}

bool isEditorWindow(WindowRef window) {
    const WindowInfo* info = getWindowInfoRef(window);
    return info != nullptr && (info->flags & kWinFlagPlainDialog) == 0 && info->kind == kWindowEditor;
}

void updateWindowFlagsAfterMoveOrResize(WindowRef window) {
    WindowInfo* info = getWindowInfoRef(window);
    if (info == nullptr) return;
    info->rect = getCurrentWindowRect(window);
    info->flags |= kWinFlagMoved | kWinFlagResized;
    // A window moved or resized by hand no longer counts as zoomed; otherwise saveWindowLoc would
    // store a zoom state with a rectangle that is not zoomed.
    info->flags &= ~(kWinFlagZoomed | kWinFlagZoomedFull);
}

int getClientAreaWidth(WindowRef window) {
    return rectWidth(getClientAreaRect(window));
}

int getClientAreaHeight(WindowRef window) {
    return rectHeight(getClientAreaRect(window));
}

void getMaxWindowSize(int* width, int* height) {
    const GRect r = getMaxWindowRect(nullptr, false);
    if (width != nullptr) *width = rectWidth(r);
    if (height != nullptr) *height = rectHeight(r);
}

void forceWindowToOneScreen(WindowRef window) {
    if (window == nullptr) return;
    const GRect area = getMaxWindowRect(window, false);
    const GRect bounds = getWindowBounds(window);
    // The offset is measured on the whole frame: an area from 0 to 1000 and a frame from 900 to
    // 1100 give dx = 1000 - 1100 = -100.
    int dx = 0;
    int dy = 0;
    if (bounds.left < area.left)
        dx = area.left - bounds.left;
    else if (bounds.right > area.right)
        dx = area.right - bounds.right;
    if (bounds.top < area.top)
        dy = area.top - bounds.top;
    else if (bounds.bottom > area.bottom)
        dy = area.bottom - bounds.bottom;
    if (dx == 0 && dy == 0) return;
    // moveWindow places the content; the frame keeps its offset to it.
    const GRect content = getCurrentWindowRect(window);
    moveWindow(window, content.left + dx, content.top + dy);
}

// ---- saved locations ----------------------------------------------------------------------

void encodeSavedWindowLoc(const SavedWindowLoc& loc, unsigned char out[kSavedWindowLocSize]) {
    putBigEndian16(out + 0, loc.rect.top);
    putBigEndian16(out + 2, loc.rect.left);
    putBigEndian16(out + 4, loc.rect.bottom);
    putBigEndian16(out + 6, loc.rect.right);
    putBigEndian16(out + 8, loc.zoomState);
}

SavedWindowLoc decodeSavedWindowLoc(const unsigned char in[kSavedWindowLocSize]) {
    SavedWindowLoc loc;
    // Braced initialisers are evaluated in order, so the four reads follow both the record's
    // layout and GRect's own order of top, left, bottom, right.
    loc.rect =
        GRect{getBigEndian16(in + 0), getBigEndian16(in + 2), getBigEndian16(in + 4), getBigEndian16(in + 6)};
    loc.zoomState = getBigEndian16(in + 8);
    return loc;
}

uint32_t savedWindowLocFlags(const SavedWindowLoc& loc) {
    // A zero-width, zero-height or reversed rectangle makes the whole record count as invalid,
    // zoom state included.
    if (!(loc.rect.left < loc.rect.right && loc.rect.top < loc.rect.bottom)) return 0;
    // The results are 0x40 for state 0, 0x240 for state 1 and 0x640 for state 3.
    uint32_t flags = kWinFlagSavedLocValid;
    if (loc.zoomState == kZoomStateFull)
        flags |= kWinFlagZoomed | kWinFlagZoomedFull;
    else if (loc.zoomState != 0)
        flags |= kWinFlagZoomed;
    return flags;
}

uint32_t getSavedWindowLoc(uint32_t kind, GRect* rect, bool /*openPrefs*/, DefaultWindowLocFxn defaultFxn) {
    // The main window, kind 1, has key 256; saveWindowLoc must use the same sum or its records
    // would not be found.
    const int key = static_cast<int>(kind) + kSavedWindowLocKeyBase;
    uint32_t flags = 0;
    if (!gRememberWindowLocs) {
        // With remembering off, a lookup erases the kind's record, so turning it on again starts
        // from the default position.
        deleteSavedWindowLocRecord(key);
    } else {
        unsigned char record[kSavedWindowLocSize];
        if (readSavedWindowLocRecord(key, record) == 0) {
            const SavedWindowLoc loc = decodeSavedWindowLoc(record);
            flags = savedWindowLocFlags(loc);
            // Only a valid record touches the caller's rectangle here. With flags still 0 the
            // default function may fill it below, and the 0 returned tells the caller that the
            // location was not a saved one.
            if (flags != 0 && rect != nullptr) *rect = loc.rect;
        }
    }
    if (flags == 0 && defaultFxn != nullptr && rect != nullptr) *rect = defaultFxn(kind);
    return flags;
}

int saveWindowLoc(WindowRef window) {
    const WindowInfo* info = getWindowInfoRef(window);
    if (info == nullptr || !gRememberWindowLocs) return 1;
    SavedWindowLoc loc;
    loc.rect = getCurrentWindowRect(window);
    // Full zoom sets both bits, so it is tested first; the other order would store it as 1.
    loc.zoomState = (info->flags & kWinFlagZoomedFull) ? kZoomStateFull
                    : (info->flags & kWinFlagZoomed)   ? 1
                                                       : 0;
    unsigned char record[kSavedWindowLocSize];
    encodeSavedWindowLoc(loc, record);
    return writeSavedWindowLocRecord(static_cast<int>(info->kind) + kSavedWindowLocKeyBase, record) == 0 ? 0
                                                                                                         : 1;
}

GRect getDefaultWindowLoc(uint32_t kind) {
    switch (kind) {
    case kWindowMain: {
        GRect r = getMaxWindowRect(nullptr, true);
        // A rectangle from top 20 to bottom 620 is 600 high and becomes 28 to 612. The right edge
        // is set afterwards from the shifted left edge, which keeps the width exact.
        if (rectHeight(r) > kInsetScreenHeight) {
            r.top = static_cast<int16_t>(r.top + kMainWindowInset);
            r.left = static_cast<int16_t>(r.left + kMainWindowInset);
            r.bottom = static_cast<int16_t>(r.bottom - kMainWindowInset);
        }
        r.right = static_cast<int16_t>(r.left + mainWindowMinWidth());
        return r;
    }
    case kWindowEditor:
        return gDefaultEditorRect;
    case kWindowFind:
        return gHaveFindRect ? gFindRect : GRect{};
    default:
        return GRect{};
    }
}

void setDefaultEditorRect(GRect rect) {
    gDefaultEditorRect = rect;
}

void setFindDialogRect(const GRect* rect) {
    // Null only clears the flag; the old rectangle stays stored, but getDefaultWindowLoc no longer
    // returns it.
    gHaveFindRect = rect != nullptr;
    if (rect != nullptr) gFindRect = *rect;
}
