// The headless platform: every operation of the platform contract
// (zek/gui/platform_app.h, platform_dialogs.h, platform_files.h) over plain
// records, with no display at all, and a script interface through which a
// test plays the user.
//
// What the platform's objects are here:
// - a window is a PlatformWindow record: title, class, content rectangle,
//   visibility, its place in the window order, its WindowInfo, its controls;
// - a control is a PlatformControl record: its kind, item number (command
//   id), title or text, value and range, enabled and visible flags, check
//   state, selection, attached menu, list rows and their selection, user
//   data;
// - a dialog is a PlatformDialog: a window whose controls come from a
//   dialog definition (hlDefineDialog), found by the definition's name;
// - a menu is a PlatformMenu: its items' texts, check marks and enabling;
// - an alert, a yes/no query and a file dialog are answered from the script
//   and recorded;
// - the screen is a rectangle, the mouse a point, the keys a set of codes
//   held down, the clock the real one (timers run in the event loop).
//
// How a test drives it:
// - hlExpectDialog(name, script): the next modal dialog of that name runs
//   the script, which acts as the user through an HlDialogDriver (type into
//   an item, click a button or check box, pick a pop-up value, select list
//   rows, drag a slider, switch panes, press OK, Cancel or Help, press a
//   cancel key) and reads the controls back;
// - hlAnswerAlert and hlAnswerQuery queue the answers of the next alerts
//   and yes/no queries; every alert and query shown is recorded;
// - hlExpectFileDialog(script): the next Open or Save dialog runs the script
//   (give a path, cancel, choose a file type, drive the accessory panel);
// - hlSetEventLoopHook(fxn): called on every turn of the main thread's
//   event loop, so a test can act while a command runs on the command
//   thread (press Stop, pause output, read the display);
// - a dialog, alert or file dialog that arrives without a script is
//   cancelled (a query is answered with its default) and counted as
//   unscripted, so a test can check that nothing unexpected was shown.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zek/gui/dialog_definitions.h"
#include "zek/gui/gui_types.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/gui/platform_files.h"

// ---- records ---------------------------------------------------------------------------

struct PlatformMenu {
    struct Item {
        std::string text;
        uint32_t keyFlags = 0;
        bool checked = false;
        bool enabled = true;
        bool separator = false;
        PlatformMenu* submenu = nullptr;
        int alternateOf = 0; // the row this one replaces while its modifier is held (0: none)
    };
    int id = 0;
    std::string title;
    std::vector<Item> items;
    bool inMenuBar = false;
    bool enabled = true; // the menu itself (row 0)
};

struct PlatformControl {
    HlKind kind = HlKind::PushButton;
    int item = 0; // item number, also the command id
    std::string title;
    std::string text;       // edit fields
    uint32_t selection = 0; // edit fields: start | end << 16
    int value = 0;
    int minimum = 0;
    int maximum = 0;
    bool enabled = true;
    bool visible = true;
    bool smallFont = false;
    bool tracking = false; // a slider with live tracking
    bool isStopButton = false;
    MenuRef menu = nullptr; // pop-up or drop-down
    std::vector<std::string> comboItems;
    std::vector<int> radioMembers; // a radio group's member items
    // Lists.
    uint32_t rowCount = 0;
    std::vector<bool> selected;
    uint32_t scrolledTo = 0; // the row forceDlgListUpdate scrolled to
    uint32_t listFlags = 0;
    DlgList* list = nullptr;
    // The Venn control: its two labels and the regions a click may switch.
    std::string vennLabels[2];
    int vennEnabled = 7;
    void* userData = nullptr;
    PlatformWindow* window = nullptr;
    PlatformDialog* dialog = nullptr;
    GRect bounds{};
    GRectF boundsF{};
    int redraws = 0;
};

struct PlatformWindow {
    std::string title;
    uint32_t windowClass = 0;
    GRect content{}; // screen coordinates
    bool visible = false;
    WindowInfo* info = nullptr;
    std::vector<PlatformControl*> controls; // owned
    PlatformControl* defaultButton = nullptr;
    PlatformDialog* dialog = nullptr; // when the window is a dialog's
    int redraws = 0;
    bool enabled = true;
    // The output pane of the main window as last drawn.
    std::vector<std::string> paneRows;
};

struct PlatformDialog {
    PlatformWindow window;
    DlgInfo* dialog = nullptr;
    std::map<int, PlatformControl*> items; // owned by the window
    int focus = 0;                         // the focused item
    bool closed = false;                   // the modal loop has ended
    bool helpRequested = false;
};

struct HlAlertRecord {
    std::string message;
    std::string explanation;
    std::string title;
    std::vector<std::string> buttons;
    int answer = 0;
    bool scripted = false;
};

struct HlQueryRecord {
    std::string text;
    bool defaultYes = false;
    bool answer = false;
    bool scripted = false;
};

// The dialog definitions (hlDefineDialog) are in zek/gui/dialog_definitions.h.

// ---- driving a dialog ----------------------------------------------------------------------

class HlDialogDriver {
  public:
    explicit HlDialogDriver(DlgInfo* dialog);
    DlgInfo* dialog() const { return dialog_; }
    const std::string& name() const;

    // The user's actions.  Each goes through the dialog's event rules as a
    // real click or key would.
    void setText(int item, const std::string& text); // replaces the text, one key release
    void type(int item, const std::string& text);    // types character by character at the caret
    void backspace(int item);                        // deletes before the caret, one key release
    void click(int item);                            // button, check box, radio member, tab
    void pick(int item, int value);                  // pop-up, drop-down or combo box (1-based row)
    void selectRows(int item, const std::vector<uint32_t>& rows); // replaces a list's selection
    void doubleClickRow(int item, uint32_t row);
    // A click in a region of a Venn control (1 the right ellipse only, 2
    // both, 4 the left ellipse only): switches it when it may be switched.
    void clickRegion(int item, int region);
    void drag(int item, const std::vector<int>& positions); // a slider, released at the last position
    void choosePane(int pane);                              // clicks the tab control's pane (0-based)
    // OK: true when the dialog closed (validation may keep it open).
    bool pressOK();
    void pressCancel();
    void pressHelp();
    void pressCancelKey(); // Escape
    // Drags the window's size box: the window takes the new content size and
    // the dialog's resize function runs.
    void resize(int width, int height);

    // What the dialog shows.
    std::string text(int item) const;
    bool checked(int item) const;
    int value(int item) const;
    bool enabled(int item) const;
    bool visible(int item) const;
    int focus() const;
    uint32_t rowCount(int item) const;
    std::string rowText(int item, uint32_t row, int column = 1) const;
    std::vector<uint32_t> selectedRows(int item) const;
    uint32_t scrolledTo(int item) const;
    std::string popupText(int item, int row) const;
    bool open() const;

  private:
    PlatformControl* control(int item) const;
    void keyReleased(int item);
    void itemCommand(int item);
    DlgInfo* dialog_;
};

using HlDialogScript = std::function<void(HlDialogDriver& dialog)>;
// The next modal dialog of that name runs script (queued in order).
void hlExpectDialog(const std::string& name, HlDialogScript script);
// The modal dialogs run since the last reset, by name, and how many had no
// script.
const std::vector<std::string>& hlDialogsRun();
int hlUnscriptedCount();

// ---- alerts and queries ------------------------------------------------------------------

// The next alert is answered with button (1-based).
void hlAnswerAlert(int button);
// The next yes/no query is answered yes or no.
void hlAnswerQuery(bool yes);
const std::vector<HlAlertRecord>& hlAlerts();
const std::vector<HlQueryRecord>& hlQueries();

// ---- file dialogs ------------------------------------------------------------------------

class HlFileDialogDriver {
  public:
    explicit HlFileDialogDriver(FileDlgData* data) : data_(data) {}
    FileDlgData* data() const { return data_; }
    bool isSave() const;
    // Gives the dialog a path and confirms: the result the dialog will
    // return (0 chosen; otherwise the dialog stays open for another try).
    int choose(const std::string& path);
    void cancel();
    // The Open dialog's type menu (0 all files, 1 text, 2 NEXUS, 3 trees).
    void chooseType(int kind);
    // The names the Open dialog lists in folder, after its filter.
    std::vector<std::string> listed(const std::string& folder) const;
    // The name a Save dialog shows.
    std::string fileName() const;
    // The accessory panel, driven like a dialog (its item events reach the
    // record's event function and the panel's handler).
    void panelClick(int item);
    void panelSetText(int item, const std::string& text);
    // Chooses row value (1-based) of a pop-up of the panel.
    void panelPick(int item, int value);
    int panelValue(int item) const;
    std::string panelText(int item) const;
    bool panelChecked(int item) const;
    // The folder chooser runs the same scripts: the folder it starts at is
    // its fileName(), and choose() takes an existing folder only.
    bool isFolderChooser() const;
    bool panelEnabled(int item) const;
    // Whether row (1-based) of a pop-up of the panel can be chosen.
    bool panelRowEnabled(int item, int row) const;

  private:
    FileDlgData* data_;
};
using HlFileDialogScript = std::function<void(HlFileDialogDriver& dialog)>;
void hlExpectFileDialog(HlFileDialogScript script);
// The results of the file dialogs run since the last reset.
const std::vector<int>& hlFileDialogResults();

// ---- the font dialog ---------------------------------------------------------------------

class HlFontDialogDriver {
  public:
    explicit HlFontDialogDriver(const FontChoice& shown) : shown_(shown) {}
    // The font the dialog opened on.
    const FontChoice& shown() const { return shown_; }
    // Picks a font and presses Apply: the caller takes it, the dialog stays.
    void apply(const std::string& name, int size, bool bold = false, bool italic = false);
    // Picks a font and presses OK.
    void choose(const std::string& name, int size, bool bold = false, bool italic = false);
    void cancel();

    FontApplyFxn applyFxn = nullptr;
    void* data = nullptr;
    bool decided = false;
    bool accepted = false;
    FontChoice chosen{};

  private:
    FontChoice shown_;
};
using HlFontDialogScript = std::function<void(HlFontDialogDriver& dialog)>;
// The next font dialog runs the script (queued in order); one that arrives
// without a script is cancelled and counted as unscripted.
void hlExpectFontDialog(HlFontDialogScript script);

// ---- the event loop, the user and the machine ------------------------------------------------

// Called on every turn of the main thread's event loop.
void hlSetEventLoopHook(std::function<void()> hook);
// The event-loop turns and custom events dispatched since the last reset.
uint64_t hlEventLoopTurns();
uint64_t hlEventsDispatched();
// Presses the main window's Stop button (or any Stop button made by
// addStopButtonToWindow).
void hlPressStop();
// The main window's Pause/Resume control.
void hlPressPause(bool pause);

void hlSetScreen(GRect screen, int menuBarHeight);
void hlSetMouse(int x, int y);
void hlSetKeyDown(int keyCode, bool down);
void hlSetFrontmost(bool frontmost);

// What was shown, played and asked.
enum class HlCursor { None, Arrow, IBeam, Wait, Resize, Custom };
HlCursor hlCurrentCursor();
CursorRef hlCurrentCursorRef();
const std::vector<std::string>& hlSoundsPlayed();
const std::vector<std::string>& hlHelpTopicsShown();
const std::string& hlClipboard();
int hlAttentionRequests();
uint32_t hlCommandAreaMask();
bool hlQuitEnabled();

// The records.
std::vector<PlatformWindow*> hlWindows(); // front to back
PlatformWindow* hlMainWindow();
// The rows of the main window's output pane as last drawn.
const std::vector<std::string>& hlOutputPaneRows();
int hlLiveWindowCount();
// The saved window locations (key: window kind + 255).
const std::map<int, std::vector<unsigned char>>& hlSavedWindowLocs();
int hlTimerCount();

// Back to a fresh platform: every window, dialog definition, script,
// record and counter forgotten (tests).
void hlReset();
