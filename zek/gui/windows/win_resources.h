// DLLs that the Windows program carries inside itself as resources of type
// "BINARY", written once into the user's folder "VORN" of the
// application-data folder and loaded from there; the software updater
// loaded that way; and the Windows version tests.
#pragma once

#include <windows.h>

// Resource numbers of the carried files.
constexpr int kEditorDllResource = 256;
constexpr int kBusyCursorResource = 257;
constexpr int kUpdaterDllResource = 258;
constexpr const char* kUpdaterDllName = "winSparkle.dll";
// Buffers of folder and file paths (MAX_PATH and its terminator).
constexpr int kAppPathSize = 261;

// The program's folder in the application-data folder, and with a file name
// that file's path there (path may be null without a name).  0, or 1 when
// the application-data folder is not known or a path would be too long.
int getAppDataFolder(char folder[kAppPathSize], const char* fileName, char path[kAppPathSize]);
// Writes the resource of type "BINARY" numbered number of module to path,
// replacing any file there.  0, or 1 when any step fails (no file is left).
int writeResourceToFile(HMODULE module, int number, const char* path);
// The DLL name written out of resource number: the copy in the user's
// folder when it loads (whatever its version), else the resource written
// there and loaded, else the DLL by name on the system's search path.  When
// none loads the user is told and null is returned.
HMODULE loadResourceDLL(const char* name, int number);
// The same with the user's folder given (null: the application-data folder
// is not known and the DLL is looked up by name only).
HMODULE loadResourceDLLFrom(const char* folder, const char* name, int number);

// The updater: loads its DLL, gives it the address of the update feed and
// the program's two answers (may the program quit now; quit at once).  0,
// or 1 when the DLL is not available.  A missing entry point leaves out
// only what needs it.
int initUpdater();
// The updater's clean-up, when it was loaded.
void finalizeUpdater();
// The address of the update feed handed to the updater.
const char* updaterAppcastURL();
// The updater's two call-backs: 1 when the program may quit now, else 0;
// and the request to quit at once (the process ends with status 0).
int __cdecl updaterCanShutdown();
void __cdecl updaterShutdownRequest();

bool isVistaOrLater();
bool isXPOrLater();

// The window operations of the layer's own code.
// The placement with its length set; false when it cannot be read.
bool getWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
void setWindowStyle(HWND window, LONG_PTR style);
// Gives the window a new procedure and returns the one it had.
WNDPROC subclassWindow(HWND window, WNDPROC procedure);
HWND getFirstChildWindow(HWND window);
