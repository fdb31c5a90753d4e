// STAND-IN for the outside software updater that the Windows program loads
// as "winSparkle.dll".  It has the updater's entry points and never touches
// the network: each call is appended as one line to "updater-calls.txt" in
// the folder the DLL was loaded from, so that tests can see what the
// program asked of it.  "Check" asks the program whether it may shut down
// and records the answer; it installs nothing.
//
// The program carries this DLL as a resource and writes it into the
// user's folder the first time it is needed, as it would the real one.
#include <windows.h>

namespace {

char gAppcast[512];
int(__cdecl* gCanShutdown)() = nullptr;
void(__cdecl* gShutdownRequest)() = nullptr;
HMODULE gModule = nullptr;

// Appends "call[ argument]\r\n" to the record beside the DLL.
void record(const char* call, const char* argument) {
    char path[MAX_PATH + 32];
    const DWORD n = GetModuleFileNameA(gModule, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    char* slash = path;
    for (char* p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/') slash = p + 1;
    lstrcpyA(slash, "updater-calls.txt");
    HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(f, call, DWORD(lstrlenA(call)), &written, nullptr);
    if (argument != nullptr) {
        WriteFile(f, " ", 1, &written, nullptr);
        WriteFile(f, argument, DWORD(lstrlenA(argument)), &written, nullptr);
    }
    WriteFile(f, "\r\n", 2, &written, nullptr);
    CloseHandle(f);
}

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) gModule = instance;
    return TRUE;
}

__declspec(dllexport) void __cdecl win_sparkle_set_appcast_url(const char* url) {
    lstrcpynA(gAppcast, url != nullptr ? url : "", sizeof gAppcast);
    record("win_sparkle_set_appcast_url", gAppcast);
}

__declspec(dllexport) void __cdecl win_sparkle_init() {
    record("win_sparkle_init", nullptr);
}

__declspec(dllexport) void __cdecl win_sparkle_set_can_shutdown_callback(int(__cdecl* callback)()) {
    gCanShutdown = callback;
    record("win_sparkle_set_can_shutdown_callback", callback != nullptr ? "set" : "none");
}

__declspec(dllexport) void __cdecl win_sparkle_set_shutdown_request_callback(void(__cdecl* callback)()) {
    gShutdownRequest = callback;
    record("win_sparkle_set_shutdown_request_callback", callback != nullptr ? "set" : "none");
}

// No update is ever found: the check only asks whether the program could
// shut down for one, and records the answer.
__declspec(dllexport) void __cdecl win_sparkle_check_update_with_ui() {
    record("win_sparkle_check_update_with_ui", gAppcast);
    if (gCanShutdown != nullptr) record("can_shutdown", gCanShutdown() != 0 ? "1" : "0");
}

__declspec(dllexport) void __cdecl win_sparkle_cleanup() {
    record("win_sparkle_cleanup", nullptr);
}

} // extern "C"
