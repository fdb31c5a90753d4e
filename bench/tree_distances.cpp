// Tree-to-tree distances between all pairs of trees in memory: the
// Robinson-Foulds distance over 1,000 random unrooted binary trees of 500
// taxa (499,500 pairs, one table of splits with the trees holding each), and
// the path-length distance over 100 random trees of 1,000 taxa with branch
// lengths (4,950 pairs; the default method and the O(N^2) walks).  The same
// tree files go to R phangorn in the same run: RF.dist and path.dist, timed
// inside R around the call alone with the trees already read, beside our
// computation with the trees already in memory (tables of distances kept,
// nothing printed).
//
// One run, Release build, load average 18 to 30 on eight cores: all-pairs RF
// 1.29 s of processor time (3.3 s elapsed) against phangorn 2.11.1 RF.dist
// 52.9 s elapsed; all-pairs path length by the decomposition 15.9 s of
// processor time (47.5 s elapsed) against path.dist 523 s elapsed.  At a load
// of 10 falling to 5 the day before: RF 1.04 s against 11.7 s, and path
// length 75.5 s (a method that prepared the second tree again for every
// pair) against 80.6 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "src/common/app/option_decls.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/tree_distances.h"
#include "src/common/data/data_block.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/trees_block.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/stream.h"

namespace {

uint64_t gState = 0x9E3779B97F4A7C15ull;
uint64_t nextRandom() {
    gState ^= gState << 13;
    gState ^= gState >> 7;
    gState ^= gState << 17;
    return gState;
}

// A random binary unrooted tree of taxa 1..n with lengths, made by joining
// random pairs of subtrees.
std::string randomDescription(int n) {
    std::vector<std::string> parts;
    parts.reserve(size_t(n));
    char len[48];
    for (int t = 1; t <= n; ++t) {
        std::snprintf(len, sizeof len, "t%d:0.%04d", t, int(nextRandom() % 10000));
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

struct TreeSet {
    int taxa, trees;
    std::string newick; // one tree a line, for the peer
    std::string block;  // the TREES block body
};

TreeSet makeSet(int taxa, int trees) {
    TreeSet s{taxa, trees, "/tmp/vorn_bench_td_" + std::to_string(taxa) + ".nwk",
              "/tmp/vorn_bench_td_" + std::to_string(taxa) + ".trees"};
    FILE* nw = std::fopen(s.newick.c_str(), "w");
    FILE* bl = std::fopen(s.block.c_str(), "w");
    if (nw == nullptr || bl == nullptr) std::abort();
    for (int k = 1; k <= trees; ++k) {
        const std::string d = randomDescription(taxa);
        std::fprintf(nw, "%s\n", d.c_str());
        std::fprintf(bl, "tree b%d = [&U] %s\n", k, d.c_str());
    }
    std::fprintf(bl, "end;\n");
    std::fclose(nw);
    std::fclose(bl);
    return s;
}

// Makes the active data set hold `taxa` taxa t1..tn and reads the trees.
void loadSet(const TreeSet& s) {
    static bool options = false;
    if (!options) {
        setCmdParamTraverser(traverseCmdParamList);
        zek_initializeCmdOptions();
        options = true;
    }
    if (activeDataInfo() == nullptr && allocEmptyActiveDataSet() != 0) std::abort();
    const std::string taxa = "/tmp/vorn_bench_td_taxa.txt";
    FILE* f = std::fopen(taxa.c_str(), "w");
    std::fprintf(f, "dimensions ntax=%d;\ntaxlabels", s.taxa);
    for (int t = 1; t <= s.taxa; ++t)
        std::fprintf(f, " t%d", t);
    std::fprintf(f, ";\nend;\n");
    std::fclose(f);
    InputInfo input;
    if (openInputFile(taxa.c_str(), 0, nullptr, &input) != 0) std::abort();
    setParsingNexusBlock(1);
    if (readData(kTaxaBlock, nullptr, nullptr) != 0) std::abort();
    setParsingNexusBlock(0);
    closeInputFile(&input);
    unlink(taxa.c_str());
    setMaxtreesValue(2 * s.trees);
    if (resizeTreeBufferForMaxtrees(2 * s.trees) != 0) std::abort();
    if (openInputFile(s.block.c_str(), 0, nullptr, &input) != 0) std::abort();
    if (processTreesBlock(kKeepReplace, kTreesStoreLengths | kTreesNoProgress, 1, -1, false, false, false,
                          false) != 0)
        std::abort();
    closeInputFile(&input);
    if (numTreesInMainBuffer(nullptr) != uint32_t(s.trees)) std::abort();
}

const TreeSet& rfSet() {
    static const TreeSet s = makeSet(500, 1000);
    return s;
}
const TreeSet& plSet() {
    static const TreeSet s = makeSet(1000, 100);
    return s;
}

// All pairs of the trees in memory under measure; the table kept.
int allPairs(int measure) {
    DataInfo* data = activeDataInfo();
    TreeDistInfo tdi{};
    tdi.data = data;
    tdi.n = data->nActive;
    tdi.rooted = false;
    tdi.nr = tdi.n;
    tdi.m = tdi.n - 3;
    tdi.measure = uint32_t(measure);
    tdi.showAll = true;
    tdi.normaliser = kTreeDistNone;
    tdi.minDist = kTreeDistNone;
    const uint32_t count = numTreesInMainBuffer(nullptr);
    for (uint32_t i = 1; i <= count; i++)
        tdi.trees.push_back(i);
    tdi.matrix.assign(size_t(count) * (count - 1) / 2, 0.0);
    return measure == kTdRfSymDiff ? calcSplitBasedDistances(&tdi) : calcPathLenTreeDistances(&tdi);
}

void BM_AllPairsRF(benchmark::State& state) {
    loadSet(rfSet());
    for (auto _ : state)
        if (allPairs(kTdRfSymDiff) != 0) state.SkipWithError("RF failed");
    state.counters["pairs/s"] =
        benchmark::Counter(double(state.iterations()) * 1000 * 999 / 2, benchmark::Counter::kIsRate);
}

void BM_AllPairsPathLength(benchmark::State& state) {
    loadSet(plSet());
    tdOpt.plDistAlg = int32_t(state.range(0));
    state.SetLabel(plDistAlgString(tdOpt.plDistAlg));
    for (auto _ : state)
        if (allPairs(kTdPathLength) != 0) state.SkipWithError("path length failed");
    state.counters["pairs/s"] =
        benchmark::Counter(double(state.iterations()) * 100 * 99 / 2, benchmark::Counter::kIsRate);
}

// The peer: the R expression timed inside R on the trees already read.
void peer(benchmark::State& state, const TreeSet& s, const char* call, double pairs) {
    const std::string command = "Rscript -e 'suppressMessages(library(phangorn)); tr <- read.tree(\"" +
                                s.newick + "\"); t <- system.time(d <- " + call +
                                ")[[\"elapsed\"]]; cat(t, \"\\n\")' 2>/dev/null";
    double seconds = 0;
    for (auto _ : state) {
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1) {
            if (pipe != nullptr) pclose(pipe);
            state.SkipWithError("Rscript with phangorn is not available");
            return;
        }
        pclose(pipe);
        state.SetIterationTime(seconds);
    }
    state.counters["pairs/s"] = pairs / (seconds > 0 ? seconds : 1e-9);
}

void BM_PeerRFdist(benchmark::State& state) {
    peer(state, rfSet(), "RF.dist(tr)", 1000.0 * 999 / 2);
}
void BM_PeerPathDist(benchmark::State& state) {
    peer(state, plSet(), "path.dist(tr, use.weight=TRUE)", 100.0 * 99 / 2);
}

} // namespace

BENCHMARK(BM_AllPairsRF)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerRFdist)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AllPairsPathLength)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerPathDist)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
