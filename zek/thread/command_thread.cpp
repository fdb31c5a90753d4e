#include "zek/thread/command_thread.h"

#include "zek/io/output.h"

namespace {

// Both counts change only on the thread that runs commands.
int32_t gSecondaryThreadCount = 0; // nesting depth of the run operations
int32_t gThreadedOutput = 0;       // runs under way that began with output active

// Restores the counts however fxn returns (an exception is caught by the
// command loop, above us).
struct RunScope {
    bool withOutput;
    RunScope() : withOutput(activeOutputInProgress()) {
        gSecondaryThreadCount++;
        if (withOutput) gThreadedOutput++;
    }
    ~RunScope() {
        gSecondaryThreadCount--;
        if (withOutput) gThreadedOutput--;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

} // namespace

int32_t runSecondaryThread(SecondaryThreadFxn fxn, void* arg) {
    if (fxn == nullptr) return 1;
    RunScope scope;
    return fxn(arg);
}

int32_t runOutputThread(SecondaryThreadFxn fxn, void* arg) {
    setOutputActive(true);
    int32_t result = runSecondaryThread(fxn, arg);
    setOutputActive(false);
    return result;
}

bool inSecondaryThread() {
    return false;
}

bool isSecondaryThreadActive() {
    return false;
}

bool threadedOutputInProgress() {
    return gThreadedOutput != 0;
}

int32_t secondaryThreadDepth() {
    return gSecondaryThreadCount;
}

int32_t runFunctionFromMainThread(MainThreadFxn fxn) {
    return fxn != nullptr ? fxn() : 0;
}

void unblockSecondaryThread(int32_t) {}
