// GammaPlot: the rows, labels and bars of the plot for a wide and a narrow
// density, the note for an estimated shape, and the LSet values kept only
// with apply.  SurfCheck: errors 825 and 749, the replicate lines and the
// summary, the passes column, the branch-length form, and the file of
// distinct optima.
#include "tests/src/common/data/status_fixture.h"
#include "tests/src/common/likelihood/lik_case_data.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/likelihood/ml_init.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/ml_analyses/surf_check.h"
#include "src/common/trees/tree_commands.h"

namespace {

using status_test::StatusTest;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l))
        out.push_back(l);
    return out;
}

class GammaPlotTest : public StatusTest {
  protected:
    int gammaPlot(const std::string& options) { return run(options + ";", doGammaPlotCmd); }
    // The plot rows (between the two axis lines) of the last output.
    static std::vector<std::string> rows(std::string* bottom) {
        const std::vector<std::string> all = lines(output());
        std::vector<std::string> out;
        size_t i = 0;
        while (i < all.size() && all[i].rfind("0.00 +", 0) != 0)
            ++i;
        for (++i; i < all.size() && all[i].find("+--") == std::string::npos; ++i)
            out.push_back(all[i]);
        if (i < all.size()) *bottom = all[i];
        return out;
    }
    static int dots(const std::string& row) { return int(std::count(row.begin(), row.end(), '#')); }
};

// Shape 0.5 on a line of 100: rows until the density is below 2% of the
// largest at an even row from 38 on (row 72, x = 3.65), a label on every
// second row, the tallest bar 94 dots; a narrow density (shape 50) still
// gets rows 0 to 38.
TEST_F(GammaPlotTest, RowsLabelsAndBars) {
    struct Case {
        double shape;
        size_t rows;
        const char* bottom;
    };
    for (const Case& c : {Case{0.5, 73, "3.70 +"}, Case{50.0, 39, "2.00 +"}}) {
        SCOPED_TRACE(c.shape);
        ASSERT_EQ(gammaPlot("shape=" + std::to_string(c.shape)), 0) << output();
        std::string bottom;
        const std::vector<std::string> r = rows(&bottom);
        EXPECT_EQ(r.size(), c.rows);
        EXPECT_EQ(bottom.rfind(c.bottom, 0), 0u) << bottom;
        EXPECT_EQ(bottom.size(), 100u);
        int tallest = 0;
        for (size_t k = 0; k < r.size(); ++k) {
            tallest = std::max(tallest, dots(r[k]));
            if (k % 2 == 1) {
                char label[16];
                std::snprintf(label, sizeof label, "%4.2f +", 0.05 * double(k + 1));
                EXPECT_EQ(r[k].rfind(label, 0), 0u) << r[k];
            } else {
                EXPECT_EQ(r[k].rfind("     |", 0), 0u) << r[k];
            }
        }
        EXPECT_EQ(tallest, 94);
        EXPECT_NE(output().find("Gamma distribution with shape parameter (alpha) = " +
                                std::string(c.shape == 0.5 ? "0.5" : "50") + "\n"),
                  std::string::npos);
        EXPECT_NE(output().find("Cut-points and category rates"), std::string::npos);
    }
    // Shape 0.5: the first rows' bars fall from 94 (x = 0.05) to 65 (x = 0.10).
    ASSERT_EQ(gammaPlot("shape=0.5"), 0);
    std::string bottom;
    const std::vector<std::string> r = rows(&bottom);
    EXPECT_EQ(dots(r[0]), 94);
    EXPECT_EQ(dots(r[1]), 65);
}

TEST_F(GammaPlotTest, SettingsKeptOnlyWithApply) {
    ml.userGammaShape = 0.7;
    ml.ncat = 4;
    ml.estGammaShape = false;
    ASSERT_EQ(gammaPlot("ncat=8 shape=2"), 0) << output();
    EXPECT_EQ(ml.ncat, 4);
    EXPECT_EQ(ml.userGammaShape, 0.7);
    ASSERT_EQ(gammaPlot("ncat=8 shape=2 apply"), 0) << output();
    EXPECT_EQ(ml.ncat, 8);
    EXPECT_EQ(ml.userGammaShape, 2.0);
    // An estimated shape plots the current value, with a note.
    ml.estGammaShape = true;
    ASSERT_EQ(gammaPlot(""), 0) << output();
    EXPECT_NE(
        output().find("\nNote: cannot estimate shape parameter in this context.  Current setting of 2 will "
                      "be used.\n"),
        std::string::npos)
        << output();
    EXPECT_NE(output().find("shape parameter (alpha) = 2\n"), std::string::npos);
    ml.estGammaShape = false;
    ml.userGammaShape = 0.5;
    ml.ncat = 4;
}

TEST(SurfCheckParts, DistinctOptimaAndDecimals) {
    // Ten replicates reaching two optima more than toler apart.
    const double scores[10] = {100.0,  100.00000005, 100.0000001, 100.0,       100.00000002,
                               100.25, 100.25,       100.2500001, 100.0000000, 100.00000009};
    std::vector<double> sorted(scores, scores + 10);
    std::sort(sorted.begin(), sorted.end());
    std::string written;
    auto write = [](const char* line, void* data) { *static_cast<std::string*>(data) += line; };
    EXPECT_EQ(writeDistinctOptima(sorted.data(), 10, 1e-7, 1, write, &written), 2u);
    EXPECT_EQ(written, "1\t100.00000000\t7\n1\t100.25000000\t3\n");
    // Scores chained within toler of their neighbours but not of the group's
    // first start a new group.
    const double chained[3] = {1.0, 1.00000008, 1.00000016};
    written.clear();
    EXPECT_EQ(writeDistinctOptima(chained, 3, 1e-7, 2, write, &written), 2u);
    EXPECT_EQ(written, "2\t1.00000000\t2\n2\t1.00000016\t1\n");
    // Decimals: 12 digits (8 in single precision) less the integer digits
    // and one, within 1..5.
    const uint8_t precision = ml.precision;
    ml.precision = 0;
    EXPECT_EQ(setDecimalsForML(12, 5708.9), 5);
    EXPECT_EQ(setDecimalsForML(12, 1.5e9), 1);
    EXPECT_EQ(setDecimalsForML(12, 1.5e6), 4);
    ml.precision = 1;
    EXPECT_EQ(setDecimalsForML(12, 5708.9), 3);
    EXPECT_EQ(setDecimalsForML(12, 15.0), 5);
    ml.precision = precision;
}

// The seed a simulation replicate leaves for the next one makes a generator
// that draws what the replicate's own generator would have drawn next, for
// both generator kinds and at the edges of the KISS words.
TEST(SurfCheckParts, NextSeedContinuesTheSequence) {
    const RNGSettings saved = rngSettings;
    struct Case {
        int32_t kind;
        uint32_t s[4];
        int drawn; // values drawn before the seed is taken
    } cases[] = {
        {kRNGKiss, {12345, 0, 0, 0}, 7},
        {kRNGKiss, {1, 2, 3, 0}, 0}, // no carry
        {kRNGKiss, {4294967295u, 1, 4294967295u, 698769068u}, 3},
        {kRNGMinStd, {99, 0, 0, 0}, 5},
        {kRNGMinStd, {2147483646u, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        rngSettings.kind = c.kind;
        RNGState a = initRNG(c.s[0], c.s[1], c.s[2], c.s[3]);
        for (int k = 0; k < c.drawn; ++k)
            randUniRaw(&a);
        RNGState b = initRNG(surfCheckNextSeed(a));
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(randUniRaw(&a), randUniRaw(&b)) << "kind " << c.kind << " seed " << c.s[0];
    }
    // A congruential word of 0 is no seed: the generator moves one value on.
    rngSettings.kind = kRNGKiss;
    RNGState z = initRNG(1, 2, 3, 4);
    z.x = 0;
    RNGState after = z;
    randUniRaw(&after);
    RNGState b = initRNG(surfCheckNextSeed(z));
    EXPECT_EQ(b.x, after.x);
    EXPECT_EQ(randUniRaw(&b), randUniRaw(&after));
    rngSettings = saved;
}

class SurfCheckTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(lik_test::dataBody("hominoids7.nex"));
        gTree_ = lik_test::caseFile("hominoids7.tre");
    }
    void TearDown() override {
        disposeML(true, true);
        std::remove(file_.c_str());
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    int surfCheck(const std::string& options) { return run(options + ";", doSurfCheckCmd); }
    void loadTrees() { ASSERT_EQ(run("file=" + gTree_ + ";", doGetTreesCmd), 0) << output(); }
    // The replicate lines of the last output: replicate number, -lnL, passes text.
    struct RepLine {
        unsigned r;
        double lnL;
        std::string passes;
    };
    static std::vector<RepLine> replicateLines() {
        std::vector<RepLine> out;
        for (const std::string& l : lines(output())) {
            unsigned r = 0;
            double v = 0;
            char passes[32] = "";
            if (std::sscanf(l.c_str(), "%10u%16lf%31s", &r, &v, passes) == 3) out.push_back({r, v, passes});
        }
        return out;
    }
    std::string gTree_;
    // One file per test: ctest runs the tests of this fixture side by side
    // in one folder, and each removes its file when it ends.
    std::string file_ = std::string("surfcheck_test_optima_") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
};

TEST_F(SurfCheckTest, Errors) {
    loadTrees();
    ASSERT_EQ(lset("nst=1 basefreq=equal rates=equal pinvar=0 clock=yes"), 0) << output();
    EXPECT_EQ(surfCheck("nreps=1"), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{825}) << output();
    ASSERT_EQ(lset("clock=no"), 0) << output();
    for (const char* treeNum : {"0", "2"}) {
        EXPECT_EQ(surfCheck(std::string("nreps=1 treenum=") + treeNum), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{749}) << output();
        EXPECT_NE(output().find("You must specify a tree number between 1 and 1"), std::string::npos)
            << output();
    }
}

TEST_F(SurfCheckTest, ReplicatesSummaryAndFile) {
    loadTrees();
    // Double precision: the summary prints five decimals.
    ASSERT_EQ(lset("userbrlens=no nst=2 tratio=2 basefreq=empirical rates=gamma shape=0.5 pinvar=0 "
                   "precision=double"),
              0)
        << output();
    ASSERT_EQ(surfCheck("nreps=10 seed=7 file=" + file_ + " replace"), 0) << output();
    const std::vector<RepLine> reps = replicateLines();
    ASSERT_EQ(reps.size(), 11u) << output();
    double best = reps[0].lnL;
    for (unsigned r = 0; r < 11; ++r) {
        EXPECT_EQ(reps[r].r, r);
        EXPECT_NE(reps[r].passes, "-");
        best = std::min(best, reps[r].lnL);
    }
    char summary[200];
    std::snprintf(summary, sizeof summary, "  Best=%.5f worst=", best);
    EXPECT_NE(output().find(summary), std::string::npos) << output();
    std::snprintf(summary, sizeof summary, "improvement = %.5f\n", reps[0].lnL - best);
    EXPECT_NE(output().find(summary), std::string::npos) << output();
    EXPECT_NE(output().find("\n Replicate           -ln L    Passes\n"), std::string::npos) << output();
    // The file: the heading and the distinct optima of replicates 1 to 10.
    std::ifstream in(file_);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::vector<std::string> fileLines = lines(ss.str());
    ASSERT_GE(fileLines.size(), 2u);
    EXPECT_EQ(fileLines[0], "tree\tseed\t-lnL\ttimes found");
    int count = 0;
    double previous = 0.0;
    for (size_t i = 1; i < fileLines.size(); ++i) {
        int tree = 0, n = 0;
        double v = 0.0;
        ASSERT_EQ(std::sscanf(fileLines[i].c_str(), "%d\t%lf\t%d", &tree, &v, &n), 3) << fileLines[i];
        EXPECT_EQ(tree, 1);
        EXPECT_GT(v, previous);
        previous = v;
        count += n;
    }
    EXPECT_EQ(count, 10);
}

// Estimated parameters: the passes column shows "-"; with brLens each
// replicate prints its branch table and a -lnL line instead of the table.
TEST_F(SurfCheckTest, PassesColumnAndBranchLengths) {
    loadTrees();
    ASSERT_EQ(lset("userbrlens=no nst=2 tratio=estimate basefreq=empirical rates=equal pinvar=0"), 0)
        << output();
    ASSERT_EQ(surfCheck("nreps=2 seed=3"), 0) << output();
    const std::vector<RepLine> reps = replicateLines();
    ASSERT_EQ(reps.size(), 3u) << output();
    for (const RepLine& r : reps)
        EXPECT_EQ(r.passes, "-");
    ASSERT_EQ(surfCheck("nreps=2 seed=3 brlens"), 0) << output();
    EXPECT_EQ(output().find("Replicate           -ln L"), std::string::npos) << output();
    for (int r = 0; r <= 2; ++r) {
        EXPECT_NE(output().find("\nBranch-lengths for replicate " + std::to_string(r) + ":\n"),
                  std::string::npos);
        EXPECT_NE(output().find("\n-Ln likelihood for replicate " + std::to_string(r) + " = "),
                  std::string::npos);
    }
}

} // namespace
