// The per-pattern work of the spectral form of a four-state edge
// (ml_eval.cpp) in 256-bit registers, one register per rate category.  Each
// lane does the operations of the portable loops in their order, with
// separate multiplications and additions: this file alone is compiled with
// -mavx and without fused multiply-add, so the results are the portable
// loops' to the last bit and a run's estimates do not depend on the
// processor.  The caller uses these functions only when the
// processor-feature table has AVX2.  No standard-library templates are
// included, so no instantiation compiled for AVX can stand in for the
// portable one elsewhere.
#include <immintrin.h>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_spectral.h"

namespace {

// lane k = sum over i, in order, of x[i] * M[i][k] for a row-major 4 x 4 M
// (from 0, as the portable loop).
inline __m256d rowCombination(const __m256d* rows, const double* x) {
    __m256d a = _mm256_setzero_pd();
    for (int i = 0; i < 4; ++i)
        a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_broadcast_sd(x + i), rows[i]));
    return a;
}

// The same from four floats, each widened exactly as it is broadcast (a
// store of the widened four and loads of each back made the loads wait on
// the store).
inline __m256d rowCombination(const __m256d* rows, const float* x) {
    __m256d a = _mm256_setzero_pd();
    for (int i = 0; i < 4; ++i)
        a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_set1_pd(double(x[i])), rows[i]));
    return a;
}

inline void loadRows(const double* M, __m256d* rows) {
    for (int i = 0; i < 4; ++i)
        rows[i] = _mm256_loadu_pd(M + 4 * i);
}

// coefBoth and coefTip with the table rows in registers.
template <typename V>
inline void coefBothRows(const __m256d* P, const __m256d* W, const double* catW, uint32_t K, const V* u,
                         const V* d, double* c) {
    for (uint32_t q = 0; q < K; ++q, u += 4, d += 4, c += 4) {
        const __m256d a = _mm256_mul_pd(_mm256_broadcast_sd(catW + q), rowCombination(P, u));
        _mm256_storeu_pd(c, _mm256_mul_pd(a, rowCombination(W, d)));
    }
}

template <typename V>
inline void coefTipRows(const __m256d* W, const double* ar, const double* catW, uint32_t K, const V* d,
                        double* c) {
    const __m256d a = _mm256_loadu_pd(ar);
    for (uint32_t q = 0; q < K; ++q, d += 4, c += 4) {
        const __m256d wa = _mm256_mul_pd(_mm256_broadcast_sd(catW + q), a);
        _mm256_storeu_pd(c, _mm256_mul_pd(wa, rowCombination(W, d)));
    }
}

void coefBoth(const double* piU, const double* Wr, const double* catW, uint32_t K, const double* u,
              const double* d, double* c) {
    __m256d P[4], W[4];
    loadRows(piU, P);
    loadRows(Wr, W);
    coefBothRows(P, W, catW, K, u, d, c);
}

void coefTip(const double* ar, const double* Wr, const double* catW, uint32_t K, const double* d, double* c) {
    __m256d W[4];
    loadRows(Wr, W);
    coefTipRows(W, ar, catW, K, d, c);
}

// (l0 + l1) + (l2 + l3), the portable loop's order.
inline double laneSum(__m256d v) {
    const __m256d pairs = _mm256_hadd_pd(v, v); // l0+l1, l0+l1, l2+l3, l2+l3
    const __m128d lo = _mm256_castpd256_pd128(pairs), hi = _mm256_extractf128_pd(pairs, 1);
    return _mm_cvtsd_f64(_mm_add_sd(lo, hi));
}

void sums(const double* c, const double* E0, const double* E1, const double* E2, uint32_t width,
          double* out) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0;
    for (uint32_t m = 0; m < width; m += 4) {
        const __m256d v = _mm256_loadu_pd(c + m);
        s0 = _mm256_add_pd(s0, _mm256_mul_pd(v, _mm256_loadu_pd(E0 + m)));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(v, _mm256_loadu_pd(E1 + m)));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(v, _mm256_loadu_pd(E2 + m)));
    }
    out[0] = laneSum(s0);
    out[1] = laneSum(s1);
    out[2] = laneSum(s2);
}

} // namespace

const SpectralDnaFxns* spectralDnaAvx2() {
    static const SpectralDnaFxns fxns{coefBoth, coefTip, sums};
    return &fxns;
}

void spectralDnaSumsAllAvx2(const double* c, const double* E0, const double* E1, const double* E2,
                            uint32_t width, uint32_t nPat, bool ratios, double* L, double* L1, double* L2) {
    double out[3];
    for (uint32_t p = 0; p < nPat; ++p, c += width) {
        sums(c, E0, E1, E2, width, out);
        L[p] = out[0];
        L1[p] = ratios ? out[1] / out[0] : out[1];
        L2[p] = ratios ? out[2] / out[0] : out[2];
    }
}

namespace {

// The coefficients of a run of patterns, whose arrays hold doubles or floats.
template <typename V>
void coefBothAll(const double* piU, const double* Wr, const double* catW, uint32_t K, const V* u, const V* d,
                 uint32_t block, uint32_t nPat, double* c) {
    __m256d P[4], W[4];
    loadRows(piU, P);
    loadRows(Wr, W);
    for (uint32_t p = 0; p < nPat; ++p, u += block, d += block, c += 4 * K)
        coefBothRows(P, W, catW, K, u, d, c);
}

template <typename V>
void coefTipAll(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW, uint32_t K,
                const V* d, uint32_t block, uint32_t nPat, double* c) {
    __m256d W[4];
    loadRows(Wr, W);
    for (uint32_t p = 0; p < nPat; ++p, d += block, c += 4 * K)
        coefTipRows(W, codeRow + 4 * size_t(codes[p]), catW, K, d, c);
}

} // namespace

void spectralDnaCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                const double* u, const double* d, uint32_t block, uint32_t nPat, double* c) {
    coefBothAll(piU, Wr, catW, K, u, d, block, nPat, c);
}

void spectralDnaCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr,
                               const double* catW, uint32_t K, const double* d, uint32_t block, uint32_t nPat,
                               double* c) {
    coefTipAll(codeRow, codes, Wr, catW, K, d, block, nPat, c);
}

void spectralDnaCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                const float* u, const float* d, uint32_t block, uint32_t nPat, double* c) {
    coefBothAll(piU, Wr, catW, K, u, d, block, nPat, c);
}

void spectralDnaCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr,
                               const double* catW, uint32_t K, const float* d, uint32_t block, uint32_t nPat,
                               double* c) {
    coefTipAll(codeRow, codes, Wr, catW, K, d, block, nPat, c);
}
