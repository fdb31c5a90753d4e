#include "zek/console/console_main.h"

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zek/cmd/python_bridge.h"
#include "zek/console/console_hooks.h"
#include "zek/console/console_io.h"
#include "zek/io/file_names.h"
#include "zek/io/user_activity.h"

ConsoleOptions gConsoleOptions;

namespace {

constexpr int kMinWidth = 100;
constexpr int kMaxWidth = 254;

#ifdef _WIN32
ConsoleIdentity gIdentity{"VORN", "1.0", "Windows"};
#else
ConsoleIdentity gIdentity{"VORN", "1.0", "Linux"};
#endif
ConsoleHooks gConsoleHooks{};
bool gHistoryLoaded = false;

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
#ifdef _WIN32
    // Windows separates with either slash.
    const char* backslash = std::strrchr(path, '\\');
    if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
#endif
    return slash != nullptr ? slash + 1 : path;
}

// Ctrl-C: running Python code gets KeyboardInterrupt (and a program
// command it started is asked to stop too); otherwise, while a command runs
// it asks that command to stop; at the prompt it drops the line being typed
// and asks anew, so the program neither exits nor leaves the terminal in a
// strange state.
void onSigint(int) {
    const int savedErrno = errno;
    if (pythonCodeRunning()) {
        if (interruptPython()) raiseUserInterrupt();
    } else {
        if (inBusyMode())
            raiseUserInterrupt();
        else
            noteIdleInterrupt(); // start-up: stops the first commands
        noteInterruptAtPrompt();
    }
    errno = savedErrno;
}

// SIGTERM and SIGHUP: while work runs that must be undone first (an outside
// program in its own process group, see deferTermination) the request stops
// that work and the program ends after the command; otherwise, and on a
// second request, the program ends at once as the signal's default does.
void onTerminationSignal(int sig) {
    const int savedErrno = errno;
    if (terminationDeferred() && pendingTermination() == 0) {
        noteTerminationRequest(sig);
        errno = savedErrno;
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig); // delivered as soon as this handler returns
    errno = savedErrno;
}

} // namespace

ConsoleHooks& consoleHooks() {
    return gConsoleHooks;
}

void setConsoleIdentity(const ConsoleIdentity& identity) {
    gIdentity = identity;
}

int consolePrintf(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n >= int(sizeof text)) {
        text[254] = '\n';
        text[255] = '\0';
    }
    std::fputs(text, stderr);
    return n;
}

void showUsage(const char* programPath) {
    consolePrintf("\n");
    consolePrintf("Usage: %s [ -L logfilename ] [ -r | -a ] [-w width ] [ -fhnuV ] [ execfilename ]\n\n",
                  baseName(programPath));
    static const char* const lines[] = {
        "Options:\n",
        "    -L logfilename\n",
        "    --logfile=logfilename\n",
        "            Log output to file `logfilename'\n",
        "    -r --replace\n",
        "            Replace logfile (without asking) if it already exists\n",
        "    -a --append\n",
        "            Append output to logfile (without asking) if it already exists\n",
        "    -w N\n",
        "    --outwidth=N\n",
        "            Force maximum output line width to N columns, where N is an\n",
        nullptr, // the width range, formatted below
        "    -f --noflock\n",
        "            Suppress file locking. Use of this option is not recommended (file\n",
        "            locking prevents multiple processes from writing to the same file).\n",
        "    -h --help\n",
        "            Display this help and quit.\n",
        "    -n --noninteractive\n",
        "            Use noninteractive mode. No input will be requested from the user;\n",
        "            when necessary, a default response will be chosen instead.\n",
        "    -u --unbuffered\n",
        "            Use unbuffered (line-buffered) output. Output will be flushed to\n",
        "            disk at the end of each line.\n",
        "    -V --version\n",
        "            Show the current version number and compilation settings.\n",
        "    execfilename\n",
        "            Execute the named file (equivalent to running the command\n",
        "            \"execute <execfilename>;\" at the first command prompt).\n",
        "\n",
    };
    for (const char* line : lines) {
        if (line == nullptr)
            consolePrintf("            integer between %d and %d (inclusive)\n", kMinWidth, kMaxWidth);
        else
            consolePrintf("%s", line);
    }
}

int parseCommandLine(int argc, char** argv) {
    if (argc < 2) return 0;
    static const struct option longOptions[] = {
        {"logfile", required_argument, nullptr, 'L'},  {"replacelog", no_argument, nullptr, 'r'},
        {"appendlog", no_argument, nullptr, 'a'},      {"outwidth", required_argument, nullptr, 'w'},
        {"noflock", no_argument, nullptr, 'f'},        {"help", no_argument, nullptr, 'h'},
        {"noninteractive", no_argument, nullptr, 'n'}, {"unbuffered", no_argument, nullptr, 'u'},
        {"version", no_argument, nullptr, 'V'},        {nullptr, 0, nullptr, 0},
    };
    ConsoleOptions& o = gConsoleOptions;
    optind = 1;
    opterr = 1;
    int c;
    // "+" stops at the first argument that is not an option, so that the
    // file to execute and anything after it are left alone.
    while ((c = getopt_long(argc, argv, "+L:raw:fhnuV", longOptions, nullptr)) != -1) {
        switch (c) {
        case 'L':
            o.logFromStartup = true;
            std::snprintf(o.startupLogName, sizeof o.startupLogName, "%s", optarg);
            break;
        case 'r':
        case 'a':
            if (c == 'r') o.replaceLog = true;
            if (c == 'a') o.appendLog = true;
            if (o.replaceLog && o.appendLog) {
                consolePrintf("Error: only one of '-r' and '-a' may be requested.\n");
                return 1;
            }
            break;
        case 'w': {
            char* end = nullptr;
            errno = 0;
            long n = std::strtol(optarg, &end, 10);
            if (end == optarg || *end != '\0' || errno == ERANGE) {
                consolePrintf(
                    "Error: invalid output width \"%.40s\": an integer between %d and %d is expected.\n",
                    optarg, kMinWidth, kMaxWidth);
                return 1;
            }
            if (n < kMinWidth || n > kMaxWidth) {
                long used = n < kMinWidth ? kMinWidth : kMaxWidth;
                consolePrintf("Note: output width %ld is outside %d to %d; %ld is used.\n", n, kMinWidth,
                              kMaxWidth, used);
                n = used;
            }
            o.outputWidth = int(n);
            break;
        }
        case 'f':
            o.lockingSuppressed = true;
            break;
        case 'h':
            showUsage(argv[0]);
            std::exit(0);
        case 'n':
            o.noninteractive = true;
            setDefaultMode(1);
            setNoninteractive(1);
            break;
        case 'u':
            o.unbuffered = true;
            setConsoleUnbuffered(true);
            break;
        case 'V':
            consolePrintf("\n%s %s for %s\n", gIdentity.appName, gIdentity.version, gIdentity.platform);
            std::exit(0);
        default:
            return 1;
        }
    }
    if (optind < argc) std::snprintf(o.execFile, sizeof o.execFile, "%s", argv[optind]);
    return 0;
}

void raiseUserInterrupt() {
    setAbortedStatus(1);
}

void installConsoleCtrlHandler() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSigint;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    // A mask inherited from the parent would hold Ctrl-C back for good; an
    // interrupt already waiting is delivered to the handler now.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
}

void installTerminationHandlers() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGHUP}) {
        // A signal the program was started to ignore stays ignored.
        struct sigaction previous;
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
}

void prepareStandardDescriptors() {
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number, which is fd itself.
        int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
}

int getHistoryFilePath(char* buffer, int size) {
#ifdef _WIN32
    // Windows keeps the user's files in the documents folder.
    const char* home = getDocumentsFolderName();
#else
    const char* home = std::getenv("HOME");
#endif
    if (home == nullptr || home[0] == '\0') return 1;
    int n = std::snprintf(buffer, size, "%s/.vornhistory", home);
    return n < 0 || n >= size ? 1 : 0;
}

void initConsoleSession() {
    initConsoleGeometry();
    installConsoleCtrlHandler();
    if (gConsoleOptions.unbuffered) std::setvbuf(stdout, nullptr, _IONBF, 0);
    char path[1024];
    if (getHistoryFilePath(path, sizeof path) == 0) {
        loadConsoleHistory(path);
        gHistoryLoaded = true;
    }
}

void finishConsoleSession() {
    std::fflush(stdout);
    char path[1024];
    if (gHistoryLoaded && getHistoryFilePath(path, sizeof path) == 0) saveConsoleHistory(path);
    restoreConsoleMode();
}
