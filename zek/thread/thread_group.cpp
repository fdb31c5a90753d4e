#include "zek/thread/thread_group.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <climits>
#include <cstdio>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "zek/base/memory.h"
#include "zek/base/processor.h"
#include "zek/io/hooks.h"

namespace {

// Counters are plain aligned 32-bit words reached through atomic_ref: they
// only increase (wrapping), and a new value is detected by inequality.
using AtomicInt = std::atomic_ref<int32_t>;
using AtomicByte = std::atomic_ref<uint8_t>;

// A counter barrier for n tasks.  Workers count their arrivals in their own
// slot; task 0 waits for every slot to change and then advances the
// generation, which releases the workers.
struct CounterBarrier {
    int32_t* arrivals; // n slots; slot 0 unused
    int32_t* seen;     // the slots as task 0 last saw them
    int32_t n;
    alignas(64) int32_t generation; // on its own line: every idle worker reads it
    int32_t sleepers;               // workers asleep on the generation, or about to be
};

// One task; records are cache-line sized so that tasks do not share lines.
struct alignas(64) ThdTask {
    pthread_t thread;
    int32_t index; // 0 .. n-1
    ThdTaskFxn fxn;
    ThdGrp* group;
    void* data;       // the task's data block, or null
    uint8_t launched; // a thread was started for this task (joined by destroy)
    uint8_t ended;    // the worker thread has left its loop or died
};

} // namespace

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
    CounterBarrier startBarrier;
    CounterBarrier doneBarrier;
    int32_t nLaunched;     // threads started, for tasks 1 .. nLaunched
    uint8_t attributesSet; // attributes and locks initialised
    // Task 0 asleep while it waits for the workers: a worker that arrives
    // (or whose thread ends) while masterSleeping is set advances
    // masterWake and wakes it.
    alignas(64) int32_t masterWake;
    int32_t masterSleeping;
};

namespace {

const char* const kCreateFailed =
    "Attempt to create %d multithreaded tasks failed.  Either reduce the number of threads or disable "
    "multithreading.";

std::atomic<ThreadStartFxn> g_threadStart{nullptr};

// Waiting.  The rounds of one analysis follow one another within
// microseconds, so a waiting task first spins (a pause instruction per turn)
// for up to kSpinNanoseconds; after that it sleeps in the kernel until the
// word it waits on changes.  Idle workers of a group that is not running
// rounds therefore cost no processor time.
constexpr int64_t kSpinNanoseconds = 100000;

int64_t monotonicNanoseconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct Spinner {
    unsigned turns = 0;
    int64_t began = 0;
    // One turn of spinning; false once the spin time is used up.
    bool spin() {
        if ((++turns & 63) == 0) {
            int64_t now = monotonicNanoseconds();
            if (began == 0)
                began = now;
            else if (now - began > kSpinNanoseconds)
                return false;
        }
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
        return true;
    }
};

// Sleeps while *word equals expected (it may return early); wakes the
// sleepers of a word.
void sleepOnWord(int32_t* word, int32_t expected) {
#if defined(__linux__)
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
#else
    AtomicInt(*word).wait(expected, std::memory_order_seq_cst);
#endif
}

void wakeWord(int32_t* word) {
#if defined(__linux__)
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
    AtomicInt(*word).notify_all();
#endif
}

// After a worker's arrival or end: wakes task 0 if it sleeps.  The arrival
// was a sequentially consistent write, and task 0 announces its sleep before
// it looks at the arrivals, so one of the two sees the other.
void wakeMasterIfAsleep(ThdGrp* g) {
    if (AtomicInt(g->masterSleeping).load(std::memory_order_seq_cst) != 0) {
        AtomicInt(g->masterWake).fetch_add(1, std::memory_order_seq_cst);
        wakeWord(&g->masterWake);
    }
}

bool initBarrier(CounterBarrier* b, int32_t n) {
    b->n = n;
    b->arrivals = allocArrayOf<int32_t>(uint32_t(n));
    b->seen = allocArrayOf<int32_t>(uint32_t(n));
    return b->arrivals != nullptr && b->seen != nullptr;
}

void freeBarrier(CounterBarrier* b) {
    b->arrivals = static_cast<int32_t*>(deallocArray(b->arrivals));
    b->seen = static_cast<int32_t*>(deallocArray(b->seen));
}

// A worker's arrival: waits until task 0 has seen every worker arrive.
void workerArrive(ThdGrp* g, CounterBarrier* b, int32_t index) {
    int32_t generation = AtomicInt(b->generation).load(std::memory_order_acquire);
    AtomicInt(b->arrivals[index]).fetch_add(1, std::memory_order_seq_cst);
    wakeMasterIfAsleep(g);
    Spinner spin;
    while (AtomicInt(b->generation).load(std::memory_order_acquire) == generation) {
        if (spin.spin()) continue;
        // Announce the sleep before looking at the generation once more;
        // task 0 advances the generation before it looks at the sleepers.
        AtomicInt(b->sleepers).fetch_add(1, std::memory_order_seq_cst);
        if (AtomicInt(b->generation).load(std::memory_order_seq_cst) == generation)
            sleepOnWord(&b->generation, generation);
        AtomicInt(b->sleepers).fetch_sub(1, std::memory_order_seq_cst);
    }
}

// Whether worker i has arrived at the barrier since task 0 last looked, or
// its thread has ended (*ended set then).
bool workerHasArrived(ThdGrp* g, CounterBarrier* b, int32_t i, bool* ended) {
    int32_t now = AtomicInt(b->arrivals[i]).load(std::memory_order_seq_cst);
    if (now != b->seen[i]) {
        b->seen[i] = now;
        return true;
    }
    if (AtomicByte(g->tasks[i].ended).load(std::memory_order_seq_cst)) {
        *ended = true;
        return true;
    }
    return false;
}

// Task 0's arrival: waits for every worker that has a thread, then releases
// them.  A worker whose thread has ended counts as arrived; the result is
// then false.
bool masterArrive(ThdGrp* g, CounterBarrier* b) {
    bool complete = true;
    for (int32_t i = 1; i < b->n; i++) {
        ThdTask* task = &g->tasks[i];
        if (!task->launched) continue;
        bool ended = false;
        Spinner spin;
        while (!workerHasArrived(g, b, i, &ended)) {
            if (spin.spin()) continue;
            AtomicInt(g->masterSleeping).store(1, std::memory_order_seq_cst);
            int32_t wake = AtomicInt(g->masterWake).load(std::memory_order_seq_cst);
            if (!workerHasArrived(g, b, i, &ended)) {
                sleepOnWord(&g->masterWake, wake);
                AtomicInt(g->masterSleeping).store(0, std::memory_order_seq_cst);
                continue;
            }
            AtomicInt(g->masterSleeping).store(0, std::memory_order_seq_cst);
            break;
        }
        if (ended) complete = false;
    }
    AtomicInt(b->generation).fetch_add(1, std::memory_order_seq_cst);
    if (AtomicInt(b->sleepers).load(std::memory_order_seq_cst) != 0) wakeWord(&b->generation);
    return complete;
}

// Marks the task's thread as ended however it leaves workerMain (return,
// pthread_exit or cancellation unwind through it).
struct EndMark {
    ThdTask* task;
    ~EndMark() {
        AtomicByte(task->ended).store(1, std::memory_order_seq_cst);
        wakeMasterIfAsleep(task->group);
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

    for (;;) {
        workerArrive(g, &g->startBarrier, index);
        if (AtomicByte(g->stop).load(std::memory_order_acquire)) break;
        // The function changes only between rounds; the barriers order it.
        if (task->fxn != nullptr) task->fxn(index, g->sharedData, task->data);
        workerArrive(g, &g->doneBarrier, index);
    }
    AtomicInt(g->doneBarrier.arrivals[index]).fetch_add(1, std::memory_order_seq_cst);
    wakeMasterIfAsleep(g);
    return nullptr;
}

// Stops every launched worker and waits until its thread is gone.
void stopWorkers(ThdGrp* g) {
    if (g->nLaunched == 0) return;
    AtomicByte(g->stop).store(1, std::memory_order_release);
    masterArrive(g, &g->startBarrier);
    masterArrive(g, &g->doneBarrier);
    AtomicByte(g->stop).store(0, std::memory_order_release);
    for (int32_t i = 1; i <= g->nLaunched; i++) {
        ThdTask* task = &g->tasks[i];
        if (task->launched) pthread_join(task->thread, nullptr);
        task->launched = 0;
    }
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
    if (!initBarrier(&g->startBarrier, n) || !initBarrier(&g->doneBarrier, n)) return createFailed(g, n);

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
    if (group->nLaunched > 0) complete = masterArrive(group, &group->startBarrier);
    ThdTask* task0 = &group->tasks[0];
    if (task0->fxn != nullptr) task0->fxn(0, group->sharedData, task0->data);
    if (group->nLaunched > 0) complete = masterArrive(group, &group->doneBarrier) && complete;
    showDeferredMemoryNotice();
    return complete ? 0 : 1;
}

ThdGrp* thdGrp_destroy(ThdGrp* group) {
    if (group == nullptr) return nullptr;
    if (group->tasks != nullptr) stopWorkers(group);
    freeBarrier(&group->startBarrier);
    freeBarrier(&group->doneBarrier);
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
