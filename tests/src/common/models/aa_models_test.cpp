// Amino-acid models: the table of predefined matrices against the option's
// name lists, and the loading of a protein model's exchangeabilities (the
// order conversion from the table's lower triangle to the model's upper
// triangle, the matrix's own frequencies, oneST without a matrix, estimation
// winning over a predefined choice, and a matrix without values refused).
#include "tests/src/common/data/status_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "src/common/models/aa_models.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "zek/cmd/cmd_options.h"

namespace {

using status_test::StatusTest;

constexpr const char* kProtein = "dimensions ntax=4 nchar=10; format datatype=protein; matrix\n"
                                 "alpha ARNDCQEGHI\n"
                                 "beta  ARNDCQEGHL\n"
                                 "gamma ARNECQEGHL\n"
                                 "delta AKNECQEGHL\n"
                                 ";\nend;\n";

// Position of the pair (i, j), i < j, in upper-triangle row order of 20 states.
int upper(int i, int j) {
    return i * (2 * 20 - i - 1) / 2 + (j - i - 1);
}

TEST(AAModelTable, RowsAgreeWithTheOptionNamesAndHoldNormalisedFrequencies) {
    ASSERT_EQ(numPrefinedAAModels(), 7);
    EXPECT_EQ(aaPredefinedMatrix(0), nullptr);
    EXPECT_EQ(aaPredefinedMatrix(8), nullptr);
    std::string names;
    for (int k = 1; k <= 7; ++k) {
        const AAPredefined* row = aaPredefinedMatrix(k);
        ASSERT_NE(row, nullptr);
        SCOPED_TRACE(row->optionName);
        EXPECT_STREQ(row->displayName, aaRmatrixString[k]);
        EXPECT_STREQ(enumValue(aaPredefRmatrixString, k), row->optionName);
        names += std::string("|") + row->optionName;
        if (row->source == nullptr) continue;
        double sum = 0.0;
        for (double f : row->freqs) {
            EXPECT_GT(f, 0.0);
            sum += f;
        }
        EXPECT_NEAR(sum, 1.0, 2e-6); // as printed in the model files
        for (double r : row->rates)
            EXPECT_GE(r, 0.0);
    }
    EXPECT_STREQ(enumValue(aaPredefRmatrixString, 0), "oneST");
    const std::string cmd = aaRmatrixCmdString;
    EXPECT_EQ(cmd.substr(cmd.size() - names.size()), names);
}

class AAModelsTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        if (getActiveMLGroup() == nullptr || countModels() == 0) ASSERT_EQ(initDefaultModelGroup(), 0);
        load(kProtein);
    }
    void TearDown() override {
        setMLRunExists(false);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
};

TEST_F(AAModelsTest, PredefinedMatricesLoadInTheModelsOrderWithTheirFrequencies) {
    struct Case {
        const char* settings;
        int type;
        double first, last, de; // (A,R), (Y,V), (D,E) as printed in the model file
        double freqA;           // A's printed frequency
    };
    for (const Case& c : {Case{"aaRMatrix=JTT", 1, 0.531678, 0.165473, 7.766557, 0.076862},
                          Case{"aaRMatrix=JTTPAML", 2, 58, 16, 767, 0.076748},
                          Case{"aaRMatrix=WAG", 5, 0.551571, 0.314730, 6.174160, 0.0866279},
                          Case{"aaRMatrix=LG", 7, 0.425093, 0.249313, 5.243870, 0.079066}}) {
        SCOPED_TRACE(c.settings);
        ASSERT_EQ(lset(std::string(c.settings) + " aaFreq=intrinsic"), 0) << output();
        const Model* m = getDefaultModel();
        EXPECT_EQ(m->aaRMatrixType, c.type);
        ASSERT_NE(m->rmatrix, nullptr);
        EXPECT_EQ(m->nRateClasses, 190);
        EXPECT_EQ(m->rmatrix[0], c.first);
        EXPECT_EQ(m->rmatrix[189], c.last);
        EXPECT_EQ(m->rmatrix[upper(3, 6)], c.de);
        ASSERT_NE(m->intrinsicFreqs, nullptr);
        double sum = 0.0;
        for (int i = 0; i < 20; ++i)
            sum += m->intrinsicFreqs[i];
        EXPECT_NEAR(sum, 1.0, 1e-15);
        EXPECT_NEAR(m->intrinsicFreqs[0], c.freqA, 2e-6);
    }
}

TEST_F(AAModelsTest, TheDefaultIsJttInTheDcmutForm) {
    const Model* m = getDefaultModel();
    ASSERT_EQ(lset("rates=equal"), 0) << output();
    EXPECT_EQ(m->aaRMatrixType, 1);
    ASSERT_NE(m->rmatrix, nullptr);
    EXPECT_EQ(m->rmatrix[0], aaPredefinedMatrix(1)->rates[0]);
}

TEST_F(AAModelsTest, OneSubstitutionTypeHasNoMatrix) {
    ASSERT_EQ(lset("aaRMatrix=oneST"), 0) << output();
    const Model* m = getDefaultModel();
    EXPECT_EQ(m->aaRMatrixType, 0);
    EXPECT_FALSE(modelNeedsEigenSystem(m));
    EXPECT_EQ(m->rmatrix, nullptr);
}

TEST_F(AAModelsTest, EstimationWinsOverAPredefinedChoice) {
    ASSERT_EQ(lset("aaRMatrix=WAG"), 0) << output();
    ml.estRmatrixAA = true; // as a previous estimate request leaves it
    Model* m = getDefaultModel();
    ASSERT_EQ(setAARateMatrix(m), 0);
    // Every pair becomes a free rate of its own, starting at 1 (the first
    // marks the matrix as estimated).
    EXPECT_EQ(m->rmatrix[0], -1.0);
    for (int k = 1; k < kNumAAExchangeabilities; ++k)
        EXPECT_EQ(m->rmatrix[k], 1.0) << k;
    if (m->rclass != nullptr)
        for (int k = 0; k < kNumAAExchangeabilities; ++k)
            EXPECT_EQ(m->rclass[k], k) << k;
    ml.estRmatrixAA = false;
}

TEST_F(AAModelsTest, AMatrixWithoutValuesIsRefused) {
    EXPECT_EQ(lset("aaRMatrix=WAGstar"), 1);
    EXPECT_NE(output().find("The values of the WAG* amino-acid matrix are not available"), std::string::npos)
        << output();
    EXPECT_FALSE(getDefaultModel()->settingsApplied);
    ASSERT_EQ(lset("aaRMatrix=WAG"), 0) << output();
    EXPECT_TRUE(getDefaultModel()->settingsApplied);
}

} // namespace
