// Running shell commands: the `!` and `rm` commands, and the external
// programs the analyses start.  Every command goes through one runner that
// starts "/bin/sh -c" in a process group of its own, copies every line the
// command writes (standard output and error) into the program's output, lets
// the user stop it with the interrupt flag, and reports a non-zero exit.
//
// Pathnames never reach the shell unquoted: the runner quotes the current
// directory and the output file it adds, and the rm and directory-removal
// workers quote their path, so a name with blanks, quotes or ";" names one
// file and runs nothing else.
#pragma once

#include <cstdint>

struct ResizText;

// The run record handed to execCmdProc.
struct CmdProcInfo {
    const char* command; // the complete shell command text
    int32_t exitStatus;  // written by the runner: the exit code; 128 + the signal
                         // number for a child killed by a signal; 255 when it
                         // could not be collected
};

// Result codes of the runner.
enum { kShellRan = 0, kShellFailed = 1, kShellAborted = 2 };

// Runs command in a new shell.  name (null: the command's first word) is
// used in messages.  changeDir prefixes "cd <current directory> && ";
// showOutput shows standard output and error; otherwise outputFile (when
// given) receives standard output and only errors are shown, or standard
// output is discarded.  prefix replaces the output line prefix while the
// command runs (null: none).  Returns kShellRan whatever the exit status,
// kShellFailed when the command could not be run, kShellAborted when the
// user stopped it.  *exitStatus (when given) receives the exit status, 0
// when the command did not run.
int runCommandInNewShell(const char* command, const char* name, bool changeDir, bool showOutput,
                         const char* outputFile, const char* prefix, int* exitStatus);

// The runner itself: starts the shell and copies its output until it ends.
int execCmdProc(CmdProcInfo* info);

// A program to run by runChildProcess.
struct ChildProcess {
    char* const* argv;   // the program (looked up on PATH when it has no '/') and its
                         // arguments, ending with a null pointer
    const char* folder;  // the child's working folder; null: the current one
    int stdoutFd;        // the child's standard output; -1: copied into the output
                         // with its standard error
    bool killGroupAtEnd; // after the child ends, kill what it left running in its group
};

// Failures of runChildProcess before the child runs (no message printed).
enum { kChildPipeFailed = 3, kChildForkFailed = 4 };

// Runs child in a process group of its own with standard input from
// /dev/null, copies every line of its standard error (and of its standard
// output unless redirected) into the output, and lets the user stop it with
// the interrupt flag.  Returns kShellRan when it ended (*exitStatus: its exit
// status, 128 + the signal when killed, 127 when it could not be started),
// kShellAborted when the user stopped it, or a failure code above.
int runChildProcess(const ChildProcess& child, int32_t* exitStatus);

// Prints the runners' message for a stopped command or a non-zero exit
// status; name is the command's name in the message.
void reportChildEnd(const char* name, int result, int32_t exitStatus);

// The worker of the `!` command: runs text in the current directory with
// its output shown and no line prefix.  An empty text runs nothing (0).
int runShellEscapeCommand(const char* text);

// The worker of the `rm` command: removes one file (a leading "~" is
// expanded to the home directory), showing only the shell's error text.
// With exitStatus, the exit status of rm is stored there.
int runRmCommand(const char* path, int* exitStatus = nullptr);

// Removes a directory and everything in it; the runner's result.
int removeDirectory(const char* path);

// Runs command with the program's own terminal as its standard input,
// output and error (for an interactive program such as a text editor).
// Returns its exit status (128 + signal number when killed), or -1 when it
// could not be started.
int runCommandOnConsole(const char* command);

// Appends word quoted for the POSIX shell: enclosed in single quotes, each
// embedded single quote written as '\''.  0, or the text's sticky error.
int appendShellQuoted(ResizText* text, const char* word);
