// rescaleCL for double and float arrays whose patterns hold their values
// back to back, in registers of four doubles or eight floats, a pattern at
// a time.  Taking a largest value and multiplying by a power of two are
// exact, so the results are the portable pass's to the last bit.  This file
// alone is compiled with -mavx2 (no fused multiply-add); the caller uses it
// only when the run's kernel family is an AVX2 one or above (the processor
// has it).  It includes no standard-library templates.
#include <immintrin.h>

#include "src/common/likelihood/rescaling.h"

namespace {

// The exponent e of frexp (f = mu 2^e, 0.5 <= mu < 1) of a positive normal
// number, read from its bits.
inline int binaryExponent(double f) {
    const long long bits = _mm_cvtsi128_si64(_mm_castpd_si128(_mm_set_sd(f)));
    return int((bits >> 52) & 0x7ff) - 1022;
}

inline int binaryExponent(float f) {
    const int bits = _mm_cvtsi128_si32(_mm_castps_si128(_mm_set_ss(f)));
    return ((bits >> 23) & 0xff) - 126;
}

// 2^k for 1 <= k <= 1023.
inline double powerOfTwo(int k) {
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_cvtsi64_si128((long long)(1023 + k) << 52)));
}

// 2^k as a float, 1 <= k <= 127.
inline float powerOfTwoF(int k) {
    return _mm_cvtss_f32(_mm_castsi128_ps(_mm_cvtsi32_si128((127 + k) << 23)));
}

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

void rescaleRunsAvx2(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                     uint32_t len) {
    const __m256 floor = _mm256_set1_ps(kRescaleFloorFloat);
    for (uint32_t p = 0; p < nPatterns; ++p) {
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
