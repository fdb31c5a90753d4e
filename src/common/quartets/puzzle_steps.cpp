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

// The topology of a one-bit code (0: several bits, a draw decides).
constexpr int8_t kOneBitTopology[8] = {0, 1, 2, 0, 3, 0, 0, 0};
// For x at place px (0-3) among the sorted members of its quartet with the
// placed taxa p0 < p1 < p2, and topology t (s0 paired with s_t), the placed
// taxon x is paired with: 0 p0, 1 p1, 2 p2.
constexpr uint8_t kPartner[4][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}, {2, 1, 0}};

struct Stepper {
    PuzzleRun* run;
    Tree* tree;
    uint32_t n;
    QuartetTable layout;
    const uint8_t* codes;
    std::vector<uint32_t> order;
    std::vector<uint32_t> placed; // placed taxa in increasing order
    std::vector<TreeNode*> mrca;  // n x n, placed taxa other than the root tip
    // Strimmer: the number of quartets xp|bc of the taxon x being added, per
    // pair (b, c) of placed taxa, by their places in `placed` (smaller
    // place first); per taxon, those counts summed over its pairs (pairs
    // with the root tip or the ancestor included); per node record, the
    // counts of the pairs whose common ancestor it is.
    std::vector<uint32_t> pairs;
    std::vector<int64_t> perTaxon;
    std::vector<int64_t> atNode;
    std::vector<int64_t> below;    // Strimmer: per node record, perTaxon summed over its tips
    std::vector<int64_t> within;   // Strimmer: per node record, atNode summed over its subtree
    std::vector<TreeNode*> nodes;  // the tree from the first fork in preorder
    std::vector<int64_t> allEdges; // full: per node record
    std::vector<int64_t> exempt;   // full: per node record
    std::vector<TreeNode*> ties;   // branches of the smallest penalty
    TreeNode* spare;
    uint32_t rootTaxon = kAncestor; // quartets: the root tip's taxon
    int32_t nextInternal = 0;       // record offset (from tips) of the next internal node

    explicit Stepper(PuzzleRun* r)
        : run(r), tree(r->tree), n(r->n), layout(r->n, r->triples), codes(r->codes), order(r->n),
          mrca(size_t(r->n) * r->n), allEdges(r->tree->capacityNodes), exempt(r->tree->capacityNodes) {
        if (!r->fullPenalties) {
            pairs.assign(size_t(n) * n, 0);
            perTaxon.assign(n, 0);
            atNode.assign(r->tree->capacityNodes, 0);
            below.assign(r->tree->capacityNodes, 0);
            within.assign(r->tree->capacityNodes, 0);
        }
        spare = tree->nodes + 2 * n;
    }

    size_t rec(const TreeNode* v) const { return size_t(v - tree->nodes); }
    TreeNode*& ancestorOf(uint32_t s, uint32_t t) { return mrca[size_t(s) * n + t]; }
    bool outsideTree(uint32_t t) const { return t == kAncestor || t == rootTaxon; }

    int topology(uint64_t at) {
        const uint8_t code = codes[at];
        const int t = code < 8 ? kOneBitTopology[code] : 0;
        return t != 0 ? t : topologyFromCode(code, &run->rng);
    }
    int readQuartet(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        return topology(layout.index(a, b, c, d));
    }
    int readTriple(uint32_t a, uint32_t b, uint32_t c) { return topology(layout.index(a, b, c)); }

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

    bool isBelow(uint32_t taxon, const TreeNode* v) const {
        if (taxon == kAncestor) return false;
        if (v == spare) return true;
        if (taxon == rootTaxon) return false;
        return testBit(v->leafSet, taxon);
    }

    // Full penalties, one quartet of x: x's partner p and the other pair (b, c).
    void countFull(uint32_t p, uint32_t b, uint32_t c) {
        TreeNode* m = outsideTree(b) || outsideTree(c) ? spare : ancestorOf(b, c);
        if (!isBelow(p, m)) {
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

    // Visits every quartet of x with three placed taxa, at places i < j < l
    // of `placed`, in that order (the draws of codes with several bits come
    // in it): visit(i, j, l, partner), partner 0, 1 or 2 for the placed taxon
    // at i, j or l paired with x.  Inside a run of l the first two members
    // of the sorted quartet stay, so the row of its code is found once.
    template <typename Visit> void forEachQuartet(uint32_t x, Visit&& visit) {
        const uint32_t* p = placed.data();
        const uint32_t k = uint32_t(placed.size());
        const uint32_t xi = uint32_t(std::lower_bound(placed.begin(), placed.end(), x) - placed.begin());
        for (uint32_t i = 0; i < k; ++i)
            for (uint32_t j = i + 1; j < k; ++j) {
                const uint32_t pi = p[i], pj = p[j];
                if (j < xi) {
                    // p_i < p_j < x: x last while p_l < x, third after.
                    const uint64_t row = layout.rowOf(pi, pj);
                    uint32_t l = j + 1;
                    for (; l < xi; ++l)
                        visit(i, j, l, kPartner[3][topology(row + QuartetTable::inRow(pj, p[l], x)) - 1]);
                    for (; l < k; ++l)
                        visit(i, j, l, kPartner[2][topology(row + QuartetTable::inRow(pj, x, p[l])) - 1]);
                } else if (i < xi) {
                    const uint64_t row = layout.rowOf(pi, x);
                    for (uint32_t l = j + 1; l < k; ++l)
                        visit(i, j, l, kPartner[1][topology(row + QuartetTable::inRow(x, pj, p[l])) - 1]);
                } else {
                    const uint64_t row = layout.rowOf(x, pi);
                    for (uint32_t l = j + 1; l < k; ++l)
                        visit(i, j, l, kPartner[0][topology(row + QuartetTable::inRow(pi, pj, p[l])) - 1]);
                }
            }
    }

    void countQuartets(uint32_t x) {
        if (run->fullPenalties) {
            const uint32_t* p = placed.data();
            forEachQuartet(x, [&](uint32_t i, uint32_t j, uint32_t l, uint8_t partner) {
                if (partner == 0)
                    countFull(p[i], p[j], p[l]);
                else if (partner == 1)
                    countFull(p[j], p[i], p[l]);
                else
                    countFull(p[l], p[i], p[j]);
            });
            return;
        }
        // The pair not holding x's partner gets the quartet.
        uint32_t* counts = pairs.data();
        uint32_t ij = 0, lastI = UINT32_MAX, lastJ = UINT32_MAX;
        forEachQuartet(x, [&](uint32_t i, uint32_t j, uint32_t l, uint8_t partner) {
            if (j != lastJ || i != lastI) {
                if (lastI != UINT32_MAX) counts[size_t(lastI) * n + lastJ] += ij;
                ij = 0;
                lastI = i;
                lastJ = j;
            }
            ij += partner == 2;
            counts[size_t(j) * n + l] += partner == 0;
            counts[size_t(i) * n + l] += partner == 1;
        });
        if (lastI != UINT32_MAX) counts[size_t(lastI) * n + lastJ] += ij;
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
                // x with y or z: the other and the ancestor are the pair.
                if (run->fullPenalties) {
                    if (o == x)
                        countFull(kAncestor, y, z);
                    else if (o == y)
                        countFull(z, y, kAncestor);
                    else
                        countFull(y, z, kAncestor);
                } else if (o == x) {
                    ++pairs[i * n + j];
                } else {
                    ++perTaxon[o];
                }
            }
    }

    // Strimmer: the penalty of the branch above u is the number of x's
    // quartets xp|bc with b below u and c not (or the other way round):
    // the pair sums of the taxa below u less twice the counts of the pairs
    // with both members below u.  The pair counts go to their taxa and
    // common ancestors here, and are cleared for the next taxon.
    void settlePairs() {
        const uint32_t k = uint32_t(placed.size());
        for (uint32_t i = 0; i < k; ++i) {
            uint32_t* counts = pairs.data() + size_t(i) * n;
            const uint32_t a = placed[i];
            for (uint32_t j = i + 1; j < k; ++j) {
                const uint32_t v = counts[j];
                if (v == 0) continue;
                counts[j] = 0;
                const uint32_t b = placed[j];
                if (a != rootTaxon) perTaxon[a] += v;
                if (b != rootTaxon) perTaxon[b] += v;
                if (a != rootTaxon && b != rootTaxon) atNode[rec(ancestorOf(a, b))] += v;
            }
        }
    }

    // Branch penalties in preorder from the first fork; the chosen branch.
    TreeNode* bestBranch() {
        nodes.clear();
        for (TreeNode* u = getFirstFork(tree); u != nullptr; u = u->next)
            nodes.push_back(u);
        if (!run->fullPenalties) {
            settlePairs();
            for (TreeNode* u : nodes) {
                const size_t r = rec(u);
                if (u->firstChild == nullptr) {
                    below[r] = perTaxon[u->number];
                    perTaxon[u->number] = 0;
                    within[r] = 0;
                } else {
                    below[r] = 0;
                    within[r] = atNode[r];
                    atNode[r] = 0;
                }
            }
            for (size_t q = nodes.size(); q-- > 1;) {
                const size_t r = rec(nodes[q]), a = rec(nodes[q]->anc);
                below[a] += below[r];
                within[a] += within[r];
            }
        }
        int64_t best = INT64_MAX;
        ties.clear();
        for (TreeNode* u : nodes) {
            int64_t pen;
            if (run->fullPenalties) {
                TreeNode* a = u->anc == tree->root ? spare : u->anc;
                allEdges[rec(u)] += allEdges[rec(a)];
                exempt[rec(u)] += exempt[rec(a)];
                pen = allEdges[rec(a)] - exempt[rec(u)];
            } else {
                pen = below[rec(u)] - 2 * within[rec(u)];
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
        if (!run->fullPenalties) return; // the Strimmer counts are cleared as they are read
        for (TreeNode* u = getFirstFork(tree); u != nullptr; u = u->next)
            allEdges[rec(u)] = exempt[rec(u)] = 0;
        allEdges[rec(spare)] = exempt[rec(spare)] = 0;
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

} // namespace

void endMeterForStatusLines(ProgData* progress) {
    if (progress == nullptr) return;
    // The console meter is written past the output layer, which takes its
    // line for the blank one before it: the line is ended here.
    if (progress->started && !progress->finished) {
        outInfo.lastLineBlank = false;
        forceBlankLine();
    }
    hideProgressWindow(progress);
}

namespace {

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
            if (!printed) endMeterForStatusLines(run->progress);
            statusLine(start, uint32_t(s), run->nPuzzles);
            printed = true;
        }
    }
    if (run->dstatus > 0 && printed) statusLine(start, run->stepsDone, run->nPuzzles);
    return 0;
}
