// Neighbor joining of 500, 1,000 and 2,000 taxa from a distance matrix, and
// the least-squares (OLS) and minimum-evolution scores of a 500-taxon tree.
// The same 2,000-taxon matrix goes, in the same run, to quicktree and to
// clearcut -N (traditional neighbor joining), both Debian packages, timed
// around the whole program (reading the matrix included) when installed.
//
// One run on the shared 8-core machine (load about 23), Release build, CPU
// time: NJ 0.012 s (500), 0.078 s (1,000) and 0.72 s (2,000 taxa); in the
// same run quicktree 5.49 s elapsed (3.50 s CPU) and clearcut -N 2.72 s
// (2.10 s CPU) on the 2,000 taxa, their times including the reading of the
// 2,000 x 2,000 matrix file (NJ here 2.9 times as fast as clearcut -N's
// processor time; before rows were skipped by their lower bound it took
// 2.3 s against clearcut's 1.5 s); the OLS and ME fits of the
// 500-taxon NJ tree about 1 ms each.  The 2,000-taxon tree has the splits of
// clearcut -N 1.0.9's and quicktree 2.5's trees (Robinson-Foulds distance 0;
// lengths within the 6 and 5 decimals they print) and of R ape 5.7 nj()
// (lengths within 5e-9).
//
// Reading the matrix: the same 2,000 x 2,000 matrix as the text of a
// DISTANCES block (44 MB, full square) is read through the block reader
// (BM_ReadDistances), and read and joined (BM_ReadDistancesAndNJ), beside a
// plain read of the file (BM_PlainReadDistances).  The same run, Release
// build: the block read at 151 MiB/s of elapsed time (0.25 s CPU for the
// 44 MB; the plain read 2.0 GiB/s); read and joined in 1.13 s elapsed
// (1.0 s CPU) against quicktree's 5.49 s and clearcut -N's 2.72 s.  Before
// the token readers took blanks, words and numbers from the input's buffer
// the same reading ran at about 13 MB/s, 2.7 s for a 36 MB block.
//
// The distances grow taxon by taxon (each new taxon lies a random step
// beyond a random earlier one) with 5% multiplicative noise, so there are
// no ties.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/trees/tree.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/stream.h"

namespace {

// Lower triangles (with diagonal) of random matrices, cached per size.
struct Matrix {
    std::vector<std::vector<double>> rows;
    std::vector<double*> ptrs;
};

const Matrix& matrix(uint32_t n) {
    static std::vector<std::pair<uint32_t, Matrix>> cache;
    for (auto& [size, m] : cache)
        if (size == n) return m;
    std::mt19937 rng(2026 + n);
    std::uniform_real_distribution<double> len(0.01, 0.1), noise(0.95, 1.05);
    std::vector<std::vector<double>> full(n, std::vector<double>(n, 0.0));
    for (uint32_t t = 1; t < n; ++t) {
        const uint32_t parent = rng() % t;
        const double edge = len(rng), up = len(rng);
        for (uint32_t k = 0; k < t; ++k)
            full[t][k] = full[k][t] = (k == parent ? up : full[parent][k] + up) + edge;
    }
    Matrix m;
    m.rows.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        m.rows[i].assign(i + 1, 0.0);
        for (uint32_t j = 0; j < i; ++j)
            m.rows[i][j] = full[i][j] * noise(rng);
    }
    for (auto& r : m.rows)
        m.ptrs.push_back(r.data());
    cache.emplace_back(n, std::move(m));
    return cache.back().second;
}

// Newick text of a tree with tip names t0, t1, ... (to compare the
// 2,000-taxon tree with the peers' trees outside this program).
void writeNewick(const TreeNode* v, const Tree* tree, std::FILE* f) {
    if (v->firstChild == nullptr) {
        std::fprintf(f, "t%d", int(v - tree->tips));
    } else {
        std::fputc('(', f);
        for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            if (c != v->firstChild) std::fputc(',', f);
            writeNewick(c, tree, f);
        }
        std::fputc(')', f);
    }
    if (v != tree->root) std::fprintf(f, ":%.10f", v->brlen);
}

void BM_NJ(benchmark::State& state) {
    const uint32_t n = uint32_t(state.range(0));
    const Matrix& m = matrix(n);
    Tree* tree = createTreeN(n, n, 0);
    ClustData* cd = createClustData(nullptr, tree, false, n, false);
    for (auto _ : state) {
        loadClustDistances(cd, m.ptrs.data());
        benchmark::DoNotOptimize(njFromMatrix(cd, false, nullptr));
    }
    if (n == 2000) {
        if (std::FILE* f = std::fopen("/tmp/vorn_bench_nj_vorn.tre", "w")) {
            // Held at tip 0: write it as a basal trichotomy.
            const TreeNode* below = tree->root->firstChild;
            std::fprintf(f, "(t0:%.10f", below->brlen);
            for (const TreeNode* c = below->firstChild; c != nullptr; c = c->nextSib) {
                std::fputc(',', f);
                writeNewick(c, tree, f);
            }
            std::fprintf(f, ");\n");
            std::fclose(f);
        }
    }
    destroyClustData(cd);
    destroyTree(tree, 0);
}

void BM_Fit500(benchmark::State& state) {
    const uint32_t n = 500;
    const Matrix& m = matrix(n);
    Tree* tree = createTreeN(n, n, 0);
    ClustData* cd = createClustData(nullptr, tree, false, n, false);
    loadClustDistances(cd, m.ptrs.data());
    njFromMatrix(cd, false, nullptr);
    dist.objective = int32_t(state.range(0));
    dist.negBrLen = kNegAllow;
    dist.lsWts = kLsWtsStd;
    dist.power = 0.0;
    LSData* ls = createLSData(const_cast<double**>(m.ptrs.data()), nullptr, tree, n, false);
    prepLS(ls, false, false);
    double score = 0.0;
    for (auto _ : state)
        benchmark::DoNotOptimize(score = calcDistanceFitForTree(ls, tree, 1e37, true));
    state.counters["score"] = score;
    destroyLSData(ls);
    destroyClustData(cd);
    destroyTree(tree, 0);
}

// The 2,000-taxon matrix as a square PHYLIP file.
std::string phylipFile() {
    const uint32_t n = 2000;
    const Matrix& m = matrix(n);
    const std::string path = "/tmp/vorn_bench_nj.phy";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "%u\n", n);
        for (uint32_t i = 0; i < n; ++i) {
            std::fprintf(f, "t%-9u", i);
            for (uint32_t j = 0; j < n; ++j)
                std::fprintf(f, " %.8f", i == j ? 0.0 : i > j ? m.rows[i][j] : m.rows[j][i]);
            std::fprintf(f, "\n");
        }
        std::fclose(f);
    }
    return path;
}

// quicktree (range 0) or clearcut -N (range 1) on the same matrix.
void BM_Peer(benchmark::State& state) {
    static const std::string path = phylipFile();
    const std::string command =
        state.range(0) == 0 ? "quicktree -in m -out t " + path + " > /tmp/vorn_bench_nj_qt.tre 2>/dev/null"
                            : "clearcut -N -q --in=" + path + " --out=/tmp/vorn_bench_nj_cc.tre 2>/dev/null";
    auto childCpu = [] {
        rusage u{};
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    double cpu = 0.0;
    for (auto _ : state) {
        const double cpuBefore = childCpu();
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("peer program not available");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu = childCpu() - cpuBefore;
    }
    state.counters["cpu_s"] = cpu; // the peer's own CPU time
}

// The same matrix as the text of a DISTANCES block (after its BEGIN), the
// full square with the numbers as the PHYLIP file has them.
std::string nexusFile() {
    const uint32_t n = 2000;
    const Matrix& m = matrix(n);
    const std::string path = "/tmp/vorn_bench_nj.nex";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "dimensions newtaxa ntax=%u;\nformat triangle=both;\nmatrix\n", n);
        for (uint32_t i = 0; i < n; ++i) {
            std::fprintf(f, "t%-9u", i);
            for (uint32_t j = 0; j < n; ++j)
                std::fprintf(f, " %.8f", i == j ? 0.0 : i > j ? m.rows[i][j] : m.rows[j][i]);
            std::fprintf(f, "\n");
        }
        std::fprintf(f, ";\nend;\n");
        std::fclose(f);
    }
    return path;
}

int64_t fileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const int64_t bytes = std::ftell(f);
    std::fclose(f);
    return bytes;
}

// Reads the DISTANCES block of nexusFile(): 0, or 1 when it failed.
int readDistancesBlock(const std::string& path) {
    static bool ready = false;
    if (!ready) {
        setCmdParamTraverser(traverseCmdParamList);
        zek_initializeCmdOptions();
        if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) std::abort();
        ready = true;
    }
    InputInfo input;
    if (openInputFile(path.c_str(), 0, nullptr, &input) != 0) return 1;
    setParsingNexusBlock(1);
    const int result = readData(kDistancesBlock, nullptr, nullptr);
    setParsingNexusBlock(0);
    closeInputFile(&input);
    return result != 0 || getUserDistances() == nullptr ? 1 : 0;
}

// The 2,000 x 2,000 DISTANCES block read (36 MB of text), as bytes per
// second.
void BM_ReadDistances(benchmark::State& state) {
    static const std::string path = nexusFile();
    for (auto _ : state)
        if (readDistancesBlock(path) != 0) state.SkipWithError("the matrix was not read");
    state.SetBytesProcessed(int64_t(state.iterations()) * fileBytes(path));
}

// Reading the block and joining its taxa: what the peers below do.
void BM_ReadDistancesAndNJ(benchmark::State& state) {
    static const std::string path = nexusFile();
    const uint32_t n = 2000;
    Tree* tree = createTreeN(n, n, 0);
    ClustData* cd = createClustData(nullptr, tree, false, n, false);
    for (auto _ : state) {
        if (readDistancesBlock(path) != 0) {
            state.SkipWithError("the matrix was not read");
            break;
        }
        copyUserDistances(getUserDistances(), cd->matrix);
        benchmark::DoNotOptimize(njFromMatrix(cd, false, nullptr));
    }
    destroyClustData(cd);
    destroyTree(tree, 0);
}

// The file read plainly, as cat reads it: the ceiling for the reader.
void BM_PlainReadDistances(benchmark::State& state) {
    static const std::string path = nexusFile();
    std::string buffer(1 << 17, '\0');
    int64_t bytes = 0;
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) std::abort();
        for (size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;)
            bytes += int64_t(got);
        std::fclose(f);
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_NJ)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Peer)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Fit500)->Arg(kObjLsFit)->Arg(kObjME)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainReadDistances)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadDistances)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadDistancesAndNJ)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
