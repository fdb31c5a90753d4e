// The SSSE3 population counts: each byte split into nibbles, both looked up
// in a 16-entry table with a byte shuffle.  Compiled for SSSE3 function by
// function, so this file can sit in the base library; only call these when
// the processor has the feature (cpuSupport).
#include <tmmintrin.h>

#include "zek/base/bit_vector.h"

namespace {

__attribute__((target("ssse3"))) inline __m128i byteCounts(__m128i v) {
    const __m128i nibbleTable = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m128i low4 = _mm_set1_epi8(0x0F);
    __m128i lo = _mm_and_si128(v, low4);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
    return _mm_add_epi8(_mm_shuffle_epi8(nibbleTable, lo), _mm_shuffle_epi8(nibbleTable, hi));
}

// The sum of the 16 byte counts.
__attribute__((target("ssse3"))) inline uint32_t sumBytes(__m128i counts) {
    __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128()); // two 64-bit lane sums
    return uint32_t(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

} // namespace

__attribute__((target("ssse3"))) uint32_t vBitCountSSSE3(__m128i value) {
    return sumBytes(byteCounts(value));
}

__attribute__((target("ssse3"))) uint32_t vBitCountNwdSSSE3(const __m128i* blocks, uint32_t n) {
    uint32_t total = 0;
    while (n > 0) {
        // A byte counter gains at most 8 per block: 31 blocks fit in a byte.
        uint32_t k = n < 31 ? n : 31;
        __m128i acc = _mm_setzero_si128();
        for (uint32_t i = 0; i < k; i++)
            acc = _mm_add_epi8(acc, byteCounts(_mm_loadu_si128(blocks + i)));
        total += sumBytes(acc);
        blocks += k;
        n -= k;
    }
    return total;
}
