// Packing the data matrix into the parsimony classes.
#include "src/common/parsimony/pars_data.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "src/common/data/anc_states.h"
#include "src/common/data/char_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/user_types.h"
#include "src/common/parsimony/pars_checks.h"
#include "src/common/parsimony/parsimony_settings.h"
#include "src/common/trees/tree_command_settings.h"
#include "src/common/data/engine_calls.h"
#include "zek/cmd/cmd_options.h"
#include "src/common/trees/tree_scores.h"
#include "src/common/parsimony/step_count.h"
#include "zek/base/bit_vector.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"

// The preparation level; the data set starts unpacked.
uint32_t gParsPrepLevel = 3;

namespace {

constexpr const char* kGapOrderedMsg =
    "The \"gap\" character state is not permitted for ordered characters when GapMode=NewState.\tEither set "
    "affected character types to unordered, or use GapMode=Missing.";

template <typename T> void freeArray(T*& p) {
    p = static_cast<T*>(deallocArray(p));
}
template <typename T> void freeAligned(T*& p) {
    p = static_cast<T*>(deallocAlignedArray(p, 16));
}

// The final memset also zeroes the counts and capacities, without which growClass would take the
// freed arrays as still having room.
void freeClassBlock(CharClassBlock* cls) {
    freeAligned(cls->countMask);
    cls->lookup = deallocStepCountLookups(cls->lookup);
    freeArray(cls->chars);
    freeArray(cls->blockWidth);
    freeArray(cls->blockFill);
    std::memset(cls, 0, sizeof(*cls));
}

// Frees only what packFinish allocates. Field positions and state maps survive, so the second
// phase can run again without the first.
void freeNodeStorage(ParsData* pd) {
    freeAligned(pd->ordSets);
    freeAligned(pd->unoSets);
    freeAligned(pd->ordMasks);
    freeAligned(pd->unoMasks);
    freeArray(pd->ordColSteps);
    freeArray(pd->unoColSteps);
}

// Grows one of two groups by doubling: the character list, starting at 64, or the pair blockWidth
// and blockFill, starting at 16. A capacity is raised only after its arrays have grown, so a
// failed call leaves the old limit in force.
int growClass(CharClassBlock* cls, bool chars) {
    if (chars) {
        if (cls->nChars < cls->capChars) return 0;
        const int32_t cap = cls->capChars == 0 ? 64 : cls->capChars * 2;
        if (reallocArray(reinterpret_cast<void**>(&cls->chars), uint32_t(cap), sizeof(int32_t),
                         uint32_t(cls->capChars)) != 0)
            return 1;
        cls->capChars = cap;
        return 0;
    }
    if (cls->nBlocks < cls->capBlocks) return 0;
    const int32_t cap = cls->capBlocks == 0 ? 16 : cls->capBlocks * 2;
    if (reallocArray(reinterpret_cast<void**>(&cls->blockWidth), uint32_t(cap), 1,
                     uint32_t(cls->capBlocks)) != 0 ||
        reallocArray(reinterpret_cast<void**>(&cls->blockFill), uint32_t(cap), 1, uint32_t(cls->capBlocks)) !=
            0)
        return 1;
    cls->capBlocks = cap;
    return 0;
}

// Places a field of width w in the class (blocks of one width when
// byWidth): the first block with room from the first that may have some; a
// field that would cross the middle of a block starts at bit 64.  Returns
// the position, or -1 on memory failure.
int64_t findPackSpot(CharClassBlock* cls, uint32_t w, bool byWidth, int32_t* firstFree) {
    for (int32_t b = *firstFree; b < cls->nBlocks; b++) {
        if (byWidth && cls->blockWidth[b] != w) continue;
        uint32_t fill = cls->blockFill[b];
        if (128 - fill < w) continue;
        uint32_t start = fill;
        // A block is two 64-bit words. With fill 60 and width 8 the field would end at 68, so it
        // starts at 64 and bits 60 to 63 stay unused.
        if (fill < 64 && fill + w > 64) start = 64;
        if (start + w > 128) continue;
        cls->blockFill[b] = uint8_t(start + w == 128 ? 128 : start + w);
        // firstFree moves on only when the block it points at is full; full blocks further along
        // are passed over by the room test.
        if (start + w == 128 && b == *firstFree) (*firstFree)++;
        return int64_t(b) * 128 + start;
    }
    if (growClass(cls, false) != 0) return -1;
    const int32_t b = cls->nBlocks++;
    cls->blockWidth[b] = uint8_t(byWidth ? w : 0);
    cls->blockFill[b] = uint8_t(w);
    return int64_t(b) * 128;
}

int appendClassChar(CharClassBlock* cls, int32_t c) {
    if (growClass(cls, true) != 0) return 1;
    cls->chars[cls->nChars++] = c;
    return 0;
}

uint64_t lowMask(uint32_t n) {
    // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case for 64 and more.
    return n >= 64 ? ~uint64_t(0) : (uint64_t(1) << n) - 1;
}

// Gathers bits of states (bit i of mask) into consecutive low bits, in the
// order of the character's observed states.
uint64_t compressStates(uint64_t states, uint64_t map) {
    // States outside map are dropped. With map 10110 and states 10010, the first and third mapped
    // states are present and the result is 101.
    uint64_t out = 0;
    uint32_t k = 0;
    for (uint64_t m = map; m != 0; m &= m - 1, k++)
        if (states & (m & -m)) out |= uint64_t(1) << k;
    return out;
}

bool isOrderedCoded(uint32_t type) {
    return type == kCharOrdered || type == kCharIrreversible || type == kCharDollo;
}

// The states of a cell as a mask of data states; 0 for missing (and gaps
// read as missing).
uint64_t cellStates(const DataInfo* data, int taxon, uint32_t c) {
    if (isMissingOrGapMiss(data, taxon, int(c))) return 0;
    uint64_t m = getXijAsBits(data, taxon, int(c), nullptr);
    // An all-ones mask is treated as missing as well, so callers have a single value to test.
    return m == ~uint64_t(0) ? 0 : m;
}

bool symmetricStepMatrix(const DataInfo* data, uint32_t c) {
    const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
    return ut != nullptr && ut->root == nullptr && !ut->asymmetric;
}

// Number of taxa of the cells a character is read over: the active taxa,
// with the ancestor (-1) first when it takes part.
struct CellRange {
    int first;
    int last; // exclusive
};

CellRange cellRange(const DataInfo* data, const ParsData* pd) {
    return {pd->useAncestor ? -1 : 0, int(data->nActive)};
}

// Status of one exemplar candidate: number of states, field width, lowest
// state and state map.  0, or 1 after an error message.
int initCharStatus(DataInfo* data, uint32_t c, uint32_t* width) {
    ParsData* pd = data->parsData;
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    // Marks from an earlier packing are reset: packPrelim sets kCharPackMark again if the
    // character goes to the ordered class, and calc1MinSteps may later clear kCharPackMark2.
    data->charFlags[c] = (data->charFlags[c] & ~kCharPackMark) | kCharPackMark2;
    const CellRange r = cellRange(data, pd);
    if (data->charFlags[c] & kCharStateTree) {
        return errorMsg(
            0, "Character-state tree types cannot be scored by parsimony in this version (character %u).",
            c + 1);
    }
    if (isOrderedCoded(type)) {
        int lo = 64, hi = -1;
        // The scan starts at the ancestor even when it takes no part, so that a gap there is
        // reported too when gaps are a state; the test on r.first then keeps its states out of lo
        // and hi.
        for (int t = -1; t < r.last; t++) {
            if (pars.gapMode == kGapModeNewState && getXijGeneral(data, t, int(c)) == kCellGap)
                return errorMsg(0, "%s", kGapOrderedMsg);
            if (t < r.first) continue;
            uint64_t m = cellStates(data, t, c);
            if (m == 0) continue;
            lo = std::min(lo, __builtin_ctzll(m));
            hi = std::max(hi, 63 - __builtin_clzll(m));
        }
        // No known states: lo and hi both become 0, which yields width 0 and later no field.
        if (hi < 0) lo = hi = 0;
        if (hi - lo > kMaxOrdStates)
            return errorMsg(
                309, "Number of states for character %d exceeds limit of %d allowed in this version of VORN.",
                int(c) + 1, kMaxOrdStates);
        // The field has one column per possible step. Cells spanning states 2 to 5 give lowState
        // 2, nStates 4, width 3 and stateMap 111100; nStates counts unobserved states inside the
        // span as well.
        pd->lowState[c] = lo;
        pd->nStates[c] = uint8_t(hi - lo + 1);
        *width = uint32_t(hi - lo);
        pd->stateMap[c] = lowMask(uint32_t(hi + 1)) & ~lowMask(uint32_t(lo));
        return 0;
    }
    uint64_t obs = 0;
    for (int t = r.first; t < r.last; t++)
        obs |= cellStates(data, t, c);
    uint32_t n = bitCount(obs);
    pd->stateMap[c] = obs;
    pd->lowState[c] = obs != 0 ? __builtin_ctzll(obs) : 0;
    pd->nStates[c] = uint8_t(n);
    uint32_t w = 0;
    // Widths are 4, 8, 16, 32 or 64, so 5 states take 8 bits. Such fields fill a 64-bit word
    // exactly and do not straddle two, which packCell relies on when it writes through a single
    // word.
    if (n > 0) {
        w = 4;
        while (w < n)
            w *= 2;
    }
    *width = w;
    return 0;
}

// The key that makes two characters share one field: their cells over the
// taxa in use, their type bits and user type.
std::string patternKey(const DataInfo* data, const ParsData* pd, uint32_t c) {
    const CellRange r = cellRange(data, pd);
    std::string key;
    key.reserve(size_t(r.last - r.first) + 16);
    for (int t = r.first; t < r.last; t++)
        key.push_back(char(getXijGeneral(data, t, int(c))));
    const uint32_t bits = data->charFlags[c] & kCharTypeMask;
    key.append(reinterpret_cast<const char*>(&bits), sizeof(bits));
    // The user type is compared by its address, so two characters with equal matrices held as
    // separate objects do not share a field.
    const UserType* ut = data->userTypes != nullptr ? data->userTypes[c] : nullptr;
    key.append(reinterpret_cast<const char*>(&ut), sizeof(ut));
    return key;
}

// Null stands for an empty class as well as for a failure, so packFinish tests it only when the
// class has blocks. The byte size must stay within 32 bits.
__m128i* allocVectors(uint64_t count) {
    if (count == 0) return nullptr;
    if (count * 16 > 0xFFFFFFF0ull) return nullptr;
    return static_cast<__m128i*>(allocAlignedArray(16, uint32_t(count), 16));
}

// Sets bits and never clears them, so the target field must be zero beforehand.
void setColumns(uint64_t* words, uint32_t pos, uint32_t n) {
    for (uint32_t j = 0; j < n; j++)
        setBit(words, pos + j);
}

// Writes the cell of taxon t (-1 the ancestor) into node's preliminary set.
void packCell(DataInfo* data, ParsData* pd, uint32_t node, int t, uint32_t c) {
    // Fields of the ordered class hold a low and a high end in unary; unordered fields hold one
    // bit per state. A missing cell is written as the widest possible set, so that it agrees with
    // whatever its neighbours hold.
    const PackSpot* spot = pd->charSpot[c];
    const uint32_t w = spot->width;
    const bool missing = isMissingOrGapMiss(data, t, int(c));
    const uint64_t states = missing ? 0 : cellStates(data, t, c);
    const bool multi = !missing && bitCount(states) > 1;
    const bool poly = multi && isPolymorphicMST(data, t, int(c));
    if (data->charFlags[c] & kCharPackMark) {
        auto* sets = reinterpret_cast<uint64_t*>(ordSetsOf(pd, kRoleU, node));
        // Each ordered block is two 128-bit vectors, or four words: the first two hold the lower
        // ends, the next two the upper ends.
        const uint32_t block = spot->pos / 128, bit = spot->pos % 128;
        uint64_t* lower = sets + block * 4;
        uint64_t* upper = lower + 2;
        if (missing || states == 0) {
            setColumns(upper, bit, w);
            return;
        }
        // With lowState 2, a cell {3,4} of an ordered character has lo 1 and hi 2: lower gets 001
        // and upper 011.
        const int s0 = pd->lowState[c];
        const int lo = __builtin_ctzll(states) - s0, hi = 63 - __builtin_clzll(states) - s0;
        const bool binary = (data->charFlags[c] & kCharBasicTypeMask) != kCharOrdered;
        if (binary) {
            // One column: 0 for the lowest observed state, 1 for any other.
            const int l = lo > 0 ? 1 : 0, h = multi ? 1 : l;
            setColumns(lower, bit, uint32_t(l));
            setColumns(upper, bit, uint32_t(h));
        } else {
            setColumns(lower, bit, uint32_t(lo));
            setColumns(upper, bit, uint32_t(hi));
        }
        if (poly) {
            // A polymorphic tip must change within itself, and that length is collected apart from
            // the packed set. On an ordered character the distance counts, so {2,5} adds 3; on an
            // unordered one the number of further states counts, so the same cell adds 1.
            const float extra = binary ? float(bitCount(states & pd->stateMap[c]) - 1) : float(hi - lo);
            pd->extraLen[c] += extra;
        }
        return;
    }
    auto* sets = reinterpret_cast<uint64_t*>(unoSetsOf(pd, kRoleU, node));
    uint64_t field = missing || states == 0 ? lowMask(w) : compressStates(states, pd->stateMap[c]);
    if (field == 0) field = lowMask(w); // a state outside the taxa in use
    uint64_t& word = sets[spot->pos / 64];
    const uint32_t shift = spot->pos % 64;
    word = (word & ~(lowMask(w) << shift)) | (field << shift);
    if (poly) pd->extraLen[c] += float(bitCount(states) - 1);
}

} // namespace

// ---------------------------------------------------------------------------

__m128i* ordSetsOf(const ParsData* pd, int role, uint32_t node) {
    // Storage runs by role, then node, then block, with two vectors a block. With 9 nodes and 3
    // blocks, role 1 and node 2 start at (9 + 2) * 3 * 2 = 66. unoSetsOf works the same way with
    // one vector a block.
    return pd->ordSets + (size_t(role) * pd->nNodes + node) * size_t(pd->ordBlock.nBlocks) * 2;
}

__m128i* unoSetsOf(const ParsData* pd, int role, uint32_t node) {
    return pd->unoSets + (size_t(role) * pd->nNodes + node) * size_t(pd->unoBlock.nBlocks);
}

// Gathers pointers into ParsData without copying or owning anything, so the result is stale after
// a repack. Sets start at node 0 of the role and are reached by node times stride. Without perChar
// the column-step pointers stay null.
ParsPassArrays parsPassArrays(const ParsData* pd, int role, bool perChar) {
    ParsPassArrays pa{};
    pa.uno = pd->unoSets != nullptr ? unoSetsOf(pd, role, 0) : nullptr;
    pa.unoStride = uint32_t(pd->unoBlock.nBlocks);
    pa.unoClass = {pd->unoBlock.blockWidth, pd->unoBlock.countMask, uint32_t(pd->unoBlock.nBlocks)};
    pa.unoBlockFill = pd->unoBlock.blockFill;
    pa.unoLookup = pd->unoBlock.lookup;
    pa.ord = pd->ordSets != nullptr ? ordSetsOf(pd, role, 0) : nullptr;
    pa.ordStride = uint32_t(pd->ordBlock.nBlocks) * 2;
    pa.ordBlocks = uint32_t(pd->ordBlock.nBlocks);
    pa.ordLookup = pd->ordBlock.lookup;
    pa.unoMasks = pd->unoMasks;
    pa.ordMasks = pd->ordMasks;
    pa.realWeights = pd->realWeights != 0;
    if (perChar) {
        pa.unoColSteps = pd->unoColSteps;
        pa.ordColSteps = pd->ordColSteps;
    }
    return pa;
}

// The low byte is the lowest state and the high byte the highest: {1,3} gives 0x0301. A gap
// counted as a state gives 0xFFFF, and a missing cell has nsym in both bytes.
uint16_t getStateInterval(const DataInfo* data, int activeTaxon, uint32_t c) {
    const int x = getXijGeneral(data, activeTaxon, int(c));
    if (x == kCellGap && pars.gapMode == kGapModeNewState) return 0xFFFF;
    if (isMissingOrGapMiss(data, activeTaxon, int(c))) return uint16_t(data->nsym | (data->nsym << 8));
    const uint64_t m = getXijAsBits(data, activeTaxon, int(c), nullptr);
    const uint32_t lo = uint32_t(__builtin_ctzll(m)), hi = uint32_t(63 - __builtin_clzll(m));
    return uint16_t(lo | (hi << 8));
}

uint32_t getPkdType(const DataInfo* data, uint32_t c) {
    return packedCharType(data, c);
}

int ensureParsData(DataInfo* data) {
    if (data->parsData != nullptr) return 0;
    data->parsData = static_cast<ParsData*>(allocBlock(sizeof(ParsData)));
    return data->parsData == nullptr ? 1 : 0;
}

// Empties ParsData but keeps the struct itself, which packPrelim refills. Zeroing nChars makes the
// index tests of the readers fail, and the level goes back to 3 because nothing is packed any
// more.
void freeParsPacking(DataInfo* data) {
    ParsData* pd = data->parsData;
    if (pd == nullptr) return;
    freeNodeStorage(pd);
    for (CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock, &pd->dolBlock, &pd->irrBlock})
        freeClassBlock(cls);
    freeArray(pd->spots);
    freeArray(pd->charSpot);
    freeArray(pd->exemplar);
    freeArray(pd->exemplarWt);
    freeArray(pd->nStates);
    freeArray(pd->lowState);
    freeArray(pd->stateMap);
    freeArray(pd->treeSteps);
    freeArray(pd->searchSteps);
    freeArray(pd->savedSteps);
    freeArray(pd->minSteps);
    freeArray(pd->maxSteps);
    freeArray(pd->extraLen);
    freeArray(pd->minStepsAlt);
    freeArray(pd->charWt);
    stmFree(&pd->stm);
    dolloFree(&pd->dol);
    pd->boundTaxa = destroySet(pd->boundTaxa);
    pd->boundsValid = 0;
    pd->countMasksMade = 0;
    pd->nChars = 0;
    if (gParsPrepLevel < 3) gParsPrepLevel = 3;
}

void freeParsData(DataInfo* data) {
    if (data->parsData == nullptr) return;
    freeParsPacking(data);
    data->parsData = static_cast<ParsData*>(deallocBlock(data->parsData));
}

// First phase: gives each character its scoring route and its place, without writing any cells. A
// character with the pattern of an earlier one points to that one, its exemplar. Dollo,
// irreversible and step-matrix characters go to their own structures, except symmetric binary
// matrices; the others get a field in the ordered or unordered class. A failure in the loop frees
// the whole packing, while success leaves level 2 for packFinish.
int packPrelim(DataInfo* data) {
    freeParsPacking(data);
    if (ensureParsData(data) != 0) return 1;
    ParsData* pd = data->parsData;
    if (checkInitDataInfo(data) != 0 || checkCharStatusUpdate(data) != 0) return 1;
    pushStatusText(false, "Preparing data (preliminary phase)");
    struct PopStatus {
        ~PopStatus() { popStatusText(); }
    } popStatus;
    const uint32_t nchar = data->nchar;
    pd->nChars = nchar;
    pd->nTips = data->nActive;
    pd->spots = allocArrayOf<PackSpot>(nchar + 1);
    pd->charSpot = allocArrayOf<PackSpot*>(nchar + 1);
    pd->exemplar = allocArrayOf<int32_t>(nchar + 1);
    pd->exemplarWt = allocArrayOf<float>(nchar + 1);
    pd->nStates = allocArrayOf<uint8_t>(nchar + 1);
    pd->lowState = allocArrayOf<int32_t>(nchar + 1);
    pd->stateMap = allocArrayOf<uint64_t>(nchar + 1);
    pd->treeSteps = allocArrayOf<float>(nchar + 1);
    pd->minSteps = allocArrayOf<float>(nchar + 1);
    pd->maxSteps = allocArrayOf<float>(nchar + 1);
    pd->extraLen = allocArrayOf<float>(nchar + 1);
    pd->minStepsAlt = allocArrayOf<float>(nchar + 1);
    pd->charWt = allocArrayOf<float>(nchar + 1);
    pd->stm.offset = allocArrayOf<int32_t>(nchar + 1);
    pd->stm.nLocal = allocArrayOf<uint8_t>(nchar + 1);
    pd->stm.costOffset = allocArrayOf<uint32_t>(nchar + 1);
    pd->stm.localMask = allocArrayOf<uint64_t>(nchar + 1);
    pd->stm.asym = allocArrayOf<uint8_t>(nchar + 1);
    pd->stm.irrev = allocArrayOf<uint8_t>(nchar + 1);
    pd->dol.colBase = allocArrayOf<int32_t>(nchar + 1);
    pd->dol.width = allocArrayOf<uint8_t>(nchar + 1);
    pd->dol.down = allocArrayOf<uint8_t>(nchar + 1);
    if (pd->stm.irrev == nullptr || pd->dol.colBase == nullptr || pd->dol.width == nullptr ||
        pd->dol.down == nullptr || pd->charWt == nullptr || pd->stm.offset == nullptr ||
        pd->stm.nLocal == nullptr || pd->stm.costOffset == nullptr || pd->stm.localMask == nullptr ||
        pd->stm.asym == nullptr) {
        freeParsPacking(data);
        return 1;
    }
    if (pd->spots == nullptr || pd->charSpot == nullptr || pd->exemplar == nullptr ||
        pd->exemplarWt == nullptr || pd->nStates == nullptr || pd->lowState == nullptr ||
        pd->stateMap == nullptr || pd->treeSteps == nullptr || pd->minSteps == nullptr ||
        pd->maxSteps == nullptr || pd->extraLen == nullptr || pd->minStepsAlt == nullptr) {
        freeParsPacking(data);
        return 1;
    }
    pd->realScores = 0;
    pd->extraDecimals = 0;
    // The ancestor takes part when a nonreversible character is included or a nonstandard ancestor
    // is in use. patternKey and initCharStatus read this through cellRange, so it must be fixed
    // before the loop.
    pd->useAncestor = nonRevCharsIncluded() || !usingStdAncestor() ? 1 : 0;
    int32_t ordFirstFree = 0;
    int32_t unoFirstFree[65] = {};
    std::unordered_map<std::string, int32_t> patterns;
    int failed = 0;
    for (uint32_t c = 0; c < nchar && !failed; c++) {
        // -1 marks a character that is not scored; later loops test for it.
        pd->exemplar[c] = -1;
        const uint32_t flags = data->charFlags[c];
        if (flags & kCharEliminated) continue;
        // Excluded and constant characters may copy an exemplar but never become one, because the
        // loop moves on before a field is made for them.
        const bool noField = (flags & (kCharExcluded | kCharConstant)) != 0;
        // Where the designation of each multistate cell decides its reading, such a character
        // neither looks for an exemplar nor offers itself as one.
        const bool mayShare = !((flags & kCharHasMultistateTaxon) && pars.msTaxa == kMsTaxaVariable);
        std::string key = patternKey(data, pd, c);
        auto found = mayShare ? patterns.find(key) : patterns.end();
        if (found != patterns.end()) {
            const int32_t ex = found->second;
            pd->exemplar[c] = ex;
            pd->charSpot[c] = pd->charSpot[ex];
            pd->nStates[c] = pd->nStates[ex];
            pd->lowState[c] = pd->lowState[ex];
            pd->stateMap[c] = pd->stateMap[ex];
            pd->stm.nLocal[c] = pd->stm.nLocal[ex];
            pd->stm.localMask[c] = pd->stm.localMask[ex];
            pd->stm.asym[c] = pd->stm.asym[ex];
            pd->stm.irrev[c] = pd->stm.irrev[ex];
            pd->dol.width[c] = pd->dol.width[ex];
            pd->dol.down[c] = pd->dol.down[ex];
            // The exemplar's type and pack marks are taken over, while the character's own
            // exclusion bits stay; otherwise an excluded character would come back into the
            // scores.
            const uint32_t keep = data->charFlags[c] & (kCharExcluded | kCharEliminated);
            data->charFlags[c] = (data->charFlags[ex] & ~(kCharExcluded | kCharEliminated)) | keep;
            // A duplicate joins the class list without a new field, provided the exemplar has one.
            // packFinish later skips it by comparing exemplar[c] with c.
            CharClassBlock* cls = (data->charFlags[ex] & kCharPackMark) ? &pd->ordBlock : &pd->unoBlock;
            if (pd->charSpot[ex] != nullptr && pd->charSpot[ex]->width > 0 &&
                appendClassChar(cls, int32_t(c)) != 0)
                failed = 1;
            continue;
        }
        if (noField) continue;
        const uint32_t type = flags & kCharBasicTypeMask;
        uint32_t w = 0;
        if (initCharStatus(data, c, &w) != 0) {
            failed = 1;
            break;
        }
        if (type == kCharDollo) {
            // Scored column by column: no packed field.
            PackSpot* spot = &pd->spots[c];
            spot->width = 0;
            pd->charSpot[c] = spot;
            pd->exemplar[c] = int32_t(c);
            if (mayShare) patterns.emplace(std::move(key), int32_t(c));
            dolloPrepareChar(data, c, w);
            continue;
        }
        if (type == kCharIrreversible) {
            const uint64_t anc = cellStates(data, -1, c);
            if (anc != 0 && bitCount(anc) > 1) {
                errorMsg(327, "Ancestors may not have multistate values for irreversible characters.");
                failed = 1;
                break;
            }
            // Scored over cost vectors: changes only away from the ancestor.
            PackSpot* spot = &pd->spots[c];
            spot->width = 0;
            pd->charSpot[c] = spot;
            pd->exemplar[c] = int32_t(c);
            if (mayShare) patterns.emplace(std::move(key), int32_t(c));
            stmPrepareIrrev(data, c);
            continue;
        }
        const bool binary = pd->nStates[c] <= 2;
        // A symmetric matrix over two states has just one cost of change, so it can be counted in
        // a single ordered column and scaled afterwards.
        const bool sym = type == kCharStepMatrix && symmetricStepMatrix(data, c);
        if (type == kCharStepMatrix && !(sym && binary)) {
            // Scored over cost vectors: no packed field.
            PackSpot* spot = &pd->spots[c];
            spot->width = 0;
            pd->charSpot[c] = spot;
            pd->exemplar[c] = int32_t(c);
            if (mayShare) patterns.emplace(std::move(key), int32_t(c));
            if (stmPrepareChar(data, c) != 0) {
                failed = 1;
                break;
            }
            continue;
        }
        PackSpot* spot = &pd->spots[c];
        pd->charSpot[c] = spot;
        pd->exemplar[c] = int32_t(c);
        if (mayShare) patterns.emplace(std::move(key), int32_t(c));
        CharClassBlock* cls;
        int64_t pos;
        if (type == kCharOrdered || (binary && (type == kCharUnordered || sym))) {
            // A two-state character needs one column, however far apart its states are, so the
            // width of 4 from initCharStatus is replaced. An ordered one keeps its number of
            // steps.
            if (type != kCharOrdered) w = pd->nStates[c] > 1 ? 1 : 0;
            data->charFlags[c] |= kCharPackMark;
            cls = &pd->ordBlock;
            // A character with one state or none cannot change on any tree, so it takes no field;
            // width 0 also keeps its duplicates out of the class list.
            if (w == 0) {
                spot->width = 0;
                continue;
            }
            pos = findPackSpot(cls, w, false, &ordFirstFree);
        } else {
            cls = &pd->unoBlock;
            if (w == 0) {
                spot->width = 0;
                continue;
            }
            pos = findPackSpot(cls, w, true, &unoFirstFree[w]);
        }
        if (pos < 0 || appendClassChar(cls, int32_t(c)) != 0) {
            failed = 1;
            break;
        }
        // pos counts bits across the whole class: bit 64 of block 2 is 320.
        spot->pos = uint32_t(pos);
        spot->width = uint8_t(w);
    }
    if (failed) {
        freeParsPacking(data);
        gParsPrepLevel = 3;
        return 1;
    }
    pd->ordBlock.byteSize = 16 * pd->ordBlock.nBlocks;
    pd->unoBlock.byteSize = 16 * pd->unoBlock.nBlocks;
    data->charStatusValid = 0;
    gParsPrepLevel = 2;
    setFltScore(4);
    return 0;
}

// Second phase: allocates the node sets and writes the tips. It needs only the layout from
// packPrelim and can be repeated by itself; a failed allocation leaves the level at 2 or above, so
// the next preparation comes back here.
int packFinish(DataInfo* data) {
    ParsData* pd = data->parsData;
    if (pd == nullptr || pd->exemplar == nullptr) return 1;
    pushStatusText(false, "Packing data matrix (phase 2)");
    struct PopStatus {
        ~PopStatus() { popStatusText(); }
    } popStatus;
    freeNodeStorage(pd);
    pd->unknownExtra = 0;
    const uint32_t n = pd->nTips;
    // Beyond the ancestor and the n taxa, n nodes remain for the inner nodes of a tree: 4 taxa
    // give 9 in all.
    pd->nNodes = 2 * n + 1;
    const uint64_t ordVecs = uint64_t(pd->ordBlock.nBlocks) * 2, unoVecs = uint64_t(pd->unoBlock.nBlocks);
    pd->ordSets = allocVectors(3 * uint64_t(pd->nNodes) * ordVecs);
    pd->unoSets = allocVectors(3 * uint64_t(pd->nNodes) * unoVecs);
    pd->ordMasks = allocVectors(uint64_t(pd->ordBlock.nBlocks));
    pd->unoMasks = allocVectors(uint64_t(pd->unoBlock.nBlocks));
    pd->ordColSteps = allocArrayOf<float>(uint32_t(pd->ordBlock.nBlocks) * 128 + 1);
    pd->unoColSteps = allocArrayOf<float>(uint32_t(pd->unoBlock.nBlocks) * 128 + 1);
    if ((ordVecs > 0 && (pd->ordSets == nullptr || pd->ordMasks == nullptr)) ||
        (unoVecs > 0 && (pd->unoSets == nullptr || pd->unoMasks == nullptr)) || pd->ordColSteps == nullptr ||
        pd->unoColSteps == nullptr) {
        freeNodeStorage(pd);
        if (gParsPrepLevel < 2) gParsPrepLevel = 2;
        return 1;
    }
    // packCell adds to extraLen, so a repeated phase would count polymorphic tips twice without
    // this.
    std::memset(pd->extraLen, 0, sizeof(float) * pd->nChars);
    // Node 0 is the ancestor, nodes 1..n the active taxa.
    for (uint32_t node = 0; node <= n; node++) {
        const int t = int(node) - 1;
        for (CharClassBlock* cls : {&pd->ordBlock, &pd->unoBlock})
            for (int32_t k = 0; k < cls->nChars; k++) {
                const int32_t c = cls->chars[k];
                if (pd->exemplar[c] == c) packCell(data, pd, node, t, uint32_t(c));
            }
        // Unused bits of unordered blocks are 1, so that no field that holds
        // no character is ever empty.
        auto* words = reinterpret_cast<uint64_t*>(unoSetsOf(pd, kRoleU, node));
        for (int32_t b = 0; b < pd->unoBlock.nBlocks; b++)
            for (uint32_t bit = pd->unoBlock.blockFill[b]; bit < 128; bit++)
                setBit(words, uint32_t(b) * 128 + bit);
    }
    if (stmPackFinish(data) != 0 || dolloPackFinish(data) != 0) {
        freeNodeStorage(pd);
        if (gParsPrepLevel < 2) gParsPrepLevel = 2;
        return 1;
    }
    gParsPrepLevel = 1;
    return 0;
}

// Third phase: rebuilds what depends on the weights and leaves the packed cells alone, which is
// why a weight change asks for level 1 only.
int finalParsPrep(DataInfo* data) {
    ParsData* pd = data->parsData;
    if (data->nActive < 2 && checkMinTaxa(2, nullptr, nullptr) != 0) return 1;
    deallocParsCountMasks(data);
    if (initializeParsWts(data) != 0 || initParsCountMasks(data) != 0) return 1;
    // baseScore is the fixed length inside polymorphic tips. Each character takes the exemplar's
    // extra length with its own weight: extra 2 at weight 1.5 adds 3. Unknown lengths, marked
    // kNoScore, are left out.
    pd->baseScore = 0;
    for (uint32_t c = 0; c < pd->nChars; c++) {
        if (data->charFlags[c] & (kCharExcluded | kCharConstant | kCharEliminated)) continue;
        const int32_t ex = pd->exemplar[c];
        if (ex < 0) continue;
        if (pd->extraLen[ex] != float(kNoScore))
            pd->baseScore += double(pd->extraLen[ex]) * data->weights[c].wt;
    }
    // The sums in the bounds were made with the earlier weights.
    pd->boundsValid = 0;
    setParsDecimals(data);
    gParsPrepLevel = 0;
    return 0;
}

// Levels count the phases still to do: 3 runs all three, 2 the last two, 1 the weights, 0 none.
// Each phase lowers the level by one on success, so the next test holds and control falls through;
// a failure stops the chain.
int prepareParsimony(DataInfo* data) {
    if (checkParsimonySettings(data) != 0) return 1;
    if (ensureParsData(data) != 0) return 1;
    // The level is global, while the packing belongs to one data set; an unpacked data set
    // therefore starts from level 3 whatever the level says.
    if (data->parsData->exemplar == nullptr && gParsPrepLevel < 3) gParsPrepLevel = 3;
    if (gParsPrepLevel >= 3 && packPrelim(data) != 0) return 1;
    if (gParsPrepLevel >= 2 && packFinish(data) != 0) return 1;
    if (gParsPrepLevel >= 1 && finalParsPrep(data) != 0) return 1;
    return 0;
}

// -1 covers both a data set that is not packed and a character without an exemplar. For ordered
// kinds the count spans the lowest to the highest state, seen or not.
int getParsCharNStatesPacked(const DataInfo* data, uint32_t c) {
    const ParsData* pd = data->parsData;
    if (pd == nullptr || pd->nStates == nullptr || c >= pd->nChars || pd->exemplar[c] < 0) return -1;
    return pd->nStates[c];
}

// ---- preparation state that other subsystems raise and read ---------------

int parsGapMode() {
    return pars.gapMode;
}
int parsMsTaxa() {
    return pars.msTaxa;
}

int getParsPrepLevel() {
    return int(gParsPrepLevel);
}
void setNeedParsPrep(int level) {
    if (level <= 0) return;
    // Requests only raise the level, so a request for new weights cannot cancel a pending repack.
    if (gParsPrepLevel < uint32_t(level)) gParsPrepLevel = uint32_t(level);
    if (level >= 3) {
        // The derived flags and the status summary are recomputed before the
        // repack.
        DataInfo* data = activeDataInfo();
        if (data != nullptr) {
            data->flagsValid = 0;
            data->charStatusValid = 0;
        }
    }
}
void deallocPackedParsData(DataInfo* data) {
    freeParsData(data);
}
// New characters: scores of earlier trees are not comparable any more.
void resetParsScoreOptions() {
    zeroScoreOptions();
}
// The weight summary changed: integer or real-valued scores for criterion x.
int updateParsScoreType(int x) {
    setFltScore(x);
    return 0;
}
// Weights changed: the next preparation rebuilds the weight tables.
void deallocParsWeights(DataInfo*) {
    setNeedParsPrep(1);
}
int initParsWeights(DataInfo*) {
    setNeedParsPrep(1);
    return 0;
}
// A step-matrix character's states are shown with its user type's symbols.
const char* parsCharSymbols(const DataInfo* data, int c) {
    // Null tells the caller that the type brings no symbols of its own.
    if (data->userTypes == nullptr || data->userTypes[c] == nullptr) return nullptr;
    const UserType* ut = data->userTypes[c];
    return ut->root == nullptr ? ut->symbols : nullptr;
}
int getParsCharNStates(const DataInfo* data, uint32_t c) {
    // Counts are given out only when no preparation is pending; at a higher level they might
    // describe an earlier state of the data.
    return gParsPrepLevel == 0 ? getParsCharNStatesPacked(data, c) : -1;
}

// ---- apply functions of the parsimony options ------------------------------
// They run while an option is parsed and only request the work (a repack,
// alternative scoring) that the next preparation does.

int forceAltParsPrep(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    forgetLastTreeOptimized();
    // Level 1 keeps the packed cells and redoes just the weight stage.
    setNeedParsPrep(1);
    setFltScore(4);
    // A score bound of the old scoring means nothing under the new one.
    zeroScoreOptions();
    return 0;
}

int checkGoloboffK(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    int32_t* k = static_cast<int32_t*>(param->variable);
    // The new value is already in place when this runs, so a refusal has to write the saved one
    // back.
    if (checkGoloboffKValue(*k) != 0) {
        *k = param->savedValue.i32;
        return 1;
    }
    forgetLastTreeOptimized();
    return 0;
}

int invalidateLenBound(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    DataInfo* data = activeDataInfo();
    // Only the bounds are dropped; scores and packed cells stay, and calcLengthBounds recomputes
    // on its next call.
    if (data != nullptr && data->parsData != nullptr) data->parsData->boundsValid = 0;
    return 0;
}

int gapModeChange(CmdParam* param) {
    if (!cmdParamChanged(param)) return 0;
    int32_t* mode = static_cast<int32_t*>(param->variable);
    if (*mode == kGapModeIndel) {
        warningMsg(320, "VORN does not support 'GapMode=Indel'.\tThis option is available for NEXUS "
                        "compatibility only; 'GapMode=Missing' will be used instead.");
        *mode = kGapModeMissing;
        // The replacement may equal the earlier mode, for example when Indel is asked for while
        // Missing was set; then there is nothing to repack.
        if (!cmdParamChanged(param)) return 0;
    }
    DataInfo* data = activeDataInfo();
    const bool haveChars = data != nullptr && data->charFlags != nullptr;
    // The check reads the new mode from the settings.
    if (*mode == kGapModeNewState && haveChars && checkAllStmCompat(data, true) != 0) return 1;
    // The gap mode decides which cells count as missing, so state maps, widths and shared patterns
    // have to be made again.
    setNeedParsPrep(3);
    if (haveChars) updateStdCharsets(data);
    return 0;
}

double getBaseScore(const DataInfo* data, bool flag) {
    return flag && data != nullptr && data->parsData != nullptr ? data->parsData->baseScore : 0.0;
}
