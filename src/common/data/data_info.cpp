/*
 * Holds the pointer to the active data set and carries data records through their life: creation,
 * filling, merging, installation and release. A new record comes from allocDataInfo, or from
 * startNewData, which borrows the taxon part of an existing record and marks this with sharesTaxa;
 * installDataInfo then makes it active and frees the old one, while discardDataInfo drops it
 * without touching the active data. Each cell is a one-byte code: below nsym a single state, nsym
 * itself missing, higher table codes a state set, plus kCellGap outside the table. The state-set
 * table gives the codes their meaning, so initRawData must set it up before cells are stored.
 * Cells lie either in full rows or as column patterns, and getXijStored hides which. Callers
 * mostly count active taxa, which storedIndex turns into stored positions.
 */
#include "src/common/data/data_info.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "src/common/data/anc_states.h"
#include "src/common/data/engine_calls.h"
#include "src/common/data/user_types.h"
#include "src/common/data/char_status.h"
#include "src/common/data/char_types.h"
#include "src/common/data/data_utils.h"
#include "src/common/data/taxon_status.h"
#include "src/common/data/nexus_objects.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/string_list.h"
#include "zek/base/vector.h"
#include "zek/io/message_texts.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"
#include "zek/io/status_line.h"
#include "zek/io/stream.h"
#include "zek/io/user_activity.h"

namespace {

// Null when no data set is active. installDataInfo, setActiveDataInfo, allocEmptyActiveDataSet and
// a releasing purgeData are the places that change it.
DataInfo* gActiveData = nullptr;

// All 64 bits, not just the low nsym: getXijAsBits returns this for a missing cell, which keeps it
// distinct from a set naming each symbol of a smaller alphabet.
constexpr uint64_t kAllStates = ~uint64_t{0};

// Low n bits set (n at most 64).
uint64_t lowBits(uint32_t n) {
    // Shifting a 64-bit value by 64 is undefined in C++, so the full width is answered separately.
    // lowBits(4) is 16 - 1 = 15.
    return n >= 64 ? kAllStates : (uint64_t{1} << n) - 1;
}

// Without a map the active and the stored numbering are the same. A negative number for the
// ancestor must be handled by the caller before this point, as getXijGeneral does.
int storedIndex(const DataInfo* data, int activeTaxon) {
    return data->activeToStored != nullptr ? data->activeToStored[activeTaxon] : activeTaxon;
}

// Position of ch in text, case-insensitively unless caseSensitive; -1 when absent.
int symbolPosition(const char* text, int ch, bool caseSensitive) {
    if (text == nullptr || ch == 0) return -1;
    for (int i = 0; text[i] != 0; i++) {
        unsigned char s = static_cast<unsigned char>(text[i]);
        // The first match wins. In "ACGT" the character 'g' is found at 2, but gives -1 when
        // caseSensitive is set.
        if (s == ch || (!caseSensitive && std::toupper(s) == std::toupper(ch))) return i;
    }
    return -1;
}

// ---- state-set table --------------------------------------------------------

int appendStateSet(DataInfo* data, uint64_t mask) {
    // The new list starts where stateLists ends now. The three vectors run in step: the index of a
    // set in stateMasks and stateListOffsets is its cell code.
    int32_t offset = int32_t(numVectorElements(data->stateLists));
    // One count byte plus at most 64 state numbers.
    uint8_t list[65];
    int n = 0;
    // m &= m - 1 clears the lowest set bit, so the states come out in ascending order. The mask
    // 1011 (binary) gives the list 3, 0, 1, 3: three states, then their numbers.
    for (uint64_t m = mask; m != 0; m &= m - 1)
        list[++n] = uint8_t(__builtin_ctzll(m));
    list[0] = uint8_t(n);
    uint32_t oldListCount = numVectorElements(data->stateLists);
    if (setVectorSize(data->stateLists, oldListCount + uint32_t(n) + 1) != 0) return 1;
    std::memcpy(static_cast<uint8_t*>(getVectorData(data->stateLists)) + oldListCount, list, size_t(n) + 1);
    // If a later step fails, the earlier vectors are cut back to their old size. Otherwise the
    // next set would get an offset or list belonging to another code.
    if (appendElementToVector(&offset, data->stateListOffsets) == nullptr) {
        setVectorSize(data->stateLists, oldListCount);
        return 1;
    }
    if (appendElementToVector(&mask, data->stateMasks) == nullptr) {
        setVectorSize(data->stateLists, oldListCount);
        setVectorSize(data->stateListOffsets, numVectorElements(data->stateListOffsets) - 1);
        return 1;
    }
    return 0;
}

// ---- taxon part ---------------------------------------------------------------

// Copies the pointers and values of the taxon part (outgroup .. mainTreeBuf).
void copyTaxonPart(DataInfo* to, const DataInfo* from) {
    // Pointers are shared, not duplicated, so afterwards two records refer to the same labels,
    // sets and tree buffer. sharesTaxa must say which of them may not free these.
    to->outgroup = from->outgroup;
    to->deletedTaxa = from->deletedTaxa;
    to->taxWork1 = from->taxWork1;
    to->taxWork2 = from->taxWork2;
    to->taxWork3 = from->taxWork3;
    to->activeToStored = from->activeToStored;
    to->storedToActive = from->storedToActive;
    to->taxLabels = from->taxLabels;
    to->searchWork1 = from->searchWork1;
    to->searchWork2 = from->searchWork2;
    to->searchTaxCount = from->searchTaxCount;
    to->nTaxPairs = from->nTaxPairs;
    to->maxLabelLen = from->maxLabelLen;
    to->taxaDefined = from->taxaDefined;
    to->taxaStale = from->taxaStale;
    to->taxaOrdered = from->taxaOrdered;
    to->taxColors = from->taxColors;
    to->subtreeColors = from->subtreeColors;
    to->mainTreeBuf = from->mainTreeBuf;
}

// Forgets the taxon part without freeing it.
void dropTaxonPart(DataInfo* data) {
    // Copying from a zeroed record clears each pointer and value of the taxon part. ntax and
    // nActive do not belong to it and keep their values.
    DataInfo empty{};
    copyTaxonPart(data, &empty);
    data->sharesTaxa = 0;
}

// Compares identity, not content: three of the pointers stand for the whole part, because
// copyTaxonPart always passes them on together.
bool sameTaxonPart(const DataInfo* a, const DataInfo* b) {
    return a->taxLabels == b->taxLabels && a->activeToStored == b->activeToStored &&
           a->outgroup == b->outgroup;
}

// The old tree is destroyed and the primary tree set to what destroyTree returns before the new,
// empty tree is created.
void replacePrimaryTree() {
    setPrimaryTree(destroyTree(getPrimaryTree(), 1));
    setPrimaryTree(createTree(0));
}

// Releases what a record owns apart from its taxon part, with no effect on
// anything global, and frees the record.
void freeRecordKeepingTaxa(DataInfo* data) {
    // With false the record itself survives this call, which the following ones need; it is freed
    // last. The taxon part is left for whoever holds it now.
    deallocRawData(data, false);
    deallocPackedParsData(data);
    deallocCharInfo(data);
    deallocSavedWeights(data);
    deallocSaveTypes(data);
    deallocQuartetData(data);
    data->quartetData = nullptr;
    data->parsData = static_cast<ParsData*>(deallocBlock(data->parsData));
    deallocBlock(data);
}

template <typename T> int cloneInto(T** to, const T* from, uint32_t count) {
    if (from == nullptr || count == 0) return 0;
    *to = static_cast<T*>(cloneArray(from, sizeof(T), count));
    return *to == nullptr;
}

// Joins na elements of a and nb of b in *to, which is allocated only when it is still null; an
// array made earlier must already have room for na + nb. A null source leaves its stretch as it
// was. Returns 0, or 1 on failure.
template <typename T> int concatInto(T** to, const T* a, uint32_t na, const T* b, uint32_t nb) {
    if (*to == nullptr) {
        *to = static_cast<T*>(allocArray(sizeof(T), na + nb));
        // A null array is a failure only if there was something to hold.
        if (*to == nullptr) return na + nb != 0;
    }
    if (a != nullptr && na != 0) std::memcpy(*to, a, sizeof(T) * na);
    if (b != nullptr && nb != 0) std::memcpy(*to + na, b, sizeof(T) * nb);
    return 0;
}

// Renumbers the members of a set for their place in a joined record: with a shift of 100, member 2
// becomes 102. A null set on either side counts as nothing to do and succeeds.
int addShiftedMembers(const RBSet* from, RBSet* to, uint32_t shift) {
    if (from == nullptr || to == nullptr) return 0;
    SetIter it;
    for (int32_t m = setIterFirst(from, &it); m >= 0; m = setIterNext(&it))
        if (addItemToSet(to, uint32_t(m) + shift) != 0) return 1;
    return 0;
}

// Sets *failed when memory runs out but never clears it, so the caller must start it at 0. The
// part copied so far is returned even then, so that the record it is stored in can free it.
Equate* cloneEquates(const Equate* list, int* failed) {
    Equate* head = nullptr;
    Equate** tail = &head;
    for (const Equate* e = list; e != nullptr; e = e->next) {
        auto* copy = static_cast<Equate*>(cloneArray(e, sizeof(Equate), 1));
        if (copy == nullptr) {
            *failed = 1;
            break;
        }
        // The copied node still carries the source's next pointer. Left in place, a list cut short
        // by a failure would run on into the source's nodes and free them.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    return head;
}

void freeEquates(Equate* list) {
    while (list != nullptr) {
        // Must be read before the node is freed.
        Equate* next = list->next;
        deallocBlock(list);
        list = next;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The active data set

bool isDataTypeNucleotide(int32_t code) {
    return code == kDataTypeDNA || code == kDataTypeRNA || code == kDataTypeNucleotide;
}

DataInfo* activeDataInfo() {
    return gActiveData;
}

// Swaps the pointer and nothing more: neither record is freed or initialised, and the caller
// becomes responsible for the one returned.
DataInfo* setActiveDataInfo(DataInfo* data) {
    DataInfo* previous = gActiveData;
    gActiveData = data;
    return previous;
}

// Returns 0, or 1 when no record could be allocated; in that case no data set is active, since the
// old one is already gone.
int allocEmptyActiveDataSet() {
    // A data set still active is released first rather than dropped.
    purgeActiveDataSetFinal();
    DataInfo* data = allocDataInfo();
    if (data == nullptr) return 1;
    gActiveData = data;
    return 0;
}

// The last argument makes purgeData free the record too and set gActiveData to null.
void purgeActiveDataSetFinal() {
    if (gActiveData != nullptr) purgeData(gActiveData, false, false, true);
}

// A record can exist and still hold nothing: after purgeData without release the emptied record
// stays active with blockFlags 0.
bool dataHoldsData(const DataInfo* data) {
    return data != nullptr && data->blockFlags != 0;
}

bool activeDataHoldsData() {
    return dataHoldsData(gActiveData);
}

// A null argument means the active data set; the answer is 0 when there is none.
uint32_t numStatesForActiveData(const DataInfo* data) {
    if (data == nullptr) data = gActiveData;
    return data != nullptr ? data->nsym : 0;
}

// In compact storage a pattern store alone is not enough: patRows must exist, because reading a
// cell goes through it.
bool isDataMatrixAllocated(const DataInfo* data) {
    if (data == nullptr) return false;
    if (data->compact) return data->patData != nullptr && data->patData->patRows != nullptr;
    return data->rows != nullptr;
}

// Deleted taxa stay stored and counted in ntax but drop out of nActive, so a difference between
// the two shows that some are deleted.
bool haveDeletedTaxa(const DataInfo* data) {
    return data != nullptr && data->nActive < data->ntax;
}

// ---------------------------------------------------------------------------
// Reading a block into a record of its own

DataInfo* allocDataInfo() {
    auto* data = static_cast<DataInfo*>(allocBlock(sizeof(DataInfo)));
    if (data == nullptr) return nullptr;
    // These two start at -1, not 0; purgeData also puts ryCoding back to -1.
    data->ryCoding = -1;
    data->symbolCase = -1;
    return data;
}

// Makes an empty record that continues the taxa of data; null gives a plain record with no taxa.
// The characters are not carried over. The taxa are borrowed, so the record must end in
// installDataInfo or discardDataInfo while data still exists.
DataInfo* startNewData(DataInfo* data) {
    DataInfo* fresh = allocDataInfo();
    if (fresh == nullptr || data == nullptr) return fresh;
    copyTaxonPart(fresh, data);
    fresh->nActive = data->nActive;
    fresh->ntax = data->ntax;
    fresh->blockFlags = data->blockFlags;
    fresh->compact = data->compact;
    // Whether some taxon label is all digits describes the shared labels, so
    // a CHARACTERS or DISTANCES block still finds "12" by name before number.
    fresh->digitTaxNames = data->digitTaxNames;
    // Without this mark, discarding the record after a failed block would free the labels and
    // trees buffer that data still uses.
    fresh->sharesTaxa = 1;
    return fresh;
}

// Takes over built and frees the record that was active, so pointers to the old record are invalid
// afterwards. Which globals survive depends on the taxa: borrowed from the old record, or new.
int installDataInfo(DataInfo* built) {
    DataInfo* old = gActiveData;
    if (built == old) return 0;
    // Both tests are needed: the flag says the taxa were borrowed, the pointers say that it was
    // from the record active now.
    if (old != nullptr && built->sharesTaxa && sameTaxonPart(built, old)) {
        // Same taxa: the trees, sets and objects of the taxa stay; only the
        // characters and what was derived from them go.
        disposeLikelihoodData(true);
        // Ownership of the taxa passes to built here. The old record is then freed without its
        // taxon part, whose pointers it still holds.
        built->sharesTaxa = 0;
        gActiveData = built;
        freeRecordKeepingTaxa(old);
        forceCharInitialization(built);
        return 0;
    }
    if (old != nullptr) {
        // Run without release, so the model list is created anew and the site rates are reset,
        // while trees, constraints and other objects tied to the old taxa go. The emptied record
        // is then freed by itself, and gActiveData is replaced just below.
        purgeData(old, false, false, false);
        deallocBlock(old);
    }
    built->sharesTaxa = 0;
    gActiveData = built;
    // The previous primary tree belonged to the old taxa, so the new data set starts with an empty
    // one.
    replacePrimaryTree();
    forceTaxaInitialization(built);
    return 0;
}

// Releases a record that was never installed. The active data set is refused, so an error path
// cannot destroy it. The result is always null, which lets a caller clear its pointer in the same
// statement.
DataInfo* discardDataInfo(DataInfo* built) {
    if (built == nullptr || built == gActiveData) return nullptr;
    // Borrowed taxa are forgotten first, so deallocTaxaMemory finds only null pointers and the
    // owner's taxa stay.
    if (built->sharesTaxa) dropTaxonPart(built);
    deallocTaxaMemory(built);
    deallocUserTypes(built);
    freeRecordKeepingTaxa(built);
    return nullptr;
}

namespace {

// How the cell codes of a merged block pass into the merged data set: code
// maps from the continued data set's codes (fromR) and the new block's codes
// (fromQ) to the merged record's table.  When the new block was read with a
// copy of the continued data set's table (same symbols), its table extends
// that one and both maps are identities; otherwise the merged record gets a
// fresh table for the union of the symbols (the continued set's first) and
// every state set of both is entered in it.  0, or 1 after an error
// (reported) or on memory failure.
int buildMergedStateTable(DataInfo* p, const DataInfo* r, const DataInfo* q, uint8_t fromR[256],
                          uint8_t fromQ[256], bool* identity) {
    const uint32_t nr = numStateCodes(r), nq = numStateCodes(q);
    // The new block's table can serve both only if symbols, case rule and count agree and it has
    // at least as many codes. The loop then checks that each code of r stands for the same set in
    // q.
    bool extends = std::strcmp(r->symbols, q->symbols) == 0 && r->respectCase == q->respectCase &&
                   r->nsym == q->nsym && nq >= nr;
    for (uint32_t k = 0; extends && k < nr; k++)
        extends = getCodeMask(r, int(k)) == getCodeMask(q, int(k));
    // Starting from identity matters in the other case too: codes outside the tables, such as
    // kCellGap, are never remapped below and so pass through unchanged.
    for (int k = 0; k < 256; k++)
        fromR[k] = fromQ[k] = uint8_t(k);
    *identity = extends;
    if (extends) return copyStateSetTable(p, q);

    // The union of the symbols: r's in place, then those of q that r lacks.
    const bool respect = r->respectCase != 0;
    std::memcpy(p->symbols, r->symbols, sizeof p->symbols);
    // position[i] is the place of q's i-th symbol in the union. With r "01" and q "12" the union
    // is "012" and position holds 1, 2.
    int8_t position[64];
    for (uint32_t i = 0; i < q->nsym && i < 64; i++) {
        const int ch = static_cast<unsigned char>(q->symbols[i]);
        int at = symbolPosition(p->symbols, ch, respect);
        if (at < 0) {
            const size_t n = std::strlen(p->symbols);
            // Room is needed for the symbol and the terminating zero.
            if (n + 1 >= sizeof p->symbols) return 1;
            p->symbols[n] = char(ch);
            p->symbols[n + 1] = '\0';
            at = int(n);
        }
        position[i] = int8_t(at);
    }
    const uint32_t n = uint32_t(std::strlen(p->symbols));
    // This replaces the table that initRawData copied from q; the new one starts with the single
    // states and the missing entry.
    if (checkSymbolCount(n, p->gapSym != 0) != 0 || initStateSetTable(p, n) != 0) return 1;

    // r's states keep their positions; its missing code moves to the new one.
    for (uint32_t k = 0; k < r->nsym; k++)
        fromR[k] = uint8_t(k);
    // The missing code equals the number of symbols, so it moves when the union is larger: with r
    // "01" and the union "012", code 2 must become 3, or missing cells would turn into state 2.
    fromR[r->nsym] = uint8_t(n);
    for (uint32_t k = r->nsym + 1; k < nr; k++) {
        // r's symbols kept their bits, so its masks can be entered as they are. Only the code
        // numbers may change.
        const int code = statesetToCode(getCodeMask(r, int(k)), p);
        if (code == kCellError) return 1;
        fromR[k] = uint8_t(code);
    }
    for (uint32_t k = 0; k < q->nsym; k++)
        fromQ[k] = uint8_t(position[k]);
    fromQ[q->nsym] = uint8_t(n);
    for (uint32_t k = q->nsym + 1; k < nq; k++) {
        // q's masks must be rebuilt bit by bit. For q "12" in the union "012", the mask 011 (both
        // symbols) becomes 110.
        uint64_t mask = 0;
        for (uint64_t m = getCodeMask(q, int(k)); m != 0; m &= m - 1)
            mask |= uint64_t{1} << position[__builtin_ctzll(m)];
        // A set that r already entered gets the same code again, so equal sets from the two blocks
        // end up equal in the merged record.
        const int code = statesetToCode(mask, p);
        if (code == kCellError) return 1;
        fromQ[k] = uint8_t(code);
    }
    return 0;
}

// Copies count cell codes through a code map.
void mapCodes(uint8_t* to, const uint8_t* from, uint32_t count, const uint8_t map[256]) {
    // Works one byte at a time, so to and from may be the same array, as they are for the
    // ancestral states.
    for (uint32_t i = 0; i < count; i++)
        to[i] = map[from[i]];
}

} // namespace

// Builds a record with r's m characters followed by q's k, so character c of q becomes m + c. The
// result borrows r's taxa and is not yet active. r is only read; q can be altered, as its pattern
// store may be finished or moved into the result. On failure the new record is discarded and null
// returned.
DataInfo* mergeCharacterData(DataInfo* r, DataInfo* q) {
    if (r == nullptr || q == nullptr) return nullptr;
    const uint32_t m = r->nchar, k = q->nchar, n = m + k;
    DataInfo* p = startNewData(r);
    if (p == nullptr) return nullptr;
    // Settings of the data set come from r.
    std::memcpy(p->symbols, r->symbols, sizeof p->symbols);
    std::memcpy(p->workSymbols, r->workSymbols, sizeof p->workSymbols);
    std::memcpy(p->userSymbols, r->userSymbols, sizeof p->userSymbols);
    std::memcpy(p->title, r->title, sizeof p->title);
    p->dataType = r->dataType;
    p->labelPos = r->labelPos;
    p->missingSym = r->missingSym;
    p->missingSymAlt = r->missingSymAlt;
    p->gapSym = r->gapSym;
    p->matchSym = 0; // the matrix is read: no first row to keep
    p->symbolCase = r->symbolCase;
    p->interleave = r->interleave;
    p->respectCase = r->respectCase;
    p->transpose = 0;
    p->digitCharNames = r->digitCharNames | q->digitCharNames;
    p->digitTaxNames = r->digitTaxNames;
    p->charLabelsRead = r->charLabelsRead | q->charLabelsRead;
    p->parsFxns = r->parsFxns;
    // The storage follows the new block. r may use the other kind, since its cells are read
    // through getXijStored.
    p->compact = q->compact;
    p->nchar = n;
    // A data set without a count stands for one block, so the first merge gives 2 and the next 3.
    p->nBlocks = (r->nBlocks > 0 ? r->nBlocks : 1) + 1;

    // Needs ntax, nchar, compact, matchSym and transpose set beforehand, as it sizes the arrays
    // for all n characters from them. q supplies only its state-set table.
    int failed = initRawData(p, q, true);
    // Every cell of both keeps its meaning in the merged record's table.
    uint8_t fromR[256], fromQ[256];
    bool identity = true;
    if (!failed) failed = buildMergedStateTable(p, r, q, fromR, fromQ, &identity);
    // Per-character arrays: r's entries followed by q's.
    if (!failed) {
        failed = concatInto(&p->ancStates, r->ancStates, m, q->ancStates, k) ||
                 concatInto(&p->charFlags, r->charFlags, m, q->charFlags, k) ||
                 concatInto(&p->weights, r->weights, m, q->weights, k) ||
                 concatInto(&p->nObsStates, r->nObsStates, m, q->nObsStates, k) ||
                 concatInto(&p->obsStates, r->obsStates, m, q->obsStates, k);
    }
    // Ancestral states are cell codes as well, so they need the same maps, each stretch with its
    // own.
    if (!failed && !identity && p->ancStates != nullptr) {
        mapCodes(p->ancStates, p->ancStates, m, fromR);
        mapCodes(p->ancStates + m, p->ancStates + m, k, fromQ);
    }
    if (!failed && (r->userTypes != nullptr || q->userTypes != nullptr)) {
        p->userTypes = static_cast<UserType**>(allocArray(sizeof(UserType*), n));
        failed = p->userTypes == nullptr;
        if (!failed) {
            if (r->userTypes != nullptr) std::memcpy(p->userTypes, r->userTypes, sizeof(UserType*) * m);
            if (q->userTypes != nullptr) std::memcpy(p->userTypes + m, q->userTypes, sizeof(UserType*) * k);
        }
    }
    // Excluded and eliminated characters, polymorphic cells.
    if (!failed)
        failed = addShiftedMembers(r->excludedChars, p->excludedChars, 0) ||
                 addShiftedMembers(q->excludedChars, p->excludedChars, m);
    // The set is made only when one of the blocks eliminated something; null stands for none.
    if (!failed && (r->eliminatedChars != nullptr || q->eliminatedChars != nullptr)) {
        p->eliminatedChars = createSet(n);
        failed = p->eliminatedChars == nullptr ||
                 addShiftedMembers(r->eliminatedChars, p->eliminatedChars, 0) ||
                 addShiftedMembers(q->eliminatedChars, p->eliminatedChars, m);
    }
    // A cell is numbered taxon * nchar + character, so a wider matrix renumbers it. With m = 3, k
    // = 2 and n = 5, r's cell 4 (taxon 1, character 1) becomes 1 * 5 + 1 = 6, and q's cell 3
    // (taxon 1, character 1) becomes 1 * 5 + 3 + 1 = 9.
    if (!failed && (r->hasPolyCells || q->hasPolyCells)) {
        SetIter it;
        // A block without characters gives -1 here, which skips the loop and with it the division
        // by zero.
        for (int32_t cell = m != 0 ? setIterFirst(r->polyCells, &it) : -1; !failed && cell >= 0;
             cell = setIterNext(&it))
            failed = addItemToSet(p->polyCells, uint32_t(cell) / m * n + uint32_t(cell) % m);
        for (int32_t cell = k != 0 ? setIterFirst(q->polyCells, &it) : -1; !failed && cell >= 0;
             cell = setIterNext(&it))
            failed = addItemToSet(p->polyCells, uint32_t(cell) / k * n + m + uint32_t(cell) % k);
        p->hasPolyCells = 1;
    }
    // Character labels.
    if (!failed && (r->charLabels != nullptr || q->charLabels != nullptr)) {
        p->charLabels = createStringList(n);
        failed = p->charLabels == nullptr;
        // Only characters that have a label are stored.
        for (uint32_t c = 0; !failed && c < n; c++) {
            const char* label =
                c < m ? getStringFromList(r->charLabels, c) : getStringFromList(q->charLabels, c - m);
            if (label != nullptr) failed = storeStringToList(p->charLabels, label, c);
        }
    }
    // Equates and equate symbols (copies: r stays whole until it is released).
    if (!failed && r->equates != nullptr) p->equates = cloneEquates(r->equates, &failed);
    if (!failed && r->equateSymbols != nullptr) {
        uint32_t cap =
            r->equateSymbolsCap > 0 ? uint32_t(r->equateSymbolsCap) : uint32_t(r->nEquateSymbols) + 1;
        p->equateSymbols = static_cast<char*>(cloneArray(r->equateSymbols, 1, cap));
        failed = p->equateSymbols == nullptr;
        p->nEquateSymbols = r->nEquateSymbols;
        p->equateSymbolsCap = int32_t(cap);
    }
    if (!failed) {
        // allocCharInfo, called through initRawData, makes charWork1 and charWork3 but not this
        // set.
        p->charWork2 = createSet(n);
        failed = p->charWork2 == nullptr;
    }
    // Cells.
    if (!failed && p->compact && !identity) {
        // q's patterns are in its own codes: both blocks' columns are entered,
        // mapped, into a new store.
        RawPatData* from = q->patData;
        // q's patterns are read through charToPattern and patRows below, so a store still being
        // built has to be finished first.
        failed = from == nullptr || (from->building && storeDataFromBSTree(from, q) != 0);
        const uint32_t rowLen = failed ? 0 : uint32_t(from->rowLen);
        RawPatData* store = failed ? nullptr : createRawPatData(int32_t(rowLen), n, n);
        uint8_t* column = store != nullptr ? static_cast<uint8_t*>(allocArray(1, rowLen)) : nullptr;
        failed = store == nullptr || (rowLen != 0 && column == nullptr);
        for (uint32_t c = 0; !failed && c < m; c++) {
            // Eliminated characters get no pattern, in line with storeCellCode, which drops their
            // cells.
            if (r->charFlags != nullptr && (r->charFlags[c] & kCharEliminated)) continue;
            for (uint32_t t = 0; t < rowLen; t++)
                column[t] = fromR[getXijStored(r, int(t), int(c))];
            failed = insertFullPatternIntoBSTree(store, column, c) < 0;
        }
        for (uint32_t c = 0; !failed && c < k; c++) {
            const int32_t pattern = from->charToPattern[c];
            // A negative entry marks a character of q that has no pattern.
            if (pattern < 0) continue;
            mapCodes(column, from->patRows[pattern], rowLen, fromQ);
            failed = insertFullPatternIntoBSTree(store, column, m + c) < 0;
        }
        deallocArray(column);
        if (!failed) failed = storeDataFromBSTree(store, p);
        // The store is not yet part of p, so discardDataInfo would not reach it and it must be
        // destroyed here.
        if (failed) {
            destroyRawPatData(store);
        } else {
            p->patData = store;
        }
    } else if (!failed && p->compact) {
        // With identical codes q's own store is reused: it must still be building, is widened by m
        // characters, and then takes r's columns as characters 0 to m - 1. q's columns need not be
        // entered again.
        RawPatData* store = q->patData;
        const uint32_t rowLen = store != nullptr ? uint32_t(store->rowLen) : 0;
        failed = store == nullptr || !store->building || widenRawPatData(store, m) != 0;
        uint8_t* column = failed ? nullptr : static_cast<uint8_t*>(allocArray(1, rowLen));
        failed = failed || (rowLen != 0 && column == nullptr);
        for (uint32_t c = 0; !failed && c < m; c++) {
            if (r->charFlags != nullptr && (r->charFlags[c] & kCharEliminated)) continue;
            for (uint32_t t = 0; t < rowLen; t++)
                column[t] = uint8_t(getXijStored(r, int(t), int(c)));
            failed = insertFullPatternIntoBSTree(store, column, c) < 0;
        }
        deallocArray(column);
        if (!failed) failed = storeDataFromBSTree(store, p);
        if (!failed) {
            // The store changes owner. Clearing q's pointer keeps a later release of q from
            // freeing it; after a failure it is still q's.
            p->patData = store;
            q->patData = nullptr;
        }
    } else if (!failed) {
        // Full storage needs no special case for equal tables, since both maps are identities
        // then.
        for (uint32_t t = 0; t < p->ntax; t++) {
            for (uint32_t c = 0; c < m; c++)
                p->rows[t][c] = fromR[getXijStored(r, int(t), int(c))];
            for (uint32_t c = 0; c < k; c++)
                p->rows[t][m + c] = fromQ[getXijStored(q, int(t), int(c))];
        }
    }
    if (failed) {
        discardDataInfo(p);
        return nullptr;
    }
    int32_t eliminated = 0;
    // Counted afresh from the joined flags instead of adding the two stored counts.
    for (uint32_t c = 0; c < n; c++)
        eliminated += (p->charFlags[c] & kCharEliminated) != 0;
    p->nEliminated = eliminated;
    // No more state sets are entered after this point, so spare room in the table can go.
    trimStateSetTable(p);
    p->blockFlags = r->blockFlags | q->blockFlags | kDataHasTaxa | kDataHasChars;
    p->taxaDefined = p->taxaStale = p->taxaOrdered = 1;
    return p;
}

// The 64-bit parameter lets a count too large for 32 bits reach the range test without being cut
// short. Zero is refused along with negative counts.
int checkNTaxValue(int64_t count) {
    if (count <= 0) return errorMsg(301, kMsg301);
    if (count > kMaxNTax)
        return errorMsg(302, "Value of 'NTax' exceeds maximum permitted in this version of VORN (%d)",
                        kMaxNTax);
    return 0;
}

int checkSymbolCount(uint32_t nSymbols, bool gapDefined) {
    // A cell byte holds nsym states, the missing code nsym and up to 253 in
    // all; a gap as a state takes bit nsym of a 64-bit state set.  So at most
    // 63 symbols, with or without a gap symbol; the limit shown counts the
    // gap symbol when one is defined.
    if (nSymbols <= uint32_t(kMaxSymbols)) return 0;
    return errorMsg(319, kMsg319, gapDefined ? kMaxSymbols + 1 : kMaxSymbols);
}

// ---------------------------------------------------------------------------
// Cells

int getXijStored(const DataInfo* data, int storedTaxon, int c) {
    // A cell that cannot be found reads as missing (nsym): no matrix, a taxon past the rows of the
    // store, or a character without a pattern.
    if (data->compact) {
        const RawPatData* store = data->patData;
        if (store == nullptr || store->patRows == nullptr || storedTaxon >= store->rowLen)
            return int(data->nsym);
        // Characters with equal columns can share one pattern, so the lookup goes from character
        // to pattern to taxon. Full rows are indexed the other way round, taxon first.
        int32_t p = store->charToPattern[c];
        return p < 0 ? int(data->nsym) : store->patRows[p][storedTaxon];
    }
    return data->rows != nullptr ? data->rows[storedTaxon][c] : int(data->nsym);
}

// For real taxa only; a negative number for the ancestor is understood by getXijGeneral, not here.
int getXijRaw(const DataInfo* data, int activeTaxon, int c) {
    return getXijStored(data, storedIndex(data, activeTaxon), c);
}

// A negative activeTaxon asks for the ancestral state in force; without one the answer is the
// missing code.
int getXijGeneral(const DataInfo* data, int activeTaxon, int c) {
    if (activeTaxon < 0) {
        const uint8_t* anc = ancStatesInForce(data);
        return anc != nullptr ? anc[c] : int(data->nsym);
    }
    return getXijStored(data, storedIndex(data, activeTaxon), c);
}

// Fills out with one character for the active taxa, giving the same codes as getXijRaw but looking
// the pattern up once. out needs nActive bytes, and one more when withAncestor is set. Returns the
// number of bytes written.
uint32_t loadCharColumn(const DataInfo* data, int c, bool withAncestor, uint8_t* out) {
    const uint32_t n = data->nActive;
    const RawPatData* store = data->compact ? data->patData : nullptr;
    if (data->compact && store != nullptr && store->patRows != nullptr && store->charToPattern[c] >= 0) {
        const uint8_t* row = store->patRows[store->charToPattern[c]];
        for (uint32_t i = 0; i < n; i++) {
            int t = storedIndex(data, int(i));
            out[i] = t < store->rowLen ? row[t] : uint8_t(data->nsym);
        }
    } else if (!data->compact && data->rows != nullptr) {
        for (uint32_t i = 0; i < n; i++)
            out[i] = data->rows[storedIndex(data, int(i))][c];
    } else {
        // Reached when the character has no pattern or no matrix is present; the whole column is
        // then missing.
        std::memset(out, int(data->nsym), n);
    }
    if (!withAncestor) return n;
    // The ancestor comes last, after the active taxa.
    out[n] = uint8_t(getXijGeneral(data, -1, c));
    return n + 1;
}

// A gap does not count as missing here, whatever the gap mode; isMissingOrGapMiss takes the mode
// into account. A negative activeTaxon tests the ancestor.
bool isMissing(const DataInfo* data, int activeTaxon, int c) {
    return getXijGeneral(data, activeTaxon, c) == int(data->nsym);
}

bool isGap(const DataInfo* data, int activeTaxon, int c) {
    return getXijGeneral(data, activeTaxon, c) == kCellGap;
}

bool isMissingOrGapMiss(const DataInfo* data, int activeTaxon, int c) {
    int x = getXijGeneral(data, activeTaxon, c);
    if (x == int(data->nsym)) return true;
    // The two further cases below apply only while gaps are treated as missing.
    if (parsGapMode() != kGapModeMissing) return false;
    if (x == kCellGap) return true;
    // A state set holding every symbol says as little as a missing cell: with nsym 4 that is the
    // mask 15. The range tests come first so that a code outside the table is never used as an
    // index.
    return x < kCellError && uint32_t(x) < numStateCodes(data) && getCodeMask(data, x) == lowBits(data->nsym);
}

// The flag is tested first because initRawData creates the set even when no cell is polymorphic.
bool isPolyCell(const DataInfo* data, int storedTaxon, int c) {
    if (!data->hasPolyCells || data->polyCells == nullptr) return false;
    return isItemInSet(data->polyCells, uint32_t(c) + data->nchar * uint32_t(storedTaxon));
}

// Cells are numbered character + nchar * taxon, as in isPolyCell. The numbers hold only for the
// present nchar, which is why a merge has to renumber them.
int markPolyCell(DataInfo* data, int storedTaxon, int c) {
    if (data->polyCells == nullptr) {
        data->polyCells = createSet(data->nchar * data->ntax);
        if (data->polyCells == nullptr) return 1;
    }
    if (addItemToSet(data->polyCells, uint32_t(c) + data->nchar * uint32_t(storedTaxon)) != 0) return 1;
    data->hasPolyCells = 1;
    return 0;
}

// Whether several states in a cell mean polymorphism depends on the setting: for all taxa, only
// for cells noted by markPolyCell, or not at all. The ancestor is never polymorphic.
bool isPolymorphicMST(const DataInfo* data, int activeTaxon, int c) {
    if (activeTaxon < 0) return false;
    switch (parsMsTaxa()) {
    case kMsTaxaPolymorph:
        return true;
    case kMsTaxaVariable:
        return isPolyCell(data, storedIndex(data, activeTaxon), c);
    default:
        return false;
    }
}

// Puts one code where the current storage wants it; returns 0, or 1 when the storage is not ready
// or runs out of memory. initRawData must have run, and for compact storage a store that is still
// building must be in place.
int storeCellCode(DataInfo* data, int storedTaxon, int c, int code) {
    // Counts as success, so a reader can pass every cell of the matrix without checking for
    // eliminated characters itself.
    if (data->charFlags != nullptr && (data->charFlags[c] & kCharEliminated)) return 0;
    // firstRow exists only when a match symbol is defined, as initRawData allocates it just for
    // that case.
    if (storedTaxon == 0 && data->firstRow != nullptr) data->firstRow[c] = uint8_t(code);
    if (!data->compact) {
        if (data->rows == nullptr) return 1;
        data->rows[storedTaxon][c] = uint8_t(code);
        return 0;
    }
    RawPatData* store = data->patData;
    if (store == nullptr || !store->building) return 1;
    if (data->transpose) {
        if (data->columnBuf == nullptr) return 1;
        // A transposed matrix supplies one character across the taxa, so its column is collected
        // and entered whole at the last taxon. With 5 taxa that happens at storedTaxon 4; the
        // cells of a character must therefore arrive with the last taxon at the end.
        data->columnBuf[storedTaxon] = uint8_t(code);
        if (storedTaxon == store->rowLen - 1)
            return insertFullPatternIntoBSTree(store, data->columnBuf, uint32_t(c)) < 0 ? 1 : 0;
        return 0;
    }
    // Otherwise the cells come taxon by taxon, no column is complete yet, and the store refines
    // its patterns cell by cell.
    return rawPatRefineCell(store, uint32_t(c), storedTaxon, uint8_t(code));
}

// Returns the cell as a set of states, one bit per symbol. When symbols is given, the bits are
// renumbered to the positions in that list; null keeps the data set's own numbering.
uint64_t getXijAsBits(const DataInfo* data, int activeTaxon, int c, const char* symbols) {
    int x = getXijGeneral(data, activeTaxon, c);
    uint64_t bits;
    if (x == int(data->nsym)) {
        bits = kAllStates;
    } else if (x == kCellGap) {
        // A gap used as a state takes bit nsym, the one just after the symbols. In any other case
        // it is as unknown as a missing cell.
        bits = (currentTraits().gapModeApplies && parsGapMode() != kGapModeMissing)
                   ? uint64_t{1} << data->nsym
                   : kAllStates;
    } else if (uint32_t(x) < numStateCodes(data)) {
        bits = getCodeMask(data, x);
    } else {
        bits = kAllStates;
    }
    // The all-ones value is returned before mapping, because mapping would reduce it to the
    // symbols listed and lose its meaning of missing.
    if (symbols == nullptr || bits == kAllStates) return bits;
    return mapStateBits(data, bits, data->workSymbols[0] != 0 ? data->workSymbols : data->symbols, symbols,
                        nullptr, nullptr);
}

// Moves a state set from one symbol order to another. From "ACGT" to "GATC", the mask 0101 (A and
// G) becomes 0011, as G is at 0 and A at 1. States with no counterpart in toSymbols are dropped. A
// null data compares without regard to case.
uint64_t mapStateBits(const DataInfo* data, uint64_t mask, const char* fromSymbols, const char* toSymbols,
                      uint8_t* outIndex, const char* indexSymbols) {
    const bool caseSensitive = data != nullptr && data->respectCase;
    const size_t fromLen = std::strlen(fromSymbols);
    uint64_t result = 0;
    for (uint64_t m = mask; m != 0; m &= m - 1) {
        int i = __builtin_ctzll(m);
        // A bit past the end of fromSymbols has no symbol to look up.
        if (size_t(i) >= fromLen) continue;
        int ch = static_cast<unsigned char>(fromSymbols[i]);
        int pos = symbolPosition(toSymbols, ch, caseSensitive);
        if (pos < 0 || pos > 63) continue;
        result |= uint64_t{1} << pos;
        // One byte is written per state kept, in the order of the source bits, so outIndex needs
        // room for as many. A symbol not in indexSymbols is written as 255.
        if (outIndex != nullptr) *outIndex++ = uint8_t(symbolPosition(indexSymbols, ch, caseSensitive));
    }
    return result;
}

// Turns a state set into a cell code: the empty set is missing, a single state is its own number,
// and larger sets are looked up or added. With nsym 4, the mask 0100 gives 2, and the first larger
// set met gives 5, as codes 0 to 4 are taken from the start.
int statesetToCode(uint64_t mask, DataInfo* data) {
    if (mask == 0) return int(data->nsym);
    if ((mask & (mask - 1)) == 0) return __builtin_ctzll(mask);
    const uint32_t n = numStateCodes(data);
    const auto* masks = static_cast<const uint64_t*>(getVectorData(data->stateMasks));
    // The search begins after the missing entry, whose mask holds all states. A set naming every
    // state thus gets a code of its own and is not confused with missing.
    for (uint32_t k = data->nsym + 1; k < n; k++)
        if (masks[k] == mask) return int(k);
    // Only a new combination can hit the limit; sets already in the table keep working when it is
    // full.
    if (n >= uint32_t(kMaxStateCodes)) {
        errorMsg(
            0,
            "The limit on the number of state combinations used for multistate taxa has been reached.\tThe "
            "number of character states + ambiguity combinations cannot exceed %d.",
            kMaxStateCodes);
        return kCellError;
    }
    if (data->stateMasks == nullptr || appendStateSet(data, mask) != 0) return kCellError;
    // The count before the addition is the index of the new entry, and so its code.
    return int(n);
}

int stateDex(const DataInfo* data, int ch) {
    return symbolPosition(data->symbols, ch, data->respectCase);
}

uint64_t getStateBits(const DataInfo*, const TreeNode* node, int c) {
    return reconstructingByLikelihood() ? getMLStateSet(node, c) : getAssignedStateSet(node, c);
}

// ---- state-set table -----------------------------------------------------------

uint64_t getCodeMask(const DataInfo* data, int code) {
    // code must be below numStateCodes; kCellGap and kCellError are not table entries and have to
    // be sorted out first.
    return static_cast<const uint64_t*>(getVectorData(data->stateMasks))[code];
}

// Points at a count byte followed by that many state numbers. Fetch it again after statesetToCode,
// which may grow the vector underneath it.
const uint8_t* getCodeStateList(const DataInfo* data, int code) {
    const int32_t offset = static_cast<const int32_t*>(getVectorData(data->stateListOffsets))[code];
    return static_cast<const uint8_t*>(getVectorData(data->stateLists)) + offset;
}

// Single states and the missing entry are included, so a fresh table counts nsym + 1; without a
// table the count is 0.
uint32_t numStateCodes(const DataInfo* data) {
    return data->stateMasks != nullptr ? numVectorElements(data->stateMasks) : 0;
}

// Sets up the entries that any table has: one per symbol and then missing. For nsym 2 the masks
// are 1, 2, 3, the offsets 0, 2, 4 and the lists 1 0, 1 1, 2 0 1, which makes 3 * 2 + 1 = 7 bytes.
// A failure leaves no table, but nsym is already changed.
int initStateSetTable(DataInfo* data, uint32_t nsym) {
    deallocStateSetTable(data);
    data->nsym = nsym;
    // Beyond the nsym + 1 entries needed now there is room for ten more sets, so the first
    // ambiguities need no growth.
    data->stateMasks = createVector(nsym + 11, 0, sizeof(uint64_t), 0, nullptr);
    data->stateListOffsets = createVector(nsym + 11, 0, sizeof(int32_t), 0, nullptr);
    data->stateLists = createVector(3 * nsym + 31, 0, 1, 0, nullptr);
    if (data->stateMasks == nullptr || data->stateListOffsets == nullptr || data->stateLists == nullptr ||
        setVectorSize(data->stateMasks, nsym + 1) != 0 ||
        setVectorSize(data->stateListOffsets, nsym + 1) != 0 ||
        setVectorSize(data->stateLists, 3 * nsym + 1) != 0) {
        deallocStateSetTable(data);
        return 1;
    }
    auto* masks = static_cast<uint64_t*>(getVectorData(data->stateMasks));
    auto* offsets = static_cast<int32_t*>(getVectorData(data->stateListOffsets));
    auto* lists = static_cast<uint8_t*>(getVectorData(data->stateLists));
    for (uint32_t k = 0; k < nsym; k++) {
        masks[k] = uint64_t{1} << k;
        offsets[k] = int32_t(2 * k);
        lists[2 * k] = 1;
        lists[2 * k + 1] = uint8_t(k);
    }
    // Missing is stored as the set of all states, so code that works with masks can treat it as
    // any state.
    masks[nsym] = lowBits(nsym);
    offsets[nsym] = int32_t(2 * nsym);
    lists[2 * nsym] = uint8_t(nsym);
    for (uint32_t k = 0; k < nsym; k++)
        lists[2 * nsym + 1 + k] = uint8_t(k);
    return 0;
}

// A real copy: sets added for the new block do not show up in the source. A failure removes the
// vectors made so far.
int copyStateSetTable(DataInfo* data, const DataInfo* source) {
    deallocStateSetTable(data);
    data->nsym = source->nsym;
    const Vector* from[3] = {source->stateMasks, source->stateListOffsets, source->stateLists};
    Vector** to[3] = {&data->stateMasks, &data->stateListOffsets, &data->stateLists};
    for (int i = 0; i < 3; i++) {
        if (from[i] == nullptr) continue;
        // The same spare room of ten elements as in a fresh table, since reading a block usually
        // adds sets.
        const uint32_t count = numVectorElements(from[i]);
        *to[i] = createVector(count + 10, 0, from[i]->elemSize, 0, nullptr);
        if (*to[i] == nullptr || setVectorSize(*to[i], count) != 0) {
            deallocStateSetTable(data);
            return 1;
        }
        if (count != 0)
            std::memcpy(getVectorData(*to[i]), getVectorData(from[i]), size_t(count) * from[i]->elemSize);
    }
    return 0;
}

void trimStateSetTable(DataInfo* data) {
    if (data->stateMasks != nullptr) trimVectorToSize(data->stateMasks);
    if (data->stateListOffsets != nullptr) trimVectorToSize(data->stateListOffsets);
    if (data->stateLists != nullptr) trimVectorToSize(data->stateLists);
}

// nsym is left alone, so the missing code stays known although the table is gone.
void deallocStateSetTable(DataInfo* data) {
    data->stateMasks = destroyVector(data->stateMasks);
    data->stateListOffsets = destroyVector(data->stateListOffsets);
    data->stateLists = destroyVector(data->stateLists);
}

// ---------------------------------------------------------------------------
// Taxa and labels

int getTaxNum(const DataInfo* data, int activeTaxon) {
    // Numbers shown to users are stored positions counted from 1, so deleting taxa does not
    // renumber the others: an active taxon stored at 4 is taxon 5.
    return storedIndex(data, activeTaxon) + 1;
}

// Never returns null: an absent label or record gives an empty string, so the result can go
// straight into output.
const char* taxLabelString(const DataInfo* data, int storedTaxon) {
    const char* label = data != nullptr ? getStringFromList(data->taxLabels, uint32_t(storedTaxon)) : nullptr;
    return label != nullptr ? label : "";
}

const char* getTaxLabel(const DataInfo* data, int activeTaxon) {
    return taxLabelString(data, storedIndex(data, activeTaxon));
}

// For callers that can pass only an index. It is a stored index, and it refers to whichever data
// set is active at the time of the call.
const char* getTaxLabelCallback(int storedTaxon) {
    return taxLabelString(gActiveData, storedTaxon);
}

// Unlike taxa, a character without a label shows as "-".
const char* getCharLabel(const DataInfo* data, int c) {
    const char* label = data != nullptr ? getStringFromList(data->charLabels, uint32_t(c)) : nullptr;
    return label != nullptr ? label : "-";
}

const char* getCharLabelCallback(int c) {
    return getCharLabel(gActiveData, c);
}

// Puts taxa back in their stored order. Only the first ntax entries are set, although
// allocTaxaMemory makes the arrays twice as long.
void initTaxLoc(DataInfo* data) {
    for (uint32_t i = 0; i < data->ntax; i++) {
        if (data->activeToStored != nullptr) data->activeToStored[i] = int32_t(i);
        if (data->storedToActive != nullptr) data->storedToActive[i] = int32_t(i);
    }
}

// Returns 0 when the command may go on. The test is on blockFlags, not dataType, and having no
// data set fails as well.
int verifyNucleotideData(const DataInfo* data, const char* command) {
    if (data != nullptr && (data->blockFlags & kDataIsNucleotide)) return 0;
    return errorMsg(820, "The '%s' command is only valid for nucleotide (DNA/RNA) data.", command);
}

int verifyNucOrAAData(const DataInfo* data, const char* command) {
    if (data != nullptr && (data->blockFlags & (kDataIsNucleotide | kDataIsProtein))) return 0;
    return errorMsg(822,
                    "The '%s' command is only valid for nucleotide (DNA/RNA) or amino-acid (protein) data.",
                    command);
}

// Passes when there is no data set, because haveDeletedTaxa then finds nothing deleted.
int verifyNoDeletedTaxa(const DataInfo* data, const char* request) {
    if (!haveDeletedTaxa(data)) return 0;
    return errorMsg(
        0,
        "Taxa are not allowed to be deleted at the time %s is requested.\tYou can undelete all taxa, "
        "request %s, and then re-delete the desired taxa.",
        request, request);
}

// ---------------------------------------------------------------------------
// Life cycle

int allocTaxaMemory(DataInfo* data, uint32_t ntax) {
    // Every way taxa come in (blocks, names taken from a tree file, imports)
    // passes here, so the taxon limit is checked here too.
    if (ntax > uint32_t(kMaxNTax)) return checkNTaxValue(ntax);
    // Borrowed taxa are only forgotten, since another record owns them; taxa of its own are freed.
    // Either way the part is empty before new arrays are stored in it.
    if (data->sharesTaxa)
        dropTaxonPart(data);
    else
        deallocTaxaMemory(data);
    data->ntax = data->nActive = ntax;
    // The number of unordered pairs: 5 taxa give 5 * 4 / 2 = 10. The product is formed in 64 bits,
    // and the test for 0 keeps ntax - 1 from wrapping around.
    data->nTaxPairs = int32_t(uint64_t(ntax) * (ntax > 0 ? ntax - 1 : 0) / 2);
    data->activeToStored = allocArrayOf<int32_t>(2 * ntax);
    data->storedToActive = allocArrayOf<int32_t>(2 * ntax);
    // Aligned arrays have to be released by deallocAlignedArray with the same alignment, as
    // deallocTaxaMemory does.
    data->searchWork1 =
        static_cast<SearchWorkEntry*>(allocAlignedArray(sizeof(SearchWorkEntry), 2 * ntax, 16));
    data->searchWork2 =
        static_cast<SearchWorkEntry*>(allocAlignedArray(sizeof(SearchWorkEntry), 2 * ntax, 16));
    data->taxLabels = createStringList(ntax);
    data->outgroup = createSet(ntax);
    data->deletedTaxa = createSet(ntax);
    data->taxWork1 = createSet(ntax);
    data->taxWork2 = createSet(ntax);
    data->taxWork3 = createSet(ntax);
    data->mainTreeBuf = createTreeBuffer(ntax, getMaxtreesValue() + 1, 0);
    // Zero taxa count as a failure, so a successful call always leaves at least one.
    bool failed = ntax == 0 || data->activeToStored == nullptr || data->storedToActive == nullptr ||
                  data->searchWork1 == nullptr || data->searchWork2 == nullptr ||
                  data->taxLabels == nullptr || data->outgroup == nullptr || data->deletedTaxa == nullptr ||
                  data->taxWork1 == nullptr || data->taxWork2 == nullptr || data->taxWork3 == nullptr ||
                  data->mainTreeBuf == nullptr;
    // taxaDefined was cleared when the old part was released above, so the taxa begin with the
    // labels "1", "2" and so on, and have names before any are read.
    if (!failed && !data->taxaDefined) {
        char name[16];
        for (uint32_t t = 0; !failed && t < ntax; t++) {
            std::snprintf(name, sizeof name, "%u", t + 1);
            failed = storeStringToList(data->taxLabels, name, t) != 0;
        }
    }
    if (failed) {
        deallocTaxaMemory(data);
        return 1;
    }
    // For the active data set the old primary tree was tied to the former taxa and is replaced by
    // an empty one.
    if (data == gActiveData) replacePrimaryTree();
    initTaxLoc(data);
    return 0;
}

// Frees the taxon part if the record owns it, and merely forgets it if it is borrowed. The
// pointers are cleared in both cases, so a second call does no harm. ntax and nActive are left to
// the caller.
void deallocTaxaMemory(DataInfo* data) {
    if (data->sharesTaxa) {
        dropTaxonPart(data);
        return;
    }
    data->outgroup = destroySet(data->outgroup);
    data->deletedTaxa = destroySet(data->deletedTaxa);
    data->taxWork1 = destroySet(data->taxWork1);
    data->taxWork2 = destroySet(data->taxWork2);
    data->taxWork3 = destroySet(data->taxWork3);
    data->activeToStored = static_cast<int32_t*>(deallocArray(data->activeToStored));
    data->storedToActive = static_cast<int32_t*>(deallocArray(data->storedToActive));
    data->taxLabels = destroyStringList(data->taxLabels);
    data->searchWork1 = static_cast<SearchWorkEntry*>(deallocAlignedArray(data->searchWork1, 16));
    data->searchWork2 = static_cast<SearchWorkEntry*>(deallocAlignedArray(data->searchWork2, 16));
    data->taxColors = static_cast<ColorRecord*>(deallocArray(data->taxColors));
    data->subtreeColors = destroyVector(data->subtreeColors);
    data->mainTreeBuf = destroyTreeBuffer(data->mainTreeBuf);
    data->taxaDefined = 0;
    // Trees are built on the active taxa and cannot outlive them; other records have no such
    // globals attached.
    if (data == gActiveData) {
        setPrimaryTree(destroyTree(getPrimaryTree(), 1));
        deleteTreeSets(1);
    }
}

// nchar must be set first, as all sizes follow from it. A failure goes through deallocCharInfo,
// which also releases labels and equates already read into the record.
int allocCharInfo(DataInfo* data) {
    const uint32_t n = data->nchar;
    data->charFlags = allocArrayOf<uint32_t>(n);
    data->obsStates = allocArrayOf<uint64_t>(n);
    data->nObsStates = allocArrayOf<uint8_t>(n);
    data->weights = allocArrayOf<CharWeight>(n);
    data->excludedChars = createSet(n);
    data->charWork1 = createSet(n);
    data->charWork3 = createSet(n);
    // With no characters a null array is acceptable, but the sets must exist in any case.
    bool failed = data->excludedChars == nullptr || data->charWork1 == nullptr ||
                  data->charWork3 == nullptr ||
                  (n != 0 && (data->charFlags == nullptr || data->obsStates == nullptr ||
                              data->nObsStates == nullptr || data->weights == nullptr));
    if (failed) {
        deallocCharInfo(data);
        return 1;
    }
    return 0;
}

// Gives every character its defaults: unordered, weight 1, not excluded. It also resets scoring
// options and the default character type, which are not kept in the record, so it affects more
// than data.
int initCharInfo(DataInfo* data) {
    forceCharInitialization(data);
    resetParsScoreOptions();
    setDefaultCharTypeUnord();
    data->nEliminated = 0;
    data->hasPolyCells = 0;
    // Only the arrays made here are replaced: labels and equates read before
    // the character set-up stay.
    data->charFlags = static_cast<uint32_t*>(deallocArray(data->charFlags));
    data->obsStates = static_cast<uint64_t*>(deallocArray(data->obsStates));
    data->nObsStates = static_cast<uint8_t*>(deallocArray(data->nObsStates));
    data->weights = static_cast<CharWeight*>(deallocArray(data->weights));
    data->excludedChars = destroySet(data->excludedChars);
    data->charWork1 = destroySet(data->charWork1);
    data->charWork3 = destroySet(data->charWork3);
    if (allocCharInfo(data) != 0) return 1;
    for (uint32_t c = 0; c < data->nchar; c++) {
        data->charFlags[c] = kCharUnordered;
        data->weights[c] = CharWeight{1.0f, 0};
    }
    data->charLabelsRead = 0;
    return 0;
}

// Each pointer is cleared as it is freed, so the function can run on a partly filled record or
// twice on the same one.
void deallocCharInfo(DataInfo* data) {
    data->charFlags = static_cast<uint32_t*>(deallocArray(data->charFlags));
    data->obsStates = static_cast<uint64_t*>(deallocArray(data->obsStates));
    data->nObsStates = static_cast<uint8_t*>(deallocArray(data->nObsStates));
    // Only the array of pointers is freed here, not the user types it points to; callers use
    // deallocUserTypes for those.
    data->userTypes = static_cast<UserType**>(deallocArray(data->userTypes));
    data->weights = static_cast<CharWeight*>(deallocArray(data->weights));
    data->excludedChars = destroySet(data->excludedChars);
    data->charWork1 = destroySet(data->charWork1);
    data->charWork3 = destroySet(data->charWork3);
    data->charLabels = destroyStringList(data->charLabels);
    data->obsSymbolsBlock = static_cast<char*>(deallocBlock(data->obsSymbolsBlock));
    data->obsSymbols = static_cast<char**>(deallocArray(data->obsSymbols));
    data->eliminatedChars = destroySet(data->eliminatedChars);
    data->charWork2 = destroySet(data->charWork2);
    freeEquates(data->equates);
    data->equates = nullptr;
    data->equateSymbols = static_cast<char*>(deallocBlock(data->equateSymbols));
    data->nEquateSymbols = 0;
    data->equateSymbolsCap = 0;
}

// Prepares a record to receive cells: state-set table, full rows if not compact, ancestral states
// and helper sets. ntax, nchar, symbols, compact, matchSym and transpose must be set before. The
// pattern store of compact storage is not made here. On failure it returns 1 and leaves what was
// allocated in the record for the caller to release.
int initRawData(DataInfo* data, DataInfo* previous, bool withCharInfo) {
    if (previous != nullptr) {
        // A copy: the data set continued stays whole while this block is read.
        if (copyStateSetTable(data, previous) != 0) return 1;
    } else {
        const uint32_t n = uint32_t(std::strlen(data->symbols));
        if (checkSymbolCount(n, data->gapSym != 0) != 0) return 1;
        if (initStateSetTable(data, n) != 0) return 1;
    }
    const uint32_t ntax = data->ntax, nchar = data->nchar;
    // Can be taken only now, because the table set-up above decides nsym.
    const uint8_t missing = uint8_t(data->nsym);
    if (data->rows != nullptr) {
        // All rows lie in one block that starts at rows[0], so one release covers them. It has to
        // come before the array holding that pointer is freed.
        deallocBlock(data->rows[0]);
        data->rows = static_cast<uint8_t**>(deallocArray(data->rows));
    }
    if (!data->compact && ntax != 0 && nchar != 0) {
        data->rows = allocArrayOf<uint8_t*>(ntax);
        uint8_t* block = data->rows != nullptr ? static_cast<uint8_t*>(allocArray(nchar, ntax)) : nullptr;
        if (block == nullptr) {
            data->rows = static_cast<uint8_t**>(deallocArray(data->rows));
            return 1;
        }
        // Cells that are never stored therefore read as missing.
        std::memset(block, missing, size_t(nchar) * ntax);
        // Row t starts at t * nchar: with 100 characters, row 2 starts at byte 200.
        for (uint32_t t = 0; t < ntax; t++)
            data->rows[t] = block + size_t(t) * nchar;
    }
    deallocArray(data->ancStates);
    destroySet(data->gappedChars);
    destroySet(data->missAmbigChars);
    destroySet(data->polyCells);
    deallocArray(data->firstRow);
    deallocArray(data->columnBuf);
    data->ancStates = allocArrayOf<uint8_t>(nchar);
    data->gappedChars = createSet(nchar);
    data->missAmbigChars = createSet(nchar);
    data->polyCells = createSet(nchar * ntax);
    data->firstRow = data->matchSym != 0 ? allocArrayOf<uint8_t>(nchar) : nullptr;
    data->columnBuf = data->transpose ? allocArrayOf<uint8_t>(ntax) : nullptr;
    if ((nchar != 0 && data->ancStates == nullptr) || data->gappedChars == nullptr ||
        data->missAmbigChars == nullptr || data->polyCells == nullptr ||
        (data->matchSym != 0 && nchar != 0 && data->firstRow == nullptr) ||
        (data->transpose && ntax != 0 && data->columnBuf == nullptr))
        return 1;
    if (data->ancStates != nullptr) std::memset(data->ancStates, missing, nchar);
    if (withCharInfo) return allocCharInfo(data);
    if (data->charFlags != nullptr) {
        const uint32_t mark = (data->blockFlags & kDataIsNucleotide) ? kCharNucleotide
                              : (data->blockFlags & kDataIsProtein)  ? kCharAminoAcid
                                                                     : 0;
        // The mark is added to the flags, which keeps the character type set by initCharInfo.
        for (uint32_t c = 0; c < nchar; c++)
            data->charFlags[c] |= mark;
    }
    return 0;
}

// Frees the matrix and the state-set table together, since codes mean nothing without their table.
// With all set, the character arrays and the record go too and null is returned; the taxon part is
// not freed, so it must have been released or handed on before.
DataInfo* deallocRawData(DataInfo* data, bool all) {
    if (data == nullptr) return nullptr;
    data->patData = destroyRawPatData(data->patData);
    data->altPatData = destroyRawPatData(data->altPatData);
    if (data->rows != nullptr) {
        deallocBlock(data->rows[0]);
        data->rows = static_cast<uint8_t**>(deallocArray(data->rows));
    }
    data->ancStates = static_cast<uint8_t*>(deallocArray(data->ancStates));
    deallocStateSetTable(data);
    data->gappedChars = destroySet(data->gappedChars);
    data->missAmbigChars = destroySet(data->missAmbigChars);
    data->polyCells = destroySet(data->polyCells);
    data->hasPolyCells = 0;
    data->firstRow = static_cast<uint8_t*>(deallocArray(data->firstRow));
    data->columnBuf = static_cast<uint8_t*>(deallocArray(data->columnBuf));
    if (!all) return data;
    deallocCharInfo(data);
    deallocBlock(data);
    return nullptr;
}

// Records what a finished block has supplied. Bits are only added, so parts read earlier stay
// marked. Characters take precedence when both arguments are set.
void initFlagsForNewData(DataInfo* data, bool withChars, bool withDistances) {
    data->taxaDefined = data->taxaStale = data->taxaOrdered = 1;
    if (withChars) {
        data->blockFlags |= kDataHasTaxa | kDataHasChars;
        // Called after the flags are set, so that it sees the record as holding characters.
        updateStdCharsets(data);
    } else if (withDistances) {
        data->blockFlags |= kDataHasTaxa | kDataHasDistances;
    } else {
        data->blockFlags |= kDataHasTaxa;
    }
    clearStatusText();
}

// Empties a record. keepTaxa spares the taxa and what depends on them, keepModels the models, and
// release frees the record as well. Without release the empty record remains usable and, if it was
// active, stays active. Globals are touched only for the active data set, so purging another
// record does not disturb it.
void purgeData(DataInfo* data, bool keepTaxa, bool keepModels, bool release) {
    if (data == nullptr) return;
    const bool isActive = data == gActiveData;
    setStatusText("Releasing memory...");
    if (isActive) {
        // Likelihood and distance data are derived from the matrix, so they are disposed of before
        // it is freed.
        disposeLikelihoodData(keepModels);
        deallocDistanceData();
    }
    deallocRawData(data, false);
    deallocPackedParsData(data);
    deallocCharInfo(data);
    deallocSavedWeights(data);
    deallocSaveTypes(data);
    data->parsData = static_cast<ParsData*>(deallocBlock(data->parsData));
    deallocQuartetData(data);
    data->quartetData = nullptr;
    if (isActive) {
        forgetDefaultFilenames();
        if (!keepModels) destroyModelList();
        // When the record stays in use, the program needs a model list and site rates to go on
        // with; on a final release nothing is created again.
        if (!release) {
            if (!keepModels) createModelList();
            resetSiteSpecRates();
        }
    }
    if (keepTaxa) {
        // Only the mark for characters goes; the taxon counts and labels remain valid.
        data->blockFlags &= ~kDataHasChars;
    } else {
        deallocTaxaMemory(data);
        // Trees, constraints and named objects refer to the taxa just freed, so they have to go
        // with them.
        if (isActive) {
            destroyPairDiffTaxonSet();
            clearTrees(0, 0, 0);
            deallocAllConstraints();
            deallocAllNexObjs();
            deallocSpecialTreeData();
        }
        deallocUserTypes(data);
        data->blockFlags = 0;
        data->taxaOrdered = 0;
        data->ntax = data->nActive = 0;
        data->nTaxPairs = 0;
        data->mergeNtax = 0;
    }
    // The pointer is only forgotten, not freed, here.
    data->blocksPartition = nullptr;
    data->nsym = 0;
    data->nEliminated = 0;
    data->nBlocks = 0;
    data->flagsValid = 0;
    data->ryCoding = -1;
    if (isActive) resetResampleReplicateCount();
    data->nchar = 0;
    if (release) {
        if (isActive) {
            deallocGlobalTaxLabelMap();
            // Cleared before the record is freed below, so that no caller of activeDataInfo gets a
            // freed record.
            gActiveData = nullptr;
            deallocAllSimulationData();
            deallocAllModelGroupData();
        }
        deallocBlock(data);
    }
    clearStatusText();
}

// Returns 0 when the data were cleared or there was nothing to clear, and -1 when the user
// declined.
int clearDataCommand() {
    DataInfo* data = gActiveData;
    if (!dataHoldsData(data)) return 0;
    // Batch input is never asked, since nobody may be there to answer.
    if (!inBatchInputMode() && !userQuery(true, "Are you sure you want to clear data%s from memory?",
                                          numTreesInMainBuffer(data) != 0 ? " (and trees)" : ""))
        return -1;
    // Without release an emptied record stays active, so activeDataInfo is still not null after
    // the command; activeDataHoldsData tells the difference.
    purgeData(data, false, false, false);
    myprintf("\nActive dataset has been discarded from memory.\n");
    return 0;
}

// Answers 0 when no data set is active, so callers can test bits without a null check.
uint32_t activeDataBlockFlags() {
    const DataInfo* data = activeDataInfo();
    return data != nullptr ? data->blockFlags : 0;
}
