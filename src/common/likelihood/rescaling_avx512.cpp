// rescaleCL for double arrays whose patterns hold their values back to back,
// in registers of eight doubles.  Taking a largest value and multiplying by
// a power of two are exact, so the results are the portable pass's to the
// last bit.  This file alone is compiled with -mavx512f; the caller uses it
// only when the run's kernel family is the AVX-512 one (the processor has
// it).  It includes no standard-library templates.
#include <immintrin.h>

#include "src/common/likelihood/rescaling.h"

namespace {

// The exponent e of frexp (f = mu 2^e, 0.5 <= mu < 1) of a positive normal
// number, read from its bits.
inline int binaryExponent(double f) {
    const long long bits = _mm_cvtsi128_si64(_mm_castpd_si128(_mm_set_sd(f)));
    return int((bits >> 52) & 0x7ff) - 1022;
}

// 2^k for 1 <= k <= 1023.
inline double powerOfTwo(int k) {
    return _mm_cvtsd_f64(_mm_castsi128_pd(_mm_cvtsi64_si128((long long)(1023 + k) << 52)));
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
        rescalers[p] += static_cast<double>(e) * 0.6931471805599453;
        const __m512d scale = _mm512_set1_pd(powerOfTwo(-e));
        for (uint32_t i = 0; i < len; i += 8)
            _mm512_storeu_pd(base + i, _mm512_mul_pd(_mm512_loadu_pd(base + i), scale));
    }
}
