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
    std::vector<int> touched;   // entries of amb in use
    std::vector<double> rowSum, colSum;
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

// The distances that need the matrix logarithm or the equation solver (K3P
// with subst other than all, GTR, HKY85, custom).  -1 when undefined.
struct DCalcData;
double calcK3PDistTiTv(double** F, int subst, DCalcData* run);
double calcModelDistance(double** F, uint32_t type, int subst, DCalcData* run);
