// The menu layer over the platform's menu operations.
#include "zek/gui/menus.h"

#include <cstdio>
#include <vector>

#include "zek/base/memory.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_files.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

// Keeps one installed table of menu records and the platform menus built from it, and routes menu
// choices to the code stored in the table. The calls have an order: createMenuInfoList installs
// the table and its counts, buildMenus then makes the menus, and disposeMenuInfoList undoes both.
// A choice enters through handleMenuCommand, which finds the record by menu id and runs its
// callback or the function of the chosen item. Nearly all functions share the single state behind
// info(), including the mask of menus to refresh, which every dispatched command sets in full.
int gFirstDocWnRow = 0;

namespace {

struct MenuInfo {
    MenuDef* table = nullptr;
    int regularCount = 0;
    int totalCount = 0;
    std::vector<std::pair<int, MenuRef>> menus; // every menu built, by id
    uint32_t invalid = 0;
    int lastRegularMenuID = 214;
};

MenuInfo& info() {
    static MenuInfo state;
    return state;
}

} // namespace

// Replaces the whole state, so the invalidation mask and the last regular menu id return to their
// defaults; a call to setLastRegularMenuID has to come after this one.
int createMenuInfoList(MenuDef* table, int regularCount, int totalCount) {
    MenuInfo& m = info();
    m = MenuInfo();
    m.table = table;
    m.regularCount = regularCount;
    m.totalCount = totalCount;
    try {
        m.menus.reserve(size_t(totalCount));
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// Builds one record's platform menu; a submenu not built yet is skipped.
static int buildMenu(MenuDef* def) {
    MenuRef menu = createMenuNative(def->menuId, def->title);
    if (menu == nullptr) return 1;
    for (uint32_t i = 0; i < def->itemCount && def->items != nullptr; ++i) {
        const MenuItemDef& item = def->items[i];
        if (countMenuItems(menu) >= 255) break;
        // The low byte here is a menu id, not a key. The lookup sees only menus already
        // registered, so a submenu's record must be built before the record that carries it.
        if ((item.flags & kMenuSubmenu) != 0) {
            MenuRef submenu = findMenuRef(int(item.flags & kMenuKeyMask));
            if (submenu != nullptr) addSubmenuToMenu(menu, submenu, item.text);
            continue;
        }
        if (appendItemToMenu(menu, item.text, item.flags) != 0) return 1;
    }
    // The menu is registered only once its rows are complete, so findMenuRef returns null for it
    // until then.
    def->menu = menu;
    try {
        info().menus.emplace_back(def->menuId, menu);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}

// The counts come from the installed state, not from the argument: without a prior
// createMenuInfoList both are 0 and nothing is built.
int buildMenus(MenuDef* table) {
    MenuInfo& m = info();
    for (int i = m.regularCount; i < m.totalCount; ++i)
        if (buildMenu(&table[i]) != 0) return 1;
    for (int i = 0; i < m.regularCount; ++i) {
        if (buildMenu(&table[i]) != 0) return 1;
        insertMenuIntoMainMenuBar(table[i].menu);
    }
    return 0;
}

void disposeMenuInfoList() {
    MenuInfo& m = info();
    for (auto& [id, menu] : m.menus)
        destroyMenu(&menu);
    // The handles in the caller's table must be nulled before the state is reset, since the reset
    // drops the table pointer and the count.
    if (m.table != nullptr)
        for (int i = 0; i < m.totalCount; ++i)
            m.table[i].menu = nullptr;
    m = MenuInfo();
    gFirstDocWnRow = 0;
}

MenuDef* findMenuDefForMenuID(int menuId) {
    MenuInfo& m = info();
    if (m.table == nullptr) return nullptr;
    for (int i = 0; i < m.totalCount; ++i)
        if (m.table[i].menuId == menuId) return &m.table[i];
    return nullptr;
}

MenuRef findMenuRef(int menuId) {
    for (auto& [id, menu] : info().menus)
        if (id == menuId) return menu;
    return nullptr;
}

int itemListPosForItemID(const MenuDef* def, uint32_t commandId) {
    if (def == nullptr || def->items == nullptr) return -1;
    for (uint32_t i = 0; i < def->itemCount; ++i) {
        const MenuItemDef& item = def->items[i];
        // Id 0 is matched by text instead, so a submenu entry that also has command id 0 is not
        // taken for a separator.
        if (commandId == 0 ? item.text != nullptr && item.text[0] == '-' : item.commandId == commandId)
            return int(i);
    }
    return -1;
}

MenuDef* findMenuDefForItemID(uint32_t commandId) {
    MenuInfo& m = info();
    // Id 0 is refused because it would match the first menu that has a separator.
    if (m.table == nullptr || commandId == 0) return nullptr;
    for (int i = 0; i < m.totalCount; ++i)
        if (itemListPosForItemID(&m.table[i], commandId) >= 0) return &m.table[i];
    return nullptr;
}

int lastRegularMenuID() {
    return info().lastRegularMenuID;
}

void setLastRegularMenuID(int menuId) {
    info().lastRegularMenuID = menuId;
}

// A menu made here is not entered in the list, so findMenuRef does not find it and
// disposeMenuInfoList does not destroy it; the caller must keep the handle.
MenuRef myCreateNewMenu(int menuId) {
    return createMenuNative(menuId, nullptr);
}

MenuRef createMenuFromStringArray(const char* const* texts, int count, int menuId) {
    MenuRef menu = myCreateNewMenu(menuId);
    if (menu == nullptr) return nullptr;
    for (int i = 0; i < count; ++i)
        appendItemToMenu(menu, texts[i], 0);
    return menu;
}

void clearMenu(MenuRef menu) {
    // Deletes from the last row up, so the numbers of the remaining rows do not shift.
    for (int n = countMenuItems(menu); n > 0; --n)
        deleteMenuItem(menu, n);
}

void enableAllMenuItems(MenuRef menu, bool enable) {
    if (menu == nullptr) return;
    enableMenuRow(menu, 0, enable);
    int n = countMenuItems(menu);
    for (int row = 1; row <= n; ++row)
        enableMenuRow(menu, row, enable && !menuItemIsSeparator(menu, row));
}

void callMenuItemFunction(const MenuDef* def, int row) {
    if (def == nullptr || def->items == nullptr) return;
    int index = itemListPosForMenuRow(const_cast<MenuDef*>(def), row);
    if (index < 0 || uint32_t(index) >= def->itemCount) return;
    if (def->items[index].fxn != nullptr) def->items[index].fxn();
}

void handleMenuCommand(int menuId, int row) {
    if (menuId == 0) return;
    // The previous mode is kept and restored after the dispatch, so a nested call leaves the outer
    // one's mode intact.
    int wasMenuMode = setMenuMode(1);
    clearMemoryErrorStatus();
    // While a command is busy, its status text and abort state are left alone.
    if (!inBusyMode()) {
        clearStatusText();
        setAbortedStatus(0);
    }
    flushOutputFiles();
    MenuDef* def = findMenuDefForMenuID(menuId);
    if (def != nullptr) {
        // A record with a callback never reaches its items' functions.
        if (def->callback != nullptr)
            def->callback(row);
        else
            callMenuItemFunction(def, row);
    }
    setMenuMode(wasMenuMode);
    invalidateAllMenus();
    unhighlightCurrentMenu();
    if (!inBusyMode()) setStatusText("\tReady for command");
}

void updateMenuBeforeShowing(int menuId) {
    if (menuId < 0 || menuId > lastRegularMenuID() || topDialog() != nullptr) return;
    MenuDef* def = findMenuDefForMenuID(menuId);
    if (def != nullptr && def->update != nullptr) def->update();
}

const char* getSimpleUndoRedoString(int index) {
    static const char* const undoString[] = {"",    "Unavailable", "",      "Typing",
                                             "Cut", "Paste",       "Clear", "Replace"};
    static char buffer[32];
    // The sign only selects the verb: 3 gives "Undo Typing", -3 gives "Redo Typing". An entry past
    // the table leaves the name empty, and the next call overwrites the returned text.
    int entry = index >= 0 ? index : -index;
    const char* name = entry < int(sizeof undoString / sizeof undoString[0]) ? undoString[entry] : "";
    std::snprintf(buffer, sizeof buffer, index >= 0 ? "Undo %s" : "Redo %s", name);
    return buffer;
}

void invalidateAllMenus() {
    // Sets one bit per menu-bar menu: 7 menus give 128 - 1 = 127, the sum of the seven mask bits.
    info().invalid = (1u << info().regularCount) - 1;
}

void invalidateMenu(uint32_t bits) {
    info().invalid |= bits;
}

uint32_t invalidatedMenus() {
    return info().invalid;
}

uint32_t takeInvalidatedMenus() {
    uint32_t bits = info().invalid;
    info().invalid = 0;
    return bits;
}
