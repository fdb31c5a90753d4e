/*
 * Keeps records in sorted order in a red-black tree, a plain binary tree or a linked list, with
 * one node type for all three. Insertion doubles as lookup: it walks by the caller's compare
 * function, returns the node of an equal record if it meets one, and otherwise has the store
 * function make a record for a new node. A node's colour lives in the lowest bit of its record
 * pointer, so records are read through recordOf. Nodes come from the tree's object pool when it
 * has one, otherwise from the block allocator, and go back the same way.
 */
#include "zek/base/search_tree.h"

#include "zek/base/memory.h"
#include "zek/base/object_pool.h"

namespace {

// Records must sit at even addresses, because this bit of the stored pointer holds the colour.
constexpr uintptr_t kRedBit = 1;

inline void* recordOf(const SearchTreeNode* n) {
    return reinterpret_cast<void*>(n->record & ~kRedBit);
}
inline bool isRed(const SearchTreeNode* n) {
    return n != nullptr && (n->record & kRedBit) != 0;
}
inline void setRed(SearchTreeNode* n, bool red) {
    n->record = red ? (n->record | kRedBit) : (n->record & ~kRedBit);
}
inline SearchTreeNode*& link(SearchTreeNode* n, int dir) {
    return dir ? n->right : n->left;
}

// Resets the fields so that nothing depends on what the pool or allocator left in the node.
SearchTreeNode* newNode(SearchTree* t) {
    void* p = t->pool != nullptr ? getObjectFromPool(t->pool) : allocBlock(sizeof(SearchTreeNode));
    auto* n = static_cast<SearchTreeNode*>(p);
    if (n != nullptr) {
        n->left = n->right = nullptr;
        n->record = 0;
    }
    return n;
}

void freeNode(SearchTree* t, SearchTreeNode* n) {
    if (t->pool != nullptr)
        returnObjectToPool(t->pool, n);
    else
        deallocBlock(n);
}

// Fills a new node with the stored record of the key.
SearchTreeNode* attach(SearchTree* t, SearchTreeNode* n, const void* key, void* context) {
    // Overwrites the whole word, colour bit included, so a new node can be made red only after
    // this call.
    n->record = reinterpret_cast<uintptr_t>(t->store(key, context));
    t->numNodes++;
    return n;
}

// Lifts root's child on the side opposite dir into root's place and moves root down to side dir.
// The caller must link the returned node where root hung.
SearchTreeNode* rotate1(SearchTreeNode* root, int dir) {
    SearchTreeNode* save = link(root, !dir);
    link(root, !dir) = link(save, dir);
    link(save, dir) = root;
    setRed(root, true);
    setRed(save, false);
    return save;
}

// Straightens a bent pair first: with dir = 0, the left child of root's right child rises above
// its parent, then above root.
SearchTreeNode* rotate2(SearchTreeNode* root, int dir) {
    link(root, !dir) = rotate1(link(root, !dir), !dir);
    return rotate1(root, dir);
}

// Top-down red-black insertion: colour flips and rotations on the way down
// keep the tree valid at every step, so stopping at an equal record (or at
// a failed allocation) leaves a sound tree.
SearchTreeNode* insertRedBlack(SearchTree* t, const void* key, void* context) {
    if (t->root == nullptr) {
        SearchTreeNode* n = newNode(t);
        if (n == nullptr) return nullptr;
        t->root = attach(t, n, key, context);
        return n; // a lone root is black
    }
    // head stands in as a parent of the root, so a rotation at the top needs no special case.
    // Going up from the current node q come p, g and tt.
    SearchTreeNode head{};
    SearchTreeNode *g = nullptr, *tt = &head, *p = nullptr, *q = t->root;
    head.right = t->root;
    SearchTreeNode* result = nullptr;
    int dir = 0, last = 0;
    for (;;) {
        if (q == nullptr) {
            q = newNode(t);
            if (q == nullptr) break;
            attach(t, q, key, context);
            setRed(q, true);
            link(p, dir) = q;
            result = q;
        } else if (isRed(q->left) && isRed(q->right)) {
            // Splitting such nodes on the way down ensures that when two reds meet, the sibling of
            // p is black, so rotating at g is enough to repair them.
            setRed(q, true);
            setRed(q->left, false);
            setRed(q->right, false);
        }
        if (isRed(q) && isRed(p)) {
            int dir2 = tt->right == g;
            // last is the side on which p hangs from g. If q hangs on the same side of p, one
            // rotation is enough; otherwise it takes two.
            link(tt, dir2) = q == link(p, last) ? rotate1(g, !last) : rotate2(g, !last);
        }
        if (result != nullptr) break;
        int cmp = t->compare(recordOf(q), key, context);
        if (cmp == 0) {
            result = q;
            break;
        }
        last = dir;
        // compare places the record against the key, so a negative result means the key belongs to
        // the right.
        dir = cmp < 0;
        if (g != nullptr) tt = g;
        g = p;
        p = q;
        q = link(q, dir);
    }
    // A rotation may have put another node at the top, so this must run even after an equal record
    // or a failed allocation.
    t->root = head.right;
    setRed(t->root, false);
    return result;
}

SearchTreeNode* insertUnbalanced(SearchTree* t, const void* key, void* context) {
    SearchTreeNode** where = &t->root;
    while (*where != nullptr) {
        int cmp = t->compare(recordOf(*where), key, context);
        if (cmp == 0) return *where;
        where = cmp < 0 ? &(*where)->right : &(*where)->left;
    }
    SearchTreeNode* n = newNode(t);
    if (n == nullptr) return nullptr;
    *where = attach(t, n, key, context);
    return n;
}

// The list kind: insert before the first record that does not sort before
// the key.
SearchTreeNode* insertList(SearchTree* t, const void* key, void* context) {
    SearchTreeNode *prev = nullptr, *q = t->root;
    for (; q != nullptr; prev = q, q = q->right) {
        int cmp = t->compare(recordOf(q), key, context);
        if (cmp == 0) return q;
        if (cmp > 0) break;
    }
    SearchTreeNode* n = newNode(t);
    if (n == nullptr) return nullptr;
    attach(t, n, key, context);
    n->left = prev;
    n->right = q;
    if (prev != nullptr)
        prev->right = n;
    else
        t->root = n;
    if (q != nullptr) q->left = n;
    return n;
}

// The depth follows the left links: an unbalanced tree given n keys in falling order recurses
// about n levels deep.
int visitRecursive(SearchTreeNode* n, STVisitFxn visit, void* context) {
    // Recursion on the left subtrees, iteration down the right spine.
    for (; n != nullptr; n = n->right) {
        int r = visitRecursive(n->left, visit, context);
        if (r != 0) return r;
        r = visit(recordOf(n), context);
        if (r != 0) return r;
    }
    return 0;
}

// In-order walk without a stack: each node's in-order predecessor is
// threaded to it through its empty right link on the way down, and the
// thread removed on the way back.  After a visit stops the walk, it runs on
// to its end, without visits, so that every thread is removed.
int visitThreaded(SearchTreeNode* root, STVisitFxn visit, void* context) {
    // Right links change while the walk runs, so visit must not walk or alter the tree. For B with
    // left child A, A's right link points to B until the second arrival at B removes it and visits
    // B.
    int result = 0;
    SearchTreeNode* cur = root;
    while (cur != nullptr) {
        if (cur->left == nullptr) {
            if (result == 0) result = visit(recordOf(cur), context);
            cur = cur->right;
            continue;
        }
        SearchTreeNode* pred = cur->left;
        while (pred->right != nullptr && pred->right != cur)
            pred = pred->right;
        if (pred->right == nullptr) {
            pred->right = cur;
            cur = cur->left;
        } else {
            pred->right = nullptr;
            if (result == 0) result = visit(recordOf(cur), context);
            cur = cur->right;
        }
    }
    return result;
}

} // namespace

SearchTree* createSearchTree(int kind, STCompareFxn compare, STStoreFxn store, STReleaseFxn release,
                             uint32_t objectsPerBlock, uint32_t blockKB, uint32_t maxObjects, int growth,
                             int clear) {
    // root and numNodes are not set here, nor is pool when both block sizes are 0, so this depends
    // on allocBlock returning zeroed memory.
    auto* t = static_cast<SearchTree*>(allocBlock(sizeof(SearchTree)));
    if (t == nullptr) return nullptr;
    t->compare = compare;
    t->store = store;
    t->release = release;
    t->redBlack = kind == kSearchTreeRedBlack;
    t->isList = kind == kSearchTreeList;
    if (objectsPerBlock != 0 || blockKB != 0) {
        t->pool =
            createObjectPool(sizeof(SearchTreeNode), objectsPerBlock, blockKB, maxObjects, clear, growth);
        if (t->pool == nullptr) return destroySearchTree(t, nullptr);
    }
    return t;
}

// Null means that no node could be allocated. An equal record gives its existing node without a
// call to store; only a new node raises getSearchTreeSize, which tells the two apart.
SearchTreeNode* insertNodeIntoSearchTree(SearchTree* tree, const void* key, void* context) {
    if (tree->isList) return insertList(tree, key, context);
    if (tree->redBlack) return insertRedBlack(tree, key, context);
    return insertUnbalanced(tree, key, context);
}

void* getBSTNodeData(const SearchTree*, const SearchTreeNode* node) {
    return node == nullptr ? nullptr : recordOf(node);
}

SearchTreeNode* getSearchTreeRoot(const SearchTree* tree) {
    return tree->root;
}

uint32_t getSearchTreeSize(const SearchTree* tree) {
    return tree->numNodes;
}

int traverseSearchTree(SearchTree* tree, STVisitFxn visit, int recursive, void* context) {
    if (tree->isList) {
        for (SearchTreeNode* n = tree->root; n != nullptr; n = n->right) {
            int r = visit(recordOf(n), context);
            if (r != 0) return r;
        }
        return 0;
    }
    return recursive ? visitRecursive(tree->root, visit, context) : visitThreaded(tree->root, visit, context);
}

SearchTree* clearSearchTree(SearchTree* tree, void* context) {
    SearchTreeNode* q = tree->root;
    while (q != nullptr) {
        SearchTreeNode* save;
        // In a list, left points back to the previous node, so rotating on it would loop over the
        // same nodes.
        if (!tree->isList && q->left != nullptr) {
            // Rotate the left child up; the walk stays on the right spine.
            save = q->left;
            q->left = save->right;
            save->right = q;
        } else {
            // The next node must be read before freeNode gives this one away. Records are released
            // in sorted order.
            save = q->right;
            void* record = recordOf(q);
            if (tree->release != nullptr && record != nullptr) tree->release(record, context);
            freeNode(tree, q);
        }
        q = save;
    }
    tree->root = nullptr;
    tree->numNodes = 0;
    return tree;
}

SearchTree* destroySearchTree(SearchTree* tree, void* context) {
    // Without a pool the walk is needed even when there is no release function, to free the nodes
    // one by one.
    if (tree == nullptr) return nullptr;
    // With a pool and nothing to release, the nodes go with the pool.
    if (tree->release != nullptr || tree->pool == nullptr) clearSearchTree(tree, context);
    destroyObjectPool(tree->pool);
    deallocBlock(tree);
    return nullptr;
}
