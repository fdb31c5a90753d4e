// Two small writers for text other than the output stream.
//
// AuxOut writes an auxiliary output file (tree files, exported matrices,
// score files) through a buffer of 2048 bytes.  It remembers the first write
// error and then ignores every further write, so that a long writer checks
// once, at the end (auxFileError or the result of closeAuxOutStream).  One
// writer is active for the process; the put functions write to it and do
// nothing when there is none.
//
// ResizText builds a text in memory whose capacity doubles as it grows.  It
// holds converted input files, command texts executed from memory and option
// default strings.  Growth failure is sticky: the text keeps what it had and
// every later append does nothing, so a long builder checks once at the end.
#pragma once

#include <cstdarg>
#include <cstdint>

// Per-command file flags (nonpersistent: each command that takes them clears
// them before it reads its options).
inline bool gReplaceFile = false;  // an existing output file is overwritten without asking
inline bool gAppendToFile = false; // output is appended to an existing file without asking

struct Stream;

// ---- auxiliary output files ---------------------------------------------------

constexpr int kAuxBufferSize = 2048; // initial buffer; grown in multiples of it
constexpr int kAuxGrowFailed = -999; // AuxOut.error when the buffer could not grow

struct AuxOut {
    int error;       // 0; the system error number of the first failed write (-1
                     // when the system gave none); kAuxGrowFailed
    char* buffer;    // bytes waiting to be written
    int capacity;    // bytes allocated in buffer (a multiple of 2048)
    int length;      // bytes waiting in buffer
    Stream* stream;  // the file; stays open after an error until the writer is closed
    bool indentMode; // copy the output indentation to the start of each line, drop 0x08
    bool lineStart;  // the last byte written was a newline (false at creation)
    bool appending;  // opened to append to a regular file that was appendStart bytes long
    int64_t appendStart;
};

extern AuxOut* gAux;      // the active writer, or null
extern AuxOut gAuxRecord; // the library's own writer (auxBeginOutput)

// Opens path as an output stream (replace: kReplaceYes, kReplaceAsk or
// kReplaceNo, or append; openSafeOutputStream's
// rules: a replaced file keeps its old contents until closeAuxOutStream
// succeeds) and makes a new writer on it active; null on failure (the stream
// is closed again when the writer cannot be made).
AuxOut* openAuxOutStream(const char* path, int replace, bool append);
// A new writer on an open stream, made active; null (and no active writer)
// when it cannot be allocated.  The writer owns the stream.
AuxOut* createAuxOut(Stream* stream);
// Writes what is buffered (unless an error was recorded), closes the stream
// and frees the writer; no writer is active afterwards.  Returns the writer's
// error combined (bitwise or) with the result of closing: non-zero whenever
// any write or the close failed; the failure is reported (a recorded write
// error by its own system error number), and a file being replaced keeps its
// old contents.  Only a result of 0 means the file was written.  0 for a null
// writer.
int closeAuxOutStream(AuxOut* writer);
// Whatever fails, a file opened for appending keeps only what it held before:
// closeAuxOutStream cuts it back to its old length when a write or the close
// failed, and discardAuxOutStream closes a writer whose user gave up (a
// replacement is thrown away, an appended file cut back).  1 always.
int discardAuxOutStream(AuxOut* writer);

// Makes the library's own writer active on stream, which stays the caller's:
// 0, or 1 when the buffer cannot be allocated (then no writer is active).
int auxBeginOutput(Stream* stream);
// Flushes (unless an error was recorded), frees the buffer and closes
// *stream; no writer is active.  Returns the writer's error combined with the
// result of closing (non-zero on any failure).
int auxEndOutput(Stream** stream);

AuxOut* getActiveAuxOut();
AuxOut* setActiveAuxOut(AuxOut* writer); // returns the previous writer

// Writes the buffered bytes of writer (null: the active one) to its file and
// empties the buffer; first grows the buffer to a multiple of 2048 holding
// `needed` bytes when it is smaller; with flush, flushes the file as well.
// Returns the writer's error (0 when fine).
int auxFlushBuffer(AuxOut* writer, int needed, bool flush);

// Writing to the active writer; each does nothing once an error is recorded.
void auxPutc(int ch);
void auxPuts(const char* text);
void auxPutInt(int value);
void auxPutNewline();
// Writes each text up to a null pointer; stops at the first error.
void auxMPuts(const char* text, ...);
// Formats into 1024 bytes and writes the text.
int auxPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes "#NEXUS \n" when nothing has been written to the file yet.
void auxPutNEXUS();
// Empties the writer's file and buffer.
void auxDeleteContents(AuxOut* writer);
// Whether the active writer recorded an error.
bool auxFileError();
// The display path of the writer's file, or "(none)".
const char* auxPathnameForDisplay(const AuxOut* writer, int width);
// Sets the indent mode of the active writer.
void auxSetWatch010(bool flag);

// ---- text buffers ---------------------------------------------------------------

struct ResizText {
    char* buffer;      // the text; NOT NUL-terminated (length says where it ends)
    uint32_t length;   // bytes in use
    uint32_t capacity; // bytes allocated
    bool newlineToCR;  // every LF appended is stored as CR
    int error;         // 0; 1 once growing failed (then every append does nothing)
};

// A text of initialSize bytes capacity (none allocated for 0), or null.
ResizText* createResizText(uint32_t initialSize, bool newlineToCR);
// Frees the text and its buffer; null accepted; returns null.
ResizText* destroyResizText(ResizText* text);

uint32_t getResizTextLength(const ResizText* text);
// Sets the length (only shortening or re-extending within the capacity);
// 0, or 1 when length exceeds the capacity (nothing changed).
int setResizTextLength(ResizText* text, uint32_t length);
void clearResizText(ResizText* text);
char* getResizTextBuffer(const ResizText* text);

// Appends count characters (count 0: chars is a NUL-terminated string).
// 0, or the sticky error (non-zero) when nothing was appended.
int appendResizText(ResizText* text, const char* chars, uint32_t count);
int ewrite(const char* chars, uint32_t count, ResizText* text);
int eputs(const char* string, ResizText* text);
// Appends one byte; eputc('\0', t) stores a terminator, so that the buffer
// can be used as a C string.
int eputc(int ch, ResizText* text);
// Formats into 2048 bytes (at most 2047 characters appended).
int eprintf(ResizText* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
int veprintf(ResizText* text, const char* format, va_list args);
