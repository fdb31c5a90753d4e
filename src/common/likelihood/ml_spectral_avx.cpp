// The per-pattern work of the spectral form of an edge (ml_eval.cpp) in
// 256-bit registers: for four states one register per rate category, for
// any other multiple of four states chunks of four states of a category
// per register; and the product that makes the general transition matrices
// (calcExpAt's).  Each lane does the operations of the portable loops in
// their order, with separate multiplications and additions: this file
// alone is compiled with -mavx and without fused multiply-add, so the
// results are the portable loops' (and the 512-bit forms') to the last bit
// and a run's estimates do not depend on the processor.  The caller uses
// these functions only when the processor-feature table has AVX2.  No
// standard-library templates are included, so no instantiation compiled
// for AVX can stand in for the portable one elsewhere.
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

// The same from four floats, widened exactly in one register and each
// value spread over the lanes by shuffles (a store of the widened four and
// loads of each back made the loads wait on the store; a widening per
// value costs more than the shuffles).
inline __m256d rowCombination(const __m256d* rows, const float* x) {
    const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(x));
    const __m256d lo = _mm256_permute2f128_pd(v, v, 0x00), hi = _mm256_permute2f128_pd(v, v, 0x11);
    __m256d a = _mm256_setzero_pd();
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute_pd(lo, 0x0), rows[0]));
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute_pd(lo, 0xF), rows[1]));
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute_pd(hi, 0x0), rows[2]));
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute_pd(hi, 0xF), rows[3]));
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

namespace {

// Lane i of the result: (l0 + l1) + (l2 + l3) of register i, the portable
// loop's order, for four patterns at once.
inline __m256d laneSums(__m256d a, __m256d b, __m256d c, __m256d d) {
    const __m256d ab = _mm256_hadd_pd(a, b); // a0+a1, b0+b1, a2+a3, b2+b3
    const __m256d cd = _mm256_hadd_pd(c, d); // c0+c1, d0+d1, c2+c3, d2+d3
    const __m256d lo = _mm256_permute2f128_pd(ab, cd, 0x20), hi = _mm256_permute2f128_pd(ab, cd, 0x31);
    return _mm256_add_pd(lo, hi);
}

} // namespace

void spectralDnaSumsAllAvx2(const double* c, const double* E0, const double* E1, const double* E2,
                            uint32_t width, uint32_t nPat, bool ratios, double* L, double* L1, double* L2) {
    uint32_t p = 0;
    // Four patterns at a time, two by two: each pattern's sums are the ones
    // of the loop below, in its order, and two patterns' six running sums
    // in flight hide the latency of the additions.
    for (; p + 4 <= nPat; p += 4, c += 4 * size_t(width)) {
        __m256d s[4][3];
        for (int h = 0; h < 4; h += 2) {
            const double* x = c + size_t(h) * width;
            const double* y = x + width;
            __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, b0 = a0, b1 = a0, b2 = a0;
            for (uint32_t m = 0; m < width; m += 4) {
                const __m256d e0 = _mm256_loadu_pd(E0 + m), e1 = _mm256_loadu_pd(E1 + m),
                              e2 = _mm256_loadu_pd(E2 + m);
                const __m256d u = _mm256_loadu_pd(x + m), v = _mm256_loadu_pd(y + m);
                a0 = _mm256_add_pd(a0, _mm256_mul_pd(u, e0));
                a1 = _mm256_add_pd(a1, _mm256_mul_pd(u, e1));
                a2 = _mm256_add_pd(a2, _mm256_mul_pd(u, e2));
                b0 = _mm256_add_pd(b0, _mm256_mul_pd(v, e0));
                b1 = _mm256_add_pd(b1, _mm256_mul_pd(v, e1));
                b2 = _mm256_add_pd(b2, _mm256_mul_pd(v, e2));
            }
            s[h][0] = a0;
            s[h][1] = a1;
            s[h][2] = a2;
            s[h + 1][0] = b0;
            s[h + 1][1] = b1;
            s[h + 1][2] = b2;
        }
        const __m256d l = laneSums(s[0][0], s[1][0], s[2][0], s[3][0]);
        __m256d l1 = laneSums(s[0][1], s[1][1], s[2][1], s[3][1]);
        __m256d l2 = laneSums(s[0][2], s[1][2], s[2][2], s[3][2]);
        if (ratios) {
            l1 = _mm256_div_pd(l1, l);
            l2 = _mm256_div_pd(l2, l);
        }
        _mm256_storeu_pd(L + p, l);
        _mm256_storeu_pd(L1 + p, l1);
        _mm256_storeu_pd(L2 + p, l2);
    }
    double out[3];
    for (; p < nPat; ++p, c += width) {
        sums(c, E0, E1, E2, width, out);
        L[p] = out[0];
        L1[p] = ratios ? out[1] / out[0] : out[1];
        L2[p] = ratios ? out[2] / out[0] : out[2];
    }
}

namespace {

// The coefficients of a run of patterns, whose arrays hold doubles or floats.
// The rows of the pattern kPrefetchAhead patterns on, asked for ahead of
// use: the arrays stream from memory.  A prefetch never faults, so it may
// point past the array.
constexpr uint32_t kPrefetchAhead = 8;
template <typename V> inline void prefetchAhead(const V* x, uint32_t block) {
    _mm_prefetch(reinterpret_cast<const char*>(x + size_t(kPrefetchAhead) * block), _MM_HINT_T0);
}

template <typename V>
void coefBothAll(const double* piU, const double* Wr, const double* catW, uint32_t K, const V* u, const V* d,
                 uint32_t block, uint32_t nPat, double* c) {
    __m256d P[4], W[4];
    loadRows(piU, P);
    loadRows(Wr, W);
    // Four categories, the usual count, with the loop over them unrolled
    // (the same operations).
    if (K == 4)
        for (uint32_t p = 0; p < nPat; ++p, u += block, d += block, c += 16) {
            prefetchAhead(u, block);
            prefetchAhead(d, block);
            coefBothRows(P, W, catW, 4, u, d, c);
        }
    else
        for (uint32_t p = 0; p < nPat; ++p, u += block, d += block, c += 4 * K) {
            prefetchAhead(u, block);
            prefetchAhead(d, block);
            coefBothRows(P, W, catW, K, u, d, c);
        }
}

template <typename V>
void coefTipAll(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW, uint32_t K,
                const V* d, uint32_t block, uint32_t nPat, double* c) {
    __m256d W[4];
    loadRows(Wr, W);
    if (K == 4)
        for (uint32_t p = 0; p < nPat; ++p, d += block, c += 16) {
            prefetchAhead(d, block);
            coefTipRows(W, codeRow + 4 * size_t(codes[p]), catW, 4, d, c);
        }
    else
        for (uint32_t p = 0; p < nPat; ++p, d += block, c += 4 * K) {
            prefetchAhead(d, block);
            coefTipRows(W, codeRow + 4 * size_t(codes[p]), catW, K, d, c);
        }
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

// ---- any state count that is a multiple of four ----

namespace {

// The running sums of the any-state forms, whose loops over categories and
// chunks are unrolled so that every sum is a register of its own (a plain
// vector type: an array of the intrinsics' own type, which may alias
// anything, can be kept in memory).
typedef double Sums4 __attribute__((vector_size(32)));

// Categories whose rows are combined at once: about ten running sums, which
// leaves registers for the table row and the broadcast value.
template <int NC> constexpr int kGroup = NC >= 6 ? 1 : 10 / NC > 8 ? 8 : 10 / NC;

// For r < Q, the n = 4 NC lanes of acc[r NC ...]: sum over i < n, in order
// and from 0, of xr[i] * M[i][k] for a row-major n x n M, with xr = x + r
// stride, as the portable loop adds them.  x holds doubles: a float block
// is widened first.
template <int NC, int Q> inline void combine(const double* M, const double* x, uint32_t stride, Sums4* acc) {
    constexpr uint32_t n = 4 * NC;
#pragma GCC unroll 64
    for (int r = 0; r < Q * NC; ++r)
        acc[r] = Sums4(_mm256_setzero_pd());
    for (uint32_t i = 0; i < n; ++i, M += n) {
#pragma GCC unroll 8
        for (int r = 0; r < Q; ++r) {
            const __m256d xi = _mm256_broadcast_sd(x + size_t(r) * stride + i);
#pragma GCC unroll 16
            for (int j = 0; j < NC; ++j)
                acc[r * NC + j] = Sums4(
                    _mm256_add_pd(__m256d(acc[r * NC + j]), _mm256_mul_pd(xi, _mm256_loadu_pd(M + 4 * j))));
        }
    }
}

// The coefficients of Q categories of one pattern, whose weights are at w,
// rows pad values apart: near-end factors from u (coefBoth) or a tip's row
// ar (coefTip), far-end ones from d; out gets Q rows of n coefficients.
template <int NC, int Q>
inline void bothCategories(const double* piU, const double* Wr, const double* catW, uint32_t pad,
                           const double* u, const double* d, double* out) {
    constexpr uint32_t n = 4 * NC;
    Sums4 a[Q * NC], b[Q * NC];
    combine<NC, Q>(piU, u, pad, a);
    combine<NC, Q>(Wr, d, pad, b);
#pragma GCC unroll 8
    for (int r = 0; r < Q; ++r) {
        const __m256d w = _mm256_broadcast_sd(catW + r);
#pragma GCC unroll 16
        for (int j = 0; j < NC; ++j)
            _mm256_storeu_pd(out + size_t(r) * n + 4 * j,
                             _mm256_mul_pd(_mm256_mul_pd(w, __m256d(a[r * NC + j])), __m256d(b[r * NC + j])));
    }
}

template <int NC, int Q>
inline void tipCategories(const double* ar, const double* Wr, const double* catW, uint32_t pad,
                          const double* d, double* out) {
    constexpr uint32_t n = 4 * NC;
    Sums4 b[Q * NC];
    combine<NC, Q>(Wr, d, pad, b);
#pragma GCC unroll 8
    for (int r = 0; r < Q; ++r) {
        const __m256d w = _mm256_broadcast_sd(catW + r);
#pragma GCC unroll 16
        for (int j = 0; j < NC; ++j)
            _mm256_storeu_pd(
                out + size_t(r) * n + 4 * j,
                _mm256_mul_pd(_mm256_mul_pd(w, _mm256_loadu_pd(ar + 4 * j)), __m256d(b[r * NC + j])));
    }
}

// A pattern's values as doubles: double values as they are, float values
// widened (exactly) into buf, so that the combinations broadcast each value
// straight from memory.  A float block longer than kWidenMax values is
// widened one category's row at a time.
constexpr uint32_t kWidenMax = 1024;

inline const double* asDoubles(const double* x, uint32_t, double*) {
    return x;
}
inline const double* asDoubles(const float* x, uint32_t count, double* buf) {
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
        _mm256_store_pd(buf + i, _mm256_cvtps_pd(_mm_loadu_ps(x + i)));
    for (; i < count; ++i)
        buf[i] = double(x[i]);
    return buf;
}

// Asks for the block of a pattern a few ahead of the one being worked on:
// the arrays stream from memory.  A prefetch never faults.
constexpr uint32_t kPrefetchPatterns = 4;

template <typename V> inline void prefetchBlock(const V* x, uint32_t count) {
    for (uint32_t i = 0; i < count; i += 64 / sizeof(V))
        _mm_prefetch(reinterpret_cast<const char*>(x + i), _MM_HINT_T0);
}

// Zeros after the K n coefficients of a pattern, up to its width.
inline void zeroTail(double* c, uint32_t KS, uint32_t width) {
    for (uint32_t m = KS; m < width; ++m)
        c[m] = 0.0;
}

template <int NC, typename V>
void coefBothAny(const double* piU, const double* Wr, const double* catW, uint32_t K, uint32_t pad,
                 const V* u, const V* d, uint32_t block, uint32_t width, uint32_t nPat, double* c) {
    constexpr int Q = kGroup<NC>;
    constexpr uint32_t n = 4 * NC;
    alignas(32) double uw[kWidenMax], dw[kWidenMax];
    const uint32_t count = (K - 1) * pad + n;
    for (uint32_t p = 0; p < nPat; ++p, u += block, d += block, c += width) {
        if (p + kPrefetchPatterns < nPat) {
            prefetchBlock(u + size_t(kPrefetchPatterns) * block, count);
            prefetchBlock(d + size_t(kPrefetchPatterns) * block, count);
        }
        uint32_t q = 0;
        if (sizeof(V) == sizeof(double) || count <= kWidenMax) {
            const double* x = asDoubles(u, count, uw);
            const double* y = asDoubles(d, count, dw);
            for (; q + Q <= K; q += Q)
                bothCategories<NC, Q>(piU, Wr, catW + q, pad, x + size_t(q) * pad, y + size_t(q) * pad,
                                      c + q * n);
        }
        for (; q < K; ++q)
            bothCategories<NC, 1>(piU, Wr, catW + q, pad, asDoubles(u + size_t(q) * pad, n, uw),
                                  asDoubles(d + size_t(q) * pad, n, dw), c + q * n);
        zeroTail(c, K * n, width);
    }
}

template <int NC, typename V>
void coefTipAny(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW, uint32_t K,
                uint32_t pad, const V* d, uint32_t block, uint32_t width, uint32_t nPat, double* c) {
    constexpr int Q = kGroup<NC>;
    constexpr uint32_t n = 4 * NC;
    alignas(32) double dw[kWidenMax];
    const uint32_t count = (K - 1) * pad + n;
    for (uint32_t p = 0; p < nPat; ++p, d += block, c += width) {
        if (p + kPrefetchPatterns < nPat) prefetchBlock(d + size_t(kPrefetchPatterns) * block, count);
        const double* ar = codeRow + size_t(codes[p]) * n;
        uint32_t q = 0;
        if (sizeof(V) == sizeof(double) || count <= kWidenMax) {
            const double* y = asDoubles(d, count, dw);
            for (; q + Q <= K; q += Q)
                tipCategories<NC, Q>(ar, Wr, catW + q, pad, y + size_t(q) * pad, c + q * n);
        }
        for (; q < K; ++q)
            tipCategories<NC, 1>(ar, Wr, catW + q, pad, asDoubles(d + size_t(q) * pad, n, dw), c + q * n);
        zeroTail(c, K * n, width);
    }
}

// Calls f with the number of four-lane chunks a row of n values fills, as
// a type (std::integral_constant), so that each count gets its own unrolled
// loops.
template <typename F> void withChunkCount(uint32_t n, F&& f) {
    withCountUpTo<16>(int(n / 4), f);
}

template <typename V>
void coefBothAnyN(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                  uint32_t pad, const V* u, const V* d, uint32_t block, uint32_t width, uint32_t nPat,
                  double* c) {
    withChunkCount(n, [&](auto nc) {
        coefBothAny<decltype(nc)::value>(piU, Wr, catW, K, pad, u, d, block, width, nPat, c);
    });
}

template <typename V>
void coefTipAnyN(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW,
                 uint32_t n, uint32_t K, uint32_t pad, const V* d, uint32_t block, uint32_t width,
                 uint32_t nPat, double* c) {
    withChunkCount(n, [&](auto nc) {
        coefTipAny<decltype(nc)::value>(codeRow, codes, Wr, catW, K, pad, d, block, width, nPat, c);
    });
}

} // namespace

void spectralCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                             uint32_t pad, const double* u, const double* d, uint32_t block, uint32_t width,
                             uint32_t nPat, double* c) {
    coefBothAnyN(piU, Wr, catW, n, K, pad, u, d, block, width, nPat, c);
}

void spectralCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                             uint32_t pad, const float* u, const float* d, uint32_t block, uint32_t width,
                             uint32_t nPat, double* c) {
    coefBothAnyN(piU, Wr, catW, n, K, pad, u, d, block, width, nPat, c);
}

void spectralCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW,
                            uint32_t n, uint32_t K, uint32_t pad, const double* d, uint32_t block,
                            uint32_t width, uint32_t nPat, double* c) {
    coefTipAnyN(codeRow, codes, Wr, catW, n, K, pad, d, block, width, nPat, c);
}

void spectralCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW,
                            uint32_t n, uint32_t K, uint32_t pad, const float* d, uint32_t block,
                            uint32_t width, uint32_t nPat, double* c) {
    coefTipAnyN(codeRow, codes, Wr, catW, n, K, pad, d, block, width, nPat, c);
}

// ---- the product of a transition matrix ----

namespace {

template <int NC>
void expProductRows(const double* const* U, const double* wt, const double* e, uint32_t n, double* const* p) {
    constexpr uint32_t RP = 4 * NC;
    const uint32_t full = n / 4; // chunks stored whole
    const __m256d zero = _mm256_setzero_pd();
    double a[64];
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < n; ++k)
            a[k] = U[i][k] * e[k];
        Sums4 s[NC];
#pragma GCC unroll 16
        for (int j = 0; j < NC; ++j)
            s[j] = Sums4(zero);
        const double* w = wt;
        for (uint32_t k = 0; k < n; ++k, w += RP) {
            const __m256d ak = _mm256_broadcast_sd(a + k);
#pragma GCC unroll 16
            for (int j = 0; j < NC; ++j)
                s[j] = Sums4(_mm256_add_pd(__m256d(s[j]), _mm256_mul_pd(ak, _mm256_load_pd(w + 4 * j))));
        }
        // Negative sums (rounding) are taken as zero, as the portable loop does.
        double* pi = p[i];
#pragma GCC unroll 16
        for (int j = 0; j < NC; ++j) {
            const __m256d v = _mm256_max_pd(__m256d(s[j]), zero);
            if (uint32_t(j) < full) {
                _mm256_storeu_pd(pi + 4 * j, v);
            } else {
                alignas(32) double last[4];
                _mm256_store_pd(last, v);
                for (uint32_t m = 4 * full; m < n; ++m)
                    pi[m] = last[m - 4 * full];
            }
        }
    }
}

// Calls f with the number of four-lane chunks of a row of n <= 64 values,
// the last one possibly partial.
template <typename F> void withAnyChunkCount(uint32_t n, F&& f) {
    withChunkCount((n + 3) / 4 * 4, f);
}

} // namespace

void expProductAvx2(const double* const* U, const double* const* W, const double* e, uint32_t n,
                    double* const* p) {
    const uint32_t chunks = (n + 3) / 4;
    const double* wt = transposedEigenW(W, n, 4 * chunks);
    withAnyChunkCount(n, [&](auto nc) { expProductRows<decltype(nc)::value>(U, wt, e, n, p); });
}
