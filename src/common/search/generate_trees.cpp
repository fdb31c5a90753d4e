#include "src/common/search/generate_trees.h"

#include <string>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_generation.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/trees_block.h"
#include "zek/io/front_end.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// The work of the command's thread: the generator, its constraint (none
// when def is null; converse keeps the trees incompatible with it).
struct GenerateRun {
    ProgData* progress;
    const ConstraintDef* def;
    bool converse;
};

// The constraint as a condition on generated trees.  Compatibility is
// checked on every partial tree, so what breaks it is pruned early;
// incompatibility (converse) shows only on complete trees.
TreeCondition constraintCondition(const ConstraintDef* def, bool converse, const DataInfo* data) {
    char text[300];
    TreeCondition condition;
    condition.text =
        std::string(converse ? " NOT" : "") + " compatible with " + makeConstrString(def, text, sizeof text);
    condition.admits = [def, converse, data](const Tree* tree, bool complete) {
        if (converse) return !complete || treeSatisfiesConstraint(tree, data, def, true);
        return complete || treeSatisfiesConstraint(tree, data, def, false);
    };
    return condition;
}

int32_t genTreesThreadProc(void* arg) {
    const GenerateRun& run = *static_cast<const GenerateRun*>(arg);
    DataInfo* data = activeDataInfo();
    TreeCondition condition;
    if (run.def != nullptr) condition = constraintCondition(run.def, run.converse, data);
    const TreeCondition* admitted = run.def != nullptr ? &condition : nullptr;
    const int result = treeGen.method == kGenAll ? makeAllTrees(false, data, run.progress, admitted)
                                                 : makeRandomTrees(false, run.progress, admitted);
    putNewline();
    myprintf("  %d \btrees stored in tree buffer", int(numTreesInMainBuffer(nullptr)));
    if (result == 2) myprintf(" (tree generation was aborted by user)");
    if (result == -1) myprintf(" (tree generation was canceled due to tree buffer becoming full)");
    putNewline();
    initTreeStatus(0);
    return result;
}

} // namespace

int generateTreesCommand() {
    // The constraint option makes a definition active for this command only.
    struct RestoreConstraint {
        ConstraintDef* saved = getActiveConstraint();
        ~RestoreConstraint() { setActiveConstraint(saved); }
    } restoreConstraint;
    setActiveConstraint(nullptr);
    // Set for this command only; a cancelled dialog leaves them as they were.
    const bool converseWas = treeGen.converse;
    const int32_t treeNumWas = treeGen.treeNum;
    treeGen.converse = false;
    treeGen.treeNum = 1;
    // Chosen from a menu, the dialog sets the method and the options; with
    // Shift held the method and settings of the last run are used.
    const int dialog = inMenuMode() ? frontEnd().commandDialog(kListGenerateTrees) : kNoCommandDialog;
    if (dialog != kNoCommandDialog) {
        if (dialog != 0) {
            treeGen.converse = converseWas;
            treeGen.treeNum = treeNumWas;
            return dialog;
        }
    } else if (inMenuMode()) {
        treeGen.all = treeGen.method == kGenAll;
        treeGen.permuteTips = treeGen.method == kGenPermuteTips;
        treeGen.random = !treeGen.all && !treeGen.permuteTips;
    } else {
        treeGen.all = treeGen.random = treeGen.permuteTips = false;
        if (getCmdParams(kListGenerateTrees, nullptr, nullptr) <= 0) return 1;
    }
    const int methods = int(treeGen.all) + int(treeGen.random) + int(treeGen.permuteTips);
    if (methods == 0)
        return errorMsg(759,
                        "You must specify either \"All\", \"Random\" or \"PermuteTips\" on the \"%s\" "
                        "command.\tChoose the method you want to be used for tree generation.",
                        "GenerateTrees");
    if (methods > 1)
        return errorMsg(760,
                        "Only one of \"All\", \"Random\" or \"PermuteTips\" may be specified on the \"%s\" "
                        "command.\tChoose which method you want to be used.",
                        "GenerateTrees");
    if (!treeGen.all && treeGen.ntrees == 0)
        return errorMsg(761,
                        "Number of trees to generate must exceed 0\tYou need to specify a valid value for "
                        "'NTrees'.");
    treeGen.method = treeGen.all ? kGenAll : treeGen.random ? kGenRandom : kGenPermuteTips;
    const ConstraintDef* def = getActiveConstraint();
    if (def != nullptr && treeGen.method == kGenRandom && treeGen.converse)
        return errorMsg(
            762, "Converse constraints are not permitted with random tree generation.\tYou can only use "
                 "this option with generation of all possible trees.");
    if (def != nullptr && treeGen.method == kGenRandom && treeGen.model == kGenMarkovian)
        return errorMsg(0, "Constraints can be enforced only with the equiprobable model of random trees.");
    if (def != nullptr && treeGen.method == kGenPermuteTips)
        return errorMsg(0, "Constraints cannot be enforced when tip labels are permuted.");
    if (treeGen.method == kGenPermuteTips &&
        (treeGen.treeNum < 1 || uint32_t(treeGen.treeNum) > numTreesInMainBuffer(nullptr)))
        return errorMsg(
            702,
            "Tree identifier \"%d\" is invalid.\tThis often occurs when the slash ('/') character "
            "that separates a list of tree identifiers from subsequent option settings is omitted "
            "in a command.",
            treeGen.treeNum);
    // Asked only once the options are read: the console discards what was
    // typed after the command before it asks, which would lose them.
    if (!verifyReplaceTrees()) return -1;
    clearOutputTextBuf();
    static const char* const kTitles[] = {"Generating random trees", "Generating all trees",
                                          "Generating trees by permuting tip labels"};
    // All trees: the window is made only for a count worth showing (the
    // generator sets its exact maximum).
    double work = treeGen.ntrees;
    if (treeGen.method == kGenAll) {
        const DataInfo* data = activeDataInfo();
        const uint32_t n = data != nullptr ? data->nActive : 0;
        work = countAllTrees(treeGen.rooted ? n + 1 : n, treeGen.nonbinary);
    }
    ProgData* progress = createProgressForWork(work > 1e9 ? int(1e9) : int(work), kTitles[treeGen.method]);
    if (progress != nullptr && treeGen.method == kGenAll) resetMaxProgressValue(progress, 1);
    GenerateRun run{progress, def, treeGen.converse};
    const int result = runSecondaryThread(genTreesThreadProc, &run);
    destroyProgressWindow(progress);
    return result;
}
