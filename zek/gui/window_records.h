// The record attached to every program window (its kind, callbacks,
// remembered rectangle and location flags), the saved window locations, and
// default window positions.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

// Window kinds.
enum WindowKind : uint32_t {
    kWindowMain = 1,
    kWindowEditor = 2,
    kWindowFind = 3,
    kWindowProgress = 4,
    kWindowExactSearchStatus = 5,
    kWindowHeuristicSearchStatus = 6,
};

// Window flags.
constexpr uint32_t kWinFlagPlainDialog = 1;      // a dialog without a kind of its own (kind reads -1)
constexpr uint32_t kWinFlagKindDialog = 2;       // a dialog with a kind
constexpr uint32_t kWinFlagFloating = 4;         // a floating utility window
constexpr uint32_t kWinFlagSavedLocValid = 0x40; // a valid saved location was found
constexpr uint32_t kWinFlagMoved = 0x80;         // moved since the location was saved
constexpr uint32_t kWinFlagResized = 0x100;      // resized since then
constexpr uint32_t kWinFlagZoomed = 0x200;
constexpr uint32_t kWinFlagZoomedFull = 0x400;
constexpr uint32_t kWinFlagLocationMask = 0x7C0; // 0x40 to 0x400

struct WindowCallbacks {
    int (*idealWidth)(WindowRef window); // used for zooming
    void (*draw)(WindowRef window);      // called by myUpdateWindow
    void* extra;                         // a third word of the owner's
};

struct WindowInfo {
    uint32_t kind;
    DlgInfo* dialog; // the dialog of a dialog window, else null
    void* userData;  // the owner's
    WindowCallbacks callbacks;
    GRect rect; // the rectangle after the last move or resize
    uint32_t flags;
    WindowRef window; // the window it is attached to, or null
};

// A record (callbacks copied when given), or null.
WindowInfo* createWindowInfo(uint32_t kind, uint32_t flags, const WindowCallbacks* callbacks);
// Frees the record attached to window and detaches it; 0.
int destroyWindowInfo(WindowRef window);
// Frees a record that is not attached to a window; returns null.
WindowInfo* freeWindowInfo(WindowInfo* info);
void setWindowInfoRef(WindowRef window, WindowInfo* info);
WindowInfo* getWindowInfoRef(WindowRef window);
// ORs bits into the window's record (the window must have one).
void setWindowFlags(WindowRef window, uint32_t bits);
// Clears bits when the window has a record.
void clearWindowFlags(WindowRef window, uint32_t bits);
// The flags, 0 without a record.
uint32_t getWindowFlags(WindowRef window);
// The kind; -1 for a dialog without a kind of its own; 0 without a record.
int getWindowID(WindowRef window);
bool isEditorWindow(WindowRef window);
// Remembers the current rectangle, sets 0x80 and 0x100, clears 0x200 and
// 0x400 (called by the platform after the user moved or resized a window).
void updateWindowFlagsAfterMoveOrResize(WindowRef window);
int getClientAreaWidth(WindowRef window);
int getClientAreaHeight(WindowRef window);
// Width and height of the largest window rectangle of the main screen.
void getMaxWindowSize(int* width, int* height);
// Moves the window (without resizing) into the area available on its screen.
void forceWindowToOneScreen(WindowRef window);

// ---- saved locations ------------------------------------------------------------------

// A saved window location: ten bytes, five big-endian signed 16-bit values
// top, left, bottom, right and the zoom state (0 none, 3 full zoom, any
// other value zoomed), stored under the key window kind + 255.
constexpr int kSavedWindowLocSize = 10;
constexpr int kSavedWindowLocKeyBase = 255;
constexpr int16_t kZoomStateFull = 3;
struct SavedWindowLoc {
    GRect rect;
    int16_t zoomState;
};
void encodeSavedWindowLoc(const SavedWindowLoc& loc, unsigned char out[kSavedWindowLocSize]);
SavedWindowLoc decodeSavedWindowLoc(const unsigned char in[kSavedWindowLocSize]);
// The location flags a record gives: 0x40 when left < right and top <
// bottom, with 0x600 for zoom state 3 or 0x200 for any other non-zero state;
// 0 for an invalid rectangle.
uint32_t savedWindowLocFlags(const SavedWindowLoc& loc);

// Whether window locations are remembered (the Startup setting rmbrWinLocs,
// factory yes).
extern bool gRememberWindowLocs;

using DefaultWindowLocFxn = GRect (*)(uint32_t kind);
// Reads the saved location of kind into *rect and returns its flags (see
// savedWindowLocFlags); while locations are not remembered the record is
// deleted instead.  Without a valid rectangle and with a default function,
// *rect is the default function's for the kind.  openPrefs is accepted for
// the platforms whose store must be opened around the read.
uint32_t getSavedWindowLoc(uint32_t kind, GRect* rect, bool openPrefs, DefaultWindowLocFxn defaultFxn);
// Writes the window's current location (its kind's record) with its zoom
// state; 0, or 1.  Called by the platform when a window whose location
// changed closes, or at quitting.
int saveWindowLoc(WindowRef window);
// Kind 1: the largest window rectangle of the main screen less borders,
// inset by 8 pixels at top, left and bottom when it is more than 430 pixels
// high, its width the main window's minimum width; kind 2: the default
// editor rectangle; kind 3: the Find dialog's rectangle recorded when it was
// made, when it exists; every other kind: the empty rectangle.
GRect getDefaultWindowLoc(uint32_t kind);
// The rectangles that kinds 2 and 3 use (set by their owners).
void setDefaultEditorRect(GRect rect);
void setFindDialogRect(const GRect* rect);
