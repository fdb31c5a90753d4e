// The base library's I/O switches (`zek_io`) and the installation of the
// output hooks through which the base library prints (they live in
// zek/base/print_hooks.h, so that the ground floor stands alone).
#pragma once

#include <cstdarg>

#include "zek/base/print_hooks.h"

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

// The program name used in messages that name the program ("File ... is
// already open for writing by a different instance of %s ...").  The program
// sets it at start-up; the text must outlive its use.  Default "VORN".
void zek_setAppName(const char* name);
const char* zek_getAppName();
