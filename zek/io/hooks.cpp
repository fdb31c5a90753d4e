#include "zek/io/hooks.h"

#include <cstdio>

namespace {

// Defaults before the program installs its own functions.  Each formats the
// whole message first so that it is written with one call.
int std_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(stdout, format, args);
    va_end(args);
    return n;
}

void writeMessage(FILE* file, int code, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format != nullptr ? format : "Unknown error.", args);
    if (code != 0)
        std::fprintf(file, "\n%s (error #%d)\n", text, code);
    else
        std::fprintf(file, "\n%s\n", text);
}

int std_errorMsg(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeMessage(stderr, code, format, args);
    va_end(args);
    return 1;
}

int std_warningMsg(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    writeMessage(stdout, code, format, args);
    va_end(args);
    return 0;
}

const char* gAppName = "VORN";

} // namespace

ZekPrintfFxn zek_printf = std_printf;
ZekMsgFxn zek_errorMsg = std_errorMsg;
ZekMsgFxn zek_warningMsg = std_warningMsg;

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
    zek_printf("%s", text);
}

void zek_putNewline() {
    zek_printf("\n");
}

int zek_vprintf(ZekPrintfFxn printer, const char* format, va_list args) {
    char buffer[1024];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    (printer != nullptr ? printer : zek_printf)("%s", buffer);
    return n;
}

void zek_setAppName(const char* name) {
    if (name != nullptr) gAppName = name;
}

const char* zek_getAppName() {
    return gAppName;
}
