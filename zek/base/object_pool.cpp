/*
 * Hands out fixed-size objects from large blocks and recycles them through one free list that runs
 * through the first word of each free object, so free objects need no extra memory. Creation
 * settles the object size, the byte limit and the first block. Taking an object pops the list and
 * adds a block only when the list is empty. nextBlockCount carries the size of the coming block
 * between calls and is cut to the room left under the maximum after each block.
 */
#include "zek/base/object_pool.h"

#include <cstring>

#include "zek/base/memory.h"

namespace {

// Objects start at this offset of a block, behind its record, 8-aligned.
constexpr uint32_t kBlockHeader = (sizeof(ObjectPoolBlock) + 7) & ~7u;

uint32_t objectsPerLimit(const ObjectPool* pool) {
    // A limit of 1024 bytes and 24-byte objects give 42; a limit smaller than one object still
    // gives 1.
    uint32_t n = pool->blockSizeLimit / pool->objectSize;
    return n > 0 ? n : 1;
}

// Never lets the total pass the maximum; a count of 0 then ends the pool.
void capNextBlockCount(ObjectPool* pool) {
    if (pool->maxObjects == 0) return;
    // With a maximum of 100, 64 objects made and a next count of 128, the room is 36.
    uint32_t room = pool->totalObjects < pool->maxObjects ? pool->maxObjects - pool->totalObjects : 0;
    if (pool->nextBlockCount > room) pool->nextBlockCount = room;
}

// Allocates a block of nextBlockCount objects, threads them onto the free
// list in address order and links the block in first.
bool addBlock(ObjectPool* pool) {
    uint32_t count = pool->nextBlockCount;
    // Computed in 64 bits so that a large count is rejected below instead of wrapping to a small
    // block.
    uint64_t bytes = uint64_t(count) * pool->objectSize + kBlockHeader;
    if (count == 0 || bytes > UINT32_MAX) return false;
    char* raw = static_cast<char*>(allocBlock(uint32_t(bytes)));
    if (raw == nullptr) return false;
    auto* block = reinterpret_cast<ObjectPoolBlock*>(raw);
    block->storage = raw + kBlockHeader;
    block->next = pool->blocks;
    pool->blocks = block;

    char* first = static_cast<char*>(block->storage);
    for (uint32_t i = 0; i < count; i++) {
        char* obj = first + size_t(i) * pool->objectSize;
        void* next = i + 1 < count ? obj + pool->objectSize : pool->freeList;
        std::memcpy(obj, &next, sizeof next);
    }
    pool->freeList = first;
    pool->totalObjects += count;
    return true;
}

} // namespace

ObjectPool* createObjectPool(uint32_t objectSize, uint32_t objectsPerBlock, uint32_t blockSizeLimitKB,
                             uint32_t maxObjects, int clear, int growth) {
    // The upper bound keeps the rounding by 7 from wrapping; rounding up also guarantees space for
    // the link, as 4 becomes 8.
    if (objectSize < 4 || objectSize > UINT32_MAX - 7) return nullptr;
    auto* pool = static_cast<ObjectPool*>(allocBlock(sizeof(ObjectPool)));
    if (pool == nullptr) return nullptr;
    pool->objectSize = (objectSize + 7) & ~7u;
    pool->blockSizeLimit = blockSizeLimitKB > UINT32_MAX / 1024 ? UINT32_MAX : blockSizeLimitKB * 1024;
    pool->maxObjects = maxObjects;
    pool->clear = clear != 0;
    pool->growth = growth != 0;

    uint32_t perBlock = objectsPerBlock;
    if (pool->blockSizeLimit != 0 &&
        (perBlock == 0 || uint64_t(perBlock) * pool->objectSize > pool->blockSizeLimit))
        perBlock = objectsPerLimit(pool);
    if (perBlock == 0) perBlock = 1;
    if (maxObjects != 0 && perBlock > maxObjects) perBlock = maxObjects;
    pool->nextBlockCount = perBlock;

    // The record comes zero-filled, so the pool can be destroyed even when no block was linked.
    if (!addBlock(pool)) return destroyObjectPool(pool);
    capNextBlockCount(pool);
    return pool;
}

void* getObjectFromPool(ObjectPool* pool) {
    if (pool->freeList == nullptr) {
        if (pool->nextBlockCount == 0) return nullptr; // the maximum is reached
        if (!addBlock(pool)) return nullptr;
        if (pool->growth) {
            // Doubling follows the block just added, so a pool started with 10 gets blocks of 10,
            // 10, 20 and 40.
            uint64_t next = uint64_t(pool->nextBlockCount) * 2;
            if (pool->blockSizeLimit != 0 && next > objectsPerLimit(pool)) next = objectsPerLimit(pool);
            if (next > UINT32_MAX) next = UINT32_MAX;
            pool->nextBlockCount = uint32_t(next);
        }
        capNextBlockCount(pool);
    }
    char* obj = static_cast<char*>(pool->freeList);
    void* next;
    std::memcpy(&next, obj, sizeof next);
    pool->freeList = next;
    // Without clear only the link is wiped; the rest keeps what the previous user left.
    if (pool->clear)
        std::memset(obj, 0, pool->objectSize);
    else
        std::memset(obj, 0, sizeof(void*));
    return obj;
}

void returnObjectToPool(ObjectPool* pool, void* object) {
    // The object must come from this pool and not be free already, or the list would loop.
    std::memcpy(object, &pool->freeList, sizeof(void*));
    pool->freeList = object;
}

ObjectPool* destroyObjectPool(ObjectPool* pool) {
    if (pool == nullptr) return nullptr;
    for (ObjectPoolBlock* b = pool->blocks; b != nullptr;) {
        // The record lies inside the block being freed, so the link is read first.
        ObjectPoolBlock* next = b->next;
        deallocBlock(b);
        b = next;
    }
    deallocBlock(pool);
    return nullptr;
}
