// Maximum-likelihood distances: the pair patterns of two taxa, the
// distances under JC against the closed-form JC distance (equal rates and
// continuously gamma-distributed rates), identical taxa at 0 without a
// search, a pair without comparable sites counted as such, a taxon with
// only ambiguous cells refused, and the moment-generating function.
#include "tests/src/common/data/status_fixture.h"

#include <cctype>
#include <cmath>
#include <string>

#include "src/common/data/data_prep.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/likelihood/ml_init.h"
#include "src/common/likelihood/ml_pair_distance.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/models/model_list.h"
#include "src/common/likelihood/model_group.h"
#include "src/common/data/engine_calls.h"

namespace {

using status_test::StatusTest;

// a and d identical; b one difference from a; c five (four from b); e all
// missing; f differs from a at every site (beyond any finite distance).
constexpr const char* kDna = "dimensions ntax=6 nchar=20; format datatype=dna missing=?; matrix\n"
                             "a ACGTACGTACGTACGTACGT\n"
                             "b ACGTACGTACGTACGTACGA\n"
                             "c ACGTTCGTACGAACGAACTA\n"
                             "d ACGTACGTACGTACGTACGT\n"
                             "e ????????????????????\n"
                             "f CATGCATGCATGCATGCATG\n"
                             ";\nend;\n";

class MLDistances : public StatusTest {
  protected:
    void TearDown() override {
        disposeML(true, true);
        StatusTest::TearDown();
    }
    int lset(const std::string& text) { return run(text + ";", doLsetCmd); }
    // The ML distances of the active data into a matrix of their own.
    int compute(DMatrix** slot) {
        DataInfo* data = activeDataInfo();
        DMatrix* dm = checkDMatrixAlloc(slot, data->nActive);
        if (dm == nullptr) return 1;
        return calcMLDistances(data, false, dm);
    }
};

// The text with every run of white space (the message wrapping) one blank.
std::string flat(const std::string& text) {
    std::string out;
    for (char ch : text)
        if (!std::isspace(static_cast<unsigned char>(ch)))
            out += ch;
        else if (!out.empty() && out.back() != ' ')
            out += ' ';
    return out;
}

double jc(double p, double shape) {
    const double x = 1.0 - 4.0 / 3.0 * p;
    return shape > 0.0 ? 0.75 * shape * (std::pow(x, -1.0 / shape) - 1.0) : -0.75 * std::log(x);
}

TEST_F(MLDistances, JukesCantorAsItsClosedForm) {
    load(kDna);
    for (double shape : {0.0, 0.5}) {
        SCOPED_TRACE(shape);
        ASSERT_EQ(lset(shape > 0.0 ? "nst=1 basefreq=equal rates=gamma ncat=4 shape=0.5 pinvar=0"
                                   : "nst=1 basefreq=equal rates=equal pinvar=0"),
                  0)
            << output();
        DMatrix* dm = nullptr;
        ASSERT_EQ(compute(&dm), 0) << output();
        EXPECT_NEAR(dm->matrix[1][0], jc(1.0 / 20, shape), 1e-8);
        EXPECT_NEAR(dm->matrix[2][0], jc(5.0 / 20, shape), 1e-8);
        EXPECT_NEAR(dm->matrix[2][1], jc(4.0 / 20, shape), 1e-8);
        // Identical taxa: exactly 0, without a search.
        EXPECT_EQ(dm->matrix[3][0], 0.0);
        // No comparable site: -0, counted, named as the first such pair.
        EXPECT_EQ(dm->matrix[4][0], 0.0);
        EXPECT_TRUE(std::signbit(dm->matrix[4][0]));
        EXPECT_EQ(dm->nNoData, 5);
        EXPECT_EQ(dm->firstNoDataI, 4);
        EXPECT_EQ(dm->firstNoDataJ, 0);
        // A pair whose likelihood keeps rising with the length: undefined.
        EXPECT_EQ(dm->matrix[5][0], -1.0);
        EXPECT_GE(dm->nUndefined, 1);
        EXPECT_NEAR(dm->maxDist, jc(5.0 / 20, shape), 1e-8);
        // The model's exponential is back.
        EXPECT_EQ(getModel0()->expFxn, nullptr);
        destroyDMatrix(dm);
    }
}

TEST_F(MLDistances, PairPatternsSumTheWeightsOfEqualCodePairs) {
    load(kDna);
    ASSERT_EQ(lset("nst=1 basefreq=equal rates=equal pinvar=0"), 0) << output();
    ASSERT_EQ(initializeML(false, true, false, true, nullptr), 0) << output();
    MLDistPair pair;
    initForMLDistPair(0, 1, getActiveMLGroup(), &pair);
    // a/b: the code pairs (A,A), (C,C), (G,G), (T,T) and (T,A).
    EXPECT_EQ(pair.weight.size(), 5u);
    double total = 0.0;
    for (double w : pair.weight)
        total += w;
    EXPECT_EQ(total, 20.0);
    // A taxon given as missing everywhere pairs every code with missing.
    initForMLDistPair(0, -1, getActiveMLGroup(), &pair);
    for (uint8_t c : pair.code2)
        EXPECT_EQ(c, 4);
}

TEST_F(MLDistances, TaxonWithOnlyAmbiguousCellsIsRefused) {
    load("dimensions ntax=3 nchar=6; format datatype=dna; matrix\n"
         "a ACGTAC\nb RRYYRR\nc ACGTTC\n;\nend;\n");
    ASSERT_EQ(lset("nst=1 basefreq=equal rates=equal pinvar=0"), 0) << output();
    DMatrix* dm = nullptr;
    EXPECT_EQ(compute(&dm), 1);
    EXPECT_EQ(errorNumbers(), std::vector<int>{814}) << output();
    EXPECT_NE(output().find("Taxon \"b\" (2) has no data."), std::string::npos) << output();
    destroyDMatrix(dm);
}

TEST_F(MLDistances, RefusedOnlyWhereLikelihoodsAreDividedByTheChanceOfVariation) {
    // Every character of both matrices varies, so condvar=auto (the factory
    // setting) conditions on variability.  Standard data then take the Mkv
    // model, which divides each likelihood by the probability of a variable
    // character: refused.  Nucleotides count as conditioned too, but their
    // likelihoods are never divided, so their distances stay allowed and are
    // the unconditioned ones (a/b: 2 of 10 sites differ).
    const std::string standard = "dimensions ntax=4 nchar=4; format symbols=\"01\"; matrix\n"
                                 "a 0011\nb 0101\nc 1100\nd 1010\n;\nend;\n";
    const std::string dna = "dimensions ntax=3 nchar=10; format datatype=dna; matrix\n"
                            "a ACGTACGTAC\nb CAGTACGTAC\nc ACTGCATGCA\n;\nend;\n";
    struct Case {
        const std::string* matrix;
        const char* settings;
        bool refused;
    };
    const uint32_t savedDistance = dist.distance;
    for (const Case& c : {Case{&standard, "condvar=auto", true}, Case{&standard, "condvar=no", false},
                          Case{&dna, "nst=1 basefreq=equal rates=equal pinvar=0 condvar=auto", false},
                          Case{&dna, "nst=1 basefreq=equal rates=equal pinvar=0 condvar=yes", false}}) {
        SCOPED_TRACE(std::string(c.matrix == &dna ? "dna " : "standard ") + c.settings);
        disposeML(true, true);
        load(*c.matrix);
        ASSERT_EQ(lset(c.settings), 0) << output();
        ASSERT_EQ(run("distance=ML;", doDsetCmd), 0) << output();
        status_test::gLines.clear();
        DataInfo* data = activeDataInfo();
        EXPECT_EQ(prepareForDistCalc(data), c.refused ? 1 : 0) << output();
        const std::string refusal = "Computation of distances using maximum likelihood is not permitted when "
                                    "likelihoods are conditioned on character variability.";
        EXPECT_EQ(flat(output()).find(refusal) != std::string::npos, c.refused) << output();
        EXPECT_EQ(output().find("Please choose an alternative distance type.") != std::string::npos,
                  c.refused);
        if (c.matrix != &dna) continue;
        DMatrix* dm = nullptr;
        ASSERT_EQ(compute(&dm), 0) << output();
        EXPECT_NEAR(dm->matrix[1][0], jc(2.0 / 10, 0.0), 1e-8);
        destroyDMatrix(dm);
    }
    // The calculation itself asks the same, whatever the caller prepared.
    load(standard);
    ASSERT_EQ(lset("condvar=auto"), 0) << output();
    DMatrix* dm = nullptr;
    EXPECT_EQ(compute(&dm), 1);
    EXPECT_NE(output().find("Please choose an alternative distance type."), std::string::npos) << output();
    destroyDMatrix(dm);
    dist.distance = savedDistance;
}

TEST_F(MLDistances, MomentGeneratingFunctionOfTheShape) {
    load(kDna);
    Model* m = getModel0();
    ASSERT_NE(m, nullptr);
    const double saved = m->shape;
    m->shape = 0.5;
    EXPECT_NEAR(mgfGammaMLDist(-1.0), std::pow(3.0, -0.5), 1e-15);
    EXPECT_EQ(mgfGammaMLDist(0.5), 0.0);
    EXPECT_EQ(mgfGammaMLDist(0.7), 0.0);
    m->shape = saved;
}

} // namespace
