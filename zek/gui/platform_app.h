// The platform contract, first part: the application and its events, windows,
// the shared controls of windows, the main window and its command line,
// cursors, sound, the clipboard and help.
//
// The graphical layer (zek/gui, src/gui) calls these operations by name; each
// platform (zek/gui/headless for the tests, the Windows layer, the Mac layer)
// defines every one of them.  platform_dialogs.h and platform_files.h hold
// the other two parts.
//
// Rules of the whole contract:
// - Results are 0 for success and non-zero for a failure unless a result is
//   described; system codes pass through as they come (kUserCanceledErr,
//   kDupFileNameErr, kPrintingCanceled of gui_types.h).
// - Rectangles are in screen coordinates unless "local" is said.
// - Thread rule: the operations marked "fw N" may be called on the command
//   thread; there they forward themselves to the main thread as custom event
//   kind N (custom_events.h) and wait for the reply when the kind has one.
//   Every other operation runs on the main thread only, and the program calls
//   it only from there (menu commands, dialog handlers, timers, or through
//   runFunctionFromMainThread).
// - Operations marked "Mac only" exist only in the Mac layer; shared code
//   calls them only in the Mac build, and other platforms define nothing for
//   them.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

// ---- application and events -------------------------------------------------

// Key codes of checkKeyDown (the Windows layer maps them to Control, Shift
// and Alt).
constexpr int kKeyCommand = 55;
constexpr int kKeyShift = 56;
constexpr int kKeyOption = 58;

// Whether the key is held down now.  Shift held when a menu command runs
// skips the command's dialog.
bool checkKeyDown(int keyCode);

// The predicate of runInternalEventLoop: called after each dispatched event
// with the custom event when it was one (null for any other event); true
// ends the loop.
using EventLoopPredicate = bool (*)(const CustomEvent* event);

// With a predicate: dispatches every event (custom events through
// handleCustomEvent) until the predicate returns true; without: dispatches
// events until none arrives within timeoutMs.  While the in-modal-loop flag
// is set nothing is dispatched; a cancel key only sets the interrupt flag.
void runInternalEventLoop(EventLoopPredicate predicate, int timeoutMs);
// Returns after the next mouse click or key press.
void waitForMouseOrKey();
// Calls sound (when given) and, when the program is not the frontmost
// application, draws the user's attention (urgent: insistently).  Returns 0.
int notify(bool urgent, void (*sound)());
// The event-check timer fired: while output is paused, dispatches events
// until output is resumed; clears the timer's flag.
void doOutputEvents();
// With the in-modal-loop flag set: drains pending events, noting only cancel
// keys (which set the interrupt flag); returns the interrupt flag.
bool modalAbortRequested();

// createCustomEvent and getCustomEventParam belong to the library's own event
// queue (zek/thread/command_thread.h), which every platform shares.  Called
// on any thread after an event was posted to that queue or the queue closed:
// a platform whose loop waits on its own messages wakes it (the headless
// loop waits on the queue itself and does nothing).
void wakeEventLoop();

// The bodies of the library's alert and yes/no query (zek/io/user_activity.h)
// on the main thread.  The alert returns the 1-based button pressed (0: it
// could not be shown); the query 1 for Yes, 0 for No, -1 when it could not
// be asked.
int platformStandardAlert(int type, const char* message, const char* explanation, const char* title,
                          const char* button1, const char* button2, const char* button3, int defaultButton,
                          int cancelButton);
int platformQueryAlert(bool defaultYes, const char* text);

// Mac only.
void installAppleEventHandlers();
void removeAppleEventHandlers();
int registerAppInLaunchServices();
int initMacOSEventHandling();
void setAppSignature(uint32_t code);
uint32_t getAppSignature();
void drainPrimaryAutoreleasePool();
void convertBigEndianArrayToShort(int16_t* values, int count);

// ---- windows ------------------------------------------------------------------

// Window class bit of createWindow: a floating utility window.
constexpr uint32_t kWindowClassFloating = 4;

// A document-kind window (floating with kWindowClassFloating) with the title
// and the record attached; null without a record or when it cannot be made.
// On the command thread the title is set through kind 11.
WindowRef createWindow(const char* title, uint32_t windowClass, int left, int top, int width, int height,
                       WindowInfo* info);
// fw 13.  Frees the window's WindowInfo and disposes the window; returns
// null for the caller to store.
WindowRef destroyWindow(WindowRef window);
void showWindow(WindowRef window);        // fw 8
void hideWindow(WindowRef window);        // fw 9
void showWindowInFront(WindowRef window); // fw 8 then 10
void selectWindow(WindowRef window);      // fw 10: to the front and activated
// fw 11.  At most 255 characters of the title are used.
void setWindowTitle(WindowRef window, const char* title);
// The front non-floating window of the program, or null.
WindowRef getFrontWindow();
// The next document window behind window, or null.
WindowRef getNextWindow(WindowRef window);
// Closes a window by its kind (an editor window with its save query "before
// quitting" or "before closing", the Find dialog, the window the program
// waits on); other kinds: nothing.  0 or a code.
int closeStandardWindow(WindowRef window, bool quitting);
void moveWindow(WindowRef window, int left, int top);
void sizeWindow(WindowRef window, int width, int height, bool redraw);
// Sizes and moves the window to rect, calls the resize function of editor and
// Find windows, redraws, and clears the zoom flags 0x200 and 0x400.
void relocateWindow(WindowRef window, GRect rect);
// Relocates a document's window to rect and forgets the location stored in
// the document's file.
int moveDocWnToDefaultLoc(DocInfo* doc, GRect rect);
GRect getCurrentWindowRect(WindowRef window); // content rectangle
GRect getWindowBounds(WindowRef window);      // frame included
GRect getClientAreaRect(WindowRef window);    // local content rectangle
// Border widths of the window; null: the defaults measured at start-up.
WindowMetrics getWindowMetrics(WindowRef window);
// Measures the default border widths once: 0, or 1.
int setDefaultWindowMetrics();
// The area for windows on the screen that shows most of window (null: the
// main screen), less the window borders when asked.
GRect getMaxWindowRect(WindowRef window, bool lessBorders);
GPoint globalPointToLocal(WindowRef window, GPoint point);
// Inclusive on all four sides.
bool isPointInRect(GPoint point, GRect rect);
// Deletes the saved location of the window kind (that of window when kind is
// 0) and clears the window's location flags 0x40 to 0x400.
void forgetWindowLoc(WindowRef window, uint32_t kind);
void setWindowUserData(WindowRef window, WindowInfo* info);
WindowInfo* getWindowUserData(WindowRef window);
void setCtlUserData(ControlRef control, void* data);
void* getCtlUserData(ControlRef control);
// A "Stop" push button whose click runs the Stop action (ends a wait for a
// window close, stops paused output, else sets the interrupt flag).
ControlRef addStopButtonToWindow(WindowRef window, int left, int top, int width, int height);
// Pushes pending drawing to the screen; nothing on the command thread.
void flushWindowContents(WindowRef window);
// Zooms the front window to its ideal size (vertical only, or full) and back.
void doZoomFrontWindow(bool fullZoom);
void setScrollbarRange(ControlRef control, int minimum, int maximum); // fw 21
void setScrollbarValue(ControlRef control, int value);                // fw 20
int getUpDownValue(ControlRef control);
void getUpDownRange(ControlRef control, int* minimum, int* maximum);
void setUpDownValue(ControlRef control, int value);                // fw 20
void setUpDownRange(ControlRef control, int minimum, int maximum); // fw 21

// Mac only.
ControlRef getWindowControlRef(WindowRef window, uint32_t signature, int id);
void addProxyAliasToWindow(DocInfo* doc, WindowRef window);

// Storage of the saved window locations: the ten-byte records of
// window_records.h under their key (window kind + 255).  Read fills record
// and returns 0, or 1 when there is none; write and delete return 0 or 1.
int readSavedWindowLocRecord(int key, unsigned char record[10]);
int writeSavedWindowLocRecord(int key, const unsigned char record[10]);
int deleteSavedWindowLocRecord(int key);

// ---- controls of windows ------------------------------------------------------

// A push button in a window (the control id is the command it sends).
ControlRef createPushButton(const char* title, int left, int top, int width, int height, int controlId,
                            WindowRef window);
void setButtonTitle(ControlRef button, const char* title);
void enableCtl(ControlRef control, bool enable);
void forceControlRedraw(ControlRef control);
// The button that answers the Return key.
void setWindowDefaultButton(WindowRef window, ControlRef button);
GRect getControlBounds(ControlRef control); // window coordinates

// ---- main window and command line ---------------------------------------------

struct MainWindowCallbacks {
    int (*idealWidth)(WindowRef window); // width the window zooms to
    void (*draw)(WindowRef window);      // redraws the output pane
};

// Creates the main window (output pane with scroll bar, command area with
// the command line, its history arrows and the buttons Execute, Clear,
// Delete, Pause and Stop, data-file area), installs the output font, limits
// the output line length to what the window shows and restores the saved
// location of window kind 1 (or the default one).  0 or a code.
int createMainWindowNative(const MainWindowCallbacks* callbacks);
// Makes the plain and bold output styles and measures the line height and
// character width: 0, or 1.
int installOutputFont_Native();
// Redraws the data-file name area.
void drawDatafileArea();
// At exit: saves the main window's location when it was moved or resized,
// then the command history.  0 or a code.
int saveMainWindowSettings(const char* historyFileName);
void enableCmdLineArrowsCtl(bool enable);
// Replaces the command-line text and its selection.
void setCmdLineText(const char* text, int selectionStart, int selectionEnd);
// Removes every item of a combo box (the command-line history list).
void clearComboBox(ControlRef comboBox);
// The command-area controls (kind 7): enables them by the flag mask.
void enableCmdAreaItems(bool mainWindowInFront, uint32_t mask);

// Windows only: the Edit menu's rows that act on the command line while the
// main window is in front.
enum class CmdLineEdit { Undo, Cut, Copy, Paste, Clear, SelectAll };
// Whether the row can act now: Undo when the line can undo, Cut, Copy and
// Clear when text is selected in it, Paste when the clipboard holds text,
// Select All when the line holds text.
bool canEditCmdLine(CmdLineEdit action);
// Acts when it can: 0, or 1 when it cannot.
int editCmdLine(CmdLineEdit action);

// Mac only.
void drawQuartzOutputText(const char* text, int length, void* context, double x, double y, bool bold,
                          const void* substitutions, int substitutionCount);

// ---- cursors, sound, clipboard, help ------------------------------------------

void showStandardCursor(); // fw 24: the arrow
void showIBeamCursor();    // the text cursor
void setCursorNative(CursorRef cursor);
// The system's wait cursor, unless a long operation's animated cursor is in
// charge (fw 23).
void showWaitingCursor();
// The resize cursor (over a window's size box).
void showResizeCursor();
// The cursor the control under the mouse asks for, or null.
CursorRef cursorOfControlUnderMouse(WindowRef window);
// The mouse position in screen coordinates, and where it is.
GPoint getGlobalMousePosition();
// The cursor of frame index (0 to 5) of set (1 or 2); null when not loaded.
CursorRef loadAnimatedCursorFrame(int set, int frame);
// The next step of the system's animated wait cursor.
void stepSystemWaitCursor();
// Installs a repeating main-loop timer; removeTimer stops it.
TimerRef installTimer(void (*fxn)(void* data), int firstDelayMs, int intervalMs, void* data);
void removeTimer(TimerRef timer);

void preflightCocoaSound(const char* name);
// Plays a named system sound; the system beep when it is not found.
void playCocoaSound(const char* name);
void setClipboardToString(const char* text);
// "Check for Updates...": the platform's software updater looks for a newer
// version with its own windows; nothing where there is none.  Returns 0.
int doCheckForUpdatesCmd();
int registerHelp(const char* helpBookName);
void showHelpTopic(const char* anchor);

// Mac only.
CursorRef createNSCursor(const char* imageName, int hotSpotX, int hotSpotY);
void setCocoaCursor(CursorRef cursor);

// ---- the shared code over these (zek/gui) --------------------------------------

// Top-left corner that centres a box in window (null: the largest window area
// of the main screen), moved down by verticalOffset.
GPoint centerBoxInWindow(int width, int height, int verticalOffset, WindowRef window);
// Measures the default window metrics and starts the platform's event
// handling: 0, or 1 when either fails.
int zek_initializeGUI();
// The platform part of zek_initializeGUI: installs its event handling.
int installPlatformEventHandling();
