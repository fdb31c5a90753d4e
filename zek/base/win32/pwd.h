// No password database on Windows: lookups find nobody, and HOME or the
// profile folder stands for the home folder.
#pragma once
#include <stddef.h>
#include <sys/types.h>
struct passwd {
    char* pw_name;
    char* pw_dir;
};
static inline struct passwd* getpwuid(uid_t) {
    return NULL;
}
static inline struct passwd* getpwnam(const char*) {
    return NULL;
}
