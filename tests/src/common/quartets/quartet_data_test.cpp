// Quartet weights: the dense slot formula and the hash keys, both layouts
// with weights and with presence bits, the storage choice, and the
// operations on whole records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "src/common/quartets/quartet_data.h"
#include "src/common/quartets/quartet_settings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/base/memory.h"

namespace {

// Checks quartet weight storage from the slot arithmetic up to whole tables. Tables come from
// createQwtData and are held by a QwtPtr, so destroyQwtData runs even when a failed ASSERT leaves
// a test early. They are then filled with setQuartetWt or updateQuartetWt and read back with
// getQuartetWt, often with the taxa in another order. The layout is fixed at creation from the
// global qopt.qwtHashThresh, so a test that needs hash tables declares a HashThreshold first.
struct QwtDeleter {
    void operator()(QwtData* q) const { destroyQwtData(q); }
};
using QwtPtr = std::unique_ptr<QwtData, QwtDeleter>;

// Sets the hash threshold for one test (0 megabytes: every table that can
// be a hash table is one).
struct HashThreshold {
    int32_t saved;
    // The initializer reads the old value before the body overwrites it, and the destructor puts
    // it back on each way out of the scope. Declare it before the table is created: changing the
    // threshold later does not turn an existing table into the other layout.
    explicit HashThreshold(int32_t mb) : saved(qopt.qwtHashThresh) { qopt.qwtHashThresh = mb; }
    ~HashThreshold() { qopt.qwtHashThresh = saved; }
};

TEST(QuartetSlots, ExamplesAndOrderInsensitivity) {
    struct Case {
        uint32_t a, b, c, d;
        uint64_t slot;
    };
    // The three resolutions of one taxon set share consecutive slots: with taxa 0 to 3, pairing 3
    // with 0, 1 or 2 gives slot 0, 1 or 2. 43|21 ends the 15 slots of five taxa, hence 14.
    const Case cases[] = {{0, 1, 2, 3, 2}, {0, 2, 1, 3, 1}, {0, 3, 1, 2, 0}, {4, 3, 2, 1, 14}};
    for (const Case& k : cases) {
        EXPECT_EQ(quartetSlot(k.a, k.b, k.c, k.d), k.slot) << k.a << k.b << "|" << k.c << k.d;
        // Swapping the taxa within both pairs, swapping the pairs, and doing both at once name the
        // same quartet, so the slot must not change.
        EXPECT_EQ(quartetSlot(k.b, k.a, k.d, k.c), k.slot);
        EXPECT_EQ(quartetSlot(k.c, k.d, k.a, k.b), k.slot);
        EXPECT_EQ(quartetSlot(k.d, k.c, k.b, k.a), k.slot);
    }
}

TEST(QuartetSlots, BijectionOntoAllSlots) {
    const uint32_t n = 9;
    // Nine taxa give 126 sets of four and 378 slots. A slot below the limit, no slot seen twice
    // and 378 slots in the end together prove that the formula is one to one and leaves no gap.
    std::set<uint64_t> seen;
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l)
                    for (uint64_t s :
                         {quartetSlot(i, j, k, l), quartetSlot(i, k, j, l), quartetSlot(i, l, j, k)}) {
                        EXPECT_LT(s, numResolvedQuartets(n));
                        EXPECT_TRUE(seen.insert(s).second);
                    }
    EXPECT_EQ(seen.size(), numResolvedQuartets(n));
}

// Above 432 taxa the slots pass 2^32: they must not wrap.
TEST(QuartetSlots, SixtyFourBitSlotsAboveFourHundredThirtyTwoTaxa) {
    // This is 7719093375, well above 2^32 = 4294967296, so a 32-bit step anywhere in the slot
    // arithmetic would show in the comparisons below.
    const uint64_t q500 = numResolvedQuartets(500);
    EXPECT_GT(q500, uint64_t(1) << 32);
    EXPECT_EQ(quartetSlot(499, 498, 497, 496), q500 - 1);
    EXPECT_EQ(quartetSlot(499, 0, 2, 1), quartetSlot(0, 499, 1, 2));
    EXPECT_GT(quartetSlot(499, 0, 2, 1), uint64_t(1) << 32);
}

TEST(QuartetHash, KeyHashes) {
    // The exact outputs are pinned, so a change to either hash function fails here even if lookups
    // in a table would still work.
    EXPECT_EQ(smallQuartetKeyHash(0x00010203u), 0xE9D973EFu);
    EXPECT_EQ(wideQuartetKeyHash(0x0000000100020003ull), 0x1555172Du);
}

TEST(QuartetStorage, DenseOrHashChoice) {
    HashThreshold factory(1024);
    struct Case {
        uint32_t n;
        uint64_t expected;
        bool bits, dense;
    };
    // The first four cases sit on both sides of the 1024 megabyte limit. At four bytes a weight,
    // 216 taxa need 1058414040 bytes and 217 need 1078290360, against a limit of 1073741824. At
    // one bit a slot the same limit falls between 513 and 514 taxa.
    const Case cases[] = {
        {216, 1, false, true},
        {217, 1, false, false},
        {513, 1, true, true},
        {514, 1, true, false},
        {217, kQwtCountUnknown, false, true},         // an unknown count asks for the dense table
        {600, numResolvedQuartets(600), false, true}, // 0.8 Q or more: dense whatever the size
    };
    for (const Case& k : cases)
        EXPECT_EQ(qwtWantsDenseTable(k.n, k.expected, k.bits, 1024), k.dense)
            << k.n << (k.bits ? " bits" : "");
}

// Both layouts, weights and bits.
class QuartetWeights : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(QuartetWeights, SetUpdateGetAndCounts) {
    const auto [hash, bits] = GetParam();
    HashThreshold thresh(hash ? 0 : 1024);
    // Only 4 of the 210 slots are announced, so with a threshold of 0 the table becomes a hash
    // table; with 1024 it is dense.
    QwtPtr q(createQwtData(8, 4, bits, false, nullptr, 0));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->direct != 0, !hash);
    EXPECT_EQ(setQuartetWt(q.get(), 0, 1, 2, 3, 0.25f), 0);
    // The bit layout keeps presence alone, so whatever nonzero weight was stored reads back as 1.
    EXPECT_FLOAT_EQ(getQuartetWt(q.get(), 3, 2, 1, 0), bits ? 1.0f : 0.25f);
    EXPECT_FLOAT_EQ(getQuartetWt(q.get(), 0, 2, 1, 3), 0.0f);
    EXPECT_EQ(q->nonZero, 1);
    // Adding 0 to an absent quartet stores no key.
    const uint32_t keys = q->entryCount;
    EXPECT_EQ(updateQuartetWt(q.get(), 4, 5, 6, 7, 0.0f), 0);
    EXPECT_EQ(q->entryCount, keys);
    EXPECT_EQ(q->nonZero, 1);
    // The same quartet in another taxon order: the update has to find the entry set above and add
    // to it, 0.25 + 0.5 = 0.75, not open a second one.
    EXPECT_EQ(updateQuartetWt(q.get(), 1, 0, 3, 2, 0.5f), 0);
    EXPECT_FLOAT_EQ(getQuartetWt(q.get(), 0, 1, 2, 3), bits ? 1.0f : 0.75f);
    if (!bits) {
        // Adding -w to w and setting 0 both lower the count.
        EXPECT_EQ(updateQuartetWt(q.get(), 0, 1, 2, 3, -0.75f), 0);
        EXPECT_EQ(q->nonZero, 0);
    } else {
        EXPECT_EQ(setQuartetWt(q.get(), 0, 1, 2, 3, 0.0f), 0);
        EXPECT_EQ(q->nonZero, 0);
        EXPECT_FLOAT_EQ(getQuartetWt(q.get(), 0, 1, 2, 3), 0.0f);
    }
    // More quartets than the hash table expected: none is lost.
    float w = 1.0f;
    // One resolution, ik|jl, is stored for each of the 70 taxon sets, with weights 1 to 70, so a
    // lost or misplaced entry shows up as a wrong weight.
    for (uint32_t i = 3; i < 8; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l)
                    ASSERT_EQ(setQuartetWt(q.get(), i, k, j, l, w++), 0);
    w = 1.0f;
    for (uint32_t i = 3; i < 8; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    EXPECT_FLOAT_EQ(getQuartetWt(q.get(), k, i, l, j), bits ? 1.0f : w);
                    ++w;
                }
    // The quartet 01|23 used earlier is ij|kl of its set and was brought back to 0, so it adds
    // nothing to the 70.
    EXPECT_EQ(q->nonZero, 70);
    zeroQwt(q.get());
    EXPECT_EQ(q->nonZero, 0);
    EXPECT_FLOAT_EQ(getQuartetWt(q.get(), 7, 5, 6, 4), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(QuartetLayouts, QuartetWeights,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

TEST(QuartetWeightsTotal, RecomputedWhileItIsZero) {
    QwtPtr q(createQwtData(5, kQwtCountUnknown, false, false, nullptr, 0));
    setQuartetWt(q.get(), 0, 1, 2, 3, 1.0f);
    setQuartetWt(q.get(), 0, 2, 1, 3, -1.0f);
    // The weights 1 and -1 cancel, so the total is 0. A cached 0 cannot be told from a total not
    // yet computed, which is why the next call sums again.
    EXPECT_DOUBLE_EQ(calcQwtIncompat(q.get(), 0.0), 0.0);
    setQuartetWt(q.get(), 0, 1, 2, 4, 2.0f);
    EXPECT_DOUBLE_EQ(calcQwtIncompat(q.get(), 0.5), 1.5); // summed again: the cache held 0
    setQuartetWt(q.get(), 0, 1, 3, 4, 2.0f);
    // The stored weights now add up to 4, but the nonzero total 2 is kept: 2 - 0.5 = 1.5. Setting
    // a weight does not refresh the cached total.
    EXPECT_DOUBLE_EQ(calcQwtIncompat(q.get(), 0.5), 1.5); // cached now
}

TEST(QuartetWeightsCopy, FloatSourceAskedForBitsStaysFloat) {
    HashThreshold thresh(0);
    QwtPtr src(createQwtData(6, 3, false, false, nullptr, 0));
    ASSERT_EQ(src->direct, 0);
    setQuartetWt(src.get(), 5, 4, 1, 0, 0.5f);
    setQuartetWt(src.get(), 2, 0, 3, 1, 3.0f);
    // The request for bits gives way to the float source, so no weight is lost. The copy is dense
    // although the source is a hash table and the threshold is still 0.
    QwtPtr copy(copyQwt(src.get(), true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->bitMode, 0);
    EXPECT_EQ(copy->direct, 1);
    EXPECT_FLOAT_EQ(getQuartetWt(copy.get(), 0, 1, 4, 5), 0.5f);
    EXPECT_FLOAT_EQ(getQuartetWt(copy.get(), 0, 2, 1, 3), 3.0f);
    EXPECT_EQ(copy->nonZero, 2);
}

TEST(QuartetList, HeaviestFirstThenByTaxa) {
    // In float, 1 + 1e-12 rounds to exactly 1, because neighbouring values there lie about 1.2e-7
    // apart. Three records therefore tie on weight and the taxa decide, which puts the one with d
    // = 4 last.
    std::vector<Quartet> r = {
        {0, 1, 2, 3, 1.0f}, {0, 2, 1, 3, 5.0f}, {0, 1, 2, 4, 1.0f}, {0, 1, 2, 3, 1.0f + 1e-12f}};
    std::vector<Quartet*> p;
    for (Quartet& x : r)
        p.push_back(&x);
    std::qsort(p.data(), p.size(), sizeof(Quartet*), compareQuartetWeights);
    EXPECT_FLOAT_EQ(p[0]->weight, 5.0f);
    EXPECT_EQ(p[1]->d, 3);
    EXPECT_EQ(p[3]->d, 4);
    QuartetList* list = allocQuartetList(10, 6, 1);
    ASSERT_NE(list, nullptr);
    list->records[9]->a = 5;
    EXPECT_EQ(deallocQuartetList(list), nullptr);
}

TEST(QuartetStoredList, EnumerationOrderInBothLayouts) {
    for (int32_t mb : {1024, 0}) {
        HashThreshold thresh(mb);
        QwtPtr q(createQwtData(6, 4, false, false, nullptr, 0));
        // The quartets are stored in an order unlike the expected one, so the listing cannot just
        // follow insertion.
        setQuartetWt(q.get(), 5, 0, 1, 2, 1.0f); // set 5210, resolution il|jk
        setQuartetWt(q.get(), 3, 2, 1, 0, 2.0f); // set 3210, ij|kl
        setQuartetWt(q.get(), 3, 1, 2, 0, 3.0f); // set 3210, ik|jl
        std::vector<WQuartet> list;
        ASSERT_TRUE(listStoredQuartets(q.get(), &list));
        ASSERT_EQ(list.size(), 3u);
        // Taxon sets come in ascending order, and within a set ij|kl precedes ik|jl. This is not
        // slot order: 32|10 has slot 2 and 31|20 has slot 1.
        EXPECT_FLOAT_EQ(list[0].w, 2.0f);
        EXPECT_FLOAT_EQ(list[1].w, 3.0f);
        EXPECT_FLOAT_EQ(list[2].w, 1.0f);
        EXPECT_EQ(list[2].a, 5u);
        EXPECT_EQ(list[2].b, 0u);
    }
}

} // namespace

namespace {

TEST(QuartetOptions, RetiredSpeciesTreeIsResetAndHugeTaxonCountsRefused) {
    uint8_t flag = 1;
    CmdParam param{};
    param.variable = &flag;
    // The callback returns 0 for success and clears the option through param.variable, so a flag
    // that was switched on has no effect afterwards.
    EXPECT_EQ(showSpeciesTreeDeprecated(&param), 0);
    EXPECT_EQ(flag, 0);
    // Taxon numbers of quartets are 16-bit: more taxa are refused before
    // anything is allocated.
    EXPECT_EQ(createQwtData(70000, 10, false, false, nullptr, 0), nullptr);
}

} // namespace
