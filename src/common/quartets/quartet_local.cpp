// Local quartet search by first-improvement hill climbing: every NNI, or
// every subtree pruned and regrafted within the reconnection limit, is scored
// by the quartet support of the whole tree; the first rearrangement that
// raises the support by more than 1e-9 is kept and the search starts over.
#include "src/common/quartets/quartet_local.h"

#include <algorithm>
#include <new>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/quartets/quartet_support.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/io/user_activity.h"

namespace {

// The support of an unrooted binary graph tree: the sum of the node
// contributions with the tree hung from taxon 0.
double graphSupport(const QwtData* q, const AsmTree& g) {
    const uint32_t n = g.n;
    const size_t N = g.adj.size();
    std::vector<int32_t> parent(N, -1), order;
    std::vector<int32_t> stack{0};
    std::vector<uint8_t> seen(N, 0);
    seen[0] = 1;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        order.push_back(v);
        for (int32_t u : g.adj[v])
            if (!seen[u]) {
                seen[u] = 1;
                parent[u] = v;
                stack.push_back(u);
            }
    }
    std::vector<std::vector<uint32_t>> below(N);
    std::vector<uint8_t> inSub(n);
    double s = 0.0;
    std::vector<uint32_t> C;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int32_t v = *it;
        if (v < int32_t(n)) {
            below[v] = {uint32_t(v)};
            continue;
        }
        std::vector<int32_t> kids;
        for (int32_t u : g.adj[v])
            if (u != parent[v]) kids.push_back(u);
        if (kids.size() == 2 && !(kids[0] < int32_t(n) && kids[1] < int32_t(n))) {
            std::fill(inSub.begin(), inSub.end(), 0);
            for (int32_t k : kids)
                for (uint32_t t : below[k])
                    inSub[t] = 1;
            C.clear();
            for (uint32_t t = 0; t < n; ++t)
                if (!inSub[t]) C.push_back(t);
            const auto& A = below[kids[0]];
            const auto& B = below[kids[1]];
            s += nodeQuartetSupport(q, A.data(), uint32_t(A.size()), B.data(), uint32_t(B.size()), C.data(),
                                    uint32_t(C.size()));
        }
        for (int32_t k : kids) {
            below[v].insert(below[v].end(), below[k].begin(), below[k].end());
            below[k].clear();
            below[k].shrink_to_fit();
        }
    }
    return s;
}

// The graph of a working tree (binary, every taxon on it).
AsmTree graphOfTree(const Tree* tree, uint32_t n) {
    AsmTree g(n);
    const TreeNode* base = tree->nodes;
    std::vector<int32_t> id(tree->numNodes, -1);
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        const TreeNode* v = base + i;
        if (v->anc == nullptr && v != tree->root) continue;
        if (v->firstChild == nullptr || v == tree->root) {
            if (v->number >= 0 && uint32_t(v->number) < n) id[i] = v->number;
        }
    }
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        const TreeNode* v = base + i;
        if ((v->anc != nullptr || v == tree->root) && id[i] < 0) id[i] = g.addNode();
    }
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        const TreeNode* v = base + i;
        if (v->anc != nullptr) g.link(id[i], id[v->anc - base]);
    }
    return g;
}

// Nodes within `limit` edges of the edge (x, y), excluding the path back
// through `blocked`.
void edgesNear(const AsmTree& g, int32_t x, int32_t y, int limit,
               std::vector<std::pair<int32_t, int32_t>>* out) {
    out->clear();
    struct Item {
        int32_t from, to, depth;
    };
    std::vector<Item> stack{{y, x, 0}, {x, y, 0}};
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        for (int32_t u : g.adj[it.to]) {
            if (u == it.from) continue;
            out->push_back({it.to, u});
            if (it.depth + 1 < limit) stack.push_back({it.to, u, it.depth + 1});
        }
    }
}

} // namespace

int localQuartetSearch(QuartetData* qd, Tree* tree, int kind, double* incompat) {
    const QwtData* q = qd->qwt;
    const uint32_t n = q->n;
    if (n < 5) return 0;
    try {
        AsmTree g = graphOfTree(tree, n);
        double support = graphSupport(q, g);
        const double total = qwtTotalWeight(qd->qwt);
        const int limit = std::max(1, qopt.reconLimit);
        bool improved = true;
        std::vector<std::pair<int32_t, int32_t>> near;
        while (improved) {
            improved = false;
            if (getAbortedStatus()) return 2;
            if (kind == 1) {
                for (int32_t u = int32_t(n); u < int32_t(g.adj.size()) && !improved; ++u)
                    for (int32_t v : std::vector<int32_t>(g.adj[u])) {
                        if (v < int32_t(n) || v < u) continue;
                        std::vector<int32_t> a, b;
                        for (int32_t x : g.adj[u])
                            if (x != v) a.push_back(x);
                        for (int32_t x : g.adj[v])
                            if (x != u) b.push_back(x);
                        for (int32_t which = 0; which < 2 && !improved; ++which) {
                            // Swap a[0] with b[which].
                            g.unlink(u, a[0]);
                            g.unlink(v, b[which]);
                            g.link(u, b[which]);
                            g.link(v, a[0]);
                            const double s = graphSupport(q, g);
                            if (s > support + 1e-9) {
                                support = s;
                                improved = true;
                            } else {
                                g.unlink(u, b[which]);
                                g.unlink(v, a[0]);
                                g.link(u, a[0]);
                                g.link(v, b[which]);
                            }
                        }
                        if (improved) break;
                    }
                continue;
            }
            // SPR (and TBR): prune the subtree s hanging from internal node p.
            for (int32_t p = int32_t(n); p < int32_t(g.adj.size()) && !improved; ++p) {
                for (int32_t s : std::vector<int32_t>(g.adj[p])) {
                    if (getAbortedStatus()) return 2;
                    std::vector<int32_t> other;
                    for (int32_t x : g.adj[p])
                        if (x != s) other.push_back(x);
                    if (other.size() != 2) continue;
                    const int32_t x = other[0], y = other[1];
                    g.unlink(p, x);
                    g.unlink(p, y);
                    g.link(x, y);
                    edgesNear(g, x, y, limit, &near);
                    for (auto [c, d] : near) {
                        if ((c == x && d == y) || (c == y && d == x)) continue;
                        g.unlink(c, d);
                        g.link(c, p);
                        g.link(p, d);
                        const double sc = graphSupport(q, g);
                        if (sc > support + 1e-9) {
                            support = sc;
                            improved = true;
                            break;
                        }
                        g.unlink(c, p);
                        g.unlink(p, d);
                        g.link(c, d);
                    }
                    if (improved) break;
                    g.unlink(x, y);
                    g.link(p, x);
                    g.link(p, y);
                }
            }
        }
        *incompat = total - support;
        return loadAsmTree(tree, g);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
}
