/*
 * Checks a hash table that stores entry numbers and no keys: the caller hashes a key to a bucket,
 * adds a nonzero number to that bucket's chain, and later walks the chain comparing its own
 * records. The tests cover the hash functions, the choice of function and bucket count at
 * creation, and the order, growth and clearing of chains. firstHashEntry and nextHashEntry
 * remember their place between calls, so a new walk on a table replaces the one under way; the
 * head and successor calls are given the entry instead.
 */
#include "zek/base/hash_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zek/base/memory.h"

namespace {

// Published values: the FNV-1a 32-bit test vectors and the one-at-a-time
// examples of its author; PJW and rotating values follow from their
// definitions by hand ("ab": 97 * 65599 + 98; (0x61 << 4) ^ 0x62), with keys
// of bytes above 0x7F (read unsigned) and of more than 8 bytes (the rotation
// wraps).
TEST(HashTable, HashFunctionsMatchTheirDefinitions) {
    struct {
        std::string key;
        uint32_t oat, pjw, rot, fnv;
    } cases[] = {
        {"", 0, 0, 0, 2166136261u},
        {"a", 0xca2e9442u, 0x61, 0x61, 0xe40c292cu},
        {"ab", 0x45e61e58u, 6363201u, 0x672, 0x4d2505cau},
        {"foobar", 0xf952fde7u, 0xa6437b0du, 0x6099462u, 0xbf9cf968u},
        {"The quick brown fox jumps over the lazy dog", 0x519e91f5u, 0x8ca77173u, 0xf7c55681u, 0x048fff90u},
        {"\xff\x80", 0x234e280au, 255u * 65599u + 128u, 0xf70, 0xee1eea4au},
        {"123456789", 0xc66b58c5u, 0x68a07035u, 0x1076548bu, 0xbb86b11cu},
    };
    for (auto& c : cases) {
        auto n = uint32_t(c.key.size());
        EXPECT_EQ(oat_hash(c.key.data(), n), c.oat) << c.key;
        EXPECT_EQ(pjw_hash(c.key.data(), n), c.pjw) << c.key;
        EXPECT_EQ(rot_hash(c.key.data(), n), c.rot) << c.key;
        EXPECT_EQ(fnv1a_hash(c.key.data(), n), c.fnv) << c.key;
    }
}

uint32_t constantHash(const void*, uint32_t) {
    return 12345;
}

TEST(HashTable, KindsSizesAndValues) {
    struct {
        int32_t kind;
        HashFxn expected;
    } kinds[] = {{0, oat_hash},   {4, oat_hash},     {1, pjw_hash}, {2, rot_hash},
                 {3, fnv1a_hash}, {5, constantHash}, {6, nullptr},  {9, nullptr}};
    for (auto& k : kinds) {
        // Kinds 0 and 4 both select oat_hash, 5 takes the function passed as the last argument,
        // and 6 and 9 leave the table without one, in which case the key goes to bucket 0. For
        // kind 5 the bucket is 12345 % 64 = 57.
        HashTable* t = createHashTable(16, 100, k.kind, constantHash);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->hashFunction, k.expected) << k.kind;
        EXPECT_EQ(getHashTableSize(t), 64u); // powerOfTwoFloor(100) beats 16
        if (k.expected != nullptr) {
            EXPECT_EQ(getCStringHashValue("foobar", t), k.expected("foobar", 6) % 64) << k.kind;
        } else {
            EXPECT_EQ(getHashValue("foobar", 6, t), 0u);
        }
        destroyHashTable(t);
    }
    // A request above powerOfTwoFloor(100) = 64 is kept as it is, not rounded to a power of two.
    HashTable* t = createHashTable(1000, 100, 0, nullptr);
    EXPECT_EQ(getHashTableSize(t), 1000u);
    destroyHashTable(t);
    t = createHashTable(0, 0, 0, nullptr); // never a table without buckets
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(getHashTableSize(t), 1u);
    EXPECT_EQ(getCStringHashValue("x", t), 0u);
    EXPECT_EQ(insertIntoHashTable(1, 0, t), 0); // the chain grows from nothing
    destroyHashTable(t);
    EXPECT_EQ(destroyHashTable(nullptr), nullptr);
}

// Reads one bucket in both ways, with the remembered position and with explicit successors, and
// requires the same entries. A 0 ends the chain in each.
std::vector<uint32_t> walk(HashTable* t, uint32_t bucket) {
    std::vector<uint32_t> entries;
    for (uint32_t e = firstHashEntry(t, bucket); e != 0; e = nextHashEntry(t))
        entries.push_back(e);
    std::vector<uint32_t> again;
    for (uint32_t e = getHashChainEntryHead(t, bucket); e != 0; e = getHashChainEntrySuccessor(t, e))
        again.push_back(e);
    EXPECT_EQ(entries, again);
    return entries;
}

TEST(HashTable, ChainsKeepInsertionOrderAndClear) {
    clearMemoryErrorStatus();
    HashTable* t = createHashTable(8, 4, 0, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(insertIntoHashTable(3, 5, t), 0);
    EXPECT_EQ(insertIntoHashTable(1, 5, t), 0);
    EXPECT_EQ(insertIntoHashTable(2, 0, t), 0);
    EXPECT_EQ(insertIntoHashTable(9, 5, t), 0); // beyond the chain's capacity: it grows
    EXPECT_EQ(walk(t, 5), (std::vector<uint32_t>{3, 1, 9}));
    EXPECT_EQ(walk(t, 0), (std::vector<uint32_t>{2}));
    EXPECT_EQ(walk(t, 1), std::vector<uint32_t>{});
    EXPECT_EQ(getHashChainEntrySuccessor(t, 0), 0u);
    EXPECT_EQ(getHashChainEntrySuccessor(t, 7), 0u); // never inserted

    // Entry 0 is refused because 0 marks the end of a chain and could never be told from it.
    EXPECT_EQ(insertIntoHashTable(0, 1, t), 1);
    EXPECT_EQ(insertIntoHashTable(4, 8, t), 1); // no bucket 8
    EXPECT_EQ(getHashChainEntryHead(t, 8), 0u);

    clearHashTable(t);
    for (uint32_t b = 0; b < getHashTableSize(t); b++)
        EXPECT_EQ(getHashChainEntryHead(t, b), 0u);
    EXPECT_EQ(insertIntoHashTable(2, 5, t), 0);
    EXPECT_EQ(walk(t, 5), (std::vector<uint32_t>{2})); // no stale links from before
    // Growing the chain storage must carry the existing links along, so bucket 5 is walked again
    // afterwards.
    EXPECT_EQ(resizeHashChain(t, 50), 0);
    EXPECT_EQ(ensureHashChainSize(t, 200), 0);
    EXPECT_EQ(walk(t, 5), (std::vector<uint32_t>{2}));
    destroyHashTable(t);
}

// Records found through the table the way the tree buffer uses it: hash the
// key, walk the bucket, compare records.
TEST(HashTable, FindsEveryRecordAmongManyCollisions) {
    std::vector<std::string> records;
    // The names are distinct, since 7919 and 10007 are different primes and i stays below 10007.
    // With duplicates the lookup below would end on the last match and not on i + 1.
    for (int i = 0; i < 3000; i++)
        records.push_back("taxon_" + std::to_string(i * 7919 % 10007));
    // The requested 0 buckets give way to powerOfTwoFloor(256) = 256, so 3000 records make chains
    // of about 12 entries, and the chain storage has to grow past its first 256.
    HashTable* t = createHashTable(0, 256, kHashFNV1a, nullptr);
    ASSERT_NE(t, nullptr);
    // Record i is entered as i + 1 to keep clear of the end mark 0; the lookup subtracts the 1
    // again.
    for (uint32_t i = 0; i < records.size(); i++)
        ASSERT_EQ(insertIntoHashTable(i + 1, getCStringHashValue(records[i].c_str(), t), t), 0);
    for (uint32_t i = 0; i < records.size(); i++) {
        uint32_t found = 0;
        for (uint32_t e = firstHashEntry(t, getCStringHashValue(records[i].c_str(), t)); e != 0;
             e = nextHashEntry(t))
            if (records[e - 1] == records[i]) found = e;
        ASSERT_EQ(found, i + 1) << records[i];
    }
    destroyHashTable(t);
}

} // namespace
