// Output files of the exchange commands that are never left half written.
//
// A converted or exported file is opened as a safe replacement of the shared
// file layer: it is written beside its final name and takes that name only
// after everything was written and closed without error, so that an
// existing file of the final name stays as it was after any failure and a
// new name is never created with partial contents.
#pragma once

#include "zek/io/file_names.h"

struct Stream;

struct SafeOutput {
    char target[kPathnameBufferSize]; // absolute final pathname
    Stream* stream;                   // open while writing; null when none
};

// Results of beginSafeOutput (those of openOutputStream).
enum { kSafeOutputOpened = 0, kSafeOutputFailed = 1, kSafeOutputRefused = 2 };

// Opens path (relative names as openOutputStream takes them) for a safe
// replacement.  replace is kReplaceYes, kReplaceAsk (ask before replacing an
// existing file unless the program is in menu or default mode; the answer
// No refuses) or kReplaceNo (an existing file is never replaced).  The file
// being executed and the open log are refused.  0 opened; 1 failed
// (reported); 2 refused.  On failure out->stream is null.
int beginSafeOutput(const char* path, int replace, SafeOutput* out);
// Closes the file so that it takes its final name: 0, or 1 after reporting
// the failure (the old file, if any, then stays).
int commitSafeOutput(SafeOutput* out);
// Closes the file without letting it take its final name (nothing when none
// is open).  writeError is the system error number of a failed write, which
// is then reported (a full disk, the file-size limit, ...); 0 when the file is
// let go for another reason, already reported or none.
void abandonSafeOutput(SafeOutput* out, int writeError = 0);
// The display form of the final name (home as "~"), at most width - 1
// characters (width at most 256), in a static buffer.
const char* safeOutputDisplayPath(const SafeOutput* out, int width);
