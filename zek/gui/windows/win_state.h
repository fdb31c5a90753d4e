// The Windows layer's process-wide state and the conversions between the
// contract's handles and Win32's, shared by the files of zek/gui/windows.
//
// A WindowRef is the window's HWND, a ControlRef the control's HWND, a
// MenuRef the HMENU and a CursorRef the HCURSOR, each cast; a DialogRef is
// the layer's PlatformDialog record.  The program record of a window lives
// in its GWLP_USERDATA (the 64-bit form of the window's user data).
// Everything here belongs to the main thread.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zek/gui/dialog_definitions.h"
#include "zek/gui/gui_types.h"

// Window classes and messages of the layer.
constexpr const char* kFrameClass = "ZEK_MDIFrameWindow";
constexpr const char* kDisplayClass = "ZEK_MainDisplayWindow";
constexpr const char* kScrollPaneClass = "ZEK_DisplayScrollPane";
constexpr const char* kCmdAreaClass = "ZEK_CmdAreaWnd";
constexpr const char* kDocumentClass = "ZEK_DocumentWindow";
constexpr const char* kEditorClass = "ZEK_Editor";
// A thread message that wakes the main thread's loops when an event was
// posted to the library's queue of the main thread.
constexpr UINT kWakeMessage = 0x8000 + 0x40;
// Command ids from the MDI client's window list on: not menu commands.
constexpr int kFirstMDIChildId = 1000;
// Command ids of the command area's controls.
constexpr int kCmdLineId = 100;
constexpr int kExecuteId = 101;
constexpr int kClearId = 102;
constexpr int kDeleteId = 103;
constexpr int kPauseId = 104;
constexpr int kStopId = 105;
constexpr int kPrevId = 106; // the history arrows
// The command id of a Stop button in a program window.
constexpr int kWindowStopId = 2;

struct WindowInfo;
struct DlgInfo;

// A running dialog: its window and what the item table made of each item.
struct PlatformDialog {
    HWND hwnd = nullptr;
    DlgInfo* dialog = nullptr;
    std::string name;
    std::map<int, HlKind> kinds;
    std::map<int, std::vector<int>> radioGroups; // group item -> member items
    // The radio groups whose box shows a frame, with the items it holds.
    struct GroupFrame {
        int box;
        std::vector<int> items;
        bool fits = true;          // false: its items leave it no room, and it stays hidden
        bool followsItems = false; // the dialog places its items, and the frame follows them
    };
    std::vector<GroupFrame> groupFrames;
    std::map<int, HMENU> menus; // pop-ups and drop-downs
    bool closed = false;
    bool cancelled = false;
    // The face of the tab control, painted into a pattern brush, that the
    // labels, check boxes and radio buttons on its panes are painted with
    // (made when the first of them is painted).
    HBRUSH tabPaneBrush = nullptr;
};

// The child template of a file dialog's option panel, made from the panel's
// item table (laid out as the layer lays out every dialog, without caption,
// OK or Cancel; style DS_CONTROL): each control's id is its item number.
// kinds gets the kind of every item.  Empty when name has no definition.
std::vector<uint8_t> buildFilePanelTemplate(const std::string& name, std::map<int, HlKind>* kinds);

// Makes the group box of a radio group hold its buttons' range packed
// (count | first id << 10 | last id << 20) and each button the box's id;
// the box enables and disables its buttons with itself.
void packRadioGroup(HWND dialog, int groupItem, const std::vector<int>& members);

// Deletes the stored place of the output display ("DisplayWindowPos"):
// the next start shows it at its default place.
void forgetDisplayWindowPos();

namespace win {

struct State {
    HINSTANCE instance = nullptr;
    HWND frame = nullptr;
    HWND mdiClient = nullptr;
    HWND statusBar = nullptr;
    HWND display = nullptr; // the output display (the main window of the contract)
    HWND pane = nullptr;    // its output pane
    HWND cmdArea = nullptr; // its command area
    HWND cmdLine = nullptr; // the command line (a combo box)
    HWND buttons[6] = {};   // Execute, Clear, Delete, Pause, Stop, the history arrows' up-down
    HMENU menuBar = nullptr;
    HACCEL accelerators = nullptr;
    HFONT outputFont = nullptr;
    HFONT outputBold = nullptr;
    bool systemOutputFont = false; // no fixed-pitch face was found: the OEM font stands in
    HFONT uiFont = nullptr;
    int lineHeight = 14;
    int charWidth = 7;
    int ascent = 11;
    DWORD mainThreadId = 0;
    bool outerLoopRunning = false;
    bool commandRunning = false;
    PlatformDialog* modalDialog = nullptr; // the dialog whose loop runs
};

State& state();

// Runs one custom-event message, or a queued library event, when msg is the
// wake message: true when it was one.
bool dispatchCustomEvents(const MSG& msg);
// Registers the window classes of the frame and the display.
bool registerMainClasses();
// Where the frame opens: its place at the last orderly end, else the default.
RECT initialFrameRect();
// A window placement stored under the preferences key's subkey
// "WindowPos" (44 bytes, with a normal rectangle): false when there is none.
bool readWindowPlacement(const char* value, WINDOWPLACEMENT* placement);
// The placements of the frame and the output display as read at start
// (and after the display's was forgotten): only changed ones are saved.
struct WindowPlacements {
    WINDOWPLACEMENT frame, display;
};
void rememberWindowPlacements();
const WindowPlacements& loadedPlacements();
// Lays out the command area's controls for its client size.
void layoutCommandArea(int width, int height);
// The command area's window procedure.
LRESULT CALLBACK cmdAreaWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A notch of the mouse wheel (delta in wheel units) at a screen point: over
// the command area it recalls a command, elsewhere it scrolls the output.
void doMouseWheelCmdRecall(int delta, int x, int y);
// Reads the system's lines per notch again when setting says they changed
// (SPI_SETWHEELSCROLLLINES); wheelScrollLines is -1 for a page a notch,
// -999 before the first reading.
void refreshWheelScrollLines(UINT setting);
int wheelScrollLines();
// Files dropped on the frame: each opened or executed, then the drop ended.
void handleDroppedFiles(HWND window, HDROP drop);
// A key the command line's edit field takes for itself before the menu keys
// are looked at: Ctrl with Z, X, C, V or A (undo, cut, copy, paste, select
// all), which the Edit menu's rows leave to the field.
bool isCmdLineEditKey(const MSG& msg);
// The text of a window (GetWindowTextA into a string).
std::string windowText(HWND hwnd);
// A menu command by its command id (an accelerator), and by menu and
// position (WM_MENUCOMMAND); the update of a menu about to be shown.
void handleMenuCommandId(int commandId);
void handleMenuCommandAt(HMENU menu, int position);
void updateMenuForHandle(HMENU menu);
// Builds the accelerator table from the menu bar's key equivalents.
void buildAccelerators();
// Runs a message of either loop through the menus' keys (or, for a modeless
// dialog, through the dialog's own): true when it was handled.
bool translateMenuKeys(MSG& msg);
// Opens the program's preferences key (HKEY_CURRENT_USER), creating it.
HKEY openPreferencesKey(const char* subkey);

} // namespace win

inline HWND hwndOf(WindowRef window) {
    return reinterpret_cast<HWND>(window);
}
inline WindowRef windowRefOf(HWND hwnd) {
    return reinterpret_cast<WindowRef>(hwnd);
}
inline HWND hwndOf(ControlRef control) {
    return reinterpret_cast<HWND>(control);
}
inline ControlRef controlRefOf(HWND hwnd) {
    return reinterpret_cast<ControlRef>(hwnd);
}
inline HMENU hmenuOf(MenuRef menu) {
    return reinterpret_cast<HMENU>(menu);
}
inline MenuRef menuRefOf(HMENU menu) {
    return reinterpret_cast<MenuRef>(menu);
}
