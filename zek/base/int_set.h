// Sets of small non-negative integers (taxa, characters, trees, sites),
// stored as a red-black tree of maximal runs of consecutive members: all
// 50,000 characters, or characters 1-1000 except 17, take one or two nodes.
//
// Members are below 2^31.  Wherever an operation returns a member, -1 means
// there is none.  Null sets read as empty.  A set has no lock: concurrent
// readers are fine while nobody changes it.
#pragma once

#include <cstdint>

#include "zek/base/print_hooks.h"

struct ObjectPool;
struct RNGState;

// One run of members, from the set's pool.
struct RBSetNode {
    RBSetNode* link[2]; // left (smaller runs), right (larger runs)
    uint32_t lo;        // bits 0-30: first member of the run; bit 31: the node is red
    uint32_t hi;        // bits 0-30: last member of the run; bit 31 unused
};

struct RBSet {
    RBSetNode* root;         // null for the empty set
    ObjectPool* pool;        // the set's own run nodes
    int32_t* itemList;       // optional member list owned by the set (allocItemListForSet), or null
    uint32_t size;           // members
    uint32_t maxSize;        // the universe 0 .. maxSize-1 (fill, complement, "all"); not enforced by adds
    uint8_t isRunSet;        // 1: nodes hold runs (always)
    uint32_t itemListLength; // entries of itemList
};

// Iterator over a set's members in increasing order; caller-owned, usually on
// the stack.  The set must not change while it is in use.
struct SetIter {
    const RBSet* set;
    const RBSetNode* node;      // the run holding the current member
    const RBSetNode* stack[64]; // ancestors still to visit (the tree is under 64 high)
    int32_t depth;              // entries on the stack
    int32_t current;            // the current member, -1 at the end
};

struct SetPair {
    RBSet* first;
    RBSet* second;
};

// Creation and lifetime.  Constructors return null when memory fails, having
// freed everything they took.
RBSet* createSet(uint32_t maxSize);
RBSet* createSingletonSet(uint32_t maxSize, int32_t member); // empty for member -1
RBSet* cloneSet(const RBSet* set);
RBSet* destroySet(RBSet* set); // null allowed; returns null
RBSet* clearSet(RBSet* set);   // null allowed; returns the set
SetPair* allocSetPair(uint32_t maxSize);
SetPair* deallocSetPair(SetPair* pair);
RBSet** allocArrayOfSets(uint32_t count, uint32_t maxSize);
int deallocArrayOfSets(RBSet** array, uint32_t count); // returns 0
// With saved: *set becomes an exact copy of it (created when *set is null);
// 0, or 1 when memory fails.  Without: *set is destroyed and set to null.
int restoreSet(const RBSet* saved, RBSet** set);

// Queries.
uint32_t getSetSize(const RBSet* set);
uint32_t getSetMaxSize(const RBSet* set);
void setSetMaxSize(RBSet* set, uint32_t maxSize); // members at or above it stay
bool isItemInSet(const RBSet* set, uint32_t n);
bool isSetEmpty(const RBSet* set);
bool isSetSingleton(const RBSet* set);
// False for null; with n non-zero whether the size is n, with n 0 whether
// the size is the maximum size.
bool isSetFull(const RBSet* set, uint32_t n);
int32_t smallestSetMember(const RBSet* set);
int32_t largestSetMember(const RBSet* set);
bool areSetsEqual(const RBSet* a, const RBSet* b);
// -1 when a and b are one object or hold the same members; 1 when a is a
// proper subset of b; 0 otherwise.
int isSubsetOfSet(const RBSet* a, const RBSet* b);
uint32_t setDiffSize(const RBSet* a, const RBSet* b); // |a \ b|
// The member of rank randomInteger(generator, size) in increasing order; 0
// for an empty set.
int32_t randomSetMember(const RBSet* set, RNGState* generator);

// Changes: 0 on success, 1 when a run node cannot be had (the memory-error
// flag is then set) or a member is 2^31 or more.
int addItemToSet(RBSet* set, uint32_t n);
int removeItemFromSet(RBSet* set, uint32_t n);
int fillSet(RBSet* set, uint32_t n); // {0 .. n-1}, n 0: the maximum size; returns the memory-error flag
int makeSetSingleton(RBSet* set, uint32_t n);
int copySet(const RBSet* source, RBSet* destination);
// result = a | b, a & b, a \ b, {0 .. maxSize(a)-1} \ a.  The result may be
// either input.  After a failure the result is empty.
int setUnion(const RBSet* a, const RBSet* b, RBSet* result);
int setIntersection(const RBSet* a, const RBSet* b, RBSet* result);
int setDifference(const RBSet* a, const RBSet* b, RBSet* result);
int setComplement(const RBSet* a, RBSet* result);

// Iteration: the smallest member (positioning the iterator), then each next
// larger one; -1 at the end and from then on.
int32_t setIterFirst(const RBSet* set, SetIter* iter);
int32_t setIterNext(SetIter* iter);

// Conversions.  Bit m of a bit vector is bit m % 64 of word m / 64.
// Clears the words (when words is non-zero), then sets the bit of every
// member below words * 64 (below the maximum size when words is 0 and the
// maximum is set).  Returns the vector.
uint64_t* loadBitVecFromSet(const RBSet* set, uint64_t* bitVec, uint32_t words);
uint64_t* createBitVecFromSet(const RBSet* set); // maxSize bits; free with deallocBitVec
int setBitForIthMember(uint32_t n, uint64_t* bitVec);
// Writes member + offset for every member in increasing order; returns the count.
uint32_t loadItemListFromSet(const RBSet* set, int32_t offset, int32_t* array);
// The same into a new array (free with deallocArray); null when empty or on failure.
int32_t* createItemListFromSet(const RBSet* set, int32_t offset, uint32_t* count);
// The set's own list: replaced by a zero-filled one of length entries, filled
// with the members (as many as fit) when fill is set.
int32_t* allocItemListForSet(RBSet* set, uint32_t length, int fill);
int32_t* loadSetItemList(RBSet* set); // writes the members (as many as fit); returns the list
int32_t* getSetList(const RBSet* set);
void deallocItemListForSet(RBSet* set);

// Prints the members as a NEXUS list such as "1-3 5-9\2" through print
// (zek_printf when null), each number member + offset.  total -1 never
// prints "all"; otherwise a set whose size equals total (the maximum size
// when total is 0) prints prefix and "all".  prefix defaults to "",
// separator (between groups) to " ".  brackets, two characters, enclose the
// list unless it has exactly one member.  listSingly prints every member
// singly.  Runs of pairs three apart (codon positions 1 and 2) print as
// "a-b\3 c-d\3"; progressions of one step as "a-b\step".
void outputSetMembers(const RBSet* set, ZekPrintfFxn print, int32_t total, const char* prefix,
                      const char* separator, const char* brackets, int listSingly, int32_t offset);
