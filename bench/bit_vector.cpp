// Bit-vector operations as split handling and tree searches call them: a
// leaf set of a few words, intersected, united, subtracted and counted.
// Argument: the number of 64-bit words (2 = 128 taxa, 16 = 1024 taxa, 256
// for long pattern masks).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "zek/base/bit_vector.h"

namespace {

// Inputs and result buffer for one benchmark. The generator is seeded with the word count, so
// every benchmark run at the same size works on the same bits.
struct Vectors {
    explicit Vectors(uint32_t words) : a(words), b(words), out(words) {
        std::mt19937_64 rng(words);
        for (uint32_t i = 0; i < words; i++) {
            a[i] = rng();
            // Or-ing in a[i], filled just before, makes a a subset of b: their intersection is a
            // and their union is b.
            b[i] = rng() | a[i];
        }
    }
    std::vector<uint64_t> a, b, out;
};

void BM_countOneBits(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(countOneBits(v.a.data(), uint32_t(v.a.size())));
    // Eight bytes per word, one vector read per iteration: argument 16 counts as 128 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 8);
}

// Times either counting kernel through the same function pointer and setup, so that the two differ
// only in the kernel.
void countBlocks(benchmark::State& state, uint32_t (*count)(const __m128i*, uint32_t)) {
    Vectors v(uint32_t(state.range(0)));
    auto* blocks = reinterpret_cast<const __m128i*>(v.a.data());
    // Two 64-bit words fill one 128-bit block: 256 words make 128 blocks. An odd word count would
    // leave its last word uncounted, so keep the arguments even.
    uint32_t n = uint32_t(v.a.size() / 2);
    for (auto _ : state) {
        // Makes the compiler assume the pointer may have changed, so it cannot compute the count
        // once and reuse it for each iteration.
        benchmark::DoNotOptimize(blocks);
        benchmark::DoNotOptimize(count(blocks, n));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 8);
}

void BM_vBitCountNwd_scalar(benchmark::State& state) {
    countBlocks(state, vBitCountNwdScalar);
}

void BM_vBitCountNwd_ssse3(benchmark::State& state) {
    // Must come before the kernel is called, since SSSE3 instructions fault on a processor that
    // lacks them.
    if (!__builtin_cpu_supports("ssse3")) {
        state.SkipWithError("no SSSE3");
        return;
    }
    countBlocks(state, vBitCountNwdSSSE3);
}

void BM_bitVecIntersection(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0)));
    uint32_t words = uint32_t(v.a.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(bitVecIntersection(v.a.data(), v.b.data(), v.out.data(), words));
}

// Same inputs as BM_bitVecIntersection but a null output, so the gap between the two times is the
// cost of passing an output vector.
void BM_bitVecIntersection_indicatorOnly(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0)));
    uint32_t words = uint32_t(v.a.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(bitVecIntersection(v.a.data(), v.b.data(), nullptr, words));
}

void BM_bitVecUnion(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0)));
    uint32_t words = uint32_t(v.a.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(bitVecUnion(v.a.data(), v.b.data(), v.out.data(), words));
}

void BM_bitVecSubtract(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0)));
    uint32_t words = uint32_t(v.a.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(bitVecSubtract(v.a.data(), v.b.data(), v.out.data(), words));
}

void BM_isBitVecSubset(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0))); // a is a subset of b: the whole vector is read
    uint32_t words = uint32_t(v.a.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(isBitVecSubset(v.a.data(), v.b.data(), words));
}

void BM_walkSetBits(benchmark::State& state) {
    Vectors v(uint32_t(state.range(0)));
    uint32_t words = uint32_t(v.a.size()), bits = words * 64;
    for (auto _ : state) {
        int32_t sum = 0;
        // A negative index ends the walk. Each search resumes one past the last hit, or it would
        // find the same bit again.
        for (int32_t i = firstOneBit(v.a.data(), words); i >= 0;
             i = nextOneBit(v.a.data(), bits, words, uint32_t(i) + 1))
            sum += i;
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_countOneBits)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_vBitCountNwd_scalar)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_vBitCountNwd_ssse3)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_bitVecIntersection)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_bitVecIntersection_indicatorOnly)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_bitVecUnion)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_bitVecSubtract)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_isBitVecSubset)->Arg(2)->Arg(16)->Arg(256);
BENCHMARK(BM_walkSetBits)->Arg(2)->Arg(16);
