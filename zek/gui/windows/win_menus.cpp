// The Windows layer: menus as HMENUs that notify by position, so that a
// chosen row reaches the menu table's dispatcher as (menu id, row); the
// accelerator table made from the keyboard equivalents of the table.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zek/gui/custom_events.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/windows/win_state.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

using win::state;

namespace {

int menuIdOf(HMENU menu) {
    MENUINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIM_MENUDATA;
    return GetMenuInfo(menu, &mi) ? int(mi.dwMenuData) : -1;
}

// The id of a menu of the table, -1 for any other: the menu bar itself, the
// system menu of a maximised document window that the bar then shows, a
// dialog's pop-up menu.  The id each menu carries is only taken when the
// table's list of built menus holds that menu under it.
int findMenuIDForHandle(HMENU menu) {
    const int id = menu != nullptr ? menuIdOf(menu) : -1;
    return id > 0 && hmenuOf(findMenuRef(id)) == menu ? id : -1;
}

void notifyByPosition(HMENU menu, int menuId) {
    MENUINFO mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIM_STYLE | MIM_MENUDATA;
    mi.dwStyle = MNS_NOTIFYBYPOS;
    mi.dwMenuData = ULONG_PTR(menuId);
    SetMenuInfo(menu, &mi);
}

// A row's key equivalent: the modifiers its flags give (0x200 is Ctrl with
// Alt), the text they show before the key's name, and the key itself.
struct KeyEquivalent {
    BYTE modifiers;
    const char* prefix;
    int key;
};

KeyEquivalent keyEquivalent(uint32_t keyFlags) {
    const int key = int(keyFlags & kMenuKeyMask);
    if (keyFlags & kMenuNoCtrl)
        return (keyFlags & kMenuShift) ? KeyEquivalent{FVIRTKEY | FSHIFT, "Shift+", key}
                                       : KeyEquivalent{FVIRTKEY, "", key};
    // Letters are keys by their upper-case codes.
    const int letter = std::toupper(key);
    if (keyFlags & kMenuControl) return {FVIRTKEY | FCONTROL | FALT, "Ctl+Alt+", letter};
    if (keyFlags & kMenuShift) return {FVIRTKEY | FSHIFT | FCONTROL, "Ctrl+Shift+", letter};
    return {FVIRTKEY | FCONTROL, "Ctrl+", letter};
}

std::string keyName(int key) {
    switch (key) {
    case VK_UP:
        return "Up";
    case VK_DOWN:
        return "Dn";
    case VK_DELETE:
        return "Del";
    case VK_F3:
        return "F3";
    default:
        return std::string(1, char(key));
    }
}

// The text a row shows: "&" kept (Windows mnemonics), the key equivalent
// after a tab, no longer than a menu entry's 255 characters.
std::string rowText(const char* text, uint32_t keyFlags) {
    std::string t = text != nullptr ? text : "";
    if ((keyFlags & kMenuKeyMask) != 0 && (keyFlags & kMenuSubmenu) == 0) {
        const KeyEquivalent k = keyEquivalent(keyFlags);
        t += std::string("\t") + k.prefix + keyName(k.key);
    }
    if (t.size() > 255) t.resize(255);
    return t;
}

} // namespace

namespace win {

// After a menu command the command area follows the program's state again
// (a command it started on the command thread has ended).
void handleMenuCommandAt(HMENU menu, int position) {
    const int id = findMenuIDForHandle(menu);
    if (id > 0) {
        handleMenuCommand(id, position + 1);
        enableCmdAreaItems(isMainWindowInFront(), 7);
        return;
    }
    // A choice from a menu the table does not hold goes to the frame as the
    // command of its item: the minimise, restore and close buttons that a
    // maximised document window puts into the menu bar, and its system
    // menu there, which the MDI frame's default handling passes on to the
    // window.  (The menu bar notifies by position for every item it shows.)
    const UINT item = GetMenuItemID(menu, position);
    if (item != UINT(-1) && state().frame != nullptr)
        SendMessageA(state().frame, WM_COMMAND, WPARAM(LOWORD(item)), 0);
}

void handleMenuCommandId(int commandId) {
    MenuDef* def = findMenuDefForItemID(uint32_t(commandId));
    if (def == nullptr) return;
    // A key-only entry has no row to dispatch by: it is a second key of the
    // row before it, works while that row is enabled, and its function runs
    // as a menu command of its own.
    const int index = itemListPosForItemID(def, uint32_t(commandId));
    const MenuItemDef& item = def->items[index];
    if ((item.flags & kMenuKeyOnly) != 0) {
        const int before = index > 0 ? findMenuRowForItemID(def, int(def->items[index - 1].commandId)) : 0;
        if (item.fxn == nullptr || before <= 0) return;
        updateMenuBeforeShowing(def->menuId);
        if (def->menu != nullptr &&
            (GetMenuState(hmenuOf(def->menu), UINT(before - 1), MF_BYPOSITION) & MF_GRAYED))
            return;
        const int wasMenuMode = setMenuMode(1);
        item.fxn();
        setMenuMode(wasMenuMode);
        invalidateAllMenus();
        enableCmdAreaItems(isMainWindowInFront(), 7);
        return;
    }
    const int row = findMenuRowForItemID(def, commandId);
    if (row > 0) {
        updateMenuBeforeShowing(def->menuId);
        if (def->menu != nullptr &&
            (GetMenuState(hmenuOf(def->menu), UINT(row - 1), MF_BYPOSITION) & MF_GRAYED))
            return;
        handleMenuCommand(def->menuId, row);
        enableCmdAreaItems(isMainWindowInFront(), 7);
    }
}

// By the menu's handle, not its place in the bar: a maximised document
// window puts its system menu first in the bar.
void updateMenuForHandle(HMENU menu) {
    const int id = findMenuIDForHandle(menu);
    if (id > 0) updateMenuBeforeShowing(id);
}

// The menus' keys are translated for the frame and the windows in it and
// for the floating windows; a modeless dialog of its own (the editor's Find
// and Replace dialog) keeps its keys, so that Ctrl+V pastes into its field
// instead of into the document behind it, and Tab and Return work there.
bool translateMenuKeys(MSG& msg) {
    if (state().frame == nullptr || state().accelerators == nullptr) return false;
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    char cls[16] = "";
    if (root != nullptr && root != state().frame && GetClassNameA(root, cls, sizeof cls) > 0 &&
        std::strcmp(cls, "#32770") == 0)
        return IsDialogMessageA(root, &msg) != 0;
    return TranslateAcceleratorA(state().frame, state().accelerators, &msg) != 0;
}

void buildAccelerators() {
    std::vector<ACCEL> table;
    for (int id = 0; id <= lastRegularMenuID(); ++id) {
        const MenuDef* def = findMenuDefForMenuID(id);
        if (def == nullptr || def->items == nullptr) continue;
        for (uint32_t i = 0; i < def->itemCount; ++i) {
            const MenuItemDef& item = def->items[i];
            const int key = int(item.flags & kMenuKeyMask);
            if (key == 0 || (item.flags & kMenuSubmenu) || item.commandId == 0) continue;
            const KeyEquivalent k = keyEquivalent(item.flags);
            ACCEL a{};
            a.fVirt = k.modifiers;
            a.key = WORD(k.key);
            a.cmd = WORD(item.commandId);
            table.push_back(a);
        }
    }
    if (state().accelerators != nullptr) DestroyAcceleratorTable(state().accelerators);
    state().accelerators = table.empty() ? nullptr : CreateAcceleratorTableA(table.data(), int(table.size()));
}

} // namespace win

// ---- the Edit rows on the command line ------------------------------------------------------

namespace {

// The command line's edit field (the combo box's), or null.
HWND cmdLineField() {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    return state().cmdLine != nullptr && GetComboBoxInfo(state().cmdLine, &info) ? info.hwndItem : nullptr;
}

} // namespace

bool canEditCmdLine(CmdLineEdit action) {
    HWND field = cmdLineField();
    if (field == nullptr) return false;
    DWORD start = 0, end = 0;
    SendMessageA(field, EM_GETSEL, WPARAM(&start), LPARAM(&end));
    switch (action) {
    case CmdLineEdit::Undo:
        return SendMessageA(field, EM_CANUNDO, 0, 0) != 0;
    case CmdLineEdit::Cut:
    case CmdLineEdit::Copy:
    case CmdLineEdit::Clear:
        return end > start;
    case CmdLineEdit::Paste:
        return IsClipboardFormatAvailable(CF_TEXT) != 0;
    case CmdLineEdit::SelectAll:
        return GetWindowTextLengthA(field) > 0;
    }
    return false;
}

int editCmdLine(CmdLineEdit action) {
    if (!canEditCmdLine(action)) return 1;
    HWND field = cmdLineField();
    switch (action) {
    case CmdLineEdit::Undo:
        SendMessageA(field, EM_UNDO, 0, 0);
        break;
    case CmdLineEdit::Cut:
        SendMessageA(field, WM_CUT, 0, 0);
        break;
    case CmdLineEdit::Copy:
        SendMessageA(field, WM_COPY, 0, 0);
        break;
    case CmdLineEdit::Paste:
        SendMessageA(field, WM_PASTE, 0, 0);
        break;
    case CmdLineEdit::Clear:
        SendMessageA(field, WM_CLEAR, 0, 0);
        break;
    case CmdLineEdit::SelectAll:
        // The line keeps the selection it had when it lost the focus over
        // any other one sent to it: it takes a new one with its text.
        setCmdLineText(win::windowText(field).c_str(), 0, -1);
        break;
    }
    // The Clear and Delete buttons follow the line's text.
    enableCmdAreaItems(isMainWindowInFront(), 6);
    return 0;
}

// ---- menus ---------------------------------------------------------------------------------

MenuRef createMenuNative(int menuId, const char* title) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return nullptr;
    notifyByPosition(menu, menuId);
    (void)title; // the menu bar takes the title from the menu table
    return menuRefOf(menu);
}

void insertMenuIntoMainMenuBar(MenuRef menu) {
    if (menu == nullptr) return;
    if (state().menuBar == nullptr) {
        state().menuBar = CreateMenu();
        MENUINFO mi{};
        mi.cbSize = sizeof mi;
        mi.fMask = MIM_STYLE;
        mi.dwStyle = MNS_NOTIFYBYPOS;
        SetMenuInfo(state().menuBar, &mi);
    }
    // Only the menus with a title of their own go into the menu bar (the
    // application menu of the Mac has none here).
    const MenuDef* def = findMenuDefForMenuID(menuIdOf(hmenuOf(menu)));
    if (def == nullptr || def->title == nullptr) return;
    AppendMenuA(state().menuBar, MF_POPUP | MF_STRING, UINT_PTR(hmenuOf(menu)), def->title);
    if (state().frame != nullptr) {
        SetMenu(state().frame, state().menuBar);
        DrawMenuBar(state().frame);
    }
}

void destroyMenu(MenuRef* menu) {
    if (menu == nullptr || *menu == nullptr) return;
    HMENU h = hmenuOf(*menu);
    if (state().menuBar != nullptr) {
        for (int i = GetMenuItemCount(state().menuBar) - 1; i >= 0; --i)
            if (GetSubMenu(state().menuBar, i) == h) RemoveMenu(state().menuBar, UINT(i), MF_BYPOSITION);
    }
    DestroyMenu(h);
    *menu = nullptr;
}

int countMenuItems(MenuRef menu) {
    return menu != nullptr ? GetMenuItemCount(hmenuOf(menu)) : 0;
}

int appendItemToMenu(MenuRef menu, const char* text, uint32_t keyFlags) {
    if (menu == nullptr) return 1;
    // A full menu takes no more rows; the building goes on.
    if (countMenuItems(menu) >= 255) return 0;
    // A key-only entry makes no row: its key is in the accelerator table.
    if ((keyFlags & kMenuKeyOnly) != 0) return 0;
    if (text != nullptr && std::strcmp(text, "-") == 0)
        return AppendMenuA(hmenuOf(menu), MF_SEPARATOR, 0, nullptr) ? 0 : 1;
    return AppendMenuA(hmenuOf(menu), MF_STRING, 0, rowText(text, keyFlags).c_str()) ? 0 : 1;
}

void insertItemIntoMenu(MenuRef menu, int afterRow, const char* text) {
    if (menu == nullptr) return;
    if (text != nullptr && std::strcmp(text, "-") == 0)
        InsertMenuA(hmenuOf(menu), UINT(afterRow), MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    else
        InsertMenuA(hmenuOf(menu), UINT(afterRow), MF_BYPOSITION | MF_STRING, 0, text != nullptr ? text : "");
}

void appendMenuSeparator(MenuRef menu) {
    if (menu != nullptr) AppendMenuA(hmenuOf(menu), MF_SEPARATOR, 0, nullptr);
}

void deleteMenuItem(MenuRef menu, int row) {
    if (menu != nullptr && row >= 1) DeleteMenu(hmenuOf(menu), UINT(row - 1), MF_BYPOSITION);
}

void addSubmenuToMenu(MenuRef menu, MenuRef submenu, const char* text) {
    if (menu != nullptr && submenu != nullptr)
        AppendMenuA(hmenuOf(menu), MF_POPUP | MF_STRING, UINT_PTR(hmenuOf(submenu)),
                    text != nullptr ? text : "");
}

void addSubmenuToMenuByID(MenuDef* def, int commandId, MenuRef submenu, const char* text) {
    if (def == nullptr || def->menu == nullptr || submenu == nullptr) return;
    const int row = findMenuRowForItemID(def, commandId);
    if (row < 1) return;
    char buffer[256];
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_SUBMENU | MIIM_STRING;
    mi.hSubMenu = hmenuOf(submenu);
    if (text == nullptr) text = getMenuItemText(def->menu, row, buffer);
    mi.dwTypeData = const_cast<char*>(text);
    SetMenuItemInfoA(hmenuOf(def->menu), UINT(row - 1), TRUE, &mi);
}

bool menuItemIsSeparator(MenuRef menu, int row) {
    if (menu == nullptr || row < 1) return false;
    return (GetMenuState(hmenuOf(menu), UINT(row - 1), MF_BYPOSITION) & MF_SEPARATOR) != 0;
}

char* getMenuItemText(MenuRef menu, int row, char* buffer) {
    buffer[0] = '\0';
    if (menu == nullptr || row < 1) return buffer;
    GetMenuStringA(hmenuOf(menu), UINT(row - 1), buffer, 256, MF_BYPOSITION);
    // The key equivalent is no part of the item's text.
    if (char* tab = std::strchr(buffer, '\t')) *tab = '\0';
    return buffer;
}

void setMenuItemText(MenuRef menu, int row, const char* text) {
    if (inSecondaryThread()) {
        MenuTextRecord r{};
        r.menu = menu;
        r.row = row;
        std::snprintf(r.text, sizeof r.text, "%s", text != nullptr ? text : "");
        forwardToMainThread(kEvMenuItemText, &r, sizeof r, false);
        return;
    }
    if (menu == nullptr || row < 1) return;
    // Keep the key equivalent shown after the tab.
    char old[256] = "";
    GetMenuStringA(hmenuOf(menu), UINT(row - 1), old, sizeof old, MF_BYPOSITION);
    std::string t = text != nullptr ? text : "";
    if (const char* tab = std::strchr(old, '\t')) t += tab;
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_STRING;
    mi.dwTypeData = t.data();
    SetMenuItemInfoA(hmenuOf(menu), UINT(row - 1), TRUE, &mi);
}

void setMenuItemIDText(MenuDef* def, int commandId, const char* text) {
    const int row = findMenuRowForItemID(def, commandId);
    if (def != nullptr && row > 0) setMenuItemText(def->menu, row, text);
}

void checkMenuItem(MenuRef menu, int row, bool on) {
    if (menu != nullptr && row >= 1)
        CheckMenuItem(hmenuOf(menu), UINT(row - 1), MF_BYPOSITION | (on ? MF_CHECKED : MF_UNCHECKED));
}

void checkMenuItemID(MenuDef* def, int commandId, bool on) {
    if (def != nullptr) checkMenuItem(def->menu, findMenuRowForItemID(def, commandId), on);
}

void enableMenuRow(MenuRef menu, int row, bool enable) {
    if (menu == nullptr) return;
    if (row == 0) {
        // The menu as a whole: its title in the menu bar.
        if (state().menuBar != nullptr)
            for (int i = 0; i < GetMenuItemCount(state().menuBar); ++i)
                if (GetSubMenu(state().menuBar, i) == hmenuOf(menu))
                    EnableMenuItem(state().menuBar, UINT(i),
                                   MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
        return;
    }
    EnableMenuItem(hmenuOf(menu), UINT(row - 1), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

void enableMenuItemID(MenuDef* def, int commandId, bool enable) {
    if (def == nullptr || def->menu == nullptr) return;
    const int row = findMenuRowForItemID(def, commandId);
    if (row == 0) return;
    if (enable) enableMenuRow(def->menu, 0, true);
    enableMenuRow(def->menu, row, enable);
}

// Rows count the table's entries that make a row: key-only entries have
// none (0 for them, as for an id the menu does not hold).
int findMenuRowForItemID(MenuDef* def, int commandId) {
    const int index = itemListPosForItemID(def, uint32_t(commandId));
    if (index < 0 || (def->items[index].flags & kMenuKeyOnly) != 0) return 0;
    int row = 0;
    for (int i = 0; i <= index; ++i)
        row += (def->items[i].flags & kMenuKeyOnly) == 0;
    return row;
}

int itemListPosForMenuRow(MenuDef* def, int row) {
    if (def == nullptr || def->items == nullptr || row < 1) return -1;
    for (uint32_t i = 0; i < def->itemCount; ++i)
        if ((def->items[i].flags & kMenuKeyOnly) == 0 && --row == 0) return int(i);
    return -1;
}

// Rows that replace each other while a modifier is held are shown as one
// row on Windows: nothing to join.
void joinMenuItems(MenuDef*, int, int) {}

void unhighlightCurrentMenu() {
    if (state().frame != nullptr) DrawMenuBar(state().frame);
}

void setQuitMenuCommandEnabled(bool) {}

// The Window menu's Tile Editor Windows: the editor windows side by side in
// the frame, the output display disabled meanwhile so that the tiling leaves
// it where it is.
int tileEditorWindows() {
    if (state().mdiClient == nullptr) return 0;
    HWND output = mainWnData.window != nullptr ? hwndOf(mainWnData.window) : nullptr;
    const bool wasEnabled = output != nullptr && IsWindowEnabled(output);
    if (wasEnabled) EnableWindow(output, FALSE);
    SendMessageA(state().mdiClient, WM_MDITILE, MDITILE_VERTICAL | MDITILE_SKIPDISABLED, 0);
    if (wasEnabled) EnableWindow(output, TRUE);
    return 0;
}
