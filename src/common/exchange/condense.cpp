// The Condense command: collapses the branches of the trees in memory that
// the data do not support and/or drops the trees that have become identical.
//
// The trees are rewritten in the main buffer in place: its count is set to 0
// and every tree is read, collapsed and stored again.  A tree is stored at a
// position no later than the one it was read from, so no tree is
// overwritten before it is read.

#include <cstdint>

#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/exchange/exchange_commands.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/search/collapse.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/data/engine_calls.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/thread/command_thread.h"

namespace {

struct CondenseWork {
    DataInfo* data;
    int collapseRule; // CollapseRule; kCollapseNo when nothing is collapsed
    bool delDupes;
    ProgData* progress;
    bool anyCollapsed; // some branch was contracted
};

int32_t condenseThreadProc(void* arg) {
    auto* w = static_cast<CondenseWork*>(arg);
    TreeBuf* tb = getMainTreeBuffer(w->data);
    const uint32_t count = tb != nullptr ? numTreesInBuffer(tb) : 0;
    if (count == 0) return 0;
    Tree* tree = createTreeN(getTreeBufMaxTips(tb), w->data->ntax, 1);
    if (tree == nullptr) return errorMsg(0, "Not enough memory to condense the trees.");
    setStatusText("Condensing trees...");
    // Tree names made of a prefix and the tree's number are turned into
    // numbers of their own first (a move of no trees does just that), so
    // that each name follows its tree to its new position.
    moveTrees(tb, 1, 2, 0, true, false);
    // The stored trees stay where they are; only the count restarts, so that
    // the duplicate test compares each tree with the ones kept before it.
    setNumTreesInBuffer(tb, 0);
    int result = 0;
    uint32_t kept = 0;
    for (uint32_t i = 1; i <= count; i++) {
        int stored = -3;
        if (getTree(tb, i, tree) == 0) {
            if (w->collapseRule != kCollapseNo &&
                collapseUnsupportedEdgesWithRule(tree, w->data, false, true, w->collapseRule))
                w->anyCollapsed = true;
            stored = putTree(tree, tb, w->delDupes ? 1 : 0);
        }
        if (stored < 0) {
            // Memory ran out: the trees not condensed yet follow those kept.
            result = errorMsg(0, "Not enough memory to condense the trees.");
            moveTrees(tb, i, kept + 1, count - i + 1, true, false);
            setNumTreesInBuffer(tb, kept + count - i + 1);
            break;
        }
        if (stored > 0) {
            kept = uint32_t(stored);
            if (kept != i) copyExtraTreeData(tb, i - 1, tb, kept - 1);
        }
        if (w->progress != nullptr) setProgressValue(w->progress, int(i));
    }
    // Contracted branches no longer match the lengths stored with the trees.
    if (w->anyCollapsed && treeBufHasBranchLengths(tb)) disposeBranchLens(tb);
    destroyTree(tree, 1);
    clearStatusText();
    forgetLastTreeOptimized();
    return result;
}

} // namespace

int doCondenseCmd() {
    DataInfo* data = activeDataInfo();
    const bool canCollapse = data != nullptr && (data->blockFlags & kDataHasChars) != 0;
    if (treeFilterInEffect())
        return errorMsg(743, "Condensing is not permitted while a tree filter is in effect.");
    if (getCmdParamsOrDialog(kListCondense) <= 0) return 1;

    const uint32_t before = numTreesInMainBuffer(data);
    const bool collapsing = canCollapse && condenseCollapse != kCollapseNo;
    // Under distance and likelihood a branch is judged by the length the
    // criterion fits to it: the scoring of single trees is set up for the run.
    const CriterionEngine& engine = currentEngine();
    const bool byLength = collapsing && engine.lengthSupports != nullptr;
    if (collapsing) {
        if (const int r = prepareData(kCurrentCriterion, 0, false); r != 0) return r;
        if (engine.traits.mprSets && prepareParsimony(data) != 0) return 1;
        if (byLength && engine.prepareTreeScores != nullptr &&
            engine.prepareTreeScores(data, areTreesRooted(getMainTreeBuffer(data))) != 0)
            return 1;
    }
    CondenseWork work{data, collapsing ? condenseCollapse : int(kCollapseNo), condenseDelDupes, nullptr,
                      false};
    work.progress = createProgressWindow(int(before > 0 ? before : 1), kProgressNoStop, "Condensing trees");
    if (work.progress == nullptr) {
        if (byLength && engine.endTreeScores != nullptr) engine.endTreeScores();
        return errorMsg(0, "Not enough memory to condense the trees.");
    }
    const int result = runSecondaryThread(condenseThreadProc, &work);
    finishProgress(work.progress);
    work.progress = deallocProgData(work.progress);
    if (byLength && engine.endTreeScores != nullptr) engine.endTreeScores();

    myprintf("\nTrees condensed:\n");
    if (collapsing) {
        myprintf("   Branches collapsed if ");
        if (condenseCollapse == kCollapseAmbEqual)
            myprintf("MPR-sets of incident nodes are identical for all characters (\"amb=\")\n");
        else
            myprintf("%s length is zero\n", condenseCollapse == kCollapseMaxBrlen ? "maximum" : "minimum");
    }
    if (condenseDelDupes)
        myprintf("   Duplicate trees eliminated%s\n", collapsing ? " (after branch-collapsing)" : "");
    myprintf("   Original number of trees = %u\n", before);
    if (condenseDelDupes)
        myprintf("   Number of distinct trees after condensing = %u\n", numTreesInMainBuffer(data));
    else
        myprintf("   This number remains unchanged (elimination of duplicates suppressed)\n");
    initTreeStatus(1);
    return result;
}
