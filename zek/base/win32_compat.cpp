// Bodies of the POSIX calls that zek/base/win32/posix_compat.h and the
// headers beside it declare for the Windows program.  Compiled empty
// elsewhere.
#ifdef _WIN32

#include <windows.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <replace_file.h>
#include <syslog.h>
#include <editline/readline.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/times.h>

namespace {

// The last dlopen or dlsym failure, kept per thread so that one thread's error never shows up in
// another's dlerror. The text stays here after it is reported, because dlerror hands out a pointer
// into it; the flag below alone says whether it is still unread.
thread_local std::string tDlError;
thread_local bool tDlErrorSet = false;

// Reads GetLastError, so it must run straight after the failing call, before another Win32 call
// can change the code.
void setDlError(const char* what, const char* name) {
    // Starts empty so that a code without a system message leaves n at 0 and the parentheses are
    // dropped below.
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, GetLastError(), 0,
                   text, sizeof text, nullptr);
    size_t n = std::strlen(text);
    // System messages end in a line break, which would split the one-line error text.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' '))
        text[--n] = '\0';
    tDlError = std::string(name) + ": " + what + (n > 0 ? std::string(" (") + text + ")" : std::string());
    tDlErrorSet = true;
}

// A Linux library name ("liblapack.so.3") is looked for as its Windows
// form ("liblapack.dll", then "lapack.dll") too.
HMODULE loadLibrary(const char* name) {
    HMODULE h = LoadLibraryA(name);
    if (h != nullptr) return h;
    std::string base = name;
    const size_t so = base.find(".so");
    // A name without ".so" has no Windows form to derive, so the first attempt was the only one.
    if (so == std::string::npos) return nullptr;
    // Cuts from the first ".so" to the end, so a version suffix goes with it.
    base.erase(so);
    h = LoadLibraryA((base + ".dll").c_str());
    if (h == nullptr && base.compare(0, 3, "lib") == 0) h = LoadLibraryA((base.substr(3) + ".dll").c_str());
    return h;
}

// One hundredth of a second is 100000 units: 1.5 s is 15000000 units and gives 150.
uint64_t fileTimeTicks(const FILETIME& t) {
    // 100-ns units to hundredths of a second.
    return ((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 100000;
}

} // namespace

extern "C" {

void* dlopen(const char* name, int) {
    // As in POSIX, a null name means the program itself. The flags are ignored.
    if (name == nullptr) return GetModuleHandleA(nullptr);
    HMODULE h = loadLibrary(name);
    if (h == nullptr) setDlError("cannot open shared object file", name);
    return reinterpret_cast<void*>(h);
}

void* dlsym(void* handle, const char* name) {
    FARPROC p = GetProcAddress(static_cast<HMODULE>(handle), name);
    if (p == nullptr) setDlError("undefined symbol", name);
    return reinterpret_cast<void*>(p);
}

int dlclose(void* handle) {
    return FreeLibrary(static_cast<HMODULE>(handle)) ? 0 : -1;
}

char* dlerror(void) {
    if (!tDlErrorSet) return nullptr;
    tDlErrorSet = false;
    // Valid until this thread's next failure rewrites the string.
    return tDlError.data();
}

// Address, protection, flags and descriptor are ignored: the pages are always fresh, zero-filled
// and read-write.
void* mmap(void*, size_t length, int, int, int, off_t) {
    void* p = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p == nullptr) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return p;
}

int munmap(void* addr, size_t) {
    // MEM_RELEASE demands size 0 and the exact address mmap returned, so part of a mapping cannot
    // be released.
    return VirtualFree(addr, 0, MEM_RELEASE) ? 0 : -1;
}

// The block always moves, so pointers into the old one die on success. On failure the old mapping
// is untouched and still the caller's.
void* mremap(void* old, size_t oldSize, size_t newSize, int, ...) {
    void* p = mmap(nullptr, newSize, 0, 0, -1, 0);
    if (p == MAP_FAILED) return MAP_FAILED;
    // The smaller size bounds the copy: shrinking must not write past the new block, growing must
    // not read past the old one. A grown tail stays zero.
    std::memcpy(p, old, oldSize < newSize ? oldSize : newSize);
    munmap(old, oldSize);
    return p;
}

clock_t times(struct tms* buffer) {
    FILETIME created, exited, kernel, user;
    // The child times stay zero, as do the others if the query fails.
    std::memset(buffer, 0, sizeof *buffer);
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        buffer->tms_utime = clock_t(fileTimeTicks(user));
        buffer->tms_stime = clock_t(fileTimeTicks(kernel));
    }
    // Milliseconds since system start over 10, giving the same 1/100 s unit as the fields and as
    // _SC_CLK_TCK.
    return clock_t(GetTickCount64() / 10);
}

long sysconf(int name) {
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    switch (name) {
    case _SC_NPROCESSORS_ONLN:
    case _SC_NPROCESSORS_CONF:
        return long(si.dwNumberOfProcessors);
    case _SC_PAGESIZE:
        return long(si.dwPageSize);
    case _SC_PHYS_PAGES: {
        MEMORYSTATUSEX m;
        m.dwLength = sizeof m;
        if (!GlobalMemoryStatusEx(&m)) return -1;
        return long(m.ullTotalPhys / si.dwPageSize);
    }
    case _SC_CLK_TCK:
        return 100;
    default:
        errno = EINVAL;
        return -1;
    }
}

int ioctl(int fd, unsigned long request, ...) {
    if (request != TIOCGWINSZ) {
        errno = EINVAL;
        return -1;
    }
    va_list args;
    va_start(args, request);
    auto* ws = va_arg(args, struct winsize*);
    va_end(args);
    CONSOLE_SCREEN_BUFFER_INFO info;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // Only a console output handle has a screen buffer; files, pipes and console input end in
    // ENOTTY.
    if (h == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(h, &info)) {
        errno = ENOTTY;
        return -1;
    }
    // The window edges are inclusive, hence the 1: Left 0 and Right 119 make 120 columns. It is
    // the visible window that counts, not the larger scroll-back buffer.
    ws->ws_col = static_cast<unsigned short>(info.srWindow.Right - info.srWindow.Left + 1);
    ws->ws_row = static_cast<unsigned short>(info.srWindow.Bottom - info.srWindow.Top + 1);
    ws->ws_xpixel = ws->ws_ypixel = 0;
    return 0;
}

char* readline(const char* prompt) {
    if (prompt != nullptr) {
        std::fputs(prompt, stdout);
        // The prompt has no newline to push it out of the buffer before the wait.
        std::fflush(stdout);
    }
    std::string line;
    char chunk[1024];
    for (;;) {
        // Each round takes at most 1023 characters, so a line of 2000 needs two. Input that ends
        // without a newline still returns what was read; null comes only when nothing was.
        if (std::fgets(chunk, sizeof chunk, stdin) == nullptr) {
            if (line.empty()) return nullptr;
            break;
        }
        line += chunk;
        if (!line.empty() && line.back() == '\n') break;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    char* out = static_cast<char*>(std::malloc(line.size() + 1));
    if (out != nullptr) std::memcpy(out, line.c_str(), line.size() + 1);
    return out;
}

void syslog(int, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and stay terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    OutputDebugStringA(text);
}

int memfd_create(const char*, unsigned) {
    char folder[MAX_PATH], path[MAX_PATH];
    // GetTempFileNameA with 0 picks an unused name and creates the file, which the open below then
    // reuses.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "zek", 0, path) == 0) return -1;
    // _O_TEMPORARY deletes the file when its last descriptor closes; _O_BINARY keeps line ends
    // untranslated.
    return _open(path, _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_TEMPORARY, _S_IREAD | _S_IWRITE);
}

int sched_getaffinity(int, size_t, cpu_set_t* set) {
    DWORD_PTR process = 0, system = 0;
    // The process id is ignored: the mask is always this process's own, one bit per processor.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return -1;
    set->bits = process;
    return 0;
}

// What the program writes is UTF-8 (its code page, set by its manifest): a
// console shows it as such only when told, since a console's own code page
// is the system's legacy one.
[[maybe_unused]] const bool gConsoleShowsUtf8 = [] {
    // Runs during static initialization; the constant exists only to trigger it.
    if (GetConsoleWindow() != nullptr) SetConsoleOutputCP(CP_UTF8);
    return true;
}();

int zek_replace_file(const char* from, const char* to) {
    // Windows keeps a read-only file from being replaced; the rename alone
    // does not everywhere (not under wine for root, who may write anything).
    const DWORD attributes = GetFileAttributesA(to);
    // A missing target has no attributes and passes on to the plain rename.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        errno = EACCES;
        return -1;
    }
    // MOVEFILE_COPY_ALLOWED lets a move to another volume work as copy and delete, which is not a
    // single atomic step.
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return 0;
    switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        errno = EACCES;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        errno = ENOENT;
        break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
    case ERROR_WRITE_PROTECT:
        errno = EROFS;
        break;
    default:
        errno = EIO;
    }
    return -1;
}

int zek_isatty(int fd) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    // The file type rules out files and pipes; GetConsoleMode then fails for NUL and other
    // character devices.
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode) ? 1 : 0;
}

int fchmod(int, int) {
    return 0;
}

int fsync(int fd) {
    return _commit(fd);
}

char* realpath(const char* path, char* resolved) {
    // With a null resolved the runtime allocates the result and the caller frees it; otherwise the
    // buffer must hold _MAX_PATH characters.
    char* full = _fullpath(resolved, path, resolved != nullptr ? _MAX_PATH : 0);
    if (full == nullptr) return nullptr;
    struct stat st;
    // _fullpath only works on the text, whereas realpath must fail for a path that does not exist.
    if (stat(full, &st) != 0) {
        if (resolved == nullptr) std::free(full);
        return nullptr;
    }
    return full;
}

char* mkdtemp(char* templ) {
    const size_t n = std::strlen(templ);
    if (n < 6 || std::strcmp(templ + n - 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    size_t x = n;
    // Takes in every trailing X, not just the required six.
    while (x > 0 && templ[x - 1] == 'X')
        --x;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned seed =
            unsigned(GetTickCount64()) ^ (unsigned(GetCurrentProcessId()) << 16) ^ unsigned(attempt * 7919);
        for (size_t i = x; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The generator's low bits repeat quickly, so higher ones choose the character; the 1
            // leaves out the terminating zero.
            templ[i] = kChars[(seed >> 16) % (sizeof kChars - 1)];
        }
        if (_mkdir(templ) == 0) return templ;
        // Only a name already taken is worth another try.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

uid_t zek_geteuid(void) {
    return 0;
}

int fcntl(int fd, int cmd, ...) {
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    // These flags have no counterpart here, so queries read as none set and changes are accepted
    // without effect.
    if (cmd == F_GETFD || cmd == F_SETFD || cmd == F_GETFL) return 0;
    if (cmd != F_SETLK) {
        errno = EINVAL;
        return -1;
    }
    va_list args;
    va_start(args, cmd);
    auto* lock = va_arg(args, struct flock*);
    va_end(args);
    OVERLAPPED where{};
    // The whole file, however long it grows.
    const DWORD low = MAXDWORD, high = MAXDWORD;
    // Releasing a lock that is not held counts as success too.
    if (lock->l_type == F_UNLCK) return UnlockFileEx(h, 0, low, high, &where) ? 0 : 0;
    // F_SETLK must not wait: a conflicting lock gives EAGAIN at once. The range fields of the
    // request are ignored.
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (lock->l_type == F_WRLCK ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (LockFileEx(h, flags, 0, low, high, &where)) return 0;
    errno = EAGAIN;
    return -1;
}

int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

int unsetenv(const char* name) {
    // For _putenv_s an empty value means removal.
    return _putenv_s(name, "") == 0 ? 0 : -1;
}

int sigaction(int sig, const struct sigaction* action, struct sigaction* old) {
    // Only the signals the runtime knows have handlers; the others never
    // come.
    const bool known = sig == SIGINT || sig == SIGTERM || sig == SIGABRT || sig == SIGFPE || sig == SIGSEGV ||
                       sig == SIGILL || sig == SIGBREAK;
    if (!known) {
        if (old != nullptr) *old = {};
        return 0;
    }
    void (*previous)(int);
    if (action != nullptr) {
        previous = signal(sig, action->sa_handler);
        // Ctrl-Break interrupts as Ctrl-C does.
        if (sig == SIGINT) signal(SIGBREAK, action->sa_handler);
    } else {
        // signal can only report a handler by replacing it, so a pure query sets the default for a
        // moment and puts the old one back.
        previous = signal(sig, SIG_DFL);
        signal(sig, previous);
    }
    if (previous == SIG_ERR) return -1;
    if (old != nullptr) {
        *old = {};
        old->sa_handler = previous;
    }
    return 0;
}

int kill(pid_t pid, int sig) {
    if (pid == getpid() || pid == 0) return raise(sig);
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(pid < 0 ? -pid : pid));
    if (h == nullptr) {
        errno = ESRCH;
        return -1;
    }
    // Signal 0 only tests that the process can be opened. Others end it without running a handler,
    // with a shell-style exit code: 9 gives 137.
    const BOOL ok = sig == 0 || TerminateProcess(h, 128 + unsigned(sig));
    CloseHandle(h);
    return ok ? 0 : -1;
}

} // extern "C"

#endif // _WIN32
