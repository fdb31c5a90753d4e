// The dialogs of two commands that thin what is in memory: Condense (collapse
// unsupported branches, drop duplicate trees) and MergeTaxa (delete taxa
// that are redundant with, or similar to, a taxon kept).
#include <cstdint>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/status_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/strings.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/dialog_definitions.h"

namespace {

// ---- Condense ----------------------------------------------------------------------------------

enum CondenseItem : int {
    // Item numbers are the ones that defineTreeCommandDialogs gives the CondenseTrees items, so a
    // number changed in one place must be changed in the other.
    kCondenseDefaults = 3,
    kCollapseBox = 4,
    kCollapseMax = 5,
    kCollapseMin = 6,
    kCollapseAmb = 7,
    kCollapseGroup = 8,
    kDeleteDuplicates = 9,
};

// Only trees of a data set with characters can have branches collapsed.
bool sCanCollapse = false;

// Derives the enabled state from the boxes as they stand on screen, so it has to run after the
// handler has set or read them. OK needs at least one of the two jobs checked, since with neither
// there would be nothing to do.
void enableCondenseItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool collapse = isDlgItemChecked(ref, kCollapseBox);
    enableDlgItem(ref, kDlgItemOK, collapse || isDlgItemChecked(ref, kDeleteDuplicates));
    enableDlgItem(ref, kCollapseBox, sCanCollapse);
    // The three criteria mean something only while branches are to be collapsed, so they follow
    // the box.
    enableDlgItemList(dialog, collapse, kCollapseMax, kCollapseMin, kCollapseAmb, 0);
}

// Keeps condenseCollapse and condenseDelDupes in step with the controls: SetControls copies the
// settings to the screen, and ControlChanged copies the screen back at once, which leaves nothing
// to store when OK is pressed.
int condenseHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // The order of the buttons fixes the group's values: 0 for maximum length, 1 for minimum
        // length, 2 for identical MPR-sets. The conversions to and from condenseCollapse below
        // depend on it.
        initDlgRadioButtonGroup(ref, false, kCollapseGroup, kCollapseMax, kCollapseMin, kCollapseAmb, 0);
        return 0;
    case kDlgMsgSetControls: {
        // Without character data the box is shown clear whatever the setting says; the setting
        // itself is not touched here.
        const bool collapse = sCanCollapse && condenseCollapse != kCollapseNo;
        checkDlgItem(ref, kCollapseBox, collapse);
        // The setting runs one above the group value, so 3 selects value 2, the MPR-set button.
        // kCollapseNo has no button, hence the test.
        if (collapse) setDlgRadioGroupValue(ref, kCollapseGroup, condenseCollapse - 1);
        checkDlgItem(ref, kDeleteDuplicates, condenseDelDupes);
        enableCondenseItems(dialog);
        return 0;
    }
    case kDlgMsgControlChanged:
        // The reverse of the mapping in SetControls: the minimum length button has group value 1
        // and is stored as 2, while a clear box stores kCollapseNo whichever button is selected.
        condenseCollapse = isDlgItemChecked(ref, kCollapseBox)
                               ? getDlgRadioGroupValue(ref, kCollapseGroup) + 1
                               : int32_t(kCollapseNo);
        condenseDelDupes = isDlgItemChecked(ref, kDeleteDuplicates);
        enableCondenseItems(dialog);
        return 0;
    default:
        return 0;
    }
}

// The title for handleChangeDefaults travels as an integer argument; a string literal lasts for
// the whole run, so the pointer stays valid.
const DlgItemCmd kCondenseItems[] = {
    {kCondenseDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Condense trees")},
    {kCollapseBox, nullptr, 0},
    {kCollapseGroup, nullptr, 0},
    {kDeleteDuplicates, nullptr, 0},
};

// ---- MergeTaxa ---------------------------------------------------------------------------------

enum MergeItem : int {
    // These match the MergeTaxa items in defineTreeCommandDialogs. The numbers skipped belong to
    // static texts, which the handler never addresses.
    kMergeDefaults = 3,
    kKeepComplete = 7,
    kKeepFirst = 8,
    kKeepRandom = 9,
    kChooseGroup = 10,
    kMergeSeed = 12,
    kSimilarBox = 13,
    kThreshold = 14,
    kMinKeep = 17,
};

// The settings are stored at two different times: the criterion and the seed as controls change,
// the minimum count and the threshold at OK, after Validate has checked their text.
int mergeTaxaHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kChooseGroup, kKeepComplete, kKeepFirst, kKeepRandom, 0);
        selectDlgTextItem(ref, kMergeSeed);
        return 0;
    case kDlgMsgSetControls: {
        // Unlike the Condense criterion, this one is stored as the group value itself: 0 keeps the
        // most complete taxon, 1 the first, 2 a random one.
        setDlgRadioGroupValue(ref, kChooseGroup, mrgTaxOpt.choose);
        const uint32_t* seed = mrgTaxOpt.seed;
        setDlgSeed(dialog, kMergeSeed, seed[0], seed[1], seed[2], seed[3]);
        // A threshold of exactly 1.0 stands for no merging of similar taxa. A stored 0.95
        // therefore checks the box and shows 0.95, while 1.0 clears the box and shows 0.99 as a
        // suggestion, which is not stored unless the box is checked at OK.
        const bool similar = mrgTaxOpt.simThreshold != 1.0;
        checkDlgItem(ref, kSimilarBox, similar);
        setDlgDouble(dialog, kThreshold, similar ? mrgTaxOpt.simThreshold : 0.99, 8);
        setDlgInt(dialog, kMinKeep, mrgTaxOpt.minKeep);
        return 0;
    }
    case kDlgMsgControlChanged: {
        mrgTaxOpt.choose = getDlgRadioGroupValue(ref, kChooseGroup);
        // A seed is taken once it reads as one; a bad one is reported when
        // the user presses OK, not at every key.
        uint32_t seed[4] = {0, 0, 0, 0};
        char text[kDlgTextSize];
        // Parsing into a local array keeps the last good seed intact while the text is incomplete,
        // and replaces its four words together.
        if (stringToSeed(getDlgText(dialog, kMergeSeed, text), seed) == 0)
            for (int i = 0; i < 4; ++i)
                mrgTaxOpt.seed[i] = seed[i];
        return 0;
    }
    case kDlgMsgValidate: {
        uint32_t seed[4] = {0, 0, 0, 0};
        bool ok = true;
        getDlgSeed(dialog, kMergeSeed, seed, &ok);
        if (!ok) return 1;
        // The count and the threshold as their options would take them.
        double value = 0;
        // The number read here is dropped; the call serves to check the field, and the OK case
        // reads it again to store it.
        if (readDlgNumberField(dialog, -1, kMinKeep, "minKeep", true, &value) != 0) return 1;
        // The threshold is checked only when its box is, so text in a field that is not used
        // cannot hold up OK.
        if (isDlgItemChecked(ref, kSimilarBox) &&
            readDlgNumberField(dialog, -1, kThreshold, "simThreshold", false, &value) != 0)
            return 1;
        return 0;
    }
    case kDlgMsgOK:
        mrgTaxOpt.minKeep = int32_t(getDlgUint(dialog, kMinKeep));
        // A clear box stores 1.0 and ignores the field, which is the value SetControls recognizes
        // as off the next time.
        mrgTaxOpt.simThreshold = isDlgItemChecked(ref, kSimilarBox) ? getDlgDouble(dialog, kThreshold) : 1.0;
        return 0;
    default:
        return 0;
    }
}

// Typing a threshold asks for the merging of similar taxa.
int handleSimThresholdItem(DlgInfo* dialog, int, intptr_t) {
    // Without this a typed threshold would be lost when the box was clear, because OK would store
    // 1.0 instead.
    checkDlgItem(getDlgRef(dialog), kSimilarBox, true);
    return 0;
}

const DlgItemCmd kMergeItems[] = {
    {kMergeDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Merge Taxa")},
    {kChooseGroup, nullptr, 0},
    {kSimilarBox, nullptr, 0},
    {kThreshold, handleSimThresholdItem, 0},
};

} // namespace

int condenseDlg() {
    // Set before the dialog opens, because the handler consults it as soon as the controls are
    // first filled in.
    sCanCollapse = (activeDataBlockFlags() & kDataHasChars) != 0;
    const DlgHelpInfo help = setDlgHelpInfo("CondenseTrees", 0);
    // Any nonzero result, such as that of Cancel, becomes 1, so callers see just 0 or 1.
    return myModalDialog("CondenseTrees", "Condense", condenseHandler, kCondenseItems,
                         sizeof kCondenseItems / sizeof kCondenseItems[0], kListCondense, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

int mergeTaxaDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("MergeTaxa", 0);
    return myModalDialog("MergeTaxa", "MergeTaxa", mergeTaxaHandler, kMergeItems,
                         sizeof kMergeItems / sizeof kMergeItems[0], kListMergeTaxa, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// The dialog names must agree with those condenseDlg and mergeTaxaDlg pass to myModalDialog, and
// the item numbers with CondenseItem and MergeItem.
void defineTreeCommandDialogs() {
    using K = HlKind;
    hlDefineDialog("CondenseTrees",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::CheckBox, "Collapse branches..."},
                    {5, K::RadioButton, "if maximum length is zero"},
                    {6, K::RadioButton, "if minimum length is zero"},
                    {7, K::RadioButton, "if MPR-sets of incident nodes are identical (\"amb=\")"},
                    {8, K::RadioGroup, nullptr},
                    {9, K::CheckBox, "Eliminate duplicate trees"}});
    hlDefineDialog(
        "MergeTaxa",
        {{3, K::PushButton, "Defaults..."},
         {4, K::StaticText, "Reduce number of taxa by merging redundant/similar taxa"},
         {5, K::StaticText,
          "A group of redundant taxa is one for which the intersection of states assigned to each member is "
          "non-empty for each included character (site)."},
         {6, K::StaticText, "Criterion for choosing which group memeber to retain:"},
         {7, K::RadioButton, "Keep \"most complete\" (least missing data)"},
         {8, K::RadioButton, "Always keep first (in data matrix order)"},
         {9, K::RadioButton, "Choose randomly"},
         {10, K::RadioGroup, nullptr},
         {11, K::StaticText, "Random number seed:"},
         {12, K::EditText, nullptr},
         {13, K::CheckBox, "Also iteratively merge pairs of \"similar\" taxa, P ="},
         {14, K::EditText, nullptr},
         {15, K::StaticText,
          "To be considered similar, the fraction of identical or overlapping, non-missing, character states "
          "must equal or exceed this value"},
         {16, K::StaticText, "Always keep at least"},
         {17, K::EditText, nullptr},
         {18, K::StaticText, "taxa"}});
}
