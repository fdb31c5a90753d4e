// Each loop (no tip, one tip, two tips) and each evaluator (no tip, one
// tip, with both derivatives) of every kernel family the processor can run,
// alone, on random values: four rate categories over 1,000 patterns, for
// 2 states (two-state and standard data), 4 (nucleotides; the generic
// families serve four-state standard data), 8, 16, 20 (amino acids) and 32,
// in double and in single precision: the counts that fill the registers of
// a family, half of them, or leave a part of the last one empty.  These are the figures behind the
// preference order of the kernel table (ml_kernel_table.cpp).
//
// Names: BM_Kernel/<family>/n:<states>/<op>, op one of loop0, loop1, loop2,
// eval0, eval1; the single-precision nucleotide families also with one
// rate category, BM_Kernel/<family>/n:4/K:1/<op>.  The time is per call; "per_pattern" divides it by the
// patterns.  A family is listed only for the state counts it serves.
//
// The machine is shared: compare rows of the same run only, and run the
// rows to be compared alternately (--benchmark_filter, repetitions).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_kernels_wide.h"
#include "zek/base/processor.h"

namespace {

constexpr uint32_t kCats = 4, kPatterns = 1000;
constexpr int kOps = 5;
constexpr uint32_t kStateCounts[] = {2, 4, 8, 16, 20, 32};
const char* const kOpNames[kOps] = {"loop0", "loop1", "loop2", "eval0", "eval1"};

// Random inputs of n states in the layout of the run: rows padded to a
// multiple of four values, tip tables of n + 2 codes (n missing, n + 1 an
// ambiguity code).
template <typename T> struct Inputs {
    uint32_t n, pad, codes;
    std::vector<T> a, b, out, mat, tipMat, ev[3], evTip[3], resc;
    std::vector<double> weights;
    std::vector<uint8_t> codes1, codes2;
    explicit Inputs(uint32_t n_) : n(n_), pad((n_ + 3) / 4 * 4), codes(n_ + 2) {
        std::mt19937 rng(17);
        std::uniform_real_distribution<T> u(T(0.01), T(1.0));
        auto fill = [&](std::vector<T>& v, size_t count) {
            v.resize(count);
            for (T& x : v)
                x = u(rng);
        };
        const size_t values = size_t(kPatterns) * kCats * pad;
        fill(a, values);
        fill(b, values);
        out.assign(values, T(0));
        fill(mat, size_t(kCats) * n * n);
        fill(tipMat, size_t(kCats) * codes * n);
        for (int m = 0; m < 3; ++m) {
            fill(ev[m], size_t(kCats) * n * n);
            fill(evTip[m], size_t(kCats) * codes * n);
        }
        resc.assign(kPatterns, T(0));
        weights.assign(kPatterns, 1.0);
        for (uint32_t p = 0; p < kPatterns; ++p) {
            codes1.push_back(uint8_t(rng() % n));
            codes2.push_back(uint8_t(rng() % n));
        }
    }
    template <typename Step> Step step(int tips) {
        Step s{};
        s.out = out.data();
        s.in[0] = tips >= 1 ? nullptr : a.data();
        s.in[1] = tips >= 2 ? nullptr : b.data();
        s.tip[0] = tips >= 1 ? codes1.data() : nullptr;
        s.tip[1] = tips >= 2 ? codes2.data() : nullptr;
        s.mat[0] = tips >= 1 ? tipMat.data() : mat.data();
        s.mat[1] = tips >= 2 ? tipMat.data() : mat.data();
        s.matStride[0] = tips >= 1 ? codes * n : n * n;
        s.matStride[1] = tips >= 2 ? codes * n : n * n;
        s.nCats = kCats;
        s.nStates = n;
        s.statePad = pad;
        s.patLo = 0;
        s.patHi = kPatterns;
        s.threshold = 1e-20;
        return s;
    }
    template <typename Step> Step eval(bool withTip) {
        Step s{};
        s.near = a.data();
        s.far = withTip ? nullptr : b.data();
        s.tip = withTip ? codes1.data() : nullptr;
        for (int m = 0; m < 3; ++m)
            s.M[m] = withTip ? evTip[m].data() : ev[m].data();
        s.matStride = withTip ? codes * n : n * n;
        s.weights = weights.data();
        s.rescA = resc.data();
        s.rescB = withTip ? nullptr : resc.data();
        s.nCats = kCats;
        s.nStates = n;
        s.statePad = pad;
        s.patLo = 0;
        s.patHi = kPatterns;
        s.mode = 7;
        s.divisor = 1.0;
        return s;
    }
};

template <typename T> Inputs<T>& inputs(uint32_t n) {
    static Inputs<T> in2(2), in4(4), in8(8), in16(16), in20(20), in32(32);
    return n == 2 ? in2 : n == 4 ? in4 : n == 8 ? in8 : n == 16 ? in16 : n == 20 ? in20 : in32;
}

void runDouble(benchmark::State& state, const MLKernelTable* t, uint32_t n, int op) {
    Inputs<double>& in = inputs<double>(n);
    if (op < 3) {
        const CLLoopFxn loops[] = {t->loop0, t->loop1, t->loop2};
        const CLStep s = in.step<CLStep>(op);
        for (auto _ : state)
            benchmark::DoNotOptimize(loops[op](s));
    } else {
        const EvalStep s = in.eval<EvalStep>(op == 4);
        const EvalFxn eval = op == 4 ? t->eval1 : t->eval0;
        for (auto _ : state)
            benchmark::DoNotOptimize(eval(s).negLnL);
    }
}

// cats: the rate categories of the step, kCats or fewer (the patterns then
// take the first values of the arrays).
void runSingle(benchmark::State& state, const MLKernelTable* t, uint32_t n, int op, uint32_t cats) {
    Inputs<float>& in = inputs<float>(n);
    if (op < 3) {
        const CLLoopFxnSP loops[] = {t->loop0SP, t->loop1SP, t->loop2SP};
        CLStepSP s = in.step<CLStepSP>(op);
        s.nCats = cats;
        for (auto _ : state)
            benchmark::DoNotOptimize(loops[op](s));
    } else {
        EvalStepSP s = in.eval<EvalStepSP>(op == 4);
        s.nCats = cats;
        const EvalFxnSP eval = op == 4 ? t->eval1SP : t->eval0SP;
        for (auto _ : state)
            benchmark::DoNotOptimize(eval(s).negLnL);
    }
}

void BM_Kernel(benchmark::State& state, const MLKernelTable* t, uint32_t n, int op, uint32_t cats) {
    if (t->singlePrecision())
        runSingle(state, t, n, op, cats);
    else
        runDouble(state, t, n, op);
    state.counters["per_pattern"] = benchmark::Counter(
        kPatterns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

struct Family {
    const MLKernelTable* table;
    bool dnaOnly;      // four states only
    uint32_t multiple; // the state counts it serves are multiples of this
    uint32_t maxStates;
};

// Registers every family the processor runs for the state counts it serves.
[[maybe_unused]] const bool registered = [] {
    initProcessorFeatures(nullptr);
    const int isa = initMLKernelIsa();
    std::vector<Family> families{{dnaScalarKernels(), true, 4, 4},
                                 {genericScalarKernels(), false, 1, 255},
                                 {dnaSse2Kernels(), true, 4, 4},
                                 {genericSse2Kernels(), false, 2, 255},
                                 {singlePrecisionKernels(), false, 1, 255},
                                 {dnaSingleSseKernels(), true, 4, 4},
                                 {genericSingleSseKernels(), false, 4, 255}};
    if (isa >= kIsaAVX2) {
        families.push_back({dnaAvx2Kernels(), true, 4, 4});
        families.push_back({genericAvx2Kernels(), false, 4, 255});
        families.push_back({genericSingleAvx2Kernels(), false, 4, kWideMaxStates});
        families.push_back({dnaSingleAvx2Kernels(), true, 4, 4});
    }
    if (isa >= kIsaAVX512) {
        families.push_back({dnaAvx512Kernels(), true, 4, 4});
        families.push_back({genericAvx512Kernels(), false, 4, kWideMaxStates});
        families.push_back({dnaSingleAvx512Kernels(), true, 4, 4});
        families.push_back({genericSingleAvx512Kernels(), false, 4, kWideMaxStates});
    }
    for (uint32_t n : kStateCounts)
        for (const Family& f : families) {
            if ((f.dnaOnly && n != 4) || n % f.multiple != 0 || n > f.maxStates) continue;
            for (int op = 0; op < kOps; ++op) {
                const std::string name = std::string("BM_Kernel/") + f.table->name +
                                         "/n:" + std::to_string(n) + "/" + kOpNames[op];
                benchmark::RegisterBenchmark(name.c_str(), BM_Kernel, f.table, n, op, kCats)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    // Nucleotides with one rate category (the factory model), single
    // precision: BM_Kernel/<family>/n:4/K:1/<op>.
    for (const Family& f : families) {
        if (!f.dnaOnly || !f.table->singlePrecision()) continue;
        for (int op = 0; op < kOps; ++op) {
            const std::string name = std::string("BM_Kernel/") + f.table->name + "/n:4/K:1/" + kOpNames[op];
            benchmark::RegisterBenchmark(name.c_str(), BM_Kernel, f.table, 4u, op, 1u)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
