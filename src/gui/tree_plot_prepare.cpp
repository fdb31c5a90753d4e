// Preparing the pages of a plot of the trees in memory: the plot's flags
// from the options and the data set (which lengths the trees get), the
// trees of a page fetched from the tree buffer, rooted and given branch
// lengths on the command thread, and the engine's trees turned into plot
// trees with their labels and the data set's colours.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/data/criterion.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/reports/tree_description.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_status.h"
#include "src/gui/tree_plot.h"
#include "zek/base/int_set.h"
#include "zek/base/vector.h"
#include "zek/thread/command_thread.h"

namespace {

// Turns trees of the tree buffer into the flat, index-linked trees that the plot draws.
// setTreePlotSourceFlags has to run first, because the page step reads its decision about branch
// lengths from plot.flags. prepareTreePlotPage then sizes the source's caches, copies the colours
// and runs the thread procedure, which fetches the page's trees and converts them with
// plotTreeFromTree. Finished trees stay in the source, and two markers, the last tree and the last
// page optimized, tell whether estimated lengths can be used again.
bool hasCharsOrDistances(const DataInfo* data) {
    return data != nullptr && (data->blockFlags & (kDataHasChars | kDataHasDistances)) != 0;
}

// Carries the arguments through the thread's single void pointer. It lives on the stack of
// prepareTreePlotPage, so the thread must be done with it before that function returns.
struct PageRequest {
    TreePlotSource* source;
    PlotData* plot;
    int index;
    bool printing;
};

int32_t prepareTreePageThreadProc(void* arg) {
    const PageRequest& r = *static_cast<const PageRequest*>(arg);
    TreePlotSource& s = *r.source;
    PlotData& plot = *r.plot;
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    int count = int(s.treeNumbers.size());
    int first = r.index;
    // The page index becomes a range of trees. With 4 trees to a page, index 2 starts at tree 8,
    // and of 10 trees the range is 8 to 9. With 6 pages to a tree, index 13 belongs to tree 2. In
    // the page-layout view on screen a tree's pages are shown together, so there the index is
    // already the tree's.
    if (s.treesPerPage > 1)
        first = r.index * s.treesPerPage;
    else if (s.pagesPerTree > 1 && (!s.pageLayoutView || r.printing))
        first = r.index / s.pagesPerTree;
    int last = std::min(first + std::max(1, s.treesPerPage) - 1, count - 1);
    // Also catches an empty tree list, where last is -1.
    if (first < 0 || first > last) return 1;
    const bool wantLengths = (plot.flags & kPlotFlagObtainLengths) != 0;
    const bool userLengths = (plot.flags & kPlotFlagUserBrlens) != 0;
    if (wantLengths && gPlt.bLabel) plot.flags |= kPlotFlagDrawEdgeValues;
    // One work tree serves the whole page. plotTreeFromTree copies out what the plot needs, so the
    // tree can be overwritten by the next one and destroyed at the end.
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    int result = 0;
    bool estimated = false;
    for (int k = first; k <= last; ++k) {
        int number = s.treeNumbers[size_t(k)];
        // A prepared tree is used again as it is when no lengths are wanted or they are stored
        // ones. Estimated lengths count only for the last page optimized, or for the last tree
        // when a page holds one. After trees 5 and 6, going back to 5 estimates it again.
        bool ready = s.prepared[size_t(k)] &&
                     (s.treesPerPage > 1 ? s.lastPageOptimized == r.index || !wantLengths || userLengths
                                         : number == s.lastTreeOptimized || !wantLengths || userLengths);
        if (ready) continue;
        bool optimized = false;
        result = prepTreeForDrawing(tree, data, number, false, true, wantLengths, userLengths, wantLengths,
                                    &optimized);
        // A failure clears both markers, so that earlier estimates are not taken for current ones,
        // and the loop goes on to the page's other trees.
        if (result != 0) {
            s.lastPageOptimized = -1;
            s.lastTreeOptimized = 0;
            s.prepared[size_t(k)] = false;
            continue;
        }
        s.trees[size_t(k)] = plotTreeFromTree(tree, data);
        s.prepared[size_t(k)] = true;
        if (optimized) {
            s.lastTreeOptimized = number;
            estimated = true;
        }
    }
    // Set only after the loop, because the ready test reads it. Coming back to a page prepared
    // earlier, setting it at the first tree would make the remaining ones pass as ready with their
    // old lengths.
    if (estimated) s.lastPageOptimized = r.index;
    destroyTree(tree, 0);
    return result;
}

} // namespace

// Deals with the top of the tree in one of three ways, then adds the remaining nodes depth first,
// parents before children. A null tree or one without a root gives an empty plot.
PlotTree plotTreeFromTree(const Tree* tree, const DataInfo* data) {
    PlotTree plot;
    if (tree == nullptr || tree->root == nullptr) return plot;
    const TreeNode* root = tree->root;
    // A tree hung from one of its tips is not rooted: the tip's only
    // neighbour becomes the centre and the tip its first child.  A rooted
    // tree hangs from the special root node, or (rooted for output) from
    // its first fork, above which the plot puts a root of one child.
    const bool hungFromTip = root->number >= 0 && uint32_t(root->number) < tree->nTips &&
                             root->firstChild != nullptr && root->firstChild->nextSib == nullptr;
    const bool rooted = !hungFromTip;
    plot.rooted = rooted;
    std::vector<const TreeNode*> order;
    std::vector<int> parent;
    // Appends a node and links it as the last child of anc, or of nothing when anc is -1. Links
    // are indices, since pointers into the vector would break when it grows.
    auto add = [&](const TreeNode* node, int anc) {
        PlotNode n;
        n.anc = anc;
        n.brlen = node->brlen;
        n.support = node->support > 0 ? node->support : -1;
        if (node->firstChild == nullptr && node->number >= 0) {
            n.label = taxLabelForMainTreeBuf(data, node->number);
            // Converts the number among the active taxa to the stored one, by which the tip
            // colours are indexed too.
            n.taxon = data != nullptr && data->activeToStored != nullptr ? data->activeToStored[node->number]
                                                                         : node->number;
        }
        plot.nodes.push_back(std::move(n));
        int index = int(plot.nodes.size()) - 1;
        if (anc >= 0) {
            int last = -1;
            for (int c = plot.nodes[size_t(anc)].firstChild; c >= 0; c = plot.nodes[size_t(c)].nextSib)
                last = c;
            if (last < 0)
                plot.nodes[size_t(anc)].firstChild = index;
            else
                plot.nodes[size_t(last)].nextSib = index;
        }
        return index;
    };
    // Depth first with an explicit stack: a caterpillar of 50,000 tips is
    // as deep as it is wide.
    struct Item {
        const TreeNode* node;
        int anc;
    };
    std::vector<Item> stack;
    auto pushChildren = [&](const TreeNode* node, int index, const TreeNode* skip) {
        std::vector<const TreeNode*> kids;
        for (const TreeNode* c = node->firstChild; c != nullptr; c = c->nextSib)
            if (c != skip) kids.push_back(c);
        // Pushed in reverse so that the first child is popped first: children A, B, C go on as C,
        // B, A, and all of A's subtree is added before B.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it)
            stack.push_back({*it, index});
    };
    if (rooted && root->number >= 0 && root->firstChild != nullptr) {
        PlotNode top;
        plot.nodes.push_back(top);
        plot.root = 0;
        plot.addedRoot = true;
        int fork = add(root, plot.root);
        // The fork now hangs from the added root, and the branch between them gets no length.
        plot.nodes[size_t(fork)].brlen = 0;
        pushChildren(root, fork, nullptr);
    } else if (rooted || root->firstChild == nullptr) {
        plot.root = add(root, -1);
        pushChildren(root, plot.root, nullptr);
    } else {
        const TreeNode* centre = root->firstChild;
        plot.root = add(centre, -1);
        plot.nodes[size_t(plot.root)].brlen = 0;
        int tip = add(root, plot.root);
        // The engine keeps the length of the branch between tip and centre at the centre. With the
        // direction turned round it moves to the tip: 0.2 at the centre becomes 0.2 at the tip and
        // 0 at the centre.
        plot.nodes[size_t(tip)].brlen = centre->brlen;
        plot.nodes[size_t(tip)].support = -1;
        // The tip the tree hangs from has the centre below it in the
        // engine's tree: its label and taxon are those of a tip all the same.
        plot.nodes[size_t(tip)].label = taxLabelForMainTreeBuf(data, root->number);
        plot.nodes[size_t(tip)].taxon = data != nullptr && data->activeToStored != nullptr
                                            ? data->activeToStored[root->number]
                                            : root->number;
        pushChildren(centre, plot.root, nullptr);
    }
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        int index = add(item.node, item.anc);
        pushChildren(item.node, index, nullptr);
    }
    setTraversal(plot);
    return plot;
}

void setPlotColorsFromData(PlotData& plot, const DataInfo* data) {
    plot.tipColors.clear();
    plot.subtreeColors.clear();
    if (data == nullptr) return;
    if (data->taxColors != nullptr) {
        plot.tipColors.resize(data->ntax);
        for (uint32_t i = 0; i < data->ntax; ++i) {
            const ColorRecord& c = data->taxColors[i];
            plot.tipColors[i] = StdColor{"", c.red, c.green, c.blue};
        }
    }
    const uint32_t entries = data->subtreeColors != nullptr ? numVectorElements(data->subtreeColors) : 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const auto* entry = static_cast<const SubtreeColorEntry*>(getVectorElement(data->subtreeColors, i));
        SubtreeColor color{entry->color.red, entry->color.green, entry->color.blue, {}};
        for (uint32_t t = 0; t < data->ntax; ++t)
            if (entry->taxa != nullptr && isItemInSet(entry->taxa, t)) color.taxa.push_back(int(t));
        plot.subtreeColors.push_back(std::move(color));
    }
}

int setTreePlotSourceFlags(TreePlotSource& source, PlotData& plot) {
    const DataInfo* data = activeDataInfo();
    plot.flags &= ~(kPlotFlagObtainLengths | kPlotFlagUserBrlens | kPlotFlagDrawEdgeValues |
                    kPlotFlagPhylogram | kPlotFlagBrlensAvailable | kPlotFlagEdgeValuesAvailable);
    plot.scaleUnit = gCriterion == kCriterionParsimony ? kScaleChanges : kScaleSubstitutionsPerSite;
    // With neither a phylogram nor branch labels no lengths are needed, and the flags stay
    // cleared.
    if (!gPlt.phylogram && !gPlt.bLabel) return 0;
    const bool stored = haveUserBranchLengths();
    // Stored lengths are used when asked for, or when there is nothing to estimate from. Otherwise
    // lengths are estimated, and with neither source the plot shows the branching alone.
    if (stored && (gPlt.userBrlens || !hasCharsOrDistances(data))) {
        plot.flags |= kPlotFlagUserBrlens | kPlotFlagObtainLengths;
        plot.scaleUnit = kScaleLengthUnits;
        // Forgets the estimates, so that a later return to estimated lengths computes them anew.
        source.lastTreeOptimized = 0;
        source.lastPageOptimized = -1;
    } else if (hasCharsOrDistances(data)) {
        plot.flags |= kPlotFlagObtainLengths;
    } else {
        return 0;
    }
    plot.flags |= kPlotFlagBrlensAvailable | kPlotFlagEdgeValuesAvailable;
    if (gPlt.phylogram && gPlt.type != kPlotSlant) plot.flags |= kPlotFlagPhylogram;
    return 0;
}

int prepareTreePlotPage(TreePlotSource& source, PlotData& plot, int index, bool printing) {
    // A different number of trees discards all prepared trees, keeping trees and prepared parallel
    // to treeNumbers.
    if (source.trees.size() != source.treeNumbers.size()) {
        source.trees.assign(source.treeNumbers.size(), PlotTree());
        source.prepared.assign(source.treeNumbers.size(), false);
    }
    if (source.labels.size() != source.treeNumbers.size()) {
        source.labels.clear();
        for (int number : source.treeNumbers) {
            char name[256];
            source.labels.emplace_back(makeTreeName(uint32_t(number), 0, name, sizeof name));
        }
    }
    setPlotColorsFromData(plot, activeDataInfo());
    PageRequest request{&source, &plot, index, printing};
    return int(runSecondaryThread(prepareTreePageThreadProc, &request));
}
