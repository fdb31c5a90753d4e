// The program's side of the embedded Python interpreter: the Python command,
// the PYTHON block reader, and the values and services the module functions
// reach (command text runs through executeFile; get/var read the active data
// set).
#pragma once

#include <cstdint>

struct ResizText;

// At start-up: names the module after the program id and installs the
// program's hooks.  The interpreter itself starts on first use.
void installPythonBridge();

// Handler of Python: "python <file>;" runs the file as the main
// script (relative names against the folder of the file being executed).
// Error 154 without a file name; the stream layer's error when the file
// cannot be opened; 1 when the script raised an exception.
int doPythonCmd();

// Reads a PYTHON block (after BEGIN PYTHON;) through its end line, lists the
// script, runs it and reports how it ended.  Returns a loop result: 0; 1 when
// the interpreter could not start, a line was too long (error 155) or the
// script raised an exception; -1 when the input ended before the end line.
int processPythonBlock();

// The block reader's line rules, for the reader and its tests.
constexpr int kPythonBlockLineSize = 2048; // line buffer, NUL included
// Whether a block line (trailing blanks already removed) is the block's end
// line: it starts with 'e' or 'E' in its first column, ends with ';', and the
// text before the ';' (blanks removed) is END or ENDBLOCK (END, ENDB, ...).
bool isPythonBlockEndLine(const char* line);
// Collects the block's lines from the active input into script until the end
// line: the first non-empty line fixes the indentation (its leading
// whitespace), which is removed from every line that begins with it; each
// line is appended with "\n"; empty lines before the first text are dropped.
// 0 at the end line; 1 after error 155 (a line longer than the buffer); -1
// after the end-of-file error.
int collectPythonBlock(ResizText* script);
