// The software updater: an outside DLL carried by the program (here the
// program's own stand-in, which records its calls and never touches the
// network), started after start-up and cleaned up at the orderly end.
#include <windows.h>

#include <cstdlib>

#include "zek/gui/platform_app.h"
#include "zek/gui/windows/win_program.h"
#include "zek/gui/windows/win_resources.h"

namespace {

using SetURLFn = void(__cdecl*)(const char*);
using VoidFn = void(__cdecl*)();
using SetCanShutdownFn = void(__cdecl*)(int(__cdecl*)());
using SetShutdownRequestFn = void(__cdecl*)(void(__cdecl*)());

// The entries kept for later: none until the DLL was loaded and they were
// found in it.
VoidFn gCheckWithUI = nullptr;
VoidFn gCleanup = nullptr;
bool gEnding = false; // the updater asked the program to end

template <typename Fn> Fn entry(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The status of an end at once, without saving or closing anything.
constexpr int kExitAtOnce = 128;

} // namespace

const char* updaterAppcastURL() {
    // The same server as the version check's.
    return "http://updates.vorn.example/vorn-updates/win32/appcast.xml";
}

int initUpdater() {
    gCheckWithUI = nullptr;
    gCleanup = nullptr;
    HMODULE module = loadResourceDLL(kUpdaterDllName, kUpdaterDllResource);
    if (module == nullptr) return 1;
    auto setURL = entry<SetURLFn>(module, "win_sparkle_set_appcast_url");
    auto init = entry<VoidFn>(module, "win_sparkle_init");
    if (setURL != nullptr && init != nullptr) {
        setURL(updaterAppcastURL());
        init();
    }
    gCheckWithUI = entry<VoidFn>(module, "win_sparkle_check_update_with_ui");
    gCleanup = entry<VoidFn>(module, "win_sparkle_cleanup");
    if (auto set = entry<SetCanShutdownFn>(module, "win_sparkle_set_can_shutdown_callback"))
        set(updaterCanShutdown);
    if (auto set = entry<SetShutdownRequestFn>(module, "win_sparkle_set_shutdown_request_callback"))
        set(updaterShutdownRequest);
    return 0;
}

void finalizeUpdater() {
    if (gCleanup != nullptr && !gEnding) gCleanup();
    gCleanup = nullptr;
    gCheckWithUI = nullptr;
}

int doCheckForUpdatesCmd() {
    if (gCheckWithUI != nullptr) gCheckWithUI();
    return 0;
}

int __cdecl updaterCanShutdown() {
    const WinProgramHooks& hooks = winProgramHooks();
    return hooks.okToQuit == nullptr || hooks.okToQuit() ? 1 : 0;
}

void __cdecl updaterShutdownRequest() {
    gEnding = true;
    const WinProgramHooks& hooks = winProgramHooks();
    if (hooks.exitProgram != nullptr) hooks.exitProgram(kExitAtOnce);
    std::exit(0);
}
