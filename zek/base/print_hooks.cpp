/*
 * Gives the three print hooks working defaults and lets a caller that holds a va_list print
 * through a hook, which accepts only direct arguments.
 */
#include "zek/base/print_hooks.h"

#include <cstdarg>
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
    // Longer messages are cut to 1023 characters; a code of 0 leaves the error number out.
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

} // namespace

ZekPrintfFxn zek_printf = std_printf;
ZekMsgFxn zek_errorMsg = std_errorMsg;
ZekMsgFxn zek_warningMsg = std_warningMsg;

int zek_vprintf(ZekPrintfFxn printer, const char* format, va_list args) {
    char buffer[1024];
    // The result is the length of the uncut text, so it can exceed the 1023 characters printed.
    // Printing through "%s" keeps percent signs in the text from being read as conversions.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    (printer != nullptr ? printer : zek_printf)("%s", buffer);
    return n;
}
