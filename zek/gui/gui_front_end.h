// The graphical front end: fills the library's front-end table, the output,
// log and display hooks and the command-thread host with the graphical
// layer's bodies, so that commands run on the command thread, their output
// lands in the display buffer, and every question, redraw and pause reaches
// the main thread as a custom event.  Also the orderly end of the bridge.
#pragma once

#include <cstdio>

// What the program supplies beside the graphical layer (each may be null).
struct GuiProgramHooks {
    const char* (*prompt)();                          // the command prompt
    void (*writeLogBanner)(FILE* log, int appending); // the banner of a new log
    void (*flushAppFiles)();                          // the program's output files
    int (*commandDialog)(int optionListId);           // a command's dialog in menu mode (FrontEnd)
};

// Installs everything (once, on the thread that becomes the main thread):
// the display buffer's ring must exist (zek_initializeOutputBuffer).
void installGuiFrontEnd(const GuiProgramHooks& program);
// Removes the host and the hooks again (tests).
void removeGuiFrontEnd();

// The front-end bodies, usable on either thread.
int guiQueryAlert(bool defaultYes, const char* text);
int guiStandardAlert(int type, const char* message, const char* explanation, const char* title,
                     const char* button1, const char* button2, const char* button3, int defaultButton,
                     int cancelButton);
void guiLineSink(const char* line);

// Shutting down (main thread): sets the interrupt flag when a command thread
// is alive, closes the main event queue (every event posted from now on is
// dropped, waiting senders are released) and waits until the command thread
// has returned.  Returns the number of queued events that were dropped.
int zek_shutdownEventBridge();
