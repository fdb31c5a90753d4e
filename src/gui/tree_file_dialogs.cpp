// The dialogs of the commands that change the trees in memory as a whole:
// rooting or derooting every tree from the Trees menu, and generating
// trees (random, every possible one, or the tip labels of one permuted).
#include <cstdint>

#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "src/gui/dialog_items.h"
#include "src/gui/program_dialogs.h"
#include "src/gui/search_dialogs.h"
#include "zek/cmd/option_listing.h"
#include "zek/gui/dialog_controls.h"
#include "zek/gui/dialog_definitions.h"
#include "zek/gui/dialogs.h"
#include "zek/gui/platform_app.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

// ---- Root/Deroot -------------------------------------------------------------------------------

enum RootingQueryItem : int { kRqQuestion = 4, kRqOptions = 3, kRqHelp = 5 };

// Midpoint rooting of parsimony trees without user branch lengths needs
// MINF optimisation: the user is asked to switch to it, and keeping the
// dialog open is the answer to a refusal.
int rootingQueryHandler(DlgInfo*, int message, intptr_t) {
    // The dialog has only a question and buttons, so there is nothing to fill in or read back and
    // the other messages need no work.
    if (message != kDlgMsgValidate) return 0;
    // Tested when the user accepts and not at opening, because the options button may have changed
    // the rooting method or the branch length setting in the meantime.
    if (gCriterion == kCriterionParsimony && rooting.rootMethod == kRootMidpoint && !rooting.userBrLens)
        return ensureMINFForMidpoint() != 0 ? 1 : 0;
    return 0;
}

// The rooting dialog edits the same settings that rootingQueryHandler tests. Its result is not
// used: whether it was accepted or cancelled, the user returns to the question.
int handleRootingQueryOptions(DlgInfo*, int, intptr_t) {
    rootingDlg(true);
    return 0;
}

const DlgItemCmd kRqCommands[] = {{kRqOptions, handleRootingQueryOptions, 0}};

} // namespace

// No tree set is passed, as the conversion applies to the whole buffer. Any nonzero result makes
// doRootDerootMenuCmd stop without touching the trees.
int rootingQueryDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("RootingConfirmation", kRqHelp);
    return myModalDialog("RootingQuery", "RootTrees", rootingQueryHandler, kRqCommands,
                         sizeof kRqCommands / sizeof kRqCommands[0], kListRootTrees, 0, kDlgItemOK,
                         kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
}

// Returns 1 if there are no trees or the character status cannot be updated, -1 if the user backs
// out of either question, and otherwise the result of rootDeroot.
int doRootDerootMenuCmd() {
    if (noTreesAvailable(true, 0, nullptr) != 0) return 1;
    DataInfo* data = activeDataInfo();
    // Shift roots or deroots at once, with the current rooting options.
    if (!checkKeyDown(kKeyShift)) {
        // The present state of the trees decides the direction and so which question is asked:
        // unrooted trees may lead to the rooting dialog, rooted ones to a plain yes or no.
        if (!areTreesRooted(nullptr)) {
            // Rooting depends on the options; with directed characters the
            // trees carry their own root and the conversion simply runs.
            const bool chars = (activeDataBlockFlags() & kDataHasChars) != 0;
            // The status must be current before nonRevCharsIncluded is asked, since its answer
            // depends on which characters are included. Without character data both this step and
            // the dialog are skipped.
            if (chars && checkCharStatusUpdate(data) != 0) return 1;
            if (chars && !nonRevCharsIncluded()) {
                // Cleared before the dialog opens, so user branch lengths count only if they are
                // chosen again through the options button. Until then midpoint rooting under
                // parsimony goes through the MINF check.
                rooting.userBrLens = false;
                if (rootingQueryDlg() != 0) return -1;
            }
        } else if (!userQuery(true, "Convert all trees in memory from rooted to unrooted?")) {
            return -1;
        }
    }
    return rootDeroot(getPrimaryTree(), data);
}

// ---- GenerateTrees -------------------------------------------------------------------------------

namespace {

enum GenerateItem : int {
    // Only the first item of each run is named. Items 5 and 6 are the other two methods, 9 is the
    // second model, 18 to 23 follow the constraint box and 26 is "rooted", so the numbers in a run
    // must stay consecutive.
    kGtDefaults = 3,
    kGtRandom = 4, // the methods 4 to 6, group 7, in the order of their values
    kGtMethodGroup = 7,
    kGtEquiprobable = 8,
    kGtModelGroup = 10,
    kGtNonbinary = 11,
    kGtTreeNum = 12,
    kGtNTreesLabel = 13,
    kGtNTrees = 14,
    kGtSeedLabel = 15,
    kGtSeed = 16,
    kGtConstraints = 17, // the constraint items 17 to 23
    kGtUnrooted = 25,
    kGtRootedGroup = 27,
    kGtHelp = 28,
};

// The method chosen (the last one run at opening), and the search's
// constraint settings the shared constraint items work on, put back when
// the dialog ends: a typed GenerateTrees leaves them alone.
int sGenMethod = kGenRandom;
bool sSavedEnforce = false;
bool sSavedConverse = false;
ConstraintDef* sSavedConstraint = nullptr;

// Indexed by sGenMethod, so the order must be that of the method values. The leading space parts
// the word from the command name written just before it.
constexpr const char* kGenMethodWords[] = {" random", " all", " permuteTips"};

// Asked afresh at each step and not remembered, so the constraint items follow the constraints
// that exist at that moment.
bool constraintsDefined() {
    return firstConstraint() != nullptr;
}

// Goes by sGenMethod, which must be set before the call. The model is for random trees, the
// nonbinary box for all trees, and the count and seed for both methods that use random numbers.
void enableGenerateItems(DlgInfo* dialog) {
    DialogRef ref = getDlgRef(dialog);
    const bool haveTrees = numTreesInMainBuffer(nullptr) > 0;
    // Permuting needs an existing tree. The item is 4 + 2 = 6, the third method button.
    enableDlgItem(ref, kGtRandom + int(kGenPermuteTips), haveTrees);
    // Left on for each method while there are trees, because typing a tree number is itself a way
    // to choose permuting.
    enableDlgItem(ref, kGtTreeNum, haveTrees);
    enableDlgItemList(dialog, sGenMethod == kGenRandom, kGtEquiprobable, kGtEquiprobable + 1, 0);
    enableDlgItem(ref, kGtNonbinary, sGenMethod == kGenAll);
    enableDlgItemList(dialog, sGenMethod != kGenAll, kGtNTreesLabel, kGtNTrees, kGtSeedLabel, kGtSeed, 0);
    // Permuting only moves labels on a given tree, so constraints apply just to the random and all
    // methods.
    const bool constraints = constraintsDefined() && sGenMethod != kGenPermuteTips;
    for (int item = kGtConstraints; item <= kGtConstraints + 6; ++item)
        enableDlgItem(ref, item, constraints);
}

// Puts back the two flags only. The active constraint is restored separately, on Cancel; after OK
// it stays as Validate left it.
void restoreSearchConstraint() {
    srch.enforce = sSavedEnforce;
    srch.converse = sSavedConverse;
}

// The echo names the method, an option no dialog value stands for.
void generateTreesEcho(DlgInfo* dialog) {
    // The order makes the command line: its name, then the method word, then the options. The word
    // has to be written before outputMenuCmdEquiv adds the rest.
    startMenuCmdEquiv("GenerateTrees");
    myputs(kGenMethodWords[sGenMethod]);
    outputMenuCmdEquiv(dialog->savedParams, nullptr, false, 0);
}

// The model, the nonbinary box and rooting go into treeGen as they change. The seed, the count and
// the tree number wait for Validate, so half-typed numbers are not stored.
int generateTreesHandler(DlgInfo* dialog, int message, intptr_t) {
    DialogRef ref = getDlgRef(dialog);
    switch (message) {
    case kDlgMsgPrepare:
        // A stored method outside the three known ones would index past kGenMethodWords, so it is
        // replaced by random.
        sGenMethod = treeGen.method >= kGenRandom && treeGen.method <= kGenPermuteTips ? treeGen.method
                                                                                       : int(kGenRandom);
        // Saving must come before the clearing below. The dialog then opens with constraints off,
        // whatever the search is using.
        sSavedEnforce = srch.enforce;
        sSavedConverse = srch.converse;
        sSavedConstraint = getActiveConstraint();
        srch.enforce = false;
        srch.converse = false;
        return 0;
    case kDlgMsgInit:
        dialog->echoFxn = generateTreesEcho;
        initDlgRadioButtonRun(ref, kGtMethodGroup, kGtRandom, 3);
        initDlgRadioButtonRun(ref, kGtModelGroup, kGtEquiprobable, 2);
        initDlgRadioButtonRun(ref, kGtRootedGroup, kGtUnrooted, 2);
        // Comes before SetControls, so the group does not open on a button that is disabled for
        // want of trees.
        if (numTreesInMainBuffer(nullptr) == 0 && sGenMethod == kGenPermuteTips) sGenMethod = kGenRandom;
        // The message is passed on unchanged, so the shared constraint items go through the same
        // stages as this dialog, and their result becomes the result of Init.
        return handleConstraintItems(dialog, message, kGtConstraints, constraintsDefined());
    case kDlgMsgSetControls: {
        setDlgRadioGroupValue(ref, kGtMethodGroup, sGenMethod);
        setDlgRadioGroupValue(ref, kGtModelGroup, treeGen.model);
        checkDlgItem(ref, kGtNonbinary, treeGen.nonbinary);
        setDlgInt(dialog, kGtTreeNum, treeGen.treeNum);
        setDlgUint(dialog, kGtNTrees, treeGen.ntrees);
        const uint32_t* seed = treeGen.seed.w;
        setDlgSeed(dialog, kGtSeed, seed[0], seed[1], seed[2], seed[3]);
        setDlgRadioGroupValue(ref, kGtRootedGroup, treeGen.rooted ? 1 : 0);
        handleConstraintItems(dialog, message, kGtConstraints, constraintsDefined());
        enableGenerateItems(dialog);
        return 0;
    }
    case kDlgMsgControlChanged:
        // Read first, because enableGenerateItems below decides by it.
        sGenMethod = getDlgRadioGroupValue(ref, kGtMethodGroup);
        treeGen.model = getDlgRadioGroupValue(ref, kGtModelGroup);
        treeGen.nonbinary = isDlgItemChecked(ref, kGtNonbinary);
        treeGen.rooted = getDlgRadioGroupValue(ref, kGtRootedGroup) == 1;
        handleConstraintItems(dialog, message, kGtConstraints, constraintsDefined());
        enableGenerateItems(dialog);
        return 0;
    case kDlgMsgValidate: {
        // A checked box is not enough: it is ignored when permuting and when no constraint is
        // defined.
        const bool enforce = srch.enforce && sGenMethod != kGenPermuteTips && constraintsDefined();
        // The number of trees grows very fast: 5 taxa have 15 unrooted binary trees and 105 rooted
        // ones, 10 taxa already 2,027,025 unrooted. The limit is tested only without a constraint,
        // since the check is told nothing of one.
        if (sGenMethod == kGenAll && !enforce) {
            const DataInfo* data = activeDataInfo();
            // Without an active data set the check is still made, with zero taxa.
            const uint32_t n = data != nullptr ? data->nActive : 0;
            if (checkAllTreesLimits(n, treeGen.rooted, treeGen.nonbinary) != 0) return 1;
        }
        if (sGenMethod != kGenAll) {
            // Read into a local array and copied only after the count has been read as well, so a
            // bad count leaves the stored seed as it was.
            uint32_t seed[4] = {0, 0, 0, 0};
            bool ok = true;
            getDlgSeed(dialog, kGtSeed, seed, &ok);
            if (!ok) return 1;
            double ntrees = 0;
            if (readDlgNumberField(dialog, -1, kGtNTrees, "ntrees", true, &ntrees) != 0) return 1;
            for (int i = 0; i < 4; ++i)
                treeGen.seed.w[i] = seed[i];
            treeGen.ntrees = uint32_t(ntrees);
        }
        // The other methods have no use for a tree number, so their runs leave the stored one
        // alone and do not check the field.
        if (sGenMethod == kGenPermuteTips) {
            double tree = 0;
            if (readDlgNumberField(dialog, -1, kGtTreeNum, "treeNum", true, &tree) != 0) return 1;
            treeGen.treeNum = int32_t(tree);
        }
        if (enforce) {
            handleConstraintItems(dialog, message, kGtConstraints, true);
            // Has to be copied here: on OK restoreSearchConstraint overwrites srch.converse with
            // the search's own value, and the choice made in this dialog would be lost.
            treeGen.converse = srch.converse;
        } else {
            // Ensures that a constraint left active by the search does not stay in force for this
            // run. A later Cancel can still bring it back from sSavedConstraint.
            setActiveConstraint(nullptr);
        }
        return 0;
    }
    case kDlgMsgOK:
        // The three flags are set together from one value, so exactly one is true and a flag from
        // an earlier run cannot remain.
        treeGen.all = sGenMethod == kGenAll;
        treeGen.random = sGenMethod == kGenRandom;
        treeGen.permuteTips = sGenMethod == kGenPermuteTips;
        restoreSearchConstraint();
        return 0;
    case kDlgMsgCancel:
        restoreSearchConstraint();
        // Needed besides the flags, because the constraint items or a Validate that was passed may
        // have changed the active constraint.
        setActiveConstraint(sSavedConstraint);
        return 0;
    default:
        return 0;
    }
}

// Typing chooses the method the field belongs to.
const TypedValueChoice kTypedTreeNum{kEntryUnsigned, kGtMethodGroup, kGenPermuteTips};
const TypedValueChoice kTypedNTrees{kEntryUnsigned, kGtMethodGroup, kGenRandom};

// Of the constraint items only the box, the popup and the radio group have rows, items 17, 18 and
// 22; the others are labels or buttons of that group. The two number fields share one function and
// differ in the record passed to it.
const DlgItemCmd kGtCommands[] = {
    {kGtDefaults, handleChangeDefaults, reinterpret_cast<intptr_t>("Generate trees")},
    {kGtMethodGroup, nullptr, 0},
    {kGtModelGroup, nullptr, 0},
    {kGtNonbinary, nullptr, 0},
    {kGtTreeNum, handleTypedValueChoice, typedValueChoice(kTypedTreeNum)},
    {kGtNTrees, handleTypedValueChoice, typedValueChoice(kTypedNTrees)},
    {kGtConstraints, nullptr, 0},
    {kGtConstraints + 1, nullptr, 0},
    {kGtConstraints + 5, nullptr, 0},
    {kGtRootedGroup, nullptr, 0},
};

} // namespace

// Passes no tree set, since the dialog has no list of trees: permuting names its single tree by
// number.
int generateTreesDlg() {
    const DlgHelpInfo help = setDlgHelpInfo("GenerateTrees", kGtHelp);
    const int result = myModalDialog("GenerateTrees", "GenerateTrees", generateTreesHandler, kGtCommands,
                                     sizeof kGtCommands / sizeof kGtCommands[0], kListGenerateTrees, 0,
                                     kDlgItemOK, kDlgItemCancel, &help, nullptr, 0, 0, nullptr);
    return result;
}

void defineTreeFileDialogs() {
    using K = HlKind;
    // The name "RootingQuery" is the one rootingQueryDlg opens, and the items carry the
    // RootingQueryItem numbers.
    hlDefineDialog(
        "RootingQuery",
        {{kRqOptions, K::PushButton, "Rooting Options..."},
         {kRqQuestion, K::StaticText,
          "Convert all trees in memory from unrooted to rooted using the current rooting options?"},
         {kRqHelp, K::PushButton, "Help"}},
        kRqHelp);
    // Buttons in a run must stay in the order of the values they stand for: the methods as in
    // kGenMethodWords, and unrooted before rooted, because the handler takes value 1 as rooted.
    hlDefineDialog("GenerateTrees",
                   {{kGtDefaults, K::PushButton, "Defaults..."},
                    {kGtRandom, K::RadioButton, "Random trees:"},
                    {kGtRandom + 1, K::RadioButton, "All possible trees"},
                    {kGtRandom + 2, K::RadioButton, "Randomly permute taxon labels on tree"},
                    {kGtMethodGroup, K::RadioGroup, nullptr},
                    {kGtEquiprobable, K::RadioButton, "equiprobable"},
                    {kGtEquiprobable + 1, K::RadioButton, "Markovian"},
                    {kGtModelGroup, K::RadioGroup, nullptr},
                    {kGtNonbinary, K::CheckBox,
                     "Generate nonbinary (polytomous) trees in addition to binary (dichotomous) ones"},
                    {kGtTreeNum, K::EditText, nullptr},
                    {kGtNTreesLabel, K::StaticText, "Number of random trees:"},
                    {kGtNTrees, K::EditText, nullptr},
                    {kGtSeedLabel, K::StaticText, "Seed for random trees and permutations:"},
                    {kGtSeed, K::EditText, nullptr},
                    {kGtConstraints, K::CheckBox, "Enforce topological constraints"},
                    {kGtConstraints + 1, K::Popup, nullptr},
                    {kGtConstraints + 2, K::StaticText, "Trees"},
                    {kGtConstraints + 3, K::RadioButton, "are"},
                    {kGtConstraints + 4, K::RadioButton, "are NOT"},
                    {kGtConstraints + 5, K::RadioGroup, nullptr},
                    {kGtConstraints + 6, K::StaticText, "...compatible with constraints"},
                    {kGtUnrooted, K::RadioButton, "unrooted"},
                    {kGtUnrooted + 1, K::RadioButton, "rooted"},
                    {kGtRootedGroup, K::RadioGroup, nullptr},
                    {kGtHelp, K::PushButton, "Help"}},
                   kGtHelp);
}
