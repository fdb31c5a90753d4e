// Bit vectors in 64-bit words and population counts.
//
// Bit i of a vector lies in word i / 64 at position i % 64 (bit 0 is the
// least significant bit of word 0).  A vector for n bits has (n + 63) / 64
// words and carries no length: every operation takes the number of words, or
// the number of bits where stated.  Operations producing whole vectors keep
// the bits at or above the logical length clear; the others work on whole
// words.  These run in the inner loops of tree searches: no allocation
// except where stated.
#pragma once

#include <atomic>
#include <cstdint>

#include <emmintrin.h>

using BitVec = uint64_t*;

// Bits set in each byte value.
extern const uint8_t nbitsTable[256];

// 1 when the 128-bit counts may use SSSE3 byte shuffles.  0 until start-up
// sets it from the processor's feature record; setting it on a processor
// without SSSE3 makes the counts fault.
extern std::atomic<uint8_t> cpuSupport;

inline uint32_t bitVecWords(uint32_t bits) {
    return (bits + 63) / 64;
}

// A zero-filled vector for bits bits (null for 0 or on failure); free with
// deallocBitVec, which returns 0.
BitVec allocBitVec(uint32_t bits);
int deallocBitVec(BitVec vector);

// count zero-filled vectors for bits bits each, as an object array in 32 KB
// blocks; free with deallocBitVecArray (returns null).
BitVec* allocBitVecArray(uint32_t count, uint32_t bits);
BitVec* deallocBitVecArray(BitVec* array);
void zeroBitVecArray(BitVec* array, uint32_t count, uint32_t words);

void copyBitVec(const uint64_t* source, uint64_t* destination, uint32_t words);

// The vector cleared, with only that bit set.
BitVec setSingletonBitVec(uint64_t* vector, uint32_t bit, uint32_t words);
// Bits 0 .. bits-1 set, every other bit of the words clear.
BitVec setBitVecToMask(uint64_t* vector, uint32_t bits, uint32_t words);
// The vector cleared, then the bit of each item set (items outside the
// words are ignored).
BitVec setBitVecFromItemList(uint64_t* vector, const int32_t* items, uint32_t n, uint32_t words);

inline void setBit(uint64_t* vector, uint32_t bit) {
    vector[bit >> 6] |= uint64_t(1) << (bit & 63);
}
inline void clearBit(uint64_t* vector, uint32_t bit) {
    vector[bit >> 6] &= ~(uint64_t(1) << (bit & 63));
}
inline bool testBit(const uint64_t* vector, uint32_t bit) {
    return (vector[bit >> 6] >> (bit & 63)) & 1;
}

// out = a AND b (a OR b), out may be null or alias an input.  Returns the
// size indicator: the sum over the non-zero result words of 1 for a word
// with one bit and 2 for a word with more; so 0 empty, 1 exactly one bit,
// 2 or more at least two.
uint32_t bitVecIntersection(const uint64_t* a, const uint64_t* b, uint64_t* out, uint32_t words);
uint32_t bitVecUnion(const uint64_t* a, const uint64_t* b, uint64_t* out, uint32_t words);
// out = a AND NOT b; 1 when that is not empty.  Without out the test stops
// at the first non-empty word.
int bitVecSubtract(const uint64_t* a, const uint64_t* b, uint64_t* out, uint32_t words);
// destination = NOT source, bits from `bits` upward of the last word clear.
void bitVecComplement(const uint64_t* source, uint32_t bits, uint32_t words, uint64_t* destination);

uint32_t countOneBits(const uint64_t* vector, uint32_t words);
// A new array (free with deallocArray) of the bit count of each vector.
uint32_t* storeBitVecCards(uint64_t* const* vectors, uint32_t count, uint32_t words);
int isBitVecSingleton(const uint64_t* vector, uint32_t words);
int isBitVecFull(const uint64_t* vector, uint32_t bits); // bits >= 1
// -1 when a equals b (also for 0 words), 1 when a is a proper subset of b,
// 0 when a has a bit that b lacks.
int isBitVecSubset(const uint64_t* a, const uint64_t* b, uint32_t words);
int areBitVecsDisjoint(const uint64_t* a, const uint64_t* b, uint32_t words);
int32_t firstOneBit(const uint64_t* vector, uint32_t words); // -1 when none
// The lowest set bit in start .. bits-1, or -1.
int32_t nextOneBit(const uint64_t* vector, uint32_t bits, uint32_t words, uint32_t start);
// Writes, in increasing order, every index below bits whose bit differs
// from value (0 lists the set bits, 1 the clear ones); returns how many.
uint32_t loadItemListFromBitVec(const uint64_t* vector, uint32_t bits, int value, int32_t* out);

// Word-level counts.
inline int32_t getLowestBit(uint64_t w) {
    return w == 0 ? -1 : __builtin_ctzll(w);
}
inline int32_t getHighestBit(uint64_t w) {
    return w == 0 ? -1 : 63 - __builtin_clzll(w);
}
inline uint32_t bitCount(uint64_t w) {
    // Byte-wise sums in parallel; equals the sum of nbitsTable over the bytes.
    w = w - ((w >> 1) & 0x5555555555555555ull);
    w = (w & 0x3333333333333333ull) + ((w >> 2) & 0x3333333333333333ull);
    w = (w + (w >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return uint32_t((w * 0x0101010101010101ull) >> 56);
}

// Set bits of a 128-bit value, and of n consecutive 16-byte blocks (which
// need not be 16-byte aligned); SSSE3 or bit slicing by cpuSupport.
uint32_t vBitCount(__m128i value);
uint32_t vBitCountNwd(const __m128i* blocks, uint32_t n);

// The two kernels behind vBitCount / vBitCountNwd, callable directly so that
// tests and benchmarks can compare them.  The SSSE3 ones need the processor
// feature.
uint32_t vBitCountScalar(__m128i value);
uint32_t vBitCountNwdScalar(const __m128i* blocks, uint32_t n);
uint32_t vBitCountSSSE3(__m128i value);
uint32_t vBitCountNwdSSSE3(const __m128i* blocks, uint32_t n);
