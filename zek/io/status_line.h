// The status line: one line of text telling what the program is doing
// ("Closing file(s)...", a search's progress, "\tReady for command" when
// idle).  Code anywhere sets it with a formatted text, or pushes a temporary
// text and pops back to the previous one.  Setting only stores the text and
// marks it for redrawing, so a busy loop may set it on every iteration; the
// text is drawn by a timer, at most ten times a second.  The console has no
// status line to draw, so the text is kept (getCurrentStatusString) and the
// redraw mark is cleared by drawStatusText.
//
// Two timers drive live displays: the 100 ms event-check timer, and the
// optional search-status timer whose flag the searches poll to decide when
// to print a status report.  Timer functions run on the timer thread; they
// touch only atomic flags.
#pragma once

constexpr int kStatusTextSize = 256;  // buffer bytes: at most 255 characters
constexpr int kStatusStackSize = 512; // bytes of the ring that holds pushed texts
constexpr int kEventCheckIntervalMs = 100;

// Allocates the text buffer and the stack: 0, or 1 when either fails.
int zek_initializeStatusLine();
// Removes the timers and frees the buffer and the stack.
void zek_closeStatusLine();

// Formats the status text (cut to 255 characters) and marks it for redrawing;
// nothing before initialisation or with a null format.
void setStatusText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empties the text and marks it for redrawing.
void clearStatusText();
// Pushes the current text on the stack; with a format, then sets the text as
// setStatusText does.  With draw, draws at once.  Returns 1.  The stack drops
// its oldest texts when full.
int pushStatusText(bool draw, const char* format, ...) __attribute__((format(printf, 2, 3)));
// 0 when the stack is empty (the text is unchanged); otherwise pops the last
// pushed text, makes it the current text when it differs (marking it for
// redrawing), and returns 1.
int popStatusText();
// The current text ("" before initialisation).  The pointer is valid until
// the next change; threads that draw use copyStatusText.
const char* getCurrentStatusString();
// Copies the whole current text into out (size bytes, terminated).
void copyStatusText(char* out, int size);
// Whether the text changed since it was last drawn.
bool statusTextNeedsRedraw();
// Draws the status line (where there is one) and clears the redraw mark.
void drawStatusText();
// The platform's drawing of the status line, called by drawStatusText on
// whichever thread draws (the timer's, the command thread): it copies the
// text with copyStatusText where it draws it.  Null (the console): nothing
// is drawn.
using StatusLineDrawer = void (*)();
void setStatusLineDrawer(StatusLineDrawer drawer);

// The event-check timer: every 100 ms sets the event-check flag and draws a
// changed status text.
void installEventCheckTimer();
void removeEventCheckTimer();
void handleEventCheckTimer();
bool eventCheckFlag();
void clearEventCheckFlag();

// Removes the search-status timer; with seconds > 0 installs a new one that
// fires every seconds.  Clears the search-status flag.
void setDStatusTimer(int seconds);
// The search-status timer's action: sets the search-status flag.
void handleDstatusTimer();
// The search-status flag: a status report is due.  Cleared by the report.
bool dStatusDue();
void clearDStatusDue();
