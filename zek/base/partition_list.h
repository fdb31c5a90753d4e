// A partition of n items into classes, each class a linked list of its items.
#pragma once

#include <cstdint>

struct RBSet;

struct PtnList {
    int32_t* next;       // n entries: the next item of the item's class, -1 at the end
    int32_t* first;      // one per class: its first item, -1 for an empty class
    int32_t* last;       // one per class while appending in order; null otherwise and after freezing
    uint32_t numClasses; // n at creation
    uint8_t keepOrder;   // 1: classes list their items in the order added
};

// A list for n items and up to n classes, all empty; null on failure
// (everything freed).
PtnList* allocPtnList(uint32_t n, int keepOrder);
PtnList* deallocPtnList(PtnList* list); // null allowed; returns null

// Adds the item to the class: at the end with keepOrder, otherwise at the
// front (classes then list their items in reverse order of addition).  An
// item belongs to one class and is added once.
void addItemToPtnList(PtnList* list, uint32_t cls, uint32_t item);

// Ends appending (frees the last-item array); a non-zero number of classes
// shrinks the class array to that many.
void freezePtnList(PtnList* list, uint32_t numClasses);

int32_t firstItemInPtnList(const PtnList* list, uint32_t cls); // -1 for an empty class
int32_t nextItemInPtnList(const PtnList* list, uint32_t item); // -1 at the end of its class

// Adds every item of the class to the set (after clearing it, for
// initSetFromPtnSubset); returns the memory-error flag.
int addItemsInPtnSubsetToSet(const PtnList* list, uint32_t cls, RBSet* set);
int initSetFromPtnSubset(const PtnList* list, uint32_t cls, RBSet* set);
// A new set of the class's items, or null on failure.
RBSet* createSetFromPtnListSubset(const PtnList* list, uint32_t cls, uint32_t maxSize);
// The vector with its words cleared (when words is non-zero) and the bit of
// every item of the class set (items beyond non-zero words left out).
uint64_t* loadBitVecFromPtnListSubset(const PtnList* list, uint32_t cls, uint32_t words, uint64_t* bitVec);
