// The dialogs of the commands that compare or summarise the trees in memory:
// the consensus of chosen trees, the distances between trees and their
// agreement subtrees.  Each works on its command's remembered tree list and
// echoes the command with the chosen trees and the changed options after
// "/"; the file each may write is named only when its box is checked.
#include <cstdint>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/mast.h"
#include "src/common/consensus/tree_distances.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"

namespace {

// ---- ConTree -----------------------------------------------------------------------------------

enum ConTreeItem : int {
    // These numbers tie three places together: the handler, kCtCommands and the item list in
    // defineTreeCompareDialogs. Item 4, the "Trees:" label, has no name because no code here
    // touches it after it is defined.
    kCtDefaults = 3,
    kCtTrees = 5,
    kCtAll = 6,
    kCtStrict = 7,
    kCtSemistrict = 8,
    kCtAdams = 9,
    kCtMajRule = 10,
    kCtPercentLabel = 11,
    kCtPercent = 12,
    kCtLE50 = 13,
    kCtGrpFreq = 14,
    kCtUseTreeWts = 15,
    kCtSupportLabel = 16,
    kCtSupportBrLens = 17,
    kCtSupportLabels = 18,
    kCtShowTree = 19,
    kCtIndices = 20,
    kCtTreeFile = 21,
    kCtHelp = 22,
};

// Offered when conOpt.treeFile is empty at opening, and put back when the option values are
// replaced.
constexpr const char* kDefaultConsensusFile = "consensus.tre";

// The working name of the consensus tree file, and whether one is written.
char* sConTreeFile = nullptr;
// Conopt has no flag for this in the handler, so the box is drawn from here, and on OK this alone
// decides whether conOpt.treeFile gets a name.
bool sSaveConTrees = false;

// The boxes that map one to one onto an option.
const struct {
    // The pointers lead straight into conOpt, so the same rows serve both directions: SetControls
    // copies flag to box and ControlChanged copies box to flag. A new plain check box needs a row
    // here and one in kCtCommands.
    int item;
    bool* flag;
} kCtFlags[] = {{kCtStrict, &conOpt.strict},
                {kCtSemistrict, &conOpt.semistrict},
                {kCtAdams, &conOpt.adams},
                {kCtMajRule, &conOpt.majRule},
                {kCtLE50, &conOpt.LE50},
                {kCtGrpFreq, &conOpt.grpFreq},
                {kCtUseTreeWts, &conOpt.useTreeWts},
                {kCtShowTree, &conOpt.showTree},
                {kCtIndices, &conOpt.indices}};

// Works from conOpt and not from the boxes, so callers must bring conOpt up to date first. It runs
// after the controls are filled and again after each change is read.
void enableConTreeItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool majRule = conOpt.majRule;
    // The cut-off and the frequency table belong to majority rule alone. The closing 0 ends the
    // variable-length item list and must stay last.
    enableDlgItemList(dialog, majRule, kCtPercentLabel, kCtPercent, kCtGrpFreq, 0);
    // Keeping further compatible groups is offered only at the lowest cut-off: 50 passes the test,
    // 51 and above turn the box off.
    enableDlgItem(ref, kCtLE50, majRule && conOpt.percent < 51);
    // Weights make a difference only if some tree in memory has a weight other than one, so the
    // box is off for a buffer of equally weighted trees.
    enableDlgItem(ref, kCtUseTreeWts, majRule && haveNonunitTreeWeights(getMainTreeBuffer(nullptr)));
    enableDlgTreeListItems(dialog, kCtAll);
}

// Check boxes and the percent go into conOpt as soon as they change, while the file name stays in
// sConTreeFile until OK. A nonzero return from Prepare or Validate reports failure or a refused
// value.
int conTreeHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        // The buffer must exist before copyPathname writes into it just below, so a failure here
        // stops the opening.
        if (initDlgOptionalFile(&sSaveConTrees, &sConTreeFile) != 0) return 1;
        // The name last written is offered again; the file is written only
        // when the box is checked, so the option starts empty and the echo
        // names the file whenever one is written.
        copyPathname(conOpt.treeFile[0] != '\0' ? conOpt.treeFile : kDefaultConsensusFile, sConTreeFile);
        // Emptied only after the name has been copied out: with "my.tre" in the option,
        // sConTreeFile now holds "my.tre" and the option holds "". Swapping the two steps would
        // offer the default name each time.
        conOpt.treeFile[0] = '\0';
        return 0;
    case kDlgMsgInit:
        dialog->echoFxn = dlgTreeListEcho;
        return createDlgTreeList(dialog, kCtTrees);
    // The working name is kept outside conOpt, so replacing the option values does not reach it
    // and it is reset by hand. The state of the save box is left as it was.
    case kDlgMsgValuesReplaced:
        copyPathname(kDefaultConsensusFile, sConTreeFile);
        return 0;
    case kDlgMsgSetControls:
        for (const auto& f : kCtFlags)
            checkDlgItem(ref, f.item, *f.flag);
        // The percent is a number and has no row in kCtFlags, so it is filled in and read back
        // separately.
        setDlgInt(dialog, kCtPercent, conOpt.percent);
        // Two independent bits share saveSupport: 1 for branch lengths, 2 for node labels. A value
        // of 3 checks both boxes and 0 neither.
        checkDlgItem(ref, kCtSupportBrLens, (conOpt.saveSupport & 1) != 0);
        checkDlgItem(ref, kCtSupportLabels, (conOpt.saveSupport & 2) != 0);
        // This box is left out of kCtFlags because checking it also asks for a file name;
        // handleConTreeFileBox deals with that.
        checkDlgItem(ref, kCtTreeFile, sSaveConTrees);
        enableConTreeItems(dialog);
        return 0;
    case kDlgMsgControlChanged: {
        // The whole table is read back whichever control changed, so the handler needs no case for
        // each box.
        for (const auto& f : kCtFlags)
            *f.flag = isDlgItemChecked(ref, f.item);
        // The value is built afresh from both boxes, so clearing one drops its bit: both checked
        // give 1 | 2 = 3, and then clearing the labels gives 1.
        conOpt.saveSupport = (isDlgItemChecked(ref, kCtSupportBrLens) ? 1 : 0) |
                             (isDlgItemChecked(ref, kCtSupportLabels) ? 2 : 0);
        // A percent is taken once it reads as one; a bad one is reported on OK.
        if (const int32_t percent = getDlgInt(dialog, kCtPercent);
            percent != kDlgIntInvalid && !isDlgEditTextEmpty(dialog, kCtPercent))
            conOpt.percent = percent;
        // Must follow the reading of the percent, because the LE50 box depends on it. Changing 50
        // to 75 stores 75 first, and the box then turns off. The range is not tested at this
        // point; Validate does that.
        enableConTreeItems(dialog);
        return 0;
    }
    case kDlgMsgValidate: {
        // Without majority rule the cut-off has no use, so whatever its field holds cannot keep
        // the dialog from closing.
        if (!conOpt.majRule) return 0;
        double percent = 0;
        // Read again from the field itself, since ControlChanged skips text that is not a number
        // and conOpt.percent would still hold the earlier value.
        if (readDlgNumberField(dialog, -1, kCtPercent, "percent", true, &percent) != 0) return 1;
        // Both ends are allowed: 50 and 100 pass, 49 and 101 are refused.
        if (percent < 50 || percent > 100) {
            // The message is a printf-style format, so each percent sign has to be doubled.
            errorMsg(730, "The \"cutoff\" (majority) value must be between 50%% and 100%%.");
            return refuseDlgField(dialog, -1, kCtPercent);
        }
        return 0;
    }
    case kDlgMsgOK:
        // With the box clear, the option keeps the empty name Prepare gave it, and an empty name
        // is what stands for no file.
        if (sSaveConTrees) copyPathname(sConTreeFile, conOpt.treeFile);
        return acceptDlgTreeList(dialog);
    case kDlgMsgCleanUp:
        // The buffer lives from Prepare to this message; the file box and the OK case rely on it
        // in between. Storing the result keeps the static from pointing at the released buffer.
        sConTreeFile = deallocPathnameBuffer(sConTreeFile);
        return 0;
    default:
        return 0;
    }
}

// Checking or clearing the box ends up in sSaveConTrees, and a chosen name in sConTreeFile; conOpt
// is not touched before OK.
int handleConTreeFileBox(DlgInfo* dialog, int item, intptr_t) {
    char proposed[1024];
    // The name is both the proposal shown and the buffer to be filled, so the proposal is a
    // separate copy and the two arguments do not overlap.
    copyPathname(sConTreeFile, proposed);
    return dlgSpecifyOptionalFile(dialog, item, "Save consensus tree(s) to:", proposed, &sSaveConTrees,
                                  sConTreeFile);
}

// Rows with a null function have no action of their own; their state is picked up in
// ControlChanged. The defaults row passes the title for its dialog as the argument. Help has no
// row, as it reaches the dialog through DlgHelpInfo.
const DlgItemCmd kCtCommands[] = {
    {kCtDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Consensus trees")},
    {kCtTrees, handleDlgTreeList, 0},
    {kCtAll, handleSelectAllButton, 0},
    {kCtStrict, nullptr, 0},
    {kCtSemistrict, nullptr, 0},
    {kCtAdams, nullptr, 0},
    {kCtMajRule, nullptr, 0},
    {kCtPercent, wholeNumberEntry, 0},
    {kCtLE50, nullptr, 0},
    {kCtGrpFreq, nullptr, 0},
    {kCtUseTreeWts, nullptr, 0},
    {kCtSupportBrLens, nullptr, 0},
    {kCtSupportLabels, nullptr, 0},
    {kCtShowTree, nullptr, 0},
    {kCtIndices, nullptr, 0},
    {kCtTreeFile, handleConTreeFileBox, 0},
};

// ---- TreeDist -----------------------------------------------------------------------------------

enum TreeDistItem : int {
    // Items 8, 9, 16 and 21 are fixed labels and appear only as plain numbers in the dialog's
    // definition. Number 14 is not used.
    kTdDefaults = 3,
    // An edit field and not a button: it takes the number of the reference tree, and the choice
    // between pairs and reference is items 5 and 6.
    kTdRefTree = 4,
    kTdAllPairs = 5,
    kTdToReference = 6,
    kTdCompareGroup = 7,
    // Button and measure value run in step, so measure m sits on item 10 + m. Only the first item
    // is named, and the four must stay consecutive and in the order of the values.
    kTdFirstMeasure = 10, // the first four measures, 10 to 13
    kTdMeasureGroup = 15,
    kTdShowAll = 17,
    kTdFD = 18,
    kTdErrorRates = 19,
    kTdFile = 20,
    kTdAll = 22,
    kTdTrees = 23,
    kTdHelp = 24,
};
// Measures 0 to 3 have a button. A larger value can be in tdOpt.measure, and the handler takes
// care not to overwrite it.
constexpr int kTdDialogMeasures = 4;
// Used when tdOpt.file is empty at opening and again when the option values are replaced.
constexpr const char* kDefaultTreeDistFile = "treedist.txt";

// Allocated in Prepare and released in CleanUp, so it is usable only while the dialog is open.
char* sTreeDistFile = nullptr;
// A working copy of tdOpt.saveToFile: loaded in Prepare, changed by the file box and stored on OK.
bool sSaveTreeDists = false;
// The measure the radio group showed last: a measure the dialog does not
// offer stays until one of its buttons is chosen.
int sShownMeasure = -1;

// Takes the comparison from the radio group but the measure from tdOpt. The reference number
// reaches tdOpt.refTree only in Validate, so tdOpt cannot yet say which comparison is selected.
void enableTreeDistItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool reference = getDlgRadioGroupValue(ref, kTdCompareGroup) == 1;
    // False-positive and false-negative rates need a tree to be measured against and the symmetric
    // difference, so both conditions must hold.
    enableDlgItem(ref, kTdErrorRates, reference && tdOpt.measure == kTdRfSymDiff);
    enableDlgTreeListItems(dialog, kTdAll);
    // Some output must be chosen: with neither the table nor the distribution, OK is turned off,
    // and saving to a file alone does not count. It comes last so that the tree list call above
    // cannot undo it.
    if (!tdOpt.showAll && !tdOpt.FD) enableDlgItem(ref, kDlgItemOK, false);
}

// Follows the same course as conTreeHandler, except that the reference tree is stored only once
// Validate has accepted it, and the save flag only on OK.
int treeDistHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        if (checkPathnameBuffer(&sTreeDistFile, nullptr) != 0) return 1;
        copyPathname(tdOpt.file[0] != '\0' ? tdOpt.file : kDefaultTreeDistFile, sTreeDistFile);
        // The name has moved to the working buffer by now. The option stays empty unless OK finds
        // the file box checked.
        tdOpt.file[0] = '\0';
        sSaveTreeDists = tdOpt.saveToFile;
        return 0;
    case kDlgMsgInit:
        dialog->echoFxn = dlgTreeListEcho;
        // Buttons are numbered from 0 in the order given, so all pairs is 0 and reference tree is
        // 1, the value tested in the rest of the dialog. The final 0 ends the list.
        initDlgRadioButtonGroup(ref, false, kTdCompareGroup, kTdAllPairs, kTdToReference, 0);
        // Takes the first item and a count, so items 10 to 13 become values 0 to 3.
        initDlgRadioButtonRun(ref, kTdMeasureGroup, kTdFirstMeasure, kTdDialogMeasures);
        return createDlgTreeList(dialog, kTdTrees);
    case kDlgMsgValuesReplaced:
        copyPathname(kDefaultTreeDistFile, sTreeDistFile);
        return 0;
    case kDlgMsgSetControls:
        // A refTree of zero means all pairs; a tree number selects the second button.
        setDlgRadioGroupValue(ref, kTdCompareGroup, tdOpt.refTree != 0 ? 1 : 0);
        // For zero the field is left blank, since 0 is not a tree number and Validate would refuse
        // it.
        if (tdOpt.refTree != 0)
            setDlgInt(dialog, kTdRefTree, tdOpt.refTree);
        else
            setDlgEditText(ref, kTdRefTree, "");
        // A measure of 5, say, has no button: sShownMeasure becomes -1 and the group is left
        // alone. A measure of 2 is shown as it is.
        sShownMeasure = tdOpt.measure < kTdDialogMeasures ? tdOpt.measure : -1;
        if (sShownMeasure >= 0) setDlgRadioGroupValue(ref, kTdMeasureGroup, sShownMeasure);
        checkDlgItem(ref, kTdShowAll, tdOpt.showAll);
        checkDlgItem(ref, kTdFD, tdOpt.FD);
        checkDlgItem(ref, kTdErrorRates, tdOpt.errorRates);
        checkDlgItem(ref, kTdFile, sSaveTreeDists);
        enableTreeDistItems(dialog);
        return 0;
    case kDlgMsgControlChanged: {
        // Only a real change of button reaches tdOpt.measure. With measure 5 and nothing shown,
        // ticking another box leaves 5 in place; choosing the third button gives 2, which differs
        // from -1 and is stored.
        if (const int shown = getDlgRadioGroupValue(ref, kTdMeasureGroup);
            shown != sShownMeasure && shown >= 0 && shown < kTdDialogMeasures)
            tdOpt.measure = sShownMeasure = shown;
        tdOpt.showAll = isDlgItemChecked(ref, kTdShowAll);
        tdOpt.FD = isDlgItemChecked(ref, kTdFD);
        tdOpt.errorRates = isDlgItemChecked(ref, kTdErrorRates);
        // Comes after the options are read, because the error rates box and OK are judged by
        // tdOpt.
        enableTreeDistItems(dialog);
        return 0;
    }
    case kDlgMsgValidate: {
        // With all pairs selected, a number left in the field is ignored and the option goes back
        // to zero.
        if (getDlgRadioGroupValue(ref, kTdCompareGroup) != 1) {
            tdOpt.refTree = 0;
            return 0;
        }
        // Counted at this moment, so the limit is the number of trees now in memory. With none, n
        // is 0 and no number can pass.
        const uint32_t n = numTreesInMainBuffer(nullptr);
        const int32_t tree = getDlgInt(dialog, kTdRefTree);
        // The test for less than 1 comes before the cast, so a negative number is not turned into
        // a large unsigned one. With 12 trees, 1 and 12 pass, 0 and 13 are refused.
        if (isDlgEditTextEmpty(dialog, kTdRefTree) || tree < 1 || uint32_t(tree) > n) {
            errorMsg(749, "You must specify a tree number between %d and %d", 1, int(n));
            return refuseDlgField(dialog, -1, kTdRefTree);
        }
        // The only place where a typed number is stored, and it has passed the range test by then.
        tdOpt.refTree = tree;
        return 0;
    }
    case kDlgMsgOK:
        tdOpt.saveToFile = sSaveTreeDists;
        // An unchecked box leaves tdOpt.file empty, as Prepare set it.
        if (sSaveTreeDists) copyPathname(sTreeDistFile, tdOpt.file);
        return acceptDlgTreeList(dialog);
    case kDlgMsgCleanUp:
        sTreeDistFile = deallocPathnameBuffer(sTreeDistFile);
        return 0;
    default:
        return 0;
    }
}

// Typing a reference tree compares every tree with it.
int handleRefTreeItem(DlgInfo* dialog, int item, intptr_t) {
    // The entry filter goes first, so the test below sees the field as the filter left it.
    wholeNumberEntry(dialog, item, 0);
    // Emptying the field does not switch back to all pairs; that takes a click on the button.
    if (!isDlgEditTextEmpty(dialog, item)) setDlgRadioGroupValue(getDlgRef(dialog), kTdCompareGroup, 1);
    return 0;
}

// Same arrangement as handleConTreeFileBox: a copy is proposed, and the answer goes to
// sSaveTreeDists and sTreeDistFile until OK.
int handleTreeDistFileBox(DlgInfo* dialog, int item, intptr_t) {
    char proposed[1024];
    copyPathname(sTreeDistFile, proposed);
    return dlgSpecifyOptionalFile(dialog, item, "Save distances to file:", proposed, &sSaveTreeDists,
                                  sTreeDistFile);
}

// Radio buttons are listed by their group, items 7 and 15, and not one by one. The reference field
// has its own function because typing in it also moves a radio button.
const DlgItemCmd kTdCommands[] = {
    {kTdDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Tree-to-tree distance")},
    {kTdRefTree, handleRefTreeItem, 0},
    {kTdCompareGroup, nullptr, 0},
    {kTdMeasureGroup, nullptr, 0},
    {kTdShowAll, nullptr, 0},
    {kTdFD, nullptr, 0},
    {kTdErrorRates, nullptr, 0},
    {kTdFile, handleTreeDistFileBox, 0},
    {kTdAll, handleSelectAllButton, 0},
    {kTdTrees, handleDlgTreeList, 0},
};

// ---- Agree --------------------------------------------------------------------------------------

enum AgreeItem : int {
    // Group 8 joins the buttons 5 to 7. Item 9 is the label of the tree list and is given only as
    // a number in the definition.
    kAgDefaults = 3,
    kAgAllBox = 4,
    kAgSets = 5,
    kAgTrees = 6,
    kAgBoth = 7,
    kAgAllGroup = 8,
    kAgSelectAll = 10,
    kAgTreeList = 11,
    kAgShowTree = 12,
    kAgTreeFile = 13,
    kAgHelp = 14,
};
// Offered while agree.treefile is empty, and again after the option values are replaced.
constexpr const char* kDefaultAgreeFile = "agreement.tre";

char* sAgreeFile = nullptr;
// Holds agree.save while the dialog is open; the option itself changes only on OK.
bool sSaveAgree = false;

// Reads the controls directly, unlike enableConTreeItems, so it does not depend on agree being up
// to date.
void enableAgreeItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool all = isDlgItemChecked(ref, kAgAllBox);
    enableDlgItemList(dialog, all, kAgSets, kAgTrees, kAgBoth, 0);
    // Showing the subtrees can be chosen when not all are sought, or when they are output as taxon
    // sets, value 0. With trees (1) or both (2) the box is off.
    enableDlgItem(ref, kAgShowTree, !all || getDlgRadioGroupValue(ref, kAgAllGroup) == 0);
    enableDlgTreeListItems(dialog, kAgSelectAll);
}

// There is no Validate case, since no field is typed here: that message falls to the default and
// is accepted.
int agreeHandler(DlgInfo* dialog, int message, intptr_t argument) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        if (checkPathnameBuffer(&sAgreeFile, nullptr) != 0) return 1;
        copyPathname(agree.treefile[0] != '\0' ? agree.treefile : kDefaultAgreeFile, sAgreeFile);
        agree.treefile[0] = '\0';
        sSaveAgree = agree.save;
        return 0;
    case kDlgMsgInit:
        dialog->echoFxn = dlgTreeListEcho;
        initDlgRadioButtonGroup(ref, false, kAgAllGroup, kAgSets, kAgTrees, kAgBoth, 0);
        return createDlgTreeList(dialog, kAgTreeList);
    case kDlgMsgValuesReplaced:
        copyPathname(kDefaultAgreeFile, sAgreeFile);
        return 0;
    case kDlgMsgSetControls:
        checkDlgItem(ref, kAgAllBox, agree.all != kAgreeAllNo);
        // The three outputs are stored as 1 to 3 but numbered 0 to 2 in the group, hence the
        // subtraction: 2 selects the button "trees". When not all are sought, the first button is
        // shown, though disabled.
        setDlgRadioGroupValue(ref, kAgAllGroup, agree.all != kAgreeAllNo ? agree.all - 1 : 0);
        checkDlgItem(ref, kAgShowTree, agree.showTree);
        checkDlgItem(ref, kAgTreeFile, sSaveAgree);
        enableAgreeItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        if (isDlgItemChecked(ref, kAgAllBox)) {
            const int chosen = getDlgRadioGroupValue(ref, kAgAllGroup);
            // Undoes the subtraction made in SetControls: "both" is button 2 and is stored as 3.
            // If the group returns anything outside 0 to 2, taxon sets are taken.
            agree.all = chosen >= 0 && chosen < 3 ? chosen + 1 : int32_t(kAgreeAllSets);
        } else if (argument != 0) {
            // Clearing takes both an unchecked box and a nonzero argument. With a zero argument
            // the stored value stays, so this case cannot be reduced to a plain else.
            agree.all = kAgreeAllNo;
        }
        agree.showTree = isDlgItemChecked(ref, kAgShowTree);
        enableAgreeItems(dialog);
        return 0;
    case kDlgMsgOK:
        agree.save = sSaveAgree;
        // Only here does the option get a name again; otherwise it keeps the empty one from
        // Prepare.
        if (sSaveAgree) copyPathname(sAgreeFile, agree.treefile);
        return acceptDlgTreeList(dialog);
    case kDlgMsgCleanUp:
        sAgreeFile = deallocPathnameBuffer(sAgreeFile);
        return 0;
    default:
        return 0;
    }
}

// Works as the other two file boxes do, with sSaveAgree and sAgreeFile holding the answer until
// OK.
int handleAgreeFileBox(DlgInfo* dialog, int item, intptr_t) {
    char proposed[1024];
    copyPathname(sAgreeFile, proposed);
    return dlgSpecifyOptionalFile(dialog, item, "Save agreement subtree(s) to:", proposed, &sSaveAgree,
                                  sAgreeFile);
}

const DlgItemCmd kAgCommands[] = {
    {kAgDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Agreement subtrees")},
    {kAgAllBox, nullptr, 0},
    {kAgAllGroup, nullptr, 0},
    {kAgSelectAll, handleSelectAllButton, 0},
    {kAgTreeList, handleDlgTreeList, 0},
    {kAgShowTree, nullptr, 0},
    {kAgTreeFile, handleAgreeFileBox, 0},
};

} // namespace

// The first name must match the one given to hlDefineDialog. The table's size is computed, so a
// new row needs no change here. Handing over the gTreeSets entry is what ties the dialog to its
// command's own trees.
int conTreeDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ContreeDlg", kCtHelp);
    return myModalDialog("ConsensusTrees", "ConTree", conTreeHandler, kCtCommands,
                         sizeof kCtCommands / sizeof kCtCommands[0], kListConTree, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetConTree]);
}

// The help record is a local passed by address, which works because the call is modal and returns
// only when the dialog is over.
int treeDistDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("TreeDistances", kTdHelp);
    return myModalDialog("TreeDist", "TreeDist", treeDistHandler, kTdCommands,
                         sizeof kTdCommands / sizeof kTdCommands[0], kListTreeDist, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetTreeDist]);
}

int agreeDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("Agreement", kAgHelp);
    return myModalDialog("AgreementDlg", "Agree", agreeHandler, kAgCommands,
                         sizeof kAgCommands / sizeof kAgCommands[0], kListAgree, 1, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, &gTreeSets[kTreeSetAgree]);
}

// The item numbers must agree with the enums above, because the handlers find the controls by them
// alone. Lists, edit fields and radio groups have no text here; fields and lists get their
// contents when a dialog opens.
void defineTreeCompareDialogs() {
    using K = HlKind;
    hlDefineDialog("ConsensusTrees",
                   {{kCtDefaults, K::PushButton, "Defaults..."},
                    {4, K::StaticText, "Trees:"},
                    {kCtTrees, K::List, nullptr},
                    {kCtAll, K::PushButton, "All"},
                    {kCtStrict, K::CheckBox, "Strict"},
                    {kCtSemistrict, K::CheckBox, "Semistrict"},
                    {kCtAdams, K::CheckBox, "Adams"},
                    {kCtMajRule, K::CheckBox, "Majority rule"},
                    {kCtPercentLabel, K::StaticText, "Cut-off percent:"},
                    {kCtPercent, K::EditText, nullptr},
                    {kCtLE50, K::CheckBox, "Also retain other compatible groups (LE50)"},
                    {kCtGrpFreq, K::CheckBox, "Show table of group frequencies"},
                    {kCtUseTreeWts, K::CheckBox, "Use tree weights"},
                    {kCtSupportLabel, K::StaticText, "Majority-rule support values in tree file:"},
                    {kCtSupportBrLens, K::CheckBox, "as branch lengths"},
                    {kCtSupportLabels, K::CheckBox, "as internal node labels"},
                    {kCtShowTree, K::CheckBox, "Show consensus tree(s)"},
                    {kCtIndices, K::CheckBox, "Show consensus indices"},
                    {kCtTreeFile, K::CheckBox, "Save consensus tree(s) to treefile..."},
                    {kCtHelp, K::PushButton, "Help"}},
                   kCtHelp);
    // The texts of the four measures must stay in the order of the measure values, because the
    // button's position is what is stored.
    hlDefineDialog("TreeDist",
                   {{kTdDefaults, K::PushButton, "Defaults..."},
                    {kTdRefTree, K::EditText, nullptr},
                    {kTdAllPairs, K::RadioButton, "All pairs of trees"},
                    {kTdToReference, K::RadioButton, "Each tree to reference tree number:"},
                    {kTdCompareGroup, K::RadioGroup, nullptr},
                    {8, K::StaticText, "Compare:"},
                    {9, K::StaticText, "Distance measure:"},
                    {kTdFirstMeasure, K::RadioButton, "Symmetric difference (Robinson-Foulds)"},
                    {kTdFirstMeasure + 1, K::RadioButton, "\"d1\" agreement"},
                    {kTdFirstMeasure + 2, K::RadioButton, "\"d\" agreement"},
                    {kTdFirstMeasure + 3, K::RadioButton, "ABC"},
                    {kTdMeasureGroup, K::RadioGroup, nullptr},
                    {16, K::StaticText, "Output:"},
                    {kTdShowAll, K::CheckBox, "Show table of distances"},
                    {kTdFD, K::CheckBox, "Show frequency distribution of distances"},
                    {kTdErrorRates, K::CheckBox, "Show false-positive and false-negative rates"},
                    {kTdFile, K::CheckBox, "Save distances to file..."},
                    {21, K::StaticText, "Trees:"},
                    {kTdAll, K::PushButton, "All"},
                    {kTdTrees, K::List, nullptr},
                    {kTdHelp, K::PushButton, "Help"}},
                   kTdHelp);
    // Items 5 to 7 must keep this order, since agree.all is worked out from the position of the
    // chosen button.
    hlDefineDialog("AgreementDlg",
                   {{kAgDefaults, K::PushButton, "Defaults..."},
                    {kAgAllBox, K::CheckBox, "Find all optimal agreement subtrees, output as:"},
                    {kAgSets, K::RadioButton, "taxon sets"},
                    {kAgTrees, K::RadioButton, "trees"},
                    {kAgBoth, K::RadioButton, "both"},
                    {kAgAllGroup, K::RadioGroup, nullptr},
                    {9, K::StaticText, "Trees:"},
                    {kAgSelectAll, K::PushButton, "All"},
                    {kAgTreeList, K::List, nullptr},
                    {kAgShowTree, K::CheckBox, "Show agreement subtree(s)"},
                    {kAgTreeFile, K::CheckBox, "Save agreement subtree(s) to treefile..."},
                    {kAgHelp, K::PushButton, "Help"}},
                   kAgHelp);
}
