// Heuristic parsimony search speed: stepwise addition (as-is) and TBR
// swapping, one replicate, on DNA evolved along a random tree (500 taxa x
// 2,000 sites by default; VORN_BENCH_TAXA and VORN_BENCH_SITES change it),
// or on the sequential DNA matrix of the NEXUS file VORN_BENCH_NEXUS names.
// Counters: the length reached, rearrangements tried and per second, and
// the seconds of the stepwise and the swapping phases.
//
// BM_HSearchDefault runs the whole HSearch of the factory settings (TBR,
// MulTrees, trees collapsed before they are stored, Maxtrees 100) and
// BM_HSearchRandom100 its 100 random-addition replicates (seed 1), as a
// user gets them.
//
// When PHYLIP's dnapars is installed (the `phylip` wrapper of the Debian
// package), the same matrix goes to it in the same run, keeping one tree;
// BM_dnapars reports its length, seconds, and the ratio of its time to
// ours (time_ratio against the TBR run, time_ratio_hsearch against the
// default HSearch; above 1 means we are faster) and its length minus ours.
//
// On the 123-taxon x 1,606-site Sceloporus matrix of Debian's mrbayes
// examples (VORN_BENCH_NEXUS=/usr/share/doc/mrbayes/examples/sceloporus.nex),
// on a machine loaded by other builds: BM_HSearchDefault 15.8 s (3.0 s of
// processor) for length 2,217 and 100 trees, BM_dnapars 38.5 s for one tree
// of 2,308 (gaps a fifth state): time_ratio_hsearch 2.4.  The whole
// processes side by side (hyperfine, 3 runs): 7.8 s against dnapars's
// 28.1 s, where the search took 89 s while it allocated and cleared the
// storage of every branch-support judgement.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "src/common/app/factory_settings.h"
#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/search/constraints.h"
#include "src/common/search/hsearch.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/memory.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/stream.h"

namespace {

uint32_t envOr(const char* name, uint32_t fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && std::atoi(v) > 3 ? uint32_t(std::atoi(v)) : fallback;
}

struct Matrix {
    uint32_t taxa = envOr("VORN_BENCH_TAXA", 500);
    uint32_t sites = envOr("VORN_BENCH_SITES", 2000);
    std::vector<std::string> rows;
    std::string dir;

    Matrix() {
        char templ[] = "/tmp/bench_hsearch_XXXXXX";
        if (mkdtemp(templ) == nullptr) std::abort();
        dir = templ;
        if (const char* path = std::getenv("VORN_BENCH_NEXUS"); path != nullptr)
            readNexus(path);
        else
            simulate();
        FILE* f = std::fopen((dir + "/data.nex").c_str(), "w");
        std::fprintf(f, "dimensions ntax=%u nchar=%u;\nformat datatype=dna missing=? gap=-;\nmatrix\n", taxa,
                     sites);
        for (uint32_t t = 0; t < taxa; t++)
            std::fprintf(f, "t%04u %s\n", t, rows[t].c_str());
        std::fprintf(f, ";\nend;\n");
        std::fclose(f);
        f = std::fopen((dir + "/infile").c_str(), "w");
        std::fprintf(f, "%u %u\n", taxa, sites);
        for (uint32_t t = 0; t < taxa; t++)
            std::fprintf(f, "t%04u     %s\n", t, rows[t].c_str());
        std::fclose(f);
    }

    // The rows of the first MATRIX command of a NEXUS file (one row a line:
    // a name, then the sequence, perhaps in several words, and comments in
    // brackets dropped); the taxa are renamed t0000, t0001, ...
    void readNexus(const char* path) {
        FILE* f = std::fopen(path, "r");
        if (f == nullptr) std::abort();
        std::string line;
        bool inMatrix = false;
        for (int ch = 0; ch != EOF;) {
            line.clear();
            while ((ch = std::fgetc(f)) != EOF && ch != '\n')
                line += char(ch);
            line = line.substr(0, line.find('['));
            std::vector<std::string> words;
            for (size_t at = 0; at < line.size();) {
                const size_t from = line.find_first_not_of(" \t\r", at);
                if (from == std::string::npos) break;
                at = line.find_first_of(" \t\r", from);
                words.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
            }
            if (!inMatrix) {
                inMatrix = !words.empty() && strcasecmp(words[0].c_str(), "matrix") == 0;
                continue;
            }
            if (!words.empty() && words[0][0] == ';') break;
            if (words.size() < 2) continue;
            std::string row;
            for (size_t w = 1; w < words.size(); w++)
                row += words[w];
            rows.push_back(row);
        }
        std::fclose(f);
        if (rows.size() < 4) std::abort();
        taxa = uint32_t(rows.size());
        sites = uint32_t(rows[0].size());
    }

    void simulate() {
        // A random tree by random joins; sequences evolve from the root with
        // a per-edge change probability drawn between 0 and 6%, and a
        // quarter of the sites change four times as fast.
        std::mt19937_64 rng(2024);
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
            const double p = double(rng() % 1000) / 1000.0 * 0.06;
            for (uint32_t s = 0; s < sites; s++) {
                const double rate = s % 4 == 0 ? 4 * p : p;
                if (double(rng() % 100000) / 100000.0 < rate) seq[size_t(v)][s] = dna[rng() % 4];
            }
        }
        rows.assign(seq.begin(), seq.begin() + taxa);
    }
};

Matrix& matrix() {
    static Matrix m;
    return m;
}

double gOurSeconds = 0, gOurLength = 0;
double gSecondsPerRearr = 0; // unconstrained swapping
double gDefaultSeconds = 0;  // the factory HSearch

DataInfo* loadMatrix() {
    static bool ready = false;
    if (!ready) {
        setCmdParamTraverser(traverseCmdParamList);
        zek_initializeCmdOptions();
        factorySettings(1);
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
    return data;
}

// One as-is stepwise addition and TBR swapping from it per iteration
// (under the constraint def when given), timed apart; the last run's
// figures, also set as the benchmark's counters.
struct TbrRun {
    double length = 0, tried = 0, stepSecs = 0, swapSecs = 0;
};

TbrRun timeStepwiseTbr(benchmark::State& state, DataInfo* data, const ConstraintDef* def) {
    TbrRun run;
    for (auto _ : state) {
        ParsSearch* ps = createParsSearch(data);
        if (ps == nullptr || (def != nullptr && parsSearchSetConstraint(ps, def, false) != 0)) std::abort();
        std::vector<int32_t> order(parsSearchTips(ps));
        parsSearchOrderAsIs(ps, order.data());
        const auto t0 = std::chrono::steady_clock::now();
        parsSearchStepwise(ps, order.data());
        const auto t1 = std::chrono::steady_clock::now();
        SwapStats stats{};
        parsSearchSwap(ps, kSearchSwapTBR, 0, 0, nullptr, &stats);
        const auto t2 = std::chrono::steady_clock::now();
        run.length = parsSearchLength(ps);
        run.tried = stats.tried;
        run.stepSecs = std::chrono::duration<double>(t1 - t0).count();
        run.swapSecs = std::chrono::duration<double>(t2 - t1).count();
        destroyParsSearch(ps);
    }
    state.counters["length"] = run.length;
    state.counters["rearrangements"] = run.tried;
    state.counters["rearr_per_s"] = run.tried / run.swapSecs;
    state.counters["stepwise_s"] = run.stepSecs;
    state.counters["swap_s"] = run.swapSecs;
    return run;
}

void BM_HSearchTBR(benchmark::State& state) {
    DataInfo* data = loadMatrix();
    const TbrRun run = timeStepwiseTbr(state, data, nullptr);
    gOurSeconds = run.stepSecs + run.swapSecs;
    gOurLength = run.length;
    gSecondsPerRearr = run.swapSecs / run.tried;
}

// The same search under a monophyly constraint of four groups (two nested,
// 40 taxa in all): cost_ratio is the swapping time per rearrangement tried
// relative to the unconstrained run (candidates the constraint rejects
// are tested but not counted).
void BM_HSearchTBRConstrained(benchmark::State& state) {
    DataInfo* data = loadMatrix();
    ConstraintDef def{};
    std::strcpy(def.name, "bench");
    def.type = kConMonophyly;
    def.words = (data->ntax + 63) / 64;
    const uint32_t groups[4][2] = {{0, 10}, {10, 20}, {0, 20}, {30, 40}};
    std::vector<uint64_t> bits(4 * def.words, 0);
    for (uint32_t g = 0; g < 4; g++)
        for (uint32_t t = groups[g][0]; t < groups[g][1] && t < data->ntax; t++)
            bits[g * def.words + t / 64] |= uint64_t(1) << (t % 64);
    def.groups = bits.data();
    def.nGroups = 4;
    const TbrRun run = timeStepwiseTbr(state, data, &def);
    if (gSecondsPerRearr > 0) state.counters["cost_ratio"] = run.swapSecs / run.tried / gSecondsPerRearr;
}

// The whole search as the HSearch command runs it, with factory settings
// but for `addseq` and `nreps`; its output goes nowhere (no output sink
// is installed).
void timeHSearch(benchmark::State& state, int addSeq, int32_t nreps) {
    DataInfo* data = loadMatrix();
    const HSearchOptions saved = hs;
    hs.addSeq = addSeq;
    hs.nreps = nreps;
    hs.rseed = RNGSeed{{1, 0, 0, 0}};
    HSearchOutcome out{};
    double secs = 0;
    for (auto _ : state) {
        setNumTreesToZero(getMainTreeBuffer(data));
        const auto t0 = std::chrono::steady_clock::now();
        if (runHeuristicSearch(data, HSearchStart{kStartStepwise, 0, 0}, &out) != 0) std::abort();
        secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    hs = saved;
    state.counters["length"] = out.best;
    state.counters["rearrangements"] = out.tried;
    state.counters["trees"] = out.retained;
    state.counters["seconds"] = secs;
    gDefaultSeconds = addSeq == kAddSeqRandom ? gDefaultSeconds : secs;
}

void BM_HSearchDefault(benchmark::State& state) {
    timeHSearch(state, kAddSeqSimple, 1);
}

void BM_HSearchRandom100(benchmark::State& state) {
    timeHSearch(state, kAddSeqRandom, 100);
}

void BM_dnapars(benchmark::State& state) {
    if (std::system("command -v phylip > /dev/null 2>&1") != 0) {
        state.SkipWithError("PHYLIP is not installed");
        return;
    }
    const std::string& dir = matrix().dir;
    double secs = 0, length = 0;
    for (auto _ : state) {
        std::remove((dir + "/outfile").c_str());
        std::remove((dir + "/outtree").c_str());
        // Menu: keep one tree, then accept.
        const std::string cmd = "cd " + dir + " && printf 'V\\n1\\nY\\n' | phylip dnapars > /dev/null 2>&1";
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("dnapars failed");
        secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        FILE* f = std::fopen((dir + "/outfile").c_str(), "r");
        char line[512];
        while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
            const char* at = std::strstr(line, "requires a total of");
            if (at != nullptr) length = std::atof(at + 19);
        }
        if (f != nullptr) std::fclose(f);
    }
    state.counters["length"] = length;
    state.counters["seconds"] = secs;
    if (gOurSeconds > 0) {
        state.counters["time_ratio"] = secs / gOurSeconds;
        state.counters["length_minus_ours"] = length - gOurLength;
    }
    if (gDefaultSeconds > 0) state.counters["time_ratio_hsearch"] = secs / gDefaultSeconds;
}

} // namespace

BENCHMARK(BM_HSearchTBR)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HSearchTBRConstrained)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HSearchDefault)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_HSearchRandom100)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_dnapars)->Unit(benchmark::kSecond)->Iterations(1);
