/*
 * Carries the console program from its first instruction to its exit. runConsoleProgram drives the
 * order: early allocations, command-line options, hooks and command table, factory settings,
 * processor and parser set-up, then the start-up file, the file named on the command line and an
 * endless command loop. beginStartup and finishStartup are two halves with the base input and
 * factory settings set up between them. Every later ending goes through exitVorn, which either
 * leaves at once or closes what is open exactly once. The two path buffers and the processor flag
 * are shared state filled during start-up.
 */
#include "src/common/app/startup.h"
#include "src/common/parsimony/state_sets.h"

#include <xmmintrin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/app/file_exec.h"
#include "src/common/app/general_commands.h"
#include "src/common/app/identity.h"
#include "src/common/app/python_commands.h"
#include "src/common/app/factory_settings.h"
#include "src/common/search/freq_dist.h"
#include "src/common/exchange/score_file.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/models/model_list.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/cmd/cmd_options.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/base/processor.h"
#include "zek/cmd/python_bridge.h"
#include "zek/cmd/command_line.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/aux_output.h"
#include "zek/io/front_end.h"
#include "zek/io/output_utils.h"
#include "zek/console/console_hooks.h"
#include "zek/console/console_io.h"
#include "zek/console/console_main.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/log_file.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/sounds.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

// True only while doIniFileAt is executing its file; cleared before the stream is closed.
bool doingIniFile = false;

namespace {

// Size of the local path buffers, terminating null included; doIniFile's snprintf cuts a longer
// path to 1023 characters.
constexpr int kPathSize = 1024;

// The command-line input: the console reader fills it.
InputInfo gBaseInputInfo;
// Both path buffers are null until prelimAllocations runs, so doIniFileAt and
// executeCommandLineFile, which copy into gExecFilePath, must come after it.
char* gDataFilePath = nullptr;
char* gExecFilePath = nullptr;
// Stays false until finishStartup has queried the processor, so processorHasSSSE3 gives no real
// answer before then.
bool gHasSSSE3 = false;

// Writes straight to stderr, which needs none of the output set-up that may just have failed.
// Status 8 makes exitVorn leave without clean-up.
void startupFailure() {
    std::fputs("An unexpected, nonrecoverable, problem occurred during initialization.\n", stderr);
    exitVorn(kExitStartupFailure);
}

// The console writer behind the output engine.
void consoleLineSink(const char* line) {
    consolePuts(line);
}

// Does nothing when no log is open. A failed write closes the log, so one bad write ends logging
// rather than the program.
void logTypedText(const char* text) {
    if (loggingOutput() && writeLogLine(text, int(std::strlen(text))) != 0) closeLogFile(false);
}

void writeLogBanner(FILE* log, int /*appending*/) {
    showVersionAndDate(log, false, false, false);
}

// Each hook structure is value-initialised, so a member not assigned here reaches the library as
// null.
void installFrontEnd() {
    initConsoleStreams();
    setConsolePromptText(getAppPromptString());

    MessageHooks messageHooks{};
    messageHooks.discardTypeAhead = discardCmdLineInput;
    messageHooks.activeInputPosition = getActiveInputErrorPosition;
    messageHooks.errorSound = errorSound;
    setMessageHooks(messageHooks);

    OutputHooks outputHooks{};
    outputHooks.setBusyMode = setBusyMode;
    outputHooks.flushAppFiles = flushAppFiles;
    setOutputHooks(outputHooks);

    LogHooks logHooks{};
    logHooks.writeBanner = writeLogBanner;
    setLogHooks(logHooks);

    FrontEnd frontEnd{};
    frontEnd.readChar = readCharFromCmdLine;
    frontEnd.unreadChar = decrementCmdLinePos;
    frontEnd.prompt = getUserPrompt;
    frontEnd.beep = consoleBeep;
    frontEnd.standardAlert = consoleStandardAlert;
    frontEnd.queryAlert = consoleQueryAlert;
    frontEnd.queryChoice = queryChoice;
    frontEnd.queryInteger = queryInteger;
    frontEnd.nonInteractive = isNoninteractive;
    frontEnd.drawProgress = drawConsoleProgress;
    frontEnd.lineSink = consoleLineSink;
    frontEnd.okToQuit = okToQuit;
    setFrontEnd(frontEnd);
    // Exits requested inside the library take the same path as the program's own, including the
    // clean-up.
    setExitFromAppFxn([](int status) { exitVorn(status); });

    consoleHooks().logText = logTypedText;
    consoleHooks().setLineLength = setOutputLineLength;
}

} // namespace

bool processorHasSSSE3() {
    return gHasSSSE3;
}

void flushAppFiles() {
    // The auxiliary file being written (a tree file, a score file) puts out
    // what its buffer holds, so that what is in the file keeps up with the
    // output.
    if (getActiveAuxOut() != nullptr) auxFlushBuffer(nullptr, 0, true);
}

void prelimAllocations() {
    gTreefileName = allocPathnameBuffer();
    gDataFilePath = allocPathnameBuffer();
    gExecFilePath = allocPathnameBuffer();
    // The path allocations are not tested one by one: memoryErrorHasOccurred covers all three. The
    // chain stops at its first failure, so later steps never run after a failed one.
    if (memoryErrorHasOccurred() || allocOutputTextBuf() != 0 || allocCmdLine() != 0 ||
        allocEmptyActiveDataSet() != 0 || initDefaultModelGroup() != 0)
        exitVorn(kExitStartupFailure);
    setDataFileName(gDataFilePath);
    setExecFileName(gExecFilePath);
}

void beginStartup() {
    init_zek_io(myprintf, errorMsg, warningMsg);
    zek_setAppName(getAppName());
    installFrontEnd();
    initVornCmdTable();
    installPythonBridge();
}

void finishStartup() {
    // A log name that is already set is kept, while the tree file name is always reset to its
    // default.
    if (logFile.name[0] == '\0') makeDefaultFilename(getProgramID(), ".log", logFile.name);
    makeDefaultFilename(getProgramID(), ".tre", gTreefileName);
    if (zek_initializeCmdRecall() != 0 || zek_initializeCmdOptions() != 0) startupFailure();
    initConsoleSession();
    // VORN_CPU_FEATURES switches processor features off for every kernel
    // (e.g. "-ssse3" runs the portable kernels), so tests can compare them.
    if (initProcessorFeatures(std::getenv("VORN_CPU_FEATURES")) != 0)
        zek_printf("Warning: VORN_CPU_FEATURES names an unknown processor feature; it is ignored.\n");
    // Read after the environment variable has been applied, so "-ssse3" gives false here and
    // selects kernel set 0 below even on a processor that has the feature.
    gHasSSSE3 = processorFeatures().ssse3 != 0;
    cpuSupport = gHasSSSE3 ? 1 : 0;
    selectParsKernels(gHasSSSE3 ? 1 : 0);
    initMLKernelIsa();
    if (initAAmodelNames() != 0) exitVorn(kExitStartupFailure);
    zek_setExecCmdFxn(doCmds);
    if (zek_initializeParser(1) != 0) startupFailure();
}

// Without a home directory the result is 0, the same as for a missing file, so start-up carries
// on. A home of "/home/u" gives "/home/u/.vornrc".
int doIniFile() {
    const char* home = getHomeDirectoryName();
    if (home == nullptr || home[0] == '\0') return 0;
    char path[kPathSize];
    std::snprintf(path, sizeof path, "%s%c%s", home, '/', ".vornrc");
    return doIniFileAt(path);
}

// Borrows gExecFilePath for the start-up file and restores the earlier name on the way out,
// whether or not the file opened. A file that cannot be opened is passed over and gives 0.
int doIniFileAt(const char* path) {
    char saved[kPathSize];
    copyPathname(gExecFilePath, saved);
    copyPathname(path, gExecFilePath);

    Stream* stream = nullptr;
    int result = 0;
    if (openStream(path, kStreamRead | kStreamBinary | kStreamQuiet, nullptr, &stream) == kStreamOpened) {
        doingIniFile = true;
        result = executeFile(nullptr, &stream, nullptr);
        // The stream must still be open here, since the displayed name is taken from it.
        myprintf("\nInitialization file %s processed.\n", streamPathnameForDisplay(stream, 256));
        doingIniFile = false;
        closeStream(&stream);
    }
    copyPathname(saved, gExecFilePath);
    return result;
}

namespace {

// Set when the program ends for a deferred SIGTERM or SIGHUP.
int gEndingSignal = 0;

void (*gExitCleanupHook)(int status) = nullptr;

} // namespace

// Holds one hook: a later call replaces the earlier one.
void setExitCleanupHook(void (*hook)(int status)) {
    gExitCleanupHook = hook;
}

// The signal is recorded first because exitVorn never returns; it raises the signal again as its
// last act. Status 16 is used only if the process survives that.
void exitVornOnSignal(int sig) {
    gEndingSignal = sig;
    exitVorn(kExitByUser);
}

// Statuses 1, 4, 8 and 64 exit at once with their own value, and 128 exits at once with 0. They
// can arise before the things the clean-up closes exist. Other statuses run the clean-up below.
void exitVorn(int status) {
    static bool exiting = false;
    switch (status) {
    case kExitNoInput:
    case kExitReserved:
    case kExitStartupFailure:
    case kExitBadOptions:
        std::fflush(stdout);
        std::exit(status);
    case kExitImmediate:
        std::fflush(stdout);
        std::exit(0);
    case kExitByUser:
        // Printed before the clean-up, while the log is still open.
        myprintf("\nExecution terminated.\n");
        break;
    case kExitByErrors:
        myprintf("\nExecution terminated due to errors.\n");
        break;
    default:
        break;
    }
    if (!exiting) {
        // A failure during clean-up must not run the clean-up again.
        exiting = true;
        if (gExitCleanupHook != nullptr) gExitCleanupHook(status);
        finalizePython(); // first: a script's clean-up may still print or run commands
        purgeActiveDataSetFinal();
        endSimulationBlockIfRunning();
        zek_finalizeCmdOptions();
        // The base input was zeroed and has no stream of its own, so this closes a file only when
        // one is the active input.
        if (InputInfo* input = getActiveInput(); input != nullptr && input->stream != nullptr)
            closeStream(&input->stream);
        closeLogFile(true);
        closeTreefile();
        closeFreqDistFile();
        closeScoreFile();
        finishConsoleSession();
    }
    // Needed before the signal is raised: a process ended by a signal does not flush its buffers
    // as std::exit does.
    std::fflush(stdout);
    if (gEndingSignal != 0) {
        // The default action must be back in place, or raise would call the installed handler
        // instead of ending the process.
        signal(gEndingSignal, SIG_DFL);
        raise(gEndingSignal);
    }
    std::exit(status);
}

// The expanded path is used to find and run the file; the name as given is what gExecFilePath and
// the error message show.
void executeCommandLineFile() {
    if (gConsoleOptions.execFile[0] == '\0') return;
    char expanded[kPathSize];
    expandPathname(gConsoleOptions.execFile, nullptr, expanded);
    copyPathname(gConsoleOptions.execFile, gExecFilePath);
    if (fileExists(expanded)) {
        executeFile(expanded, nullptr, nullptr);
    } else {
        errorMsg(102, kMsg102, gConsoleOptions.execFile);
        // Under -n the commands were in that file: reading others from
        // standard input instead would run what was never meant.
        if (isNoninteractive()) exitVorn(kExitByErrors);
    }
}

void runConsoleProgram(int argc, char** argv) {
    // Flush denormal results to zero: likelihood products underflow, and
    // denormal arithmetic is very slow.
    _mm_setcsr(_mm_getcsr() | 0x8000);
    // Ctrl-C is caught from the first moment: an interrupt during start-up
    // must not kill the program (and lose its output) but stop the run.
    installConsoleCtrlHandler();
    installTerminationHandlers();
    prepareStandardDescriptors();
    // Uses std::exit rather than exitVorn because nothing has been set up to clean.
    if (int status = zek_init(); status != 0) std::exit(status);
    ConsoleIdentity identity{getAppName(), nullptr, getPlatformName()};
    static char version[64];
    makeVersionString(version, sizeof version);
    identity.version = version;
    setConsoleIdentity(identity);

    prelimAllocations();
    // Started from a shell, the program works in the directory it was
    // started in.
    setCurDirInited(true);
    // With no arguments argc is 1 and parsing is skipped, leaving the options at their initial
    // values.
    if (argc > 1 && parseCommandLine(argc, argv) != 0) {
        showUsage(argv[0]);
        exitVorn(kExitBadOptions);
    }
    if (gConsoleOptions.outputWidth != 0) fixOutputLineLength(gConsoleOptions.outputWidth);
    if (gConsoleOptions.unbuffered) zek_io.lineBuffered = true;
    beginStartup();

    // Zeroed before it becomes the active input, so its stream is null when exitVorn tests it.
    std::memset(&gBaseInputInfo, 0, sizeof gBaseInputInfo);
    setActiveInput(&gBaseInputInfo);
    factorySettings(1);
    clearTrees(0, 0, 0);
    finishStartup();

    showVersionAndDate(nullptr, false, false, true);
    if (gConsoleOptions.lockingSuppressed) zek_io.fLock = false;

    if (gConsoleOptions.logFromStartup) {
        // Comes after finishStartup, so the name from the command line replaces the default log
        // name.
        copyPathname(gConsoleOptions.startupLogName, logFile.name);
        logFile.replace = gConsoleOptions.replaceLog;
        logFile.append = gConsoleOptions.appendLog;
        openLogFile(false);
        // A log that did not open ends the program only in default mode; otherwise the run goes on
        // without one.
        if (!loggingOutput() && inDefaultMode()) exitVorn(kExitStartupFailure);
    }

    // A non-zero result from the start-up file keeps the command-line file from running.
    if (doIniFile() == 0) executeCommandLineFile();

    for (;;) {
        // Tested before reading, so a quit requested in either start-up file ends the program
        // without waiting for typed input.
        if (quitInProgress()) exitVorn(kExitNormal);
        // Set again on each pass so that commands are read from the console even if an executed
        // file left another input active.
        setActiveInput(&gBaseInputInfo);
        doCmds();
    }
}
