// Translation tables: the TRANSLATE statement of TREES blocks and the
// taxon-label map of MapTaxLabels.  Keys are compared ignoring case; a key
// that is the number of its own entry is found directly, any other through
// the hash.  The reading of a TRANSLATE statement is in tree_reader.h.
#pragma once

#include <cstdint>

struct HashTable;

// One entry of a translation table: the key as written in the descriptions,
// what it stands for (both of any length, owned by the table), and the taxon
// (stored index) when resolved while the table was read, else -1.
struct TransEntry {
    char* token;
    char* label;
    int32_t taxon;
    uint8_t ownNumber; // the key is the number of the entry (from 1) written plainly, as "12"
};

struct TransTable {
    TransEntry* entries; // in the order read
    HashTable* hash;     // over the keys, upper-cased; entry i hashed as i+1
    uint32_t count;      // entries in use
    int32_t capacity;    // entries allocated; doubles when full
};

TransTable* allocTransTable(uint32_t capacity);
// 0, or 1 when the table could not grow (it is left as it was).
int addEntryToTransTable(TransTable* table, const char* token, const char* label, int taxon);
int hashTranslationTable(TransTable* table);
TransTable* deallocTransTable(TransTable* table); // null allowed; returns null
// The label of the entry whose key equals text (ignoring case); text itself
// when the table is null or no key matches.
const char* mapStringUsingTransTable(const TransTable* table, const char* text);
