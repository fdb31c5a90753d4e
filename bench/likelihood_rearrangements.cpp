// The first look a likelihood search takes at each swapping candidate
// (rearrangement_scores.h): every SPR and TBR candidate within two branches
// of its cut, on a random 80-taxon tree of 2,000 DNA sites (each sequence
// copies an earlier one and changes one site in twenty) under GTR+G4 with
// every parameter fixed, factory single precision and in double, one
// thread.  The tree is anchored (its arrays in every direction) once per
// iteration; the counters give the candidates, the first looks per second,
// and the seconds of one anchoring.
//
// BM_InheritedLengths: the optimisation of a candidate's lengths from those
// its first look left, as the search runs it (one pass over the branches
// near the move, then passes over every branch, turned away by the rule of
// the pass gains against a target half a unit above the tree's score), for
// every 25th SPR candidate within two branches of its cut, single
// precision; with the anchor's arrays lent to the parts the move and the
// passes left alone (arg 1) and without (arg 0).  The whole searches
// against IQ-TREE are measured by bench/likelihood_search_peer.sh.
#include <benchmark/benchmark.h>

#include "bench/likelihood_bench_data.h"

#include <chrono>
#include <random>
#include <vector>

#include "src/common/search/whole_tree_search.h"
#include "src/common/likelihood/length_pass_rejection.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/rearrangement_scores.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "zek/base/processor.h"

namespace {

constexpr int kTaxa = 80;
constexpr int kSites = 2000;
constexpr int kReach = 2; // branches from the cut on each side

struct Setup {
    Tree* tree = nullptr;
    DistSearch* ds = nullptr;
    std::vector<RearrMove> moves;
    bool ready = false;
    explicit Setup(int precision) {
        static bool loaded = false;
        if (!loaded) {
            // The kernels of this processor, as the program takes them.
            initProcessorFeatures(nullptr);
            initMLKernelIsa();
        }
        if (!loaded)
            likelihood_bench::startWithData(
                likelihood_bench::copiedSequencesBlock(kTaxa, kSites, "ACGT", "dna"));
        loaded = true;
        likelihood_bench::useFixedGtrG4(kFreqEqual, false);
        ml.precision = precision;
        ml.nthreads = 1;
        std::mt19937 rng(11);
        tree = likelihood_bench::randomTopology(kTaxa, rng);
        if (initializeML(false, false, false, false, tree) != 0) return;
        ds = createDistSearch(nullptr, kTaxa, kTaxa);
        if (ds == nullptr || distSearchFromTree(ds, tree) != 0) return;
        distSearchToTree(ds);
        if (calcTreeLikelihood(ds->tree, 1e37) >= 1e37) return;
        collectMoves();
        ready = true;
    }
    std::vector<int32_t> neighbours(int32_t v) const {
        std::vector<int32_t> out;
        for (int k = 0; k < 3; ++k)
            if (ds->adj[3 * size_t(v) + size_t(k)] >= 0) out.push_back(ds->adj[3 * size_t(v) + size_t(k)]);
        return out;
    }
    // The branches of e's side within kReach of its place, its own place
    // first, each named nearer end first.
    std::vector<std::pair<int32_t, int32_t>> side(int32_t e, int32_t f) const {
        if (e < kTaxa) return {{e, -1}};
        std::vector<int32_t> o;
        for (int32_t w : neighbours(e))
            if (w != f) o.push_back(w);
        std::vector<std::pair<int32_t, int32_t>> out{{o[0], o[1]}};
        struct Step {
            int32_t from, to;
            int depth;
        };
        std::vector<Step> steps{{e, o[0], 1}, {e, o[1], 1}};
        for (size_t i = 0; i < steps.size(); ++i)
            if (steps[i].depth <= kReach)
                for (int32_t w : neighbours(steps[i].to))
                    if (w != steps[i].from) {
                        out.push_back({steps[i].to, w});
                        steps.push_back({steps[i].to, w, steps[i].depth + 1});
                    }
        return out;
    }
    void collectMoves() {
        for (int32_t x = 0; x < 2 * kTaxa - 2; ++x)
            for (int32_t y : neighbours(x)) {
                if (y < x) continue;
                const auto xs = side(x, y), ys = side(y, x);
                for (size_t i = 0; i < xs.size(); ++i)
                    for (size_t j = 0; j < ys.size(); ++j)
                        if (i != 0 || j != 0)
                            moves.push_back({x, y, xs[i].first, xs[i].second, ys[j].first, ys[j].second});
            }
    }
};

void firstLooks(benchmark::State& state, int precision) {
    static Setup single(1), dbl(0);
    Setup& s = precision == 1 ? single : dbl;
    if (!s.ready) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    // The run of this precision is the one in force.
    if (initializeML(false, false, false, false, s.tree) != 0) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    RearrScorer* scorer = createRearrScorer(kTaxa);
    double anchorSeconds = 0.0, sum = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        rearrAnchor(scorer, s.ds->adj.data(), s.ds->tree);
        anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        for (const RearrMove& m : s.moves)
            sum += rearrScore(scorer, m);
    }
    benchmark::DoNotOptimize(sum);
    destroyRearrScorer(scorer);
    state.counters["candidates"] = double(s.moves.size());
    state.counters["looks_per_s"] =
        benchmark::Counter(double(s.moves.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["anchor_s"] = anchorSeconds;
}

void BM_FirstLookSingle(benchmark::State& state) {
    firstLooks(state, 1);
}
void BM_FirstLookDouble(benchmark::State& state) {
    firstLooks(state, 0);
}

void BM_InheritedLengths(benchmark::State& state) {
    static Setup single(1);
    Setup& s = single;
    const bool lend = state.range(0) != 0;
    if (!s.ready || initializeML(false, false, false, false, s.tree) != 0) {
        state.SkipWithError("the likelihood run could not be set up");
        return;
    }
    ActiveML* run = getActiveML();
    const int32_t method = run->brLenMethod;
    run->brLenMethod = 3; // the lengths the tree has
    distSearchToTree(s.ds);
    const double target = calcLForCurBranchLens(s.ds->tree, false) + 0.5;
    const std::vector<int32_t> anchor = s.ds->adj;
    RearrScorer* scorer = createRearrScorer(kTaxa);
    struct Context {
        RearrScorer* scorer;
        bool lend;
        double target, sum;
        uint32_t seen, scored;
    };
    Context c{scorer, lend, target, 0.0, 0, 0};
    for (auto _ : state) {
        s.ds->adj = anchor;
        distSearchToTree(s.ds);
        rearrAnchor(scorer, anchor.data(), s.ds->tree);
        distSearchEnumerate(
            s.ds, kDistSwapSPR, kReach,
            [](void* p, DistSearch* ds) {
                auto* c = static_cast<Context*>(p);
                if (c->seen++ % 25 != 0) return 0;
                const DistMove& d = ds->move;
                const RearrMove m{d.x, d.y, d.xa, d.xb, d.ya, d.yb, d.renamed};
                rearrScore(c->scorer, m);
                distSearchToTree(ds);
                if (!rearrLengthsOnTree(c->scorer, m, ds->tree)) return 0;
                static std::vector<uint8_t> near;
                rearrChangedBranches(c->scorer, m, ds->tree, &near);
                setNearBranchPass(&near, 3.0);
                setLengthPassRejection(3.0);
                rearrLendArrays(c->scorer, m, ds->tree, c->lend);
                c->sum += calcTreeLikelihood(ds->tree, c->target);
                rearrLendArrays(c->scorer, m, ds->tree, false);
                setLengthPassRejection(0.0);
                setNearBranchPass(nullptr, 0.0);
                ++c->scored;
                return 0;
            },
            &c);
    }
    benchmark::DoNotOptimize(c.sum);
    destroyRearrScorer(scorer);
    run->brLenMethod = method;
    s.ds->adj = anchor;
    distSearchToTree(s.ds);
    state.counters["candidates"] = double(c.scored) / double(state.iterations());
    state.counters["per_s"] = benchmark::Counter(double(c.scored), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_InheritedLengths)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FirstLookSingle)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstLookDouble)->Unit(benchmark::kMillisecond)->Iterations(3);
