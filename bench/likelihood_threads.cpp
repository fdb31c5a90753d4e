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
//
// BM_BranchLengthsByTasks: where a large run on several threads loses time.
// The branch-length optimisation LScores runs (starting lengths from the
// parsimony-based approximation, then Newton passes to the pass limit, 20) of
// the shared 500-taxon x 5,000-site data set and random tree
// (likelihood_bench_data.h) under GTR+G4 fixed, double precision, the widest
// kernels, on 1, 2, 4 and 8 tasks.  Beside the time, the thread group's
// counts per optimisation: its rounds; the shares of the wall time task 0
// spends between rounds (serial%: work no other thread can take) and waiting
// for the workers after its own pieces (wait%); the workers' mean time from a
// round's start to their entry into it (late_us) and inside it (worker%); the
// pieces taken from another task's share (stolen%), and the times task 0
// slept while it waited.  On a loaded machine the time varies from run to run
// but the counts show which of these grows; run with
// --benchmark_filter=BranchLengths --benchmark_repetitions=5.  The second
// argument is the number of pieces each task's share is split into (0: the
// factory setting, see kMLPiecesPerShare in ml_threads.cpp); the third 1
// for shares balanced by the tasks' speeds (the factory setting), 0 for the
// even split held through the run; the fourth the precision (0 double, 1
// single: half the memory traffic).  first_s is the time of the first
// optimisation of the run, which also fills the pages of the arrays and
// of the parsimony sets and starts the workers; the label holds -lnL to
// the last digit, which must not depend on the run's split (rows of one
// task count and precision agree to the last bit whatever the load).
//
// Release, 2026-12-17, the shared 8-core machine at load 10 to 14, run at
// real-time priority (chrt -f 10, so that the other programs do not preempt
// the workers; they still share the memory and caches): 1, 2, 4 and 8 tasks
// 3.3-4.1, 2.3-2.9, 1.7-1.9 and 1.03-1.19 s, 21,700-22,000 rounds.  On 8
// tasks a round takes about 48 us: serial% 9.5-14.5, wait% 22-31, late_us
// 1.8-2.9, worker% 54-62, stolen% 1-4; the summed time inside the rounds is
// about 1.0, 1.35 and 1.5 times the one-task time on 2, 4 and 8 tasks (the
// kernels slow down when eight share the memory), and 4 or 8 pieces per
// share lower wait% to 18-21 but add rounds (rescaling re-runs) and gain
// nothing.
//
// Release, 2026-12-18, load 22 to 25, chrt -f 50: double precision 1, 2, 4
// and 8 tasks 3.1-4.0, 1.8-2.4, 1.4-1.5 and 0.83-0.93 s; single precision
// 2.8-3.3, 1.9-2.0, 1.1-1.2 and 0.70-0.72 s.  On one task first_s was 0.5
// to 1.4 s above the time of the next optimisation, on eight at most 0.5 s:
// the first one fills the 340 MB of arrays, and pages that this virtual
// machine never backed before are slow to fill (340 MB took 1.0 s on one
// thread, 0.02 s once backed), which the tasks share.
//
// Release, 2026-12-18, load 8 to 13, chrt -f 50: double 1, 2, 4 and 8 tasks
// 3.0-4.1, 1.9-2.6, 1.4-1.6 and 0.85-0.89 s; single 2.7-3.3, 1.4-1.9,
// 1.0-1.2 and 0.63-0.78 s.  About 20,400 of the 21,800 rounds of an
// optimisation are the fused rounds of one edge (its fork steps, the
// preparation of its spectral form and the first Newton step), 1,200 are
// further Newton steps.  Timing each task's last piece on 8 tasks: the
// first task is done 21-25 us after a round's start, the mean 24-28, the
// last 29-34, and the round ends 0.7-1.3 us after that; one task is the
// last in a third to a half of the rounds, a different one from run to
// run.  Eight independent one-thread runs of the whole LScores run at once
// took 1.0 to 1.8 times (mean 1.35) the time of one alone, each using its
// processor throughout: the memory and the unequal processors of this
// virtual machine, which no split of the work removes.  Pieces of unequal
// size (each half the one before, so that the faster tasks take small last
// pieces of the slower), a finer balancing unit (16 patterns) and balancing
// every 64 rounds left the time where it was.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/likelihood_bench_data.h"
#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/processor.h"
#include "zek/io/hooks.h"
#include "zek/thread/thread_group.h"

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

double monotonicSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The thread group's counts over the timed calls (wall seconds in all):
// rounds per call, the shares of the wall time task 0 spends between rounds
// (serial%) and waiting for the workers after its own pieces (wait%), the
// workers' mean time from a round's start to their entry (late_us) and
// inside the rounds (worker%), the pieces taken from another task's share
// (stolen%) and the times task 0 slept while it waited.  The counting stops.
void addRoundCounters(benchmark::State& state, ThdGrp* threads, int tasks, double wall) {
    if (threads == nullptr || wall <= 0.0) return;
    std::vector<ThdTaskStats> each(static_cast<size_t>(tasks));
    const ThdGrpStats g = thdGrp_getStats(threads, each.data());
    const double runs = double(state.iterations()), ns = wall * 1e9;
    uint64_t own = 0, other = 0, late = 0, busy = 0, entries = 0;
    for (size_t i = 0; i < each.size(); ++i) {
        own += each[i].ownPieces;
        other += each[i].otherPieces;
        if (i == 0) continue;
        late += each[i].lateNs;
        busy += each[i].busyNs;
        entries += each[i].rounds;
    }
    state.counters["rounds"] = double(g.rounds) / runs;
    state.counters["serial%"] = 100.0 * double(g.serialNs) / ns;
    state.counters["wait%"] = 100.0 * double(g.waitNs) / ns;
    if (tasks > 1) state.counters["worker%"] = 100.0 * double(busy) / (ns * double(tasks - 1));
    state.counters["late_us"] = entries > 0 ? 1e-3 * double(late) / double(entries) : 0.0;
    state.counters["stolen%"] = own + other > 0 ? 100.0 * double(other) / double(own + other) : 0.0;
    state.counters["sleeps"] = double(g.sleeps) / runs;
    thdGrp_setStats(threads, false);
}

void BM_BranchLengthsByTasks(benchmark::State& state) {
    const int tasks = int(state.range(0)), pieces = int(state.range(1));
    static Tree* tree = nullptr;
    if (tree == nullptr) {
        disposeML(true, true);
        startWithData(dataBlock());
        tree = randomTree();
    }
    initProcessorFeatures(nullptr);
    setMLKernelIsa(initMLKernelIsa());
    ml.vectorize = true;
    useFixedGtrG4(kFreqEqual, false);
    ml.precision = uint8_t(state.range(3));
    // Nearly every site varies; conditioning would take the general evaluators.
    ml.condVar = kCondVarNo;
    ml.nthreads = tasks;
    ModelGroup* group = initializeML(true, false, false, false, tree) == 0 ? getActiveMLGroup() : nullptr;
    if (group == nullptr || group->nThreads != uint32_t(tasks)) {
        state.SkipWithError("the likelihood run could not be set up on the tasks asked for");
        return;
    }
    const bool wasBalancing = setMLShareBalancing(state.range(2) != 0);
    const uint32_t factoryPieces = setMLPiecesPerShare(uint32_t(pieces));
    if (pieces == 0) setMLPiecesPerShare(factoryPieces);
    // A first optimisation starts the workers and fills the arrays' pages.
    const double first0 = monotonicSeconds();
    double score = calcTreeLikelihood(tree, kLScoreNotScored);
    const double first = monotonicSeconds() - first0;
    ThdGrp* threads = getActiveMLThreadGroup();
    thdGrp_setStats(threads, true);
    double wall = 0.0;
    for (auto _ : state) {
        const double t0 = monotonicSeconds();
        score = calcTreeLikelihood(tree, kLScoreNotScored);
        wall += monotonicSeconds() - t0;
        benchmark::DoNotOptimize(score);
    }
    state.counters["-lnL"] = score;
    state.counters["first_s"] = first;
    char digits[32];
    std::snprintf(digits, sizeof digits, "-lnL %.17g", score);
    state.SetLabel(digits);
    addRoundCounters(state, threads, tasks, wall);
    endMLMultithreading();
    setMLPiecesPerShare(factoryPieces);
    setMLShareBalancing(wasBalancing);
}

void tasksAndPieces(benchmark::internal::Benchmark* b) {
    for (int precision : {0, 1})
        for (int tasks : {1, 2, 4, 8})
            b->Args({tasks, 0, 1, precision});
    b->Args({8, 0, 0, 0});
    for (int pieces : {1, 4, 8})
        b->Args({8, pieces, 1, 0});
}

// The parsimony-based starting lengths of that optimisation alone, on 1, 2,
// 4 and 8 tasks: their rounds of the three passes and of the cuts (each a
// round of the tasks over the words of the patterns a round changed; 80 and
// 79 rounds here).  Release, 2026-12-18, the shared machine at load 7 to 10,
// real-time priority: 1, 2, 4 and 8 tasks 160-210, 100-150, 95-130 and
// 83-100 ms, about an eighth of the whole optimisation on 8 tasks.  A task's
// part of a round shrinks much less than its words: each round touches a
// line or two of every set of every node per run of words, whatever the
// words it holds.  Neither one sweep over the nodes for all the runs of a
// task, nor prefetching the sets a few nodes ahead, nor the sets laid out in
// the order of the passes changed these figures.  The counters are those of
// BM_BranchLengthsByTasks.
//
// Release, 2026-12-18, load 8 to 10, chrt -f 50, 8 tasks: 76-87 ms, serial%
// 6-9, wait% 16-41, late_us 25-45 (the workers wait out the longer rounds
// asleep and are woken at the next).  Per share of a round: in the first
// rounds (every word dirty, 40 words a task) the tasks on four of the eight
// processors took 1.2-1.9 ms where the others took 0.8-1.1 ms, round after
// round; the late rounds hold three to five runs of one or two dirty words,
// 50-240 us each whatever its words.  Shares priced at their words plus 8 a
// run, and rounds of two pieces a task that the faster tasks could take
// from the slower, gave 85-93 ms against 85-90 ms: not kept.
void BM_ParsStartByTasks(benchmark::State& state) {
    const int tasks = int(state.range(0));
    static Tree* tree = nullptr;
    if (tree == nullptr) {
        disposeML(true, true);
        startWithData(dataBlock());
        tree = randomTree();
    }
    initProcessorFeatures(nullptr);
    setMLKernelIsa(initMLKernelIsa());
    ml.vectorize = true;
    useFixedGtrG4(kFreqEqual, false);
    ml.condVar = kCondVarNo;
    ml.nthreads = tasks;
    ModelGroup* group = initializeML(true, false, false, false, tree) == 0 ? getActiveMLGroup() : nullptr;
    if (group == nullptr || group->nThreads != uint32_t(tasks) ||
        (getParsApprox(group) == nullptr && allocInitParsApprox(group, tree) != 0)) {
        state.SkipWithError("the likelihood run could not be set up on the tasks asked for");
        return;
    }
    // A first call starts the workers and fills the sets' pages.
    int rc = calcParsApprox(tree, group, false, true, false);
    ThdGrp* threads = getActiveMLThreadGroup();
    thdGrp_setStats(threads, true);
    double wall = 0.0;
    for (auto _ : state) {
        const double t0 = monotonicSeconds();
        rc = calcParsApprox(tree, group, false, true, false);
        wall += monotonicSeconds() - t0;
        benchmark::DoNotOptimize(rc);
    }
    addRoundCounters(state, threads, tasks, wall);
    if (rc != 0) state.SkipWithError("the starting lengths failed");
    endMLMultithreading();
}

// BM_MemoryRoundsByTasks: what this machine gives rounds of the memory
// traffic of the branch-length optimisation alone, on the same thread group.
// A round of the optimisation on the 500-taxon run reads at least two arrays
// it has not touched for many rounds (the other input of the edge's fork
// step and the far end of the edge) and writes one (the fork step's output):
// 640 KB each, about 530 arrays (340 MB) in all, far beyond the caches.
// Here each round does only that, out[k] = a[k] * b[k] + 0.25 over the
// three arrays of the round (a different three each round, so that none is
// in a cache), each task over its own slice of the patterns.  Arguments:
// tasks and the pieces each task's share is split into (taken as the
// optimisation's rounds take theirs, thdGrp_startPieces).  Per round:
// us_round, the bytes read and written by the time (GB_s), and the thread
// group's counts (see addRoundCounters).  The one-task round over the
// T-task round is the most T tasks can gain on rounds of this traffic;
// arithmetic alone does not slow when all eight processors run at once (a
// loop of register FMAs took 0.48 s on one thread and 0.48-0.51 s on each
// of eight), so what the optimisation's rounds lose beyond their serial
// part is the memory's.
//
// Release, 2026-12-18, the shared machine quiet (under 0.3 processors busy
// when each run started): 1, 2, 4 and 8 tasks 68-101, 38-51, 27-31 and
// 18.2-25.0 us a round (one task 19-28 GB/s, eight 77-105 GB/s): eight
// tasks gain 3.1 to 4.0 times.  wait% is 24-40 on eight tasks: the same
// slices of the same arrays take some processors up to twice as long as
// others.  Two pieces a share gave 18.5-21.3 us, eight 20.5-23.5.  The
// optimisation beside it: one task 2.50-2.57 s, 115-118 us a round; eight
// 0.82-0.92 s, 37-42 us a round, of which 3.9-5.0 us serial (task 0
// between rounds, about the same on any number of tasks, the workers
// waiting).  In single precision, half the traffic, one task took 2.52-2.60
// s and eight 0.67-0.70 s: only the eight-task run gains from the lighter
// traffic.  As the rounds are built, a round on eight tasks takes at least
// its serial part and its traffic, 4.4 + 18 to 21 us: 4.6 to 5.2 times
// faster than one task, and that only with all arithmetic hidden under the
// memory's time and no more spread among the tasks than the memory's own.

constexpr uint32_t kTrafficArrays = 530;
constexpr size_t kTrafficArrayDoubles = size_t(5000) * 16; // 5,000 patterns, 4 states x 4 categories
constexpr uint32_t kTrafficRounds = 20000;

struct TrafficRounds {
    std::vector<double*> arrays;
    ThdGrp* threads = nullptr;
    uint32_t tasks = 1;
    uint32_t pieces = 1; // of each task's share
    uint32_t round = 0;  // the round's arrays follow from its number
    bool fill = false;   // the first round writes every array (first touch by the task that uses it)
};

void trafficSlice(const TrafficRounds& t, int share) {
    const size_t n = size_t(t.tasks) * t.pieces;
    const size_t lo = kTrafficArrayDoubles * size_t(share) / n / 8 * 8,
                 hi = size_t(share) + 1 == n ? kTrafficArrayDoubles
                                             : kTrafficArrayDoubles * (size_t(share) + 1) / n / 8 * 8;
    if (t.fill) {
        for (double* a : t.arrays)
            for (size_t k = lo; k < hi; ++k)
                a[k] = 1.0 + 1e-9 * double(k);
        return;
    }
    const uint32_t r = t.round;
    const double* a = t.arrays[(r * 7) % kTrafficArrays];
    const double* b = t.arrays[(r * 13 + 5) % kTrafficArrays];
    double* out = t.arrays[(r * 29 + 11) % kTrafficArrays];
    for (size_t k = lo; k < hi; ++k)
        out[k] = a[k] * b[k] + 0.25;
}

int trafficTask(int task, void* shared, void*) {
    auto* t = static_cast<TrafficRounds*>(shared);
    for (int i; (i = thdGrp_takeShare(t->threads, task)) >= 0;)
        trafficSlice(*t, i);
    return 0;
}

void BM_MemoryRoundsByTasks(benchmark::State& state) {
    const int tasks = int(state.range(0));
    TrafficRounds t;
    t.tasks = uint32_t(tasks);
    t.pieces = uint32_t(state.range(1));
    for (uint32_t i = 0; i < kTrafficArrays; ++i)
        t.arrays.push_back(
            static_cast<double*>(std::aligned_alloc(64, kTrafficArrayDoubles * sizeof(double))));
    const auto release = [&t] {
        t.threads = thdGrp_destroy(t.threads);
        for (double* a : t.arrays)
            std::free(a);
    };
    t.threads = thdGrp_create(tasks, nullptr, 0, &t, 0);
    if (t.threads == nullptr || std::find(t.arrays.begin(), t.arrays.end(), nullptr) != t.arrays.end()) {
        state.SkipWithError("the arrays or the thread group could not be made");
        release();
        return;
    }
    for (int i = 0; i < tasks; ++i)
        thdGrp_setTaskFxn(t.threads, i, trafficTask);
    t.fill = true;
    thdGrp_startPieces(t.threads, int(t.pieces));
    t.fill = false;
    thdGrp_setStats(t.threads, true);
    double wall = 0.0;
    uint32_t number = 0, rounds = 0;
    for (auto _ : state) {
        const double t0 = monotonicSeconds();
        for (uint32_t r = 0; r < kTrafficRounds; ++r) {
            // A round whose output is one of its inputs is left out.
            t.round = number++;
            const uint32_t out = (t.round * 29 + 11) % kTrafficArrays;
            if (out == (t.round * 7) % kTrafficArrays || out == (t.round * 13 + 5) % kTrafficArrays) continue;
            thdGrp_startPieces(t.threads, int(t.pieces));
            ++rounds;
        }
        wall += monotonicSeconds() - t0;
    }
    const double perRound = wall / double(rounds);
    state.counters["us_round"] = 1e6 * perRound;
    state.counters["GB_s"] = 3.0 * double(kTrafficArrayDoubles) * sizeof(double) / perRound * 1e-9;
    addRoundCounters(state, t.threads, tasks, wall);
    release();
}

} // namespace

BENCHMARK(BM_ParsStartByTasks)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BranchLengthsByTasks)
    ->Apply(tasksAndPieces)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_MemoryRoundsByTasks)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Args({8, 1})
    ->Args({8, 2})
    ->Args({8, 8})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_SmallTreeByTasks)->Apply(patternsTasksModels)->UseRealTime()->Unit(benchmark::kMicrosecond);
