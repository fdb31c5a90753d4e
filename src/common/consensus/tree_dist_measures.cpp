// The matching, ABC and Kuhner-Felsenstein tree distances.
#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/tree_distances.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/io/progress.h"

namespace {

uint32_t wordsFor(uint32_t n) {
    return (n + 63) / 64;
}

uint32_t popcount(const uint64_t* s, uint32_t w) {
    uint32_t c = 0;
    for (uint32_t i = 0; i < w; i++)
        c += uint32_t(__builtin_popcountll(s[i]));
    return c;
}

uint32_t popcountXor(const uint64_t* a, const uint64_t* b, uint32_t w) {
    uint32_t c = 0;
    for (uint32_t i = 0; i < w; i++)
        c += uint32_t(__builtin_popcountll(a[i] ^ b[i]));
    return c;
}

} // namespace

// ---------------------------------------------------------------------------
// Matching distance
// ---------------------------------------------------------------------------

struct LAPMatching {
    std::vector<int32_t> cost; // m x m, row-major
    // Pointers into cost with a stride of m. matchingDist builds its own row pointers, because its
    // stride is the current dim and growing cost may move the buffer.
    std::vector<int32_t*> rows;
    std::vector<int32_t> colOfRow, rowOfCol;
    std::vector<int64_t> u, v, minv; // duals and path costs
    std::vector<int32_t> way;
    std::vector<char> used;
    uint32_t m;
    uint32_t dim;
};

LAPMatching* createLAPMatching(uint32_t m) {
    auto* lapw = new LAPMatching();
    lapw->m = m;
    lapw->cost.assign(size_t(m) * m, 0);
    lapw->rows.resize(m);
    for (uint32_t i = 0; i < m; i++)
        lapw->rows[i] = lapw->cost.data() + size_t(i) * m;
    lapw->colOfRow.assign(m, -1);
    lapw->rowOfCol.assign(m, -1);
    return lapw;
}

// Returns null so that a caller can clear its pointer in the same statement. Deleting a null
// pointer does nothing, so work that was not created may be passed.
LAPMatching* destroyLAPMatching(LAPMatching* lapw) {
    delete lapw;
    return nullptr;
}

// Shortest augmenting paths with row and column potentials: each row in turn
// is added to the assignment along the cheapest alternating path in reduced
// costs, which keeps every partial assignment optimal (O(dim^3)).
int64_t lap(uint32_t dim, int32_t* const* cost, int32_t* colOfRow, int32_t* rowOfCol, LAPMatching* work) {
    if (dim < 1) return 0;
    const uint32_t n = dim;
    // 1-based arrays: column 0 is the virtual start of every path.
    std::vector<int64_t>& u = work->u;
    std::vector<int64_t>& v = work->v;
    std::vector<int64_t>& minv = work->minv;
    std::vector<int32_t>& way = work->way;
    std::vector<char>& used = work->used;
    // Zero marks a free column, which is why rows are numbered from 1. p[0] holds the row now
    // being placed, so the augmenting loop can treat column 0 like the others.
    std::vector<int32_t> p(n + 1, 0); // row (1-based) holding each column
    u.assign(n + 1, 0);
    v.assign(n + 1, 0);
    way.assign(n + 1, 0);
    for (uint32_t i = 1; i <= n; i++) {
        // With costs {1,2} and {1,3}, row 1 first takes column 1. Row 2 also finds column 1
        // cheapest, but the path goes on through row 1 to the free column 2. Row 1 moves there and
        // row 2 gets column 1, for a total of 2 + 1 = 3 instead of 1 + 3 = 4.
        p[0] = int32_t(i);
        uint32_t j0 = 0;
        minv.assign(n + 1, INT64_MAX);
        used.assign(n + 1, 0);
        do {
            used[j0] = 1;
            const uint32_t i0 = uint32_t(p[j0]);
            int64_t delta = INT64_MAX;
            uint32_t j1 = 0;
            for (uint32_t j = 1; j <= n; j++) {
                if (used[j]) continue;
                const int64_t cur = int64_t(cost[i0 - 1][j - 1]) - u[i0] - v[j];
                if (cur < minv[j]) {
                    minv[j] = cur;
                    way[j] = int32_t(j0);
                }
                if (minv[j] < delta) {
                    delta = minv[j];
                    j1 = j;
                }
            }
            // Raising u and lowering v by delta on the visited part keeps the reduced costs of its
            // matched pairs at zero and opens a zero-cost edge to column j1. The scan above has
            // already given each unvisited column a finite minv, so INT64_MAX is not what delta is
            // taken from.
            for (uint32_t j = 0; j <= n; j++) {
                if (used[j]) {
                    u[uint32_t(p[j])] += delta;
                    v[j] -= delta;
                } else {
                    minv[j] -= delta;
                }
            }
            j0 = j1;
        } while (p[j0] != 0);
        // The path ended at a free column. Following way back to column 0 hands each column the
        // row of its predecessor, so rows placed earlier stay assigned and the new row enters at
        // the first column of the path.
        do {
            const uint32_t j1 = uint32_t(way[j0]);
            p[j0] = p[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    int64_t total = 0;
    for (uint32_t j = 1; j <= n; j++) {
        const int32_t row = p[j] - 1;
        if (rowOfCol != nullptr) rowOfCol[j - 1] = row;
        if (colOfRow != nullptr) colOfRow[row] = int32_t(j - 1);
        total += cost[row][j - 1];
    }
    return total;
}

// list1 must already hold the first tree's splits, normalised with the same n and rooted setting;
// scratch is overwritten with those of tree2. The result is the cheapest one-to-one pairing of the
// two sets, the shorter one padded to make the matrix square.
int32_t matchingDist(const SplitsList* list1, SplitsList* scratch, Tree* tree2, uint32_t n, bool rooted,
                     LAPMatching* work) {
    makeNormalisedSplits(tree2, scratch, n, rooted);
    const uint32_t a = numSplitsInList(list1), b = numSplitsInList(scratch);
    const uint32_t dim = std::max(a, b);
    if (dim == 0) return 0;
    if (size_t(dim) * dim > work->cost.size()) work->cost.resize(size_t(dim) * dim);
    if (dim > work->colOfRow.size()) {
        work->colOfRow.resize(dim);
        work->rowOfCol.resize(dim);
    }
    work->dim = dim;
    const uint32_t w = wordsFor(n);
    const uint32_t t = n;
    // Rows of the cost matrix are the first tree's splits, columns the second's.
    std::vector<int32_t*> rows(dim);
    for (uint32_t j = 0; j < dim; j++)
        rows[j] = work->cost.data() + size_t(j) * dim;
    for (uint32_t j = 0; j < a; j++) {
        const uint64_t* x = getSplitFromList(list1, j);
        for (uint32_t k = 0; k < b; k++) {
            // A split and its complement name the same bipartition, so the smaller count is the
            // cost. With 6 taxa, {1,2} and {3,4,5} differ in 5 places, yet moving taxon 0 alone
            // turns one bipartition into the other: min(5, 6 - 5) = 1.
            const uint32_t h = popcountXor(x, getSplitFromList(scratch, k), w);
            rows[j][k] = int32_t(std::min(h, t - h));
        }
        // Unmatched split: moved taxa are those of its smaller side.
        const uint32_t size = popcount(x, w);
        for (uint32_t k = b; k < dim; k++)
            rows[j][k] = int32_t(std::min(size, t - size));
    }
    // At most one of the two padding loops has work, because dim equals a or b. A tree with 3
    // splits against one with 5 gets two extra rows, each holding the smaller-side sizes of the
    // second tree's splits.
    for (uint32_t k = 0; k < b; k++) {
        const uint32_t size = popcount(getSplitFromList(scratch, k), w);
        for (uint32_t j = a; j < dim; j++)
            rows[j][k] = int32_t(std::min(size, t - size));
    }
    return int32_t(lap(dim, rows.data(), work->colOfRow.data(), work->rowOfCol.data(), work));
}

// ---------------------------------------------------------------------------
// ABC distance
// ---------------------------------------------------------------------------

namespace {

// State sets of the splits (characters) at one node: X set for {1}, Y set
// for {1} and {0,1}; {0} has neither.
struct PtnRows {
    uint32_t words;
    // A bit set in x is set in y as well; getPtnSet relies on this and keeps it.
    std::vector<uint64_t> x, y; // node record index * words
    uint64_t* X(uint32_t node) { return x.data() + size_t(node) * words; }
    uint64_t* Y(uint32_t node) { return y.data() + size_t(node) * words; }
};

uint32_t recordIndex(const Tree* tree, const TreeNode* v) {
    return uint32_t(v - tree->nodes);
}

// Fitch steps at node v from its children; v's state sets are set.
uint32_t getPtnSet(const Tree* tree, TreeNode* v, PtnRows& rows, uint32_t nchar) {
    const uint32_t w = rows.words;
    uint64_t* X = rows.X(recordIndex(tree, v));
    uint64_t* Y = rows.Y(recordIndex(tree, v));
    TreeNode* a = v->firstChild;
    TreeNode* b = a->nextSib;
    uint32_t steps = 0;
    if (b == nullptr) {
        std::copy_n(rows.X(recordIndex(tree, a)), w, X);
        std::copy_n(rows.Y(recordIndex(tree, a)), w, Y);
        return 0;
    }
    if (b->nextSib == nullptr) {
        const uint64_t* Xa = rows.X(recordIndex(tree, a));
        const uint64_t* Ya = rows.Y(recordIndex(tree, a));
        const uint64_t* Xb = rows.X(recordIndex(tree, b));
        const uint64_t* Yb = rows.Y(recordIndex(tree, b));
        // L marks characters where both children allow state 1, M those where at least one is {1}.
        // {1} with {0} gives M without L: one step and the set {0,1}. {0,1} with {0} gives
        // neither, so the node is {0} without a step. Each pass handles 64 characters.
        for (uint32_t k = 0; k < w; k++) {
            const uint64_t L = Ya[k] & Yb[k];
            const uint64_t M = Xa[k] | Xb[k];
            X[k] = L & M;
            Y[k] = M | L;
            steps += uint32_t(__builtin_popcountll(M & ~L));
        }
        return steps;
    }
    // A polytomy: characters on which every child agrees keep the common
    // set; others follow the majority ({1} +2, {0,1} 0, {0} -2).
    for (uint32_t i = 0; i < nchar; i++) {
        const uint32_t k = i / 64;
        const uint64_t bit = uint64_t(1) << (i % 64);
        int score = 0;
        bool agree = true;
        int firstState = -1;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const bool cx = (rows.X(recordIndex(tree, c))[k] & bit) != 0;
            const bool cy = (rows.Y(recordIndex(tree, c))[k] & bit) != 0;
            const int state = cx ? 2 : cy ? 1 : 0;
            score += cx ? 2 : cy ? 0 : -2;
            if (firstState < 0)
                firstState = state;
            else if (state != firstState)
                agree = false;
        }
        // Children {1}, {1} and {0} score 2 + 2 - 2 = 2, so the node becomes {1}. The loop ends at
        // nchar, which leaves the padding bits of the last word clear.
        const int state = agree ? firstState : score > 0 ? 2 : score == 0 ? 1 : 0;
        X[k] = state == 2 ? X[k] | bit : X[k] & ~bit;
        Y[k] = state >= 1 ? Y[k] | bit : Y[k] & ~bit;
    }
    // A child costs a step when its set excludes the node's state. Using X in both factors reads a
    // {0,1} node as state 0; after a tie as many children are {1} as {0}, so either reading costs
    // the same. Children {1}, {0} and {0,1} cost one step.
    for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
        const uint64_t* Xc = rows.X(recordIndex(tree, c));
        const uint64_t* Yc = rows.Y(recordIndex(tree, c));
        for (uint32_t k = 0; k < w; k++)
            steps += uint32_t(__builtin_popcountll((Xc[k] ^ X[k]) & (Yc[k] ^ X[k])));
    }
    return steps;
}

} // namespace

// Reads each split as a two-state character, 1 inside and 0 outside, and counts the changes the
// tree needs beyond one per split. The splits must use the same taxon numbers as the tree's tips.
uint32_t abcDistOneWay(Tree* tree, const SplitsList* splits, uint32_t n) {
    const uint32_t nchar = numSplitsInList(splits);
    if (nchar == 0) return 0;
    checkTraversalSeq(tree);
    PtnRows rows;
    rows.words = (nchar + 63) / 64;
    const uint32_t records = tree->capacityNodes;
    // Rows are addressed by a node's offset from tree->nodes, tips included, so there has to be
    // one for each record the tree can hold, not just for the nodes in use.
    rows.x.assign(size_t(records) * rows.words, 0);
    rows.y.assign(size_t(records) * rows.words, 0);
    // Taxon rows: state 1 for the taxa inside each split.
    for (uint32_t i = 0; i < nchar; i++) {
        const uint64_t* s = getSplitFromList(splits, i);
        for (uint32_t t = 0; t < n; t++)
            if (testBit(s, t)) {
                const uint32_t r = recordIndex(tree, tree->tips + t);
                rows.X(r)[i / 64] |= uint64_t(1) << (i % 64);
                rows.Y(r)[i / 64] |= uint64_t(1) << (i % 64);
            }
    }
    TreeNode* top = tree->root;
    const bool topIsTip = top->firstChild != nullptr && top->firstChild->nextSib == nullptr;
    TreeNode* child = topIsTip ? top->firstChild : top;
    uint32_t steps = 0;
    // Walking the sequence backwards reaches children before their parent, which getPtnSet needs
    // because it reads finished child rows. The top is handled separately below.
    for (TreeNode* v = tree->seqTail; v != nullptr && v != top; v = v->prev)
        if (v->firstChild != nullptr) steps += getPtnSet(tree, v, rows, nchar);
    if (!topIsTip) steps += getPtnSet(tree, top, rows, nchar);
    // The top against its only child: the top of a rooted tree lies outside
    // every cluster (state 0); an unrooted tree's top is a taxon.
    const uint32_t w = rows.words;
    std::vector<uint64_t> zero(w, 0);
    const uint64_t* Xt = topIsTip ? rows.X(recordIndex(tree, top)) : zero.data();
    const uint64_t* Yt = topIsTip ? rows.Y(recordIndex(tree, top)) : zero.data();
    const uint64_t* Xc = rows.X(recordIndex(tree, child));
    const uint64_t* Yc = rows.Y(recordIndex(tree, child));
    for (uint32_t k = 0; k < w; k++)
        steps += uint32_t(__builtin_popcountll((Xt[k] | Xc[k]) & ~(Yt[k] & Yc[k])));
    // Split {A,B} on the rooted tree ((A,C),(B,D)) needs one step in each pair and none at the
    // top, so it adds 2 - 1 = 1. A split the tree holds needs one step and adds 0. The subtraction
    // cannot wrap while each split costs at least one step.
    return steps - nchar;
}

uint32_t abcDist(Tree* tree1, const SplitsList* splits1, Tree* tree2, const SplitsList* splits2, uint32_t n) {
    return abcDistOneWay(tree1, splits2, n) + abcDistOneWay(tree2, splits1, n);
}

// ---------------------------------------------------------------------------
// Kuhner-Felsenstein distance
// ---------------------------------------------------------------------------

namespace {

struct KFNode {
    int32_t lo, hi, count;
    bool shared; // its split is on the other tree too
};

} // namespace

// Returns the sum of the squared or absolute length differences, with no square root taken. A
// given work array needs 2n entries; with null a local one serves. Both trees must hold the same
// taxa, numbered below n. b may be rerooted here, so a caller that keeps it must not count on its
// earlier top.
double calcOneKFDistance(int32_t* work, Tree* a, Tree* b, bool absolute) {
    const uint32_t n = a->nTips;
    std::vector<int32_t> own;
    if (work == nullptr) {
        own.assign(size_t(2) * n, 0);
        work = own.data();
    }
    int32_t* posOfTaxon = work;
    int32_t* taxonAt = work + n;
    // Unrooted trees are compared hanging from the same tip.
    if (!(a->flags & TREE_ROOTED) && !(b->flags & TREE_ROOTED) && a->root->number != b->root->number &&
        a->root->number >= 0) {
        // Without a common top tip, one bipartition could appear as complementary clusters in the
        // two trees and go unmatched. Rerooting alters the links, so the sequence is rebuilt.
        rerootTree(b, b->tips + a->root->number, 1);
        setTraversalSeq(b);
    }
    checkTraversalSeq(a);
    checkTraversalSeq(b);
    std::vector<KFNode> na(a->capacityNodes), nb(b->capacityNodes);
    auto idx = [](const Tree* t, const TreeNode* v) { return size_t(v - t->nodes); };
    auto topOf = [](Tree* t) {
        TreeNode* r = t->root;
        return r->firstChild != nullptr && r->firstChild->nextSib == nullptr ? r : nullptr;
    };
    double sum = 0;
    auto term = [absolute](double l) { return absolute ? std::fabs(l) : l * l; };
    int32_t next = 0;
    TreeNode* topA = topOf(a);
    for (TreeNode* v = a->seqTail; v != nullptr; v = v->prev) {
        if (v == topA) continue;
        KFNode& k = na[idx(a, v)];
        if (v->firstChild == nullptr) {
            posOfTaxon[v->number] = next;
            taxonAt[next] = v->number;
            k = {next, next, 1, false};
            next++;
        } else {
            k = {INT32_MAX, -1, 0, false};
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                const KFNode& kc = na[idx(a, c)];
                k.lo = std::min(k.lo, kc.lo);
                k.hi = std::max(k.hi, kc.hi);
                k.count += kc.count;
            }
        }
    }
    // The top tip of an unrooted tree takes the last position.
    if (topA != nullptr && topA->number >= 0) {
        posOfTaxon[topA->number] = next;
        taxonAt[next] = topA->number;
        na[idx(a, topA)] = {next, next, 1, false};
        next++;
    }
    TreeNode* topB = topOf(b);
    for (TreeNode* v = b->seqTail; v != nullptr; v = v->prev) {
        if (v == topB) continue;
        KFNode& k = nb[idx(b, v)];
        if (v->firstChild == nullptr) {
            // B's tips take the positions A gave them, so a cluster of B may have gaps. One with
            // positions 2 and 4 has lo 2, hi 4 and count 2, and the count tells it apart from A's
            // cluster 2 to 4, whose count is 3.
            const int32_t p = posOfTaxon[v->number];
            k = {p, p, 1, false};
        } else {
            k = {INT32_MAX, -1, 0, false};
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                const KFNode& kc = nb[idx(b, c)];
                k.lo = std::min(k.lo, kc.lo);
                k.hi = std::max(k.hi, kc.hi);
                k.count += kc.count;
            }
        }
    }
    // Shared splits: A's clusters are intervals of its tip order.  Climb
    // from the tips of each position in both trees.  A shared split adds the
    // difference of its two lengths (so that equal lengths add exactly 0),
    // every other branch its own length.
    for (int32_t i = 0; i < next; i++) {
        const int32_t taxon = taxonAt[i];
        TreeNode* va = a->tips + taxon;
        TreeNode* vb = b->tips + taxon;
        if (va == topA) continue;
        // A cluster is examined from its lowest position alone. Once lo falls below i the climb
        // ends, since further ancestors reach at least as low. This keeps a shared split from
        // being added twice.
        while (va != nullptr && vb != nullptr && va->anc != nullptr && vb->anc != nullptr &&
               na[idx(a, va)].lo == i && nb[idx(b, vb)].lo == i && va != topA && vb != topB) {
            KFNode& ka = na[idx(a, va)];
            KFNode& kb = nb[idx(b, vb)];
            if (kb.count < ka.count) {
                vb = vb->anc;
                continue;
            }
            // lo already agrees here, and A's cluster fills its interval, so equal hi and count
            // mean the same taxa. Lengths 0.3 and 0.1 then add 0.04 when squared or 0.2 when
            // absolute.
            if (kb.count == ka.count && kb.hi == ka.hi) {
                ka.shared = kb.shared = true;
                sum += absolute ? std::fabs(std::fabs(va->brlen) - std::fabs(vb->brlen))
                                : (va->brlen - vb->brlen) * (va->brlen - vb->brlen);
            }
            va = va->anc;
        }
    }
    for (TreeNode* v = a->seqTail; v != nullptr; v = v->prev)
        if (v != topA && v->anc != nullptr && !na[idx(a, v)].shared) sum += term(v->brlen);
    for (TreeNode* v = b->seqTail; v != nullptr; v = v->prev)
        if (v != topB && v->anc != nullptr && !nb[idx(b, v)].shared) sum += term(v->brlen);
    return sum;
}

// Compares each tree with the reference, or each pair with i above j. Returns 0 when done, 1 when
// a tree cannot be made or loaded, and otherwise the code with which finishOneTreeDistance ended
// the run.
int calcKuhnerFelsensteinDistances(TreeDistInfo* tdi) {
    const uint32_t n = tdi->n;
    std::vector<int32_t> work(size_t(2) * n);
    Tree* a = createTreeN(n, tdi->data->ntax, 0);
    Tree* b = createTreeN(n, tdi->data->ntax, 0);
    int result = a == nullptr || b == nullptr ? 1 : 0;
    tdi->realValued = true;
    tdi->useFreqDist = true;
    tdi->maxDist = 0;
    const uint32_t count = uint32_t(tdi->trees.size());
    if (result == 0 && tdi->refTree != 0) {
        for (uint32_t j = 0; j < count && result == 0; j++) {
            if (j == tdi->refPos) continue;
            if (getTreeForContinuousDist(tdi->refTree, a, false, true) != 0 ||
                getTreeForContinuousDist(tdi->trees[j], b, false, true) != 0) {
                result = 1;
                break;
            }
            result =
                finishOneTreeDistance(tdi, calcOneKFDistance(work.data(), a, b, false), 0, 0, -1, j, true);
        }
    } else if (result == 0) {
        for (uint32_t i = 0; i < count && result == 0; i++) {
            if (getTreeForContinuousDist(tdi->trees[i], a, false, true) != 0) {
                result = 1;
                break;
            }
            for (uint32_t j = 0; j < i && result == 0; j++) {
                // The check for missing taxa can be left out for j above 0, because the outer loop
                // loaded that tree with the check on in an earlier round.
                if (getTreeForContinuousDist(tdi->trees[j], b, false, j == 0) != 0) {
                    result = 1;
                    break;
                }
                // B may be rerooted to A's top; A stays as loaded.
                result = finishOneTreeDistance(tdi, calcOneKFDistance(work.data(), a, b, false), 0, 0,
                                               int32_t(i), j, true);
            }
        }
    }
    destroyTree(a, 0);
    destroyTree(b, 0);
    return result;
}
