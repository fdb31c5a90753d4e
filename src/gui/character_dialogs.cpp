// The dialogs of the character commands: Include/Exclude Characters (two
// paired lists), Reweight Characters (weights from the fit of each
// character on the trees in memory) and Show Character Status (brief or
// full, excluded characters shown or hidden).  The list dialogs name the
// characters in their echo by the character sets the user picked from their
// CharSets menus when those sets make up the characters exactly.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/platform_dialogs.h"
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

// The CharSets menu of a drop-down: every character set, by name.  0, or 1
// when the menu cannot be attached.
int attachCharsetMenu(DialogRef ref, int item) {
    std::vector<const char*> names;
    for (const NexObj* o = getNexObjs()->charSets; o != nullptr; o = o->next)
        names.push_back(getNexObjName(o));
    MenuRef menu = createDlgMenuFromStringArray(names.data(), int(names.size()));
    if (menu == nullptr || attachDlgDropdownMenu(ref, item, menu) != 0) return 1;
    setDlgDropdownMenuValue(ref, item, 0);
    enableDlgItem(ref, item, !names.empty());
    return 0;
}

// The item command of a CharSets menu (the parameter is the list index):
// selects the set's characters in that list, clears the selection of the
// other list of a pair, and remembers the set for the echo.
int handleCharsetMenuChoice(DlgInfo* dialog, int item, intptr_t listIndex) {
    DialogRef ref = getDlgRef(dialog);
    NexObj* set = nexObjNumToRef(uint32_t(getDlgDropdownMenuValue(ref, item)), getNexObjs()->charSets);
    setDlgDropdownMenuValue(ref, item, 0);
    if (set == nullptr) return 0;
    const RBSet* members = getNexObjSet(set, true);
    if (members == nullptr) return 0;
    setListSelectionFromSet(getDlgList(dialog, uint32_t(listIndex)), members, false);
    if (DlgList* other = getDlgList(dialog, uint32_t(listIndex) ^ 1u);
        other != nullptr && dialog->listCount > 1)
        setListSelectionFromSet(other, nullptr, false);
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
    MenuRef menu = createDlgMenuFromStringArray(names.data(), int(names.size()));
    if (menu == nullptr || attachDlgDropdownMenu(ref, kIeExsets, menu) != 0) return 1;
    setDlgDropdownMenuValue(ref, kIeExsets,
                            r->curExset != nullptr ? int(nexObjRefToNum(r->curExset, r->exSets)) : 0);
    return 0;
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
    DialogRef ref = getDlgRef(dialog);
    DlgList* included = getDlgList(dialog, 0);
    DlgList* excluded = getDlgList(dialog, 1);
    if (included == nullptr || excluded == nullptr) return;
    updateSelectionFlags(included);
    updateSelectionFlags(excluded);
    enableDlgItem(ref, kIeAllIncluded, included->rowCount > 0 && !included->allSelected);
    enableDlgItem(ref, kIeExclude, included->anySelected);
    enableDlgItem(ref, kIeAllExcluded, excluded->rowCount > 0 && !excluded->allSelected);
    enableDlgItem(ref, kIeInclude, excluded->anySelected);
    const bool changed = listMembershipModified(excluded);
    enableDlgItem(ref, kDlgItemOK, changed);
    setDlgDefaultButton(dialog, changed ? kDlgItemOK : kDlgItemCancel);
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
    {kIeCharsetsIncluded, handleCharsetMenuChoice, 0},
    {kIeCharsetsExcluded, handleCharsetMenuChoice, 1},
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

int reweightDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ReweightChars", 19);
    return myModalDialog("ReweightChars", "Reweight", reweightHandler, kReweightItems,
                         sizeof kReweightItems / sizeof kReweightItems[0], kListReweight, 0, kDlgItemOK,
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
