// The Delete Taxa and Define Outgroup dialogs: two paired lists of the taxa
// outside and inside the set, each with a TaxSets menu.  OK makes the set
// what the second list holds and applies the change as the Delete,
// Undelete, Outgroup and Ingroup commands do, after echoing them; when
// deleted taxa would invalidate the trees in memory a nested dialog asks
// whether to clear the trees or prune the taxa from them.  Pairwise Base
// Differences chooses the taxa and formats of PairDiff.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "src/common/app/command_table.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/taxon_status.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/pair_diff.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/int_set.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

enum TaxStatusItem : int {
    kTsOutside = 4,
    kTsAllOutside = 5,
    kTsTaxsetsOutside = 6,
    kTsMoveIn = 7,
    kTsMoveOut = 8,
    kTsInside = 10,
    kTsAllInside = 11,
    kTsTaxsetsInside = 12,
};

bool sOutgroupDialog = false;

void taxRowText(uint32_t index, char* buffer, int size) {
    std::snprintf(buffer, size_t(size), "%s", taxLabelString(activeDataInfo(), int(index)));
}

RBSet* statusSet(DataInfo* data) {
    return sOutgroupDialog ? data->outgroup : data->deletedTaxa;
}

int attachTaxsetMenu(DialogRef ref, int item) {
    return attachNexObjNamesDropdown(ref, item, getNexObjs()->taxSets);
}

// A taxon set chosen from a list's menu selects its taxa in that list and
// nothing in the other.
int handleTaxsetMenuChoice(DlgInfo* dialog, int item, intptr_t listIndex) {
    DialogRef ref = getDlgRef(dialog);
    NexObj* set = nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(ref, item)), getNexObjs()->taxSets);
    setDlgDropdownMenuValue(ref, item, 0);
    const RBSet* members = set != nullptr ? getNexObjSet(set, true) : nullptr;
    if (members == nullptr) return 0;
    setListSelectionFromSet(getDlgList(dialog, uint32_t(listIndex)), members, false);
    setListSelectionFromSet(getDlgList(dialog, uint32_t(listIndex) ^ 1u), nullptr, false);
    return 0;
}

// Writes "command", " all" or the taxa of set, the options and ";".
void outputTaxCommand(const char* command, const RBSet* set, bool all, const char* options) {
    startMenuCmdEquiv(command);
    if (all) {
        myputs(" all");
    } else {
        myputs(" ");
        outputSetMembers(set, nullptr, -1, nullptr, nullptr, nullptr, 0, 1);
    }
    myputs(options);
    finishMenuCmdEquiv();
}

// The choice about the trees in memory: clear them, or prune the deleted
// taxa from them (when at least two taxa remain) and perhaps condense the
// trees that become identical (when no tree filter is in effect).
enum TreeChoiceItem : int { kTcClear = 3, kTcPrune = 4, kTcAction = 5, kTcCondense = 6 };
bool sPruningPossible = false;

int delTaxTreesHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kTcAction, kTcClear, kTcPrune, 0);
        delRest.clearTrees = !sPruningPossible;
        delRest.prune = sPruningPossible;
        delRest.condense = false;
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kTcAction, delRest.prune ? 1 : 0);
        checkDlgItem(ref, kTcCondense, delRest.condense);
        break;
    case kDlgMsgControlChanged:
        delRest.prune = getDlgRadioGroupValue(ref, kTcAction) == 1;
        delRest.clearTrees = !delRest.prune;
        delRest.condense = delRest.prune && isDlgItemChecked(ref, kTcCondense);
        break;
    default:
        return 0;
    }
    enableDlgItem(ref, kTcPrune, sPruningPossible);
    enableDlgItem(ref, kTcCondense, delRest.prune && !treeFilterInEffect());
    return 0;
}

const DlgItemCmd kDelTaxTreesItems[] = {{kTcAction, nullptr, 0}, {kTcCondense, nullptr, 0}};

// 0 with delRest holding the choice, or -1 after Cancel.
int delTaxTreesDlg(uint32_t remaining) {
    sPruningPossible = remaining >= 2;
    const DlgHelpInfo help = setDlgHelpInfo("DelTaxaTrees", 7);
    return myModalDialog("DelTaxTreeWng", nullptr, delTaxTreesHandler, kDelTaxTreesItems,
                         sizeof kDelTaxTreesItems / sizeof kDelTaxTreesItems[0], -1, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// The lists as they were when the dialog opened.
void resetTaxLists(DlgInfo* dialog) {
    DlgList* outside = getDlgList(dialog, 0);
    DlgList* inside = getDlgList(dialog, 1);
    if (outside == nullptr || inside == nullptr || inside->initialMembers == nullptr) return;
    RBSet* opening = cloneSet(inside->initialMembers);
    if (opening == nullptr) return;
    setListMembership(inside, opening, nullptr, false);
    setListMembership(outside, opening, nullptr, true);
    destroySet(opening);
}

// One step of the change, as one typed command makes it: the set goes from
// its value to target.  0, or 1 (the set is then put back unless the trees
// already changed with it).
int applyTaxStep(DataInfo* data, const RBSet* target, bool toSet, bool prune, bool clear) {
    RBSet* set = statusSet(data);
    RBSet* previous = cloneSet(set);
    if (previous == nullptr) return 1;
    copySet(target, set);
    bool committed = false;
    const int result =
        finishTaxMove(previous, set, data, prune, clear, sOutgroupDialog, toSet, !toSet, true, &committed);
    if (result != 0 && !committed) copySet(previous, set);
    destroySet(previous);
    return result != 0 ? 1 : 0;
}

// Applies the second list as the set: the equivalent commands (the taxa
// moved in, then those moved out) are echoed and run as typed.  0, or 1
// when the change was not made (the lists then show the set as it was).
int applyTaxStatus(DlgInfo* dialog) {
    DataInfo* data = activeDataInfo();
    DlgList* outside = getDlgList(dialog, 0);
    DlgList* inside = getDlgList(dialog, 1);
    if (outside == nullptr || inside == nullptr) return 1;
    const RBSet* set = statusSet(data);
    RBSet* added = createSet(data->ntax);
    RBSet* removed = createSet(data->ntax);
    RBSet* between = createSet(data->ntax);
    int result = 1;
    if (added != nullptr && removed != nullptr && between != nullptr &&
        setDifference(inside->members, set, added) == 0 &&
        setDifference(set, inside->members, removed) == 0 && setUnion(set, added, between) == 0) {
        const bool anyAdded = !isSetEmpty(added), anyRemoved = !isSetEmpty(removed);
        const bool all = outside->rowCount == 0;
        bool prune = false, clear = false, go = true;
        delRest = DeleteRestoreOptions{};
        const char* options = "";
        if (!sOutgroupDialog && numTreesInMainBuffer(data) > 0) {
            if (anyRemoved) {
                // Restored taxa cost the trees.
                go = userQuery(true,
                               "Trees in memory will be lost if taxa are restored. Do you want to proceed "
                               "anyway?");
                clear = true;
            } else if (anyAdded) {
                go = delTaxTreesDlg(data->ntax - getSetSize(inside->members)) == 0;
                prune = delRest.prune;
                clear = delRest.clearTrees;
            }
            options = clear                       ? " /clear"
                      : prune && delRest.condense ? " /prune condense"
                      : prune                     ? " /prune"
                                                  : "";
        }
        if (go) {
            const char* in = sOutgroupDialog ? "Outgroup" : "Delete";
            const char* out = sOutgroupDialog ? "Ingroup" : "Undelete";
            if (anyAdded) outputTaxCommand(in, added, all, options);
            if (anyRemoved) outputTaxCommand(out, removed, false, anyAdded ? "" : options);
            result = 0;
            if (anyAdded) result = applyTaxStep(data, between, true, prune, clear);
            if (result == 0 && anyRemoved) result = applyTaxStep(data, inside->members, false, false, clear);
        }
    }
    destroySet(added);
    destroySet(removed);
    destroySet(between);
    if (result != 0) resetTaxLists(dialog);
    return result;
}

void enableTaxStatusItems(DlgInfo* dialog) {
    enablePairedListItems(dialog, kTsAllOutside, kTsMoveIn, kTsAllInside, kTsMoveOut);
}

int taxStatusHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    DataInfo* data = activeDataInfo();
    switch (message) {
    case kDlgMsgInit: {
        const uint32_t flags = kDlgListNumbered | kDlgListSortable;
        const RBSet* set = statusSet(data);
        if (createDlgList(dialog, kTsOutside, 0, data->ntax, data->ntax, numberedListCallback, set, nullptr,
                          nullptr, taxRowText, flags | kDlgListComplement) != 0 ||
            createDlgList(dialog, kTsInside, 1, data->ntax, data->ntax, numberedListCallback, set, nullptr,
                          nullptr, taxRowText, flags) != 0)
            return 1;
        if (attachTaxsetMenu(ref, kTsTaxsetsOutside) != 0 || attachTaxsetMenu(ref, kTsTaxsetsInside) != 0)
            return 1;
        dialog->echoFxn = nullptr;
        return 0;
    }
    case kDlgMsgSetControls:
    case kDlgMsgControlChanged:
        enableTaxStatusItems(dialog);
        return 0;
    case kDlgMsgValidate:
        return applyTaxStatus(dialog);
    default:
        return 0;
    }
}

const DlgItemCmd kTaxStatusItems[] = {
    {kTsOutside, handlePairedListClick, 0},
    {kTsInside, handlePairedListClick, 1},
    {kTsMoveIn, handleDlgListMove, 0},
    {kTsMoveOut, handleDlgListMove, 1},
    {kTsAllOutside, handleSelectAllPaired, 0},
    {kTsAllInside, handleSelectAllPaired, 1},
    {kTsTaxsetsOutside, handleTaxsetMenuChoice, 0},
    {kTsTaxsetsInside, handleTaxsetMenuChoice, 1},
};

void defineTaxStatusDialog(const char* name, const char* outside, const char* moveIn, const char* moveOut,
                           const char* inside) {
    using K = HlKind;
    hlDefineDialog(name,
                   {{3, K::StaticText, outside},
                    {4, K::List, nullptr},
                    {5, K::PushButton, "All"},
                    {6, K::Dropdown, "TaxSets"},
                    {7, K::PushButton, moveIn},
                    {8, K::PushButton, moveOut},
                    {9, K::StaticText, inside},
                    {10, K::List, nullptr},
                    {11, K::PushButton, "All"},
                    {12, K::Dropdown, "TaxSets"},
                    {13, K::PushButton, "Help"}},
                   13);
}

// ---- Pairwise Base Differences -------------------------------------------------------------

enum PairDiffItem : int { kPdTaxa = 4, kPdAll = 5, kPdTaxsets = 6, kPdShort = 8, kPdLong = 9 };

// The selection when the dialog opened: the echo names the taxa only when
// they changed, so that the typed command keeps the same selection.
RBSet* sPairDiffBefore = nullptr;

void pairDiffEcho(DlgInfo* dialog) {
    outputCmdWithListPlusParms(dialog, pairDiffTaxonSet(), sPairDiffBefore);
}

// A taxon set chosen from the menu selects its taxa.
int handlePairDiffTaxset(DlgInfo* dialog, int item, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    NexObj* set = nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(ref, item)), getNexObjs()->taxSets);
    setDlgDropdownMenuValue(ref, item, 0);
    const RBSet* members = set != nullptr ? getNexObjSet(set, true) : nullptr;
    DlgList* list = getDlgList(dialog, 0);
    if (members != nullptr && list != nullptr) setListSelectionFromSet(list, members, false);
    return 0;
}

int pairDiffsDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    DataInfo* data = activeDataInfo();
    switch (message) {
    case kDlgMsgInit: {
        RBSet* selection = pairDiffTaxonSet();
        sPairDiffBefore = cloneSet(selection);
        if (sPairDiffBefore == nullptr) return 1;
        // Deleted taxa take part in no pair, so they are not offered.
        if (createDlgList(dialog, kPdTaxa, 0, data->ntax, data->ntax, numberedListCallback, nullptr,
                          data->deletedTaxa, selection, taxRowText,
                          kDlgListNumbered | kDlgListSortable) != 0 ||
            attachTaxsetMenu(ref, kPdTaxsets) != 0)
            return 1;
        dialog->echoFxn = pairDiffEcho;
        return 0;
    }
    case kDlgMsgSetControls:
        checkDlgItem(ref, kPdShort, pairDiff.shortFmt);
        checkDlgItem(ref, kPdLong, pairDiff.longFmt);
        break;
    case kDlgMsgControlChanged:
        pairDiff.shortFmt = isDlgItemChecked(ref, kPdShort);
        pairDiff.longFmt = isDlgItemChecked(ref, kPdLong);
        break;
    case kDlgMsgOK: {
        DlgList* list = getDlgList(dialog, 0);
        return list == nullptr || makeSetFromDlgList(list, pairDiffTaxonSet(), true) != 0 ? 1 : 0;
    }
    case kDlgMsgCleanUp:
        sPairDiffBefore = destroySet(sPairDiffBefore);
        return 0;
    default:
        return 0;
    }
    // A pair needs two taxa.
    DlgList* list = getDlgList(dialog, 0);
    if (list != nullptr) updateSelectionFlags(list);
    enableDlgItem(ref, kDlgItemOK, list != nullptr && multipleRowsSelected(list));
    enableDlgItem(ref, kPdAll, list != nullptr && !list->allSelected);
    return 0;
}

const DlgItemCmd kPairDiffItems[] = {
    {kPdTaxa, nullptr, 0},
    {kPdAll, handleSelectAllButton, 0},
    {kPdTaxsets, handlePairDiffTaxset, 0},
    {kPdShort, nullptr, 0},
    {kPdLong, nullptr, 0},
};

} // namespace

int taxStatusDlg(int mode) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || data->ntax == 0 || data->deletedTaxa == nullptr) {
        reportMissingDataBlocks(mode != 0 ? "Outgroup" : "Delete", kCmdNeedsTaxa);
        return 1;
    }
    sOutgroupDialog = mode != 0;
    const DlgHelpInfo help = setDlgHelpInfo(sOutgroupDialog ? "DefineOutgroup" : "DeleteTaxa", 13);
    return myModalDialog(sOutgroupDialog ? "DefineOutgroup" : "DeleteTaxa",
                         sOutgroupDialog ? "Outgroup" : "Delete", taxStatusHandler, kTaxStatusItems,
                         sizeof kTaxStatusItems / sizeof kTaxStatusItems[0], -1, 2, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

int pairDiffsDlg() {
    if (pairDiffTaxonSet() == nullptr) return 1;
    const DlgHelpInfo help = setDlgHelpInfo("PairDiffs", 10);
    return myModalDialog("PairDiffs", "PairDiff", pairDiffsDlgHandler, kPairDiffItems,
                         sizeof kPairDiffItems / sizeof kPairDiffItems[0], kListPairDiff, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

void defineTaxonDialogs() {
    using K = HlKind;
    defineTaxStatusDialog("DeleteTaxa", "Included taxa:", "Delete -->", "<-- Restore", "Deleted taxa:");
    defineTaxStatusDialog("DefineOutgroup", "Ingroup taxa:", "Outgroup -->", "<-- Ingroup", "Outgroup taxa:");
    hlDefineDialog("DelTaxTreeWng",
                   {{3, K::RadioButton, "Clear trees from memory"},
                    {4, K::RadioButton, "Prune deleted taxa from trees"},
                    {5, K::RadioGroup, nullptr},
                    {6, K::CheckBox, "Condense trees that become identical after pruning"},
                    {7, K::PushButton, "Help"}},
                   7);
    hlDefineDialog("PairDiffs",
                   {{3, K::StaticText, "Select taxa:"},
                    {4, K::List, nullptr},
                    {5, K::PushButton, "All"},
                    {6, K::Dropdown, "TaxSets"},
                    {7, K::StaticText, "Output"},
                    {8, K::CheckBox, "\"Short\" format"},
                    {9, K::CheckBox, "\"Long\" format"},
                    {10, K::PushButton, "Help"}},
                   10);
}
