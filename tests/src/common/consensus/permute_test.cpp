// The permutation tests' statistic (the values stored per replicate, the
// tail count with ties, the P value) and the shuffling of the matrix: which
// cells move, that each column keeps its states, and that the data set is
// as it was afterwards in both storage modes.
#include "src/common/consensus/permute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/common/consensus/consensus_commands.h"
#include "src/common/consensus/consensus_settings.h"
#include "src/common/search/freq_dist.h"
#include "src/common/data/char_status.h"
#include "src/common/data/criterion.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/search/constraints.h"
#include "src/common/search/search_settings.h"
#include "tests/src/common/data/status_fixture.h"
#include "zek/base/int_set.h"

namespace {

using status_test::StatusTest;

struct StatisticCase {
    const char* name;
    int test;
    std::vector<double> scores;   // best score of each replicate, in order
    std::vector<double> expected; // values stored
    uint32_t tail;                // values not greater than the real data's
};

class PermuteStatistic : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        setCompareScoresFxn(kCriterionParsimony);
    }
};

TEST_F(PermuteStatistic, ValuesTailCountAndProbability) {
    const std::vector<StatisticCase> cases = {
        // Real data shorter than every permuted data set: P = 1/R.
        {"ptp shortest", kPermTestPTP, {20, 25, 24, 26, 25}, {20, 25, 24, 26, 25}, 1},
        // Ties count as not greater.
        {"ptp ties", kPermTestPTP, {24, 25, 24, 23, 26}, {24, 25, 24, 23, 26}, 3},
        // T-PTP: the difference even minus odd of each pair; the first pair is
        // the real data.
        {"tptp", kPermTestTPTP, {20, 25, 30, 31, 28, 27, 29, 29}, {-5, -1, 1, 0}, 1},
        {"tptp tie", kPermTestTPTP, {30, 31, 28, 29, 28, 27}, {-1, -1, 1}, 2},
    };
    for (const StatisticCase& c : cases) {
        SCOPED_TRACE(c.name);
        PermuteData pd;
        pd.test = c.test;
        pd.distrib = createScoreDistrib(uint32_t(c.scores.size()));
        for (uint32_t r = 0; r < c.scores.size(); r++)
            ASSERT_EQ(storePermTestResults(&pd, r, c.scores[r]), 0);
        EXPECT_EQ(pd.values, c.expected);
        EXPECT_EQ(pd.real, c.expected[0]);
        EXPECT_EQ(permTailCount(&pd), c.tail);
        EXPECT_DOUBLE_EQ(permTailProbability(&pd), double(c.tail) / double(c.expected.size()));
        destroyScoreDistrib(pd.distrib);
    }
}

// The T-PTP table prints the differences negated (so that they read as the
// legend says: incompatible minus compatible), in increasing order of the
// stored differences, with "*" on the real value; P = 2k/R, R the number of
// searches.
TEST_F(PermuteStatistic, TptpTableNegatesTheDifferences) {
    PermuteData pd;
    pd.test = kPermTestTPTP;
    pd.distrib = createScoreDistrib(4);
    const double scores[] = {20, 25, 30, 31, 28, 27, 29, 29};
    for (uint32_t r = 0; r < 8; r++)
        storePermTestResults(&pd, r, scores[r]);
    status_test::gLines.clear();
    ASSERT_EQ(showPermTestResults(&pd, false, "", ""), 0);
    const std::string out = output();
    EXPECT_NE(out.find("            5*            1\n            1             1\n"
                       "            0             1\n           -1             1\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("length of shortest tree not compatible with constraints minus"), std::string::npos);
    EXPECT_NE(out.find("  P = 0.250000"), std::string::npos);
    destroyScoreDistrib(pd.distrib);
}

// 6 taxa: character 0 constant, 1 excluded, 2 with a polymorphic cell, the
// rest variable.
constexpr const char* kMatrix = "dimensions ntax=6 nchar=8; format symbols=\"012\";\nmatrix\n"
                                "a 00(01)10122\n"
                                "b 01011120\n"
                                "c 00001201\n"
                                "d 01101011\n"
                                "e 00100200\n"
                                "f 01111110\n;\nend;\n";

// The cells of each column, taxon by taxon, a polymorphic cell marked "p".
using Columns = std::vector<std::vector<std::string>>;
Columns columns(const DataInfo* d) {
    Columns out(d->nchar);
    for (uint32_t c = 0; c < d->nchar; c++)
        for (uint32_t t = 0; t < d->ntax; t++)
            out[c].push_back(std::to_string(getXijStored(d, int(t), int(c))) +
                             (isPolyCell(d, int(t), int(c)) ? "p" : ""));
    return out;
}

class PermuteMatrixTest : public StatusTest, public ::testing::WithParamInterface<bool> {};

// Shuffles 200 times among taxa b..f (a kept, as an outgroup would be): the
// constant and the excluded character never move, taxon a keeps its cells,
// every column keeps its cells (with their polymorphic marks), the columns
// do change, and afterwards the data set is as it was.
TEST_P(PermuteMatrixTest, ShufflesVariableColumnsAmongChosenTaxaAndRestores) {
    setDataStorageMode(GetParam() ? 1 : 0);
    load(kMatrix);
    DataInfo* d = data();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->compact != 0, GetParam());
    excludeCharactersInRange(d, 1, 1);
    ASSERT_EQ(afterCharInclusionChange(d), 0);
    ASSERT_EQ(checkCharStatusUpdate(d), 0);
    ASSERT_TRUE(d->charFlags[0] & kCharConstant);
    const Columns before = columns(d);
    PermutedMatrix pm;
    ASSERT_EQ(beginPermutedMatrix(&pm, d), 0);
    PermuteData pd;
    pd.rng = initRNG(4711, 0, 0, 0);
    pd.taxa = {1, 2, 3, 4, 5};
    std::vector<bool> changed(d->nchar, false);
    for (int rep = 0; rep < 200; rep++) {
        permuteMatrix(&pd, &pm);
        const Columns now = columns(d);
        for (uint32_t c = 0; c < d->nchar; c++) {
            ASSERT_EQ(now[c][0], before[c][0]) << c; // taxon a keeps its cell
            if (now[c] != before[c]) changed[c] = true;
            // The same cells, with their marks, in another order.
            std::vector<std::string> a = now[c], b = before[c];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b) << c;
        }
    }
    EXPECT_FALSE(changed[0]);
    EXPECT_FALSE(changed[1]);
    for (uint32_t c = 2; c < d->nchar; c++)
        EXPECT_TRUE(changed[c]) << c;
    endPermutedMatrix(&pm);
    EXPECT_EQ(d->compact != 0, GetParam());
    EXPECT_EQ(columns(d), before);
    setDataStorageMode(1);
}

INSTANTIATE_TEST_SUITE_P(StorageModes, PermuteMatrixTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Compact" : "Full";
                         });

// 8 taxa with a nested group structure (every character compatible with
// the tree ((..(G,H),F),...)): the PTP test of 100 replicates finds the real
// data shorter than all 99 permuted data sets; the T-PTP test of 100
// replicates on (F,G) runs 200 searches and stores 100 differences.
constexpr const char* kNested = "dimensions ntax=8 nchar=16; format symbols=\"01\";\nmatrix\n"
                                "A 0000000000000000\n"
                                "B 1100000000000010\n"
                                "C 1110000000000001\n"
                                "D 1111000000000100\n"
                                "E 1111100000001000\n"
                                "F 1111110000000000\n"
                                "G 1111111000000000\n"
                                "H 1111111100000000\n;\nend;\n";

// The count column of the table under the dashes, up to the legend.
uint32_t tableTotal(const std::string& out) {
    const size_t from = out.find("-------------------------\n");
    const size_t to = out.rfind('\n', out.find("* = length", from));
    uint32_t total = 0;
    std::string line;
    for (size_t at = out.find('\n', from) + 1; at < to;) {
        const size_t end = out.find('\n', at);
        line = out.substr(at, end - at);
        const size_t last = line.find_last_of(' ');
        if (last != std::string::npos && line.find_first_not_of(' ') != std::string::npos)
            total += uint32_t(std::stoul(line.substr(last + 1)));
        at = end + 1;
    }
    return total;
}

class PermuteCommand : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        saved_ = permOpt;
        load(kNested);
    }
    void TearDown() override {
        permOpt = saved_;
        StatusTest::TearDown();
    }
    PermuteOptions saved_{};
};

TEST_F(PermuteCommand, HundredReplicatesOfRealDataShorterThanEveryPermutation) {
    const Columns before = columns(data());
    ASSERT_EQ(run("nreps=100 pseed=7 search=bandb;", doPermuteCmd), 0) << output();
    const std::string out = output();
    EXPECT_NE(out.find("Results of PTP test:"), std::string::npos) << out;
    EXPECT_NE(out.find("           12*            1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  P = 0.010000"), std::string::npos) << out;
    EXPECT_EQ(tableTotal(out), 100u) << out;
    EXPECT_EQ(columns(data()), before);
}

TEST_F(PermuteCommand, TptpRunsTwoSearchesPerReplicate) {
    ASSERT_EQ(run("fg = ((F,G));", defineConstraint), 0) << output();
    ASSERT_EQ(run("test=tptp constraints=fg nreps=100 pseed=3 search=bandb;", doPermuteCmd), 0) << output();
    const std::string out = output();
    EXPECT_NE(out.find("Results of T-PTP test:"), std::string::npos) << out;
    EXPECT_EQ(tableTotal(out), 100u) << out;
    EXPECT_EQ(out.find("Maxtrees"), std::string::npos) << out;
    // The constraint settings are as before the command.
    EXPECT_FALSE(srch.enforce);
}

} // namespace
