// Distance matrices: the record that holds one with the settings it was
// computed under and its count of undefined entries, the three slots of the
// program (user, computed, for likelihood), and the lookup every distance
// analysis uses to obtain "the" matrix.
//
// Entries: row i holds d(i, j) for j <= i over the active taxa; the diagonal
// is 0.  A pair without shared data holds -0.0; an undefined (saturated)
// distance is negative until the undefined-distance rule replaces it.
#pragma once

#include <cstdint>

struct DataInfo;
struct RBSet;
struct UserDistances;

struct DMatrix {
    double** matrix; // ntax rows; row i has i + 1 entries (diagonal included)
    double** wts;    // user matrices: least-squares weights of the same shape, or null
    double shape;    // snapshot of the DSet values the matrix was computed under
    double pInvar;
    double undefMult;                   // multiplier applied to undefined entries
    double maxDist;                     // largest defined distance; after the undefined rule their value
    uint32_t type;                      // distance type; 999 = nothing computed
    uint32_t ntax;                      // rows in use
    uint32_t allocNtax;                 // rows allocated
    int32_t firstNoDataI, firstNoDataJ; // first pair (i > j) without shared data
    int32_t nNoData;                    // pairs without shared data
    int32_t nUndefined;                 // undefined (saturated) distances
    int32_t rates, baseFreq, subst;
    int32_t substClass[6];
    int32_t recSeqLen, estFreq, removeFreq, missDist;
    int32_t userDecimals; // user matrices: most decimals found while reading
    int32_t nStates;      // states of the model the matrix was computed with (0 when none)
    bool allSitesMean;
    bool allUndefined; // no defined distance was found
};

// The slots.
extern DMatrix* gUserDistances;
extern DMatrix* gComputedDistances;
extern DMatrix* gDistancesForML;
// Set when taxa were deleted or restored: the user matrix is brought to the
// active taxa before its next use.
extern bool adjustUserDMatrix;

// The record of *slot when it has n rows, else a fresh zero-filled record of
// type 999 with n rows (the old one is freed).  Null on memory failure (the
// slot is then null).
DMatrix* checkDMatrixAlloc(DMatrix** slot, uint32_t n);
DMatrix* destroyDMatrix(DMatrix* dm); // null allowed; returns null
// The matrix an analysis should use, or null after an error was reported.
// type 999: the current setting.  slot null: gComputedDistances.
DMatrix* getDMatrix(bool forLikelihood, uint32_t type, DataInfo* data, bool allocOnly, DMatrix** slot);
// Brings the user matrix to the active taxa (from the matrix as read) when
// taxa were deleted or restored since, or when a new one was read.  0 or 1.
int checkUserDMatrix(DMatrix** slot, DataInfo* data);
// The user matrix as read, when the matrix of the current setting is the
// user matrix, its taxa are the active taxa in their order, and no copy for
// the active taxa is held: a reader that only copies the distances (the
// clustering methods) takes them from there, and no second copy of the
// matrix is made.  Null otherwise.
const UserDistances* userDistancesAsRead(const DataInfo* data);
// Frees the computed and likelihood matrices (with includeUser also the
// user matrix) and clears the validity flag.
void deallocDistanceStorage(bool includeUser);
// invalidateDistances (the computed matrix is stale) is declared in
// src/common/data/engine_calls.h.
bool areDistancesValid();
void setDistancesValid(bool valid);

// Entry (i, j) of a matrix, either order.
inline double dmEntry(const DMatrix* dm, uint32_t i, uint32_t j) {
    return i >= j ? dm->matrix[i][j] : dm->matrix[j][i];
}

// The services for the data set (deallocDistanceData: everything
// distance-related is released; markUserDistancesForTaxa: the user matrix
// follows the taxa) are declared in src/common/data/engine_calls.h.
