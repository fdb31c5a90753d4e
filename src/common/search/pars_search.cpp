#include "src/common/search/pars_search.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/pars_length.h"
#include "src/common/parsimony/scores.h"
#include "src/common/parsimony/state_sets.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree.h"
#include "zek/base/memory.h"
#include "zek/base/random.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

// One rearrangement.  NNI: x and y the ends of the internal edge, b (a
// neighbour of x) and c (a neighbour of y) exchanged.  SPR and TBR: the
// subtree on s's side of the edge s-p is pruned (p leaves, its other
// neighbours a and b joined), re-rooted on its edge qx-qy (qx < 0: not
// re-rooted) and joined to the edge u-v of the rest through p.
struct Move {
    bool nni;
    int32_t x, y, b, c;
    int32_t s, p, a, bb, qx, qy, u, v;
    // ECR: the path ex[0]-ex[1]-ex[2] of internal nodes, the subtrees et[0],
    // et[1] (at ex[0]), et[2], et[3] (at ex[2]) and et[4] (the rest, at
    // ex[1]), resolved as row ecrRow of kEcrRows.
    bool ecr;
    int32_t ex[3], et[5];
    int32_t ecrRow;
    // The second phase of ECR: an NNI (x, y, b, c as above) applied first.
    bool pre;
    int32_t px, py, pb, pc;
};

// The 15 resolutions of four subtrees 0..3 below the rest of the tree:
// subtrees a, b, c, d and the shape (1 balanced ((a,b),(c,d)), 0 the
// caterpillar (((a,b),c),d)).  Row 0 is the tree as it stands.
struct EcrRow {
    int32_t a, b, c, d, balanced;
};
constexpr EcrRow kEcrRows[15] = {{0, 1, 2, 3, 1}, {0, 1, 2, 3, 0}, {0, 1, 3, 2, 0}, {0, 2, 1, 3, 1},
                                 {0, 2, 1, 3, 0}, {0, 2, 3, 1, 0}, {0, 3, 1, 2, 1}, {0, 3, 1, 2, 0},
                                 {0, 3, 2, 1, 0}, {1, 2, 0, 3, 0}, {1, 2, 3, 0, 0}, {1, 3, 0, 2, 0},
                                 {1, 3, 2, 0, 0}, {2, 3, 0, 1, 0}, {2, 3, 1, 0, 0}};

constexpr int kMoved = -1; // internal: the search moved to a better tree

} // namespace

struct ParsSearch {
    DataInfo* data;
    ParsData* pd;
    uint32_t n;     // taxa (tips 1..n)
    uint32_t nt;    // tips of the trees: n, or n+1 with the ancestor (tip 0) of a rooted search
    int32_t anchor; // the tip the trees hang from: 1, or the ancestor 0 in a rooted search
    bool rooted;    // rooted search: the ancestor is tip 0
    uint32_t ids;   // node ids 0 .. 2nt-2 (internal nodes n+1 .. ids-1)
    int32_t* nb;    // 3 per id
    int32_t* saved;
    // Set storage: slot k's unordered sets at uno + k * pa.unoStride, its
    // ordered sets at ord + k * pa.ordStride.
    __m128i* uno;
    __m128i* ord;
    ParsPassArrays pa;
    uint32_t upT, upS, rSlot, tmp1, tmp2, qBase, nSlots;
    // Scratch of traversals and the re-rooting list of TBR.
    int32_t* order;
    int32_t* par;
    int32_t* stack;
    int32_t* parent; // 2n+1 entries for the reference path
    int32_t* qx;
    int32_t* qy;
    int32_t* qd;
    uint32_t nQ;
    Move* moves; // NNI list or cut list of one round
    double base; // score of the tips' own extra steps
    double length;
    double eps;
    bool fast;      // reversible classes only: incremental scores
    bool setsValid; // the directional sets belong to the adjacency table
    int rootTip;    // tip the directional sets were computed from
    // Swap state.
    bool steepest;  // take the best rearrangement of a whole round
    bool haveBest;  // steepest: bestMove holds a better tree
    bool noMove;    // better trees are kept, not moved to
    double saveMax; // trees up to this score are reported too
    Move bestMove;
    double bestScore;
    int kind;
    uint32_t limit;
    double rearrLimit;
    const SwapObserver* obs;
    SwapStats* stats;
    int (*visit)(void*, ParsSearch*, double);
    void* visitContext;
    // Topological constraint: its sets in the same slots as the state sets
    // (tip t at 3t), kept by every combination of the fast path.
    ConSlots* con;
    bool conConverse;     // only trees violating the constraint are accepted
    bool conUnqualified;  // converse: the current tree satisfies it (any admissible neighbour is better)
    int32_t conThreshold; // convexity threshold of the whole tree
    __m128i partialUnion; // convexity: subsets present on the partial tree of stepwise addition
    // The second phase of ECR: the tree is one NNI (prefix) away from the
    // tree being swapped, whose length is phase2Ref; NNIs on the edges at
    // skipX and skipY (the prefix's edge) are not tried.
    bool phase2;
    double phase2Ref;
    Move prefix;
    int32_t skipX, skipY;
};

namespace {

inline int32_t* nbOf(ParsSearch* ps, int32_t v) {
    return ps->nb + 3 * v;
}
inline bool isTip(const ParsSearch* ps, int32_t v) {
    return uint32_t(v) <= ps->n;
}

// The slot of D(v,u): v's side of the edge v-u.
inline uint32_t dirSlot(const ParsSearch* ps, int32_t v, int32_t u) {
    if (isTip(ps, v)) return uint32_t(3 * v);
    const int32_t* a = ps->nb + 3 * v;
    return uint32_t(3 * v + (a[0] == u ? 0 : a[1] == u ? 1 : 2));
}

inline double combine(ParsSearch* ps, uint32_t out, uint32_t a, uint32_t b) {
    const int32_t kids[2] = {int32_t(a), int32_t(b)};
    const ParsOp op{int32_t(out), 2, 0};
    if (ps->con != nullptr) conSetBin(ps->con, a, b, out);
    return parsDownPass(ps->pa, &op, 1, kids);
}
inline double span(ParsSearch* ps, uint32_t a, uint32_t b) {
    return parsSpan(ps->pa, int32_t(a), int32_t(b));
}

inline void replaceNb(ParsSearch* ps, int32_t v, int32_t from, int32_t to) {
    int32_t* a = nbOf(ps, v);
    for (int k = 0; k < 3; k++)
        if (a[k] == from) {
            a[k] = to;
            return;
        }
}

// The two neighbours of internal node v other than u.
inline void others(ParsSearch* ps, int32_t v, int32_t u, int32_t* o1, int32_t* o2) {
    const int32_t* a = nbOf(ps, v);
    if (a[0] == u) {
        *o1 = a[1];
        *o2 = a[2];
    } else if (a[1] == u) {
        *o1 = a[0];
        *o2 = a[2];
    } else {
        *o1 = a[0];
        *o2 = a[1];
    }
}

// Preorder of the tree hanging from tip r: order and par filled; returns
// the number of nodes listed (r excluded).
uint32_t preorder(ParsSearch* ps, int32_t r) {
    uint32_t nOrder = 0, top = 0;
    const int32_t c = nbOf(ps, r)[0];
    ps->par[c] = r;
    ps->stack[top++] = c;
    while (top > 0) {
        const int32_t v = ps->stack[--top];
        ps->order[nOrder++] = v;
        if (isTip(ps, v)) continue;
        const int32_t* a = nbOf(ps, v);
        for (int k = 2; k >= 0; k--)
            if (a[k] != ps->par[v] && a[k] >= 0) {
                ps->par[a[k]] = v;
                ps->stack[top++] = a[k];
            }
    }
    return nOrder;
}

// Every directional set of the tree hanging from tip r, and its length.
double computeDirSets(ParsSearch* ps, int32_t r) {
    const uint32_t nOrder = preorder(ps, r);
    double steps = 0;
    for (uint32_t i = nOrder; i-- > 0;) {
        const int32_t v = ps->order[i];
        if (isTip(ps, v)) continue;
        int32_t k1, k2;
        others(ps, v, ps->par[v], &k1, &k2);
        steps += combine(ps, dirSlot(ps, v, ps->par[v]), dirSlot(ps, k1, v), dirSlot(ps, k2, v));
    }
    const int32_t c = nbOf(ps, r)[0];
    steps += span(ps, dirSlot(ps, r, c), dirSlot(ps, c, r));
    for (uint32_t i = 0; i < nOrder; i++) {
        const int32_t v = ps->order[i];
        if (isTip(ps, v)) continue;
        int32_t k1, k2;
        others(ps, v, ps->par[v], &k1, &k2);
        const uint32_t up = dirSlot(ps, ps->par[v], v);
        combine(ps, dirSlot(ps, v, k1), up, dirSlot(ps, k2, v));
        combine(ps, dirSlot(ps, v, k2), up, dirSlot(ps, k1, v));
    }
    ps->setsValid = true;
    ps->rootTip = r;
    return ps->base + steps;
}

// Whether the tree (or partial tree) hanging from tip r satisfies the
// constraint, by a pass of constraint combinations alone (the slow path and
// checks; the preorder scratch is overwritten).
bool conTreeOk(ParsSearch* ps, int32_t r) {
    ConSlots* con = ps->con;
    const uint32_t nOrder = preorder(ps, r);
    if (con->type == kConConvexity) {
        __m128i present = _mm_setzero_si128();
        for (uint32_t i = 0; i <= nOrder; i++) {
            const int32_t v = i < nOrder ? ps->order[i] : r;
            if (isTip(ps, v) && !conMaskIsFull(conMask(con, uint32_t(3 * v))))
                present = _mm_or_si128(present, conMask(con, uint32_t(3 * v)));
        }
        conSetThresholdFromUnion(con, present);
    }
    for (uint32_t i = nOrder; i-- > 0;) {
        const int32_t v = ps->order[i];
        if (isTip(ps, v)) continue;
        int32_t k1, k2;
        others(ps, v, ps->par[v], &k1, &k2);
        conSetBin(con, dirSlot(ps, k1, v), dirSlot(ps, k2, v), dirSlot(ps, v, ps->par[v]));
    }
    const int32_t c = nbOf(ps, r)[0];
    const bool ok = conCompat(con, dirSlot(ps, r, c), dirSlot(ps, c, r));
    if (con->type == kConConvexity) con->threshold = ps->conThreshold;
    return ok;
}

// The reference score: the parent array of the tree hanging from tip 1 and
// the full pass of the parsimony module (every class, alternative scores).
double fullScoreFrom(ParsSearch* ps, int32_t r) {
    const uint32_t nNodes = 2 * ps->n + 1;
    for (uint32_t i = 0; i < nNodes; i++)
        ps->parent[i] = -2;
    const uint32_t nOrder = preorder(ps, r);
    ps->parent[r] = -1;
    for (uint32_t i = 0; i < nOrder; i++)
        ps->parent[ps->order[i]] = ps->par[ps->order[i]];
    ParsOpList ops{};
    if (opsFromParents(ps->parent, nNodes, &ops) != 0) return kNoScore;
    const bool perChar = altScoringOn();
    double len = calcLengthOfOps(ps->data, ops.ops, ops.nOps, ops.children, ops.connA, ops.connB, perChar);
    freeParsOpList(&ops);
    if (perChar) len = parsScoreFromCounts(ps->data, len);
    return len;
}
double fullScore(ParsSearch* ps) {
    return fullScoreFrom(ps, ps->anchor);
}

// Re-links the cluster of an ECR move: the subtrees hang from the path's
// three nodes as the row says.
void applyEcr(ParsSearch* ps, const Move& m) {
    const int32_t x = m.ex[0], y = m.ex[1], z = m.ex[2];
    const EcrRow& row = kEcrRows[m.ecrRow];
    const int32_t ta = m.et[row.a], tb = m.et[row.b], tc = m.et[row.c], td = m.et[row.d], rest = m.et[4];
    auto attach = [&](int32_t t, int32_t to) {
        int32_t* a = nbOf(ps, t);
        for (int k = 0; k < 3; k++)
            if (a[k] == x || a[k] == y || a[k] == z) {
                a[k] = to;
                return;
            }
    };
    auto links = [&](int32_t v, int32_t p, int32_t q, int32_t r) {
        int32_t* a = nbOf(ps, v);
        a[0] = p;
        a[1] = q;
        a[2] = r;
    };
    links(x, ta, tb, y);
    attach(ta, x);
    attach(tb, x);
    if (row.balanced) {
        // ((a,b), rest, (c,d))
        links(y, x, z, rest);
        links(z, tc, td, y);
        attach(rest, y);
        attach(tc, z);
        attach(td, z);
    } else {
        // ((a,b), c, (d, rest))
        links(y, x, tc, z);
        links(z, td, rest, y);
        attach(tc, y);
        attach(td, z);
        attach(rest, z);
    }
    ps->setsValid = false;
}

void applyNni(ParsSearch* ps, int32_t x, int32_t y, int32_t b, int32_t c) {
    replaceNb(ps, x, b, c);
    replaceNb(ps, y, c, b);
    replaceNb(ps, b, x, y);
    replaceNb(ps, c, y, x);
}

void applyMove(ParsSearch* ps, const Move& m) {
    if (m.pre) applyNni(ps, m.px, m.py, m.pb, m.pc);
    if (m.ecr) {
        applyEcr(ps, m);
        return;
    }
    if (m.nni) {
        applyNni(ps, m.x, m.y, m.b, m.c);
    } else {
        replaceNb(ps, m.a, m.p, m.bb);
        replaceNb(ps, m.bb, m.p, m.a);
        if (m.qx >= 0) {
            int32_t e, f;
            others(ps, m.s, m.p, &e, &f);
            replaceNb(ps, e, m.s, f);
            replaceNb(ps, f, m.s, e);
            replaceNb(ps, m.qx, m.qy, m.s);
            replaceNb(ps, m.qy, m.qx, m.s);
            int32_t* a = nbOf(ps, m.s);
            a[0] = m.p;
            a[1] = m.qx;
            a[2] = m.qy;
        }
        replaceNb(ps, m.u, m.v, m.p);
        replaceNb(ps, m.v, m.u, m.p);
        int32_t* a = nbOf(ps, m.p);
        a[0] = m.s;
        a[1] = m.u;
        a[2] = m.v;
    }
    ps->setsValid = false;
}

inline void saveTopology(ParsSearch* ps) {
    std::memcpy(ps->saved, ps->nb, sizeof(int32_t) * 3 * ps->ids);
}
inline void restoreTopology(ParsSearch* ps) {
    std::memcpy(ps->nb, ps->saved, sizeof(int32_t) * 3 * ps->ids);
}

// One candidate with its incremental score (fast path) or none (slow path:
// applied and scored in full).  Returns 0 to go on, kMoved after moving to
// a better tree, or a stopping result.
// conOk: the candidate is admissible under the constraint (1), is not (0),
// or must be checked on the whole rearranged tree (-1).
int evaluate(ParsSearch* ps, const Move& m, double score, int conOk = 1) {
    // Two NNIs away the quartet test of the second NNI does not decide.
    if (ps->phase2) conOk = -1;
    if (ps->con != nullptr && conOk < 0) {
        saveTopology(ps);
        applyMove(ps, m);
        conOk = conTreeOk(ps, ps->anchor) != ps->conConverse;
        restoreTopology(ps);
        ps->setsValid = ps->fast;
    }
    if (ps->con != nullptr && conOk == 0) return 0;
    if (!ps->fast) {
        saveTopology(ps);
        applyMove(ps, m);
        score = fullScore(ps);
        restoreTopology(ps);
    }
    if (ps->visit != nullptr) {
        saveTopology(ps);
        applyMove(ps, m);
        const int r = ps->visit(ps->visitContext, ps, score);
        restoreTopology(ps);
        return r;
    }
    ps->stats->tried += 1;
    int result = 0;
    // Under a converse constraint a starting tree that satisfies it is no
    // result: every admissible neighbour is better.
    // The tree being swapped (in the second phase of ECR, the tree one NNI
    // before the present one).
    const double length = ps->phase2 ? ps->phase2Ref : ps->length;
    const double current = ps->conUnqualified ? kNoScore : length;
    if (ps->noMove) {
        // Keeping: every tree within the bound is reported, none moved to.
    } else if (ps->steepest && score < current - ps->eps) {
        if (!ps->haveBest || score < ps->bestScore - ps->eps) {
            ps->haveBest = true;
            ps->bestMove = m;
            if (ps->phase2) {
                ps->bestMove.pre = true;
                ps->bestMove.px = ps->prefix.x;
                ps->bestMove.py = ps->prefix.y;
                ps->bestMove.pb = ps->prefix.b;
                ps->bestMove.pc = ps->prefix.c;
            }
            ps->bestScore = score;
        }
    } else if (score < current - ps->eps) {
        applyMove(ps, m);
        ps->conUnqualified = false;
        if (ps->obs != nullptr && ps->obs->onBetter != nullptr) {
            const int r = ps->obs->onBetter(ps->obs->context, ps, score);
            if (r != 0) return r;
        }
        ps->stats->moves++;
        return kMoved;
    }
    if (!ps->conUnqualified && (score <= length + ps->eps || score <= ps->saveMax + ps->eps) &&
        ps->obs != nullptr && ps->obs->onEqual != nullptr) {
        saveTopology(ps);
        applyMove(ps, m);
        result = ps->obs->onEqual(ps->obs->context, ps, score);
        restoreTopology(ps);
        ps->setsValid = true; // the sets still belong to the restored tree
    }
    if (result == 0 && ps->rearrLimit > 0 && ps->stats->tried >= ps->rearrLimit) result = 4;
    return result;
}

// NNI around every internal edge x-y (x < y): b, the larger of x's other
// neighbours, exchanged with each of y's other neighbours.
int nniRound(ParsSearch* ps) {
    const int32_t first = int32_t(ps->n + 1), last = int32_t(ps->ids);
    for (int32_t x = first; x < last; x++) {
        for (int k = 0; k < 3; k++) {
            const int32_t y = nbOf(ps, x)[k];
            if (isTip(ps, y) || y < x) continue;
            // Second phase of ECR: NNIs touching the first NNI's edge give
            // trees that the first phase has tried.
            if (ps->phase2 && (x == ps->skipX || x == ps->skipY || y == ps->skipX || y == ps->skipY))
                continue;
            if (getAbortedStatus() != 0) return 2;
            if (ps->obs != nullptr && ps->obs->onStatus != nullptr && dStatusDue()) {
                const int r = ps->obs->onStatus(ps->obs->context, ps);
                if (r != 0) return r;
            }
            int32_t a, b, c, d;
            others(ps, x, y, &a, &b);
            if (a > b) std::swap(a, b);
            others(ps, y, x, &c, &d);
            double delta[2] = {0, 0};
            int conOk[2] = {-1, -1};
            if (ps->fast) {
                const uint32_t da = dirSlot(ps, a, x), db = dirSlot(ps, b, x), dc = dirSlot(ps, c, y),
                               dd = dirSlot(ps, d, y);
                const double q0 = combine(ps, ps->tmp1, da, db) + combine(ps, ps->tmp2, dc, dd) +
                                  span(ps, ps->tmp1, ps->tmp2);
                // b <-> c: {a, c} | {b, d}; b <-> d: {a, d} | {c, b}.
                delta[0] = combine(ps, ps->tmp1, da, dc) + combine(ps, ps->tmp2, db, dd) +
                           span(ps, ps->tmp1, ps->tmp2) - q0;
                delta[1] = combine(ps, ps->tmp1, da, dd) + combine(ps, ps->tmp2, dc, db) +
                           span(ps, ps->tmp1, ps->tmp2) - q0;
                if (ps->con != nullptr) {
                    conOk[0] = conQuartetCompat(ps->con, da, dc, db, dd) != ps->conConverse;
                    conOk[1] = conQuartetCompat(ps->con, da, dd, dc, db) != ps->conConverse;
                }
            }
            for (int w = 0; w < 2; w++) {
                Move m{};
                m.nni = true;
                m.x = x;
                m.y = y;
                m.b = b;
                m.c = w == 0 ? c : d;
                const int r = evaluate(ps, m, ps->length + delta[w], conOk[w]);
                if (r != 0) return r;
            }
        }
    }
    return 0;
}

// The length of the five-leaf tree of an ECR row over the sets of the
// subtrees (d[0..3]) and of the rest (d[4]); the constraint sets of the
// last joins are left in tmp2 and rSlot.  *conOk: whether the row is
// admissible (with a constraint).
double ecrLength(ParsSearch* ps, const uint32_t* d, int32_t rowIndex, int* conOk) {
    const EcrRow& row = kEcrRows[rowIndex];
    double len = combine(ps, ps->tmp1, d[row.a], d[row.b]);
    if (row.balanced) {
        len += combine(ps, ps->tmp2, d[row.c], d[row.d]);
        len += combine(ps, ps->rSlot, ps->tmp1, d[4]);
    } else {
        len += combine(ps, ps->tmp2, ps->tmp1, d[row.c]);
        len += combine(ps, ps->rSlot, d[row.d], d[4]);
    }
    len += span(ps, ps->tmp2, ps->rSlot);
    if (ps->con != nullptr) *conOk = conCompat(ps->con, ps->tmp2, ps->rSlot) != ps->conConverse;
    return len;
}

// The ECR move on the path x-y-z of internal nodes (w the rest, at y): the
// subtrees beside x and beside z as they hang now, resolved as row 0.
Move ecrMove(ParsSearch* ps, int32_t x, int32_t y, int32_t z, int32_t w) {
    Move m{};
    m.ecr = true;
    m.ex[0] = x;
    m.ex[1] = y;
    m.ex[2] = z;
    others(ps, x, y, &m.et[0], &m.et[1]);
    others(ps, z, y, &m.et[2], &m.et[3]);
    m.et[4] = w;
    return m;
}

// ECR: for every internal node y and every two of its internal neighbours
// x and z, the four subtrees beside x and z and the rest beside y are
// resolved in the 14 other ways (contract the two edges, refine).
int ecrRound(ParsSearch* ps) {
    const int32_t first = int32_t(ps->n + 1), last = int32_t(ps->ids);
    for (int32_t y = first; y < last; y++) {
        for (int i = 0; i < 3; i++)
            for (int j = i + 1; j < 3; j++) {
                const int32_t* ay = nbOf(ps, y);
                const int32_t x = ay[i], z = ay[j], w = ay[3 - i - j];
                if (isTip(ps, x) || isTip(ps, z)) continue;
                if (getAbortedStatus() != 0) return 2;
                Move m = ecrMove(ps, x, y, z, w);
                uint32_t d[5] = {0, 0, 0, 0, 0};
                double current = 0;
                if (ps->fast) {
                    d[0] = dirSlot(ps, m.et[0], x);
                    d[1] = dirSlot(ps, m.et[1], x);
                    d[2] = dirSlot(ps, m.et[2], z);
                    d[3] = dirSlot(ps, m.et[3], z);
                    d[4] = dirSlot(ps, w, y);
                    int ignored = 1;
                    current = ecrLength(ps, d, 0, &ignored);
                }
                for (int32_t row = 1; row < 15; row++) {
                    m.ecrRow = row;
                    int conOk = -1;
                    double score = 0;
                    if (ps->fast) score = ps->length - current + ecrLength(ps, d, row, &conOk);
                    const int r = evaluate(ps, m, score, conOk);
                    if (r != 0) return r;
                }
            }
    }
    return 0;
}

double refresh(ParsSearch* ps);

// The second phase of ECR: every NNI of the tree followed by every NNI of
// the result on an edge that does not touch the first one's (the trees two
// NNIs away that no single ECR move reaches).  Scores and moves are judged
// against the tree being swapped.  0, kMoved, or a stopping result.
int ecrSecondPhase(ParsSearch* ps) {
    if (!ps->setsValid || ps->length == kNoScore) refresh(ps);
    const double ref = ps->length;
    std::vector<int32_t> tree(ps->nb, ps->nb + 3 * ps->ids);
    std::vector<Move> firsts;
    const int32_t first = int32_t(ps->n + 1), last = int32_t(ps->ids);
    for (int32_t x = first; x < last; x++)
        for (int k = 0; k < 3; k++) {
            const int32_t y = nbOf(ps, x)[k];
            if (isTip(ps, y) || y < x) continue;
            int32_t a, b, c, d;
            others(ps, x, y, &a, &b);
            if (a > b) std::swap(a, b);
            others(ps, y, x, &c, &d);
            for (int32_t cc : {c, d}) {
                Move m{};
                m.nni = true;
                m.x = x;
                m.y = y;
                m.b = b;
                m.c = cc;
                firsts.push_back(m);
            }
        }
    int result = 0;
    for (const Move& m : firsts) {
        if (getAbortedStatus() != 0) {
            result = 2;
            break;
        }
        applyNni(ps, m.x, m.y, m.b, m.c);
        ps->setsValid = false;
        refresh(ps);
        ps->phase2 = true;
        ps->phase2Ref = ref;
        ps->prefix = m;
        ps->skipX = m.x;
        ps->skipY = m.y;
        result = nniRound(ps);
        ps->phase2 = false;
        if (result == kMoved) return result; // the engine holds the better tree
        std::memcpy(ps->nb, tree.data(), sizeof(int32_t) * tree.size());
        ps->setsValid = false;
        refresh(ps);
        if (result != 0) break;
    }
    return result;
}

struct CutWalk {
    Move m;
    double lessBase; // length less the span of the subtree at its place
};

// The re-rooting list of TBR: edges x-y of the pruned subtree with their
// root sets, distance d from its present root.
void walkSubtree(ParsSearch* ps, int32_t x, int32_t from, uint32_t up, uint32_t d) {
    if (isTip(ps, x) || (ps->limit != 0 && d > ps->limit)) return;
    int32_t y[2];
    others(ps, x, from, &y[0], &y[1]);
    for (int k = 0; k < 2; k++) {
        const uint32_t upNew = ps->upS + d;
        combine(ps, upNew, up, dirSlot(ps, y[1 - k], x));
        const uint32_t q = ps->qBase + ps->nQ;
        combine(ps, q, upNew, dirSlot(ps, y[k], x));
        ps->qx[ps->nQ] = x;
        ps->qy[ps->nQ] = y[k];
        ps->qd[ps->nQ] = int32_t(d);
        ps->nQ++;
        walkSubtree(ps, y[k], x, upNew, d + 1);
    }
}

int evaluateEdge(ParsSearch* ps, CutWalk& w, int32_t u, int32_t v, uint32_t rSlot, uint32_t d) {
    for (uint32_t i = 0; i < ps->nQ; i++) {
        const uint32_t total = d + uint32_t(ps->qd[i]);
        if (total < 2) continue; // the tree itself and the NNI neighbours
        if (ps->limit != 0 && total > ps->limit) continue;
        w.m.u = u;
        w.m.v = v;
        w.m.qx = ps->qd[i] == 0 ? -1 : ps->qx[i];
        w.m.qy = ps->qd[i] == 0 ? -1 : ps->qy[i];
        const uint32_t sub = i == 0 ? dirSlot(ps, w.m.s, w.m.p) : ps->qBase + i;
        int conOk = -1;
        if (ps->fast && ps->con != nullptr) {
            conOk = conCompat(ps->con, sub, rSlot) != ps->conConverse;
            if (conOk == 0) continue;
        }
        const double score = ps->fast ? w.lessBase + span(ps, sub, rSlot) : 0;
        const int r = evaluate(ps, w.m, score, conOk);
        if (r != 0) return r;
    }
    return 0;
}

int walkRest(ParsSearch* ps, CutWalk& w, int32_t x, int32_t from, uint32_t up, uint32_t d) {
    if (isTip(ps, x) || (ps->limit != 0 && d > ps->limit)) return 0;
    int32_t y[2];
    others(ps, x, from, &y[0], &y[1]);
    for (int k = 0; k < 2; k++) {
        const uint32_t upNew = ps->upT + d;
        if (ps->fast) {
            combine(ps, upNew, up, dirSlot(ps, y[1 - k], x));
            combine(ps, ps->rSlot, upNew, dirSlot(ps, y[k], x));
        }
        int r = evaluateEdge(ps, w, x, y[k], ps->rSlot, d);
        if (r != 0) return r;
        r = walkRest(ps, w, y[k], x, upNew, d + 1);
        if (r != 0) return r;
    }
    return 0;
}

// SPR and TBR: every cut s-p (SPR: both directions of every edge whose p is
// internal; TBR: every edge once), every reconnection.
int cutRound(ParsSearch* ps, uint32_t* cursor) {
    uint32_t nCuts = 0;
    for (int32_t p = int32_t(ps->n + 1); p < int32_t(ps->ids); p++)
        for (int k = 0; k < 3; k++) {
            const int32_t s = nbOf(ps, p)[k];
            if (ps->kind == kSearchSwapTBR && !isTip(ps, s) && s > p) continue;
            Move& m = ps->moves[nCuts++];
            m = Move{};
            m.s = s;
            m.p = p;
        }
    for (uint32_t j = 0; j < nCuts; j++) {
        const uint32_t c = (*cursor + j) % nCuts;
        if (getAbortedStatus() != 0) return 2;
        if (ps->obs != nullptr && ps->obs->onStatus != nullptr && dStatusDue()) {
            const int r = ps->obs->onStatus(ps->obs->context, ps);
            if (r != 0) {
                *cursor = c;
                return r;
            }
        }
        CutWalk w{ps->moves[c], 0};
        const int32_t s = w.m.s, p = w.m.p;
        others(ps, p, s, &w.m.a, &w.m.bb);
        const uint32_t sRoot = dirSlot(ps, s, p);
        if (ps->fast) w.lessBase = ps->length - span(ps, sRoot, dirSlot(ps, p, s));
        ps->nQ = 1;
        ps->qd[0] = 0;
        if (ps->kind == kSearchSwapTBR && !isTip(ps, s) && ps->fast) {
            int32_t e, f;
            others(ps, s, p, &e, &f);
            walkSubtree(ps, e, s, dirSlot(ps, f, s), 1);
            walkSubtree(ps, f, s, dirSlot(ps, e, s), 1);
        } else if (ps->kind == kSearchSwapTBR && !isTip(ps, s)) {
            // Slow path: the same list without sets.
            int32_t e, f;
            others(ps, s, p, &e, &f);
            // Depth-first list of edges with distances.
            uint32_t top = 0;
            ps->stack[top++] = e;
            ps->par[e] = s;
            ps->order[e] = 1;
            ps->stack[top++] = f;
            ps->par[f] = s;
            ps->order[f] = 1;
            while (top > 0) {
                const int32_t x = ps->stack[--top];
                const uint32_t d = uint32_t(ps->order[x]);
                if (isTip(ps, x) || (ps->limit != 0 && d > ps->limit)) continue;
                int32_t y1, y2;
                others(ps, x, ps->par[x], &y1, &y2);
                for (int32_t y : {y1, y2}) {
                    ps->qx[ps->nQ] = x;
                    ps->qy[ps->nQ] = y;
                    ps->qd[ps->nQ] = int32_t(d);
                    ps->nQ++;
                    ps->par[y] = x;
                    ps->order[y] = int32_t(d + 1);
                    ps->stack[top++] = y;
                }
            }
        }
        int r = evaluateEdge(ps, w, w.m.a, w.m.bb, dirSlot(ps, p, s), 0);
        if (r == 0) r = walkRest(ps, w, w.m.a, p, dirSlot(ps, w.m.bb, p), 1);
        if (r == 0) r = walkRest(ps, w, w.m.bb, p, dirSlot(ps, w.m.a, p), 1);
        if (r != 0) {
            *cursor = c;
            return r;
        }
    }
    return 0;
}

double refresh(ParsSearch* ps) {
    ps->length = ps->fast ? computeDirSets(ps, ps->anchor) : fullScore(ps);
    if (!ps->fast) ps->setsValid = true;
    return ps->length;
}

} // namespace

ParsSearch* createParsSearch(DataInfo* data) {
    return createParsSearchRooted(data, false);
}

ParsSearch* createParsSearchRooted(DataInfo* data, bool rooted) {
    ParsData* pd = data->parsData;
    if (pd == nullptr || pd->nTips + (rooted ? 1 : 0) < 4) return nullptr;
    ParsSearch* ps = static_cast<ParsSearch*>(allocBlock(sizeof(ParsSearch)));
    if (ps == nullptr) return nullptr;
    std::memset(static_cast<void*>(ps), 0, sizeof *ps);
    ps->data = data;
    ps->pd = pd;
    ps->n = pd->nTips;
    ps->rooted = rooted;
    ps->anchor = rooted ? 0 : 1;
    ps->nt = ps->n + (rooted ? 1 : 0);
    ps->ids = ps->n + ps->nt - 1; // node 0, tips 1..n, nt-2 internal nodes
    const uint32_t n = ps->nt;    // sizes follow the tips of the trees
    ps->upT = 3 * ps->ids;
    ps->upS = ps->upT + n + 2;
    ps->rSlot = ps->upS + n + 2;
    ps->tmp1 = ps->rSlot + 1;
    ps->tmp2 = ps->rSlot + 2;
    ps->qBase = ps->rSlot + 3;
    ps->nSlots = ps->qBase + 2 * n + 2;
    ps->pa = parsPassArrays(pd, kRoleU, false);
    const ParsPassArrays src = ps->pa;
    const uint32_t nUno = src.unoClass.nBlocks, nOrd = src.ordBlocks;
    ps->pa.unoStride = nUno;
    ps->pa.ordStride = 2 * nOrd;
    ps->pa.unoColSteps = nullptr;
    ps->pa.ordColSteps = nullptr;
    if (nUno > 0) ps->uno = static_cast<__m128i*>(allocAlignedArray(16, nUno * ps->nSlots, 16));
    if (nOrd > 0) ps->ord = static_cast<__m128i*>(allocAlignedArray(16, 2 * nOrd * ps->nSlots, 16));
    ps->pa.uno = ps->uno;
    ps->pa.ord = ps->ord;
    ps->nb = allocArrayOf<int32_t>(3 * ps->ids);
    ps->saved = allocArrayOf<int32_t>(3 * ps->ids);
    ps->order = allocArrayOf<int32_t>(2 * n + 2);
    ps->par = allocArrayOf<int32_t>(2 * n + 2);
    ps->stack = allocArrayOf<int32_t>(2 * n + 2);
    ps->parent = allocArrayOf<int32_t>(2 * n + 2);
    ps->qx = allocArrayOf<int32_t>(2 * n + 2);
    ps->qy = allocArrayOf<int32_t>(2 * n + 2);
    ps->qd = allocArrayOf<int32_t>(2 * n + 2);
    ps->moves = allocArrayOf<Move>(3 * n);
    if ((nUno > 0 && ps->uno == nullptr) || (nOrd > 0 && ps->ord == nullptr) || ps->nb == nullptr ||
        ps->saved == nullptr || ps->order == nullptr || ps->par == nullptr || ps->stack == nullptr ||
        ps->parent == nullptr || ps->qx == nullptr || ps->qy == nullptr || ps->qd == nullptr ||
        ps->moves == nullptr)
        return destroyParsSearch(ps);
    for (uint32_t t = uint32_t(ps->anchor); t <= ps->n; t++) {
        if (nUno > 0)
            std::memcpy(ps->uno + size_t(3 * t) * nUno, src.uno + size_t(t) * src.unoStride,
                        size_t(nUno) * 16);
        if (nOrd > 0)
            std::memcpy(ps->ord + size_t(3 * t) * 2 * nOrd, src.ord + size_t(t) * src.ordStride,
                        size_t(nOrd) * 32);
    }
    for (uint32_t i = 0; i < 3 * ps->ids; i++)
        ps->nb[i] = -1;
    ps->base = getBaseScore(data, true);
    ps->eps = pd->scoreEpsilon;
    ps->saveMax = -1e37;
    ps->fast = pd->stm.nChars == 0 && pd->dol.nChars == 0 && pd->dolBlock.nChars == 0 &&
               pd->irrBlock.nChars == 0 && !altScoringOn();
    ps->length = kNoScore;
    return ps;
}

ParsSearch* destroyParsSearch(ParsSearch* ps) {
    if (ps == nullptr) return nullptr;
    deallocAlignedArray(ps->uno, 1);
    deallocAlignedArray(ps->ord, 1);
    deallocArray(ps->nb);
    deallocArray(ps->saved);
    deallocArray(ps->order);
    deallocArray(ps->par);
    deallocArray(ps->stack);
    deallocArray(ps->parent);
    deallocArray(ps->qx);
    deallocArray(ps->qy);
    deallocArray(ps->qd);
    deallocArray(ps->moves);
    destroyConSlots(ps->con);
    deallocBlock(ps);
    return nullptr;
}

uint32_t parsSearchTips(const ParsSearch* ps) {
    return ps->n;
}
size_t parsSearchAdjacencySize(const ParsSearch* ps) {
    return 3 * size_t(ps->ids);
}
bool parsSearchRooted(const ParsSearch* ps) {
    return ps->rooted;
}
int32_t* parsSearchAdjacency(ParsSearch* ps) {
    return ps->nb;
}
void parsSearchTopologyChanged(ParsSearch* ps) {
    ps->setsValid = false;
}

double parsSearchLength(ParsSearch* ps) {
    return refresh(ps);
}

double parsSearchReferenceLength(ParsSearch* ps) {
    return fullScore(ps);
}

// ---------------------------------------------------------------------------
// Stepwise addition

namespace {

void startThreeTipTree(ParsSearch* ps, int32_t t0, int32_t t1, int32_t t2) {
    for (uint32_t i = 0; i < 3 * ps->ids; i++)
        ps->nb[i] = -1;
    const int32_t w = int32_t(ps->n + 1);
    int32_t* a = nbOf(ps, w);
    a[0] = t0;
    a[1] = t1;
    a[2] = t2;
    nbOf(ps, t0)[0] = nbOf(ps, t1)[0] = nbOf(ps, t2)[0] = w;
}

// The constraint kept while the tree grows (a partial tree that satisfies
// the constraint restricted to its taxa can be completed); none under a
// converse constraint, which a partial tree cannot be tested against.
ConSlots* growingConstraint(ParsSearch* ps) {
    return ps->conConverse ? nullptr : ps->con;
}

// Before the edges for tip t are tried: a convexity constraint's threshold
// counts the subsets present once t is joined.  endTip restores it.
void beginTip(ParsSearch* ps, ConSlots* con, int32_t t) {
    if (con == nullptr || con->type != kConConvexity) return;
    const __m128i m = conMask(con, uint32_t(3 * t));
    conSetThresholdFromUnion(con, conMaskIsFull(m) ? ps->partialUnion : _mm_or_si128(ps->partialUnion, m));
}
void endTip(ParsSearch* ps, ConSlots* con) {
    if (con != nullptr && con->type == kConConvexity) con->threshold = ps->conThreshold;
}

// Tip t joins the edge u-v through the free internal node w (the tables
// only).
void joinTip(ParsSearch* ps, int32_t t, int32_t w, int32_t u, int32_t v) {
    replaceNb(ps, v, u, w);
    replaceNb(ps, u, v, w);
    int32_t* a = nbOf(ps, w);
    a[0] = v;
    a[1] = u;
    a[2] = t;
    nbOf(ps, t)[0] = w;
}

// The cost of joining tip t (with the free internal node w) to the edge u-v
// of the partial tree hanging from r (sets and preorder computed): the added
// length (fast path) or the whole length (slow path; the preorder of the
// partial tree is rebuilt afterwards).  kNoScore when con forbids the join.
double joinCost(ParsSearch* ps, ConSlots* con, int32_t r, int32_t t, int32_t w, int32_t u, int32_t v) {
    if (ps->fast) {
        combine(ps, ps->rSlot, dirSlot(ps, v, u), dirSlot(ps, u, v));
        if (con != nullptr && !conCompat(con, ps->rSlot, dirSlot(ps, t, -1))) return kNoScore;
        return span(ps, dirSlot(ps, t, -1), ps->rSlot);
    }
    saveTopology(ps);
    joinTip(ps, t, w, u, v);
    const bool ok = con == nullptr || conTreeOk(ps, r);
    const double cost = ok ? fullScoreFrom(ps, r) : kNoScore;
    restoreTopology(ps);
    preorder(ps, r);
    return cost;
}

// The cheapest edge for tip t on the partial tree hanging from r (sets
// computed): its cost, the edge in *eu-*ev (unchanged when no edge is
// admissible).
double bestInsertion(ParsSearch* ps, int32_t r, uint32_t nOrder, int32_t t, int32_t w, int32_t* eu,
                     int32_t* ev) {
    double best = kNoScore;
    ConSlots* con = growingConstraint(ps);
    beginTip(ps, con, t);
    for (uint32_t i = 0; i < nOrder; i++) {
        const int32_t v = ps->order[i], u = ps->par[v];
        const double cost = joinCost(ps, con, r, t, w, u, v);
        if (cost < best - ps->eps) {
            best = cost;
            *eu = u;
            *ev = v;
        }
    }
    endTip(ps, con);
    return best;
}

} // namespace

namespace {

// Sets of the partial tree hanging from r (fast path) and its preorder.
uint32_t preparePartial(ParsSearch* ps, int32_t r, double* length = nullptr) {
    const double len = ps->fast ? computeDirSets(ps, r) : 0;
    if (length != nullptr) *length = len;
    const uint32_t nOrder = preorder(ps, r);
    if (ps->con != nullptr && ps->con->type == kConConvexity) {
        // The subsets present on the partial tree.
        __m128i present = _mm_setzero_si128();
        for (uint32_t i = 0; i <= nOrder; i++) {
            const int32_t v = i < nOrder ? ps->order[i] : r;
            const __m128i m = conMask(ps->con, uint32_t(3 * v));
            if (isTip(ps, v) && !conMaskIsFull(m)) present = _mm_or_si128(present, m);
        }
        ps->partialUnion = present;
    }
    return nOrder;
}

void insertTip(ParsSearch* ps, int32_t t, int32_t w, int32_t u, int32_t v) {
    joinTip(ps, t, w, u, v);
    ps->setsValid = false;
}

} // namespace

namespace {

// The order of a rooted search starts at the ancestor (tip 0).
std::vector<int32_t> fullOrder(const ParsSearch* ps, const int32_t* order) {
    std::vector<int32_t> full;
    if (ps->rooted) full.push_back(0);
    full.insert(full.end(), order, order + ps->n);
    return full;
}

} // namespace

int parsSearchStepwise(ParsSearch* ps, const int32_t* taxa) {
    const std::vector<int32_t> full = fullOrder(ps, taxa);
    const int32_t* order = full.data();
    startThreeTipTree(ps, order[0], order[1], order[2]);
    for (uint32_t k = 3; k < ps->nt; k++) {
        if (getAbortedStatus() != 0) return 2;
        const int32_t r = order[0], t = order[k], w = int32_t(ps->n + k - 1);
        const uint32_t nOrder = preparePartial(ps, r);
        int32_t u = -1, v = -1;
        bestInsertion(ps, r, nOrder, t, w, &u, &v);
        if (u < 0) return 1;
        insertTip(ps, t, w, u, v);
    }
    refresh(ps);
    return 0;
}

namespace {

// The topology of an adjacency table of the engine's trees hanging from
// tip anchor (one of the partial tree's), as the sorted list of the tip sets below its internal
// edges (tips absent from the table in none): equal keys, equal trees.
std::vector<uint64_t> topologyKey(const int32_t* nb, const ParsSearch* ps, int32_t anchor) {
    const uint32_t n = ps->n, words = (n + 64) / 64, ids = ps->ids;
    std::vector<uint64_t> below(size_t(ids + 1) * words, 0);
    std::vector<int32_t> order, parent(ids + 1, -1), stack{nb[3 * anchor]};
    parent[size_t(nb[3 * anchor])] = anchor;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        order.push_back(v);
        if (uint32_t(v) <= n) continue;
        for (int k = 0; k < 3; k++) {
            const int32_t c = nb[3 * v + k];
            if (c >= 0 && c != parent[size_t(v)]) {
                parent[size_t(c)] = v;
                stack.push_back(c);
            }
        }
    }
    std::vector<std::vector<uint64_t>> sides;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const int32_t v = *it;
        uint64_t* bv = below.data() + size_t(v) * words;
        if (uint32_t(v) <= n) {
            bv[uint32_t(v) / 64] |= uint64_t(1) << (uint32_t(v) % 64);
            continue;
        }
        for (int k = 0; k < 3; k++) {
            const int32_t c = nb[3 * v + k];
            if (c < 0 || c == parent[size_t(v)]) continue;
            const uint64_t* bc = below.data() + size_t(c) * words;
            for (uint32_t i = 0; i < words; i++)
                bv[i] |= bc[i];
        }
        sides.emplace_back(bv, bv + words);
    }
    std::sort(sides.begin(), sides.end());
    std::vector<uint64_t> key;
    for (const auto& side : sides)
        key.insert(key.end(), side.begin(), side.end());
    return key;
}

// Stepwise addition holding up to hold partial trees after every step, from
// the three-tip tree in the engine on: each held tree is grown by each taxon
// taxaFor gives it (called with the tree loaded and its partial sets ready)
// on every admissible edge, and the hold shortest of all these, the first
// found on equal lengths, are held for the next step.  With distinct, a
// tree reached twice (other taxa joined to other held trees) is held once.
// Anchor r is a tip of the three-tip tree.  0, 1 when no join is
// admissible, or 2 when stopped.
int stepwiseHolding(ParsSearch* ps, int32_t r, uint32_t hold, bool distinct, std::vector<int32_t>* held,
                    const std::function<std::vector<int32_t>(uint32_t k, uint32_t nOrder)>& taxaFor) {
    if (hold < 1) hold = 1;
    const size_t size = 3 * size_t(ps->ids);
    held->assign(ps->nb, ps->nb + size);
    struct Candidate {
        double score;
        uint32_t tree;
        int32_t t, u, v;
        std::vector<uint64_t> key;
    };
    std::vector<Candidate> kept;
    std::vector<int32_t> next, work(size);
    for (uint32_t k = 3; k < ps->nt; k++) {
        const int32_t w = int32_t(ps->n + k - 1);
        kept.clear();
        size_t worst = 0;
        const uint32_t nHeld = uint32_t(held->size() / size);
        for (uint32_t h = 0; h < nHeld; h++) {
            if (getAbortedStatus() != 0) return 2;
            const int32_t* tree = held->data() + h * size;
            std::memcpy(ps->nb, tree, size * sizeof(int32_t));
            ps->setsValid = false;
            double partial = 0;
            const uint32_t nOrder = preparePartial(ps, r, &partial);
            const std::vector<int32_t> taxa = taxaFor(k, nOrder);
            ConSlots* con = growingConstraint(ps);
            for (int32_t t : taxa) {
                beginTip(ps, con, t);
                for (uint32_t i = 0; i < nOrder; i++) {
                    const int32_t v = ps->order[i], u = ps->par[v];
                    const double cost = joinCost(ps, con, r, t, w, u, v);
                    if (cost == kNoScore) continue;
                    const double score = partial + cost;
                    if (kept.size() >= hold && !(score < kept[worst].score - ps->eps)) continue;
                    Candidate c{score, h, t, u, v, {}};
                    if (distinct) {
                        // The partial tree it makes; a topology already held
                        // for the next step is not taken twice.
                        std::memcpy(work.data(), tree, size * sizeof(int32_t));
                        for (int j = 0; j < 3; j++) {
                            if (work[3 * size_t(v) + size_t(j)] == u) work[3 * size_t(v) + size_t(j)] = w;
                            if (work[3 * size_t(u) + size_t(j)] == v) work[3 * size_t(u) + size_t(j)] = w;
                        }
                        work[3 * size_t(w)] = v;
                        work[3 * size_t(w) + 1] = u;
                        work[3 * size_t(w) + 2] = t;
                        work[3 * size_t(t)] = w;
                        c.key = topologyKey(work.data(), ps, r);
                        bool seen = false;
                        for (const Candidate& other : kept)
                            if (other.key == c.key) seen = true;
                        if (seen) continue;
                    }
                    if (kept.size() >= hold)
                        kept[worst] = std::move(c);
                    else
                        kept.push_back(std::move(c));
                    // The worst: the first of the largest scores.
                    worst = 0;
                    for (size_t j = 1; j < kept.size(); j++)
                        if (kept[j].score > kept[worst].score + ps->eps) worst = j;
                }
                endTip(ps, con);
            }
        }
        if (kept.empty()) return 1; // no admissible join
        next.resize(kept.size() * size);
        for (size_t j = 0; j < kept.size(); j++) {
            std::memcpy(ps->nb, held->data() + kept[j].tree * size, size * sizeof(int32_t));
            insertTip(ps, kept[j].t, w, kept[j].u, kept[j].v);
            std::memcpy(next.data() + j * size, ps->nb, size * sizeof(int32_t));
        }
        held->swap(next);
    }
    std::memcpy(ps->nb, held->data(), size * sizeof(int32_t));
    ps->setsValid = false;
    refresh(ps);
    return 0;
}

} // namespace

int parsSearchStepwiseHold(ParsSearch* ps, const int32_t* taxa, uint32_t hold, std::vector<int32_t>* held) {
    const std::vector<int32_t> full = fullOrder(ps, taxa);
    const int32_t* order = full.data();
    startThreeTipTree(ps, order[0], order[1], order[2]);
    // Each step joins the next taxon of the order; the trees it makes are
    // distinct since the held trees are.
    return stepwiseHolding(ps, order[0], hold, false, held,
                           [order](uint32_t k, uint32_t) { return std::vector<int32_t>{order[k]}; });
}

namespace {

// The length of the tree of the three tips a, b and c.
double threeTipLength(ParsSearch* ps, int32_t a, int32_t b, int32_t c) {
    if (ps->fast)
        return ps->base + combine(ps, ps->tmp1, dirSlot(ps, a, -1), dirSlot(ps, b, -1)) +
               span(ps, ps->tmp1, dirSlot(ps, c, -1));
    startThreeTipTree(ps, a, b, c);
    return fullScoreFrom(ps, a);
}

// The first three tips of closest and furthest addition: the three (in a
// rooted search the ancestor and two) whose tree is shortest (closest) or
// longest (furthest), the first in index order on ties.  Closest passes
// over a pair whose own difference is not below the best length so far.
void initialTips(ParsSearch* ps, bool furthest, int32_t* out) {
    const int32_t n = int32_t(ps->n);
    double best = furthest ? -1 : kNoScore;
    out[0] = ps->anchor;
    out[1] = ps->anchor + 1;
    out[2] = ps->anchor + 2;
    auto consider = [&](int32_t a, int32_t b, int32_t c) {
        const double len = threeTipLength(ps, a, b, c);
        if (furthest ? len > best + ps->eps : len < best - ps->eps) {
            best = len;
            out[0] = a;
            out[1] = b;
            out[2] = c;
        }
    };
    auto pairDistance = [&](int32_t a, int32_t b) {
        return ps->fast ? span(ps, dirSlot(ps, a, -1), dirSlot(ps, b, -1)) : 0.0;
    };
    if (ps->rooted) {
        for (int32_t i = 1; i <= n; i++) {
            if (!furthest && pairDistance(0, i) >= best) continue;
            for (int32_t j = i + 1; j <= n; j++)
                consider(0, i, j);
        }
        return;
    }
    for (int32_t i = 1; i <= n; i++)
        for (int32_t j = i + 1; j <= n; j++) {
            if (!furthest && pairDistance(i, j) >= best) continue;
            for (int32_t k = j + 1; k <= n; k++)
                consider(i, j, k);
        }
}

// The tips not among the first three, in index order.
std::vector<int32_t> otherTips(const ParsSearch* ps, const int32_t* first) {
    std::vector<int32_t> rest;
    for (int32_t t = ps->anchor; t <= int32_t(ps->n); t++)
        if (t != first[0] && t != first[1] && t != first[2]) rest.push_back(t);
    return rest;
}

} // namespace

void parsSearchFirstTips(ParsSearch* ps, bool furthest, int32_t* tips) {
    initialTips(ps, furthest, tips);
}

int parsSearchStepwiseGreedy(ParsSearch* ps, bool furthest) {
    int32_t first[3];
    initialTips(ps, furthest, first);
    std::vector<int32_t> rest = otherTips(ps, first);
    startThreeTipTree(ps, first[0], first[1], first[2]);
    for (uint32_t k = 3; k < ps->nt; k++) {
        if (getAbortedStatus() != 0) return 2;
        const int32_t r = first[0], w = int32_t(ps->n + k - 1);
        const uint32_t nOrder = preparePartial(ps, r);
        size_t pick = 0;
        int32_t pu = -1, pv = -1;
        double pickCost = 0;
        for (size_t i = 0; i < rest.size(); i++) {
            int32_t u = -1, v = -1;
            const double cost = bestInsertion(ps, r, nOrder, rest[i], w, &u, &v);
            if (u < 0) continue; // no admissible edge for this tip now
            const bool better = pu < 0 || (furthest ? cost > pickCost + ps->eps : cost < pickCost - ps->eps);
            if (better) {
                pick = i;
                pickCost = cost;
                pu = u;
                pv = v;
            }
        }
        if (pu < 0) return 1;
        insertTip(ps, rest[pick], w, pu, pv);
        rest.erase(rest.begin() + long(pick));
    }
    refresh(ps);
    return 0;
}

int parsSearchStepwiseGreedyHold(ParsSearch* ps, bool furthest, uint32_t hold, std::vector<int32_t>* held) {
    int32_t first[3];
    initialTips(ps, furthest, first);
    const int32_t r = first[0];
    startThreeTipTree(ps, first[0], first[1], first[2]);
    // The taxa tried on each held tree: all not yet joined (closest), or the
    // one whose cheapest join costs most (furthest).
    return stepwiseHolding(ps, r, hold, true, held, [ps, r, furthest](uint32_t k, uint32_t nOrder) {
        const int32_t w = int32_t(ps->n + k - 1);
        std::vector<int32_t> rest;
        for (uint32_t t = 1; t <= ps->n; t++)
            if (nbOf(ps, int32_t(t))[0] < 0) rest.push_back(int32_t(t));
        if (furthest) {
            int32_t pick = -1;
            double pickCost = 0;
            for (int32_t t : rest) {
                int32_t u = -1, v = -1;
                const double cost = bestInsertion(ps, r, nOrder, t, w, &u, &v);
                if (u < 0) continue;
                if (pick < 0 || cost > pickCost + ps->eps) {
                    pick = t;
                    pickCost = cost;
                }
            }
            rest.assign(pick < 0 ? 0 : 1, pick);
        }
        return rest;
    });
}

void parsSearchOrderAsIs(const ParsSearch* ps, int32_t* order) {
    for (uint32_t i = 0; i < ps->n; i++)
        order[i] = int32_t(i + 1);
}

void parsSearchOrderRandom(const ParsSearch* ps, int32_t* order, RNGState* rng) {
    parsSearchOrderAsIs(ps, order);
    for (uint32_t i = ps->n; i > 1; i--) {
        const uint32_t j = randomInteger(rng, i);
        std::swap(order[i - 1], order[j]);
    }
}

void parsSearchOrderSimple(ParsSearch* ps, int32_t refTip, int32_t* order) {
    // A rooted search measures from the ancestor, which comes first anyway.
    if (ps->rooted) refTip = 0;
    std::vector<double> dist(ps->n + 1, 0);
    for (uint32_t t = 1; t <= ps->n; t++)
        dist[t] = span(ps, dirSlot(ps, refTip, -1), dirSlot(ps, int32_t(t), -1));
    parsSearchOrderAsIs(ps, order);
    std::stable_sort(order, order + ps->n, [&](int32_t a, int32_t b) {
        if (a == refTip || b == refTip) return a == refTip && b != refTip;
        return dist[size_t(a)] < dist[size_t(b)];
    });
}

// ---------------------------------------------------------------------------
// Swapping

int parsSearchSwap(ParsSearch* ps, int kind, uint32_t reconLimit, double rearrLimit, const SwapObserver* obs,
                   SwapStats* stats) {
    if (kind == kSearchSwapNone) return 0;
    ps->kind = kind;
    ps->limit = kind == kSearchSwapNNI ? 1 : reconLimit;
    ps->rearrLimit = rearrLimit;
    ps->obs = obs;
    ps->stats = stats;
    ps->visit = nullptr;
    uint32_t cursor = 0;
    ps->conUnqualified = ps->con != nullptr && ps->conConverse && conTreeOk(ps, 1);
    if (ps->conUnqualified) ps->setsValid = false;
    for (;;) {
        if (!ps->setsValid || ps->length == kNoScore) refresh(ps);
        if (ps->length == kNoScore) return 1;
        ps->haveBest = false;
        int r = kind == kSearchSwapECR ? ecrRound(ps) : nniRound(ps);
        if (r == 0 && kind != kSearchSwapNNI && kind != kSearchSwapECR && ps->limit != 1)
            r = cutRound(ps, &cursor);
        if (r == 0 && kind == kSearchSwapECR && !ps->haveBest) r = ecrSecondPhase(ps);
        if (r == 0 && ps->haveBest) {
            // Steepest descent: the best tree of the round.
            applyMove(ps, ps->bestMove);
            ps->conUnqualified = false;
            if (obs != nullptr && obs->onBetter != nullptr) {
                r = obs->onBetter(obs->context, ps, ps->bestScore);
                if (r != 0) return r;
            }
            stats->moves++;
            cursor = 0;
            continue;
        }
        if (r == kMoved) continue;
        return r;
    }
}

void parsSearchSetSteepest(ParsSearch* ps, bool steepest) {
    ps->steepest = steepest;
}

void parsSearchSetSaveBound(ParsSearch* ps, double saveMax, bool noMove) {
    ps->saveMax = saveMax;
    ps->noMove = noMove;
}

int parsSearchEnumerate(ParsSearch* ps, int kind, uint32_t reconLimit,
                        int (*visit)(void* context, ParsSearch* ps, double score), void* context) {
    if (kind == kSearchSwapNone) return 0;
    ps->kind = kind;
    ps->limit = kind == kSearchSwapNNI ? 1 : reconLimit;
    ps->visit = visit;
    ps->visitContext = context;
    refresh(ps);
    int r = kind == kSearchSwapECR ? ecrRound(ps) : nniRound(ps);
    uint32_t cursor = 0;
    if (r == 0 && kind != kSearchSwapNNI && kind != kSearchSwapECR && ps->limit != 1)
        r = cutRound(ps, &cursor);
    ps->visit = nullptr;
    return r;
}

int parsSearchEnumerateEcrSecondPhase(ParsSearch* ps,
                                      int (*visit)(void* context, ParsSearch* ps, double score),
                                      void* context) {
    ps->kind = kSearchSwapECR;
    ps->visit = visit;
    ps->visitContext = context;
    refresh(ps);
    const int r = ecrSecondPhase(ps);
    ps->visit = nullptr;
    return r;
}

// ---------------------------------------------------------------------------
// Conversion to and from working trees

void parsSearchToTree(const ParsSearch* ps, Tree* tree) {
    initNodes(tree, ps->n);
    TreeNode* nodes = tree->nodes;
    // Records: tip id t is record t (tips[t-1]), internal id v record v; the
    // ancestor of a rooted search (id 0) is the special root, record 0.
    const int32_t anchor = ps->anchor;
    std::vector<int32_t> stack{anchor};
    std::vector<int32_t> parent(ps->ids, -1);
    parent[size_t(anchor)] = anchor == 0 ? -2 : 0;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        TreeNode* node = nodes + v;
        TreeNode* last = nullptr;
        const int32_t* a = ps->nb + 3 * v;
        for (int k = 0; k < 3; k++) {
            const int32_t c = a[k];
            if (c < 0 || c == parent[size_t(v)]) continue;
            parent[size_t(c)] = v;
            TreeNode* child = nodes + c;
            child->anc = node;
            child->nextSib = nullptr;
            if (last == nullptr)
                node->firstChild = child;
            else
                last->nextSib = child;
            last = child;
            stack.push_back(c);
        }
    }
    tree->root = nodes + anchor;
    nodes[anchor].anc = nullptr;
    if (ps->rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    tree->flags |= TREE_BINARY;
    tree->lastRearrNode = nullptr;
    setTraversalSeq(tree);
}

int parsSearchFromTree(ParsSearch* ps, const Tree* tree) {
    const uint32_t n = ps->n, nRec = 2 * n + 1;
    if (tree->maxTips < n) return 1;
    std::vector<std::vector<int32_t>> adj(nRec);
    for (uint32_t i = 0; i < nRec; i++) {
        const TreeNode* v = tree->nodes + i;
        if (v->anc == nullptr) continue;
        const int32_t a = int32_t(v->anc - tree->nodes);
        if (a < 0 || uint32_t(a) >= nRec) return 1;
        adj[i].push_back(a);
        adj[size_t(a)].push_back(int32_t(i));
    }
    // A rooted search takes rooted trees only: the special root (the
    // ancestor) is then a tip.
    if (ps->rooted && !(tree->flags & TREE_ROOTED)) return 1;
    // Suppress nodes of degree 2 (the special root of an unrooted search,
    // unary internal nodes).
    for (uint32_t i = 0; i < nRec; i++) {
        if ((i >= 1 && i <= n) || (i == 0 && ps->rooted) || adj[i].size() != 2) continue;
        const int32_t x = adj[i][0], y = adj[i][1];
        for (int32_t& e : adj[size_t(x)])
            if (e == int32_t(i)) e = y;
        for (int32_t& e : adj[size_t(y)])
            if (e == int32_t(i)) e = x;
        adj[i].clear();
    }
    std::vector<int32_t> map(nRec, -1);
    int32_t next = int32_t(n + 1);
    for (uint32_t i = uint32_t(ps->anchor); i <= n; i++) {
        if (adj[i].size() != 1) return 1;
        map[i] = int32_t(i);
    }
    for (uint32_t i = 0; i < nRec; i++) {
        if (i <= n && i >= uint32_t(ps->anchor)) continue;
        if (adj[i].empty()) continue;
        if (adj[i].size() != 3 || next >= int32_t(ps->ids)) return 1;
        map[i] = next++;
    }
    if (next != int32_t(ps->ids)) return 1;
    for (uint32_t i = 0; i < 3 * ps->ids; i++)
        ps->nb[i] = -1;
    for (uint32_t i = 0; i < nRec; i++)
        for (size_t k = 0; k < adj[i].size(); k++)
            if (map[i] >= 0) ps->nb[3 * map[i] + int32_t(k)] = map[size_t(adj[i][k])];
    ps->setsValid = false;
    ps->length = kNoScore;
    return 0;
}

// ---------------------------------------------------------------------------
// Topological constraints

int parsSearchSetConstraint(ParsSearch* ps, const ConstraintDef* def, bool converse) {
    ps->con = destroyConSlots(ps->con);
    ps->conConverse = false;
    ps->conUnqualified = false;
    if (def == nullptr) return 0;
    ps->con = createConSlots(def, ps->nSlots);
    if (ps->con == nullptr) return 1;
    const DataInfo* data = ps->data;
    __m128i present = _mm_setzero_si128();
    for (uint32_t t = 1; t <= ps->n; t++) {
        const uint32_t stored = t - 1 < data->nActive ? uint32_t(data->activeToStored[t - 1]) : t - 1;
        conEncodeTaxon(ps->con, def, 3 * t, stored);
        const __m128i m = ps->con->type == kConConvexity ? conMask(ps->con, 3 * t) : _mm_setzero_si128();
        if (ps->con->type == kConConvexity && !conMaskIsFull(m)) present = _mm_or_si128(present, m);
    }
    // The ancestor of a rooted search is outside every group.
    if (ps->rooted) conEncodeRoot(ps->con, 0);
    if (ps->con->type == kConConvexity) conSetThresholdFromUnion(ps->con, present);
    ps->conThreshold = ps->con->threshold;
    ps->conConverse = converse;
    ps->setsValid = false;
    return 0;
}

bool parsSearchConstraintSatisfied(ParsSearch* ps) {
    if (ps->con == nullptr) return true;
    const bool ok = conTreeOk(ps, ps->anchor);
    ps->setsValid = false;
    return ok;
}

int parsSearchApplyEcr(ParsSearch* ps, int32_t x, int32_t y, int32_t z, int32_t row) {
    if (row < 0 || row >= 15 || isTip(ps, x) || isTip(ps, y) || isTip(ps, z)) return 1;
    int32_t* ay = nbOf(ps, y);
    int k = 0;
    while (k < 3 && ay[k] != x && ay[k] != z)
        k++;
    int32_t w = -1;
    for (int j = 0; j < 3; j++)
        if (ay[j] != x && ay[j] != z) w = ay[j];
    const bool adjacent =
        (ay[0] == x || ay[1] == x || ay[2] == x) && (ay[0] == z || ay[1] == z || ay[2] == z);
    if (!adjacent || w < 0 || x == z) return 1;
    Move m = ecrMove(ps, x, y, z, w);
    m.ecrRow = row;
    applyMove(ps, m);
    ps->length = kNoScore;
    return 0;
}
