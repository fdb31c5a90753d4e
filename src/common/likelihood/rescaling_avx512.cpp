// rescaleCL for double and float arrays whose patterns hold their values
// back to back, in registers of eight doubles or sixteen floats.  Taking a
// largest value and multiplying by a power of two are exact, so the results
// are the portable pass's to the last bit.  This file alone is compiled with
// -mavx512f; the caller uses it only when the run's kernel family is an
// AVX-512 one (the processor has it).  It includes no standard-library
// templates.
#include <immintrin.h>

#include "src/common/likelihood/rescaling.h"

namespace {

#include "src/common/likelihood/rescaling_bits.inc"

// e ln 2, rounded before it is added: the portable pass multiplies and adds
// in two steps, and this file's flags would otherwise let the compiler fuse
// them into one multiply-add with a different rounding.
template <typename T> inline T logFactor(int e, T ln2) {
    T x = static_cast<T>(e) * ln2;
    asm("" : "+x"(x));
    return x;
}

} // namespace

namespace {

// Lane i of the result is the largest lane of m[i] (eight registers): three
// rounds of pairwise maxima over shuffled registers instead of eight
// reductions.  The lanes hold no NaN (each is at least the floor), so the
// order in which they are compared does not matter.
inline __m512d lanewiseMaxima(const __m512d* m) {
    __m512d t[4];
    for (int i = 0; i < 4; ++i)
        t[i] = _mm512_max_pd(_mm512_unpacklo_pd(m[2 * i], m[2 * i + 1]),
                             _mm512_unpackhi_pd(m[2 * i], m[2 * i + 1]));
    const __m512i x = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
    const __m512i y = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
    const __m512d u0 =
        _mm512_max_pd(_mm512_permutex2var_pd(t[0], x, t[1]), _mm512_permutex2var_pd(t[0], y, t[1]));
    const __m512d u1 =
        _mm512_max_pd(_mm512_permutex2var_pd(t[2], x, t[3]), _mm512_permutex2var_pd(t[2], y, t[3]));
    const __m512i lo = _mm512_set_epi64(11, 10, 9, 8, 3, 2, 1, 0);
    const __m512i hi = _mm512_set_epi64(15, 14, 13, 12, 7, 6, 5, 4);
    return _mm512_max_pd(_mm512_permutex2var_pd(u0, lo, u1), _mm512_permutex2var_pd(u0, hi, u1));
}

// Lane i of the result is the largest lane of m[i] (sixteen registers):
// four rounds of pairwise maxima over shuffled registers.  As above, no lane
// holds a NaN.
inline __m512 lanewiseMaxima(const __m512* m) {
    __m512 t[8];
    for (int i = 0; i < 8; ++i)
        t[i] = _mm512_max_ps(_mm512_unpacklo_ps(m[2 * i], m[2 * i + 1]),
                             _mm512_unpackhi_ps(m[2 * i], m[2 * i + 1]));
    // Per 128-bit block j: the maxima of block j of four registers.
    __m512 u[4];
    for (int i = 0; i < 4; ++i) {
        const __m512d a = _mm512_castps_pd(t[2 * i]), b = _mm512_castps_pd(t[2 * i + 1]);
        u[i] = _mm512_max_ps(_mm512_castpd_ps(_mm512_unpacklo_pd(a, b)),
                             _mm512_castpd_ps(_mm512_unpackhi_pd(a, b)));
    }
    __m512 w[2];
    for (int i = 0; i < 2; ++i)
        w[i] = _mm512_max_ps(_mm512_shuffle_f32x4(u[2 * i], u[2 * i + 1], _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm512_shuffle_f32x4(u[2 * i], u[2 * i + 1], _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm512_max_ps(_mm512_shuffle_f32x4(w[0], w[1], _MM_SHUFFLE(2, 0, 2, 0)),
                         _mm512_shuffle_f32x4(w[0], w[1], _MM_SHUFFLE(3, 1, 3, 1)));
}

} // namespace

namespace {

// e = the biased exponent - 1022 of each lane of f (at least the floor, a
// normal number); the term e ln 2 rounded before it is added to the
// rescalers of the lanes of mask, as the portable pass does; returns 2^-e
// (the biased exponent 1023 - e) in each lane.
inline __m512d addTermsAndScales(__m512d f, __mmask8 mask, double* rescalers) {
    const __m512i e = _mm512_sub_epi64(
        _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(f), 52), _mm512_set1_epi64(0x7ff)),
        _mm512_set1_epi64(1022));
    __m512d term =
        _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_cvtepi64_epi32(e)), _mm512_set1_pd(0.6931471805599453));
    asm("" : "+v"(term));
    const __m512d r = _mm512_maskz_loadu_pd(mask, rescalers);
    _mm512_mask_storeu_pd(rescalers, mask, _mm512_add_pd(r, term));
    return _mm512_castsi512_pd(_mm512_slli_epi64(_mm512_sub_epi64(_mm512_set1_epi64(1023), e), 52));
}

// Eight patterns of sixteen values (a nucleotide pattern's four rate
// categories): each pattern is two registers, loaded once and kept; the
// patterns below the trigger are written back scaled through stores masked
// by their bit, so no branch depends on which patterns are scaled (in a
// deep tree nearly every pattern is, and a branch per pattern cost more
// than the scaling).
inline void rescaleEightOfSixteen(double* values, double* rescalers, const uint32_t* offset, __m512d floor,
                                  __m512d trigger) {
    __m512d v[16], m[8];
    for (int k = 0; k < 8; ++k) {
        v[2 * k] = _mm512_loadu_pd(values + offset[k]);
        v[2 * k + 1] = _mm512_loadu_pd(values + offset[k] + 8);
        m[k] = _mm512_max_pd(v[2 * k + 1], _mm512_max_pd(v[2 * k], floor));
    }
    const __m512d f = lanewiseMaxima(m);
    const __mmask8 mask = _mm512_cmp_pd_mask(f, trigger, _CMP_LT_OQ);
    if (mask == 0) return;
    const __m512d scales = addTermsAndScales(f, mask, rescalers);
    for (int k = 0; k < 8; ++k) {
        const __mmask8 mine = __mmask8(0u - ((unsigned(mask) >> k) & 1u));
        const __m512d scale = _mm512_permutexvar_pd(_mm512_set1_epi64(k), scales);
        _mm512_mask_storeu_pd(values + offset[k], mine, _mm512_mul_pd(v[2 * k], scale));
        _mm512_mask_storeu_pd(values + offset[k] + 8, mine, _mm512_mul_pd(v[2 * k + 1], scale));
    }
}

} // namespace

void rescaleRunsAvx512(double* values, double* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       uint32_t len) {
    const __m512d floor = _mm512_set1_pd(kRescaleFloorDouble);
    const __m512d trigger = _mm512_set1_pd(kRescaleTrigger);
    uint32_t p = 0;
    if (len == 16)
        for (; p + 8 <= nPatterns; p += 8)
            rescaleEightOfSixteen(values, rescalers + p, patternOffset + p, floor, trigger);
    // Eight patterns at a time: their largest values in one register, their
    // exponents, rescaler terms and scale factors in registers, and only the
    // patterns below the trigger scaled.
    for (; p + 8 <= nPatterns; p += 8) {
        __m512d m[8];
        for (int k = 0; k < 8; ++k) {
            const double* base = values + patternOffset[p + k];
            m[k] = floor;
            for (uint32_t i = 0; i < len; i += 8)
                m[k] = _mm512_max_pd(_mm512_loadu_pd(base + i), m[k]);
        }
        const __m512d f = lanewiseMaxima(m);
        __mmask8 mask = _mm512_cmp_pd_mask(f, trigger, _CMP_LT_OQ);
        if (mask == 0) continue;
        alignas(64) double scales[8];
        _mm512_store_pd(scales, addTermsAndScales(f, mask, rescalers + p));
        for (; mask != 0; mask &= __mmask8(mask - 1)) {
            const int k = __builtin_ctz(mask);
            const __m512d scale = _mm512_set1_pd(scales[k]);
            double* base = values + patternOffset[p + k];
            for (uint32_t i = 0; i < len; i += 8)
                _mm512_storeu_pd(base + i, _mm512_mul_pd(_mm512_loadu_pd(base + i), scale));
        }
    }
    for (; p < nPatterns; ++p) {
        double* base = values + patternOffset[p];
        // max(x, m) keeps m where x is not a number, as the portable
        // comparison does.
        __m512d m = floor;
        for (uint32_t i = 0; i < len; i += 8)
            m = _mm512_max_pd(_mm512_loadu_pd(base + i), m);
        const double f = _mm512_reduce_max_pd(m);
        if (f >= kRescaleTrigger) continue;
        const int e = binaryExponent(f);
        rescalers[p] += logFactor(e, 0.6931471805599453);
        const __m512d scale = _mm512_set1_pd(powerOfTwo(-e));
        for (uint32_t i = 0; i < len; i += 8)
            _mm512_storeu_pd(base + i, _mm512_mul_pd(_mm512_loadu_pd(base + i), scale));
    }
}

namespace {

// e = the biased exponent - 126 of each lane of f (at least the floor, a
// normal number); the term e ln 2 rounded before it is added to the
// rescalers of the lanes of mask, as the portable pass does; returns 2^-e
// (the biased exponent 127 - e) in each lane.
inline __m512 addTermsAndScales(__m512 f, __mmask16 mask, float* rescalers) {
    const __m512i e = _mm512_sub_epi32(
        _mm512_and_si512(_mm512_srli_epi32(_mm512_castps_si512(f), 23), _mm512_set1_epi32(0xff)),
        _mm512_set1_epi32(126));
    __m512 term = _mm512_mul_ps(_mm512_cvtepi32_ps(e), _mm512_set1_ps(0.6931472f));
    asm("" : "+v"(term));
    const __m512 r = _mm512_maskz_loadu_ps(mask, rescalers);
    _mm512_mask_storeu_ps(rescalers, mask, _mm512_add_ps(r, term));
    return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_sub_epi32(_mm512_set1_epi32(127), e), 23));
}

// Sixteen patterns of sixteen values (a nucleotide pattern's four rate
// categories): each pattern is one register, loaded once and kept; the
// patterns below the trigger are written back scaled through a store
// masked by their bit, so no branch depends on which patterns are scaled.
inline void rescaleSixteenOfSixteen(float* values, float* rescalers, const uint32_t* offset, __m512 floor,
                                    __m512 trigger) {
    __m512 v[16], m[16];
    for (int k = 0; k < 16; ++k) {
        v[k] = _mm512_loadu_ps(values + offset[k]);
        m[k] = _mm512_max_ps(v[k], floor);
    }
    const __m512 f = lanewiseMaxima(m);
    const __mmask16 mask = _mm512_cmp_ps_mask(f, trigger, _CMP_LT_OQ);
    if (mask == 0) return;
    const __m512 scales = addTermsAndScales(f, mask, rescalers);
    for (int k = 0; k < 16; ++k) {
        const __mmask16 mine = __mmask16(0u - ((unsigned(mask) >> k) & 1u));
        const __m512 scale = _mm512_permutexvar_ps(_mm512_set1_epi32(k), scales);
        _mm512_mask_storeu_ps(values + offset[k], mine, _mm512_mul_ps(v[k], scale));
    }
}

// Patterns of four floats (one rate category of four states): sixteen at a
// time in four registers, four patterns to a register.  Each pattern's
// largest value is taken in its 128-bit block, the sixteen gathered into one
// register for their terms and powers of two, and only the patterns below
// the trigger written back scaled; the last patterns one at a time.
void rescaleRunsOfFour(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       __m512 floor, __m512 trigger) {
    uint32_t p = 0;
    for (; p + 16 <= nPatterns; p += 16) {
        const uint32_t* offset = patternOffset + p;
        __m512 m[4];
        for (int j = 0; j < 4; ++j) {
            const __m512 v = _mm512_insertf32x4(
                _mm512_insertf32x4(
                    _mm512_insertf32x4(_mm512_castps128_ps512(_mm_loadu_ps(values + offset[4 * j])),
                                       _mm_loadu_ps(values + offset[4 * j + 1]), 1),
                    _mm_loadu_ps(values + offset[4 * j + 2]), 2),
                _mm_loadu_ps(values + offset[4 * j + 3]), 3);
            // max(x, floor) keeps the floor where x is not a number.
            const __m512 t = _mm512_max_ps(v, floor);
            const __m512 u = _mm512_max_ps(t, _mm512_permute_ps(t, 0x4E));
            m[j] = _mm512_max_ps(u, _mm512_permute_ps(u, 0xB1));
        }
        // Lane 4b of register j holds pattern 4j + b's largest value.
        const __m512i firsts = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 28, 24, 20, 16, 12, 8, 4, 0);
        const __m512 lo = _mm512_permutex2var_ps(m[0], firsts, m[1]);
        const __m512 hi = _mm512_permutex2var_ps(m[2], firsts, m[3]);
        const __m512 f = _mm512_shuffle_f32x4(lo, hi, 0x44);
        __mmask16 mask = _mm512_cmp_ps_mask(f, trigger, _CMP_LT_OQ);
        if (mask == 0) continue;
        alignas(64) float scales[16];
        _mm512_store_ps(scales, addTermsAndScales(f, mask, rescalers + p));
        for (; mask != 0; mask &= __mmask16(mask - 1)) {
            const int k = __builtin_ctz(mask);
            float* base = values + offset[k];
            _mm_storeu_ps(base, _mm_mul_ps(_mm_loadu_ps(base), _mm_set1_ps(scales[k])));
        }
    }
    for (; p < nPatterns; ++p) {
        float* base = values + patternOffset[p];
        __m128 h = _mm_max_ps(_mm_loadu_ps(base), _mm512_castps512_ps128(floor));
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        const float f = _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 1)));
        if (f >= float(kRescaleTrigger)) continue;
        const int e = binaryExponent(f);
        rescalers[p] += logFactor(e, 0.6931472f);
        _mm_storeu_ps(base, _mm_mul_ps(_mm_loadu_ps(base), _mm_set1_ps(powerOfTwoF(-e))));
    }
}

} // namespace

void rescaleRunsAvx512(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       uint32_t len) {
    const __m512 floor = _mm512_set1_ps(kRescaleFloorFloat);
    const __m512 trigger = _mm512_set1_ps(float(kRescaleTrigger));
    if (len == 4) {
        rescaleRunsOfFour(values, rescalers, patternOffset, nPatterns, floor, trigger);
        return;
    }
    uint32_t p = 0;
    if (len == 16)
        for (; p + 16 <= nPatterns; p += 16)
            rescaleSixteenOfSixteen(values, rescalers + p, patternOffset + p, floor, trigger);
    // Sixteen patterns at a time: their largest values in one register,
    // their exponents, rescaler terms and scale factors in registers, and
    // only the patterns below the trigger scaled.
    for (; p + 16 <= nPatterns; p += 16) {
        __m512 m[16];
        for (int k = 0; k < 16; ++k) {
            const float* base = values + patternOffset[p + k];
            m[k] = floor;
            for (uint32_t i = 0; i < len; i += 16)
                m[k] = _mm512_max_ps(_mm512_loadu_ps(base + i), m[k]);
        }
        const __m512 f = lanewiseMaxima(m);
        __mmask16 mask = _mm512_cmp_ps_mask(f, trigger, _CMP_LT_OQ);
        if (mask == 0) continue;
        alignas(64) float scales[16];
        _mm512_store_ps(scales, addTermsAndScales(f, mask, rescalers + p));
        for (; mask != 0; mask &= __mmask16(mask - 1)) {
            const int k = __builtin_ctz(mask);
            const __m512 scale = _mm512_set1_ps(scales[k]);
            float* base = values + patternOffset[p + k];
            for (uint32_t i = 0; i < len; i += 16)
                _mm512_storeu_ps(base + i, _mm512_mul_ps(_mm512_loadu_ps(base + i), scale));
        }
    }
    for (; p < nPatterns; ++p) {
        float* base = values + patternOffset[p];
        __m512 m = floor;
        for (uint32_t i = 0; i < len; i += 16)
            m = _mm512_max_ps(_mm512_loadu_ps(base + i), m);
        const float f = _mm512_reduce_max_ps(m);
        if (f >= float(kRescaleTrigger)) continue;
        const int e = binaryExponent(f);
        rescalers[p] += logFactor(e, 0.6931472f);
        const __m512 scale = _mm512_set1_ps(powerOfTwoF(-e));
        for (uint32_t i = 0; i < len; i += 16)
            _mm512_storeu_ps(base + i, _mm512_mul_ps(_mm512_loadu_ps(base + i), scale));
    }
}
