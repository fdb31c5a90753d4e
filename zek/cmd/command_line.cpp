/*
 * Moves one command line at a time between the history ring, the shared buffer in cmdLine and the
 * installed executor. The recall functions copy a ring entry into the buffer and mark it recalled;
 * executeCmdLine tidies whatever text the buffer holds, stores it unless it is so marked, and
 * calls the executor. The executor takes no argument, so the text reaches it through the buffer
 * and its read position. allocCmdLine has to come first: without a buffer, stuffed text is dropped
 * and executeCmdLine returns 1.
 */
#include "zek/cmd/command_line.h"

#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/io/front_end.h"
#include "zek/io/hooks.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"

CmdLine cmdLine = {nullptr, 0, 0, false, false};

namespace {

ExecCmdFxn gExecCmdFxn = nullptr;
StringRing* gCmdHistory = nullptr;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Puts a history entry into the buffer as a recalled, unedited text.
const char* recall(const char* text) {
    if (text == nullptr) return nullptr;
    // A stored line can have 254 characters, 253 plus the appended ";". Recalling it cuts the ";"
    // off again, and executeCmdLine puts it back.
    stuffCmdLineText(text, -1, false);
    cmdLine.recalled = true;
    // With fresh cleared, the next showPrevCmdString steps to an older entry instead of repeating
    // this one.
    cmdLine.fresh = false;
    return getCmdLineBufferText();
}

} // namespace

// ---- the buffer ---------------------------------------------------------------

int allocCmdLine() {
    if (cmdLine.buffer == nullptr) cmdLine.buffer = static_cast<char*>(allocBlock(kCmdLineBufferSize));
    cmdLine.readPos = cmdLine.end = 0;
    return cmdLine.buffer == nullptr ? 1 : 0;
}

void freeCmdLine() {
    cmdLine.buffer = static_cast<char*>(deallocBlock(cmdLine.buffer));
    cmdLine = {nullptr, 0, 0, false, false};
}

int getMaxCmdLineChars() {
    return kMaxCmdLineChars;
}

void flushCmdLineBuffer() {
    cmdLine.readPos = cmdLine.end = 0;
    if (cmdLine.buffer != nullptr) cmdLine.buffer[0] = '\0';
}

void stuffCmdLineText(const char* text, int length, bool appendSemicolon) {
    cmdLine.readPos = cmdLine.end = 0;
    if (cmdLine.buffer == nullptr) return;
    if (text == nullptr) text = "";
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    // The cap keeps the writes below in bounds: 253 characters, a ";" and the terminator take 255
    // of the 256 bytes.
    if (n > size_t(kMaxCmdLineChars)) n = kMaxCmdLineChars;
    // The source must not lie inside the buffer, because memcpy does not allow overlap.
    std::memcpy(cmdLine.buffer, text, n);
    // The n > 0 test keeps an empty text empty and guards the index n - 1.
    if (appendSemicolon && n > 0 && cmdLine.buffer[n - 1] != ';') cmdLine.buffer[n++] = ';';
    cmdLine.buffer[n] = '\0';
    cmdLine.end = int32_t(n);
}

const char* getCmdLineBufferText() {
    return cmdLine.buffer != nullptr ? cmdLine.buffer : "";
}

int readCharFromCmdLineBuffer() {
    if (cmdLine.buffer == nullptr || cmdLine.readPos >= cmdLine.end) return -1;
    // Going through unsigned char keeps a byte such as 0xFF at 255, distinct from the end value
    // -1.
    return static_cast<unsigned char>(cmdLine.buffer[cmdLine.readPos++]);
}

void decrementCmdLineBufferPos() {
    // Reading -1 does not advance the position, so a put-back after it would deliver the last
    // character a second time.
    if (cmdLine.readPos > 0) cmdLine.readPos--;
}

// ---- execution ------------------------------------------------------------------

void zek_setExecCmdFxn(ExecCmdFxn fxn) {
    gExecCmdFxn = fxn;
}

int executeCmdLine() {
    if (cmdLine.buffer == nullptr) return 1;
    // The line is built in a local copy because start points into the same buffer that is
    // rewritten below.
    char text[kCmdLineBufferSize];
    const char* start = cmdLine.buffer;
    while (isBlank(*start))
        start++;
    size_t n = std::strlen(start);
    while (n > 0 && isBlank(start[n - 1]))
        n--;
    if (n > size_t(kMaxCmdLineChars)) n = kMaxCmdLineChars;
    if (n == 0) {
        flushCmdLineBuffer();
        return 0;
    }
    std::memcpy(text, start, n);
    clearStatusText();
    // A shell command takes the whole line, semicolons included.
    if (text[0] != '!' && text[n - 1] != ';') text[n++] = ';';
    text[n] = '\0';

    // This test has to precede the reset of recalled below; otherwise an unedited recalled entry
    // would be stored again.
    if (!cmdLine.recalled) storeCmdString(text);
    cmdLine.fresh = true;
    cmdLine.recalled = false;
    zek_printf("\n%s%s\n", frontEnd().prompt(), text);

    // stuffCmdLineText would cut the appended ";" of a full line.
    std::memcpy(cmdLine.buffer, text, n + 1);
    cmdLine.readPos = 0;
    cmdLine.end = int32_t(n);
    InputInfo* input = getActiveInput();
    if (input != nullptr && !input->batch) rewindInput(input);
    return gExecCmdFxn != nullptr ? gExecCmdFxn() : 1;
}

// ---- the history -------------------------------------------------------------------

int zek_initializeCmdRecall() {
    if (gCmdHistory == nullptr) gCmdHistory = createStringRing(kCmdHistorySize);
    return gCmdHistory == nullptr ? 1 : 0;
}

void zek_finalizeCmdRecall() {
    gCmdHistory = destroyStringRing(gCmdHistory);
}

void storeCmdString(const char* text) {
    if (gCmdHistory != nullptr) pushString(gCmdHistory, text);
}

int cmdHistoryCount() {
    if (getStringRingLen(gCmdHistory) == 0) return 0;
    int count = 1;
    // The oldest entry sits at position 0 and the successor of the newest wraps to 0, which ends
    // the walk. Entries at 0, 10 and 25 give 10, 25, 0 and a count of 3.
    for (uint32_t pos = stringRingSucc(gCmdHistory, 0); pos != 0; pos = stringRingSucc(gCmdHistory, pos))
        count++;
    return count;
}

const char* cmdHistoryString(int index) {
    if (index < 0 || getStringRingLen(gCmdHistory) == 0) return nullptr;
    uint32_t pos = 0;
    for (int i = 0; i < index; ++i) {
        pos = stringRingSucc(gCmdHistory, pos);
        if (pos == 0) return nullptr; // past the newest
    }
    return getStringAtPos(gCmdHistory, pos);
}

const char* showPrevCmdString() {
    if (getStringRingLen(gCmdHistory) == 0) return nullptr;
    if (!cmdLine.fresh)
        setStringRingPos(gCmdHistory, stringRingPred(gCmdHistory, getStringRingPos(gCmdHistory)));
    return recall(getCurrentString(gCmdHistory));
}

const char* showNextCmdString() {
    if (getStringRingLen(gCmdHistory) == 0) return nullptr;
    // Unlike showPrevCmdString this steps even when fresh is set, and from the newest entry it
    // wraps to the oldest.
    setStringRingPos(gCmdHistory, nextCmdHistoryPos(getStringRingPos(gCmdHistory)));
    return recall(getCurrentString(gCmdHistory));
}

const char* setCurrentCmdFromIndex(int index) {
    // The bound is checked first because the backward walk below has no end test of its own.
    if (index < 0 || index >= cmdHistoryCount()) return nullptr;
    uint32_t pos = getLastStringRingPos(gCmdHistory);
    for (int i = 0; i < index; i++)
        pos = stringRingPred(gCmdHistory, pos);
    setStringRingPos(gCmdHistory, pos);
    return recall(getCurrentString(gCmdHistory));
}

const char* deleteCurrentCmdString() {
    if (getStringRingLen(gCmdHistory) == 0) return nullptr;
    deleteCurrentString(gCmdHistory);
    if (getStringRingLen(gCmdHistory) == 0) {
        flushCmdLineBuffer();
        cmdLine.recalled = false;
        return nullptr;
    }
    return recall(getCurrentString(gCmdHistory));
}

void deleteAllCmdStrings() {
    if (gCmdHistory != nullptr) emptyStringRing(gCmdHistory);
    // Text that was typed or edited stays in the buffer; only a recalled entry goes away with the
    // history.
    if (cmdLine.recalled) {
        flushCmdLineBuffer();
        cmdLine.recalled = false;
    }
}

uint32_t nextCmdHistoryPos(uint32_t pos) {
    if (getStringRingLen(gCmdHistory) == 0) return 0;
    return stringRingSucc(gCmdHistory, pos);
}

// Without this call after an edit, executeCmdLine would take the changed text for a recalled entry
// and not store it.
void afterCmdLineTextChange() {
    cmdLine.fresh = true;
    cmdLine.recalled = false;
}

void setCmdLineFlags(bool recalled) {
    cmdLine.recalled = recalled;
    cmdLine.fresh = !recalled;
}
