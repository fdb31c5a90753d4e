// A reader of FORTRAN FORMAT strings such as (A10,20F6.3), applied to
// lines of input: each request returns the next character field, or the next
// real field as normalised decimal text, of the records a refill function
// supplies.  initFormatParser checks the whole format string once and
// computes the record width it needs (gLineLenReq); the read requests then
// walk the format string, performing groups, repeats, new records,
// positioning, blank mode and scale factor on the way.  One format string is
// active at a time (the state is global).
//
// Error codes (also left in gFormatError): 0 success; 2 first character not
// '('; 3 blank line; 4 syntax error; 5 text after the last ')'; 6 too few
// ')'; 7 request record incomplete; 8 a group without a data field; 9 type
// mismatch; 10 end of file (from the refill function); 11 positioning beyond
// the record; 15 nesting deeper than 10; 16 w < d; 21 exponent overflow; 22
// real field syntax.  Any other non-zero code comes from the refill function.
#pragma once

#include <cstddef>

// Puts the next record in place: *record and *length, for a requested width.
// 0, or a non-zero code that the read request returns unchanged.
using FormatRefillFxn = int (*)(char** record, unsigned* length, unsigned width);

struct FormatParserInfo {
    const char* format;      // the format string (need not be NUL-terminated)
    size_t formatLength;     // its length in bytes
    char* outputBuffer;      // each field's text, NUL-terminated
    size_t outputBufferSize; // bytes
    FormatRefillFxn refill;
};

extern int gFormatError;     // the last error code
extern unsigned gLineLenReq; // record width computed by the last successful check

// Checks the format string and starts a new record: 0 or an error code.
int initFormatParser(const FormatParserInfo* info);
// The next field must be an A field: its w characters as they stand.
int formatGetText();
// The next field must be an F, E, EN, D or G field: its value as decimal text
// (sign, digits, '.', digits, and "E" with the exponent when not zero).
int formatGetRealText();
// The message of code, or "Internal error %d in Fortran format parser." in
// buffer (at least 64 bytes) for a code without one.
const char* fortranFmtErrStr(int code, char* buffer);
