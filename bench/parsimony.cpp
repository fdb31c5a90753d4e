// Full tree-length evaluations of unordered (Fitch) characters: DNA
// evolved along a random tree (500 taxa x 10,000 sites by default), packed
// 32 sites to a 128-bit block, scored on that tree again and again with the
// SSSE3 and the portable kernels.  Counters: nanoseconds per internal node
// per block and evaluations per second.
//
// When Rscript with the phangorn package is installed, the same data and
// tree are written to a temporary folder and phangorn's fitch() is timed on
// them in the same run; its evaluations per second and the ratio to ours
// appear as counters of the BM_phangornFitch entry (absent otherwise).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/state_sets.h"
#include "zek/base/memory.h"

namespace {

constexpr uint32_t kTaxa = 500;
constexpr uint32_t kSites = 10000;

// Owns the simulated data, the tree and the working arrays of the kernels. Node numbers index
// parent and sets alike: tips are 1 to kTaxa, joins start at kTaxa + 1, and node 0 is unused. It
// is handed around by reference, because a copy would release the same arrays twice.
struct Problem {
    uint32_t nBlocks = 0;
    std::vector<uint8_t> widths;
    std::vector<__m128i> countMask;
    __m128i* sets = nullptr; // (2 * kTaxa + 1) nodes x nBlocks
    std::vector<__m128i> masks;
    std::vector<int32_t> parent;
    std::vector<std::string> seqs; // for the peer
    ParsOpList ops{};
    uint32_t nodes = 0;

    Problem() {
        // Rounds up, so 10,000 sites need 313 blocks; these hold 10,016 sites, and the last 16 are
        // padding.
        nBlocks = (kSites + 31) / 32;
        nodes = 2 * kTaxa + 1;
        widths.assign(nBlocks, 4);
        countMask.resize(nBlocks);
        // Each site takes 4 bits, so 0x11 marks the lowest bit of both sites in every byte.
        for (uint32_t b = 0; b < nBlocks; b++)
            countMask[b] = _mm_set1_epi8(0x11);
        masks.resize(nBlocks);
        sets = static_cast<__m128i*>(allocAlignedArray(16, nodes * nBlocks, 16));
        // The fixed seed and plain remainders, rather than library distributions, give the same
        // tree and sequences on every run.
        std::mt19937_64 rng(2024);
        // A random tree: random joins of subtrees; node 1 is the root tip.
        parent.assign(nodes, -2);
        std::vector<int32_t> pool;
        for (uint32_t t = 2; t <= kTaxa; t++)
            pool.push_back(int32_t(t));
        int32_t next = int32_t(kTaxa + 1);
        while (pool.size() > 1) {
            // The first pick leaves the pool before the second is drawn, so a subtree can't be
            // joined to itself. Each join shrinks the pool by one: the 499 tips other than tip 1
            // take 498 joins, numbered 501 to 998. The higher entries of parent keep -2.
            size_t i = rng() % pool.size();
            int32_t a = pool[i];
            pool.erase(pool.begin() + long(i));
            size_t j = rng() % pool.size();
            int32_t b = pool[j];
            pool.erase(pool.begin() + long(j));
            parent[size_t(a)] = parent[size_t(b)] = next;
            pool.push_back(next++);
        }
        parent[size_t(pool[0])] = 1;
        parent[1] = -1;
        opsFromParents(parent.data(), nodes, &ops);
        // Sequences evolved from the root tip down, 5% change per edge.
        std::vector<std::string> seq(nodes);
        const char dna[] = "ACGT";
        seq[1].resize(kSites);
        for (auto& ch : seq[1])
            ch = dna[rng() % 4];
        // Breadth-first order from the root tip, so a parent's sequence is complete before its
        // children copy it. The vector grows while it is scanned, hence the index loop. The marks
        // -1 and -2 match no node number.
        std::vector<int32_t> order;
        order.push_back(1);
        for (size_t k = 0; k < order.size(); k++)
            for (uint32_t v = 0; v < nodes; v++)
                if (parent[v] == order[k]) order.push_back(int32_t(v));
        for (size_t k = 1; k < order.size(); k++) {
            const int32_t v = order[k];
            seq[size_t(v)] = seq[size_t(parent[size_t(v)])];
            // The replacement is drawn from all four bases, the current one included, so about
            // 3.75% of the sites really change on an edge.
            for (auto& ch : seq[size_t(v)])
                if (rng() % 100 < 5) ch = dna[rng() % 4];
        }
        seqs.assign(seq.begin() + 1, seq.begin() + 1 + kTaxa);
        for (uint32_t t = 1; t <= kTaxa; t++) {
            auto* words = reinterpret_cast<uint64_t*>(sets + size_t(t) * nBlocks);
            // One bit per base: A 1, C 2, G 4, T 8. Site 37 goes to word 2, shifted by 20 bits.
            // Padding sites get all four bits, which intersect with any state and so add no
            // change. The OR only adds bits, so the words must be zero beforehand.
            for (uint32_t s = 0; s < nBlocks * 32; s++) {
                uint64_t bits = 15;
                if (s < kSites) bits = uint64_t(1) << (std::strchr(dna, seq[t][s]) - dna);
                words[s / 16] |= bits << (4 * (s % 16));
            }
        }
    }
    ~Problem() {
        deallocAlignedArray(sets, 16);
        freeParsOpList(&ops);
    }
    // The length is the sum from the down pass over the internal nodes plus the changes across the
    // basal connection between connA and connB, which the pass itself leaves out.
    double evaluate() {
        ParsPassArrays pa{};
        pa.uno = sets;
        pa.unoStride = nBlocks;
        pa.unoClass = {widths.data(), countMask.data(), nBlocks};
        pa.unoMasks = masks.data();
        double len = parsDownPass(pa, ops.ops, ops.nOps, ops.children);
        return len + parsSpan(pa, ops.connA, ops.connB);
    }
};

Problem& problem() {
    // Built on the first call and then shared by the benchmarks, so they all score the same data.
    static Problem p;
    return p;
}

// Set by the SSSE3 benchmark and read by the phangorn one; it stays 0 when the former is skipped
// or filtered out.
double gOurEvalsPerSecond = 0;

void runKernels(benchmark::State& state, int variant) {
    if (variant == 1 && !cpuHasSSSE3ForPars()) {
        state.SkipWithError("no SSSE3");
        return;
    }
    selectParsKernels(variant);
    // Fetched before the timed loop, since the first call also builds the data.
    Problem& p = problem();
    double len = 0;
    for (auto _ : state) {
        len = p.evaluate();
        benchmark::DoNotOptimize(len);
    }
    const double evals = double(state.iterations());
    state.counters["length"] = len;
    state.counters["evals_per_s"] = benchmark::Counter(evals, benchmark::Counter::kIsRate);
    // Work per evaluation: one combination per internal node plus the
    // basal connection, each over every block.
    state.counters["ns_per_node_block"] =
        benchmark::Counter(double(state.iterations()) * double(p.ops.nOps + 1) * double(p.nBlocks),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    selectParsKernels(-1);
}

void BM_fitchLength_ssse3(benchmark::State& state) {
    runKernels(state, 1);
    // Zero iterations means the run was skipped. Otherwise the rate is measured again by hand for
    // at least 300 ms, because the library's own rate can't be read back here. The kernels are
    // those in force after selectParsKernels(-1).
    if (state.iterations() > 0) {
        auto start = std::chrono::steady_clock::now();
        int n = 0;
        do {
            benchmark::DoNotOptimize(problem().evaluate());
            n++;
        } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300));
        gOurEvalsPerSecond =
            n / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
}
void BM_fitchLength_portable(benchmark::State& state) {
    runKernels(state, 0);
}

// Newick of the tree with taxa named t1 .. t500.
std::string newick(const Problem& p, int32_t v) {
    std::string kids;
    for (uint32_t u = 0; u < p.nodes; u++) {
        if (p.parent[u] != v) continue;
        if (!kids.empty()) kids.push_back(',');
        kids.append(newick(p, int32_t(u)));
    }
    // Joins have no name and become bare brackets. The root tip has both a name and a child, so it
    // is written as a sibling of that child: tips 2 and 3 joined below tip 1 give (t1,(t2,t3)).
    if (v < 1 || uint32_t(v) > kTaxa) return std::string(1, '(').append(kids).append(1, ')');
    std::string name(1, 't');
    name.append(std::to_string(v));
    if (kids.empty()) return name;
    return std::string(1, '(').append(name).append(1, ',').append(kids).append(1, ')');
}

void BM_phangornFitch(benchmark::State& state) {
    // The R expression exits with 0 only if the package loads; a missing Rscript also gives a
    // nonzero status.
    if (std::system(
            "Rscript -e 'quit(status = !requireNamespace(\"phangorn\", quietly = TRUE))' >/dev/null 2>&1") !=
        0) {
        state.SkipWithError("Rscript with phangorn not installed");
        return;
    }
    // A writable array, because mkdtemp fills in the X characters in place.
    char dir[] = "/tmp/vorn-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string base = dir;
    Problem& p = problem();
    {
        std::FILE* f = std::fopen((base + "/data.fasta").c_str(), "w");
        // seqs counts from 0 but taxa from 1, so the names match those in the Newick tree.
        for (uint32_t t = 0; t < kTaxa; t++)
            std::fprintf(f, ">t%u\n%s\n", t + 1, p.seqs[t].c_str());
        std::fclose(f);
        f = std::fopen((base + "/tree.nwk").c_str(), "w");
        std::fprintf(f, "%s;\n", newick(p, 1).c_str());
        std::fclose(f);
        f = std::fopen((base + "/run.R").c_str(), "w");
        // The script times its own loop for at least 2 s, after loading and one first scoring, so
        // R's startup is not in the reported rate.
        std::fprintf(
            f,
            "suppressMessages(library(phangorn))\n"
            "d <- phyDat(read.FASTA('%s/data.fasta'), type = 'DNA')\n"
            "tr <- read.tree('%s/tree.nwk')\n"
            "len <- fitch(tr, d)\n"
            "n <- 0; t0 <- proc.time()[[3]]\n"
            "while (proc.time()[[3]] - t0 < 2) { fitch(tr, d); n <- n + 1 }\n"
            "cat(len, n / (proc.time()[[3]] - t0), as.character(packageVersion('phangorn')), '\\n')\n",
            dir, dir);
        std::fclose(f);
    }
    double peerLen = 0, peerEvals = 0;
    std::string cmd = "Rscript " + base + "/run.R 2>/dev/null";
    for (auto _ : state) {
        std::FILE* pipe = popen(cmd.c_str(), "r");
        char version[64] = "";
        // All three fields must be read, or the run counts as failed; the width 63 leaves room for
        // the terminating zero.
        if (pipe == nullptr || std::fscanf(pipe, "%lf %lf %63s", &peerLen, &peerEvals, version) != 3) {
            if (pipe != nullptr) pclose(pipe);
            state.SkipWithError("phangorn run failed");
            return;
        }
        pclose(pipe);
        state.SetLabel(std::string("phangorn ") + version);
    }
    std::system(("rm -rf " + base).c_str());
    state.counters["length"] = peerLen;
    state.counters["peer_evals_per_s"] = peerEvals;
    if (gOurEvalsPerSecond > 0) {
        state.counters["vorn_evals_per_s"] = gOurEvalsPerSecond;
        state.counters["ratio_vorn_to_peer"] = gOurEvalsPerSecond / peerEvals;
    }
}

} // namespace

// The order of registration matters: the SSSE3 run has to come before the phangorn entry for the
// ratio to appear.
BENCHMARK(BM_fitchLength_ssse3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fitchLength_portable)->Unit(benchmark::kMillisecond);
// One iteration is enough, as the script repeats the scoring itself; the time shown for this entry
// includes R's startup.
BENCHMARK(BM_phangornFitch)->Iterations(1)->Unit(benchmark::kSecond);
