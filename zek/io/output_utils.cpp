/*
 * Formats and prints report text, and keeps a copy of selected lines in a growing buffer held by
 * two globals. qprintf formats a text and passes it to showOutput with saveToTreeTextBuf as the
 * callback that appends lines to that buffer; until allocOutputTextBuf has run, the callback drops
 * them. The rule, table and listing helpers build their pieces in fixed stack buffers and send
 * them through zek_printf, so lengths are clamped or cut to those sizes. The number helpers choose
 * between fixed and exponent notation by comparing the result with a column width.
 */
#include "zek/io/output_utils.h"

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/strings.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"

char* gOutputTextBuffer = nullptr;
int gOutputTextBufSize = 0;

// ---- captured output ------------------------------------------------------------

int allocOutputTextBuf() {
    // A second call keeps the existing buffer and the text captured so far, and still reports
    // success.
    if (gOutputTextBuffer != nullptr) return 0;
    gOutputTextBuffer = static_cast<char*>(allocBlock(kOutputTextBufInitial));
    if (gOutputTextBuffer == nullptr) return 1;
    gOutputTextBufSize = kOutputTextBufInitial;
    return 0;
}

// Pointer and capacity are reset together, because saveToTreeTextBuf trusts the capacity whenever
// the pointer is not null.
void deallocOutputTextBuf() {
    gOutputTextBuffer = static_cast<char*>(deallocBlock(gOutputTextBuffer));
    gOutputTextBufSize = 0;
}

const char* getOutputTextBuf() {
    return gOutputTextBuffer != nullptr ? gOutputTextBuffer : "";
}

// Writing a terminator at the start empties the text but keeps the memory and its grown capacity
// for the next capture.
void clearOutputTextBuf() {
    if (gOutputTextBuffer != nullptr) gOutputTextBuffer[0] = '\0';
}

// The end of the text is found with strlen on each call, so no separate length has to be kept in
// step with the buffer.
void saveToTreeTextBuf(const char* line) {
    if (gOutputTextBuffer == nullptr || line == nullptr) return;
    size_t used = std::strlen(gOutputTextBuffer);
    size_t needed = used + 1 + std::strlen(line) + 1; // ">", the line, the terminator
    if (needed > size_t(gOutputTextBufSize)) {
        size_t size = size_t(gOutputTextBufSize);
        // Grows in whole steps until the line fits. With 1000 characters stored and a line of 30,
        // needed is 1032, so a capacity of 1024 becomes 1536.
        while (size < needed)
            size += kOutputTextBufStep;
        void* block = gOutputTextBuffer;
        // The capacity is an int, so larger sizes are refused before the casts. The globals change
        // only after the reallocation succeeds; otherwise the line is dropped as a whole.
        if (size > INT_MAX || reallocBlock(&block, uint32_t(size)) != 0) return;
        gOutputTextBuffer = static_cast<char*>(block);
        gOutputTextBufSize = int(size);
    }
    // Computed from the global after any growth, since reallocation may have moved the block; the
    // offset in used stays valid.
    char* end = gOutputTextBuffer + used;
    *end++ = '>';
    std::strcpy(end, line);
}

int qprintf(const char* format, ...) {
    char text[kQprintfBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The cut text is what gets printed and captured, while n still holds the full length, so a
    // result of 512 or more tells the caller that the end was lost.
    showOutput(text, saveToTreeTextBuf);
    return n;
}

// ---- words ----------------------------------------------------------------------

const char* tree_(int64_t n) {
    return n == 1 ? "tree" : "trees";
}
const char* character_(int64_t n) {
    return n == 1 ? "character" : "characters";
}
const char* tax_(int64_t n) {
    return n == 1 ? "taxon" : "taxa";
}

// ---- rules and columns --------------------------------------------------------

namespace {

constexpr int kMaxRepeat = 255;

// Keeps repeat counts within 0 to 255, so the stack buffers of the callers cannot be overrun and a
// negative count prints nothing.
int clampRepeat(int n) {
    return n < 0 ? 0 : n > kMaxRepeat ? kMaxRepeat : n;
}

} // namespace

void putRepeatedChar(int ch, int n) {
    char text[kMaxRepeat + 1];
    n = clampRepeat(n);
    std::memset(text, ch, size_t(n));
    text[n] = '\0';
    // Going through "%s" lets ch be a percent sign without being read as a conversion.
    zek_printf("%s", text);
}

void tableLine(int width, int indent) {
    // This has to come before the clamping, which would turn INT_MAX into a plain width of 255. A
    // last line shorter than the indentation gives a negative width, which then becomes 0.
    if (width == INT_MAX) width = getLastLineLength() - getOutputIndentLevel();
    indent = clampRepeat(indent);
    width = clampRepeat(width);
    // Room for both runs at their limit of 255, plus the newline and the terminator.
    char text[2 * kMaxRepeat + 2];
    std::memset(text, ' ', size_t(indent));
    std::memset(text + indent, '-', size_t(width));
    text[indent + width] = '\n';
    text[indent + width + 1] = '\0';
    zek_printf("%s", text);
}

// With a line length of 80, a margin of 10 and fields of 12, room is 70, so 5 fields fit and 10
// columns remain. A margin wider than the line counts as no room, and a field width of zero or
// less gives no fields and leaves all the room as remainder, which also avoids dividing by zero.
int maxOutputColumns(int fieldWidth, int margin, int* remainder) {
    int room = getOutputLineLength() - margin;
    if (room < 0) room = 0;
    int count = fieldWidth > 0 ? room / fieldWidth : 0;
    if (remainder != nullptr) *remainder = fieldWidth > 0 ? room % fieldWidth : room;
    return count;
}

// ---- numbers in fields ----------------------------------------------------------

char* fltValueToString(double value, int decimals, int width, bool noExponent, double expLimit,
                       double zeroLimit, int size, char* buffer) {
    if (buffer == nullptr || size <= 0) return buffer;
    double magnitude = std::fabs(value);
    if (magnitude <= zeroLimit) {
        std::snprintf(buffer, size_t(size), "0");
        return buffer;
    }
    // Two columns are set aside for a leading digit and the point. A width below 2 makes the
    // result negative, hence the second clamp.
    if (decimals > width - 2) decimals = width - 2;
    if (decimals < 0) decimals = 0;
    std::snprintf(buffer, size_t(size), "%.*f", decimals, value);
    auto length = [&] { return int(std::strlen(buffer)); };

    // The length is that of the fixed text just written. NaN fails this comparison and the one in
    // the other branch, so its fixed text stays as it is.
    if (magnitude > 1.0 && (length() > width || value > expLimit)) {
        if (noExponent) {
            stripTrailingZeros(buffer);
        } else {
            int digits = width > 0 ? width : 0;
            std::snprintf(buffer, size_t(size), "%#.*e", digits, value);
            // Gives up one digit at a time until the text fits. For 1234567 in width 6, one digit
            // gives "1.2e+06", still 7 characters, and none gives "1.e+06", which fits.
            while (length() > width && digits > 0) {
                digits--;
                std::snprintf(buffer, size_t(size), "%#.*e", digits, value);
            }
            // With no digits left "%#.0e" keeps a point ("1.e+08"): drop it
            // when the text is still too wide.
            char* point = std::strstr(buffer, ".e");
            // In width 5 the same value ends as "1e+06". The count strlen(point) covers the
            // characters after the point and the terminator.
            if (length() > width && point != nullptr) std::memmove(point, point + 1, std::strlen(point));
        }
    } else if (magnitude <= 1.0 && !noExponent) {
        char alt[64];
        // Starts one below the width because the text also needs a point. 0.00001234 in width 8
        // shrinks from 7 digits to 3 and becomes "1.23e-05".
        int digits = width - 1 > 0 ? width - 1 : 1;
        if (digits > 40) digits = 40; // beyond any double's precision
        // At most 40 digits: the text always fits the buffer.
        int length = std::snprintf(alt, sizeof alt, "%#.*g", digits, value);
        while (length > width && digits > 1) {
            digits--;
            length = std::snprintf(alt, sizeof alt, "%#.*g", digits, value);
        }
        // %g picks exponent notation only for small exponents, so 0.25 yields no 'e' and the fixed
        // text already in buffer is kept.
        if (std::strchr(alt, 'e') != nullptr) std::snprintf(buffer, size_t(size), "%s", alt);
    }
    return buffer;
}

void showDoubleValueInField(double value, int width, int decimalLimit) {
    double magnitude = std::fabs(value);
    int room = value < 0 ? width - 3 : width - 2;
    // Counts the integer digits after the first. Zero and infinity are excluded because their
    // logarithm is infinite and cannot be converted to int.
    int intDigits = magnitude > 0 && std::isfinite(magnitude) ? int(std::log10(magnitude)) : 0;
    // The 2 covers the first digit and the point. 123.456 in width 10 has room 8 and intDigits 2,
    // which leaves 4 decimals before the limit is applied.
    int decimals = room - intDigits - 2;
    if (decimals > decimalLimit) decimals = decimalLimit;
    if (decimals < 0) decimals = 0;
    // The magnitude decides, so that a large negative value also switches to
    // exponent notation instead of overflowing its column.
    if (magnitude < std::pow(10.0, width - decimals - 3))
        zek_printf("%*.*f", width, decimals, value);
    else
        zek_printf("%*.*e", width, decimals, value);
}

// The next call with show set overwrites the static text, so use or copy the result first; two
// such calls in one print statement would show the same number.
const char* uintOrBlanks(unsigned value, bool show) {
    static char text[16];
    if (!show) return "";
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

// ---- listings --------------------------------------------------------------------

namespace {

// Formats element i of an array of the given type into out (32 bytes); false
// for an unknown type.
bool formatElement(int type, const void* array, int i, const char* format, char* out) {
    constexpr size_t kSize = 32;
    switch (type) {
    case kListInt8:
        std::snprintf(out, kSize, format, int(static_cast<const int8_t*>(array)[i]));
        return true;
    case kListUInt8:
        std::snprintf(out, kSize, format, unsigned(static_cast<const uint8_t*>(array)[i]));
        return true;
    case kListInt16:
        std::snprintf(out, kSize, format, int(static_cast<const int16_t*>(array)[i]));
        return true;
    case kListUInt16:
        std::snprintf(out, kSize, format, unsigned(static_cast<const uint16_t*>(array)[i]));
        return true;
    case kListInt32:
        std::snprintf(out, kSize, format, static_cast<const int32_t*>(array)[i]);
        return true;
    case kListUInt32:
        std::snprintf(out, kSize, format, static_cast<const uint32_t*>(array)[i]);
        return true;
    case kListFloat:
        std::snprintf(out, kSize, format, double(static_cast<const float*>(array)[i]));
        return true;
    case kListDouble:
        std::snprintf(out, kSize, format, static_cast<const double*>(array)[i]);
        return true;
    case kListPointer:
        std::snprintf(out, kSize, format, static_cast<const void* const*>(array)[i]);
        return true;
    default:
        return false;
    }
}

// The leading blank is what separates elements printed one after another on a line.
const char* arrayDefaultFormat(int type) {
    switch (type) {
    case kListInt8:
    case kListInt16:
    case kListInt32:
        return " %d";
    case kListUInt8:
    case kListUInt16:
    case kListUInt32:
        return " %u";
    case kListFloat:
    case kListDouble:
        return " %g";
    default:
        return " %p";
    }
}

// Fixed widths line up the columns of successive rows; "-1.2346e-05" fills the 11 columns of the
// floating format exactly.
const char* matrixDefaultFormat(int type) {
    switch (type) {
    case kListInt8:
    case kListInt16:
    case kListInt32:
        return "%5d";
    case kListUInt8:
    case kListUInt16:
    case kListUInt32:
        return "%5u";
    case kListFloat:
    case kListDouble:
        return "%11.5g";
    default:
        return " %p";
    }
}

// Elements of an unknown type are skipped, so text is never printed without having been filled.
void printElements(int type, const void* array, int count, const char* format) {
    char text[32];
    for (int i = 0; i < count; i++)
        if (formatElement(type, array, i, format, text)) zek_printf("%s", text);
}

} // namespace

// A null array still prints the title and the closing newline.
void listArray(int type, const void* array, int count, bool noNewline, const char* format, const char* title,
               ...) {
    if (title != nullptr) {
        va_list args;
        va_start(args, title);
        zek_vprintf(nullptr, title, args);
        va_end(args);
    }
    if (array != nullptr)
        printElements(type, array, count, format != nullptr ? format : arrayDefaultFormat(type));
    if (!noNewline) zek_printf("\n");
}

void listMatrix(int type, const void* const* rows, int nrows, int ncols, const char* format,
                const char* title, ...) {
    if (title != nullptr) {
        va_list args;
        va_start(args, title);
        zek_vprintf(nullptr, title, args);
        va_end(args);
        zek_printf("\n");
    }
    // Without rows only the title appears.
    if (rows == nullptr) return;
    const char* fmt = format != nullptr ? format : matrixDefaultFormat(type);
    for (int r = 0; r < nrows; r++) {
        // A null row prints as an empty line, so the rows after it keep their position.
        if (rows[r] != nullptr) printElements(type, rows[r], ncols, fmt);
        zek_printf("\n");
    }
}
