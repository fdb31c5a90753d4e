// The console body of the program's user-facing operations: the command
// reader that fills the command line from typed or piped lines, line input
// with the line editor and its history, output to standard output with
// paging, the text progress meter, questions, the beep and the console's
// geometry.
#pragma once

#include <cstddef>

// Records which standard streams are redirected (not terminals) and makes
// standard output unbuffered when it is redirected and -u was given.
void initConsoleStreams();

bool stdinRedirected();
bool stdoutRedirected();
bool stderrRedirected();

bool isNoninteractive();
int setNoninteractive(int flag); // returns the previous value
void setConsoleUnbuffered(bool on);
bool consoleUnbuffered();

// Paging modes of standard output (the `pause` setting).
enum ConsolePauseMode { kPauseNo = 0, kPauseSilent = 1, kPauseBeep = 2, kPauseMsg = 3 };
void setConsolePauseMode(int mode);
int getConsolePauseMode();

// The next character of the current command, reading new lines from the
// console as needed; -1 at the end.
int readCharFromCmdLine();
// Drops what is left of the current command (an error discards typed-ahead text).
void discardCmdLineInput();
// Steps back one character, so that the tokenizer can push back what it
// read ahead of a token.
void decrementCmdLinePos();

// Reads one line into buffer (ending in a newline).  0 on success; 1 when
// the input ended or the user interrupted (the buffer then holds "\n").
int readUserLine(const char* prompt, char* buffer, int size, bool commandFlag);
// Called from the Ctrl-C handler: while the line editor reads a line, its
// wait is broken until it has given up the line.
// Async-signal-safe.
void noteInterruptAtPrompt();
// One non-empty line from the line editor: its length, 0 at the end of input,
// or -1 when the user interrupted the line (Ctrl-C).
int readLineWithEditor(const char* prompt, char* buffer, int size);
// Handles input that did not come; ends the program with status 1 when no
// more attempts are allowed.  tries may be null.
void failNoInput(int* tries, int limit);

// Writes output text to standard output with paging and timed flushing.
void consolePuts(const char* text);
// Whether standard output's reader went away (a closed pipe); from then on
// nothing is written to it and the program should end in order.
bool consoleOutputClosed();
// Writes a prompt without paging and flushes standard output.
void consolePutsFlush(const char* text);
void waitForReturnKey(int pauseMode);
void consoleBeep();

struct ProgData;
// Draws the text meter of a progress record on standard output (not through
// the output layer: the meter does not belong in the log).
void drawConsoleProgress(ProgData* progress);

// Questions.  In default mode each takes its default and echoes it.
int consoleQueryAlert(bool defaultYes, const char* text); // 1 yes, 0 no
// Returns the index of the chosen letter in allowed.
int queryChoice(const char* question, const char* extra, char defaultLetter, const char* allowed);
int queryInteger(const char* text, int defaultValue);
// The standard alert in text form; returns the button number.
int consoleStandardAlert(int type, const char* message, const char* explanation, const char* title,
                         const char* button1, const char* button2, const char* button3, int defaultButton,
                         int cancelButton);

// Prompts: "continuation> " for a continued command, else the program's prompt.
void setConsolePromptText(const char* prompt);
void setUserPrompt(int continuation);
const char* getUserPrompt();

// Console geometry.
void getConsoleSize(int* columns, int* rows);
void initConsoleGeometry();
void resizeConsoleWindow(int columns, int rows, int bufferRows);
void updatePageLength();
void restoreConsoleMode();

// Line-editor history file.
void loadConsoleHistory(const char* path);
void saveConsoleHistory(const char* path);
