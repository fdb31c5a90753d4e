// Bryant-Steel quartet assembly on every quartet of a random binary tree of
// 60 taxa (487,635 quartets of weight 1, dense table), with none and with
// 10% of the quartets replaced by one of their two other resolutions.  The
// disagreeing quartets multiply the candidate clusters (from about 6,000 to
// about 90,000): the decompositions of the clusters and the weight tables
// of their parts are then most of the work.  The data are made once per
// benchmark; one iteration is one whole assembly.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/quartet_bench_data.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/trees/tree.h"
#include "zek/base/random.h"

namespace {

// Every quartet of n taxa, resolved as a random tree shows it except for a
// share `noise` of them, resolved one of the other two ways at random.
QuartetData* allQuartets(uint32_t n, double noise, uint32_t seed) {
    RNGState rng = initRNG(seed, 0, 0, 0);
    const auto splits = quartet_bench::splitsOf(quartet_bench::randomAsmTree(n, &rng));
    QuartetData* qd = allocQuartetData(n, true, false, 0, 0, 0);
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    int r = quartet_bench::displayed(splits, i, j, k, l);
                    if (randUni(&rng) < noise) r = (r + 1 + int(randomInteger(&rng, 2))) % 3;
                    quartet_bench::storeResolution(qd->qwt, r, i, j, k, l);
                }
    return qd;
}

void runBS(benchmark::State& state, QuartetData* qd) {
    qopt.method = kQMethodBS;
    qopt.bsHash = true;
    Tree* tree = createTreeN(qd->n, qd->n, 0);
    for (auto _ : state) {
        if (qsearch_BS(qd, tree) != 0) state.SkipWithError("Bryant-Steel failed");
    }
    destroyTree(tree, 0);
}

void BM_BryantSteel60Agreeing(benchmark::State& state) {
    static QuartetData* qd = allQuartets(60, 0.0, 60);
    runBS(state, qd);
}
void BM_BryantSteel60TenPercentDisagreeing(benchmark::State& state) {
    static QuartetData* qd = allQuartets(60, 0.1, 60);
    runBS(state, qd);
}

BENCHMARK(BM_BryantSteel60Agreeing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BryantSteel60TenPercentDisagreeing)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
