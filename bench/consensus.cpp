// Consensus of 10,000 unrooted trees of 200 taxa, as a bootstrap or a
// posterior sample gives them: one random binary tree with the taxa of five
// random pairs exchanged in each copy, so that the trees share most groups
// and differ in a few.  BM_MajorityRule counts the groups of every tree and
// builds the 50% majority-rule tree; BM_Strict the strict consensus (which
// enters groups from the first tree only).  Counter: trees per second.
//
// With VORN_BENCH_TREES=path the trees are also written there as Newick
// (tips numbered from 0), so that another program can be timed on the same
// trees.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_trees.h"
#include "src/common/trees/splits.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_generation.h"
#include "zek/base/bit_vector.h"
#include "zek/base/random.h"

namespace {

constexpr uint32_t kTaxa = 200;
constexpr uint32_t kTrees = 10000;

void newick(const TreeNode* v, std::string* out) {
    if (v->firstChild == nullptr) {
        *out += std::to_string(v->number);
        return;
    }
    *out += '(';
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
        if (c != v->firstChild) *out += ',';
        newick(c, out);
    }
    *out += ')';
}

// The trees, made once for every benchmark.
TreeBuf* sampleTrees() {
    static TreeBuf* trees = nullptr;
    if (trees != nullptr) return trees;
    RNGState rng = initRNG(20261214, 0, 0, 0);
    Tree* base = createTreeN(kTaxa, kTaxa, 1);
    Tree* tree = createTreeN(kTaxa, kTaxa, 1);
    makeRandomEqProbTree(base, kTaxa, false, &rng);
    SplitsList* baseSplits = createSplitsList(kTaxa, kTaxa, false);
    makeSplitsListFromTree(base, baseSplits);
    SplitsList* list = createSplitsList(kTaxa, kTaxa, false);
    const uint32_t words = (kTaxa + 63) / 64;
    std::vector<uint64_t> moved(words);
    trees = createTreeBuffer(kTaxa, kTrees, 0);
    setRootededness(trees, false);
    const char* path = std::getenv("VORN_BENCH_TREES");
    FILE* out = path != nullptr ? std::fopen(path, "w") : nullptr;
    std::vector<uint32_t> perm(kTaxa);
    for (uint32_t t = 0; t < kTrees; t++) {
        std::iota(perm.begin(), perm.end(), 0u);
        for (int k = 0; k < 5; k++) {
            const uint32_t a = randomInteger(&rng, kTaxa), b = randomInteger(&rng, kTaxa);
            std::swap(perm[a], perm[b]);
        }
        clearSplitsList(list);
        for (uint32_t i = 0; i < numSplitsInList(baseSplits); i++) {
            const uint64_t* s = getSplitFromList(baseSplits, i);
            std::fill(moved.begin(), moved.end(), 0);
            for (uint32_t k = 0; k < kTaxa; k++)
                if (testBit(s, k)) setBit(moved.data(), perm[k]);
            // The tree is built hanging from tip 0: its groups leave tip 0 out.
            if (testBit(moved.data(), 0)) {
                for (uint32_t w = 0; w < words; w++)
                    moved[w] = ~moved[w];
                moved[words - 1] &= (uint64_t(1) << (kTaxa % 64)) - 1;
            }
            appendSplitToList(list, moved.data());
        }
        tree->flags &= ~TREE_ROOTED;
        makeTreeFromSplitsList(tree, kTaxa, list, nullptr, tree->tips);
        if (out != nullptr) {
            std::string text;
            newick(tree->root->firstChild, &text);
            // The tree hangs from tip 0: written with it at the basal node.
            std::fprintf(out, "(0,%s);\n", text.substr(1, text.size() - 2).c_str());
        }
        putTree(tree, trees, 0);
    }
    if (out != nullptr) std::fclose(out);
    destroySplitsList(list);
    destroySplitsList(baseSplits);
    destroyTree(tree, 1);
    destroyTree(base, 1);
    return trees;
}

void runConsensus(benchmark::State& st, int kind) {
    TreeBuf* trees = sampleTrees();
    Tree* result = createTreeN(kTaxa, kTaxa, 1);
    std::vector<uint32_t> which(numTreesInBuffer(trees));
    std::iota(which.begin(), which.end(), 1u);
    for (auto _ : st) {
        ConsensusRun run;
        run.kind = kind;
        run.percent = kind == kConStrict ? 100 : 50;
        run.trees = trees;
        run.which = which;
        if (majRuleConsensus(&run, nullptr, result) != 0) st.SkipWithError("consensus failed");
        benchmark::DoNotOptimize(numSplitsInList(run.selected));
        st.counters["groups"] = double(numSplitsInList(run.selected));
        destroySplitsTable(run.table);
        destroySplitsList(run.selected);
    }
    destroyTree(result, 1);
    st.counters["trees/s"] =
        benchmark::Counter(double(which.size()) * double(st.iterations()), benchmark::Counter::kIsRate);
}

void BM_MajorityRule(benchmark::State& st) {
    runConsensus(st, kConMajRule);
}
BENCHMARK(BM_MajorityRule)->Unit(benchmark::kMillisecond);

void BM_Strict(benchmark::State& st) {
    runConsensus(st, kConStrict);
}
BENCHMARK(BM_Strict)->Unit(benchmark::kMillisecond);

} // namespace
