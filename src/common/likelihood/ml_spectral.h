// The per-pattern work of the spectral form of a four-state edge for every
// pattern in one call, bit for bit what the functions of SpectralDnaFxns
// (ml_kernels.h) give pattern by pattern: on 256-bit registers
// (ml_spectral_avx.cpp; the caller checks the processor, AVX2, as for
// spectralDnaAvx2) and on 512-bit registers (ml_spectral_avx512.cpp; the
// caller uses them only for a run whose kernel family is an AVX-512 one).
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

// The sums of nPat patterns whose coefficient rows follow each other,
// width apart: L[p], L1[p] and L2[p] are pattern p's; with ratios, L1[p]
// and L2[p] are divided by L[p].
void spectralDnaSumsAllAvx2(const double* c, const double* E0, const double* E1, const double* E2,
                            uint32_t width, uint32_t nPat, bool ratios, double* L, double* L1, double* L2);

// coefBoth of nPat patterns whose rows u and d lie block values apart; the
// coefficients of pattern p at c + 4Kp.
void spectralDnaCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                const double* u, const double* d, uint32_t block, uint32_t nPat, double* c);
// coefTip of nPat patterns: pattern p takes row codes[p] of codeRow (four
// values a row) at its near end.
void spectralDnaCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr,
                               const double* catW, uint32_t K, const double* d, uint32_t block, uint32_t nPat,
                               double* c);
// The same two for a single-precision run's float arrays: each row is
// widened to doubles (exactly) in the registers, so the coefficients are
// those of the widened rows.
void spectralDnaCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                const float* u, const float* d, uint32_t block, uint32_t nPat, double* c);
void spectralDnaCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr,
                               const double* catW, uint32_t K, const float* d, uint32_t block, uint32_t nPat,
                               double* c);

// The same four on 512-bit registers.
void spectralDnaSumsAllAvx512(const double* c, const double* E0, const double* E1, const double* E2,
                              uint32_t width, uint32_t nPat, bool ratios, double* L, double* L1, double* L2);
void spectralDnaCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                  const double* u, const double* d, uint32_t block, uint32_t nPat, double* c);
void spectralDnaCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                                 const double* catW, uint32_t K, const double* d, uint32_t block,
                                 uint32_t nPat, double* c);
void spectralDnaCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t K,
                                  const float* u, const float* d, uint32_t block, uint32_t nPat, double* c);
void spectralDnaCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                                 const double* catW, uint32_t K, const float* d, uint32_t block,
                                 uint32_t nPat, double* c);

// The derivative terms of a Newton step, for patterns of any width, on
// 512-bit registers: with L[p], the ratios R[p] = L1/L and Q[p] = L2/L,
// every pattern of nonzero weight w whose R[p] <= 1e100 takes
// *d1Sum -= (corr1 + R) w and, with d2, *d2Sum -= (Q + corr2 - R R) w, in
// pattern order, the terms made eight patterns at a time.  Returns whether
// a pattern of nonzero weight has an L that is not a positive normal
// number (the evaluation fails).
bool spectralRatioTermsAvx512(const double* L, const double* R, const double* Q, const double* weights,
                              uint32_t nPat, double corr1, double corr2, bool d2, double* d1Sum,
                              double* d2Sum);

// coefBoth and coefTip of an edge with any number n <= 64 of states on
// 512-bit registers, as the portable loops of ml_eval.cpp make them: per
// category q, rows of pad values at q * pad in a pattern's block; the
// coefficients of pattern p at c + width p, the K n values followed by
// zeros up to width.  codeRow has n values a row.
void spectralCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t n,
                               uint32_t K, uint32_t pad, const double* u, const double* d, uint32_t block,
                               uint32_t width, uint32_t nPat, double* c);
void spectralCoefBothAllAvx512(const double* piU, const double* Wr, const double* catW, uint32_t n,
                               uint32_t K, uint32_t pad, const float* u, const float* d, uint32_t block,
                               uint32_t width, uint32_t nPat, double* c);
void spectralCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                              const double* catW, uint32_t n, uint32_t K, uint32_t pad, const double* d,
                              uint32_t block, uint32_t width, uint32_t nPat, double* c);
void spectralCoefTipAllAvx512(const double* codeRow, const uint8_t* codes, const double* Wr,
                              const double* catW, uint32_t n, uint32_t K, uint32_t pad, const float* d,
                              uint32_t block, uint32_t width, uint32_t nPat, double* c);

// The same on 256-bit registers (ml_spectral_avx.cpp) for a state count n
// that is a multiple of four up to 64, whole registers of four states (the
// caller checks the processor, AVX): the same coefficients to the bit.
void spectralCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                             uint32_t pad, const double* u, const double* d, uint32_t block, uint32_t width,
                             uint32_t nPat, double* c);
void spectralCoefBothAllAvx2(const double* piU, const double* Wr, const double* catW, uint32_t n, uint32_t K,
                             uint32_t pad, const float* u, const float* d, uint32_t block, uint32_t width,
                             uint32_t nPat, double* c);
void spectralCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW,
                            uint32_t n, uint32_t K, uint32_t pad, const double* d, uint32_t block,
                            uint32_t width, uint32_t nPat, double* c);
void spectralCoefTipAllAvx2(const double* codeRow, const uint8_t* codes, const double* Wr, const double* catW,
                            uint32_t n, uint32_t K, uint32_t pad, const float* d, uint32_t block,
                            uint32_t width, uint32_t nPat, double* c);

// Calls f(std::integral_constant<int, k>{}) for k from 1 to Max, Max when k
// lies outside: a count known only at run time chooses among loops
// unrolled for each count.
template <int Max, typename F> void withCountUpTo(int k, F&& f) {
    if (k < 1 || k > Max) k = Max;
    [&]<int... I>(std::integer_sequence<int, I...>) {
        (void)((k == I + 1 ? (f(std::integral_constant<int, I + 1>{}), true) : false) || ...);
    }
    (std::make_integer_sequence<int, Max>{});
}

// W (n x n, n <= 64) transposed for the products below: wt[k rowPad + j] =
// W[j][k], zero for n <= j < rowPad (rowPad <= 64, the row padded to whole
// registers), on a 64-byte boundary.  Kept per thread with a copy of the W
// and the padding it was made for: the transition matrices of a run are
// made thousands of times from one eigensystem.
const double* transposedEigenW(const double* const* W, uint32_t n, uint32_t rowPad);

// p[i][j] = the sum over k < n, in order, of (U[i][k] e[k]) W[j][k], taken as
// zero when not positive, for n <= 64 on 512-bit registers: calcExpAt's
// matrix (zek/numeric/rate_diag.h) to the bit, eight elements of a row per
// register.  The caller checks the processor.
void expProductAvx512(const double* const* U, const double* const* W, const double* e, uint32_t n,
                      double* const* p);
// The same on 256-bit registers, four elements of a row per register, for
// any n <= 64 (ml_spectral_avx.cpp; the caller checks the processor, AVX).
void expProductAvx2(const double* const* U, const double* const* W, const double* e, uint32_t n,
                    double* const* p);
