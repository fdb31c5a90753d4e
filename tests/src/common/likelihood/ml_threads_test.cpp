// The worker threads of likelihood: the split of patterns and rows over
// the tasks, fewer tasks for few patterns, the combination of the tasks' flags and results (each pattern
// computed once, a failing task's triple wins), the thread count the
// settings give (capped at the processors with a note), and whole runs on
// a real alignment whose -lnL and derivatives agree with 1, 2, 4 and 8
// threads within 1e-12 relative (the tasks' partial sums are added in task
// order; only the grouping of the sum differs).
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/processor.h"
#include "zek/thread/thread_group.h"

namespace {

constexpr double kThreadRelTol = 1e-12;

// The least number of patterns per task for one scope.  The tests of the
// split and of whole runs set it to 1, so that their few patterns are
// spread over every task asked for.
struct MinPatternsPerTask {
    uint32_t previous;
    explicit MinPatternsPerTask(uint32_t n) : previous(setMLMinPatternsPerTask(n)) {}
    ~MinPatternsPerTask() { setMLMinPatternsPerTask(previous); }
};

// The pieces of each task's share in the rounds of runMLPieces, for one
// scope.
struct PiecesPerShare {
    uint32_t previous;
    explicit PiecesPerShare(uint32_t n) : previous(setMLPiecesPerShare(n)) {}
    ~PiecesPerShare() { setMLPiecesPerShare(previous); }
};

// The thread counts and pieces per share of the whole runs that compare
// arrays and sums to the last bit (one thread first: the reference).
struct ThreadsAndPieces {
    int threads;
    uint32_t pieces;
};
constexpr ThreadsAndPieces kThreadsAndPieces[] = {{1, 1}, {3, 1}, {3, 2}, {8, 1}, {8, 4}, {8, 7}};

// A run record and a group of P patterns split over the given threads.
struct Split {
    ActiveML run{};
    ModelGroup group{};
    Split(uint32_t P, uint32_t threads) {
        run.nThreads = threads;
        run.flags = threads > 1 ? kAMLMultithreading : 0;
        group.nPatterns = P;
        setMLTasksForGroup(&run, &group);
    }
    std::vector<uint32_t> shares() const {
        std::vector<uint32_t> out;
        for (int i = 0; i < int(group.nThreads); ++i) {
            uint32_t first = 0, last = 0;
            getPatRangeForThread(i, &group, &first, &last);
            out.push_back(last + 1 - first);
        }
        return out;
    }
};

TEST(MLThreads, PatternsAreSplitAsTheTaskShareRuleGives) {
    struct Case {
        uint32_t P, threads;
        std::vector<uint32_t> shares;
    };
    const Case cases[] = {
        {100, 4, {25, 25, 25, 25}},
        {10, 4, {3, 3, 3, 1}},
        {101, 4, {26, 26, 26, 23}},
        {3, 8, {1, 1, 1}},
        {7, 1, {7}},
        {5000, 8, {625, 625, 625, 625, 625, 625, 625, 625}},
        {9, 2, {5, 4}},
        {4999, 8, {625, 625, 625, 625, 625, 625, 625, 624}},
    };
    MinPatternsPerTask every(1);
    for (const Case& c : cases) {
        Split s(c.P, c.threads);
        EXPECT_EQ(s.shares(), c.shares) << c.P << " on " << c.threads;
        // Consecutive ranges that cover every pattern once.
        uint32_t next = 0;
        for (int i = 0; i < int(s.group.nThreads); ++i) {
            uint32_t first = 0, last = 0;
            getPatRangeForThread(i, &s.group, &first, &last);
            EXPECT_EQ(first, next);
            next = last + 1;
        }
        EXPECT_EQ(next, c.P);
        // Index -1: everything, on the calling thread.
        uint32_t first = 1, last = 0;
        getPatRangeForThread(-1, &s.group, &first, &last);
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(last, c.P - 1);
    }
    // One task switches multithreading off.
    Split one(1, 4);
    EXPECT_EQ(one.group.nThreads, 1u);
    EXPECT_EQ(one.run.flags & kAMLMultithreading, 0u);
}

TEST(MLThreads, SharesSplitIntoPiecesAtMultiplesOf64Patterns) {
    // Piece j of task i's share is piece i*m + j of T*m: the pieces of a
    // share cover it in order, and split it at multiples of 64 patterns
    // (the runs that the kernels rescale and the evaluations sum), so that
    // a run is split only where the shares split it; a share too small for
    // that has empty pieces and its patterns in its last.  The same within a
    // site category's patterns.
    struct Case {
        uint32_t P, threads, pieces, from, to;
        std::vector<uint32_t> firstTwoShares; // the sizes of their pieces
    };
    const Case cases[] = {
        {5000, 8, 4, 0, 5000, {128, 192, 128, 177, 143, 192, 128, 162}},
        {5000, 8, 1, 0, 5000, {625, 625}},
        {1200, 3, 2, 0, 1200, {192, 208, 176, 224}},
        {10, 4, 3, 0, 10, {0, 0, 3, 0, 0, 3}},
        {5000, 4, 4, 1000, 3000, {152, 128, 64, 156, 100, 128, 128, 144}},
    };
    MinPatternsPerTask every(1);
    for (const Case& c : cases) {
        Split s(c.P, c.threads);
        const int T = int(s.group.nThreads), n = T * int(c.pieces);
        std::vector<uint32_t> sizes;
        uint32_t next = c.from;
        for (int i = 0; i < T; ++i) {
            uint32_t shareLo = 0, shareHi = 0;
            mlTaskPatternsIn(i, T, &s.group, c.from, c.to, &shareLo, &shareHi);
            EXPECT_EQ(shareLo, next);
            for (int j = 0; j < int(c.pieces); ++j) {
                uint32_t lo = 0, hi = 0;
                if (c.from == 0 && c.to == c.P)
                    mlTaskPatterns(i * int(c.pieces) + j, n, &s.group, &lo, &hi);
                else
                    mlTaskPatternsIn(i * int(c.pieces) + j, n, &s.group, c.from, c.to, &lo, &hi);
                EXPECT_EQ(lo, next) << c.P << " share " << i << " piece " << j;
                EXPECT_LE(lo, hi);
                EXPECT_TRUE(hi == shareLo || hi == shareHi || hi % 64 == 0) << hi;
                if (i < 2) sizes.push_back(hi - lo);
                next = hi;
            }
            EXPECT_EQ(next, shareHi);
        }
        EXPECT_EQ(next, c.to);
        EXPECT_EQ(sizes, c.firstTwoShares) << c.P << " on " << c.threads << " in " << c.pieces;
    }
}

TEST(MLThreads, BalancedSharesMoveHalfWayToEachTasksRate) {
    // The split moves half-way from each share to the patterns the task's
    // rate would take, its ends at multiples of 64 patterns, every share
    // keeping at least 64; with a task not timed, or too few patterns to
    // split, it stays.
    struct Case {
        std::vector<uint32_t> bounds;
        std::vector<uint64_t> ns, patterns;
        std::vector<uint32_t> want;
    };
    const Case cases[] = {
        // Task 1 twice as fast: 512 moves half-way to 341.3, to 448.
        {{0, 512, 1024}, {1000, 1000}, {512, 1024}, {0, 448, 1024}},
        // Equal rates: the even split of 1,000 patterns snaps to multiples of 64.
        {{0, 250, 500, 750, 1000}, {1000, 1000, 1000, 1000}, {250, 250, 250, 250}, {0, 256, 512, 768, 1000}},
        // A task that took no time: unchanged.
        {{0, 250, 500, 750, 1000}, {1000, 0, 1000, 1000}, {250, 250, 250, 250}, {0, 250, 500, 750, 1000}},
        // Fewer than two units a task: unchanged.
        {{0, 100, 200}, {1000, 1}, {100, 100}, {0, 100, 200}},
        // A task almost stopped keeps one unit.
        {{0, 192, 256}, {1, 1000000}, {1000000, 1}, {0, 192, 256}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(balancedShareBounds(c.bounds, c.ns.data(), c.patterns.data()), c.want) << c.bounds[1];
}

TEST(MLThreads, FewPatternsRunOnFewerTasks) {
    // One task for every `least` patterns, never more than the threads and
    // never none; the tasks kept split the patterns by the same rule.
    struct Case {
        uint32_t P, threads, least;
        std::vector<uint32_t> shares;
    };
    const Case cases[] = {
        {100, 8, 25, {25, 25, 25, 25}},
        {10, 4, 2, {3, 3, 3, 1}},
        {99, 8, 25, {33, 33, 33}},
        {24, 8, 25, {24}},
        {0, 8, 25, {}},
        {5000, 8, 25, {625, 625, 625, 625, 625, 625, 625, 625}},
        {199, 2, 100, {199}},
        {200, 2, 100, {100, 100}},
    };
    for (const Case& c : cases) {
        MinPatternsPerTask least(c.least);
        Split s(c.P, c.threads);
        EXPECT_EQ(s.group.nThreads, std::max<uint32_t>(uint32_t(c.shares.size()), 1u)) << c.P;
        if (c.P > 0) EXPECT_EQ(s.shares(), c.shares) << c.P << " on " << c.threads;
        EXPECT_EQ((s.run.flags & kAMLMultithreading) != 0, c.shares.size() > 1) << c.P;
    }
    // The factory value: a run of fewer patterns than it has one task, a run
    // of eight times as many has eight.
    const uint32_t factory = setMLMinPatternsPerTask(1);
    setMLMinPatternsPerTask(factory);
    EXPECT_GT(factory, 1u);
    EXPECT_EQ(Split(factory - 1, 8).group.nThreads, 1u);
    EXPECT_EQ(Split(2 * factory, 8).group.nThreads, 2u);
    EXPECT_EQ(Split(8 * factory, 8).group.nThreads, 8u);
    EXPECT_EQ(Split(100 * factory, 8).group.nThreads, 8u);
}

TEST(MLThreads, RowsAreSplitEvenlyWithTheRestOnTheLastTask) {
    MinPatternsPerTask every(1);
    Split s(10, 4);
    s.group.nRows = 10;
    const uint32_t want[4][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 9}};
    for (int i = 0; i < 4; ++i) {
        uint32_t first = 0, last = 0;
        getCLRangeForThread(i, &s.group, &first, &last);
        EXPECT_EQ(first, want[i][0]) << i;
        EXPECT_EQ(last, want[i][1]) << i;
    }
}

// ---- combining the tasks ------------------------------------------------------------------------

// Fake kernels over a vector of per-pattern counters: each pattern of the
// range is counted once; the loop asks for rescaling when pattern 37 is in
// its range, the evaluator fails when pattern 61 is.
std::vector<int> gVisits;
int gFailAt = -1;
int countingLoop(const CLStep& s) {
    for (uint32_t p = s.patLo; p < s.patHi; ++p)
        ++gVisits[p];
    return s.patLo <= 37 && 37 < s.patHi;
}
EvalResult countingEval(const EvalStep& s) {
    if (gFailAt >= 0 && s.patLo <= uint32_t(gFailAt) && uint32_t(gFailAt) < s.patHi)
        return EvalResult{-2.0, DBL_MAX, DBL_MAX};
    EvalResult r{0.0, 0.0, 0.0};
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        ++gVisits[p];
        r.negLnL += p;
        r.negDeriv1 += 1.0;
        r.negDeriv2 += 0.5;
    }
    return r;
}

class MLThreadGroup : public ::testing::Test {
  protected:
    MinPatternsPerTask every{1};
    ModelGroup group{};
    ModelGroup* previousGroup = nullptr;
    void start(uint32_t P, uint32_t threads) {
        ASSERT_NE(startActiveML(), nullptr);
        ActiveML* run = getActiveML();
        run->nThreads = threads;
        run->flags = kAMLMultithreading;
        group.nPatterns = P;
        setMLTasksForGroup(run, &group);
        previousGroup = setActiveModelGroup(&group);
        gVisits.assign(P, 0);
        gFailAt = -1;
    }
    void TearDown() override {
        endMLMultithreading();
        finishActiveML(getActiveML());
        setActiveModelGroup(previousGroup);
    }
};

TEST_F(MLThreadGroup, EveryPatternIsComputedOnceAndTheFlagsAreCombined) {
    for (uint32_t threads : {1u, 2u, 4u, 8u}) {
        start(100, threads);
        CLStep step{};
        step.patLo = 0;
        step.patHi = 100;
        EXPECT_EQ(runCLLoopTasks(&group, countingLoop, step), 1) << threads;
        EXPECT_EQ(gVisits, std::vector<int>(100, 1)) << threads;
        EXPECT_EQ(getActiveMLThreadGroup() != nullptr, threads > 1);
        gVisits.assign(100, 0);
        EvalStep e{};
        e.patLo = 0;
        e.patHi = 100;
        const EvalResult r = runEvalTasks(&group, countingEval, e);
        EXPECT_EQ(r.negLnL, 4950.0) << threads;
        EXPECT_EQ(r.negDeriv1, 100.0);
        EXPECT_EQ(r.negDeriv2, 50.0);
        EXPECT_EQ(gVisits, std::vector<int>(100, 1)) << threads;
        // A task meeting an unusable site likelihood: the failure triple.
        gFailAt = 61;
        const EvalResult f = runEvalTasks(&group, countingEval, e);
        EXPECT_EQ(f.negLnL, -2.0) << threads;
        EXPECT_EQ(f.negDeriv1, DBL_MAX);
        EXPECT_EQ(f.negDeriv2, DBL_MAX);
        TearDown();
    }
}

// The first worker thread that runs a share of the loop ends there, before
// it has touched a pattern; the calling thread waits inside its own share
// until then, so that it cannot take every share itself.  The counting loop
// adds to its patterns in place, as a polytomy's loop multiplies its output.
std::atomic<bool> gEndWorker{false};
pthread_t gCaller;
void endFirstWorkerHere() {
    if (gEndWorker.load()) {
        if (pthread_equal(pthread_self(), gCaller)) {
            while (gEndWorker.load())
                sched_yield();
        } else if (gEndWorker.exchange(false)) {
            pthread_exit(nullptr);
        }
    }
}
int endingLoop(const CLStep& s) {
    endFirstWorkerHere();
    return countingLoop(s);
}
struct AddToShare {
    static void run(int task, int nTasks, void* context) {
        uint32_t lo = 0, hi = 0;
        mlTaskPatterns(task, nTasks, static_cast<const ModelGroup*>(context), &lo, &hi);
        for (uint32_t p = lo; p < hi; ++p)
            ++gVisits[p];
    }
};

TEST_F(MLThreadGroup, AWorkerThatEndedLeavesItsShareToTheCaller) {
    start(100, 4);
    CLStep step{};
    step.patLo = 0;
    step.patHi = 100;
    gCaller = pthread_self();
    gEndWorker = true;
    // The shares the living tasks did are not computed a second time.
    EXPECT_EQ(runCLLoopTasks(&group, endingLoop, step), 1);
    EXPECT_EQ(gVisits, std::vector<int>(100, 1));
    // Later steps go on without that worker.
    EXPECT_EQ(runCLLoopTasks(&group, countingLoop, step), 1);
    EXPECT_EQ(gVisits, std::vector<int>(100, 2));
    EvalStep e{};
    e.patLo = 0;
    e.patHi = 100;
    const EvalResult r = runEvalTasks(&group, countingEval, e);
    EXPECT_EQ(r.negLnL, 4950.0);
    EXPECT_EQ(r.negDeriv1, 100.0);
    EXPECT_EQ(gVisits, std::vector<int>(100, 3));
    runMLTasks(&group, AddToShare::run, &group);
    EXPECT_EQ(gVisits, std::vector<int>(100, 4));
}

// A piece that counts its patterns; while gEndWorker is set, the first
// worker thread that takes a piece ends in it before it has touched a
// pattern, and the calling thread waits in its own first piece until then.
void endingPiece(int task, int nTasks, void* context) {
    endFirstWorkerHere();
    AddToShare::run(task, nTasks, context);
}

TEST_F(MLThreadGroup, EveryPieceRunsOnceAndAnEndedWorkersPiecesFallToTheCaller) {
    const ThreadsAndPieces cases[] = {{1, 4}, {2, 1}, {4, 4}, {8, 3}};
    for (const auto [threads, pieces] : cases) {
        start(1000, uint32_t(threads));
        const PiecesPerShare split(pieces);
        EXPECT_EQ(mlPieceCount(&group), threads > 1 ? uint32_t(threads) * pieces : 1u);
        for (int round = 1; round <= 3; ++round) {
            runMLPieces(&group, AddToShare::run, &group);
            EXPECT_EQ(gVisits, std::vector<int>(1000, round))
                << threads << " threads, " << pieces << " pieces";
        }
        TearDown();
    }
    // The pieces the living tasks did are not done a second time, and the
    // rounds after go on without the ended worker.
    start(1000, 4);
    const PiecesPerShare split(4);
    gCaller = pthread_self();
    gEndWorker = true;
    runMLPieces(&group, endingPiece, &group);
    EXPECT_FALSE(gEndWorker.load());
    EXPECT_EQ(gVisits, std::vector<int>(1000, 1));
    runMLPieces(&group, AddToShare::run, &group);
    EXPECT_EQ(gVisits, std::vector<int>(1000, 2));
}

TEST_F(MLThreadGroup, OnlyTheFirstCallerStartsTheThreads) {
    start(50, 4);
    bool startedHere = false;
    EXPECT_EQ(ensureMLThreadGroupRunning(&startedHere), 0);
    EXPECT_TRUE(startedHere);
    ThdGrp* threads = getActiveMLThreadGroup();
    ASSERT_NE(threads, nullptr);
    EXPECT_EQ(thdGrp_getNumTasks(threads), 4);
    EXPECT_EQ(ensureMLThreadGroupRunning(&startedHere), 0);
    EXPECT_FALSE(startedHere);
    EXPECT_EQ(getActiveMLThreadGroup(), threads);
    // Switched off, the steps run on the calling thread alone.
    EXPECT_TRUE(setMLMultithreadFlag(false));
    EXPECT_FALSE(isMLMultithreadingActive());
    CLStep step{};
    step.patLo = 0;
    step.patHi = 50;
    EXPECT_EQ(runCLLoopTasks(&group, countingLoop, step), 1);
    EXPECT_EQ(gVisits, std::vector<int>(50, 1));
    endMLMultithreading();
    EXPECT_EQ(getActiveMLThreadGroup(), nullptr);
}

// ---- whole runs -----------------------------------------------------------------------------------

constexpr const char* kPrimates = "dimensions ntax=6 nchar=60; format datatype=dna missing=? gap=-; matrix\n"
                                  "Lemur   AAGCTTCATAGGAGCAACCATTCTAATAATCGCACATGGCCTTACATCATCCATATTATT\n"
                                  "Tarsier AAGTTTCATTGGAGCCACCACTCTTATAATTGCCCATGGCCTCACCTCCTCCCTATTATT\n"
                                  "Macaca  AAGCTTCTCCGGCGCAACCACCCTTATAATCGCCCACGGGCTCACCTCATCCATATTATT\n"
                                  "Gibbon  AAGCTTTACAGGTGCAACCGTCCTCATAATCGCCCACGGACTAACCTCTTCCCTGCTATT\n"
                                  "Human   AAGCTTCACCGGCGCAGTCATTCTCATAATCGCCCACGGGCTTACATCCTCATTACTATT\n"
                                  "Chimp   AAGCTTCACCGGCGCAATTATCCTCATAATCGCCCACGGACTTACATCCTCATTATTATT\n"
                                  ";\nend;\n";

class MLThreadRun : public status_test::StatusTest {
  protected:
    MinPatternsPerTask every{1};
    void SetUp() override {
        StatusTest::SetUp();
        setProcessorCounts(8, 8);
        load(kPrimates);
    }
    void TearDown() override {
        disposeML(true, true);
        setProcessorCounts(-1, 0);
        StatusTest::TearDown();
    }
    // Sets the model with the given number of threads and starts a run on
    // the six-taxon tree; null (with the failure recorded) when either fails.
    tree_test::TreePtr startRun(int threads, const char* settings) {
        const std::string lset = "userbrlens=yes nthreads=" + std::to_string(threads) + " " + settings + ";";
        EXPECT_EQ(run(lset, doLsetCmd), 0) << output();
        if (HasFailure()) return nullptr;
        tree_test::TreePtr t = tree_test::build(kSixTaxa, 6, false, false);
        EXPECT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
        if (HasFailure()) return nullptr;
        return t;
    }
    static constexpr const char* kSixTaxa = "(0:0.2,1:0.3,(2:0.15,(3:0.12,(4:0.05,5:0.06):0.03):0.04):0.1)";
};

TEST_F(MLThreadRun, OneTwoFourAndEightThreadsAgree) {
    const char* settings[] = {
        "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=(0.35 0.25 0.15) rates=gamma shape=0.5 pinvar=0.25 "
        "clrescale=0.9",
        "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 pinvar=0 vectorize=no",
    };
    for (const char* s : settings) {
        std::vector<EvalResult> reference;
        for (int threads : {1, 2, 4, 8}) {
            tree_test::TreePtr t = startRun(threads, s);
            ASSERT_NE(t, nullptr) << s;
            ModelGroup* group = getActiveMLGroup();
            EXPECT_EQ(group->nThreads, uint32_t(threads)) << s;
            EXPECT_EQ(isMLMultithreadingActive(), threads > 1);
            size_t e = 0;
            for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next, ++e) {
                resetCLAs(group, t.get(), true);
                EvalResult r = evaluateEdge(v, group, 7);
                ASSERT_GT(r.negLnL, 100.0) << s;
                if (threads == 1) {
                    reference.push_back(r);
                    continue;
                }
                const EvalResult& want = reference[e];
                EXPECT_NEAR(r.negLnL, want.negLnL, kThreadRelTol * want.negLnL)
                    << s << " threads " << threads;
                EXPECT_NEAR(r.negDeriv1, want.negDeriv1, 1e-10 * std::fabs(want.negDeriv1) + 1e-12);
                EXPECT_NEAR(r.negDeriv2, want.negDeriv2, 1e-10 * std::fabs(want.negDeriv2) + 1e-12);
            }
            EXPECT_EQ(getActiveMLThreadGroup() != nullptr, threads > 1);
            disposeML(true, true);
        }
    }
}

// Six random sequences of 1,500 sites, every fifth site constant (so that
// the run is not conditioned on variability): about 1,200 patterns.  With
// missing, t0 is missing on that many sites before them, whose patterns
// sort last: the arrays above t0 and t1 are not small on those patterns,
// and the last shares of a step meet no value below a threshold that the
// others meet.
std::string randomDataBlock(int missing = 0) {
    std::mt19937 rng(5);
    const int sites = 1500 + missing;
    std::string text = "dimensions ntax=6 nchar=" + std::to_string(sites) + "; format datatype=dna; matrix\n";
    std::vector<std::string> rows(6);
    for (int site = 0; site < sites; ++site) {
        const char constant = "ACGT"[rng() % 4];
        for (std::string& row : rows)
            row.push_back(site % 5 == 0 ? constant : "ACGT"[rng() % 4]);
        if (site < missing) rows[0].back() = '?';
    }
    for (int t = 0; t < 6; ++t)
        text += "t" + std::to_string(t) + " " + rows[size_t(t)] + "\n";
    return text + ";\nend;\n";
}

TEST_F(MLThreadRun, AnEdgesSpectralFormIsTheSameOnAnyNumberOfThreads) {
    // The form's runs of patterns are summed each in pattern order and the
    // runs' sums are added in one order, so the values are equal to the
    // last bit, however the shares are split into pieces and whichever
    // thread takes a piece.  At every kernel level the processor has, its vector forms
    // from AVX2 on (a four-state run takes the widest by default).  Also
    // with the fork steps of the edge's arrays queued and run in one round
    // with the preparation (each task preparing the patterns it computed,
    // the runs two tasks share summed after the round; on 3 and 8 threads
    // the shares end inside runs), under thresholds at which shares are
    // rescaled and left pending, and then with the queued steps run by the
    // evaluation of the edge instead.
    load(randomDataBlock(900));
    const char* settings[] = {
        "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=empirical rates=gamma shape=0.5 pinvar=0.2",
        "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 pinvar=0 precision=single",
        "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=empirical rates=gamma shape=0.5 pinvar=0 "
        "clrescale=1e-5",
        "nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.3 pinvar=0.2 clrescale=1e-6",
    };
    // The levels the processor has, read from its feature table (before
    // start-up every run stays at SSE2).
    initProcessorFeatures(nullptr);
    initMLKernelIsa();
    const int saved = setMLKernelIsa(kIsaAVX512);
    const int widest = getMLKernelIsa();
    for (int isa = kIsaScalar; isa <= widest; ++isa) {
        setMLKernelIsa(isa);
        for (const char* s : settings) {
            std::vector<double> reference;
            std::map<int, std::vector<double>> evalReference;
            for (const bool queued : {false, true})
                for (const auto [threads, pieces] : kThreadsAndPieces) {
                    // Queued, the shares of a step that meet no value below
                    // the threshold are left pending, and the steps after it
                    // run again.
                    const bool leavePending = setForkSharesLeavePending(queued);
                    const PiecesPerShare split(pieces);
                    tree_test::TreePtr t = startRun(threads, s);
                    ASSERT_NE(t, nullptr) << s;
                    ModelGroup* group = getActiveMLGroup();
                    ASSERT_GT(group->nPatterns, 1000u);
                    EXPECT_EQ(group->nThreads, uint32_t(threads));
                    // No level but the widest has a single-precision nucleotide family.
                    if (group->kernelTable->isa != isa) {
                        ASSERT_TRUE(group->kernelTable->singlePrecision()) << s << " level " << isa;
                        ASSERT_LT(group->kernelTable->isa, isa);
                    }
                    std::vector<double> got, evals;
                    for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next) {
                        resetCLAs(group, t.get(), true);
                        ASSERT_GE(queued ? updateCLforEdgeQueued(v, group) : updateCLforEdge(v, group), 0);
                        EvalResult first{};
                        ASSERT_TRUE(prepareEdgeSpectrum(v, group, &first)) << s;
                        got.insert(got.end(), {first.negDeriv1, first.negDeriv2});
                        const double len = v->brlen;
                        for (double at : {len, 0.5 * len, 0.7}) {
                            v->brlen = at;
                            const EvalResult r = evaluateEdgeSpectrum(7);
                            got.insert(got.end(), {r.negLnL, r.negDeriv1, r.negDeriv2});
                        }
                        v->brlen = len;
                        // The edge's evaluation sums its tasks' results: equal
                        // for equal numbers of threads.
                        resetCLAs(group, t.get(), true);
                        ASSERT_GE(queued ? updateCLforEdgeQueued(v, group) : updateCLforEdge(v, group), 0);
                        const EvalResult r = evaluateEdge(v, group, 7);
                        evals.insert(evals.end(), {r.negLnL, r.negDeriv1, r.negDeriv2});
                    }
                    if (threads == 1 && !queued)
                        reference = got;
                    else
                        EXPECT_EQ(got, reference) << s << " level " << isa << " threads " << threads
                                                  << " pieces " << pieces << (queued ? " queued" : "");
                    if (!queued)
                        evalReference[threads * 100 + int(pieces)] = evals;
                    else
                        EXPECT_EQ(evals, evalReference[threads * 100 + int(pieces)])
                            << s << " level " << isa << " threads " << threads << " pieces " << pieces;
                    setForkSharesLeavePending(leavePending);
                    disposeML(true, true);
                }
        }
    }
    setMLKernelIsa(saved);
}

// Every value of an array, its rescalers included, as doubles.
std::vector<double> arrayValues(const void* slot, const ModelGroup* group) {
    const auto* cla = static_cast<const CondLikeArray*>(slot);
    std::vector<double> v;
    if (cla == nullptr) return v;
    for (uint32_t i = 0; i < group->claLength; ++i)
        v.push_back(cla->data != nullptr ? cla->data[i] : double(cla->fdata[i]));
    return v;
}

TEST_F(MLThreadRun, ArraysRescaledAsTheKernelRunsEqualThoseRescaledAfterIt) {
    // Each step of a fork is one round of the tasks: every task sets the
    // output's rescalers from the inputs' on its own patterns (zero, copy,
    // sum, or the sum with a further polytomy input), then runs the kernel
    // and rescales run by run as it computes; a share with no value below
    // the threshold is rescaled at its end or after the step when another
    // share met one.
    // The reference sets the rescalers on the calling thread and rescales
    // each step's array by a pass after it.  Thresholds at which every
    // array, some patterns of some arrays or hardly any fall below, on a
    // binary tree, on one with a basal and an inner polytomy, and under a
    // model partition (two site categories, four and one rate categories):
    // the arrays, rescalers included, are equal to the last bit on any
    // number of threads, with the shares whole or split into pieces.
    load(randomDataBlock(900));
    const std::string model = "nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=empirical rates=gamma shape=0.5 "
                              "pinvar=0 ";
    struct Case {
        std::string settings;
        const char* tree;
        bool partition;
    };
    const char* polytomies = "(0:0.2,1:0.3,2:0.15,(3:0.12,4:0.05,5:0.06):0.1)";
    const Case cases[] = {
        {model + "clrescale=0.9 precision=double", kSixTaxa, false},
        {model + "clrescale=1e-4 precision=double", kSixTaxa, false},
        {model + "clrescale=1e-7 precision=double", kSixTaxa, false},
        {model + "clrescale=1e-4 precision=single", kSixTaxa, false},
        {model + "clrescale=1e-6 precision=single", kSixTaxa, false},
        {model + "clrescale=0.9 precision=double", polytomies, false},
        {model + "clrescale=1e-4 precision=double", polytomies, false},
        // Shares left pending by a polytomy's first step on 8 threads.
        {model + "clrescale=1e-6 precision=double", polytomies, false},
        {model + "clrescale=1e-4 precision=single", polytomies, false},
        {"clrescale=0.9 precision=double", kSixTaxa, true},
        {"clrescale=1e-4 precision=double", polytomies, true},
        {"clrescale=1e-4 precision=single", polytomies, true},
    };
    const bool previous = setRescaleAsKernelRuns(true);
    for (const Case& c : cases) {
        const std::string where = c.settings + " on " + c.tree + (c.partition ? " partitioned" : "");
        if (c.partition) {
            ASSERT_EQ(
                run("nst=2 tratio=3 basefreq=empirical rates=gamma shape=0.4 ncat=4 pinvar=0 model=first;",
                    doLsetCmd),
                0)
                << output();
            ASSERT_EQ(run("nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=empirical rates=equal pinvar=0 "
                          "model=second;",
                          doLsetCmd),
                      0)
                << output();
            ASSERT_EQ(run("halves = first: 1-1200, second: 1201-2400;", doModPartitionCmd), 0) << output();
            ASSERT_EQ(run("mpartition=halves;", doLsetCmd), 0) << output();
        }
        std::vector<std::vector<double>> reference;
        size_t rescaledPatterns = 0, unscaledPatterns = 0;
        for (int mode : {0, 1, 2})
            for (const auto [threads, pieces] : kThreadsAndPieces) {
                const PiecesPerShare split(pieces);
                // 0: rescaled after each step; 1: as the kernel runs; 2: the
                // same, a share that met no value below the threshold always
                // left pending (the steps of an edge run in one round, and
                // those after a step that left shares pending run again).
                const bool asKernelRuns = mode > 0;
                setRescaleAsKernelRuns(asKernelRuns);
                setForkSharesLeavePending(mode == 2);
                const std::string lset =
                    "userbrlens=yes nthreads=" + std::to_string(threads) + " " + c.settings + ";";
                ASSERT_EQ(run(lset, doLsetCmd), 0) << output();
                tree_test::TreePtr t = tree_test::build(c.tree, 6, false, false);
                ASSERT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
                ModelGroup* group = getActiveMLGroup();
                ASSERT_GT(group->nPatterns, 1000u);
                ASSERT_EQ(group->nThreads, uint32_t(threads));
                ASSERT_EQ(group->nSiteCats, c.partition ? 2u : 1u);
                std::vector<std::vector<double>> got;
                for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next) {
                    resetCLAs(group, t.get(), true);
                    ASSERT_GE(updateCLforEdge(v, group), 0) << where;
                    for (const void* slot : {v->downCLA, v->upCLA}) {
                        got.push_back(arrayValues(slot, group));
                        if (got.back().empty()) continue;
                        const double* resc = got.back().data() + group->rescalerOffset / group->claElemSize;
                        for (uint32_t p = 0; p < group->nPatterns; ++p)
                            ++(resc[p] != 0.0 ? rescaledPatterns : unscaledPatterns);
                    }
                }
                if (!asKernelRuns && threads == 1)
                    reference = got;
                else
                    EXPECT_EQ(got, reference) << where << (asKernelRuns ? " as the kernel runs" : " after")
                                              << (mode == 2 ? ", left pending" : "") << ", threads "
                                              << threads << ", pieces " << pieces;
                disposeML(true, true);
            }
        setForkSharesLeavePending(false);
        if (c.partition) ASSERT_EQ(run("mpartition=none;", doLsetCmd), 0) << output();
        // The case rescales something (the others keep arrays unscaled).
        EXPECT_GT(rescaledPatterns, 0u) << where;
        EXPECT_GT(unscaledPatterns, 0u) << where;
    }
    setRescaleAsKernelRuns(previous);
}

TEST_F(MLThreadRun, BranchLengthsAreTheSameWhateverTheSplitOfThePatterns) {
    // The branch-length optimisation on 4 threads with the patterns split
    // unevenly (the shares of tasks that run at different speeds), fixed or
    // moved by the balancer after every round of timed pieces, gives the
    // lengths and -lnL of the even split to the last bit, arrays rescaled or
    // not: the speeds of the processors change no digit of a result.
    load(randomDataBlock(900));
    const std::string model =
        "userbrlens=no nst=6 rmatrix=(1.2 3.5 0.8 1.1 4.2) basefreq=empirical rates=gamma "
        "shape=0.5 pinvar=0 precision=double ";
    for (const char* rescale : {"clrescale=0.9", "clrescale=1e-4", "clrescale=1e-6"}) {
        std::vector<double> reference;
        for (int split = 0; split < 3; ++split) {
            // 0: the even split; 1: an uneven split held; 2: the balancer every round.
            const int threads = 4;
            ASSERT_EQ(run(model + rescale + " nthreads=" + std::to_string(threads) + ";", doLsetCmd), 0)
                << output();
            tree_test::TreePtr t = tree_test::build(kSixTaxa, 6, false, false);
            ASSERT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            ASSERT_EQ(group->nThreads, uint32_t(threads));
            const bool wasBalancing = setMLShareBalancing(split == 2, 1);
            if (split == 1) {
                ASSERT_EQ(ensureMLThreadGroupRunning(nullptr), 0);
                const uint32_t P = group->nPatterns;
                ASSERT_GT(P, 1000u);
                ASSERT_TRUE(setMLShareBounds(group, {0, 64, 704, P - 128, P}));
                EXPECT_EQ(mlShareBounds(group), (std::vector<uint32_t>{0, 64, 704, P - 128, P}));
            }
            std::vector<double> got{calcTreeLikelihood(t.get(), kLScoreNotScored)};
            for (TreeNode* v = t->root->firstChild; v != nullptr; v = v->next)
                got.push_back(v->brlen);
            if (split == 1) EXPECT_EQ(mlShareBounds(group)[1], 64u) << "the split held";
            setMLShareBalancing(wasBalancing);
            if (split == 0)
                reference = got;
            else
                EXPECT_EQ(got, reference) << rescale << " split " << split;
            disposeML(true, true);
        }
    }
}

TEST_F(MLThreadRun, ThreadsAboveTheProcessorsAreCappedWithANote) {
    setProcessorCounts(2, 4);
    ASSERT_EQ(run("userbrlens=yes nthreads=8 nst=1 basefreq=equal rates=equal pinvar=0;", doLsetCmd), 0);
    EXPECT_EQ(ml.nthreads, 8);
    tree_test::TreePtr t = tree_test::build(kSixTaxa, 6, false, false);
    ASSERT_EQ(initializeML(true, false, false, false, t.get()), 0) << output();
    EXPECT_EQ(getActiveML()->nThreads, 2u);
    EXPECT_EQ(getActiveMLGroup()->nThreads, 2u);
    EXPECT_NE(
        output().find("Note: 8 threads were requested, but only 2 processors are available; 2 threads will "
                      "be used."),
        std::string::npos)
        << output();
    EXPECT_GT(scoreTreeFixedLengths(t.get(), getActiveMLGroup()), 100.0);
}

} // namespace
