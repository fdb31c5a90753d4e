#include "src/common/likelihood/ml_condlike.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/likelihood/chg_matrix_cache.h"
#include "src/common/likelihood/lik_utils.h"
#include "src/common/likelihood/likelihood_data.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/models/rate_variation.h"
#include "src/common/likelihood/rescaling.h"
#include "src/common/likelihood/transition_probs.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"

namespace {

// Work state of the traversal of the one likelihood run: the tip-row codes
// of the patterns, the matrices of the two inputs of a step, and the node
// lists of the traversal (kept between calls, so no allocation happens once
// they have grown).
struct TraversalWork {
    std::vector<uint8_t> ambig;             // tip row list: row count, then the ambiguity codes
    std::vector<uint8_t> memberBytes;       // per code: count, states
    std::vector<const uint8_t*> memberPtrs; // [nCodes]
    TipRowCodes codes{};
    // The matrices of the two inputs of each step that can wait in the
    // queue of fork steps (kForkSlots; buffer 2 s + c for input c of the
    // step in slot s) when the kept matrices give no slot: K x rows x n per
    // input.
    static constexpr int kForkSlots = 4;
    std::vector<double> mats[2 * kForkSlots];
    std::vector<float> fmats[2 * kForkSlots]; // their float copies in single precision
    std::vector<double*> rowPtrs;             // row pointers of one matrix
    std::vector<TreeNode*> order, stack, path;
    // What each share of a fork step reports as it ends, on a cache line
    // of its own: the shares end at nearly the same moment.
    struct alignas(64) ShareReport {
        uint8_t reported; // a value fell below the threshold
        int32_t tasks;    // the shares of the round it ran in
    };
    // What a fork step keeps while it runs or waits in the queue.
    struct Slot {
        std::vector<CLStep> steps;     // per site category
        std::vector<CLStepSP> stepsSP; // the same in single precision
        std::vector<ShareReport> reports;
        std::vector<uint8_t> pending; // per task: its share is left to be rescaled
        // Some share of the step met a value below the threshold; apart
        // from the data the tasks read.
        alignas(64) uint8_t anyReported;
    };
    Slot slots[kForkSlots];
};
TraversalWork gWork;

uint32_t roundUp(uint32_t v, uint32_t m) {
    return (v + m - 1) / m * m;
}

CondLikeArray* asCla(void* slot) {
    return static_cast<CondLikeArray*>(slot);
}

bool isRoot(const TreeNode* node) {
    return node->anc == nullptr;
}

// Rescalers of the arrays of the group (rescaling on).
double* rescalersOf(CondLikeArray* cla) {
    return getRescalers(cla, true);
}

float* rescalersOfSP(CondLikeArray* cla) {
    return getRescalersSP(cla, true);
}

void claZeroRescalers(CondLikeArray* cla) {
    if (cla->fdata != nullptr)
        ::zeroRescalers(rescalersOfSP(cla), cla->owner->nPatterns);
    else
        ::zeroRescalers(rescalersOf(cla), cla->owner->nPatterns);
}

void claCopyRescalers(CondLikeArray* from, CondLikeArray* to) {
    if (to->fdata != nullptr)
        ::copyRescalers(rescalersOfSP(from), rescalersOfSP(to), to->owner->nPatterns);
    else
        ::copyRescalers(rescalersOf(from), rescalersOf(to), to->owner->nPatterns);
}

void claMergeRescalers(CondLikeArray* a, CondLikeArray* b, CondLikeArray* out, const ModelGroup* group) {
    if (out->fdata != nullptr)
        ::mergeRescalers(rescalersOfSP(a), rescalersOfSP(b), rescalersOfSP(out), group->nPatterns);
    else
        ::mergeRescalers(rescalersOf(a), rescalersOf(b), rescalersOf(out), group->nPatterns);
}

void claAddRescalers(CondLikeArray* from, CondLikeArray* to, const ModelGroup* group) {
    if (to->fdata != nullptr)
        ::addRescalers(rescalersOfSP(from), rescalersOfSP(to), group->nPatterns);
    else
        ::addRescalers(rescalersOf(from), rescalersOf(to), group->nPatterns);
}

// Rescaling of one array, spread over the run's tasks: each pattern is
// rescaled on its own, so every task takes the patterns of its share.
struct RescaleWork {
    CondLikeArray* cla;
    const ModelGroup* group;
    ClaPatternLayout layout; // every pattern's
    uint32_t len;            // values of a pattern when they lie back to back, else 0
    bool wide;               // with len: the 512-bit rescaler, else the 256-bit one
};

// Rescales patterns [lo, hi) of the array of w.
void rescaleRange(const RescaleWork* w, uint32_t lo, uint32_t hi) {
    if (hi <= lo) return;
    ClaPatternLayout layout = w->layout;
    layout.nPatterns = hi - lo;
    layout.patternOffset += lo;
    if (layout.patSiteCat != nullptr) layout.patSiteCat += lo;
    CondLikeArray* cla = w->cla;
    if (cla->fdata != nullptr) {
        float* resc = rescalersOfSP(cla) + lo;
        if ((w->len % 16 == 0 || w->len == 4) && w->len != 0 && w->wide)
            ::rescaleRunsAvx512(cla->fdata, resc, layout.patternOffset, layout.nPatterns, w->len);
        else if (w->len % 4 == 0 && w->len != 0)
            ::rescaleRunsAvx2(cla->fdata, resc, layout.patternOffset, layout.nPatterns, w->len);
        else
            ::rescaleCL(cla->fdata, resc, &layout);
    } else {
        double* resc = rescalersOf(cla) + lo;
        if (w->len % 8 == 0 && w->len != 0 && w->wide)
            ::rescaleRunsAvx512(cla->data, resc, layout.patternOffset, layout.nPatterns, w->len);
        else if (w->len % 4 == 0 && w->len != 0)
            ::rescaleRunsAvx2(cla->data, resc, layout.patternOffset, layout.nPatterns, w->len);
        else
            ::rescaleCL(cla->data, resc, &layout);
    }
}

void rescaleShare(int task, int nTasks, void* context) {
    const auto* w = static_cast<const RescaleWork*>(context);
    uint32_t lo = 0, hi = 0;
    mlTaskPatterns(task, nTasks, w->group, &lo, &hi);
    rescaleRange(w, lo, hi);
}

// The rescaling work of an array of the group, every pattern's layout.
RescaleWork rescaleWorkFor(CondLikeArray* cla, const ModelGroup* group) {
    RescaleWork w{cla, group, {}, 0, false};
    ClaPatternLayout& layout = w.layout;
    layout.nPatterns = group->nPatterns;
    layout.nStates = group->nStates;
    layout.patternOffset = reinterpret_cast<const uint32_t*>(group->patternOffset);
    layout.rateCatStride = group->rateCatStride;
    if (group->nSiteCats > 1) {
        layout.patSiteCat = group->patternSiteCat;
        layout.nRateCats = group->siteCatCats;
    } else {
        layout.nRateCats = &group->nClCats;
    }
    // Every pattern's values back to back, whole registers of them.
    // The 512-bit and 256-bit rescalers give the portable one's values, so
    // they serve every vector family by the level the run may use
    // (mlPassIsa).
    const int passes = mlPassIsa(group->kernelTable);
    const bool runs =
        passes >= kIsaAVX2 && group->nSiteCats == 1 && group->rateCatStride[0] == group->nStates;
    if (runs) w.len = group->nClCats * group->nStates;
    w.wide = passes >= kIsaAVX512;
    return w;
}

void claRescale(CondLikeArray* cla, const ModelGroup* group) {
    RescaleWork w = rescaleWorkFor(cla, group);
    runMLTasks(group, rescaleShare, &w);
}

// One input of a conditional-likelihood step: a neighbour reached through
// the edge of `edge`, tip-like (codes) or not (its array).
struct ClInput {
    const TreeNode* edge;
    CondLikeArray* cla;
    const uint8_t* tip;
};

// Elements of the matrices of an input for one rate category.
uint32_t inputMatrixStride(const ClInput& in, const ModelGroup* group) {
    return (in.tip != nullptr ? group->nCodes : group->nStates) * group->nStates;
}

// Makes room in gWork.mats[c] (and its float copy) for the matrices of input
// in of every site category, so that filling them moves no block.
void reserveInputMatrices(const ClInput& in, const ModelGroup* group, int c) {
    size_t count = 0;
    for (uint32_t g = 0; g < group->nSiteCats; ++g)
        count += size_t(inputMatrixStride(in, group)) * group->siteCatCats[g];
    if (gWork.mats[c].size() < count) gWork.mats[c].resize(count);
    if (claIsSinglePrecision(group) && gWork.fmats[c].size() < count) gWork.fmats[c].resize(count);
}

// The matrices of the inputs kept between steps (chg_matrix_cache.h).
ChgMatrixCache gChgCache;
bool gKeepInputMatrices = true;

// Computes the matrices of input in for the K rate categories of site
// category g (products x) at m, stride apart, and their float copies at f
// (single precision; may be null).
void fillInputMatrices(const ClInput& in, ModelGroup* group, uint32_t g, const double* x, double* m,
                       float* f) {
    const Model* model = group->siteCatModel[g];
    const uint32_t n = group->nStates, K = group->siteCatCats[g];
    const uint32_t rows = in.tip != nullptr ? group->nCodes : n;
    const uint32_t stride = inputMatrixStride(in, group);
    if (gWork.rowPtrs.size() < rows) gWork.rowPtrs.resize(rows);
    for (uint32_t q = 0; q < K; ++q) {
        double* mq = m + size_t(q) * stride;
        for (uint32_t i = 0; i < rows; ++i)
            gWork.rowPtrs[i] = mq + size_t(i) * n;
        calcChgMatrix(in.tip != nullptr ? &gWork.codes : nullptr, model, x[q], false, n,
                      gWork.rowPtrs.data());
    }
    if (f != nullptr)
        for (size_t i = 0, end = size_t(stride) * K; i < end; ++i)
            f[i] = float(m[i]);
}

// The matrices of input c for the rate categories of site category g, P(r t)
// (internal input) or the tip table (tip-like input): *mat and *fmat (single
// precision) point at them and *version names the float ones.  They come
// from the cache when it holds them for this branch length and model state,
// else they are computed into it, or into gWork.mats[c] (and its float copy)
// from element at when the cache gives no slot.  Returns the stride between
// categories.
uint32_t inputMatrices(const ClInput& in, ModelGroup* group, int c, uint32_t g, size_t at, const double** mat,
                       const float** fmat, uint64_t* version) {
    const uint32_t K = group->siteCatCats[g], q0 = group->siteCatFirstCl[g];
    const uint32_t stride = inputMatrixStride(in, group);
    const bool single = claIsSinglePrecision(group);
    const double t = getBranchLen(in.edge);
    double x[64];
    const uint32_t keyed = std::min<uint32_t>(K, 64);
    for (uint32_t q = 0; q < keyed; ++q)
        x[q] = getRateForClaCateg(int(q0 + q), group) * t;
    bool hit = false;
    ChgMatrixCache::Entry* e = gKeepInputMatrices && K <= 64
                                   ? gChgCache.lookup(group->siteCatModel[g], group->nStates,
                                                      in.tip != nullptr, K, x, size_t(stride) * K, &hit)
                                   : nullptr;
    if (e != nullptr && (!single || e->fmat != nullptr)) {
        if (!hit) {
            fillInputMatrices(in, group, g, x, e->mat, single ? e->fmat : nullptr);
            e->version = single ? newChgMatrixVersion() : 0;
        }
        *mat = e->mat;
        *fmat = e->fmat;
        *version = e->version;
        return stride;
    }
    std::vector<double>& block = gWork.mats[c];
    if (block.size() < at + size_t(stride) * K) block.resize(at + size_t(stride) * K);
    std::vector<double> xs;
    if (K > 64) {
        xs.resize(K);
        for (uint32_t q = 0; q < K; ++q)
            xs[q] = getRateForClaCateg(int(q0 + q), group) * t;
    }
    float* f = nullptr;
    if (single) {
        std::vector<float>& fv = gWork.fmats[c];
        if (fv.size() < at + size_t(stride) * K) fv.resize(at + size_t(stride) * K);
        f = fv.data() + at;
    }
    fillInputMatrices(in, group, g, K > 64 ? xs.data() : x, block.data() + at, f);
    *mat = block.data() + at;
    *fmat = f;
    *version = single ? newChgMatrixVersion() : 0;
    return stride;
}

// What the traversal's steps need of each precision: the step type, the
// array values of that type, the matrices in that type and the kernels.
template <typename T> struct Precision;
template <> struct Precision<double> {
    using Step = CLStep;
    using Loop = CLLoopFxn;
    static double* values(CondLikeArray* cla) { return cla->data; }
    static const double* matrices(const double* m, const float*) { return m; }
    static Loop loop(const MLKernelTable* k, int tips) {
        return tips == 2 ? k->loop2 : tips == 1 ? k->loop1 : k->loop0;
    }
    static Loop nonbin(const MLKernelTable* k) { return k->loopNonbin; }
};
template <> struct Precision<float> {
    using Step = CLStepSP;
    using Loop = CLLoopFxnSP;
    static float* values(CondLikeArray* cla) { return cla->fdata; }
    static const float* matrices(const double*, const float* f) { return f; }
    static Loop loop(const MLKernelTable* k, int tips) {
        return tips == 2 ? k->loop2SP : tips == 1 ? k->loop1SP : k->loop0SP;
    }
    static Loop nonbin(const MLKernelTable* k) { return k->loopNonbinSP; }
};

// The step of site category g: its arrays start at the category's first
// pattern, whose index becomes 0.
template <typename T>
typename Precision<T>::Step baseStep(ModelGroup* group, CondLikeArray* out, uint32_t g) {
    typename Precision<T>::Step s{};
    s.out = Precision<T>::values(out) + group->siteCatOffset[g];
    s.nCats = group->siteCatCats[g];
    s.nStates = group->nStates;
    s.statePad = group->statePad;
    s.patLo = 0;
    s.patHi = group->siteCatStart[g + 1] - group->siteCatStart[g];
    s.threshold = rescalingCLs() ? group->rescaleThresh : 0.0;
    return s;
}

// Input c of a step: the input's matrices (built for site category g into
// matrix buffer buf, from element at) and its array or tip codes from the
// category's first pattern.
template <typename T>
void setStepInput(typename Precision<T>::Step* s, int c, const ClInput& in, ModelGroup* group, uint32_t g,
                  size_t at = 0, int buf = -1) {
    if (buf < 0) buf = c;
    const double* m = nullptr;
    const float* f = nullptr;
    uint64_t version = 0;
    s->matStride[c] = inputMatrices(in, group, buf, g, at, &m, &f, &version);
    s->mat[c] = Precision<T>::matrices(m, f);
    s->in[c] = in.cla != nullptr ? Precision<T>::values(in.cla) + group->siteCatOffset[g] : nullptr;
    s->tip[c] = in.tip != nullptr ? in.tip + group->siteCatStart[g] : nullptr;
    if constexpr (std::is_same_v<T, float>) s->matVersion[c] = version;
}

// Multiplies out by the contribution of one further input; the rescale flag.
template <typename T> int clLoopNonbinOf(ModelGroup* group, CondLikeArray* out, const ClInput& x) {
    // Its matrices go where the first queued step keeps its own.
    flushForkRounds(group);
    int flag = 0;
    for (uint32_t g = 0; g < group->nSiteCats; ++g) {
        auto s = baseStep<T>(group, out, g);
        if (s.patHi == 0) continue;
        setStepInput<T>(&s, 0, x, group, g);
        flag |= runCLLoopTasks(group, Precision<T>::nonbin(group->kernelTable), s);
    }
    return flag;
}

int clLoopNonbin(ModelGroup* group, CondLikeArray* out, const ClInput& x) {
    return out->fdata != nullptr ? clLoopNonbinOf<float>(group, out, x)
                                 : clLoopNonbinOf<double>(group, out, x);
}

// Fork steps rescaled as they are computed.  The whole array is to be
// rescaled when any value its kernel computes is below the threshold, so
// each task runs the kernel over runs of kRescaleRun patterns of its share
// and, from the first run whose values fall below the threshold on,
// rescales every run at once, while its values are still in the cache; the
// runs it computed before are rescaled right then too.  A share that had
// no such value is rescaled at its end when another share has met one by
// then; else it is left unscaled, and when another share met one later,
// it is rescaled after the step: by the tasks of the polytomy's next step,
// each on its own patterns before it reads them, or by a round of its own
// after the fork's last step.  Every pattern is rescaled exactly once, as
// by a pass over the array after the kernel.
constexpr uint32_t kRescaleRun = 64;
bool gRescaleAsKernelRuns = true;
bool gSharesLeavePending = false;
// setUnscaledTipUpArrays, and whether the array being computed is one it
// leaves unscaled.
bool gUnscaledTipUp = false;
bool gUnscaledOut = false;

// What a fork step does to the output's rescalers before its kernel, on
// each task's own patterns: the first step sets them from its two inputs
// (zero when both are tip-like, a copy of the one array input's, else their
// sum); each further input of a polytomy adds its own.
struct RescalerOp {
    enum Kind : uint8_t { kNone, kZero, kCopy, kMerge, kAdd };
    Kind kind;
    CondLikeArray* out;
    CondLikeArray* a; // copy, merge and add: the (first) source
    CondLikeArray* b; // merge: the second source
};

template <typename T> T* rescalersIn(CondLikeArray* cla);
template <> double* rescalersIn<double>(CondLikeArray* cla) {
    return rescalersOf(cla);
}
template <> float* rescalersIn<float>(CondLikeArray* cla) {
    return rescalersOfSP(cla);
}

template <typename T> void applyRescalerOpOf(const RescalerOp& op, uint32_t lo, uint32_t n) {
    T* out = rescalersIn<T>(op.out) + lo;
    switch (op.kind) {
    case RescalerOp::kZero:
        ::zeroRescalers(out, n);
        break;
    case RescalerOp::kCopy:
        ::copyRescalers(rescalersIn<T>(op.a) + lo, out, n);
        break;
    case RescalerOp::kMerge:
        ::mergeRescalers(rescalersIn<T>(op.a) + lo, rescalersIn<T>(op.b) + lo, out, n);
        break;
    case RescalerOp::kAdd:
        ::addRescalers(rescalersIn<T>(op.a) + lo, out, n);
        break;
    case RescalerOp::kNone:
        break;
    }
}

// Applies op to patterns [lo, hi).
void applyRescalerOp(const RescalerOp& op, uint32_t lo, uint32_t hi) {
    if (op.kind == RescalerOp::kNone || hi <= lo) return;
    if (op.out->fdata != nullptr)
        applyRescalerOpOf<float>(op, lo, hi - lo);
    else
        applyRescalerOpOf<double>(op, lo, hi - lo);
}

// Patterns [*lo, *hi) of site category g in the share of task of nTasks.
void categoryShare(int task, int nTasks, const ModelGroup* group, uint32_t g, uint32_t* lo, uint32_t* hi) {
    mlTaskPatternsIn(task, nTasks, group, group->siteCatStart[g], group->siteCatStart[g + 1], lo, hi);
}

// The shares of an earlier round that were left unscaled: share j of
// nTasks when pending[j], of the array of work.
struct PendingShares {
    const uint8_t* pending; // null: none
    int nTasks;
    const RescaleWork* work;
};

// Rescales the patterns of site category g in [lo, hi) that lie in a
// pending share.  The earlier round may have had other shares (a worker
// group that could not be started runs every share on the calling thread).
void rescalePendingIn(const PendingShares& p, uint32_t g, uint32_t lo, uint32_t hi) {
    if (p.pending == nullptr) return;
    for (int j = 0; j < p.nTasks; ++j) {
        if (!p.pending[j]) continue;
        uint32_t plo = 0, phi = 0;
        categoryShare(j, p.nTasks, p.work->group, g, &plo, &phi);
        rescaleRange(p.work, std::max(lo, plo), std::min(hi, phi));
    }
}

// One step of a fork (its first two inputs, or one further input of a
// polytomy) over every site category in one round of the run's tasks.
// Each task takes its share of every category and, on those patterns only,
// rescales what the previous step left pending, applies the rescaler
// operation and runs the kernel, rescaled as it runs when asRuns.
template <typename T> struct ForkRound {
    typename Precision<T>::Loop loop;
    const typename Precision<T>::Step* steps; // per site category, patterns from its first one
    const ModelGroup* group;
    RescalerOp op;
    RescaleWork rescale;
    bool asRuns;
    PendingShares pendingBefore;
    // per share: whether its patterns were rescaled (its kernel met a value
    // below the threshold, or another share's had when it ended), and the
    // number of shares of the round
    TraversalWork::ShareReport* reports;
    uint8_t* anyReported; // some share's kernel met a value below the threshold
};

template <typename T> void forkShare(int task, int nTasks, void* context) {
    auto* w = static_cast<ForkRound<T>*>(context);
    const ModelGroup* group = w->group;
    const uint32_t G = group->nSiteCats;
    for (uint32_t g = 0; g < G; ++g) {
        uint32_t lo = 0, hi = 0;
        categoryShare(task, nTasks, group, g, &lo, &hi);
        rescalePendingIn(w->pendingBefore, g, lo, hi);
        applyRescalerOp(w->op, lo, hi);
    }
    bool reported = false;
    for (uint32_t g = 0; g < G; ++g) {
        uint32_t lo = 0, hi = 0;
        categoryShare(task, nTasks, group, g, &lo, &hi);
        if (hi <= lo) continue;
        const uint32_t start = group->siteCatStart[g];
        auto s = w->steps[g];
        if (!w->asRuns) {
            s.patLo = lo - start;
            s.patHi = hi - start;
            reported = (w->loop(s) != 0) || reported;
            continue;
        }
        for (uint32_t a = lo; a < hi; a += kRescaleRun) {
            const uint32_t b = std::min(a + kRescaleRun, hi);
            s.patLo = a - start;
            s.patHi = b - start;
            if (w->loop(s) != 0 && !reported) {
                reported = true;
                std::atomic_ref<uint8_t>(*w->anyReported).store(1, std::memory_order_relaxed);
                // The runs of the share computed before this one.
                for (uint32_t h = 0; h < g; ++h) {
                    uint32_t hlo = 0, hhi = 0;
                    categoryShare(task, nTasks, group, h, &hlo, &hhi);
                    rescaleRange(&w->rescale, hlo, hhi);
                }
                rescaleRange(&w->rescale, lo, a);
            }
            if (reported) rescaleRange(&w->rescale, a, b);
        }
    }
    // A share that ends after another share asked for the array to be
    // rescaled rescales its own patterns now, while they are in the cache,
    // instead of leaving them to the next step or a round of their own.
    if (w->asRuns && !reported && !gSharesLeavePending &&
        std::atomic_ref<uint8_t>(*w->anyReported).load(std::memory_order_relaxed)) {
        reported = true;
        for (uint32_t g = 0; g < G; ++g) {
            uint32_t lo = 0, hi = 0;
            categoryShare(task, nTasks, group, g, &lo, &hi);
            rescaleRange(&w->rescale, lo, hi);
        }
    }
    w->reports[task].reported = uint8_t(reported);
    w->reports[task].tasks = nTasks;
}

// Rescales the pending shares of p that lie in the share of task.
void rescalePendingShare(int task, int nTasks, const PendingShares& p) {
    for (uint32_t g = 0; g < p.work->group->nSiteCats; ++g) {
        uint32_t lo = 0, hi = 0;
        categoryShare(task, nTasks, p.work->group, g, &lo, &hi);
        rescalePendingIn(p, g, lo, hi);
    }
}

void pendingShare(int task, int nTasks, void* context) {
    rescalePendingShare(task, nTasks, *static_cast<const PendingShares*>(context));
}

template <typename T> std::vector<typename Precision<T>::Step>& stepsOf(TraversalWork::Slot& slot);
template <> std::vector<CLStep>& stepsOf<double>(TraversalWork::Slot& slot) {
    return slot.steps;
}
template <> std::vector<CLStepSP>& stepsOf<float>(TraversalWork::Slot& slot) {
    return slot.stepsSP;
}

// The fork steps of the slots.
ForkRound<double> gForkRounds[TraversalWork::kForkSlots];
ForkRound<float> gForkRoundsSP[TraversalWork::kForkSlots];
template <typename T> ForkRound<T>& forkSlot(uint32_t i);
template <> ForkRound<double>& forkSlot<double>(uint32_t i) {
    return gForkRounds[i];
}
template <> ForkRound<float>& forkSlot<float>(uint32_t i) {
    return gForkRoundsSP[i];
}

// Whether the share reports of step w leave shares unscaled (they are
// marked in pending, and *ran is the number of shares of its round).
template <typename T> bool markPending(const ForkRound<T>& w, uint8_t* pending, int* ran) {
    *ran = w.reports[0].tasks;
    // Shares are left unscaled only when one met a value below the
    // threshold, which it tells on a line of its own: a round that met
    // none does not read the report of every share (a line each, written
    // by the thread that ran it).
    if (!w.asRuns || !std::atomic_ref<uint8_t>(*w.anyReported).load(std::memory_order_relaxed)) return false;
    bool any = false, left = false;
    for (int t = 0; t < *ran; ++t)
        any = any || w.reports[size_t(t)].reported;
    for (int t = 0; t < *ran; ++t) {
        pending[size_t(t)] = uint8_t(w.asRuns && any && !w.reports[size_t(t)].reported);
        left = left || pending[size_t(t)];
    }
    return left;
}

// Fork steps queued to run together.  Every kernel of a fork step computes
// a pattern from the same pattern of its inputs, so the steps of a
// traversal, each on the same split of the patterns, can run in one round:
// each task does its share of every step in turn, and of the work that
// follows them (the preparation of the edge they were computed for), on the
// patterns the task computed itself.  A round per step cost more than the
// steps on 8 threads.  Rescaling is decided over the whole array: a share
// that ends before another share of its step meets a value below the
// threshold is left unscaled, and the later steps of the round have read
// its values unscaled; the steps after the first such step then run again,
// each task first rescaling that step's pending shares on its own
// patterns, so that every array equals that of a round per step to the
// last bit.
struct ForkQueue {
    bool accepting = false; // binary fork steps wait in the slots instead of running
    bool running = false;   // the queue's rounds are running
    uint32_t n = 0;         // steps in slots 0 .. n-1
};
ForkQueue gQueue;

bool queueUsable(const ModelGroup* group) {
    return group->nThreads >= 2 && isMLMultithreadingActive();
}

template <typename T> struct FusedRound {
    uint32_t from, to;    // the slots of the round's steps
    PendingShares before; // the shares left unscaled by the step before slot from
    MLTaskFxn then;       // the work that follows, or null
    void* context;
};

template <typename T> void fusedShare(int task, int nTasks, void* context) {
    auto* f = static_cast<FusedRound<T>*>(context);
    if (f->from == f->to && f->before.pending != nullptr) rescalePendingShare(task, nTasks, f->before);
    for (uint32_t i = f->from; i < f->to; ++i)
        forkShare<T>(task, nTasks, &forkSlot<T>(i));
    if (f->then != nullptr) f->then(task, nTasks, f->context);
}

template <typename T> void runForkQueueOf(const ModelGroup* group, MLTaskFxn then, void* context) {
    // No share of any step is pending here: the split may move.
    balanceMLShares(group);
    gQueue.running = true;
    FusedRound<T> f{0, gQueue.n, PendingShares{nullptr, 0, nullptr}, then, context};
    for (;;) {
        if (f.from < f.to) forkSlot<T>(f.from).pendingBefore = f.before;
        for (uint32_t i = f.from; i < f.to; ++i)
            gWork.slots[i].anyReported = 0;
        runMLPieces(group, fusedShare<T>, &f);
        PendingShares next{nullptr, 0, nullptr};
        uint32_t i = f.from;
        for (; i < f.to; ++i) {
            int ran = 0;
            if (markPending(forkSlot<T>(i), gWork.slots[i].pending.data(), &ran)) {
                next = PendingShares{gWork.slots[i].pending.data(), ran, &forkSlot<T>(i).rescale};
                break;
            }
        }
        if (next.pending == nullptr) break;
        f.from = i + 1;
        f.before = next;
    }
    gQueue.n = 0;
    gQueue.running = false;
}

void runForkQueue(const ModelGroup* group, MLTaskFxn then, void* context) {
    if (claIsSinglePrecision(group))
        runForkQueueOf<float>(group, then, context);
    else
        runForkQueueOf<double>(group, then, context);
}

// The fork procedure, each step one round of the run's tasks: out from its
// inputs (two or more), the rescalers set and the values rescaled on the
// tasks.  A binary fork waits in the queue while the queue takes steps.
// Returns the last step's rescale flag (0 when rescaling is on: out is
// rescaled as needed).
template <typename T>
int computeFromInputsOf(ModelGroup* group, CondLikeArray* out, const std::vector<ClInput>& in) {
    const bool rescaling = rescalingCLs();
    const uint32_t G = group->nSiteCats, nTasks = mlPieceCount(group);
    const bool queued = gQueue.accepting && in.size() == 2 && queueUsable(group);
    if (!queued || gQueue.n == TraversalWork::kForkSlots) flushForkRounds(group);
    const uint32_t slotIndex = queued ? gQueue.n : 0;
    TraversalWork::Slot& slot = gWork.slots[slotIndex];
    std::vector<typename Precision<T>::Step>& steps = stepsOf<T>(slot);
    steps.resize(G);
    // Every share writes its report in each round, and only the shares a
    // round reported pending are read: nothing is reset, so the lines the
    // tasks wrote stay in their caches.
    slot.reports.resize(nTasks, TraversalWork::ShareReport{0, 1});
    slot.pending.resize(nTasks, 0);
    ForkRound<T>& w = forkSlot<T>(slotIndex);
    w = ForkRound<T>{};
    w.group = group;
    w.asRuns = rescaling && !gUnscaledOut;
    w.reports = slot.reports.data();
    w.anyReported = &slot.anyReported;
    if (rescaling) w.rescale = rescaleWorkFor(out, group);
    bool any = false;
    for (size_t i = 1; i < in.size(); ++i) {
        const bool firstStep = i == 1;
        ClInput a = firstStep ? in[0] : in[i], b = firstStep ? in[1] : ClInput{};
        w.op = RescalerOp{RescalerOp::kNone, out, nullptr, nullptr};
        if (rescaling && firstStep) {
            CondLikeArray* ca = a.tip == nullptr ? a.cla : nullptr;
            CondLikeArray* cb = b.tip == nullptr ? b.cla : nullptr;
            w.op = ca == nullptr && cb == nullptr ? RescalerOp{RescalerOp::kZero, out, nullptr, nullptr}
                   : ca == nullptr || cb == nullptr
                       ? RescalerOp{RescalerOp::kCopy, out, ca != nullptr ? ca : cb, nullptr}
                       : RescalerOp{RescalerOp::kMerge, out, ca, cb};
        } else if (rescaling && a.tip == nullptr) {
            w.op = RescalerOp{RescalerOp::kAdd, out, a.cla, nullptr};
        }
        if (firstStep && a.tip == nullptr && b.tip != nullptr) std::swap(a, b); // the tip-like input first
        const int nIn = firstStep ? 2 : 1;
        const ClInput inputs[2] = {a, b};
        for (int c = 0; c < nIn; ++c)
            reserveInputMatrices(inputs[c], group, int(2 * slotIndex) + c);
        size_t at[2] = {0, 0};
        for (uint32_t g = 0; g < G; ++g) {
            steps[g] = baseStep<T>(group, out, g);
            for (int c = 0; c < nIn; ++c) {
                setStepInput<T>(&steps[g], c, inputs[c], group, g, at[c], int(2 * slotIndex) + c);
                at[c] += size_t(steps[g].matStride[c]) * group->siteCatCats[g];
            }
        }
        w.loop = firstStep ? Precision<T>::loop(group->kernelTable, (a.tip != nullptr) + (b.tip != nullptr))
                           : Precision<T>::nonbin(group->kernelTable);
        w.steps = steps.data();
        // The shares the previous step left unscaled, when another task met
        // a value below the threshold.
        w.pendingBefore =
            PendingShares{any ? slot.pending.data() : nullptr, slot.reports[0].tasks, &w.rescale};
        if (queued) {
            ++gQueue.n;
            return 0;
        }
        slot.anyReported = 0;
        runMLPieces(group, forkShare<T>, &w);
        int ran = 0;
        any = markPending(w, slot.pending.data(), &ran);
    }
    if (!rescaling) return 0;
    if (any) {
        PendingShares p{slot.pending.data(), slot.reports[0].tasks, &w.rescale};
        runMLPieces(group, pendingShare, &p);
    }
    return 0;
}

// The fork procedure with the rescalers set on the calling thread and each
// step's array rescaled by a pass after it (the way the traversal first
// worked; kept to check the steps above against it).
template <typename T>
int computeFromInputsAfterOf(ModelGroup* group, CondLikeArray* out, const std::vector<ClInput>& in) {
    flushForkRounds(group);
    const bool rescaling = rescalingCLs();
    if (rescaling) {
        CondLikeArray* a = in[0].tip == nullptr ? in[0].cla : nullptr;
        CondLikeArray* b = in[1].tip == nullptr ? in[1].cla : nullptr;
        if (a == nullptr && b == nullptr)
            claZeroRescalers(out);
        else if (a == nullptr || b == nullptr)
            claCopyRescalers(a != nullptr ? a : b, out);
        else
            claMergeRescalers(a, b, out, group);
    }
    ClInput a = in[0], b = in[1];
    if (a.tip == nullptr && b.tip != nullptr) std::swap(a, b);
    const auto loop = Precision<T>::loop(group->kernelTable, (a.tip != nullptr) + (b.tip != nullptr));
    int flag = 0;
    for (uint32_t g = 0; g < group->nSiteCats; ++g) {
        auto s = baseStep<T>(group, out, g);
        if (s.patHi == 0) continue;
        setStepInput<T>(&s, 0, a, group, g);
        setStepInput<T>(&s, 1, b, group, g);
        flag |= runCLLoopTasks(group, loop, s);
    }
    for (size_t i = 2; i < in.size(); ++i) {
        if (flag) claRescale(out, group);
        flag = clLoopNonbin(group, out, in[i]);
        if (rescaling && in[i].tip == nullptr) claAddRescalers(in[i].cla, out, group);
    }
    if (flag && rescaling) {
        claRescale(out, group);
        flag = 0;
    }
    return flag;
}

int computeFromInputs(ModelGroup* group, CondLikeArray* out, const std::vector<ClInput>& in) {
    if (!gRescaleAsKernelRuns)
        return out->fdata != nullptr ? computeFromInputsAfterOf<float>(group, out, in)
                                     : computeFromInputsAfterOf<double>(group, out, in);
    return out->fdata != nullptr ? computeFromInputsOf<float>(group, out, in)
                                 : computeFromInputsOf<double>(group, out, in);
}

// setClaLender; ready while begin allowed lending for the current update.
const ClaLender* gLender = nullptr;
bool gLenderReady = false;
bool gLenderSuspended = false;
uint64_t gLent = 0;

// A slot holding an array of another pool (a lent one) is emptied before
// something is computed into it.
void dropForeign(void** slot, const ModelGroup* group) {
    const CondLikeArray* cla = asCla(*slot);
    const ClaPool* pool = group->claPool;
    if (cla != nullptr && (pool == nullptr || cla < pool->arrays || cla >= pool->arrays + pool->count))
        *slot = nullptr;
}

// Fills an empty slot from the lender; false when it lends nothing.
bool lendInto(void** slot, const TreeNode* node, bool up) {
    if (!gLenderReady) return false;
    CondLikeArray* cla = gLender->lend(gLender->context, node, up);
    if (cla == nullptr) return false;
    *slot = cla;
    ++gLent;
    return true;
}

ClInput inputBelow(TreeNode* child, ModelGroup* group) {
    if (isTipLikeNode(child)) return {child, nullptr, tipCodesForNode(child, group)};
    return {child, asCla(child->downCLA), nullptr};
}

int computeDown(TreeNode* d, ModelGroup* group) {
    dropForeign(&d->downCLA, group);
    if (d->downCLA == nullptr && getCLAfromPool(&d->downCLA, group) != 0) return -1;
    std::vector<ClInput> in;
    for (TreeNode* c = d->firstChild; c != nullptr; c = c->nextSib)
        in.push_back(inputBelow(c, group));
    // A down polytomy takes its first two inputs as (second, first).
    if (in.size() > 2) std::swap(in[0], in[1]);
    return computeFromInputs(group, asCla(d->downCLA), in);
}

int computeUp(TreeNode* u, ModelGroup* group) {
    dropForeign(&u->upCLA, group);
    if (u->upCLA == nullptr && getCLAfromPool(&u->upCLA, group) != 0) return -1;
    TreeNode* p = u->anc;
    std::vector<ClInput> in;
    for (TreeNode* y = p->firstChild; y != nullptr; y = y->nextSib)
        if (y != u) in.push_back(inputBelow(y, group));
    if (isRoot(p->anc))
        in.push_back({p, nullptr, tipCodesForNode(p->anc, group)});
    else
        in.push_back({p, asCla(p->upCLA), nullptr});
    gUnscaledOut = gUnscaledTipUp && u->firstChild == nullptr && gRescaleAsKernelRuns;
    const int flag = computeFromInputs(group, asCla(u->upCLA), in);
    gUnscaledOut = false;
    return flag;
}

// Computes the missing down arrays of d's subtree, children first.
int ensureDown(TreeNode* d, ModelGroup* group, int* flag) {
    if (isTipLikeNode(d) || d->downCLA != nullptr) return 0;
    std::vector<TreeNode*>& order = gWork.order;
    std::vector<TreeNode*>& stack = gWork.stack;
    order.clear();
    stack.clear();
    stack.push_back(d);
    while (!stack.empty()) {
        TreeNode* v = stack.back();
        stack.pop_back();
        // A lent array stands for the whole subtree below it.
        if (lendInto(&v->downCLA, v, false)) continue;
        order.push_back(v);
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            if (!isTipLikeNode(c) && c->downCLA == nullptr) stack.push_back(c);
    }
    for (size_t i = order.size(); i-- > 0;) {
        *flag = computeDown(order[i], group);
        if (*flag < 0) return 1;
    }
    return 0;
}

} // namespace

// ---- pool ----------------------------------------------------------------------------------

namespace {

// The pool's pages are backed by the system on first write, a huge page at
// a time, which on this kind of machine costs about as much as a tenth of
// the traversal's arithmetic; the first write is a kernel's, so one task of
// a step stalls on the fault of a whole huge page while the others wait at
// the end of the step, and the pages of the 500-taxon run were being
// backed one at a time, about 0.9 s of every run whatever its number of
// threads.  The first time an array is taken, it and the arrays that will
// be taken after it (the untouched ones, from the bottom of the stack, in
// falling order) up to kPopulateBytes are backed at once, on the run's
// tasks, each its own huge pages.
constexpr uint64_t kPopulateBytes = uint64_t(64) << 20;
constexpr uint64_t kHugePageBytes = uint64_t(2) << 20;

struct PopulateWork {
    char* block;
    uint64_t from, to; // byte range of the block
};

void populateShare(int task, int nTasks, void* context) {
    const auto* w = static_cast<const PopulateWork*>(context);
    const auto base = reinterpret_cast<uint64_t>(w->block);
    const uint64_t first = (base + w->from) / kHugePageBytes, last = (base + w->to - 1) / kHugePageBytes;
    const uint64_t units = last - first + 1;
    const uint64_t u0 = first + units * uint64_t(task) / uint64_t(nTasks);
    const uint64_t u1 = first + units * uint64_t(task + 1) / uint64_t(nTasks);
    const uint64_t lo = std::max(u0 * kHugePageBytes - base, w->from);
    const uint64_t hi = std::min(u1 * kHugePageBytes - base, w->to);
    if (hi > lo) populateGrowableBlock(w->block, lo, hi);
}

void populateArrays(ClaPool* pool, CondLikeArray* cla, ModelGroup* group) {
    const uint64_t bytes =
        uint64_t(group->claLength) * (claIsSinglePrecision(group) ? sizeof(float) : sizeof(double));
    uint32_t hi = uint32_t(cla - pool->arrays), lo = hi;
    while (lo > 0 && !pool->arrays[lo - 1].populated && uint64_t(hi - lo + 2) * bytes <= kPopulateBytes)
        --lo;
    PopulateWork w{pool->block, lo * bytes, (hi + 1) * bytes};
    runMLTasks(group, populateShare, &w);
    for (uint32_t i = lo; i <= hi; ++i)
        pool->arrays[i].populated = 1;
}

} // namespace

ClaPool* createClaPool(ModelGroup* group, uint32_t count, bool withArrays) {
    auto* pool = static_cast<ClaPool*>(allocBlock(sizeof(ClaPool)));
    if (pool == nullptr) return nullptr;
    pool->arrays = static_cast<CondLikeArray*>(allocArray(sizeof(CondLikeArray), count));
    pool->stack = static_cast<CondLikeArray**>(allocArray(sizeof(CondLikeArray*), count));
    pool->count = count;
    pool->top = -1;
    if (pool->arrays == nullptr || pool->stack == nullptr) return destroyClaPool(pool);
    if (!withArrays) return pool;
    // One mapping holds every array: its pages come zero-filled from the
    // system (no pass over hundreds of megabytes at set-up) and, being large,
    // take huge pages, so the kernels' first writes fault once per 2 MB
    // instead of once per 4 KB.  The mapping is page-aligned and each array
    // a whole number of cache lines long, so every array starts on a line.
    const bool single = claIsSinglePrecision(group);
    const size_t elemSize = single ? sizeof(float) : sizeof(double);
    pool->blockBytes = uint64_t(group->claLength) * elemSize * count;
    pool->block = static_cast<char*>(allocGrowableBlock(pool->blockBytes));
    if (pool->block == nullptr) return destroyClaPool(pool);
    for (uint32_t i = 0; i < count; ++i) {
        CondLikeArray* a = &pool->arrays[i];
        a->owner = group;
        char* at = pool->block + size_t(i) * elemSize * group->claLength;
        if (single)
            a->fdata = reinterpret_cast<float*>(at);
        else
            a->data = reinterpret_cast<double*>(at);
        a->inPool = 1;
        pool->stack[++pool->top] = a;
    }
    return pool;
}

ClaPool* destroyClaPool(ClaPool* pool) {
    if (pool == nullptr) return nullptr;
    deallocGrowableBlock(pool->block, pool->blockBytes);
    deallocArray(pool->arrays);
    deallocArray(pool->stack);
    deallocBlock(pool);
    return nullptr;
}

int getCLAfromPool(void** slot, ModelGroup* group) {
    if (*slot != nullptr) return 0;
    ClaPool* pool = group->claPool;
    if (pool == nullptr || pool->top < 0) {
        // The callers' release discipline keeps the pool from running dry;
        // reaching this is a fault of the program, not of the data.
        return errorMsg(0,
                        "Internal error: the pool of conditional-likelihood arrays is exhausted (%u arrays).",
                        pool != nullptr ? pool->count : 0u);
    }
    CondLikeArray* cla = pool->stack[pool->top--];
    cla->inPool = 0;
    if (!cla->populated && pool->block != nullptr) populateArrays(pool, cla, group);
    *slot = cla;
    return 0;
}

CondLikeArray* returnCLAtoPool(void** slot, ModelGroup* group) {
    CondLikeArray* cla = asCla(*slot);
    if (cla == nullptr) return nullptr;
    // A queued step may write the array: it runs before the array can be
    // taken again.
    flushForkRounds(group);
    ClaPool* pool = group->claPool;
    // Only arrays of this pool go back to it, each once: a slot left over
    // from an earlier run, or a second slot holding an array already
    // returned, is just emptied.
    if (pool != nullptr && pool->stack != nullptr && cla >= pool->arrays &&
        cla < pool->arrays + pool->count && !cla->inPool && pool->top + 1 < int32_t(pool->count)) {
        cla->inPool = 1;
        pool->stack[++pool->top] = cla;
    }
    *slot = nullptr;
    return cla;
}

int32_t claPoolAvailable(const ModelGroup* group) {
    return group->claPool != nullptr ? group->claPool->top + 1 : 0;
}

// ---- layout and tips --------------------------------------------------------------------------

int initCLMappings(ModelGroup* group, bool allocate) {
    const SitePatternData* pd = group->patterns;
    const CompressedPatterns* cp = pd != nullptr ? pd->cpats : nullptr;
    if (cp == nullptr || firstActiveModel() == nullptr) return 1;
    const uint32_t P = cp->nPatterns;
    const uint32_t n = uint32_t(cp->nStates);
    // The run's site categories (a model each, and a site-specific rate
    // class within it) when the patterns are split by them, else one for
    // all patterns.
    uint32_t nDefs = 0;
    const RunSiteCategory* defs = runSiteCategories(&nDefs);
    const uint32_t G = cp->nSiteCats > 1 && cp->nSiteCats == nDefs ? cp->nSiteCats : 1;
    auto modelOf = [&](uint32_t g) { return G > 1 ? defs[g].model : firstActiveModel(); };
    uint32_t K = 0, Kmax = 1;
    for (uint32_t g = 0; g < G; ++g) {
        const uint32_t k = numRateCategsForModel(modelOf(g));
        K += k;
        Kmax = std::max(Kmax, k);
    }
    if (allocate) {
        deallocCLMappings(group);
        group->patternOffset = allocArrayOf<int32_t>(P);
        group->rateCatStride = allocArrayOf<uint32_t>(G);
        group->siteCatRate = allocArrayOf<uint32_t>(G);
        group->siteCatStart = allocArrayOf<uint32_t>(G + 1);
        group->siteCatOffset = allocArrayOf<uint32_t>(G);
        group->siteCatCats = allocArrayOf<uint32_t>(G);
        group->siteCatFirstCl = allocArrayOf<uint32_t>(G);
        group->siteCatModel = static_cast<Model**>(allocArray(sizeof(Model*), G));
        group->patternSiteCat = allocArrayOf<uint32_t>(std::max(P, 1u));
        group->clCatRate = allocArrayOf<int32_t>(K);
        group->clCatModel = static_cast<Model**>(allocArray(sizeof(Model*), K));
        group->rowPattern = allocArrayOf<uint32_t>(P * Kmax);
        group->rowCategory = allocArrayOf<int32_t>(P * Kmax);
        if (memoryErrorHasOccurred()) {
            deallocCLMappings(group);
            return 1;
        }
    }
    group->nStates = n;
    group->nPatterns = P;
    group->nClCats = K;
    group->nSiteCats = G;
    group->statePad = roundUp(n, kCLVectorDoubles);
    uint32_t q0 = 0, offset = 0, row = 0;
    for (uint32_t g = 0; g < G; ++g) {
        Model* model = modelOf(g);
        const uint32_t k = numRateCategsForModel(model);
        const MLRateInfo* info = model->rateInfo;
        const bool bySite = info != nullptr && (info->flags & kRateSiteSpecific);
        const uint32_t rateClass = G > 1 && bySite ? defs[g].rateClass : 0;
        const uint32_t lo = G > 1 ? cp->siteCatStart[g] : 0, hi = G > 1 ? cp->siteCatStart[g + 1] : P;
        group->siteCatStart[g] = lo;
        group->siteCatOffset[g] = offset;
        group->siteCatCats[g] = k;
        group->siteCatFirstCl[g] = q0;
        group->siteCatModel[g] = model;
        group->siteCatRate[g] = rateClass;
        group->rateCatStride[g] = group->statePad;
        for (uint32_t q = 0; q < k; ++q) {
            group->clCatRate[q0 + q] = int32_t(bySite ? rateClass : q);
            group->clCatModel[q0 + q] = model;
        }
        const uint32_t block = k * group->statePad;
        for (uint32_t p = lo; p < hi; ++p) {
            group->patternSiteCat[p] = g;
            group->patternOffset[p] = int32_t(offset + (p - lo) * block);
            for (uint32_t q = 0; q < k; ++q, ++row) {
                group->rowPattern[row] = p;
                group->rowCategory[row] = int32_t(q0 + q);
            }
        }
        offset += (hi - lo) * block;
        q0 += k;
    }
    group->siteCatStart[G] = P;
    group->nRows = row;
    // Single-precision kernels keep floats (values and rescalers).
    group->claElemSize = group->kernelTable != nullptr && group->kernelTable->singlePrecision()
                             ? sizeof(float)
                             : sizeof(double);
    const uint32_t values = offset;
    group->rescalerOffset = values * group->claElemSize;
    group->rescalerBytes = P * group->claElemSize;
    group->claLength = roundUp(values + (rescalingCLs() ? P : 0), kCLAlignment / group->claElemSize);
    return 0;
}

void deallocCLMappings(ModelGroup* group) {
    group->patternOffset = static_cast<int32_t*>(deallocArray(group->patternOffset));
    group->rateCatStride = static_cast<uint32_t*>(deallocArray(group->rateCatStride));
    group->siteCatRate = static_cast<uint32_t*>(deallocArray(group->siteCatRate));
    group->siteCatStart = static_cast<uint32_t*>(deallocArray(group->siteCatStart));
    group->siteCatOffset = static_cast<uint32_t*>(deallocArray(group->siteCatOffset));
    group->siteCatCats = static_cast<uint32_t*>(deallocArray(group->siteCatCats));
    group->siteCatFirstCl = static_cast<uint32_t*>(deallocArray(group->siteCatFirstCl));
    group->siteCatModel = static_cast<Model**>(deallocArray(group->siteCatModel));
    group->patternSiteCat = static_cast<uint32_t*>(deallocArray(group->patternSiteCat));
    group->clCatRate = static_cast<int32_t*>(deallocArray(group->clCatRate));
    group->clCatModel = static_cast<Model**>(deallocArray(group->clCatModel));
    group->rowPattern = static_cast<uint32_t*>(deallocArray(group->rowPattern));
    group->rowCategory = static_cast<int32_t*>(deallocArray(group->rowCategory));
}

int initializeCLAs(ModelGroup* group, Tree* tree, bool forDistances, bool) {
    deallocCLAs(group);
    // A single-precision loop compares its float values with the float
    // nearest the threshold.
    group->rescaleThresh = group->kernelTable != nullptr && group->kernelTable->singlePrecision()
                               ? rescaleThresholdSP(getRescalingThreshold())
                               : getRescalingThreshold();
    if (initCLMappings(group, true) != 0) return 1;
    const CompressedPatterns* cp = group->patterns->cpats;
    const uint32_t n = group->nStates, P = group->nPatterns;
    group->nCodes = uint32_t(cp->nCodes);
    // The tip rows: the special root's (all missing) first, then one per taxon.
    group->nTipRows = uint32_t(cp->ntax) + 1;
    group->tipStateRows = static_cast<uint8_t**>(allocArray(sizeof(uint8_t*), group->nTipRows));
    if (group->tipStateRows == nullptr) return 1;
    for (uint32_t t = 0; t < group->nTipRows; ++t) {
        group->tipStateRows[t] = static_cast<uint8_t*>(allocArray(1, std::max(P, 1u)));
        if (group->tipStateRows[t] == nullptr) {
            deallocCLAs(group);
            return 1;
        }
        if (t == 0)
            std::memset(group->tipStateRows[t], int(n), P);
        else
            std::memcpy(group->tipStateRows[t], cp->taxRows[t - 1], P);
    }
    // The rows of the tip matrices: the same list for every tip (all the
    // ambiguity codes of the patterns), so a matrix has nCodes rows.
    gWork.ambig.assign(1, uint8_t(group->nCodes));
    gWork.memberBytes.clear();
    std::vector<size_t> at(group->nCodes, 0);
    for (uint32_t c = 0; c < group->nCodes; ++c) {
        at[c] = gWork.memberBytes.size();
        const uint64_t mask = cp->codeMasks[c];
        gWork.memberBytes.push_back(uint8_t(__builtin_popcountll(mask)));
        for (uint64_t b = mask; b != 0; b &= b - 1)
            gWork.memberBytes.push_back(uint8_t(__builtin_ctzll(b)));
        if (c > n) gWork.ambig.push_back(uint8_t(c));
    }
    gWork.memberPtrs.assign(group->nCodes, nullptr);
    for (uint32_t c = 0; c < group->nCodes; ++c)
        gWork.memberPtrs[c] = gWork.memberBytes.data() + at[c];
    gWork.codes.ambig = gWork.ambig.data();
    gWork.codes.codeMembers = gWork.memberPtrs.data();
    // The kept matrices: room for about two sets per branch of a tree of
    // these taxa (the tip form and the internal form) and as many older
    // ones, at most 64 MB.
    {
        uint32_t kMax = 1;
        for (uint32_t g = 0; g < group->nSiteCats; ++g)
            kMax = std::max(kMax, group->siteCatCats[g]);
        const size_t perEntry = size_t(kMax) * group->nCodes * n;
        const size_t budget = (size_t(64) << 20) / sizeof(double) / (claIsSinglePrecision(group) ? 2 : 1);
        const size_t wanted = 8 * (size_t(cp->ntax) + 1);
        const size_t fit = perEntry != 0 ? budget / perEntry : 0;
        // Every queued fork step reads the matrices of its two inputs.
        gChgCache.reset(uint32_t(std::min(wanted, fit)), perEntry, claIsSinglePrecision(group),
                        2 * TraversalWork::kForkSlots * group->nSiteCats);
    }
    group->claPool = createClaPool(group, uint32_t(cp->ntax) + 2, !forDistances);
    if (group->claPool == nullptr) {
        deallocCLAs(group);
        return 1;
    }
    if (tree != nullptr) resetCLAs(group, tree, true);
    return 0;
}

void deallocCLAs(ModelGroup* group) {
    gChgCache.clear();
    // Steps still queued would write arrays that are about to go.
    gQueue.n = 0;
    deallocCLMappings(group);
    group->claPool = destroyClaPool(group->claPool);
    if (group->tipStateRows != nullptr)
        for (uint32_t t = 0; t < group->nTipRows; ++t)
            deallocArray(group->tipStateRows[t]);
    group->tipStateRows = static_cast<uint8_t**>(deallocArray(group->tipStateRows));
    group->rescalerBytes = group->rescalerOffset = group->nTipRows = group->claElemSize = 0;
}

const uint8_t* tipCodesForNode(const TreeNode* node, const ModelGroup* group) {
    const int32_t row = node->number + 1; // the special root is number -1
    if (row < 0 || uint32_t(row) >= group->nTipRows) return group->tipStateRows[0];
    return group->tipStateRows[row];
}

const TipRowCodes* tipRowCodesForGroup(const ModelGroup*) {
    return &gWork.codes;
}

double* getRescalers(CondLikeArray* cla, bool rescaling) {
    if (cla == nullptr || !rescaling || cla->data == nullptr) return nullptr;
    return reinterpret_cast<double*>(reinterpret_cast<char*>(cla->data) + cla->owner->rescalerOffset);
}

float* getRescalersSP(CondLikeArray* cla, bool rescaling) {
    if (cla == nullptr || !rescaling || cla->fdata == nullptr) return nullptr;
    return reinterpret_cast<float*>(reinterpret_cast<char*>(cla->fdata) + cla->owner->rescalerOffset);
}

bool claIsSinglePrecision(const ModelGroup* group) {
    return group->claElemSize == sizeof(float);
}

// ---- slots and traversal -------------------------------------------------------------------------

bool isTipLikeNode(const TreeNode* node) {
    return node->firstChild == nullptr || node->firstChild->nextSib == nullptr;
}

void resetCLAs(ModelGroup* group, Tree* tree, bool allNodes) {
    if (!allNodes) {
        releaseAllCLAs(tree, group);
        return;
    }
    for (uint32_t i = 0; i < tree->capacityNodes; ++i) {
        TreeNode* v = &tree->nodes[i];
        returnCLAtoPool(&v->downCLA, group);
        returnCLAtoPool(&v->upCLA, group);
    }
}

void releaseAllCLAs(Tree* tree, ModelGroup* group) {
    checkTraversalSeq(tree);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        returnCLAtoPool(&v->downCLA, group);
        returnCLAtoPool(&v->upCLA, group);
    }
}

namespace {

// The missing up arrays from below the root's child down to node (node's
// own included).
int ensureUpPath(TreeNode* node, ModelGroup* group, int* flag) {
    if (node->anc == nullptr || isRoot(node->anc)) return 0;
    std::vector<TreeNode*>& path = gWork.path;
    path.clear();
    // A lent up array ends the path: the arrays above it are not needed.
    for (TreeNode* q = node; !isRoot(q->anc) && q->upCLA == nullptr; q = q->anc) {
        if (lendInto(&q->upCLA, q, true)) break;
        path.push_back(q);
    }
    for (size_t i = path.size(); i-- > 0;) {
        TreeNode* u = path[i];
        for (TreeNode* y = u->anc->firstChild; y != nullptr; y = y->nextSib)
            if (y != u && ensureDown(y, group, flag) != 0) return 1;
        *flag = computeUp(u, group);
        if (*flag < 0) return 1;
    }
    return 0;
}

} // namespace

int updateCLforEdgeQueued(TreeNode* node, ModelGroup* group) {
    const ChgMatrixCache::Scope scope(gChgCache); // the model holds still
    int flag = 0;
    gQueue.accepting = true;
    gLenderReady = gLender != nullptr && !gLenderSuspended && gLender->begin(gLender->context);
    const bool failed = ensureDown(node, group, &flag) != 0 || ensureUpPath(node, group, &flag) != 0;
    gLenderReady = false;
    gQueue.accepting = false;
    if (failed) {
        flushForkRounds(group);
        return -1;
    }
    return flag;
}

int updateCLforEdge(TreeNode* node, ModelGroup* group) {
    const int flag = updateCLforEdgeQueued(node, group);
    flushForkRounds(group);
    return flag;
}

void flushForkRounds(const ModelGroup* group) {
    if (gQueue.n == 0 || gQueue.running || group == nullptr) return;
    runForkQueue(group, nullptr, nullptr);
}

void runForkRoundsThen(const ModelGroup* group, void (*then)(int task, int nTasks, void* context),
                       void* context) {
    if (gQueue.n == 0 || gQueue.running)
        runMLPieces(group, then, context);
    else
        runForkQueue(group, then, context);
}

int updateDownCLofChildren(TreeNode* node, ModelGroup* group) {
    const ChgMatrixCache::Scope scope(gChgCache); // the model holds still
    int flag = 0;
    if (node->anc == nullptr || node->firstChild == nullptr) return 0;
    if (ensureUpPath(node, group, &flag) != 0) return -1;
    for (TreeNode* y = node->firstChild; y != nullptr; y = y->nextSib) {
        for (TreeNode* z = node->firstChild; z != nullptr; z = z->nextSib)
            if (z != y && ensureDown(z, group, &flag) != 0) return -1;
        flag = computeUp(y, group);
        if (flag < 0) return -1;
    }
    return flag;
}

int clAddParentEdge(TreeNode* node, ModelGroup* group, CondLikeArray* target) {
    const ChgMatrixCache::Scope scope(gChgCache); // the model holds still
    TreeNode* p = node->anc;
    if (p == nullptr) return -1;
    const ClInput x = isRoot(p) ? ClInput{node, nullptr, tipCodesForNode(p, group)}
                                : ClInput{node, asCla(node->upCLA), nullptr};
    if (x.cla == nullptr && x.tip == nullptr) return -1;
    const bool rescaling = rescalingCLs();
    if (rescaling && x.cla != nullptr) claAddRescalers(x.cla, target, group);
    if (clLoopNonbin(group, target, x) != 0 && rescaling) claRescale(target, group);
    return 0;
}

int ensureDownCLA(TreeNode* node, ModelGroup* group) {
    const ChgMatrixCache::Scope scope(gChgCache); // the model holds still
    int flag = 0;
    return ensureDown(node, group, &flag) != 0 ? -1 : flag;
}

void setClaLender(const ClaLender* lender) {
    gLender = lender;
    gLenderReady = false;
}

void suspendClaLender(bool on) {
    gLenderSuspended = on;
}

bool setUnscaledTipUpArrays(bool on) {
    const bool was = gUnscaledTipUp;
    gUnscaledTipUp = on;
    return was;
}

uint64_t claLentCount() {
    return gLent;
}

int computeForkFrom(ModelGroup* group, CondLikeArray* out, const ForkInput& a, const ForkInput& b) {
    auto input = [&](const ForkInput& f) {
        return f.cla != nullptr   ? ClInput{f.edge, f.cla, nullptr}
               : f.tip != nullptr ? ClInput{f.edge, nullptr, tipCodesForNode(f.tip, group)}
                                  : ClInput{f.edge, nullptr, nullptr};
    };
    const ClInput ia = input(a), ib = input(b);
    if (out == nullptr || (ia.cla == nullptr && ia.tip == nullptr) ||
        (ib.cla == nullptr && ib.tip == nullptr))
        return -1;
    const ChgMatrixCache::Scope scope(gChgCache); // the model holds still
    flushForkRounds(group);
    static std::vector<ClInput> in; // the command thread's
    in.assign({ia, ib});
    return computeFromInputs(group, out, in);
}

bool forkEdgeEstimable(const ModelGroup* group) {
    const MLKernelTable* k = group != nullptr ? group->kernelTable : nullptr;
    return k != nullptr && k->forkEdgeSP != nullptr && k->nearFormSP != nullptr && k->singlePrecision() &&
           group->kind == kModelNucleotide && !group->condOnVar && group->nSiteCats == 1 &&
           group->siteCatCats[0] == 4 && group->nStates == 4 && group->statePad == 4 &&
           group->rateCatStride[0] == 4 && !queueUsable(group) &&
           getConstLForSiteCateg(group->siteCatModel[0], doingMLdistances()) == nullptr;
}

bool makeEdgeNearForm(ModelGroup* group, const ForkInput& near, EdgeNearForm* form) {
    form->valid = false;
    if (!forkEdgeEstimable(group) || near.edge == nullptr || (near.cla == nullptr && near.tip == nullptr))
        return false;
    // The evaluation matrices of the edge, as its evaluator takes them
    // (the tip form when the near end is a tip).
    static ChDvSet* sets = nullptr;
    static uint32_t setRows = 0;
    const uint32_t n = 4, K = 4, rows = group->nCodes;
    if (sets == nullptr || setRows != rows) {
        sets = deallocChDvSets(sets, K);
        sets = allocChDvSets(K, rows, n, true);
        setRows = sets != nullptr ? rows : 0;
        if (sets == nullptr) return false;
    }
    const uint8_t* codes = near.cla == nullptr ? tipCodesForNode(near.tip, group) : nullptr;
    calcPiMforSiteCat(group->siteCatModel[0], getBranchLen(near.edge),
                      codes != nullptr ? tipRowCodesForGroup(group) : nullptr, int32_t(group->siteCatRate[0]),
                      n, sets);
    const uint32_t P = group->nPatterns;
    form->values.resize(size_t(P) * K * n);
    CLStepSP step{};
    step.out = form->values.data();
    step.nCats = K;
    step.nStates = n;
    step.statePad = n;
    step.patLo = 0;
    step.patHi = P;
    // Each category's matrix transposed: the near form's value k is the
    // sum over i of x_i M[i][k].
    float transposed[4 * 4 * 4];
    if (codes != nullptr) {
        step.tip[0] = codes;
        step.mat[0] = sets[0].fChg[0];
        step.matStride[0] = rows * n;
        form->rescalers.clear();
    } else {
        for (uint32_t q = 0; q < K; ++q)
            for (uint32_t k = 0; k < n; ++k)
                for (uint32_t i = 0; i < n; ++i)
                    transposed[(q * n + k) * n + i] = sets[q].fChg[i][k];
        step.in[0] = near.cla->fdata;
        step.mat[0] = transposed;
        step.matStride[0] = n * n;
        const float* r = getRescalersSP(near.cla, rescalingCLs());
        if (r != nullptr)
            form->rescalers.assign(r, r + P);
        else
            form->rescalers.clear();
    }
    group->kernelTable->nearFormSP(step);
    form->valid = true;
    return true;
}

// How far the estimate can lie from the evaluation of the fork's array,
// per pattern (u = 2^-24; times the pattern's weight).  The fork's values
// are the same here as in the array before it is rescaled (the same
// operations).  Both then compute the pattern likelihood L from the same
// float values and matrices as sums of non-negative products (the
// matrices are clamped at zero), along chains of at most 15 float
// roundings in the evaluation (the fork's values 7, the evaluator's sum 8)
// and here (the fork's values 7, the near form's products 3, their
// products and sum 5), so each lies within a factor (1 + u)^15 of the
// exact sum and their logarithms within 30u of each other.  The array may be rescaled by 2^k, which is exact
// and adds k ln 2 to its rescalers; k ln 2 is at most -ln L (to a few u): every array value and every row sum
// of the evaluation matrices is at most 1, so L is at most the pattern's largest fork value, which 2^k takes
// into [1/2, 1).  The evaluation's rescaler g comes from float roundings of the fork's merge, of k times a
// float ln 2 (itself within u/2) and of the two sums that add that and the near end's: within 3.5u (|g| + k
// ln 2).  Likelihoods below 2^-100 are not estimated, so the values a product leaves subnormal move L by less
// than 2^-40 of itself. The vector logarithms lie within 1e-14 of the library's, and both double sums over a
// few thousand patterns within 1e-12 of their size.  In all, less than 4u (|g| + |ln L| + 12) per pattern,
// |g| the sum of the rescalers' magnitudes: the kernel's bound sum times 4u.
constexpr double kForkEdgeUnit = 0x1p-22;

bool estimateForkEdge(ModelGroup* group, const EdgeNearForm& form, const ForkInput& a, const ForkInput& b,
                      double* negLnL, double* bound) {
    if (!form.valid || !forkEdgeEstimable(group)) return false;
    auto input = [&](const ForkInput& f) {
        return f.cla != nullptr   ? ClInput{f.edge, f.cla, nullptr}
               : f.tip != nullptr ? ClInput{f.edge, nullptr, tipCodesForNode(f.tip, group)}
                                  : ClInput{f.edge, nullptr, nullptr};
    };
    ClInput ia = input(a), ib = input(b);
    if ((ia.cla == nullptr && ia.tip == nullptr) || (ib.cla == nullptr && ib.tip == nullptr)) return false;
    if (ia.tip == nullptr && ib.tip != nullptr) std::swap(ia, ib); // the tip-like input first
    const ChgMatrixCache::Scope scope(gChgCache);
    flushForkRounds(group);
    const bool rescaling = rescalingCLs();
    const uint32_t P = group->nPatterns;
    static std::vector<float> scratch; // the command thread's
    if (scratch.size() < P) scratch.resize(P);
    ForkEdgeStepSP e{};
    CLStepSP& s = e.fork;
    s.nCats = 4;
    s.nStates = 4;
    s.statePad = 4;
    s.patLo = 0;
    s.patHi = P;
    setStepInput<float>(&s, 0, ia, group, 0);
    setStepInput<float>(&s, 1, ib, group, 0);
    e.near = form.values.data();
    e.rescNear = form.rescalers.empty() ? nullptr : form.rescalers.data();
    e.rescA = ia.cla != nullptr ? getRescalersSP(ia.cla, rescaling) : nullptr;
    e.rescB = ib.cla != nullptr ? getRescalersSP(ib.cla, rescaling) : nullptr;
    e.weights = group->patterns->cpats->patWeights;
    e.scratch = scratch.data();
    ForkEdgeSums sums{};
    if (!group->kernelTable->forkEdgeSP(e, &sums)) return false;
    *negLnL = sums.negLnL;
    *bound = kForkEdgeUnit * sums.bound;
    return true;
}

bool setKeepInputMatrices(bool on) {
    const bool previous = gKeepInputMatrices;
    gKeepInputMatrices = on;
    return previous;
}

void keptInputMatrixCounts(uint64_t* hits, uint64_t* misses) {
    *hits = gChgCache.hits();
    *misses = gChgCache.misses();
}

bool setRescaleAsKernelRuns(bool on) {
    const bool previous = gRescaleAsKernelRuns;
    gRescaleAsKernelRuns = on;
    return previous;
}

bool setForkSharesLeavePending(bool on) {
    const bool previous = gSharesLeavePending;
    gSharesLeavePending = on;
    return previous;
}

double getBranchLen(const TreeNode* node) {
    return usingFixedMLBranchLengths() ? node->brlen * getMLRateScaler() : node->brlen;
}

TreeNode* getTipAndNontipCLA(TreeNode* node, CondLikeArray** nonTip) {
    if (node->firstChild != nullptr) {
        *nonTip = asCla(node->downCLA);
        return node->anc;
    }
    *nonTip = asCla(node->upCLA);
    return node;
}

double getRateForClaCateg(int c, const ModelGroup* group) {
    const Model* model = group->clCatModel[c];
    const MLRateInfo* info = model->rateInfo;
    const double rate = info != nullptr ? info->rates[group->clCatRate[c]] : 1.0;
    return rate * model->relRate;
}
