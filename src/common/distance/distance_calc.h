// The distance calculation: the driver that checks a type against the data,
// reuses a still-valid matrix, snapshots the settings and runs one of the
// passes (nucleotide, standard/restriction-site, n-state), and the rule that
// replaces undefined distances.
#pragma once

#include <cstdint>

struct DataInfo;
struct DMatrix;
struct RBSet;
struct ProgData;
struct MatrixDiag;

// Correction function of the model-based distances: log, or the inverse
// moment-generating function of a mean-one gamma distribution.
using DistCorrectionFxn = double (*)(double x, double shape);

// The work record of one calculation.
struct DCalcData {
    uint32_t type;       // distance type being computed (never 999)
    int32_t nStates;     // states of the model (4, 2 under purine/pyrimidine coding, 20, ...)
    DMatrix* dm;         // target matrix
    ProgData* progress;  // progress record, or null
    uint8_t* stateList;  // [nStates] the states 0 .. n-1
    const RBSet* taxa;   // restrict to pairs of these active taxa, or null
    double* rowSum;      // [nStates] marginal sums of a pair's divergence matrix
    double* colSum;      // [nStates]
    DistCorrectionFxn f; // correction function of the pass
    double shape;        // gamma shape used by f (0 under equal rates)
    MatrixDiag* diag;    // eigen-decomposition workspace of the matrix-logarithm distances, or null
    bool forLikelihood;
    bool quiet; // no warnings from the undefined-distance rule
};

DCalcData* createDCalcData(uint32_t type, int32_t nStates, DMatrix* dm, const RBSet* taxa, bool forLikelihood,
                           bool withProgress, bool quiet);
DCalcData* destroyDCalcData(DCalcData* run); // null allowed; returns null

// Fills *slot with distances of type (999: current) between the active
// taxa.  0 success, 1 error reported, 2 interrupted.
int calcDistanceMatrix(DataInfo* data, uint32_t type, bool forLikelihood, bool quiet, bool skipTypeCheck,
                       const RBSet* taxa, DMatrix** slot);
// 0 when type (resolved) can be computed for data, else 1 after the error.
int checkDistType(uint32_t type, bool noTiTvRatios, DataInfo* data);
// Replaces undefined entries (see the source).  0, 1 error reported.
int doUndefinedDistances(DMatrix* dm, DataInfo* data, bool quiet);

// Some included character is scored in both active taxa.
bool haveDataForTaxonPair(const DataInfo* data, int i, int j);
void showNoDataWarning(const DataInfo* data, int count, int i, int j);

// Correction functions.
double logCorrection(double x, double shape);
double gammaCorrection(double x, double shape); // a (1 - x^(-1/a))

// Divergence-matrix corrections (F: n x n row pointers; rows: the taxon
// with the larger index).  Each returns the distance, 0 when the pair shows
// no difference, or -1 when undefined.  subst: 0 all, 1 tv, 2 ti, 3 tratio.
double calcPDist_Dna(double** F, int subst);
double calcPDist_generic(double** F, int n);
double calcJCDist(double** F, int subst, DistCorrectionFxn f, double shape);
double calcJCDist_generic(double** F, int n, DistCorrectionFxn f, double shape);
double calcF81Dist(double** F, int subst, DistCorrectionFxn f, double shape);
double calcF81Dist_generic(double** F, int n, DistCorrectionFxn f, double shape);
double calcTajimaNeiDist(double** F, DistCorrectionFxn f, double shape);
double calcK2PDist(double** F, int subst, DistCorrectionFxn f, double shape);
double calcF84Dist(double** F, int subst, DistCorrectionFxn f, double shape);
double calcK3PDist(double** F, DistCorrectionFxn f, double shape);
double calcTamuraNeiDist(double** F, int subst, DistCorrectionFxn f, double shape);
double calcLogDetDist(double** F, int n);

// Restriction-site distance of taxa i and j (17 Upholt, 18 Nei-Li sites,
// 19 Nei-Li fragments); -1 when undefined.
double restSiteDist(const DataInfo* data, int i, int j, uint32_t type, DistCorrectionFxn f, double shape,
                    int recSeqLen);
