// Worker thread groups: a fixed team of n tasks that run their task
// functions together in rounds.  The calling thread is task 0 and n - 1
// worker threads are tasks 1 .. n-1.  Between rounds the workers spin on the
// group's round counter for a short while (a round that follows soon starts
// without a system call) and then sleep until the next round, so an idle
// group costs no processor time.
//
// Only the thread that created a group calls thdGrp_start,
// thdGrp_startShared, thdGrp_setTaskFxn (between rounds) and thdGrp_destroy.
// What a task writes in a round is visible to every task after the round's
// start function returns.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

struct ThdGrp;

// A task function: (task index, the group's shared data, the task's data
// block or null).  Its result is not used.
using ThdTaskFxn = int (*)(int taskIndex, void* sharedData, void* taskData);

// A group of n tasks, or null after reporting the failure ("Attempt to
// create %d multithreaded tasks failed. ...", error 0).  With n below 2 no
// thread is started and every round runs task 0 alone.  attributes may give
// the workers' stack size (used when stackSize is 0); the system passes none
// and 0.  With taskDataSize > 0 every task gets a zero-filled block of that
// size; the blocks lie together, cache-line aligned, task i's at offset
// i * taskDataSize.
ThdGrp* thdGrp_create(int n, const pthread_attr_t* attributes, size_t stackSize, void* sharedData,
                      uint32_t taskDataSize);

// The function that task runs in the following rounds; null idles it.
void thdGrp_setTaskFxn(ThdGrp* group, int taskIndex, ThdTaskFxn fxn);
// The task's data block; null for a null group, an index out of range or a
// group without blocks.
void* thdGrp_getTaskData(ThdGrp* group, int taskIndex);
int thdGrp_getNumTasks(const ThdGrp* group);

// Runs one round: releases the workers, runs task 0 on the calling thread
// and returns when every task has finished.  0, or 1 when a worker thread
// has ended (its share of the round was not done).
int thdGrp_start(ThdGrp* group);

// Runs one round of shared work: the work of the round is n shares, share i
// being what task i does in a round of thdGrp_start, and the task functions
// take shares with thdGrp_takeShare until none is left (task 0's function
// must do so).  Task 0 and every worker that wakes before the shares are
// gone take part; a worker that a busy machine keeps from running does not
// hold up the round, the others do its share.  Returns when every share has
// been taken and every task that took one has finished: 0, or 1 when a
// worker's thread ended inside the round (a share it took may be
// unfinished).
int thdGrp_startShared(ThdGrp* group);
// A round of shared work in finer pieces: share i is pieces i*m .. i*m+m-1
// (m = piecesPerTask, 1 .. 65535) and thdGrp_takeShare hands out pieces.
// A task takes its own pieces in order and then the last piece left of
// another task, so that a task on a faster processor, or one the machine
// lets run while another waits, does more of the round.  As
// thdGrp_startShared otherwise (which is this with one piece per task).
int thdGrp_startPieces(ThdGrp* group, int piecesPerTask);
// Within a round of thdGrp_startShared or thdGrp_startPieces: the next
// piece for the calling task (its own first, from the front, then those of
// the tasks after it, from the back), or -1 when none is left.
int thdGrp_takeShare(ThdGrp* group, int taskIndex);

// Counts of a group's shared rounds (thdGrp_startShared, thdGrp_startPieces),
// for finding where a run on several threads loses time: kept while
// thdGrp_setStats is on; the clock is then read a few times in a round.
struct ThdTaskStats {
    uint64_t rounds;      // shared rounds the task took part in
    uint64_t closed;      // rounds it reached after their last piece was taken
    uint64_t ownPieces;   // pieces of its own share it took
    uint64_t otherPieces; // pieces of other tasks' shares it took
    uint64_t lateNs;      // from each round's start to the task's entry (workers)
    uint64_t busyNs;      // inside its task function
};
struct ThdGrpStats {
    uint64_t rounds;   // shared rounds run
    uint64_t serialNs; // task 0 from the end of one round to the start of the next
    uint64_t waitNs;   // task 0 from the end of its function to the end of the round
    uint64_t sleeps;   // times task 0 slept in the kernel while it waited
};
// Starts (on) or stops keeping the counts; either way they start again at 0.
// Only between rounds.
void thdGrp_setStats(ThdGrp* group, bool on);
// The group's counts, and each task's in tasks[0 .. n-1] when tasks is not
// null.  Only between rounds.
ThdGrpStats thdGrp_getStats(const ThdGrp* group, ThdTaskStats* tasks);

// Stops the workers, waits until their threads have ended and frees
// everything; returns null.  Null is allowed.
ThdGrp* thdGrp_destroy(ThdGrp* group);

// Starts the worker threads (pthread_create unless replaced); tests replace
// it to make a thread start fail.  Null restores pthread_create.
using ThreadStartFxn = int (*)(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                               void* argument);
void thdGrp_setThreadStartFxn(ThreadStartFxn start);

// The share of each of t tasks in n objects (n >= 1): k = (n - 1) / t, plus
// one when k is 0 or (k + 1)(t - 1) < n.  The last task takes the rest.
uint32_t setObjectsPerParallelTask(uint32_t n, uint32_t t);

// Processor counts, found once (countProcessors in zek/base/processor.h):
// physical = logical / threads per core; 0 when they cannot be found.
struct ProcessorCounts {
    int physical;
    int logical;
};
ProcessorCounts getProcessorInfo();
int numPhysicalCPUsAvailable();
// Replaces the counts; a negative physical count makes the next query find
// them again.  For tests.
void setProcessorCounts(int physical, int logical);

// Prints "Using 1 thread" or "Using %d parallel threads", then the processors
// when known (" on 4 physical (8 logical) processors", " on 8 processors"),
// and ends the line.
void showMultithreadingStatus(int nThreads);

// The program always runs as one (master) process.
int runningAsMaster();
int runningAsSlave();
// Whether the command loop is inside a REZOZODODA block.
void setInMasterBlock(int flag);
int inMasterBlock();
