#include "zek/thread/command_thread.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "zek/base/memory.h"
#include "zek/io/display_buffer.h"
#include "zek/io/output.h"

namespace {

// Both counts change only on the thread that runs commands (the main thread
// for a first-level run, the command thread for the runs nested in it); they
// are atomic because the other thread may read them.
std::atomic<int32_t> gSecondaryThreadCount{0}; // nesting depth of the run operations
std::atomic<int32_t> gThreadedOutput{0};       // runs under way that began with output active

// Restores the counts however fxn returns (an exception is caught by the
// command loop, above us).
struct RunScope {
    bool withOutput;
    RunScope() : withOutput(activeOutputInProgress()) {
        gSecondaryThreadCount++;
        if (withOutput) gThreadedOutput++;
    }
    ~RunScope() {
        gSecondaryThreadCount--;
        if (withOutput) gThreadedOutput--;
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;
};

// ---- the graphical builds -----------------------------------------------------

// The command thread's stack: what the console's main thread usually has, as
// the same commands run on it.
constexpr size_t kCommandThreadStack = size_t(8) << 20;

bool gHaveHost = false;
CommandThreadHost gHost{};
pthread_t gMainThread{};
thread_local bool tOnCommandThread = false;

// One lock guards both queues, the reply slot and the thread's life.
std::mutex gMutex;
std::condition_variable gMainCv;  // an event arrived on the main queue, or it closed
std::condition_variable gReplyCv; // a reply arrived, the queue closed, or the thread ended
CustomEvent* gMainHead = nullptr;
CustomEvent* gMainTail = nullptr;
int gMainCount = 0;
bool gMainClosed = false;
// The command thread's queue: alive from the start to the end of its
// function; only replies travel on it, and one request is outstanding at a
// time, so a slot holds it.
bool gThreadQueueAlive = false;
bool gReplyPending = false;
int32_t gReplyValue = 0;
// The thread itself.
bool gThreadRunning = false; // created and not yet joined
bool gThreadReturned = false;
pthread_t gThread{};

struct StartRecord {
    SecondaryThreadFxn fxn;
    void* arg;
    int32_t result;
};

void wakeMain() {
    if (gHost.wakeMainThread != nullptr) gHost.wakeMainThread();
}

// The body of the command thread.
void* runTaskFunction(void* data) {
    StartRecord* start = static_cast<StartRecord*>(data);
    tOnCommandThread = true;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gThreadQueueAlive = true;
        gReplyPending = false;
    }
    start->result = start->fxn(start->arg);
    // Pending output is shown before the end is announced.
    forceOutputDisplayRedraw(false);
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gThreadQueueAlive = false;
        gReplyPending = false;
        gThreadReturned = true;
    }
    gReplyCv.notify_all();
    // The end event; dropped when the queue has closed (the main thread then
    // joins the thread instead of waiting for the event).
    postEventToMainThread(createCustomEvent(kEventCommandThreadDone, 0, nullptr));
    return nullptr;
}

bool runLoopPredicate(const CustomEvent* event) {
    if (isTerminationMessage(event)) return true;
    std::lock_guard<std::mutex> lock(gMutex);
    return gMainClosed && gThreadReturned;
}

void joinCommandThread() {
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        join = gThreadRunning;
        gThreadRunning = false;
    }
    if (join) pthread_join(gThread, nullptr);
}

// Starts fxn on a new command thread and keeps the main thread in the host's
// inner event loop until it ends.  1 when no thread could be started.
int32_t runOnCommandThread(SecondaryThreadFxn fxn, void* arg) {
    StartRecord start{fxn, arg, 1};
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (gMainClosed) return 1; // shutting down: nothing new starts
        gThreadReturned = false;
    }
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return 1;
    pthread_attr_setstacksize(&attr, kCommandThreadStack);
    const bool started = pthread_create(&gThread, &attr, runTaskFunction, &start) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return 1;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gThreadRunning = true;
    }
    gHost.runInnerEventLoop(runLoopPredicate);
    // The loop ends on the end event, or once the queue closed and the thread
    // returned; either way the thread is joined before its record goes.
    joinCommandThread();
    return start.result;
}

} // namespace

int32_t runSecondaryThread(SecondaryThreadFxn fxn, void* arg) {
    if (fxn == nullptr) return 1;
    RunScope scope;
    int32_t result;
    if (gHaveHost && gSecondaryThreadCount == 1 && !tOnCommandThread)
        result = runOnCommandThread(fxn, arg);
    else
        result = fxn(arg);
    if (gHaveHost) forceOutputDisplayRedraw(false);
    return result;
}

int32_t runOutputThread(SecondaryThreadFxn fxn, void* arg) {
    setOutputActive(true);
    int32_t result = runSecondaryThread(fxn, arg);
    setOutputActive(false);
    return result;
}

bool inSecondaryThread() {
    return tOnCommandThread;
}

bool isSecondaryThreadActive() {
    if (!gHaveHost) return false;
    std::lock_guard<std::mutex> lock(gMutex);
    return gThreadQueueAlive;
}

bool threadedOutputInProgress() {
    return gThreadedOutput != 0;
}

int32_t secondaryThreadDepth() {
    return gSecondaryThreadCount;
}

int32_t runFunctionFromMainThread(MainThreadFxn fxn) {
    if (fxn == nullptr) return 0;
    if (!tOnCommandThread) return fxn();
    // The record is the function pointer itself (kind 25).
    return sendCustomEventToMainThread(25, sizeof fxn, &fxn, true);
}

void unblockSecondaryThread(int32_t value) {
    if (!gHaveHost) return;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gThreadQueueAlive) return; // no command thread: replies are dropped
        gReplyPending = true;
        gReplyValue = value;
    }
    gReplyCv.notify_all();
}

// ---- custom events ----------------------------------------------------------------

CustomEvent* createCustomEvent(uint32_t kind, uint32_t size, const void* data) {
    // Plain heap memory: events cross threads, and a failure here must not
    // raise the program's memory-error flag from the command thread.
    CustomEvent* event = new (std::nothrow) CustomEvent{};
    if (event == nullptr) return nullptr;
    event->eventClass = kCustomEventClass;
    event->kind = kind;
    if (data != nullptr) {
        event->data = new (std::nothrow) unsigned char[size > 0 ? size : 1];
        if (event->data == nullptr) {
            delete event;
            return nullptr;
        }
        if (size > 0) std::memcpy(event->data, data, size);
        event->size = size;
        event->hasParam = true;
    }
    return event;
}

CustomEvent* destroyCustomEvent(CustomEvent* event) {
    if (event != nullptr) {
        delete[] event->data;
        delete event;
    }
    return nullptr;
}

int getCustomEventParam(const CustomEvent* event, void* buffer, uint32_t size) {
    if (event == nullptr || !event->hasParam || event->size != size || buffer == nullptr) return 1;
    if (size > 0) std::memcpy(buffer, event->data, size);
    return 0;
}

bool isTerminationMessage(const CustomEvent* event) {
    return event != nullptr && event->eventClass == kCustomEventClass &&
           event->kind == kEventCommandThreadDone;
}

void setCommandThreadHost(const CommandThreadHost* host) {
    if (gSecondaryThreadCount != 0) return;
    if (host == nullptr) {
        gHaveHost = false;
        gHost = {};
        return;
    }
    gHost = *host;
    gHaveHost = gHost.runInnerEventLoop != nullptr;
    gMainThread = pthread_self();
    reopenMainEventQueue();
}

bool haveCommandThreadHost() {
    return gHaveHost;
}

bool inMainThread() {
    return gHaveHost ? pthread_equal(pthread_self(), gMainThread) != 0 : !tOnCommandThread;
}

bool postEventToMainThread(CustomEvent* event) {
    if (event == nullptr) return false;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (!gMainClosed) {
            event->next = nullptr;
            if (gMainTail != nullptr)
                gMainTail->next = event;
            else
                gMainHead = event;
            gMainTail = event;
            gMainCount++;
            event = nullptr;
        }
    }
    if (event != nullptr) { // dropped: the queue has closed
        destroyCustomEvent(event);
        return false;
    }
    gMainCv.notify_all();
    wakeMain();
    return true;
}

int32_t sendCustomEventToMainThread(uint32_t kind, uint32_t size, const void* record, bool wait) {
    if (!gHaveHost || !tOnCommandThread) return 0;
    CustomEvent* event = createCustomEvent(kind, size, record);
    if (event == nullptr) return 0;
    std::unique_lock<std::mutex> lock(gMutex);
    if (gMainClosed) {
        lock.unlock();
        destroyCustomEvent(event);
        return 0;
    }
    gReplyPending = false;
    event->next = nullptr;
    if (gMainTail != nullptr)
        gMainTail->next = event;
    else
        gMainHead = event;
    gMainTail = event;
    gMainCount++;
    lock.unlock();
    gMainCv.notify_all();
    wakeMain();
    if (!wait) return 0;
    lock.lock();
    gReplyCv.wait(lock, [] { return gReplyPending || gMainClosed; });
    const int32_t value = gReplyPending ? gReplyValue : 0;
    gReplyPending = false;
    return value;
}

CustomEvent* takeMainThreadEvent(int timeoutMs) {
    std::unique_lock<std::mutex> lock(gMutex);
    auto ready = [] { return gMainHead != nullptr || gMainClosed; };
    if (timeoutMs < 0)
        gMainCv.wait(lock, ready);
    else if (timeoutMs > 0)
        gMainCv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
    CustomEvent* event = gMainHead;
    if (event != nullptr) {
        gMainHead = event->next;
        if (gMainHead == nullptr) gMainTail = nullptr;
        gMainCount--;
        event->next = nullptr;
    }
    return event;
}

int mainThreadEventCount() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gMainCount;
}

int closeMainEventQueue() {
    CustomEvent* pending = nullptr;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gMainClosed = true;
        pending = gMainHead;
        gMainHead = gMainTail = nullptr;
        gMainCount = 0;
    }
    gMainCv.notify_all();
    gReplyCv.notify_all(); // a waiting sender is released with 0
    wakeMain();
    int freed = 0;
    while (pending != nullptr) {
        CustomEvent* next = pending->next;
        destroyCustomEvent(pending);
        pending = next;
        freed++;
    }
    return freed;
}

bool mainEventQueueClosed() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gMainClosed;
}

void reopenMainEventQueue() {
    std::lock_guard<std::mutex> lock(gMutex);
    gMainClosed = false;
}

void waitForCommandThreadEnd() {
    {
        std::unique_lock<std::mutex> lock(gMutex);
        gReplyCv.wait(lock, [] { return !gThreadRunning || gThreadReturned; });
    }
    joinCommandThread();
}
