/*
 * Checks the word-array bit vectors, and the population counts beneath them, against slow
 * reference code and hand-worked values. The scalar and SSSE3 counts are called directly and also
 * through dispatching functions that follow the global cpuSupport, so the fixture saves that byte
 * before a test and puts it back after it. Random words come from generators with fixed seeds,
 * which makes a failure repeatable. The set operations are checked both for the words they write
 * and for the small code they return.
 */
#include "zek/base/bit_vector.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "zek/base/memory.h"

namespace {

bool haveSSSE3() {
    return __builtin_cpu_supports("ssse3");
}

// Restores the count path chosen by start-up after each test.
class BitVecTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = cpuSupport.load(); }
    void TearDown() override { cpuSupport = saved_; }
    uint8_t saved_ = 0;
};

// Counts one bit at a time over bytes, so it needs no alignment and shares no table or vector
// instruction with the code under test.
uint32_t referenceCount(const void* p, size_t bytes) {
    uint32_t n = 0;
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < bytes; i++)
        for (int k = 0; k < 8; k++)
            n += (b[i] >> k) & 1;
    return n;
}

std::vector<uint64_t> randomWords(std::mt19937_64& rng, size_t n, int density) {
    std::vector<uint64_t> v(n);
    for (auto& w : v) {
        // density 0: sparse (few bits), 1: random, 2: dense
        w = rng();
        // ANDing four random words leaves a bit set with chance 1/16, about 4 bits in 64. The OR
        // of three words below sets it with chance 7/8, about 56 bits.
        if (density == 0) w &= rng() & rng() & rng();
        if (density == 2) w |= rng() | rng();
    }
    return v;
}

TEST_F(BitVecTest, TablesAndWordCounts) {
    // The table is checked before the word counts because the loop below uses it as its own
    // reference.
    for (int b = 0; b < 256; b++) {
        unsigned char byte = static_cast<unsigned char>(b);
        EXPECT_EQ(nbitsTable[b], referenceCount(&byte, 1)) << b;
    }
    std::mt19937_64 rng(1);
    for (int i = 0; i < 2000; i++) {
        // The shift clears the top i % 64 bits, so the words range from full 64-bit values down to
        // a single low bit.
        uint64_t w = rng() >> (i % 64);
        uint32_t tableSum = 0;
        for (int k = 0; k < 8; k++)
            tableSum += nbitsTable[(w >> (8 * k)) & 0xFF];
        ASSERT_EQ(bitCount(w), tableSum) << w;
    }
    EXPECT_EQ(bitCount(~uint64_t(0)), 64u);
    EXPECT_EQ(getLowestBit(0), -1);
    EXPECT_EQ(getHighestBit(0), -1);
    EXPECT_EQ(getLowestBit(uint64_t(1) << 63), 63);
    EXPECT_EQ(getHighestBit(1), 0);
    EXPECT_EQ(getLowestBit(0x50), 4);
    EXPECT_EQ(getHighestBit(0x50), 6);
}

TEST_F(BitVecTest, ScalarAndSSSE3CountsAgreeOnRandomData) {
    if (!haveSSSE3()) GTEST_SKIP() << "no SSSE3 on this processor";
    std::mt19937_64 rng(42);
    // Lengths around the 31-block accumulation step of the SSSE3 count; all
    // densities, including all-ones blocks that fill the byte counters.
    for (uint32_t blocks : {0u, 1u, 2u, 30u, 31u, 32u, 62u, 63u, 100u, 1000u}) {
        for (int density = 0; density <= 3; density++) {
            // One extra word so the blocks can start off a 16-byte boundary.
            std::vector<uint64_t> words = randomWords(rng, 2 * blocks + 1, density % 3);
            // Density 3 is drawn as 0 and then overwritten with ones, so each byte holds 8 bits.
            // After 31 blocks a byte counter stands at 31 * 8 = 248; a 32nd block would make 256,
            // which no longer fits in 8 bits.
            if (density == 3) std::fill(words.begin(), words.end(), ~uint64_t(0));
            for (int offset : {0, 1}) {
                auto* p = reinterpret_cast<const __m128i*>(words.data() + offset);
                uint32_t expected = referenceCount(p, 16 * size_t(blocks));
                ASSERT_EQ(vBitCountNwdScalar(p, blocks), expected) << blocks << " " << density;
                ASSERT_EQ(vBitCountNwdSSSE3(p, blocks), expected) << blocks << " " << density;
                for (uint8_t path : {0, 1}) {
                    cpuSupport = path;
                    ASSERT_EQ(vBitCountNwd(p, blocks), expected) << "path " << int(path);
                }
                // With no blocks there is a single word of 8 bytes, so a 16-byte load would read
                // past the vector at either offset.
                if (blocks > 0) {
                    __m128i v = _mm_loadu_si128(p);
                    uint32_t one = referenceCount(p, 16);
                    EXPECT_EQ(vBitCountScalar(v), one);
                    EXPECT_EQ(vBitCountSSSE3(v), one);
                    cpuSupport = 1;
                    EXPECT_EQ(vBitCount(v), one);
                    cpuSupport = 0;
                    EXPECT_EQ(vBitCount(v), one);
                }
            }
        }
    }
}

TEST_F(BitVecTest, ScalarCountsWithoutSSSE3) {
    cpuSupport = 0;
    // The first block has 64 + 2 = 66 bits and the second 8 bytes of 4 bits, 32. The alignment is
    // needed by _mm_load_si128 below, which may fault on an address that is not a multiple of 16.
    alignas(16) uint64_t words[4] = {~uint64_t(0), 0x8000000000000001ull, 0x0F0F0F0F0F0F0F0Full, 0};
    auto* p = reinterpret_cast<const __m128i*>(words);
    EXPECT_EQ(vBitCount(_mm_load_si128(p)), 66u);
    EXPECT_EQ(vBitCountNwd(p, 2), 66u + 32u);
    EXPECT_EQ(vBitCountNwd(p, 0), 0u);
}

TEST_F(BitVecTest, AllocationAndArrays) {
    clearMemoryErrorStatus();
    EXPECT_EQ(allocBitVec(0), nullptr);
    EXPECT_FALSE(memoryErrorHasOccurred());
    BitVec v = allocBitVec(65);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 0u);
    EXPECT_EQ(deallocBitVec(v), 0);

    BitVec* array = allocBitVecArray(5, 130); // 3 words each
    ASSERT_NE(array, nullptr);
    for (int i = 0; i < 5; i++)
        setBitVecToMask(array[i], uint32_t(i * 30), 3);
    // Vector i holds its lowest i * 30 bits, so each count differs and a mix-up in the order of
    // the vectors would show.
    uint32_t* cards = storeBitVecCards(array, 5, 3);
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(cards, cards + 5), (std::vector<uint32_t>{0, 30, 60, 90, 120}));
    deallocArray(cards);
    zeroBitVecArray(array, 4, 3);
    EXPECT_EQ(countOneBits(array[3], 3), 0u);
    EXPECT_EQ(countOneBits(array[4], 3), 120u);
    EXPECT_EQ(deallocBitVecArray(array), nullptr);
}

TEST_F(BitVecTest, MasksComplementsAndFullness) {
    uint64_t v[3];
    struct {
        uint32_t bits;
        uint64_t w0, w1, w2;
    } masks[] = {{0, 0, 0, 0},
                 {1, 1, 0, 0},
                 {64, ~0ull, 0, 0},
                 {65, ~0ull, 1, 0},
                 {192, ~0ull, ~0ull, ~0ull},
                 {500, ~0ull, ~0ull, ~0ull}}; // beyond the words: the words are full, nothing more
    for (auto& m : masks) {
        // Filling with junk first shows that the words above the mask are really cleared and not
        // just found to be zero.
        std::memset(v, 0xA5, sizeof v);
        setBitVecToMask(v, m.bits, 3);
        EXPECT_EQ(v[0], m.w0) << m.bits;
        EXPECT_EQ(v[1], m.w1) << m.bits;
        EXPECT_EQ(v[2], m.w2) << m.bits;
    }

    uint64_t empty[2] = {0, 0}, comp[2] = {7, 7};
    // Of the second word just 70 - 64 = 6 bits belong to the vector, so the complement is masked
    // to 0x3F. The output starts as 7 in both words to prove that each is written.
    bitVecComplement(empty, 70, 2, comp);
    EXPECT_EQ(comp[0], ~0ull);
    EXPECT_EQ(comp[1], 0x3Full);         // bits 64..69 only
    bitVecComplement(comp, 70, 2, comp); // in place
    EXPECT_EQ(comp[0], 0u);
    EXPECT_EQ(comp[1], 0u);
    uint64_t untouched[1] = {5};
    bitVecComplement(empty, 0, 0, untouched);
    EXPECT_EQ(untouched[0], 5u);

    uint64_t full[2] = {~0ull, 0x3F};
    // Fullness looks at the first bits up to the given number and ignores the rest. These words
    // hold 64 + 6 = 70 ones, so 71 fails. Once bit 40 is cleared, bits 0 to 39 are still set, so
    // 40 passes and 64 fails.
    EXPECT_EQ(isBitVecFull(full, 64), 1);
    EXPECT_EQ(isBitVecFull(full, 70), 1);
    EXPECT_EQ(isBitVecFull(full, 71), 0);
    full[0] &= ~(1ull << 40);
    EXPECT_EQ(isBitVecFull(full, 64), 0);
    EXPECT_EQ(isBitVecFull(full, 40), 1);
}

TEST_F(BitVecTest, SearchesAndItemLists) {
    uint64_t v[2] = {0, 0};
    int32_t items[] = {3, 64, 70, -1, 500}; // the last two lie outside and are ignored
    setBitVecFromItemList(v, items, 5, 2);
    EXPECT_EQ(v[0], 1ull << 3);
    EXPECT_EQ(v[1], (1ull << 0) | (1ull << 6));
    EXPECT_EQ(firstOneBit(v, 2), 3);
    EXPECT_EQ(nextOneBit(v, 128, 2, 3), 3); // a start on a set bit returns it
    EXPECT_EQ(nextOneBit(v, 128, 2, 4), 64);
    EXPECT_EQ(nextOneBit(v, 128, 2, 65), 70);
    EXPECT_EQ(nextOneBit(v, 128, 2, 71), -1);
    EXPECT_EQ(nextOneBit(v, 70, 2, 65), -1); // bit 70 lies beyond 70 bits
    EXPECT_EQ(nextOneBit(v, 128, 2, 128), -1);
    uint64_t none[2] = {0, 0};
    EXPECT_EQ(firstOneBit(none, 2), -1);

    int32_t out[80];
    EXPECT_EQ(loadItemListFromBitVec(v, 71, 0, out), 3u);
    EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{3, 64, 70}));
    // Of the 70 positions, 3 and 64 are set, which leaves 68. Each set bit shifts the later
    // entries by one: index 3 holds 4, and index 63 holds 65.
    EXPECT_EQ(loadItemListFromBitVec(v, 70, 1, out), 68u); // the clear bits below 70
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 4);
    EXPECT_EQ(out[62], 63);
    EXPECT_EQ(out[63], 65);
    EXPECT_EQ(out[67], 69);

    setSingletonBitVec(v, 100, 2);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 1ull << 36);
    EXPECT_EQ(isBitVecSingleton(v, 2), 1);
    // Each word now has exactly one bit, but the vector has two: the test must add up over the
    // words.
    v[0] = 1;
    EXPECT_EQ(isBitVecSingleton(v, 2), 0);
    EXPECT_EQ(isBitVecSingleton(none, 2), 0);
}

// Set algebra against a reference on random vectors, including results
// written over an input.
TEST_F(BitVecTest, AlgebraMatchesAReference) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 300; round++) {
        uint32_t words = 1 + uint32_t(rng() % 5);
        int density = round % 3;
        auto a = randomWords(rng, words, density);
        auto b = randomWords(rng, words, density);
        // Equal vectors, an empty first operand and one with a single bit hardly ever come up at
        // random, yet they lead to return codes of their own, so some rounds force them.
        if (round % 7 == 0) b = a;
        if (round % 11 == 0) std::fill(a.begin(), a.end(), 0);
        if (round % 13 == 0) {
            std::fill(a.begin(), a.end(), 0);
            a[rng() % words] = 1ull << (rng() % 64);
        }

        // The expected codes add 0, 1 or 2 for each word with no, one or several bits. The sum is
        // 0 for an empty result, 1 for a single member and at least 2 otherwise; it is not capped,
        // as the words {1, 3} give 1 + 2 = 3.
        uint32_t interInd = 0, unionInd = 0;
        bool anyDiff = false, disjoint = true, aInB = true, equal = true;
        std::vector<uint64_t> inter(words), uni(words), diff(words);
        for (uint32_t i = 0; i < words; i++) {
            inter[i] = a[i] & b[i];
            uni[i] = a[i] | b[i];
            diff[i] = a[i] & ~b[i];
            for (uint64_t w : {inter[i]})
                interInd += w == 0 ? 0 : (referenceCount(&w, 8) == 1 ? 1 : 2);
            for (uint64_t w : {uni[i]})
                unionInd += w == 0 ? 0 : (referenceCount(&w, 8) == 1 ? 1 : 2);
            anyDiff |= diff[i] != 0;
            disjoint &= inter[i] == 0;
            aInB &= diff[i] == 0;
            equal &= a[i] == b[i];
        }

        std::vector<uint64_t> out(words);
        EXPECT_EQ(bitVecIntersection(a.data(), b.data(), out.data(), words), interInd);
        EXPECT_EQ(out, inter);
        EXPECT_EQ(bitVecIntersection(a.data(), b.data(), nullptr, words), interInd);
        EXPECT_EQ(bitVecUnion(a.data(), b.data(), out.data(), words), unionInd);
        EXPECT_EQ(out, uni);
        EXPECT_EQ(bitVecUnion(a.data(), b.data(), nullptr, words), unionInd);
        EXPECT_EQ(bitVecSubtract(a.data(), b.data(), out.data(), words), anyDiff ? 1 : 0);
        EXPECT_EQ(out, diff);
        EXPECT_EQ(bitVecSubtract(a.data(), b.data(), nullptr, words), anyDiff ? 1 : 0);
        EXPECT_EQ(areBitVecsDisjoint(a.data(), b.data(), words), disjoint ? 1 : 0);
        // The answer has three values: 0 for no subset, -1 for equal vectors and 1 for a proper
        // subset, so a plain truth test accepts both kinds of subset.
        EXPECT_EQ(isBitVecSubset(a.data(), b.data(), words), !aInB ? 0 : (equal ? -1 : 1));
        uint32_t total = 0;
        for (auto w : a)
            total += referenceCount(&w, 8);
        EXPECT_EQ(countOneBits(a.data(), words), total);

        // The output may be the first operand for intersection and subtraction, and the second for
        // union; each word must be read before it is overwritten.
        auto inPlace = a;
        bitVecIntersection(inPlace.data(), b.data(), inPlace.data(), words);
        EXPECT_EQ(inPlace, inter);
        inPlace = b;
        bitVecUnion(a.data(), inPlace.data(), inPlace.data(), words);
        EXPECT_EQ(inPlace, uni);
        inPlace = a;
        bitVecSubtract(inPlace.data(), b.data(), inPlace.data(), words);
        EXPECT_EQ(inPlace, diff);
        copyBitVec(a.data(), out.data(), words);
        EXPECT_EQ(out, a);
    }
    // Two vectors of no words count as equal, and the null pointers are not followed.
    EXPECT_EQ(isBitVecSubset(nullptr, nullptr, 0), -1);
}

} // namespace
