// pASTRAL: a species tree from gene trees.  Every gene tree votes, with
// weight 1, for each quartet topology it displays; the summed votes are
// assembled into one tree by the quartet assembly of QSearch.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "src/common/consensus/consensus_trees.h"
#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/ml_analyses/auto_model.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_status.h"
#include "src/experimental/pastral.h"
#include "src/experimental/qage.h"
#include "src/experimental/quartet_analyses.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

// Turns the listed gene trees into quartet weights and hands these to the quartet search. The
// command entry builds the tree list and parses the options, then the run procedure reads each
// tree into one reused Tree, flattens it to an AgeTree and adds its votes to the weight table of a
// QuartetData attached to the data. Voting has two routes: fully binary trees go through
// visitAllQuartets, others through a scan of clade membership. The search starts after every
// listed tree has voted, so an abort or a failed weight update ends the run without a result tree.
int addQuartetVotes(const AgeTree& tree, bool binary, QwtData* qwt) {
    if (binary) {
        // Every quartet once, with (a, b) on one side of its split.
        for (const TreeQuartet& q : visitAllQuartets(tree))
            if (updateQuartetWt(qwt, uint32_t(tree.taxon[size_t(q.a)]), uint32_t(tree.taxon[size_t(q.b)]),
                                uint32_t(tree.taxon[size_t(q.c)]), uint32_t(tree.taxon[size_t(q.d)]),
                                1.0f) != 0)
                return 1;
        return 0;
    }
    // Any tree: the deepest node that holds two or more of a quartet's taxa
    // resolves it when it holds exactly two.
    std::vector<int> taxa;
    for (int t : tree.taxon)
        if (t >= 0) taxa.push_back(t);
    std::sort(taxa.begin(), taxa.end());
    const size_t n = taxa.size();
    // Fewer than four taxa hold no quartet: the tree adds no votes, which counts as success.
    if (n < 4) return 0;
    int maxTaxon = taxa.back();
    // Columns are indexed by taxon number, not by rank in taxa, so the width follows the largest
    // number present even when some are absent.
    std::vector<std::vector<bool>> below(tree.parent.size(), std::vector<bool>(size_t(maxTaxon) + 1, false));
    // Reverse preorder reaches children before their parent, so a node's row is complete by the
    // time it is merged upwards.
    for (auto it = tree.preorder.rbegin(); it != tree.preorder.rend(); ++it) {
        const int v = *it;
        if (tree.taxon[size_t(v)] >= 0) below[size_t(v)][size_t(tree.taxon[size_t(v)])] = true;
        if (tree.parent[size_t(v)] >= 0)
            for (size_t t = 0; t < below[size_t(v)].size(); ++t)
                if (below[size_t(v)][t]) below[size_t(tree.parent[size_t(v)])][t] = true;
    }
    // Kept in the same children-first order: the first node found below to hold two of a quartet's
    // taxa then has no descendant that does.
    std::vector<int> internal;
    for (auto it = tree.preorder.rbegin(); it != tree.preorder.rend(); ++it)
        if (tree.taxon[size_t(*it)] < 0) internal.push_back(*it);
    // With i > j > k > l each set of four comes up once, and tl is its smallest taxon; five taxa
    // give 5 quartets.
    for (size_t i = 3; i < n; ++i)
        for (size_t j = 2; j < i; ++j)
            for (size_t k = 1; k < j; ++k)
                for (size_t l = 0; l < k; ++l) {
                    const int ti = taxa[i], tj = taxa[j], tk = taxa[k], tl = taxa[l];
                    for (int v : internal) {
                        const std::vector<bool>& in = below[size_t(v)];
                        const int held =
                            int(in[size_t(ti)]) + in[size_t(tj)] + in[size_t(tk)] + in[size_t(tl)];
                        if (held < 2) continue;
                        if (held == 2) {
                            int r;
                            // Exactly two are inside, so the one taxon whose membership equals
                            // tl's is its partner, whether both are in or both out. For taxa 0, 1,
                            // 2, 3 and a node holding 1 and 2, tl = 0 matches neither tk = 1 nor
                            // tj = 2, so the last branch votes for 0,3 against 1,2.
                            if (in[size_t(tl)] == in[size_t(tk)])
                                r = updateQuartetWt(qwt, uint32_t(tl), uint32_t(tk), uint32_t(tj),
                                                    uint32_t(ti), 1.0f);
                            else if (in[size_t(tl)] == in[size_t(tj)])
                                r = updateQuartetWt(qwt, uint32_t(tl), uint32_t(tj), uint32_t(tk),
                                                    uint32_t(ti), 1.0f);
                            else
                                r = updateQuartetWt(qwt, uint32_t(tl), uint32_t(ti), uint32_t(tk),
                                                    uint32_t(tj), 1.0f);
                            if (r != 0) return 1;
                        }
                        // Stops at the first node holding two or more, resolved or not. In
                        // ((1,2),(3,4)) both cherries show the same split, and going on would
                        // count it twice.
                        break;
                    }
                }
    return 0;
}

namespace {

// Returns 0 when done, 1 after a failure and 2 when the user stopped.
int pastralThreadProc(DataInfo* data, const std::vector<uint32_t>& trees) {
    startGlobalTimer();
    TreeBuf* tb = getMainTreeBuffer(data);
    const uint32_t maxTips = getTreeBufMaxTips(tb);
    QuartetData* qd = allocQuartetData(maxTips, true, false, 0, 0, 1);
    if (qd == nullptr) return 1;
    attachQuartetData(data, qd);
    myprintf("\nAnalysis using pASTRAL method\n");
    Tree* tree = createTreeN(data->nActive, data->ntax, 0);
    if (tree == nullptr) return 1;
    // Reused for every tree: treeToAgeTree resets it first, so nothing carries over.
    AgeTree shape;
    for (uint32_t number : trees) {
        if (getAbortedStatus() != 0) {
            destroyTree(tree, 0);
            myprintf("\npASTRAL analysis aborted by user.\n");
            return 2;
        }
        getTree(tb, number, tree);
        // False as soon as one node has a number of children other than 0 or 2, so a three-way
        // root alone sends the tree down the slower route.
        const bool binary = treeToAgeTree(tree, shape);
        if (addQuartetVotes(shape, binary, qd->qwt) != 0) {
            destroyTree(tree, 0);
            return 1;
        }
    }
    destroyTree(tree, 0);
    qd->weighted = 1;
    // Must stay after the loop, which still fetches the gene trees from the buffer.
    clearTrees(0, 0, 0);
    RNGState rng = initRNG(makeSeed1(1));
    double incompat = 0;
    const int result = runQuartetSearch(qd, getPrimaryTree(), data, &rng, nullptr, 0, "pASTRAL",
                                        pastralOpt.showTree, qopt.nthreads, false, false, &incompat);
    if (result == 2) myprintf("\npASTRAL analysis aborted by user.\n");
    return result;
}

} // namespace

int doPastralCmd() {
    DataInfo* data = activeDataInfo();
    RBSet* list = nullptr;
    if (const int r = initTreeListSetWithCheck(&list, nullptr, true, true); r != 0) {
        destroySet(list);
        return r > 0 ? 1 : 0;
    }
    // Emptied before parsing, so that text found afterwards comes from this command and not from
    // an earlier one.
    gTreeListOptionText.text[0] = '\0';
    // The order matters: the option text is filled by the parameter parsing, and is read into the
    // list only if that succeeded.
    if (getTreeList(list, true, false) != 0 || getCmdParams(kListPAstral, nullptr, nullptr) <= 0 ||
        (gTreeListOptionText.text[0] != '\0' && readTreeListFromText(gTreeListOptionText.text, list) != 0)) {
        destroySet(list);
        return 1;
    }
    // The numbers are copied out so that the set can be freed before the long run.
    const std::vector<uint32_t> trees = listedTreeNumbers(list);
    destroySet(list);
    setOutputActive(true);
    const int result = pastralThreadProc(data, trees);
    setOutputActive(false);
    return result;
}
