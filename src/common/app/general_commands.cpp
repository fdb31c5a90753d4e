#include "src/common/app/general_commands.h"

#include <cstdlib>
#include <cstring>

#include "src/common/app/command_loop.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/user_types.h"
#include "src/common/search/distance_commands.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/app/command_table.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/general_settings.h"
#include "src/common/app/startup.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/taxon_status.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/log_file.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"
#include "zek/thread/subprocess.h"

namespace {

constexpr int kPlotReconstruct = 4;
constexpr int kPlotMPRSets = 5;

// A quit was confirmed: later quit requests do not ask again.
bool gQuitConfirmed = false;

// The name of the command whose handler is running (for messages).
const char* runningCommandName(CmdHandler fallback) {
    const CmdTableEntry* entry = currentCommand();
    return entry != nullptr ? entry->name : commandName(fallback);
}

} // namespace

// ---- Reset and Factory -------------------------------------------------------

int doResetCmd() {
    char token[16];
    if (readToken(token, sizeof token) < 0) return kLoopError;
    bool factory = false;
    if (!isTokenSemicolon(token)) {
        int value = paramValueNum("startup\0factory\0", token);
        if (value < 0)
            return errorMsg(
                921,
                "The only valid options for the %s command are 'startup' and 'factory'.\tCheck for a "
                "missing semicolon or a spelling mistake.",
                "Reset");
        if (readSemicolon() != 0) return kLoopError;
        factory = value == 1;
    }
    factorySettings(0);
    // The console keeps no saved settings: the start-up values are the
    // factory values, and restoring them is silent.
    if (factory) myprintf("%s", kFactorySettingsMsg);
    return kLoopGoOn;
}

int doFactoryCmd() {
    if (readSemicolon() != 0) return kLoopError;
    factorySettings(0);
    myprintf("%s", kFactorySettingsMsg);
    return kLoopGoOn;
}

// ---- Time, Leave, FStatus ----------------------------------------------------

int doTimeCmd() {
    if (readSemicolon() != 0) return kLoopError;
    myprintf("\nCurrent date and time:  %s\n", getDateTimeString());
    return kLoopGoOn;
}

int doLeaveCmd() {
    if (inBatchInputMode()) {
        const char* name = inputNameForMessage();
        myprintf("\nProcessing of file \"%s\" terminated by \"%s\" command.\n", name,
                 runningCommandName(doLeaveCmd));
        // The command loop of this file sees batch mode gone and stops.
        setBatchInputMode(false);
    }
    endSimulationBlockIfRunning();
    return kLoopGoOn;
}

int showFileStatus() {
    if (readSemicolon() != 0) return kLoopError;
    bool haveData = activeDataHoldsData();
    const char* dataName = getDataFileName();
    myprintf("\nCurrent file status:\n\n");
    myprintf(" Active data file: %s\n", haveData && dataName != nullptr ? dataName : "(none)");
    myprintf("         Log file: %s\n", loggingOutput() && logFile.name[0] != '\0' ? logFile.name : "(none)");
    myputs("Default tree file: ");
    if (haveData) {
        char treefile[kPathnameBufferSize];
        treefile[0] = '\0';
        initTreefileName(treefile);
        myprintf("%s\n", treefile);
    } else {
        myputs("(none)\n");
    }
    return kLoopGoOn;
}

// ---- Edit ----------------------------------------------------------------------

int doEditCmd() {
    if (inBatchInputMode())
        return errorMsg(209, "The \"%s\" command may only be issued from the command-line.",
                        runningCommandName(doEditCmd));
    const char* editor = std::getenv("EDITOR");
    if (editor == nullptr) editor = "vi";
    if (editor[0] == '\0') return errorMsg(162, "No default editor has been assigned.");

    char path[kPathnameBufferSize];
    if (readPathName(path, sizeof path) != 0) return kLoopError;
    char expanded[kPathnameBufferSize];
    expandPathname(path, nullptr, expanded);
    if (!fileExists(expanded)) return errorMsg(102, kMsg102, path);

    // The editor setting may carry its own arguments and goes to the shell as
    // it is; the path is one quoted word, so that a name with blanks, quotes
    // or ";" opens that file and runs nothing else.
    ResizText* command = createResizText(1024, false);
    if (command == nullptr) return kLoopError;
    eputs(editor, command);
    eputc(' ', command);
    appendShellQuoted(command, expanded);
    if (eputc('\0', command) != 0) {
        destroyResizText(command);
        return kLoopError;
    }
    const int status = runCommandOnConsole(getResizTextBuffer(command));
    destroyResizText(command);
    // The shell's 127 and 126 mean the editor was not found or could not be
    // run; any other status is the editor's own.
    if (status < 0 || status == 126 || status == 127)
        return errorMsg(162,
                        "The editor \"%s\" could not be started.\tSet the environment variable EDITOR "
                        "to the command that starts your editor.",
                        editor);
    return kLoopGoOn;
}

// ---- Quit ----------------------------------------------------------------------

bool checkUnsavedTrees(bool warn, const char* question) {
    if (!warn || numTreesInMainBuffer(nullptr) == 0 || areTreesSaved()) return true;
    // Trees read from a tree file or block, or generated, can be had again.
    int source = getTreeSource();
    if (source == 0 || source == 6 || source == 7 || source == 8) return true;
    return userQuery(true, "%s", question);
}

namespace {
bool (*gCloseDocumentsForQuit)() = nullptr;
} // namespace

void setQuitDocumentsStep(bool (*closeDocuments)()) {
    gCloseDocumentsForQuit = closeDocuments;
}

bool okToQuit(int fromCommand) {
    if (gQuitConfirmed) return true;
    if (fromCommand && getCmdParams(kListQuit, nullptr, nullptr) <= 0) return false;
    // The console asks about unsaved trees where a user types at it; a
    // graphical program, whose standard input is nobody's, asks its user in
    // an alert unless it runs without one.
    const bool graphical = gCloseDocumentsForQuit != nullptr;
    if ((graphical ? !isNoninteractive() : !stdinRedirected()) &&
        !checkUnsavedTrees(wrng.warnTSave, "Warning: there are unsaved trees.  Do you want to quit anyway?"))
        return false;
    if (graphical && !gCloseDocumentsForQuit()) return false;
    gQuitConfirmed = true;
    return true;
}

int doQuitCmd() {
    if (doQuit(1)) exitVorn(kExitNormal);
    return kLoopGoOn;
}

// ---- Set and PSet ----------------------------------------------------------------

int setCmdParamVals(int listId) {
    return getCmdParams(listId, nullptr, nullptr) > 0 ? kLoopGoOn : kLoopError;
}

int doSetCmd() {
    return setCmdParamVals(kListSet);
}

int doPsetCmd() {
    return setCmdParamVals(kListPSet);
}

// ---- thin handlers ------------------------------------------------------------------

int doChgPlotCmd() {
    return charPlot(kPlotReconstruct, runningCommandName(doChgPlotCmd));
}
int doPossPlotCmd() {
    return charPlot(kPlotMPRSets, runningCommandName(doPossPlotCmd));
}
int doCTypeCmd() {
    return setCharTypes(nullptr, activeDataInfo(), false);
}
int doExcludeCmd() {
    return doExcludeIncludeCmd(true);
}
int doIncludeCmd() {
    return doExcludeIncludeCmd(false);
}
int doWeightsCmd() {
    return setCharWts(nullptr, activeDataInfo(), -1, false);
}
int doDeleteCmd() {
    return deleteTax(true, false);
}
int doRestoreCmd() {
    return deleteTax(false, false);
}
int doOutgroupCmd() {
    return deleteTax(true, true);
}
int doIngroupCmd() {
    return deleteTax(false, true);
}
int doShowAncStatesCmd() {
    return showAncStates(0);
}
int doShowUsrTypesCmd() {
    return showUsrTypes(0);
}
int doShowMatrixCmd() {
    return showDataMatrix(1, true);
}
int doUPGMACmd() {
    return doClustering(1);
}
