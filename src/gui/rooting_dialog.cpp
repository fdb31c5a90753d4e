// The Rooting Options dialog: how unrooted trees are rooted for output (by
// the outgroup, by the Lundberg method with an ancestor, or at the
// midpoint), opened from the Options menu, from the tree dialogs' rooting
// buttons and for RootTrees.
#include <cstdint>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_settings.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "zek/cmd/cmd_options.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialogs.h"

namespace {

// These are item numbers of the dialog's controls. The unnamed ones appear as literals below: 5
// and 12 to 14 are radio buttons, while 9 to 11 and 17 are enabled together with the outgroup
// controls.
enum Item : int {
    kDefaults = 3,
    kMethodGroup = 8,
    kLundberg = 6,
    kMidpoint = 7,
    kOutRootGroup = 15,
    kMoreThanOneBox = 16,
    kForcePolytomy = 18,
    kOtherwiseBox = 19,
    kDefineOutgroup = 20,
    kOutgroupExtra = 21,
    kAncStates = 22,
    kUserBrLens = 23,
    kHelp = 24,
};

// Set by runRootingDlg before the dialog starts, because the handler has no other way to learn
// which command opened it.
bool gDoingRootTreesCmd = false;
// Worked out once at kDlgMsgInit and then used by the later messages to decide whether the
// user-branch-length box is shown, read and enabled.
bool gUserBrLensUsable = false;

// Rows count from 1, as in the popup menu: row 3 follows the next link twice. A row past the end,
// or no list, gives null, which callers must test.
NexObj* ancStatesAt(int row) {
    NexusObjects* objects = getNexObjs();
    NexObj* obj = objects != nullptr ? objects->ancStates : nullptr;
    for (int r = 1; obj != nullptr && r < row; ++r)
        obj = obj->next;
    return obj;
}

void enableItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool outgroup = rooting.rootMethod == kRootOutgroup;
    // The item list ends at the 0, so new items go before it.
    enableDlgItemList(dialog, outgroup, kOutgroupExtra, kMoreThanOneBox, kOtherwiseBox, kOutRootGroup, 9, 10,
                      11, 17, kForcePolytomy, 0);
    const uint32_t flags = activeDataBlockFlags();
    enableDlgItem(ref, kAncStates, (flags & kDataHasChars) != 0 && rooting.rootMethod == kRootLundberg);
    enableDlgItem(ref, kDefineOutgroup, (flags & kDataHasTaxa) != 0 && outgroup);
    enableDlgItem(ref, kUserBrLens, gUserBrLensUsable && rooting.rootMethod == kRootMidpoint);
}

int rootingHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgInit: {
        DataInfo* data = activeDataInfo();
        const uint32_t flags = activeDataBlockFlags();
        const bool parsimonyOnChars = gCriterion == kCriterionParsimony && (flags & kDataHasChars) != 0;
        // With no data block at all Lundberg rooting stays on offer here; otherwise it needs
        // parsimony on characters with no nonreversible ones included. The check of the ancestral
        // states below can still withdraw it.
        bool lundbergAllowed = flags == 0 || (parsimonyOnChars && !nonRevCharsIncluded());
        bool midpointAllowed = true;
        if (flags != 0 && parsimonyOnChars && nonWagUnoCharsIncluded())
            midpointAllowed = haveUserBranchLengths();
        // User branch lengths are a choice only for RootTrees, and only when the trees have them.
        gUserBrLensUsable = haveUserBranchLengths() && gDoingRootTreesCmd;
        const NexObj* first = ancStatesAt(1);
        if (first == nullptr || first->next == nullptr) {
            // Only the standard ancestor: nothing for Lundberg rooting.
            if (rooting.rootMethod == kRootLundberg) rooting.rootMethod = kRootOutgroup;
            lundbergAllowed = false;
        }
        if (!lundbergAllowed && !midpointAllowed) rooting.rootMethod = kRootOutgroup;
        enableDlgItem(ref, kLundberg, lundbergAllowed);
        enableDlgItem(ref, kMidpoint, midpointAllowed);
        enableDlgItem(ref, kUserBrLens, gUserBrLensUsable);
        if ((flags & kDataHasChars) != 0 && checkCharStatusUpdate(data) != 0) return 1;
        const char* names[64];
        int count = 0;
        // Rows are filled in list order, so the row chosen at OK can go straight to ancStatesAt.
        // Entries beyond 64 are left out of the menu.
        for (NexObj* obj = ancStatesAt(1); obj != nullptr && count < 64; obj = obj->next)
            names[count++] = obj->name;
        // The menu keeps one row even without a list; ancStatesAt(1) is then null and OK applies
        // nothing.
        if (count == 0) names[count++] = "standard";
        if (initDlgPopupMenu(ref, kAncStates, names, count) != 0) return 1;
        const int current = int(getCurrentAncStatesNum());
        setDlgPopupMenuValue(ref, kAncStates, current > 0 ? current : 1);
        initDlgRadioButtonGroup(ref, false, kMethodGroup, 5, 6, 7, 0);
        initDlgRadioButtonGroup(ref, false, kOutRootGroup, 12, 13, 14, 0);
        // Opened from within another dialog, it drops its command name, just as RootTrees passes
        // none.
        if (dialog->enclosing != nullptr) dialog->commandName = nullptr;
        return 0;
    }
    case kDlgMsgSetControls:
        // The group's value is stored unchanged in rootMethod, so the order of buttons 5, 6 and 7
        // must agree with the kRoot constants.
        setDlgRadioGroupValue(ref, kMethodGroup, rooting.rootMethod);
        setDlgRadioGroupValue(ref, kOutRootGroup, rooting.outRoot);
        checkDlgItem(ref, kForcePolytomy, rooting.forcePolytomy);
        checkDlgItem(ref, kUserBrLens, gUserBrLensUsable && rooting.userBrLens);
        enableItems(dialog);
        return 0;
    case kDlgMsgControlChanged:
        rooting.rootMethod = getDlgRadioGroupValue(ref, kMethodGroup);
        rooting.outRoot = getDlgRadioGroupValue(ref, kOutRootGroup);
        rooting.forcePolytomy = isDlgItemChecked(ref, kForcePolytomy);
        // When the box is not usable it is shown unchecked whatever the setting, so reading it
        // back would wipe out the stored choice.
        if (gUserBrLensUsable) rooting.userBrLens = isDlgItemChecked(ref, kUserBrLens);
        enableItems(dialog);
        return 0;
    case kDlgMsgOK:
        if (rooting.rootMethod == kRootLundberg) {
            NexObj* chosen = ancStatesAt(getDlgPopupMenuValue(ref, kAncStates));
            // The ancestral states are applied only if they differ from the current ones, and only
            // under Lundberg rooting, so a leftover menu choice has no effect with the other
            // methods.
            if (chosen != nullptr && chosen != getNexObjs()->curAncStates) applyAnc(chosen, false);
        }
        runAuxFunctions(dialog->savedParams);
        return 0;
    default:
        return 0;
    }
}

// The method group has no function of its own here; rootingHandler reads its value from the
// controls on kDlgMsgControlChanged.
const DlgItemCmd kItems[] = {
    {kMethodGroup, nullptr, 0},
    {kDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Rooting")},
};

int runRootingDlg(bool doingRootTrees) {
    gDoingRootTreesCmd = doingRootTrees;
    const DlgHelpInfo help = setDlgHelpInfo("RootingOptions", kHelp);
    return myModalDialog("RootingOptions", doingRootTrees ? nullptr : "Set", rootingHandler, kItems,
                         sizeof kItems / sizeof kItems[0], kListRootTrees, 0, kDlgItemOK, kDlgItemCancel,
                         &help, nullptr, 0, 0, nullptr);
}

} // namespace

int rootingDlg(bool doingRootTrees) {
    return runRootingDlg(doingRootTrees);
}

int doRootingOptionsCmd() {
    return runRootingDlg(false);
}

// Serves as the button function in other dialogs' item tables. It returns 0 whether the nested
// dialog ended with OK or Cancel.
int handleRootingButton(DlgInfo*, int, intptr_t) {
    runRootingDlg(false);
    return 0;
}
