// Rescaling of conditional likelihoods against underflow.
//
// A conditional-likelihood array (CLA) carries, when rescaling is on, one
// rescaler per site pattern after its values: the natural logarithm of the
// product of every scale factor applied to that pattern in this CLA and below
// it (0 or negative).  The true conditional likelihood of a pattern is its
// stored value times e^rescaler.  A pattern whose largest value is below 0.5
// is multiplied by a power of two that brings the largest value into
// [0.5, 1); the scaling is exact.
//
// The rescalers are double in double-precision runs and float in single
// precision; every operation comes in both forms.  The propagation operations
// work on the rescaler blocks of nPatterns values.
#pragma once

#include <cstdint>

// Trigger: a pattern whose largest value is below this is rescaled.
constexpr double kRescaleTrigger = 0.5;
// A pattern's largest value is taken as at least this (all-zero patterns).
constexpr double kRescaleFloorDouble = 1e-200;
constexpr float kRescaleFloorFloat = 1e-37f;

// Where a CLA keeps the values of each pattern: rate category k of pattern p
// starts at element patternOffset[p] + k * rateCatStride[s] (s the pattern's
// site category) and holds the pattern's states contiguously.  A pattern-major
// layout has rateCatStride = states and patternOffset[p] = p * categories *
// states; a category-major one has rateCatStride = the states of every
// pattern of the site category.
struct ClaPatternLayout {
    uint32_t nPatterns;
    uint32_t nStates;              // states of every pattern, unless patStates is given
    const uint32_t* patternOffset; // [nPatterns]
    const uint32_t* patSiteCat;    // [nPatterns] site category; null: all 0
    const uint32_t* rateCatStride; // [site categories]
    const uint32_t* nRateCats;     // [site categories] rate categories of the category's model
    const uint8_t* patStates;      // [nPatterns] states of each pattern when they vary, else null
};

void zeroRescalers(double* rescalers, uint32_t nPatterns);
void zeroRescalers(float* rescalers, uint32_t nPatterns);
void copyRescalers(const double* from, double* to, uint32_t nPatterns);
void copyRescalers(const float* from, float* to, uint32_t nPatterns);
// out[i] = first[i] + second[i]; out may be either input.
void mergeRescalers(const double* first, const double* second, double* out, uint32_t nPatterns);
void mergeRescalers(const float* first, const float* second, float* out, uint32_t nPatterns);
// to[i] += from[i].
void addRescalers(const double* from, double* to, uint32_t nPatterns);
void addRescalers(const float* from, float* to, uint32_t nPatterns);

// Rescales every pattern of the CLA whose largest value (over all its rate
// categories and states, taken as at least the floor) is below 0.5: with that
// value f = mu * 2^e (0.5 <= mu < 1, e <= -1), every value of the pattern is
// multiplied by 2^-e and e * ln 2 is added to its rescaler.  Zeros stay zero.
void rescaleCL(double* values, double* rescalers, const ClaPatternLayout* layout);
void rescaleCL(float* values, float* rescalers, const ClaPatternLayout* layout);

// rescaleCL for a double array whose patterns each hold len values (a
// multiple of eight) back to back from patternOffset[p], in 512-bit
// registers (rescaling_avx512.cpp): the same results.  The caller checks
// the processor.
void rescaleRunsAvx512(double* values, double* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       uint32_t len);
// The same for a float array whose patterns each hold len values, a
// multiple of sixteen (one register each), or four (one rate category of
// four states: four patterns to a register).
void rescaleRunsAvx512(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                       uint32_t len);
// The same two on 256-bit registers (rescaling_avx2.cpp), for len a
// multiple of four (doubles or floats): the same results.  The caller
// checks the processor (AVX2).
void rescaleRunsAvx2(double* values, double* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                     uint32_t len);
void rescaleRunsAvx2(float* values, float* rescalers, const uint32_t* patternOffset, uint32_t nPatterns,
                     uint32_t len);
// mergeRescalers on 256-bit registers (rescaling_avx2.cpp): the same sums.
// mergeRescalers takes them when the processor has AVX2.
void mergeRescalersAvx2(const double* first, const double* second, double* out, uint32_t nPatterns);
void mergeRescalersAvx2(const float* first, const float* second, float* out, uint32_t nPatterns);
