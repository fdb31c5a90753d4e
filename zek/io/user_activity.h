// The program's user-interaction states (menu, default, busy and
// long-operation modes), the user-interrupt flag that long loops poll, and
// the two ways of asking the user outside the output text: the standard
// alert and the yes/no query.  The front end (the console here) supplies the
// bodies of the alert and the query; the rules around them live here.
#pragma once

#include <atomic>

// The user-interrupt flag: set by Ctrl-C (a signal handler) and read by long
// loops on any thread.
extern std::atomic<int> gAborted_;

int inMenuMode();
int setMenuMode(int flag);
int inDefaultMode();
int setDefaultMode(int flag);
int quitInProgress();
int showingAlert();

int setLongOperationStatus(int status);
int getLongOperationStatus();

// Busy mode is on while commands run.  Entering it clears the interrupt
// flag, except for an interrupt that came while the program was idle.
void setBusyMode(int flag);
int inBusyMode();
// An interrupt while no command loop runs (during start-up): it is kept and
// raised when busy mode is next entered, so that it stops what runs first.
// Safe in a signal handler.
void noteIdleInterrupt();

int getAbortedStatus();
// Sets the interrupt flag and returns the previous value; also forgets that
// the user confirmed stopping.
int setAbortedStatus(int value);

// Called by long loops that see the interrupt flag: true when the operation
// should stop.  Inside a long operation the user is asked once.
bool confirmAbortRequest();

// A request to end the program (SIGTERM, SIGHUP) that comes while work runs
// that must be undone first (an outside program running in a process group
// of its own, which would be left running, and its temporary folder): the
// holders of that work defer the ending.  The request then stops the work
// as a confirmed Ctrl-C does, and the command loop ends the program once the
// command is over.  Holds nest.
void deferTermination(bool hold);
// Whether a holder defers the ending now.  Safe in a signal handler.
bool terminationDeferred();
// Records a deferred request for signal sig and raises the interrupt flag as
// a stop already confirmed (no question is asked).  Safe in a signal handler.
void noteTerminationRequest(int sig);
// The signal of a deferred request, or 0.
int pendingTermination();

enum AlertType { kAlertStop = 0, kAlertNote = 1, kAlertCaution = 2, kAlertChoice = 3 };

// Shows an alert and returns the number (1, 2 or 3) of the button pressed.
// A null button title omits the button; a second title "DummyCancel" gives a
// cancel button that is not shown.  When the alert cannot be shown the
// answer is the cancel button (or, without one, the last button): a failure
// to ask must never choose an action such as "Replace".
int myStandardAlert(int type, const char* message, const char* explanation, const char* title,
                    const char* button1, const char* button2, const char* button3, int defaultButton,
                    int cancelButton);

// Asks a yes/no question (formatted into 1024 bytes); true for Yes.  A
// question that cannot be asked answers No.
bool userQuery(bool defaultYes, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool userQueryAlert(bool defaultYes, const char* text);

// Asks to quit; true when quitting was allowed (quit-in-progress is then set).
bool doQuit(int flag);

// Ends the program with an exit status through the program's orderly exit
// (installed at start-up; until then the process simply exits).
[[noreturn]] void exitFromApp(int status);
void setExitFromAppFxn(void (*fxn)(int status));

// Front-end bodies.  The console installs them at start-up; without them an
// alert cannot be shown and answers as documented above.
struct UserActivityFrontEnd {
    // Returns the 1-based button number, or 0 when the alert could not be shown.
    int (*standardAlert)(int type, const char* message, const char* explanation, const char* title,
                         const char* button1, const char* button2, const char* button3, int defaultButton,
                         int cancelButton);
    // Returns 1 for yes, 0 for no, -1 when the question could not be asked.
    int (*queryAlert)(bool defaultYes, const char* text);
    // Decides whether the program may quit now (asks about unsaved work).
    bool (*okToQuit)(int flag);
    // Busy mode changed (command-area controls, cursor).
    void (*busyChanged)(bool busy);
};
void setUserActivityFrontEnd(const UserActivityFrontEnd& frontEnd);
