// The Set Maxtrees dialog: the bound on the trees in memory, the amount of
// an automatic increase and what happens when the bound is hit (nothing,
// a question, an automatic increase).  It runs over the Maxtrees settings
// of Set, so that Cancel puts all three back, and resizes the tree buffer
// when the bound changed.
#include <cstdint>

#include "src/common/data/option_list_ids.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

enum MaxtreesItem : int { kMtDefaults = 3, kMtValue = 5, kMtAutoInc = 6, kMtRule = 10 };

constexpr uint32_t kLargestMaxtrees = 2147483646u;

// The least value the dialog accepts under the prompt rule, the value at
// opening and the title of OK.
uint32_t sMinimum = 0;
uint32_t sOpening = 0;
const char* sSetLabel = nullptr;

// Typing an amount chooses the automatic increase.
const TypedValueChoice kAutoIncChoice = {kEntryUnsigned, kMtRule, kIncreaseAuto};

// The proposed value of the field: refused with the message of the bound,
// of the prompt rule's minimum or of trees that would be lost.  0 accepted.
int checkMaxtreesField(DlgInfo* dialog, uint64_t* value) {
    char text[kDlgTextSize];
    getDlgText(dialog, kMtValue, text);
    const uint32_t v = getDlgUint(dialog, kMtValue);
    if (v == kDlgUintInvalid || v > kLargestMaxtrees) {
        errorMsg(733, "'Maxtrees' may not exceed %u in this implementation.", kLargestMaxtrees);
        return 1;
    }
    if (text[0] == '\0' || v == 0) {
        errorMsg(733, "'Maxtrees' must be at least 1.");
        return 1;
    }
    *value = v;
    if (getMainTreeBuffer(nullptr) == nullptr) return 0;
    if (treeInfo.increase == kIncreasePrompt && v < sMinimum) {
        errorMsg(734, "Either cancel or specify a value for 'Maxtrees' greater than %d.", int(sMinimum) - 1);
        return 1;
    }
    const uint32_t count = numTreesInMainBuffer(nullptr);
    if (v < count) {
        if (treeFilterInEffect()) {
            errorMsg(784, "You cannot discard trees while a filter is in effect.");
            return 1;
        }
        const uint32_t lost = count - v;
        if (!userQuery(true, "Do you really want to discard %u %s?", lost, lost == 1 ? "tree" : "trees"))
            return 1;
    }
    return 0;
}

int maxtreesHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kMtRule, 7, 8, 9, 0);
        sOpening = getMaxtreesValue();
        if (sSetLabel != nullptr) setDlgButtonTitle(ref, kDlgItemOK, sSetLabel);
        return 0;
    case kDlgMsgSetControls:
        setDlgUint(dialog, kMtValue, getMaxtreesValue());
        setDlgUint(dialog, kMtAutoInc, getAutoIncreaseAmount());
        setDlgRadioGroupValue(ref, kMtRule, treeInfo.increase);
        return 0;
    case kDlgMsgShown:
        selectDlgTextItem(ref, kMtValue);
        return 0;
    case kDlgMsgControlChanged:
        treeInfo.increase = getDlgRadioGroupValue(ref, kMtRule);
        return 0;
    case kDlgMsgValidate: {
        uint64_t value = 0;
        if (checkMaxtreesField(dialog, &value) != 0) return refuseDlgField(dialog, -1, kMtValue);
        if (treeInfo.increase == kIncreaseAuto) {
            double amount = 0;
            if (readDlgNumberField(dialog, -1, kMtAutoInc, "autoInc", true, &amount) != 0) return 1;
            if (amount < 1) {
                errorMsg(0, "'autoInc' must be at least 1.");
                return refuseDlgField(dialog, -1, kMtAutoInc);
            }
            treeInfo.autoInc = int32_t(amount);
        }
        treeInfo.maxtrees = int32_t(value);
        return 0;
    }
    case kDlgMsgOK:
        if (getMainTreeBuffer(nullptr) != nullptr && getMaxtreesValue() != sOpening) {
            const uint32_t wanted = getMaxtreesValue();
            setMaxtreesValue(sOpening);
            if (resizeTreeBufferForMaxtrees(wanted) != 0) {
                selectDlgTextItem(ref, kMtValue);
                return 1;
            }
        }
        return 0;
    default:
        return 0;
    }
}

const DlgItemCmd kMaxtreesItems[] = {
    {kMtDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Maxtrees")},
    {kMtValue, wholeNumberEntry, 0},
    {kMtAutoInc, handleTypedValueChoice, typedValueChoice(kAutoIncChoice)},
    {kMtRule, nullptr, 0},
};

} // namespace

int setMaxtreesDlg(int minimum, const char* setLabel) {
    sMinimum = uint32_t(minimum > 0 ? minimum : 0);
    sSetLabel = setLabel;
    const uint32_t previous = getMaxtreesValue();
    const DlgHelpInfo help = setDlgHelpInfo("SetMaxtrees", 12);
    const int result = myModalDialog("SetMaxtrees", "Set", maxtreesHandler, kMaxtreesItems,
                                     sizeof kMaxtreesItems / sizeof kMaxtreesItems[0], kListMaxtrees, 0,
                                     kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
    if (result == 0) showMaxtreesChange(previous, false);
    return result;
}

void defineMaxtreesDialog() {
    using K = HlKind;
    hlDefineDialog("SetMaxtrees",
                   {{3, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "Maxtrees:"},
                    {5, K::EditText, nullptr},
                    {6, K::EditText, nullptr},
                    {7, K::RadioButton, "Leave unchanged, and don't prompt"},
                    {8, K::RadioButton, "Prompt for new value"},
                    {9, K::RadioButton, "Automatically increase by"},
                    {10, K::RadioGroup, nullptr},
                    {11, K::StaticText, "When the limit is hit:"},
                    {12, K::PushButton, "Help"}},
                   12);
}
