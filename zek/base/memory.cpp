#include "zek/base/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <malloc.h>
#include <mutex>
#include <unordered_map>
#endif

#include <malloc.h>
#include <sys/mman.h>

#include "zek/base/large_blocks.h"
#include "zek/base/processor.h"
#include "zek/base/print_hooks.h"

#ifdef _WIN32
namespace {
// The Windows C runtime releases an aligned block with _aligned_free only:
// the blocks made aligned are remembered with their alignment, so that
// every release and resize here takes the right call.
std::mutex gAlignedLock;
std::unordered_map<void*, size_t> gAlignedBlocks;

int posix_memalign(void** p, size_t alignment, size_t size) {
    *p = _aligned_malloc(size, alignment);
    if (*p == nullptr) return ENOMEM;
    std::lock_guard<std::mutex> lock(gAlignedLock);
    gAlignedBlocks[*p] = alignment;
    return 0;
}

size_t alignmentOf(void* p) {
    std::lock_guard<std::mutex> lock(gAlignedLock);
    auto it = gAlignedBlocks.find(p);
    return it == gAlignedBlocks.end() ? 0 : it->second;
}

void releaseBlock(void* p) {
    if (p == nullptr) return;
    if (alignmentOf(p) != 0) {
        {
            std::lock_guard<std::mutex> lock(gAlignedLock);
            gAlignedBlocks.erase(p);
        }
        _aligned_free(p);
        return;
    }
    std::free(p);
}

void* resizeBlock(void* p, size_t size) {
    const size_t alignment = p != nullptr ? alignmentOf(p) : 0;
    if (alignment == 0) return std::realloc(p, size);
    void* q = _aligned_realloc(p, size, alignment);
    if (q != nullptr && q != p) {
        std::lock_guard<std::mutex> lock(gAlignedLock);
        gAlignedBlocks.erase(p);
        gAlignedBlocks[q] = alignment;
    }
    return q;
}

size_t malloc_usable_size(void* p) {
    return alignmentOf(p) != 0 ? 0 : _msize(p);
}
} // namespace
#else
namespace {
void releaseBlock(void* p) {
    std::free(p);
}
void* resizeBlock(void* p, size_t size) {
    return std::realloc(p, size);
}
} // namespace
#endif

namespace {

// Touched by worker threads and read after a signal-driven unwind: atomics.
std::atomic<bool> g_memAllocFailed{false};
std::atomic<void (*)()> g_memoryFailureMsgFxn{nullptr};
bool g_quietFailure = false;
std::atomic<uint32_t> g_cacheLineSize{0};
// The output engine belongs to the thread that reads the commands: a worker
// thread that meets the first failure leaves the notice pending, and the
// command thread shows it when it next looks at the flag.
std::atomic<bool> g_noticePending{false};
thread_local bool t_workerThread = false;

enum class FailureKind { Refused, Overflow, Resize };

// The one failure path of every operation.  The notice is shown once per
// episode, that is until the flag is cleared.
void failure(FailureKind kind) {
    if (g_quietFailure && kind == FailureKind::Refused) return;
    if (g_memAllocFailed.exchange(true)) return;
    if (t_workerThread) {
        g_noticePending = true;
        return;
    }
    auto fxn = g_memoryFailureMsgFxn.load();
    if (fxn == nullptr) {
        fxn = stdMemFailureMsgFxn;
        g_memoryFailureMsgFxn = fxn;
    }
    fxn();
}

uint32_t cacheLineSize() {
    uint32_t size = g_cacheLineSize.load(std::memory_order_relaxed);
    if (size == 0) {
        size = determineL2CacheLineSize();
        g_cacheLineSize.store(size, std::memory_order_relaxed);
    }
    return size;
}

// Large blocks (data matrices, pattern stores) are backed by huge pages
// where the system offers them on request: a first touch of fresh memory
// then faults once per 2 MB instead of once per 4 KB, which is most of the
// cost of filling a large matrix on a virtual machine.
constexpr size_t kHugePageThreshold = size_t(8) << 20;
// Growable blocks hold their pages alone, so they take huge pages as soon as
// one fits: their first touches are most of what growing them costs.
constexpr size_t kGrowableHugePageThreshold = size_t(2) << 20;

// Advises the pages from start to end (both page-aligned) to be huge.
void advisePages(uintptr_t start, uintptr_t end) {
#ifdef MADV_HUGEPAGE
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)start;
    (void)end;
#endif
}

constexpr uintptr_t kPage = 4096;
constexpr uint64_t kHugePage = uint64_t(2) << 20;

// An anonymous mapping of size bytes (whole pages), or null.  On Linux a
// mapping of a huge page or more starts on a huge-page boundary: the system
// backs with huge pages only the 2 MB frames that lie wholly inside a
// mapping, and does not always place a large mapping on such a frame (the
// 300 MB of conditional likelihoods of a 500-taxon run started 1 MB into
// one, whose pages then faulted 4 KB at a time).  It is mapped with a huge
// page to spare and the unused head and tail returned.
void* mapPages(uint64_t size) {
#if defined(__linux__)
    if (size >= kHugePage) {
        void* p = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
        const auto base = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = (base + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        const uintptr_t end = start + size, mappedEnd = base + size + kHugePage;
        if (start > base) munmap(p, start - base);
        if (mappedEnd > end) munmap(reinterpret_cast<void*>(end), mappedEnd - end);
        return reinterpret_cast<void*>(start);
    }
#endif
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// A growable block: a mapping of its own, whole pages.
void adviseMappedHugePages(void* p, size_t size) {
    if (p == nullptr || size < kGrowableHugePageThreshold) return;
    advisePages(reinterpret_cast<uintptr_t>(p), reinterpret_cast<uintptr_t>(p) + size);
}

// A block of the C allocator.  The advice covers every page the block
// touches, from the page of its first byte to the end of its usable space:
// a block this large is a mapping of its own whose header shares the first
// page, and advice that left that page (or the last) out would split the
// mapping in two, which the allocator can then no longer resize in place:
// every growth would copy the whole block.
void adviseHugePages(void* p, size_t size) {
    if (p == nullptr || size < kHugePageThreshold) return;
    const auto first = reinterpret_cast<uintptr_t>(p);
    const uintptr_t last = first + std::max(size, malloc_usable_size(p));
    advisePages(first & ~(kPage - 1), (last + kPage - 1) & ~(kPage - 1));
}

bool arraySize(uint32_t elemSize, uint32_t count, uint32_t* size) {
    if (count > UINT32_MAX / elemSize) return false;
    *size = elemSize * count;
    return true;
}

void* plainAlloc(uint32_t size) {
    if (g_memAllocFailed) return nullptr;
    void* p = std::calloc(size, 1);
    if (p == nullptr) failure(FailureKind::Refused);
    adviseHugePages(p, size);
    return p;
}

void* alignedAlloc(uint32_t size, uint32_t alignment) {
    if (g_memAllocFailed) return nullptr;
    if (alignment == 0) return plainAlloc(size);
    alignment = adjustAllocAlignment(alignment, &size);
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) != 0) p = nullptr;
    if (p == nullptr) {
        failure(FailureKind::Refused);
        return nullptr;
    }
    std::memset(p, 0, size);
    return p;
}

} // namespace

uint32_t adjustAllocAlignment(uint32_t alignment, uint32_t* size) {
    if (alignment != kAlignCacheLineRounded && alignment != kAlignCacheLine) return alignment;
    uint32_t line = cacheLineSize();
    if (alignment == kAlignCacheLineRounded && size != nullptr) {
        uint32_t rem = *size % line;
        if (rem != 0) *size += line - rem;
    }
    return line;
}

void* allocBlock(uint32_t size) {
    if (size == 0) return nullptr;
    return plainAlloc(size);
}

void* allocArray(uint32_t elemSize, uint32_t count) {
    if (elemSize == 0 || count == 0) return nullptr;
    uint32_t size;
    if (!arraySize(elemSize, count, &size)) {
        failure(FailureKind::Overflow);
        return nullptr;
    }
    return plainAlloc(size);
}

void* allocAlignedBlock(uint32_t size, uint32_t alignment) {
    if (size == 0) return nullptr;
    return alignedAlloc(size, alignment);
}

void* allocAlignedArray(uint32_t elemSize, uint32_t count, uint32_t alignment) {
    if (elemSize == 0 || count == 0) return nullptr;
    uint32_t size;
    if (!arraySize(elemSize, count, &size)) {
        failure(FailureKind::Overflow);
        return nullptr;
    }
    return alignedAlloc(size, alignment);
}

void* cloneArray(const void* src, uint32_t elemSize, uint32_t count) {
    void* p = allocArray(elemSize, count);
    if (p != nullptr && src != nullptr) std::memcpy(p, src, size_t(elemSize) * count);
    return p;
}

int reallocBlock(void** block, uint32_t newSize) {
    void* p = resizeBlock(*block, newSize);
    if (p == nullptr && newSize != 0) {
        failure(FailureKind::Resize);
        return 1;
    }
    adviseHugePages(p, newSize);
    *block = p;
    return 0;
}

int reallocArray(void** array, uint32_t count, uint32_t elemSize, uint32_t oldCount) {
    if (count == 0 || elemSize == 0) {
        *array = deallocBlock(*array);
        return 0;
    }
    uint32_t size;
    if (!arraySize(elemSize, count, &size)) {
        failure(FailureKind::Resize);
        return 1;
    }
    void* p = resizeBlock(*array, size);
    if (p == nullptr) {
        failure(FailureKind::Resize);
        return 1;
    }
    adviseHugePages(p, size);
    *array = p;
    // Clear everything past the old contents, including the whole block when
    // there were none: callers rely on fresh memory being zero.
    if (oldCount < count)
        std::memset(static_cast<char*>(p) + size_t(oldCount) * elemSize, 0,
                    size_t(count - oldCount) * elemSize);
    return 0;
}

namespace {
// A growable block's mapped size: whole pages, so that the huge-page advice
// covers the whole mapping (a mapping split by advice cannot be remapped),
// and from a huge page on whole huge pages, so that its last part is not
// left in small pages.
uint64_t mappedSize(uint64_t size) {
    const uint64_t page = size >= kHugePage ? kHugePage : 4096;
    return (size + page - 1) & ~(page - 1);
}
} // namespace

void* allocGrowableBlock(uint64_t size) {
    if (size == 0) return nullptr;
    if (g_memAllocFailed) return nullptr;
    size = mappedSize(size);
    void* p = mapPages(size);
    if (p == nullptr) {
        failure(FailureKind::Refused);
        return nullptr;
    }
    adviseMappedHugePages(p, size);
    return p;
}

int reallocGrowableBlock(void** block, uint64_t oldSize, uint64_t newSize) {
    if (*block == nullptr) {
        *block = allocGrowableBlock(newSize);
        return newSize != 0 && *block == nullptr ? 1 : 0;
    }
    if (newSize == 0) {
        *block = deallocGrowableBlock(*block, oldSize);
        return 0;
    }
    oldSize = mappedSize(oldSize);
    newSize = mappedSize(newSize);
    if (newSize == oldSize) return 0;
    void* p = mremap(*block, oldSize, newSize, MREMAP_MAYMOVE);
    if (p == MAP_FAILED) {
        failure(FailureKind::Resize);
        return 1;
    }
    adviseMappedHugePages(p, newSize);
    *block = p;
    return 0;
}

void populateGrowableBlock(void* block, uint64_t from, uint64_t to) {
#if defined(MADV_POPULATE_WRITE)
    const auto base = reinterpret_cast<uintptr_t>(block);
    const uintptr_t lo = (base + from) & ~(kPage - 1), hi = (base + to + kPage - 1) & ~(kPage - 1);
    if (block != nullptr && hi > lo) madvise(reinterpret_cast<void*>(lo), hi - lo, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)from;
    (void)to;
#endif
}

void* deallocGrowableBlock(void* block, uint64_t size) {
    if (block != nullptr) munmap(block, mappedSize(size));
    return nullptr;
}

void* allocLargeBlock(uint64_t size) {
    if (size == 0) return nullptr;
    size = mappedSize(size);
    void* p = mapPages(size);
    adviseMappedHugePages(p, size);
    return p;
}

void freeLargeBlock(void* block, uint64_t size) {
    if (block != nullptr) munmap(block, mappedSize(size));
}

void populateLargeBlock(void* block, uint64_t from, uint64_t to) {
    populateGrowableBlock(block, from, to); // a mapping of its own alike
}

void* deallocBlock(void* block) {
    releaseBlock(block);
    return nullptr;
}

void* deallocArray(void* array) {
    releaseBlock(array);
    return nullptr;
}

// posix_memalign blocks are released with free() on this platform; the flag
// is kept so that callers state what they allocated.
void* deallocAlignedBlock(void* block, int /*aligned*/) {
    releaseBlock(block);
    return nullptr;
}

void* deallocAlignedArray(void* array, int aligned) {
    return deallocAlignedBlock(array, aligned);
}

void* deallocArrayOfBlocks(void** blocks, uint32_t count, int aligned) {
    if (blocks == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; i++)
        if (blocks[i] != nullptr) deallocAlignedBlock(blocks[i], aligned & 0xFF);
    releaseBlock(blocks);
    return nullptr;
}

int memoryErrorHasOccurred() {
    showDeferredMemoryNotice();
    return g_memAllocFailed ? 1 : 0;
}
int checkMemoryError() {
    showDeferredMemoryNotice();
    return g_memAllocFailed ? 1 : 0;
}
void clearMemoryErrorStatus() {
    showDeferredMemoryNotice();
    g_memAllocFailed = false;
}

void markWorkerThread() {
    t_workerThread = true;
}

void showDeferredMemoryNotice() {
    if (t_workerThread || !g_noticePending.exchange(false)) return;
    auto fxn = g_memoryFailureMsgFxn.load();
    (fxn != nullptr ? fxn : stdMemFailureMsgFxn)();
}

int setQuietMemoryFailure(int on) {
    g_quietFailure = on != 0;
    return on;
}

void setMemoryFailureMsgFxn(void (*fxn)()) {
    g_memoryFailureMsgFxn = fxn;
}

void noteMemoryFailure() {
    failure(FailureKind::Resize); // never quiet: the operation did fail
}

void stdMemFailureMsgFxn() {
    zek_printf("\n********* Memory allocation failed; cannot continue this operation ********* \n\n");
}
