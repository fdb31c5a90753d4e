// QFM quartet assembly: the taxa are split into two sides so as to maximise
// the weight of quartets the split satisfies minus the weight it violates
// (a starting bipartition improved by passes of single-taxon moves, as the
// Fiduccia-Mattheyses graph-partitioning heuristic does); each side gets an
// artificial taxon standing for the other side, derives its own quartets
// from its parent's, and is solved the same way; the two subtrees are joined
// where their artificial taxa meet.
//
// Each subproblem keeps its quartets as a list with, for every taxon, the
// quartets that hold it, so that a gain and its update after a move visit
// only the quartets of the taxa concerned; the values are those of sums
// over the pairs of the two sides.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cstring>
#include <new>

#include "src/common/quartets/qfm_internal.h"
#include "src/common/quartets/quartet_assembly.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/io/messages.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"
#include "zek/thread/thread_group.h"

namespace qfm {

void Problem::buildIncidence() {
    const uint32_t m = uint32_t(taxa.size());
    start.assign(m + 1, 0);
    for (const WQuartet& x : q) {
        ++start[x.a + 1];
        ++start[x.b + 1];
        ++start[x.c + 1];
        ++start[x.d + 1];
    }
    for (uint32_t i = 0; i < m; ++i)
        start[i + 1] += start[i];
    items.assign(start[m], 0);
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t k = 0; k < q.size(); ++k) {
        const WQuartet& x = q[k];
        items[fill[x.a]++] = k;
        items[fill[x.b]++] = k;
        items[fill[x.c]++] = k;
        items[fill[x.d]++] = k;
    }
}

// The status of a quartet ab|cd from the sides of a, b, c and d (bits 0 to
// 3 of a pattern): 1 satisfied, -1 violated, 0 deferred.
constexpr int8_t statusOf(unsigned p) {
    const unsigned a = p & 1, b = (p >> 1) & 1, c = (p >> 2) & 1, d = (p >> 3) & 1;
    if (a == b && c == d) return a != c ? 1 : 0;
    if (a != b && c != d) return -1;
    return 0;
}
struct StatusTable {
    int8_t s[16];
    constexpr StatusTable() : s() {
        for (unsigned p = 0; p < 16; ++p)
            s[p] = statusOf(p);
    }
};
constexpr StatusTable kStatus;

static inline unsigned patternOf(const WQuartet& x, const uint8_t* side) {
    return unsigned(side[x.a]) | unsigned(side[x.b]) << 1 | unsigned(side[x.c]) << 2 |
           unsigned(side[x.d]) << 3;
}
static inline unsigned bitOf(const WQuartet& x, uint32_t t) {
    return x.a == t ? 1u : x.b == t ? 2u : x.c == t ? 4u : 8u;
}

double Solver::gainOf(const Problem& P, const uint8_t* side, uint32_t x) const {
    double g = 0.0;
    for (uint32_t k = P.start[x]; k < P.start[x + 1]; ++k) {
        const WQuartet& q = P.q[P.items[k]];
        const unsigned p = patternOf(q, side), b = bitOf(q, x);
        const int d = kStatus.s[p ^ b] - kStatus.s[p];
        if (d != 0) g += double(q.w) * d;
    }
    return g;
}

// The change of the gains of the members of the quartets of mv (those in
// [first, end)) when mv moves: each quartet's change of its gain for y with
// mv on the other side.
static void applyUpdates(const Problem& P, const uint8_t* side, uint32_t mv, uint32_t first, uint32_t end,
                         double* gain) {
    for (uint32_t k = P.start[mv]; k < P.start[mv + 1]; ++k) {
        const WQuartet& q = P.q[P.items[k]];
        const unsigned p = patternOf(q, side), tm = bitOf(q, mv);
        const uint32_t members[4] = {q.a, q.b, q.c, q.d};
        for (unsigned i = 0; i < 4; ++i) {
            const unsigned yb = 1u << i;
            const uint32_t y = members[i];
            if (yb == tm || y < first || y >= end) continue;
            const int d = kStatus.s[p ^ yb ^ tm] - kStatus.s[p ^ tm] - kStatus.s[p ^ yb] + kStatus.s[p];
            if (d != 0) gain[y] += double(q.w) * d;
        }
    }
}

// Subproblems with at least this many quartet memberships run their passes
// on the thread group; a move's gain updates go to the group when the moved
// taxon is in at least kParallelUpdate quartets.
size_t kParallelItems = size_t(1) << 18;
uint32_t kParallelUpdate = 1u << 14;

// Thread rounds: each task works on the taxa [first, end).
struct RoundTask {
    uint32_t first, end;
};

static int setGxTask(int, void* shared, void* taskData) {
    auto* s = static_cast<RoundShared*>(shared);
    auto* t = static_cast<RoundTask*>(taskData);
    for (uint32_t x = t->first; x < t->end; ++x)
        s->solver->gain[x] = s->solver->gainOf(*s->P, s->side, x);
    return 0;
}

static int updateGxTask(int, void* shared, void* taskData) {
    auto* s = static_cast<RoundShared*>(shared);
    auto* t = static_cast<RoundTask*>(taskData);
    applyUpdates(*s->P, s->side, s->moved, t->first, t->end, s->solver->gain.data());
    return 0;
}

Solver::~Solver() {
    thdGrp_destroy(group);
}

bool Solver::init(uint32_t nTaxa, int threads, bool weightedData) {
    n = nTaxa;
    weighted = weightedData;
    nThreads = std::max(1, threads);
    rng = initRNG(1, 0, 0, 0);
    ptnMethod = qopt.qfmPtn;
    maxSplitsB = qopt.maxSplitsB > 0 ? qopt.maxSplitsB : -1;
    graph = AsmTree(n);
    return true;
}

// Runs fxn over the taxa 0 .. m-1, split over the thread group.
void Solver::runRound(const Problem& P, uint8_t* side, uint32_t moved, int (*fxn)(int, void*, void*)) {
    const uint32_t m = uint32_t(P.taxa.size());
    shared = RoundShared{this, &P, side, moved, m};
    const uint32_t T = uint32_t(nThreads);
    const uint32_t per = setObjectsPerParallelTask(m, T);
    for (uint32_t i = 0; i < T; ++i) {
        auto* t = static_cast<RoundTask*>(thdGrp_getTaskData(group, int(i)));
        const uint32_t first = std::min(m, i * per);
        const uint32_t end = i + 1 == T ? m : std::min(m, (i + 1) * per);
        *t = RoundTask{first, end};
        thdGrp_setTaskFxn(group, int(i), first < end ? fxn : nullptr);
    }
    thdGrp_start(group);
}

void Solver::computeGains(const Problem& P, uint8_t* side) {
    const uint32_t m = uint32_t(P.taxa.size());
    gain.assign(m, 0.0);
    if (group != nullptr) {
        runRound(P, side, 0, setGxTask);
        return;
    }
    for (uint32_t x = 0; x < m; ++x)
        gain[x] = gainOf(P, side, x);
}

void Solver::updateGains(const Problem& P, uint8_t* side, uint32_t mv) {
    if (group != nullptr && P.start[mv + 1] - P.start[mv] >= kParallelUpdate) {
        runRound(P, side, mv, updateGxTask);
        return;
    }
    applyUpdates(P, side, mv, 0, uint32_t(P.taxa.size()), gain.data());
}

// The weight the move of x would newly satisfy minus the satisfied weight
// it would break.
double Solver::secondaryValue(const Problem& P, const uint8_t* side, uint32_t x) const {
    double v = 0.0;
    const uint8_t X = side[x];
    for (uint32_t k = P.start[x]; k < P.start[x + 1]; ++k) {
        const WQuartet& q = P.q[P.items[k]];
        // x's partner and the other pair.
        uint32_t partner, o1, o2;
        if (q.a == x || q.b == x) {
            partner = q.a == x ? q.b : q.a;
            o1 = q.c;
            o2 = q.d;
        } else {
            partner = q.c == x ? q.d : q.c;
            o1 = q.a;
            o2 = q.b;
        }
        if (side[partner] != X && side[o1] == X && side[o2] == X) v += q.w; // ou|kx with k on the other side
        if (side[partner] == X && side[o1] != X && side[o2] != X) v -= q.w; // ux|pq
    }
    return v;
}

int Solver::iterateFM(const Problem& P, std::vector<uint8_t>& side) {
    // Only the passes of a large subproblem are worth spreading over the
    // workers; a group lives while they run.
    if (nThreads > 1 && P.items.size() >= kParallelItems) {
        group = thdGrp_create(nThreads, nullptr, 0, &shared, sizeof(RoundTask));
        if (group == nullptr) return 1;
    }
    const int r = passesFM(P, side);
    group = thdGrp_destroy(group);
    return r;
}

int Solver::passesFM(const Problem& P, std::vector<uint8_t>& side) {
    const uint32_t m = uint32_t(P.taxa.size());
    std::vector<uint8_t> passStart, best;
    std::vector<uint8_t> isFree(m);
    std::vector<uint32_t> ties, ties2;
    for (;;) {
        computeGains(P, side.data());
        if (getAbortedStatus()) return 2;
        uint32_t count[2] = {0, 0};
        for (uint32_t x = 0; x < m; ++x)
            ++count[side[x]];
        std::fill(isFree.begin(), isFree.end(), 1);
        passStart = side;
        best = side;
        double cum = 0.0, bestCum = 0.0;
        uint32_t nFree = m;
        for (;;) {
            double top = -DBL_MAX;
            ties.clear();
            for (uint32_t x = 0; x < m; ++x) {
                if (!isFree[x] || count[side[x]] <= 2) continue;
                if (gain[x] > top) {
                    top = gain[x];
                    ties.clear();
                }
                if (gain[x] == top) ties.push_back(x);
            }
            if (ties.empty()) break;
            uint32_t t = ties[0];
            if (ties.size() > 1) {
                double top2 = -DBL_MAX;
                ties2.clear();
                for (uint32_t x : ties) {
                    const double v = secondaryValue(P, side.data(), x);
                    if (v > top2) {
                        top2 = v;
                        ties2.clear();
                    }
                    if (v == top2) ties2.push_back(x);
                }
                t = ties2.size() == 1 ? ties2[0] : ties2[randomInteger(&rng, uint32_t(ties2.size()))];
            }
            cum += gain[t];
            isFree[t] = 0;
            --nFree;
            if (nFree > 0) updateGains(P, side.data(), t);
            --count[side[t]];
            side[t] ^= 1;
            ++count[side[t]];
            if (cum > bestCum) {
                bestCum = cum;
                best = side;
            }
            if (getAbortedStatus()) return 2;
        }
        if (bestCum < 1e-6) {
            side = passStart;
            return 0;
        }
        bool sameAsStart = true;
        for (uint32_t x = 0; x < m && sameAsStart; ++x)
            if (best[x] == passStart[x]) sameAsStart = false;
        side = best;
        if (sameAsStart) return 0;
    }
}

// The derived quartets of one side: every quartet of P with at least three
// taxa on that side, a taxon of the other side standing for the artificial
// taxon (the last member of the child).  Duplicates add up.
bool Solver::deriveChild(const Problem& P, const std::vector<uint8_t>& side, uint8_t which,
                         int32_t artificial, int32_t artificialNode, Problem* child) {
    const uint32_t m = uint32_t(P.taxa.size());
    std::vector<int32_t> toChild(m, -1);
    child->taxa.clear();
    child->node.clear();
    for (uint32_t x = 0; x < m; ++x)
        if (side[x] == which) {
            toChild[x] = int32_t(child->taxa.size());
            child->taxa.push_back(P.taxa[x]);
            child->node.push_back(P.node[x]);
        }
    // The artificial taxon is numbered above every taxon of the side, so it
    // is the last member in increasing order.
    const int32_t art = int32_t(child->taxa.size());
    child->taxa.push_back(artificial);
    child->node.push_back(artificialNode);
    struct Keyed {
        uint64_t key;
        uint32_t order;
        float w;
    };
    std::vector<Keyed> keyed;
    for (uint32_t k = 0; k < P.q.size(); ++k) {
        const WQuartet& x = P.q[k];
        int32_t v[4] = {toChild[x.a], toChild[x.b], toChild[x.c], toChild[x.d]};
        int outside = 0;
        for (int32_t& y : v)
            if (y < 0) {
                ++outside;
                y = art;
            }
        if (outside > 1) continue;
        // Canonical resolution: largest taxon L, its partner p, then x > y.
        uint32_t a = uint32_t(v[0]), b = uint32_t(v[1]), c = uint32_t(v[2]), d = uint32_t(v[3]);
        if (a < b) std::swap(a, b);
        if (c < d) std::swap(c, d);
        if (c > a) {
            std::swap(a, c);
            std::swap(b, d);
        }
        keyed.push_back({uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d, k, x.w});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& u, const Keyed& v) {
        return u.key != v.key ? u.key < v.key : u.order < v.order;
    });
    child->q.clear();
    for (size_t i = 0; i < keyed.size();) {
        float w = 0.0f;
        size_t j = i;
        for (; j < keyed.size() && keyed[j].key == keyed[i].key; ++j)
            w = w != 0.0f ? w + keyed[j].w : keyed[j].w;
        if (w != 0.0f) {
            const uint64_t key = keyed[i].key;
            child->q.push_back({uint32_t(key >> 48), uint32_t((key >> 32) & 0xFFFF),
                                uint32_t((key >> 16) & 0xFFFF), uint32_t(key & 0xFFFF), w});
        }
        i = j;
    }
    child->buildIncidence();
    return true;
}

// Joins the members of P (graph nodes) around one new internal node.
void Solver::makeStar(const Problem& P) {
    const int32_t c = graph.addNode();
    for (int32_t g : P.node)
        graph.link(c, g);
}

int Solver::solve(Problem& P) {
    if (getAbortedStatus()) return 2;
    const uint32_t m = uint32_t(P.taxa.size());
    if (m < 4 || P.q.empty()) {
        if (m >= 2) makeStar(P);
        if (m > 3) incrementProgress(m - 2);
        return 0;
    }
    std::vector<uint8_t> side(m, 1);
    if (m == 4) {
        fourTaxonSides(P, side.data());
    } else {
        int r = 0;
        switch (ptnMethod) {
        case kQfmPtnReaz:
            r = initPartitionReaz(P, side.data());
            break;
        case kQfmPtnB:
            r = initPartitionB(P, side.data());
            if (r == -1) r = initPartitionA(P, side.data());
            break;
        case kQfmPtnC:
            r = initPartitionC(P, side.data());
            break;
        default:
            r = initPartitionA(P, side.data());
            break;
        }
        if (r == 0) r = iterateFM(P, side);
        if (r != 0) return getAbortedStatus() ? 2 : r;
    }
    incrementProgress(1);
    ++bipartitions;
    // Both sides share the number of the new artificial taxon; each side
    // gets its own end node in the graph, and the two are joined afterwards.
    const int32_t artificial = int32_t(n + inUse);
    ++inUse;
    const int32_t end0 = graph.addNode(), end1 = graph.addNode();
    Problem child0, child1;
    try {
        deriveChild(P, side, 0, artificial, end0, &child0);
        deriveChild(P, side, 1, artificial, end1, &child1);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
    P.q.clear();
    P.q.shrink_to_fit();
    P.items.clear();
    P.items.shrink_to_fit();
    int r = solve(child0);
    if (r == 0) r = solve(child1);
    --inUse;
    if (r != 0) return r;
    // The two end nodes are leaves of their subtrees: join their neighbours.
    const int32_t u = graph.adj[end0].empty() ? -1 : graph.adj[end0][0];
    const int32_t v = graph.adj[end1].empty() ? -1 : graph.adj[end1][0];
    if (u >= 0) graph.unlink(end0, u);
    if (v >= 0) graph.unlink(end1, v);
    if (u >= 0 && v >= 0) graph.link(u, v);
    return 0;
}

void Solver::incrementProgress(uint32_t k) {
    if (progress == nullptr) return;
    for (uint32_t i = 0; i < k; ++i)
        incrementProgressValue(progress);
}

} // namespace qfm

void setQfmParallelThresholds(size_t items, uint32_t update) {
    qfm::kParallelItems = items;
    qfm::kParallelUpdate = update;
}

int qsearch_QFM(QuartetData* qd, Tree* tree, ProgData* progress, int nThreads) {
    const uint32_t n = qd->qwt->n;
    qfm::Solver solver;
    if (!solver.init(n, nThreads, qd->weighted != 0)) return 1;
    solver.progress = progress;
    if (progress != nullptr) resetProgressWindow(progress, int(n > 3 ? n - 3 : 1), nullptr);
    qfm::Problem top;
    try {
        for (uint32_t k = 0; k < n; ++k) {
            top.taxa.push_back(int32_t(k));
            top.node.push_back(int32_t(k));
        }
        if (!listStoredQuartets(qd->qwt, &top.q)) return 1;
        top.buildIncidence();
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        return 1;
    }
    int r;
    try {
        r = solver.solve(top);
    } catch (const std::bad_alloc&) {
        noteMemoryFailure();
        r = 1;
    }
    if (r != 0) return r;
    return loadAsmTree(tree, solver.graph);
}
