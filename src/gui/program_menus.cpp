// The program's menus: the table, the update rules and the item functions.
#include "src/gui/program_menus.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "src/common/app/log_command.h"
#include "src/common/app/startup.h"
#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/resampling.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/assumptions_block.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/set_menus.h"
#include "src/common/data/rate_sets.h"
#include "src/common/data/reweight.h"
#include "src/common/data/state_freqs.h"
#include "src/common/data/user_types.h"
#include "src/common/distance/pair_diff.h"
#include "src/common/distance/show_dist.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/exchange/export.h"
#include "src/common/exchange/import_readers.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/parsimony/pscores.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/search/constraints.h"
#include "src/common/search/criteria.h"
#include "src/common/search/distance_commands.h"
#include "src/common/search/search_commands.h"
#include "src/common/search/tree_filter.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_commands.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/user_tree.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/command_line.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/custom_events.h"
#include "zek/gui/document.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/main_window.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_find.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/recent_files.h"
#include "zek/gui/window_records.h"
#include "zek/io/display_buffer.h"
#include "zek/io/file_names.h"
#include "zek/io/log_file.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

#if defined(_WIN32)
// Declared at global scope because it is defined elsewhere; inside the unnamed namespace below,
// the same line would name a different function and the program would not link.
int tileEditorWindows(); // the Windows layer's
#endif

namespace {

constexpr uint32_t kShift = kMenuShift;
constexpr uint32_t kCtrl = kMenuControl;
// Puts the submenu's ID into the field that otherwise holds a row's key, marked by kMenuSubmenu.
// Only the low 8 bits are kept, so a submenu ID must stay below 256: 300 would be stored as 44 and
// point to another menu.
constexpr uint32_t sub(int menuId) {
    return kMenuSubmenu | uint32_t(menuId & 0xFF);
}
// Goes through uint8_t first, because char may be signed: a character above 127 would otherwise be
// sign-extended and set the modifier and submenu bits of the same word.
constexpr uint32_t key(char c) {
    return uint32_t(uint8_t(c));
}

#if defined(_WIN32)
// Windows keys by their virtual-key codes.
constexpr uint32_t kVkBack = 0x08, kVkUp = 0x26, kVkDown = 0x28, kVkDelete = 0x2E, kVkF3 = 0x72;
// Table keys take Ctrl without naming it, so key('K') | kShift means Ctrl+Shift+K. This flag
// leaves Ctrl off, as the F3 rows need.
constexpr uint32_t kNoCtrl = kMenuNoCtrl;
constexpr uint32_t kKeyOnly = kMenuKeyOnly;
// The Help menu of the Windows menu bar, where the Mac has its application
// menu.
constexpr int16_t kHelpMenuID = 136;
// Must equal the number of entries at the head of menuDefs that belong in the menu bar, here File
// through Help. Adding or moving a bar menu means changing this too.
constexpr int kMenuBarCount = 8;
// The Line Breaks rows, and the Window menu's row where the document rows
// begin.
constexpr int kFirstLineBreakItem = 710;
// The Windows table has no Find row, so 707 is free to hold the place of the document rows.
// updateWindowMenu compares this constant with 707 to learn which of the two meanings the ID has.
constexpr int kDocRowsItem = 707;
#else
// Without a Help entry the bar ends at Window, so the shared count fits the head of menuDefs as it
// stands.
constexpr int kMenuBarCount = kNumMenuBarMenus;
constexpr int kFirstLineBreakItem = 709;
constexpr int kDocRowsItem = 708;
#endif

// The command history's operations as menu items.
int recallPreviousCommand() {
    // Stepping through the history can change cmdLine.recalled, on which the enabling of row 220
    // depends. The Edit menu is therefore marked stale after the step, so that its update rule
    // runs again.
    showPrevCmdString();
    invalidateMenu(kEditMenuBit);
    return 0;
}
int recallNextCommand() {
    showNextCmdString();
    invalidateMenu(kEditMenuBit);
    return 0;
}
int deleteAllCommands() {
    deleteAllCmdStrings();
    return 0;
}

#if defined(_WIN32)
// The File menu's Quit: as the quit command, once the program agrees.
int quitFromMenu() {
    // doQuit does the asking; a zero result means the user or the program declined, and the menu
    // choice then has no further effect.
    if (doQuit(0)) exitVorn(kExitNormal);
    return 0;
}
#endif

// ---- the item tables -------------------------------------------------------------------------

const MenuItemDef fileMenuContent[] = {
    {100, "&New Text File", createNewDocFromMenu, key('N')},
    {101, "&Open...", openDocDlg, key('O')},
    {102, "Open &Recent", nullptr, sub(kOpenRecentMenuID)},
    {103, "&Close", closeWindowFromMenu, key('W')},
#if defined(_WIN32)
    {104, "Clos&e All", closeAllWindows, key('W') | kShift},
#else
    {104, "Close All", closeAllWindows, key('W')},
#endif
    {0, "-", nullptr, 0},
    {105, "&Save", doSave, key('S')},
#if defined(_WIN32)
    {106, "Save A&ll", saveAllDocWindows, key('S') | kShift},
#else
    {106, "Save All", saveAllDocWindows, key('S')},
#endif
    {107, "Save &As...", doSaveAs, 0},
    {108, "&Revert to Saved Version", doRevert, 0},
    {0, "-", nullptr, 0},
    {109, "Page Set&up...", doPageSetupCmd, 0},
    {110, "&Print...", doPrint, key('P')},
    {0, "-", nullptr, 0},
    {111, "C&hange Default Directory...", doChangeDirectoryCmd, key('D') | kShift},
    {112, "Lo&g Output To File...", doVornLogCmd, key('L')},
    {0, "-", nullptr, 0},
    {113, "E&xecute File", doExecuteItem, key('R')},
    {114, "&Import Data...", importFile, 0},
    {115, "&Export Data...", doExportCmd, 0},
#if defined(_WIN32)
    {0, "-", nullptr, 0},
    {116, "&Quit", quitFromMenu, key('Q')},
#endif
};

#if defined(_WIN32)
// Two entries are second keys of the row before them and make no row:
// Ctrl+Shift+K clears the display without asking, Ctrl+Backspace deletes
// the current command.
const MenuItemDef editMenuContent[] = {
    {200, "Undo", doUndoMenuItem, key('Z')},
    {201, "Redo", doRedoMenuItem, key('Y')},
    {0, "-", nullptr, 0},
    {202, "Cut", doCutItem, key('X')},
    {203, "Copy", doCopyItem, key('C')},
    {204, "Paste", doPasteItem, key('V')},
    {205, "Clear", doClearItem, 0},
    {206, "Select All", doSelectAllItem, key('A')},
    {0, "-", nullptr, 0},
    {207, "Clear Display Buffer", doClearDisplayItem, key('K')},
    {208, "", doClearDisplayItem, key('K') | kShift | kKeyOnly},
    {209, "Edit Display Buffer", editDisplayBuffer, 0},
    {210, "Set Font and Tabs...", tabFontDlg, key('T')},
    {211, "Line Breaks", nullptr, sub(kLineBreaksMenuID)},
    {0, "-", nullptr, 0},
    {212, "Find...", doFindMenuCmd, key('F')},
    {213, "Find Next", doFindNext, kVkF3 | kNoCtrl},
    {214, "Find Previous", doFindPrevious, kVkF3 | kNoCtrl | kShift},
    {215, "Replace", doReplace, key('=')},
    {216, "Enter \"Find\" String", doEnterFindStr, key('E')},
    {217, "Enter \"Replace\" String", doEnterReplaceStr, key('E')},
    {0, "-", nullptr, 0},
    {218, "Recall Previous Command", recallPreviousCommand, kVkUp},
    {219, "Recall Next Command", recallNextCommand, kVkDown},
    {220, "Delete Current Command", doDelete1Cmd, kVkDelete},
    {221, "", doDelete1Cmd, kVkBack | kKeyOnly},
    {222, "Delete All Commands", deleteAllCommands, 0},
};
#else
// Rows 218 to 221 carry the key characters that the builder replaces by the
// arrow and delete keys.
const MenuItemDef editMenuContent[] = {
    {200, "Undo", doUndoMenuItem, key('Z')},
    {201, "Redo", doRedoMenuItem, key('Z') | kShift},
    {0, "-", nullptr, 0},
    {202, "Cut", doCutItem, key('X')},
    {203, "Copy", doCopyItem, key('C')},
    {204, "Paste", doPasteItem, key('V')},
    {205, "Clear", doClearItem, 0},
    {206, "Select All", doSelectAllItem, key('A')},
    {0, "-", nullptr, 0},
    {207, "Clear Display Buffer", doClearDisplayItem, key('K')},
    {208, "Clear Display Buffer Immediate", doClearDisplayItem, key('K') | kShift},
    {209, "Edit Display Buffer", editDisplayBuffer, 0},
    {210, "Set Font and Tabs...", tabFontDlg, key('T')},
    {211, "Line Breaks", nullptr, sub(kLineBreaksMenuID)},
    {0, "-", nullptr, 0},
    {212, "Find...", doFindMenuCmd, key('F')},
    {213, "Find Next", doFindNext, key('G')},
    {214, "Find Previous", doFindPrevious, key('G') | kShift},
    {215, "Replace", doReplace, key('=')},
    {216, "Enter \"Find\" String", doEnterFindStr, key('E')},
    {217, "Enter \"Replace\" String", doEnterReplaceStr, key('E')},
    {0, "-", nullptr, 0},
    {218, "Recall Previous Command", recallPreviousCommand, 0x10},
    {219, "Recall Next Command", recallNextCommand, 0x11},
    {220, "Delete Current Command", doDelete1Cmd, key('u')},
    {221, "Delete All Commands", deleteAllCommands, key('u')},
};
#endif

// Rows are found by their IDs and not by their places, so the jump from 301 to 303 does no harm.
// An ID must stay unique over all the tables, since findMenuDefForItemID looks up a menu from an
// item ID alone.
const MenuItemDef optionsMenuContent[] = {
    {300, "Set Maxtrees...", setMaxtreesFromMenu, 0},
    {301, "Searching...", searchPrefsDlg, 0},
    {303, "Character Matrix Format...", charMatrixFmtDlg, 0},
    {304, "Rooting...", doRootingOptionsCmd, 0},
    {305, "Tree Drawing...", treeDrawingOptsDlg, 0},
    {306, "Gamma Distribution...", doGammaPlotCmd, 0},
    {0, "-", nullptr, 0},
    {307, "Semigraphics...", semigrafDlg, 0},
    {308, "Warnings and Errors...", warnPrefsDlg, 0},
    {309, "Nexus Format...", nexusOptsDlg, 0},
    {0, "-", nullptr, 0},
    {310, "Startup Preferences...", startupPrefsDlg, 0},
    {311, "Reset All Options...", resetOptionsDlg, 0},
    {312, "DefaultMode...", defaultModeDlg, 0},
};

// Row 412 has no function of its own: it opens the Show Other submenu, whose rows updateDataMenu
// enables together with the rows here.
const MenuItemDef dataMenuContent[] = {
    {400, "Inc&lude/Exclude Characters...", excludeCharDlg, 0},
    {401, "Set Character &Types...", setCharTypesDlg, 0},
    {402, "Set Character &Weights...", setCharWtsDlg, 0},
    {403, "&Reweight Characters...", doReweightCmd, 0},
    {0, "-", nullptr, 0},
    {404, "&Delete/Restore Taxa...", doDeleteTaxaItem, 0},
    {405, "&Merge Identical/Similar Taxa...", doMergeTaxaCmd, 0},
    {406, "Define &Outgroup...", doDefineOutgroup, 0},
    {407, "&Clear Data...", clearDataCommand, 0},
    {0, "-", nullptr, 0},
    {408, "Show Character &Status...", doCStatusCmd, 0},
    {409, "Show Ta&xon Status...", doTStatusCmd, 0},
    {410, "Show D&ata Matrix", doShowDataMatrix, 0},
    {411, "Show D&istance Matrix", doShowDistCmd, 0},
    {412, "Show Ot&her", nullptr, sub(kShowOtherMenuID)},
    {0, "-", nullptr, 0},
    {413, "Base/AA &Frequencies", doStateFreqCmd, 0},
    {414, "&Pairwise Base Differences...", doPairDiffCmd, 0},
    {0, "-", nullptr, 0},
    {415, "Choose Ass&umption Sets...", chooseAssumDlg, 0},
    {416, "Save Current Assu&mptions...", doSaveAssumCmd, 0},
    {0, "-", nullptr, 0},
    {417, "Sa&ve Distances To File...", doExportDistCmd, 0},
};

// Rows 500 to 502 act as a group with one choice. Their functions all go through criterionItem,
// and updateAnalysisMenu puts the check mark on the one that matches gCriterion.
const MenuItemDef analysisMenuContent[] = {
    {500, "Parsimony", doParsimonyItem, 0},
    {501, "Likelihood", doLikelihoodItem, 0},
    {502, "Distance", doDistanceItem, 0},
    {0, "-", nullptr, 0},
    {503, "Parsimony Settings...", psetDlg, key('P') | kCtrl},
    {504, "Likelihood Settings...", lsetDlg, key('L') | kCtrl},
    {505, "Distance Settings...", dsetDlg, key('D') | kCtrl},
    {0, "-", nullptr, 0},
    {506, "Automated Model Selection...", doAutoModelCmd, 0},
    {507, "Automated Partitioning...", doAutoPartCmd, 0},
    {508, "Automated Clock Tests...", doClockCheckerCmd, 0},
    {0, "-", nullptr, 0},
    {509, "Heuristic Search...", doHSearchCmd, 0},
    {510, "Branch-and-Bound Search...", doBandbCmd, 0},
    {511, "Exhaustive Search...", doAllTreesCmd, 0},
    {512, "Evaluate Random Trees...", doRandTreesCmd, 0},
    {513, "Bootstrap/Jackknife...", doBootstrapCmd, 0},
    {514, "Quartet Puzzling...", doPuzzleCmd, 0},
    {0, "-", nullptr, 0},
    {515, "Neighbor Joining/UPGMA...", doNJCmd, 0},
    {516, "Star Decomposition Search...", doStarDecompCmd, 0},
    {517, "SVDQuartets...", doSVDQuartetsCmd, 0},
    {518, "Permutation Tests...", doPermuteCmd, 0},
    {519, "Partition Homogeneity (ILD) Test...", doPartHomTest, 0},
    {0, "-", nullptr, 0},
    {520, "Load Constraints...", doLoadConstrCmd, 0},
    {521, "Show Constraints...", doShowConstraintsCmd, 0},
};

// The texts of 602 and 614 are only starting values. updateTreesMenu replaces them according to
// whether the trees are rooted and which special trees are saved.
const MenuItemDef treesMenuContent[] = {
    {600, "Tree Info", nullptr, sub(kTreeInfoMenuID)},
    {601, "Clear Trees", doClearTreesCmd, 0},
    {602, "Root Trees...", doRootDerootMenuCmd, 0},
    {603, "Condense Trees...", doCondenseCmd, 0},
    {604, "Filter Trees", nullptr, sub(kFilterTreesMenuID)},
    {605, "Sort Trees", doSortTreesCmd, 0},
    {0, "-", nullptr, 0},
    {606, "Show Trees...", doShowTreesCmd, key('H')},
    {607, "Describe Trees...", doDescribeTreesCmd, key('D')},
    {608, "Tree Scores", nullptr, sub(kTreeScoresMenuID)},
    {609, "Show Reconstructions...", doShowReconItem, 0},
    {0, "-", nullptr, 0},
    {610, "Tree-to-Tree Distances...", doTreeDistCmd, 0},
    {611, "Compute Consensus...", doContreeCmd, 0},
    {612, "Agreement Subtrees...", doAgreeCmd, 0},
    {0, "-", nullptr, 0},
    {613, "Print/View Trees...", doPrintTreesItem, key('P') | kShift},
    {614, "Print/View Special Trees", doPrintSpecialTreesItem, 0},
    {0, "-", nullptr, 0},
    {615, "Generate Trees...", doGenerateTreesCmd, 0},
    {616, "Get Trees from File...", doGetTreesCmd, key('T') | kCtrl},
    {617, "Save Trees to File...", doSaveTreesCmd, key('T') | kShift},
    {618, "Matrix Representation...", doMatrixRepCmd, 0},
};

#if defined(_WIN32)
// The document rows follow row 707, which they replace.
const MenuItemDef windowMenuContent[] = {
    {703, "Tile Editor Windows", tileEditorWindows, 0},
    {702, "Cascade Editor Windows", doStackDocWns, 0},
    {704, "Clean Up All Windows", doCleanupAllWns, 0},
    {0, "-", nullptr, 0},
    {705, "Main Output Display", doMainWnItem, key('0')},
    {706, "Search Status", doSearchStatusWnItem, 0},
    {0, "-", nullptr, 0},
    {707, "", nullptr, 0},
};

// This menu has no update function in menuDefs, so its rows stay as they were built.
const MenuItemDef helpMenuContent[] = {
    {708, "About VORN...", aboutVornDlg, 0},
    {709, "Check for Updates...", doCheckForUpdatesCmd, 0},
};

// The order CR, CRLF, LF is fixed: setFrontLineBreaks and updateEditMenu reach the rows as
// kFirstLineBreakItem plus 0, 1 and 2. The first ID must equal that constant, 710 in this table.
const MenuItemDef lineBreaksMenuContent[] = {
    {710, "Mac Classic", setMacLineBreaks, 0},
    {711, "Dos/Windows", setDosLineBreaks, 0},
    {712, "Unix", setUnixLineBreaks, 0},
};
#else
// The last row, 708, has neither text nor function. It marks where the rows of open documents
// start, and doWindowMenu handles a choice from there on by document number instead of through
// this table.
const MenuItemDef windowMenuContent[] = {
    {700, "Zoom Vertically", doVerticalZoom, key('/')},
    {701, "Full Zoom", doFullZoom, key('/') | kCtrl},
    {702, "Stack Editor Windows", doStackDocWns, 0},
    {704, "Clean Up All Windows", doCleanupAllWns, 0},
    {0, "-", nullptr, 0},
    {705, "Main Output Display", doMainWnItem, key('0')},
    {706, "Search Status", doSearchStatusWnItem, 0},
    {707, "Find", doFindWnItem, 0},
    {0, "-", nullptr, 0},
    {708, "", nullptr, 0},
};

// IDs start one lower than in the Windows table, in step with kFirstLineBreakItem being 709 here.
// The three rows must stay consecutive and in this order.
const MenuItemDef lineBreaksMenuContent[] = {
    {709, "Mac Classic", setMacLineBreaks, 0},
    {710, "Dos/Windows", setDosLineBreaks, 0},
    {711, "Unix", setUnixLineBreaks, 0},
};
#endif

// Each row opens a submenu whose contents are made at run time from the data set's definitions.
// The plain and dotplot menus of one kind are filled from the same list, so their rows agree.
const MenuItemDef showOtherMenuContent[] = {
    {800, "CharPartitions", nullptr, sub(kCharPtnMenuID)},
    {801, "RateSets", nullptr, sub(kRatesetMenuID)},
    {802, "UserTypes", nullptr, sub(kUserTypesMenuID)},
    {803, "AncStates", nullptr, sub(kAncStatesMenuID)},
    {804, "TaxPartitions", nullptr, sub(kTaxPtnMenuID)},
    {0, "-", nullptr, 0},
    {805, "CharPartitions (dotplot)", nullptr, sub(kCharPtnDotplotMenuID)},
    {806, "RateSets (dotplot)", nullptr, sub(kRatesetDotplotMenuID)},
    {807, "TaxPartitions (dotplot)", nullptr, sub(kTaxPtnDotplotMenuID)},
};

const MenuItemDef treeInfoMenuContent[] = {
    {808, "Brief Status", doTreeInfoCmd, 0},
    {809, "Tree Weights", showTreeWts, 0},
};

const MenuItemDef treeScoresMenuContent[] = {
    {810, "Parsimony...", doPScoresCmd, 0},
    {811, "Likelihood...", doLScoresCmd, 0},
    {812, "Distance...", doDScoresCmd, 0},
};

// Row 813 needs only trees, while the other three need a filter in effect; updateTreesMenu enables
// them on those terms.
const MenuItemDef filterMenuContent[] = {
    {813, "New Filter...", doFilterCmd, 0},
    {814, "Remove Filter", doRemoveFilterCmd, 0},
    {815, "Reverse Filter", doReverseFilterCmd, 0},
    {816, "Purge Trees...", doPurgeFilterCmd, 0},
};

// Takes the array by reference so that the compiler supplies its length. Rows can be added to a
// table, or left out for a platform, without touching menuDefs, and passing a mere pointer would
// not compile.
template <size_t N> constexpr uint32_t count(const MenuItemDef (&)[N]) {
    return uint32_t(N);
}

} // namespace

// Menu bar entries come first, because kMenuBarCount and updateAllMenus count from the top.
// Entries with no table and a count of 0 are filled at run time and name a function that receives
// the chosen row. Entries with a table but no title are fixed submenus. Window has both a table
// and a row function, since its fixed rows are followed by document rows.
MenuDef menuDefs[kNumMenuDefs] = {
    {"File", fileMenuContent, kFileMenuID, count(fileMenuContent), nullptr, nullptr, updateFileMenu},
    {"Edit", editMenuContent, kEditMenuID, count(editMenuContent), nullptr, nullptr, updateEditMenu},
    {"Options", optionsMenuContent, kOptionsMenuID, count(optionsMenuContent), nullptr, nullptr,
     updateOptionsMenu},
    {"Data", dataMenuContent, kDataMenuID, count(dataMenuContent), nullptr, nullptr, updateDataMenu},
    {"Analysis", analysisMenuContent, kAnalysisMenuID, count(analysisMenuContent), nullptr, nullptr,
     updateAnalysisMenu},
    {"Trees", treesMenuContent, kTreesMenuID, count(treesMenuContent), nullptr, nullptr, updateTreesMenu},
    {"Window", windowMenuContent, kWindowMenuID, count(windowMenuContent), doWindowMenu, nullptr,
     updateWindowMenu},
#if defined(_WIN32)
    {"Help", helpMenuContent, kHelpMenuID, count(helpMenuContent), nullptr, nullptr, nullptr},
#endif
    {nullptr, nullptr, kOpenRecentMenuID, 0, openRecentFile, nullptr, nullptr},
    {nullptr, nullptr, kCharPtnMenuID, 0, doCharPtnMenu, nullptr, nullptr},
    {nullptr, nullptr, kRatesetMenuID, 0, doRatesetMenu, nullptr, nullptr},
    {nullptr, nullptr, kUserTypesMenuID, 0, doUserTypesMenu, nullptr, nullptr},
    {nullptr, nullptr, kAncStatesMenuID, 0, doAncStatesMenu, nullptr, nullptr},
    {nullptr, nullptr, kTaxPtnMenuID, 0, doTaxPtnMenu, nullptr, nullptr},
    {nullptr, nullptr, kCharPtnDotplotMenuID, 0, doCharPtnDotplotMenu, nullptr, nullptr},
    {nullptr, nullptr, kRatesetDotplotMenuID, 0, doRatesetDotplotMenu, nullptr, nullptr},
    {nullptr, nullptr, kTaxPtnDotplotMenuID, 0, doTaxPtnDotplotMenu, nullptr, nullptr},
#if !defined(_WIN32)
    {nullptr, nullptr, kAppleMenuID, 0, doAppleMenu, nullptr, nullptr},
#endif
    {nullptr, lineBreaksMenuContent, kLineBreaksMenuID, count(lineBreaksMenuContent), nullptr, nullptr,
     nullptr},
    {nullptr, showOtherMenuContent, kShowOtherMenuID, count(showOtherMenuContent), nullptr, nullptr, nullptr},
    {nullptr, treeInfoMenuContent, kTreeInfoMenuID, count(treeInfoMenuContent), nullptr, nullptr, nullptr},
    {nullptr, treeScoresMenuContent, kTreeScoresMenuID, count(treeScoresMenuContent), nullptr, nullptr,
     nullptr},
    {nullptr, filterMenuContent, kFilterTreesMenuID, count(filterMenuContent), nullptr, nullptr, nullptr},
};

namespace {

MenuDef* def(int menuId) {
    return findMenuDefForMenuID(menuId);
}

// The menu ID must be that of the menu holding the row, not of its parent: row 808 is reached
// through kTreeInfoMenuID, although the user gets to it through Trees.
void enable(int menuId, int commandId, bool on) {
    enableMenuItemID(def(menuId), commandId, on);
}

void check(int menuId, int commandId, bool on) {
    checkMenuItemID(def(menuId), commandId, on);
}

uint32_t dataFlags() {
    return activeDataBlockFlags();
}

// Trees can be present without a data block. When there is no data set, or its flags are 0, the
// count comes from the buffer obtained with a null data set, and is 0 if that does not exist. This
// is why tree commands can be enabled while dataFlags() is 0.
uint32_t treeCount() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->blockFlags == 0) {
        TreeBuf* tb = getMainTreeBuffer(nullptr);
        return tb != nullptr ? numTreesInBuffer(tb) : 0;
    }
    return numTreesInBuffer(getMainTreeBuffer(data));
}

bool idle() {
    return !inBusyMode();
}

bool batch() {
    return inBatchInputMode();
}

bool editorFront() {
    return isEditorWindow(getFrontWindow());
}

// The null test matters before the main window exists: with no window in front either, the two
// null references would compare equal and the answer would be true.
bool mainWindowFront() {
    return mainWnData.window != nullptr && getFrontWindow() == mainWnData.window;
}

// Branch lengths can be had: a criterion's data, or lengths given with the
// trees.
bool brlensAvailable() {
    // Either kind of data is enough for a criterion to work out lengths. Failing that,
    // treeInfo.userBrlens lets trees that brought their own lengths be described without any data.
    return (dataFlags() & (kDataHasChars | kDataHasDistances)) != 0 || treeInfo.userBrlens;
}

// The platform menu made for a dynamic submenu's objects: "All" (row 1;
// firstRow in its place), then, when there are objects, a separator and one
// row per name.
int fillObjectMenu(int menuId, const NexObj* first, const char* firstRow = "All") {
    // Clears and refills the whole menu, so it can be called again after any change. With two
    // names the rows are 1 for the first row, 2 for the separator, and 3 and 4 for the names; with
    // none there is just row 1. dynamicMenuIndex relies on exactly this layout.
    MenuRef menu = findMenuRef(menuId);
    if (menu == nullptr) return 0;
    clearMenu(menu);
    appendItemToMenu(menu, firstRow, 0);
    if (first != nullptr) appendMenuSeparator(menu);
    // Each object gets a row, in list order, so that a row's place gives the object's number.
    // Skipping one here would make the rows after it show the wrong object.
    for (const NexObj* obj = first; obj != nullptr; obj = obj->next)
        appendItemToMenu(menu, getNexObjName(obj), 0);
    return 0;
}

// Criteria are numbered 0 for parsimony, 1 for likelihood and 2 for distance. Choosing the one
// already in force returns at once, so nothing is reported and the criterion is not set up anew.
int criterionItem(int criterion) {
    if (gCriterion == criterion) return 0;
    // The values are saved before gCriterion changes, so that outputMenuCmdEquiv can set the old
    // state against the new one when it reports the equivalent Set command. If the snapshot cannot
    // be made, the criterion still changes and only the report is dropped.
    CmdParamList* saved = allocAndSaveParamVals(kListSet);
    gCriterion = criterion;
    if (saved != nullptr) {
        outputMenuCmdEquiv(saved, "Set", false, 0);
        destroyCmdParamList(saved);
    }
    // Has to follow the assignment to gCriterion, since the set-up is for the criterion now in
    // force.
    initOptimalityCriterion(1);
    return 0;
}

// Moves the check mark at once, without waiting for the Edit menu's next update. Only the kind is
// recorded in the document; its text is not touched here.
int setFrontLineBreaks(int kind) {
    DocInfo* doc = frontEditorDoc();
    if (doc == nullptr) return 0;
    check(kLineBreaksMenuID, kFirstLineBreakItem, kind == kLineBreakCR);
    check(kLineBreaksMenuID, kFirstLineBreakItem + 1, kind == kLineBreakCRLF);
    check(kLineBreaksMenuID, kFirstLineBreakItem + 2, kind == kLineBreakLF);
    // Choosing the kind the document already has must not mark it as modified, or Save and Revert
    // would become available with nothing to save.
    if (doc->lineBreakKind != kind) {
        doc->lineBreakKind = int16_t(kind);
        setDocModified(doc, true);
    }
    return 0;
}

} // namespace

// ---- building ------------------------------------------------------------------------------

int initializeVornMenus() {
    // The order is needed: the table must be registered before the menus are built from it, and
    // the recent files need their built submenu. The tests stop at the first failure. For
    // updateOpenRecentMenu only a positive result counts as one.
    if (createMenuInfoList(menuDefs, kMenuBarCount, kNumMenuDefs) != 0 || buildMenus(menuDefs) != 0 ||
        updateOpenRecentMenu(true) > 0) {
        exitVorn(8);
        return 1;
    }
    // The application menu, made apart from the table.
    if (MenuRef apple = findMenuRef(kAppleMenuID)) {
        // doAppleMenu goes by row number, 1 for About and 2 for the update check, so these two
        // rows must be added in this order.
        appendItemToMenu(apple, "About VORN", 0);
        appendItemToMenu(apple, "Check for Updates...", 0);
        insertMenuIntoMainMenuBar(apple);
    }
    // Each pair joins a row with its companion, such as Close with Close All; outside Windows
    // those two even have the same key, W. The pairs are given by ID because places differ by
    // platform: 702 is the second entry of the Windows table and the third of the other.
    const int pairs[][2] = {{103, 104}, {105, 106}, {220, 221}, {216, 217},
                            {213, 214}, {207, 208}, {702, 704}};
    for (const auto& pair : pairs) {
        // The menu is looked up from the first ID only, so both IDs of a pair must belong to the
        // same menu.
        MenuDef* d = findMenuDefForItemID(uint32_t(pair[0]));
        joinMenuItems(d, findMenuRowForItemID(d, pair[0]), findMenuRowForItemID(d, pair[1]));
    }
    // Found after building, from the placeholder's ID, because its place depends on the platform:
    // it is the eighth entry of the Windows table and the tenth of the other. updateWindowMenu and
    // doWindowMenu both count documents from this row.
    gFirstDocWnRow = findMenuRowForItemID(def(kWindowMenuID), kDocRowsItem);
    setLastRegularMenuID(kTaxPtnDotplotMenuID);
    // Fills the submenus once by hand, since the rebuilder installed next runs only on later
    // changes.
    rebuildSetMenus();
    // Definitions and new data sets rebuild them from now on.
    setSetMenuRebuilder(rebuildSetMenus);
    invalidateAllMenus();
    return 0;
}

void finalizeVornMenus() {
    // The rebuilder is taken out first. Otherwise a definition or data set that changes during
    // shutdown would call rebuildSetMenus on menus already disposed of.
    setSetMenuRebuilder(nullptr);
    disposeMenuInfoList();
}

// ---- update functions ------------------------------------------------------------------------

void updateFileMenu() {
    MenuDef* file = def(kFileMenuID);
    if (file == nullptr) return;
    // While the program waits for a window to be closed, everything else is switched off and Close
    // alone is switched back on, so that the user can finish that step.
    if (waitingForWindowClose()) {
        enableAllMenuItems(file->menu, false);
        enable(kFileMenuID, 103, true);
        return;
    }
    // The tests below put front first, so that doc is looked at only when an editor window is in
    // front.
    bool front = editorFront();
    DocInfo* doc = frontEditorDoc();
    bool anyModified = false;
    // One call gives two answers: whether any document window is open, for Close All, and whether
    // any has changes, for Save All.
    bool anyOpen = checkOpenDocWindowStatus(&anyModified);
    enable(kFileMenuID, 100, true);
    enable(kFileMenuID, 101, true);
    enable(kFileMenuID, 102, recentDocListSize() > 0);
    // The Find dialog counts too, because closeWindowFromMenu closes whatever window is in front
    // and not just editors.
    enable(kFileMenuID, 103, front || isFindDlg(getFrontWindow()));
    enable(kFileMenuID, 104, anyOpen);
    enable(kFileMenuID, 105, front && docWasModified(doc));
    enable(kFileMenuID, 106, anyModified);
    enable(kFileMenuID, 107, front);
    // An untitled document has no saved version to go back to, so Revert needs more than changes.
    enable(kFileMenuID, 108, front && docWasModified(doc) && !doc->untitled);
    enable(kFileMenuID, 109, front);
    enable(kFileMenuID, 110, front);
    enable(kFileMenuID, 112, true);
    showLogStatusInMenu();
    enable(kFileMenuID, 113, idle() && getExecDoc() != nullptr);
    enable(kFileMenuID, 114, idle());
    // Export needs character data and no editor in front; distances alone are not enough.
    enable(kFileMenuID, 115, idle() && (dataFlags() & kDataHasChars) != 0 && !front);
    setQuitItemEnabling();
}

// Works in two parts. Rows 200 to 206 depend on the window in front: an editor, the main window or
// the Find dialog. The rows from 207 on are then set one by one in every case, even after the
// whole menu was disabled, so that clearing the display stays possible with another window in
// front.
void updateEditMenu() {
    MenuDef* edit = def(kEditMenuID);
    if (edit == nullptr) return;
    WindowRef w = getFrontWindow();
    DocInfo* doc = frontEditorDoc();
    bool front = doc != nullptr;
    bool hasText = front && editTextLength(doc->textObject) > 0;
    bool canCopy = front && canCopyFromDoc(doc);
    if (front || w == mainWnData.window || isFindDlg(w)) {
        // Rows count from 1, so row 0 addresses the menu itself. This undoes the disabling of the
        // whole menu that the last branch does for other windows.
        enableMenuRow(edit->menu, 0, true);
        bool mayModify = front && okToModifyDoc(doc, false);
        bool canPaste = false;
        if (mayModify) {
            setUndoMenuItem(doc, edit, 200);
            setRedoMenuItem(doc, edit, 201);
            canPaste = canPasteToDoc(doc);
        } else {
            // The plain wording replaces whatever the last editor left in the two rows; 1 asks for
            // the Undo text and -1 for the Redo text.
            setMenuItemIDText(edit, 200, getSimpleUndoRedoString(1));
            setMenuItemIDText(edit, 201, getSimpleUndoRedoString(-1));
            enable(kEditMenuID, 200, false);
            enable(kEditMenuID, 201, false);
        }
        enable(kEditMenuID, 202, mayModify && canCopy);
        enable(kEditMenuID, 203, canCopy);
        enable(kEditMenuID, 204, mayModify && canPaste);
        enable(kEditMenuID, 205, mayModify && canCopy);
        enable(kEditMenuID, 206, hasText);
#if defined(_WIN32)
        // In the Windows program they act on the command line while the
        // main window is in front.
        if (!front && w != nullptr && w == mainWnData.window) {
            // Must come after the settings above, which have just disabled these rows because no
            // editor is in front. Redo is left out: the command line has no such action, and row
            // 201 stays disabled.
            const bool undo = canEditCmdLine(CmdLineEdit::Undo);
            if (undo) setMenuItemIDText(edit, 200, "Undo");
            enable(kEditMenuID, 200, undo);
            enable(kEditMenuID, 202, canEditCmdLine(CmdLineEdit::Cut));
            enable(kEditMenuID, 203, canEditCmdLine(CmdLineEdit::Copy));
            enable(kEditMenuID, 204, canEditCmdLine(CmdLineEdit::Paste));
            enable(kEditMenuID, 205, canEditCmdLine(CmdLineEdit::Clear));
            enable(kEditMenuID, 206, canEditCmdLine(CmdLineEdit::SelectAll));
        }
#endif
    } else {
        setMenuItemIDText(edit, 200, getSimpleUndoRedoString(1));
        setMenuItemIDText(edit, 201, getSimpleUndoRedoString(-1));
        enableAllMenuItems(edit->menu, false);
    }
    // Clearing or editing the display is held back in batch input, while a command is running, and
    // when there is nothing to clear.
    bool display = !batch() && !isOutputBufferEmpty() && idle();
    enable(kEditMenuID, 207, display);
    enable(kEditMenuID, 208, display);
    enable(kEditMenuID, 209, display);
    bool fontPanel = false;
#if !defined(_WIN32)
    // The Windows row keeps its "Set Font and Tabs..." (it opens a dialog).
    setMenuItemIDText(edit, 210, fontPanel ? "Hide Font and Tabs Window" : "Show Font and Tabs Window");
#endif
    enable(kEditMenuID, 210, front || fontPanel);
    enable(kEditMenuID, 211, front);
    // canFindReplace answers in bits: 1 allows the two Find rows and 4 allows Replace. A result of
    // 1 enables 213 and 214 but not 215; a result of 5 enables all three when an editor is in
    // front.
    int find = canFindReplace();
    enable(kEditMenuID, 212, front);
    enable(kEditMenuID, 213, (front || isFindDlg(w)) && (find & 1) != 0);
    enable(kEditMenuID, 214, (front || isFindDlg(w)) && (find & 1) != 0);
    enable(kEditMenuID, 215, front && (find & 4) != 0);
    // The search strings are taken from the selection, so these two rows share the condition of
    // Copy.
    enable(kEditMenuID, 216, canCopy);
    enable(kEditMenuID, 217, canCopy);
    // The history rows act on the command line, so they need the main window in front as well as
    // at least one stored command.
    bool history = mainWindowFront() && cmdHistoryCount() > 0;
    enable(kEditMenuID, 218, history);
    enable(kEditMenuID, 219, history);
    enable(kEditMenuID, 220, history && cmdLine.recalled);
    enable(kEditMenuID, 221, history);
    // Without an editor the old marks may stay, because row 211, which leads to them, is disabled
    // then.
    if (front) {
        check(kLineBreaksMenuID, kFirstLineBreakItem, doc->lineBreakKind == kLineBreakCR);
        check(kLineBreaksMenuID, kFirstLineBreakItem + 1, doc->lineBreakKind == kLineBreakCRLF);
        check(kLineBreaksMenuID, kFirstLineBreakItem + 2, doc->lineBreakKind == kLineBreakLF);
    }
}

void updateOptionsMenu() {
    MenuDef* options = def(kOptionsMenuID);
    if (options == nullptr) return;
    bool blocked = !idle() || batch();
    enableAllMenuItems(options->menu, !blocked);
    // The Searching row stays available during a running command and in batch input, when every
    // other row of this menu is disabled. It has to follow the blanket setting, which would
    // overwrite it.
    if (blocked) enable(kOptionsMenuID, 301, true);
    check(kOptionsMenuID, 312, inDefaultMode());
}

void updateDataMenu() {
    MenuDef* data = def(kDataMenuID);
    if (data == nullptr) return;
    uint32_t flags = dataFlags();
    if (!idle() || batch()) {
        enableAllMenuItems(data->menu, false);
        return;
    }
    // Sets the general rule first, and the lines below narrow it row by row. Rows 405, 407 and 412
    // get no rule of their own and so need only some data. With no data the function stops here;
    // the Show Other rows keep their state, but their parent row is disabled.
    enableAllMenuItems(data->menu, flags != 0);
    if (flags == 0) return;
    bool chars = (flags & kDataHasChars) != 0;
    bool taxa = (flags & kDataHasTaxa) != 0;
    bool dist = (flags & kDataHasDistances) != 0;
    bool front = editorFront();
    for (int id : {400, 401, 402, 408, 410, 415})
        enable(kDataMenuID, id, chars);
    // Reweighting works from trees, so character data alone does not enable it.
    enable(kDataMenuID, 403, chars && treeCount() > 0);
    for (int id : {404, 406, 409})
        enable(kDataMenuID, id, taxa);
    // Distances can be shown from characters or from a distance matrix. A data set with distances
    // and no characters therefore has 411 enabled but 410 disabled.
    enable(kDataMenuID, 411, chars || dist);
    enable(kDataMenuID, 413, (flags & (kDataIsNucleotide | kDataIsProtein)) != 0);
    enable(kDataMenuID, 414, (flags & kDataIsNucleotide) != 0);
    enable(kDataMenuID, 416, chars && !front);
    enable(kDataMenuID, 417, (chars || dist) && !front);
    // The partitions and rate sets come from the Nexus objects, the user types from the data set
    // itself. Either source may be null, which counts as having no definitions.
    NexusObjects* objects = getNexObjs();
    DataInfo* active = activeDataInfo();
    bool charPtns = objects != nullptr && objects->charPartitions != nullptr;
    bool rateSets = objects != nullptr && objects->rateSets != nullptr;
    bool taxPtns = objects != nullptr && objects->taxPartitions != nullptr;
    bool userTypes = active != nullptr && active->userTypeList != nullptr;
    enable(kShowOtherMenuID, 800, chars && charPtns);
    enable(kShowOtherMenuID, 801, chars && rateSets);
    enable(kShowOtherMenuID, 802, chars && userTypes);
    // Needs characters but no stored definition, because the first row of that submenu shows the
    // current ancestor, which needs none.
    enable(kShowOtherMenuID, 803, chars);
    enable(kShowOtherMenuID, 804, taxa && taxPtns);
    enable(kShowOtherMenuID, 805, chars && charPtns);
    enable(kShowOtherMenuID, 806, chars && rateSets);
    enable(kShowOtherMenuID, 807, taxa && taxPtns);
}

void updateAnalysisMenu() {
    MenuDef* analysis = def(kAnalysisMenuID);
    if (analysis == nullptr) return;
    if (!idle() || batch()) {
        enableAllMenuItems(analysis->menu, false);
        return;
    }
    enableAllMenuItems(analysis->menu, true);
    uint32_t flags = dataFlags();
    bool chars = (flags & kDataHasChars) != 0;
    bool charsOrDist = (flags & (kDataHasChars | kDataHasDistances)) != 0;
    // With no data block at all, any criterion may be chosen in advance. Once data are there, they
    // decide: a set with distances only disables parsimony and likelihood and leaves distance.
    bool criterionData = flags == 0 || chars;
    bool distanceData = flags == 0 || charsOrDist;
    enable(kAnalysisMenuID, 500, criterionData);
    enable(kAnalysisMenuID, 501, criterionData);
    enable(kAnalysisMenuID, 502, distanceData);
    check(kAnalysisMenuID, 500, gCriterion == 0);
    check(kAnalysisMenuID, 501, gCriterion == 1);
    check(kAnalysisMenuID, 502, gCriterion == 2);
    enable(kAnalysisMenuID, 503, criterionData);
    enable(kAnalysisMenuID, 504, criterionData);
    enable(kAnalysisMenuID, 505, distanceData);
    // These analyses need the characters themselves; the next group can also run from distances
    // alone.
    for (int id : {506, 507, 508, 513, 514, 517, 518, 519})
        enable(kAnalysisMenuID, id, chars);
    for (int id : {509, 510, 511, 512, 515, 516})
        enable(kAnalysisMenuID, id, charsOrDist);
    enable(kAnalysisMenuID, 520, (flags & kDataHasTaxa) != 0);
    // Goes by the constraints defined so far and not by the data flags, whereas loading them needs
    // taxa.
    enable(kAnalysisMenuID, 521, numConstraintsDefined() > 0);
}

// With nothing saved the kind is ignored and the neutral text is used. The count otherwise matters
// for kind 12 only, to choose between singular and plural. A kind without a case, such as 7, falls
// to the consensus text.
const char* specialTreesItemText(int kind, uint32_t count) {
    if (count == 0) return "Print/View Special Tree(s)...";
    switch (kind) {
    case 5:
        return "Print/View Bootstrap Consensus...";
    case 6:
        return "Print/View Jackknife Consensus...";
    case 8:
        return "Print/View Agreement Subtree(s)...";
    case 9:
        return "Print/View NJ Tree...";
    case 10:
        return "Print/View UPGMA Tree...";
    case 11:
        return "Print/View Puzzle Tree...";
    case 12:
        return count == 1 ? "Print/View SVDQuartets Tree..." : "Print/View SVDQuartets Trees...";
    case 14:
        return "Print/View SCM Supertree...";
    default:
        return "Print/View Consensus Tree(s)...";
    }
}

void updateTreesMenu() {
    MenuDef* trees = def(kTreesMenuID);
    if (trees == nullptr) return;
    if (!idle() || batch()) {
        enableAllMenuItems(trees->menu, false);
        return;
    }
    enableAllMenuItems(trees->menu, true);
    uint32_t flags = dataFlags();
    uint32_t n = treeCount();
    bool chars = (flags & kDataHasChars) != 0;
    bool charsOrDist = (flags & (kDataHasChars | kDataHasDistances)) != 0;
    bool filter = treeFilterInEffect();
    // Tree Info has something to report when there is data without trees, or trees without data.
    // Its two rows, set further down, follow the same split: status needs either one, weights need
    // trees.
    enable(kTreesMenuID, 600, flags != 0 || n > 0);
    for (int id : {601, 602, 604, 606, 611, 613, 617, 618})
        enable(kTreesMenuID, id, n > 0);
    TreeBuf* tb = getMainTreeBuffer(nullptr);
    // The row's function serves both directions, and the text tells which one applies. With no
    // trees, or no buffer to ask, it falls back to the rooting text.
    setMenuItemIDText(trees, 602,
                      n > 0 && tb != nullptr && areTreesRooted(tb) ? "Deroot Trees" : "Root Trees...");
    // Condensing is not offered while a filter is in effect; removing the filter enables the row
    // again.
    enable(kTreesMenuID, 603, n > 0 && !filter);
    // Sorting, tree-to-tree distances and agreement subtrees compare trees with each other, so a
    // single tree is not enough.
    for (int id : {605, 610, 612})
        enable(kTreesMenuID, id, n >= 2);
    enable(kTreesMenuID, 607, n > 0 && brlensAvailable());
    enable(kTreesMenuID, 608, n > 0 && charsOrDist);
    enable(kTreesMenuID, 609, n > 0 && chars);
    uint32_t special = gSpecialTree.nSpecialSaved;
    // The first saved tag stands for the whole set. It is read only when something is saved;
    // otherwise 0 is passed, and the count of 0 settles the text.
    setMenuItemIDText(trees, 614,
                      specialTreesItemText(special > 0 ? gSpecialTree.specialTags[0] : 0, special));
    enable(kTreesMenuID, 614, special > 0);
    enable(kTreesMenuID, 615, (flags & kDataHasTaxa) != 0);
    enable(kTreesMenuID, 616, true);
    enable(kTreeInfoMenuID, 808, flags != 0 || n > 0);
    enable(kTreeInfoMenuID, 809, n > 0);
    enable(kFilterTreesMenuID, 813, n > 0);
    for (int id : {814, 815, 816})
        enable(kFilterTreesMenuID, id, filter);
    enable(kTreeScoresMenuID, 810, n > 0 && chars);
    enable(kTreeScoresMenuID, 811, n > 0 && chars);
    enable(kTreeScoresMenuID, 812, n > 0 && charsOrDist);
}

void updateWindowMenu() {
    MenuDef* window = def(kWindowMenuID);
    if (window == nullptr) return;
    WindowRef front = getFrontWindow();
    // Only the main window and editor windows can be zoomed; dialogs and the status window cannot.
    bool zoomable = front != nullptr && (front == mainWnData.window || isEditorWindow(front));
    enable(kWindowMenuID, 700, zoomable);
    enable(kWindowMenuID, 701, zoomable);
    enable(kWindowMenuID, 702, checkOpenDocWindowStatus(nullptr));
    enable(kWindowMenuID, 703, checkOpenDocWindowStatus(nullptr));
    enable(kWindowMenuID, 704, true);
    enable(kWindowMenuID, 705, true);
    check(kWindowMenuID, 705, front != nullptr && front == mainWnData.window);
    WindowRef status = getActiveStatusWindow();
    enable(kWindowMenuID, 706, status != nullptr);
    check(kWindowMenuID, 706, status != nullptr && front == status);
    bool findOpen = false;
    // The Find dialog may lie behind other windows, so all windows are walked from the front. The
    // row's check mark, by contrast, asks whether the dialog itself is in front.
    for (WindowRef w = front; w != nullptr; w = getNextWindow(w))
        findOpen = findOpen || isFindDlg(w);
    // In the Windows program 707 is the placeholder for the first document row and not the Find
    // row, so these settings would fall on a document.
    if (kDocRowsItem != 707) {
        enable(kWindowMenuID, 707, findOpen);
        check(kWindowMenuID, 707, isFindDlg(front));
    }
    if (gFirstDocWnRow > 0) {
        DocInfo* frontDoc = frontEditorDoc();
        int rows = countMenuItems(window->menu);
        for (int row = gFirstDocWnRow; row <= rows; ++row) {
            // Document numbers start at 0 in the first document row: with gFirstDocWnRow at 10,
            // row 12 is document 2. A row whose number has no document is disabled.
            DocInfo* doc = getDocRefByNumber(row - gFirstDocWnRow);
            enableMenuRow(window->menu, row, doc != nullptr);
            // The null test keeps rows without a document unmarked when no editor is in front, as
            // both pointers would then be null and compare equal.
            checkMenuItem(window->menu, row, doc != nullptr && doc == frontDoc);
        }
    }
}

void updateAllMenus() {
    // Runs over the entries at the head of menuDefs. The submenus have no update function; their
    // rows are set by the rule of the bar menu they hang from.
    for (int i = 0; i < kNumMenuBarMenus; ++i)
        if (menuDefs[i].update != nullptr) menuDefs[i].update();
}

// ---- dynamic submenus ------------------------------------------------------------------------

int updateRatesetsMenu() {
    NexusObjects* objects = getNexObjs();
    const NexObj* first = objects != nullptr ? objects->rateSets : nullptr;
    // The plain and the dotplot submenu are filled from the same list, so a given row means the
    // same rate set in both.
    fillObjectMenu(kRatesetMenuID, first);
    return fillObjectMenu(kRatesetDotplotMenuID, first);
}

// User types form a list of their own type, not of NexObj, so fillObjectMenu cannot serve. The
// layout must nevertheless stay the same, with "All", a separator and then the names, since
// doUserTypesMenu converts rows with the same dynamicMenuIndex.
int updateUserTypesMenu() {
    MenuRef menu = findMenuRef(kUserTypesMenuID);
    if (menu == nullptr) return 0;
    clearMenu(menu);
    appendItemToMenu(menu, "All", 0);
    DataInfo* data = activeDataInfo();
    const UserType* first = data != nullptr ? data->userTypeList : nullptr;
    if (first != nullptr) appendMenuSeparator(menu);
    for (const UserType* t = first; t != nullptr; t = t->next)
        appendItemToMenu(menu, t->name, 0);
    return 0;
}

int updateAncStatesMenu() {
    NexusObjects* objects = getNexObjs();
    // Its first row shows the ancestor in force.
    return fillObjectMenu(kAncStatesMenuID, objects != nullptr ? objects->ancStates : nullptr, "Current");
}

int updateTaxPtnMenu() {
    NexusObjects* objects = getNexObjs();
    const NexObj* first = objects != nullptr ? objects->taxPartitions : nullptr;
    fillObjectMenu(kTaxPtnMenuID, first);
    return fillObjectMenu(kTaxPtnDotplotMenuID, first);
}

int updateCharPtnMenu() {
    NexusObjects* objects = getNexObjs();
    const NexObj* first = objects != nullptr ? objects->charPartitions : nullptr;
    fillObjectMenu(kCharPtnMenuID, first);
    return fillObjectMenu(kCharPtnDotplotMenuID, first);
}

// Refreshes all the submenus that list definitions. It is called once while the menus are built
// and is then installed as the rebuilder. Each part first clears its menu, so repeated calls add
// no duplicates.
int rebuildSetMenus() {
    updateCharPtnMenu();
    updateRatesetsMenu();
    updateUserTypesMenu();
    updateAncStatesMenu();
    updateTaxPtnMenu();
    return 0;
}

// Turns a row of a submenu laid out by fillObjectMenu into an object number, with 0 for the first
// row. Row 1 gives 0, row 3 gives 1 and row 4 gives 2. The separator in row 2 also comes out as 0.
int dynamicMenuIndex(int row) {
    return row <= 1 ? 0 : row - 2;
}

// ---- texts of items --------------------------------------------------------------------------

void updateExecuteItem(DocInfo* doc) {
    MenuDef* file = def(kFileMenuID);
    // No document to execute: the text goes back to its neutral form, so that the name of a closed
    // file does not stay in the menu.
    if (doc == nullptr) {
        setMenuItemIDText(file, 113, "Execute File");
        enable(kFileMenuID, 113, false);
        return;
    }
    // Keeps the stored name of the file to execute in step with the row; nothing is copied when
    // there is no buffer for it.
    if (char* name = getExecFileName()) copyPathname(doc->name, name);
    // "Execute \"name\"" within 255 characters; past 64, its first 63 and "...\"".
    std::string text = std::string("Execute \"") + doc->name + "\"";
    if (text.size() > 255) text.resize(255);
    // The opening word, space and quote take 9 characters, so a name of up to 54 fits whole, as 9
    // + 54 + 1 is 64. A longer name keeps its first 54 characters, and the three dots and closing
    // quote bring the text to 67.
    if (text.size() > 64) text = text.substr(0, 63) + "...\"";
    setMenuItemIDText(file, 113, text.c_str());
    enable(kFileMenuID, 113, true);
}

void updateMenuForStatusWindow(ProgData* progress) {
    const char* title = getProgressTitle(progress);
    // The Search Status row takes the title of the running operation. A null or empty title falls
    // back to the standard text, so the row is never blank.
    setMenuItemIDText(def(kWindowMenuID), 706,
                      title != nullptr && title[0] != '\0' ? title : "Search Status");
}

void showLogStatusInMenu() {
    check(kFileMenuID, 112, loggingOutput());
}

void setQuitItemEnabling() {
    // Quitting is normally barred while a command runs, but is allowed when its output is
    // suspended. The change is sent to the main thread as an event and not made here, so this can
    // also be called from another thread.
    bool enableQuit = idle() || isOutputSuspended();
    sendCustomEventToMainThread(enableQuit ? kEvEnableQuit : kEvDisableQuit, 0, nullptr, false);
}

MenuRef getWindowMenuRef() {
    return findMenuRef(kWindowMenuID);
}

MenuRef getRecentMenuRef() {
    return findMenuRef(kOpenRecentMenuID);
}

// ---- item functions --------------------------------------------------------------------------

int doAppleMenu(int row) {
    // The rows have the order in which initializeVornMenus adds them; any other row does nothing
    // and gives 0.
    return row == 1 ? aboutVornDlg() : row == 2 ? doCheckForUpdatesCmd() : 0;
}

// Turns the pointer into the result of an item function, where 0 means success and 1 that no
// document could be made.
int createNewDocFromMenu() {
    return createNewUntitledDoc() == nullptr ? 1 : 0;
}

int closeWindowFromMenu() {
    return closeStandardWindow(getFrontWindow(), false);
}

int doSave() {
    return saveDocWindowContents(false, nullptr, getSaveAsDlgID());
}

int doSaveAs() {
    return saveDocWindowContents(true, nullptr, getSaveAsDlgID());
}

int doRevert() {
    revertDoc(false);
    return 0;
}

int doPrint() {
    return printEditDoc();
}

int doPageSetupCmd() {
    return runPageSetupDlg(getFrontWindow(), nullptr, nullptr);
}

int doFindMenuCmd() {
    return runFindDlg("Find", 3);
}

// Without an editor window in front, the Windows program's Edit rows act on
// its command line when the main window is in front.
static int editCmdLineInFront(CmdLineEdit action) {
#if defined(_WIN32)
    // The main window must really be in front. With a dialog or status window there, the action is
    // dropped and 0 returned, so it cannot change a command line the user is not working in.
    if (mainWindowFront()) return editCmdLine(action);
#endif
    (void)action;
    return 0;
}

int doUndoMenuItem() {
    DocInfo* doc = frontEditorDoc();
    return doc != nullptr ? doEditorUndo(doc) : editCmdLineInFront(CmdLineEdit::Undo);
}

// A zero from doEditorRedo becomes the result 1 and any other value becomes 0. There is no branch
// for the command line, in keeping with updateEditMenu, which leaves Redo disabled there.
int doRedoMenuItem() {
    DocInfo* doc = frontEditorDoc();
    return doc != nullptr && doEditorRedo(doc) == 0 ? 1 : 0;
}

int doCutItem() {
    DocInfo* doc = frontEditorDoc();
    if (doc == nullptr) return editCmdLineInFront(CmdLineEdit::Cut);
    // Asks again whether the document may be changed, although the menu rule already did. A
    // refusal ends with 0 and leaves the document as it was.
    return okToModifyDoc(doc, true) ? doEditorCut(doc) : 0;
}

int doCopyItem() {
    DocInfo* doc = frontEditorDoc();
    return doc != nullptr ? doEditorCopy(doc) : editCmdLineInFront(CmdLineEdit::Copy);
}

int doPasteItem() {
    DocInfo* doc = frontEditorDoc();
    return doc != nullptr ? doEditorPaste(doc) : editCmdLineInFront(CmdLineEdit::Paste);
}

int doClearItem() {
    DocInfo* doc = frontEditorDoc();
    return doc != nullptr ? doEditorClear(doc) : editCmdLineInFront(CmdLineEdit::Clear);
}

int doSelectAllItem() {
    DocInfo* doc = frontEditorDoc();
    if (doc == nullptr) return editCmdLineInFront(CmdLineEdit::SelectAll);
    selectEntireDoc(doc);
    return 0;
}

int doDelete1Cmd() {
    deleteCurrentCmdString();
    return 0;
}

int doClearDisplayItem() {
    // Rows 207 and 208 share this function; the Shift key held at the moment of the call tells
    // them apart. With Shift down the display is cleared without a question. Declining the
    // question gives -1 and leaves the buffer alone.
    if (!checkKeyDown(kKeyShift) && !userQuery(true, "OK to clear contents of output display buffer?"))
        return -1;
    clearDisplayBuffer();
    return 0;
}

int tabFontDlg() {
    DocInfo* doc = frontEditorDoc();
    return doc != nullptr ? runSetFontAndTabsDlg(doc) : 0;
}

int setMaxtreesFromMenu() {
    return setMaxtreesDlg(0, "Set");
}

// Shares its dialog with doDefineOutgroup; only the argument differs, 0 here and 1 there.
int doDeleteTaxaItem() {
    return taxStatusDlg(0);
}

int doDefineOutgroup() {
    return taxStatusDlg(1);
}

int doShowDataMatrix() {
    return showDataMatrix(1, true);
}

// The numbers passed by this function and the next two must match those that updateAnalysisMenu
// compares with gCriterion, or the check mark would land on the wrong row.
int doParsimonyItem() {
    return criterionItem(0);
}

int doLikelihoodItem() {
    return criterionItem(1);
}

int doDistanceItem() {
    return criterionItem(2);
}

int doShowReconItem() {
    return charPlot(4, nullptr);
}

// Uses the same plotting call as the special trees; 0 picks the trees in the buffer and 1 the
// saved special ones.
int doPrintTreesItem() {
    return graphicalTreePlot(0);
}

int doPrintSpecialTreesItem() {
    return graphicalTreePlot(1);
}

int doRemoveFilterCmd() {
    removeFilter(true);
    return 0;
}

int doPurgeFilterCmd() {
    return deleteFilteredTrees(true);
}

// true limits the work to the editor windows, while doCleanupAllWns passes false to arrange them
// all.
int doStackDocWns() {
    return cleanUpWindows(true);
}

int doCleanupAllWns() {
    return cleanUpWindows(false);
}

int doMainWnItem() {
    bringMainWindowToFront();
    return 0;
}

int doSearchStatusWnItem() {
    // The status window may have gone since the menu was last updated, so it is looked up again
    // and a missing one is passed over.
    if (WindowRef w = getActiveStatusWindow()) selectWindow(w);
    showStandardCursor();
    return 0;
}

int doFindWnItem() {
    // Searches from the front backwards and stops at the first Find dialog. The loop must end
    // there, because selecting a window changes the order being walked.
    for (WindowRef w = getFrontWindow(); w != nullptr; w = getNextWindow(w))
        if (isFindDlg(w)) {
            selectWindow(w);
            break;
        }
    return 0;
}

int doVerticalZoom() {
    doZoomFrontWindow(false);
    return 0;
}

int doFullZoom() {
    doZoomFrontWindow(true);
    return 0;
}

// Receives every choice from the Window menu. Rows before the first document row are passed on to
// the functions in the table; the later ones have no table entry and are turned into document
// numbers.
int doWindowMenu(int row) {
    MenuDef* window = def(kWindowMenuID);
    // If the first document row is not known, all rows count as fixed ones, and no document number
    // is worked out from a bad starting point.
    if (gFirstDocWnRow <= 0 || row < gFirstDocWnRow) {
        callMenuItemFunction(window, row);
        return 0;
    }
    DocInfo* doc = getDocRefByNumber(row - gFirstDocWnRow);
    if (doc == nullptr) return 0;
    // A listed document need not have an open window. One that has is just brought forward;
    // otherwise editDoc opens it, and the document list is refreshed to show the change.
    if (doc->window != nullptr && doc->docNumber > 0) {
        selectWindow(doc->window);
    } else {
        editDoc(doc, 0, 0);
        updateDocList();
    }
    return 0;
}

int setMacLineBreaks() {
    return setFrontLineBreaks(kLineBreakCR);
}

int setDosLineBreaks() {
    return setFrontLineBreaks(kLineBreakCRLF);
}

int setUnixLineBreaks() {
    return setFrontLineBreaks(kLineBreakLF);
}

// The chosen row becomes an object number, with 0 for all partitions. The second argument is what
// separates this function from its dotplot twin.
int doCharPtnMenu(int row) {
    return showCharPartitions(dynamicMenuIndex(row), false);
}

int doCharPtnDotplotMenu(int row) {
    return showCharPartitions(dynamicMenuIndex(row), true);
}

int doRatesetMenu(int row) {
    return showRatesets(dynamicMenuIndex(row), false);
}

int doRatesetDotplotMenu(int row) {
    return showRatesets(dynamicMenuIndex(row), true);
}

int doTaxPtnMenu(int row) {
    return showTaxPartitions(dynamicMenuIndex(row), false);
}

int doTaxPtnDotplotMenu(int row) {
    return showTaxPartitions(dynamicMenuIndex(row), true);
}

int doUserTypesMenu(int row) {
    return showUsrTypes(dynamicMenuIndex(row));
}

// Index 0 comes from the "Current" row here, not from an "All" row as in the other submenus.
int doAncStatesMenu(int row) {
    return showAncStates(dynamicMenuIndex(row));
}
