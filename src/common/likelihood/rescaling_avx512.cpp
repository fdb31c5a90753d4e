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

// e ln 2, rounded before it is added: the portable pass multiplies and adds
// in two steps, and this file's flags would otherwise let the compiler fuse
// them into one multiply-add with a different rounding.
template <typename T> inline T logFactor(int e, T ln2) {
    T x = static_cast<T>(e) * ln2;
    asm("" : "+x"(x));
    return x;
}

// 2^k for 1 <= k <= 1023.
inline double powerOfTwo(int k) {
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_cvtsi64_si128((long long)(1023 + k) << 52)));
}

// 2^k as a float, 1 <= k <= 127.
inline float powerOfTwoF(int k) {
    return _mm_cvtss_f32(_mm_castsi128_ps(_mm_cvtsi32_si128((127 + k) << 23)));
}

} // namespace

void rescaleRunsAvx512(double* values, double* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       uint32_t len) {
    const __m512d floor = _mm512_set1_pd(kRescaleFloorDouble);
    for (uint32_t p = 0; p < nPatterns; ++p) {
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

void rescaleRunsAvx512(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       uint32_t len) {
    const __m512 floor = _mm512_set1_ps(kRescaleFloorFloat);
    for (uint32_t p = 0; p < nPatterns; ++p) {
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
