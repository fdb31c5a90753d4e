// The command line and the command history.
//
// The command line is one process-wide buffer (`cmdLine`) that holds the text
// of one typed line for the command loop: at most 253 characters, then a
// semicolon that may be appended, then a terminator.  executeCmdLine
// completes the text, records it in the history, echoes it after the prompt
// and hands it to the installed executor (the command loop).  The history is
// a ring of 4096 bytes of executed lines with a current position for recall.
//
// The console program reads typed lines with its own reader (zek/console),
// which keeps the line it is reading and records it in the line editor's
// history; the buffer and the executor here serve text handed over whole (a
// recalled entry, a line from another front end).  Everything here runs on
// the thread that runs commands.
#pragma once

#include <cstdint>

constexpr int kCmdLineBufferSize = 256;
constexpr int kMaxCmdLineChars = 253;
constexpr uint32_t kCmdHistorySize = 4096;

struct CmdLine {
    char* buffer;    // kCmdLineBufferSize bytes, or null before allocCmdLine
    int32_t readPos; // next character to read
    int32_t end;     // characters stored
    bool fresh;      // the next "previous entry" request shows the current entry itself
    bool recalled;   // the text is a history entry not edited since it was recalled
};
extern CmdLine cmdLine;

// ---- the buffer ---------------------------------------------------------------

// Allocates the buffer (start-up): 0, or 1 when memory runs out.
int allocCmdLine();
void freeCmdLine();
int getMaxCmdLineChars(); // 253
// Discards the rest of the line: read position and end to 0.
void flushCmdLineBuffer();
// Replaces the text by at most 253 characters of text (length characters,
// or up to its terminator when length is negative); with appendSemicolon a
// last character other than ";" is followed by ";".
void stuffCmdLineText(const char* text, int length, bool appendSemicolon);
// The text (empty before allocCmdLine).
const char* getCmdLineBufferText();
// The next character of the buffer, or -1 at its end.
int readCharFromCmdLineBuffer();
// Puts the last character read back.
void decrementCmdLineBufferPos();

// ---- execution ------------------------------------------------------------------

using ExecCmdFxn = int (*)();
// Installs the executor (start-up installs the command loop).
void zek_setExecCmdFxn(ExecCmdFxn fxn);
// Runs the text of the buffer as a typed line: blanks are stripped at both
// ends and an empty text runs nothing (0); a ";" is appended unless the text
// starts with "!" (a shell command takes the whole line) or already ends with
// one; the text is recorded in the history unless it is a recalled entry that
// was not edited; "\n<prompt><text>\n" is echoed; the executor's result is
// returned (1 when none is installed).
int executeCmdLine();

// ---- the history -------------------------------------------------------------------

// Creates the ring: 0, or 1 when memory runs out.
int zek_initializeCmdRecall();
void zek_finalizeCmdRecall();
// Pushes text as the newest entry (the oldest entries drop out when full).
void storeCmdString(const char* text);
// Recall: the entry one older (the current entry itself right after a line
// was executed) or one newer is put into the buffer and returned; null when
// the history is empty.  The buffer then holds a recalled entry.
const char* showPrevCmdString();
const char* showNextCmdString();
// Makes the entry index steps older than the newest current and recalls it;
// null when there is no such entry.
const char* setCurrentCmdFromIndex(int index);
// Removes the current entry; the entry that is then current is recalled and
// returned, or null when none remains (the buffer is then emptied).
const char* deleteCurrentCmdString();
// Empties the history; a recalled entry in the buffer is cleared.
void deleteAllCmdStrings();
// The position after pos (the next newer entry), 0 when the ring is empty.
uint32_t nextCmdHistoryPos(uint32_t pos);
// Number of entries in the history.
int cmdHistoryCount();
// The entry index steps newer than the oldest (0: the oldest), or null.
const char* cmdHistoryString(int index);
// The text was edited by the user: it is no longer a recalled entry.
void afterCmdLineTextChange();
// Marks the text as recalled (or not).
void setCmdLineFlags(bool recalled);
