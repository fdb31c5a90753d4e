// Integer-set operations as taxon and character selections use them.
// Argument: the number of runs in each operand (runs of 5 members, gaps of 3).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "zek/base/int_set.h"

namespace {

// A set of `runs` runs of `len` members starting at `start`, `spacing` apart.
RBSet* runSet(uint32_t runs, uint32_t start, uint32_t len = 5, uint32_t spacing = 8) {
    RBSet* s = createSet(runs * spacing + start + spacing);
    for (uint32_t r = 0; r < runs; r++)
        for (uint32_t k = 0; k < len; k++)
            addItemToSet(s, start + r * spacing + k);
    return s;
}

void BM_isItemInSet(benchmark::State& state) {
    uint32_t runs = uint32_t(state.range(0));
    RBSet* s = runSet(runs, 0);
    uint32_t n = 0, universe = runs * 8;
    for (auto _ : state) {
        benchmark::DoNotOptimize(isItemInSet(s, n));
        n = (n + 7919) % universe;
    }
    destroySet(s);
}

void BM_addRemoveSplittingARun(benchmark::State& state) {
    uint32_t runs = uint32_t(state.range(0));
    RBSet* s = runSet(runs, 0);
    uint32_t r = 0;
    for (auto _ : state) {
        uint32_t n = r * 8 + 2; // the middle of a run: removal splits it, adding rejoins it
        removeItemFromSet(s, n);
        addItemToSet(s, n);
        r = (r + 37) % runs;
    }
    destroySet(s);
}

void BM_iterateMembers(benchmark::State& state) {
    RBSet* s = runSet(uint32_t(state.range(0)), 0);
    for (auto _ : state) {
        SetIter it;
        int64_t sum = 0;
        for (int32_t m = setIterFirst(s, &it); m != -1; m = setIterNext(&it))
            sum += m;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * getSetSize(s));
    destroySet(s);
}

// Overlapping operands: b's runs are shifted by 3 against a's.
template <int (*Op)(const RBSet*, const RBSet*, RBSet*)> void BM_algebra(benchmark::State& state) {
    uint32_t runs = uint32_t(state.range(0));
    RBSet* a = runSet(runs, 0);
    RBSet* b = runSet(runs, 3);
    RBSet* result = createSet(runs * 8 + 16);
    for (auto _ : state)
        benchmark::DoNotOptimize(Op(a, b, result));
    destroySet(a);
    destroySet(b);
    destroySet(result);
}

// The member-by-member union (every member of b added to a copy of a), for
// comparison with the run-wise union above.
void BM_unionMemberByMember(benchmark::State& state) {
    uint32_t runs = uint32_t(state.range(0));
    RBSet* a = runSet(runs, 0);
    RBSet* b = runSet(runs, 3);
    RBSet* result = createSet(runs * 8 + 16);
    for (auto _ : state) {
        copySet(a, result);
        SetIter it;
        for (int32_t m = setIterFirst(b, &it); m != -1; m = setIterNext(&it))
            addItemToSet(result, uint32_t(m));
    }
    destroySet(a);
    destroySet(b);
    destroySet(result);
}

// All characters of a large matrix, minus an exclusion set of 16 runs.
void BM_differenceOfLongRuns(benchmark::State& state) {
    RBSet* all = createSet(50000);
    fillSet(all, 0);
    RBSet* excluded = runSet(16, 1000, 50, 100);
    RBSet* result = createSet(50000);
    for (auto _ : state)
        benchmark::DoNotOptimize(setDifference(all, excluded, result));
    destroySet(all);
    destroySet(excluded);
    destroySet(result);
}

} // namespace

BENCHMARK(BM_isItemInSet)->Arg(1)->Arg(16)->Arg(1000);
BENCHMARK(BM_addRemoveSplittingARun)->Arg(16)->Arg(1000);
BENCHMARK(BM_iterateMembers)->Arg(16)->Arg(1000);
BENCHMARK(BM_algebra<setUnion>)->Name("BM_setUnion")->Arg(1)->Arg(16)->Arg(1000);
BENCHMARK(BM_algebra<setIntersection>)->Name("BM_setIntersection")->Arg(1)->Arg(16)->Arg(1000);
BENCHMARK(BM_algebra<setDifference>)->Name("BM_setDifference")->Arg(1)->Arg(16)->Arg(1000);
BENCHMARK(BM_unionMemberByMember)->Arg(1)->Arg(16)->Arg(1000);
BENCHMARK(BM_differenceOfLongRuns);
