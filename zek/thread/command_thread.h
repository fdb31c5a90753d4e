// Running a command's computation, and reaching the main thread from it.
//
// The console program has no separate command thread: every command runs on
// the one thread that reads the commands.  The run operations therefore call
// their function directly, keeping only the nesting count and the count of
// runs that began while command output was active, and nothing is ever sent
// between threads.  The interface is the one the graphical builds share, so
// that callers are written once.
#pragma once

#include <cstdint>

// A function run by runSecondaryThread: takes one pointer, returns a result.
using SecondaryThreadFxn = int32_t (*)(void* arg);
// A function run on the main thread: no argument, returns a result.
using MainThreadFxn = int32_t (*)();

// Runs fxn(arg) for a command and returns its result.  Calls nest: a run
// started from inside another one simply raises the nesting count.
int32_t runSecondaryThread(SecondaryThreadFxn fxn, void* arg);
// The same with command output marked active around it (setOutputActive),
// for commands that print long results so that their output can be paused.
int32_t runOutputThread(SecondaryThreadFxn fxn, void* arg);

// True when the caller runs on a command thread; always false here.
bool inSecondaryThread();
// True while a command thread is alive; always false here.
bool isSecondaryThreadActive();
// True while a run that began with command output active is under way.
bool threadedOutputInProgress();
// Nesting depth of the run operations (0 when none is under way).
int32_t secondaryThreadDepth();

// Runs fxn on the main thread and returns its result: the caller is always
// on the main thread here, so it is called directly.
int32_t runFunctionFromMainThread(MainThreadFxn fxn);
// Releases a command thread that waits for a reply; without a command thread
// (always, here) it does nothing.
void unblockSecondaryThread(int32_t value);

// ---------------------------------------------------------------------------
// The graphical builds: a real command thread and the custom events that
// carry its requests to the main thread.
//
// The console never installs a host, so everything above keeps its direct
// form there.  A graphical program installs its host once at start-up, on
// the thread that becomes the main thread; from then on a first-level run
// starts a command thread and the main thread stays in the host's inner
// event loop until the command thread's end event (kind 1) arrives.  Code on
// the command thread reaches the main thread through custom events on the
// library's own queue: sendCustomEventToMainThread posts one and, when told
// to wait, blocks until the main thread replies (unblockSecondaryThread).
//
// Shutting down closes the main queue: from then on every event posted to it
// is dropped (freed at once), a sender that would wait gets 0 without
// waiting, a sender already waiting is released with 0, and the events still
// queued are freed unread.  The run that is under way ends its inner loop and
// waits for the command thread to return.

// The event class of the library's events, 'ZEKC'.
constexpr uint32_t kCustomEventClass = 0x5A454B43;
// The two kinds every platform knows: the command thread's end and a reply.
constexpr uint32_t kEventCommandThreadDone = 1;
constexpr uint32_t kEventReply = 2;

// A custom event: a kind and at most one parameter, a copy of the sender's
// record.
struct CustomEvent {
    uint32_t eventClass; // kCustomEventClass
    uint32_t kind;
    uint32_t size;       // bytes of the parameter (0 with none)
    bool hasParam;       // false for an event made without a record
    unsigned char* data; // the copy (size bytes), or null
    CustomEvent* next;   // link in a queue
};

// An event of the kind with a copy of size bytes of data (none when data is
// null); null when memory runs out.
CustomEvent* createCustomEvent(uint32_t kind, uint32_t size, const void* data);
// Frees the event (null accepted); returns null.
CustomEvent* destroyCustomEvent(CustomEvent* event);
// Copies the event's parameter into buffer when it has one of exactly size
// bytes: 0; otherwise non-zero and the buffer is untouched.
int getCustomEventParam(const CustomEvent* event, void* buffer, uint32_t size);
// True for an event of class 'ZEKC' and kind 1.
bool isTerminationMessage(const CustomEvent* event);

struct CommandThreadHost {
    // Runs the main thread's inner event loop (the platform's
    // runInternalEventLoop) until predicate returns true for a dispatched
    // event; the loop also calls the predicate with null at least every 50 ms
    // while no event arrives.
    void (*runInnerEventLoop)(bool (*predicate)(const CustomEvent* event));
    // Wakes the inner loop after an event was posted to the main queue or the
    // queue was closed; null when the loop waits on the queue itself
    // (takeMainThreadEvent).
    void (*wakeMainThread)();
};
// Installs the host (a copy is kept) and records the calling thread as the
// main thread; a null host returns to the direct form.  Only while no run is
// under way.  Installing also opens the main queue.
void setCommandThreadHost(const CommandThreadHost* host);
bool haveCommandThreadHost();
// True on the thread recorded as the main thread.
bool inMainThread();

// Posts a custom event of the kind with a copy of the record to the main
// queue and, with wait, blocks until the reply and returns its value;
// without wait returns 0 at once.  On the main thread (or without a host)
// nothing is posted and 0 is returned: callers act directly there.  When the
// event cannot be made or the queue is closed nothing is posted and 0 is
// returned without waiting.
int32_t sendCustomEventToMainThread(uint32_t kind, uint32_t size, const void* record, bool wait);
// Hands an event to the main queue (the queue owns it from then on); false
// when it was dropped because the queue is closed.
bool postEventToMainThread(CustomEvent* event);
// The next event of the main queue, waiting up to timeoutMs (-1: until one
// arrives or the queue closes, 0: not at all); null when none.  The caller
// owns the event.
CustomEvent* takeMainThreadEvent(int timeoutMs);
// Number of events waiting in the main queue.
int mainThreadEventCount();

// Shutting down: closes the main queue (see above).  Returns the number of
// queued events freed unread.
int closeMainEventQueue();
bool mainEventQueueClosed();
// Opens the queue again (a new session of the same process: tests).
void reopenMainEventQueue();
// Blocks until no command thread is alive (the thread has returned and been
// joined).  For the shut-down path, after the queue was closed.
void waitForCommandThreadEnd();
