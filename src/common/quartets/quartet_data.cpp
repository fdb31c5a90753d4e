/*
 * Stores weights of resolved quartets and the work record a data set keeps around them. A quartet
 * is first brought to one canonical order, which is then turned either into a slot number of a
 * dense table or into a packed key looked up in a chained hash table; createQwtData picks the form
 * once, and setting, adding, reading and listing follow the flags it left in the record. Both
 * forms share one block of floats or presence bits, addressed by slot. QuartetData wraps such a
 * table together with scratch arrays and optional species names, and is owned by the data set once
 * attached. Two option handlers close the code.
 */
#include "src/common/quartets/quartet_data.h"

#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <cstdlib>
#include <cstring>

#include "src/common/data/data_info.h"
#include "src/common/quartets/quartet_settings.h"
#include "src/common/data/engine_calls.h"
#include "src/common/trees/tree_buffer.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/string_list.h"
#include "zek/cmd/cmd_options.h"
#include "zek/io/messages.h"
#include "zek/io/output.h"

namespace {

// C(k,2) and C(k,3) as 64-bit values.
inline uint64_t choose2(uint64_t k) {
    return k < 2 ? 0 : k * (k - 1) / 2;
}
inline uint64_t choose4(uint64_t k) {
    if (k < 4) return 0;
    // k(k-1)(k-2)(k-3)/24 in 128-bit arithmetic: exact for every 32-bit k.
    const unsigned __int128 p = static_cast<unsigned __int128>(k) * (k - 1) * (k - 2) * (k - 3);
    // Four consecutive integers always have a product divisible by 24, so the division loses
    // nothing: for k = 7, 840 / 24 = 35.
    return uint64_t(p / 24);
}

// The canonical form of ab|cd: L the largest taxon, p its partner, x > y the
// other pair.
struct Canon {
    uint32_t L, p, x, y;
};
// Orders each pair, then puts the pair holding the largest taxon first, so that all eight ways to
// write a split give the same result: 2,7|5,3 and 3,5|7,2 both become L=7, p=2, x=5, y=3. The four
// taxa must be distinct, since the slot formulas count on it.
inline Canon canonical(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const uint32_t h1 = a > b ? a : b, l1 = a > b ? b : a;
    const uint32_t h2 = c > d ? c : d, l2 = c > d ? d : c;
    if (h1 >= h2) return {h1, l1, h2, l2};
    return {h2, l2, h1, l1};
}

// Slots are grouped by L, then by p, then by the pair x,y. Below quartetOffset[L] lie the quartets
// whose taxa are all smaller than L, and each partner p owns C(L-1,2) slots. Taking p out of the
// numbering of x and y closes the gap it leaves. For 7,2|5,3: 105 + 2*15 + C(4,2) + 2 = 143.
inline uint64_t directSlot(const QwtData* q, const Canon& k) {
    const uint32_t xs = k.x - (k.p < k.x ? 1 : 0);
    const uint32_t ys = k.y - (k.p < k.y ? 1 : 0);
    return q->quartetOffset[k.L] + uint64_t(k.p) * q->pairOffset[k.L - 1] + q->pairOffset[xs] + ys;
}

// L sits in the lowest bits, with 8 or 16 bits for each taxon. Distinct quartets therefore get
// distinct keys as long as taxon numbers fit the field, which the smallKeys test and the limit of
// 65535 taxa in createQwtData ensure. listStoredQuartets unpacks the same layout, so the two must
// change together.
inline uint64_t packKey(const QwtData* q, const Canon& k) {
    if (q->smallKeys) return uint64_t(k.L) | uint64_t(k.p) << 8 | uint64_t(k.x) << 16 | uint64_t(k.y) << 24;
    return uint64_t(k.L) | uint64_t(k.p) << 16 | uint64_t(k.x) << 32 | uint64_t(k.y) << 48;
}

// The bucket depends on nBuckets, so a bucket number computed before the table grows is stale
// afterwards.
inline uint32_t bucketOf(const QwtData* q, uint64_t key) {
    const uint32_t h = q->smallKeys ? smallQuartetKeyHash(uint32_t(key)) : wideQuartetKeyHash(key);
    return h & (q->nBuckets - 1); // nBuckets is a power of two
}

// Entry number (from 1) of key, or 0.
uint32_t findEntry(const QwtData* q, uint64_t key, uint32_t bucket, uint32_t* last) {
    // On a miss, last receives the final entry of the chain, or 0 for an empty bucket, which is
    // where locateSlot links a new entry. On a hit it is left untouched.
    uint32_t prev = 0;
    for (uint32_t e = q->buckets[bucket]; e != 0; e = q->chain[e - 1]) {
        if (q->keys[e - 1] == key) return e;
        prev = e;
    }
    if (last) *last = prev;
    return 0;
}

// Bits are kept in whole 64-bit words, so 65 slots take 16 bytes in bit mode and 260 bytes as
// floats.
uint64_t storageBytesFor(uint64_t slots, bool bitMode) {
    return bitMode ? ((slots + 63) / 64) * 8 : slots * 4;
}

// The smallest power of two above the capacity, which keeps the average chain shorter than one
// entry: 16 entries get 32 buckets.
uint32_t bucketCountFor(uint64_t capacity) {
    uint64_t b = 1;
    while (b < capacity + 1)
        b <<= 1;
    return uint32_t(b);
}

// The block sizes are worked out from nBuckets and capacity, so these fields must still describe
// the arrays as they were allocated.
void freeHashArrays(QwtData* q) {
    q->buckets = static_cast<uint32_t*>(deallocGrowableBlock(q->buckets, uint64_t(q->nBuckets) * 4));
    q->chain = static_cast<uint32_t*>(deallocGrowableBlock(q->chain, q->capacity * 4));
    q->keys = static_cast<uint64_t*>(deallocGrowableBlock(q->keys, q->capacity * 8));
}

// Links all entries anew from their keys, as needed after nBuckets changes. Keys and weights stay
// where they are, so slot numbers remain valid.
void rebuildBuckets(QwtData* q) {
    std::memset(q->buckets, 0, uint64_t(q->nBuckets) * 4);
    // Entries keep their order: each is appended to the end of its chain.
    uint32_t* tails = static_cast<uint32_t*>(allocGrowableBlock(uint64_t(q->nBuckets) * 4));
    for (uint32_t e = 1; e <= q->entryCount; ++e) {
        const uint32_t b = bucketOf(q, q->keys[e - 1]);
        q->chain[e - 1] = 0;
        // The tail array only saves time. Without it the end of each chain is found by walking, so
        // a shortage of memory here cannot lose entries.
        if (tails == nullptr) { // walk the chain instead
            uint32_t t = q->buckets[b];
            if (t == 0) {
                q->buckets[b] = e;
                continue;
            }
            while (q->chain[t - 1] != 0)
                t = q->chain[t - 1];
            q->chain[t - 1] = e;
            continue;
        }
        // A tail of 0 means that the bucket has no entry yet, which relies on the tail block
        // starting out zeroed.
        if (tails[b] == 0)
            q->buckets[b] = e;
        else
            q->chain[tails[b] - 1] = e;
        tails[b] = e;
    }
    if (tails) deallocGrowableBlock(tails, uint64_t(q->nBuckets) * 4);
}

// Doubles the hash capacity.  0, or 1 on memory failure (nothing changed).
int growHash(QwtData* q) {
    const uint64_t oldCap = q->capacity;
    const uint64_t newCap = oldCap < 16 ? 32 : oldCap * 2;
    // Entries are numbered in 32 bits, with 0 reserved for the end of a chain, so the capacity has
    // to stay below that range.
    if (newCap >= 0xFFFFFFF0u) {
        noteMemoryFailure();
        return 1;
    }
    // The three arrays grow one after another, and capacity is updated only when all have
    // succeeded. A later failure shrinks the earlier ones back, so that the block sizes again
    // match the capacity stored in the record.
    void* keys = q->keys;
    void* chain = q->chain;
    void* store = q->bitMode ? static_cast<void*>(q->bits) : static_cast<void*>(q->weights);
    const uint64_t newStore = storageBytesFor(newCap, q->bitMode);
    if (reallocGrowableBlock(&keys, oldCap * 8, newCap * 8) != 0) return 1;
    // The block may have moved, so the record takes the new address at once, before another step
    // can fail.
    q->keys = static_cast<uint64_t*>(keys);
    if (reallocGrowableBlock(&chain, oldCap * 4, newCap * 4) != 0) {
        reallocGrowableBlock(&keys, newCap * 8, oldCap * 8);
        q->keys = static_cast<uint64_t*>(keys);
        return 1;
    }
    q->chain = static_cast<uint32_t*>(chain);
    if (reallocGrowableBlock(&store, q->storageBytes, newStore) != 0) {
        reallocGrowableBlock(&chain, newCap * 4, oldCap * 4);
        q->chain = static_cast<uint32_t*>(chain);
        reallocGrowableBlock(&keys, newCap * 8, oldCap * 8);
        q->keys = static_cast<uint64_t*>(keys);
        return 1;
    }
    if (q->bitMode)
        q->bits = static_cast<uint64_t*>(store);
    else
        q->weights = static_cast<float*>(store);
    q->storageBytes = newStore;
    q->capacity = newCap;
    const uint32_t nb = bucketCountFor(newCap);
    // Growing the buckets may fail without harm to the result: the old buckets and their mask
    // still fit together, and the chains merely get longer. Entries are relinked only when the
    // count really changed.
    if (nb != q->nBuckets) {
        void* buckets = q->buckets;
        if (reallocGrowableBlock(&buckets, uint64_t(q->nBuckets) * 4, uint64_t(nb) * 4) == 0) {
            q->buckets = static_cast<uint32_t*>(buckets);
            q->nBuckets = nb;
            rebuildBuckets(q);
        }
    }
    return 0;
}

// Slot of ab|cd; inserts the key in hash mode when `insert`.  Returns
// UINT64_MAX for an absent quartet (or a failed insertion).
uint64_t locateSlot(QwtData* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d, bool insert) {
    const Canon k = canonical(a, b, c, d);
    // In the dense table a slot exists for each quartet, so neither lookup nor insertion can fail.
    if (q->direct) return directSlot(q, k);
    const uint64_t key = packKey(q, k);
    uint32_t bucket = bucketOf(q, key);
    uint32_t last = 0;
    const uint32_t e = findEntry(q, key, bucket, &last);
    if (e != 0) return e - 1;
    if (!insert) return UINT64_MAX;
    // Growth may change the number of buckets and relink the chains, so both the bucket and the
    // last entry of its chain are looked up again before the new entry is linked.
    if (q->entryCount >= q->capacity) {
        if (growHash(q) != 0) return UINT64_MAX;
        bucket = bucketOf(q, key);
        findEntry(q, key, bucket, &last);
    }
    // Entries are numbered from 1 in order of arrival, and entry e owns slot e - 1 of the keys,
    // the chain and the weights. Entries are not removed one at a time, so the numbers have no
    // gaps.
    const uint32_t ne = ++q->entryCount;
    q->keys[ne - 1] = key;
    q->chain[ne - 1] = 0;
    if (last == 0)
        q->buckets[bucket] = ne;
    else
        q->chain[last - 1] = ne;
    return ne - 1;
}

// Common path of setting and adding, which also keeps the nonZero count in step with each change.
int storeWeight(QwtData* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d, float w, bool add) {
    // Adding zero changes nothing, so it returns before a hash entry would be made for it. Setting
    // zero does go on, and in hash mode leaves a key with weight 0 behind.
    if (add && w == 0.0f) return 0;
    const uint64_t s = locateSlot(q, a, b, c, d, true);
    if (s == UINT64_MAX) return 1;
    if (q->bitMode) {
        // Slot 70 is bit 6 of word 1. In bit mode adding means OR, so a bit once present stays
        // set; setting can clear it.
        const uint64_t word = s >> 6, mask = uint64_t(1) << (s & 63);
        const bool old = (q->bits[word] & mask) != 0;
        bool now = w != 0.0f || std::isnan(w);
        if (add) now = now || old;
        if (now)
            q->bits[word] |= mask;
        else
            q->bits[word] &= ~mask;
        // The difference is +1, 0 or -1, so replacing one non-zero weight by another leaves the
        // count alone.
        q->nonZero += int64_t(now) - int64_t(old);
        return 0;
    }
    // A newly inserted entry is read here as well, so unused slots must hold zero; otherwise an
    // old value would be added in.
    const float old = q->weights[s];
    const float nw = (add && old != 0.0f) ? old + w : w;
    q->weights[s] = nw;
    const bool oldNz = old != 0.0f, newNz = nw != 0.0f; // NaN counts as non-zero
    q->nonZero += int64_t(newNz) - int64_t(oldNz);
    return 0;
}

// Physical memory of the computer in bytes (0 when unknown).
uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for a value it cannot tell, so both are tested before they are multiplied
    // as unsigned numbers.
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

} // namespace

// ---- QuartetList -------------------------------------------------------------

QuartetList* allocQuartetList(uint32_t capacity, uint32_t n, int separateRecords) {
    auto* list = static_cast<QuartetList*>(allocBlock(sizeof(QuartetList)));
    if (list == nullptr) return nullptr;
    // Set before any records are allocated, because deallocQuartetList uses it to walk the
    // separate records of a list that was only partly built.
    list->capacity = capacity;
    list->nTaxa = n;
    if (capacity == 0) return list;
    list->records = static_cast<Quartet**>(allocArray(sizeof(Quartet*), capacity));
    if (list->records == nullptr) return deallocQuartetList(list);
    if (separateRecords) {
        for (uint32_t i = 0; i < capacity; ++i) {
            list->records[i] = static_cast<Quartet*>(allocBlock(sizeof(Quartet)));
            if (list->records[i] == nullptr) return deallocQuartetList(list);
        }
    } else {
        list->block = static_cast<Quartet*>(allocArray(sizeof(Quartet), capacity));
        if (list->block == nullptr) return deallocQuartetList(list);
        for (uint32_t i = 0; i < capacity; ++i)
            list->records[i] = list->block + i;
    }
    return list;
}

QuartetList* deallocQuartetList(QuartetList* list) {
    if (list == nullptr) return nullptr;
    // A missing block means that the records were allocated one by one. Otherwise the pointers
    // lead into the block and must not be freed singly.
    if (list->records != nullptr && list->block == nullptr)
        for (uint32_t i = 0; i < list->capacity; ++i)
            deallocBlock(list->records[i]);
    deallocArray(list->block);
    deallocArray(list->records);
    deallocBlock(list);
    return nullptr;
}

// The arguments point to the list's record pointers, not to the records themselves, so the array
// to sort is QuartetList::records.
int compareQuartetWeights(const void* p, const void* q) {
    const Quartet* x = *static_cast<const Quartet* const*>(p);
    const Quartet* y = *static_cast<const Quartet* const*>(q);
    if (std::fabs(double(x->weight) - double(y->weight)) >= 1e-10) return x->weight > y->weight ? -1 : 1;
    // The second taxon of a pair forms the upper half of the word and so weighs more than the
    // first: pair (5,1) gives 65541 and sorts before (1,2), which gives 131073.
    auto word = [](uint16_t lo, uint16_t hi) { return int32_t(uint32_t(lo) | uint32_t(hi) << 16); };
    const int64_t d1 = int64_t(word(x->a, x->b)) - int64_t(word(y->a, y->b));
    if (d1 != 0) return d1 < 0 ? -1 : 1;
    const int64_t d2 = int64_t(word(x->c, x->d)) - int64_t(word(y->c, y->d));
    if (d2 != 0) return d2 < 0 ? -1 : 1;
    // With equal taxa and nearly equal weights, the bit patterns decide, so that only records with
    // identical contents compare as equal.
    uint32_t bx, by;
    std::memcpy(&bx, &x->weight, 4);
    std::memcpy(&by, &y->weight, 4);
    return bx < by ? -1 : (bx > by ? 1 : 0);
}

// ---- QwtData -------------------------------------------------------------------

uint64_t numResolvedQuartets(uint32_t n) {
    // Four taxa can be split into two pairs in three ways, so 4 taxa give 3 quartets and 5 taxa
    // give 15.
    return 3 * choose4(n);
}

// The same number as directSlot, worked out without the offset tables, so it needs no QwtData. The
// two formulas must stay identical.
uint64_t quartetSlot(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const Canon k = canonical(a, b, c, d);
    const uint32_t xs = k.x - (k.p < k.x ? 1 : 0);
    const uint32_t ys = k.y - (k.p < k.y ? 1 : 0);
    return 3 * choose4(k.L) + uint64_t(k.p) * choose2(k.L - 1) + choose2(xs) + ys;
}

// Shifts and multiplications spread the key's bits over the whole word, because bucketOf uses only
// the low ones. Without them the bucket would depend mostly on L, which lies lowest in the key.
uint32_t smallQuartetKeyHash(uint32_t key) {
    uint32_t h = (key ^ (key >> 16)) * 0x45d9f3bu;
    h = (h ^ (h >> 16)) * 0x45d9f3bu;
    return h ^ (h >> 16);
}

// Does the same for 64-bit keys and returns the low half of the mixed word.
uint32_t wideQuartetKeyHash(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return uint32_t(z ^ (z >> 31));
}

bool qwtWantsDenseTable(uint32_t n, uint64_t expectedCount, bool bitMode, int32_t threshMB) {
    const uint64_t Q = numResolvedQuartets(n);
    // Below four taxa there is nothing to store, and an empty dense table spares the hash arrays.
    if (Q == 0) return true;
    // A table that will be nearly full is dense whatever its size: with 10 taxa there are 630
    // quartets, so 504 expected ones are enough. kQwtCountUnknown is the largest 64-bit value and
    // passes this test too, so callers that give no count get a dense table.
    if (double(expectedCount) / double(Q) >= 0.8) return true;
    // Memory of the dense table, compared exactly in 128-bit arithmetic.
    unsigned __int128 bytes = 4 * static_cast<unsigned __int128>(n);
    // Whole 64-bit words, as in storageBytesFor: 630 bits take (693 / 8) rounded down to 80 bytes.
    if (bitMode)
        bytes += ((static_cast<unsigned __int128>(Q) + 63) / 8) & ~static_cast<unsigned __int128>(7);
    else
        bytes += 4 * static_cast<unsigned __int128>(Q);
    // Shifting by 20 turns megabytes into bytes. A negative threshold counts as 0, which leaves
    // only the tests above to choose a dense table.
    const unsigned __int128 limit = static_cast<unsigned __int128>(threshMB < 0 ? 0 : threshMB) << 20;
    return bytes <= limit;
}

QwtData* createQwtData(uint32_t nTaxa, uint64_t expectedCount, bool bitMode, bool withMaps,
                       const uint32_t* members, uint32_t memberCount) {
    // With members, the quartets are numbered by position in that list, and nTaxa serves only to
    // size the map from taxon to index.
    const uint32_t n = members != nullptr ? memberCount : nTaxa;
    // The wide hash key has 16 bits for each taxon, and the limit also keeps the pair offsets
    // within 32 bits: the largest, C(65534,2), is 2147319811.
    if (n > 65535) {
        errorMsg(0, "Quartet data cannot be stored for %u taxa.\tQuartets hold taxon numbers below 65536.",
                 n);
        return nullptr;
    }
    const uint64_t Q = numResolvedQuartets(n);
    bool direct = qwtWantsDenseTable(n, expectedCount, bitMode, qopt.qwtHashThresh);
    // An unknown count on a table larger than the threshold: the hash table
    // starts small and grows with what is stored.
    uint64_t capacity = direct ? Q : expectedCount;
    if (!direct && expectedCount == kQwtCountUnknown) capacity = 1u << 16;
    if (!direct && capacity >= 0xFFFFFFF0u) capacity = 0xFFFFFFF0u / 2;
    // Expecting no quartets still gives a small table, so that the hash arrays do not have size
    // zero.
    if (capacity == 0 && !direct) capacity = 16;
    const uint64_t storeBytes = storageBytesFor(capacity, bitMode);
    // Each entry costs 4 bytes of chain and 8 bytes of key, each bucket 4 bytes. With 16 entries
    // this is 192 + 128 = 320 bytes on top of the weights.
    const uint64_t hashBytes = direct ? 0 : capacity * 12 + uint64_t(bucketCountFor(capacity)) * 4;
    const uint64_t phys = physicalMemoryBytes();
    // The check is skipped when the size of the memory cannot be found out.
    if (phys != 0 && storeBytes + hashBytes > phys) {
        errorMsg(0,
                 "The quartet weights of %u taxa need %.1f GB of memory, more than this computer has (%.1f "
                 "GB).\tUse fewer taxa, or sample quartets so that they can be kept in a hash table.",
                 n, double(storeBytes + hashBytes) / 1073741824.0, double(phys) / 1073741824.0);
        return nullptr;
    }
    auto* q = static_cast<QwtData*>(allocBlock(sizeof(QwtData)));
    if (q == nullptr) return nullptr;
    // The flags and sizes are filled in before the first large allocation, because destroyQwtData
    // reads them to release a record that is only partly built.
    q->n = n;
    q->bitMode = bitMode;
    q->direct = direct;
    // Taxon numbers then fit in 8 bits and the whole key in 32. The flag selects the packing, the
    // hash and the unpacking alike, so it must not change while keys are stored.
    q->smallKeys = n < 127;
    q->capacity = capacity;
    q->storageBytes = storeBytes;
    // A dense table for fewer than four taxa has no slots and gets no block.
    if (storeBytes != 0) {
        void* store = allocGrowableBlock(storeBytes);
        if (store == nullptr) return destroyQwtData(q);
        if (bitMode)
            q->bits = static_cast<uint64_t*>(store);
        else
            q->weights = static_cast<float*>(store);
    }
    if (n > 0) {
        q->pairOffset = allocArrayOf<uint32_t>(n);
        if (q->pairOffset == nullptr) return destroyQwtData(q);
        for (uint32_t k = 0; k < n; ++k)
            q->pairOffset[k] = uint32_t(choose2(k));
        if (direct) {
            q->quartetOffset = static_cast<uint64_t*>(allocArray(8, n));
            if (q->quartetOffset == nullptr) return destroyQwtData(q);
            // The smallest possible largest taxon of a quartet is 3, so the entries before it are
            // not needed.
            for (uint32_t k = 3; k < n; ++k)
                q->quartetOffset[k] = 3 * choose4(k);
        }
    }
    if (!direct) {
        // Set ahead of the allocations, since freeHashArrays derives the size of the bucket block
        // from it.
        q->nBuckets = bucketCountFor(capacity);
        q->buckets = static_cast<uint32_t*>(allocGrowableBlock(uint64_t(q->nBuckets) * 4));
        q->chain = static_cast<uint32_t*>(allocGrowableBlock(capacity * 4));
        q->keys = static_cast<uint64_t*>(allocGrowableBlock(capacity * 8));
        if (q->buckets == nullptr || q->chain == nullptr || q->keys == nullptr) return destroyQwtData(q);
    }
    if (withMaps) {
        const uint32_t N = members != nullptr ? nTaxa : n;
        q->mapSize = 2 * N;
        q->taxonToIndex = allocArrayOf<uint32_t>(q->mapSize > 0 ? q->mapSize : 1);
        q->indexToTaxon = allocArrayOf<uint32_t>(n > 0 ? n : 1);
        if (q->taxonToIndex == nullptr || q->indexToTaxon == nullptr) return destroyQwtData(q);
        // For members 2 and 5, indexToTaxon becomes 2, 5 and taxonToIndex[5] becomes 1. Taxa
        // outside the list get no entry written here, so taxonToIndex tells nothing about whether
        // a taxon is a member.
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t m = members != nullptr ? members[i] : i;
            q->indexToTaxon[i] = m;
            if (m < q->mapSize) q->taxonToIndex[m] = i;
        }
    }
    return q;
}

// Also serves as the cleanup of createQwtData, so it has to cope with a record in which some
// arrays were never allocated.
QwtData* destroyQwtData(QwtData* q) {
    if (q == nullptr) return nullptr;
    if (q->bitMode)
        deallocGrowableBlock(q->bits, q->storageBytes);
    else
        deallocGrowableBlock(q->weights, q->storageBytes);
    if (!q->direct) freeHashArrays(q);
    deallocArray(q->pairOffset);
    deallocArray(q->quartetOffset);
    deallocArray(q->taxonToIndex);
    deallocArray(q->indexToTaxon);
    deallocBlock(q);
    return nullptr;
}

int setQuartetWt(QwtData* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d, float w) {
    return storeWeight(q, a, b, c, d, w, false);
}

int updateQuartetWt(QwtData* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d, float w) {
    return storeWeight(q, a, b, c, d, w, true);
}

// Looks the key up without inserting it, so reading an absent quartet leaves the hash table as it
// was and needs no write access.
float getQuartetWt(const QwtData* q, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint64_t s;
    const Canon k = canonical(a, b, c, d);
    if (q->direct) {
        s = directSlot(q, k);
    } else {
        const uint64_t key = packKey(q, k);
        const uint32_t e = findEntry(q, key, bucketOf(q, key), nullptr);
        if (e == 0) return 0.0f;
        s = e - 1;
    }
    // The word is s / 64 and the bit s % 64, the same split as in storeWeight.
    if (q->bitMode) return (q->bits[s >> 6] >> (s & 63)) & 1 ? 1.0f : 0.0f;
    return q->weights[s];
}

void zeroQwt(QwtData* q) {
    if (q->storageBytes != 0)
        std::memset(q->bitMode ? static_cast<void*>(q->bits) : q->weights, 0, q->storageBytes);
    // Empty buckets and an entry count of 0 are enough to forget the keys: keys and chain links
    // are overwritten when an entry number is used again. The weights do need clearing above,
    // because storeWeight reads the old value of a slot.
    if (!q->direct) {
        std::memset(q->buckets, 0, uint64_t(q->nBuckets) * 4);
        q->entryCount = 0;
    }
    q->nonZero = 0;
}

// Gives no count to createQwtData, which makes the copy dense even when the source is a hash
// table. It visits all sets of four taxa, so the time grows with the fourth power of n however few
// quartets are stored. Bits copied into a float table become weights of 1.0.
QwtData* copyQwt(const QwtData* src, bool asBits) {
    QwtData* q = createQwtData(src->n, kQwtCountUnknown, asBits && src->bitMode, true, nullptr, 0);
    if (q == nullptr) return nullptr;
    const uint32_t n = src->n;
    for (uint32_t i = 3; i < n; ++i)
        for (uint32_t j = 2; j < i; ++j)
            for (uint32_t k = 1; k < j; ++k)
                for (uint32_t l = 0; l < k; ++l) {
                    // The three splits of i > j > k > l. Absent ones read as 0, and adding 0
                    // returns early, so they cost no write.
                    if (updateQuartetWt(q, i, j, k, l, getQuartetWt(src, i, j, k, l)) != 0 ||
                        updateQuartetWt(q, i, k, j, l, getQuartetWt(src, i, k, j, l)) != 0 ||
                        updateQuartetWt(q, j, k, i, l, getQuartetWt(src, j, k, i, l)) != 0)
                        return destroyQwtData(q);
                }
    return q;
}

// A cached value of 0 means not computed, so a table whose weights sum to 0 is added up again on
// each call.
double qwtTotalWeight(QwtData* q) {
    if (q->totalWeight != 0.0) return q->totalWeight;
    double total = 0.0;
    const uint32_t n = q->n;
    if (!q->direct) {
        // Only stored keys weigh anything; each key's weight is added on its
        // own (sets of four taxa rarely hold more than one stored resolution).
        for (uint32_t e = 0; e < q->entryCount; ++e)
            total += q->bitMode ? double((q->bits[e >> 6] >> (e & 63)) & 1) : double(q->weights[e]);
    } else {
        // With i > j > k > l each set of four taxa comes up once, and its three splits are added
        // together.
        for (uint32_t i = 3; i < n; ++i)
            for (uint32_t j = 2; j < i; ++j)
                for (uint32_t k = 1; k < j; ++k)
                    for (uint32_t l = 0; l < k; ++l)
                        total += double(getQuartetWt(q, i, j, k, l) + getQuartetWt(q, i, k, j, l) +
                                        getQuartetWt(q, j, k, i, l));
    }
    q->totalWeight = total;
    return total;
}

double calcQwtIncompat(QwtData* q, double compatibleWeight) {
    return qwtTotalWeight(q) - compatibleWeight;
}

bool listStoredQuartets(const QwtData* q, std::vector<WQuartet>* out) {
    out->clear();
    try {
        const uint32_t n = q->n;
        // The loops over a dense table already run in the promised order, while hash entries lie
        // in order of arrival and have to be sorted.
        if (q->direct) {
            out->reserve(size_t(q->nonZero > 0 ? q->nonZero : 0));
            for (uint32_t i = 3; i < n; ++i)
                for (uint32_t j = 2; j < i; ++j)
                    for (uint32_t k = 1; k < j; ++k)
                        for (uint32_t l = 0; l < k; ++l) {
                            const float w0 = getQuartetWt(q, i, j, k, l);
                            const float w1 = getQuartetWt(q, i, k, j, l);
                            const float w2 = getQuartetWt(q, i, l, j, k);
                            if (w0 != 0.0f) out->push_back({i, j, k, l, w0});
                            if (w1 != 0.0f) out->push_back({i, k, j, l, w1});
                            if (w2 != 0.0f) out->push_back({i, l, j, k, w2});
                        }
            return true;
        }
        // Hash entries in the enumeration's order: sort by (i, j, k, l, r).
        struct Keyed {
            uint64_t set;
            uint32_t r;
            WQuartet q;
        };
        std::vector<Keyed> items;
        items.reserve(q->entryCount);
        for (uint32_t e = 0; e < q->entryCount; ++e) {
            const float w = q->bitMode ? float((q->bits[e >> 6] >> (e & 63)) & 1) : q->weights[e];
            // Keys can be present with weight 0, for instance after setQuartetWt was called with
            // 0.
            if (w == 0.0f) continue;
            const uint64_t key = q->keys[e];
            // Reverses packKey: four fields of 8 or 16 bits, with L lowest.
            const uint32_t shift = q->smallKeys ? 8 : 16, mask = q->smallKeys ? 0xFF : 0xFFFF;
            const uint32_t L = uint32_t(key & mask), p = uint32_t((key >> shift) & mask);
            const uint32_t x = uint32_t((key >> 2 * shift) & mask), y = uint32_t((key >> 3 * shift) & mask);
            uint32_t s[4] = {L, p, x, y};
            std::sort(s, s + 4, [](uint32_t u, uint32_t v) { return u > v; });
            // The rank of L's partner among the sorted taxa names the split: second largest is
            // ij|kl, third is ik|jl, smallest is il|jk. For 7,2|5,3 the sorted taxa are 7,5,3,2
            // and the partner is 2, so r is 2.
            const uint32_t r = p == s[1] ? 0 : (p == s[2] ? 1 : 2);
            // The largest taxon takes the top 16 bits, so comparing two of these words as integers
            // compares i, then j, k and l.
            const uint64_t set = uint64_t(s[0]) << 48 | uint64_t(s[1]) << 32 | uint64_t(s[2]) << 16 | s[3];
            items.push_back({set, r, {L, p, x, y, w}});
        }
        std::sort(items.begin(), items.end(), [](const Keyed& u, const Keyed& v) {
            const uint64_t us = u.set, vs = v.set;
            // i ascending, then j, k, l ascending: compare the words as written.
            return us != vs ? us < vs : u.r < v.r;
        });
        out->reserve(items.size());
        for (const Keyed& k : items)
            out->push_back(k.q);
        return true;
    } catch (const std::bad_alloc&) {
        // The list is emptied, so that a caller does not take the part built so far for the whole.
        noteMemoryFailure();
        out->clear();
        return false;
    }
}

// ---- QuartetData ---------------------------------------------------------------

QuartetData* allocQuartetData(uint32_t n, bool withWeights, bool bitMode, uint32_t nPatterns,
                              uint32_t nTaxonRows, uint32_t nThreads) {
    auto* qd = static_cast<QuartetData*>(allocBlock(sizeof(QuartetData)));
    if (qd == nullptr) return nullptr;
    qd->n = n;
    // Rounds up to whole words: 64 taxa need one and 65 need two.
    qd->W = int32_t((n + 63) / 64);
    // At least one word is allocated even for no taxa, so a null pointer means only that memory
    // ran out. The taxon lists are treated alike.
    const uint32_t W = qd->W > 0 ? uint32_t(qd->W) : 1;
    for (auto& list : qd->taxList) {
        list = allocArrayOf<uint32_t>(n > 0 ? n : 1);
        if (list == nullptr) return deallocQuartetData(qd);
    }
    for (auto& s : qd->scratch) {
        s = allocArrayOf<uint64_t>(W);
        if (s == nullptr) return deallocQuartetData(qd);
    }
    qd->taxSet = allocArrayOf<uint64_t>(W);
    if (qd->taxSet == nullptr) return deallocQuartetData(qd);
    if (nPatterns > 0) {
        // One bit per site pattern, rounded up to 64-bit words.
        const uint32_t P = (nPatterns + 63) / 64;
        // The row counts are recorded before the rows exist, because deallocQuartetData passes
        // them on when an allocation fails halfway.
        qd->nThreadRows = nThreads;
        qd->nValidRows = nTaxonRows;
        qd->threadPatRows =
            static_cast<uint64_t**>(allocArray(sizeof(uint64_t*), nThreads > 0 ? nThreads : 1));
        qd->validSiteRows =
            static_cast<uint64_t**>(allocArray(sizeof(uint64_t*), nTaxonRows > 0 ? nTaxonRows : 1));
        if (qd->threadPatRows == nullptr || qd->validSiteRows == nullptr) return deallocQuartetData(qd);
        for (uint32_t i = 0; i < nThreads; ++i)
            if ((qd->threadPatRows[i] = allocArrayOf<uint64_t>(P)) == nullptr) return deallocQuartetData(qd);
        for (uint32_t i = 0; i < nTaxonRows; ++i)
            if ((qd->validSiteRows[i] = allocArrayOf<uint64_t>(P)) == nullptr) return deallocQuartetData(qd);
    }
    if (withWeights) {
        // Without a count the table is dense, so later weight updates never have to grow it.
        qd->qwt = createQwtData(n, kQwtCountUnknown, bitMode, true, nullptr, 0);
        if (qd->qwt == nullptr) return deallocQuartetData(qd);
    }
    return qd;
}

// Frees the weights, the species names and the outgroup set along with the work arrays, so nothing
// else may keep pointers to them.
QuartetData* deallocQuartetData(QuartetData* qd) {
    if (qd == nullptr) return nullptr;
    destroyQwtData(qd->qwt);
    for (auto* list : qd->taxList)
        deallocArray(list);
    for (auto* s : qd->scratch)
        deallocArray(s);
    deallocArray(qd->taxSet);
    if (qd->threadPatRows)
        deallocArrayOfBlocks(reinterpret_cast<void**>(qd->threadPatRows), qd->nThreadRows, 0);
    if (qd->validSiteRows)
        deallocArrayOfBlocks(reinterpret_cast<void**>(qd->validSiteRows), qd->nValidRows, 0);
    destroyStringList(qd->speciesNames);
    destroySet(qd->outgroupSpecies);
    deallocBlock(qd);
    return nullptr;
}

void deallocQuartetData(DataInfo* data) {
    if (data == nullptr) return;
    // The other overload returns null, which clears the data set's pointer and makes a second call
    // do nothing.
    data->quartetData = deallocQuartetData(data->quartetData);
}

// The data set takes over qd. It must not be the record already attached, because that one is
// freed before the pointer is stored.
void attachQuartetData(DataInfo* data, QuartetData* qd) {
    deallocQuartetData(data);
    data->quartetData = qd;
}

int checkQuartetNumbering(const QuartetData* qd, uint32_t nTips, bool treesInMemory) {
    // The weight table's own n counts when there is one, since its slots were numbered with it.
    const uint32_t n = qd->qwt != nullptr ? qd->qwt->n : qd->n;
    if (n == nTips) return 0;
    // The messages differ because the remedy does: quartets over species need trees over those
    // species, whereas the other two cases call for new quartet data.
    if (qd->speciesNames != nullptr)
        return errorMsg(
            0,
            "The stored quartet data are for %u species, but the trees in memory have %u tips.\tThe "
            "quartets were computed over the species of a taxon partition: only trees over those "
            "species can be scored against them.",
            n, nTips);
    if (treesInMemory)
        return errorMsg(
            0,
            "The stored quartet data are for %u taxa, but the trees in memory have %u tips.\tRead "
            "or compute the quartet data again for the trees' taxa.",
            n, nTips);
    return errorMsg(0,
                    "The stored quartet data are for %u taxa, but %u taxa are active now.\tRead or compute "
                    "the quartet data again for the active taxa.",
                    n, nTips);
}

// The presence of speciesNames is what marks quartets over species, here as in the check above.
uint32_t quartetTreeTips(const QuartetData* qd, const DataInfo* data) {
    return qd->speciesNames != nullptr ? numStringListItems(qd->speciesNames) : data->nActive;
}

int useSpeciesOfQuartets(const QuartetData* qd, DataInfo* data) {
    if (qd->speciesNames == nullptr) return 0;
    const uint32_t n = numStringListItems(qd->speciesNames);
    // The tree buffer receives copies, so the record keeps its own names and outgroup and can be
    // freed or used again independently.
    StringList* names = createStringList(n);
    RBSet* outgroup = createSet(n);
    bool ok = names != nullptr && outgroup != nullptr;
    for (uint32_t s = 0; s < n && ok; ++s)
        ok = storeStringToList(names, getStringFromList(qd->speciesNames, s), s) == 0;
    // Without stored outgroup species the new set is handed over as it was created.
    if (ok && qd->outgroupSpecies != nullptr) ok = copySet(qd->outgroupSpecies, outgroup) == 0;
    // Both copies must be complete before the tree buffer is touched, so a failure leaves its
    // names and outgroup unchanged.
    if (!ok) {
        destroyStringList(names);
        destroySet(outgroup);
        return 1;
    }
    TreeBuf* tb = getMainTreeBuffer(data);
    setTreebufNameList(tb, names, true);
    setTreebufOutgroupSet(tb, outgroup, true);
    return 0;
}

// ---- option handlers -------------------------------------------------------------

int readNthreadsParam(int message, CmdParam* param, void* arg) {
    // Only reading a value needs checking; other messages go straight to the common handler with
    // the default "auto".
    if (message != kParamMsgRead) return keepOptionTextWithFactory(message, param, arg, "auto");
    auto* kept = static_cast<KeptOptionText*>(param->variable);
    char before[sizeof kept->text];
    // The common handler overwrites the text before it can be checked, so the old value is saved
    // here and put back if the new one is refused.
    std::memcpy(before, kept->text, sizeof before);
    const int result = keepOptionTextWithFactory(message, param, arg, "auto");
    if (result != 0) return result;
    const char* t = kept->text;
    bool ok = strcasecmp(t, "auto") == 0;
    // Accepts one to six decimal digits: 12 passes, while -1, 2.5, 1000000 and an empty text are
    // refused and leave the earlier setting in force.
    if (!ok && *t != '\0') {
        ok = true;
        for (const char* c = t; *c; ++c)
            if (*c < '0' || *c > '9') ok = false;
        if (ok && std::strlen(t) > 6) ok = false;
    }
    if (!ok) {
        std::memcpy(kept->text, before, sizeof before);
        return errorMsg(0,
                        "Invalid number specified for the number of threads.\tUse a small integer value, or "
                        "'auto'.");
    }
    return 0;
}

int showSpeciesTreeDeprecated(CmdParam* param) {
    auto* flag = static_cast<uint8_t*>(param->variable);
    if (flag == nullptr || *flag == 0) return 0;
    myprintf("\nNote: The 'speciesTree' option is no longer available, and the 'partition' option has been "
             "renamed to 'taxpartition'.  Use \"taxPartition=<name>\" to assign tips to species, or "
             "\"taxPartition=none\" to suppress the use of a previously specified taxpartition.\n");
    *flag = 0;
    return 0;
}
