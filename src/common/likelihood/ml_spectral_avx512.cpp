// The per-pattern work of the spectral form of a four-state edge
// (ml_eval.cpp) in 512-bit registers: the coefficients of two rate
// categories per register (of two patterns with one category), the sums of
// two patterns per register.  Each
// lane does the operations of the portable loops in their order, with
// separate multiplications and additions: this file alone is compiled with
// -mavx512f and without contraction (AVX-512F has fused multiply-adds of
// its own), so the results are the portable loops' to the last bit and a
// run's estimates do not depend on the processor.  A lone last category
// runs on the low halves with the same operations, and the last patterns
// of a range that fill no register take the 256-bit sums.  The caller uses these functions only when the
// run's kernel family is an AVX-512 one.  For any other state count the
// coefficients take chunks of eight states of one category per register
// (the last chunk masked), with the same per-lane order, and the sums of
// the four-state form serve every width; the caller uses them when the run
// may use AVX-512, whichever vector family it took.  No standard-library templates are
// included, so no instantiation compiled for AVX-512 can stand in for the
// portable one elsewhere.
#include <immintrin.h>

#include "src/common/likelihood/ml_spectral.h"

namespace {

// Category pairs whose weights are kept in registers; more categories than
// twice this take the 256-bit forms (same results).
constexpr uint32_t kMaxPairs = 32;

// Two categories' rows of four values, widened exactly from floats.
inline __m512d loadPair(const double* x) {
    return _mm512_loadu_pd(x);
}
inline __m512d loadPair(const float* x) {
    return _mm512_cvtps_pd(_mm256_loadu_ps(x));
}
inline __m256d loadOne(const double* x) {
    return _mm256_loadu_pd(x);
}
inline __m256d loadOne(const float* x) {
    return _mm256_cvtps_pd(_mm_loadu_ps(x));
}

// In each half, lane k = sum over i, in order, of x[i] * M[i][k] for a
// row-major 4 x 4 M whose rows are in both halves of rows[i].  The portable
// loop starts its sums from 0, which this one leaves out: 0 + y is y but
// for the sign of a zero, and every sum the coefficients go into starts
// from 0 again, so that sign never reaches a sum.
inline __m512d rowCombination(const __m512d* rows, __m512d x) {
    __m512d a = _mm512_mul_pd(_mm512_permutex_pd(x, 0x00), rows[0]);
    a = _mm512_add_pd(a, _mm512_mul_pd(_mm512_permutex_pd(x, 0x55), rows[1]));
    a = _mm512_add_pd(a, _mm512_mul_pd(_mm512_permutex_pd(x, 0xAA), rows[2]));
    a = _mm512_add_pd(a, _mm512_mul_pd(_mm512_permutex_pd(x, 0xFF), rows[3]));
    return a;
}

// The same for one category's row.
inline __m256d rowCombination(const __m512d* rows, __m256d x) {
    __m256d a = _mm256_mul_pd(_mm256_permute4x64_pd(x, 0x00), _mm512_castpd512_pd256(rows[0]));
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0x55), _mm512_castpd512_pd256(rows[1])));
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0xAA), _mm512_castpd512_pd256(rows[2])));
    a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_permute4x64_pd(x, 0xFF), _mm512_castpd512_pd256(rows[3])));
    return a;
}

inline void loadRows(const double* M, __m512d* rows) {
    for (int i = 0; i < 4; ++i)
        rows[i] = _mm512_broadcast_f64x4(_mm256_loadu_pd(M + 4 * i));
}

// Per pair of categories, w_q in the low half and w_q+1 in the high half.
inline void loadPairWeights(const double* catW, uint32_t K, __m512d* w) {
    for (uint32_t q = 0; q + 1 < K; q += 2)
        w[q / 2] = _mm512_insertf64x4(_mm512_set1_pd(catW[q]), _mm256_set1_pd(catW[q + 1]), 1);
}

// The rows of the pattern kPrefetchAhead patterns on, asked for ahead of
// use: a prefetch never faults, so it may point past the array.
constexpr uint32_t kPrefetchAhead = 8;
template <typename V> inline void prefetchAhead(const V* x, uint32_t block) {
    _mm_prefetch(reinterpret_cast<const char*>(x + size_t(kPrefetchAhead) * block), _MM_HINT_T0);
}

// Four categories, the usual count: two pairs a pattern with their weights
// in registers and no loop over the pairs (the same operations).
template <typename V>
void coefBothAllOf4(const __m512d* P, const __m512d* W, const __m512d* w, const V* u, const V* d,
                    uint32_t block, uint32_t nPat, double* c) {
    for (uint32_t p = 0; p < nPat; ++p, u += block, d += block, c += 16) {
        prefetchAhead(u, block);
        prefetchAhead(d, block);
        const __m512d a0 = _mm512_mul_pd(w[0], rowCombination(P, loadPair(u)));
        _mm512_storeu_pd(c, _mm512_mul_pd(a0, rowCombination(W, loadPair(d))));
        const __m512d a1 = _mm512_mul_pd(w[1], rowCombination(P, loadPair(u + 8)));
        _mm512_storeu_pd(c + 8, _mm512_mul_pd(a1, rowCombination(W, loadPair(d + 8))));
    }
}

template <typename V>
void coefTipAllOf4(const __m512d* W, const __m512d* w, const double* codeRow, const uint8_t* codes,
                   const V* d, uint32_t block, uint32_t nPat, double* c) {
    for (uint32_t p = 0; p < nPat; ++p, d += block, c += 16) {
        prefetchAhead(d, block);
        const __m512d a2 = _mm512_broadcast_f64x4(_mm256_loadu_pd(codeRow + 4 * size_t(codes[p])));
        _mm512_storeu_pd(c, _mm512_mul_pd(_mm512_mul_pd(w[0], a2), rowCombination(W, loadPair(d))));
        _mm512_storeu_pd(c + 8, _mm512_mul_pd(_mm512_mul_pd(w[1], a2), rowCombination(W, loadPair(d + 8))));
    }
}

// The rows of one category of two patterns, pattern x's in the low half and
// the next one's (block values on) in the high half.
template <typename V> inline __m512d loadTwo(const V* x, uint32_t block) {
    if (block == 4) return loadPair(x);
    return _mm512_insertf64x4(_mm512_castpd256_pd512(loadOne(x)), loadOne(x + block), 1);
}

// One category (equal rates): two patterns a register, whose coefficients
// lie back to back; a last odd pattern takes the low half's operations on
// 256-bit registers.
template <typename V>
void coefBothAllOf1(const __m512d* P, const __m512d* W, double w0, const V* u, const V* d, uint32_t block,
                    uint32_t nPat, double* c) {
    const __m512d w = _mm512_set1_pd(w0);
    uint32_t p = 0;
    for (; p + 2 <= nPat; p += 2, u += 2 * size_t(block), d += 2 * size_t(block), c += 8) {
        prefetchAhead(u, block);
        prefetchAhead(d, block);
        const __m512d a = _mm512_mul_pd(w, rowCombination(P, loadTwo(u, block)));
        _mm512_storeu_pd(c, _mm512_mul_pd(a, rowCombination(W, loadTwo(d, block))));
    }
    if (p < nPat) {
        const __m256d a = _mm256_mul_pd(_mm512_castpd512_pd256(w), rowCombination(P, loadOne(u)));
        _mm256_storeu_pd(c, _mm256_mul_pd(a, rowCombination(W, loadOne(d))));
    }
}

template <typename V>
void coefTipAllOf1(const __m512d* W, double w0, const double* codeRow, const uint8_t* codes, const V* d,
                   uint32_t block, uint32_t nPat, double* c) {
    const __m512d w = _mm512_set1_pd(w0);
    uint32_t p = 0;
    for (; p + 2 <= nPat; p += 2, d += 2 * size_t(block), c += 8) {
        prefetchAhead(d, block);
        const __m512d a =
            _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(codeRow + 4 * size_t(codes[p]))),
                               _mm256_loadu_pd(codeRow + 4 * size_t(codes[p + 1])), 1);
        _mm512_storeu_pd(c, _mm512_mul_pd(_mm512_mul_pd(w, a), rowCombination(W, loadTwo(d, block))));
    }
    if (p < nPat) {
        const __m256d a = _mm256_loadu_pd(codeRow + 4 * size_t(codes[p]));
        const __m256d wa = _mm256_mul_pd(_mm512_castpd512_pd256(w), a);
        _mm256_storeu_pd(c, _mm256_mul_pd(wa, rowCombination(W, loadOne(d))));
    }
}

template <typename V>
void coefBothAll(const double* piU, const double* Wr, const double* catW, uint32_t K, const V* u, const V* d,
                 uint32_t block, uint32_t nPat, double* c) {
    __m512d P[4], W[4], w[kMaxPairs];
    loadRows(piU, P);
    loadRows(Wr, W);
    if (K == 1) {
        coefBothAllOf1(P, W, catW[0], u, d, block, nPat, c);
        return;
    }
    loadPairWeights(catW, K, w);
    if (K == 4) {
        coefBothAllOf4(P, W, w, u, d, block, nPat, c);
        return;
    }
    for (uint32_t p = 0; p < nPat; ++p, u += block, d += block) {
        uint32_t q = 0;
        for (; q + 1 < K; q += 2, c += 8) {
            const __m512d a = _mm512_mul_pd(w[q / 2], rowCombination(P, loadPair(u + 4 * q)));
            _mm512_storeu_pd(c, _mm512_mul_pd(a, rowCombination(W, loadPair(d + 4 * q))));
        }
        if (q < K) {
            const __m256d a = _mm256_mul_pd(_mm256_set1_pd(catW[q]), rowCombination(P, loadOne(u + 4 * q)));
            _mm256_storeu_pd(c, _mm256_mul_pd(a, rowCombination(W, loadOne(d + 4 * q))));
            c += 4;
        }
    }
}

template <typename V>
void coefTipAll(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW, uint32_t K,
                const V* d, uint32_t block, uint32_t nPat, double* c) {
    __m512d W[4], w[kMaxPairs];
    loadRows(Wr, W);
    if (K == 1) {
        coefTipAllOf1(W, catW[0], codeRow, codes, d, block, nPat, c);
        return;
    }
    loadPairWeights(catW, K, w);
    if (K == 4) {
        coefTipAllOf4(W, w, codeRow, codes, d, block, nPat, c);
        return;
    }
    for (uint32_t p = 0; p < nPat; ++p, d += block) {
        const __m256d a1 = _mm256_loadu_pd(codeRow + 4 * size_t(codes[p]));
        const __m512d a2 = _mm512_broadcast_f64x4(a1);
        uint32_t q = 0;
        for (; q + 1 < K; q += 2, c += 8) {
            const __m512d wa = _mm512_mul_pd(w[q / 2], a2);
            _mm512_storeu_pd(c, _mm512_mul_pd(wa, rowCombination(W, loadPair(d + 4 * q))));
        }
        if (q < K) {
            const __m256d wa = _mm256_mul_pd(_mm256_set1_pd(catW[q]), a1);
            _mm256_storeu_pd(c, _mm256_mul_pd(wa, rowCombination(W, loadOne(d + 4 * q))));
            c += 4;
        }
    }
}

// (l0 + l1) + (l2 + l3), the portable loop's order, for four patterns at
// once: a holds patterns 0 and 1 (low and high half), b patterns 2 and 3;
// lane i of the result is pattern i's.
inline __m256d laneSums(__m512d a, __m512d b) {
    // 0:l0+l1, 2:l0+l1, 0:l2+l3, 2:l2+l3, 1:l0+l1, 3:l0+l1, 1:l2+l3, 3:l2+l3
    const __m512d s = _mm512_add_pd(_mm512_unpacklo_pd(a, b), _mm512_unpackhi_pd(a, b));
    // lanes 0, 1, 4 and 5: the sums of patterns 0, 2, 1 and 3
    const __m512d t = _mm512_add_pd(s, _mm512_permutex_pd(s, 0x4E));
    return _mm512_castpd512_pd256(_mm512_permutexvar_pd(_mm512_set_epi64(7, 6, 3, 2, 5, 1, 4, 0), t));
}

// Two 256-bit rows as one register: x in the low half, y in the high half.
inline __m512d joined(const double* x, const double* y) {
    return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(x)), _mm256_loadu_pd(y), 1);
}

// ---- any state count ----

// A row of n values fills NC chunks of eight lanes: all of every chunk but
// the last, and the lanes of this mask of the last.
template <int NC> inline __mmask8 lastChunkMask(uint32_t n) {
    const uint32_t left = n - 8 * uint32_t(NC - 1);
    return left >= 8 ? __mmask8(0xFF) : __mmask8((1u << left) - 1u);
}

// Chunk j of a row (the last one masked: nothing is read past the row).
template <int NC> inline __m512d loadChunk(const double* row, int j, __mmask8 last) {
    return j + 1 < NC ? _mm512_loadu_pd(row + 8 * j) : _mm512_maskz_loadu_pd(last, row + 8 * j);
}
template <int NC> inline void storeChunk(double* row, int j, __mmask8 last, __m512d v) {
    if (j + 1 < NC)
        _mm512_storeu_pd(row + 8 * j, v);
    else
        _mm512_mask_storeu_pd(row + 8 * j, last, v);
}

// The running sums of the any-state forms, whose loops over categories and
// chunks are unrolled so that every sum is a register of its own.  The
// intrinsics' own type may alias anything, which can keep an array of it
// in memory, written back after every addition; this one is a plain vector
// type.
typedef double Sums8 __attribute__((vector_size(64)));

inline double widen(double x) {
    return x;
}
inline double widen(float x) {
    return double(x);
}

// Categories whose rows are combined at once, so that enough independent
// sums are in flight (about twelve registers of them).
template <int NC> constexpr int kGroup = (12 + NC - 1) / NC < 8 ? (12 + NC - 1) / NC : 8;

// For r < Q, lanes k < n of acc[r NC ...] (NC chunks): sum over i < n, in
// order and from 0, of xr[i] * M[i][k] for a row-major n x n M, with xr =
// x + r stride, as the portable loop adds them.
template <int NC, int Q, typename V>
inline void combine(const double* M, uint32_t n, __mmask8 last, const V* x, uint32_t stride, Sums8* acc) {
#pragma GCC unroll 64
    for (int r = 0; r < Q * NC; ++r)
        acc[r] = Sums8(_mm512_setzero_pd());
    for (uint32_t i = 0; i < n; ++i, M += n) {
        __m512d row[NC];
#pragma GCC unroll 8
        for (int j = 0; j < NC; ++j)
            row[j] = loadChunk<NC>(M, j, last);
#pragma GCC unroll 8
        for (int r = 0; r < Q; ++r) {
            const __m512d xi = _mm512_set1_pd(widen(x[size_t(r) * stride + i]));
#pragma GCC unroll 8
            for (int j = 0; j < NC; ++j)
                acc[r * NC + j] = Sums8(_mm512_add_pd(__m512d(acc[r * NC + j]), _mm512_mul_pd(xi, row[j])));
        }
    }
}

// Zeros after the K x n coefficients of a pattern, up to its width.
inline void zeroTail(double* c, uint32_t KS, uint32_t width) {
    for (uint32_t m = KS; m < width; ++m)
        c[m] = 0.0;
}

// The coefficients of categories [q, q + Q) of one pattern: near-end
// factors from u (coefBoth) or a tip's row ar (coefTip), far-end ones from d.
template <int NC, int Q, typename V>
inline void bothCategories(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t q,
                           uint32_t pad, __mmask8 last, const V* u, const V* d, double* out) {
    Sums8 a[Q * NC], b[Q * NC];
    combine<NC, Q>(piU, n, last, u + size_t(q) * pad, pad, a);
    combine<NC, Q>(Wr, n, last, d + size_t(q) * pad, pad, b);
#pragma GCC unroll 8
    for (int r = 0; r < Q; ++r) {
        const __m512d w = _mm512_set1_pd(catW[q + uint32_t(r)]);
#pragma GCC unroll 8
        for (int j = 0; j < NC; ++j)
            storeChunk<NC>(out + size_t(q + uint32_t(r)) * n, j, last,
                           _mm512_mul_pd(_mm512_mul_pd(w, __m512d(a[r * NC + j])), __m512d(b[r * NC + j])));
    }
}

template <int NC, int Q, typename V>
inline void tipCategories(const __m512d* ar, const double* Wr, const double* catW, uint32_t n, uint32_t q,
                          uint32_t pad, __mmask8 last, const V* d, double* out) {
    Sums8 b[Q * NC];
    combine<NC, Q>(Wr, n, last, d + size_t(q) * pad, pad, b);
#pragma GCC unroll 8
    for (int r = 0; r < Q; ++r) {
        const __m512d w = _mm512_set1_pd(catW[q + uint32_t(r)]);
#pragma GCC unroll 8
        for (int j = 0; j < NC; ++j)
            storeChunk<NC>(out + size_t(q + uint32_t(r)) * n, j, last,
                           _mm512_mul_pd(_mm512_mul_pd(w, ar[j]), __m512d(b[r * NC + j])));
    }
}

// A pattern's block of single-precision values widened to doubles (exactly)
// once, so that the combinations broadcast each value straight from memory
// instead of converting and broadcasting it in the vector unit for every
// category group and row; blocks longer than this are widened value by
// value as they are read.
constexpr uint32_t kWidenMax = 1024;

// Asks for the block of a pattern a few ahead of the one being widened:
// the arrays stream from memory, and the combinations of a pattern take
// less time than the memory takes to deliver the next one unasked.
constexpr uint32_t kPrefetchPatterns = 4;

inline void prefetchBlock(const float* x, uint32_t count) {
    for (uint32_t i = 0; i < count; i += 16)
        _mm_prefetch(reinterpret_cast<const char*>(x + i), _MM_HINT_T0);
}

inline void widenBlock(const float* x, uint32_t count, double* out) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
        _mm512_storeu_pd(out + i, _mm512_cvtps_pd(_mm256_loadu_ps(x + i)));
    for (; i < count; ++i)
        out[i] = double(x[i]);
}

template <int NC, typename V>
void coefBothRows(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                  uint32_t pad, __mmask8 last, const V* u, const V* d, double* c) {
    constexpr int Q = kGroup<NC>;
    uint32_t q = 0;
    for (; q + Q <= K; q += Q)
        bothCategories<NC, Q>(piU, Wr, catW, n, q, pad, last, u, d, c);
    for (; q < K; ++q)
        bothCategories<NC, 1>(piU, Wr, catW, n, q, pad, last, u, d, c);
}

template <int NC, typename V>
void coefBothAny(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                 uint32_t pad, const V* u, const V* d, uint32_t block, uint32_t width, uint32_t nPat,
                 double* c) {
    const __mmask8 last = lastChunkMask<NC>(n);
    const bool widen = sizeof(V) == sizeof(float) && K * pad <= kWidenMax;
    alignas(64) double uw[kWidenMax], dw[kWidenMax];
    for (uint32_t p = 0; p < nPat; ++p, u += block, d += block, c += width) {
        if (widen) {
            if (p + kPrefetchPatterns < nPat) {
                prefetchBlock(reinterpret_cast<const float*>(u) + size_t(kPrefetchPatterns) * block, K * pad);
                prefetchBlock(reinterpret_cast<const float*>(d) + size_t(kPrefetchPatterns) * block, K * pad);
            }
            widenBlock(reinterpret_cast<const float*>(u), K * pad, uw);
            widenBlock(reinterpret_cast<const float*>(d), K * pad, dw);
            coefBothRows<NC>(piU, Wr, catW, n, K, pad, last, static_cast<const double*>(uw),
                             static_cast<const double*>(dw), c);
        } else {
            coefBothRows<NC>(piU, Wr, catW, n, K, pad, last, u, d, c);
        }
        zeroTail(c, K * n, width);
    }
}

template <int NC, typename V>
void coefTipAny(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW, uint32_t n,
                uint32_t K, uint32_t pad, const V* d, uint32_t block, uint32_t width, uint32_t nPat,
                double* c) {
    constexpr int Q = kGroup<NC>;
    const __mmask8 last = lastChunkMask<NC>(n);
    __m512d ar[NC];
    const bool widen = sizeof(V) == sizeof(float) && K * pad <= kWidenMax;
    alignas(64) double dw[kWidenMax];
    for (uint32_t p = 0; p < nPat; ++p, d += block, c += width) {
        const double* row = codeRow + size_t(codes[p]) * n;
        for (int j = 0; j < NC; ++j)
            ar[j] = loadChunk<NC>(row, j, last);
        if (widen && p + kPrefetchPatterns < nPat)
            prefetchBlock(reinterpret_cast<const float*>(d) + size_t(kPrefetchPatterns) * block, K * pad);
        if (widen) widenBlock(reinterpret_cast<const float*>(d), K * pad, dw);
        uint32_t q = 0;
        for (; q + Q <= K; q += Q)
            if (widen)
                tipCategories<NC, Q>(ar, Wr, catW, n, q, pad, last, static_cast<const double*>(dw), c);
            else
                tipCategories<NC, Q>(ar, Wr, catW, n, q, pad, last, d, c);
        for (; q < K; ++q)
            if (widen)
                tipCategories<NC, 1>(ar, Wr, catW, n, q, pad, last, static_cast<const double*>(dw), c);
            else
                tipCategories<NC, 1>(ar, Wr, catW, n, q, pad, last, d, c);
        zeroTail(c, K * n, width);
    }
}

// Calls f with the number of eight-lane chunks a row of n values fills, as
// a type (std::integral_constant), so that each count gets its own unrolled
// loops.
template <typename F> void withChunkCount(uint32_t n, F&& f) {
    withCountUpTo<8>(int((n + 7) / 8), f);
}

template <typename V>
void coefBothAnyN(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                  uint32_t pad, const V* u, const V* d, uint32_t block, uint32_t width, uint32_t nPat,
                  double* c) {
    withChunkCount(n, [&](auto nc) {
        coefBothAny<decltype(nc)::value>(piU, Wr, catW, n, K, pad, u, d, block, width, nPat, c);
    });
}

template <typename V>
void coefTipAnyN(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW,
                 uint32_t n, uint32_t K, uint32_t pad, const V* d, uint32_t block, uint32_t width,
                 uint32_t nPat, double* c) {
    withChunkCount(n, [&](auto nc) {
        coefTipAny<decltype(nc)::value>(codeRow, codes, Wr, catW, n, K, pad, d, block, width, nPat, c);
    });
}

} // namespace

namespace {

// The sums of four patterns stored: a0, a1 and a2 hold patterns 0 and 1 of
// the value and its two derivatives, b0, b1 and b2 patterns 2 and 3; the
// derivatives are stored as ratios to the value when asked.
inline void storeSums(__m512d a0, __m512d a1, __m512d a2, __m512d b0, __m512d b1, __m512d b2, bool ratios,
                      double* L, double* L1, double* L2) {
    const __m256d l = laneSums(a0, b0);
    __m256d l1 = laneSums(a1, b1), l2 = laneSums(a2, b2);
    if (ratios) {
        l1 = _mm256_div_pd(l1, l);
        l2 = _mm256_div_pd(l2, l);
    }
    _mm256_storeu_pd(L, l);
    _mm256_storeu_pd(L1, l1);
    _mm256_storeu_pd(L2, l2);
}

// Four patterns of sixteen coefficients (four categories of four states)
// at a time, the tables in registers for the whole range: the operations of
// the general loop below, in its order.
uint32_t sumsOf16(const double* c, const double* E0, const double* E1, const double* E2, uint32_t nPat,
                  bool ratios, double* L, double* L1, double* L2) {
    __m512d e0[4], e1[4], e2[4];
    for (int j = 0; j < 4; ++j) {
        e0[j] = _mm512_broadcast_f64x4(_mm256_loadu_pd(E0 + 4 * j));
        e1[j] = _mm512_broadcast_f64x4(_mm256_loadu_pd(E1 + 4 * j));
        e2[j] = _mm512_broadcast_f64x4(_mm256_loadu_pd(E2 + 4 * j));
    }
    uint32_t p = 0;
    for (; p + 4 <= nPat; p += 4, c += 64) {
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, b0 = a0, b1 = a0, b2 = a0;
        for (int j = 0; j < 4; ++j) {
            const __m512d x = joined(c + 4 * j, c + 16 + 4 * j), y = joined(c + 32 + 4 * j, c + 48 + 4 * j);
            a0 = _mm512_add_pd(a0, _mm512_mul_pd(x, e0[j]));
            a1 = _mm512_add_pd(a1, _mm512_mul_pd(x, e1[j]));
            a2 = _mm512_add_pd(a2, _mm512_mul_pd(x, e2[j]));
            b0 = _mm512_add_pd(b0, _mm512_mul_pd(y, e0[j]));
            b1 = _mm512_add_pd(b1, _mm512_mul_pd(y, e1[j]));
            b2 = _mm512_add_pd(b2, _mm512_mul_pd(y, e2[j]));
        }
        storeSums(a0, a1, a2, b0, b1, b2, ratios, L + p, L1 + p, L2 + p);
    }
    return p;
}

} // namespace

void spectralDnaSumsAllAvx512(const double* c, const double* E0, const double* E1, const double* E2,
                              uint32_t width, uint32_t nPat, bool ratios, double* L, double* L1, double* L2) {
    uint32_t p = 0;
    if (width == 16) {
        p = sumsOf16(c, E0, E1, E2, nPat, ratios, L, L1, L2);
        c += size_t(p) * width;
    }
    for (; p + 4 <= nPat; p += 4, c += 4 * size_t(width)) {
        const double* c1 = c + width;
        const double* c2 = c1 + width;
        const double* c3 = c2 + width;
        __m512d a0 = _mm512_setzero_pd(), a1 = a0, a2 = a0, b0 = a0, b1 = a0, b2 = a0;
        for (uint32_t m = 0; m < width; m += 4) {
            const __m512d e0 = _mm512_broadcast_f64x4(_mm256_loadu_pd(E0 + m));
            const __m512d e1 = _mm512_broadcast_f64x4(_mm256_loadu_pd(E1 + m));
            const __m512d e2 = _mm512_broadcast_f64x4(_mm256_loadu_pd(E2 + m));
            const __m512d x = joined(c + m, c1 + m), y = joined(c2 + m, c3 + m);
            a0 = _mm512_add_pd(a0, _mm512_mul_pd(x, e0));
            a1 = _mm512_add_pd(a1, _mm512_mul_pd(x, e1));
            a2 = _mm512_add_pd(a2, _mm512_mul_pd(x, e2));
            b0 = _mm512_add_pd(b0, _mm512_mul_pd(y, e0));
            b1 = _mm512_add_pd(b1, _mm512_mul_pd(y, e1));
            b2 = _mm512_add_pd(b2, _mm512_mul_pd(y, e2));
        }
        storeSums(a0, a1, a2, b0, b1, b2, ratios, L + p, L1 + p, L2 + p);
    }
    // The last patterns that fill no register: the 256-bit sums, the same
    // operations per pattern.
    if (p < nPat) spectralDnaSumsAllAvx2(c, E0, E1, E2, width, nPat - p, ratios, L + p, L1 + p, L2 + p);
}

bool spectralRatioTermsAvx512(const double* L, const double* R, const double* Q, const double* weights,
                              uint32_t nPat, double corr1, double corr2, bool d2, double* d1Sum,
                              double* d2Sum) {
    const __m512d zero = _mm512_setzero_pd(), c1 = _mm512_set1_pd(corr1), c2 = _mm512_set1_pd(corr2);
    const __m512d lowest = _mm512_set1_pd(2.2250738585072014e-308),
                  highest = _mm512_set1_pd(1.7976931348623157e308);
    const __m512d limit = _mm512_set1_pd(1e100);
    double s1 = *d1Sum, s2 = *d2Sum;
    __mmask8 bad = 0;
    alignas(64) double t1[8], t2[8];
    for (uint32_t p = 0; p < nPat; p += 8) {
        const __mmask8 in = nPat - p >= 8 ? __mmask8(0xFF) : __mmask8((1u << (nPat - p)) - 1u);
        const __m512d w = _mm512_maskz_loadu_pd(in, weights + p), l = _mm512_maskz_loadu_pd(in, L + p);
        const __m512d r = _mm512_maskz_loadu_pd(in, R + p);
        // A pattern outside the range has weight 0 and is not used.
        const __mmask8 used = _mm512_cmp_pd_mask(w, zero, _CMP_NEQ_UQ);
        const __mmask8 normal =
            _mm512_cmp_pd_mask(l, lowest, _CMP_GE_OQ) & _mm512_cmp_pd_mask(l, highest, _CMP_LE_OQ);
        bad |= used & __mmask8(~normal);
        const __mmask8 take = used & _mm512_cmp_pd_mask(r, limit, _CMP_LE_OQ);
        _mm512_store_pd(t1, _mm512_maskz_mul_pd(take, _mm512_add_pd(c1, r), w));
        if (d2) {
            const __m512d q = _mm512_maskz_loadu_pd(in, Q + p);
            _mm512_store_pd(
                t2, _mm512_maskz_mul_pd(take, _mm512_sub_pd(_mm512_add_pd(q, c2), _mm512_mul_pd(r, r)), w));
        }
        const uint32_t m = nPat - p >= 8 ? 8 : nPat - p;
        if (d2)
            for (uint32_t i = 0; i < m; ++i) {
                s1 -= t1[i];
                s2 -= t2[i];
            }
        else
            for (uint32_t i = 0; i < m; ++i)
                s1 -= t1[i];
    }
    *d1Sum = s1;
    *d2Sum = s2;
    return bad != 0;
}

void spectralDnaCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                  const double* u, const double* d, uint32_t block, uint32_t nPat,
                                  double* c) {
    if (K > 2 * kMaxPairs)
        spectralDnaCoefBothAllAvx2(piU, Wr, catW, K, u, d, block, nPat, c);
    else
        coefBothAll(piU, Wr, catW, K, u, d, block, nPat, c);
}

void spectralDnaCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                                 const double* catW, uint32_t K, const double* d, uint32_t block,
                                 uint32_t nPat, double* c) {
    if (K > 2 * kMaxPairs)
        spectralDnaCoefTipAllAvx2(codeRow, codes, Wr, catW, K, d, block, nPat, c);
    else
        coefTipAll(codeRow, codes, Wr, catW, K, d, block, nPat, c);
}

void spectralDnaCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                  const float* u, const float* d, uint32_t block, uint32_t nPat, double* c) {
    if (K > 2 * kMaxPairs)
        spectralDnaCoefBothAllAvx2(piU, Wr, catW, K, u, d, block, nPat, c);
    else
        coefBothAll(piU, Wr, catW, K, u, d, block, nPat, c);
}

void spectralDnaCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                                 const double* catW, uint32_t K, const float* d, uint32_t block,
                                 uint32_t nPat, double* c) {
    if (K > 2 * kMaxPairs)
        spectralDnaCoefTipAllAvx2(codeRow, codes, Wr, catW, K, d, block, nPat, c);
    else
        coefTipAll(codeRow, codes, Wr, catW, K, d, block, nPat, c);
}

void spectralCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t n,
                               uint32_t K, uint32_t pad, const double* u, const double* d, uint32_t block,
                               uint32_t width, uint32_t nPat, double* c) {
    coefBothAnyN(piU, Wr, catW, n, K, pad, u, d, block, width, nPat, c);
}

void spectralCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t n,
                               uint32_t K, uint32_t pad, const float* u, const float* d, uint32_t block,
                               uint32_t width, uint32_t nPat, double* c) {
    coefBothAnyN(piU, Wr, catW, n, K, pad, u, d, block, width, nPat, c);
}

void spectralCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                              const double* catW, uint32_t n, uint32_t K, uint32_t pad, const double* d,
                              uint32_t block, uint32_t width, uint32_t nPat, double* c) {
    coefTipAnyN(codeRow, codes, Wr, catW, n, K, pad, d, block, width, nPat, c);
}

void spectralCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                              const double* catW, uint32_t n, uint32_t K, uint32_t pad, const float* d,
                              uint32_t block, uint32_t width, uint32_t nPat, double* c) {
    coefTipAnyN(codeRow, codes, Wr, catW, n, K, pad, d, block, width, nPat, c);
}

namespace {

template <int NC>
void expProductRows(const double* const* U, const double* wt, const double* e, uint32_t n, double* const* p) {
    constexpr uint32_t RP = 8 * NC;
    const __mmask8 lastMask = __mmask8(n % 8 == 0 ? 0xFF : (1u << (n % 8)) - 1u);
    const __m512d zero = _mm512_setzero_pd();
    double a[64];
    for (uint32_t i = 0; i < n; ++i) {
        for (uint32_t k = 0; k < n; ++k)
            a[k] = U[i][k] * e[k];
        __m512d s[NC];
#pragma GCC unroll 8
        for (int j = 0; j < NC; ++j)
            s[j] = zero;
        const double* w = wt;
        for (uint32_t k = 0; k < n; ++k, w += RP) {
            const __m512d ak = _mm512_set1_pd(a[k]);
#pragma GCC unroll 8
            for (int j = 0; j < NC; ++j)
                s[j] = _mm512_add_pd(s[j], _mm512_mul_pd(ak, _mm512_load_pd(w + 8 * j)));
        }
        // Negative sums (rounding) are taken as zero, as the portable loop does.
        double* pi = p[i];
#pragma GCC unroll 8
        for (int j = 0; j < NC; ++j)
            _mm512_mask_storeu_pd(pi + 8 * j, j + 1 < NC ? __mmask8(0xFF) : lastMask,
                                  _mm512_max_pd(s[j], zero));
    }
}

} // namespace

void expProductAvx512(const double* const* U, const double* const* W, const double* e, uint32_t n,
                      double* const* p) {
    const uint32_t chunks = (n + 7) / 8;
    const double* wt = transposedEigenW(W, n, 8 * chunks);
    withChunkCount(n, [&](auto nc) { expProductRows<decltype(nc)::value>(U, wt, e, n, p); });
}
