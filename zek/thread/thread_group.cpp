#include "zek/thread/thread_group.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "zek/base/memory.h"
#include "zek/base/processor.h"
#include "zek/io/hooks.h"

namespace {

// Counters are plain aligned words reached through atomic_ref.
using AtomicInt = std::atomic_ref<int32_t>;
using AtomicWord = std::atomic_ref<uint64_t>;
using AtomicByte = std::atomic_ref<uint8_t>;
using AtomicLong = std::atomic_ref<int64_t>;

// One task; records are cache-line sized so that the words a worker writes
// (done, inShared) do not share a line with another worker's.
struct alignas(64) ThdTask {
    pthread_t thread;
    int32_t index; // 0 .. n-1
    ThdTaskFxn fxn;
    ThdGrp* group;
    void* data;   // the task's data block, or null
    int32_t done; // the last lock-step round the worker finished
    // The pieces of this task's share taken in a shared round: the round's
    // word in the high half, then the first and the end of the pieces left
    // (16 bits each); a word of an earlier round means none taken yet.
    uint64_t claim;
    uint8_t inShared; // the worker is inside a shared round
    uint8_t launched; // a thread was started for this task (joined by destroy)
    uint8_t ended;    // the worker thread has left its loop or died
    // Written only by the task's own thread, on a line of its own.
    alignas(64) ThdTaskStats stats;
};

// Adds to a count that only the calling thread writes: a plain add, read
// atomically by task 0 between rounds.
void addCount(uint64_t& count, uint64_t n) {
    AtomicWord c(count);
    c.store(c.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

// The gate of a shared round: the round's word in the high half, then a
// closed bit and the number of workers inside the round.
constexpr uint64_t kGateClosed = uint64_t(1) << 31;
constexpr uint64_t kGateActive = kGateClosed - 1;

} // namespace

// A round is announced by advancing `round`: (sequence << 1) | 1 for a
// shared round, << 1 alone for a lock-step one, so that a worker reads the
// kind of the round with its number.  A lock-step round ends when every
// launched worker has stored the round in its `done`; a shared round when
// its shares are taken, its gate is closed and no worker is inside.
struct ThdGrp {
    int32_t nTasks;
    int32_t nStarted; // workers that have begun running (under createLock)
    void* sharedData;
    ThdTask* tasks;
    uint8_t* taskData;
    pthread_attr_t attributes;
    pthread_mutex_t createLock; // orders each worker's start against the recording of its index
    pthread_mutex_t fxnLock;    // guards changes of a task's function
    uint8_t stop;               // set only while the group is being stopped
    uint8_t lostShare;          // a worker's thread ended inside a shared round
    int32_t nLaunched;          // threads started, for tasks 1 .. nLaunched
    uint32_t sequence;          // rounds started
    uint8_t attributesSet;      // attributes and locks initialised
    alignas(64) int32_t round;  // on its own line: every idle worker reads it
    int32_t sleepers;           // workers asleep on the round, or about to be
    int32_t wakeRest;           // task 0 woke one sleeper, which is to wake the others
    int32_t pieces;             // pieces of each task's share in the current shared round
    uint8_t statsOn;            // the counts are kept (thdGrp_setStats)
    int64_t roundStartNs;       // when the current shared round began (counts only)
    alignas(64) uint64_t gate;  // the shared round's entry (see kGateClosed)
    // Task 0 asleep while it waits for the workers: a worker that finishes
    // (or whose thread ends) while masterSleeping is set advances masterWake
    // and wakes it.
    alignas(64) int32_t masterWake;
    int32_t masterSleeping;
    // Task 0's counts, off the lines the workers read.
    alignas(64) ThdGrpStats stats;
    int64_t roundEndNs; // when the last shared round ended
};

namespace {

const char* const kCreateFailed =
    "Attempt to create %d multithreaded tasks failed.  Either reduce the number of threads or disable "
    "multithreading.";

std::atomic<ThreadStartFxn> g_threadStart{nullptr};

// Waiting.  The rounds of one analysis follow one another within
// microseconds, so a waiting task first spins (a pause instruction per turn)
// for kPauseNanoseconds, then keeps looking but gives its processor to any
// other thread that is ready to run (sched_yield) until kSpinNanoseconds of
// waiting have passed; after that it sleeps in the kernel until the word it
// waits on changes.  Idle workers of a group that is not running rounds
// therefore cost no processor time, and on a machine with more threads ready
// than processors a waiting task hands its turn to one that has work (a
// worker of the same round or another program) instead of burning it.
// Time the waiting thread spent descheduled counts as kLostTurn at most: a
// worker that the machine kept from running for a few milliseconds looks
// for the next round a while before it sleeps, instead of sleeping at once
// and costing task 0 a wake-up.
constexpr int64_t kPauseNanoseconds = 20000;
constexpr int64_t kSpinNanoseconds = 200000;
constexpr int64_t kLostTurn = 50000;
constexpr unsigned kTurnsPerLook = 32;

int64_t monotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Spinner {
    unsigned turns = 0;
    int64_t last = 0;  // the time of the last look
    int64_t spent = 0; // waiting time counted so far
    // One turn of spinning; false once the spin time is used up.
    bool spin() {
        if (++turns % kTurnsPerLook == 0) {
            const int64_t now = monotonicNanoseconds();
            if (last != 0) spent += std::min(now - last, kLostTurn);
            last = now;
            if (spent > kSpinNanoseconds) return false;
            if (spent > kPauseNanoseconds) {
                sched_yield();
                return true;
            }
        }
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
        return true;
    }
};

// Sleeps while *word equals expected (it may return early); wakes the
// sleepers of a word.  On Windows the system's wait on an address: the
// standard library's portable wait there shares a pool of condition
// variables and was seen to lose a wake-up, leaving a round waiting for ever.
void sleepOnWord(int32_t* word, int32_t expected) {
#if defined(__linux__)
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
#elif defined(_WIN32)
    WaitOnAddress(word, &expected, sizeof expected, INFINITE);
#else
    AtomicInt(*word).wait(expected, std::memory_order_seq_cst);
#endif
}

void wakeWord(int32_t* word) {
#if defined(__linux__)
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#elif defined(_WIN32)
    WakeByAddressAll(word);
#else
    AtomicInt(*word).notify_all();
#endif
}

void wakeOne(int32_t* word) {
#if defined(__linux__)
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#elif defined(_WIN32)
    WakeByAddressSingle(word);
#else
    AtomicInt(*word).notify_one();
#endif
}

// After a worker finished, left a shared round or ended: wakes task 0 if it
// sleeps.  The worker's write was sequentially consistent, and task 0
// announces its sleep before it looks once more, so one of the two sees the
// other.
void wakeMasterIfAsleep(ThdGrp* g) {
    if (AtomicInt(g->masterSleeping).load(std::memory_order_seq_cst) != 0) {
        AtomicInt(g->masterWake).fetch_add(1, std::memory_order_seq_cst);
        wakeWord(&g->masterWake);
    }
}

// Task 0 waits until done() holds: spinning, then asleep on masterWake.
template <typename Done> void masterWaitUntil(ThdGrp* g, Done done) {
    Spinner spin;
    while (!done()) {
        if (spin.spin()) continue;
        AtomicInt(g->masterSleeping).store(1, std::memory_order_seq_cst);
        int32_t wake = AtomicInt(g->masterWake).load(std::memory_order_seq_cst);
        if (!done()) {
            if (g->statsOn) ++g->stats.sleeps;
            sleepOnWord(&g->masterWake, wake);
        }
        AtomicInt(g->masterSleeping).store(0, std::memory_order_seq_cst);
    }
}

// A worker waits for a round other than `seen`; the new round's word.
int32_t workerAwaitRound(ThdGrp* g, int32_t seen) {
    Spinner spin;
    for (;;) {
        int32_t now = AtomicInt(g->round).load(std::memory_order_acquire);
        if (now != seen) return now;
        if (spin.spin()) continue;
        // Announce the sleep before looking at the round once more; task 0
        // advances the round before it looks at the sleepers.
        AtomicInt(g->sleepers).fetch_add(1, std::memory_order_seq_cst);
        if (AtomicInt(g->round).load(std::memory_order_seq_cst) == seen) sleepOnWord(&g->round, seen);
        AtomicInt(g->sleepers).fetch_sub(1, std::memory_order_seq_cst);
        // The first sleeper out wakes the others for task 0.  Every counted
        // sleeper passes here: either one was asleep in the kernel and task
        // 0's wake-up reached one, or none was and each sees the new round.
        if (AtomicInt(g->wakeRest).load(std::memory_order_relaxed) != 0 &&
            AtomicInt(g->wakeRest).exchange(0, std::memory_order_seq_cst) != 0)
            wakeWord(&g->round);
        spin = Spinner{};
    }
}

// Task 0 announces a round.  Waking the workers that sleep costs a system
// call per thread woken, so task 0 wakes one and leaves the others to it,
// and starts its own shares sooner.
void announceRound(ThdGrp* g, int32_t word) {
    AtomicInt(g->round).store(word, std::memory_order_seq_cst);
    if (AtomicInt(g->sleepers).load(std::memory_order_seq_cst) != 0) {
        AtomicInt(g->wakeRest).store(1, std::memory_order_seq_cst);
        wakeOne(&g->round);
    }
}

// The word of the next round; never 0, the word a worker starts from.
int32_t nextRoundWord(ThdGrp* g, bool shared) {
    if ((++g->sequence & 0x3fffffffu) == 0) ++g->sequence;
    return int32_t(((g->sequence & 0x3fffffffu) << 1) | (shared ? 1u : 0u));
}

// A worker joins the shared round `word` unless it has closed or passed.
bool enterShared(ThdGrp* g, int32_t word) {
    uint64_t gate = AtomicWord(g->gate).load(std::memory_order_acquire);
    for (;;) {
        if (int32_t(gate >> 32) != word || (gate & kGateClosed)) return false;
        if (AtomicWord(g->gate).compare_exchange_weak(gate, gate + 1, std::memory_order_seq_cst)) return true;
    }
}

void leaveShared(ThdGrp* g, ThdTask* task) {
    AtomicByte(task->inShared).store(0, std::memory_order_relaxed);
    AtomicWord(g->gate).fetch_sub(1, std::memory_order_seq_cst);
    wakeMasterIfAsleep(g);
}

// Whether every launched worker has finished lock-step round `word` (or
// ended; *complete cleared then), from worker *next on.
bool workersDone(ThdGrp* g, int32_t word, int32_t* next, bool* complete) {
    for (; *next < g->nTasks; ++*next) {
        ThdTask* task = &g->tasks[*next];
        if (!task->launched) continue;
        if (AtomicInt(task->done).load(std::memory_order_seq_cst) == word) continue;
        if (AtomicByte(task->ended).load(std::memory_order_seq_cst)) {
            *complete = false;
            continue;
        }
        return false;
    }
    return true;
}

// Marks the task's thread as ended however it leaves workerMain (return,
// pthread_exit or cancellation unwind through it); inside a shared round it
// leaves the round, and the round reports a share that may be lost.
struct EndMark {
    ThdTask* task;
    ~EndMark() {
        ThdGrp* g = task->group;
        if (AtomicByte(task->inShared).load(std::memory_order_relaxed)) {
            AtomicByte(g->lostShare).store(1, std::memory_order_relaxed);
            leaveShared(g, task);
        }
        AtomicByte(task->ended).store(1, std::memory_order_seq_cst);
        wakeMasterIfAsleep(g);
    }
};

void nameThread(int index) {
    // Linux keeps at most 15 characters of a thread name.
    char name[32];
    if (index < 0)
        std::snprintf(name, sizeof name, "zek-tg");
    else
        std::snprintf(name, sizeof name, "zek-tg-%d", index);
    name[15] = '\0';
    pthread_setname_np(pthread_self(), name);
}

void* workerMain(void* argument) {
    auto* task = static_cast<ThdTask*>(argument);
    ThdGrp* g = task->group;
    EndMark endMark{task};
    pthread_mutex_lock(&g->createLock);
    g->nStarted++;
    int32_t index = task->index;
    pthread_mutex_unlock(&g->createLock);
    nameThread(index);
    markWorkerThread();

    int32_t seen = 0;
    for (;;) {
        seen = workerAwaitRound(g, seen);
        if (AtomicByte(g->stop).load(std::memory_order_acquire)) break;
        // The function changes only between rounds; the round word orders it.
        if (seen & 1) {
            const bool counting = AtomicByte(g->statsOn).load(std::memory_order_relaxed) != 0;
            if (!enterShared(g, seen)) {
                if (counting) addCount(task->stats.closed, 1);
                continue;
            }
            AtomicByte(task->inShared).store(1, std::memory_order_relaxed);
            const int64_t entered = counting ? monotonicNanoseconds() : 0;
            if (task->fxn != nullptr) task->fxn(index, g->sharedData, task->data);
            if (counting) {
                const int64_t start = AtomicLong(g->roundStartNs).load(std::memory_order_relaxed);
                addCount(task->stats.rounds, 1);
                addCount(task->stats.lateNs, uint64_t(std::max<int64_t>(entered - start, 0)));
                addCount(task->stats.busyNs, uint64_t(monotonicNanoseconds() - entered));
            }
            leaveShared(g, task);
        } else {
            if (task->fxn != nullptr) task->fxn(index, g->sharedData, task->data);
            AtomicInt(task->done).store(seen, std::memory_order_seq_cst);
            wakeMasterIfAsleep(g);
        }
    }
    return nullptr;
}

// Stops every launched worker and waits until its thread is gone.
void stopWorkers(ThdGrp* g) {
    if (g->nLaunched == 0) return;
    AtomicByte(g->stop).store(1, std::memory_order_release);
    announceRound(g, nextRoundWord(g, false));
    for (int32_t i = 1; i <= g->nLaunched; i++) {
        ThdTask* task = &g->tasks[i];
        if (task->launched) pthread_join(task->thread, nullptr);
        task->launched = 0;
    }
    AtomicByte(g->stop).store(0, std::memory_order_release);
    g->nLaunched = 0;
}

ThdGrp* createFailed(ThdGrp* g, int n) {
    zek_errorMsg(0, kCreateFailed, n);
    return thdGrp_destroy(g);
}

} // namespace

ThdGrp* thdGrp_create(int n, const pthread_attr_t* attributes, size_t stackSize, void* sharedData,
                      uint32_t taskDataSize) {
    if (n < 1) n = 1;
    auto* g = static_cast<ThdGrp*>(allocAlignedBlock(sizeof(ThdGrp), alignof(ThdGrp)));
    if (g == nullptr) return createFailed(nullptr, n);
    g->nTasks = n;
    g->sharedData = sharedData;
    g->tasks = static_cast<ThdTask*>(allocAlignedArray(sizeof(ThdTask), uint32_t(n), alignof(ThdTask)));
    if (g->tasks == nullptr) return createFailed(g, n);
    if (taskDataSize > 0) {
        g->taskData = static_cast<uint8_t*>(allocAlignedArray(taskDataSize, uint32_t(n), kAlignCacheLine));
        if (g->taskData == nullptr) return createFailed(g, n);
    }
    for (int i = 0; i < n; i++) {
        g->tasks[i].group = g;
        g->tasks[i].data = g->taskData != nullptr ? g->taskData + size_t(i) * taskDataSize : nullptr;
    }

    pthread_mutex_init(&g->createLock, nullptr);
    pthread_mutex_init(&g->fxnLock, nullptr);
    pthread_attr_init(&g->attributes);
    g->attributesSet = 1;
    // Workers are joined when the group is destroyed, so that none outlives it.
    if (stackSize == 0 && attributes != nullptr) pthread_attr_getstacksize(attributes, &stackSize);
    if (stackSize != 0 && pthread_attr_setstacksize(&g->attributes, stackSize) != 0)
        return createFailed(g, n);

    ThreadStartFxn start = g_threadStart.load();
    if (start == nullptr) start = pthread_create;
    for (int i = 1; i < n; i++) {
        ThdTask* task = &g->tasks[i];
        pthread_mutex_lock(&g->createLock);
        int rc = start(&task->thread, &g->attributes, workerMain, task);
        if (rc == 0) {
            task->index = i;
            task->launched = 1;
            g->nLaunched = i;
        }
        pthread_mutex_unlock(&g->createLock);
        if (rc != 0) return createFailed(g, n);
    }
    return g;
}

void thdGrp_setTaskFxn(ThdGrp* group, int taskIndex, ThdTaskFxn fxn) {
    if (group == nullptr || taskIndex < 0 || taskIndex >= group->nTasks) return;
    // Only the creating thread writes the functions, so it reads them
    // unlocked: a step that keeps a task's function leaves the task's
    // record, which the worker reads every round, in the worker's cache.
    if (group->tasks[taskIndex].fxn == fxn) return;
    pthread_mutex_lock(&group->fxnLock);
    group->tasks[taskIndex].fxn = fxn;
    pthread_mutex_unlock(&group->fxnLock);
}

void* thdGrp_getTaskData(ThdGrp* group, int taskIndex) {
    if (group == nullptr || taskIndex < 0 || taskIndex >= group->nTasks) return nullptr;
    return group->tasks[taskIndex].data;
}

int thdGrp_getNumTasks(const ThdGrp* group) {
    return group != nullptr ? group->nTasks : 0;
}

int thdGrp_start(ThdGrp* group) {
    if (group == nullptr) return 1;
    bool complete = true;
    const int32_t word = nextRoundWord(group, false);
    if (group->nLaunched > 0) announceRound(group, word);
    ThdTask* task0 = &group->tasks[0];
    if (task0->fxn != nullptr) task0->fxn(0, group->sharedData, task0->data);
    if (group->nLaunched > 0) {
        int32_t next = 1;
        masterWaitUntil(group, [&] { return workersDone(group, word, &next, &complete); });
    }
    showDeferredMemoryNotice();
    return complete ? 0 : 1;
}

int thdGrp_startShared(ThdGrp* group) {
    return thdGrp_startPieces(group, 1);
}

int thdGrp_startPieces(ThdGrp* group, int piecesPerTask) {
    if (group == nullptr) return 1;
    group->pieces = std::clamp(piecesPerTask, 1, 0xffff);
    AtomicByte(group->lostShare).store(0, std::memory_order_relaxed);
    const int32_t word = nextRoundWord(group, true);
    const bool counting = group->statsOn != 0;
    const int64_t start = counting ? monotonicNanoseconds() : 0;
    if (counting) {
        if (group->stats.rounds != 0) group->stats.serialNs += uint64_t(start - group->roundEndNs);
        ++group->stats.rounds;
        AtomicLong(group->roundStartNs).store(start, std::memory_order_relaxed);
    }
    // takeShare reads the round's word where the workers look for it.
    if (group->nLaunched > 0) {
        AtomicWord(group->gate).store(uint64_t(uint32_t(word)) << 32, std::memory_order_seq_cst);
        announceRound(group, word);
    } else {
        AtomicInt(group->round).store(word, std::memory_order_relaxed);
    }
    ThdTask* task0 = &group->tasks[0];
    if (task0->fxn != nullptr) task0->fxn(0, group->sharedData, task0->data);
    const int64_t own = counting ? monotonicNanoseconds() : 0;
    if (counting) {
        addCount(task0->stats.rounds, 1);
        addCount(task0->stats.busyNs, uint64_t(own - start));
    }
    // Task 0's function has taken shares until none was left: no worker
    // may enter any more, and the round ends when the workers inside have
    // finished theirs.
    if (group->nLaunched > 0) {
        AtomicWord(group->gate).fetch_or(kGateClosed, std::memory_order_seq_cst);
        masterWaitUntil(group, [&] {
            return (AtomicWord(group->gate).load(std::memory_order_seq_cst) & kGateActive) == 0;
        });
    }
    if (counting) {
        group->roundEndNs = monotonicNanoseconds();
        group->stats.waitNs += uint64_t(group->roundEndNs - own);
    }
    showDeferredMemoryNotice();
    return AtomicByte(group->lostShare).load(std::memory_order_relaxed) ? 1 : 0;
}

int thdGrp_takeShare(ThdGrp* group, int taskIndex) {
    if (group == nullptr) return -1;
    const int32_t n = group->nTasks;
    // A piece is taken by stamping its task's claim with the round's word
    // and moving one end of the pieces left: nothing is reset between
    // rounds, so a task takes its own pieces on a line that stays in its own
    // cache from one round to the next.  A task takes its own pieces from
    // the front and then those of the tasks after it from the back, so that
    // the owner and the tasks that help a late one meet only on its last
    // piece, and the helpers do not all meet on one record.
    const int32_t word = AtomicInt(group->round).load(std::memory_order_relaxed);
    const uint32_t m = uint32_t(group->pieces);
    const uint64_t stamp = uint64_t(uint32_t(word)) << 32;
    const int32_t from = taskIndex >= 0 && taskIndex < n ? taskIndex : 0;
    for (int32_t d = 0; d < n; d++) {
        const int32_t i = from + d < n ? from + d : from + d - n;
        AtomicWord claim(group->tasks[i].claim);
        uint64_t c = claim.load(std::memory_order_relaxed);
        for (;;) {
            const bool fresh = (c & ~uint64_t(0xffffffff)) != stamp;
            const uint32_t front = fresh ? 0 : uint32_t(c >> 16) & 0xffff,
                           end = fresh ? m : uint32_t(c) & 0xffff;
            if (front >= end) break;
            const uint32_t piece = d == 0 ? front : end - 1;
            const uint64_t next =
                d == 0 ? stamp | uint64_t(front + 1) << 16 | end : stamp | uint64_t(front) << 16 | (end - 1);
            if (claim.compare_exchange_weak(c, next, std::memory_order_acq_rel)) {
                if (from == taskIndex && AtomicByte(group->statsOn).load(std::memory_order_relaxed)) {
                    ThdTaskStats& st = group->tasks[from].stats;
                    addCount(d == 0 ? st.ownPieces : st.otherPieces, 1);
                }
                return i * int32_t(m) + int32_t(piece);
            }
        }
    }
    return -1;
}

void thdGrp_setStats(ThdGrp* group, bool on) {
    if (group == nullptr) return;
    group->stats = ThdGrpStats{};
    for (int i = 0; i < group->nTasks; i++) {
        ThdTaskStats& st = group->tasks[i].stats;
        for (uint64_t* c : {&st.rounds, &st.closed, &st.ownPieces, &st.otherPieces, &st.lateNs, &st.busyNs})
            AtomicWord(*c).store(0, std::memory_order_relaxed);
    }
    // The next round's announcement orders the flag for the workers.
    AtomicByte(group->statsOn).store(on ? 1 : 0, std::memory_order_relaxed);
}

ThdGrpStats thdGrp_getStats(const ThdGrp* group, ThdTaskStats* tasks) {
    if (group == nullptr) return ThdGrpStats{};
    for (int i = 0; tasks != nullptr && i < group->nTasks; i++) {
        ThdTaskStats& st = group->tasks[i].stats;
        auto get = [](uint64_t& c) { return AtomicWord(c).load(std::memory_order_relaxed); };
        tasks[i] = ThdTaskStats{get(st.rounds),      get(st.closed), get(st.ownPieces),
                                get(st.otherPieces), get(st.lateNs), get(st.busyNs)};
    }
    return group->stats;
}

ThdGrp* thdGrp_destroy(ThdGrp* group) {
    if (group == nullptr) return nullptr;
    if (group->tasks != nullptr) stopWorkers(group);
    if (group->attributesSet) {
        pthread_mutex_destroy(&group->createLock);
        pthread_mutex_destroy(&group->fxnLock);
        pthread_attr_destroy(&group->attributes);
    }
    deallocAlignedArray(group->taskData, 1);
    deallocAlignedArray(group->tasks, 1);
    deallocAlignedBlock(group, 1);
    return nullptr;
}

void thdGrp_setThreadStartFxn(ThreadStartFxn start) {
    g_threadStart.store(start);
}

uint32_t setObjectsPerParallelTask(uint32_t n, uint32_t t) {
    if (t == 0) return n;
    uint32_t k = (n - 1) / t;
    if (k == 0 || (k + 1) * (t - 1) < n) k++;
    return k;
}

// ---- processor counts ----

namespace {

std::atomic<int> g_physical{-1}; // negative: not found yet
std::atomic<int> g_logical{0};
std::atomic<int> g_inMasterBlock{0};

} // namespace

ProcessorCounts getProcessorInfo() {
    if (g_physical.load() < 0) {
        int threadsPerCore = 1;
        int logical = countProcessors(&threadsPerCore);
        g_logical.store(logical);
        g_physical.store(threadsPerCore > 0 ? logical / threadsPerCore : logical);
    }
    return {g_physical.load(), g_logical.load()};
}

int numPhysicalCPUsAvailable() {
    return getProcessorInfo().physical;
}

void setProcessorCounts(int physical, int logical) {
    g_logical.store(logical);
    g_physical.store(physical);
}

void showMultithreadingStatus(int nThreads) {
    if (nThreads == 1)
        zek_printf("Using 1 thread");
    else
        zek_printf("Using %d parallel threads", nThreads);
    ProcessorCounts counts = getProcessorInfo();
    if (counts.logical != 0) {
        if (counts.physical < counts.logical)
            zek_printf(" on %d physical (%d logical) processors", counts.physical, counts.logical);
        else if (counts.physical != 0)
            zek_printf(" on %d processor%s", counts.physical, counts.physical == 1 ? "" : "s");
    }
    zek_printf("\n");
}

int runningAsMaster() {
    return 1;
}
int runningAsSlave() {
    return 0;
}
void setInMasterBlock(int flag) {
    g_inMasterBlock.store(flag);
}
int inMasterBlock() {
    return g_inMasterBlock.load();
}
