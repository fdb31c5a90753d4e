#include "src/common/likelihood/ml_threads.h"

#include <algorithm>
#include <time.h>

#include <atomic>
#include <cfloat>
#include <vector>

#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/models/ml_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/thread/thread_group.h"

namespace {

// The step a task runs, with its kernel.
struct CLTaskArg {
    CLLoopFxn loop;
    const CLStep* step;
};
struct EvalTaskArg {
    EvalFxn eval;
    const EvalStep* step;
};
struct CLTaskArgSP {
    CLLoopFxnSP loop;
    const CLStepSP* step;
};
struct EvalTaskArgSP {
    EvalFxnSP eval;
    const EvalStepSP* step;
};

// Shares that follow the speed of each task.  The processors of a virtual
// machine do not run at one speed: on the 500-taxon branch-length run on 8
// threads two tasks took 27-28 us a round where the others took 20-22, the
// same two through the whole run, and every round waited for them.  The
// pieces each task computes are timed, and every kBalanceRounds rounds of
// pieces the split of the patterns moves half-way towards shares in
// proportion to the patterns each task computed per second.  The split
// changes only where no step has shares left pending (balanceMLShares), and
// no result depends on it: a pattern is computed alike whichever task
// computes it, and the sums add runs of patterns in a fixed order.
constexpr uint32_t kBalanceRounds = 256;
struct alignas(64) TaskSpeed {
    uint64_t ns = 0;
    uint64_t patterns = 0;
};
struct ShareBalance {
    const ModelGroup* group = nullptr;
    uint32_t tasks = 0, patterns = 0;
    std::vector<uint32_t> bounds; // tasks + 1 pattern indices, or empty: the even split
    std::vector<TaskSpeed> speed; // per thread that computed pieces
    uint32_t rounds = 0;
};
ShareBalance gBalance;
bool gBalancing = true;
uint32_t gBalanceRounds = kBalanceRounds;

bool balanceIsFor(const ModelGroup* group) {
    return gBalance.group == group && gBalance.tasks == group->nThreads &&
           gBalance.patterns == group->nPatterns;
}

// Forgets what was measured of another group (or of this one before its
// threads or patterns changed) and starts from the even split.
void startBalanceFor(const ModelGroup* group) {
    gBalance = ShareBalance{};
    gBalance.group = group;
    gBalance.tasks = group->nThreads;
    gBalance.patterns = group->nPatterns;
    gBalance.speed.assign(group->nThreads, TaskSpeed{});
}

bool balanced(const ModelGroup* group) {
    return gBalance.group == group && gBalance.tasks == group->nThreads &&
           gBalance.patterns == group->nPatterns && gBalance.bounds.size() == size_t(group->nThreads) + 1;
}

int64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The share [*lo, *hi) of a task in the step's pattern range [from, to): the
// group's split for the whole range, else the same rule applied to the
// range (a site category's patterns).  The rounds of pieces take the
// balanced split (withBalance); the steps whose tasks return partial sums
// keep the even one, so that the grouping of those sums, and the last bits
// of what they give, do not depend on the processors' speeds.
void taskRange(int task, const ModelGroup* group, uint32_t from, uint32_t to, uint32_t* lo, uint32_t* hi,
               bool withBalance = false) {
    if (withBalance && from == 0 && to == group->nPatterns && balanced(group)) {
        *lo = gBalance.bounds[size_t(task)];
        *hi = gBalance.bounds[size_t(task) + 1];
        return;
    }
    if (from == 0 && to == group->nPatterns) {
        uint32_t first = 0, last = 0;
        getPatRangeForThread(task, group, &first, &last);
        *lo = first;
        *hi = last + 1;
        return;
    }
    const uint32_t n = to - from, T = group->nThreads;
    const uint32_t s = n > 0 ? setObjectsPerParallelTask(n, T) : 0;
    *lo = from + std::min(uint32_t(task) * s, n);
    *hi = uint32_t(task) + 1 == T ? to : from + std::min((uint32_t(task) + 1) * s, n);
}

// Pieces of each task's share in the rounds of runMLPieces.  A task's
// share of a step takes it 20 to 30 us on 8 threads of a 500-taxon run, and
// the processors of a virtual machine differ in speed from one another and
// from moment to moment: with whole shares every round waited for the
// slowest thread.  With pieces the threads that are done first take the
// last pieces of the others; their owners still compute most of their
// rows themselves, on the processor that wrote them in the step before.
// Two pieces: the 500-taxon branch-length run on 8 threads, beside other
// work at load 11, took 1.23 s with two and 1.22 s with four against 1.41 s
// with whole shares; beside 8 single-thread copies of itself (a processor
// for every thread already busy) it took 4.5 to 5.2 s with two or whole
// shares but 7.7 to 9.4 s with four.
constexpr uint32_t kMLPiecesPerShare = 2;
uint32_t gPiecesPerShare = kMLPiecesPerShare;

// The first pattern of piece j of m of the patterns [lo, hi): a multiple of
// 64 patterns (the runs the kernels rescale and the evaluations sum) where
// the share allows it.
uint32_t piecePoint(uint32_t lo, uint32_t hi, uint32_t j, uint32_t m) {
    if (j == 0) return lo;
    if (j >= m) return hi;
    const uint32_t x = uint32_t((uint64_t(lo + uint64_t(hi - lo) * j / m) + 32) / 64 * 64);
    return std::clamp(x, lo, hi);
}

// Patterns [*lo, *hi) of share or piece `task` of nTasks in the range
// [from, to): nTasks is the group's task count (shares) or a multiple m of
// it (task's share split into m pieces).
void pieceRange(int task, int nTasks, const ModelGroup* group, uint32_t from, uint32_t to, uint32_t* lo,
                uint32_t* hi) {
    const uint32_t T = group->nThreads;
    if (T > 1 && uint32_t(nTasks) > T && uint32_t(nTasks) % T == 0) {
        const uint32_t m = uint32_t(nTasks) / T, j = uint32_t(task) % m;
        uint32_t slo = 0, shi = 0;
        taskRange(int(uint32_t(task) / m), group, from, to, &slo, &shi, true);
        *lo = piecePoint(slo, shi, j, m);
        *hi = piecePoint(slo, shi, j + 1, m);
        return;
    }
    taskRange(task, group, from, to, lo, hi, true);
}

// Share i of a loop or an evaluator (Arg: one of the argument records
// above), written to block i: the patterns of task i, whichever thread
// computes them.
template <typename Arg> void clShare(int i, MLTaskData* td) {
    const auto* arg = static_cast<const Arg*>(td->argument);
    auto s = *arg->step;
    taskRange(i, td->group, arg->step->patLo, arg->step->patHi, &s.patLo, &s.patHi);
    td->rescaleNeeded = uint8_t(arg->loop(s) != 0);
}

template <typename Arg> void evalShare(int i, MLTaskData* td) {
    const auto* arg = static_cast<const Arg*>(td->argument);
    auto s = *arg->step;
    taskRange(i, td->group, arg->step->patLo, arg->step->patHi, &s.patLo, &s.patHi);
    td->result = arg->eval(s);
}

// Other work: the caller's function and context.
struct GenericTaskArg {
    MLTaskFxn fxn;
    void* context;
    int nShares;
};

MLTaskData* taskData(ThdGrp* threads, int i) {
    return static_cast<MLTaskData*>(thdGrp_getTaskData(threads, i));
}

// Work in pieces: the caller's function and context, and where each piece
// is marked done (the round's stamp, a cache line per piece so that the
// thread that does a piece writes a line of its own).
constexpr size_t kPieceStride = 64 / sizeof(int32_t);
struct PieceTaskArg {
    MLTaskFxn fxn;
    void* context;
    int nPieces;
    int32_t stamp;
    int32_t* done;
    const ModelGroup* group;
    TaskSpeed* speed; // where each thread adds the time and patterns of its pieces, or null
};
std::vector<int32_t> gPieceDone;
int32_t gPieceStamp = 0;

// The work of the current round of pieces; the round's start orders it.
// The task blocks are not written for these rounds: writing them all took
// task 0 a line from each worker's cache every round.
alignas(64) PieceTaskArg gPieceArg{};

int pieceTask(int task, void* run, void*) {
    ThdGrp* threads = static_cast<ActiveML*>(run)->threadGroup;
    const PieceTaskArg* arg = &gPieceArg;
    for (int i; (i = thdGrp_takeShare(threads, task)) >= 0;) {
        const int64_t start = arg->speed != nullptr ? nowNs() : 0;
        arg->fxn(i, arg->nPieces, arg->context);
        if (arg->speed != nullptr) {
            uint32_t lo = 0, hi = 0;
            mlTaskPatterns(i, arg->nPieces, arg->group, &lo, &hi);
            TaskSpeed& s = arg->speed[task];
            s.ns += uint64_t(nowNs() - start);
            s.patterns += hi - lo;
        }
        std::atomic_ref<int32_t>(arg->done[size_t(i) * kPieceStride])
            .store(arg->stamp, std::memory_order_relaxed);
    }
    return 0;
}

// A thread's part of other work: shares, its task's first, until none is
// left; each marked finished in its own task's block.
int genericTask(int task, void* run, void*) {
    ThdGrp* threads = static_cast<ActiveML*>(run)->threadGroup;
    const auto* arg = static_cast<const GenericTaskArg*>(taskData(threads, task)->argument);
    for (int i; (i = thdGrp_takeShare(threads, task)) >= 0;) {
        arg->fxn(i, arg->nShares, arg->context);
        taskData(threads, i)->finished = 1;
    }
    return 0;
}

// A thread's part of a step: it takes shares (its own first) until none
// is left.  A worker the machine keeps waiting finds its share done by
// another task, and the step does not wait for it.
template <void (*share)(int, MLTaskData*)> int stepTask(int task, void* run, void*) {
    ThdGrp* threads = static_cast<ActiveML*>(run)->threadGroup;
    for (int i; (i = thdGrp_takeShare(threads, task)) >= 0;) {
        MLTaskData* td = taskData(threads, i);
        share(i, td);
        td->finished = 1;
    }
    return 0;
}

// Fills every task's block and runs the step's shares on the tasks: 0, or
// 1 when a worker's thread had ended (a share it took may be undone: its
// block is not marked finished).
int startMultithreadedMLTasks(ThdTaskFxn fxn, ThdGrp* threads, ModelGroup* group, const void* argument,
                              int mode) {
    const int n = thdGrp_getNumTasks(threads);
    for (int i = 0; i < n; ++i) {
        MLTaskData* td = taskData(threads, i);
        td->group = group;
        td->argument = argument;
        td->mode = uint8_t(mode);
        td->rescaleNeeded = 0;
        td->finished = 0;
        td->result = EvalResult{0.0, 0.0, 0.0};
        thdGrp_setTaskFxn(threads, i, fxn);
    }
    return thdGrp_startShared(threads);
}

// The thread group to use for a step of the group, or null for the
// calling thread alone.
ThdGrp* threadsForStep(const ModelGroup* group) {
    if (!isMLMultithreadingActive() || group->nThreads < 2) return nullptr;
    if (ensureMLThreadGroupRunning(nullptr) != 0) return nullptr;
    ThdGrp* threads = getActiveMLThreadGroup();
    return threads != nullptr && uint32_t(thdGrp_getNumTasks(threads)) == group->nThreads ? threads : nullptr;
}

// A task of few patterns finishes its share in less time than the threads
// take to pass a round to one another, so a group of few patterns runs on
// fewer tasks: one for every kMLMinPatternsPerTask patterns.  Quartet
// puzzling shows it at its worst: every quartet is scored in a handful of
// rounds over the data set's few hundred patterns, and on 8 tasks a run of
// 50 taxa and 500 JC sites had not ended after 240 s (247 s CPU) where one
// task takes 13 s.  bench_likelihood_threads (an 8-taxon tree, 64 to 8,192
// patterns, JC and GTR+G4, 1 to 8 tasks), Release, on the shared 8-core
// machine at load 40: with shares taken by whichever thread runs, 512
// GTR+G4 patterns take 41 us on one task, 55 us on two and 279 us on eight
// (8,192: 0.58, 0.58 and 1.3 ms); when every round waited for each of its
// threads they took 42 us, 3.6 ms and 179 ms (8,192: 0.50, 5.1 and 62 ms).
// On a loaded machine a step of few patterns still gains nothing from more
// threads; 512 keeps such runs on one task and still gives a data set of
// 4,096 patterns or more all eight.
constexpr uint32_t kMLMinPatternsPerTask = 512;
constexpr uint32_t kTaskBlockAlign = 64;
uint32_t gMinPatternsPerTask = kMLMinPatternsPerTask;

} // namespace

void initMultithreadingForML(ActiveML* run) {
    int n = ml.nthreads;
    const ProcessorCounts cpus = getProcessorInfo();
    const int cores = cpus.physical > 0 ? cpus.physical : cpus.logical;
    if (n <= 0) {
        n = cores;
        if (n <= 0) {
            warningMsg(0, "The number of processors could not be determined.  You must specify the number of "
                          "threads explicitly (e.g., \"lset nthreads=4;\") if you want to activate "
                          "multithreading.\n");
            n = 1;
        }
    } else if (cores > 0 && n > cores) {
        // More threads than processors only make the workers wait for one
        // another.  The note comes once for each request, not at
        // every set-up of a run.
        static int notedRequest = 0, notedCores = 0;
        if (n != notedRequest || cores != notedCores)
            myprintf(
                "Note: %d threads were requested, but only %d processors are available; %d threads will be "
                "used.\n",
                n, cores, cores);
        notedRequest = n;
        notedCores = cores;
        n = cores;
    }
    run->nThreads = uint32_t(n);
    setAMLFlag(run, kAMLMultithreading, n > 1);
}

uint32_t setMLPiecesPerShare(uint32_t pieces) {
    const uint32_t previous = gPiecesPerShare;
    gPiecesPerShare = std::clamp<uint32_t>(pieces, 1, 64);
    return previous;
}

uint32_t mlPieceCount(const ModelGroup* group) {
    return group->nThreads > 1 ? group->nThreads * gPiecesPerShare : 1;
}

uint32_t setMLMinPatternsPerTask(uint32_t patterns) {
    const uint32_t previous = gMinPatternsPerTask;
    gMinPatternsPerTask = std::max<uint32_t>(patterns, 1);
    return previous;
}

void setMLTasksForGroup(ActiveML* run, ModelGroup* group) {
    uint32_t T = run->nThreads > 0 ? run->nThreads : 1;
    const uint32_t P = group->nPatterns;
    T = std::min(T, std::max<uint32_t>(P / gMinPatternsPerTask, 1));
    // The Mkv model's evaluation runs on the calling thread.
    if (!(run->flags & kAMLMultithreading) || P == 0 || group->kind == kModelMkv) T = 1;
    group->nThreads = T;
    group->patsPerTask = T > 1 ? setObjectsPerParallelTask(P, T) : P;
    if (T == 1) setAMLFlag(run, kAMLMultithreading, false);
}

bool setMLMultithreadFlag(bool on) {
    ActiveML* run = getActiveML();
    if (run == nullptr) return false;
    const bool previous = (run->flags & kAMLMultithreading) != 0;
    setAMLFlag(run, kAMLMultithreading, on);
    return previous;
}

bool isMLMultithreadingActive() {
    const ActiveML* run = getActiveML();
    return run != nullptr && (run->flags & kAMLMultithreading) != 0;
}

int beginMLMultithreading() {
    ActiveML* run = getActiveML();
    const ModelGroup* group = getActiveMLGroup();
    if (run == nullptr || group == nullptr || group->nThreads < 2) return 0;
    endMLMultithreading();
    gBalance = ShareBalance{};
    // Each task's block on cache lines of its own: the tasks write their
    // results at the same moment, at the end of a step.
    const uint32_t blockSize =
        (uint32_t(sizeof(MLTaskData)) + kTaskBlockAlign - 1) / kTaskBlockAlign * kTaskBlockAlign;
    run->threadGroup = thdGrp_create(int(group->nThreads), nullptr, 0, run, blockSize);
    return run->threadGroup == nullptr ? 1 : 0;
}

int ensureMLThreadGroupRunning(bool* startedHere) {
    if (startedHere != nullptr) *startedHere = false;
    const ActiveML* run = getActiveML();
    if (run == nullptr || !(run->flags & kAMLMultithreading) || run->threadGroup != nullptr) return 0;
    const ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || group->nThreads == 1) return 0;
    if (beginMLMultithreading() != 0) return 1;
    if (startedHere != nullptr) *startedHere = true;
    return 0;
}

void endMLMultithreading() {
    // A new group starts from the even split.
    gBalance = ShareBalance{};
    ActiveML* run = getActiveML();
    if (run != nullptr) run->threadGroup = thdGrp_destroy(run->threadGroup);
}

ThdGrp* getActiveMLThreadGroup() {
    const ActiveML* run = getActiveML();
    return run != nullptr ? run->threadGroup : nullptr;
}

void getPatRangeForThread(int task, const ModelGroup* group, uint32_t* first, uint32_t* last) {
    const uint32_t P = group->nPatterns, T = group->nThreads;
    if (task < 0 || T <= 1) {
        *first = 0;
        *last = P - 1; // P = 0 gives the empty range [0, -1]
        return;
    }
    const uint32_t s = group->patsPerTask;
    *first = uint32_t(task) * s;
    *last = uint32_t(task) == T - 1 ? P - 1 : *first + s - 1;
}

void getCLRangeForThread(int task, const ModelGroup* group, uint32_t* first, uint32_t* last) {
    const uint32_t R = group->nRows, T = group->nThreads;
    if (task < 0 || T <= 1) {
        *first = 0;
        *last = R - 1;
        return;
    }
    const uint32_t s = R / T;
    *first = uint32_t(task) * s;
    *last = uint32_t(task) == T - 1 ? R - 1 : *first + s - 1;
}

namespace {

// The step restricted to task i's share.
template <typename Step> Step shareOf(const Step& step, int i, const ModelGroup* group) {
    Step s = step;
    taskRange(i, group, step.patLo, step.patHi, &s.patLo, &s.patHi);
    return s;
}

// When a worker's thread has ended, the shares it left undone are computed
// on the calling thread; the shares of the other tasks are not computed
// twice (a loop that multiplies its output in place must run once per
// pattern).
template <typename Arg, typename Loop, typename Step>
int runLoop(ModelGroup* group, Loop loop, const Step& step) {
    flushForkRounds(group);
    ThdGrp* threads = threadsForStep(group);
    if (threads == nullptr) return loop(step);
    const Arg arg{loop, &step};
    const bool complete = startMultithreadedMLTasks(stepTask<clShare<Arg>>, threads, group, &arg, 0) == 0;
    int flag = 0;
    for (int i = 0; i < int(group->nThreads); ++i) {
        const MLTaskData* td = taskData(threads, i);
        if (!complete && !td->finished)
            flag |= loop(shareOf(step, i, group)) != 0;
        else
            flag |= td->rescaleNeeded;
    }
    return flag;
}

template <typename Arg, typename Eval, typename Step>
EvalResult runEval(ModelGroup* group, Eval eval, const Step& step) {
    flushForkRounds(group);
    ThdGrp* threads = threadsForStep(group);
    if (threads == nullptr) return eval(step);
    const Arg arg{eval, &step};
    const bool complete =
        startMultithreadedMLTasks(stepTask<evalShare<Arg>>, threads, group, &arg, step.mode) == 0;
    EvalResult sum{0.0, 0.0, 0.0};
    for (int i = 0; i < int(group->nThreads); ++i) {
        const MLTaskData* td = taskData(threads, i);
        const EvalResult r = !complete && !td->finished ? eval(shareOf(step, i, group)) : td->result;
        if (r.negLnL == -2.0 && r.negDeriv1 == DBL_MAX) return r;
        sum.negLnL += r.negLnL;
        sum.negDeriv1 += r.negDeriv1;
        sum.negDeriv2 += r.negDeriv2;
    }
    return sum;
}

} // namespace

int runCLLoopTasks(ModelGroup* group, CLLoopFxn loop, const CLStep& step) {
    return runLoop<CLTaskArg>(group, loop, step);
}

int runCLLoopTasks(ModelGroup* group, CLLoopFxnSP loop, const CLStepSP& step) {
    return runLoop<CLTaskArgSP>(group, loop, step);
}

EvalResult runEvalTasks(ModelGroup* group, EvalFxn eval, const EvalStep& step) {
    return runEval<EvalTaskArg>(group, eval, step);
}

EvalResult runEvalTasks(ModelGroup* group, EvalFxnSP eval, const EvalStepSP& step) {
    return runEval<EvalTaskArgSP>(group, eval, step);
}

void runMLTasks(const ModelGroup* group, MLTaskFxn fxn, void* context) {
    // Queued fork steps run before any other round (the queue's own rounds
    // come through here too, and do not flush it again).
    flushForkRounds(group);
    ThdGrp* threads = threadsForStep(group);
    if (threads == nullptr) {
        fxn(0, 1, context);
        return;
    }
    const int n = int(group->nThreads);
    const GenericTaskArg arg{fxn, context, n};
    if (startMultithreadedMLTasks(genericTask, threads, const_cast<ModelGroup*>(group), &arg, 0) == 0) return;
    for (int i = 0; i < n; ++i)
        if (!taskData(threads, i)->finished) fxn(i, n, context);
}

void runMLPieces(const ModelGroup* group, MLTaskFxn fxn, void* context) {
    flushForkRounds(group);
    ThdGrp* threads = threadsForStep(group);
    if (threads == nullptr) {
        fxn(0, 1, context);
        return;
    }
    const int n = int(mlPieceCount(group));
    if (gPieceDone.size() < size_t(n) * kPieceStride) gPieceDone.resize(size_t(n) * kPieceStride, 0);
    if (++gPieceStamp == 0) ++gPieceStamp;
    TaskSpeed* speed = nullptr;
    if (gBalancing && gBalance.group == group && gBalance.speed.size() == group->nThreads) {
        speed = gBalance.speed.data();
        ++gBalance.rounds;
    }
    gPieceArg = PieceTaskArg{fxn, context, n, gPieceStamp, gPieceDone.data(), group, speed};
    for (int i = 0; i < int(group->nThreads); ++i)
        thdGrp_setTaskFxn(threads, i, pieceTask);
    if (thdGrp_startPieces(threads, n / int(group->nThreads)) == 0) return;
    for (int i = 0; i < n; ++i)
        if (gPieceDone[size_t(i) * kPieceStride] != gPieceStamp) fxn(i, n, context);
}

std::vector<uint32_t> balancedShareBounds(const std::vector<uint32_t>& bounds, const uint64_t* ns,
                                          const uint64_t* patterns) {
    const size_t T = bounds.size() - 1;
    const uint32_t P = bounds[T];
    std::vector<uint32_t> out = bounds;
    if (T < 2 || P < uint32_t(2 * kBalanceUnit * T)) return out;
    double total = 0.0;
    std::vector<double> rate(T);
    for (size_t t = 0; t < T; ++t) {
        if (ns[t] == 0 || patterns[t] == 0) return out;
        rate[t] = double(patterns[t]) / double(ns[t]);
        total += rate[t];
    }
    // Half-way from each share to its part of the patterns at its rate, the
    // ends at multiples of kBalanceUnit, each share at least one unit.
    double end = 0.0;
    for (size_t t = 0; t + 1 < T; ++t) {
        const double now = double(bounds[t + 1] - bounds[t]), aim = double(P) * rate[t] / total;
        end += 0.5 * (now + aim);
        const uint64_t unit = kBalanceUnit;
        uint64_t b = uint64_t(end / double(unit) + 0.5) * unit;
        b = std::max<uint64_t>(b, uint64_t(out[t]) + unit);
        b = std::min<uint64_t>(b, uint64_t(P) - unit * (T - 1 - t));
        out[t + 1] = uint32_t(b);
    }
    out[T] = P;
    return out;
}

bool setMLShareBounds(const ModelGroup* group, const std::vector<uint32_t>& bounds) {
    const uint32_t T = group->nThreads;
    if (T < 2 || bounds.size() != size_t(T) + 1 || bounds[0] != 0 || bounds[T] != group->nPatterns)
        return false;
    for (uint32_t t = 0; t < T; ++t)
        if (bounds[t + 1] <= bounds[t]) return false;
    if (!balanceIsFor(group)) startBalanceFor(group);
    gBalance.bounds = bounds;
    return true;
}

std::vector<uint32_t> mlShareBounds(const ModelGroup* group) {
    std::vector<uint32_t> bounds(size_t(group->nThreads) + 1, 0);
    for (uint32_t t = 0; t < group->nThreads; ++t) {
        uint32_t lo = 0, hi = 0;
        taskRange(int(t), group, 0, group->nPatterns, &lo, &hi, true);
        bounds[t] = lo;
        bounds[t + 1] = hi;
    }
    return bounds;
}

void balanceMLShares(const ModelGroup* group) {
    const uint32_t T = group->nThreads;
    if (!gBalancing || T < 2 || !isMLMultithreadingActive()) return;
    if (!balanceIsFor(group)) {
        startBalanceFor(group);
        return;
    }
    if (gBalance.rounds < gBalanceRounds) return;
    std::vector<uint64_t> ns(T), patterns(T);
    for (uint32_t t = 0; t < T; ++t) {
        ns[t] = gBalance.speed[t].ns;
        patterns[t] = gBalance.speed[t].patterns;
    }
    setMLShareBounds(group, balancedShareBounds(mlShareBounds(group), ns.data(), patterns.data()));
    gBalance.speed.assign(T, TaskSpeed{});
    gBalance.rounds = 0;
}

bool setMLShareBalancing(bool on, uint32_t rounds) {
    const bool previous = gBalancing;
    gBalancing = on;
    gBalanceRounds = rounds > 0 ? rounds : kBalanceRounds;
    gBalance = ShareBalance{};
    return previous;
}

void mlTaskPatterns(int task, int nTasks, const ModelGroup* group, uint32_t* lo, uint32_t* hi) {
    if (nTasks <= 1) {
        *lo = 0;
        *hi = group->nPatterns;
        return;
    }
    pieceRange(task, nTasks, group, 0, group->nPatterns, lo, hi);
}

void mlTaskPatternsIn(int task, int nTasks, const ModelGroup* group, uint32_t from, uint32_t to, uint32_t* lo,
                      uint32_t* hi) {
    if (nTasks <= 1) {
        *lo = from;
        *hi = to;
        return;
    }
    pieceRange(task, nTasks, group, from, to, lo, hi);
}
