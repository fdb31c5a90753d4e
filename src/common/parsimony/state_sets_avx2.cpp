// The batch kernels on 256-bit vectors: two width-4 unordered blocks at a
// time, as the SSSE3 ones take one (the same byte shuffles in both lanes).
// Compiled for AVX2 function by function; the SSSE3 variant uses them only
// when the processor has AVX2 (selectParsKernels).  Like the SSSE3 path,
// width-4 blocks skip the count mask: unused nibbles are never empty.
#include <immintrin.h>

#include "src/common/parsimony/state_sets.h"

namespace {

// The target attribute enables the AVX2 intrinsics for one function at a time, so nothing marked
// with it may run on a processor without the feature.
#define AVX2_FN __attribute__((target("avx2")))

// Both blocks k and k+1 hold width-4 fields.
inline bool pairOfFour(const UnoClassView& cls, uint32_t k) {
    // The range test comes first because it guards the read of blockWidth[k + 1]. With 5 blocks, k
    // = 4 fails here, and the last block takes the single-block path of the callers.
    return k + 1 < cls.nBlocks && cls.blockWidth[k] == 4 && cls.blockWidth[k + 1] == 4;
}

} // namespace

// Works through the triples strictly in order, finishing all blocks of one before starting the
// next, because a later triple may read the slot an earlier one wrote. Reordering or interleaving
// them would combine stale sets.
AVX2_FN void unoSetsOnlyAVX2(__m128i* base, uint32_t stride, const SetTriple* ops, uint32_t nOps,
                             const UnoClassView& cls) {
    // Entry 0 yields 15 and the others 0, which turns an empty nibble into four 1 bits. The table
    // is written twice because the 256-bit shuffle looks up each 128-bit lane in its own half.
    const __m256i tableF = _mm256_setr_epi8(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    for (uint32_t o = 0; o < nOps; o++) {
        const __m128i* a = base + size_t(ops[o].a) * stride;
        const __m128i* b = base + size_t(ops[o].b) * stride;
        __m128i* out = base + size_t(ops[o].out) * stride;
        uint32_t k = 0;
        while (k < cls.nBlocks) {
            if (!pairOfFour(cls, k)) {
                if (cls.blockWidth[k] == 4) {
                    const __m128i i = _mm_and_si128(a[k], b[k]);
                    const __m128i v = _mm_or_si128(a[k], b[k]);
                    const __m128i lo = _mm_and_si128(i, _mm256_castsi256_si128(low4));
                    // The shift works on 16-bit units and drags bits of the neighbouring byte into
                    // the upper nibble, so the mask has to follow it.
                    const __m128i hi = _mm_and_si128(_mm_srli_epi16(i, 4), _mm256_castsi256_si128(low4));
                    const __m128i t = _mm256_castsi256_si128(tableF);
                    const __m128i f =
                        _mm_or_si128(_mm_shuffle_epi8(t, lo), _mm_slli_epi16(_mm_shuffle_epi8(t, hi), 4));
                    // The union is let in only where the intersection is empty. For bytes 0x31 and
                    // 0x32, i is 0x30, v is 0x33 and f is 0x0F, so the result is 0x33: the high
                    // field keeps 3, the low one becomes 1 | 2.
                    out[k] = _mm_or_si128(i, _mm_and_si128(v, f));
                } else {
                    unoCombineBlock(a[k], b[k], cls.blockWidth[k], cls.countMask[k], &out[k]);
                }
                k++;
                continue;
            }
            // Unaligned loads are required: a pair can start at any block index, for instance k =
            // 1 after one block of another width, and that address is only sure to suit a 16-byte
            // vector.
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k));
            const __m256i i = _mm256_and_si256(x, y);
            const __m256i v = _mm256_or_si256(x, y);
            const __m256i lo = _mm256_and_si256(i, low4);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(i, 4), low4);
            const __m256i f = _mm256_or_si256(_mm256_shuffle_epi8(tableF, lo),
                                              _mm256_slli_epi16(_mm256_shuffle_epi8(tableF, hi), 4));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k),
                                _mm256_or_si256(i, _mm256_and_si256(v, f)));
            k += 2;
        }
    }
}

AVX2_FN void unoSpanCountsAVX2(const __m128i* x, const __m128i* base, uint32_t stride, const uint32_t* slots,
                               uint32_t nSlots, uint32_t* counts, const UnoClassView& cls) {
    const __m256i tableZ = _mm256_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0,
                                            0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i low4 = _mm256_set1_epi8(0x0F);
    for (uint32_t s = 0; s < nSlots; s++) {
        const __m128i* y = base + size_t(slots[s]) * stride;
        __m256i bytes = _mm256_setzero_si256(), sums = _mm256_setzero_si256();
        uint32_t pending = 0, other = 0;
        uint32_t k = 0;
        while (k < cls.nBlocks) {
            if (!pairOfFour(cls, k)) {
                // One block: the SSSE3 kernel's count of it.
                uint32_t one = 0;
                const uint32_t slot = 0;
                // Stride 0 and slot 0 make y + k itself the set to compare, and the temporary view
                // narrows the class to block k.
                unoSpanCountsSSSE3(x + k, y + k, 0, &slot, 1, &one,
                                   UnoClassView{cls.blockWidth + k, cls.countMask + k, 1});
                other += one;
                k++;
                continue;
            }
            const __m256i i = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + k)),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + k)));
            const __m256i lo = _mm256_and_si256(i, low4);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(i, 4), low4);
            // Only the number of empty nibbles matters here, not their position, so the high
            // nibble's result is added without shifting it back.
            bytes = _mm256_add_epi8(
                bytes, _mm256_add_epi8(_mm256_shuffle_epi8(tableZ, lo), _mm256_shuffle_epi8(tableZ, hi)));
            if (++pending == 127) { // 127 steps of at most 2 per byte stay below 256
                sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
                bytes = _mm256_setzero_si256();
                pending = 0;
            }
            k += 2;
        }
        // Folds the bytes gathered since the last fold; without it up to 126 pairs would be
        // missing from the count. The four 64-bit sums are then added lane to lane and half to
        // half.
        sums = _mm256_add_epi64(sums, _mm256_sad_epu8(bytes, _mm256_setzero_si256()));
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        counts[s] =
            other + uint32_t(_mm_cvtsi128_si64(half) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(half, half)));
    }
}
