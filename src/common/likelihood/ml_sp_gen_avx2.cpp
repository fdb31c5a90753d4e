// The generic family in single precision on AVX2 registers of eight floats,
// for state counts that are a multiple of four up to kWideMaxStates (20
// amino acids is the case that matters).  The state count fixes the row
// shape at compile time: n / 8 full registers and, when n is four more than
// a multiple of eight, a last half register whose four floats are loaded
// zero-extended and stored as one SSE register, so that no float past the
// end of a row is read or written.
//
// Conditional likelihoods: the matrices of the internal children are
// transposed into a stack buffer (a column of P becomes a row padded with
// zeros to whole registers), so that lane k of the sum over l of x[l] times
// column l is (P x)[k]; each sum is kept in two halves (even and odd l) to
// halve the dependency chains.
//
// Evaluation: for each rate category the near-weighted combination of the
// matrix rows, times the far values, is added lane by lane over the
// pattern's categories in float; the lanes are added once per pattern and
// the sum widened to double there.
//
// This file alone is compiled with -mavx2 -mfma; the kernel table hands its
// functions out only when the processor-feature table has both.  It
// includes no standard-library templates, so no instantiation compiled for
// AVX2 can stand in for a portable one elsewhere.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_kernels_wide.h"

namespace {

// Elements of one child's transposed matrices held at once (a chunk of
// rate categories); one category of the largest state count fits.
constexpr uint32_t kBufferElems = kWideMaxStates * kWideMaxStates;

inline uint32_t lesser(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

inline float lowest8(__m256 v, __m128 tail) {
    __m128 m = _mm_min_ps(_mm_min_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1)), tail);
    m = _mm_min_ps(m, _mm_movehl_ps(m, m));
    return _mm_cvtss_f32(_mm_min_ss(m, _mm_shuffle_ps(m, m, 1)));
}

inline float sum8(__m256 v) {
    __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    s = _mm_add_ps(s, _mm_movehl_ps(s, s));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
}

// Q = n / 4: the rows of n = 4Q states.
template <uint32_t Q> struct Gen {
    static constexpr uint32_t N = 4 * Q;
    static constexpr uint32_t NF = Q / 2;     // full registers of a row
    static constexpr bool HALF = Q % 2 == 1;  // and a last half one
    static constexpr uint32_t NB = NF + HALF; // registers the sums take
    static constexpr uint32_t RP = NB * 8;    // a transposed row, padded with zeros
    static constexpr uint32_t PER = N * RP;   // one transposed matrix

    // Register j of a row of n floats (the half one zero-extended).
    static inline __m256 load(const float* row, uint32_t j) {
        if (HALF && j == NF) return _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_loadu_ps(row + 8 * j), 0);
        return _mm256_loadu_ps(row + 8 * j);
    }

    // Stores register j of a row and takes it into the running minimum
    // (lo over full registers, lo4 over the half one).
    static inline void store(float* row, uint32_t j, __m256 v, __m256& lo, __m128& lo4) {
        if (HALF && j == NF) {
            const __m128 h = _mm256_castps256_ps128(v);
            _mm_storeu_ps(row + 8 * j, h);
            lo4 = _mm_min_ps(lo4, h);
        } else {
            _mm256_storeu_ps(row + 8 * j, v);
            lo = _mm256_min_ps(lo, v);
        }
    }

    // cols[l * RP + k] = P[k][l] (P n x n row-major), zero for k >= n.
    static void transpose(const float* P, float* cols) {
        for (uint32_t l = 0; l < N; ++l) {
            float* c = cols + size_t(l) * RP;
            for (uint32_t k = 0; k < N; ++k)
                c[k] = P[size_t(k) * N + l];
            for (uint32_t k = N; k < RP; ++k)
                c[k] = 0.0f;
        }
    }

    // Transposes the matrices of categories m0..m1-1 of one child.
    static void prepare(const float* mat, uint32_t stride, uint32_t m0, uint32_t m1, float* buf) {
        for (uint32_t m = m0; m < m1; ++m)
            transpose(mat + size_t(m) * stride, buf + size_t(m - m0) * PER);
    }

    // acc[j] = register j of P x, from the transposed matrix.
    static inline void matVec(const float* cols, const float* x, __m256* acc) {
        __m256 even[NB], odd[NB];
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            even[j] = odd[j] = _mm256_setzero_ps();
        for (uint32_t l = 0; l < N; l += 2) {
            const __m256 x0 = _mm256_broadcast_ss(x + l), x1 = _mm256_broadcast_ss(x + l + 1);
            const float* c0 = cols + size_t(l) * RP;
#pragma GCC unroll 8
            for (uint32_t j = 0; j < NB; ++j) {
                even[j] = _mm256_fmadd_ps(x0, _mm256_load_ps(c0 + 8 * j), even[j]);
                odd[j] = _mm256_fmadd_ps(x1, _mm256_load_ps(c0 + RP + 8 * j), odd[j]);
            }
        }
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            acc[j] = _mm256_add_ps(even[j], odd[j]);
    }

    static int loop0(const CLStepSP& s) {
        if (s.patLo >= s.patHi) return 0;
        const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
        const uint32_t chunk = lesser(K, kBufferElems / PER);
        alignas(32) float c1[kBufferElems], c2[kBufferElems];
        __m256 lo = _mm256_set1_ps(FLT_MAX);
        __m128 lo4 = _mm_set1_ps(FLT_MAX);
        for (uint32_t m0 = 0; m0 < K; m0 += chunk) {
            const uint32_t m1 = lesser(K, m0 + chunk);
            prepare(s.mat[0], s.matStride[0], m0, m1, c1);
            prepare(s.mat[1], s.matStride[1], m0, m1, c2);
            for (uint32_t p = s.patLo; p < s.patHi; ++p) {
                const size_t at = size_t(p) * block + size_t(m0) * pad;
                float* out = s.out + at;
                const float* a = s.in[0] + at;
                const float* b = s.in[1] + at;
                for (uint32_t m = 0; m < m1 - m0; ++m, out += pad, a += pad, b += pad) {
                    __m256 A[NB], B[NB];
                    matVec(c1 + size_t(m) * PER, a, A);
                    matVec(c2 + size_t(m) * PER, b, B);
#pragma GCC unroll 8
                    for (uint32_t j = 0; j < NB; ++j)
                        store(out, j, _mm256_mul_ps(A[j], B[j]), lo, lo4);
                }
            }
        }
        return double(lowest8(lo, lo4)) < s.threshold;
    }

    static int loop1(const CLStepSP& s) {
        if (s.patLo >= s.patHi) return 0;
        const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
        const uint32_t chunk = lesser(K, kBufferElems / PER);
        alignas(32) float c2[kBufferElems];
        __m256 lo = _mm256_set1_ps(FLT_MAX);
        __m128 lo4 = _mm_set1_ps(FLT_MAX);
        for (uint32_t m0 = 0; m0 < K; m0 += chunk) {
            const uint32_t m1 = lesser(K, m0 + chunk);
            prepare(s.mat[1], s.matStride[1], m0, m1, c2);
            for (uint32_t p = s.patLo; p < s.patHi; ++p) {
                const size_t at = size_t(p) * block + size_t(m0) * pad;
                float* out = s.out + at;
                const float* b = s.in[1] + at;
                const float* T1 = s.mat[0] + size_t(m0) * s.matStride[0] + size_t(s.tip[0][p]) * N;
                for (uint32_t m = 0; m < m1 - m0; ++m, out += pad, b += pad, T1 += s.matStride[0]) {
                    __m256 B[NB];
                    matVec(c2 + size_t(m) * PER, b, B);
#pragma GCC unroll 8
                    for (uint32_t j = 0; j < NB; ++j)
                        store(out, j, _mm256_mul_ps(load(T1, j), B[j]), lo, lo4);
                }
            }
        }
        return double(lowest8(lo, lo4)) < s.threshold;
    }

    static int loop2(const CLStepSP& s) {
        if (s.patLo >= s.patHi) return 0;
        const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
        __m256 lo = _mm256_set1_ps(FLT_MAX);
        __m128 lo4 = _mm_set1_ps(FLT_MAX);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            float* out = s.out + size_t(p) * block;
            const float* T1 = s.mat[0] + size_t(s.tip[0][p]) * N;
            const float* T2 = s.mat[1] + size_t(s.tip[1][p]) * N;
            for (uint32_t m = 0; m < K; ++m, out += pad, T1 += s.matStride[0], T2 += s.matStride[1])
#pragma GCC unroll 8
                for (uint32_t j = 0; j < NB; ++j)
                    store(out, j, _mm256_mul_ps(load(T1, j), load(T2, j)), lo, lo4);
        }
        return double(lowest8(lo, lo4)) < s.threshold;
    }

    // acc += (sum over k of u[k] * row k of M) times d, lane by lane.
    static inline __m256 nearRowsTimesFar(const float* M, const float* u, const float* d, __m256 acc) {
        __m256 even[NB], odd[NB];
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            even[j] = odd[j] = _mm256_setzero_ps();
        for (uint32_t k = 0; k < N; k += 2) {
            const __m256 u0 = _mm256_broadcast_ss(u + k), u1 = _mm256_broadcast_ss(u + k + 1);
            const float* r0 = M + size_t(k) * N;
#pragma GCC unroll 8
            for (uint32_t j = 0; j < NB; ++j) {
                even[j] = _mm256_fmadd_ps(u0, load(r0, j), even[j]);
                odd[j] = _mm256_fmadd_ps(u1, load(r0 + N, j), odd[j]);
            }
        }
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            acc = _mm256_fmadd_ps(_mm256_add_ps(even[j], odd[j]), load(d, j), acc);
        return acc;
    }

    static EvalResult eval0(const EvalStepSP& s) {
        EvalResult r{0.0, 0.0, 0.0};
        const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
        const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const double w = s.weights[p];
            if (w == 0.0) continue;
            const float* u = s.near + size_t(p) * block;
            const float* d = s.far + size_t(p) * block;
            __m256 L = _mm256_setzero_ps(), L1 = L, L2 = L;
            for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
                const size_t at = size_t(q) * s.matStride;
                L = nearRowsTimesFar(s.M[0] + at, u, d, L);
                if (d1) {
                    L1 = nearRowsTimesFar(s.M[1] + at, u, d, L1);
                    if (d2) L2 = nearRowsTimesFar(s.M[2] + at, u, d, L2);
                }
            }
            // The two float rescalers are added in float.
            const float g = (s.rescA ? s.rescA[p] : 0.0f) + (s.rescB ? s.rescB[p] : 0.0f);
            if (updateEvalResult(wantL, d1, d2, double(sum8(L)), d1 ? double(sum8(L1)) : 0.0,
                                 d2 ? double(sum8(L2)) : 0.0, double(g), w, s.constL ? s.constL[p] : 0.0,
                                 s.divisor, s.corr1, s.corr2, &r))
                break;
        }
        return r;
    }

    static EvalResult eval1(const EvalStepSP& s) {
        EvalResult r{0.0, 0.0, 0.0};
        const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
        const uint32_t K = s.nCats, pad = s.statePad, block = K * pad;
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const double w = s.weights[p];
            if (w == 0.0) continue;
            const float* x = s.near + size_t(p) * block;
            const uint32_t h = s.tip[p];
            // A missing tip does not depend on the edge length.
            const bool derivs = d1 && h != N;
            __m256 L = _mm256_setzero_ps(), L1 = L, L2 = L;
            for (uint32_t q = 0; q < K; ++q, x += pad) {
                const size_t at = size_t(q) * s.matStride + size_t(h) * N;
#pragma GCC unroll 8
                for (uint32_t j = 0; j < NB; ++j) {
                    const __m256 xv = load(x, j);
                    L = _mm256_fmadd_ps(load(s.M[0] + at, j), xv, L);
                    if (derivs) {
                        L1 = _mm256_fmadd_ps(load(s.M[1] + at, j), xv, L1);
                        if (d2) L2 = _mm256_fmadd_ps(load(s.M[2] + at, j), xv, L2);
                    }
                }
            }
            const double g = s.rescA ? double(s.rescA[p]) : 0.0;
            if (updateEvalResult(wantL, d1, d2, double(sum8(L)), derivs ? double(sum8(L1)) : 0.0,
                                 derivs && d2 ? double(sum8(L2)) : 0.0, g, w, s.constL ? s.constL[p] : 0.0,
                                 s.divisor, s.corr1, s.corr2, &r))
                break;
        }
        return r;
    }
};

// Calls op with the instance for a state count n (a multiple of four, at
// most kWideMaxStates: the kernel table hands this family out for no other).
static_assert(kWideMaxStates == 64, "one case per multiple of four states");
template <class Op> inline auto byStateCount(uint32_t n, Op op) {
    switch (n / 4) {
    case 1:
        return op(Gen<1>{});
    case 2:
        return op(Gen<2>{});
    case 3:
        return op(Gen<3>{});
    case 4:
        return op(Gen<4>{});
    case 5:
        return op(Gen<5>{});
    case 6:
        return op(Gen<6>{});
    case 7:
        return op(Gen<7>{});
    case 8:
        return op(Gen<8>{});
    case 9:
        return op(Gen<9>{});
    case 10:
        return op(Gen<10>{});
    case 11:
        return op(Gen<11>{});
    case 12:
        return op(Gen<12>{});
    case 13:
        return op(Gen<13>{});
    case 14:
        return op(Gen<14>{});
    case 15:
        return op(Gen<15>{});
    default:
        return op(Gen<16>{});
    }
}

int loop0(const CLStepSP& s) {
    return byStateCount(s.nStates, [&](auto g) { return decltype(g)::loop0(s); });
}
int loop1(const CLStepSP& s) {
    return byStateCount(s.nStates, [&](auto g) { return decltype(g)::loop1(s); });
}
int loop2(const CLStepSP& s) {
    return byStateCount(s.nStates, [&](auto g) { return decltype(g)::loop2(s); });
}
EvalResult eval0(const EvalStepSP& s) {
    return byStateCount(s.nStates, [&](auto g) { return decltype(g)::eval0(s); });
}
EvalResult eval1(const EvalStepSP& s) {
    return byStateCount(s.nStates, [&](auto g) { return decltype(g)::eval1(s); });
}

} // namespace

const MLKernelTable* genericSingleAvx2Kernels() {
    static const MLKernelTable table{
        nullptr,  nullptr, nullptr, nullptr, nullptr,         nullptr, "generic-single-avx2",
        kIsaAVX2, loop0,   loop1,   loop2,   clLoopNonbin_SP, eval0,   eval1};
    return &table;
}
