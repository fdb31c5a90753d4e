// Search trees of caller records kept in the order of a comparison callback:
// red-black (the kind in use), unbalanced, or an ordered linked list.
#pragma once

#include <cstdint>

struct ObjectPool;

// 0 when the stored record equals the key, negative when it sorts before
// the key (the search goes right), positive when after (it goes left).
using STCompareFxn = int (*)(const void* stored, const void* key, void* context);
// Makes the record to keep for a key met the first time.  Records must be at
// least 2-byte aligned (the node keeps its colour in the lowest bit).
using STStoreFxn = void* (*)(const void* key, void* context);
using STReleaseFxn = void (*)(void* record, void* context);
// Visits one record; a non-zero result stops the visits.
using STVisitFxn = int (*)(void* record, void* context);

// Tree kinds.
constexpr int kSearchTreeUnbalanced = 0;
constexpr int kSearchTreeRedBlack = 1;
constexpr int kSearchTreeList = 2;

struct SearchTreeNode {
    uintptr_t record;      // the record; lowest bit: the node is red
    SearchTreeNode* left;  // list kind: previous
    SearchTreeNode* right; // list kind: next
};

struct SearchTree {
    SearchTreeNode* root; // list kind: the head
    ObjectPool* pool;     // the nodes' pool, or null when each node is allocated by itself
    uint32_t numNodes;
    STCompareFxn compare;
    STStoreFxn store;
    STReleaseFxn release; // or null
    uint8_t redBlack;     // 1 for kSearchTreeRedBlack
    uint8_t isList;       // 1 for kSearchTreeList
};

// A tree of the kind; with objectsPerBlock or blockKB non-zero its nodes come
// from a pool made with those values (see createObjectPool).  Null on failure.
SearchTree* createSearchTree(int kind, STCompareFxn compare, STStoreFxn store, STReleaseFxn release,
                             uint32_t objectsPerBlock, uint32_t blockKB, uint32_t maxObjects, int growth,
                             int clear);

// The node whose record equals the key, or a new node holding store(key,
// context); null when a node cannot be had (store is then not called).  The
// size grows for a new node only.
SearchTreeNode* insertNodeIntoSearchTree(SearchTree* tree, const void* key, void* context);

void* getBSTNodeData(const SearchTree* tree, const SearchTreeNode* node); // null for a null node
SearchTreeNode* getSearchTreeRoot(const SearchTree* tree);
uint32_t getSearchTreeSize(const SearchTree* tree);

// Visits the records in increasing order; returns 0, or the first non-zero
// result of visit (after which no record is visited).  Without recursive,
// the walk threads the tree temporarily and restores it before returning,
// so no traversal of one tree may run concurrently with another.
int traverseSearchTree(SearchTree* tree, STVisitFxn visit, int recursive, void* context);

// Releases every record (release callback, when given and the record is not
// null) and node; returns the tree, empty.
SearchTree* clearSearchTree(SearchTree* tree, void* context);
SearchTree* destroySearchTree(SearchTree* tree, void* context); // null allowed; returns null
