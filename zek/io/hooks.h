// The three output hooks through which the base library prints, and the base
// library's I/O switches (`zek_io`).
//
// The program points the hooks at its own formatted output and message
// functions at start-up (init_zek_io).  Until then formatted text goes to
// standard output, errors to standard error and warnings to standard output,
// so nothing is ever lost.
#pragma once

#include <cstdarg>

using ZekPrintfFxn = int (*)(const char* format, ...);
using ZekMsgFxn = int (*)(int code, const char* format, ...);

extern ZekPrintfFxn zek_printf;  // formatted text
extern ZekMsgFxn zek_errorMsg;   // error number, format, ... -> 1
extern ZekMsgFxn zek_warningMsg; // error number, format, ... -> 0

// The base library's I/O switches, one byte each.  The initial values are the
// factory values.  They are read and written by the thread that runs
// commands only.
struct ZekIOSettings {
    bool errorStop;    // an unrecognised command stops the input (`errorStop`, yes)
    bool errorBeep;    // errorSound() plays (`errorBeep`, yes)
    bool queryBeep;    // querySound() plays (`queryBeep`, yes)
    bool notifyBeep;   // notificationSound() plays at the end of a search (`notifyBeep`, no)
    bool fLock;        // files are locked while open (`fLock`, yes); off: no lock is taken
    bool lineBuffered; // output files are line-buffered (command-line option -u)
};
extern ZekIOSettings zek_io;

// Installs each non-null function as the corresponding hook.
void init_zek_io(ZekPrintfFxn printer, ZekMsgFxn errorFunction, ZekMsgFxn warningFunction);

void zek_puts(const char* text);
void zek_putNewline();
// Formats into 1024 bytes and passes the text as "%s" to the printer, or to
// zek_printf when the printer is null.  Returns the formatted length.
int zek_vprintf(ZekPrintfFxn printer, const char* format, va_list args);

// The program name used in messages that name the program ("File ... is
// already open for writing by a different instance of %s ...").  The program
// sets it at start-up; the text must outlive its use.  Default "VORN".
void zek_setAppName(const char* name);
const char* zek_getAppName();
