// SVD quartet scores: flattening matrices, their normalisation and singular
// values, the decision and weights of one quartet, and an independent
// computation of the scores on a real alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "src/common/data/site_patterns.h"
#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_enum.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/quartets/svd_quartets.h"
#include "zek/base/random.h"
#include "test_paths.h"

namespace {

struct ListDeleter {
    void operator()(QuartetList* l) const { deallocQuartetList(l); }
};
using ListPtr = std::unique_ptr<QuartetList, ListDeleter>;

// Nucleotide sequences as site patterns, one pattern per site of weight 1:
// A C G T are codes 0-3, '-' (or any unknown symbol) the missing code 4, and
// each IUPAC ambiguity its own code from 5 on.
struct PatternFixture {
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t*> rowPtrs;
    std::vector<double> weights;
    std::vector<uint64_t> masks;
    std::vector<std::vector<uint64_t>> valid;
    std::vector<const uint64_t*> validPtrs;
    CompressedPatterns cp{};
    SvdRun run;

    PatternFixture(const std::vector<std::string>& seqs, bool distribute) {
        static const std::map<char, uint64_t> kSets = {{'A', 1},  {'C', 2},  {'G', 4},  {'T', 8}, {'R', 5},
                                                       {'Y', 10}, {'M', 3},  {'K', 12}, {'S', 6}, {'W', 9},
                                                       {'B', 14}, {'D', 13}, {'H', 11}, {'V', 7}};
        masks = {1, 2, 4, 8, 15};
        std::map<char, uint8_t> ambigCode;
        const size_t np = seqs[0].size();
        for (const std::string& s : seqs) {
            std::vector<uint8_t> row(np);
            for (size_t p = 0; p < np; ++p) {
                const auto it = kSets.find(s[p]);
                if (it == kSets.end()) {
                    row[p] = 4;
                } else if (std::popcount(it->second) == 1) {
                    row[p] = uint8_t(std::countr_zero(it->second));
                } else {
                    if (!ambigCode.count(s[p])) {
                        ambigCode[s[p]] = uint8_t(masks.size());
                        masks.push_back(it->second);
                    }
                    row[p] = ambigCode[s[p]];
                }
            }
            rows.push_back(row);
        }
        for (auto& r : rows)
            rowPtrs.push_back(r.data());
        weights.assign(np, 1.0);
        cp.taxRows = rowPtrs.data();
        cp.patWeights = weights.data();
        cp.codeMasks = masks.data();
        cp.nPatterns = uint32_t(np);
        cp.ntax = int32_t(seqs.size());
        cp.nStates = 4;
        const uint32_t words = uint32_t((np + 63) / 64);
        for (auto& r : rows) {
            std::vector<uint64_t> bits(words, 0);
            for (size_t p = 0; p < np; ++p)
                if (distribute ? r[p] != 4 : r[p] < 4) bits[p / 64] |= uint64_t(1) << (p % 64);
            valid.push_back(bits);
        }
        for (auto& v : valid)
            validPtrs.push_back(v.data());
        run.cp = &cp;
        run.validRows = validPtrs.data();
        run.nPatWords = words;
        run.k = 4;
        run.rank = 10;
        run.distribute = distribute;
        run.nTaxa = uint32_t(seqs.size());
        prepareSvdWork(&run, 1);
    }
};

std::vector<std::string> readPhylip(const std::string& path) {
    std::ifstream in(path);
    std::string line, name, seq;
    std::getline(in, line);
    std::vector<std::string> out;
    while (in >> name >> seq)
        out.push_back(seq);
    return out;
}

// Random sequences with a few sites copied between taxa, so that every
// quartet has three clearly different scores.
std::vector<std::string> randomSeqs(int n, int sites, uint32_t seed) {
    RNGState rng = initRNG(seed, 0, 0, 0);
    std::vector<std::string> out(size_t(n), std::string(size_t(sites), 'A'));
    for (auto& s : out)
        for (char& ch : s)
            ch = "ACGT"[randomInteger(&rng, 4)];
    return out;
}

TEST(SvdScore, KnownFlatteningMatchesNumpySingularValues) {
    // A 16x16 matrix with an empty row and column: 15x15 after reduction.
    PatternFixture f({"A", "A", "A", "A"}, true);
    SvdWork& w = f.run.tasks[0];
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j)
            w.flat[0][size_t(i * 16 + j)] =
                (i == 3 || j == 12) ? 0.0 : double((i * 7 + j * 3) % 11) + (i == j ? 5.0 : 0.0);
    f.run.frob = true;
    f.run.nchar = 7;
    // numpy 1.24.2: np.linalg.svd(F[nonzero rows][:, nonzero cols] / F.sum())
    const double kSv[15] = {6.684213045482691e-02, 2.567408379492709e-02, 2.205177539715252e-02,
                            1.277830465258331e-02, 1.117369044195066e-02, 9.782410422444633e-03,
                            9.241616362817220e-03, 7.173122695618364e-03, 6.391195233342223e-03,
                            5.276936711702091e-03, 4.208754208754210e-03, 4.208754208754209e-03,
                            4.208754208754208e-03, 3.244995585994809e-03, 1.353539529815074e-05};
    for (bool alternate : {false, true}) {
        SCOPED_TRACE(alternate ? "dgejsv" : "dgesdd");
        w.frobLines.clear();
        EXPECT_NEAR(calcSVDscore(&f.run, &w, 0, alternate), 7.979411978909879e-03, 1e-14);
        for (int i = 0; i < 15; ++i)
            EXPECT_NEAR(w.sv[0][size_t(i)], kSv[i], 1e-14) << i;
        EXPECT_EQ(w.sv[0][15], 0.0);
        // The Frobenius line: distances to the nearest matrix of rank 1 .. 16.
        std::istringstream line(w.frobLines);
        std::string label;
        int nsites = 0;
        line >> label >> nsites;
        EXPECT_EQ(label, "12|34");
        EXPECT_EQ(nsites, 7);
        std::vector<double> d(16);
        for (double& x : d)
            line >> x;
        EXPECT_NEAR(d[0], 4.240868983756026e-02, 1e-10);
        EXPECT_NEAR(d[9], 7.979411978909879e-03, 1e-10);
        EXPECT_NEAR(d[13], 1.353539529815074e-05, 1e-10);
        EXPECT_EQ(d[14], 0.0);
        EXPECT_EQ(d[15], 0.0);
    }
}

TEST(SvdScore, ScoresEqualAnIndependentNumpyComputationOnARealAlignment) {
    // The alignment of 17 taxa x 1998 sites with an ambiguity code put into
    // every 53rd cell; tests/data/quartets/svd_scores_numpy.py (numpy
    // 1.24.2) made the table of 200 random quartets.
    const std::string dir = std::string(VORN_TEST_DATA_DIR) + "/quartets/";
    const auto seqs = readPhylip(dir + "iqtree_example_ambig.phy");
    ASSERT_EQ(seqs.size(), 17u);
    PatternFixture f(seqs, true);
    std::ifstream table(dir + "svd_scores_numpy.tsv");
    int rows = 0;
    uint32_t q[4];
    double expect[6];
    while (table >> q[0] >> q[1] >> q[2] >> q[3]) {
        for (double& x : expect)
            table >> x;
        ++rows;
        SvdWork& w = f.run.tasks[0];
        makeFlatteningMatrices(&f.run, &w, q[0], q[1], q[2], q[3], false);
        for (int plus2 = 0; plus2 < 2; ++plus2) {
            f.run.plus2 = plus2 != 0;
            for (int s = 0; s < 3; ++s)
                EXPECT_NEAR(calcSVDscore(&f.run, &w, s, false), expect[3 * plus2 + s], 1e-10)
                    << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << " split " << s << " plus2 "
                    << plus2;
        }
        f.run.plus2 = false;
    }
    EXPECT_EQ(rows, 200);
}

TEST(SvdScore, AmbiguousCellsSpreadOrAreSkipped) {
    // Site 1 holds R (A or G) in the first taxon.
    const std::vector<std::string> seqs = {"AR", "CC", "GG", "TT"};
    for (bool distribute : {true, false}) {
        PatternFixture f(seqs, distribute);
        SvdWork& w = f.run.tasks[0];
        const double total = makeFlatteningMatrices(&f.run, &w, 0, 1, 2, 3, false);
        const auto& f0 = w.flat[0];
        // ab|cd: row s1*4+s2, column s3*4+s4; ac|bd and ad|bc likewise.
        EXPECT_EQ(f0[size_t((0 * 4 + 1) * 16 + 2 * 4 + 3)], distribute ? 1.5 : 1.0);
        EXPECT_EQ(f0[size_t((2 * 4 + 1) * 16 + 2 * 4 + 3)], distribute ? 0.5 : 0.0);
        EXPECT_EQ(w.flat[1][size_t((0 * 4 + 2) * 16 + 1 * 4 + 3)], distribute ? 1.5 : 1.0);
        EXPECT_EQ(w.flat[2][size_t((2 * 4 + 3) * 16 + 1 * 4 + 2)], distribute ? 0.5 : 0.0);
        EXPECT_EQ(total, distribute ? 2.0 : 1.0);
    }
}

TEST(SvdScore, SmallReducedMatricesScoreZero) {
    // Ten non-zero rows: at most the rank, so no decomposition is needed
    // unless scores are shown, and the score is 0 either way.
    std::vector<double> flat(256, 0.0);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 16; ++j)
            flat[size_t(i * 16 + j)] = 1.0 + (i * j) % 5;
    std::vector<double> out(256);
    int kmin = 0, kmax = 0;
    EXPECT_EQ(normalizeFlattening(flat.data(), 16, kSvdPlain, 10, false, out.data(), &kmin, &kmax), 0);
    EXPECT_EQ(normalizeFlattening(flat.data(), 16, kSvdPlain, 10, true, out.data(), &kmin, &kmax), 1);
    EXPECT_EQ(kmin, 10);
    EXPECT_EQ(kmax, 16);
    PatternFixture f({"A", "A", "A", "A"}, true);
    f.run.tasks[0].flat[0] = flat;
    for (bool shown : {false, true}) {
        f.run.showScores = shown;
        EXPECT_EQ(calcSVDscore(&f.run, &f.run.tasks[0], 0, false), 0.0);
        EXPECT_EQ(f.run.tasks[0].sv[0][0] > 0.0, shown);
    }
}

TEST(SvdScore, QuartetWeightsFromScores) {
    struct Case {
        int method;
        double s[3];
        bool decisive;
        double w[3];
    };
    const double e = std::exp(-10.0);
    const Case cases[] = {
        {kQWeightsReciprocal, {0.0, 0.2, 0.3}, true, {1.0, 0.0, 0.0}},
        {kQWeightsReciprocal, {0.3, 0.0, 0.0}, false, {0, 0, 0}},
        {kQWeightsReciprocal, {0.1, 0.2, 0.4}, true, {4.0 / 7, 2.0 / 7, 1.0 / 7}},
        // λ = 1000, scores 0.01 apart: ratio e^10 (and no underflow).
        {kQWeightsExponential,
         {5.0, 5.01, 5.02},
         true,
         {1 / (1 + e + e * e), e / (1 + e + e * e), e * e / (1 + e + e * e)}},
    };
    for (const Case& c : cases) {
        double w[3];
        ASSERT_EQ(svdQuartetWeights(c.s, c.method, 1000.0, w), c.decisive);
        if (!c.decisive) continue;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(w[i], c.w[i], 1e-12);
    }
}

// Scores the quartets of a run through the enumeration.
struct EvalFixture {
    PatternFixture pf;
    ListPtr list;
    QuartetEvalRun eval;
    EvalFixture(const std::vector<std::string>& seqs, uint32_t capacity) : pf(seqs, true) {
        list.reset(allocQuartetList(capacity, uint32_t(seqs.size()), 0));
        eval.t = uint32_t(seqs.size());
        eval.list = list.get();
        eval.score = scoreOneQuartet;
        eval.scorerData = &pf.run;
        eval.rng = initRNG(7, 0, 0, 0);
    }
};

TEST(SvdScore, IdenticalSequencesGiveNoEntryAndTheBestSplitIsKept) {
    // Four identical sequences: the three splits tie and nothing is stored.
    const auto same = randomSeqs(1, 400, 3);
    EvalFixture tie({same[0], same[0], same[0], same[0]}, 3);
    ASSERT_EQ(evalQuartetsSequential(&tie.eval), 0);
    EXPECT_EQ(tie.list->count, 0u);
    tie.pf.run.qweights = kQWeightsExponential;
    ASSERT_EQ(evalQuartetsSequential(&tie.eval), 0);
    EXPECT_EQ(tie.list->count, 0u);

    // Taxa 0 and 2 share most sites, as do 1 and 3: the split 13|24 wins,
    // stored as (0, 2, 1, 3); with weights all three splits are stored, the
    // winner the heaviest.
    auto seqs = randomSeqs(4, 2000, 11);
    for (size_t p = 0; p < 2000; p += 1)
        if (p % 5 != 0) {
            seqs[2][p] = seqs[0][p];
            seqs[3][p] = seqs[1][p];
        }
    EvalFixture f(seqs, 3);
    ASSERT_EQ(evalQuartetsSequential(&f.eval), 0);
    ASSERT_EQ(f.list->count, 1u);
    const Quartet& q = *f.list->records[0];
    EXPECT_EQ((std::vector<int>{q.a, q.b, q.c, q.d}), (std::vector<int>{0, 2, 1, 3}));
    EXPECT_EQ(q.weight, 1.0f);
    f.pf.run.qweights = kQWeightsReciprocal;
    ASSERT_EQ(evalQuartetsSequential(&f.eval), 0);
    ASSERT_EQ(f.list->count, 3u);
    EXPECT_GT(f.list->records[1]->weight, f.list->records[0]->weight);
    EXPECT_GT(f.list->records[1]->weight, f.list->records[2]->weight);
    EXPECT_NEAR(f.list->records[0]->weight + f.list->records[1]->weight + f.list->records[2]->weight, 1.0,
                1e-6);
}

TEST(SvdScore, SpeciesLineageQuartetsShareOneQuartetsWeight) {
    // Species of 2, 1, 1 and 3 lineages: six lineage quartets of weight 1/6,
    // stored by species number.
    const auto seqs = randomSeqs(7, 1500, 5);
    EvalFixture f(seqs, 6);
    const std::vector<uint32_t> speciesOf = {0, 0, 1, 2, 3, 3, 3};
    const uint32_t counts[4] = {2, 1, 1, 3};
    const uint32_t l0[] = {0, 1}, l1[] = {2}, l2[] = {3}, l3[] = {4, 5, 6};
    const uint32_t* lineages[4] = {l0, l1, l2, l3};
    f.pf.run.species = true;
    f.pf.run.speciesOf = speciesOf.data();
    f.pf.run.lineageCount = counts;
    f.pf.run.lineages = lineages;
    f.eval.t = 4;
    f.eval.species = true;
    f.eval.lineageCount = counts;
    f.eval.lineages = lineages;
    ASSERT_EQ(evalQuartetsSequential(&f.eval), 0);
    ASSERT_EQ(f.list->count, 6u);
    for (uint32_t i = 0; i < 6; ++i) {
        const Quartet& q = *f.list->records[i];
        EXPECT_FLOAT_EQ(q.weight, 1.0f / 6);
        const std::vector<int> sp = {q.a, q.b, q.c, q.d};
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(std::count(sp.begin(), sp.end(), s), 1);
    }
}

} // namespace
