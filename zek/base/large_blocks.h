// Large blocks for long-lived standard containers: vectors of megabytes
// that a computation fills once and then reads for a long time.
//
// A large block is a mapping of its own, on Linux starting on a 2 MB
// boundary and whole 2 MB pages long, advised to be backed by huge pages,
// so that filling it faults once per 2 MB instead of once per 4 KB (each
// fault costs microseconds on a virtual machine).  Zero-filled.  Null when
// the system refuses, without the notice and the flag of the allocators of
// memory.h: the container's allocator reports the failure as
// std::bad_alloc.  Freed only by freeLargeBlock with the size it was made
// with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

void* allocLargeBlock(uint64_t size);
void freeLargeBlock(void* block, uint64_t size);
// Has the system back the pages of [block + from, block + to) of a large
// block now, as a first write would, without changing a byte of them.
// Threads may populate disjoint ranges at once, so that the system zeroes
// the pages of each on its own processor.  Nothing where the system cannot.
void populateLargeBlock(void* block, uint64_t from, uint64_t to);
// Blocks of at least this many bytes are large blocks; smaller ones come
// from operator new.
constexpr uint64_t kLargeBlockMinBytes = uint64_t(2) << 20;

// A standard allocator over the large blocks.
template <typename T> struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() = default;
    template <typename U> LargeBlockAllocator(const LargeBlockAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        const uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes < kLargeBlockMinBytes) return static_cast<T*>(::operator new(size_t(bytes)));
        void* p = allocLargeBlock(bytes);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) {
        const uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes < kLargeBlockMinBytes)
            ::operator delete(p);
        else
            freeLargeBlock(p, bytes);
    }
    template <typename U> bool operator==(const LargeBlockAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const LargeBlockAllocator<U>&) const { return false; }
};
