// Storing trees in a tree buffer with duplicate detection: random binary
// trees of 200 taxa (100,000 per run) and of 2,000 taxa (1,000 per run) are
// made by random addition and put into a private buffer with the duplicate
// test.  BM_RandomTreeOnly makes the same trees without storing them, so
// that the storing cost is the difference.  Counters: trees per second and
// bytes per stored tree (record plus duplicate-table link).
#include <benchmark/benchmark.h>

#include <vector>

#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/random.h"

namespace {

// A random unrooted binary tree of n tips held at tip 0.
void randomTree(Tree* tree, uint32_t n, RNGState* rng, std::vector<TreeNode*>& present) {
    make3Tree(tree, n, 0, 1, 2);
    setTraversalSeq(tree);
    present.clear();
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        present.push_back(v);
    uint32_t nextFree = n + 1; // internal record n is the basal node
    for (uint32_t k = 3; k < n; ++k) {
        TreeNode* w = tree->tips + nextFree++;
        TreeNode* target = present[randomInteger(rng, uint32_t(present.size()))];
        binConnectLeaf(tree->tips + k, target, w);
        present.push_back(tree->tips + k);
        present.push_back(w);
    }
}

void BM_PutTreesWithDuplicateTest(benchmark::State& st) {
    const uint32_t n = uint32_t(st.range(0));
    const uint32_t perRun = uint32_t(st.range(1));
    Tree* tree = createTreeN(n, n, 0);
    std::vector<TreeNode*> present;
    RNGState rng = initRNG(20261213, 0, 0, 0);
    uint64_t stored = 0;
    uint32_t recordBytes = 0;
    for (auto _ : st) {
        TreeBuf* tb = createTreeBuffer(n, perRun, 0);
        for (uint32_t i = 0; i < perRun; ++i) {
            randomTree(tree, n, &rng, present);
            if (putTree(tree, tb, 1) > 0) ++stored;
        }
        recordBytes = tb->recordSize;
        st.PauseTiming();
        destroyTreeBuffer(tb);
        st.ResumeTiming();
    }
    st.counters["trees/s"] =
        benchmark::Counter(double(uint64_t(st.iterations()) * perRun), benchmark::Counter::kIsRate);
    st.counters["bytes/tree"] = double(recordBytes + sizeof(uint32_t));
    st.counters["stored"] = double(stored) / double(st.iterations());
    destroyTree(tree, 0);
}
BENCHMARK(BM_PutTreesWithDuplicateTest)
    ->Args({200, 100000})
    ->Args({2000, 1000})
    ->Unit(benchmark::kMillisecond);

void BM_RandomTreeOnly(benchmark::State& st) {
    const uint32_t n = uint32_t(st.range(0));
    const uint32_t perRun = uint32_t(st.range(1));
    Tree* tree = createTreeN(n, n, 0);
    std::vector<TreeNode*> present;
    RNGState rng = initRNG(20261213, 0, 0, 0);
    for (auto _ : st)
        for (uint32_t i = 0; i < perRun; ++i) {
            randomTree(tree, n, &rng, present);
            benchmark::DoNotOptimize(tree->seqTail);
        }
    st.counters["trees/s"] =
        benchmark::Counter(double(uint64_t(st.iterations()) * perRun), benchmark::Counter::kIsRate);
    destroyTree(tree, 0);
}
BENCHMARK(BM_RandomTreeOnly)->Args({200, 100000})->Args({2000, 1000})->Unit(benchmark::kMillisecond);

// The duplicate path: the same 1,000 trees of 200 taxa stored again.
void BM_PutDuplicates(benchmark::State& st) {
    const uint32_t n = 200;
    Tree* tree = createTreeN(n, n, 0);
    std::vector<TreeNode*> present;
    RNGState rng = initRNG(7, 0, 0, 0);
    TreeBuf* tb = createTreeBuffer(n, 1000, 0);
    std::vector<RNGState> seeds;
    for (uint32_t i = 0; i < 1000; ++i) {
        seeds.push_back(rng);
        randomTree(tree, n, &rng, present);
        putTree(tree, tb, 1);
    }
    uint64_t dups = 0;
    for (auto _ : st) {
        for (RNGState s : seeds) {
            randomTree(tree, n, &s, present);
            dups += putTree(tree, tb, 1) == 0;
        }
    }
    st.counters["trees/s"] =
        benchmark::Counter(double(uint64_t(st.iterations()) * 1000), benchmark::Counter::kIsRate);
    st.counters["dups"] = double(dups) / double(st.iterations());
    destroyTreeBuffer(tb);
    destroyTree(tree, 0);
}
BENCHMARK(BM_PutDuplicates)->Unit(benchmark::kMillisecond);

} // namespace
