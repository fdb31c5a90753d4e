#include "src/common/trees/tree_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/trees/maxtrees.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_lists.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_settings.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/hash_table.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/seg_array.h"
#include "zek/base/sorting.h"
#include "zek/base/string_list.h"
#include "zek/base/strings.h"
#include "zek/base/vector.h"
#include "zek/io/output.h"

int32_t gSpecialNodeDex = -1;

namespace {

TreeBuf* gActiveTreeBuf = nullptr;

// The bucket array stops growing here (16 MB); chains stay short because
// duplicates of one topology are never stored twice in a tested buffer.
// Below it the buckets grow with the trees held (at most two per bucket
// after each growth), never with the capacity: a capacity (Maxtrees) is a
// ceiling that may lie far above what a search ever stores.
constexpr uint32_t kMaxDupBuckets = 1u << 22;
// Initial extent of the per-slot stores; they grow on demand.
constexpr uint32_t kInitialSlots = 1024;

bool isMainBuffer(const TreeBuf* tb) {
    const DataInfo* data = activeDataInfo();
    return tb != nullptr && data != nullptr && data->mainTreeBuf == tb;
}

TreeBuf* orActive(TreeBuf* tb) {
    return tb != nullptr ? tb : getActiveTreeBuffer();
}
const TreeBuf* orActive(const TreeBuf* tb) {
    return tb != nullptr ? tb : getActiveTreeBuffer();
}

uint32_t bucketsFor(uint32_t capacity) {
    return uint32_t(
        std::max<uint64_t>(1024, powerOfTwoFloor(std::min(std::max(capacity, 1u), kMaxDupBuckets))));
}

// The duplicate table's hash of a record: eight bytes a step, then a final
// mix so that the low bits (the bucket) depend on every byte.  Records run to
// thousands of bytes, which a hash taking a byte a step made a visible part
// of storing a tree.
uint32_t recordHash(const void* key, uint32_t length) {
    const auto* p = static_cast<const uint8_t*>(key);
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t w = 0;
    for (uint32_t k = 0; i < length; ++i, k += 8)
        w |= uint64_t(p[i]) << k;
    h = (h ^ w) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return uint32_t(h);
}

// A duplicate table with room for `entries` trees.
HashTable* makeDupTable(uint32_t entries) {
    HashTable* t = createHashTable(1024, bucketsFor(entries), kHashCaller, recordHash);
    if (t != nullptr && ensureHashChainSize(t, std::max(entries, 1u)) != 0) t = destroyHashTable(t);
    return t;
}

// Room in the chain of the duplicate table for entry `entry`: it doubles
// (the vector's own growth is a fixed step).
int dupChainRoom(HashTable* t, uint32_t entry) {
    const uint32_t capacity = t->chain->capacity;
    if (entry <= capacity) return 0;
    const uint64_t doubled = std::min<uint64_t>(uint64_t(capacity) * 2, UINT32_MAX);
    return ensureHashChainSize(t, uint32_t(std::max<uint64_t>(doubled, entry)));
}

uint64_t recordBytes(const TreeBuf* tb, uint64_t segments) {
    return segments * tb->recordsPerSegment * tb->recordSize;
}

// Maps the records to `segments` segments.  Growing doubles the store at
// least, so that storing trees one by one maps memory a logarithmic number of
// times; new records are fresh zero pages (huge pages once the store is
// large), and records already stored keep their contents (not their
// addresses).  false when the memory cannot be had (the store is kept).
bool mapRecords(TreeBuf* tb, uint32_t segments) {
    void* block = tb->records;
    if (reallocGrowableBlock(&block, recordBytes(tb, tb->numSegments), recordBytes(tb, segments)) != 0)
        return false;
    tb->records = static_cast<uint8_t*>(block);
    tb->numSegments = segments;
    return true;
}

// The record of slot, growing the store with grow; null beyond the store.
uint8_t* recordAt(TreeBuf* tb, uint32_t slot, bool grow) {
    const uint32_t seg = slot >> tb->segmentShift;
    if (seg >= tb->numSegments) {
        // Doubling stops at the segments that slot numbers can address.
        const uint64_t most = (uint64_t(UINT32_MAX) >> tb->segmentShift) + 1;
        const uint64_t doubled = std::min(2 * uint64_t(tb->numSegments), most);
        if (!grow || !mapRecords(tb, uint32_t(std::max<uint64_t>(seg + 1, doubled)))) return nullptr;
    }
    return tb->records + size_t(slot) * tb->recordSize;
}

const uint8_t* recordAt(const TreeBuf* tb, uint32_t slot) {
    if ((slot >> tb->segmentShift) >= tb->numSegments) return nullptr;
    return tb->records + size_t(slot) * tb->recordSize;
}

void freeSegmentsFrom(TreeBuf* tb, uint32_t keep) {
    if (keep < tb->numSegments) mapRecords(tb, keep);
}

} // namespace

// The branch lengths of a buffer: one room per slot in one growable block,
// each tree's lengths at the narrowest width that gives them back exactly.
// Lengths read from text with d decimals are whole multiples of 10^-d, and
// the integer m of each, divided by 10^d, gives the double that the text
// was read as (both are the correctly rounded value of the same number):
// those are kept as 2- or 4-byte integers, anything else as doubles.
// Memory is touched only as lengths are stored, a quarter of it for the
// lengths of most tree files.
struct BranchLengthStore {
    struct Slot {
        uint64_t offset; // of the slot's room in bytes
        uint32_t room;   // bytes of the room, 0 for none
        uint32_t count;  // lengths stored
        uint8_t width;   // 2, 4 or 8 bytes a length; 0 when none are stored
        uint8_t scale;   // decimals d of the integers (a length is m / 10^d)
    };
    uint8_t* bytes;   // the rooms, in one growable block
    uint64_t mapped;  // bytes mapped
    uint64_t used;    // bytes handed out as rooms
    uint64_t garbage; // bytes of rooms that no slot holds any more
    Slot* slots;      // per slot, in one growable block
    uint32_t numSlots;
};

namespace {

using LengthSlot = BranchLengthStore::Slot;

constexpr double kPow10[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

BranchLengthStore* destroyLengthStore(BranchLengthStore* s) {
    if (s == nullptr) return nullptr;
    deallocGrowableBlock(s->bytes, s->mapped);
    deallocGrowableBlock(s->slots, uint64_t(s->numSlots) * sizeof(LengthSlot));
    return static_cast<BranchLengthStore*>(deallocBlock(s));
}

// The index entry of slot, growing the index with grow; null beyond it or
// when growing fails.
LengthSlot* lengthSlot(BranchLengthStore* s, uint32_t slot, bool grow) {
    if (slot < s->numSlots) return s->slots + slot;
    if (!grow) return nullptr;
    const uint64_t doubled = std::min<uint64_t>(2 * uint64_t(s->numSlots), UINT32_MAX);
    const uint32_t n = uint32_t(std::max<uint64_t>({uint64_t(slot) + 1, doubled, 64}));
    void* block = s->slots;
    if (reallocGrowableBlock(&block, uint64_t(s->numSlots) * sizeof(LengthSlot),
                             uint64_t(n) * sizeof(LengthSlot)) != 0)
        return nullptr;
    s->slots = static_cast<LengthSlot*>(block);
    s->numSlots = n;
    return s->slots + slot;
}

const LengthSlot* lengthSlot(const BranchLengthStore* s, uint32_t slot) {
    return slot < s->numSlots ? s->slots + slot : nullptr;
}

// Moves the rooms down over the garbage, in the order they lie.
void compactLengths(BranchLengthStore* s) {
    std::vector<uint32_t> order;
    for (uint32_t i = 0; i < s->numSlots; ++i)
        if (s->slots[i].room != 0) order.push_back(i);
    std::sort(order.begin(), order.end(),
              [s](uint32_t a, uint32_t b) { return s->slots[a].offset < s->slots[b].offset; });
    uint64_t at = 0;
    for (const uint32_t i : order) {
        LengthSlot& e = s->slots[i];
        if (e.offset != at) std::memmove(s->bytes + at, s->bytes + e.offset, e.room);
        e.offset = at;
        at += e.room;
    }
    s->used = at;
    s->garbage = 0;
}

// A room of `bytes` bytes for slot: its own when large enough, else a new
// one (the old one becomes garbage, cleared away before the block grows when
// it is at least half of what is used).  Null when memory runs out.
uint8_t* lengthRoom(BranchLengthStore* s, uint32_t slot, uint32_t bytes) {
    LengthSlot* e = lengthSlot(s, slot, true);
    if (e == nullptr) return nullptr;
    if (e->room >= bytes) return s->bytes + e->offset;
    s->garbage += e->room;
    *e = LengthSlot{};
    const uint64_t need = (uint64_t(bytes) + 7) & ~uint64_t(7);
    if (s->used + need > s->mapped && s->garbage >= s->used / 2) compactLengths(s);
    if (s->used + need > s->mapped) {
        const uint64_t size = std::max<uint64_t>({s->used + need, 2 * s->mapped, 1u << 16});
        void* block = s->bytes;
        if (reallocGrowableBlock(&block, s->mapped, size) != 0) return nullptr;
        s->bytes = static_cast<uint8_t*>(block);
        s->mapped = size;
    }
    e->offset = s->used;
    e->room = uint32_t(need);
    s->used += need;
    return s->bytes + e->offset;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Stores count lengths in slot: as integers of `decimals` decimals when each
// comes back bit for bit (2 bytes when all fit), else as doubles.  false when
// memory runs out.
bool writeLengths(BranchLengthStore* s, uint32_t slot, const double* lens, uint32_t count, int decimals) {
    thread_local std::vector<int32_t> whole;
    uint8_t width = 8;
    if (decimals >= 0 && decimals <= 9) {
        if (whole.size() < count) whole.resize(count);
        const double scale = kPow10[decimals];
        uint32_t widest = 0; // of the magnitudes, which stay below 2^31
        uint32_t i = 0;
        for (; i < count; ++i) {
            const double x = lens[i] * scale;
            if (!(std::fabs(x) < 2147483647.0)) break;
            const auto m = int32_t(std::nearbyint(x));
            if (!sameBits(double(m) / scale, lens[i])) break;
            whole[i] = m;
            widest |= uint32_t(m < 0 ? -m : m);
        }
        if (i == count) width = widest <= 0x7FFF ? 2 : 4;
    }
    uint8_t* room = lengthRoom(s, slot, count * width);
    if (room == nullptr) return false;
    if (width == 2) {
        auto* out = reinterpret_cast<int16_t*>(room);
        for (uint32_t i = 0; i < count; ++i)
            out[i] = int16_t(whole[i]);
    } else if (width == 4) {
        std::memcpy(room, whole.data(), sizeof(int32_t) * count);
    } else {
        std::memcpy(room, lens, sizeof(double) * count);
    }
    LengthSlot& e = s->slots[slot];
    e.count = count;
    e.width = width;
    e.scale = uint8_t(width == 8 ? 0 : decimals);
    return true;
}

// The i-th length of a slot's room.
double lengthAt(const BranchLengthStore* s, const LengthSlot& e, uint32_t i) {
    const uint8_t* p = s->bytes + e.offset;
    if (e.width == 2) {
        int16_t m;
        std::memcpy(&m, p + 2 * size_t(i), 2);
        return double(m) / kPow10[e.scale];
    }
    if (e.width == 4) {
        int32_t m;
        std::memcpy(&m, p + 4 * size_t(i), 4);
        return double(m) / kPow10[e.scale];
    }
    double x;
    std::memcpy(&x, p + 8 * size_t(i), 8);
    return x;
}

// Copies the lengths of slot i of a to slot j of b (at most `most` of them);
// a slot without lengths makes j one.  false when memory runs out.
bool copyLengthSlot(BranchLengthStore* a, uint32_t i, BranchLengthStore* b, uint32_t j, uint32_t most) {
    if (a == b && i == j) return true;
    const LengthSlot* from = lengthSlot(static_cast<const BranchLengthStore*>(a), i);
    if (from == nullptr || from->width == 0) {
        if (LengthSlot* e = lengthSlot(b, j, false); e != nullptr) e->count = e->width = 0;
        return true;
    }
    const LengthSlot copy = *from;
    const uint32_t count = std::min(copy.count, most);
    const uint32_t bytes = count * copy.width;
    // Within one store the new room may move the source's bytes.
    thread_local std::vector<uint8_t> held;
    const uint8_t* source = a->bytes + copy.offset;
    if (a == b) {
        held.assign(source, source + bytes);
        source = held.data();
    }
    uint8_t* room = lengthRoom(b, j, bytes);
    if (room == nullptr) return false;
    std::memcpy(room, source, bytes);
    LengthSlot& e = b->slots[j];
    e.count = count;
    e.width = copy.width;
    e.scale = copy.scale;
    return true;
}

// Drops the lengths of slots from n on and the index beyond n.
void dropLengthSlotsFrom(BranchLengthStore* s, uint32_t n) {
    if (n >= s->numSlots) return;
    for (uint32_t i = n; i < s->numSlots; ++i)
        s->garbage += s->slots[i].room;
    void* block = s->slots;
    if (reallocGrowableBlock(&block, uint64_t(s->numSlots) * sizeof(LengthSlot),
                             uint64_t(n) * sizeof(LengthSlot)) == 0) {
        s->slots = static_cast<LengthSlot*>(block);
        s->numSlots = n;
    } else {
        std::memset(s->slots + n, 0, (s->numSlots - n) * sizeof(LengthSlot));
    }
    if (s->garbage >= s->used / 2) compactLengths(s);
}

uint32_t entryAt(const TreeBuf* tb, const uint8_t* rec, uint32_t i) {
    if (tb->entryWidth == 1) return rec[i];
    uint16_t v;
    std::memcpy(&v, rec + 2 * i, 2);
    return v;
}

// Bytes compared and hashed: entries 0 .. 2P-1.
uint32_t keyBytes(const TreeBuf* tb, const uint8_t* rec) {
    return 2 * entryAt(tb, rec, 0) * uint32_t(tb->entryWidth);
}

uint32_t bucketOf(const TreeBuf* tb, const uint8_t* rec) {
    return getHashValue(rec, keyBytes(tb, rec), tb->dupTable);
}

// Encodes the tree into e from its canonical preorder (pre[0] the root,
// count nodes); returns the entries before the trailer, or 0 when the record
// would overflow.  The root's first child c and its subtree are written; a
// tip without a next sibling carries the number of groups it closes (its
// `key`: one more than its parent's when it is a last child that is not also
// the first).
template <typename E>
uint32_t encodeTree(const Tree* tree, TreeNode* const* pre, uint32_t count, E* e, uint32_t maxEntries,
                    uint32_t F) {
    TreeNode* root = tree->root;
    TreeNode* c = root->firstChild;
    const TreeNode* stop = c->nextSib != nullptr ? c->nextSib->prev : tree->seqTail;
    const TreeNode* special = tree->lastRearrNode;
    gSpecialNodeDex = -1;
    uint32_t pos = 2;
    for (uint32_t i = 1; i < count; ++i) {
        TreeNode* v = pre[i];
        if (pos + 4 > maxEntries) return 0;
        const bool tip = v->firstChild == nullptr;
        const TreeNode* a = v->anc;
        v->key = v != c && v != a->firstChild && v->nextSib == nullptr ? a->key + 1 : 0;
        e[pos] = E(uint32_t(v->number) + (tip ? F : 0));
        e[pos + 1] =
            E(v->nextSib != nullptr ? uint32_t(v->nextSib->number) : F + (tip ? uint32_t(v->key) : 0));
        pos += 2;
        if (v == special) gSpecialNodeDex = v->number;
        if (v == stop) break;
    }
    e[0] = E(pos / 2);
    e[1] = E(root->number < 0 ? F : uint32_t(root->number));
    e[pos] = E(gSpecialNodeDex >= 0 ? 1 : 0);
    e[pos + 1] = E(gSpecialNodeDex >= 0 ? uint32_t(gSpecialNodeDex) : 0);
    return pos;
}

template <typename E> uint32_t decodeTree(const E* e, uint32_t F, Tree* tree) {
    const uint32_t P = e[0];
    const uint32_t mask = F - 1;
    TreeNode* root;
    uint32_t tips;
    if (e[1] == F) {
        root = tree->nodes;
        tips = 0;
        tree->flags = TREE_ROOTED;
    } else {
        root = tree->tips + e[1];
        tips = 1;
        tree->flags = 0;
    }
    TreeNode* first = tree->tips + (e[2] & mask);
    root->firstChild = first;
    first->anc = root;
    TreeNode* prev = root;
    for (uint32_t i = 1; i < P; ++i) {
        const uint32_t A = e[2 * i];
        const uint32_t B = e[2 * i + 1];
        TreeNode* v = tree->tips + (A & mask);
        if (A & F) {
            ++tips;
        } else {
            TreeNode* child = tree->tips + (e[2 * i + 2] & mask);
            v->firstChild = child;
            child->anc = v;
        }
        if ((B & F) == 0) {
            TreeNode* sib = tree->tips + B;
            v->nextSib = sib;
            sib->anc = v->anc;
        }
        prev->next = v;
        v->prev = prev;
        prev = v;
    }
    prev->next = nullptr;
    tree->seqTail = prev;
    if (e[2 * P] != 0) tree->lastRearrNode = tree->tips + e[2 * P + 1];
    first->prev = nullptr;
    tree->root = root;
    tree->tipsOnTree = tips;
    tree->flags |= TREE_SEQ_VALID;
    return P;
}

// Weight store access: slots are set to 1.0 as the store grows.
double* weightSlot(TreeBuf* tb, uint32_t slot) {
    SegArray* w = tb->weights;
    const uint32_t before = w->capacity;
    auto* p = static_cast<double*>(getSegArrayLoc(w, slot, 1));
    if (p == nullptr) return nullptr;
    for (uint32_t i = before; i < w->capacity; ++i)
        *static_cast<double*>(getSegArrayLoc(w, i, 0)) = 1.0;
    return p;
}

int createWeightStore(TreeBuf* tb) {
    tb->weights = createSegArray(sizeof(double), std::max(1u, std::min(tb->capacity, kInitialSlots)), 1, 0);
    if (tb->weights == nullptr) return 1;
    for (uint32_t i = 0; i < tb->weights->capacity; ++i)
        *static_cast<double*>(getSegArrayLoc(tb->weights, i, 0)) = 1.0;
    return 0;
}

SegArray* createSlotStore(const TreeBuf* tb, uint32_t elemSize, uint32_t segKB) {
    return createSegArray(elemSize, std::max(1u, std::min(tb->capacity, kInitialSlots)), segKB, 0);
}

void markWeight(TreeBuf* tb, double w) {
    if (!(w == 1.0)) tb->nonUnitWeights = 1; // NaN counts as not 1
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and sizing
// ---------------------------------------------------------------------------

TreeRecordGeometry treeRecordGeometry(uint32_t nTips) {
    TreeRecordGeometry g{};
    g.entryWidth = nTips < 64 ? 1 : 2;
    g.recordSize = g.entryWidth == 1 ? 4 * nTips + 2 : 8 * nTips + 4;
    g.segmentBytes = nTips >= 1024 ? 256 * 1024 : 32 * 1024;
    g.recordsPerSegment = uint32_t(powerOfTwoFloor(std::max(1u, g.segmentBytes / g.recordSize)));
    return g;
}

TreeBuf* createTreeBuffer(uint32_t nTips, uint32_t capacity, int withWeights, int withScores, int withNames) {
    auto* tb = static_cast<TreeBuf*>(allocBlock(sizeof(TreeBuf)));
    if (tb == nullptr) return nullptr;
    const TreeRecordGeometry g = treeRecordGeometry(nTips);
    tb->entryWidth = g.entryWidth;
    tb->recordSize = g.recordSize;
    tb->recordsPerSegment = g.recordsPerSegment;
    tb->segmentShift = uint32_t(__builtin_ctz(g.recordsPerSegment));
    tb->tipFlag = g.entryWidth == 1 ? 0x80 : 0x8000;
    tb->maxTips = tb->origMaxTips = nTips;
    tb->maxNodes = 2 * nTips + 1;
    const uint64_t rounded =
        (uint64_t(capacity) + g.recordsPerSegment - 1) / g.recordsPerSegment * g.recordsPerSegment;
    tb->capacity = uint32_t(std::min<uint64_t>(rounded, UINT32_MAX));
    tb->dupTable = makeDupTable(std::min(tb->capacity, kInitialSlots));
    bool failed = tb->dupTable == nullptr;
    if (!failed && withWeights) failed = createWeightStore(tb) != 0;
    if (!failed && withScores) failed = (tb->scores = createSlotStore(tb, sizeof(double), 1)) == nullptr;
    if (!failed && withNames) failed = (tb->names = createSlotStore(tb, sizeof(char*), 1)) == nullptr;
    if (failed) return destroyTreeBuffer(tb);
    return tb;
}

int allocMainTreeBuffer(uint32_t nTips, uint32_t capacity, int withWeights) {
    DataInfo* data = activeDataInfo();
    if (data == nullptr) return 1;
    TreeBuf* tb = createTreeBuffer(nTips, capacity, withWeights);
    if (tb == nullptr) return 1;
    data->mainTreeBuf = tb;
    gActiveTreeBuf = tb;
    return 0;
}

TreeBuf* destroyTreeBuffer(TreeBuf* tb) {
    if (tb == nullptr) return nullptr;
    emptyTreeBuffer(tb, false);
    freeSegmentsFrom(tb, 0);
    destroyHashTable(tb->dupTable);
    if (tb == gActiveTreeBuf) gActiveTreeBuf = nullptr;
    deallocBlock(tb);
    return nullptr;
}

uint32_t getTreeBufferCapacity(const TreeBuf* tb) {
    return tb != nullptr ? tb->capacity : 0;
}

int setTreeBufferCapacity(TreeBuf* tb, uint32_t n) {
    if (tb == nullptr || n == tb->capacity) return 0;
    if (n < tb->capacity) {
        freeSegmentsFrom(tb, (n + tb->recordsPerSegment - 1) >> tb->segmentShift);
        if (tb->branchLengths != nullptr) dropLengthSlotsFrom(tb->branchLengths, std::max(n, 1u));
        if (tb->weights != nullptr) shrinkSegArray(tb->weights, std::max(n, 1u), 0);
        if (tb->names != nullptr) {
            for (uint32_t i = n; i < tb->names->capacity; ++i) {
                auto** p = static_cast<char**>(getSegArrayLoc(tb->names, i, 0));
                *p = static_cast<char*>(deallocBlock(*p));
            }
            shrinkSegArray(tb->names, std::max(n, 1u), 0);
        }
        if (tb->nameNumbers != nullptr) shrinkSegArray(tb->nameNumbers, std::max(n, 1u), 0);
    }
    if (isMainBuffer(tb)) deleteTreeSets(1);
    tb->capacity = n;
    return 0;
}

TreeBuf* getMainTreeBuffer(const DataInfo* data) {
    if (data == nullptr) data = activeDataInfo();
    return data != nullptr ? data->mainTreeBuf : nullptr;
}

void setMainTreeBuffer(TreeBuf* tb) {
    if (DataInfo* data = activeDataInfo(); data != nullptr) data->mainTreeBuf = tb;
}

void setActiveTreeBuffer(TreeBuf* tb) {
    gActiveTreeBuf = tb;
}

TreeBuf* getActiveTreeBuffer() {
    return gActiveTreeBuf != nullptr ? gActiveTreeBuf : getMainTreeBuffer(nullptr);
}

// ---------------------------------------------------------------------------
// Counting and flags
// ---------------------------------------------------------------------------

uint32_t numTreesInBuffer(const TreeBuf* tb) {
    return tb != nullptr ? tb->count : 0;
}

uint32_t numTreesInMainBuffer(const DataInfo* data) {
    return numTreesInBuffer(getMainTreeBuffer(data));
}

bool isTreeBufferEmpty(const TreeBuf* tb) {
    return tb == nullptr || tb->count == 0;
}

bool isTreeBufferFull(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr && tb->count == getMaxtreesValue() && isMaxtreesFixed();
}

uint32_t incrementNumTrees(TreeBuf* tb) {
    return ++tb->count;
}
void decrementNumTrees(TreeBuf* tb) {
    if (tb->count > 0) --tb->count;
}

uint32_t setNumTreesInBuffer(TreeBuf* tb, uint32_t n) {
    tb->count = n;
    rehashTreeBuffer(tb, false);
    return n;
}

void setNumTreesToZero(TreeBuf* tb) {
    tb = orActive(tb);
    if (tb == nullptr) return;
    tb->count = 0;
    // The names belonged to the trees that are gone (a search stores its own
    // trees next, and they have none).
    if (tb->names != nullptr) tb->names = destroySegArray(tb->names, 1);
    tb->nameNumbers = destroySegArray(tb->nameNumbers, 0);
    tb->namePrefix[0] = '\0';
    tb->nameNumberOffset = 0;
    tb->haveNames = tb->haveStringNames = tb->nameNumbersDiffer = 0;
    if (tb->dupTable != nullptr) clearHashTable(tb->dupTable);
    tb->tableStale = 0;
}

bool areTreesRooted(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr && tb->rooted;
}

void setRootededness(TreeBuf* tb, bool rooted) {
    if ((tb = orActive(tb)) != nullptr) tb->rooted = rooted ? 1 : 0;
}

int32_t getMatchingTree(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr ? tb->matchingTree : 0;
}

uint32_t getTreeBufMaxTips(const TreeBuf* tb) {
    return tb != nullptr ? tb->maxTips : 0;
}

uint32_t numNodesInTree(const TreeBuf* tb, uint32_t slot) {
    const uint8_t* rec = recordAt(tb, slot);
    return rec != nullptr ? entryAt(tb, rec, 0) : 0;
}

StringList* getTreeBufNameList(const TreeBuf* tb) {
    return tb != nullptr ? tb->taxonLabels : nullptr;
}

StringList* setTreebufNameList(TreeBuf* tb, StringList* list, bool freeOld) {
    StringList* old = tb->taxonLabels;
    tb->taxonLabels = list;
    tb->maxTips = list != nullptr ? std::min(numStringListItems(list), tb->origMaxTips) : tb->origMaxTips;
    if (freeOld) old = destroyStringList(old);
    return old;
}

RBSet* getTreebufOutgroupSet(const TreeBuf* tb) {
    return tb != nullptr ? tb->outgroup : nullptr;
}

RBSet* setTreebufOutgroupSet(TreeBuf* tb, RBSet* set, bool freeOld) {
    RBSet* old = tb->outgroup;
    tb->outgroup = set;
    if (freeOld) old = destroySet(old);
    return old;
}

const char* taxLabelForMainTreeBuf(const DataInfo* data, int i) {
    const TreeBuf* tb = getMainTreeBuffer(data);
    if (tb != nullptr && tb->taxonLabels != nullptr) return getStringFromList(tb->taxonLabels, uint32_t(i));
    return getTaxLabel(data != nullptr ? data : activeDataInfo(), i);
}

// ---------------------------------------------------------------------------
// Storing and taking out
// ---------------------------------------------------------------------------

const uint8_t* treeRecord(const TreeBuf* tb, uint32_t slot) {
    return recordAt(tb, slot);
}

uint32_t treeRecordBytes(const TreeBuf* tb, uint32_t slot) {
    const uint8_t* rec = recordAt(tb, slot);
    return rec != nullptr ? keyBytes(tb, rec) : 0;
}

namespace {

// The traversal sequence of the tree last put in canonical form, as an
// array: the branch lengths stored next are read from it, each node's
// length independently of the others, instead of along the sequence's links.
struct LastPreorder {
    const Tree* tree = nullptr;
    uint32_t count = 0;
    std::vector<TreeNode*> nodes;
};
thread_local LastPreorder gLastPreorder;

// The tree's sequence from gLastPreorder while it is still the tree's own
// (the same tree, its sequence still valid, the same ends); else null.
TreeNode* const* lastPreorderOf(const Tree* tree, uint32_t* count) {
    const LastPreorder& last = gLastPreorder;
    if (last.tree != tree || last.count < 2 || (tree->flags & TREE_SEQ_VALID) == 0 || tree->root == nullptr ||
        last.nodes[0] != tree->root || last.nodes[1] != tree->root->next ||
        last.nodes[last.count - 1] != tree->seqTail)
        return nullptr;
    *count = last.count;
    return last.nodes.data();
}

// Canonical form and encoding into rec; 0 when the tree does not fit.
uint32_t canonicalEncode(TreeBuf* tb, Tree* tree, uint8_t* rec) {
    LastPreorder& last = gLastPreorder;
    if (last.nodes.size() < tree->capacityNodes) last.nodes.resize(tree->capacityNodes);
    last.tree = tree;
    last.count = makeCanonicalForm(tree, int32_t(tb->maxTips), last.nodes.data());
    if (last.count < 2) return 0;
    const uint32_t maxEntries = tb->recordSize / uint32_t(tb->entryWidth);
    if (tb->entryWidth == 1) return encodeTree(tree, last.nodes.data(), last.count, rec, maxEntries, 0x80);
    uint16_t* e = reinterpret_cast<uint16_t*>(rec); // records of 2-byte entries start at even offsets
    return encodeTree(tree, last.nodes.data(), last.count, e, maxEntries, 0x8000);
}

// The first stored tree (other than slot `self`) whose record equals rec, or 0.
uint32_t findEqual(TreeBuf* tb, const uint8_t* rec, const uint8_t* self) {
    const uint32_t bytes = keyBytes(tb, rec);
    for (uint32_t e = firstHashEntry(tb->dupTable, bucketOf(tb, rec)); e != 0;
         e = nextHashEntry(tb->dupTable)) {
        const uint8_t* other = recordAt(tb, e - 1);
        if (other == nullptr || other == self) continue;
        if (std::memcmp(other, rec, bytes) == 0) return e;
    }
    return 0;
}

} // namespace

int putTree(Tree* tree, TreeBuf* tb, int testDuplicate) {
    tb = orActive(tb);
    if (tb == nullptr) return -3;
    const uint32_t k = tb->count;
    const bool main = isMainBuffer(tb);
    if (main) {
        if (k >= getMaxtreesValue() && isMaxtreesFixed()) return -1;
    } else if (k >= tb->capacity) {
        // A capacity of 0 stays 0; the store grows on demand.
        tb->capacity = uint32_t(std::min<uint64_t>(uint64_t(tb->capacity) * 2, UINT32_MAX));
    }
    uint8_t* rec = recordAt(tb, k, true);
    if (rec == nullptr) return -3;
    if (canonicalEncode(tb, tree, rec) == 0) return -3;
    if (testDuplicate && k > 0) {
        const uint32_t equal = tb->dupTable != nullptr ? findEqual(tb, rec, rec) : 0;
        if (equal != 0) {
            tb->matchingTree = int32_t(equal);
            return 0;
        }
        tb->matchingTree = 0;
    }
    if (main && k >= getMaxtreesValue()) {
        const int rule = applyMaxtreesIncreaseRule(k);
        if (rule != 0) return rule;
        rec = recordAt(tb, k, true); // the store may have been resized
        if (rec == nullptr) return -3;
    }
    tb->rooted = (tree->flags & TREE_ROOTED) ? 1 : 0;
    if (testDuplicate && tb->dupTable != nullptr && !tb->tableStale &&
        getHashTableSize(tb->dupTable) < kMaxDupBuckets && k + 1 > 4 * getHashTableSize(tb->dupTable) &&
        rehashTreeBuffer(tb, true) != 0)
        return -3;
    tb->count = k + 1;
    if (testDuplicate && tb->dupTable != nullptr) {
        if (dupChainRoom(tb->dupTable, k + 1) != 0 ||
            insertIntoHashTable(k + 1, bucketOf(tb, rec), tb->dupTable) != 0) {
            tb->count = k;
            return -3;
        }
    } else {
        tb->tableStale = 1;
    }
    return int(k + 1);
}

uint32_t compactRepToTree(TreeBuf* tb, uint32_t slot, Tree* tree) {
    tb = orActive(tb);
    initNodes(tree, tb->maxTips);
    tree->flags = 0;
    const uint8_t* rec = recordAt(tb, slot);
    if (rec == nullptr) return 0;
    uint32_t P;
    if (tb->entryWidth == 1) {
        P = decodeTree(rec, 0x80, tree);
    } else {
        P = decodeTree(reinterpret_cast<const uint16_t*>(rec), 0x8000, tree);
    }
    applyBasalBorrowing(tree);
    return P;
}

int getTree(TreeBuf* tb, uint32_t n, Tree* tree) {
    tb = orActive(tb);
    tree->lastRearrNode = nullptr;
    tree->treeNum = int32_t(n);
    const uint32_t P = compactRepToTree(tb, n - 1, tree);
    const uint32_t t = tree->tipsOnTree;
    const bool binary = tb->rooted ? P == 2 * t : P + 2 == 2 * t;
    if (binary)
        tree->flags |= TREE_BINARY;
    else
        tree->flags &= ~TREE_BINARY;
    if (tb->branchLengths != nullptr && (!isMainBuffer(tb) || haveUserBranchLengths())) {
        if (const LengthSlot* e = lengthSlot(tb->branchLengths, n - 1); e != nullptr) {
            const uint32_t count = e->width != 0 ? std::min(e->count, tb->maxNodes) : 0;
            uint32_t i = 0;
            TreeNode* v = tree->root;
            for (; v != nullptr && i < count; v = v->next)
                v->brlen = lengthAt(tb->branchLengths, *e, i++);
            for (; v != nullptr && i < tb->maxNodes; v = v->next, ++i)
                v->brlen = 0.0;
        }
    }
    if (tb->supportValues != nullptr) {
        uint32_t i = 0;
        for (TreeNode* v = tree->root->firstChild; v != nullptr && i < tb->maxNodes; v = v->next)
            v->support = tb->supportValues[i++];
    }
    tree->maxTips = tb->maxTips;
    forgetLastTreeOptimized();
    return 0;
}

uint32_t treeInBuffer(TreeBuf* src, uint32_t n, TreeBuf* other) {
    const uint8_t* rec = recordAt(src, n - 1);
    if (rec == nullptr || other->dupTable == nullptr) return 0;
    return findEqual(other, rec, rec);
}

uint32_t markMatchingTrees(TreeBuf* tb, Tree* tree, RBSet* set) {
    TreeBuf* main = getMainTreeBuffer(nullptr);
    if (main == nullptr || tb == nullptr || tb->dupTable == nullptr) return 0;
    uint8_t* scratch = recordAt(main, main->count, true);
    if (scratch == nullptr) return 0;
    const TreeNode* keep = tree->lastRearrNode;
    tree->lastRearrNode = nullptr;
    const uint32_t ok = canonicalEncode(main, tree, scratch);
    tree->lastRearrNode = const_cast<TreeNode*>(keep);
    if (ok == 0) return 0;
    const uint32_t bytes = keyBytes(main, scratch);
    uint32_t found = 0;
    for (uint32_t e = firstHashEntry(tb->dupTable, getHashValue(scratch, bytes, tb->dupTable)); e != 0;
         e = nextHashEntry(tb->dupTable)) {
        const uint8_t* other = recordAt(tb, e - 1);
        if (other != nullptr && other != scratch && std::memcmp(other, scratch, bytes) == 0) {
            addItemToSet(set, e - 1);
            ++found;
        }
    }
    return found;
}

int insertTreeIntoHashTable(TreeBuf* tb, uint32_t n) {
    const uint8_t* rec = recordAt(tb, n - 1);
    if (rec == nullptr || tb->dupTable == nullptr || dupChainRoom(tb->dupTable, n) != 0) return 1;
    return insertIntoHashTable(n, bucketOf(tb, rec), tb->dupTable);
}

// ---------------------------------------------------------------------------
// Copying
// ---------------------------------------------------------------------------

int appendTreeToBuffer(TreeBuf* src, uint32_t n, TreeBuf* dst) {
    uint8_t* to = recordAt(dst, dst->count, true); // first: growing may move src's records when src is dst
    const uint8_t* from = recordAt(src, n - 1);
    if (from == nullptr || to == nullptr) return 1;
    std::memcpy(to, from, std::min(src->recordSize, dst->recordSize));
    if (copyExtraTreeData(src, n - 1, dst, dst->count) != 0) return 1;
    if (dst->dupTable != nullptr &&
        (dupChainRoom(dst->dupTable, dst->count + 1) != 0 ||
         insertIntoHashTable(dst->count + 1, bucketOf(dst, to), dst->dupTable) != 0))
        return 1;
    ++dst->count;
    return 0;
}

int copyTreeBuffer(TreeBuf* src, TreeBuf* dst) {
    setNumTreesToZero(dst);
    for (uint32_t n = 1; n <= src->count; ++n)
        if (appendTreeToBuffer(src, n, dst) != 0) return 1;
    dst->rooted = src->rooted;
    dst->nameNumberOffset = src->nameNumberOffset;
    std::memcpy(dst->namePrefix, src->namePrefix, sizeof dst->namePrefix);
    dst->maxBrlenDecimals = dst->branchLengths != nullptr ? src->maxBrlenDecimals : 0;
    dst->nonUnitWeights = 0;
    dst->haveNames = 0;
    return 0;
}

TreeBuf* cloneTreeBuffer(TreeBuf* src, bool withBranchLengths) {
    TreeBuf* dst = createTreeBuffer(src->origMaxTips, src->capacity, 0);
    if (dst == nullptr) return nullptr;
    if (withBranchLengths && src->branchLengths != nullptr && allocBranchLens(dst) != 0)
        return destroyTreeBuffer(dst);
    if (copyTreeBuffer(src, dst) != 0) return destroyTreeBuffer(dst);
    return dst;
}

int moveTrees(TreeBuf* tb, uint32_t from, uint32_t to, uint32_t n, bool withExtra, bool rehash) {
    tb = orActive(tb);
    if (from == to) return 0;
    int failed = 0;
    if (withExtra && tb->haveNames && tb->nameNumbers == nullptr && tb->nameNumberOffset >= 0) {
        // Names made of prefix and slot would change with the slot: give
        // every tree its number before moving, so that names move with trees.
        tb->nameNumbers = createSegArray(sizeof(int32_t), std::max(1u, tb->count), 1, 0);
        if (tb->nameNumbers == nullptr) return 1;
        for (uint32_t i = 0; i < tb->count; ++i) {
            auto* p = static_cast<int32_t*>(getSegArrayLoc(tb->nameNumbers, i, 1));
            if (p == nullptr) return 1;
            *p = int32_t(int64_t(tb->nameNumberOffset) + i);
        }
        tb->nameNumbersDiffer = 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* a = recordAt(tb, from - 1 + i);
        uint8_t* b = const_cast<uint8_t*>(recordAt(static_cast<const TreeBuf*>(tb), to - 1 + i));
        if (a == nullptr || b == nullptr) continue;
        std::memmove(b, a, tb->recordSize);
        if (withExtra && copyExtraTreeData(tb, from - 1 + i, tb, to - 1 + i) != 0) failed = 1;
    }
    if (rehash) rehashTreeBuffer(tb, false);
    return failed;
}

void emptyTreeBuffer(TreeBuf* tb, bool keepLabels) {
    if (tb == nullptr) return;
    disposeBranchLens(tb);
    if (tb->names != nullptr) tb->names = destroySegArray(tb->names, 1);
    tb->nameNumbers = destroySegArray(tb->nameNumbers, 0);
    disposeTreeWeights(tb);
    disposeTreeScores(tb);
    disposeSupportValues(tb);
    tb->namePrefix[0] = '\0';
    tb->haveNames = tb->haveStringNames = tb->nameNumbersDiffer = 0;
    if (!keepLabels) {
        setTreebufNameList(tb, nullptr, true);
        setTreebufOutgroupSet(tb, nullptr, true);
        if (isMainBuffer(tb)) setTreesAreSpeciesTrees(false);
    }
    tb->count = 0;
    if (tb->dupTable != nullptr) clearHashTable(tb->dupTable);
    tb->tableStale = 0;
}

int rehashTreeBuffer(TreeBuf* tb, bool recreate) {
    if (tb == nullptr || tb->dupTable == nullptr) return 0;
    // A table of the right bucket count for the trees held is only cleared.
    if (recreate && bucketsFor(tb->count) != getHashTableSize(tb->dupTable)) {
        HashTable* t = makeDupTable(tb->count);
        if (t == nullptr) return 1;
        destroyHashTable(tb->dupTable);
        tb->dupTable = t;
    } else {
        clearHashTable(tb->dupTable);
    }
    tb->tableStale = 0;
    for (uint32_t n = 1; n <= tb->count; ++n)
        if (insertTreeIntoHashTable(tb, n) != 0) return 1;
    return 0;
}

int copyExtraTreeData(TreeBuf* src, uint32_t i, TreeBuf* dst, uint32_t j) {
    src = orActive(src);
    dst = orActive(dst);
    if (src->branchLengths != nullptr && dst->branchLengths != nullptr &&
        !copyLengthSlot(src->branchLengths, i, dst->branchLengths, j, dst->maxNodes))
        return 1;
    if (src->weights != nullptr && dst->weights != nullptr) {
        const double w = getTreeWeight(src, i);
        if (double* p = weightSlot(dst, j); p != nullptr) *p = w;
    }
    if (src != dst) {
        if (dst->names != nullptr) {
            auto** p = static_cast<char**>(getSegArrayLoc(dst->names, j, 1));
            if (p != nullptr) {
                *p = static_cast<char*>(deallocBlock(*p));
                const char* name = src->haveNames ? getTreeName(src, i + 1) : nullptr;
                if (name != nullptr) *p = cloneString(name);
            }
        }
    } else {
        if (src->names != nullptr) {
            auto** a = static_cast<char**>(getSegArrayLoc(src->names, i, 1));
            auto** b = static_cast<char**>(getSegArrayLoc(src->names, j, 1));
            if (a != nullptr && b != nullptr) {
                deallocBlock(*b);
                *b = *a;
                *a = nullptr;
            }
        }
        if (src->nameNumbers != nullptr) {
            auto* a = static_cast<int32_t*>(getSegArrayLoc(src->nameNumbers, i, 1));
            auto* b = static_cast<int32_t*>(getSegArrayLoc(src->nameNumbers, j, 1));
            if (a != nullptr && b != nullptr) *b = *a;
        }
    }
    if (src->scores != nullptr && dst->scores != nullptr) {
        const double s = getTreeBufScore(src, i);
        if (auto* p = static_cast<double*>(getSegArrayLoc(dst->scores, j, 1)); p != nullptr) *p = s;
    }
    return memoryErrorHasOccurred() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Branch lengths
// ---------------------------------------------------------------------------

int allocBranchLens(TreeBuf* tb) {
    if (tb->branchLengths != nullptr) return 0;
    tb->maxBrlenDecimals = 0;
    tb->branchLengths = static_cast<BranchLengthStore*>(allocBlock(sizeof(BranchLengthStore)));
    return tb->branchLengths != nullptr ? 0 : 1;
}

bool storedBranchLengths(const TreeBuf* tb, uint32_t slot, double* out) {
    if (tb == nullptr || tb->branchLengths == nullptr) return false;
    const LengthSlot* e = lengthSlot(tb->branchLengths, slot);
    const uint32_t count = e != nullptr && e->width != 0 ? std::min(e->count, tb->maxNodes) : 0;
    for (uint32_t i = 0; i < tb->maxNodes; ++i)
        out[i] = i < count ? lengthAt(tb->branchLengths, *e, i) : 0.0;
    return true;
}

uint64_t branchLengthBytes(const TreeBuf* tb) {
    return tb != nullptr && tb->branchLengths != nullptr
               ? tb->branchLengths->used - tb->branchLengths->garbage
               : 0;
}

int storeBranchLengths(TreeBuf* tb, Tree* tree, uint32_t slot, bool create, int decimals) {
    tb = orActive(tb);
    uint32_t count = 0;
    TreeNode* const* pre = lastPreorderOf(tree, &count); // before the sequence is remade
    checkTraversalSeq(tree);                             // valid after putTree, which makes it
    if (tb->branchLengths == nullptr) {
        if (!create) return 0;
        if (allocBranchLens(tb) != 0) {
            disposeBranchLens(tb);
            return 1;
        }
    }
    thread_local std::vector<double> lens;
    if (lens.size() < tb->maxNodes) lens.resize(tb->maxNodes);
    if (pre != nullptr) {
        count = std::min(count, tb->maxNodes);
        for (uint32_t i = 0; i < count; ++i)
            lens[i] = pre[i]->brlen;
    } else {
        count = 0;
        for (TreeNode* v = tree->root; v != nullptr && count < tb->maxNodes; v = v->next)
            lens[count++] = v->brlen;
    }
    if (!writeLengths(tb->branchLengths, slot, lens.data(), count, decimals)) {
        disposeBranchLens(tb);
        return 1;
    }
    if (decimals > 0) tb->maxBrlenDecimals = std::max(tb->maxBrlenDecimals, decimals);
    return 0;
}

void disposeBranchLens(TreeBuf* tb) {
    if (tb == nullptr) return;
    tb->branchLengths = destroyLengthStore(tb->branchLengths);
    tb->maxBrlenDecimals = 0;
    if (isMainBuffer(tb)) setHaveUserBranchLengths(false);
}

bool treeBufHasBranchLengths(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr && tb->branchLengths != nullptr;
}

void setHaveUserBranchLengths(bool flag) {
    treeInfo.userBrlens = flag;
}
bool haveUserBranchLengths() {
    return treeInfo.userBrlens;
}

int getMaxBranchLenDecimals(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr ? tb->maxBrlenDecimals : 0;
}

void setMaxBranchLenDecimals(TreeBuf* tb, int n) {
    if ((tb = orActive(tb)) != nullptr) tb->maxBrlenDecimals = n;
}

uint64_t checkMemForBrlenStorage(const TreeBuf* tb, uint32_t thresholdMB) {
    if (tb == nullptr || tb->branchLengths == nullptr) return 0;
    const uint64_t mb = (uint64_t(tb->count) * tb->maxNodes * 8) >> 20;
    if (mb >= thresholdMB)
        myprintf(
            "\nNote: \bStorage of branch-lengths for input trees requires approximately %llu MB of memory.  "
            "If you don't intend to use these branch lengths, you can save some memory by requesting "
            "\"Set storeBrlens=no;\" prior to processing the Trees block, or using \"storeBrlens=no\" in a "
            "GetTrees command.\n",
            static_cast<unsigned long long>(mb));
    return mb;
}

// ---------------------------------------------------------------------------
// Weights, scores, support values
// ---------------------------------------------------------------------------

int storeTreeWt(TreeBuf* tb, double weight, uint32_t slot) {
    tb = orActive(tb);
    if (tb->weights == nullptr && createWeightStore(tb) != 0) return 1;
    double* p = weightSlot(tb, slot);
    if (p == nullptr) return 1;
    *p = weight;
    markWeight(tb, weight);
    return 0;
}

void incrementTreeWt(TreeBuf* tb, uint32_t slot, double amount) {
    tb = orActive(tb);
    if (tb->weights == nullptr) return;
    if (double* p = weightSlot(tb, slot); p != nullptr) {
        *p += amount;
        markWeight(tb, *p);
    }
}

double getTreeWeight(const TreeBuf* tb, uint32_t slot) {
    tb = orActive(tb);
    if (tb == nullptr || tb->weights == nullptr) return 1.0;
    const auto* p = static_cast<const double*>(getSegArrayLoc(tb->weights, slot, 0));
    return p != nullptr ? *p : 1.0;
}

bool treeBufHasWeights(const TreeBuf* tb) {
    return tb != nullptr && tb->weights != nullptr;
}

bool haveNonunitTreeWeights(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr && tb->weights != nullptr && tb->nonUnitWeights;
}

void disposeTreeWeights(TreeBuf* tb) {
    if (tb == nullptr) return;
    tb->weights = destroySegArray(tb->weights, 0);
    tb->nonUnitWeights = 0;
}

double getTreeBufScore(const TreeBuf* tb, uint32_t slot) {
    tb = orActive(tb);
    if (tb == nullptr || tb->scores == nullptr) return kNoTreeScore;
    const auto* p = static_cast<const double*>(getSegArrayLoc(tb->scores, slot, 0));
    return p != nullptr ? *p : kNoTreeScore;
}

int setTreeBufScore(TreeBuf* tb, uint32_t slot, double score) {
    tb = orActive(tb);
    if (tb->scores == nullptr) return 1;
    auto* p = static_cast<double*>(getSegArrayLoc(tb->scores, slot, 1));
    if (p == nullptr) return 1;
    *p = score;
    return 0;
}

SegArray* setTreeBufScoreArray(TreeBuf* tb, SegArray* store) {
    tb = orActive(tb);
    SegArray* old = tb->scores;
    tb->scores = store;
    return old;
}

bool treeBufHasScores(const TreeBuf* tb) {
    return tb != nullptr && tb->scores != nullptr;
}

void disposeTreeScores(TreeBuf* tb) {
    if (tb != nullptr) tb->scores = destroySegArray(tb->scores, 0);
}

int storeSupportValues(TreeBuf* tb, Tree* tree) {
    tb = orActive(tb);
    if (tb->supportValues == nullptr) {
        tb->supportValues = allocArrayOf<float>(tb->maxNodes);
        if (tb->supportValues == nullptr) return 1;
    }
    checkTraversalSeq(tree);
    uint32_t i = 0;
    for (TreeNode* v = tree->root->firstChild; v != nullptr && i < tb->maxNodes; v = v->next)
        tb->supportValues[i++] = v->support;
    return 0;
}

bool treeBufHasSupportValues(const TreeBuf* tb) {
    tb = orActive(tb);
    return tb != nullptr && tb->supportValues != nullptr;
}

void disposeSupportValues(TreeBuf* tb) {
    if (tb != nullptr) tb->supportValues = static_cast<float*>(deallocArray(tb->supportValues));
}

// ---------------------------------------------------------------------------
// Pruning deleted taxa from stored trees
// ---------------------------------------------------------------------------

int pruneTreesIntoBuffer(TreeBuf* from, TreeBuf* to, const RBSet* deleted, uint32_t remaining, bool condense,
                         PrunedTreeCounts* counts) {
    *counts = PrunedTreeCounts{};
    const DataInfo* data = activeDataInfo();
    if (from == nullptr || to == nullptr || data == nullptr) return 1;
    Tree* tree = createTreeN(from->maxTips, data->ntax, 0);
    if (tree == nullptr) return 1;
    // Tip k of a stored tree is the k-th taxon not deleted before this change.
    const int32_t* map = data->activeToStored;
    const bool lens = to->branchLengths != nullptr && from->branchLengths != nullptr;
    const bool names = from->haveNames != 0;
    if (names) std::memcpy(to->namePrefix, from->namePrefix, sizeof to->namePrefix);
    int failed = 0;
    for (uint32_t n = 1; n <= from->count && failed == 0; ++n) {
        getTree(from, n, tree);
        tree->maxTips = from->maxTips;
        ++counts->loaded;
        const bool rooted = (tree->flags & TREE_ROOTED) != 0;
        pruneTipsetFromTree(tree, deleted, map, 1);
        const uint32_t tips = makeAllLeafSets(tree);
        if (tips < (rooted ? 2u : 3u)) {
            ++counts->tooSmall;
            continue;
        }
        // The pool now holds tips numbered for the remaining taxa.
        tree->maxTips = remaining;
        tree->nTips = remaining;
        const double w = getTreeWeight(from, n - 1);
        const int r = putTree(tree, to, condense ? 1 : 0);
        tree->nTips = from->maxTips;
        if (r == 0) {
            const uint32_t slot = uint32_t(to->matchingTree) - 1;
            if (to->weights == nullptr)
                failed = storeTreeWt(to, getTreeWeight(to, slot) + w, slot);
            else
                incrementTreeWt(to, slot, w);
            continue;
        }
        if (r < 0) {
            failed = 1;
            break;
        }
        ++counts->stored;
        const uint32_t slot = uint32_t(r) - 1;
        if (from->weights != nullptr || to->weights != nullptr) failed |= storeTreeWt(to, w, slot);
        if (lens) failed |= storeBranchLengths(to, tree, slot, false, from->maxBrlenDecimals);
        if (names) failed |= storeTreeName(to, getTreeName(from, n), slot);
    }
    if (names && failed == 0) finishNames(to);
    if (failed == 0 && !condense) failed = rehashTreeBuffer(to, false);
    to->maxBrlenDecimals = from->maxBrlenDecimals;
    destroyTree(tree, 0);
    return failed != 0 || memoryErrorHasOccurred() ? 1 : 0;
}

// Every command that writes a tree file opens and closes it itself, so no
// tree file is left open to close at shut-down.
int closeTreefile() {
    return 0;
}
// The apply functions run when the value changes: a change to no drops what
// is stored (user branch lengths, weights) from the trees in memory.
int storeBrlensParm(CmdParam*) {
    if (!getr.storeBrLens && haveUserBranchLengths()) disposeBranchLens(getMainTreeBuffer(nullptr));
    return 0;
}
int storeTreeWtsParm(CmdParam*) {
    if (!getr.storeTreeWts) disposeTreeWeights(getMainTreeBuffer(nullptr));
    return 0;
}
