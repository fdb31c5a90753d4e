// Building the compact matrix store from a 500 x 100,000 matrix: cell by
// cell in row order (sequential), in passes of 100 characters (interleaved),
// and column by column (transposed), for columns that repeat (2,000 distinct
// ones) and for columns that are all distinct.  Each run ends with the
// completion (numbering the patterns in byte order).  Cells in row order
// over 100,000 characters are entered on the store's second thread, so
// these times are elapsed times.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "src/common/data/raw_patterns.h"

namespace {

constexpr uint32_t kTaxa = 500;
constexpr uint32_t kChars = 100000;

// Row-major cells (taxon t, character c at t * kChars + c) and the same
// matrix column-major, drawn from `distinct` random columns of codes 0 .. 4.
struct TestMatrix {
    std::vector<uint8_t> rows;
    std::vector<uint8_t> columns;
};

const TestMatrix& testMatrix(uint32_t distinct) {
    static TestMatrix repeated, unique;
    TestMatrix& m = distinct == 0 ? unique : repeated;
    if (!m.rows.empty()) return m;
    std::mt19937 rng(12345);
    m.rows.resize(size_t(kTaxa) * kChars);
    m.columns.resize(size_t(kTaxa) * kChars);
    std::vector<uint8_t> pool;
    if (distinct != 0) {
        pool.resize(size_t(distinct) * kTaxa);
        for (auto& x : pool)
            x = uint8_t(rng() % 5);
    }
    std::vector<uint8_t> col(kTaxa);
    for (uint32_t c = 0; c < kChars; c++) {
        if (distinct != 0) {
            const uint8_t* src = &pool[size_t(rng() % distinct) * kTaxa];
            col.assign(src, src + kTaxa);
        } else {
            for (auto& x : col)
                x = uint8_t(rng() % 5);
        }
        for (uint32_t t = 0; t < kTaxa; t++) {
            m.rows[size_t(t) * kChars + c] = col[t];
            m.columns[size_t(c) * kTaxa + t] = col[t];
        }
    }
    return m;
}

void report(benchmark::State& state, const RawPatData* store) {
    state.counters["patterns"] = double(store->nPatterns);
    state.counters["storeMB"] = double(rawPatDataMemoryBytes(store)) / (1 << 20);
    state.counters["cells/s"] =
        benchmark::Counter(double(kTaxa) * kChars, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: distinct columns (0: all distinct), pass width (kChars: sequential).
void BM_BuildByCells(benchmark::State& state) {
    const TestMatrix& m = testMatrix(uint32_t(state.range(0)));
    const uint32_t width = uint32_t(state.range(1));
    for (auto _ : state) {
        RawPatData* store = createRawPatData(int32_t(kTaxa), 1024, kChars);
        for (uint32_t first = 0; first < kChars; first += width) {
            const uint32_t last = first + width < kChars ? first + width : kChars;
            for (uint32_t t = 0; t < kTaxa; t++) {
                const uint8_t* row = &m.rows[size_t(t) * kChars];
                for (uint32_t c = first; c < last; c++)
                    if (rawPatRefineCell(store, c, int32_t(t), row[c]) != 0)
                        state.SkipWithError("out of memory");
            }
        }
        if (storeDataFromBSTree(store, nullptr) != 0) state.SkipWithError("out of memory");
        state.PauseTiming();
        report(state, store);
        destroyRawPatData(store);
        state.ResumeTiming();
    }
}

void BM_BuildByColumns(benchmark::State& state) {
    const TestMatrix& m = testMatrix(uint32_t(state.range(0)));
    for (auto _ : state) {
        RawPatData* store = createRawPatData(int32_t(kTaxa), 1024, kChars);
        for (uint32_t c = 0; c < kChars; c++)
            if (insertFullPatternIntoBSTree(store, &m.columns[size_t(c) * kTaxa], c) < 0)
                state.SkipWithError("out of memory");
        if (storeDataFromBSTree(store, nullptr) != 0) state.SkipWithError("out of memory");
        state.PauseTiming();
        report(state, store);
        destroyRawPatData(store);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_BuildByCells)
    ->ArgNames({"distinct", "passWidth"})
    ->Args({2000, kChars})
    ->Args({2000, 100})
    ->Args({0, kChars})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_BuildByColumns)
    ->ArgName("distinct")
    ->Arg(2000)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
