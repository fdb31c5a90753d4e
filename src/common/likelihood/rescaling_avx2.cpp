// rescaleCL for double and float arrays whose patterns hold their values
// back to back, in registers of four doubles or eight floats: doubles a
// pattern at a time, floats eight patterns at a time (two to a register
// when a pattern's values fill only half of one).  Taking a largest value
// and multiplying by a power of two are exact, so the results are the
// portable pass's to the last bit.  This file alone is compiled with
// -mavx2 (no fused multiply-add); the caller uses it only when the run's
// kernel family is an AVX2 one or above (the processor has it).  It
// includes no standard-library templates.
#include <immintrin.h>

#include "src/common/likelihood/rescaling.h"

namespace {

#include "src/common/likelihood/rescaling_bits.inc"

// The largest lane (no lane is a NaN: each is at least the floor).
inline double laneMax(__m256d m) {
    const __m128d h = _mm_max_pd(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
    return _mm_cvtsd_f64(_mm_max_sd(h, _mm_unpackhi_pd(h, h)));
}

inline float laneMax(__m256 m) {
    __m128 h = _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
    h = _mm_max_ps(h, _mm_movehl_ps(h, h));
    return _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 1)));
}

} // namespace

void rescaleRunsAvx2(double* values, double* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                     uint32_t len) {
    const __m256d floor = _mm256_set1_pd(kRescaleFloorDouble);
    for (uint32_t p = 0; p < nPatterns; ++p) {
        double* base = values + patternOffset[p];
        // max(x, m) keeps m where x is not a number, as the portable
        // comparison does; two running maxima halve the chain.
        __m256d m0 = floor, m1 = floor;
        uint32_t i = 0;
        for (; i + 8 <= len; i += 8) {
            m0 = _mm256_max_pd(_mm256_loadu_pd(base + i), m0);
            m1 = _mm256_max_pd(_mm256_loadu_pd(base + i + 4), m1);
        }
        if (i < len) m0 = _mm256_max_pd(_mm256_loadu_pd(base + i), m0);
        const double f = laneMax(_mm256_max_pd(m0, m1));
        if (f >= kRescaleTrigger) continue;
        const int e = binaryExponent(f);
        rescalers[p] += double(e) * 0.6931471805599453;
        const __m256d scale = _mm256_set1_pd(powerOfTwo(-e));
        for (i = 0; i < len; i += 4)
            _mm256_storeu_pd(base + i, _mm256_mul_pd(_mm256_loadu_pd(base + i), scale));
    }
}

namespace {

// Lane k of the result is the largest lane of m[k] (eight registers): three
// rounds of pairwise maxima over shuffled registers instead of eight
// reductions.  No lane holds a NaN (each is at least the floor), so the
// order in which they are compared does not matter.
inline __m256 lanewiseMaxima(const __m256* m) {
    __m256 x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = _mm256_max_ps(_mm256_unpacklo_ps(m[2 * i], m[2 * i + 1]),
                             _mm256_unpackhi_ps(m[2 * i], m[2 * i + 1]));
    // Per half: the maxima of that half of registers 0..3 (4..7).
    const __m256 y0 = _mm256_max_ps(_mm256_shuffle_ps(x[0], x[1], _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm256_shuffle_ps(x[0], x[1], _MM_SHUFFLE(3, 2, 3, 2)));
    const __m256 y1 = _mm256_max_ps(_mm256_shuffle_ps(x[2], x[3], _MM_SHUFFLE(1, 0, 1, 0)),
                                    _mm256_shuffle_ps(x[2], x[3], _MM_SHUFFLE(3, 2, 3, 2)));
    return _mm256_max_ps(_mm256_permute2f128_ps(y0, y1, 0x20), _mm256_permute2f128_ps(y0, y1, 0x31));
}

// Eight patterns whose largest values are the lanes of f: the term e ln 2
// of each pattern below the trigger (e = the biased exponent - 126 of its
// largest value, a normal number) rounded and added to its rescaler, as
// the portable pass does; returns 2^-e in those lanes and 1 in the others.
inline __m256 addTermsAndScales(__m256 f, __m256 below, float* rescalers) {
    const __m256i e = _mm256_sub_epi32(
        _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(f), 23), _mm256_set1_epi32(0xff)),
        _mm256_set1_epi32(126));
    const __m256 term = _mm256_mul_ps(_mm256_cvtepi32_ps(e), _mm256_set1_ps(0.6931472f));
    const __m256 r = _mm256_loadu_ps(rescalers);
    _mm256_storeu_ps(rescalers, _mm256_blendv_ps(r, _mm256_add_ps(r, term), below));
    const __m256 scales =
        _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_sub_epi32(_mm256_set1_epi32(127), e), 23));
    return _mm256_blendv_ps(_mm256_set1_ps(1.0f), scales, below);
}

// The largest value of each of the four patterns whose running maxima
// (four lanes each) are the halves of a[0..3]: pattern k's in lane k and
// the other half's pattern k in lane 4 + k.
inline __m256 quadMaxima(const __m256* a) {
    const __m256 x01 = _mm256_max_ps(_mm256_unpacklo_ps(a[0], a[1]), _mm256_unpackhi_ps(a[0], a[1]));
    const __m256 x23 = _mm256_max_ps(_mm256_unpacklo_ps(a[2], a[3]), _mm256_unpackhi_ps(a[2], a[3]));
    return _mm256_max_ps(_mm256_shuffle_ps(x01, x23, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(x01, x23, _MM_SHUFFLE(3, 2, 3, 2)));
}

// Patterns of len floats, a multiple of four but not of eight (one rate
// category of four states): no pattern fills a register, so eight patterns
// share four, each holding four values of two patterns, and every pattern
// keeps its own largest value and its own power of two.
void rescaleQuadRuns(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                     uint32_t len) {
    const __m128 floor4 = _mm_set1_ps(kRescaleFloorFloat);
    const __m256 trigger = _mm256_set1_ps(float(kRescaleTrigger));
    uint32_t p = 0;
    for (; p + 8 <= nPatterns; p += 8) {
        // Register k holds patterns p + k (low half) and p + 4 + k (high).
        __m256 m[4];
        for (int k = 0; k < 4; ++k) {
            const float* lo = values + patternOffset[p + k];
            const float* hi = values + patternOffset[p + 4 + k];
            __m128 mlo = floor4, mhi = floor4;
            for (uint32_t i = 0; i < len; i += 4) {
                mlo = _mm_max_ps(_mm_loadu_ps(lo + i), mlo);
                mhi = _mm_max_ps(_mm_loadu_ps(hi + i), mhi);
            }
            m[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(mlo), mhi, 1);
        }
        const __m256 f = quadMaxima(m);
        const __m256 below = _mm256_cmp_ps(f, trigger, _CMP_LT_OQ);
        if (_mm256_movemask_ps(below) == 0) continue;
        const __m256 scales = addTermsAndScales(f, below, rescalers + p);
        for (int k = 0; k < 8; ++k) {
            const __m128 scale =
                _mm256_castps256_ps128(_mm256_permutevar8x32_ps(scales, _mm256_set1_epi32(k)));
            float* base = values + patternOffset[p + k];
            for (uint32_t i = 0; i < len; i += 4)
                _mm_storeu_ps(base + i, _mm_mul_ps(_mm_loadu_ps(base + i), scale));
        }
    }
    for (; p < nPatterns; ++p) {
        float* base = values + patternOffset[p];
        __m128 h = floor4;
        for (uint32_t i = 0; i < len; i += 4)
            h = _mm_max_ps(_mm_loadu_ps(base + i), h);
        h = _mm_max_ps(h, _mm_movehl_ps(h, h));
        const float f = _mm_cvtss_f32(_mm_max_ss(h, _mm_shuffle_ps(h, h, 1)));
        if (f >= float(kRescaleTrigger)) continue;
        const int e = binaryExponent(f);
        rescalers[p] += float(e) * 0.6931472f;
        const __m128 scale = _mm_set1_ps(powerOfTwoF(-e));
        for (uint32_t i = 0; i < len; i += 4)
            _mm_storeu_ps(base + i, _mm_mul_ps(_mm_loadu_ps(base + i), scale));
    }
}

} // namespace

void rescaleRunsAvx2(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                     uint32_t len) {
    if (len % 8 != 0) {
        rescaleQuadRuns(values, rescalers, patternOffset, nPatterns, len);
        return;
    }
    const __m256 floor = _mm256_set1_ps(kRescaleFloorFloat);
    const __m256 trigger = _mm256_set1_ps(float(kRescaleTrigger));
    uint32_t p = 0;
    // Eight patterns at a time: their largest values in one register, and
    // when any is below the trigger all eight written back, the others
    // multiplied by 1 (exact), so that no branch depends on which patterns
    // are scaled.
    for (; p + 8 <= nPatterns; p += 8) {
        __m256 m[8];
        for (int k = 0; k < 8; ++k) {
            const float* base = values + patternOffset[p + k];
            m[k] = floor;
            for (uint32_t i = 0; i < len; i += 8)
                m[k] = _mm256_max_ps(_mm256_loadu_ps(base + i), m[k]);
        }
        const __m256 f = lanewiseMaxima(m);
        const __m256 below = _mm256_cmp_ps(f, trigger, _CMP_LT_OQ);
        if (_mm256_movemask_ps(below) == 0) continue;
        const __m256 scales = addTermsAndScales(f, below, rescalers + p);
        for (int k = 0; k < 8; ++k) {
            const __m256 scale = _mm256_permutevar8x32_ps(scales, _mm256_set1_epi32(k));
            float* base = values + patternOffset[p + k];
            for (uint32_t i = 0; i < len; i += 8)
                _mm256_storeu_ps(base + i, _mm256_mul_ps(_mm256_loadu_ps(base + i), scale));
        }
    }
    for (; p < nPatterns; ++p) {
        float* base = values + patternOffset[p];
        __m256 m0 = floor, m1 = floor;
        uint32_t i = 0;
        for (; i + 16 <= len; i += 16) {
            m0 = _mm256_max_ps(_mm256_loadu_ps(base + i), m0);
            m1 = _mm256_max_ps(_mm256_loadu_ps(base + i + 8), m1);
        }
        if (i < len) m0 = _mm256_max_ps(_mm256_loadu_ps(base + i), m0);
        const float f = laneMax(_mm256_max_ps(m0, m1));
        if (f >= float(kRescaleTrigger)) continue;
        const int e = binaryExponent(f);
        rescalers[p] += float(e) * 0.6931472f;
        const __m256 scale = _mm256_set1_ps(powerOfTwoF(-e));
        for (i = 0; i < len; i += 8)
            _mm256_storeu_ps(base + i, _mm256_mul_ps(_mm256_loadu_ps(base + i), scale));
    }
}

// Two registers a step, then one, then single values: each sum is the one
// addition of its two values, whatever the width.
void mergeRescalersAvx2(const double* first, const double* second, double* out, uint32_t nPatterns) {
    uint32_t i = 0;
    for (; i + 8 <= nPatterns; i += 8) {
        const __m256d a = _mm256_add_pd(_mm256_loadu_pd(first + i), _mm256_loadu_pd(second + i));
        const __m256d b = _mm256_add_pd(_mm256_loadu_pd(first + i + 4), _mm256_loadu_pd(second + i + 4));
        _mm256_storeu_pd(out + i, a);
        _mm256_storeu_pd(out + i + 4, b);
    }
    if (i + 4 <= nPatterns) {
        _mm256_storeu_pd(out + i, _mm256_add_pd(_mm256_loadu_pd(first + i), _mm256_loadu_pd(second + i)));
        i += 4;
    }
    for (; i < nPatterns; ++i)
        out[i] = first[i] + second[i];
}

void mergeRescalersAvx2(const float* first, const float* second, float* out, uint32_t nPatterns) {
    uint32_t i = 0;
    for (; i + 16 <= nPatterns; i += 16) {
        const __m256 a = _mm256_add_ps(_mm256_loadu_ps(first + i), _mm256_loadu_ps(second + i));
        const __m256 b = _mm256_add_ps(_mm256_loadu_ps(first + i + 8), _mm256_loadu_ps(second + i + 8));
        _mm256_storeu_ps(out + i, a);
        _mm256_storeu_ps(out + i + 8, b);
    }
    if (i + 8 <= nPatterns) {
        _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(first + i), _mm256_loadu_ps(second + i)));
        i += 8;
    }
    for (; i < nPatterns; ++i)
        out[i] = first[i] + second[i];
}
