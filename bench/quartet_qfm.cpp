// QFM quartet assembly on quartets drawn from a random binary tree: every
// quartet of 100 taxa (3,921,225 quartets of weight 1, dense table), and
// 1,000,000 random quartets of 500 taxa (hash table), each with 1 and 8
// worker threads.  The data are made once per benchmark; one iteration is
// one whole assembly.  Counter: quartets per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/quartet_bench_data.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/trees/tree.h"
#include "zek/base/random.h"

namespace {

using quartet_bench::displayed;
using quartet_bench::storeResolution;

// Draws one random tree of n taxa and reduces it to its splits. The draw advances the caller's
// generator, so the same seed gives the same splits.
std::vector<std::vector<uint64_t>> randomSplits(uint32_t n, RNGState* rng) {
    return quartet_bench::splitsOf(quartet_bench::randomAsmTree(n, rng));
}

// Stores the displayed resolution of {a,b,c,d} with weight 1.
void storeDisplayed(QwtData* q, const std::vector<std::vector<uint64_t>>& splits, uint32_t a, uint32_t b,
                    uint32_t c, uint32_t d) {
    storeResolution(q, displayed(splits, a, b, c, d), a, b, c, d);
}

// Builds the data on the first call and returns the same pointer afterwards, so the 1-thread and
// 8-thread runs assemble identical quartets. The data stay allocated until the process ends.
QuartetData* allQuartets100() {
    static QuartetData* qd = nullptr;
    if (qd != nullptr) return qd;
    const uint32_t n = 100;
    RNGState rng = initRNG(100, 0, 0, 0);
    const auto splits = randomSplits(n, &rng);
    qd = allocQuartetData(n, true, false, 0, 0, 0);
    // Keeping i > j > k > l visits each set of four taxa once: 100·99·98·97 / 24 = 3,921,225
    // stores.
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
        // Restores the identity order before every draw, so each sample starts from the same array
        // and its four taxa are then read from the front.
        for (uint32_t k = 0; k < n; ++k)
            taxa[k] = k;
        sampleNoReplacement(&rng, taxa.data(), 4, n);
        storeDisplayed(qd->qwt, splits, taxa[0], taxa[1], taxa[2], taxa[3]);
    }
    return qd;
}

// Takes finished data: the callers' argument is evaluated before the call, so building the
// quartets falls outside the timed loop. One tree is reused by all iterations.
void runQfm(benchmark::State& state, QuartetData* qd) {
    qopt.method = kQMethodQFM;
    qopt.qfmPtn = kQfmPtnA;
    qopt.qfmIter = kQfmIterNew;
    Tree* tree = createTreeN(qd->n, qd->n, 0);
    for (auto _ : state) {
        if (qsearch_QFM(qd, tree, nullptr, int(state.range(0))) != 0) state.SkipWithError("QFM failed");
    }
    // kIsRate divides the total by the elapsed time: 10 iterations over 3,921,225 quartets in 5 s
    // report 7,842,450 per second. The count comes from nonZero because random sampling can draw
    // the same four taxa twice.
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

// Arg is the thread count that runQfm reads through state.range(0). Real time is needed because
// the default processor time covers the benchmark's main thread and would leave out work done on
// other threads.
BENCHMARK(BM_QfmAllQuartets100)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QfmSampled500)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
