// Permutation tail-probability tests (`Permute`) under parsimony: the PTP
// test (is the shortest tree of the real data shorter than those of data
// whose states were shuffled among the taxa, character by character?), the
// T-PTP test (is the length difference between the shortest trees that are
// and that are not compatible with a constraint unusually large?) and the
// "compare-2" test (the same with two constraint trees).
//
// Replicate 0 (and, for the two T-PTP tests, replicate 1) searches the real
// data; every other replicate first shuffles the states of each included,
// variable character among the taxa (the T-PTP tests shuffle on even
// replicates only, so that the two searches of a pair see the same data).
// The cells are shuffled in the data set itself for the duration of the
// command and put back afterwards on every path.
#pragma once

#include <cstdint>
#include <vector>

#include "zek/base/random.h"

struct DataInfo;
struct RBSet;
struct RawPatData;
struct ScoreDistrib;

// The matrix while the test shuffles it: the original cells of every stored
// taxon (and the polymorphic-cell marks), and, when the data set keeps its
// matrix in compact storage, that store, set aside while a full copy of the
// cells serves the searches.
struct PermutedMatrix {
    DataInfo* data = nullptr;
    std::vector<uint8_t> original; // ntax rows of nchar cells
    RBSet* originalPoly = nullptr; // polyCells at the start, or null
    RawPatData* compactStore = nullptr;
    bool wasCompact = false;
    bool active = false;
};

// Makes the cells of data writable and remembers them: 0, or 1 on memory
// failure (data unchanged).
int beginPermutedMatrix(PermutedMatrix* pm, DataInfo* data);
// The cells as they were at beginPermutedMatrix, the storage mode too.
void endPermutedMatrix(PermutedMatrix* pm);

// The work record of one test.
struct PermuteData {
    int test = 0;               // PermuteTest
    std::vector<uint32_t> perm; // scratch: a random order of nPermute taxa
    std::vector<int32_t> taxa;  // stored indices of the taxa whose states are shuffled
    RNGState rng{};             // generator of the permutations
    ScoreDistrib* distrib = nullptr;
    double remembered = 0;      // T-PTP: the score of the even search of the pair
    double real = 0;            // the value of the real data
    std::vector<double> values; // every value stored, in replicate order
};

// Shuffles, for every character that is neither excluded nor constant, the
// original states among pd->taxa (a new random order per character); the
// other taxa and characters keep theirs.  Marks what was derived from the
// cells stale.
void permuteMatrix(PermuteData* pd, PermutedMatrix* pm);
// Records the best score of replicate r (counted from 0): the score itself
// for PTP; for the T-PTP tests the difference (score of r-1 minus score of
// r) on odd r.  0, or 1 when the distribution is full.
int storePermTestResults(PermuteData* pd, uint32_t r, double score);
// The replicates whose value is not greater than the real data's.
uint32_t permTailCount(const PermuteData* pd);
// The tail probability: that count over the number of values stored.
double permTailProbability(const PermuteData* pd);
// The table of the values (distribution sorted first), its legend and the
// tail probability.  0, or 1 on memory failure.
int showPermTestResults(PermuteData* pd, bool converse, const char* first, const char* second);
