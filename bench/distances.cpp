// All pairwise distances of 2,000 sequences of 2,000 sites: the per-pair
// loop of the nucleotide pass (divergence matrix from the site patterns,
// then the correction) for P, JC, F81, K2P, F84, K3P, Tamura-Nei, GTR and
// LogDet, with the divergence matrices counted pattern by pattern (direct)
// and from the packed bit planes the passes use (packed), reported as
// pairs per second of elapsed time.  The same sequences go to R ape's
// dist.dna in the same run (when Rscript with ape is installed), timed
// inside R with the file already read, so that the figures stand side by
// side.
//
// One run on the shared 8-core machine (load rising from 19 to 36), Release
// build, elapsed seconds for all 1,999,000 pairs, direct / packed / ape 5.7
// (its counterpart model): P 13.1 / 2.05 / 24.3 (raw); JC 15.0 / 2.34 / 25.6
// (JC69); F81 31.0 / 3.13 / 29.3 (F81); K2P 38.1 / 2.33 / 88.3 (K80); F84
// 35.5 / 2.02 / 90.5 (F84); K3P 36.4 / 2.00 / 104 (K81); Tamura-Nei 41.6 /
// 2.29 / 82.8 (TN93); LogDet 43.0 / 5.45 / 159 (paralin, the form computed
// here; logdet 171); GTR 61.1 / 16.0 (no counterpart; its time is the
// eigen-decomposition of each pair's matrix).
//
// The sequences evolve along a random caterpillar-free tree: each new
// sequence copies a random earlier one and mutates 5% of its sites, so that
// distances stay defined.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_passes.h"
#include "src/common/distance/distance_settings.h"
#include "zek/base/processor.h"

namespace {

constexpr int kTaxa = 2000;
constexpr int kSites = 2000;

const std::vector<std::string>& sequences() {
    static std::vector<std::string> seqs;
    if (!seqs.empty()) return seqs;
    std::mt19937 rng(2026);
    seqs.resize(kTaxa);
    seqs[0].resize(kSites);
    for (char& c : seqs[0])
        c = "ACGT"[rng() % 4];
    for (int t = 1; t < kTaxa; ++t) {
        seqs[t] = seqs[size_t(rng() % unsigned(t))];
        for (int k = 0; k < kSites / 20; ++k)
            seqs[t][rng() % kSites] = "ACGT"[rng() % 4];
    }
    return seqs;
}

// The sequences as compressed patterns (columns merged with their weights),
// the way the nucleotide pass reads them.
struct Patterns {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t*> rowPtrs;
    std::vector<double> weights;
    std::vector<uint64_t> masks{1, 2, 4, 8, 15};
    CompressedPatterns cp{};
};

const Patterns& patterns() {
    static Patterns p;
    if (!p.rows.empty()) return p;
    const auto& seqs = sequences();
    auto code = [](char c) { return uint8_t(c == 'A' ? 0 : c == 'C' ? 1 : c == 'G' ? 2 : 3); };
    std::vector<std::string> columns(kSites, std::string(kTaxa, ' '));
    for (int t = 0; t < kTaxa; ++t)
        for (int s = 0; s < kSites; ++s)
            columns[size_t(s)][size_t(t)] = char(code(seqs[size_t(t)][size_t(s)]));
    std::sort(columns.begin(), columns.end());
    std::vector<std::string> distinct;
    for (const std::string& c : columns) {
        if (!distinct.empty() && distinct.back() == c) {
            p.weights.back() += 1.0;
        } else {
            distinct.push_back(c);
            p.weights.push_back(1.0);
        }
    }
    p.rows.assign(kTaxa, std::vector<uint8_t>(distinct.size()));
    for (size_t q = 0; q < distinct.size(); ++q)
        for (int t = 0; t < kTaxa; ++t)
            p.rows[size_t(t)][q] = uint8_t(distinct[q][size_t(t)]);
    for (auto& r : p.rows)
        p.rowPtrs.push_back(r.data());
    p.cp.taxRows = p.rowPtrs.data();
    p.cp.patWeights = p.weights.data();
    p.cp.codeMasks = p.masks.data();
    p.cp.nPatterns = uint32_t(distinct.size());
    p.cp.ntax = kTaxa;
    p.cp.nStates = 4;
    p.cp.nCodes = 5;
    return p;
}

// Every pair's distance of one type, the divergence matrices counted over
// the patterns one by one (direct) or from the packed bit planes (packed,
// the way the passes count; the packing is timed with the pairs).
void allPairs(benchmark::State& state, uint32_t type, bool packed) {
    const Patterns& p = patterns();
    DivergenceWork w;
    w.init(4, 5);
    DCalcData* run = createDCalcData(type, 4, nullptr, nullptr, false, false, true);
    double checksum = 0.0;
    int64_t pairs = 0;
    initProcessorFeatures(nullptr);
    for (auto _ : state) {
        PackedPatterns pk;
        if (packed && !packPatterns(pk, &p.cp)) {
            state.SkipWithError("the patterns could not be packed");
            break;
        }
        for (int i = 1; i < kTaxa; ++i) {
            for (int j = 0; j < i; ++j) {
                if (packed)
                    calcFxyPacked(w, pk, i, j, true, 0.0, 0, nullptr);
                else
                    calcFxy(w, &p.cp, i, j, true, 0.0, 0, nullptr);
                double** F = w.rows.data();
                double d;
                switch (type) {
                case kDistJC:
                    d = calcJCDist(F, 0, logCorrection, 0.0);
                    break;
                case kDistF81:
                    d = calcF81Dist(F, 0, logCorrection, 0.0);
                    break;
                case kDistK2P:
                    d = calcK2PDist(F, 0, logCorrection, 0.0);
                    break;
                case kDistF84:
                    d = calcF84Dist(F, 0, logCorrection, 0.0);
                    break;
                case kDistK3P:
                    d = calcK3PDist(F, logCorrection, 0.0);
                    break;
                case kDistTamNei:
                    d = calcTamuraNeiDist(F, 0, logCorrection, 0.0);
                    break;
                case kDistGTR:
                    d = calcModelDistance(F, kDistGTR, 0, run);
                    break;
                case kDistLogDet:
                    d = calcLogDetDist(F, 4);
                    break;
                default:
                    d = calcPDist_Dna(F, 0);
                    break;
                }
                checksum += d;
            }
        }
        pairs += int64_t(kTaxa) * (kTaxa - 1) / 2;
    }
    benchmark::DoNotOptimize(checksum);
    destroyDCalcData(run);
    state.counters["pairs/s"] = benchmark::Counter(double(pairs), benchmark::Counter::kIsRate);
    state.counters["patterns"] = double(p.cp.nPatterns);
}

// The types by state.range(0), counted directly (range(1) 0) or packed (1).
constexpr uint32_t kTypes[] = {kDistP,   kDistJC,     kDistF81, kDistK2P,   kDistF84,
                               kDistK3P, kDistTamNei, kDistGTR, kDistLogDet};
constexpr const char* kTypeNames[] = {"P", "JC", "F81", "K2P", "F84", "K3P", "TamNei", "GTR", "LogDet"};

void BM_Distances(benchmark::State& state) {
    state.SetLabel(std::string(kTypeNames[state.range(0)]) + (state.range(1) ? " packed" : " direct"));
    allPairs(state, kTypes[state.range(0)], state.range(1) != 0);
}

// ape's dist.dna on the same sequences, the model by state.range(0) (the
// counterparts of the types above; paralin is the LogDet form computed
// here).  Reports ape's own pairs per second (the time R measures around
// dist.dna alone); skipped when Rscript or ape is missing.
void BM_Ape_DistDna(benchmark::State& state) {
    static const char* kModels[] = {"raw", "JC69", "F81", "K80", "F84", "K81", "TN93", "paralin", "logdet"};
    const char* model = kModels[state.range(0)];
    state.SetLabel(model);
    const std::string fasta = "/tmp/vorn_bench_distances.fas";
    if (std::FILE* f = std::fopen(fasta.c_str(), "w")) {
        const auto& seqs = sequences();
        for (int t = 0; t < kTaxa; ++t)
            std::fprintf(f, ">t%d\n%s\n", t, seqs[size_t(t)].c_str());
        std::fclose(f);
    }
    const std::string command = "Rscript -e 'suppressMessages(library(ape)); x <- read.dna(\"" + fasta +
                                "\", format=\"fasta\"); t <- system.time(d <- dist.dna(x, model=\"" + model +
                                "\"))[[\"elapsed\"]]; cat(t, \"\\n\")' 2>/dev/null";
    double seconds = 0.0;
    for (auto _ : state) {
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) {
            if (pipe != nullptr) pclose(pipe);
            state.SkipWithError("Rscript with ape is not available");
            return;
        }
        pclose(pipe);
        state.SetIterationTime(seconds);
    }
    state.counters["pairs/s"] = double(kTaxa) * (kTaxa - 1) / 2 / (seconds > 0 ? seconds : 1e-9);
}

} // namespace

BENCHMARK(BM_Distances)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_Ape_DistDna)->DenseRange(0, 8, 1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
