// Character-state reconstruction: one character at a time over a flat
// preorder of the tree.  Unordered characters are one unit whose sets are
// state masks; an ordered character is one unit per additive column (the
// state lies above the lowest observed state plus j), whose sets are {0},
// {1} or {0, 1}, so the same rules serve both.  Step-matrix and
// irreversible characters are reconstructed over cost vectors, Dollo
// characters column by column with their single gain.
#include "src/common/parsimony/pars_reconstruct.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/pars_states.h"
#include "src/common/parsimony/pars_stepmatrix.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/data/criterion.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"

namespace {

// The tree as flat arrays: preorder, children in CSR form, the tips.
struct Topo {
    uint32_t n = 0;     // records
    uint32_t nTips = 0; // records 1..nTips are tips with cells
    int32_t root = -1;
    std::vector<int32_t> parent, order, first, kids;
    int32_t nKids(int32_t v) const { return first[size_t(v) + 1] - first[size_t(v)]; }
    const int32_t* kidsOf(int32_t v) const { return kids.data() + first[size_t(v)]; }
    bool hasCell(int32_t v) const { return v >= 1 && uint32_t(v) <= nTips; }
};

int buildTopo(const int32_t* parent, uint32_t n, uint32_t nTips, Topo* t) {
    t->n = n;
    t->nTips = nTips;
    t->parent.assign(parent, parent + n);
    t->first.assign(size_t(n) + 1, 0);
    t->kids.assign(n, 0);
    t->order.clear();
    t->root = -1;
    for (uint32_t i = 0; i < n; i++) {
        if (parent[i] >= 0 && uint32_t(parent[i]) < n)
            t->first[size_t(parent[i]) + 1]++;
        else if (parent[i] == -1 && t->root < 0)
            t->root = int32_t(i);
    }
    if (t->root < 0) return 1;
    for (uint32_t i = 0; i < n; i++)
        t->first[i + 1] += t->first[i];
    std::vector<int32_t> fill(t->first.begin(), t->first.end() - 1);
    for (uint32_t i = 0; i < n; i++)
        if (parent[i] >= 0 && uint32_t(parent[i]) < n)
            t->kids[size_t(fill[size_t(parent[i])]++)] = int32_t(i);
    // Preorder: each node before its children, children in record order.
    std::vector<int32_t> stack{t->root};
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        t->order.push_back(v);
        for (int32_t k = t->nKids(v) - 1; k >= 0; k--)
            stack.push_back(t->kidsOf(v)[k]);
    }
    return 0;
}

inline uint64_t lowBit(uint64_t m) {
    return m & (~m + 1);
}

// The states held by most of the sets (every set non-empty); *cost the
// number of sets lacking them.
uint64_t combineSets(const uint64_t* sets, uint32_t k, uint32_t* cost) {
    uint64_t all = sets[0], common = sets[0];
    for (uint32_t i = 1; i < k; i++) {
        all |= sets[i];
        common &= sets[i];
    }
    if (common != 0) {
        *cost = 0;
        return common;
    }
    uint32_t best = 0;
    uint64_t result = 0;
    for (uint64_t m = all; m != 0; m &= m - 1) {
        const uint64_t bit = lowBit(m);
        uint32_t count = 0;
        for (uint32_t i = 0; i < k; i++)
            if (sets[i] & bit) count++;
        if (count > best) {
            best = count;
            result = bit;
        } else if (count == best) {
            result |= bit;
        }
    }
    *cost = k - best;
    return result;
}

// Work arrays of one unit.
struct Unit {
    std::vector<uint64_t> own; // observed set of a record with a cell, 0 otherwise
    std::vector<uint64_t> U, D, M, S;
    std::vector<uint8_t> chg, minChg, maxChg; // per node: the branch above it changes
    std::vector<uint64_t> buf;
};

void resizeUnit(Unit& u, uint32_t n) {
    for (auto* v : {&u.own, &u.U, &u.D, &u.M, &u.S})
        v->assign(n, 0);
    for (auto* v : {&u.chg, &u.minChg, &u.maxChg})
        v->assign(n, 0);
    u.buf.resize(size_t(n) + 2);
}

// Preliminary, from-above and most-parsimonious sets.
void unitSets(const Topo& t, Unit& u) {
    for (auto it = t.order.rbegin(); it != t.order.rend(); ++it) {
        const int32_t v = *it;
        const int32_t k = t.nKids(v);
        if (k == 0) {
            u.U[size_t(v)] = u.own[size_t(v)];
            continue;
        }
        uint32_t m = 0, cost = 0;
        for (int32_t i = 0; i < k; i++)
            u.buf[m++] = u.U[size_t(t.kidsOf(v)[i])];
        if (u.own[size_t(v)] != 0) u.buf[m++] = u.own[size_t(v)];
        u.U[size_t(v)] = combineSets(u.buf.data(), m, &cost);
    }
    for (const int32_t v : t.order) {
        const int32_t k = t.nKids(v);
        const bool above = v != t.root;
        if (k == 0) {
            u.M[size_t(v)] = u.own[size_t(v)];
        } else {
            uint32_t m = 0, cost = 0;
            for (int32_t i = 0; i < k; i++)
                u.buf[m++] = u.U[size_t(t.kidsOf(v)[i])];
            if (u.own[size_t(v)] != 0) u.buf[m++] = u.own[size_t(v)];
            if (above) u.buf[m++] = u.D[size_t(v)];
            u.M[size_t(v)] = combineSets(u.buf.data(), m, &cost);
        }
        for (int32_t i = 0; i < k; i++) {
            const int32_t c = t.kidsOf(v)[i];
            uint32_t m = 0, cost = 0;
            for (int32_t j = 0; j < k; j++)
                if (j != i) u.buf[m++] = u.U[size_t(t.kidsOf(v)[j])];
            if (u.own[size_t(v)] != 0) u.buf[m++] = u.own[size_t(v)];
            if (above) u.buf[m++] = u.D[size_t(v)];
            u.D[size_t(c)] = m == 0 ? ~uint64_t(0) : combineSets(u.buf.data(), m, &cost);
        }
    }
}

// The final set of a node as the two-child-root and MINF rules read it: the
// preliminary set at a tip, the most-parsimonious set elsewhere.
inline uint64_t finalOrTip(const Topo& t, const Unit& u, int32_t v) {
    return t.nKids(v) == 0 ? u.U[size_t(v)] : u.M[size_t(v)];
}

// The states along the tree below a root fixed at state x, each node taking
// its ancestor's state where its final set allows and else the lowest state
// of that set; the total of pair counts over the branches that change.
double minfTotal(const Topo& t, const Unit& u, uint64_t x, const std::vector<double>& pairs,
                 std::vector<uint64_t>& scratch) {
    double total = 0;
    scratch[size_t(t.root)] = x;
    for (size_t i = 1; i < t.order.size(); i++) {
        const int32_t v = t.order[i];
        const uint64_t a = scratch[size_t(t.parent[size_t(v)])];
        const uint64_t set = finalOrTip(t, u, v);
        uint64_t s = set & a;
        if (s == 0) {
            total += pairs[size_t(v)];
            s = set;
        }
        scratch[size_t(v)] = lowBit(s);
    }
    return total;
}

// Chooses the states of every node and marks the changing branches.
// recombine: under DELTRAN and MINF an internal node's set is the
// combination of its ancestor's state with its children's sets (unordered
// characters); otherwise its most-parsimonious set (ordered columns).
void unitStates(const Topo& t, Unit& u, int opt, bool recombine, const std::vector<double>* pairs) {
    const int32_t r = t.root;
    const int32_t k = t.nKids(r);
    if (u.own[size_t(r)] != 0) {
        u.S[size_t(r)] = u.own[size_t(r)];
    } else {
        uint64_t cand = u.M[size_t(r)];
        if (k == 2) {
            if (opt == kOptAccTran) {
                cand = u.U[size_t(r)];
            } else if (opt == kOptDelTran) {
                const uint64_t both = finalOrTip(t, u, t.kidsOf(r)[0]) & finalOrTip(t, u, t.kidsOf(r)[1]);
                cand = both != 0 ? both : u.U[size_t(r)];
            }
        }
        if (opt == kOptMinF && pairs != nullptr) {
            cand = u.U[size_t(r)];
            uint64_t best = lowBit(cand);
            if ((cand & (cand - 1)) != 0) {
                double bestTotal = HUGE_VAL;
                for (uint64_t m = cand; m != 0; m &= m - 1) {
                    const double total = minfTotal(t, u, lowBit(m), *pairs, u.buf);
                    if (total < bestTotal) {
                        bestTotal = total;
                        best = lowBit(m);
                    }
                }
            }
            cand = best;
        }
        u.S[size_t(r)] = lowBit(cand);
    }
    for (size_t i = 1; i < t.order.size(); i++) {
        const int32_t v = t.order[i];
        const int32_t p = t.parent[size_t(v)];
        const uint64_t a = u.S[size_t(p)];
        const int32_t nk = t.nKids(v);
        uint64_t set;
        if (nk == 0) {
            set = u.own[size_t(v)];
        } else if (opt == kOptAccTran) {
            set = u.U[size_t(v)];
        } else if (recombine) {
            uint32_t m = 0, cost = 0;
            for (int32_t j = 0; j < nk; j++)
                u.buf[m++] = u.U[size_t(t.kidsOf(v)[j])];
            if (u.own[size_t(v)] != 0) u.buf[m++] = u.own[size_t(v)];
            u.buf[m++] = a;
            set = combineSets(u.buf.data(), m, &cost);
        } else {
            set = u.M[size_t(v)];
        }
        uint64_t x = set & a;
        u.chg[size_t(v)] = x == 0;
        if (x == 0) x = set;
        u.S[size_t(v)] = nk == 0 ? u.own[size_t(v)] : lowBit(x);
        // Least and greatest changes over all most-parsimonious
        // reconstructions.
        const uint64_t mine = finalOrTip(t, u, v);
        const uint64_t theirs = p == r ? u.D[size_t(v)] : u.M[size_t(p)];
        u.minChg[size_t(v)] = (mine & theirs) == 0;
        u.maxChg[size_t(v)] = (u.U[size_t(v)] & u.D[size_t(v)]) == 0;
    }
}

// ---------------------------------------------------------------------------
// Characters over cost vectors (step matrices, irreversible characters)

struct CostChar {
    uint32_t nS = 0;
    std::vector<double> cost; // nS x nS, row = from
    uint64_t rootAllowed = ~uint64_t(0);
    uint64_t localMask = 0; // the matrix states of the local states 0..nS-1; 0 when they are the same
    bool symmetric = true;
};

// polyTip (nodes x nS, or empty): for a polymorphic tip, the cost of the
// tip given each state at the node its states hang from (normalised to a
// least value of 0 under a symmetric matrix; the least value is the length
// inside the tip); NaN in the first entry of every other node.
void sankoff(const Topo& t, const CostChar& cc, const std::vector<uint64_t>& own,
             const std::vector<double>& polyTip, int opt, std::vector<uint64_t>& state,
             std::vector<uint64_t>& mprSet, std::vector<double>& changeCost) {
    const uint32_t s = cc.nS;
    const size_t n = t.n;
    std::vector<double> C(n * s, 0.0), E(n * s, 0.0), Up(n * s, 0.0);
    auto cst = [&](uint32_t from, uint32_t to) { return cc.cost[size_t(from) * s + to]; };
    auto isPoly = [&](int32_t v) { return !polyTip.empty() && !std::isnan(polyTip[size_t(v) * s]); };
    for (auto it = t.order.rbegin(); it != t.order.rend(); ++it) {
        const int32_t v = *it;
        double* cv = &C[size_t(v) * s];
        const bool poly = isPoly(v);
        for (uint32_t x = 0; x < s; x++)
            cv[x] = poly                                                 ? polyTip[size_t(v) * s + x]
                    : own[size_t(v)] == 0 || ((own[size_t(v)] >> x) & 1) ? 0.0
                                                                         : HUGE_VAL;
        for (int32_t j = 0; j < t.nKids(v); j++) {
            const double* ek = &E[size_t(t.kidsOf(v)[j]) * s];
            for (uint32_t x = 0; x < s; x++)
                cv[x] += ek[x];
        }
        double* ev = &E[size_t(v) * s];
        if (poly && t.nKids(v) == 0) {
            // The tip's costs already count the way into its states.
            std::copy(cv, cv + s, ev);
            continue;
        }
        for (uint32_t x = 0; x < s; x++) {
            double best = HUGE_VAL;
            for (uint32_t y = 0; y < s; y++)
                best = std::min(best, cst(x, y) + cv[y]);
            ev[x] = best;
        }
    }
    // Up[v][x]: the least cost of everything outside v's subtree, with the
    // edge above v, given state x at v.
    const int32_t r = t.root;
    for (uint32_t x = 0; x < s; x++)
        Up[size_t(r) * s + x] = (cc.rootAllowed >> x) & 1 ? 0.0 : HUGE_VAL;
    for (const int32_t v : t.order) {
        const double* cv = &C[size_t(v) * s];
        const double* uv = &Up[size_t(v) * s];
        for (int32_t j = 0; j < t.nKids(v); j++) {
            const int32_t c = t.kidsOf(v)[j];
            const double* ec = &E[size_t(c) * s];
            double* uc = &Up[size_t(c) * s];
            for (uint32_t y = 0; y < s; y++) {
                double best = HUGE_VAL;
                for (uint32_t x = 0; x < s; x++)
                    best = std::min(best, uv[x] + cv[x] - ec[x] + cst(x, y));
                uc[y] = best;
            }
        }
    }
    for (const int32_t v : t.order) {
        const double* cv = &C[size_t(v) * s];
        const double* uv = &Up[size_t(v) * s];
        double best = HUGE_VAL;
        for (uint32_t x = 0; x < s; x++)
            best = std::min(best, cv[x] + uv[x]);
        uint64_t set = 0;
        for (uint32_t x = 0; x < s; x++)
            if (cv[x] + uv[x] <= best + 1e-9 * std::max(1.0, std::fabs(best))) set |= uint64_t(1) << x;
        mprSet[size_t(v)] = t.nKids(v) == 0 && own[size_t(v)] != 0 ? own[size_t(v)] : set;
    }
    // Choices: the root's cheapest allowed state, then each node the state
    // cheapest below its ancestor's; on ties DELTRAN takes the smaller
    // change, ACCTRAN the larger, MINF the first state.
    {
        const double* cr = &C[size_t(r) * s];
        double best = HUGE_VAL;
        uint32_t bx = 0;
        for (uint32_t x = 0; x < s; x++)
            if (((cc.rootAllowed >> x) & 1) && cr[x] < best) {
                best = cr[x];
                bx = x;
            }
        state[size_t(r)] = own[size_t(r)] != 0 && t.nKids(r) == 0 ? own[size_t(r)] : uint64_t(1) << bx;
        changeCost[size_t(r)] = 0;
    }
    for (size_t i = 1; i < t.order.size(); i++) {
        const int32_t v = t.order[i];
        const uint32_t a = uint32_t(__builtin_ctzll(state[size_t(t.parent[size_t(v)])]));
        const double* cv = &C[size_t(v) * s];
        if (isPoly(v) && t.nKids(v) == 0) {
            // The change into the tip's states, inside it (beyond its own
            // length) included.
            changeCost[size_t(v)] = E[size_t(v) * s + a];
            state[size_t(v)] = own[size_t(v)];
            continue;
        }
        double best = HUGE_VAL;
        uint32_t bx = a;
        for (uint32_t y = 0; y < s; y++) {
            const double total = cst(a, y) + cv[y];
            if (total == HUGE_VAL) continue;
            const double tol = 1e-9 * std::max(1.0, std::fabs(best));
            if (best == HUGE_VAL || total < best - tol) {
                best = total;
                bx = y;
            } else if (total <= best + tol && ((opt == kOptDelTran && cst(a, y) < cst(a, bx)) ||
                                               (opt == kOptAccTran && cst(a, y) > cst(a, bx)))) {
                bx = y;
            }
        }
        changeCost[size_t(v)] = cst(a, bx);
        state[size_t(v)] = t.nKids(v) == 0 && own[size_t(v)] != 0 ? own[size_t(v)] : uint64_t(1) << bx;
    }
}

// ---------------------------------------------------------------------------

bool included(const DataInfo* data, uint32_t c) {
    return !(data->charFlags[c] & (kCharExcluded | kCharEliminated));
}

// The cell of the taxon of record v (tips 1..n), own numbering; 0 missing.
uint64_t cellOf(const DataInfo* data, int32_t v, uint32_t c) {
    const int t = v - 1;
    if (isMissingOrGapMiss(data, t, int(c))) return 0;
    const uint64_t m = getXijAsBits(data, t, int(c), nullptr);
    return m == kAnyState ? 0 : m;
}

const char* ownSymbols(const DataInfo* data) {
    return data->workSymbols[0] != 0 ? data->workSymbols : data->symbols;
}

// The pair counts of every branch: n(N - n) for n tips below it out of N on
// the tree; N - 1 for a tip.
std::vector<double> pairCounts(const Topo& t) {
    std::vector<double> below(t.n, 0.0), pairs(t.n, 0.0);
    double total = 0;
    for (const int32_t v : t.order)
        if (t.hasCell(v)) total++;
    for (auto it = t.order.rbegin(); it != t.order.rend(); ++it) {
        const int32_t v = *it;
        double b = t.hasCell(v) && t.nKids(v) == 0 ? 1 : 0;
        for (int32_t j = 0; j < t.nKids(v); j++)
            b += below[size_t(t.kidsOf(v)[j])];
        below[size_t(v)] = b;
        pairs[size_t(v)] = t.nKids(v) == 0 ? total - 1 : b * (total - b);
    }
    return pairs;
}

void reconstructFitch(const DataInfo* data, const ParsData* pd, const Topo& t, uint32_t c, int opt,
                      const std::vector<double>* pairs, Unit& u, ParsRecon* out, double wt) {
    const uint32_t nc = out->nChars;
    const bool ordered = (data->charFlags[c] & kCharPackMark) != 0;
    const bool multiColumn = ordered && (data->charFlags[c] & kCharBasicTypeMask) == kCharOrdered;
    const uint64_t all = pd->stateMap[c];
    const int s0 = pd->lowState[c];
    std::vector<double>& br = out->brlen;
    auto cellSet = [&](int32_t v) {
        const uint64_t m = cellOf(data, v, c) & all;
        return m == 0 ? all : m;
    };
    if (!multiColumn) {
        // One unit: unordered (any number of states) or a binary character
        // coded in the ordered class.
        for (uint32_t v = 0; v < t.n; v++)
            u.own[v] = t.hasCell(int32_t(v)) ? cellSet(int32_t(v)) : 0;
        unitSets(t, u);
        unitStates(t, u, opt, !ordered, pairs);
        for (const int32_t v : t.order) {
            out->state[size_t(v) * nc + c] = t.hasCell(v) ? u.own[size_t(v)] : u.S[size_t(v)];
            out->mpr[size_t(v) * nc + c] = t.hasCell(v) ? u.own[size_t(v)] : u.M[size_t(v)];
            if (v == t.root) continue;
            br[size_t(v)] += wt * u.chg[size_t(v)];
            out->minBrlen[size_t(v)] += wt * u.minChg[size_t(v)];
            out->maxBrlen[size_t(v)] += wt * u.maxChg[size_t(v)];
        }
        return;
    }
    // Ordered: column j holds "the state is above s0 + j"; bit 0 of a
    // column's set stands for no, bit 1 for yes.
    const uint32_t w = pd->nStates[c] > 0 ? uint32_t(pd->nStates[c]) - 1 : 0;
    std::vector<uint32_t> lo(t.n, 0), mlo(t.n, 0), mhi(t.n, 0);
    std::vector<uint32_t> cellLo(t.n, 0), cellHi(t.n, 0);
    for (uint32_t v = 0; v < t.n; v++) {
        if (!t.hasCell(int32_t(v))) continue;
        const uint64_t m = cellSet(int32_t(v));
        cellLo[v] = uint32_t(__builtin_ctzll(m) - s0);
        cellHi[v] = uint32_t(63 - __builtin_clzll(m) - s0);
    }
    for (uint32_t j = 0; j < w; j++) {
        for (uint32_t v = 0; v < t.n; v++)
            u.own[v] = t.hasCell(int32_t(v)) ? (j >= cellLo[v] ? 1u : 0u) | (j < cellHi[v] ? 2u : 0u) : 0;
        unitSets(t, u);
        unitStates(t, u, opt, false, pairs);
        for (const int32_t v : t.order) {
            if (u.S[size_t(v)] & 2) lo[size_t(v)]++;
            if (u.M[size_t(v)] == 2) mlo[size_t(v)]++;
            if (u.M[size_t(v)] & 2) mhi[size_t(v)]++;
            if (v == t.root) continue;
            br[size_t(v)] += wt * u.chg[size_t(v)];
            out->minBrlen[size_t(v)] += wt * u.minChg[size_t(v)];
            out->maxBrlen[size_t(v)] += wt * u.maxChg[size_t(v)];
        }
    }
    auto range = [&](uint32_t a, uint32_t b) {
        uint64_t m = 0;
        for (uint32_t k = a; k <= b && s0 + int(k) < 64; k++)
            m |= uint64_t(1) << (s0 + int(k));
        return m;
    };
    for (const int32_t v : t.order) {
        if (t.hasCell(v) || t.nKids(v) == 0) {
            const uint64_t own = t.hasCell(v) ? cellSet(v) : all;
            out->state[size_t(v) * nc + c] = own;
            out->mpr[size_t(v) * nc + c] = own;
        } else {
            out->state[size_t(v) * nc + c] = range(lo[size_t(v)], lo[size_t(v)]);
            out->mpr[size_t(v) * nc + c] = range(mlo[size_t(v)], mhi[size_t(v)]);
        }
    }
}

// Step-matrix characters (matrix states) and irreversible ones (states from
// the lowest observed one); false when the character cannot be done here.
bool costCharOf(const DataInfo* data, const ParsData* pd, uint32_t c, CostChar* cc, const char** symbols) {
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    if (type == kCharStepMatrix) {
        const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
        if (ut == nullptr || ut->nstates > 64) return false;
        // The states the scoring may assign: its local states.
        const StmClass& stm = pd->stm;
        const bool local = stm.offset != nullptr && stm.offset[c] >= 0 && stm.nLocal[c] > 0;
        cc->localMask = local ? stm.localMask[c] : 0;
        cc->nS = local ? stm.nLocal[c] : ut->nstates;
        cc->symmetric = !ut->asymmetric;
        std::vector<int> matrixState;
        for (uint64_t m = cc->localMask; m != 0; m &= m - 1)
            matrixState.push_back(__builtin_ctzll(m));
        auto index = [&](uint32_t k) { return local ? matrixState[k] : int(k); };
        cc->cost.assign(size_t(cc->nS) * cc->nS, 0.0);
        for (uint32_t i = 0; i < cc->nS; i++)
            for (uint32_t j = 0; j < cc->nS; j++)
                cc->cost[size_t(i) * cc->nS + j] = stmCost(ut, index(i), index(j));
        *symbols = ut->symbols;
        return true;
    }
    if (type == kCharIrreversible) {
        const int s0 = pd->lowState[c];
        cc->nS = std::max<uint32_t>(1, pd->nStates[c]);
        const bool down = (data->charFlags[c] & kCharDown) != 0;
        cc->cost.assign(size_t(cc->nS) * cc->nS, 0.0);
        for (uint32_t i = 0; i < cc->nS; i++)
            for (uint32_t j = 0; j < cc->nS; j++) {
                const bool allowed = down ? j <= i : j >= i;
                cc->cost[size_t(i) * cc->nS + j] = allowed ? std::fabs(double(j) - double(i)) : HUGE_VAL;
            }
        const uint64_t anc = getXijAsBits(data, -1, int(c), nullptr);
        if (anc != kAnyState && !isMissingOrGapMiss(data, -1, int(c)) && anc != 0)
            cc->rootAllowed = anc >> s0;
        *symbols = nullptr;
        return true;
    }
    return false;
}

// Matrix states to local states and back.
uint64_t toLocal(uint64_t m, uint64_t localMask) {
    if (localMask == 0) return m;
    uint64_t out = 0;
    int k = 0;
    for (uint64_t l = localMask; l != 0; l &= l - 1, k++)
        if (m & lowBit(l)) out |= uint64_t(1) << k;
    return out;
}
uint64_t fromLocal(uint64_t m, uint64_t localMask) {
    if (localMask == 0) return m;
    uint64_t out = 0;
    int k = 0;
    for (uint64_t l = localMask; l != 0; l &= l - 1, k++)
        if ((m >> k) & 1) out |= lowBit(l);
    return out;
}

void reconstructCostChar(const DataInfo* data, const ParsData* pd, const Topo& t, uint32_t c, CostChar& cc,
                         const char* symbols, int opt, ParsRecon* out, double wt) {
    const uint32_t nc = out->nChars;
    const uint32_t s = cc.nS;
    const int s0 = symbols == nullptr ? pd->lowState[c] : 0;
    const uint64_t local = s >= 64 ? ~uint64_t(0) : (uint64_t(1) << s) - 1;
    std::vector<uint64_t> own(t.n, 0), state(t.n, 0), mpr(t.n, 0);
    std::vector<double> change(t.n, 0.0), polyTip;
    const bool typed = currentTraits().characterTypesApply;
    for (uint32_t v = 0; v < t.n; v++) {
        if (!t.hasCell(int32_t(v)) || isMissingOrGapMiss(data, int(v) - 1, int(c))) continue;
        const uint64_t m = getXijAsBits(data, int(v) - 1, int(c), symbols);
        if (m == kAnyState) continue;
        own[v] = (symbols == nullptr ? m >> s0 : toLocal(m, cc.localMask)) & local;
        // A polymorphic tip of a step-matrix character: its states hang
        // from one state as the cheapest tree joining them.
        if (symbols == nullptr || !typed || (own[v] & (own[v] - 1)) == 0 ||
            !isPolymorphicMST(data, int(v) - 1, int(c)))
            continue;
        if (polyTip.empty()) polyTip.assign(size_t(t.n) * s, std::nan(""));
        double* e = &polyTip[size_t(v) * s];
        double least = HUGE_VAL;
        for (uint32_t x = 0; x < s; x++) {
            const uint64_t matrixState = fromLocal(uint64_t(1) << x, cc.localMask);
            const float f =
                polyTipCost(data, int(c), __builtin_ctzll(matrixState), fromLocal(own[v], cc.localMask));
            e[x] = f >= 1e37f ? HUGE_VAL : double(f);
            if (!cc.symmetric) {
                // The cheapest single change into the set, as the scoring
                // counts it.
                e[x] = HUGE_VAL;
                for (uint64_t y = own[v]; y != 0; y &= y - 1)
                    if (uint32_t(__builtin_ctzll(y)) != x)
                        e[x] = std::min(e[x], cc.cost[size_t(x) * s + size_t(__builtin_ctzll(y))]);
            }
            least = std::min(least, e[x]);
        }
        if (cc.symmetric && least != HUGE_VAL)
            for (uint32_t x = 0; x < s; x++)
                if (e[x] != HUGE_VAL) e[x] -= least;
    }
    sankoff(t, cc, own, polyTip, opt, state, mpr, change);
    // Back to own numbering.
    auto toOwn = [&](uint64_t m) {
        if (m == 0) return kAnyState;
        if (symbols == nullptr) return m << s0;
        return mapStateBits(data, fromLocal(m, cc.localMask), symbols, ownSymbols(data), nullptr, nullptr);
    };
    for (const int32_t v : t.order) {
        out->state[size_t(v) * nc + c] = toOwn(state[size_t(v)]);
        out->mpr[size_t(v) * nc + c] = toOwn(mpr[size_t(v)]);
        if (v == t.root) continue;
        out->brlen[size_t(v)] += wt * change[size_t(v)];
        // The least change: none when the two sets share a state.
        const uint64_t theirs = mpr[size_t(t.parent[size_t(v)])];
        uint64_t mine = mpr[size_t(v)];
        double least = HUGE_VAL, most = 0;
        if (!polyTip.empty() && !std::isnan(polyTip[size_t(v) * s]) && t.nKids(v) == 0) {
            // A polymorphic tip: its cost given each state above it.
            for (uint64_t a = theirs; a != 0; a &= a - 1) {
                const double x = polyTip[size_t(v) * s + size_t(__builtin_ctzll(a))];
                least = std::min(least, x);
                if (x != HUGE_VAL) most = std::max(most, x);
            }
            mine = 0;
        }
        for (uint64_t a = theirs; a != 0; a &= a - 1)
            for (uint64_t b = mine; b != 0; b &= b - 1) {
                const double x = cc.cost[size_t(__builtin_ctzll(a)) * cc.nS + size_t(__builtin_ctzll(b))];
                least = std::min(least, x);
                if (x != HUGE_VAL) most = std::max(most, x);
            }
        if (least != HUGE_VAL) out->minBrlen[size_t(v)] += wt * least;
        out->maxBrlen[size_t(v)] += wt * most;
    }
}

// ---------------------------------------------------------------------------
// Dollo characters: each binary column ("the state lies above s0 + j", read
// in the variant's order) gains its derived value once, at a node whose
// subtree holds every tip that must have it, and loses it any number of
// times below.  The root carries the derived value from the start only when
// it is the ancestor and the ancestor has it.

struct DolloColumn {
    // Per node: least changes below with the derived value at the node (P),
    // 0 when everything below may be ancestral (A), and the number of tips
    // below that must have the derived value.
    std::vector<double> P, A, delta, best;
    std::vector<int32_t> need, optBelow;
    // Results per node: the chosen value, the values some most-parsimonious
    // reconstruction gives it (bit 0 ancestral, bit 1 derived), and whether
    // the branch above changes in the choice, in every and in some
    // most-parsimonious reconstruction.
    std::vector<uint8_t> value, mpr, chg, minChg, maxChg;
    bool rootGain = false;
};

void resizeDollo(DolloColumn& d, uint32_t n) {
    for (auto* v : {&d.P, &d.A, &d.delta, &d.best})
        v->assign(n, 0.0);
    for (auto* v : {&d.need, &d.optBelow})
        v->assign(n, 0);
    for (auto* v : {&d.value, &d.mpr, &d.chg, &d.minChg, &d.maxChg})
        v->assign(n, 0);
    d.rootGain = false;
}

// own[v]: bit 0 the node may be ancestral, bit 1 derived (3 for a node
// without a cell, or an uncertain or polymorphic one).  ancDerived: the
// root is the ancestor and carries the derived value.
void dolloColumn(const Topo& t, const std::vector<uint8_t>& own, bool ancDerived, int opt, DolloColumn& d) {
    constexpr double kNever = HUGE_VAL;
    const int32_t r = t.root;
    for (auto it = t.order.rbegin(); it != t.order.rend(); ++it) {
        const int32_t v = *it;
        double p = (own[size_t(v)] & 2) ? 0 : kNever, a = (own[size_t(v)] & 1) ? 0 : kNever;
        int32_t need = own[size_t(v)] == 2 ? 1 : 0;
        for (int32_t i = 0; i < t.nKids(v); i++) {
            const size_t k = size_t(t.kidsOf(v)[i]);
            p += std::min(d.P[k], d.A[k] + 1);
            a += d.A[k];
            need += d.need[k];
        }
        d.P[size_t(v)] = p;
        d.A[size_t(v)] = a;
        d.need[size_t(v)] = need;
    }
    const int32_t total = d.need[size_t(r)];
    // The cost of gaining the derived value above g, everything outside g
    // ancestral; kNever where g cannot be the place of the gain.
    auto gainCost = [&](int32_t g) {
        if (ancDerived) return g == r ? d.P[size_t(r)] : kNever;
        if (total == 0 || d.need[size_t(g)] != total) return kNever;
        return 1 + d.P[size_t(g)];
    };
    double optimum = ancDerived ? d.P[size_t(r)] : (total == 0 ? 0.0 : kNever);
    int32_t first = -1, last = -1, nOpt = 0;
    if (ancDerived) {
        first = last = r;
        nOpt = 1;
    } else if (total > 0) {
        for (const int32_t g : t.order)
            optimum = std::min(optimum, gainCost(g));
        for (const int32_t g : t.order)
            if (gainCost(g) == optimum) {
                if (first < 0) first = g;
                last = g;
                nOpt++;
            }
    }
    // The choice: the gain nearest the root under ACCTRAN, the deepest one
    // otherwise (the places of least cost lie on one path from the root);
    // below it a loss on a branch where keeping the value costs as much
    // under ACCTRAN only.
    const int32_t gain = opt == kOptAccTran ? first : last;
    std::fill(d.value.begin(), d.value.end(), 0);
    std::fill(d.chg.begin(), d.chg.end(), 0);
    d.rootGain = false;
    if (gain >= 0) {
        d.value[size_t(gain)] = 1;
        d.rootGain = gain == r && !ancDerived;
    }
    for (size_t i = 1; i < t.order.size(); i++) {
        const int32_t v = t.order[i];
        const size_t p = size_t(t.parent[size_t(v)]);
        if (v != gain && d.value[p]) {
            const double keep = d.P[size_t(v)], lose = d.A[size_t(v)] + 1;
            d.value[size_t(v)] = keep < lose || (keep == lose && opt != kOptAccTran);
        }
        d.chg[size_t(v)] = d.value[size_t(v)] != d.value[p];
    }
    // Most-parsimonious values.  With D the summed extra cost of keeping the
    // derived value down the path from the root (delta), the least length
    // with v derived is min over the gain places g above v of
    // gainCost(g) - D(g), plus D(v).
    for (const int32_t v : t.order) {
        const size_t i = size_t(v);
        const double lose = d.A[i] + 1;
        const double keepExtra = d.P[i] == kNever ? kNever : d.P[i] - std::min(d.P[i], lose);
        const double above = v == r ? 0.0 : d.delta[size_t(t.parent[i])];
        d.delta[i] = v == r ? 0.0 : above + keepExtra;
        const double g = gainCost(v);
        const double here = g == kNever ? kNever : g - d.delta[i];
        const double upper = v == r ? kNever : d.best[size_t(t.parent[i])];
        d.best[i] = std::min(upper, here);
        d.optBelow[i] = (v == r ? 0 : d.optBelow[size_t(t.parent[i])]) + (g == optimum ? 1 : 0);
        const double tol = 1e-9 * std::max(1.0, optimum);
        const bool derived = d.best[i] != kNever && d.best[i] + d.delta[i] <= optimum + tol;
        bool ancestral = (ancDerived ? 0 : nOpt) > d.optBelow[i] || (total == 0 && !ancDerived);
        bool loss = false;
        if (v != r && upper != kNever && d.A[i] != kNever) {
            const double cost = upper + above + (lose - std::min(d.P[i], lose));
            loss = cost <= optimum + tol;
        }
        ancestral = ancestral || loss;
        d.mpr[i] = uint8_t((ancestral ? 1 : 0) | (derived ? 2 : 0)) & own[i];
        if (d.mpr[i] == 0) d.mpr[i] = own[i];
        if (v == r) continue;
        const uint8_t theirs = d.mpr[size_t(t.parent[i])];
        d.minChg[i] = (d.mpr[i] & theirs) == 0;
        d.maxChg[i] = (g == optimum && !ancDerived) || loss || d.minChg[i];
    }
}

void reconstructDollo(const DataInfo* data, const ParsData* pd, const Topo& t, uint32_t c, int opt,
                      DolloColumn& d, ParsRecon* out, double wt) {
    const uint32_t nc = out->nChars;
    const int w = pd->dol.width[c];
    const bool down = pd->dol.down[c] != 0;
    const int s0 = pd->lowState[c];
    // The cell of taxon tx (-1 the ancestor) as an interval of relative
    // states in the variant's order; false when missing.
    auto interval = [&](int tx, int* lo, int* hi) {
        if (isMissingOrGapMiss(data, tx, int(c))) return false;
        const uint64_t m = getXijAsBits(data, tx, int(c), nullptr);
        if (m == kAnyState || m == 0) return false;
        int l = __builtin_ctzll(m) - s0, h = 63 - __builtin_clzll(m) - s0;
        if (down) {
            const int nl = w - h;
            h = w - l;
            l = nl;
        }
        *lo = l;
        *hi = h;
        return true;
    };
    // A tree held at a tip is scored as rooted on that tip's branch: a
    // virtual root V joins a leaf L with the tip's cell and the tip's one
    // child; changes on either half of that branch are the child's.
    const Topo* tp = &t;
    Topo held;
    int32_t leaf = -1, child = -1;
    if (t.hasCell(t.root) && t.nKids(t.root) == 1) {
        std::vector<int32_t> parent(t.parent);
        parent.resize(size_t(t.n) + 2, -2);
        child = t.kidsOf(t.root)[0];
        leaf = int32_t(t.n) + 1;
        parent[size_t(t.root)] = -2;
        parent[size_t(child)] = int32_t(t.n);
        parent[size_t(leaf)] = int32_t(t.n);
        parent[t.n] = -1;
        if (buildTopo(parent.data(), t.n + 2, 0, &held) != 0) return;
        tp = &held;
    }
    const uint32_t n = tp->n;
    std::vector<int> lo(n, 0), hi(n, w);
    std::vector<uint8_t> known(n, 0), own(n, 3);
    for (uint32_t v = 0; v < t.n; v++)
        if (t.hasCell(int32_t(v))) known[v] = interval(int(v) - 1, &lo[v], &hi[v]);
    if (leaf >= 0) {
        known[size_t(leaf)] = known[size_t(t.root)];
        lo[size_t(leaf)] = lo[size_t(t.root)];
        hi[size_t(leaf)] = hi[size_t(t.root)];
    }
    int ancLo = 0, ancHi = 0;
    const bool ancKnown = t.root == 0 && interval(-1, &ancLo, &ancHi);
    std::vector<int> chosen(n, 0), least(n, 0), most(n, 0);
    resizeDollo(d, n);
    for (int j = 0; j < w; j++) {
        for (uint32_t v = 0; v < n; v++)
            own[v] = !known[v] ? 3 : lo[v] > j ? 2 : hi[v] <= j ? 1 : 3;
        dolloColumn(*tp, own, ancKnown && ancLo > j, opt, d);
        if (d.rootGain) out->rootChanges += wt;
        for (const int32_t v : tp->order) {
            const size_t i = size_t(v);
            chosen[i] += d.value[i];
            least[i] += d.mpr[i] == 2;
            most[i] += (d.mpr[i] & 2) != 0;
            if (v == tp->root) continue;
            const size_t edge = v == leaf ? size_t(child) : i;
            out->brlen[edge] += wt * d.chg[i];
            out->minBrlen[edge] += wt * d.minChg[i];
            out->maxBrlen[edge] += wt * d.maxChg[i];
        }
    }
    // Back to states: k derived columns are relative state k (w - k for the
    // down variant).
    auto range = [&](int a, int b) {
        if (down) {
            const int na = w - b;
            b = w - a;
            a = na;
        }
        uint64_t m = 0;
        for (int k = a; k <= b && s0 + k < 64; k++)
            m |= uint64_t(1) << (s0 + k);
        return m;
    };
    for (const int32_t v : t.order) {
        if (t.hasCell(v)) continue;
        const size_t i = size_t(v);
        out->state[i * nc + c] = range(chosen[i], chosen[i]);
        out->mpr[i * nc + c] = range(least[i], most[i]);
    }
}

} // namespace

int reconstructTree(DataInfo* data, const int32_t* parent, uint32_t nNodes, int opt, ParsRecon* out) {
    const ParsData* pd = data->parsData;
    Topo t;
    if (pd == nullptr || pd->exemplar == nullptr) return 1;
    // Records 1..n are the tips of a pool of 2n + 1 records.
    if (buildTopo(parent, nNodes, std::min<uint32_t>(data->nActive, nNodes / 2), &t) != 0) return 1;
    const uint32_t nc = data->nchar;
    out->nNodes = nNodes;
    out->nChars = nc;
    out->root = t.root;
    out->opt = opt;
    out->parent = t.parent;
    out->preorder = t.order;
    out->state.assign(size_t(nNodes) * nc, kAnyState);
    out->mpr.assign(size_t(nNodes) * nc, kAnyState);
    out->brlen.assign(nNodes, 0.0);
    out->minBrlen.assign(nNodes, 0.0);
    out->maxBrlen.assign(nNodes, 0.0);
    std::vector<double> pairs;
    if (opt == kOptMinF) pairs = pairCounts(t);
    out->rootChanges = 0;
    Unit u;
    resizeUnit(u, nNodes);
    DolloColumn dollo;
    std::vector<uint8_t> done(nc, 0);
    for (uint32_t c = 0; c < nc && c < pd->nChars; c++) {
        // Tips always show their cells.
        for (const int32_t v : t.order)
            if (t.hasCell(v)) {
                const uint64_t m = cellOf(data, v, c);
                out->state[size_t(v) * nc + c] = out->mpr[size_t(v) * nc + c] = m == 0 ? kAnyState : m;
            }
        if (!included(data, c)) continue;
        const int32_t ex = pd->exemplar[c];
        if (data->charFlags[c] & kCharConstant) {
            uint64_t seen = 0;
            for (const int32_t v : t.order)
                if (t.hasCell(v)) seen |= cellOf(data, v, c);
            for (const int32_t v : t.order)
                if (t.nKids(v) > 0)
                    out->state[size_t(v) * nc + c] = out->mpr[size_t(v) * nc + c] =
                        seen != 0 ? lowBit(seen) : kAnyState;
            continue;
        }
        if (ex < 0) continue;
        if (uint32_t(ex) != c && done[size_t(ex)]) {
            // Same pattern as its exemplar: same states, its own weight.
            for (const int32_t v : t.order) {
                out->state[size_t(v) * nc + c] = out->state[size_t(v) * nc + size_t(ex)];
                out->mpr[size_t(v) * nc + c] = out->mpr[size_t(v) * nc + size_t(ex)];
            }
            continue;
        }
        const double wt = pd->exemplarWt[ex];
        done[c] = 1;
        if ((data->charFlags[c] & kCharBasicTypeMask) == kCharDollo) {
            reconstructDollo(data, pd, t, c, opt, dollo, out, wt);
            continue;
        }
        if (pd->charSpot[c] != nullptr && pd->charSpot[c]->width > 0) {
            reconstructFitch(data, pd, t, c, opt, opt == kOptMinF ? &pairs : nullptr, u, out, wt);
            continue;
        }
        CostChar cc;
        const char* symbols = nullptr;
        if (costCharOf(data, pd, c, &cc, &symbols))
            reconstructCostChar(data, pd, t, c, cc, symbols, opt, out, wt);
        // Characters without a field stay unreconstructed.
    }
    out->length = 0;
    for (const int32_t v : t.order)
        if (v != t.root) out->length += out->brlen[size_t(v)];
    return 0;
}

uint64_t reconStateSet(const DataInfo* data, const ParsRecon& recon, uint32_t node, uint32_t c, bool mpr) {
    if (node >= recon.nNodes || c >= recon.nChars) return kAnyState;
    const uint64_t m = (mpr ? recon.mpr : recon.state)[size_t(node) * recon.nChars + c];
    if (m == kAnyState) return m;
    return mapStateBits(data, m, ownSymbols(data), symbolsLoc(data, int(c)), nullptr, nullptr);
}

int lundbergLengths(DataInfo* data, const int32_t* parent, uint32_t nNodes, std::vector<double>* len) {
    const ParsData* pd = data->parsData;
    Topo t;
    if (pd == nullptr || pd->exemplar == nullptr) return 1;
    if (buildTopo(parent, nNodes, std::min<uint32_t>(data->nActive, nNodes / 2), &t) != 0) return 1;
    len->assign(nNodes, 0.0);
    Unit u;
    resizeUnit(u, nNodes);
    for (uint32_t c = 0; c < data->nchar && c < pd->nChars; c++) {
        if (!included(data, c) || (data->charFlags[c] & kCharConstant) || pd->exemplar[c] != int32_t(c))
            continue;
        if (pd->charSpot[c] == nullptr || pd->charSpot[c]->width == 0) continue;
        const double wt = pd->exemplarWt[c];
        const uint64_t all = pd->stateMap[c];
        const int s0 = pd->lowState[c];
        const bool multiColumn =
            (data->charFlags[c] & kCharPackMark) && (data->charFlags[c] & kCharBasicTypeMask) == kCharOrdered;
        auto cellSet = [&](int32_t v) {
            const uint64_t m =
                (v < 0 ? (isMissingOrGapMiss(data, -1, int(c)) ? 0 : getXijAsBits(data, -1, int(c), nullptr))
                       : cellOf(data, v, c)) &
                all;
            return m == 0 ? all : m;
        };
        const uint64_t anc = cellSet(-1);
        const uint32_t nUnits = multiColumn ? std::max<uint32_t>(1, pd->nStates[c]) - 1 : 1;
        for (uint32_t j = 0; j < nUnits; j++) {
            auto unitOf = [&](uint64_t m) -> uint64_t {
                if (!multiColumn) return m;
                const uint32_t a = uint32_t(__builtin_ctzll(m) - s0),
                               b = uint32_t(63 - __builtin_clzll(m) - s0);
                return (j >= a ? 1u : 0u) | (j < b ? 2u : 0u);
            };
            for (uint32_t v = 0; v < t.n; v++)
                u.own[v] = t.hasCell(int32_t(v)) ? unitOf(cellSet(int32_t(v))) : 0;
            const uint64_t a = unitOf(anc);
            unitSets(t, u);
            for (size_t i = 1; i < t.order.size(); i++) {
                const int32_t v = t.order[i];
                const uint64_t x = u.U[size_t(v)], y = u.D[size_t(v)];
                const uint64_t set = (x & y) != 0 ? x & y : x | y;
                if ((set & a) == 0) (*len)[size_t(v)] += wt;
            }
        }
    }
    return 0;
}

std::vector<int32_t> preorderOf(const int32_t* parent, uint32_t nNodes) {
    Topo t;
    if (buildTopo(parent, nNodes, 0, &t) != 0) return {};
    return t.order;
}
