/*
 * Writes two tables for a fitted tree to the auxiliary writer: the path-length distances between
 * its tips, and the design matrix with observed and expected distances. Both writers first call
 * computeExpectedDistances, which fixes the tip order (increasing taxon number) that their rows
 * follow. Nodes are addressed by their offset in the tree's node array and tips by their offset in
 * its tip array. A reversed preorder list handles children before parents wherever values are
 * gathered upward.
 */
#include "src/common/distance/dscores_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/distance/least_squares.h"
#include "src/common/data/export_labels.h"
#include "src/common/trees/tree.h"
#include "zek/io/aux_output.h"
#include "zek/io/output_utils.h"

namespace {

bool isTipNode(const Tree* tree, const TreeNode* v) {
    const ptrdiff_t k = v - tree->tips;
    return k >= 0 && uint32_t(k) < tree->nTips;
}

// Meaningful for tips alone, since the offset of an interior node is no taxon number; callers test
// isTipNode first.
uint32_t taxonOf(const Tree* tree, const TreeNode* v) {
    return uint32_t(v - tree->tips);
}

// The nodes of the tree in preorder from the root.
std::vector<TreeNode*> preorder(Tree* tree) {
    // The next links walked below are set up by this call, so it has to come first.
    setTraversalSeq(tree);
    std::vector<TreeNode*> out;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next)
        out.push_back(v);
    return out;
}

} // namespace

void computeExpectedDistances(Tree* tree, uint32_t ntax, std::vector<uint32_t>* taxa,
                              std::vector<double>* expected) {
    const std::vector<TreeNode*> nodes = preorder(tree);
    taxa->clear();
    for (TreeNode* v : nodes)
        if (isTipNode(tree, v)) taxa->push_back(taxonOf(tree, v));
    std::sort(taxa->begin(), taxa->end());
    const size_t m = taxa->size();
    // Maps a taxon to its row among the tips present: for taxa {0,2,5}, slot[2] is 1 and slot[3]
    // stays -1.
    std::vector<int32_t> slot(ntax, -1);
    for (size_t k = 0; k < m; ++k)
        slot[(*taxa)[k]] = int32_t(k);
    expected->assign(m * m, 0.0);
    // Depth of every node from the root and, per pair, depth(a) + depth(b)
    // - 2 depth(lowest common ancestor): walk up from one tip marking, then
    // from the other until a marked node.
    std::vector<double> depth(tree->capacityNodes, 0.0);
    // Preorder guarantees that the ancestor's depth is final before its descendants use it. The
    // root keeps depth 0.
    for (TreeNode* v : nodes)
        if (v->anc != nullptr)
            depth[size_t(v - tree->nodes)] = depth[size_t(v->anc - tree->nodes)] + v->brlen;
    std::vector<TreeNode*> tipNode(m, nullptr);
    for (TreeNode* v : nodes)
        if (isTipNode(tree, v)) tipNode[size_t(slot[taxonOf(tree, v)])] = v;
    std::vector<uint32_t> mark(tree->capacityNodes, 0);
    // A new stamp for each tip makes the marks of the previous one stale, so the array need not be
    // cleared. Stamps start at 1 because 0 means never marked.
    uint32_t stamp = 0;
    for (size_t a = 0; a < m; ++a) {
        ++stamp;
        for (TreeNode* v = tipNode[a]; v != nullptr; v = v->anc)
            mark[size_t(v - tree->nodes)] = stamp;
        for (size_t b = 0; b < m; ++b) {
            if (a == b) continue;
            TreeNode* v = tipNode[b];
            // Stops at the root at the latest, because the walk up from tip a has marked it.
            while (mark[size_t(v - tree->nodes)] != stamp)
                v = v->anc;
            // With tips at depths 3 and 4 and their common ancestor at depth 1, the path length is
            // 3 + 4 - 2 = 5.
            const double d = depth[size_t(tipNode[a] - tree->nodes)] +
                             depth[size_t(tipNode[b] - tree->nodes)] - 2.0 * depth[size_t(v - tree->nodes)];
            (*expected)[a * m + b] = d;
        }
    }
}

int writeExpectedDistances(const DataInfo* data, Tree* tree, uint32_t ntax) {
    std::vector<uint32_t> taxa;
    std::vector<double> expected;
    computeExpectedDistances(tree, ntax, &taxa, &expected);
    char buf[512];
    size_t width = 0;
    // The width is taken over all ntax taxa, not just those in the tree, so the label column is
    // equally wide for trees that lack some of them.
    for (uint32_t t = 0; t < ntax; ++t)
        width = std::max(width,
                         std::strlen(phylipLabel(getTaxLabel(data, int(t)), true, false, buf, sizeof buf)));
    width += 2;
    auxPrintf("%u\n", uint32_t(taxa.size()));
    const size_t m = taxa.size();
    for (size_t a = 0; a < m; ++a) {
        auxPrintf("%-*s", int(width),
                  phylipLabel(getTaxLabel(data, int(taxa[a])), true, false, buf, sizeof buf));
        for (size_t b = 0; b < m; ++b) {
            char value[64];
            auxPrintf("%16s",
                      fltValueToString(expected[a * m + b], 10, 16, true, 1e300, 0.0, sizeof value, value));
        }
        auxPuts("\n");
    }
    // Single writes are not checked; an error during any of them is picked up here.
    return auxFileError() ? 1 : 0;
}

int writeDesignMatrix(const DataInfo* data, const LSData* ls, Tree* tree) {
    std::vector<uint32_t> taxa;
    std::vector<double> expected;
    computeExpectedDistances(tree, ls->ntax, &taxa, &expected);
    const std::vector<TreeNode*> nodes = preorder(tree);
    // The branches: every node below the root, in preorder.
    std::vector<TreeNode*> branches;
    // A branch is named by its lower node. The heading and every row loop over this same list,
    // which keeps the columns aligned.
    for (TreeNode* v : nodes)
        if (v->anc != nullptr) branches.push_back(v);
    auto nodeText = [&](const TreeNode* v, char* out, size_t size) {
        if (isTipNode(tree, v))
            std::snprintf(out, size, "%s (%d)", getTaxLabel(data, int(taxonOf(tree, v))), nodeNum(tree, v));
        else
            std::snprintf(out, size, "%d", nodeNum(tree, v));
        return out;
    };
    auxPrintf("%s\t%s\t%s\t%s\t%s\t%s", "pair_index", "i", "j", "d_obs", "d_exp", "d_obs-d_exp");
    // Two buffers are needed because both node texts are arguments of one print call.
    char a[300], b[300];
    for (const TreeNode* v : branches)
        auxPrintf("\t%s-->%s", nodeText(v->anc, a, sizeof a), nodeText(v, b, sizeof b));
    auxPuts("\n");
    // Tips below each branch's node, as the taxa's slots.
    const size_t m = taxa.size();
    std::vector<int32_t> slot(ls->ntax, -1);
    for (size_t k = 0; k < m; ++k)
        slot[taxa[k]] = int32_t(k);
    std::vector<std::vector<uint8_t>> below(tree->capacityNodes);
    // Goes from the last node to the first, so the children's sets are complete before their
    // parent merges them.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        TreeNode* v = *it;
        std::vector<uint8_t>& set = below[size_t(v - tree->nodes)];
        set.assign(m, 0);
        // A tip that serves as root lies below no branch, so its bit stays 0 in every set.
        if (isTipNode(tree, v) && v != tree->root) set[size_t(slot[taxonOf(tree, v)])] = 1;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const std::vector<uint8_t>& cs = below[size_t(c - tree->nodes)];
            for (size_t k = 0; k < m; ++k)
                set[k] |= cs[k];
        }
    }
    uint32_t pair = 0;
    for (size_t i = 0; i < m; ++i)
        for (size_t j = i + 1; j < m; ++j) {
            const uint32_t ti = taxa[i], tj = taxa[j];
            // The observed distances are read from the lower triangle, with the larger taxon
            // number as the row.
            const double obs = ti > tj ? ls->distances[ti][tj] : ls->distances[tj][ti];
            const double exp = expected[i * m + j];
            double diff = obs - exp;
            if (std::fabs(diff) < 5e-11) diff = 0.0; // no "-0.0000000000"

            auxPrintf("%u\t%s (%u)\t%s (%u)", ++pair, getTaxLabel(data, int(ti)), ti + 1,
                      getTaxLabel(data, int(tj)), tj + 1);
            auxPrintf("\t%.10f\t%.10f\t%.10f", obs, exp, diff);
            for (const TreeNode* v : branches) {
                const std::vector<uint8_t>& s = below[size_t(v - tree->nodes)];
                // A branch lies on the path exactly when one of the two tips is below it: 1 and 0
                // give 1, while two tips on the same side give 0.
                auxPrintf("\t%d", (s[i] ^ s[j]) ? 1 : 0);
            }
            auxPuts("\n");
        }
    return auxFileError() ? 1 : 0;
}
