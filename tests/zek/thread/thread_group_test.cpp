#include "zek/thread/thread_group.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zek/base/memory.h"
#include "zek/io/hooks.h"
#include "tests/zek/printf_capture.h"

namespace {

using printf_capture::capturePrintf;
using printf_capture::gPrinted;
using printf_capture::vformat;

using namespace std::chrono_literals;

std::string gErrors;

int captureError(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    gErrors += std::to_string(code) + ":" + vformat(format, args) + "\n";
    va_end(args);
    return 1;
}

// The names of this process's threads.
std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            std::getline(comm, name);
            names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

int threadCount() {
    return int(threadNames().size());
}

// The thread count once it has come down to `expected`, or after two seconds.
// A joined thread has finished, but the kernel may list it a moment longer
// while it releases the task.
int threadCountAfterExit(int expected) {
    int count = threadCount();
    for (int i = 0; i < 200 && count != expected; i++) {
        std::this_thread::sleep_for(10ms);
        count = threadCount();
    }
    return count;
}

// Shared data of the test task functions: what each task did in its rounds.
struct Record {
    std::atomic<int> runs[8] = {};
    std::atomic<pthread_t> threads[8] = {};
    std::atomic<bool> slowFinished{false};
    int slowTask = -1;
};

int recordTask(int index, void* shared, void* taskData) {
    auto* r = static_cast<Record*>(shared);
    r->runs[index]++;
    r->threads[index] = pthread_self();
    if (taskData != nullptr) *static_cast<int*>(taskData) += index + 1;
    if (index == r->slowTask) {
        std::this_thread::sleep_for(60ms);
        r->slowFinished = true;
    }
    return 0;
}

class ThreadGroupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gPrinted.clear();
        gErrors.clear();
        init_zek_io(capturePrintf, captureError, nullptr);
        threadsBefore_ = threadCount();
    }
    void TearDown() override {
        thdGrp_setThreadStartFxn(nullptr);
        setProcessorCounts(-1, 0);
        // No group leaves a thread behind.
        EXPECT_EQ(threadCountAfterExit(threadsBefore_), threadsBefore_);
    }
    int threadsBefore_ = 0;
};

TEST_F(ThreadGroupTest, OneTaskRunsOnTheCallerWithoutThreads) {
    Record r;
    ThdGrp* g = thdGrp_create(1, nullptr, 0, &r, sizeof(int));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(threadCount(), threadsBefore_);
    EXPECT_EQ(thdGrp_getNumTasks(g), 1);
    thdGrp_setTaskFxn(g, 0, recordTask);
    for (int round = 0; round < 5; round++)
        EXPECT_EQ(thdGrp_start(g), 0);
    EXPECT_EQ(r.runs[0].load(), 5);
    EXPECT_TRUE(pthread_equal(r.threads[0].load(), pthread_self()));
    EXPECT_EQ(*static_cast<int*>(thdGrp_getTaskData(g, 0)), 5);
    EXPECT_EQ(thdGrp_destroy(g), nullptr);
}

TEST_F(ThreadGroupTest, EveryRoundRunsEveryTaskOnItsOwnThread) {
    const int n = 4;
    Record r;
    ThdGrp* g = thdGrp_create(n, nullptr, 0, &r, sizeof(int));
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < n; i++)
        thdGrp_setTaskFxn(g, i, recordTask);
    const int rounds = 200;
    for (int round = 0; round < rounds; round++) {
        ASSERT_EQ(thdGrp_start(g), 0);
        // Every task's work of this round is visible on return.
        for (int i = 0; i < n; i++)
            ASSERT_EQ(r.runs[i].load(), round + 1) << "task " << i;
    }
    std::set<pthread_t> threads;
    for (int i = 0; i < n; i++) {
        threads.insert(r.threads[i].load());
        EXPECT_EQ(*static_cast<int*>(thdGrp_getTaskData(g, i)), rounds * (i + 1));
    }
    EXPECT_EQ(threads.size(), size_t(n));
    EXPECT_TRUE(pthread_equal(r.threads[0].load(), pthread_self()));
    thdGrp_destroy(g);
}

TEST_F(ThreadGroupTest, ARoundEndsOnlyAfterTheSlowestTask) {
    Record r;
    r.slowTask = 2;
    ThdGrp* g = thdGrp_create(4, nullptr, 0, &r, 0);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 4; i++)
        thdGrp_setTaskFxn(g, i, recordTask);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(thdGrp_start(g), 0);
    EXPECT_TRUE(r.slowFinished.load());
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 60ms);
    thdGrp_destroy(g);
}

// Processor time of the whole process in milliseconds.
double processCpuMilliseconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

TEST_F(ThreadGroupTest, WaitingTasksSleepInsteadOfSpinning) {
    Record r;
    ThdGrp* g = thdGrp_create(4, nullptr, 0, &r, 0);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 4; i++)
        thdGrp_setTaskFxn(g, i, recordTask);
    ASSERT_EQ(thdGrp_start(g), 0);

    // Three idle workers for 300 ms: spinning would cost up to 900 ms.
    double before = processCpuMilliseconds();
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(processCpuMilliseconds() - before, 60.0);

    // A round in which task 2 takes 300 ms: task 0 and the other workers
    // sleep while they wait for it.
    r.slowTask = 2;
    for (int i = 0; i < 4; i++)
        if (i != 2) thdGrp_setTaskFxn(g, i, recordTask);
    before = processCpuMilliseconds();
    ASSERT_EQ(thdGrp_start(g), 0);
    EXPECT_TRUE(r.slowFinished.load());
    EXPECT_LT(processCpuMilliseconds() - before, 60.0);

    // Sleeping workers wake for the next round.
    r.slowTask = -1;
    ASSERT_EQ(thdGrp_start(g), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(r.runs[i].load(), 3) << "task " << i;
    thdGrp_destroy(g);
}

int recordAndPause(int index, void* shared, void*) {
    auto* r = static_cast<Record*>(shared);
    r->runs[index]++;
    // Task 1 sometimes outlasts the spin time, so that task 0 sleeps too.
    if (index == 1 && r->runs[index] % 3 == 0) std::this_thread::sleep_for(150us);
    return 0;
}

TEST_F(ThreadGroupTest, RoundsAroundTheSpinTimeLoseNoWakeUp) {
    // Gaps between rounds below, near and above the times a waiting task
    // spins and then yields before it sleeps, so that rounds start on
    // spinning, yielding and sleeping workers, the sleepers woken through
    // one another: a lost wake-up hangs a round.
    const int n = 4;
    Record r;
    ThdGrp* g = thdGrp_create(n, nullptr, 0, &r, 0);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < n; i++)
        thdGrp_setTaskFxn(g, i, recordAndPause);
    const std::chrono::microseconds gaps[] = {0us, 15us, 30us, 180us, 250us, 1ms, 3ms};
    int rounds = 0;
    for (int repeat = 0; repeat < 40; repeat++)
        for (auto gap : gaps) {
            if (gap.count() > 0) std::this_thread::sleep_for(gap);
            ASSERT_EQ(thdGrp_start(g), 0);
            rounds++;
            for (int i = 0; i < n; i++)
                ASSERT_EQ(r.runs[i].load(), rounds) << "task " << i << ", gap " << gap.count() << " us";
        }
    thdGrp_destroy(g);
}

TEST_F(ThreadGroupTest, FunctionsChangeBetweenRoundsAndNullIdles) {
    Record r;
    ThdGrp* g = thdGrp_create(3, nullptr, 0, &r, 0);
    ASSERT_NE(g, nullptr);
    thdGrp_start(g); // no functions yet: nothing runs
    thdGrp_setTaskFxn(g, 1, recordTask);
    thdGrp_start(g);
    thdGrp_setTaskFxn(g, 1, nullptr);
    thdGrp_setTaskFxn(g, 2, recordTask);
    thdGrp_start(g);
    thdGrp_setTaskFxn(g, 7, recordTask); // out of range: ignored
    EXPECT_EQ(r.runs[0].load(), 0);
    EXPECT_EQ(r.runs[1].load(), 1);
    EXPECT_EQ(r.runs[2].load(), 1);
    thdGrp_destroy(g);
}

TEST_F(ThreadGroupTest, TaskDataBlocksLieTogetherAlignedAndZeroed) {
    const uint32_t size = 24;
    ThdGrp* g = thdGrp_create(3, nullptr, 0, nullptr, size);
    ASSERT_NE(g, nullptr);
    auto* first = static_cast<uint8_t*>(thdGrp_getTaskData(g, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
    for (int i = 0; i < 3; i++) {
        auto* block = static_cast<uint8_t*>(thdGrp_getTaskData(g, i));
        EXPECT_EQ(block, first + i * size);
        for (uint32_t b = 0; b < size; b++)
            EXPECT_EQ(block[b], 0);
    }
    EXPECT_EQ(thdGrp_getTaskData(g, 3), nullptr);
    EXPECT_EQ(thdGrp_getTaskData(g, -1), nullptr);
    EXPECT_EQ(thdGrp_getTaskData(nullptr, 0), nullptr);
    EXPECT_EQ(thdGrp_getNumTasks(nullptr), 0);
    thdGrp_destroy(g);

    g = thdGrp_create(2, nullptr, 0, nullptr, 0);
    EXPECT_EQ(thdGrp_getTaskData(g, 1), nullptr);
    thdGrp_destroy(g);
}

TEST_F(ThreadGroupTest, WorkersAreNamedWithinTheSystemLimit) {
    ThdGrp* g = thdGrp_create(3, nullptr, 0, nullptr, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(threadCount(), threadsBefore_ + 2);
    thdGrp_start(g); // every worker has named itself once it took part in a round
    std::multiset<std::string> names;
    for (const std::string& name : threadNames())
        if (name.rfind("zek-tg", 0) == 0) names.insert(name);
    EXPECT_EQ(names, (std::multiset<std::string>{"zek-tg-1", "zek-tg-2"}));
    thdGrp_destroy(g);
}

TEST_F(ThreadGroupTest, DestroyRightAfterCreateEndsAllWorkers) {
    for (int rep = 0; rep < 20; rep++) {
        ThdGrp* g = thdGrp_create(4, nullptr, 0, nullptr, 16);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(thdGrp_destroy(g), nullptr);
        ASSERT_EQ(threadCountAfterExit(threadsBefore_), threadsBefore_) << "repetition " << rep;
    }
    EXPECT_EQ(thdGrp_destroy(nullptr), nullptr);
}

TEST_F(ThreadGroupTest, StackSizeFromArgumentOrAttributes) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    ThdGrp* g = thdGrp_create(2, &attributes, 0, nullptr, 0);
    ASSERT_NE(g, nullptr);
    thdGrp_destroy(g);
    pthread_attr_destroy(&attributes);

    g = thdGrp_create(2, nullptr, 1 << 20, nullptr, 0);
    ASSERT_NE(g, nullptr);
    thdGrp_destroy(g);

    // A stack too small for any thread fails like a thread that cannot start.
    EXPECT_EQ(thdGrp_create(2, nullptr, 16, nullptr, 0), nullptr);
    EXPECT_EQ(gErrors, "0:Attempt to create 2 multithreaded tasks failed.  Either reduce the number of "
                       "threads or disable multithreading.\n");
}

std::atomic<int> gStartsLeft{0};

int failingStart(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*), void* argument) {
    if (gStartsLeft.fetch_sub(1) <= 0) return EAGAIN;
    return pthread_create(thread, attributes, body, argument);
}

TEST_F(ThreadGroupTest, AThreadThatCannotStartLeavesNoThreadRunning) {
    for (int started : {0, 1, 3}) {
        gErrors.clear();
        gStartsLeft = started;
        thdGrp_setThreadStartFxn(failingStart);
        EXPECT_EQ(thdGrp_create(6, nullptr, 0, nullptr, 8), nullptr);
        EXPECT_EQ(gErrors, "0:Attempt to create 6 multithreaded tasks failed.  Either reduce the number of "
                           "threads or disable multithreading.\n");
        EXPECT_EQ(threadCountAfterExit(threadsBefore_), threadsBefore_) << started << " workers had started";
    }
}

int endThreadOfTask2(int index, void* shared, void*) {
    static_cast<Record*>(shared)->runs[index]++;
    if (index == 2) pthread_exit(nullptr);
    return 0;
}

TEST_F(ThreadGroupTest, AWorkerThatEndedDoesNotHangTheGroup) {
    Record r;
    ThdGrp* g = thdGrp_create(4, nullptr, 0, &r, 0);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 4; i++)
        thdGrp_setTaskFxn(g, i, endThreadOfTask2);
    EXPECT_EQ(thdGrp_start(g), 1); // task 2's thread ended inside the round
    EXPECT_EQ(thdGrp_start(g), 1); // and is missing from the next one
    EXPECT_EQ(r.runs[1].load(), 2);
    EXPECT_EQ(r.runs[2].load(), 1);
    EXPECT_EQ(r.runs[3].load(), 2);
    EXPECT_EQ(thdGrp_destroy(g), nullptr);
}

// Shared rounds: the shares each task took, and a worker thread held at its
// start until the test lets it go (it takes part in no round until then).
struct Shares {
    ThdGrp* group = nullptr;
    std::atomic<int> done[8] = {};
    std::atomic<int> by[8] = {}; // the task that did share i last
};

int takeShares(int index, void* shared, void*) {
    auto* s = static_cast<Shares*>(shared);
    for (int i; (i = thdGrp_takeShare(s->group, index)) >= 0;) {
        s->done[i]++;
        s->by[i] = index;
    }
    return 0;
}

// A group of n tasks (at most 8) whose tasks all take shares of s.
ThdGrp* sharesGroup(Shares* s, int n) {
    s->group = thdGrp_create(n, nullptr, 0, s, 0);
    for (int i = 0; s->group != nullptr && i < n; i++)
        thdGrp_setTaskFxn(s->group, i, takeShares);
    return s->group;
}

int markTask(int index, void* shared, void*) {
    static_cast<Shares*>(shared)->by[index] = 100 + index;
    return 0;
}

std::atomic<bool> gReleaseHeld{false};
std::atomic<int> gHeldStarts{0};
struct HeldStart {
    void* (*body)(void*);
    void* argument;
};
void* heldBody(void* p) {
    const HeldStart start = *static_cast<HeldStart*>(p);
    delete static_cast<HeldStart*>(p);
    while (!gReleaseHeld.load())
        std::this_thread::sleep_for(1ms);
    return start.body(start.argument);
}
// The first worker started is held.
int holdFirstStart(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                   void* argument) {
    if (gHeldStarts.fetch_add(1) != 0) return pthread_create(thread, attributes, body, argument);
    return pthread_create(thread, attributes, heldBody, new HeldStart{body, argument});
}

TEST_F(ThreadGroupTest, ASharedRoundDoesNotWaitForAWorkerThatIsHeldBack) {
    gReleaseHeld = false;
    gHeldStarts = 0;
    thdGrp_setThreadStartFxn(holdFirstStart);
    const int n = 4;
    Shares s;
    ThdGrp* g = sharesGroup(&s, n);
    ASSERT_NE(g, nullptr);
    // Task 1 has not begun to run: every round ends, every share done once,
    // share 1 by another task.
    for (int round = 1; round <= 50; round++) {
        ASSERT_EQ(thdGrp_startShared(g), 0);
        for (int i = 0; i < n; i++)
            ASSERT_EQ(s.done[i].load(), round) << "share " << i;
        ASSERT_NE(s.by[1].load(), 1);
    }
    // Let go, it takes part in a lock-step round (which waits for it) and
    // then in shared rounds again.
    gReleaseHeld = true;
    for (int i = 0; i < n; i++)
        thdGrp_setTaskFxn(g, i, markTask);
    ASSERT_EQ(thdGrp_start(g), 0);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(s.by[i].load(), 100 + i);
    for (int i = 0; i < n; i++)
        thdGrp_setTaskFxn(g, i, takeShares);
    ASSERT_EQ(thdGrp_startShared(g), 0);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(s.done[i].load(), 51);
    thdGrp_destroy(g);
}

// Task 0's shares in the order it took them.
struct TakeOrder {
    ThdGrp* group = nullptr;
    std::vector<int> order;
};
int recordOrder(int index, void* shared, void*) {
    auto* t = static_cast<TakeOrder*>(shared);
    if (index != 0) return 0;
    for (int i; (i = thdGrp_takeShare(t->group, 0)) >= 0;)
        t->order.push_back(i);
    return 0;
}

// Two tasks recording task 0's order, the worker held at its start (until
// gReleaseHeld); two->group is null when the group could not be made.
void startHeldPair(TakeOrder* two) {
    gReleaseHeld = false;
    gHeldStarts = 0;
    thdGrp_setThreadStartFxn(holdFirstStart);
    two->group = thdGrp_create(2, nullptr, 0, two, 0);
    for (int i = 0; two->group != nullptr && i < 2; i++)
        thdGrp_setTaskFxn(two->group, i, recordOrder);
}

TEST_F(ThreadGroupTest, ATaskTakesItsOwnShareFirstAndThenALateTasks) {
    // One task: its share.  Two tasks, the worker held at its start: task 0
    // takes its own share, then the worker's, and in the next round both
    // afresh.
    TakeOrder one;
    one.group = thdGrp_create(1, nullptr, 0, &one, 0);
    ASSERT_NE(one.group, nullptr);
    thdGrp_setTaskFxn(one.group, 0, recordOrder);
    for (int round = 0; round < 2; round++) {
        one.order.clear();
        ASSERT_EQ(thdGrp_startShared(one.group), 0);
        EXPECT_EQ(one.order, (std::vector<int>{0})) << "round " << round;
    }
    thdGrp_destroy(one.group);

    TakeOrder two;
    startHeldPair(&two);
    ASSERT_NE(two.group, nullptr);
    for (int round = 0; round < 2; round++) {
        two.order.clear();
        ASSERT_EQ(thdGrp_startShared(two.group), 0);
        EXPECT_EQ(two.order, (std::vector<int>{0, 1})) << "round " << round;
    }
    gReleaseHeld = true;
    thdGrp_destroy(two.group);
}

TEST_F(ThreadGroupTest, PiecesAreTakenOwnFromTheFrontAndOthersFromTheBack) {
    // Two tasks, the worker held at its start: task 0 takes its own pieces
    // in order, then the worker's from the last, every round afresh.
    TakeOrder two;
    startHeldPair(&two);
    ASSERT_NE(two.group, nullptr);
    for (int round = 0; round < 2; round++) {
        two.order.clear();
        ASSERT_EQ(thdGrp_startPieces(two.group, 3), 0);
        EXPECT_EQ(two.order, (std::vector<int>{0, 1, 2, 5, 4, 3})) << "round " << round;
    }
    // A shared round after it hands out whole shares again.
    two.order.clear();
    ASSERT_EQ(thdGrp_startShared(two.group), 0);
    EXPECT_EQ(two.order, (std::vector<int>{0, 1}));
    gReleaseHeld = true;
    thdGrp_destroy(two.group);
}

TEST_F(ThreadGroupTest, EveryPieceIsDoneOnceWhenEveryTaskTakesPart) {
    // Four tasks, all running, 2 pieces each (8 pieces, the size of the
    // record), many rounds: each piece once a round, whoever took it.
    const int n = 4;
    Shares s;
    ThdGrp* g = sharesGroup(&s, n);
    ASSERT_NE(g, nullptr);
    for (int round = 1; round <= 200; round++) {
        ASSERT_EQ(thdGrp_startPieces(g, 2), 0);
        for (int i = 0; i < 2 * n; i++)
            ASSERT_EQ(s.done[i].load(), round) << "piece " << i;
    }
    thdGrp_destroy(g);
}

TEST_F(ThreadGroupTest, RoundCountsAddUpAndShowWhoTookALateTasksPieces) {
    // Four tasks, task 1 held at its start, 2 pieces each: with the counts
    // on, every piece of every round is counted once, task 1's by the
    // others; task 1 counts nothing.  Off, nothing is counted and the counts
    // start again at 0.
    gReleaseHeld = false;
    gHeldStarts = 0;
    thdGrp_setThreadStartFxn(holdFirstStart);
    const int n = 4, m = 2, rounds = 40;
    Shares s;
    ThdGrp* g = sharesGroup(&s, n);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(thdGrp_startPieces(g, m), 0); // not counted
    thdGrp_setStats(g, true);
    for (int round = 0; round < rounds; round++)
        ASSERT_EQ(thdGrp_startPieces(g, m), 0);
    ThdTaskStats each[n];
    ThdGrpStats total = thdGrp_getStats(g, each);
    EXPECT_EQ(total.rounds, uint64_t(rounds));
    uint64_t pieces = 0, other = 0;
    for (int i = 0; i < n; i++) {
        pieces += each[i].ownPieces + each[i].otherPieces;
        other += each[i].otherPieces;
        EXPECT_LE(each[i].rounds, uint64_t(rounds)) << "task " << i;
    }
    EXPECT_EQ(pieces, uint64_t(rounds * n * m));
    EXPECT_GE(other, uint64_t(rounds * m)); // at least all of task 1's
    EXPECT_EQ(each[0].rounds, uint64_t(rounds));
    EXPECT_EQ(each[1].rounds + each[1].ownPieces + each[1].otherPieces + each[1].busyNs, 0u);
    EXPECT_GE(total.serialNs + total.waitNs + each[0].busyNs, 1u);

    thdGrp_setStats(g, false);
    gReleaseHeld = true;
    for (int round = 0; round < 5; round++)
        ASSERT_EQ(thdGrp_startPieces(g, m), 0);
    total = thdGrp_getStats(g, each);
    EXPECT_EQ(total.rounds + total.serialNs + total.waitNs + total.sleeps, 0u);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(each[i].rounds + each[i].ownPieces + each[i].otherPieces + each[i].busyNs, 0u)
            << "task " << i;
    thdGrp_destroy(g);
}

TEST(ParallelShares, ObjectsPerTask) {
    struct Case {
        uint32_t n, t, share;
    } cases[] = {{10, 4, 3}, {9, 4, 2}, {100, 4, 25}, {1, 4, 1},
                 {3, 8, 1},  {8, 1, 8}, {13, 4, 4},   {12, 4, 3}};
    for (const Case& c : cases) {
        uint32_t share = setObjectsPerParallelTask(c.n, c.t);
        EXPECT_EQ(share, c.share) << c.n << " objects, " << c.t << " tasks";
        if (c.n >= c.t) {
            EXPECT_LT(share * (c.t - 1), c.n) << "the last task must get at least one";
        }
    }
}

TEST_F(ThreadGroupTest, MultithreadingStatusLines) {
    struct Case {
        int physical, logical, threads;
        const char* text;
    } cases[] = {
        {4, 8, 4, "Using 4 parallel threads on 4 physical (8 logical) processors\n"},
        {8, 8, 2, "Using 2 parallel threads on 8 processors\n"},
        {1, 1, 1, "Using 1 thread on 1 processor\n"},
        {0, 0, 2, "Using 2 parallel threads\n"},
    };
    for (const Case& c : cases) {
        setProcessorCounts(c.physical, c.logical);
        gPrinted.clear();
        showMultithreadingStatus(c.threads);
        EXPECT_EQ(gPrinted, c.text);
    }
    setProcessorCounts(4, 8);
    EXPECT_EQ(numPhysicalCPUsAvailable(), 4);

    // Forgotten counts are found again from the system.
    setProcessorCounts(-1, 0);
    ProcessorCounts counts = getProcessorInfo();
    EXPECT_EQ(counts.logical, int(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_GE(counts.physical, 1);
    EXPECT_LE(counts.physical, counts.logical);
}

TEST(ProcessRole, AlwaysTheMaster) {
    EXPECT_EQ(runningAsMaster(), 1);
    EXPECT_EQ(runningAsSlave(), 0);
    setInMasterBlock(1);
    EXPECT_EQ(inMasterBlock(), 1);
    setInMasterBlock(0);
    EXPECT_EQ(inMasterBlock(), 0);
}

} // namespace

namespace {

std::atomic<int> gNotices{0};
std::atomic<bool> gNoticeOnWorker{false};
pthread_t gCommandThread;

void recordNotice() {
    gNotices++;
    if (!pthread_equal(pthread_self(), gCommandThread)) gNoticeOnWorker = true;
}

// Every worker asks for more than 4 GB: the allocation fails on its thread.
int failingAllocationTask(int index, void*, void*) {
    if (index > 0) EXPECT_EQ(allocArray(0x10000, 0x10001), nullptr);
    return 0;
}

} // namespace

// The output engine is the command thread's: a worker that meets a memory
// failure sets the flag at once, but the notice waits for the command thread
// and is shown there once, however many workers failed.
TEST_F(ThreadGroupTest, AWorkersMemoryFailureIsReportedOnceOnTheCommandThread) {
    gCommandThread = pthread_self();
    gNotices = 0;
    gNoticeOnWorker = false;
    clearMemoryErrorStatus();
    setMemoryFailureMsgFxn(recordNotice);
    ThdGrp* g = thdGrp_create(4, nullptr, 0, nullptr, 0);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 4; i++)
        thdGrp_setTaskFxn(g, i, failingAllocationTask);
    EXPECT_EQ(thdGrp_start(g), 0);
    EXPECT_EQ(gNotices.load(), 1);
    EXPECT_FALSE(gNoticeOnWorker.load());
    EXPECT_EQ(memoryErrorHasOccurred(), 1);
    EXPECT_EQ(gNotices.load(), 1);
    thdGrp_destroy(g);
    clearMemoryErrorStatus();
    setMemoryFailureMsgFxn(stdMemFailureMsgFxn);
}
