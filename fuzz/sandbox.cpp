#include "fuzz/sandbox.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
FILE* __real_fopen(const char* path, const char* mode);
pid_t __real_fork();
int __real_chdir(const char* path);
int __real_system(const char* command);
FILE* __real_popen(const char* command, const char* mode);
}

namespace {

// Read by the fuzzer's own threads too (its out-of-memory watch).
std::atomic<bool> gRaised{false};
bool gWrote = false;
std::string gFolder;
std::vector<std::string> gArtifactPrefixes;
std::vector<std::string> gArtifactPaths;

// The kinds of file the fuzzer writes for a failing input, as the start of
// the file's name.
constexpr const char* kArtifactKinds[] = {"crash-", "leak-", "timeout-", "oom-", "slow-unit-"};

bool isArtifact(const char* path) {
    for (const std::string& exact : gArtifactPaths)
        if (exact == path) return true;
    for (const std::string& prefix : gArtifactPrefixes) {
        if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0) continue;
        const char* name = path + prefix.size();
        if (std::strchr(name, '/') != nullptr) continue;
        for (const char* kind : kArtifactKinds)
            if (std::strncmp(name, kind, std::strlen(kind)) == 0) return true;
    }
    return false;
}

// A path directly inside the scratch folder: its prefix, then a name with no
// further '/' and not "." or "..".
bool insideFolder(const char* path) {
    if (path == nullptr || gFolder.empty()) return false;
    if (std::strncmp(path, gFolder.c_str(), gFolder.size()) != 0 || path[gFolder.size()] != '/') return false;
    const char* name = path + gFolder.size() + 1;
    if (name[0] == '\0' || std::strchr(name, '/') != nullptr) return false;
    return std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

} // namespace

namespace vorn_fuzz {

void raiseSandbox(const char* folder) {
    gFolder = folder;
    gRaised = true;
    gWrote = false;
}

void lowerSandbox() {
    gRaised = false;
}

bool sandboxWroteFiles() {
    return gWrote;
}

void allowArtifacts(const char* prefix, bool exactPath) {
    (exactPath ? gArtifactPaths : gArtifactPrefixes).emplace_back(prefix);
}

} // namespace vorn_fuzz

extern "C" {

FILE* __wrap_fopen(const char* path, const char* mode) {
    if (!gRaised || (path != nullptr && isArtifact(path))) return __real_fopen(path, mode);
    bool writes = mode != nullptr && (mode[0] == 'w' || mode[0] == 'a') && std::strchr(mode, '+') == nullptr;
    if (!writes || !insideFolder(path)) {
        errno = EACCES;
        return nullptr;
    }
    FILE* file = __real_fopen(path, mode);
    if (file != nullptr) gWrote = true;
    return file;
}

pid_t __wrap_fork() {
    if (!gRaised) return __real_fork();
    errno = EAGAIN;
    return -1;
}

int __wrap_chdir(const char* path) {
    if (!gRaised) return __real_chdir(path);
    errno = EACCES;
    return -1;
}

int __wrap_system(const char* command) {
    if (!gRaised) return __real_system(command);
    // system(NULL) asks whether a shell exists.
    return command == nullptr ? 0 : -1;
}

FILE* __wrap_popen(const char* command, const char* mode) {
    if (!gRaised) return __real_popen(command, mode);
    errno = EAGAIN;
    return nullptr;
}

} // extern "C"

// Sanitizer defaults of the fuzz and replay programs (ASAN_OPTIONS still
// overrides them).  A single allocation larger than 32 MB fails as on a small
// machine, so that a few bytes declaring a huge matrix take the program's
// memory-error path at once instead of minutes of filling gigabytes.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=32";
}
