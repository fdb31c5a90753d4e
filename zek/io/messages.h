// Errors and warnings.
//
// A message may carry an explanation after its first TAB character.  In the
// console build an error prints in the output text:
//
//     <blank line>
//     Error(#N): message, continuation lines under the message's first character
//                    explanation, four columns right of the message's first character
//     <blank line>
//
// ("Error: " for number 0), and reaches the display even while `monitor` is off.
// A warning prints under the line prefix "******  " as "Warning: message"; its
// explanation is never shown.  Every error discards the typed-ahead command
// text.  errorMsg/showErrorMsg always return 1 and warningMsg/showWarningMsg
// always 0, so a caller can write its return statement as the report.
#pragma once

#include <cstdint>

constexpr int kMessageBufferSize = 1024; // formatted messages hold at most 1023 characters
constexpr int kMaxExplanationLength = 255;

int errorMsg(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
int showErrorMsg(int code, const char* text);
int warningMsg(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
int showWarningMsg(int code, const char* text);

// Replaces the explanation shown with error number code until the matching
// clearErrorExplanation (the text is cut to 255 characters).  Entries are
// appended; the first entry for a number wins.
void setErrorExplanation(int code, const char* explanation);
// Removes the first entry for code, if any.
void clearErrorExplanation(int code);

// While set, errors print in the output text instead of as alerts (every error
// but number 99).  The console always uses the text form.
void forceErrorMsgToMainWindow(bool flag);
// True from the start to the end of every errorMsg/showErrorMsg call.
bool showingError();

// Reports a file failure given as a classic file-system result code (0, -33,
// -34, -35, -37, -38, -42, -43, -44, -45, -47, -49, -54, -120, -5000, and
// kFileErrTooLarge; any other value is reported as an unexpected I/O error
// naming the code; -38 reports nothing).
void showFileError(int osError, const char* fileName);
// The result code of a write refused by the file-size limit (EFBIG).
constexpr int kFileErrTooLarge = -1310;

// Where an error happened while a file is executed: the active input's
// position, as given by its owner.  The stream module fills this in.
struct ErrorFilePosition {
    int isFileInput; // 1 when the active input is a file (not the command line,
                     // an editor document or in-memory text)
    int64_t line;    // line number counted from 0
    const char* fileName;
};

// After an error while a file is executed, prints
// "Error occurred while processing line %d of file %s\n" (line + 1) and forces
// a blank line; nothing for errors 106 and 107 or when the active input is not
// a file (or no position provider is installed).
void showFilePosForError(int code);

// Formats into 1024 bytes and sends the text to the system log at error priority.
void errorSysLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hooks to parts of the program that other modules provide; null = no-op.
struct MessageHooks {
    // Discards the typed-ahead command text (the command-line buffer).
    void (*discardTypeAhead)();
    // The error sound (honours the error-sound setting).
    void (*errorSound)();
    // Fills *pos with the active input's position; returns 0 when there is no
    // active input.
    int (*activeInputPosition)(ErrorFilePosition* pos);
};
void setMessageHooks(const MessageHooks& hooks);

// Clears overrides, flags and hooks.  For start-up and tests.
void resetMessages();
