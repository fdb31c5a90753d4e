// The log file: a copy of the program's output text in a file.
//
// Once logging is on, every finished output line is also written to the log
// (by the output engine, with the drawing codes translated).  The log stays
// open across commands until it is stopped, replaced by another log, closed
// after a write error, or the program ends.  The `Log` command handler (option
// parsing, dialog) lives with the commands and drives the functions below.
#pragma once

#include <cstdint>
#include <cstdio>

struct Stream;

constexpr int kLogPathSize = 1024;
constexpr int kLogFlushIntervalSeconds = 10;
constexpr const char* kBannerTitle = "V O R N"; // second line of the full banner

struct LogFile {
    Stream* stream;          // the open log, or null
    char name[kLogPathSize]; // log pathname (start-up default "vorn.log")
    char* prevName;          // expanded name current when a Log command began (owned by the command)
    int64_t nextFlushTime;   // seconds since the epoch
    bool start;              // `start` option
    bool flushLog;           // `flushLog` setting: flush after every line (factory no)
    bool outputSoFar;        // seed a new log with the display buffer
    bool replace;            // `replace` option
    bool lastAppend;         // the log now open was opened for appending
    bool savedFlushLog;      // `flushLog` when the Log command began
    bool append;             // `append` option
    bool logging;            // lines are being written to the log
    bool fileGiven;          // this command named a file
    int writeError;          // errno of a failed log write (-1: none given); 0 while fine
    bool keepExisting;       // the Log command said replace=no: an existing file is never replaced unasked
};
extern LogFile logFile;
extern bool gLogStop;      // `stop` option of the Log command
extern bool gLogUserNamed; // the user named a log file; the default no longer follows the data file

// Opens the log with logFile.name and the current replace/append values,
// without asking (steps shared with the Log command): closes an open log with
// the "discontinued" message, opens the stream, writes the banner (unless the
// seeded display buffer already starts with it), copies the display buffer when
// withOutputSoFar, announces the log and switches logging on.  Returns 0, or the
// stream's failure code (after "\nLog file not opened.\n\n"), or 1 when copying
// the display buffer failed.
int openLogFile(bool withOutputSoFar);

// Logging off; "\nLogging of output to file \"%s\" discontinued.\n" unless quiet;
// the stream closed.  Returns the close result (0, or 1 after an I/O error was
// reported).  Does nothing but return 0 when no log is open.
int closeLogFile(bool quiet);

// Whether a log write failed since the last call (the failure is taken:
// the next call says false until another write fails).  A batch of commands
// that lost part of its log ends with an error.
bool takeLogWriteFailure();

// Flushes the log stream (when open) and sets the next flush time to now + 10 s.
void flushLogFile();
// After each logged line: flushes when `flushLog` is on or the next flush time
// has come.
void checkLogFlush();
// Apply function of the `flushLog` setting: when it was just turned on
// (previousValue false, now true), flushes at once.  Returns 0.
int doFlushParm(bool previousValue);

// Unless logging is on or the user named a log file, the log name becomes the
// current data file's name with its extension replaced by ".log" ("untitled.log"
// without a data file).  Called when a data block ends.
void setDefaultLogFileName();

// True while lines are being written to an open log.
bool loggingOutput();

// Writes one finished line (len bytes, ending in '\n') to the log and applies
// the flush rule.  Returns 0; when the write or a flush fails, logging is
// switched off and 1 is returned: the caller then closes the log with
// closeLogFile(false) once it is safe to print.
int writeLogLine(const char* line, int len);

// The Log command's decision step (typed command or accepted dialog), on the
// option values in logFile and gLogStop: stops, (re)opens or reports the
// unchanged state; an existing file is replaced in default mode and otherwise
// the user chooses Replace, Append or Cancel.  Frees logFile.prevName; the
// command frees its saved option values.  Returns 0, 1 (error, a file that
// could not be opened included) or 2 (cancelled by the user).
int finishLogCommandHandling();

// Hooks to parts of the program that other modules provide; null = the
// console build's behaviour noted at each.
struct LogHooks {
    // Writes the program banner with the date to the log file; the release
    // notes only when not appending.  Null: no banner.
    void (*writeBanner)(FILE* log, int appending);
    // Reads display-buffer line index (from the oldest) into buf (at most
    // size - 1 characters); returns 0 when there is no such line.  Null: the
    // console has no display buffer.
    int (*getDisplayLine)(int index, char* buf, int size);
    // Copies the display buffer into the log; returns 0, or 1 after a write
    // error (the log is then closed).  Null: nothing to copy.
    int (*saveDisplayBufferToLog)();
};
void setLogHooks(const LogHooks& hooks);

// Closes any log quietly and restores the start-up state.  For start-up and tests.
void resetLogFile();
