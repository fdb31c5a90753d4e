// QFM quartet assembly on quartets drawn from a random binary tree: every
// quartet of 100 taxa (3,921,225 quartets of weight 1, dense table), and
// 1,000,000 random quartets of 500 taxa (hash table), each with 1 and 8
// worker threads.  The data are made once per benchmark; one iteration is
// one whole assembly.  Counter: quartets per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/trees/tree.h"
#include "zek/base/random.h"

namespace {

// The nontrivial splits of a random binary tree by random addition, each as
// a bit vector of the side without taxon 0.
std::vector<std::vector<uint64_t>> randomSplits(uint32_t n, RNGState* rng) {
    // Edges (u, v) of an unrooted tree; internal nodes from n on.
    std::vector<std::vector<int32_t>> adj(n);
    auto link = [&adj](int32_t a, int32_t b) {
        adj[a].push_back(b);
        adj[b].push_back(a);
    };
    adj.emplace_back();
    link(0, int32_t(n));
    link(1, int32_t(n));
    link(2, int32_t(n));
    for (uint32_t t = 3; t < n; ++t) {
        std::vector<std::pair<int32_t, int32_t>> edges;
        for (int32_t u = 0; u < int32_t(adj.size()); ++u)
            for (int32_t v : adj[u])
                if (u < v) edges.push_back({u, v});
        auto [u, v] = edges[randomInteger(rng, uint32_t(edges.size()))];
        const int32_t w = int32_t(adj.size());
        adj.emplace_back();
        for (auto& x : adj[u])
            if (x == v) x = w;
        for (auto& x : adj[v])
            if (x == u) x = w;
        adj[w] = {u, v};
        link(w, int32_t(t));
    }
    const uint32_t W = (n + 63) / 64;
    std::vector<std::vector<uint64_t>> below(adj.size(), std::vector<uint64_t>(W, 0));
    std::vector<std::vector<uint64_t>> splits;
    // Post-order from taxon 0.
    std::vector<int32_t> order, parent(adj.size(), -1), stack{0};
    std::vector<bool> seen(adj.size());
    seen[0] = true;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        order.push_back(v);
        for (int32_t u : adj[v])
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

// Stores the displayed resolution of {a,b,c,d} with weight 1.
void storeDisplayed(QwtData* q, const std::vector<std::vector<uint64_t>>& splits, uint32_t a, uint32_t b,
                    uint32_t c, uint32_t d) {
    for (const auto& s : splits) {
        const bool A = in(s, a), B = in(s, b), C = in(s, c), D = in(s, d);
        if (A == B && C == D && A != C) {
            updateQuartetWt(q, a, b, c, d, 1.0f);
            return;
        }
        if (A == C && B == D && A != B) {
            updateQuartetWt(q, a, c, b, d, 1.0f);
            return;
        }
        if (A == D && B == C && A != B) {
            updateQuartetWt(q, a, d, b, c, 1.0f);
            return;
        }
    }
}

QuartetData* allQuartets100() {
    static QuartetData* qd = nullptr;
    if (qd != nullptr) return qd;
    const uint32_t n = 100;
    RNGState rng = initRNG(100, 0, 0, 0);
    const auto splits = randomSplits(n, &rng);
    qd = allocQuartetData(n, true, false, 0, 0, 0);
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l)
                    storeDisplayed(qd->qwt, splits, i, j, k, l);
    return qd;
}

QuartetData* sampled500() {
    static QuartetData* qd = nullptr;
    if (qd != nullptr) return qd;
    const uint32_t n = 500, count = 1000000;
    RNGState rng = initRNG(500, 0, 0, 0);
    const auto splits = randomSplits(n, &rng);
    qd = allocQuartetData(n, false, false, 0, 0, 0);
    qopt.qwtHashThresh = 1024;
    qd->qwt = createQwtData(n, count, false, true, nullptr, 0);
    std::vector<uint32_t> taxa(n);
    for (uint32_t s = 0; s < count; ++s) {
        for (uint32_t k = 0; k < n; ++k)
            taxa[k] = k;
        sampleNoReplacement(&rng, taxa.data(), 4, n);
        storeDisplayed(qd->qwt, splits, taxa[0], taxa[1], taxa[2], taxa[3]);
    }
    return qd;
}

void runQfm(benchmark::State& state, QuartetData* qd) {
    qopt.method = kQMethodQFM;
    qopt.qfmPtn = kQfmPtnA;
    qopt.qfmIter = kQfmIterNew;
    Tree* tree = createTreeN(qd->n, qd->n, 0);
    for (auto _ : state) {
        if (qsearch_QFM(qd, tree, nullptr, int(state.range(0))) != 0) state.SkipWithError("QFM failed");
    }
    state.counters["quartets/s"] = benchmark::Counter(double(qd->qwt->nonZero) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    destroyTree(tree, 0);
}

void BM_QfmAllQuartets100(benchmark::State& state) {
    runQfm(state, allQuartets100());
}
void BM_QfmSampled500(benchmark::State& state) {
    runQfm(state, sampled500());
}

BENCHMARK(BM_QfmAllQuartets100)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QfmSampled500)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
