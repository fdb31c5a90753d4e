/*
 * Holds the distance matrices that the distance code shares: one for user distances, one for
 * computed distances and one for likelihood use. getDMatrix is the way in: it picks the slot,
 * makes it fit the number of active taxa, and has it filled from the distances as read or by
 * calculation. The slots own their matrices, so a returned pointer holds only until its slot is
 * rebuilt or freed. A user matrix is reused until its source or the number of active taxa changes,
 * or markUserDistancesForTaxa asks for a rebuild.
 */
#include "src/common/distance/distance_matrix.h"

#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_prep.h"
#include "src/common/data/matrix_reader.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/memory.h"

DMatrix* gUserDistances = nullptr;
DMatrix* gComputedDistances = nullptr;
DMatrix* gDistancesForML = nullptr;
// Forces the next checkUserDMatrix to rebuild. It is needed when the choice of taxa changes but
// their number does not, which the other tests there would miss.
bool adjustUserDMatrix = false;

namespace {

bool gDistancesValid = false;
// The matrix as read that gUserDistances was last built from.
const UserDistances* gUserSource = nullptr;

// A lower triangle with the diagonal: n row pointers into one zero-filled
// block.  Null on memory failure.
double** allocHalfMatrix(uint32_t n) {
    // Even an empty matrix gets one row, so rows[0] exists when freeHalfMatrix reads it.
    if (n == 0) n = 1;
    auto** rows = static_cast<double**>(allocArray(sizeof(double*), n));
    if (rows == nullptr) return nullptr;
    const uint64_t cells = uint64_t(n) * (n + 1) / 2;
    // Blocks of 4 GB or more are refused, as the cell count is passed on in 32 bits. The largest n
    // accepted is 32767, which needs 4294836224 bytes.
    if (cells * sizeof(double) >= 0xFFFFFFFFull) {
        deallocArray(rows);
        return nullptr;
    }
    auto* block = static_cast<double*>(allocArray(sizeof(double), uint32_t(cells)));
    if (block == nullptr) {
        deallocArray(rows);
        return nullptr;
    }
    // Row i starts after the i(i+1)/2 cells of the rows above it, so row 3 starts at cell 6.
    for (uint32_t i = 0; i < n; ++i)
        rows[i] = block + uint64_t(i) * (i + 1) / 2;
    return rows;
}

// rows[0] is the start of the single block, so freeing it releases all cells. Returns null for the
// caller to assign.
double** freeHalfMatrix(double** rows) {
    if (rows != nullptr) {
        deallocArray(rows[0]);
        deallocArray(rows);
    }
    return nullptr;
}

} // namespace

DMatrix* destroyDMatrix(DMatrix* dm) {
    if (dm != nullptr) {
        freeHalfMatrix(dm->matrix);
        freeHalfMatrix(dm->wts);
        deallocBlock(dm);
    }
    return nullptr;
}

// Returns the matrix in the slot if its size fits, with its old contents, or else replaces it with
// a new one. After a memory failure the slot is null.
DMatrix* checkDMatrixAlloc(DMatrix** slot, uint32_t n) {
    if (*slot != nullptr && (*slot)->ntax == n) return *slot;
    *slot = destroyDMatrix(*slot);
    auto* dm = static_cast<DMatrix*>(allocBlock(sizeof(DMatrix)));
    if (dm == nullptr) return nullptr;
    dm->type = kDistCurrent;
    dm->ntax = dm->allocNtax = n;
    // Below any real distance, to mark that no maximum has been found yet.
    dm->maxDist = -1.0;
    dm->matrix = allocHalfMatrix(n);
    if (dm->matrix == nullptr) return destroyDMatrix(dm);
    *slot = dm;
    return dm;
}

// Brings the slot in line with the distances as read. Returns 1 on memory failure; 0 can also mean
// that there are no user distances, so the caller still has to look at the slot.
int checkUserDMatrix(DMatrix** slot, DataInfo* data) {
    const UserDistances* u = getUserDistances();
    if (u == nullptr) {
        if (*slot != nullptr && (*slot)->type == kDistUser) *slot = destroyDMatrix(*slot);
        gUserSource = nullptr;
        return 0;
    }
    if (!adjustUserDMatrix && u == gUserSource && *slot != nullptr && (*slot)->ntax == data->nActive)
        return 0;
    const uint32_t n = data->nActive;
    *slot = destroyDMatrix(*slot);
    DMatrix* dm = checkDMatrixAlloc(slot, n);
    if (dm == nullptr) return 1;
    if (u->weights != nullptr) {
        dm->wts = allocHalfMatrix(n);
        if (dm->wts == nullptr) {
            *slot = destroyDMatrix(*slot);
            return 1;
        }
    }
    dm->type = kDistUser;
    dm->userDecimals = u->maxDecimals;
    double maxDist = 0.0;
    for (uint32_t i = 1; i < n; ++i) {
        const int si = data->activeToStored != nullptr ? data->activeToStored[i] : int(i);
        for (uint32_t j = 0; j < i; ++j) {
            const int sj = data->activeToStored != nullptr ? data->activeToStored[j] : int(j);
            // Taxa beyond the matrix as read have no entry, and their cells keep the zero of the
            // new block.
            if (si >= u->n || sj >= u->n) continue;
            const int hi = si > sj ? si : sj, lo = si > sj ? sj : si;
            // The matrix as read has no diagonal, unlike the one filled here: for hi = 3 and lo =
            // 1 the source index is 3 + 1 = 4, while the target is cell 7 of its block. Sorting
            // the pair first is needed because active order need not follow stored order.
            const size_t k = size_t(hi) * size_t(hi - 1) / 2 + size_t(lo);
            const double v = userDistanceAt(u, k);
            dm->matrix[i][j] = v;
            if (v > maxDist) maxDist = v;
            if (dm->wts != nullptr) dm->wts[i][j] = u->weights[k];
        }
    }
    dm->maxDist = maxDist;
    dm->allUndefined = false;
    gUserSource = u;
    adjustUserDMatrix = false;
    return 0;
}

// Returns the distances as read if they can stand in for the matrix without a copy: the active
// taxa must be the stored ones in the same order, and user distances must be what is in use.
// Otherwise returns null.
const UserDistances* userDistancesAsRead(const DataInfo* data) {
    const UserDistances* u = getUserDistances();
    if (u == nullptr || (u->values == nullptr && u->scaled == nullptr) || data == nullptr ||
        uint32_t(u->n) != data->nActive)
        return nullptr;
    if (data->activeToStored != nullptr)
        for (int32_t i = 0; i < u->n; ++i)
            if (data->activeToStored[i] != i) return nullptr;
    if (!(dist.distance == kDistUser || !(data->blockFlags & kDataHasChars))) return nullptr;
    if (!adjustUserDMatrix && u == gUserSource && gUserDistances != nullptr)
        return nullptr; // the copy is there
    return u;
}

// Returns null on failure. The likelihood matrix is handed back without being filled, and slot
// matters only for computed distances, where null selects gComputedDistances.
DMatrix* getDMatrix(bool forLikelihood, uint32_t type, DataInfo* data, bool allocOnly, DMatrix** slot) {
    const uint32_t n = data->nActive;
    if (forLikelihood) return checkDMatrixAlloc(&gDistancesForML, n);
    if (type == kDistCurrent) type = dist.distance;
    if (type == kDistUser || !(data->blockFlags & kDataHasChars)) {
        if (checkUserDMatrix(&gUserDistances, data) != 0) return nullptr;
        // Without user distances the caller still gets a matrix of the right size, marked as user
        // type.
        if (gUserDistances == nullptr) {
            if (checkDMatrixAlloc(&gUserDistances, n) == nullptr) return nullptr;
            gUserDistances->type = kDistUser;
        }
        return gUserDistances;
    }
    if (slot == nullptr) slot = &gComputedDistances;
    DMatrix* dm = checkDMatrixAlloc(slot, n);
    if (dm == nullptr) return nullptr;
    // Site patterns, or the likelihood run of ML distances (refused when
    // likelihoods are divided by the probability of a variable character).
    if (prepareForDistCalc(data) != 0) return nullptr;
    if (allocOnly) return dm;
    if (calcDistanceMatrix(data, kDistCurrent, false, false, false, nullptr, slot) != 0) return nullptr;
    // Read again from the slot, because calcDistanceMatrix was given its address.
    return *slot;
}

void deallocDistanceStorage(bool includeUser) {
    gComputedDistances = destroyDMatrix(gComputedDistances);
    gDistancesForML = destroyDMatrix(gDistancesForML);
    gLSData = destroyLSData(gLSData); // it points into the computed or user matrix
    if (includeUser) {
        gUserDistances = destroyDMatrix(gUserDistances);
        // Forgetting the source along with the copy makes the next checkUserDMatrix build a new
        // one.
        gUserSource = nullptr;
    }
    gDistancesValid = false;
}

void invalidateDistances() {
    gDistancesValid = false;
}

bool areDistancesValid() {
    return gDistancesValid;
}

void setDistancesValid(bool valid) {
    gDistancesValid = valid;
}

void deallocDistanceData() {
    deallocDistanceStorage(true);
}

// Sets a mark and nothing more; the matrix is rebuilt when checkUserDMatrix next runs, so pointers
// to the old one hold until then.
void markUserDistancesForTaxa() {
    adjustUserDMatrix = true;
}
