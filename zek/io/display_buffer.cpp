/*
 * Keeps recent output lines in a fixed ring and tracks which of them the window shows.
 * addLineToBuffer codes a line, appendRecord drops old records until it fits, and keepViewAtEnd
 * then moves the view before the line is counted; these steps must stay in that order. Readers
 * walk from record to record and decode as they go. gTop and gTopIndex name the same line and have
 * to move together. An append calls no window hook; forceOutputDisplayRedraw later recomputes the
 * scroll range and calls the hooks outside the lock.
 */
#include "zek/io/display_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "zek/base/memory.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"

// The position in this table is the byte stored in the ring. The count 5 is also written out in
// frequentIndex and in decodeDisplayLine's marker test, so all three change together.
const unsigned char gOftenRepeated[5] = {' ', '0', '-', kDrawHorzLine, kDrawFilledCircle};

namespace {

constexpr unsigned char kRunMarker = 255;
constexpr int kMinFrequentRun = 3;
// This form takes three bytes, so a run of 3 would gain nothing; the two-byte form already gains
// at 3.
constexpr int kMinOtherRun = 4;

// The ring and its records.  Records are [n][n coded bytes][n].
unsigned char* gRing = nullptr;
int gRingSize = 0;
unsigned char* gOldest = nullptr; // null while empty
unsigned char* gNewest = nullptr;
unsigned char* gHighest = nullptr; // a forward walk continues at the ring start after it
unsigned char* gTop = nullptr;     // the first record shown in the window
int gLineCount = 0;
int gTopIndex = 0;
// Appends leave this value alone; it is brought up to date by a redraw, a scroll or a height
// change.
int gLargestTop = 0;

int gNumRows = 0;
bool gResized = false;
int gVposTopLine = 0;
double gLineHeight = 0;
double gCharWidth = 0;
// Kept apart from gOldest: setOutputBufferEmpty can change it while the ring still holds lines.
std::atomic<bool> gOutputBufferEmpty{true};
std::atomic<int> gLinesSinceRedraw{0};
DisplayHooks gHooks{};

// Appends take it on the command thread; scrolling, redraws and every read on
// the main thread.
std::recursive_mutex gRingMutex;

int frequentIndex(unsigned char c) {
    for (int k = 0; k < 5; ++k)
        if (gOftenRepeated[k] == c) return k;
    return -1;
}

int recordSize(const unsigned char* record) {
    return record[0] + 2;
}

// The last usable byte, not one past it, hence the + 1 wherever free room is computed from it.
unsigned char* ringLast() {
    return gRing + gRingSize - 1;
}

unsigned char* nextRecord(unsigned char* record) {
    return record == gHighest ? gRing : record + recordSize(record);
}

// The byte before a record is the closing length of its neighbour, which is what makes walking
// back possible. From the ring start the walk goes to gHighest, because the bytes after that
// record are unused.
unsigned char* prevRecord(unsigned char* record) {
    return record == gRing ? gHighest : record - (record[-1] + 2);
}

// n records after (n > 0) or before (n < 0), stopping at the ends.
unsigned char* locate(unsigned char* record, int n) {
    if (record == nullptr || gOldest == nullptr) return nullptr;
    for (; n > 0 && record != gNewest; --n)
        record = nextRecord(record);
    for (; n < 0 && record != gOldest; ++n)
        record = prevRecord(record);
    return record;
}

void emptyRing() {
    gOldest = gNewest = gHighest = gTop = nullptr;
    gLineCount = 0;
    gTopIndex = 0;
    gLargestTop = 0;
}

// Drops the oldest record; the window's top record moves with it.
void dropOldest() {
    unsigned char* dropped = gOldest;
    gOldest = dropped == gHighest ? gRing : dropped + recordSize(dropped);
    if (gTop == dropped) gTop = gOldest;
    gLineCount--;
    // The index counts from the oldest line, so it falls by one even though gTop stays put. At 0
    // the top itself was dropped, and its successor takes over index 0.
    if (gTopIndex > 0) gTopIndex--;
}

// Writes one coded line of n bytes into the ring (the lock is held).
void appendRecord(const unsigned char* coded, int n) {
    const int need = n + 2;
    unsigned char* place;
    bool becomesHighest = false;
    if (gOldest == nullptr) {
        place = gRing;
        gOldest = gTop = gHighest = gRing;
        becomesHighest = true;
    } else {
        place = gNewest + recordSize(gNewest);
        if (gOldest <= gNewest) { // not wrapped
            // A record is not split across the ring's end. When the tail is too short it stays
            // unused, and gHighest keeps marking the last record before it.
            if (ringLast() - place + 1 < need)
                place = gRing;
            else
                becomesHighest = true;
        }
        // Drops old lines until the gap before the oldest holds the record. With place at offset
        // 100, the oldest at 104 and need 12, the gap is 4; dropping a 10-byte record moves the
        // oldest to 114, and the gap of 14 is enough.
        while (place <= gOldest && gOldest - place < need && gLineCount > 0) {
            const bool droppingHighest = gOldest == gHighest;
            dropOldest();
            // With the highest record gone, the oldest is at the ring start and everything from
            // place to the ring's end is free. The new record either fits there and becomes the
            // highest, or the newest becomes the highest and the search restarts at the ring
            // start.
            if (droppingHighest) {
                if (ringLast() - place + 1 >= need) {
                    becomesHighest = true;
                    break;
                }
                gHighest = gNewest;
                place = gRing;
            }
        }
        if (gLineCount == 0) { // everything dropped (only with a tiny ring)
            emptyRing();
            place = gRing;
            gOldest = gTop = gHighest = gRing;
            becomesHighest = true;
        }
    }
    place[0] = static_cast<unsigned char>(n);
    std::memcpy(place + 1, coded, n);
    place[n + 1] = static_cast<unsigned char>(n);
    // Set only now, because the loop above still needs the previous newest record as the possible
    // new gHighest.
    gNewest = place;
    if (becomesHighest) gHighest = place;
}

// Keeps the view at the end after an append (before the line count grows).
void keepViewAtEnd() {
    const int rows = gNumRows;
    if (gLineCount >= rows) {
        const int largest = std::max(gLineCount - rows, 0);
        if (gResized || gTopIndex != largest) {
            gTopIndex = largest;
            gTop = largest == 0 ? gOldest : locate(gNewest, -rows);
            gResized = false;
        }
        gTopIndex++;
        gTop = nextRecord(gTop);
    }
    gLineCount++;
}

// The scroll bar takes the view's values read under the lock (an append may
// run on the command thread meanwhile).
void setScrollBar() {
    if (gHooks.setScrollBar == nullptr) return;
    int largest;
    int top;
    {
        std::lock_guard<std::recursive_mutex> lock(gRingMutex);
        largest = gLargestTop;
        top = gTopIndex;
    }
    gHooks.setScrollBar(largest, top);
}

// The text of a record as the log receives it, into out (3 * 254 + 1 bytes).
int translatedRecord(const unsigned char* record, char* out, int size) {
    char plain[kDisplayLineMax + 1];
    const int len = decodeDisplayLine(record + 1, record[0], plain, sizeof plain);
    return translateSpecialChars(plain, len, out, size, outInfo.semiGraph);
}

} // namespace

// ---- coding -----------------------------------------------------------------------

int encodeDisplayLine(const char* text, int len, unsigned char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // The cut at 254 keeps run counts and the record's length within one byte.
    len = std::min(len, kDisplayLineMax);
    int o = 0;
    for (int i = 0; i < len;) {
        const unsigned char c = p[i];
        int run = 1;
        // For "a-----" the result is 'a', 2, 5: three bytes for six characters. Runs too short for
        // a marker are copied as they are.
        while (i + run < len && p[i + run] == c)
            run++;
        const int k = frequentIndex(c);
        if (k >= 0 && run >= kMinFrequentRun) {
            out[o++] = static_cast<unsigned char>(k);
            out[o++] = static_cast<unsigned char>(run);
        } else if (k < 0 && run >= kMinOtherRun) {
            out[o++] = kRunMarker;
            out[o++] = c;
            out[o++] = static_cast<unsigned char>(run);
        } else {
            std::memcpy(out + o, p + i, run);
            o += run;
        }
        i += run;
    }
    return o;
}

int decodeDisplayLine(const unsigned char* coded, int n, char* out, int size) {
    if (size <= 0) return 0;
    int o = 0;
    auto put = [&](unsigned char c, int count) {
        for (int j = 0; j < count && o < size - 1; ++j)
            out[o++] = static_cast<char>(c);
    };
    for (int i = 0; i < n;) {
        const unsigned char b = coded[i];
        // A count may itself be below 5, so coded bytes can only be read from the left, stepping
        // over whole groups. A marker whose group is cut off by n is taken as a literal, which
        // keeps reads inside the input.
        if (b < 5 && i + 1 < n) {
            put(gOftenRepeated[b], coded[i + 1]);
            i += 2;
        } else if (b == kRunMarker && i + 2 < n) {
            put(coded[i + 1], coded[i + 2]);
            i += 3;
        } else {
            put(b, 1);
            i += 1;
        }
    }
    out[o] = '\0';
    return o;
}

// ---- the ring ------------------------------------------------------------------------

int zek_initializeOutputBuffer() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    // Allocating again would lose the lines held and every record position in use.
    if (gRing != nullptr) return 0;
    const int kb = std::max(outInfo.dBufSize, kDisplayBufMinKB);
    gRing = static_cast<unsigned char*>(allocBlock(size_t(kb) * 1024));
    if (gRing == nullptr) return 1;
    gRingSize = kb * 1024;
    emptyRing();
    gOutputBufferEmpty = true;
    return 0;
}

void zek_finalizeOutputBuffer() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    gRing = static_cast<unsigned char*>(deallocBlock(gRing));
    gRingSize = 0;
    emptyRing();
}

int outputBufferSize() {
    return gRingSize;
}

void addLineToBuffer(const char* text, int len) {
    if (text == nullptr) return;
    if (len > 0 && text[len - 1] == '\n') len--;
    // Coding works on local data, so it is done before the lock is taken. A length of 0 or less
    // still stores an empty record of two bytes.
    unsigned char coded[kDisplayLineMax + 1];
    const int n = encodeDisplayLine(text, std::max(len, 0), coded);
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    if (gRing == nullptr) return;
    appendRecord(coded, n);
    keepViewAtEnd();
    gOutputBufferEmpty = false;
    gLinesSinceRedraw++;
}

// The record must still be in the ring: an append may have dropped it since the caller obtained
// it, and its bytes may then belong to another line.
DisplayRecord locatePB(DisplayRecord record, int n) {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return locate(const_cast<unsigned char*>(record), n);
}

DisplayRecord oldestDisplayRecord() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return gOldest;
}

DisplayRecord newestDisplayRecord() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return gNewest;
}

int decodeDisplayRecord(DisplayRecord record, char* buffer, int size) {
    if (size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    if (record == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    return decodeDisplayLine(record + 1, record[0], buffer, size);
}

void getLineFromOutputBuffer(int index, char* buffer, int size) {
    if (size <= 0) return;
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    // Each call walks from the oldest record, so its cost grows with index; a negative index reads
    // the oldest line.
    unsigned char* record = locate(gOldest, std::max(index, 0));
    if (record == nullptr) {
        buffer[0] = '\0';
        return;
    }
    decodeDisplayLine(record + 1, record[0], buffer, size);
}

void clearDisplayBuffer() {
    {
        std::lock_guard<std::recursive_mutex> lock(gRingMutex);
        gOutputBufferEmpty = true;
        emptyRing();
    }
    // Called after the lock is released, since the hook may pass the work to the main thread,
    // which needs the lock itself.
    forceOutputDisplayRedraw(true);
}

int saveOutputBuffer() {
    if (!loggingOutput()) return 0;
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    if (gOldest == nullptr) return 0;
    char line[3 * kDisplayLineMax + 2];
    for (unsigned char* record = gOldest;; record = nextRecord(record)) {
        // One byte is held back from the translation for the newline, which replaces the
        // terminator.
        int n = translatedRecord(record, line, sizeof line - 1);
        line[n++] = '\n';
        if (writeLogLine(line, n) != 0) {
            closeLogFile(false);
            return 1;
        }
        if (record == gNewest) break;
    }
    return 0;
}

char* loadOutputBufferForEditor(int64_t* length) {
    // Held over both passes: the first measures and the second fills, so the lines must not change
    // between them. Translated lines of 3 and 0 characters give a total of 5 and a block of 6
    // bytes. An empty ring gives an empty text, not null.
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    char line[3 * kDisplayLineMax + 2];
    int64_t total = 0;
    if (gOldest != nullptr) {
        for (unsigned char* record = gOldest;; record = nextRecord(record)) {
            total += translatedRecord(record, line, sizeof line) + 1;
            if (record == gNewest) break;
        }
    }
    char* text = static_cast<char*>(allocBlock(size_t(total) + 1));
    if (text == nullptr) return nullptr;
    int64_t at = 0;
    if (gOldest != nullptr) {
        for (unsigned char* record = gOldest;; record = nextRecord(record)) {
            const int n = translatedRecord(record, line, sizeof line);
            std::memcpy(text + at, line, n);
            at += n;
            text[at++] = '\r';
            if (record == gNewest) break;
        }
    }
    text[at] = '\0';
    if (length != nullptr) *length = at;
    return text;
}

bool isOutputBufferEmpty() {
    return gOutputBufferEmpty;
}

void setOutputBufferEmpty(bool flag) {
    gOutputBufferEmpty = flag;
}

// ---- scrolling state -------------------------------------------------------------------

int displayLineCount() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return gLineCount;
}

int displayTopLine() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return gTopIndex;
}

int displayLargestTopLine() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return gLargestTop;
}

DisplayRecord displayTopRecord() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    return gTop;
}

int setDisplayTopLine(int topLine) {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    // Recomputed first because lines may have arrived since the last redraw. With 100 lines and 25
    // rows the limit is 75, so a request for 90 gives 75. The top record is then reached by
    // walking from its present place.
    gLargestTop = std::max(gLineCount - gNumRows, 0);
    topLine = std::clamp(topLine, 0, gLargestTop);
    if (topLine != gTopIndex && gTop != nullptr) {
        gTop = locate(gTop, topLine - gTopIndex);
        gTopIndex = topLine;
    }
    return gTopIndex;
}

int getOutputDisplayRows() {
    return gNumRows;
}

// Only stores the number. adjustAfterMainWnHeightChange compares against it, so setting the new
// height here first makes that call return without moving the view.
void setOutputNumRows(int rows) {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    gNumRows = std::max(rows, 0);
}

void adjustAfterMainWnHeightChange(int rows) {
    {
        std::lock_guard<std::recursive_mutex> lock(gRingMutex);
        if (rows <= 0 || rows == gNumRows) return;
        const int old = gNumRows;
        if (gTop != nullptr) {
            if (rows < old) {
                // The last line stays visible.
                const int move = std::min(old - rows, std::max(gLineCount - gTopIndex - rows, 0));
                gTop = locate(gTop, move);
                gTopIndex += move;
            } else {
                // Fill the window when older lines exist.
                const int move = std::min(rows - old, gTopIndex);
                gTop = locate(gTop, -move);
                gTopIndex -= move;
            }
        }
        gNumRows = rows;
        // The first sizing, from 0 rows, does not count as a resize. The flag makes the next
        // append to a full window look up the top record afresh, and is cleared there.
        if (old != 0) gResized = true;
        gLargestTop = std::max(gLineCount - gNumRows, 0);
        if (gTopIndex > gLargestTop) {
            gTop = locate(gTop, gLargestTop - gTopIndex);
            gTopIndex = gLargestTop;
        }
    }
    setScrollBar();
}

bool displayWindowResized() {
    return gResized;
}

void setOutputTopLineVpos(int pixels) {
    gVposTopLine = pixels;
}

int getOutputTopLineVpos() {
    return gVposTopLine;
}

void setOutputFontMetrics(double lineHeight, double charWidth) {
    gLineHeight = lineHeight;
    gCharWidth = charWidth;
}

double getOutputLineHeight() {
    return gLineHeight;
}

double getOutputCharWidth() {
    return gCharWidth;
}

// The text is reused for the next row, so fxn must copy what it keeps, and it must not append,
// which could drop the record being visited. Rows below the newest line get no call. fxn may use
// the reading functions, as the lock is recursive.
void forEachVisibleOutputLine(void (*fxn)(int row, const char* text, void* data), void* data) {
    if (fxn == nullptr) return;
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    unsigned char* record = gTop;
    char text[kDisplayLineMax + 1];
    for (int row = 0; row < gNumRows && record != nullptr; ++row) {
        decodeDisplayLine(record + 1, record[0], text, sizeof text);
        fxn(row, text, data);
        if (record == gNewest) break;
        record = nextRecord(record);
    }
}

void forceOutputDisplayRedraw(bool force) {
    if (!force && gLinesSinceRedraw == 0) return;
    // The counter is still untouched here, so a forwarded request without force that arrives at
    // this function finds the lines still pending.
    if (gHooks.forwardRedraw != nullptr && gHooks.forwardRedraw(force)) return;
    {
        std::lock_guard<std::recursive_mutex> lock(gRingMutex);
        gLargestTop = std::max(gLineCount - gNumRows, 0);
        if (gTopIndex > gLargestTop) {
            gTop = locate(gTop, gLargestTop - gTopIndex);
            gTopIndex = gLargestTop;
        }
        // Cleared before the pane is invalidated, so a line appended from here on counts towards
        // the next redraw.
        gLinesSinceRedraw = 0;
    }
    if (gHooks.invalidatePane != nullptr) gHooks.invalidatePane();
    setScrollBar();
}

int displayLinesSinceRedraw() {
    return gLinesSinceRedraw;
}

void setDisplayHooks(const DisplayHooks& hooks) {
    gHooks = hooks;
}

// The ring stays allocated, and the font metrics keep their values.
void resetDisplayBuffer() {
    std::lock_guard<std::recursive_mutex> lock(gRingMutex);
    emptyRing();
    gNumRows = 0;
    gResized = false;
    gVposTopLine = 0;
    gOutputBufferEmpty = true;
    gLinesSinceRedraw = 0;
    gHooks = {};
}
