// The choice of kernel family: the instruction-set level, set once from the
// processor-feature table, and the family a run of a given kind and state
// count takes at that level.
#include "src/common/likelihood/ml_kernels.h"
#include "src/common/likelihood/ml_kernels_wide.h"
#include "src/common/models/model_list.h"
#include "zek/base/processor.h"

namespace {

// Before start-up has read the processor: SSE2, which every x86-64
// processor has.
int gProcessorIsa = kIsaSSE2;
int gIsa = kIsaSSE2;

int isaFromFeatures(const CpuFeatures& f) {
    if (!f.sse2) return kIsaScalar;
    if (!f.avx2 || !f.fma3) return kIsaSSE2;
    if (!f.avx512f) return kIsaAVX2;
    return kIsaAVX512;
}

} // namespace

int initMLKernelIsa() {
    gProcessorIsa = gIsa = isaFromFeatures(processorFeatures());
    return gIsa;
}

int setMLKernelIsa(int isa) {
    const int previous = gIsa;
    gIsa = isa < kIsaScalar ? kIsaScalar : isa > gProcessorIsa ? gProcessorIsa : isa;
    return previous;
}

int getMLKernelIsa() {
    return gIsa;
}

const MLKernelTable* selectMLKernels(int32_t kind, uint32_t nStates, bool vectorized, bool singlePrecision) {
    const bool dna = kind == kModelNucleotide;
    const bool wide = vectorized && !dna && nStates % 4 == 0 && nStates <= kWideMaxStates;
    if (singlePrecision) {
        if (wide && gIsa >= kIsaAVX512) return genericSingleAvx512Kernels();
        if (wide && gIsa >= kIsaAVX2) return genericSingleAvx2Kernels();
        if (vectorized && dna && gIsa >= kIsaAVX512) return dnaSingleAvx512Kernels();
        if (vectorized && dna && gIsa >= kIsaSSE2) return dnaSingleSseKernels();
        if (vectorized && !dna && gIsa >= kIsaSSE2 && nStates % 4 == 0) return genericSingleSseKernels();
        return singlePrecisionKernels();
    }
    if (vectorized && dna) {
        if (gIsa >= kIsaAVX512) return dnaAvx512Kernels();
        if (gIsa >= kIsaAVX2) return dnaAvx2Kernels();
        if (gIsa >= kIsaSSE2) return dnaSse2Kernels();
    } else if (vectorized) {
        if (wide && gIsa >= kIsaAVX512) return genericAvx512Kernels();
        if (gIsa >= kIsaAVX2 && nStates % 4 == 0) return genericAvx2Kernels();
        if (gIsa >= kIsaSSE2 && nStates % 2 == 0) return genericSse2Kernels();
    }
    return dna ? dnaScalarKernels() : genericScalarKernels();
}
