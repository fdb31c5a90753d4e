/*
 * Chains the caller's entry numbers into buckets and offers four byte-wise hash functions for
 * choosing the bucket. A key passes through getHashValue to a bucket number, insertIntoHashTable
 * appends the entry there, and a lookup walks the bucket from its head through the successors,
 * with the caller comparing its own records on the way. Entry numbers start at 1 so that 0 can
 * mean an empty bucket or the end of a chain. The links live in one growable vector indexed by
 * entry - 1.
 */
#include "zek/base/hash_table.h"

#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/sorting.h"
#include "zek/base/vector.h"

namespace {

uint32_t* links(const HashTable* t) {
    return static_cast<uint32_t*>(getVectorData(t->chain));
}

// Kinds without a function here, kHashNone among them, yield null, and getHashValue then answers
// bucket 0.
HashFxn functionForKind(int32_t kind, HashFxn caller) {
    switch (kind) {
    case 0:
    case 4:
        return oat_hash;
    case kHashPJW:
        return pjw_hash;
    case kHashRotating:
        return rot_hash;
    case kHashFNV1a:
        return fnv1a_hash;
    case kHashCaller:
        return caller;
    default:
        return nullptr;
    }
}

} // namespace

uint32_t oat_hash(const void* key, uint32_t length) {
    auto* b = static_cast<const unsigned char*>(key);
    uint32_t h = 0;
    for (uint32_t i = 0; i < length; i++) {
        h += b[i];
        h += h << 10;
        h ^= h >> 6;
    }
    // These last steps spread the influence of the final bytes over the whole word, which the loop
    // alone has not yet done.
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

uint32_t pjw_hash(const void* key, uint32_t length) {
    auto* b = static_cast<const unsigned char*>(key);
    uint32_t h = 0;
    // For the bytes "ab" this gives 97 * 65599 + 98 = 6363201.
    for (uint32_t i = 0; i < length; i++)
        h = h * 65599u + b[i];
    return h;
}

uint32_t rot_hash(const void* key, uint32_t length) {
    auto* b = static_cast<const unsigned char*>(key);
    uint32_t h = 0;
    // For the bytes "ab", h is 0x61, then 0x610 ^ 0x62 = 0x672.
    for (uint32_t i = 0; i < length; i++)
        h = ((h << 4) | (h >> 28)) ^ b[i];
    return h;
}

uint32_t fnv1a_hash(const void* key, uint32_t length) {
    auto* b = static_cast<const unsigned char*>(key);
    uint32_t h = 2166136261u;
    for (uint32_t i = 0; i < length; i++)
        h = (h ^ b[i]) * 16777619u;
    return h;
}

HashTable* createHashTable(uint32_t minTableSize, uint32_t maxEntries, int32_t kind, HashFxn function) {
    auto* t = static_cast<HashTable*>(allocBlock(sizeof(HashTable)));
    if (t == nullptr) return nullptr;
    uint64_t size = powerOfTwoFloor(maxEntries);
    if (size < minTableSize) size = minTableSize;
    if (size == 0) size = 1; // a table of no buckets could not take a modulus
    t->tableSize = uint32_t(size);
    t->maxEntries = maxEntries;
    t->hashKind = kind;
    t->hashFunction = functionForKind(kind, function);
    t->buckets = allocArrayOf<uint32_t>(t->tableSize);
    t->chain = createVector(maxEntries, maxEntries, sizeof(uint32_t), 0, nullptr);
    // Both allocations are tried before the check, so destroyHashTable may receive a table with
    // either of them null.
    if (t->buckets == nullptr || t->chain == nullptr) return destroyHashTable(t);
    return t;
}

HashTable* destroyHashTable(HashTable* table) {
    if (table == nullptr) return nullptr;
    deallocArray(table->buckets);
    destroyVector(table->chain);
    deallocBlock(table);
    return nullptr;
}

uint32_t getHashValue(const void* key, uint32_t length, const HashTable* table) {
    if (table->hashFunction == nullptr) return 0;
    return table->hashFunction(key, length) % table->tableSize;
}

uint32_t getCStringHashValue(const char* text, const HashTable* table) {
    return getHashValue(text, uint32_t(std::strlen(text)), table);
}

int insertIntoHashTable(uint32_t entry, uint32_t bucket, HashTable* table) {
    if (entry == 0 || bucket >= table->tableSize) return 1;
    if (entry > table->chain->count) {
        if (ensureHashChainSize(table, entry) != 0) return 1;
        // Entries between the old count and this one get empty links.
        std::memset(links(table) + table->chain->count, 0, sizeof(uint32_t) * (entry - table->chain->count));
        table->chain->count = entry;
    }
    // The links are fetched only after a possible growth, so no pointer from before it is used.
    uint32_t* next = links(table);
    // The entry must not already be in a chain, because resetting its link would cut off whatever
    // follows it.
    next[entry - 1] = 0;
    uint32_t e = table->buckets[bucket];
    if (e == 0) {
        table->buckets[bucket] = entry;
        return 0;
    }
    // Appending walks the whole chain, so entries of a bucket come back in insertion order and an
    // insertion costs time in proportion to the chain's length.
    while (next[e - 1] != 0)
        e = next[e - 1];
    next[e - 1] = entry;
    return 0;
}

int ensureHashChainSize(HashTable* table, uint32_t n) {
    return ensureVectorCapacity(table->chain, n);
}

int resizeHashChain(HashTable* table, uint32_t n) {
    return setVectorSize(table->chain, n);
}

uint32_t getHashChainEntryHead(const HashTable* table, uint32_t bucket) {
    return bucket < table->tableSize ? table->buckets[bucket] : 0;
}

uint32_t getHashChainEntrySuccessor(const HashTable* table, uint32_t entry) {
    if (entry == 0 || entry > table->chain->count) return 0;
    return links(table)[entry - 1];
}

uint32_t firstHashEntry(HashTable* table, uint32_t bucket) {
    table->currentEntry = getHashChainEntryHead(table, bucket);
    return table->currentEntry;
}

uint32_t nextHashEntry(HashTable* table) {
    // At the end the position is 0, whose successor is again 0, so further calls keep returning 0.
    table->currentEntry = getHashChainEntrySuccessor(table, table->currentEntry);
    return table->currentEntry;
}

uint32_t getHashTableSize(const HashTable* table) {
    return table->tableSize;
}

void clearHashTable(HashTable* table) {
    std::memset(table->buckets, 0, sizeof(uint32_t) * table->tableSize);
    // The links are cleared over the full capacity, not just up to count.
    uint32_t n = table->chain->capacity;
    if (n > 0) std::memset(links(table), 0, sizeof(uint32_t) * n);
    table->chain->count = 0;
    table->currentEntry = 0;
}
