// The QFM work records, shared by the recursion (qfm.cpp) and the starting
// bipartitions (qfm_start.cpp).  Not used outside QFM.
#pragma once

#include <cstdint>
#include <vector>

#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "zek/base/random.h"

struct ProgData;
struct ThdGrp;

namespace qfm {

// One subproblem: its taxa in increasing order (artificial taxa are numbered
// from n on, so they come last), their nodes in the graph of the tree being
// built, and its quartets over the local indices 0 .. m-1 with, for each
// taxon, the quartets that hold it (items[start[x] .. start[x+1]-1]).
struct Problem {
    std::vector<int32_t> taxa;
    std::vector<int32_t> node;
    std::vector<WQuartet> q;
    std::vector<uint32_t> start;
    std::vector<uint32_t> items;
    void buildIncidence();
    // The weight of ab|cd (0 when not stored); linear in the quartets of a.
    float weight(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const;
};

struct Solver;

// What the tasks of a thread round share: the taxa they work on are in
// their own task records.
struct RoundShared {
    Solver* solver;
    const Problem* P;
    uint8_t* side;  // read-only during a round
    uint32_t moved; // update rounds: the taxon that moves
    uint32_t m;
};

struct Solver {
    AsmTree graph;
    std::vector<double> gain;
    RNGState rng{}; // seeded with 1: every tie-break repeats from run to run
    ProgData* progress = nullptr;
    ThdGrp* group = nullptr;
    RoundShared shared{}; // filled before each thread round
    uint32_t n = 0;
    uint32_t inUse = 0; // artificial taxa in use
    uint32_t bipartitions = 0;
    int nThreads = 1;
    int ptnMethod = 1;
    int32_t maxSplitsB = -1;
    bool weighted = false;

    ~Solver();
    bool init(uint32_t nTaxa, int threads, bool weightedData);
    int solve(Problem& P);
    int iterateFM(const Problem& P, std::vector<uint8_t>& side);
    int passesFM(const Problem& P, std::vector<uint8_t>& side);
    double gainOf(const Problem& P, const uint8_t* side, uint32_t x) const;
    double secondaryValue(const Problem& P, const uint8_t* side, uint32_t x) const;
    void computeGains(const Problem& P, uint8_t* side);
    void updateGains(const Problem& P, uint8_t* side, uint32_t moved);
    void runRound(const Problem& P, uint8_t* side, uint32_t moved, int (*fxn)(int, void*, void*));
    bool deriveChild(const Problem& P, const std::vector<uint8_t>& side, uint8_t which, int32_t artificial,
                     int32_t artificialNode, Problem* child);
    void makeStar(const Problem& P);
    void incrementProgress(uint32_t k);
    // Starting bipartitions: side[x] = 0 or 1 for every local taxon.  0, 1
    // (memory), 2 (stopped); B also -1 (no usable split: use A).
    void fourTaxonSides(const Problem& P, uint8_t* side);
    int initPartitionA(const Problem& P, uint8_t* side);
    int initPartitionB(const Problem& P, uint8_t* side);
    int initPartitionC(const Problem& P, uint8_t* side);
    int initPartitionReaz(const Problem& P, uint8_t* side);
};

} // namespace qfm
