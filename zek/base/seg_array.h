// Arrays stored in equal segments, and arrays of element pointers into a few
// large blocks.  Neither moves an element once it exists.
#pragma once

#include <cstdint>

// Elements live in segments of perSegment elements; element i is in segment
// i / perSegment at offset (i % perSegment) * elemSize.  Growing adds
// segments and never moves an element.
struct SegArray {
    void** segments;   // numSegments pointers
    uint32_t elemSize; // bytes per element (raised for cache-line alignment)
    uint32_t segBytes; // bytes per segment
    uint32_t capacity; // elements addressable: numSegments * perSegment
    uint32_t numSegments;
    uint32_t perSegment; // elements per segment
    uint32_t alignment;  // as allocAlignedArray takes it; 0 none
};

// An array of (count - 1) / perSegment + 1 zero-filled segments, where
// perSegment = max(elemSize, segKB * 1024) / elemSize (the element size first
// raised as adjustAllocAlignment does).  count must be at least 1.  Null on
// failure, everything freed.
SegArray* createSegArray(uint32_t elemSize, uint32_t initialCount, uint32_t segKB, uint32_t alignment);

// The address of element index.  Beyond the capacity: null when grow is 0;
// otherwise new zero-filled segments (same alignment) are added up to the
// one holding index, or null when that fails (segments added so far kept).
void* getSegArrayLoc(SegArray* array, uint32_t index, int grow);

// Frees the segments beyond those that newCapacity elements need; with
// freeElements set first frees the pointer held at the start of every
// element slot of those segments.  Returns the capacity now addressable (a
// whole number of segments, at least newCapacity); larger requests change
// nothing.
uint32_t shrinkSegArray(SegArray* array, uint32_t newCapacity, int freeElements);

// With freeElements set frees the pointer held in every element slot; then
// the segments and the record.  Null allowed.
SegArray* destroySegArray(SegArray* array, int freeElements);

// An object array: the caller holds an array of count element pointers; the
// slot before element 0 points at this hidden header.
struct ObjectArrayHeader {
    void** blocks;      // numBlocks blocks of elements, or null when every element has its own block
    uint32_t blockKB;   // block size asked for
    uint32_t elemSize;  // bytes per element (raised for cache-line alignment)
    uint32_t count;     // elements
    uint32_t numBlocks; // entries of blocks
    uint32_t perBlock;  // elements per block
    uint32_t alignment; // as allocAlignedBlock takes it
};

// count zero-filled elements of elemSize bytes in blocks of blockKB KB
// (blockKB * 1024 / elemSize elements per block, at least 1; when that is 1
// every element gets its own block).  Returns the element pointer array, or
// null for count 0 or on failure (everything freed).
void** allocObjectArray(uint32_t elemSize, uint32_t count, uint32_t blockKB, uint32_t alignment);

// Frees the blocks, the header and the pointer array; null allowed.
void** deallocObjectArray(void** array);

uint32_t getObjectArrayLength(void* const* array); // 0 for null

// Element i, cleared to zero.
void* getElementFromObjectArray(void** array, uint32_t i);
