// The display buffer: the ring of run-length-coded output lines that the
// output window of the graphical builds draws from.
//
// The ring is one block of dBufSize kilobytes, allocated once and never
// resized.  A line is stored as a record: its coded length n (0 to 254), the n
// coded bytes, and n again, so that the ring can be walked both ways.  Coding
// of a line's characters, left to right, taking the longest run of equal
// characters at each position:
//   k, count         a run of 3 or more of the k-th frequent character (0 the
//                    blank, 1 the digit zero, 2 the hyphen, 3 the
//                    horizontal-line code 0xDC, 4 the filled-circle code 0xE3)
//   255, ch, count   a run of 4 or more of any other character
//   any other byte   that character itself
// Output text never holds the bytes 0 to 4 or 255, so a literal never equals
// a marker, and the coded form is never longer than the line.  Old lines drop
// out silently as new ones need their room.
//
// Lines are appended on whichever thread builds output (the command thread
// during a command); drawing and scrolling happen on the main thread.  One
// lock guards the ring: an append and every read of the ring (a repaint
// takes its rows under it with forEachVisibleOutputLine) see whole records
// of one consistent state.
#pragma once

#include <cstdint>

struct Stream;

constexpr int kDisplayLineMax = 254; // characters of one line
constexpr int kDisplayBufFactoryKB = 256;
// The smallest ring: it must hold more lines than the tallest window shows
// (the top record of the window would otherwise drop out under it).
constexpr int kDisplayBufMinKB = 16;
// The five frequent characters of the 2-byte form.
extern const unsigned char gOftenRepeated[5];

// A record position in the ring (opaque to callers); null for none.
using DisplayRecord = const unsigned char*;

// Codes len characters (at most 254) of text into out (at least len bytes);
// returns the coded length.
int encodeDisplayLine(const char* text, int len, unsigned char* out);
// Decodes n coded bytes into out (size bytes: at most size - 1 characters and
// a terminator); returns the decoded length.
int decodeDisplayLine(const unsigned char* coded, int n, char* out, int size);

// Allocates the ring of outInfo.dBufSize kilobytes (at least
// kDisplayBufMinKB): 0, or 1 when it cannot be allocated.  A second call
// keeps the ring.
int zek_initializeOutputBuffer();
// Frees the ring (tests and shut-down).
void zek_finalizeOutputBuffer();
// The ring's size in bytes (0 before it exists).
int outputBufferSize();

// Codes one line (its first len characters; a final '\n' is not stored) and
// appends it, dropping the oldest records it needs room for, then keeps the
// view at the end.  Lines longer than 254 characters are cut.  Called by the
// graphical line sink.
void addLineToBuffer(const char* text, int len);
// The record n lines after (n > 0) or before (n < 0) record, stopping at the
// newest or oldest record.  Null for an empty ring.
DisplayRecord locatePB(DisplayRecord record, int n);
// Decodes the record index lines after the oldest (stopping at the newest)
// into buffer: at most size - 1 characters and a terminator; an empty text
// for an empty ring.
void getLineFromOutputBuffer(int index, char* buffer, int size);
// Decodes one record into buffer (size bytes); returns the length.
int decodeDisplayRecord(DisplayRecord record, char* buffer, int size);
DisplayRecord oldestDisplayRecord();
DisplayRecord newestDisplayRecord();
// Empties the ring, resets scrolling and redraws with force.
void clearDisplayBuffer();
// Writes every line, oldest first, translated by the semiGraph rule and
// followed by a newline, to the open log; a write error closes the log and
// ends the copy.  0, or 1 after a write error (the log hook's result).
int saveOutputBuffer();
// A newly allocated text of every line (translated as for the log), each
// followed by a CR, and a terminator; its length through length.  Null when
// memory runs out.  The caller frees it with deallocBlock.
char* loadOutputBufferForEditor(int64_t* length);
bool isOutputBufferEmpty();
void setOutputBufferEmpty(bool flag);

// ---- scrolling state (the main window's view of the ring) -------------------------

int displayLineCount();      // records in the ring
int displayTopLine();        // index of the top record counted from the oldest
int displayLargestTopLine(); // max(line count - visible rows, 0)
DisplayRecord displayTopRecord();
// Moves the top line to a value within 0 .. largest top line and the top
// record with it (the main window's scrolling); returns the new top line.
int setDisplayTopLine(int topLine);
int getOutputDisplayRows();
// The window's number of whole visible rows (set by the main window).
void setOutputNumRows(int rows);
// The visible rows changed: the top record moves so that the last line stays
// visible (fewer rows) or the window fills (more rows).
void adjustAfterMainWnHeightChange(int rows);
bool displayWindowResized();
void setOutputTopLineVpos(int pixels);
int getOutputTopLineVpos();
void setOutputFontMetrics(double lineHeight, double charWidth);
double getOutputLineHeight();
double getOutputCharWidth();

// Calls fxn for each visible row (row 0 at the top) with its decoded text,
// under the ring's lock: a repaint sees one consistent ring state.
void forEachVisibleOutputLine(void (*fxn)(int row, const char* text, void* data), void* data);

// Redraws the output pane and its scroll bar when lines were added since the
// last redraw or when force is set; on the command thread the display's
// forwarding hook carries the request to the main thread.
void forceOutputDisplayRedraw(bool force);
// Lines appended since the last redraw.
int displayLinesSinceRedraw();

// The window side, installed by the graphical layer; each may be null.
struct DisplayHooks {
    // On the command thread: carries a redraw to the main thread (custom
    // event 4) and returns true; on the main thread returns false.
    bool (*forwardRedraw)(bool force);
    // Invalidates (repaints) the output pane.
    void (*invalidatePane)();
    // The scroll bar: range 0 .. maximum and value.
    void (*setScrollBar)(int maximum, int value);
};
void setDisplayHooks(const DisplayHooks& hooks);

// Empties the ring and the view state and removes the hooks (tests).
void resetDisplayBuffer();
