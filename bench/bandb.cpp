// Branch-and-bound speed: BandB (furthest and maxMini addition, partition
// bounds; argument 0 and 3) on DNA
// evolved along a random tree, 20 taxa x 400 sites by default
// (VORN_BENCH_TAXA and VORN_BENCH_SITES change it).  Counters: the optimal
// length, the optimal trees found and the seconds.
//
// When R with phangorn is installed, phangorn's bab runs on the same matrix
// in the same run; BM_phangorn_bab reports its length, seconds, the ratio
// of its time to our faster one (time_ratio; above 1 means we are faster) and its
// length minus ours (0: the same optimum).  Both report wall seconds and
// CPU seconds (cpu_seconds: this process's, or R's user + system time), as
// the machine may be shared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/state_sets.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/search/search_tree_traversal.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/base/processor.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/stream.h"

namespace {

uint32_t envOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 3 ? uint32_t(std::atoi(v)) : fallback;
}

struct Matrix {
    uint32_t taxa = envOr("VORN_BENCH_TAXA", 20);
    uint32_t sites = envOr("VORN_BENCH_SITES", 400);
    std::vector<std::string> rows;
    std::string dir;

    Matrix() {
        // A random tree by random joins; sequences evolve from the root with
        // a per-edge change probability drawn between 2 and 8% (no two rows
        // alike, which phangorn's bab does not take), a quarter
        // of the sites changing four times as fast.
        std::mt19937_64 rng(2026);
        const uint32_t nodes = 2 * taxa - 1;
        std::vector<int32_t> parent(nodes, -1);
        std::vector<int32_t> pool(taxa);
        for (uint32_t t = 0; t < taxa; t++)
            pool[t] = int32_t(t);
        int32_t next = int32_t(taxa);
        while (pool.size() > 1) {
            const size_t i = rng() % pool.size();
            const int32_t a = pool[i];
            pool.erase(pool.begin() + long(i));
            const size_t j = rng() % pool.size();
            const int32_t b = pool[j];
            pool.erase(pool.begin() + long(j));
            parent[size_t(a)] = parent[size_t(b)] = next;
            pool.push_back(next++);
        }
        std::vector<std::string> seq(nodes);
        const char dna[] = "ACGT";
        seq[nodes - 1].resize(sites);
        for (char& c : seq[nodes - 1])
            c = dna[rng() % 4];
        for (int32_t v = int32_t(nodes) - 2; v >= 0; v--) {
            seq[size_t(v)] = seq[size_t(parent[size_t(v)])];
            const double p = 0.02 + double(rng() % 1000) / 1000.0 * 0.06;
            for (uint32_t s = 0; s < sites; s++) {
                const double rate = s % 4 == 0 ? 4 * p : p;
                if (double(rng() % 100000) / 100000.0 < rate) seq[size_t(v)][s] = dna[rng() % 4];
            }
        }
        rows.assign(seq.begin(), seq.begin() + taxa);
        char templ[] = "/tmp/bench_bandb_XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        dir = templ;
        FILE* f = std::fopen((dir + "/data.nex").c_str(), "w");
        std::fprintf(f, "dimensions ntax=%u nchar=%u;\nformat datatype=dna;\nmatrix\n", taxa, sites);
        for (uint32_t t = 0; t < taxa; t++)
            std::fprintf(f, "t%04u %s\n", t, rows[t].c_str());
        std::fprintf(f, ";\nend;\n");
        std::fclose(f);
        f = std::fopen((dir + "/data.fa").c_str(), "w");
        for (uint32_t t = 0; t < taxa; t++)
            std::fprintf(f, ">t%04u\n%s\n", t, rows[t].c_str());
        std::fclose(f);
    }
};

Matrix& matrix() {
    static Matrix m;
    return m;
}

double gOurSeconds = 0, gOurLength = 0;

DataInfo* loadMatrix() {
    static bool ready = false;
    if (!ready) {
        setCmdParamTraverser(traverseCmdParamList);
        zek_initializeCmdOptions();
        // The kernels the program picks at start-up for this processor.
        initProcessorFeatures(nullptr);
        cpuSupport = processorFeatures().ssse3 != 0 ? 1 : 0;
        selectParsKernels(processorFeatures().ssse3 != 0 ? 1 : 0);
        if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) std::abort();
        ready = true;
    }
    InputInfo input;
    if (openInputFile((matrix().dir + "/data.nex").c_str(), 0, nullptr, &input) != 0) std::abort();
    setParsingNexusBlock(1);
    if (readData(kDataBlock, nullptr, nullptr) != 0) std::abort();
    setParsingNexusBlock(0);
    closeInputFile(&input);
    DataInfo* data = activeDataInfo();
    gParsPrepLevel = 3;
    if (prepareParsimony(data) != 0) std::abort();
    setMaxtreesValue(10000);
    if (getMainTreeBuffer(data) == nullptr && allocMainTreeBuffer(data->nActive, 10000, 0) != 0) std::abort();
    return data;
}

void BM_BandB(benchmark::State& state) {
    DataInfo* data = loadMatrix();
    double secs = 0, cpu = 0;
    ExactSearchOutcome out{};
    for (auto _ : state) {
        ExactSearchParams p{};
        p.bandb = true;
        p.addSeq = int32_t(state.range(0));
        p.upperBound = 1e37;
        p.mulTrees = true;
        p.partitionBounds = true;
        p.useMasks = true;
        const auto t0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        if (runExactSearch(data, p, &out) != 0) state.SkipWithError("BandB failed");
        secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
    }
    if (gOurSeconds == 0 || secs < gOurSeconds) gOurSeconds = secs;
    gOurLength = out.best;
    state.counters["length"] = out.best;
    state.counters["trees"] = numTreesInBuffer(getMainTreeBuffer(activeDataInfo()));
    state.counters["seconds"] = secs;
    state.counters["cpu_seconds"] = cpu;
}

void BM_phangorn_bab(benchmark::State& state) {
    if (std::system("Rscript -e 'suppressMessages(library(phangorn))' > /dev/null 2>&1") != 0) {
        state.SkipWithError("R phangorn is not installed");
        return;
    }
    const std::string& dir = matrix().dir;
    double secs = 0, cpu = 0, length = 0;
    for (auto _ : state) {
        const std::string script =
            "suppressMessages(library(phangorn)); x <- read.phyDat('" + dir +
            "/data.fa', format='fasta', type='DNA'); t0 <- proc.time(); tr <- bab(x, trace=0); "
            "pt <- proc.time()-t0; el <- pt[3]; cpu <- pt[1]+pt[2]; one <- if (inherits(tr,'multiPhylo')) "
            "tr[[1]] else tr; "
            "cat(parsimony(one, x), el, cpu, '\\n', file='" +
            dir + "/bab.out')";
        std::FILE* f = std::fopen((dir + "/bab.R").c_str(), "w");
        std::fputs(script.c_str(), f);
        std::fclose(f);
        if (std::system(("Rscript " + dir + "/bab.R > /dev/null 2>&1").c_str()) != 0)
            state.SkipWithError("bab failed");
        f = std::fopen((dir + "/bab.out").c_str(), "r");
        if (f == nullptr || std::fscanf(f, "%lf %lf %lf", &length, &secs, &cpu) != 3)
            state.SkipWithError("no bab output");
        if (f != nullptr) std::fclose(f);
    }
    state.counters["length"] = length;
    state.counters["seconds"] = secs;
    state.counters["cpu_seconds"] = cpu;
    if (gOurSeconds > 0) {
        state.counters["time_ratio"] = secs / gOurSeconds;
        state.counters["length_minus_ours"] = length - gOurLength;
    }
}

} // namespace

BENCHMARK(BM_BandB)->Arg(kExactFurthest)->Arg(kExactMaxMini)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_phangorn_bab)->Unit(benchmark::kSecond)->Iterations(1);
