// The translation table of TRANSLATE and of the taxon-label map.  Keys are
// compared ignoring case; each entry has a value and an index.
#pragma once

#include <cstdint>

struct TransTable;
TransTable* allocTransTable(uint32_t capacity);   // null on memory failure
TransTable* deallocTransTable(TransTable* table); // null allowed; returns null
int addEntryToTransTable(TransTable* table, const char* key, const char* value,
                         int32_t index);     // 1 on failure
int hashTranslationTable(TransTable* table); // 1 on failure
// The value of the first entry whose key matches text, else text (also for a null table).
const char* mapStringUsingTransTable(const TransTable* table, const char* text);
