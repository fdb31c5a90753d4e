// A pool of fixed-size objects handed out from a few large blocks, with a
// free list.  Taking and returning an object costs a few instructions; blocks
// are only released when the pool is destroyed.
#pragma once

#include <cstdint>

struct ObjectPoolBlock {
    void* storage;         // the block's objects (this record sits in front of them)
    ObjectPoolBlock* next; // next block, older
};

struct ObjectPool {
    ObjectPoolBlock* blocks; // newest block first
    void* freeList;          // each free object's first word links to the next
    uint32_t objectSize;     // bytes, a multiple of 8
    uint32_t blockSizeLimit; // bytes per block at most; 0: none
    uint32_t nextBlockCount; // objects in the next block; 0: the pool is exhausted
    uint32_t totalObjects;   // objects in all blocks
    uint32_t maxObjects;     // 0: no maximum
    uint8_t growth;          // 1: each new block doubles (up to the size limit)
    uint8_t clear;           // 1: objects are zero-filled when taken; 0: only the first word
};

// Creates a pool and its first block.  The object size is raised to a
// multiple of 8; with a block limit of L KB the objects per block become
// L*1024/size when none were given or they would not fit; at least 1 and at
// most maxObjects when that is set.  Null for objects below 4 bytes or when
// memory fails.
ObjectPool* createObjectPool(uint32_t objectSize, uint32_t objectsPerBlock, uint32_t blockSizeLimitKB,
                             uint32_t maxObjects, int clear, int growth);

// An object, or null when memory is exhausted (memory-error flag set) or the
// maximum is reached (flag untouched).
void* getObjectFromPool(ObjectPool* pool);

// Puts the object at the head of the free list.
void returnObjectToPool(ObjectPool* pool, void* object);

// Frees every block (objects in use included) and the record; null allowed.
ObjectPool* destroyObjectPool(ObjectPool* pool);
