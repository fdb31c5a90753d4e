// The partition-homogeneity test's bookkeeping: which characters each search
// includes (the given subsets first, then random partitions of the same
// sizes over the same characters) and how the subset lengths are summed,
// counted and tabulated.
#include "src/common/consensus/hompart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/common/search/freq_dist.h"
#include "src/common/data/criterion.h"
#include "src/common/data/partitions.h"
#include "src/common/trees/tree_scores.h"
#include "tests/src/common/data/status_fixture.h"
#include "zek/base/partition_list.h"

namespace {

using status_test::StatusTest;

// ntax 4, nchar characters of 0/1.
std::string matrixOf(uint32_t nchar) {
    std::string body =
        "dimensions ntax=4 nchar=" + std::to_string(nchar) + "; format symbols=\"01\";\nmatrix\n";
    for (const char* taxon : {"a", "b", "c", "d"}) {
        body += std::string(" ") + taxon + " ";
        for (uint32_t c = 0; c < nchar; c++)
            body += char('0' + ((c + uint32_t(taxon[0])) % 3 == 0));
        body += "\n";
    }
    return body + ";\nend;\n";
}

// A partition whose subset k holds the characters with subset[c] == k
// (-1: in no subset).
SetPtn* partitionOf(const std::vector<int>& subset, uint32_t subsets) {
    SetPtn* ptn = allocSetPtn(uint32_t(subset.size()));
    for (uint32_t c = 0; c < subset.size(); c++)
        if (subset[c] >= 0) addItemToPtnList(ptn->members, uint32_t(subset[c]), c);
    freezePtnList(ptn->members, subsets);
    ptn->subsetCount = subsets;
    return ptn;
}

class HomPartTest : public StatusTest {
  protected:
    void SetUp() override {
        StatusTest::SetUp();
        setCompareScoresFxn(kCriterionParsimony);
    }
};

// Subsets of 300 and 200 characters: the first two searches include the
// given subsets, every random partition has subsets of exactly 300 and 200
// of the same characters, and the characters excluded before or in no subset
// never take part.
TEST_F(HomPartTest, RandomPartitionsKeepTheSubsetSizes) {
    const uint32_t nchar = 504;
    load(matrixOf(nchar));
    DataInfo* d = data();
    std::vector<int> subset(nchar);
    for (uint32_t c = 0; c < nchar; c++)
        subset[c] = c % 5 < 3 ? 0 : 1;
    subset[500] = subset[501] = -1;       // in no subset
    d->charFlags[502] |= kCharExcluded;   // in subset 0 but excluded
    d->charFlags[503] |= kCharEliminated; // in subset 1 but eliminated
    SetPtn* ptn = partitionOf(subset, 2);
    HomPartData hp;
    hp.rng = initRNG(12345, 0, 0, 0);
    ASSERT_EQ(initHomPartition(&hp, ptn, d), 2u);
    ASSERT_EQ(hp.bounds, (std::vector<uint32_t>{0, 300, 500}));
    std::vector<uint32_t> participating;
    for (uint32_t c = 0; c < 500; c++)
        participating.push_back(c);
    std::vector<uint32_t> firstRandom;
    for (uint32_t r = 0; r < 2 * 20; r++) {
        uint32_t count0 = 0, count1 = 0;
        const uint32_t* a = homPartSubsetChars(&hp, r, &count0);
        std::vector<uint32_t> s0(a, a + count0);
        const uint32_t* b = homPartSubsetChars(&hp, ++r, &count1);
        std::vector<uint32_t> s1(b, b + count1);
        ASSERT_EQ(count0, 300u) << r;
        ASSERT_EQ(count1, 200u) << r;
        std::vector<uint32_t> both = s0;
        both.insert(both.end(), s1.begin(), s1.end());
        std::sort(both.begin(), both.end());
        ASSERT_EQ(both, participating) << "partition " << r / 2;
        if (r == 1) {
            for (uint32_t c : s0)
                EXPECT_EQ(subset[c], 0) << c;
        } else if (r == 3) {
            firstRandom = s0;
            const auto given =
                std::count_if(s0.begin(), s0.end(), [&](uint32_t c) { return subset[c] == 0; });
            EXPECT_LT(given, 300) << "a random partition differs from the given one";
        }
    }
    // The same seed draws the same partitions.
    HomPartData again;
    again.rng = initRNG(12345, 0, 0, 0);
    initHomPartition(&again, ptn, d);
    uint32_t n = 0;
    homPartSubsetChars(&again, 0, &n);
    homPartSubsetChars(&again, 1, &n);
    const uint32_t* a = homPartSubsetChars(&again, 2, &n);
    EXPECT_EQ(std::vector<uint32_t>(a, a + n), firstRandom);
    deallocSetPtn(ptn);
}

// Three subsets and four partitions: twelve searches, the sums given 10,
// then 12 (worse), 10 (tied: not worse) and 9.  The P value divides by the
// partitions evaluated; the tied row carries the "*".
TEST_F(HomPartTest, SumsCountOnlyLongerPartitionsAsWorse) {
    HomPartData hp;
    hp.nSubsets = 3;
    hp.distrib = createScoreDistrib(4);
    ASSERT_NE(hp.distrib, nullptr);
    const double lengths[] = {3, 3, 4, 4, 4, 4, 2, 5, 3, 3, 3, 3};
    for (uint32_t r = 0; r < 12; r++)
        ASSERT_EQ(storeHomPartResults(&hp, r, lengths[r]), 0) << r;
    EXPECT_EQ(hp.givenSum, 10);
    EXPECT_EQ(hp.worse, 1u);
    EXPECT_EQ(hp.done, 4u);
    ASSERT_EQ(showHomPartResults(&hp), 0);
    EXPECT_EQ(output(), "\nResults of partition-homogeneity test:\n\n"
                        "        Sum of       Number of\n"
                        "  tree lengths       replicates\n"
                        "  -----------------------------\n"
                        "             9            1\n"
                        "            10*           2\n"
                        "            12            1\n"
                        "              * = sum of lengths for original partition\n"
                        "\n   P value = 1 - (1/4) = 0.750000\n");
    destroyScoreDistrib(hp.distrib);
}

} // namespace
