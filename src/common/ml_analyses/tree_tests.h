// Tests of whether the likelihood scores of trees differ significantly: the
// Kishino-Hasegawa test (normal approximation or bootstrap), the
// Shimodaira-Hasegawa test and the approximately unbiased test (multiscale
// bootstrap), each also in its weighted form where one exists, printed as one
// table after LScores has scored two or more trees.  Bootstrap replicates
// re-weight the per-pattern log-likelihoods of each tree (RELL, `RELL`) or
// re-optimise every tree on every replicate.
#pragma once

#include <cstdint>

struct DataInfo;
struct ModelGroup;
struct ProgData;
struct Tree;

// Per tree, the seven results in this order.
enum SkhResult : int {
    kSkhKHsd = 0, // KH standard deviation (normal approximation)
    kSkhKHp,      // KH P
    kSkhWKHp,     // weighted-KH P
    kSkhKHt,      // KH t statistic
    kSkhSHp,      // SH P
    kSkhWSHp,     // weighted-SH P
    kSkhAUp,      // AU P (2 prints "~1", -2 "~0")
    kSkhNumResults
};

// Differences below this count as none (2^-52).
constexpr double kSkhEpsilon = 2.220446049250313e-16;

// Runs the tests LScores asks for (lscOpt) on T trees: tree numbers, scores
// s_t (-ln L), a display order, the index b of the best tree and its score,
// and each tree's row of ln L per pattern of the active model group.  Prints
// the settings lines and the table.  0, 1 (failure, reported) or 2 (stopped
// by the user).
int skhTests(Tree* tree, const int32_t* treeNumbers, const double* scores, const uint32_t* order, uint32_t T,
             int32_t b, double sb, double** siteLnL, ProgData* progress);

// The KH test of every tree against b.  lnL rows and the pattern weights w
// (N = their sum) serve the normal approximation; the centred bootstrap
// scores c (T rows of B) and pair weights serve the bootstrap form.
// results: T rows of kSkhNumResults.  0, or 2 when the user stopped.
struct SkhInput {
    uint32_t T;      // trees
    int32_t b;       // index of the best tree
    const double* s; // [T] scores (-ln L)
    double** lnL;    // [T][P] ln L per pattern
    const double* w; // [P] pattern weights
    uint32_t P;      // patterns
    double** c;      // [T][B] centred bootstrap scores, or null
    uint32_t B;      // replicates
    double** pairW;  // [T][T] pair weights (lower triangle used both ways), or null
    int32_t khKind;  // KHTestKind
    bool twoTailed;  // tailKH "2"
};
int khTest(const SkhInput& in, double** results);
// The SH test (changes c in place).  0, or 2 when the user stopped.
int shTest(const SkhInput& in, double** results);

// Centres each tree's bootstrap scores over the B replicates and fills the
// pair weights w_ij = 1 / sqrt((SS_ij + 1) / (B - 1)).
void centreBootScores(double** c, uint32_t T, uint32_t B, double** pairW);

// The fit of the AU test: usable scales (ratio rho = n_r / N and bootstrap
// proportion BP) and the number of replicates.
struct AUFitData {
    const double* rho;
    const double* bp;
    uint32_t n;
    uint32_t B;
};
// Weighted residual sum of squares of z = a sqrt(rho) + c / sqrt(rho) over
// the usable scales; x = (a, c); data an AUFitData.
double auRSS(double* x, void* data);
// AU P of one tree from its bootstrap proportions at the ten scales (in the
// order of kAUScales, realised ratios rho): 2 or -2 when the proportions do
// not allow a fit, else 1 - Phi(a - c).
double auPvalue(const double* bp, const double* rho, uint32_t B);
constexpr int kAUNumScales = 10;
extern const double kAUScales[kAUNumScales];

// The text of a P value in its column (8 characters): a normal-KH P as
// "%8.4f" (" <0.0001" below 5e-5); a bootstrap P with B > 0 as "~0" / "~1"
// for negative / above 1, else with min(4, ceil(log10 B)) decimals.
void formatSkhP(double p, bool bootstrap, uint32_t B, char* out, uint32_t size);
