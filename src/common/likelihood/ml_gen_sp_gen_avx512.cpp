// The generic families on AVX-512 registers, double and single precision,
// for state counts that are a multiple of four (20 amino acids is the case
// that matters).  One body serves both precisions: E describes the element
// type and its register, NB the registers a row of n states takes.
//
// Conditional likelihoods: the matrices of the internal children are
// transposed into a stack buffer (a column of P becomes a padded row), so
// that lane k of sum over l of x[l] * column l is (P x)[k]; each sum is kept
// in two halves (even and odd l) to halve the dependency chains.  Tip rows,
// evaluation matrices and value rows are read with masked loads, so that
// no lane past the last state is read or written.
//
// Evaluation: for each rate category the near-weighted combination of the
// matrix rows, times the far values, is added lane by lane over the
// pattern's categories (in float in single precision); the lanes are added
// once per pattern and widened to double there.
//
// The loops over a row's registers are unrolled, so that the partial sums
// stay in registers for every row width.
//
// This file alone is compiled with -mavx512f; it includes no
// standard-library templates, so no instantiation compiled for AVX-512 can
// stand in for a portable one elsewhere.
#include <immintrin.h>

#include <cfloat>

#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_kernels_wide.h"

namespace {

struct Dbl {
    using T = double;
    using V = __m512d;
    using Mask = __mmask8;
    using Step = CLStep;
    using Eval = EvalStep;
    static constexpr uint32_t W = 8;
    static V zero() { return _mm512_setzero_pd(); }
    static V set1(T x) { return _mm512_set1_pd(x); }
    static V load(const T* p) { return _mm512_loadu_pd(p); }
    static V loadz(Mask m, const T* p) { return _mm512_maskz_loadu_pd(m, p); }
    static void store(T* p, Mask m, V v) { _mm512_mask_storeu_pd(p, m, v); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    static V mul(V a, V b) { return _mm512_mul_pd(a, b); }
    static V add(V a, V b) { return _mm512_add_pd(a, b); }
    static V minMasked(V lo, Mask m, V v) { return _mm512_mask_min_pd(lo, m, lo, v); }
    static double lowest(V v) { return _mm512_reduce_min_pd(v); }
    static double sum(V v) { return _mm512_reduce_add_pd(v); }
    static constexpr T kBig = DBL_MAX;
};

struct Flt {
    using T = float;
    using V = __m512;
    using Mask = __mmask16;
    using Step = CLStepSP;
    using Eval = EvalStepSP;
    static constexpr uint32_t W = 16;
    static V zero() { return _mm512_setzero_ps(); }
    static V set1(T x) { return _mm512_set1_ps(x); }
    static V load(const T* p) { return _mm512_loadu_ps(p); }
    static V loadz(Mask m, const T* p) { return _mm512_maskz_loadu_ps(m, p); }
    static void store(T* p, Mask m, V v) { _mm512_mask_storeu_ps(p, m, v); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_ps(a, b, c); }
    static V mul(V a, V b) { return _mm512_mul_ps(a, b); }
    static V add(V a, V b) { return _mm512_add_ps(a, b); }
    static V minMasked(V lo, Mask m, V v) { return _mm512_mask_min_ps(lo, m, lo, v); }
    // The float results, widened.
    static double lowest(V v) { return double(_mm512_reduce_min_ps(v)); }
    static double sum(V v) { return double(_mm512_reduce_add_ps(v)); }
    static constexpr T kBig = FLT_MAX;
};

// Elements of one child's transposed matrices held at once (a chunk of
// rate categories); one category of the largest state count fits.
constexpr uint32_t kBufferElems = kWideMaxStates * kWideMaxStates;

inline uint32_t lesser(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

template <class E, uint32_t NB> struct Gen {
    using T = typename E::T;
    using V = typename E::V;
    using Mask = typename E::Mask;
    static constexpr uint32_t W = E::W;
    static constexpr uint32_t RP = NB * W; // a transposed row, padded with zeros

    static void masks(uint32_t n, Mask* mk) {
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j) {
            const uint32_t lanes = lesser(W, n - j * W);
            mk[j] = Mask((1u << lanes) - 1u);
        }
    }

    // cols[l * RP + k] = P[k][l] (P n x n row-major), zero for k >= n.
    static void transpose(const T* P, uint32_t n, T* cols) {
        for (uint32_t l = 0; l < n; ++l) {
            T* c = cols + size_t(l) * RP;
            for (uint32_t k = 0; k < n; ++k)
                c[k] = P[size_t(k) * n + l];
            for (uint32_t k = n; k < RP; ++k)
                c[k] = T(0);
        }
    }

    // Transposes the matrices of categories m0..m1-1 of one child.
    static void prepare(const T* mat, uint32_t stride, uint32_t n, uint32_t m0, uint32_t m1, T* buf) {
        for (uint32_t m = m0; m < m1; ++m)
            transpose(mat + size_t(m) * stride, n, buf + size_t(m - m0) * n * RP);
    }

    // acc[j] = registers j of P x, from the transposed matrix.
    static inline void matVec(const T* cols, const T* x, uint32_t n, V* acc) {
        V even[NB], odd[NB];
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            even[j] = odd[j] = E::zero();
        uint32_t l = 0;
        for (; l + 1 < n; l += 2) {
            const V x0 = E::set1(x[l]), x1 = E::set1(x[l + 1]);
            const T* c0 = cols + size_t(l) * RP;
#pragma GCC unroll 8
            for (uint32_t j = 0; j < NB; ++j) {
                even[j] = E::fma(x0, E::load(c0 + j * W), even[j]);
                odd[j] = E::fma(x1, E::load(c0 + RP + j * W), odd[j]);
            }
        }
        if (l < n) {
            const V x0 = E::set1(x[l]);
#pragma GCC unroll 8
            for (uint32_t j = 0; j < NB; ++j)
                even[j] = E::fma(x0, E::load(cols + size_t(l) * RP + j * W), even[j]);
        }
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            acc[j] = E::add(even[j], odd[j]);
    }

    static int loop0(const typename E::Step& s) {
        if (s.patLo >= s.patHi) return 0;
        const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
        const uint32_t per = n * RP, chunk = lesser(K, kBufferElems / per);
        alignas(64) T c1[kBufferElems], c2[kBufferElems];
        Mask mk[NB];
        masks(n, mk);
        V lo = E::set1(E::kBig);
        for (uint32_t m0 = 0; m0 < K; m0 += chunk) {
            const uint32_t m1 = lesser(K, m0 + chunk);
            prepare(s.mat[0], s.matStride[0], n, m0, m1, c1);
            prepare(s.mat[1], s.matStride[1], n, m0, m1, c2);
            for (uint32_t p = s.patLo; p < s.patHi; ++p) {
                const size_t at = size_t(p) * block + size_t(m0) * pad;
                T* out = s.out + at;
                const T* a = s.in[0] + at;
                const T* b = s.in[1] + at;
                for (uint32_t m = 0; m < m1 - m0; ++m, out += pad, a += pad, b += pad) {
                    V A[NB], B[NB];
                    matVec(c1 + size_t(m) * per, a, n, A);
                    matVec(c2 + size_t(m) * per, b, n, B);
#pragma GCC unroll 8
                    for (uint32_t j = 0; j < NB; ++j) {
                        const V o = E::mul(A[j], B[j]);
                        E::store(out + j * W, mk[j], o);
                        lo = E::minMasked(lo, mk[j], o);
                    }
                }
            }
        }
        return E::lowest(lo) < s.threshold;
    }

    static int loop1(const typename E::Step& s) {
        if (s.patLo >= s.patHi) return 0;
        const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
        const uint32_t per = n * RP, chunk = lesser(K, kBufferElems / per);
        alignas(64) T c2[kBufferElems];
        Mask mk[NB];
        masks(n, mk);
        V lo = E::set1(E::kBig);
        for (uint32_t m0 = 0; m0 < K; m0 += chunk) {
            const uint32_t m1 = lesser(K, m0 + chunk);
            prepare(s.mat[1], s.matStride[1], n, m0, m1, c2);
            for (uint32_t p = s.patLo; p < s.patHi; ++p) {
                const size_t at = size_t(p) * block + size_t(m0) * pad;
                T* out = s.out + at;
                const T* b = s.in[1] + at;
                const T* T1 = s.mat[0] + size_t(m0) * s.matStride[0] + size_t(s.tip[0][p]) * n;
                for (uint32_t m = 0; m < m1 - m0; ++m, out += pad, b += pad, T1 += s.matStride[0]) {
                    V B[NB];
                    matVec(c2 + size_t(m) * per, b, n, B);
#pragma GCC unroll 8
                    for (uint32_t j = 0; j < NB; ++j) {
                        const V o = E::mul(E::loadz(mk[j], T1 + j * W), B[j]);
                        E::store(out + j * W, mk[j], o);
                        lo = E::minMasked(lo, mk[j], o);
                    }
                }
            }
        }
        return E::lowest(lo) < s.threshold;
    }

    static int loop2(const typename E::Step& s) {
        if (s.patLo >= s.patHi) return 0;
        const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
        Mask mk[NB];
        masks(n, mk);
        V lo = E::set1(E::kBig);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            T* out = s.out + size_t(p) * block;
            const T* T1 = s.mat[0] + size_t(s.tip[0][p]) * n;
            const T* T2 = s.mat[1] + size_t(s.tip[1][p]) * n;
            for (uint32_t m = 0; m < K; ++m, out += pad, T1 += s.matStride[0], T2 += s.matStride[1])
#pragma GCC unroll 8
                for (uint32_t j = 0; j < NB; ++j) {
                    const V o = E::mul(E::loadz(mk[j], T1 + j * W), E::loadz(mk[j], T2 + j * W));
                    E::store(out + j * W, mk[j], o);
                    lo = E::minMasked(lo, mk[j], o);
                }
        }
        return E::lowest(lo) < s.threshold;
    }

    // acc += (sum over k of u[k] * row k of M) times d, lane by lane.
    static inline V nearRowsTimesFar(const T* M, const T* u, const T* d, uint32_t n, const Mask* mk, V acc) {
        V even[NB], odd[NB];
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            even[j] = odd[j] = E::zero();
        uint32_t k = 0;
        for (; k + 1 < n; k += 2) {
            const V u0 = E::set1(u[k]), u1 = E::set1(u[k + 1]);
            const T* r0 = M + size_t(k) * n;
#pragma GCC unroll 8
            for (uint32_t j = 0; j < NB; ++j) {
                even[j] = E::fma(u0, E::loadz(mk[j], r0 + j * W), even[j]);
                odd[j] = E::fma(u1, E::loadz(mk[j], r0 + n + j * W), odd[j]);
            }
        }
        if (k < n) {
            const V u0 = E::set1(u[k]);
#pragma GCC unroll 8
            for (uint32_t j = 0; j < NB; ++j)
                even[j] = E::fma(u0, E::loadz(mk[j], M + size_t(k) * n + j * W), even[j]);
        }
#pragma GCC unroll 8
        for (uint32_t j = 0; j < NB; ++j)
            acc = E::fma(E::add(even[j], odd[j]), E::loadz(mk[j], d + j * W), acc);
        return acc;
    }

    static EvalResult eval0(const typename E::Eval& s) {
        EvalResult r{0.0, 0.0, 0.0};
        const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
        const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
        Mask mk[NB];
        masks(n, mk);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const double w = s.weights[p];
            if (w == 0.0) continue;
            const T* u = s.near + size_t(p) * block;
            const T* d = s.far + size_t(p) * block;
            V L = E::zero(), L1 = L, L2 = L;
            for (uint32_t q = 0; q < K; ++q, u += pad, d += pad) {
                const size_t at = size_t(q) * s.matStride;
                L = nearRowsTimesFar(s.M[0] + at, u, d, n, mk, L);
                if (d1) {
                    L1 = nearRowsTimesFar(s.M[1] + at, u, d, n, mk, L1);
                    if (d2) L2 = nearRowsTimesFar(s.M[2] + at, u, d, n, mk, L2);
                }
            }
            // In single precision the two float rescalers are added in float.
            const T g = (s.rescA ? s.rescA[p] : T(0)) + (s.rescB ? s.rescB[p] : T(0));
            if (updateEvalResult(wantL, d1, d2, E::sum(L), d1 ? E::sum(L1) : 0.0, d2 ? E::sum(L2) : 0.0,
                                 double(g), w, s.constL ? s.constL[p] : 0.0, s.divisor, s.corr1, s.corr2, &r))
                break;
        }
        return r;
    }

    static EvalResult eval1(const typename E::Eval& s) {
        EvalResult r{0.0, 0.0, 0.0};
        const bool wantL = s.mode & 1, d1 = s.mode & 2, d2 = d1 && (s.mode & 4);
        const uint32_t K = s.nCats, n = s.nStates, pad = s.statePad, block = K * pad;
        Mask mk[NB];
        masks(n, mk);
        for (uint32_t p = s.patLo; p < s.patHi; ++p) {
            const double w = s.weights[p];
            if (w == 0.0) continue;
            const T* x = s.near + size_t(p) * block;
            const uint32_t h = s.tip[p];
            // A missing tip does not depend on the edge length.
            const bool derivs = d1 && h != n;
            V L = E::zero(), L1 = L, L2 = L;
            for (uint32_t q = 0; q < K; ++q, x += pad) {
                const size_t at = size_t(q) * s.matStride + size_t(h) * n;
#pragma GCC unroll 8
                for (uint32_t j = 0; j < NB; ++j) {
                    const V xv = E::loadz(mk[j], x + j * W);
                    L = E::fma(E::loadz(mk[j], s.M[0] + at + j * W), xv, L);
                    if (derivs) {
                        L1 = E::fma(E::loadz(mk[j], s.M[1] + at + j * W), xv, L1);
                        if (d2) L2 = E::fma(E::loadz(mk[j], s.M[2] + at + j * W), xv, L2);
                    }
                }
            }
            const double g = s.rescA ? double(s.rescA[p]) : 0.0;
            if (updateEvalResult(wantL, d1, d2, E::sum(L), derivs ? E::sum(L1) : 0.0,
                                 derivs && d2 ? E::sum(L2) : 0.0, g, w, s.constL ? s.constL[p] : 0.0,
                                 s.divisor, s.corr1, s.corr2, &r))
                break;
        }
        return r;
    }
};

// ---- single precision, the rows of a pattern's categories packed ----
//
// A row of twenty floats fills 20 of the 32 lanes of two registers.  The K
// rows of a pattern lie one after the other in the arrays (K n floats, no
// padding when n is a multiple of four), and packed into registers they
// leave lanes empty only in the last: lane e of the packed block holds
// state e mod n of category e / n.  For input state l, each register is
// multiplied by x_c[l] of its own lanes' category -- a blend of two
// broadcasts where the register spans two categories -- and by column l of
// those categories' matrices, packed the same way once per matrix set:
// cols[l][e] = P_(e/n)[e mod n][l].  A tip-like child's rows are packed
// likewise: rows[h][e] = T_(e/n)[h][e mod n].  Each lane does the fused
// multiply-adds of the 256-bit family in their order, so the two families'
// arrays agree to the bit.
//
// Packing costs about as much as a few dozen patterns, and the traversal
// calls a loop on runs of a few dozen patterns of the same step: each
// thread keeps the packed forms of its two inputs' last matrix sets, and
// packs again only when a step's matrices are not those: another version
// or place (CLStepSP::matVersion), or, when the step knows no version,
// values that differ from the copy kept of the ones packed.

// Tip codes whose rows are packed; a tip-like input with more codes takes
// the row-by-row loops.
constexpr uint32_t kPackedMaxCodes = 64;
// Floats of a pattern's packed block: up to six registers.
constexpr uint32_t kPackedMaxLanes = 96;
constexpr uint32_t kPackedMaxSource = kPackedMaxLanes * kPackedMaxCodes;

// One input's packed matrices and what they were made from.
struct PackedInput {
    uint32_t shape[4]; // n, K, matrix stride, rows (0: columns of internal matrices)
    uint32_t count;    // floats copied to source
    const float* from; // where the matrices were read
    uint64_t version;  // their version, 0 when unknown
    float source[kPackedMaxSource];
    alignas(64) float packed[kPackedMaxSource];
};
// Each thread's two, made on its first packed step.  They stay out of the
// thread's static storage, which every new thread fills with zeros when it
// starts: the workers of each multithreaded likelihood run took 98 KB of
// page faults each for them, though only single-precision runs of twenty
// or more states ever pack.
struct ThreadPackedInputs {
    PackedInput* in = nullptr;
    ~ThreadPackedInputs() { delete[] in; }
    PackedInput& operator[](int c) {
        if (in == nullptr) in = new PackedInput[2]();
        return in[c];
    }
};
thread_local ThreadPackedInputs tPacked;

template <uint32_t N, uint32_t K> struct Packed {
    static constexpr uint32_t E = K * N;         // values of a pattern's block
    static constexpr uint32_t R = (E + 15) / 16; // registers of a block
    static constexpr uint32_t RL = R * 16;       // lanes of a block
    static_assert(N >= 16 && RL <= kPackedMaxLanes, "at most two categories a register, six registers");

    // Categories of register r's first and last lanes; the lanes of the
    // last; the lanes that hold values.
    static constexpr uint32_t lo(uint32_t r) { return 16 * r / N; }
    static constexpr uint32_t hi(uint32_t r) { return (16 * r + 15 < E ? 16 * r + 15 : E - 1) / N; }
    static constexpr __mmask16 hiLanes(uint32_t r) {
        uint32_t m = 0;
        for (uint32_t t = 0; t < 16; ++t)
            if (16 * r + t < E && (16 * r + t) / N == hi(r)) m |= 1u << t;
        return __mmask16(m);
    }
    static constexpr __mmask16 lanes(uint32_t r) {
        return 16 * r + 16 <= E ? __mmask16(0xFFFF) : __mmask16((1u << (E - 16 * r)) - 1u);
    }

    // The packed form of input c's matrices (rows: the tip-like input's
    // code count, 0 for an internal input), made again only when they are
    // not the ones it was made from: by version and place when the step
    // knows their version, else by value.
    static const float* prepared(const CLStepSP& s, int c, uint32_t rows) {
        PackedInput& in = tPacked[c];
        const float* mat = s.mat[c];
        const uint64_t version = s.matVersion[c];
        const uint32_t stride = s.matStride[c];
        const uint32_t count = (K - 1) * stride + (rows != 0 ? rows : N) * N;
        const uint32_t shape[4] = {N, K, stride, rows};
        bool same = in.count == count;
        for (int i = 0; i < 4; ++i)
            same = same && in.shape[i] == shape[i];
        if (same && (version != 0 ? version == in.version && mat == in.from
                                  : __builtin_memcmp(in.source, mat, count * sizeof(float)) == 0))
            return in.packed;
        for (int i = 0; i < 4; ++i)
            in.shape[i] = shape[i];
        in.count = count;
        in.from = mat;
        in.version = version;
        // The copy serves a later step that knows no version.
        __builtin_memcpy(in.source, mat, count * sizeof(float));
        if (rows == 0) {
            for (uint32_t l = 0; l < N; ++l)
                for (uint32_t e = 0; e < RL; ++e)
                    in.packed[l * RL + e] = e < E ? mat[(e / N) * stride + (e % N) * N + l] : 0.0f;
        } else {
            for (uint32_t h = 0; h < rows; ++h)
                for (uint32_t e = 0; e < RL; ++e)
                    in.packed[h * RL + e] = e < E ? mat[(e / N) * stride + h * N + e % N] : 0.0f;
        }
        return in.packed;
    }

    // Register r of input l: each lane's category's x[l].
    static inline __m512 input(const __m512* b, uint32_t r) {
        if (lo(r) == hi(r)) return b[lo(r)];
        return _mm512_mask_blend_ps(hiLanes(r), b[lo(r)], b[hi(r)]);
    }

    // Each category's x[l] in a register of its own: left to itself the
    // compiler folds the blends into masked broadcasts from memory, two
    // loads for each register that spans two categories.
    static inline void broadcasts(const float* x, uint32_t l, __m512* b) {
#pragma GCC unroll 8
        for (uint32_t c = 0; c < K; ++c) {
            b[c] = _mm512_set1_ps(x[c * N + l]);
            __asm__("" : "+v"(b[c]));
        }
    }

    static inline void store(float* out, __m512 v[R], __m512& low) {
#pragma GCC unroll 8
        for (uint32_t r = 0; r < R; ++r) {
            _mm512_mask_storeu_ps(out + 16 * r, lanes(r), v[r]);
            low = _mm512_mask_min_ps(low, lanes(r), low, v[r]);
        }
    }

    // acc = the packed P x of one pattern's block x (even and odd l summed
    // apart, then added, as the row-by-row loops of ml_sp_gen_avx2.cpp add
    // them: each lane's result is theirs to the bit).
    static inline void matVec(const float* cols, const float* x, __m512* acc) {
        __m512 even[R], odd[R];
#pragma GCC unroll 8
        for (uint32_t r = 0; r < R; ++r)
            even[r] = odd[r] = _mm512_setzero_ps();
        for (uint32_t l = 0; l < N; l += 2) {
            __m512 x0[K], x1[K];
            broadcasts(x, l, x0);
            broadcasts(x, l + 1, x1);
            const float* c0 = cols + l * RL;
#pragma GCC unroll 8
            for (uint32_t r = 0; r < R; ++r) {
                even[r] = _mm512_fmadd_ps(input(x0, r), _mm512_load_ps(c0 + 16 * r), even[r]);
                odd[r] = _mm512_fmadd_ps(input(x1, r), _mm512_load_ps(c0 + RL + 16 * r), odd[r]);
            }
        }
#pragma GCC unroll 8
        for (uint32_t r = 0; r < R; ++r)
            acc[r] = _mm512_add_ps(even[r], odd[r]);
    }

    static int loop0(const CLStepSP& s) {
        const float* colsA = prepared(s, 0, 0);
        const float* colsB = prepared(s, 1, 0);
        // The step's fields in locals: a vector store may alias the step,
        // which would be read again for every pattern.
        const float* const inA = s.in[0];
        const float* const inB = s.in[1];
        float* const out = s.out;
        const uint32_t lo = s.patLo, hi = s.patHi;
        __m512 low = _mm512_set1_ps(FLT_MAX);
        for (uint32_t p = lo; p < hi; ++p) {
            __m512 A[R], B[R];
            matVec(colsA, inA + size_t(p) * E, A);
            matVec(colsB, inB + size_t(p) * E, B);
#pragma GCC unroll 8
            for (uint32_t r = 0; r < R; ++r)
                A[r] = _mm512_mul_ps(A[r], B[r]);
            store(out + size_t(p) * E, A, low);
        }
        return double(_mm512_reduce_min_ps(low)) < s.threshold;
    }

    static int loop1(const CLStepSP& s) {
        const uint32_t rows = s.matStride[0] / N;
        const float* tipRows = prepared(s, 0, rows);
        const float* colsB = prepared(s, 1, 0);
        const float* const inB = s.in[1];
        const uint8_t* const codes = s.tip[0];
        float* const out = s.out;
        const uint32_t lo = s.patLo, hi = s.patHi;
        __m512 low = _mm512_set1_ps(FLT_MAX);
        for (uint32_t p = lo; p < hi; ++p) {
            __m512 B[R];
            matVec(colsB, inB + size_t(p) * E, B);
            const float* t = tipRows + size_t(codes[p]) * RL;
#pragma GCC unroll 8
            for (uint32_t r = 0; r < R; ++r)
                B[r] = _mm512_mul_ps(_mm512_load_ps(t + 16 * r), B[r]);
            store(out + size_t(p) * E, B, low);
        }
        return double(_mm512_reduce_min_ps(low)) < s.threshold;
    }
};

// Calls op with the packed instance for the step's shape and returns true,
// or returns false when its rows are not packed: twenty states (the
// amino acids) in two to four categories, with no padding, and a tip-like
// first input of at most kPackedMaxCodes codes.
template <class Op> inline bool withPacked(const CLStepSP& s, bool tipFirst, Op op) {
    if (s.nStates != 20 || s.statePad != 20 || s.patLo >= s.patHi) return false;
    if (tipFirst && (s.matStride[0] % 20 != 0 || s.matStride[0] / 20 > kPackedMaxCodes)) return false;
    switch (s.nCats) {
    case 2:
        op(Packed<20, 2>{});
        return true;
    case 3:
        op(Packed<20, 3>{});
        return true;
    case 4:
        op(Packed<20, 4>{});
        return true;
    default:
        return false;
    }
}

// The instance for the registers a row of the step's state count takes.
#define VORN_WIDE_DISPATCH(E, fn, s)                                                                         \
    switch ((s.nStates + E::W - 1) / E::W) {                                                                 \
    case 1:                                                                                                  \
        return Gen<E, 1>::fn(s);                                                                             \
    case 2:                                                                                                  \
        return Gen<E, 2>::fn(s);                                                                             \
    case 3:                                                                                                  \
        return Gen<E, 3>::fn(s);                                                                             \
    case 4:                                                                                                  \
        return Gen<E, 4>::fn(s);                                                                             \
    case 5:                                                                                                  \
        return Gen<E, (5 <= kWideMaxStates / E::W ? 5 : 1)>::fn(s);                                          \
    case 6:                                                                                                  \
        return Gen<E, (6 <= kWideMaxStates / E::W ? 6 : 1)>::fn(s);                                          \
    case 7:                                                                                                  \
        return Gen<E, (7 <= kWideMaxStates / E::W ? 7 : 1)>::fn(s);                                          \
    default:                                                                                                 \
        return Gen<E, (8 <= kWideMaxStates / E::W ? 8 : 1)>::fn(s);                                          \
    }

template <class E> int wideLoop0(const typename E::Step& s) {
    VORN_WIDE_DISPATCH(E, loop0, s)
}
template <class E> int wideLoop1(const typename E::Step& s) {
    VORN_WIDE_DISPATCH(E, loop1, s)
}
template <class E> int wideLoop2(const typename E::Step& s) {
    VORN_WIDE_DISPATCH(E, loop2, s)
}
template <class E> EvalResult wideEval0(const typename E::Eval& s) {
    VORN_WIDE_DISPATCH(E, eval0, s)
}
template <class E> EvalResult wideEval1(const typename E::Eval& s) {
    VORN_WIDE_DISPATCH(E, eval1, s)
}

#undef VORN_WIDE_DISPATCH

int packedOrWideLoop0(const CLStepSP& s) {
    int flag = 0;
    if (withPacked(s, false, [&](auto k) { flag = decltype(k)::loop0(s); })) return flag;
    return wideLoop0<Flt>(s);
}

int packedOrWideLoop1(const CLStepSP& s) {
    int flag = 0;
    if (withPacked(s, true, [&](auto k) { flag = decltype(k)::loop1(s); })) return flag;
    return wideLoop1<Flt>(s);
}

// Twenty states in single precision: the evaluators of the 256-bit family
// (ml_sp_gen_avx2.cpp; every processor this family runs on has AVX2 and
// FMA), whose registers of eight floats hold twenty states with less waste
// than two of sixteen and which, with the packed loops above, make a run
// of this family give the 256-bit family's results to the bit.
EvalResult singleEval0(const EvalStepSP& s) {
    if (s.nStates == 20) return genericSingleAvx2Kernels()->eval0SP(s);
    return wideEval0<Flt>(s);
}

EvalResult singleEval1(const EvalStepSP& s) {
    if (s.nStates == 20) return genericSingleAvx2Kernels()->eval1SP(s);
    return wideEval1<Flt>(s);
}

} // namespace

const MLKernelTable* genericAvx512Kernels() {
    static const MLKernelTable table{wideLoop0<Dbl>, wideLoop1<Dbl>, wideLoop2<Dbl>,   clLoopNonbin_Gen,
                                     wideEval0<Dbl>, wideEval1<Dbl>, "generic-avx512", kIsaAVX512};
    return &table;
}

const MLKernelTable* genericSingleAvx512Kernels() {
    static const MLKernelTable table{nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     "generic-single-avx512",
                                     kIsaAVX512,
                                     packedOrWideLoop0,
                                     packedOrWideLoop1,
                                     wideLoop2<Flt>,
                                     clLoopNonbin_SP,
                                     singleEval0,
                                     singleEval1};
    return &table;
}
