// Speed of the random draws used in inner loops: bootstrap resampling
// (randomInteger), random orders (randIntegerPerm) and simulation (randUni,
// randExponential, sampleCategory).  Argument 0 = minimal standard, 1 = KISS.
#include <benchmark/benchmark.h>

#include <vector>

#include "zek/base/random.h"

namespace {

// The kind goes into the global rngSettings before initRNG is called, and it stays there for later
// benchmarks. Each benchmark here therefore calls this first instead of relying on the current
// setting. The fixed seeds make runs repeatable.
RNGState stateOfKind(int64_t kind) {
    rngSettings.kind = int32_t(kind);
    return initRNG(1, 2, 3, 4);
}

void BM_RandUniRaw(benchmark::State& st) {
    RNGState s = stateOfKind(st.range(0));
    // The sum exists to keep the draws from being optimised away. It wraps modulo 2^32, which is
    // defined for unsigned values.
    uint32_t sum = 0;
    for (auto _ : st)
        sum += randUniRaw(&s);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RandUniRaw)->Arg(0)->Arg(1);

void BM_RandUni(benchmark::State& st) {
    RNGState s = stateOfKind(st.range(0));
    double sum = 0;
    for (auto _ : st)
        sum += randUni(&s);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RandUni)->Arg(0)->Arg(1);

// One bootstrap replicate's column weights: n draws of a column index.
void BM_BootstrapColumns(benchmark::State& st) {
    RNGState s = stateOfKind(1);
    const uint32_t n = uint32_t(st.range(0));
    std::vector<uint32_t> counts(n);
    for (auto _ : st) {
        // Clearing is part of the timed work, since every replicate starts from zero counts. After
        // the draws the counts add up to n.
        std::fill(counts.begin(), counts.end(), 0u);
        for (uint32_t i = 0; i < n; i++)
            counts[randomInteger(&s, n)]++;
        benchmark::DoNotOptimize(counts.data());
    }
    // Items are single draws, not replicates: 50 iterations with n = 1000 count as 50,000 items.
    st.SetItemsProcessed(int64_t(st.iterations()) * n);
}
BENCHMARK(BM_BootstrapColumns)->Arg(1000)->Arg(100000);

void BM_RandIntegerPerm(benchmark::State& st) {
    RNGState s = stateOfKind(1);
    const uint32_t n = uint32_t(st.range(0));
    std::vector<uint32_t> perm(n);
    for (auto _ : st) {
        randIntegerPerm(&s, perm.data(), n);
        benchmark::DoNotOptimize(perm.data());
    }
    st.SetItemsProcessed(int64_t(st.iterations()) * n);
}
BENCHMARK(BM_RandIntegerPerm)->Arg(100)->Arg(10000);

// Argument: 0 inversion, 1 ziggurat (KISS).
void BM_RandExponential(benchmark::State& st) {
    RNGState s = stateOfKind(1);
    // This setting is global too and outlives the benchmark, whereas sum and s are local to it.
    rngSettings.expMethod = uint8_t(st.range(0));
    double sum = 0;
    for (auto _ : st)
        sum += randExponential(&s, 2.0);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_RandExponential)->Arg(0)->Arg(1);

// Drawing one of 4 nucleotides or 20 amino acids.
void BM_SampleCategory(benchmark::State& st) {
    RNGState s = stateOfKind(1);
    std::vector<double> weights(size_t(st.range(0)));
    // Gives unequal weights that repeat with period five: 1, 2, 3, 4 for four categories, and 1 to
    // 5 four times over for twenty. They are passed on unnormalised, with totals of 10 and 60.
    for (size_t i = 0; i < weights.size(); i++)
        weights[i] = 1.0 + double(i % 5);
    CategSampler* cs = createCategSamplerDouble(weights.data(), uint32_t(weights.size()), &s);
    uint32_t sum = 0;
    for (auto _ : st)
        sum += sampleCategory(cs, &s);
    benchmark::DoNotOptimize(sum);
    destroyCategSampler(cs);
}
BENCHMARK(BM_SampleCategory)->Arg(4)->Arg(20);

void BM_JumpAhead(benchmark::State& st) {
    RNGState s = stateOfKind(st.range(0));
    for (auto _ : st) {
        // The state carries over, so every jump starts where the last one ended. The ull suffix is
        // required, because shifting a 32-bit int by 40 is undefined.
        jumpAheadRNG(&s, 1ull << 40);
        benchmark::DoNotOptimize(s.x);
    }
}
BENCHMARK(BM_JumpAhead)->Arg(0)->Arg(1);

} // namespace
