// The portable kernels (SSE2 only), the kernel table and the down pass over
// flat operation lists.
#include "src/common/parsimony/state_sets.h"

#include <cstring>
#include <vector>

#include "src/common/parsimony/step_count.h"
#include "zek/base/bit_vector.h"

namespace {

inline uint32_t popcount128(__m128i v) {
    return bitCount(uint64_t(_mm_cvtsi128_si64(v))) +
           bitCount(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))));
}

// The lowest bit of every empty field of i, for fields of `width` bits
// (shifts act within each 64-bit lane).
inline __m128i emptyFields(__m128i i, uint32_t width, __m128i countMask) {
    // Inverts the sets and folds each field onto its lowest bit: after the shifts by 1 and 2 a bit
    // survives only if it and the three above it were clear in i, and each further shift doubles
    // that reach up to width. A 4-bit field 0010 inverts to 1101 and loses its lowest bit in the
    // first fold; 0000 inverts to 1111 and keeps it. Fields must be at least 4 bits wide, a power
    // of two, and inside one 64-bit lane.
    const __m128i ones = _mm_set1_epi32(-1);
    __m128i n = _mm_xor_si128(i, ones);
    __m128i e = _mm_and_si128(n, _mm_srli_epi64(n, 1));
    e = _mm_and_si128(e, _mm_srli_epi64(e, 2));
    if (width > 4) e = _mm_and_si128(e, _mm_srli_epi64(e, 4));
    if (width > 8) e = _mm_and_si128(e, _mm_srli_epi64(e, 8));
    if (width > 16) e = _mm_and_si128(e, _mm_srli_epi64(e, 16));
    if (width > 32) e = _mm_and_si128(e, _mm_srli_epi64(e, 32));
    // Higher positions may hold leftovers that mix two neighbouring fields; the mask keeps just
    // the lowest bit of each counted field.
    return _mm_and_si128(e, countMask);
}

// Every bit of e spread over its field.
inline __m128i spreadFields(__m128i e, uint32_t width) {
    // Needs e to hold nothing but lowest field bits. Each shift doubles the run, 0001 to 0011 to
    // 1111 for width 4, and the shifts add up to width - 1, so no bit reaches the next field.
    __m128i f = _mm_or_si128(e, _mm_slli_epi64(e, 1));
    f = _mm_or_si128(f, _mm_slli_epi64(f, 2));
    if (width > 4) f = _mm_or_si128(f, _mm_slli_epi64(f, 4));
    if (width > 8) f = _mm_or_si128(f, _mm_slli_epi64(f, 8));
    if (width > 16) f = _mm_or_si128(f, _mm_slli_epi64(f, 16));
    if (width > 32) f = _mm_or_si128(f, _mm_slli_epi64(f, 32));
    return f;
}

// Combines two children block by block and leaves in masks one bit per step at its column, for
// callers that weigh or tally the steps; the return value counts each step as 1.
uint32_t unoSetBinPortable(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks,
                           const UnoClassView& cls) {
    uint32_t steps = 0;
    for (uint32_t k = 0; k < cls.nBlocks; k++) {
        __m128i m = unoCombineBlock(a[k], b[k], cls.blockWidth[k], cls.countMask[k], &out[k]);
        masks[k] = m;
        steps += popcount128(m);
    }
    return steps;
}

uint32_t unoSpanPortable(const __m128i* a, const __m128i* b, __m128i* masks, const UnoClassView& cls) {
    uint32_t steps = 0;
    for (uint32_t k = 0; k < cls.nBlocks; k++) {
        __m128i m = emptyFields(_mm_and_si128(a[k], b[k]), cls.blockWidth[k], cls.countMask[k]);
        masks[k] = m;
        steps += popcount128(m);
    }
    return steps;
}

uint32_t wagSetBinPortable(const __m128i* a, const __m128i* b, __m128i* out, __m128i* masks,
                           uint32_t nBlocks) {
    uint32_t steps = 0;
    for (uint32_t k = 0; k < nBlocks; k++) {
        // Each column is an interval over two values: plane 2k holds its low end, plane 2k + 1 its
        // high end. AND gives the smaller high end, OR the larger low end.
        __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
        __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
        // Overlapping intervals give (loMax, hiMin); disjoint ones, with loMax 1 and hiMin 0, give
        // low 0 and high 1, both values. Lower (0,0) with upper (1,1) therefore becomes (0,1) for
        // one step, while lower with both (0,1) stays (0,0) for none.
        out[2 * k] = _mm_and_si128(hiMin, loMax);
        out[2 * k + 1] = _mm_or_si128(hiMin, loMax);
        __m128i m = _mm_andnot_si128(hiMin, loMax);
        masks[k] = m;
        steps += popcount128(m);
    }
    return steps;
}

// The interval test of wagSetBinPortable without storing a result, for the steps between two
// finished sets.
uint32_t wagSpanPortable(const __m128i* a, const __m128i* b, __m128i* masks, uint32_t nBlocks) {
    uint32_t steps = 0;
    for (uint32_t k = 0; k < nBlocks; k++) {
        __m128i hiMin = _mm_and_si128(a[2 * k + 1], b[2 * k + 1]);
        __m128i loMax = _mm_or_si128(a[2 * k], b[2 * k]);
        __m128i m = _mm_andnot_si128(hiMin, loMax);
        masks[k] = m;
        steps += popcount128(m);
    }
    return steps;
}

void unoSetsOnlyPortable(__m128i* base, uint32_t stride, const SetTriple* ops, uint32_t nOps,
                         const UnoClassView& cls) {
    // Triples run in list order, so one may read a slot that an earlier one wrote. The step masks
    // are dropped: this serves callers that need the sets alone.
    for (uint32_t o = 0; o < nOps; o++) {
        const __m128i* a = base + size_t(ops[o].a) * stride;
        const __m128i* b = base + size_t(ops[o].b) * stride;
        __m128i* out = base + size_t(ops[o].out) * stride;
        for (uint32_t k = 0; k < cls.nBlocks; k++)
            unoCombineBlock(a[k], b[k], cls.blockWidth[k], cls.countMask[k], &out[k]);
    }
}

void unoSpanCountsPortable(const __m128i* x, const __m128i* base, uint32_t stride, const uint32_t* slots,
                           uint32_t nSlots, uint32_t* counts, const UnoClassView& cls) {
    for (uint32_t i = 0; i < nSlots; i++) {
        const __m128i* s = base + size_t(slots[i]) * stride;
        uint32_t steps = 0;
        for (uint32_t k = 0; k < cls.nBlocks; k++)
            steps += popcount128(emptyFields(_mm_and_si128(x[k], s[k]), cls.blockWidth[k], cls.countMask[k]));
        counts[i] = steps;
    }
}

// The entries are positional, so both tables must follow the member order of ParsKernels.
const ParsKernels kPortable{unoSetBinPortable,   unoSpanPortable,       wagSetBinPortable, wagSpanPortable,
                            unoSetsOnlyPortable, unoSpanCountsPortable, "portable"};
const ParsKernels kSSSE3{unoSetBinSSSE3,   unoSpanSSSE3,       wagSetBinSSSE3, wagSpanSSSE3,
                         unoSetsOnlySSSE3, unoSpanCountsSSSE3, "ssse3"};

// Copies through memory, which avoids reading the vector through a pointer of another type; k = 0
// is the low half.
inline uint64_t lane(__m128i v, int k) {
    uint64_t w[2];
    std::memcpy(w, &v, 16);
    return w[k];
}
inline __m128i fromLanes(uint64_t lo, uint64_t hi) {
    return _mm_set_epi64x(int64_t(hi), int64_t(lo));
}

} // namespace

// Starts as the portable table, so the passes work before selectParsKernels is called.
ParsKernels gParsKernels = kPortable;

// Keeps the intersection where a field has one and takes the union where it is empty, at one step
// each. With 4-bit fields, 0011 and 0110 give 0010 and no step; 0001 and 0100 give 0101 and one
// step. In the returned mask each step is the lowest bit of its field.
__m128i unoCombineBlock(__m128i a, __m128i b, uint32_t width, __m128i countMask, __m128i* out) {
    __m128i i = _mm_and_si128(a, b);
    __m128i v = _mm_or_si128(a, b);
    __m128i e = emptyFields(i, width, countMask);
    *out = _mm_or_si128(i, _mm_and_si128(v, spreadFields(e, width)));
    return e;
}

bool cpuHasSSSE3ForPars() {
    return __builtin_cpu_supports("ssse3");
}

const ParsKernels& portableParsKernels() {
    return kPortable;
}
const ParsKernels& ssse3ParsKernels() {
    return kSSSE3;
}

bool cpuHasAVX2ForPars() {
    return __builtin_cpu_supports("avx2");
}

// Variant 0 forces the portable kernels; any other value takes SSSE3 if the processor has it. The
// result is 1 for SSSE3 and does not tell whether the AVX2 batches are in use.
int selectParsKernels(int variant) {
    bool ssse3 = cpuHasSSSE3ForPars() && variant != 0;
    // The table is copied, so replacing two entries below changes gParsKernels and leaves kSSSE3
    // as it is.
    gParsKernels = ssse3 ? kSSSE3 : kPortable;
    // The batches of the walks take two blocks at a time where they can.
    if (ssse3 && cpuHasAVX2ForPars()) {
        gParsKernels.unoSetsOnly = unoSetsOnlyAVX2;
        gParsKernels.unoSpanCounts = unoSpanCountsAVX2;
    }
    return ssse3 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Polytomies

namespace {

// Unordered, three neighbours, unweighted and without per-column steps:
// the nodes of a binary tree seen from all three sides.  A field whose
// intersection is empty takes the states two neighbours share (one step)
// or, when there are none, every state held (two steps).
double unoSetThree(const __m128i* const* sets, __m128i* out, const UnoClassView& cls) {
    uint32_t steps = 0;
    for (uint32_t k = 0; k < cls.nBlocks; k++) {
        const __m128i a = sets[0][k], b = sets[1][k], c = sets[2][k];
        const uint32_t w = cls.blockWidth[k];
        const __m128i inter = _mm_and_si128(_mm_and_si128(a, b), c);
        // States that at least two of the three hold; they matter only in fields where inter is
        // empty.
        const __m128i two = _mm_or_si128(_mm_and_si128(a, _mm_or_si128(b, c)), _mm_and_si128(b, c));
        const __m128i e = emptyFields(inter, w, cls.countMask[k]);
        const __m128i e2 = _mm_and_si128(e, emptyFields(two, w, cls.countMask[k]));
        const __m128i one = spreadFields(e2, w), some = _mm_andnot_si128(one, spreadFields(e, w));
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), c);
        out[k] = _mm_or_si128(_mm_or_si128(inter, _mm_and_si128(some, two)), _mm_and_si128(one, any));
        // A field without a shared state is in both masks and so counts twice: 0001, 0001, 0010
        // cost 1 step, and 0001, 0010, 0100 cost 2.
        steps += popcount128(e) + popcount128(e2);
    }
    return double(steps);
}

// Ordered, three neighbours, unweighted and without per-column steps.  Per
// column each neighbour holds the upper value (both planes set), the lower
// one (neither) or both (the upper plane only); the result's lower plane is
// set where more hold the upper value than the lower, its upper plane where
// at least as many do.
double wagSetThree(const __m128i* const* sets, __m128i* out, uint32_t nBlocks) {
    uint32_t steps = 0;
    const __m128i ones = _mm_set1_epi32(-1);
    for (uint32_t k = 0; k < nBlocks; k++) {
        __m128i up[3], low[3];
        for (int s = 0; s < 3; s++) {
            // A set low plane means the upper value only, a clear high plane the lower value only;
            // a neighbour with both values is in neither up nor low.
            up[s] = sets[s][2 * k];
            low[s] = _mm_xor_si128(sets[s][2 * k + 1], ones);
        }
        // More of x than of y among three: two or three of x, or some x and no y.
        auto more = [](const __m128i* x, const __m128i* y) {
            const __m128i maj =
                _mm_or_si128(_mm_and_si128(x[0], _mm_or_si128(x[1], x[2])), _mm_and_si128(x[1], x[2]));
            const __m128i anyX = _mm_or_si128(_mm_or_si128(x[0], x[1]), x[2]);
            const __m128i anyY = _mm_or_si128(_mm_or_si128(y[0], y[1]), y[2]);
            return _mm_or_si128(maj, _mm_andnot_si128(anyY, anyX));
        };
        const __m128i lo = more(up, low);
        const __m128i hi = _mm_xor_si128(more(low, up), ones);
        // A neighbour costs a step if neither of its planes equals lo. One holding both values has
        // planes 0 and 1 and so matches either way. For upper, lower and both the counts tie, the
        // result is both (lo 0, hi 1), and only the upper neighbour costs a step.
        for (int s = 0; s < 3; s++)
            steps += popcount128(
                _mm_and_si128(_mm_xor_si128(lo, sets[s][2 * k + 1]), _mm_xor_si128(lo, sets[s][2 * k])));
        out[2 * k] = lo;
        out[2 * k + 1] = hi;
    }
    return double(steps);
}

} // namespace

double unoSetMulti(const __m128i* const* sets, uint32_t nSets, __m128i* out, const UnoClassView& cls,
                   const float* bitWts, float* colSteps) {
    if (nSets == 3 && bitWts == nullptr && colSteps == nullptr) return unoSetThree(sets, out, cls);
    double total = 0;
    for (uint32_t k = 0; k < cls.nBlocks; k++) {
        __m128i inter = sets[0][k];
        for (uint32_t s = 1; s < nSets; s++)
            inter = _mm_and_si128(inter, sets[s][k]);
        const uint32_t w = cls.blockWidth[k];
        // Fields with a common state are finished at no cost; only the empty ones go through the
        // bit loop.
        __m128i empty = emptyFields(inter, w, cls.countMask[k]);
        uint64_t res[2] = {lane(inter, 0), lane(inter, 1)};
        for (int ln = 0; ln < 2; ln++) {
            uint64_t e = lane(empty, ln);
            while (e != 0) {
                const uint32_t low = uint32_t(__builtin_ctzll(e));
                e &= e - 1;
                // The states held by the most neighbours.
                uint32_t best = 0, steps = 0;
                uint64_t chosen = 0;
                for (uint32_t bit = 0; bit < w; bit++) {
                    uint32_t have = 0;
                    for (uint32_t s = 0; s < nSets; s++)
                        have += uint32_t((lane(sets[s][k], ln) >> (low + bit)) & 1);
                    // A state with more holders starts the choice afresh, and equal ones join it.
                    // Four neighbours 0001, 0001, 0010 and 0110 give counts 2, 2 and 1, so 0011 is
                    // chosen at 4 - 2 = 2 steps. If no neighbour holds a state, the field stays
                    // empty and costs nothing.
                    if (have > best) {
                        best = have;
                        chosen = uint64_t(1) << (low + bit);
                        steps = nSets - have;
                    } else if (have == best && have > 0) {
                        chosen |= uint64_t(1) << (low + bit);
                    }
                }
                // A shift by 64 is undefined, so the field that fills a lane has its own case.
                const uint64_t fieldMask = (w == 64 ? ~uint64_t(0) : ((uint64_t(1) << w) - 1)) << low;
                res[ln] = (res[ln] & ~fieldMask) | chosen;
                // Columns are numbered by the field's lowest bit over all blocks: block 1, lane 1,
                // bit 8 is 128 + 64 + 8 = 200. bitWts and colSteps use this numbering.
                const uint32_t col = k * 128 + uint32_t(ln) * 64 + low;
                total += double(steps) * (bitWts != nullptr ? double(bitWts[col]) : 1.0);
                if (colSteps != nullptr) colSteps[col] += float(steps);
            }
        }
        out[k] = fromLanes(res[0], res[1]);
    }
    return total;
}

double wagSetMulti(const __m128i* const* sets, uint32_t nSets, __m128i* out, uint32_t nBlocks,
                   const float* bitWts, float* colSteps) {
    if (nSets == 3 && bitWts == nullptr && colSteps == nullptr) return wagSetThree(sets, out, nBlocks);
    double total = 0;
    for (uint32_t k = 0; k < nBlocks; k++) {
        for (int ln = 0; ln < 2; ln++) {
            const uint64_t refLo = lane(sets[0][2 * k], ln), refHi = lane(sets[0][2 * k + 1], ln);
            uint64_t disagree = 0;
            for (uint32_t s = 1; s < nSets; s++)
                disagree |= (lane(sets[s][2 * k], ln) ^ refLo) | (lane(sets[s][2 * k + 1], ln) ^ refHi);
            uint64_t lo = refLo & ~disagree, hi = refHi & ~disagree;
            for (uint64_t d = disagree; d != 0; d &= d - 1) {
                const uint32_t col = uint32_t(__builtin_ctzll(d));
                int tally = 0;
                for (uint32_t s = 0; s < nSets; s++) {
                    const bool l = (lane(sets[s][2 * k], ln) >> col) & 1,
                               h = (lane(sets[s][2 * k + 1], ln) >> col) & 1;
                    // Upper counts 2, lower -2 and both 0, so the sign shows which value has more
                    // holders. Upper, upper, lower and both add up to 2: the result is upper, and
                    // the lower neighbour alone costs a step.
                    tally += l ? 2 : (h ? 0 : -2);
                }
                if (tally >= 0) hi |= uint64_t(1) << col;
                if (tally > 0) lo |= uint64_t(1) << col;
            }
            // Steps: each neighbour whose column does not hold the result's
            // lower-end value.
            for (uint32_t s = 0; s < nSets; s++) {
                uint64_t m = (lo ^ lane(sets[s][2 * k + 1], ln)) & (lo ^ lane(sets[s][2 * k], ln));
                for (; m != 0; m &= m - 1) {
                    const uint32_t col = k * 128 + uint32_t(ln) * 64 + uint32_t(__builtin_ctzll(m));
                    total += bitWts != nullptr ? double(bitWts[col]) : 1.0;
                    if (colSteps != nullptr) colSteps[col] += 1.0f;
                }
            }
            // The two lanes are written in separate rounds, so the other half of out is read back
            // and kept.
            uint64_t l[2] = {lane(out[2 * k], 0), lane(out[2 * k], 1)};
            uint64_t h[2] = {lane(out[2 * k + 1], 0), lane(out[2 * k + 1], 1)};
            l[ln] = lo;
            h[ln] = hi;
            out[2 * k] = fromLanes(l[0], l[1]);
            out[2 * k + 1] = fromLanes(h[0], h[1]);
        }
    }
    return total;
}

// ---------------------------------------------------------------------------
// Passes

namespace {

// Adds one step at each mask bit, with the column numbers of the polytomy code. The counts add up
// over calls; nothing here resets them.
void tallyMasks(const __m128i* masks, uint32_t nBlocks, float* colSteps) {
    for (uint32_t k = 0; k < nBlocks; k++)
        for (int ln = 0; ln < 2; ln++)
            for (uint64_t m = lane(masks[k], ln); m != 0; m &= m - 1)
                colSteps[k * 128 + uint32_t(ln) * 64 + uint32_t(__builtin_ctzll(m))] += 1.0f;
}

double weighMasks(const StepCountLookup* lookup, const __m128i* masks, uint32_t nBlocks, bool real) {
    double steps = 0;
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t k = 0; k < nBlocks; k++)
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(masks[k], zero)) != 0xFFFF) // blocks without steps add nothing
            steps += lookupSteps(lookup, k, masks[k], real);
    return steps;
}

// A null result makes the polytomy code count each step as 1.
const float* bitWtsOf(const StepCountLookup* lookup) {
    return lookup != nullptr ? getBitWtMatrix(lookup) : nullptr;
}

} // namespace

// Runs the operations in list order and reads the children's sets as they stand, so the children
// of a node must be finished before the node's own operation. Returns the sum of steps over both
// classes, weighted where a lookup is given. An operation without children changes nothing.
double parsDownPass(const ParsPassArrays& pa, const ParsOp* ops, uint32_t nOps, const int32_t* children) {
    const ParsKernels& kern = gParsKernels;
    const uint32_t nUno = pa.unoClass.nBlocks, nOrd = pa.ordBlocks;
    double total = 0;
    // Child set pointers of a polytomy: on the stack for up to 64 children,
    // on the heap (kept for the rest of the pass) for bigger ones.
    const __m128i* smallPtrs[64];
    std::vector<const __m128i*> bigPtrs;
    for (uint32_t o = 0; o < nOps; o++) {
        const ParsOp& op = ops[o];
        const int32_t* ch = children + op.firstChild;
        if (op.nChildren == 2) {
            if (nUno > 0) {
                uint32_t n = kern.unoSetBin(
                    pa.uno + size_t(ch[0]) * pa.unoStride, pa.uno + size_t(ch[1]) * pa.unoStride,
                    pa.uno + size_t(op.parent) * pa.unoStride, pa.unoMasks, pa.unoClass);
                // No steps means that the masks are all zero, so weighing and tallying can be
                // skipped.
                if (n != 0) {
                    total += pa.unoLookup != nullptr
                                 ? weighMasks(pa.unoLookup, pa.unoMasks, nUno, pa.realWeights)
                                 : double(n);
                    if (pa.unoColSteps != nullptr) tallyMasks(pa.unoMasks, nUno, pa.unoColSteps);
                }
            }
            if (nOrd > 0) {
                uint32_t n = kern.wagSetBin(pa.ord + size_t(ch[0]) * pa.ordStride,
                                            pa.ord + size_t(ch[1]) * pa.ordStride,
                                            pa.ord + size_t(op.parent) * pa.ordStride, pa.ordMasks, nOrd);
                if (n != 0) {
                    total += pa.ordLookup != nullptr
                                 ? weighMasks(pa.ordLookup, pa.ordMasks, nOrd, pa.realWeights)
                                 : double(n);
                    if (pa.ordColSteps != nullptr) tallyMasks(pa.ordMasks, nOrd, pa.ordColSteps);
                }
            }
        } else if (op.nChildren > 2) {
            const uint32_t n = uint32_t(op.nChildren);
            const __m128i** setPtrs = smallPtrs;
            if (n > 64) {
                // Only grows, and the pointer is taken after the resize, which may move the
                // storage.
                if (bigPtrs.size() < n) bigPtrs.resize(n);
                setPtrs = bigPtrs.data();
            }
            if (nUno > 0) {
                for (uint32_t s = 0; s < n; s++)
                    setPtrs[s] = pa.uno + size_t(ch[s]) * pa.unoStride;
                total += unoSetMulti(setPtrs, n, pa.uno + size_t(op.parent) * pa.unoStride, pa.unoClass,
                                     bitWtsOf(pa.unoLookup), pa.unoColSteps);
            }
            if (nOrd > 0) {
                for (uint32_t s = 0; s < n; s++)
                    setPtrs[s] = pa.ord + size_t(ch[s]) * pa.ordStride;
                total += wagSetMulti(setPtrs, n, pa.ord + size_t(op.parent) * pa.ordStride, nOrd,
                                     bitWtsOf(pa.ordLookup), pa.ordColSteps);
            }
        } else if (op.nChildren == 1) {
            // A node of one child takes its child's sets.
            if (nUno > 0)
                std::memcpy(pa.uno + size_t(op.parent) * pa.unoStride, pa.uno + size_t(ch[0]) * pa.unoStride,
                            size_t(nUno) * 16);
            // Two planes of 16 bytes make 32 per ordered block.
            if (nOrd > 0)
                std::memcpy(pa.ord + size_t(op.parent) * pa.ordStride, pa.ord + size_t(ch[0]) * pa.ordStride,
                            size_t(nOrd) * 32);
        }
    }
    return total;
}

// Counts the steps between two nodes whose sets are finished. Neither set changes, but the mask
// buffers of pa are overwritten and the column tallies, where given, are added to, just as in the
// down pass.
double parsSpan(const ParsPassArrays& pa, int32_t a, int32_t b) {
    const ParsKernels& kern = gParsKernels;
    const uint32_t nUno = pa.unoClass.nBlocks, nOrd = pa.ordBlocks;
    double total = 0;
    if (nUno > 0) {
        uint32_t n = kern.unoSpan(pa.uno + size_t(a) * pa.unoStride, pa.uno + size_t(b) * pa.unoStride,
                                  pa.unoMasks, pa.unoClass);
        if (n != 0) {
            total += pa.unoLookup != nullptr ? weighMasks(pa.unoLookup, pa.unoMasks, nUno, pa.realWeights)
                                             : double(n);
            if (pa.unoColSteps != nullptr) tallyMasks(pa.unoMasks, nUno, pa.unoColSteps);
        }
    }
    if (nOrd > 0) {
        uint32_t n = kern.wagSpan(pa.ord + size_t(a) * pa.ordStride, pa.ord + size_t(b) * pa.ordStride,
                                  pa.ordMasks, nOrd);
        if (n != 0) {
            total += pa.ordLookup != nullptr ? weighMasks(pa.ordLookup, pa.ordMasks, nOrd, pa.realWeights)
                                             : double(n);
            if (pa.ordColSteps != nullptr) tallyMasks(pa.ordMasks, nOrd, pa.ordColSteps);
        }
    }
    return total;
}
