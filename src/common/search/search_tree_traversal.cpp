#include "src/common/search/search_tree_traversal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_status.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/parsimony/state_sets.h"
#include "src/common/parsimony/step_count.h"
#include "src/common/search/collapse.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/search/partition_bounds.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// Progress added by each finished join of levels 0 to 3 (945 in all).
constexpr uint32_t kLevelInc945[4] = {315, 63, 9, 1};

struct Walk {
    DataInfo* data = nullptr;
    ParsData* pd = nullptr;
    TreeBuf* tb = nullptr;
    Tree* tree = nullptr;
    ExactSearchParams prm{};
    // n taxa (tips 1..n); m leaves: n, plus the ancestor as leaf 0 (node 0)
    // in a rooted search; first: the lowest leaf number.
    uint32_t n = 0, m = 0, ids = 0, first = 1;
    bool rooted = false;
    bool fast = false;
    bool perChar = false;
    double eps = 0, base = 0;
    bool integerScores = true;
    // Topology: 3 neighbours per node id (tips 1..n, internal n+1..2n-2),
    // the parent of each node towards the head leaf, and the preorder.
    std::vector<int32_t> nb, par, order, stack;
    std::vector<uint64_t> mask; // per node: leaves known to exceed the bound on the edge above it
    std::vector<uint8_t> placed;
    std::vector<int32_t> addOrder;
    int32_t head = 0;
    // Sets: U(v) slot v (the subtree below v; tips hold their own sets),
    // D(v) slot ids+v (the rest of the tree), E(v) slot 2ids+v (the edge
    // above v), the union slot 3ids.
    __m128i* uno = nullptr;
    __m128i* ord = nullptr;
    ParsPassArrays pa{}, paUno{};
    uint32_t nUno = 0, nOrd = 0;
    std::vector<__m128i> changed, homo;
    std::vector<SetTriple> ops;    // the combinations of one pass over the sets
    std::vector<uint32_t> eSlots;  // the edge-set slots of a level's edges
    std::vector<uint32_t> unoJoin; // unweighted unordered steps of one leaf's joins
    std::vector<double> unoJoinW;  // per edge: the unordered part of its join's cost
    std::vector<uint32_t> batchAt; // the edges of one batch
    size_t unoReady = 0;           // the edges before it have been counted
    bool batchUno = false;         // unordered joins counted in batches (every weight 1)
    PartitionBounds pb;
    bool usePb = false;
    // The topological constraint as characters on the same slots as the
    // sets; conPositive: joins must keep it, else (converse) complete trees
    // must violate it.
    ConSlots* con = nullptr;
    bool conPositive = false;
    __m128i conPresent{}; // convexity: the subsets of the placed tips
    // Per level: the edges, the join costs and bounds, the flags, the masks.
    std::vector<std::vector<int32_t>> lvEdges;
    std::vector<std::vector<double>> lvCost, lvBound;
    std::vector<std::vector<uint8_t>> lvFlag;
    std::vector<std::vector<uint64_t>> lvMasks;
    std::vector<double> hCost, hBound; // join costs and bounds of one candidate leaf
    std::vector<uint8_t> hFlag;
    std::vector<uint8_t> lvCached; // the level's arrays hold its leaf's joins (furthest order)
    // Per level: the leaves placed when the unplaced leaves' bound was last
    // computed there, and that bound.
    std::vector<std::vector<uint8_t>> lvPlaced;
    std::vector<double> lvUnplaced;
    std::vector<int32_t> parentScratch;
    std::vector<int32_t> candidates; // leaves of one choice, in order of evaluation
    std::vector<double> leafCheap;   // per leaf: its cheapest join when last scored (furthest order)
    // Search state.
    double upperBound = kNoScore, bestScore = kNoScore, worstScore = -kNoScore;
    bool boundLowered = false, overflow = false;
    uint32_t nEval = 0;
    uint32_t progress = 0;

    ~Walk() {
        deallocAlignedArray(uno, 1);
        deallocAlignedArray(ord, 1);
        destroyConSlots(con);
    }

    uint32_t dSlot(int32_t v) const { return par[size_t(v)] == head ? uint32_t(head) : ids + uint32_t(v); }
    uint32_t eSlot(int32_t v) const { return 2 * ids + uint32_t(v); }
    uint32_t unionSlot() const { return 3 * ids; }

    bool isTip(int32_t v) const { return uint32_t(v) <= n; }
    int32_t* nbOf(int32_t v) { return nb.data() + 3 * v; }
    bool exceeds(double s, double bound) const { return bound < kNoScore && s > bound + eps; }
};

// Whether some block of a class has weighted step tables (a null lookup
// and table-less blocks count each step as 1).
bool hasStepTables(const StepCountLookup* lookup, uint32_t nBlocks, bool realWeights) {
    if (lookup == nullptr) return false;
    for (uint32_t b = 0; b < nBlocks; b++)
        if (realWeights ? lookup->fltLo != nullptr && lookup->fltLo[b] != nullptr
                        : lookup->intLo != nullptr && lookup->intLo[b] != nullptr)
            return true;
    return false;
}

double combine(Walk& w, uint32_t out, uint32_t a, uint32_t b) {
    const int32_t kids[2] = {int32_t(a), int32_t(b)};
    const ParsOp op{int32_t(out), 2, 0};
    return parsDownPass(w.pa, &op, 1, kids);
}

void spanMasks(Walk& w, uint32_t a, uint32_t b) {
    if (w.nOrd > 0)
        gParsKernels.wagSpan(w.ord + size_t(a) * 2 * w.nOrd, w.ord + size_t(b) * 2 * w.nOrd, w.pa.ordMasks,
                             w.nOrd);
}

// Step masks of the last combination: at least one step where set, two
// where set twice.
void tallyColumns(Walk& w) {
    for (uint32_t b = 0; b < w.nOrd; b++) {
        const __m128i m = w.pa.ordMasks[b];
        w.homo[b] = _mm_or_si128(w.homo[b], _mm_and_si128(w.changed[b], m));
        w.changed[b] = _mm_or_si128(w.changed[b], m);
    }
}

void replaceNb(Walk& w, int32_t v, int32_t from, int32_t to) {
    int32_t* a = w.nbOf(v);
    for (int k = 0; k < 3; k++)
        if (a[k] == from) {
            a[k] = to;
            return;
        }
}

// Preorder of the tree from the head leaf (head excluded) and the parents.
void buildOrder(Walk& w) {
    w.order.clear();
    const int32_t c = w.nbOf(w.head)[0];
    w.par[size_t(c)] = w.head;
    w.stack.clear();
    w.stack.push_back(c);
    while (!w.stack.empty()) {
        const int32_t v = w.stack.back();
        w.stack.pop_back();
        w.order.push_back(v);
        if (w.isTip(v)) continue;
        const int32_t* a = w.nbOf(v);
        for (int k = 2; k >= 0; k--)
            if (a[k] >= 0 && a[k] != w.par[size_t(v)]) {
                w.par[size_t(a[k])] = v;
                w.stack.push_back(a[k]);
            }
    }
}

// The two neighbours of internal node v away from the head.
inline void kidsOf(Walk& w, int32_t v, int32_t k[2]) {
    int nk = 0;
    const int32_t* a = w.nbOf(v);
    for (int j = 0; j < 3; j++)
        if (a[j] != w.par[size_t(v)]) k[nk++] = a[j];
}

// Wagner combination of one slot pair into out over the ordered blocks;
// returns nothing, leaves the step masks in pa.ordMasks.
inline void wagCombine(Walk& w, const SetTriple& t) {
    const __m128i* a = w.ord + size_t(t.a) * 2 * w.nOrd;
    const __m128i* b = w.ord + size_t(t.b) * 2 * w.nOrd;
    __m128i* out = w.ord + size_t(t.out) * 2 * w.nOrd;
    for (uint32_t k = 0; k < w.nOrd; k++) {
        const __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
        const __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
        out[2 * k] = _mm_and_si128(hiMin, loMax);
        out[2 * k + 1] = _mm_or_si128(hiMin, loMax);
        w.pa.ordMasks[k] = _mm_andnot_si128(hiMin, loMax);
    }
}

// Every set of the current tree (buildOrder done); with partition bounds
// also the column tallies.  With count the length is returned (else 0).
// The combinations are listed first (U up the tree, then D down it, then E)
// and run as batches.
double computeSets(Walk& w, bool count) {
    std::vector<SetTriple>& ops = w.ops;
    ops.clear();
    int32_t k[2];
    for (size_t i = w.order.size(); i-- > 0;) {
        const int32_t v = w.order[i];
        if (w.isTip(v)) continue;
        kidsOf(w, v, k);
        ops.push_back({uint32_t(v), uint32_t(k[0]), uint32_t(k[1])});
    }
    const size_t nU = ops.size();
    for (const int32_t v : w.order) {
        if (w.isTip(v)) continue;
        kidsOf(w, v, k);
        ops.push_back({w.ids + uint32_t(k[0]), w.dSlot(v), uint32_t(k[1])});
        ops.push_back({w.ids + uint32_t(k[1]), w.dSlot(v), uint32_t(k[0])});
    }
    for (const int32_t v : w.order)
        ops.push_back({w.eSlot(v), uint32_t(v), w.dSlot(v)});
    if (w.usePb)
        for (uint32_t b = 0; b < w.nOrd; b++)
            w.changed[b] = w.homo[b] = _mm_setzero_si128();
    double steps = 0;
    const int32_t c = w.nbOf(w.head)[0];
    size_t first = 0; // the first combination not made yet
    if (count) {
        for (size_t i = 0; i < nU; i++) {
            steps += combine(w, ops[i].out, ops[i].a, ops[i].b);
            if (w.usePb) tallyColumns(w);
        }
        steps += parsSpan(w.pa, c, w.head);
        if (w.usePb) tallyColumns(w);
        first = nU;
    }
    if (w.nUno > 0)
        gParsKernels.unoSetsOnly(w.uno, w.nUno, ops.data() + first, uint32_t(ops.size() - first),
                                 w.pa.unoClass);
    if (w.nOrd > 0) {
        for (size_t i = first; i < ops.size(); i++) {
            wagCombine(w, ops[i]);
            if (i < nU && w.usePb) tallyColumns(w);
        }
        if (!count && w.usePb) {
            spanMasks(w, uint32_t(c), uint32_t(w.head));
            tallyColumns(w);
        }
    }
    if (w.usePb) setPartitionTree(w.pb, w.changed.data(), w.homo.data());
    return count ? w.base + steps : 0;
}

// The constraint sets of the current tree (buildOrder done), in the slots
// of the state sets: U below each node, D above it, E on the edge above it;
// and, for convexity, the subsets the placed tips show.
void conComputeSets(Walk& w) {
    ConSlots* con = w.con;
    for (size_t i = w.order.size(); i-- > 0;) {
        const int32_t v = w.order[i];
        if (w.isTip(v)) continue;
        int32_t k[2], nk = 0;
        for (int j = 0; j < 3; j++) {
            const int32_t c = w.nbOf(v)[j];
            if (c != w.par[size_t(v)]) k[nk++] = c;
        }
        conSetBin(con, uint32_t(k[0]), uint32_t(k[1]), uint32_t(v));
    }
    for (const int32_t v : w.order) {
        if (w.isTip(v)) continue;
        int32_t k[2], nk = 0;
        for (int j = 0; j < 3; j++) {
            const int32_t x = w.nbOf(v)[j];
            if (x != w.par[size_t(v)]) k[nk++] = x;
        }
        conSetBin(con, w.dSlot(v), uint32_t(k[1]), w.ids + uint32_t(k[0]));
        conSetBin(con, w.dSlot(v), uint32_t(k[0]), w.ids + uint32_t(k[1]));
    }
    for (const int32_t v : w.order)
        conSetBin(con, uint32_t(v), w.dSlot(v), w.eSlot(v));
    if (con->type == kConConvexity) {
        __m128i present = _mm_setzero_si128();
        for (uint32_t t = w.first; t <= w.n; t++) {
            if (!w.placed[t]) continue;
            const __m128i m = conMask(con, t);
            if (!conMaskIsFull(m)) present = _mm_or_si128(present, m);
        }
        w.conPresent = present;
    }
}

// Whether joining leaf x on the edge above v keeps the constraint
// (conComputeSets done).  A partial tree is held to the subsets its own
// tips show: a convex tree stays convex when taxa are removed.
bool conJoinOk(Walk& w, int32_t x, int32_t v) {
    ConSlots* con = w.con;
    const int32_t threshold = con->threshold;
    if (con->type == kConConvexity) {
        const __m128i m = conMask(con, uint32_t(x));
        conSetThresholdFromUnion(con, conMaskIsFull(m) ? w.conPresent : _mm_or_si128(w.conPresent, m));
    }
    const bool ok = conCompat(con, uint32_t(x), w.eSlot(v));
    con->threshold = threshold;
    return ok;
}

// Whether the current (complete) tree satisfies the constraint
// (conComputeSets done).
bool conTreeOk(Walk& w) {
    const int32_t c = w.nbOf(w.head)[0];
    return conCompat(w.con, uint32_t(c), uint32_t(w.head));
}

// The score of the current tree by the full pass (every class, the
// alternative scores).
double fullScore(Walk& w) {
    std::vector<int32_t>& parent = w.parentScratch;
    std::fill(parent.begin(), parent.end(), -2);
    buildOrder(w);
    parent[size_t(w.head)] = -1;
    for (const int32_t v : w.order)
        parent[size_t(v)] = w.par[size_t(v)];
    const double len = lengthOfParents(w.data, parent.data(), uint32_t(parent.size()), w.perChar);
    return w.perChar ? parsScoreFromCounts(w.data, len) : len;
}

void insertLeaf(Walk& w, int32_t x, int32_t v, int32_t p, int32_t node) {
    replaceNb(w, p, v, node);
    replaceNb(w, v, p, node);
    int32_t* a = w.nbOf(node);
    a[0] = p;
    a[1] = v;
    a[2] = x;
    w.nbOf(x)[0] = node;
    w.par[size_t(node)] = p;
    w.par[size_t(v)] = node;
    w.par[size_t(x)] = node;
    w.placed[size_t(x)] = 1;
}

void removeLeaf(Walk& w, int32_t x, int32_t v, int32_t p, int32_t node) {
    replaceNb(w, p, node, v);
    replaceNb(w, v, node, p);
    int32_t* a = w.nbOf(node);
    a[0] = a[1] = a[2] = -1;
    w.nbOf(x)[0] = -1;
    w.par[size_t(v)] = p;
    w.placed[size_t(x)] = 0;
}

void make3(Walk& w, int32_t a, int32_t b, int32_t c) {
    std::fill(w.nb.begin(), w.nb.end(), -1);
    std::fill(w.placed.begin(), w.placed.end(), 0);
    std::fill(w.mask.begin(), w.mask.end(), 0);
    const int32_t node = int32_t(w.n + 1);
    int32_t* x = w.nbOf(node);
    x[0] = a;
    x[1] = b;
    x[2] = c;
    for (int32_t t : {a, b, c}) {
        w.nbOf(t)[0] = node;
        w.placed[size_t(t)] = 1;
    }
    w.head = a;
    buildOrder(w);
}

// The score of the two-leaf tree (a, b) by the full pass: the parsimony
// distance of the two leaves.
double pairScore(Walk& w, int32_t a, int32_t b) {
    std::vector<int32_t>& parent = w.parentScratch;
    std::fill(parent.begin(), parent.end(), -2);
    parent[size_t(a)] = -1;
    parent[size_t(b)] = a;
    const double len = lengthOfParents(w.data, parent.data(), uint32_t(parent.size()), w.perChar);
    return w.perChar ? parsScoreFromCounts(w.data, len) : len;
}

// Length of the three-leaf tree (a, b, c).
double len3(Walk& w, int32_t a, int32_t b, int32_t c) {
    if (w.fast) {
        const uint32_t tmp = w.unionSlot();
        const double s = combine(w, tmp, uint32_t(a), uint32_t(b));
        return s + parsSpan(w.pa, int32_t(tmp), c);
    }
    make3(w, a, b, c);
    return fullScore(w);
}

// The cost of joining x on the edge above v of the current tree, the sets
// computed (fast path).  The column step mask of the join is left in
// pa.ordMasks.
inline double joinCost(Walk& w, int32_t x, int32_t v) {
    return parsSpan(w.pa, x, int32_t(w.eSlot(v)));
}

// The unordered steps of joining x on a level's edges (the sets computed,
// fast path), found as the joins are judged: needUnoJoin makes sure edge i
// has its steps in unoJoinW, counting those of the next few edges not
// masked for x (maskBit; 0: none) in one batch where every weight is 1,
// else weighing the span of each.  startUnoJoins begins a leaf.
constexpr uint32_t kJoinBatch = 8;

inline void startUnoJoins(Walk& w) {
    w.unoReady = 0;
}

void needUnoJoin(Walk& w, int32_t x, const std::vector<int32_t>& edges, size_t i, uint64_t maskBit) {
    if (w.nUno == 0 || i < w.unoReady) return;
    uint32_t c = 0;
    size_t j = i;
    for (; j < edges.size() && c < kJoinBatch; j++) {
        if (maskBit != 0 && (w.mask[size_t(edges[j])] & maskBit)) continue;
        w.eSlots[c] = w.eSlot(edges[j]);
        w.batchAt[c++] = uint32_t(j);
    }
    w.unoReady = j;
    if (w.batchUno) {
        gParsKernels.unoSpanCounts(w.uno + size_t(x) * w.nUno, w.uno, w.nUno, w.eSlots.data(), c,
                                   w.unoJoin.data(), w.pa.unoClass);
        for (uint32_t k = 0; k < c; k++)
            w.unoJoinW[w.batchAt[k]] = double(w.unoJoin[k]);
    } else {
        for (uint32_t k = 0; k < c; k++)
            w.unoJoinW[w.batchAt[k]] = parsSpan(w.paUno, x, int32_t(w.eSlots[k]));
    }
}

// The cost of joining x on the edge above v, edge i of the edges whose
// unordered steps needUnoJoin found.  The column step mask of the join is
// left in pa.ordMasks.
inline double joinCostAt(Walk& w, int32_t x, int32_t v, size_t i) {
    double total = w.nUno > 0 ? w.unoJoinW[i] : 0.0;
    if (w.usePb) {
        total += partitionSteps(w.pb, w.ord + size_t(x) * 2 * w.nOrd, w.ord + size_t(w.eSlot(v)) * 2 * w.nOrd,
                                w.pa.ordMasks);
    } else if (w.nOrd > 0) {
        const __m128i* a = w.ord + size_t(x) * 2 * w.nOrd;
        const __m128i* b = w.ord + size_t(w.eSlot(v)) * 2 * w.nOrd;
        uint32_t bits = 0;
        double weighted = 0;
        for (uint32_t k = 0; k < w.nOrd; k++) {
            const __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
            const __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
            const __m128i m = _mm_andnot_si128(hiMin, loMax);
            w.pa.ordMasks[k] = m;
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())) == 0xFFFF) continue;
            if (w.pa.ordLookup != nullptr)
                weighted += lookupSteps(w.pa.ordLookup, k, m, w.pa.realWeights);
            else
                bits += bitCount(uint64_t(_mm_cvtsi128_si64(m))) +
                        bitCount(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(m, m))));
        }
        total += w.pa.ordLookup != nullptr ? weighted : double(bits);
    }
    return total;
}

// The partition-bound extra of the join whose step mask is in pa.ordMasks
// (the tree's masks given by computeSets).
double joinExtra(Walk& w, double limit) {
    return partitionJoinExtra(w.pb, w.pa.ordMasks, limit);
}

// The score of the current tree with x joined above v (slow path).
double slowJoinScore(Walk& w, int32_t x, int32_t v, uint32_t level) {
    const int32_t p = w.par[size_t(v)], node = int32_t(w.n + 2 + level);
    insertLeaf(w, x, v, p, node);
    const double s = fullScore(w);
    removeLeaf(w, x, v, p, node);
    buildOrder(w);
    return s;
}

// Bound of the leaves not placed yet: for the unordered class, every leaf
// (in taxon order) with a state that none of the leaves before it shows
// costs a step.
double unplacedBound(Walk& w) {
    if (!w.fast || w.nUno == 0) return 0;
    __m128i* u = w.uno + size_t(w.unionSlot()) * w.nUno;
    for (uint32_t b = 0; b < w.nUno; b++)
        u[b] = _mm_setzero_si128();
    for (uint32_t t = w.first; t <= w.n; t++) {
        if (!w.placed[t]) continue;
        const __m128i* s = w.uno + size_t(t) * w.nUno;
        for (uint32_t b = 0; b < w.nUno; b++)
            u[b] = _mm_or_si128(u[b], s[b]);
    }
    double sum = 0;
    for (uint32_t t = 1; t <= w.n; t++) {
        if (w.placed[t]) continue;
        sum += parsSpan(w.paUno, int32_t(t), int32_t(w.unionSlot()));
        const __m128i* s = w.uno + size_t(t) * w.nUno;
        for (uint32_t b = 0; b < w.nUno; b++)
            u[b] = _mm_or_si128(u[b], s[b]);
    }
    return sum;
}

// The bound of joining leaf h above v, edge i of the level, without the
// unplaced leaves: the length of the tree with h joined, and (above the
// last level) the partition extra.  With U (the unplaced leaves' bound,
// added by the caller) the extra stops as soon as the whole bound exceeds;
// its value then only says that the join is cut.
double joinBound(Walk& w, int32_t h, int32_t v, size_t i, double P, uint32_t level, bool last, double* cost,
                 double U = 0) {
    if (!w.fast) {
        const double s = slowJoinScore(w, h, v, level);
        *cost = s - P;
        return s;
    }
    *cost = joinCostAt(w, h, v, i);
    double s = P + *cost;
    if (w.usePb && !last)
        s += joinExtra(w, w.upperBound < kNoScore ? w.upperBound - s + w.eps - U : kNoScore);
    return s;
}

// The leaf to add at this level, or -1 when some unplaced leaf can be joined
// nowhere within the bound (furthest order).  For the furthest order the
// tested-connection masks are updated.
int32_t chooseNextLeaf(Walk& w, uint32_t level, double P) {
    w.lvCached[level] = 0;
    if (w.prm.addSeq != kExactFurthest || !w.prm.bandb) return w.addOrder[level + 3];
    uint32_t remaining = 0;
    int32_t last = -1;
    for (uint32_t t = 1; t <= w.n; t++)
        if (!w.placed[t]) {
            remaining++;
            last = int32_t(t);
        }
    if (remaining == 1) return last;
    int32_t choice = -1;
    double choiceCheap = 0, choiceSlack = 0;
    uint32_t choiceCount = 0;
    std::vector<int32_t>& edges = w.lvEdges[level];
    edges = w.order;
    // The leaves whose cheapest joins were dearest last time come first, so
    // that the others are soon seen to lose: a leaf with a join cheaper than
    // the choice's cheapest cannot be chosen, and its other joins are not
    // scored.  Exact ties go to the lower taxon whatever the order.
    std::vector<int32_t>& cand = w.candidates;
    cand.clear();
    for (uint32_t h = 1; h <= w.n; h++)
        if (!w.placed[h]) cand.push_back(int32_t(h));
    std::sort(cand.begin(), cand.end(), [&](int32_t a, int32_t b) {
        const double ca = w.leafCheap[size_t(a)], cb = w.leafCheap[size_t(b)];
        return ca != cb ? ca > cb : a < b;
    });
    for (const int32_t hc : cand) {
        const uint32_t h = uint32_t(hc);
        const uint64_t bit = h - 1 < 64 ? uint64_t(1) << (h - 1) : 0;
        double cheap = kNoScore, slack = 0;
        uint32_t count = 0;
        bool loses = false;
        startUnoJoins(w);
        for (size_t i = 0; i < edges.size(); i++) {
            const int32_t v = edges[i];
            w.hFlag[i] = 1;
            if (w.prm.useMasks && (w.mask[size_t(v)] & bit)) continue;
            if (w.conPositive && !conJoinOk(w, int32_t(h), v)) continue;
            if (w.fast) needUnoJoin(w, int32_t(h), edges, i, w.prm.useMasks ? bit : 0);
            const double T = joinBound(w, int32_t(h), v, i, P, level, false, &w.hCost[i]);
            w.hBound[i] = T;
            if (w.exceeds(T, w.upperBound)) {
                if (w.prm.useMasks) w.mask[size_t(v)] |= bit;
                continue;
            }
            w.hFlag[i] = 0;
            count++;
            slack += (w.upperBound < kNoScore ? w.upperBound : 0) - T;
            cheap = std::min(cheap, T);
            if (choice >= 0 && T < choiceCheap - w.eps) {
                loses = true;
                break;
            }
        }
        w.leafCheap[h] = cheap;
        if (count == 0) return -1;
        if (loses) continue;
        bool take = choice < 0;
        if (!take) {
            if (cheap > choiceCheap + w.eps)
                take = true;
            else if (cheap >= choiceCheap - w.eps) {
                if (slack < choiceSlack - w.eps)
                    take = true;
                else if (slack <= choiceSlack + w.eps) {
                    if (count < choiceCount)
                        take = true;
                    else if (count == choiceCount && int32_t(h) < choice)
                        take = true;
                }
            }
        }
        if (take) {
            choice = int32_t(h);
            choiceCheap = cheap;
            choiceSlack = slack;
            choiceCount = count;
            // The join bounds of the choice serve the level.
            std::swap(w.hCost, w.lvCost[level]);
            std::swap(w.hBound, w.lvBound[level]);
            std::swap(w.hFlag, w.lvFlag[level]);
        }
    }
    w.lvCached[level] = 1;
    return choice;
}

// The working tree into w.tree: unrooted, hanging from taxon 0, or rooted
// at the ancestor's node (the root record).
void toTree(Walk& w) {
    Tree* tree = w.tree;
    initNodes(tree, w.n);
    TreeNode* nodes = tree->nodes;
    const int32_t start = w.rooted ? 0 : 1;
    std::vector<int32_t> stack{start};
    std::vector<int32_t> parent(w.ids, -1);
    parent[size_t(start)] = -2;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        TreeNode* node = nodes + v;
        TreeNode* lastChild = nullptr;
        const int32_t* a = w.nbOf(v);
        for (int k = 0; k < 3; k++) {
            const int32_t c = a[k];
            if (c < 0 || c == parent[size_t(v)]) continue;
            parent[size_t(c)] = v;
            TreeNode* child = nodes + c;
            child->anc = node;
            child->nextSib = nullptr;
            if (lastChild == nullptr)
                node->firstChild = child;
            else
                lastChild->nextSib = child;
            lastChild = child;
            stack.push_back(c);
        }
    }
    tree->root = nodes + start;
    nodes[start].anc = nullptr;
    if (w.rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    tree->flags |= TREE_BINARY;
    tree->lastRearrNode = nullptr;
    setTraversalSeq(tree);
}

// A complete tree of score S.  0 go on, 1 error, 3 buffer full under keep.
int evaluate(Walk& w, double S) {
    if (countCompleteTree(w.prm, &w.nEval, &w.worstScore, S) != 0) return 1;
    if (w.exceeds(S, w.upperBound)) return 0;
    const bool better = S < w.bestScore - w.eps;
    if (better) w.bestScore = S;
    if (!w.prm.keep) {
        if (!w.prm.mulTrees && w.integerScores) {
            if (better) {
                setNumTreesToZero(w.tb);
                w.upperBound = S - 1;
                w.boundLowered = true;
            } else if (numTreesInBuffer(w.tb) > 0) {
                return 0;
            }
        } else if (better) {
            setNumTreesToZero(w.tb);
            w.upperBound = S;
        }
    }
    if (w.prm.bandb && w.prm.countOnly) return 0;
    toTree(w);
    return storeExactTree(w.tree, w.data, w.prm, &w.overflow);
}

void statusDue(const Walk& w) {
    w.prm.onStatus(w.prm.statusContext,
                   ExactSearchStatus{w.progress, w.nEval, w.upperBound, w.bestScore, w.boundLowered});
}

// One level of the walk.  0 go on, -2 dead end below level 0, 1 error, 2
// stopped, 3 buffer full.
int traverse(Walk& w, uint32_t level, double P) {
    const bool last = w.m == level + 4;
    const bool bandb = w.prm.bandb;
    // Joins are judged before they are made: by their bounds (branch-and-
    // bound), their scores (last level) and the constraint (positive: at
    // every level; converse: complete trees).
    const bool judged = bandb || last || w.conPositive;
    buildOrder(w);
    if (w.con != nullptr && (w.conPositive || last)) conComputeSets(w);
    if (bandb || last) {
        // Branch-and-bound carries the length down (exact after each join);
        // the exhaustive search computes it at the last level.
        const bool count = level == 0 || !bandb;
        if (w.fast) {
            const double len = computeSets(w, count);
            if (count) P = len;
        } else {
            P = fullScore(w);
        }
    }
    const int32_t x = chooseNextLeaf(w, level, P);
    if (x < 0) return level == 0 ? 0 : -2;
    std::vector<int32_t>& edges = w.lvEdges[level];
    edges = w.order;
    const size_t nEdges = edges.size();
    std::vector<double>& cost = w.lvCost[level];
    std::vector<double>& bound = w.lvBound[level];
    std::vector<uint8_t>& flag = w.lvFlag[level];
    double U = 0;
    if (bandb && !last) {
        // The bound depends only on which leaves are placed: with a fixed
        // addition order the same at every visit of a level.
        w.placed[size_t(x)] = 1;
        std::vector<uint8_t>& seen = w.lvPlaced[level];
        if (!seen.empty() && seen == w.placed) {
            U = w.lvUnplaced[level];
        } else {
            U = unplacedBound(w);
            seen = w.placed;
            w.lvUnplaced[level] = U;
        }
        w.placed[size_t(x)] = 0;
    }
    const uint64_t bit = x - 1 < 64 ? uint64_t(1) << (x - 1) : 0;
    bool allFlagged = true;
    if (w.lvCached[level]) {
        for (size_t i = 0; i < nEdges; i++) {
            if (flag[i]) continue;
            bound[i] += U;
            if (w.exceeds(bound[i], w.upperBound))
                flag[i] = 1;
            else
                allFlagged = false;
        }
        if (allFlagged) return level == 0 ? 0 : -2;
    } else if (judged) {
        startUnoJoins(w);
        for (size_t i = 0; i < nEdges; i++) {
            const int32_t v = edges[i];
            flag[i] = 0;
            if (bandb && w.prm.useMasks && (w.mask[size_t(v)] & bit)) {
                flag[i] = 1;
                continue;
            }
            if (w.con != nullptr && (w.conPositive || last) && conJoinOk(w, x, v) != w.conPositive) {
                flag[i] = 1;
                continue;
            }
            if (!bandb && !last) {
                allFlagged = false;
                continue;
            }
            // The extra may stop early once the bound with U exceeds.
            if (w.fast) needUnoJoin(w, x, edges, i, bandb && w.prm.useMasks ? bit : 0);
            bound[i] = joinBound(w, x, v, i, P, level, last, &cost[i], U) + U;
            if (bandb && w.exceeds(bound[i], w.upperBound)) {
                flag[i] = 1;
                continue;
            }
            allFlagged = false;
        }
        if (bandb && allFlagged) return level == 0 ? 0 : -2;
    }
    if (getAbortedStatus() != 0) return 2;
    const int32_t node = int32_t(w.n + 2 + level);
    std::vector<uint64_t>& saved = w.lvMasks[level];
    // Progress counts every join of the first levels, skipped ones too, so
    // that the whole walk makes 945.
    const uint32_t progressBase = w.progress;
    for (size_t i = 0; i < nEdges; i++) {
        const int32_t v = edges[i];
        if (level < 4) w.progress = progressBase + uint32_t(i) * kLevelInc945[level];
        if (judged) {
            if (flag[i]) continue;
            if (bandb && w.exceeds(bound[i], w.upperBound)) continue;
        }
        if (bandb && w.prm.useMasks) saved = w.mask;
        const int32_t p = w.par[size_t(v)];
        insertLeaf(w, x, v, p, node);
        w.mask[size_t(node)] = w.mask[size_t(v)];
        w.mask[size_t(x)] = w.mask[size_t(v)];
        int r;
        // The slow path's bound of a last join is the tree's score itself
        // (no sum that could round a real-valued score).
        if (last)
            r = evaluate(w, w.fast ? P + cost[i] : bound[i]);
        else
            r = traverse(w, level + 1, bandb ? P + cost[i] : 0);
        removeLeaf(w, x, v, p, node);
        if (bandb && w.prm.useMasks) w.mask = saved;
        if (r > 0) return r;
        if (level < 4) w.progress = progressBase + uint32_t(i + 1) * kLevelInc945[level];
        if (w.prm.onStatus != nullptr && searchStatusDue()) statusDue(w);
        if (getAbortedStatus() != 0) return 2;
        // The parents towards the head are this level's again (a join
        // changes only the parent of the edge's node, and the leaf's
        // removal restores it); the preorder is rebuilt by the next level.
    }
    if (level < 4) w.progress = progressBase + uint32_t(nEdges) * kLevelInc945[level];
    return 0;
}

bool allocWalk(Walk& w) {
    w.n = w.pd->nTips;
    w.first = w.rooted ? 0 : 1;
    w.m = w.rooted ? w.n + 1 : w.n;
    w.ids = w.n + w.m - 1;
    w.nb.assign(3 * size_t(w.ids), -1);
    w.par.assign(w.ids, -1);
    w.mask.assign(w.ids, 0);
    w.placed.assign(w.n + 1, 0);
    w.leafCheap.assign(w.n + 1, 0);
    w.candidates.reserve(w.n);
    w.parentScratch.assign(2 * size_t(w.n) + 1, -2);
    const uint32_t levels = w.m - 2;
    w.lvEdges.assign(levels, {});
    w.lvCost.assign(levels, std::vector<double>(2 * size_t(w.n), 0));
    w.lvBound.assign(levels, std::vector<double>(2 * size_t(w.n), 0));
    w.lvFlag.assign(levels, std::vector<uint8_t>(2 * size_t(w.n), 0));
    w.lvMasks.assign(levels, std::vector<uint64_t>(w.ids, 0));
    w.lvCached.assign(levels, 0);
    w.lvPlaced.assign(levels, {});
    w.lvUnplaced.assign(levels, 0);
    w.hCost.assign(2 * size_t(w.n), 0);
    w.hBound.assign(2 * size_t(w.n), 0);
    w.hFlag.assign(2 * size_t(w.n), 0);
    w.unoJoin.assign(2 * size_t(w.n), 0);
    w.unoJoinW.assign(2 * size_t(w.n), 0);
    w.batchAt.assign(kJoinBatch, 0);
    w.eSlots.assign(kJoinBatch, 0);
    w.ops.reserve(6 * size_t(w.n));
    for (auto& e : w.lvEdges)
        e.reserve(2 * size_t(w.n));
    w.order.reserve(2 * size_t(w.n));
    w.stack.reserve(2 * size_t(w.n));
    const ParsPassArrays src = parsPassArrays(w.pd, kRoleU, false);
    w.pa = src;
    w.nUno = src.unoClass.nBlocks;
    w.nOrd = src.ordBlocks;
    const uint32_t slots = 3 * w.ids + 1;
    w.pa.unoStride = w.nUno;
    w.pa.ordStride = 2 * w.nOrd;
    w.pa.unoColSteps = nullptr;
    w.pa.ordColSteps = nullptr;
    if (w.nUno > 0) w.uno = static_cast<__m128i*>(allocAlignedArray(16, w.nUno * slots, 16));
    if (w.nOrd > 0) w.ord = static_cast<__m128i*>(allocAlignedArray(16, 2 * w.nOrd * slots, 16));
    if ((w.nUno > 0 && w.uno == nullptr) || (w.nOrd > 0 && w.ord == nullptr)) return false;
    w.pa.uno = w.uno;
    w.pa.ord = w.ord;
    // Classes where every column weighs 1 are counted by the kernels' own
    // bit counts; the tables would only count the bits again.
    if (!hasStepTables(w.pa.unoLookup, w.nUno, w.pa.realWeights)) w.pa.unoLookup = nullptr;
    if (!hasStepTables(w.pa.ordLookup, w.nOrd, w.pa.realWeights)) w.pa.ordLookup = nullptr;
    w.batchUno = w.pa.unoLookup == nullptr;
    w.paUno = w.pa;
    w.paUno.ordBlocks = 0;
    for (uint32_t t = w.first; t <= w.n; t++) {
        if (w.nUno > 0)
            std::memcpy(w.uno + size_t(t) * w.nUno, src.uno + size_t(t) * src.unoStride, size_t(w.nUno) * 16);
        if (w.nOrd > 0)
            std::memcpy(w.ord + size_t(t) * 2 * w.nOrd, src.ord + size_t(t) * src.ordStride,
                        size_t(w.nOrd) * 32);
    }
    w.changed.assign(w.nOrd, _mm_setzero_si128());
    w.homo = w.changed;
    return true;
}

// Starting tree and addition order: addOrder lists every leaf, the three
// of the starting tree first.
void chooseStart(Walk& w) {
    const int32_t n = int32_t(w.n), f = int32_t(w.first);
    w.addOrder.clear();
    for (int32_t t = f; t <= n; t++)
        w.addOrder.push_back(t);
    const int seq = w.prm.bandb ? w.prm.addSeq : kExactAsIs;
    if (seq == kExactAsIs) {
        make3(w, f, f + 1, f + 2);
        return;
    }
    if (seq == kExactSimple) {
        // Reference leaf: taxon 0, or the ancestor in a rooted search; F the
        // leaf farthest from it; the others keyed by the length of (F, leaf,
        // reference).
        const int32_t ref = f;
        int32_t far = -1;
        double farDist = -kNoScore;
        for (int32_t t = ref + 1; t <= n; t++) {
            const double d = w.fast ? parsSpan(w.pa, ref, t) : pairScore(w, ref, t);
            if (d > farDist) {
                farDist = d;
                far = t;
            }
        }
        std::vector<double> key(size_t(n) + 1, 0);
        int32_t k = -1;
        double kKey = -kNoScore;
        for (int32_t t = ref + 1; t <= n; t++) {
            if (t == far) continue;
            key[size_t(t)] = len3(w, far, t, ref);
            if (key[size_t(t)] > kKey) {
                kKey = key[size_t(t)];
                k = t;
            }
        }
        key[size_t(ref)] = key[size_t(far)] = key[size_t(k)] = kNoScore;
        std::stable_sort(w.addOrder.begin(), w.addOrder.end(),
                         [&](int32_t a, int32_t b) { return key[size_t(a)] > key[size_t(b)]; });
        make3(w, ref, far, k);
        return;
    }
    // The longest three-leaf tree (a later one only when strictly longer);
    // in a rooted search the ancestor is one of the three.
    int32_t best[3] = {f, f + 1, f + 2};
    double bestLen = -kNoScore;
    for (int32_t a = f; a <= (w.rooted ? 0 : n); a++)
        for (int32_t b = a + 1; b <= n; b++)
            for (int32_t c = b + 1; c <= n; c++) {
                const double len = len3(w, a, b, c);
                if (len > bestLen + w.eps) {
                    bestLen = len;
                    best[0] = a;
                    best[1] = b;
                    best[2] = c;
                }
            }
    make3(w, best[0], best[1], best[2]);
    if (seq == kExactFurthest) return;
    // maxMini and kMaxMini: the order in which stepwise addition with the
    // furthest sequence joins the leaves.
    w.addOrder = {best[0], best[1], best[2]};
    for (uint32_t level = 0; level + 3 < w.m; level++) {
        buildOrder(w);
        double P = w.fast ? computeSets(w, true) : fullScore(w);
        int32_t pick = -1, pickEdge = -1;
        double pickCost = -kNoScore;
        const std::vector<int32_t> edges = w.order;
        for (int32_t h = 1; h <= n; h++) {
            if (w.placed[size_t(h)]) continue;
            double cheap = kNoScore;
            int32_t at = -1;
            for (const int32_t v : edges) {
                const double s = w.fast ? P + joinCost(w, h, v) : slowJoinScore(w, h, v, level);
                if (s < cheap - w.eps) {
                    cheap = s;
                    at = v;
                }
            }
            if (cheap > pickCost + w.eps) {
                pickCost = cheap;
                pick = h;
                pickEdge = at;
            }
        }
        insertLeaf(w, pick, pickEdge, w.par[size_t(pickEdge)], int32_t(w.n + 2 + level));
        w.addOrder.push_back(pick);
    }
    make3(w, best[0], best[1], best[2]);
}

// The score of a tree built by stepwise addition in leaf order, each leaf
// joined where it costs least and keeps a positive constraint: an upper
// bound where the heuristic search cannot give one (rooted searches, a
// converse constraint its tree satisfies).  1e37 when no tree results, or
// when the tree satisfies a converse constraint.
double stepwiseBound(Walk& w) {
    const int32_t f = int32_t(w.first);
    make3(w, f, f + 1, f + 2);
    for (uint32_t level = 0; level + 3 < w.m; level++) {
        buildOrder(w);
        const double P = w.fast ? computeSets(w, true) : fullScore(w);
        if (w.con != nullptr) conComputeSets(w);
        const int32_t x = f + 3 + int32_t(level);
        const std::vector<int32_t> edges = w.order;
        double cheap = kNoScore;
        int32_t at = -1;
        for (const int32_t v : edges) {
            if (w.conPositive && !conJoinOk(w, x, v)) continue;
            const double s = w.fast ? P + joinCost(w, x, v) : slowJoinScore(w, x, v, level);
            if (s < cheap - w.eps) {
                cheap = s;
                at = v;
            }
        }
        if (at < 0) return kNoScore;
        insertLeaf(w, x, at, w.par[size_t(at)], int32_t(w.n + 2 + level));
    }
    buildOrder(w);
    const double len = w.fast ? computeSets(w, true) : fullScore(w);
    if (w.con != nullptr && !w.conPositive) {
        conComputeSets(w);
        if (conTreeOk(w)) return kNoScore;
    }
    return len;
}

// The initial bound of branch-and-bound: stepwise addition (simple
// sequence) improved by TBR.
double heuristicBound(DataInfo* data, const ConstraintDef* constraint, bool converse) {
    ParsSearch* ps = createParsSearch(data);
    if (ps == nullptr) return kNoScore;
    if (constraint != nullptr && parsSearchSetConstraint(ps, constraint, converse) != 0) {
        destroyParsSearch(ps);
        return kNoScore;
    }
    std::vector<int32_t> order(parsSearchTips(ps));
    parsSearchOrderSimple(ps, 1, order.data());
    double len = kNoScore;
    if (parsSearchStepwise(ps, order.data()) == 0) {
        SwapStats stats{};
        const int r = parsSearchSwap(ps, kSearchSwapTBR, 0, 0, nullptr, &stats);
        if (r == 0) len = parsSearchLength(ps);
        // The tree must be a result: a converse constraint's tree violates it.
        if (constraint != nullptr && parsSearchConstraintSatisfied(ps) == converse) len = kNoScore;
    }
    destroyParsSearch(ps);
    return len;
}

} // namespace

int storeExactTree(Tree* tree, DataInfo* data, const ExactSearchParams& params, bool* overflow) {
    TreeBuf* tb = getMainTreeBuffer(data);
    if (!(params.keep && isTreeBufferFull(tb) && isMaxtreesFixed())) {
        const ConstraintDef* groups = params.converse ? nullptr : params.constraint;
        const bool collapsed = params.collapse && collapseKeeping(tree, data, groups, false, pars.collapse);
        const int k = putTree(tree, tb, collapsed ? 1 : 0);
        if (k == -3) return 1;
        if (k >= 0) return 0;
        *overflow = true;
    }
    if (!params.keep) return 0;
    myprintf("\nSearch terminated prematurely; no room to store new trees:\n");
    return 3;
}

double numberOfUnrootedTrees(uint32_t n) {
    double count = 1;
    for (uint32_t k = 3; n >= 4 && k <= 2 * n - 5; k += 2)
        count *= k;
    return count;
}

int runExactSearch(DataInfo* data, const ExactSearchParams& params, ExactSearchOutcome* outcome) {
    *outcome = ExactSearchOutcome{1, kNoScore, -kNoScore, kNoScore, kNoScore, 0, false, false, {0, 1, 2}};
    Walk w;
    w.data = data;
    w.pd = data->parsData;
    w.prm = params;
    w.rooted = params.rooted;
    if (w.pd == nullptr || w.pd->nTips < (w.rooted ? 3u : 4u)) return 1;
    w.tb = getMainTreeBuffer(data);
    w.perChar = altScoringOn();
    w.fast = w.pd->stm.nChars == 0 && w.pd->dol.nChars == 0 && w.pd->dolBlock.nChars == 0 &&
             w.pd->irrBlock.nChars == 0 && !w.perChar;
    w.eps = w.pd->scoreEpsilon;
    w.base = getBaseScore(data, true);
    w.integerScores = !w.pd->realScores && !w.perChar;
    if (!allocWalk(w)) return 1;
    w.tree = createTreeN(data->nActive, data->ntax, 0);
    if (w.tree == nullptr || w.tb == nullptr) {
        destroyTree(w.tree, 1);
        return 1;
    }
    if (params.constraint != nullptr) {
        w.con = createConSlots(params.constraint, 3 * w.ids + 1);
        if (w.con == nullptr) {
            destroyTree(w.tree, 1);
            return 1;
        }
        __m128i present = _mm_setzero_si128();
        for (uint32_t t = 1; t <= w.n; t++) {
            conEncodeTaxon(w.con, params.constraint, t, uint32_t(data->activeToStored[t - 1]));
            const __m128i m = w.con->type == kConConvexity ? conMask(w.con, t) : _mm_setzero_si128();
            if (w.con->type == kConConvexity && !conMaskIsFull(m)) present = _mm_or_si128(present, m);
        }
        if (w.rooted) conEncodeRoot(w.con, 0);
        if (w.con->type == kConConvexity) conSetThresholdFromUnion(w.con, present);
        w.conPositive = !params.converse;
    }
    w.upperBound = params.upperBound;
    if (params.bandb && !params.keep && w.upperBound >= kNoScore) {
        // Stepwise addition improved by TBR; where that gives no result, a
        // plain stepwise tree; failing that the walk starts without a bound.
        if (!w.rooted) w.upperBound = heuristicBound(data, params.constraint, params.converse);
        if (getAbortedStatus() != 0) {
            destroyTree(w.tree, 1);
            outcome->result = 2;
            return 2;
        }
        if (w.upperBound >= kNoScore) w.upperBound = stepwiseBound(w);
    }
    outcome->initialBound = w.upperBound;
    setNumTreesToZero(w.tb);
    if (params.bandb && params.partitionBounds && w.fast && w.nOrd > 0 &&
        preparePartitionBounds(w.pd, w.rooted, &w.pb)) {
        // The ordered class becomes the partitions in their sorted layout;
        // the columns of fixed cost leave it for the base score.
        const ParsPassArrays src = parsPassArrays(w.pd, kRoleU, false);
        const uint32_t nb = w.pb.nBlocks;
        for (uint32_t t = w.first; t <= w.n; t++)
            layOutPartitions(w.pb, src.ord + size_t(t) * src.ordStride, w.ord + size_t(t) * 2 * nb);
        w.nOrd = nb;
        w.pa.ordBlocks = nb;
        w.pa.ordStride = 2 * nb;
        w.pa.ordLookup = w.pb.lookup();
        w.base += w.pb.constant;
        w.changed.assign(nb, _mm_setzero_si128());
        w.homo = w.changed;
        w.usePb = nb > 0;
    }
    chooseStart(w);
    for (int k = 0; k < 3; k++)
        outcome->startTips[k] = uint32_t(k == 0 ? w.head : w.nbOf(int32_t(w.n + 1))[k]) - 1;
    int r = traverse(w, 0, 0);
    if (r < 0) r = 0;
    destroyTree(w.tree, 1);
    outcome->result = r;
    outcome->best = w.bestScore;
    outcome->worst = w.worstScore;
    outcome->upperBound = w.upperBound;
    outcome->evaluated = w.nEval;
    outcome->overflow = w.overflow;
    outcome->boundLowered = w.boundLowered;
    return r;
}
