/*
 * Implements a growable array with four layouts, chosen by flags at creation: plain elements, bare
 * pointers, and pointers to records that the vector also stores, either packed in an inner vector
 * or spread over linked chunks. The field data holds the elements or the pointers. With packed
 * records the inner vector must keep the same count, and the pointers are rewritten when its array
 * may have moved; chunked records stay put. The callback gets 1 for an added element and 0 for one
 * about to go.
 */
#include "zek/base/vector.h"

#include <cstring>

#include "zek/base/memory.h"

// One chunk of records of a chunked data-and-pointer vector; the records
// follow this header in the same block and never move.
struct VectorChunk {
    uint32_t used; // records handed out
    uint32_t size; // records in the chunk
    char* records;
    VectorChunk* next;
};

namespace {

bool isPointerVector(const Vector* v) {
    return (v->flags & kVecPointers) != 0;
}
bool isDataAndPointer(const Vector* v) {
    return (v->flags & (kVecPointers | kVecHoldsData)) == (kVecPointers | kVecHoldsData);
}
bool isContiguousStorage(const Vector* v) {
    return isDataAndPointer(v) && v->storage->inner != nullptr;
}
// With kVecHoldsData set the pointers lead into the vector's own storage, which is freed as whole
// blocks, so freeing single items is limited to bare pointers.
bool ownsPointers(const Vector* v) {
    return (v->flags & (kVecPointers | kVecOwnsItems | kVecHoldsData)) == (kVecPointers | kVecOwnsItems);
}

void** slots(const Vector* v) {
    return static_cast<void**>(v->data);
}

// The capacity after one growth step: + growth, or doubled when growth is 0;
// at least one more than the count.  0 when it would not fit in 32 bits.
uint32_t nextCapacity(const Vector* v) {
    // Capacity 8 becomes 12 with growth 4 and 16 with growth 0. Capacity 0 with growth 0 would
    // stay 0, so the next line lifts it to 1.
    uint64_t next = v->growth != 0 ? uint64_t(v->capacity) + v->growth : uint64_t(v->capacity) * 2;
    if (next < uint64_t(v->count) + 1) next = uint64_t(v->count) + 1;
    return next > UINT32_MAX ? 0 : uint32_t(next);
}

// Resizes the element array to newCapacity (new slots zero).
bool resizeData(Vector* v, uint32_t newCapacity) {
    if (newCapacity == 0) return false;
    if (reallocArray(&v->data, newCapacity, v->elemSize, v->capacity) != 0) return false;
    v->capacity = newCapacity;
    return true;
}

// Points slot i at record i of the inner vector, for every element (the
// inner array may have moved).
void recomputePointers(Vector* v) {
    Vector* inner = v->storage->inner;
    char* base = static_cast<char*>(inner->data);
    for (uint32_t i = 0; i < v->count; i++)
        slots(v)[i] = base + size_t(i) * inner->elemSize;
}

VectorChunk* allocChunk(uint32_t records, uint32_t recordSize) {
    // Computed in 64 bits so that an oversized request is refused instead of wrapping. used and
    // next are not set here and rely on a zeroed block.
    uint64_t bytes = sizeof(VectorChunk) + uint64_t(records) * recordSize;
    if (records == 0 || bytes > UINT32_MAX) return nullptr;
    auto* chunk = static_cast<VectorChunk*>(allocBlock(uint32_t(bytes)));
    if (chunk == nullptr) return nullptr;
    chunk->size = records;
    chunk->records = reinterpret_cast<char*>(chunk + 1);
    return chunk;
}

void linkChunk(VectorStorage* s, VectorChunk* chunk) {
    if (s->last != nullptr)
        s->last->next = chunk;
    else
        s->first = chunk;
    s->last = chunk;
    if (s->fill == nullptr) s->fill = chunk;
}

// A free record of a chunked vector: from the first chunk with room, else
// from a new chunk of the size the growth rule adds.  Null on failure.
char* takeChunkRecord(Vector* v) {
    VectorStorage* s = v->storage;
    while (s->fill != nullptr && s->fill->used == s->fill->size)
        s->fill = s->fill->next;
    if (s->fill == nullptr) {
        uint32_t next = nextCapacity(v);
        // The caller has already grown the pointer array: at capacity 8 with growth 4,
        // nextCapacity gives 12 and the chunk gets 4 records. An overflow result of 0 leads to a
        // single record.
        uint32_t records = next > v->capacity ? next - v->capacity : 1;
        VectorChunk* chunk = allocChunk(records, s->recordSize);
        if (chunk == nullptr) return nullptr;
        linkChunk(s, chunk);
        s->fill = chunk;
    }
    VectorChunk* c = s->fill;
    return c->records + size_t(c->used++) * s->recordSize;
}

void destroyStorage(VectorStorage* s) {
    if (s == nullptr) return;
    destroyVector(s->inner);
    for (VectorChunk* c = s->first; c != nullptr;) {
        VectorChunk* next = c->next;
        deallocBlock(c);
        c = next;
    }
    deallocBlock(s);
}

} // namespace

Vector* createVector(uint32_t capacity, uint32_t growth, uint32_t elemSize, uint8_t flags,
                     VectorCallback callback) {
    // count, data and storage are expected to start as zero from allocBlock, so destroyVector can
    // undo a creation that stopped halfway. Its null return serves as the failure result.
    auto* v = static_cast<Vector*>(allocBlock(sizeof(Vector)));
    if (v == nullptr) return nullptr;
    v->growth = growth;
    v->callback = callback;
    uint32_t recordSize = elemSize;
    if ((flags & kVecPointers) == 0) {
        v->flags = kVecHoldsData | kVecContiguous;
        v->elemSize = elemSize;
        if (elemSize == 0) return destroyVector(v);
    } else {
        v->flags = flags;
        // The slots hold pointers; the caller's elemSize is the record size and goes to the
        // storage.
        v->elemSize = sizeof(void*);
    }
    if (capacity > 0) {
        v->data = allocArray(v->elemSize, capacity);
        if (v->data == nullptr) return destroyVector(v);
        v->capacity = capacity;
    }
    if (isDataAndPointer(v)) {
        if (recordSize == 0) return destroyVector(v);
        v->storage = static_cast<VectorStorage*>(allocBlock(sizeof(VectorStorage)));
        if (v->storage == nullptr) return destroyVector(v);
        v->storage->recordSize = recordSize;
        if (v->flags & kVecContiguous) {
            v->storage->inner = createVector(capacity, growth, recordSize, 0, nullptr);
            if (v->storage->inner == nullptr) return destroyVector(v);
        } else if (capacity > 0) {
            VectorChunk* chunk = allocChunk(capacity, recordSize);
            if (chunk == nullptr) return destroyVector(v);
            linkChunk(v->storage, chunk);
        }
    }
    return v;
}

// Elements go first, while their memory still exists: the callback sees each one before an owned
// item is freed, and stored records are released after the loop.
Vector* destroyVector(Vector* v) {
    if (v == nullptr) return nullptr;
    if (v->callback != nullptr || ownsPointers(v)) {
        for (uint32_t i = 0; i < v->count; i++) {
            void* element = getVectorElement(v, i);
            if (v->callback != nullptr) v->callback(element, 0);
            if (ownsPointers(v)) deallocBlock(element);
        }
    }
    if (isPointerVector(v) || (v->flags & kVecHoldsData)) deallocArray(v->data);
    destroyStorage(v->storage);
    deallocBlock(v);
    return nullptr;
}

// Returns the element's place for plain vectors, the slot's address (not the stored pointer) for
// bare pointers, and the record otherwise. A null element adds zeros or a null pointer. Growing
// may move the array before the copy, so element must not point into the same vector's plain or
// packed data.
void* appendElementToVector(const void* element, Vector* v) {
    void* result;
    if (!isPointerVector(v)) {
        if (v->count == v->capacity && !resizeData(v, nextCapacity(v))) return nullptr;
        char* slot = static_cast<char*>(v->data) + size_t(v->count) * v->elemSize;
        if (element != nullptr)
            std::memcpy(slot, element, v->elemSize);
        else
            std::memset(slot, 0, v->elemSize);
        v->count++;
        result = slot;
    } else if (!isDataAndPointer(v)) {
        if (v->count == v->capacity && !resizeData(v, nextCapacity(v))) return nullptr;
        slots(v)[v->count] = const_cast<void*>(element);
        result = &slots(v)[v->count];
        v->count++;
    } else if (isContiguousStorage(v)) {
        Vector* inner = v->storage->inner;
        // If the pointer array cannot grow after this, the inner count is taken back so that both
        // counts stay equal.
        char* record = static_cast<char*>(appendElementToVector(element, inner));
        if (record == nullptr) return nullptr;
        if (v->count == v->capacity && !resizeData(v, nextCapacity(v))) {
            inner->count--;
            return nullptr;
        }
        v->count++;
        recomputePointers(v);
        result = record;
    } else {
        if (v->count == v->capacity && !resizeData(v, nextCapacity(v))) return nullptr;
        char* record = takeChunkRecord(v);
        if (record == nullptr) return nullptr;
        if (element != nullptr)
            std::memcpy(record, element, v->storage->recordSize);
        else
            std::memset(record, 0, v->storage->recordSize);
        slots(v)[v->count++] = record;
        result = record;
    }
    // Runs last, with the element already stored and counted; a non-zero answer turns the result
    // into null.
    if (v->callback != nullptr && v->callback(getVectorElement(v, v->count - 1), 1) != 0) return nullptr;
    return result;
}

// i is not checked and must be below the count.
void* getVectorElement(const Vector* v, uint32_t i) {
    if (isPointerVector(v)) return slots(v)[i];
    return static_cast<char*>(v->data) + size_t(i) * v->elemSize;
}

void* getVectorData(const Vector* v) {
    return v->data;
}

uint32_t numVectorElements(const Vector* v) {
    return v->count;
}

// An index past the end is ignored, and no callback runs. A removed chunked record's place is not
// reused until clearVector.
void removeVectorElementAt(Vector* v, uint32_t i) {
    if (i >= v->count) return;
    if (ownsPointers(v)) deallocBlock(slots(v)[i]);
    char* base = static_cast<char*>(v->data);
    std::memmove(base + size_t(i) * v->elemSize, base + size_t(i + 1) * v->elemSize,
                 size_t(v->count - i - 1) * v->elemSize);
    v->count--;
    // Contiguous records are addressed by position: the record goes too, so
    // that pointer k keeps pointing at record k.
    if (isContiguousStorage(v)) {
        removeVectorElementAt(v->storage->inner, i);
        recomputePointers(v);
    }
}

// Resets counters only: no callback runs, and arrays, chunks and capacity stay for reuse. Later
// appends overwrite old records.
void clearVector(Vector* v) {
    v->count = 0;
    if (!isDataAndPointer(v)) return;
    if (v->storage->inner != nullptr) clearVector(v->storage->inner);
    for (VectorChunk* c = v->storage->first; c != nullptr; c = c->next)
        c->used = 0;
    v->storage->fill = v->storage->first;
}

int setVectorSize(Vector* v, uint32_t n) {
    if (isDataAndPointer(v) && !isContiguousStorage(v)) {
        // Chunked records: grow by appending zero records; shrinking only
        // drops the pointers (record storage is not compacted).
        if (n > v->capacity && !resizeData(v, n)) return 1;
        // The array already has room for n pointers, so these appends do not resize it. A failure
        // keeps the elements added so far.
        while (v->count < n)
            if (appendElementToVector(nullptr, v) == nullptr) return 1;
        v->count = n;
        return 0;
    }
    if (isContiguousStorage(v)) {
        Vector* inner = v->storage->inner;
        if (n > v->count) {
            if (n > v->capacity && !resizeData(v, n)) return 1;
            if (setVectorSize(inner, n) != 0) return 1;
            // Marks where the new elements start: growing from 3 to 5 reports records 3 and 4,
            // after their pointers are set.
            uint32_t old = v->count;
            v->count = n;
            recomputePointers(v);
            if (v->callback != nullptr)
                for (uint32_t i = old; i < n; i++)
                    if (v->callback(slots(v)[i], 1) != 0) return 1;
        } else {
            // Reported before the inner vector is cut, while the records still count.
            if (v->callback != nullptr)
                for (uint32_t i = n; i < v->count; i++)
                    v->callback(slots(v)[i], 0);
            setVectorSize(inner, n);
            v->count = n;
        }
        return 0;
    }
    if (n > v->capacity && !resizeData(v, n)) return 1;
    if (n > v->count) {
        // Slots between the count and the old capacity may hold stale data.
        std::memset(static_cast<char*>(v->data) + size_t(v->count) * v->elemSize, 0,
                    size_t(n - v->count) * v->elemSize);
    } else if (ownsPointers(v)) {
        for (uint32_t i = n; i < v->count; i++)
            slots(v)[i] = deallocBlock(slots(v)[i]);
    }
    v->count = n;
    return 0;
}

// Chunks are not trimmed, only the array pointing to them.
int trimVectorToSize(Vector* v) {
    if (v->capacity == v->count) return 0;
    if (reallocArray(&v->data, v->count, v->elemSize, v->capacity) != 0) return 1;
    v->capacity = v->count;
    if (isContiguousStorage(v)) {
        if (trimVectorToSize(v->storage->inner) != 0) return 1;
        recomputePointers(v);
    }
    return 0;
}

int ensureVectorCapacity(Vector* v, uint32_t n) {
    if (v->capacity >= n) return 0;
    uint32_t next = nextCapacity(v);
    // Takes the larger of one growth step and n: capacity 10 with growth 5 gives 15 for n = 12 and
    // 40 for n = 40. An overflowed step is 0, so n wins.
    if (!resizeData(v, next > n ? next : n)) return 1;
    if (isContiguousStorage(v)) {
        if (ensureVectorCapacity(v->storage->inner, n) != 0) return 1;
        recomputePointers(v);
    }
    return 0;
}

// destroyVector then leaves a plain vector's array alone, so whoever took it through getVectorData
// must free it. A pointer vector's array is still freed.
void detachVectorData(Vector* v) {
    v->flags &= uint8_t(~kVecHoldsData);
}
