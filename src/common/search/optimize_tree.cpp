/*
 * Scores a tree with the current criterion's engine, roots it for output if it is still unrooted,
 * lets the engine finish it and records it as the tree last optimised. The outer function first
 * has the engine prepare its output and afterwards checks that a valid score was recorded. Scoring
 * comes before rooting because midpoint rooting may measure the lengths that the scoring fitted.
 * With keepBrlens nothing is scored or recorded, and only the rooting is done.
 */
#include "src/common/search/optimize_tree.h"

#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/criterion_engine.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_settings.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

bool haveCharacters(const DataInfo* data) {
    return data != nullptr && data->nchar > 0 && data->charFlags != nullptr;
}

} // namespace

// Gives 0, the engine's own nonzero result when scoring fails, 1 when the rooting or the finishing
// step fails, or 2 when the user stopped.
int optimizeAndRootTree(Tree* tree, DataInfo* data, int treeNumber, bool report, bool keepBrlens) {
    const CriterionEngine& engine = currentEngine();
    const bool haveData = !keepBrlens && data != nullptr &&
                          (haveCharacters(data) || (data->blockFlags & kDataHasDistances) != 0);
    const bool scoring =
        haveData && engine.outputScore != nullptr && (!engine.needsCharacters || haveCharacters(data));
    // A criterion that fits branch lengths keeps them through the rooting;
    // under parsimony the reconstruction after the rooting gives them.
    const bool fitted = scoring && engine.fitsBranchLengths;
    pushStatusText(false, "Optimizing...");
    // Its destructor takes the status text off on every return below, the early ones included.
    struct PopStatus {
        ~PopStatus() { popStatusText(); }
    } popStatus;
    forgetLastTreeOptimized();
    double score = 0;
    if (scoring) {
        // Only most-parsimonious reconstructions are kept for the tree last
        // optimised; under another criterion the one kept is stale.
        if (!engine.traits.mprSets) forgetLastReconstruction();
        if (const int r = engine.outputScore(tree, data, &score); r != 0) return r;
    }
    const bool keepLengths = keepBrlens || fitted;
    // Read before the rooting, so that finishOutputTree is told how the tree came in and not what
    // the rooting made of it.
    const bool wasRooted = (tree->flags & TREE_ROOTED) != 0;
    // Only an unrooted tree whose root has exactly one child is rooted here; one already rooted,
    // or held at a node with several children, keeps its form.
    if (!(tree->flags & TREE_ROOTED) && tree->root != nullptr && tree->root->firstChild != nullptr &&
        tree->root->firstChild->nextSib == nullptr) {
        if (rooting.rootMethod == kRootOutgroup) {
            if (rootTree(tree, data, treeNumber, report, true, keepLengths) != 0) return 1;
        } else {
            TreeNode* child = nullptr;
            // Midpoint rooting measures the tree by its fitted lengths, or by
            // the MINF reconstruction when the criterion fits none.
            const int r = rooting.rootMethod == kRootLundberg
                              ? lundbergRootBranch(tree, data, report, &child)
                              : midpointRootBranch(tree, data, scoring && !fitted, &child);
            if (r != 0 || child == nullptr) return 1;
            if (placeRootOnBranch(tree, data, child, keepLengths) != 0) return 1;
        }
    }
    if (scoring) {
        if (engine.finishOutputTree != nullptr && engine.finishOutputTree(tree, data, wasRooted) != 0)
            return 1;
        recordTreeOptimized(score, treeNumber);
    }
    return getAbortedStatus() ? 2 : 0;
}

int optimizeTreeUsingCurrentSettings(Tree* tree, DataInfo* data, int treeNumber, bool keepBrlens) {
    const CriterionEngine& engine = currentEngine();
    if (engine.prepareOutput != nullptr && !keepBrlens && haveCharacters(data) &&
        engine.prepareOutput(data, (tree->flags & TREE_ROOTED) != 0) != 0)
        return 1;
    clearStatusText();
    const int r = optimizeAndRootTree(tree, data, treeNumber, true, keepBrlens);
    if (r == 2 || getAbortedStatus()) return 2;
    if (r != 0) return r;
    // No score was computed in this case, so the check of the last score below would not speak of
    // this tree.
    if (keepBrlens) return 0;
    return isScoreValid(getLastTreeScore()) && getLastTreeOptimized() != 0 ? 0 : 1;
}
