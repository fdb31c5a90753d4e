// The dialogs of the character commands: Set Character Types and Set
// Character Weights (a list of the characters with each one's type or
// weight, changed in place as the user applies them), Include/Exclude
// Characters (two paired lists), Choose Assumption Sets (the type, weight
// and exclusion sets and the ancestral states in force), Reweight
// Characters (weights from the fit of each character on the trees in
// memory), Show Character Status (brief or full, excluded characters
// shown or hidden) and Show Reconstructions (the characters and trees of
// the state plots and the kind of plot).  The list dialogs name the characters in their echo by
// the character sets the user picked from their CharSets menus when those
// sets make up the characters exactly.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/user_types.h"
#include "src/common/reports/descriptive_output.h"
#include "src/common/trees/tree_buffer.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/int_set.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/menus.h"
#include "zek/gui/platform_files.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/aux_output.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// ---- character lists and the character sets picked for them -----------------------------------

// The row text of a character: its label.
void charRowText(uint32_t index, char* buffer, int size) {
    std::snprintf(buffer, size_t(size), "%s", getCharLabel(activeDataInfo(), int(index)));
}

// The character sets picked from a CharSets menu while a dialog is open, in
// the order picked, each marked when the echo names it.
struct PickedSet {
    NexObj* set;
    bool marked;
};
std::vector<PickedSet> sPicked;

// A CharSets menu row of a character partition's subset has the value
// kPtnSubsetMenuBase * (p + 1) + s + 1 (partition p, subset s, from 0).
constexpr int kPtnSubsetMenuBase = 256;

// The CharSets menu of a drop-down: every character set by name (an empty
// one disabled unless it is computed when used), then a submenu per
// character partition listing its subsets (at most 255).  0, or 1 when the
// menu cannot be made or attached.  The submenus go with their menu.
int attachCharsetMenu(DialogRef ref, int item) {
    NexusObjects* r = getNexObjs();
    std::vector<const char*> names;
    for (const NexObj* o = r->charSets; o != nullptr; o = o->next)
        names.push_back(getNexObjName(o));
    MenuRef menu = createDlgMenuFromStringArray(names.data(), int(names.size()));
    if (menu == nullptr) return 1;
    int row = 1;
    for (NexObj* o = r->charSets; o != nullptr; o = o->next, ++row) {
        const RBSet* members = o->builder == nullptr ? getNexObjSet(o, false) : nullptr;
        if (o->builder == nullptr && (members == nullptr || isSetEmpty(members)))
            enableMenuRow(menu, row, false);
    }
    int number = 1;
    for (const NexObj* p = r->charPartitions; p != nullptr && number < kPtnSubsetMenuBase;
         p = p->next, ++number) {
        const SetPtn* ptn = getNexPtn(p);
        const uint32_t n = std::min(numPtnSubsets(ptn), uint32_t(kPtnSubsetMenuBase - 1));
        std::vector<std::string> subsets;
        for (uint32_t k = 0; k < n; ++k)
            subsets.emplace_back(getPtnSubsetName(ptn, k));
        std::vector<const char*> texts;
        for (const std::string& t : subsets)
            texts.push_back(t.c_str());
        MenuRef sub = createMenuFromStringArray(texts.data(), int(texts.size()), kPtnSubsetMenuBase + number);
        if (sub != nullptr) addSubmenuToMenu(menu, sub, getNexObjName(p));
    }
    if (attachDlgDropdownMenu(ref, item, menu) != 0) return 1;
    setDlgDropdownMenuValue(ref, item, 0);
    return 0;
}

// The parameter of a CharSets menu whose list is one of a pair (lists 0
// and 1 hold the two sides of one choice).
constexpr intptr_t kPairedCharList = 0x100;

// The item command of a CharSets menu (the parameter is the list index,
// with kPairedCharList for a pair): selects the set's characters in that
// list, clears the selection of the other list of a pair, and remembers the
// set for the echo.
int handleCharsetMenuChoice(DlgInfo* dialog, int item, intptr_t parameter) {
    DialogRef ref = getDlgRef(dialog);
    NexusObjects* r = getNexObjs();
    const int value = getDlgDropdownMenuValue(ref, item);
    setDlgDropdownMenuValue(ref, item, 0);
    NexObj* set = nullptr;
    RBSet* subset = nullptr; // a partition's subset, made for the choice
    if (value >= kPtnSubsetMenuBase) {
        NexObj* ptn = nexObjNumToRef(uint32_t(value / kPtnSubsetMenuBase), r->charPartitions);
        const int s = value % kPtnSubsetMenuBase - 1;
        if (ptn == nullptr || s < 0 || uint32_t(s) >= numNexObjSubsets(ptn)) return 0;
        subset = createSetFromPtnListSubset(getNexPtnList(ptn), uint32_t(s), activeDataInfo()->nchar);
    } else {
        set = nexObjNumToRef(uint32_t(value), r->charSets);
    }
    const RBSet* members = subset != nullptr ? subset : set != nullptr ? getNexObjSet(set, true) : nullptr;
    if (members == nullptr) return 0;
    const uint32_t listIndex = uint32_t(parameter & 0xff);
    setListSelectionFromSet(getDlgList(dialog, listIndex), members, false);
    if (DlgList* other = getDlgList(dialog, listIndex ^ 1u);
        other != nullptr && (parameter & kPairedCharList))
        setListSelectionFromSet(other, nullptr, false);
    destroySet(subset);
    // The echo names character sets; a subset's characters are written out.
    if (set == nullptr) return 0;
    bool known = false;
    for (const PickedSet& p : sPicked)
        known = known || p.set == set;
    if (!known) sPicked.push_back({set, false});
    return 0;
}

// Completes accumulated (a subset of target) with picked sets after from,
// marking those taken: true when their union is target.
bool recAugmentSet(size_t from, const RBSet* accumulated, const RBSet* target) {
    for (size_t f = from + 1; f < sPicked.size(); ++f) {
        const RBSet* members = getNexObjSet(sPicked[f].set, true);
        RBSet* joined = createSet(getSetMaxSize(target));
        if (members == nullptr || joined == nullptr || setUnion(accumulated, members, joined) != 0) {
            destroySet(joined);
            continue;
        }
        sPicked[f].marked = true;
        const int subset = isSubsetOfSet(joined, target);
        const bool done = subset == -1 || (subset == 1 && recAugmentSet(f, joined, target));
        destroySet(joined);
        if (done) return true;
        sPicked[f].marked = false;
    }
    return false;
}

// True when picked sets make up target exactly; those are left marked.
bool findCorrespondingCharsets(const RBSet* target) {
    for (PickedSet& p : sPicked)
        p.marked = false;
    for (PickedSet& p : sPicked) {
        const RBSet* members = getNexObjSet(p.set, true);
        if (members != nullptr && areSetsEqual(members, target)) {
            p.marked = true;
            return true;
        }
    }
    for (size_t e = 0; e < sPicked.size(); ++e) {
        const RBSet* members = getNexObjSet(sPicked[e].set, true);
        if (members == nullptr || isSubsetOfSet(members, target) == 0) continue;
        sPicked[e].marked = true;
        if (recAugmentSet(e, members, target)) return true;
        sPicked[e].marked = false;
    }
    return false;
}

// " name name ...": the marked sets, each made safe for NEXUS.
void outputMarkedCharsets() {
    for (const PickedSet& p : sPicked) {
        if (!p.marked) continue;
        char safe[2 * 64 + 3];
        myprintf(" %s", nexusizeString(getNexObjName(p.set), safe, sizeof safe));
    }
}

// ---- Include/Exclude Characters ----------------------------------------------------------------

enum IncludeExcludeItem : int {
    kIeIncluded = 4,
    kIeAllIncluded = 5,
    kIeCharsetsIncluded = 6,
    kIeExclude = 7,
    kIeInclude = 8,
    kIeExcluded = 10,
    kIeAllExcluded = 11,
    kIeCharsetsExcluded = 12,
    kIeExsets = 13,
};

// The excluded characters when the dialog opened.
RBSet* sExcludedBefore = nullptr;

int attachExsetMenu(DialogRef ref) {
    std::vector<const char*> names;
    NexusObjects* r = getNexObjs();
    for (const NexObj* o = r->exSets; o != nullptr; o = o->next)
        names.push_back(o == &r->allIncl   ? "All included"
                        : o == &r->infOnly ? "Informative only"
                                           : getNexObjName(o));
    return attachNamesDropdown(ref, kIeExsets, names,
                               r->curExset != nullptr ? int(nexObjRefToNum(r->curExset, r->exSets)) : 0);
}

// A move by hand leaves no exclusion set current.
int handleExcludeListClick(DlgInfo* dialog, int item, intptr_t listIndex) {
    DlgList* list = getDlgList(dialog, uint32_t(listIndex));
    const bool moved = list != nullptr && list->doubleClicked;
    handlePairedListClick(dialog, item, listIndex);
    if (moved) setDlgDropdownMenuValue(getDlgRef(dialog), kIeExsets, 0);
    return 0;
}

int handleExcludeInclude(DlgInfo* dialog, int item, intptr_t listIndex) {
    handleDlgListMove(dialog, item, listIndex);
    setDlgDropdownMenuValue(getDlgRef(dialog), kIeExsets, 0);
    return 0;
}

// An exclusion set chosen: the lists show exactly its characters excluded.
int handleExsetsMenuChoice(DlgInfo* dialog, int item, intptr_t) {
    NexusObjects* r = getNexObjs();
    NexObj* exset = nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(getDlgRef(dialog), item)), r->exSets);
    if (exset == nullptr || exset == r->curExset) return 0;
    r->curExset = exset;
    DataInfo* data = activeDataInfo();
    RBSet* chosen = createSet(data->nchar);
    if (chosen == nullptr) return 0;
    if (exset == &r->infOnly) {
        if (const RBSet* uninf = getNexObjSet(&r->uninf, true)) copySet(uninf, chosen);
    } else if (exset != &r->allIncl) {
        if (const RBSet* members = getNexObjSet(exset, true)) copySet(members, chosen);
    }
    DlgList* included = getDlgList(dialog, 0);
    DlgList* excluded = getDlgList(dialog, 1);
    setListSelectionFromSet(included, chosen, false);
    setListSelectionFromSet(excluded, nullptr, false);
    handleDlgListMove(dialog, kIeExclude, 0);
    setListSelectionFromSet(excluded, chosen, true);
    handleDlgListMove(dialog, kIeInclude, 1);
    destroySet(chosen);
    return 0;
}

// Writes "command" and the characters of set: the picked sets that make it
// up, or the characters in range notation.
void outputCharsCommand(const char* command, const RBSet* set, bool byName, const char* tail) {
    startMenuCmdEquiv(command);
    if (byName)
        outputMarkedCharsets();
    else if (set != nullptr) {
        myputs(" ");
        outputSetMembers(set, nullptr, -1, nullptr, nullptr, nullptr, 0, 1);
    }
    myputs(tail);
    finishMenuCmdEquiv();
}

// The shortest of the equivalent commands: all, the picked sets that make
// up what moved, those that make up the whole excluded (or included) set
// with "/only", or the characters that moved each way.
void outputExcludeCommand(DlgInfo* dialog) {
    DlgList* excluded = getDlgList(dialog, 1);
    DlgList* included = getDlgList(dialog, 0);
    if (excluded == nullptr || included == nullptr) return;
    const RBSet* before = excluded->initialMembers;
    const RBSet* now = excluded->members;
    const uint32_t n = getSetMaxSize(now);
    RBSet* added = createSet(n);
    RBSet* removed = createSet(n);
    RBSet* kept = createSet(n);
    if (added != nullptr && removed != nullptr && kept != nullptr && setDifference(now, before, added) == 0 &&
        setDifference(before, now, removed) == 0 && setComplement(now, kept) == 0) {
        const bool anyAdded = !isSetEmpty(added), anyRemoved = !isSetEmpty(removed);
        bool done = !anyAdded && !anyRemoved;
        if (!done && anyAdded && !anyRemoved) {
            if (included->rowCount == 0) {
                outputCharsCommand("Exclude", nullptr, false, " all");
                done = true;
            } else if (findCorrespondingCharsets(added)) {
                outputCharsCommand("Exclude", nullptr, true, "");
                done = true;
            }
        } else if (!done && anyRemoved && !anyAdded) {
            if (excluded->rowCount == 0) {
                outputCharsCommand("Include", nullptr, false, " all");
                done = true;
            } else if (findCorrespondingCharsets(removed)) {
                outputCharsCommand("Include", nullptr, true, "");
                done = true;
            }
        }
        if (!done) {
            if (findCorrespondingCharsets(now)) {
                outputCharsCommand("Exclude", nullptr, true, " /only");
            } else if (findCorrespondingCharsets(kept)) {
                outputCharsCommand("Include", nullptr, true, " /only");
            } else {
                if (anyAdded) outputCharsCommand("Exclude", added, false, "");
                if (anyRemoved) outputCharsCommand("Include", removed, false, "");
            }
        }
    }
    destroySet(added);
    destroySet(removed);
    destroySet(kept);
}

void enableIncludeExcludeItems(DlgInfo* dialog) {
    enablePairedListItems(dialog, kIeAllIncluded, kIeExclude, kIeAllExcluded, kIeInclude);
}

int includeExcludeHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    DataInfo* data = activeDataInfo();
    switch (message) {
    case kDlgMsgInit: {
        sPicked.clear();
        sExcludedBefore = cloneSet(data->excludedChars);
        if (sExcludedBefore == nullptr) return 1;
        const uint32_t flags = kDlgListNumbered | kDlgListSortable;
        if (createDlgList(dialog, kIeIncluded, 0, data->nchar, data->nchar, numberedListCallback,
                          data->excludedChars, data->eliminatedChars, nullptr, charRowText,
                          flags | kDlgListComplement) != 0 ||
            createDlgList(dialog, kIeExcluded, 1, data->nchar, data->nchar, numberedListCallback,
                          data->excludedChars, data->eliminatedChars, nullptr, charRowText, flags) != 0)
            return 1;
        if (attachCharsetMenu(ref, kIeCharsetsIncluded) != 0 ||
            attachCharsetMenu(ref, kIeCharsetsExcluded) != 0 || attachExsetMenu(ref) != 0)
            return 1;
        dialog->echoFxn = outputExcludeCommand;
        return 0;
    }
    case kDlgMsgSetControls:
    case kDlgMsgControlChanged:
        enableIncludeExcludeItems(dialog);
        return 0;
    case kDlgMsgOK: {
        DlgList* excluded = getDlgList(dialog, 1);
        if (excluded == nullptr) return 1;
        RBSet* now = cloneSet(excluded->members);
        if (now == nullptr) return 1;
        if (data->eliminatedChars != nullptr) setUnion(now, data->eliminatedChars, now);
        for (uint32_t c = 0; c < data->nchar; ++c)
            data->charFlags[c] = isItemInSet(now, c) ? data->charFlags[c] | kCharExcluded
                                                     : data->charFlags[c] & ~uint32_t(kCharExcluded);
        copySet(now, data->excludedChars);
        destroySet(now);
        return 0;
    }
    case kDlgMsgCleanUp:
        sPicked.clear();
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kIncludeExcludeItems[] = {
    {kIeIncluded, handleExcludeListClick, 0},
    {kIeExcluded, handleExcludeListClick, 1},
    {kIeExclude, handleExcludeInclude, 0},
    {kIeInclude, handleExcludeInclude, 1},
    {kIeAllIncluded, handleSelectAllPaired, 0},
    {kIeAllExcluded, handleSelectAllPaired, 1},
    {kIeCharsetsIncluded, handleCharsetMenuChoice, 0 | kPairedCharList},
    {kIeCharsetsExcluded, handleCharsetMenuChoice, 1 | kPairedCharList},
    {kIeExsets, handleExsetsMenuChoice, 0},
};

// ---- Reweight ----------------------------------------------------------------------------------

enum ReweightItem : int {
    kRwDefaults = 3,
    kRwIndex = 8,
    kRwMinLength = 9,
    kRwFit = 13,
    kRwBaseWt = 16,
    kRwTruncate = 18,
};

int reweightHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kRwIndex, 5, 6, 7, 0);
        initDlgRadioButtonGroup(ref, false, kRwFit, 10, 11, 12, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kRwIndex, rewt.index);
        setDlgRadioGroupValue(ref, kRwFit, rewt.fit);
        checkDlgItem(ref, kRwMinLength, rewt.minForFit == kRewtMinLength);
        checkDlgItem(ref, kRwTruncate, rewt.truncate);
        setDlgDouble(dialog, kRwBaseWt, rewt.baseWt, 16);
        selectDlgTextItem(ref, kRwBaseWt);
        break;
    case kDlgMsgControlChanged: {
        rewt.index = getDlgRadioGroupValue(ref, kRwIndex);
        rewt.fit = getDlgRadioGroupValue(ref, kRwFit);
        rewt.minForFit = isDlgItemChecked(ref, kRwMinLength) ? kRewtMinLength : kRewtMinRange;
        rewt.truncate = isDlgItemChecked(ref, kRwTruncate);
        double base = 0;
        if (realDlgField(dialog, kRwBaseWt, &base)) rewt.baseWt = base;
        break;
    }
    case kDlgMsgValidate: {
        // Weights are whole numbers scaled by the base weight.
        double base = 0;
        if (!realDlgField(dialog, kRwBaseWt, &base) || base <= 0 || base != std::floor(base)) {
            showErrorMsg(433, "Base weight must be an integer value.");
            return refuseDlgField(dialog, -1, kRwBaseWt);
        }
        rewt.baseWt = base;
        return 0;
    }
    default:
        return 0;
    }
    // Rounding or truncating matters only for weights other than fractions
    // of 1.
    enableDlgItem(ref, kRwTruncate, rewt.baseWt != 1.0);
    return 0;
}

const DlgItemCmd kReweightItems[] = {
    {kRwDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Character reweighting")},
    {kRwIndex, nullptr, 0},
    {kRwMinLength, nullptr, 0},
    {kRwFit, nullptr, 0},
    {kRwBaseWt, nullptr, 0},
    {kRwTruncate, nullptr, 0},
};

// ---- Show Character Status ---------------------------------------------------------------------

enum CStatusItem : int { kCsFull = 5, kCsExcluded = 9, kCsExcludedBox = 10 };

int cstatusHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kCsFull, 3, 4, 0);
        initDlgRadioButtonGroup(ref, false, kCsExcluded, 7, 8, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kCsFull, cstOpt.full ? 1 : 0);
        setDlgRadioGroupValue(ref, kCsExcluded, cstOpt.excluded != 0 ? 1 : 0);
        break;
    case kDlgMsgControlChanged:
        cstOpt.full = getDlgRadioGroupValue(ref, kCsFull) != 0;
        cstOpt.excluded = getDlgRadioGroupValue(ref, kCsExcluded) != 0 ? 1 : 0;
        break;
    default:
        return 0;
    }
    // Excluded characters are listed only in the full details.
    const bool some = !allCharsIncluded() && cstOpt.full;
    enableDlgItemList(dialog, some, kCsExcludedBox, kCsExcluded, 7, 8, 0);
    return 0;
}

const DlgItemCmd kCStatusItems[] = {
    {kCsFull, nullptr, 0},
    {kCsExcluded, nullptr, 0},
};

// ---- Show Taxon Status ---------------------------------------------------------------------------

enum TStatusItem : int { kTsFull = 5, kTsDeleted = 9, kTsDeletedBox = 10 };

int tstatusHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kTsFull, 3, 4, 0);
        initDlgRadioButtonGroup(ref, false, kTsDeleted, 7, 8, 0);
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kTsFull, fullTstatus ? 1 : 0);
        setDlgRadioGroupValue(ref, kTsDeleted, tstatusHideDel != 0 ? 1 : 0);
        break;
    case kDlgMsgControlChanged:
        fullTstatus = getDlgRadioGroupValue(ref, kTsFull) != 0;
        tstatusHideDel = getDlgRadioGroupValue(ref, kTsDeleted) != 0 ? 1 : 0;
        break;
    default:
        return 0;
    }
    // Deleted taxa are hidden or shown only in the table of the full details.
    const DataInfo* data = activeDataInfo();
    const bool some = data != nullptr && data->nActive < data->ntax && fullTstatus;
    enableDlgItemList(dialog, some, kTsDeletedBox, kTsDeleted, 7, 8, 0);
    return 0;
}

const DlgItemCmd kTStatusItems[] = {
    {kTsFull, nullptr, 0},
    {kTsDeleted, nullptr, 0},
};

// ---- Set Character Types and Set Character Weights ---------------------------------------------

// The list of characters with a third column showing what the dialog sets
// (each character's type or weight).
const char* (*sColumnText)(uint32_t c) = nullptr;

int charValueListCallback(ControlRef control, uint32_t itemNumber, int column, char* cell, int cellSize) {
    if (column != 2) return numberedListCallback(control, itemNumber, column, cell, cellSize);
    if (cellSize <= 0 || sColumnText == nullptr || itemNumber == 0) return 1;
    const char* text = sColumnText(itemNumber - 1);
    std::snprintf(cell, size_t(cellSize), "%s", text != nullptr ? text : "");
    return 0;
}

const char* charTypeStringCallback(uint32_t c) {
    return getCharTypeString(activeDataInfo(), c);
}

const char* getCharWtString(uint32_t c) {
    static char buffer[32];
    const CharWeight& w = activeDataInfo()->weights[c];
    return formatCharWt(w.wt, w.decimals, buffer, sizeof buffer);
}

// The characters list of both dialogs: every character but the eliminated
// ones, numbered and sortable.
int createDlgCharList(DlgInfo* dialog, int item) {
    const DataInfo* data = activeDataInfo();
    return createDlgList(dialog, item, 0, data->nchar, data->nchar, charValueListCallback, nullptr,
                         data->eliminatedChars, nullptr, charRowText, kDlgListNumbered | kDlgListSortable);
}

// The characters of the list's selected rows (null when memory runs out).
RBSet* selectedChars(DlgInfo* dialog) {
    DlgList* list = getDlgList(dialog, 0);
    RBSet* set = createSet(activeDataInfo()->nchar);
    if (set != nullptr && (list == nullptr || makeSetFromDlgList(list, set, true) != 0))
        set = destroySet(set);
    return set;
}

void redrawCharList(DlgInfo* dialog) {
    if (DlgList* list = getDlgList(dialog, 0)) forceDlgListUpdate(list);
}

// Writes one group of an echo: "command" before the first, else ",", then
// " label:" and the characters, by the picked sets that make them up or in
// range notation.
void outputCharGroup(const char* command, bool first, const char* label, const RBSet* group) {
    if (first)
        startMenuCmdEquiv(command);
    else
        myputs(",");
    myprintf(" %s:", label);
    if (findCorrespondingCharsets(group)) {
        outputMarkedCharsets();
    } else {
        myputs(" ");
        outputSetMembers(group, nullptr, int32_t(activeDataInfo()->nchar), nullptr, nullptr, nullptr, 0, 1);
    }
}

// Echoes the changes since the last echo as groups of characters given the
// same value: sameChange(data, a, b) tells whether b changed as a did;
// changed(data, c) whether c differs from its saved value; label(data, c)
// names c's value; settle(data, c) makes the saved value current.
struct ChangeEcho {
    const char* command;
    bool (*changed)(const DataInfo* data, uint32_t c);
    bool (*same)(const DataInfo* data, uint32_t a, uint32_t b);
    const char* (*label)(const DataInfo* data, uint32_t c, char* buffer, size_t size);
    void (*settle)(DataInfo* data, uint32_t c);
};

void outputChangeGroups(const ChangeEcho& echo) {
    DataInfo* data = activeDataInfo();
    RBSet* group = createSet(data->nchar);
    if (group == nullptr) return;
    std::vector<bool> echoed(data->nchar, false);
    bool any = false;
    for (uint32_t c = 0; c < data->nchar; ++c) {
        if (echoed[c] || !echo.changed(data, c)) continue;
        clearSet(group);
        for (uint32_t d = c; d < data->nchar; ++d)
            if (!echoed[d] && echo.changed(data, d) && echo.same(data, c, d)) {
                addItemToSet(group, d);
                echoed[d] = true;
            }
        char label[64];
        outputCharGroup(echo.command, !any, echo.label(data, c, label, sizeof label), group);
        any = true;
        SetIter it;
        for (int32_t d = setIterFirst(group, &it); d >= 0; d = setIterNext(&it))
            echo.settle(data, uint32_t(d));
    }
    if (any) finishMenuCmdEquiv();
    destroySet(group);
}

const UserType* userTypeOf(const DataInfo* data, uint32_t c) {
    return data->userTypes != nullptr ? data->userTypes[c] : nullptr;
}
const UserType* savedUserTypeOf(const DataInfo* data, uint32_t c) {
    return data->savedUserTypes != nullptr ? data->savedUserTypes[c] : nullptr;
}

const ChangeEcho kCTypeEcho = {
    "CType",
    [](const DataInfo* data, uint32_t c) {
        return (data->charFlags[c] & kCharTypeMask) != (data->savedTypes[c] & kCharTypeMask) ||
               (data->userTypes != nullptr && userTypeOf(data, c) != savedUserTypeOf(data, c));
    },
    [](const DataInfo* data, uint32_t a, uint32_t b) {
        return (data->charFlags[a] & kCharTypeMask) == (data->charFlags[b] & kCharTypeMask) &&
               userTypeOf(data, a) == userTypeOf(data, b);
    },
    [](const DataInfo* data, uint32_t c, char* buffer, size_t size) -> const char* {
        // Irreversible and Dollo types by the names CType reads, whether or
        // not an ancestor is in force (the list shows "(Up)" then).
        const uint32_t flags = data->charFlags[c];
        if ((flags & kCharBasicTypeMask) == kCharDollo || (flags & kCharBasicTypeMask) == kCharIrreversible) {
            std::snprintf(buffer, size, "%s.%s", (flags & kCharDollo) != 0 ? "Dollo" : "Irrev",
                          (flags & kCharDown) != 0 ? "Dn" : "Up");
            return buffer;
        }
        const char* name = getCharTypeString(data, c);
        std::snprintf(buffer, size, "%s", name != nullptr ? name : "");
        return buffer;
    },
    [](DataInfo* data, uint32_t c) {
        data->savedTypes[c] = data->charFlags[c] & kCharTypeMask;
        if (data->savedUserTypes != nullptr) data->savedUserTypes[c] = data->userTypes[c];
    },
};

const ChangeEcho kWeightsEcho = {
    "Weights",
    [](const DataInfo* data, uint32_t c) { return data->weights[c].wt != data->savedWts[c].wt; },
    [](const DataInfo* data, uint32_t a, uint32_t b) { return data->weights[a].wt == data->weights[b].wt; },
    [](const DataInfo* data, uint32_t c, char* buffer, size_t size) -> const char* {
        return formatCharWt(data->weights[c].wt, data->weights[c].decimals, buffer, size);
    },
    [](DataInfo* data, uint32_t c) { data->savedWts[c] = data->weights[c]; },
};

void outputCtypeCommand(DlgInfo*) {
    if (activeDataInfo()->savedTypes != nullptr) outputChangeGroups(kCTypeEcho);
}

void outputWtsCommand(DlgInfo*) {
    if (activeDataInfo()->savedWts != nullptr) outputChangeGroups(kWeightsEcho);
}

// The type sets by the names the menu shows.
int attachTypesetMenu(DialogRef ref, int item) {
    NexusObjects* r = getNexObjs();
    std::vector<const char*> names;
    for (const NexObj* o = r->typeSets; o != nullptr; o = o->next)
        names.push_back(o == &r->allUnord ? "All unordered"
                        : o == &r->allOrd ? "All ordered"
                                          : getNexObjName(o));
    return attachNamesDropdown(
        ref, item, names, r->curTypeset != nullptr ? int(nexObjRefToNum(r->curTypeset, r->typeSets)) : 0);
}

int attachWtsetMenu(DialogRef ref, int item) {
    NexusObjects* r = getNexObjs();
    std::vector<const char*> names;
    for (const NexObj* o = r->wtSets; o != nullptr; o = o->next)
        names.push_back(o == &r->equalWts ? "Equal weights" : getNexObjName(o));
    return attachNamesDropdown(ref, item, names,
                               r->curWtset != nullptr ? int(nexObjRefToNum(r->curWtset, r->wtSets)) : 0);
}

enum CharTypesItem : int {
    kCtAll = 4,
    kCtCharsets = 5,
    kCtTypesets = 6,
    kCtList = 7,
    kCtOrdered = 8,
    kCtUnordered = 9,
    kCtUserTypes = 10,
    kCtDollo = 11,
    kCtIrrev = 12,
};

bool haveUserTypes() {
    return activeDataInfo()->userTypeList != nullptr;
}

// Gives every selected character the type code (with its user type); stops
// at the first character that cannot take it, which the type routine
// reports.  The list no longer shows a type set.
int applyCharType(DlgInfo* dialog, int32_t code, UserType* userType) {
    DataInfo* data = activeDataInfo();
    enableDlgItem(getDlgRef(dialog), kDlgItemOK, true);
    RBSet* chosen = selectedChars(dialog);
    if (chosen == nullptr) return 1;
    int result = 0;
    SetIter it;
    for (int32_t c = setIterFirst(chosen, &it); c >= 0 && result == 0; c = setIterNext(&it))
        result = set1CharType(c, code, userType, data, nullptr);
    destroySet(chosen);
    getNexObjs()->curTypeset = nullptr;
    setDlgDropdownMenuValue(getDlgRef(dialog), kCtTypesets, 0);
    redrawCharList(dialog);
    return result;
}

int handleTypeButton(DlgInfo* dialog, int, intptr_t code) {
    return applyCharType(dialog, int32_t(code), nullptr);
}

// The user-type menu (code 0) applies the chosen user type, as the typed
// command resolves its name; the
// Dollo and Irrev menus apply their code, reversed for their second row.
int handleTypeMenu(DlgInfo* dialog, int item, intptr_t code) {
    const int v = getDlgDropdownMenuValue(getDlgRef(dialog), item);
    setDlgDropdownMenuValue(getDlgRef(dialog), item, 0);
    if (code != 0) return applyCharType(dialog, int32_t(code) | (v == 2 ? kCharDown : 0), nullptr);
    UserType* type = activeDataInfo()->userTypeList;
    for (int k = 2; k <= v && type != nullptr && type->next != nullptr; ++k)
        type = type->next;
    if (type == nullptr) return 0;
    return applyCharType(
        dialog, type->root != nullptr ? int32_t(kCharOrdered | kCharStateTree) : int32_t(kCharStepMatrix),
        type);
}

int handleTypesetMenuChoice(DlgInfo* dialog, int item, intptr_t) {
    NexusObjects* r = getNexObjs();
    NexObj* typeset = nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(getDlgRef(dialog), item)), r->typeSets);
    if (typeset == nullptr || typeset == r->curTypeset) return 0;
    applyTypeset(typeset, activeDataInfo(), false);
    redrawCharList(dialog);
    enableDlgItem(getDlgRef(dialog), kDlgItemOK, true);
    return 0;
}

int charTypesHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    DataInfo* data = activeDataInfo();
    switch (message) {
    case kDlgMsgInit: {
        sPicked.clear();
        sColumnText = charTypeStringCallback;
        if (createDlgCharList(dialog, kCtList) != 0 || saveCharTypes(data) != 0) return 1;
        std::vector<const char*> userTypes;
        for (const UserType* t = data->userTypeList; t != nullptr; t = t->next)
            userTypes.push_back(t->name);
        if (attachCharsetMenu(ref, kCtCharsets) != 0 || attachTypesetMenu(ref, kCtTypesets) != 0 ||
            attachNamesDropdown(ref, kCtUserTypes, userTypes) != 0 ||
            attachNamesDropdown(ref, kCtIrrev, {"Up (Normal)", "Dn (Reversed)"}) != 0 ||
            attachNamesDropdown(ref, kCtDollo, {"Up (Normal)", "Dn (Reversed)"}) != 0)
            return 1;
        enableDlgItem(ref, kDlgItemOK, false);
        dialog->echoFxn = outputCtypeCommand;
        return 0;
    }
    case kDlgMsgSetControls:
    case kDlgMsgControlChanged: {
        DlgList* list = getDlgList(dialog, 0);
        if (list == nullptr) return 0;
        updateSelectionFlags(list);
        enableDlgItem(ref, kCtAll, list->rowCount > 0 && !list->allSelected);
        enableDlgItemList(dialog, list->anySelected, kCtOrdered, kCtUnordered, kCtIrrev, kCtDollo, 0);
        enableDlgItem(ref, kCtUserTypes, list->anySelected && haveUserTypes());
        return 0;
    }
    case kDlgMsgValidate:
        // Done only after a change.
        return isDlgItemEnabled(ref, kDlgItemOK) ? 0 : 1;
    case kDlgMsgOK:
        showCStatusSummary(2, data, myprintf);
        return 0;
    case kDlgMsgCancel:
        restoreCharTypes(data, false);
        return 0;
    case kDlgMsgCleanUp:
        sPicked.clear();
        deallocSaveTypes(data);
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kCharTypesItems[] = {
    {kCtAll, handleSelectAllButton, 0},
    {kCtCharsets, handleCharsetMenuChoice, 0},
    {kCtTypesets, handleTypesetMenuChoice, 0},
    {kCtList, nullptr, 0},
    {kCtOrdered, handleTypeButton, kCharOrdered},
    {kCtUnordered, handleTypeButton, kCharUnordered},
    {kCtUserTypes, handleTypeMenu, 0},
    {kCtDollo, handleTypeMenu, kCharDollo},
    {kCtIrrev, handleTypeMenu, kCharIrreversible},
};

enum CharWtsItem : int {
    kCwApply = 3,
    kCwAll = 5,
    kCwCharsets = 6,
    kCwWtsets = 7,
    kCwList = 8,
    kCwWeight = 9,
    kCwBaseWt = 13,
    kCwMode = 15,
};

// The weighting mode shown (0 assign a weight, 1 scale for equal character
// weighting) and the last weight typed (-1 after a reset).
int sScaleWts = 0;
double sPrevWtValue = -1.0;
// The base weight when the dialog opened, for Cancel.
double sBaseWtBefore = 1.0;

int handleWtValue(DlgInfo* dialog, int item, intptr_t) {
    forceValidEntry(dialog, item, kEntryReal);
    // Typing in a field chooses its mode; a weight typed in the other mode
    // counts as new.
    const int mode = item == kCwBaseWt ? 1 : 0;
    setDlgRadioGroupValue(getDlgRef(dialog), kCwMode, mode);
    if (mode != sScaleWts) sPrevWtValue = -1.0;
    sScaleWts = mode;
    const double value = getDlgDouble(dialog, item);
    if (value != sPrevWtValue) {
        setDlgDefaultButton(dialog, kCwApply);
        sPrevWtValue = value;
    }
    return 0;
}

int applyWeights(DlgInfo* dialog) {
    DataInfo* data = activeDataInfo();
    DialogRef ref = getDlgRef(dialog);
    if (sScaleWts == 1) {
        double base = 0;
        if (!realDlgField(dialog, kCwBaseWt, &base) || base <= 0 || base != std::floor(base)) {
            showErrorMsg(433, "Base weight must be an integer value.");
            selectDlgTextItem(ref, kCwBaseWt);
            return 1;
        }
        baseWt = base;
        RBSet* chosen = selectedChars(dialog);
        if (chosen == nullptr) return 1;
        SetIter it;
        for (int32_t c = setIterFirst(chosen, &it); c >= 0; c = setIterNext(&it))
            calcScaledWt(uint32_t(c), data->weights, data);
        destroySet(chosen);
        selectDlgTextItem(ref, kCwBaseWt);
    } else {
        char text[kDlgTextSize];
        CharWeight weight{};
        if (makeCharWtFromString(getDlgText(dialog, kCwWeight, text), &weight) != 0) return 1;
        RBSet* chosen = selectedChars(dialog);
        if (chosen == nullptr) return 1;
        SetIter it;
        for (int32_t c = setIterFirst(chosen, &it); c >= 0; c = setIterNext(&it))
            data->weights[c] = weight;
        destroySet(chosen);
        selectDlgTextItem(ref, kCwWeight);
    }
    return 0;
}

int handleApplyWtsButton(DlgInfo* dialog, int, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    const int result = applyWeights(dialog);
    if (result == 0) {
        setWtFlags(activeDataInfo(), 4);
        redrawCharList(dialog);
        setDlgDefaultButton(dialog, kDlgItemOK);
        enableDlgItem(ref, kDlgItemOK, true);
        getNexObjs()->curWtset = nullptr;
        setDlgDropdownMenuValue(ref, kCwWtsets, 0);
    } else {
        setDlgDefaultButton(dialog, 0);
    }
    enableDlgItem(ref, kCwApply, false);
    return result;
}

int handleWtsetsMenuChoice(DlgInfo* dialog, int item, intptr_t) {
    NexusObjects* r = getNexObjs();
    NexObj* wtset = nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(getDlgRef(dialog), item)), r->wtSets);
    if (wtset == nullptr || wtset == r->curWtset) return 0;
    applyWtset(wtset, activeDataInfo(), false);
    redrawCharList(dialog);
    setDlgDefaultButton(dialog, kDlgItemOK);
    enableDlgItem(getDlgRef(dialog), kDlgItemOK, true);
    return 0;
}

int handleDoneButton(DlgInfo* dialog, int, intptr_t) {
    dialog->done = true;
    return 0;
}

int charWtsHandler(DlgInfo* dialog, int message, intptr_t argument) {
    DialogRef ref = getDlgRef(dialog);
    DataInfo* data = activeDataInfo();
    switch (message) {
    case kDlgMsgInit:
        sPicked.clear();
        sColumnText = getCharWtString;
        sBaseWtBefore = baseWt;
        if (saveWeights(data) != 0 || createDlgCharList(dialog, kCwList) != 0) return 1;
        if (attachCharsetMenu(ref, kCwCharsets) != 0 || attachWtsetMenu(ref, kCwWtsets) != 0) return 1;
        initDlgRadioButtonGroup(ref, false, kCwMode, 10, 11, 0);
        setDlgDouble(dialog, kCwBaseWt, baseWt, 16);
        selectDlgTextItem(ref, sScaleWts == 0 ? kCwWeight : kCwBaseWt);
        enableDlgItem(ref, kCwApply, false);
        enableDlgItem(ref, kDlgItemOK, false);
        setResizeDlgFxn(dialog, resizeNumberedLists);
        dialog->echoFxn = outputWtsCommand;
        sPrevWtValue = -1.0;
        return 0;
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kCwMode, sScaleWts);
        setDlgDouble(dialog, kCwBaseWt, baseWt, 16);
        break;
    case kDlgMsgControlChanged: {
        if (argument != 0) return 0;
        const int mode = getDlgRadioGroupValue(ref, kCwMode) == 1 ? 1 : 0;
        if (mode != sScaleWts) sPrevWtValue = -1.0;
        sScaleWts = mode;
        break;
    }
    case kDlgMsgValidate:
        // Return while Apply is the default button applies the weight and
        // keeps the dialog open; Done only after a change.
        if (dialog->defaultItem == kCwApply) {
            if (isDlgItemEnabled(ref, kCwApply)) handleApplyWtsButton(dialog, kCwApply, 0);
            return 1;
        }
        return isDlgItemEnabled(ref, kDlgItemOK) ? 0 : 1;
    case kDlgMsgOK:
        showCStatusSummary(4, data, myprintf);
        afterWtsChange(getNexObjs()->curWtset, data);
        return 0;
    case kDlgMsgCancel:
        restoreWeights(data);
        baseWt = sBaseWtBefore;
        afterWtsChange(getNexObjs()->curWtset, data);
        return 0;
    case kDlgMsgCleanUp:
        sPicked.clear();
        deallocSavedWeights(data);
        return 0;
    default:
        return 0;
    }
    DlgList* list = getDlgList(dialog, 0);
    if (list == nullptr) return 0;
    updateSelectionFlags(list);
    enableDlgItem(ref, kCwAll, list->rowCount > 0 && !list->allSelected);
    enableDlgItem(ref, kCwApply,
                  list->anySelected && !isDlgEditTextEmpty(dialog, sScaleWts == 0 ? kCwWeight : kCwBaseWt));
    return 0;
}

const DlgItemCmd kCharWtsItems[] = {
    {kDlgItemOK, handleDoneButton, 0},
    {kCwApply, handleApplyWtsButton, 0},
    {kCwAll, handleSelectAllButton, 0},
    {kCwCharsets, handleCharsetMenuChoice, 0},
    {kCwWtsets, handleWtsetsMenuChoice, 0},
    {kCwList, nullptr, 0},
    {kCwWeight, handleWtValue, 0},
    {kCwBaseWt, handleWtValue, 0},
    {kCwMode, nullptr, 0},
};

// ---- Choose Assumption Sets --------------------------------------------------------------------

enum ChooseAssumItem : int { kCaTypesets = 3, kCaWtsets = 4, kCaExsets = 5, kCaAncStates = 6 };

// One menu of the dialog: the sets of one kind and the one current when
// the dialog opened.
struct AssumMenu {
    int item;
    NexObj* NexusObjects::*head;
    NexObj* NexusObjects::*current;
    const char* keyword;
};
const AssumMenu kAssumMenus[] = {
    {kCaTypesets, &NexusObjects::typeSets, &NexusObjects::curTypeset, "typeSet"},
    {kCaWtsets, &NexusObjects::wtSets, &NexusObjects::curWtset, "wtSet"},
    {kCaExsets, &NexusObjects::exSets, &NexusObjects::curExset, "exSet"},
    {kCaAncStates, &NexusObjects::ancStates, &NexusObjects::curAncStates, "ancStates"},
};
NexObj* sAssumBefore[4] = {};

// The name a menu shows for a set: the built-ins by what they stand for.
const char* assumSetMenuName(const NexObj* o) {
    const NexusObjects* r = getNexObjs();
    return o == &r->allUnord   ? "All unordered"
           : o == &r->allOrd   ? "All ordered"
           : o == &r->equalWts ? "Equal weights"
           : o == &r->allIncl  ? "All included"
           : o == &r->infOnly  ? "Informative only"
           : o == &r->standard ? "Standard"
                               : getNexObjName(o);
}

// The set a menu has chosen; null for "No change".
NexObj* chosenAssumSet(DlgInfo* dialog, const AssumMenu& m) {
    return nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(getDlgRef(dialog), m.item)),
                          getNexObjs()->*m.head);
}

// The set a menu chose when it is not the one current at opening; else null.
NexObj* changedAssumSet(DlgInfo* dialog, size_t k) {
    NexObj* chosen = chosenAssumSet(dialog, kAssumMenus[k]);
    return chosen != sAssumBefore[k] ? chosen : nullptr;
}

// A set chosen becomes current at once.
int handleAssumeSetChoice(DlgInfo* dialog, int, intptr_t k) {
    const AssumMenu& m = kAssumMenus[k];
    if (NexObj* chosen = chosenAssumSet(dialog, m)) getNexObjs()->*m.current = chosen;
    return 0;
}

void restoreAssumSets() {
    NexusObjects* r = getNexObjs();
    for (size_t k = 0; k < 4; ++k)
        r->*kAssumMenus[k].current = sAssumBefore[k];
}

int chooseAssumHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    NexusObjects* r = getNexObjs();
    switch (message) {
    case kDlgMsgInit:
        for (size_t k = 0; k < 4; ++k) {
            const AssumMenu& m = kAssumMenus[k];
            sAssumBefore[k] = r->*m.current;
            std::vector<const char*> names;
            for (const NexObj* o = r->*m.head; o != nullptr; o = o->next)
                names.push_back(assumSetMenuName(o));
            names.push_back("No change");
            if (attachNamesDropdown(ref, m.item, names) != 0) return 1;
            setDlgDropdownMenuValue(ref, m.item,
                                    sAssumBefore[k] != nullptr
                                        ? int(nexObjRefToNum(sAssumBefore[k], r->*m.head))
                                        : int(names.size()));
        }
        dialog->echoFxn = nullptr;
        return 0;
    case kDlgMsgSetControls:
    case kDlgMsgControlChanged: {
        bool changed = false;
        for (size_t k = 0; k < 4; ++k)
            changed = changed || changedAssumSet(dialog, k) != nullptr;
        enableDlgItem(ref, kDlgItemOK, changed);
        setDlgDefaultButton(dialog, changed ? kDlgItemOK : kDlgItemCancel);
        return 0;
    }
    case kDlgMsgOK: {
        NexObj* sets[4];
        for (size_t k = 0; k < 4; ++k)
            sets[k] = changedAssumSet(dialog, k);
        // What is not chosen stays as it was; what is chosen applies below.
        restoreAssumSets();
        startMenuCmdEquiv("Assume");
        for (size_t k = 0; k < 4; ++k)
            if (sets[k] != nullptr) {
                char safe[2 * 64 + 3];
                myprintf(" %s=%s", kAssumMenus[k].keyword,
                         nexusizeString(getNexObjName(sets[k]), safe, sizeof safe));
            }
        finishMenuCmdEquiv();
        DataInfo* data = activeDataInfo();
        int result = 0;
        if (sets[0] != nullptr) result |= applyTypeset(sets[0], data, true);
        if (sets[1] != nullptr) applyWtset(sets[1], data, true);
        if (sets[2] != nullptr) result |= applyExset(sets[2], data);
        if (sets[3] != nullptr) applyAnc(sets[3], true);
        return result;
    }
    case kDlgMsgCancel:
        restoreAssumSets();
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kChooseAssumItems[] = {
    {kCaTypesets, handleAssumeSetChoice, 0},
    {kCaWtsets, handleAssumeSetChoice, 1},
    {kCaExsets, handleAssumeSetChoice, 2},
    {kCaAncStates, handleAssumeSetChoice, 3},
};

// ---- Show Reconstructions ----------------------------------------------------------------------

enum ShowReconItem : int {
    kSrAllChars = 4,
    kSrCharsets = 5,
    kSrChars = 6,
    kSrAllTrees = 8,
    kSrTrees = 9,
    kSrShow = 12,
};

// The plots' characters and trees when the dialog opened (the echo names
// them only when they changed), the trees chosen (the tree list's set) and
// the kind of plot, put back by Cancel.
RBSet* sReconCharsBefore = nullptr;
RBSet* sReconTreesBefore = nullptr;
RBSet* sReconTrees = nullptr;
bool sChangePlotBefore = true;

// The echo: the command of the kind chosen, the characters when they
// changed (all when every character is chosen), and the trees when they
// changed (all when every tree in memory is chosen).
void outputReconCommand(DlgInfo* dialog) {
    const PlotSelections plot = plotSelections();
    startMenuCmdEquiv(dialog->commandName);
    if (plot.chars != nullptr && !areSetsEqual(plot.chars, sReconCharsBefore)) {
        myputs(" ");
        outputSetMembers(plot.chars, nullptr, int32_t(activeDataInfo()->nchar), nullptr, nullptr, nullptr, 0,
                         1);
    }
    if (plot.trees != nullptr && !areSetsEqual(plot.trees, sReconTreesBefore)) {
        // A list of several groups is bracketed so that it stays one value.
        myputs(" /trees=");
        outputSetMembers(plot.trees, nullptr, int32_t(numTreesInMainBuffer(nullptr)), nullptr, nullptr, "()",
                         0, 1);
    }
    finishMenuCmdEquiv();
}

// A double click in either list runs the plot once both lists have a
// selection.
int handleReconListClick(DlgInfo* dialog, int, intptr_t) {
    DlgList* chars = getDlgList(dialog, 0);
    DlgList* trees = getDlgList(dialog, 1);
    if (chars == nullptr || trees == nullptr || !(chars->doubleClicked || trees->doubleClicked)) return 0;
    chars->doubleClicked = trees->doubleClicked = false;
    updateSelectionFlags(chars);
    updateSelectionFlags(trees);
    if (chars->anySelected && trees->anySelected) dialog->done = true;
    return 0;
}

int showReconHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    const PlotSelections plot = plotSelections();
    switch (message) {
    case kDlgMsgInit: {
        if (plot.chars == nullptr || plot.trees == nullptr) return 1;
        sPicked.clear();
        sChangePlotBefore = gChangePlot;
        sReconCharsBefore = cloneSet(plot.chars);
        sReconTreesBefore = cloneSet(plot.trees);
        sReconTrees = plot.trees;
        if (sReconCharsBefore == nullptr || sReconTreesBefore == nullptr) return 1;
        const DataInfo* data = activeDataInfo();
        if (createDlgList(dialog, kSrChars, 0, data->nchar, data->nchar, numberedListCallback,
                          data->excludedChars, data->eliminatedChars, plot.chars, charRowText,
                          kDlgListNumbered | kDlgListSortable | kDlgListComplement) != 0 ||
            createDlgTreeList(dialog, kSrTrees, 1) != 0 || attachCharsetMenu(ref, kSrCharsets) != 0)
            return 1;
        initDlgRadioButtonGroup(ref, false, kSrShow, 10, 11, 0);
        dialog->echoFxn = outputReconCommand;
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kSrShow, gChangePlot ? 0 : 1);
        break;
    case kDlgMsgControlChanged:
        gChangePlot = getDlgRadioGroupValue(ref, kSrShow) == 0;
        break;
    case kDlgMsgOK: {
        DlgList* chars = getDlgList(dialog, 0);
        DlgList* trees = getDlgList(dialog, 1);
        if (chars == nullptr || trees == nullptr || makeSetFromDlgList(chars, plot.chars, true) != 0 ||
            makeSetFromDlgList(trees, plot.trees, true) != 0)
            return 1;
        dialog->commandName = gChangePlot ? "Reconstruct" : "MPRSets";
        return 0;
    }
    case kDlgMsgCancel:
        gChangePlot = sChangePlotBefore;
        return 0;
    case kDlgMsgCleanUp:
        sPicked.clear();
        sReconCharsBefore = destroySet(sReconCharsBefore);
        sReconTreesBefore = destroySet(sReconTreesBefore);
        return 0;
    default:
        return 0;
    }
    // OK once both lists have a selection.
    bool ready = true;
    for (uint32_t i = 0; i < 2; ++i) {
        DlgList* list = getDlgList(dialog, i);
        if (list != nullptr) updateSelectionFlags(list);
        ready = ready && list != nullptr && list->anySelected;
    }
    enableDlgItem(ref, kDlgItemOK, ready);
    return 0;
}

const DlgItemCmd kShowReconItems[] = {
    {kSrChars, handleReconListClick, 0},       {kSrTrees, handleReconListClick, 1},
    {kSrAllChars, handleSelectAllButton, 0},   {kSrAllTrees, handleSelectAllButton, 1},
    {kSrCharsets, handleCharsetMenuChoice, 0}, {kSrShow, nullptr, 0},
};

} // namespace

int excludeCharDlg() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || (data->blockFlags & kDataHasChars) == 0) return requireCharData(data);
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) return 1;
    // The exclusion set current when the dialog opened is current again
    // after Cancel.
    NexObj* const current = getNexObjs()->curExset;
    const DlgHelpInfo help = setDlgHelpInfo("IncludeExclude", 14);
    int result = myModalDialog("IncludeExclude", "Exclude", includeExcludeHandler, kIncludeExcludeItems,
                               sizeof kIncludeExcludeItems / sizeof kIncludeExcludeItems[0], -1, 2,
                               kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
    // The data set is brought up to date after the echo, so that its report
    // follows the command as it follows a typed one.
    if (result == 0) result = finishCharMove(sExcludedBefore, data, false, false, false);
    if (result == -1) getNexObjs()->curExset = current;
    sExcludedBefore = destroySet(sExcludedBefore);
    return result;
}

// Both dialogs change the data set directly as the user applies types or
// weights; Done keeps the changes and echoes them, Cancel puts back what the
// data set held when the dialog opened.
int setCharTypesDlg() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || (data->blockFlags & kDataHasChars) == 0) return requireCharData(data);
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) return 1;
    const DlgHelpInfo help = setDlgHelpInfo("SetCharTypes", 13);
    return myModalDialog("SetCharTypes", "CType", charTypesHandler, kCharTypesItems,
                         sizeof kCharTypesItems / sizeof kCharTypesItems[0], -1, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

int setCharWtsDlg() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || (data->blockFlags & kDataHasChars) == 0) return requireCharData(data);
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) return 1;
    const DlgHelpInfo help = setDlgHelpInfo("SetCharWts", 14);
    return myModalDialog("SetCharWts", "Weights", charWtsHandler, kCharWtsItems,
                         sizeof kCharWtsItems / sizeof kCharWtsItems[0], -1, 1, kDlgItemOK, kDlgItemCancel,
                         &help, nullptr, 0, 0, nullptr);
}

// The type, weight and exclusion sets and the ancestral states to use: each
// set chosen becomes current at once; OK echoes Assume with the sets that
// changed and applies them, Cancel makes the sets current at opening
// current again.
int chooseAssumDlg() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr || (data->blockFlags & kDataHasChars) == 0) return requireCharData(data);
    const DlgHelpInfo help = setDlgHelpInfo("ChooseAssum", 7);
    return myModalDialog("ChooseAssum", "Assume", chooseAssumHandler, kChooseAssumItems,
                         sizeof kChooseAssumItems / sizeof kChooseAssumItems[0], -1, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// SaveAssum chosen from a menu: a Save dialog names the file (replacing an
// existing one is asked there), and the echo names it so that the typed
// command writes the same file.
int saveAssumDlg() {
    char path[1024];
    const char* proposed = settingsFlnam[0] != '\0' ? settingsFlnam : "untitled.nex";
    if (dlgSpecifyOutputFile(proposed, 0, "Save assumptions file as:", path) != 0) return 1;
    strcpy_n(settingsFlnam, path, sizeof settingsFlnam);
    gReplaceFile = true;
    char quoted[2 * sizeof path + 3];
    startMenuCmdEquiv("SaveAssum");
    myprintf(" file=%s replace", nexusizeString(path, quoted, sizeof quoted));
    finishMenuCmdEquiv();
    return 0;
}

// The characters and trees of the plots and the kind of plot: OK echoes
// Reconstruct or MPRSets with what changed, and the command then plots.
int showReconDlg() {
    if (prepareData(getOptimalityCriterion(), 0, true) != 0) return 1;
    const DlgHelpInfo help = setDlgHelpInfo("ShowRecon", 14);
    return myModalDialog("ShowRecon", "Reconstruct", showReconHandler, kShowReconItems,
                         sizeof kShowReconItems / sizeof kShowReconItems[0], kListReconstruct, 2, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &sReconTrees);
}

int reweightDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ReweightChars", 19);
    return myModalDialog("ReweightChars", "Reweight", reweightHandler, kReweightItems,
                         sizeof kReweightItems / sizeof kReweightItems[0], kListReweight, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

int showTStatusDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("TStatusDlg", 11);
    return myModalDialog("ShowTaxStatus", "TStatus", tstatusHandler, kTStatusItems,
                         sizeof kTStatusItems / sizeof kTStatusItems[0], kListTStatus, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

int showCStatusDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ShowCharStatus", 11);
    return myModalDialog("ShowCharStatus", "CStatus", cstatusHandler, kCStatusItems,
                         sizeof kCStatusItems / sizeof kCStatusItems[0], kListCStatus, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

void defineCharacterDialogs() {
    using K = HlKind;
    hlDefineDialog("IncludeExclude",
                   {{3, K::StaticText, "Included characters:"},
                    {4, K::List, nullptr},
                    {5, K::PushButton, "All"},
                    {6, K::Dropdown, "CharSets"},
                    {7, K::PushButton, "Exclude -->"},
                    {8, K::PushButton, "<-- Include"},
                    {9, K::StaticText, "Excluded characters:"},
                    {10, K::List, nullptr},
                    {11, K::PushButton, "All"},
                    {12, K::Dropdown, "CharSets"},
                    {13, K::Dropdown, "ExSets"},
                    {14, K::PushButton, "Help"}},
                   14);
    hlDefineDialog("SetCharTypes",
                   {{1, K::PushButton, "Done"},
                    {3, K::StaticText, "Characters:"},
                    {4, K::PushButton, "All"},
                    {5, K::Dropdown, "CharSets"},
                    {6, K::Dropdown, "TypeSets"},
                    {7, K::List, nullptr},
                    {8, K::PushButton, "Ordered"},
                    {9, K::PushButton, "Unordered"},
                    {10, K::Dropdown, "User-defined"},
                    {11, K::Dropdown, "Dollo"},
                    {12, K::Dropdown, "Irrev"},
                    {13, K::PushButton, "Help"},
                    {14, K::StaticText, "Types"}},
                   13);
    hlDefineDialog("SetCharWts",
                   {{1, K::PushButton, "Done"},
                    {3, K::PushButton, "Apply"},
                    {4, K::StaticText, "Choose characters to be weighted:"},
                    {5, K::PushButton, "All"},
                    {6, K::Dropdown, "CharSets"},
                    {7, K::Dropdown, "WtSets"},
                    {8, K::List, nullptr},
                    {9, K::EditText, nullptr},
                    {10, K::RadioButton, "Assign weight:"},
                    {11, K::RadioButton, "Scale for equal character weighting"},
                    {12, K::StaticText, "Base weight:"},
                    {13, K::EditText, nullptr},
                    {14, K::PushButton, "Help"},
                    {15, K::RadioGroup, nullptr}},
                   14);
    hlDefineDialog("ChooseAssum",
                   {{3, K::Dropdown, "TypeSets"},
                    {4, K::Dropdown, "WtSets"},
                    {5, K::Dropdown, "ExSets"},
                    {6, K::Dropdown, "AncStates"},
                    {7, K::PushButton, "Help"},
                    // Labels of the four menus, for platforms that show a
                    // drop-down as a box without its title.
                    {8, K::StaticText, "Character types:"},
                    {9, K::StaticText, "Character weights:"},
                    {10, K::StaticText, "Excluded characters:"},
                    {11, K::StaticText, "Ancestral states:"}},
                   7);
    hlDefineDialog("ShowRecon",
                   {{3, K::StaticText, "Character(s):"},
                    {4, K::PushButton, "All"},
                    {5, K::Dropdown, "CharSets"},
                    {6, K::List, nullptr},
                    {7, K::StaticText, "Tree(s):"},
                    {8, K::PushButton, "All"},
                    {9, K::List, nullptr},
                    {10, K::RadioButton, "character changes"},
                    {11, K::RadioButton, "possible state assignments (MPR-sets)"},
                    {12, K::RadioGroup, nullptr},
                    {13, K::StaticText, "Show"},
                    {14, K::PushButton, "Help"}},
                   14);
    hlDefineDialog("ReweightChars",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "Reweight characters according to:"},
                    {5, K::RadioButton, "Rescaled consistency index (RC)"},
                    {6, K::RadioButton, "Consistency index (CI)"},
                    {7, K::RadioButton, "Retention index (RI)"},
                    {8, K::RadioGroup, nullptr},
                    {9, K::CheckBox,
                     "Use minimum character lengths (rather than ranges) for minima when calculating fits"},
                    {10, K::RadioButton, "Maximum value (best fit)"},
                    {11, K::RadioButton, "Minimum value (poorest fit)"},
                    {12, K::RadioButton, "Mean value"},
                    {13, K::RadioGroup, nullptr},
                    {14, K::StaticText, "If more than one  tree, use"},
                    {15, K::StaticText, "Base weight:"},
                    {16, K::EditText, nullptr},
                    {17, K::StaticText, "(weights are integers unless base weight equals 1)"},
                    {18, K::CheckBox, "Truncate (like Hennig86) rather than round"},
                    {19, K::PushButton, "Help"}},
                   19);
    hlDefineDialog("ShowTaxStatus",
                   {{3, K::RadioButton, "Brief summary"},
                    {4, K::RadioButton, "Full details (one line per taxon)"},
                    {5, K::RadioGroup, nullptr},
                    {7, K::RadioButton, "Show"},
                    {8, K::RadioButton, "Hide"},
                    {9, K::RadioGroup, nullptr},
                    {10, K::StaticText, "Deleted taxa"},
                    {11, K::PushButton, "Help"}},
                   11);
    hlDefineDialog("ShowCharStatus",
                   {{3, K::RadioButton, "Brief summary"},
                    {4, K::RadioButton, "Full details (one line per character)"},
                    {5, K::RadioGroup, nullptr},
                    {6, K::StaticText, "Show"},
                    {7, K::RadioButton, "Show"},
                    {8, K::RadioButton, "Hide"},
                    {9, K::RadioGroup, nullptr},
                    {10, K::StaticText, "Excluded characters"},
                    {11, K::PushButton, "Help"}},
                   11);
}
