#include "src/common/data/raw_patterns.h"

#include <cstring>

#include "src/common/data/data_info.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/partition_list.h"
#include "zek/base/sorting.h"

namespace {

constexpr uint64_t kEmptyKey = ~uint64_t{0};
constexpr uint32_t kMinNodes = 16;
constexpr uint32_t kStartArenaBytes = 1u << 20;
constexpr uint32_t kMinHashSlots = 64;
constexpr uint32_t kSortThreshold = 16; // quicksort from this many patterns on

// A branch: the node a character leaves, the row where it leaves it and the
// cell it has there.  Rows are below 2^24 (taxa are at most 16384, plus the
// ancestor row), nodes below 2^31.
inline uint64_t branchKey(int32_t node, int32_t t, uint8_t x) {
    return (uint64_t(uint32_t(node)) << 32) | (uint64_t(uint32_t(t)) << 8) | x;
}

inline uint32_t hashSlot(uint64_t key, uint32_t mask) {
    key ^= key >> 29;
    key *= 0x9E3779B97F4A7C15ull;
    return uint32_t(key >> 32) & mask;
}

int growHash(RawPatData* s) {
    const uint32_t newCap = s->hashCap != 0 ? s->hashCap * 2 : kMinHashSlots;
    auto* keys = static_cast<uint64_t*>(allocArray(sizeof(uint64_t), newCap));
    auto* vals = static_cast<int32_t*>(allocArray(sizeof(int32_t), newCap));
    if (keys == nullptr || vals == nullptr) {
        deallocArray(keys);
        deallocArray(vals);
        return 1;
    }
    std::memset(keys, 0xFF, sizeof(uint64_t) * newCap);
    const uint32_t mask = newCap - 1;
    for (uint32_t i = 0; i < s->hashCap; i++) {
        if (s->hashKeys[i] == kEmptyKey) continue;
        uint32_t j = hashSlot(s->hashKeys[i], mask);
        while (keys[j] != kEmptyKey)
            j = (j + 1) & mask;
        keys[j] = s->hashKeys[i];
        vals[j] = s->hashVals[i];
    }
    deallocArray(s->hashKeys);
    deallocArray(s->hashVals);
    s->hashKeys = keys;
    s->hashVals = vals;
    s->hashCap = newCap;
    return 0;
}

int growNodes(RawPatData* s) {
    const uint32_t newCap = s->nodeCap * 2;
    const uint32_t rowLen = uint32_t(s->rowLen);
    if (reallocArray(reinterpret_cast<void**>(&s->arena), newCap, rowLen, s->nodeCap) != 0) return 1;
    if (reallocArrayOf(&s->fill, newCap, s->nodeCap) != 0) return 1;
    if (s->nodeCount != nullptr && reallocArrayOf(&s->nodeCount, newCap, s->nodeCap) != 0) return 1;
    s->nodeCap = newCap;
    return 0;
}

// A new node holding the first t bytes of parent (none when parent is -1)
// and x at row t; its index, or -1 on memory failure.
int32_t newNode(RawPatData* s, int32_t parent, int32_t t, uint8_t x) {
    if (s->nNodes == s->nodeCap && growNodes(s) != 0) return -1;
    const size_t rowLen = size_t(s->rowLen);
    const int32_t node = int32_t(s->nNodes++);
    uint8_t* row = s->arena + size_t(node) * rowLen;
    if (parent >= 0 && t > 0) std::memcpy(row, s->arena + size_t(parent) * rowLen, size_t(t));
    row[t] = x;
    s->fill[node] = t + 1;
    return node;
}

// One refinement step: the pattern that is node's first t bytes followed by
// x (node -1: none read yet, t must be 0).  The node index, or -1 on memory
// failure or when the rows do not arrive in order.
int32_t refine(RawPatData* s, int32_t node, int32_t t, uint8_t x) {
    if (t >= s->rowLen) return -1;
    if (node < 0) {
        if (t != 0) return -1;
        if (s->nNodes == 0) return newNode(s, -1, 0, x);
        node = 0; // the first node made: every pattern has passed through it at row 0
    }
    uint8_t* row = s->arena + size_t(node) * size_t(s->rowLen);
    const int32_t filled = s->fill[node];
    if (filled == t) { // first to reach the node's end: extend it in place
        row[t] = x;
        s->fill[node] = t + 1;
        return node;
    }
    if (filled < t) return -1;
    if (row[t] == x) return node;
    const uint64_t key = branchKey(node, t, x);
    if (s->hashUsed * 2 >= s->hashCap && growHash(s) != 0) return -1;
    const uint32_t mask = s->hashCap - 1;
    uint32_t j = hashSlot(key, mask);
    while (s->hashKeys[j] != kEmptyKey) {
        if (s->hashKeys[j] == key) return s->hashVals[j];
        j = (j + 1) & mask;
    }
    const int32_t made = newNode(s, node, t, x);
    if (made < 0) return -1;
    s->hashKeys[j] = key;
    s->hashVals[j] = made;
    s->hashUsed++;
    return made;
}

void releaseBuildState(RawPatData* s) {
    s->arena = static_cast<uint8_t*>(deallocArray(s->arena));
    s->fill = static_cast<int32_t*>(deallocArray(s->fill));
    s->nodeCount = static_cast<int32_t*>(deallocArray(s->nodeCount));
    s->charNodes = static_cast<int32_t*>(deallocArray(s->charNodes));
    s->hashKeys = static_cast<uint64_t*>(deallocArray(s->hashKeys));
    s->hashVals = static_cast<int32_t*>(deallocArray(s->hashVals));
    s->hashCap = s->hashUsed = 0;
    s->nodeCap = s->nNodes = 0;
    s->building = 0;
}

struct RowCompareContext {
    const uint8_t* arena;
    size_t rowLen;
};

int compareNodeRows(const void* a, const void* b, void* context) {
    const auto* ctx = static_cast<const RowCompareContext*>(context);
    const uint32_t ia = *static_cast<const uint32_t*>(a), ib = *static_cast<const uint32_t*>(b);
    return std::memcmp(ctx->arena + ia * ctx->rowLen, ctx->arena + ib * ctx->rowLen, ctx->rowLen);
}

bool charIsExcluded(const DataInfo* data, uint32_t c) {
    if (data->charFlags != nullptr) return (data->charFlags[c] & kCharExcluded) != 0;
    return isItemInSet(data->excludedChars, c);
}

bool allCharsIncluded(const DataInfo* data) {
    if (data->charFlags != nullptr) {
        for (uint32_t c = 0; c < data->nchar; c++)
            if (data->charFlags[c] & kCharExcluded) return false;
    }
    return getSetSize(data->excludedChars) == 0;
}

} // namespace

RawPatData* createRawPatData(int32_t rowLen, uint32_t capacity, uint32_t nchar) {
    if (rowLen <= 0 || rowLen >= (1 << 24)) return nullptr;
    auto* s = static_cast<RawPatData*>(allocBlock(sizeof(RawPatData)));
    if (s == nullptr) return nullptr;
    s->rowLen = rowLen;
    s->nchar = nchar;
    s->countOnly = nchar == 0;
    s->building = 1;
    // The arena grows by doubling, so a large capacity (often nchar) is only
    // taken up to a megabyte at first: repeated columns never need it all.
    const uint32_t startCap = uint32_t(kStartArenaBytes / uint32_t(rowLen));
    s->nodeCap = capacity < startCap ? capacity : startCap;
    if (s->nodeCap < kMinNodes) s->nodeCap = kMinNodes;
    s->arena = static_cast<uint8_t*>(allocArray(uint32_t(rowLen), s->nodeCap));
    s->fill = allocArrayOf<int32_t>(s->nodeCap);
    bool failed = s->arena == nullptr || s->fill == nullptr;
    if (!failed && s->countOnly) {
        s->nodeCount = allocArrayOf<int32_t>(s->nodeCap);
        failed = s->nodeCount == nullptr;
    }
    if (!failed && nchar != 0) {
        s->charNodes = allocArrayOf<int32_t>(nchar);
        failed = s->charNodes == nullptr;
        if (!failed) setIntArrayToValue(s->charNodes, nchar, -1);
    }
    if (failed || growHash(s) != 0) return destroyRawPatData(s);
    return s;
}

RawPatData* destroyRawPatData(RawPatData* store) {
    if (store == nullptr) return nullptr;
    releaseBuildState(store);
    deallocArray(store->patRows);
    deallocArray(store->charToPattern);
    deallocPtnList(store->patChars);
    deallocArray(store->rowBlock);
    deallocArray(store->patCounts);
    deallocBlock(store);
    return nullptr;
}

int rawPatRefineCell(RawPatData* store, uint32_t c, int32_t t, uint8_t x) {
    if (store == nullptr || !store->building || store->charNodes == nullptr || c >= store->nchar) return 1;
    const int32_t node = refine(store, store->charNodes[c], t, x);
    if (node < 0) return 1;
    store->charNodes[c] = node;
    return 0;
}

int32_t insertFullPatternIntoBSTree(RawPatData* store, const uint8_t* bytes, uint32_t c) {
    if (store == nullptr || !store->building) return -1;
    if (store->charNodes != nullptr && c >= store->nchar) return -1;
    int32_t node = -1;
    for (int32_t t = 0; t < store->rowLen; t++) {
        node = refine(store, node, t, bytes[t]);
        if (node < 0) return -1;
    }
    if (store->charNodes != nullptr) store->charNodes[c] = node;
    if (store->nodeCount != nullptr) store->nodeCount[node]++;
    return node;
}

int widenRawPatData(RawPatData* store, uint32_t m) {
    if (store == nullptr || !store->building || store->charNodes == nullptr) return 1;
    if (m == 0) return 0;
    auto* nodes = allocArrayOf<int32_t>(store->nchar + m);
    if (nodes == nullptr) return 1;
    setIntArrayToValue(nodes, m, -1);
    std::memcpy(nodes + m, store->charNodes, sizeof(int32_t) * store->nchar);
    deallocArray(store->charNodes);
    store->charNodes = nodes;
    store->nchar += m;
    return 0;
}

int storeDataFromBSTree(RawPatData* store, const DataInfo* data) {
    if (store == nullptr || !store->building) return 1;
    const uint32_t nNodes = store->nNodes, nchar = store->nchar;
    const size_t rowLen = size_t(store->rowLen);
    uint32_t* order = nNodes != 0 ? createIndexArray(nNodes) : nullptr;
    auto* nodeToPattern = allocArrayOf<int32_t>(nNodes);
    if (nNodes != 0 && (order == nullptr || nodeToPattern == nullptr)) {
        deallocArray(order);
        deallocArray(nodeToPattern);
        return 1;
    }
    RowCompareContext ctx{store->arena, rowLen};
    if (nNodes > 1) sortArray(order, nNodes, sizeof(uint32_t), compareNodeRows, &ctx, kSortThreshold);
    // Number the distinct rows in sorted order (equal rows, which the
    // building rules never make, would share one pattern).
    int32_t last = -1;
    for (uint32_t i = 0; i < nNodes; i++) {
        if (i == 0 || compareNodeRows(&order[i - 1], &order[i], &ctx) != 0) last++;
        nodeToPattern[order[i]] = last;
    }
    const uint32_t nPatterns = uint32_t(last + 1);
    auto* rowBlock = static_cast<uint8_t*>(allocArray(uint32_t(rowLen), nPatterns));
    auto* patRows = allocArrayOf<uint8_t*>(nPatterns);
    auto* charToPattern = allocArrayOf<int32_t>(nchar);
    PtnList* patChars = nchar != 0 ? allocPtnList(nchar, 1) : nullptr;
    auto* patCounts = store->countOnly ? allocArrayOf<int32_t>(nPatterns) : nullptr;
    if ((nPatterns != 0 &&
         (rowBlock == nullptr || patRows == nullptr || (store->countOnly && patCounts == nullptr))) ||
        (nchar != 0 && (charToPattern == nullptr || patChars == nullptr))) {
        deallocArray(order);
        deallocArray(nodeToPattern);
        deallocArray(rowBlock);
        deallocArray(patRows);
        deallocArray(charToPattern);
        deallocPtnList(patChars);
        deallocArray(patCounts);
        return 1;
    }
    for (uint32_t n = 0; n < nNodes; n++) {
        const int32_t p = nodeToPattern[n];
        std::memcpy(rowBlock + size_t(p) * rowLen, store->arena + size_t(n) * rowLen, rowLen);
        if (patCounts != nullptr) patCounts[p] += store->nodeCount[n];
    }
    for (uint32_t p = 0; p < nPatterns; p++)
        patRows[p] = rowBlock + size_t(p) * rowLen;
    for (uint32_t c = 0; c < nchar; c++) {
        if (data != nullptr && data->charFlags != nullptr && c < data->nchar &&
            (data->charFlags[c] & kCharEliminated)) {
            charToPattern[c] = -1;
            continue;
        }
        const int32_t node = store->charNodes != nullptr ? store->charNodes[c] : -1;
        if (node < 0) continue; // no pattern entered: in no list, index 0
        charToPattern[c] = nodeToPattern[node];
        addItemToPtnList(patChars, uint32_t(nodeToPattern[node]), c);
    }
    if (patChars != nullptr) freezePtnList(patChars, nPatterns);
    deallocArray(order);
    deallocArray(nodeToPattern);
    releaseBuildState(store);
    store->rowBlock = rowBlock;
    store->patRows = patRows;
    store->charToPattern = charToPattern;
    store->patChars = patChars;
    store->patCounts = patCounts;
    store->nPatterns = int32_t(nPatterns);
    store->nextIndex = int32_t(nPatterns);
    return 0;
}

RawPatData* selectPatternData(DataInfo* data, bool withAncestor, bool useCached) {
    if (useCached) return data->altPatData != nullptr ? data->altPatData : data->patData;
    if (data->altPatData != nullptr && bool(data->altPatData->withAncestor) != withAncestor)
        invalidateAltPatternData(data);
    if (data->patData != nullptr && !data->patData->building && data->nActive == data->ntax &&
        !withAncestor && allCharsIncluded(data))
        return data->patData;
    if (data->altPatData != nullptr) return data->altPatData;

    const int32_t rowLen = int32_t(data->nActive) + (withAncestor ? 1 : 0);
    RawPatData* store = createRawPatData(rowLen, data->nchar < 1024 ? data->nchar : 1024, data->nchar);
    auto* column = allocArrayOf<uint8_t>(uint32_t(rowLen));
    bool failed = store == nullptr || column == nullptr;
    for (uint32_t c = 0; !failed && c < data->nchar; c++) {
        if (charIsExcluded(data, c)) continue;
        loadCharColumn(data, int(c), withAncestor, column);
        failed = insertFullPatternIntoBSTree(store, column, c) < 0;
    }
    deallocArray(column);
    if (failed || storeDataFromBSTree(store, data) != 0) {
        destroyRawPatData(store);
        return nullptr;
    }
    store->withAncestor = withAncestor;
    data->altPatData = store;
    return store;
}

void invalidateAltPatternData(DataInfo* data) {
    if (data != nullptr) data->altPatData = destroyRawPatData(data->altPatData);
}

int32_t getNumPatterns(const RawPatData* store) {
    return store != nullptr ? store->nPatterns : 0;
}

uint8_t** getPatternStateData(const RawPatData* store) {
    return store != nullptr ? store->patRows : nullptr;
}

int32_t* getPatternPos(const RawPatData* store) {
    return store != nullptr ? store->charToPattern : nullptr;
}

PtnList* getPatternCharList(const RawPatData* store) {
    return store != nullptr ? store->patChars : nullptr;
}

uint64_t rawPatDataMemoryBytes(const RawPatData* s) {
    if (s == nullptr) return 0;
    uint64_t bytes = sizeof(RawPatData);
    bytes += uint64_t(s->nPatterns) * (uint64_t(s->rowLen) + sizeof(uint8_t*));
    if (s->charToPattern != nullptr) bytes += uint64_t(s->nchar) * sizeof(int32_t);
    if (s->patChars != nullptr) bytes += uint64_t(s->nchar + s->nPatterns) * sizeof(int32_t);
    if (s->patCounts != nullptr) bytes += uint64_t(s->nPatterns) * sizeof(int32_t);
    if (s->building) {
        bytes += uint64_t(s->nodeCap) * (uint64_t(s->rowLen) + sizeof(int32_t));
        if (s->nodeCount != nullptr) bytes += uint64_t(s->nodeCap) * sizeof(int32_t);
        if (s->charNodes != nullptr) bytes += uint64_t(s->nchar) * sizeof(int32_t);
        bytes += uint64_t(s->hashCap) * (sizeof(uint64_t) + sizeof(int32_t));
    }
    return bytes;
}
