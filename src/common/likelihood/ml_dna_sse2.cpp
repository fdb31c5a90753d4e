// The vectorised nucleotide family in double precision on SSE2 registers
// of two doubles: a row of four states is two registers (states 0 and 1,
// states 2 and 3).  The change matrix of an internal child is used by
// columns, so that each input state is one broadcast and one multiply-add
// and no horizontal sum is needed.  SSE2 belongs to every x86-64
// processor, so this family needs no feature test.
#include <emmintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"

namespace {

// Bounds the column tables on the stack: 16 categories of four columns of 32 bytes are 2 KB per
// matrix.
constexpr uint32_t kChunk = 16;

// The two halves of column l of a row-major 4 x 4 matrix.
struct Col {
    __m128d lo, hi; // (P[0][l], P[1][l]) and (P[2][l], P[3][l])
};

inline Col column(const double* P, int l) {
    // _mm_set_pd takes the upper lane first, so P[l] lands in the lower lane. For l = 1 the
    // entries read are P[1], P[5], P[9] and P[13].
    return Col{_mm_set_pd(P[4 + l], P[l]), _mm_set_pd(P[12 + l], P[8 + l])};
}

struct Row {
    __m128d lo, hi;
};

// Adds the columns scaled by x[0] to x[3], which gives all four rows of the product at once. The
// terms are added in pairs, (0 + 1) + (2 + 3), while dot4 of the scalar family adds them from left
// to right, so the last bits can differ.
inline Row matVec(const Col* c, const double* x) {
    const __m128d x0 = _mm_set1_pd(x[0]), x1 = _mm_set1_pd(x[1]), x2 = _mm_set1_pd(x[2]),
                  x3 = _mm_set1_pd(x[3]);
    Row r;
    r.lo = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x0, c[0].lo), _mm_mul_pd(x1, c[1].lo)),
                      _mm_add_pd(_mm_mul_pd(x2, c[2].lo), _mm_mul_pd(x3, c[3].lo)));
    r.hi = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x0, c[0].hi), _mm_mul_pd(x1, c[1].hi)),
                      _mm_add_pd(_mm_mul_pd(x2, c[2].hi), _mm_mul_pd(x3, c[3].hi)));
    return r;
}

inline Row load(const double* x) {
    // The unaligned load puts no alignment demand on the arrays or on the tip rows.
    return Row{_mm_loadu_pd(x), _mm_loadu_pd(x + 2)};
}

inline double hsum(__m128d v) {
    return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v)));
}

inline double hmin(__m128d v) {
    return _mm_cvtsd_f64(_mm_min_sd(v, _mm_unpackhi_pd(v, v)));
}

// With K = 20 the slices are [0, 16) and [16, 20).
inline uint32_t chunkEnd(uint32_t m0, uint32_t K) {
    return m0 + kChunk < K ? m0 + kChunk : K;
}

// Stores a . b and lowers the running minimum.
inline void storeProduct(double* out, Row a, Row b, __m128d* lo) {
    const __m128d o0 = _mm_mul_pd(a.lo, b.lo), o1 = _mm_mul_pd(a.hi, b.hi);
    _mm_storeu_pd(out, o0);
    _mm_storeu_pd(out + 2, o1);
    *lo = _mm_min_pd(*lo, _mm_min_pd(o0, o1));
}

// Adds sum over k of u[k] * (M x)[k] to the two lanes of acc.
inline __m128d accumulate(__m128d acc, Row u, Row mx) {
    // Lane 0 gathers states 0 and 2, lane 1 states 1 and 3; the total exists only after hsum joins
    // the lanes.
    return _mm_add_pd(acc, _mm_add_pd(_mm_mul_pd(u.lo, mx.lo), _mm_mul_pd(u.hi, mx.hi)));
}

} // namespace

int clLoop_0Tip_Dna_Vec(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    // Starting from the largest double lets the first product replace it; an empty range leaves it
    // in place.
    __m128d lo = _mm_set1_pd(DBL_MAX);
    Col c1[kChunk][4], c2[kChunk][4];
    // Categories are the outer loop in slices, so the columns of a slice are built once and serve
    // every pattern. Each slice fills only its own categories of a pattern's block.
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K);
        for (uint32_t m = m0; m < m1; ++m)
            for (int l = 0; l < 4; ++l) {
                // The table is indexed from the start of the slice, the matrix by the category
                // itself: category 17 sits in slot 1 of the second slice.
                c1[m - m0][l] = column(s.mat[0] + size_t(m) * s.matStride[0], l);
                c2[m - m0][l] = column(s.mat[1] + size_t(m) * s.matStride[1], l);
            }
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            // With K = 20 and pad = 4, pattern 3 of the second slice starts at 3 * 80 + 16 * 4 =
            // 304.
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            double* out = s.out + at;
            const double* a = s.in[0] + at;
            const double* b = s.in[1] + at;
            for (uint32_t m = m0; m < m1; ++m, out += pad, a += pad, b += pad)
                storeProduct(out, matVec(c1[m - m0], a), matVec(c2[m - m0], b), &lo);
        }
    }
    // One test of the overall minimum replaces the test per category; the comparison is strict, as
    // in below4.
    return hmin(lo) < s.threshold;
}

// Only the internal child needs columns. The tip's row already holds the four factors in state
// order and is loaded as it stands.
int clLoop_1Tip_Dna_Vec(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m128d lo = _mm_set1_pd(DBL_MAX);
    Col c2[kChunk][4];
    for (uint32_t m0 = 0; m0 < K; m0 += kChunk) {
        const uint32_t m1 = chunkEnd(m0, K);
        for (uint32_t m = m0; m < m1; ++m)
            for (int l = 0; l < 4; ++l)
                c2[m - m0][l] = column(s.mat[1] + size_t(m) * s.matStride[1], l);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const size_t at = size_t(p) * block + size_t(m0) * pad;
            double* out = s.out + at;
            const double* b = s.in[1] + at;
            // The code's offset is the same in every category, so it is added once and the loop
            // adds only the category's stride.
            const double* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
            for (uint32_t m = m0; m < m1; ++m, out += pad, b += pad)
                storeProduct(out, load(T1 + size_t(m) * s.matStride[0]), matVec(c2[m - m0], b), &lo);
        }
    }
    return hmin(lo) < s.threshold;
}

// With two tips there are no columns to keep, so the categories need no slices and one pass over
// the patterns is enough.
int clLoop_2Tip_Dna_Vec(const CLStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    __m128d lo = _mm_set1_pd(DBL_MAX);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        double* out = s.out + size_t(p) * block;
        const double* T1 = s.mat[0] + size_t(s.tip[0][p]) * 4;
        const double* T2 = s.mat[1] + size_t(s.tip[1][p]) * 4;
        for (uint32_t m = 0; m < K; ++m, out += pad)
            storeProduct(out, load(T1 + size_t(m) * s.matStride[0]), load(T2 + size_t(m) * s.matStride[1]),
                         &lo);
    }
    return hmin(lo) < s.threshold;
}

EvalResult eval0Tip_Dna_Vec(const EvalStep& s) {
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    // The column tables below hold kChunk categories per matrix and this evaluation is not sliced,
    // so a larger K must leave before they are filled.
    if (K > kChunk) return eval0Tip_Gen(s);
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    // Only the matrices that mode asks for are read and turned into columns: one for mode 1, two
    // for mode 3, three for mode 6. The rest of col stays uninitialised, so the loop must test the
    // same d1 and d2 before using it.
    const int nm = d2 ? 3 : d1 ? 2 : 1;
    Col col[3][kChunk][4];
    for (int j = 0; j < nm; ++j)
        for (uint32_t q = 0; q < K; ++q)
            for (int l = 0; l < 4; ++l)
                col[j][q][l] = column(s.M[j] + size_t(q) * s.matStride, l);
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* u = s.near + size_t(p) * block;
        const double* d = s.far + size_t(p) * block;
        __m128d L = _mm_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
            // The near row is loaded once and shared by up to three products, one per matrix.
            const Row uv = load(u);
            L = accumulate(L, uv, matVec(col[0][q], d));
            if (d1) {
                L1 = accumulate(L1, uv, matVec(col[1][q], d));
                if (d2) L2 = accumulate(L2, uv, matVec(col[2][q], d));
            }
        }
        const double g = (s.rescA ? s.rescA[p] : 0.0) + (s.rescB ? s.rescB[p] : 0.0);
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

// The row of the tip's code stands in for the matrix product, so no column table is built and K
// has no upper limit here.
EvalResult eval1Tip_Dna_Vec(const EvalStep& s) {
    EvalResult r{0.0, 0.0, 0.0};
    const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
    const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
    for (uint32_t p = s.patLo; p < s.patHi; ++p) {
        const double w = s.weights[p];
        if (w == 0.0) continue;
        const double* x = s.near + size_t(p) * block;
        const uint32_t h = s.tip[p];
        // A missing tip does not depend on the edge length.
        const bool derivs = d1 && h != 4;
        __m128d L = _mm_setzero_pd(), L1 = L, L2 = L;
        for (uint32_t q = 0; q < K; ++q, x += pad) {
            const size_t at = size_t(q) * s.matStride + size_t(h) * 4;
            const Row xv = load(x);
            L = accumulate(L, xv, load(s.M[0] + at));
            if (derivs) {
                L1 = accumulate(L1, xv, load(s.M[1] + at));
                if (d2) L2 = accumulate(L2, xv, load(s.M[2] + at));
            }
        }
        const double g = s.rescA ? s.rescA[p] : 0.0;
        // Sums that were not asked for, or that a missing tip skipped, are still zero registers,
        // so hsum gives 0 for them.
        if (updateEvalResult(wantL, d1, d2, hsum(L), hsum(L1), hsum(L2), g, w, s.constL ? s.constL[p] : 0.0,
                             s.divisor, s.corr1, s.corr2, &r))
            break;
    }
    return r;
}

const MLKernelTable* dnaSse2Kernels() {
    // The entries are matched by position and must follow the field order of MLKernelTable. The
    // slot after the three nucleotide loops takes a general kernel. The table is static, so the
    // returned pointer stays valid after the call.
    static const MLKernelTable table{
        clLoop_0Tip_Dna_Vec, clLoop_1Tip_Dna_Vec, clLoop_2Tip_Dna_Vec, clLoopNonbin_Gen,
        eval0Tip_Dna_Vec,    eval1Tip_Dna_Vec,    "dna-sse2",          kIsaSSE2};
    return &table;
}
