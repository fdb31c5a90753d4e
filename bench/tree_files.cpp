// Reading and writing tree files: a NEXUS file of 10,000 random binary trees
// of 500 taxa with branch lengths and a TRANSLATE table (about 80 MB) is read
// through the TREES-block reader into the trees in memory (replacing them,
// branch lengths kept), and the trees in memory are written back with the
// tree writer, as NEXUS with a TRANSLATE table from the compact records
// (the fast path) and as Newick with the user branch lengths (each tree
// loaded, rerooted and described).  Counters: trees per second and the
// bytes of tree text per second.
//
// Release build, processor time, the machine shared with other builds: at a
// load average of about 14, reading 70 to 76 MiB/s (1.2 to 1.3 s for the
// 94 MiB; 40 MiB/s just before the changes below, 28.7 and 32.9 MiB/s the
// day before at a load of 23); at a load of 30 to 40, 47 to 53 MiB/s, with R
// ape 5.7's read.nexus on the same file in the same run 18.6 s elapsed
// (5.1 MiB/s).  A description whose text is in the input's buffer is read
// straight from it, and the tokenizer reads only what that reader leaves
// (comments, quotes, ranges, exponents, a description across the buffer's
// end).  Storing a tree makes its canonical form in two walks and writes the
// record and the branch lengths from the preorder they leave.  The kernel
// zeroing fresh pages (slow on this virtual machine: a first touch costs
// about 3 ms per MB) was then a third of the reading: the records and
// lengths of 10,000 trees took 120 MB.  Lengths are now kept at the
// narrowest exact width (here 2 bytes instead of 8), 60 MB in all: in
// profiles at a load of about 14 the reading took 27% fewer samples, and
// ran at 67 to 90 MiB/s in runs at loads of 12 to 14, with ape's read.nexus
// on the same file in the same run 29.9 s elapsed (3.2 MiB/s).  The
// description reader's steps were then inlined into its loop, so that its
// place in the text stays in registers (nothing else holds its address):
// in one run at a load of 18 to 20, nine readings each (medians), 87.9
// MiB/s before and 99.4 after (ranges 70-102 and 76-117), with ape's
// read.nexus 46.9 s elapsed (2.0 MiB/s); in profiles the reader's share
// fell from about 29% of the samples to 22%.  Left: page zeroing and
// first writes to fresh memory (60 MB: records and lengths) about a fifth,
// the canonical form and the encoding two fifths (mostly waiting on the
// node records), the description reader the rest (a third of it the
// division that converts each length exactly).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "src/common/app/option_decls.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_writer.h"
#include "src/common/trees/trees_block.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/stream.h"

namespace {

constexpr int kTaxa = 500;
constexpr int kTrees = 10000;

uint64_t gState = 0x9E3779B97F4A7C15ull;
uint64_t nextRandom() {
    gState ^= gState << 13;
    gState ^= gState >> 7;
    gState ^= gState << 17;
    return gState;
}

std::string tempFile(const char* stem) {
    std::string templ = std::string("/tmp/bench_") + stem + "_XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) std::abort();
    close(fd);
    std::string path(buf.data());
    return path;
}

// A random binary unrooted tree of kTaxa tips (numbers 1..kTaxa) with lengths,
// made by joining random pairs of subtrees.
std::string randomDescription() {
    std::vector<std::string> parts;
    parts.reserve(kTaxa);
    char len[32];
    for (int t = 1; t <= kTaxa; ++t) {
        std::snprintf(len, sizeof len, "%d:0.%04d", t, int(nextRandom() % 10000));
        parts.emplace_back(len);
    }
    while (parts.size() > 3) {
        const size_t a = nextRandom() % parts.size();
        std::string x = std::move(parts[a]);
        parts[a] = std::move(parts.back());
        parts.pop_back();
        const size_t b = nextRandom() % parts.size();
        std::snprintf(len, sizeof len, "):0.%04d", int(nextRandom() % 10000));
        parts[b] = "(" + x + "," + parts[b] + len;
    }
    return "(" + parts[0] + "," + parts[1] + "," + parts[2] + ");";
}

// The tree file (after "begin trees;") and the taxa block, made once.
const std::string& treeFile() {
    static std::string path;
    if (!path.empty()) return path;
    path = tempFile("trees");
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) std::abort();
    std::fprintf(f, "translate\n");
    for (int t = 1; t <= kTaxa; ++t)
        std::fprintf(f, "  %d taxon_%03d%s\n", t, t, t < kTaxa ? "," : ";");
    for (int k = 1; k <= kTrees; ++k)
        std::fprintf(f, "tree t%d = [&U] %s\n", k, randomDescription().c_str());
    std::fprintf(f, "end;\n");
    std::fclose(f);
    std::atexit([] { unlink(path.c_str()); });
    return path;
}

void setUp() {
    static bool ready = false;
    if (ready) return;
    setCmdParamTraverser(traverseCmdParamList);
    zek_initializeCmdOptions();
    if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) std::abort();
    const std::string taxa = tempFile("taxa");
    FILE* f = std::fopen(taxa.c_str(), "w");
    std::fprintf(f, "dimensions ntax=%d;\ntaxlabels", kTaxa);
    for (int t = 1; t <= kTaxa; ++t)
        std::fprintf(f, " taxon_%03d", t);
    std::fprintf(f, ";\nend;\n");
    std::fclose(f);
    InputInfo input;
    if (openInputFile(taxa.c_str(), 0, nullptr, &input) != 0) std::abort();
    setParsingNexusBlock(1);
    if (readData(kTaxaBlock, nullptr, nullptr) != 0) std::abort();
    setParsingNexusBlock(0);
    closeInputFile(&input);
    unlink(taxa.c_str());
    setMaxtreesValue(2 * kTrees);
    if (resizeTreeBufferForMaxtrees(2 * kTrees) != 0) std::abort();
    ready = true;
}

int readTrees() {
    InputInfo input;
    if (openInputFile(treeFile().c_str(), 0, nullptr, &input) != 0) std::abort();
    const int result = processTreesBlock(kKeepReplace, kTreesStoreLengths | kTreesNoProgress, 1, -1, false,
                                         false, false, false);
    closeInputFile(&input);
    return result;
}

long fileSize(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    std::fclose(f);
    return bytes;
}

void BM_ReadTreeFile(benchmark::State& state) {
    setUp();
    const long bytes = fileSize(treeFile());
    for (auto _ : state) {
        if (readTrees() != 0 || numTreesInMainBuffer(nullptr) != kTrees)
            state.SkipWithError("trees not read");
    }
    state.counters["trees/s"] =
        benchmark::Counter(double(state.iterations()) * kTrees, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
}

// Runs SaveTrees with the options text given, on the trees in memory.
void writeTrees(benchmark::State& state, const char* options) {
    setUp();
    if (numTreesInMainBuffer(nullptr) != kTrees && readTrees() != 0) std::abort();
    const std::string out = tempFile("out");
    const std::string opts = tempFile("opts");
    FILE* f = std::fopen(opts.c_str(), "w");
    std::fprintf(f, "file=%s %s replace;\n", out.c_str(), options);
    std::fclose(f);
    int64_t bytes = 0;
    for (auto _ : state) {
        InputInfo input;
        if (openInputFile(opts.c_str(), 0, nullptr, &input) != 0) std::abort();
        if (saveTreesToFile(activeDataInfo(), false) != 0) state.SkipWithError("trees not written");
        closeInputFile(&input);
        FILE* g = std::fopen(out.c_str(), "rb");
        std::fseek(g, 0, SEEK_END);
        bytes += std::ftell(g);
        std::fclose(g);
    }
    state.counters["trees/s"] =
        benchmark::Counter(double(state.iterations()) * kTrees, benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
    unlink(out.c_str());
    unlink(opts.c_str());
}

void BM_WriteNexusFast(benchmark::State& state) {
    writeTrees(state, "format=nexus brlens=no");
}
void BM_WriteNewickWithLengths(benchmark::State& state) {
    writeTrees(state, "format=newick brlens=user");
}

// The tree file read by a peer in the same run, R ape's read.nexus, timed
// around the whole program.  The file gets the "#NEXUS" and "begin trees;"
// lines it needs.
void BM_PeerReadTreeFile(benchmark::State& state) {
    const std::string path = treeFile() + ".nex";
    if (std::FILE* f = std::fopen(path.c_str(), "w")) {
        std::fprintf(f, "#NEXUS\nbegin trees;\n");
        std::FILE* g = std::fopen(treeFile().c_str(), "rb");
        char buffer[1 << 16];
        for (size_t got; g != nullptr && (got = std::fread(buffer, 1, sizeof buffer, g)) > 0;)
            std::fwrite(buffer, 1, got, f);
        if (g != nullptr) std::fclose(g);
        std::fclose(f);
    }
    const std::string command = "Rscript -e 'invisible(ape::read.nexus(\"" + path + "\"))' > /dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("peer program not available");
            break;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileSize(path)));
    unlink(path.c_str());
}

} // namespace

BENCHMARK(BM_ReadTreeFile)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteNexusFast)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WriteNewickWithLengths)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerReadTreeFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
