#include "src/common/app/log_command.h"

#include <cstdio>
#include <cstring>

#include "src/common/app/command_loop.h"
#include "src/common/data/option_list_ids.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_prompts.h"
#include "zek/io/file_names.h"
#include "zek/io/front_end.h"
#include "zek/io/log_file.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kLogNameSize = kParamTextSize; // the option reads at most 255 characters

// Whether the options just read make finishLogCommandHandling open a log:
// a file was named, or `start` was given while no log is open (and `stop`
// does not close an open one instead).
bool logWillOpen() {
    if (logFile.logging && gLogStop) return false;
    return logFile.fileGiven || (!logFile.logging && logFile.start);
}

// The console's own question for an existing log file, asked before the
// decision step so that the step finds replace or append already chosen.
// 0 to go on, 2 when the user cancelled.
int askAboutExistingLog() {
    if (!logWillOpen() || inDefaultMode()) return 0;
    bool append = logFile.append || (!logFile.fileGiven && !logFile.replace && logFile.lastAppend);
    if (logFile.replace || append) return 0;
    char expanded[kPathnameBufferSize];
    expandPathname(logFile.name, nullptr, expanded);
    if (!fileExists(expanded)) return 0;
    return queryLogFileAction(expanded);
}

} // namespace

int getLogFileName(int message, CmdParam*, void* arg) {
    switch (message) {
    case kParamMsgRead: {
        char name[kLogNameSize];
        if (readPathName(name, sizeof name) != 0) return 1;
        copyPathname(name, logFile.name);
        return 0;
    }
    case kParamMsgText:
        if (arg != nullptr)
            *static_cast<const char**>(arg) = logFile.name[0] != '\0' ? logFile.name : "(none)";
        return 0;
    case kParamMsgValueList:
        std::snprintf(cmdOpt.scratch, sizeof cmdOpt.scratch, "%s", "<filename>");
        return 0;
    default:
        // Matched, created, destroyed, saved, restored: the Log command keeps
        // the previous name itself.
        return 0;
    }
}

int doLogCmd(int listId) {
    logFile.savedFlushLog = logFile.flushLog;
    logFile.fileGiven = false;
    gLogStop = false;
    logFile.start = false;
    logFile.append = false;
    logFile.replace = false;

    // Only the dialog seeds a new log with the display buffer.
    logFile.outputSoFar = false;

    logFile.prevName = allocPathnameBuffer();
    if (logFile.prevName == nullptr) return kLoopError;
    expandPathname(logFile.name, nullptr, logFile.prevName);

    // Chosen from a menu, the dialog sets the options and may name the file
    // (asking about one that exists); typed, they are read.
    if (const int dialog = inMenuMode() ? frontEnd().commandDialog(listId) : kNoCommandDialog;
        dialog != kNoCommandDialog) {
        if (dialog != 0 || !logFile.fileGiven) copyPathname(logFile.prevName, logFile.name);
        if (dialog != 0) {
            logFile.prevName = deallocPathnameBuffer(logFile.prevName);
            return kLoopCancelled;
        }
        if (logFile.fileGiven) gLogUserNamed = true;
        return finishLogCommandHandling();
    }

    logFile.name[0] = '\0';
    if (int read = getCmdParams(listId, nullptr, nullptr); read <= 0) {
        copyPathname(logFile.prevName, logFile.name);
        logFile.prevName = deallocPathnameBuffer(logFile.prevName);
        // "log ?;" lists the options: a listing, not an error.
        return read < 0 ? kLoopGoOn : kLoopError;
    }
    logFile.keepExisting = cmdParamGiven(&logFile.replace) && !logFile.replace;
    if (logFile.name[0] != '\0') {
        logFile.fileGiven = true;
        gLogUserNamed = true;
    } else {
        copyPathname(logFile.prevName, logFile.name);
    }

    if (askAboutExistingLog() == 2) {
        // Cancelled: the log keeps its previous name and state.
        copyPathname(logFile.prevName, logFile.name);
        logFile.prevName = deallocPathnameBuffer(logFile.prevName);
        return kLoopAborted;
    }
    return finishLogCommandHandling();
}

int doVornLogCmd() {
    return doLogCmd(kListLog);
}
