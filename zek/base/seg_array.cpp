/*
 * Keeps large arrays in pieces so that elements stay put as storage grows. A SegArray finds an
 * element by dividing its index by the segment size, and creation and growth both go through
 * addSegments, which counts a segment only once it exists, so a half-built array can be destroyed
 * normally. Object arrays instead hand the caller a plain pointer array and hide their header in
 * the slot before it; the length, clearing and freeing functions find it there. Alignment is
 * stored with both kinds because freeing must match how the memory was allocated.
 */
#include "zek/base/seg_array.h"

#include <cstring>

#include "zek/base/memory.h"

namespace {

// Saturates instead of wrapping: 4194303 KB is the largest size that still fits, and anything
// above gives UINT32_MAX.
uint32_t kbToBytes(uint32_t kb) {
    return kb > UINT32_MAX / 1024 ? UINT32_MAX : kb * 1024;
}

void* allocSegment(const SegArray* a) {
    return allocAlignedArray(a->elemSize, a->perSegment, a->alignment);
}

// With freeElements set, every slot must begin with a pointer that deallocBlock accepts, so
// elemSize must be at least a pointer's size. Slots never filled are passed on too. The memcpy
// reads the pointer whatever the slot's alignment.
void freeSegment(const SegArray* a, uint32_t s, int freeElements) {
    char* seg = static_cast<char*>(a->segments[s]);
    if (seg == nullptr) return;
    if (freeElements) {
        for (uint32_t k = 0; k < a->perSegment; k++) {
            void* p;
            std::memcpy(&p, seg + size_t(k) * a->elemSize, sizeof p);
            deallocBlock(p);
        }
    }
    deallocAlignedArray(seg, a->alignment != 0);
}

// Adds segments until there are `wanted`; false when one cannot be had.
bool addSegments(SegArray* a, uint32_t wanted) {
    if (wanted <= a->numSegments) return true;
    if (reallocArray(reinterpret_cast<void**>(&a->segments), wanted, sizeof(void*), a->numSegments) != 0)
        return false;
    // Count and capacity advance with each segment, so a failure midway leaves a consistent,
    // partly grown array whose pointer table is merely longer than needed.
    while (a->numSegments < wanted) {
        void* seg = allocSegment(a);
        if (seg == nullptr) return false;
        a->segments[a->numSegments++] = seg;
        // Multiplied in 64 bits because a whole number of segments can exceed 32 bits; the stored
        // capacity is then capped.
        uint64_t capacity = uint64_t(a->numSegments) * a->perSegment;
        a->capacity = capacity > UINT32_MAX ? UINT32_MAX : uint32_t(capacity);
    }
    return true;
}

// The array must be non-null and come from allocObjectArray, since slot -1 exists only there.
ObjectArrayHeader* headerOf(void* const* array) {
    return static_cast<ObjectArrayHeader*>(array[-1]);
}

} // namespace

SegArray* createSegArray(uint32_t elemSize, uint32_t initialCount, uint32_t segKB, uint32_t alignment) {
    if (elemSize == 0 || initialCount == 0) return nullptr;
    auto* a = static_cast<SegArray*>(allocBlock(sizeof(SegArray)));
    if (a == nullptr) return nullptr;
    // Must precede the segment arithmetic, because it may raise elemSize, from which perSegment
    // and every offset follow.
    if (alignment != 0) adjustAllocAlignment(alignment, &elemSize);
    uint32_t segBytes = kbToBytes(segKB);
    if (segBytes < elemSize) segBytes = elemSize;
    a->elemSize = elemSize;
    a->alignment = alignment;
    a->perSegment = segBytes / elemSize;
    a->segBytes = a->perSegment * elemSize;
    // Rounds up without the overflow that adding perSegment first could cause. addSegments reads
    // segments and numSegments, which nothing here has set, so it depends on allocBlock returning
    // zeroed memory.
    if (!addSegments(a, (initialCount - 1) / a->perSegment + 1)) return destroySegArray(a, 0);
    return a;
}

// With 100 elements per segment, index 250 lies in segment 2 at slot 50 and needs 3 segments.
// Addresses handed out earlier stay valid after growth, as only the table of segment pointers may
// move.
void* getSegArrayLoc(SegArray* a, uint32_t index, int grow) {
    if (index >= a->capacity) {
        if (!grow || !addSegments(a, index / a->perSegment + 1)) return nullptr;
    }
    return static_cast<char*>(a->segments[index / a->perSegment]) +
           size_t(index % a->perSegment) * a->elemSize;
}

uint32_t shrinkSegArray(SegArray* a, uint32_t newCapacity, int freeElements) {
    // Rounds up to whole segments: with 100 per segment, newCapacity 250 keeps (249 / 100) + 1 = 3
    // segments and a capacity of 300.
    uint32_t keep = newCapacity == 0 ? 0 : (newCapacity - 1) / a->perSegment + 1;
    if (keep >= a->numSegments) return a->capacity;
    for (uint32_t s = keep; s < a->numSegments; s++)
        freeSegment(a, s, freeElements);
    // Shrinking a block cannot fail in practice; should it, the longer
    // pointer array is simply kept.
    if (keep == 0)
        a->segments = static_cast<void**>(deallocArray(a->segments));
    else
        reallocArray(reinterpret_cast<void**>(&a->segments), keep, sizeof(void*), keep);
    a->numSegments = keep;
    a->capacity = keep * a->perSegment;
    return a->capacity;
}

SegArray* destroySegArray(SegArray* a, int freeElements) {
    if (a == nullptr) return nullptr;
    for (uint32_t s = 0; s < a->numSegments; s++)
        freeSegment(a, s, freeElements);
    deallocArray(a->segments);
    deallocBlock(a);
    return nullptr;
}

void** allocObjectArray(uint32_t elemSize, uint32_t count, uint32_t blockKB, uint32_t alignment) {
    // UINT32_MAX is refused because the extra header slot would make count + 1 wrap to 0.
    if (elemSize == 0 || count == 0 || count == UINT32_MAX) return nullptr;
    auto* h = static_cast<ObjectArrayHeader*>(allocBlock(sizeof(ObjectArrayHeader)));
    if (h == nullptr) return nullptr;
    void** slotsWithHeader = static_cast<void**>(allocArray(sizeof(void*), count + 1));
    if (slotsWithHeader == nullptr) {
        deallocBlock(h);
        return nullptr;
    }
    // The header is linked before any element is allocated, so each later failure can hand the
    // array to deallocObjectArray.
    slotsWithHeader[0] = h;
    void** array = slotsWithHeader + 1;

    if (alignment != 0) adjustAllocAlignment(alignment, &elemSize);
    h->blockKB = blockKB;
    h->elemSize = elemSize;
    h->count = count;
    h->alignment = alignment;
    h->perBlock = kbToBytes(blockKB) / elemSize;
    if (h->perBlock == 0) h->perBlock = 1;

    if (h->perBlock > 1) {
        // For 25 elements of 100 bytes in 1 KB blocks, perBlock is 10 and numBlocks is 24 / 10 + 1
        // = 3, holding 10, 10 and 5 elements.
        h->numBlocks = (count - 1) / h->perBlock + 1;
        h->blocks = static_cast<void**>(allocArray(sizeof(void*), h->numBlocks));
        if (h->blocks == nullptr) return deallocObjectArray(array);
        uint32_t i = 0;
        for (uint32_t b = 0; b < h->numBlocks; b++) {
            uint32_t n = count - i < h->perBlock ? count - i : h->perBlock;
            char* block = static_cast<char*>(allocAlignedBlock(n * elemSize, alignment));
            if (block == nullptr) return deallocObjectArray(array);
            h->blocks[b] = block;
            for (uint32_t k = 0; k < n; k++)
                array[i++] = block + size_t(k) * elemSize;
        }
    } else {
        for (uint32_t i = 0; i < count; i++) {
            array[i] = allocAlignedBlock(elemSize, alignment);
            // The cleanup walks all count entries, so those not reached yet must still be null
            // from allocArray.
            if (array[i] == nullptr) return deallocObjectArray(array);
        }
    }
    return array;
}

void** deallocObjectArray(void** array) {
    if (array == nullptr) return nullptr;
    ObjectArrayHeader* h = headerOf(array);
    int aligned = h->alignment != 0;
    if (h->blocks != nullptr) {
        for (uint32_t b = 0; b < h->numBlocks; b++)
            deallocAlignedBlock(h->blocks[b], aligned);
        // When perBlock exceeds 1 but blocks is null, the block table itself could not be
        // allocated; no element exists then, and only the header and pointer array are freed
        // below.
        deallocArray(h->blocks);
    } else if (h->perBlock <= 1) {
        for (uint32_t i = 0; i < h->count; i++)
            deallocAlignedBlock(array[i], aligned);
    }
    deallocBlock(h);
    // The allocation starts at the header slot, one before the pointer the caller holds.
    deallocArray(array - 1);
    return nullptr;
}

uint32_t getObjectArrayLength(void* const* array) {
    return array == nullptr ? 0 : headerOf(array)->count;
}

// Wipes the element on every call, so use array[i] directly to read existing contents. The index
// is not checked against the count.
void* getElementFromObjectArray(void** array, uint32_t i) {
    std::memset(array[i], 0, headerOf(array)->elemSize);
    return array[i];
}
