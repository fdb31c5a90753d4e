/*
 * Walks or samples quartets and hands each one to the run's scorer, on one thread or split over
 * tasks. Enumerator turns a position, or random draws, into four tips or lineages, and
 * evaluateQuartetGroup feeds these to the scorer for a range of counters. The sequential run uses
 * one range that covers everything. The parallel run gives each task a consecutive range, a
 * private list and its own start position or generator copy, then joins the lists in task order.
 * Counting and walking share the same step function, so the number of quartets and the positions
 * visited must stay in agreement.
 */
#include "src/common/quartets/quartet_enum.h"

#include <algorithm>
#include <new>
#include <vector>

#include "src/common/quartets/quartet_data.h"
#include "zek/base/memory.h"
#include "zek/io/user_activity.h"
#include "zek/thread/thread_group.h"

namespace {

// A position of the exhaustive sequence: the chosen pool indices (4, or 3
// with an included tip) and, with species, the lineage of each tip.
struct EnumPos {
    // Strictly increasing, so no set of tips comes up twice; slot i can reach at most pool size -
    // k + i.
    uint32_t idx[4];
    uint32_t lin[4];
    bool done;
};

class Enumerator {
  public:
    explicit Enumerator(const QuartetEvalRun* run) : run_(run) {
        for (uint32_t x = 0; x < run->t; ++x)
            if (int32_t(x) != run->includedTip) pool_.push_back(x);
        k_ = run->includedTip >= 0 ? 3 : 4;
    }
    EnumPos first() const {
        EnumPos p{};
        for (uint32_t i = 0; i < k_; ++i)
            p.idx[i] = i;
        // With fewer pool tips than slots the indices just set would run past the pool, so the
        // position starts out finished.
        p.done = pool_.size() < k_;
        return p;
    }
    void tips(const EnumPos& p, uint32_t out[4]) const {
        for (uint32_t i = 0; i < k_; ++i)
            out[i] = pool_[p.idx[i]];
        // The included tip is not in the pool and takes the last slot, so in species runs its
        // lineage is the one that varies fastest.
        if (k_ == 3) out[3] = uint32_t(run_->includedTip);
    }
    void quartet(const EnumPos& p, uint32_t out[4]) const {
        tips(p, out);
        if (run_->species)
            for (uint32_t j = 0; j < 4; ++j)
                out[j] = run_->lineages[out[j]][p.lin[j]];
    }
    void next(EnumPos& p) const {
        if (run_->species) {
            uint32_t t[4];
            tips(p, t);
            // Counts like an odometer with slot 3 fastest. With lineage counts 2, 1, 1, 3 the
            // choice 0,0,0,2 is followed by 1,0,0,0. When all four slots wrap they are back at 0,
            // ready for the next set of tips.
            for (int j = 3; j >= 0; --j) {
                if (++p.lin[j] < run_->lineageCount[t[j]]) return;
                p.lin[j] = 0;
            }
        }
        const uint32_t P = uint32_t(pool_.size());
        // Raises the rightmost index that still has room and packs the later ones right behind it.
        // With 5 pool tips and k = 4: 0123, 0124, 0134, 0234, 1234, then done.
        for (int i = int(k_) - 1; i >= 0; --i) {
            if (p.idx[i] < P - k_ + uint32_t(i)) {
                ++p.idx[i];
                for (uint32_t j = uint32_t(i) + 1; j < k_; ++j)
                    p.idx[j] = p.idx[j - 1] + 1;
                return;
            }
        }
        p.done = true;
    }
    // Draws one random quartet of tips (random runs).
    void sample(RNGState* rng, std::vector<uint32_t>& work, uint32_t out[4]) const {
        // Refilled for every draw, so a sample depends only on the generator state and not on
        // earlier samples; a task starting mid-sequence relies on this.
        work.assign(pool_.begin(), pool_.end());
        sampleNoReplacement(rng, work.data(), k_, uint32_t(work.size()));
        for (uint32_t i = 0; i < k_; ++i)
            out[i] = work[i];
        if (k_ == 3) out[3] = uint32_t(run_->includedTip);
    }

  private:
    const QuartetEvalRun* run_;
    std::vector<uint32_t> pool_;
    uint32_t k_;
};

struct EvalTask {
    uint64_t first, last; // counter range
    EnumPos start;        // exhaustive: position of the first quartet
    RNGState rng;         // random: the task's copy of the generator
    QuartetList* list;
    uint32_t stored;
    int status;
};

// Evaluates counters first .. last into list.
int evaluateQuartetGroup(QuartetEvalRun* run, int task, EvalTask* t, RNGState* rng) {
    Enumerator e(run);
    std::vector<uint32_t> work;
    uint32_t q[4];
    uint32_t count = 0;
    int r = 0;
    if (run->exhaustive) {
        EnumPos p = t->start;
        for (uint64_t c = t->first; c <= t->last && !p.done; ++c) {
            e.quartet(p, q);
            if ((r = run->score(run, task, q, c, t->list, &count, rng)) != 0) break;
            e.next(p);
        }
    } else {
        for (uint64_t c = t->first; c <= t->last; ++c) {
            e.sample(rng, work, q);
            if ((r = run->score(run, task, q, c, t->list, &count, rng)) != 0) break;
        }
    }
    t->stored = count;
    t->status = r;
    return r;
}

int evaluateQuartetGroup_multithread(int taskIndex, void* shared, void* taskData) {
    auto* run = static_cast<QuartetEvalRun*>(shared);
    auto* t = static_cast<EvalTask*>(taskData);
    // Uses the task's own generator, since tasks sharing the run's one would disturb each other's
    // draws.
    return evaluateQuartetGroup(run, taskIndex, t, &t->rng);
}

} // namespace

uint64_t countExhaustiveQuartets(const QuartetEvalRun* run) {
    Enumerator e(run);
    if (!run->species) {
        const uint64_t P = run->includedTip >= 0 ? run->t - 1 : run->t;
        const uint32_t k = run->includedTip >= 0 ? 3 : 4;
        if (P < k) return 0;
        // Builds the binomial coefficient one factor at a time; each division is exact because
        // every partial product is itself a binomial. For 6 tips: 6, 15, 20, 15.
        uint64_t c = 1;
        for (uint32_t i = 0; i < k; ++i)
            c = c * (P - i) / (i + 1);
        return c;
    }
    uint64_t total = 0;
    EnumPos p = e.first();
    uint32_t tips[4];
    while (!p.done) {
        e.tips(p, tips);
        uint64_t prod = 1;
        for (uint32_t j = 0; j < 4; ++j)
            prod *= run->lineageCount[tips[j]];
        total += prod;
        // Skip the lineage combinations of this set of tips.
        for (uint32_t j = 0; j < 4; ++j)
            p.lin[j] = run->lineageCount[tips[j]] - 1;
        // With every lineage at its last value, this one step wraps all four and moves on to the
        // next set of tips.
        e.next(p);
    }
    return total;
}

uint32_t drawsPerQuartet(const QuartetEvalRun* run) {
    const bool inc = run->includedTip >= 0;
    if (run->species) return inc ? 7 : 8;
    return inc ? 3 : 4;
}

uint64_t quartetStretchLength(uint64_t nq, uint32_t T) {
    if (nq == 0 || T == 0) return 0;
    // b + 1 is nq / T rounded up. It is used only if the first T - 1 tasks then leave something
    // for the last: 10 quartets on 4 tasks give 3, 3, 3, 1, but 9 would leave none, so the stretch
    // drops to 2 and the last task takes 3.
    const uint64_t b = (nq - 1) / T;
    if (b == 0) return 1;
    return uint64_t(T - 1) * (b + 1) < nq ? b + 1 : b;
}

int evalQuartetsSequential(QuartetEvalRun* run) {
    run->list->count = 0;
    if (run->exhaustive) run->nq = countExhaustiveQuartets(run);
    // Must come before nq - 1 below, which would wrap around for zero.
    if (run->nq == 0) return 0;
    Enumerator e(run);
    EvalTask t{};
    t.first = 0;
    t.last = run->nq - 1;
    t.start = e.first();
    t.list = run->list;
    const int r = evaluateQuartetGroup(run, 0, &t, &run->rng);
    run->list->count = t.stored;
    return r;
}

int evalQuartetsParallel(QuartetEvalRun* run) {
    run->list->count = 0;
    if (run->exhaustive) run->nq = countExhaustiveQuartets(run);
    if (run->nq == 0) return 0;
    const uint32_t T =
        uint32_t(std::max<uint64_t>(1, std::min<uint64_t>(uint64_t(std::max(run->nThreads, 1)), run->nq)));
    if (T == 1) return evalQuartetsSequential(run);
    const uint64_t c = quartetStretchLength(run->nq, T);
    ThdGrp* group = thdGrp_create(int(T), nullptr, 0, run, sizeof(EvalTask));
    if (group == nullptr) return 1;
    int result = 0;
    std::vector<EvalTask*> tasks(T);
    for (uint32_t i = 0; i < T; ++i) {
        tasks[i] = static_cast<EvalTask*>(thdGrp_getTaskData(group, int(i)));
        tasks[i]->first = uint64_t(i) * c;
        tasks[i]->last = i + 1 == T ? run->nq - 1 : uint64_t(i + 1) * c - 1;
        tasks[i]->list = allocQuartetList(
            uint32_t((tasks[i]->last - tasks[i]->first + 1) * run->entriesPerQuartet), run->list->nTaxa, 0);
        // The loop goes on after a failure so that every tasks entry is set when the cleanup loop
        // reads it.
        if (tasks[i]->list == nullptr) result = 1;
        thdGrp_setTaskFxn(group, int(i), evaluateQuartetGroup_multithread);
    }
    if (result == 0) {
        if (run->exhaustive) {
            // One counting walk finds where each task resumes.
            Enumerator e(run);
            EnumPos p = e.first();
            uint32_t next = 0;
            // Stops once the last task has its start, without walking that task's stretch.
            for (uint64_t k = 0; k < run->nq && next < T; ++k) {
                if (k == tasks[next]->first) tasks[next++]->start = p;
                e.next(p);
            }
        } else {
            const uint32_t draws = drawsPerQuartet(run);
            for (uint32_t i = 0; i < T; ++i) {
                tasks[i]->rng = run->rng;
                // Moves the generator past this task's draws: 3 quartets at 4 draws each jump 12.
                // This matches the one-thread run only if a quartet uses exactly that many draws,
                // those of the scorer included.
                if (i + 1 < T) jumpAheadRNG(&run->rng, (tasks[i]->last - tasks[i]->first + 1) * draws);
            }
        }
        thdGrp_start(group);
        if (getAbortedStatus()) {
            result = 2;
        } else {
            // The first non-zero status in task order becomes the result, and nothing is then
            // joined.
            for (uint32_t i = 0; i < T && result == 0; ++i)
                result = tasks[i]->status;
        }
        if (result == 0) {
            uint32_t total = 0;
            for (uint32_t i = 0; i < T; ++i)
                for (uint32_t k = 0; k < tasks[i]->stored; ++k)
                    *run->list->records[total++] = *tasks[i]->list->records[k];
            run->list->count = total;
        }
    }
    for (uint32_t i = 0; i < T; ++i)
        tasks[i]->list = deallocQuartetList(tasks[i]->list);
    thdGrp_destroy(group);
    return result;
}
