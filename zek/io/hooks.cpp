/*
 * Keeps the base library's switches at their factory values and sends text through the zek_printf
 * hook. A printer installed later by init_zek_io therefore also serves zek_puts and
 * zek_putNewline.
 */
#include "zek/io/hooks.h"

#include <cstdio>

namespace {

const char* gAppName = "VORN";

} // namespace

ZekIOSettings zek_io = {
    .errorStop = true,
    .errorBeep = true,
    .queryBeep = true,
    .notifyBeep = false,
    .fLock = true,
    .lineBuffered = false,
};

void init_zek_io(ZekPrintfFxn printer, ZekMsgFxn errorFunction, ZekMsgFxn warningFunction) {
    if (printer != nullptr) zek_printf = printer;
    if (errorFunction != nullptr) zek_errorMsg = errorFunction;
    if (warningFunction != nullptr) zek_warningMsg = warningFunction;
}

void zek_puts(const char* text) {
    // The fixed format keeps percent signs in text from being read as directives.
    zek_printf("%s", text);
}

void zek_putNewline() {
    zek_printf("\n");
}

void zek_setAppName(const char* name) {
    if (name != nullptr) gAppName = name;
}

const char* zek_getAppName() {
    return gAppName;
}
