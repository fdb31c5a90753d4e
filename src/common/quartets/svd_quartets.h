// SVD quartets: scoring the three splits of a quartet of taxa by the
// singular values of their flattening matrices, and the SVDQuartets command
// that scores many quartets, turns the best splits into quartet weights and
// assembles a tree from them (with an optional bootstrap).
//
// Flattening matrix of a split xy|zw of taxa a < b < c < d: the site-pattern
// counts in a k²×k² matrix whose rows are the states of the first pair and
// whose columns are the states of the second.  Under the true split the
// normalised flattening of ideal data has rank r (k(k+1)/2 under the
// multispecies coalescent, k for one tree shared by all sites), so the norm
// of its singular values beyond the r-th measures how far the data are from
// that split: the smaller, the better.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "src/common/quartets/quartet_enum.h"

struct CompressedPatterns;
struct DataInfo;
struct NexObj;
struct ProgData;
struct QuartetData;
struct QuartetList;
struct RNGState;
struct SetPtn;
struct SitePatternData;
struct Stream;

// Split labels by split number: "12|34", "13|24", "14|23".
extern const char* const kSvdSplitLabels[3];

// One task's storage: three flattening matrices (row-major, n×n with
// n = k²), the work matrix handed to LAPACK, the singular values of each
// split, the LAPACK workspace, the pattern row and the Frobenius lines the
// task wrote since they were last flushed.
struct SvdWork {
    std::vector<double> flat[3];
    std::vector<double> work;
    std::vector<double> sv[3];
    std::vector<double> lwork;
    std::vector<int32_t> iwork;
    std::vector<uint64_t> patRow;
    std::string frobLines;
};

// What the scorer reads (shared by every task) and the per-task storage.
struct SvdRun {
    const CompressedPatterns* cp = nullptr;
    const uint64_t* const* validRows = nullptr; // per taxon: usable patterns (bit p)
    uint32_t nPatWords = 0;
    int k = 4; // character states (2 for purine/pyrimidine coding)
    int rank = 10;
    bool distribute = true; // ambiguous cells spread over their states (else skipped)
    bool plus2 = false;     // mean of the row- and column-normalised scores
    bool lakeInvar = false; // Lake's invariants instead of singular values (k = 4)
    bool showScores = false;
    bool showSV = false;
    bool bootPhase = false; // the progress record is not advanced
    bool species = false;
    bool exhaustive = true;
    int qweights = 0; // SvdqQWeights
    double wtlambda = 1000.0;
    // Species: the species of each active taxon and, for each species, its
    // lineages (active taxon indices) and their number.
    const uint32_t* speciesOf = nullptr;
    const uint32_t* lineageCount = nullptr;
    const uint32_t* const* lineages = nullptr;
    uint32_t nTaxa = 0;                  // active taxa (the score table's width)
    uint64_t nq = 0;                     // quartets evaluated (the score table's width)
    const int32_t* userNumber = nullptr; // active taxon -> taxon number from 1 (null: index + 1)
    uint32_t nchar = 0;                  // the data set's characters (Frobenius lines)
    bool frob = false;                   // Frobenius lines are collected
    ProgData* progress = nullptr;
    std::mutex outputLock; // rows of the score table
    std::vector<SvdWork> tasks;
};

// Sizes every task's storage for k states and nTasks tasks.
void prepareSvdWork(SvdRun* run, int nTasks);

// Fills the three flattening matrices of taxa a < b < c < d (only the first
// with firstOnly) from the patterns usable for all four; returns the total
// weight of those patterns.
double makeFlatteningMatrices(const SvdRun* run, SvdWork* w, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                              bool firstOnly);

// Normalisation variants of normalizeFlattening.
enum SvdNormalize { kSvdPlain = 0, kSvdColumns = 1, kSvdRows = 2 };
// The kept rows and columns of flat (n×n), each divided by the total
// (plain), its column sum or its row sum, compacted into out (column-major,
// leading dimension n, max(R,C) rows and min(R,C) columns).  1 when it is to
// be decomposed, 0 when the split scores 0 untouched (at most rank kept rows
// or columns and keepSmall off).
int normalizeFlattening(const double* flat, int n, int variant, int rank, bool keepSmall, double* out,
                        int* kmin, int* kmax);

// The score of split s (the norm of the singular values beyond the rank),
// or -1 when LAPACK failed.  alternate: the slower, more accurate routine.
// sv receives the singular values (zero beyond the decomposed ones).
double calcSVDscore(SvdRun* run, SvdWork* w, int split, bool alternate);
// Lake's invariant score of split s (k = 4): Q + S - P - R.
double lakeInvariantScore(const double* flat);

// The weights of three decisive scores (exponential: exp(-λ s) normalised;
// reciprocal: 1/s normalised, all on a single zero score).  False when the
// quartet is indecisive after all (reciprocal with two or three zeros).
bool svdQuartetWeights(const double s[3], int qweights, double lambda, double w[3]);

// The scorer handed to the quartet enumeration: scores one quartet and
// appends its entries.  0, 1 (SVD failure reported) or 2 (user stop).
int scoreOneQuartet(QuartetEvalRun* eval, int task, const uint32_t quartet[4], uint64_t counter,
                    QuartetList* list, uint32_t* count, RNGState* rng);

// The score table: the heading (split -1) or one row.
void outputScoresLine(const SvdRun* run, int split, uint64_t counter, const int32_t taxa[4], double score,
                      double weight, const double* sv, bool rejected);

// ---- the command ------------------------------------------------------------------

// One SVDQuartets run: what the options and the data give, the open
// output files, the scorer's record and the enumeration's.
struct SvdqRun {
    DataInfo* data = nullptr;
    SitePatternData* group = nullptr; // the site patterns scored
    SetPtn* taxPtn = nullptr;         // species partition, or null
    char taxPtnName[256] = {};
    NexObj* loci = nullptr; // multilocus bootstrap: the loci partition
    // Species: species of each active taxon, each species' lineages (active
    // taxon indices, in partition order) and their number, and the names.
    std::vector<uint32_t> speciesOf, lineageCount, lineageStore;
    std::vector<const uint32_t*> lineages;
    std::vector<std::string> speciesNames;
    std::vector<int32_t> userNumber; // active taxon -> taxon number from 1
    Stream* qStream = nullptr;
    Stream* mrpStream = nullptr;
    Stream* treeStream = nullptr;
    Stream* frobStream = nullptr;
    std::string frobText; // Frobenius lines waiting to be written
    bool writeQ = false, writeMrp = false, writeTree = false, writeFrob = false;
    ProgData* progress = nullptr;
    QuartetData* qd = nullptr;
    QuartetList* list = nullptr;
    double totalQuartets = 0.0; // distinct quartets (of lineages with species)
    uint64_t nq = 0;            // quartets evaluated
    uint32_t entriesPerQuartet = 1;
    uint32_t nTaxa = 0; // active taxa
    uint32_t t = 0;     // tips: species, or active taxa
    int k = 4;
    int rank = 10;
    int nThreads = 1;
    int32_t includedTip = -1; // tip in every quartet, or -1
    bool exhaustive = true;
    RNGSeed seed{};
    SvdRun svd;
    QuartetEvalRun eval; // its generator is the run's
};

// Prints the settings block and fixes the thread count.
void showSVDQSettings(SvdqRun* run);
// Scores the run's quartets into its list (one thread or the thread group);
// 0, 1 or 2.
int evaluateSvdQuartets(SvdqRun* run);
// The list's entries as the quartet weights of the run's QuartetData
// (repeats add up); 0, or 1 when memory ran out.
int storeSvdQuartetWeights(SvdqRun* run);
// The bootstrap of a finished run: resampled pattern weights, the quartets
// scored and assembled again on each replicate, and the majority-rule
// consensus of the replicate trees.  0, 1 or 2.
int svdqBootstrap(SvdqRun* run);
