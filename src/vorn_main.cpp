// The console program's entry point.
#include "src/common/app/startup.h"
#include "zek/console/console_main.h"

#if defined(__ELF__)
namespace {

// Ctrl-C is taken over before anything else of the program runs: before the
// shared libraries and the program's own static data are initialised, which
// on a busy machine takes a noticeable time after the start, an interrupt
// would end the process at once and lose the run's output.  (The only time
// left before it is the system's loading of the program itself.)
void takeInterruptsEarly(int, char**, char**) {
    installConsoleCtrlHandler();
}

// Functions the system's loader runs before any library is initialised.
using EarlyStart = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] const EarlyStart kTakeInterruptsEarly = takeInterruptsEarly;

} // namespace
#endif

int main(int argc, char** argv) {
    runConsoleProgram(argc, argv);
}
