// Reading speed of a large DNA matrix (1,000 taxa x 50,000 characters, one
// line per taxon, about 50 MB) through the DATA block reader, in full and in
// compact storage, side by side with a plain read of the same file (the
// bytes read in 1 MB pieces and their line ends counted): the reader's
// speed is judged as a fraction of what the file system delivers.
//
// The matrix is generated once: a random ancestral sequence, twenty clades
// that copy it with 3% of the sites changed, and taxa that copy their clade's
// sequence with 0.1% changed, so that columns repeat as in real alignments
// and the compact store has work to do.  Each
// benchmark reports the bytes read per second of elapsed time, the processor
// time of the process per read over all its threads (cpu_ms), the bytes held
// by the matrix store (store_MB) and the process's peak resident memory so
// far (peak_MB; the compact run is registered first, so its figure is its
// own).
//
// One run at a load average of about 23, Release build: compact storage
// 206 MiB/s of elapsed time (192 ms of processor time over its threads per
// read, a 24 MB store, peak 73 MB), full storage 396 MiB/s (116 ms, a 48 MB
// store, peak 115 MB), the plain read 3.0 GiB/s in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/raw_patterns.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/stream.h"

namespace {

constexpr int kTaxa = 1000;
constexpr int kChars = 50000;

// Writes the block's text (everything after "begin data;") to a temporary
// file once; returns its path.
const std::string& matrixFile() {
    static std::string path;
    if (!path.empty()) return path;
    char templ[] = "/tmp/bench_read_matrix_XXXXXX";
    const int fd = mkstemp(templ);
    if (fd < 0) std::abort();
    FILE* f = fdopen(fd, "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "dimensions ntax=%d nchar=%d;\nformat datatype=dna missing=? gap=-;\nmatrix\n", kTaxa,
                 kChars);
    static const char bases[] = "ACGT";
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::string ancestor(kChars, 'A');
    for (char& c : ancestor)
        c = bases[next() & 3];
    // Twenty clades of 50 taxa: a clade's sequence differs from the ancestor
    // at 3% of the sites, a taxon from its clade's at 0.1%.
    std::string clade, row;
    for (int t = 0; t < kTaxa; ++t) {
        if (t % (kTaxa / 20) == 0) {
            clade = ancestor;
            for (char& c : clade)
                if (next() % 1000 < 30) c = bases[next() & 3];
        }
        row = clade;
        for (char& c : row)
            if (next() % 1000 < 1) c = bases[next() & 3];
        std::fprintf(f, "taxon_%04d  %s\n", t + 1, row.c_str());
    }
    std::fprintf(f, ";\nend;\n");
    std::fclose(f);
    path = templ;
    std::atexit([] { unlink(path.c_str()); });
    return path;
}

// Processor time of the whole process, every thread: the compact store may
// enter its groups on a second thread.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double peakResidentMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in kilobytes
}

double storeMB(const DataInfo* d) {
    if (d == nullptr) return 0.0;
    if (d->compact) return static_cast<double>(rawPatDataMemoryBytes(d->patData)) / (1024.0 * 1024.0);
    return static_cast<double>(d->ntax) * d->nchar / (1024.0 * 1024.0);
}

void readMatrix(benchmark::State& state, int compact) {
    static bool ready = false;
    if (!ready) {
        setCmdParamTraverser(traverseCmdParamList);
        zek_initializeCmdOptions();
        if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) std::abort();
        ready = true;
    }
    const std::string& path = matrixFile();
    setDataStorageMode(compact);
    int64_t bytes = 0;
    double store = 0.0;
    const double cpuBefore = processCpuSeconds();
    for (auto _ : state) {
        InputInfo input;
        if (openInputFile(path.c_str(), 0, nullptr, &input) != 0) std::abort();
        setParsingNexusBlock(1);
        if (readData(kDataBlock, nullptr, nullptr) != 0) state.SkipWithError("the matrix was not read");
        setParsingNexusBlock(0);
        bytes += getInputDocSize(&input);
        closeInputFile(&input);
        store = storeMB(activeDataInfo());
    }
    state.SetBytesProcessed(bytes);
    state.counters["cpu_ms"] = 1000.0 * (processCpuSeconds() - cpuBefore) / double(state.iterations());
    state.counters["store_MB"] = store;
    state.counters["peak_MB"] = peakResidentMB();
}

void BM_ReadMatrixCompact(benchmark::State& state) {
    readMatrix(state, 1);
}
void BM_ReadMatrixFull(benchmark::State& state) {
    readMatrix(state, 0);
}

// The same file read plainly: the ceiling for the reader.
void BM_PlainRead(benchmark::State& state) {
    const std::string& path = matrixFile();
    std::string buffer(1 << 20, '\0');
    int64_t bytes = 0;
    size_t lines = 0;
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr) std::abort();
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
            bytes += int64_t(n);
            for (size_t i = 0; i < n; ++i)
                lines += buffer[i] == '\n';
        }
        std::fclose(f);
    }
    benchmark::DoNotOptimize(lines);
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadMatrixCompact)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadMatrixFull)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
