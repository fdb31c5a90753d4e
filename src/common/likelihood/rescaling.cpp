/*
 * Keeps conditional-likelihood values from underflowing by scaling up, pattern by pattern, those
 * that have become too small, and keeps the natural log of the factor taken out in one rescaler
 * per pattern. As rescalers are logs, those of two arrays combine by addition. The double and
 * float overloads forward to shared templates.
 */
#include "src/common/likelihood/rescaling.h"

#include <cmath>

namespace {

template <typename T> constexpr T kLn2 = T(0.6931471805599453);
template <> constexpr float kLn2<float> = 0.6931472f;
template <typename T> constexpr T kFloor = T(kRescaleFloorDouble);
template <> constexpr float kFloor<float> = kRescaleFloorFloat;

template <typename T> void rescalePatterns(T* values, T* rescalers, const ClaPatternLayout* layout) {
    for (uint32_t p = 0; p < layout->nPatterns; ++p) {
        // Without a category table every pattern uses entry 0 of the rate counts and strides.
        const uint32_t site = layout->patSiteCat != nullptr ? layout->patSiteCat[p] : 0;
        const uint32_t cats = layout->nRateCats[site];
        const uint32_t stride = layout->rateCatStride[site];
        const uint32_t n = layout->patStates != nullptr ? layout->patStates[p] : layout->nStates;
        T* base = values + layout->patternOffset[p];
        // Starting from the floor bounds the exponent below, even for a pattern of zeros.
        T f = kFloor<T>;
        for (uint32_t k = 0; k < cats; ++k) {
            const T* v = base + static_cast<size_t>(k) * stride;
            for (uint32_t s = 0; s < n; ++s)
                if (v[s] > f) f = v[s];
        }
        // The maximum spans all rate categories, so one factor serves them all and their
        // proportions stay.
        if (f >= T(kRescaleTrigger)) continue;
        int e = 0;
        // f = m * 2^e with m in [0.5, 1). If f = 2^-40 is rescaled, e = -39: the rescaler gains
        // -39 ln 2 (about -27.03) and the largest value becomes 0.5.
        std::frexp(f, &e);
        rescalers[p] += static_cast<T>(e) * kLn2<T>;
        for (uint32_t k = 0; k < cats; ++k) {
            T* v = base + static_cast<size_t>(k) * stride;
            for (uint32_t s = 0; s < n; ++s)
                v[s] = std::ldexp(v[s], -e);
        }
    }
}

template <typename T> void zeroAll(T* r, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        r[i] = T(0);
}

template <typename T> void copyAll(const T* from, T* to, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        to[i] = from[i];
}

template <typename T> void mergeAll(const T* a, const T* b, T* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        out[i] = a[i] + b[i];
}

// Adds to what is there, so the target must already hold valid rescalers.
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
void copyRescalers(const double* from, double* to, uint32_t nPatterns) {
    copyAll(from, to, nPatterns);
}
void copyRescalers(const float* from, float* to, uint32_t nPatterns) {
    copyAll(from, to, nPatterns);
}
void mergeRescalers(const double* first, const double* second, double* out, uint32_t nPatterns) {
    mergeAll(first, second, out, nPatterns);
}
void mergeRescalers(const float* first, const float* second, float* out, uint32_t nPatterns) {
    mergeAll(first, second, out, nPatterns);
}
void addRescalers(const double* from, double* to, uint32_t nPatterns) {
    addAll(from, to, nPatterns);
}
void addRescalers(const float* from, float* to, uint32_t nPatterns) {
    addAll(from, to, nPatterns);
}

// Rescalers accumulate here too, so set them before the first call.
void rescaleCL(double* values, double* rescalers, const ClaPatternLayout* layout) {
    rescalePatterns(values, rescalers, layout);
}
void rescaleCL(float* values, float* rescalers, const ClaPatternLayout* layout) {
    rescalePatterns(values, rescalers, layout);
}
