// Anonymous mappings over VirtualAlloc (the Windows program): reserved and
// committed at once, released whole.
#pragma once
#include <stddef.h>
#include <sys/types.h>
#define PROT_NONE 0
#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_PRIVATE 2
#define MAP_ANONYMOUS 0x20
#define MAP_ANON MAP_ANONYMOUS
#define MAP_FAILED ((void*)-1)
#define MREMAP_MAYMOVE 1
#ifdef __cplusplus
extern "C" {
#endif
void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset);
int munmap(void* addr, size_t length);
// Moves the pages into a new mapping of newSize (the old contents kept).
void* mremap(void* old, size_t oldSize, size_t newSize, int flags, ...);
#ifdef __cplusplus
}
#endif
