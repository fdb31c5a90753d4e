// Line input at the Windows console: the console's own editing (arrows,
// F7 history) on a line read from standard input.  History files are not
// kept.
#pragma once
#ifdef __cplusplus
extern "C" {
#endif
// A line without its newline, from malloc; null at the end of input or when
// an interrupt breaks the wait.
char* readline(const char* prompt);
static inline int add_history(const char*) {
    return 0;
}
static inline void using_history(void) {}
static inline int read_history(const char*) {
    return 0;
}
static inline int write_history(const char*) {
    return 0;
}
#ifdef __cplusplus
}
#endif
