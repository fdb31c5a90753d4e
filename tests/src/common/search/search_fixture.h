// Fixture of the search engine tests: random DNA loaded and prepared with a
// parsimony search engine on it, and the splits of trees in adjacency
// tables (three slots a node, -1 for none; tips 1..n, in a rooted search
// the ancestor as tip 0, internal nodes above n), computed independently of
// the engine so that they can check it.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "src/common/search/pars_search.h"
#include "tests/src/common/parsimony/pars_fixture.h"

namespace search_test {

// A search engine, destroyed with its owner.
struct SearchPtr {
    ParsSearch* ps = nullptr;
    SearchPtr() = default;
    SearchPtr(const SearchPtr&) = delete;
    SearchPtr& operator=(const SearchPtr&) = delete;
    ~SearchPtr() { destroyParsSearch(ps); }
};

class SearchEngineTest : public pars_test::ParsTest {
  protected:
    // Random DNA (pars_test::randomDna with these symbols) replaces the data
    // loaded before and is prepared, with a new unrooted engine on it.
    void loadRandom(uint32_t nTax, uint32_t nChar, uint32_t seed, const char* symbols = "ACGTACGTRY?") {
        reload(pars_test::randomDna(nTax, nChar, seed, symbols));
        ASSERT_TRUE(prepare());
        newEngine();
    }
    // The data block replaces the data loaded before and the engine on them.
    void reload(const std::string& block) {
        destroyParsSearch(ps_);
        ps_ = nullptr;
        if (data() != nullptr) freeParsData(data());
        load(block);
    }
    // A new unrooted engine for the data loaded.
    void newEngine() {
        destroyParsSearch(ps_);
        ps_ = createParsSearch(data());
        ASSERT_NE(ps_, nullptr);
    }
    void TearDown() override {
        destroyParsSearch(ps_);
        ps_ = nullptr;
        ParsTest::TearDown();
    }
    ParsSearch* ps_ = nullptr;
};

// Tip masks, bit t for tip t.
using Mask = std::bitset<128>;

// The tips below node v reached from its neighbour from; the masks of the
// internal nodes met (and withTips of the tips) are added to sides.
inline Mask tipsBelow(const int32_t* nb, uint32_t n, int32_t v, int32_t from, bool withTips,
                      std::vector<Mask>* sides) {
    Mask below;
    if (uint32_t(v) <= n) {
        below.set(size_t(v));
        if (withTips) sides->push_back(below);
        return below;
    }
    for (int k = 0; k < 3; k++) {
        const int32_t c = nb[3 * v + k];
        if (c >= 0 && c != from) below |= tipsBelow(nb, n, c, v, withTips, sides);
    }
    sides->push_back(below);
    return below;
}

// The sides away from tip anchor of the tree's edges, one for each node
// below the anchor's neighbour (that one included): the internal nodes, and
// withTips the tips as well.  Tips not on the tree are on no side.
inline std::vector<Mask> sidesAwayFrom(const int32_t* nb, uint32_t n, int32_t anchor, bool withTips) {
    std::vector<Mask> sides;
    tipsBelow(nb, n, nb[3 * anchor], anchor, withTips, &sides);
    return sides;
}

// The splits of the unrooted tree in the engine as tip masks (bit t-1 for
// tip t) on the side away from tip 1, sorted: equal for equal topologies.
inline std::vector<uint64_t> splitsOf(ParsSearch* ps) {
    std::vector<uint64_t> splits;
    for (const Mask& side : sidesAwayFrom(parsSearchAdjacency(ps), parsSearchTips(ps), 1, false))
        splits.push_back((side >> 1).to_ullong());
    std::sort(splits.begin(), splits.end());
    return splits;
}

// The splits of the rooted tree in the engine as tip masks (bit t for tip
// t) below the edges, seen from the ancestor (tip 0), sorted.
inline std::vector<uint64_t> rootedSplitsOf(ParsSearch* ps) {
    std::vector<uint64_t> splits;
    for (const Mask& side : sidesAwayFrom(parsSearchAdjacency(ps), parsSearchTips(ps), 0, false))
        splits.push_back(side.to_ullong());
    std::sort(splits.begin(), splits.end());
    return splits;
}

// What an enumeration of rearrangements met (a context for visitCandidate):
// the candidates, those whose incremental score is not the full rescoring
// of the tree (checked with rescore), and the distinct topologies (splits,
// rootedSplitsOf when rooted).
struct Visit {
    uint32_t count = 0;
    uint32_t mismatches = 0;
    std::set<std::vector<uint64_t>> trees;
    bool rescore = true;
    bool rooted = false;
};

inline int visitCandidate(void* context, ParsSearch* ps, double score) {
    Visit* v = static_cast<Visit*>(context);
    v->count++;
    if (v->rescore) {
        const double full = parsSearchReferenceLength(ps);
        if (score != full && v->mismatches++ < 5)
            ADD_FAILURE() << "incremental " << score << " full " << full;
    }
    v->trees.insert(v->rooted ? rootedSplitsOf(ps) : splitsOf(ps));
    return 0;
}

// The candidates shorter than length (a context for countBetter): none
// once a swap has reached a local optimum of that neighbourhood.
struct BetterCount {
    double length;
    uint32_t better = 0;
};

inline int countBetter(void* context, ParsSearch*, double score) {
    BetterCount* b = static_cast<BetterCount*>(context);
    if (score < b->length) b->better++;
    return 0;
}

} // namespace search_test
