// Distances: the correction formulas against R ape and a reference
// computation, the calculation driver (reuse of a valid matrix, the
// validity rule, refused types that leave the matrix alone), the
// undefined-distance rule, restriction sites, site patterns, the settings
// report and the matrix storage.
#include "tests/src/common/data/status_fixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "src/common/data/engine_calls.h"
#include "src/common/data/site_patterns.h"
#include "src/common/distance/distance_calc.h"
#include "src/common/distance/distance_matrix.h"
#include "src/common/distance/distance_passes.h"
#include "src/common/distance/distance_settings.h"
#include "src/common/parsimony/parsimony_settings.h"

namespace {

using status_test::gLines;
using status_test::StatusTest;

// Seven mitochondrial sequences of 232 sites (the PHYLIP example data,
// phylip-dna.phy), taxa 1 Bovine ... 7 Human.
constexpr const char* kPrimates =
    "dimensions ntax=7 nchar=232; format datatype=dna; matrix\n"
    "Bovine "
    "CCAAACCTGTCCCCACCATCTAACACCAACCCACATATACAAGCTAAACCAAAAATACCATACTACTAAAAACTCAAATTAACTCTTTAATCTTTATACAACAT"
    "TCCACCAACCTATCCACACAAAAAAACTCATATTTATCTAAATACGAACTTCACACAACCTTAACACATAAACATACCCCAGCCCAACACCCTTCCACAAATCC"
    "TTAATATACGCACCATAAATAACA\n"
    "Mouse "
    "CCAAAAAAACATCCAAACACCAACCCCAGCCCTTACGCAATAGCCATACAAAGAATATTATACAACCATAAATAAGACTAATCTATTAAAATAACCCATTACGA"
    "TACAAAATCCCTTTCGTCTAGATACAAACCACAACACACAATTAATACACACCACAATTACAATACTAAACTCCCATCCCACCAAATCACCCTCCATCAAATCC"
    "ACAAATTACACAACCATTAACCCA\n"
    "Gibbon "
    "CTATACCCACCCAACTCGACCTACACCAATCCCCACATAGCACACAGACCAACAACCTCCCACCTTCCATACCAAGCCCCGACTTTACCGCCAACGCACCTCAT"
    "CAAAACATACCTACAACACAAACAAATGCCCCCCCACCCTCCTTCTTCAAGCCCACTAGACCATCCTACCTTCCTAGCACGCCAAGCTCTCTACCATCAAACGC"
    "ACAACTTACACATACAGAACCACA\n"
    "Orang "
    "CCCCACCCGTCTACACCAGCCAACACCAACCCCCACCTACTATACCAACCAATAACCTCTCAACCCCTAAACCAAACACTATCCCCAAAACCAACACACTCTAC"
    "CAAAATACACCCCCAATTCACATCCGCACACCCCCACCCCCCCTGCCCACGTCCATCCCATCACCCTCTCCTCCCAACACCCTAAGCCACCTTCCTCAAAATCC"
    "AAAACCCACACAACCGAAACAACA\n"
    "Gorilla "
    "CCCCATTTATCCATAAAAACCAACACCAACCCCCATCTAACACACAAACTAATGACCCCCCACCCTCAAAGCCAAACACCAACCCTATAATCAATACGCCTTAT"
    "CAAAACACACCCCCAACATAAACCCACGCACCCCCACCCCTTCCGCCCATGCTCACCACATCATCTCTCCCCTTCAACACCTCAATCCACCTCCCCCCAAATAC"
    "ACAATTCACACAAACAATACCACA\n"
    "Chimp "
    "CCCCATCCACCCATACAAACCAACATTACCCTCCATCCAATATACAAACTAACAACCTCCCACTCTTCAGACCGAACACCAATCTCACAACCAACACGCCCCGT"
    "CAAAACACCCCTTCAGCACAAATTCATACACCCCTACCTTTCCTACCCACGTTCACCACATCATCCCCCCCTCTCAACATCTTGACTCGCCTCTCTCCAAACAC"
    "ACAATTCACGCAAACAACGCCACA\n"
    "Human "
    "CCCCACTCACCCATACAAACCAACACCACTCTCCACCTAATATACAAATTAATAACCTCCCACCTTCAGAACTGAACGCCAATCTCATAACCAACACACCCCAT"
    "CAAAGCACCCCTCCAACACAAACCCGCACACCTCCACCCCCCTCGTCTACGCTTACCACGTCATCCCTCCCTCTCAACACCTTAACTCACCTTCTCCCAAACGC"
    "ACAATTCGCACACACAACGCCACA\n"

    ";\nend;\n";

class DistanceTest : public StatusTest {
  protected:
    void TearDown() override {
        dist.distance = kDistP;
        dist.subst = 0;
        dist.rates = 0;
        dist.shape = 0.5;
        dist.pInvar = 0.0;
        dist.missDist = 0;
        deallocDistanceData();
        deallocSitePatternData(activeModelGroup());
        StatusTest::TearDown();
    }
    // Computes the current settings' matrix into gComputedDistances; 0 or the result.
    static int compute(uint32_t type) {
        dist.distance = type;
        return calcDistanceMatrix(data(), kDistCurrent, false, true, false, nullptr, &gComputedDistances);
    }
    // Entry of taxa i and j (1-based, as printed).
    static double d(int i, int j) { return dmEntry(gComputedDistances, uint32_t(i - 1), uint32_t(j - 1)); }
};

// R ape 5.7 dist.dna(x, model=...) on the same sequences (pairs 2-1, 7-6,
// 7-1, 5-3); ape counts raw, JC69, K80 and K81 from the pair alone, as here.
// F81, F84, Tajima-Nei and Tamura-Nei use the base frequencies of each pair
// here, where ape uses those of all sequences; their expected values come
// from a separate reference computation with per-pair frequencies (Python,
// the textbook formulas).
struct PeerCase {
    const char* what;
    uint32_t type;
    int subst;
    double shape; // 0: equal rates
    double expected[4];
};
constexpr PeerCase kPeerCases[] = {
    {"ape raw", kDistP, 0, 0, {0.5215517241, 0.2241379310, 0.5517241379, 0.3663793103}},
    {"ape JC69", kDistJC, 0, 0, {0.8915725392, 0.2662756909, 0.9978104270, 0.5028141971}},
    {"ape K80", kDistK2P, 0, 0, {0.8918430429, 0.2939493963, 1.0255560556, 0.5481454088}},
    {"ape K81", kDistK3P, 0, 0, {0.8920360186, 0.2940085749, 1.1160222563, 0.5486624721}},
    {"ape JC69 gamma=0.5", kDistJC, 0, 0.5, {3.6668298327, 0.3877989788, 4.9905482042, 1.0583417498}},
    {"ape K80 gamma=0.5", kDistK2P, 0, 0.5, {3.6756963134, 0.5506374560, 6.1390124371, 1.5702576268}},
    {"reference F81", kDistF81, 0, 0, {1.0405180939, 0.2746170638, 1.1876846748, 0.5403018071}},
    {"reference F81 gamma", kDistF81, 0, 0.5, {7.5077908946, 0.4308332583, 11.6581569194, 1.3944892331}},
    {"reference Tajima-Nei", kDistTajNei, 0, 0, {1.1189186356, 0.3229596882, 1.4012708558, 0.6794421818}},
};

TEST_F(DistanceTest, MatchPeerValuesOnRealSequences) {
    load(kPrimates);
    static const int kPairs[4][2] = {{2, 1}, {7, 6}, {7, 1}, {5, 3}};
    for (const PeerCase& c : kPeerCases) {
        SCOPED_TRACE(c.what);
        dist.subst = c.subst;
        dist.rates = c.shape > 0 ? 1 : 0;
        dist.shape = c.shape > 0 ? c.shape : 0.5;
        ASSERT_EQ(compute(c.type), 0) << status_test::StatusTest::output();
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(d(kPairs[k][0], kPairs[k][1]), c.expected[k], 1e-6);
    }
}

// F84 and Tamura-Nei from the reference computation; pairs whose logarithm
// argument is not positive are undefined and become twice the largest
// distance.
TEST_F(DistanceTest, F84AndTamuraNeiWithPairFrequencies) {
    load(kPrimates);
    ASSERT_EQ(compute(kDistF84), 0);
    EXPECT_NEAR(d(2, 1), 1.1202993299, 1e-6);
    EXPECT_NEAR(d(7, 6), 0.3649556477, 1e-6);
    EXPECT_NEAR(d(5, 3), 0.9045955360, 1e-6);
    EXPECT_NEAR(d(4, 2), 1.5488897851, 1e-6);
    EXPECT_EQ(d(7, 1), gComputedDistances->maxDist); // undefined in the reference (NaN)
    dist.rates = 1;
    ASSERT_EQ(compute(kDistF84), 0);
    EXPECT_NEAR(d(2, 1), 15.6351049043, 1e-5);
    EXPECT_NEAR(d(7, 6), 1.3060887438, 1e-6);
    dist.rates = 0;
    ASSERT_EQ(compute(kDistTamNei), 0);
    EXPECT_NEAR(d(7, 6), 0.3812527613, 1e-6);
    EXPECT_NEAR(d(5, 3), 0.9651414620, 1e-6);
    EXPECT_NEAR(d(5, 1), 1.0960646310, 1e-6);
    EXPECT_EQ(d(2, 1), gComputedDistances->maxDist);
}

// Identical sequences give 0 under every type before any logarithm; a pair
// with every site different is undefined where the model saturates.
TEST_F(DistanceTest, IdenticalAndSaturatedPairs) {
    load("dimensions ntax=3 nchar=8; format datatype=dna; matrix\n"
         "a ACGTACGT\nb ACGTACGT\nc CATGGTAC\n;\nend;\n");
    const uint32_t types[] = {kDistP,   kDistJC,  kDistF81,    kDistTajNei, kDistK2P,
                              kDistF84, kDistK3P, kDistTamNei, kDistAbs};
    for (uint32_t type : types) {
        SCOPED_TRACE(distOutputStr[type]);
        const int result = compute(type);
        if (result != 0) continue; // every pair with c undefined: error 816
        EXPECT_EQ(d(2, 1), 0.0);
    }
    ASSERT_EQ(compute(kDistP), 0);
    EXPECT_EQ(d(3, 1), 1.0);
    ASSERT_EQ(compute(kDistJC), 0);
    EXPECT_EQ(gComputedDistances->nUndefined, 2);
}

// A pair without shared sites holds -0.0 and counts apart from undefined
// pairs; the undefined ones become undefMult times the largest distance.
TEST_F(DistanceTest, UndefinedAndNoDataPairs) {
    load("dimensions ntax=4 nchar=8; format datatype=dna missing=?; matrix\n"
         "a ACGTACGT\nb ACGTACGA\nc ACGT????\nd ????ACGA\n;\nend;\n");
    dist.undefMult = 3.0;
    ASSERT_EQ(compute(kDistJC), 0);
    const DMatrix* dm = gComputedDistances;
    EXPECT_EQ(dm->nNoData, 1);
    EXPECT_EQ(dm->firstNoDataI, 3);
    EXPECT_EQ(dm->firstNoDataJ, 2);
    EXPECT_TRUE(std::signbit(d(4, 3)));
    EXPECT_EQ(d(4, 3), 0.0);
    EXPECT_EQ(dm->nUndefined, 0);
    dist.undefMult = 2.0;
}

// A valid matrix is reused; the validity rule keeps it while its snapshot
// matches the settings: changing subst invalidates K2P but not Tajima-Nei,
// changing shape under equal rates invalidates nothing.
TEST_F(DistanceTest, ValidityRuleDecidesRecomputation) {
    load(kPrimates);
    ASSERT_EQ(compute(kDistK2P), 0);
    gComputedDistances->matrix[1][0] = 42.0; // a mark that a recomputation overwrites
    ASSERT_EQ(compute(kDistK2P), 0);
    EXPECT_EQ(gComputedDistances->matrix[1][0], 42.0);
    struct Case {
        uint32_t type;
        void (*change)();
        bool stillValid;
    };
    const Case cases[] = {
        {kDistK2P, [] {}, true},
        {kDistK2P, [] { dist.subst = 1; }, false},
        {kDistTajNei, [] { dist.subst = 1; }, true},
        {kDistJC, [] { dist.shape = 2.0; }, true},
        {kDistJC, [] { dist.rates = 1; }, false},
        {kDistJC, [] { dist.missDist = 1; }, false},
        {kDistJC, [] { dist.pInvar = 0.1; }, false},
        {kDistAbs, [] { dist.pInvar = 0.1; }, true},
        {kDistJC, [] { invalidateDistances(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(distOutputStr[c.type]);
        dist.subst = 0;
        dist.shape = 0.5;
        dist.rates = 0;
        dist.missDist = 0;
        dist.pInvar = 0.0;
        ASSERT_EQ(compute(c.type), 0);
        ASSERT_TRUE(areDistancesValid());
        c.change();
        setDistFlags(gComputedDistances, c.type, data());
        EXPECT_EQ(areDistancesValid(), c.stillValid);
    }
}

// A type the data cannot take is refused before the matrix is touched.
TEST_F(DistanceTest, RefusedTypeLeavesTheMatrix) {
    load("dimensions ntax=3 nchar=6; format datatype=protein; matrix\n"
         "a ARNDCQ\nb ARNDCE\nc ARNDWW\n;\nend;\n");
    ASSERT_EQ(compute(kDistP), 0);
    const DMatrix* before = gComputedDistances;
    const double value = d(2, 1);
    struct Case {
        uint32_t type;
        int rates;
        int error;
    };
    const Case cases[] = {{kDistK2P, 0, 801}, {kDistTamNei, 0, 801}, {kDistJC, 1, 804}};
    for (const Case& c : cases) {
        gLines.clear();
        dist.rates = c.rates;
        EXPECT_EQ(compute(c.type), 1);
        EXPECT_EQ(errorNumbers(), std::vector<int>{c.error});
        EXPECT_EQ(gComputedDistances, before);
        EXPECT_EQ(gComputedDistances->type, kDistP);
        EXPECT_EQ(d(2, 1), value);
    }
    dist.rates = 0;
    gLines.clear();
    EXPECT_EQ(compute(kDistGTR), 1);
    EXPECT_NE(output().find("is not allowed in this context"), std::string::npos) << output();
}

// The n-state pass replaces saturated pairs like the other passes and marks
// its matrix valid.
TEST_F(DistanceTest, NStatePassAppliesTheUndefinedRule) {
    load("dimensions ntax=3 nchar=8; format datatype=protein missing=?; matrix\n"
         "a ARNDCQEG\nb ARNDCQEK\nc ????WWWW\n;\nend;\n");
    ASSERT_EQ(compute(kDistJC), 0) << output();
    EXPECT_EQ(gComputedDistances->nUndefined, 2);
    EXPECT_EQ(d(3, 1), gComputedDistances->maxDist);
    EXPECT_GT(d(3, 1), 0.0);
    EXPECT_NEAR(d(2, 1), -0.95 * std::log(1.0 - 0.125 / 0.95), 1e-12);
    EXPECT_TRUE(areDistancesValid());
}

// Zero products of base frequencies give an undefined distance, never an
// infinite or NaN one.
TEST(DistanceFormulas, ZeroFrequencyProductsAreUndefined) {
    // Rows: taxon i; columns: taxon j; states A C G T.
    struct Case {
        const char* what;
        double F[4][4];
    };
    const Case cases[] = {
        {"no G and no T", {{0.5, 0.2, 0, 0}, {0.1, 0.2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        {"no pyrimidine", {{0.4, 0, 0.1, 0}, {0, 0, 0, 0}, {0.1, 0, 0.4, 0}, {0, 0, 0, 0}}},
        {"no C", {{0.3, 0, 0.05, 0.05}, {0, 0, 0, 0}, {0.05, 0, 0.3, 0}, {0.05, 0, 0, 0.2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double rows[4][4];
        double* F[4];
        for (int k = 0; k < 4; ++k) {
            for (int l = 0; l < 4; ++l)
                rows[k][l] = c.F[k][l];
            F[k] = rows[k];
        }
        for (int subst = 0; subst < 4; ++subst) {
            const double values[] = {
                calcTamuraNeiDist(F, subst, logCorrection, 0), calcF84Dist(F, subst, logCorrection, 0),
                calcTajimaNeiDist(F, logCorrection, 0), calcF81Dist(F, subst, logCorrection, 0)};
            for (double v : values) {
                EXPECT_TRUE(std::isfinite(v));
                EXPECT_TRUE(v >= 0.0 || v == -1.0) << v;
            }
        }
        EXPECT_EQ(calcTamuraNeiDist(F, 0, logCorrection, 0), -1.0);
    }
}

// The distances from the matrix logarithm, the determinant and the
// equation solver on the same pairs (2-1, 7-6, 7-1, 5-3); NaN: undefined in
// the reference, so the pair holds the undefined-distance value here.
// LogDet is the paralinear form (the logarithms of the row and column sums
// subtracted): R ape 5.7 dist.dna(model = "paralin"); ape's "logdet" is
// -ln(det F)/4 - ln 4 without them.  K3P with subst=ti/tv: ape has no split,
// so the reference is the class-averaged matrix logarithm (SciPy 1.10.1
// logm).  GTR and HKY85 use the base frequencies of each pair; reference:
// numpy 1.24.2, GTR -tr(Pi log(Pi^-1 F)) of the symmetrised F, HKY85 the
// (d, kappa) at which scipy fsolve matches the expected transition and
// transversion proportions (expm of the rate matrix).
TEST_F(DistanceTest, MatrixLogarithmAndSolverDistances) {
    load(kPrimates);
    constexpr double U = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        uint32_t type;
        int subst;
        double expected[4];
    };
    const Case cases[] = {
        {"ape paralin", kDistLogDet, 0, {1.4685310325, 0.6609898693, 1.5563072915, 1.5469975433}},
        {"logm K3P ti", kDistK3P, 2, {0.2784211854, 0.2853127035, 0.6198272186, 0.4217722117}},
        {"logm K3P tv", kDistK3P, 1, {0.6136148332, 0.0086958714, 0.4961950377, 0.1268902604}},
        {"numpy GTR", kDistGTR, 0, {1.3374317758, 0.3774797685, U, 1.1611031252}},
        {"fsolve HKY85", kDistHKY85, 0, {1.1206147393, 0.3731891540, U, 0.9357843559}},
    };
    static const int kPairs[4][2] = {{2, 1}, {7, 6}, {7, 1}, {5, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dist.subst = c.subst;
        ASSERT_EQ(compute(c.type), 0) << output();
        for (int k = 0; k < 4; ++k) {
            if (std::isnan(c.expected[k]))
                EXPECT_EQ(d(kPairs[k][0], kPairs[k][1]), gComputedDistances->maxDist);
            else
                EXPECT_NEAR(d(kPairs[k][0], kPairs[k][1]), c.expected[k], 1e-6);
        }
    }
}

// Custom classes reduce to the closed forms they are equivalent to: two
// classes (transitions, transversions) with equal frequencies are K2P, with
// empirical frequencies HKY85; one class with empirical frequencies is F81
// (the pooled matrix fits it exactly, so no solve is needed).  A
// three-class model against its own reference solve (scipy 1.10.1 fsolve,
// class rates free, expm of the rate matrix) on pairs where both converge.
TEST_F(DistanceTest, CustomClassesMatchTheirClosedForms) {
    load(kPrimates);
    struct Case {
        const char* what;
        int32_t cls[6];
        int baseFreq;
        uint32_t same;
    };
    const Case cases[] = {
        {"abaaba equal", {0, 1, 0, 0, 1, 0}, 0, kDistK2P},
        {"abaaba empirical", {0, 1, 0, 0, 1, 0}, 1, kDistHKY85},
        {"aaaaaa empirical", {0, 0, 0, 0, 0, 0}, 1, kDistF81},
        {"aaaaaa equal", {0, 0, 0, 0, 0, 0}, 0, kDistJC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(c.cls, c.cls + 6, dist.substClass);
        dist.baseFreq = c.baseFreq;
        ASSERT_EQ(compute(c.same), 0);
        std::vector<double> expected;
        for (int i = 2; i <= 7; ++i)
            for (int j = 1; j < i; ++j)
                expected.push_back(d(i, j));
        ASSERT_EQ(compute(kDistCustom), 0) << output();
        size_t k = 0;
        for (int i = 2; i <= 7; ++i)
            for (int j = 1; j < i; ++j)
                EXPECT_NEAR(d(i, j), expected[k++], 1e-6) << i << "-" << j;
    }
    const int32_t abccba[6] = {0, 1, 2, 2, 1, 0};
    std::copy(abccba, abccba + 6, dist.substClass);
    dist.baseFreq = 1;
    ASSERT_EQ(compute(kDistCustom), 0);
    EXPECT_NEAR(d(3, 2), 1.0169281807, 1e-6);
    EXPECT_NEAR(d(5, 3), 1.0990124583, 1e-6);
    EXPECT_NEAR(d(5, 4), 0.7417328846, 1e-6);
    EXPECT_NEAR(d(5, 1), 1.0786570790, 1e-6);
    const int32_t k2p[6] = {0, 1, 0, 0, 1, 0};
    std::copy(k2p, k2p + 6, dist.substClass);
    dist.baseFreq = 0;
}

// The ti/tv splits of the model-based distances add up to the total, and
// tratio is their ratio; identical sequences give 0 without a solve.
TEST_F(DistanceTest, ModelDistanceSplitsAddUp) {
    load(kPrimates);
    for (uint32_t type : {kDistK3P, kDistGTR, kDistHKY85, kDistCustom}) {
        SCOPED_TRACE(distOutputStr[type]);
        double part[4];
        for (int subst = 0; subst < 4; ++subst) {
            dist.subst = subst;
            ASSERT_EQ(compute(type), 0);
            part[subst] = d(7, 6);
        }
        EXPECT_NEAR(part[1] + part[2], part[0], 1e-6);
        EXPECT_NEAR(part[2] / part[1], part[3], 1e-6);
    }
    load("dimensions ntax=3 nchar=8; format datatype=dna; matrix\n"
         "a ACGTACGT\nb ACGTACGT\nc ACGTACGA\n;\nend;\n");
    dist.subst = 0;
    for (uint32_t type : {kDistK3P, kDistGTR, kDistHKY85, kDistCustom, kDistLogDet}) {
        SCOPED_TRACE(distOutputStr[type]);
        ASSERT_EQ(compute(type), 0);
        EXPECT_EQ(d(2, 1), 0.0);
    }
}

// A divergence matrix whose determinant is not positive gives an undefined
// LogDet; an absent state's row sum is raised to 1e-10 and the determinant
// decides; identical sequences are 0.
TEST_F(DistanceTest, LogDetDeterminantDecides) {
    double rows[2][2] = {{0.1, 0.4}, {0.4, 0.1}};
    double* F[2] = {rows[0], rows[1]};
    EXPECT_EQ(calcLogDetDist(F, 2), -1.0);
    double four[4][4] = {{0.3, 0, 0, 0}, {0, 0.3, 0, 0}, {0, 0, 0.4, 0}, {0, 0, 0, 0}};
    double* F4[4] = {four[0], four[1], four[2], four[3]};
    EXPECT_EQ(calcLogDetDist(F4, 4), -1.0);
    double same[2][2] = {{0.3, 0}, {0, 0.7}};
    double* F2[2] = {same[0], same[1]};
    EXPECT_NEAR(calcLogDetDist(F2, 2), 0.0, 1e-12);
}

// Restriction sites: rows with different numbers of present sites are never
// distance 0 (the mean of the two counts is exact); identical rows are 0;
// rows sharing no present site are undefined; S = 1 gives 0 for Nei-Li
// fragments.
TEST_F(DistanceTest, RestrictionSiteDistances) {
    load("dimensions ntax=4 nchar=6; format symbols=\"01\"; matrix\n"
         "a 111000\nb 110000\nc 111000\nd 000111\n;\nend;\n");
    for (uint32_t type : {kDistUpholt, kDistNeiLiSite, kDistNeiLiFrag}) {
        SCOPED_TRACE(distOutputStr[type]);
        // a: 3 sites, b: 2, shared 2: S = 4/5, not 1.
        EXPECT_GT(restSiteDist(data(), 1, 0, type, logCorrection, 0, 6), 0.0);
        EXPECT_EQ(restSiteDist(data(), 2, 0, type, logCorrection, 0, 6), 0.0);
        EXPECT_EQ(restSiteDist(data(), 3, 0, type, logCorrection, 0, 6), -1.0);
    }
    EXPECT_NEAR(restSiteDist(data(), 1, 0, kDistUpholt, logCorrection, 0, 6), -std::log(0.8) / 6, 1e-12);
}

// Standard-data differences count a gap as a state of its own when
// `gapMode` says so, and as missing data otherwise, under every criterion:
// the distances read the parsimony gap rule without changing the criterion.
TEST_F(DistanceTest, GapsFollowTheGapModeUnderEveryCriterion) {
    load("dimensions ntax=4 nchar=4; format symbols=\"01\" gap=-; matrix\n"
         "a 0011\nb -011\nc 1-11\nd 1100\n;\nend;\n");
    const struct {
        int gapMode;
        double total, mean; // taxa b and a
    } cases[] = {
        {kGapModeMissing, 0, 0.0},
        {kGapModeNewState, 1, 0.25},
    };
    const int savedGapMode = pars.gapMode;
    for (const int criterion : {kCriterionParsimony, kCriterionDistance, kCriterionLikelihood}) {
        const int savedCriterion = setOptimalityCriterion(criterion, false);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "criterion " << criterion << " gapMode " << c.gapMode);
            pars.gapMode = c.gapMode;
            invalidateDistances();
            ASSERT_EQ(compute(kDistTotal), 0) << output();
            EXPECT_EQ(d(2, 1), c.total);
            EXPECT_EQ(getOptimalityCriterion(), criterion);
            invalidateDistances();
            ASSERT_EQ(compute(kDistMean), 0) << output();
            EXPECT_DOUBLE_EQ(d(2, 1), c.mean);
        }
        setOptimalityCriterion(savedCriterion, false);
    }
    pars.gapMode = savedGapMode;
}

// Site patterns: equal columns merge with summed weights; missing and
// ambiguous cells get the model codes; possibly-constant weight is counted.
TEST_F(DistanceTest, SitePatternsMergeColumns) {
    load("dimensions ntax=3 nchar=5; format datatype=dna missing=?; matrix\n"
         "a AACR?\nb AAGA?\nc AACAT\n;\nend;\n");
    data()->weights[1].wt = 2.0f;
    invalidateSitePatternData(true);
    SitePatternData* group = activeModelGroup();
    ASSERT_EQ(initPatternData(data()), 0);
    const CompressedPatterns* cp = group->cpats;
    ASSERT_EQ(cp->nStates, 4);
    EXPECT_EQ(cp->nPatterns, 4u);
    const int32_t first = cp->charToPattern[0];
    EXPECT_EQ(first, cp->charToPattern[1]);
    EXPECT_EQ(cp->patCounts[first], 2.0);
    EXPECT_EQ(cp->patWeights[first], 3.0);
    const int32_t r = cp->charToPattern[3];
    EXPECT_GT(cp->taxRows[0][r], 4); // R: an ambiguity code
    EXPECT_EQ(cp->codeMasks[cp->taxRows[0][r]], (1u << 0) | (1u << 2));
    EXPECT_EQ(cp->taxRows[0][cp->charToPattern[4]], 4); // missing
    EXPECT_TRUE(group->hasConstant);
}

// missDist: ignore drops sites with N for the pair; infer spreads them in
// the proportions of the pair's unambiguous divergence matrix.
TEST_F(DistanceTest, AmbiguousSitesIgnoredOrInferred) {
    load("dimensions ntax=2 nchar=10; format datatype=dna; matrix\n"
         "a AAAACCCGGN\nb AAGACCTGGT\n;\nend;\n");
    dist.missDist = 1;
    ASSERT_EQ(compute(kDistP), 0);
    EXPECT_NEAR(d(2, 1), 2.0 / 9.0, 1e-12);
    dist.missDist = 0;
    ASSERT_EQ(compute(kDistP), 0);
    // b's T against a's N goes where b's other T went: against a's C.
    EXPECT_NEAR(d(2, 1), 3.0 / 10.0, 1e-12);
}

// Invariant sites with allSitesMean: every defined distance is (1 - pInvar)
// times the value over variable sites.
TEST_F(DistanceTest, InvariantSitesScaleToAllSites) {
    load(kPrimates);
    dist.pInvar = 0.25;
    dist.allSitesMean = false;
    ASSERT_EQ(compute(kDistJC), 0);
    const double variable = d(7, 6);
    EXPECT_NEAR(variable, -0.75 * std::log(1.0 - 4.0 / 3.0 * 52.0 / 174.0), 1e-12);
    dist.allSitesMean = true;
    ASSERT_EQ(compute(kDistJC), 0);
    EXPECT_NEAR(d(7, 6), 0.75 * variable, 1e-12);
}

TEST_F(DistanceTest, SettingsReport) {
    struct Case {
        int negBrLen;
        int lsWts;
        double pexp;
        const char* expected;
    };
    const Case cases[] = {
        {kNegSetAbsVal, kLsWtsStd, 0,
         "Negative branch lengths allowed, but set to absolute value for tree-score calculation\n"},
        {kNegProhibit, kLsWtsStd, 0, "Branch lengths constrained to nonnegative values\n"},
        {kNegAllow, kLsWtsExpo, 0,
         "**** Note: Exponential weights with P'=0 is equivalent to unweighted least squares ****\n"},
    };
    for (const Case& c : cases) {
        dist.negBrLen = c.negBrLen;
        dist.lsWts = c.lsWts;
        dist.pexp = c.pexp;
        gLines.clear();
        showDistSettings(true, true, true, nullptr);
        std::string text;
        for (const std::string& line : gLines)
            for (char ch : line)
                if (ch != '\b') text += ch;
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    }
    dist.negBrLen = kNegSetZero;
    dist.lsWts = kLsWtsStd;
    // 999 resolves only in the range test.
    dist.distance = kDistJC;
    dist.rates = 1;
    EXPECT_EQ(isGammaDist(nullptr, kDistCurrent, data()), 0);
    dist.rates = 0;
}

TEST(DistanceStorage, SameSizeKeepsTheRecord) {
    DMatrix* slot = nullptr;
    DMatrix* first = checkDMatrixAlloc(&slot, 5);
    ASSERT_NE(first, nullptr);
    first->type = kDistK2P;
    first->matrix[4][3] = 0.5;
    EXPECT_EQ(checkDMatrixAlloc(&slot, 5), first);
    EXPECT_EQ(slot->matrix[4][3], 0.5);
    DMatrix* second = checkDMatrixAlloc(&slot, 3);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->type, kDistCurrent);
    EXPECT_EQ(second->ntax, 3u);
    EXPECT_EQ(second->matrix[2][1], 0.0);
    slot = destroyDMatrix(slot);
    EXPECT_EQ(slot, nullptr);
}

} // namespace
