#include "zek/thread/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>

#include <string>
#else
#include <poll.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/hooks.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kPollMs = 20;     // wait between checks for output and for Stop
constexpr int kMaxPiece = 255;  // longest piece of a line handed to the output
constexpr int kNameSize = 256;  // bytes of the command kept for messages
constexpr int kPathSize = 1024; // pathname buffers

int pipeFailure() {
    zek_errorMsg(0, "\nAttempt to create pipe failed.\tThis is an unexpected error. Please report it to "
                    "the maintainers of the program, with the command that was being run.");
    return kShellFailed;
}

#ifndef _WIN32
// Moves a descriptor to 3 or above (close-on-exec), so that the child's
// dup2 onto 0..2 can never be a no-op on the pipe itself.
int moveAboveStdio(int fd) {
    if (fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// The exit status of a wait status: the exit code, or 128 + the signal for a
// child killed by a signal (a killed command is a failure, never status 0).
int32_t exitStatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 255;
}

void writeAll(int fd, const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        const ssize_t w = write(fd, text, n);
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

// The child side: never returns.  Only async-signal-safe calls until exec.
[[noreturn]] void runChild(const ChildProcess& child, int pipeFd) {
    setpgid(0, 0); // leader of a new group, so that Stop reaches everything it starts
    // The program starts with default signal handling: ignored signals would
    // otherwise be inherited across exec.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGQUIT, SIGTERM, SIGCHLD})
        sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Standard input is not the program's: a command must not consume the
    // commands of a piped script, nor stop on a terminal read from outside
    // the foreground group.
    int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0 && devNull != STDIN_FILENO) {
        dup2(devNull, STDIN_FILENO);
        close(devNull);
    }
    if (dup2(child.stdoutFd >= 0 ? child.stdoutFd : pipeFd, STDOUT_FILENO) < 0 ||
        dup2(pipeFd, STDERR_FILENO) < 0)
        _exit(127);
    if (child.folder != nullptr && chdir(child.folder) != 0) {
        writeAll(STDERR_FILENO, "cannot enter the run folder\n");
        _exit(127);
    }
    execvp(child.argv[0], child.argv);
    writeAll(STDERR_FILENO, child.argv[0]);
    writeAll(STDERR_FILENO, errno == ENOENT ? ": command not found\n" : ": cannot be started\n");
    _exit(127);
}

#endif

// Collects bytes from the child into pieces of at most 255 characters and
// hands each finished line (or full piece) to the output.
struct LineCopier {
    char line[kMaxPiece + 1];
    int length = 0;

    void add(const char* bytes, ssize_t count) {
        for (ssize_t i = 0; i < count; i++) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            // Bytes 0x00-0x04 and 0xFF are markers of the display buffer
            // and must not occur in output text.
            if (c <= 0x04 || c == 0xFF) c = '?';
            line[length++] = static_cast<char>(c);
            if (c == '\n' || length == kMaxPiece) flush();
        }
    }
    void flush() {
        if (length == 0) return;
        line[length] = '\0';
        myputs(line);
        length = 0;
    }
};

// Stop, or a request to end the program (which must not leave the command
// running in its own process group).
bool stopRequested() {
    return pendingTermination() != 0 || (getAbortedStatus() != 0 && confirmAbortRequest());
}

// While a child runs, a request to end the program waits for the child's
// group to be ended (see deferTermination).
struct TerminationHold {
    TerminationHold() { deferTermination(true); }
    ~TerminationHold() { deferTermination(false); }
    TerminationHold(const TerminationHold&) = delete;
    TerminationHold& operator=(const TerminationHold&) = delete;
};

#ifndef _WIN32
// Kills the child's whole process group and reaps the child.
void killChild(pid_t pid, int* status) {
    killpg(pid, SIGKILL);
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

#endif

} // namespace

#ifdef _WIN32
// Windows: names are quoted with double quotes, which no file name holds.
int appendShellQuoted(ResizText* text, const char* word) {
    int err = eputc('"', text);
    for (const char* p = word; err == 0 && p != nullptr && *p != '\0'; p++)
        err = eputc(*p, text);
    if (err == 0) err = eputc('"', text);
    return err;
}

namespace {

// One argument of a Windows command line, quoted as the C runtime's parser
// reads it back.
void appendArgument(std::string* line, const char* arg) {
    if (!line->empty()) line->push_back(' ');
    if (arg[0] != '\0' && std::strpbrk(arg, " \t\n\v\"") == nullptr) {
        line->append(arg);
        return;
    }
    line->push_back('"');
    for (const char* p = arg;; p++) {
        size_t slashes = 0;
        while (*p == '\\') {
            p++;
            slashes++;
        }
        if (*p == '\0') {
            line->append(slashes * 2, '\\');
            break;
        }
        if (*p == '"')
            line->append(slashes * 2 + 1, '\\');
        else
            line->append(slashes, '\\');
        line->push_back(*p);
    }
    line->push_back('"');
}

// Runs a command line in a job of its own (Stop ends the job, and so all
// that the command started), its output and errors copied into the output
// (or its output into stdoutFd).
int runCommandLine(std::string commandLine, const char* program, const char* folder, int stdoutFd,
                   bool killGroupAtEnd, int32_t* exitStatus) {
    *exitStatus = 255;
    const TerminationHold hold;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return kChildPipeFailed;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             0, nullptr);
    HANDLE out = writeEnd;
    if (stdoutFd >= 0) {
        HANDLE own = reinterpret_cast<HANDLE>(_get_osfhandle(stdoutFd));
        if (own == INVALID_HANDLE_VALUE || !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(),
                                                            &out, 0, TRUE, DUPLICATE_SAME_ACCESS))
            out = writeEnd;
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nul;
    si.hStdOutput = out;
    si.hStdError = writeEnd;
    PROCESS_INFORMATION pi{};
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    const BOOL started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, folder, &si, &pi);
    const DWORD startError = GetLastError();
    CloseHandle(writeEnd);
    if (out != writeEnd) CloseHandle(out);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) {
        CloseHandle(readEnd);
        if (job != nullptr) CloseHandle(job);
        myprintf("%s%s", program,
                 startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND
                     ? ": command not found\n"
                     : ": cannot be started\n");
        *exitStatus = 127;
        return kShellRan;
    }
    if (job != nullptr) AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    auto endAll = [&] {
        if (job != nullptr)
            TerminateJobObject(job, 128 + 9);
        else
            TerminateProcess(pi.hProcess, 128 + 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
    };

    LineCopier copier;
    bool aborted = false;
    char chunk[4096];
    for (;;) {
        if (stopRequested()) {
            aborted = true;
            break;
        }
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr))
            break; // every writer closed it
        if (available == 0) {
            Sleep(kPollMs);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
        copier.add(chunk, ssize_t(got));
    }
    copier.flush();
    CloseHandle(readEnd);
    int result = kShellRan;
    if (aborted) {
        endAll();
        result = kShellAborted;
    } else {
        while (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_TIMEOUT) {
            if (stopRequested()) {
                endAll();
                result = kShellAborted;
                break;
            }
        }
    }
    DWORD code = 255;
    if (GetExitCodeProcess(pi.hProcess, &code)) *exitStatus = int32_t(code);
    if (killGroupAtEnd && job != nullptr) TerminateJobObject(job, 128 + 9);
    CloseHandle(pi.hProcess);
    if (job != nullptr) CloseHandle(job);
    return result;
}

} // namespace

int runChildProcess(const ChildProcess& child, int32_t* exitStatus) {
    std::string line;
    for (char* const* a = child.argv; *a != nullptr; a++)
        appendArgument(&line, *a);
    return runCommandLine(line, child.argv[0], child.folder, child.stdoutFd, child.killGroupAtEnd,
                          exitStatus);
}

int execCmdProc(CmdProcInfo* info) {
    // cmd.exe /S /C "text": the outer quotes go, the text stays as typed.
    std::string line = "cmd.exe /S /C \"";
    line += info->command;
    line += "\"";
    const int result = runCommandLine(line, "cmd.exe", nullptr, -1, false, &info->exitStatus);
    if (result == kChildPipeFailed) return pipeFailure();
    return result;
}

#else
int appendShellQuoted(ResizText* text, const char* word) {
    int err = eputc('\'', text);
    for (const char* p = word; err == 0 && p != nullptr && *p != '\0'; p++)
        err = *p == '\'' ? eputs("'\\''", text) : eputc(*p, text);
    if (err == 0) err = eputc('\'', text);
    return err;
}

int runChildProcess(const ChildProcess& child, int32_t* exitStatus) {
    *exitStatus = 255;
    const TerminationHold hold;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return kChildPipeFailed;
    fds[0] = moveAboveStdio(fds[0]);
    fds[1] = moveAboveStdio(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
        return kChildPipeFailed;
    }

    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return kChildForkFailed;
    }
    if (pid == 0) runChild(child, fds[1]);

    // Also set the group here: a Stop that comes before the child has run
    // its own setpgid must still find the group.
    setpgid(pid, pid);
    close(fds[1]);
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    LineCopier copier;
    bool aborted = false;
    int status = 0;
    char chunk[4096];
    // Copy output until the end of the pipe.  Stop is checked on every round,
    // not only when the child is quiet, so that a command that writes without
    // pause can be stopped as well.
    for (;;) {
        if (stopRequested()) {
            aborted = true;
            break;
        }
        struct pollfd pfd = {fds[0], POLLIN, 0};
        int ready = poll(&pfd, 1, kPollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n > 0) {
            copier.add(chunk, n);
        } else if (n == 0) {
            break; // every writer has closed the pipe
        } else if (errno != EAGAIN && errno != EINTR) {
            break;
        }
    }
    copier.flush();
    if (aborted) {
        // Kill before closing the pipe, so that the child dies of the kill
        // and not of a write to a closed pipe.
        killChild(pid, &status);
        close(fds[0]);
        *exitStatus = exitStatusOf(status);
        return kShellAborted;
    }
    close(fds[0]);

    // The output has ended; the child may still run (it closed its output).
    // Wait for it while still honouring Stop.
    int result = kShellRan;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            *exitStatus = exitStatusOf(status);
            break;
        }
        if (done < 0 && errno != EINTR) break;
        if (stopRequested()) {
            killChild(pid, &status);
            *exitStatus = exitStatusOf(status);
            result = kShellAborted;
            break;
        }
        poll(nullptr, 0, kPollMs);
    }
    if (child.killGroupAtEnd) killpg(pid, SIGKILL);
    return result;
}

int execCmdProc(CmdProcInfo* info) {
    char shell[] = "/bin/sh";
    char dashC[] = "-c";
    char* argv[] = {shell, dashC, const_cast<char*>(info->command), nullptr};
    const ChildProcess child = {argv, nullptr, -1, false};
    const int result = runChildProcess(child, &info->exitStatus);
    if (result == kChildPipeFailed || result == kChildForkFailed) {
        if (result == kChildForkFailed) syslog(LOG_ERR, "my_popen: fork() failure!\n");
        return pipeFailure();
    }
    return result;
}

#endif

void reportChildEnd(const char* name, int result, int32_t exitStatus) {
    if (result == kShellAborted)
        myprintf("\n\nExternal command starting with '%s' aborted by user.\n", name);
    else if (result == kShellRan && exitStatus != 0)
        myprintf("\nExternal command starting with '%s' terminated with error code %d\n", name,
                 int(exitStatus));
}

int runCommandInNewShell(const char* command, const char* name, bool changeDir, bool showOutput,
                         const char* outputFile, const char* prefix, int* exitStatus) {
    if (exitStatus != nullptr) *exitStatus = 0;
    if (command == nullptr) return kShellFailed;
    flushOutputFiles();

    ResizText* text = createResizText(1024, false);
    if (text == nullptr) return kShellFailed;
    if (changeDir) {
        char dir[kPathSize];
        if (getCurrentDirString(dir) != nullptr) {
            eputs("cd ", text);
#ifdef _WIN32
            eputs("/D ", text);
#endif
            appendShellQuoted(text, dir);
            eputs(" && ", text);
        }
    }
#ifdef _WIN32
    // cmd.exe's null device is NUL.
    eputs(command, text);
    if (showOutput) {
        eputs(" 2>&1", text);
    } else if (outputFile != nullptr) {
        eputs(" > ", text);
        appendShellQuoted(text, outputFile);
    } else {
        eputs(" 2>&1 >NUL", text);
    }
#else
    // The command is grouped so that the redirection below applies to all of
    // it, not only to its last simple command ("a; b > file").  The newline
    // ends a trailing comment or "&".
    eputs("{ ", text);
    eputs(command, text);
    eputs("\n}", text);
    if (showOutput) {
        eputs(" 2>&1", text);
    } else if (outputFile != nullptr) {
        eputs(" > ", text);
        appendShellQuoted(text, outputFile);
    } else {
        eputs(" 2>&1 >/dev/null", text);
    }
#endif
    if (eputc('\0', text) != 0) {
        destroyResizText(text);
        return kShellFailed;
    }

    char firstWord[kNameSize + 1];
    if (name == nullptr) {
        size_t n = 0;
        while (n < kNameSize && command[n] != '\0' && command[n] != ' ' && command[n] != '\t') {
            firstWord[n] = command[n];
            n++;
        }
        firstWord[n] = '\0';
        name = firstWord;
    }

    setBusyMode(1);
    const char* savedPrefix = setOutputPrefix(prefix);
    CmdProcInfo info = {getResizTextBuffer(text), 0};
    // The console build runs every command on its one thread: this is the
    // body of running a function with command output marked active.
    setOutputActive(1);
    int result = execCmdProc(&info);
    setOutputActive(0);
    setOutputPrefix(savedPrefix);
    reportChildEnd(name, result, info.exitStatus);
    setBusyMode(0);
    destroyResizText(text);
    if (exitStatus != nullptr && result != kShellFailed) *exitStatus = info.exitStatus;
    return result;
}

int runShellEscapeCommand(const char* text) {
    if (text == nullptr || text[0] == '\0') return kShellRan;
    return runCommandInNewShell(text, nullptr, true, true, nullptr, nullptr, nullptr);
}

namespace {

// Builds "<verb> -- '<path>'" and runs it showing only errors.  "--" keeps a
// name that begins with "-" from being read as an option.
int runOnQuotedPath(const char* verb, const char* path, bool changeDir, int* exitStatus = nullptr) {
    char expanded[kPathSize];
    if (path[0] == '~' && expandPathname(path, nullptr, expanded) != nullptr) path = expanded;
    ResizText* text = createResizText(1024, false);
    if (text == nullptr) return kShellFailed;
    eputs(verb, text);
#ifdef _WIN32
    eputs(" ", text);
#else
    eputs(" -- ", text);
#endif
    appendShellQuoted(text, path);
    int result = kShellFailed;
    if (eputc('\0', text) == 0)
        result = runCommandInNewShell(getResizTextBuffer(text), "rm", changeDir, false, nullptr, nullptr,
                                      exitStatus);
    destroyResizText(text);
    return result;
}

} // namespace

int runRmCommand(const char* path, int* exitStatus) {
    if (exitStatus != nullptr) *exitStatus = 0;
    if (path == nullptr) return kShellFailed;
    forceBlankLine();
#ifdef _WIN32
    return runOnQuotedPath("del /F /Q", path, true, exitStatus);
#else
    return runOnQuotedPath("rm", path, true, exitStatus);
#endif
}

int removeDirectory(const char* path) {
    if (path == nullptr) return kShellFailed;
#ifdef _WIN32
    return runOnQuotedPath("rmdir /S /Q", path, false);
#else
    return runOnQuotedPath("rm -r", path, false);
#endif
}

int runCommandOnConsole(const char* command) {
    if (command == nullptr) return -1;
    flushOutputFiles();
#ifdef _WIN32
    return std::system(command);
#else
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL); // the program's ignored signals are not the editor's
        signal(SIGXFSZ, SIG_DFL);
        execlp("/bin/sh", "sh", "-c", command, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return done == pid ? exitStatusOf(status) : -1;
#endif
}
