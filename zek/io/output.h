// The output line engine.
//
// Every text the program shows passes through one line builder.  Text arrives
// in arbitrary pieces (formatted strings, single characters, bare newlines);
// the builder assembles it into lines that carry an optional line prefix and an
// indentation, wraps them at the output line length with word breaks and a
// hanging indent, drops surplus blank lines, and hands each finished line to
// its consumers: the line sink (the console writer in the console build), the
// log file, and an optional per-line consumer given by the caller.
//
// Format codes understood inside text:
//   '\b' (0x08)  sets the hanging indent: continuation lines of the current
//                paragraph start at the column where the byte occurred; leading
//                blanks of carried text are dropped.  Not stored.
//   '\v' (0x0B)  the same, but the leading blanks of carried text are kept.
//   '\n'         ends the line.
// Bytes 0x00..0x04 and 0xFF must not occur in output text.
//
// Text is discarded while the output gate is closed: the gate opens when the
// output window has rows (setOutputWindowRows) or a line sink is installed
// (setOutputLineSink).  The console installs its sink at start-up, so from then
// on no text, error or log line is dropped.
//
// One thread adds text at a time; the builder has no lock.  Text printed from
// inside a sink or consumer (or any other nested call) is held back and built
// after the current call has finished, so a line is never torn.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Special drawing codes: single bytes above 0x7F standing for line-drawing
// shapes in tree diagrams, histograms and plots.

constexpr unsigned char kDrawCross = 0xDB;        // U+253C
constexpr unsigned char kDrawHorzLine = 0xDC;     // U+2500
constexpr unsigned char kDrawVertLine = 0xDD;     // U+2502
constexpr unsigned char kDrawLowerLeft = 0xDE;    // U+2514
constexpr unsigned char kDrawUpperLeft = 0xDF;    // U+250C
constexpr unsigned char kDrawTeeLeft = 0xE0;      // U+2524
constexpr unsigned char kDrawTeeRight = 0xE1;     // U+251C
constexpr unsigned char kDrawTeeUp = 0xE2;        // U+2534
constexpr unsigned char kDrawFilledCircle = 0xE3; // U+25CF
constexpr unsigned char kDrawMiddleDot = 0xE4;    // U+00B7

struct SpecialChar {
    unsigned char code;  // the byte in output text
    uint16_t unicode;    // Unicode code point of the shape
    unsigned char cp437; // code page 437 byte
    char ascii;          // ASCII substitute
    char utf8[4];        // UTF-8 form, NUL-terminated
};

constexpr int kNumSpecialChars = 10;
extern const SpecialChar gSpecialChars[kNumSpecialChars];

// The table row of a drawing code, or null when the byte is not one.
const SpecialChar* findSpecialChar(unsigned char code);

// Translates len bytes of src into dst by the `semiGraph` rule:
//   toUtf8 true:  each drawing code becomes its UTF-8 form, other bytes unchanged;
//   toUtf8 false: each byte above 0x7F becomes the ASCII substitute of its code,
//                 or '?' when it is not a drawing code.
// dst receives at most dstSize - 1 bytes and a terminator (a multi-byte form
// that would not fit is left out whole).  Returns the number of bytes written.
// dst needs 3 * len + 1 bytes to hold any translation.
int translateSpecialChars(const char* src, int len, char* dst, int dstSize, bool toUtf8);

// ---------------------------------------------------------------------------
// Output settings shared with the display (and the `Set` options that change
// them).  Fields that only the graphical display uses are kept so that the
// record has one shape in every build.

struct OutInfo {
    int outWidth;       // `outwidth` / start-up `maxLineLen` setting; 0 = auto
    int dBufSize;       // display buffer size in kilobytes (factory 256)
    int numRows;        // visible rows of the output window; 0 until it exists
    bool monitor;       // screen output on (factory yes)
    bool semiGraph;     // drawing codes translate to UTF-8 (yes) or ASCII (no, factory)
    bool lineLenFixed;  // line length fixed for the run (-w): length changes ignored
    bool lastLineBlank; // the last emitted line was blank
    double charWidth;   // width of one character cell of the output font, pixels
    double charHeight;  // height of one character cell, pixels
};
extern OutInfo outInfo;

constexpr int kMinOutputLineLength = 100;
constexpr int kMaxOutputLineLength = 254;
constexpr int kDefaultOutputLineLength = 100;
constexpr int kMyprintfBufferSize = 1024; // myprintf cuts longer text to 1022 bytes + '\n'

// ---------------------------------------------------------------------------
// Text entry points.  All discard the text while the output gate is closed.

// Formats into 1024 bytes; text that does not fit is cut to 1022 bytes followed
// by a newline.  Returns the length the full formatted text would have had.
int myprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void myputs(const char* text);
void myputc(int ch);
void putNewline();

// Receives a finished line: NUL-terminated, ending in '\n', translated as for
// the log.  Must not keep the pointer.
using OutputLineConsumer = void (*)(const char* line);

// The line builder.  consumer may be null.
void showOutput(const char* text, OutputLineConsumer consumer);

// ---------------------------------------------------------------------------
// The line sink: where finished lines go for display.  The console front end
// installs its writer at start-up (the graphical builds add lines to their
// display buffer instead).
//
// Contract: the sink receives each finished line as a NUL-terminated string
// ending in '\n' (an empty line is just "\n"), with the bytes exactly as the log
// receives them: while translation is on (setOutputTranslation) the drawing
// codes are translated by the `semiGraph` rule; otherwise the bytes are
// unchanged.  Trailing blanks are already removed.  It is called only while
// screen output is on (`monitor`) or an error is being shown.  The pointer is
// valid only during the call.  Text the sink itself prints through this layer
// is built after the current line has been handed on.
using OutputLineSink = void (*)(const char* line);

// Installs sink (null removes it); returns the previous sink.  Installing a
// sink opens the output gate.
OutputLineSink setOutputLineSink(OutputLineSink sink);
// With flag set the sink receives every line untranslated, its drawing codes
// as they are (the graphical display draws them as shapes itself); the log
// and consumers keep the translation rule.  Returns the previous flag.
bool setOutputSinkTakesCodes(bool flag);

// Number of visible rows of the output window (negative counts as 0); returns
// the previous count.  A count above 0 opens the output gate.
int setOutputWindowRows(int rows);
int getOutputWindowRows();

// Whether text is currently accepted (window rows > 0 or a sink installed).
bool outputGateOpen();

// ---------------------------------------------------------------------------
// Layout controls.  Setters return the previous value unless said otherwise.

// Installs a line prefix written at column 0 of every line (null: none) and
// clears the last-line-blank flag.  The string is the caller's and must stay
// valid while installed.
const char* setOutputPrefix(const char* prefix);
int setOutputIndentLevel(int n);
int getOutputIndentLevel();
int indentOutput(int delta); // adds delta (may be negative, floor 0)

void forceBlankLine();  // a blank line before the next text
void cancelBlankLine(); // withdraws the request
bool setSuppressBlankLines(bool flag);
void cancelPendingOutput(); // discards the unfinished line

int getCurLineLength();  // unfinished line, prefix included
int getLastLineLength(); // last finished line, prefix excluded

int getOutputLineLength();
// Ignored while the line length is fixed; otherwise clamps to 100..254.
void setOutputLineLength(int n);
// Sets the line length (clamped to 100..254) and fixes it for the run (-w).
void fixOutputLineLength(int n);

// Apply function of the `Set` option `outwidth`, called after the option was
// parsed into outInfo.outWidth; previousSetting is the value it had before the
// command.  Nothing happens for 0 ("auto") or an unchanged value; otherwise,
// unless the length is fixed, the line length takes the value clamped to
// 100..254.  Returns 0.
int cmdSetOutputWidth(int previousSetting);

bool monitoringOutput();
bool setOutputMonitoring(bool flag); // returns the previous flag

bool getOutputNonAscii();         // `semiGraph`
bool setOutputUpAscii(bool flag); // sets `semiGraph`; returns the previous flag

// Turns translation of drawing codes on or off for the lines handed to the
// log, the sink and consumers.  Writers of drawing codes turn it on just before
// printing a line that holds them and off right after.  Returns the previous flag.
bool setOutputTranslation(bool flag);

// Output-active level: commands that print long results run between
// setOutputActive(true) and setOutputActive(false).
bool activeOutputInProgress();
bool setOutputActive(bool flag); // returns flag

bool setOutputSuspended(bool flag); // suspended = flag and output active; returns previous
bool isOutputSuspended();
void suspendOrResumeOutput(bool flag); // the Pause/Resume control

bool setOutputEventChecking(bool flag); // stored only; returns previous

int numLinesSinceFlush();
void clearLinesSinceFlush(); // the display was redrawn
// Flushes the log (when logging) and the program's other output files.
void flushOutputFiles();

// ---------------------------------------------------------------------------
// Hooks to parts of the program that other modules provide.  Each may be null
// (then the step does nothing), which is the console build's state until the
// owner installs it.

struct OutputHooks {
    // Busy mode of the user-activity module (nested; entering clears the
    // interrupt flag).  setOutputActive calls it with its flag.
    void (*setBusyMode)(int flag);
    // Enables (1) or disables (0) the command-area controls to match whether
    // output is active (graphical command area).
    void (*enableCommandArea)(int outputActive);
    // Called when text arrives while output is suspended: blocks the command
    // thread until resumed (graphical builds; the console has one thread).
    void (*waitWhileSuspended)();
    // Releases a command thread blocked by waitWhileSuspended.
    void (*releaseSuspended)();
    // Redraws the output display (force flag) when lines were added.
    void (*redrawDisplay)(int force);
    // Flushes the program's auxiliary output files.
    void (*flushAppFiles)();
};

// Installs the hooks (a copy is kept); returns nothing.
void setOutputHooks(const OutputHooks& hooks);

// Restores the engine to its start-up state (line length 100, no prefix, no
// indentation, factory outInfo, no sink, no hooks, gate closed).  For start-up
// and tests.
void resetOutputEngine();
