// Helpers of the quartet tests: the splits of a tree, the quartets a tree
// displays, random noise, and a quartet data record to hold them.
#pragma once

#include <set>
#include <vector>

#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_support.h"
#include "src/common/trees/tree.h"
#include "zek/base/random.h"

namespace quartet_test {

struct QdDeleter {
    void operator()(QuartetData* q) const { deallocQuartetData(q); }
};
using QdPtr = std::unique_ptr<QuartetData, QdDeleter>;

inline QdPtr newQuartetData(uint32_t n) {
    return QdPtr(allocQuartetData(n, true, false, 0, 0, 0));
}

// The nontrivial bipartitions of a tree, each as the side without taxon 0.
inline std::set<std::vector<bool>> splitsOf(const Tree* tree, uint32_t n) {
    QTreeView v;
    makeTreeView(tree, n, &v);
    std::set<std::vector<bool>> out;
    for (int32_t x : v.preorder) {
        if (v.kids[x].empty() || x == v.root) continue;
        std::vector<bool> side(n);
        uint32_t count = 0;
        for (uint32_t t = 0; t < n; ++t) {
            side[t] = testBit(v.leafSet(x), t);
            count += side[t];
        }
        if (side[0])
            for (uint32_t t = 0; t < n; ++t)
                side[t] = !side[t];
        count = 0;
        for (bool b : side)
            count += b;
        if (count >= 2 && count <= n - 2) out.insert(side);
    }
    return out;
}

// Robinson-Foulds distance between two trees on the same taxa.
inline size_t rfDistance(const Tree* a, const Tree* b, uint32_t n) {
    const auto sa = splitsOf(a, n), sb = splitsOf(b, n);
    size_t d = 0;
    for (const auto& s : sa)
        d += sb.count(s) == 0;
    for (const auto& s : sb)
        d += sa.count(s) == 0;
    return d;
}

// The resolution of {a,b,c,d} a binary tree displays: 0 ab|cd, 1 ac|bd,
// 2 ad|bc.
inline int displayed(const std::set<std::vector<bool>>& splits, uint32_t a, uint32_t b, uint32_t c,
                     uint32_t d) {
    for (const auto& s : splits) {
        if (s[a] == s[b] && s[c] == s[d] && s[a] != s[c]) return 0;
        if (s[a] == s[c] && s[b] == s[d] && s[a] != s[b]) return 1;
        if (s[a] == s[d] && s[b] == s[c] && s[a] != s[b]) return 2;
    }
    return -1;
}

// Stores weight 1 for the displayed resolution of every set of four taxa;
// with noise > 0 that fraction of the sets gets a random resolution
// instead.
inline void storeTreeQuartets(QuartetData* qd, const Tree* tree, double noise, RNGState* rng) {
    const uint32_t n = qd->n;
    const auto splits = splitsOf(tree, n);
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    int r = displayed(splits, i, j, k, l);
                    if (noise > 0 && randUni(rng) < noise) r = int(randomInteger(rng, 3));
                    if (r == 0) setQuartetWt(qd->qwt, i, j, k, l, 1.0f);
                    if (r == 1) setQuartetWt(qd->qwt, i, k, j, l, 1.0f);
                    if (r == 2) setQuartetWt(qd->qwt, i, l, j, k, 1.0f);
                }
}

} // namespace quartet_test
