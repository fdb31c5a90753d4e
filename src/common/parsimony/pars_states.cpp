/*
 * Works out what a change costs between states or state sets held as bit masks, and sums such
 * costs into distances between taxa. findClosestState does the central work: it takes single-state
 * costs from stateDiff and, at polymorphic step-matrix tips, weighs in polyTipCost. absoluteDist
 * reaches it through dBetweenStates. joinCost borrows the local cost tables of the step-matrix
 * scoring once they are built and otherwise works from the matrix itself. Impossible changes are
 * infinite inside and leave as the finite float 1e37.
 */
#include "src/common/parsimony/pars_states.h"

#include <algorithm>
#include <cmath>

#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_reconstruct.h"
#include "src/common/parsimony/pars_stepmatrix.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree.h"

namespace {

// A null result sends callers to the ordered or unit cost, so a user type with a root never has
// its matrix entries read here.
const UserType* matrixOf(const DataInfo* data, int c) {
    if (data->userTypes == nullptr || (data->charFlags[c] & kCharBasicTypeMask) != kCharStepMatrix)
        return nullptr;
    const UserType* ut = data->userTypes[c];
    return ut != nullptr && ut->root == nullptr ? ut : nullptr;
}

// Direction is ignored for irreversible and Dollo characters: stateDiff gives them |s - t| both
// ways.
bool orderedCoded(const DataInfo* data, int c) {
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    return type == kCharOrdered || type == kCharIrreversible || type == kCharDollo;
}

// The mask must not be 0, for which the builtin's result is undefined; the same holds for highest.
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
    // Any state is folded into 0 so that absoluteDist needs one test to leave the character out.
    return m == kAnyState ? 0 : m;
}

// The least cost of a tree joining the matrix states of mask: through the
// scoring's local states (which may add states where they make it cheaper)
// when all of them are local, else a spanning tree over the matrix.
double joinCost(const DataInfo* data, int c, const UserType* ut, uint64_t mask) {
    if ((mask & (mask - 1)) == 0) return 0;
    const ParsData* pd = data->parsData;
    const int32_t ex = pd != nullptr && pd->exemplar != nullptr ? pd->exemplar[c] : -1;
    // The tables are kept under the exemplar and exist only after packing, where an offset of -1
    // marks a character without one.
    if (ex >= 0 && pd->stm.localMask != nullptr && pd->stm.nLocal != nullptr && pd->stm.costs != nullptr &&
        pd->stm.offset != nullptr && pd->stm.offset[ex] >= 0 && (mask & ~pd->stm.localMask[ex]) == 0) {
        uint64_t local = 0;
        int k = 0;
        // Renumbers matrix states by their rank in localMask: with local states {1, 2, 4}, the
        // mask {1, 4} becomes local {0, 2}.
        for (uint64_t l = pd->stm.localMask[ex]; l != 0; l &= l - 1, k++)
            if (mask & (l & (~l + 1))) local |= uint64_t(1) << k;
        return stmMinCost(data, uint32_t(ex), local);
    }
    // Grows the tree from the lowest state by the cheapest link to a state still outside. Links
    // are priced from inside to outside only, which is enough because polyTipCost comes here only
    // with symmetric matrices.
    uint64_t in = mask & (~mask + 1), out = mask & ~in;
    double total = 0;
    while (out != 0) {
        double best = HUGE_VAL;
        int next = -1;
        for (uint64_t u = in; u != 0; u &= u - 1)
            for (uint64_t v = out; v != 0; v &= v - 1) {
                const double w = stmCost(ut, lowest(u), lowest(v));
                if (w < best) {
                    best = w;
                    next = lowest(v);
                }
            }
        if (next < 0) return HUGE_VAL;
        total += best;
        in |= uint64_t(1) << next;
        out &= ~(uint64_t(1) << next);
    }
    return total;
}

} // namespace

float polyTipCost(const DataInfo* data, int c, int i, uint64_t set) {
    const UserType* ut = matrixOf(data, c);
    if (ut == nullptr || set == 0 || set == kAnyState) return 0;
    const uint64_t bit = uint64_t(1) << i;
    auto cost = [&](int s, int t) { return stmCost(ut, s, t); };
    double result;
    if (__builtin_popcountll(set) == 2 && (set & bit)) {
        result = cost(i, lowest(set & ~bit));
    } else if (!ut->asymmetric) {
        result = joinCost(data, c, ut, set | bit);
    } else if (__builtin_popcountll(set) == 2) {
        // State i is outside the set here, since the first branch took the other case. Both states
        // are reached from i, or one through the other: with i to d 1, i to f 4, d to f 2 and f to
        // d 5 the candidates are 5, 3 and 9, giving 3.
        const int d = lowest(set), f = highest(set);
        result = std::min({cost(i, d) + cost(i, f), cost(i, d) + cost(d, f), cost(i, f) + cost(f, d)});
    } else {
        result = HUGE_VAL;
        // State i is left out because a free change to itself would hide the step still needed to
        // another state.
        for (uint64_t m = set & ~bit; m != 0; m &= m - 1)
            result = std::min(result, cost(i, lowest(m)));
    }
    return result >= HUGE_VAL ? 1e37f : float(result);
}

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
    // Snaps the cost to a multiple of epsilon: 1.2345 with epsilon 0.01 gives 1.23.
    if (ut->realValued && ut->epsilon > 0) return float(std::round(cost / ut->epsilon) * ut->epsilon);
    return float(cost);
}

float stateDiff(const DataInfo* data, int s, int t, int c) {
    if (s == t) return 0;
    if (!currentTraits().characterTypesApply) return 1;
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
    const bool typed = currentTraits().characterTypesApply;
    if (a == 0 || b == 0) {
        *cost = 0;
        return a != 0 ? lowest(a) : 0;
    }
    if (typed && orderedCoded(data, c) && termPoly(data, node, c, a) != 0 && highest(b) >= lowest(a) &&
        highest(b) < 63) {
        // A polymorphic tip reaches up to b's highest state.
        const int lo = lowest(a), hi = highest(b);
        // Fills the range from a's lowest to b's highest state and drops a's states above it: a =
        // {1, 5} with b = {3} becomes {1, 2, 3}. The range holds b's highest state, so the next
        // test succeeds at cost 0.
        a = (hi >= 63 ? ~uint64_t(0) : (uint64_t(2) << hi) - 1) & ~((uint64_t(1) << lo) - 1);
    }
    if (a & b) {
        *cost = 0;
        return lowest(a & b);
    }
    if (typed && matrixOf(data, c) != nullptr) {
        if (termPoly(data, node, c, a) != 0) {
            // A polymorphic tip: each state s it may branch from is rated by
            // the change into s plus the cost inside the tip given s; a
            // state outside the tip's set wins only when strictly better.
            const UserType* ut = matrixOf(data, c);
            const uint64_t all = ut->nstates >= 64 ? kAnyState : (uint64_t(1) << ut->nstates) - 1;
            double bestRating = HUGE_VAL;
            float bestCost = 0;
            int result = lowest(a);
            // The tip's own states come first, so with the strict comparison below they win ties.
            for (const uint64_t pool : {a, all & ~a}) {
                for (uint64_t x = pool; x != 0; x &= x - 1) {
                    const float inside = polyTipCost(data, c, lowest(x), a);
                    for (uint64_t y = b; y != 0; y &= y - 1) {
                        const float d = stateDiff(data, lowest(y), lowest(x), c);
                        // An impossible pair still rates below HUGE_VAL, so a state is chosen even
                        // when nothing is reachable.
                        const double rating = d >= 1e37f || inside >= 1e37f ? 1e37 : double(d) + inside;
                        if (rating < bestRating) {
                            bestRating = rating;
                            // A change of 1 plus 2 inside rates 3 and beats a change of 4 plus 0
                            // inside, yet the reported cost is 1.
                            bestCost = d;
                            result = lowest(x);
                        }
                    }
                }
            }
            *cost = bestCost;
            return result;
        }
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
    // The sets are disjoint here, so comparing them as integers tells which has the higher top
    // state. For an ordered character a = {0, 1} and b = {3} give state 1 at cost 2.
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
        // findClosestState prices the change from its second set into its first, so this argument
        // order gives taxonA to taxonB.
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
        // With weights 1, 2 and 1, a total of 6 and the second character missing in one taxon, the
        // sum is 2 and the result 3.
        sum += data->weights[c].wt;
    }
    return sum == 0 ? 0 : total / sum;
}
