// The worker threads of a likelihood run.  A run spreads the patterns of
// each conditional-likelihood step and each edge evaluation over T shares,
// share i being the pattern range of task i, and runs them on a thread
// group (zek/thread/thread_group.h) whose calling thread is task 0.  Each
// thread takes shares, its own first, until none is left, so a worker that
// the machine keeps from running does not hold up the step: another thread
// does its share.  A task's share is the same range in every step (until
// the balancer moves the split a little towards the faster tasks), so that
// it reads the rows it wrote itself in the step before from its own cache
// (when any thread took the next part of the patterns, the parts were read
// in the next step from another processor's cache, and a 500-taxon run on
// 8 threads was slower).  The rounds of runMLPieces split each share into
// a few pieces: the owner takes its own from the front and a thread that
// is done takes the last pieces of another, so a round waits less for the
// slowest processor and the owners still compute most of their rows.  A
// share writes only the rows of its own pattern range and its own block;
// the caller combines the flags and results after the step in share order,
// so no lock is taken and the sums do not depend on which thread did which
// share.  Between steps the calling thread alone changes the models, the
// tree and the arrays.
//
// The group is created on demand by the first parallel step of a run and
// lives until endMLMultithreading (the end of the command, the end of the
// run, or a new set-up); its workers sleep while no step runs.
#pragma once

#include <cstdint>
#include <vector>

#include "src/common/likelihood/ml_kernels.h"

struct ActiveML;
struct ModelGroup;
struct ThdGrp;

// The block of one task.
struct MLTaskData {
    ModelGroup* group;     // the group being computed
    const void* argument;  // the step (CLStep, EvalStep or their float forms) and its kernel
    EvalResult result;     // -lnL and derivatives summed by this task
    uint8_t mode;          // task mode set by the starter
    uint8_t rescaleNeeded; // a conditional-likelihood task's kernel asked for rescaling
    uint8_t finished;      // the task did its share (a worker whose thread ended did not)
};

// Sets the run's nThreads from `nthreads` (0: the number of physical
// processors, with a warning and 1 when it cannot be found; above the
// processors of the machine: capped, with a note) and the multithreading
// bit (nThreads > 1).
void initMultithreadingForML(ActiveML* run);
// The group's number of tasks T and patterns per task: at most nThreads,
// and at most one task for every setMLMinPatternsPerTask patterns (at
// least one task); multithreading goes off when T is 1.
void setMLTasksForGroup(ActiveML* run, ModelGroup* group);
// The least number of patterns a task is given (the factory value comes
// from measurement, see ml_threads.cpp); tests and benchmarks set it to
// split small pattern sets.  Returns the previous value; 0 counts as 1.
uint32_t setMLMinPatternsPerTask(uint32_t patterns);
// Sets or clears the multithreading bit of the active run (none without a
// run); the previous state.
bool setMLMultithreadFlag(bool on);
bool isMLMultithreadingActive();
// (Re)creates the group for the active model group: 0, or 1 when the
// creation failed (reported).  Nothing when the model group has one task.
int beginMLMultithreading();
// Creates the group when multithreading is on and none exists;
// *startedHere (may be null) tells whether it was created here.  Non-zero
// only when the creation failed.
int ensureMLThreadGroupRunning(bool* startedHere);
// Ends the worker threads of the run (none is fine).
void endMLMultithreading();
ThdGrp* getActiveMLThreadGroup();

// Patterns [first, last] of task i: all of them for i < 0 or one task;
// task i of T takes s = setObjectsPerParallelTask(P, T) patterns from i*s,
// the last task the rest (100 on 4: 25 each; 10 on 4: 3, 3, 3, 1).  An
// empty share gives first = last + 1.
void getPatRangeForThread(int task, const ModelGroup* group, uint32_t* first, uint32_t* last);
// Rows [first, last] of task i over the group's nRows rows: s = R / T per
// task, the last task the rest (10 rows on 4: 0-1, 2-3, 4-5, 6-9).
void getCLRangeForThread(int task, const ModelGroup* group, uint32_t* first, uint32_t* last);

// Runs a conditional-likelihood loop over the step's patterns, spread over
// the run's tasks when multithreading is on (the group is created when
// needed): the loop's flag, ORed over the tasks.
int runCLLoopTasks(ModelGroup* group, CLLoopFxn loop, const CLStep& step);
int runCLLoopTasks(ModelGroup* group, CLLoopFxnSP loop, const CLStepSP& step);
// Runs an evaluator likewise; the results of the tasks summed in task
// order.  When a task met an unusable site likelihood the result is its
// failure triple (-2, largest double, largest double).
EvalResult runEvalTasks(ModelGroup* group, EvalFxn eval, const EvalStep& step);
EvalResult runEvalTasks(ModelGroup* group, EvalFxnSP eval, const EvalStepSP& step);

// Other work of a step spread over the tasks: fxn(task, nTasks, context)
// does task's share of it and writes only what that share owns.
using MLTaskFxn = void (*)(int task, int nTasks, void* context);
// Runs fxn on every task of the run when multithreading is on (the group
// is created when needed), else fxn(0, 1, context) on the calling thread.
// The work of a share must not depend on which thread does it.  A share
// left undone by a worker whose thread had ended is done afterwards on the
// calling thread.
void runMLTasks(const ModelGroup* group, MLTaskFxn fxn, void* context);
// Runs fxn as runMLTasks does, with each task's share split into pieces:
// fxn(piece, mlPieceCount(group), context) for every piece, each run once,
// by whichever thread takes it (a task takes its own pieces first).  For
// work whose result does not depend on how its patterns are grouped.
void runMLPieces(const ModelGroup* group, MLTaskFxn fxn, void* context);
// The number of pieces of a round of runMLPieces for the group (1 when it
// has one task); its pieces are what mlTaskPatterns gives for that count.
uint32_t mlPieceCount(const ModelGroup* group);
// The pieces of each task's share (factory 2; 1 gives whole shares);
// returns the previous value.  For tests and benchmarks.
uint32_t setMLPiecesPerShare(uint32_t pieces);
// Patterns [*lo, *hi) of share i of nTasks: all of them for one share, the
// group's split (getPatRangeForThread, or the balanced split once
// balanceMLShares has moved it) for the group's task count, and for a
// multiple m of it piece i % m of share i / m (pieces split a share at
// multiples of 64 patterns where they can).
void mlTaskPatterns(int task, int nTasks, const ModelGroup* group, uint32_t* lo, uint32_t* hi);
// The same for the patterns [from, to) of a site category: all of them for
// one share, else the share rule applied to the range (the group's split
// when the range is every pattern).
void mlTaskPatternsIn(int task, int nTasks, const ModelGroup* group, uint32_t from, uint32_t to, uint32_t* lo,
                      uint32_t* hi);

// Shares that follow the tasks' speed.  The rounds of runMLPieces time the
// pieces each thread computes; balanceMLShares, called where no step has
// shares left pending, moves the split of the group's patterns half-way
// towards shares in proportion to each task's patterns per second once
// enough rounds were timed.  A site category's range keeps the even split.
void balanceMLShares(const ModelGroup* group);
// The balancer's rule: the split `bounds` (T + 1 pattern indices from 0 to
// P) moved half-way towards shares in proportion to patterns[t] / ns[t],
// the ends at multiples of kBalanceUnit patterns, each share at least one
// unit; unchanged when a task has no time or no patterns, or P < 2 units a
// task.
constexpr uint32_t kBalanceUnit = 64;
std::vector<uint32_t> balancedShareBounds(const std::vector<uint32_t>& bounds, const uint64_t* ns,
                                          const uint64_t* patterns);
// The group's current split (T + 1 pattern indices); setMLShareBounds sets
// it (false, and nothing changes, unless it runs from 0 to the group's
// patterns in increasing ends).  For tests and the balancer.
std::vector<uint32_t> mlShareBounds(const ModelGroup* group);
bool setMLShareBounds(const ModelGroup* group, const std::vector<uint32_t>& bounds);
// Turns the balancing on or off (on by default) and sets the rounds timed
// before each move (0: the factory 256); the split goes back to even.
// Returns the previous state.  For tests and benchmarks.
bool setMLShareBalancing(bool on, uint32_t rounds = 0);
