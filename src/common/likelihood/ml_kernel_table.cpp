// The choice of kernel family: the instruction-set level, set once from the
// processor-feature table, and the family a run of a given kind, precision
// and state count takes at that level.
//
// The families a run can take are listed below, per precision and state
// count class, in the order this program prefers them on a processor that
// runs them all.  The widest registers are not always the fastest: a row
// that fills only part of a 512-bit register (four doubles; four, eight or
// twenty floats) pays for the empty lanes, the masks and the longer
// reductions, and the 256-bit family is then faster.  The order is fixed
// here from measurements (bench/likelihood_kernel_families.cpp), not timed
// at start-up, so that a run's results never depend on a race.
//
// Figures (microseconds per call, 1,000 patterns, four rate categories;
// the least of seven interleaved repetitions on an AMD EPYC with AVX-512,
// load average about 20 on 8 cores), AVX2 / AVX-512:
//
//   states  precision  loop0        loop1        loop2      eval0        eval1
//    4 nuc  double     11.7 / 8.2   7.5 / 6.8    4.5 / 3.6  22.5 / 20.6  15.9 / 20.2
//    4 nuc  single*    11.1 / 4.2   7.4 / 3.6    3.1 / 3.9  29.6 / 23.5  16.4 / 19.1
//    4      double     23.0 / 20.2  15.8 / 11.8  6.3 / 6.9  43.3 / 54.1  26.6 / 22.2
//    8      double     52.9 / 26.3  31.2 / 19.5  8.2 / 5.4  104 / 74.4   22.5 / 22.0
//   20      double     278 / 151    140 / 72.9   15.8/14.8  589 / 444    36.4 / 38.5
//    4      single     11.4 / 16.3  7.2 / 11.4   3.6 / 6.5  27.4 / 49.4  17.1 / 22.6
//    8      single     23.1 / 28.5  12.7 / 17.6  4.8 / 8.2  45.1 / 79.6  17.5 / 21.1
//   16      single     66.3 / 53.5  34.9 / 29.3  6.9 / 5.8  141 / 133    19.4 / 24.7
//   20      single     113 / 103    57.9 / 56.3  7.6 / 10.9 206 / 255    25.5 / 31.5
//   20      single**   118 / 65.4   58.9 / 35.7  9.9 / 12.0 227 / 217    33.7 / 25.7
//   32      single     228 / 144    123 / 78.9   11.0 / 9.1 537 / 516    32.4 / 34.1
//   (* SSE / AVX-512; the 256-bit nucleotide family in single precision,
//   the 512-bit one's operations on two registers, came later)
//   (** the 512-bit loops packing a pattern's four categories into five
//   registers, and the 512-bit family taking the 256-bit evaluators for
//   twenty states; median of five interleaved repetitions, 2026-12-16,
//   load average 18 to 24)
//
// Hence AVX-512 first for nucleotides, for double-precision rows of eight
// states or more (a whole 512-bit register or more) and for twenty states
// in single precision (the packed loops), AVX2 first for four states in
// double precision and for the other single-precision rows that are not
// whole 512-bit registers (n not a multiple of sixteen).  The preferred
// family loses a few slots: the tip evaluator of nucleotides (whose Newton
// steps run on the spectral form, not on it), the two-tip loop (the
// cheapest), and for four states in double precision the loops, by less
// than the evaluators, which decide an optimisation's time, gain.  One
// family per run is still taken, not one per slot: it keeps forcing, the
// rescaling pass and the reports about the family simple, for gains of a
// few per cent of a run.
#include "src/common/likelihood/ml_kernels.h"

#include <cstddef>
#include <cstdint>

#include "src/common/likelihood/ml_kernels_wide.h"
#include "src/common/models/model_list.h"
#include "zek/base/processor.h"

namespace {

// Before start-up has read the processor: SSE2, which every x86-64
// processor has.
int gProcessorIsa = kIsaSSE2;
// The highest level a run may take, and whether it was forced (then the
// widest family up to it is taken, not the preferred one).
int gIsa = kIsaSSE2;
bool gForced = false;

int isaFromFeatures(const CpuFeatures& f) {
    if (!f.sse2) return kIsaScalar;
    if (!f.avx2 || !f.fma3) return kIsaSSE2;
    if (!f.avx512f) return kIsaAVX2;
    return kIsaAVX512;
}

// A family a run may take: its table, its level, whether it needs a
// vectorised run, and the state counts it serves (multiples of `multiple`
// up to `maxStates`).
struct Candidate {
    const MLKernelTable* (*table)();
    int isa;
    bool vector;
    uint32_t multiple;
    uint32_t maxStates;
};

constexpr uint32_t kAny = UINT32_MAX;

// Preference orders; every list ends with its scalar family, which serves
// every run.
constexpr Candidate kDnaDouble[] = {{dnaAvx512Kernels, kIsaAVX512, true, 1, kAny},
                                    {dnaAvx2Kernels, kIsaAVX2, true, 1, kAny},
                                    {dnaSse2Kernels, kIsaSSE2, true, 1, kAny},
                                    {dnaScalarKernels, kIsaScalar, false, 1, kAny}};
constexpr Candidate kDnaSingle[] = {{dnaSingleAvx512Kernels, kIsaAVX512, true, 1, kAny},
                                    {dnaSingleAvx2Kernels, kIsaAVX2, true, 1, kAny},
                                    {dnaSingleSseKernels, kIsaSSE2, true, 1, kAny},
                                    {singlePrecisionKernels, kIsaScalar, false, 1, kAny}};
// Double precision, rows of more than four states.
constexpr Candidate kGenericDouble[] = {{genericAvx512Kernels, kIsaAVX512, true, 4, kWideMaxStates},
                                        {genericAvx2Kernels, kIsaAVX2, true, 4, kAny},
                                        {genericSse2Kernels, kIsaSSE2, true, 2, kAny},
                                        {genericScalarKernels, kIsaScalar, false, 1, kAny}};
// Double precision, four states: half a 512-bit register.
constexpr Candidate kGenericDoubleHalfRegister[] = {
    {genericAvx2Kernels, kIsaAVX2, true, 4, kAny},
    {genericAvx512Kernels, kIsaAVX512, true, 4, kWideMaxStates},
    {genericSse2Kernels, kIsaSSE2, true, 2, kAny},
    {genericScalarKernels, kIsaScalar, false, 1, kAny}};
// Single precision, rows of whole 512-bit registers (a multiple of sixteen).
constexpr Candidate kGenericSingleWholeRegisters[] = {
    {genericSingleAvx512Kernels, kIsaAVX512, true, 4, kWideMaxStates},
    {genericSingleAvx2Kernels, kIsaAVX2, true, 4, kWideMaxStates},
    {genericSingleSseKernels, kIsaSSE2, true, 4, kAny},
    {singlePrecisionKernels, kIsaScalar, false, 1, kAny}};
// Single precision, twenty states (the amino acids): the 512-bit loops pack
// the rows of a pattern's categories into whole registers.
constexpr Candidate kGenericSingleTwenty[] = {
    {genericSingleAvx512Kernels, kIsaAVX512, true, 4, kWideMaxStates},
    {genericSingleAvx2Kernels, kIsaAVX2, true, 4, kWideMaxStates},
    {genericSingleSseKernels, kIsaSSE2, true, 4, kAny},
    {singlePrecisionKernels, kIsaScalar, false, 1, kAny}};
// Single precision, any other row.
constexpr Candidate kGenericSingle[] = {{genericSingleAvx2Kernels, kIsaAVX2, true, 4, kWideMaxStates},
                                        {genericSingleAvx512Kernels, kIsaAVX512, true, 4, kWideMaxStates},
                                        {genericSingleSseKernels, kIsaSSE2, true, 4, kAny},
                                        {singlePrecisionKernels, kIsaScalar, false, 1, kAny}};

struct Order {
    const Candidate* first;
    const Candidate* last;
};

template <size_t N> constexpr Order order(const Candidate (&list)[N]) {
    return {list, list + N};
}

Order preferenceOrder(bool dna, uint32_t nStates, bool singlePrecision) {
    if (dna) return singlePrecision ? order(kDnaSingle) : order(kDnaDouble);
    if (singlePrecision)
        return nStates % 16 == 0 ? order(kGenericSingleWholeRegisters)
               : nStates == 20   ? order(kGenericSingleTwenty)
                                 : order(kGenericSingle);
    return nStates == 4 ? order(kGenericDoubleHalfRegister) : order(kGenericDouble);
}

} // namespace

int initMLKernelIsa() {
    gProcessorIsa = gIsa = isaFromFeatures(processorFeatures());
    gForced = false;
    return gIsa;
}

int setMLKernelIsa(int isa) {
    const int previous = gForced ? gIsa : kIsaPreferred;
    gForced = isa != kIsaPreferred;
    gIsa = !gForced || isa > gProcessorIsa ? gProcessorIsa : isa < kIsaScalar ? kIsaScalar : isa;
    return previous;
}

int getMLKernelIsa() {
    return gIsa;
}

int mlPassIsa(const MLKernelTable* table) {
    if (table != nullptr && table->isa < kIsaSSE2) return kIsaScalar;
    const int level = getMLKernelIsa();
    return level >= kIsaAVX512 ? kIsaAVX512 : level >= kIsaAVX2 ? kIsaAVX2 : kIsaScalar;
}

const MLKernelTable* selectMLKernels(int32_t kind, uint32_t nStates, bool vectorized, bool singlePrecision) {
    const Order list = preferenceOrder(kind == kModelNucleotide, nStates, singlePrecision);
    const Candidate* chosen = nullptr;
    for (const Candidate* c = list.first; c != list.last; ++c) {
        if (c->isa > gIsa || (c->vector && !vectorized) || nStates % c->multiple != 0 ||
            nStates > c->maxStates)
            continue;
        if (!gForced) return c->table();
        if (chosen == nullptr || c->isa > chosen->isa) chosen = c;
    }
    return chosen->table();
}
