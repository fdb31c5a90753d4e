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
