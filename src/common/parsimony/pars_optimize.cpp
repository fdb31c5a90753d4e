// The parsimony steps of optimising a working tree for output (its score,
// the Lundberg and midpoint root branches, its reconstruction and branch
// lengths; the optimisation itself is search/optimize_tree.cpp), the record
// of the tree last optimised and the state sets read from it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/parsimony/pars_bounds.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/data/criterion.h"
#include "src/common/trees/rooting.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// Score and number of the tree last optimised. Tree number 0 stands for no tree, which is why
// haveOptimizedTree refuses it.
LastOpt gLastOpt{0, 0};
// Valid only while gHaveRecon is set. keepParsimonyReconstruction refills it in place, and
// getStatesOrMPRset reads internal nodes from it.
ParsRecon gLastRecon;
bool gHaveRecon = false;

// The parent array of a working tree over its records.
std::vector<int32_t> parentsOf(const Tree* tree) {
    // Spanning the whole record pool keeps array index and record index equal, so v - tree->nodes
    // can index any result computed from this array.
    return parentsOfTree(tree, tree->capacityNodes);
}

// The parsimony length of the tree as it hangs now; kNoScore on failure.
double parsScoreOf(DataInfo* data, const std::vector<int32_t>& parent) {
    // Per-character steps too: the change lists and diagnostics read them.
    double len = lengthOfParents(data, parent.data(), uint32_t(parent.size()), true);
    // A failed length must stay kNoScore, so it bypasses the criterion. parsScoreFromCounts reads
    // the per-character steps that the true argument above has just filled.
    if (len != kNoScore && altScoringOn()) len = parsScoreFromCounts(data, len);
    return len;
}

// The node labels of a branch's two ends for the Lundberg tie list.
void printTieLine(const Tree* tree, const DataInfo* data, const TreeNode* v, int width) {
    char a[128], b[128];
    const TreeNode* up = v->anc;
    // A branch that ends at the root is printed with the root on the right; other branches show
    // their upper end on the left.
    if (up == tree->root) {
        makeNodeLabel(v, tree, data, a, sizeof a);
        makeNodeLabel(up, tree, data, b, sizeof b);
    } else {
        makeNodeLabel(up, tree, data, a, sizeof a);
        makeNodeLabel(v, tree, data, b, sizeof b);
    }
    myprintf("%12s <--> %-*s\n", a, width, b);
}

// Lundberg: the branch where the ancestor joins at least cost; the first
// in reverse preorder keeps the place on ties.
int lundbergBranch(Tree* tree, DataInfo* data, bool report, TreeNode** child) {
    const std::vector<int32_t> parent = parentsOf(tree);
    std::vector<double> len;
    // Entry v becomes the weighted steps added by joining the ancestor to the branch above v. For
    // an unordered character of weight 2 with set {A} below the branch and {C} above it, the
    // branch set is the union {A,C}: an ancestor with G adds 2, one with A adds nothing.
    if (lundbergLengths(data, parent.data(), uint32_t(parent.size()), &len) != 0) return 1;
    setTraversalSeq(tree);
    TreeNode* best = nullptr;
    bool tie = false;
    // The root is left out because it has no branch above it. The strict comparison below lets the
    // first minimum met stand.
    for (TreeNode* v = tree->seqTail; v != nullptr && v != tree->root; v = v->prev) {
        const double x = len[size_t(v - tree->nodes)];
        if (best == nullptr || x < len[size_t(best - tree->nodes)]) {
            best = v;
            // A tie seen so far belonged to a longer length and no longer counts: lengths 5, 5, 3
            // end with the 3 as sole winner.
            tie = false;
        } else if (x == len[size_t(best - tree->nodes)]) {
            tie = true;
        }
    }
    if (best == nullptr) return 1;
    if (tie && report) {
        myprintf("\nNote: \bTies found in Lundberg rooting.  The following root locations are equally "
                 "parsimonious:\n\n");
        // The cap of 127 matches the 128-byte label buffers of printTieLine, less the terminator.
        const int width = int(std::max<uint32_t>(12, longestLabelOnTree(tree, data, 127)));
        const double b = len[size_t(best - tree->nodes)];
        // This walk runs forward, opposite to the search above, and lists the chosen branch along
        // with its equals.
        for (TreeNode* v = tree->root->next; v != nullptr; v = v->next)
            if (len[size_t(v - tree->nodes)] == b) printTieLine(tree, data, v, width);
    }
    *child = best;
    return 0;
}

} // namespace

// The midpoint of the longest path between two tips, by the branch lengths
// of each record's branch (brlen[i], parent array orientation): the branch
// (its lower node) on which half the path's length is reached walking up
// from the deeper end.  -1 when the tree has no branch.
int32_t midpointBranch(const int32_t* parent, uint32_t nNodes, const double* brlen) {
    // The preorder holds just the nodes reachable from the root, so records marked -2 take no part
    // in what follows.
    const std::vector<int32_t> order = preorderOf(parent, nNodes);
    if (order.size() < 2) return -1;
    // dist[v] is the longest way down from v to a tip, and far[v] is the tip where that way ends.
    std::vector<double> dist(nNodes, 0.0);
    std::vector<int32_t> far(nNodes, -1);
    double longest = -1;
    int32_t endH = -1;
    std::vector<std::vector<int32_t>> kids(nNodes);
    for (size_t i = 1; i < order.size(); i++)
        kids[size_t(parent[size_t(order[i])])].push_back(order[i]);
    // Reverse preorder finishes each child before its parent, so dist and far of the children are
    // ready when v combines them.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int32_t v = *it;
        if (kids[size_t(v)].empty()) {
            dist[size_t(v)] = 0;
            far[size_t(v)] = v;
            continue;
        }
        int32_t deepest = -1;
        // Starting below zero lets a child at distance 0 still be picked; on equal distances the
        // first child stays.
        double d = -1;
        for (const int32_t c : kids[size_t(v)]) {
            const double x = dist[size_t(c)] + brlen[c];
            if (x > d) {
                d = x;
                deepest = c;
            }
        }
        dist[size_t(v)] = d;
        far[size_t(v)] = far[size_t(deepest)];
        // The longest path bending at v joins its deepest arm to one other arm. The end kept is
        // the tip of the deeper arm, because the midpoint lies on that side: arms of 5 and 3 give
        // a path of 8, and its half, 4, falls within the arm of 5.
        for (const int32_t c : kids[size_t(v)]) {
            if (c == deepest) continue;
            const double path = dist[size_t(c)] + d + brlen[c];
            if (path > longest) {
                longest = path;
                endH = far[size_t(deepest)];
            }
        }
        // A root held at a tip: the path from that tip down.
        if (v == order[0] && parent[size_t(v)] == -1 && kids[size_t(v)].size() == 1 && d > longest) {
            longest = d;
            endH = far[size_t(deepest)];
        }
    }
    if (endH < 0) return -1;
    const double half = longest / 2;
    double sum = 0;
    // Climbs from the deeper tip until half the path is covered. With branches 2 and then 3 above
    // the tip and a longest path of 8, the sums are 2 and 5, so the second branch holds the
    // midpoint at 4. The second test stops at a child of the root, so a sum that rounding leaves
    // just under half still yields a branch.
    for (int32_t v = endH; parent[size_t(v)] >= 0; v = parent[size_t(v)]) {
        sum += brlen[v];
        if (sum >= half || parent[size_t(parent[size_t(v)])] < 0) return v;
    }
    return -1;
}

namespace {

// Midpoint: with MINF lengths under parsimony, else the tree's own.
int midpointBranchOfTree(Tree* tree, DataInfo* data, bool parsLengths, TreeNode** child) {
    const std::vector<int32_t> parent = parentsOf(tree);
    std::vector<double> len(parent.size(), 0.0);
    if (parsLengths) {
        // A local reconstruction, always under MINF, leaves both pars.opt and the kept gLastRecon
        // as they were.
        ParsRecon recon;
        if (reconstructTree(data, parent.data(), uint32_t(parent.size()), kOptMinF, &recon) != 0) return 1;
        len = recon.brlen;
    } else {
        // Lengths of records outside the tree are copied too, but midpointBranch does not visit
        // them.
        for (size_t i = 0; i < parent.size(); i++)
            len[i] = tree->nodes[i].brlen;
    }
    const int32_t v = midpointBranch(parent.data(), uint32_t(parent.size()), len.data());
    if (v < 0) return 1;
    *child = tree->nodes + v;
    return 0;
}

} // namespace

// Returns 0 with a valid score, 1 on failure and 2 when the user aborted. The abort is tested
// before the score, so an interrupted run is not reported as a failure.
int parsimonyOutputScore(Tree* tree, DataInfo* data, double* score) {
    if (prepareParsimony(data) != 0) return 1;
    *score = parsScoreOf(data, parentsOf(tree));
    if (getAbortedStatus()) return 2;
    return isScoreValid(*score) ? 0 : 1;
}

// The length bounds are updated only once the parsimony data are ready; a failure of either step
// gives 1.
int prepareParsimonyOutput(DataInfo* data, bool rooted) {
    if (prepareParsimony(data) != 0) return 1;
    return updateLenBounds(data, rooted) != 0 ? 1 : 0;
}

int lundbergRootBranch(Tree* tree, DataInfo* data, bool report, TreeNode** child) {
    if (prepareParsimony(data) != 0) return 1;
    return lundbergBranch(tree, data, report, child);
}

// With parsLengths the parsimony data must already be prepared: unlike lundbergRootBranch, this
// does not prepare them, and reconstructTree returns 1 without them.
int midpointRootBranch(Tree* tree, DataInfo* data, bool parsLengths, TreeNode** child) {
    return midpointBranchOfTree(tree, data, parsLengths, child);
}

int keepParsimonyReconstruction(Tree* tree, DataInfo* data, bool) {
    const std::vector<int32_t> parent = parentsOf(tree);
    // reconstructTree fails before it writes to its output, so on a return of 1 the earlier
    // reconstruction and the tree's branch lengths are unchanged.
    if (reconstructTree(data, parent.data(), uint32_t(parent.size()), pars.opt, &gLastRecon) != 0) return 1;
    gHaveRecon = true;
    // Walking the preorder touches just the records in the tree. The root's own lengths become 0,
    // as it has no branch above it.
    for (const int32_t v : gLastRecon.preorder) {
        TreeNode* node = tree->nodes + v;
        node->brlen = gLastRecon.brlen[size_t(v)];
        node->minBrlen = gLastRecon.minBrlen[size_t(v)];
        node->maxBrlen = gLastRecon.maxBrlen[size_t(v)];
    }
    return 0;
}

// Clears only the flag; the arrays stay allocated for the next reconstruction to reuse.
void forgetLastReconstruction() {
    gHaveRecon = false;
}

// The score is stored unchecked; haveOptimizedTree tests its validity when asked.
void recordTreeOptimized(double score, int treeNumber) {
    gLastOpt = LastOpt{score, treeNumber};
}

// Null when nothing is kept. The pointer refers to the shared record, so the next
// keepParsimonyReconstruction changes what it shows.
const ParsRecon* lastReconstruction() {
    return gHaveRecon ? &gLastRecon : nullptr;
}

void forgetLastTreeOptimized() {
    gLastOpt = LastOpt{0, 0};
}

int getLastTreeOptimized() {
    return gLastOpt.treeNum;
}

double getLastTreeScore() {
    return gLastOpt.score;
}

bool haveOptimizedTree(int treeNumber) {
    // Without the test for 0, a cleared record would match a query for tree 0.
    return treeNumber != 0 && gLastOpt.treeNum == treeNumber && isScoreValid(gLastOpt.score);
}

uint64_t getStatesOrMPRset(const DataInfo* data, const TreeNode* v, int c, bool reconstruct) {
    if (data == nullptr || v == nullptr) return kAnyState;
    // Records sit one above node numbers: taxon 0 is record 1, and number -1, the ancestor, is
    // record 0.
    const int32_t record = v->number + 1;
    int kids = 0;
    for (const TreeNode* k = v->firstChild; k != nullptr && kids < 2; k = k->nextSib)
        kids++;
    // Up to one child still counts as a tip, since a tree may be held at a tip that serves as
    // root. Tips answer from the data matrix and so need no reconstruction.
    if (kids < 2 && v->number >= 0 && uint32_t(v->number) < data->nActive) {
        if (isMissingOrGapMiss(data, v->number, c)) return kAnyState;
        return getXijAsBits(data, v->number, c, symbolsLoc(data, c));
    }
    if (!gHaveRecon || record < 0) return kAnyState;
    // reconstruct picks the set of all most-parsimonious states; otherwise the state assigned
    // under the optimisation in force when the tree was reconstructed is returned.
    return reconStateSet(data, gLastRecon, uint32_t(record), uint32_t(c), reconstruct);
}

uint64_t getMPRSets(const DataInfo* data, const TreeNode* v, int c) {
    return getStatesOrMPRset(data, v, c, true);
}

uint64_t getMPRStateSet(const TreeNode* node, int c) {
    return getStatesOrMPRset(activeDataInfo(), node, c, true);
}

uint64_t getAssignedStateSet(const TreeNode* node, int c) {
    return getStatesOrMPRset(activeDataInfo(), node, c, false);
}

int requestChangeToMINF() {
    const bool yes =
        userQuery(true, "Midpoint rooting under the parsimony criterion requires MINF "
                        "optimization.  Do you want to change the optimization setting to MINF?");
    if (yes) pars.opt = kOptMinF;
    return yes ? 1 : 0;
}

// Returns 0 when MINF is in force afterwards and 1 when the user declines, the reverse of
// requestChangeToMINF.
int ensureMINFForMidpoint() {
    if (pars.opt == kOptMinF) return 0;
    return requestChangeToMINF() != 0 ? 0 : 1;
}

namespace {

// Offers to give up Lundberg or midpoint rooting: 0 when the method is
// outgroup afterwards, 1 when the user keeps it.
int changeMidLundRooting(const char* reason) {
    // Nothing to give up, so the user is not asked.
    if (rooting.rootMethod == kRootOutgroup) return 0;
    if (!userQuery(false, "%s rooting %s.  Do you want to change the rooting setting to outgroup?",
                   rooting.rootMethod == kRootLundberg ? "Lundberg" : "Midpoint", reason))
        return 1;
    rooting.rootMethod = kRootOutgroup;
    return 0;
}

} // namespace

// Returns 0 to go on and -1 to stop, after a refusal or a failed status update. Agreed changes are
// written to pars.opt and rooting.rootMethod at once, so a change accepted early stays even if a
// later question is refused.
int checkRootingOptimConflicts(bool parsimonyOutput, DataInfo* data) {
    if (data != nullptr && data->charFlags != nullptr && checkCharStatusUpdate(data) != 0) return -1;
    const bool rootedTrees = areTreesRooted(nullptr);
    if (parsimonyOutput && pars.opt == kOptMinF) {
        if (!nonWagUnoCharsIncluded()) {
            if (rootedTrees) {
                if (!userQuery(true,
                               "MINF optimization is not permitted on rooted trees.  Do you want to change "
                               "the optimization setting to ACCTRAN?"))
                    return -1;
                pars.opt = kOptAccTran;
                return 0;
            }
        } else {
            if (!userQuery(true,
                           "MINF optimization can be used only when all characters are of type 'ord' or "
                           "'unord'.  Do you want to change the optimization setting to ACCTRAN?"))
                return -1;
            // Unrooted trees go on to the rooting checks from here. Midpoint rooting then meets
            // the same character-type test and offers outgroup, so it does not ask for MINF again.
            pars.opt = kOptAccTran;
        }
    }
    // The rooting method matters only for unrooted trees, so the remaining checks are skipped for
    // rooted ones.
    if (rootedTrees || !parsimonyOutput) return 0;
    if (rooting.rootMethod == kRootLundberg && nonRevCharsIncluded())
        return changeMidLundRooting("cannot be used when directed character types are in effect") != 0 ? -1
                                                                                                       : 0;
    if (rooting.rootMethod == kRootMidpoint) {
        // Character types are tested before the setting, because switching to MINF would not help
        // while other types are included.
        if (nonWagUnoCharsIncluded())
            return changeMidLundRooting("can be used only when all characters are of type 'ord' or 'unord") !=
                           0
                       ? -1
                       : 0;
        if (pars.opt != kOptMinF && requestChangeToMINF() == 0) return -1;
    }
    return 0;
}
