/*
 * Sums the weight of stored quartets that a tree agrees with, either node by node or by testing
 * each quartet against clades. A tree is first flattened into an index-based view with taxon bit
 * sets. The edge sum then needs only one pass over the forks, while the direct count also copes
 * with polytomies and absent taxa; calcQuartetSupport picks between them. The local-search part
 * keeps the same node contributions split by edge in work data hung on the QuartetData: it must be
 * allocated before it is prepared, and preparing fills taxon sets, then subtree sums, then the
 * sums above. The score table runs the chosen count over the trees in memory.
 */
#include "src/common/quartets/quartet_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/bit_vector.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// Writes the set's members in ascending order. The step bits &= bits - 1 clears the lowest set
// bit, so the inner loop runs once per member; a second word of binary 101 gives taxa 64 and 66.
void listBits(const uint64_t* set, uint32_t W, std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t w = 0; w < W; ++w)
        for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1)
            out->push_back(w * 64 + uint32_t(__builtin_ctzll(bits)));
}

} // namespace

// View nodes are positions in the tree's node array, so parent, kids, taxon and leaves are sized
// by numNodes and unused records keep their defaults. A tree without a root leaves the preorder
// empty and both flags false, which sends calcQuartetSupport to the direct count with nothing to
// sum.
void makeTreeView(const Tree* tree, uint32_t n, QTreeView* v) {
    *v = QTreeView();
    v->n = n;
    // Rounds up to whole words and keeps at least one: n = 64 gives 1, n = 65 gives 2, and n = 0
    // still gives 1.
    v->W = (n + 63) / 64 > 0 ? (n + 63) / 64 : 1;
    const uint32_t records = tree->numNodes;
    v->parent.assign(records, -1);
    v->kids.assign(records, {});
    v->taxon.assign(records, -1);
    v->leaves.assign(size_t(records) * v->W, 0);
    v->present.assign(v->W, 0);
    if (tree->root == nullptr) return;
    const TreeNode* base = tree->nodes;
    v->root = int32_t(tree->root - base);
    // Preorder by an explicit stack (children pushed in reverse).
    std::vector<const TreeNode*> stack{tree->root};
    bool binary = true;
    while (!stack.empty()) {
        const TreeNode* x = stack.back();
        stack.pop_back();
        const int32_t i = int32_t(x - base);
        v->preorder.push_back(i);
        if (x->firstChild == nullptr) {
            // A tip numbered n or above keeps taxon -1. It stays in the view as a node but enters
            // no leaf set, so it plays no part in either count.
            if (x->number >= 0 && uint32_t(x->number) < n) v->taxon[i] = x->number;
            continue;
        }
        std::vector<const TreeNode*> ch;
        for (const TreeNode* c = x->firstChild; c != nullptr; c = c->nextSib)
            ch.push_back(c);
        for (const TreeNode* c : ch) {
            v->kids[i].push_back(int32_t(c - base));
            v->parent[c - base] = i;
        }
        // The stack is last in, first out, so pushing the children backwards makes the first child
        // come off next and keeps the preorder in tree order.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            stack.push_back(*it);
        // A root that carries a tip number and also has children marks an unrooted tree hung from
        // that taxon. Such a root must have exactly one child for the tree to count as binary,
        // whereas any other fork, a true root included, needs two.
        const bool isRootTip = x == tree->root && x->number >= 0 && x->number < int32_t(tree->nTips);
        if (isRootTip) {
            if (x->number >= 0 && uint32_t(x->number) < n) v->taxon[i] = x->number;
            v->rootTaxon = v->taxon[i];
            if (ch.size() != 1) binary = false;
        } else if (ch.size() != 2) {
            binary = false;
        }
    }
    // Leaf sets, children before parents.
    for (auto it = v->preorder.rbegin(); it != v->preorder.rend(); ++it) {
        const int32_t i = *it;
        uint64_t* set = v->leaves.data() + size_t(i) * v->W;
        // The root's own taxon is kept out of its leaf set, because from every fork's point of
        // view it lies outside. It is added to present separately below, so that edgeSum finds it
        // in the outside set.
        if (v->taxon[i] >= 0 && i != v->root) setBit(set, uint32_t(v->taxon[i]));
        for (int32_t c : v->kids[i])
            for (uint32_t w = 0; w < v->W; ++w)
                set[w] |= v->leaves[size_t(c) * v->W + w];
    }
    const uint64_t* top = v->leafSet(v->root);
    for (uint32_t w = 0; w < v->W; ++w)
        v->present[w] = top[w];
    if (v->rootTaxon >= 0) setBit(v->present.data(), uint32_t(v->rootTaxon));
    v->binary = binary;
    uint32_t count = 0;
    for (uint32_t w = 0; w < v->W; ++w)
        count += uint32_t(__builtin_popcountll(v->present[w]));
    v->complete = count == n;
}

// Each unordered pair is visited once, since the second index stays below the first; a list of
// fewer than two taxa yields no pairs. With sizes 2, 3 and 2 the three blocks read 1*3 = 3, 1*3*2
// = 6 and 3*2*2 = 12 weights, 21 in all. The three sets must be disjoint, or a quartet would be
// asked for with a repeated taxon.
double nodeQuartetSupport(const QwtData* q, const uint32_t* A, uint32_t nA, const uint32_t* B, uint32_t nB,
                          const uint32_t* C, uint32_t nC) {
    double s = 0.0;
    for (uint32_t i = 1; i < nA; ++i)
        for (uint32_t j = 0; j < i; ++j)
            for (uint32_t k = 1; k < nB; ++k)
                for (uint32_t l = 0; l < k; ++l)
                    s += getQuartetWt(q, A[i], A[j], B[k], B[l]);
    // With nothing outside, as at the root of a rooted tree, only the pairs of A against pairs of
    // B can be resolved here.
    if (C == nullptr || nC == 0) return s;
    for (uint32_t i = 1; i < nA; ++i)
        for (uint32_t j = 0; j < i; ++j)
            for (uint32_t b = 0; b < nB; ++b)
                for (uint32_t c = 0; c < nC; ++c)
                    s += getQuartetWt(q, A[i], A[j], B[b], C[c]);
    for (uint32_t i = 1; i < nB; ++i)
        for (uint32_t j = 0; j < i; ++j)
            for (uint32_t a = 0; a < nA; ++a)
                for (uint32_t c = 0; c < nC; ++c)
                    s += getQuartetWt(q, B[i], B[j], A[a], C[c]);
    return s;
}

// Unpacks the sets into the three lists of qd->taxList, which are scratch space shared by all
// calls on the same QuartetData. A later call overwrites them, so two calls on one qd must not
// overlap.
double updateQuartetSupport(QuartetData* qd, const uint64_t* A, const uint64_t* B, const uint64_t* C) {
    const uint32_t n = qd->n;
    uint32_t nA = loadItemListFromBitVec(A, n, 0, reinterpret_cast<int32_t*>(qd->taxList[0]));
    uint32_t nB = loadItemListFromBitVec(B, n, 0, reinterpret_cast<int32_t*>(qd->taxList[1]));
    uint32_t nC =
        C != nullptr ? loadItemListFromBitVec(C, n, 0, reinterpret_cast<int32_t*>(qd->taxList[2])) : 0;
    return nodeQuartetSupport(qd->qwt, qd->taxList[0], nA, qd->taxList[1], nB, C ? qd->taxList[2] : nullptr,
                              nC);
}

namespace {

// The edge sum over a binary view.
double edgeSum(const QwtData* q, const QTreeView& v) {
    std::vector<uint32_t> A, B, C;
    std::vector<uint64_t> outside(v.W);
    double sum = 0.0;
    for (auto it = v.preorder.rbegin(); it != v.preorder.rend(); ++it) {
        const int32_t x = *it;
        if (v.kids[x].size() != 2) continue;
        const int32_t p = v.kids[x][0], r = v.kids[x][1];
        // Two single tips offer no pair on either side, so all three blocks of nodeQuartetSupport
        // would be empty.
        if (v.kids[p].empty() && v.kids[r].empty()) continue;
        const uint64_t* own = v.leafSet(x);
        // The complement is taken within the taxa on the tree, which brings in the root taxon and
        // leaves out absent taxa and unused high bits.
        for (uint32_t w = 0; w < v.W; ++w)
            outside[w] = v.present[w] & ~own[w];
        listBits(v.leafSet(p), v.W, &A);
        listBits(v.leafSet(r), v.W, &B);
        listBits(outside.data(), v.W, &C);
        sum += nodeQuartetSupport(q, A.data(), uint32_t(A.size()), B.data(), uint32_t(B.size()), C.data(),
                                  uint32_t(C.size()));
    }
    return sum;
}

// The direct count over any view.  Returns compatible; *incompat gets the
// incompatible sum.
float directCount(const QwtData* q, const QTreeView& v, float* incompat) {
    const uint32_t n = v.n;
    // Taxa on the tree in the quartet data's order, and their nodes.
    std::vector<uint32_t> list;
    std::vector<int32_t> nodeOf(n, -1);
    for (int32_t i : v.preorder)
        if (v.taxon[i] >= 0) nodeOf[v.taxon[i]] = i;
    for (uint32_t t = 0; t < n; ++t)
        if (nodeOf[t] >= 0) list.push_back(t);
    const uint32_t m = uint32_t(list.size());
    // The clade of every node; at an unrooted tree's first fork the root
    // taxon joins it, so that the fork's clade holds every taxon.
    std::vector<uint64_t> clade(v.leaves);
    int32_t firstFork = -1;
    if (v.rootTaxon >= 0 && !v.kids[v.root].empty()) {
        firstFork = v.kids[v.root][0];
        // This is a copy of the leaf sets, so the view itself stays unchanged. Without the added
        // bit, a pair meeting at the first fork would seem to exclude the root taxon, and a
        // resolution the tree contradicts could pass as compatible.
        setBit(clade.data() + size_t(firstFork) * v.W, uint32_t(v.rootTaxon));
    }
    std::vector<int32_t> depth(v.parent.size(), 0);
    for (int32_t i : v.preorder)
        if (v.parent[i] >= 0) depth[i] = depth[v.parent[i]] + 1;
    // Lifts the deeper node to the other's depth, then climbs both together until they meet. A
    // pair that includes the root tip is taken to meet at the first fork, since the root tip is a
    // leaf of the unrooted tree and not a real ancestor.
    auto lca = [&](int32_t a, int32_t b) {
        if (a == v.root || b == v.root) return firstFork >= 0 ? firstFork : v.root;
        while (depth[a] > depth[b])
            a = v.parent[a];
        while (depth[b] > depth[a])
            b = v.parent[b];
        while (a != b) {
            a = v.parent[a];
            b = v.parent[b];
        }
        if (a == v.root && firstFork >= 0) return firstFork;
        return a;
    };
    // The table is symmetric and indexed by position in list, not by taxon number. Its diagonal
    // stays -1, which is harmless as the loops below use four distinct positions.
    std::vector<int32_t> mrca(size_t(m) * m, -1);
    for (uint32_t i = 0; i < m; ++i)
        for (uint32_t j = 0; j < i; ++j)
            mrca[size_t(i) * m + j] = mrca[size_t(j) * m + i] = lca(nodeOf[list[i]], nodeOf[list[j]]);
    auto holds = [&](int32_t node, uint32_t t) { return testBit(clade.data() + size_t(node) * v.W, t); };
    // The resolution ab|cd is displayed when the clade joining one pair holds neither taxon of the
    // other. On (0,((1,2),3)) hung from 0, the clade of 1 and 2 holds neither 3 nor 0, so 12|30
    // passes. For 13|20 both pairs meet at the first fork, whose clade holds everything, so it
    // fails.
    auto compatible = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const int32_t ab = mrca[size_t(a) * m + b], cd = mrca[size_t(c) * m + d];
        const uint32_t ta = list[a], tb = list[b], tc = list[c], td = list[d];
        return (!holds(ab, tc) && !holds(ab, td)) || (!holds(cd, ta) && !holds(cd, tb));
    };
    // Being single-precision running totals, these depend in their last digits on the order of
    // addition; rearranging the loops below can change the result slightly.
    float good = 0.0f, bad = 0.0f;
    for (uint32_t i = 3; i < m; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    // The three ways to split four taxa into pairs, as positions in list. For i,
                    // j, k, l = 3, 2, 1, 0 they are 32|10, 31|20 and 21|30.
                    const uint32_t res[3][4] = {{i, j, k, l}, {i, k, j, l}, {j, k, i, l}};
                    for (const auto& r : res) {
                        const float w = getQuartetWt(q, list[r[0]], list[r[1]], list[r[2]], list[r[3]]);
                        if (w == 0.0f) continue;
                        if (compatible(r[0], r[1], r[2], r[3]))
                            good += w;
                        else
                            bad += w;
                    }
                }
    *incompat = bad;
    return good;
}

} // namespace

// Neither v.binary nor v.complete is tested here, so the caller has to know that the tree
// qualifies. A fork without exactly two children would add nothing, and its quartets would then
// turn up in incompat through the subtraction.
double fastCalcQuartetSupport(QuartetData* qd, const Tree* tree, double* incompat) {
    QTreeView v;
    makeTreeView(tree, qd->n, &v);
    const double s = edgeSum(qd->qwt, v);
    if (incompat != nullptr) *incompat = qwtTotalWeight(qd->qwt) - s;
    return s;
}

double directCalcQuartetSupport(QuartetData* qd, const Tree* tree, double* incompat) {
    QTreeView v;
    makeTreeView(tree, qd->n, &v);
    float bad = 0.0f;
    const float good = directCount(qd->qwt, v, &bad);
    if (incompat != nullptr) *incompat = bad;
    return good;
}

double calcQuartetSupport(QuartetData* qd, const Tree* tree, double* incompat) {
    QTreeView v;
    makeTreeView(tree, qd->n, &v);
    // Subtracting from the total is only right if every stored quartet has its taxa on the tree,
    // hence the completeness test. In the direct count both sums cover just the taxa present, so
    // together they may fall short of the total weight.
    if (v.binary && v.complete) {
        const double s = edgeSum(qd->qwt, v);
        if (incompat != nullptr) *incompat = qwtTotalWeight(qd->qwt) - s;
        return s;
    }
    float bad = 0.0f;
    const float good = directCount(qd->qwt, v, &bad);
    if (incompat != nullptr) *incompat = bad;
    return good;
}

// ---- Local quartet search records ------------------------------------------------

int allocLocalQuartetSearchData(QuartetData* qd) {
    // Any earlier work data are released first, so repeated calls do not leak. This also nulls
    // both pointers in qd, which is the state left behind if memory runs out.
    freeLocalQuartetSearchData(qd);
    try {
        auto* work = new QuartetLocalWork;
        const uint32_t n = qd->n;
        const uint32_t W = (n + 63) / 64 > 0 ? (n + 63) / 64 : 1;
        // An unrooted binary tree of n taxa has 2n - 2 nodes, and the root tip gets no row: n = 5
        // gives 7 rows, for 4 tips and 3 forks. The test on n keeps the unsigned subtraction from
        // wrapping.
        const uint32_t rows = n >= 3 ? 2 * n - 3 : 1;
        work->n = n;
        work->W = W;
        try {
            work->recs.resize(size_t(rows) * 3);
            work->leafBits.resize(size_t(rows) * W);
            work->outsideBits.resize(size_t(rows) * W);
            work->outsidePtrs.resize(rows);
            work->parentRow.resize(rows);
            work->childRow.resize(size_t(rows) * 2);
            work->taxonOfRow.resize(rows);
        } catch (...) {
            // The outer handler cannot see work, so it is deleted here before the exception goes
            // on to be reported.
            delete work;
            throw;
        }
        for (uint32_t r = 0; r < rows; ++r)
            work->outsidePtrs[r] = work->outsideBits.data() + size_t(r) * W;
        qd->supportRecords = work;
        qd->outsideSets = work->outsidePtrs.data();
        return 0;
    } catch (const std::bad_alloc&) {
        return errorMsg(0, "Not enough memory for the local quartet search.");
    }
}

void freeLocalQuartetSearchData(QuartetData* qd) {
    // The outside sets belong to the work record, so qd->outsideSets must be cleared together with
    // it.
    delete static_cast<QuartetLocalWork*>(qd->supportRecords);
    qd->supportRecords = nullptr;
    qd->outsideSets = nullptr;
}

QuartetLocalWork* localQuartetWork(const QuartetData* qd) {
    return static_cast<QuartetLocalWork*>(qd->supportRecords);
}

// Changes the caller's tree as well as the work data. The checks that fail midway return 1 without
// a message and leave the records partly filled, so they must not be used after a failure.
int prepForLocalQuartetSearch(QuartetData* qd, Tree* tree) {
    QuartetLocalWork* work = localQuartetWork(qd);
    const uint32_t n = qd->n;
    TreeNode* root = tree->root;
    if (work == nullptr || n < 4 || root == nullptr || root->firstChild == nullptr ||
        root->firstChild->nextSib != nullptr || root->number < 0 || uint32_t(root->number) >= n)
        return 1;
    orderTree(tree, 0, activeDataInfo());
    // The walk along next just below relies on this sequence, which has to be rebuilt after the
    // ordering step.
    setTraversalSeq(tree);
    std::vector<TreeNode*> pre;
    for (TreeNode* v = root->next; v != nullptr; v = v->next)
        pre.push_back(v);
    // Checked before any row is written, because the row arrays were allocated for exactly this
    // many nodes. A polytomy or a missing taxon gives a smaller count.
    if (pre.size() != size_t(2 * n - 3)) return 1;
    const uint32_t W = work->W;
    work->rows = uint32_t(pre.size());
    work->rootTaxon = root->number;
    // Indexed by a node's position in the tree's array, not by its traversal order, so it covers
    // the whole capacity.
    work->rowOfNode.assign(std::max(tree->numNodes, tree->capacityNodes), -1);
    // First pass: rows in reverse preorder, links and taxon sets.
    for (size_t k = 0; k < pre.size(); ++k)
        work->rowOfNode[size_t(pre[pre.size() - 1 - k] - tree->nodes)] = int32_t(k);
    std::vector<uint64_t> all(W, 0);
    for (uint32_t t = 0; t < n; ++t)
        setBit(all.data(), t);
    for (int32_t r = 0; r < int32_t(work->rows); ++r) {
        TreeNode* v = pre[pre.size() - 1 - size_t(r)];
        uint64_t* leaf = work->leafBits.data() + size_t(r) * W;
        uint64_t* out = work->outsideBits.data() + size_t(r) * W;
        std::fill(leaf, leaf + W, 0);
        work->parentRow[size_t(r)] = v->anc == root ? -1 : work->rowOfNode[size_t(v->anc - tree->nodes)];
        if (v->firstChild == nullptr) {
            if (v->number < 0 || uint32_t(v->number) >= n) return 1;
            work->taxonOfRow[size_t(r)] = v->number;
            work->childRow[size_t(r) * 2] = work->childRow[size_t(r) * 2 + 1] = -1;
            setBit(leaf, uint32_t(v->number));
        } else {
            TreeNode* c1 = v->firstChild;
            TreeNode* c2 = c1->nextSib;
            if (c2 == nullptr || c2->nextSib != nullptr) return 1;
            work->taxonOfRow[size_t(r)] = -1;
            const int32_t r1 = work->rowOfNode[size_t(c1 - tree->nodes)];
            const int32_t r2 = work->rowOfNode[size_t(c2 - tree->nodes)];
            work->childRow[size_t(r) * 2] = r1;
            work->childRow[size_t(r) * 2 + 1] = r2;
            // Both children have lower rows, so their sets are already complete.
            for (uint32_t w = 0; w < W; ++w)
                leaf[w] = work->leaves(r1)[w] | work->leaves(r2)[w];
        }
        std::fill(out, out + W, 0);
        // Above the first fork there is only the root taxon. Elsewhere the complement is masked by
        // all, which has just the n low bits set, so unused bits of the last word stay clear.
        if (work->parentRow[size_t(r)] < 0)
            setBit(out, uint32_t(root->number));
        else
            for (uint32_t w = 0; w < W; ++w)
                out[w] = all[w] & ~leaf[w];
        // The records borrow their sets from leafBits and outsideBits and own nothing.
        work->rec(r, kQSupBelow).taxa = leaf;
        work->rec(r, kQSupAbove).taxa = out;
        work->rec(r, kQSupFinal).taxa = nullptr;
    }
    // Second pass: below sums, children first.
    for (int32_t r = 0; r < int32_t(work->rows); ++r) {
        QuartetSupportRec& below = work->rec(r, kQSupBelow);
        below.sum = 0.0;
        const int32_t r1 = work->childRow[size_t(r) * 2], r2 = work->childRow[size_t(r) * 2 + 1];
        if (r1 >= 0) {
            below.sum = work->rec(r1, kQSupBelow).sum + work->rec(r2, kQSupBelow).sum;
            // Skipped when both children are tips, as there is no pair to add. Otherwise this is
            // the contribution edgeSum would take at the same fork, so the first fork's below sum
            // is the support of the whole tree.
            if (work->taxonOfRow[size_t(r1)] < 0 || work->taxonOfRow[size_t(r2)] < 0)
                below.sum += updateQuartetSupport(qd, work->leaves(r1), work->leaves(r2), work->outside(r));
        }
        below.savedSum = below.sum;
    }
    // Third pass: above sums, parents first.
    for (int32_t r = int32_t(work->rows) - 1; r >= 0; --r) {
        QuartetSupportRec& above = work->rec(r, kQSupAbove);
        const int32_t p = work->parentRow[size_t(r)];
        if (p < 0) {
            above.sum = 0.0;
        } else {
            const int32_t s = work->childRow[size_t(p) * 2] == r ? work->childRow[size_t(p) * 2 + 1]
                                                                 : work->childRow[size_t(p) * 2];
            above.sum = work->rec(p, kQSupAbove).sum + work->rec(s, kQSupBelow).sum +
                        updateQuartetSupport(qd, work->leaves(s), work->outside(p), work->leaves(r));
        }
        above.savedSum = above.sum;
        work->rec(r, kQSupFinal).sum = work->rec(r, kQSupFinal).savedSum = 0.0;
    }
    tree->tipsOnTree = n;
    return 0;
}

// Returns the weight to be minimised, and 0 when no quartets are stored, which cannot be told from
// a perfect fit.
double calcQScoreForLocalSearch(Tree* tree) {
    DataInfo* data = activeDataInfo();
    QuartetData* qd = data != nullptr ? data->quartetData : nullptr;
    if (qd == nullptr || qd->qwt == nullptr) return 0.0;
    double bad = 0.0;
    calcQuartetSupport(qd, tree, &bad);
    return bad;
}

int reportNoQuartetData(const char* command) {
    return errorMsg(
        0,
        "The %s command requires previously stored quartet data, but none are available.\tYou must "
        "either obtain and store quartet data using the %s command, or read in quartet data from a "
        "file.",
        command, "SVDQuartets");
}

int quartetScoresForCurrentTrees(QuartetData* qd) {
    DataInfo* data = activeDataInfo();
    TreeBuf* tb = getMainTreeBuffer(data);
    const uint32_t ntrees = numTreesInBuffer(tb);
    if (ntrees == 0) return 0;
    // The trees' tips must be what the quartets are numbered over.
    if (checkQuartetNumbering(qd, getTreeBufMaxTips(tb), true) != 0) return 1;
    // With a null buffer snprintf only measures, so this is the digit count of the largest tree
    // number, widened to at least 4 to fit the heading "tree".
    int numWidth = std::max(4, int(std::snprintf(nullptr, 0, "%u", ntrees)));
    const bool names = treeBufHasNames(tb);
    int nameWidth = 4;
    if (names)
        for (uint32_t t = 1; t <= ntrees; ++t)
            if (const char* s = getTreeName(tb, t); s != nullptr)
                nameWidth = std::max(nameWidth, int(std::strlen(s)));
    const bool weights = qd->weighted != 0;
    myprintf("\nQuartet consistency scores for trees currently in memory\n\n");
    indentOutput(4);
    const char* over = weights ? "-------------- sum of quartet weights --------------"
                               : "------------------ quartet counts ------------------";
    // The 55 covers the two score columns: each is 16 + 1 + 10 = 27 characters wide, with one
    // space between them.
    myprintf("%*s\n", numWidth + (names ? nameWidth : 0) + 55, over);
    char head[512];
    int len;
    if (names)
        len = std::snprintf(head, sizeof head, "%*s %-*s", numWidth, "", nameWidth, "tree");
    else
        len = std::snprintf(head, sizeof head, "%*s", numWidth, "tree");
    len += std::snprintf(head + len, sizeof head - size_t(len), "%27s %27s", "    inconsistent    ",
                         "     consistent     ");
    myprintf("%s\n", head);
    std::string dashes(size_t(len) + 1, '-');
    myprintf("%s\n", dashes.c_str());
    // The trees are fetched one after another into this single working tree, so its previous
    // contents are lost.
    Tree* tree = getPrimaryTree();
    double best = -1.0;
    uint32_t bestTree = 0;
    for (uint32_t t = 1; t <= ntrees; ++t) {
        if (getTree(tb, t, tree) != 0) break;
        double bad = 0.0;
        const double good = calcQuartetSupport(qd, tree, &bad);
        // Percentages refer to the weight actually judged for this tree, not to the stored total.
        // With bad = 3 and good = 9 they are 25.000% and 75.000%; a total of 0 prints 0 for both
        // and avoids a division by zero.
        const double total = good + bad;
        char pctBad[16], pctGood[16];
        std::snprintf(pctBad, sizeof pctBad, "(%.3f%%)", total > 0 ? 100.0 * bad / total : 0.0);
        std::snprintf(pctGood, sizeof pctGood, "(%.3f%%)", total > 0 ? 100.0 * good / total : 0.0);
        myprintf("%*u", numWidth, t);
        if (names) {
            const char* s = getTreeName(tb, t);
            myprintf(" %-*s", nameWidth, s != nullptr && *s != '\0' ? s : "-");
        }
        if (weights) {
            char b1[64], b2[64];
            myprintf("%16s %10s %16s %10s\n", fltToStr(bad, 15, 6, b1), pctBad, fltToStr(good, 15, 6, b2),
                     pctGood);
        } else {
            myprintf("%16.10g %10s %16.10g %10s\n", bad, pctBad, good, pctGood);
        }
        // The strict comparison keeps the earliest tree among equals, and starting from -1 lets a
        // tree with support 0 be chosen.
        if (good > best) {
            best = good;
            bestTree = t;
        }
    }
    if (ntrees > 1 && bestTree > 0) {
        myprintf("\nbest tree = %u", bestTree);
        if (names) myprintf(" (\"%s\")", getTreeName(tb, bestTree));
        myprintf("\n");
    }
    forceBlankLine();
    indentOutput(-4);
    return 0;
}
