// Progress records for long operations (searches, bootstraps, reading a large
// matrix, optimisations).  The computing code stores a value that grows
// towards a maximum and polls the result of setProgressValue or
// incrementProgressValue, which is kProgressStop once the user asked to stop.
// Several worker threads may advance one record after
// setProtectedProgressValue; the value is then updated atomically.
//
// The console shows a record as a text meter drawn by the front end, which
// installs its drawing function with setProgressDrawFxn.  The record calls it
// only on the thread that set the record up, when the shown value changes by
// at least a tenth of a percent (and until the meter has started, so that it
// can decide when to start), never from worker threads.
#pragma once

#include <pthread.h>

#include <cstdint>

// Flags of createProgressWindow and initProgress.
enum : int {
    kProgressNoStop = 0x10,  // no Stop button: a stop request is ignored (and cleared)
    kProgressShowNow = 0x20, // show at once
    kProgressLower = 0x80,   // place the window lower (graphical builds)
};

// Results of setProgressValue and incrementProgressValue.
enum { kProgressGoOn = 0, kProgressStop = 2 };

struct ProgData {
    const char* title;     // caller-owned, or null
    int value;             // accessed atomically (several threads may advance it)
    int maximum;           // 1 means an indeterminate bar
    int savedLongOpStatus; // the long-operation status to restore at the end
    bool stoppable;        // a stop request ends the operation
    bool isProtected;      // shared between threads (setProtectedProgressValue)
    int lastValueDrawn;    // the value last handed to the drawing function
    bool windowShown;      // the record is shown (the meter may be drawn)
    bool visible;          // the owner's visibility setting
    bool hidden;           // the owner hid the display
    bool hasBar;           // the display has a bar (meter)
    bool hasText;          // the display has a text control
    bool active;           // set up and not yet finished
    void* textControl;     // platform controls of the graphical builds (opaque)
    void* stopButton;
    // The console meter's state, kept by its drawing function.
    long startTime;        // calendar seconds when the record was set up
    bool started;          // the meter's title line has been written
    bool finished;         // the meter reached its maximum
    int lastPermilleDrawn; // tenths of a percent last drawn (-1: none)
    pthread_t owner;       // the thread that set the record up and draws it
};

// The front end's drawing function (the console meter).
using ProgressDrawFxn = void (*)(ProgData* record);
// Installs fxn (null: none); returns the previous one.
ProgressDrawFxn setProgressDrawFxn(ProgressDrawFxn fxn);

// A new record, set up and shown; null when it cannot be allocated.  The
// long-operation status becomes -1 (restored by finishProgress) and the
// interrupt flag is cleared.
ProgData* createProgressWindow(int maximum, int flags, const char* title);
// The same on a caller-owned record; with show false only the record is set
// up (nothing is drawn).  0, or 1 for a null record.
int initProgress(ProgData* record, int maximum, int flags, const char* title, bool show);
ProgData* allocProgData();                   // an empty record, or null
ProgData* deallocProgData(ProgData* record); // frees it (null accepted); returns null
void clearProgressData(ProgData* record);

// Stores (adds one to) the value; kProgressStop when the operation should
// stop: the interrupt flag is set and the record is stoppable.  A record
// without Stop clears the interrupt flag and answers kProgressGoOn.
int setProgressValue(ProgData* record, int value);
int incrementProgressValue(ProgData* record);
// Marks the record as shared between threads, before it is shared.
void setProtectedProgressValue(ProgData* record);

// Restarts the record: value 0, the new maximum, the new title when given,
// shown again.  Returns 0.
int resetProgressWindow(ProgData* record, int maximum, const char* title);
void resetMaxProgressValue(ProgData* record, int maximum);
void setNoProgress(ProgData* record); // value 0
// Ends the display and restores the long-operation status (once).
void finishProgress(ProgData* record);
// finishProgress, then frees the record; returns null.
ProgData* destroyProgressWindow(ProgData* record);
void hideProgressWindow(ProgData* record);
// Hands the current value to the drawing function now (owner thread only).
void drawProgressBarContents(ProgData* record);

int getProgressValue(const ProgData* record);          // 0 for null
int getMaxProgress(const ProgData* record);            // -1 for null
int getLastProgressValueDrawn(const ProgData* record); // -1 for null
const char* getProgressTitle(const ProgData* record);  // null for null
void setProgressWnVisibility(ProgData* record, bool visible);
void setProgressHasText(ProgData* record, bool flag);
void setProgressHasBar(ProgData* record, bool flag);
void setProgressTextControl(ProgData* record, void* control);
void* getProgressStopButton(const ProgData* record);
void setProgressStopButton(ProgData* record, void* button);
