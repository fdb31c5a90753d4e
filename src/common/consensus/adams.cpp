// The Adams consensus of rooted trees and the indices that describe how
// much a consensus tree resolves.
//
// Adams consensus: the taxa are split into blocks, each block the taxa that
// hang from the same child of the most recent common ancestor of the set in
// every tree; each block of more than two taxa is split again the same way.
// Every tree is kept as compact node records whose clusters are stored once
// for all trees.
#include "src/common/consensus/consensus_trees.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_settings.h"
#include "zek/base/bit_vector.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// One node of one input tree.
struct AdamsNode {
    int32_t firstChild; // index of the first child in the tree's records, -1 for a tip
    int32_t nextSib;    // next sibling, -1 for the last
    int32_t cluster;    // index of the node's leaf set in the shared store; -1 for a tip
};

// Holds what the whole recursion shares: the trees as index records, the pool of leaf sets and the
// caller's output list. Records refer to clusters by index because the pool may move while trees
// are being added. The pool is complete before recAdamsConsensus starts, so pointers from
// cluster() stay valid during the recursion.
struct AdamsData {
    uint32_t n = 0;
    // Number of 64-bit words in one leaf set, rounded up: 64 taxa take 1 word, 65 take 2.
    uint32_t words = 0;
    std::vector<std::vector<AdamsNode>> trees; // records of each tree; record 0 is its root
    std::vector<uint64_t> clusters;            // distinct leaf sets, `words` each
    // Maps the raw bytes of a leaf set to its index in clusters. Its size equals the number of
    // sets stored, which is why storeCluster takes the next index from it.
    std::unordered_map<std::string, int32_t> clusterIndex;
    SplitsList* out = nullptr;
    std::vector<uint64_t> candidate;

    // Set c starts at word c * words, so with 2 words per set, set 3 starts at word 6. The index
    // must not be -1, and the pointer may dangle after the next storeCluster.
    const uint64_t* cluster(int32_t c) const { return clusters.data() + size_t(c) * words; }
    // Returns the index of an equal set already in the pool, or appends s and returns the new
    // index. Clusters shared by many trees therefore take space once.
    int32_t storeCluster(const uint64_t* s) {
        // The key is built with an explicit length, so zero bytes inside the set do not cut it
        // short.
        std::string key(reinterpret_cast<const char*>(s), words * 8);
        const auto it = clusterIndex.find(key);
        if (it != clusterIndex.end()) return it->second;
        const int32_t c = int32_t(clusterIndex.size());
        clusters.insert(clusters.end(), s, s + words);
        clusterIndex.emplace(std::move(key), c);
        return c;
    }
    // True when inner is a subset of outer; equal sets count. With outer 1110 in binary, inner
    // 0110 passes and inner 0011 fails on its lowest bit.
    bool contains(const uint64_t* outer, const uint64_t* inner) const {
        for (uint32_t w = 0; w < words; w++)
            if ((outer[w] & inner[w]) != inner[w]) return false;
        return true;
    }
};

// The node of tree below which the whole set lies in no single child.
int32_t findMRCAforAdams(const AdamsData& a, const std::vector<AdamsNode>& tree, const uint64_t* set) {
    // Record 0 holds every taxon, so the descent starts from a node that surely contains the set.
    int32_t v = 0;
    for (;;) {
        int32_t next = -1;
        for (int32_t c = tree[size_t(v)].firstChild; c >= 0; c = tree[size_t(c)].nextSib) {
            const AdamsNode& node = tree[size_t(c)];
            // Tips have no stored cluster and are passed over; a single taxon cannot hold a set of
            // two or more.
            if (node.cluster >= 0 && a.contains(a.cluster(node.cluster), set)) {
                next = c;
                // Leaf sets of siblings do not overlap, so no other child can hold the set as
                // well.
                break;
            }
        }
        if (next < 0) return v;
        v = next;
    }
}

// Appends the blocks of set to a.out, each followed by its own sub-blocks. Returns 0, 2 when
// stopped, or the error code. A block needs no masking with set: set is itself an intersection of
// one cluster per tree, and the children of each ancestor lie inside those clusters. Blocks are
// smaller than set, because no child holds all of it, so the recursion ends.
int recAdamsConsensus(AdamsData& a, const std::vector<uint64_t>& set) {
    const size_t ntrees = a.trees.size();
    // The ancestor in each tree depends on the set alone, so it is found once and reused for each
    // starting taxon.
    std::vector<int32_t> mrca(ntrees);
    for (size_t k = 0; k < ntrees; k++) {
        if (getAbortedStatus() != 0) return 2;
        mrca[k] = findMRCAforAdams(a, a.trees[k], set.data());
    }
    // Taxa already put in a block. Without it each further member of a block would append the same
    // block again.
    std::vector<uint64_t> placed(a.words, 0);
    std::vector<uint64_t> block(a.words);
    for (uint32_t j = 0; j < a.n; j++) {
        if (!testBit(set.data(), j) || testBit(placed.data(), j)) continue;
        // Becomes true when the taxon shares its block with no other; it then gets no entry in the
        // list.
        bool single = false;
        for (size_t k = 0; k < ntrees && !single; k++) {
            const std::vector<AdamsNode>& tree = a.trees[k];
            // Looks for the child of the ancestor that holds taxon j. It stays -1 when j is itself
            // a tip child, since tips are not tested here.
            int32_t child = -1;
            for (int32_t c = tree[size_t(mrca[k])].firstChild; c >= 0; c = tree[size_t(c)].nextSib)
                if (tree[size_t(c)].cluster >= 0 && testBit(a.cluster(tree[size_t(c)].cluster), j)) {
                    child = c;
                    break;
                }
            if (child < 0) {
                single = true;
                break;
            }
            const uint64_t* s = a.cluster(tree[size_t(child)].cluster);
            // The first tree seeds the block and the others can only shrink it: {0,1,2,5} in one
            // tree and {0,1,3} in the next leave {0,1}. That is why the loop may stop as soon as
            // fewer than two taxa remain.
            for (uint32_t w = 0; w < a.words; w++)
                block[w] = k == 0 ? s[w] : block[w] & s[w];
            if (countOneBits(block.data(), a.words) < 2) single = true;
        }
        if (single) continue;
        for (uint32_t w = 0; w < a.words; w++)
            placed[w] |= block[w];
        if (appendSplitToList(a.out, block.data()) == nullptr)
            return errorMsg(0, "Not enough memory to compute the Adams consensus.");
        // A block of two taxa has no further grouping to find, so only larger ones are split
        // again.
        if (countOneBits(block.data(), a.words) > 2)
            if (const int r = recAdamsConsensus(a, block); r != 0) return r;
    }
    return 0;
}

} // namespace

// Converts the trees numbered in which to records, then fills list with the consensus groups. The
// list is emptied first, so a failure while trees are read leaves it empty. Returns 0, 2 when
// stopped, or another nonzero code after an error.
int adamsConsensus(TreeBuf* tb, const std::vector<uint32_t>& which, DataInfo* data, SplitsList* list) {
    AdamsData a;
    a.n = getTreeBufMaxTips(tb);
    a.words = (a.n + 63) / 64;
    a.out = list;
    clearSplitsList(list);
    Tree* work = createTreeN(a.n, data != nullptr ? data->ntax : a.n, 1);
    if (work == nullptr) return errorMsg(0, "Not enough memory to compute the Adams consensus.");
    pushStatusText(false, "Computing Adams consensus tree...");
    const bool rooted = areTreesRooted(tb);
    int result = 0;
    for (uint32_t number : which) {
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        getTree(tb, number, work);
        // The recursion starts from the full set of n taxa at record 0, so a tree lacking a taxon
        // cannot take part.
        if (verifyTreeContainsAllTaxa(work, int(number), "; cannot compute consensus") != 0) {
            result = 1;
            break;
        }
        // The blocks depend on where the root is, so unrooted trees are rooted before their
        // clusters are taken.
        if (!rooted) {
            const bool keep = rooting.userBrLens || mustUseUserBranchLens();
            if ((result = rootTree(work, data, int(number), false, false, keep)) != 0) break;
        }
        // Work now holds another tree than in the last round, perhaps rerooted, so both flags are
        // dropped before the leaf sets and the sequence are made again.
        work->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID);
        makeAllLeafSets(work);
        checkTraversalSeq(work);
        // The node holding every taxon: below the special root of a rooted
        // tree, the root found for an unrooted one.
        TreeNode* top = work->root;
        while (top->firstChild != nullptr && top->firstChild->nextSib == nullptr)
            top = top->firstChild;
        std::vector<AdamsNode> records;
        // Pairs a node with the index of its record. An index is used because records may move
        // when it grows.
        std::vector<std::pair<TreeNode*, int32_t>> stack{{top, 0}};
        // The top node must be pushed first: findMRCAforAdams starts at record 0.
        records.push_back({-1, -1, a.storeCluster(top->leafSet)});
        while (!stack.empty()) {
            auto [v, index] = stack.back();
            stack.pop_back();
            // While it is negative no child has been linked, so the next one goes into the
            // parent's firstChild and later ones into their left sibling's nextSib. A root with
            // children tip, fork, tip gives records 1, 2, 3, linked 0 to 1, 1 to 2 and 2 to 3;
            // only record 2 is pushed for its own children.
            int32_t previous = -1;
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                const int32_t ci = int32_t(records.size());
                const bool tip = c->firstChild == nullptr;
                records.push_back({-1, -1, tip ? -1 : a.storeCluster(c->leafSet)});
                if (previous < 0)
                    records[size_t(index)].firstChild = ci;
                else
                    records[size_t(previous)].nextSib = ci;
                previous = ci;
                if (!tip) stack.push_back({c, ci});
            }
        }
        a.trees.push_back(std::move(records));
    }
    // The records keep no pointers into work, so it can go before the recursion.
    destroyTree(work, 1);
    // With no trees there is nothing to intersect; the list stays empty and the result is 0.
    if (result == 0 && !a.trees.empty()) {
        std::vector<uint64_t> all(a.words, 0);
        for (uint32_t j = 0; j < a.n; j++)
            setBit(all.data(), j);
        result = recAdamsConsensus(a, all);
    }
    popStatusText();
    return result;
}

// Gathers the sums in one walk over the internal nodes and prints each index from them. Leaf-set
// sizes drive all the sums, so the leaf sets are rebuilt first.
void doStats(Tree* tree, DataInfo* data) {
    (void)data;
    myprintf("\nStatistics derived from consensus tree:\n\n");
    tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID);
    makeAllLeafSets(tree);
    checkTraversalSeq(tree);
    const uint32_t words = tree->bitVecWords;
    const int64_t n = int64_t(countTips(tree));
    // The children of the root: below the special root of a rooted tree the
    // basal node's; for a tree held at a tip, that tip and the basal node's.
    std::vector<TreeNode*> rootChildren;
    TreeNode* root = tree->root;
    const TreeNode* rootTip = nullptr;
    if ((tree->flags & TREE_ROOTED) != 0 && root->firstChild != nullptr &&
        root->firstChild->nextSib == nullptr)
        root = root->firstChild;
    if (root->firstChild != nullptr && root->firstChild->nextSib == nullptr &&
        (tree->flags & TREE_ROOTED) == 0) {
        rootChildren.push_back(root);
        // This tip has a child pointer, so it would pass for an internal node. Remembering it lets
        // sizeOf count it as one taxon and keeps the walk from going through it into the whole
        // tree again.
        rootTip = root;
        root = root->firstChild;
    }
    for (TreeNode* c = root->firstChild; c != nullptr; c = c->nextSib)
        rootChildren.push_back(c);
    const int64_t a = int64_t(rootChildren.size());
    // The taxon count used by the formulas: 10 tips give 9 when the root has three or more
    // children and 10 when it has two.
    const int64_t t = a > 2 ? n - 1 : n;
    auto sizeOf = [&](const TreeNode* v) {
        return v->firstChild == nullptr || v == rootTip ? int64_t(1)
                                                        : int64_t(countOneBits(v->leafSet, words));
    };
    int64_t components = 0, npTotal = 0, npTerm = 0, mickevich = 0, schuhFarris = 0;
    // Holds at least four entries, so indices up to 3 exist for very small trees too. The values
    // are used as natural logarithms: their difference goes through exp below.
    std::vector<double> lnB(size_t(std::max<int64_t>(n, 3)) + 1, 0.0);
    enumTrees(lnB.data(), int(lnB.size() - 1), true);
    double lnResolved = 0, rohlfR = 0;
    // The Rohlf terms of a node with the given child sizes (the caterpillar
    // that adds the children from the largest down).
    auto rohlf = [&](std::vector<int64_t> sizes, bool dropSmallest) {
        std::sort(sizes.rbegin(), sizes.rend());
        // Happens at a root with more than two children, the same condition that lowers t by one.
        if (dropSmallest && !sizes.empty()) sizes.pop_back();
        const size_t j = sizes.size();
        if (j < lnB.size()) lnResolved += lnB[j];
        int64_t sum = j > 0 ? sizes[0] : 0;
        // The largest child only seeds the sum and the last is left out, as adding it would give
        // the node itself. Sizes 4, 3, 2, 1 give sums 7 and 9 and so add 6 + 8 = 14; two children
        // add nothing.
        for (size_t m = 1; m + 1 < j; m++) {
            sum += sizes[m];
            rohlfR += double(sum - 1);
        }
    };
    {
        std::vector<int64_t> sizes;
        for (TreeNode* c : rootChildren)
            sizes.push_back(sizeOf(c));
        if (n > 2) rohlf(sizes, a > 2);
    }
    std::vector<TreeNode*> stack(rootChildren.begin(), rootChildren.end());
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        if (v->firstChild == nullptr || v == rootTip) continue;
        const int64_t d = sizeOf(v);
        components++;
        npTotal += d;
        npTerm += d - 1;
        // Counts a group by its smaller side: with t = 9, a group of 3 gives min(6, 2) = 2 and one
        // of 7 gives min(2, 6) = 2.
        mickevich += std::min(t - d, d - 1);
        schuhFarris += d * (d - 1) / 2;
        std::vector<int64_t> sizes;
        std::vector<TreeNode*> children;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            sizes.push_back(sizeOf(c));
            children.push_back(c);
        }
        if (d > 2) rohlf(sizes, false);
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back(*it);
    }
    // Formats x / d with three decimals; a zero divisor, such as t - 2 for t = 2, prints as
    // "undefined".
    auto ratio = [](double x, int64_t d) {
        char buf[64];
        if (d == 0)
            std::snprintf(buf, sizeof buf, "undefined");
        else
            std::snprintf(buf, sizeof buf, "%.3f", x / double(d));
        return std::string(buf);
    };
    indentOutput(5);
    myprintf("Component information (consensus fork) = %lld (normalized = %s)\n", (long long)components,
             ratio(double(components), t - 2).c_str());
    myprintf("Nelson-Platnick term information = %lld\n", (long long)npTerm);
    myprintf("Nelson-Platnick total information = %lld\n", (long long)npTotal);
    // Both halves are integer divisions, so t = 9 gives 4 * 4 = 16 and t = 10 gives 5 * 4 = 20.
    myprintf("Mickevich's consensus information = %s\n",
             ratio(double(mickevich), (t / 2) * ((t - 1) / 2)).c_str());
    myprintf("Colless weighted consensus fork (proportion max. information) = %s\n",
             ratio(double(npTotal), (t - 2) * (t + 1) / 2).c_str());
    myprintf("Schuh-Farris levels sum = %lld (normalized = %s)\n", (long long)schuhFarris,
             ratio(double(schuhFarris), t * (t - 1) * (t - 2) / 6).c_str());
    // Nodes with two children add nothing to rohlfR, so a fully resolved tree with a nonzero term
    // sum gives 1.000.
    myprintf("Rohlf's CI(1) = %s\n", ratio(double(npTerm), npTerm + int64_t(rohlfR)).c_str());
    const double x = (t >= 1 && size_t(t) < lnB.size() ? lnB[size_t(t)] : 0.0) - lnResolved;
    myprintf("Rohlf's -ln CI(2) = %.3f (CI(2) = %#.3g)\n", x, std::exp(-x));
    indentOutput(-5);
}
