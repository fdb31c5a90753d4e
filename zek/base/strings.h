// The base library's string toolkit: bounded copies, case-insensitive
// comparison and abbreviation matching, in-place editing, number-to-text
// conversion for tables and messages, strict number parsers, a validator for
// partly typed numbers, and nexusizeString, which makes a name safe to write
// into a NEXUS file.
//
// All text is 8-bit and NUL-terminated.  "Blank" means the space character.
// Character classes are those of the POSIX ("C") locale whatever the process
// locale is: only '0'..'9' are digits and only ASCII letters change case.
//
// Static buffers: longToString/intToString/uintToString share one 32-byte
// buffer when they are given no buffer, and doubleToString writes one 64-byte
// buffer.  A text returned from either stays valid only until the next call
// that uses the same buffer; those calls are for one thread at a time.  Every
// other function is reentrant.
//
// Parser result codes (kParse*):
//   0  the whole text was a valid number and the output was written;
//   1  malformed: empty text, no digits, or characters that do not belong to
//      the number;
//   2  the number does not fit the output type.
// On any non-zero code the output is left unchanged (stringToSeed alone writes
// a zero seed on failure).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kParseOK = 0;
constexpr int kParseMalformed = 1;
constexpr int kParseOutOfRange = 2;

// ---------------------------------------------------------------------------
// Copying, comparing, searching

// Copies at most size-1 characters of src into dst and terminates it.
// Returns 1 when src was longer than size-1 characters (truncated), else 0.
// Size 0 copies nothing and returns 0.  src and dst may overlap.
int strcpy_n(char* dst, const char* src, size_t size);

// Copies src's characters over the start of dst without writing a terminator.
// Returns dst.
char* overlayString(char* dst, const char* src);

// A new block (allocBlock) holding a copy of text; null for a null text or
// when allocation fails (the memory-error flag is then set).  Free with
// deallocBlock.
char* cloneString(const char* text);

// Compares a and b.  When the low byte of caseSensitive is 0 the comparison
// ignores ASCII case (as strcasecmp); otherwise bytes are compared as
// unsigned characters.  Returns -1, 0 or 1.
int stringCompare(const char* a, const char* b, int caseSensitive);

// True when word is an abbreviation of name: strlen(word) is at least minLen
// (minLen 0 means the whole of name) and at most strlen(name), and word equals
// the start of name ignoring case.  "hs" matches "hsearch" with minLen 2 but
// not with minLen 3.
bool substringMatches(const char* word, const char* name, uint32_t minLen);

// Index of the first occurrence of c in text, -1 when absent (the terminator
// is never found).  Without the case-sensitive flag (low byte) letters are
// compared in upper case.
int charPos(const char* text, int c, int caseSensitive);

// The first character of text that is not a blank, a tab or a line feed
// (carriage returns are not skipped), or 0 when there is none.  When after is
// not null it receives the position just after that character, or the
// position of the terminator when the result is 0.
char firstNonWhitespaceChar(const char* text, const char** after);

// True when every character is a decimal digit; true for the empty text.
bool isAllDigit(const char* text);

// "" for a count of 1, "s" for any other count.
const char* pluralize(long long count);

// ---------------------------------------------------------------------------
// In-place editing; each returns the text it was given.

char* stringToUpper(char* text);
char* stringToLower(char* text);

// Removes every character of text that occurs in set.
char* stripChars(char* text, const char* set);

// Replaces every occurrence of oldChar by newChar.
char* replaceCharInString(char* text, char oldChar, char newChar);

// Only for a fixed-point text (one holding a '.' and no exponent): removes
// trailing '0' characters, then a '.' left at the end ("2.500" -> "2.5",
// "3.000" -> "3", "300" unchanged).
char* stripTrailingZeros(char* text);

// Removes trailing blanks and tabs and, when the low byte of keepLeading is
// 0, leading ones too; inner blanks and tabs stay.
char* stripBlanks(char* text, int keepLeading);

// ---------------------------------------------------------------------------
// Integers and reals to text

// The decimal text of value in buf (size bytes including the terminator), or
// in the shared 32-byte buffer when buf is null.  Returns the text.
char* longToString(int32_t value, char* buf, size_t size);
char* intToString(int32_t value, char* buf, size_t size);
char* uintToString(uint32_t value, char* buf, size_t size);

// Number of characters of value written in decimal ("%u").
int numDigits(uint32_t value);

// Number of characters of x written with "%.*f" and that many decimals.
int numDigitsFlt(double x, int decimals);

// A short text of x in the shared 64-byte buffer: "%.3g" when |x| < 0.0001
// (zero included); otherwise "%.*f" with the given decimals when they are
// non-zero; otherwise "%.6f" with trailing zeros and a trailing '.' removed.
// 0.00005 -> "5e-05"; 2.5 -> "2.5" (0 decimals), "2.500" (3 decimals).
char* doubleToString(double x, int decimals);

// hundredths/100 written with "%.2f", then trailing zeros and a trailing '.'
// removed (150 -> "1.5", 100 -> "1", 0 -> "0").  Returns buf.
char* formatDecimalValue(int hundredths, char* buf, size_t size);

// Writes x with "%.*g" at precision width-1 and lowers the precision while the
// text is longer than width and the precision is above 0.  A width of 0, or
// one that does not fit, means size-1.  Returns buf (untouched for size 0).
char* formatDoubleToMaxWidth(double x, int width, char* buf, size_t size);

// Formats x for a table column.
//   sigDigits    significant digits of the %g form (0: 7, and then a
//                minDecimals of 0 becomes 6);
//   maxWidth     column width, 0 for no limit;
//   minDecimals  decimals a fixed-point result must show at least;
//   maxDecimals  decimals a fixed-point result shows at most; 0 here means the
//                final text drops its point and decimals;
//   signRoom     low byte non-zero: leave room for a sign even when x >= 0.
// With dst the text is copied there (truncated to dstSize-1 characters;
// nothing copied for dstSize 0) and the length of dst's text is returned;
// with a null dst nothing is written and the length of the full text is
// returned (a measuring call).
int formatRealValueForOutput(double x, int sigDigits, int maxWidth, int minDecimals, int maxDecimals,
                             int signRoom, char* dst, size_t dstSize);

// Number of decimals a numeric text shows: the position, counted from 1 after
// the '.', of the last non-zero digit after the '.' (0 without a '.'): "1.2500"
// -> 2, "3.0" -> 0.  A text with an exponent is converted and rewritten with
// "%.14g" first; 8 when that text still has an exponent ("1e-20" -> 8), 0 when
// the text does not convert.
int countDecimalPlaces(const char* text);

// Significant decimals of the mantissa of x written with "%.*e" at the given
// precision (the countDecimalPlaces count of the part before the 'e');
// the precision itself when the text has no exponent (inf, nan).
int countEDecimals(double x, int precision);

// ---------------------------------------------------------------------------
// Text to numbers.  Codes as above; none accepts an empty text.

// A base-10 integer as strtol reads it (leading white space and a sign
// allowed) with nothing after it.
int stringToInt(const char* text, int32_t* value);
int stringToLong(const char* text, int32_t* value);
// As stringToInt; the keyword argument is ignored.
int convertIntValue(const char* text, const char* keyword, int32_t* value);

// A base-10 integer as strtoul reads it (leading white space and '+'
// allowed).  A negative number is out of range (2), "-0" reads as 0.  The
// keyword argument is ignored.
int convertUintValue(const char* text, const char* keyword, uint32_t* value);

// Decimal digits only (any sign or white space is malformed), then as
// convertUintValue.
int stringToUInt(const char* text, uint32_t* value);

// As stringToLong; a value outside 0..255 is out of range (2).
int stringToUByte(const char* text, uint8_t* value);

// A real as strtod reads it with nothing after it.  value may be null (only
// check).  Returns 0 when valid, 1 when malformed, out of range (overflow or
// underflow reported by the conversion) or not finite ("inf", "nan").
int stringToDouble(const char* text, double* value);

// A plain decimal, [-]digits[.digits] with at least one digit, in [begin,
// end), converted to the value strtod gives, when the conversion can be
// done exactly by a short way (at most 19 digits making an integer up to
// 2^53, at most 22 decimals); *decimals (may be null) gets the
// countDecimalPlaces count.  False, with nothing stored, for any other text.
bool convertPlainDecimal(const char* begin, const char* end, double* value, int* decimals);
// The same for the longest plain decimal at the start of [begin, end): where
// it ends, with *value and *decimals set; null (nothing stored) when there is
// none or it cannot be converted the short way.
const char* scanPlainDecimal(const char* begin, const char* end, double* value, int* decimals);

// A random seed: four unsigned 32-bit numbers.  The text is one number
// (seed = n, 0, 0, 0) or four numbers separated by ':' (runs of ':' count as
// one separator, leading and trailing ones are ignored, pieces after the
// fourth are ignored).  0 valid; 1 malformed (empty text, non-digits, fewer
// than four pieces, or a piece of the four-number form out of range); 2 for a
// single number out of range.  seed is always written: four zeros on failure.
int stringToSeed(const char* text, uint32_t seed[4]);

// Kinds of isNumValid.
enum NumKind : int {
    kNumUnsigned = 0, // digits only, at most 10 characters
    kNumReal = 1,     // digits, sign, '.', exponent; incomplete forms accepted
    kNumSigned = 2,   // digits, '-' first; at most 10 characters with the sign
    kNumDecimal2 = 3, // digits and one '.', at most two decimals, no sign
    kNumSeed = 4,     // digits and up to three ':', at most 10 digits a group
};

// Whether text typed so far into a numeric field may still be completed to a
// number of the given kind.  The empty (or null) text is valid; a kind outside
// 0..4 accepts everything.  Returns 1 or 0.
int isNumValid(const char* text, int kind);

// ---------------------------------------------------------------------------
// NEXUS names

// Writes name in a form that a NEXUS reader reads back unchanged, into dst of
// size bytes (dst may be name itself).
//  - A name holding any of ()[]{}/\,;:=*'"`+-_<> is wrapped in single quotes,
//    with every "'" written twice and blanks kept.
//  - Otherwise each blank becomes '_'; a name without blanks is copied as is.
// The output never exceeds size-1 characters; a quoted output that does not
// fit is cut so that it still ends with a closing quote (a doubled quote is
// never split).  Returns dst.
char* nexusizeString(const char* name, char* dst, size_t size);

// ---------------------------------------------------------------------------
// Length-prefixed texts (one length byte, then the characters, no terminator)

// Copies the characters into dst and terminates it.  Returns dst.
char* convertPascalStringToC(const unsigned char* ptext, char* dst);
// Writes the length (texts are cut to 255 characters) and the characters.
// dst must hold 256 bytes.  Returns dst.
unsigned char* convertCStringToPascal(const char* text, unsigned char* dst);
// Copies the length byte and the characters.  Returns dst.
unsigned char* copyPascalString(const unsigned char* src, unsigned char* dst);
