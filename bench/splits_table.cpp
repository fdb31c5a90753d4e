// Splits tables over many trees: 10,000 random binary trees of 200 taxa
// (197 nontrivial splits each).  BM_TableFromSplits adds the splits of all
// 10,000 trees, taken ahead of time, to a fresh counting table (the hashing
// and lookup work alone).  BM_TableFromTrees adds 1,000 stored trees with
// updateSplitsTableFromTree, leaf sets and traversal included.  Counter:
// trees per second.  Release build on the shared 8-core machine: 10,000
// trees 1.81 s (0.18 s per 1,000; 1.97 million splits added, nearly all
// distinct), 2,000 trees 0.19 s, 1,000 trees from the trees 0.135 s.
#include <benchmark/benchmark.h>

#include <vector>

#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_generation.h"
#include "zek/base/random.h"

namespace {

constexpr uint32_t kTaxa = 200;

void BM_TableFromSplits(benchmark::State& st) {
    const uint32_t ntrees = uint32_t(st.range(0));
    const uint32_t words = (kTaxa + 63) / 64;
    RNGState rng = initRNG(20261214, 0, 0, 0);
    Tree* tree = createTreeN(kTaxa, kTaxa, 1);
    SplitsList* list = createSplitsList(kTaxa, kTaxa, false);
    std::vector<uint64_t> all;
    std::vector<uint32_t> perTree;
    for (uint32_t t = 0; t < ntrees; t++) {
        makeRandomEqProbTree(tree, kTaxa, false, &rng);
        makeSplitsListFromTree(tree, list);
        perTree.push_back(numSplitsInList(list));
        for (uint32_t i = 0; i < numSplitsInList(list); i++) {
            const uint64_t* s = getSplitFromList(list, i);
            all.insert(all.end(), s, s + words);
        }
    }
    destroySplitsList(list);
    destroyTree(tree, 1);
    for (auto _ : st) {
        SplitsTable* table = createSplitsTable(kTaxa, 4096, kSplitsCounts | kSplitsFreqs);
        const uint64_t* s = all.data();
        for (uint32_t t = 0; t < ntrees; t++)
            for (uint32_t i = 0; i < perTree[t]; i++, s += words)
                updateTableWithSplit(table, s, 1.0, 0, 0, true);
        benchmark::DoNotOptimize(numSplitsInTable(table));
        destroySplitsTable(table);
    }
    st.counters["trees/s"] =
        benchmark::Counter(double(ntrees) * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TableFromSplits)->Arg(10000)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_TableFromTrees(benchmark::State& st) {
    const uint32_t ntrees = uint32_t(st.range(0));
    RNGState rng = initRNG(7, 0, 0, 0);
    std::vector<Tree*> trees;
    for (uint32_t t = 0; t < ntrees; t++) {
        trees.push_back(createTreeN(kTaxa, kTaxa, 1));
        makeRandomEqProbTree(trees.back(), kTaxa, false, &rng);
    }
    for (auto _ : st) {
        SplitsTable* table = createSplitsTable(kTaxa, 4096, kSplitsCounts);
        for (Tree* t : trees) {
            t->flags &= ~TREE_LEAFSETS_VALID;
            updateSplitsTableFromTree(table, t, 1.0, true);
        }
        benchmark::DoNotOptimize(numSplitsInTable(table));
        destroySplitsTable(table);
    }
    for (Tree* t : trees)
        destroyTree(t, 1);
    st.counters["trees/s"] =
        benchmark::Counter(double(ntrees) * double(st.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TableFromTrees)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
