// Output files that are never left half written.
//
// A converted or exported file is written to a temporary file in the folder
// of its final name and renamed over that name only after everything was
// written and the temporary file closed without error.  A failure removes the
// temporary file, so that an existing file of the final name stays as it was
// and a new name is never created with partial contents.
#pragma once

#include "zek/io/file_names.h"

struct Stream;

struct SafeOutput {
    char target[kPathnameBufferSize];    // absolute final pathname
    char temp[kPathnameBufferSize + 32]; // the temporary file beside it; "" when none
    Stream* stream;                      // open on the temporary file while writing
};

// Results of beginSafeOutput (those of openOutputStream).
enum { kSafeOutputOpened = 0, kSafeOutputFailed = 1, kSafeOutputRefused = 2 };

// Expands path (relative names as openOutputStream takes them), asks before
// replacing an existing file unless replace is set or the program is in menu
// or default mode (the answer No refuses), and creates the temporary file as
// out->stream.  0 opened; 1 failed (reported); 2 refused.  On failure nothing
// is left on disk and out->stream is null.
int beginSafeOutput(const char* path, bool replace, SafeOutput* out);
// Closes the temporary file and renames it to the final name: 0, or 1 after
// reporting the failure (the temporary file is then removed).
int commitSafeOutput(SafeOutput* out);
// Closes and removes the temporary file (nothing when none is open).
void abandonSafeOutput(SafeOutput* out);
// The display form of the final name (home as "~"), at most width - 1
// characters (width at most 256), in a static buffer.
const char* safeOutputDisplayPath(const SafeOutput* out, int width);
