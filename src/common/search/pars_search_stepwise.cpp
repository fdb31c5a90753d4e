// Stepwise addition of the parsimony search engine: as-is, random, simple,
// closest and furthest orders, with trees held at each step.
#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

#include "src/common/search/constraints.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/pars_search_internal.h"
#include "zek/base/random.h"
#include "zek/io/user_activity.h"

using namespace pars_search_detail;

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
