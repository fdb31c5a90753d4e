// The NEXUS tokenizer: turns the characters of the active input into tokens.
//
// White space separates tokens; each punctuation character is a token of its
// own; single quotes make one token that may hold blanks and punctuation ('' is
// a quote inside it); square brackets enclose comments, which may nest and may
// stand inside a word (ab[x]cd reads as abcd); an underscore in an unquoted
// token stands for a blank unless underscores are kept.  A comment that starts
// with "[!" is printed while visible comments are shown.
//
// Every reader takes characters only from the active input (readNextChar) and
// reports problems through the base library's message hooks.  Token buffers
// belong to the caller: with size n a token holds at most n - 1 characters and
// a NUL; the rest of a longer word is read and dropped.
#pragma once

#include <cstdint>
#include <string>

struct InputInfo;

// Tokenizer settings (one process-wide record, gSettings).
struct ParserSettings {
    uint8_t keepUnderscores;        // 0: an unquoted '_' becomes a blank; 1: kept
    uint8_t showVisibleComments;    // a "[!" comment is printed
    uint8_t parsingNexusBlock;      // a block is being run by doNexusBlock
    uint8_t nexusInput;             // input is NEXUS text by default (see doNexusBlock)
    uint8_t recognizeNexusComments; // '[' opens a comment
    const char* stdPunct;           // ( ) { } / \ , ; : = * + - and the double quote
    const char* numericPunct;       // stdPunct without + and -
    const char* stdWhitespace;      // blank, line feed, tab, carriage return
};

extern ParserSettings gSettings;

// Results of readSpecialToken.
constexpr int kTokenUnquoted = 0;   // an unquoted word or a punctuation token
constexpr int kTokenQuoted = 1;     // a quoted token
constexpr int kTokenEnd = -1;       // end of input (also after a comment that is not closed)
constexpr int kTokenRejected = -2;  // the check function rejected the token
constexpr int kTokenOpenQuote = -3; // a quote that is not closed (error 111 reported)

// Check function of readSpecialToken: true (non-zero) accepts the token.
using TokenCheckFxn = int (*)(const char* token, int quoted);

// One entry of a special-comment table: keyword with its leading '&'
// (compared ignoring case), handler called with `data`, 0 for success.
struct SpecialCommentEntry {
    const char* keyword;
    int (*handler)(void* data);
    void* data;
};

// One entry of a block command table: command name (compared ignoring case)
// and its handler, returning the command result (0 go on, non-zero stop).
struct BlockCmdEntry {
    const char* name;
    int (*handler)();
};

// The six position numbers of the active input, saved so that an error can
// point at an earlier token.  The token start and end live in the input's
// charPos and afterChar: the character reader sets them to the last
// character, and a token reader widens them to the whole token when it ends
// (error 110 points them at the '[' of the comment that is not closed).
struct TokenLoc {
    int64_t offset, line; // current position
    int64_t tokenStart, tokenStartLine;
    int64_t tokenEnd, tokenEndLine;
};

// ---- token readers --------------------------------------------------------

// Reads the next token into token[0 .. n-1].  Null sets mean the standard
// sets; `check` (may be null) gets the token and the quoted flag; with `quiet`
// the end of input is not reported.  Returns one of the kToken* results.
int readSpecialToken(char* token, int n, const char* whitespace, const char* punct, TokenCheckFxn check,
                     int quiet);
int readToken(char* token, int n);
// As readSpecialToken, into a string that holds the token whole however long
// it is: names (taxa, characters, states, sets) have no length limit.
int readLongToken(std::string& token, const char* whitespace, const char* punct, TokenCheckFxn check,
                  int quiet);
// Reads a value written between delim[0] and delim[1], e.g. "(...)"; 0, or 1
// after an error.
int readDelimitedToken(char* token, int n, const char* delim);
int skipNextToken();
// The next raw character, marked as the current token; -1 at the end.
int readNextCharAsToken();
// The next character that is neither white space nor inside a comment; -1 at
// the end of input or after a comment that is not closed.
int readNextDarkChar(const char* whitespace);
int readNextDarkCharAsToken(const char* whitespace);
// As readNextDarkChar, then pushes the character back (the white space and
// comments before it stay consumed).
int peekNextChar(const char* whitespace);
// Pushes c, the last character read, back into the active input: the input
// returns to the position before it.  One character at most, and only right
// after a single-character read (the readers above, readNextChar): a token
// read leaves the token's start where the character's position was.
void putCharBack(int c);

// ---- skipping -------------------------------------------------------------

int skipThru(int c);
int skipThruEOL();
// 1 when a token equal to `word` (ignoring case) was found, 0 at the end.
int skipThruToken(const char* word, const char* whitespace, const char* punct);
// 0 when the ';' was found, 1 at the end (after error 113).
int skipRestOfCmd();
// >= 0 when END or ENDBLOCK was found, 1 at the end (after error 116).
int skipThruEndOfBlock();

// ---- small readers --------------------------------------------------------

int readEqualSign();
int readSemicolon();
bool isTokenSemicolon(const char* token);
// True for END, ENDB, ..., ENDBLOCK in any case.
bool isEndBlock(const char* token);
int verifyNextVisibleCharWhite();
// Check function for names: quoted names are valid; an unquoted name must not
// hold ' ( ) [ ] , ; = : - or the double quote (error 118 or 123).
int isValidTag(const char* name, int quoted);
// 1 VECTOR, 0 STANDARD, `dflt` when neither bit is set, -1 (error 128) for both.
int readVectorFmtSetting(uint32_t flags, uint32_t standardBit, uint32_t vectorBit, int dflt);
// 1 TOKENS, 0 NOTOKENS, `dflt` when neither bit is set, -1 (error 127) for both.
int readTokensFmtSetting(uint32_t flags, uint32_t tokensBit, uint32_t notokensBit, int dflt);
// Reads n single characters from `allowed`, then ';'.  Returns n, the count
// read when ';' comes early and `semicolonIsError` is 0, or -1 after an error.
int readNotokensVector(uint8_t* buf, int n, const char* allowed, int semicolonIsError);
// Reads one real number: 0 valid (stored), the converter's non-zero code when
// invalid, 1 at the end of input.
int readDoubleValue(char* token, int n, double* value);
// The short way for numbers in long runs (matrix cells, branch lengths):
// when the next token, as readSpecialToken(..., nullptr, punct, ...) reads
// it, is a plain decimal ([-]digits[.digits]) already in the input's
// buffer, reads it and gives the value stringToDouble would give and its
// countDecimalPlaces count: 1.  Otherwise 0, and no character of the token
// has been read (white space before it may have been): the caller reads it
// the usual way.
int readBufferedDecimal(const char* punct, double* value, int* decimals);
// Reads n reals, then ';'.  Returns n, the count read when ';' comes early and
// `semicolonIsError` is 0, or -1 after an error (118, 119, 125, 126).
int readDoubleVector(double* values, int n, int negativeAllowed, int semicolonIsError);
// After a range: "\k" gives k (-1 when k is not an unsigned number), anything
// else is pushed back and gives 1.
int readListIncrement();
// Reads a path (underscores kept, ';' the only punctuation): 0, or 1 at the
// end of input, after error 129 (no name), or after error 103 when the name
// holds more than n - 1 characters (it is never shortened: a cut name could
// name another file).
int readPathName(char* buf, int n);
// Whether the last token read held more characters than its buffer (the rest
// was read and dropped).
bool lastTokenWasCut();
// Error 103 for a name longer than limit characters, showing its start.
int reportNameTooLong(const char* start, int limit);

// ---- positions and settings -------------------------------------------------

void storeTokenLoc(TokenLoc* loc);
void resetTokenLoc(const TokenLoc* loc);
int zek_initializeParser(int flag);
const char* getStdPunct();
const char* getNumericPunct();
const char* getStdWhitespace();
int doingNexusBlock();
int setParsingNexusBlock(int value);
int setKeepUnderscores(int value);
int setRecognizeNexusComments(int value);
int setShowVisibleComments(int value);
void setHashCommentsAllowed(InputInfo* input, int value);
// Apply functions of the Set options `underscores` and `hashComments`: when
// the option changed, the first sets whether underscores are kept, the second
// the active input's hash-comments flag.  Each returns 0.
struct CmdParam;
int changeUndscSetting(CmdParam* param);
int changeHashCommentsSetting(CmdParam* param);

// ---- comments and blocks ----------------------------------------------------

// Reads the comments before the next token, calling the handler of each
// "[&keyword ...]" found in the table.  0, or -2 after a failed handler or a
// comment that is not closed.
int checkSpecialComments(const SpecialCommentEntry* table, int count);
// Runs the commands of a NEXUS block through its END.  0 after END, 1 after an
// error or at the end of input, 2 when the user stopped it, or a handler's
// non-zero result.
int doNexusBlock(const char* blockName, const BlockCmdEntry* table, int count);
