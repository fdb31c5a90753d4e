// The SSSE3 kernels: width-4 unordered blocks find their empty fields with a
// byte shuffle over the two nibbles of every byte, and step masks are
// counted with the nibble-count shuffle.  Compiled for SSSE3 function by
// function; only called when the processor has the feature.
//
// The shuffle path does not apply the count mask: the unused bits of an
// unordered block are 1 in every tip, so a nibble that holds no character is
// never empty, and the result equals the portable path's.
#include <tmmintrin.h>

#include "src/common/parsimony/state_sets.h"

namespace {

#define SSSE3_FN __attribute__((target("ssse3")))

SSSE3_FN inline __m128i byteCounts(__m128i v) {
    const __m128i table = _mm_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
    const __m128i low4 = _mm_set1_epi8(0x0F);
    __m128i lo = _mm_and_si128(v, low4);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low4);
    return _mm_add_epi8(_mm_shuffle_epi8(table, lo), _mm_shuffle_epi8(table, hi));
}

// Byte counts accumulate in 8-bit lanes; they are folded into 64-bit sums
// at least every 31 blocks (31 * 8 bits per byte stays below 256).
struct Counter {
    __m128i bytes = _mm_setzero_si128();
    __m128i sums = _mm_setzero_si128();
    uint32_t pending = 0;
    SSSE3_FN inline void add(__m128i mask) {
        bytes = _mm_add_epi8(bytes, byteCounts(mask));
        if (++pending == 31) fold();
    }
    SSSE3_FN inline void fold() {
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
        bytes = _mm_setzero_si128();
        pending = 0;
    }
    SSSE3_FN inline uint32_t total() {
        fold();
        return uint32_t(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
};

// Width-4 fields: E has bit 0 of every empty nibble of i, F all four bits.
SSSE3_FN inline void emptyNibbles(__m128i i, __m128i* e, __m128i* f) {
    const __m128i tableE = _mm_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i tableF = _mm_setr_epi8(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i low4 = _mm_set1_epi8(0x0F);
    __m128i lo = _mm_and_si128(i, low4);
    __m128i hi = _mm_and_si128(_mm_srli_epi16(i, 4), low4);
    *e = _mm_or_si128(_mm_shuffle_epi8(tableE, lo), _mm_slli_epi16(_mm_shuffle_epi8(tableE, hi), 4));
    *f = _mm_or_si128(_mm_shuffle_epi8(tableF, lo), _mm_slli_epi16(_mm_shuffle_epi8(tableF, hi), 4));
}

} // namespace

SSSE3_FN uint32_t unoSetBinSSSE3(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks,
                                 const UnoClassView& cls) {
    Counter count;
    for (uint32_t k = 0; k < cls.nBlocks; k++) {
        __m128i m;
        if (cls.blockWidth[k] == 4) {
            __m128i i = _mm_and_si128(a[k], b[k]);
            __m128i v = _mm_or_si128(a[k], b[k]);
            __m128i f;
            emptyNibbles(i, &m, &f);
            out[k] = _mm_or_si128(i, _mm_and_si128(v, f));
        } else {
            m = unoCombineBlock(a[k], b[k], cls.blockWidth[k], cls.countMask[k], &out[k]);
        }
        masks[k] = m;
        count.add(m);
    }
    return count.total();
}

SSSE3_FN uint32_t unoSpanSSSE3(const __m128i* a, const __m128i* b, __m128i* masks, const UnoClassView& cls) {
    Counter count;
    for (uint32_t k = 0; k < cls.nBlocks; k++) {
        __m128i m;
        if (cls.blockWidth[k] == 4) {
            __m128i f;
            emptyNibbles(_mm_and_si128(a[k], b[k]), &m, &f);
        } else {
            __m128i unused;
            m = unoCombineBlock(a[k], b[k], cls.blockWidth[k], cls.countMask[k], &unused);
        }
        masks[k] = m;
        count.add(m);
    }
    return count.total();
}

SSSE3_FN uint32_t wagSetBinSSSE3(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks,
                                 uint32_t nBlocks) {
    Counter count;
    for (uint32_t k = 0; k < nBlocks; k++) {
        __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
        __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
        out[2 * k] = _mm_and_si128(hiMin, loMax);
        out[2 * k + 1] = _mm_or_si128(hiMin, loMax);
        __m128i m = _mm_andnot_si128(hiMin, loMax);
        masks[k] = m;
        count.add(m);
    }
    return count.total();
}

SSSE3_FN uint32_t wagSpanSSSE3(const __m128i* a, const __m128i* b, __m128i* masks, uint32_t nBlocks) {
    Counter count;
    for (uint32_t k = 0; k < nBlocks; k++) {
        __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
        __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
        __m128i m = _mm_andnot_si128(hiMin, loMax);
        masks[k] = m;
        count.add(m);
    }
    return count.total();
}

SSSE3_FN void unoSetsOnlySSSE3(__m128i* base, uint32_t stride, const SetTriple* ops, uint32_t nOps,
                               const UnoClassView& cls) {
    const __m128i tableF = _mm_setr_epi8(15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i low4 = _mm_set1_epi8(0x0F);
    for (uint32_t o = 0; o < nOps; o++) {
        const __m128i* a = base + size_t(ops[o].a) * stride;
        const __m128i* b = base + size_t(ops[o].b) * stride;
        __m128i* out = base + size_t(ops[o].out) * stride;
        for (uint32_t k = 0; k < cls.nBlocks; k++) {
            if (cls.blockWidth[k] != 4) {
                unoCombineBlock(a[k], b[k], cls.blockWidth[k], cls.countMask[k], &out[k]);
                continue;
            }
            const __m128i i = _mm_and_si128(a[k], b[k]);
            const __m128i v = _mm_or_si128(a[k], b[k]);
            // All four bits of every empty nibble of i: the union there.
            const __m128i lo = _mm_and_si128(i, low4);
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(i, 4), low4);
            const __m128i f =
                _mm_or_si128(_mm_shuffle_epi8(tableF, lo), _mm_slli_epi16(_mm_shuffle_epi8(tableF, hi), 4));
            out[k] = _mm_or_si128(i, _mm_and_si128(v, f));
        }
    }
}

SSSE3_FN void unoSpanCountsSSSE3(const __m128i* x, const __m128i* base, uint32_t stride,
                                 const uint32_t* slots, uint32_t nSlots, uint32_t* counts,
                                 const UnoClassView& cls) {
    // Per byte, 1 for each empty nibble: the counts of a block add up in
    // bytes (at most 2 per byte and block) and are summed by psadbw.
    const __m128i tableZ = _mm_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i low4 = _mm_set1_epi8(0x0F);
    for (uint32_t s = 0; s < nSlots; s++) {
        const __m128i* y = base + size_t(slots[s]) * stride;
        __m128i bytes = _mm_setzero_si128(), sums = _mm_setzero_si128();
        uint32_t pending = 0, other = 0;
        for (uint32_t k = 0; k < cls.nBlocks; k++) {
            if (cls.blockWidth[k] != 4) {
                __m128i unused;
                const __m128i m = unoCombineBlock(x[k], y[k], cls.blockWidth[k], cls.countMask[k], &unused);
                other +=
                    uint32_t(__builtin_popcountll(uint64_t(_mm_cvtsi128_si64(m))) +
                             __builtin_popcountll(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(m, m)))));
                continue;
            }
            const __m128i i = _mm_and_si128(x[k], y[k]);
            const __m128i lo = _mm_and_si128(i, low4);
            const __m128i hi = _mm_and_si128(_mm_srli_epi16(i, 4), low4);
            bytes =
                _mm_add_epi8(bytes, _mm_add_epi8(_mm_shuffle_epi8(tableZ, lo), _mm_shuffle_epi8(tableZ, hi)));
            if (++pending == 127) { // 127 blocks of at most 2 per byte stay below 256
                sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
                bytes = _mm_setzero_si128();
                pending = 0;
            }
        }
        sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, _mm_setzero_si128()));
        counts[s] =
            other + uint32_t(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
}
