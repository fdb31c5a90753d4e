// Model selection: the candidates of each model set and rate-variant choice
// (names, numbers, parameter counts) and the refusals of the record;
// partitioning schemes: the Bell numbers and the limit of the exhaustive
// search, the order of all schemes and of greedy merging, and ties; the
// clock test's parameter counts and exclusion thresholds.
#include "tests/src/common/data/status_fixture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "src/common/ml_analyses/auto_model.h"
#include "src/common/ml_analyses/auto_partition.h"
#include "src/common/ml_analyses/clock_checker.h"
#include "src/common/ml_analyses/ml_command_settings.h"
#include "src/common/models/model_list.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_commands.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/partitions.h"
#include "src/common/models/ml_settings.h"
#include "src/common/ml_analyses/model_commands.h"
#include "src/common/likelihood/model_group.h"
#include "zek/base/partition_list.h"

namespace {

using status_test::StatusTest;

constexpr const char* kDna = "dimensions ntax=4 nchar=12; format datatype=dna; matrix\n"
                             "alpha ACGTACGTACGT\n"
                             "beta  ACGTACGTACTT\n"
                             "gamma ACGAACGTACTT\n"
                             "delta ACGAACGTCCTA\n"
                             ";\nend;\n";

class ModelSelectionTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        if (getActiveMLGroup() == nullptr || countModels() == 0) ASSERT_EQ(initDefaultModelGroup(), 0);
        saved_ = autoMod;
        load(kDna);
    }
    void TearDown() override {
        autoMod = saved_;
        StatusTest::TearDown();
    }
    void variants(bool e, bool i, bool g, bool ig) {
        autoMod.equalRates = e;
        autoMod.invarSites = i;
        autoMod.gammaRates = g;
        autoMod.IplusG = ig;
    }
    static std::vector<std::string> names(const EvalModData* emd) {
        std::vector<std::string> out;
        char buf[16];
        for (int i = 0; i < emd->nCand; ++i) {
            const int N = (*emd->modelSet)[size_t(i / emd->nVar)] * emd->nVar + i % emd->nVar;
            out.push_back(modelNameForNum(emd, N, buf, sizeof buf));
        }
        return out;
    }
    AutoModelOptions saved_{};
};

// The sets hold 6, 10, 14, 22 and 1 schemes; with the four variants j7
// gives 56 candidates in the order JC, JC+I, JC+G, JC+I+G, F81, ...; the
// parameter counts follow the frequencies, the rate classes and the
// variant.
TEST_F(ModelSelectionTest, CandidatesOfTheSetsAndTheirParameterCounts) {
    variants(true, true, true, true);
    const struct {
        int set;
        int nCand;
    } sets[] = {{0, 24}, {1, 40}, {2, 56}, {3, 88}, {4, 4}};
    for (const auto& c : sets) {
        EvalModData* emd = createEvalModData(c.set, false, true, true, false, kXicNone, 1, 1, true);
        ASSERT_NE(emd, nullptr);
        EXPECT_EQ(emd->nCand, c.nCand) << c.set;
        destroyEvalModData(emd);
    }
    EvalModData* emd = createEvalModData(2, false, true, true, false, kXicAICc, 1, 1, true);
    ASSERT_NE(emd, nullptr);
    const std::vector<std::string> n = names(emd);
    ASSERT_EQ(n.size(), 56u);
    EXPECT_EQ(std::vector<std::string>(n.begin(), n.begin() + 6),
              (std::vector<std::string>{"JC", "JC+I", "JC+G", "JC+I+G", "F81", "F81+I"}));
    EXPECT_EQ(n[32], "TIMef");
    EXPECT_EQ(n[55], "GTR+I+G");
    EXPECT_EQ(emd->nSlots, 2);
    EXPECT_STREQ(emd->name[0], "AICc");
    EXPECT_STREQ(emd->name[1], "BIC");
    destroyEvalModData(emd);

    // k = [+I] + [+G] + 3 for free frequencies + the free rate classes.
    emd = createEvalModData(3, false, true, false, false, kXicNone, 1, 1, true);
    ASSERT_NE(emd, nullptr);
    const struct {
        int table;
        bool gamma, inv;
        int k;
        const char* name;
    } counts[] = {
        {0, false, false, 0, "JC"},     {0, true, true, 2, "JC+I+G"},      {1, false, false, 3, "F81"},
        {2, false, true, 2, "K80+I"},   {3, true, false, 5, "HKY+G"},      {6, false, false, 2, "K81"},
        {9, false, false, 5, "TPM2uf"}, {14, true, true, 5, "TIM2ef+I+G"}, {18, false, false, 4, "TVMef"},
        {20, false, false, 5, "SYM"},   {21, true, true, 10, "GTR+I+G"}};
    char buf[16];
    for (const auto& c : counts) {
        const int N = encodeModelNum(emd, c.table, c.gamma, c.inv);
        ASSERT_GE(N, 0) << c.name;
        EXPECT_STREQ(modelNameForNum(emd, N, buf, sizeof buf), c.name);
        EXPECT_EQ(getParamCount(emd, N), c.k) << c.name;
    }
    destroyEvalModData(emd);
}

// Without equal rates the first candidate is JC with the first requested
// variant; with +I+G alone there is one candidate per scheme.
TEST_F(ModelSelectionTest, RateVariantChoices) {
    variants(false, true, true, true);
    EvalModData* emd = createEvalModData(0, true, false, false, false, kXicNone, 1, 1, true);
    ASSERT_NE(emd, nullptr);
    EXPECT_EQ(names(emd)[0], "JC+I");
    EXPECT_EQ(getParamCount(emd, 0), 1);
    EXPECT_EQ(names(emd)[2], "JC+I+G");
    EXPECT_EQ(getParamCount(emd, 2), 2);
    EXPECT_EQ(encodeModelNum(emd, 0, false, false), -1);
    destroyEvalModData(emd);

    variants(false, false, false, true);
    emd = createEvalModData(0, true, false, false, false, kXicNone, 1, 1, true);
    ASSERT_NE(emd, nullptr);
    EXPECT_EQ(names(emd),
              (std::vector<std::string>{"JC+I+G", "F81+I+G", "K80+I+G", "HKY+I+G", "SYM+I+G", "GTR+I+G"}));
    destroyEvalModData(emd);
}

// No rate variant: 856; no criterion: 857; a criterion named only by
// lset gets its slot.
TEST_F(ModelSelectionTest, RefusalsAndTheLsetSlot) {
    variants(false, false, false, false);
    EXPECT_EQ(createEvalModData(2, true, true, true, true, kXicNone, 1, 1, true), nullptr);
    EXPECT_EQ(errorNumbers(), std::vector<int>{856});
    variants(true, false, false, false);
    EXPECT_EQ(createEvalModData(2, false, false, false, false, kXicNone, 1, 1, true), nullptr);
    EXPECT_EQ(errorNumbers(), (std::vector<int>{856, 857}));
    EvalModData* emd = createEvalModData(2, false, false, false, false, kXicDT, 1, 1, true);
    ASSERT_NE(emd, nullptr);
    EXPECT_EQ(emd->nSlots, 1);
    EXPECT_EQ(emd->dtSlot, 0);
    EXPECT_EQ(emd->brLens.size(), size_t(emd->nCand));
    destroyEvalModData(emd);
}

// ---- partitioning schemes ----------------------------------------------------------

TEST(PartitionSchemes, BellNumbersAndTheLimitOfTheExhaustiveSearch) {
    const std::vector<double> b = bellNumbers(16);
    const double expected[] = {1,       1,        2,         5,          15,           52,
                               203,     877,      4140,      21147,      115975,       678570,
                               4213597, 27644437, 190899322, 1382958545, 10480142147.0};
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(b[size_t(i)], expected[i]) << i;
    EXPECT_EQ(checkAllSchemesLimits(15), 0);
    EXPECT_EQ(checkAllSchemesLimits(1), 0);
    EXPECT_EQ(checkAllSchemesLimits(16), 1);
    EXPECT_EQ(checkAllSchemesLimits(40), 1);
}

// Three subsets: the five schemes in restricted-growth order, seven
// distinct block subsets among them; the count matches the Bell numbers up
// to seven subsets.
TEST(PartitionSchemes, AllSchemesInOrder) {
    std::vector<std::string> seen;
    std::set<uint32_t> masks;
    ASSERT_EQ(forEachScheme(3,
                            [&](const std::vector<int>& blockOf, int nBlocks) {
                                seen.push_back(schemeText(blockOf));
                                for (int b = 0; b < nBlocks; ++b)
                                    masks.insert(blockMask(blockOf, b));
                                return 0;
                            }),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"1 2 3", "1 2|3", "1 3|2", "1|2 3", "1|2|3"}));
    EXPECT_EQ(masks.size(), 7u);
    const std::vector<double> bell = bellNumbers(7);
    for (int n = 1; n <= 7; ++n) {
        int count = 0;
        forEachScheme(n, [&](const std::vector<int>&, int) { return ++count, 0; });
        EXPECT_EQ(count, int(bell[size_t(n)])) << n;
    }
    // A non-zero answer stops the walk.
    int visits = 0;
    EXPECT_EQ(forEachScheme(4, [&](const std::vector<int>&, int) { return ++visits == 3 ? 2 : 0; }), 2);
    EXPECT_EQ(visits, 3);
}

// Greedy on three subsets: the singletons, the three merges of a pair, then
// the merge of the two blocks left; the best step's pair stays merged; equal
// scores keep the earlier scheme.
TEST(PartitionSchemes, GreedyMergeOrderAndTies) {
    std::vector<std::string> seen;
    auto byText = [&](const std::vector<std::pair<std::string, double>>& scores) {
        return [&seen, scores](const Scheme& s, bool*) {
            const std::string t = schemeText(s.blockOf);
            seen.push_back(t);
            for (const auto& [text, v] : scores)
                if (text == t) return v;
            return 100.0;
        };
    };
    GreedyResult r = greedySchemeSearch(
        3, byText({{"1|2|3", 50}, {"1 2|3", 40}, {"1 3|2", 30}, {"1|2 3", 30}, {"1 2 3", 35}}));
    EXPECT_EQ(seen, (std::vector<std::string>{"1|2|3", "1 2|3", "1 3|2", "1|2 3", "1 2 3"}));
    EXPECT_EQ(r.nSchemes, 5);
    EXPECT_EQ(schemeText(r.bestBlockOf), "1 3|2");
    EXPECT_EQ(r.bestNumber, 3);
    EXPECT_EQ(r.bestScore, 30.0);

    // The singletons tie with the best merge: the singletons stay.
    seen.clear();
    r = greedySchemeSearch(3, byText({{"1|2|3", 30}, {"1 3|2", 30}}));
    EXPECT_EQ(schemeText(r.bestBlockOf), "1|2|3");
    EXPECT_EQ(r.bestNumber, 1);

    // Four subsets: 1 + 6 + 3 + 1 schemes, nSub(nSub-1)+1 = 13 block subsets.
    seen.clear();
    std::set<std::string> blocks;
    r = greedySchemeSearch(4, [&](const Scheme& s, bool*) {
        for (int b = 0; b < s.nBlocks; ++b) {
            std::string t;
            for (int k : blockMembers(s, b))
                t += std::to_string(k + 1);
            blocks.insert(t);
        }
        return 1.0;
    });
    EXPECT_EQ(r.nSchemes, 11);
    EXPECT_EQ(blocks.size(), 13u);

    // A stop ends the search.
    int calls = 0;
    r = greedySchemeSearch(4, [&](const Scheme&, bool* stop) {
        if (++calls == 4) *stop = true;
        return 1.0;
    });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(calls, 4);
}

// ---- an Autopartition run -----------------------------------------------------------

// The first and second codon positions nearly constant, the third highly
// variable: a block of its own, with a rate of its own, fits much better.
constexpr const char* kSixTaxa = "dimensions ntax=6 nchar=30; format datatype=dna; matrix\n"
                                 "t1 ACACGAGAATTCAGGCCTGAATTGAGCAAG\n"
                                 "t2 ACACGCGAATTAAGGCCCGACTTTAGCCAG\n"
                                 "t3 ACCCGGGAGTTTAGACCTGAATTTAGAGCT\n"
                                 "t4 ACCCGTGAGTTGAGACCCGACTTGAGATCT\n"
                                 "t5 ACGCGAGATTTCAGTCCAGAGTTCAGGATA\n"
                                 "t6 ACGCGCGATTCAGGTCCGGATTTAAGGCTA\n"
                                 ";\nend;\n";

class AutoPartitionRunTest : public ModelSelectionTest {
  protected:
    void SetUp() override {
        ModelSelectionTest::SetUp();
        savedPart_ = autoPartOpt;
        savedMl_ = ml;
        load(kSixTaxa);
        char dir[] = "/tmp/autopartXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const std::string path = dir_ + "/six.tre";
        std::ofstream(path) << "#NEXUS\nbegin trees;\ntree t = [&U] (t1,t2,((t3,t4),(t5,t6)));\nend;\n";
        ASSERT_EQ(run("file=" + path + ";", doGetTreesCmd), 0) << output();
        // Characters 28-30 lie in no subset; 4 is excluded beforehand.
        ASSERT_EQ(run("pos = one: 1-27\\3, two: 2-27\\3, three: 3-27\\3;", doCharPartitionCmd), 0)
            << output();
        ASSERT_EQ(run("4;", [] { return doExcludeIncludeCmd(true); }), 0) << output();
        variants(true, false, false, false);
    }
    void TearDown() override {
        autoPartOpt = savedPart_;
        ml = savedMl_;
        std::system(("rm -rf " + dir_).c_str());
        ModelSelectionTest::TearDown();
    }
    static std::vector<uint32_t> included() {
        std::vector<uint32_t> out;
        for (uint32_t c = 0; c < data()->nchar; ++c)
            if (!(data()->charFlags[c] & kCharExcluded)) out.push_back(c + 1);
        return out;
    }
    AutoPartitionOptions savedPart_{};
    MLSettings savedMl_{};
    std::string dir_;
};

// With lset the best scheme becomes the model partition "autopart": one
// subset per block named block1, ..., holding the characters of the block's
// minimal subsets in increasing order (the first two codon positions
// interleave), a stored Model per block, subset rates estimated.  With lset=no nothing is
// installed and the settings stay.  Either way the characters included
// before (those outside the partition too) are included afterwards and the
// excluded one stays excluded.
TEST_F(AutoPartitionRunTest, AppliesTheBestSchemeAndRestoresTheCharacters) {
    const std::vector<uint32_t> before = included();
    ASSERT_EQ(before.size(), 29u);
    const int nst = ml.NST;
    ASSERT_EQ(run("partition=pos method=allSchemes criterion=AIC modelset=j3 lset=no showSchemes=yes;",
                  doAutoPartCmd),
              0)
        << output();
    EXPECT_EQ(ml.mpartition, nullptr);
    EXPECT_EQ(ml.NST, nst);
    EXPECT_EQ(included(), before);
    const std::string text = output();
    for (const char* scheme : {"1 2 3\n", "1 2|3\n", "1 3|2\n", "1|2 3\n", "1|2|3\n"})
        EXPECT_NE(text.find(scheme), std::string::npos) << scheme << text;

    // Applied: the third positions apart from the first two.
    ASSERT_EQ(
        run("partition=pos method=greedy criterion=AIC modelset=GTR lset=yes showSchemes=no;", doAutoPartCmd),
        0)
        << output();
    ASSERT_NE(ml.mpartition, nullptr) << output();
    EXPECT_STREQ(ml.mpartition->name, "autopart");
    EXPECT_EQ(included(), before);
    EXPECT_TRUE(ml.estModelRates);
    const SetPtn* ptn = getNexPtn(ml.mpartition);
    ASSERT_EQ(numPtnSubsets(ptn), 2u) << output();
    // Characters from 1, the excluded 4 among them, none of 28-30.
    std::vector<std::vector<int>> expected(2);
    for (int c = 1; c <= 27; ++c)
        expected[c % 3 == 0 ? 1 : 0].push_back(c);
    for (uint32_t b = 0; b < 2; ++b) {
        const std::string name = "block" + std::to_string(b + 1);
        EXPECT_EQ(getPtnSubsetName(ptn, b), name);
        EXPECT_NE(findMatchingModel(name.c_str(), false), nullptr) << name;
        std::vector<int> members;
        for (int32_t c = firstItemInPtnList(ptn->members, b); c >= 0; c = nextItemInPtnList(ptn->members, c))
            members.push_back(c + 1);
        EXPECT_EQ(members, expected[b]) << name;
    }
}

// ---- clock test ------------------------------------------------------------------------

class ClockCountsTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        load(kDna);
    }
};

// A rooted binary tree of 3 taxa: 2 times, 3 branch lengths (the two root
// branches as one), one degree of freedom; a basal trichotomy: n - 1.
TEST_F(ClockCountsTest, TimesBranchLengthsAndDegreesOfFreedom) {
    char path[] = "/tmp/clockcountsXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path);
        out << "#NEXUS\nbegin trees;\n"
               "tree a = [&R] ((alpha,beta),(gamma,delta));\n"
               "tree b = [&R] (alpha,beta,(gamma,delta));\n"
               "tree c = [&R] (alpha,(beta,(gamma,delta)));\n"
               "end;\n";
    }
    ASSERT_EQ(run(std::string("file=") + path + ";", doGetTreesCmd), 0) << output();
    std::remove(path);
    Tree* tree = createTree(0);
    ASSERT_NE(tree, nullptr);
    const struct { int number, nTimes, nBrlens, df; } cases[] = {{1, 3, 5, 2}, {2, 2, 5, 3}, {3, 3, 5, 2}};
    for (const auto& c : cases) {
        ASSERT_EQ(getTree(nullptr, uint32_t(c.number), tree), 0);
        const ClockParamCounts k = clockParamCounts(tree, 4);
        EXPECT_EQ(k.nTimes, c.nTimes) << c.number;
        EXPECT_EQ(k.nBrlens, c.nBrlens) << c.number;
        EXPECT_EQ(k.df, c.df) << c.number;
    }
    destroyTree(tree, 0);
}

// A P value equal to the threshold and a criterion difference equal to the
// threshold do not fail.
TEST(ClockExclusion, ThresholdsAreStrict) {
    const double diff[3] = {2.0, 2.5, 1.0};
    EXPECT_FALSE(clockSubsetFails(1, 0.05, diff, 0.05, 2.0));
    EXPECT_TRUE(clockSubsetFails(1, 0.0499, diff, 0.05, 2.0));
    EXPECT_FALSE(clockSubsetFails(2, 1.0, diff, 0.05, 2.0));
    EXPECT_TRUE(clockSubsetFails(3, 1.0, diff, 0.05, 2.0));
    EXPECT_FALSE(clockSubsetFails(4, 1.0, diff, 0.05, 2.0));
    EXPECT_FALSE(clockSubsetFails(0, 0.0, diff, 0.05, 2.0));
}

} // namespace
