// Branch-length optimisation of a protein tree as LScores runs it, in
// single precision on one thread, under each vector family that serves
// twenty states: the whole-run check of the kernel table's preference order
// (ml_kernel_table.cpp), whose loop and evaluator figures come from
// bench/likelihood_kernel_families.cpp.  The argument is the forced level
// (2 AVX2, 3 AVX-512) or -1 for the family the table prefers.
//
// 100 taxa of 2,000 amino-acid sites, grown as the nucleotide benches grow
// theirs (each new sequence copies an earlier one and changes 5% of its
// sites), on a random tree; the factory amino-acid model with gamma rates
// (shape 0.5, four categories), starting lengths from the parsimony-based
// approximation, Newton passes to the stopping rules.
//
// The machine is shared: run the levels alternately (repetitions with
// random interleaving) and compare CPU times of the same run.  Release
// build, 2026-12-15, load average 18 to 20 on 8 cores, six interleaved
// runs each: AVX2 least 6.95 s, median 7.12 s CPU; AVX-512 least 6.61 s,
// median 7.76 s; the spread of each (6.6 to 9.4 s) is wider than the
// difference, so at this load a whole run does not show the evaluators'
// gain of the 256-bit family.  2026-12-16, after the 512-bit family took
// packed loops for twenty states (and the 256-bit evaluators), load average
// 15 to 21, three interleaved runs each: AVX-512 2.90, 2.91, 3.22 s CPU
// (preferred: 1.98, 2.85, 2.97 s); AVX2 7.46, 8.11, 9.92 s.  A forced level
// also bounds the spectral coefficients and the transition matrices, which
// take 512-bit forms only at the AVX-512 level.
//
// Whole runs of one program on this machine spread by up to a quarter
// from run to run, in two clusters that follow the virtual processor a run
// lands on, not the process: the 200-taxon, 1,000-site LG+G4 run pinned to
// each of the eight in turn, load average 2, took 5.8 to 6.0 s CPU on some
// and 6.3 to 7.4 s on others, each figure repeated within 0.2 s on its
// processor, and which processors were slow changed within minutes (the
// slowest, 7.2 and 7.4 s, gave 5.9 and 6.0 s five minutes later, as did
// the peer there).  Turning address randomisation off, moving the initial
// stack and counting huge pages (59 MB of 86 MB in every run) left the
// spread as it was.  Compare programs in pairs started together and
// repeated, or pinned to one processor in turn.
#include <benchmark/benchmark.h>

#include "bench/likelihood_bench_data.h"

#include <random>
#include <string>
#include <vector>

#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/processor.h"

namespace {

constexpr int kTaxa = 100;
constexpr int kSites = 2000;

std::string proteinBlock() {
    return likelihood_bench::copiedSequencesBlock(kTaxa, kSites, "ARNDCQEGHILKMFPSTWYV", "protein");
}

// A random binary tree of kTaxa held at tip 0.
Tree* randomProteinTree() {
    std::mt19937 rng(7);
    return likelihood_bench::randomTopology(kTaxa, rng);
}

struct Setup {
    Tree* tree = nullptr;
    int processorIsa = 0;
    Setup() {
        initProcessorFeatures(nullptr);
        processorIsa = initMLKernelIsa();
        likelihood_bench::startWithData(proteinBlock());
        ml.userBrLens = false;
        ml.precision = 1;
        ml.vectorize = true;
        ml.nthreads = 1;
        ml.rates = kRatesGamma;
        ml.userGammaShape = 0.5;
        ml.estGammaShape = false;
        ml.ncat = 4;
        ml.userPInvar = 0.0;
        ml.estPInvar = false;
        tree = randomProteinTree();
    }
};

void BM_ProteinBranchLengthsSingle(benchmark::State& state) {
    static Setup setup;
    const int level = int(state.range(0));
    if (level > setup.processorIsa) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    setMLKernelIsa(level);
    if (initializeML(true, false, false, false, setup.tree) != 0) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    const ModelGroup* group = likelihood_bench::optimizeBranchLengths(state, setup.tree);
    state.SetLabel(group != nullptr ? group->kernelTable->name : "");
    setMLKernelIsa(kIsaPreferred);
}

} // namespace

BENCHMARK(BM_ProteinBranchLengthsSingle)
    ->Arg(kIsaPreferred)
    ->Arg(kIsaAVX2)
    ->Arg(kIsaAVX512)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
