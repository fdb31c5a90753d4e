// Branch swapping of the parsimony search engine: NNI, SPR and TBR rounds,
// each candidate scored incrementally, and the swap loop.
#include <algorithm>
#include <cstring>

#include "src/common/search/search_status.h"
#include "src/common/search/constraints.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/pars_search_internal.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

using namespace pars_search_detail;

namespace pars_search_detail {

// Judges one candidate m, with the tree unchanged on return unless the move is taken. Returns 0 to
// go on with the round, kMoved once m has been applied for good, 4 at the rearrangement limit, or
// any nonzero code of a callback. The callers pass every nonzero value straight up, which ends the
// round.
int evaluate(ParsSearch* ps, const Move& m, double score, int conOk) {
    // Two NNIs away the quartet test of the second NNI does not decide.
    if (ps->phase2) conOk = -1;
    // A negative conOk means undecided: the candidate tree is built, tested and undone. This comes
    // before the full scoring below, so a rejected tree is never scored the slow way.
    if (ps->con != nullptr && conOk < 0) {
        saveTopology(ps);
        applyMove(ps, m);
        conOk = conTreeOk(ps, ps->anchor) != ps->conConverse;
        restoreTopology(ps);
        ps->setsValid = ps->fast;
    }
    if (ps->con != nullptr && conOk == 0) return 0;
    // Without fast the passed score is only a placeholder (the callers' increments are 0), so the
    // tree is built and scored in full.
    if (!ps->fast) {
        saveTopology(ps);
        applyMove(ps, m);
        score = fullScore(ps);
        restoreTopology(ps);
    }
    // In enumeration the visitor sees the applied tree, and the return here keeps stats, limits
    // and comparisons out of play; the enumerating functions set no stats of their own.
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
        // Only a gain of more than eps replaces the best, so ties keep the earliest candidate:
        // with length 100 and a small eps, scores 98, 97, 97 leave the first 97.
        if (!ps->haveBest || score < ps->bestScore - ps->eps) {
            ps->haveBest = true;
            ps->bestMove = m;
            // bestMove is applied after the round by parsSearchSwap, so the first NNI of the pair
            // must be stored along with the second.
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
        // No saveTopology here: the move is meant to stay. If onBetter then stops the search, the
        // new tree remains in place, though stats->moves does not count it.
        applyMove(ps, m);
        ps->conUnqualified = false;
        if (ps->obs != nullptr && ps->obs->onBetter != nullptr) {
            const int r = ps->obs->onBetter(ps->obs->context, ps, score);
            if (r != 0) return r;
        }
        ps->stats->moves++;
        return kMoved;
    }
    // Reached also by better trees when steepest or noMove is set, so onEqual sees those too. With
    // length 100, saveMax 102 and a small eps, a tree of 101 is reported and one of 103 is not.
    if (!ps->conUnqualified && (score <= length + ps->eps || score <= ps->saveMax + ps->eps) &&
        ps->obs != nullptr && ps->obs->onEqual != nullptr) {
        saveTopology(ps);
        applyMove(ps, m);
        result = ps->obs->onEqual(ps->obs->context, ps, score);
        restoreTopology(ps);
        ps->setsValid = true; // the sets still belong to the restored tree
    }
    // A limit of 0 or less means none, and a nonzero result of onEqual takes precedence. A taken
    // move has returned above, so the limit then stops the search at a later candidate.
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
            // Each internal edge is met from both of its ends; keeping y > x handles it once.
            if (isTip(ps, y) || y < x) continue;
            // Second phase of ECR: NNIs touching the first NNI's edge give
            // trees that the first phase has tried.
            if (ps->phase2 && (x == ps->skipX || x == ps->skipY || y == ps->skipX || y == ps->skipY))
                continue;
            if (getAbortedStatus() != 0) return 2;
            if (ps->obs != nullptr && ps->obs->onStatus != nullptr && searchStatusDue()) {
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
                // Cost of the three joins inside the quartet as it stands. The four outer subtrees
                // do not change, so the difference of these sums is the change in length: joins
                // costing 5 now and 3 after the exchange turn length 100 into 98.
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
                // After kMoved the neighbours read above describe the former tree, so the round
                // must not go on.
                if (r != 0) return r;
            }
        }
    }
    return 0;
}

} // namespace pars_search_detail

namespace {

// State of one cut. cutRound fixes s, p, a and bb; evaluateEdge rewrites u, v, qx and qy for each
// candidate, and evaluate copies the move if it is to be kept.
struct CutWalk {
    Move m;
    double lessBase; // length less the span of the subtree at its place
};

// The re-rooting list of TBR: edges x-y of the pruned subtree with their
// root sets, distance d from its present root.
void walkSubtree(ParsSearch* ps, int32_t x, int32_t from, uint32_t up, uint32_t d) {
    // Every edge below x is at least d away from the present root, so the whole branch can be
    // dropped once d passes the limit.
    if (isTip(ps, x) || (ps->limit != 0 && d > ps->limit)) return;
    int32_t y[2];
    others(ps, x, from, &y[0], &y[1]);
    for (int k = 0; k < 2; k++) {
        // One scratch slot per depth: the second child overwrites the first child's set, while the
        // set of the level above, still needed as up, stays intact through the recursion.
        const uint32_t upNew = ps->upS + d;
        combine(ps, upNew, up, dirSlot(ps, y[1 - k], x));
        // The set at edge x-y[k] joins all that lies on x's side with the subtree of y[k]. These
        // slots must keep their contents until the cut is finished, hence one per list entry.
        const uint32_t q = ps->qBase + ps->nQ;
        combine(ps, q, upNew, dirSlot(ps, y[k], x));
        ps->qx[ps->nQ] = x;
        ps->qy[ps->nQ] = y[k];
        ps->qd[ps->nQ] = int32_t(d);
        ps->nQ++;
        walkSubtree(ps, y[k], x, upNew, d + 1);
    }
}

// Tries reconnecting edge u-v, at distance d from the cut, with every root in the list. The
// distances of both sides add up: with a limit of 3, d = 2 passes with a root at distance 1 but
// not with one at 2.
int evaluateEdge(ParsSearch* ps, CutWalk& w, int32_t u, int32_t v, uint32_t rSlot, uint32_t d) {
    for (uint32_t i = 0; i < ps->nQ; i++) {
        const uint32_t total = d + uint32_t(ps->qd[i]);
        if (total < 2) continue; // the tree itself and the NNI neighbours
        if (ps->limit != 0 && total > ps->limit) continue;
        w.m.u = u;
        w.m.v = v;
        // -1 marks that the subtree keeps its present root; entry 0 has no edge of its own, which
        // is also why its set is read from the tree rather than from qBase.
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

// Counterpart of walkSubtree in the remaining tree, evaluating each edge at once instead of
// listing it. A single rSlot is therefore enough, while the up sets need one slot per depth.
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
            // An internal edge 9-12 is thus cut only with p = 12 and s = 9. Re-rooting covers what
            // the other direction would add, which SPR lacks.
            if (ps->kind == kSearchSwapTBR && !isTip(ps, s) && s > p) continue;
            Move& m = ps->moves[nCuts++];
            m = Move{};
            m.s = s;
            m.p = p;
        }
    for (uint32_t j = 0; j < nCuts; j++) {
        // The start rotates: with 10 cuts and cursor 7 the order is 7, 8, 9, 0 to 6. After a move
        // the next round resumes near the cut that gave it instead of repeating the early ones.
        const uint32_t c = (*cursor + j) % nCuts;
        if (getAbortedStatus() != 0) return 2;
        if (ps->obs != nullptr && ps->obs->onStatus != nullptr && searchStatusDue()) {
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
        // The two pieces keep their own lengths wherever they are joined, so only the span
        // changes: length 100 with span 4 here gives 96, and a place with span 2 scores 98.
        if (ps->fast) w.lessBase = ps->length - span(ps, sRoot, dirSlot(ps, p, s));
        // Entry 0 is the present root at distance 0. For SPR, or when s is a tip, it remains the
        // only entry.
        ps->nQ = 1;
        ps->qd[0] = 0;
        if (ps->kind == kSearchSwapTBR && !isTip(ps, s) && ps->fast) {
            int32_t e, f;
            others(ps, s, p, &e, &f);
            // With s taken out, e and f become neighbours, so each side starts with the other's
            // set as the one above it.
            walkSubtree(ps, e, s, dirSlot(ps, f, s), 1);
            walkSubtree(ps, f, s, dirSlot(ps, e, s), 1);
        } else if (ps->kind == kSearchSwapTBR && !isTip(ps, s)) {
            // Slow path: the same list without sets.
            int32_t e, f;
            others(ps, s, p, &e, &f);
            // Depth-first list of edges with distances.
            uint32_t top = 0;
            // The arrays par and order serve here as scratch for each node's parent and its
            // distance from the root; whatever they held is overwritten.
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
        // The old place itself, at distance 0: only roots at distance 2 or more pass evaluateEdge,
        // so this yields nothing for SPR.
        int r = evaluateEdge(ps, w, w.m.a, w.m.bb, dirSlot(ps, p, s), 0);
        // With p gone, a and bb are joined directly; the set seen from a across the cut is
        // therefore bb's.
        if (r == 0) r = walkRest(ps, w, w.m.a, p, dirSlot(ps, w.m.bb, p), 1);
        if (r == 0) r = walkRest(ps, w, w.m.bb, p, dirSlot(ps, w.m.a, p), 1);
        if (r != 0) {
            *cursor = c;
            return r;
        }
    }
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Swapping

int parsSearchSwap(ParsSearch* ps, int kind, uint32_t reconLimit, double rearrLimit, const SwapObserver* obs,
                   SwapStats* stats) {
    // Repeats rounds until one finds no move to take, then returns 0. Returns 1 if the tree has no
    // score, otherwise the code that stopped a round.
    if (kind == kSearchSwapNone) return 0;
    ps->kind = kind;
    // A limit of 0 means unlimited distance.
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
        // A stored best move names nodes of the tree it was found on, so it must not outlive its
        // round.
        ps->haveBest = false;
        int r = kind == kSearchSwapECR ? ecrRound(ps) : nniRound(ps);
        // cutRound skips the NNI neighbours, hence the NNI round first. When moves are taken at
        // once, cuts are tried only if no NNI improved; under steepest both rounds compete for the
        // same best move.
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
        // The move has already been applied inside the round. Unlike after a steepest move, the
        // cursor is kept.
        if (r == kMoved) continue;
        return r;
    }
}

void parsSearchSetSteepest(ParsSearch* ps, bool steepest) {
    ps->steepest = steepest;
}

// With noMove, evaluate takes no move and stores no best one, so parsSearchSwap ends after a
// single pass over the neighbours.
void parsSearchSetSaveBound(ParsSearch* ps, double saveMax, bool noMove) {
    ps->saveMax = saveMax;
    ps->noMove = noMove;
}

// Runs one round with evaluate in visiting mode: each neighbour the constraint admits is applied,
// shown to visit and undone. A nonzero return of visit ends the enumeration and is passed back.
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
    // Cleared so that a later evaluation does not call back into a finished caller's context.
    ps->visit = nullptr;
    return r;
}

// Runs the second phase alone, whereas parsSearchSwap enters it only after a first phase without a
// better tree.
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
