// The main side of the bridge between the command thread and the main thread:
// the numbered kinds of custom events with their records, the dispatcher that
// runs a kind's action on the main thread and replies, and the four state
// flags of the event layer.
//
// A command's computation runs on the command thread (zek/thread/
// command_thread.h) while the main thread sits in the platform's inner event
// loop.  Every operation that can be reached from the command thread asks
// inSecondaryThread() first; there it copies its arguments into the record
// of its kind, posts it with sendCustomEventToMainThread and, when the kind
// has a reply, waits for it.  The main thread hands each event to
// handleCustomEvent, which runs the action and replies after the action is
// complete, so the command thread continues only once the window, alert or
// progress change has happened.
//
// The records carry pointers at their natural size, so the record sizes are
// those of the structures below (the receiver accepts a record only when its
// size is exactly that of its kind).
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"
#include "zek/thread/command_thread.h"

// ---- kinds and their records -------------------------------------------------

enum CustomEventKind : uint32_t {
    kEvDone = 1,             // the command thread ended (no record, no reply)
    kEvReply = 2,            // a reply (to the command thread's queue only)
    kEvOutputPaused = 3,     // a line waits while output is paused; reply on Resume or Stop
    kEvRedrawOutput = 4,     // RedrawRecord; reply 0
    kEvUserQuery = 5,        // QueryRecord; reply 1 Yes, 0 No
    kEvErrorMsg = 6,         // ErrorRecord; reply 0
    kEvCmdAreaItems = 7,     // MaskRecord; no reply
    kEvShowWindow = 8,       // WindowRecord; reply 0
    kEvHideWindow = 9,       // WindowRecord; reply 0
    kEvSelectWindow = 10,    // WindowRecord; reply 0
    kEvWindowTitle = 11,     // TitleRecord; reply 0
    kEvMenuItemText = 12,    // MenuTextRecord; no reply
    kEvDestroyWindow = 13,   // WindowRecord; reply 0
    kEvCreateProgress = 14,  // ProgressRecord; reply 0
    kEvDrawProgress = 15,    // ProgressRecord; no reply
    kEvProgressMaximum = 16, // ProgressRecord; reply 0
    kEvFinishProgress = 17,  // ProgressRecord; reply 0
    kEvEnableQuit = 18,      // no record, no reply
    kEvDisableQuit = 19,     // no record, no reply
    kEvScrollValue = 20,     // ControlValueRecord; no reply
    kEvScrollRange = 21,     // ControlValueRecord; no reply
    kEvCursorUpdate = 22,    // no record, no reply
    kEvWaitingCursor = 23,   // no record, no reply
    kEvStandardCursor = 24,  // no record, no reply
    kEvRunFunction = 25,     // FunctionRecord; reply the function's result
    kEvNewMaxtrees = 1001,   // MaxtreesRecord; reply 0 (the program's own kind)
};
constexpr uint32_t kLastLibraryEventKind = 25;

struct RedrawRecord {
    uint8_t force;
};
// The question is cut to 511 characters.
constexpr int kQueryTextSize = 512;
struct QueryRecord {
    uint8_t defaultYes; // non-zero: Yes is the default button
    char text[kQueryTextSize];
};
struct ErrorRecord {
    int32_t code;
    const char* text; // kept alive by the waiting sender
};
struct MaskRecord {
    uint32_t mask;
};
struct WindowRecord {
    WindowRef window;
};
constexpr int kWindowTitleSize = 256;
struct TitleRecord {
    WindowRef window;
    char title[kWindowTitleSize];
};
constexpr int kMenuItemTextSize = 256;
struct MenuTextRecord {
    MenuRef menu;
    int16_t row;
    char text[kMenuItemTextSize];
};
struct ProgressRecord {
    ProgData* record;
    int32_t value; // flags (kind 14) or the new maximum (kind 16)
};
struct ControlValueRecord {
    ControlRef control;
    int32_t value;
    int32_t minimum;
    int32_t maximum;
};
struct FunctionRecord {
    int32_t (*fxn)();
};
struct MaxtreesRecord {
    const char* text; // kept alive by the waiting sender
    uint32_t proposed;
};

// ---- dispatch on the main thread ----------------------------------------------

// Called by the platform for every event of class 'ZEKC': the library's kinds
// first (zekHandleCustomEvent), then the program's (handleAppDefinedCustomEvent);
// 1 when either handled the event, else 0.  Frees nothing: the caller owns
// the event.
int handleCustomEvent(const CustomEvent* event, uint32_t kind);
// 1 for every kind from 1 to 25 (after its action), 0 for kind 0 and kinds
// above 25.  A record missing or of the wrong size: nothing done, no reply.
int zekHandleCustomEvent(const CustomEvent* event, uint32_t kind);

// The program's own kinds, defined by the program (src/gui): kind 1001 runs
// the Maxtrees query with the record and replies 0; any other kind is not
// handled (0).
int handleAppDefinedCustomEvent(const CustomEvent* event, uint32_t kind);
// The program's extra event types, as (class, kind) pairs; count is set to
// their number.
struct EventTypeSpec {
    uint32_t eventClass;
    uint32_t kind;
};
const EventTypeSpec* getAppDefinedCustomEvents(int* count);

// Posts one event and waits for its reply when wait is set (the forwarding
// step of every "fw" operation).  Returns the reply, or 0.
int32_t forwardToMainThread(uint32_t kind, const void* record, uint32_t size, bool wait);

// Sets the handling-update flag, calls the draw function of the window's
// record (when it has one) and restores the flag.
void myUpdateWindow(WindowRef window);

// ---- the state flags (main thread only) ---------------------------------------

bool setHandlingWindowUpdate(bool flag); // returns the previous value
bool handlingWindowUpdate();
bool setWaitingForWindowClose(bool flag); // returns the new value
bool waitingForWindowClose();
bool setInModalEventLoop(bool flag); // returns the previous value
bool inModalEventLoop();
void setFrontmostFlag(bool flag);
bool weAreFrontmost();
// Back to the values at load (false, false, false, and frontmost true as at
// library start-up).
void resetEventLayerFlags();

// ---- the Stop and Pause controls -------------------------------------------------

// The Stop action of the main window's Stop button and of the Stop buttons
// that addStopButtonToWindow makes: ends a wait for a window close, else
// resumes paused output and sets the interrupt flag.
void doStopButtonAction();
// The Pause/Resume control: pausing holds the command thread at its next
// line of output (kind 3); resuming releases it.
void pauseOrResumeOutput(bool pause);
// True while a command thread waits at a line because output is paused.
bool commandThreadWaitsOnPausedOutput();
// Releases a command thread held at a paused line (the output engine's
// release hook).
void releasePausedCommandThread();
