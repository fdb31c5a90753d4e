// The system log of the Windows program: the debugger's output.
#pragma once
#define LOG_ERR 3
#define LOG_WARNING 4
#define LOG_INFO 6
#define LOG_PID 1
#define LOG_USER 8
#ifdef __cplusplus
extern "C" {
#endif
void syslog(int priority, const char* format, ...);
static inline void openlog(const char*, int, int) {}
static inline void closelog(void) {}
#ifdef __cplusplus
}
#endif
