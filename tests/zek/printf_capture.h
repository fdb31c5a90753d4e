// What code under test prints through the base library's print hook,
// gathered in one string: install capturePrintf with init_zek_io and clear
// gPrinted before each case.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace printf_capture {

inline std::string gPrinted;

inline int capturePrintf(const char* format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    gPrinted += buf;
    return n;
}

} // namespace printf_capture
