// The AVX-512 nucleotide kernels, double precision: one register of eight
// doubles holds two consecutive rate categories of one pattern (the layout
// keeps a pattern's categories together), so each step handles two rows.
// An odd last category is done with four-double registers.  This file
// alone is compiled with -mavx512f -mfma; the kernel table hands its
// functions out only when the processor-feature table has avx512f (and
// avx2 and fma).  It includes no standard-library templates.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Because the size is even, a chunk boundary falls between pairs, and a category without a partner
// can only be the very last one. It also fixes the size of the stack buffers in the kernels, so
// prepareColumns must not be given more categories than this at once.
constexpr uint32_t kChunk = 16; // categories prepared together (even)

// _mm256_set_pd takes its arguments from the highest lane down, so lane k gets P[4k + l], which is
// column l of a row-major 4 x 4 matrix.
inline __m256d column(const double* P, int l) {
    return _mm256_set_pd(P[12 + l], P[8 + l], P[4 + l], P[l]);
}

// The cast leaves the upper four lanes undefined; the insert then fills them with hi, so lanes 0-3
// hold the first category and lanes 4-7 the second.
inline __m512d pair(__m256d lo, __m256d hi) {
    return _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
}

// The rows at offsets at and at + stride of M, as one register.
inline __m512d pairAt(const double* M, size_t at, size_t stride) {
    return pair(_mm256_loadu_pd(M + at), _mm256_loadu_pd(M + at + stride));
}

// Lanes 0-3: P(m) x(m); lanes 4-7: P(m+1) x(m+1), from the paired columns.
inline __m512d matVec2(const __m512d* col, __m512d x) {
    // The permute works within each 256-bit half, so each category is multiplied by its own x. The
    // masks 0x00, 0x55, 0xAA and 0xFF repeat state 0, 1, 2 and 3 of each half.
    const __m512d s01 = _mm512_fmadd_pd(_mm512_permutex_pd(x, 0x55), col[1],
                                        _mm512_mul_pd(_mm512_permutex_pd(x, 0x00), col[0]));
    const __m512d s23 = _mm512_fmadd_pd(_mm512_permutex_pd(x, 0xFF), col[3],
                                        _mm512_mul_pd(_mm512_permutex_pd(x, 0xAA), col[2]));
    // The terms are grouped as in matVec, (0 + 1) + (2 + 3) with the same fused steps, so a
    // category gets the same bits whether it is done in a pair or as the odd one.
    return _mm512_add_pd(s01, s23);
}

inline __m256d matVec(const __m256d* col, const double* x) {
    const __m256d s01 =
        _mm256_fmadd_pd(_mm256_broadcast_sd(x + 1), col[1], _mm256_mul_pd(_mm256_broadcast_sd(x), col[0]));
    const __m256d s23 = _mm256_fmadd_pd(_mm256_broadcast_sd(x + 3), col[3],
                                        _mm256_mul_pd(_mm256_broadcast_sd(x + 2), col[2]));
    return _mm256_add_pd(s01, s23);
}

// Adds in the order (v0 + v2) + (v1 + v3).
inline double hsum(__m256d v) {
    const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(s, _mm_unpackhi_pd(s, s)));
}

// Folds the two halves state by state, adds the odd category's lanes and then sums the four
// states. With an even category count tail must be zero. Even and odd categories are summed apart
// until here, so the rounding can differ from a kernel that adds category after category.
inline double total(__m512d v, __m256d tail) {
    return hsum(_mm256_add_pd(_mm256_add_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1)), tail));
}

// The smallest of all twelve lanes. A part that received no values must hold DBL_MAX, so that it
// can't win.
inline double lowest(__m512d v, __m256d tail) {
    const __m256d m =
        _mm256_min_pd(_mm256_min_pd(_mm512_castpd512_pd256(v), _mm512_extractf64x4_pd(v, 1)), tail);
    const __m128d s = _mm_min_pd(_mm256_castpd256_pd128(m), _mm256_extractf128_pd(m, 1));
    return _mm_cvtsd_f64(_mm_min_sd(s, _mm_unpackhi_pd(s, s)));
}

// The last chunk may be short: 20 categories give 0-15 and then 16-19.
inline uint32_t chunkEnd(uint32_t m0, uint32_t K) {
    return m0 + kChunk < K ? m0 + kChunk : K;
}

// The columns of the matrices of categories m0..m1-1: pairs in c2 (c2[j]
// for categories m0+2j and m0+2j+1), an odd last one in c1.
void prepareColumns(const double* mat, uint32_t stride, uint32_t m0, uint32_t m1, __m512d (*c2)[4],
                    __m256d* c1) {
    uint32_t m = m0;
    // Five categories from m0 = 0 fill c2[0] with 0 and 1, c2[1] with 2 and 3, and c1 with 4.
    for (; m + 1 < m1; m += 2)
        for (int l = 0; l < 4; ++l)
            c2[(m - m0) / 2][l] =
                pair(column(mat + size_t(m) * stride, l), column(mat + size_t(m + 1) * stride, l));
    // With an even count c1 stays unset, so callers must read it only under their own test for an
    // odd category.
    if (m < m1)
        for (int l = 0; l < 4; ++l)
            c1[l] = column(mat + size_t(m) * stride, l);
}

// Both inputs are arrays. The chunks form the outer loop and the patterns the inner one, so the
// matrices are transposed once per chunk and not once per pattern; with more than 16 categories a
// pattern's block is therefore written in several visits.
int loop0(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    // Starting at DBL_MAX also covers an empty pattern range: nothing lowers it, and no finite
    // threshold lies above it, so the flag is 0.
    __m512d lo = _mm512_set1_pd(DBL_MAX);
    __m256d lo1 = _mm256_set1_pd(DBL_MAX);
    __m512d a2[kChunk / 2][4], b2[kChunk / 2][4];
    __m256d a1[4], b1[4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K), pairs = (m1 - m0) / 2;
        prepareColumns(s.mat[0], s.matStride[0], m0, m1, a2, a1);
        prepareColumns(s.mat[1], s.matStride[1], m0, m1, b2, b1);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            // The cast comes before the multiplication so that a large pattern index does not wrap
            // in 32 bits. With four categories and pad 4 a block is 16 doubles, and pattern 3
            // starts at 48.
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            double* out = s.out + at;
            const double* a = s.in[0] + at;
            const double* b = s.in[1] + at;
            // One load covers two categories only because the pad of four states is 4, which
            // leaves no gap between rows; a larger pad would break the pairing.
            for (uint32_t j = 0; j < pairs; ++j, out += 2 * pad, a += 2 * pad, b += 2 * pad) {
                const __m512d o =
                    _mm512_mul_pd(matVec2(a2[j], _mm512_loadu_pd(a)), matVec2(b2[j], _mm512_loadu_pd(b)));
                _mm512_storeu_pd(out, o);
                lo = _mm512_min_pd(lo, o);
            }
            // True only for a chunk with an odd count. The loop above has already moved out, a and
            // b to that last category.
            if (m0 + 2 * pairs < m1) {
                const __m256d o = _mm256_mul_pd(matVec(a1, a), matVec(b1, b));
                _mm256_storeu_pd(out, o);
                lo1 = _mm256_min_pd(lo1, o);
            }
        }
    }
    // One value below the threshold in any pattern, category or state of the range raises the
    // flag. The values are stored unscaled; this kernel only reports.
    return lowest(lo, lo1) < s.threshold;
}

// Input 0 must be the tip and input 1 the array. The tip's matrix has one row of four values per
// code, ready to be multiplied in, so only the array's side needs columns.
int loop1(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st0 = s.matStride[0];
    __m512d lo = _mm512_set1_pd(DBL_MAX);
    __m256d lo1 = _mm256_set1_pd(DBL_MAX);
    __m512d b2[kChunk / 2][4];
    __m256d b1[4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K), pairs = (m1 - m0) / 2;
        prepareColumns(s.mat[1], s.matStride[1], m0, m1, b2, b1);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            double* out = s.out + at;
            const double* b = s.in[1] + at;
            // Code 2 in category 3 is read at 3 * st0 + 8.
            const double* T1 = s.mat[0] + size_t(m0) * st0 + size_t(s.tip[0][p]) * 4;
            for (uint32_t j = 0; j < pairs; ++j, out += 2 * pad, b += 2 * pad, T1 += 2 * st0) {
                // The same code's rows in two consecutive categories lie st0 apart, so they are
                // loaded separately, unlike the array's rows, which adjoin.
                const __m512d t = pair(_mm256_loadu_pd(T1), _mm256_loadu_pd(T1 + st0));
                const __m512d o = _mm512_mul_pd(t, matVec2(b2[j], _mm512_loadu_pd(b)));
                _mm512_storeu_pd(out, o);
                lo = _mm512_min_pd(lo, o);
            }
            if (m0 + 2 * pairs < m1) {
                const __m256d o = _mm256_mul_pd(_mm256_loadu_pd(T1), matVec(b1, b));
                _mm256_storeu_pd(out, o);
                lo1 = _mm256_min_pd(lo1, o);
            }
        }
    }
    return lowest(lo, lo1) < s.threshold;
}

// With two tips there is no matrix product, only a product of two looked-up rows. Nothing has to
// be prepared, so there are no chunks and no limit on the categories.
int loop2(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st0 = s.matStride[0], st1 = s.matStride[1];
    __m512d lo = _mm512_set1_pd(DBL_MAX);
    __m256d lo1 = _mm256_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
        const double* T2 = s.mat[1] + size_t(s.tip[1][p]) * 4;
        uint32_t m = 0;
        for (; m + 1 < K; m += 2, out += 2 * pad, T1 += 2 * st0, T2 += 2 * st1) {
            const __m512d o = _mm512_mul_pd(pair(_mm256_loadu_pd(T1), _mm256_loadu_pd(T1 + st0)),
                                            pair(_mm256_loadu_pd(T2), _mm256_loadu_pd(T2 + st1)));
            _mm512_storeu_pd(out, o);
            lo = _mm512_min_pd(lo, o);
        }
        if (m < K) {
            const __m256d o = _mm256_mul_pd(_mm256_loadu_pd(T1), _mm256_loadu_pd(T2));
            _mm256_storeu_pd(out, o);
            lo1 = _mm256_min_pd(lo1, o);
        }
    }
    return lowest(lo, lo1) < s.threshold;
}

EvalResult eval0(const EvalStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    // The column buffers hold one chunk, and a pattern's sum over all categories must be complete
    // before updateEvalResult takes it, so larger counts go to the generic path.
    if (K > kChunk) return eval0Tip_Gen(s);
    EvalResult r{0.0, 0.0, 0.0};
    // The second derivative is taken only together with the first: mode 5 yields the likelihood
    // alone, mode 7 all three.
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const int nm = d2 ? 3 : d1 ? 2 : 1;
    const uint32_t pairs = K / 2;
    const bool odd = K % 2 != 0;
    // Only the first nm sets are filled; the tests of d1 and d2 below keep the others from being
    // read.
    __m512d c2[3][kChunk / 2][4];
    __m256d c1[3][4];
    for (int j = 0; j < nm; ++j)
        prepareColumns(s.M[j], s.matStride, 0, K, c2[j], c1[j]);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        // The sums of derivatives not asked for stay zero and are still passed on. L is built in
        // every mode, whatever wantL says.
        __m512d L = _mm512_setzero_pd(), L1 = L, L2 = L;
        __m256d T = _mm256_setzero_pd(), T1 = T, T2 = T;
        for (uint32_t j = 0; j < pairs; ++j, u += 2 * pad, d += 2 * pad) {
            const __m512d uv = _mm512_loadu_pd(u), dv = _mm512_loadu_pd(d);
            // Lane k gathers near[k] times entry k of matrix times far vector; the lanes are added
            // up only once per pattern, in total.
            L = _mm512_fmadd_pd(uv, matVec2(c2[0][j], dv), L);
            if (d1) {
                L1 = _mm512_fmadd_pd(uv, matVec2(c2[1][j], dv), L1);
                if (d2) L2 = _mm512_fmadd_pd(uv, matVec2(c2[2][j], dv), L2);
            }
        }
        if (odd) {
            const __m256d uv = _mm256_loadu_pd(u);
            // A plain product is enough, since at most one category is left over.
            T = _mm256_mul_pd(uv, matVec(c1[0], d));
            if (d1) {
                T1 = _mm256_mul_pd(uv, matVec(c1[1], d));
                if (d2) T2 = _mm256_mul_pd(uv, matVec(c1[2], d));
            }
        }
        // Rescalers are logarithms, so those of the two ends add; a null pointer counts as none.
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        // A true result ends the loop at once, and r goes back as it stands with the later
        // patterns not visited.
        if (updateEvalResult(wantL, d1, d2, total(L, T), total(L1, T1), total(L2, T2), g, w,
                             s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The far end is a tip, so each matrix is read by the row of the tip's code and no columns are
// needed; the category count is not limited here.
EvalResult eval1(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    const size_t st = s.matStride;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* x = s.near + size_t(p) * block;
        const uint32_t h = s.tip[p];
        // A missing tip does not depend on the edge length.
        const bool derivs = d1 && h != 4;
        __m512d L = _mm512_setzero_pd(), L1 = L, L2 = L;
        __m256d T = _mm256_setzero_pd(), T1 = T, T2 = T;
        // Offset of the tip's row of category q in each matrix.
        size_t at = size_t(h) * 4;
        uint32_t q = 0;
        // x moves by two rows of the array while at moves by two matrices, which keeps both on the
        // same pair of categories.
        for (; q + 1 < K; q += 2, x += 2 * pad, at += 2 * st) {
            const __m512d xv = _mm512_loadu_pd(x);
            L = _mm512_fmadd_pd(pairAt(s.M[0], at, st), xv, L);
            if (derivs) {
                L1 = _mm512_fmadd_pd(pairAt(s.M[1], at, st), xv, L1);
                if (d2) L2 = _mm512_fmadd_pd(pairAt(s.M[2], at, st), xv, L2);
            }
        }
        if (q < K) {
            const __m256d xv = _mm256_loadu_pd(x);
            T = _mm256_mul_pd(_mm256_loadu_pd(s.M[0] + at), xv);
            if (derivs) {
                T1 = _mm256_mul_pd(_mm256_loadu_pd(s.M[1] + at), xv);
                if (d2) T2 = _mm256_mul_pd(_mm256_loadu_pd(s.M[2] + at), xv);
            }
        }
        // Only the near array brings rescalers; a tip has none.
        const double g = s.rescA ? s.rescA[p] : 0.0;
        if (updateEvalResult(wantL, d1, d2, total(L, T), total(L1, T1), total(L2, T2), g, w,
                             s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

} // namespace

// The table is built on the first call and lives as long as the program, so callers may keep the
// pointer. The loops stand in the order of their number of tip inputs: none, one, two.
const MLKernelTable* dnaAvx512Kernels() {
    static const MLKernelTable table{loop0, loop1, loop2,        clLoopNonbin_Gen,
                                     eval0, eval1, "dna-avx512", kIsaAVX512};
    return &table;
}
