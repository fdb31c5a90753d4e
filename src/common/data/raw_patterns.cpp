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
constexpr uint32_t kMaxStage = 64; // cells a character collects before they enter the store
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
    // Rows and fill counts are written before they are read: no clearing.
    if (reallocBlock(reinterpret_cast<void**>(&s->arena), newCap * rowLen) != 0) return 1;
    if (reallocBlock(reinterpret_cast<void**>(&s->fill), newCap * uint32_t(sizeof(int32_t))) != 0) return 1;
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

// The first position in [from, to) where a and b differ, else to.
int32_t firstMismatch(const uint8_t* a, const uint8_t* b, int32_t from, int32_t to) {
    int32_t i = from;
    for (; i + 8 <= to; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + (__builtin_ctzll(x ^ y) >> 3); // little-endian: lowest byte first
    }
    while (i < to && a[i] == b[i])
        i++;
    return i;
}

// Enters bytes[0 .. n-1] as rows t0 .. t0+n-1 of the pattern that is node's
// first t0 bytes (node -1 with t0 0: a new pattern); the node reached, or -1
// on memory failure.  The same as n refinement steps, with two shortcuts:
// bytes a node already holds and shares need no step, and once the pattern
// is the first to reach a node's end the rest extends the node in one copy.
int32_t refineRun(RawPatData* s, int32_t node, int32_t t0, const uint8_t* bytes, int32_t n) {
    const int32_t end = t0 + n;
    const size_t rowLen = size_t(s->rowLen);
    for (int32_t t = t0; t < end; t++) {
        node = refine(s, node, t, bytes[t - t0]);
        if (node < 0) return -1;
        uint8_t* row = s->arena + size_t(node) * rowLen;
        const int32_t filled = s->fill[node];
        if (filled == t + 1) {
            if (t + 1 < end) std::memcpy(row + t + 1, bytes + (t + 1 - t0), size_t(end - t - 1));
            s->fill[node] = end;
            break;
        }
        const int32_t stop = filled < end ? filled : end;
        t = t0 + firstMismatch(row + t0, bytes, t + 1 - t0, stop - t0) - 1;
    }
    return node;
}

int flushStagedCells(RawPatData* s, uint32_t c) {
    const int32_t n = s->nStaged[c];
    if (n == 0) return 0;
    const int32_t node =
        refineRun(s, s->charNodes[c], s->charRows[c] - n, s->staged + size_t(c) * s->stageLen, n);
    if (node < 0) return 1;
    s->charNodes[c] = node;
    s->nStaged[c] = 0;
    return 0;
}

int flushAllStagedCells(RawPatData* s) {
    if (s->nStaged == nullptr) return 0;
    for (uint32_t c = 0; c < s->nchar; c++)
        if (s->nStaged[c] != 0 && flushStagedCells(s, c) != 0) return 1;
    return 0;
}

void releaseBuildState(RawPatData* s) {
    s->arena = static_cast<uint8_t*>(deallocArray(s->arena));
    s->fill = static_cast<int32_t*>(deallocArray(s->fill));
    s->nodeCount = static_cast<int32_t*>(deallocArray(s->nodeCount));
    s->charNodes = static_cast<int32_t*>(deallocArray(s->charNodes));
    s->charRows = static_cast<int32_t*>(deallocArray(s->charRows));
    s->nStaged = static_cast<uint8_t*>(deallocArray(s->nStaged));
    s->staged = static_cast<uint8_t*>(deallocArray(s->staged));
    s->hashKeys = static_cast<uint64_t*>(deallocArray(s->hashKeys));
    s->hashVals = static_cast<int32_t*>(deallocArray(s->hashVals));
    s->hashCap = s->hashUsed = 0;
    s->nodeCap = s->nNodes = 0;
    s->building = 0;
}

// Sort key of a node: its first eight bytes as a big-endian number (so that
// numeric order is byte order), compared before the rest of the row; the
// keys are contiguous, so most comparisons never touch the arena.
struct NodeKey {
    uint64_t prefix;
    uint32_t node;
    uint32_t unused;
};

struct RowCompareContext {
    const uint8_t* arena;
    size_t rowLen;
};

uint64_t rowPrefix(const uint8_t* row, size_t rowLen) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; i++)
        prefix = (prefix << 8) | (i < rowLen ? row[i] : 0);
    return prefix;
}

int compareNodeKeys(const void* a, const void* b, void* context) {
    const auto* ka = static_cast<const NodeKey*>(a);
    const auto* kb = static_cast<const NodeKey*>(b);
    if (ka->prefix != kb->prefix) return ka->prefix < kb->prefix ? -1 : 1;
    const auto* ctx = static_cast<const RowCompareContext*>(context);
    if (ctx->rowLen <= 8) return 0;
    return std::memcmp(ctx->arena + ka->node * ctx->rowLen + 8, ctx->arena + kb->node * ctx->rowLen + 8,
                       ctx->rowLen - 8);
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
        s->stageLen = rowLen < int32_t(kMaxStage) ? uint32_t(rowLen) : kMaxStage;
        s->charNodes = allocArrayOf<int32_t>(nchar);
        s->charRows = allocArrayOf<int32_t>(nchar);
        s->nStaged = allocArrayOf<uint8_t>(nchar);
        s->staged = static_cast<uint8_t*>(allocArray(s->stageLen, nchar));
        failed = s->charNodes == nullptr || s->charRows == nullptr || s->nStaged == nullptr ||
                 s->staged == nullptr;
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
    if (t != store->charRows[c] || t >= store->rowLen) return 1; // rows must come in order
    const uint32_t n = store->nStaged[c];
    store->staged[size_t(c) * store->stageLen + n] = x;
    store->charRows[c] = t + 1;
    store->nStaged[c] = uint8_t(n + 1);
    if (n + 1 == store->stageLen || t + 1 == store->rowLen) return flushStagedCells(store, c);
    return 0;
}

int rawPatRefineRun(RawPatData* store, int32_t t, uint32_t c0, const uint8_t* cells, uint32_t n) {
    if (store == nullptr || !store->building || store->charNodes == nullptr || c0 > store->nchar ||
        n > store->nchar - c0 || t >= store->rowLen)
        return 1;
    const uint32_t stageLen = store->stageLen;
    const bool lastRow = t + 1 == store->rowLen;
    uint8_t* staged = store->staged + size_t(c0) * stageLen;
    int32_t* rows = store->charRows + c0;
    uint8_t* counts = store->nStaged + c0;
    for (uint32_t i = 0; i < n; i++, staged += stageLen) {
        if (rows[i] != t) return 1; // rows must come in order
        const uint32_t k = counts[i];
        staged[k] = cells[i];
        rows[i] = t + 1;
        counts[i] = uint8_t(k + 1);
        if ((k + 1 == stageLen || lastRow) && flushStagedCells(store, c0 + i) != 0) return 1;
    }
    return 0;
}

int32_t insertFullPatternIntoBSTree(RawPatData* store, const uint8_t* bytes, uint32_t c) {
    if (store == nullptr || !store->building) return -1;
    if (store->charNodes != nullptr && c >= store->nchar) return -1;
    const int32_t node = refineRun(store, -1, 0, bytes, store->rowLen);
    if (node < 0) return -1;
    if (store->charNodes != nullptr) {
        store->charNodes[c] = node;
        store->charRows[c] = store->rowLen;
        store->nStaged[c] = 0;
    }
    if (store->nodeCount != nullptr) store->nodeCount[node]++;
    return node;
}

int widenRawPatData(RawPatData* store, uint32_t m) {
    if (store == nullptr || !store->building || store->charNodes == nullptr) return 1;
    if (m == 0) return 0;
    if (flushAllStagedCells(store) != 0) return 1;
    const uint32_t n = store->nchar + m;
    auto* nodes = allocArrayOf<int32_t>(n);
    auto* rows = allocArrayOf<int32_t>(n);
    auto* counts = allocArrayOf<uint8_t>(n);
    auto* staged = static_cast<uint8_t*>(allocArray(store->stageLen, n));
    if (nodes == nullptr || rows == nullptr || counts == nullptr || staged == nullptr) {
        deallocArray(nodes);
        deallocArray(rows);
        deallocArray(counts);
        deallocArray(staged);
        return 1;
    }
    setIntArrayToValue(nodes, m, -1);
    std::memcpy(nodes + m, store->charNodes, sizeof(int32_t) * store->nchar);
    std::memcpy(rows + m, store->charRows, sizeof(int32_t) * store->nchar);
    deallocArray(store->charNodes);
    deallocArray(store->charRows);
    deallocArray(store->nStaged);
    deallocArray(store->staged);
    store->charNodes = nodes;
    store->charRows = rows;
    store->nStaged = counts;
    store->staged = staged;
    store->nchar = n;
    return 0;
}

int storeDataFromBSTree(RawPatData* store, const DataInfo* data) {
    if (store == nullptr || !store->building) return 1;
    if (flushAllStagedCells(store) != 0) return 1;
    const uint32_t nNodes = store->nNodes, nchar = store->nchar;
    const size_t rowLen = size_t(store->rowLen);
    auto* order = static_cast<NodeKey*>(allocArray(sizeof(NodeKey), nNodes));
    auto* nodeToPattern = allocArrayOf<int32_t>(nNodes);
    auto* newToOld = allocArrayOf<uint32_t>(nNodes);
    auto* patChars = nchar != 0 ? allocPtnList(nchar, 1) : nullptr;
    auto* charToPattern = allocArrayOf<int32_t>(nchar);
    bool failed = (nNodes != 0 && (order == nullptr || nodeToPattern == nullptr || newToOld == nullptr)) ||
                  (nchar != 0 && (patChars == nullptr || charToPattern == nullptr));
    RowCompareContext ctx{store->arena, rowLen};
    uint32_t nPatterns = 0;
    if (!failed) {
        for (uint32_t n = 0; n < nNodes; n++)
            order[n] = NodeKey{rowPrefix(store->arena + n * rowLen, rowLen), n, 0};
        if (nNodes > 1) sortArray(order, nNodes, sizeof(NodeKey), compareNodeKeys, &ctx, kSortThreshold);
        // Number the distinct rows in sorted order.  The building rules make
        // no equal rows; were there any, they would share one pattern (and
        // the first of them would hold its row).
        for (uint32_t i = 0; i < nNodes; i++) {
            if (i == 0 || compareNodeKeys(&order[i - 1], &order[i], &ctx) != 0)
                newToOld[nPatterns++] = order[i].node;
            nodeToPattern[order[i].node] = int32_t(nPatterns - 1);
        }
    }
    auto* patRows = failed ? nullptr : allocArrayOf<uint8_t*>(nPatterns);
    auto* patCounts = failed || !store->countOnly ? nullptr : allocArrayOf<int32_t>(nPatterns);
    failed = failed || (nPatterns != 0 && (patRows == nullptr || (store->countOnly && patCounts == nullptr)));
    if (!failed && nPatterns == nNodes) {
        // The arena itself becomes the row block, put in pattern order in place.
        failed = rearrangeArray(store->arena, nNodes, uint32_t(rowLen), newToOld, nullptr) != 0;
    } else if (!failed) {
        // Equal rows: a new block of the representatives in pattern order.
        auto* rows = static_cast<uint8_t*>(allocArray(uint32_t(rowLen), nPatterns));
        failed = nPatterns != 0 && rows == nullptr;
        for (uint32_t p = 0; !failed && p < nPatterns; p++)
            std::memcpy(rows + p * rowLen, store->arena + newToOld[p] * rowLen, rowLen);
        if (!failed) {
            deallocArray(store->arena);
            store->arena = rows;
            store->nodeCap = nPatterns;
        }
    }
    if (failed) {
        deallocArray(order);
        deallocArray(nodeToPattern);
        deallocArray(newToOld);
        deallocPtnList(patChars);
        deallocArray(charToPattern);
        deallocArray(patRows);
        deallocArray(patCounts);
        return 1;
    }
    if (patCounts != nullptr)
        for (uint32_t n = 0; n < nNodes; n++)
            patCounts[nodeToPattern[n]] += store->nodeCount[n];
    if (nPatterns != 0 && nPatterns < store->nodeCap) // a failed cut keeps the larger block
        reallocBlock(reinterpret_cast<void**>(&store->arena), uint32_t(nPatterns * rowLen));
    uint8_t* rowBlock = nPatterns != 0 ? store->arena : nullptr;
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
    deallocArray(newToOld);
    if (rowBlock != nullptr) store->arena = nullptr; // kept as the row block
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
        if (s->charNodes != nullptr) bytes += uint64_t(s->nchar) * (2 * sizeof(int32_t) + 1 + s->stageLen);
        bytes += uint64_t(s->hashCap) * (sizeof(uint64_t) + sizeof(int32_t));
    }
    return bytes;
}
