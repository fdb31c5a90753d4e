// Character and taxon lists.
#include "src/common/data/engine_calls.h"
#include "src/common/data/char_lists.h"

#include <cstring>
#include <string>

#include "src/common/data/data_prep.h"
#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/nexus_objects.h"
#include "src/common/data/partitions.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"

namespace {

// The value of an all-digit token, or -1 when it has more digits than a
// character or taxon number can have.
int64_t digitValue(const char* token) {
    // The limit is tested after each digit, so v stays below 2.2e10 and cannot overflow its 64
    // bits, however long the token is. The token 12 gives 1 and then 12; 2147483648 gives -1.
    int64_t v = 0;
    for (const char* p = token; *p != '\0'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > 0x7FFFFFFF) return -1;
    }
    return v;
}

bool isDigitToken(const char* token) {
    // The explicit length test keeps an empty token from passing as a number, whatever isAllDigit
    // says of it.
    return token[0] != '\0' && isAllDigit(token);
}

// Adds item to the result (counting it when it was named singly) and takes
// it out of the remainder set.
struct ListState {
    // Both sets belong to the caller, and nothing here frees them.
    RBSet* result;
    RBSet* remainder;
    uint32_t count = 0; // items named by number, label or range
    int32_t first = 0;  // the first of them
};

void addNamedItem(ListState& st, uint32_t item) {
    // The first named item fixes first, while count rises even for repeats, so the list 5 5 counts
    // 2 and is not reported as a single item.
    if (st.count == 0) st.first = static_cast<int32_t>(item);
    ++st.count;
    addItemToSet(st.result, item);
    if (st.remainder != nullptr) removeItemFromSet(st.remainder, item);
}

// Adds every member of set (not counted as named items).
void addSetMembers(ListState& st, const RBSet* set) {
    SetIter it;
    // The iteration ends at the first negative value. Because count is left alone, a set with one
    // member does not pass for a single named item.
    for (int32_t i = setIterFirst(set, &it); i >= 0; i = setIterNext(&it)) {
        addItemToSet(st.result, static_cast<uint32_t>(i));
        if (st.remainder != nullptr) removeItemFromSet(st.remainder, static_cast<uint32_t>(i));
    }
}

// Taxa and characters share one convention here: a 0-based index, or a negative value when the
// token names nothing.
int32_t resolveItem(const char* token, const DataInfo* data, bool isTaxa) {
    return isTaxa ? findTaxNumFromString(token, nullptr, nullptr, data, 0)
                  : findCharNumFromString(token, data);
}

// Reports an item token that names nothing; returns 1.
int reportBadItem(const char* token, const DataInfo* data, bool isTaxa) {
    // For characters, a token of digits can only be a number out of range, while anything else is
    // an unknown label; hence the two messages below.
    if (isTaxa) return showTaxIdError(token, data);
    if (isDigitToken(token)) return errorMsg(408, kMsg408, token);
    return errorMsg(
        409,
        "Character identifier \"%s\" is unrecognized.\tIf the offending token was not intended to be "
        "a character identifier, check for other problems such as a missing comma or other "
        "punctuation.",
        token);
}

int reportBadList(bool isTaxa) {
    return isTaxa ? errorMsg(605, "Invalid taxon list.") : errorMsg(411, "Invalid character list.");
}

// Compares addresses, not names, so only the registry's own three objects match.
bool isBuiltinComputedSet(const NexusObjects* reg, const NexObj* obj) {
    return obj == &reg->uninf || obj == &reg->constant || obj == &reg->binary;
}

// One list; 0, or 1 after a failure (the caller clears the sets).
int readList(DataInfo* data, const char* terminators, ListState& st, bool isTaxa, bool disallowBuiltins,
             int32_t* single) {
    const uint32_t nItems = isTaxa ? data->ntax : data->nchar;
    // Named sets and partitions describe the active data set only.
    const bool useRegistry = data == activeDataInfo();
    NexusObjects* reg = getNexObjs();
    std::string text; // names of taxa, characters and sets have any length
    // Each pass takes one token and tries its meanings in a fixed order: named set, partition
    // subset, all, remainder, and last a single item or range. A set that shares its name with a
    // character label therefore hides the label. For data other than the active set the first two
    // meanings are passed over.
    for (;;) {
        const int kind = readLongToken(text, nullptr, nullptr, nullptr, 0);
        if (kind < 0) return 1;
        const char* token = text.c_str();
        // Only an unquoted single character can end the list, so a quoted slash is read as a name.
        // The empty token is ruled out first because strchr also finds the zero that ends
        // terminators.
        if (kind == kTokenUnquoted && token[0] != '\0' && token[1] == '\0' &&
            std::strchr(terminators, token[0]) != nullptr) {
            putCharBack(token[0]);
            // The list 5 gives 4 and the list 5 7 gives -1, as does a list of set names alone,
            // where count is 0.
            if (single != nullptr) *single = st.count == 1 ? st.first : -1;
            return 0;
        }
        NexObj* set = nullptr;
        int32_t subset = -1;
        SetPtn* ptn = nullptr;
        if (useRegistry) set = findMatchingNexObj(token, isTaxa ? reg->taxSets : reg->charSets);
        if (set != nullptr) {
            if (!isTaxa && isBuiltinComputedSet(reg, set)) {
                if (disallowBuiltins)
                    return errorMsg(
                        439,
                        "The predefined 'Constant', 'Uninf', and 'Binary' character sets are not permitted "
                        "in "
                        "an %s command.\tThis is because other options (e.g., gap mode, character type, "
                        "multistate-taxon handling) affect the determination of whether a character is "
                        "constant, uninformative, or binary.  These character sets may, however, be used in "
                        "the Exclude and Include commands.",
                        "ExSet");
                // Uninf is read only after the data have been prepared for the present criterion;
                // Constant and Binary skip that step.
                if (set == &reg->uninf && prepareData(getOptimalityCriterion(), 0, true) != 0) return 1;
            }
            addSetMembers(st, getNexObjSet(set, true));
        } else if (useRegistry &&
                   (subset = findMatchingPtnAndSubset(
                        token, isTaxa ? reg->taxPartitions : reg->charPartitions, &ptn)) >= 0) {
            const PtnList* list = getListForSetPtn(ptn);
            // Like the members of a named set, the items of a subset do not count as named, so
            // addNamedItem is bypassed.
            for (int32_t i = firstItemInPtnList(list, static_cast<uint32_t>(subset)); i >= 0;
                 i = nextItemInPtnList(list, static_cast<uint32_t>(i))) {
                addItemToSet(st.result, static_cast<uint32_t>(i));
                if (st.remainder != nullptr) removeItemFromSet(st.remainder, static_cast<uint32_t>(i));
            }
        } else if (stringCompare(token, "all", 0) == 0) {
            const int inc = readListIncrement();
            if (inc <= 0) return reportBadList(isTaxa);
            if (nItems > 0) fillSet(st.result, nItems);
            clearSet(st.remainder);
        } else if (stringCompare(token, "remainder", 0) == 0) {
            if (st.remainder == nullptr) return errorMsg(434, kMsg434);
            copySet(st.remainder, st.result);
            if (single != nullptr) *single = st.count == 1 ? st.first : -1;
            return memoryErrorHasOccurred() ? 1 : 0;
        } else {
            const int32_t item = resolveItem(token, data, isTaxa);
            if (item < 0) return reportBadItem(token, data, isTaxa);
            // A hyphen after a valid item makes a range. Any other character belongs to the next
            // token and goes back. The end of input is an error, because the list still lacks its
            // terminator.
            const int c = readNextDarkChar(nullptr);
            if (c < 0) return errorMsg(114, kMsg114);
            if (c != '-') {
                putCharBack(c);
                addNamedItem(st, static_cast<uint32_t>(item));
            } else {
                // The end of the range is read into the same string, so token must be fetched
                // again; item is already a number and is not affected.
                if (readLongToken(text, nullptr, nullptr, nullptr, 0) < 0) return 1;
                token = text.c_str();
                const int32_t last = resolveItem(token, data, isTaxa);
                if (last < 0) return reportBadItem(token, data, isTaxa);
                // Equal ends are accepted and give one item.
                if (last < item)
                    return isTaxa ? errorMsg(601, "Range of taxa is not valid.") : errorMsg(410, kMsg410);
                const int inc = readListIncrement();
                if (inc <= 0) return reportBadList(isTaxa);
                // Counts the steps from item that do not pass last. For 1-10\3, item is 0, last 9
                // and inc 3, so n = (9 + 3 - 0) / 3 = 4 and the items are 0, 3, 6 and 9. The sum
                // is taken in 64 bits so that a huge increment cannot overflow it.
                const int64_t n = (int64_t(last) + inc - item) / inc;
                for (int64_t k = 0; k < n; ++k)
                    addNamedItem(st, static_cast<uint32_t>(item + k * inc));
            }
        }
        // The calls that add items are not checked one by one; a failed allocation is picked up
        // here, once per token.
        if (memoryErrorHasOccurred()) return 1;
    }
}

} // namespace

int readCharOrTaxaList(DataInfo* data, const char* terminators, RBSet* result, RBSet* remainder, bool isTaxa,
                       bool disallowBuiltins, int32_t* single) {
    // Set before the first return, so the caller never sees a stale item.
    if (single != nullptr) *single = -1;
    clearSet(result);
    if (data == nullptr || result == nullptr) return 1;
    if (terminators == nullptr) terminators = isTaxa ? ";" : kCharListTerminators;
    ListState st{result, remainder};
    // A failing readList can leave the sets half changed. Clearing them in this one place lets it
    // return from anywhere.
    if (readList(data, terminators, st, isTaxa, disallowBuiltins, single) == 0) return 0;
    clearSet(result);
    clearSet(remainder);
    if (single != nullptr) *single = -1;
    return 1;
}

int readCharList(DataInfo* data, const char* terminators, RBSet* result, RBSet* remainder,
                 bool disallowBuiltins, int32_t* single) {
    return readCharOrTaxaList(data, terminators, result, remainder, false, disallowBuiltins, single);
}

int readTaxaList(DataInfo* data, const char* terminators, RBSet* result, RBSet* remainder) {
    return readCharOrTaxaList(data, terminators, result, remainder, true, false, nullptr);
}

int32_t findCharNumFromString(const char* token, const DataInfo* data) {
    if (token == nullptr || data == nullptr) return -1;
    const uint32_t n = data->nchar;
    // The last character has index nchar - 1; with no characters the dot names nothing.
    if (std::strcmp(token, ".") == 0) return n > 0 ? static_cast<int32_t>(n) - 1 : -1;
    const bool digits = isDigitToken(token);
    // Labels are searched for an all-digit token only when some label is all digits.
    if (data->charLabels != nullptr && (!digits || data->digitCharNames)) {
        // The first matching label wins, also over a number: where all-digit labels exist, a label
        // 12 is taken before character number 12.
        for (uint32_t c = 0; c < n; ++c) {
            const char* label = getStringFromList(data->charLabels, c);
            if (label != nullptr && stringCompare(label, token, 0) == 0) return static_cast<int32_t>(c);
        }
    }
    if (!digits) return -1;
    const int64_t v = digitValue(token);
    // The range is checked before the shift to 0-based, so 0 and the -1 of an oversized token both
    // fail. With nchar 10, the token 10 gives 9.
    return v >= 1 && v <= int64_t(n) ? static_cast<int32_t>(v - 1) : -1;
}

// With current {2, 3} and previous {0, 1, 2}, added is 1, removed is 2 and size is 2.
uint32_t countMovedItems(const RBSet* current, const RBSet* previous, uint32_t* added, uint32_t* removed,
                         uint32_t* size) {
    if (added != nullptr) *added = setDiffSize(current, previous);
    if (removed != nullptr) *removed = setDiffSize(previous, current);
    const uint32_t n = getSetSize(current);
    if (size != nullptr) *size = n;
    return n;
}

int showTaxIdError(const char* token, const DataInfo* data) {
    // Three cases are told apart: a token that is no number, a number out of range, and a number
    // used while the taxa have no order.
    if (!isDigitToken(token))
        return errorMsg(
            602,
            "Taxon identifier \"%s\" is unrecognized.\tTypically, this happens because you mispelled "
            "the taxon name here or in a previous 'Taxa' or 'Data' block.  If the offending token "
            "was not intended to be a taxon identifier, check for other problems such as a missing "
            "comma or other punctuation.",
            token);
    // Null data takes the last message, as unordered taxa do.
    if (data != nullptr && data->taxaOrdered)
        return errorMsg(
            603,
            "Taxon number \"%s\" is not valid.\tIt should be between 1 and the (original) number of "
            "taxa in the data set.",
            token);
    return errorMsg(
        604,
        "Taxon identifier \"%s\" is not valid.\tIn the absence of a Taxa, a Data block, or 'newtaxa' "
        "in a Characters or Distances block, integer values cannot be used to reference taxa "
        "because no implicit ordering of taxa exists.",
        token);
}

int initCharListSet(uint32_t n, RBSet** set, RBSet** copy, bool fillAll) {
    if (set == nullptr) return 1;
    // An existing set is kept as it is. The copy is written only on this path, so a caller that
    // passes copy must initialise it to tell whether one was made.
    if (*set != nullptr) {
        if (copy != nullptr) {
            *copy = cloneSet(*set);
            if (*copy == nullptr) return 1;
        }
        return 0;
    }
    *set = fillAll ? createSet(n) : createSingletonSet(n, 0);
    if (*set == nullptr) return 1;
    // A set that cannot be filled is destroyed at once and the failure passed on, so the caller is
    // not left with a partly filled one.
    if (fillAll && fillSet(*set, n) != 0) {
        *set = destroySet(*set);
        return 1;
    }
    return 0;
}
