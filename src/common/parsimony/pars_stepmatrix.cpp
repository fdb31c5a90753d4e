/*
 * Scores step-matrix and irreversible characters by dynamic programming over a set of local states
 * per character. The prepare functions settle those states, stmPackFinish then lays out the tables
 * and fills the tips, and stmLength last combines them over a tree. They share ParsData's stm,
 * which holds two vectors per node: own is the cost from the node downwards for each state it may
 * take, above the least cost for each state at the upper end of its branch. Taxon t sits at node t
 * + 1, leaving node 0 for the ancestor.
 */
#include "src/common/parsimony/pars_stepmatrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"

namespace {

// Infinity survives addition and loses to a finite cost in a minimum, so forbidden changes need no
// special handling in the sums.
constexpr double kImpossible = HUGE_VAL;

const UserType* matrixOf(const DataInfo* data, uint32_t c) {
    return data->userTypes != nullptr ? data->userTypes[c] : nullptr;
}

// The local index of each matrix index of mask's bits, in increasing order.
int matrixIndexOfLocal(uint64_t localMask, int k) {
    // Clearing the k lowest set bits exposes the wanted one: local mask {1, 2, 4} with k = 2 gives
    // 4. A k past the last state gives -1.
    uint64_t m = localMask;
    for (int i = 0; i < k; i++)
        m &= m - 1;
    return m == 0 ? -1 : __builtin_ctzll(m);
}

// A cell's states as local states (bit k = local state k); all ones when
// missing.
uint64_t localStates(const DataInfo* data, int t, uint32_t c, uint64_t localMask) {
    if (isMissingOrGapMiss(data, t, int(c))) return ~uint64_t(0);
    // Irreversible characters count local states from lowState: if that is 2, a cell holding state
    // 3 becomes local state 1. All ones stays unshifted, as a shift would stop it from meaning
    // missing.
    if (data->parsData->stm.irrev[c]) {
        const uint64_t m = getXijAsBits(data, t, int(c), nullptr);
        return m == ~uint64_t(0) ? m : m >> data->parsData->lowState[c];
    }
    const UserType* ut = matrixOf(data, c);
    const uint64_t m = getXijAsBits(data, t, int(c), ut->symbols);
    if (m == ~uint64_t(0)) return m;
    uint64_t out = 0;
    int k = 0;
    for (uint64_t l = localMask; l != 0; l &= l - 1, k++)
        if (m & (l & -l)) out |= uint64_t(1) << k;
    return out;
}

// Row k is the state a change starts from and column l the one it ends in.
inline double cost(const StmClass& s, uint32_t c, int k, int l) {
    return s.costs[s.costOffset[c] + uint32_t(k) * s.nLocal[c] + uint32_t(l)];
}

// The potentially assignable state x for observed matrix states r, s, t
// (r the root): joining x to all three costs no more than the cheapest tree
// of r, s and t without it.
bool addStateW(const UserType* ut, int r, int s, int t, int x) {
    const double a = stmCost(ut, r, x), b = stmCost(ut, x, s), d = stmCost(ut, x, t);
    if (a == kImpossible || b == kImpossible || d == kImpossible) return false;
    const double star = a + b + d;
    // These are the three trees rooted at r that do without x. If the observed states are 2 apart
    // and x is 1 from each, the star costs 3 against 4 and x qualifies.
    const double least =
        std::min({stmCost(ut, r, s) + stmCost(ut, s, t), stmCost(ut, r, s) + stmCost(ut, r, t),
                  stmCost(ut, r, t) + stmCost(ut, t, s)});
    // Real costs are narrowed to float first, so differences beyond float precision count as ties.
    if (ut->realValued) return float(star) - float(least) < 1e-10f;
    return star <= least;
}

// Prim's spanning tree over the local states of mask.
double spanningCost(const StmClass& s, uint32_t c, uint64_t mask) {
    if (bitCount(mask) <= 1) return 0;
    uint64_t in = mask & -mask, out = mask & ~in;
    double total = 0;
    while (out != 0) {
        double best = kImpossible;
        int bestV = -1;
        for (uint64_t u = in; u != 0; u &= u - 1)
            for (uint64_t v = out; v != 0; v &= v - 1) {
                const double w = cost(s, c, __builtin_ctzll(u), __builtin_ctzll(v));
                if (w < best) {
                    best = w;
                    bestV = __builtin_ctzll(v);
                }
            }
        if (bestV < 0) return kImpossible;
        total += best;
        in |= uint64_t(1) << bestV;
        out &= ~(uint64_t(1) << bestV);
    }
    return total;
}

// Branch and bound over the states that may be added to set. A set whose own tree exceeds the
// bound is not extended, and each improvement tightens the bound for later sets. At worst the work
// doubles with each candidate.
double searchAdded(const StmClass& s, uint32_t c, uint64_t set, uint64_t candidates, double bound) {
    const double m = spanningCost(s, c, set);
    if (bound < m) return bound;
    double result = std::min(bound, m);
    for (uint64_t k = candidates; k != 0; k &= k - 1) {
        const uint64_t bit = k & -k;
        // Only higher candidates are passed down, so each combination is tried once: from {1, 3}
        // come 1, then 1 with 3, then 3.
        result = searchAdded(s, c, set | bit, k & ~bit & ~(bit - 1), result);
    }
    return result;
}

void fillTip(DataInfo* data, uint32_t node, int t, uint32_t c) {
    ParsData* pd = data->parsData;
    StmClass& s = pd->stm;
    const uint32_t n = s.nLocal[c];
    double* own = s.own + size_t(node) * s.vecLen + size_t(s.offset[c]);
    double* above = s.above + size_t(node) * s.vecLen + size_t(s.offset[c]);
    const uint64_t states = localStates(data, t, c, s.localMask[c]);
    // A cell that is missing or holds no local state costs nothing whatever the state above it.
    if (states == ~uint64_t(0) || (states & ((n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1))) == 0) {
        std::fill(own, own + n, 0.0);
        std::fill(above, above + n, 0.0);
        return;
    }
    // Several states that are not a polymorphism are an uncertainty: such a cell costs the
    // cheapest change into one of them, while a polymorphic tip must account for more than one.
    const bool poly = bitCount(states) > 1 && isPolymorphicMST(data, t, int(c));
    for (uint32_t k = 0; k < n; k++) {
        own[k] = (states >> k) & 1 ? 0.0 : kImpossible;
        double best = kImpossible;
        if (poly && !s.asym[c]) {
            best = stmMinCost(data, c, states | (uint64_t(1) << k));
        } else {
            for (uint64_t m = states; m != 0; m &= m - 1) {
                const int x = __builtin_ctzll(m);
                // The free change from k to itself would hide the step to the tip's other states.
                if (poly && uint32_t(x) == k) continue;
                best = std::min(best, cost(s, c, int(k), x));
            }
        }
        above[k] = best;
    }
    if (!poly) return;
    if (s.asym[c]) {
        // Only a lower bound of the cost inside the tip is known.
        pd->extraLen[c] = float(kNoScore);
        pd->unknownExtra = 1;
        return;
    }
    // The part that is paid whatever the state above moves into extraLen: above = {2, 2, 3}
    // becomes {0, 0, 1} and extraLen grows by 2. stmLength does not add it back.
    double f = kImpossible;
    for (uint32_t k = 0; k < n; k++)
        f = std::min(f, above[k]);
    if (f == kImpossible || f == 0) return;
    for (uint32_t k = 0; k < n; k++)
        if (above[k] != kImpossible) above[k] -= f;
    if (pd->extraLen[c] != float(kNoScore)) pd->extraLen[c] += float(f);
}

} // namespace

void stmPrepareIrrev(DataInfo* data, uint32_t c) {
    ParsData* pd = data->parsData;
    int lo = 64, hi = -1;
    for (int t = -1; t < int(data->nActive); t++) {
        if (isMissingOrGapMiss(data, t, int(c))) continue;
        const uint64_t m = getXijAsBits(data, t, int(c), nullptr);
        // All ones would stretch the range to all 64 states, and 0 has no lowest bit to find.
        if (m == ~uint64_t(0) || m == 0) continue;
        lo = std::min(lo, __builtin_ctzll(m));
        hi = std::max(hi, 63 - __builtin_clzll(m));
    }
    // With nothing observed one state is kept, because stmPackFinish skips characters whose nLocal
    // is 0.
    if (hi < 0) lo = hi = 0;
    pd->lowState[c] = lo;
    // States between the extremes become local even if unobserved: 2 and 5 give four local states
    // and the mask 15. Unlike for step matrices, the mask holds local numbers, and lowState gives
    // the shift back.
    const uint32_t n = uint32_t(hi - lo + 1);
    pd->stm.nLocal[c] = uint8_t(n);
    pd->stm.localMask[c] = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    pd->stm.asym[c] = 1;
    // The value 1 lets states only rise and 2 only fall; stmPackFinish builds the costs from it.
    pd->stm.irrev[c] = (data->charFlags[c] & kCharDown) ? 2 : 1;
    pd->nStates[c] = uint8_t(n);
}

int stmPrepareChar(DataInfo* data, uint32_t c) {
    ParsData* pd = data->parsData;
    const UserType* ut = matrixOf(data, c);
    // Leaves the character's local tables untouched and still reports success.
    if (ut == nullptr || ut->root != nullptr) return 0;
    uint64_t observed = 0;
    for (int t = pd->useAncestor ? -1 : 0; t < int(data->nActive); t++) {
        if (isMissingOrGapMiss(data, t, int(c))) continue;
        const uint64_t m = getXijAsBits(data, t, int(c), ut->symbols);
        if (m != ~uint64_t(0)) observed |= m;
    }
    // Observed states are the base. Setting 1 takes the whole matrix, 2 adds states that could
    // serve as a junction for three observed ones, and other values add nothing.
    uint64_t local = observed;
    const uint32_t nMatrix = ut->nstates > 64 ? 64 : ut->nstates;
    const uint64_t all = nMatrix >= 64 ? ~uint64_t(0) : (uint64_t(1) << nMatrix) - 1;
    if (pars.stepMatrix == 1) {
        local = all;
    } else if (pars.stepMatrix == 2) {
        const uint32_t m = bitCount(observed);
        // Candidates are judged against trios, so three observed states are needed, and none is
        // left to add when the whole matrix was observed.
        if (m >= 3 && m != ut->nstates) {
            std::vector<int> obs;
            for (uint64_t b = observed; b != 0; b &= b - 1)
                obs.push_back(__builtin_ctzll(b));
            for (int x = 0; x < int(ut->nstates); x++) {
                if ((observed >> x) & 1) continue;
                bool add = false;
                for (size_t i = 0; i < obs.size() && !add; i++)
                    for (size_t j = i + 1; j < obs.size() && !add; j++)
                        for (size_t k = j + 1; k < obs.size() && !add; k++) {
                            const int r = obs[i], s = obs[j], t = obs[k];
                            // Under a symmetric matrix the choice of root makes no difference; an
                            // asymmetric one is tried with each of the three as root.
                            add =
                                addStateW(ut, r, s, t, x) ||
                                (ut->asymmetric && (addStateW(ut, s, r, t, x) || addStateW(ut, t, r, s, x)));
                        }
                if (!add) continue;
                if (x >= 64)
                    return errorMsg(
                        438,
                        "Addition of potentially assignable states for stepmatrix character %s causes "
                        "limit of %d states to be exceeded.",
                        makeOutputCharLabel(data, int(c), 0), kMaxStmStates);
                local |= uint64_t(1) << x;
            }
        }
    }
    pd->stm.localMask[c] = local;
    pd->stm.nLocal[c] = uint8_t(bitCount(local));
    pd->stm.asym[c] = ut->asymmetric;
    pd->nStates[c] = pd->stm.nLocal[c];
    if (ut->realValued) {
        pd->realScores = 1;
        pd->extraDecimals = std::max(pd->extraDecimals, ut->decimals);
    }
    return 0;
}

// Frees the tables of an earlier run first, so it can be repeated after the characters are
// prepared anew. The per-character arrays such as nLocal and offset must already exist. Returns 1
// when an allocation fails.
int stmPackFinish(DataInfo* data) {
    ParsData* pd = data->parsData;
    StmClass& s = pd->stm;
    s.chars = static_cast<int32_t*>(deallocArray(s.chars));
    s.costs = static_cast<double*>(deallocArray(s.costs));
    s.own = static_cast<double*>(deallocArray(s.own));
    s.above = static_cast<double*>(deallocArray(s.above));
    s.nChars = 0;
    s.vecLen = 0;
    uint32_t costLen = 0;
    std::vector<int32_t> list;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        s.offset[c] = -1;
        if (pd->exemplar[c] != int32_t(c) || s.nLocal[c] == 0) continue;
        const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
        if (!(type == kCharIrreversible ||
              (type == kCharStepMatrix && !(data->charFlags[c] & kCharPackMark))))
            continue;
        list.push_back(int32_t(c));
        // Characters with 3 and 4 local states get offsets 0 and 3 and cost offsets 0 and 9, for a
        // vector length of 7 and 25 costs.
        s.offset[c] = int32_t(s.vecLen);
        s.costOffset[c] = costLen;
        s.vecLen += s.nLocal[c];
        costLen += uint32_t(s.nLocal[c]) * s.nLocal[c];
    }
    // Needs its own pass, since an exemplar's offset must be final before the characters it stands
    // for copy it.
    for (uint32_t c = 0; c < pd->nChars; c++)
        if (pd->exemplar[c] >= 0 && pd->exemplar[c] != int32_t(c)) s.offset[c] = s.offset[pd->exemplar[c]];
    if (list.empty()) return 0;
    s.chars = allocArrayOf<int32_t>(uint32_t(list.size()));
    s.costs = allocArrayOf<double>(costLen);
    s.own = allocArrayOf<double>(pd->nNodes * s.vecLen);
    s.above = allocArrayOf<double>(pd->nNodes * s.vecLen);
    if (s.chars == nullptr || s.costs == nullptr || s.own == nullptr || s.above == nullptr) return 1;
    // Set only once the arrays exist: while nChars is 0, stmLength returns before touching them.
    s.nChars = int32_t(list.size());
    std::copy(list.begin(), list.end(), s.chars);
    for (int32_t c : list) {
        const int n = s.nLocal[c];
        if (s.irrev[c]) {
            // For three states, row 1 reads impossible, 0, 1 when rising and 1, 0, impossible when
            // falling.
            const bool up = s.irrev[c] == 1;
            for (int k = 0; k < n; k++)
                for (int l = 0; l < n; l++)
                    s.costs[s.costOffset[c] + uint32_t(k * n + l)] =
                        up ? (l >= k ? double(l - k) : kImpossible) : (l <= k ? double(k - l) : kImpossible);
            continue;
        }
        const UserType* ut = matrixOf(data, uint32_t(c));
        for (int k = 0; k < n; k++)
            for (int l = 0; l < n; l++)
                s.costs[s.costOffset[c] + uint32_t(k * n + l)] =
                    stmCost(ut, matrixIndexOfLocal(s.localMask[c], k), matrixIndexOfLocal(s.localMask[c], l));
    }
    // Comes after the cost tables because fillTip reads them, directly and through stmMinCost.
    for (uint32_t node = 0; node <= pd->nTips; node++)
        for (int32_t c : list)
            fillTip(data, node, int(node) - 1, uint32_t(c));
    return 0;
}

// Releases the per-character arrays as well, so they must be allocated again before a character is
// prepared. Zeroing nChars makes stmLength return 0 at once.
void stmFree(StmClass* s) {
    s->chars = static_cast<int32_t*>(deallocArray(s->chars));
    s->offset = static_cast<int32_t*>(deallocArray(s->offset));
    s->nLocal = static_cast<uint8_t*>(deallocArray(s->nLocal));
    s->costs = static_cast<double*>(deallocArray(s->costs));
    s->costOffset = static_cast<uint32_t*>(deallocArray(s->costOffset));
    s->localMask = static_cast<uint64_t*>(deallocArray(s->localMask));
    s->own = static_cast<double*>(deallocArray(s->own));
    s->above = static_cast<double*>(deallocArray(s->above));
    s->asym = static_cast<uint8_t*>(deallocArray(s->asym));
    s->irrev = static_cast<uint8_t*>(deallocArray(s->irrev));
    s->nChars = 0;
    s->vecLen = 0;
}

double stmMinCost(const DataInfo* data, uint32_t c, uint64_t mask) {
    const StmClass& s = data->parsData->stm;
    const uint32_t n = s.nLocal[c];
    const uint64_t all = n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
    mask &= all;
    if (bitCount(mask) <= 1) return 0;
    const double first = spanningCost(s, c, mask);
    if (first == kImpossible) return kImpossible;
    // The tree without added states is the starting bound, so the search can only lower the
    // result.
    return searchAdded(s, c, mask, all & ~mask, first);
}

// The ops must list a node after the ops of its children, because a parent sums their above
// vectors.
double stmLength(DataInfo* data, const ParsOp* ops, uint32_t nOps, const int32_t* children, int32_t connA,
                 int32_t connB, bool perChar) {
    ParsData* pd = data->parsData;
    StmClass& s = pd->stm;
    if (s.nChars == 0) return 0;
    const size_t len = s.vecLen;
    for (uint32_t o = 0; o < nOps; o++) {
        const ParsOp& op = ops[o];
        double* own = s.own + size_t(op.parent) * len;
        double* above = s.above + size_t(op.parent) * len;
        // Inner vectors are overwritten by each call, so the sums have to start from zero.
        std::fill(own, own + len, 0.0);
        for (int32_t k = 0; k < op.nChildren; k++) {
            const double* ch = s.above + size_t(children[op.firstChild + k]) * len;
            for (size_t i = 0; i < len; i++)
                own[i] += ch[i]; // impossible stays impossible
        }
        for (int32_t ci = 0; ci < s.nChars; ci++) {
            const uint32_t c = uint32_t(s.chars[ci]);
            const uint32_t n = s.nLocal[c], off = uint32_t(s.offset[c]);
            for (uint32_t k = 0; k < n; k++) {
                double best = kImpossible;
                for (uint32_t l = 0; l < n; l++)
                    best = std::min(best, cost(s, c, int(k), int(l)) + own[off + l]);
                // State k is at the upper end of the branch, l at the parent node: with unit
                // costs, own = {2, 0} gives above = {1, 0}.
                above[off + k] = best;
            }
        }
    }
    double total = 0;
    for (int32_t ci = 0; ci < s.nChars; ci++) {
        const uint32_t c = uint32_t(s.chars[ci]);
        const uint32_t n = s.nLocal[c], off = uint32_t(s.offset[c]);
        double best = kImpossible;
        // Two parts are joined over one branch. In the symmetric case connA holds state k and
        // connB is reached from k, which is valid only because direction does not matter;
        // otherwise connB acts as the root and connA is reached from it.
        if (connA >= 0) {
            const double* a = s.own + size_t(connA) * len + off;
            const double* aAbove = s.above + size_t(connA) * len + off;
            const double* b = s.above + size_t(connB) * len + off;
            const double* bOwn = s.own + size_t(connB) * len + off;
            for (uint32_t k = 0; k < n; k++) {
                // Asymmetric: the root is the ancestor of connA; its state
                // is one it may hold (own cost 0).
                const double v = s.asym[c] ? (bOwn[k] == 0 ? aAbove[k] : kImpossible) : a[k] + b[k];
                best = std::min(best, v);
            }
        } else if (nOps > 0) {
            // Without a connection the last op's parent is the root. With no ops either, best
            // stays impossible.
            const double* r = s.own + size_t(ops[nOps - 1].parent) * len + off;
            for (uint32_t k = 0; k < n; k++)
                best = std::min(best, r[k]);
        }
        // Steps are stored unweighted and before the return below, so characters after an
        // impossible one keep their previous treeSteps.
        if (perChar) pd->treeSteps[c] = best == kImpossible ? float(kNoScore) : float(best);
        if (best == kImpossible) return kImpossible;
        total += double(pd->exemplarWt[c]) * best;
    }
    return total;
}
