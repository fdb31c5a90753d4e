/*
 * Keeps key and value pairs in the order they were added and answers a lookup by walking that list
 * with a comparison that ignores case. The first of several equal keys wins, and a text without a
 * match is handed back as it came.
 */
#include "src/common/trees/trans_table.h"

#include <new>
#include <string>
#include <strings.h>
#include <vector>

// The stand-in translation table: a list searched in order.
struct TransTable { // STAND-IN
    struct Entry {
        std::string key, value;
        int32_t index;
    };
    std::vector<Entry> entries;
};

TransTable* allocTransTable(uint32_t capacity) { // STAND-IN
    auto* table = new (std::nothrow) TransTable;
    if (table == nullptr) return nullptr;
    try {
        table->entries.reserve(capacity);
    } catch (const std::bad_alloc&) {
        delete table;
        return nullptr;
    }
    return table;
}
TransTable* deallocTransTable(TransTable* table) { // STAND-IN
    delete table;
    return nullptr;
}
int addEntryToTransTable(TransTable* table, const char* key, const char* value, int32_t index) { // STAND-IN
    try {
        table->entries.push_back(TransTable::Entry{key, value, index});
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return 0;
}
int hashTranslationTable(TransTable*) { // STAND-IN: the list is searched in order.
    return 0;
}
const char* mapStringUsingTransTable(const TransTable* table, const char* text) { // STAND-IN
    if (table == nullptr) return text;
    // A hit returns a pointer into the entry's own string, so use it before the table grows or is
    // freed.
    for (const TransTable::Entry& entry : table->entries)
        if (strcasecmp(entry.key.c_str(), text) == 0) return entry.value.c_str();
    return text;
}
