// Exact quartet pattern probabilities under the coalescent and JC69, the
// moment ages that invert them, and the quartets of a species tree.
#include "src/experimental/quartet_pattern_probs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "src/common/quartets/quartet_data.h"
#include "src/experimental/pastral.h"
#include "src/experimental/qage.h"

namespace {

// In a symmetric quartet ages[0] is the (a,b) node, ages[1] the (c,d) node and ages[2] the root,
// so neither of the first two may exceed the third. In an asymmetric one they are the nested nodes
// from the (a,b) cherry up to the root, and must not decrease.
struct Shape {
    bool symmetric;
    double ages[3];
    double theta;
};

// Shapes and ages used by several tests: ordinary ages, a very young and a
// very old quartet, a large theta.
const Shape kShapes[] = {
    {true, {0.3, 0.6, 1.0}, 0.2},   {false, {0.2, 0.5, 1.2}, 0.3}, {true, {0.01, 0.02, 0.05}, 0.01},
    {false, {0.5, 2.0, 6.0}, 0.05}, {true, {1.0, 1.0, 1.5}, 2.0},  {false, {0.05, 0.3, 0.31}, 0.7},
};

TEST(QuartetPatternProbs, TypesFormTheClassesOfBothShapes) {
    for (bool symmetric : {true, false}) {
        // Patterns are grouped in two steps, first into types that do not depend on the shape,
        // then into the classes of one shape. Counting all 256 patterns shows that classSizes,
        // which other tests use as weights, agrees with that mapping.
        std::vector<int> size(size_t(numClasses(symmetric)), 0);
        for (int i = 0; i < kQuartetPatterns; ++i)
            ++size[size_t(patternClass(patternType(i), symmetric))];
        for (int k = 0; k < numClasses(symmetric); ++k)
            EXPECT_EQ(size[size_t(k)], classSizes(symmetric)[k]) << symmetric << " class " << k;
    }
    // A few patterns by their states (a, b, c, d).
    EXPECT_EQ(patternType(quartetPatternIndex(2, 2, 2, 2)), 0);
    // A type records which taxa agree, not which states they carry: 2,2,2,2 above has the same
    // type 0 as 0,0,0,0 would.
    EXPECT_EQ(patternType(quartetPatternIndex(0, 1, 0, 0)), 1);  // b differs
    EXPECT_EQ(patternType(quartetPatternIndex(1, 1, 1, 3)), 10); // d differs
    EXPECT_EQ(patternType(quartetPatternIndex(0, 1, 1, 0)), 3);  // a = d, b = c
    EXPECT_EQ(patternType(quartetPatternIndex(0, 1, 0, 2)), 13); // a = c
    EXPECT_EQ(patternType(quartetPatternIndex(0, 1, 2, 3)), 8);
}

TEST(QuartetPatternProbs, ProbabilitiesSumToOneAndPatternsShareTheirClass) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.symmetric << " " << s.ages[0] << " " << s.theta);
        double P[kMaxClasses], p[kQuartetPatterns];
        exactClassProbs(s.symmetric, s.ages, s.theta, P);
        exactPatternProbs(s.symmetric, s.ages, s.theta, p);
        double sum = 0;
        for (int i = 0; i < kQuartetPatterns; ++i) {
            // Strict positivity matters because the likelihood takes logarithms of these
            // probabilities.
            EXPECT_GT(p[i], 0) << i;
            const int k = patternClass(patternType(i), s.symmetric);
            // exactClassProbs gives the total of a class and exactPatternProbs the value of one
            // pattern, so the pattern value is multiplied by the class size before the two are
            // compared.
            EXPECT_NEAR(p[i] * classSizes(s.symmetric)[k], P[k], 1e-15) << i;
            sum += p[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-13);
        // Each coefficient column but the first sums to 0 over the patterns.
        double C[kMaxClasses][kMaxTerms], dC[kMaxClasses][kMaxTerms];
        // These column sums make the class probabilities add to 1 at any ages, since the
        // age-dependent terms cancel. The sums are the same for every theta, so each column of the
        // theta derivative, the first included, must sum to 0.
        formCmatrix(s.symmetric, C, dC, s.theta);
        for (int j = 0; j < numTerms(s.symmetric); ++j) {
            double col = 0, dcol = 0;
            for (int k = 0; k < numClasses(s.symmetric); ++k) {
                // A row of C is the coefficient for one pattern, so weighting by class size turns
                // the sum over classes into a sum over all 256 patterns.
                col += classSizes(s.symmetric)[k] * C[k][j];
                dcol += classSizes(s.symmetric)[k] * dC[k][j];
            }
            EXPECT_NEAR(col, j == 0 ? 1.0 : 0.0, 1e-14) << "column " << j;
            EXPECT_NEAR(dcol, 0.0, 1e-13) << "column " << j;
        }
    }
}

// Pattern probabilities of the gene-tree average (tests/src/experimental/
// coalescent_jc_check.py: 200,000 gene trees drawn from the coalescent in the
// species quartet, exact JC69 probabilities on each by pruning, averaged; one
// pattern of each of the 15 types, with its standard error).
struct CheckedPattern {
    // States are the numbers 0 to 3 that quartetPatternIndex takes. Under JC69 only agreement
    // between taxa matters, so one labelling stands for its whole type.
    int states[4]; // a, b, c, d
    double p, se;
};
// The rows can be checked by hand: 4 patterns of the constant type, 12 of each two-state type and
// 24 of each other type give 4 * 0.13356 + 12 * 0.03304 + 24 * 0.002886 = 1.000.
const CheckedPattern kSymChecked[] = {
    {{0, 0, 0, 0}, 0.13355786, 5.46e-05}, {{0, 0, 0, 1}, 0.00701377, 1.06e-05},
    {{0, 0, 1, 0}, 0.00699574, 1.06e-05}, {{0, 0, 1, 1}, 0.00616765, 1.47e-05},
    {{0, 0, 1, 2}, 0.00085318, 1.48e-06}, {{0, 1, 0, 0}, 0.00549617, 9.56e-06},
    {{0, 1, 0, 1}, 0.00093300, 4.80e-06}, {{0, 1, 0, 2}, 0.00033630, 7.41e-07},
    {{0, 1, 1, 0}, 0.00094334, 4.90e-06}, {{0, 1, 1, 1}, 0.00549269, 9.55e-06},
    {{0, 1, 1, 2}, 0.00033757, 7.54e-07}, {{0, 1, 2, 0}, 0.00033750, 7.57e-07},
    {{0, 1, 2, 1}, 0.00033612, 7.43e-07}, {{0, 1, 2, 2}, 0.00060438, 1.17e-06},
    {{0, 1, 2, 3}, 0.00008080, 1.28e-07},
};
// Taxa c and d are not interchangeable in this shape: 0,0,0,1 has probability 0.0149 and 0,0,1,0
// only 0.0068, where the symmetric table has 0.0070 for both. Taxa a and b still are, as 0,1,0,0
// and 0,1,1,1 show.
const CheckedPattern kAsymChecked[] = {
    {{0, 0, 0, 0}, 0.10075051, 5.40e-05}, {{0, 0, 0, 1}, 0.01486366, 1.77e-05},
    {{0, 0, 1, 0}, 0.00683763, 1.04e-05}, {{0, 0, 1, 1}, 0.00381436, 1.04e-05},
    {{0, 0, 1, 2}, 0.00147279, 2.65e-06}, {{0, 1, 0, 0}, 0.00503935, 8.94e-06},
    {{0, 1, 0, 1}, 0.00203908, 7.37e-06}, {{0, 1, 0, 2}, 0.00093019, 1.97e-06},
    {{0, 1, 1, 0}, 0.00207223, 7.52e-06}, {{0, 1, 1, 1}, 0.00504285, 8.89e-06},
    {{0, 1, 1, 2}, 0.00093781, 2.00e-06}, {{0, 1, 2, 0}, 0.00049162, 9.56e-07},
    {{0, 1, 2, 1}, 0.00048959, 9.53e-07}, {{0, 1, 2, 2}, 0.00051220, 9.51e-07},
    {{0, 1, 2, 3}, 0.00018613, 2.85e-07},
};

TEST(QuartetPatternProbs, AgreeWithAnAverageOverSimulatedGeneTrees) {
    struct Check {
        Shape shape;
        const CheckedPattern* patterns;
    };
    // The tables are tied to the first two entries of kShapes by index. Reordering kShapes or
    // changing their ages or theta makes the stored averages wrong for this test.
    for (const Check& c : {Check{kShapes[0], kSymChecked}, Check{kShapes[1], kAsymChecked}}) {
        double p[kQuartetPatterns];
        exactPatternProbs(c.shape.symmetric, c.shape.ages, c.shape.theta, p);
        for (int i = 0; i < 15; ++i) {
            const CheckedPattern& e = c.patterns[i];
            const int index = quartetPatternIndex(e.states[0], e.states[1], e.states[2], e.states[3]);
            // The tolerance scales with the error of each row, from about 1.9e-4 for the constant
            // symmetric pattern down to 4.5e-7 for the one with four states.
            EXPECT_NEAR(p[index], e.p, 3.5 * e.se) << c.shape.symmetric << " pattern " << i;
        }
    }
}

TEST(QuartetPatternProbs, GradientMatchesFiniteDifferences) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.symmetric << " " << s.ages[0] << " " << s.theta);
        // Counts away from the optimum, so that the gradient is not zero.
        double P[kMaxClasses], n[kMaxClasses] = {};
        exactClassProbs(s.symmetric, s.ages, s.theta, P);
        // The factor cycles through 0.7, 1.0 and 1.3 as k % 3 runs through 0, 1 and 2, which pulls
        // the counts away from proportions that these ages and theta would fit best.
        for (int k = 0; k < numClasses(s.symmetric); ++k)
            n[k] = std::round(1000 * P[k] * (1.0 + 0.3 * ((k % 3) - 1)));
        // The gradient holds the three ages in their usual order and then theta, the order the
        // loop below follows.
        double g[4];
        classLogLikelihood(s.symmetric, s.ages, s.theta, n, g);
        for (int i = 0; i < 4; ++i) {
            // The step follows the scale of the quartet: a root age of 0.05 gives 5e-8. It stays
            // far below the gaps between nodes, such as 0.01 between 0.3 and 0.31, so moving one
            // age cannot put an asymmetric quartet out of order.
            const double h = 1e-6 * (i < 3 ? s.ages[2] : s.theta);
            double up[3] = {s.ages[0], s.ages[1], s.ages[2]}, down[3] = {s.ages[0], s.ages[1], s.ages[2]};
            double thetaUp = s.theta, thetaDown = s.theta;
            if (i < 3) {
                up[i] += h;
                down[i] -= h;
            } else {
                thetaUp += h;
                thetaDown -= h;
            }
            // Stepping both ways cancels the first-order error of the difference. Passing nullptr
            // asks for the log likelihood without its gradient.
            const double fd = (classLogLikelihood(s.symmetric, up, thetaUp, n, nullptr) -
                               classLogLikelihood(s.symmetric, down, thetaDown, n, nullptr)) /
                              (2 * h);
            // The tolerance is relative for derivatives above 1 in size and absolute below, so a
            // derivative near zero is not held to the rounding noise of the difference.
            EXPECT_NEAR(g[i], fd, 1e-5 * std::max(1.0, std::fabs(fd))) << "parameter " << i;
        }
        // The theta derivative of the coefficients against a difference of C.
        double C1[kMaxClasses][kMaxTerms], C2[kMaxClasses][kMaxTerms], dC[kMaxClasses][kMaxTerms];
        // Checking dC entry by entry separates an error in the coefficients from one in the rest
        // of the gradient. C0 is needed only because the call that fills dC also fills the matrix
        // itself.
        const double h = 1e-6 * s.theta;
        double C0[kMaxClasses][kMaxTerms];
        formCmatrix(s.symmetric, C1, nullptr, s.theta + h);
        formCmatrix(s.symmetric, C2, nullptr, s.theta - h);
        formCmatrix(s.symmetric, C0, dC, s.theta);
        for (int k = 0; k < numClasses(s.symmetric); ++k)
            for (int j = 0; j < numTerms(s.symmetric); ++j)
                EXPECT_NEAR(dC[k][j], (C1[k][j] - C2[k][j]) / (2 * h), 1e-7) << k << "," << j;
    }
}

TEST(QuartetPatternProbs, MomentsGiveBackTheGeneratingAges) {
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(testing::Message() << s.symmetric << " " << s.ages[0] << " " << s.theta);
        double P[kMaxClasses], n[kMaxClasses], t[3];
        // The expected counts are left unrounded, so the moments match the model exactly and the
        // ages should come back to about 1e-9. Rounding to whole sites would bring in errors far
        // larger than that.
        exactClassProbs(s.symmetric, s.ages, s.theta, P);
        for (int k = 0; k < kMaxClasses; ++k)
            n[k] = 5000 * P[k];
        EXPECT_TRUE(momentAges(s.symmetric, n, 5000, s.theta, t));
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(t[i], s.ages[i], 1e-9 * std::max(1.0, s.ages[i])) << i;
    }
    // Counts of an asymmetric quartet whose cherry would be older than its
    // parent: the estimate is refused.
    double P[kMaxClasses], n[kMaxClasses], t[3];
    // Here ages[0] = 0.9 lies above ages[1] = 0.5, which no rooted tree allows. The probability
    // formulas serve only to make counts whose moments lead to that order, and momentAges has to
    // report it through its return value.
    const double ages[3] = {0.9, 0.5, 1.2};
    exactClassProbs(false, ages, 0.3, P);
    for (int k = 0; k < kMaxClasses; ++k)
        n[k] = 5000 * P[k];
    EXPECT_FALSE(momentAges(false, n, 5000, 0.3, t));
}

// A rooted binary tree from a parent list (node 0 the root); tips are the
// nodes without children, numbered as taxa in the order they appear.
AgeTree makeTree(const std::vector<int>& parent) {
    // The list must give -1 for node 0 and a valid node for each other entry. For {-1, 0, 0, 1, 1,
    // 2, 2, 6, 6} the childless nodes 3, 4, 5, 7 and 8 become taxa 0 to 4, which gives
    // ((t0,t1),(t2,(t3,t4))).
    AgeTree t;
    t.parent = parent;
    t.children.assign(parent.size(), {});
    // The loop starts at 1 because the root's parent, -1, would become a huge index when cast to
    // size_t.
    for (size_t v = 1; v < parent.size(); ++v)
        t.children[size_t(parent[v])].push_back(int(v));
    t.taxon.assign(parent.size(), -1);
    int next = 0;
    for (size_t v = 0; v < parent.size(); ++v)
        if (t.children[v].empty()) t.taxon[v] = next++;
    // Ages stay at zero here; a test that needs them sets them afterwards.
    t.age.assign(parent.size(), 0.0);
    std::vector<int> stack{0};
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        t.preorder.push_back(v);
        // Children are pushed in reverse so that the first child is popped first. The resulting
        // preorder puts each parent before its descendants and keeps children in list order, and
        // clusters() relies on the former.
        for (auto it = t.children[size_t(v)].rbegin(); it != t.children[size_t(v)].rend(); ++it)
            stack.push_back(*it);
    }
    t.root = 0;
    return t;
}

bool under(const AgeTree& t, int v, int a) {
    // The walk goes up until it passes the root, whose parent is -1. A node counts as under
    // itself, so a tip may be given for either argument.
    for (; v >= 0; v = t.parent[size_t(v)])
        if (v == a) return true;
    return false;
}

TEST(QuartetVisitor, EveryQuartetOnceWithItsShapeAndNodes) {
    const std::vector<std::vector<int>> trees = {
        {-1, 0, 0, 1, 1, 2, 2},                           // ((t0,t1),(t2,t3))
        {-1, 0, 0, 1, 1, 3, 3},                           // (((t0,t1),t2),t3) as a caterpillar
        {-1, 0, 0, 1, 1, 2, 2, 3, 3, 5, 5},               // 6 tips
        {-1, 0, 0, 1, 1, 3, 3, 5, 5, 7, 7, 2, 2, 11, 11}, // 8 tips, a ladder and a cherry pair
    };
    for (const auto& parent : trees) {
        const AgeTree t = makeTree(parent);
        const int nTips = int(std::count_if(t.taxon.begin(), t.taxon.end(), [](int x) { return x >= 0; }));
        std::set<std::vector<int>> seen;
        // The fields a, b, c and d are used as node indices here, not as taxon numbers, because
        // under() follows the parent list.
        for (const TreeQuartet& q : visitAllQuartets(t)) {
            // Sorting the four tips makes the key independent of their roles, so a quartet
            // reported again with a and c exchanged, for example, is still caught as a repeat.
            std::vector<int> key = {q.a, q.b, q.c, q.d};
            std::sort(key.begin(), key.end());
            EXPECT_TRUE(seen.insert(key).second) << "visited twice";
            // n1 holds a and b but neither c nor d; n3 holds all four.
            EXPECT_TRUE(under(t, q.a, q.n1) && under(t, q.b, q.n1));
            EXPECT_FALSE(under(t, q.c, q.n1) || under(t, q.d, q.n1));
            EXPECT_TRUE(under(t, q.c, q.n3) && under(t, q.d, q.n3) && under(t, q.a, q.n3));
            // In a symmetric quartet n1 and n2 are the ancestors of the two cherries, on separate
            // sides of n3.
            if (q.symmetric) {
                EXPECT_TRUE(under(t, q.c, q.n2) && under(t, q.d, q.n2));
                EXPECT_FALSE(under(t, q.a, q.n2));
                EXPECT_NE(q.n2, q.n3);
                EXPECT_NE(q.n1, q.n3);
            } else {
                // In an asymmetric quartet the nodes are nested: n1 lies strictly below n2, which
                // adds c, and n2 strictly below n3, which adds d.
                EXPECT_TRUE(under(t, q.n1, q.n2) && under(t, q.c, q.n2));
                EXPECT_FALSE(under(t, q.d, q.n2));
                EXPECT_TRUE(under(t, q.n2, q.n3) && q.n2 != q.n3 && q.n1 != q.n2);
            }
        }
        const size_t n = size_t(nTips);
        // Together with the check for repeats, the count shows that no quartet is missed: n choose
        // 4 is 1 for 4 tips, 15 for 6 and 70 for 8. The product is taken before the division, so
        // the integer result is exact.
        EXPECT_EQ(seen.size(), n * (n - 1) * (n - 2) * (n - 3) / 24);
    }
}

// The taxa under every node of the tree.
std::vector<std::set<int>> clusters(const AgeTree& t) {
    std::vector<std::set<int>> below(t.parent.size());
    // Reverse preorder reaches children before their parents, so the set of a node is complete by
    // the time it is merged into its parent's.
    for (auto it = t.preorder.rbegin(); it != t.preorder.rend(); ++it) {
        if (t.taxon[size_t(*it)] >= 0) below[size_t(*it)].insert(t.taxon[size_t(*it)]);
        if (t.parent[size_t(*it)] >= 0)
            below[size_t(t.parent[size_t(*it)])].insert(below[size_t(*it)].begin(), below[size_t(*it)].end());
    }
    return below;
}

TEST(QuartetVotes, EachTreeVotesOnceForEveryQuartetItResolves) {
    struct Case {
        std::vector<int> parent;
        bool binary;
    };
    // The flag tells addQuartetVotes whether the tree is binary and has to agree with the parent
    // list. The other cases have nodes with three children, or too few taxa to form a quartet.
    const Case cases[] = {
        {{-1, 0, 0, 1, 1, 3, 3, 5, 5, 7, 7, 2, 2, 11, 11}, true}, // 8 tips, binary
        {{-1, 0, 0, 1, 1, 1, 2, 2, 6, 6, 6}, false},              // polytomies of 3 at two nodes
        {{-1, 0, 0, 0, 1, 1, 4, 4}, false},                       // a basal polytomy
        {{-1, 0, 0, 1, 1, 1}, false},                             // 4 taxa, (t0,t1,t2),t3: nothing resolved
        {{-1, 0, 0, 1, 1}, false},                                // 3 taxa: no quartet
    };
    for (const Case& c : cases) {
        const AgeTree t = makeTree(c.parent);
        const std::vector<std::set<int>> below = clusters(t);
        const int n = int(std::count_if(t.taxon.begin(), t.taxon.end(), [](int x) { return x >= 0; }));
        // The table is made for at least 4 taxa even when the tree has 3. In that case the loops
        // below do not run, and the test asks only that adding the votes succeeds.
        QwtData* qwt = createQwtData(uint32_t(std::max(n, 4)), kQwtCountUnknown, false, true, nullptr, 0);
        ASSERT_NE(qwt, nullptr);
        ASSERT_EQ(addQuartetVotes(t, c.binary, qwt), 0);
        // The order l < k < j < i visits each set of four taxa once.
        for (int i = 3; i < n; ++i)
            for (int j = 2; j < i; ++j)
                for (int k = 1; k < j; ++k)
                    for (int l = 0; l < k; ++l) {
                        // The split displayed: a node holding exactly two of the four.
                        const int four[4] = {l, k, j, i};
                        int pairA = -1, pairB = -1;
                        // More than one node may hold exactly two of the four, but clusters of one
                        // tree are nested or disjoint, so they all point to the same split. It
                        // does not matter that the last one found wins.
                        for (const auto& cl : below) {
                            std::vector<int> in;
                            for (int x : four)
                                if (cl.count(x)) in.push_back(x);
                            if (in.size() == 2) {
                                pairA = in[0];
                                pairB = in[1];
                            }
                        }
                        const float splits[3] = {
                            getQuartetWt(qwt, uint32_t(l), uint32_t(k), uint32_t(j), uint32_t(i)),
                            getQuartetWt(qwt, uint32_t(l), uint32_t(j), uint32_t(k), uint32_t(i)),
                            getQuartetWt(qwt, uint32_t(l), uint32_t(i), uint32_t(k), uint32_t(j))};
                        // Split 0 is lk|ji, 1 lj|ki, 2 li|kj.
                        auto is = [&](int x, int y) {
                            return (pairA == x && pairB == y) || (pairA == y && pairB == x);
                        };
                        // When no node holds exactly two of the four, the quartet is unresolved
                        // and expected stays -1, so all three weights must be zero.
                        int expected = -1;
                        // A pair and its complement name the same split. For taxa 0, 1, 2 and 3,
                        // finding either {0,1} or {2,3} gives split 0, while {0,3} or {1,2}
                        // matches neither test and falls through to split 2.
                        if (pairA >= 0) expected = is(l, k) || is(j, i) ? 0 : is(l, j) || is(k, i) ? 1 : 2;
                        for (int s = 0; s < 3; ++s)
                            EXPECT_EQ(splits[s], s == expected ? 1.0f : 0.0f)
                                << "quartet " << l << k << j << i << " split " << s;
                    }
        destroyQwtData(qwt);
    }
}

TEST(QuartetVotes, ATreeHungFromATipVotesAsItsRootedForm) {
    // ((t0,t1),(t2,(t3,t4))) rooted, and the same tree hung from t0.
    AgeTree rooted = makeTree({-1, 0, 0, 1, 1, 2, 2, 6, 6});
    AgeTree hung;
    // This is (t0,(t1,(t2,(t3,t4)))). Without the root it has the same internal splits as the
    // first tree, t0,t1 against the rest and t3,t4 against the rest, so the votes must be equal.
    hung.parent = {-1, 0, 0, 2, 2, 4, 4, 6, 6};
    hung.children = {{1, 2}, {}, {3, 4}, {}, {5, 6}, {}, {7, 8}, {}, {}};
    hung.taxon = {-1, 0, -1, 1, -1, 2, -1, 3, 4};
    hung.age.assign(9, 0.0);
    hung.preorder = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    hung.root = 0;
    QwtData* a = createQwtData(5, kQwtCountUnknown, false, true, nullptr, 0);
    QwtData* b = createQwtData(5, kQwtCountUnknown, false, true, nullptr, 0);
    ASSERT_EQ(addQuartetVotes(rooted, true, a), 0);
    ASSERT_EQ(addQuartetVotes(hung, true, b), 0);
    // All 120 ordered choices of four distinct taxa are compared, so the tables must agree however
    // the taxa are ordered in the call.
    for (uint32_t w = 0; w < 5; ++w)
        for (uint32_t x = 0; x < 5; ++x)
            for (uint32_t y = 0; y < 5; ++y)
                for (uint32_t z = 0; z < 5; ++z)
                    if (w != x && w != y && w != z && x != y && x != z && y != z) {
                        EXPECT_EQ(getQuartetWt(a, w, x, y, z), getQuartetWt(b, w, x, y, z));
                    }
    // The first two arguments form one pair and the last two the other, so this reads the vote for
    // t0,t1 against t3,t4.
    EXPECT_EQ(getQuartetWt(a, 0, 1, 3, 4), 1.0f);
    EXPECT_EQ(getQuartetWt(a, 2, 0, 3, 4), 1.0f);
    // Five taxa have five quartets, and this binary tree resolves each with one vote of weight 1.
    EXPECT_EQ(qwtTotalWeight(a), 5.0);
    destroyQwtData(a);
    destroyQwtData(b);
}

TEST(QuartetCounts, AmbiguousCellsAreSpreadOrSkipped) {
    // Taxa 0..3; sites: AAAA, A{AG}CC (two combinations), ?AAA (four), a gap
    // site and an excluded site (weight 0); the second site weighs 2.
    constexpr uint8_t A = 1, C = 2, G = 4, N = 15;
    // The outer index is the taxon and the inner one the site, so a site reads down a column. Each
    // cell is a set of bits, one per state; N has all four set and serves both as unknown and as
    // gap.
    const std::vector<std::vector<uint8_t>> sets = {
        {A, A, N, A, A}, {A, A | G, A, A, C}, {A, C, A, N, G}, {A, C, A, A, G}};
    const std::vector<double> weights = {1, 2, 1, 1, 0};
    double counts[kQuartetPatterns], N_;
    quartetPatternCounts(sets, weights, 0, 1, 2, 3, true, counts, &N_);
    // The total adds the weights of the sites used, 1 + 2 + 1 + 1, and a spread site keeps its
    // full weight.
    EXPECT_EQ(N_, 5.0);
    // The constant site gives 1. The two sites with one unknown cell give a quarter each, since
    // one of their four completions is AAAA.
    EXPECT_EQ(counts[quartetPatternIndex(0, 0, 0, 0)], 1.0 + 0.25 + 0.25);
    // The second site weighs 2 and has two completions, so this pattern and the one with G in
    // taxon 1 get 1 each.
    EXPECT_EQ(counts[quartetPatternIndex(0, 0, 1, 1)], 1.0);
    EXPECT_EQ(counts[quartetPatternIndex(0, 2, 1, 1)], 1.0);
    EXPECT_EQ(counts[quartetPatternIndex(1, 0, 0, 0)], 0.25);
    // With spreading off, a site with any ambiguous cell is dropped whole and leaves the total
    // too. Only the first site remains, as the last has no ambiguity but weighs 0.
    quartetPatternCounts(sets, weights, 0, 1, 2, 3, false, counts, &N_);
    EXPECT_EQ(N_, 1.0);
    EXPECT_EQ(counts[quartetPatternIndex(0, 0, 0, 0)], 1.0);
}

TEST(QuartetAgesParams, AgesSurviveTheRoundTripThroughTheParameters) {
    AgeTree t = makeTree({-1, 0, 0, 1, 1, 3, 3, 2, 2});
    // The ages must fall from parent to child: the root at 2.5 is above nodes 1 and 2 at 1.2 and
    // 0.7, and node 1 is above node 3 at 0.4. Tips stay at 0.
    t.age = {2.5, 1.2, 0.7, 0.4, 0, 0, 0, 0, 0};
    // There is one parameter for each of the four internal nodes; tip ages are not parameters.
    std::vector<double> x(4);
    paramsFromAges(t, x.data());
    AgeTree back = t;
    // The copy keeps the topology but loses its ages, so those compared below can come only from
    // the parameters.
    std::fill(back.age.begin(), back.age.end(), 0.0);
    agesFromParams(x.data(), back);
    for (size_t v = 0; v < t.age.size(); ++v)
        EXPECT_NEAR(back.age[v], t.age[v], 1e-12) << v;
}

} // namespace
