#include "zek/io/log_file.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "zek/io/file_names.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

LogFile logFile = {};
bool gLogStop = false;
bool gLogUserNamed = false;

namespace {

LogHooks gLogHooks = {};
bool gLogWriteFailed = false;

int64_t nowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Whether the display buffer's second line is the full banner's title, so a
// seeded log already starts with the banner.
bool displayBufferStartsWithBanner() {
    if (gLogHooks.getDisplayLine == nullptr) return false;
    char line[16]; // read as at most 15 characters
    if (gLogHooks.getDisplayLine(1, line, sizeof line) == 0) return false;
    return std::strcmp(line, kBannerTitle) == 0;
}

} // namespace

bool loggingOutput() {
    return logFile.logging && logFile.stream != nullptr;
}

int writeLogLine(const char* line, int len) {
    if (!loggingOutput()) return 0;
    FILE* f = logFile.stream->file;
    errno = 0;
    size_t n = std::fwrite(line, 1, static_cast<size_t>(len), f);
    if (n == static_cast<size_t>(len)) checkLogFlush();
    // A failed write, or a failed flush of earlier lines, stops logging.
    if (n != static_cast<size_t>(len) || std::ferror(f)) {
        logFile.logging = false; // the caller closes the log once it is safe to print
        if (logFile.writeError == 0) logFile.writeError = errno != 0 ? errno : -1;
        gLogWriteFailed = true;
        return 1;
    }
    return 0;
}

bool takeLogWriteFailure() {
    bool failed = gLogWriteFailed;
    gLogWriteFailed = false;
    return failed;
}

void flushLogFile() {
    if (logFile.stream != nullptr) flushStream(logFile.stream);
    logFile.nextFlushTime = nowSeconds() + kLogFlushIntervalSeconds;
}

void checkLogFlush() {
    if (logFile.flushLog || nowSeconds() >= logFile.nextFlushTime) flushLogFile();
}

int doFlushParm(bool previousValue) {
    if (logFile.flushLog && !previousValue) flushLogFile();
    return 0;
}

int closeLogFile(bool quiet) {
    logFile.logging = false;
    if (logFile.stream == nullptr) return 0;
    // Named by the stream: logFile.name may already hold the next log's name.
    if (!quiet) myprintf("\nLogging of output to file \"%s\" discontinued.\n", logFile.stream->fileSpec.path);
    // A failed write is reported by its own error (disk full, file too
    // large), not by what closing the damaged stream says afterwards.
    const int err = logFile.writeError;
    logFile.writeError = 0;
    if (err != 0) {
        if (err < 0) gLogWriteFailed = true;
        return abandonStream(&logFile.stream, err > 0 ? err : 0) | 1;
    }
    int result = closeStream(&logFile.stream);
    if (result != 0) gLogWriteFailed = true;
    return result;
}

int openLogFile(bool withOutputSoFar) {
    if (logFile.stream != nullptr) closeLogFile(false);
    logFile.logging = false;

    int rc = openOutputStream(logFile.name, logFile.replace, logFile.append, &logFile.stream);
    if (rc != 0 || logFile.stream == nullptr) {
        myprintf("\nLog file not opened.\n\n");
        return rc != 0 ? rc : 1;
    }
    logFile.nextFlushTime = nowSeconds() + kLogFlushIntervalSeconds;

    if (!(withOutputSoFar && displayBufferStartsWithBanner())) {
        forceBlankLine();
        if (gLogHooks.writeBanner != nullptr)
            gLogHooks.writeBanner(logFile.stream->file, logFile.append ? 1 : 0);
    }

    if (withOutputSoFar && gLogHooks.saveDisplayBufferToLog != nullptr) {
        logFile.logging = true;
        if (gLogHooks.saveDisplayBufferToLog() != 0) {
            if (logFile.stream != nullptr) closeLogFile(false);
            return 1;
        }
    }

    logFile.logging = false; // the announcement is not part of the log
    myprintf("\nLogging output to file \"%s\"%s.\n", streamPathnameForDisplay(logFile.stream, 256),
             logFile.append ? " (appending)" : "");
    forceBlankLine();
    logFile.logging = true;
    logFile.lastAppend = logFile.append;
    return 0;
}

void setDefaultLogFileName() {
    if (logFile.logging || gLogUserNamed) return;
    makeDefaultFilename(makeDataFileNameString(), ".log", logFile.name);
}

int finishLogCommandHandling() {
    int result = 0;
    if (logFile.replace && logFile.append) logFile.append = false;

    bool open = false;
    if (logFile.logging && gLogStop) {
        closeLogFile(false);
    } else if (logFile.fileGiven) {
        logFile.lastAppend = false;
        open = true;
    } else if (logFile.logging || !logFile.start) {
        if (logFile.flushLog != logFile.savedFlushLog) {
            myprintf("\nFlushing of log file after each line %s", logFile.flushLog ? "enabled" : "disabled");
            if (!loggingOutput()) myputs(" (but no log file is currently open)");
            putNewline();
        } else if (loggingOutput()) {
            myprintf("\nLog file status not changed (still logging to file \"%s\").\n",
                     streamPathnameForDisplay(logFile.stream, 256));
        } else {
            myprintf("\nLog file status not changed (no log file open).\n");
        }
    } else {
        // start without a file: a restarted log continues the way the previous one was opened.
        if (!logFile.replace && !logFile.append) logFile.append = logFile.lastAppend;
        open = true;
    }

    if (open) {
        char expanded[kPathnameBufferSize];
        expandPathname(logFile.name, nullptr, expanded);
        copyPathname(expanded, logFile.name);
        if (!logFile.append && !logFile.replace && fileExists(logFile.name)) {
            if (inDefaultMode() && logFile.keepExisting) {
                // Nobody to ask, and the user said not to replace it.
                errorMsg(0, kMsgFileNotReplaced, logFile.name);
                myprintf("\nLog file not opened.\n\n");
                result = 1;
            } else if (inDefaultMode()) {
                logFile.replace = true;
            } else {
                char shown[128];
                makePathnameForDisplayFromString(logFile.name, shown, sizeof shown);
                char message[256];
                std::snprintf(message, sizeof message, "The file \"%s\" already exists.", shown);
                int button = myStandardAlert(kAlertChoice, message,
                                             "Do you want to replace it, append to it, or cancel?",
                                             "Replace/Append", "Replace", "Cancel", "Append", 1, 2);
                if (button == 1)
                    logFile.replace = true;
                else if (button == 3)
                    logFile.append = true;
                else
                    result = 2;
            }
            if (result != 0 && logFile.prevName != nullptr) {
                // Cancelled: the log keeps its previous name and state.
                copyPathname(logFile.prevName, logFile.name);
            }
        }
        // A log that cannot be opened (a lock held elsewhere included) is an
        // error; only the user's cancel above is result 2.
        if (result == 0 && openLogFile(logFile.outputSoFar) != 0) result = 1;
    }

    logFile.prevName = deallocPathnameBuffer(logFile.prevName);
    return result;
}

void setLogHooks(const LogHooks& hooks) {
    gLogHooks = hooks;
}

void resetLogFile() {
    closeLogFile(true);
    gLogWriteFailed = false;
    logFile.prevName = deallocPathnameBuffer(logFile.prevName);
    logFile = {};
    gLogStop = false;
    gLogUserNamed = false;
    gLogHooks = {};
}
