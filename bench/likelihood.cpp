// One full -lnL evaluation of a 500-taxon tree on 5,000 sites under
// GTR+G4 (four gamma categories, empirical frequencies), double precision,
// scalar kernels: every conditional-likelihood array released, then the
// evaluation at the root's edge computes all 498 of them (rescaling on, at
// the factory threshold) and sums the patterns.  Reported as nanoseconds per
// pattern per computed array ("per_pattern_node"), the figure the vector
// kernels will be compared by.
//
// One run on the shared 8-core machine (load 10 to 12), Release build: 5,000
// patterns, 498 arrays, about 122 ms CPU per full evaluation, 47 to 51 ns per
// pattern per array (median of five repetitions 49 ns).
//
// The sequences evolve along a random binary tree: each new sequence copies
// a random earlier one and mutates 5% of its sites, so that nearly every
// site is its own pattern.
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
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "bench/likelihood_bench_data.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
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
    Setup() {
        startWithData(dataBlock());
        useFixedGtrG4(kFreqEmpirical, true);
        tree = randomTree();
        if (initializeML(false, false, false, false, tree) == 0) group = getActiveMLGroup();
        internal = countInternalNodes(tree);
    }
};

void BM_FullLikelihoodGTRG4(benchmark::State& state) {
    static Setup setup;
    if (setup.group == nullptr) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    double score = 0.0;
    for (auto _ : state) {
        score = scoreTreeFixedLengths(setup.tree, setup.group);
        benchmark::DoNotOptimize(score);
    }
    const double perEval = double(setup.group->nPatterns) * setup.internal;
    state.counters["patterns"] = setup.group->nPatterns;
    state.counters["nodes"] = setup.internal;
    state.counters["-lnL"] = score;
    // Seconds per pattern per computed array, shown with its SI prefix.
    state.counters["per_pattern_node"] = benchmark::Counter(
        perEval, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_FullLikelihoodGTRG4)->Unit(benchmark::kMillisecond);
