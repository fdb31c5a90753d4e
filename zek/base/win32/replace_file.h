// Replacing a file by rename on Windows.
#pragma once
#ifdef _WIN32

#ifdef __cplusplus
extern "C" {
#endif

// Renames from over to, replacing a file there as POSIX rename does (the C
// runtime's rename refuses an existing target).  0, or -1 with errno set:
// EACCES for a target that is read-only or in use.
int zek_replace_file(const char* from, const char* to);

#ifdef __cplusplus
}
#endif

#endif
