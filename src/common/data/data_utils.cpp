/*
 * Derives per-character facts from the data matrix and serves them, with helpers for weights,
 * symbols, taxa, labels and number formatting, to the rest of the program. The central path runs
 * from a change, which clears flagsValid, to the next checkInitDataInfo, which rescans the matrix
 * and rebuilds the flags, observed states and observed symbols. State sets are 64-bit masks with
 * one bit per state, and a mask with all bits set stands for "tells nothing". The weight summary,
 * the taxon-label function and the tree-file name are shared by the whole process, so one call's
 * change is seen by later ones.
 */
#include "src/common/data/data_utils.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "src/common/data/char_status.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/taxon_status.h"
#include "src/common/data/data_info.h"
#include "src/common/data/raw_patterns.h"
#include "zek/base/hash_table.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/io/file_names.h"
#include "zek/io/messages.h"
#include "zek/io/status_line.h"

// Describes the data set last passed to computeWtSummary, so it goes stale when weights or
// exclusions change.
CharWtsSummary charWts{};

namespace {
char gTreefileNameBuffer[kPathnameBufferSize];
}
char* gTreefileName = gTreefileNameBuffer;

namespace {

// Doubles as the mark for a missing cell and as the neutral start value when masks are
// intersected.
constexpr uint64_t kAllStates = ~uint64_t{0};

TaxLabelFxn gTaxLabelFxn = nullptr;

// Shifting a 64-bit value by 64 is undefined in C++, hence the separate case. For n = 4 the result
// is 0xF.
uint64_t lowBits(uint32_t n) {
    return n >= 64 ? kAllStates : (uint64_t{1} << n) - 1;
}

int popcount(uint64_t x) {
    return __builtin_popcountll(x);
}

// Without character flags no character counts as included.
bool isIncluded(const DataInfo* data, uint32_t c) {
    return data->charFlags != nullptr && !(data->charFlags[c] & kCharExcluded);
}

bool isAllDigits(const char* s) {
    if (*s == 0) return false;
    for (; *s != 0; s++)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

// The entries of obsSymbols point into obsSymbolsBlock, so the two are released together. Pointers
// handed out by symbolsLoc may lead into this block and must not be kept across a rebuild.
void releaseObservedSymbols(DataInfo* data) {
    data->obsSymbolsBlock = static_cast<char*>(deallocBlock(data->obsSymbolsBlock));
    data->obsSymbols = static_cast<char**>(deallocArray(data->obsSymbols));
}

// The state set of a cell for deriving flags, or kAllStates for a cell that
// tells nothing (missing; under gapMode "missing" also a gap and a set of all
// states).
uint64_t informativeMask(const DataInfo* data, int t, int c, uint64_t allMask) {
    int x = getXijGeneral(data, t, c);
    if (x == int(data->nsym)) return kAllStates;
    if (parsGapMode() == kGapModeMissing) {
        if (x == kCellGap) return kAllStates;
        // With 4 symbols allMask is 0xF, which differs from kAllStates, so a cell holding all four
        // states has to be recognised here. The range tests come first because getCodeMask is
        // meant for codes within the table.
        if (x < kCellError && uint32_t(x) < numStateCodes(data) && getCodeMask(data, x) == allMask)
            return kAllStates;
    }
    return getXijAsBits(data, t, c, nullptr);
}

// Finds a name ignoring case and returns its zero-based index, or -1. With a hash table the name
// is folded to upper case before hashing and the bucket's chain is walked; without one the labels
// are scanned in order and the first match wins. The count matters for the scan alone.
int lookUpTaxonName(const char* token, const HashTable* table, const StringList* labels, int count) {
    if (table != nullptr) {
        char folded[256];
        size_t i = 0;
        for (; token[i] != 0 && i + 1 < sizeof folded; i++)
            folded[i] = char(std::toupper(static_cast<unsigned char>(token[i])));
        folded[i] = 0;
        uint32_t bucket = getCStringHashValue(folded, table);
        // Chain entries are label indices plus one, which leaves 0 free to end the chain.
        for (uint32_t e = getHashChainEntryHead(table, bucket); e != 0;
             e = getHashChainEntrySuccessor(table, e)) {
            const char* name = getStringFromList(labels, e - 1);
            if (name != nullptr && strcasecmp(name, token) == 0) return int(e - 1);
        }
        return -1;
    }
    for (int t = 0; t < count; t++) {
        const char* name = getStringFromList(labels, uint32_t(t));
        if (name != nullptr && strcasecmp(name, token) == 0) return t;
    }
    return -1;
}

} // namespace

// ---------------------------------------------------------------------------
// Derived flags

int initDataInfo(DataInfo* data) {
    pushStatusText(false, "Initializing data flags...");
    data->flagsValid = 0;
    releaseObservedSymbols(data);
    // Stale taxon status is renewed before the loops below, which run over nActive.
    if (data->taxaStale) initTaxStatus(data);
    data->missingIncluded = data->hasMsTaxa = data->hasPolyMsTaxa = data->hasMultiMsTaxa = 0;
    const uint64_t allMask = lowBits(data->nsym);
    for (uint32_t c = 0; c < data->nchar && data->charFlags != nullptr; c++) {
        uint32_t& flags = data->charFlags[c];
        if (flags & kCharEliminated) continue;
        // The code below only sets bits, so results of an earlier scan have to be cleared first.
        flags &= ~kCharDerivedFlags;
        const bool included = !(flags & kCharExcluded);
        uint64_t seenTwice = 0, inter = kAllStates, uni = 0;
        bool multistate = false, polymorphic = false;
        // Row -1 is read along with the active taxa. Its states enter the masks, but the tests for
        // t >= 0 keep it from marking a character as missing or ambiguous.
        for (int t = -1; t < int(data->nActive); t++) {
            uint64_t mask = informativeMask(data, t, int(c), allMask);
            if (mask == kAllStates) {
                if (t >= 0 && included) {
                    flags |= kCharMissingOrAmbig;
                    data->missingIncluded = 1;
                }
                continue;
            }
            if (popcount(mask) != 1 && t >= 0) {
                flags |= kCharMissingOrAmbig;
                multistate = true;
                if (isPolymorphicMST(data, t, int(c))) polymorphic = true;
            }
            // This must precede the update of uni: a state counts as seen twice when an earlier
            // row already had it. Masks 1, 1, 2 give seenTwice 1 and uni 3.
            seenTwice |= uni & mask;
            inter &= mask;
            uni |= mask;
        }
        const int nObs = popcount(uni);
        if (data->nObsStates != nullptr) data->nObsStates[c] = uint8_t(nObs);
        if (data->obsStates != nullptr) data->obsStates[c] = uni;
        if (included && multistate) {
            data->hasMsTaxa = 1;
            if (polymorphic) data->hasPolyMsTaxa = 1;
            if (nObs > 2) data->hasMultiMsTaxa = 1;
        }
        // A state common to all informative rows makes the character constant, unless a
        // polymorphic cell shows variation within a taxon. Otherwise at least two states must each
        // occur in two rows: masks 1, 1, 2 are uninformative, while 1, 1, 2, 2 give seenTwice 3
        // and stay informative. With no informative row, inter keeps its start value and the
        // character counts as constant.
        if (inter != 0 && !polymorphic)
            flags |= kCharConstant | kCharUninformative;
        else if (popcount(seenTwice) <= 1)
            flags |= kCharUninformative;
        if (nObs == 2) flags |= kCharBinary;
    }
    data->maxCharLabelLen = 0;
    data->charStatusValid = 0;
    data->flagsValid = 1;
    // Runs last, since it sizes and fills its strings from the nObsStates and obsStates just
    // computed.
    int result = setObservedSymbols(data);
    popStatusText();
    return result;
}

int checkInitDataInfo(DataInfo* data) {
    return data->flagsValid ? 0 : initDataInfo(data);
}

// Builds one string per character with the symbols of its observed states, all packed into a
// single block. It reads the results of the scan in initDataInfo, so those have to be in place.
int setObservedSymbols(DataInfo* data) {
    std::memcpy(data->workSymbols, data->symbols, sizeof data->workSymbols);
    // When gaps are a state of their own, the gap symbol goes right after the ordinary symbols, so
    // that the next higher bit of a state mask maps to it.
    if (currentTraits().gapModeApplies && parsGapMode() == kGapModeNewState && data->gapSym != 0) {
        size_t n = std::strlen(data->workSymbols);
        if (n + 1 < sizeof data->workSymbols) {
            data->workSymbols[n] = char(data->gapSym);
            data->workSymbols[n + 1] = 0;
        }
    }
    releaseObservedSymbols(data);
    if (data->nchar == 0 || data->charFlags == nullptr || data->nObsStates == nullptr) return 0;
    uint32_t size = 0;
    // Each string takes one byte per observed state, at least one for the '?' placeholder, plus
    // the terminator. Counts of 3 and 0 need 4 + 2 = 6 bytes. The fill loop below must keep to the
    // same rule.
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharEliminated))
            size += (data->nObsStates[c] > 0 ? data->nObsStates[c] : 1u) + 1;
    data->obsSymbols = allocArrayOf<char*>(data->nchar);
    data->obsSymbolsBlock = static_cast<char*>(allocBlock(size));
    // A null block is acceptable when size is 0, which happens if all characters are eliminated.
    if (data->obsSymbols == nullptr || (size != 0 && data->obsSymbolsBlock == nullptr)) {
        releaseObservedSymbols(data);
        return 1;
    }
    const size_t nWork = std::strlen(data->workSymbols);
    char* p = data->obsSymbolsBlock;
    for (uint32_t c = 0; c < data->nchar; c++) {
        if (data->charFlags[c] & kCharEliminated) continue;
        data->obsSymbols[c] = p;
        char* start = p;
        // Clearing the lowest set bit on each round yields the states in ascending order: mask
        // 0b1010 with "ACGT" becomes "CT". The count test keeps the string within the bytes
        // reserved for it.
        for (uint64_t m = data->obsStates[c]; m != 0; m &= m - 1) {
            size_t i = size_t(__builtin_ctzll(m));
            if (i < nWork && p - start < data->nObsStates[c]) *p++ = data->workSymbols[i];
        }
        if (p == start) *p++ = '?';
        *p++ = 0;
    }
    return 0;
}

// Marks the results that depend on characters as out of date without recomputing them; the flags
// are rebuilt at the next checkInitDataInfo. The parsimony and model marks are set even when there
// is no data set. A ryCoding of -1 means "not known" and makes isRYCoding scan again.
void forceCharInitialization(DataInfo* data) {
    setNeedParsPrep(kParsPrepFullRepack);
    if (data != nullptr) {
        invalidateAltPatternData(data);
        invalidateSitePatterns(data);
        data->flagsValid = 0;
        data->ryCoding = -1;
    }
    markModelsForReinit();
}

// A change of taxa also invalidates all that a change of characters does. The taxaStale mark is
// acted on in initDataInfo.
void forceTaxaInitialization(DataInfo* data) {
    forceCharInitialization(data);
    markUserDistancesForTaxa();
    markPrimaryTreeForNodeInit();
    if (data != nullptr) data->taxaStale = 1;
}

// ---------------------------------------------------------------------------
// Weights

void computeWtSummary(const DataInfo* data) {
    // Reset before the early return, so a data set without weights leaves an empty summary instead
    // of the previous one.
    charWts = CharWtsSummary{};
    if (data == nullptr || data->weights == nullptr) return;
    for (uint32_t c = 0; c < data->nchar; c++) {
        const CharWeight& w = data->weights[c];
        const bool included = isIncluded(data, c);
        // A weight such as 1.5 differs from its floor; the number of decimals is tracked for such
        // weights alone. The totals are kept twice, for all characters and for the included ones.
        if (double(w.wt) != std::floor(double(w.wt))) {
            charWts.nonIntegerWts = 1;
            if (w.decimals > charWts.maxDecimals) charWts.maxDecimals = w.decimals;
            if (included) {
                charWts.nonIntegerIncluded = 1;
                if (w.decimals > charWts.maxDecimalsIncluded) charWts.maxDecimalsIncluded = w.decimals;
            }
        }
        if (w.wt != 1.0f) {
            charWts.nonUnitWts = 1;
            if (included) charWts.nonUnitIncluded = 1;
        }
    }
}

int setWtFlags(DataInfo* data, int x) {
    computeWtSummary(data);
    return updateParsScoreType(x);
}

// Renews everything that hangs on the weights after they or the character status changed. The
// status comes first because the summary separates included from excluded characters; if that
// fails, the old parsimony weights are left in place. With reinit false the parsimony weights stay
// released.
int resetWts(DataInfo* data, int x, bool reinit) {
    if (updateCharStatus(data) != 0) return 1;
    deallocParsWeights(data);
    computeWtSummary(data);
    updateParsScoreType(x);
    if (!reinit) return 0;
    if (currentTraits().parsimonySettingsScore || criterionTraits(x).parsimonySettingsScore ||
        isStandardDistanceOnData(data))
        return initParsWeights(data);
    return 0;
}

double calcTotalWt(const DataInfo* data) {
    double total = 0.0;
    if (data == nullptr || data->weights == nullptr) return total;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (isIncluded(data, c)) total += data->weights[c].wt;
    return total;
}

// ---------------------------------------------------------------------------
// Symbols and states

const char* symbolsLoc(const DataInfo* data, int c) {
    if (reconstructingByLikelihood() && mlModelSymbols() != nullptr) return mlModelSymbols();
    const char* observed =
        data->obsSymbols != nullptr && data->obsSymbols[c] != nullptr ? data->obsSymbols[c] : data->symbols;
    const uint32_t flags = data->charFlags != nullptr ? data->charFlags[c] : kCharUnordered;
    if (getParsPrepLevel() == 3 || (flags & (kCharExcluded | kCharConstant))) return observed;
    if (flags & kCharStateTree) return observed; // the user type's symbols come with user types
    if (flags & kCharStepMatrix) {
        const char* own = parsCharSymbols(data, c);
        if (own != nullptr) return own;
    }
    if ((flags & (kCharOrdered | kCharIrreversible | kCharDollo)) && data->obsStates != nullptr &&
        data->obsStates[c] != 0) {
        // States of these types are counted from the lowest one observed. With symbols "0123" and
        // observed mask 0b1100 the lowest bit is 2, and the returned string is "23".
        const size_t lowest = size_t(__builtin_ctzll(data->obsStates[c]));
        if (lowest < std::strlen(data->symbols)) return data->symbols + lowest;
    }
    return observed;
}

// Writes the symbols of the set bits in ascending order, e.g. lo = 0b101 with "ACGT" gives "AG".
// Bits beyond the end of symbols are dropped and an empty mask gives an empty string. The buffer
// must hold all symbols plus the terminator, and at least two bytes.
char* stateString(uint32_t lo, uint32_t hi, const char* symbols, char* out) {
    const uint64_t mask = (uint64_t(hi) << 32) | lo;
    if (mask == kAllStates) {
        std::strcpy(out, "?");
        return out;
    }
    const size_t n = std::strlen(symbols);
    char* p = out;
    for (uint64_t m = mask; m != 0; m &= m - 1) {
        size_t i = size_t(__builtin_ctzll(m));
        if (i < n) *p++ = symbols[i];
    }
    *p = 0;
    return out;
}

// Shows a cell as a gap, a single symbol, or a bracketed set: round brackets for polymorphism,
// braces for uncertainty. With withEquate a matching equate is appended, as in "{AG}=R". The
// buffer needs room for the symbols plus five bytes: two brackets, '=', the equate and the
// terminator.
char* tipStateString(uint32_t lo, uint32_t hi, const char* symbols, const DataInfo* data, int activeTaxon,
                     int c, bool withEquate, char* out) {
    const uint64_t mask = (uint64_t(hi) << 32) | lo;
    // The gap is tested on the cell itself, before the mask is looked at, and returns without
    // trying an equate.
    if (getXijGeneral(data, activeTaxon, c) == kCellGap && data->gapSym != 0) {
        out[0] = char(data->gapSym);
        out[1] = 0;
        return out;
    }
    if (mask == kAllStates) {
        std::strcpy(out, "?");
    } else if (popcount(mask) == 1) {
        stateString(lo, hi, symbols, out);
    } else {
        const bool poly = isPolymorphicMST(data, activeTaxon, c);
        out[0] = poly ? '(' : '{';
        stateString(lo, hi, symbols, out + 1);
        std::strcat(out, poly ? ")" : "}");
    }
    if (withEquate && popcount(mask) != 1) {
        int e = statesToEquate(lo, hi, symbols, isPolymorphicMST(data, activeTaxon, c) ? 1 : 0, data);
        if (e != 0) {
            size_t n = std::strlen(out);
            out[n] = '=';
            out[n + 1] = char(e);
            out[n + 2] = 0;
        }
    }
    return out;
}

int statesToEquate(uint32_t lo, uint32_t hi, const char* symbols, int polyMark, const DataInfo* data) {
    const uint64_t mask = (uint64_t(hi) << 32) | lo;
    if (popcount(mask) == 1) return 0;
    // Room for 64 states and the terminator.
    char states[65];
    stateString(lo, hi, symbols, states);
    for (const Equate* e = data->equates; e != nullptr; e = e->next) {
        if (e->nSymbols == 0 || e->symbols[0] == 0) continue;
        // The texts are compared as they stand, so an expansion matches when it lists its states
        // in the order stateString writes them. The first equate that passes all tests wins.
        const bool same = data->respectCase ? std::strcmp(states, e->expansion) == 0
                                            : strcasecmp(states, e->expansion) == 0;
        if (!same) continue;
        // A negative polyMark accepts either kind of equate; 0 or 1 has to agree with its
        // polymorphic mark when multistate taxa are treated as variable.
        if (polyMark >= 0 && parsMsTaxa() == kMsTaxaVariable && bool(e->polymorphic) != (polyMark != 0))
            continue;
        const int last = static_cast<unsigned char>(e->symbols[std::strlen(e->symbols) - 1]);
        const bool upper = std::strchr(e->symbols, std::toupper(last)) != nullptr;
        const bool lower = std::strchr(e->symbols, std::tolower(last)) != nullptr;
        // An equate known in both cases, such as "Rr", is returned in the case that symbolCase
        // selects. One known in a single case is returned as it was defined.
        if (upper && lower && std::toupper(last) != std::tolower(last))
            return data->symbolCase != 0 ? std::tolower(last) : std::toupper(last);
        return last;
    }
    return 0;
}

bool sameStateSymbol(int a, int b, bool caseSensitive) {
    return a == b || (!caseSensitive && std::toupper(a) == std::toupper(b));
}

// ---------------------------------------------------------------------------
// Taxa

TaxLabelFxn setTaxLabelFxn(TaxLabelFxn fn) {
    TaxLabelFxn previous = gTaxLabelFxn;
    gTaxLabelFxn = fn;
    return previous;
}

TaxLabelFxn getTaxLabelFxn() {
    return gTaxLabelFxn;
}

// Resolves a token to a zero-based taxon index, or -1. The token "." means the last taxon;
// anything else goes through the translation table first. Without labels both the list and the
// count come from the data set, overriding the count passed in.
int findTaxNumFromString(const char* token, const HashTable* hashTable, const StringList* labels,
                         const DataInfo* data, int count) {
    if (labels == nullptr) {
        if (data == nullptr) return -1;
        labels = data->taxLabels;
        count = int(data->ntax);
    }
    if (std::strcmp(token, ".") == 0) return count > 0 ? count - 1 : -1;
    const char* name = mapStringUsingTransTable(getGlobalTaxLabelMap(), token);
    if (isAllDigits(name)) {
        // A name made of digits takes precedence over a taxon number.
        if (data != nullptr && data->digitTaxNames) {
            int t = lookUpTaxonName(name, hashTable, labels, count);
            if (t >= 0) return t;
        }
        // Fewer than 10 digits keep the value within int, at most 999999999. Numbers start at 1,
        // so "12" with 20 taxa gives index 11.
        if (data != nullptr && data->taxaOrdered && std::strlen(name) < 10) {
            int value = std::atoi(name);
            if (value >= 1 && value <= count) return value - 1;
        }
        return -1;
    }
    return lookUpTaxonName(name, hashTable, labels, count);
}

// A negative len means no limit. The buffer needs one byte more than the text copied.
char* truncTaxLabel(const DataInfo* data, int activeTaxon, int len, char* out) {
    const char* label = getTaxLabel(data, activeTaxon);
    size_t n = std::strlen(label);
    if (len >= 0 && n > size_t(len)) n = size_t(len);
    std::memcpy(out, label, n);
    out[n] = 0;
    return out;
}

// Without an active data set the requirement counts as not met and the error is reported as well.
int checkMinTaxa(uint32_t n, const char* what, const char* suffix) {
    const DataInfo* data = activeDataInfo();
    if (data != nullptr && data->nActive >= n) return 0;
    errorMsg(
        606,
        "%s%s is not allowed when there are fewer than %u nondeleted taxa.\tIf you want to do this, you will "
        "have to include additional taxa in the analysis.",
        what != nullptr ? what : "This operation", suffix != nullptr ? suffix : "", n);
    return 1;
}

// ---------------------------------------------------------------------------
// Characters

const char* makeOutputCharLabel(const DataInfo* data, int c, int width) {
    static char buffer[320];
    const char* label = data != nullptr ? getStringFromList(data->charLabels, uint32_t(c)) : nullptr;
    if (label == nullptr) {
        std::snprintf(buffer, sizeof buffer, "%d", c + 1);
        return buffer;
    }
    int maxLen = 255;
    if (width != 0) {
        const int digits = std::snprintf(nullptr, 0, "%d", c + 1);
        // The 3 covers the blank and the two parentheses. For c = 11 and width 10 there are 2
        // digits, which leaves 5 label characters: "12 (abcde)" is exactly 10 wide.
        maxLen = width - digits - 3;
        if (maxLen < 0) maxLen = 0;
    }
    std::snprintf(buffer, sizeof buffer, "%d (%.*s)", c + 1, maxLen, label);
    return buffer;
}

uint32_t countIncludedChars(const DataInfo* data, uint32_t mask) {
    uint32_t count = 0;
    if (data == nullptr || data->charFlags == nullptr) return 0;
    for (uint32_t c = 0; c < data->nchar; c++) {
        const uint32_t f = data->charFlags[c];
        // A mask of 0 selects every included character; otherwise one shared bit is enough.
        // loadIncludedChars relies on using this same test.
        if (!(f & kCharExcluded) && (mask == 0 || (f & mask))) count++;
    }
    return count;
}

bool haveIncludedChars(const DataInfo* data) {
    if (data == nullptr || data->charFlags == nullptr) return false;
    for (uint32_t c = 0; c < data->nchar; c++)
        if (!(data->charFlags[c] & kCharExcluded)) return true;
    return false;
}

// Returns a newly allocated list of zero-based indices in ascending order, which the caller has to
// release. The count is cleared first, so it reads 0 if the allocation fails.
int32_t* loadIncludedChars(const DataInfo* data, uint32_t mask, uint32_t* countOut) {
    *countOut = 0;
    const uint32_t n = countIncludedChars(data, mask);
    auto* list = allocArrayOf<int32_t>(n);
    if (list == nullptr) return nullptr;
    uint32_t k = 0;
    for (uint32_t c = 0; c < data->nchar; c++) {
        const uint32_t f = data->charFlags[c];
        if (!(f & kCharExcluded) && (mask == 0 || (f & mask))) list[k++] = int32_t(c);
    }
    *countOut = k;
    return list;
}

// ---------------------------------------------------------------------------
// Trees

bool branchLengthsAvailable(const DataInfo* data) {
    return (data != nullptr && (data->blockFlags & (kDataHasChars | kDataHasDistances))) ||
           haveUserBranchLengths();
}

// True when the lengths stored with the trees are the sole source, as there are neither characters
// nor distances to estimate others from.
bool mustUseUserBranchLens() {
    const DataInfo* data = activeDataInfo();
    return haveUserBranchLengths() &&
           (data == nullptr || !(data->blockFlags & (kDataHasChars | kDataHasDistances)));
}

// Fills values[k] with the natural logarithm of the number of binary trees for k taxa; logarithms
// keep large n from overflowing. Indexing starts at 1, so the array needs n + 1 elements. Rooted
// trees give log 3 for k = 3 and log 15 for k = 4; unrooted ones reach the same values one taxon
// later.
void enumTrees(double* values, int n, bool rooted) {
    for (int k = 1; k <= n && k <= 3; k++)
        values[k] = 0.0;
    if (rooted) {
        for (int k = 3; k <= n; k++)
            values[k] = values[k - 1] + std::log(2.0 * k - 3.0);
    } else {
        for (int k = 4; k <= n; k++)
            values[k] = values[k - 1] + std::log(2.0 * k - 5.0);
    }
}

bool isContreeWithEdgeVals(int source) {
    // Bit number source of the constant is the answer: source 2 finds a set bit, source 4 does
    // not. The range test keeps the shift defined.
    return source >= 0 && source < 32 && ((0x28EC >> source) & 1) != 0;
}

bool treeIsBootJackContree() {
    return isTreeSourceFlagSet(0xC0);
}

// ---------------------------------------------------------------------------
// Formatting

char* fltToStr(double x, int width, int prec, char* out) {
    constexpr size_t kOut = 64;
    if (prec < 0) prec = 0;
    if (x >= 1.0) {
        const int intDigits = int(std::floor(std::log10(x)));
        // The width must cover the digits before the point, the point and the decimals. For
        // 123.456 with prec 2, intDigits is 2 and 6 columns are needed, just enough for "123.46".
        if (width >= prec + intDigits + 2) {
            std::snprintf(out, kOut, "%.*f", prec, x);
        } else {
            int p = prec;
            while (std::snprintf(out, kOut, "%.*e", p, x) > width && p > 0)
                p--;
            std::snprintf(out, kOut, "%.*e", p > 0 ? p - 1 : 0, x);
        }
    } else {
        int p = prec;
        while (std::snprintf(out, kOut, "%#.*g", p, x) > width && p > 0)
            p--;
    }
    if (std::strchr(out, 'e') == nullptr) std::snprintf(out, kOut, "%.*f", prec, x);
    return out;
}

char* convertDouble(double x, const char* format, const char* smallFormat, double threshold, char* out,
                    size_t size) {
    // Zero is not treated as small, so it keeps the normal format.
    const bool small = x != 0.0 && std::fabs(x) < threshold;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Each format must contain exactly one conversion, for a double. Being chosen at run time, it
    // cannot be checked by the compiler.
    std::snprintf(out, size, small ? smallFormat : format, x);
#pragma GCC diagnostic pop
    return out;
}

std::string nexusizedName(const char* name) {
    // Quoting at most doubles each character and adds the two quotes.
    std::string out(2 * std::strlen(name) + 3, '\0');
    out.resize(std::strlen(nexusizeString(name, out.data(), out.size())));
    return out;
}

// ---------------------------------------------------------------------------
// Tree-file name

char* makeDefaultTreefileName(char* out) {
    return makeDefaultFilename(getDataFileName(), ".tre", out);
}

void setDefaultTreefileName() {
    if (gTreefileName != nullptr) makeDefaultTreefileName(gTreefileName);
}

void initTreefileName(char* out) {
    if (gTreefileName == nullptr) return;
    const char* dataFile = getDataFileName();
    // A name equal to the data file's is replaced as well, so that trees and data do not share one
    // file.
    if (gTreefileName[0] == 0 || (dataFile != nullptr && std::strcmp(gTreefileName, dataFile) == 0))
        setDefaultTreefileName();
    if (out != nullptr) std::strcpy(out, gTreefileName);
}

// An emptied name makes the next initTreefileName derive it afresh from the data file.
void forgetDefaultFilenames() {
    if (gTreefileName != nullptr) gTreefileName[0] = '\0';
}

// ---------------------------------------------------------------------------
// Nucleotides

bool isRYCoding(DataInfo* data) {
    if (data->ryCoding == 0 || data->ryCoding == 1) return data->ryCoding == 1;
    const int pa = stateDex(data, 'A'), pc = stateDex(data, 'C'), pg = stateDex(data, 'G');
    int pt = stateDex(data, 'T');
    if (pt < 0) pt = stateDex(data, 'U');
    auto has = [](uint64_t mask, int pos) { return pos >= 0 && ((mask >> pos) & 1) != 0; };
    bool onlyPurines = false, onlyPyrimidines = false;
    bool aNotG = false, gNotA = false, cNotT = false, tNotC = false, ruledOut = false;
    for (uint32_t c = 0; !ruledOut && c < data->nchar && data->charFlags != nullptr; c++) {
        const uint32_t f = data->charFlags[c];
        if ((f & kCharExcluded) || !(f & kCharNucleotide)) continue;
        for (uint32_t t = 0; t < data->nActive; t++) {
            const int x = getXijRaw(data, int(t), int(c));
            // Missing cells, gaps and codes outside the table say nothing about the coding.
            if (x == int(data->nsym) || x == kCellGap || uint32_t(x) >= numStateCodes(data)) continue;
            const uint64_t mask = getCodeMask(data, x);
            const bool a = has(mask, pa), g = has(mask, pg), cc = has(mask, pc), tt = has(mask, pt);
            if ((a || g) && !(cc || tt)) onlyPurines = true;
            if ((cc || tt) && !(a || g)) onlyPyrimidines = true;
            aNotG |= a && !g;
            gNotA |= g && !a;
            cNotT |= cc && !tt;
            tNotC |= tt && !cc;
            // Seeing A without G and G without A means the two are told apart; likewise C and T.
            // Cells R and Y pass, and so does a matrix written with A and C alone, while A, G and
            // C rule it out.
            if ((aNotG && gNotA) || (cNotT && tNotC)) {
                ruledOut = true;
                break;
            }
        }
    }
    data->ryCoding = (!ruledOut && onlyPurines && onlyPyrimidines) ? 1 : 0;
    return data->ryCoding == 1;
}

// Prints the six classes as a symmetric table of letters, class 0 as 'a'. Classes {0, 1, 0, 0, 1,
// 0} give the row "- a b a" for A. The padding of 29 lines the cells up with the heading.
void showSubstClass(const int* classes, int (*printer)(const char* format, ...)) {
    static const char kBases[] = "ACGT";
    // Index of the pair (i, j), i < j, in the order AC, AG, AT, CG, CT, GT.
    static const int kPair[4][4] = {{-1, 0, 1, 2}, {0, -1, 3, 4}, {1, 3, -1, 5}, {2, 4, 5, -1}};
    printer("Substitution classification:   A C G T\n");
    for (int i = 0; i < 4; i++) {
        char cells[4];
        for (int j = 0; j < 4; j++)
            cells[j] = i == j ? '-' : char('a' + classes[kPair[i][j]]);
        printer("%*c%c %c %c %c %c\n", 29, ' ', kBases[i], cells[0], cells[1], cells[2], cells[3]);
    }
}

// Two-state models pass at once. Four states need each base somewhere among the included
// characters, not within any one character; U stands in for T when the symbols lack T. Any other
// number of states, or a failed scan, ends in the error.
int checkNStatesValidDna(int modelNStates, DataInfo* data) {
    if (modelNStates == 2) return 0;
    if (modelNStates == 4 && data != nullptr && checkInitDataInfo(data) == 0 && data->obsStates != nullptr) {
        uint64_t seen = 0;
        for (uint32_t c = 0; c < data->nchar; c++)
            if (isIncluded(data, c)) seen |= data->obsStates[c];
        static const int kAcgt[] = {'A', 'C', 'G', 'T'};
        bool all = true;
        for (int ch : kAcgt) {
            int pos = stateDex(data, ch);
            if (pos < 0 && ch == 'T') pos = stateDex(data, 'U');
            all = all && pos >= 0 && ((seen >> pos) & 1) != 0;
        }
        if (all) return 0;
    }
    errorMsg(
        819,
        "In this context, VORN requires presence of either all 4 bases, or a recoding into purines (A,G) "
        "versus pyrimidines (CT).");
    return 1;
}
