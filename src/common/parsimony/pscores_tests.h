// Tests that compare the trees PScores scored: Kishino-Hasegawa (paired t
// over per-character length differences), Templeton's Wilcoxon signed-ranks
// test and the winning-sites (sign) test, each of every tree against the
// best (the first strictly shortest) tree.
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;

// The lengths the tests compare.
struct PScoresWork {
    std::vector<int32_t> treeNumbers; // shown numbers, one per tree
    std::vector<double> lengths;      // per tree: its length (score)
    std::vector<int32_t> chars;       // the included characters (indices)
    std::vector<double> charLen;      // [tree * chars.size() + k]: character k's length on the tree
    double scoreEpsilon = 0;          // differences up to this count as none
};

// Kishino-Hasegawa statistics of one tree against the best.
struct KHStats {
    double diff; // length difference D
    double sd;   // sqrt(v * n)
    double t;
    double p; // two-tailed P of Student's t with n - 1 degrees of freedom
};
KHStats khStats(const double* best, const double* other, uint32_t n, double diff);

// The nonparametric tests of one tree against the best.
struct NonparStats {
    uint32_t n = 0;               // differences kept (|x| above the epsilon)
    double sumX = 0;              // their sum
    double rPlus = 0, rMinus = 0; // rank sums of positive and negative differences
    double tieSum = 0;            // sum of g^3 - g over tie groups
    double z = 0, p = 1;          // Templeton (Wilcoxon, normal approximation)
    uint32_t nPos = 0, nNeg = 0;
    double signZ = 0, signP = 1; // winning sites: exact binomial below 31, else normal
    std::vector<uint32_t> kept;  // character positions of the kept differences, in order
    std::vector<double> rank;    // their ranks
};
NonparStats nonparStats(const double* best, const double* other, uint32_t n, double epsilon);
// Sort comparison of differences by absolute value.
int compareDiffs(double a, double b);

// Prints the asked tests (pars.KHTest, pars.nonparamTest, pars.testDetails):
// 0, or -1 when the user stopped.
int pscoresTests(const DataInfo* data, const PScoresWork& work);
