/*
 * Works out how few and how many steps each scored character can need, with the weighted sums of
 * both. calcLengthBounds takes the minima from calc1MinSteps, which reduces a character's cells to
 * state masks, and the maxima from the length of a star tree. Characters that share an exemplar
 * copy its minima. The results live in ParsData, where boundsValid and boundsRooted tell a later
 * call whether they still hold, so the data must be packed first.
 */
#include "src/common/parsimony/pars_bounds.h"

#include <algorithm>
#include <vector>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/bit_vector.h"
#include "zek/io/status_line.h"

namespace {

struct Cell {
    uint64_t states;
    bool poly;
};

// The distinct non-missing cells of the taxa in use, each once (a mask
// first seen uncertain and later polymorphic is marked polymorphic).
std::vector<Cell> distinctCells(const DataInfo* data, uint32_t c, bool withAncestor, bool* multi) {
    std::vector<Cell> cells;
    *multi = false;
    for (int t = withAncestor ? -1 : 0; t < int(data->nActive); t++) {
        if (isMissingOrGapMiss(data, t, int(c))) continue;
        const uint64_t m = getXijAsBits(data, t, int(c), nullptr);
        if (m == 0 || m == ~uint64_t(0)) continue;
        const bool many = bitCount(m) > 1;
        if (many) *multi = true;
        const bool poly = many && isPolymorphicMST(data, t, int(c));
        auto it = std::find_if(cells.begin(), cells.end(), [m](const Cell& x) { return x.states == m; });
        if (it == cells.end())
            cells.push_back({m, poly});
        else if (poly)
            it->poly = true;
    }
    return cells;
}

// Every cell shares a state with set.
bool hits(const std::vector<Cell>& cells, uint64_t set) {
    for (const Cell& x : cells)
        if ((x.states & set) == 0) return false;
    return true;
}

// The first set of `want` further states (from `candidates`, in increasing
// order, depth first) that makes every cell share a state with base|set.
uint64_t addToHittingSet(uint64_t base, uint64_t candidates, uint32_t want, const std::vector<Cell>& cells) {
    // Zero doubles as "not found", which is unambiguous because the caller asks for at least one
    // further state.
    if (want == 0) return hits(cells, base) ? base : 0;
    for (uint64_t m = candidates; m != 0; m &= m - 1) {
        const uint64_t bit = m & -m;
        // Only bits above the one just taken are passed down, so each combination is tried once:
        // from candidates 0110 with want 2, 0010 leads on to 0100, but 0100 leads to nothing.
        const uint64_t r = addToHittingSet(base | bit, m & ~bit & ~(bit - 1), want - 1, cells);
        if (r != 0) return r;
    }
    return 0;
}

} // namespace

// Step matrices go through stmMinCost, ordered kinds through their interval ends, the rest through
// a smallest state set. A binary step matrix with kCharPackMark takes the last route and is scaled
// by its cost at the end.
int calc1MinSteps(DataInfo* data, uint32_t c, bool query, float* minOut) {
    ParsData* pd = data->parsData;
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    const bool ordered = type == kCharOrdered || type == kCharIrreversible || type == kCharDollo;
    bool multi = false;
    const std::vector<Cell> cells = distinctCells(data, c, pd->useAncestor != 0, &multi);
    float minimum = 0, range = 0;
    const bool stepMatrix = type == kCharStepMatrix && !(data->charFlags[c] & kCharPackMark);
    if (stepMatrix) {
        if (pd->stm.asym[c]) {
            // Fit measures are withheld for asymmetric matrices.
            data->charFlags[c] &= ~kCharPackMark2;
        } else {
            const UserType* ut = data->userTypes[c];
            uint64_t single = 0, poly = 0;
            std::vector<uint64_t> local;
            for (int t = pd->useAncestor ? -1 : 0; t < int(data->nActive); t++) {
                if (isMissingOrGapMiss(data, t, int(c))) continue;
                const uint64_t m = getXijAsBits(data, t, int(c), ut->symbols);
                if (m == ~uint64_t(0)) continue;
                // l renumbers the data states by their rank in localMask: with localMask 1010, a
                // cell holding state 3 (1000) becomes 10.
                uint64_t l = 0;
                int k = 0;
                for (uint64_t b = pd->stm.localMask[c]; b != 0; b &= b - 1, k++)
                    if (m & (b & -b)) l |= uint64_t(1) << k;
                if (bitCount(l) == 1)
                    single |= l;
                else {
                    local.push_back(l);
                    if (isPolymorphicMST(data, t, int(c))) poly |= l;
                }
            }
            // A cell without exactly one local state must contain a state that some single-state
            // cell already fixes. If one does not, both figures stay 0 and kCharPackMark2 is
            // cleared.
            bool hit = true;
            for (uint64_t l : local)
                if ((l & single) == 0) hit = false;
            if (!hit) {
                data->charFlags[c] &= ~kCharPackMark2;
            } else {
                minimum = float(stmMinCost(data, c, single));
                range = float(stmMinCost(data, c, single | poly));
            }
        }
    } else if (ordered) {
        // Cells act as intervals, and the steps needed are the gap between the highest low end and
        // the lowest high end. Cells {0,1} and {3} give maxLow 3 and minHigh 1, so 2 steps; if
        // {0,1} is polymorphic, the range runs from 0 to 3 and is 3.
        int maxLow = -1, minHigh = 64, polyLow = 64, polyHigh = -1;
        for (const Cell& x : cells) {
            const int lo = __builtin_ctzll(x.states), hi = 63 - __builtin_clzll(x.states);
            if (x.poly) {
                polyLow = std::min(polyLow, lo);
                polyHigh = std::max(polyHigh, hi);
            }
            maxLow = std::max(maxLow, lo);
            minHigh = std::min(minHigh, hi);
        }
        if (!cells.empty()) {
            minimum = float(std::max(0, maxLow - minHigh));
            range = float(std::max(maxLow, polyHigh) - std::min(minHigh, polyLow));
        }
        if (!multi) range = minimum;
    } else {
        uint64_t single = 0, poly = 0;
        for (const Cell& x : cells) {
            if (bitCount(x.states) == 1)
                single |= x.states;
            else if (x.poly)
                poly |= x.states;
        }
        uint64_t chosen = single;
        if (!hits(cells, chosen)) {
            uint64_t all = 0;
            for (const Cell& x : cells)
                all |= x.states;
            const uint64_t candidates = all & ~single;
            uint64_t found = 0;
            // Sizes are tried in rising order, so the first hit is a smallest set. Masks 0001,
            // 0110 and 1100 start from 0001; adding 0010 misses 1100, adding 0100 hits both, so
            // chosen is 0101 and the minimum 1. If 0110 is polymorphic, the union is 0111 and the
            // range 2.
            for (uint32_t k = 1; found == 0 && k <= bitCount(candidates); k++)
                found = addToHittingSet(single, candidates, k, cells);
            chosen = found;
        }
        minimum = chosen != 0 ? float(bitCount(chosen) - 1) : 0;
        const uint64_t u = chosen | poly;
        range = u != 0 ? float(bitCount(u) - 1) : 0;
        if (!multi) range = minimum;
    }
    // calcLengthBounds multiplies by the weight later, so the weight is divided out of charWt
    // here; a zero weight must not reach the division.
    if ((data->charFlags[c] & kCharBasicTypeMask) == kCharStepMatrix &&
        (data->charFlags[c] & kCharPackMark) && data->weights[c].wt != 0) {
        // A binary step matrix scored as an ordered column: its change's cost.
        const float cost = pd->charWt[c] / data->weights[c].wt;
        minimum *= cost;
        range *= cost;
    }
    if (minOut != nullptr) *minOut = minimum;
    if (!query) {
        const float extra = pd->extraLen[c];
        // kNoScore marks an unknown extra length, which is counted as zero.
        pd->minSteps[c] = minimum + (extra != float(kNoScore) ? extra : 0.0f);
        pd->minStepsAlt[c] = range;
    }
    return 0;
}

int calcLengthBounds(DataInfo* data, bool rooted) {
    ParsData* pd = data->parsData;
    if (!currentTraits().parsimonySettingsScore) return 0;
    // Nonreversible characters force the ancestor in; otherwise the standard ancestor keeps it out
    // whatever rooted says.
    const uint8_t anc = nonRevCharsIncluded() ? 1 : usingStdAncestor() ? 0 : rooted ? 1 : 0;
    if (pd->boundsValid && anc == pd->boundsRooted) return 0;
    pushStatusText(false, "Computing min-max lengths...");
    struct PopStatus {
        ~PopStatus() { popStatusText(); }
    } popStatus;
    // Cleared before the work starts, so that an early return leaves the bounds to be computed
    // again.
    pd->boundsValid = 0;
    pd->boundsRooted = anc;
    pd->sumMinSteps = pd->sumMinUninf = pd->sumMinAlt = pd->sumMinAltUninf = 0;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        pd->minSteps[c] = pd->minStepsAlt[c] = 0;
        if (data->charFlags[c] & (kCharExcluded | kCharConstant | kCharEliminated)) continue;
        const int32_t ex = pd->exemplar[c];
        if (ex < 0 || (pd->stm.asym[c] && !pd->stm.irrev[c])) continue;
        // packPrelim finds exemplars among earlier characters, so the values at ex are already
        // filled when a later character copies them.
        if (uint32_t(ex) != c) {
            pd->minSteps[c] = pd->minSteps[ex];
            pd->minStepsAlt[c] = pd->minStepsAlt[ex];
        } else if (calc1MinSteps(data, c, false, nullptr) != 0) {
            return 1;
        }
        const float w = data->weights[c].wt;
        const float chosen = pars.minForFit ? pd->minStepsAlt[c] : pd->minSteps[c];
        pd->sumMinSteps += double(chosen * w);
        pd->sumMinAlt += double(pd->minStepsAlt[c] * w);
        if (data->charFlags[c] & kCharUninformative) {
            pd->sumMinUninf += double(chosen * w);
            pd->sumMinAltUninf += double(pd->minStepsAlt[c] * w);
        }
    }
    // The star tree of the taxa in use (rooted at the ancestor when it
    // takes part): one node joining them all.
    const uint32_t n = pd->nTips;
    // parent holds -2 for nodes outside the tree and -1 for the root. With 4 taxa and the
    // ancestor, nodes 1 to 4 hang from node 5, node 5 from node 0, and 6 to 8 stay -2.
    std::vector<int32_t> parent(pd->nNodes, -2);
    for (uint32_t t = 1; t <= n; t++)
        parent[t] = int32_t(n + 1);
    parent[n + 1] = anc ? 0 : -1;
    if (anc) parent[0] = -1;
    ParsOpList ops{};
    if (opsFromParents(parent.data(), pd->nNodes, &ops) != 0) return 1;
    const double len = calcLengthOfOps(data, ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, true);
    freeParsOpList(&ops);
    pd->starLength = len;
    if (!lengthIsValid(len)) return 1;
    // treeSteps holds the star tree's steps at this point; scoring another tree first would spoil
    // the maxima.
    for (uint32_t c = 0; c < pd->nChars; c++)
        pd->maxSteps[c] = pd->exemplar[c] >= 0 ? pd->treeSteps[c] : 0;
    pd->sumMaxSteps = len;
    pd->boundsValid = 1;
    return 0;
}

int updateLenBounds(DataInfo* data, bool rooted) {
    return calcLengthBounds(data, rooted);
}
