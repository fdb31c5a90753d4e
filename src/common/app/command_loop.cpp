#include "src/common/app/command_loop.h"

#include <cstring>
#include <new>
#include <strings.h>

#include "src/common/app/by_subset.h"
#include "src/common/app/command_table.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/python_commands.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/app/general_settings.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/set_commands.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/trees/trees_block.h"
#include "src/common/app/startup.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kTokenSize = 33;

const CmdTableEntry* gCurrentCmd = nullptr;
// Whether a command's statement starts with its options (what a command not
// built yet can read for it): a generated usage, or one that starts with an
// optional part and names no list of items.
bool optionsLeadTheSyntax(const CmdTableEntry* entry) {
    if (entry->optionListId < 0) return false;
    if (entry->usage == nullptr) return true;
    return entry->usage[0] == '[' && std::strstr(entry->usage, "list") == nullptr;
}

// Depth of command texts handed over by scripts (beginScriptedCommands).
int gScriptedDepth = 0;
// A REZOZODODA block is open.
bool gInMasterBlock = false;

void printEndMessage(int result) {
    const char* word = result == kLoopGoOn        ? "completed"
                       : result == kLoopAborted   ? "aborted by user"
                       : result == kLoopCancelled ? "canceled"
                                                  : "terminated due to errors";
    myprintf("\nProcessing of input file \"%s\" %s.\n", inputNameForMessage(), word);
}

enum class BlockKind {
    Data,
    Taxa,
    Characters,
    Distances,
    Command,
    MasterCommand,
    Trees,
    Assumptions,
    Sets,
    Codons,
    Quartets,
    Continuous,
    Python,
    DnaSim,
    TwoStateSim,
    Other
};

BlockKind classifyBlock(const char* name) {
    static const struct {
        const char* name;
        BlockKind kind;
    } blocks[] = {
        {"data", BlockKind::Data},
        {"taxa", BlockKind::Taxa},
        {"taxon", BlockKind::Taxa},
        {"characters", BlockKind::Characters},
        {"distances", BlockKind::Distances},
        {"vorn", BlockKind::Command},
        {"rezozododa", BlockKind::MasterCommand},
        {"trees", BlockKind::Trees},
        {"assumptions", BlockKind::Assumptions},
        {"sets", BlockKind::Sets},
        {"codons", BlockKind::Codons},
        {"quartets", BlockKind::Quartets},
        {"continuous", BlockKind::Continuous},
        {"python", BlockKind::Python},
        {"dnasim", BlockKind::DnaSim},
        {"twostatesim", BlockKind::TwoStateSim},
    };
    for (const auto& b : blocks)
        if (strcasecmp(name, b.name) == 0) return b.kind;
    return BlockKind::Other;
}

// Reads a data-bearing block.  Only the first data block of one loop may ask
// whether to replace the active data set.
int readDataBlock(int kind, bool* firstDataBlock) {
    if (activeDataHoldsData() && kind != 2 && *firstDataBlock && wrng.warnReset &&
        !userQuery(true, "Are you sure you want to reset the active datafile?")) {
        printEndMessage(kLoopCancelled);
        setBatchInputMode(false);
        *firstDataBlock = false;
        return kLoopCancelled;
    }
    // The file the block comes from becomes the data file (none for typed
    // input); a block that fails leaves the data set, and so its file, as
    // they were.
    char* dataFile = getDataFileName();
    char before[kPathnameBufferSize];
    before[0] = '\0';
    if (dataFile != nullptr) {
        copyPathname(dataFile, before);
        const Stream* stream = getActiveInputStream();
        copyPathname(stream != nullptr ? stream->fileSpec.path : "", dataFile);
    }
    int result = readData(kind, nullptr, nullptr);
    if (result == 0) {
        zeroScoreOptions();
        forgetDefaultFilenames();
        setDefaultLogFileName();
    } else if (dataFile != nullptr) {
        copyPathname(before, dataFile);
    }
    *firstDataBlock = false;
    return result;
}

} // namespace

int runCommandHandler(const CmdTableEntry* entry) {
    int result = kLoopError;
    // A "replace=no" holds for the outputs of the command that was given it
    // only (a command run from inside another, by a script, leaves the outer
    // command's choice as it found it).
    const bool keepOuter = keepExistingOutputs();
    setKeepExistingOutputs(false);
    try {
        result = entry->handler();
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
    }
    setKeepExistingOutputs(keepOuter);
    // A SIGTERM or SIGHUP that waited for an outside program's run to be
    // undone ends the program once the command is over (a command a script
    // ran returns to the script first, whose own command then ends).
    if (const int sig = pendingTermination(); sig != 0 && gScriptedDepth == 0) exitVornOnSignal(sig);
    // Idle likelihood workers keep their processors busy: the threads a
    // command started end with it (the next likelihood step starts them again).
    endMLMultithreading();
    return result;
}

const char* inputNameForMessage() {
    Stream* stream = getActiveInputStream();
    if (stream != nullptr) return streamPathnameForDisplay(stream, 256);
    // Without a file the input is text a Python script handed over, or the
    // standard input.
    return gScriptedDepth > 0 ? "Python script" : "stdin";
}

void beginScriptedCommands() {
    ++gScriptedDepth;
}

void endScriptedCommands() {
    if (gScriptedDepth > 0) --gScriptedDepth;
}

const CmdTableEntry* currentCommand() {
    return gCurrentCmd;
}

int doCmds() {
    setBusyMode(1);
    if (InputInfo* input = getActiveInput()) setHashCommentsAllowed(input, nexOpt.hashComments);
    unsigned blockDepth = 0;
    bool firstDataBlock = true;
    int result = kLoopGoOn;
    char token[kTokenSize];

    for (;;) {
        bool wasBatch = inBatchInputMode();
        clearMemoryErrorStatus();
        flushOutputFiles();
        if (getAbortedStatus()) {
            result = kLoopAborted;
            break;
        }
        // Standard output's reader is gone: end now, the log and output
        // files flushed and closed, rather than run commands nobody sees.
        if (consoleOutputClosed()) exitVorn(kExitByErrors);
        // A file that lost part of its log stops as after an error.
        if (takeLogWriteFailure() && wasBatch) {
            result = kLoopError;
            break;
        }
        int kind = readSpecialToken(token, kTokenSize, nullptr, ";./!", nullptr, 1);
        if (kind < 0) {
            if (getActiveCommentLevel() > 0 || kind == kTokenOpenQuote) {
                result = kLoopError;
                break;
            }
            if (inBatchInputMode()) {
                if (!doingIniFile) printEndMessage(kLoopGoOn);
                setBatchInputMode(false);
            }
            result = kLoopGoOn;
            break;
        }
        if (std::strcmp(token, ";") == 0) continue;
        if (inBatchInputMode() && strcasecmp(token, "#nexus") == 0) continue;

        if (strcasecmp(token, "begin") == 0) {
            char name[kTokenSize];
            if (readSpecialToken(name, kTokenSize, nullptr, ";", nullptr, 0) < 0 || readSemicolon() != 0) {
                result = kLoopError;
                break;
            }
            setParsingNexusBlock(1);
            switch (classifyBlock(name)) {
            case BlockKind::Data:
                result = readDataBlock(0, &firstDataBlock);
                break;
            case BlockKind::Taxa:
                result = readDataBlock(1, &firstDataBlock);
                break;
            case BlockKind::Characters:
                result = readDataBlock(2, &firstDataBlock);
                break;
            case BlockKind::Distances:
                result = readDataBlock(3, &firstDataBlock);
                break;
            case BlockKind::MasterCommand:
                gInMasterBlock = true;
                [[fallthrough]];
            case BlockKind::Command:
                blockDepth++;
                continue; // parsing mode stays on until the matching END
            case BlockKind::Trees:
                result = processTreesBlock();
                break;
            case BlockKind::Assumptions:
                result = processAssumptionsBlock();
                break;
            case BlockKind::Sets:
                result = processSetsBlock();
                break;
            case BlockKind::Codons:
                result = processCodonsBlock();
                break;
            case BlockKind::Quartets:
                result = processQuartetsBlock();
                break;
            case BlockKind::Python:
                result = processPythonBlock();
                break;
            case BlockKind::DnaSim:
                result = beginSimulation(0);
                break;
            case BlockKind::TwoStateSim:
                result = beginSimulation(1);
                break;
            case BlockKind::Continuous:
                myprintf(
                    "\nWARNING: \bVORN does not support the \"Continuous\" block.  It will be skipped.\n");
                result = skipThruEndOfBlock() == 1 ? kLoopError : kLoopGoOn;
                break;
            case BlockKind::Other:
                if (wrng.warnBlkName && name[0] != ' ') myprintf("\n*** Skipping \"%s\" block\n", name);
                result = skipThruEndOfBlock() == 1 ? kLoopError : kLoopGoOn;
                break;
            }
            setParsingNexusBlock(0);
        } else if (isEndBlock(token)) {
            if (blockDepth > 0) {
                if (--blockDepth == 0) {
                    setParsingNexusBlock(0);
                    gInMasterBlock = false;
                }
                continue;
            }
            if (inSimulationBlock()) {
                result = endSimulation();
            } else {
                result = errorMsg(117, "Unexpected 'End' (or 'EndBlock')\tThe end of the block was reached "
                                       "before all of the expected contents were processed.  This may be "
                                       "due to an incorrect option or parameter setting.");
            }
        } else {
            const CmdTableEntry* entry = validCmd(getCmdTable(), token, 0);
            if (entry != nullptr) {
                gCurrentCmd = entry;
                cmdOpt.cmdEntry = entry;
                cmdOpt.runningOptionList = optionsLeadTheSyntax(entry) ? entry->optionListId : -1;
                result = runCommandHandler(entry);
                cmdOpt.cmdEntry = nullptr;
                cmdOpt.runningOptionList = -1;
                gCurrentCmd = nullptr;
                if (wasBatch && !inBatchInputMode()) break;
            } else if (cmdUsageWasShown()) {
                // "command ?": the usage was listed, which is no error.
                result = kLoopGoOn;
            } else {
                result = zek_io.errorStop ? kLoopError : kLoopGoOn;
            }
        }
        if (result != kLoopGoOn) break;
        if (quitInProgress()) break;
    }

    // A simulation block ends with the input that holds it.
    endSimulationForInput(getActiveInput());
    bool batch = inBatchInputMode();
    if (batch && result != kLoopGoOn) {
        printEndMessage(result);
        deallocBySubsetInfo();
        setBatchInputMode(false);
    }
    setActiveCommentLevel(0);
    setBusyMode(0);
    gCurrentCmd = nullptr;
    cmdOpt.cmdEntry = nullptr;
    if (batch && result != kLoopGoOn && isNoninteractive() && gScriptedDepth == 0)
        exitVorn(result == kLoopAborted ? kExitByUser : kExitByErrors);
    return result;
}
