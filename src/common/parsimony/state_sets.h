// State-set arithmetic of the freely reversible classes on packed sets: the
// unordered class (one bit per state in fields of 4 to 64 bits, all fields of
// a block one width) and the ordered class (additive binary columns, two
// 128-bit planes per block: lower end, then upper end).  See pars_data.h for
// the layout of a node's sets.
//
// The kernels never see a tree: they combine flat arrays of blocks, and a
// down pass is a flat list of operations (a parent and its children), in an
// order where every child comes before its parent.
//
// Two variants of the unordered kernels exist: a portable one (SSE2 shifts,
// part of every x86-64 processor) and one that treats width-4 blocks with
// SSSE3 byte shuffles.  selectParsKernels picks one once, at start-up or when
// a test forces a variant; both give the same sets, masks and counts.
#pragma once

#include <cstdint>

#include <emmintrin.h>

// One unordered class: the block count, the field width of each block and
// the count mask (lowest bit of every character's field, one mask per
// block).
struct UnoClassView {
    const uint8_t* blockWidth;
    const __m128i* countMask;
    uint32_t nBlocks;
};

// One combination of a batch: the sets of slot `out` from those of slots a
// and b of the same array.
struct SetTriple {
    uint32_t out, a, b;
};

// Kernel table.  Every function writes the step mask of each block to masks
// (one 128-bit mask per block; for the ordered class one bit per column in
// which the two sets are disjoint, for the unordered class the lowest bit of
// each field whose intersection is empty) and returns the number of 1 bits
// over all masks: the unweighted steps.
struct ParsKernels {
    // out = Fitch combination of a and b (intersection where not empty,
    // union elsewhere).  out may alias neither input.
    uint32_t (*unoSetBin)(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks,
                          const UnoClassView& cls);
    // The masks of a and b without a combined set.
    uint32_t (*unoSpan)(const __m128i* a, const __m128i* b, __m128i* masks, const UnoClassView& cls);
    // out = Wagner combination of the interval sets a and b over nBlocks
    // blocks of two planes each.
    uint32_t (*wagSetBin)(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks, uint32_t nBlocks);
    uint32_t (*wagSpan)(const __m128i* a, const __m128i* b, __m128i* masks, uint32_t nBlocks);
    // Batches over the slots of one array (slot s at base + s * stride),
    // for walks that combine many sets and only need the sets or the counts:
    // the Fitch sets of the triples in order (a triple may read the output
    // of an earlier one), without masks or counts; and counts[i] = the
    // unweighted steps between the sets x and slot slots[i].
    void (*unoSetsOnly)(__m128i* base, uint32_t stride, const SetTriple* ops, uint32_t nOps,
                        const UnoClassView& cls);
    void (*unoSpanCounts)(const __m128i* x, const __m128i* base, uint32_t stride, const uint32_t* slots,
                          uint32_t nSlots, uint32_t* counts, const UnoClassView& cls);
    const char* name; // "ssse3" or "portable"
};

// The kernels in use; selectParsKernels fills it.  Until then the portable
// variant.
extern ParsKernels gParsKernels;
// 0 the portable variant, 1 SSSE3 (only when the processor has it: the call
// returns the variant actually chosen), -1 the best the processor offers.
int selectParsKernels(int variant);
// The two variants, for tests and benchmarks that compare them; the SSSE3
// one needs the processor feature.
const ParsKernels& portableParsKernels();
const ParsKernels& ssse3ParsKernels();
bool cpuHasSSSE3ForPars();

// Unit counts of the SSSE3 variant (state_sets_ssse3.cpp).
uint32_t unoSetBinSSSE3(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks,
                        const UnoClassView& cls);
uint32_t unoSpanSSSE3(const __m128i* a, const __m128i* b, __m128i* masks, const UnoClassView& cls);
uint32_t wagSetBinSSSE3(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks, uint32_t nBlocks);
uint32_t wagSpanSSSE3(const __m128i* a, const __m128i* b, __m128i* masks, uint32_t nBlocks);
void unoSetsOnlySSSE3(__m128i* base, uint32_t stride, const SetTriple* ops, uint32_t nOps,
                      const UnoClassView& cls);
// The AVX2 batch kernels (state_sets_avx2.cpp): the SSSE3 variant's batch
// entries where the processor has AVX2.
bool cpuHasAVX2ForPars();
void unoSetsOnlyAVX2(__m128i* base, uint32_t stride, const SetTriple* ops, uint32_t nOps,
                     const UnoClassView& cls);
void unoSpanCountsAVX2(const __m128i* x, const __m128i* base, uint32_t stride, const uint32_t* slots,
                       uint32_t nSlots, uint32_t* counts, const UnoClassView& cls);
void unoSpanCountsSSSE3(const __m128i* x, const __m128i* base, uint32_t stride, const uint32_t* slots,
                        uint32_t nSlots, uint32_t* counts, const UnoClassView& cls);

// One block of the portable path, shared by both variants for the widths the
// SSSE3 shuffle does not serve.  Returns the step mask; *out the set.
__m128i unoCombineBlock(__m128i a, __m128i b, uint32_t width, __m128i countMask, __m128i* out);

// Multifurcating nodes (scalar; the same in both variants).  sets[k] points
// to the k-th neighbour's set array.  bitWts (nBlocks rows of 128 floats: the
// weight of each column, or of each field's lowest bit; null for weight 1
// everywhere) weighs the steps; the weighted steps are returned.  colSteps
// (nBlocks * 128 entries, or null) receives the unweighted steps at each
// column (ordered) or at each field's lowest bit (unordered).
//
// Unordered: a non-empty intersection of all neighbours is the result (no
// steps); otherwise the states held by the most neighbours form the result
// and every neighbour lacking them adds one step.
double unoSetMulti(const __m128i* const* sets, uint32_t nSets, __m128i* out, const UnoClassView& cls,
                   const float* bitWts, float* colSteps);
// Ordered: per column, agreeing neighbours keep their value; where they
// disagree the value held by more neighbours wins and a tie keeps both.
// Every neighbour adds a step in each column whose set does not hold the
// result's lower-end value.
double wagSetMulti(const __m128i* const* sets, uint32_t nSets, __m128i* out, uint32_t nBlocks,
                   const float* bitWts, float* colSteps);

// ---------------------------------------------------------------------------
// Down passes over flat operation lists

// One operation: the preliminary sets of node `parent` from its children,
// children[firstChild .. firstChild + nChildren - 1] of the list (two for a
// binary node, more for a polytomy).
struct ParsOp {
    int32_t parent;
    int32_t nChildren;
    int32_t firstChild;
};

struct StepCountLookup;

// The class arrays a pass works on.  Node i's unordered sets start at
// uno + i * unoStride, its ordered sets (2 vectors per block) at
// ord + i * ordStride.  A class with no blocks is skipped.
struct ParsPassArrays {
    __m128i* uno;
    uint32_t unoStride; // vectors per node
    UnoClassView unoClass;
    const uint8_t* unoBlockFill;
    const StepCountLookup* unoLookup; // null: every field weighs 1
    __m128i* ord;
    uint32_t ordStride; // vectors per node (2 per block at least)
    uint32_t ordBlocks;
    const StepCountLookup* ordLookup;
    __m128i* unoMasks;  // scratch: one mask per unordered block
    __m128i* ordMasks;  // scratch: one mask per ordered block
    bool realWeights;   // the lookups hold real-valued tables
    float* unoColSteps; // per-column step tallies (nBlocks * 128), or null
    float* ordColSteps;
};

// Runs the operations in order, writing each parent's sets, and returns the
// weighted steps they cost.
double parsDownPass(const ParsPassArrays& arrays, const ParsOp* ops, uint32_t nOps, const int32_t* children);
// The weighted steps between the sets of nodes a and b (no set written).
double parsSpan(const ParsPassArrays& arrays, int32_t a, int32_t b);
