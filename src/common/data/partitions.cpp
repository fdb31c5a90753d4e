// Partitions: the SetPtn payload and the operations on it.
#include "src/common/data/engine_calls.h"
#include "src/common/data/option_list_ids.h"
#include "src/common/data/partitions.h"
#include "src/common/data/set_menus.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <map>
#include <string>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_settings.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/column_headers.h"
#include "src/common/data/char_lists.h"
#include "src/common/data/nexus_objects.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/strings.h"
#include "zek/cmd/cmd_options.h"
#include "zek/cmd/tokenizer.h"
#include "zek/io/hooks.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/user_activity.h"

namespace {

std::string gSubsetNameBuf; // generated subset names (one caller at a time)

// Option variables (NexObj*) that the partition-option handlers have seen.
constexpr int kMaxPtnOptionRefs = 64;
NexObj** gPtnOptionRefs[kMaxPtnOptionRefs];
int gNumPtnOptionRefs = 0;

// Remembers the address of an option's variable, once per variable, so that `replacePtnOptionRefs`
// and `clearPtnOptionRefs` can later rewrite what it points at. The address itself is kept, so the
// variable has to stay in place for as long as either of those functions may run.
void notePtnOptionRef(NexObj** ref) {
    if (ref == nullptr) return;
    for (int i = 0; i < gNumPtnOptionRefs; ++i)
        if (gPtnOptionRefs[i] == ref) return;
    if (gNumPtnOptionRefs < kMaxPtnOptionRefs) gPtnOptionRefs[gNumPtnOptionRefs++] = ref;
}

// Makes room in the membership list for subsets 0 .. count-1: a partition
// may hold more subsets than items when some are empty.  0, or 1 on memory
// failure.
int reservePtnSubsets(SetPtn* ptn, uint32_t count) {
    // An `allocSetPtn` record for zero items has no membership list yet, so the list is made here
    // on first need.
    if (ptn->members == nullptr && (ptn->members = allocPtnList(ptn->itemCount, 1)) == nullptr) return 1;
    PtnList* list = ptn->members;
    const uint32_t old = list->numClasses;
    if (count <= old) return 0;
    // `numClasses` is raised only at the end, after both arrays have grown. A failure in between
    // therefore leaves the list claiming the old, smaller number of subsets, which both arrays can
    // still serve.
    if (reallocArrayOf(&list->first, count, old) != 0) return 1;
    // -1 marks an empty chain. The walks over a subset stop at the first negative item, so every
    // new slot needs it before the subset can be visited.
    for (uint32_t k = old; k < count; ++k)
        list->first[k] = -1;
    if (list->last != nullptr) {
        if (reallocArrayOf(&list->last, count, old) != 0) return 1;
        for (uint32_t k = old; k < count; ++k)
            list->last[k] = -1;
    }
    list->numClasses = count;
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Record and access

SetPtn* allocSetPtn(uint32_t itemCount) {
    // Only the item count and the membership list are set here. `deallocSetPtn` and the readers
    // test the remaining fields for null or zero, so this relies on `allocBlock` returning cleared
    // memory.
    auto* ptn = static_cast<SetPtn*>(allocBlock(sizeof(SetPtn)));
    if (ptn == nullptr) return nullptr;
    ptn->itemCount = itemCount;
    if (itemCount > 0) {
        ptn->members = allocPtnList(itemCount, 1);
        if (ptn->members == nullptr) return deallocSetPtn(ptn);
    }
    return ptn;
}

// Frees the membership list, the subset names, the name stem and the record. The names are
// released by `subsetCount`, so the count must cover every filled slot of the name array by the
// time this runs. Returns null so that callers can free and return in one statement.
SetPtn* deallocSetPtn(SetPtn* ptn) {
    if (ptn == nullptr) return nullptr;
    deallocPtnList(ptn->members);
    if (ptn->subsetNames != nullptr)
        deallocArrayOfBlocks(reinterpret_cast<void**>(ptn->subsetNames), ptn->subsetCount, 0);
    deallocBlock(ptn->nameStem);
    deallocBlock(ptn);
    return nullptr;
}

// Makes a partition with n empty, unnamed subsets. The name slots stay null until a caller fills
// them, and until then `getPtnSubsetName` supplies generated names. Each failure frees the whole
// object, so the caller gets either a complete partition or null. The result is not linked into
// any list.
NexObj* createNexPartition(const char* name, int32_t type, uint32_t n) {
    NexObj* obj = createNexObj(name, type);
    if (obj == nullptr) return nullptr;
    SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr) return destroyNexObj(obj, type);
    if (n > 0) {
        ptn->subsetNames = static_cast<char**>(allocArray(sizeof(char*), n));
        if (ptn->subsetNames == nullptr) return destroyNexObj(obj, type);
    }
    if (reservePtnSubsets(ptn, n) != 0) return destroyNexObj(obj, type);
    // The count is set last, once the name array and the membership list both have room for n
    // subsets.
    ptn->subsetCount = n;
    return obj;
}

void installCharPartition(NexObj* obj, bool warnRedef) {
    installNexObj(obj, kNexCharPartition, "Character-partition", warnRedef);
}

void installModelPartition(NexObj* obj, bool warnRedef) {
    installNexObj(obj, kNexModelPartition, "Model-partition", warnRedef);
}

PtnList* getNexPtnList(const NexObj* obj) {
    return getListForSetPtn(getNexPtn(obj));
}

PtnList* getListForSetPtn(const SetPtn* ptn) {
    return ptn != nullptr ? ptn->members : nullptr;
}

uint32_t numPtnSubsets(const SetPtn* ptn) {
    return ptn != nullptr ? ptn->subsetCount : 0;
}

uint32_t numNexObjSubsets(const NexObj* obj) {
    return numPtnSubsets(getNexPtn(obj));
}

// Returns the stored name of subset k, or a generated one when there is none. A generated name
// lives in a shared buffer that the next generated name overwrites, so a caller that needs to keep
// it, or needs two at once, must copy it.
const char* getPtnSubsetName(const SetPtn* ptn, uint32_t k) {
    if (ptn != nullptr && ptn->subsetNames != nullptr && k < ptn->subsetCount &&
        ptn->subsetNames[k] != nullptr)
        return ptn->subsetNames[k];
    // The number in a generated name is 1-based: k = 0 with no stem gives "untitled.1", and k = 2
    // with the stem "gene" gives "gene.3".
    gSubsetNameBuf = ptn != nullptr && ptn->nameStem != nullptr ? ptn->nameStem : "untitled";
    gSubsetNameBuf += '.' + std::to_string(k + 1);
    return gSubsetNameBuf.c_str();
}

// Measures generated names as well as stored ones, so the result can be used as a column width for
// whatever `getPtnSubsetName` will return. With `quoted` set, the length is that of the name as
// `nexusizedName` writes it.
uint32_t maxPtnSubsetNameLen(const SetPtn* ptn, bool quoted) {
    uint32_t longest = 0;
    for (uint32_t k = 0; k < numPtnSubsets(ptn); ++k) {
        const char* name = getPtnSubsetName(ptn, k);
        const auto len = static_cast<uint32_t>(quoted ? nexusizedName(name).size() : std::strlen(name));
        if (len > longest) longest = len;
    }
    return longest;
}

// Compares only stored names, ignoring case. A subset that merely has a generated name such as
// "untitled.1" is not found, and the first match wins.
int32_t findMatchingPtnSubset(const SetPtn* ptn, const char* name) {
    if (ptn == nullptr || ptn->subsetNames == nullptr || name == nullptr) return -1;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        if (ptn->subsetNames[k] != nullptr && stringCompare(ptn->subsetNames[k], name, 0) == 0)
            return static_cast<int32_t>(k);
    return -1;
}

// Looks up text of the form "partition.subset" and returns the subset's index, or -1. `*ptnOut` is
// cleared first and set only on a full match, so it is null whenever the result is -1.
int32_t findMatchingPtnAndSubset(const char* text, NexObj* head, SetPtn** ptnOut) {
    if (ptnOut != nullptr) *ptnOut = nullptr;
    if (text == nullptr) return -1;
    // The split is at the first dot, so "a.b.c" means subset "b.c" of partition "a". A partition
    // whose own name contains a dot cannot be reached this way. Text without a dot, or starting
    // with one, gives -1.
    const char* dot = std::strchr(text, '.');
    if (dot == nullptr || dot == text) return -1;
    const std::string partition(text, dot);
    NexObj* obj = findMatchingNexObj(partition.c_str(), head);
    SetPtn* ptn = getNexPtn(obj);
    const int32_t k = findMatchingPtnSubset(ptn, dot + 1);
    if (k >= 0 && ptnOut != nullptr) *ptnOut = ptn;
    return k;
}

// Flattens the linked membership lists into one array: `members` holds the items subset after
// subset, `starts[k]` points into it and `sizes[k]` gives the length. Subsets {4, 1}, {} and {2}
// become members 1 4 2, starts at offsets 0, 2 and 2, and sizes 2, 0 and 1. Since `starts` points
// into `members`, the two must be freed together, through `destroySetPtnList`.
SetPtnList* createSetPtnList(const SetPtn* ptn) {
    if (ptn == nullptr) return nullptr;
    auto* list = static_cast<SetPtnList*>(allocBlock(sizeof(SetPtnList)));
    if (list == nullptr) return nullptr;
    const uint32_t nSub = ptn->subsetCount;
    list->subsetCount = nSub;
    // One slot per item is enough because an item belongs to at most one subset. Items in no
    // subset leave the tail of the array unused.
    list->members = allocArrayOf<int32_t>(ptn->itemCount);
    list->starts = static_cast<int32_t**>(allocArray(sizeof(int32_t*), nSub));
    list->sizes = allocArrayOf<uint32_t>(nSub);
    if ((ptn->itemCount > 0 && list->members == nullptr) ||
        (nSub > 0 && (list->starts == nullptr || list->sizes == nullptr)))
        return destroySetPtnList(list);
    // Members of each subset in increasing item order, whatever the list order.
    RBSet* scratch = createSet(ptn->itemCount);
    // Passing each subset through a bit set is what sorts it: the linked list may be in any order,
    // while reading the set back yields increasing items.
    if (scratch == nullptr) return destroySetPtnList(list);
    int32_t* out = list->members;
    for (uint32_t k = 0; k < nSub; ++k) {
        list->starts[k] = out;
        if (initSetFromPtnSubset(ptn->members, k, scratch) != 0) {
            destroySet(scratch);
            return destroySetPtnList(list);
        }
        const uint32_t n = loadItemListFromSet(scratch, 0, out);
        list->sizes[k] = n;
        out += n;
    }
    destroySet(scratch);
    return list;
}

SetPtnList* destroySetPtnList(SetPtnList* list) {
    if (list == nullptr) return nullptr;
    deallocArray(list->members);
    deallocArray(list->starts);
    deallocArray(list->sizes);
    deallocBlock(list);
    return nullptr;
}

// The inverse of the membership lists: `map[i]` is the subset of item i. Only items on some
// subset's list are written here. `subsetOfItems` is the variant that marks unassigned items with
// -1.
int32_t* createPtnSubsetMap(const SetPtn* ptn) {
    if (ptn == nullptr) return nullptr;
    auto* map = allocArrayOf<int32_t>(ptn->itemCount);
    if (map == nullptr) return nullptr;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0; i = nextItemInPtnList(ptn->members, i))
            map[i] = static_cast<int32_t>(k);
    return map;
}

int32_t* destroyPtnSubsetMap(int32_t* map) {
    deallocArray(map);
    return nullptr;
}

// Returns the indices of the subsets that have at least one character not excluded, in increasing
// order, in an array the caller owns. With subsets {0, 1}, {2} and {3, 4} and characters 2 and 3
// excluded, the result is 0, 2 and the count is 2. Null with a count of 0 stands for no partition,
// no qualifying subset and memory failure alike.
int32_t* getIncludedPtnSubsets(const SetPtn* ptn, const DataInfo* data, uint32_t* count) {
    if (count != nullptr) *count = 0;
    if (ptn == nullptr || ptn->subsetCount == 0) return nullptr;
    auto* subsets = allocArrayOf<int32_t>(ptn->subsetCount);
    if (subsets == nullptr) return nullptr;
    uint32_t n = 0;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0;
             i = nextItemInPtnList(ptn->members, i)) {
            // Without data or character flags nothing counts as excluded, so every non-empty
            // subset qualifies. The bound on `nchar` keeps the flag array from being read past its
            // end when the partition covers more items than the data.
            const bool excluded = data != nullptr && data->charFlags != nullptr &&
                                  uint32_t(i) < data->nchar && (data->charFlags[i] & kCharExcluded) != 0;
            if (!excluded) {
                subsets[n++] = static_cast<int32_t>(k);
                // One included member settles the matter, and stopping here also keeps the subset
                // from being entered twice.
                break;
            }
        }
    if (n == 0) {
        deallocArray(subsets);
        return nullptr;
    }
    if (n < ptn->subsetCount) reallocArrayOf(&subsets, n, n);
    if (count != nullptr) *count = n;
    return subsets;
}

// Prints the members of one subset through a temporary set, which is why the output is in
// increasing order whatever the list order. Returns 1 for a null partition, an index out of range
// or memory failure, in which case nothing is printed.
int putPtnSubsetMembers(const SetPtn* ptn, uint32_t k, ZekPrintfFxn printer, uint32_t maxSize, int32_t total,
                        const char* prefix, const char* separator, const char* brackets, int listSingly,
                        int32_t offset) {
    if (ptn == nullptr || k >= ptn->subsetCount) return 1;
    RBSet* set = createSetFromPtnListSubset(ptn->members, k, maxSize);
    if (set == nullptr) return 1;
    outputSetMembers(set, printer, total, prefix, separator, brackets, listSingly, offset);
    destroySet(set);
    return 0;
}

int putNexusSubsetList(const SetPtn* ptn, uint32_t k, ZekPrintfFxn printer) {
    return putPtnSubsetMembers(ptn, k, printer, ptn != nullptr ? ptn->itemCount : 0, 0, "", " ", nullptr, 0,
                               1);
}

// Builds the partition that records which appended block each character came from, as the old
// blocks plus one new subset for characters `nchar` to total - 1. Appending to a single block of
// 100 characters to reach 150 gives subset 0 with items 0-99 and subset 1 with 100-149. The object
// is returned unlinked and belongs to the caller; null means failure or a total below the old
// count.
NexObj* createBlocksPartition(const DataInfo* previous, uint32_t total, const char* newBlockName) {
    if (previous == nullptr || total < previous->nchar) return nullptr;
    const uint32_t m = previous->nchar;
    // An earlier blocks partition is consulted only when there is more than one block. Otherwise
    // all old characters form a single subset named after the data set's title, or "block1" when
    // the title is empty.
    const SetPtn* old = previous->nBlocks > 1 ? getNexPtn(previous->blocksPartition) : nullptr;
    // The record is assembled by hand because `createNexObj` sizes its payload for the active data
    // set, while this partition must cover `total` characters.
    auto* obj = static_cast<NexObj*>(allocBlock(sizeof(NexObj)));
    if (obj == nullptr) return nullptr;
    if (setNexObjName(obj, "Blocks") != 0) return destroyNexObj(obj, kNexCharPartition);
    obj->type = kNexCharPartition;
    SetPtn* ptn = allocSetPtn(total);
    obj->payload = ptn;
    const uint32_t nOld = old != nullptr ? old->subsetCount : 1;
    const uint32_t count = nOld + 1;
    if (ptn == nullptr || reservePtnSubsets(ptn, count) != 0 ||
        (ptn->subsetNames = static_cast<char**>(allocArray(sizeof(char*), count))) == nullptr)
        return destroyNexObj(obj, kNexCharPartition);
    // The count must be in place before the names are filled in, since `deallocSetPtn` uses it to
    // free them if a later step fails.
    ptn->subsetCount = count;
    if (old != nullptr) {
        for (uint32_t k = 0; k < nOld; ++k) {
            for (int32_t i = firstItemInPtnList(old->members, k); i >= 0;
                 i = nextItemInPtnList(old->members, i))
                addItemToPtnList(ptn->members, k, uint32_t(i));
            // Cloning is required here: the name may sit in the shared buffer of generated names,
            // and the old partition keeps ownership of its stored ones.
            ptn->subsetNames[k] = cloneString(getPtnSubsetName(old, k));
        }
    } else {
        for (uint32_t c = 0; c < m; ++c)
            addItemToPtnList(ptn->members, 0, c);
        ptn->subsetNames[0] = cloneString(previous->title[0] != '\0' ? previous->title : "block1");
    }
    for (uint32_t c = m; c < total; ++c)
        addItemToPtnList(ptn->members, nOld, c);
    ptn->subsetNames[nOld] = cloneString(newBlockName);
    // The item insertions and name copies above are not tested one by one. This single check
    // catches a memory failure in them and discards the half-filled partition.
    if (checkMemoryError() != 0) return destroyNexObj(obj, kNexCharPartition);
    return obj;
}

// Rebuilds the payload for n items while the `NexObj` itself stays the same, so pointers to the
// object remain valid but pointers to its old `SetPtn` do not. Newly added items belong to no
// subset. All allocations that can return 1 come before anything is taken from the old payload, so
// on that result the object is unchanged.
int expandPartition(NexObj* obj, uint32_t n) {
    SetPtn* old = getNexPtn(obj);
    if (old == nullptr) return 1;
    SetPtn* ptn = allocSetPtn(n);
    if (ptn == nullptr) return 1;
    const uint32_t nSub = old->subsetCount;
    const uint32_t nameSlots = nSub > n ? nSub : n;
    ptn->subsetNames = static_cast<char**>(allocArray(sizeof(char*), nameSlots));
    if ((nameSlots > 0 && ptn->subsetNames == nullptr) || reservePtnSubsets(ptn, nSub) != 0) {
        deallocSetPtn(ptn);
        return 1;
    }
    for (uint32_t k = 0; k < nSub; ++k) {
        // When n is smaller than before, items past the new end are dropped. A subset emptied this
        // way still exists and keeps its index.
        for (int32_t i = firstItemInPtnList(old->members, k); i >= 0; i = nextItemInPtnList(old->members, i))
            if (uint32_t(i) < n) addItemToPtnList(ptn->members, k, uint32_t(i));
        if (old->subsetNames != nullptr) {
            ptn->subsetNames[k] = old->subsetNames[k];
            // The name strings are moved, not copied. Clearing the old slot, and the old stem
            // below, keeps `deallocSetPtn(old)` from freeing strings the new payload now owns.
            old->subsetNames[k] = nullptr;
        }
    }
    ptn->subsetCount = nSub;
    ptn->nameStem = old->nameStem;
    old->nameStem = nullptr;
    ptn->isCodonPosSet = 0;
    deallocSetPtn(old);
    obj->payload = ptn;
    return 0;
}

// ---------------------------------------------------------------------------
// Partition-valued options

void replacePtnOptionRefs(const NexObj* old, NexObj* replacement) {
    // Only the pointer value of `old` is compared; the record is not read. Passing a null
    // replacement resets the affected options to no partition.
    for (int i = 0; i < gNumPtnOptionRefs; ++i)
        if (*gPtnOptionRefs[i] == old) *gPtnOptionRefs[i] = replacement;
}

// Sets every noted option to no partition but keeps the table itself, so the same variables go on
// being tracked.
void clearPtnOptionRefs() {
    for (int i = 0; i < gNumPtnOptionRefs; ++i)
        *gPtnOptionRefs[i] = nullptr;
}

namespace {

// The order of the symbols fixes the subset numbers of a codon-position set, as
// `renumberCodonSubsets` uses a symbol's position as its index. Its `slotOf` array and loop assume
// exactly five symbols.
constexpr const char* kCodonSymbols = "123N?";

const char* kindWordOf(int kind) {
    return kind == kPtnKindTaxon ? "taxon" : kind == kPtnKindModel ? "model" : "character";
}

// Normalises a codon-position symbol ("n" becomes "N"); 0 when invalid.
char codonSymbol(const char* token) {
    // Only one-character tokens pass. The empty token has to be rejected here because `strchr`
    // would find its terminating null in the symbol string and accept it.
    if (token[0] == '\0' || token[1] != '\0') return 0;
    const char c = token[0] == 'n' ? 'N' : token[0];
    return std::strchr(kCodonSymbols, c) != nullptr ? c : 0;
}

int reportBadCodonSymbol(const char* token) {
    return errorMsg(429, "Invalid position specifier in CodonPosSet command: \"%s\"", token);
}

// Subset names in order of first appearance, keyed by their exact bytes.
struct SubsetNames {
    std::vector<std::string> names;
    std::map<std::string, uint32_t> index;

    // Returns the index of the name, adding it when new. The tokens a, b, a give 0, 1, 0. The
    // candidate index is the current size of `names`, which is right only because each insertion
    // into the map is followed at once by one into the vector.
    uint32_t findOrInsert(const std::string& name) {
        auto [it, inserted] = index.emplace(name, static_cast<uint32_t>(names.size()));
        if (inserted) names.push_back(name);
        return it->second;
    }
};

// Moves the names into the partition's name array; 0, or 1 on memory failure.
int storeSubsetNames(SetPtn* ptn, const SubsetNames& names) {
    const auto n = static_cast<uint32_t>(names.names.size());
    // Set before the names are copied so that, if a copy fails halfway, `deallocSetPtn` still
    // covers the slots already filled.
    ptn->subsetCount = n;
    if (n == 0) return 0;
    ptn->subsetNames = static_cast<char**>(allocArray(sizeof(char*), n));
    if (ptn->subsetNames == nullptr) return 1;
    for (uint32_t k = 0; k < n; ++k) {
        ptn->subsetNames[k] = cloneString(names.names[k].c_str());
        if (ptn->subsetNames[k] == nullptr) return 1;
    }
    return 0;
}

// Frees the set on every way out of a scope, which `readPartition` needs because of its many early
// error returns.
struct SetGuard {
    RBSet* set;
    ~SetGuard() { destroySet(set); }
};

// Reads the body of a partition definition after "=" into ptn.
// kind 1 reads taxa, any other kind characters; codon mode accepts only the
// codon-position symbols as subset names.  0, or 1 after an error.
int readPartition(DataInfo* data, SetPtn* ptn, const char* name, int kind, bool vector, bool tokens,
                  bool codonMode) {
    const bool taxa = kind == kPtnKindTaxon;
    const uint32_t n = taxa ? data->ntax : data->nchar;
    SubsetNames names;
    // Collects the items already placed in some subset, so that the list form can reject an item
    // named twice. The vector form needs no such check, as it visits each item once.
    SetGuard assigned{createSet(n)};
    if (assigned.set == nullptr) return 1;
    std::string token; // subset names have any length
    if (!vector) {
        SetGuard listed{createSet(n)};
        SetGuard complement{createSet(n)};
        if (listed.set == nullptr || complement.set == nullptr || (n > 0 && fillSet(complement.set, n) != 0))
            return 1;
        // Each round reads one "name: items" entry. The body "a: 1-3, b: 4 5;" puts items 0, 1 and
        // 2 in subset 0 and items 3 and 4 in subset 1. A name that occurs again adds to its
        // earlier subset.
        for (;;) {
            const int tk = readLongToken(token, nullptr, nullptr, nullptr, 0);
            if (tk < 0) return 1;
            // Only an unquoted semicolon ends the body, so a quoted ';' can still serve as a
            // subset name.
            if (tk == kTokenUnquoted && token == ";") break;
            if (codonMode) {
                const char sym = codonSymbol(token.c_str());
                if (sym == 0) return reportBadCodonSymbol(token.c_str());
                token.assign(1, sym);
            }
            const int c = readNextDarkChar(nullptr);
            if (c != ':') return errorMsg(203, kMsg203, c < 0 ? ' ' : c);
            if (readCharOrTaxaList(data, ",;", listed.set, complement.set, taxa, false, nullptr) != 0)
                return 1;
            const uint32_t k = names.findOrInsert(token);
            // Room is made before any item is added, and also when the list turns out empty.
            // Without it a partition with more named subsets than items would index past the end
            // of the list heads.
            if (reservePtnSubsets(ptn, k + 1) != 0) return 1;
            SetIter it;
            for (int32_t i = setIterFirst(listed.set, &it); i >= 0; i = setIterNext(&it)) {
                if (isItemInSet(assigned.set, uint32_t(i))) {
                    const char* word = taxa ? "Taxon" : "Character";
                    const char* label = taxa ? taxLabelString(data, i) : makeOutputCharLabel(data, i, 0);
                    // The second mention of the item type is built from `word` with its first
                    // letter lowered by character arithmetic: 'T' becomes 't', and `word + 1`
                    // supplies "axon".
                    return errorMsg(
                        428,
                        "Invalid partition. %s %s appears in more than one subset.\tMake sure that "
                        "each %c%s is assigned to exactly one subset.",
                        word, label, word[0] - 'A' + 'a', word + 1);
                }
                addItemToSet(assigned.set, uint32_t(i));
                addItemToPtnList(ptn->members, k, uint32_t(i));
            }
            if (memoryErrorHasOccurred()) return 1;
            const int next = readNextDarkChar(nullptr);
            if (next < 0) return 1;
            // Whatever is not a comma, normally the closing semicolon, goes back to the input so
            // that the token read at the top of the loop sees it and ends the body.
            if (next != ',') putCharBack(next);
        }
    } else {
        // In the vector form the position in the input is the item number and the symbol names its
        // subset: "AAB" puts items 0 and 1 in subset A and item 2 in subset B. Codon mode reads
        // single characters whatever the token setting, so "123123" needs no spaces.
        const bool oneChar = codonMode || !tokens;
        uint32_t i = 0;
        for (; i < n; ++i) {
            bool end = false;
            if (oneChar) {
                const int c = readNextDarkChar(nullptr);
                if (c < 0) return 1;
                end = c == ';';
                token.assign(1, static_cast<char>(c));
            } else {
                const int tk = readLongToken(token, nullptr, nullptr, nullptr, 0);
                if (tk < 0) return 1;
                end = tk == kTokenUnquoted && token == ";";
            }
            if (end) break;
            if (codonMode) {
                const char sym = codonSymbol(token.c_str());
                if (sym == 0) return reportBadCodonSymbol(token.c_str());
                token.assign(1, sym);
            }
            const uint32_t k = names.findOrInsert(token);
            if (reservePtnSubsets(ptn, k + 1) != 0) return 1;
            addItemToPtnList(ptn->members, k, i);
        }
        // A short vector is accepted with a warning, and the items from i onwards stay in no
        // subset. Its semicolon was already consumed by the loop, so `readSemicolon` is called
        // only after a full-length vector.
        if (i < n) {
            const char* what = taxa        ? "taxon partition"
                               : codonMode ? "codon position set"
                                           : "character partition";
            myprintf("\nWarning: \bVector length for %s \"%s\" (= %u) less than '%s'.\n", what, name, i,
                     taxa ? "NTax" : "NChar");
        } else if (readSemicolon() != 0) {
            return 1;
        }
    }
    return storeSubsetNames(ptn, names);
}

// Reorders a codon-position set's subsets into the order 1, 2, 3, N, ?;
// subset k holds the characters of the k-th symbol and bears its name.
int renumberCodonSubsets(SetPtn* ptn) {
    // `slotOf[s]` is the present index of symbol s, or -1. If the symbols first appeared as N, 1,
    // 3, it becomes 1, -1, 2, 0, -1 and `count` ends at 4. The result then has the subsets 1, 2, 3
    // and N, with 2 empty.
    int32_t slotOf[5];
    uint32_t count = 0;
    for (int s = 0; s < 5; ++s) {
        const char sym[2] = {kCodonSymbols[s], '\0'};
        slotOf[s] = findMatchingPtnSubset(ptn, sym);
        // The count reaches up to the last symbol in use. Unused symbols before it stay as empty
        // subsets, so that index 0 means position 1 and so on, while those after it are dropped.
        if (slotOf[s] >= 0) count = uint32_t(s) + 1;
    }
    // Room for every symbol's subset, even when there are fewer items.
    PtnList* list = allocPtnList(ptn->itemCount > count ? ptn->itemCount : count, 1);
    auto** names = static_cast<char**>(allocArray(sizeof(char*), count));
    if (list == nullptr || (count > 0 && names == nullptr)) {
        deallocPtnList(list);
        deallocArray(names);
        return 1;
    }
    for (uint32_t s = 0; s < count; ++s) {
        const char sym[2] = {kCodonSymbols[s], '\0'};
        names[s] = cloneString(sym);
        if (slotOf[s] >= 0)
            for (int32_t i = firstItemInPtnList(ptn->members, uint32_t(slotOf[s])); i >= 0;
                 i = nextItemInPtnList(ptn->members, i))
                addItemToPtnList(list, s, uint32_t(i));
    }
    // The list is frozen only now because all items must have been added first.
    freezePtnList(list, 0);
    // The old names must be freed while `subsetCount` still holds the old count; it is replaced a
    // few lines below.
    if (ptn->subsetNames != nullptr)
        deallocArrayOfBlocks(reinterpret_cast<void**>(ptn->subsetNames), ptn->subsetCount, 0);
    deallocPtnList(ptn->members);
    ptn->members = list;
    ptn->subsetNames = names;
    ptn->subsetCount = count;
    // Reports failures of the unchecked copies and insertions above. By now the partition owns the
    // new list and names, so a caller that destroys the object on a nonzero result frees them
    // exactly once.
    return checkMemoryError();
}

const char* ptnLabelOf(int32_t type) {
    return type == kNexTaxPartition     ? "Taxon-partition"
           : type == kNexModelPartition ? "Model-partition"
                                        : "Character-partition";
}

// Format words of a definition head; a word's bit is its position.
constexpr const char* kFmtWordsAll[] = {"standard", "vector", "tokens", "notokens"};
// These values must follow the order of `kFmtWordsAll`, since `matchFormatWord` returns a bit
// shifted by the word's index there: "tokens" is entry 2 and so 0x4.
constexpr uint32_t kFmtStandard = 0x1, kFmtVector = 0x2, kFmtTokens = 0x4, kFmtNotokens = 0x8;

// Matches word against the first nWords format words (exact, or a unique
// prefix, ignoring case): its bit, 0 when unknown, -1 when ambiguous.
int64_t matchFormatWord(const char* word, int nWords) {
    int64_t bit = 0;
    int matches = 0;
    // An exact match returns at once, whereas prefixes are counted to detect ambiguity. The four
    // present words start with different letters, so "v" already gives 0x2. A new word sharing a
    // first letter with another would make that abbreviation ambiguous.
    const size_t len = std::strlen(word);
    for (int i = 0; i < nWords; ++i) {
        if (stringCompare(word, kFmtWordsAll[i], 0) == 0) return int64_t(1) << i;
        // The test for a positive length matters because an empty word would otherwise count as a
        // prefix of every format word.
        if (len > 0 && len < std::strlen(kFmtWordsAll[i]) && strncasecmp(word, kFmtWordsAll[i], len) == 0) {
            bit = int64_t(1) << i;
            ++matches;
        }
    }
    return matches > 1 ? -1 : bit;
}

// Reads a definition head, "[*] name [(] format-word ... [)] =": 0 when the
// body follows, 1 after an error, -1 when the command was skipped after an
// unknown format word (errorStop off).
int readDefinitionHead(const char* command, int nWords, std::string& name, bool* star, uint32_t* mask) {
    *star = false;
    *mask = 0;
    const int c = readNextDarkChar(nullptr);
    if (c < 0) return 1;
    if (c == '*')
        *star = true;
    else
        putCharBack(c);
    // The star, if present, stands before the name; any other character was put back and is the
    // start of the name read here.
    if (readLongToken(name, nullptr, nullptr, isValidTag, 0) < 0) return 1;
    char word[32];
    if (readToken(word, sizeof word) < 0) return 1;
    if (std::strcmp(word, "=") == 0) return 0;
    // The opening form decides how the head must close: with "(" the words run to ")" and an equal
    // sign must follow, without it they run to "=". For example "* p (vector notokens) =" sets
    // `star`, the name p and the mask 0x2 | 0x8 = 0xA.
    const bool parenthesized = std::strcmp(word, "(") == 0;
    if (parenthesized && readToken(word, sizeof word) < 0) return 1;
    for (;;) {
        if (parenthesized && std::strcmp(word, ")") == 0) return readEqualSign();
        if (!parenthesized && std::strcmp(word, "=") == 0) return 0;
        if (std::strcmp(word, ";") == 0) return errorMsg(118, kMsg118);
        // Reached only inside parentheses, where an equal sign means that the closing one was
        // never given.
        if (std::strcmp(word, "=") == 0) return errorMsg(211, kMsg211);
        const int64_t bit = matchFormatWord(word, nWords);
        if (bit < 0) return errorMsg(332, kMsg332, command, word);
        if (bit == 0) {
            // An unknown word is an error when `errorStop` is on. Otherwise it costs a warning,
            // and the rest of the command is discarded so that reading resumes at the next one.
            // The -1 tells the callers to stop without reporting failure.
            if (zek_io.errorStop) return errorMsg(207, kMsg207, command, word);
            warningMsg(208, kMsg208, command, word);
            skipRestOfCmd();
            return -1;
        }
        *mask |= uint32_t(bit);
        if (readToken(word, sizeof word) < 0) return 1;
    }
}

// Reads the head of a partition definition: 0 when the body follows, 1 after
// an error, -1 when the command was skipped.
int readPartitionHead(const char* command, int nWords, std::string& name, bool* star, bool* vector,
                      bool* tokens) {
    uint32_t mask = 0;
    const int head = readDefinitionHead(command, nWords, name, star, &mask);
    if (head != 0) return head;
    const int vec = readVectorFmtSetting(mask, kFmtStandard, kFmtVector, 0);
    if (vec < 0) return 1;
    const int tok = readTokensFmtSetting(mask, kFmtTokens, kFmtNotokens, 1);
    if (tok < 0) return 1;
    *vector = vec == 1;
    *tokens = tok == 1;
    return 0;
}

} // namespace

// Reads a whole partition command: head, new object, body, then installation in the list of its
// type. Until `installNexObj` takes it, the object belongs to this function, so every failure in
// between destroys it and leaves an existing partition of the same name untouched.
int readNexPartition(int kind, int32_t type, const char* kindWord, const char* commandName) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (!doingNexusBlock()) setStatusText("Defining %s partition...", kindWord);
    std::string name;
    bool star = false, vector = false, tokens = true;
    const int head = readPartitionHead(commandName, 4, name, &star, &vector, &tokens);
    // A skipped command (-1) counts as handled and returns 0; only a real error returns 1.
    if (head != 0) return head < 0 ? 0 : 1;
    NexObj* obj = createNexObj(name.c_str(), type);
    SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr) {
        destroyNexObj(obj, type);
        return 1;
    }
    if (readPartition(data, ptn, name.c_str(), kind, vector, tokens, false) != 0) {
        destroyNexObj(obj, type);
        return 1;
    }
    // Catches an empty body such as "CharPartition p = ;", which `readPartition` itself accepts.
    if (ptn->subsetCount == 0) {
        destroyNexObj(obj, type);
        return errorMsg(426, "Partition \"%s\" has no subsets.", name.c_str());
    }
    ptn->isCodonPosSet = 0;
    installNexObj(obj, type, ptnLabelOf(type), warnOnRedefinition());
    requestSetMenuUpdate(kind == kPtnKindChar ? kSetMenuCharPartitions : kSetMenuTaxPartitions);
    return 0;
}

int doCharPartitionCmd() {
    return readNexPartition(kPtnKindChar, kNexCharPartition, "character", "CharPartition");
}

int doTaxPartitionCmd() {
    return readNexPartition(kPtnKindTaxon, kNexTaxPartition, "taxon", "TaxPartition");
}

// Stores a codon-position set as an ordinary character partition marked by `isCodonPosSet`. It
// differs from the general reader in that only the symbols 1, 2, 3, N and ? may name subsets, the
// subsets are put in that fixed order, and the result may become the current codon-position set.
int doCodonPosSetCmd() {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    if (!doingNexusBlock()) setStatusText("Processing codon-position set...");
    std::string name;
    bool star = false, vector = false, tokens = true;
    // A word count of 2 limits the head to "standard" and "vector"; "tokens" and "notokens" are
    // treated as unknown words here.
    const int head = readPartitionHead("CodonPosSet", 2, name, &star, &vector, &tokens);
    if (head != 0) return head < 0 ? 0 : 1;
    NexObj* obj = createNexObj(name.c_str(), kNexCharPartition);
    SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr || readPartition(data, ptn, name.c_str(), kPtnKindChar, vector, false, true) != 0) {
        destroyNexObj(obj, kNexCharPartition);
        return 1;
    }
    if (ptn->subsetCount == 0) {
        destroyNexObj(obj, kNexCharPartition);
        return errorMsg(427, "No position information specified for codon-position-set \"%s\".",
                        name.c_str());
    }
    // Must follow a successful read, because it finds the subsets by the symbols stored as their
    // names.
    if (renumberCodonSubsets(ptn) != 0) {
        destroyNexObj(obj, kNexCharPartition);
        return 1;
    }
    NexusObjects* reg = getNexObjs();
    // A starred definition always becomes current, while an unstarred one does so only when no set
    // is current. The first set defined is thus used without a star.
    if (star || reg->curCodonPosSet == nullptr) reg->curCodonPosSet = obj;
    ptn->isCodonPosSet = 1;
    installCharPartition(obj, warnOnRedefinition());
    return 0;
}

// ---------------------------------------------------------------------------
// Listing

namespace {

// A map of each item's subset, -1 for items in no subset.
std::vector<int32_t> subsetOfItems(const SetPtn* ptn) {
    std::vector<int32_t> map(ptn->itemCount, -1);
    for (uint32_t k = 0; k < ptn->subsetCount; ++k)
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0; i = nextItemInPtnList(ptn->members, i))
            map[size_t(i)] = int32_t(k);
    return map;
}

int printSubsetRangeList(const SetPtn* ptn, uint32_t k) {
    return putPtnSubsetMembers(ptn, k, myprintf, ptn->itemCount, -1, "", " ", nullptr, 0, 1);
}

} // namespace

// Prints either one line of member ranges per subset or, as a dot plot, a grid with a row per
// subset and a column per item, '*' marking membership. Returns 0 when done, 1 for a null
// partition and 2 when the user aborted the output.
int listPartition(const SetPtn* ptn, const char* name, int kind, bool dotPlot) {
    if (ptn == nullptr) return 1;
    const char* kindWord = kindWordOf(kind);
    const int longest = static_cast<int>(maxPtnSubsetNameLen(ptn, false));
    if (!dotPlot) {
        myprintf("\nSubsets for %s partition \"%s\":\n\n", kindWord, name);
        for (uint32_t k = 0; k < ptn->subsetCount; ++k) {
            myprintf("    %-*s\b", longest + 4, getPtnSubsetName(ptn, k));
            printSubsetRangeList(ptn, k);
            myprintf("\n");
        }
        return 0;
    }
    // The minimum of 6 is the length of the column heading "Subset", which shares this column with
    // the names.
    const int width = longest > 6 ? longest : 6;
    const std::string title = std::string("Subsets for ") + kindWord + " partition \"" + name + "\"";
    const std::vector<int32_t> map = subsetOfItems(ptn);
    int32_t columns[256];
    int32_t start = 0;
    // Each pass prints one block of columns. `charTaxHeader` writes the heading, fills `columns`
    // with the items shown and returns where the next block starts. A negative value ends the
    // plot, either because no items are left or after an abort, and the abort status tells the two
    // apart. The width passed is one more than the name column to allow for the space after it.
    for (bool first = true;; first = false) {
        int32_t ncols = 0;
        const int32_t next = charTaxHeader(kind == kPtnKindTaxon, start, first, width + 1, false,
                                           title.c_str(), "Subset", columns, &ncols, nullptr, 1);
        if (next < 0) return getAbortedStatus() ? 2 : 0;
        for (uint32_t k = 0; k < ptn->subsetCount; ++k) {
            myprintf("%-*s ", width, getPtnSubsetName(ptn, k));
            for (int32_t col = 0; col < ncols; ++col) {
                const auto item = size_t(columns[col]);
                myputc(item < map.size() && map[item] == int32_t(k) ? '*' : '.');
            }
            myprintf("\n");
            if (getAbortedStatus()) return 2;
        }
        start = next;
    }
}

namespace {

int showPartitions(NexObj* obj, NexObj* head, int kind, bool dotPlot) {
    // With an object given the loop runs once; with null it walks the list from the head. The
    // first nonzero result, such as an abort, stops the remaining partitions.
    for (NexObj* p = obj != nullptr ? obj : head; p != nullptr; p = obj != nullptr ? nullptr : p->next) {
        const int result = listPartition(getNexPtn(p), p->name, kind, dotPlot);
        if (result != 0) return result;
    }
    return 0;
}

int doShowPtnsCmd(NexObj* head, const char* label, int kind) {
    NexObj* obj = nullptr;
    // A null `obj` after success means all partitions. The end of the command is not required here
    // because options may still follow and are read below.
    if (whichNexObj(0, head, label, &obj, false) != 0) return 1;
    // The reset must precede `getCmdParams`, which may turn the option on; otherwise a dot plot
    // asked for once would carry over to later commands.
    nexOpt.dotPlot = false; // applies to one command
    if (getCmdParams(kListShowPartitions, nullptr, nullptr) <= 0) return 1;
    return showPartitions(obj, head, kind, nexOpt.dotPlot);
}

} // namespace

int doShowCharPtnsCmd() {
    return doShowPtnsCmd(firstCharPartition(), "Character-partition", kPtnKindChar);
}

int doShowTaxPtnsCmd() {
    return doShowPtnsCmd(firstTaxPartition(), "Taxon-partition", kPtnKindTaxon);
}

int showCharPartitions(int menuIndex, bool dotPlot) {
    NexObj* head = firstCharPartition();
    // A menu index of zero, below zero or past the end of the list resolves to null, which
    // `showPartitions` takes to mean every partition.
    return showPartitions(nexObjNumToRef(uint32_t(menuIndex > 0 ? menuIndex : 0), head), head, kPtnKindChar,
                          dotPlot);
}

int showTaxPartitions(int menuIndex, bool dotPlot) {
    NexObj* head = firstTaxPartition();
    return showPartitions(nexObjNumToRef(uint32_t(menuIndex > 0 ? menuIndex : 0), head), head, kPtnKindTaxon,
                          dotPlot);
}

void showCharPtnSubsetMembership(DataInfo*, NexObj* obj, int width, uint32_t count, const int32_t* subsets) {
    const SetPtn* ptn = getNexPtn(obj);
    if (ptn == nullptr) return;
    myprintf("\nSubset membership for partition %s:\n", obj->name);
    indentOutput(4);
    myprintf("\n%*s  characters\n", width, "subset");
    // With no subset list all subsets are shown and `count` is ignored. Otherwise the first
    // `count` entries are shown in the order given, as `getIncludedPtnSubsets` might supply them.
    const uint32_t n = subsets != nullptr ? count : ptn->subsetCount;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t k = subsets != nullptr ? uint32_t(subsets[j]) : j;
        // A negative entry turns into a very large unsigned number, so this one test skips invalid
        // indices on both sides.
        if (k >= ptn->subsetCount) continue;
        myprintf("%*s ", width, getPtnSubsetName(ptn, k));
        printSubsetRangeList(ptn, k);
        myprintf("\n");
    }
    indentOutput(-4);
}

// ---------------------------------------------------------------------------
// Checks against exclusions

int checkCharPartition(DataInfo* data, NexObj* obj, const RBSet* excluded) {
    // Makes two checks against the exclusions. Subsets containing excluded characters only cause a
    // warning with a count for each, while an included nucleotide character in no subset is an
    // error and gives 1. With subset {0, 1, 2} and characters 1, 2 and 5 excluded, the warning
    // reports 2 characters for that subset.
    const SetPtn* ptn = getNexPtn(obj);
    if (data == nullptr || ptn == nullptr) return 1;
    RBSet* copy = nullptr;
    // Null stands for the data set's current exclusions. Only the copy made here is freed at the
    // end; a set passed in remains the caller's.
    if (excluded == nullptr) {
        copy = cloneSet(data->excludedChars);
        if (copy == nullptr) return 1;
        excluded = copy;
    }
    // The setter returns the previous value, so setting and at once restoring it is how the
    // current setting is read without changing it.
    const bool savedSuppress = setSuppressBlankLines(false);
    setSuppressBlankLines(savedSuppress);
    bool warned = false;
    for (uint32_t k = 0; k < ptn->subsetCount; ++k) {
        uint32_t nExcluded = 0;
        for (int32_t i = firstItemInPtnList(ptn->members, k); i >= 0; i = nextItemInPtnList(ptn->members, i))
            nExcluded += isItemInSet(excluded, uint32_t(i));
        if (nExcluded == 0) continue;
        if (!warned) {
            warningMsg(436,
                       "Partition '%s' is defined for characters that are currently excluded:", obj->name);
            // Switched on after the heading so that the lines of the list stay together. It is
            // restored after the loop, before the closing newline is printed.
            setSuppressBlankLines(true);
            warned = true;
        }
        myprintf("%9c%u %s in subset %s\n", ' ', nExcluded, nExcluded == 1 ? "character" : "characters",
                 getPtnSubsetName(ptn, k));
    }
    setSuppressBlankLines(savedSuppress);
    if (warned) myprintf("\n");
    int result = 0;
    const std::vector<int32_t> map = subsetOfItems(ptn);
    for (uint32_t c = 0; c < data->nchar && c < map.size(); ++c) {
        if (map[c] >= 0 || isItemInSet(excluded, c)) continue;
        // Characters without the nucleotide flag may stay unassigned. Only the first offending
        // character is reported, as the loop stops there.
        if (data->charFlags != nullptr && (data->charFlags[c] & kCharNucleotide)) {
            errorMsg(
                437,
                "Character '%s' is not assigned to any subset in the partition. Either exclude it or add "
                "it to one of the subsets.",
                makeOutputCharLabel(data, int(c), 0));
            result = 1;
            break;
        }
    }
    destroySet(copy);
    return result;
}

// ---------------------------------------------------------------------------
// Partition-valued options

int readPartitionName(NexObj* head, int kind, bool allowNone, NexObj** out) {
    std::string text;
    if (readLongToken(text, nullptr, nullptr, nullptr, 0) < 0) return 1;
    const char* token = text.c_str();
    // Tested before the lookup, so where "none" is allowed it always means no partition, even if a
    // partition bears that name. On an error `*out` is left as it was.
    if (allowNone && stringCompare(token, "none", 0) == 0) {
        *out = nullptr;
        return 0;
    }
    NexObj* obj = findMatchingNexObj(token, head);
    if (obj == nullptr) {
        if (kind == kPtnKindTaxon) return errorMsg(611, "Taxon partition '%s' has not been defined.", token);
        if (kind == kPtnKindModel) return errorMsg(845, "Model partition '%s' has not been defined.", token);
        return errorMsg(844, kMsg844, token);
    }
    *out = obj;
    return 0;
}

// Serves every partition-valued option: `action` selects reading, describing, comparing, saving,
// restoring or echoing the variable. The callers supply the list to search and whether "none" is
// allowed.
int handlePtnName(int action, CmdParam* option, void* value, NexObj* head, int kind, bool allowNone) {
    if (option == nullptr) return 0;
    auto** var = static_cast<NexObj**>(option->variable);
    // Done for every action, so a variable is tracked from the first time its option is handled in
    // any way.
    notePtnOptionRef(var);
    switch (action) {
    case kParamMsgRead: {
        // Reading into a local first keeps the option's old value when the name is unknown.
        NexObj* obj = nullptr;
        if (readPartitionName(head, kind, allowNone, &obj) != 0) return 1;
        if (var != nullptr) *var = obj;
        return 0;
    }
    case kParamMsgText:
        if (value != nullptr)
            *static_cast<const char**>(value) = var != nullptr && *var != nullptr ? (*var)->name : "(none)";
        return 0;
    case kParamMsgChanged:
        // The comparison is by pointer against the value stored by the save action, so choosing
        // the same partition again does not count as a change.
        return var != nullptr && *var != option->savedValue.word;
    case kParamMsgSave:
        if (var != nullptr) option->savedValue.word = *var;
        return 0;
    case kParamMsgRestore:
        if (var != nullptr) *var = static_cast<NexObj*>(option->savedValue.word);
        return 0;
    case kParamMsgEcho:
        if (var != nullptr && *var != option->savedValue.word) {
            myprintf(" %s=", option->keyword);
            // The name is written in NEXUS form, so one that needs quoting can be read back as a
            // single token.
            myprintf("%s", *var != nullptr ? nexusizedName((*var)->name).c_str() : "none");
        }
        return 0;
    default:
        return 0;
    }
}

int handleCharPtnName(int message, CmdParam* param, void* arg) {
    return handlePtnName(message, param, arg, firstCharPartition(), kPtnKindChar, false);
}

int handleCharPtnNameOrNone(int message, CmdParam* param, void* arg) {
    return handlePtnName(message, param, arg, firstCharPartition(), kPtnKindChar, true);
}
