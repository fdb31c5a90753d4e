// The spectral sums of every pattern of a four-state edge in one call
// (ml_spectral_avx.cpp): the sums of SpectralDnaFxns (ml_kernels.h) for
// nPat patterns whose coefficient rows follow each other, width apart;
// L[p], L1[p] and L2[p] are pattern p's, bit for bit what sums gives.  The
// caller checks the processor (AVX2), as for spectralDnaAvx2.
#pragma once

#include <cstdint>

void spectralDnaSumsAllAvx2(const double* c, const double* E0, const double* E1, const double* E2,
                            uint32_t width, uint32_t nPat, double* L, double* L1, double* L2);
