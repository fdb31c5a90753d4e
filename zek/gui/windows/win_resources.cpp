// Writing the program's carried DLLs into the user's folder and loading
// them, the Windows version tests and small window operations.
#include "zek/gui/windows/win_resources.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kProgramFolder = "VORN";

} // namespace

int getAppDataFolder(char folder[kAppPathSize], const char* fileName, char path[kAppPathSize]) {
    char appData[MAX_PATH + 1] = "";
    if (!SHGetSpecialFolderPathA(nullptr, appData, CSIDL_APPDATA, FALSE) || appData[0] == '\0') return 1;
    const int n = std::snprintf(folder, kAppPathSize, "%s\\%s", appData, kProgramFolder);
    if (n < 0 || n >= kAppPathSize) return 1;
    if (fileName != nullptr && path != nullptr) {
        const int m = std::snprintf(path, kAppPathSize, "%s\\%s", folder, fileName);
        if (m < 0 || m >= kAppPathSize) return 1;
    }
    return 0;
}

int writeResourceToFile(HMODULE module, int number, const char* path) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(number), "BINARY");
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (bytes == nullptr || size == 0 || path == nullptr) return 1;
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    bool ok = false;
    if (HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, size, nullptr)) {
        if (void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, size)) {
            std::memcpy(view, bytes, size);
            ok = FlushViewOfFile(view, size) != 0;
            UnmapViewOfFile(view);
        }
        CloseHandle(mapping);
    }
    CloseHandle(file);
    // A part-written DLL would be taken for the real one by the next start.
    if (!ok) DeleteFileA(path);
    return ok ? 0 : 1;
}

HMODULE loadResourceDLLFrom(const char* folder, const char* name, int number) {
    char path[kAppPathSize] = "";
    if (folder != nullptr && std::snprintf(path, sizeof path, "%s\\%s", folder, name) < kAppPathSize) {
        if (HMODULE module = LoadLibraryA(path)) return module;
        CreateDirectoryA(folder, nullptr);
        if (writeResourceToFile(GetModuleHandleA(nullptr), number, path) == 0)
            if (HMODULE module = LoadLibraryA(path)) return module;
    }
    if (HMODULE module = LoadLibraryA(name)) return module;
    char message[256];
    std::snprintf(message, sizeof message, "A required DLL file (%s) was not found.", name);
    MessageBoxA(nullptr, message, "Error loading DLL", MB_OK);
    return nullptr;
}

HMODULE loadResourceDLL(const char* name, int number) {
    char folder[kAppPathSize];
    char path[kAppPathSize];
    return loadResourceDLLFrom(getAppDataFolder(folder, name, path) == 0 ? folder : nullptr, name, number);
}

namespace {

bool isVersionAtLeast(DWORD major, DWORD minor, WORD servicePack) {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwMajorVersion = major;
    v.dwMinorVersion = minor;
    v.wServicePackMajor = servicePack;
    DWORDLONG condition = 0;
    condition = VerSetConditionMask(condition, VER_MAJORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_MINORVERSION, VER_GREATER_EQUAL);
    condition = VerSetConditionMask(condition, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&v, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, condition) != 0;
}

} // namespace

bool isVistaOrLater() {
    return isVersionAtLeast(6, 0, 0);
}

bool isXPOrLater() {
    return isVersionAtLeast(5, 1, 0);
}

bool getWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
    if (placement == nullptr) return false;
    placement->length = sizeof(WINDOWPLACEMENT); // 44 bytes in 32- and 64-bit Windows alike
    return GetWindowPlacement(window, placement) != 0;
}

void setWindowStyle(HWND window, LONG_PTR style) {
    SetWindowLongPtrA(window, GWL_STYLE, style);
}

WNDPROC subclassWindow(HWND window, WNDPROC procedure) {
    return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, LONG_PTR(procedure)));
}

HWND getFirstChildWindow(HWND window) {
    return GetWindow(window, GW_CHILD);
}
