// The embedded Python 3 interpreter.
//
// Python code reaches the program through a built-in module named after the
// program (setPythonModuleName) whose functions run command text, print
// through the output layer, read a few values of the program's data and build
// command text piecewise:
//
//   cmd(text)    runs text as commands; RuntimeError "Error in Python script"
//                when the command loop ends with a non-zero result
//   get(name)    a value of the program (case-insensitive name), or None
//   var(name)    the same as get
//   out(text)    writes text through the output layer
//   begin()      starts a new collected command text
//   add(text)    appends to the collected command text
//   end(flag)    hands the collected text on (flag 0: run it as commands;
//                non-zero: open it in an editor document where the program
//                has one, else run it) and frees it; None on success, else
//                "Aborted" (loop result 2) or "Terminated due to error"
//
// sys.stdout and sys.stderr are replaced by catchers that write through the
// output layer with the line prefixes "[python] " and "[python-error] ";
// sys.stdin is None.
//
// The interpreter starts on first use (startPython) and is shut down by
// finalizePython at exit.  It runs on the thread that runs the commands, one
// thread at a time; it installs no signal handlers of its own, so Ctrl-C stays
// the program's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct ResizText;

// A value handed to Python by get/var.
struct PythonVarValue {
    enum Kind { kNone = 0, kInteger = 1, kStringList = 2 };
    Kind kind = kNone;
    long integer = 0;                 // kInteger
    std::vector<std::string> strings; // kStringList; bytes decoded as UTF-8
};

// The program's side of the module functions.  Every pointer may be null.
struct PythonHooks {
    // Runs text as commands through the command loop; returns the loop result
    // (0 go on, 1 error, 2 aborted by the user, -1 cancelled).  Null: cmd and
    // end report an error.
    int (*executeCommandText)(ResizText* text);
    // Fills *value for name (the name as Python gave it): 0 when the name is
    // known (value->kind kNone gives None), non-zero when it is unknown.
    int (*getVariable)(const char* name, PythonVarValue* value);
    // Opens a new editor document holding text; returns 0, or a loop result.
    // Null (the console): end(1) runs the text as end(0) does.
    int (*openEditorDocument)(const ResizText* text);
    // The command prompt that cmd echoes before the text ("" when null).
    const char* (*promptText)();
};

void setPythonHooks(const PythonHooks& hooks);

// The module name (copied, at most 31 characters); null clears it.  Must be
// set before the first start; a change after the start has no effect on the
// running interpreter.
void setPythonModuleName(const char* name);
// The module name, or null.
const char* getPythonModuleName();

// True once the interpreter has started and its start-up script succeeded.
bool pythonIsInitialized();
// True while a PYTHON block's script runs.
bool executingPythonBlock();
// True while any Python code runs (a script, a block or a module function).
bool pythonCodeRunning();

// Starts the interpreter when it has not started yet: 0, or 1 after an error
// was reported (no module name; the interpreter or the module could not be
// made; the start-up script failed, in which case the next call tries again).
int startPython();

// Passes Ctrl-C on to running Python code as KeyboardInterrupt (raised in
// the script at its next step); safe in a signal handler.  Returns whether a
// program command that the script started is running now (the caller then
// interrupts that command as well).  Nothing happens, and false is returned,
// while no Python code runs.
bool interruptPython();

// Namespaces: code started at the top (the prompt, a command file, a PYTHON
// block) runs in __main__, whose names persist between runs; code started
// while other Python code runs (a script running a script through the
// program) runs in a fresh namespace of its own, so that it cannot overwrite
// its caller's names.

// Runs text (NUL-terminated, UTF-8) as the main script (in the namespace
// described above).  block marks a PYTHON block's
// script (executingPythonBlock).  Returns 0, or 1 when the script raised an
// exception: its traceback is printed through sys.stderr and the exception
// cleared.  SystemExit ends the script only: 0 for code None or 0, else 1.
int runPythonText(const char* text, bool block);
// Runs an open file as the main script; path names it in tracebacks and is
// __file__ while it runs.  Results as runPythonText.  The file is not closed.
int runPythonFile(FILE* file, const char* path);

// Sets a RuntimeError with text as the pending exception of the running
// Python code; does nothing while no Python code runs.
void raisePythonException(const char* text);

// Frees the collected command text (begin/add) when no Python code is
// running any more.
void releaseGeneratedText();

// Shuts the interpreter down when it was started, clears the started flag and
// the module name, and frees the collected command text.  While Python code
// is still running (an exit from inside a module function) the interpreter is
// left as it is: finalizing under a running frame is not safe, and the
// process is about to end.
void finalizePython();
