// Zero-filled allocation with a sticky memory-error flag.
//
// Every block handed out is zero-filled, and a request of size 0 gives null
// without touching the flag.  The first failure of an episode prints one
// notice and sets the flag; until clearMemoryErrorStatus() every further
// allocation returns null silently, so a computation may allocate a batch,
// test memoryErrorHasOccurred() once and unwind.  Every free accepts null and
// returns null:  p = (T*)deallocBlock(p);
#pragma once

#include <cstdint>

// Alignment arguments of the aligned operations.
constexpr uint32_t kAlignCacheLineRounded = 0xFFFFFFFFu; // cache line, size raised to whole lines
constexpr uint32_t kAlignCacheLine = 0xFFFFFFFEu;        // cache line, size unchanged

void* allocBlock(uint32_t size);
void* allocArray(uint32_t elemSize, uint32_t count);
void* allocAlignedBlock(uint32_t size, uint32_t alignment);
void* allocAlignedArray(uint32_t elemSize, uint32_t count, uint32_t alignment);
void* cloneArray(const void* src, uint32_t elemSize, uint32_t count);

// Resizes *block to newSize bytes.  0 on success (pointer replaced), 1 on
// failure (old block kept).  New bytes are not cleared.
int reallocBlock(void** block, uint32_t newSize);

// Resizes *array to count elements of elemSize bytes.  A count or element size
// of 0 frees the array and sets the pointer to null.  Elements from oldCount
// on are zero-filled, so the array is always as zero-filled as a fresh one.
int reallocArray(void** array, uint32_t count, uint32_t elemSize, uint32_t oldCount);

// Growable blocks, for stores that grow by doubling to tens of megabytes:
// their pages come straight from the system and a resize remaps them, so
// growing never copies the contents.  Zero-filled, new bytes included.  A
// growable block is resized and freed only by these three, with its current
// size.  Sizes may exceed 4 GB.
void* allocGrowableBlock(uint64_t size);
int reallocGrowableBlock(void** block, uint64_t oldSize, uint64_t newSize); // 0, or 1 (block kept)
void* deallocGrowableBlock(void* block, uint64_t size);
// Has the system back the pages of [block + from, block + to) of a growable
// block now, as a first write would, without changing a byte of them (pages
// already backed stay as they are).  Threads may populate disjoint ranges
// at once; the first write to a page then takes no fault.  Nothing where
// the system cannot do it.
void populateGrowableBlock(void* block, uint64_t from, uint64_t to);

void* deallocBlock(void* block);
void* deallocArray(void* array);
void* deallocAlignedBlock(void* block, int aligned);
void* deallocAlignedArray(void* array, int aligned);
// Frees each non-null element (aligned free when the flag says so), then the
// pointer array itself.
void* deallocArrayOfBlocks(void** blocks, uint32_t count, int aligned);

int memoryErrorHasOccurred();
int checkMemoryError();
void clearMemoryErrorStatus();
// Records a memory failure met outside the allocators (a standard container
// that threw std::bad_alloc): the flag is set and the notice shown once.
void noteMemoryFailure();
int setQuietMemoryFailure(int on);

// Worker threads call markWorkerThread() once when they start: a failure they
// meet sets the (atomic) flag but leaves the notice to the command thread,
// which shows it from showDeferredMemoryNotice() -- called by the flag's
// readers above and when a thread group's round ends.
void markWorkerThread();
void showDeferredMemoryNotice();

// Returns the effective alignment for an alignment argument; for
// kAlignCacheLineRounded also raises *size to whole cache lines.
uint32_t adjustAllocAlignment(uint32_t alignment, uint32_t* size);

void stdMemFailureMsgFxn();
void setMemoryFailureMsgFxn(void (*fxn)());

// Initialises the base library: output line length 100, file locking on.
int zek_init();

// Typed conveniences over the allocators above.
template <typename T> inline T* allocArrayOf(uint32_t count) {
    return static_cast<T*>(allocArray(sizeof(T), count));
}
template <typename T> inline int reallocArrayOf(T** array, uint32_t count, uint32_t oldCount) {
    return reallocArray(reinterpret_cast<void**>(array), count, sizeof(T), oldCount);
}
