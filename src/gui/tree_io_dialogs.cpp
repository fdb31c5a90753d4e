// The dialogs of reading, writing and showing tree files and constraint
// trees: the Open dialogs of GetTrees and LoadConstr with their panels and
// the tree-reading options, the Save dialog of SaveTrees with its format and
// options, the Save dialog of MatrixRep with its weights, and the
// constraint definitions ShowConstr prints.
#include <cstdint>
#include <cstring>

#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_writer.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/base/int_set.h"
#include "zek/base/strings.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/file_dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/gui/platform_dialogs.h"
#include "zek/io/aux_output.h"
#include "zek/io/file_names.h"
#include "zek/io/output.h"

namespace {

// The echo of a command run on the file chosen in an Open or Save dialog:
// the file is always named (typed, a name left out would be the current
// one taken relative to the folder of the input), then the options changed
// since the dialog opened and the words in extra.  The chosen file becomes
// the current tree file.
void echoTreeFileCommand(FileDlgData* data, const char* command, const char* extra) {
    // The comparison has to come before the copy below, after which the two names would always be
    // equal.
    const bool sameFile = std::strcmp(gTreefileName, data->chosenPath) == 0;
    copyPathname(data->chosenPath, gTreefileName);
    startMenuCmdEquiv(command);
    // An unchanged name would not show up among the changed options, so it is written here. The
    // buffer is three times the path size to leave room for the quoting.
    if (sameFile) {
        char quoted[3 * kPathnameBufferSize];
        myprintf(" file=%s", nexusizeString(gTreefileName, quoted, sizeof quoted));
    }
    // Compares the options with the values saved for the panel, so the dialog data must still
    // exist when this function runs.
    outputMenuCmdEquiv(data->panel->savedParams, nullptr, true, 0);
    if (extra != nullptr) myputs(extra);
    finishMenuCmdEquiv();
}

// ---- the tree-reading options ("More Options...") ------------------------------------------------

enum GetTreeOptItem : int {
    kGoFirstBlock = 4, // 4 and 5: group 6, allBlocks
    kGoBlocksGroup = 6,
    kGoFrom = 7,
    kGoTo = 8,
    kGoAllTrees = 9, // 9 and 10: group 11, a range of trees chosen
    kGoRangeGroup = 11,
    kGoVenn = 15,
    kGoDupTrees = 16,
    kGoStoreBrLens = 17,
    kGoStoreTreeWts = 18,
    kGoPruneDelTaxa = 19,
    kGoHelp = 20,
};

// The Venn regions of keep modes: 1 the file's trees not in memory, 2 those
// also in memory, 4 the trees in memory not in the file (the mode is the
// set of regions kept).  6 (trees of memory that are in the file) keeps
// nothing new and is not offered.
constexpr int kVennFileOnly = 1;
// The values add up: 3 keeps just the trees of the file, 5 the trees found in one place but not in
// both, and 7 the trees of both places.
constexpr int kVennBoth = 2;
constexpr int kVennMemoryOnly = 4;

// A range of trees was chosen: for one command only.
bool sTreeRange = false;

ControlRef vennControl(DlgInfo* dialog) {
    return getDlgControl(getDlgRef(dialog), kGoVenn);
}

void enableGetTreeOptOK(DlgInfo* dialog) {
    const int region = getVennControlValue(vennControl(dialog));
    // Region 0 would keep no tree at all, and 4 + 2 = 6 is the combination ruled out above; either
    // one disables OK.
    enableDlgItem(getDlgRef(dialog), kDlgItemOK, region != 0 && region != (kVennMemoryOnly | kVennBoth));
}

// The controls are copied into getr at each change, while the two range numbers wait for
// kDlgMsgValidate, where they can be refused. The range choice itself is kept in sTreeRange, as
// getr has no flag for it here.
int getOptionsHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        // Joins two adjacent buttons to a group whose value counts from 0, so items 4 and 5 give
        // the values 0 and 1. The other messages rely on 1 meaning "all blocks" and "a range".
        initDlgRadioButtonRun(ref, kGoBlocksGroup, kGoFirstBlock, 2);
        initDlgRadioButtonRun(ref, kGoRangeGroup, kGoAllTrees, 2);
        ControlRef venn = vennControl(dialog);
        setupVennControl(venn);
        setVennControlLabels(venn, "Trees currently\nin memory", "Trees from file");
        // Without trees in memory the file's trees are all there is to keep.
        const bool haveTrees = numTreesInMainBuffer(nullptr) > 0;
        // The mode is set before kDlgMsgSetControls shows it. A mode of 7 left from an earlier
        // command becomes 3, which matches the regions that can still be clicked.
        if (!haveTrees) getr.mode = kVennFileOnly | kVennBoth;
        // 7 is the sum of the three regions; without trees in memory, the region that stands for
        // them alone cannot be chosen.
        setVennControlEnabledRegions(venn, haveTrees ? 7 : kVennFileOnly | kVennBoth);
        return 0;
    }
    case kDlgMsgSetControls:
        setDlgRadioGroupValue(ref, kGoBlocksGroup, getr.allBlocks ? 1 : 0);
        setDlgRadioGroupValue(ref, kGoRangeGroup, sTreeRange ? 1 : 0);
        // A lower bound of 0 is shown as 1, the first tree. An upper bound of 0 is no tree number,
        // so the next line leaves that field alone.
        setDlgInt(dialog, kGoFrom, getr.from > 1 ? getr.from : 1);
        if (getr.to > 0) setDlgInt(dialog, kGoTo, getr.to);
        checkDlgItem(ref, kGoDupTrees, getr.dupTrees != 0);
        checkDlgItem(ref, kGoStoreBrLens, getr.storeBrLens);
        checkDlgItem(ref, kGoStoreTreeWts, getr.storeTreeWts);
        checkDlgItem(ref, kGoPruneDelTaxa, getr.pruneDelTaxa);
        setVennControlValue(vennControl(dialog), getr.mode);
        enableGetTreeOptOK(dialog);
        return 0;
    case kDlgMsgControlChanged:
        getr.allBlocks = getDlgRadioGroupValue(ref, kGoBlocksGroup) == 1;
        sTreeRange = getDlgRadioGroupValue(ref, kGoRangeGroup) == 1;
        getr.dupTrees = isDlgItemChecked(ref, kGoDupTrees) ? 1 : 0;
        getr.storeBrLens = isDlgItemChecked(ref, kGoStoreBrLens);
        getr.storeTreeWts = isDlgItemChecked(ref, kGoStoreTreeWts);
        getr.pruneDelTaxa = isDlgItemChecked(ref, kGoPruneDelTaxa);
        // The mode must be read here and not just on OK, since the same value decides in
        // enableGetTreeOptOK whether OK can be pressed at all.
        getr.mode = getVennControlValue(vennControl(dialog));
        enableGetTreeOptOK(dialog);
        return 0;
    case kDlgMsgValidate: {
        // With all trees chosen the number fields are not read, so whatever stands in them cannot
        // hold up OK.
        if (!sTreeRange) return 0;
        double from = 0, to = 0;
        // The first bad field ends the check. Both numbers go into local variables first, so getr
        // never takes a new lower bound together with an old upper one.
        if (readDlgNumberField(dialog, -1, kGoFrom, "from", true, &from) != 0 ||
            readDlgNumberField(dialog, -1, kGoTo, "to", true, &to) != 0)
            return 1;
        getr.from = int32_t(from);
        getr.to = int32_t(to);
        return 0;
    }
    default:
        return 0;
    }
}

// Typing a tree number chooses the range.
const TypedValueChoice kTypedTreeRange{kEntryUnsigned, kGoRangeGroup, 1};

// The two range fields share one choice: typing in either sets kGoRangeGroup to 1, the button
// "Trees from". The check boxes and groups have no handler because getOptionsHandler reads them
// together when something changes.
const DlgItemCmd kGoCommands[] = {
    {kGoBlocksGroup, nullptr, 0},
    {kGoFrom, handleTypedValueChoice, typedValueChoice(kTypedTreeRange)},
    {kGoTo, handleTypedValueChoice, typedValueChoice(kTypedTreeRange)},
    {kGoRangeGroup, nullptr, 0},
    {kGoVenn, nullptr, 0},
    {kGoDupTrees, nullptr, 0},
    {kGoStoreBrLens, nullptr, 0},
    {kGoStoreTreeWts, nullptr, 0},
    {kGoPruneDelTaxa, nullptr, 0},
};

// No command name is passed, since this dialog opens from the Get Trees panel and openTreeFileDlg
// echoes the whole command once a file is chosen.
int getTreeOptionsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("GettreesOptions", kGoHelp);
    return myModalDialog("GetTreeOpt", nullptr, getOptionsHandler, kGoCommands,
                         sizeof kGoCommands / sizeof kGoCommands[0], kListGetTrees, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// ---- the Get Trees panel ------------------------------------------------------------------------

enum GetTreesPanelItem : int {
    kGpForceRooting = 1,
    kGpUnrooted = 2, // 2 and 3: a run of radio buttons
    kGpRooted = 3,
    kGpMoreOptions = 4,
    kGpDefaults = 5,
    kGpHelp = 6,
};

void showGetTreesRooting(DialogRef ref, bool force, bool rooted) {
    checkDlgItem(ref, kGpForceRooting, force);
    // The run has the values 0 for unrooted and 1 for rooted. The value 2 matches neither button,
    // so none appears chosen while nothing is forced.
    setFileDlgRadioGrpValue(ref, kGpUnrooted, 2, force ? (rooted ? 1 : 0) : 2);
    enableDlgItem(ref, kGpUnrooted, force);
    enableDlgItem(ref, kGpRooted, force);
}

int initGetTreesDlg(FileDlgData* data) {
    DialogRef ref = getDlgRef(data->panel);
    // The box shows ticked when either flag is set. The rooted flag alone then decides between the
    // two buttons.
    if (ref != nullptr) showGetTreesRooting(ref, getr.rooted || getr.unrooted, getr.rooted);
    return 0;
}

// Checking the box chooses unrooted trees, clearing it forces nothing.
void handleGetTreesEvent(FileDlgData* data, int item) {
    // Shows the effect of a click in the panel without storing the rooting, which waits for
    // finishGetTreesDlg. The options and defaults dialogs opened from here change settings on
    // their own.
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return;
    switch (item) {
    case kGpForceRooting:
        showGetTreesRooting(ref, isDlgItemChecked(ref, kGpForceRooting), false);
        return;
    case kGpUnrooted:
    case kGpRooted:
        // Clicking one of the buttons implies that a rooting is forced, so the box is ticked along
        // with it.
        showGetTreesRooting(ref, true, item == kGpRooted);
        return;
    case kGpMoreOptions:
        // The result is not needed: getOptionsHandler has already put the choices into getr.
        getTreeOptionsDlg();
        return;
    case kGpDefaults:
        // The handler takes an intptr_t parameter, so the title travels as a pointer converted to
        // that type.
        handleChangeDefaults(data->panel, item, reinterpret_cast<intptr_t>("Get Trees"));
        return;
    case kGpHelp:
        showHelpTopic("GetTrees");
        return;
    default:
        return;
    }
}

int finishGetTreesDlg(FileDlgData* data, bool cancelled) {
    DialogRef ref = getDlgRef(data->panel);
    // A cancelled dialog leaves the rooting flags as they were, because nothing before this point
    // has changed them from the panel's buttons.
    if (cancelled || ref == nullptr) return 0;
    const bool force = isDlgItemChecked(ref, kGpForceRooting);
    const int rooting = getFileDlgRadioGrpValue(ref, kGpUnrooted, 2);
    // At most one flag ends up set: value 1 gives rooted, value 0 gives unrooted, and an unticked
    // box clears both. openTreeFileDlg reads these flags for its echo after the dialog has closed.
    getr.rooted = force && rooting == 1;
    getr.unrooted = force && rooting == 0;
    return 0;
}

// ---- the Load Constraints panel -----------------------------------------------------------------

enum LoadConstrPanelItem : int { kLcAppend = 1, kLcAsBackbone = 2, kLcHelp = 3 };

int initLoadConstrDlg(FileDlgData* data) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return 0;
    // Appending needs constraints to append to.
    const bool defined = numConstraints() > 0;
    // The box shows ticked only when there are constraints and the option asks for appending;
    // otherwise it is shown clear as well as disabled.
    checkDlgItem(ref, kLcAppend, defined && ldCnstrOpt.append);
    enableDlgItem(ref, kLcAppend, defined);
    checkDlgItem(ref, kLcAsBackbone, ldCnstrOpt.asBackbone);
    return 0;
}

// The options are stored at each click, which is why loadConstrDlg needs no finishing function,
// unlike Get Trees with its rooting.
void handleLoadConstrEvent(FileDlgData* data, int item) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return;
    switch (item) {
    case kLcAppend:
        ldCnstrOpt.append = isDlgItemChecked(ref, kLcAppend);
        return;
    case kLcAsBackbone:
        ldCnstrOpt.asBackbone = isDlgItemChecked(ref, kLcAsBackbone);
        return;
    case kLcHelp:
        showHelpTopic("LOADCONS");
        return;
    default:
        return;
    }
}

// ---- SaveTrees ----------------------------------------------------------------------------------

enum SaveTreesPanelItem : int { kSpFormat = 1, kSpOptions = 2, kSpDefaults = 3, kSpHelp = 4 };

enum SaveTreeOptItem : int {
    kSoRoot = 3,
    kSoRooting = 4,
    kSoBrLens = 5,
    kSoDecimalsLabel = 6,
    kSoDecimals = 7,
    kSoUserBrLens = 8,
    kSoSetStore = 9,
    kSoTaxaBlk = 10,
    kSoTreeWts = 11,
    kSoSupportLabel = 12,
    kSoSupportNo = 13, // 13 to 16: group 17, supportValues
    kSoSupportGroup = 17,
    kSoFrom = 18,
    kSoThrough = 19,
    kSoTo = 20,
    kSoAllTrees = 21, // 21 and 22: group 23, a range of trees chosen
    kSoRangeGroup = 23,
    kSoHelp = 24,
    kSoComments = 25,
};

// A range of trees was chosen: while the dialog runs.
bool sSaveSubrange = false;

// Trees that are already rooted leave nothing to choose: enableSaveTreeOptItems then disables
// kSoRoot, and saveTreeOptHandler shows it ticked.
bool treesRooted() {
    return areTreesRooted(getMainTreeBuffer(nullptr));
}

// Works out which items apply from three sources: the chosen format, the trees in memory and the
// boxes as they now stand. It has to run after the boxes are set and after each change, since one
// box can enable or disable others.
void enableSaveTreeOptItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const int format = svtr.format;
    const bool nexus = format == kTreeFmtNexus || format == kTreeFmtAltNexus;
    // Branch lengths and support values are offered for the two Nexus forms, Newick and Phylip;
    // for the other formats their items are disabled.
    const bool lengthFormat = nexus || format == kTreeFmtNewick || format == kTreeFmtPhylip;
    // A bootstrap or jackknife consensus offers support values in place of branch lengths. brLens
    // needs consensus to be false and support needs it to be true, so the two are never on
    // together.
    const bool consensus = treeIsBootJackContree();
    const bool brLens = isDlgItemChecked(ref, kSoBrLens) && lengthFormat && !consensus;
    const bool rootable = !treesRooted() && format != kTreeFmtFreqpars;
    enableDlgItem(ref, kSoRoot, rootable);
    // Rooting options are offered when the trees are to be saved as rooted and also whenever
    // branch lengths are written, even if kSoRoot is unticked.
    enableDlgItem(ref, kSoRooting, (isDlgItemChecked(ref, kSoRoot) && format != kTreeFmtFreqpars) || brLens);
    enableDlgItem(ref, kSoBrLens, lengthFormat && !consensus);
    const bool support = lengthFormat && consensus;
    const bool supportChosen = support && getDlgRadioGroupValue(ref, kSoSupportGroup) != kSupportNo;
    // The number of decimals serves both branch lengths and support values, so either one enables
    // it.
    enableDlgItemList(dialog, brLens || supportChosen, kSoDecimalsLabel, kSoDecimals, 0);
    enableDlgItem(ref, kSoUserBrLens, brLens && haveUserBranchLengths());
    enableDlgItem(ref, kSoSetStore, nexus && brLens);
    enableDlgItem(ref, kSoTaxaBlk, nexus);
    // The group item is listed along with its four buttons because saveTreeOptHandler later asks
    // whether the group is enabled before it reads it.
    enableDlgItemList(dialog, support, kSoSupportLabel, kSoSupportNo, kSoSupportNo + 1, kSoSupportNo + 2,
                      kSoSupportNo + 3, kSoSupportGroup, 0);
}

// The comment text of the file, asked for by "Add Comments...".
enum TreefileTextItem : int { kTtText = 4 };

int treefileTextHandler(DlgInfo* dialog, int message, intptr_t) {
    switch (message) {
    case kDlgMsgSetControls:
        // A missing text buffer is shown as an empty field.
        setDlgEditText(getDlgRef(dialog), kTtText, svtr.text != nullptr ? svtr.text : "");
        return 0;
    case kDlgMsgOK: {
        // There is nowhere to put the text without a buffer, so it is dropped and the dialog
        // closes normally.
        if (svtr.text == nullptr) return 0;
        char text[kDlgTextSize];
        getDlgText(dialog, kTtText, text);
        // The field is read into a buffer of the dialog's own size and then copied with the size
        // of svtr.text as the limit, as the two sizes are set separately.
        strcpy_n(svtr.text, text, kSaveTreesTextSize);
        // Line ends typed in the field may arrive as carriage returns; "a\rb" is stored as "a\nb".
        for (char* c = svtr.text; *c != '\0'; ++c)
            if (*c == '\r') *c = '\n';
        return 0;
    }
    default:
        return 0;
    }
}

// treefileTextHandler stores the text itself on OK, so the dialog's result is not used.
int handleAddComments(DlgInfo*, int, intptr_t) {
    const DlgHelpInfo help = setDlgHelpInfo("TreeTextDlg", 0);
    myModalDialog("TreefileText", nullptr, treefileTextHandler, nullptr, 0, -1, 0, kDlgItemOK, kDlgItemCancel,
                  &help, nullptr, 0, 0, nullptr);
    return 0;
}

// Most controls are copied into svtr at each change. The decimals and the range are read in
// kDlgMsgValidate, where a bad number can still be refused.
int saveTreeOptHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit:
        // The four buttons 13 to 16 give the group values 0 to 3, which are stored in
        // svtr.supportValues as they are.
        initDlgRadioButtonRun(ref, kSoSupportGroup, kSoSupportNo, 4);
        initDlgRadioButtonRun(ref, kSoRangeGroup, kSoAllTrees, 2);
        return 0;
    case kDlgMsgSetControls:
        // Trees already rooted show the box ticked whatever svtr.root says; the box is then
        // disabled, so this tick is not taken for a choice of the user.
        checkDlgItem(ref, kSoRoot, svtr.root || treesRooted());
        // One setting with three values is spread over two boxes: kSaveBrLensNo clears both,
        // kSaveBrLensYes ticks the first, and kSaveBrLensUser ticks both.
        checkDlgItem(ref, kSoBrLens, svtr.brLens != kSaveBrLensNo);
        setDlgInt(dialog, kSoDecimals, svtr.maxDecimals);
        checkDlgItem(ref, kSoUserBrLens, svtr.brLens == kSaveBrLensUser);
        checkDlgItem(ref, kSoSetStore, svtr.setStoreCmd);
        checkDlgItem(ref, kSoTaxaBlk, svtr.taxaBlk);
        checkDlgItem(ref, kSoTreeWts, svtr.treeWts);
        setDlgRadioGroupValue(ref, kSoSupportGroup, svtr.supportValues);
        setDlgRadioGroupValue(ref, kSoRangeGroup, sSaveSubrange ? 1 : 0);
        setDlgInt(dialog, kSoFrom, svtr.from);
        setDlgInt(dialog, kSoTo, svtr.to);
        // Comes last because it reads the boxes and the support group set above.
        enableSaveTreeOptItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        // Disabled items are skipped here and in the two similar tests below. Their state reflects
        // the trees or the format and not a choice, so reading them would overwrite a setting the
        // user made earlier.
        if (isDlgItemEnabled(ref, kSoRoot)) svtr.root = isDlgItemChecked(ref, kSoRoot);
        if (isDlgItemEnabled(ref, kSoBrLens))
            svtr.brLens = !isDlgItemChecked(ref, kSoBrLens) ? kSaveBrLensNo
                          : isDlgItemChecked(ref, kSoUserBrLens) && isDlgItemEnabled(ref, kSoUserBrLens)
                              ? kSaveBrLensUser
                              : kSaveBrLensYes;
        svtr.setStoreCmd = isDlgItemChecked(ref, kSoSetStore);
        svtr.taxaBlk = isDlgItemChecked(ref, kSoTaxaBlk);
        svtr.treeWts = isDlgItemChecked(ref, kSoTreeWts);
        // When the trees are no bootstrap or jackknife consensus, the group is disabled and the
        // earlier support setting stays.
        if (isDlgItemEnabled(ref, kSoSupportGroup))
            svtr.supportValues = getDlgRadioGroupValue(ref, kSoSupportGroup);
        sSaveSubrange = getDlgRadioGroupValue(ref, kSoRangeGroup) == 1;
        enableSaveTreeOptItems(dialog);
        return 0;
    case kDlgMsgValidate: {
        // A disabled field is not checked, so text left in it cannot keep the dialog open.
        if (isDlgItemEnabled(ref, kSoDecimals)) {
            double decimals = 0;
            if (readDlgNumberField(dialog, -1, kSoDecimals, "maxDecimals", true, &decimals) != 0) return 1;
            svtr.maxDecimals = int32_t(decimals);
        }
        // Without a range the fields are ignored, and acceptSaveTreeDlg later sets both bounds to
        // 0.
        if (!sSaveSubrange) return 0;
        double from = 0, to = 0;
        if (readDlgNumberField(dialog, -1, kSoFrom, "from", true, &from) != 0 ||
            readDlgNumberField(dialog, -1, kSoTo, "to", true, &to) != 0)
            return 1;
        svtr.from = int32_t(from);
        svtr.to = int32_t(to);
        return 0;
    }
    default:
        return 0;
    }
}

// Typing a tree number chooses the range.
const TypedValueChoice kTypedSaveRange{kEntryUnsigned, kSoRangeGroup, 1};

// Typing in either range field selects value 1 of kSoRangeGroup, the button "Trees". The rooting
// and comment buttons open dialogs of their own, and the items without a handler are read by
// saveTreeOptHandler.
const DlgItemCmd kSoCommands[] = {
    {kSoRoot, nullptr, 0},
    {kSoRooting, handleRootingButton, 0},
    {kSoBrLens, nullptr, 0},
    {kSoDecimals, wholeNumberEntry, 0},
    {kSoUserBrLens, nullptr, 0},
    {kSoSetStore, nullptr, 0},
    {kSoTaxaBlk, nullptr, 0},
    {kSoTreeWts, nullptr, 0},
    {kSoSupportGroup, nullptr, 0},
    {kSoFrom, handleTypedValueChoice, typedValueChoice(kTypedSaveRange)},
    {kSoTo, handleTypedValueChoice, typedValueChoice(kTypedSaveRange)},
    {kSoRangeGroup, nullptr, 0},
    {kSoComments, handleAddComments, 0},
};

int saveTreeOptionsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("SaveTreeOpt", kSoHelp);
    return myModalDialog("SaveTreeOpt", nullptr, saveTreeOptHandler, kSoCommands,
                         sizeof kSoCommands / sizeof kSoCommands[0], kListSaveTrees, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

int initSaveTreeDlg(FileDlgData* data) {
    // The order must follow the numbering of the tree formats, because the menu value is the
    // format plus 1. A format of 3 selects the fourth entry, Newick, and handleSaveTreeEvent
    // subtracts the 1 again.
    static const char* const kFormats[] = {"Nexus",    "Nexus (no translation table)",
                                           "FreqPars", "Newick (RAxML, PhyML, PAML, MEGA)",
                                           "Hennig86", "Phylip (max 10 characters)"};
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return 0;
    if (initDlgPopupMenu(ref, kSpFormat, kFormats, 6) != 0) return 1;
    setDlgPopupMenuValue(ref, kSpFormat, svtr.format + 1);
    return 0;
}

// The options dialog may change the format too (its Defaults), so the
// pop-up shows it again afterwards.
void handleSaveTreeEvent(FileDlgData* data, int item) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return;
    switch (item) {
    case kSpFormat:
        // A menu value outside the list of formats is ignored, so svtr.format keeps its last
        // usable value.
        if (const int format = getDlgPopupMenuValue(ref, kSpFormat) - 1;
            format >= kTreeFmtNexus && format <= kTreeFmtPhylip)
            svtr.format = format;
        return;
    case kSpOptions:
        saveTreeOptionsDlg();
        setDlgPopupMenuValue(ref, kSpFormat, svtr.format + 1);
        return;
    case kSpDefaults:
        handleChangeDefaults(data->panel, item, reinterpret_cast<intptr_t>("Save Trees"));
        setDlgPopupMenuValue(ref, kSpFormat, svtr.format + 1);
        return;
    case kSpHelp:
        showHelpTopic("SAVETREE");
        return;
    default:
        return;
    }
}

// Without a range chosen every tree is saved.
int acceptSaveTreeDlg(FileDlgData*, bool cancelled) {
    // saveTreesDlg fills the bounds with 1 and the number of trees for display. Both go back to 0
    // here, before the command is echoed, so that saving everything is not written out as a range.
    if (!cancelled && !sSaveSubrange) svtr.from = svtr.to = 0;
    return 0;
}

// ---- MatrixRep ---------------------------------------------------------------------------------

enum MatrixRepPanelItem : int {
    kMrAllTrees = 2, // 2 and 3: `trees`, 3 the first tree only
    kMrFirstTree = 3,
    kMrSupportWts = 4,
    kMrBrlenWts = 5,
    kMrHelp = 6,
};

// Support weights exist only for a resampling consensus with its support
// values, branch-length weights only for user-supplied lengths: a box with
// nothing to write is disabled and shows nothing.
int initMatrixRepDlg(FileDlgData* data) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return 0;
    setFileDlgRadioGrpValue(ref, kMrAllTrees, 2, mrep.firstOnly != 0 ? 1 : 0);
    // Both conditions are needed: a consensus may come from resampling and still have no support
    // values in the buffer.
    const bool support = treeIsBootJackContree() && treeBufHasSupportValues(getMainTreeBuffer(nullptr));
    checkDlgItem(ref, kMrSupportWts, support && mrep.supportWts);
    enableDlgItem(ref, kMrSupportWts, support);
    const bool brlens = haveUserBranchLengths();
    // A wish for weights left from an earlier command is not shown when there are no user lengths
    // to write.
    checkDlgItem(ref, kMrBrlenWts, brlens && mrep.brlenWts);
    enableDlgItem(ref, kMrBrlenWts, brlens);
    return 0;
}

void handleMatrixRepEvent(FileDlgData* data, int item) {
    DialogRef ref = getDlgRef(data->panel);
    if (ref == nullptr) return;
    switch (item) {
    case kMrAllTrees:
    case kMrFirstTree:
        // The flag is set first and both buttons are then drawn from it, so the panel and mrep
        // agree.
        mrep.firstOnly = item == kMrFirstTree ? 1 : 0;
        setFileDlgRadioGrpValue(ref, kMrAllTrees, 2, mrep.firstOnly);
        return;
    case kMrSupportWts:
        // The flag is the master here: a click reverses it and the box is redrawn to match.
        // Reading the box in addition would risk reversing the choice twice.
        mrep.supportWts = !mrep.supportWts;
        checkDlgItem(ref, kMrSupportWts, mrep.supportWts);
        return;
    case kMrBrlenWts:
        mrep.brlenWts = !mrep.brlenWts;
        checkDlgItem(ref, kMrBrlenWts, mrep.brlenWts);
        return;
    case kMrHelp:
        showHelpTopic("MATREP");
        return;
    default:
        return;
    }
}

// The Open dialog of a tree file: 0 after a file was chosen (it is then the
// current tree file and the command was echoed), else 1.
int openTreeFileDlg(FileDlgData* data, const char* command, bool echoRooting) {
    // The function takes over data and destroys it on both ways out, so callers can pass the
    // result of createFileDlgData directly, even when that is null.
    if (data == nullptr || gTreefileName == nullptr) {
        destroyFileDlgData(data);
        return 1;
    }
    useStdVornFileFilter(data);
    const int result = myGetFileDlg(data);
    if (result == 0) {
        // The rooting goes into the echo as an extra word, taken from the flags finishGetTreesDlg
        // has set. LoadConstr passes false for echoRooting, so a rooting left from an earlier
        // GetTrees does not slip into its command.
        const char* rooting = nullptr;
        if (echoRooting && getr.rooted) rooting = " rooted";
        if (echoRooting && getr.unrooted) rooting = " unrooted";
        echoTreeFileCommand(data, command, rooting);
    }
    // The echo reads the chosen path and the saved options from data, so this must come after it.
    destroyFileDlgData(data);
    return result == 0 ? 0 : 1;
}

// ---- ShowConstr ---------------------------------------------------------------------------------

enum ShowConstrItem : int { kScList = 4, kScAll = 5, kScHelp = 6 };

void constraintRowText(uint32_t index, char* buffer, int size) {
    // Rows count from 0 but constraintName counts from 1: row 0 shows constraint 1. A constraint
    // without a name gets an empty row.
    const char* name = constraintName(index + 1);
    strcpy_n(buffer, name != nullptr ? name : "", size_t(size));
}

// The echo names the constraints shown, since a bare ShowConstr shows only
// the active one: "all" when every one is.
void showConstrEcho(DlgInfo*) {
    startMenuCmdEquiv("ShowConstr");
    // Starts as true and falls with the first constraint that is not shown. With no constraints
    // defined it stays true and the echo says "all".
    bool all = true;
    for (const ConstraintDef* d = firstConstraint(); d != nullptr; d = d->next)
        all = all && d->shown;
    if (all) {
        myputs(" all");
    } else {
        for (const ConstraintDef* d = firstConstraint(); d != nullptr; d = d->next) {
            // Leaves room for a name in which every character is doubled, plus a quote at each
            // end.
            char quoted[2 * sizeof d->name + 2];
            if (d->shown) myprintf(" %s", nexusizeString(d->name, quoted, sizeof quoted));
        }
    }
    finishMenuCmdEquiv();
}

int showConstrHandler(DlgInfo* dialog, int message, intptr_t) {
    switch (message) {
    case kDlgMsgInit: {
        // This dialog supplies its own echo, which reads the shown flags that kDlgMsgOK stores.
        dialog->echoFxn = showConstrEcho;
        const uint32_t n = numConstraints();
        // The set is made for at least one item, so that an empty list of constraints does not ask
        // for a set of size 0.
        RBSet* active = createSet(n > 0 ? n : 1);
        if (active == nullptr) return 1;
        // The active constraint is the row selected at first. A negative position means there is
        // none, and the set stays empty.
        if (const int32_t pos = constraintPos(getActiveConstraint()); pos >= 0)
            addItemToSet(active, uint32_t(pos));
        const int rc = createDlgList(dialog, kScList, 0, n, n, simpleListCallback, nullptr, nullptr, active,
                                     constraintRowText, 0);
        // The set is released whether or not the list could be made, which is why the result is
        // kept in rc first.
        destroySet(active);
        return rc != 0 ? 1 : 0;
    }
    case kDlgMsgSetControls:
    case kDlgMsgControlChanged:
        enableDlgTreeListItems(dialog, kScAll);
        return 0;
    case kDlgMsgOK: {
        DlgList* list = getDlgList(dialog, 0);
        // As in kDlgMsgInit, the set has room for at least one item.
        RBSet* chosen = createSet(numConstraints() > 0 ? numConstraints() : 1);
        // The selection is read in full before any shown flag changes, so a failure returns 1 with
        // the flags as they were.
        if (list == nullptr || chosen == nullptr || makeSetFromDlgList(list, chosen, true) != 0) {
            destroySet(chosen);
            return 1;
        }
        uint32_t row = 0;
        // Rows were numbered in the order of this list, so row must advance for each constraint,
        // shown or not. With rows 0 and 2 of three chosen, the flags become 1, 0 and 1.
        for (ConstraintDef* d = firstConstraint(); d != nullptr; d = d->next)
            d->shown = isItemInSet(chosen, row++) ? 1 : 0;
        destroySet(chosen);
        return 0;
    }
    default:
        return 0;
    }
}

const DlgItemCmd kScCommands[] = {
    {kScList, handleDlgTreeList, 0},
    {kScAll, handleSelectAllButton, 0},
};

} // namespace

int getTreesDlg() {
    // The choice of a range is cleared each time the dialog opens, so a range from the last
    // GetTrees is not applied again unnoticed.
    sTreeRange = false;
    return openTreeFileDlg(createFileDlgData(false, "Get Trees", "GetTreesPanel", 0, kListGetTrees,
                                             initGetTreesDlg, handleGetTreesEvent, finishGetTreesDlg),
                           "GetTrees", true);
}

// No finishing function is passed, because handleLoadConstrEvent has already stored both options
// by the time the dialog closes.
int loadConstrDlg() {
    return openTreeFileDlg(createFileDlgData(false, "Load Constraints", "LoadConstrPanel", 0, kListLoadConstr,
                                             initLoadConstrDlg, handleLoadConstrEvent, nullptr),
                           "LoadConstr", false);
}

int saveTreesDlg() {
    FileDlgData* data = createFileDlgData(true, "Save treefile as:", "SaveTreesPanel", 0, kListSaveTrees,
                                          initSaveTreeDlg, handleSaveTreeEvent, acceptSaveTreeDlg);
    // The path buffer is needed twice, for the name the dialog proposes and for the chosen name in
    // echoTreeFileCommand, so without it the dialog is not opened.
    if (data == nullptr || gTreefileName == nullptr) {
        destroyFileDlgData(data);
        return 1;
    }
    // The range fields offer every tree; the command's values stay "every
    // tree" unless a range is chosen (and so are echoed only then).
    sSaveSubrange = false;
    svtr.from = 1;
    // With 250 trees in memory the options dialog shows 1 through 250, ready to be narrowed down.
    svtr.to = int32_t(numTreesInMainBuffer(nullptr));
    const int result = mySaveFileDlg(data, nullptr, gTreefileName, kSaveDlgText, 0, false);
    if (result == 0) {
        // The Save dialog has asked whether an existing file is replaced:
        // the command (and its echo typed later) does not ask again.
        gReplaceFile = true;
        // acceptSaveTreeDlg has settled the range by now, so the echo lists the bounds the command
        // will use.
        echoTreeFileCommand(data, "SaveTrees", nullptr);
    }
    destroyFileDlgData(data);
    return result == 0 ? 0 : 1;
}

int matrixRepDlg() {
    // Every tree unless the panel asks for the first one: cleared before
    // the values the dialog starts from are kept, so that a Cancel leaves
    // it cleared and the echo names a first-tree choice.
    mrep.firstOnly = 0;
    FileDlgData* data = createFileDlgData(true, "Save Matrix Representation", "MatrixRepPanel", 0,
                                          kListMatrixRep, initMatrixRepDlg, handleMatrixRepEvent, nullptr);
    if (data == nullptr || gTreefileName == nullptr) {
        destroyFileDlgData(data);
        return 1;
    }
    // The panel writes its choices straight into mrep, so once a file is chosen there is nothing
    // left to collect before the echo.
    const int result = mySaveFileDlg(data, "Save file as:", gTreefileName, kSaveDlgText, 0, false);
    if (result == 0) {
        // The Save dialog has asked whether an existing file is replaced.
        gReplaceFile = true;
        echoTreeFileCommand(data, "MatrixRep", nullptr);
    }
    destroyFileDlgData(data);
    return result == 0 ? 0 : 1;
}

// The dialog returns no list of constraints: the selection is left in the shown flags of the
// constraint definitions.
int showConstraintsDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("ShowConstraints", kScHelp);
    return myModalDialog("ShowConstrs", "ShowConstr", showConstrHandler, kScCommands,
                         sizeof kScCommands / sizeof kScCommands[0], -1, 1, kDlgItemOK, kDlgItemCancel, &help,
                         nullptr, 0, 0, nullptr);
}

// The dialogs are found by name, so each name here must match the one passed to myModalDialog or
// createFileDlgData, and each item number must match its enum.
void defineTreeIODialogs() {
    using K = HlKind;
    hlDefineDialog("ShowConstrs",
                   {{3, K::StaticText, "Constraint definitions to show:"},
                    {kScList, K::List, nullptr},
                    {kScAll, K::PushButton, "All"},
                    {kScHelp, K::PushButton, "Help"}},
                   kScHelp);
    hlDefineDialog("GetTreesPanel", {{kGpForceRooting, K::CheckBox, "Force trees to be:"},
                                     {kGpUnrooted, K::RadioButton, "unrooted"},
                                     {kGpRooted, K::RadioButton, "rooted"},
                                     {kGpMoreOptions, K::PushButton, "More Options..."},
                                     {kGpDefaults, K::PushButton, "Defaults..."},
                                     {kGpHelp, K::PushButton, "Help"}});
    // A second radio button is written as the first one plus 1, because initDlgRadioButtonRun
    // expects the buttons of a group to have consecutive numbers. The group itself is a separate
    // item without text.
    hlDefineDialog("GetTreeOpt",
                   {{3, K::StaticText, "TREES blocks read:"},
                    {kGoFirstBlock, K::RadioButton, "First TREES block only"},
                    {kGoFirstBlock + 1, K::RadioButton, "All TREES blocks in file"},
                    {kGoBlocksGroup, K::RadioGroup, nullptr},
                    {kGoFrom, K::EditText, nullptr},
                    {kGoTo, K::EditText, nullptr},
                    {kGoAllTrees, K::RadioButton, "All trees"},
                    {kGoAllTrees + 1, K::RadioButton, "Trees from"},
                    {kGoRangeGroup, K::RadioGroup, nullptr},
                    {12, K::StaticText, "through"},
                    {13, K::StaticText, "Trees to keep (shaded regions):"},
                    {kGoVenn, K::Venn, nullptr},
                    {kGoDupTrees, K::CheckBox, "Eliminate duplicate trees"},
                    {kGoStoreBrLens, K::CheckBox, "Store branch lengths"},
                    {kGoStoreTreeWts, K::CheckBox, "Store tree weights"},
                    {kGoPruneDelTaxa, K::CheckBox, "Prune deleted taxa without asking"},
                    {kGoHelp, K::PushButton, "Help"}},
                   kGoHelp);
    // The label takes number 5 because 1 to 4 belong to the items that handleSaveTreeEvent knows;
    // no code refers to the label.
    hlDefineDialog("SaveTreesPanel", {{5, K::StaticText, "Format:"},
                                      {kSpFormat, K::Popup, nullptr},
                                      {kSpOptions, K::PushButton, "Options..."},
                                      {kSpDefaults, K::PushButton, "Defaults..."},
                                      {kSpHelp, K::PushButton, "Help"}});
    // The order of the four support buttons decides what each stands for, since their position
    // from 0 to 3 is the value stored in svtr.supportValues.
    hlDefineDialog("SaveTreeOpt",
                   {{kSoRoot, K::CheckBox, "Save as rooted trees"},
                    {kSoRooting, K::PushButton, "Rooting Options..."},
                    {kSoBrLens, K::CheckBox, "Include branch lengths"},
                    {kSoDecimalsLabel, K::StaticText, "Maximum number of decimal places:"},
                    {kSoDecimals, K::EditText, nullptr},
                    {kSoUserBrLens, K::CheckBox, "Retain user-supplied branch lengths"},
                    {kSoSetStore, K::CheckBox, "Include \"Set StoreBrlens\" command"},
                    {kSoTaxaBlk, K::CheckBox, "Include TAXA block"},
                    {kSoTreeWts, K::CheckBox, "Include tree weights"},
                    {kSoSupportLabel, K::StaticText, "Bootstrap/jackknife values:"},
                    {kSoSupportNo, K::RadioButton, "Do not include"},
                    {kSoSupportNo + 1, K::RadioButton, "As branch lengths"},
                    {kSoSupportNo + 2, K::RadioButton, "As internal node labels (only for other programs)"},
                    {kSoSupportNo + 3, K::RadioButton, "Both locations"},
                    {kSoSupportGroup, K::RadioGroup, nullptr},
                    {kSoFrom, K::EditText, nullptr},
                    {kSoThrough, K::StaticText, "through"},
                    {kSoTo, K::EditText, nullptr},
                    {kSoAllTrees, K::RadioButton, "All trees"},
                    {kSoAllTrees + 1, K::RadioButton, "Trees"},
                    {kSoRangeGroup, K::RadioGroup, nullptr},
                    {kSoHelp, K::PushButton, "Help"},
                    {kSoComments, K::PushButton, "Add Comments..."}},
                   kSoHelp);
    // The two tree buttons must keep adjacent numbers, as initMatrixRepDlg sets them as a run of
    // two starting at kMrAllTrees.
    hlDefineDialog("MatrixRepPanel",
                   {{1, K::StaticText, "Save:"},
                    {kMrAllTrees, K::RadioButton, "All trees only"},
                    {kMrFirstTree, K::RadioButton, "First tree only"},
                    {kMrSupportWts, K::CheckBox, "Store bootstrap support values as weight-sets"},
                    {kMrBrlenWts, K::CheckBox, "Store user-input branch lengths as weight-sets"},
                    {kMrHelp, K::PushButton, "Help"}});
    hlDefineDialog("TreefileText",
                   {{3, K::StaticText, "Text to be included in treefile:"}, {kTtText, K::EditText, nullptr}});
    hlDefineDialog("LoadConstrPanel", {{kLcAppend, K::CheckBox, "Append to existing constraints"},
                                       {kLcAsBackbone, K::CheckBox, "Load as backbone constraints"},
                                       {kLcHelp, K::PushButton, "Help"}});
}
