#include "src/common/parsimony/pars_states.h"

#include <algorithm>
#include <cmath>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/search/search_settings.h"
#include "src/common/trees/tree.h"

namespace {

const UserType* matrixOf(const DataInfo* data, int c) {
    if (data->userTypes == nullptr || (data->charFlags[c] & kCharBasicTypeMask) != kCharStepMatrix)
        return nullptr;
    const UserType* ut = data->userTypes[c];
    return ut != nullptr && ut->root == nullptr ? ut : nullptr;
}

bool orderedCoded(const DataInfo* data, int c) {
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    return type == kCharOrdered || type == kCharIrreversible || type == kCharDollo;
}

inline int lowest(uint64_t m) {
    return __builtin_ctzll(m);
}
inline int highest(uint64_t m) {
    return 63 - __builtin_clzll(m);
}

// The cell of an active taxon in symbolsLoc numbering; 0 when missing.
uint64_t cellSet(const DataInfo* data, int t, int c) {
    if (isMissingOrGapMiss(data, t, c)) return 0;
    const uint64_t m = getXijAsBits(data, t, c, symbolsLoc(data, c));
    return m == kAnyState ? 0 : m;
}

} // namespace

float stmWagWt(const DataInfo* data, int c) {
    const UserType* ut = matrixOf(data, c);
    if (ut == nullptr || data->obsStates == nullptr) return 1;
    // The first two observed states as matrix indices.
    uint64_t m =
        mapStateBits(data, data->obsStates[c], data->workSymbols[0] != 0 ? data->workSymbols : data->symbols,
                     ut->symbols, nullptr, nullptr);
    if (__builtin_popcountll(m) < 2) return 1;
    const int a = lowest(m);
    m &= m - 1;
    const double cost = stmCost(ut, a, lowest(m));
    if (cost == HUGE_VAL) return 1e37f;
    if (ut->realValued && ut->epsilon > 0) return float(std::round(cost / ut->epsilon) * ut->epsilon);
    return float(cost);
}

float stateDiff(const DataInfo* data, int s, int t, int c) {
    if (s == t) return 0;
    if (gCriterion != kCriterionParsimony) return 1;
    if (const UserType* ut = matrixOf(data, c)) {
        if (s >= ut->nstates || t >= ut->nstates) return 1;
        const double cost = stmCost(ut, s, t);
        return cost == HUGE_VAL ? 1e37f : float(cost);
    }
    if (!orderedCoded(data, c)) return 1;
    return float(std::abs(s - t));
}

int termPoly(const DataInfo* data, const TreeNode* node, int c, uint64_t set) {
    if (node == nullptr || node->firstChild != nullptr || node->number < 0) return 0;
    if (set == kAnyState || (set & (set - 1)) == 0) return 0;
    if (!isPolymorphicMST(data, node->number, c)) return 0;
    return __builtin_popcountll(set);
}

int findClosestState(uint64_t a, uint64_t b, int c, const DataInfo* data, const TreeNode* node, float* cost) {
    const bool parsimony = gCriterion == kCriterionParsimony;
    if (a == 0 || b == 0) {
        *cost = 0;
        return a != 0 ? lowest(a) : 0;
    }
    if (parsimony && orderedCoded(data, c) && termPoly(data, node, c, a) != 0 && highest(b) >= lowest(a) &&
        highest(b) < 63) {
        // A polymorphic tip reaches up to b's highest state.
        const int lo = lowest(a), hi = highest(b);
        a = (hi >= 63 ? ~uint64_t(0) : (uint64_t(2) << hi) - 1) & ~((uint64_t(1) << lo) - 1);
    }
    if (a & b) {
        *cost = 0;
        return lowest(a & b);
    }
    if (parsimony && matrixOf(data, c) != nullptr) {
        float best = 0;
        int result = -1;
        for (uint64_t x = a; x != 0; x &= x - 1)
            for (uint64_t y = b; y != 0; y &= y - 1) {
                const float d = stateDiff(data, lowest(y), lowest(x), c);
                if (result < 0 || d < best) {
                    best = d;
                    result = lowest(x);
                }
            }
        *cost = best;
        return result;
    }
    if (a < b) {
        const int r = highest(a);
        *cost = stateDiff(data, lowest(b), r, c);
        return r;
    }
    const int r = lowest(a);
    *cost = stateDiff(data, highest(b), r, c);
    return r;
}

float dBetweenStates(const DataInfo* data, uint64_t a, uint64_t b, int c) {
    float cost = 0;
    findClosestState(a, b, c, data, nullptr, &cost);
    return cost;
}

double absoluteDist(const DataInfo* data, int taxonA, int taxonB, bool symmetric) {
    double d = 0;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        const uint64_t a = cellSet(data, taxonA, int(c)), b = cellSet(data, taxonB, int(c));
        if (a == 0 || b == 0) continue;
        double x = dBetweenStates(data, b, a, int(c));
        const UserType* ut = matrixOf(data, int(c));
        if (symmetric && ut != nullptr && ut->asymmetric)
            x = std::min(x, double(dBetweenStates(data, a, b, int(c))));
        d += x * data->weights[c].wt;
    }
    return d;
}

double meanDist(int taxonA, int taxonB, double total, const DataInfo* data) {
    bool anyMissing = false;
    for (uint32_t c = 0; c < data->nchar && !anyMissing; c++)
        if (!(data->charFlags[c] & kCharExcluded) && (data->charFlags[c] & kCharMissingOrAmbig))
            anyMissing = true;
    double sum = 0;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharEliminated)) continue;
        if (anyMissing &&
            (isMissingOrGapMiss(data, taxonA, int(c)) || isMissingOrGapMiss(data, taxonB, int(c))))
            continue;
        sum += data->weights[c].wt;
    }
    return sum == 0 ? 0 : total / sum;
}
