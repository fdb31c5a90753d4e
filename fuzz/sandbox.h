// The fence around an input run by the fuzz driver.  The fuzz programs are
// linked with --wrap for fopen, fork, chdir, system and popen, so every call
// the program's own code makes to them comes here first.  While the fence is
// up, a file may be opened only for writing and only directly inside the
// scratch folder; reading any file, starting a process and changing the
// working folder fail as the system would fail them (EACCES, EAGAIN), so the
// program's error paths run instead.  While it is down every call goes
// straight through.
#pragma once

namespace vorn_fuzz {

// Puts the fence up around files in folder (an absolute path without a
// trailing '/'; the text is copied).
void raiseSandbox(const char* folder);
void lowerSandbox();

// Whether a file was opened for writing since the last raiseSandbox.
bool sandboxWroteFiles();

// Lets the fuzzer's own files for a failing input through while the fence is
// up (it writes them from its crash, timeout and memory handlers, in the
// middle of a run): with exactPath the one absolute path given, otherwise
// names starting "crash-", "leak-", "timeout-", "oom-" or "slow-unit-"
// directly after the absolute prefix.
void allowArtifacts(const char* prefix, bool exactPath);

} // namespace vorn_fuzz
