#include "zek/io/hooks.h"

#include <cstdio>

namespace {

int stderrPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(stderr, format, args);
    va_end(args);
    return n;
}

int stderrErrorMsg(int code, const char* format, ...) {
    std::fprintf(stderr, "\nError(#%d): ", code);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

int stderrWarningMsg(int code, const char* format, ...) {
    std::fprintf(stderr, "\nWarning(#%d): ", code);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 0;
}

} // namespace

ZekPrintfFxn zek_printf = stderrPrintf;
ZekMsgFxn zek_errorMsg = stderrErrorMsg;
ZekMsgFxn zek_warningMsg = stderrWarningMsg;

void init_zek_io(ZekPrintfFxn printer, ZekMsgFxn errorFunction, ZekMsgFxn warningFunction) {
    if (printer != nullptr) zek_printf = printer;
    if (errorFunction != nullptr) zek_errorMsg = errorFunction;
    if (warningFunction != nullptr) zek_warningMsg = warningFunction;
}

void zek_puts(const char* text) { zek_printf("%s", text); }

void zek_putNewline() { zek_printf("\n"); }

int zek_vprintf(ZekPrintfFxn printer, const char* format, va_list args) {
    char buffer[1024];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    (printer != nullptr ? printer : zek_printf)("%s", buffer);
    return n;
}
