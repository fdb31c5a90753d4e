/*
 * Sets, saves and converts branch lengths and node ages, and finds nodes by the taxa below them.
 * The length and age functions walk the next/prev sequence, in which ancestors come before
 * descendants; some refresh it with checkTraversalSeq, the others rely on the caller for a current
 * one. The searches climb anc links and compare leafSet bit vectors, so those must be up to date
 * as well.
 */
#include "src/common/trees/tree_measures.h"

#include "src/common/trees/tree.h"
#include "zek/base/bit_vector.h"
#include "zek/base/int_set.h"

namespace {

bool containsAll(const uint64_t* outer, const uint64_t* inner, uint32_t words) {
    for (uint32_t w = 0; w < words; ++w)
        if ((inner[w] & ~outer[w]) != 0) return false;
    return true;
}

} // namespace

void zeroAllBranchLengths(Tree* tree) {
    for (uint32_t i = 0; i < tree->numNodes; ++i) {
        TreeNode* v = &tree->nodes[i];
        v->brlen = v->minBrlen = v->maxBrlen = 0;
    }
}

// The root's own length is left out. With an array, the returned pointer is just past the last
// value, so several trees can share one array; restoring then needs the same node order, whereas
// savedBrlen stays with its node.
double* saveAllBranchLengths(Tree* tree, double* out) {
    for (TreeNode* v = tree->root->next; v != nullptr; v = v->next) {
        if (out != nullptr)
            *out++ = v->brlen;
        else
            v->savedBrlen = v->brlen;
    }
    return out;
}

const double* restoreAllBranchLengths(Tree* tree, const double* in) {
    for (TreeNode* v = tree->root->next; v != nullptr; v = v->next) {
        if (in != nullptr)
            v->brlen = *in++;
        else
            v->brlen = v->savedBrlen;
    }
    return in;
}

void setBranchLengthsToValue(Tree* tree, double value) {
    checkTraversalSeq(tree);
    for (TreeNode* v = tree->root->next; v != nullptr; v = v->next)
        v->brlen = value;
}

void rescaleTree(Tree* tree, double factor) {
    checkTraversalSeq(tree);
    // A negative factor asks for a total length of 1: lengths 1 and 3 give the factor 0.25 and
    // become 0.25 and 0.75.
    if (factor < 0) {
        double sum = 0;
        for (TreeNode* v = tree->root->next; v != nullptr; v = v->next)
            sum += v->brlen;
        if (sum <= 0) return; // nothing to scale to length 1
        factor = 1.0 / sum;
    }
    for (TreeNode* v = tree->root->next; v != nullptr; v = v->next)
        v->brlen *= factor;
}

void setNodeAgesFromBrlens(Tree* tree) {
    checkTraversalSeq(tree);
    // Going backwards settles children before their parent. The first child alone decides the age,
    // so the result fits all tips only when they are equally far from the root.
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
        const TreeNode* c = v->firstChild;
        v->age = c == nullptr ? 0 : c->age + c->brlen;
    }
}

void setBrlensFromNodeAges(Tree* tree, double scale) {
    checkTraversalSeq(tree);
    TreeNode* b = getFirstFork(tree);
    if (b == nullptr) return;
    b->age *= scale;
    b->brlen = 0;
    // Going forwards, the ancestor's age is already scaled when it is used: ages 5 and 2 with
    // scale 2 give 10 - 4 = 6.
    for (TreeNode* v = b->next; v != nullptr; v = v->next) {
        v->age *= scale;
        v->brlen = v->anc->age - v->age;
    }
}

double calcPathLength(Tree* tree, int32_t a, int32_t b) {
    if (a == b) return 0;
    TreeNode* ta = tree->tips + a;
    TreeNode* tb = tree->tips + b;
    double sum = ta->brlen;
    TreeNode* m = ta;
    if (ta->anc != nullptr) {
        m = ta->anc;
        // Climbs from a to the first ancestor that also holds b, whose own length is not added;
        // the loop below then climbs from b to that node.
        while (m != nullptr && !testBit(m->leafSet, uint32_t(b))) {
            sum += m->brlen;
            m = m->anc;
        }
    }
    for (TreeNode* v = tb; v != nullptr && v != m; v = v->anc)
        sum += v->brlen;
    return sum;
}

TreeNode* findTreeCentroid(Tree* tree) {
    const uint32_t T = tree->tipsOnTree;
    const uint32_t words = tree->bitVecWords;
    TreeNode* best = nullptr;
    uint64_t bestMeasure = 0;
    for (TreeNode* v = tree->seqTail; v != nullptr; v = v->prev) {
        if (v->firstChild == nullptr) {
            v->key = int32_t(T - 1);
            continue;
        }
        const uint32_t k = countOneBits(v->leafSet, words);
        // A branch with k tips below it separates k * (T - k) pairs of tips. A node's measure adds
        // this for its own branch and its children's: with T = 6, a node over two pairs scores 8 +
        // 8 + 8 = 24. On a tie the node met first, nearest the tail, stays.
        v->key = int32_t(uint32_t(k * (T - k)));
        uint64_t measure = uint32_t(v->key);
        for (const TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            measure += uint32_t(c->key);
        if (measure > bestMeasure) {
            bestMeasure = measure;
            best = v;
        }
    }
    return best;
}

TreeNode* findMRCA(Tree* tree, int32_t a, int32_t b) {
    // The climb starts above the tip, so even a == b gives its parent.
    for (TreeNode* v = tree->tips[a].anc; v != nullptr; v = v->anc)
        if (testBit(v->leafSet, uint32_t(b))) return v;
    return nullptr;
}

TreeNode* findMRCAforSet(Tree* tree, const RBSet* set) {
    const int32_t first = smallestSetMember(set);
    if (first < 0 || tree->scratchBits == nullptr) return nullptr;
    const uint32_t words = tree->bitVecWords;
    loadBitVecFromSet(set, tree->scratchBits, words);
    TreeNode* v = tree->tips + first;
    while (!containsAll(v->leafSet, tree->scratchBits, words)) {
        TreeNode* a = v->anc;
        // The root is never returned; a set that fits under no node below it gives null.
        if (a == nullptr || a->anc == nullptr) return nullptr;
        v = a;
    }
    return v;
}

TreeNode* isGroupOnTree(const uint64_t* group, Tree* tree) {
    const uint32_t words = tree->bitVecWords;
    const int32_t first = firstOneBit(group, words);
    if (first < 0) return nullptr;
    for (TreeNode* v = tree->tips + first;; v = v->anc) {
        // Tested before the comparison, so neither the root nor a node directly below it can
        // match.
        if (v->anc == nullptr || v->anc->anc == nullptr) return nullptr;
        bool equal = true;
        for (uint32_t w = 0; w < words && equal; ++w)
            equal = v->leafSet[w] == group[w];
        if (equal) return v;
    }
}
