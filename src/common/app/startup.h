// Program start-up and shut-down: the early allocations, the two start-up
// phases, the start-up file and the one orderly exit.
#pragma once

// Exit statuses used throughout the program.
enum ExitStatus {
    kExitNormal = 0,
    kExitNoInput = 1, // expected input never came
    kExitReserved = 4,
    kExitStartupFailure = 8,
    kExitByUser = 16,   // an executed file was stopped by the user (-n)
    kExitByErrors = 32, // an executed file stopped on an error (-n)
    kExitBadOptions = 64,
    kExitImmediate = 128, // quit at once without clean-up; exit status 0
};

extern bool doingIniFile;

void prelimAllocations();
void beginStartup();
void finishStartup();
// Executes ~/.vornrc when it exists; returns that file's command-loop result
// (0 when there is none).
int doIniFile();
// The same for the start-up file at path (the Windows program's is
// "VORN.INI" in the documents folder).
int doIniFileAt(const char* path);
// Runs the file named on the command line (after the start-up file): a name
// that names no file is error 102, and under -n, whose commands that file
// held, the program ends with status 32.
void executeCommandLineFile();
[[noreturn]] void exitVorn(int status);
// A step of the graphical program's own at the start of exitVorn's clean-up
// (every status that cleans up), given the status: it keeps what the user's
// next run takes over (window places, history, settings).  Null: none.
void setExitCleanupHook(void (*hook)(int status));
// Ends the program for a request to end it that was deferred (SIGTERM or
// SIGHUP during an outside program's run): the clean-up of exitVorn, then
// the signal's own ending, so that whoever sent it sees the program end by
// it.
[[noreturn]] void exitVornOnSignal(int sig);
// Flushes every auxiliary output file of the program.
void flushAppFiles();

// Whether the processor has SSSE3 (queried once at start-up).
bool processorHasSSSE3();

// The start-up sequence of the console program; returns only through exitVorn.
[[noreturn]] void runConsoleProgram(int argc, char** argv);
