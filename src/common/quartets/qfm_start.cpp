// QFM starting bipartitions: A grows the sides from the heaviest quartet, B
// takes the best split compatible with the quartets (found by taxon
// addition), C the best cluster of a UPGMA tree of quartet-based
// dissimilarities, and Reaz places the taxa of the quartets in decreasing
// order of weight.
#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "src/common/quartets/qfm_internal.h"
#include "zek/io/output.h"
#include "zek/io/user_activity.h"

namespace qfm {

namespace {

// Builds the starting bipartitions of a QFM subproblem: each method reads the weighted quartets of
// P and writes side 0 or 1 for its local taxa. A and Reaz place taxa directly, marking those still
// unplaced with 2, while B and C generate candidate splits and keep the one with the highest
// scoreOf. B and C look weights up in a hash index and Problem::weight scans the incidence lists;
// both rely on canonicalKey to recognise a quartet however its pairs are written. The incidence
// lists must be filled before Problem::weight or A runs. After a return of 2, side may be
// incomplete.
inline uint64_t canonicalKey(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    if (a < b) std::swap(a, b);
    if (c < d) std::swap(c, d);
    // Both pairs are in decreasing order here, so comparing their first members puts the pair with
    // the largest taxon in front. The eight ways to write a quartet thus share one key: 0,1|2,3
    // becomes 1,0|3,2 and then 3,2|1,0.
    if (c > a) {
        std::swap(a, c);
        std::swap(b, d);
    }
    // Each index gets 16 bits, so local indices must stay below 65536 or neighbouring fields would
    // overlap.
    return uint64_t(a) << 48 | uint64_t(b) << 32 | uint64_t(c) << 16 | d;
}

// The set (i > j > k > l, packed for lexicographic order by i, j, k, l) and
// the resolution number (ij|kl 0, ik|jl 1, il|jk 2) of a quartet.
void setAndResolution(const WQuartet& q, uint64_t* set, uint32_t* r) {
    uint32_t s[4] = {q.a, q.b, q.c, q.d};
    std::sort(s, s + 4, [](uint32_t u, uint32_t v) { return u > v; });
    // The partner of the largest taxon alone decides the resolution. For 0,2|1,3 the sorted set is
    // 3,2,1,0 and 3 is paired with 1, its third entry, so r is 1.
    const uint32_t partner = (q.a == s[0]) ? q.b : (q.b == s[0]) ? q.a : (q.c == s[0]) ? q.d : q.c;
    *r = partner == s[1] ? 0 : (partner == s[2] ? 1 : 2);
    *set = uint64_t(s[0]) << 48 | uint64_t(s[1]) << 32 | uint64_t(s[2]) << 16 | s[3];
}

// The weight lookup of a subproblem, built on first use.
struct WeightIndex {
    std::unordered_map<uint64_t, float> map;
    // If a quartet occurred twice in P.q, the later weight would replace the earlier one, not add
    // to it.
    explicit WeightIndex(const Problem& P) {
        map.reserve(P.q.size() * 2);
        for (const WQuartet& q : P.q)
            map[canonicalKey(q.a, q.b, q.c, q.d)] = q.w;
    }
    float operator()(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
        auto it = map.find(canonicalKey(a, b, c, d));
        return it == map.end() ? 0.0f : it->second;
    }
};

// Satisfied minus violated weight of a bipartition.
double scoreOf(const Problem& P, const uint8_t* side) {
    double s = 0.0;
    for (const WQuartet& x : P.q) {
        const uint8_t a = side[x.a], b = side[x.b], c = side[x.c], d = side[x.d];
        // A quartet counts only when the sides split its taxa two and two. Sides 0,0,1,1 for
        // a,b,c,d add w, 0,1,0,1 subtract it, and 0,0,0,1 leave the sum alone. Exchanging 0 and 1
        // throughout does not change the score, so callers may pass either labelling.
        if (a == b && c == d && a != c)
            s += x.w;
        else if (a != b && c != d)
            s -= x.w;
    }
    return s;
}

} // namespace

float Problem::weight(uint32_t a, uint32_t b, uint32_t c, uint32_t d) const {
    const uint64_t key = canonicalKey(a, b, c, d);
    // Scanning the quartets of a is enough, as a match must contain a. Comparing keys finds the
    // quartet in whichever order it was stored.
    for (uint32_t k = start[a]; k < start[a + 1]; ++k) {
        const WQuartet& q = this->q[items[k]];
        if (canonicalKey(q.a, q.b, q.c, q.d) == key) return q.w;
    }
    return 0.0f;
}

void Solver::fourTaxonSides(const Problem& P, uint8_t* side) {
    // Resolutions 32|10, 31|20, 30|21: the strictly heaviest, the first of equals.
    const float w[3] = {P.weight(3, 2, 1, 0), P.weight(3, 1, 2, 0), P.weight(3, 0, 2, 1)};
    // When none of the three is stored, all weights are 0 and best stays 0, which gives {0,1}
    // against {2,3}.
    int best = 0;
    for (int r = 1; r < 3; ++r)
        if (w[r] > w[best]) best = r;
    // The entries must follow the order of w. If 31|20 wins, entry 1 names taxon 2 and the sides
    // of 0 to 3 become 0,1,0,1.
    static const uint32_t kPartnerOfZero[3] = {1, 2, 3};
    for (uint32_t x = 0; x < 4; ++x)
        side[x] = 1;
    side[0] = 0;
    side[kPartnerOfZero[best]] = 0;
}

// Fixes the heaviest quartet, then places every other taxon once, in index order, so each choice
// depends on those before it. P.q must hold at least one quartet to start from.
int Solver::initPartitionA(const Problem& P, uint8_t* side) {
    const uint32_t m = uint32_t(P.taxa.size());
    // The heaviest quartet, the first in the enumeration among equals.
    const WQuartet* best = nullptr;
    uint64_t bestSet = 0;
    uint32_t bestR = 0;
    for (const WQuartet& q : P.q) {
        uint64_t set;
        uint32_t r;
        setAndResolution(q, &set, &r);
        // Equal weights are settled by taxon set and then by resolution, so the choice does not
        // depend on the order of P.q.
        if (best == nullptr || q.w > best->w ||
            (q.w == best->w && (set < bestSet || (set == bestSet && r < bestR)))) {
            best = &q;
            bestSet = set;
            bestR = r;
        }
    }
    if (getAbortedStatus()) return 2;
    constexpr uint8_t kUnplaced = 2;
    std::fill(side, side + m, kUnplaced);
    // The pair holding the smallest taxon gets side 0: for 3,5|1,4 taxa 1 and 4 go to side 0, 3
    // and 5 to side 1.
    const bool firstPairLow = std::min(best->a, best->b) < std::min(best->c, best->d);
    side[best->a] = side[best->b] = firstPairLow ? 0 : 1;
    side[best->c] = side[best->d] = firstPairLow ? 1 : 0;
    for (uint32_t x = 0; x < m; ++x) {
        if (side[x] != kUnplaced) continue;
        // Join scores: over the placed quartets of x with one other member on
        // side X and two on the other side, +w when x's partner is on X.
        double score[2] = {0.0, 0.0};
        for (uint32_t k = P.start[x]; k < P.start[x + 1]; ++k) {
            const WQuartet& q = P.q[P.items[k]];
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
            const uint8_t sp = side[partner], s1 = side[o1], s2 = side[o2];
            // A quartet with another unplaced member cannot be judged yet; it can still count when
            // its last member is placed.
            if (sp == kUnplaced || s1 == kUnplaced || s2 == kUnplaced) continue;
            for (uint8_t X = 0; X < 2; ++X) {
                // With the partner on 0 and the others on 1, only X = 0 passes and score[0] gains
                // w. With the partner and o1 on 0 and o2 on 1, only X = 1 passes and score[1]
                // loses w, since joining o2 would violate the quartet. Three members on one side
                // change nothing.
                const int inX = (sp == X) + (s1 == X) + (s2 == X);
                if (inX != 1) continue;
                score[X] += sp == X ? double(q.w) : -double(q.w);
            }
        }
        // A tie, including a taxon with no usable quartet, goes to side 1.
        side[x] = score[0] > score[1] ? 0 : 1;
        if (getAbortedStatus()) return 2;
    }
    return 0;
}

// Walks the quartets from the heaviest down, each placing just its unplaced taxa. A placed taxon
// is never moved, so a heavier quartet's choice stands against lighter ones.
int Solver::initPartitionReaz(const Problem& P, uint8_t* side) {
    const uint32_t m = uint32_t(P.taxa.size());
    // Sized in full at once because order keeps pointers into it; growing it later would leave
    // them dangling.
    std::vector<Quartet> records(P.q.size());
    std::vector<Quartet*> order(P.q.size());
    for (size_t i = 0; i < P.q.size(); ++i) {
        const WQuartet& q = P.q[i];
        uint16_t a = uint16_t(std::min(q.a, q.b)), b = uint16_t(std::max(q.a, q.b));
        uint16_t c = uint16_t(std::min(q.c, q.d)), d = uint16_t(std::max(q.c, q.d));
        // Puts the pair with the smallest taxon first, so 3,5|1,4 becomes 1,4|3,5. The first pair
        // is the one sent to side 0 when all four are unplaced.
        if (c < a) {
            std::swap(a, c);
            std::swap(b, d);
        }
        records[i] = Quartet{a, b, c, d, q.w};
        order[i] = &records[i];
    }
    std::qsort(order.data(), order.size(), sizeof(Quartet*), compareQuartetWeights);
    if (getAbortedStatus()) return 2;
    constexpr uint8_t kUnplaced = 2;
    std::fill(side, side + m, kUnplaced);
    uint32_t left = m;
    for (const Quartet* q : order) {
        if (left == 0) break;
        const uint32_t t0 = q->a, t1 = q->b, t2 = q->c, t3 = q->d;
        const uint32_t before = left;
        if (side[t0] == kUnplaced && side[t1] == kUnplaced && side[t2] == kUnplaced &&
            side[t3] == kUnplaced) {
            side[t0] = side[t1] = 0;
            side[t2] = side[t3] = 1;
            left -= 4;
            continue;
        }
        if (side[t0] == kUnplaced) {
            // t0 follows its partner if that is placed. Otherwise it takes side 0 unless t2 or t3
            // is already there: with t1 unplaced and t2 on 0, t0 gets 1.
            side[t0] = (side[t1] == 0 || (side[t1] != 1 && side[t2] != 0 && side[t3] != 0)) ? 0 : 1;
            --left;
        }
        if (side[t1] == kUnplaced) {
            side[t1] = side[t0];
            --left;
        }
        if (side[t2] == kUnplaced) {
            // The same rule for the second pair, with t0 and t1 both placed by now. If they are on
            // 0 and 1 and t3 is unplaced, t2 gets 1.
            side[t2] = (side[t3] == 0 || (side[t3] != 1 && side[t0] != 0 && side[t1] != 0)) ? 0 : 1;
            --left;
        }
        if (side[t3] == kUnplaced) {
            side[t3] = side[t2];
            --left;
        }
        (void)before;
    }
    // Left over are taxa that no quartet holds. Each draws from the shared generator, so the
    // number of leftovers also shifts later draws.
    for (uint32_t x = 0; x < m; ++x)
        if (side[x] == kUnplaced) side[x] = randomBool(&rng) ? 1 : 0;
    return 0;
}

int Solver::initPartitionB(const Problem& P, uint8_t* side) {
    const uint32_t m = uint32_t(P.taxa.size());
    WeightIndex w(P);
    // With weights, ab|cd holds only if strictly heavier than both other resolutions of the four
    // taxa; a tie supports none. Without weights, being stored is enough.
    auto holds = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const float x = w(a, b, c, d);
        if (!weighted) return x != 0.0f;
        return x > w(a, c, b, d) && w(a, d, b, c) < x;
    };
    // Splits as position masks of side A (position 0 always on side B).
    using Split = std::vector<uint8_t>;
    struct SplitHash {
        size_t operator()(const Split& s) const {
            size_t h = 1469598103934665603ull;
            for (uint8_t b : s)
                h = (h ^ b) * 1099511628211ull;
            return h;
        }
    };
    std::vector<Split> current;
    auto single = [m](std::initializer_list<uint32_t> members) {
        Split s(m, 0);
        for (uint32_t x : members)
            if (x < s.size()) s[x] = 1;
        return s;
    };
    // Three taxa allow just the splits that cut off one of them: here 0, 1 and 2 in turn.
    current.push_back(single({1, 2}));
    current.push_back(single({1}));
    current.push_back(single({2}));
    bool limited = false;
    for (uint32_t c = 3; c < m && !limited; ++c) {
        std::vector<Split> next;
        std::unordered_set<Split, SplitHash> seen;
        // Returns true once next has reached the cap; a cap of zero or less means no limit.
        auto add = [&](const Split& s) {
            if (seen.insert(s).second) next.push_back(s);
            return maxSplitsB > 0 && next.size() >= size_t(maxSplitsB);
        };
        add(single({c}));
        for (const Split& s : current) {
            std::vector<uint32_t> A, B;
            for (uint32_t x = 0; x < c; ++x)
                (s[x] ? A : B).push_back(x);
            bool addWith = false, addWithout = false;
            // Taxon c may join A if some g in A and h in B have cg|hy holding for each other y in
            // B, and may join B by the mirrored test. A split passing both yields two successors,
            // one passing neither is dropped.
            for (uint32_t g : A)
                for (uint32_t h : B) {
                    if (!addWith) {
                        // With nothing but h in B there is no y to test and c may join A. Splits
                        // that cut off one taxon therefore survive each round.
                        bool all = true;
                        for (uint32_t y : B)
                            if (y != h && !holds(c, g, h, y)) {
                                all = false;
                                break;
                            }
                        if (all) addWith = true;
                    }
                    if (!addWithout) {
                        bool all = true;
                        for (uint32_t y : A)
                            if (y != g && !holds(g, y, c, h)) {
                                all = false;
                                break;
                            }
                        if (all) addWithout = true;
                    }
                }
            if (addWith) {
                Split t = s;
                t[c] = 1;
                if (add(t)) limited = true;
            }
            // Position c of s is still 0, so s itself already stands for the split with c on B.
            if (!limited && addWithout && add(s)) limited = true;
            if (limited) {
                myprintf("    mfm->maxSplitsB=%d reached\n", maxSplitsB);
                break;
            }
            if (getAbortedStatus()) return 2;
        }
        current.swap(next);
    }
    // Without a cap, the m splits that cut off one taxon are always present, so a count of m means
    // no other split was found. For m = 5 these are {1,2,3,4}, {1}, {2}, {3} and {4}.
    if (current.size() == m) return -1;
    double bestScore = -DBL_MAX;
    const Split* best = nullptr;
    for (const Split& s : current) {
        uint32_t inA = 0;
        for (uint8_t b : s)
            inA += b;
        // A split with one taxon on a side scores 0 and could otherwise beat useful splits with
        // negative scores.
        if (inA < 2 || m - inA < 2) continue;
        const double sc = scoreOf(P, s.data());
        if (sc > bestScore) {
            bestScore = sc;
            best = &s;
        }
    }
    if (best == nullptr) return -1;
    for (uint32_t x = 0; x < m; ++x)
        side[x] = (*best)[x] ? 0 : 1;
    return 0;
}

int Solver::initPartitionC(const Problem& P, uint8_t* side) {
    const uint32_t m = uint32_t(P.taxa.size());
    WeightIndex w(P);
    auto holds = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
        const float x = w(a, b, c, d);
        if (!weighted) return x != 0.0f;
        return x > w(a, c, b, d) && w(a, d, b, c) < x;
    };
    // Dissimilarity: minus the number of pairs of the others that cd|ef holds for.
    std::vector<double> dist(size_t(m) * m, 0.0);
    for (uint32_t c = 0; c < m; ++c)
        for (uint32_t d = c + 1; d < m; ++d) {
            // The count runs from 0 to (m-2)(m-3)/2, so for m = 5 the dissimilarity lies between
            // -3 and 0.
            double count = 0;
            for (uint32_t e = 0; e < m; ++e)
                for (uint32_t f = e + 1; f < m; ++f)
                    if (e != c && e != d && f != c && f != d && holds(c, d, e, f)) count += 1;
            dist[size_t(c) * m + d] = dist[size_t(d) * m + c] = -count;
        }
    if (getAbortedStatus()) return 2;
    // UPGMA: clusters joined at the smallest average dissimilarity, the first
    // pair (in index order) among equals.
    std::vector<std::vector<uint32_t>> members(m);
    for (uint32_t x = 0; x < m; ++x)
        members[x] = {x};
    std::vector<bool> alive(m, true);
    std::vector<std::vector<int32_t>> childrenOf(m); // cluster ids: 0..m-1 taxa, then joins
    std::vector<int32_t> idOf(m);
    for (uint32_t x = 0; x < m; ++x)
        idOf[x] = int32_t(x);
    std::vector<double> D(dist);
    for (uint32_t round = 1; round < m; ++round) {
        double best = DBL_MAX;
        uint32_t bi = 0, bj = 0;
        for (uint32_t i = 0; i < m; ++i) {
            if (!alive[i]) continue;
            for (uint32_t j = i + 1; j < m; ++j)
                if (alive[j] && D[size_t(i) * m + j] < best) {
                    best = D[size_t(i) * m + j];
                    bi = i;
                    bj = j;
                }
        }
        const double ni = double(members[bi].size()), nj = double(members[bj].size());
        for (uint32_t k = 0; k < m; ++k) {
            if (!alive[k] || k == bi || k == bj) continue;
            // Weighting by cluster size keeps D the average over taxon pairs: sizes 2 and 1 at -3
            // and 0 give (2 * -3 + 1 * 0) / 3 = -2.
            const double v = (ni * D[size_t(bi) * m + k] + nj * D[size_t(bj) * m + k]) / (ni + nj);
            D[size_t(bi) * m + k] = D[size_t(k) * m + bi] = v;
        }
        members[bi].insert(members[bi].end(), members[bj].begin(), members[bj].end());
        // The joined cluster lives on in slot bi under a new id, which is why idOf must be read
        // for the children before it is overwritten.
        alive[bj] = false;
        childrenOf.push_back({idOf[bi], idOf[bj]});
        idOf[bi] = int32_t(childrenOf.size() - 1);
    }
    // Preorder over the internal clusters below the root.
    const int32_t root = int32_t(childrenOf.size() - 1);
    std::vector<std::vector<uint32_t>> below(childrenOf.size());
    for (uint32_t x = 0; x < m; ++x)
        below[x] = {x};
    // Children have smaller ids than their parent, so one ascending pass finds their lists
    // complete.
    for (size_t id = m; id < childrenOf.size(); ++id)
        for (int32_t c : childrenOf[id])
            below[id].insert(below[id].end(), below[c].begin(), below[c].end());
    double bestScore = -DBL_MAX;
    std::vector<uint8_t> trial(m), chosen;
    std::vector<int32_t> stack{root};
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        if (v < int32_t(m)) continue;
        const auto& ch = childrenOf[size_t(v)];
        // Pushed in reverse so that the first child is popped first; among equal scores the
        // cluster met first is kept.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it)
            stack.push_back(*it);
        if (v == root) continue;
        // A child of the root whose sibling is one taxon: the complement of one taxon.
        bool skip = false;
        // With root children {4} and {0,1,2,3}, the larger cluster would only cut off taxon 4,
        // scoring 0 and possibly beating real splits with negative scores.
        for (int32_t c : childrenOf[size_t(root)])
            if (c == v)
                for (int32_t s : childrenOf[size_t(root)])
                    if (s != v && s < int32_t(m)) skip = true;
        if (skip) continue;
        std::fill(trial.begin(), trial.end(), 1);
        for (uint32_t x : below[size_t(v)])
            trial[x] = 0;
        const double sc = scoreOf(P, trial.data());
        if (sc > bestScore) {
            bestScore = sc;
            chosen = trial;
        }
    }
    if (chosen.empty()) return initPartitionA(P, side);
    std::copy(chosen.begin(), chosen.end(), side);
    return 0;
}

} // namespace qfm
