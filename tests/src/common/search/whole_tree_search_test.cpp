// The distance search engine: the rearrangement neighbourhoods (NNI, SPR,
// TBR, reconnection limits), stepwise addition and swapping on additive
// matrices, the tree conversions, the exact search's score function and the
// zero-length collapse rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <vector>

#include "src/common/search/whole_tree_search.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/dscores_files.h"
#include "src/common/distance/least_squares.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_restructure.h"

namespace {

using SplitSet = std::set<uint64_t>;

// The splits of the current table (each side away from tip 0), from the
// table itself so that the checks do not rely on the tree conversion.
SplitSet tableSplits(DistSearch* ds) {
    const uint32_t n = ds->n;
    SplitSet out;
    const uint64_t all = (uint64_t(1) << n) - 1;
    // Tips beyond the edge (from -> to).
    std::function<uint64_t(int32_t, int32_t)> beyond = [&](int32_t from, int32_t to) -> uint64_t {
        if (uint32_t(to) < n) return uint64_t(1) << to;
        uint64_t m = 0;
        for (int k = 0; k < 3; ++k) {
            const int32_t w = ds->adj[3 * size_t(to) + k];
            if (w != from) m |= beyond(to, w);
        }
        return m;
    };
    for (int32_t v = int32_t(n); v < int32_t(2 * n - 2); ++v)
        for (int k = 0; k < 3; ++k) {
            const int32_t w = ds->adj[3 * size_t(v) + k];
            if (uint32_t(w) < n || w < v) continue;
            uint64_t m = beyond(v, w);
            if (m & 1) m = all & ~m;
            out.insert(m);
        }
    return out;
}

// Every node of a binary tree on all n tips has the right degree and the
// table is symmetric.
bool tableValid(DistSearch* ds) {
    const uint32_t n = ds->n;
    for (int32_t v = 0; v < int32_t(2 * n - 2); ++v) {
        const int deg = uint32_t(v) < n ? 1 : 3;
        for (int k = 0; k < 3; ++k) {
            const int32_t w = ds->adj[3 * size_t(v) + k];
            if ((k < deg) != (w >= 0)) return false;
            if (w < 0) continue;
            bool back = false;
            for (int j = 0; j < 3; ++j)
                back |= ds->adj[3 * size_t(w) + j] == v;
            if (!back) return false;
        }
    }
    return tableSplits(ds).size() == n - 3;
}

// The path-length matrix of a random binary tree (lower triangle with
// diagonal) and its splits.
struct Additive {
    std::vector<std::vector<double>> rows;
    std::vector<double*> ptrs;
    SplitSet splits;
};

Additive randomAdditive(uint32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> len(0.05, 1.0);
    // Grow by attaching each new tip to a random edge; track the tree as an
    // edge list with lengths over nodes 0..2n-3.
    struct Edge {
        int a, b;
        double w;
    };
    std::vector<Edge> edges{{0, int(n), len(rng)}, {1, int(n), len(rng)}, {2, int(n), len(rng)}};
    int next = int(n) + 1;
    for (uint32_t t = 3; t < n; ++t) {
        const size_t e = rng() % edges.size();
        const Edge old = edges[e];
        const int u = next++;
        const double cut = old.w * 0.5;
        edges[e] = {old.a, u, cut};
        edges.push_back({u, old.b, old.w - cut});
        edges.push_back({int(t), u, len(rng)});
    }
    const int nodes = next;
    std::vector<std::vector<std::pair<int, double>>> g(static_cast<size_t>(nodes));
    for (const Edge& e : edges) {
        g[size_t(e.a)].push_back({e.b, e.w});
        g[size_t(e.b)].push_back({e.a, e.w});
    }
    Additive out;
    out.rows.assign(n, {});
    for (uint32_t i = 0; i < n; ++i) {
        std::vector<double> d(size_t(nodes), -1.0);
        std::vector<int> stack{int(i)};
        d[i] = 0.0;
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            for (auto [w, l] : g[size_t(v)])
                if (d[size_t(w)] < 0) {
                    d[size_t(w)] = d[size_t(v)] + l;
                    stack.push_back(w);
                }
        }
        out.rows[i].assign(d.begin(), d.begin() + i + 1);
    }
    for (auto& r : out.rows)
        out.ptrs.push_back(r.data());
    // Splits: tips below each internal edge, seen from tip 0.
    const uint64_t all = (uint64_t(1) << n) - 1;
    for (const Edge& e : edges) {
        if (e.a < int(n) || e.b < int(n)) continue;
        std::function<uint64_t(int, int)> beyond = [&](int from, int to) -> uint64_t {
            if (to < int(n)) return uint64_t(1) << to;
            uint64_t m = 0;
            for (auto [w, l] : g[size_t(to)])
                if (w != from) m |= beyond(to, w);
            return m;
        };
        uint64_t m = beyond(e.a, e.b);
        if (m & 1) m = all & ~m;
        out.splits.insert(m);
    }
    return out;
}

class DistanceSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved = dist;
        dist.objective = kObjLsFit;
        dist.negBrLen = kNegAllow;
        dist.lsWts = kLsWtsStd;
        dist.power = 0.0;
    }
    void TearDown() override {
        ds = destroyDistSearch(ds);
        ls = destroyLSData(ls);
        dist = saved;
    }
    void make(Additive& m, uint32_t n) {
        ls = createLSData(m.ptrs.data(), nullptr, nullptr, n, false);
        ASSERT_NE(ls, nullptr);
        ASSERT_EQ(prepLS(ls, false, false), 0);
        ds = createDistSearch(ls, n, n);
        ASSERT_NE(ds, nullptr);
    }
    // The table of the caterpillar (0,1,(2,(3,...(n-2,n-1)))).
    void caterpillar() {
        const uint32_t n = ds->n;
        std::fill(ds->adj.begin(), ds->adj.end(), -1);
        auto link = [&](int32_t a, int32_t b) {
            for (int k = 0; k < 3; ++k)
                if (ds->adj[3 * size_t(a) + k] < 0) {
                    ds->adj[3 * size_t(a) + k] = b;
                    break;
                }
            for (int k = 0; k < 3; ++k)
                if (ds->adj[3 * size_t(b) + k] < 0) {
                    ds->adj[3 * size_t(b) + k] = a;
                    break;
                }
        };
        // Internal nodes n .. 2n-3 in a path: tips 0 and 1 on the first,
        // tip j+1 on the j-th, tips n-2 and n-1 on the last.
        const int32_t first = int32_t(n), last = int32_t(2 * n - 3);
        link(0, first);
        link(1, first);
        for (int32_t u = first; u < last; ++u)
            link(u, u + 1);
        for (int32_t j = 1; j + 1 < int32_t(n) - 2; ++j)
            link(j + 1, first + j);
        link(int32_t(n - 2), last);
        link(int32_t(n - 1), last);
        ds->tipsOn = n;
        ds->rootTip = 0;
    }
    DistSettings saved{};
    LSData* ls = nullptr;
    DistSearch* ds = nullptr;
};

struct Collect {
    std::set<SplitSet> trees;
    uint32_t visits = 0;
    bool allValid = true;
};

int collect(void* context, DistSearch* ds) {
    auto* c = static_cast<Collect*>(context);
    ++c->visits;
    c->allValid = c->allValid && tableValid(ds);
    c->trees.insert(tableSplits(ds));
    return 0;
}

TEST_F(DistanceSearchTest, NeighbourhoodsHaveTheirKnownSizes) {
    // An unrooted binary tree of n tips has 2(n-3) NNI and 2(n-3)(2n-7) SPR
    // neighbours whatever its shape; TBR contains SPR, and SPR limited to
    // one edge is NNI.
    for (uint32_t n : {5u, 8u, 11u}) {
        SCOPED_TRACE(n);
        Additive m = randomAdditive(n, 7 + n);
        make(m, n);
        for (int shape = 0; shape < 2; ++shape) {
            if (shape == 0) {
                caterpillar();
            } else {
                std::vector<int32_t> order(n);
                for (uint32_t k = 0; k < n; ++k)
                    order[k] = int32_t(k);
                ASSERT_EQ(distSearchStepwise(ds, order.data()), 0);
            }
            ASSERT_TRUE(tableValid(ds));
            const SplitSet original = tableSplits(ds);
            Collect nni, spr, spr1, tbr;
            ASSERT_EQ(distSearchEnumerate(ds, kDistSwapNNI, 0, collect, &nni), 0);
            ASSERT_EQ(distSearchEnumerate(ds, kDistSwapSPR, 0, collect, &spr), 0);
            ASSERT_EQ(distSearchEnumerate(ds, kDistSwapSPR, 1, collect, &spr1), 0);
            ASSERT_EQ(distSearchEnumerate(ds, kDistSwapTBR, 0, collect, &tbr), 0);
            EXPECT_EQ(tableSplits(ds), original) << "enumeration leaves the tree as it was";
            for (Collect* c : {&nni, &spr, &spr1, &tbr}) {
                EXPECT_TRUE(c->allValid);
                EXPECT_EQ(c->trees.count(original), 0u);
            }
            EXPECT_EQ(nni.visits, 2 * (n - 3));
            EXPECT_EQ(nni.trees.size(), 2 * (n - 3));
            EXPECT_EQ(spr.trees.size(), 2 * (n - 3) * (2 * n - 7));
            EXPECT_EQ(spr1.trees, nni.trees);
            for (const SplitSet& t : spr.trees)
                EXPECT_EQ(tbr.trees.count(t), 1u);
            EXPECT_GE(tbr.trees.size(), spr.trees.size());
        }
        ds = destroyDistSearch(ds);
        ls = destroyLSData(ls);
    }
}

// The ECR neighbourhood in the order it is visited: the first phase, 14
// trees for every cluster (a path of three internal nodes), then the second
// phase's trees two NNIs away.
struct EcrVisits {
    std::vector<SplitSet> trees;
    bool allValid = true;
};

int collectEcr(void* context, DistSearch* ds) {
    auto* c = static_cast<EcrVisits*>(context);
    c->allValid = c->allValid && tableValid(ds);
    c->trees.push_back(tableSplits(ds));
    return 0;
}

// The clusters of the table: every internal node with k internal
// neighbours is the middle of k(k-1)/2 of them.
uint32_t clusterCount(DistSearch* ds) {
    uint32_t count = 0;
    for (int32_t v = int32_t(ds->n); v < int32_t(2 * ds->n - 2); ++v) {
        uint32_t k = 0;
        for (int j = 0; j < 3; ++j)
            k += uint32_t(ds->adj[3 * size_t(v) + j]) >= ds->n;
        count += k * (k - 1) / 2;
    }
    return count;
}

// The NNI neighbours of the current table.
std::set<SplitSet> nniNeighbours(DistSearch* ds) {
    Collect c;
    distSearchEnumerate(ds, kDistSwapNNI, 0, collect, &c);
    return c.trees;
}

// Row w of the refinement table on tip sets t[0..3] (the rest of the tree
// holding tip 0): the two splits inside the cluster.
SplitSet rowSplits(const uint64_t t[4], int w) {
    const int32_t r[15][5] = {{0, 1, 2, 3, 1}, {0, 1, 2, 3, 0}, {0, 1, 3, 2, 0}, {0, 2, 1, 3, 1},
                              {0, 2, 1, 3, 0}, {0, 2, 3, 1, 0}, {0, 3, 1, 2, 1}, {0, 3, 1, 2, 0},
                              {0, 3, 2, 1, 0}, {1, 2, 0, 3, 0}, {1, 2, 3, 0, 0}, {1, 3, 0, 2, 0},
                              {1, 3, 2, 0, 0}, {2, 3, 0, 1, 0}, {2, 3, 1, 0, 0}};
    const uint64_t ab = t[r[w][0]] | t[r[w][1]];
    return {ab, r[w][4] == 1 ? t[r[w][2]] | t[r[w][3]] : ab | t[r[w][2]]};
}

TEST_F(DistanceSearchTest, EcrRefinesEachClusterIntoTheTreesOfItsRows) {
    // Tips 0..5, held at tip 0: the first fork 6 (tip 1, node 7), node 7
    // (node 8 with tips 2, 3, node 9 with tips 4, 5).  Node 7 is the middle
    // of all three clusters: 1 = (2, 3, 4, 5) below 7; 2 = (2, 3, {4,5}, 1)
    // and 3 = ({2,3}, 4, 5, 1) below 6.  Each skips the row it stands as.
    const uint32_t n = 6;
    Additive m = randomAdditive(n, 2);
    make(m, n);
    const int32_t adj[10][3] = {{6, -1, -1}, {6, -1, -1}, {8, -1, -1}, {8, -1, -1}, {9, -1, -1},
                                {9, -1, -1}, {0, 1, 7},   {6, 8, 9},   {7, 2, 3},   {7, 4, 5}};
    for (int v = 0; v < 10; ++v)
        for (int k = 0; k < 3; ++k)
            ds->adj[3 * size_t(v) + k] = adj[v][k];
    ds->tipsOn = n;
    ds->rootTip = 0;
    ASSERT_TRUE(tableValid(ds));
    const SplitSet original = tableSplits(ds);
    auto tip = [](int t) { return uint64_t(1) << t; };
    struct Cluster {
        uint64_t sub[4];
        int current; // the row of the tree as it stands
    } const clusters[3] = {{{tip(2), tip(3), tip(4), tip(5)}, 0},
                           {{tip(2), tip(3), tip(4) | tip(5), tip(1)}, 1},
                           {{tip(2) | tip(3), tip(4), tip(5), tip(1)}, 9}};
    EcrVisits visits;
    ASSERT_EQ(distSearchEnumerate(ds, kDistSwapECR, 0, collectEcr, &visits), 0);
    EXPECT_TRUE(visits.allValid);
    EXPECT_EQ(tableSplits(ds), original);
    ASSERT_EQ(visits.trees.size(), 3u * 14u); // no second-phase tree on six tips
    size_t next = 0;
    for (int k = 0; k < 3; ++k) {
        const Cluster& c = clusters[k];
        const SplitSet now = rowSplits(c.sub, c.current);
        SplitSet outside;
        std::set_difference(original.begin(), original.end(), now.begin(), now.end(),
                            std::inserter(outside, outside.end()));
        ASSERT_EQ(outside.size(), 1u) << "the cluster's own two splits stand in the tree";
        for (int w = 0; w < 15; ++w) {
            if (w == c.current) continue;
            SCOPED_TRACE(testing::Message() << "cluster " << k + 1 << " row " << w);
            SplitSet want = outside;
            const SplitSet refined = rowSplits(c.sub, w);
            want.insert(refined.begin(), refined.end());
            EXPECT_EQ(visits.trees[next++], want);
        }
    }
}

TEST_F(DistanceSearchTest, EcrNeighbourhoodSizeAndDistances) {
    // Per cluster the 14 trees are distinct, share every split outside the
    // cluster, and lie 1, 2 and 3 NNIs away (4, 8 and 2 of them); every NNI
    // neighbour is among them.  The second phase gives trees exactly two
    // NNIs away that no cluster gives.  Four tips have no cluster and no
    // second-phase tree.
    for (uint32_t n : {4u, 5u, 8u, 11u}) {
        Additive m = randomAdditive(n, 31 + n);
        make(m, n);
        for (int shape = 0; shape < 2; ++shape) {
            SCOPED_TRACE(testing::Message() << n << " tips, shape " << shape);
            if (shape == 0) {
                caterpillar();
            } else {
                std::vector<int32_t> order(n);
                for (uint32_t k = 0; k < n; ++k)
                    order[k] = int32_t((k * 3) % n);
                ASSERT_EQ(distSearchStepwise(ds, order.data()), 0);
            }
            const SplitSet original = tableSplits(ds);
            const uint32_t clusters = clusterCount(ds);
            if (shape == 0) EXPECT_EQ(clusters, n > 4 ? n - 4 : 0);
            const std::set<SplitSet> one = nniNeighbours(ds);
            std::set<SplitSet> two;
            for (const SplitSet& t : one) {
                // The tree t back on the table, through its NNI from the original.
                struct Find {
                    const SplitSet* want;
                    std::set<SplitSet>* out;
                } f{&t, &two};
                distSearchEnumerate(
                    ds, kDistSwapNNI, 0,
                    [](void* context, DistSearch* d) {
                        auto* find = static_cast<Find*>(context);
                        if (tableSplits(d) != *find->want) return 0;
                        for (const SplitSet& u : nniNeighbours(d))
                            find->out->insert(u);
                        return 1;
                    },
                    &f);
            }
            for (const SplitSet& t : one)
                two.erase(t);
            two.erase(original);
            EcrVisits visits;
            ASSERT_EQ(distSearchEnumerate(ds, kDistSwapECR, 0, collectEcr, &visits), 0);
            EXPECT_TRUE(visits.allValid);
            EXPECT_EQ(tableSplits(ds), original);
            ASSERT_GE(visits.trees.size(), 14u * clusters);
            std::set<SplitSet> firstPhase;
            for (uint32_t c = 0; c < clusters; ++c) {
                std::set<SplitSet> block(visits.trees.begin() + 14 * c, visits.trees.begin() + 14 * (c + 1));
                EXPECT_EQ(block.size(), 14u);
                EXPECT_EQ(block.count(original), 0u);
                SplitSet shared = original;
                uint32_t at[4] = {0, 0, 0, 0};
                for (const SplitSet& t : block) {
                    SplitSet common;
                    std::set_intersection(shared.begin(), shared.end(), t.begin(), t.end(),
                                          std::inserter(common, common.end()));
                    shared = common;
                    at[one.count(t) ? 1 : two.count(t) ? 2 : 3]++;
                }
                EXPECT_EQ(shared.size(), n - 5) << "only the two splits of the cluster change";
                EXPECT_EQ(at[1], 4u);
                EXPECT_EQ(at[2], 8u);
                EXPECT_EQ(at[3], 2u);
                firstPhase.insert(block.begin(), block.end());
            }
            for (const SplitSet& t : one)
                EXPECT_EQ(firstPhase.count(t), n > 4 ? 1u : 0u);
            const size_t second = visits.trees.size() - 14 * clusters;
            for (size_t i = 14 * clusters; i < visits.trees.size(); ++i) {
                EXPECT_EQ(two.count(visits.trees[i]), 1u);
                EXPECT_EQ(firstPhase.count(visits.trees[i]), 0u);
            }
            if (n < 6) EXPECT_EQ(second, 0u);
            if (n == 11) EXPECT_GT(second, 0u);
        }
        ds = destroyDistSearch(ds);
        ls = destroyLSData(ls);
    }
}

TEST_F(DistanceSearchTest, SwappingRecoversTheTreeOfAnAdditiveMatrix) {
    // From a caterpillar, each kind of swapping (least squares) and TBR and
    // ECR under minimum evolution end at the generating tree, under least
    // squares with a zero residual.
    struct Case {
        int kind;
        int objective;
        bool steepest;
    };
    const Case cases[] = {{kDistSwapSPR, kObjLsFit, false}, {kDistSwapTBR, kObjLsFit, false},
                          {kDistSwapTBR, kObjLsFit, true},  {kDistSwapTBR, kObjME, false},
                          {kDistSwapECR, kObjLsFit, false}, {kDistSwapECR, kObjLsFit, true},
                          {kDistSwapECR, kObjME, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.objective);
        dist.objective = c.objective;
        const uint32_t n = 12;
        Additive m = randomAdditive(n, 42);
        make(m, n);
        caterpillar();
        ds->steepest = c.steepest;
        const double before = distSearchScore(ds, 1e37);
        ASSERT_EQ(distSearchSwap(ds, c.kind, 0, 0, nullptr), 0);
        EXPECT_EQ(tableSplits(ds), m.splits);
        EXPECT_LT(ds->score, before);
        if (c.objective == kObjLsFit) EXPECT_NEAR(ds->score, 0.0, 1e-12);
        EXPECT_GT(ds->tried, 0.0);
        ds = destroyDistSearch(ds);
        ls = destroyLSData(ls);
    }
}

TEST_F(DistanceSearchTest, StepwiseAdditionFindsAnAdditiveTreeInEveryOrder) {
    const uint32_t n = 10;
    Additive m = randomAdditive(n, 3);
    make(m, n);
    std::vector<int32_t> order{7, 2, 9, 0, 4, 1, 8, 3, 6, 5};
    ASSERT_EQ(distSearchStepwise(ds, order.data()), 0);
    EXPECT_EQ(tableSplits(ds), m.splits);
    EXPECT_NEAR(ds->score, 0.0, 1e-12);
}

// Holding several trees: one held tree is plain stepwise addition; more
// give distinct trees, best first, the additive tree among them.
TEST_F(DistanceSearchTest, StepwiseAdditionHoldingSeveralTrees) {
    const uint32_t n = 9;
    Additive m = randomAdditive(n, 11);
    make(m, n);
    std::vector<int32_t> order{4, 0, 8, 2, 6, 1, 7, 3, 5};
    ASSERT_EQ(distSearchStepwise(ds, order.data()), 0);
    const SplitSet plain = tableSplits(ds);
    const double plainScore = ds->score;
    std::vector<std::vector<int32_t>> held;
    ASSERT_EQ(distSearchStepwiseHold(ds, order.data(), 1, &held), 0);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(tableSplits(ds), plain);
    EXPECT_NEAR(ds->score, plainScore, 1e-12);
    ASSERT_EQ(distSearchStepwiseHold(ds, order.data(), 5, &held), 0);
    ASSERT_EQ(held.size(), 5u);
    EXPECT_EQ(tableSplits(ds), m.splits);
    std::set<SplitSet> distinct;
    double previous = -1.0;
    for (const std::vector<int32_t>& table : held) {
        ds->adj = table;
        ds->rootTip = 0;
        EXPECT_TRUE(tableValid(ds));
        distinct.insert(tableSplits(ds));
        const double s = distSearchScore(ds, 1e37);
        EXPECT_GE(s, previous - 1e-12);
        previous = s;
    }
    EXPECT_EQ(distinct.size(), held.size());
}

// With a keep score, swapping from the optimal tree reports exactly the
// neighbours that score up to it (and moves nowhere).
struct KeepReport {
    std::set<SplitSet> trees;
    double worst = 0.0;
};
int keepReported(void* context, DistSearch* ds, double score) {
    auto* k = static_cast<KeepReport*>(context);
    k->trees.insert(tableSplits(ds));
    k->worst = std::max(k->worst, score);
    return 0;
}

TEST_F(DistanceSearchTest, KeepScoreReportsTheNeighboursWithinIt) {
    const uint32_t n = 8;
    Additive m = randomAdditive(n, 5);
    make(m, n);
    std::vector<int32_t> order{0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_EQ(distSearchStepwise(ds, order.data()), 0);
    ASSERT_EQ(tableSplits(ds), m.splits);
    const std::vector<int32_t> optimum = ds->adj;
    // Every NNI neighbour's score, by brute force.
    std::vector<std::pair<double, SplitSet>> all;
    struct Scores {
        std::vector<std::pair<double, SplitSet>>* all;
    } sc{&all};
    distSearchEnumerate(
        ds, kDistSwapNNI, 0,
        [](void* context, DistSearch* d) {
            static_cast<Scores*>(context)->all->push_back({distSearchScore(d, 1e37), tableSplits(d)});
            return 0;
        },
        &sc);
    ASSERT_EQ(all.size(), 2 * (n - 3));
    std::vector<double> scores;
    for (const auto& a : all)
        scores.push_back(a.first);
    std::sort(scores.begin(), scores.end());
    const double keep = (scores[3] + scores[4]) / 2.0;
    std::set<SplitSet> want;
    for (const auto& [score, splits] : all)
        if (score <= keep) want.insert(splits);
    ds->adj = optimum;
    ds->keep = keep;
    KeepReport report;
    const DistSwapObserver obs{&report, keepReported, nullptr};
    ASSERT_EQ(distSearchSwap(ds, kDistSwapNNI, 0, 0, &obs), 0);
    EXPECT_EQ(report.trees, want);
    EXPECT_LE(report.worst, keep);
    EXPECT_EQ(tableSplits(ds), m.splits);
}

TEST_F(DistanceSearchTest, TreeConversionsAndTheExactSearchScore) {
    const uint32_t n = 9;
    Additive m = randomAdditive(n, 11);
    make(m, n);
    caterpillar();
    const SplitSet original = tableSplits(ds);
    const double score = distSearchScore(ds, 1e37);
    // Round trip through a tree, also after rooting it.
    Tree* copy = createTreeN(n, n, 0);
    distSearchToTree(ds);
    copyTree(ds->tree, copy);
    ASSERT_EQ(distSearchFromTree(ds, copy), 0);
    EXPECT_EQ(tableSplits(ds), original);
    // calcDScore without a prepared fit is the no-score value.
    EXPECT_EQ(calcDScore(copy, 1e37), 1e37);
    destroyTree(copy, 0);
    destroyDistSearch(ds);
    ds = createDistSearch(ls, n, n);
    caterpillar();
    distSearchToTree(ds);
    EXPECT_NEAR(calcDistanceFitForTree(ls, ds->tree, 1e37, false), score, 1e-12);
    // A tree that is not binary or lacks a tip does not load.
    Tree* star = createTreeN(n, n, 0);
    makeStarTree(star, n, 0, int32_t(n), nullptr);
    setTraversalSeq(star);
    EXPECT_EQ(distSearchFromTree(ds, star), 1);
    destroyTree(star, 0);
}

TEST_F(DistanceSearchTest, CollapseContractsExactlyTheZeroLengthBranches) {
    // Branch lengths set by hand: an internal branch of 0 goes, a negative
    // one and the basal branch stay.
    const uint32_t n = 7;
    Additive m = randomAdditive(n, 5);
    make(m, n);
    caterpillar();
    distSearchToTree(ds);
    Tree* tree = ds->tree;
    std::vector<TreeNode*> internal;
    for (TreeNode* v = tree->root->firstChild->next; v != nullptr; v = v->next)
        if (v->firstChild != nullptr) internal.push_back(v);
    ASSERT_EQ(internal.size(), n - 3); // the internal edges
    for (TreeNode* v : internal)
        v->brlen = 0.5;
    tree->root->firstChild->brlen = 0.0; // the basal branch
    internal[0]->brlen = 0.0;
    internal[1]->brlen = -0.25;
    const uint32_t before = countInternalNodes(tree);
    EXPECT_TRUE(collapseZeroLengthBranches(tree, nullptr, false));
    EXPECT_EQ(countInternalNodes(tree), before - 1);
    EXPECT_FALSE(collapseZeroLengthBranches(tree, nullptr, false));
    // The rule is in force only with dCollapse and non-negative lengths.
    dist.dCollapse = true;
    dist.negBrLen = kNegAllow;
    EXPECT_FALSE(distanceCollapseInForce());
    dist.negBrLen = kNegProhibit;
    EXPECT_TRUE(distanceCollapseInForce());
}

} // namespace

namespace {

TEST_F(DistanceSearchTest, ExpectedDistancesOfAnExactFitAreTheObservedOnes) {
    // The generating tree of an additive matrix fits it exactly, so the
    // path lengths under the fitted branch lengths (the expected-distance
    // file of DScores) give the matrix back.
    const uint32_t n = 9;
    Additive m = randomAdditive(n, 23);
    make(m, n);
    std::vector<int32_t> order{4, 0, 8, 2, 6, 1, 3, 7, 5};
    ASSERT_EQ(distSearchStepwise(ds, order.data()), 0);
    distSearchToTree(ds);
    calcDistanceFitForTree(ls, ds->tree, 1e37, true);
    std::vector<uint32_t> taxa;
    std::vector<double> expected;
    computeExpectedDistances(ds->tree, n, &taxa, &expected);
    ASSERT_EQ(taxa.size(), n);
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_EQ(taxa[i], i);
        for (uint32_t j = 0; j < n; ++j) {
            const double want = i == j ? 0.0 : i > j ? m.rows[i][j] : m.rows[j][i];
            EXPECT_NEAR(expected[i * n + j], want, 1e-10) << i << "," << j;
        }
    }
}

} // namespace
