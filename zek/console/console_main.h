// Console program entry support: the command-line options, the usage text,
// the console session set-up (geometry, Ctrl-C, line-editor history) and the
// console's part of the exit.
#pragma once

// What the command line asked for.  Parsing fills it; start-up acts on it.
struct ConsoleOptions {
    bool logFromStartup;       // -L
    char startupLogName[1024]; // -L's argument
    bool replaceLog;           // -r
    bool appendLog;            // -a
    int outputWidth;           // -w, clamped to 100..254; 0 when not given
    bool lockingSuppressed;    // -f
    bool noninteractive;       // -n
    bool unbuffered;           // -u
    char execFile[1024];       // the first argument that is not an option
};
extern ConsoleOptions gConsoleOptions;

// The program's identity as the console shows it (set by the program).
struct ConsoleIdentity {
    const char* appName;  // "VORN"
    const char* version;  // version text
    const char* platform; // platform name of the banner
};
void setConsoleIdentity(const ConsoleIdentity& identity);

// 0 on success, 1 for a bad option or a conflict; -h and -V exit from inside.
int parseCommandLine(int argc, char** argv);
void showUsage(const char* programPath);
// Formats into 256 bytes (longer texts are cut to 254 characters and a
// newline) and writes to standard error.
int consolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Geometry, the Ctrl-C handler, -u, and the line-editor history.
void initConsoleSession();
// Sets the interrupt flag (Ctrl-C while a command runs).
void raiseUserInterrupt();
// Installs the SIGINT handler.
void installConsoleCtrlHandler();
// Installs the SIGTERM and SIGHUP handlers (a signal the program was started
// to ignore, as under nohup, stays ignored): see deferTermination.
void installTerminationHandlers();
// First thing at start-up: a standard descriptor (0, 1, 2) that is closed is
// opened on /dev/null, so that no file the program opens later takes its
// number and receives console text; SIGXFSZ and SIGPIPE are ignored, so that
// a file-size limit or a closed output pipe makes writes fail with an error
// that is reported (and the program ends in order) instead of killing it.
void prepareStandardDescriptors();

// 0 and the history file path (".vornhistory" in HOME; on Windows in the
// documents folder), or 1 when that folder is unknown.
int getHistoryFilePath(char* buffer, int size);

// The console's last steps before exit: flush standard output, save the
// line-editor history, restore the terminal.
void finishConsoleSession();
