// The program's menus: the table of the 22 menu records (`menuDefs`), the
// update functions that enable and check-mark the items by the program's
// state just before a menu is shown, the functions of the items that are not
// command handlers themselves, and the texts some items change.
#pragma once

#include <cstdint>

#include "zek/gui/gui_types.h"
#include "zek/gui/menus.h"

struct ProgData;

// Menu ids.
enum VornMenuId : int16_t {
    kAppleMenuID = 128,
    kFileMenuID = 129,
    kEditMenuID = 130,
    kOptionsMenuID = 131,
    kDataMenuID = 132,
    kAnalysisMenuID = 133,
    kTreesMenuID = 134,
    kWindowMenuID = 135,
    kOpenRecentMenuID = 200,
    kLineBreaksMenuID = 201,
    kShowOtherMenuID = 202,
    kTreeInfoMenuID = 203,
    kFilterTreesMenuID = 204,
    kTreeScoresMenuID = 205,
    kCharPtnMenuID = 207,
    kRatesetMenuID = 208,
    kUserTypesMenuID = 209,
    kAncStatesMenuID = 210,
    kTaxPtnMenuID = 211,
    kCharPtnDotplotMenuID = 212,
    kRatesetDotplotMenuID = 213,
    kTaxPtnDotplotMenuID = 214,
};

constexpr int kNumMenuBarMenus = 7;
constexpr int kNumMenuDefs = 22;
extern MenuDef menuDefs[kNumMenuDefs];

// Builds every menu at start-up: 0; on failure the program ends with status
// 8 (and 1 is returned when it does not).
int initializeVornMenus();
// Disposes of the menus (tests).
void finalizeVornMenus();

// The update functions of the menu-bar menus.
void updateFileMenu();
void updateEditMenu();
void updateOptionsMenu();
void updateDataMenu();
void updateAnalysisMenu();
void updateTreesMenu();
void updateWindowMenu();
// Every menu-bar menu brought up to date, as before each is shown.
void updateAllMenus();

// The refreshers of the dynamic submenus, after the named objects changed.
int updateRatesetsMenu();
int updateUserTypesMenu();
int updateAncStatesMenu();
int updateTaxPtnMenu();
int updateCharPtnMenu();
// All five; 0.
int rebuildSetMenus();

// Item texts that follow the program's state.
void updateMenuForStatusWindow(ProgData* progress);
void showLogStatusInMenu();
void setQuitItemEnabling();
MenuRef getWindowMenuRef();
MenuRef getRecentMenuRef();

// The text of the Trees menu's 614 for the first stored special tree's kind
// and the number of special trees stored.
const char* specialTreesItemText(int kind, uint32_t count);
// The index a row of a dynamic submenu passes on: row 1 ("All") 0, row r
// (from 3) r - 2.
int dynamicMenuIndex(int row);

// Item functions of the menus (most items call command handlers directly).
int doAppleMenu(int row);
int createNewDocFromMenu();
int closeWindowFromMenu();
int doSave();
int doSaveAs();
int doRevert();
int doPrint();
int doPageSetupCmd();
int doFindMenuCmd();
int doUndoMenuItem();
int doRedoMenuItem();
int doCutItem();
int doCopyItem();
int doPasteItem();
int doClearItem();
int doSelectAllItem();
int doDelete1Cmd();
int doClearDisplayItem();
int tabFontDlg();
int setMaxtreesFromMenu();
int doDeleteTaxaItem();
int doDefineOutgroup();
int doShowDataMatrix();
int doParsimonyItem();
int doLikelihoodItem();
int doDistanceItem();
int doShowReconItem();
int doPrintTreesItem();
int doPrintSpecialTreesItem();
int doRemoveFilterCmd();
int doPurgeFilterCmd();
int doStackDocWns();
int doCleanupAllWns();
int doMainWnItem();
int doSearchStatusWnItem();
int doFindWnItem();
int doVerticalZoom();
int doFullZoom();
int doWindowMenu(int row);
int setMacLineBreaks();
int setDosLineBreaks();
int setUnixLineBreaks();
int doCharPtnMenu(int row);
int doCharPtnDotplotMenu(int row);
int doRatesetMenu(int row);
int doRatesetDotplotMenu(int row);
int doTaxPtnMenu(int row);
int doTaxPtnDotplotMenu(int row);
int doUserTypesMenu(int row);
int doAncStatesMenu(int row);
