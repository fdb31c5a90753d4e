// Local quartet search on every quartet of a random binary tree of 50 or 100
// taxa, a fifth of them given a random resolution instead (weight 1 each).
// The search starts from the true tree with 10 taxa moved to random edges;
// one iteration is one whole search.  Arguments: taxa, kind (1 NNI, 2 SPR,
// 3 TBR; reconnection limit 6), and 1 to score every candidate by
// rescoring the whole rearranged tree instead of from the support records.
// Counter: the incompatible weight reached.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/quartet_bench_data.h"
#include "src/common/data/data_info.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_local.h"
#include "src/common/quartets/quartet_support.h"
#include "src/common/trees/tree.h"
#include "zek/base/random.h"

namespace {

struct Problem {
    QuartetData* qd = nullptr;
    Tree* start = nullptr;
    double startIncompat = 0.0;
};

// Moves taxon k to a random edge elsewhere in the graph.
void moveTaxon(AsmTree* t, int32_t k, RNGState* rng) {
    const int32_t u = t->adj[size_t(k)][0];
    t->unlink(k, u);
    const int32_t x = t->adj[size_t(u)][0], y = t->adj[size_t(u)][1];
    t->unlink(u, x);
    t->unlink(u, y);
    t->link(x, y);
    std::vector<std::pair<int32_t, int32_t>> edges;
    for (int32_t a = 0; a < int32_t(t->adj.size()); ++a)
        for (int32_t b : t->adj[size_t(a)])
            if (a < b) edges.push_back({a, b});
    auto [a, b] = edges[randomInteger(rng, uint32_t(edges.size()))];
    t->unlink(a, b);
    t->link(a, u);
    t->link(u, b);
    t->link(u, k);
}

Problem& problem(uint32_t n) {
    static std::map<uint32_t, Problem> made;
    Problem& p = made[n];
    if (p.qd != nullptr) return p;
    RNGState rng = initRNG(n, 0, 0, 0);
    AsmTree truth = quartet_bench::randomAsmTree(n, &rng);
    const auto splits = quartet_bench::splitsOf(truth);
    p.qd = allocQuartetData(n, true, false, 0, 0, 0);
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    int r = quartet_bench::displayed(splits, i, j, k, l);
                    if (randUni(&rng) < 0.2) r = int(randomInteger(&rng, 3));
                    quartet_bench::storeResolution(p.qd->qwt, r, i, j, k, l);
                }
    for (int m = 0; m < 10; ++m)
        moveTaxon(&truth, int32_t(randomInteger(&rng, n)), &rng);
    p.start = createTreeN(n, n, 0);
    loadAsmTree(p.start, truth);
    calcQuartetSupport(p.qd, p.start, &p.startIncompat);
    // The from-scratch rescoring reads the quartet data of the active data
    // set.
    if (activeDataInfo() == nullptr) allocEmptyActiveDataSet();
    activeDataInfo()->quartetData = p.qd;
    return p;
}

void BM_QuartetLocalSearch(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    const int kind = int(state.range(1));
    const bool fromScratch = state.range(2) != 0;
    Problem& p = problem(n);
    Tree* tree = createTreeN(n, n, 0);
    double incompat = 0.0;
    for (auto _ : state) {
        copyTree(p.start, tree);
        incompat = p.startIncompat;
        allocLocalQuartetSearchData(p.qd);
        if (localQuartetSearch(p.qd, tree, kind, 6, fromScratch ? calcQScoreForLocalSearch : nullptr,
                               &incompat) != 0)
            state.SkipWithError("local search failed");
        freeLocalQuartetSearchData(p.qd);
    }
    state.counters["start"] = p.startIncompat;
    state.counters["reached"] = incompat;
    destroyTree(tree, 0);
}

BENCHMARK(BM_QuartetLocalSearch)
    ->Args({50, 1, 0})
    ->Args({50, 1, 1})
    ->Args({50, 2, 0})
    ->Args({50, 2, 1})
    ->Args({50, 3, 0})
    ->Args({100, 1, 0})
    ->Args({100, 2, 0})
    ->Args({100, 3, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
