#include "zek/io/output.h"

#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zek/io/log_file.h"
#include "zek/io/messages.h"

// ---------------------------------------------------------------------------
// Drawing codes

const SpecialChar gSpecialChars[kNumSpecialChars] = {
    {kDrawCross, 0x253C, 0xC5, '+', "\xE2\x94\xBC"},
    {kDrawHorzLine, 0x2500, 0xC4, '-', "\xE2\x94\x80"},
    {kDrawVertLine, 0x2502, 0xB3, '|', "\xE2\x94\x82"},
    {kDrawLowerLeft, 0x2514, 0xC0, '\\', "\xE2\x94\x94"},
    {kDrawUpperLeft, 0x250C, 0xDA, '/', "\xE2\x94\x8C"},
    {kDrawTeeLeft, 0x2524, 0xB4, '+', "\xE2\x94\xA4"},
    {kDrawTeeRight, 0x251C, 0xC3, '+', "\xE2\x94\x9C"},
    {kDrawTeeUp, 0x2534, 0xC1, '+', "\xE2\x94\xB4"},
    {kDrawFilledCircle, 0x25CF, 0xB0, '#', "\xE2\x97\x8F"},
    {kDrawMiddleDot, 0x00B7, 0xFA, '.', "\xC2\xB7"},
};

namespace {

// Byte -> row of gSpecialChars + 1 (0: not a drawing code).
constexpr std::array<unsigned char, 256> kSpecialIndex = [] {
    std::array<unsigned char, 256> t{};
    const unsigned char codes[kNumSpecialChars] = {
        kDrawCross,   kDrawHorzLine, kDrawVertLine, kDrawLowerLeft,    kDrawUpperLeft,
        kDrawTeeLeft, kDrawTeeRight, kDrawTeeUp,    kDrawFilledCircle, kDrawMiddleDot};
    for (int i = 0; i < kNumSpecialChars; i++)
        t[codes[i]] = static_cast<unsigned char>(i + 1);
    return t;
}();

} // namespace

const SpecialChar* findSpecialChar(unsigned char code) {
    int k = kSpecialIndex[code];
    return k == 0 ? nullptr : &gSpecialChars[k - 1];
}

int translateSpecialChars(const char* src, int len, char* dst, int dstSize, bool toUtf8) {
    if (dstSize <= 0) return 0;
    int n = 0;
    for (int i = 0; i < len; i++) {
        auto c = static_cast<unsigned char>(src[i]);
        if (c < 0x80) {
            if (n + 1 >= dstSize) break;
            dst[n++] = static_cast<char>(c);
            continue;
        }
        const SpecialChar* sc = findSpecialChar(c);
        if (toUtf8) {
            if (sc == nullptr) {
                if (n + 1 >= dstSize) break;
                dst[n++] = static_cast<char>(c);
            } else {
                int k = static_cast<int>(std::strlen(sc->utf8));
                if (n + k >= dstSize) break;
                std::memcpy(dst + n, sc->utf8, k);
                n += k;
            }
        } else {
            if (n + 1 >= dstSize) break;
            dst[n++] = sc != nullptr ? sc->ascii : '?';
        }
    }
    dst[n] = '\0';
    return n;
}

// ---------------------------------------------------------------------------
// Engine state

OutInfo outInfo = {0, 256, 0, true, false, false, false, 0.0, 0.0};

namespace {

constexpr OutInfo kFactoryOutInfo = {0, 256, 0, true, false, false, false, 0.0, 0.0};

// The line being built: at most 254 columns; two spare bytes.
char gLineBuffer[256];
int gCurLineLen = 0;
int gMaxLineLen = kDefaultOutputLineLength;
const char* gLinePrefix = nullptr;
int gPrefixLen = 0;
int gIndentationAmount = 0;
int gNextLineIndentation = 0; // hanging indent, counted from the end of the prefix
bool align_hangingIndent_nonblanks = false;
bool gForceBlankLine = false;
bool gSuppressBlankLines = false;
int gLastLineLen = 0; // prefix included, trailing blanks removed
// The graphical builds build output on the command thread while the main
// thread pauses, resumes and redraws: these three are read across threads.
std::atomic<int> gLinesSinceFlush{0};
std::atomic<int> gOutputLevel{0};
std::atomic<bool> gOutputSuspended{false};
bool gOutputEventChecking = true;
bool gTranslateNonAscii = false;

OutputLineSink gLineSink = nullptr;
OutputHooks gHooks = {};

// Text printed while a line is being built (from a sink or consumer) is queued
// here with its display flag and built when the current call finishes.
struct DeferredText {
    std::string text;
    bool showingError; // an error message: displayed even with `monitor` off
};
int gBuildDepth = 0;
std::vector<DeferredText> gDeferred;
bool gLogCloseDeferred = false; // a log write failed: close the log once it is safe to print

// A finished line after translation: 254 columns of up to 3 bytes, '\n', NUL.
char gEmitBuffer[3 * kMaxOutputLineLength + 2];
// The line as the sink takes it when the sink draws the drawing codes itself.
char gCodedBuffer[sizeof gLineBuffer + 2];
bool gSinkTakesCodes = false;

int clampLineLength(int n) {
    if (n < kMinOutputLineLength) return kMinOutputLineLength;
    if (n > kMaxOutputLineLength) return kMaxOutputLineLength;
    return n;
}

// Prefix length usable on a line of the current length: a prefix never fills
// the whole line.
int prefixLength() {
    return gPrefixLen < gMaxLineLen - 1 ? gPrefixLen : gMaxLineLen - 1;
}

// Starts a new line: prefix at column 0 and the indentation after it.
void startLine() {
    int p = prefixLength();
    if (p > 0) std::memcpy(gLineBuffer, gLinePrefix, p);
    int a = gIndentationAmount;
    if (p + a > gMaxLineLen - 1) a = gMaxLineLen - 1 - p;
    std::memset(gLineBuffer + p, ' ', a);
    gCurLineLen = p + a;
}

// Length of prefix + indentation as startLine lays it out.
int blankLineLength() {
    int p = prefixLength();
    int a = gIndentationAmount;
    if (p + a > gMaxLineLen - 1) a = gMaxLineLen - 1 - p;
    return p + a;
}

// Chooses the break of a full line (length L) given the next input character.
// Sets *emitLen to the length to emit and *carry to the number of bytes after
// it to carry over to the continuation line.
void wrapLine(unsigned char next, int* emitLen, int* carry) {
    const int L = gCurLineLen;
    const int P = prefixLength();
    int s = P;
    while (s < L && gLineBuffer[s] == ' ')
        s++;

    int brk = -1;
    if (next == ' ') {
        brk = L;
    } else {
        for (int i = L - 1; i > s; i--) {
            char c = gLineBuffer[i];
            if (c == ' ') {
                brk = i;
                break;
            }
            if (c == '-') {
                if (i < 2) break;
                char before = gLineBuffer[i - 1];
                if (before == ' ') continue; // a minus sign
                if (before == 'e' && gLineBuffer[i - 2] >= '0' && gLineBuffer[i - 2] <= '9')
                    continue; // the exponent of a number
                brk = i + 1;
                break;
            }
        }
    }

    if (gNextLineIndentation == 0 && gLineBuffer[P] == ' ') {
        // An indented paragraph continues at its own indentation.
        gNextLineIndentation = s - P;
    } else if (brk >= 0 && brk <= P + gNextLineIndentation) {
        // The carried text would not move left: the continuation line would be
        // as long as this one or outgrow it.  No break.
        brk = -1;
    }
    if (P + gNextLineIndentation >= gMaxLineLen - 1) gNextLineIndentation = 0;

    if (brk >= 0) {
        *emitLen = brk;
        *carry = L - brk;
    } else {
        *emitLen = L;
        *carry = 0;
    }
}

// Hands a finished line (the first len bytes of the line buffer) to the sink,
// the log and the consumer.
void deliverLine(int len, bool display, OutputLineConsumer consumer) {
    if (display) gLinesSinceFlush++;
    bool toSink = display && gLineSink != nullptr;
    bool toLog = loggingOutput();
    if (!toSink && !toLog && consumer == nullptr) return;

    int n;
    if (gTranslateNonAscii) {
        n = translateSpecialChars(gLineBuffer, len, gEmitBuffer, sizeof gEmitBuffer - 1, outInfo.semiGraph);
    } else {
        std::memcpy(gEmitBuffer, gLineBuffer, len);
        n = len;
    }
    gEmitBuffer[n++] = '\n';
    gEmitBuffer[n] = '\0';

    if (toSink && gSinkTakesCodes) {
        std::memcpy(gCodedBuffer, gLineBuffer, len);
        gCodedBuffer[len] = '\n';
        gCodedBuffer[len + 1] = '\0';
        gLineSink(gCodedBuffer);
    } else if (toSink) {
        gLineSink(gEmitBuffer);
    }
    if (toLog && writeLogLine(gEmitBuffer, n) != 0) gLogCloseDeferred = true;
    if (consumer != nullptr) consumer(gEmitBuffer);
}

void buildText(const char* text, OutputLineConsumer consumer, bool errorText) {
    const bool display = outInfo.monitor || errorText;
    const auto* p = reinterpret_cast<const unsigned char*>(text);

    while (*p != '\0') {
        const unsigned char c = *p;
        const int P = prefixLength();
        bool wrapping = false;
        int emitLen = 0;
        int carry = 0;

        if (gCurLineLen == 0) {
            startLine();
        } else if (gCurLineLen >= gMaxLineLen && c != '\n') {
            wrapLine(c, &emitLen, &carry);
            wrapping = true;
        }

        if (!wrapping && !gForceBlankLine && c != '\n') {
            if (c == '\b' || c == '\v') {
                gNextLineIndentation = gCurLineLen - P;
                if (c == '\v') align_hangingIndent_nonblanks = true;
            } else {
                gLineBuffer[gCurLineLen++] = static_cast<char>(c);
            }
            p++;
            continue;
        }

        const bool atNewline = !wrapping && c == '\n';
        const bool forcedBlank = !wrapping && !atNewline; // a blank line was requested
        if (!wrapping) {
            gNextLineIndentation = 0;
            align_hangingIndent_nonblanks = false;
            emitLen = gCurLineLen;
        }

        const bool blank = gCurLineLen == blankLineLength();
        if (forcedBlank && !blank) {
            // A blank line was requested while the line holds text: finish the
            // line first; the blank line follows on the next pass.
            int len = emitLen;
            while (len > P && gLineBuffer[len - 1] == ' ')
                len--;
            outInfo.lastLineBlank = false;
            gLastLineLen = len;
            deliverLine(len, display, consumer);
            gCurLineLen = 0;
            continue;
        }

        if (blank && (outInfo.lastLineBlank || gSuppressBlankLines)) {
            // Surplus blank line: dropped; prefix and indentation stay in place.
            gForceBlankLine = false;
            if (c == '\n') p++;
            continue;
        }

        outInfo.lastLineBlank = blank;
        while (emitLen > P && gLineBuffer[emitLen - 1] == ' ') {
            emitLen--;
            if (wrapping) carry++;
        }
        gLastLineLen = emitLen;
        deliverLine(emitLen, display, consumer);
        gForceBlankLine = false;

        if (wrapping) {
            // The continuation line: carried text at column P + hanging indent.
            int startCol = P + gNextLineIndentation;
            int from = emitLen;
            if (!align_hangingIndent_nonblanks) {
                while (carry > 0 && gLineBuffer[from] == ' ') {
                    from++;
                    carry--;
                }
            }
            if (startCol + carry >= gCurLineLen) {
                // Blanks kept under '\v' (with the line's trailing blanks) would
                // make the continuation line at least as long as this one and
                // overrun the buffer: drop them, and the hanging indent if needed.
                while (carry > 0 && gLineBuffer[from] == ' ') {
                    from++;
                    carry--;
                }
                if (startCol + carry >= gCurLineLen) {
                    gNextLineIndentation = 0;
                    startCol = P;
                }
            }
            if (carry == 0) {
                while (*p == ' ')
                    p++;
            }
            std::memmove(gLineBuffer + startCol, gLineBuffer + from, carry);
            std::memset(gLineBuffer, ' ', startCol);
            if (P > 0) std::memcpy(gLineBuffer, gLinePrefix, P);
            gCurLineLen = startCol + carry;
        } else if (atNewline) {
            p++;
            gCurLineLen = 0;
        } else {
            // After a forced blank line the text continues behind the prefix.
            gCurLineLen = emitLen;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Text entry points

bool outputGateOpen() {
    return outInfo.numRows > 0 || gLineSink != nullptr;
}

void showOutput(const char* text, OutputLineConsumer consumer) {
    if (text == nullptr || !outputGateOpen()) return;
    if (gBuildDepth > 0) {
        gDeferred.push_back({text, showingError()});
        return;
    }
    if (gOutputSuspended && gOutputLevel > 0 && gHooks.waitWhileSuspended != nullptr)
        gHooks.waitWhileSuspended();

    gBuildDepth++;
    buildText(text, consumer, showingError());
    gBuildDepth--;

    // Text queued during the build, then a pending log close (whose message
    // builds normally, the line buffer being consistent again).
    while (!gDeferred.empty() || gLogCloseDeferred) {
        if (!gDeferred.empty()) {
            std::vector<DeferredText> pending;
            pending.swap(gDeferred);
            gBuildDepth++;
            for (const DeferredText& d : pending)
                buildText(d.text.c_str(), nullptr, d.showingError);
            gBuildDepth--;
        } else {
            gLogCloseDeferred = false;
            closeLogFile(false);
        }
    }
}

int myprintf(const char* format, ...) {
    if (format == nullptr || !outputGateOpen()) return 0;
    char buffer[kMyprintfBufferSize];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) return n;
    if (n >= kMyprintfBufferSize) {
        buffer[kMyprintfBufferSize - 2] = '\n';
        buffer[kMyprintfBufferSize - 1] = '\0';
    }
    showOutput(buffer, nullptr);
    return n;
}

void myputs(const char* text) {
    showOutput(text, nullptr);
}

void myputc(int ch) {
    char s[2] = {static_cast<char>(ch), '\0'};
    if (s[0] != '\0') showOutput(s, nullptr);
}

void putNewline() {
    showOutput("\n", nullptr);
}

// ---------------------------------------------------------------------------
// Sink and gate

bool setOutputSinkTakesCodes(bool flag) {
    const bool previous = gSinkTakesCodes;
    gSinkTakesCodes = flag;
    return previous;
}

OutputLineSink setOutputLineSink(OutputLineSink sink) {
    OutputLineSink prev = gLineSink;
    gLineSink = sink;
    return prev;
}

int setOutputWindowRows(int rows) {
    int prev = outInfo.numRows;
    outInfo.numRows = rows > 0 ? rows : 0;
    return prev;
}

int getOutputWindowRows() {
    return outInfo.numRows;
}

// ---------------------------------------------------------------------------
// Layout controls

const char* setOutputPrefix(const char* prefix) {
    const char* prev = gLinePrefix;
    gLinePrefix = prefix;
    gPrefixLen = prefix != nullptr ? static_cast<int>(std::strlen(prefix)) : 0;
    outInfo.lastLineBlank = false;
    return prev;
}

int setOutputIndentLevel(int n) {
    int prev = gIndentationAmount;
    gIndentationAmount = n > 0 ? n : 0;
    return prev;
}

int getOutputIndentLevel() {
    return gIndentationAmount;
}

int indentOutput(int delta) {
    return setOutputIndentLevel(gIndentationAmount + delta);
}

void forceBlankLine() {
    gForceBlankLine = true;
}

void cancelBlankLine() {
    gForceBlankLine = false;
}

bool setSuppressBlankLines(bool flag) {
    bool prev = gSuppressBlankLines;
    gSuppressBlankLines = flag;
    return prev;
}

void cancelPendingOutput() {
    gCurLineLen = 0;
}

int getCurLineLength() {
    return gCurLineLen;
}

int getLastLineLength() {
    int n = gLastLineLen - prefixLength();
    return n > 0 ? n : 0;
}

int getOutputLineLength() {
    return gMaxLineLen;
}

void setOutputLineLength(int n) {
    if (outInfo.lineLenFixed) return;
    // An unfinished line longer than the new length wraps at its next character.
    gMaxLineLen = clampLineLength(n);
}

void fixOutputLineLength(int n) {
    outInfo.lineLenFixed = false;
    setOutputLineLength(n);
    outInfo.lineLenFixed = true;
}

int cmdSetOutputWidth(int previousSetting) {
    if (outInfo.outWidth == 0 || outInfo.outWidth == previousSetting) return 0;
    setOutputLineLength(outInfo.outWidth);
    return 0;
}

bool monitoringOutput() {
    return outInfo.monitor;
}

bool setOutputMonitoring(bool flag) {
    bool prev = outInfo.monitor;
    outInfo.monitor = flag;
    return prev;
}

bool getOutputNonAscii() {
    return outInfo.semiGraph;
}

bool setOutputUpAscii(bool flag) {
    bool prev = outInfo.semiGraph;
    outInfo.semiGraph = flag;
    return prev;
}

bool setOutputTranslation(bool flag) {
    bool prev = gTranslateNonAscii;
    gTranslateNonAscii = flag;
    return prev;
}

bool activeOutputInProgress() {
    return gOutputLevel > 0;
}

bool setOutputActive(bool flag) {
    bool wasActive = gOutputLevel > 0;
    if (flag)
        gOutputLevel++;
    else if (gOutputLevel > 0)
        gOutputLevel--;
    if (gHooks.setBusyMode != nullptr) gHooks.setBusyMode(flag ? 1 : 0);
    if (flag != wasActive && gHooks.enableCommandArea != nullptr) gHooks.enableCommandArea(gOutputLevel > 0);
    return flag;
}

bool setOutputSuspended(bool flag) {
    bool prev = gOutputSuspended;
    gOutputSuspended = flag && gOutputLevel > 0;
    return prev;
}

bool isOutputSuspended() {
    return gOutputSuspended && gOutputLevel > 0;
}

void suspendOrResumeOutput(bool flag) {
    if (flag == gOutputSuspended) return;
    if (flag) {
        if (gOutputLevel == 0) return;
        gOutputSuspended = true;
    } else {
        gOutputSuspended = false;
        if (gHooks.releaseSuspended != nullptr) gHooks.releaseSuspended();
    }
    if (gLinesSinceFlush > 0 && gHooks.redrawDisplay != nullptr) gHooks.redrawDisplay(1);
}

bool setOutputEventChecking(bool flag) {
    bool prev = gOutputEventChecking;
    gOutputEventChecking = flag;
    return prev;
}

int numLinesSinceFlush() {
    return gLinesSinceFlush;
}

void clearLinesSinceFlush() {
    gLinesSinceFlush = 0;
}

void flushOutputFiles() {
    if (loggingOutput()) flushLogFile();
    if (gHooks.flushAppFiles != nullptr) gHooks.flushAppFiles();
}

void setOutputHooks(const OutputHooks& hooks) {
    gHooks = hooks;
}

void resetOutputEngine() {
    outInfo = kFactoryOutInfo;
    gCurLineLen = 0;
    gMaxLineLen = kDefaultOutputLineLength;
    gLinePrefix = nullptr;
    gPrefixLen = 0;
    gIndentationAmount = 0;
    gNextLineIndentation = 0;
    align_hangingIndent_nonblanks = false;
    gForceBlankLine = false;
    gSuppressBlankLines = false;
    gLastLineLen = 0;
    gLinesSinceFlush = 0;
    gOutputLevel = 0;
    gOutputSuspended = false;
    gOutputEventChecking = true;
    gTranslateNonAscii = false;
    gLineSink = nullptr;
    gSinkTakesCodes = false;
    gHooks = {};
    gBuildDepth = 0;
    gDeferred.clear();
    gLogCloseDeferred = false;
}
