// The set menus of the program: the submenus that list the defined rate
// sets, ancestral states, taxon and character partitions and user types, and
// the dialog pop-ups that choose sets.  The menus and dialogs themselves
// belong to the graphical layer; the console program has none.  What every
// build needs is the request that the commands make after they changed a
// list: the menus listing it are rebuilt on the main thread.
#pragma once

// Lists whose menus a change asks to rebuild (bits).
constexpr int kSetMenuRateSets = 0x1;
constexpr int kSetMenuAncStates = 0x2;
constexpr int kSetMenuTaxPartitions = 0x4;
constexpr int kSetMenuCharPartitions = 0x8;
constexpr int kSetMenuUserTypes = 0x10;

// Asks the main thread to rebuild the menus of the lists in `lists` (nothing
// while no program menus are installed).
void requestSetMenuUpdate(int lists);
// Rebuilds the menus of every list (main thread); 0.  The console program
// has no menus: there is nothing to rebuild.
int updateAllNexObjMenus();
// The graphical program's rebuilding of its set menus, installed while its
// menus exist (null removes it).
void setSetMenuRebuilder(int (*rebuild)());
