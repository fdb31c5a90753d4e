// Quartet data of the quartet benches: a random binary tree by random
// addition, its nontrivial splits, and the resolution it shows for four
// taxa.
#pragma once

#include <cstdint>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "zek/base/random.h"

namespace quartet_bench {

// A random unrooted binary tree of n taxa: taxa 0, 1, 2 joined at one node,
// then each further taxon joined to a random edge.
inline AsmTree randomAsmTree(uint32_t n, RNGState* rng) {
    AsmTree t(n);
    const int32_t c = t.addNode();
    t.link(0, c);
    t.link(1, c);
    t.link(2, c);
    for (uint32_t k = 3; k < n; ++k) {
        std::vector<std::pair<int32_t, int32_t>> edges;
        for (int32_t u = 0; u < int32_t(t.adj.size()); ++u)
            for (int32_t v : t.adj[u])
                if (u < v) edges.push_back({u, v});
        auto [u, v] = edges[randomInteger(rng, uint32_t(edges.size()))];
        const int32_t w = t.addNode();
        for (auto& x : t.adj[u])
            if (x == v) x = w;
        for (auto& x : t.adj[v])
            if (x == u) x = w;
        t.adj[w] = {u, v};
        t.link(w, int32_t(k));
    }
    return t;
}

// The nontrivial splits of a binary tree, each as a bit vector of the side
// without taxon 0.
inline std::vector<std::vector<uint64_t>> splitsOf(const AsmTree& t) {
    const uint32_t n = t.n;
    const uint32_t W = (n + 63) / 64;
    const size_t N = t.adj.size();
    std::vector<std::vector<uint64_t>> below(N, std::vector<uint64_t>(W, 0));
    std::vector<std::vector<uint64_t>> splits;
    // Post-order from taxon 0.
    std::vector<int32_t> order, parent(N, -1), stack{0};
    std::vector<bool> seen(N);
    seen[0] = true;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        order.push_back(v);
        for (int32_t u : t.adj[v])
            if (!seen[u]) {
                seen[u] = true;
                parent[u] = v;
                stack.push_back(u);
            }
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int32_t v = *it;
        if (v < int32_t(n)) below[v][v / 64] |= uint64_t(1) << (v % 64);
        if (parent[v] >= 0)
            for (uint32_t w = 0; w < W; ++w)
                below[parent[v]][w] |= below[v][w];
        uint32_t count = 0;
        for (uint64_t x : below[v])
            count += uint32_t(__builtin_popcountll(x));
        if (v >= int32_t(n) && v != order[1] && count >= 2 && count <= n - 2) splits.push_back(below[v]);
    }
    return splits;
}

inline bool in(const std::vector<uint64_t>& s, uint32_t t) {
    return (s[t / 64] >> (t % 64)) & 1;
}

// The resolution of {a,b,c,d} the splits show: 0 ab|cd, 1 ac|bd, 2 ad|bc,
// -1 none.
inline int displayed(const std::vector<std::vector<uint64_t>>& splits, uint32_t a, uint32_t b, uint32_t c,
                     uint32_t d) {
    for (const auto& s : splits) {
        const bool A = in(s, a), B = in(s, b), C = in(s, c), D = in(s, d);
        if (A == B && C == D && A != C) return 0;
        if (A == C && B == D && A != B) return 1;
        if (A == D && B == C && A != B) return 2;
    }
    return -1;
}

// Adds weight 1 to resolution r (as displayed numbers it) of {a,b,c,d}.
inline void storeResolution(QwtData* q, int r, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (r == 0) updateQuartetWt(q, a, b, c, d, 1.0f);
    if (r == 1) updateQuartetWt(q, a, c, b, d, 1.0f);
    if (r == 2) updateQuartetWt(q, a, d, b, c, 1.0f);
}

} // namespace quartet_bench
