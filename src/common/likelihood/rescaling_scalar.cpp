#include "src/common/likelihood/rescaling.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "zek/base/processor.h"

namespace {

template <typename T> constexpr T kLn2 = T(0.6931471805599453);
template <> constexpr float kLn2<float> = 0.6931472f;
template <typename T> constexpr T kFloor = T(kRescaleFloorDouble);
template <> constexpr float kFloor<float> = kRescaleFloorFloat;

// The exponent e of frexp (f = mu 2^e, 0.5 <= mu < 1) of a positive normal
// number, read from its bits.
inline int binaryExponent(double f) {
    uint64_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return int((bits >> 52) & 0x7ff) - 1022;
}
inline int binaryExponent(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return int((bits >> 23) & 0xff) - 126;
}

// 2^k for 1 <= k <= the largest exponent of T.
template <typename T> T powerOfTwo(int k);
template <> double powerOfTwo<double>(int k) {
    const uint64_t bits = uint64_t(1023 + k) << 52;
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
template <> float powerOfTwo<float>(int k) {
    const uint32_t bits = uint32_t(127 + k) << 23;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

template <typename T> void rescalePatterns(T* values, T* rescalers, const ClaPatternLayout* layout) {
    for (uint32_t p = 0; p < layout->nPatterns; ++p) {
        const uint32_t site = layout->patSiteCat != nullptr ? layout->patSiteCat[p] : 0;
        const uint32_t cats = layout->nRateCats[site];
        const uint32_t stride = layout->rateCatStride[site];
        const uint32_t n = layout->patStates != nullptr ? layout->patStates[p] : layout->nStates;
        T* base = values + layout->patternOffset[p];
        T f = kFloor<T>;
        if (stride == n) {
            // The categories lie back to back: one run, four running maxima.
            const uint32_t len = cats * n;
            T m[4] = {f, f, f, f};
            uint32_t i = 0;
            for (; i + 4 <= len; i += 4)
                for (uint32_t j = 0; j < 4; ++j)
                    if (base[i + j] > m[j]) m[j] = base[i + j];
            for (; i < len; ++i)
                if (base[i] > m[0]) m[0] = base[i];
            for (uint32_t j = 0; j < 4; ++j)
                if (m[j] > f) f = m[j];
        } else {
            for (uint32_t k = 0; k < cats; ++k) {
                const T* v = base + static_cast<size_t>(k) * stride;
                for (uint32_t s = 0; s < n; ++s)
                    if (v[s] > f) f = v[s];
            }
        }
        if (f >= T(kRescaleTrigger)) continue;
        const int e = binaryExponent(f);
        rescalers[p] += static_cast<T>(e) * kLn2<T>;
        // Multiplying by 2^-e is exact, as ldexp is: the values are at most
        // f, so none overflows, and none can lose a bit by growing.
        const T scale = powerOfTwo<T>(-e);
        if (stride == n) {
            const uint32_t len = cats * n;
            for (uint32_t i = 0; i < len; ++i)
                base[i] *= scale;
            continue;
        }
        for (uint32_t k = 0; k < cats; ++k) {
            T* v = base + static_cast<size_t>(k) * stride;
            for (uint32_t s = 0; s < n; ++s)
                v[s] *= scale;
        }
    }
}

template <typename T> void zeroAll(T* r, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        r[i] = T(0);
}

template <typename T> void mergeAll(const T* a, const T* b, T* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

template <typename T> void addAll(const T* from, T* to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        to[i] += from[i];
}

} // namespace

void zeroRescalers(double* rescalers, uint32_t nPatterns) {
    zeroAll(rescalers, nPatterns);
}
void zeroRescalers(float* rescalers, uint32_t nPatterns) {
    zeroAll(rescalers, nPatterns);
}
// The library's copy, which takes the widest registers the processor has.
void copyRescalers(const double* from, double* to, uint32_t nPatterns) {
    std::memmove(to, from, nPatterns * sizeof(double));
}
void copyRescalers(const float* from, float* to, uint32_t nPatterns) {
    std::memmove(to, from, nPatterns * sizeof(float));
}
// A fork step merges its inputs' rescalers for every pattern; the loop
// here, built for the baseline instruction set, takes four floats a step.
void mergeRescalers(const double* first, const double* second, double* out, uint32_t nPatterns) {
    if (processorFeatures().avx2)
        mergeRescalersAvx2(first, second, out, nPatterns);
    else
        mergeAll(first, second, out, nPatterns);
}
void mergeRescalers(const float* first, const float* second, float* out, uint32_t nPatterns) {
    if (processorFeatures().avx2)
        mergeRescalersAvx2(first, second, out, nPatterns);
    else
        mergeAll(first, second, out, nPatterns);
}
void addRescalers(const double* from, double* to, uint32_t nPatterns) {
    addAll(from, to, nPatterns);
}
void addRescalers(const float* from, float* to, uint32_t nPatterns) {
    addAll(from, to, nPatterns);
}

void rescaleCL(double* values, double* rescalers, const ClaPatternLayout* layout) {
    rescalePatterns(values, rescalers, layout);
}
void rescaleCL(float* values, float* rescalers, const ClaPatternLayout* layout) {
    rescalePatterns(values, rescalers, layout);
}
