/*
 * Implements sets of small integers as arrays of 64-bit words, where item i is bit i % 64 of word
 * i / 64. Callers own the vectors and pass the word count with each call, since a vector stores no
 * length. The set operations work word by word and can report whether the result is empty, a
 * singleton or larger without a separate count. Complement, fullness and the scans also take a bit
 * count, because the last word may have positions past the end. The 128-bit counts at the end pick
 * a scalar or SSSE3 path from one shared flag.
 */
#include "zek/base/bit_vector.h"

#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/seg_array.h"

namespace {

constexpr uint64_t kAllOnes = ~uint64_t(0);

// The mask of bits 0 .. n-1 of a word, n in 1 .. 64.
constexpr uint64_t lowMask(uint32_t n) {
    // Shifting a 64-bit value by 64 is undefined, so a full word takes its own branch.
    return n >= 64 ? kAllOnes : (uint64_t(1) << n) - 1;
}

// 1 for a word with one bit, 2 for more, 0 for none.
inline uint32_t sizeIndicator(uint64_t w) {
    // w & (w - 1) clears the lowest one bit, so something is left only if there were at least two:
    // 12 & 11 = 8 gives 2, 8 & 7 = 0 gives 1.
    return uint32_t(w != 0) + uint32_t((w & (w - 1)) != 0);
}

// Bit slicing of one 32-bit lane.
inline uint32_t laneCount(uint32_t x) {
    x = (x & 0x55555555u) + ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    // Each nibble holds at most 4 here, so a sum of two (at most 8) fits in a nibble and one mask
    // after the addition is enough.
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    x += x >> 8;
    x += x >> 16;
    // The low byte now has the total, at most 32, which fits in six bits; the higher bytes hold
    // partial sums that must be dropped.
    return x & 0x3F;
}

} // namespace

// Built from the bit counts of 2-bit values, doubled up to 8 bits.
const uint8_t nbitsTable[256] = {
#define ZEK_B2(n) n, n + 1, n + 1, n + 2
#define ZEK_B4(n) ZEK_B2(n), ZEK_B2(n + 1), ZEK_B2(n + 1), ZEK_B2(n + 2)
#define ZEK_B6(n) ZEK_B4(n), ZEK_B4(n + 1), ZEK_B4(n + 1), ZEK_B4(n + 2)
    ZEK_B6(0), ZEK_B6(1), ZEK_B6(1), ZEK_B6(2)
#undef ZEK_B6
#undef ZEK_B4
#undef ZEK_B2
};

// While this is 0 the scalar counts run. A nonzero value sends calls to SSSE3 instructions, so it
// may be set only on a processor that has them.
std::atomic<uint8_t> cpuSupport{0};

BitVec allocBitVec(uint32_t bits) {
    if (bits == 0) return nullptr;
    return static_cast<BitVec>(allocArray(sizeof(uint64_t), bitVecWords(bits)));
}

int deallocBitVec(BitVec vector) {
    deallocArray(vector);
    return 0;
}

BitVec* allocBitVecArray(uint32_t count, uint32_t bits) {
    uint32_t words = bitVecWords(bits);
    if (words == 0) return nullptr;
    return reinterpret_cast<BitVec*>(allocObjectArray(words * uint32_t(sizeof(uint64_t)), count, 32, 0));
}

BitVec* deallocBitVecArray(BitVec* array) {
    deallocObjectArray(reinterpret_cast<void**>(array));
    return nullptr;
}

void zeroBitVecArray(BitVec* array, uint32_t count, uint32_t words) {
    for (uint32_t i = 0; i < count; i++)
        std::memset(array[i], 0, size_t(words) * sizeof(uint64_t));
}

void copyBitVec(const uint64_t* source, uint64_t* destination, uint32_t words) {
    // memmove keeps the copy correct when the two ranges overlap.
    if (source != destination) std::memmove(destination, source, size_t(words) * sizeof(uint64_t));
}

BitVec setSingletonBitVec(uint64_t* vector, uint32_t bit, uint32_t words) {
    std::memset(vector, 0, size_t(words) * sizeof(uint64_t));
    // A bit beyond the last word is not stored, which leaves the vector empty.
    if (bit / 64 < words) setBit(vector, bit);
    return vector;
}

// Sets bits 0 to bits - 1 and clears the rest. For bits = 70 and words = 3, word 0 becomes all
// ones, word 1 becomes 0x3F and word 2 zero. A count beyond the vector's capacity fills every
// word.
BitVec setBitVecToMask(uint64_t* vector, uint32_t bits, uint32_t words) {
    uint32_t full = bits / 64 < words ? bits / 64 : words;
    for (uint32_t i = 0; i < full; i++)
        vector[i] = kAllOnes;
    for (uint32_t i = full; i < words; i++)
        vector[i] = 0;
    if (full < words && bits % 64 != 0) vector[full] = lowMask(bits % 64);
    return vector;
}

BitVec setBitVecFromItemList(uint64_t* vector, const int32_t* items, uint32_t n, uint32_t words) {
    std::memset(vector, 0, size_t(words) * sizeof(uint64_t));
    for (uint32_t i = 0; i < n; i++)
        if (items[i] >= 0 && uint32_t(items[i]) / 64 < words) setBit(vector, uint32_t(items[i]));
    return vector;
}

// The sum of the per-word indicators is 0 for an empty result, 1 for exactly one bit and at least
// 2 otherwise; it is not a bit count. Each word is computed before it is stored, so out may be a
// or b.
uint32_t bitVecIntersection(const uint64_t* a, const uint64_t* b, uint64_t* out, uint32_t words) {
    uint32_t indicator = 0;
    if (out != nullptr) {
        for (uint32_t i = 0; i < words; i++) {
            uint64_t w = a[i] & b[i];
            out[i] = w;
            indicator += sizeIndicator(w);
        }
    } else {
        for (uint32_t i = 0; i < words; i++)
            indicator += sizeIndicator(a[i] & b[i]);
    }
    return indicator;
}

uint32_t bitVecUnion(const uint64_t* a, const uint64_t* b, uint64_t* out, uint32_t words) {
    uint32_t indicator = 0;
    if (out != nullptr) {
        for (uint32_t i = 0; i < words; i++) {
            uint64_t w = a[i] | b[i];
            out[i] = w;
            indicator += sizeIndicator(w);
        }
    } else {
        for (uint32_t i = 0; i < words; i++)
            indicator += sizeIndicator(a[i] | b[i]);
    }
    return indicator;
}

// Returns 1 if a has a bit that b lacks, else 0. Without an output vector it can stop at the first
// such word; with one it must go on to fill every word.
int bitVecSubtract(const uint64_t* a, const uint64_t* b, uint64_t* out, uint32_t words) {
    if (out == nullptr) {
        for (uint32_t i = 0; i < words; i++)
            if ((a[i] & ~b[i]) != 0) return 1;
        return 0;
    }
    uint64_t any = 0;
    for (uint32_t i = 0; i < words; i++) {
        uint64_t w = a[i] & ~b[i];
        out[i] = w;
        any |= w;
    }
    return any != 0;
}

void bitVecComplement(const uint64_t* source, uint32_t bits, uint32_t words, uint64_t* destination) {
    if (words == 0) return;
    for (uint32_t i = 0; i < words; i++)
        destination[i] = ~source[i];
    // Inverting turns the unused high bits of the last word into ones, so they are cleared again.
    // This expects words to be the exact length for bits: with 70 bits in 2 words, word 1 keeps
    // its low 6 bits.
    if (bits % 64 != 0) destination[words - 1] &= lowMask(bits % 64);
}

uint32_t countOneBits(const uint64_t* vector, uint32_t words) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < words; i++)
        n += bitCount(vector[i]);
    return n;
}

// The caller owns the returned array, which has one count per vector; it is null if the allocation
// fails.
uint32_t* storeBitVecCards(uint64_t* const* vectors, uint32_t count, uint32_t words) {
    uint32_t* cards = allocArrayOf<uint32_t>(count);
    if (cards == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; i++)
        cards[i] = countOneBits(vectors[i], words);
    return cards;
}

int isBitVecSingleton(const uint64_t* vector, uint32_t words) {
    // The union of a vector with itself is the vector, so its indicator is 1 exactly when one bit
    // is set.
    return bitVecUnion(vector, vector, nullptr, words) == 1;
}

int isBitVecFull(const uint64_t* vector, uint32_t bits) {
    uint32_t full = bits / 64;
    for (uint32_t i = 0; i < full; i++)
        if (vector[i] != kAllOnes) return 0;
    if (bits % 64 != 0) {
        uint64_t mask = lowMask(bits % 64);
        if ((vector[full] & mask) != mask) return 0;
    }
    return 1;
}

// Returns 0 if a is not a subset, 1 if it is a proper subset and -1 if the two are equal, so any
// nonzero result means subset.
int isBitVecSubset(const uint64_t* a, const uint64_t* b, uint32_t words) {
    uint64_t differ = 0;
    for (uint32_t i = 0; i < words; i++) {
        if ((a[i] & ~b[i]) != 0) return 0;
        differ |= a[i] ^ b[i];
    }
    return differ != 0 ? 1 : -1;
}

int areBitVecsDisjoint(const uint64_t* a, const uint64_t* b, uint32_t words) {
    for (uint32_t i = 0; i < words; i++)
        if ((a[i] & b[i]) != 0) return 0;
    return 1;
}

int32_t firstOneBit(const uint64_t* vector, uint32_t words) {
    for (uint32_t i = 0; i < words; i++)
        if (vector[i] != 0) return int32_t(i * 64 + uint32_t(getLowestBit(vector[i])));
    return -1;
}

int32_t nextOneBit(const uint64_t* vector, uint32_t bits, uint32_t words, uint32_t start) {
    if (start >= bits) return -1;
    uint32_t last = bitVecWords(bits) < words ? bitVecWords(bits) : words;
    uint32_t i = start / 64;
    if (i >= last) return -1;
    // Drops the bits below start in its own word only; start itself can be the answer.
    uint64_t w = vector[i] & (kAllOnes << (start % 64));
    for (;;) {
        if (w != 0) {
            uint32_t bit = i * 64 + uint32_t(getLowestBit(w));
            // w's lowest bit is the next candidate, so if it lies past the end, no later one can
            // be valid.
            return bit < bits ? int32_t(bit) : -1;
        }
        if (++i >= last) return -1;
        w = vector[i];
    }
}

// Lists in ascending order the positions of the zeros if value is nonzero, or of the ones if it is
// 0. For bits = 5 and a word of binary 10110, value 0 gives 1, 2, 4 and value 1 gives 0, 3. The
// output needs room for every match, up to bits entries.
uint32_t loadItemListFromBitVec(const uint64_t* vector, uint32_t bits, int value, int32_t* out) {
    uint32_t n = 0;
    uint64_t flip = value ? kAllOnes : 0;
    for (uint32_t i = 0, words = bitVecWords(bits); i < words; i++) {
        uint64_t w = vector[i] ^ flip;
        // Masking has to follow the flip, which would otherwise make items of the clear bits past
        // the end.
        if (i == words - 1 && bits % 64 != 0) w &= lowMask(bits % 64);
        while (w != 0) {
            out[n++] = int32_t(i * 64 + uint32_t(__builtin_ctzll(w)));
            w &= w - 1;
        }
    }
    return n;
}

uint32_t vBitCountScalar(__m128i value) {
    // _mm_store_si128 requires a 16-byte aligned target.
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), value);
    return laneCount(lanes[0]) + laneCount(lanes[1]) + laneCount(lanes[2]) + laneCount(lanes[3]);
}

uint32_t vBitCountNwdScalar(const __m128i* blocks, uint32_t n) {
    uint32_t total = 0;
    for (uint32_t i = 0; i < n; i++)
        total += vBitCountScalar(_mm_loadu_si128(blocks + i));
    return total;
}

// The path is chosen once per call, never inside the loop.
uint32_t vBitCount(__m128i value) {
    // Both paths give the same count, so a relaxed load is enough: a late view of the flag changes
    // only the speed.
    return cpuSupport.load(std::memory_order_relaxed) ? vBitCountSSSE3(value) : vBitCountScalar(value);
}

uint32_t vBitCountNwd(const __m128i* blocks, uint32_t n) {
    return cpuSupport.load(std::memory_order_relaxed) ? vBitCountNwdSSSE3(blocks, n)
                                                      : vBitCountNwdScalar(blocks, n);
}
