#include "zek/console/console_io.h"

#include <editline/readline.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "zek/console/console_hooks.h"
#include "zek/io/hooks.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kCmdLineSize = 256; // the command-line buffer
constexpr int kMaxCommandLength = 253;
constexpr int kMaxTries = 50;
constexpr int kDefaultRows = 24;
constexpr int kDefaultColumns = 100;

bool gStdinRedirected = false;
bool gStdoutRedirected = false;
bool gStderrRedirected = false;
bool gUnbuffered = false;
bool gNoninteractive = false;

int gPauseMode = kPauseNo;
int gPageLength = kDefaultRows;
int gVisibleRows = kDefaultRows;
int gLinesWritten = 0;
bool gAtLineStart = true; // the last text written to the console ended a line
std::chrono::steady_clock::time_point gLastFlush = std::chrono::steady_clock::now();

const char* gPromptText = "> ";
const char* gCurrentPrompt = "> ";

// The command being handed to the tokenizer, and how far it has been read.
char gCmdLine[kCmdLineSize];
int gCmdLen = 0;
int gCmdPos = 0;

// The last line readUserLine delivered was longer than its buffer and was
// cut; a cut command is refused, never run.
bool gLineWasCut = false;

// Ctrl-C at the line editor's prompt.  The editor gives up its line when
// an interrupt breaks its wait for input; one that comes just before (the
// prompt is shown but the editor is not reading yet) would go unnoticed, the
// next line typed would be dropped for it and no fresh prompt would follow.
// So after an interrupt at the prompt a timer breaks the editor's wait (its
// handler is installed without SA_RESTART), again every few hundredths of a
// second until the editor has given up the line.
volatile sig_atomic_t gEditorReading = 0;
volatile sig_atomic_t gPromptInterrupted = 0;
constexpr long kRedeliverMicroseconds = 30000;

void armRedelivery(long microseconds) {
    itimerval t{};
    t.it_value.tv_usec = microseconds;
    setitimer(ITIMER_REAL, &t, nullptr);
}

void onRedeliveryTimer(int) {
    const int savedErrno = errno;
    if (gEditorReading && gPromptInterrupted) armRedelivery(kRedeliverMicroseconds);
    errno = savedErrno;
}

// Standard output was closed by its reader (EPIPE); nothing more is written.
bool gOutputClosed = false;

bool gHaveSavedTermios = false;
struct termios gSavedTermios;

int pageLengthFor(int rows) {
    return gPauseMode == kPauseMsg ? rows - 1 : rows;
}

void writeToLog(const char* text) {
    if (consoleHooks().logText != nullptr) consoleHooks().logText(text);
}

void reportNoInput() {
    std::fputs(" \n", stdout);
    zek_errorMsg(161, "Expected input not found or invalid. If you are not running interactively you should "
                      "specify the -n (-Noninteractive) flag at program startup.");
}

void trimTrailingBlanks(char* text, int* len) {
    while (*len > 0 && (text[*len - 1] == ' ' || text[*len - 1] == '\t'))
        text[--*len] = '\0';
}

} // namespace

void initConsoleStreams() {
    gStdinRedirected = !isatty(STDIN_FILENO);
    gStdoutRedirected = !isatty(STDOUT_FILENO);
    gStderrRedirected = !isatty(STDERR_FILENO);
    if (gStdoutRedirected && gUnbuffered) std::setvbuf(stdout, nullptr, _IONBF, 0);
}

bool stdinRedirected() {
    return gStdinRedirected;
}
bool stdoutRedirected() {
    return gStdoutRedirected;
}
bool stderrRedirected() {
    return gStderrRedirected;
}

bool isNoninteractive() {
    return gNoninteractive;
}
int setNoninteractive(int flag) {
    int previous = gNoninteractive;
    gNoninteractive = flag != 0;
    return previous;
}
void setConsoleUnbuffered(bool on) {
    gUnbuffered = on;
}
bool consoleUnbuffered() {
    return gUnbuffered;
}

void setConsolePauseMode(int mode) {
    gPauseMode = mode;
    gPageLength = pageLengthFor(gVisibleRows);
}
int getConsolePauseMode() {
    return gPauseMode;
}

// ---- command reader -------------------------------------------------------

void discardCmdLineInput() {
    gCmdPos = gCmdLen;
}

void decrementCmdLinePos() {
    if (gCmdPos > 0) gCmdPos--;
}

int readCharFromCmdLine() {
    if (gCmdPos < gCmdLen) return static_cast<unsigned char>(gCmdLine[gCmdPos++]);

    int tries = 0;
    char line[kCmdLineSize];
    // Collect a new command; an interrupt or a missing line starts it over.
    auto startCommand = [&]() {
        setUserPrompt(0);
        gCmdLen = gCmdPos = 0;
        gCmdLine[0] = '\0';
        setAbortedStatus(0);
    };
    startCommand();
    for (;;) {
        if (readUserLine(gCurrentPrompt, line, kCmdLineSize, true) != 0) {
            // Ctrl-C drops the command being typed and asks anew; only input
            // that never comes counts towards the limit of tries.
            if (!getAbortedStatus()) failNoInput(&tries, kMaxTries);
            startCommand();
            continue;
        }
        if (getAbortedStatus()) {
            startCommand();
            continue;
        }

        const char* start = line;
        while (*start == ' ' || *start == '\t')
            start++;
        int len = int(std::strlen(start));
        if (len > 0 && start[len - 1] == '\n') len--;
        if (gLineWasCut || gCmdLen + len > kMaxCommandLength) {
            zek_errorMsg(109, "Command too long.");
            gCmdLen = 0;
            gCmdLine[0] = '\0';
            break;
        }
        std::memcpy(gCmdLine + gCmdLen, start, len);
        gCmdLen += len;
        gCmdLine[gCmdLen] = '\0';
        trimTrailingBlanks(gCmdLine, &gCmdLen);

        if (gCmdLen > 0 && gCmdLine[gCmdLen - 1] == '+') {
            gCmdLine[gCmdLen - 1] = ' ';
            setUserPrompt(1);
            continue;
        }
        break;
    }
    // A typed command may omit its ";"; a shell line ("!") goes to the shell
    // as typed.
    if (!gStdinRedirected && gCmdLine[0] != '!' && (gCmdLen == 0 || gCmdLine[gCmdLen - 1] != ';'))
        gCmdLine[gCmdLen++] = ';';
    gCmdLine[gCmdLen++] = '\n';
    gCmdLine[gCmdLen] = '\0';
    setUserPrompt(0);
    gCmdPos = 1;
    return static_cast<unsigned char>(gCmdLine[0]);
}

int readLineWithEditor(const char* prompt, char* buffer, int size) {
    static bool timerInstalled = false;
    if (!timerInstalled) {
        struct sigaction action {};
        action.sa_handler = onRedeliveryTimer;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // the point: a read in progress fails with EINTR
        sigaction(SIGALRM, &action, nullptr);
        timerInstalled = true;
    }
    char* line = nullptr;
    for (;;) {
        gPromptInterrupted = 0;
        gEditorReading = 1;
        line = readline(prompt);
        gEditorReading = 0;
        gPromptInterrupted = 0;
        armRedelivery(0);
        // The editor gives up its line at Ctrl-C: the interrupted input is
        // dropped here, so that the next line typed is read afresh.
        if (line == nullptr && getAbortedStatus()) {
            consolePutsFlush("\n");
            return -1;
        }
        if (line == nullptr) return 0;
        if (line[0] != '\0') break;
        std::free(line);
    }
    add_history(line);
    int len = int(std::strlen(line));
    if (len > 0 && line[len - 1] == '\n') len--;
    if (len > size - 2) {
        len = size - 2;
        gLineWasCut = true;
    }
    std::memcpy(buffer, line, len);
    buffer[len] = '\n';
    buffer[len + 1] = '\0';
    std::free(line);
    return len;
}

int readUserLine(const char* prompt, char* buffer, int size, bool commandFlag) {
    zek_printf("\n");
    gLineWasCut = false;
    auto interrupted = [&]() {
        std::clearerr(stdin);
        std::strcpy(buffer, "\n");
        return 1;
    };

    if (gStdinRedirected) {
        consolePutsFlush(prompt);
        if (std::fgets(buffer, size, stdin) == nullptr) {
            if (!gNoninteractive) reportNoInput();
            exitFromApp(1);
        }
        int len = int(std::strlen(buffer));
        if (len == 0 || buffer[len - 1] != '\n') {
            // A line longer than the buffer: keep what fits and drop the rest.
            if (len == size - 1) {
                int c;
                while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
                }
                gLineWasCut = true;
            }
            if (len >= size - 1) len = size - 2;
            buffer[len] = '\n';
            buffer[len + 1] = '\0';
        }
        // A line ending in CR LF reads as a file's line does: without the CR.
        len = int(std::strlen(buffer));
        if (len >= 2 && buffer[len - 2] == '\r') {
            buffer[len - 2] = '\n';
            buffer[len - 1] = '\0';
        }
        consolePuts(buffer);
    } else {
        bool haveLine = false;
        if (commandFlag && !gStdoutRedirected) {
            const int n = readLineWithEditor(prompt, buffer, size);
            if (n < 0) return interrupted();
            haveLine = n > 0;
        }
        if (!haveLine) {
            for (;;) {
                updatePageLength();
                consolePutsFlush(prompt);
                int len = 0;
                int c = EOF;
                bool tooLong = false;
                while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
                    if (getAbortedStatus()) break;
                    if (len < size - 2)
                        buffer[len++] = char(c);
                    else
                        tooLong = true;
                }
                if (getAbortedStatus() || (c == EOF && len == 0 && !tooLong)) return interrupted();
                if (tooLong) {
                    zek_printf("%s\n", "Line too long.");
                    gLineWasCut = true;
                }
                buffer[len] = '\n';
                buffer[len + 1] = '\0';
                if (gStdoutRedirected) consolePuts(buffer);
                if (commandFlag && len == 0) {
                    writeToLog("\n");
                    continue;
                }
                break;
            }
        }
    }
    if (getAbortedStatus()) return interrupted();
    // What was shown before the user answered has been seen: the next page
    // starts with the line just typed.
    gLinesWritten = 1;
    writeToLog(prompt);
    writeToLog(buffer);
    return 0;
}

void noteInterruptAtPrompt() {
    if (!gEditorReading) return;
    gPromptInterrupted = 1;
    armRedelivery(kRedeliverMicroseconds);
}

void failNoInput(int* tries, int limit) {
    if (!gStdinRedirected && tries != nullptr) {
        if (++*tries < limit) return;
    }
    if (!gNoninteractive) reportNoInput();
    exitFromApp(1);
}

// ---- output ---------------------------------------------------------------

namespace {

// After a write to standard output: a reader that went away (EPIPE, with
// SIGPIPE ignored) closes the console output for good.
void checkOutputClosed() {
    if (std::ferror(stdout) && errno == EPIPE) gOutputClosed = true;
}

} // namespace

bool consoleOutputClosed() {
    return gOutputClosed;
}

void consolePuts(const char* text) {
    if (gOutputClosed) return;
    // Lines are counted as they end (a text may hold several); with paging
    // on, a full page waits for return before its next line is written.
    for (const char* p = text; *p != '\0';) {
        const char* end = std::strchr(p, '\n');
        const size_t n = end != nullptr ? size_t(end - p) + 1 : std::strlen(p);
        if (gPauseMode != kPauseNo && gLinesWritten >= gPageLength && !gStdinRedirected) {
            waitForReturnKey(gPauseMode);
            gLinesWritten = 0;
        }
        errno = 0;
        std::fwrite(p, 1, n, stdout);
        checkOutputClosed();
        if (gOutputClosed) return;
        if (end != nullptr) gLinesWritten++;
        gAtLineStart = end != nullptr;
        p += n;
    }
    auto now = std::chrono::steady_clock::now();
    if (now - gLastFlush > std::chrono::seconds(1)) {
        std::fflush(stdout);
        checkOutputClosed();
        gLastFlush = now;
    }
}

void consolePutsFlush(const char* text) {
    if (gOutputClosed) return;
    errno = 0;
    std::fputs(text, stdout);
    std::fflush(stdout);
    checkOutputClosed();
}

void waitForReturnKey(int pauseMode) {
    // The message takes the page's last line (a new one only when output
    // stopped in the middle of a line).
    if (pauseMode == kPauseMsg)
        consolePutsFlush(gAtLineStart ? "--Press return to continue--" : "\n--Press return to continue--");
    else if (pauseMode == kPauseBeep)
        consoleBeep();
    std::fflush(stdout);
    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        std::clearerr(stdin);
        zek_printf("Expected input not found (waitForReturnKey).\n");
    }
}

void consoleBeep() {
    if (gStderrRedirected) return;
    std::fputc(7, stderr);
    std::fflush(stderr);
}

void drawConsoleProgress(ProgData* p) {
    // A meter is for a person watching a terminal: redrawn in place there, it
    // would only fill a file or a pipe with its updates (and break the lines
    // of the output around it), so batch output gets none.
    if (p == nullptr || p->finished || gStdoutRedirected) return;
    if (!p->started) {
        if (long(std::time(nullptr)) == p->startTime) return;
        std::fputs("\n", stdout);
        if (p->title != nullptr && p->title[0] != '\0') std::printf("%s...", p->title);
        std::fputs("\n", stdout);
        p->started = true;
    }
    int value = __atomic_load_n(&p->value, __ATOMIC_RELAXED);
    if (value != -1 && p->maximum > 0) {
        double percent = value * 100.0 / p->maximum;
        int filled = int(percent) / 2;
        char meter[51];
        for (int i = 0; i < 50; i++)
            meter[i] = i < filled ? '#' : ' ';
        meter[50] = '\0';
        std::printf("\r[%s] %.1f%% ", meter, percent);
        if (value == p->maximum) {
            std::fputs("\n", stdout);
            p->finished = true;
        }
    }
    std::fflush(stdout);
}

// ---- questions --------------------------------------------------------------

int queryChoice(const char* question, const char* extra, char defaultLetter, const char* allowed) {
    char prompt[1100];
    std::snprintf(prompt, sizeof prompt, "%s%s", question, extra != nullptr ? extra : "");
    auto indexOf = [&](char letter) {
        const char* hit = std::strchr(allowed, std::toupper(static_cast<unsigned char>(letter)));
        return hit != nullptr && letter != '\0' ? int(hit - allowed) : -1;
    };
    if (inDefaultMode()) {
        consolePutsFlush(prompt);
        char echo[3] = {defaultLetter, '\n', '\0'};
        consolePuts(echo);
        writeToLog(prompt);
        writeToLog(echo);
        int index = indexOf(defaultLetter);
        return index < 0 ? 0 : index;
    }
    int savedAbort = setAbortedStatus(0);
    int tries = 0;
    int answer = -1;
    while (answer < 0) {
        char line[17];
        if (readUserLine(prompt, line, sizeof line, false) != 0) {
            setAbortedStatus(0);
            failNoInput(&tries, kMaxTries);
            continue;
        }
        const char* p = line;
        for (int i = 0; i < 15 && (*p == ' ' || *p == '\t'); i++)
            p++;
        answer = (*p == '\n' || *p == '\0') ? indexOf(defaultLetter) : indexOf(*p);
        if (answer < 0) failNoInput(&tries, kMaxTries);
    }
    setAbortedStatus(savedAbort);
    return answer;
}

int consoleQueryAlert(bool defaultYes, const char* text) {
    discardCmdLineInput();
    char question[1100];
    std::snprintf(question, sizeof question, "%s (%s) ", text, defaultYes ? "Y/n" : "y/N");
    return queryChoice(question, "", defaultYes ? 'y' : 'n', "NY") == 1 ? 1 : 0;
}

int queryInteger(const char* text, int defaultValue) {
    if (inDefaultMode()) {
        char echo[1100];
        std::snprintf(echo, sizeof echo, "%s%d\n", text, defaultValue);
        consolePuts(echo);
        writeToLog(echo);
        return defaultValue;
    }
    char prompt[1100];
    std::snprintf(prompt, sizeof prompt, "%s (%d):", text, defaultValue);
    int tries = 0;
    for (;;) {
        char line[33];
        if (readUserLine(prompt, line, sizeof line, false) != 0) {
            failNoInput(&tries, kMaxTries);
            continue;
        }
        line[std::strcspn(line, "\n")] = '\0';
        const char* p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0') return defaultValue;
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        while (end != nullptr && (*end == ' ' || *end == '\t'))
            end++;
        if (end != p && end != nullptr && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX)
            return int(value);
        zek_errorMsg(108, "Invalid integer value: %s", p);
        failNoInput(&tries, kMaxTries);
    }
}

int consoleStandardAlert(int /*type*/, const char* message, const char* explanation, const char* /*title*/,
                         const char* button1, const char* button2, const char* button3, int defaultButton,
                         int cancelButton) {
    const char* buttons[3] = {button1, button2, button3};
    bool hiddenCancel = button2 != nullptr && std::strcmp(button2, "DummyCancel") == 0;
    char allowed[4] = {0};
    char extra[256] = " (";
    int count = 0;
    for (int i = 0; i < 3; i++) {
        if (buttons[i] == nullptr || (hiddenCancel && i == 1)) continue;
        allowed[i] = char(std::toupper(static_cast<unsigned char>(buttons[i][0])));
        size_t used = std::strlen(extra);
        std::snprintf(extra + used, sizeof extra - used, "%s%s", count ? "/" : "", buttons[i]);
        count++;
    }
    // Buttons that are absent get a letter no one can type.
    for (int i = 0; i < 3; i++)
        if (allowed[i] == 0) allowed[i] = '\x01';
    std::strncat(extra, ") ", sizeof extra - std::strlen(extra) - 1);

    zek_printf("\n%s\n", message != nullptr ? message : "");
    if (explanation != nullptr && explanation[0] != '\0') zek_printf("%s\n", explanation);
    if (count <= 1) {
        // A plain notice: nothing to choose.
        return 1;
    }
    int def = defaultButton >= 1 && defaultButton <= 3 && allowed[defaultButton - 1] != '\x01'
                  ? defaultButton
                  : (cancelButton >= 1 && cancelButton <= 3 ? cancelButton : 1);
    return queryChoice("", extra, allowed[def - 1], allowed) + 1;
}

// ---- prompts ---------------------------------------------------------------

void setConsolePromptText(const char* prompt) {
    gPromptText = prompt;
    gCurrentPrompt = prompt;
}

void setUserPrompt(int continuation) {
    gCurrentPrompt = continuation ? "continuation> " : gPromptText;
}

const char* getUserPrompt() {
    return gCurrentPrompt;
}

// ---- geometry --------------------------------------------------------------

void getConsoleSize(int* columns, int* rows) {
    *columns = kDefaultColumns;
    *rows = kDefaultRows;
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        *columns = ws.ws_col;
        *rows = ws.ws_row;
    }
}

void initConsoleGeometry() {
    int columns, rows;
    getConsoleSize(&columns, &rows);
    gVisibleRows = rows;
    gPageLength = pageLengthFor(rows);
    gLinesWritten = 0;
    if (consoleHooks().setLineLength != nullptr) consoleHooks().setLineLength(columns);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &gSavedTermios) == 0) gHaveSavedTermios = true;
    resizeConsoleWindow(columns, 60, 2000);
}

// A terminal window's size belongs to the terminal, not to the program that
// runs in it; there is nothing to resize.
void resizeConsoleWindow(int, int, int) {}

void updatePageLength() {
    int columns, rows;
    getConsoleSize(&columns, &rows);
    if (rows != gVisibleRows) {
        gVisibleRows = rows;
        gPageLength = pageLengthFor(rows);
        gLinesWritten = 0;
    }
}

void restoreConsoleMode() {
    if (gHaveSavedTermios) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTermios);
}

void loadConsoleHistory(const char* path) {
    using_history();
    read_history(path);
}

void saveConsoleHistory(const char* path) {
    write_history(path);
}
