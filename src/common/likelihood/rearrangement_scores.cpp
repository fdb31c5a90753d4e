#include "src/common/likelihood/rearrangement_scores.h"

#include <new>
#include <vector>

#include "src/common/likelihood/ml_condlike.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "zek/io/messages.h"

namespace {

constexpr double kNone = 1e37;
// The gradient tolerance of the Newton steps on the branches at a join: a
// step from a gradient g gains about g^2 / 2h, h being the second
// derivative (hundreds to millions for a branch of hundreds of sites), so
// stopping at |g| = 0.5 leaves the score within a small fraction of a unit
// of the branch's optimum.
constexpr double kJoinTol = 0.5;

} // namespace

struct RearrScorer {
    uint32_t n = 0;     // tips
    uint32_t nodes = 0; // 2n - 2
    bool anchored = false;
    // The layout the arrays were made for: another group or array length
    // makes new ones.
    ModelGroup* group = nullptr;
    uint32_t claLength = 0;
    bool single = false;
    ClaPool* pool = nullptr;
    std::vector<CondLikeArray*> spare; // arrays of the pool not in use
    Tree* tree = nullptr;              // the anchor's records (tips' codes)
    std::vector<int32_t> adj;          // 3 per node
    std::vector<double> len;           // 3 per node: the branch to adj[3v+k]
    // The array at internal node v of the part away from adj[3v+k].
    std::vector<CondLikeArray*> dir;
    // The anchor rooted at tip 0: parent, and preorder entry and exit, so
    // that "w lies below v" is enter[v] <= enter[w] < leave[v].
    std::vector<int32_t> parent, enter, leave;
    // The current cut and the arrays of its sides towards it: near[3v+k],
    // the array at v of the part of v's side (the cut's end taken out)
    // away from adj[3v+k]; the slots filled, to empty at the next cut.
    int32_t cutX = -1, cutY = -1;
    std::vector<CondLikeArray*> near;
    std::vector<uint32_t> nearUsed;
    // Scratch: the two join arrays, the array of x's join refitted by an
    // optimised look (joinX stays as it is for the next move), and the
    // carriers of branch lengths.
    CondLikeArray* joinX = nullptr;
    CondLikeArray* joinY = nullptr;
    CondLikeArray* joinXFit = nullptr;
    CondLikeArray* work = nullptr;
    // What joinX holds when it is the fork of x's join at the lengths the
    // move gives it (TBR tries every join of y's side with the same join
    // of x's side in turn): the cut, x's branch and the two lengths.
    bool joinXKept = false;
    int32_t keptX = -1, keptY = -1, keptXa = -1, keptXb = -1;
    double keptLa = 0.0, keptLb = 0.0;
    // Counts the arrays made into joinX (and the cuts), so that what was
    // made from one of them is known to be out of date.
    uint64_t joinXMade = 0;
    // The near form of the input at x for the estimates of unoptimised
    // looks (EdgeNearForm): made from that input (joinX at formMade, or an
    // array or tip of the anchor) through the branch x-y at length formT.
    EdgeNearForm form;
    uint64_t formMade = 0;
    const CondLikeArray* formCla = nullptr;
    const TreeNode* formTip = nullptr;
    double formT = 0.0;
    TreeNode lengths[6];
    // The move scored last and the lengths its joins ended with.
    RearrMove last{-1, -1, -1, -1, -1, -1};
    double lastXa = 0.0, lastXb = 0.0, lastYa = 0.0, lastYb = 0.0, lastXY = 0.0;
    bool lastValid = false;
    // Lending to the scoring of a rearranged tree (rearrLendArrays): the
    // move and its tree; per tree node (by id, tree->tips + v) whether its
    // own branch differs from the anchor's (another branch or another
    // length), and how many branches below it do; all of them.
    struct Lending {
        RearrMove move{-1, -1, -1, -1, -1, -1};
        const Tree* tree = nullptr;
        std::vector<uint8_t> changed;
        std::vector<uint32_t> changedBelow;
        uint32_t changedAll = 0;
        // Every branch had changed at a look: the passes go on changing
        // them, so nothing is looked for again.
        bool spent = false;
        ClaLender lender{};
    } lending;
};

namespace {

int32_t slotOf(const RearrScorer* s, int32_t v, int32_t w) {
    for (int k = 0; k < 3; ++k)
        if (s->adj[3 * size_t(v) + size_t(k)] == w) return k;
    return -1;
}

bool isTip(const RearrScorer* s, int32_t v) {
    return uint32_t(v) < s->n;
}

bool below(const RearrScorer* s, int32_t v, int32_t w) {
    return s->enter[size_t(v)] <= s->enter[size_t(w)] && s->enter[size_t(w)] < s->leave[size_t(v)];
}

TreeNode* tipNode(const RearrScorer* s, int32_t v) {
    return s->tree->tips + v;
}

CondLikeArray* takeArray(RearrScorer* s) {
    if (s->spare.empty()) return nullptr;
    CondLikeArray* a = s->spare.back();
    s->spare.pop_back();
    return a;
}

void dropNear(RearrScorer* s) {
    for (uint32_t i : s->nearUsed) {
        s->spare.push_back(s->near[i]);
        s->near[i] = nullptr;
    }
    s->nearUsed.clear();
    s->cutX = s->cutY = -1;
    s->joinXKept = false;
    ++s->joinXMade;
    s->form.valid = false;
}

void dropAnchor(RearrScorer* s) {
    dropNear(s);
    for (CondLikeArray*& a : s->dir)
        if (a != nullptr) {
            s->spare.push_back(a);
            a = nullptr;
        }
    s->anchored = false;
}

// A pool for the group's layout with room for the anchor's arrays, a cut's
// arrays on both sides and the scratch arrays.
bool ensurePool(RearrScorer* s, ModelGroup* group) {
    const bool single = claIsSinglePrecision(group);
    if (s->pool != nullptr && s->group == group && s->claLength == group->claLength && s->single == single)
        return true;
    dropAnchor(s);
    s->pool = destroyClaPool(s->pool);
    s->spare.clear();
    s->joinX = s->joinY = s->joinXFit = s->work = nullptr;
    const uint32_t count = 3 * (s->n - 2) + 2 * s->nodes + 4;
    s->pool = createClaPool(group, count, true);
    if (s->pool == nullptr) {
        errorMsg(0, "Not enough memory for the arrays of the likelihood search.");
        return false;
    }
    s->group = group;
    s->claLength = group->claLength;
    s->single = single;
    for (uint32_t i = 0; i < count; ++i)
        s->spare.push_back(&s->pool->arrays[count - 1 - i]);
    s->joinX = takeArray(s);
    s->joinY = takeArray(s);
    s->joinXFit = takeArray(s);
    s->work = takeArray(s);
    return true;
}

// A length carrier for an input.
const TreeNode* carrier(RearrScorer* s, int i, double t) {
    s->lengths[i].brlen = t;
    return &s->lengths[i];
}

// The anchor's array at w of the part away from v (w a neighbour of v),
// reached through a branch of length t carried by carrier i.
ForkInput anchorInput(RearrScorer* s, int32_t w, int32_t v, int i, double t) {
    if (isTip(s, w)) return ForkInput{carrier(s, i, t), nullptr, tipNode(s, w)};
    return ForkInput{carrier(s, i, t), s->dir[3 * size_t(w) + size_t(slotOf(s, w, v))], nullptr};
}

// The anchor's arrays towards every neighbour: each internal node's array
// away from its parent (children first), then away from each child.
int computeDirections(RearrScorer* s) {
    ModelGroup* g = s->group;
    std::vector<int32_t> order;
    order.reserve(s->nodes);
    s->parent.assign(s->nodes, -1);
    s->enter.assign(s->nodes, 0);
    s->leave.assign(s->nodes, 0);
    // Preorder from tip 0, with the exit times.
    std::vector<std::pair<int32_t, int>> stack{{0, 0}};
    int clock = 0;
    s->enter[0] = clock++;
    order.push_back(0);
    while (!stack.empty()) {
        auto& [v, k] = stack.back();
        if (k == 3) {
            s->leave[size_t(v)] = clock;
            stack.pop_back();
            continue;
        }
        const int32_t w = s->adj[3 * size_t(v) + size_t(k++)];
        if (w < 0 || w == s->parent[size_t(v)]) continue;
        s->parent[size_t(w)] = v;
        s->enter[size_t(w)] = clock++;
        order.push_back(w);
        stack.push_back({w, 0});
    }
    if (order.size() != s->nodes) return 1;
    // Away from the parent, children first.
    for (size_t i = order.size(); i-- > 0;) {
        const int32_t v = order[i];
        if (isTip(s, v)) continue;
        const int32_t p = s->parent[size_t(v)];
        ForkInput in[2];
        int m = 0;
        for (int k = 0; k < 3; ++k) {
            const int32_t c = s->adj[3 * size_t(v) + size_t(k)];
            if (c != p) in[m] = anchorInput(s, c, v, m, s->len[3 * size_t(v) + size_t(k)]), ++m;
        }
        CondLikeArray*& out = s->dir[3 * size_t(v) + size_t(slotOf(s, v, p))];
        out = takeArray(s);
        if (out == nullptr || computeForkFrom(g, out, in[0], in[1]) < 0) return 1;
    }
    // Away from each child: the parent's side and the other child.
    for (const int32_t v : order) {
        if (isTip(s, v)) continue;
        const int32_t p = s->parent[size_t(v)];
        for (int k = 0; k < 3; ++k) {
            const int32_t c = s->adj[3 * size_t(v) + size_t(k)];
            if (c == p) continue;
            ForkInput in[2];
            int m = 0;
            for (int j = 0; j < 3; ++j) {
                const int32_t w = s->adj[3 * size_t(v) + size_t(j)];
                if (w != c) in[m] = anchorInput(s, w, v, m, s->len[3 * size_t(v) + size_t(j)]), ++m;
            }
            CondLikeArray*& out = s->dir[3 * size_t(v) + size_t(k)];
            out = takeArray(s);
            if (out == nullptr || computeForkFrom(g, out, in[0], in[1]) < 0) return 1;
        }
    }
    return 0;
}

// The neighbour of a (on the side of the cut end e, e's partner y) through
// which a reaches e: a's parent unless e lies below a.
int32_t towardEnd(const RearrScorer* s, int32_t a, int32_t e) {
    if (a == e) return -1;
    const int32_t p = s->parent[size_t(a)];
    if (!below(s, a, e)) return p;
    for (int k = 0; k < 3; ++k) {
        const int32_t c = s->adj[3 * size_t(a) + size_t(k)];
        if (c != p && c >= 0 && below(s, c, e)) return c;
    }
    return -1;
}

ForkInput sideInput(RearrScorer* s, int32_t w, int32_t v, int32_t e, int i, double t, bool* failed);

// The array at a (on e's side, a != e) of the part of e's side, with e
// taken out, away from its neighbour b, where b lies farther from e than a.
CondLikeArray* nearArray(RearrScorer* s, int32_t a, int32_t b, int32_t e, bool* failed) {
    const size_t at = 3 * size_t(a) + size_t(slotOf(s, a, b));
    if (s->near[at] != nullptr) return s->near[at];
    const int32_t t = towardEnd(s, a, e);
    if (t < 0 || t == b) {
        *failed = true;
        return nullptr;
    }
    ForkInput in[2];
    int m = 0;
    // Carriers 2 and 3 serve the inputs here (0 and 1 may be in use by a
    // caller); they are read by the fork before any recursion takes them.
    // The part through e: e's other neighbour (its partner) when a is
    // next to e, through the joined branch; else a's neighbour towards e.
    CondLikeArray* toward = nullptr;
    int32_t partner = -1;
    double towardLen = 0.0;
    if (t == e) {
        for (int k = 0; k < 3; ++k) {
            const int32_t w = s->adj[3 * size_t(e) + size_t(k)];
            if (w != a && w != (e == s->cutX ? s->cutY : s->cutX)) partner = w;
        }
        towardLen = s->len[3 * size_t(a) + size_t(slotOf(s, a, e))] +
                    s->len[3 * size_t(e) + size_t(slotOf(s, e, partner))];
    } else {
        toward = nearArray(s, t, a, e, failed);
        if (*failed) return nullptr;
        towardLen = s->len[3 * size_t(a) + size_t(slotOf(s, a, t))];
    }
    for (int k = 0; k < 3; ++k) {
        const int32_t c = s->adj[3 * size_t(a) + size_t(k)];
        if (c == b || c == t || c < 0) continue;
        if (m == 1) {
            *failed = true;
            return nullptr;
        }
        in[m++] = anchorInput(s, c, a, 2, s->len[3 * size_t(a) + size_t(k)]);
    }
    if (t == e && partner < 0) {
        *failed = true;
        return nullptr;
    }
    in[m++] = toward != nullptr ? ForkInput{carrier(s, 3, towardLen), toward, nullptr}
                                : anchorInput(s, partner, e, 3, towardLen);
    CondLikeArray* out = takeArray(s);
    if (out == nullptr || m != 2 || computeForkFrom(s->group, out, in[0], in[1]) < 0) {
        if (out != nullptr) s->spare.push_back(out);
        *failed = true;
        return nullptr;
    }
    s->near[at] = out;
    s->nearUsed.push_back(uint32_t(at));
    return out;
}

// The input at w of the part of e's side away from its neighbour v, the
// cut end e taken out.
ForkInput sideInput(RearrScorer* s, int32_t w, int32_t v, int32_t e, int i, double t, bool* failed) {
    // w away from v holds e exactly when e lies on w's side of the branch.
    const bool holdsEnd = towardEnd(s, w, e) != v && towardEnd(s, v, e) == w;
    if (!holdsEnd) return anchorInput(s, w, v, i, t);
    CondLikeArray* a = nearArray(s, w, v, e, failed);
    return ForkInput{carrier(s, i, t), a, nullptr};
}

bool isNeighbour(const RearrScorer* s, int32_t v, int32_t w) {
    return v >= 0 && w >= 0 && uint32_t(v) < s->nodes && uint32_t(w) < s->nodes && slotOf(s, v, w) >= 0;
}

// Whether v lies on e's side of the branch e-f.
bool onSide(const RearrScorer* s, int32_t e, int32_t f, int32_t v) {
    if (s->parent[size_t(f)] == e) return !below(s, f, v);
    return below(s, e, v);
}

// One end of the move: the end e (f across the cut) enters the branch
// (ea, eb) of its side.  The lengths of the two parts, and whether the
// branch is e's own place; false when the move does not fit the anchor.
bool joinLengths(const RearrScorer* s, int32_t e, int32_t f, int32_t ea, int32_t eb, double* la, double* lb,
                 bool* ownPlace) {
    *ownPlace = false;
    *la = *lb = 0.0;
    if (isTip(s, e)) return ea == e && eb < 0;
    if (isNeighbour(s, e, ea) && isNeighbour(s, e, eb) && ea != f && eb != f && ea != eb) {
        *ownPlace = true;
        *la = s->len[3 * size_t(e) + size_t(slotOf(s, e, ea))];
        *lb = s->len[3 * size_t(e) + size_t(slotOf(s, e, eb))];
        return true;
    }
    if (!isNeighbour(s, ea, eb) || ea == e || eb == e || !onSide(s, e, f, ea) || !onSide(s, e, f, eb))
        return false;
    const double t = s->len[3 * size_t(ea) + size_t(slotOf(s, ea, eb))];
    *la = *lb = t / 2.0;
    return true;
}

// One end of a move: e enters the branch (ea, eb) of its side.  The two
// parts of the branch as inputs (their edge fields unused) with their
// lengths; or e is a tip.
struct Join {
    bool tip = false;
    bool own = false; // e stays at its own place
    ForkInput a{}, b{};
    double la = 0.0, lb = 0.0;
    ForkInput tipInput{};
    CondLikeArray* ownArray = nullptr; // at its own place: the anchor's array at e away from f
};

bool makeJoin(RearrScorer* s, int32_t e, int32_t f, int32_t ea, int32_t eb, Join* j) {
    if (!joinLengths(s, e, f, ea, eb, &j->la, &j->lb, &j->own)) return false;
    if (isTip(s, e)) {
        j->tip = true;
        j->tipInput = ForkInput{nullptr, nullptr, tipNode(s, e)};
        return true;
    }
    bool failed = false;
    if (j->own) {
        j->a = anchorInput(s, ea, e, 0, 0.0);
        j->b = anchorInput(s, eb, e, 0, 0.0);
        j->ownArray = s->dir[3 * size_t(e) + size_t(slotOf(s, e, f))];
    } else {
        // The end nearer the cut reads its part through the cut's side.
        j->a = sideInput(s, ea, eb, e, 0, 0.0, &failed);
        if (!failed) j->b = sideInput(s, eb, ea, e, 0, 0.0, &failed);
    }
    return !failed;
}

// out = the fork of p through a branch of length lp and q through lq.
bool forkInto(RearrScorer* s, CondLikeArray* out, ForkInput p, double lp, ForkInput q, double lq) {
    p.edge = carrier(s, 4, lp);
    q.edge = carrier(s, 5, lq);
    return computeForkFrom(s->group, out, p, q) >= 0;
}

// The input at e of its side away from the cut: the tip, or the fork of
// the join's two parts into out.
bool joinArray(RearrScorer* s, const Join& j, CondLikeArray* out, ForkInput* in) {
    if (j.tip) {
        *in = j.tipInput;
        return true;
    }
    if (j.ownArray != nullptr) {
        *in = ForkInput{nullptr, j.ownArray, nullptr};
        return true;
    }
    if (!forkInto(s, out, j.a, j.la, j.b, j.lb)) return false;
    *in = ForkInput{nullptr, out, nullptr};
    return true;
}

// Newton steps on the two branches at a join that moved, the far side of
// the cut (other, through length t) held: each branch between its part
// and the fork of the join's other part with the far side.  False after
// a failure; *stopped when the user stopped.
bool optimiseJoin(RearrScorer* s, Join* j, const ForkInput& other, double t, bool* stopped) {
    ForkInput mid{nullptr, s->work, nullptr};
    for (int side = 0; side < 2; ++side) {
        ForkInput& part = side == 0 ? j->a : j->b;
        const ForkInput& rest = side == 0 ? j->b : j->a;
        double& len = side == 0 ? j->la : j->lb;
        const double restLen = side == 0 ? j->lb : j->la;
        if (!forkInto(s, s->work, rest, restLen, other, t)) return false;
        const double score = scoreBranchBetween(s->group, part, mid, &len, true, kJoinTol, false);
        if (score == 0.0) {
            *stopped = true;
            return true;
        }
        if (score >= kNone) return false;
    }
    return true;
}

// The input at x of x's side for move m (joinArray into joinX), kept from
// the move before when that made the same fork: the same array to the bit.
bool joinXArray(RearrScorer* s, const RearrMove& m, const Join& j, ForkInput* in) {
    if (j.tip || j.ownArray != nullptr) return joinArray(s, j, s->joinX, in);
    if (s->joinXKept && s->keptX == m.x && s->keptY == m.y && s->keptXa == m.xa && s->keptXb == m.xb &&
        s->keptLa == j.la && s->keptLb == j.lb) {
        *in = ForkInput{nullptr, s->joinX, nullptr};
        return true;
    }
    s->joinXKept = false;
    ++s->joinXMade;
    if (!joinArray(s, j, s->joinX, in)) return false;
    s->joinXKept = true;
    s->keptX = m.x, s->keptY = m.y, s->keptXa = m.xa, s->keptXb = m.xb;
    s->keptLa = j.la, s->keptLb = j.lb;
    return true;
}

// The near form of the input ax at x through the branch x-y of length t,
// made again only when the input or the length is another.
bool nearFormOf(RearrScorer* s, const ForkInput& ax, double t) {
    const bool fromJoinX = ax.cla == s->joinX;
    if (s->form.valid && s->formCla == ax.cla && s->formTip == ax.tip && s->formT == t &&
        (!fromJoinX || s->formMade == s->joinXMade))
        return true;
    ForkInput near = ax;
    near.edge = carrier(s, 0, t);
    if (!makeEdgeNearForm(s->group, near, &s->form)) return false;
    s->formCla = ax.cla;
    s->formTip = ax.tip;
    s->formT = t;
    s->formMade = s->joinXMade;
    return true;
}

// The joins of move m, the input at x of x's side (made, or kept from the
// move before) and the anchor length of the branch x-y; false when the
// move does not fit the anchor or an array could not be had.
bool prepareMove(RearrScorer* s, const RearrMove& m, Join* jx, Join* jy, ForkInput* ax, double* t) {
    if (!s->anchored || !isNeighbour(s, m.x, m.y)) return false;
    if (m.x != s->cutX || m.y != s->cutY) {
        dropNear(s);
        s->cutX = m.x;
        s->cutY = m.y;
    }
    if (!makeJoin(s, m.x, m.y, m.xa, m.xb, jx) || !makeJoin(s, m.y, m.x, m.ya, m.yb, jy) ||
        !joinXArray(s, m, *jx, ax))
        return false;
    *t = s->len[3 * size_t(m.x) + size_t(slotOf(s, m.x, m.y))];
    return true;
}

double scoreMoveOf(RearrScorer* s, const RearrMove& m, bool optimise, Join* jx, Join* jy, double* t);

// The score of a look at m; the optimised look's lengths are kept for
// rearrLengthsOnTree, the unoptimised look leaves them as they were.
double scoreMove(RearrScorer* s, const RearrMove& m, bool optimise) {
    Join jx, jy;
    double t = 0.0;
    if (optimise) s->lastValid = false;
    const double score = scoreMoveOf(s, m, optimise, &jx, &jy, &t);
    if (optimise && score > 0.0 && score < kNone) {
        s->last = m;
        s->lastXa = jx.la, s->lastXb = jx.lb, s->lastYa = jy.la, s->lastYb = jy.lb, s->lastXY = t;
        s->lastValid = true;
    }
    return score;
}

double scoreMoveOf(RearrScorer* s, const RearrMove& m, bool optimise, Join* jxOut, Join* jyOut,
                   double* tOut) {
    Join& jx = *jxOut;
    Join& jy = *jyOut;
    double& t = *tOut;
    ForkInput ax{}, ay{};
    if (!prepareMove(s, m, &jx, &jy, &ax, &t)) return kNone;
    // The branches at a join that moved are optimised first (the joining
    // branch at its anchor length), then the joining branch.
    const bool joinsMoved = (!jx.tip && !jx.own) || (!jy.tip && !jy.own);
    const bool yFirst = optimise && joinsMoved && !jy.tip && !jy.own;
    // y's join array is made only after its branches are optimised when
    // they are: the array from the halves would not be read.
    if (!yFirst && !joinArray(s, jy, s->joinY, &ay)) return kNone;
    if (!optimise || !joinsMoved) return scoreBranchBetween(s->group, ax, ay, &t, optimise, kJoinTol);
    // The branches where each end entered a new place, then the joining
    // branch again.
    bool stopped = false;
    for (Join* j : {&jy, &jx}) {
        if (j->tip || j->own) continue;
        const ForkInput& other = j == &jy ? ax : ay;
        CondLikeArray* out = j == &jy ? s->joinY : s->joinXFit;
        ForkInput& in = j == &jy ? ay : ax;
        if (!optimiseJoin(s, j, other, t, &stopped)) return kNone;
        if (stopped) return 0.0;
        if (!joinArray(s, *j, out, &in)) return kNone;
    }
    return scoreBranchBetween(s->group, ax, ay, &t, true, kJoinTol);
}

} // namespace

RearrScorer* createRearrScorer(uint32_t n) {
    auto* s = new (std::nothrow) RearrScorer{};
    if (s == nullptr || n < 4) {
        delete s;
        errorMsg(0, "Not enough memory for the likelihood search.");
        return nullptr;
    }
    s->n = n;
    s->nodes = 2 * n - 2;
    try {
        s->adj.assign(3 * size_t(s->nodes), -1);
        s->len.assign(3 * size_t(s->nodes), 0.0);
        s->dir.assign(3 * size_t(s->nodes), nullptr);
        s->near.assign(3 * size_t(s->nodes), nullptr);
    } catch (...) {
        delete s;
        errorMsg(0, "Not enough memory for the likelihood search.");
        return nullptr;
    }
    for (TreeNode& c : s->lengths)
        c.number = -1;
    return s;
}

RearrScorer* destroyRearrScorer(RearrScorer* s) {
    if (s != nullptr) {
        if (s->lending.tree != nullptr) setClaLender(nullptr);
        destroyClaPool(s->pool);
        delete s;
    }
    return nullptr;
}

bool rearrAnchored(const RearrScorer* s) {
    return s != nullptr && s->anchored;
}

void rearrForget(RearrScorer* s) {
    if (s != nullptr) dropAnchor(s);
}

int rearrAnchor(RearrScorer* s, const int32_t* adj, Tree* tree) {
    dropAnchor(s);
    ModelGroup* group = getActiveMLGroup();
    if (group == nullptr || group->kernelTable == nullptr || tree == nullptr || !ensurePool(s, group))
        return 1;
    s->tree = tree;
    std::copy(adj, adj + 3 * size_t(s->nodes), s->adj.begin());
    // Lengths from the records: the branch of v and w is the record of
    // whichever is the other's child.
    for (int32_t v = 0; v < int32_t(s->nodes); ++v)
        for (int k = 0; k < 3; ++k) {
            const int32_t w = s->adj[3 * size_t(v) + size_t(k)];
            if (w < 0) continue;
            const TreeNode* nv = tree->tips + v;
            const TreeNode* nw = tree->tips + w;
            s->len[3 * size_t(v) + size_t(k)] = nv->anc == nw ? nv->brlen : nw->brlen;
        }
    if (computeDirections(s) != 0) {
        dropAnchor(s);
        return 1;
    }
    s->anchored = true;
    return 0;
}

double rearrScore(RearrScorer* s, const RearrMove& move) {
    return scoreMove(s, move, true);
}

double rearrScoreFixed(RearrScorer* s, const RearrMove& move) {
    return scoreMove(s, move, false);
}

bool rearrEstimateFixed(RearrScorer* s, const RearrMove& move, double* estimate, double* within) {
    Join jx, jy;
    ForkInput ax{};
    double t = 0.0;
    if (!prepareMove(s, move, &jx, &jy, &ax, &t) || jy.tip || jy.own || !forkEdgeEstimable(s->group) ||
        !nearFormOf(s, ax, t))
        return false;
    ForkInput a = jy.a, b = jy.b;
    a.edge = carrier(s, 4, jy.la);
    b.edge = carrier(s, 5, jy.lb);
    double bound = 0.0;
    if (!estimateForkEdge(s->group, s->form, a, b, estimate, &bound)) return false;
    *within = 2.0 * bound;
    return true;
}

void rearrJoinLengths(RearrScorer* s, const RearrMove& m, double* xaLen, double* xbLen, double* yaLen,
                      double* ybLen, double* xyLen) {
    bool own = false;
    joinLengths(s, m.x, m.y, m.xa, m.xb, xaLen, xbLen, &own);
    joinLengths(s, m.y, m.x, m.ya, m.yb, yaLen, ybLen, &own);
    *xyLen = s->len[3 * size_t(m.x) + size_t(slotOf(s, m.x, m.y))];
}

bool rearrLengthsOnTree(RearrScorer* s, const RearrMove& m, Tree* tree) {
    const RearrMove& l = s->last;
    if (!s->anchored || !s->lastValid || l.x != m.x || l.y != m.y || l.xa != m.xa || l.xb != m.xb ||
        l.ya != m.ya || l.yb != m.yb)
        return false;
    // The branches x and y left: their two other neighbours joined.
    auto leftBehind = [&](int32_t e, int32_t f, int32_t ea, int32_t eb, int32_t* p, int32_t* q) {
        *p = *q = -1;
        if (isTip(s, e)) return;
        int32_t o[2], k = 0;
        for (int i = 0; i < 3; ++i) {
            const int32_t w = s->adj[3 * size_t(e) + size_t(i)];
            if (w != f && k < 2) o[k++] = w;
        }
        // At its own place nothing was joined.
        if ((o[0] == ea && o[1] == eb) || (o[0] == eb && o[1] == ea)) return;
        *p = o[0];
        *q = o[1];
    };
    int32_t x1, x2, y1, y2;
    leftBehind(m.x, m.y, m.xa, m.xb, &x1, &x2);
    leftBehind(m.y, m.x, m.ya, m.yb, &y1, &y2);
    auto same = [](int32_t a, int32_t b, int32_t c, int32_t d) {
        return (a == c && b == d) || (a == d && b == c);
    };
    auto anchorLen = [&](int32_t a, int32_t b) {
        const int k = slotOf(s, a, b);
        return k < 0 ? -1.0 : s->len[3 * size_t(a) + size_t(k)];
    };
    // The tree's ids as the move's.
    auto id = [&](int32_t v) {
        if (!m.renamed) return v;
        return v == m.y ? m.ya : v == m.ya ? m.y : v;
    };
    for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        const int32_t a = id(int32_t(v - tree->tips)), b = id(int32_t(v->anc - tree->tips));
        double len = -1.0;
        if (same(a, b, m.x, m.y))
            len = s->lastXY;
        else if (same(a, b, m.x, m.xa) && m.xb >= 0)
            len = s->lastXa;
        else if (same(a, b, m.x, m.xb))
            len = s->lastXb;
        else if (same(a, b, m.y, m.ya) && m.yb >= 0)
            len = s->lastYa;
        else if (same(a, b, m.y, m.yb))
            len = s->lastYb;
        else if (x1 >= 0 && same(a, b, x1, x2))
            len = anchorLen(m.x, x1) + anchorLen(m.x, x2);
        else if (y1 >= 0 && same(a, b, y1, y2))
            len = anchorLen(m.y, y1) + anchorLen(m.y, y2);
        else
            len = anchorLen(a, b);
        if (len < 0.0) return false;
        v->brlen = len;
    }
    return true;
}

void rearrChangedBranches(const RearrScorer* s, const RearrMove& m, const Tree* tree,
                          std::vector<uint8_t>* near) {
    near->assign(tree->capacityNodes, 0);
    if (!s->anchored || !isNeighbour(s, m.x, m.y)) return;
    // The tree's ids as the move's.
    auto id = [&](int32_t v) {
        if (!m.renamed) return v;
        return v == m.y ? m.ya : v == m.ya ? m.y : v;
    };
    // A node's own branch and those of its children.
    auto mark = [&](int32_t v) {
        const TreeNode* n = tree->tips + id(v);
        (*near)[size_t(n - tree->nodes)] = 1;
        for (const TreeNode* c = n->firstChild; c != nullptr; c = c->nextSib)
            (*near)[size_t(c - tree->nodes)] = 1;
    };
    for (const int32_t v : {m.x, m.y, m.xa, m.xb, m.ya, m.yb})
        if (v >= 0) mark(v);
    // The neighbours each end had besides the other: their branches were
    // joined into one where the end left.
    for (const int32_t e : {m.x, m.y})
        if (!isTip(s, e))
            for (int k = 0; k < 3; ++k) {
                const int32_t w = s->adj[3 * size_t(e) + size_t(k)];
                if (w >= 0 && w != (e == m.x ? m.y : m.x)) mark(w);
            }
}

namespace {

// The anchor's id of the node of tree (the move's rearranged tree).
int32_t anchorId(const RearrScorer* s, const TreeNode* v) {
    const Tree* tree = s->lending.tree;
    const RearrMove& m = s->lending.move;
    const int32_t t = int32_t(v - tree->tips);
    if (!m.renamed) return t;
    return t == m.y ? m.ya : t == m.ya ? m.y : t;
}

// Marks the branches of the tree that are not the anchor's at its length
// (the lengths change as the tree is optimised).  False when no branch is
// the anchor's: nothing to lend.
bool beginLending(void* context) {
    auto* s = static_cast<RearrScorer*>(context);
    RearrScorer::Lending& l = s->lending;
    const Tree* tree = l.tree;
    if (l.spent || !s->anchored || tree == nullptr || tree->root == nullptr) return false;
    l.changed.assign(s->nodes, 1);
    l.changedBelow.assign(s->nodes, 0);
    l.changedAll = 0;
    uint32_t branches = 0;
    for (const TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next) {
        const int32_t a = anchorId(s, v), p = anchorId(s, v->anc);
        if (uint32_t(a) >= s->nodes || uint32_t(p) >= s->nodes) return false;
        const int k = slotOf(s, a, p);
        l.changed[size_t(a)] = k < 0 || s->len[3 * size_t(a) + size_t(k)] != v->brlen;
        l.changedAll += l.changed[size_t(a)];
        ++branches;
    }
    if (l.changedAll == branches) {
        l.spent = true;
        return false;
    }
    // Children before their parents: the traversal sequence backwards.
    for (const TreeNode* v = tree->seqTail; v != nullptr && v != tree->root; v = v->prev) {
        const int32_t a = anchorId(s, v), p = anchorId(s, v->anc);
        l.changedBelow[size_t(p)] += l.changedBelow[size_t(a)] + l.changed[size_t(a)];
    }
    return true;
}

// The anchor's array at node of the part below it (up: at node's parent,
// of the part outside node's subtree) when every branch of that part is
// the anchor's at its length: the part is then the anchor's part, away
// from node's parent (from node), with the same lengths.
CondLikeArray* lendArray(void* context, const TreeNode* node, bool up) {
    auto* s = static_cast<RearrScorer*>(context);
    const RearrScorer::Lending& l = s->lending;
    if (node->anc == nullptr) return nullptr;
    const int32_t a = anchorId(s, node), p = anchorId(s, node->anc);
    if (uint32_t(a) >= s->nodes || uint32_t(p) >= s->nodes) return nullptr;
    if (!up) {
        const int k = slotOf(s, a, p);
        if (isTip(s, a) || k < 0 || l.changedBelow[size_t(a)] != 0) return nullptr;
        return s->dir[3 * size_t(a) + size_t(k)];
    }
    const int k = slotOf(s, p, a);
    if (isTip(s, p) || k < 0 || l.changedAll != l.changedBelow[size_t(a)] + l.changed[size_t(a)])
        return nullptr;
    return s->dir[3 * size_t(p) + size_t(k)];
}

} // namespace

void rearrLendArrays(RearrScorer* s, const RearrMove& move, const Tree* tree, bool on) {
    if (s == nullptr) return;
    RearrScorer::Lending& l = s->lending;
    if (!on || !s->anchored || s->group != getActiveMLGroup()) {
        setClaLender(nullptr);
        l.tree = nullptr;
        return;
    }
    l.move = move;
    l.tree = tree;
    l.spent = false;
    l.lender = ClaLender{beginLending, lendArray, s};
    setClaLender(&l.lender);
}
