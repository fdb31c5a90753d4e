// The Python bridge of the Windows program, which embeds no interpreter:
// starting Python reports that, as a missing interpreter library does
// elsewhere, and nothing else runs.
#ifdef _WIN32

#include "zek/cmd/python_bridge.h"

#include <cstdio>

#include "zek/base/print_hooks.h"

namespace {

char gModuleNameBuf[32];
const char* g_moduleName = nullptr;

} // namespace

void setPythonHooks(const PythonHooks&) {}

void setPythonModuleName(const char* name) {
    if (name == nullptr) {
        g_moduleName = nullptr;
        return;
    }
    std::snprintf(gModuleNameBuf, sizeof gModuleNameBuf, "%s", name);
    g_moduleName = gModuleNameBuf;
}

const char* getPythonModuleName() {
    return g_moduleName;
}

bool pythonIsInitialized() {
    return false;
}

bool executingPythonBlock() {
    return false;
}

bool pythonCodeRunning() {
    return false;
}

int startPython() {
    if (g_moduleName == nullptr)
        return zek_errorMsg(0, "A module name must be set using 'setPythonModuleName' before invoking the "
                               "Python system.");
    return zek_errorMsg(0, "The Python interpreter's library (%s) could not be loaded: %s", "python3.dll",
                        "this build has no Python interpreter");
}

bool interruptPython() {
    return false;
}

int runPythonText(const char*, bool) {
    return 1;
}

int runPythonFile(FILE*, const char*) {
    return 1;
}

void raisePythonException(const char*) {}

void releaseGeneratedText() {}

void finalizePython() {
    g_moduleName = nullptr;
}

#endif // _WIN32
