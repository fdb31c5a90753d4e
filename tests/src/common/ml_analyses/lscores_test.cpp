// LScores: a stop during the third of five trees, the estimates in the
// window and the score file (placeholders for infinite and tiny shapes, the
// v1 and v2 rate fields), and the score file's name from one command to the
// next.
#include "tests/src/common/data/status_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "src/common/exchange/score_file.h"
#include "src/common/models/rate_variation.h"
#include "src/common/trees/score_file_settings.h"
#include "src/common/likelihood/ml_eval.h"
#include "src/common/likelihood/param_opt.h"
#include "src/common/ml_analyses/lscores.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree_commands.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/likelihood/model_group.h"
#include "zek/io/aux_output.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

constexpr const char* kDna = "dimensions ntax=4 nchar=12; format datatype=dna; matrix\n"
                             "alpha ACGTACGTACGT\n"
                             "beta  ACGTACGTACTT\n"
                             "gamma ACGAACGTACTT\n"
                             "delta ACGAACGTCCTA\n"
                             ";\nend;\n";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LScoresTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        if (getActiveMLGroup() == nullptr || countModels() == 0) ASSERT_EQ(initDefaultModelGroup(), 0);
        char dir[] = "/tmp/lscoresXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        savedOpt_ = lscOpt;
    }
    void TearDown() override {
        setLScoresTreeScorer(nullptr);
        setAbortedStatus(0);
        lscOpt = savedOpt_;
        setMLRunExists(false);
        std::system(("rm -rf " + dir_).c_str());
        StatusTest::TearDown();
    }
    // Five trees of the four taxa with branch lengths in the tree buffer.
    void fiveTrees() {
        const std::string path = dir_ + "/five.tre";
        std::ofstream out(path);
        out << "#NEXUS\nbegin trees;\n";
        const char* shapes[] = {"(alpha:0.1,beta:0.2,(gamma:0.1,delta:0.3):0.05)",
                                "(alpha:0.1,gamma:0.2,(beta:0.1,delta:0.3):0.05)",
                                "(alpha:0.1,delta:0.2,(beta:0.1,gamma:0.3):0.05)",
                                "(alpha:0.2,beta:0.2,(gamma:0.2,delta:0.2):0.2)",
                                "(alpha:0.3,gamma:0.1,(beta:0.3,delta:0.1):0.1)"};
        for (int i = 0; i < 5; ++i)
            out << "tree t" << i + 1 << " = [&U] " << shapes[i] << ";\n";
        out << "end;\n";
        out.close();
        ASSERT_EQ(run("file=" + path + " storebrlens=yes;", doGetTreesCmd), 0) << output();
        ASSERT_EQ(run("userbrlens=yes nst=1 basefreq=equal rates=equal pinvar=0;", doLsetCmd), 0) << output();
    }
    std::string dir_;
    LScoresOptions savedOpt_{};
};

int gCalls = 0;
LScoresTreeScorer gEngine = nullptr;
// Scores with the engine and asks to stop while the third tree is scored.
double stopAtThird(Tree* tree, ModelGroup* group) {
    const double score = gEngine(tree, group);
    if (++gCalls == 3) setAbortedStatus(-1);
    return score;
}

// A stop during the third of five trees shows the two trees scored and the
// cancel line and gives 2; with sortTrees no table is shown.
TEST_F(LScoresTest, StopDuringTheThirdOfFiveTrees) {
    load(kDna);
    fiveTrees();
    ASSERT_EQ(run(";", doLScoresCmd), 0) << output();
    EXPECT_NE(output().find("Tree             1           2           3           4           5\n"),
              std::string::npos)
        << output();

    gEngine = setLScoresTreeScorer(stopAtThird);
    for (const bool sorted : {false, true}) {
        gCalls = 0;
        EXPECT_EQ(run(sorted ? "/ sortTrees;" : ";", doLScoresCmd), 2);
        setAbortedStatus(0);
        const std::string out = output();
        EXPECT_EQ(out.find("Tree             1           2           3"), std::string::npos) << out;
        EXPECT_EQ(out.find("Tree             1           2\n") != std::string::npos, !sorted) << out;
        EXPECT_EQ(out.find("\nTree  ") != std::string::npos, !sorted) << out;
        EXPECT_EQ(out.find("Calculation of likelihood scores canceled by user.\n") != std::string::npos,
                  !sorted)
            << out;
    }
}

// Output suppressed and no file named is refused before anything is scored;
// a file named for one command is not written by the next.
TEST_F(LScoresTest, ScoreFileOptions) {
    load(kDna);
    fiveTrees();
    gEngine = setLScoresTreeScorer(stopAtThird);
    gCalls = -100;
    EXPECT_EQ(run("/ displayOut=no;", doLScoresCmd), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{920});
    EXPECT_EQ(gCalls, -100);
    setLScoresTreeScorer(nullptr);

    const std::string path = dir_ + "/s.txt";
    const std::string before = sfopt.name;
    ASSERT_EQ(run("1 3 / scoreFile=" + path + " displayOut=no;", doLScoresCmd), 0) << output();
    const std::string text = readFile(path);
    EXPECT_EQ(text.substr(0, 10), "Tree\t-lnL\n") << text;
    EXPECT_EQ(text.find("\n2\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\n1\t"), std::string::npos) << text;
    EXPECT_NE(text.find("\n3\t"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    std::remove(path.c_str());
    ASSERT_EQ(run("1;", doLScoresCmd), 0) << output();
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    EXPECT_EQ(std::string(sfopt.name), before); // a name given with a command does not carry over
}

// A tree the scoring gives no score for ends the command with an error that
// names the tree, whatever the scorer returned (no score, not a number, an
// infinite or a negative value), with one error each.
double gFailWith = 0.0;
double failingScorer(Tree*, ModelGroup*) {
    return gFailWith;
}
TEST_F(LScoresTest, AFailureSaysWhy) {
    load(kDna);
    fiveTrees();
    struct Case {
        double score;
        const char* text;
    } cases[] = {
        {kLScoreNotScored, "The likelihood of tree 2 could not be computed: the calculation ended"},
        {std::nan(""), "The likelihood of tree 2 could not be computed: the score is not a finite"},
        {HUGE_VAL, "could not be computed: the calculation ended without a score"},
        {-3.0, "could not be computed: the score is out of range"},
    };
    setLScoresTreeScorer(failingScorer);
    for (const Case& c : cases) {
        gFailWith = c.score;
        gLines.clear();
        EXPECT_EQ(run("2;", doLScoresCmd), 1);
        const std::string out = output();
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        size_t errors = 0;
        for (size_t at = out.find("Error"); at != std::string::npos; at = out.find("Error", at + 1))
            ++errors;
        EXPECT_EQ(errors, 1u) << out;
    }
    setLScoresTreeScorer(nullptr);
}

// A minimiser of the parameter estimation that fails says which one failed
// and why, once, and LScores fails with that error alone: Brent's method (one
// parameter), Praxis and L-BFGS-B (several), failing at their first
// evaluation and later on (after the coarse pass, in the main pass).
// L-BFGS-B works on branch lengths that are optimised.
TEST_F(LScoresTest, AFailedMinimiserSaysWhich) {
    load(kDna);
    fiveTrees();
    struct Case {
        const char* settings;
        uint32_t failFrom;
        const char* text;
    } cases[] = {
        {"nst=2 tratio=estimate rates=equal", 1, "Optimization of model parameters by Brent's method failed"},
        {"nst=2 tratio=estimate rates=gamma shape=estimate", 1,
         "Optimization of model parameters by Praxis failed"},
        {"nst=2 tratio=estimate rates=gamma shape=estimate", 40, "by Praxis failed"},
        {"nst=2 tratio=estimate rates=gamma shape=estimate optimizer=LBFGS userbrlens=no", 1,
         "Optimization of model parameters by L-BFGS-B failed"},
        {"nst=2 tratio=estimate rates=gamma shape=estimate optimizer=LBFGS userbrlens=no", 6,
         "by L-BFGS-B failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.settings) + " from " + std::to_string(c.failFrom));
        ASSERT_EQ(run(std::string(c.settings) + ";", doLsetCmd), 0) << output();
        gLines.clear();
        failParamObjectiveFrom(c.failFrom);
        EXPECT_NE(run("1;", doLScoresCmd), 0);
        failParamObjectiveFrom(0);
        const std::string out = output();
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
        EXPECT_NE(out.find("the model could not be set up"), std::string::npos) << out;
        size_t errors = 0;
        for (size_t at = out.find("Error"); at != std::string::npos; at = out.find("Error", at + 1))
            ++errors;
        EXPECT_EQ(errors, 1u) << out;
        // The same command scores once the objective works again.
        gLines.clear();
        EXPECT_EQ(run("1;", doLScoresCmd), 0) << output();
    }
    ASSERT_EQ(run("optimizer=Praxis;", doLsetCmd), 0) << output();
}

// LSet refuses values outside an option's range with an error and keeps the
// value it had; the values at the edges of the ranges are taken.
TEST_F(LScoresTest, LSetRangeChecks) {
    load(kDna);
    const struct {
        const char* bad;
        const char* text;
    } refused[] = {
        {"maxPass=-1;", "The value of 'maxPass' must not be negative (-1 was given)."},
        {"spToler=-1e-7;", "The value of 'spToler' must be greater than 0"},
        {"dpToler=0;", "The value of 'dpToler' must be greater than 0"},
        {"scoreDigits=-2;", "The value of 'scoreDigits' must not be negative"},
        {"nthreads=-3;", "The value of 'nthreads' must not be negative"},
        {"clRescale=-1;", "The value of 'clRescale' must not be negative"},
        {"maxBrlen=0;", "The value of 'maxBrlen' must be greater than 0"},
        {"praxisTol=-1;", "The value of 'praxisTol' must be greater than 0"},
        {"gRateScale=0;", "The branch-length scaler ('gRateScale') must be greater than 0."},
        {"basefreq=(0 0 0);", "At least two states must have frequencies above 0."},
        {"basefreq=(0 1 0 0);", "Base frequency \"1\" is not valid."},
        {"useBeagle=GPU;", "No accelerated likelihood library (GPU or CPU) is available in this version."},
        {"useBeagle=CPU;", "No accelerated likelihood library (GPU or CPU) is available in this version."},
        {"useBeagle=0;", "No accelerated likelihood library is available in this version: resource 0"},
    };
    const MLSettings before = ml;
    for (const auto& c : refused) {
        SCOPED_TRACE(c.bad);
        EXPECT_EQ(run(c.bad, doLsetCmd), 1);
        EXPECT_NE(output().find(c.text), std::string::npos) << output();
    }
    EXPECT_EQ(ml.maxPass, before.maxPass);
    EXPECT_EQ(ml.spToler, before.spToler);
    EXPECT_EQ(ml.dpToler, before.dpToler);
    EXPECT_EQ(ml.scoreDigits, before.scoreDigits);
    EXPECT_EQ(ml.nthreads, before.nthreads);
    EXPECT_EQ(ml.clRescale, before.clRescale);
    EXPECT_EQ(ml.baseFreqMode, before.baseFreqMode);
    EXPECT_EQ(ml.useBeagle, kBeagleNo);
    for (const char* good : {"maxPass=0 scoreDigits=auto nthreads=auto clRescale=0 useBeagle=no;",
                             "spToler=1e-30 dpToler=1e-30 basefreq=(0.1 0 0.3);"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(run(good, doLsetCmd), 0) << output();
    }
    EXPECT_EQ(ml.maxPass, 0);
    EXPECT_EQ(ml.nthreads, 0);
    ml = before;
}

// The first set-up gives the name its default; later ones copy the name.
TEST(ScoreFileName, DefaultOnFirstUseAndCloseWithNothingOpen) {
    char save[kScoreFileNameSize];
    std::strcpy(sfopt.name, "");
    ASSERT_EQ(initScoreFilename(save), 0);
    EXPECT_STREQ(getDefaultScoreFilename(), "treescores.txt");
    // Another test may have set the name up already; the copy is the name.
    EXPECT_STREQ(save, sfopt.name);
    std::strcpy(sfopt.name, "x.txt");
    ASSERT_EQ(initScoreFilename(save), 0);
    EXPECT_STREQ(save, "x.txt");
    EXPECT_EQ(closeScoreFile(), 0);
}

// Estimates of two trees: shape 500 (infinite) and 0.00005 (below the
// smallest computed), GTR exchangeabilities; their window form, table
// cells and score-file fields, in v1 and v2.
TEST_F(LScoresTest, EstimatesInWindowTableAndFile) {
    load(kDna);
    ASSERT_EQ(run("nst=6 rmatrix=estimate basefreq=equal rates=gamma shape=estimate pinvar=0;", doLsetCmd), 0)
        << output();
    Model* def = getDefaultModel();
    ASSERT_EQ(applyCurrentSettingsToModel(def, data(), data()->dataType), 0);
    ASSERT_EQ(setActiveModels(nullptr, data()), 0);
    setMLRunExists(true);
    ASSERT_EQ(def->shape, -1.0);
    ASSERT_EQ(def->rmatrix[0], -1.0);

    LScoresData lscd{};
    ASSERT_EQ(allocLscParam(&lscd, 1, 2), 0);
    ASSERT_NE(lscd.shapeEst, nullptr);
    ASSERT_NE(lscd.rmatrixEst, nullptr);
    EXPECT_EQ(lscd.tratioEst, nullptr);
    EXPECT_EQ(lscd.pinvEst, nullptr);
    lscd.shapeEst[0][0] = 500.0;
    lscd.shapeEst[0][1] = 0.00005;
    for (uint32_t k = 0; k < 6; ++k)
        lscd.rmatrixEst[0][k][0] = lscd.rmatrixEst[0][k][1] = 1.0 + k;
    double scores[2] = {100.5, 101.25};
    int32_t numbers[2] = {4, 7};
    lscd.scores = scores;
    lscd.treeNumbers = numbers;
    lscd.nTrees = 2;

    gLines.clear();
    outputParamEstimates(&lscd, true, false, 0);
    outputParamEstimates(&lscd, true, false, 1);
    std::string out = output();
    EXPECT_NE(out.find("gamma shape= infinity\n"), std::string::npos) << out;
    EXPECT_NE(out.find("gamma shape< 0.000100\n"), std::string::npos) << out;
    EXPECT_NE(out.find("R-matrix:\n  AC=1\n  AG=2\n"), std::string::npos) << out;

    // A tree of zero likelihood leaves the models as they are; a scored
    // tree's estimates go back into them.
    MLRateInfo info{};
    info.shape = 0.7;
    MLRateInfo* const kept = def->rateInfo;
    def->rateInfo = &info;
    double zeroLike[2] = {1e37, 101.25};
    lscd.scores = zeroLike;
    outputParamEstimates(&lscd, false, false, 0);
    EXPECT_EQ(info.shape, 0.7);
    outputParamEstimates(&lscd, false, false, 1);
    EXPECT_EQ(info.shape, 0.00005);
    def->rateInfo = kept;
    lscd.scores = scores;

    gLines.clear();
    ASSERT_EQ(showTreeScores(&lscd, data(), 2, 101.25), 0);
    out = output();
    EXPECT_NE(out.find("Rate matrix R:\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Shape     infinity"), std::string::npos) << out;
    EXPECT_NE(out.find("  GT   "), std::string::npos) << out;

    for (const int format : {0, 1}) {
        lscOpt.scFileFormat = format;
        const std::string path = dir_ + "/f" + std::to_string(format);
        AuxOut* w = openAuxOutStream(path.c_str(), kReplaceYes, false);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(scoreFileHeadings(&lscd), 0);
        EXPECT_EQ(writeTreeScoreLine(&lscd, 0), 0);
        EXPECT_EQ(writeTreeScoreLine(&lscd, 1), 0);
        setActiveAuxOut(nullptr);
        ASSERT_EQ(closeAuxOutStream(w), 0);
        const std::string text = readFile(path);
        if (format == 0)
            EXPECT_EQ(
                text,
                "Tree\t-lnL\trAC\trAG\trAT\trCG\trCT\tshape\n"
                "4\t100.50000000\t1.00000000\t2.00000000\t3.00000000\t4.00000000\t5.00000000\tinfinity\n"
                "7\t101.25000000\t1.00000000\t2.00000000\t3.00000000\t4.00000000\t5.00000000\t0.000050\n");
        else
            EXPECT_EQ(text, "Tree\t-lnL\trAC\trAG\trAT\trCG\trCT\trGT\tshape\n"
                            "4\t100.50000000\t1.00000000\t2.00000000\t3.00000000\t4.00000000\t5.00000000\t6."
                            "00000000\tinfinity\n"
                            "7\t101.25000000\t1.00000000\t2.00000000\t3.00000000\t4.00000000\t5.00000000\t6."
                            "00000000\t0.000050\n");
    }
    lscd.scores = nullptr;
    lscd.treeNumbers = nullptr;
    freeLscParam(&lscd);
}

} // namespace
