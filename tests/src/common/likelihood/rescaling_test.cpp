// Rescaling of conditional likelihoods: the power of two chosen per pattern,
// patterns at or above the trigger left alone, all-zero patterns, both
// layouts of the rate categories, the pass in 512-bit registers, and the
// propagation of rescalers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "src/common/likelihood/rescaling.h"

namespace {

constexpr double kLn2 = 0.6931471805599453;

// Two rate categories of four states for each of three patterns, pattern-
// major: pattern p, category k at (p * 2 + k) * 4.
struct PatternMajor {
    std::vector<uint32_t> offsets{0, 8, 16};
    uint32_t stride = 4;
    uint32_t cats = 2;
    ClaPatternLayout layout() const { return {3, 4, offsets.data(), nullptr, &stride, &cats, nullptr}; }
};

template <typename T> std::vector<T> patternValues() {
    return {
        // pattern 0: largest 0.3 (in its second category)
        T(0.1),
        T(0.02),
        T(0),
        T(0.2),
        T(0.05),
        T(0.3),
        T(0.25),
        T(0.001),
        // pattern 1: largest exactly 0.5, every other value tiny
        T(1e-8),
        T(0.5),
        T(1e-9),
        T(0),
        T(1e-7),
        T(1e-6),
        T(0),
        T(0),
        // pattern 2: all zero
        T(0),
        T(0),
        T(0),
        T(0),
        T(0),
        T(0),
        T(0),
        T(0),
    };
}

TEST(Rescaling, EachPatternIsScaledByItsOwnPowerOfTwo) {
    PatternMajor pm;
    const ClaPatternLayout layout = pm.layout();
    std::vector<double> v = patternValues<double>(), before = v;
    std::vector<double> r = {-1.5, 0.0, 0.0};
    rescaleCL(v.data(), r.data(), &layout);
    // 0.3 = 0.6 * 2^-1: doubled, rescaler down by ln 2.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(v[size_t(i)], 2.0 * before[size_t(i)]);
    EXPECT_DOUBLE_EQ(r[0], -1.5 - kLn2);
    // A largest value of 0.5 is not rescaled, however small the rest.
    for (int i = 8; i < 16; ++i)
        EXPECT_EQ(v[size_t(i)], before[size_t(i)]);
    EXPECT_EQ(r[1], 0.0);
    // All zeros: taken as 1e-200 = 0.98 * 2^-664; the zeros stay zero.
    for (int i = 16; i < 24; ++i)
        EXPECT_EQ(v[size_t(i)], 0.0);
    EXPECT_DOUBLE_EQ(r[2], -664 * kLn2);
}

TEST(Rescaling, SinglePrecisionUsesItsOwnFloor) {
    PatternMajor pm;
    const ClaPatternLayout layout = pm.layout();
    std::vector<float> v = patternValues<float>();
    std::vector<float> r = {0.0f, 0.0f, 0.0f};
    rescaleCL(v.data(), r.data(), &layout);
    EXPECT_FLOAT_EQ(v[5], 0.6f);
    EXPECT_FLOAT_EQ(r[0], -0.6931472f);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_FLOAT_EQ(r[2], -122 * 0.6931472f);
    EXPECT_EQ(v[20], 0.0f);
}

TEST(Rescaling, TinyPatternComesBackIntoTheUpperHalfAboveTheFloor) {
    // A value that has lost 600 binary orders is brought to [0.5, 1) exactly;
    // one that has lost 900 is below the floor 1e-200 (about 2^-664) and is
    // scaled by 2^664 only, so it stays small but is no longer near underflow.
    const uint32_t offset = 0, stride = 4, cats = 1;
    const ClaPatternLayout layout{1, 4, &offset, nullptr, &stride, &cats, nullptr};
    const double small = std::ldexp(0.75, -600), tiny = std::ldexp(0.75, -900);
    std::vector<double> v = {small, small / 4, 0.0, small / 3};
    double r = 0.0;
    rescaleCL(v.data(), &r, &layout);
    EXPECT_EQ(v[0], 0.75);
    EXPECT_EQ(v[1], 0.1875);
    EXPECT_DOUBLE_EQ(r, -600 * kLn2);
    std::vector<double> w = {tiny, 0.0, 0.0, 0.0};
    r = 0.0;
    rescaleCL(w.data(), &r, &layout);
    EXPECT_EQ(w[0], std::ldexp(0.75, -236));
    EXPECT_DOUBLE_EQ(r, -664 * kLn2);
}

TEST(Rescaling, CategoryMajorLayoutGivesTheSameResult) {
    // The same three patterns with category k of every pattern together:
    // pattern p, category k at k * 12 + p * 4.
    std::vector<double> pmValues = patternValues<double>(), cmValues(24);
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t s = 0; s < 4; ++s)
                cmValues[k * 12 + p * 4 + s] = pmValues[(p * 2 + k) * 4 + s];
    PatternMajor pm;
    const ClaPatternLayout pmLayout = pm.layout();
    const std::vector<uint32_t> offsets{0, 4, 8};
    const uint32_t stride = 12, cats = 2;
    const ClaPatternLayout cmLayout{3, 4, offsets.data(), nullptr, &stride, &cats, nullptr};
    std::vector<double> r1(3), r2(3);
    rescaleCL(pmValues.data(), r1.data(), &pmLayout);
    rescaleCL(cmValues.data(), r2.data(), &cmLayout);
    EXPECT_EQ(r1, r2);
    for (uint32_t p = 0; p < 3; ++p)
        for (uint32_t k = 0; k < 2; ++k)
            for (uint32_t s = 0; s < 4; ++s)
                EXPECT_EQ(cmValues[k * 12 + p * 4 + s], pmValues[(p * 2 + k) * 4 + s]);
}

TEST(Rescaling, PatternsOfDifferentSiteCategoriesAndStateCounts) {
    // Pattern 0 in site category 0 (one rate category of 3 states), pattern 1
    // in site category 1 (two rate categories of 2 states).
    std::vector<double> v = {0.2, 0.1, 0.05, /* p1 */ 0.01, 0.02, 0.03, 0.001};
    const uint32_t offsets[] = {0, 3}, sites[] = {0, 1}, strides[] = {3, 2}, cats[] = {1, 2};
    const uint8_t states[] = {3, 2};
    const ClaPatternLayout layout{2, 0, offsets, sites, strides, cats, states};
    std::vector<double> r(2);
    rescaleCL(v.data(), r.data(), &layout);
    // 0.2 = 0.8 * 2^-2.
    EXPECT_DOUBLE_EQ(v[0], 0.8);
    EXPECT_DOUBLE_EQ(r[0], -2 * kLn2);
    // 0.03 = 0.96 * 2^-5.
    EXPECT_DOUBLE_EQ(v[5], 0.96);
    EXPECT_DOUBLE_EQ(v[3], 0.32);
    EXPECT_DOUBLE_EQ(r[1], -5 * kLn2);
}

// A register pass and the portable pass on patterns of len values (len / 4
// categories of four states) whose largest value lies in a different place
// each time: well below the trigger, just below it, at it, above it,
// subnormal, all zero, below the floor, and with a value that is not a
// number; nineteen patterns, so that whole blocks (eight doubles or
// sixteen floats of the 512-bit pass) and a remainder are taken.  Both
// must give the same bits.
template <typename T>
void checkRegisterPass(const T (&largest)[8], void (*pass)(T*, T*, const uint32_t*, uint32_t, uint32_t),
                       uint32_t len) {
    SCOPED_TRACE("len " + std::to_string(len));
    const uint32_t P = 19;
    std::vector<T> v(size_t(P) * len);
    std::vector<uint32_t> offsets(P);
    for (uint32_t p = 0; p < P; ++p) {
        offsets[p] = p * len;
        for (uint32_t i = 0; i < len; ++i)
            v[size_t(p) * len + i] = largest[p % 8] * T((i * 7 + p) % len) / T(len);
        v[size_t(p) * len + (p * 5) % len] = largest[p % 8];
    }
    v[size_t(7) * len + 3] = std::numeric_limits<T>::quiet_NaN();
    const uint32_t stride = 4, cats = len / 4;
    const ClaPatternLayout layout{P, 4, offsets.data(), nullptr, &stride, &cats, nullptr};
    // Rescalers that already hold a sum, as below a deep node: the new
    // factor must be rounded before it is added, as the portable pass does.
    std::vector<T> portable = v, rPortable(P, T(-1.1)), rRegisters(P, T(-1.1));
    rescaleCL(portable.data(), rPortable.data(), &layout);
    pass(v.data(), rRegisters.data(), offsets.data(), P, len);
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_TRUE(std::memcmp(&v[i], &portable[i], sizeof(T)) == 0) << "value " << i;
    EXPECT_EQ(rRegisters, rPortable);
    EXPECT_NE(rPortable[0], T(-1.1)); // some patterns were rescaled
    EXPECT_EQ(rPortable[2], T(-1.1)); // and some were not
}

TEST(Rescaling, RegisterPassesMatchThePortablePassBitForBit) {
    const double largestDouble[8] = {0.3, 0.4999999999999999, 0.5, 0.9, 1e-310, 0.0, 1e-250, 1e-30};
    const float largestFloat[8] = {0.3f, 0.49999997f, 0.5f, 0.9f, 1e-40f, 0.0f, 1e-38f, 1e-10f};
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the processor lacks AVX2";
    // The 256-bit pass: two registers at a time and a lone last one; one
    // category of four states (a register, or for floats half of one, so
    // that two patterns share it), and three categories.
    for (uint32_t len : {4u, 12u, 16u, 20u, 24u})
        checkRegisterPass<double>(largestDouble, rescaleRunsAvx2, len);
    for (uint32_t len : {4u, 12u, 16u, 24u})
        checkRegisterPass<float>(largestFloat, rescaleRunsAvx2, len);
    if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "the processor lacks AVX-512";
    // The 512-bit pass: the nucleotide patterns kept in registers (sixteen
    // values), and any other whole number of registers (a protein's eighty);
    // for floats also one category of four states, four patterns to a
    // register.
    for (uint32_t len : {16u, 24u, 80u})
        checkRegisterPass<double>(largestDouble, rescaleRunsAvx512, len);
    for (uint32_t len : {4u, 16u, 32u, 80u})
        checkRegisterPass<float>(largestFloat, rescaleRunsAvx512, len);
}

// The 256-bit merge on lengths that take two registers a step, one, and
// single values after them, into a third block and in place: every sum is
// the portable one, and nothing past the length is written.
template <typename T> void checkRegisterMerge() {
    for (uint32_t n : {0u, 3u, 4u, 8u, 15u, 16u, 27u, 40u}) {
        SCOPED_TRACE("length " + std::to_string(n));
        std::vector<T> a(n + 1), b(n + 1);
        for (uint32_t i = 0; i < n; ++i) {
            a[i] = -T(0.7) * T(i % 5) - T(0.001) * T(i);
            b[i] = i % 3 == 0 ? T(-0.0) : -T(2.3) * T(i % 7);
        }
        a[n] = b[n] = T(5);
        std::vector<T> want(n + 1, T(9)), got(n + 1, T(9));
        for (uint32_t i = 0; i < n; ++i)
            want[i] = a[i] + b[i];
        mergeRescalersAvx2(a.data(), b.data(), got.data(), n);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), (n + 1) * sizeof(T)), 0);
        std::vector<T> inPlace = a;
        mergeRescalersAvx2(inPlace.data(), b.data(), inPlace.data(), n);
        inPlace[n] = T(9);
        EXPECT_EQ(std::memcmp(inPlace.data(), want.data(), (n + 1) * sizeof(T)), 0);
    }
}

TEST(Rescaling, RegisterMergeGivesThePortableSums) {
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the processor lacks AVX2";
    checkRegisterMerge<double>();
    checkRegisterMerge<float>();
}

TEST(Rescaling, RescalersPropagateFromChildren) {
    const std::vector<double> a = {-1.0, 0.0, -2.5}, b = {-0.5, -3.0, 0.0};
    std::vector<double> out(3, 9.0);
    mergeRescalers(a.data(), b.data(), out.data(), 3);
    EXPECT_EQ(out, (std::vector<double>{-1.5, -3.0, -2.5}));
    addRescalers(a.data(), out.data(), 3);
    EXPECT_EQ(out, (std::vector<double>{-2.5, -3.0, -5.0}));
    copyRescalers(b.data(), out.data(), 3);
    EXPECT_EQ(out, b);
    zeroRescalers(out.data(), 3);
    EXPECT_EQ(out, (std::vector<double>{0.0, 0.0, 0.0}));
}

} // namespace
