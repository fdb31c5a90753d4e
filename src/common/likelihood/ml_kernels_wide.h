// The generic kernel families on 512-bit registers (ml_gen_sp_gen_avx512.cpp):
// any state count that is a multiple of four up to kWideMaxStates, in
// double precision (eight values per register) and in single precision
// (sixteen).  A row of n states is ceil(n / lanes) registers, the last one
// masked; the change matrix of an internal child is transposed in the
// kernel, so that each input state is one broadcast and one multiply-add
// per register and no horizontal sum is needed in the loops.  In single
// precision, twenty states in two to four categories take loops that pack
// a pattern's categories into whole registers, and the evaluators of the
// 256-bit family below: for twenty states the two families give the same
// values to the bit.  The kernel table hands them out only when the
// processor-feature table has avx512f.
#pragma once

#include <cstdint>

struct MLKernelTable;

constexpr uint32_t kWideMaxStates = 64;

const MLKernelTable* genericAvx512Kernels();
const MLKernelTable* genericSingleAvx512Kernels();

// The generic family in single precision on 256-bit registers of eight
// floats (ml_sp_gen_avx2.cpp), for the same state counts: a row is n / 8
// registers and, when n is not a multiple of eight, a last half register of
// four floats.  The kernel table hands it out only when the
// processor-feature table has avx2 and fma3.
const MLKernelTable* genericSingleAvx2Kernels();
