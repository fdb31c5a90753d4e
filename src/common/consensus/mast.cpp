// The maximum agreement subtree engine (see mast.h).
#include "src/common/consensus/mast.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/progress.h"
#include "zek/io/user_activity.h"

namespace {

// Most optimal sets listed (beyond, the number is reported and the listing
// refused rather than exhausting memory).
constexpr uint64_t kMaxListedSets = 1000000;

// One tree as an undirected graph of its nodes (taxa 0..n-1 first), and its
// current orientation from a top node with the clusters of the nodes.
struct ReducedTree {
    std::vector<std::vector<int32_t>> adj; // neighbours of each node
    std::vector<int32_t> anc;              // current ancestor (-1 at the top)
    std::vector<std::vector<int32_t>> kids;
    std::vector<uint64_t> cluster; // w words per node
    int32_t top = -1;              // the fixed top of a rooted tree
    uint32_t maxChildren = 0;
};

} // namespace

struct AgreementData {
    uint32_t n, k, w;
    bool rooted, allSets, polytomies;
    std::vector<ReducedTree> trees;
    // Pair tables over taxa below `end`, pair (i, j), j < i, at i(i-1)/2 + j.
    std::vector<uint64_t> out, side, sets;
    std::vector<int32_t> mast;
    uint32_t end;
    int32_t root; // root taxon of the current unrooted problem, -1 rooted
    bool memoryFailed;
    uint32_t bestSize;
    uint64_t count;
    std::vector<AgreementSet> found;
    std::vector<std::vector<AgreementSet>> listMemo; // all sets: per pair, computed on demand
    std::vector<char> listDone;
    bool tooMany;
};

namespace {

inline size_t pairIndex(uint32_t i, uint32_t j) {
    return size_t(i) * (i - 1) / 2 + j;
}
inline bool has(const uint64_t* s, uint32_t t) {
    return (s[t / 64] >> (t % 64)) & 1u;
}
inline void add(uint64_t* s, uint32_t t) {
    s[t / 64] |= uint64_t(1) << (t % 64);
}

// Orients tree from node `top` (children away from it) and computes the
// clusters, children before parents.
void orient(AgreementData* ad, ReducedTree& rt, int32_t top) {
    const size_t nodes = rt.adj.size();
    const uint32_t w = ad->w;
    rt.anc.assign(nodes, -1);
    rt.kids.assign(nodes, {});
    rt.cluster.assign(nodes * w, 0);
    std::vector<int32_t> order;
    order.reserve(nodes);
    order.push_back(top);
    std::vector<char> seen(nodes, 0);
    seen[size_t(top)] = 1;
    for (size_t q = 0; q < order.size(); q++) {
        const int32_t v = order[q];
        for (int32_t u : rt.adj[size_t(v)])
            if (!seen[size_t(u)]) {
                seen[size_t(u)] = 1;
                rt.anc[size_t(u)] = v;
                rt.kids[size_t(v)].push_back(u);
                order.push_back(u);
            }
    }
    for (size_t q = order.size(); q-- > 0;) {
        const int32_t v = order[q];
        uint64_t* c = rt.cluster.data() + size_t(v) * w;
        if (uint32_t(v) < ad->n) add(c, uint32_t(v));
        for (int32_t u : rt.kids[size_t(v)]) {
            const uint64_t* cu = rt.cluster.data() + size_t(u) * w;
            for (uint32_t i = 0; i < w; i++)
                c[i] |= cu[i];
        }
    }
}

const uint64_t* clusterOf(const AgreementData* ad, const ReducedTree& rt, int32_t v) {
    return rt.cluster.data() + size_t(v) * ad->w;
}

// The lowest node above taxon i whose cluster holds taxon j.
int32_t lca(const AgreementData* ad, const ReducedTree& rt, uint32_t i, uint32_t j) {
    int32_t v = rt.anc[i];
    while (v >= 0 && !has(clusterOf(ad, rt, v), j))
        v = rt.anc[size_t(v)];
    return v;
}

// Out and Side of every pair below end.
void makeRFSets(AgreementData* ad) {
    const uint32_t end = ad->end, w = ad->w;
    const size_t pairs = end >= 2 ? pairIndex(end, 0) : 0;
    ad->out.assign(pairs * w, 0);
    if (ad->polytomies) ad->side.assign(pairs * w, 0);
    ad->sets.assign(pairs * w, 0);
    ad->mast.assign(pairs, 0);
    std::vector<uint64_t> all(w, 0), u(w);
    for (uint32_t t = 0; t < end; t++)
        add(all.data(), t);
    for (uint32_t i = 1; i < end; i++)
        for (uint32_t j = 0; j < i; j++) {
            uint64_t* o = ad->out.data() + pairIndex(i, j) * w;
            uint64_t* s = ad->polytomies ? ad->side.data() + pairIndex(i, j) * w : nullptr;
            std::copy(all.begin(), all.end(), o);
            if (s != nullptr) std::copy(all.begin(), all.end(), s);
            for (const ReducedTree& rt : ad->trees) {
                const int32_t a = lca(ad, rt, i, j);
                const uint64_t* c = clusterOf(ad, rt, a);
                for (uint32_t x = 0; x < w; x++)
                    o[x] &= ~c[x];
                if (s != nullptr) {
                    // Taxa in a third child of the ancestor, in every tree.
                    std::fill(u.begin(), u.end(), 0);
                    for (int32_t ch : rt.kids[size_t(a)]) {
                        const uint64_t* cc = clusterOf(ad, rt, ch);
                        if (has(cc, i) || has(cc, j)) continue;
                        for (uint32_t x = 0; x < w; x++)
                            u[x] |= cc[x];
                    }
                    for (uint32_t x = 0; x < w; x++)
                        s[x] &= u[x];
                }
            }
        }
}

bool inOut(const AgreementData* ad, uint32_t i, uint32_t j, uint32_t t) {
    return has(ad->out.data() + pairIndex(i, j) * ad->w, t);
}
bool inSide(const AgreementData* ad, uint32_t i, uint32_t j, uint32_t t) {
    return has(ad->side.data() + pairIndex(i, j) * ad->w, t);
}

// The shape of the best subtrees of one pair: the partners reaching the best
// value on each side and, with polytomies, the optimal cliques of further
// children (each member with its partners).
struct Candidate {
    uint32_t k;
    int32_t weight;
    std::vector<uint32_t> partners; // j reaching the weight (j == k: {k} alone)
};
struct PairShape {
    int32_t m1 = 0, m2 = 0, cliqueWeight = 0;
    std::vector<uint32_t> first, second;        // partners (i == y, j == x: the taxon alone)
    std::vector<Candidate> candidates;          // in increasing taxon order
    std::vector<std::vector<uint32_t>> cliques; // positions in candidates
};

int32_t recMast(AgreementData* ad, uint32_t x, uint32_t y);

int32_t valueOf(AgreementData* ad, uint32_t j, uint32_t base) {
    return j == base ? 1 : recMast(ad, j, base);
}

// Evaluates pair (x, y), y < x; shape receives every maximiser when allShapes.
int32_t evalPair(AgreementData* ad, uint32_t x, uint32_t y, PairShape& shape, bool allShapes) {
    const uint32_t end = ad->end;
    shape.m1 = 0;
    for (uint32_t j = y; j < end; j++) {
        if (j != y && !inOut(ad, j, y, x)) continue;
        const int32_t v = valueOf(ad, j, y);
        if (ad->memoryFailed) return 0;
        if (v > shape.m1) {
            shape.m1 = v;
            shape.first.clear();
        }
        if (v == shape.m1 && (allShapes || shape.first.empty())) shape.first.push_back(j);
    }
    shape.m2 = 0;
    for (uint32_t j = x; j < end; j++) {
        if (j != x && !inOut(ad, j, x, y)) continue;
        const int32_t v = valueOf(ad, j, x);
        if (ad->memoryFailed) return 0;
        if (v > shape.m2) {
            shape.m2 = v;
            shape.second.clear();
        }
        if (v == shape.m2 && (allShapes || shape.second.empty())) shape.second.push_back(j);
    }
    int32_t m = shape.m1 + shape.m2;
    shape.cliqueWeight = 0;
    if (!ad->polytomies) return m;
    // Further children: taxa k between y and x lying, with y and x, in three
    // children of one node in every tree.  A child's best subtree has k as
    // its smallest taxon and leaves y (hence x) outside.
    for (uint32_t k = y + 1; k < x; k++) {
        if (!inSide(ad, k, y, x)) continue;
        Candidate c{k, 0, {}};
        for (uint32_t j = k; j < end; j++) {
            if (j != k && !inOut(ad, j, k, y)) continue;
            const int32_t v = valueOf(ad, j, k);
            if (ad->memoryFailed) return 0;
            if (v > c.weight) {
                c.weight = v;
                c.partners.clear();
            }
            if (v == c.weight && (allShapes || c.partners.empty())) c.partners.push_back(j);
        }
        shape.candidates.push_back(std::move(c));
    }
    const uint32_t nc = uint32_t(shape.candidates.size());
    if (nc == 0) return m;
    std::vector<int64_t> weights(nc);
    std::vector<std::vector<char>> adj(nc, std::vector<char>(nc, 0));
    for (uint32_t a = 0; a < nc; a++) {
        weights[a] = shape.candidates[a].weight;
        adj[a][a] = 1;
        for (uint32_t b = a + 1; b < nc; b++)
            adj[a][b] = adj[b][a] = inSide(ad, shape.candidates[b].k, shape.candidates[a].k, y) ? 1 : 0;
    }
    std::vector<uint32_t> best;
    const int64_t weight = wclique(nc, weights, adj, best, allShapes ? &shape.cliques : nullptr);
    if (!allShapes) shape.cliques.assign(1, best);
    shape.cliqueWeight = int32_t(weight);
    return m + int32_t(weight);
}

int32_t recMast(AgreementData* ad, uint32_t x, uint32_t y) {
    const size_t p = pairIndex(x, y);
    if (ad->mast[p] != 0) return ad->mast[p];
    PairShape shape;
    const int32_t m = evalPair(ad, x, y, shape, false);
    if (ad->memoryFailed) return 0;
    // One agreement set of the pair: the first maximisers' sets joined.
    const uint32_t w = ad->w;
    uint64_t* s = ad->sets.data() + p * w;
    auto join = [&](uint32_t j, uint32_t base) {
        if (j == base) {
            add(s, base);
            return;
        }
        const uint64_t* o = ad->sets.data() + pairIndex(j, base) * w;
        for (uint32_t i = 0; i < w; i++)
            s[i] |= o[i];
    };
    join(shape.first[0], y);
    join(shape.second[0], x);
    if (!shape.cliques.empty())
        for (uint32_t c : shape.cliques[0])
            join(shape.candidates[c].partners[0], shape.candidates[c].k);
    ad->mast[p] = m;
    return m;
}

// Every optimal set of pair (x, y) (all-sets mode), listed once per pair.
const std::vector<AgreementSet>& listSets(AgreementData* ad, uint32_t x, uint32_t y);

std::vector<AgreementSet> setsOfPartner(AgreementData* ad, uint32_t j, uint32_t base) {
    if (j == base) {
        AgreementSet s(ad->w, 0);
        add(s.data(), base);
        return {s};
    }
    return listSets(ad, j, base);
}

// Every union of one set from each list.
std::vector<AgreementSet> product(AgreementData* ad, const std::vector<AgreementSet>& a,
                                  const std::vector<AgreementSet>& b) {
    std::vector<AgreementSet> r;
    if (uint64_t(a.size()) * b.size() > kMaxListedSets) {
        ad->tooMany = true;
        return r;
    }
    r.reserve(a.size() * b.size());
    for (const AgreementSet& s : a)
        for (const AgreementSet& t : b) {
            AgreementSet u = s;
            for (uint32_t i = 0; i < ad->w; i++)
                u[i] |= t[i];
            r.push_back(std::move(u));
        }
    return r;
}

const std::vector<AgreementSet>& listSets(AgreementData* ad, uint32_t x, uint32_t y) {
    const size_t p = pairIndex(x, y);
    if (ad->listDone[p]) return ad->listMemo[p];
    ad->listDone[p] = 1;
    PairShape shape;
    evalPair(ad, x, y, shape, true);
    std::vector<AgreementSet> firstSide, secondSide;
    for (uint32_t i : shape.first)
        for (AgreementSet& s : setsOfPartner(ad, i, y))
            firstSide.push_back(std::move(s));
    for (uint32_t j : shape.second)
        for (AgreementSet& s : setsOfPartner(ad, j, x))
            secondSide.push_back(std::move(s));
    std::vector<AgreementSet> result = product(ad, firstSide, secondSide);
    if (!shape.candidates.empty()) {
        std::vector<AgreementSet> withCliques;
        for (const std::vector<uint32_t>& clique : shape.cliques) {
            std::vector<AgreementSet> acc = result;
            for (uint32_t c : clique) {
                std::vector<AgreementSet> member;
                for (uint32_t j : shape.candidates[c].partners)
                    for (AgreementSet& s : setsOfPartner(ad, j, shape.candidates[c].k))
                        member.push_back(std::move(s));
                acc = product(ad, acc, member);
            }
            for (AgreementSet& s : acc)
                withCliques.push_back(std::move(s));
        }
        result = std::move(withCliques);
    }
    ad->listMemo[p] = std::move(result);
    return ad->listMemo[p];
}

// Solves the rooted problem of the current orientation (taxa below end).
int computeMastForOneRoot(AgreementData* ad, ProgData* progress) {
    const uint32_t end = ad->end;
    makeRFSets(ad);
    if (ad->allSets) {
        ad->listMemo.assign(ad->mast.size(), {});
        ad->listDone.assign(ad->mast.size(), 0);
    }
    const uint32_t extra = ad->root >= 0 ? 1 : 0;
    int32_t best = 0;
    for (uint32_t i = 1; i < end; i++)
        for (uint32_t j = 0; j < i; j++) {
            const int32_t v = recMast(ad, i, j);
            if (ad->memoryFailed) return 1;
            best = std::max(best, v);
            if (progress != nullptr) incrementProgressValue(progress);
            if (getAbortedStatus() != 0 && confirmAbortRequest()) return 2;
        }
    if (end < 2) return 0;
    const uint32_t value = uint32_t(best) + extra;
    if (value < ad->bestSize) return 0;
    if (value > ad->bestSize) {
        ad->found.clear();
        ad->count = 0;
        ad->bestSize = value;
    }
    for (uint32_t i = 1; i < end; i++)
        for (uint32_t j = 0; j < i; j++) {
            if (ad->mast[pairIndex(i, j)] != best) continue;
            if (!ad->allSets) {
                if (!ad->found.empty()) continue;
                AgreementSet s(ad->sets.begin() + ptrdiff_t(pairIndex(i, j) * ad->w),
                               ad->sets.begin() + ptrdiff_t((pairIndex(i, j) + 1) * ad->w));
                if (ad->root >= 0) add(s.data(), uint32_t(ad->root));
                ad->found.push_back(std::move(s));
                ad->count = 1;
                continue;
            }
            for (AgreementSet s : listSets(ad, i, j)) {
                if (ad->root >= 0) add(s.data(), uint32_t(ad->root));
                ad->found.push_back(std::move(s));
            }
            if (ad->tooMany) return 0;
        }
    if (ad->allSets) ad->count = ad->found.size();
    return 0;
}

} // namespace

int64_t wclique(uint32_t n, const std::vector<int64_t>& weights, const std::vector<std::vector<char>>& adj,
                std::vector<uint32_t>& best, std::vector<std::vector<uint32_t>>* all) {
    best.clear();
    if (all != nullptr) all->clear();
    if (n == 0) return 0;
    bool complete = true, empty = true;
    for (uint32_t a = 0; a < n; a++)
        for (uint32_t b = a + 1; b < n; b++) {
            complete &= adj[a][b] != 0;
            empty &= adj[a][b] == 0;
        }
    if (complete) {
        int64_t s = 0;
        for (uint32_t a = 0; a < n; a++) {
            best.push_back(a);
            s += weights[a];
        }
        if (all != nullptr) all->push_back(best);
        return s;
    }
    if (empty) {
        // The first heaviest vertex (every heaviest one when all are wanted).
        const int64_t top = *std::max_element(weights.begin(), weights.end());
        for (uint32_t a = 0; a < n; a++)
            if (weights[a] == top) {
                if (best.empty()) best.push_back(a);
                if (all != nullptr) all->push_back({a});
            }
        return top;
    }
    // Branch and bound over vertices in index order: a clique grows only by
    // later vertices adjacent to all its members; the bound is the weight of
    // the remaining candidates.
    int64_t bestWeight = 0;
    std::vector<uint32_t> clique;
    std::function<void(const std::vector<uint32_t>&, int64_t)> grow = [&](const std::vector<uint32_t>& cand,
                                                                          int64_t w) {
        if (w > bestWeight || (w == bestWeight && all != nullptr && !clique.empty())) {
            if (w > bestWeight) {
                bestWeight = w;
                best = clique;
                if (all != nullptr) all->clear();
            }
            if (all != nullptr) all->push_back(clique);
        }
        int64_t remaining = 0;
        for (uint32_t v : cand)
            remaining += weights[v];
        for (size_t i = 0; i < cand.size(); i++) {
            const uint32_t v = cand[i];
            if (w + remaining < bestWeight || (all == nullptr && w + remaining == bestWeight)) return;
            std::vector<uint32_t> next;
            for (size_t j = i + 1; j < cand.size(); j++)
                if (adj[v][cand[j]]) next.push_back(cand[j]);
            clique.push_back(v);
            grow(next, w + weights[v]);
            clique.pop_back();
            remaining -= weights[v];
        }
    };
    std::vector<uint32_t> everyone(n);
    for (uint32_t a = 0; a < n; a++)
        everyone[a] = a;
    grow(everyone, 0);
    // A maximal clique found with a heavier one later is not optimal; keep
    // only cliques of the best weight that are not contained in another.
    if (all != nullptr) {
        std::vector<std::vector<uint32_t>> kept;
        for (const auto& c : *all) {
            int64_t s = 0;
            for (uint32_t v : c)
                s += weights[v];
            if (s == bestWeight) kept.push_back(c);
        }
        *all = std::move(kept);
    }
    return bestWeight;
}

AgreementData* initializeAgreement(uint32_t n, uint32_t k, bool rooted, bool allSets) {
    auto* ad = new AgreementData();
    ad->n = n;
    ad->k = k;
    ad->w = (n + 63) / 64;
    ad->rooted = rooted;
    ad->allSets = allSets;
    ad->trees.resize(k);
    ad->root = -1;
    return ad;
}

AgreementData* destroyAgreement(AgreementData* ad) {
    delete ad;
    return nullptr;
}

int setAgreementTree(AgreementData* ad, uint32_t slot, Tree* tree) {
    ReducedTree& rt = ad->trees[slot];
    checkTraversalSeq(tree);
    const uint32_t n = ad->n;
    // Node indices: taxa 0..n-1, then the other nodes in pool order.
    std::vector<int32_t> index(tree->capacityNodes, -1);
    int32_t next = int32_t(n);
    std::vector<char> present(n, 0);
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        const size_t r = size_t(v - tree->nodes);
        if (v->firstChild == nullptr && v->number >= 0 && uint32_t(v->number) < n) {
            index[r] = v->number;
            present[size_t(v->number)] = 1;
        } else if (v->firstChild == nullptr) {
            return 1;
        } else if (v == tree->root && v->number >= 0 && uint32_t(v->number) < n) {
            index[r] = v->number; // an unrooted tree hanging from a tip
            present[size_t(v->number)] = 1;
        } else {
            index[r] = next++;
        }
    }
    for (uint32_t t = 0; t < n; t++)
        if (!present[t]) return 1;
    rt.adj.assign(size_t(next), {});
    rt.maxChildren = 0;
    for (TreeNode* v = tree->root; v != nullptr; v = v->next) {
        const int32_t a = index[size_t(v - tree->nodes)];
        uint32_t children = 0;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const int32_t b = index[size_t(c - tree->nodes)];
            rt.adj[size_t(a)].push_back(b);
            rt.adj[size_t(b)].push_back(a);
            children++;
        }
        if (v == tree->root && v->number >= 0) continue; // the tip the tree hangs from
        rt.maxChildren = std::max(rt.maxChildren, children);
    }
    rt.top = index[size_t(tree->root - tree->nodes)];
    if (ad->rooted) orient(ad, rt, rt.top);
    return 0;
}

int getRivalTree(uint32_t number, uint32_t slot, AgreementData* ad, Tree* work) {
    if (getTree(nullptr, number, work) != 0) return 1;
    if (verifyTreeContainsAllTaxa(work, int(number), "; cannot compute agreement subtrees") != 0 ||
        setAgreementTree(ad, slot, work) != 0) {
        myprintf("   Agreement subtrees not calculated because some trees were missing one or more taxa.\n");
        return 1;
    }
    return 0;
}

int calcAgreementSets(AgreementData* ad, ProgData* progress) {
    ad->bestSize = 0;
    ad->count = 0;
    ad->found.clear();
    ad->tooMany = false;
    ad->polytomies = true;
    for (const ReducedTree& rt : ad->trees)
        if (rt.maxChildren <= 2) ad->polytomies = false;
    if (ad->n < 2) return 0;
    if (ad->rooted) {
        ad->end = ad->n;
        ad->root = -1;
        const int r = computeMastForOneRoot(ad, progress);
        if (r != 0) return r;
    } else {
        for (uint32_t r = 0; r < ad->n; r++) {
            for (ReducedTree& rt : ad->trees)
                orient(ad, rt, int32_t(r));
            ad->end = r;
            ad->root = int32_t(r);
            const int res = computeMastForOneRoot(ad, progress);
            if (res != 0) return res;
            if (ad->tooMany) break;
        }
    }
    if (ad->tooMany) {
        errorMsg(0, "Too many optimal agreement subtrees to list (more than %llu).",
                 static_cast<unsigned long long>(kMaxListedSets));
        return 1;
    }
    return 0;
}

uint32_t agreementBestSize(const AgreementData* ad) {
    return ad->bestSize;
}

const std::vector<AgreementSet>& agreementSets(const AgreementData* ad) {
    return ad->found;
}

uint64_t agreementSetCount(const AgreementData* ad) {
    return ad->count;
}

// For every taxon x outside the set: C1, the part of the set beside which x
// attaches in tree 1 (below the lowest ancestor of x whose cluster meets the
// set), and C2 likewise in tree 2.  Both are clusters of the one induced
// subtree; x adds 2 when they are equal, else 2 plus the ancestors of each
// (below the induced root) that do not hold C1 and C2 together.
uint32_t calcLA(AgreementData* ad, const AgreementSet& set) {
    const uint32_t n = ad->n, w = ad->w;
    uint32_t first = 0;
    while (first < n && !has(set.data(), first))
        first++;
    if (!ad->rooted)
        for (ReducedTree& rt : ad->trees)
            orient(ad, rt, int32_t(first));
    auto meet = [&](const uint64_t* c, AgreementSet& out) {
        bool any = false;
        for (uint32_t i = 0; i < w; i++) {
            out[i] = c[i] & set[i];
            any |= out[i] != 0;
        }
        return any;
    };
    // The induced node of part C in tree 1: the distinct parts of the set
    // met climbing from C's smallest taxon, from C upward.
    const ReducedTree& t1 = ad->trees[0];
    auto ancestorsAbove = [&](const AgreementSet& c) {
        uint32_t lo = 0;
        while (!has(c.data(), lo))
            lo++;
        std::vector<AgreementSet> chain;
        AgreementSet cur(w);
        for (int32_t v = int32_t(lo); v >= 0; v = t1.anc[size_t(v)]) {
            meet(clusterOf(ad, t1, v), cur);
            if (chain.empty()) {
                if (cur == c) chain.push_back(cur);
                continue;
            }
            if (cur != chain.back()) chain.push_back(cur);
        }
        return chain; // chain[0] == c, the last is the whole set
    };
    uint32_t la = 0;
    AgreementSet c1(w), c2(w), u(w);
    for (uint32_t x = 0; x < n; x++) {
        if (has(set.data(), x)) continue;
        for (int slot = 0; slot < 2; slot++) {
            const ReducedTree& rt = ad->trees[size_t(slot)];
            AgreementSet& c = slot == 0 ? c1 : c2;
            for (int32_t v = rt.anc[x]; v >= 0; v = rt.anc[size_t(v)])
                if (meet(clusterOf(ad, rt, v), c)) break;
        }
        if (c1 == c2) {
            la += 2;
            continue;
        }
        for (uint32_t i = 0; i < w; i++)
            u[i] = c1[i] | c2[i];
        uint32_t edges = 2;
        for (const AgreementSet* c : {&c1, &c2}) {
            const std::vector<AgreementSet> chain = ancestorsAbove(*c);
            for (size_t a = 1; a + 1 < chain.size(); a++) {
                bool holds = true;
                for (uint32_t i = 0; i < w; i++)
                    holds &= (chain[a][i] & u[i]) == u[i];
                if (!holds) edges++;
            }
        }
        la += edges;
    }
    return la;
}

double agreementMetricD(AgreementData* ad) {
    const uint32_t n = ad->n, size = ad->bestSize;
    if (size >= n) return 0;
    uint32_t best = UINT32_MAX;
    for (const AgreementSet& s : ad->found)
        best = std::min(best, calcLA(ad, s));
    const double removed = n - size;
    return removed + best / (removed * (n + (ad->rooted ? 1 : 0)));
}
