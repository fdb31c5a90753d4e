// The per-pattern work outside the kernel families on 256-bit and 512-bit
// registers: the coefficients of an edge's spectral form (an edge between
// two arrays, and one with a tip), the sums of its Newton evaluations, and
// the rescaling of an array of floats.  Single-precision arrays, four rate
// categories; nucleotides over 5,000 patterns, twenty states over 1,000;
// the rescaling also of one category of four states (len 4).
// Both widths give the same values to the bit; only their speed differs.
//
// Release build, 2026-12-16, AMD EPYC (family 26, whose 512-bit
// operations take about the time of 256-bit ones), pinned to one
// processor, load average 10 to 13 on 8 cores, microseconds per call
// (median of three repetitions), AVX2 / AVX-512:
//
//   states  coefBoth     coefTip      sums         rescale (len 16 / 80)
//    4       68.5 / 36.3  37.0 / 21.3  28.9 / 14.3  26.7 / 17.4
//   20      280 / 155    119 / 87.7   20.2 / 13.6  20.0 / 11.9
//
// The coefficients are multiplications and additions kept apart (the
// portable loops' rounding), as many of them per value on both widths, so
// the 256-bit forms take about twice the time here; on a processor whose
// 512-bit operations are split in two the gap narrows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "src/common/likelihood/ml_spectral.h"
#include "src/common/likelihood/rescaling.h"
#include "zek/base/processor.h"

namespace {

constexpr uint32_t kK = 4;

struct Edge {
    uint32_t n, nPat, block, width;
    std::vector<double> piU, Wr, catW, codeRow;
    std::vector<float> u, d;
    std::vector<uint8_t> codes;
    std::vector<double> c;
    explicit Edge(uint32_t states, uint32_t patterns)
        : n(states), nPat(patterns), block(kK * states), width(kK * states) {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> x(0.01, 1.0);
        for (auto* v : {&piU, &Wr})
            for (uint32_t i = 0; i < n * n; ++i)
                v->push_back(x(rng));
        catW.assign(kK, 0.25);
        for (uint32_t i = 0; i < (n + 1) * n; ++i)
            codeRow.push_back(x(rng));
        for (auto* v : {&u, &d})
            for (size_t i = 0; i < size_t(nPat) * block; ++i)
                v->push_back(float(x(rng)));
        for (uint32_t p = 0; p < nPat; ++p)
            codes.push_back(uint8_t(p % n));
        c.assign(size_t(nPat) * width, 0.0);
    }
};

enum Form { kBoth, kTip, kSums };

void BM_Spectral(benchmark::State& state, uint32_t n, uint32_t nPat, Form form, bool wide) {
    Edge e(n, nPat);
    std::vector<double> E(3 * e.width, 0.5), L(3 * nPat);
    for (auto _ : state) {
        if (form == kSums) {
            (wide ? spectralDnaSumsAllAvx512 : spectralDnaSumsAllAvx2)(
                e.c.data(), E.data(), E.data() + e.width, E.data() + 2 * e.width, e.width, nPat, true,
                L.data(), L.data() + nPat, L.data() + 2 * nPat);
        } else if (n == 4 && form == kBoth) {
            if (wide)
                spectralDnaCoefBothAllAvx512(e.piU.data(), e.Wr.data(), e.catW.data(), kK, e.u.data(),
                                             e.d.data(), e.block, nPat, e.c.data());
            else
                spectralDnaCoefBothAllAvx2(e.piU.data(), e.Wr.data(), e.catW.data(), kK, e.u.data(),
                                           e.d.data(), e.block, nPat, e.c.data());
        } else if (n == 4) {
            if (wide)
                spectralDnaCoefTipAllAvx512(e.codeRow.data(), e.codes.data(), e.Wr.data(), e.catW.data(), kK,
                                            e.d.data(), e.block, nPat, e.c.data());
            else
                spectralDnaCoefTipAllAvx2(e.codeRow.data(), e.codes.data(), e.Wr.data(), e.catW.data(), kK,
                                          e.d.data(), e.block, nPat, e.c.data());
        } else if (form == kBoth) {
            if (wide)
                spectralCoefBothAllAvx512(e.piU.data(), e.Wr.data(), e.catW.data(), n, kK, n, e.u.data(),
                                          e.d.data(), e.block, e.width, nPat, e.c.data());
            else
                spectralCoefBothAllAvx2(e.piU.data(), e.Wr.data(), e.catW.data(), n, kK, n, e.u.data(),
                                        e.d.data(), e.block, e.width, nPat, e.c.data());
        } else {
            if (wide)
                spectralCoefTipAllAvx512(e.codeRow.data(), e.codes.data(), e.Wr.data(), e.catW.data(), n, kK,
                                         n, e.d.data(), e.block, e.width, nPat, e.c.data());
            else
                spectralCoefTipAllAvx2(e.codeRow.data(), e.codes.data(), e.Wr.data(), e.catW.data(), n, kK, n,
                                       e.d.data(), e.block, e.width, nPat, e.c.data());
        }
        benchmark::DoNotOptimize(e.c.data());
        benchmark::DoNotOptimize(L.data());
        benchmark::ClobberMemory();
    }
}

// Half the patterns below the trigger, scaled back up before every call so
// that each call rescales the same patterns.
template <typename T> void BM_Rescale(benchmark::State& state, uint32_t len, uint32_t nPat, bool wide) {
    std::vector<T> v(size_t(len) * nPat), r(nPat, T(0));
    std::vector<uint32_t> offset(nPat);
    for (uint32_t p = 0; p < nPat; ++p) {
        offset[p] = p * len;
        for (uint32_t i = 0; i < len; ++i)
            v[size_t(p) * len + i] = (p % 2 ? T(0.6) : T(0.1)) * T(i + 1) / T(len);
    }
    const std::vector<T> start = v;
    for (auto _ : state) {
        state.PauseTiming();
        v = start;
        state.ResumeTiming();
        if (wide)
            rescaleRunsAvx512(v.data(), r.data(), offset.data(), nPat, len);
        else
            rescaleRunsAvx2(v.data(), r.data(), offset.data(), nPat, len);
        benchmark::DoNotOptimize(v.data());
    }
}

[[maybe_unused]] const bool registered = [] {
    initProcessorFeatures(nullptr);
    const CpuFeatures& f = processorFeatures();
    if (!f.avx2) return false;
    const char* formNames[] = {"coefBoth", "coefTip", "sums"};
    for (bool wide : {false, true}) {
        if (wide && !f.avx512f) continue;
        const std::string width = wide ? "avx512" : "avx2";
        for (uint32_t n : {4u, 20u}) {
            const uint32_t nPat = n == 4 ? 5000 : 1000;
            for (Form form : {kBoth, kTip, kSums}) {
                const std::string name =
                    "BM_Spectral/" + width + "/n:" + std::to_string(n) + "/" + formNames[form];
                benchmark::RegisterBenchmark(name.c_str(), BM_Spectral, n, nPat, form, wide)
                    ->Unit(benchmark::kMicrosecond);
            }
        }
        for (uint32_t len : {4u, 16u, 80u}) {
            const uint32_t nPat = len == 80 ? 1000u : 5000u;
            const std::string name = "BM_Rescale/" + width + "/len:" + std::to_string(len);
            benchmark::RegisterBenchmark((name + "/float").c_str(), BM_Rescale<float>, len, nPat, wide)
                ->Unit(benchmark::kMicrosecond);
            if (len != 4)
                benchmark::RegisterBenchmark((name + "/double").c_str(), BM_Rescale<double>, len, nPat, wide)
                    ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
