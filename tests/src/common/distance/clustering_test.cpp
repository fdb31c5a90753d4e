// Neighbor joining, BioNJ and UPGMA on matrices given directly: splits and
// branch lengths against R ape and phangorn, the small cases (three and four
// groups, two taxa under UPGMA), ties, and UPGMA on a taxon subset.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/search/constraint_sets.h"
#include "src/common/search/constraints.h"
#include "src/common/trees/tree.h"
#include "zek/base/random.h"

namespace {

using Splits = std::map<uint64_t, double>;

// A lower-triangle matrix from rows of i entries.
struct Lower {
    std::vector<std::vector<double>> rows;
    std::vector<double*> ptrs;
    explicit Lower(std::vector<std::vector<double>> r) : rows(std::move(r)) {
        rows.insert(rows.begin(), std::vector<double>{});
        for (auto& row : rows)
            ptrs.push_back(row.data());
    }
    uint32_t n() const { return uint32_t(rows.size()); }
};

uint64_t tipsBelow(const TreeNode* v, const Tree* tree) {
    if (v->firstChild == nullptr) return uint64_t(1) << (v - tree->tips);
    uint64_t mask = 0;
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        mask |= tipsBelow(c, tree);
    return mask;
}

// Every edge as the tips on its side away from tip 0 (unrooted) or below it
// (rooted), with its length.
void collect(const TreeNode* v, const Tree* tree, bool rooted, uint32_t n, Splits& out) {
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
        uint64_t mask = tipsBelow(c, tree);
        if (!rooted && (mask & 1)) mask = ((uint64_t(1) << n) - 1) & ~mask;
        if (!(rooted && v == tree->nodes)) out[mask] = c->brlen;
        collect(c, tree, rooted, n, out);
    }
}

struct Built {
    Splits splits;
    int ties;
};

Built build(const Lower& m, int method, RNGState* rng = nullptr) {
    const uint32_t n = m.n();
    Tree* tree = createTreeN(n, n, 0);
    ClustData* cd = createClustData(nullptr, tree, method == 2, n, method == 1);
    loadClustDistances(cd, m.ptrs.data());
    Built b{};
    if (method == 2) {
        for (uint32_t k = 0; k < n; ++k)
            cd->index[k] = k;
        EXPECT_EQ(upgma(cd, n, rng), 0);
        setUPGMABranchLengths(tree);
    } else {
        EXPECT_EQ(njFromMatrix(cd, method == 1, rng), 0);
    }
    collect(tree->root, tree, method == 2, n, b.splits);
    b.ties = cd->ties;
    destroyClustData(cd);
    destroyTree(tree, 0);
    return b;
}

void expectSplits(const Splits& got, const Splits& want) {
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [mask, len] : want) {
        auto it = got.find(mask);
        ASSERT_NE(it, got.end()) << "split " << mask;
        EXPECT_NEAR(it->second, len, 1e-6) << "split " << mask;
    }
}

// Ten taxa, uniform random distances (R set.seed(7), runif(0.1, 1), 4
// decimals), and the JC distances of the seven primate sequences of the
// distance tests (R ape 5.7 dist.dna model JC69).
const Lower kRandom({{0.9900},
                     {0.4580, 0.2041},
                     {0.1628, 0.3194, 0.8128},
                     {0.4061, 0.9749, 0.2493, 0.5132},
                     {0.2546, 0.3083, 0.7955, 0.1867, 0.5081},
                     {0.1762, 0.6046, 0.1078, 0.9872, 0.3849, 0.6755},
                     {0.3657, 0.9970, 0.9154, 0.9899, 0.1591, 0.6643, 0.5414},
                     {0.9739, 0.4260, 0.7120, 0.3373, 0.2671, 0.2666, 0.4414, 0.8623},
                     {0.5483, 0.8115, 0.8546, 0.5112, 0.8195, 0.4437, 0.7837, 0.4931, 0.9138}});
const Lower
    kPrimatesJC({{0.8915725392},
                 {1.0483913876, 0.8502777064},
                 {0.9204222499, 0.8637915855, 0.5734546084},
                 {0.8370030235, 0.9504262508, 0.5028141971, 0.3859983001},
                 {1.0142946071, 0.9978104270, 0.5461788753, 0.4460303308, 0.3304173209},
                 {0.9978104270, 0.9352742203, 0.4944342217, 0.4079510868, 0.2912780061, 0.2662756909}});

// R ape 5.7 nj() and bionj(), phangorn 2.11.1 upgma(): every edge as a tip
// mask (bit k: taxon k+1) and its length.  PHYLIP 3.697 neighbor (Debian
// 1:3.697+dfsg-2) gives the same NJ tree of the primates, lengths equal to
// its five printed decimals (e.g. 0.46782 for taxon 1, 0.23407 for the
// split of taxa 1 and 2 from the rest).
TEST(Clustering, MatchesApeAndPhangorn) {
    struct Case {
        const char* what;
        const Lower* m;
        int method; // 0 NJ, 1 BioNJ, 2 UPGMA
        Splits want;
    };
    const Case cases[] = {
        {"nj random",
         &kRandom,
         0,
         {{2, 0.1349437500},
          {4, 0.0691562500},
          {6, 0.1178041667},
          {8, 0.0814520833},
          {16, -0.0177285714},
          {32, 0.0667046875},
          {64, 0.1363458333},
          {70, 0.0961175000},
          {128, 0.1768285714},
          {144, 0.1937546875},
          {256, 0.2309825000},
          {326, 0.0682703125},
          {470, 0.1175921875},
          {512, 0.3440140625},
          {982, 0.0323859375},
          {1014, 0.0725453125},
          {1022, 0.0813479167}}},
        {"bionj random",
         &kRandom,
         1,
         {{2, 0.1349437833},
          {4, 0.0691562220},
          {6, 0.0812565237},
          {8, 0.0757269263},
          {16, -0.0251421407},
          {32, 0.0647621304},
          {64, 0.1034294069},
          {70, 0.1415043622},
          {128, 0.1842421293},
          {144, 0.1257245988},
          {256, 0.1665175408},
          {400, 0.0649513751},
          {470, 0.2089497745},
          {512, 0.3789378554},
          {544, 0.0189783722},
          {1014, 0.0515375435},
          {1022, 0.0870730728}}},
        {"upgma random",
         &kRandom,
         2,
         {{1, 0.0814000000},
          {2, 0.2021750000},
          {4, 0.0539000000},
          {8, 0.0814000000},
          {9, 0.0289250000},
          {16, 0.0795500000},
          {32, 0.1103250000},
          {41, 0.1402083333},
          {64, 0.0539000000},
          {68, 0.1482750000},
          {70, 0.0610583333},
          {128, 0.0795500000},
          {144, 0.2179437500},
          {256, 0.2632333333},
          {326, 0.0629458333},
          {512, 0.2505333333},
          {553, 0.0469604167},
          {697, 0.0286854167}}},
        {"nj primates",
         &kPrimatesJC,
         0,
         {{2, 0.4237521191},
          {4, 0.2694754619},
          {8, 0.2067460333},
          {16, 0.1314163377},
          {32, 0.1536121758},
          {64, 0.1126635150},
          {96, 0.0462934803},
          {112, 0.0443246393},
          {120, 0.0513674562},
          {124, 0.2340728155},
          {126, 0.4678204201}}},
        {"bionj primates",
         &kPrimatesJC,
         1,
         {{2, 0.4237521589},
          {4, 0.2670960128},
          {8, 0.2136475146},
          {16, 0.1343693584},
          {32, 0.1539476365},
          {64, 0.1123280600},
          {96, 0.0435343087},
          {112, 0.0374645889},
          {120, 0.0583133996},
          {124, 0.2326451838},
          {126, 0.4678203762}}},
        {"upgma primates",
         &kPrimatesJC,
         2,
         {{1, 0.4457862696},
          {2, 0.4457862696},
          {3, 0.0249888246},
          {4, 0.2646102378},
          {8, 0.2066632863},
          {16, 0.1554238318},
          {32, 0.1331378454},
          {64, 0.1331378454},
          {96, 0.0222859863},
          {112, 0.0512394545},
          {120, 0.0579469515},
          {124, 0.2061648565}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = build(*c.m, c.method);
        expectSplits(b.splits, c.want);
        EXPECT_EQ(b.ties, 0);
    }
}

// Three taxa: one join from the formula, the pair's node takes its distance
// to the third taxon.  Four taxa: three pairs, the additive tree found.
// UPGMA of two taxa: one node at half their distance.
TEST(Clustering, SmallCases) {
    const Lower three({{3.0}, {4.0, 5.0}});
    expectSplits(build(three, 0).splits, {{2, 2.0}, {4, 3.0}, {6, 1.0}});
    // Tree ((a:1,b:2):2,(c:2,d:3)) is additive.
    const Lower four({{3.0}, {5.0, 6.0}, {6.0, 7.0, 5.0}});
    expectSplits(build(four, 0).splits, {{2, 2.0}, {4, 2.0}, {8, 3.0}, {12, 2.0}, {14, 1.0}});
    expectSplits(build(four, 1).splits, {{2, 2.0}, {4, 2.0}, {8, 3.0}, {12, 2.0}, {14, 1.0}});
    const Lower two(std::vector<std::vector<double>>{{0.6}});
    expectSplits(build(two, 2).splits, {{1, 0.3}, {2, 0.3}});
}

// All distances equal: every pair ties.  Systematic ties join the first
// pair; random ties with the same seed give the same tree, and different
// seeds can give different ones.
TEST(Clustering, TiesSystematicAndSeeded) {
    const Lower equal({{1.0}, {1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0}, {1.0, 1.0, 1.0, 1.0, 1.0}});
    for (int method : {0, 2}) {
        SCOPED_TRACE(method);
        const Built sys = build(equal, method);
        EXPECT_EQ(sys.ties, 1);
        EXPECT_TRUE(sys.splits.count(method == 2 ? 3 : 60)) << "taxa 1 and 2 joined first";
        std::vector<Splits> seen;
        for (uint32_t seed = 1; seed <= 8; ++seed) {
            RNGState a = initRNG(seed, 2, 3, 4), b = initRNG(seed, 2, 3, 4);
            const Built first = build(equal, method, &a), again = build(equal, method, &b);
            EXPECT_EQ(first.splits, again.splits);
            seen.push_back(first.splits);
        }
        bool differ = false;
        for (const Splits& s : seen)
            differ |= s != seen[0];
        EXPECT_TRUE(differ);
    }
}

// A join filter: a rejected pair is never joined and does not count as a
// tie; of four groups, a tree whose pair with group 0 is rejected is still
// reached through its other pair (once, so no tie with itself); and a step
// with no admissible pair ends the tree with 3 instead of joining anyway.
struct ForbiddenPairs {
    const Tree* tree;
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // tip numbers
    uint32_t joins = 0;
    static bool admissible(void* context, const TreeNode* a, const TreeNode* b) {
        auto* f = static_cast<ForbiddenPairs*>(context);
        const uint32_t x = uint32_t(a - f->tree->tips), y = uint32_t(b - f->tree->tips);
        for (const auto& [p, q] : f->pairs)
            if ((x == p && y == q) || (x == q && y == p)) return false;
        return true;
    }
    static void joined(void* context, const TreeNode*, const TreeNode*, const TreeNode*) {
        ++static_cast<ForbiddenPairs*>(context)->joins;
    }
};

TEST(Clustering, JoinFilter) {
    // ((a:1,b:2):2,(c:2,d:3)): the trees ac|bd and ad|bc score alike.
    const Lower four({{3.0}, {5.0, 6.0}, {6.0, 7.0, 5.0}});
    struct Case {
        const char* what;
        const Lower* m;
        std::vector<std::pair<uint32_t, uint32_t>> forbidden;
        int result;
        uint64_t split; // an edge the tree must have (tips away from tip 0)
        int ties;
    };
    std::vector<std::pair<uint32_t, uint32_t>> all4, all10;
    for (uint32_t i = 0; i < 10; ++i)
        for (uint32_t j = 0; j < i; ++j) {
            all10.emplace_back(i, j);
            if (i < 4) all4.emplace_back(i, j);
        }
    const Case cases[] = {
        {"no filter effect", &four, {{9, 9}}, 0, 12, 0},
        {"a,b forbidden: c,d first is the same tree", &four, {{0, 1}}, 0, 12, 0},
        {"a,b and c,d forbidden: a,c and a,d tie", &four, {{0, 1}, {2, 3}}, 0, 10, 1},
        {"only c,d left", &four, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}}, 0, 12, 0},
        {"nothing admissible, four taxa", &four, all4, 3, 0, 0},
        {"nothing admissible, ten taxa", &kRandom, all10, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t n = c.m->n();
        Tree* tree = createTreeN(n, n, 0);
        ClustData* cd = createClustData(nullptr, tree, false, n, false);
        loadClustDistances(cd, c.m->ptrs.data());
        ForbiddenPairs f{tree, c.forbidden};
        const JoinFilter filter{&f, ForbiddenPairs::admissible, ForbiddenPairs::joined};
        EXPECT_EQ(njFromMatrix(cd, false, nullptr, &filter), c.result);
        if (c.result == 0) {
            Splits s;
            collect(tree->root, tree, false, n, s);
            EXPECT_TRUE(s.count(c.split));
            EXPECT_EQ(int(cd->ties), c.ties);
            EXPECT_EQ(f.joins, n - 2);
        }
        destroyClustData(cd);
        destroyTree(tree, 0);
    }
}

// The join test of constraint definitions, on random matrices: the NJ tree
// always holds every constraint group (among a backbone's taxa), checked on
// its splits; and when the free NJ tree already does, the constrained tree
// is that tree, lengths included (no admissible join was refused).
TEST(Clustering, ConstrainedJoinsKeepTheConstraintGroups) {
    const uint32_t n = 10;
    std::vector<int32_t> activeToStored(2 * n);
    for (uint32_t k = 0; k < n; ++k)
        activeToStored[k] = int32_t(k);
    DataInfo data{};
    data.nActive = n;
    data.ntax = n;
    data.activeToStored = activeToStored.data();
    struct Def {
        uint32_t type;
        std::vector<std::vector<uint32_t>> groups; // a backbone's last group is its taxa
    };
    const Def defs[] = {{kConMonophyly, {{0, 5, 9}, {0, 5}, {2, 3, 4, 6}}},
                        {kConMonophyly, {{1, 2}, {1, 2, 3}, {1, 2, 3, 4}, {7, 8}}},
                        {kConBackbone, {{1, 8}, {1, 8, 3, 7, 5}}},
                        {kConBackbone, {{0, 9}, {4, 6}, {0, 9, 4, 6, 2, 3}}}};
    const uint64_t all = (uint64_t(1) << n) - 1;
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0.05, 1.0);
    uint32_t sameAsFree = 0;
    for (const Def& d : defs) {
        std::vector<uint64_t> bits;
        for (const auto& g : d.groups) {
            uint64_t m = 0;
            for (uint32_t t : g)
                m |= uint64_t(1) << t;
            bits.push_back(m);
        }
        ConstraintDef def{};
        def.type = d.type;
        def.words = 1;
        def.nGroups = uint32_t(bits.size());
        def.groups = bits.data();
        const uint64_t taxa = d.type == kConBackbone ? bits.back() : all;
        const size_t nGroups = d.type == kConBackbone ? bits.size() - 1 : bits.size();
        for (int rep = 0; rep < 40; ++rep) {
            std::vector<std::vector<double>> rows;
            for (uint32_t i = 1; i < n; ++i) {
                rows.emplace_back();
                for (uint32_t j = 0; j < i; ++j)
                    rows.back().push_back(u(rng));
            }
            const Lower m(rows);
            const Splits free = build(m, 0).splits;
            Tree* tree = createTreeN(n, n, 0);
            ClustData* cd = createClustData(&data, tree, false, n, false);
            loadClustDistances(cd, m.ptrs.data());
            setActiveConstraint(&def);
            NJConstraintFilter* f = createNJConstraintFilter(&data, tree);
            setActiveConstraint(nullptr);
            ASSERT_NE(f, nullptr);
            const JoinFilter filter = njConstraintJoinFilter(f);
            ASSERT_EQ(njFromMatrix(cd, false, nullptr, &filter), 0);
            Splits got;
            collect(tree->root, tree, false, n, got);
            // Every group, restricted to the constrained taxa, is one side of
            // a split restricted to them.
            auto holds = [&](const Splits& splits, uint64_t g) {
                const uint64_t rest = taxa & ~g;
                for (const auto& [mask, len] : splits) {
                    const uint64_t side = mask & taxa, other = ~mask & all & taxa;
                    if (side == g || side == rest || other == g || other == rest) return true;
                }
                return false;
            };
            bool freeHolds = true;
            for (size_t g = 0; g < nGroups; ++g) {
                EXPECT_TRUE(holds(got, bits[g])) << "group " << g << " rep " << rep;
                freeHolds = freeHolds && holds(free, bits[g]);
            }
            if (freeHolds) {
                expectSplits(got, free);
                ++sameAsFree;
            }
            destroyNJConstraintFilter(f);
            destroyClustData(cd);
            destroyTree(tree, 0);
        }
    }
    EXPECT_GT(sameAsFree, 0u);
}

// UPGMA on a subset of rows uses only those taxa; the others stay unlinked.
TEST(Clustering, UpgmaOnTaxonSubset) {
    Tree* tree = createTreeN(kRandom.n(), kRandom.n(), 0);
    ClustData* cd = createClustData(nullptr, tree, true, kRandom.n(), false);
    loadClustDistances(cd, kRandom.ptrs.data());
    const uint32_t members[] = {1, 4, 6};
    for (uint32_t k = 0; k < 3; ++k)
        cd->index[k] = members[k];
    ASSERT_EQ(upgma(cd, 3, nullptr), 0);
    setUPGMABranchLengths(tree);
    Splits s;
    collect(tree->root, tree, true, kRandom.n(), s);
    // d(2,5)=0.9749, d(2,7)=0.6046, d(5,7)=0.3849: 5 and 7 first.
    expectSplits(s, {{2, 0.394875}, {16, 0.19245}, {64, 0.19245}, {80, 0.202425}});
    EXPECT_EQ(tree->tips[0].anc, nullptr);
    destroyClustData(cd);
    destroyTree(tree, 0);
}

} // namespace

namespace {

double constantScore(Tree*, void*) {
    return 1.0;
}

double meScore(Tree* tree, void* arg) {
    return calcDistanceFitForTree(static_cast<LSData*>(arg), tree, 1e37, true);
}

// Trials of a full run are C(n + 1, 3) - 7; with every score equal the
// first pair (group 1 with the centre's edge) is joined at every step.
TEST(StarDecomposition, TrialCountsAndSystematicTies) {
    for (uint32_t n : {4u, 5u, 100u}) {
        SCOPED_TRACE(n);
        Tree* tree = createTreeN(n, n, 0);
        Tree* trial = createTreeN(n, n, 0);
        StarDecompResult r{};
        ASSERT_EQ(starDecompose(tree, trial, n, false, constantScore, nullptr, nullptr, &r), 0);
        EXPECT_EQ(r.trials, starDecompTrialCount(n));
        EXPECT_TRUE(r.ties);
        EXPECT_EQ(countInternalEdges(tree), n - 3);
        if (n == 5) {
            Splits s;
            collect(tree->root, tree, false, n, s);
            EXPECT_TRUE(s.count(24) && s.count(28)); // {3,4} and {2,3,4}
        }
        destroyTree(trial, 0);
        destroyTree(tree, 0);
    }
    EXPECT_EQ(starDecompTrialCount(4), 3u);
    EXPECT_EQ(starDecompTrialCount(100), 166643u);
    // Rooted: the root's edge is one more group, so n taxa take the trials of
    // n + 1 unrooted ones and end in a rooted binary tree.
    for (uint32_t n : {3u, 4u, 6u}) {
        SCOPED_TRACE(n);
        Tree* tree = createTreeN(n, n, 0);
        Tree* trial = createTreeN(n, n, 0);
        StarDecompResult r{};
        ASSERT_EQ(starDecompose(tree, trial, n, true, constantScore, nullptr, nullptr, &r), 0);
        EXPECT_EQ(r.trials, starDecompTrialCount(n + 1));
        EXPECT_TRUE(tree->flags & TREE_ROOTED);
        Splits s;
        collect(tree->root, tree, true, n, s);
        EXPECT_EQ(s.size(), 2 * n - 2) << "every node below the root has two children";
        destroyTree(trial, 0);
        destroyTree(tree, 0);
    }
}

// Under minimum evolution on additive distances of (0,1,(2,(3,4))) the
// decomposition finds that tree.
TEST(StarDecomposition, MinimumEvolutionFindsTheAdditiveTree) {
    const Lower m({{3}, {3.5, 4.5}, {5, 6, 3.5}, {4, 5, 2.5, 3}});
    std::vector<std::vector<double>> full(5);
    std::vector<double*> rows(5);
    for (uint32_t i = 0; i < 5; ++i) {
        full[i].assign(i + 1, 0.0);
        for (uint32_t j = 0; j < i; ++j)
            full[i][j] = m.rows[i][j];
        rows[i] = full[i].data();
    }
    const DistSettings saved = dist;
    dist.objective = kObjME;
    dist.negBrLen = kNegProhibit;
    Tree* tree = createTreeN(5, 5, 0);
    Tree* trial = createTreeN(5, 5, 0);
    LSData* ls = createLSData(rows.data(), nullptr, tree, 5, false);
    ASSERT_EQ(prepLS(ls, false, false), 0);
    StarDecompResult r{};
    ASSERT_EQ(starDecompose(tree, trial, 5, false, meScore, ls, nullptr, &r), 0);
    Splits s;
    collect(tree->root, tree, false, 5, s);
    EXPECT_TRUE(s.count(24) && s.count(28));
    EXPECT_NEAR(r.score, 1 + 2 + 1.5 + 1 + 0.5 + 2 + 1, 1e-9);
    EXPECT_FALSE(r.ties);
    destroyLSData(ls);
    destroyTree(trial, 0);
    destroyTree(tree, 0);
    dist = saved;
}

} // namespace
