// Branch-length optimisation of a 500-taxon tree on 5,000 sites under
// GTR+G4 with every model parameter fixed, as LScores runs it: starting
// lengths from the parsimony-based approximation, then Newton passes edge by
// edge until the stopping rules end them (here the pass limit, 20), one
// thread, double precision, scalar kernels.
//
// The sequences evolve as in the full-evaluation benchmark (each new
// sequence copies an earlier one and changes 5% of its sites, so nearly
// every site is its own pattern), and the tree is the one they evolved on:
// each taxon joined as the sister of the taxon it copied.  A taxon that was
// copied is its own ancestor, so its terminal branch has its optimum at the
// lower bound: every pass halves those branches and the passes run to their
// limit.
//
// Runs on the shared 8-core machine at load 25 to 30 (so CPU time, not wall
// time, is the figure), Release build, 2026-12-15, before and after binaries
// run alternately: 40.2 and 33.4 s CPU per optimisation before the arrays of
// finished subtrees were kept through a pass (each down array was computed
// again for every ancestor whose later child needed it) and before rescaling
// stopped calling frexp and ldexp per value; 13.2 and 12.4 s after.  Both
// end at -lnL 523,475 after 20 passes (21 complete evaluations).
//
// The sequences have hardly a constant site, so by default the run would
// condition on variability, which only the general evaluators handle; from
// 2026-12-16 conditioning is off, as on a data set with constant sites
// (nearly any real one), so each edge's Newton steps take the edge's
// spectral form and the figures above are not comparable with later ones.
#include <benchmark/benchmark.h>

#include "bench/likelihood_bench_data.h"

#include <random>
#include <string>
#include <vector>

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "tests/zek/io/text_input.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace {

constexpr int kTaxa = 500;
constexpr int kSites = 5000;

// The data block, and for every taxon t >= 1 the taxon it copied.
std::string dataBlock(std::vector<int>* source) {
    std::mt19937 rng(2026);
    std::vector<std::string> seqs(kTaxa);
    source->assign(kTaxa, 0);
    seqs[0].resize(kSites);
    for (char& c : seqs[0])
        c = "ACGT"[rng() % 4];
    for (int t = 1; t < kTaxa; ++t) {
        (*source)[size_t(t)] = int(rng() % unsigned(t));
        seqs[size_t(t)] = seqs[size_t((*source)[size_t(t)])];
        for (int k = 0; k < kSites / 20; ++k)
            seqs[size_t(t)][rng() % kSites] = "ACGT"[rng() % 4];
    }
    std::string text = "dimensions ntax=" + std::to_string(kTaxa) + " nchar=" + std::to_string(kSites) +
                       "; format datatype=dna; matrix\n";
    for (int t = 0; t < kTaxa; ++t) {
        text.push_back('t');
        text.append(std::to_string(t)).append(1, ' ').append(seqs[size_t(t)]).append(1, '\n');
    }
    return text + ";\nend;\n";
}

// The tree the sequences evolved on, held at tip 0: each taxon joins the
// branch of the taxon it copied (taxon 0's branch is the root's child's).
Tree* evolutionTree(const std::vector<int>& source) {
    Tree* tree = likelihood_bench::threeTipStart(kTaxa);
    TreeNode* root = tree->root;
    for (int k = 3; k < kTaxa; ++k) {
        const int s = source[size_t(k)];
        TreeNode* target = s == 0 ? root->firstChild : tree->tips + s;
        binConnectLeaf(tree->tips + k, target, findFreeNode(tree));
    }
    setTraversalSeq(tree);
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
        v->brlen = 0.05;
    return tree;
}

struct Setup {
    Tree* tree = nullptr;
    bool ready = false;
    Setup() {
        std::vector<int> source;
        likelihood_bench::startWithData(dataBlock(&source));
        likelihood_bench::useFixedGtrG4(kFreqEqual, false);
        tree = evolutionTree(source);
        ml.condVar = kCondVarNo;
        ready = initializeML(false, false, false, false, tree) == 0;
    }
};

void BM_OptimizeBranchLengthsGTRG4(benchmark::State& state) {
    static Setup setup;
    if (!setup.ready) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    const ModelGroup* group = likelihood_bench::optimizeBranchLengths(state, setup.tree);
    state.counters["patterns"] = group != nullptr ? group->nPatterns : 0;
}

} // namespace

BENCHMARK(BM_OptimizeBranchLengthsGTRG4)->Unit(benchmark::kSecond)->Iterations(1);
