// WO quartet assembly: taxa are added one at a time to a growing unrooted
// binary tree, each on the edge where it agrees with the largest weight of
// quartets formed with the taxa already placed.  The order is dynamic (the
// taxon whose best edge is most clearly better than its second best) or
// random (a new order in each replicate, keeping the best tree).
//
// Bonus tables: for each internal node z, three rows (first child, second
// child, parent direction) over the candidate taxa; entry (d, x) is the
// weight, over the triples of placed taxa that meet at z, of the resolution
// pairing x with the triple's member in direction d.  They grow by the
// triples of the taxon added last.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "src/common/data/data_utils.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

struct WoTree {
    uint32_t n = 0, W = 0;
    int32_t rootTaxon = -1; // the tip above the first fork
    int32_t firstFork = -1;
    std::vector<int32_t> parent, child0, child1;
    std::vector<uint64_t> leaves; // W words per node
    std::vector<double> bonus;    // 3n per internal node (index node - n)
    std::vector<double> below, above;
    int32_t nextInternal = 0;

    uint64_t* leafSet(int32_t v) { return leaves.data() + size_t(v) * W; }
    double* row(int32_t z, int d) { return bonus.data() + (size_t(z - int32_t(n)) * 3 + size_t(d)) * n; }
    bool isTip(int32_t v) const { return v < int32_t(n); }

    void init(uint32_t taxa) {
        n = taxa;
        W = (n + 63) / 64;
        parent.assign(2 * n, -1);
        child0.assign(2 * n, -1);
        child1.assign(2 * n, -1);
        leaves.assign(size_t(2 * n) * W, 0);
        bonus.assign(size_t(n) * 3 * n, 0.0);
        below.assign(2 * n, 0.0);
        above.assign(2 * n, 0.0);
    }
    void reset(int32_t a, int32_t u, int32_t v) {
        std::fill(parent.begin(), parent.end(), -1);
        std::fill(child0.begin(), child0.end(), -1);
        std::fill(child1.begin(), child1.end(), -1);
        std::fill(leaves.begin(), leaves.end(), 0);
        std::fill(bonus.begin(), bonus.end(), 0.0);
        std::fill(below.begin(), below.end(), 0.0);
        std::fill(above.begin(), above.end(), 0.0);
        for (uint32_t k = 0; k < n; ++k)
            leaves[size_t(k) * W + k / 64] |= uint64_t(1) << (k % 64);
        nextInternal = int32_t(n);
        rootTaxon = a;
        firstFork = nextInternal++;
        parent[firstFork] = a;
        child0[firstFork] = u;
        child1[firstFork] = v;
        parent[u] = parent[v] = firstFork;
        uint64_t* s = leafSet(firstFork);
        for (uint32_t w = 0; w < W; ++w)
            s[w] = leaves[size_t(u) * W + w] | leaves[size_t(v) * W + w];
    }
    // Preorder of the nodes from the first fork.
    void preorder(std::vector<int32_t>* out) const {
        out->clear();
        std::vector<int32_t> stack{firstFork};
        while (!stack.empty()) {
            const int32_t v = stack.back();
            stack.pop_back();
            out->push_back(v);
            if (v >= int32_t(n)) {
                stack.push_back(child1[v]);
                stack.push_back(child0[v]);
            }
        }
    }
    // Joins leaf into the edge above target through a new internal node
    // (children: leaf, target) and updates the leaf sets up the path.
    void connect(int32_t leaf, int32_t target) {
        const int32_t w = nextInternal++;
        const int32_t p = parent[target];
        if (p >= int32_t(n)) {
            if (child0[p] == target)
                child0[p] = w;
            else
                child1[p] = w;
        } else {
            firstFork = w; // target was the first fork
        }
        parent[w] = p;
        child0[w] = leaf;
        child1[w] = target;
        parent[leaf] = parent[target] = w;
        uint64_t* s = leafSet(w);
        for (uint32_t k = 0; k < W; ++k)
            s[k] = leaves[size_t(leaf) * W + k] | leaves[size_t(target) * W + k];
        for (int32_t v = p; v >= int32_t(n); v = parent[v])
            setBitIn(v, uint32_t(leaf));
    }
    void setBitIn(int32_t v, uint32_t t) { leaves[size_t(v) * W + t / 64] |= uint64_t(1) << (t % 64); }
    bool holds(int32_t v, uint32_t t) const { return (leaves[size_t(v) * W + t / 64] >> (t % 64)) & 1; }
};

void listSet(const uint64_t* s, uint32_t W, std::vector<uint32_t>* out) {
    out->clear();
    for (uint32_t w = 0; w < W; ++w)
        for (uint64_t b = s[w]; b != 0; b &= b - 1)
            out->push_back(w * 64 + uint32_t(__builtin_ctzll(b)));
}

// Brings the bonus tables of candidate x up to date with the triples that
// hold a, computes the edge totals and returns the node below the best edge
// (the first in preorder among equals); *bestTotal and *second receive the
// best total and the largest total of the other edges (-1 when none).
int32_t updateEdgeBonuses(WoTree& t, const QwtData* q, uint32_t x, uint32_t a,
                          const std::vector<int32_t>& pre, double* bestTotal, double* second) {
    std::vector<uint32_t> S, O, P, Q;
    std::vector<uint64_t> outside(t.W);
    const uint64_t* all = t.leafSet(t.firstFork);
    for (int32_t z : pre) {
        if (t.isTip(z)) continue;
        const int32_t p = t.child0[z], r = t.child1[z];
        const bool inP = t.holds(p, a), inQ = t.holds(r, a);
        double* row0 = t.row(z, 0);
        double* row1 = t.row(z, 1);
        double* row2 = t.row(z, 2);
        if (inP || inQ) {
            const uint64_t* own = t.leafSet(z);
            for (uint32_t w = 0; w < t.W; ++w)
                outside[w] = all[w] & ~own[w];
            outside[uint32_t(t.rootTaxon) / 64] |= uint64_t(1) << (uint32_t(t.rootTaxon) % 64);
            const int32_t s = inP ? r : p;
            double* rowS = inP ? row1 : row0;
            double* rowA = inP ? row0 : row1;
            listSet(t.leafSet(s), t.W, &S);
            listSet(outside.data(), t.W, &O);
            for (uint32_t u : S)
                for (uint32_t o : O) {
                    rowS[x] += getQuartetWt(q, x, u, o, a);
                    row2[x] += getQuartetWt(q, x, o, u, a);
                    rowA[x] += getQuartetWt(q, x, a, u, o);
                }
        } else {
            listSet(t.leafSet(p), t.W, &P);
            listSet(t.leafSet(r), t.W, &Q);
            for (uint32_t u : P)
                for (uint32_t v : Q) {
                    row0[x] += getQuartetWt(q, x, u, v, a);
                    row1[x] += getQuartetWt(q, x, v, u, a);
                    row2[x] += getQuartetWt(q, x, a, u, v);
                }
        }
    }
    for (auto it = pre.rbegin(); it != pre.rend(); ++it) {
        const int32_t z = *it;
        t.below[z] = t.isTip(z) ? 0.0 : t.below[t.child0[z]] + t.below[t.child1[z]] + t.row(z, 2)[x];
    }
    t.above[t.firstFork] = 0.0;
    for (int32_t z : pre) {
        if (t.isTip(z)) continue;
        const int32_t p = t.child0[z], r = t.child1[z];
        t.above[p] = t.above[z] + t.below[r] + t.row(z, 0)[x];
        t.above[r] = t.above[z] + t.below[p] + t.row(z, 1)[x];
    }
    int32_t best = -1;
    double top = 0.0, next = -1.0;
    for (int32_t z : pre) {
        const double total = t.below[z] + t.above[z];
        if (best < 0 || total > top) {
            if (best >= 0) next = std::max(next, top);
            best = z;
            top = total;
        } else {
            next = std::max(next, total);
        }
    }
    *bestTotal = top;
    *second = next;
    return best;
}

// Equal within the relative tolerance 1e-10 (undefined margins count as equal).
bool marginLarger(double m, double best) {
    if (std::isnan(m) || std::isnan(best)) return false;
    return m - best > 1e-10 * std::max(std::fabs(m), std::fabs(best));
}

AsmTree toAsmTree(const WoTree& t) {
    AsmTree g(t.n);
    for (int32_t v = int32_t(t.n); v < t.nextInternal; ++v)
        g.addNode();
    g.link(t.rootTaxon, t.firstFork);
    for (int32_t v = int32_t(t.n); v < t.nextInternal; ++v) {
        g.link(v, t.child0[v]);
        g.link(v, t.child1[v]);
    }
    return g;
}

} // namespace

int qsearch_WO(QuartetData* qd, Tree* tree, RNGState* rng) {
    QwtData* q = qd->qwt;
    const uint32_t n = q->n;
    if (n < 4) return loadAsmTree(tree, starAsmTree(n));
    const bool random = qopt.woAddSeq == kWoAddRandom;
    const int32_t R = random ? std::max(1, qopt.nreps) : 1;
    const bool table = R >= 2 && qopt.woShowRandom;
    WoTree t;
    AsmTree bestTree;
    try {
        t.init(n);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
    if (table) {
        char head[64];
        const int len = std::snprintf(head, sizeof head, "%10s%16s%16s", "rep", "inconsistent", "consistent");
        myprintf("%s\n%s\n", head, std::string(size_t(len), '-').c_str());
    }
    double bestSupport = -1.0, smallestBad = 0.0;
    int32_t bestRep = -1;
    std::vector<uint32_t> order(n), cand;
    std::vector<int32_t> pre;
    for (int32_t rep = 1; rep <= R; ++rep) {
        for (uint32_t k = 0; k < n; ++k)
            order[k] = k;
        if (random) randomUIntShuffle(rng, order.data(), n);
        t.reset(int32_t(order[0]), int32_t(order[1]), int32_t(order[2]));
        double support = 0.0;
        uint32_t last = order[2];
        cand.assign(order.begin() + 3, order.end());
        size_t first = 0;
        std::vector<int32_t> bestEdge(n);
        std::vector<double> bestTot(n), second(n);
        while (first < cand.size()) {
            if (getAbortedStatus()) return 2;
            t.preorder(&pre);
            for (size_t i = first; i < cand.size(); ++i) {
                const uint32_t x = cand[i];
                bestEdge[x] = updateEdgeBonuses(t, q, x, last, pre, &bestTot[x], &second[x]);
            }
            size_t chosen = first;
            if (!random) {
                double bestMargin = -1.0;
                for (size_t i = first; i < cand.size(); ++i) {
                    const uint32_t x = cand[i];
                    const double E = bestTot[x], F = second[x];
                    const double margin = (E - F) / (E + F);
                    if (i == first || marginLarger(margin, bestMargin)) {
                        chosen = i;
                        bestMargin = margin;
                    }
                }
            }
            const uint32_t x = cand[chosen];
            t.connect(int32_t(x), bestEdge[x]);
            support += bestTot[x];
            last = x;
            cand[chosen] = cand[first];
            ++first;
        }
        if (R > 1 && support > bestSupport) {
            bestSupport = support;
            bestRep = rep;
            bestTree = toAsmTree(t);
        }
        if (table) {
            const double bad = qwtTotalWeight(q) - support;
            if (qd->weighted) {
                char b1[64], b2[64];
                myprintf("%10d%16s%16s\n", rep, fltToStr(bad, 15, 6, b1), fltToStr(support, 15, 6, b2));
            } else {
                myprintf("%10d%16.10g%16.10g\n", rep, bad, support);
            }
            if (rep == 1 || bad < smallestBad) smallestBad = bad;
        }
    }
    if (table) myprintf("\nbest incomp = %g (rep=%d)\n\n", smallestBad, bestRep);
    return loadAsmTree(tree, R > 1 ? bestTree : toAsmTree(t));
}
