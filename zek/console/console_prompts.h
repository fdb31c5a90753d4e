// The console forms of the engine's questions that the graphical builds ask
// in dialogs.  Each asks with the console's one-letter questions; in default
// mode (-n) each takes its default answer and echoes it.
#pragma once

// Prints "\nNote: \"<name>\" command is ignored in non-GUI versions.\n\n".
void noteIgnoredGUICommand(const char* commandName);

// Asks what to do with an existing log file:
//   The file "<path>" already exists.  Do you want to replace, cancel, or append (R/c/a)?
// (the path in its display form, at most 128 characters; default R; letters
// in either case).  R sets the log's replace flag, A its append flag; both
// return 0.  C returns 2 (cancel).
int queryLogFileAction(const char* path);
