// The puzzling steps: each step adds the taxa in a random order, each on
// the branch where the quartets (or rooted triples) that contain it disagree
// least with the tree so far, and stores the finished tree in the step-tree
// buffer, counting repeats as weight.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "src/common/quartets/puzzle.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/bit_vector.h"
#include "zek/base/time_info.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

// ---- the table and the codes ----------------------------------------------------

QuartetTable::QuartetTable(uint32_t n, bool triples) : rowStart_(n + 1, 0), rowLen_(n + 1, 0) {
    uint64_t at = 0;
    for (uint32_t b = 1; b < n; ++b) {
        const uint64_t above = n - 1 - b; // taxa above b
        rowLen_[b] = triples ? above : above * (above - (above > 0 ? 1 : 0)) / 2;
        rowStart_[b] = at;
        at += uint64_t(b) * rowLen_[b];
    }
    total_ = at;
}

uint64_t QuartetTable::countFor(uint32_t n, bool triples) {
    const uint64_t m = n;
    if (triples) return n < 3 ? 0 : m * (m - 1) * (m - 2) / 6;
    return n < 4 ? 0 : m * (m - 1) * (m - 2) / 6 * (m - 3) / 4;
}

uint8_t codeFromScores(const double score[3]) {
    const double best = std::min({score[0], score[1], score[2]});
    uint8_t code = 0;
    for (int i = 0; i < 3; ++i)
        if (score[i] == best) code |= uint8_t(1u << i);
    return code;
}

uint8_t codeFromNegLnL(const double negLnL[3]) {
    // lnL_j - lnL_i = negLnL_i - negLnL_j.
    double w[3];
    for (int i = 0; i < 3; ++i) {
        double sum = 0;
        bool tiny = false;
        for (int j = 0; j < 3; ++j) {
            const double d = negLnL[i] - negLnL[j];
            if (d > 200.0) tiny = true;
            sum += std::exp(d);
        }
        w[i] = tiny ? 0.0 : 1.0 / sum;
    }
    // The seven points in sixths, in the order that settles ties.
    static const int kPoint[7][3] = {{6, 0, 0}, {0, 6, 0}, {3, 3, 0}, {0, 0, 6},
                                     {3, 0, 3}, {0, 3, 3}, {2, 2, 2}};
    static const uint8_t kCode[7] = {1, 2, 3, 4, 5, 6, 7};
    int best = 0;
    double bestDist = 0;
    for (int k = 0; k < 7; ++k) {
        double d = 0;
        for (int i = 0; i < 3; ++i) {
            const double e = w[i] - kPoint[k][i] / 6.0;
            d += e * e;
        }
        if (k == 0 || d < bestDist) {
            best = k;
            bestDist = d;
        }
    }
    return kCode[best];
}

int topologyFromCode(uint8_t code, RNGState* rng) {
    switch (code) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    case 3:
        return randomBool(rng) ? 1 : 2;
    case 5:
        return randomBool(rng) ? 1 : 3;
    case 6:
        return randomBool(rng) ? 2 : 3;
    default:
        return int(randomInteger(rng, 3)) + 1;
    }
}

// ---- the starting trees ---------------------------------------------------------

namespace {

void link(TreeNode* parent, TreeNode* first, TreeNode* second) {
    parent->firstChild = first;
    first->nextSib = second;
    first->anc = second->anc = parent;
    second->nextSib = nullptr;
}

void linkTop(Tree* tree, TreeNode* root, TreeNode* n1, bool rooted) {
    root->firstChild = n1;
    n1->anc = root;
    n1->nextSib = nullptr;
    tree->root = root;
    tree->lastRearrNode = nullptr;
    tree->flags |= TREE_BINARY;
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    setTraversalSeq(tree);
}

} // namespace

void makeQuartetTree(Tree* tree, uint32_t n, uint32_t a, uint32_t x2, uint32_t x3, uint32_t x4) {
    initNodes(tree, n);
    TreeNode* n1 = tree->tips + n;
    TreeNode* n2 = tree->tips + n + 1;
    link(n2, tree->tips + x3, tree->tips + x4);
    link(n1, n2, tree->tips + x2);
    linkTop(tree, tree->tips + a, n1, false);
}

void makeTripleTree(Tree* tree, uint32_t n, uint32_t o, uint32_t y, uint32_t z) {
    initNodes(tree, n);
    TreeNode* n1 = tree->tips + n;
    TreeNode* n2 = tree->tips + n + 1;
    link(n2, tree->tips + y, tree->tips + z);
    link(n1, n2, tree->tips + o);
    linkTop(tree, tree->nodes, n1, true);
}

// ---- the steps ------------------------------------------------------------------

namespace {

// Stands for the ancestor of a rooted analysis among the members of a triple.
constexpr uint32_t kAncestor = UINT32_MAX;

struct Stepper {
    PuzzleRun* run;
    Tree* tree;
    uint32_t n;
    QuartetTable layout;
    std::vector<uint32_t> order;
    std::vector<uint32_t> placed;  // placed taxa in increasing order
    std::vector<TreeNode*> mrca;   // n x n, placed taxa other than the root tip
    std::vector<uint32_t> rows;    // Strimmer: n counters per node record
    std::vector<int64_t> allEdges; // full: per node record
    std::vector<int64_t> exempt;   // full: per node record
    std::vector<TreeNode*> ties;   // branches of the smallest penalty
    TreeNode* spare;
    uint32_t rootTaxon = kAncestor; // quartets: the root tip's taxon
    int32_t nextInternal = 0;       // record offset (from tips) of the next internal node

    explicit Stepper(PuzzleRun* r)
        : run(r), tree(r->tree), n(r->n), layout(r->n, r->triples), order(r->n), mrca(size_t(r->n) * r->n),
          allEdges(r->tree->capacityNodes), exempt(r->tree->capacityNodes) {
        if (!r->fullPenalties) rows.assign(size_t(r->tree->capacityNodes) * r->n, 0);
        spare = tree->nodes + 2 * n;
    }

    size_t rec(const TreeNode* v) const { return size_t(v - tree->nodes); }
    TreeNode*& ancestorOf(uint32_t s, uint32_t t) { return mrca[size_t(s) * n + t]; }
    uint32_t* row(const TreeNode* v) { return rows.data() + rec(v) * n; }
    bool outsideTree(uint32_t t) const { return t == kAncestor || t == rootTaxon; }

    int readQuartet(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return topologyFromCode(run->codes[layout.index(a, b, c, d)], &run->rng);
    }
    int readTriple(uint32_t a, uint32_t b, uint32_t c) {
        return topologyFromCode(run->codes[layout.index(a, b, c)], &run->rng);
    }

    void startingTree() {
        if (run->triples) {
            uint32_t s[3] = {order[0], order[1], order[2]};
            std::sort(s, s + 3);
            const int t = readTriple(s[0], s[1], s[2]);
            const uint32_t o = s[t - 1];
            uint32_t y = t == 1 ? s[1] : s[0], z = t == 3 ? s[1] : s[2];
            makeTripleTree(tree, n, o, y, z);
            ancestorOf(y, z) = ancestorOf(z, y) = tree->tips + n + 1;
            for (uint32_t u : {y, z})
                ancestorOf(o, u) = ancestorOf(u, o) = tree->tips + n;
            placed.assign(s, s + 3);
            rootTaxon = kAncestor;
        } else {
            uint32_t s[4] = {order[0], order[1], order[2], order[3]};
            std::sort(s, s + 4);
            const int t = readQuartet(s[0], s[1], s[2], s[3]);
            const uint32_t x2 = s[t], x3 = t == 1 ? s[2] : s[1], x4 = t == 3 ? s[2] : s[3];
            makeQuartetTree(tree, n, s[0], x2, x3, x4);
            ancestorOf(x3, x4) = ancestorOf(x4, x3) = tree->tips + n + 1;
            for (uint32_t u : {x3, x4})
                ancestorOf(x2, u) = ancestorOf(u, x2) = tree->tips + n;
            placed.assign(s, s + 4);
            rootTaxon = s[0];
        }
        makeAllLeafSets(tree);
        nextInternal = int32_t(n) + 2;
    }

    bool below(uint32_t taxon, const TreeNode* v) const {
        if (taxon == kAncestor) return false;
        if (v == spare) return true;
        if (taxon == rootTaxon) return false;
        return testBit(v->leafSet, taxon);
    }

    // One quartet of x: x's partner p and the other pair (b, c).
    void count(uint32_t p, uint32_t b, uint32_t c) {
        TreeNode* m = outsideTree(b) || outsideTree(c) ? spare : ancestorOf(b, c);
        if (!run->fullPenalties) {
            uint32_t* r = row(m);
            if (b != kAncestor) ++r[b];
            if (c != kAncestor) ++r[c];
            return;
        }
        if (!below(p, m)) {
            ++allEdges[rec(m)];
            return;
        }
        TreeNode* v;
        if (outsideTree(b)) {
            v = ancestorOf(p, c);
        } else if (outsideTree(c)) {
            v = ancestorOf(p, b);
        } else {
            TreeNode* pb = ancestorOf(p, b);
            v = testBit(pb->leafSet, c) ? ancestorOf(p, c) : pb;
        }
        ++allEdges[rec(spare)];
        TreeNode* w = tree->tips + p;
        while (w->anc != v)
            w = w->anc;
        ++exempt[rec(w)];
    }

    void countQuartets(uint32_t x) {
        const size_t k = placed.size();
        for (size_t i = 0; i < k; ++i)
            for (size_t j = i + 1; j < k; ++j)
                for (size_t l = j + 1; l < k; ++l) {
                    uint32_t s[4] = {placed[i], placed[j], placed[l], x};
                    // x into place: the three placed taxa are in order.
                    for (int q = 3; q > 0 && s[q] < s[q - 1]; --q)
                        std::swap(s[q], s[q - 1]);
                    const int t = readQuartet(s[0], s[1], s[2], s[3]);
                    // Pairs of topology t: (s0, s_t) and the other two.
                    uint32_t first[2] = {s[0], s[t]}, other[2];
                    for (int q = 1, o = 0; q < 4; ++q)
                        if (q != t) other[o++] = s[q];
                    if (first[0] == x || first[1] == x)
                        count(first[0] == x ? first[1] : first[0], other[0], other[1]);
                    else
                        count(other[0] == x ? other[1] : other[0], first[0], first[1]);
                }
    }

    void countTriples(uint32_t x) {
        const size_t k = placed.size();
        for (size_t i = 0; i < k; ++i)
            for (size_t j = i + 1; j < k; ++j) {
                const uint32_t y = placed[i], z = placed[j];
                uint32_t s[3] = {y, z, x};
                for (int q = 2; q > 0 && s[q] < s[q - 1]; --q)
                    std::swap(s[q], s[q - 1]);
                const uint32_t o = s[readTriple(s[0], s[1], s[2]) - 1];
                if (o == x)
                    count(kAncestor, y, z);
                else if (o == y)
                    count(z, y, kAncestor);
                else
                    count(y, z, kAncestor);
            }
    }

    // Branch penalties in preorder from the first fork; the chosen branch.
    TreeNode* bestBranch() {
        int64_t best = INT64_MAX;
        ties.clear();
        for (TreeNode* u = getFirstFork(tree); u != nullptr; u = u->next) {
            TreeNode* a = u->anc == tree->root ? spare : u->anc;
            int64_t pen;
            if (run->fullPenalties) {
                allEdges[rec(u)] += allEdges[rec(a)];
                exempt[rec(u)] += exempt[rec(a)];
                pen = allEdges[rec(a)] - exempt[rec(u)];
            } else if (u->firstChild == nullptr) {
                pen = row(a)[u->number];
            } else {
                const uint32_t* ra = row(a);
                uint32_t* ru = row(u);
                pen = 0;
                for (uint32_t t : placed)
                    if (testBit(u->leafSet, t)) {
                        pen += ra[t];
                        ru[t] += ra[t];
                    }
            }
            if (pen < best) {
                best = pen;
                ties.clear();
            }
            if (pen == best) ties.push_back(u);
        }
        if (ties.size() == 1) return ties[0];
        return ties[randomInteger(&run->rng, uint32_t(ties.size()))];
    }

    void clearCounts() {
        auto clearNode = [&](TreeNode* v) {
            const size_t r = rec(v);
            allEdges[r] = exempt[r] = 0;
            if (!run->fullPenalties && v->firstChild != nullptr) std::fill_n(row(v), n, 0u);
        };
        for (TreeNode* u = getFirstFork(tree); u != nullptr; u = u->next)
            clearNode(u);
        clearNode(spare);
        if (!run->fullPenalties) std::fill_n(row(spare), n, 0u);
    }

    void attach(uint32_t x, TreeNode* target) {
        TreeNode* tip = tree->tips + x;
        TreeNode* w = tree->tips + nextInternal++;
        binConnectLeaf(tip, target, w);
        copyBitVec(target->leafSet, w->leafSet, tree->bitVecWords);
        for (TreeNode* v = w; v != nullptr && v != tree->root; v = v->anc)
            setBit(v->leafSet, x);
        for (uint32_t t : placed) {
            if (t == rootTaxon) continue;
            TreeNode* v = tree->tips[t].anc;
            while (!testBit(v->leafSet, x))
                v = v->anc;
            ancestorOf(x, t) = ancestorOf(t, x) = v;
        }
        placed.insert(std::lower_bound(placed.begin(), placed.end(), x), x);
    }

    void oneStep() {
        randIntegerPerm(&run->rng, order.data(), n);
        std::fill(mrca.begin(), mrca.end(), nullptr);
        startingTree();
        for (uint32_t k = uint32_t(placed.size()); k < n; ++k) {
            const uint32_t x = order[k];
            clearCounts();
            if (run->triples)
                countTriples(x);
            else
                countQuartets(x);
            attach(x, bestBranch());
        }
        if (!run->triples && tree->root != tree->tips) rerootTree(tree, tree->tips, 1);
        tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID);
    }

    // Stores the step's tree: a new topology with weight 1, a repeat adds 1
    // to the weight of the one it matches.  0, or 1 when the buffer could
    // not take it.
    int store() {
        TreeBuf* tb = run->stepTrees;
        if (numTreesInBuffer(tb) >= getTreeBufferCapacity(tb) &&
            setTreeBufferCapacity(tb, getTreeBufferCapacity(tb) + 100) != 0)
            return 1;
        const int r = putTree(tree, tb, 1);
        if (r < 0) return 1;
        if (r == 0)
            incrementTreeWt(tb, uint32_t(getMatchingTree(tb) - 1), 1.0);
        else if (storeTreeWt(tb, 1.0, uint32_t(r - 1)) != 0)
            return 1;
        return 0;
    }
};

void statusLine(time_t start, uint32_t done, int32_t total) {
    myprintf("%11s", timeDiffToSecsStr(time(nullptr), start));
    myprintf("  Number of puzzling steps completed = %u (%.1f%%)\n", done, 100.0 * done / total);
}

} // namespace

int puzzleTree(PuzzleRun* run) {
    Stepper st(run);
    const time_t start = time(nullptr);
    bool printed = false;
    run->stepsDone = 0;
    for (int32_t s = 1; s <= run->nPuzzles; ++s) {
        st.oneStep();
        run->stepsDone = uint32_t(s);
        if (st.store() != 0) {
            run->stepsDone = uint32_t(s - 1);
            return 1;
        }
        if (run->progress != nullptr) incrementProgressValue(run->progress);
        if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
        if (run->dstatus > 0 && dStatusDue()) {
            clearDStatusDue();
            statusLine(start, uint32_t(s), run->nPuzzles);
            printed = true;
        }
    }
    if (run->dstatus > 0 && printed) statusLine(start, run->stepsDone, run->nPuzzles);
    return 0;
}
