/*
 * Holds the working code of two text containers. A list lives from create through store to
 * destroy, and combining two lists hands their text pointers to a new list instead of copying the
 * characters. A ring works by arithmetic on byte offsets: push writes at the end of the used bytes
 * and sheds old entries, while pop, delete and the predecessor and successor steps read the length
 * bytes around an entry to find its neighbours. This holds together only while current and used
 * sit on entry boundaries.
 */
#include "zek/base/string_list.h"

#include <algorithm>
#include <cstring>

#include "zek/base/memory.h"
#include "zek/base/strings.h"

// ---------------------------------------------------------------------------
// StringList

StringList* createStringList(uint32_t count) {
    if (count == 0) return nullptr;
    auto* list = static_cast<StringList*>(allocBlock(sizeof(StringList)));
    if (list == nullptr) return nullptr;
    list->strings = allocArrayOf<char*>(count);
    if (list->strings == nullptr) return destroyStringList(list);
    list->count = count;
    return list;
}

StringList* destroyStringList(StringList* list) {
    if (list == nullptr) return nullptr;
    if (list->strings != nullptr)
        deallocArrayOfBlocks(reinterpret_cast<void**>(list->strings), list->count, 0);
    deallocBlock(list);
    return nullptr;
}

int storeStringToList(StringList* list, const char* text, uint32_t index) {
    if (list == nullptr || list->strings == nullptr || index >= list->count) return 1;
    char*& slot = list->strings[index];
    // The old text is released before the new one is cloned, so text must not point into the
    // slot's own text. The slot takes deallocBlock's return value, which has to be null for the
    // null-text exit below to leave an empty slot.
    slot = static_cast<char*>(deallocBlock(slot));
    if (text == nullptr) return 0;
    slot = cloneString(text);
    return slot == nullptr ? 1 : 0;
}

char* getStringFromList(const StringList* list, uint32_t index) {
    if (list == nullptr || list->strings == nullptr || index >= list->count) return nullptr;
    return list->strings[index];
}

char** getStringListArray(const StringList* list) {
    return list == nullptr ? nullptr : list->strings;
}

uint32_t numStringListItems(const StringList* list) {
    return list == nullptr ? 0 : list->count;
}

namespace {

// Moves the first `take` texts of src into dst (missing ones stay null), frees
// the rest of src's texts, then src's array and record.
void absorb(StringList* src, uint32_t take, char** dst) {
    if (src == nullptr) return;
    if (src->strings != nullptr) {
        for (uint32_t i = 0; i < src->count; i++) {
            if (i < take)
                dst[i] = src->strings[i];
            else
                deallocBlock(src->strings[i]);
        }
        deallocArray(src->strings);
    }
    deallocBlock(src);
}

} // namespace

StringList* combineStringLists(StringList* a, uint32_t countA, StringList* b, uint32_t countB) {
    // The unsigned sum would wrap and give an array too short for the moves below, so such totals
    // are refused before anything changes hands.
    if (countA > UINT32_MAX - countB) return nullptr;
    // The new list is made before either source is touched, so a failed allocation leaves both
    // intact. a and b must be different lists, because absorb frees each one.
    StringList* list = createStringList(countA + countB);
    if (list == nullptr) return nullptr;
    absorb(a, countA, list->strings);
    absorb(b, countB, list->strings + countA);
    return list;
}

// ---------------------------------------------------------------------------
// StringRing

namespace {

inline uint32_t entrySize(const StringRing* ring, uint32_t pos) {
    return ring->data[pos] + 3u;
}

// Position of the entry that ends just before pos (pos > 0).
inline uint32_t entryBefore(const StringRing* ring, uint32_t pos) {
    // The byte just below pos is the older entry's closing length. With "ab" stored at 0, data[4]
    // is 2, so pos 5 gives 5 - (2 + 3) = 0.
    uint32_t back = ring->data[pos - 1] + 3u;
    return back <= pos ? pos - back : 0;
}

} // namespace

StringRing* createStringRing(uint32_t size) {
    auto* ring = static_cast<StringRing*>(allocBlock(sizeof(StringRing)));
    if (ring == nullptr) return nullptr;
    ring->data = static_cast<unsigned char*>(allocBlock(size));
    if (ring->data == nullptr) return destroyStringRing(ring);
    // current and used are not set here, so starting empty depends on allocBlock handing back
    // zeroed memory.
    ring->size = size;
    return ring;
}

StringRing* destroyStringRing(StringRing* ring) {
    if (ring == nullptr) return nullptr;
    deallocBlock(ring->data);
    deallocBlock(ring);
    return nullptr;
}

StringRing* pushString(StringRing* ring, const char* text) {
    if (ring == nullptr || ring->size < 3) return ring;
    if (text == nullptr) text = "";
    const uint32_t n = static_cast<uint32_t>(
        std::min<size_t>(std::strlen(text), std::min(kStringRingMaxText, ring->size - 3)));
    const uint32_t need = n + 3;
    uint32_t freeBytes = ring->size - ring->used;
    if (freeBytes < need) {
        // Drop whole entries from the front until the new one fits.  The loop
        // ends because need <= size: once every entry is dropped it fits.
        uint32_t drop = 0;
        // For example, size 10 holding "ab" (5 bytes) and "c" (4 bytes) has 1 byte free. Pushing
        // "de" needs 5, so dropping the first entry is enough (1 + 5 = 6); "c" moves to 0 and "de"
        // lands at 4, with used back at 9.
        while (freeBytes + drop < need && drop < ring->used)
            drop += entrySize(ring, drop);
        std::memmove(ring->data, ring->data + drop, ring->used - drop);
        ring->used -= drop;
    }
    unsigned char* entry = ring->data + ring->used;
    entry[0] = static_cast<unsigned char>(n);
    std::memcpy(entry + 1, text, n);
    entry[n + 1] = 0;
    entry[n + 2] = static_cast<unsigned char>(n);
    ring->current = ring->used;
    ring->used += need;
    return ring;
}

const char* popString(StringRing* ring) {
    if (ring == nullptr || ring->used == 0 || ring->current >= ring->used) return nullptr;
    const uint32_t cur = ring->current;
    ring->used = cur;
    ring->current = cur == 0 ? 0 : entryBefore(ring, cur);
    return reinterpret_cast<const char*>(ring->data + cur + 1);
}

void deleteCurrentString(StringRing* ring) {
    if (ring == nullptr || ring->used == 0 || ring->current >= ring->used) return;
    const uint32_t cur = ring->current;
    const uint32_t len = entrySize(ring, cur);
    // Decided before used changes, since both the move and the new current depend on it. In the
    // other case the next entry slides down to cur, so current needs no update.
    const bool newest = cur + len >= ring->used;
    if (!newest) std::memmove(ring->data + cur, ring->data + cur + len, ring->used - cur - len);
    ring->used = newest ? cur : ring->used - len;
    if (newest) ring->current = cur == 0 ? 0 : entryBefore(ring, cur);
}

void emptyStringRing(StringRing* ring) {
    ring->current = 0;
    ring->used = 0;
}

uint32_t getStringRingLen(const StringRing* ring) {
    return ring == nullptr ? 0 : ring->used;
}

uint32_t getStringRingPos(const StringRing* ring) {
    return ring->current;
}

// Nothing checks pos: an offset inside an entry would make text bytes be read as lengths by the
// walking and deleting functions.
void setStringRingPos(StringRing* ring, uint32_t pos) {
    ring->current = pos;
}

const char* getStringAtPos(const StringRing* ring, uint32_t pos) {
    if (ring == nullptr || pos >= ring->used) return nullptr;
    return reinterpret_cast<const char*>(ring->data + pos + 1);
}

const char* getCurrentString(const StringRing* ring) {
    return ring == nullptr ? nullptr : getStringAtPos(ring, ring->current);
}

uint32_t getLastStringRingPos(const StringRing* ring) {
    if (ring == nullptr || ring->used == 0) return 0;
    return entryBefore(ring, ring->used);
}

uint32_t stringRingPred(const StringRing* ring, uint32_t pos) {
    if (ring == nullptr || ring->used == 0) return 0;
    if (pos == 0 || pos >= ring->used) return getLastStringRingPos(ring);
    return entryBefore(ring, pos);
}

uint32_t stringRingSucc(const StringRing* ring, uint32_t pos) {
    if (ring == nullptr || pos >= ring->used) return 0;
    const uint32_t next = pos + entrySize(ring, pos);
    // Wrapping to 0 means a loop over the ring must stop when 0 comes back, or it starts over.
    return next >= ring->used ? 0 : next;
}
