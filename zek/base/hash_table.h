// Hash tables over caller-numbered entries, and the hash functions.
//
// The table stores no keys or records: the caller keeps its records in its
// own array, numbered 1 to n, and the table chains entry numbers into
// buckets so that candidates for an equality test can be found.
#pragma once

#include <cstdint>

struct Vector;

// A hash function over the bytes of a key.
using HashFxn = uint32_t (*)(const void* key, uint32_t length);

// Hash kinds.
constexpr int32_t kHashOneAtATime = 0; // also kind 4; the default
constexpr int32_t kHashPJW = 1;
constexpr int32_t kHashRotating = 2;
constexpr int32_t kHashFNV1a = 3;
constexpr int32_t kHashCaller = 5; // the function passed to createHashTable
constexpr int32_t kHashNone = 6;   // the caller computes bucket numbers itself

struct HashTable {
    uint32_t* buckets;     // per bucket its first entry, 0 when empty
    Vector* chain;         // uint32_t elements: element e-1 is the entry after e in its bucket, 0 at the end
    uint32_t tableSize;    // buckets
    uint32_t maxEntries;   // the chain's initial capacity and growth step
    uint32_t currentEntry; // position of firstHashEntry / nextHashEntry
    int32_t hashKind;      // kHash... above
    HashFxn hashFunction;  // null for kHashNone and unknown kinds
};

// The hash functions, all on wrapping unsigned 32-bit arithmetic over the
// key's bytes.  One-at-a-time, PJW (h * 65599 + b) and rotating (h rotated
// left by 4, XOR b) give 0 for an empty key; FNV-1a gives its offset basis
// 2166136261.
uint32_t oat_hash(const void* key, uint32_t length);
uint32_t pjw_hash(const void* key, uint32_t length);
uint32_t rot_hash(const void* key, uint32_t length);
uint32_t fnv1a_hash(const void* key, uint32_t length);

// A table of max(minTableSize, powerOfTwoFloor(maxEntries)) buckets (at
// least 1) and a chain for maxEntries entries growing by as many.  function
// is used for kHashCaller only.  Null on failure, everything freed.
HashTable* createHashTable(uint32_t minTableSize, uint32_t maxEntries, int32_t kind, HashFxn function);
HashTable* destroyHashTable(HashTable* table); // null allowed; returns null

// The key's hash modulo the table size; 0 for a table without a function.
uint32_t getHashValue(const void* key, uint32_t length, const HashTable* table);
uint32_t getCStringHashValue(const char* text, const HashTable* table);

// Links entry (1-based) at the end of the bucket's chain.  The chain grows
// when the entry lies beyond its capacity.  0 on success; 1 for entry 0, a
// bucket outside the table or a failed growth.
int insertIntoHashTable(uint32_t entry, uint32_t bucket, HashTable* table);
// Room for n entries in the chain (capacity, count unchanged), or the chain's
// count set to n; 0, or 1 on failure.
int ensureHashChainSize(HashTable* table, uint32_t n);
int resizeHashChain(HashTable* table, uint32_t n);

uint32_t getHashChainEntryHead(const HashTable* table, uint32_t bucket);     // 0 when empty
uint32_t getHashChainEntrySuccessor(const HashTable* table, uint32_t entry); // 0 at the end and for entry 0
// The same walk with its position kept in the table (one walk per table).
uint32_t firstHashEntry(HashTable* table, uint32_t bucket);
uint32_t nextHashEntry(HashTable* table);
uint32_t getHashTableSize(const HashTable* table);

// Empties every bucket and the chain.
void clearHashTable(HashTable* table);
