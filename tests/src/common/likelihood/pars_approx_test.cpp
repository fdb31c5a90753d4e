// The parsimony-based approximations: starting lengths within their limits
// (no usable pattern 0.1, undefined or long distances 2.0, identical ends
// four times the smallest length), the shape estimates ("undefined"
// moments and an "infinity" shape without over-dispersion, finite ones
// with it), and the rate matrix recovered from the divergence matrix of a
// known process.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/trees/tree_test_support.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "src/common/app/general_commands.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_threads.h"
#include "src/common/likelihood/pars_approx.h"
#include "src/common/likelihood/tree_likelihood.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/likelihood/model_group.h"
#include "zek/thread/thread_group.h"

namespace {

using status_test::StatusTest;

class ParsApprox : public StatusTest {
  protected:
    void TearDown() override {
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
};

TEST_F(ParsApprox, StartingLengthsKeepTheirLimits) {
    // 1 and 3 copy 0; 4 differs from 0 at every site; 5 is ambiguous
    // everywhere.
    load("dimensions ntax=6 nchar=20; format datatype=dna missing=? gap=-; matrix\n"
         "t0 ACGTACGTACGTACGTACGT\n"
         "t1 ACGTACGTACGTACGTACGT\n"
         "t2 ACGTACGTACGTACGTACGA\n"
         "t3 ACGTACGTACGTACGTACGT\n"
         "t4 CATGCATGCATGCATGCATG\n"
         "t5 RRRRRRRRRRRRRRRRRRRR\n;\nend;\n");
    ASSERT_EQ(lset("userbrlens=no initbrlen=parsfit nst=1 basefreq=equal rates=equal pinvar=0"), 0);
    tree_test::TreePtr tree = tree_test::build("(0:1,1:1,(2:1,(3:1,4:1):1):1,5:1)", 6, false, false);
    // (A taxon without a single state counts as one without data.)
    ASSERT_EQ(initializeML(false, false, false, true, tree.get()), 0) << output();
    ModelGroup* group = getActiveMLGroup();
    ASSERT_NE(getParsApprox(group), nullptr);
    ASSERT_EQ(calcParsApprox(tree.get(), group, false, true, false), 0);
    EXPECT_EQ(tree->tips[1].brlen, 4e-8);
    EXPECT_EQ(tree->tips[5].brlen, kParsApproxNoDataLen);
    EXPECT_EQ(tree->tips[3].brlen, 4e-8);
    EXPECT_EQ(tree->tips[4].brlen, kParsApproxMaxLen);
    EXPECT_EQ(tree->root->firstChild->brlen, 4e-8);
    // t2 differs at one site in twenty: the Jukes-Cantor distance.
    const double p = 1.0 / 20.0;
    EXPECT_NEAR(tree->tips[2].brlen, -0.75 * std::log(1.0 - p / 0.75), 1e-12);
    // The pair counts: 20 sites on each of the seven edges with single states
    // at both ends.
    uint32_t n = 0;
    const double* counts = getParsApproxPairCounts(group, &n);
    ASSERT_EQ(n, 4u);
    double total = 0.0;
    for (uint32_t i = 0; i < 16; ++i)
        total += counts[i];
    EXPECT_EQ(total, 20.0 * 7);
}

TEST_F(ParsApprox, CuttingRoundsResolveEveryEdgeWhateverTheSlotWidth) {
    // Random single states at the tips leave ties at interior nodes, which
    // the cutting rounds settle.  More patterns than fit in one word of
    // sets (sixteen nucleotide slots, three amino-acid slots with four bits
    // unused), so cuts are found in every slot position of several words.
    // Once every edge shows one state at both ends, each edge counts every
    // site in the pair counts.
    struct Case {
        const char* format;
        const char* symbols;
        const char* settings;
        uint32_t states;
    };
    const Case cases[] = {
        {"datatype=dna", "ACGT", "nst=1 basefreq=equal rates=equal pinvar=0", 4},
        {"datatype=protein", "ACDEFGHIKLMNPQRSTVWY", "aaRMatrix=WAG rates=equal pinvar=0", 20},
    };
    constexpr int kTaxa = 9, kSites = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::mt19937 rng(41);
        const std::string symbols = c.symbols;
        std::string matrix = "dimensions ntax=9 nchar=60; format " + std::string(c.format) + "; matrix\n";
        for (int t = 0; t < kTaxa; ++t) {
            matrix += "t" + std::to_string(t) + " ";
            for (int k = 0; k < kSites; ++k)
                matrix.push_back(symbols[rng() % symbols.size()]);
            matrix += "\n";
        }
        load(matrix + ";\nend;\n");
        ASSERT_EQ(lset(std::string("userbrlens=no initbrlen=parsfit ") + c.settings), 0) << output();
        tree_test::TreePtr tree = tree_test::build(
            "(0:1,(1:1,2:1):1,((3:1,4:1):1,(5:1,(6:1,(7:1,8:1):1):1):1):1)", kTaxa, false, false);
        ASSERT_EQ(initializeML(false, false, false, true, tree.get()), 0) << output();
        ModelGroup* group = getActiveMLGroup();
        ASSERT_EQ(calcParsApprox(tree.get(), group, true, true, false), 0);
        uint32_t n = 0;
        const double* counts = getParsApproxPairCounts(group, &n);
        ASSERT_EQ(n, c.states);
        double total = 0.0;
        for (uint32_t i = 0; i < n * n; ++i)
            total += counts[i];
        uint32_t edges = 0;
        for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
            ++edges;
        EXPECT_EQ(total, double(kSites) * edges);
        disposeML(true, true);
    }
}

TEST_F(ParsApprox, TheLikelihoodTasksReconstructAsOneThreadDoes) {
    // The passes and the cutting rounds run on the run's tasks, each over
    // its own words of sets; the edge order of the cuts comes from the sums
    // of all of them.  Random states leave many ties to cut; a fork of three
    // takes the majority rule.  The lengths and pair counts are the same to
    // the last bit on 1, 2, 4 and 8 threads, and with words fewer than tasks.
    // The reference redoes every word in every round with the patterns in
    // the data's order; the others redo only the words holding a pattern cut
    // in the round before, with the patterns grouped by weight.  Where
    // columns repeat, the patterns take weights from 1 to dozens, and words
    // of one weight lie beside words of several.  Weights that are not whole
    // numbers take the path that sums in floating point.
    struct Case {
        const char* format;
        const char* symbols;
        const char* settings;
        int sites;
        uint32_t repeatPercent; // chance of a site copying an earlier one
        const char* weights;    // weights given to sites, or null
    };
    const char* const kFractional = "0.5: 1-300, 2.25: 301-450, 3: 451-500;";
    const char* const kGtr = "nst=6 basefreq=empirical rates=gamma shape=0.5 pinvar=0";
    const char* const kWag = "aaRMatrix=WAG rates=equal pinvar=0";
    const char* const kAmino = "ACDEFGHIKLMNPQRSTVWY";
    const Case cases[] = {
        {"datatype=dna", "ACGT", kGtr, 600, 0, nullptr},
        {"datatype=dna", "ACGT", kGtr, 900, 60, nullptr},
        {"datatype=dna", "ACGT", kGtr, 900, 60, kFractional},
        {"datatype=protein", kAmino, kWag, 200, 0, nullptr},
        {"datatype=protein", kAmino, kWag, 300, 50, nullptr},
        {"datatype=protein", kAmino, kWag, 600, 50, kFractional},
        {"datatype=dna", "ACGT", "nst=1 basefreq=equal rates=equal pinvar=0", 60, 0, nullptr},
    };
    constexpr int kTaxa = 10;
    const uint32_t previousMin = setMLMinPatternsPerTask(1);
    setProcessorCounts(8, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.sites) + (c.weights ? " weighted" : ""));
        std::mt19937 rng(43);
        const std::string symbols = c.symbols;
        std::vector<std::string> rows(kTaxa);
        for (int k = 0; k < c.sites; ++k) {
            const bool copy = k > 0 && rng() % 100 < c.repeatPercent;
            // Copies favour the first sites, so some patterns grow heavy.
            const size_t from = copy ? size_t(rng() % uint32_t(k)) % (size_t(k) / 4 + 1) : 0;
            for (std::string& row : rows)
                row.push_back(copy ? row[from] : symbols[rng() % symbols.size()]);
        }
        std::string matrix = "dimensions ntax=10 nchar=" + std::to_string(c.sites) + "; format " +
                             std::string(c.format) + "; matrix\n";
        for (int t = 0; t < kTaxa; ++t)
            matrix += "t" + std::to_string(t) + " " + rows[size_t(t)] + "\n";
        load(matrix + ";\nend;\n");
        if (c.weights != nullptr) ASSERT_EQ(run(c.weights, doWeightsCmd), 0) << output();
        std::vector<double> reference;
        for (int threads : {0, 1, 2, 4, 8}) {
            // 0: one thread, every word in every round.
            const bool wasIncremental = setParsApproxIncrementalRounds(threads != 0);
            if (threads == 0) threads = 1;
            ASSERT_EQ(lset("userbrlens=no initbrlen=parsfit nthreads=" + std::to_string(threads) + " " +
                           c.settings),
                      0)
                << output();
            tree_test::TreePtr tree = tree_test::build(
                "(0:1,(1:1,2:1,3:1):1,((4:1,5:1):1,(6:1,(7:1,(8:1,9:1):1):1):1):1)", kTaxa, false, false);
            ASSERT_EQ(initializeML(false, false, false, true, tree.get()), 0) << output();
            ModelGroup* group = getActiveMLGroup();
            ASSERT_EQ(group->nThreads, uint32_t(threads));
            ASSERT_EQ(calcParsApprox(tree.get(), group, true, true, false), 0);
            std::vector<double> got;
            for (TreeNode* v = tree->root->firstChild; v != nullptr; v = v->next)
                got.push_back(v->brlen);
            uint32_t n = 0;
            const double* counts = getParsApproxPairCounts(group, &n);
            got.insert(got.end(), counts, counts + size_t(n) * n);
            if (reference.empty())
                reference = got;
            else
                EXPECT_EQ(got, reference) << "threads " << threads;
            setParsApproxIncrementalRounds(wasIncremental);
            disposeML(true, true);
        }
    }
    setProcessorCounts(-1, 0);
    setMLMinPatternsPerTask(previousMin);
}

TEST_F(ParsApprox, ShapeEstimatesOfChangeCounts) {
    load("dimensions ntax=4 nchar=4; format datatype=dna; matrix\na ACGT\nb ACGT\nc ACGA\nd ACTT\n;\nend;\n");
    ASSERT_EQ(lset("nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0"), 0);
    struct Case {
        std::vector<double> hist;
        bool undefinedMoments;
        bool infiniteShape;
    };
    const Case cases[] = {
        {{10, 10}, true, true},                      // variance 0.25 below the mean 0.5
        {{50, 5, 0, 0, 0, 10}, false, false},        // over-dispersed
        {{30, 20, 10, 5, 3, 2, 1, 1}, false, false}, // over-dispersed, long tail
    };
    for (const Case& c : cases) {
        ShapeEstimates est{};
        ASSERT_EQ(
            estimateShapes(c.hist.data(), uint32_t(c.hist.size() - 1), 10, getDefaultModel(), true, &est), 0);
        EXPECT_EQ(est.moments == kShapeMomentsUndefined, c.undefinedMoments);
        EXPECT_EQ(est.sullivan == kShapeInfinity, c.infiniteShape) << est.sullivan;
        if (!c.undefinedMoments) {
            EXPECT_NEAR(est.moments, est.mean * est.mean / (est.variance - est.mean), 1e-12);
            EXPECT_GT(est.sullivan, 0.0);
            EXPECT_LT(est.sullivan, kShapeInfinity);
            EXPECT_GT(est.yangKumar, 0.0);
        }
    }
}

TEST_F(ParsApprox, PrintedShapesOnATree) {
    // Every variable site changes once on the tree: no over-dispersion.
    load("dimensions ntax=4 nchar=12; format datatype=dna missing=? gap=-; matrix\n"
         "a AAAAAAAAAAAA\nb AAAAAAAAAAAA\nc CAAAAACAAAAA\nd ACAAAAACAAAA\n;\nend;\n");
    ASSERT_EQ(lset("userbrlens=no nst=1 basefreq=equal rates=gamma shape=0.5 ncat=4 pinvar=0"), 0);
    tree_test::TreePtr tree = tree_test::build("(0:1,1:1,(2:1,3:1):1)", 4, false, false);
    ASSERT_EQ(initializeML(false, false, false, false, tree.get()), 0) << output();
    ModelGroup* group = getActiveMLGroup();
    run("", [] { return 0; });
    EXPECT_EQ(approxGammaShape(tree.get(), group, firstActiveModel(), true), kShapeInfinity);
    const std::string text = output();
    EXPECT_NE(text.find("\nParsimony-based estimators of gamma shape parameter (alpha)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("   Distribution of parsimony change counts (mean=0.333333, variance=0.222222)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("       0           8\n       1           4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n   method-of-moments = undefined\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   Sullivan et al.   = infinity\n"), std::string::npos) << text;
}

// P(t) = exp(Qt) by scaling and squaring of a Taylor series.
std::vector<double> expm(std::vector<double> a, int n) {
    int squarings = 0;
    double norm = 0.0;
    for (double x : a)
        norm = std::max(norm, std::fabs(x));
    while (norm > 0.01) {
        norm /= 2.0;
        ++squarings;
    }
    for (double& x : a)
        x /= std::pow(2.0, squarings);
    std::vector<double> r(size_t(n * n), 0.0), term(size_t(n * n), 0.0);
    for (int i = 0; i < n; ++i)
        r[size_t(i * n + i)] = term[size_t(i * n + i)] = 1.0;
    for (int k = 1; k < 20; ++k) {
        std::vector<double> next(size_t(n * n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int l = 0; l < n; ++l)
                    next[size_t(i * n + j)] += term[size_t(i * n + l)] * a[size_t(l * n + j)] / k;
        term = next;
        for (size_t i = 0; i < r.size(); ++i)
            r[i] += term[i];
    }
    for (int s = 0; s < squarings; ++s) {
        std::vector<double> sq(size_t(n * n), 0.0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int l = 0; l < n; ++l)
                    sq[size_t(i * n + j)] += r[size_t(i * n + l)] * r[size_t(l * n + j)];
        r = sq;
    }
    return r;
}

TEST_F(ParsApprox, RateMatrixOfAKnownProcess) {
    // AC AG AT CG CT GT and frequencies A C G T.
    const double R[6] = {1.2, 3.5, 0.8, 1.1, 4.2, 1.0};
    const double pi[4] = {0.35, 0.25, 0.15, 0.25};
    std::vector<double> q(16, 0.0);
    int k = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j, ++k) {
            q[size_t(i * 4 + j)] = R[k] * pi[j];
            q[size_t(j * 4 + i)] = R[k] * pi[i];
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j) q[size_t(i * 4 + i)] -= q[size_t(i * 4 + j)];
    for (double& x : q)
        x *= 0.3;
    const std::vector<double> P = expm(q, 4);
    // Counts: (descendant i, ancestor j), split between the two halves.
    double counts[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            counts[i * 4 + j] = 1000.0 * pi[j] * P[size_t(j * 4 + i)];
    double rates[5] = {0, 0, 0, 0, 0};
    ASSERT_EQ(approxSubstPattern_Dna(nullptr, counts, false, rates), 0);
    for (int r = 0; r < 5; ++r)
        EXPECT_NEAR(rates[r], R[r], 1e-6) << r;
    // A divergence matrix without a logarithm: the rates stay as they were
    // unless the rate matrix is estimated.
    double saturated[16];
    for (double& c : saturated)
        c = 0.0;
    saturated[1] = saturated[4] = 50.0;
    saturated[10] = saturated[15] = 1.0;
    double kept[5] = {7, 7, 7, 7, 7};
    EXPECT_EQ(approxSubstPattern_Dna(nullptr, saturated, false, kept), 1);
    EXPECT_EQ(kept[0], 7.0);
}

} // namespace
