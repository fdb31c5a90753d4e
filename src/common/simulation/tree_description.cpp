// ShowTrees: the chosen trees of the main buffer drawn one after another,
// each rooted for output, as phylograms with the user's branch lengths when
// asked for and available, else as cladograms.  DescribeTrees: per tree the
// branch-length table and the diagrams.
#include "src/common/data/option_list_ids.h"
#include "src/common/simulation/tree_description.h"

#include <climits>
#include <cstdio>

#include "src/common/data/data_info.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/taxon_status.h"
#include "src/common/simulation/branch_table.h"
#include "src/common/simulation/descriptive_output.h"
#include "src/common/simulation/tree_diagrams.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Restores a tree list when the command fails on its words and frees the
// saved copy on every path.
class SavedTreeList {
  public:
    // Takes ownership of kept, which may be null, but only borrows var, the address of the global
    // list pointer. Copying is deleted because two holders would destroy the same set twice.
    SavedTreeList(RBSet** var, RBSet* kept) : var_(var), kept_(kept) {}
    ~SavedTreeList() { destroySet(kept_); }
    SavedTreeList(const SavedTreeList&) = delete;
    SavedTreeList& operator=(const SavedTreeList&) = delete;
    void restore() {
        // Copies the contents back and leaves the pointer in *var alone. Without a saved copy the
        // list stays as the command left it.
        if (kept_ != nullptr && *var_ != nullptr) copySet(kept_, *var_);
    }

  private:
    RBSet** var_;
    RBSet* kept_;
};

// The heading of one tree: its name and how it was rooted for output.
void showTreeHeading(uint32_t n, bool rooted, const DataInfo* data) {
    char name[300];
    myprintf("\nTree %s", makeTreeName(n, 0, name, sizeof name));
    if (rooted) {
        myprintf(":\n");
        return;
    }
    myprintf(" (rooted using ");
    switch (rooting.rootMethod) {
    case kRootOutgroup:
        myprintf("%s)\n",
                 countOutgroupTaxa(data, false) > 0 ? "user-specified outgroup" : "default outgroup");
        break;
    case kRootLundberg:
        myprintf("Lundberg method, AncStates = %s)\n", getCurrentAncStatesName());
        break;
    default:
        myprintf("midpoint method)\n");
        break;
    }
}

// Arguments for showTreesOutputProc, which takes a single untyped pointer. The tree set is
// borrowed from gTreeSets and holds 0-based indexes; phylogram is already reduced to "asked for
// and available".
struct ShowTreesJob {
    DataInfo* data;
    RBSet* trees;
    bool phylogram;
};

// Returns 0 when all chosen trees were drawn, 1 on failure and 2 when the user stopped the output.
// One work tree is allocated up front and refilled for each drawing.
int32_t showTreesOutputProc(void* arg) {
    const ShowTreesJob* job = static_cast<const ShowTreesJob*>(arg);
    DataInfo* data = job->data;
    const bool rooted = areTreesRooted(nullptr);
    if (!rooted && rooting.rootMethod == kRootOutgroup) checkOutgroupStatus(job->trees, data);
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    int result = 0;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        // Set members count from 0 while tree numbers count from 1, so member 4 is loaded,
        // announced and drawn as tree 5.
        if (!isItemInSet(job->trees, i)) continue;
        showTreeHeading(i + 1, rooted, data);
        setStatusText("Showing tree #%u...", i + 1);
        if (prepTreeForDrawing(tree, data, int(i + 1), false, true, job->phylogram, job->phylogram,
                               job->phylogram, nullptr) != 0) {
            // Preparation also ends with a nonzero code when the user interrupts it, so the abort
            // status decides between 2 and 1.
            result = getAbortedStatus() != 0 ? 2 : 1;
            break;
        }
        drawTree(tree, job->phylogram ? kDiagramPhylogram : kDiagramCladogram, 0, false, data);
        // Setting result instead of returning lets the loop condition end the run, so the work
        // tree is still destroyed below.
        if (getAbortedStatus() != 0) result = 2;
    }
    destroyTree(tree, 0);
    return result;
}

struct DescribeJob {
    DataInfo* data;
    RBSet* trees;
};

// The description of each chosen tree from the branch lengths given with
// the trees: the heading, the table and the diagrams.
int32_t describeTreesOutputProc(void* arg) {
    // Follows the same pattern as showTreesOutputProc, with the same result codes, but always
    // prepares the tree with its branch lengths, because both the table and the phylogram use
    // them.
    const DescribeJob* job = static_cast<const DescribeJob*>(arg);
    DataInfo* data = job->data;
    const bool rooted = areTreesRooted(nullptr);
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    int result = 0;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 0; i < count && result == 0; ++i) {
        if (!isItemInSet(job->trees, i)) continue;
        // Checked before the heading is printed, so that a stopped run does not leave a heading
        // with nothing under it.
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        showTreeHeading(i + 1, rooted, data);
        if (prepTreeForDrawing(tree, data, int(i + 1), false, true, true, true, false, nullptr) != 0) {
            result = getAbortedStatus() != 0 ? 2 : 1;
            break;
        }
        if (describe.brLens != kDescribeBrLensNo) {
            // Clearing the flag first keeps checkTraversalSeq from accepting the node sequence
            // left over from the preparation for drawing; the table should be written from a
            // sequence that fits the tree as it now stands.
            tree->flags &= ~TREE_SEQ_VALID;
            checkTraversalSeq(tree);
            // With the sum-only setting just this heading is dropped; showLinks below is called
            // either way.
            if (describe.brLens != kDescribeBrLensSumOnly) {
                setStatusText("Outputting branch lengths...");
                myprintf("\nBranch lengths and linkages for tree #%d%s\n", int(i + 1),
                         rooted ? "" : " (unrooted)");
            }
            showLinks(tree, data, int(i + 1), true, 1.0, INT_MAX);
        }
        if (describe.plot != kDescribeNone) {
            setStatusText("Drawing tree...");
            // The plot setting is tested as separate bits, so one tree can get both diagrams. The
            // phylogram then comes first, whichever bit is the lower.
            if (describe.plot & kDescribeSecond) {
                // Changes the lengths at the root for the drawing. It has to stay after showLinks,
                // or the table would list the changed lengths instead of the prepared ones.
                setBrlensForRootChildren(tree, true, false);
                drawTree(tree, kDiagramPhylogram, 0, describe.labelNode, data);
            }
            if (describe.plot & kDescribeFirst)
                drawTree(tree, kDiagramCladogram, 0, describe.labelNode, data);
        }
        if (getAbortedStatus() != 0) result = 2;
    }
    destroyTree(tree, 0);
    return result;
}

} // namespace

// Checks come first, then the words of the command, then the output. Reading the words overwrites
// the shared tree list, so failures there, and a failed or stopped output, put the earlier list
// back through saved.
int describeTreesCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetDescribe];
    RBSet* kept = nullptr;
    // A positive code is an error; a negative one ends the command quietly with 0. The saved copy
    // gets its owner only after this line.
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r > 0 ? 1 : 0;
    SavedTreeList saved(listVar, kept);
    const bool rooted = areTreesRooted(nullptr);
    // An unrooted tree needs a third taxon before it has any branching to describe; a rooted one
    // can do with two.
    if (checkMinTaxa(rooted ? 2 : 3, nullptr, nullptr) != 0) return 1;
    // Both parts are needed: the setting that accepts user lengths, and trees in the buffer that
    // carry them.
    const bool userLengths = haveUserBranchLengths() && treeBufHasBranchLengths(getMainTreeBuffer(nullptr));
    const bool haveData = (data->blockFlags & (kDataHasChars | kDataHasDistances)) != 0;
    if (!haveData && !userLengths)
        return errorMsg(758,
                        "Tree description requires character data, distance data or user-provided branch "
                        "lengths.");
    // Emptied before the options are read, so that text left by an earlier command is not taken
    // for this one's.
    specialFlnam[0] = '\0';
    // The tree list is read before the options, and a bad list skips the options altogether. A
    // result of 0 from getCmdParams counts as failure here, just like a negative one.
    if (getTreeList(*listVar, true, false) != 0 || getCmdParams(kListDescribeTrees, nullptr, nullptr) <= 0) {
        saved.restore();
        return 1;
    }
    // The description under the optimality criterion (scores, fit measures,
    // reconstructions) comes with the parsimony reconstructions; until then
    // trees are described from the branch lengths given with them.
    if (!mustUseUserBranchLens()) {
        specialFlnam[0] = '\0';
        return errorMsg(0,
                        "Tree description under the optimality criterion is not available in this version "
                        "yet.\tIt is available for trees with user-provided branch lengths when no character "
                        "data are present.");
    }
    if (!rooted && checkRootingOption(data) != 0) return 1;
    myprintf("\nTree description:\n\n");
    indentOutput(2);
    if (!rooted) {
        if (rooting.rootMethod == kRootOutgroup) {
            myprintf("Unrooted tree(s) rooted using outgroup method\n");
            checkOutgroupStatus(*listVar, data);
        } else {
            myprintf("Unrooted tree(s) rooted using midpoint method\n");
        }
    }
    indentOutput(-2);
    // The job is a local passed by address, so runOutputThread must not return before the output
    // procedure has finished with it.
    DescribeJob job{data, *listVar};
    const int result = runOutputThread(describeTreesOutputProc, &job);
    clearStatusText();
    specialFlnam[0] = '\0';
    // Covers both failure (1) and a stop by the user (2).
    if (result != 0) saved.restore();
    return result;
}

int doDescribeTreesCmd() {
    return describeTreesCommand();
}

// Uses the same list entry as describeTreesCommand, so trees chosen in one command are the
// starting list of the other.
int showTreesCommand() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    RBSet** listVar = &gTreeSets[kTreeSetDescribe];
    RBSet* kept = nullptr;
    if (const int r = initTreeListSetWithCheck(listVar, &kept, true, true); r != 0) return r > 0 ? 1 : 0;
    SavedTreeList saved(listVar, kept);
    if (getTreeList(*listVar, true, false) != 0 || getCmdParams(kListShowTrees, nullptr, nullptr) <= 0) {
        saved.restore();
        return 1;
    }
    // Worked out after the options have been read, so the tests below see the settings of this
    // command and not those of the one before.
    const bool userLengths = haveUserBranchLengths() && treeBufHasBranchLengths(getMainTreeBuffer(nullptr));
    const bool rooted = areTreesRooted(nullptr);
    // Midpoint rooting measures path lengths, so asking for user lengths that the trees lack is an
    // error here. With outgroup rooting the same request merely falls back to cladograms.
    if (!rooted && rooting.rootMethod == kRootMidpoint && treeDraw.userBrLens && !userLengths)
        return errorMsg(742, kMsg742);
    if (checkRootingOption(data) != 0) return 1;
    ShowTreesJob job{data, *listVar, treeDraw.userBrLens && userLengths};
    const int result = runOutputThread(showTreesOutputProc, &job);
    clearStatusText();
    return result;
}

int doShowTreesCmd() {
    return showTreesCommand();
}
