// DLLs that the Windows program carries inside itself as resources of type
// "BINARY", written once into the user's folder "VORN" of the
// application-data folder and loaded from there; the software updater
// loaded that way; the Windows version tests; and what the dialog templates
// take beside the dialogs' item tables: captions, tab labels and the order
// in which items are placed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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

// The caption and tab labels of a dialog window, by definition name.
struct DialogTitles {
    const char* name;
    const char* caption;
    std::vector<const char*> tabs; // the tabs of a tabbed dialog, in pane order
};
// The dialog's titles, or null for a definition that is never a window of
// its own (an option panel of a file dialog) or has none yet.
const DialogTitles* dialogTitlesOf(const std::string& name);

// The order in which a dialog template places the items of the dialog,
// where the item numbers do not follow what the dialog shows (a label
// numbered after the field it stands beside, a group's heading after its
// buttons): the items listed come first, in that order, then the others in
// the order of the item table.  Empty for most dialogs.  Besides item
// numbers the order holds marks:
constexpr int kPlaceNewLine = 0;     // the next item starts a line
constexpr int kPlaceNewColumn = -1;  // the next item starts a column
constexpr int kPlaceBlankCell = -2;  // room of a field's width on the line
constexpr int kPlaceCell = -3;       // the next item takes a field's width, on the line
constexpr int kPlaceIndent = -4;     // the next item starts a line, indented under the one above (twice:
                                     // under a sub-option)
constexpr int kPlaceNarrowCell = -5; // the next item takes a narrow cell (a one-letter button), on the line
const std::vector<int>& dialogPlacementOrder(const std::string& name);

// Items of a dialog that the template shows otherwise than their kind says:
// a picture that the layer draws, or an item kept hidden (one that the
// dialog names but never fills or shows).
enum class ItemLook {
    Plain,
    Hidden,
    // The rooted forms of an outgroup: a basal polytomy with two outgroup
    // taxa, the outgroup paraphyletic, the outgroup monophyletic, and a
    // basal polytomy with a single outgroup taxon.
    PolytomyRoot,
    ParaphyleticOutgroup,
    MonophyleticOutgroup,
    SingleOutgroupPolytomy,
};
ItemLook dialogItemLook(const std::string& name, int item);

// A frame that no radio group stands for: a label on its top edge over the
// lines of the items listed (and the sub-options under them).  The frame is
// a group box of its own, without an item number (id 0xFFFF).
constexpr int kLabelFrameId = 0xFFFF;
struct LabelFrame {
    const char* dialog;
    int heading;
    std::vector<int> items;
};
std::vector<const LabelFrame*> dialogLabelFrames(const std::string& name);
// Draws a picture look into r of dc, in grey when disabled.
void drawItemPicture(HDC dc, const RECT& r, ItemLook look, bool enabled);
