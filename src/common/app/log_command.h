// The Log command: starts and stops copying the output into a log file,
// chooses the file and whether an existing one is replaced or appended to,
// and sets how often the log is flushed.  The log itself lives in
// zek/io/log_file.h.
#pragma once

struct CmdParam;

// Handler of `Log`: the typed command (the console has no dialog).
int doVornLogCmd();
// The typed Log command with the options of listId: 0, 1 (error) or 2
// (cancelled by the user).
int doLogCmd(int listId);
// Handler of the function option `file` of the Log command (see
// CmdParamHandler in zek/cmd/cmd_options.h): reads the name as one token up
// to ";" with underscores kept, at most 255 characters, into logFile.name.
int getLogFileName(int message, CmdParam* param, void* arg);
