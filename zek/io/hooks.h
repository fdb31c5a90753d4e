// The three output hooks through which the base library prints.  The program
// points them at its own formatted output and message functions at start-up
// (init_zek_io); until then they write to stderr, so nothing is ever lost.
#pragma once

#include <cstdarg>

using ZekPrintfFxn = int (*)(const char* format, ...);
using ZekMsgFxn = int (*)(int code, const char* format, ...);

extern ZekPrintfFxn zek_printf;   // formatted text
extern ZekMsgFxn zek_errorMsg;    // error number, format, ... -> 1
extern ZekMsgFxn zek_warningMsg;  // error number, format, ... -> 0

// Installs each non-null function as the corresponding hook.
void init_zek_io(ZekPrintfFxn printer, ZekMsgFxn errorFunction, ZekMsgFxn warningFunction);

void zek_puts(const char* text);
void zek_putNewline();
// Formats into 1024 bytes and passes the text as "%s" to the printer, or to
// zek_printf when the printer is null.
int zek_vprintf(ZekPrintfFxn printer, const char* format, va_list args);
