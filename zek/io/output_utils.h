// Small routines that reports of every subsystem share: a capture of selected
// output lines for later inclusion in tree files, plural words for counts,
// rules and repeated characters, column arithmetic for tables, numbers
// formatted for fixed-width columns, and debugging listings of arrays and
// matrices of any element type.  Everything prints through the output hooks
// or the output line engine.
#pragma once

#include <cstdint>

// ---- captured output ------------------------------------------------------------

constexpr int kOutputTextBufInitial = 1024; // capacity at start-up
constexpr int kOutputTextBufStep = 512;     // growth step
constexpr int kQprintfBufferSize = 512;     // qprintf keeps at most 511 characters

extern char* gOutputTextBuffer; // NUL-terminated captured text
extern int gOutputTextBufSize;  // its capacity in bytes

// Allocates the 1024-byte buffer: 0, or 1 when it cannot be allocated.
int allocOutputTextBuf();
void deallocOutputTextBuf();
const char* getOutputTextBuf(); // "" before allocation
void clearOutputTextBuf();
// Formats into 512 bytes (a longer text is cut to 511 characters) and prints
// it, capturing every finished line.  Returns the length the full formatted
// text would have had.
int qprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends ">" and the line (ending in a newline) to the captured text; a line
// that cannot be captured (no memory) is dropped.
void saveToTreeTextBuf(const char* line);

// ---- words ----------------------------------------------------------------------

const char* tree_(int64_t n);      // "tree" for 1, else "trees"
const char* character_(int64_t n); // "character" / "characters"
const char* tax_(int64_t n);       // "taxon" / "taxa"

// ---- rules and columns --------------------------------------------------------

// Prints n (at most 255) copies of ch.
void putRepeatedChar(int ch, int n);
// Prints indent blanks and width hyphens (each at most 255) and a newline.  A
// width of INT_MAX underlines the last output line: its length without the
// prefix, less the current indentation.
void tableLine(int width, int indent);
// How many fields of fieldWidth fit in the output line after margin columns;
// *remainder (when given) receives the columns left over.
int maxOutputColumns(int fieldWidth, int margin, int* remainder);

// ---- numbers in fields ----------------------------------------------------------

// The text of value for a column of width characters, in buffer (size bytes):
//  - "0" when |value| <= zeroLimit;
//  - fixed notation with at most width - 2 decimals;
//  - |value| > 1 that does not fit, or a value above expLimit: trailing zeros
//    removed (noExponent), else exponent notation with as many digits as fit;
//  - 0 < |value| <= 1: exponent notation when that is what fits in width
//    significant digits (unless noExponent).
char* fltValueToString(double value, int decimals, int width, bool noExponent, double expLimit,
                       double zeroLimit, int size, char* buffer);
// Prints value right-aligned in width columns with as many decimals as fit
// (at most decimalLimit), in exponent notation when fixed would not fit.
void showDoubleValueInField(double value, int width, int decimalLimit);
// "%u" of value in a static 16-byte buffer when show, else "".
const char* uintOrBlanks(unsigned value, bool show);

// ---- listings --------------------------------------------------------------------

// Element types of the listings.
enum ListElemType : int {
    kListInt8 = 0,
    kListUInt8 = 1,
    kListInt16 = 2,
    kListUInt16 = 3,
    kListInt32 = 4,
    kListUInt32 = 5,
    kListFloat = 6, // printed as double
    kListDouble = 7,
    kListPointer = 8,
};

// Prints the title (formatted, when given), each element (format, or the
// type's default " %d", " %u", " %g" or " %p"), then a newline unless
// noNewline.
void listArray(int type, const void* array, int count, bool noNewline, const char* format, const char* title,
               ...);
// Prints the title and a newline (when given), then each row (rows[i] points
// to ncols elements) followed by a newline.  Default formats "%5d", "%5u",
// "%11.5g", " %p".
void listMatrix(int type, const void* const* rows, int nrows, int ncols, const char* format,
                const char* title, ...);
