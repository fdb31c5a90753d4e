#include "fuzz/fuzz_entry.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/sandbox.h"
#include "src/common/app/command_loop.h"
#include "src/common/app/command_table.h"
#include "src/common/app/factory_settings.h"
#include "src/common/app/file_exec.h"
#include "src/common/app/identity.h"
#include "src/common/simulation/simulation_block.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/app/startup.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/exchange/import_export_settings.h"
#include "src/common/exchange/import_readers.h"
#include "src/common/trees/trees_block.h"
#include "zek/io/aux_output.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/python_bridge.h"
#include "zek/cmd/tokenizer.h"
#include "zek/console/console_main.h"
#include "zek/io/file_names.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace vorn_fuzz {
namespace {

// The name an input's file is given: inside the scratch folder, so that
// names relative to the file stay inside it too.
constexpr const char* kInputName = "input.nex";

// Commands that would end the process or reach the network.
constexpr const char* kSkippedCommands[] = {"Quit", "CheckVersion"};

// Valid data sets that the block target's readers start after.
constexpr const char kTaxaBlock[] = "begin taxa; dimensions ntax=4; taxlabels alpha beta gamma delta; end;\n";
constexpr const char kDataBlock[] = "begin data;\n"
                                    "dimensions ntax=4 nchar=10;\n"
                                    "format datatype=dna missing=? gap=-;\n"
                                    "matrix\n"
                                    "alpha ACGTACGTAC\n"
                                    "beta  ACGTTCGTAC\n"
                                    "gamma ACCTACGA(AG)C\n"
                                    "delta AC-TAC?TAC\n"
                                    ";\n"
                                    "end;\n";

struct BlockStart {
    bool afterTaxa; // a TAXA block comes first
    bool afterData; // a DATA block comes first
    const char* begin;
};

// Chosen by the first byte of a block input, modulo their count.
constexpr BlockStart kBlockStarts[] = {
    {false, false, "begin data;\n"},      {false, false, "begin taxa;\n"},
    {true, false, "begin characters;\n"}, {true, false, "begin distances;\n"},
    {false, false, "begin distances;\n"}, {false, false, "begin characters;\n"},
    {false, true, "begin sets;\n"},       {false, true, "begin assumptions;\n"},
    {false, true, "begin data;\n"}, // a second data set replacing the first
};

// Commands that walk the whole active data set, each run as a file of its own
// after a block input that left one.
constexpr const char* kFollowUps[] = {"showmatrix;",    "cstatus;",        "tstatus;",       "showdist;",
                                      "showusertypes;", "showcpartition;", "showtpartition;"};

// The work a fuzzed command may ask for.  An input costs one run of the
// command loop; one that asks for a million replicates, or searches for as
// long as it likes, would make the fuzzer wait on work that shows nothing
// new and end in a timeout that is no hang.  Counts of replicates and
// searches above these ceilings are taken as the ceiling.
struct WorkCeiling {
    const char* keyword; // compared ignoring case
    int32_t ceiling;
};
constexpr WorkCeiling kWorkCeilings[] = {
    {"nreps", 5},    {"nRuns", 2},    {"nPuzzles", 20},     {"nBootReps", 5},
    {"bootReps", 5}, {"ntrees", 200}, {"nlociForMC", 2000},
};

// Work that no count bounds (a search, a model fit) is stopped as Ctrl-C
// stops it once an input has run this long, and again every poll after that
// until the input ends; so a libFuzzer timeout (20 s) means that a command
// went on long after it was told to stop: a real hang.  0: no limit.
std::atomic<double> gInputBudget{5.0};
constexpr auto kBudgetPoll = std::chrono::milliseconds(100);

bool gStarted = false;
int gStartResult = 0;
bool gShowOutput = false;
std::string gScratch;
std::string gStartFolder; // the working folder outside runs (the fuzzer's relative paths)
InputInfo gBaseInput;
std::vector<CmdTableEntry> gTable;
uint64_t gHash = 0;

void hashLine(const char* line) {
    uint64_t h = gHash;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p != 0; ++p) {
        if (*p >= '0' && *p <= '9') continue;
        h = (h ^ *p) * 1099511628211ull;
    }
    gHash = h;
    if (gShowOutput) std::fputs(line, stdout);
}

[[noreturn]] void onExitRequest(int status) {
    std::fprintf(stderr, "vorn fuzz driver: the program asked to end the process (status %d)\n", status);
    std::abort();
}

void removeScratchFiles() {
    DIR* dir = opendir(gScratch.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : names)
        unlink((gScratch + "/" + name).c_str());
}

void removeScratchFolder() {
    removeScratchFiles();
    rmdir(gScratch.c_str());
}

// The handler of the commands of kSkippedCommands: reads through the ";".
// A function of its own, so that no other command's name is looked up by it.
int skipStatement() {
    return skipRestOfCmd();
}

// The program's own table with the commands of kSkippedCommands skipped.
void installCommandTable() {
    const CmdTable* table = getCmdTable();
    gTable.assign(table->entries, table->entries + table->count);
    for (CmdTableEntry& entry : gTable)
        for (const char* name : kSkippedCommands)
            if (std::strcmp(entry.name, name) == 0) entry.handler = skipStatement;
    setCommandTable(gTable.data(), uint32_t(gTable.size()), table->synonyms);
}

// ---- bounded work ------------------------------------------------------------

const WorkCeiling* ceilingOf(const CmdParam& p) {
    const int type = p.typeFlags & kParamTypeMask;
    if (p.keyword == nullptr || p.variable == nullptr ||
        (type != kParamInt && type != kParamIntOrNo && type != kParamIntOrWord))
        return nullptr;
    for (const WorkCeiling& c : kWorkCeilings)
        if (strcasecmp(c.keyword, p.keyword) == 0) return &c;
    return nullptr;
}

// Shown every option value an input gives: a count of replicates or
// searches above its ceiling is taken as the ceiling.
void boundWork(CmdParam* p) {
    if (const WorkCeiling* c = ceilingOf(*p)) {
        auto* value = static_cast<int32_t*>(p->variable);
        if (*value > c->ceiling) *value = c->ceiling;
    }
}

// Raises the interrupt while an input runs past its budget.  The flag of a
// running input changes only under the lock, so that no interrupt is raised
// after the input has ended (it would stop the next one).
std::mutex gInputLock;
bool gInputRunning = false;
int64_t gInputStart = 0; // steady-clock milliseconds

int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void watchInputs() {
    for (;;) {
        std::this_thread::sleep_for(kBudgetPoll);
        const double budget = gInputBudget.load();
        std::lock_guard<std::mutex> lock(gInputLock);
        if (budget > 0 && gInputRunning && double(nowMs() - gInputStart) > budget * 1000.0)
            setAbortedStatus(1);
    }
}

void startWatchingInputs() {
    static bool started = false;
    if (started) return;
    started = true;
    std::thread(watchInputs).detach();
}

// Puts back what an input may have changed: the active input, the log, the
// data set and trees, every option, the default file names and the modes.
void resetProgram() {
    setActiveInput(&gBaseInput);
    closeLogFile(true);
    logFile.prevName = deallocPathnameBuffer(logFile.prevName);
    logFile = {};
    gLogStop = false;
    gLogUserNamed = false;
    makeDefaultFilename(getProgramID(), ".log", logFile.name);
    endSimulationBlockIfRunning();
    if (activeDataInfo() != nullptr) purgeData(activeDataInfo(), false, false, false);
    releaseUserDistances();
    clearTrees(0, 0, 0);
    closeTreefile();
    factorySettings(0);
    makeDefaultFilename(getProgramID(), ".tre", gTreefileName);
    if (char* name = getDataFileName()) name[0] = '\0';
    if (char* name = getExecFileName()) name[0] = '\0';
    setDefaultMode(1);
    setMenuMode(0);
    setAbortedStatus(0);
    setParsingNexusBlock(0);
    zek_initializeParser(1);
    clearMemoryErrorStatus();
}

// Runs size bytes of text as an executed file named kInputName.
int runFile(const char* text, size_t size) {
    if (size == 0) return kLoopGoOn;
    FILE* file = fmemopen(const_cast<char*>(text), size, "rb");
    if (file == nullptr) return kLoopError;
    auto* stream = static_cast<Stream*>(allocBlock(sizeof(Stream)));
    if (stream == nullptr) {
        std::fclose(file);
        return kLoopError;
    }
    std::snprintf(stream->fileSpec.path, sizeof stream->fileSpec.path, "%s/%s", gScratch.c_str(), kInputName);
    stream->file = file;
    stream->flags = kStreamRead | kStreamBinary;
    int result = executeFile(nullptr, &stream, nullptr);
    closeStream(&stream);
    return result;
}

// Runs fn with the fence up and the program reset afterwards.
// A read-only stream over the bytes as the file named name in the scratch
// folder, or null.  No bytes make an empty file (one NUL byte, which the
// input skips).
Stream* openInputBytes(const uint8_t* bytes, size_t size, const char* name) {
    static char empty[1] = {'\0'};
    FILE* file = size > 0 ? fmemopen(const_cast<uint8_t*>(bytes), size, "rb") : fmemopen(empty, 1, "rb");
    if (file == nullptr) return nullptr;
    auto* stream = static_cast<Stream*>(allocBlock(sizeof(Stream)));
    if (stream == nullptr) {
        std::fclose(file);
        return nullptr;
    }
    std::snprintf(stream->fileSpec.path, sizeof stream->fileSpec.path, "%s/%s", gScratch.c_str(), name);
    stream->file = file;
    stream->flags = kStreamRead | kStreamBinary;
    return stream;
}

template <typename Fn> int runFenced(Fn fn) {
    if (initialize() != 0) return kLoopError;
    gHash = 1469598103934665603ull;
    if (chdir(gScratch.c_str()) != 0) return kLoopError;
    raiseSandbox(gScratch.c_str());
    {
        std::lock_guard<std::mutex> lock(gInputLock);
        gInputStart = nowMs();
        gInputRunning = true;
    }
    int result = fn();
    {
        std::lock_guard<std::mutex> lock(gInputLock);
        gInputRunning = false;
    }
    bool wrote = sandboxWroteFiles();
    lowerSandbox();
    if (chdir(gStartFolder.c_str()) != 0) std::abort();
    resetProgram();
    if (wrote) removeScratchFiles();
    return result;
}

int startProgram() {
    char folder[] = "/tmp/vorn-fuzz-XXXXXX";
    char start[4096];
    if (mkdtemp(folder) == nullptr || getcwd(start, sizeof start) == nullptr) return 1;
    gScratch = folder;
    gStartFolder = start;
    std::atexit(removeScratchFolder);
    setenv("HOME", folder, 1);
    gShowOutput = std::getenv("VORN_FUZZ_SHOW_OUTPUT") != nullptr;

    // Questions read empty lines (their default answers) from an endless
    // standard input; the console's own prompts go nowhere.
    int zero = open("/dev/zero", O_RDONLY);
    if (zero < 0 || dup2(zero, STDIN_FILENO) < 0) return 1;
    close(zero);
    if (!gShowOutput) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0) return 1;
        close(null);
    }

    // The console program's start-up, without its command line and with the
    // console's Ctrl-C handler taken back out.
    if (zek_init() != 0) return 1;
    static char version[64];
    makeVersionString(version, sizeof version);
    setConsoleIdentity(ConsoleIdentity{getAppName(), version, getPlatformName()});
    setDefaultMode(1);
    prelimAllocations();
    beginStartup();
    setOutputLineSink(hashLine);
    setExitFromAppFxn(onExitRequest);
    setPythonModuleName(nullptr);
    installCommandTable();
    std::memset(&gBaseInput, 0, sizeof gBaseInput);
    setActiveInput(&gBaseInput);
    factorySettings(1);
    clearTrees(0, 0, 0);
    struct sigaction savedInterrupt;
    sigaction(SIGINT, nullptr, &savedInterrupt);
    finishStartup();
    sigaction(SIGINT, &savedInterrupt, nullptr);
    resetProgram();
    setCmdParamStoredHook(boundWork);
    startWatchingInputs();
    return 0;
}

// The fuzzer writes a failing input from inside the run, with the scratch
// folder as working folder and the fence up: its artifact names are made
// absolute against the start folder (which is also the default prefix, put
// into the arguments the fuzzer parses after its initialize call) and let
// through the fence.
void claimArtifactNames(int* argc, char*** argv) {
    static std::vector<std::string> texts;
    static std::vector<char*> args;
    bool prefixGiven = false;
    for (int i = 0; i < *argc; i++) {
        std::string arg = (*argv)[i];
        for (const char* option : {"-artifact_prefix=", "-exact_artifact_path="}) {
            size_t n = std::strlen(option);
            if (arg.compare(0, n, option) != 0) continue;
            std::string value = arg.substr(n);
            if (value.empty() || value[0] != '/') value = gStartFolder + "/" + value;
            bool exact = option[1] == 'e';
            allowArtifacts(value.c_str(), exact);
            prefixGiven = prefixGiven || !exact;
            arg = option + value;
        }
        texts.push_back(arg);
    }
    if (!prefixGiven) {
        texts.push_back("-artifact_prefix=" + gStartFolder + "/");
        allowArtifacts((gStartFolder + "/").c_str(), false);
    }
    for (std::string& text : texts)
        args.push_back(text.data());
    args.push_back(nullptr);
    *argc = int(texts.size());
    *argv = args.data();
}

} // namespace

int initialize(int* argc, char*** argv) {
    if (!gStarted) {
        gStarted = true;
        gStartResult = startProgram();
        if (gStartResult == 0 && argc != nullptr && argv != nullptr) claimArtifactNames(argc, argv);
    }
    return gStartResult;
}

int runCommandInput(const uint8_t* data, size_t size) {
    return runFenced([&] { return runFile(reinterpret_cast<const char*>(data), size); });
}

int runBlockInput(const uint8_t* data, size_t size) {
    if (size == 0) return kLoopGoOn;
    const BlockStart& start = kBlockStarts[data[0] % (sizeof kBlockStarts / sizeof kBlockStarts[0])];
    std::string text = "#NEXUS\n";
    if (start.afterTaxa) text += kTaxaBlock;
    if (start.afterData) text += kDataBlock;
    text += start.begin;
    text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
    return runFenced([&] {
        int result = runFile(text.data(), text.size());
        if (activeDataHoldsData()) {
            for (const char* command : kFollowUps)
                runFile(command, std::strlen(command));
        }
        return result;
    });
}

int runImportInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    using Reader = int (*)(ResizText*);
    static constexpr Reader kReaders[] = {importPhylip, importPhylip,  importFasta, importHennig,
                                          importText,   importText,    importGCG,   importMega,
                                          importPIR,    importFreqpars};
    static constexpr const char* kExports[] = {"export format=PHYLIP file=out.phy replace;",
                                               "export format=RelPHYLIP file=out.rphy replace;",
                                               "export format=FASTA file=out.fas replace;",
                                               "export format=Hennig file=out.hng replace;",
                                               "export format=TabText file=out.tab replace;",
                                               "export format=Text file=out.txt replace;",
                                               "export format=Nexus file=out.nex replace interleaved=yes;",
                                               "export format=MEGA file=out.meg replace;"};
    imprt.format = data[0] % 10;
    imprt.dataType = ((data[0] >> 4) & 7) % 5;
    imprt.interleaved = (data[0] & 0x80) != 0;
    imprt.gapSymbol = '-';
    imprt.missSymbol = '?';
    imprt.identSymbol = '.';
    std::snprintf(imprt.fromFile, sizeof imprt.fromFile, "%s", "input.foreign");
    return runFenced([&] {
        Stream* stream = openInputBytes(data + 1, size > 1 ? size - 1 : 0, "input.foreign");
        if (stream == nullptr) return 1;
        InputInfo* previous = getActiveInput();
        InputInfo input{};
        input.stream = stream;
        input.nestLevel = 1;
        initInputStatus(&input);
        ResizText* text = createResizText(4096, false);
        int result = text != nullptr ? kReaders[imprt.format](text) : 1;
        closeInputFile(&input);
        setActiveInput(previous);
        if (result == 0 && text != nullptr && text->error == 0) {
            runFile(getResizTextBuffer(text), getResizTextLength(text));
            if (activeDataHoldsData()) {
                for (const char* command : kExports)
                    runFile(command, std::strlen(command));
            }
        }
        destroyResizText(text);
        return result;
    });
}

int runTreesInput(const uint8_t* data, size_t size) {
    if (size == 0) return kLoopGoOn;
    static constexpr const char* kStart =
        "begin trees; tree a = [&U] [&W 2] (alpha:1,beta:2,(gamma:3,delta:4):5);"
        " tree b = [&U] (alpha:1,gamma:2,(beta:3,delta:4):5); end;\n";
    static constexpr const char* kFollowUps[] = {
        "treewts show;",
        "savetrees file=out.tre format=nexus brlens=user treewts replace;",
        "savetrees file=out.tre format=altnexus root replace;",
        "savetrees file=out.tre format=freqpars replace;",
        "savetrees file=out.tre format=newick brlens=user root=no replace;",
        "savetrees file=out.tre format=hennig replace;",
        "savetrees file=out.tre format=phylip brlens=user replace;",
        "matrixrep file=out.nex replace;",
        "roottrees;",
        "savetrees file=out.tre format=newick brlens=user replace;",
        "deroottrees;"};
    const uint8_t selector = data[0];
    const int kind = selector % 4;
    return runFenced([&] {
        int result;
        if (kind < 2) {
            // A TREES block of an executed file, after a TAXA block or
            // defining the taxa from its tip labels.
            std::string text = "#NEXUS\n";
            if (kind == 0) text += kTaxaBlock;
            text += "begin trees;\n";
            text.append(reinterpret_cast<const char*>(data) + 1, size - 1);
            result = runFile(text.data(), text.size());
        } else {
            // A tree file read by the keep mode chosen by the selector into
            // two trees in memory: bare descriptions, or the statements of
            // a TREES block.
            std::string start = std::string(kTaxaBlock) + kStart;
            runFile(start.data(), start.size());
            Stream* stream = openInputBytes(data + 1, size > 1 ? size - 1 : 0, "input.tre");
            if (stream == nullptr) return 1;
            InputInfo* previous = getActiveInput();
            InputInfo input{};
            input.stream = stream;
            input.nestLevel = 1;
            initInputStatus(&input);
            static constexpr int kModes[] = {1, 2, 3, 4, 5, 7};
            const int mode = kModes[(selector >> 2) % 6];
            uint32_t flags = kTreesStoreLengths | kTreesStoreWeights | kTreesNoProgress;
            if (kind == 2) flags |= kTreesBareFile;
            if (selector & 0x80) flags |= kTreesEliminateDups;
            result = processTreesBlock(mode, flags, 1, -1, (selector & 0x40) != 0, false, false, true);
            closeInputFile(&input);
            setActiveInput(previous);
        }
        if (activeDataHoldsData()) {
            for (const char* command : kFollowUps)
                runFile(command, std::strlen(command));
        }
        return result;
    });
}

uint64_t lastOutputHash() {
    return gHash;
}

void setInputBudget(double seconds) {
    gInputBudget = seconds > 0 ? seconds : 0.0;
}

} // namespace vorn_fuzz
