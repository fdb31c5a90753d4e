// Where worker threads pay: one full -lnL evaluation of an 8-taxon tree
// (six conditional-likelihood arrays and the edge sum, each one round of the
// thread group) over P distinct patterns, P from 64 to 8,192, on 1, 2, 4 and
// 8 tasks, under JC (one rate) and GTR+G4, double precision, the widest
// kernel family.  The least number of patterns per task is set to 1 here, so
// that every P runs on the tasks asked for; the rows show how many patterns
// a task needs before the hand-over between the threads costs less than the
// share it takes off the calling thread.  Quartet puzzling scores its
// quartets with rounds of this size (four taxa, a few hundred patterns).
//
// Arguments: P, tasks, model (0 JC, 1 GTR+G4).  Wall-clock time.  Figures
// of one run are in the comment on kMLMinPatternsPerTask (ml_threads.cpp).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/likelihood_bench_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/processor.h"
#include "zek/io/hooks.h"

namespace {

using namespace likelihood_bench;

constexpr int kSmallTaxa = 8;

// kSmallTaxa random sequences of P sites: nearly every column is its own
// pattern (4^8 possible columns).
std::string smallDataBlock(int P) {
    std::mt19937 rng{uint32_t(P)};
    std::string text = "dimensions ntax=" + std::to_string(kSmallTaxa) + " nchar=" + std::to_string(P) +
                       "; format datatype=dna; matrix\n";
    for (int t = 0; t < kSmallTaxa; ++t) {
        text.append("t").append(std::to_string(t)).append(1, ' ');
        for (int s = 0; s < P; ++s)
            text.push_back("ACGT"[rng() % 4]);
        text.push_back('\n');
    }
    return text + ";\nend;\n";
}

// A caterpillar on the eight taxa held at tip 0, branch lengths 0.05 to 0.2.
Tree* smallTree() {
    Tree* tree = threeTipStart(kSmallTaxa);
    for (int k = 3; k < kSmallTaxa; ++k)
        binConnectLeaf(tree->tips + k, tree->tips + k - 1, findFreeNode(tree));
    setTraversalSeq(tree);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> len(0.05, 0.2);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        v->brlen = len(rng);
    return tree;
}

void BM_SmallTreeByTasks(benchmark::State& state) {
    const int P = int(state.range(0)), tasks = int(state.range(1)), model = int(state.range(2));
    static int loadedP = 0;
    static Tree* tree = nullptr;
    if (loadedP != P) {
        disposeML(true, true);
        startWithData(smallDataBlock(P));
        if (tree == nullptr) tree = smallTree();
        loadedP = P;
    }
    initProcessorFeatures(nullptr);
    setMLKernelIsa(initMLKernelIsa());
    ml.vectorize = true;
    ml.precision = 0;
    if (model == 0) {
        ml.userBrLens = true;
        ml.NST = kNst1;
        ml.baseFreqMode = kFreqEqual;
        ml.rates = kRatesEqual;
        ml.userPInvar = 0.0;
        ml.estPInvar = false;
    } else {
        useFixedGtrG4(kFreqEmpirical, true);
    }
    ml.nthreads = tasks;
    const uint32_t previous = setMLMinPatternsPerTask(1);
    ModelGroup* group = initializeML(true, false, false, false, tree) == 0 ? getActiveMLGroup() : nullptr;
    if (group == nullptr || group->nThreads != uint32_t(tasks)) {
        state.SkipWithError("the likelihood run could not be set up on the tasks asked for");
        setMLMinPatternsPerTask(previous);
        return;
    }
    double score = 0.0;
    for (auto _ : state) {
        score = scoreTreeFixedLengths(tree, group);
        benchmark::DoNotOptimize(score);
    }
    state.counters["patterns"] = group->nPatterns;
    state.counters["-lnL"] = score;
    endMLMultithreading();
    setMLMinPatternsPerTask(previous);
}

void patternsTasksModels(benchmark::internal::Benchmark* b) {
    for (int model : {0, 1})
        for (int P : {64, 128, 256, 512, 1024, 2048, 4096, 8192})
            for (int tasks : {1, 2, 4, 8})
                b->Args({P, tasks, model});
}

} // namespace

BENCHMARK(BM_SmallTreeByTasks)->Apply(patternsTasksModels)->UseRealTime()->Unit(benchmark::kMicrosecond);
