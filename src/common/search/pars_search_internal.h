// The parts of the parsimony search engine (pars_search.h) shared by its
// files: the engine's state, the rearrangement record, the adjacency and
// set helpers of the inner loops (inline, so that every part keeps them
// inlined), and the steps one part calls in another.  pars_search.cpp holds
// the engine, its scores and its trees, pars_search_stepwise.cpp stepwise
// addition, pars_search_swap.cpp NNI, SPR, TBR and the swap loop,
// pars_search_ecr.cpp ECR.
#pragma once

#include <cstdint>
#include <cstring>

#include "src/common/parsimony/pars_data.h"
#include "src/common/parsimony/state_sets.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/pars_search.h"

namespace pars_search_detail {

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
    // ex[1]), resolved as row ecrRow of refinementTable.
    bool ecr;
    int32_t ex[3], et[5];
    int32_t ecrRow;
    // The second phase of ECR: an NNI (x, y, b, c as above) applied first.
    bool pre;
    int32_t px, py, pb, pc;
};

// Internal result: the search moved to a better tree.
constexpr int kMoved = -1;

} // namespace pars_search_detail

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
    pars_search_detail::Move* moves; // NNI list or cut list of one round
    double base;                     // score of the tips' own extra steps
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
    pars_search_detail::Move bestMove;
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
    pars_search_detail::Move prefix;
    int32_t skipX, skipY;
};

namespace pars_search_detail {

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

inline void saveTopology(ParsSearch* ps) {
    std::memcpy(ps->saved, ps->nb, sizeof(int32_t) * 3 * ps->ids);
}
inline void restoreTopology(ParsSearch* ps) {
    std::memcpy(ps->nb, ps->saved, sizeof(int32_t) * 3 * ps->ids);
}

// Preorder of the tree hanging from tip r: order and par filled; returns
// the number of nodes listed (r excluded).
uint32_t preorder(ParsSearch* ps, int32_t r);
// Every directional set of the tree hanging from tip r, and its length.
double computeDirSets(ParsSearch* ps, int32_t r);
// Whether the tree (or partial tree) hanging from tip r satisfies the
// constraint (the preorder scratch is overwritten).
bool conTreeOk(ParsSearch* ps, int32_t r);
// The reference score of the tree hanging from tip r (the full pass of the
// parsimony module), and of the tree hanging from the anchor.
double fullScoreFrom(ParsSearch* ps, int32_t r);
double fullScore(ParsSearch* ps);
// The sets (or the full score) and the length of the current tree.
double refresh(ParsSearch* ps);

void applyNni(ParsSearch* ps, int32_t x, int32_t y, int32_t b, int32_t c);
void applyMove(ParsSearch* ps, const Move& m);
// Re-links the cluster of an ECR move as its row says (pars_search_ecr.cpp).
void applyEcr(ParsSearch* ps, const Move& m);

// One candidate with its incremental score (fast path) or none (slow path:
// applied and scored in full).  Returns 0 to go on, kMoved after moving to
// a better tree, or a stopping result.
// conOk: the candidate is admissible under the constraint (1), is not (0),
// or must be checked on the whole rearranged tree (-1).
int evaluate(ParsSearch* ps, const Move& m, double score, int conOk = 1);
// NNI around every internal edge: 0, kMoved or a stopping result.
int nniRound(ParsSearch* ps);
// ECR's rounds: every path of three internal nodes, and the second phase
// of two NNIs.  0, kMoved or a stopping result.
int ecrRound(ParsSearch* ps);
int ecrSecondPhase(ParsSearch* ps);

} // namespace pars_search_detail
