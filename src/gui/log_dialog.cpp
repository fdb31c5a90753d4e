// The Log Output dialog: whether the output goes to a log file, the file
// (chosen with a Save dialog, which asks whether to replace or append to a
// file that exists), whether the screen shows the output too, and whether a
// new log starts with what the display already holds.  OK echoes the Log
// command with what changed; the command then decides as a typed one does.
#include <cstdio>

#include "src/gui/program_dialogs.h"
#include "zek/base/strings.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/file_names.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"
#include "src/common/data/option_list_ids.h"

namespace {

enum LogItem : int {
    kLgLogToFile = 3,
    kLgSet = 4,
    kLgPath = 5,
    kLgSuppress = 6,
    kLgWithBuffer = 7,
    kLgHelp = 8,
};

// The screen output setting when the dialog opened (it is a Set option).
bool sMonitorBefore = true;

// The log file's display path (the file chosen, else the current one).
void showLogPath(DialogRef ref) {
    const char* path = logFile.fileGiven || logFile.prevName == nullptr ? logFile.name : logFile.prevName;
    char shown[128];
    makePathnameForDisplayFromString(path, shown, sizeof shown);
    setDlgStaticText(ref, kLgPath, shown);
}

// "Set...": the file to log to.  A file that exists is replaced or appended
// to as the user answers; Cancel there leaves everything as it was.
int handleLogSetButton(DlgInfo* dialog, int, intptr_t) {
    FileDlgData* data =
        createFileDlgData(true, "Log output to file:", nullptr, 0, -1, nullptr, nullptr, nullptr);
    if (data == nullptr) return 0;
    const char* proposed = logFile.prevName != nullptr ? logFile.prevName : logFile.name;
    const int chosen = mySaveFileDlg(data, "Log output to file:", proposed, 0, 0, true);
    char path[kLogPathSize];
    if (chosen == 0) copyPathname(data->chosenPath, path);
    destroyFileDlgData(data);
    if (chosen != 0) return 0;
    bool replace = false, append = false;
    if (fileExists(path)) {
        char shown[128];
        makePathnameForDisplayFromString(path, shown, sizeof shown);
        char message[256];
        std::snprintf(message, sizeof message, "The file \"%s\" already exists.", shown);
        const int button =
            myStandardAlert(kAlertChoice, message, "Do you want to replace it, append to it, or cancel?",
                            "Replace/Append", "Replace", "Cancel", "Append", 1, 2);
        if (button != 1 && button != 3) return 0;
        replace = button == 1;
        append = button == 3;
    }
    copyPathname(path, logFile.name);
    logFile.fileGiven = true;
    logFile.replace = replace;
    logFile.append = append;
    showLogPath(getDlgRef(dialog));
    return 0;
}

// The echo: the screen setting when it changed, then Log with the file
// chosen and the options set.
void outputLogCommand(DlgInfo*) {
    if (outInfo.monitor != sMonitorBefore) {
        startMenuCmdEquiv("Set");
        myprintf(" monitor=%s", outInfo.monitor ? "yes" : "no");
        finishMenuCmdEquiv();
    }
    startMenuCmdEquiv("Log");
    if (logFile.fileGiven) {
        char safe[2 * kLogPathSize + 3];
        myprintf(" File=%s", nexusizeString(logFile.name, safe, sizeof safe));
    }
    if (logFile.replace) myputs(" replace");
    if (logFile.append) myputs(" append");
    if (logFile.start) myputs(" start");
    if (gLogStop) myputs(" stop");
    finishMenuCmdEquiv();
}

int logHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        sMonitorBefore = outInfo.monitor;
        dialog->echoFxn = outputLogCommand;
        return 0;
    case kDlgMsgSetControls:
        checkDlgItem(ref, kLgLogToFile, true);
        checkDlgItem(ref, kLgSuppress, !outInfo.monitor);
        checkDlgItem(ref, kLgWithBuffer, logFile.outputSoFar);
        showLogPath(ref);
        break;
    case kDlgMsgControlChanged: {
        const bool toFile = isDlgItemChecked(ref, kLgLogToFile);
        logFile.start = toFile && !logFile.logging;
        gLogStop = !toFile && logFile.logging;
        if (!toFile) {
            // Not logging: no file to replace or append to, and none chosen.
            logFile.replace = logFile.append = false;
            if (logFile.fileGiven && logFile.prevName != nullptr)
                copyPathname(logFile.prevName, logFile.name);
            logFile.fileGiven = false;
            showLogPath(ref);
        }
        outInfo.monitor = !isDlgItemChecked(ref, kLgSuppress);
        logFile.outputSoFar = isDlgItemChecked(ref, kLgWithBuffer);
        break;
    }
    case kDlgMsgCancel:
        outInfo.monitor = sMonitorBefore;
        logFile.outputSoFar = false;
        logFile.fileGiven = false;
        return 0;
    default:
        return 0;
    }
    const bool toFile = isDlgItemChecked(ref, kLgLogToFile);
    enableDlgItem(ref, kLgSet, toFile);
    enableDlgItem(ref, kDlgItemOK, toFile != logFile.logging || logFile.fileGiven);
    return 0;
}

const DlgItemCmd kLogItems[] = {
    {kLgLogToFile, nullptr, 0},
    {kLgSet, handleLogSetButton, 0},
    {kLgSuppress, nullptr, 0},
    {kLgWithBuffer, nullptr, 0},
};

} // namespace

int logDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("LogOutputDlg", kLgHelp);
    return myModalDialog("LogOutput", "Log", logHandler, kLogItems, sizeof kLogItems / sizeof kLogItems[0],
                         kListLog, 0, kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

void defineLogDialog() {
    using K = HlKind;
    hlDefineDialog("LogOutput",
                   {{3, K::CheckBox, "Log output to file:"},
                    {4, K::PushButton, "Set..."},
                    {5, K::StaticText, ""},
                    {6, K::CheckBox, "Suppress output to screen"},
                    {7, K::CheckBox, "Include current contents of display buffer in log file"},
                    {8, K::PushButton, "Help"}},
                   8);
}
