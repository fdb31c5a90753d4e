// One full -lnL evaluation of a 500-taxon tree on 5,000 sites under
// GTR+G4 (the data, tree and model of bench/likelihood.cpp), double
// precision, for each kernel family the processor can run and for 1, 2, 4
// and 8 worker threads with the widest family: every conditional-likelihood
// array released, then all 498 recomputed and the patterns summed.
// "per_pattern_node" is the time per pattern per computed array.
//
// Figures of one run are in the report of the change that added this file;
// the machine is shared, so compare rows of the same run only.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "bench/likelihood_bench_data.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "zek/base/memory.h"
#include "zek/base/processor.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "tests/zek/io/text_input.h"
#include "zek/io/user_activity.h"

namespace {

using namespace likelihood_bench;

struct Setup {
    Tree* tree = nullptr;
    ModelGroup* group = nullptr;
    uint32_t internal = 0;
    int processorIsa = 0;
    Setup() {
        initProcessorFeatures(nullptr);
        processorIsa = initMLKernelIsa();
        startWithData(dataBlock());
        useFixedGtrG4(kFreqEmpirical, true);
        tree = randomTree();
        internal = countInternalNodes(tree);
    }
    // Prepares the run for a kernel level and a thread count; false when it
    // cannot be set up.
    bool prepare(int isa, int threads) {
        setMLKernelIsa(isa);
        ml.vectorize = isa > kIsaScalar;
        ml.nthreads = threads;
        group = initializeML(true, false, false, false, tree) == 0 ? getActiveMLGroup() : nullptr;
        return group != nullptr && group->kernelTable->isa == isa && group->nThreads == uint32_t(threads);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void fullEvaluations(benchmark::State& state, int isa, int threads) {
    Setup& s = setup();
    if (isa > s.processorIsa) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    if (!s.prepare(isa, threads)) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    double score = 0.0;
    for (auto _ : state) {
        score = scoreTreeFixedLengths(s.tree, s.group);
        benchmark::DoNotOptimize(score);
    }
    endMLMultithreading();
    const double perEval = double(s.group->nPatterns) * s.internal;
    state.SetLabel(s.group->kernelTable->name);
    state.counters["threads"] = threads;
    state.counters["-lnL"] = score;
    state.counters["per_pattern_node"] = benchmark::Counter(
        perEval, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each kernel family on one thread.
void BM_FullEvalByFamily(benchmark::State& state) {
    fullEvaluations(state, int(state.range(0)), 1);
}

// The widest family on 1, 2, 4 and 8 threads (wall-clock time).
void BM_FullEvalByThreads(benchmark::State& state) {
    fullEvaluations(state, setup().processorIsa, int(state.range(0)));
}

} // namespace

BENCHMARK(BM_FullEvalByFamily)->DenseRange(kIsaScalar, kIsaAVX512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullEvalByThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
