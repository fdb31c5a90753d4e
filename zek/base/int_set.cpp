/*
 * Stores sets of integers from 0 to 2^31 - 1 as maximal runs lo..hi in a red-black tree ordered by
 * lo, so the cost depends on the number of runs and not of members. Adding or removing one item
 * moves a run's end, or inserts, deletes, joins or splits runs. Copying and the set algebra
 * instead read their operands through RunIter into a RunList, from which rebuildFromRuns makes a
 * fresh balanced tree. Runs must stay disjoint and non-adjacent, and size must equal the sum of
 * their lengths; comparison, subset tests and counting depend on both. Nodes come from the set's
 * own pool.
 */
#include "zek/base/int_set.h"

#include <cstring>

#include "zek/base/bit_vector.h"
#include "zek/base/memory.h"
#include "zek/base/object_pool.h"
#include "zek/base/random.h"

namespace {

// The top bit of lo holds the node's colour, which limits members to 31 bits. Comparisons have to
// go through runLo, since the raw lo of a red node exceeds every possible member.
constexpr uint32_t kRed = 0x80000000u;
constexpr uint32_t kValue = 0x7FFFFFFFu; // also the largest member

// ---------------------------------------------------------------------------
// Node fields.

inline uint32_t runLo(const RBSetNode* n) {
    return n->lo & kValue;
}
inline uint32_t runHi(const RBSetNode* n) {
    return n->hi & kValue;
}
// A missing child counts as black, so the rebalancing code can test links without checking them
// for null first.
inline bool isRed(const RBSetNode* n) {
    return n != nullptr && (n->lo & kRed) != 0;
}
inline void setRed(RBSetNode* n, bool red) {
    n->lo = red ? (n->lo | kRed) : (n->lo & kValue);
}
// Keeps the colour, so a run can change its start without disturbing the balance. v must not
// exceed kValue, or it would set the colour bit.
inline void setLo(RBSetNode* n, uint32_t v) {
    n->lo = (n->lo & kRed) | v;
}
inline void setHi(RBSetNode* n, uint32_t v) {
    n->hi = (n->hi & kRed) | v;
}

// ---------------------------------------------------------------------------
// The run tree: top-down red-black insertion and deletion under a false
// root, one pass from the root each.

RBSetNode* rotate1(RBSetNode* root, int dir) {
    // The child on the side opposite dir must exist; it rises and root becomes its dir child. The
    // caller has to store the returned node in the link that held root, otherwise the risen node
    // is lost from the tree.
    RBSetNode* save = root->link[!dir];
    root->link[!dir] = save->link[dir];
    save->link[dir] = root;
    setRed(root, true);
    setRed(save, false);
    return save;
}

// Raises the inner grandchild, root->link[!dir]->link[dir], to the top. The first turn moves it to
// the outer side, where the second can lift it; a single rotation would leave the red pair in
// place.
RBSetNode* rotate2(RBSetNode* root, int dir) {
    root->link[!dir] = rotate1(root->link[!dir], !dir);
    return rotate1(root, dir);
}

// Inserts a node whose run is disjoint from, and not adjacent to, every run
// of the tree.  Flips colours where a node has two red children and rotates
// at a red-red violation on the way down; the new node is attached red.
void insertNode(RBSet* s, RBSetNode* node) {
    node->link[0] = node->link[1] = nullptr;
    setRed(node, true);
    if (s->root == nullptr) {
        s->root = node;
    } else {
        // The false root gives the real root a parent, so a rotation at the top is stored like any
        // other, and the possibly changed root is read back from head.link[1].
        RBSetNode head{};
        RBSetNode *g = nullptr, *t = &head, *p = nullptr, *q = s->root;
        t->link[1] = s->root;
        int dir = 0, last = 0;
        // The low end alone is a sufficient key because no two runs overlap.
        const uint32_t key = runLo(node);
        for (;;) {
            // During the descent p, g and t are the parent, grandparent and great-grandparent of
            // q. The new node goes into the first empty link and still passes the red-red test
            // below before the loop ends.
            if (q == nullptr) {
                p->link[dir] = q = node;
            } else if (isRed(q->link[0]) && isRed(q->link[1])) {
                setRed(q, true);
                setRed(q->link[0], false);
                setRed(q->link[1], false);
            }
            if (isRed(q) && isRed(p)) {
                // Here last is the side of g on which p hangs. If q hangs on the same side of p,
                // one rotation is enough; an inner q needs the double one. dir2 finds the link of
                // t that has to receive the new subtree root.
                int dir2 = t->link[1] == g;
                t->link[dir2] = q == p->link[last] ? rotate1(g, !last) : rotate2(g, !last);
            }
            if (q == node) break;
            last = dir;
            dir = runLo(q) < key;
            if (g != nullptr) t = g;
            g = p;
            p = q;
            q = q->link[dir];
        }
        s->root = head.link[1];
    }
    // A colour flip can leave the root red. Blackening it adds one black node to every path alike,
    // so the paths stay balanced.
    setRed(s->root, false);
}

// Deletes the run whose lo is key (it must exist).  Pushes a red node down
// on the way so that the node finally unlinked is red; the run of the
// in-order predecessor is copied into the node that held key and the
// predecessor unlinked, so node addresses held across a deletion are stale.
void deleteRun(RBSet* s, uint32_t key) {
    RBSetNode head{};
    RBSetNode *q = &head, *p = nullptr, *g = nullptr, *found = nullptr;
    q->link[1] = s->root;
    int dir = 1;
    // The walk does not stop at key: there dir becomes 0, and the steps after it go right, because
    // all those runs lie below key. It thus ends at the in-order predecessor, or at the found node
    // itself when that has no left child.
    while (q->link[dir] != nullptr) {
        int last = dir;
        g = p;
        p = q;
        q = q->link[dir];
        dir = runLo(q) < key;
        if (runLo(q) == key) found = q;
        // Only a black q whose next child is also black needs work, since otherwise a red node is
        // already at hand for the next step.
        if (!isRed(q) && !isRed(q->link[dir])) {
            if (isRed(q->link[!dir])) {
                // The other child of q is red, so rotating it above q makes q red without changing
                // the black count of any path. p moves to the risen node, which is now the parent
                // of q.
                p = p->link[last] = rotate1(q, dir);
            } else {
                // At the real root, p is the false root, whose left link stays null. sib is then
                // null as well, which keeps g, still null at that point, from being dereferenced.
                RBSetNode* sib = p->link[!last];
                if (sib != nullptr) {
                    if (!isRed(sib->link[!last]) && !isRed(sib->link[last])) {
                        // The sibling has no red child to give, so a recolouring does: both
                        // children of p turn red and p turns black, which changes the two sides by
                        // the same amount.
                        setRed(p, false);
                        setRed(sib, true);
                        setRed(q, true);
                    } else {
                        // The sibling has a red child, so a rotation brings a node over to q's
                        // side. An inner red child needs the double rotation. The colours set
                        // afterwards leave q red and the black counts as they were.
                        int dir2 = g->link[1] == p;
                        if (isRed(sib->link[last]))
                            g->link[dir2] = rotate2(p, last);
                        else
                            g->link[dir2] = rotate1(p, last);
                        setRed(q, true);
                        setRed(g->link[dir2], true);
                        setRed(g->link[dir2]->link[0], false);
                        setRed(g->link[dir2]->link[1], false);
                    }
                }
            }
        }
    }
    if (found != nullptr) {
        // Only the run is copied: setLo preserves the colour belonging to found's position in the
        // tree. q has at most one child, which takes its place under p. When q is found itself,
        // the copy changes nothing.
        setLo(found, runLo(q));
        found->hi = q->hi;
        p->link[p->link[1] == q] = q->link[q->link[0] == nullptr];
        returnObjectToPool(s->pool, q);
    }
    s->root = head.link[1];
    if (s->root != nullptr) setRed(s->root, false);
}

// The run holding n, or null; pred and succ (when given) receive the runs
// just below and just above n when no run holds it.
RBSetNode* locate(const RBSet* s, uint32_t n, RBSetNode** pred, RBSetNode** succ) {
    // The last right turn leaves the nearest run below n and the last left turn the nearest one
    // above. When a run holds n the function returns before writing pred and succ, so callers may
    // read them only after a null result.
    RBSetNode *below = nullptr, *above = nullptr;
    for (RBSetNode* x = s == nullptr ? nullptr : s->root; x != nullptr;) {
        if (n < runLo(x)) {
            above = x;
            x = x->link[0];
        } else if (n > runHi(x)) {
            below = x;
            x = x->link[1];
        } else {
            return x;
        }
    }
    if (pred != nullptr) *pred = below;
    if (succ != nullptr) *succ = above;
    return nullptr;
}

// Returns every node to the pool without recursion: rotate left children up
// while walking down the right spine.
void releaseNodes(RBSet* s) {
    // A node that has a left child is hung to the right of that child, so a node is returned only
    // when nothing is left of it and its right link has been saved. This needs no stack, and the
    // colours no longer matter.
    RBSetNode* q = s->root;
    while (q != nullptr) {
        RBSetNode* save;
        if (q->link[0] != nullptr) {
            save = q->link[0];
            q->link[0] = save->link[1];
            save->link[1] = q;
        } else {
            save = q->link[1];
            returnObjectToPool(s->pool, q);
        }
        q = save;
    }
    s->root = nullptr;
    s->size = 0;
}

// ---------------------------------------------------------------------------
// Runs in increasing order, for the set algebra and the conversions.

class RunIter {
  public:
    explicit RunIter(const RBSet* s) { pushLeft(s == nullptr ? nullptr : s->root); }
    const RBSetNode* next() {
        if (depth_ == 0) return nullptr;
        // The stack holds nodes whose own run is still to come. Popping one pushes its right child
        // and the left spine below that, which gives increasing order. The tree must not change
        // while an iterator is in use.
        const RBSetNode* n = stack_[--depth_];
        pushLeft(n->link[1]);
        return n;
    }

  private:
    void pushLeft(const RBSetNode* n) {
        for (; n != nullptr; n = n->link[0])
            stack_[depth_++] = n;
    }
    // Among 2^31 values there can be at most 2^30 runs with gaps between them, and a red-black
    // tree of that many nodes is at most 60 levels high, so 64 slots suffice.
    const RBSetNode* stack_[64];
    int depth_ = 0;
};

struct Run {
    uint32_t lo, hi;
};

// A growing list of maximal runs in increasing order: runs that touch or
// overlap the last one extend it.  Small lists stay on the stack.
class RunList {
  public:
    RunList() = default;
    RunList(const RunList&) = delete;
    RunList& operator=(const RunList&) = delete;
    ~RunList() {
        if (runs_ != local_) deallocArray(runs_);
    }
    bool add(uint32_t lo, uint32_t hi) {
        // Runs must arrive with lo not below that of the last one. Adding 1-3, 4-6 and 9-9 leaves
        // 1-6 and 9-9. As hi is at most kValue, adding 1 cannot wrap.
        if (n_ > 0 && lo <= runs_[n_ - 1].hi + 1) {
            if (hi > runs_[n_ - 1].hi) runs_[n_ - 1].hi = hi;
            return true;
        }
        if (n_ == cap_ && !grow()) return false;
        runs_[n_++] = {lo, hi};
        return true;
    }
    const Run* runs() const { return runs_; }
    uint32_t count() const { return n_; }

  private:
    bool grow() {
        uint32_t cap = cap_ * 2;
        auto* bigger = static_cast<Run*>(allocArray(sizeof(Run), cap));
        // On failure the list is left as it was, and the old buffer is released only after its
        // runs have been copied.
        if (bigger == nullptr) return false;
        std::memcpy(bigger, runs_, sizeof(Run) * n_);
        if (runs_ != local_) deallocArray(runs_);
        runs_ = bigger;
        cap_ = cap;
        return true;
    }
    Run local_[64];
    // This points into the object itself until the first growth, so a memberwise copy would refer
    // to another list's buffer.
    Run* runs_ = local_;
    uint32_t n_ = 0, cap_ = 64;
};

// Builds a perfectly balanced subtree of runs[0 .. n-1]; the nodes at
// redDepth (the incomplete last level) are red, the rest black, which makes
// a valid red-black tree.  On a failed allocation that subtree is left out
// and failed set.
RBSetNode* buildSubtree(ObjectPool* pool, const Run* runs, uint32_t n, uint32_t depth, uint32_t redDepth,
                        bool* failed) {
    if (n == 0) return nullptr;
    // Taking the middle run leaves two parts whose sizes differ by at most one, so every level
    // above the last is completely filled. That keeps all black counts equal when only the last
    // level is red.
    uint32_t mid = n / 2;
    auto* node = static_cast<RBSetNode*>(getObjectFromPool(pool));
    if (node == nullptr) {
        *failed = true;
        return nullptr;
    }
    node->lo = runs[mid].lo | (depth == redDepth ? kRed : 0);
    node->hi = runs[mid].hi;
    node->link[0] = buildSubtree(pool, runs, mid, depth + 1, redDepth, failed);
    node->link[1] = buildSubtree(pool, runs + mid + 1, n - mid - 1, depth + 1, redDepth, failed);
    return node;
}

// Replaces the members of s by the runs; 1 (s left empty) when memory fails.
int rebuildFromRuns(RBSet* s, const RunList& list) {
    // The old members are gone from here on. This works even when the runs came from s itself,
    // because the list holds copies and not node pointers.
    releaseNodes(s);
    uint32_t n = list.count();
    if (n == 0) return 0;
    // For 5 runs this gives 2: the three nodes at depths 0 and 1 are black and the two at depth 2
    // red. For 7 runs it gives 3, a depth no node reaches, so all are black.
    uint32_t redDepth = 31 - uint32_t(__builtin_clz(n + 1)); // floor(log2(n + 1))
    bool failed = false;
    s->root = buildSubtree(s->pool, list.runs(), n, 0, redDepth, &failed);
    if (failed) {
        releaseNodes(s);
        return 1;
    }
    uint32_t size = 0;
    for (uint32_t i = 0; i < n; i++)
        size += list.runs()[i].hi - list.runs()[i].lo + 1;
    s->size = size;
    return 0;
}

bool collectRuns(const RBSet* s, RunList* list) {
    RunIter it(s);
    for (const RBSetNode* n = it.next(); n != nullptr; n = it.next())
        if (!list->add(runLo(n), runHi(n))) return false;
    return true;
}

// The member after n in a set in which n is a member; -1 when n is not a
// member or is the last.
int32_t nextMember(const RBSet* s, uint32_t n) {
    // With the runs 2-4 and 7-7, the member after 3 is 4 from the same run, after 4 it is 7 from
    // the next run, and both 5 and 7 give -1. The next run is the leftmost one in the right
    // subtree or, without such a subtree, the nearest ancestor above n.
    const RBSetNode* x = s->root;
    const RBSetNode* ancestor = nullptr; // the nearest ancestor entered from its left link
    while (x != nullptr) {
        if (n < runLo(x)) {
            ancestor = x;
            x = x->link[0];
        } else if (n > runHi(x)) {
            x = x->link[1];
        } else {
            break;
        }
    }
    if (x == nullptr) return -1;
    if (n < runHi(x)) return int32_t(n + 1);
    if (x->link[1] != nullptr) {
        const RBSetNode* m = x->link[1];
        while (m->link[0] != nullptr)
            m = m->link[0];
        return int32_t(runLo(m));
    }
    return ancestor != nullptr ? int32_t(runLo(ancestor)) : -1;
}

int32_t nextMemberOrNone(const RBSet* s, int32_t n) {
    return n < 0 ? -1 : nextMember(s, uint32_t(n));
}

// Sets bits lo .. hi of a vector.
void setBitRange(uint64_t* v, uint32_t lo, uint32_t hi) {
    uint32_t wlo = lo / 64, whi = hi / 64;
    // For lo 60 and hi 70, first covers bits 60 to 63 of word 0 and last covers bits 0 to 6 of
    // word 1. Both shift counts stay within 0 to 63, as a shift by 64 would be undefined. lo must
    // not exceed hi.
    uint64_t first = ~uint64_t(0) << (lo % 64);
    uint64_t last = ~uint64_t(0) >> (63 - hi % 64);
    if (wlo == whi) {
        v[wlo] |= first & last;
        return;
    }
    v[wlo] |= first;
    for (uint32_t w = wlo + 1; w < whi; w++)
        v[w] = ~uint64_t(0);
    v[whi] |= last;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation and lifetime.

RBSet* createSet(uint32_t maxSize) {
    // Fields not assigned here, such as root, size and itemList, have to come zeroed from
    // allocBlock.
    auto* s = static_cast<RBSet*>(allocBlock(sizeof(RBSet)));
    if (s == nullptr) return nullptr;
    // Small sets take small pool blocks: a maximum of 5 gives blocks of 5 nodes, a maximum of 100
    // gives 16, and an unspecified maximum of 0 gives 1024.
    uint32_t perBlock = maxSize == 0 ? 1024 : (maxSize < 16 ? maxSize : 16);
    s->pool = createObjectPool(sizeof(RBSetNode), perBlock, 16, 0, 0, 1);
    if (s->pool == nullptr) return destroySet(s);
    s->maxSize = maxSize;
    s->isRunSet = 1;
    return s;
}

// A member of -1 requests an empty set. Other negative values become unsigned numbers above
// kValue, which addItemToSet rejects, so the result is null.
RBSet* createSingletonSet(uint32_t maxSize, int32_t member) {
    RBSet* s = createSet(maxSize);
    if (s != nullptr && member != -1 && addItemToSet(s, uint32_t(member)) != 0) return destroySet(s);
    return s;
}

// Copies the members and the maximum size but not the item list.
RBSet* cloneSet(const RBSet* set) {
    if (set == nullptr) return nullptr;
    RBSet* s = createSet(set->maxSize);
    if (s != nullptr && copySet(set, s) != 0) return destroySet(s);
    return s;
}

RBSet* destroySet(RBSet* set) {
    if (set == nullptr) return nullptr;
    destroyObjectPool(set->pool);
    deallocArray(set->itemList);
    deallocBlock(set);
    return nullptr;
}

RBSet* clearSet(RBSet* set) {
    if (set != nullptr) releaseNodes(set);
    return set;
}

SetPair* allocSetPair(uint32_t maxSize) {
    auto* pair = static_cast<SetPair*>(allocBlock(sizeof(SetPair)));
    if (pair == nullptr) return nullptr;
    pair->first = createSet(maxSize);
    pair->second = createSet(maxSize);
    if (pair->first == nullptr || pair->second == nullptr) return deallocSetPair(pair);
    return pair;
}

SetPair* deallocSetPair(SetPair* pair) {
    if (pair == nullptr) return nullptr;
    destroySet(pair->first);
    destroySet(pair->second);
    deallocBlock(pair);
    return nullptr;
}

RBSet** allocArrayOfSets(uint32_t count, uint32_t maxSize) {
    auto** array = static_cast<RBSet**>(allocArray(sizeof(RBSet*), count));
    if (array == nullptr) return nullptr;
    for (uint32_t i = 0; i < count; i++) {
        array[i] = createSet(maxSize);
        // Only the i sets made so far are destroyed, as the later slots hold none yet.
        if (array[i] == nullptr) {
            deallocArrayOfSets(array, i);
            return nullptr;
        }
    }
    return array;
}

int deallocArrayOfSets(RBSet** array, uint32_t count) {
    if (array == nullptr) return 0;
    for (uint32_t i = 0; i < count; i++)
        destroySet(array[i]);
    deallocArray(array);
    return 0;
}

// A null saved set destroys the target and makes it null too. An existing target is overwritten in
// place and keeps its own maximum size, whereas a newly cloned one takes that of saved.
int restoreSet(const RBSet* saved, RBSet** set) {
    if (saved == nullptr) {
        *set = destroySet(*set);
        return 0;
    }
    if (*set == nullptr) {
        *set = cloneSet(saved);
        return *set == nullptr ? 1 : 0;
    }
    return copySet(saved, *set);
}

// ---------------------------------------------------------------------------
// Queries.

uint32_t getSetSize(const RBSet* set) {
    return set == nullptr ? 0 : set->size;
}
uint32_t getSetMaxSize(const RBSet* set) {
    return set == nullptr ? 0 : set->maxSize;
}
void setSetMaxSize(RBSet* set, uint32_t maxSize) {
    set->maxSize = maxSize;
}

bool isItemInSet(const RBSet* set, uint32_t n) {
    return n <= kValue && locate(set, n, nullptr, nullptr) != nullptr;
}

bool isSetEmpty(const RBSet* set) {
    return set == nullptr || set->size == 0;
}
bool isSetSingleton(const RBSet* set) {
    return set != nullptr && set->size == 1;
}

// Only sizes are compared, so the answer is meaningful when all members lie below the limit. n = 0
// selects the set's maximum size.
bool isSetFull(const RBSet* set, uint32_t n) {
    if (set == nullptr) return false;
    return set->size == (n != 0 ? n : set->maxSize);
}

int32_t smallestSetMember(const RBSet* set) {
    if (set == nullptr || set->root == nullptr) return -1;
    const RBSetNode* n = set->root;
    while (n->link[0] != nullptr)
        n = n->link[0];
    return int32_t(runLo(n));
}

int32_t largestSetMember(const RBSet* set) {
    if (set == nullptr || set->root == nullptr) return -1;
    const RBSetNode* n = set->root;
    while (n->link[1] != nullptr)
        n = n->link[1];
    return int32_t(runHi(n));
}

// Maximal runs make the run lists of equal sets identical.
bool areSetsEqual(const RBSet* a, const RBSet* b) {
    if (a == b) return true;
    // A null set counts as empty here and equals a set without members.
    if (getSetSize(a) != getSetSize(b)) return false;
    RunIter ia(a), ib(b);
    for (;;) {
        const RBSetNode* x = ia.next();
        const RBSetNode* y = ib.next();
        if (x == nullptr || y == nullptr) return x == y;
        if (runLo(x) != runLo(y) || runHi(x) != runHi(y)) return false;
    }
}

int isSubsetOfSet(const RBSet* a, const RBSet* b) {
    if (a == b) return -1;
    if (getSetSize(a) > getSetSize(b)) return 0;
    // Every run of a must lie inside one run of b, b's runs being maximal.
    RunIter ia(a), ib(b);
    const RBSetNode* y = ib.next();
    for (const RBSetNode* x = ia.next(); x != nullptr; x = ia.next()) {
        // y is not advanced after a match, because the next run of a may lie in the same run of b:
        // with a = {1, 3} and b = 1-5 both runs are found in 1-5.
        while (y != nullptr && runHi(y) < runLo(x))
            y = ib.next();
        if (y == nullptr || runLo(y) > runLo(x) || runHi(y) < runHi(x)) return 0;
    }
    // Returns -1 for equal sets and 1 for a proper subset. Once inclusion is established, equal
    // sizes prove equality.
    return getSetSize(a) == getSetSize(b) ? -1 : 1;
}

uint32_t setDiffSize(const RBSet* a, const RBSet* b) {
    uint32_t common = 0;
    RunIter ia(a), ib(b);
    const RBSetNode* x = ia.next();
    const RBSetNode* y = ib.next();
    // Adds up the overlaps and drops whichever run ends first, since it cannot meet a later run of
    // the other set. For a = 0-9 and b = 5-12 the overlap is 5, leaving 5 members only in a.
    while (x != nullptr && y != nullptr) {
        uint32_t lo = runLo(x) > runLo(y) ? runLo(x) : runLo(y);
        uint32_t hi = runHi(x) < runHi(y) ? runHi(x) : runHi(y);
        if (lo <= hi) common += hi - lo + 1;
        if (runHi(x) < runHi(y))
            x = ia.next();
        else
            y = ib.next();
    }
    return getSetSize(a) - common;
}

// The random number is used as a rank among the members, so it must lie below size. With the runs
// 2-4 and 8-9, rank 3 skips the three members of the first run and selects 8. An empty set also
// gives 0, so callers must test for emptiness to tell that from the member 0.
int32_t randomSetMember(const RBSet* set, RNGState* generator) {
    if (isSetEmpty(set)) return 0;
    uint32_t k = randomInteger(generator, set->size);
    RunIter it(set);
    for (const RBSetNode* n = it.next(); n != nullptr; n = it.next()) {
        uint32_t len = runHi(n) - runLo(n) + 1;
        if (k < len) return int32_t(runLo(n) + k);
        k -= len;
    }
    return 0; // not reached while size is the sum of the runs
}

// ---------------------------------------------------------------------------
// Changes.

int addItemToSet(RBSet* set, uint32_t n) {
    if (n > kValue) return 1;
    RBSetNode *pred, *succ;
    if (locate(set, n, &pred, &succ) != nullptr) return 0;
    // An item can touch a run on either side. Such neighbours must be extended and not joined by a
    // new node, or the runs would no longer be maximal.
    RBSetNode* below = pred != nullptr && runHi(pred) + 1 == n ? pred : nullptr;
    RBSetNode* above = succ != nullptr && runLo(succ) == n + 1 ? succ : nullptr;
    if (below != nullptr && above != nullptr) {
        // n joins two runs: drop the upper one, then extend the lower (found
        // again: the deletion may have moved runs between nodes).
        uint32_t hi = runHi(above);
        // Adding 3 to 1-2 and 4-6 deletes the run starting at 4 and then stretches 1-2 to 1-6. hi
        // was read beforehand because the deletion invalidates above.
        deleteRun(set, n + 1);
        setHi(locate(set, n - 1, nullptr, nullptr), hi);
    } else if (below != nullptr) {
        setHi(below, n);
    } else if (above != nullptr) {
        // Changing a key in place is harmless to the order here, because n lay in the gap directly
        // below this run.
        setLo(above, n);
    } else {
        auto* node = static_cast<RBSetNode*>(getObjectFromPool(set->pool));
        if (node == nullptr) return 1;
        node->lo = n;
        node->hi = n;
        insertNode(set, node);
    }
    set->size++;
    return 0;
}

// Removing a value that is not a member succeeds without a change. Removing 5 from 1-9 shortens
// the existing node to 1-4 and inserts a new one for 6-9; if no node can be had, the set stays
// unchanged.
int removeItemFromSet(RBSet* set, uint32_t n) {
    RBSetNode* x = n > kValue ? nullptr : locate(set, n, nullptr, nullptr);
    if (x == nullptr) return 0;
    uint32_t lo = runLo(x), hi = runHi(x);
    if (lo == n && hi == n) {
        deleteRun(set, n);
    } else if (lo == n) {
        setLo(x, n + 1);
    } else if (n == hi) {
        setHi(x, n - 1);
    } else {
        // Splitting a run needs a node: take it before changing anything.
        auto* node = static_cast<RBSetNode*>(getObjectFromPool(set->pool));
        if (node == nullptr) return 1;
        setHi(x, n - 1);
        node->lo = n + 1;
        node->hi = hi;
        insertNode(set, node);
    }
    set->size--;
    return 0;
}

int fillSet(RBSet* set, uint32_t n) {
    releaseNodes(set);
    if (n == 0) n = set->maxSize;
    // Members end at kValue, so at most 2^31 of them exist, a count that still fits the unsigned
    // size.
    if (n > kValue + 1) n = kValue + 1;
    if (n > 0) {
        auto* node = static_cast<RBSetNode*>(getObjectFromPool(set->pool));
        if (node != nullptr) {
            node->lo = 0;
            node->hi = n - 1;
            insertNode(set, node);
            set->size = n;
        }
    }
    return memoryErrorHasOccurred();
}

// The old members are dropped first, so a value above kValue or a failed allocation returns 1 with
// the set empty.
int makeSetSingleton(RBSet* set, uint32_t n) {
    releaseNodes(set);
    return addItemToSet(set, n);
}

int copySet(const RBSet* source, RBSet* destination) {
    if (source == destination) return 0;
    // The source is read completely before the destination is touched, so a failure while
    // collecting leaves the destination intact, while one during the rebuild leaves it empty. The
    // destination keeps its maximum size.
    RunList list;
    if (!collectRuns(source, &list)) return 1;
    return rebuildFromRuns(destination, list);
}

// The algebra walks the runs of both operands once, writes the result's
// runs to a list and then rebuilds the result from it, so the result may be
// either operand: O(runs) whatever the number of members.

int setUnion(const RBSet* a, const RBSet* b, RBSet* result) {
    if (result == nullptr) return 1;
    if ((result == a && isSetEmpty(b)) || (result == b && isSetEmpty(a))) return 0;
    RunList list;
    RunIter ia(a), ib(b);
    const RBSetNode* x = ia.next();
    const RBSetNode* y = ib.next();
    while (x != nullptr || y != nullptr) {
        const RBSetNode* take;
        // Takes the run with the lower start, which is the order RunList needs to merge overlaps.
        // For a = 1-3, 8-9 and b = 2-5, the run 2-5 extends 1-3 to 1-5 and 8-9 follows separately.
        if (y == nullptr || (x != nullptr && runLo(x) <= runLo(y))) {
            take = x;
            x = ia.next();
        } else {
            take = y;
            y = ib.next();
        }
        if (!list.add(runLo(take), runHi(take))) return 1;
    }
    return rebuildFromRuns(result, list);
}

int setIntersection(const RBSet* a, const RBSet* b, RBSet* result) {
    if (result == nullptr) return 1;
    RunList list;
    RunIter ia(a), ib(b);
    const RBSetNode* x = ia.next();
    const RBSetNode* y = ib.next();
    while (x != nullptr && y != nullptr) {
        uint32_t lo = runLo(x) > runLo(y) ? runLo(x) : runLo(y);
        uint32_t hi = runHi(x) < runHi(y) ? runHi(x) : runHi(y);
        if (lo <= hi && !list.add(lo, hi)) return 1;
        // The run that ends first is finished, while the other may still overlap the next run on
        // this side.
        if (runHi(x) < runHi(y))
            x = ia.next();
        else
            y = ib.next();
    }
    return rebuildFromRuns(result, list);
}

int setDifference(const RBSet* a, const RBSet* b, RBSet* result) {
    if (result == nullptr) return 1;
    if (result == a && isSetEmpty(b)) return 0;
    RunList list;
    RunIter ia(a), ib(b);
    const RBSetNode* y = ib.next();
    for (const RBSetNode* x = ia.next(); x != nullptr; x = ia.next()) {
        uint32_t lo = runLo(x), hi = runHi(x);
        // Cut every run of b that overlaps [lo, hi] out of it.
        while (y != nullptr && runHi(y) < lo)
            y = ib.next();
        // Cutting 3-4 and 9-12 out of 0-9 adds 0-2, moves lo to 5, adds 5-8 and stops. The run
        // 9-12 stays current at the break because it may also cut the next run of a.
        while (y != nullptr && runLo(y) <= hi) {
            if (runLo(y) > lo && !list.add(lo, runLo(y) - 1)) return 1;
            if (runHi(y) >= hi) {
                lo = hi + 1; // nothing of this run is left
                break;
            }
            lo = runHi(y) + 1;
            y = ib.next();
        }
        if (lo <= hi && !list.add(lo, hi)) return 1;
    }
    return rebuildFromRuns(result, list);
}

int setComplement(const RBSet* a, RBSet* result) {
    if (result == nullptr) return 1;
    // The complement is taken within the maximum size of a, not that of result. A null a or a
    // maximum size of 0 therefore yields an empty result.
    uint32_t universe = getSetMaxSize(a);
    if (universe > kValue + 1) universe = kValue + 1;
    RunList list;
    uint32_t next = 0; // the first value not yet decided
    RunIter ia(a);
    for (const RBSetNode* x = ia.next(); x != nullptr && next < universe; x = ia.next()) {
        // With a maximum size of 10 and the runs 2-4 and 8-8, the gaps added are 0-1, 5-7 and,
        // after the loop, 9-9. A run starting beyond the universe closes the last gap at universe
        // - 1.
        if (runLo(x) > next && !list.add(next, (runLo(x) < universe ? runLo(x) : universe) - 1)) return 1;
        if (runHi(x) + 1 > next) next = runHi(x) + 1;
    }
    if (next < universe && !list.add(next, universe - 1)) return 1;
    return rebuildFromRuns(result, list);
}

// ---------------------------------------------------------------------------
// Iteration.

int32_t setIterFirst(const RBSet* set, SetIter* iter) {
    // The iterator keeps pointers to nodes of the tree, so the set must not be changed before the
    // walk is over.
    iter->set = set;
    iter->depth = 0;
    iter->node = nullptr;
    iter->current = -1;
    for (const RBSetNode* n = set == nullptr ? nullptr : set->root; n != nullptr; n = n->link[0])
        iter->stack[iter->depth++] = n;
    if (iter->depth == 0) return -1;
    iter->node = iter->stack[--iter->depth];
    iter->current = int32_t(runLo(iter->node));
    return iter->current;
}

// Inside a run this only counts upward. At its end the next run is the leftmost of the right
// subtree or, failing that, the top of the stack. After the last member further calls keep
// returning -1.
int32_t setIterNext(SetIter* iter) {
    if (iter->current == -1) return -1;
    if (uint32_t(iter->current) < runHi(iter->node)) return ++iter->current;
    for (const RBSetNode* n = iter->node->link[1]; n != nullptr; n = n->link[0])
        iter->stack[iter->depth++] = n;
    if (iter->depth == 0) {
        iter->node = nullptr;
        iter->current = -1;
        return -1;
    }
    iter->node = iter->stack[--iter->depth];
    iter->current = int32_t(runLo(iter->node));
    return iter->current;
}

// ---------------------------------------------------------------------------
// Conversions.

uint64_t* loadBitVecFromSet(const RBSet* set, uint64_t* bitVec, uint32_t words) {
    // With words = 0 nothing is cleared and the bits are added to those already present. The limit
    // then comes from the set's maximum size, or is 2^31 if that is 0, and the caller must provide
    // a vector that large.
    if (words != 0) std::memset(bitVec, 0, size_t(words) * sizeof(uint64_t));
    // Members beyond the vector would be written past its end.
    uint64_t limit = words != 0 ? uint64_t(words) * 64 : getSetMaxSize(set);
    if (limit == 0) limit = uint64_t(kValue) + 1;
    RunIter it(set);
    for (const RBSetNode* n = it.next(); n != nullptr && runLo(n) < limit; n = it.next())
        setBitRange(bitVec, runLo(n), runHi(n) < limit ? runHi(n) : uint32_t(limit - 1));
    return bitVec;
}

uint64_t* createBitVecFromSet(const RBSet* set) {
    uint32_t bits = getSetMaxSize(set);
    uint64_t* v = allocBitVec(bits);
    // A maximum size of 0 gives a null vector, so the loader is not reached with words = 0 from
    // here.
    if (v != nullptr) loadBitVecFromSet(set, v, bitVecWords(bits));
    return v;
}

// There is no range check, so n must lie inside the vector.
int setBitForIthMember(uint32_t n, uint64_t* bitVec) {
    setBit(bitVec, n);
    return 0;
}

namespace {

// Writes member + offset of up to max members; returns how many.
uint32_t writeMembers(const RBSet* set, int32_t offset, int32_t* array, uint32_t max) {
    // The offset is added in unsigned arithmetic, so a negative one works as well: member 5 with
    // offset -1 is written as 4.
    uint32_t k = 0;
    RunIter it(set);
    for (const RBSetNode* n = it.next(); n != nullptr; n = it.next())
        for (uint32_t m = runLo(n); m <= runHi(n) && k < max; m++)
            array[k++] = int32_t(m + uint32_t(offset));
    return k;
}

} // namespace

// No limit applies here, so the array must have room for getSetSize(set) values.
uint32_t loadItemListFromSet(const RBSet* set, int32_t offset, int32_t* array) {
    return writeMembers(set, offset, array, UINT32_MAX);
}

// The caller owns the returned array. An empty set and a failed allocation both give null with a
// count of 0.
int32_t* createItemListFromSet(const RBSet* set, int32_t offset, uint32_t* count) {
    *count = 0;
    if (isSetEmpty(set)) return nullptr;
    auto* array = static_cast<int32_t*>(allocArray(sizeof(int32_t), set->size));
    if (array != nullptr) *count = writeMembers(set, offset, array, set->size);
    return array;
}

// The previous list is freed first, so a failed allocation leaves the set without one. The list is
// a snapshot that later changes to the set do not update; loadSetItemList refreshes it on request.
int32_t* allocItemListForSet(RBSet* set, uint32_t length, int fill) {
    deallocItemListForSet(set);
    set->itemList = static_cast<int32_t*>(allocArray(sizeof(int32_t), length));
    if (set->itemList == nullptr) return nullptr;
    set->itemListLength = length;
    if (fill) writeMembers(set, 0, set->itemList, length);
    return set->itemList;
}

int32_t* loadSetItemList(RBSet* set) {
    // At most itemListLength members are written. If the set has fewer, the entries behind them
    // keep their previous values, so the caller has to know the set's size.
    if (set->itemList != nullptr) writeMembers(set, 0, set->itemList, set->itemListLength);
    return set->itemList;
}

int32_t* getSetList(const RBSet* set) {
    return set->itemList;
}

void deallocItemListForSet(RBSet* set) {
    set->itemList = static_cast<int32_t*>(deallocArray(set->itemList));
    set->itemListLength = 0;
}

// ---------------------------------------------------------------------------
// Printing.

void outputSetMembers(const RBSet* set, ZekPrintfFxn print, int32_t total, const char* prefix,
                      const char* separator, const char* brackets, int listSingly, int32_t offset) {
    if (print == nullptr) print = zek_printf;
    if (prefix == nullptr) prefix = "";
    if (separator == nullptr) separator = " ";
    // member + offset, wrapping instead of overflowing
    auto shown = [offset](int32_t member) { return int32_t(uint32_t(member) + uint32_t(offset)); };

    if (total != -1 && set != nullptr) {
        // A total of -1 turns off the short form "all", 0 compares against the maximum size, and
        // another value is itself the size to match. The test looks only at how many members there
        // are.
        uint32_t limit = total != 0 ? uint32_t(total) : set->maxSize;
        if (set->size == limit) {
            print("%sall", prefix);
            return;
        }
    }
    // brackets must hold two characters, the opening one and the closing one printed at the end. A
    // single member is shown without them.
    bool bracketed = brackets != nullptr && brackets[0] != '\0' && !isSetSingleton(set);
    if (bracketed) print("%c", brackets[0]);

    if (listSingly) {
        SetIter it;
        bool first = true;
        for (int32_t m = setIterFirst(set, &it); m != -1; m = setIterNext(&it)) {
            // The prefix goes before the first member and a space before each later one; separator
            // is not used in this form. An empty set still prints the prefix after the loop.
            print("%s", first ? prefix : " ");
            print("%d", shown(m));
            first = false;
        }
        print("%s", first ? prefix : " ");
    } else if (!isSetEmpty(set)) {
        // A maximum size of 0 leaves progressions unbounded.
        const uint64_t bound = set->maxSize != 0 ? set->maxSize : uint64_t(kValue) + 1;
        bool firstGroup = true;
        for (int32_t s = smallestSetMember(set); s != -1;) {
            // Codon-pair group: s, s+1, s+3, s+4, s+6, s+7, ... with e the
            // start of the last pair.
            int32_t e = -1;
            // The members 1, 2, 4, 5, 7, 8 are accepted pair by pair with x at 1, 4 and 7, which
            // leaves e = 7. A pair counts only if the value after it is missing, that is, if the
            // next member is x + 3 or there is none. 64-bit arithmetic keeps x + 3 from
            // overflowing.
            for (int64_t x = s;;) {
                int64_t after = nextMember(set, uint32_t(x));
                if (after != x + 1) break;
                int64_t after2 = nextMember(set, uint32_t(after));
                if (after2 != x + 3 && after2 != -1) break;
                e = int32_t(x);
                if (after2 == -1) break;
                x += 3;
            }
            int32_t end;
            // At least three pairs are needed, since two would give e == s + 3. The example above
            // prints as 1-7\3 2-8\3, whereas 1, 2, 4, 5 falls through to the other branch and
            // prints as two ordinary runs.
            if (e != -1 && e != s && e != s + 3) {
                print("%s", firstGroup ? prefix : " ");
                print("%d-%d\\3 %d-%d\\3", shown(s), shown(e), shown(s + 1), shown(e + 1));
                end = e + 1;
            } else {
                // Progression group of step m from s to g.
                int32_t n1 = nextMember(set, uint32_t(s));
                int32_t n2 = nextMemberOrNone(set, n1);
                // A step other than 1 needs three equally spaced members: 1, 4, 7 give m = 3,
                // while 8, 10 alone give m = 1 and are printed separately.
                int32_t m = (n1 != -1 && n2 != -1 && n2 - n1 == n1 - s) ? n1 - s : 1;
                int32_t g = s;
                if (m == 1) {
                    // Every value of s's run is a member: jump to its end.
                    uint32_t hi = runHi(locate(set, uint32_t(s), nullptr, nullptr));
                    // The range is cut off at bound - 1, and a start at or beyond that value is
                    // printed by itself.
                    if (uint64_t(s) + 1 < bound) g = int32_t(uint64_t(hi) < bound ? hi : uint32_t(bound - 1));
                } else {
                    // Follows the step while the next term is a member. This tests only the terms
                    // themselves, so members lying between them are looked for afterwards.
                    while (uint64_t(g) + uint64_t(m) < bound && isItemInSet(set, uint32_t(g + m)))
                        g += m;
                    // A member between s and g off the progression ends it early.
                    for (int32_t v = nextMember(set, uint32_t(s)); v != -1 && v < g;
                         v = nextMember(set, uint32_t(v))) {
                        if ((v - s) % m != 0) {
                            // For 1, 4, 7, 8, 10 the step of 3 first reaches g = 10. The member 8
                            // is off the progression, so g goes back to 1 + (7 / 3) * 3 = 7 and 8
                            // starts the next group. Without this cut 8 would not be printed.
                            g = s + ((v - s) / m) * m;
                            break;
                        }
                    }
                }
                print("%s", firstGroup ? prefix : separator);
                if (g == s) {
                    print("%d", shown(s));
                } else {
                    print("%d%c%d", shown(s), '-', shown(g));
                    if (m != 1) print("\\%d", m);
                }
                end = g;
            }
            firstGroup = false;
            // end is a member in both branches and every member up to it has been printed, so the
            // search continues without loss or repetition and s grows with each group.
            s = nextMember(set, uint32_t(end));
        }
    }

    if (bracketed) print("%c", brackets[1]);
}
