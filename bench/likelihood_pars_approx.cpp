// The parsimony-based starting branch lengths of a likelihood run
// (calcParsApprox, as the search calls it for every candidate tree): 100
// taxa of 2,000 DNA sites, each taxon a copy of an earlier one with one site
// in twenty changed, on a random binary tree (not the tree they evolved on,
// so many patterns tie at interior nodes and take several cutting rounds).
// One thread, GTR+G4 fixed.
//
// Release build, processor 6, load about 6 (2026-12-16): 1,760 us per call
// before the patterns were grouped by weight and the cuts made a word at a
// time, 1,150 us after.
#include <benchmark/benchmark.h>

#include "bench/likelihood_bench_data.h"

#include <random>

#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/likelihood/model_group.h"

namespace {

constexpr int kApproxTaxa = 100;
constexpr int kApproxSites = 2000;

struct Setup {
    Tree* tree = nullptr;
    ModelGroup* group = nullptr;
    bool ready = false;
    Setup() {
        likelihood_bench::startWithData(
            likelihood_bench::copiedSequencesBlock(kApproxTaxa, kApproxSites, "ACGT", "dna"));
        likelihood_bench::useFixedGtrG4(kFreqEqual, false);
        std::mt19937 rng(11);
        tree = likelihood_bench::randomTopology(kApproxTaxa, rng);
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            v->brlen = 0.05;
        ready = initializeML(false, false, false, false, tree) == 0;
        group = getActiveMLGroup();
        ready = ready && group != nullptr &&
                (getParsApprox(group) != nullptr || allocInitParsApprox(group, tree) == 0);
    }
};

void BM_ParsApproxStartingLengths(benchmark::State& state) {
    static Setup setup;
    if (!setup.ready) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    for (auto _ : state) {
        const int r = calcParsApprox(setup.tree, setup.group, false, true, false);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(setup.tree->root->firstChild->brlen);
    }
    state.counters["patterns"] = setup.group->nPatterns;
}

} // namespace

BENCHMARK(BM_ParsApproxStartingLengths)->Unit(benchmark::kMicrosecond);
