/*
 * Turns step masks into weighted step counts and prepares the weights, lookup tables and count
 * masks this needs. initializeParsWts settles each character's weight and the shared realWeights
 * flag, storeBitWts spreads the weights over the packed columns, and initStepCountLookups
 * condenses them into nibble tables for the blocks that need them. lookupSteps then reads those
 * tables, or simply counts bits where a block has none. The flag selects float or integer tables
 * both when building and when reading, so it must be final before the tables are built, and they
 * must be rebuilt when weights change. The characters must already have their packed spots.
 */
#include "src/common/parsimony/step_count.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "src/common/data/data_info.h"
#include "src/common/data/user_types.h"
#include "src/common/trees/tree_scores.h"
#include <cctype>
#include "src/common/parsimony/pars_data.h"
#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"

// Splits the mask into 16 bytes and adds one table entry per nibble; each byte position has its
// own 16 entries. If byte 3 is 0x21, the entries are hi[50] and lo[49]. A missing lookup, or a
// block without tables, means every step weighs 1, so the bit count is the answer.
double lookupSteps(const StepCountLookup* lookup, uint32_t block, __m128i mask, bool realWeights) {
    uint8_t bytes[16];
    std::memcpy(bytes, &mask, 16);
    // The flag must match the type of table that was built. If it did not, the code would fall
    // through to the plain bit count and the weights would be lost.
    if (lookup != nullptr && realWeights && lookup->fltLo != nullptr && lookup->fltLo[block] != nullptr) {
        const float* lo = lookup->fltLo[block];
        const float* hi = lookup->fltHi[block];
        double sum = 0;
        for (int k = 0; k < 16; k++) {
            // An empty byte can be skipped because entry 0 of every nibble table is 0.
            if (bytes[k] == 0) continue;
            sum += double(hi[16 * k + (bytes[k] >> 4)] + lo[16 * k + (bytes[k] & 15)]);
        }
        return sum;
    }
    if (lookup != nullptr && !realWeights && lookup->intLo != nullptr && lookup->intLo[block] != nullptr) {
        const int32_t* lo = lookup->intLo[block];
        const int32_t* hi = lookup->intHi[block];
        int64_t sum = 0;
        for (int k = 0; k < 16; k++) {
            if (bytes[k] == 0) continue;
            sum += hi[16 * k + (bytes[k] >> 4)] + lo[16 * k + (bytes[k] & 15)];
        }
        return double(sum);
    }
    return double(vBitCount(mask));
}

// Adds the block's steps to *length in every case and returns 1 once the total is over the bound,
// so a caller can stop early. A total equal to the bound returns 0, and kNoScore switches the test
// off.
int addStepsToScore(__m128i mask, const ParsData* pd, const CharClassBlock* cls, uint32_t block, double bound,
                    double* length) {
    *length += lookupSteps(cls->lookup, block, mask, pd->realWeights != 0);
    if (bound == kNoScore) return 0;
    // Real-valued sums carry rounding error, so they must pass the bound by more than scoreEpsilon
    // to count as worse.
    if (pd->realWeights) return *length - bound > pd->scoreEpsilon ? 1 : 0;
    return *length - bound > 0 ? 1 : 0;
}

// Builds one row of 128 floats per block, holding the weight of each column. The sums rely on the
// allocated memory starting at zero; excluded and constant characters add nothing. Null is
// returned both for an empty class and for a failed allocation, so callers must rule out the empty
// class first.
float* storeBitWts(const DataInfo* data, const CharClassBlock* cls) {
    if (cls->nBlocks <= 0) return nullptr;
    auto* wts = static_cast<float*>(allocAlignedArray(sizeof(float), uint32_t(cls->nBlocks) * 128, 16));
    if (wts == nullptr) return nullptr;
    const ParsData* pd = data->parsData;
    for (int32_t k = 0; k < cls->nChars; k++) {
        const int32_t c = cls->chars[k];
        if (data->charFlags[c] & (kCharExcluded | kCharConstant)) continue;
        const PackSpot* spot = pd->charSpot[c];
        if (spot == nullptr || spot->width == 0) continue;
        const uint32_t row = spot->pos / 128, col = spot->pos % 128;
        // Each column of the field gets the full weight, and characters that share a spot add up.
        // For pos 130 and width 4, these are columns 2 to 5 of row 1; weights 1 and 2 there give
        // 3.
        for (uint32_t j = 0; j < spot->width; j++)
            wts[row * 128 + col + j] += pd->charWt[c];
    }
    return wts;
}

namespace {

void freeTables(void** tables, uint32_t n) {
    // A lookup holds either integer or float tables, so a null array is a normal argument.
    if (tables == nullptr) return;
    for (uint32_t k = 0; k < n; k++)
        deallocBlock(tables[k]);
    deallocArray(tables);
}

// Precomputes, for each of the 16 bytes of a block, the summed weight of all 16 values of its low
// and high nibble. For v = 5, bits 0 and 2, the low entry is row[8k] + row[8k + 2] and the high
// entry row[8k + 4] + row[8k + 6].
template <typename T> bool fillTables(T** lo, T** hi, const float* row) {
    *lo = static_cast<T*>(allocArray(sizeof(T), 256));
    *hi = static_cast<T*>(allocArray(sizeof(T), 256));
    // If only one allocation worked, its pointer already sits in the lookup and is released with
    // it.
    if (*lo == nullptr || *hi == nullptr) return false;
    for (int k = 0; k < 16; k++)
        for (int v = 0; v < 16; v++) {
            float sl = 0, sh = 0;
            for (int b = 0; b < 4; b++)
                if (v & (1 << b)) {
                    sl += row[8 * k + b];
                    sh += row[8 * k + 4 + b];
                }
            (*lo)[16 * k + v] = T(sl);
            (*hi)[16 * k + v] = T(sh);
        }
    return true;
}

} // namespace

// On success the lookup takes ownership of bitWts; on failure null is returned and the matrix
// still belongs to the caller.
StepCountLookup* initStepCountLookups(const ParsData* pd, float* bitWts, const CharClassBlock* cls,
                                      uint8_t unorderedClass) {
    auto* lookup = static_cast<StepCountLookup*>(allocBlock(sizeof(StepCountLookup)));
    if (lookup == nullptr) return nullptr;
    lookup->nBlocks = uint32_t(cls->nBlocks);
    lookup->unorderedClass = unorderedClass;
    const bool real = pd->realWeights != 0;
    void** lo = static_cast<void**>(allocArray(sizeof(void*), lookup->nBlocks));
    void** hi = static_cast<void**>(allocArray(sizeof(void*), lookup->nBlocks));
    if (real) {
        lookup->fltLo = reinterpret_cast<float**>(lo);
        lookup->fltHi = reinterpret_cast<float**>(hi);
    } else {
        lookup->intLo = reinterpret_cast<int32_t**>(lo);
        lookup->intHi = reinterpret_cast<int32_t**>(hi);
    }
    bool ok = lo != nullptr && hi != nullptr;
    // A block needs tables when some column of a packed field does not
    // weigh exactly 1 (a weight of 0 included: such a step must not count).
    uint8_t* needTables = static_cast<uint8_t*>(allocArray(1, lookup->nBlocks + 1));
    ok = ok && needTables != nullptr;
    // Only columns of placed characters are examined, so leftover columns of weight 0 do not by
    // themselves force tables on a block.
    for (int32_t k = 0; ok && k < cls->nChars; k++) {
        const PackSpot* spot = pd->charSpot[cls->chars[k]];
        if (spot == nullptr || spot->width == 0) continue;
        const uint32_t row = spot->pos / 128, col = spot->pos % 128;
        for (uint32_t j = 0; j < spot->width; j++)
            if (bitWts[size_t(row) * 128 + col + j] != 1.0f) needTables[row] = 1;
    }
    for (uint32_t b = 0; ok && b < lookup->nBlocks; b++) {
        if (!needTables[b]) continue;
        const float* row = bitWts + size_t(b) * 128;
        ok = real ? fillTables(&lookup->fltLo[b], &lookup->fltHi[b], row)
                  : fillTables(&lookup->intLo[b], &lookup->intHi[b], row);
    }
    deallocArray(needTables);
    if (!ok) {
        lookup->bitWts = nullptr; // the caller frees the matrix
        deallocStepCountLookups(lookup);
        return nullptr;
    }
    lookup->bitWts = bitWts;
    return lookup;
}

// Frees the tables, the weight matrix and the lookup itself. It returns null so that the caller
// can clear its pointer in the same statement.
StepCountLookup* deallocStepCountLookups(StepCountLookup* lookup) {
    if (lookup == nullptr) return nullptr;
    freeTables(reinterpret_cast<void**>(lookup->intLo), lookup->nBlocks);
    freeTables(reinterpret_cast<void**>(lookup->intHi), lookup->nBlocks);
    freeTables(reinterpret_cast<void**>(lookup->fltLo), lookup->nBlocks);
    freeTables(reinterpret_cast<void**>(lookup->fltHi), lookup->nBlocks);
    deallocAlignedArray(lookup->bitWts, 16);
    deallocBlock(lookup);
    return nullptr;
}

const float* getBitWtMatrix(const StepCountLookup* lookup) {
    return lookup->bitWts;
}

void deallocParsWts(DataInfo* data) {
    ParsData* pd = data->parsData;
    if (pd == nullptr) return;
    for (CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock, &pd->dolBlock, &pd->irrBlock})
        cls->lookup = deallocStepCountLookups(cls->lookup);
}

namespace {

// The cost of the one change of a binary step-matrix character packed as an
// ordered column: from its lower observed state to the other; 1 without a
// matrix; HUGE_VAL when impossible.
double binaryStepCost(const DataInfo* data, uint32_t c) {
    const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
    const uint64_t states = data->parsData->stateMap[c];
    // A matrix with a root, or a character with fewer than two observed states, leaves the weight
    // unscaled.
    if (ut == nullptr || ut->root != nullptr || bitCount(states) < 2) return 1;
    int idx[2] = {-1, -1};
    uint64_t m = states;
    // m &= m - 1 removes the lowest set bit, so the two rounds visit the two lowest states in
    // rising order: 0b1010 gives state 1, then state 3.
    for (int k = 0; k < 2; k++, m &= m - 1) {
        const char sym = data->symbols[__builtin_ctzll(m)];
        for (int i = 0; i < int(ut->nstates); i++)
            if (std::toupper(static_cast<unsigned char>(ut->symbols[i])) ==
                std::toupper(static_cast<unsigned char>(sym)))
                idx[k] = i;
    }
    if (idx[0] < 0 || idx[1] < 0) return 1;
    double cost = stmCost(ut, idx[0], idx[1]);
    if (ut->realValued && cost != HUGE_VAL) cost = roundFloatToEpsilon(float(cost), ut->epsilon);
    return cost;
}

} // namespace

// The order matters: all weights first, since any one character can switch the whole data set to
// real weights, then the old lookups go, then new ones are built. Returns 1 when memory runs out.
int initializeParsWts(DataInfo* data) {
    ParsData* pd = data->parsData;
    std::memset(pd->exemplarWt, 0, sizeof(float) * pd->nChars);
    pd->realWeights = 0;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        float w = data->weights[c].wt;
        if ((data->charFlags[c] & kCharBasicTypeMask) == kCharStepMatrix &&
            (data->charFlags[c] & kCharPackMark)) {
            // Saturating: an impossible change makes every step impossible,
            // never a large finite weight.
            const double cost = binaryStepCost(data, c);
            w = cost == HUGE_VAL ? HUGE_VALF : float(double(w) * cost);
            // The cost is tested apart from the product: weight 2 times cost 1.5 is a whole 3, yet
            // still selects real weights. Infinity needs its own test because it equals its own
            // floor.
            if (cost != std::floor(cost) || cost == HUGE_VAL) pd->realWeights = 1;
        }
        pd->charWt[c] = w;
        if (data->charFlags[c] & (kCharExcluded | kCharConstant)) continue;
        if (data->weights[c].decimals != 0 || w != std::floor(w) || double(w) > 2147483648.0)
            pd->realWeights = 1;
        // An exemplar collects the weights of all the included characters it stands for, which is
        // why the array is zeroed at the start.
        if (pd->exemplar[c] >= 0) pd->exemplarWt[pd->exemplar[c]] += w;
    }
    deallocParsWts(data);
    for (CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock, &pd->dolBlock, &pd->irrBlock}) {
        if (cls->nBlocks <= 0) continue;
        float* wts = storeBitWts(data, cls);
        if (wts == nullptr) return 1;
        cls->lookup = initStepCountLookups(pd, wts, cls, cls == &pd->unoBlock ? 1 : 0);
        // No lookup took over the matrix, so it is freed here.
        if (cls->lookup == nullptr) {
            deallocAlignedArray(wts, 16);
            return 1;
        }
    }
    return 0;
}

// Rebuilds the masks that mark which bits of a block may count as steps. The flag at the end is
// set only after both classes have succeeded.
int initParsCountMasks(DataInfo* data) {
    ParsData* pd = data->parsData;
    for (CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock}) {
        cls->countMask = static_cast<__m128i*>(deallocAlignedArray(cls->countMask, 16));
        if (cls->nBlocks <= 0) continue;
        cls->countMask = static_cast<__m128i*>(allocAlignedArray(16, uint32_t(cls->nBlocks), 16));
        if (cls->countMask == nullptr) return 1;
        for (int32_t k = 0; k < cls->nChars; k++) {
            const int32_t c = cls->chars[k];
            if (pd->exemplar[c] != c) continue;
            const PackSpot* spot = pd->charSpot[c];
            auto* words = reinterpret_cast<uint64_t*>(cls->countMask);
            // An unordered field costs at most one step per comparison, marked at its lowest bit,
            // while each ordered column is a step of its own. A character of width 4 at pos 8 sets
            // bit 8 here, but bits 8 to 11 when ordered.
            if (cls == &pd->unoBlock) {
                setBit(words, spot->pos);
            } else {
                for (uint32_t j = 0; j < spot->width; j++)
                    setBit(words, spot->pos + j);
            }
        }
    }
    pd->countMasksMade = 1;
    return 0;
}

void deallocParsCountMasks(DataInfo* data) {
    ParsData* pd = data->parsData;
    if (pd == nullptr) return;
    for (CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock})
        cls->countMask = static_cast<__m128i*>(deallocAlignedArray(cls->countMask, 16));
    pd->countMasksMade = 0;
}

// Gives each duplicate character the step count of its exemplar, so the exemplars' counts must be
// complete beforehand. Characters with a negative exemplar keep their value.
void copyExemplarStepCounts(DataInfo* data) {
    ParsData* pd = data->parsData;
    for (uint32_t c = 0; c < pd->nChars; c++)
        if (pd->exemplar[c] >= 0 && uint32_t(pd->exemplar[c]) != c)
            pd->treeSteps[c] = pd->treeSteps[pd->exemplar[c]];
}

float chooseMinSteps(const ParsData* pd, uint32_t c, bool useMinSteps) {
    return useMinSteps ? pd->minSteps[c] : pd->minStepsAlt[c];
}
