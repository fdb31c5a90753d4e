// Growable arrays: of plain elements, of pointers, or of pointers to element
// records that the vector keeps in its own storage.
#pragma once

#include <cstdint>

// Called with flag 1 after an element is appended (a non-zero result makes
// the append report failure, the element staying appended) and with flag 0
// for each element when the vector is destroyed.  The element is what
// getVectorElement returns for it.
using VectorCallback = int (*)(void* element, int flag);

// Flags of a vector.
constexpr uint8_t kVecPointers = 1;   // elements are pointers
constexpr uint8_t kVecHoldsData = 2;  // the vector holds the element data (copies it in on append)
constexpr uint8_t kVecOwnsItems = 4;  // pointer elements are owned: freed on removal and destroy
constexpr uint8_t kVecContiguous = 8; // the records of a data-and-pointer vector are contiguous

struct VectorChunk;
struct VectorStorage {
    struct Vector* inner; // contiguous kind: the plain vector of records; else null
    uint32_t recordSize;  // bytes per record
    VectorChunk* first;   // chunked kind: the record chunks, oldest first
    VectorChunk* last;
    VectorChunk* fill; // chunked kind: the first chunk that may have a free record
};

struct Vector {
    void* data;              // the element array (an array of pointers for pointer vectors)
    uint32_t elemSize;       // bytes per element; the size of a pointer for pointer vectors
    uint32_t count;          // elements in use
    uint32_t capacity;       // elements allocated
    uint32_t growth;         // capacity added when full; 0 doubles
    VectorStorage* storage;  // record storage of a data-and-pointer vector, else null
    VectorCallback callback; // or null
    uint8_t flags;           // kVec... above
};

// Creates a vector with room for capacity elements (zero-filled; no array
// when 0).  Kinds by flags: without kVecPointers a plain vector of elemSize
// bytes (flags become kVecHoldsData | kVecContiguous); kVecPointers alone a
// vector of the caller's pointers (kVecOwnsItems: freed by the vector);
// kVecPointers | kVecHoldsData a vector of pointers to records of elemSize
// bytes kept by the vector, contiguous with kVecContiguous (records move when
// the storage grows) or in chunks without it (records never move).  Null on
// failure, everything freed.
Vector* createVector(uint32_t capacity, uint32_t growth, uint32_t elemSize, uint8_t flags,
                     VectorCallback callback);

// Calls the callback with 0 for each element and frees owned pointer
// elements, then frees the arrays and the record (the data array of a plain
// vector only while it still holds it, see detachVectorData).  Null allowed.
Vector* destroyVector(Vector* vector);

// Appends an element: copies elemSize bytes from element (zeros when null)
// into a plain vector or the storage of a data-and-pointer vector, or stores
// the pointer element in a pointer vector.  Returns the new element's
// address (for a pointer vector the slot holding the pointer), or null when
// growth fails (vector unchanged) or the callback returns non-zero.
void* appendElementToVector(const void* element, Vector* vector);

// Pointer vectors: the stored pointer; others: the address of element i.
// No bounds check.
void* getVectorElement(const Vector* vector, uint32_t i);
void* getVectorData(const Vector* vector);
uint32_t numVectorElements(const Vector* vector);

// Frees element i when the vector owns its pointers, moves the later ones
// down one place.  The callback is not called.
void removeVectorElementAt(Vector* vector, uint32_t i);

// Count 0 and the record storage emptied; nothing freed, no callback.
void clearVector(Vector* vector);

// Makes the count n, growing the capacity to exactly n when smaller; new
// elements are zero.  A contiguous data-and-pointer vector also sizes its
// storage and calls the callback with 1 for each new element (stopping with
// result 1 at a non-zero answer) and with 0 for each element dropped.
// 0 on success; 1 when growth fails (size unchanged).
int setVectorSize(Vector* vector, uint32_t n);

// Capacity becomes the count.  0, or 1 when the resize fails.
int trimVectorToSize(Vector* vector);

// Grows the capacity to at least n (to the growth rule's next capacity when
// that is larger).  0, or 1 on failure.
int ensureVectorCapacity(Vector* vector, uint32_t n);

// For plain vectors: the caller takes over the data array (from
// getVectorData); destroyVector then leaves it alone.
void detachVectorData(Vector* vector);
