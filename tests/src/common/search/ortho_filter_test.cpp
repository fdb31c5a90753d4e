// OrthoFilter: the test of constraint groups against a tree over the taxa
// present, and the search for taxa whose removal makes a tree compatible
// (levels, the order of combinations, the draw among equal removals and its
// repeatability).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "src/common/search/ortho_filter.h"
#include "zek/base/random.h"

namespace {

using Bits = std::vector<uint64_t>;

Bits bits(std::initializer_list<int> members) {
    Bits b(1, 0);
    for (int k : members)
        b[0] |= uint64_t(1) << k;
    return b;
}

// Tree ((0,1),(2,3),4): clades {0,1}, {2,3}, {0,1,2,3} and all.
TEST(OrthoFilterCompatibility, GroupsAsSplitsOverThePresentTaxa) {
    const std::vector<Bits> clades{bits({0, 1}), bits({2, 3}), bits({0, 1, 2, 3}), bits({0, 1, 2, 3, 4})};
    const Bits all = bits({0, 1, 2, 3, 4});
    const struct {
        std::vector<Bits> groups;
        Bits present;
        bool compatible;
    } cases[] = {
        {{bits({0, 1})}, all, true},
        {{bits({2, 3, 4})}, all, true},              // the complement of a clade
        {{bits({0, 2})}, all, false},                // crosses both cherries
        {{bits({0, 2})}, bits({0, 2, 3, 4}), false}, // {0,2} against {2,3}
        {{bits({0, 2})}, bits({0, 1, 2, 4}), false},
        {{bits({0, 2})}, bits({0, 2, 4}), true},    // three taxa: no split
        {{bits({0, 2})}, bits({1, 2, 3, 4}), true}, // one member left
        {{bits({0, 1}), bits({0, 2})}, all, false},
        {{bits({0, 1, 4})}, all, true},                // its complement {2,3} is a clade
        {{bits({0, 2, 4})}, all, false},               // nor is {1,3}
        {{bits({0, 2, 4})}, bits({0, 2, 3, 4}), true}, // {0,2,4} against {3}: no split
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(groupsCompatible(clades, cases[i].groups, all, cases[i].present), cases[i].compatible) << i;
    // Taxa outside the constraint's universe are ignored.
    EXPECT_TRUE(groupsCompatible(clades, {bits({0, 2})}, bits({0, 2, 4}), all));
}

std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Compatible once every taxon of one of the sets is gone.
auto onceRemoved(std::vector<std::vector<int>> sets) {
    return [sets](const std::vector<int>& remaining) {
        for (const auto& s : sets) {
            bool gone = true;
            for (int t : s)
                gone = gone && std::find(remaining.begin(), remaining.end(), t) == remaining.end();
            if (gone) return true;
        }
        return false;
    };
}

TEST(OrthoFilterRemoval, LevelsCombinationsAndTheDraw) {
    const std::vector<int> kept{0, 1, 2, 3, 4, 5};
    RNGState rng = initRNG(makeSeed1(1));
    EXPECT_EQ(findTaxaToRemove(kept, 1, onceRemoved({{3}}), &rng), std::vector<int>{3});
    // Two taxa must go: level 1 fails, level 2 finds them; with one allowed, nothing.
    EXPECT_TRUE(findTaxaToRemove(kept, 1, onceRemoved({{1, 4}}), &rng).empty());
    EXPECT_EQ(sorted(findTaxaToRemove(kept, 2, onceRemoved({{1, 4}}), &rng)), (std::vector<int>{1, 4}));
    EXPECT_EQ(sorted(findTaxaToRemove(kept, 3, onceRemoved({{0, 2, 5}}), &rng)), (std::vector<int>{0, 2, 5}));
    // Level 2 takes the first removed taxon in index order that some second
    // one completes: {1, 4} before {2, 3}.
    EXPECT_EQ(sorted(findTaxaToRemove(kept, 2, onceRemoved({{2, 3}, {1, 4}}), &rng)),
              (std::vector<int>{1, 4}));
    // Nothing to remove that helps.
    EXPECT_TRUE(findTaxaToRemove(
                    kept, 2, [](const std::vector<int>&) { return false; }, &rng)
                    .empty());

    // Three taxa each make it compatible: each is drawn, and the same seed
    // draws the same one.
    std::set<int> drawn;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        RNGState a = initRNG(makeSeed1(seed)), b = initRNG(makeSeed1(seed));
        const std::vector<int> first = findTaxaToRemove(kept, 1, onceRemoved({{1}, {3}, {5}}), &a);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(findTaxaToRemove(kept, 1, onceRemoved({{1}, {3}, {5}}), &b), first);
        drawn.insert(first[0]);
    }
    EXPECT_EQ(drawn, (std::set<int>{1, 3, 5}));
}

} // namespace
