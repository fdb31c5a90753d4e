// One full -lnL evaluation of a 500-taxon tree on 5,000 sites under
// GTR+G4 (the data, tree and model of bench/likelihood.cpp), double
// precision, for each kernel family the processor can run and for 1, 2, 4
// and 8 worker threads with the widest family: every conditional-likelihood
// array released, then all 498 recomputed and the patterns summed.
// "per_pattern_node" is the time per pattern per computed array.  The same
// in single precision for the scalar float family (level 0) and the vector
// nucleotide families (SSE, AVX-512); and branch-length optimisation from
// the approximated starting lengths in double and in single precision with
// the widest family.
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
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "bench/likelihood_bench_data.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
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
    bool prepare(int isa, int threads, int precision = 0) {
        setMLKernelIsa(isa);
        ml.vectorize = isa > kIsaScalar;
        ml.nthreads = threads;
        ml.precision = uint8_t(precision);
        group = initializeML(true, false, false, false, tree) == 0 ? getActiveMLGroup() : nullptr;
        return group != nullptr && group->kernelTable->isa == isa && group->nThreads == uint32_t(threads);
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

void fullEvaluations(benchmark::State& state, int isa, int threads, int precision = 0) {
    Setup& s = setup();
    if (isa > s.processorIsa) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    if (!s.prepare(isa, threads, precision)) {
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

// The single-precision families on one thread: 0 the scalar float family,
// 1 the SSE nucleotide family, 3 the AVX-512 one.
void BM_FullEvalSinglePrecision(benchmark::State& state) {
    fullEvaluations(state, int(state.range(0)), 1, 1);
}

// Branch-length optimisation as LScores runs it (starting lengths from the
// approximation each time), one thread, the widest family: 0 double, 1
// single precision.  The sequences have no constant site, so by default the
// run would condition on variability, which only the general evaluators
// handle; a data set with constant sites (nearly any real one) has each
// edge's Newton steps on the edge's spectral form, and so does this run.
// "spectral" is 1 when the run's edges take that form.
void BM_OptimizeBranchLengthsByPrecision(benchmark::State& state) {
    Setup& s = setup();
    setMLKernelIsa(s.processorIsa);
    ml.vectorize = true;
    ml.nthreads = 1;
    ml.precision = uint8_t(state.range(0));
    ml.userBrLens = false;
    const int32_t condVar = ml.condVar;
    ml.condVar = kCondVarNo;
    if (initializeML(false, false, false, false, s.tree) != 0) {
        ml.condVar = condVar;
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    const ModelGroup* group = optimizeBranchLengths(state, s.tree);
    state.SetLabel(group != nullptr ? group->kernelTable->name : "");
    if (group != nullptr) {
        // An edge between two forks; its arrays are those of the final lengths.
        ModelGroup* g = getActiveMLGroup();
        TreeNode* fork = s.tree->root->firstChild;
        while (fork != nullptr && (fork->firstChild == nullptr || fork->anc == s.tree->root))
            fork = fork->next;
        state.counters["spectral"] =
            fork != nullptr && updateCLforEdge(fork, g) >= 0 && prepareEdgeSpectrum(fork, g) ? 1 : 0;
        resetCLAs(g, s.tree, true);
    }
    ml.condVar = condVar;
    ml.userBrLens = true;
}

} // namespace

BENCHMARK(BM_FullEvalByFamily)->DenseRange(kIsaScalar, kIsaAVX512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullEvalByThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullEvalSinglePrecision)
    ->Arg(kIsaScalar)
    ->Arg(kIsaSSE2)
    ->Arg(kIsaAVX512)
    ->Unit(benchmark::kMillisecond);
// Last: it changes the shared tree's branch lengths.
BENCHMARK(BM_OptimizeBranchLengthsByPrecision)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
