// ECR, the double-edge contract-and-refine rearrangement of the parsimony
// search engine: its 15 resolutions, its rounds and the move applied by
// hand.
#include <algorithm>
#include <cstring>
#include <vector>

#include "src/common/search/constraints.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/pars_search_internal.h"
#include "src/common/trees/refinement_table.h"
#include "zek/io/user_activity.h"

using namespace pars_search_detail;

namespace {

// The length of the five-leaf tree of an ECR row of refinementTable (the
// rest of the tree hangs above the four subtrees; row 0 is the tree as it
// stands) over the sets of the subtrees (d[0..3]) and of the rest (d[4]);
// the constraint sets of the last joins are left in tmp2 and rSlot.
// *conOk: whether the row is admissible (with a constraint).
double ecrLength(ParsSearch* ps, const uint32_t* d, int32_t rowIndex, int* conOk) {
    const RefinementRow& row = refinementTable[rowIndex];
    double len = combine(ps, ps->tmp1, d[row.a], d[row.b]);
    if (row.shape == 1) {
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

} // namespace

namespace pars_search_detail {

// Re-links the cluster of an ECR move: the subtrees hang from the path's
// three nodes as the row says.
void applyEcr(ParsSearch* ps, const Move& m) {
    const int32_t x = m.ex[0], y = m.ex[1], z = m.ex[2];
    const RefinementRow& row = refinementTable[m.ecrRow];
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
    if (row.shape == 1) {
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
                for (int32_t row = 1; row < kRefinementRows; row++) {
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

} // namespace pars_search_detail

int parsSearchApplyEcr(ParsSearch* ps, int32_t x, int32_t y, int32_t z, int32_t row) {
    if (row < 0 || row >= kRefinementRows || isTip(ps, x) || isTip(ps, y) || isTip(ps, z)) return 1;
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
