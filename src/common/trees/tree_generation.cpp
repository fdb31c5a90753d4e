/*
 * Fills the tree buffer with generated trees: all possible ones, random ones, or relabelled copies
 * of one stored tree, and gives a tree simulated branch lengths. Trees grow by adding taxa one at
 * a time to a starting tree of two or three taxa, with internal nodes taken in order from the
 * records after the tips. makeAllTrees and makeRandomTrees first check options, memory and
 * Maxtrees, then clear the buffer, and then build and store tree after tree with putTree. Link
 * edits leave the cached orders and sets stale, so they must be followed by linksChanged and,
 * before next is used, by a new traversal sequence.
 */
#include "src/common/trees/tree_generation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <unistd.h>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_status.h"
#include "src/common/trees/trees_block.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/hooks.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"

namespace {

// Counted in leaves with the root of a rooted tree as one of them, so rooted enumeration stops at
// 19 taxa.
constexpr uint32_t kMaxLeavesForAll = 20;
constexpr const char* kTooManyTaxaForAll = "There are too many taxa to permit generation of all possible "
                                           "trees.\tConsider deleting taxa or generating "
                                           "random trees.";

// Replaces child `from` of its parent by `to` in the same place.
void replaceChildLink(TreeNode* from, TreeNode* to) {
    // The node `from` must be in its parent's child list, as the search below has no end test. Its
    // links are cleared last, so afterwards it can be hung elsewhere, for instance under `to`.
    TreeNode* p = from->anc;
    to->anc = p;
    to->nextSib = from->nextSib;
    if (p->firstChild == from) {
        p->firstChild = to;
    } else {
        TreeNode* c = p->firstChild;
        while (c->nextSib != from)
            c = c->nextSib;
        c->nextSib = to;
    }
    from->anc = nullptr;
    from->nextSib = nullptr;
}

void appendChildLink(TreeNode* parent, TreeNode* child) {
    // Old links of child are overwritten, not undone: it must already be out of any other list.
    child->anc = parent;
    child->nextSib = nullptr;
    if (parent->firstChild == nullptr) {
        parent->firstChild = child;
        return;
    }
    TreeNode* c = parent->firstChild;
    while (c->nextSib != nullptr)
        c = c->nextSib;
    c->nextSib = child;
}

void removeLastChildLink(TreeNode* parent) {
    // Needs at least one child. Together with appendChildLink it works as a stack, which lets the
    // enumerator take back the tip it has just added.
    TreeNode* c = parent->firstChild;
    if (c->nextSib == nullptr) {
        parent->firstChild = nullptr;
        c->anc = nullptr;
        return;
    }
    while (c->nextSib->nextSib != nullptr)
        c = c->nextSib;
    c->nextSib->anc = nullptr;
    c->nextSib = nullptr;
}

void linksChanged(Tree* tree) {
    // Forgets the cached preorder, leaf sets and tip set, all of which depend on the links.
    tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
}

// State of one enumeration of all trees.
struct AllTreesRun {
    Tree* tree;    // the growing tree
    Tree* scratch; // what is stored (putTree puts its tree in canonical form)
    uint32_t n;    // taxa
    bool nonbinary;
    ProgData* progress;
    uint32_t nextInternal;                    // record index (from tips) of the next free internal node
    const TreeCondition* condition = nullptr; // what the stored trees must satisfy
    // Counts only trees and placements the condition refused; it sets the pace for polling the
    // stop request.
    uint64_t visited = 0;
};

// The result steers the whole recursion: 0 goes on, -1 means that putTree failed, and a stop by
// the user gives 2 with a progress window and 1 without.
int storeCompleteTree(AllTreesRun& run) {
    linksChanged(run.tree);
    if (run.condition != nullptr && !run.condition->admits(run.tree, true)) {
        // Refused trees do not reach the progress update below, so the stop request is polled
        // here, once in 1024 refusals.
        if (++run.visited % 1024 == 0 && getAbortedStatus() != 0) return run.progress != nullptr ? 2 : 1;
        return 0;
    }
    copyTree(run.tree, run.scratch);
    setTraversalSeq(run.scratch);
    // The enumerator does not keep the binary flag right for polytomies, so it is worked out again
    // on the copy to be stored.
    determineIfTreeIsBinary(run.scratch);
    if (putTree(run.scratch, nullptr, 0) < 0) return -1;
    if (run.progress != nullptr) {
        if (setProgressValue(run.progress, int(numTreesInMainBuffer(nullptr))) == kProgressStop) return 2;
    } else if (getAbortedStatus() != 0) {
        return 1;
    }
    return 0;
}

int recGenAllTrees(AllTreesRun& run, TreeNode* node, uint32_t taxon);

int continueWith(AllTreesRun& run, uint32_t taxon) {
    // A placement the condition refuses is pruned with all that grows from
    // it.
    if (run.condition != nullptr) {
        linksChanged(run.tree);
        // The flag false asks about an unfinished tree, while storeCompleteTree passes true for
        // one that holds all taxa.
        if (!run.condition->admits(run.tree, false)) {
            if (++run.visited % 1024 == 0 && getAbortedStatus() != 0) return run.progress != nullptr ? 2 : 1;
            return 0;
        }
    }
    if (taxon + 1 == run.n) return storeCompleteTree(run);
    // The next taxon starts again at the top node, so it is tried on all branches, including those
    // the last placement made.
    return recGenAllTrees(run, run.tree->root->firstChild, taxon + 1);
}

// The recursive enumerator: places `taxon` on the branch above `node` and on
// every branch below it (and, with nonbinary, on each internal node as a
// polytomy), continuing with the next taxon each time.  0, or the first
// non-zero result, which ends the enumeration.
int recGenAllTrees(AllTreesRun& run, TreeNode* node, uint32_t taxon) {
    TreeNode* tip = &run.tree->tips[taxon];
    TreeNode* w = &run.tree->tips[run.nextInternal];
    // A new internal node takes node's place with children node and the tip.
    replaceChildLink(node, w);
    w->firstChild = nullptr;
    appendChildLink(w, node);
    appendChildLink(w, tip);
    run.nextInternal++;
    int r = continueWith(run, taxon);
    run.nextInternal--;
    // The undo runs in the opposite order and leaves the tree as it was on entry. The loop over
    // the children and the callers further up depend on that, since they go on walking the same
    // links.
    w->firstChild = nullptr;
    node->nextSib = nullptr;
    tip->anc = nullptr;
    tip->nextSib = nullptr;
    replaceChildLink(w, node);
    if (r != 0) return r;
    // Tips are left out: a taxon added directly to a tip would make that tip an internal node.
    if (run.nonbinary && node->firstChild != nullptr) {
        appendChildLink(node, tip);
        run.tree->flags &= ~TREE_BINARY;
        r = continueWith(run, taxon);
        removeLastChildLink(node);
        if (r != 0) return r;
    }
    // By now both placements at this node are undone, so the loop meets its original children
    // only. From a start tree of three taxa the fourth is put above the fork and above two tips,
    // which gives the 3 unrooted trees for four taxa.
    for (TreeNode* c = node->firstChild; c != nullptr; c = c->nextSib)
        if ((r = recGenAllTrees(run, c, taxon)) != 0) return r;
    return 0;
}

} // namespace

ProgData* createProgressForWork(int amount, const char* title) {
    // For small amounts of work there is no window and the result is null, which the generators
    // here take to mean that they poll the stop request themselves.
    return amount < kProgressMinWork ? nullptr : createProgressWindow(amount, 0, title);
}

double countAllTrees(uint32_t m, bool nonbinary) {
    // m counts leaves, and for rooted trees the caller passes one more than the number of taxa. Up
    // to three leaves there is a single tree.
    if (m <= 3) return 1.0;
    if (!nonbinary) {
        double count = 1.0;
        // Adding leaf j to a binary tree has 2j - 5 choices, and the count is their product: for m
        // = 5 it is 3 * 5 = 15.
        for (uint32_t k = 3; k <= 2 * m - 5; k += 2)
            count *= k;
        return count;
    }
    // A[k]: trees with k internal edges on j leaves.
    std::vector<double> a = {1.0, 0.0};
    for (uint32_t j = 4; j <= m; j++) {
        std::vector<double> next(j - 2, 0.0);
        next[0] = 1.0;
        // A tree on j leaves with k internal edges arises by joining the new leaf to one of the k
        // + 1 internal nodes of a tree with k such edges, or to one of the j + k - 2 edges of a
        // tree with k - 1. From {1, 0} this gives {1, 3} for four leaves and {1, 10, 15} for five,
        // so 4 and 26 trees.
        for (uint32_t k = 1; k <= j - 3; k++)
            next[k] = (k + 1) * (k < a.size() ? a[k] : 0.0) + (j + k - 2) * a[k - 1];
        a = next;
    }
    double sum = 0;
    for (double x : a)
        sum += x;
    return sum;
}

// Each stored tree takes about one word per node plus its record and hash
// entries.
int checkMemoryForTrees(double count, uint32_t n) {
    // For 10 taxa this is 21 * 4 + 64 = 148 bytes, so the 2027025 unrooted binary trees need about
    // 286 MB.
    const double bytesPerTree = (2.0 * n + 1) * 4 + 64;
    const double physical = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    const double needed = count * bytesPerTree;
    // A fifth of the physical memory is left for everything else. If its size is reported as zero
    // or negative, the check is passed over.
    if (physical <= 0 || needed < physical * 0.8) return 0;
    return errorMsg(
        0,
        "There is not enough memory to store %.16g trees (about %.0f MB would be needed).\tReduce the "
        "number of trees or of taxa.",
        count, needed / 1048576.0);
}

// The count check before an unconstrained enumeration: 0, 1 after an error,
// 2 when the Maxtrees increase was declined, else the resize's result.
int checkAllTreesLimits(uint32_t n, bool rooted, bool nonbinary) {
    // A rooted tree is counted as an unrooted one that has the root as an extra leaf: 4 taxa give
    // m = 5 and 15 rooted binary trees.
    const uint32_t m = rooted ? n + 1 : n;
    if (m > kMaxLeavesForAll) return errorMsg(765, kTooManyTaxaForAll);
    const double count = countAllTrees(m, nonbinary);
    if (count > kMaxStorableTrees)
        return errorMsg(
            766,
            "The maximum possible number of %s trees for %d taxa (=%.16g) exceeds the limit on the "
            "number of trees (=%d) that can be stored in this version of VORN.",
            rooted ? "rooted" : "unrooted", int(n), count, int(kMaxStorableTrees));
    return checkMemoryForTrees(count, n) != 0 ? 1 : 0;
}

static int checkAllTreesCount(uint32_t n, bool rooted, bool nonbinary, ProgData* progress) {
    if (checkAllTreesLimits(n, rooted, nonbinary) != 0) return 1;
    const double count = countAllTrees(rooted ? n + 1 : n, nonbinary);
    const char* kind = rooted ? "rooted" : "unrooted";
    // The limit check has passed, so the count being rounded is at most kMaxStorableTrees.
    const auto total = uint32_t(std::llround(count));
    // The whole set must fit before the enumeration starts, so Maxtrees is raised here with the
    // user's consent. A refusal returns 2 and a failed resize returns its own status, both with
    // the trees in memory still uncleared.
    if (total > getMaxtreesValue()) {
        if (!userQuery(true, "OK to reset 'Maxtrees' to %u (number of possible %s trees for %d taxa) ?",
                       total, kind, int(n)))
            return 2;
        const uint32_t previous = getMaxtreesValue();
        pushStatusText(false, "Resizing tree buffer\n");
        const int r = resizeTreeBufferForMaxtrees(total);
        popStatusText();
        if (r != 0) return r;
        showMaxtreesChange(previous, false);
    }
    if (progress != nullptr) resetMaxProgressValue(progress, int(total));
    return 0;
}

int makeAllTrees(bool fromTreesBlock, DataInfo* data, ProgData* progress, const TreeCondition* condition) {
    setMaxtreesFixed(false);
    if (fromTreesBlock) {
        // Options left by an earlier command are reset first, so that only what the statement
        // itself gives takes effect.
        treeGen.unrooted = false;
        treeGen.ntax = 0;
        treeGen.unlabelledAll = 0;
        treeGen.nonbinary = false;
        if (getCmdParams(kListAllStatement, nullptr, nullptr) <= 0) return 1;
        treeGen.rooted = !treeGen.unrooted;
    }
    const bool rooted = treeGen.rooted;
    if (checkMinTaxa(rooted ? 2 : 3, "Generation of ", rooted ? "rooted trees" : "unrooted trees") != 0)
        return 1;
    const uint32_t n = data->nActive;
    // Under a condition only the trees that pass are stored and the
    // enumeration prunes what fails: no count beforehand.
    if (fromTreesBlock) condition = nullptr;
    if (condition == nullptr)
        if (const int r = checkAllTreesCount(n, rooted, treeGen.nonbinary, progress); r != 0) return r;
    // Comes after the checks and the user query, so an error or a refusal there does not cost the
    // user the trees in memory.
    clearTrees(0, 0, 0);
    if (fromTreesBlock && treeGen.unlabelledAll != 0) warningMsg(763, kMsg763);
    if (fromTreesBlock && treeGen.ntax != 0) warningMsg(764, kMsg764);
    qprintf("\nGenerating all %s trees", rooted ? "rooted" : "unrooted");
    if (condition != nullptr) {
        qprintf("%s", condition->text.c_str());
    } else {
        qprintf(" for %d taxa", int(n));
    }
    qprintf(":\n");
    setTreeSource(kSourceAllPossible);
    setRootededness(nullptr, rooted);
    Tree* tree = createTreeN(n, data->ntax, 0);
    Tree* scratch = createTreeN(n, data->ntax, 0);
    if (tree == nullptr || scratch == nullptr) {
        destroyTree(tree, 0);
        destroyTree(scratch, 0);
        return 1;
    }
    // The starting tree has already used record n for its fork, so the next free internal record
    // is n + 1.
    AllTreesRun run{tree, scratch, n, treeGen.nonbinary, progress, n + 1};
    run.condition = condition;
    uint32_t next;
    if (rooted) {
        make3Tree(tree, n, -1, 0, 1);
        next = 2;
    } else {
        make3Tree(tree, n, 0, 1, 2);
        next = 3;
    }
    int result;
    // With 2 taxa rooted or 3 unrooted the starting tree is already complete and is the only one.
    if (next >= n)
        result = storeCompleteTree(run) < 0 ? -1 : 0;
    else
        result = recGenAllTrees(run, tree->root->firstChild, next);
    destroyTree(tree, 0);
    destroyTree(scratch, 0);
    return result;
}

// Each new tip goes on a branch drawn uniformly from those present. A binary tree can be reached
// by just one series of such choices, so without a condition all of them are equally likely.
// Returns 2 when stopped by the user, and the tree is then incomplete and must not be stored.
int makeRandomEqProbTree(Tree* tree, uint32_t n, bool rooted, RNGState* rng, const TreeCondition* condition) {
    TreeNode* tips = tree->tips;
    uint32_t next;
restart:
    if (rooted) {
        make3Tree(tree, n, -1, 0, 1);
        next = 2;
    } else {
        make3Tree(tree, n, 0, 1, 2);
        next = 3;
    }
    // Internal nodes are records n, n+1, ... in order of creation.
    uint32_t branches = 3;
    // Adding a tip splits one branch and brings its own, hence two more branches per step.
    for (uint32_t i = next; i < n; i++, branches += 2) {
        uint64_t draws = 0;
        for (;;) {
            const uint32_t r = randomInteger(rng, branches);
            const uint32_t e = rooted ? r : r + 1; // unrooted: the branch above tip 0 is not a candidate
            // Numbers below i are tips already on the tree and the rest are internal nodes in
            // order of creation. For the unrooted tip i = 3, r = 0, 1, 2 gives e = 1, 2, 3: tips 1
            // and 2 and the first fork, record n.
            TreeNode* target = e < i ? &tips[e] : &tips[n + (e - i)];
            binConnectLeaf(&tips[i], target, &tips[n + (i - next) + 1]);
            if (condition == nullptr || condition->admits(tree, false)) break;
            // A refused tip is taken off again, so the next draw sees the same set of branches and
            // is uniform over them once more.
            binPruneLeaf(&tips[i]);
            if (++draws % 256 == 0 && getAbortedStatus() != 0) return 2;
            // A dead end (possible only with loose convexity): start again.
            if (draws > 64 * uint64_t(branches)) goto restart;
        }
    }
    tree->tipsOnTree = n;
    tree->flags |= TREE_BINARY;
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    tree->flags &= ~TREE_SEQ_VALID;
    linksChanged(tree);
    return 0;
}

// The tip perm[k] takes the place of tip k, so perm must be a permutation of 0 to n - 1. Only
// links move: other fields, such as brlen, stay with their tip record. The preorder is stale on
// return, and callers must set it before using next.
void permuteTreeTips(Tree* tree, const uint32_t* perm) {
    // Every child list is rebuilt at once with tips mapped through perm.
    checkTraversalSeq(tree);
    TreeNode* tips = tree->tips;
    const uint32_t n = tree->nTips;
    auto isTip = [n](const TreeNode* v) { return v->number >= 0 && uint32_t(v->number) < n; };
    auto mapped = [&](TreeNode* v) { return isTip(v) ? &tips[perm[v->number]] : v; };
    std::vector<std::pair<TreeNode*, std::vector<TreeNode*>>> lists;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        // The lists are all collected before any link is cleared, since this walk still reads the
        // old links. Internal nodes map to themselves.
        if (v->firstChild == nullptr) continue;
        std::vector<TreeNode*> kids;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            kids.push_back(mapped(c));
        lists.emplace_back(mapped(v), std::move(kids));
    }
    const bool tipRoot = isTip(tree->root);
    for (uint32_t k = 0; k < n; k++) {
        tips[k].firstChild = nullptr;
        tips[k].nextSib = nullptr;
        tips[k].anc = nullptr;
    }
    // A tree can hang from a tip, and then the tip that replaces it becomes the root.
    if (tipRoot) tree->root = &tips[perm[tree->root->number]];
    for (auto& [parent, kids] : lists) {
        parent->firstChild = nullptr;
        for (TreeNode* c : kids)
            appendChildLink(parent, c);
    }
    tree->root->anc = nullptr;
    linksChanged(tree);
}

namespace {

// Markovian (Yule-like) shape: each new tip splits a tip drawn uniformly,
// then the labels are permuted at random.
void makeRandomMarkovianTree(Tree* tree, uint32_t n, bool rooted, RNGState* rng, uint32_t* perm) {
    // The perm buffer is supplied by the caller and must hold n entries; its old contents do not
    // matter.
    TreeNode* tips = tree->tips;
    make3Tree(tree, n, -1, 0, 1);
    for (uint32_t k = 2; k < n; k++) {
        // Tips 0 to k - 1 are on the tree at this point and have equal chances. Record n + k - 1
        // continues after the fork of the starting tree, so k = 2 uses n + 1.
        TreeNode* x = &tips[randomInteger(rng, k)];
        TreeNode* w = &tips[n + k - 1];
        replaceChildLink(x, w);
        w->firstChild = nullptr;
        appendChildLink(w, x);
        appendChildLink(w, &tips[k]);
    }
    linksChanged(tree);
    // Low tip numbers join early and tend to stand in other places than late ones; the shuffle
    // removes that link between label and position.
    randIntegerPerm(rng, perm, n);
    permuteTreeTips(tree, perm);
    setTraversalSeq(tree);
    tree->flags |= TREE_BINARY | TREE_ROOTED;
    if (!rooted) {
        // The shape is grown as a rooted tree in both cases. For an unrooted result the root is
        // taken out and the tree is hung from tip 0.
        derootTree(tree, &tips[0], 0);
        tree->flags &= ~TREE_ROOTED;
    }
    linksChanged(tree);
}

} // namespace

int makeRandomTrees(bool fromTreesBlock, ProgData* progress, const TreeCondition* condition) {
    int32_t method = treeGen.method;
    if (fromTreesBlock) {
        treeGen.unrooted = false;
        treeGen.ntrees = 0;
        treeGen.model = kGenEquiprobable;
        treeGen.ntax = 0;
        if (getCmdParams(kListRandomStatement, nullptr, nullptr) <= 0) return 1;
        treeGen.rooted = !treeGen.unrooted;
        method = kGenRandom;
    }
    DataInfo* data = activeDataInfo();
    TreeBuf* main = getMainTreeBuffer(nullptr);
    bool rooted = treeGen.rooted;
    if (method == kGenPermuteTips) {
        // Relabelling keeps the shape, so rootedness comes from the trees in memory and not from
        // the options.
        rooted = areTreesRooted(main);
    } else {
        // With fewer taxa, 2 rooted or 3 unrooted, there is only one binary tree and nothing to
        // draw at random.
        if (checkMinTaxa(rooted ? 3 : 4, "Generation of random trees", nullptr) != 0) return 1;
    }
    const uint32_t ntrees = treeGen.ntrees;
    if (ntrees == 0)
        return errorMsg(767, "You must specify NTrees=n in the \"Random\" command (with n > 0).");
    if (checkMemoryForTrees(ntrees, activeDataInfo()->nActive) != 0) return 1;
    if (getMaxtreesValue() < ntrees) {
        if (!userQuery(true, "OK to reset 'Maxtrees' to %d (value specified for 'NTrees')?", int(ntrees)))
            return 2;
        const uint32_t previous = getMaxtreesValue();
        pushStatusText(false, "Resizing tree buffer\n");
        const int r = resizeTreeBufferForMaxtrees(ntrees);
        popStatusText();
        if (r != 0) return r;
        showMaxtreesChange(previous, false);
    }
    const uint32_t n = data->nActive;
    Tree* tree = createTreeN(n, data->ntax, 0);
    Tree* source = method == kGenPermuteTips ? createTreeN(n, data->ntax, 0) : nullptr;
    std::vector<uint32_t> perm(n);
    if (tree == nullptr || (method == kGenPermuteTips && source == nullptr)) {
        destroyTree(tree, 0);
        destroyTree(source, 0);
        return 1;
    }
    // The tree to be relabelled has to be copied out now, because clearTrees below empties the
    // buffer it is in.
    if (method == kGenPermuteTips && getTree(main, uint32_t(treeGen.treeNum), source) != 0) {
        destroyTree(tree, 0);
        destroyTree(source, 0);
        return 1;
    }
    if (method != kGenPermuteTips) {
        if (treeGen.model == kGenUnlabelled) warningMsg(763, kMsg763);
        if (treeGen.ntax != 0) warningMsg(764, kMsg764);
    }
    if (fromTreesBlock) condition = nullptr;
    RNGSeed seed = treeGen.seed;
    // A first seed word of 0 stands for no seed given, and a starting value is made up. The seed
    // is printed below, so the same run can be repeated by entering it.
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 0x7FFFFFFE);
    RNGState rng = initRNG(seed);
    qprintf("\nGenerating %d (%s) random %s", int(ntrees), rooted ? "rooted" : "unrooted", tree_(ntrees));
    if (method == kGenRandom) {
        if (condition != nullptr) qprintf("%s", condition->text.c_str());
        qprintf(":\n");
        qprintf("  Model = %s\n", treeGen.model == kGenMarkovian ? "Markovian" : "equiprobable");
    } else {
        myprintf(" by permuting tip labels on current tree %d\n", treeGen.treeNum);
    }
    qprintf("  Starting seed = %s\n", seedString(seed));
    if (treeGen.nonbinary)
        qprintf("\n  Note: \"nonbinary\" option is ignored unless generating all possible trees.\n\n");
    clearTrees(0, 0, 0);
    setTreeSource(kSourceRandom);
    setRootededness(nullptr, rooted);
    // The result is 0 when all trees were stored, 1 when putTree failed and 2 after a stop. Trees
    // stored before a failure or a stop remain in the buffer.
    int result = 0;
    for (uint32_t k = 0; k < ntrees; k++) {
        if (method == kGenPermuteTips) {
            // Starts from the untouched source each time, so the permutations do not build on one
            // another.
            copyTree(source, tree);
            randIntegerPerm(&rng, perm.data(), n);
            permuteTreeTips(tree, perm.data());
            // The permutation may have put another tip at the root; unrooted trees are brought
            // back to hang from tip 0.
            if (!rooted && tree->root != &tree->tips[0]) rerootTree(tree, &tree->tips[0], 1);
        } else if (treeGen.model == kGenMarkovian) {
            makeRandomMarkovianTree(tree, n, rooted, &rng, perm.data());
        } else if (makeRandomEqProbTree(tree, n, rooted, &rng, condition) != 0) {
            myprintf("  Tree generation canceled by user\n");
            result = 2;
            break;
        }
        setTraversalSeq(tree);
        if (putTree(tree, nullptr, 0) < 0) {
            result = 1;
            break;
        }
        if (progress != nullptr) {
            if (incrementProgressValue(progress) == kProgressStop) {
                myprintf("  Tree generation canceled by user\n");
                result = 2;
                break;
            }
        } else if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
    }
    destroyTree(tree, 0);
    destroyTree(source, 0);
    return result;
}

// Dates the forks of a rooted binary tree from the root downwards and turns the ages into branch
// lengths. An existing tree keeps its shape; an empty one first gets a random Markovian shape.
// With birthDeath, times must have room for n - 1 values.
int simulateYuleTree(Tree* tree, uint32_t n, bool birthDeath, RNGState* rng, double lambda, double mu,
                     double rho, double scale, double* times) {
    if (tree->root == nullptr || tree->root->firstChild == nullptr) {
        std::vector<uint32_t> perm(n);
        makeRandomMarkovianTree(tree, n, true, rng, perm.data());
    }
    if (birthDeath) {
        const double d = mu - lambda;
        const double e = std::exp(d);
        // Scales the formula below so that u = 0 gives f = 0 and u = 1 gives f = 1. For mu equal
        // to lambda this is 0 / 0, but the other branch of the choice below is then taken and does
        // not use k.
        const double k = (d * e + lambda * rho * (e - 1)) / (e - 1);
        times[0] = 1.0;
        for (uint32_t j = 1; j + 1 < n; j++) {
            const double u = randUni(rng);
            const double f =
                mu != lambda ? (std::log(k - lambda * rho * u) - std::log(k - lambda * rho * u - d * u)) / d
                             : u / (1 + lambda * rho * (1 - u));
            // f is measured back from the tips, so 1 - f is the time since the root. With mu equal
            // to lambda, lambda * rho = 1 and u = 0.5, f is 0.5 / 1.5 and the time about 0.667.
            times[j] = 1 - f;
        }
        // Sorted so that forks can take their times in order from the root. The tree has n - 2
        // forks below the top one, so the 1.0 set above ends up last, unused by a fork, and equals
        // the time of the tips.
        std::sort(times, times + (n - 1));
    }
    setTraversalSeq(tree);
    TreeNode* top = tree->root->firstChild;
    top->age = 0;
    top->brlen = 0;
    std::vector<TreeNode*> frontier;
    for (TreeNode* c = top->firstChild; c != nullptr; c = c->nextSib)
        frontier.push_back(c);
    uint32_t lineages = 2;
    uint32_t nextTime = 0;
    double t = 0;
    for (;;) {
        // Tips are dropped as they have no split to date. When no fork is left in the frontier,
        // the dating is done.
        std::erase_if(frontier, [](const TreeNode* v) { return v->firstChild == nullptr; });
        if (frontier.empty()) break;
        const uint32_t pick = randomInteger(rng, uint32_t(frontier.size()));
        TreeNode* v = frontier[pick];
        // A dated fork is replaced by its two children. A node thus enters only after its parent
        // has an age, and as times do not decrease, no branch comes out negative.
        frontier[pick] = v->firstChild;
        frontier.push_back(v->firstChild->nextSib);
        if (birthDeath) {
            v->age = times[nextTime++];
        } else {
            t += randExponential(rng, lineages);
            v->age = t;
        }
        v->brlen = v->age - v->anc->age;
        lineages++;
    }
    // Without birthDeath the tips are cut off at a random point of the waiting time after the last
    // split, and not at the split itself, which would leave its two branches with length zero.
    const double tipTime = birthDeath ? 1.0 : t + randExponential(rng, lineages) * randUni(rng);
    for (TreeNode* v = top; v != nullptr; v = v->next) {
        if (v->firstChild == nullptr) v->brlen = tipTime - v->anc->age;
        // Makes the distance from the top fork to a tip equal to scale: with tipTime = 2 and scale
        // = 0.5 a branch of 0.8 becomes 0.2. The ages stay in the unscaled units.
        v->brlen = v->brlen / tipTime * scale;
    }
    return 0;
}
