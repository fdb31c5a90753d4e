// Least-squares fits of trees to distances: the four-taxon example, the
// negative-length rules, BME weights, fit statistics and %SD, ordinary and
// weighted fits against numpy lstsq and the non-negative fits against SciPy
// nnls, and a singular weighted system.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "src/common/distance/clustering.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/distance/least_squares.h"
#include "src/common/trees/tree.h"

namespace {

using Splits = std::map<uint64_t, double>;

// A lower triangle with its diagonal, as distance matrices hold it.
struct Lower {
    std::vector<std::vector<double>> rows;
    std::vector<double*> ptrs;
    explicit Lower(const std::vector<std::vector<double>>& below) {
        rows.push_back({0.0});
        for (const auto& r : below) {
            rows.push_back(r);
            rows.back().push_back(0.0);
        }
        for (auto& row : rows)
            ptrs.push_back(row.data());
    }
    uint32_t n() const { return uint32_t(rows.size()); }
};

// An unrooted tree held at tip 0 from a description such as "(0,1,(2,3))":
// the first element is tip 0, the others hang from the node below it.
struct TreeBuilder {
    Tree* tree;
    uint32_t next;
    const char* s;
    TreeNode* element() {
        if (*s == '(') {
            ++s;
            TreeNode* v = tree->tips + next++;
            TreeNode* last = nullptr;
            for (;;) {
                TreeNode* c = element();
                c->anc = v;
                (last == nullptr ? v->firstChild : last->nextSib) = c;
                last = c;
                if (*s++ == ')') break;
            }
            return v;
        }
        uint32_t k = 0;
        while (*s >= '0' && *s <= '9')
            k = k * 10 + uint32_t(*s++ - '0');
        return tree->tips + k;
    }
};

Tree* makeTree(uint32_t n, const char* text) {
    Tree* tree = createTreeN(n, n, 0);
    initNodes(tree, n);
    for (uint32_t k = 0; k < tree->numNodes; ++k)
        tree->nodes[k].brlen = 0.0;
    TreeBuilder b{tree, n, text + 1};
    TreeNode* root = b.element(); // tip 0
    ++b.s;                        // its comma
    TreeNode* below = tree->tips + b.next++;
    root->firstChild = below;
    below->anc = root;
    TreeNode* last = nullptr;
    for (;;) {
        TreeNode* c = b.element();
        c->anc = below;
        (last == nullptr ? below->firstChild : last->nextSib) = c;
        last = c;
        if (*b.s++ == ')') break;
    }
    tree->root = root;
    setTraversalSeq(tree);
    return tree;
}

uint64_t tipsBelow(const TreeNode* v, const Tree* tree) {
    if (v->firstChild == nullptr) return uint64_t(1) << (v - tree->tips);
    uint64_t mask = 0;
    for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
        mask |= tipsBelow(c, tree);
    return mask;
}

Splits splitsOf(const Tree* tree, uint32_t n) {
    Splits out;
    for (TreeNode* p = tree->root->next; p != nullptr; p = p->next) {
        uint64_t mask = tipsBelow(p, tree);
        if (mask & 1) mask = ((uint64_t(1) << n) - 1) & ~mask;
        out[mask] = p->brlen;
    }
    return out;
}

void expectSplits(const Splits& got, const Splits& want, double tol = 1e-8) {
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [mask, len] : want) {
        auto it = got.find(mask);
        ASSERT_NE(it, got.end()) << "split " << mask;
        EXPECT_NEAR(it->second, len, tol) << "split " << mask;
    }
}

class LeastSquaresTest : public ::testing::Test {
  protected:
    void SetUp() override { saved = dist; }
    void TearDown() override {
        dist = saved;
        ls = destroyLSData(ls);
        tree = destroyTree(tree, 0);
    }
    double fit(const Lower& m, const char* text, int objective, int negBrLen, double power = 0.0) {
        dist.objective = objective;
        dist.negBrLen = negBrLen;
        dist.lsWts = kLsWtsStd;
        dist.power = power;
        ls = destroyLSData(ls);
        tree = destroyTree(tree, 0);
        tree = makeTree(m.n(), text);
        ls = createLSData(const_cast<double**>(m.ptrs.data()), nullptr, tree, m.n(), false);
        EXPECT_EQ(prepLS(ls, false, false), 0);
        return calcDistanceFitForTree(ls, tree, 1e37, true);
    }
    DistSettings saved{};
    LSData* ls = nullptr;
    Tree* tree = nullptr;
};

// d(A,B)=3, d(A,C)=5, d(A,D)=6, d(B,C)=6, d(B,D)=7, d(C,D)=5 fit
// ((A,B),(C,D)) exactly.
const Lower kFour({{3}, {5, 6}, {6, 7, 5}});

TEST_F(LeastSquaresTest, FourTaxonExampleFitsExactly) {
    for (int objective : {kObjLsFit, kObjME, kObjBME}) {
        SCOPED_TRACE(objective);
        const double score = fit(kFour, "(0,1,(2,3))", objective, kNegProhibit);
        expectSplits(splitsOf(tree, 4), {{14, 1}, {2, 2}, {4, 2}, {8, 3}, {12, 2}});
        EXPECT_NEAR(score, objective == kObjLsFit ? 0.0 : 10.0, 1e-9);
        EXPECT_NEAR(lsqScore(ls, false), 0.0, 1e-9);
    }
    // BME without lengths: the sum of 2^(1 - tau) d.
    dist.negBrLen = kNegAllow;
    fit(kFour, "(0,1,(2,3))", kObjBME, kNegAllow);
    EXPECT_NEAR(calcDistanceFitForTree(ls, tree, 1e37, false),
                3 * 0.5 + 5 * 0.25 + 6 * 0.25 + 6 * 0.25 + 7 * 0.25 + 5 * 0.5, 1e-12);
}

// On the wrong topology the internal branch is negative: allow keeps it,
// setZero counts it as 0, setAbsVal as its absolute value; prohibit refits
// the star (the internal branch fixed at 0, every multiplier >= -1e-8).
TEST_F(LeastSquaresTest, NegativeBranchRules) {
    const double me = fit(kFour, "(0,2,(1,3))", kObjME, kNegAllow);
    const Splits s = splitsOf(tree, 4);
    const double internal = s.at(10);
    ASSERT_LT(internal, 0.0);
    double tips = 0.0;
    for (uint64_t m : {2, 4, 8, 14})
        tips += s.at(m);
    EXPECT_NEAR(me, tips + internal, 1e-12);
    EXPECT_NEAR(fit(kFour, "(0,2,(1,3))", kObjME, kNegSetZero), tips, 1e-12);
    EXPECT_NEAR(splitsOf(tree, 4).at(10), internal, 1e-12); // kept on the tree
    EXPECT_NEAR(fit(kFour, "(0,2,(1,3))", kObjME, kNegSetAbsVal), tips - internal, 1e-12);
    // Star-tree lengths: (d_ij + d_ik - d_jk)/2 averaged over the pairs.
    fit(kFour, "(0,2,(1,3))", kObjLsFit, kNegProhibit);
    const Splits star = splitsOf(tree, 4);
    EXPECT_EQ(star.at(10), 0.0);
    fit(kFour, "(0,1,2,3)", kObjLsFit, kNegAllow);
    const Splits plain = splitsOf(tree, 4);
    for (uint64_t m : {2, 4, 8, 14})
        EXPECT_NEAR(star.at(m), plain.at(m), 1e-9) << m;
}

// BME pair weights: sister tips 1/2, a path over three internal nodes 1/8.
TEST_F(LeastSquaresTest, BalancedMinimumEvolutionWeights) {
    const Lower six({{1}, {1, 1}, {1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1, 1}});
    fit(six, "(0,1,(2,(3,(4,5))))", kObjBME, kNegAllow);
    calcBMEscore(ls, tree, true);
    EXPECT_EQ(ls->weights[1][0], 0.5);
    EXPECT_EQ(ls->weights[5][4], 0.5);
    EXPECT_EQ(ls->weights[3][0], 1.0 / 8);
    EXPECT_EQ(ls->weights[4][0], 1.0 / 16);
    // A polytomy of three children: 1/3 for the pairs it joins.
    fit(six, "(0,1,(2,3,(4,5)))", kObjBME, kNegAllow);
    calcBMEscore(ls, tree, true);
    EXPECT_NEAR(ls->weights[3][2], 1.0 / 3, 1e-15);
    EXPECT_NEAR(ls->weights[4][2], 1.0 / 6, 1e-15);
}

// Ten random distances on the NJ tree of the clustering tests.  numpy 1.24.2
// lstsq of the path-by-edge design matrix, SciPy 1.10.1 nnls; the weighted
// fits with weights 1/d^2 (power 2).
const Lower kRandom({{0.9900},
                     {0.4580, 0.2041},
                     {0.1628, 0.3194, 0.8128},
                     {0.4061, 0.9749, 0.2493, 0.5132},
                     {0.2546, 0.3083, 0.7955, 0.1867, 0.5081},
                     {0.1762, 0.6046, 0.1078, 0.9872, 0.3849, 0.6755},
                     {0.3657, 0.9970, 0.9154, 0.9899, 0.1591, 0.6643, 0.5414},
                     {0.9739, 0.4260, 0.7120, 0.3373, 0.2671, 0.2666, 0.4414, 0.8623},
                     {0.5483, 0.8115, 0.8546, 0.5112, 0.8195, 0.4437, 0.7837, 0.4931, 0.9138}});
constexpr const char* kRandomTree = "(0,3,(5,(9,((4,7),(8,(6,(1,2)))))))";

TEST_F(LeastSquaresTest, MatchNumpyAndScipy) {
    struct Case {
        const char* what;
        int negBrLen;
        double power;
        double score;
        Splits want;
    };
    const Case cases[] = {
        {"lstsq",
         kNegAllow,
         0,
         2.0150733132,
         {{2, 0.1349437500},
          {4, 0.0691562500},
          {6, 0.1347678571},
          {8, 0.1117062500},
          {16, -0.0270750000},
          {32, 0.0722821429},
          {64, 0.1193821429},
          {70, 0.0981329365},
          {128, 0.1861750000},
          {144, 0.2154531250},
          {256, 0.2306611111},
          {326, 0.0745149306},
          {470, 0.0977927083},
          {512, 0.3472166667},
          {982, 0.0308440476},
          {1014, 0.0669678571},
          {1022, 0.0510937500}}},
        {"nnls",
         kNegProhibit,
         0,
         2.0174190912,
         {{2, 0.1349437500},
          {4, 0.0691562500},
          {6, 0.1347678571},
          {8, 0.1117062500},
          {16, 0.0},
          {32, 0.0722821429},
          {64, 0.1193821429},
          {70, 0.0981329365},
          {128, 0.2024200000},
          {144, 0.1937931250},
          {256, 0.2306611111},
          {326, 0.0745149306},
          {470, 0.0977927083},
          {512, 0.3472166667},
          {982, 0.0308440476},
          {1014, 0.0669678571},
          {1022, 0.0510937500}}},
        {"weighted solve",
         kNegAllow,
         2,
         6.1834692650,
         {{2, 0.1293153752},
          {4, 0.0747846248},
          {6, 0.0199025523},
          {8, 0.1057778342},
          {16, -0.0015721724},
          {32, 0.1080946147},
          {64, 0.0267396999},
          {70, 0.1682692033},
          {128, 0.1606721724},
          {144, 0.1906154587},
          {256, 0.2178543436},
          {326, -0.0814731316},
          {470, 0.0795315790},
          {512, 0.3923709777},
          {982, -0.0005589014},
          {1014, 0.0136214250},
          {1022, 0.0570221658}}},
        {"weighted nnls",
         kNegProhibit,
         2,
         6.3517485562,
         {{2, 0.1379624627},
          {4, 0.0661375373},
          {6, 0.0261617768},
          {8, 0.1020077034},
          {16, 0.0},
          {32, 0.1042722897},
          {64, 0.0285947074},
          {70, 0.1135440288},
          {128, 0.1662339664},
          {144, 0.1771255966},
          {256, 0.1843054444},
          {326, 0.0},
          {470, 0.0515518086},
          {512, 0.3991620460},
          {982, 0.0},
          {1014, 0.0165475095},
          {1022, 0.0607922966}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double score = fit(kRandom, kRandomTree, kObjLsFit, c.negBrLen, c.power);
        EXPECT_NEAR(score, c.score, 1e-8);
        EXPECT_NEAR(lsqScore(ls, false), c.score, 1e-8);
        expectSplits(splitsOf(tree, 10), c.want);
    }
}

// Weights 1/d^2 make the %SD scale 1; psdk=nbranches with psdAddK=2 on a
// resolved five-taxon tree with positive lengths gives k = 9.  No more
// positive pairs than k gives %SD 0, not a division by zero.
TEST_F(LeastSquaresTest, FitStatisticsAndPercentSD) {
    const Lower five({{3}, {5, 6}, {6, 7, 5}, {7, 8, 6, 5}});
    const double score = fit(five, "(0,1,(2,(3,4)))", kObjLsFit, kNegAllow, 2.0);
    EXPECT_EQ(ls->fitStats[kPsdScale], 1.0);
    EXPECT_EQ(ls->fitStats[kNPosPairs], 10.0);
    EXPECT_NEAR(ls->weights[1][0], 1.0 / 9, 1e-15);
    dist.psdk = kPsdKNBranches;
    dist.psdAddK = 2;
    for (TreeNode* p = tree->root->next; p != nullptr; p = p->next)
        p->brlen = 1.0;
    int k = 0;
    double gpsd = 0;
    const double psd = percentSD(ls, tree, 1.0, &k, &gpsd, nullptr);
    EXPECT_EQ(k, 9);
    EXPECT_NEAR(psd, 100.0, 1e-12); // 100 sqrt(1 / (10 - 9))
    dist.psdAddK = 3;
    EXPECT_EQ(percentSD(ls, tree, 1.0, &k, &gpsd, nullptr), 0.0);
    EXPECT_EQ(gpsd, 0.0);
    dist.psdk = kPsdK1;
    EXPECT_GT(percentSD(ls, tree, score + 1.0, &k, nullptr, nullptr), 0.0);
    EXPECT_EQ(k, 1);
}

// Zero distances get weight 0 under 1/d^p weighting; when no pair with a
// weight crosses an edge the normal equations are singular and the fit
// fails visibly instead of leaving arbitrary lengths.
TEST_F(LeastSquaresTest, SingularWeightedSystemFails) {
    const Lower zeros({{0}, {0, 0}, {0, 0, 0}});
    EXPECT_EQ(fit(zeros, "(0,1,(2,3))", kObjLsFit, kNegAllow, 2.0), 1e37);
    EXPECT_TRUE(ls->fitFailed);
    fit(kFour, "(0,1,(2,3))", kObjLsFit, kNegAllow, 2.0);
    EXPECT_FALSE(ls->fitFailed);
}

} // namespace
