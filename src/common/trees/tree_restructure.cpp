/*
 * Reshapes trees held as nodes linked by `anc`, `firstChild` and `nextSib`: rerooting, derooting,
 * grafting, pruning and building small starting trees. An edge's data sits on its lower node, so
 * turning an edge round means moving that data to its other end. Small helpers do the link surgery
 * and the public functions combine them. The `next`/`prev` sequence is either patched in place, as
 * when one leaf is connected or pruned, or marked stale by clearing flags. A non-root node with a
 * null `anc` counts as off the tree, so splicing and tip removal clear that link.
 */
#include "src/common/trees/tree_restructure.h"

#include <cstring>

#include "src/common/trees/tree.h"
#include "src/common/data/data_utils.h"
#include "src/common/trees/tree_buffer.h"
#include "src/common/trees/tree_status.h"
#include "zek/base/int_set.h"
#include "zek/base/random.h"

namespace {

// Flags for results that depend on the tree's shape. Functions that change links without patching
// those results clear all three together.
constexpr uint32_t kStaleTopology = TREE_SEQ_VALID | TREE_LEAFSETS_VALID | TREE_DECOMP_VALID;

// Raw copy of the block of edge fields in a node. A field inside that block travels with the edge
// when a path is reversed; one outside it stays with the node.
struct EdgeBytes {
    unsigned char b[kEdgeRecordSize];
};

EdgeBytes takeEdge(const TreeNode* v) {
    EdgeBytes e;
    std::memcpy(e.b, reinterpret_cast<const char*>(v) + kEdgeRecordOffset, kEdgeRecordSize);
    return e;
}

void putEdge(TreeNode* v, const EdgeBytes& e) {
    std::memcpy(reinterpret_cast<char*>(v) + kEdgeRecordOffset, e.b, kEdgeRecordSize);
}

// Takes child out of parent's child list (child keeps its ancestor link).
void unlinkChild(TreeNode* parent, TreeNode* child) {
    if (parent->firstChild == child) {
        parent->firstChild = child->nextSib;
    } else {
        TreeNode* c = parent->firstChild;
        while (c != nullptr && c->nextSib != child)
            c = c->nextSib;
        if (c != nullptr) c->nextSib = child->nextSib;
    }
    child->nextSib = nullptr;
}

// Puts repl in old's place in old's parent's child list (same position).
void replaceChild(TreeNode* old, TreeNode* repl) {
    // old's own links are left as they were, so the caller must reset them. old must really be in
    // its parent's list, because the search below has no end test.
    TreeNode* parent = old->anc;
    repl->nextSib = old->nextSib;
    repl->anc = parent;
    if (parent == nullptr) return;
    if (parent->firstChild == old) {
        parent->firstChild = repl;
    } else {
        TreeNode* c = parent->firstChild;
        while (c->nextSib != old)
            c = c->nextSib;
        c->nextSib = repl;
    }
}

bool hasOneChild(const TreeNode* v) {
    return v->firstChild != nullptr && v->firstChild->nextSib == nullptr;
}

// The path reversal shared by rerootTree and derootTree.
void reversePathTo(Tree* tree, TreeNode* v, bool move) {
    // Walks from v up to the root, making each ancestor the first child of the node below it. For
    // a path v, p, g with g the root, v ends up above p and p above g; with move, p receives v's
    // old edge record and g receives p's.
    TreeNode* p = v->anc;
    if (p != nullptr) {
        EdgeBytes carry = takeEdge(v);
        unlinkChild(p, v);
        TreeNode* below = v;
        for (TreeNode* u = p; u != nullptr;) {
            TreeNode* g = u->anc;
            // Saved before putEdge overwrites it, because the next node up needs this record.
            const EdgeBytes mine = takeEdge(u);
            if (g != nullptr) unlinkChild(g, u);
            u->nextSib = below->firstChild;
            below->firstChild = u;
            u->anc = below;
            if (move) putEdge(u, carry);
            carry = mine;
            below = u;
            u = g;
        }
    }
    v->anc = nullptr;
    v->nextSib = nullptr;
    tree->root = v;
    if (move) {
        // The new root has no edge above it, and its old values now sit on its former parent.
        v->brlen = 0;
        v->support = 0;
    }
}

// Splices out q (an internal node with an ancestor and exactly one child);
// with addLen the child's branch length gains q's.
void spliceOut(TreeNode* q, bool addLen) {
    TreeNode* c = q->firstChild;
    // c takes over q's place and sibling link, so the order of the other children is unchanged.
    replaceChild(q, c);
    if (addLen) c->brlen += q->brlen;
    q->anc = nullptr;
    q->nextSib = nullptr;
    q->firstChild = nullptr;
}

// Exchange of from-above records when the basal node changes from target to
// w (w newly above target under the root).
void shiftBasalBorrowing(TreeNode* target, TreeNode* w, const TreeNode* root) {
    // Afterwards the basal node w shares the root's uSets record, and target, no longer basal, has
    // the record that was w's. binPruneLeaf undoes this with a swap.
    NodeSetRefs* own = w->dSets;
    target->dSets = own;
    w->dSets = root->uSets;
}

// Walking forward from the root's first child, unlinks every tip selected by
// drop and splices out parents left with one child.  Returns whether
// anything was removed.
template <typename Drop> bool removeTips(Tree* tree, Drop drop, bool addLen) {
    checkTraversalSeq(tree);
    bool removed = false;
    TreeNode* r = tree->root;
    const bool rooted = (tree->flags & TREE_ROOTED) != 0;
    // Splicing out the basal node can give its successor a length. If a basal node of length 0
    // loses one of two children and the other has length 0.3, that child becomes basal with 0.3 +
    // 0, and is set back to 0 after the walk.
    const bool firstEdgeZero = rooted && r->firstChild != nullptr && r->firstChild->brlen == 0;
    for (TreeNode* v = r->firstChild; v != nullptr; v = v->next) {
        // Only tips still attached are tested. The root itself is not visited, so a tip serving as
        // root survives whatever drop says.
        if (v->firstChild != nullptr || v->anc == nullptr || !drop(v)) continue;
        TreeNode* q = v->anc;
        unlinkChild(q, v);
        v->anc = nullptr;
        removed = true;
        // The walk goes on through v->next, which neither unlinking nor splicing alters. If both
        // tips of a pair go, the first removal splices out their parent and the second tip is then
        // unlinked from the grandparent. The root may keep a single child.
        if (q->anc != nullptr && hasOneChild(q)) spliceOut(q, addLen);
    }
    if (firstEdgeZero && r->firstChild != nullptr) r->firstChild->brlen = 0;
    if (removed) tree->flags &= ~(kStaleTopology | TREE_TIPSET_VALID);
    return removed;
}

} // namespace

// Makes v the root by reversing the path above it. With a nonzero move the edge records shift
// along the path, so lengths and supports stay with their edges; otherwise they stay with their
// nodes. Set records are repointed after the links have settled.
Tree* rerootTree(Tree* tree, TreeNode* v, int move) {
    reversePathTo(tree, v, move != 0);
    repointSetRecords(tree);
    tree->flags &= ~kStaleTopology;
    return tree;
}

// Turns a tree hanging from a root tip into one rooted at the fork below it. The root must have
// exactly one child b; the old root becomes b's first child and a leaf. The edge between them was
// stored on b, so its fields are copied to t.
void rerootAtFirstFork(Tree* tree) {
    TreeNode* t = tree->root;
    TreeNode* b = t->firstChild;
    t->firstChild = nullptr;
    b->anc = nullptr;
    t->brlen = b->brlen;
    t->minBrlen = b->minBrlen;
    t->maxBrlen = b->maxBrlen;
    std::memcpy(t->edgeData, b->edgeData, sizeof b->edgeData);
    t->savedBrlen = b->savedBrlen;
    t->edgeValue = b->edgeValue;
    t->support = b->support;
    t->nextSib = b->firstChild;
    b->firstChild = t;
    t->anc = b;
    tree->root = b;
    tree->flags &= ~kStaleTopology;
}

// Inserts r as root between v and its parent p. p must be the present root, since nothing above it
// is reversed. v keeps its whole length and p's own brlen is left as it was.
void rerootAlongEdge(Tree* tree, TreeNode* v, TreeNode* r) {
    TreeNode* p = v->anc;
    unlinkChild(p, v);
    r->firstChild = v;
    v->nextSib = p;
    p->nextSib = nullptr;
    v->anc = r;
    p->anc = r;
    r->anc = nullptr;
    r->nextSib = nullptr;
    r->brlen = 0;
    r->support = 0;
    tree->root = r;
    tree->flags &= ~kStaleTopology;
}

// Dissolves one internal child of a root with two children, so that its children hang from the
// root directly. The first child is preferred; if both are tips nothing changes and null is
// returned. The dissolved node is returned unlinked, for reuse by the caller.
TreeNode* rerootAtInternalNode(Tree* tree) {
    TreeNode* root = tree->root;
    TreeNode* x = root->firstChild;
    TreeNode* y = x->nextSib;
    TreeNode* merged;
    TreeNode* other;
    if (x->firstChild != nullptr) {
        merged = x;
        other = y;
    } else if (y->firstChild != nullptr) {
        merged = y;
        other = x;
    } else {
        return nullptr;
    }
    // The two edges at the root become one: lengths 0.1 and 0.2 give the remaining child 0.3.
    other->brlen += merged->brlen;
    other->support += merged->support;
    merged->brlen = 0;
    TreeNode* last = nullptr;
    for (TreeNode* c = merged->firstChild; c != nullptr; c = c->nextSib) {
        c->anc = root;
        last = c;
    }
    if (merged == x) {
        root->firstChild = x->firstChild;
        // Child order is kept: x(c,d), y becomes c, d, y, while the other branch turns x, y(c,d)
        // into x, c, d.
        last->nextSib = y;
    } else {
        root->firstChild = x;
        x->nextSib = y->firstChild;
        last->nextSib = nullptr;
    }
    merged->anc = nullptr;
    merged->nextSib = nullptr;
    merged->firstChild = nullptr;
    return merged;
}

// Turns the binary nodes above v so that q, v's parent, holds what lay above it together with v's
// sibling. v must be at least two edges below the root. If root t has children q and z, and q has
// v and r, then q ends with z and r. t is returned; its child list and v's links are left for the
// caller to set.
TreeNode* recRerootBinarySubtree(TreeNode* v, int moveLen, int moveFlags) {
    TreeNode* q = v->anc;
    TreeNode* r = q->firstChild == v ? v->nextSib : q->firstChild;
    TreeNode* s = q->anc;
    TreeNode* t;
    if (s->anc != nullptr) {
        const double len = v->brlen;
        const uint32_t flags = v->flags;
        // q's parent is turned first. That call reads q's length and flags to hand them upward, so
        // q may take over v's values only afterwards.
        t = recRerootBinarySubtree(q, moveLen, moveFlags);
        if (moveLen) q->brlen = len;
        if (moveFlags) q->flags = flags;
    } else {
        t = s;
        s = t->firstChild == q ? q->nextSib : t->firstChild;
    }
    q->firstChild = s;
    s->nextSib = r;
    r->nextSib = nullptr;
    s->anc = q;
    r->anc = q;
    return t;
}

// Removes the rooting and makes t the root. Given a null t, it takes the lowest-indexed tip on the
// tree, or returns null if there is none. The return value is otherwise the fork that was
// dissolved, or null when the fork under the root did not have exactly two children.
TreeNode* derootTree(Tree* tree, TreeNode* t, int combine) {
    if (t == nullptr) {
        for (uint32_t k = 0; k < tree->nTips && t == nullptr; ++k) {
            TreeNode* tip = tree->tips + k;
            if (tip == tree->root || tip->anc != nullptr) t = tip;
        }
        if (t == nullptr) return nullptr;
    }
    TreeNode* special = tree->root;
    TreeNode* b = hasOneChild(special) ? special->firstChild : special;
    TreeNode* removed = nullptr;
    TreeNode* x = b->firstChild;
    TreeNode* y = x != nullptr ? x->nextSib : nullptr;
    if (y != nullptr && y->nextSib == nullptr) {
        // With exactly two children x and y, the fork is superfluous: x becomes y's first child
        // and y the temporary top. If y is a tip, the reversal below turns it back into a leaf or
        // makes it the root.
        x->nextSib = y->firstChild;
        y->firstChild = x;
        x->anc = y;
        y->anc = nullptr;
        y->nextSib = nullptr;
        if (combine) {
            // The two edges at the fork join into one, so 0.1 and 0.2 give 0.3 on x.
            x->brlen += y->brlen;
            y->brlen = 0;
        }
        b->firstChild = nullptr;
        removed = b;
    }
    // Ends the climb in reversePathTo at b when b stays in the tree, instead of letting it run
    // into the old root.
    b->anc = nullptr;
    if (b != special) special->firstChild = nullptr; // the special root leaves the tree
    reversePathTo(tree, t, true);
    repointSetRecords(tree);
    tree->flags &= ~(kStaleTopology | TREE_ROOTED);
    return removed;
}

// Puts w on the edge above target, with leaf as first child and target as second. The sequence
// stays in preorder without a rebuild, and its tail is unchanged because target's subtree still
// comes last.
void binConnectLeaf(TreeNode* leaf, TreeNode* target, TreeNode* w) {
    TreeNode* q = target->anc;
    replaceChild(target, w);
    w->firstChild = leaf;
    leaf->nextSib = target;
    target->nextSib = nullptr;
    leaf->anc = w;
    target->anc = w;
    leaf->firstChild = nullptr;
    // Sequence: ... -> w -> leaf -> target -> (target's subtree).
    TreeNode* before = target->prev;
    if (before != nullptr)
        before->next = w;
    else if (q->next == target)
        q->next = w;
    w->prev = before;
    w->next = leaf;
    leaf->prev = w;
    leaf->next = target;
    target->prev = leaf;
    // Tested after w has replaced target, so a single child here means that w is now the basal
    // node.
    if (q->anc == nullptr && hasOneChild(q)) shiftBasalBorrowing(target, w, q);
}

// Reverse of binConnectLeaf. It relies on the arrangement made there: leaf is the first of two
// children and the sequence runs q, leaf, other. Both q and leaf are cut from the sequence and are
// free for reuse.
void binPruneLeaf(TreeNode* leaf) {
    TreeNode* q = leaf->anc;
    TreeNode* other = leaf->nextSib;
    TreeNode* g = q->anc;
    replaceChild(q, other);
    TreeNode* before = q->prev;
    if (before != nullptr)
        before->next = other;
    else if (g->next == q)
        g->next = other;
    other->prev = before;
    leaf->anc = nullptr;
    leaf->prev = nullptr;
    leaf->nextSib = nullptr;
    q->anc = nullptr;
    q->nextSib = nullptr;
    if (g->anc == nullptr && hasOneChild(g)) {
        // q was basal, so the swap returns the root's shared record to other and leaves q with its
        // own.
        NodeSetRefs* own = other->dSets;
        other->dSets = q->dSets;
        q->dSets = own;
    }
}

// Attaches x, which must already be detached, beside target under the new node w. x may be a whole
// subtree, so the sequence is marked stale instead of being patched.
Tree* graftSubtreeToEdge(Tree* tree, TreeNode* x, TreeNode* target, TreeNode* w) {
    TreeNode* q = target->anc;
    replaceChild(target, w);
    w->firstChild = target;
    target->nextSib = x;
    x->nextSib = nullptr;
    target->anc = w;
    x->anc = w;
    if (tree->setBlock != nullptr && q == tree->root && hasOneChild(q)) shiftBasalBorrowing(target, w, q);
    tree->flags &= ~kStaleTopology;
    return tree;
}

// Merges v into its parent, its children taking its place in order: a(p, v(c,d), e) becomes
// a(p,c,d,e). v must have a parent and at least one child. Removing v alone keeps the sequence in
// preorder, as its descendants follow in the same order.
Tree* contractInternalEdge(Tree* tree, TreeNode* v) {
    TreeNode* a = v->anc;
    TreeNode* first = v->firstChild;
    TreeNode* last = first;
    for (TreeNode* c = first; c != nullptr; c = c->nextSib) {
        c->anc = a;
        last = c;
    }
    last->nextSib = v->nextSib;
    if (a->firstChild == v) {
        a->firstChild = first;
    } else {
        TreeNode* c = a->firstChild;
        while (c->nextSib != v)
            c = c->nextSib;
        c->nextSib = first;
    }
    if (v->prev != nullptr)
        v->prev->next = v->next;
    else if (a->next == v)
        a->next = v->next;
    if (v->next != nullptr) v->next->prev = v->prev;
    // Keeps the remembered node on the tree.
    if (tree->lastRearrNode == v) tree->lastRearrNode = first;
    v->anc = nullptr;
    v->nextSib = nullptr;
    v->firstChild = nullptr;
    tree->flags &= ~TREE_BINARY;
    return tree;
}

// Cuts off v's subtree but keeps v->anc, and does not splice out the parent even if it has one
// child left.
Tree* pruneChildSubtreeOfBasalNode(Tree* tree, TreeNode* v) {
    unlinkChild(v->anc, v);
    tree->flags &= ~kStaleTopology;
    return tree;
}

void deleteExtraNodes(Tree* tree) {
    checkTraversalSeq(tree);
    // Going backwards meets children before their parents, so a chain of emptied internal nodes
    // vanishes in one pass: once the lower one is unlinked, the upper one is found childless too.
    for (TreeNode* v = tree->seqTail; v != nullptr;) {
        TreeNode* before = v->prev;
        if (v->number >= int32_t(tree->nTips) && v->anc != nullptr &&
            (v->firstChild == nullptr || v->firstChild->nextSib == nullptr)) {
            if (v->firstChild == nullptr) {
                unlinkChild(v->anc, v);
                v->anc = nullptr;
            } else {
                // The child keeps its own length; v's is dropped.
                spliceOut(v, false);
            }
        }
        v = before;
    }
    tree->flags &= ~kStaleTopology;
}

// Removes the tips whose taxon is in set, translating node numbers through map if one is given; a
// negative taxon is never a member.
void pruneTipsetFromTree(Tree* tree, const RBSet* set, const int32_t* map, int renumber) {
    auto taxonOf = [map](const TreeNode* tip) { return map != nullptr ? map[tip->number] : tip->number; };
    auto inSet = [&](const TreeNode* tip) {
        const int32_t t = taxonOf(tip);
        return t >= 0 && isItemInSet(set, uint32_t(t));
    };
    const bool userLens = haveUserBranchLengths();
    const bool moveEdges = userLens || (treeIsBootJackContree() && treeBufHasSupportValues(nullptr));
    checkTraversalSeq(tree);
    TreeNode* root = tree->root;
    if (root != nullptr && root->number >= 0 && uint32_t(root->number) < tree->nTips && inSet(root)) {
        // The root tip goes: reroot at the remaining tip of the smallest taxon.
        TreeNode* best = nullptr;
        // removeTips does not visit the root, so a root tip that must go is first turned into an
        // ordinary tip by rerooting. If no tip would remain, the root stays.
        for (TreeNode* v = root->firstChild; v != nullptr; v = v->next) {
            if (v->firstChild != nullptr || inSet(v)) continue;
            if (best == nullptr || taxonOf(v) < taxonOf(best)) best = v;
        }
        if (best != nullptr) {
            rerootTree(tree, best, moveEdges);
            // Rerooting made the sequence stale, and removeTips walks it next.
            orderTree(tree, 0, nullptr);
            setTraversalSeq(tree);
        }
    }
    removeTips(tree, inSet, userLens);
    if (renumber) {
        int32_t d = 0;
        // Closes the gaps in the numbers. With five tips and 1 and 3 removed, tip 2 becomes 1 and
        // tip 4 becomes 2. Each tip is tested before its own number changes.
        for (uint32_t i = 0; i < tree->nTips; ++i) {
            TreeNode* tip = tree->tips + i;
            if (inSet(tip)) {
                ++d;
                continue;
            }
            if (tip == tree->root || tip->anc != nullptr) tip->number = int32_t(i) - d;
        }
    }
    tree->flags &= ~TREE_NEEDS_INIT;
}

// Membership comes from set, or from bits when set is null. For members 0 and 2, a nonzero remove
// drops these two, while zero drops the others. Tips numbered outside the range are kept, as is a
// tip serving as root.
void induceSubtree(Tree* tree, const RBSet* set, const uint64_t* bits, int remove) {
    const uint32_t nTips = tree->nTips;
    auto drop = [&](const TreeNode* tip) {
        if (tip->number < 0 || uint32_t(tip->number) >= nTips) return false;
        const bool member =
            set != nullptr ? isItemInSet(set, uint32_t(tip->number)) : testBit(bits, uint32_t(tip->number));
        return member == (remove != 0);
    };
    removeTips(tree, drop, haveUserBranchLengths());
    // removeTips clears these only if it removed something; here they are cleared in either case.
    tree->flags &= ~(kStaleTopology | TREE_TIPSET_VALID);
}

// Builds root, w, then u and v. A negative a gives a rooted tree on the record `nodes`; otherwise
// tip a is the root. The sequence w, u, v is linked by hand.
void make3Tree(Tree* tree, uint32_t n, int32_t a, int32_t u, int32_t v) {
    initNodes(tree, n);
    TreeNode* w = tree->tips + n;
    TreeNode* root = a < 0 ? tree->nodes : tree->tips + a;
    TreeNode* tu = tree->tips + u;
    TreeNode* tv = tree->tips + v;
    root->firstChild = w;
    w->anc = root;
    w->firstChild = tu;
    tu->nextSib = tv;
    tu->anc = tv->anc = w;
    w->next = tu;
    tu->prev = w;
    tu->next = tv;
    tv->prev = tu;
    tv->next = nullptr;
    tree->seqTail = tv;
    tree->root = root;
    tree->lastRearrNode = nullptr;
    tree->tipsOnTree = 0;
    tree->flags |= TREE_BINARY;
    if (a < 0)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    applyBasalBorrowing(tree);
}

// Hangs the chosen tips, or all n without a set, from record m in increasing order. An unrooted
// tree needs at least one chosen tip.
int makeStarTree(Tree* tree, uint32_t n, int rooted, int32_t m, const RBSet* set) {
    initNodes(tree, n);
    TreeNode* centre = tree->tips + m;
    TreeNode* last = nullptr;
    uint32_t placed = 0;
    for (uint32_t k = 0; k < n; ++k) {
        if (set != nullptr && !isItemInSet(set, k)) continue;
        TreeNode* tip = tree->tips + k;
        tip->anc = centre;
        if (last == nullptr)
            centre->firstChild = tip;
        else
            last->nextSib = tip;
        last = tip;
        ++placed;
    }
    TreeNode* root = tree->nodes;
    if (!rooted) {
        // The first tip moves from the star to the root: with n = 4 and no set, tip 0 is the root
        // and the centre keeps 1, 2 and 3. It still counts in tipsOnTree.
        root = centre->firstChild;
        centre->firstChild = root->nextSib;
        root->nextSib = nullptr;
    }
    root->anc = nullptr;
    root->firstChild = centre;
    centre->anc = root;
    tree->root = root;
    tree->tipsOnTree = placed;
    if (rooted)
        tree->flags |= TREE_ROOTED;
    else
        tree->flags &= ~TREE_ROOTED;
    applyBasalBorrowing(tree);
    return rooted;
}

// Resolves forks with more than two children by joining random pairs of children under unused
// internal records.
void dichotomizeTree(Tree* tree, RNGState* rng) {
    // Free internal records, in increasing order, linked through `link`.
    TreeNode* freeHead = nullptr;
    TreeNode** tail = &freeHead;
    for (uint32_t k = tree->nTips; k < 2 * tree->nTips; ++k) {
        TreeNode* v = tree->tips + k;
        // A null ancestor marks a record as unused, except for the root, which has none either.
        if (v->anc != nullptr || v == tree->root) continue;
        *tail = v;
        tail = &v->link;
    }
    *tail = nullptr;
    TreeNode* start = getFirstFork(tree);
    // Preorder over the current links: a node is resolved before its
    // children (new ones included) are visited.
    for (TreeNode* v = start; v != nullptr;) {
        uint32_t k = countChildren(v);
        while (k > 2 && freeHead != nullptr) {
            uint32_t i, j;
            randomPair(rng, k, &i, &j);
            TreeNode* a = v->firstChild;
            for (uint32_t s = 0; s < i; ++s)
                a = a->nextSib;
            TreeNode* b = v->firstChild;
            for (uint32_t s = 0; s < j; ++s)
                b = b->nextSib;
            // Both children are located first, since unlinking b would shift the positions after
            // it.
            unlinkChild(v, b);
            TreeNode* w = freeHead;
            freeHead = w->link;
            w->link = nullptr;
            // w takes a's place under v and holds a and b, so v has one child fewer; a fork with
            // four children needs two such steps.
            graftSubtreeToEdge(tree, b, a, w);
            --k;
        }
        if (v->firstChild != nullptr) {
            v = v->firstChild;
            continue;
        }
        // Climbs until a sibling is left to visit, stopping at start so that the walk does not
        // leave its subtree.
        while (v != start && v->nextSib == nullptr)
            v = v->anc;
        v = v == start ? nullptr : v->nextSib;
    }
    tree->flags |= TREE_BINARY;
    repointSetRecords(tree);
}
