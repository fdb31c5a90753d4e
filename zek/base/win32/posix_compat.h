// The POSIX calls of the base library and the engine, given bodies over
// Win32 and the C runtime for the Windows program (vorn-win).  The Windows
// build includes this header before every source file and puts this folder's
// headers (dlfcn.h, sys/mman.h, termios.h, ...) before the system's; the
// Linux build never sees any of it.  Bodies that need more than a line live
// in zek/base/win32_compat.cpp.
#pragma once
#ifdef _WIN32

#ifndef _CRT_RAND_S
#define _CRT_RAND_S // rand_s, the system generator
#endif
#ifndef _POSIX_THREAD_SAFE_FUNCTIONS
#define _POSIX_THREAD_SAFE_FUNCTIONS 200112L // localtime_r, gmtime_r
#endif

#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <locale.h>
#include <time.h>
#include <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int uid_t;
typedef int gid_t;

// ---- files -----------------------------------------------------------------
#ifndef EDQUOT
#define EDQUOT 122
#endif
#define getc_unlocked _getc_nolock
#define putc_unlocked _putc_nolock
// An anonymous file: a temporary one that goes when closed.
int memfd_create(const char* name, unsigned flags);
#ifndef O_CLOEXEC
#define O_CLOEXEC 0 // handles are not inherited unless asked for
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(m) 0 // the C runtime's stat follows no links
#endif
#ifndef S_IFLNK
#define S_IFLNK 0
#endif
#undef X_OK
#define X_OK 0 // the runtime refuses the execute bit; a folder that exists can be searched
#define lstat stat
// A terminal is a console: the runtime's own isatty also says yes for NUL
// and other character devices.
int zek_isatty(int fd);
#define isatty zek_isatty
int fchmod(int fd, int mode);
int fsync(int fd);
char* realpath(const char* path, char* resolved);
char* mkdtemp(char* templ);
uid_t zek_geteuid(void);
#define geteuid zek_geteuid
#define getuid zek_geteuid

// Advisory whole-file locks: LockFileEx on the descriptor's handle.
#define F_GETFD 1
#define F_SETFD 2
#define F_GETFL 3
#define F_SETLK 6
#define F_RDLCK 0
#define F_WRLCK 1
#define F_UNLCK 2
#define FD_CLOEXEC 1
struct flock {
    short l_type;
    short l_whence;
    off_t l_start;
    off_t l_len;
    int l_pid;
};
int fcntl(int fd, int cmd, ...);

// ---- time and locales ----------------------------------------------------
typedef _locale_t locale_t;
#define LC_TIME_MASK LC_TIME
// No per-call locales in the system's C runtime: the date falls back to the
// C locale's form.
static inline locale_t newlocale(int, const char*, locale_t) {
    return (locale_t)0;
}
static inline size_t strftime_l(char* buffer, size_t size, const char* format, const struct tm* t, locale_t) {
    return strftime(buffer, size, format, t);
}
static inline void freelocale(locale_t) {}

// ---- processors --------------------------------------------------------------
typedef struct {
    unsigned long long bits;
} cpu_set_t;
#define CPU_ZERO(set) ((set)->bits = 0)
#define CPU_COUNT(set) __builtin_popcountll((set)->bits)
int sched_getaffinity(int pid, size_t size, cpu_set_t* set);

// ---- environment, system ---------------------------------------------------
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
#define _SC_NPROCESSORS_ONLN 1
#define _SC_NPROCESSORS_CONF 2
#define _SC_PAGESIZE 3
#define _SC_PAGE_SIZE 3
#define _SC_PHYS_PAGES 4
#define _SC_CLK_TCK 5
long sysconf(int name);

// ---- signals ---------------------------------------------------------------
// The runtime raises SIGINT for Ctrl-C and Ctrl-Break; the others never come.
#ifndef SIGHUP
#define SIGHUP 1
#endif
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
#ifndef SIGALRM
#define SIGALRM 14
#endif
#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
#ifndef SIGKILL
#define SIGKILL 9
#endif
#ifndef SIGCHLD
#define SIGCHLD 17
#endif
#define SA_RESTART 0x10000000
#define SA_RESETHAND 0x80000000
typedef unsigned long zek_sigset_t;
#define sigset_t zek_sigset_t
struct sigaction {
    void (*sa_handler)(int);
    zek_sigset_t sa_mask;
    int sa_flags;
};
int sigaction(int sig, const struct sigaction* action, struct sigaction* old);
static inline int sigemptyset(zek_sigset_t* s) {
    *s = 0;
    return 0;
}
static inline int sigfillset(zek_sigset_t* s) {
    *s = ~0ul;
    return 0;
}
static inline int sigaddset(zek_sigset_t* s, int sig) {
    *s |= 1ul << sig;
    return 0;
}
static inline int sigdelset(zek_sigset_t* s, int sig) {
    *s &= ~(1ul << sig);
    return 0;
}
static inline int sigismember(const zek_sigset_t* s, int sig) {
    return (*s >> sig) & 1;
}
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2
static inline int sigprocmask(int, const zek_sigset_t*, zek_sigset_t* old) {
    if (old) *old = 0;
    return 0;
}
int kill(pid_t pid, int sig);

// ---- interval timer: none; the console's line reading needs none ---------
#define ITIMER_REAL 0
struct itimerval {
    struct timeval it_interval;
    struct timeval it_value;
};
static inline int setitimer(int, const struct itimerval*, struct itimerval*) {
    return 0;
}

#ifdef __cplusplus
}

// mkdir with the POSIX mode, which Windows folders do not have.
static inline int mkdir(const char* path, int) {
    return _mkdir(path);
}
#endif

#endif // _WIN32
