// The generic single-precision kernels alone, 20 states (amino acids) and
// four rate categories, on random values: each loop (no tip, one tip, two
// tips) and each evaluator (no tip, one tip, with both derivatives) over
// 1,000 patterns, for every family the processor can run: 0 the scalar
// float family, 1 SSE (four floats per register), 2 AVX2 (eight), 3
// AVX-512 (sixteen).  The time is per call; "per_pattern" divides it by the
// patterns.  The values stay in the first-level and second-level caches, so
// this measures the arithmetic, not the memory traffic of a whole tree.
//
// The machine is shared: compare rows of the same run only.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_kernels_wide.h"
#include "zek/base/processor.h"

namespace {

constexpr uint32_t kStates = 20, kCats = 4, kPatterns = 1000, kCodes = kStates + 2;

struct Inputs {
    std::vector<float> a, b, out, mat, tipMat, ev[3], evTip[3], resc;
    std::vector<double> weights;
    std::vector<uint8_t> codes1, codes2;
    Inputs() {
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> u(0.01f, 1.0f);
        auto fill = [&](std::vector<float>& v, size_t count) {
            v.resize(count);
            for (float& x : v)
                x = u(rng);
        };
        const size_t values = size_t(kPatterns) * kCats * kStates;
        fill(a, values);
        fill(b, values);
        out.assign(values, 0.0f);
        fill(mat, size_t(kCats) * kStates * kStates);
        fill(tipMat, size_t(kCats) * kCodes * kStates);
        for (int m = 0; m < 3; ++m) {
            fill(ev[m], size_t(kCats) * kStates * kStates);
            fill(evTip[m], size_t(kCats) * kCodes * kStates);
        }
        resc.assign(kPatterns, 0.0f);
        weights.assign(kPatterns, 1.0);
        for (uint32_t p = 0; p < kPatterns; ++p) {
            codes1.push_back(uint8_t(rng() % kStates));
            codes2.push_back(uint8_t(rng() % kStates));
        }
    }
    CLStepSP step(int tips) {
        CLStepSP s{};
        s.out = out.data();
        s.in[0] = tips >= 1 ? nullptr : a.data();
        s.in[1] = tips >= 2 ? nullptr : b.data();
        s.tip[0] = tips >= 1 ? codes1.data() : nullptr;
        s.tip[1] = tips >= 2 ? codes2.data() : nullptr;
        s.mat[0] = tips >= 1 ? tipMat.data() : mat.data();
        s.mat[1] = tips >= 2 ? tipMat.data() : mat.data();
        s.matStride[0] = tips >= 1 ? kCodes * kStates : kStates * kStates;
        s.matStride[1] = tips >= 2 ? kCodes * kStates : kStates * kStates;
        s.nCats = kCats;
        s.nStates = kStates;
        s.statePad = kStates;
        s.patLo = 0;
        s.patHi = kPatterns;
        s.threshold = 1e-20;
        return s;
    }
    EvalStepSP eval(bool withTip) {
        EvalStepSP s{};
        s.near = a.data();
        s.far = withTip ? nullptr : b.data();
        s.tip = withTip ? codes1.data() : nullptr;
        for (int m = 0; m < 3; ++m)
            s.M[m] = withTip ? evTip[m].data() : ev[m].data();
        s.matStride = withTip ? kCodes * kStates : kStates * kStates;
        s.weights = weights.data();
        s.rescA = resc.data();
        s.rescB = withTip ? nullptr : resc.data();
        s.nCats = kCats;
        s.nStates = kStates;
        s.statePad = kStates;
        s.patLo = 0;
        s.patHi = kPatterns;
        s.mode = 7;
        s.divisor = 1.0;
        return s;
    }
};

int processorIsa() {
    static const int isa = [] {
        initProcessorFeatures(nullptr);
        return initMLKernelIsa();
    }();
    return isa;
}

const MLKernelTable* family(int isa) {
    switch (isa) {
    case kIsaScalar:
        return singlePrecisionKernels();
    case kIsaSSE2:
        return genericSingleSseKernels();
    case kIsaAVX2:
        return genericSingleAvx2Kernels();
    default:
        return genericSingleAvx512Kernels();
    }
}

// range(0): the family's level; range(1): 0, 1, 2 the loops with that many
// tip children, 3 and 4 the evaluators with no tip and one tip.
void BM_GenericSingleKernel(benchmark::State& state) {
    const int isa = int(state.range(0)), op = int(state.range(1));
    if (isa > processorIsa()) {
        state.SkipWithError("the processor lacks this instruction set");
        return;
    }
    static Inputs in;
    const MLKernelTable* t = family(isa);
    const CLLoopFxnSP loops[] = {t->loop0SP, t->loop1SP, t->loop2SP};
    if (op < 3) {
        const CLStepSP s = in.step(op);
        for (auto _ : state)
            benchmark::DoNotOptimize(loops[op](s));
    } else {
        const EvalStepSP s = in.eval(op == 4);
        const EvalFxnSP eval = op == 4 ? t->eval1SP : t->eval0SP;
        for (auto _ : state)
            benchmark::DoNotOptimize(eval(s).negLnL);
    }
    static const char* const ops[] = {"loop0", "loop1", "loop2", "eval0", "eval1"};
    state.SetLabel(std::string(t->name) + " " + ops[op]);
    state.counters["per_pattern"] = benchmark::Counter(
        kPatterns, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_GenericSingleKernel)
    ->ArgsProduct({{kIsaScalar, kIsaSSE2, kIsaAVX2, kIsaAVX512}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMicrosecond);
