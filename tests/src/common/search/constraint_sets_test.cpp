// Constraint sets and constrained searching, checked against an independent
// test: a tree satisfies a monophyly constraint exactly when every group
// (restricted to the taxa on the tree) is one side of an edge, and a
// backbone constraint when the same holds for the tree restricted to the
// backbone's taxa.  Counts of compatible trees are checked against an
// enumeration of all trees.
#include "src/common/search/constraint_sets.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/search/constraints.h"
#include "src/common/search/pars_search.h"
#include "src/common/search/search_command_settings.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/search/search_settings.h"
#include "tests/src/common/search/search_fixture.h"
#include "test_paths.h"

namespace {

using status_test::gLines;

// Taxon masks of the independent test (bit t-1 for tip t).
using search_test::Mask;

// A definition over ntax stored taxa; groups list 0-based taxa.  A
// backbone's last group is its taxon set.
struct Def {
    ConstraintDef def{};
    std::vector<uint64_t> bits;
    std::vector<Mask> masks; // the groups as masks over tips 1..n (bit t-1)
    Def(uint32_t type, uint32_t ntax, const std::vector<std::vector<int>>& groups) {
        def.type = type;
        def.words = (ntax + 63) / 64;
        def.nGroups = uint32_t(groups.size());
        bits.assign(size_t(def.nGroups) * def.words, 0);
        for (size_t g = 0; g < groups.size(); g++) {
            Mask m;
            for (int t : groups[g]) {
                bits[g * def.words + size_t(t) / 64] |= uint64_t(1) << (t % 64);
                m.set(size_t(t));
            }
            masks.push_back(m);
        }
        def.groups = bits.data();
    }
};

// The independent test: every group, restricted to the taxa considered, is
// trivial or one side of an edge of the tree restricted to them.
bool satisfiesBySplits(const int32_t* nb, uint32_t n, const Def& d) {
    // The tips present (with a neighbour), and the sides of the edges of
    // the tree they form, as masks with bit t-1 for tip t.
    Mask present;
    for (uint32_t t = 1; t <= n; t++)
        if (nb[3 * t] >= 0) present.set(t - 1);
    std::vector<Mask> sides = search_test::sidesAwayFrom(nb, n, 1, true);
    for (Mask& side : sides)
        side >>= 1;
    Mask universe = present;
    size_t groups = d.masks.size();
    if (d.def.type == kConBackbone) {
        universe &= d.masks.back();
        groups--;
    }
    for (size_t g = 0; g < groups; g++) {
        const Mask x = d.masks[g] & universe, y = universe & ~x;
        if (x.count() <= 1 || y.count() <= 1) continue;
        bool found = false;
        for (const Mask& s : sides)
            if ((s & universe) == x || (s & universe) == y) found = true;
        if (!found) return false;
    }
    return true;
}

// Every unrooted binary tree on tips 1..n, grown by inserting tip k on every
// edge of each tree of k-1 tips; a partial tree for which keep() is false is
// not grown further.  visit() sees every complete tree.
void enumerate(uint32_t n, const std::function<bool(const int32_t*)>& keep,
               const std::function<void(const int32_t*)>& visit) {
    const uint32_t ids = 2 * n - 1;
    std::vector<int32_t> nb(3 * ids, -1);
    const int32_t w = int32_t(n + 1);
    nb[3 * w] = 1;
    nb[3 * w + 1] = 2;
    nb[3 * w + 2] = 3;
    nb[3] = nb[6] = nb[9] = w;
    std::function<void(uint32_t)> grow = [&](uint32_t k) {
        if (!keep(nb.data())) return;
        if (k > n) {
            visit(nb.data());
            return;
        }
        const int32_t node = int32_t(n + k - 2), tip = int32_t(k);
        std::vector<std::pair<int32_t, int32_t>> edges;
        for (int32_t v = int32_t(n + 1); v < node; v++)
            for (int j = 0; j < 3; j++)
                if (nb[3 * v + j] >= 0 && (uint32_t(nb[3 * v + j]) <= n || nb[3 * v + j] > v))
                    edges.emplace_back(v, nb[3 * v + j]);
        for (auto [u, v] : edges) {
            auto replace = [&](int32_t x, int32_t from, int32_t to) {
                for (int j = 0; j < 3; j++)
                    if (nb[3 * x + j] == from) {
                        nb[3 * x + j] = to;
                        return;
                    }
            };
            replace(u, v, node);
            replace(v, u, node);
            nb[3 * node] = u;
            nb[3 * node + 1] = v;
            nb[3 * node + 2] = tip;
            nb[3 * tip] = node;
            grow(k + 1);
            nb[3 * tip] = -1;
            nb[3 * node] = nb[3 * node + 1] = nb[3 * node + 2] = -1;
            replace(u, node, v);
            replace(v, node, u);
        }
    };
    grow(4);
}

double roundedCount(double logCount) {
    return std::round(std::exp(logCount));
}

class ConstraintSetsTest : public search_test::SearchEngineTest {};

// The counts ShowConstr prints equal the numbers of trees found by
// enumeration (5 to 12 taxa; rooted counts through an extra root tip that
// is in no group), and for up to 8 taxa the constraint sets accept exactly
// the trees the independent test accepts.
TEST_F(ConstraintSetsTest, CompatibleTreeCountsAgreeWithEnumeration) {
    struct Case {
        uint32_t n;
        std::vector<std::vector<int>> groups;
    } cases[] = {
        {5, {{0, 1}}},
        {6, {{0, 1}}},
        {6, {{0, 1, 2}, {0, 1}}},
        {7, {{0, 1, 2}, {3, 4}}},
        {8, {{0, 1}, {2, 3}, {4, 5, 6}}},
        {8, {{1, 3, 5, 7}, {1, 3}}},
        {9, {{0, 1, 2, 3, 4, 5}, {0, 1, 2}, {3, 4}, {6, 7}}},
        {10, {{0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1}, {4, 5}}},
        {11, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10}, {0, 1, 2, 3, 4, 5}}},
        {12, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " taxa, " << c.groups.size() << " groups");
        loadRandom(c.n, 10, c.n);
        Def d(kConMonophyly, c.n, c.groups);
        ConstraintTreeCounts counts{};
        ASSERT_EQ(countCompatibleTrees(data(), &d.def, &counts), 0);
        uint64_t unrooted = 0;
        enumerate(
            c.n, [&](const int32_t* nb) { return satisfiesBySplits(nb, c.n, d); },
            [&](const int32_t*) { unrooted++; });
        EXPECT_EQ(double(unrooted), roundedCount(counts.logCompatUnrooted));
        EXPECT_EQ(
            roundedCount(counts.logTotalUnrooted),
            roundedCount(std::lgamma(2.0 * c.n - 4) - std::lgamma(c.n - 2.0) - (c.n - 3.0) * std::log(2.0)));
        // Rooted: tip 1 is the root; the taxa move up by one.
        std::vector<std::vector<int>> shifted = c.groups;
        for (auto& g : shifted)
            for (int& t : g)
                t++;
        Def r(kConMonophyly, c.n + 1, shifted);
        uint64_t rooted = 0;
        enumerate(
            c.n + 1, [&](const int32_t* nb) { return satisfiesBySplits(nb, c.n + 1, r); },
            [&](const int32_t*) { rooted++; });
        EXPECT_EQ(double(rooted), roundedCount(counts.logCompatRooted));
        if (c.n > 8) continue;
        // Every tree: the constraint sets and the independent test agree.
        ASSERT_EQ(parsSearchSetConstraint(ps_, &d.def, false), 0);
        uint64_t all = 0, accepted = 0, disagreements = 0;
        int32_t* adj = parsSearchAdjacency(ps_);
        const size_t size = 3 * (2 * size_t(c.n) - 1);
        enumerate(
            c.n, [](const int32_t*) { return true; },
            [&](const int32_t* nb) {
                std::copy(nb, nb + size, adj);
                parsSearchTopologyChanged(ps_);
                const bool sets = parsSearchConstraintSatisfied(ps_);
                all++;
                accepted += sets;
                disagreements += sets != satisfiesBySplits(nb, c.n, d);
            });
        EXPECT_EQ(disagreements, 0u);
        EXPECT_EQ(accepted, unrooted);
        EXPECT_GT(all, accepted);
    }
}

// ShowConstr's example: the group {a,b} on 6 taxa allows 15 of the 105
// unrooted and 105 of the 945 rooted trees; a constraint that fixes the
// whole tree allows exactly one.
TEST_F(ConstraintSetsTest, ShowConstrCounts) {
    loadRandom(6, 10, 1);
    Def ab(kConMonophyly, 6, {{0, 1}});
    ConstraintTreeCounts c{};
    ASSERT_EQ(countCompatibleTrees(data(), &ab.def, &c), 0);
    EXPECT_EQ(roundedCount(c.logCompatUnrooted), 15);
    EXPECT_EQ(roundedCount(c.logTotalUnrooted), 105);
    EXPECT_EQ(roundedCount(c.logCompatRooted), 105);
    EXPECT_EQ(roundedCount(c.logTotalRooted), 945);
    Def full(kConMonophyly, 6, {{0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {4, 5}});
    ASSERT_EQ(countCompatibleTrees(data(), &full.def, &c), 0);
    EXPECT_EQ(roundedCount(c.logCompatRooted), 1);
    Def bb(kConBackbone, 6, {{0, 1}, {0, 1, 2, 3}});
    EXPECT_EQ(countCompatibleTrees(data(), &bb.def, &c), 1);
}

// Whole trees in the engine's adjacency form: the group {a,b} on five taxa,
// a backbone on a-d with e anywhere, and convexity with and without
// looseness.
TEST_F(ConstraintSetsTest, WholeTreeCases) {
    loadRandom(5, 10, 2);
    // Trees as parent arrays of the engine: tips 1..5 = a..e, internal 6..8.
    auto tree = [&](std::vector<std::pair<int32_t, int32_t>> edges) {
        int32_t* nb = parsSearchAdjacency(ps_);
        std::fill(nb, nb + 3 * 9, -1);
        for (auto [x, y] : edges) {
            for (int32_t v : {x, y}) {
                int32_t* a = nb + 3 * v;
                int j = 0;
                while (a[j] >= 0)
                    j++;
                a[j] = v == x ? y : x;
            }
        }
        parsSearchTopologyChanged(ps_);
    };
    // ((a,b),c,(d,e)) and ((a,c),b,(d,e)).
    const std::vector<std::pair<int32_t, int32_t>> abTree = {{1, 6}, {2, 6}, {6, 7}, {3, 7},
                                                             {7, 8}, {4, 8}, {5, 8}};
    const std::vector<std::pair<int32_t, int32_t>> acTree = {{1, 6}, {3, 6}, {6, 7}, {2, 7},
                                                             {7, 8}, {4, 8}, {5, 8}};
    // ((a,e),b,(c,d)): e inside the a-d backbone's group {a,b}.
    const std::vector<std::pair<int32_t, int32_t>> aeTree = {{1, 6}, {5, 6}, {6, 7}, {2, 7},
                                                             {7, 8}, {3, 8}, {4, 8}};
    // ((a,c),e,(b,d)): the backbone's {a,b} is split.
    const std::vector<std::pair<int32_t, int32_t>> bdTree = {{1, 6}, {3, 6}, {6, 7}, {5, 7},
                                                             {7, 8}, {2, 8}, {4, 8}};
    Def ab(kConMonophyly, 5, {{0, 1}});
    Def backbone(kConBackbone, 5, {{0, 1}, {0, 1, 2, 3}});
    // Convexity: X = {a,b,c}, Y = {d,e}; ((a,d),b,(c,e)) separates X's taxa.
    Def convex(kConConvexity, 5, {{0, 1, 2}, {3, 4}});
    const std::vector<std::pair<int32_t, int32_t>> mixed = {{1, 6}, {4, 6}, {6, 7}, {2, 7},
                                                            {7, 8}, {3, 8}, {5, 8}};
    struct Case {
        const char* what;
        Def* def;
        int32_t loose;
        const std::vector<std::pair<int32_t, int32_t>>* edges;
        bool satisfied;
    } cases[] = {
        {"{a,b} on ((a,b),c,(d,e))", &ab, 0, &abTree, true},
        {"{a,b} on ((a,c),b,(d,e))", &ab, 0, &acTree, false},
        {"backbone a-d, e beside a", &backbone, 0, &aeTree, true},
        {"backbone a-d, e beside d", &backbone, 0, &abTree, true},
        {"backbone a-d violated", &backbone, 0, &bdTree, false},
        {"convex X,Y", &convex, 0, &abTree, true},
        {"convex X,Y separated", &convex, 0, &mixed, false},
        {"convex X,Y separated, looseness 1", &convex, 1, &mixed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        srch.looseConvex = c.loose;
        ASSERT_EQ(parsSearchSetConstraint(ps_, &c.def->def, false), 0);
        tree(*c.edges);
        EXPECT_EQ(parsSearchConstraintSatisfied(ps_), c.satisfied);
    }
    srch.looseConvex = 0;
    parsSearchSetConstraint(ps_, nullptr, false);
}

struct Visit {
    const Def* def;
    uint32_t n;
    bool converse;
    uint32_t count = 0;
    uint32_t wrong = 0;
};

int visitCheck(void* context, ParsSearch* ps, double) {
    Visit* v = static_cast<Visit*>(context);
    v->count++;
    if (satisfiesBySplits(parsSearchAdjacency(ps), v->n, *v->def) == v->converse) v->wrong++;
    return 0;
}

int visitAll(void* context, ParsSearch* ps, double) {
    Visit* v = static_cast<Visit*>(context);
    if (satisfiesBySplits(parsSearchAdjacency(ps), v->n, *v->def) != v->converse) v->count++;
    return 0;
}

// Stepwise addition under a constraint gives a compatible tree; every
// neighbour the engine offers under the constraint (or its converse) is
// admissible by the independent test, and none is missed; swapping ends on
// an admissible tree.  Both the incremental path and the full-pass path
// (implied weights) are checked.
TEST_F(ConstraintSetsTest, ConstrainedSearchOffersExactlyTheAdmissibleTrees) {
    const uint32_t n = 10;
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "full-pass scoring" : "incremental scoring");
        reload(pars_test::randomDna(n, 40, 7));
        pars.goloboff = slow; // implied weights: every candidate scored by a full pass
        pars.gK = 3;
        ASSERT_TRUE(prepare());
        newEngine();
        Def mono(kConMonophyly, n, {{0, 5, 9}, {0, 5}, {2, 3, 4, 6}});
        Def backbone(kConBackbone, n, {{1, 8}, {1, 8, 3, 7, 5}});
        for (const Def* d : {&mono, &backbone}) {
            SCOPED_TRACE(d->def.type == kConBackbone ? "backbone" : "monophyly");
            ASSERT_EQ(parsSearchSetConstraint(ps_, &d->def, false), 0);
            std::vector<int32_t> order(n);
            parsSearchOrderAsIs(ps_, order.data());
            ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
            EXPECT_TRUE(satisfiesBySplits(parsSearchAdjacency(ps_), n, *d));
            ASSERT_EQ(parsSearchStepwiseGreedy(ps_, false), 0);
            EXPECT_TRUE(satisfiesBySplits(parsSearchAdjacency(ps_), n, *d));
            for (bool converse : {false, true}) {
                for (int kind : {kSearchSwapNNI, kSearchSwapSPR, kSearchSwapTBR}) {
                    SCOPED_TRACE(testing::Message() << "kind " << kind << (converse ? " converse" : ""));
                    ASSERT_EQ(parsSearchSetConstraint(ps_, nullptr, false), 0);
                    Visit all{d, n, converse};
                    ASSERT_EQ(parsSearchEnumerate(ps_, kind, 0, visitAll, &all), 0);
                    ASSERT_EQ(parsSearchSetConstraint(ps_, &d->def, converse), 0);
                    Visit offered{d, n, converse};
                    ASSERT_EQ(parsSearchEnumerate(ps_, kind, 0, visitCheck, &offered), 0);
                    EXPECT_EQ(offered.wrong, 0u);
                    EXPECT_EQ(offered.count, all.count);
                }
            }
            // Swapping from the compatible stepwise tree stays compatible; under
            // the converse it moves away to an incompatible tree.
            ASSERT_EQ(parsSearchSetConstraint(ps_, &d->def, false), 0);
            parsSearchOrderAsIs(ps_, order.data());
            ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
            SwapStats stats{};
            ASSERT_EQ(parsSearchSwap(ps_, kSearchSwapTBR, 0, 0, nullptr, &stats), 0);
            EXPECT_TRUE(satisfiesBySplits(parsSearchAdjacency(ps_), n, *d));
            ASSERT_EQ(parsSearchSetConstraint(ps_, &d->def, true), 0);
            ASSERT_EQ(parsSearchSwap(ps_, kSearchSwapSPR, 0, 0, nullptr, &stats), 0);
            EXPECT_FALSE(satisfiesBySplits(parsSearchAdjacency(ps_), n, *d));
            EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
        }
        ASSERT_EQ(parsSearchSetConstraint(ps_, nullptr, false), 0);
    }
    pars.goloboff = false;
}

} // namespace

namespace {

struct Collected {
    const Def* def;
    uint32_t n;
    bool converse;
    uint32_t trees = 0;
    uint32_t wrong = 0;
};

int collectTree(void* context, ParsSearch* ps, double) {
    Collected* c = static_cast<Collected*>(context);
    c->trees++;
    if (satisfiesBySplits(parsSearchAdjacency(ps), c->n, *c->def) == c->converse) c->wrong++;
    return 0;
}

// Real data (the replicase RNA matrix and the avian ovomucoid protein
// matrix): every tree a constrained search reaches or keeps (each better
// tree it moves to and each equal tree it would save) passes the
// independent test, and under the converse fails it.
TEST_F(ConstraintSetsTest, SearchesOnRealDataKeepOnlyAdmissibleTrees) {
    struct Case {
        const char* file;
        std::vector<std::vector<int>> groups;
    } cases[] = {
        {VORN_TEST_DATA_DIR "/parsimony/replicase.nex", {{0, 4}, {0, 4, 7}, {1, 2, 3}}},
        {VORN_TEST_DATA_DIR "/../../examples/avian_ovomucoids.nex",
         {{0, 40, 80}, {0, 40, 80, 5, 6}, {10, 11, 12, 13, 14, 15}, {20, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        reload(pars_test::dataBlockOfFile(c.file));
        ASSERT_TRUE(prepare());
        newEngine();
        const uint32_t n = parsSearchTips(ps_);
        Def d(kConMonophyly, data()->ntax, c.groups);
        for (bool converse : {false, true}) {
            SCOPED_TRACE(converse ? "converse" : "enforced");
            // The converse search starts from a tree that satisfies the
            // constraint, so that it has to move away from it.
            ASSERT_EQ(parsSearchSetConstraint(ps_, &d.def, false), 0);
            std::vector<int32_t> order(n);
            parsSearchOrderAsIs(ps_, order.data());
            ASSERT_EQ(parsSearchStepwise(ps_, order.data()), 0);
            ASSERT_EQ(parsSearchSetConstraint(ps_, &d.def, converse), 0);
            Collected seen{&d, n, converse};
            const SwapObserver obs{&seen, collectTree, collectTree, nullptr};
            SwapStats stats{};
            ASSERT_EQ(parsSearchSwap(ps_, kSearchSwapTBR, 0, 0, &obs, &stats), 0);
            EXPECT_GT(seen.trees, 0u);
            EXPECT_EQ(seen.wrong, 0u);
            EXPECT_NE(satisfiesBySplits(parsSearchAdjacency(ps_), n, d), converse);
            EXPECT_EQ(parsSearchLength(ps_), parsSearchReferenceLength(ps_));
        }
    }
}

} // namespace

// The option checks of the permutation tests that compare constrained
// topologies: each missing or conflicting setting is its numbered error;
// a sound combination passes.
TEST_F(ConstraintSetsTest, PermutationTestConstraintChecks) {
    loadRandom(6, 10, 3);
    Def ab(kConMonophyly, 6, {{0, 1}});
    Def cd(kConMonophyly, 6, {{2, 3}});
    Def convex(kConConvexity, 6, {{0, 1, 2}, {3, 4, 5}});
    const PermuteOptions savedPerm = permOpt;
    const HSearchOptions savedHs = hs;
    ConstraintDef* savedActive = getActiveConstraint();
    struct Case {
        const char* what;
        int32_t test;
        int32_t swap;
        const ConstraintDef* ptp;
        const ConstraintDef* first;
        const ConstraintDef* second;
        ConstraintDef* active;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {"T-PTP without swapping", kPermTestTPTP, kSwapNone, &ab.def, nullptr, nullptr, &ab.def,
         "Error(#561)"},
        {"T-PTP without a constraint", kPermTestTPTP, kSwapTBR, nullptr, nullptr, nullptr, &ab.def,
         "Error(#560)"},
        {"T-PTP", kPermTestTPTP, kSwapTBR, &ab.def, nullptr, nullptr, &ab.def, nullptr},
        {"compare-2 without second", kPermTestCompare2, kSwapTBR, nullptr, &ab.def, nullptr, &ab.def,
         "Error(#562)"},
        {"compare-2 without first", kPermTestCompare2, kSwapTBR, nullptr, nullptr, &cd.def, &ab.def,
         "Error(#562)"},
        {"compare-2 of one constraint", kPermTestCompare2, kSwapTBR, nullptr, &ab.def, &ab.def, &ab.def,
         "Error(#563)"},
        {"compare-2 with convexity active", kPermTestCompare2, kSwapTBR, nullptr, &ab.def, &cd.def,
         &convex.def, "Error(#755)"},
        {"compare-2", kPermTestCompare2, kSwapTBR, nullptr, &ab.def, &cd.def, &ab.def, nullptr},
        {"PTP needs no constraint", kPermTestPTP, kSwapNone, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        permOpt.test = c.test;
        permOpt.ptpConstraint = c.ptp;
        permOpt.first = c.first;
        permOpt.second = c.second;
        hs.swap = c.swap;
        setActiveConstraint(c.active);
        gLines.clear();
        const int result = checkConstraintOptions(true, false, false);
        if (c.error == nullptr) {
            EXPECT_EQ(result, 0) << output();
        } else {
            EXPECT_NE(result, 0);
            EXPECT_NE(output().find(c.error), std::string::npos) << output();
        }
    }
    setActiveConstraint(savedActive);
    permOpt = savedPerm;
    hs = savedHs;
}
