// The three output hooks through which the base library prints.
//
// The program points them at its own formatted output and message functions
// at start-up (init_zek_io in zek/io/hooks.h).  Until then formatted text
// goes to standard output, errors to standard error and warnings to standard
// output, so nothing is ever lost.
#pragma once

#include <cstdarg>

using ZekPrintfFxn = int (*)(const char* format, ...);
using ZekMsgFxn = int (*)(int code, const char* format, ...);

extern ZekPrintfFxn zek_printf;  // formatted text
extern ZekMsgFxn zek_errorMsg;   // error number, format, ... -> 1
extern ZekMsgFxn zek_warningMsg; // error number, format, ... -> 0

// Formats into 1024 bytes and passes the text as "%s" to the printer, or to
// zek_printf when the printer is null.  Returns the formatted length.
int zek_vprintf(ZekPrintfFxn printer, const char* format, va_list args);
