// What code under test prints through the base library's print hooks,
// gathered in strings: install capturePrintf (with init_zek_io, or as the
// printer argument of the code under test) and clear gPrinted before each
// case.  Error and warning hooks of a test format their text with vformat.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace printf_capture {

// The text that format and args make, whole (no length limit).  args is
// consumed.
inline std::string vformat(const char* format, va_list args) {
    char buf[1024];
    va_list copy;
    va_copy(copy, args);
    const int n = vsnprintf(buf, sizeof buf, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (size_t(n) < sizeof buf) return std::string(buf, size_t(n));
    std::string text(size_t(n), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

inline std::string gPrinted;

// A printf hook: appends the text to gPrinted and returns its length.
inline int capturePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = vformat(format, args);
    va_end(args);
    gPrinted += text;
    return int(text.size());
}

} // namespace printf_capture
