// Dynamic loading over LoadLibrary and GetProcAddress (the Windows program).
#pragma once
#define RTLD_LAZY 1
#define RTLD_NOW 2
#define RTLD_GLOBAL 4
#define RTLD_LOCAL 0
#ifdef __cplusplus
extern "C" {
#endif
void* dlopen(const char* name, int flags);
void* dlsym(void* handle, const char* name);
int dlclose(void* handle);
// The text of the last failure of this thread, once; null when none.
char* dlerror(void);
#ifdef __cplusplus
}
#endif
