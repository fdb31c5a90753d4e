// The tree filter dialog: the criteria a tree must meet to stay visible
// (score, best score, a constraint, distance from a reference tree,
// resolution, tree number, a taxon set), whether they are reversed, and
// what happens to the trees they hide.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/io/messages.h"

namespace {

// Each score limit's text field directly follows its box (box 5 and field 6, box 7 and field 8).
// handleScoreValue and the score check in filterHandler depend on this when they take item - 1 as
// the box, so these pairs must stay adjacent. Numbers 3, 13 and 23 belong to the static texts in
// defineFilterDialog.
enum FilterItem : int {
    kFiBest = 4,
    kFiMaxBox = 5,
    kFiMax = 6,
    kFiMinBox = 7,
    kFiMin = 8,
    kFiConstrBox = 9,
    kFiConstr = 10,
    kFiSDBox = 11,
    kFiSD = 12,
    kFiFrom = 14,
    kFiLessResolved = 15,
    kFiNumGEBox = 16,
    kFiNumGE = 17,
    kFiNumLEBox = 18,
    kFiNumLE = 19,
    kFiBinary = 20,
    kFiTaxsetBox = 21,
    kFiTaxset = 22,
    kFiReverse = 24,
    kFiPermdel = 25,
    kFiAlways = 26,
    kFiHelp = 27,
};

// A typed Filter starts from the factory values, so the dialog does too
// (its echo then names every criterion it applies), showing the criteria
// of the last filter; Cancel puts those back.
FilterOptions sLast{};
// The taxon set name lives in taxsetTag, outside FilterOptions, so it needs its own copy beside
// sLast; the two are saved and put back together.
char sLastTaxset[sizeof taxsetTag] = "";
// Set by kDlgMsgInit from the active data block. While it is false, a ticked best-score flag
// counts for nothing in enableFilterOK, in validation or on OK.
bool sHaveScores = false;

// The boxes that map one to one onto a flag.
const struct {
    int item;
    // Points into the live fltr, so kDlgMsgSetControls reads the settings through this table and
    // kDlgMsgControlChanged writes them as soon as a box changes. That is why Cancel has to
    // restore them.
    bool* flag;
} kFiFlags[] = {
    {kFiBest, &fltr.best},       {kFiConstrBox, &fltr.constraints}, {kFiLessResolved, &fltr.lessResolved},
    {kFiBinary, &fltr.binary},   {kFiTaxsetBox, &fltr.useTaxset},   {kFiReverse, &fltr.reverse},
    {kFiPermdel, &fltr.permdel}, {kFiAlways, &fltr.always}};

// OK is available once at least one criterion is chosen; reverse, permdel and always are options
// and do not count. The flags come from fltr, which must therefore be updated from the boxes
// first, while the limit, number and distance boxes have no flag and are read from the controls.
void enableFilterOK(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool best = fltr.best && sHaveScores;
    const bool any = fltr.constraints || best || (!best && isDlgItemChecked(ref, kFiMaxBox)) ||
                     (!best && isDlgItemChecked(ref, kFiMinBox)) || isDlgItemChecked(ref, kFiNumLEBox) ||
                     isDlgItemChecked(ref, kFiNumGEBox) || isDlgItemChecked(ref, kFiSDBox) ||
                     fltr.lessResolved || fltr.binary || fltr.useTaxset;
    enableDlgItem(ref, kDlgItemOK, any);
}

// The score limits only without the best score, and the best score only
// without a limit.
void enableScoreItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    // kDlgMsgInit has disabled the score items in this case. Going on would find kFiBest unticked
    // and enable the limits again.
    if (!sHaveScores) return;
    const bool best = isDlgItemChecked(ref, kFiBest);
    enableDlgItemList(dialog, !best, kFiMaxBox, kFiMax, kFiMinBox, kFiMin, 0);
    enableDlgItem(ref, kFiBest, !isDlgItemChecked(ref, kFiMaxBox) && !isDlgItemChecked(ref, kFiMinBox));
}

// A number of a field that must be given (its box ticked): 0 after the
// message, with the field selected, when it is missing or 0.
int readRequiredNumber(DlgInfo* dialog, int item, int code, const char* message, int32_t* value) {
    const int32_t n = getDlgInt(dialog, item);
    if (isDlgEditTextEmpty(dialog, item) || n == kDlgIntInvalid || n <= 0) {
        errorMsg(code, "%s", message);
        refuseDlgField(dialog, -1, item);
        // A refused entry returns 1 and leaves *value as it was; 0 means the number was stored. A
        // negative entry such as -3 is refused just like 0.
        return 1;
    }
    *value = n;
    return 0;
}

// The messages build on each other: kDlgMsgPrepare moves the current settings into sLast and
// resets fltr, kDlgMsgInit fills the fields from sLast and copies it back, and the later messages
// edit fltr in place. The limits, tree numbers and distance are read from their fields in
// kDlgMsgValidate, while the menus are read on OK.
int filterHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare: {
        // The copies must be made before the reset below, or Cancel would bring back the factory
        // values.
        sLast = fltr;
        std::snprintf(sLastTaxset, sizeof sLastTaxset, "%s", taxsetTag);
        // Of all the options, this one is carried over the reset.
        const bool always = fltr.always;
        fltr = FilterOptions{};
        fltr.always = always;
        taxsetTag[0] = '\0';
        return 0;
    }
    case kDlgMsgInit: {
        sHaveScores = (activeDataBlockFlags() & (kDataHasChars | kDataHasDistances)) != 0;
        if (!sHaveScores) {
            // The change is made in sLast because the end of this case copies the whole of sLast
            // over fltr.
            sLast.best = false;
            enableDlgItemList(dialog, false, kFiBest, kFiMaxBox, kFiMax, kFiMinBox, kFiMin, 0);
        } else if (!sLast.best) {
            // A limit of 0 stands for no limit, so its box stays unticked and its field is not
            // filled.
            if (sLast.maxScore != 0) {
                setDlgDouble(dialog, kFiMax, sLast.maxScore, 16);
                checkDlgItem(ref, kFiMaxBox, true);
            }
            if (sLast.minScore != 0) {
                setDlgDouble(dialog, kFiMin, sLast.minScore, 16);
                checkDlgItem(ref, kFiMinBox, true);
            }
        }
        const bool constraints = firstConstraint() != nullptr;
        enableDlgItemList(dialog, constraints, kFiConstrBox, kFiConstr, 0);
        // The menu is set up even when its items were just disabled for want of constraints; a
        // failure here ends the initialization with 1.
        if (installConstraintsMenu(dialog, kFiConstr, getActiveConstraint()) != 0) return 1;
        // The tree number tells whether the distance criterion is in use. Tree numbers start at 1,
        // so 0 is free to mean "off", whereas a distance of 0 is a value the user may give.
        if (sLast.from != 0) {
            checkDlgItem(ref, kFiSDBox, true);
            setDlgInt(dialog, kFiSD, sLast.SD);
            setDlgInt(dialog, kFiFrom, sLast.from);
        }
        // Here too 0 means no limit, which holds because readRequiredNumber never stores a 0.
        if (sLast.numLE != 0) {
            checkDlgItem(ref, kFiNumLEBox, true);
            setDlgInt(dialog, kFiNumLE, sLast.numLE);
        }
        if (sLast.numGE != 0) {
            checkDlgItem(ref, kFiNumGEBox, true);
            setDlgInt(dialog, kFiNumGE, sLast.numGE);
        }
        // Either the objects as a whole or the list of taxon sets may be absent; both cases
        // disable the box and its menu.
        NexusObjects* objects = getNexObjs();
        NexObj* taxSets = objects != nullptr ? objects->taxSets : nullptr;
        enableDlgItemList(dialog, taxSets != nullptr, kFiTaxsetBox, kFiTaxset, 0);
        // The entry to select is looked up by the saved name, since kDlgMsgPrepare has emptied
        // taxsetTag.
        if (makeNexObjDlgPopupMenu(dialog, kFiTaxset, taxSets, findMatchingTaxonSet(sLastTaxset)) != 0)
            return 1;
        // The criteria shown are the ones the filter applies.
        fltr = sLast;
        std::snprintf(taxsetTag, sizeof taxsetTag, "%s", sLastTaxset);
        return 0;
    }
    case kDlgMsgSetControls:
        for (const auto& f : kFiFlags)
            checkDlgItem(ref, f.item, *f.flag);
        // Both calls read the state of boxes, so they come after the loop that ticks them.
        enableScoreItems(dialog);
        enableFilterOK(dialog);
        return 0;
    case kDlgMsgControlChanged:
        // The flags are copied before enableFilterOK runs, because it judges the criteria by fltr
        // and not by these boxes.
        for (const auto& f : kFiFlags)
            *f.flag = isDlgItemChecked(ref, f.item);
        enableFilterOK(dialog);
        return 0;
    case kDlgMsgValidate: {
        const bool best = fltr.best && sHaveScores;
        // A limit becomes 0, meaning none, when its box is unticked or the best score is asked
        // for. With the box ticked and 120.5 typed, maxScore becomes 120.5.
        fltr.maxScore = !best && isDlgItemChecked(ref, kFiMaxBox) ? getDlgDouble(dialog, kFiMax) : 0;
        fltr.minScore = !best && isDlgItemChecked(ref, kFiMinBox) ? getDlgDouble(dialog, kFiMin) : 0;
        // A score that overflowed to infinity is no score either.
        for (const int item : {kFiMax, kFiMin})
            if (!best && isDlgItemChecked(ref, item - 1) &&
                (getDlgDouble(dialog, item) == 0 || !std::isfinite(getDlgDouble(dialog, item)))) {
                // A typed 0 is refused because it would be stored as "no limit" although the box
                // is ticked. The box is found as item - 1: 5 for kFiMax, 7 for kFiMin.
                errorMsg(513, "You must specify a tree score.");
                return refuseDlgField(dialog, -1, item);
            }
        // Clearing both first leaves the criterion off when its box is unticked or when one of the
        // checks below refuses a field.
        fltr.SD = fltr.from = 0;
        if (isDlgItemChecked(ref, kFiSDBox)) {
            // A distance that is not a whole number within range is not given.
            const uint32_t sd = getDlgUint(dialog, kFiSD);
            // The upper bound is there because the value is stored as an int32_t. A distance of 0
            // passes.
            if (isDlgEditTextEmpty(dialog, kFiSD) || sd == kDlgUintInvalid || sd > uint32_t(INT32_MAX)) {
                errorMsg(740, "Symmetric-difference tree distance (SD) not specified.");
                return refuseDlgField(dialog, -1, kFiSD);
            }
            if (isDlgEditTextEmpty(dialog, kFiFrom)) {
                errorMsg(739, "No tree number specified.");
                return refuseDlgField(dialog, -1, kFiFrom);
            }
            fltr.SD = int32_t(sd);
            const uint32_t from = getDlgUint(dialog, kFiFrom);
            // The reference tree must be in memory: with 100 trees, 100 is accepted and 101
            // refused.
            if (from == 0 || from == kDlgUintInvalid || from > numTreesInMainBuffer(nullptr)) {
                char text[kDlgTextSize];
                errorMsg(
                    702,
                    "Tree identifier \"%s\" is invalid.\tThis often occurs when the slash ('/') character "
                    "that separates a list of tree identifiers from subsequent option settings is omitted "
                    "in a command.",
                    getDlgText(dialog, kFiFrom, text));
                return refuseDlgField(dialog, -1, kFiFrom);
            }
            fltr.from = int32_t(from);
        }
        // An unticked box leaves its limit at 0. For a ticked one, readRequiredNumber has already
        // shown the message when it returns 1, so the checks below just stop the validation.
        fltr.numLE = fltr.numGE = 0;
        if (isDlgItemChecked(ref, kFiNumLEBox) &&
            readRequiredNumber(dialog, kFiNumLE, 739, "No tree number specified.", &fltr.numLE) != 0)
            return 1;
        if (isDlgItemChecked(ref, kFiNumGEBox) &&
            readRequiredNumber(dialog, kFiNumGE, 739, "No tree number specified.", &fltr.numGE) != 0)
            return 1;
        return 0;
    }
    case kDlgMsgOK: {
        // A box that a score limit has disabled does not count, even if its flag is set.
        fltr.best = fltr.best && sHaveScores && isDlgItemEnabled(ref, kFiBest);
        if (fltr.best) fltr.maxScore = fltr.minScore = 0;
        ConstraintDef* def = nullptr;
        if (fltr.constraints) {
            def = firstConstraint();
            // Menu values count from 1, so value 1 stays on the first constraint and value 3
            // follows next twice. A value past the end of the list gives null.
            for (int p = getDlgPopupMenuValue(ref, kFiConstr); def != nullptr && p > 1; --p)
                def = def->next;
        }
        // When the constraint box is unticked, def is still null and no constraint stays active.
        setActiveConstraint(def);
        // Emptied first, so that no old name remains when the box is unticked or the menu value
        // matches no set.
        taxsetTag[0] = '\0';
        if (fltr.useTaxset) {
            NexusObjects* objects = getNexObjs();
            if (const NexObj* set = nexObjAtMenuValue(objects != nullptr ? objects->taxSets : nullptr,
                                                      getDlgPopupMenuValue(ref, kFiTaxset)))
                std::snprintf(taxsetTag, sizeof taxsetTag, "%s", set->name);
        }
        return 0;
    }
    case kDlgMsgCancel:
        fltr = sLast;
        std::snprintf(taxsetTag, sizeof taxsetTag, "%s", sLastTaxset);
        return 0;
    default:
        return 0;
    }
}

int handleBestScoreItem(DlgInfo* dialog, int, intptr_t) {
    enableScoreItems(dialog);
    return 0;
}

// Typing a score limit asks for it (and rules out the best score).
int handleScoreValue(DlgInfo* dialog, int item, intptr_t) {
    realNumberEntry(dialog, item, 0);
    // The box must be ticked before enableScoreItems runs, because that is what makes it disable
    // kFiBest.
    checkDlgItem(getDlgRef(dialog), item - 1, true);
    enableScoreItems(dialog);
    return 0;
}

// Typing a number ticks the box it belongs to (the parameter).
int handleTickingNumber(DlgInfo* dialog, int item, intptr_t box) {
    // The box comes as a parameter because kFiSD and kFiFrom share kFiSDBox; item - 1 would lead
    // from kFiFrom, 14, to the static text 13.
    wholeNumberEntry(dialog, item, 0);
    checkDlgItem(getDlgRef(dialog), int(box), true);
    return 0;
}

// Picking a constraint from the menu asks for the criterion, as typing a number does for its box.
int handleConstrMenu(DlgInfo* dialog, int, intptr_t) {
    checkDlgItem(getDlgRef(dialog), kFiConstrBox, true);
    return 0;
}

// The third value reaches the handler as its parameter, which is how handleTickingNumber learns
// its box. Items with a null handler need no action of their own; filterHandler picks up their
// state.
const DlgItemCmd kFiCommands[] = {
    {kFiBest, handleBestScoreItem, 0},
    {kFiMaxBox, handleBestScoreItem, 0},
    {kFiMax, handleScoreValue, 0},
    {kFiMinBox, handleBestScoreItem, 0},
    {kFiMin, handleScoreValue, 0},
    {kFiConstrBox, nullptr, 0},
    {kFiConstr, handleConstrMenu, 0},
    {kFiSDBox, nullptr, 0},
    {kFiSD, handleTickingNumber, kFiSDBox},
    {kFiFrom, handleTickingNumber, kFiSDBox},
    {kFiLessResolved, nullptr, 0},
    {kFiNumGEBox, nullptr, 0},
    {kFiNumGE, handleTickingNumber, kFiNumGEBox},
    {kFiNumLEBox, nullptr, 0},
    {kFiNumLE, handleTickingNumber, kFiNumLEBox},
    {kFiBinary, nullptr, 0},
    {kFiTaxsetBox, nullptr, 0},
    {kFiTaxset, nullptr, 0},
    {kFiReverse, nullptr, 0},
    {kFiPermdel, nullptr, 0},
    {kFiAlways, nullptr, 0},
};

} // namespace

// The dialog works on the globals fltr and taxsetTag, so the result of myModalDialog is all there
// is to return.
int filterDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("NewFilterDlg", kFiHelp);
    return myModalDialog("Filter", "Filter", filterHandler, kFiCommands,
                         sizeof kFiCommands / sizeof kFiCommands[0], kListFilter, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

void defineFilterDialog() {
    using K = HlKind;
    // The item numbers must match those the handlers use. Popups and text fields have a null text
    // here because filterHandler fills them when the dialog opens.
    hlDefineDialog("Filter",
                   {{3, K::StaticText, "Retain trees that satisfy all of the following criteria:"},
                    {kFiBest, K::CheckBox, "Best score according to current optimality criterion"},
                    {kFiMaxBox, K::CheckBox, "Score less than or equal to"},
                    {kFiMax, K::EditText, nullptr},
                    {kFiMinBox, K::CheckBox, "Score greater than or equal to"},
                    {kFiMin, K::EditText, nullptr},
                    {kFiConstrBox, K::CheckBox, "Compatible with constraint tree:"},
                    {kFiConstr, K::Popup, nullptr},
                    {kFiSDBox, K::CheckBox, "Within this many symmetric-difference units:"},
                    {kFiSD, K::EditText, nullptr},
                    {13, K::StaticText, "of tree number"},
                    {kFiFrom, K::EditText, nullptr},
                    {kFiLessResolved, K::CheckBox,
                     "Polytomous trees only if more highly resolved compatible trees do not exist"},
                    {kFiNumGEBox, K::CheckBox, "Tree number greater than or equal to"},
                    {kFiNumGE, K::EditText, nullptr},
                    {kFiNumLEBox, K::CheckBox, "Tree number less than or equal to"},
                    {kFiNumLE, K::EditText, nullptr},
                    {kFiBinary, K::CheckBox, "Tree is binary (fully dichotomous)"},
                    {kFiTaxsetBox, K::CheckBox, "Contains all members of taxon set:"},
                    {kFiTaxset, K::Popup, nullptr},
                    {23, K::StaticText, "Options:"},
                    {kFiReverse, K::CheckBox, "Reverse the filter (hide trees that satisfy any criterion)"},
                    {kFiPermdel, K::CheckBox, "Delete the trees the filter hides"},
                    {kFiAlways, K::CheckBox, "Apply the filter even when no tree satisfies it"},
                    {kFiHelp, K::PushButton, "Help"}},
                   kFiHelp);
}
