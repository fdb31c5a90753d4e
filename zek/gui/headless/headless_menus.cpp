// The menu operations of the headless platform that address items through a
// menu record of the table (by command id): rows show the record's items in
// order, as on the Mac.
#include <cstddef>

#include "zek/gui/headless/headless.h"
#include "zek/gui/menus.h"

namespace {

PlatformMenu::Item* itemAt(MenuRef menu, int row) {
    if (menu == nullptr || row < 1 || size_t(row) > menu->items.size()) return nullptr;
    return &menu->items[size_t(row - 1)];
}

} // namespace

int findMenuRowForItemID(MenuDef* def, int commandId) {
    int index = itemListPosForItemID(def, uint32_t(commandId));
    return index >= 0 ? index + 1 : 0;
}

int itemListPosForMenuRow(MenuDef* def, int row) {
    if (def == nullptr || row < 1 || uint32_t(row) > def->itemCount) return -1;
    return row - 1;
}

void setMenuItemIDText(MenuDef* def, int commandId, const char* text) {
    int row = findMenuRowForItemID(def, commandId);
    if (def != nullptr && row > 0) setMenuItemText(def->menu, row, text);
}

void checkMenuItemID(MenuDef* def, int commandId, bool on) {
    if (def != nullptr) checkMenuItem(def->menu, findMenuRowForItemID(def, commandId), on);
}

// Enabling one row of a menu disabled as a whole enables the menu too.
void enableMenuItemID(MenuDef* def, int commandId, bool enable) {
    if (def == nullptr || def->menu == nullptr) return;
    int row = findMenuRowForItemID(def, commandId);
    if (row == 0) return;
    if (enable) def->menu->enabled = true;
    enableMenuRow(def->menu, row, enable);
}

void joinMenuItems(MenuDef* def, int row1, int row2) {
    if (def == nullptr) return;
    PlatformMenu::Item* first = itemAt(def->menu, row1);
    PlatformMenu::Item* second = itemAt(def->menu, row2);
    if (first != nullptr && second != nullptr) second->alternateOf = row1;
}

void addSubmenuToMenuByID(MenuDef* def, int commandId, MenuRef submenu, const char* text) {
    if (def == nullptr) return;
    PlatformMenu::Item* item = itemAt(def->menu, findMenuRowForItemID(def, commandId));
    if (item == nullptr) return;
    item->submenu = submenu;
    if (text != nullptr) item->text = text;
}
