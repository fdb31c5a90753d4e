// The quartet assembly driver and the QSearch and QScores commands.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_commands.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_local.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/quartets/quartet_support.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_diagrams.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/trees/tree_status.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/random.h"
#include "zek/base/time_info.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/thread/command_thread.h"
#include "zek/thread/thread_group.h"

namespace {

// The nearest integer of x when x is within 1e-6 of it, else x with four
// decimals.
const char* weightText(double x, char* buf, size_t size) {
    const double r = std::floor(x + 0.5);
    // Sums of weights carry rounding error, so 3.0000004 is shown as 3, while 2.5 is shown as
    // 2.5000.
    if (std::fabs(x - r) < 1e-6)
        std::snprintf(buf, size, "%.20g", r);
    else
        std::snprintf(buf, size, "%.4f", x);
    return buf;
}

// The three resolved trees of four taxa: {0,1}|{2,3}, {0,2}|{1,3}, {0,3}|{1,2}.
AsmTree fourTaxonTree(int which) {
    AsmTree t(4);
    const int32_t x = t.addNode(), y = t.addNode();
    // Tip 0 meets its partner at x and the other two tips meet at y: which = 1 makes the partner 2
    // and leaves 1 and 3 at y.
    const int32_t partner = which + 1;
    t.link(0, x);
    t.link(partner, x);
    t.link(x, y);
    for (int32_t k = 1; k < 4; ++k)
        if (k != partner) t.link(k, y);
    return t;
}

// Argument of the search thread. data may be null, which the thread procedure checks; rng is
// seeded there, not by the command.
struct QSearchTask {
    DataInfo* data;
    RNGState rng;
};

// Validates the quartet data, settles the seed, then runs the search on the primary tree. The
// tests for missing data, zero weights and numbering come before clearTrees, so a command that
// fails them returns with the trees in memory not yet cleared.
int qsearchTaskProc(void* arg) {
    auto* task = static_cast<QSearchTask*>(arg);
    DataInfo* data = task->data;
    QuartetData* qd = data != nullptr ? data->quartetData : nullptr;
    if (qd == nullptr || qd->qwt == nullptr) return reportNoQuartetData("QSearch");
    if (qd->qwt->nonZero == 0)
        return errorMsg(0, "The stored quartet data hold no quartets of nonzero weight: there is no tree to "
                           "assemble from them.");
    // Quartets over species give a tree over the species, labelled by them.
    if (checkQuartetNumbering(qd, quartetTreeTips(qd, data), false) != 0) return 1;
    const bool species = qd->speciesNames != nullptr;
    // The seed is drawn into a copy: qopt.seed keeps its zero, and the next run draws a new one.
    RNGSeed seed = qopt.seed;
    if (seed.w[0] == 0) makeInitialSeedValue(&seed.w[0], 2147483646u);
    task->rng = initRNG(seed);
    // Resolved here for display only; the search receives the raw option and resolves it again.
    const int shown = qfmThreadCount(qopt.nthreads);
    myprintf("\nSearching for trees that minimize quartet inconsistency:\n");
    showQsearchSettings(shown);
    myprintf("\n");
    // Stopped in storeQsearchResults once the totals are printed.
    startGlobalTimer();
    clearTrees(0, 0, 0);
    if (useSpeciesOfQuartets(qd, data) != 0) return 1;
    Tree* tree = getPrimaryTree();
    double incompat = 0.0;
    const int result = runQuartetSearch(qd, tree, data, &task->rng, nullptr, 0, nullptr, true, qopt.nthreads,
                                        species, false, &incompat);
    if (result == 2) myprintf("\nQuartet assembly aborted by user.\n");
    return result;
}

int qscoresTaskProc(void* arg) {
    return quartetScoresForCurrentTrees(static_cast<QuartetData*>(arg));
}

} // namespace

// Removes the edge from both adjacency lists, one entry each; an edge that is not there leaves the
// lists as they were.
void AsmTree::unlink(int32_t a, int32_t b) {
    auto drop = [](std::vector<int32_t>& v, int32_t x) {
        auto it = std::find(v.begin(), v.end(), x);
        if (it != v.end()) v.erase(it);
    };
    drop(adj[a], b);
    drop(adj[b], a);
}

// Below two taxa there is nothing to link, and two taxa are linked directly, because a centre
// would have only two neighbours. From three on, all tips hang on one added node.
AsmTree starAsmTree(uint32_t n) {
    AsmTree t(n);
    if (n < 2) return t;
    if (n == 2) {
        t.link(0, 1);
        return t;
    }
    const int32_t c = t.addNode();
    for (uint32_t k = 0; k < n; ++k)
        t.link(int32_t(k), c);
    return t;
}

// Turns the graph into linked tree records by a stack walk that starts at tip 0, which becomes the
// root of a tree flagged unrooted. Tips keep their numbers; internal nodes get records from n
// upward as the walk first meets them. Too small a tree is refused before anything is changed, but
// the node limit inside the walk can fail with the tree half linked.
int loadAsmTree(Tree* tree, const AsmTree& t) {
    const uint32_t n = t.n;
    if (tree == nullptr || tree->capacityNodes < 2 * n + 1)
        return errorMsg(0, "No working tree is available for %u taxa.", n);
    if (n < 3) {
        makeStarTree(tree, n, 0, int32_t(n), nullptr);
        afterTipsChanged(tree);
        setTraversalSeq(tree);
        determineIfTreeIsBinary(tree);
        return 0;
    }
    initNodes(tree, n);
    int32_t nextInternal = int32_t(n);
    // Maps a graph node to its tree record; null marks an internal node that has none yet.
    std::vector<TreeNode*> rec(t.adj.size(), nullptr);
    for (uint32_t k = 0; k < n; ++k)
        rec[k] = tree->tips + k;
    // Past internal nodes of two neighbours: the node beyond, coming from.
    auto skip = [&t](int32_t from, int32_t to, int32_t* last) {
        // Nodes of two neighbours carry no branching and get no record. On a path 0-7-8 where 7
        // has no other neighbour, the walk from 0 lands on 8 with last = 7, which keeps the step
        // from 8 from turning back through 7.
        while (to >= int32_t(t.n) && t.adj[to].size() == 2) {
            const int32_t next = t.adj[to][0] == from ? t.adj[to][1] : t.adj[to][0];
            from = to;
            to = next;
        }
        *last = from;
        return to;
    };
    struct Item {
        int32_t node, from;
    };
    std::vector<Item> stack;
    TreeNode* root = tree->tips;
    stack.push_back({0, -1});
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        TreeNode* parent = rec[it.node];
        TreeNode* lastChild = nullptr;
        for (int32_t c : t.adj[it.node]) {
            if (c == it.from) continue;
            int32_t from;
            const int32_t child = skip(it.node, c, &from);
            if (child == it.from) continue;
            if (rec[child] == nullptr) {
                // A resolved tree of n tips has n - 2 internal nodes, so records n to 2n - 1 are
                // enough: for n = 5, records 5 to 9 are allowed and three are needed.
                if (nextInternal >= int32_t(2 * n))
                    return errorMsg(0, "The assembled tree has too many nodes.");
                rec[child] = tree->tips + nextInternal++;
            }
            TreeNode* r = rec[child];
            r->anc = parent;
            // Records may hold old links, so the sibling link is cleared before the child is
            // appended; children keep the order of the adjacency list.
            r->nextSib = nullptr;
            if (lastChild == nullptr)
                parent->firstChild = r;
            else
                lastChild->nextSib = r;
            lastChild = r;
            // Only internal nodes are walked further. from is the last node skipped, or the parent
            // if none was, so the way back is recognised.
            if (child >= int32_t(n)) stack.push_back({child, from});
        }
    }
    root->anc = nullptr;
    tree->root = root;
    tree->tipsOnTree = n;
    tree->flags &= ~TREE_ROOTED;
    applyBasalBorrowing(tree);
    afterTipsChanged(tree);
    setTraversalSeq(tree);
    determineIfTreeIsBinary(tree);
    return 0;
}

const char* quartetMethodName(int method) {
    // The order must follow the QSearchMethod values; a number outside 0 to 4 gives an empty name.
    static const char* const kNames[] = {"QFM", "WO", "Bryant-Steel", "QJ", "QMC"};
    return method >= 0 && method <= 4 ? kNames[method] : "";
}

int autoQuartetThreadCount(int physicalProcessors) {
    // Half the processors, rounded down, from four on: 7 gives 3 and 8 gives 4.
    return physicalProcessors < 4 ? 1 : physicalProcessors / 2;
}

// A positive option is taken as it is; zero or less selects the automatic count.
int qfmThreadCount(int option) {
    if (option > 0) return option;
    return autoQuartetThreadCount(numPhysicalCPUsAvailable());
}

void showQsearchSettings(int nThreads) {
    myprintf("  Quartet assembly algorithm = %s\n", quartetMethodName(qopt.method));
    if (nThreads != 0 && qopt.method == kQMethodQFM) myprintf("  Number of threads used = %d\n", nThreads);
    static const char* const kLocal[] = {"none", "NNI", "SPR", "TBR"};
    // The names follow the QLocalSearch values, and the clamp keeps the index inside the table.
    myprintf("  Local search = %s\n", kLocal[std::clamp(qopt.localSearch, 0, 3)]);
}

// Assembles a tree, optionally improves it by local search, and stores it unless computeOnly is
// set. Four taxa are solved by scoring all three resolved trees, so neither the chosen method nor
// a local search is used for them. Returns 0, 1 for failure or 2 for an abort; when assembly or
// local search fails, incompat is set to DBL_MAX, so the run compares as worse than any finite
// result.
int runQuartetSearch(QuartetData* qd, Tree* tree, DataInfo* data, RNGState* rng, ProgData* progress,
                     int specialKind, const char* name, bool draw, int nThreads, bool speciesTree,
                     bool computeOnly, double* incompat) {
    QwtData* qwt = qd->qwt;
    const uint32_t n = qwt->n;
    double support = 0.0, bad = 0.0;
    if (n == 4) {
        int best = 0;
        // Starting below zero lets a tree without support be chosen, and the strict comparison
        // keeps the first of equal trees.
        double bestSupport = -1.0;
        for (int which = 0; which < 3; ++which) {
            if (loadAsmTree(tree, fourTaxonTree(which)) != 0) return 1;
            tree->maxTips = n; // the tree is over the quartets' taxa
            const double s = calcQuartetSupport(qd, tree, nullptr);
            if (s > bestSupport) {
                bestSupport = s;
                best = which;
            }
        }
        // The loop leaves tree 2 loaded, so only another winner has to be loaded again.
        if (best != 2 && loadAsmTree(tree, fourTaxonTree(best)) != 0) return 1;
        support = bestSupport;
        bad = qwtTotalWeight(qwt) - support;
    } else {
        int result;
        switch (qopt.method) {
        case kQMethodQFM:
            result = qsearch_QFM(qd, tree, progress, qfmThreadCount(nThreads));
            break;
        case kQMethodWO:
            result = qsearch_WO(qd, tree, rng);
            break;
        case kQMethodBS:
            result = qsearch_BS(qd, tree);
            break;
        case kQMethodQJ:
            result = qsearch_QJ(qd, tree);
            break;
        default:
            result = qsearch_QMC(qd, data, tree);
            break;
        }
        if (result != 0) {
            *incompat = DBL_MAX;
            return result;
        }
        // The tree is over the quartets' taxa (or species): the working tree
        // may last have held trees over another number of taxa.
        tree->maxTips = n;
        support = calcQuartetSupport(qd, tree, nullptr);
        bad = qwtTotalWeight(qwt) - support;
        if (qopt.localSearch != kQLocalNone) {
            if (progress != nullptr) resetProgressWindow(progress, 0, "Doing local search");
            // A fixed generator, apart from rng, resolves polytomies independently of the user's
            // seed.
            RNGState fixed = initRNG(1, 0, 0, 0);
            if (!isTreeBinary(tree)) {
                dichotomizeTree(tree, &fixed);
                afterTipsChanged(tree);
                setTraversalSeq(tree);
                determineIfTreeIsBinary(tree);
            }
            if (allocLocalQuartetSearchData(qd) != 0) {
                *incompat = DBL_MAX;
                return 1;
            }
            // Resolving polytomies may have changed the tree since the first scoring, so it is
            // scored again, now with the local search data allocated, to give the search its
            // starting value.
            calcQuartetSupport(qd, tree, &bad);
            result = localQuartetSearch(qd, tree, qopt.localSearch, qopt.reconLimit,
                                        qopt.slowTBR ? calcQScoreForLocalSearch : nullptr, &bad);
            // Freed before the result is looked at, so that failure and success both release it.
            freeLocalQuartetSearchData(qd);
            if (result != 0) {
                *incompat = DBL_MAX;
                return result;
            }
            // The search works on the incompatible weight; the compatible weight is the rest of
            // the total.
            support = qwtTotalWeight(qwt) - bad;
        }
    }
    *incompat = bad;
    // The tree stays in the working tree and the score in incompat; nothing is reported or stored.
    if (computeOnly) return 0;
    return storeQsearchResults(qd, tree, data, progress, support, specialKind, name, draw, speciesTree);
}

// Prints the totals, puts the tree in the tree buffer and, if asked, draws it. compatible is the
// supported weight; the incompatible part is derived from the total.
int storeQsearchResults(QuartetData* qd, Tree* tree, DataInfo* data, ProgData* progress, double compatible,
                        int specialKind, const char* name, bool draw, bool speciesTree) {
    // Assembly yields no branch lengths, so each node gets the same one.
    for (uint32_t i = 0; i < tree->numNodes; ++i)
        tree->nodes[i].brlen = 1.0;
    determineIfTreeIsBinary(tree);
    const double total = qwtTotalWeight(qd->qwt);
    // Guards the percentages against division by zero. With a total of 200 and 150 compatible, 50
    // is reported as incompatible, 25.000%.
    if (total != 0.0) {
        const double bad = total - compatible;
        char b1[32], b2[32];
        myprintf("\nQuartet assembly completed:\n");
        myprintf("  Total weight of incompatible quartets = %s (%.3f%%)\n", weightText(bad, b1, sizeof b1),
                 100.0 * bad / total);
        myprintf("  Total weight of compatible quartets   = %s (%.3f%%)\n",
                 weightText(compatible, b2, sizeof b2), 100.0 * compatible / total);
        stopGlobalTimer();
        if (qd->qwt->n != 4) {
            char label[64];
            std::snprintf(label, sizeof label, " for %s", quartetMethodName(qopt.method));
            showTimeUsed(nullptr, nullptr, 0, label, nullptr);
        }
    }
    initTreeStatus(1);
    // The drawing works on a copy, since rooting it would alter the working tree. If no copy can
    // be made, the tree is still stored, only not drawn.
    Tree* shown = createTreeN(tree->maxTips, tree->ntaxTotal, 0);
    if (shown != nullptr) copyTree(tree, shown);
    const int stored = putTree(tree, nullptr, 0);
    if (stored < 0) {
        destroyTree(shown, 0);
        return errorMsg(0, "The tree could not be stored in the tree buffer.");
    }
    if (specialKind != 0) saveSpecialTree(tree, specialKind);
    if (progress != nullptr) hideProgressWindow(progress);
    myprintf("\nTree from ");
    if (name != nullptr)
        myprintf("%s analysis", name);
    else
        myprintf("%s quartet assembly", quartetMethodName(qopt.method));
    if (draw && shown != nullptr) {
        myprintf(" (also stored to tree buffer):\n");
        setFltScore(-1);
        setTreesAreSpeciesTrees(speciesTree);
        // A tree that cannot be rooted is not drawn, but it is already stored and this is no error
        // here.
        if (rootTree(shown, data, 1, false, true, true) == 0) {
            setTraversalSeq(shown);
            drawTree(shown, kDiagramCladogram, 0, false, data);
        }
    } else {
        myprintf(" stored to tree buffer\n");
    }
    destroyTree(shown, 0);
    // An abort is reported as 2 even though the tree has been stored by now.
    return getAbortedStatus() ? 2 : 0;
}

// Options are read into the settings first, because the search thread takes them from qopt.
int doQSearchCmd() {
    if (getCmdParams(kListQSearch, nullptr, nullptr) <= 0) return 1;
    QSearchTask task{};
    task.data = activeDataInfo();
    const int result = runSecondaryThread(qsearchTaskProc, &task);
    return result;
}

// Needs both quartet data and trees in memory and tests for them before starting the thread, which
// gets the quartet data itself as its argument.
int doQScoresCmd() {
    if (skipRestOfCmd() != 0) return 1;
    DataInfo* data = activeDataInfo();
    QuartetData* qd = data != nullptr ? data->quartetData : nullptr;
    if (qd == nullptr || qd->qwt == nullptr) return reportNoQuartetData("QScores");
    if (numTreesInMainBuffer(data) == 0) return errorMsg(704, "There are no trees in memory.");
    return runSecondaryThread(qscoresTaskProc, qd);
}
