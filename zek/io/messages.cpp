/*
 * Turns message formats into printed errors and warnings. The formatted text is cut at its first
 * TAB into message and explanation and printed through the zek_printf hook; an explanation
 * registered for an error's number replaces the built-in one. File errors are first mapped from an
 * operating-system code to a message number and then take the same path. The overrides, the
 * showing flag and the hook table are plain shared variables without a lock; the error count is
 * atomic.
 */
#include "zek/io/messages.h"

#include "zek/io/error_count.h"

#include <syslog.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"

namespace {

constexpr const char* kUnknownError =
    "Unknown error.\tWe try to anticipate possible errors and provide better "
    "messages; however, this one was not expected.";
constexpr const char* kWarningPrefix = "******  ";

// The text is stored inside the entry, so entries can be moved as raw bytes and the caller's
// string needn't outlive the call that registers it.
struct ExplanationOverride {
    int code;
    char text[kMaxExplanationLength + 1];
};

// Explanation overrides: created on first use, freed when the last is removed.
ExplanationOverride* gOverrideVec = nullptr;
// Also the allocated length, since each addition grows the array by exactly one entry.
uint32_t gOverrideCount = 0;

bool gShowingError = false;
// Relaxed order is enough because the number guards no other data. resetMessages leaves it
// running, so compare two readings instead of expecting zero.
std::atomic<uint64_t> gErrorsShown{0};
bool gForceErrorMsgToMainWindow = false;
MessageHooks gMsgHooks = {};

// The earliest entry wins when a code was registered twice; the later one takes effect once
// clearErrorExplanation has removed the first.
const char* findOverride(int code) {
    for (uint32_t i = 0; i < gOverrideCount; i++)
        if (gOverrideVec[i].code == code) return gOverrideVec[i].text;
    return nullptr;
}

void formatMessage(char* buffer, const char* format, va_list args) {
    std::vsnprintf(buffer, kMessageBufferSize, format, args); // cut to 1023 characters
}

// Splits text at its first TAB: the message is copied into message, the
// explanation (or null) is returned as a pointer into text.
const char* splitMessage(const char* text, char* message) {
    // For "A\tB" the message is "A" and the result points at "B" inside text, so text must stay
    // alive while the explanation is in use. "A\t" gives an empty explanation, not null.
    const char* tab = std::strchr(text, '\t');
    size_t n = tab != nullptr ? static_cast<size_t>(tab - text) : std::strlen(text);
    if (n > static_cast<size_t>(kMessageBufferSize - 1)) n = kMessageBufferSize - 1;
    std::memcpy(message, text, n);
    message[n] = '\0';
    return tab != nullptr ? tab + 1 : nullptr;
}

} // namespace

// Returns 1 in every case, so a caller can report and fail in one statement.
int showErrorMsg(int code, const char* text) {
    // The old value is put back at the end, so an error raised while another is being shown
    // doesn't clear the outer one's flag.
    bool wasShowing = gShowingError;
    gShowingError = true;
    gErrorsShown.fetch_add(1, std::memory_order_relaxed);

    // Every build that has no alerts (the console) shows errors as text; the
    // graphical layer will take the alert path for errors not forced here.
    char message[kMessageBufferSize];
    const char* explanation = splitMessage(text != nullptr ? text : "", message);
    // An override also supplies an explanation to a message that had none.
    if (const char* over = findOverride(code); over != nullptr) explanation = over;

    if (code == 0)
        zek_printf("\nError: ");
    else
        zek_printf("\nError(#%d): ", code);
    // Read after the label and before the message, so the explanation is indented relative to the
    // label. "Error(#102): " has 13 characters; a column of 13 gives an indent of 17.
    int column = getCurLineLength();
    zek_printf("\b%s\n", message);
    if (explanation != nullptr) {
        int prevIndent = setOutputIndentLevel(column + 4);
        zek_printf("%s\n", explanation);
        setOutputIndentLevel(prevIndent);
    }
    forceBlankLine();

    if (gMsgHooks.discardTypeAhead != nullptr) gMsgHooks.discardTypeAhead();
    gShowingError = wasShowing;
    return 1;
}

int errorMsg(int code, const char* format, ...) {
    // The caller's code is dropped here and the error is reported as number 1.
    if (format == nullptr) return showErrorMsg(1, kUnknownError);
    char buffer[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    formatMessage(buffer, format, args);
    va_end(args);
    return showErrorMsg(code, buffer);
}

int showWarningMsg(int /*code*/, const char* text) {
    char message[kMessageBufferSize];
    // The returned explanation is ignored: a warning prints its message part only, without its
    // number, and isn't added to the error count.
    splitMessage(text != nullptr ? text : "", message);

    if (gMsgHooks.errorSound != nullptr) gMsgHooks.errorSound();
    putNewline();
    const char* prevPrefix = setOutputPrefix(kWarningPrefix);
    zek_printf("\nWarning: \b%s\n", message);
    putNewline();
    // The prefix is global to the output, so it has to be restored before returning or later lines
    // would carry the asterisks too.
    setOutputPrefix(prevPrefix);
    return 0;
}

int warningMsg(int code, const char* format, ...) {
    if (format == nullptr) return showWarningMsg(code, kUnknownError);
    char buffer[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    formatMessage(buffer, format, args);
    va_end(args);
    return showWarningMsg(code, buffer);
}

void setErrorExplanation(int code, const char* explanation) {
    if (reallocArray(reinterpret_cast<void**>(&gOverrideVec), gOverrideCount + 1, sizeof(ExplanationOverride),
                     gOverrideCount) != 0)
        return; // silently dropped
    // The count rises only after the array has grown, so a failed allocation leaves the count as
    // it was.
    ExplanationOverride& e = gOverrideVec[gOverrideCount++];
    e.code = code;
    std::snprintf(e.text, sizeof e.text, "%s", explanation != nullptr ? explanation : "");
}

void clearErrorExplanation(int code) {
    for (uint32_t i = 0; i < gOverrideCount; i++) {
        if (gOverrideVec[i].code != code) continue;
        // Closes the gap and keeps the order, which findOverride relies on. With three entries,
        // removing index 0 moves two; removing the last moves zero bytes.
        std::memmove(&gOverrideVec[i], &gOverrideVec[i + 1],
                     (gOverrideCount - i - 1) * sizeof(ExplanationOverride));
        gOverrideCount--;
        if (gOverrideCount == 0) gOverrideVec = static_cast<ExplanationOverride*>(deallocArray(gOverrideVec));
        return;
    }
}

void forceErrorMsgToMainWindow(bool flag) {
    gForceErrorMsgToMainWindow = flag;
}

bool showingError() {
    return gShowingError;
}

uint64_t errorsShownCount() {
    return gErrorsShown.load(std::memory_order_relaxed);
}

// Picks a number and a format for osError and reports them in one shared call at the end. Cases
// that don't fit that call's single file-name argument report for themselves and return.
void showFileError(int osError, const char* fileName) {
    int code;
    const char* format;
    switch (osError) {
    case 0:
        code = 105;
        format =
            "I/O error on file \"%s\"\tWe try to anticipate possible errors and provide better messages; "
            "however, this one was not expected.";
        break;
    case -33:
        code = 161;
        format = "Cannot open file \"%s\" because the directory is full.\tTry deleting some files.";
        break;
    case -34:
        code = 162;
        format =
            "Disk is full (while writing file \"%s\").\tEither free up some space on the disk or save file "
            "to a different volume.";
        break;
    case kFileErrTooLarge:
        code = 167;
        format = "File \"%s\" is too large (the file-size limit was reached while writing it).\tRaise the "
                 "limit (ulimit -f) or write less to the file.";
        break;
    case -35:
    case -43:
        code = 102;
        format =
            "Cannot find file \"%s\"\tMake sure the filename has been specified correctly (including upper- "
            "vs. lower-case on operating systems where case is important in filenames).";
        break;
    case -37:
        code = 103;
        format = "Invalid file name: %s";
        break;
    // Reports nothing, and the error count stays unchanged.
    case -38:
        return;
    case -42:
        code = 170;
        format =
            "Cannot open file \"%s\" because too many files are already open.\tPlease close some files and "
            "try again.";
        break;
    case -44:
        code = 163;
        format = "Cannot open file \"%s\" (disk is locked).\tUnlock the disk or choose a different volume.";
        break;
    case -45:
        code = 164;
        format =
            "File \"%s\" is locked.\tEither choose a different file name or unlock the file (e.g., by using "
            "\"Get Info\" in the Finder).";
        break;
    case -47:
        code = 166;
        format = "File \"%s\" is busy.\tPlease try the operation again later.";
        break;
    case -49:
        code = 165;
        format =
            "File \"%s\" is already open for writing by a different instance of this program or by another "
            "program.\tYou cannot use the file in the current context until it has been closed elsewhere.";
        break;
    case -54:
        code = 171;
        format = "Could not open file \"%s\".\tThe file may be locked, or open in another application.";
        break;
    // This text has no place for the file name, so it bypasses the shared call.
    case -120:
        errorMsg(172,
                 "Directory not found.\tMake sure the file specification references an existing directory.");
        return;
    case -5000:
        code = 169;
        format = "Access to file \"%s\" denied (file is locked, or you do not have appropriate permissions).";
        break;
    // Two arguments, the code before the name: -36 on "a.nex" gives: I/O error -36 on file
    // "a.nex".
    default:
        errorMsg(
            106,
            "I/O error %d on file \"%s\"\tWe try to anticipate possible errors and provide better messages; "
            "however, this one was not expected.",
            osError, fileName != nullptr ? fileName : "");
        return;
    }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is a variable, which the compiler can't check against the arguments. Each format
    // that reaches this line must hold exactly one %s.
    errorMsg(code, format, fileName != nullptr ? fileName : "");
#pragma GCC diagnostic pop
}

// Prints nothing for codes 106 and 107, without a position hook, when the hook returns 0, or when
// the input isn't a file.
void showFilePosForError(int code) {
    if (code == 106 || code == 107) return;
    if (gMsgHooks.activeInputPosition == nullptr) return;
    ErrorFilePosition pos = {};
    if (gMsgHooks.activeInputPosition(&pos) == 0 || !pos.isFileInput) return;
    zek_printf("Error occurred while processing line %lld of file %s\n", (long long)(pos.line + 1),
               pos.fileName != nullptr ? pos.fileName : "");
    forceBlankLine();
}

void errorSysLog(const char* format, ...) {
    char buffer[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    formatMessage(buffer, format, args);
    va_end(args);
    // Passed as an argument because the finished text may contain percent signs, which syslog
    // would otherwise interpret.
    syslog(LOG_ERR, "%s", buffer);
}

void setMessageHooks(const MessageHooks& hooks) {
    // Replaces the whole table, so an entry left null switches off a hook set earlier.
    gMsgHooks = hooks;
}

void resetMessages() {
    gOverrideVec = static_cast<ExplanationOverride*>(deallocArray(gOverrideVec));
    gOverrideCount = 0;
    gShowingError = false;
    gForceErrorMsgToMainWindow = false;
    gMsgHooks = {};
}
