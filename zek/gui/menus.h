// The menu layer: the platform menus are built from one static table of menu
// records (the program's `menuDefs`), a chosen row is dispatched to the
// function stored with its item, items are enabled and check-marked by
// command id, and each menu-bar menu's update function brings it up to date
// just before it is shown.  Runs on the main thread only.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"

using MenuItemFxn = int (*)();
using MenuCallbackFxn = int (*)(int row);

// Flags of an item.  The low byte is the key-equivalent character (0: none)
// unless kMenuSubmenu is set, when it is the id of the submenu the item
// carries.
constexpr uint32_t kMenuKeyMask = 0xFF;
constexpr uint32_t kMenuShift = 0x100;
constexpr uint32_t kMenuControl = 0x200;
constexpr uint32_t kMenuSubmenu = 0x800;
// The Windows table's own flags: the key is a virtual key without Ctrl, and
// a key-only entry that makes no row.
constexpr uint32_t kMenuNoCtrl = 0x400;
constexpr uint32_t kMenuKeyOnly = 0x1000;

struct MenuItemDef {
    uint32_t commandId; // 0 for separators; unique over all menus
    const char* text;   // "-" a separator; "&" marks the Windows mnemonic
    MenuItemFxn fxn;    // called when the item is chosen (its result is ignored)
    uint32_t flags;
};

struct MenuDef {
    const char* title;        // null for submenus
    const MenuItemDef* items; // null for menus made at run time
    int16_t menuId;
    uint32_t itemCount;
    MenuCallbackFxn callback; // dynamic menus: receives every choice with the row
    MenuRef menu;             // made when the table is built
    void (*update)();         // run before the menu is shown
};

// Bits of the invalidation mask: the menu-bar menus in table order.
constexpr uint32_t kFileMenuBit = 1;
constexpr uint32_t kEditMenuBit = 2;
constexpr uint32_t kOptionsMenuBit = 4;
constexpr uint32_t kDataMenuBit = 8;
constexpr uint32_t kAnalysisMenuBit = 16;
constexpr uint32_t kTreesMenuBit = 32;
constexpr uint32_t kWindowMenuBit = 64;

// Installs the table (regularCount menu-bar menus first, totalCount records
// in all) and makes the (menu id, platform menu) list: 0, or 1 without
// memory.
int createMenuInfoList(MenuDef* table, int regularCount, int totalCount);
// Builds every platform menu of the installed table: the records after the
// menu-bar menus first (submenus before the menus that carry them), then the
// menu-bar menus, which are also put into the menu bar.  0, or 1 when an item
// or a list entry cannot be added.
int buildMenus(MenuDef* table);
// Forgets the installed table and its platform menus (shut-down, tests).
void disposeMenuInfoList();

MenuDef* findMenuDefForMenuID(int menuId);
MenuRef findMenuRef(int menuId);
// The index of the item of commandId in the record's item array, -1 when
// absent (0 finds the first separator).
int itemListPosForItemID(const MenuDef* def, uint32_t commandId);
// The record whose items hold commandId, or null.
MenuDef* findMenuDefForItemID(uint32_t commandId);
// The last menu id the table handles (214).
int lastRegularMenuID();
void setLastRegularMenuID(int menuId);

MenuRef myCreateNewMenu(int menuId);
MenuRef createMenuFromStringArray(const char* const* texts, int count, int menuId);
// Deletes every row.
void clearMenu(MenuRef menu);
// The menu itself (row 0) and every row but the separators (which are
// disabled) to enable.
void enableAllMenuItems(MenuRef menu, bool enable);
// Calls the function of the item shown at row, if any.
void callMenuItemFunction(const MenuDef* def, int row);
// The dispatcher: menu mode on for the call, the record's callback with the
// row or the function of the item shown there, then every menu invalidated.
void handleMenuCommand(int menuId, int row);
// Runs the update function of a menu about to be shown (menu ids 0 to
// lastRegularMenuID), unless a modal window is active.
void updateMenuBeforeShowing(int menuId);

// "Undo %s" with entry index of the undo names for index >= 0, "Redo %s"
// with entry -index below 0; one static buffer.
const char* getSimpleUndoRedoString(int index);

void invalidateAllMenus();
void invalidateMenu(uint32_t bits);
uint32_t invalidatedMenus();
// Returns and clears the mask (the platform redraws the menu bar).
uint32_t takeInvalidatedMenus();

// The Window menu's first document row (set when the menus are built).
extern int gFirstDocWnRow;
