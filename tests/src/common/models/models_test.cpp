// Likelihood settings and models: the substitution-type code against its
// count everywhere it appears, the free-parameter counts of the model
// families, the class maps of user rates, the frequencies the engine gets,
// the apply functions of LSet, the settings display and the active models
// of a model partition.
#include "tests/src/common/data/status_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/models/ml_options.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/ml_analyses/ml_settings_display.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

constexpr const char* kDna = "dimensions ntax=4 nchar=12; format datatype=dna; matrix\n"
                             "alpha ACGTACGTACGT\n"
                             "beta  ACGTACGTACTT\n"
                             "gamma ACGAACGTACTT\n"
                             "delta ACGAACGTCCTA\n"
                             ";\nend;\n";
constexpr const char* kProtein = "dimensions ntax=4 nchar=10; format datatype=protein; matrix\n"
                                 "alpha ARNDCQEGHI\n"
                                 "beta  ARNDCQEGHL\n"
                                 "gamma ARNECQEGHL\n"
                                 "delta AKNECQEGHL\n"
                                 ";\nend;\n";

std::string captured;
int captureOut(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    captured += buffer;
    return 0;
}

class ModelsTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        if (getActiveMLGroup() == nullptr || countModels() == 0) ASSERT_EQ(initDefaultModelGroup(), 0);
    }
    void TearDown() override {
        setMLRunExists(false);
        StatusTest::TearDown();
    }
    // Runs "lset <text>" and returns its result.
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    // The default model's display.
    static std::string display(const Model* m) {
        captured.clear();
        showModel(m, nullptr, false, false, false, captureOut);
        return captured;
    }
};

// The substitution-type code is stored; the count appears only in the
// option's value names and the display, and every reader agrees on which
// code is which count.
TEST_F(ModelsTest, SubstitutionTypeCodeAndCountAgreeEverywhere) {
    load(kDna);
    struct Case {
        int count;
        int32_t code;
        int params; // equal frequencies, user rates of one value
        bool oneST, eigen;
    };
    for (const Case& c :
         {Case{1, kNst1, 0, true, false}, Case{2, kNst2, 1, false, false}, Case{6, kNst6, 0, false, true}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(nstTypeCount(c.code), c.count);
        EXPECT_EQ(nstCodeForCount(c.count), c.code);
        EXPECT_EQ(std::string(optionEnumString(kListLikelihoodSettings, &ml.NST, c.code)),
                  std::to_string(c.count));
        ASSERT_EQ(lset("nst=" + std::to_string(c.count) + " basefreq=equal tratio=2 rmatrix=(1 1 1 1 1 1)"),
                  0)
            << output();
        EXPECT_EQ(ml.NST, c.code);
        const Model* m = getDefaultModel();
        EXPECT_EQ(m->nst, c.code);
        EXPECT_EQ(modelHasOneST(m), c.oneST);
        EXPECT_EQ(modelNeedsEigenSystem(m), c.eigen);
        EXPECT_EQ(countModelParams(m), c.params);
        EXPECT_NE(display(m).find("Substitution types = " + std::to_string(c.count)), std::string::npos)
            << captured;
    }
    EXPECT_EQ(nstCodeForCount(3), -1);
    EXPECT_EQ(nstTypeCount(5), 0);
}

// Free parameters of each family as textbooks count them: the frequencies
// count n-1 when estimated or empirical, the rate matrix its classes less
// one, gamma and invariable sites one each.
TEST_F(ModelsTest, ParameterCountsOfModelFamilies) {
    struct Case {
        const char* name;
        const char* data;
        const char* settings;
        int params;
    };
    const std::vector<Case> cases = {
        {"JC", kDna, "nst=1 basefreq=equal", 0},
        {"F81 user frequencies", kDna, "nst=1 basefreq=(0.1 0.2 0.3)", 0},
        {"F81", kDna, "nst=1 basefreq=estimate", 3},
        {"K80", kDna, "nst=2 basefreq=equal tratio=estimate", 1},
        {"K80 fixed ratio", kDna, "nst=2 basefreq=equal tratio=3", 1},
        {"HKY", kDna, "nst=2 basefreq=estimate tratio=estimate", 4},
        {"HKY empirical", kDna, "nst=2 basefreq=empirical", 4},
        {"SYM", kDna, "nst=6 basefreq=equal rmatrix=estimate", 5},
        {"GTR", kDna, "nst=6 basefreq=estimate rmatrix=estimate", 8},
        {"TN93 classes", kDna, "nst=6 basefreq=estimate rmatrix=estimate rclass=(a b a a c a)", 5},
        {"two user rate classes", kDna, "nst=6 basefreq=equal rmatrix=(1 1 2 2 1 1)", 1},
        {"JC+G", kDna, "nst=1 basefreq=equal rates=gamma shape=estimate", 1},
        {"JC+I", kDna, "nst=1 basefreq=equal pinvar=estimate", 1},
        {"JC+I fixed", kDna, "nst=1 basefreq=equal pinvar=0.3", 1},
        {"GTR+I+G", kDna, "nst=6 basefreq=est rmatrix=est rates=gamma shape=est pinvar=est", 10},
        {"WAG", kProtein, "aaRMatrix=WAG aaFreq=equal", 189},
        {"WAG+F", kProtein, "aaRMatrix=WAG aaFreq=empirical", 208},
        {"Poisson", kProtein, "aaRMatrix=oneST aaFreq=equal", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factorySettings(1);
        load(c.data);
        ASSERT_EQ(lset(c.settings), 0) << output();
        EXPECT_EQ(countModelParams(getDefaultModel()), c.params);
    }
}

// Classes of user rates: equal non-zero rates share a class, a rate of 0
// opens none.
TEST_F(ModelsTest, UserRatesFormClasses) {
    load(kDna);
    ASSERT_EQ(lset("nst=6 rmatrix=(1 1 2 2 1 1)"), 0) << output();
    const Model* m = getDefaultModel();
    EXPECT_EQ(m->nRateClasses, 2);
    EXPECT_EQ(std::vector<int32_t>(m->classMap, m->classMap + 6), (std::vector<int32_t>{0, 0, 1, 1, 0, 0}));
    ASSERT_EQ(lset("rmatrix=(1 0 1 1 0 1)"), 0) << output();
    EXPECT_EQ(getDefaultModel()->nRateClasses, 1);
    ASSERT_EQ(lset("rmatrix=estimate rclass=(a 0 b b 0 a)"), 0) << output();
    m = getDefaultModel();
    EXPECT_EQ(m->nRateClasses, 2);
    EXPECT_TRUE(m->zeroRateClass);
    EXPECT_TRUE(m->restrictedRates);
    EXPECT_EQ(std::vector<int32_t>(m->classMap, m->classMap + 6), (std::vector<int32_t>{0, -1, 1, 1, -1, 0}));
}

// Frequencies: equal user values are the equal setting; what the engine gets
// is at least 1e-5 for every state before the raised values are scaled,
// with the others, to sum to 1.
TEST_F(ModelsTest, FrequenciesAsStoredAndAsTheEngineGetsThem) {
    load(kDna);
    ASSERT_EQ(lset("basefreq=(0.25 0.25 0.25 0.25)"), 0) << output();
    EXPECT_EQ(getDefaultModel()->freqs[0], kFreqsEqual);
    ASSERT_EQ(lset("basefreq=(0 0.5 0.25)"), 0) << output();
    Model* m = getDefaultModel();
    EXPECT_EQ(m->freqs[0], 0.0);
    double pi[4];
    setPiVectorForModel(m, pi);
    const double sum = 1e-5 + 0.5 + 0.25 + 0.25;
    EXPECT_DOUBLE_EQ(pi[0], 1e-5 / sum);
    EXPECT_DOUBLE_EQ(pi[1], 0.5 / sum);
    EXPECT_DOUBLE_EQ(pi[3], 0.25 / sum);
    EXPECT_NEAR(pi[0] + pi[1] + pi[2] + pi[3], 1.0, 1e-15);
    // Frequencies that need no raising are taken as they are.
    ASSERT_EQ(lset("basefreq=(0.1 0.2 0.3)"), 0) << output();
    setPiVectorForModel(getDefaultModel(), pi);
    EXPECT_DOUBLE_EQ(pi[0], 0.1);
    EXPECT_DOUBLE_EQ(pi[2], 0.3);
    ASSERT_EQ(lset("basefreq=(0.25 0.25 0.25 0.2505)"), 0) << output();
    EXPECT_NEAR(ml.baseFreq[0] + ml.baseFreq[1] + ml.baseFreq[2] + ml.baseFreq[3], 1.0, 1e-15);
}

// A refused value fails the whole command: every field keeps its value.
TEST_F(ModelsTest, RefusedSettingsChangeNothing) {
    load(kDna);
    ASSERT_EQ(lset("rates=gamma ncat=8"), 0) << output();
    struct Case {
        const char* settings;
        int error;
    };
    for (const Case& c :
         {Case{"rates=equal ncat=1", 826}, Case{"rates=equal tratio=0", 832},
          Case{"rates=equal shape=500.1", 806}, Case{"rates=equal pinvar=1", 818},
          Case{"rates=equal basefreq=(0.3 0.3 0.3 0.3)", 834}, Case{"rates=equal rmatrix=(1 2 1 1 2 0)", 847},
          Case{"rates=equal rclass=(a b a a g a)", 842}, Case{"rates=equal initBrLen=0", 849}}) {
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(lset(c.settings), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{c.error}) << output();
        EXPECT_EQ(ml.ncat, 8);
        EXPECT_EQ(ml.rates, kRatesGamma);
        EXPECT_EQ(ml.userTratio, 2.0);
        EXPECT_EQ(ml.cGT, 5);
        EXPECT_EQ(ml.baseFreqMode, kFreqEmpirical);
    }
    ASSERT_EQ(lset("shape=500 pinvar=0"), 0) << output();
    EXPECT_EQ(ml.userGammaShape, 500.0);
}

// estAllParams marks every parameter estimated except equal and empirical
// frequencies; fixAllParams before any estimate keeps them estimated (the
// previous values are "none").
TEST_F(ModelsTest, EstimateAllThenFixAll) {
    load(kDna);
    ASSERT_EQ(
        lset("nst=6 rmatrix=(1 2 1 1 2 1) basefreq=equal rates=gamma shape=0.5 pinvar=0.2 estAllParams"), 0)
        << output();
    const Model* m = getDefaultModel();
    EXPECT_EQ(m->rmatrix[0], -1.0);
    EXPECT_EQ(m->nRateClasses, 6);
    EXPECT_EQ(m->freqs[0], kFreqsEqual);
    EXPECT_EQ(m->shape, -1.0);
    EXPECT_EQ(m->pinv, -1.0);
    EXPECT_TRUE(ml.estRmatrixDna && ml.estGammaShape && ml.estPInvar);
    EXPECT_EQ(ml.baseFreqMode, kFreqEqual);
    ASSERT_EQ(lset("fixAllParams"), 0) << output();
    m = getDefaultModel();
    EXPECT_EQ(m->shape, -1.0);
    EXPECT_EQ(m->pinv, -1.0);
    EXPECT_EQ(m->rmatrix[0], -1.0);
    // The settings keep "estimate" and the user values they had.
    EXPECT_TRUE(ml.estRmatrixDna && ml.estGammaShape && ml.estPInvar);
    EXPECT_EQ(ml.userPInvar, 0.2);
    EXPECT_EQ(ml.userGammaShape, 0.5);
    EXPECT_EQ(ml.rAG, 2.0);
    EXPECT_EQ(lset("estAllParams fixAllParams"), 1);
    EXPECT_NE(output().find("'estAllParams' and 'fixAllParams' may not be specified simultaneously."),
              std::string::npos)
        << output();
}

// shape has no apply function of its own: its stored companion's catches the
// change, and an unchanged value leaves the prepared data alone.
TEST_F(ModelsTest, ShapeInvalidatesPreparedData) {
    load(kDna);
    ml.prepValid = true;
    ASSERT_EQ(lset("shape=0.7"), 0) << output();
    EXPECT_FALSE(ml.prepValid);
    ml.prepValid = true;
    ASSERT_EQ(lset("shape=0.7"), 0) << output();
    EXPECT_TRUE(ml.prepValid);
}

TEST_F(ModelsTest, SettingsDisplay) {
    load(kDna);
    ASSERT_EQ(lset("maxPass=0"), 0) << output();
    captured.clear();
    showMLSettings(false, captureOut);
    EXPECT_NE(captured.find("Branch-length optimization = \bnone (approximate branch lengths only)\n"),
              std::string::npos)
        << captured;
    captured.clear();
    showMLSettings(true, captureOut);
    EXPECT_EQ(captured.rfind("Likelihood settings:\nCurrent model:\n", 0), 0u) << captured;
    EXPECT_EQ(captured.find("Branch-length"), std::string::npos) << captured;
}

// Active models of a model partition: a subset naming no model, and two
// subsets naming one model (which would link the chain into a loop), both
// fail and leave the default model alone in the chain.
TEST_F(ModelsTest, ActiveModelsOfAPartition) {
    load(kDna);
    ASSERT_EQ(lset("model=gtr nst=6"), 0) << output();
    ASSERT_EQ(lset("model=hky nst=2"), 0) << output();
    setMLRunExists(true);
    auto partition = [](const char* name, std::vector<const char*> subsets) {
        NexObj* obj = createNexPartition(name, kNexModelPartition, uint32_t(subsets.size()));
        SetPtn* ptn = getNexPtn(obj);
        for (uint32_t k = 0; k < subsets.size(); ++k)
            ptn->subsetNames[k] = cloneString(subsets[k]);
        for (uint32_t c = 0; c < 12; ++c)
            addItemToPtnList(getListForSetPtn(ptn), c * uint32_t(subsets.size()) / 12, c);
        installModelPartition(obj, false);
        return obj;
    };
    NexObj* good = partition("good", {"GTR", "hky"});
    ASSERT_EQ(setActiveModels(good, data()), 0) << output();
    EXPECT_EQ(numActiveModels(), 2u);
    EXPECT_EQ(firstActiveModel(), findMatchingModel("gtr", false));
    EXPECT_EQ(nextActiveModel(firstActiveModel()), findMatchingModel("hky", false));
    EXPECT_EQ(nextActiveModel(nextActiveModel(firstActiveModel())), nullptr);

    for (NexObj* bad : {partition("missing", {"gtr", "b"}), partition("twice", {"gtr", "GTR"})}) {
        SCOPED_TRACE(bad->name);
        gLines.clear();
        EXPECT_EQ(setActiveModels(bad, data()), 1);
        EXPECT_EQ(output().rfind("\nError: Model \"", 0), 0u) << output();
        EXPECT_EQ(numActiveModels(), 1u);
        EXPECT_EQ(firstActiveModel(), getDefaultModel());
        EXPECT_EQ(nextActiveModel(firstActiveModel()), nullptr);
        EXPECT_EQ(findMatchingModel("gtr", false)->nextActive, nullptr);
    }
    EXPECT_NE(output().find("\"gtr\" is named by more than one subset"), std::string::npos) << output();
}

} // namespace
