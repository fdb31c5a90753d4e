/*
 * Keeps the status words of the characters, a summary of the included ones and the sets derived
 * from them. Exclusion lives in the bits of charFlags; excludedChars and inclSummary are rebuilt
 * from it. Exclude and Include follow a fixed path: copy the old set, change the flags, rebuild
 * excludedChars, then let finishCharMove report the difference and mark dependent results stale.
 * updateCharStatusFlags computes the full summary and sets charStatusValid, while
 * initCharInclusionFlags refreshes only the part that needs no character types. The query
 * functions read stored results, so these must be current before they are asked.
 */
#include "src/common/data/char_status.h"

#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/status_settings.h"
#include "src/common/data/user_types.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/output_utils.h"

namespace {

constexpr const char* kNucleotideSymbols = "ACGTUacgtu";
// A, C, G and T are amino-acid letters too, so a character showing only these fits both lists; one
// that also shows U fits the nucleotide list alone.
constexpr const char* kAminoAcidSymbols = "ACDEFGHIKLMNPQRSTVWYacdefghiklmnpqrstvwy*";
constexpr const char* kBinarySymbols = "01-+";

bool hasChars(const DataInfo* data) {
    // The array is checked as well as the count, so callers may index charFlags below nchar
    // afterwards.
    return data != nullptr && data->nchar != 0 && data->charFlags != nullptr;
}

bool isExcluded(const DataInfo* data, uint32_t c) {
    // Excluded and eliminated are separate bits; a character that is only eliminated does not pass
    // this test.
    return (data->charFlags[c] & kCharExcluded) != 0;
}

bool isEliminated(const DataInfo* data, uint32_t c) {
    return (data->charFlags[c] & kCharEliminated) != 0;
}

const UserType* userTypeOf(const DataInfo* data, uint32_t c) {
    return data->userTypes != nullptr ? data->userTypes[c] : nullptr;
}

bool isSymmetricStepmatrix(const DataInfo* data, uint32_t c) {
    const UserType* type = userTypeOf(data, c);
    // A character without a user type counts as symmetric.
    return type == nullptr || !type->asymmetric;
}

// Every symbol of an observed-symbol string is in allowed or is the gap symbol.
bool allSymbolsIn(const char* observed, const char* allowed, int gapSym) {
    // A gapSym of 0 means there is no gap symbol, and then only allowed decides. A string without
    // symbols passes.
    for (const char* p = observed; *p != '\0'; p++)
        if (std::strchr(allowed, *p) == nullptr && (gapSym == 0 || *p != char(gapSym))) return false;
    return true;
}

bool anySymbolIn(const char* observed, const char* allowed) {
    return std::strpbrk(observed, allowed) != nullptr;
}

const char* observedSymbols(const DataInfo* data, uint32_t c) {
    // The result is never null, so callers can walk it without a test.
    return data->obsSymbols != nullptr && data->obsSymbols[c] != nullptr ? data->obsSymbols[c] : "";
}

// The all-included, constant, missing, nucleotide and amino-acid bits over
// the included characters, read from their status words.
uint32_t inclusionSummaryBits(const DataInfo* data) {
    // kInclAll starts set and one excluded character clears it; the other bits start clear and are
    // set by evidence. kInclNucleotide and kInclNonNucleotide are not opposites: a mixed matrix
    // sets both.
    uint32_t bits = kInclAll;
    for (uint32_t c = 0; c < data->nchar; c++) {
        const uint32_t flags = data->charFlags[c];
        if (flags & kCharExcluded) {
            bits &= ~kInclAll;
            continue;
        }
        if (flags & kCharConstant) bits |= kInclConstant;
        if (flags & kCharMissingOrAmbig) bits |= kInclMissing;
        bits |= (flags & kCharNucleotide) ? kInclNucleotide : kInclNonNucleotide;
        bits |= (flags & kCharAminoAcid) ? kInclAminoAcid : kInclNonAminoAcid;
    }
    return bits;
}

// Derived bits that follow from the per-type bits.
uint32_t combineSummaryBits(uint32_t bits) {
    // The order matters, because later lines read bits set by earlier ones. A symmetric step
    // matrix gives kInclFreeRev, then kInclRev, and also kInclNonWagUno; an asymmetric one gives
    // kInclNonRev, which in turn gives kInclNonWagUno.
    if (bits & (kInclOrdered | kInclUnordered | kInclSymStepmat)) bits |= kInclFreeRev;
    if (bits & (kInclFreeRev | kInclDollo)) bits |= kInclRev;
    if (bits & (kInclIrrev | kInclAsymStepmat)) bits |= kInclNonRev;
    if (bits & (kInclSymStepmat | kInclDollo | kInclNonRev)) bits |= kInclNonWagUno;
    return bits;
}

void storeSummaryBytes(DataInfo* data) {
    // These fields repeat parts of inclSummary, so this must run after each change of that word to
    // keep the two in step.
    const uint32_t bits = data->inclSummary;
    data->constIncluded = (bits & kInclConstant) != 0;
    data->all01 = (bits & kInclAll01) != 0;
    data->nonUnordIncluded = (bits & (kInclOrdered | kInclSymStepmat | kInclCSTree | kInclAsymStepmat |
                                      kInclIrrev | kInclDollo)) != 0;
}

bool summaryHas(uint32_t bits) {
    // Reads the stored summary without refreshing it. With no active data set, the queries built
    // on this answer false.
    const DataInfo* data = activeDataInfo();
    return data != nullptr && (data->inclSummary & bits) != 0;
}

// A cell that stands for every state: the missing code or a state set of all
// the symbols.
bool isFullyMissingCode(const DataInfo* data, int x) {
    if (x == int(data->nsym)) return true;
    // Codes outside the state-code range are turned away before getCodeMask looks them up.
    if (x >= kCellError || uint32_t(x) >= numStateCodes(data)) return false;
    // With nsym 4 the full mask is 16 - 1 = 15. Shifting a 64-bit value by 64 is undefined, so 64
    // symbols or more get all ones directly.
    const uint64_t all = data->nsym >= 64 ? ~uint64_t{0} : (uint64_t{1} << data->nsym) - 1;
    return getCodeMask(data, x) == all;
}

// Drops a cached computed set of the registry so that it is rebuilt on use.
void forgetComputedSet(NexObj* obj) {
    if (obj == nullptr) return;
    // The object itself stays in the registry, so its pointer must be cleared once the set is
    // destroyed, or it would refer to freed memory.
    destroySet(getNexObjSet(obj, false));
    setNexObjSet(obj, nullptr);
}

RBSet* makeActiveCharSetFromFlags(uint32_t bits) {
    const DataInfo* data = activeDataInfo();
    if (data == nullptr) return nullptr;
    RBSet* set = createSet(data->nchar);
    if (set == nullptr) return nullptr;
    initializeCharSetFromFlags(set, data, bits);
    // Adding items can run out of memory midway; a partial set is dropped and not returned. On
    // success the caller owns the set.
    if (memoryErrorHasOccurred()) return destroySet(set);
    return set;
}

void printExclusionReport(uint32_t excluded, uint32_t reincluded, uint32_t total, const DataInfo* data,
                          bool excludedLine, bool reincludedLine) {
    myprintf("\nCharacter-exclusion status changed:\n");
    indentOutput(2);
    if (excludedLine) myprintf("%u %s excluded\n", excluded, character_(excluded));
    if (reincludedLine) myprintf("%u %s re-included\n", reincluded, character_(reincluded));
    const uint32_t eliminated = data->nEliminated > 0 ? uint32_t(data->nEliminated) : 0;
    // total counts excluded and eliminated characters together, so the hidden ones are subtracted
    // here. With 100 characters, total 12 and 2 eliminated, the report shows 10 excluded, 2 hidden
    // and 88 included.
    myprintf("Total number of characters now excluded = %u\n", total - eliminated);
    if (eliminated != 0)
        myprintf("Number of characters hidden by Eliminate (or Zap) command = %u\n", eliminated);
    myprintf("Number of included characters = %u\n", data->nchar - total);
    // Undoes the indent above; a return added in between would leave later output indented.
    indentOutput(-2);
}

} // namespace

// ---------------------------------------------------------------------------
// Status word and summary

void setOrClearStatusFlag(DataInfo* data, uint32_t c, uint32_t bits, bool set) {
    if (set)
        data->charFlags[c] |= bits;
    else
        data->charFlags[c] &= ~bits;
}

// With two states there is a single step between them, so order has no meaning and an unordered
// character can be handled as ordered. An asymmetric step matrix keeps its type, because the
// direction of change still matters. Without nObsStates the count reads as 0 and the packing
// applies.
uint32_t packedCharType(const DataInfo* data, uint32_t c) {
    const uint32_t type = data->charFlags[c] & kCharBasicTypeMask;
    const uint32_t nObs = data->nObsStates != nullptr ? data->nObsStates[c] : 0;
    if (nObs <= 2 && (type == kCharUnordered || (type == kCharStepMatrix && isSymmetricStepmatrix(data, c))))
        return kCharOrdered;
    return type;
}

int updateCharStatusFlags(DataInfo* data) {
    // Cleared first and set again only at the end, so an early return leaves the status marked
    // stale.
    data->charStatusValid = 0;
    if (checkInitDataInfo(data) != 0) return 1;
    uint32_t bits = kInclAll | kInclAll01;
    uint32_t maxStates = 0;
    for (uint32_t c = 0; c < data->nchar && data->charFlags != nullptr; c++) {
        uint32_t& flags = data->charFlags[c];
        // An excluded character does not raise maxStates, and its nucleotide and amino-acid bits
        // stay as they were.
        if (flags & kCharExcluded) {
            bits &= ~kInclAll;
            continue;
        }
        const uint32_t nObs = data->nObsStates != nullptr ? data->nObsStates[c] : 0;
        if (nObs > maxStates) maxStates = nObs;
        if (flags & kCharMissingOrAmbig) bits |= kInclMissing;
        const char* observed = observedSymbols(data, c);
        if (nObs >= 3 || !anySymbolIn(observed, kBinarySymbols)) bits &= ~kInclAll01;
        // An all-missing character with gaps fits nucleotide and amino-acid data alike.
        const bool gappedUnknown = observed[0] == '?' && isItemInSet(data->gappedChars, c);
        const bool nucleotide = gappedUnknown || allSymbolsIn(observed, kNucleotideSymbols, data->gapSym);
        const bool aminoAcid = gappedUnknown || allSymbolsIn(observed, kAminoAcidSymbols, data->gapSym);
        setOrClearStatusFlag(data, c, kCharNucleotide, nucleotide);
        setOrClearStatusFlag(data, c, kCharAminoAcid, aminoAcid);
        bits |= nucleotide ? kInclNucleotide : kInclNonNucleotide;
        bits |= aminoAcid ? kInclAminoAcid : kInclNonAminoAcid;
        // A constant character contributes its content bits but no type bit, so a matrix of
        // constant characters alone answers false to wagCharsIncluded and unordCharsIncluded.
        if (flags & kCharConstant) {
            bits |= kInclConstant;
            continue;
        }
        // The packed type decides: an unordered character with two observed states sets
        // kInclOrdered, not kInclUnordered.
        switch (packedCharType(data, c)) {
        case kCharOrdered:
            bits |= kInclOrdered;
            // Packing hides the declared type, so the status word is asked again. A symmetric step
            // matrix with two states sets both kInclOrdered and kInclSymStepmat.
            if (flags & kCharStepMatrix) bits |= kInclSymStepmat;
            if (flags & kCharStateTree) bits |= kInclCSTree;
            break;
        case kCharUnordered:
            bits |= kInclUnordered;
            break;
        case kCharIrreversible:
            bits |= kInclIrrev;
            break;
        case kCharDollo:
            bits |= kInclDollo;
            break;
        case kCharStepMatrix:
            bits |= isSymmetricStepmatrix(data, c) ? kInclSymStepmat : kInclAsymStepmat;
            break;
        default:
            break;
        }
    }
    data->inclSummary = combineSummaryBits(bits);
    data->maxStatesIncluded = maxStates;
    storeSummaryBytes(data);
    data->charStatusValid = 1;
    return 0;
}

int checkCharStatusUpdate(DataInfo* data) {
    // Having nothing to update counts as success.
    if (data == nullptr || data->nchar == 0 || data->charStatusValid) return 0;
    return updateCharStatusFlags(data);
}

int initCharInclusionFlags(DataInfo* data) {
    if (checkInitDataInfo(data) != 0) return 1;
    // With no characters none is excluded, so kInclAll holds; the other bits stay as they were.
    if (!hasChars(data)) {
        data->inclSummary |= kInclAll;
        return 0;
    }
    // The bits that can be rebuilt from the stored status words alone. Type bits and kInclAll01
    // keep their values from the last updateCharStatusFlags, and charStatusValid is not touched.
    constexpr uint32_t kPartial = kInclAll | kInclConstant | kInclMissing | kInclNucleotide |
                                  kInclNonNucleotide | kInclAminoAcid | kInclNonAminoAcid;
    data->inclSummary = (data->inclSummary & ~kPartial) | inclusionSummaryBits(data);
    storeSummaryBytes(data);
    return 0;
}

bool allCharsIncluded() {
    return summaryHas(kInclAll);
}
bool revCharsIncluded() {
    return summaryHas(kInclRev);
}
bool freeRevCharsIncluded() {
    return summaryHas(kInclFreeRev);
}
bool nonFreeRevCharsIncluded() {
    // Dollo is listed separately because combineSummaryBits gives it kInclRev but neither
    // kInclFreeRev nor kInclNonRev.
    return summaryHas(kInclDollo | kInclNonRev);
}
bool nonRevCharsIncluded() {
    return summaryHas(kInclNonRev);
}
bool unordCharsIncluded() {
    return summaryHas(kInclUnordered);
}
bool wagCharsIncluded() {
    return summaryHas(kInclOrdered);
}
bool dolloCharsIncluded() {
    return summaryHas(kInclDollo);
}
bool irrevCharsIncluded() {
    return summaryHas(kInclIrrev);
}
bool stepmatCharsIncluded() {
    return summaryHas(kInclSymStepmat | kInclAsymStepmat);
}
bool asymStepmatCharsIncluded() {
    return summaryHas(kInclAsymStepmat);
}
bool nonWagUnoCharsIncluded() {
    return summaryHas(kInclNonWagUno);
}
bool missingDataIncluded() {
    // Answers from a field of its own, not from the kInclMissing bit of the summary.
    const DataInfo* data = activeDataInfo();
    return data != nullptr && data->missingIncluded != 0;
}
bool msTaxaIncluded() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr && data->hasMsTaxa != 0;
}
bool polyMsTaxaIncluded() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr && data->hasPolyMsTaxa != 0;
}

int requireCharData(const DataInfo* data) {
    if (!hasChars(data))
        return errorMsg(0, "No character-data are currently available.\tThe requested operation requires "
                           "character data, but no data matrix has been stored.");
    // One included character is enough; error 435 is raised only when the scan finds none.
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!isExcluded(data, c)) return 0;
    return errorMsg(435, kMsg435);
}

const char* charsIsAre(int64_t count) {
    return count == 1 ? "character is" : "characters are";
}

// ---------------------------------------------------------------------------
// Derived sets

void updateExcludedCharSet(DataInfo* data) {
    // The set carries both bits, so its size counts hidden characters too; the exclusion report
    // subtracts them again.
    initializeCharSetFromFlags(data->excludedChars, data, kCharExcluded | kCharEliminated);
}

namespace {

// The kinds of the n cells of a pattern's row ORed together, with kind[x]
// the kind of code x: 0 for the nsym states.  States, gaps and the missing
// code are told apart sixteen cells at a time; a row with any other code (a
// set of states) is read cell by cell.
uint8_t kindsOfRow(const uint8_t* row, uint32_t n, const uint8_t kind[256], uint32_t nsym) {
    uint32_t t = 0;
    uint8_t k0 = 0, k1 = 0, k2 = 0, k3 = 0;
#if defined(__SSE2__)
    // With nsym 0, nsym - 1 would wrap, and the missing code nsym has to differ from the gap code
    // for the comparisons to tell them apart. Outside these bounds the loops below read the whole
    // row.
    if (nsym >= 1 && nsym < uint32_t(kCellGap)) {
        const __m128i lastState = _mm_set1_epi8(char(nsym - 1));
        const __m128i missing = _mm_set1_epi8(char(nsym));
        const __m128i gap = _mm_set1_epi8(char(kCellGap));
        // known starts with all bits set and is only ANDed, so one unrecognised code clears its
        // lane for good.
        __m128i gaps = _mm_setzero_si128(), missings = gaps, known = _mm_set1_epi8(-1);
        for (; t + 16 <= n; t += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + t));
            // SSE2 lacks an unsigned byte comparison for less or equal, so v <= lastState is
            // tested as min(v, lastState) == v. With nsym 4, lastState is 3: code 2 gives 2, a
            // match, and code 9 gives 3, no match.
            const __m128i isState = _mm_cmpeq_epi8(_mm_min_epu8(v, lastState), v);
            const __m128i isGap = _mm_cmpeq_epi8(v, gap);
            const __m128i isMissing = _mm_cmpeq_epi8(v, missing);
            gaps = _mm_or_si128(gaps, isGap);
            missings = _mm_or_si128(missings, isMissing);
            known = _mm_and_si128(known, _mm_or_si128(isState, _mm_or_si128(isGap, isMissing)));
        }
        // Nothing has gone into k0 yet, so starting again at cell 0 counts nothing twice. For a
        // row shorter than 16 cells the block loop never ran; t is still 0 and the loops below do
        // all the work.
        if (_mm_movemask_epi8(known) != 0xFFFF) {
            t = 0; // a set of states: read the row again, cell by cell
        } else {
            // States have kind 0 and add nothing, so only gaps and missing cells need an OR here.
            if (_mm_movemask_epi8(gaps) != 0) k0 |= kind[kCellGap];
            if (_mm_movemask_epi8(missings) != 0) k0 |= kind[nsym];
        }
    }
#endif
    // Four chains of ORs, so that the loads overlap.
    for (; t + 4 <= n; t += 4) {
        k0 |= kind[row[t]];
        k1 |= kind[row[t + 1]];
        k2 |= kind[row[t + 2]];
        k3 |= kind[row[t + 3]];
    }
    // Takes the up to three cells left over by the loop above.
    for (; t < n; t++)
        k0 |= kind[row[t]];
    return uint8_t(k0 | k1 | k2 | k3);
}

} // namespace

void updateStdCharsets(DataInfo* data) {
    if (data == nullptr || !isDataMatrixAllocated(data) || data->charFlags == nullptr) return;
    NexusObjects* objects = getNexObjs();
    if (objects != nullptr) {
        forgetComputedSet(&objects->constant);
        forgetComputedSet(&objects->binary);
    }
    clearSet(data->gappedChars);
    clearSet(data->missAmbigChars);
    // What each cell code says: a gap, missing or ambiguous, a multistate
    // cell.  The cells are visited in the order they are stored (rows of
    // full storage, distinct patterns of compact storage), not by column.
    constexpr uint8_t kGap = 1, kMissAmbig = 2, kMultistate = 4;
    // The table makes each cell one lookup and one OR. With nsym 4, codes 0 to 3 give 0, the gap
    // code 1 and the missing code 2; a set of two states gives 2 | 4 = 6, and a set of all four
    // states gives 2, like missing.
    uint8_t kind[256];
    for (int x = 0; x < 256; x++)
        kind[x] = x == kCellGap                 ? kGap
                  : x < int(data->nsym)         ? 0
                  : isFullyMissingCode(data, x) ? kMissAmbig
                                                : uint8_t(kMissAmbig | kMultistate);
    std::vector<uint8_t> seen(data->nchar, 0);
    const RawPatData* store = data->compact ? data->patData : nullptr;
    auto stored = [data](uint32_t t) {
        // Rows are indexed by stored taxon, so an active index is mapped first; without a map the
        // two numberings agree.
        return data->activeToStored != nullptr ? data->activeToStored[t] : t;
    };
    if (store != nullptr) {
        // Characters with the same pattern share their cells, so the kinds are worked out once per
        // pattern and handed out afterwards.
        std::vector<uint8_t> ofPattern(size_t(store->nPatterns), 0);
        // With every taxon active a pattern's whole row is read.  The rows
        // lie in the order they were made, not in pattern order: the row
        // two patterns ahead is asked for while this one is read.
        const auto rowLen = uint32_t(store->rowLen);
        // When the counts agree, every cell of the row is wanted, and since an OR does not depend
        // on order the row can be read straight through without the map.
        const bool allTaxa = data->nActive == rowLen;
        constexpr int32_t kAhead = 2;
        for (int32_t p = 0; p < store->nPatterns; p++) {
            if (allTaxa && p + kAhead < store->nPatterns) {
                const uint8_t* ahead = store->patRows[p + kAhead];
                for (uint32_t at = 0; at < rowLen; at += 64)
                    __builtin_prefetch(ahead + at);
            }
            const uint8_t* row = store->patRows[p];
            uint8_t k = 0;
            if (allTaxa) {
                k = kindsOfRow(row, rowLen, kind, data->nsym);
            } else {
                for (uint32_t t = 0; t < data->nActive; t++)
                    k |= kind[row[stored(t)]];
            }
            ofPattern[size_t(p)] = k;
        }
        // A character with a negative pattern index has no row and keeps kind 0.
        for (uint32_t c = 0; c < data->nchar; c++)
            if (store->charToPattern[c] >= 0) seen[c] = ofPattern[size_t(store->charToPattern[c])];
    } else {
        for (uint32_t t = 0; t < data->nActive; t++) {
            const uint8_t* row = data->rows[stored(t)];
            for (uint32_t c = 0; c < data->nchar; c++)
                seen[c] |= kind[row[c]];
        }
    }
    for (uint32_t c = 0; c < data->nchar; c++) {
        // Eliminated characters join neither set and keep their old multistate bit.
        if (isEliminated(data, c)) continue;
        // Cleared before the test, so a bit from an earlier call does not survive once no active
        // taxon has such a cell.
        data->charFlags[c] &= ~kCharHasMultistateTaxon;
        if (seen[c] & kGap) addItemToSet(data->gappedChars, c);
        if (seen[c] & kMissAmbig) addItemToSet(data->missAmbigChars, c);
        if (seen[c] & kMultistate) data->charFlags[c] |= kCharHasMultistateTaxon;
    }
    // Gapped characters also join missAmbigChars, unless a gap mode applies that treats gaps as
    // something other than missing.
    if (!(currentTraits().gapModeApplies && parsGapMode() != kGapModeMissing))
        setUnion(data->missAmbigChars, data->gappedChars, data->missAmbigChars);
}

RBSet* makeConstantCharSet() {
    return makeActiveCharSetFromFlags(kCharConstant);
}

RBSet* makeBinaryCharSet() {
    return makeActiveCharSetFromFlags(kCharBinary);
}

void initializeCharSetFromFlags(RBSet* set, const DataInfo* data, uint32_t bits) {
    // The set is emptied even when there are no flags to read.
    clearSet(set);
    if (set == nullptr || data->charFlags == nullptr) return;
    // bits is a mask of alternatives: sharing one of them is enough.
    for (uint32_t c = 0; c < data->nchar; c++)
        if (data->charFlags[c] & bits) addItemToSet(set, c);
}

RBSet* createExcludedCharsetCopy(const DataInfo* data) {
    RBSet* copy = createSet(data->nchar);
    if (copy == nullptr) return nullptr;
    // A failure of either step drops the copy, so the caller gets a complete set, which it then
    // owns, or null.
    if (copySet(data->excludedChars, copy) != 0 ||
        (data->eliminatedChars != nullptr && setUnion(copy, data->eliminatedChars, copy) != 0))
        return destroySet(copy);
    return copy;
}

RBSet* saveExclusionStatus(const DataInfo* data) {
    RBSet* saved = createSet(data->nchar);
    if (saved == nullptr) return nullptr;
    // Saves the excluded bit alone, unlike createExcludedCharsetCopy, so that a later restore does
    // not turn eliminated characters into excluded ones.
    initializeCharSetFromFlags(saved, data, kCharExcluded);
    if (memoryErrorHasOccurred()) return destroySet(saved);
    return saved;
}

void restoreExclusionStatus(const RBSet* saved, DataInfo* data) {
    if (saved == nullptr) return;
    // Writes the bit both ways: members of saved become excluded and all others included.
    // excludedChars is not rebuilt here.
    for (uint32_t c = 0; c < data->nchar; c++)
        setOrClearStatusFlag(data, c, kCharExcluded, isItemInSet(saved, c));
    data->charStatusValid = 0;
}

// ---------------------------------------------------------------------------
// Exclusion

int doExcludeIncludeCmd(bool exclude) {
    DataInfo* data = activeDataInfo();
    if (!hasChars(data)) return requireCharData(data);
    // Taken before any flag changes, because finishCharMove compares against it to count what
    // moved. Each later return has to destroy it.
    RBSet* previous = createExcludedCharsetCopy(data);
    if (previous == nullptr) return 1;
    if (checkInitDataInfo(data) != 0) {
        destroySet(previous);
        return 1;
    }
    // A work set borrowed from the data set: it is cleared on the way out, not destroyed.
    RBSet* listed = data->charWork3;
    // Reset before parsing, so the value used below comes from this command.
    gOnly = false;
    // The list is read first and the options after it. Both come before the first flag change, so
    // a failure leaves the exclusion status as it was.
    if (readCharList(data, nullptr, listed, nullptr, false, nullptr) != 0 ||
        getCmdParams(kListExcludeInclude, nullptr, nullptr) <= 0) {
        clearSet(listed);
        destroySet(previous);
        return 1;
    }
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (isEliminated(data, c)) continue;
        // If Exclude lists characters 1-3 of 10, those become excluded and the others stay as they
        // are; with gOnly, 4-10 also become included. Include does the reverse.
        if (isItemInSet(listed, c))
            setOrClearStatusFlag(data, c, kCharExcluded, exclude);
        else if (gOnly)
            setOrClearStatusFlag(data, c, kCharExcluded, !exclude);
    }
    // finishCharMove counts from excludedChars, so the set must be rebuilt from the flags before
    // that call.
    updateExcludedCharSet(data);
    finishCharMove(previous, data, exclude, !exclude, gOnly);
    clearSet(listed);
    destroySet(previous);
    return 0;
}

int excludeCharacters(const RBSet* set, const RBSet* previous, DataInfo* data, bool report) {
    // Only adds exclusions: characters outside set keep their status.
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!isEliminated(data, c) && isItemInSet(set, c)) data->charFlags[c] |= kCharExcluded;
    updateExcludedCharSet(data);
    // Without a report finishCharMove does not run, so marking dependent results stale is left to
    // the caller.
    if (!report) return 0;
    return finishCharMove(previous, data, false, false, false);
}

int finishCharMove(const RBSet* previous, DataInfo* data, bool forceExcludedLine, bool forceReincludedLine,
                   bool suppressReincludedLine) {
    uint32_t excluded = 0, reincluded = 0, total = 0;
    countMovedItems(data->excludedChars, previous, &excluded, &reincluded, &total);
    printExclusionReport(excluded, reincluded, total, data, excluded > 0 || forceExcludedLine,
                         reincluded > 0 || (forceReincludedLine && !suppressReincludedLine));
    // A command that moved nothing leaves the current exclusion set and the parsimony preparation
    // alone.
    if (excluded == 0 && reincluded == 0) return 0;
    return afterCharInclusionChange(data);
}

int afterCharInclusionChange(DataInfo* data) {
    setNeedParsPrep(kParsPrepFullRepack);
    forceCharInitialization(data);
    // The inclusion status has moved away from whatever named set was applied, so no exclusion set
    // is current any more.
    if (NexusObjects* objects = getNexObjs()) objects->curExset = nullptr;
    return initCharInclusionFlags(data);
}

void excludeCharactersInRange(DataInfo* data, int32_t first, int32_t last) {
    if (!hasChars(data) || first < 0) return;
    // A negative last, or one past the end, stands for the last character: with nchar 100, both -1
    // and 250 become 99.
    if (last < 0 || uint32_t(last) >= data->nchar) last = int32_t(data->nchar) - 1;
    for (int32_t c = first; c <= last; c++)
        data->charFlags[c] |= kCharExcluded;
}

// ---------------------------------------------------------------------------
// Partition subsets

uint32_t includeCharsInPtnSubset(const SetPtn* partition, DataInfo* data, const RBSet* skip,
                                 uint32_t subset) {
    const PtnList* list = getListForSetPtn(partition);
    uint32_t count = 0;
    for (int32_t c = firstItemInPtnList(list, subset); c >= 0; c = nextItemInPtnList(list, uint32_t(c))) {
        // The bound is tested first, because the following tests and the write below index by c.
        if (uint32_t(c) >= data->nchar || isEliminated(data, uint32_t(c)) || isItemInSet(skip, uint32_t(c)))
            continue;
        // Only the flag changes; excludedChars and the summary are not rebuilt here.
        data->charFlags[c] &= ~kCharExcluded;
        count++;
    }
    return count;
}

// Excludes everything and then includes a selection. With subset >= 0 that is the subset's
// characters, where set lists ones to skip. With a negative subset it is every character outside
// set that is not eliminated; a null set then includes nothing and the count is 0.
uint32_t includeCharSubsetOnly(const SetPtn* partition, DataInfo* data, int32_t subset, const RBSet* set) {
    excludeCharactersInRange(data, 0, -1);
    if (subset >= 0) return includeCharsInPtnSubset(partition, data, set, uint32_t(subset));
    uint32_t count = 0;
    if (set != nullptr) {
        for (uint32_t c = 0; c < data->nchar; c++) {
            if (isEliminated(data, c) || isItemInSet(set, c)) continue;
            data->charFlags[c] &= ~kCharExcluded;
            count++;
        }
    }
    data->charStatusValid = 0;
    return count;
}

uint32_t countIncludedCharsInPtnSubset(const SetPtn* partition, const DataInfo* data, uint32_t subset) {
    const PtnList* list = getListForSetPtn(partition);
    uint32_t count = 0;
    // Items at or beyond nchar are ignored, since charFlags has no entry for them.
    for (int32_t c = firstItemInPtnList(list, subset); c >= 0; c = nextItemInPtnList(list, uint32_t(c)))
        if (uint32_t(c) < data->nchar && !isExcluded(data, uint32_t(c))) count++;
    return count;
}

uint32_t countIncludedCharsInPtn(const SetPtn* partition, const DataInfo* data, uint32_t* nonEmpty) {
    uint32_t total = 0, subsets = 0;
    // If three subsets hold 3, 0 and 5 included characters, the total is 8 and nonEmpty is 2.
    for (uint32_t k = 0; k < numPtnSubsets(partition); k++) {
        const uint32_t n = countIncludedCharsInPtnSubset(partition, data, k);
        total += n;
        if (n != 0) subsets++;
    }
    if (nonEmpty != nullptr) *nonEmpty = subsets;
    return total;
}

uint32_t countMissingStatesPtnSubset(const DataInfo* data, int taxon, const SetPtn* partition,
                                     uint32_t subset) {
    const PtnList* list = getListForSetPtn(partition);
    uint32_t count = 0;
    for (int32_t c = firstItemInPtnList(list, subset); c >= 0; c = nextItemInPtnList(list, uint32_t(c))) {
        if (uint32_t(c) >= data->nchar || isExcluded(data, uint32_t(c))) continue;
        const int x = getXijRaw(data, taxon, c);
        // The missing code counts in any case, a gap only under the gap mode that treats it as
        // missing. Cells with a set of states are not counted.
        if (x == int(data->nsym) || (x == kCellGap && parsGapMode() == kGapModeMissing)) count++;
    }
    return count;
}

uint32_t firstAllNucChar(const DataInfo* data) {
    // nextAllNucChar starts at after + 1, and uint32_t(-1) + 1 wraps to 0, so the search begins
    // with the first character.
    return hasChars(data) ? nextAllNucChar(uint32_t(-1), data) : 0;
}

uint32_t nextAllNucChar(uint32_t after, const DataInfo* data) {
    // Masking both bits and comparing with one tests two things at once: the nucleotide bit is set
    // and the excluded bit is clear.
    for (uint32_t c = after + 1; c < data->nchar; c++)
        if ((data->charFlags[c] & (kCharNucleotide | kCharExcluded)) == kCharNucleotide) return c;
    // nchar serves as the end mark, so a caller can loop while the result is below it.
    return data->nchar;
}

int updateCharStatus(DataInfo* data) {
    return checkCharStatusUpdate(data);
}
