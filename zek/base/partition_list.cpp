/*
 * Keeps a partition as linked lists laid over integer arrays, with first indexed by class and next
 * by item, so adding an item allocates nothing. Lists that keep order also record each class's
 * tail until they are frozen. Readers start at first and follow next until -1, which is also how
 * the set and bit-vector functions go through a class.
 */
#include "zek/base/partition_list.h"

#include <cstring>

#include "zek/base/bit_vector.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"

PtnList* allocPtnList(uint32_t n, int keepOrder) {
    // The zero-filled record leaves last null without keepOrder, and lets a partly built list be
    // freed.
    auto* list = static_cast<PtnList*>(allocBlock(sizeof(PtnList)));
    if (list == nullptr) return nullptr;
    list->numClasses = n;
    list->keepOrder = keepOrder != 0;
    list->next = allocArrayOf<int32_t>(n);
    list->first = allocArrayOf<int32_t>(n);
    if (keepOrder) list->last = allocArrayOf<int32_t>(n);
    // For n of 0 the arrays are null by rule, which is no failure.
    if (n > 0 && (list->next == nullptr || list->first == nullptr || (keepOrder && list->last == nullptr)))
        return deallocPtnList(list);
    for (uint32_t i = 0; i < n; i++)
        list->next[i] = list->first[i] = -1;
    if (list->last != nullptr)
        for (uint32_t i = 0; i < n; i++)
            list->last[i] = -1;
    return list;
}

PtnList* deallocPtnList(PtnList* list) {
    if (list == nullptr) return nullptr;
    deallocArray(list->next);
    deallocArray(list->first);
    deallocArray(list->last);
    deallocBlock(list);
    return nullptr;
}

void addItemToPtnList(PtnList* list, uint32_t cls, uint32_t item) {
    if (!list->keepOrder) {
        // Adding 3 and then 5 to an empty class gives first 5, next[5] 3 and next[3] -1.
        list->next[item] = list->first[cls];
        list->first[cls] = int32_t(item);
        return;
    }
    list->next[item] = -1;
    int32_t tail = list->last != nullptr ? list->last[cls] : -1;
    if (list->last == nullptr && list->first[cls] != -1) {
        // Frozen: the tail is no longer recorded, so walk to it.
        tail = list->first[cls];
        // This walk makes each late addition cost time in proportion to the class's length.
        while (list->next[tail] != -1)
            tail = list->next[tail];
    }
    if (tail == -1)
        list->first[cls] = int32_t(item);
    else
        list->next[tail] = int32_t(item);
    if (list->last != nullptr) list->last[cls] = int32_t(item);
}

void freezePtnList(PtnList* list, uint32_t numClasses) {
    list->last = static_cast<int32_t*>(deallocArray(list->last));
    // Classes from numClasses on are cut off, so the caller must have left them unused and may not
    // name them afterwards.
    if (numClasses != 0 && numClasses < list->numClasses) {
        // Shrinking cannot fail in practice; should it, the longer array stays.
        reallocArrayOf(&list->first, numClasses, numClasses);
        list->numClasses = numClasses;
    }
}

int32_t firstItemInPtnList(const PtnList* list, uint32_t cls) {
    return list->first[cls];
}

int32_t nextItemInPtnList(const PtnList* list, uint32_t item) {
    return list->next[item];
}

int addItemsInPtnSubsetToSet(const PtnList* list, uint32_t cls, RBSet* set) {
    for (int32_t i = list->first[cls]; i != -1; i = list->next[i])
        if (addItemToSet(set, uint32_t(i)) != 0) break;
    // The flag is sticky, so a failure from before this call also shows here.
    return memoryErrorHasOccurred();
}

int initSetFromPtnSubset(const PtnList* list, uint32_t cls, RBSet* set) {
    clearSet(set);
    return addItemsInPtnSubsetToSet(list, cls, set);
}

RBSet* createSetFromPtnListSubset(const PtnList* list, uint32_t cls, uint32_t maxSize) {
    RBSet* set = createSet(maxSize);
    if (set == nullptr) return nullptr;
    for (int32_t i = list->first[cls]; i != -1; i = list->next[i])
        if (addItemToSet(set, uint32_t(i)) != 0) return destroySet(set);
    return set;
}

uint64_t* loadBitVecFromPtnListSubset(const PtnList* list, uint32_t cls, uint32_t words, uint64_t* bitVec) {
    if (words != 0) std::memset(bitVec, 0, size_t(words) * sizeof(uint64_t));
    // With 2 words, item 127 is set and 128 is skipped, since 128 / 64 is 2. With 0 words nothing
    // is cleared or bounded, so the vector must already reach the highest item.
    for (int32_t i = list->first[cls]; i != -1; i = list->next[i])
        if (words == 0 || uint32_t(i) / 64 < words) setBit(bitVec, uint32_t(i));
    return bitVec;
}
