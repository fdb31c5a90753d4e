// Bryant-Steel quartet assembly: among the trees whose clusters (sets of taxa
// without taxon 0, the tree being rooted at taxon 0) all belong to a set of
// candidate clusters, the one with the largest quartet support, found by
// dynamic programming over the clusters in increasing order.  Candidates are
// grown by taxon addition under the quartets and taken from rankings of
// taxa by their attraction to a pair of taxa.
#include <algorithm>
#include <cfloat>
#include <new>
#include <unordered_map>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "zek/base/memory.h"
#include "zek/io/user_activity.h"

namespace {

using Cluster = std::vector<uint64_t>; // W words, taxon 0 never set

struct ClusterHash {
    size_t operator()(const Cluster& c) const {
        uint64_t h = 0x9E3779B97F4A7C15ull;
        for (uint64_t w : c)
            h = (h ^ w) * 0xbf58476d1ce4e5b9ull;
        return size_t(h ^ (h >> 31));
    }
};

struct ClusterTable {
    uint32_t n, W;
    std::vector<Cluster> list;
    std::unordered_map<Cluster, uint32_t, ClusterHash> index;
    ClusterTable(uint32_t taxa) : n(taxa), W((taxa + 63) / 64) {}
    // Adds c (complemented when it holds taxon 0); equal clusters once.
    void add(Cluster c) {
        if (c[0] & 1) {
            for (uint32_t w = 0; w < W; ++w)
                c[w] = ~c[w];
            if (n % 64) c[W - 1] &= (uint64_t(1) << (n % 64)) - 1;
        }
        bool empty = true;
        for (uint64_t w : c)
            empty = empty && w == 0;
        if (empty) return;
        if (index.emplace(c, uint32_t(list.size())).second) list.push_back(std::move(c));
    }
};

inline bool inSet(const Cluster& c, uint32_t t) {
    return (c[t / 64] >> (t % 64)) & 1;
}
Cluster singleton(uint32_t W, uint32_t t) {
    Cluster c(W, 0);
    c[t / 64] |= uint64_t(1) << (t % 64);
    return c;
}
std::vector<uint32_t> members(const Cluster& c) {
    std::vector<uint32_t> out;
    for (uint32_t w = 0; w < c.size(); ++w)
        for (uint64_t b = c[w]; b != 0; b &= b - 1)
            out.push_back(w * 64 + uint32_t(__builtin_ctzll(b)));
    return out;
}

// Clusters by taxon addition: a resolution holds when its weight is not 0.
void quartetSplits(const QwtData* q, uint32_t n, ClusterTable* out) {
    const uint32_t W = (n + 63) / 64;
    std::vector<Cluster> current;
    Cluster c12 = singleton(W, 1);
    c12[0] |= 4;
    current.push_back(c12);
    current.push_back(singleton(W, 1));
    current.push_back(singleton(W, 2));
    for (uint32_t c = 3; c < n; ++c) {
        std::vector<Cluster> next;
        std::unordered_map<Cluster, bool, ClusterHash> seen;
        auto add = [&](const Cluster& x) {
            if (seen.emplace(x, true).second) next.push_back(x);
        };
        add(singleton(W, c));
        for (const Cluster& A : current) {
            std::vector<uint32_t> inA = members(A), inB;
            for (uint32_t t = 0; t < c; ++t)
                if (!inSet(A, t)) inB.push_back(t);
            bool keep = false, extend = false;
            for (uint32_t a : inA)
                for (uint32_t b : inB) {
                    if (!keep) {
                        bool all = true;
                        for (uint32_t a2 : inA)
                            if (a2 != a && getQuartetWt(q, a, a2, c, b) == 0.0f) {
                                all = false;
                                break;
                            }
                        keep = all;
                    }
                    if (!extend) {
                        bool all = true;
                        for (uint32_t b2 : inB)
                            if (b2 != b && getQuartetWt(q, c, a, b, b2) == 0.0f) {
                                all = false;
                                break;
                            }
                        extend = all;
                    }
                }
            if (keep) add(A);
            if (extend) {
                Cluster x = A;
                x[c / 64] |= uint64_t(1) << (c % 64);
                add(x);
            }
        }
        current.swap(next);
    }
    for (Cluster& x : current)
        out->add(x);
}

// Clusters by attraction to each ordered pair of taxa.
void attractionClusters(const QwtData* q, uint32_t n, ClusterTable* out) {
    const uint32_t W = (n + 63) / 64;
    std::vector<double> attraction(n);
    std::vector<uint32_t> order(n);
    for (uint32_t x = 0; x < n; ++x)
        for (uint32_t y = 0; y < n; ++y) {
            if (x == y) continue;
            for (uint32_t j = 0; j < n; ++j) {
                if (j == x || j == y) {
                    attraction[j] = -DBL_MAX;
                    continue;
                }
                double a = 0.0;
                for (uint32_t k = 0; k < n; ++k)
                    if (k != x && k != y && k != j)
                        a += double(getQuartetWt(q, x, j, k, y)) - double(getQuartetWt(q, x, k, j, y));
                attraction[j] = a;
            }
            for (uint32_t k = 0; k < n; ++k)
                order[k] = k;
            std::stable_sort(order.begin(), order.end(),
                             [&](uint32_t u, uint32_t v) { return attraction[u] > attraction[v]; });
            Cluster c = singleton(W, x);
            for (uint32_t k = 1; k <= n - 2; ++k) {
                const uint32_t t = order[k - 1];
                c[t / 64] |= uint64_t(1) << (t % 64);
                out->add(c);
            }
        }
}

// Ascending as unsigned integers, the highest word first.
bool clusterLess(const Cluster& a, const Cluster& b) {
    for (size_t w = a.size(); w-- > 0;)
        if (a[w] != b[w]) return a[w] < b[w];
    return false;
}

struct Decomp {
    uint32_t b, c; // sorted positions
};

} // namespace

int qsearch_BS(QuartetData* qd, Tree* tree) {
    const QwtData* q = qd->qwt;
    const uint32_t n = q->n;
    if (n < 4) return loadAsmTree(tree, starAsmTree(n));
    try {
        const uint32_t W = (n + 63) / 64;
        ClusterTable table(n);
        quartetSplits(q, n, &table);
        if (getAbortedStatus()) return 2;
        attractionClusters(q, n, &table);
        if (getAbortedStatus()) return 2;
        std::vector<Cluster> cl = std::move(table.list);
        std::sort(cl.begin(), cl.end(), clusterLess);
        const uint32_t C = uint32_t(cl.size());
        std::vector<uint32_t> size(C);
        std::vector<std::vector<uint32_t>> mem(C);
        for (uint32_t i = 0; i < C; ++i) {
            mem[i] = members(cl[i]);
            size[i] = uint32_t(mem[i].size());
        }
        // Decompositions: disjoint pairs whose union is a candidate (new
        // pairs at the head of the list).
        std::unordered_map<Cluster, uint32_t, ClusterHash> pos;
        if (qopt.bsHash)
            for (uint32_t i = 0; i < C; ++i)
                pos.emplace(cl[i], i);
        std::vector<std::vector<Decomp>> decomps(C);
        Cluster u(W);
        for (uint32_t j = 1; j < C; ++j)
            for (uint32_t k = 0; k < j; ++k) {
                bool disjoint = true;
                for (uint32_t w = 0; w < W && disjoint; ++w)
                    disjoint = (cl[k][w] & cl[j][w]) == 0;
                if (!disjoint) continue;
                for (uint32_t w = 0; w < W; ++w)
                    u[w] = cl[k][w] | cl[j][w];
                int64_t at = -1;
                if (qopt.bsHash) {
                    auto it = pos.find(u);
                    if (it != pos.end()) at = it->second;
                } else {
                    auto it = std::lower_bound(cl.begin() + j + 1, cl.end(), u, clusterLess);
                    if (it != cl.end() && *it == u) at = it - cl.begin();
                }
                if (at >= 0) decomps[size_t(at)].insert(decomps[size_t(at)].begin(), Decomp{k, j});
            }
        // Weight tables T_A(u, v) over the pairs of taxa outside A.
        std::vector<std::vector<float>> T(C);
        std::vector<std::vector<int32_t>> outPos(C);
        auto ensureTable = [&](uint32_t a) {
            if (!T[a].empty() || size[a] < 2 || size[a] >= n - 1) return;
            std::vector<uint32_t> outside;
            outPos[a].assign(n, -1);
            for (uint32_t t = 0; t < n; ++t)
                if (!inSet(cl[a], t)) {
                    outPos[a][t] = int32_t(outside.size());
                    outside.push_back(t);
                }
            const size_t m = outside.size();
            T[a].assign(m * (m - 1) / 2, 0.0f);
            const auto& A = mem[a];
            for (size_t x = 1; x < m; ++x)
                for (size_t y = 0; y < x; ++y) {
                    double s = 0.0;
                    for (size_t i = 1; i < A.size(); ++i)
                        for (size_t j = 0; j < i; ++j)
                            s += getQuartetWt(q, outside[x], outside[y], A[i], A[j]);
                    T[a][x * (x - 1) / 2 + y] = float(s);
                }
        };
        auto tw = [&](uint32_t a, uint32_t x, uint32_t y) -> double {
            int32_t px = outPos[a][x], py = outPos[a][y];
            if (px < py) std::swap(px, py);
            return T[a][size_t(px) * size_t(px - 1) / 2 + size_t(py)];
        };
        std::vector<double> score(C, -DBL_MAX);
        std::vector<uint8_t> usable(C, 0);
        std::vector<std::vector<Decomp>> optimal(C);
        for (uint32_t a = 0; a < C; ++a) {
            if (getAbortedStatus()) return 2;
            if (size[a] == 1) {
                score[a] = 0.0;
                usable[a] = 1;
                continue;
            }
            if (size[a] == 2) {
                score[a] = 0.0;
                usable[a] = 1;
                Cluster s0 = singleton(W, mem[a][0]), s1 = singleton(W, mem[a][1]);
                uint32_t p0 = 0, p1 = 0;
                for (uint32_t i = 0; i < C; ++i) {
                    if (cl[i] == s0) p0 = i;
                    if (cl[i] == s1) p1 = i;
                }
                optimal[a].push_back({std::min(p0, p1), std::max(p0, p1)});
                continue;
            }
            std::vector<uint32_t> outsideA;
            for (uint32_t t = 0; t < n; ++t)
                if (!inSet(cl[a], t)) outsideA.push_back(t);
            for (const Decomp& d : decomps[a]) {
                const uint32_t B = d.b, Cc = d.c;
                double value = score[B] + score[Cc];
                if (size[B] > 1) {
                    ensureTable(B);
                    for (uint32_t x : mem[Cc])
                        for (uint32_t y : outsideA)
                            value += tw(B, x, y);
                    const auto& Cm = mem[Cc];
                    for (size_t i = 1; i < Cm.size(); ++i)
                        for (size_t j = 0; j < i; ++j)
                            value += tw(B, Cm[i], Cm[j]);
                }
                if (size[Cc] > 1) {
                    ensureTable(Cc);
                    for (uint32_t x : mem[B])
                        for (uint32_t y : outsideA)
                            value += tw(Cc, x, y);
                }
                if (value > score[a]) {
                    optimal[a].clear();
                    score[a] = value;
                }
                if (value >= score[a]) {
                    optimal[a].insert(optimal[a].begin(), d);
                    if (usable[B] && usable[Cc]) usable[a] = 1;
                }
            }
        }
        // Extraction from the last usable cluster with a decomposition.
        int64_t top = -1;
        for (int64_t a = int64_t(C) - 1; a >= 0 && top < 0; --a)
            if (usable[size_t(a)] && (size[size_t(a)] == 1 || !optimal[size_t(a)].empty())) top = a;
        if (top < 0 || size[size_t(top)] == 1) return loadAsmTree(tree, starAsmTree(n));
        AsmTree g(n);
        // Builds cluster a below graph node parent.
        std::vector<std::pair<uint32_t, int32_t>> stack{{uint32_t(top), 0}};
        while (!stack.empty()) {
            auto [a, parentNode] = stack.back();
            stack.pop_back();
            if (size[a] == 1) {
                g.link(parentNode, int32_t(mem[a][0]));
                continue;
            }
            const int32_t v = g.addNode();
            g.link(parentNode, v);
            const Decomp* use = nullptr;
            for (const Decomp& d : optimal[a])
                if (usable[d.b] && usable[d.c]) {
                    use = &d;
                    break;
                }
            if (use == nullptr) continue;
            stack.push_back({use->c, v});
            stack.push_back({use->b, v});
        }
        if (size[size_t(top)] < n - 1) {
            // The missing taxa form a polytomy at the top.
            const int32_t hub = g.addNode();
            const int32_t topNode = g.adj[0][0];
            g.unlink(0, topNode);
            g.link(0, hub);
            for (uint32_t t = 1; t < n; ++t)
                if (!inSet(cl[size_t(top)], t)) g.link(hub, int32_t(t));
            g.link(hub, topNode);
        }
        return loadAsmTree(tree, g);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
}
