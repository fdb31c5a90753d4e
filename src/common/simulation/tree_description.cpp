// ShowTrees: the chosen trees of the main buffer drawn one after another,
// each rooted for output, as phylograms with the user's branch lengths when
// asked for and available, else as cladograms.
#include "src/common/simulation/tree_description.h"

#include <cstdio>

#include "src/common/data/data_info.h"
#include "src/common/data/anc_states.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/taxon_status.h"
#include "src/common/simulation/descriptive_output.h"
#include "src/common/simulation/tree_diagrams.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

constexpr int kListShowTrees = 77;

// Restores a tree list when the command fails on its words and frees the
// saved copy on every path.
class SavedTreeList {
  public:
    SavedTreeList(RBSet** var, RBSet* kept) : var_(var), kept_(kept) {}
    ~SavedTreeList() { destroySet(kept_); }
    SavedTreeList(const SavedTreeList&) = delete;
    SavedTreeList& operator=(const SavedTreeList&) = delete;
    void restore() {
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

struct ShowTreesJob {
    DataInfo* data;
    RBSet* trees;
    bool phylogram;
};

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
        if (!isItemInSet(job->trees, i)) continue;
        showTreeHeading(i + 1, rooted, data);
        setStatusText("Showing tree #%u...", i + 1);
        if (prepTreeForDrawing(tree, data, int(i + 1), false, true, job->phylogram, job->phylogram,
                               job->phylogram, nullptr) != 0) {
            result = getAbortedStatus() != 0 ? 2 : 1;
            break;
        }
        drawTree(tree, job->phylogram ? kDiagramPhylogram : kDiagramCladogram, 0, false, data);
        if (getAbortedStatus() != 0) result = 2;
    }
    destroyTree(tree, 0);
    return result;
}

} // namespace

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
    const bool userLengths = haveUserBranchLengths() && treeBufHasBranchLengths(getMainTreeBuffer(nullptr));
    const bool rooted = areTreesRooted(nullptr);
    if (!rooted && rooting.rootMethod == kRootMidpoint && treeDraw.userBrLens && !userLengths)
        return errorMsg(742, "No user-input branch lengths are available for midpoint rooting.");
    if (checkRootingOption(data) != 0) return 1;
    ShowTreesJob job{data, *listVar, treeDraw.userBrLens && userLengths};
    const int result = runOutputThread(showTreesOutputProc, &job);
    clearStatusText();
    return result;
}

int doShowTreesCmd() {
    return showTreesCommand();
}
