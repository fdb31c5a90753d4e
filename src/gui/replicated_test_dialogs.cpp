// The dialogs of the parsimony tests that repeat a search on shuffled data:
// the permutation tail-probability tests (PTP, T-PTP against a constraint
// tree, or "compare-2" between two constraint trees) and the
// partition-homogeneity test.  Each edits its command's options and echoes
// the command; the searches of the replicates keep their own options.
#include <cstdint>
#include <cstring>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/search/constraints.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/messages.h"

namespace {

// The permutation-test and partition-homogeneity dialogs edit the shared records permOpt and
// homOpt in place, and the chosen character partition goes into gHomPartition by name. Each
// handler builds its radio groups and pop-ups on the init message, then copies the stored options
// into the controls. Button choices are written back as soon as a control changes, while typed
// fields are read only at validation, where a nonzero return refuses the entry. The layouts
// registered at the end of the file supply the dialog names and item numbers that the handlers and
// the two opening functions rely on.
constexpr const char* kMsg509 = "The value specified for the number of replicates is invalid.";

// The replicates field read at validation: 0, or 1 after the option's
// message (text, nothing) or error 509 (fewer than minimum), the field
// selected.
int readReplicates(DlgInfo* dialog, int item, int minimum, int32_t* nreps) {
    // The limit is tested on the double, before the cast to int32_t, and *nreps is written only on
    // success, so a refused entry leaves the stored count as it was. With a minimum of 2, an entry
    // of 1 is refused and 2 passes.
    double value = 0;
    if (readDlgNumberField(dialog, -1, item, "nreps", true, &value) != 0) return 1;
    if (value < minimum) {
        errorMsg(509, kMsg509);
        return refuseDlgField(dialog, -1, item);
    }
    *nreps = int32_t(value);
    return 0;
}

void showSeed(DlgInfo* dialog, int item, const RNGSeed& seed) {
    setDlgSeed(dialog, item, seed.w[0], seed.w[1], seed.w[2], seed.w[3]);
}

// ---- permutation tests ---------------------------------------------------------

enum PtpItem : int {
    // These numbers have to agree with the "PTP" layout in defineReplicatedTestDialogs, so a
    // change in one needs the same change in the other. The gaps, such as 8 and 10, are static
    // texts that the handler never addresses.
    kPtpPTP = 4,
    kPtpTPTP = 5,
    kPtpCompare2 = 6,
    kPtpTestGroup = 7,
    kPtpConstraint = 9,
    kPtpFirst = 11,
    kPtpSecond = 13,
    kPtpConverse = 14,
    kPtpHeuristic = 16,
    kPtpBandB = 17,
    kPtpSearchGroup = 18,
    kPtpAllTaxa = 20,
    kPtpIngroup = 21,
    kPtpRandomizeGroup = 22,
    kPtpReplicates = 24,
    kPtpSeed = 26,
};

// The constraint at a row (1-based) of a constraints pop-up; null for none.
ConstraintDef* constraintAtMenuValue(int value) {
    // Each step moves one definition on and lowers value by one. For row 3 of A, B, C it goes to B
    // with value 2, then to C with value 1, and returns C. Row 4 of the same list runs off the end
    // and gives null.
    ConstraintDef* def = firstConstraint();
    for (; def != nullptr && value > 1; --value)
        def = def->next;
    // A value of 0 or less never enters the loop and leaves def on the first constraint, so this
    // test is what turns it into null.
    return value == 1 ? def : nullptr;
}

// The test shown: T-PTP needs a constraint, "compare-2" two of them.
int32_t shownPermuteTest() {
    // With one constraint defined, a stored "compare-2" is reported as plain PTP while a stored
    // T-PTP stands; with none, both are reported as PTP.
    const uint32_t n = numConstraints();
    if ((permOpt.test == kPermTestTPTP && n < 1) || (permOpt.test == kPermTestCompare2 && n < 2))
        return kPermTestPTP;
    return permOpt.test;
}

// The test buttons depend on how many constraints exist, the pop-ups and Converse on the test
// passed in. With one constraint and T-PTP, its own pop-up and Converse are enabled, while the
// "compare-2" button and its two pop-ups are not.
void enablePtpItems(DialogRef ref, int32_t test) {
    const uint32_t n = numConstraints();
    enableDlgItem(ref, kPtpTPTP, n >= 1);
    enableDlgItem(ref, kPtpCompare2, n >= 2);
    enableDlgItem(ref, kPtpConstraint, test == kPermTestTPTP);
    enableDlgItem(ref, kPtpFirst, test == kPermTestCompare2);
    enableDlgItem(ref, kPtpSecond, test == kPermTestCompare2);
    enableDlgItem(ref, kPtpConverse, test != kPermTestPTP);
}

int ptpDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        // The group values are stored in permOpt and compared with the kPermTest constants without
        // conversion, so the buttons listed here must stay in step with those constants.
        initDlgRadioButtonGroup(ref, false, kPtpTestGroup, kPtpPTP, kPtpTPTP, kPtpCompare2, 0);
        initDlgRadioButtonGroup(ref, false, kPtpSearchGroup, kPtpHeuristic, kPtpBandB, 0);
        initDlgRadioButtonGroup(ref, false, kPtpRandomizeGroup, kPtpAllTaxa, kPtpIngroup, 0);
        // "compare-2" compares the first constraint with the next unless
        // others were named.
        const ConstraintDef* first = permOpt.first != nullptr ? permOpt.first : firstConstraint();
        const ConstraintDef* second = permOpt.second;
        // The default second tree follows whichever first tree is in use. With A, B, C defined and
        // only B named, the pair shown is B and C; when the first is the last in the list, second
        // stays null.
        if (second == nullptr && first != nullptr) second = first->next;
        // These defaults go only into the menus; permOpt is not changed until validation. A
        // failure in one menu skips the rest and makes the init message fail.
        if (installConstraintsMenu(dialog, kPtpConstraint, permOpt.ptpConstraint) != 0 ||
            installConstraintsMenu(dialog, kPtpFirst, first) != 0 ||
            installConstraintsMenu(dialog, kPtpSecond, second) != 0)
            return 1;
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kPtpTestGroup, shownPermuteTest());
        setDlgRadioGroupValue(ref, kPtpSearchGroup, permOpt.search);
        setDlgRadioGroupValue(ref, kPtpRandomizeGroup, permOpt.randomize);
        checkDlgItem(ref, kPtpConverse, permOpt.converse);
        setDlgInt(dialog, kPtpReplicates, permOpt.nreps);
        showSeed(dialog, kPtpSeed, permOpt.seed);
        // The same fallback test is used as for the radio group above, so the enabled pop-ups
        // match the button shown as selected.
        enablePtpItems(ref, shownPermuteTest());
        return 0;
    case kDlgMsgControlChanged:
        permOpt.test = getDlgRadioGroupValue(ref, kPtpTestGroup);
        permOpt.search = getDlgRadioGroupValue(ref, kPtpSearchGroup);
        permOpt.randomize = getDlgRadioGroupValue(ref, kPtpRandomizeGroup);
        permOpt.converse = isDlgItemChecked(ref, kPtpConverse);
        // This has to come after permOpt.test is read back, so that the pop-ups follow the button
        // just pressed.
        enablePtpItems(ref, permOpt.test);
        return 0;
    case kDlgMsgValidate: {
        // The two readers signal success in opposite ways: readDlgSeed returns true,
        // readReplicates returns 0. Each value is stored as it is accepted, so a good seed is
        // already in permOpt when the replicate count is refused.
        if (!readDlgSeed(dialog, kPtpSeed, &permOpt.seed)) return 1;
        if (readReplicates(dialog, kPtpReplicates, 1, &permOpt.nreps) != 0) return 1;
        // The test was stored when its button changed, so it decides here which pop-ups are read.
        // Constraints belonging to the other tests keep their earlier values.
        if (permOpt.test == kPermTestTPTP) {
            permOpt.ptpConstraint = constraintAtMenuValue(getDlgPopupMenuValue(ref, kPtpConstraint));
        } else if (permOpt.test == kPermTestCompare2) {
            const ConstraintDef* first = constraintAtMenuValue(getDlgPopupMenuValue(ref, kPtpFirst));
            const ConstraintDef* second = constraintAtMenuValue(getDlgPopupMenuValue(ref, kPtpSecond));
            // Pointers are compared, so picking the same row twice is refused, and so are two
            // pop-ups that both yield null. The pair is stored only afterwards, which keeps the
            // earlier pair when this one is refused.
            if (first == second) {
                errorMsg(563, "You must specify two different constraint trees for the \"compare-2\" test.");
                return 1;
            }
            permOpt.first = first;
            permOpt.second = second;
        }
        return 0;
    }
    default:
        return 0;
    }
}

// Radio buttons are represented by their groups, not listed singly. The replicates field alone has
// an entry filter, wholeNumberEntry.
const DlgItemCmd kPtpItems[] = {
    {kPtpTestGroup, nullptr, 0},      {kPtpConstraint, nullptr, 0},
    {kPtpFirst, nullptr, 0},          {kPtpSecond, nullptr, 0},
    {kPtpConverse, nullptr, 0},       {kPtpSearchGroup, nullptr, 0},
    {kPtpRandomizeGroup, nullptr, 0}, {kPtpReplicates, wholeNumberEntry, 0},
    {kPtpSeed, nullptr, 0},
};

// ---- partition homogeneity -------------------------------------------------------

enum HomPartItem : int {
    // These numbers must match the "PartHomTest" layout; 5, 9 and 11 are its static texts.
    kHpReplicates = 4,
    kHpHeuristic = 6,
    kHpBandB = 7,
    kHpSearchGroup = 8,
    kHpSeed = 10,
    kHpPartition = 12,
};

// The pop-up is built from this list and its chosen row is turned back into an object through the
// same list, so both uses must see the same order.
NexObj* charPartitionList() {
    return getNexObjs()->charPartitions;
}

// The choice is held as a name and looked up afresh on each call. An empty name means no choice
// and skips the lookup.
NexObj* chosenHomPartition() {
    return gHomPartition.text[0] != '\0' ? findMatchingCharPartition(gHomPartition.text) : nullptr;
}

int homPartDlgHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        initDlgRadioButtonGroup(ref, false, kHpSearchGroup, kHpHeuristic, kHpBandB, 0);
        if (makeNexObjDlgPopupMenu(dialog, kHpPartition, charPartitionList(), chosenHomPartition()) != 0)
            return 1;
        selectDlgTextItem(ref, kHpReplicates);
        return 0;
    case kDlgMsgSetControls:
        setDlgInt(dialog, kHpReplicates, homOpt.nreps);
        setDlgRadioGroupValue(ref, kHpSearchGroup, homOpt.search);
        showSeed(dialog, kHpSeed, homOpt.seed);
        // With no character partitions defined there is nothing to pick, and the pop-up is
        // disabled.
        enableDlgItem(ref, kHpPartition, charPartitionList() != nullptr);
        return 0;
    case kDlgMsgControlChanged:
        homOpt.search = getDlgRadioGroupValue(ref, kHpSearchGroup);
        return 0;
    case kDlgMsgValidate:
        if (!readDlgSeed(dialog, kHpSeed, &homOpt.seed)) return 1;
        // At least 2 replicates are required here, whereas the permutation tests accept 1.
        return readReplicates(dialog, kHpReplicates, 2, &homOpt.nreps);
    case kDlgMsgOK: {
        // The partition chosen; one named as it is stays as typed.
        NexObj* partition = nexObjAtMenuValue(charPartitionList(), getDlgPopupMenuValue(ref, kHpPartition));
        // A null partition leaves the stored name alone. When no name was stored,
        // chosenHomPartition gives null, so any partition picked counts as different and its name
        // is copied.
        if (partition != nullptr && partition != chosenHomPartition())
            strcpy_n(gHomPartition.text, partition->name, sizeof gHomPartition.text);
        return 0;
    }
    default:
        return 0;
    }
}

const DlgItemCmd kHomPartItems[] = {
    {kHpReplicates, wholeNumberEntry, 0},
    {kHpSearchGroup, nullptr, 0},
    {kHpSeed, nullptr, 0},
    {kHpPartition, nullptr, 0},
};

} // namespace

// Every nonzero result of myModalDialog is folded into 1, so callers can tell only 0 from not 0.
int ptpDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("PtpDlg", 0);
    return myModalDialog("PTP", "Permute", ptpDlgHandler, kPtpItems, sizeof kPtpItems / sizeof kPtpItems[0],
                         kListPermute, 0, kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

// The dialog name must be the one registered below, while the help topic has its own name,
// "PartHomDlg".
int homPartDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("PartHomDlg", 0);
    return myModalDialog("PartHomTest", "HomPart", homPartDlgHandler, kHomPartItems,
                         sizeof kHomPartItems / sizeof kHomPartItems[0], kListHomPart, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr) == 0
               ? 0
               : 1;
}

void defineReplicatedTestDialogs() {
    using K = HlKind;
    // Each radio group is an item of its own, numbered just after its buttons. Pop-ups and edit
    // fields have null text because the handler fills them when the dialog opens.
    hlDefineDialog("PTP", {{3, K::StaticText, "Test:"},
                           {4, K::RadioButton, "PTP"},
                           {5, K::RadioButton, "T-PTP"},
                           {6, K::RadioButton, "\"Compare-2\" T-PTP"},
                           {7, K::RadioGroup, nullptr},
                           {8, K::StaticText, "Constraint tree:"},
                           {9, K::Popup, nullptr},
                           {10, K::StaticText, "First tree:"},
                           {11, K::Popup, nullptr},
                           {12, K::StaticText, "Second tree:"},
                           {13, K::Popup, nullptr},
                           {14, K::CheckBox, "Converse"},
                           {15, K::StaticText, "Search:"},
                           {16, K::RadioButton, "Heuristic"},
                           {17, K::RadioButton, "Branch-and-bound"},
                           {18, K::RadioGroup, nullptr},
                           {19, K::StaticText, "Randomize states among:"},
                           {20, K::RadioButton, "All taxa"},
                           {21, K::RadioButton, "Ingroup taxa only"},
                           {22, K::RadioGroup, nullptr},
                           {23, K::StaticText, "Number of replicates:"},
                           {24, K::EditText, nullptr},
                           {25, K::StaticText, "Random number seed:"},
                           {26, K::EditText, nullptr}});
    hlDefineDialog("PartHomTest", {{3, K::StaticText, "Number of replicates:"},
                                   {4, K::EditText, nullptr},
                                   {5, K::StaticText, "Search:"},
                                   {6, K::RadioButton, "Heuristic"},
                                   {7, K::RadioButton, "Branch-and-bound"},
                                   {8, K::RadioGroup, nullptr},
                                   {9, K::StaticText, "Random number seed:"},
                                   {10, K::EditText, nullptr},
                                   {11, K::StaticText, "Character partition:"},
                                   {12, K::Popup, nullptr}});
}
