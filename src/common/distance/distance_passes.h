// The passes of the distance calculation: nucleotide data from site
// patterns, character differences and restriction sites from the
// characters, and the n-state distances of other discrete data.  Each
// returns 0, 1 after an error was reported, or 2 when the user stopped.
#pragma once

#include <cstdint>

struct DataInfo;
struct DCalcData;

int calcDistances_Dna(DCalcData* run, DataInfo* data);
int calcDistances_Std(DCalcData* run, DataInfo* data);
int calcNstateModelBasedDistances(DCalcData* run, DataInfo* data);

// Scratch of the divergence matrices of one run.
#include <vector>
struct CompressedPatterns;
struct DivergenceWork {
    int n = 0;                  // model states
    int nCodes = 0;             // model codes
    std::vector<double> counts; // n x n weights of pairs of single states
    std::vector<double> work;   // n x n counts after spreading and invariant-site removal
    std::vector<double> F;      // n x n proportions
    std::vector<double*> rows;  // row pointers into F
    std::vector<double> amb;    // nCodes x nCodes weights of pairs with an ambiguous cell
    std::vector<int> touched;   // entries of amb in use, in the order the patterns first show them
    std::vector<double> rowSum, colSum;
    std::vector<uint32_t>
        firstPattern;      // nCodes x nCodes: first pattern showing an entry of amb (packed count)
    std::vector<int> seen; // entries of amb met by the packed count
    void init(int states, int codes);
};

// Joint state frequencies of active taxa i (rows) and j (columns) over the
// patterns cp.  counts receives the weights of sites where both cells are
// single states.  With infer, sites where a cell is missing or ambiguous
// (not both missing) are spread over the candidate states in proportion to
// the pair's unambiguous divergence matrix (or, where that has no weight,
// to the products of its marginal sums).  With pInvar > 0 that share of the
// weight is removed from the diagonal: by invarFreqs (removeFreq 0) or
// equally.  F (rows) receives the proportions.  Returns the total weight
// used, 0 when the pair has no site where both cells are single states.
double calcFxy(DivergenceWork& w, const CompressedPatterns* cp, int i, int j, bool infer, double pInvar,
               int removeFreq, const double* invarFreqs);
// The part of calcFxy after the counting: w.counts, w.amb and w.touched
// filled, total the weight in counts.
double finishFxy(DivergenceWork& w, const CompressedPatterns* cp, double total, double pInvar, int removeFreq,
                 const double* invarFreqs);

// The site patterns as bit planes, for counting a pair's joint states with
// popcounts over 64 patterns at a time (see distance_passes_counts.cpp).
struct PackedPatterns;
using PairCountFxn = double (*)(DivergenceWork& w, const PackedPatterns& pk, int i, int j, bool infer);
struct PackedPatterns {
    struct Block {
        uint32_t begin, end; // words of patterns sharing one weight
        double weight;
    };
    const CompressedPatterns* cp = nullptr;
    int nStates = 0;
    int planes = 0;                    // nStates + 2: each state, the missing code, the other codes
    uint32_t nWords = 0;               // words per plane and taxon
    std::vector<uint64_t> bits;        // taxon t, word k, plane q at (t * nWords + k) * planes + q
    std::vector<uint32_t> slotPattern; // pattern of each bit position (padding: UINT32_MAX)
    std::vector<Block> blocks;
    std::vector<uint32_t> loose; // patterns of weights that few patterns share, counted one by one
    PairCountFxn count = nullptr;
};
// Packs cp into pk.  False (and calcFxy must serve) when the patterns do not
// suit: fewer than 2 or more than 8 states, a weight that is not a positive
// whole number (sums would then depend on their order), or too little memory.
bool packPatterns(PackedPatterns& pk, const CompressedPatterns* cp);
// calcFxy from packed patterns, with the same results bit for bit.
double calcFxyPacked(DivergenceWork& w, const PackedPatterns& pk, int i, int j, bool infer, double pInvar,
                     int removeFreq, const double* invarFreqs);
// Turns the packed counts of the passes on or off (for comparing them with
// the direct count); returns the previous setting.
bool usePackedPairCounts(bool use);

// The distances that need the matrix logarithm or the equation solver (K3P
// with subst other than all, GTR, HKY85, custom).  -1 when undefined.
struct DCalcData;
double calcK3PDistTiTv(double** F, int subst, DCalcData* run);
double calcModelDistance(double** F, uint32_t type, int subst, DCalcData* run);
