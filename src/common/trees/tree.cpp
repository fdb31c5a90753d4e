/*
 * Creates, copies, walks, orders and numbers trees whose nodes sit in one pool of 2n+1 records
 * linked by firstChild, nextSib and anc. The preorder sequence (next, prev), the leaf sets and the
 * tip set are derived from those links, and a flag on the tree tells whether each is current. Code
 * that changes links clears the flags, and walkers go through checkTraversalSeq, which rebuilds a
 * stale sequence. A root with a single child gets special treatment throughout: the backward walk
 * stops before it, and its child borrows the root's uSets as its own dSets.
 */
#include "src/common/trees/tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "src/common/data/data_info.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/tree_restructure.h"
#include "src/common/data/engine_calls.h"
#include "zek/base/int_set.h"
#include "zek/base/memory.h"
#include "zek/base/seg_array.h"
#include "zek/base/strings.h"
#include "zek/io/messages.h"

namespace {

Tree* gPrimaryTree = nullptr;
// Rows that repointSetRecords hands to pointSetRecords. Setting them changes no tree by itself; a
// tree picks them up at its next repointing.
const NodeSetRows* gNodeSetRows = nullptr;

constexpr uint32_t kNodeAlign = 64;

// Frees what createTreeN may have made; the pool last.
void freeTreeParts(Tree* tree, bool sets) {
    // With sets false just the node pool is released, which suits the trees of createTreeArray:
    // they are built without set storage.
    if (sets) {
        tree->setBlock = static_cast<NodeSetRefs*>(deallocBlock(tree->setBlock));
        tree->leafSets = deallocBitVecArray(tree->leafSets);
        tree->tipSet = destroySet(tree->tipSet);
        deallocBitVec(tree->scratchBits);
        tree->scratchBits = nullptr;
        // The search keeps plain blocks here while no search structure exists.
        tree->conData = deallocBlock(tree->conData);
    }
    tree->nodes = static_cast<TreeNode*>(deallocAlignedArray(tree->nodes, 1));
}

// Points every node's three set records at its own records in setBlock and,
// with rows, their sets slots at the parsimony data's node rows.
void pointSetRecords(Tree* tree, const NodeSetRows* rows) {
    if (tree->setBlock == nullptr) return;
    // Each dSets is about to address its node's own record again, which undoes a borrowing at the
    // root, so nothing is left to restore. Callers that need the borrowing apply it afterwards.
    tree->savedBasalDSets = nullptr;
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        TreeNode* v = &tree->nodes[i];
        // Node i owns three consecutive records, so node 5 has 15 for uSets, 16 for dSets and 17
        // for mSets.
        NodeSetRefs* r = &tree->setBlock[3 * i];
        v->uSets = r;
        v->dSets = r + 1;
        v->mSets = r + 2;
        // Nodes past the end of the rows, and all nodes when rows is null, keep whatever their
        // sets slots held before.
        if (rows != nullptr && i < rows->count) {
            for (int k = 0; k < 3; ++k)
                r[k].sets = reinterpret_cast<NodeSets*>(rows->rows[k] + size_t(i) * rows->stride);
        }
    }
}

// Stable order of a child list by key (ties keep their order), written
// back into the list.  Mode 3 compares the labels the keys index.
void sortChildren(TreeNode* v, int mode, const DataInfo* data) {
    // The node must have at least two children, because b is read below without a check;
    // orderOneNode tests for that before calling.
    TreeNode* a = v->firstChild;
    TreeNode* b = a->nextSib;
    auto less = [mode, data](const TreeNode* x, const TreeNode* y) {
        if (mode == 3) return strcasecmp(getTaxLabel(data, x->key), getTaxLabel(data, y->key)) < 0;
        return x->key < y->key;
    };
    if (b->nextSib == nullptr) { // the common binary case
        // The swap needs a strictly smaller second child, so equal keys keep their order as they
        // do under the stable sort.
        if (less(b, a)) {
            v->firstChild = b;
            b->nextSib = a;
            a->nextSib = nullptr;
        }
        return;
    }
    TreeNode* local[16];
    std::vector<TreeNode*> heap;
    TreeNode** list = local;
    uint32_t k = 0;
    for (TreeNode* c = a; c != nullptr; c = c->nextSib)
        ++k;
    // Up to 16 children are gathered in the stack array; a wider node moves the list to the
    // vector, which must outlive the relinking below.
    if (k > 16) {
        heap.resize(k);
        list = heap.data();
    }
    k = 0;
    for (TreeNode* c = a; c != nullptr; c = c->nextSib)
        list[k++] = c;
    std::stable_sort(list, list + k, less);
    v->firstChild = list[0];
    for (uint32_t i = 0; i + 1 < k; ++i)
        list[i]->nextSib = list[i + 1];
    list[k - 1]->nextSib = nullptr;
}

// Orders the children of one node whose children already carry their keys,
// and gives the node its own key.
void orderOneNode(TreeNode* v, int mode, const DataInfo* data) {
    // The node must have a child, since nextSib is read before the mode is tested. In mode 0 a
    // node's key becomes the smaller of its two children's keys: children with keys 4 and 2 end up
    // in the order 2, 4 and the node passes 2 upward.
    if (TreeNode* a = v->firstChild, *b = a->nextSib; mode == 0 && b != nullptr && b->nextSib == nullptr) {
        // The common binary case of the canonical order, without the calls.
        if (a->firstChild == nullptr) a->key = a->number;
        if (b->firstChild == nullptr) b->key = b->number;
        if (b->key < a->key) {
            v->firstChild = b;
            b->nextSib = a;
            a->nextSib = nullptr;
            a = b;
        }
        v->key = a->key;
        return;
    }
    // Only the tip-counting modes use the sum (a count of tips, which fits);
    // summing taxon numbers would overflow on a node with 65,536 children.
    const bool counting = mode == 1 || mode == 2;
    int32_t sum = 0;
    for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
        // Tips count 1 in mode 1 and -1 in mode 2, so one ascending sort serves both: subtrees of
        // 3 and 5 tips get keys 3 and 5, or -3 and -5, and mode 2 puts the 5-tip subtree first.
        // The other modes start from the taxon number.
        if (c->firstChild == nullptr) c->key = mode == 1 ? 1 : mode == 2 ? -1 : c->number;
        if (counting) sum += c->key;
    }
    if (v->firstChild->nextSib != nullptr) sortChildren(v, mode, data);
    // Outside the counting modes the node takes the key of its first child, which sorting has made
    // the least one. In mode 3 that is the taxon whose label comes first. A node with a single
    // child gets 0.
    if (counting)
        v->key = sum;
    else
        v->key = v->firstChild->nextSib != nullptr ? v->firstChild->key : 0;
}

} // namespace

void setActiveNodeSetRows(const NodeSetRows* rows) {
    gNodeSetRows = rows;
}
const NodeSetRows* getActiveNodeSetRows() {
    return gNodeSetRows;
}

// ---------------------------------------------------------------------------
// Creation and copying
// ---------------------------------------------------------------------------

Tree* createTreeN(uint32_t n, uint32_t ntaxTotal, int withSets) {
    auto* tree = static_cast<Tree*>(allocBlock(sizeof(Tree)));
    if (tree == nullptr) return nullptr;
    // One record for the special root, n for tips and n for internal nodes: n = 4 gives 9. The
    // count is formed in 64 bits so that a large n cannot wrap before the size test, which keeps
    // the pool's byte size within 32 bits.
    const uint64_t records = 2 * uint64_t(n) + 1;
    if (records > UINT32_MAX / sizeof(TreeNode)) {
        deallocBlock(tree);
        return nullptr;
    }
    tree->nodes = static_cast<TreeNode*>(allocAlignedArray(sizeof(TreeNode), uint32_t(records), kNodeAlign));
    if (tree->nodes == nullptr) {
        deallocBlock(tree);
        return nullptr;
    }
    tree->capacityNodes = uint32_t(records);
    tree->tips = tree->nodes + 1;
    tree->maxTips = n;
    tree->ntaxTotal = ntaxTotal;
    // When this block is skipped the set pointers are not assigned, yet initNodes and
    // pointSetRecords test them for null, so the code relies on allocBlock returning zeroed
    // memory.
    if (withSets && n > 0) {
        tree->leafSets = allocBitVecArray(uint32_t(records), n);
        tree->tipSet = createSet(n);
        tree->scratchBits = allocBitVec(n);
        tree->setBlock = allocArrayOf<NodeSetRefs>(3 * uint32_t(records));
        if (tree->leafSets == nullptr || tree->tipSet == nullptr || tree->scratchBits == nullptr ||
            tree->setBlock == nullptr) {
            freeTreeParts(tree, true);
            deallocBlock(tree);
            return nullptr;
        }
    }
    initNodes(tree, n);
    // This must follow initNodes, which clears the flag. The set records exist now, but their sets
    // slots have not yet been pointed at rows.
    if (tree->setBlock != nullptr) tree->flags |= TREE_NEEDS_INIT;
    return tree;
}

Tree* createTree(int withSets) {
    const DataInfo* data = activeDataInfo();
    if (data == nullptr) return nullptr;
    // The pool is sized for the active taxa, while the full taxon count is kept for nodeNum, which
    // numbers internal nodes after it.
    return createTreeN(data->nActive, data->ntax, withSets);
}

Tree** createTreeArray(uint32_t count, uint32_t n, uint32_t ntaxTotal) {
    auto** trees = reinterpret_cast<Tree**>(allocObjectArray(sizeof(Tree), count, 32, 0));
    if (trees == nullptr) return nullptr;
    const uint64_t records = 2 * uint64_t(n) + 1;
    for (uint32_t i = 0; i < count; ++i) {
        Tree* tree = trees[i];
        // A count that is too large skips the allocation and leaves nodes null, so the one test
        // below covers both failures. destroyTreeArray then releases the pools already made
        // together with the array.
        if (records <= UINT32_MAX / sizeof(TreeNode))
            tree->nodes =
                static_cast<TreeNode*>(allocAlignedArray(sizeof(TreeNode), uint32_t(records), kNodeAlign));
        if (tree->nodes == nullptr) return destroyTreeArray(trees);
        tree->capacityNodes = uint32_t(records);
        tree->tips = tree->nodes + 1;
        tree->maxTips = n;
        tree->ntaxTotal = ntaxTotal;
        initNodes(tree, n);
    }
    return trees;
}

Tree** destroyTreeArray(Tree** trees) {
    if (trees == nullptr) return nullptr;
    const uint32_t count = getObjectArrayLength(reinterpret_cast<void* const*>(trees));
    for (uint32_t i = 0; i < count; ++i)
        freeTreeParts(trees[i], false);
    deallocObjectArray(reinterpret_cast<void**>(trees));
    return nullptr;
}

Tree* destroyTree(Tree* tree, int freeSets) {
    if (tree == nullptr) return nullptr;
    // The primary tree is only referenced here, not owned, so the reference must go with the tree;
    // otherwise markPrimaryTreeForNodeInit would write to freed memory.
    if (tree == gPrimaryTree) gPrimaryTree = nullptr;
    freeTreeParts(tree, freeSets != 0);
    deallocBlock(tree);
    return nullptr;
}

void initNodes(Tree* tree, uint32_t n) {
    // A request beyond the pool is cut down to what fits: with 9 records, n = 10 becomes (9 - 1) /
    // 2 = 4. Callers can read the tip count really used from nTips.
    if (2 * uint64_t(n) + 1 > tree->capacityNodes) n = (tree->capacityNodes - 1) / 2;
    tree->nTips = n;
    tree->bitVecWords = (n + 63) / 64;
    tree->numNodes = 2 * n + 1;
    tree->lastNode = &tree->nodes[2 * n];
    const uint32_t words = tree->bitVecWords;
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        TreeNode* v = &tree->nodes[i];
        v->firstChild = v->nextSib = v->anc = v->next = v->prev = nullptr;
        v->key = v->aux1 = v->aux2 = v->aux3 = 0;
        v->flags = 0;
        // Record i carries number i - 1: the special root gets -1, the tips 0 to n-1 and the
        // internal nodes n to 2n-1. This is why tips + k is the record numbered k.
        v->number = int32_t(i) - 1;
        if (tree->leafSets != nullptr) {
            v->leafSet = tree->leafSets[i];
            // A tip's leaf set is fixed here as its own bit, and makeAllLeafSets does not touch it
            // again. The sets of internal nodes keep old contents, which is why the leaf set flag
            // is cleared below.
            if (i >= 1 && i <= n) setSingletonBitVec(v->leafSet, i - 1, words);
        }
    }
    pointSetRecords(tree, nullptr);
    forgetLastTreeOptimized();
    tree->flags &=
        ~(TREE_NEEDS_INIT | TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID | TREE_DECOMP_VALID);
    tree->seqTail = tree->root = tree->lastRearrNode = nullptr;
    tree->tipsOnTree = 0;
}

void copyTree(const Tree* source, Tree* destination) {
    // The destination's pool must hold source->numNodes records, because the loop below writes
    // that many even if initNodes had to reduce the tip count.
    initNodes(destination, source->nTips);
    const TreeNode* s0 = source->nodes;
    TreeNode* d0 = destination->nodes;
    // Links are carried over by position: a pointer to record 5 of the source pool becomes a
    // pointer to record 5 of the destination pool, and null stays null.
    auto map = [s0, d0](const TreeNode* v) -> TreeNode* { return v == nullptr ? nullptr : d0 + (v - s0); };
    for (uint32_t i = 0; i < source->numNodes; ++i) {
        const TreeNode* s = &s0[i];
        TreeNode* d = &d0[i];
        copyEdgeRecord(s, d);
        d->firstChild = map(s->firstChild);
        d->nextSib = map(s->nextSib);
        d->anc = map(s->anc);
    }
    // The copy builds its own sequence, leaf sets and tip set on demand, so the source's flags
    // saying they are current must not come along.
    destination->flags = source->flags & ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID);
    destination->root = map(source->root);
    destination->rootEdgeChild = map(source->rootEdgeChild);
    destination->rootEdgeParent = map(source->rootEdgeParent);
    destination->rootEdgeParentLen = source->rootEdgeParentLen;
    destination->rootEdgeChildLen = source->rootEdgeChildLen;
    // initNodes gave each node its own dSets record back, so the borrowing is set up anew, and it
    // can be done only once the root and its child are linked.
    if (destination->setBlock != nullptr) applyBasalBorrowing(destination);
}

// The copy is derooted without combining the two branch lengths at the root,
// with tip tipNumber as its root (the lowest-numbered tip on the tree when
// tipNumber is not one); the result is the fork record the derooting removed.
TreeNode* copyRootedTreeToUnrooted(const Tree* source, Tree* destination, int tipNumber) {
    copyTree(source, destination);
    TreeNode* tip = nullptr;
    // An out-of-range number leaves tip null, which hands the choice of the tip to derootTree.
    if (tipNumber >= 0 && uint32_t(tipNumber) < destination->nTips) {
        tip = destination->tips + tipNumber;
        // A tip that is not on the tree cannot hold it.
        if (tip != destination->root && tip->anc == nullptr) tip = nullptr;
    }
    return derootTree(destination, tip, 0);
}

Tree* shallowCopyTree(const Tree* source, Tree* destination) {
    if (destination == nullptr) {
        destination = createTreeN(source->maxTips, source->ntaxTotal, 0);
        if (destination == nullptr) return nullptr;
    }
    // The nodes are copied byte for byte, so their links still address the source's pool, and the
    // destination's pool must have room for numNodes records. makeCanonicalForm detects such a
    // snapshot by its record indices.
    std::memcpy(static_cast<void*>(destination->nodes), source->nodes, sizeof(TreeNode) * source->numNodes);
    // The struct assignment below replaces all members, so the destination's pool and capacity are
    // saved first and put back after it. The root and the set storage pointers stay the source's:
    // the source must outlive the copy, and the copy must be destroyed with freeSets 0.
    TreeNode* ownPool = destination->nodes;
    const uint32_t ownCapacity = destination->capacityNodes;
    *destination = *source;
    destination->nodes = ownPool;
    destination->capacityNodes = ownCapacity;
    return destination;
}

void setPrimaryTree(Tree* tree) {
    gPrimaryTree = tree;
}
Tree* getPrimaryTree() {
    return gPrimaryTree;
}
void markPrimaryTreeForNodeInit() {
    if (gPrimaryTree != nullptr) gPrimaryTree->flags |= TREE_NEEDS_INIT;
}

// ---------------------------------------------------------------------------
// State-set records
// ---------------------------------------------------------------------------

void initABMSetPtrs(Tree* tree, const NodeSetRows* rows) {
    pointSetRecords(tree, rows);
}

void resetABMPtrs(Tree* tree) {
    repointSetRecords(tree);
}

void repointSetRecords(Tree* tree) {
    if (tree->setBlock == nullptr) return;
    // The order matters: pointSetRecords gives the basal node its own dSets back, so the borrowing
    // has to be applied after it.
    pointSetRecords(tree, gNodeSetRows);
    applyBasalBorrowing(tree);
}

void applyBasalBorrowing(Tree* tree) {
    TreeNode* r = tree->root;
    if (tree->setBlock == nullptr || r == nullptr) return;
    TreeNode* c = r->firstChild;
    if (c != nullptr && c->nextSib == nullptr) {
        // The node's own record is saved so that moveBasalBorrowing can return it. Applying the
        // borrowing twice without undoing it would save the borrowed pointer instead, so go
        // through moveBasalBorrowing or pointSetRecords when the basal node changes.
        tree->savedBasalDSets = c->dSets;
        c->dSets = r->uSets;
    }
}

void moveBasalBorrowing(Tree* tree, TreeNode* oldBasal) {
    if (tree->setBlock == nullptr) return;
    // oldBasal must be the node that did the borrowing. It gets its own record back before
    // applyBasalBorrowing overwrites the saved pointer for the new basal node.
    if (oldBasal != nullptr && tree->savedBasalDSets != nullptr) oldBasal->dSets = tree->savedBasalDSets;
    // Cleared first because the new root may not have exactly one child; applyBasalBorrowing then
    // saves nothing, and a leftover pointer would be given to the wrong node later.
    tree->savedBasalDSets = nullptr;
    applyBasalBorrowing(tree);
}

// ---------------------------------------------------------------------------
// Derived data
// ---------------------------------------------------------------------------

TreeNode* setTraversalSeq(Tree* tree) {
    TreeNode* root = tree->root;
    if (root == nullptr) return nullptr;
    TreeNode* tail = root;
    root->next = nullptr;
    TreeNode* v = root->firstChild;
    while (v != nullptr) {
        tail->next = v;
        v->prev = tail;
        v->next = nullptr;
        tail = v;
        if (v->firstChild != nullptr) {
            v = v->firstChild;
            continue;
        }
        // From a tip the walk climbs until a node has a next sibling, and stops at the root, which
        // ends the traversal. For a root with child f = ((A,B),C) the sequence is root, f, the
        // parent of A and B, A, B, C.
        while (v != root && v->nextSib == nullptr)
            v = v->anc;
        v = v == root ? nullptr : v->nextSib;
    }
    tree->seqTail = tail;
    root->prev = nullptr;
    // Cutting prev at a single basal child makes the backward walk from seqTail end there, without
    // visiting the root. With two or more children at the root the backward walk does reach it.
    // Code that needs a single-child root must treat it separately, as makeAllLeafSets, countTips
    // and orderTree do.
    if (root->firstChild != nullptr && root->firstChild->nextSib == nullptr) root->firstChild->prev = nullptr;
    tree->flags |= TREE_SEQ_VALID;
    return root->firstChild;
}

TreeNode* checkTraversalSeq(Tree* tree) {
    // The flag alone decides whether the sequence is rebuilt, so code that changes links must
    // clear it or later walks follow the old order.
    if ((tree->flags & TREE_SEQ_VALID) == 0) return setTraversalSeq(tree);
    return tree->root != nullptr ? tree->root->firstChild : nullptr;
}

void afterTipsChanged(Tree* tree) {
    // Nothing is recomputed here; dropping the flags makes the next check rebuild what it needs.
    tree->flags &= ~(TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_TIPSET_VALID | TREE_DECOMP_VALID);
}

bool isTreeBinary(const Tree* tree) {
    return (tree->flags & TREE_BINARY) != 0;
}

int determineIfTreeIsBinary(Tree* tree) {
    checkTraversalSeq(tree);
    int binary = 1;
    // Starting at the first fork keeps a single-child root from counting as a non-binary node. A
    // node with one child or with three or more settles the answer. isTreeBinary merely reads the
    // flag stored here, so it reports the state at the last call.
    for (TreeNode* v = getFirstFork(tree); v != nullptr; v = v->next) {
        if (v->firstChild != nullptr &&
            (v->firstChild->nextSib == nullptr || v->firstChild->nextSib->nextSib != nullptr)) {
            binary = 0;
            break;
        }
    }
    if (binary)
        tree->flags |= TREE_BINARY;
    else
        tree->flags &= ~TREE_BINARY;
    return binary;
}

void makeLeafSetFromChildren(TreeNode* node, uint32_t words) {
    // The node must have a child, and the children's sets must already be right. The result is
    // their union: children {0} and {2} give bits 0 and 2.
    const TreeNode* c = node->firstChild;
    uint64_t* out = node->leafSet;
    copyBitVec(c->leafSet, out, words);
    for (c = c->nextSib; c != nullptr; c = c->nextSib)
        for (uint32_t w = 0; w < words; ++w)
            out[w] |= c->leafSet[w];
}

uint32_t makeAllLeafSets(Tree* tree) {
    checkTraversalSeq(tree);
    const uint32_t words = tree->bitVecWords;
    const bool haveSets = tree->leafSets != nullptr;
    uint32_t count = 0;
    // Walking the preorder sequence backward meets children before their parent, so each union is
    // formed from finished sets. Without leaf set storage the walk still counts the tips.
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
        if (v->firstChild == nullptr)
            ++count;
        else if (haveSets)
            makeLeafSetFromChildren(v, words);
    }
    const TreeNode* r = tree->root;
    // In an unrooted tree hung from a tip, the walk ends at the basal node and misses that tip:
    // with 5 taxa it counts 4, and this adds the fifth. The root tip is counted but does not enter
    // the basal node's leaf set.
    if ((tree->flags & TREE_ROOTED) == 0 && r != nullptr && r->anc == nullptr && r->firstChild != nullptr &&
        r->firstChild->nextSib == nullptr)
        ++count;
    tree->tipsOnTree = count;
    if (haveSets) tree->flags |= TREE_LEAFSETS_VALID;
    return count;
}

void addNewLeafToLeafsets(Tree* tree, TreeNode* leaf) {
    const uint32_t words = tree->bitVecWords;
    TreeNode* p = leaf->anc;
    TreeNode* sib = p->firstChild == leaf ? leaf->nextSib : p->firstChild;
    // The new parent p takes over its other child's set, which must be current, and then gains the
    // leaf along with its ancestors. If leaf 4 joins a sibling holding {1,2}, p becomes {1,2,4}.
    // The loop stops below the root, whose set is left alone.
    copyBitVec(sib->leafSet, p->leafSet, words);
    for (TreeNode* v = p; v->anc != nullptr; v = v->anc)
        setBit(v->leafSet, uint32_t(leaf->number));
}

uint32_t countTips(Tree* tree) {
    checkTraversalSeq(tree);
    uint32_t count = 0;
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev)
        if (v->firstChild == nullptr) ++count;
    const TreeNode* r = tree->root;
    // A root with a single child lies outside the backward walk and is added when it is a real
    // taxon; the special root, numbered -1, is not.
    if (r != nullptr && r->anc == nullptr && r->firstChild != nullptr && r->firstChild->nextSib == nullptr &&
        r->number >= 0)
        ++count;
    return count;
}

uint32_t countEdges(Tree* tree) {
    checkTraversalSeq(tree);
    uint32_t count = 0;
    // Each node after the root stands for the edge above it. A binary tree of 4 tips has 6 edges
    // when the root has two children, and 5 when the tree hangs from one of its tips.
    if (tree->root != nullptr)
        for (TreeNode* v = tree->root->next; v != nullptr; v = v->next)
            ++count;
    tree->numEdges = count;
    return count;
}

uint32_t countInternalNodes(Tree* tree) {
    checkTraversalSeq(tree);
    uint32_t count = 0;
    for (TreeNode* v = getFirstFork(tree); v != nullptr; v = v->next)
        if (v->firstChild != nullptr) ++count;
    return count;
}

uint32_t countInternalEdges(Tree* tree) {
    checkTraversalSeq(tree);
    uint32_t count = 0;
    const TreeNode* f = getFirstFork(tree);
    if (f == nullptr) return 0;
    // Starting at the fork's first child covers all nodes below the fork, so the edge above the
    // fork itself is not counted, unlike the node in countInternalNodes.
    for (TreeNode* v = f->firstChild; v != nullptr; v = v->next)
        if (v->firstChild != nullptr) ++count;
    return count;
}

uint32_t countChildren(const TreeNode* node) {
    uint32_t k = 0;
    for (const TreeNode* c = node->firstChild; c != nullptr; c = c->nextSib)
        ++k;
    return k;
}

void setIncludedTips(Tree* tree) {
    if (tree->tipSet == nullptr) return;
    checkTraversalSeq(tree);
    clearSet(tree->tipSet);
    const TreeNode* r = tree->root;
    if (r != nullptr) {
        if (r->number >= 0 && uint32_t(r->number) < tree->maxTips)
            addItemToSet(tree->tipSet, uint32_t(r->number));
        for (TreeNode* v = r->firstChild; v != nullptr; v = v->next) {
            // A node with one child is accepted like a tip, provided its number is that of a
            // taxon. The range test keeps numbers of maxTips and above out of the set.
            if ((v->firstChild == nullptr || v->firstChild->nextSib == nullptr) && v->number >= 0 &&
                uint32_t(v->number) < tree->maxTips)
                addItemToSet(tree->tipSet, uint32_t(v->number));
        }
    }
    tree->flags |= TREE_TIPSET_VALID;
}

void checkIncludedTips(Tree* tree) {
    if (tree->flags & TREE_TIPSET_VALID) return;
    if (tree->tipSet != nullptr) setSetMaxSize(tree->tipSet, tree->maxTips);
    setIncludedTips(tree);
}

bool didTipSetChange(Tree* tree, const RBSet* set) {
    checkIncludedTips(tree);
    // A tree without tip set storage is reported as changed, since there is nothing to compare.
    return tree->tipSet == nullptr || !areSetsEqual(tree->tipSet, set);
}

bool isTaxInTipSet(int taxon, bool byDefault, const RBSet* set) {
    // A negative number is no taxon, so the caller's default answers for it; a null set stands for
    // no restriction and accepts each taxon.
    if (taxon < 0) return byDefault;
    return set == nullptr || isItemInSet(set, uint32_t(taxon));
}

int verifyTreeContainsAllTaxa(Tree* tree, int treeNumber, const char* suffix) {
    bool complete;
    if (tree->tipSet != nullptr) {
        checkIncludedTips(tree);
        // The size test rejects an incomplete set cheaply before each taxon is looked up. Without
        // a tip set the verdict rests on the number of tips alone.
        complete = getSetSize(tree->tipSet) >= tree->maxTips;
        for (uint32_t k = 0; complete && k < tree->maxTips; ++k)
            complete = isItemInSet(tree->tipSet, k);
    } else {
        complete = countTips(tree) == tree->maxTips;
    }
    if (complete) return 0;
    errorMsg(0, "One or more taxa missing from tree %d%s.", treeNumber, suffix != nullptr ? suffix : "");
    return 1;
}

// ---------------------------------------------------------------------------
// Order and numbering
// ---------------------------------------------------------------------------

int32_t recOrderTree(TreeNode* node, int mode, const DataInfo* data) {
    // A tip returns the key it already holds; it is given a proper key when its parent is ordered.
    if (node->firstChild == nullptr) return node->key;
    // Postorder without recursion: leftmost descent, then siblings, then up.
    TreeNode* v = node;
    while (v->firstChild != nullptr)
        v = v->firstChild;
    for (;;) {
        // Ordering v relinks its children, whose subtrees are finished. The nextSib of v, followed
        // below, changes only when the parent is ordered, so the walk does not lose its place.
        if (v->firstChild != nullptr) orderOneNode(v, mode, data);
        if (v == node) break;
        if (v->nextSib != nullptr) {
            v = v->nextSib;
            while (v->firstChild != nullptr)
                v = v->firstChild;
        } else {
            v = v->anc;
        }
    }
    return node->key;
}

void orderTree(Tree* tree, int mode, const DataInfo* data) {
    TreeNode* r = tree->root;
    if (r == nullptr) return;
    if ((tree->flags & TREE_SEQ_VALID) == 0) setTraversalSeq(tree);
    // Children before parents along the backward walk of the sequence; the
    // sequence itself is not changed by reordering child lists.
    TreeNode* last = nullptr;
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
        if (v->firstChild != nullptr) orderOneNode(v, mode, data);
        last = v;
    }
    // A root with a single child is not reached by the backward walk, so it gets its key here.
    // When the walk did reach it, last equals r and it is not ordered twice.
    if (last != r && r->firstChild != nullptr) orderOneNode(r, mode, data);
    // The next and prev links still describe the order before sorting, so the sequence has to be
    // rebuilt before its next use.
    tree->flags &= ~TREE_SEQ_VALID;
}

void relabelInternalNodes(Tree* tree) {
    relabelInternalNodesFrom(tree, int32_t(tree->maxTips));
}

void relabelInternalNodesFrom(Tree* tree, int32_t counter) {
    // Numbers the internal nodes below the root's first child in postorder, with that child last.
    // From counter 5, two internal nodes below f get 5 and 6, and f gets 7. Siblings of f keep
    // their numbers, and nothing is numbered when f is a tip.
    TreeNode* f = tree->root != nullptr ? tree->root->firstChild : nullptr;
    if (f == nullptr || f->firstChild == nullptr) return;
    for (TreeNode* c = f->firstChild; c != nullptr; c = c->nextSib) {
        if (c->firstChild == nullptr) continue;
        TreeNode* v = c;
        while (v->firstChild != nullptr)
            v = v->firstChild;
        for (;;) {
            if (v->firstChild != nullptr) v->number = counter++;
            if (v == c) break;
            if (v->nextSib != nullptr) {
                v = v->nextSib;
                while (v->firstChild != nullptr)
                    v = v->firstChild;
            } else {
                v = v->anc;
            }
        }
    }
    f->number = counter;
}

uint32_t makeCanonicalForm(Tree* tree, int32_t start, TreeNode** preorder) {
    TreeNode* r = tree->root;
    if (r == nullptr) return 0;
    // Internal nodes per subtree, by record: what the numbering below needs
    // to give a node its postorder number when the preorder walk reaches it.
    thread_local std::vector<uint32_t> inner;
    // The buffer is kept between calls and only grows, so it may hold old counts; the postorder
    // pass writes each node's entry before a parent or the preorder pass reads it.
    const uint32_t records = tree->capacityNodes;
    if (inner.size() < records) inner.resize(records);
    // The index is computed on integers because x may lie in another pool. An address below base
    // wraps round to a huge value, so the single >= test catches strays on either side.
    const uintptr_t base = reinterpret_cast<uintptr_t>(tree->nodes);
    auto record = [base](const TreeNode* x) {
        return (reinterpret_cast<uintptr_t>(x) - base) / sizeof(TreeNode);
    };
    // Postorder: each node's children ordered once theirs are.
    TreeNode* v = r;
    while (v->firstChild != nullptr)
        v = v->firstChild;
    for (;;) {
        if (record(v) >= records) {
            // A byte snapshot whose links still address its source's records.
            orderTree(tree, 0, nullptr);
            relabelInternalNodesFrom(tree, start);
            setTraversalSeq(tree);
            uint32_t n = 0;
            for (TreeNode* x = r; x != nullptr; x = x->next, ++n)
                if (preorder != nullptr) preorder[n] = x;
            return n;
        }
        if (v->firstChild != nullptr) {
            orderOneNode(v, 0, nullptr);
            // The node itself plus the counts of its children, which the postorder has already
            // filled in.
            uint32_t count = 1;
            for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
                count += inner[record(c)];
            inner[record(v)] = count;
        } else {
            inner[record(v)] = 0;
        }
        if (v == r) break;
        if (v->nextSib != nullptr) {
            v = v->nextSib;
            while (v->firstChild != nullptr)
                v = v->firstChild;
        } else {
            v = v->anc;
        }
    }
    // Preorder: the sequence, and the numbers of the internal nodes below
    // the root's first child f.  A node's postorder number is the count of
    // internal nodes finished before its subtree starts (those met before
    // it less its internal ancestors below the root, `depth`) plus the
    // internal nodes of its subtree, less one.
    TreeNode* const f = r->firstChild;
    int32_t seen = 0;  // internal nodes of f's subtree met so far
    int32_t depth = 0; // depth below f
    bool inF = f != nullptr && f->firstChild != nullptr;
    TreeNode* tail = r;
    r->next = nullptr;
    uint32_t n = 0;
    if (preorder != nullptr) preorder[n] = r;
    ++n;
    v = f;
    while (v != nullptr) {
        tail->next = v;
        v->prev = tail;
        v->next = nullptr;
        tail = v;
        if (preorder != nullptr) preorder[n] = v;
        ++n;
        if (v->firstChild != nullptr) {
            // Take start 5 and f with two internal children x and y that hold only tips. f gets 5
            // + 0 - 0 + 3 - 1 = 7, x gets 5 + 1 - 1 + 1 - 1 = 5 and y gets 5 + 2 - 1 + 1 - 1 = 6,
            // the same numbers relabelInternalNodesFrom would give.
            if (inF) v->number = start + seen++ - depth + int32_t(inner[record(v)]) - 1;
            v = v->firstChild;
            ++depth;
            continue;
        }
        while (v != r && v->nextSib == nullptr) {
            v = v->anc;
            --depth;
        }
        if (v == r) break;
        if (v == f) inF = false; // f's siblings lie outside
        v = v->nextSib;
    }
    // The ends of the sequence are closed exactly as in setTraversalSeq, including the cut before
    // a single basal child, so the flag can be set.
    tree->seqTail = tail;
    r->prev = nullptr;
    if (f != nullptr && f->nextSib == nullptr) f->prev = nullptr;
    tree->flags |= TREE_SEQ_VALID;
    return n;
}

TreeNode* findFreeNode(Tree* tree) {
    // Searches the internal records alone, numbers n to 2n-1. A record counts as free when it has
    // no parent and is not the root, so code that detaches a node must clear its anc before the
    // node can be reused. Null means that none is left.
    for (uint32_t k = tree->nTips; k < 2 * tree->nTips; ++k) {
        TreeNode* v = tree->tips + k;
        if (v->anc == nullptr && v != tree->root) return v;
    }
    return nullptr;
}

TreeNode* getFirstFork(const Tree* tree) {
    TreeNode* r = tree->root;
    if (r == nullptr) return nullptr;
    // A root with one child is passed over in favour of that child; a root with several children,
    // or with none, is returned itself.
    if (r->firstChild != nullptr && r->firstChild->nextSib == nullptr) return r->firstChild;
    return r;
}

TreeNode* findLeftSib(const TreeNode* node) {
    if (node->anc == nullptr) return nullptr;
    TreeNode* c = node->anc->firstChild;
    // The first child has no left sibling; for the others the list is scanned, since siblings are
    // linked in one direction.
    if (c == node) return nullptr;
    while (c != nullptr && c->nextSib != node)
        c = c->nextSib;
    return c;
}

TreeNode* findUnrootedParent(const Tree* tree, const TreeNode* node, bool* out) {
    if (out != nullptr) *out = false;
    if (tree->flags & TREE_ROOTED) return node->anc;
    // In an unrooted tree the two ends of the root edge are joined directly: the parent of
    // rootEdgeChild is rootEdgeParent, which has no parent itself. out becomes true when this
    // steps across a root that has exactly two children.
    if (node == tree->rootEdgeChild) {
        if (out != nullptr) {
            const TreeNode* a = node->anc;
            *out = a != nullptr && a == tree->root && countChildren(a) == 2;
        }
        return tree->rootEdgeParent;
    }
    if (node == tree->rootEdgeParent) return nullptr;
    return node->anc;
}

// ---------------------------------------------------------------------------
// Display numbers and labels
// ---------------------------------------------------------------------------

int32_t nodeNum(const Tree* tree, const TreeNode* node) {
    if (node->number < 0) return 0;
    if (uint32_t(node->number) < tree->nTips) return node->number + 1;
    // Internal nodes are numbered after the full taxon count, not after the tips in use. With
    // nTips 4 and ntaxTotal 6, node 3 shows as 4 and node 4 shows as 4 - 4 + 6 + 1 = 7.
    return node->number - int32_t(tree->nTips) + int32_t(tree->ntaxTotal) + 1;
}

int32_t origNodeNum(const Tree* tree, const TreeNode* node, const DataInfo* data) {
    // Tips are shown with their number in the data rather than their position among the tree's
    // tips; other nodes follow nodeNum.
    if (node->number >= 0 && uint32_t(node->number) < tree->nTips) return getTaxNum(data, node->number);
    return nodeNum(tree, node);
}

char* makeNodeLabel(const TreeNode* node, const Tree* tree, const DataInfo* data, char* buffer,
                    uint32_t size) {
    if (size == 0) return buffer;
    if (node->number < 0)
        std::snprintf(buffer, size, "root");
    else if (uint32_t(node->number) < tree->nTips)
        std::snprintf(buffer, size, "%s", getTaxLabel(data, node->number));
    else
        std::snprintf(buffer, size, "node_%u", unsigned(nodeNum(tree, node)));
    return buffer;
}

int32_t nodeDex(const TreeNode* node) {
    // Null maps to -9, which stays distinct from the -1 of the special root.
    return node == nullptr ? -9 : node->number;
}

const char* taxLabelForTip(const DataInfo* data, const TreeNode* tip) {
    if (TaxLabelFxn fn = getTaxLabelFxn(); fn != nullptr) return fn(data, tip->number);
    // Without a label function the result lives in one static buffer, so the next such call
    // overwrites it; use or copy the text first.
    static char number[16];
    std::snprintf(number, sizeof number, "%d", tip->number);
    return number;
}

uint32_t longestLabelOnTree(Tree* tree, const DataInfo* data, uint32_t cap) {
    checkTraversalSeq(tree);
    uint32_t longest = 0;
    for (TreeNode* v = getFirstFork(tree); v != nullptr; v = v->next) {
        if (v->firstChild != nullptr) continue;
        const uint32_t len = uint32_t(std::strlen(taxLabelForTip(data, v)));
        longest = std::max(longest, len);
    }
    // A tree hung from a tip has that tip as its root (an internal root's
    // number is no taxon).
    if (tree->root != nullptr && tree->root->number >= 0 && tree->root->number < int32_t(tree->nTips) &&
        tree->root->anc == nullptr)
        longest = std::max(longest, uint32_t(std::strlen(taxLabelForTip(data, tree->root))));
    // A cap of 0 means no limit; with cap 10 a longest label of 14 is reported as 10.
    return cap != 0 && longest > cap ? cap : longest;
}

// ---------------------------------------------------------------------------
// Logical children with a subtree virtually removed
// ---------------------------------------------------------------------------

namespace {
// y: the child of x's parent p other than x (p is bypassed once x is pruned).
TreeNode* bypassChild(const TreeNode* p, const TreeNode* x) {
    return p->firstChild == x ? p->firstChild->nextSib : p->firstChild;
}
} // namespace

NodePair getLogicalChildren(const TreeNode* v, const TreeNode* x) {
    // Reads at most the first two children, so the answer is complete for binary nodes.
    NodePair pair{v->firstChild, v->firstChild != nullptr ? v->firstChild->nextSib : nullptr};
    if (x != nullptr && x->anc != nullptr) {
        const TreeNode* p = x->anc;
        // If v has children p and c, and p has children x and y, removing x makes p a mere point
        // on an edge, and v's logical children become y and c. The tree itself is not altered.
        TreeNode* y = bypassChild(p, x);
        if (pair.first == p)
            pair.first = y;
        else if (pair.second == p)
            pair.second = y;
    }
    return pair;
}

void getQRPtrsForUSet(const TreeNode* v, const TreeNode* x, NodeSetRefs** q, NodeSetRefs** r) {
    const NodePair pair = getLogicalChildren(v, x);
    *q = pair.first != nullptr ? pair.first->uSets : nullptr;
    *r = pair.second != nullptr ? pair.second->uSets : nullptr;
}

void getQRPtrsForDSet(const TreeNode* v, const TreeNode* x, NodeSetRefs** below, NodeSetRefs** above) {
    // v must have a parent, and that parent is taken as binary. Before adjustment, below comes
    // from v's sibling and above from the parent's dSets.
    const TreeNode* a = v->anc;
    const TreeNode* s = a->firstChild == v ? v->nextSib : a->firstChild;
    *below = s != nullptr ? s->uSets : nullptr;
    *above = a->dSets;
    // Without this return a null x would match the null anc of a parent that is the root and
    // wrongly enter the first case below.
    if (x == nullptr) return;
    // p may be null when x has no parent; the first case still applies then, and the other two
    // test p before using it.
    const TreeNode* p = x->anc;
    if (a->anc == x) {
        // v lies in the pruned subtree; x is then an edge point.
        const TreeNode* other = x->firstChild == a ? x->firstChild->nextSib : x->firstChild;
        *above = other != nullptr ? other->uSets : nullptr;
    } else if (s == p && p != nullptr) {
        *below = bypassChild(p, x)->uSets;
    } else if (p != nullptr && a->anc == p) {
        *above = p->dSets;
    }
}
