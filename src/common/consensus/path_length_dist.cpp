// Path-length tree distances: the sum over taxon pairs of the squared
// difference of their path lengths in two unrooted trees, by three methods
// that give the same value: one path query per pair, one walk of each tree
// per taxon, and the norms with an inner product from a decomposition of the
// second tree into parts with quadratic functions.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

#include "src/common/consensus/consensus_settings.h"
#include "src/common/consensus/tree_distances.h"
#include "src/common/data/data_info.h"
#include "src/common/trees/tree.h"
#include "src/common/trees/tree_measures.h"
#include "zek/io/progress.h"

namespace {

// Path lengths from tip a to every tip j > a, in one walk of the tree (the
// tree hangs from a tip; entries of tips on the far side only are written).
void calcPathLensToTip(Tree* tree, int32_t a, std::vector<double>& depth, std::vector<double>& out) {
    const uint32_t n = tree->nTips;
    TreeNode* head = tree->root;
    // depth: path length from the head to each node.
    auto idx = [tree](const TreeNode* v) { return size_t(v - tree->nodes); };
    // Tips below node v get dist + depth(tip) - depth(v).
    auto walk = [&](TreeNode* top, double base) {
        TreeNode* v = top;
        const TreeNode* stop = top;
        // Preorder over top's subtree.
        for (;;) {
            if (v->firstChild == nullptr) {
                if (v->number > a) out[size_t(v->number)] = base + depth[idx(v)] - depth[idx(top)];
                while (v != stop && v->nextSib == nullptr)
                    v = v->anc;
                if (v == stop) break;
                v = v->nextSib;
            } else {
                v = v->firstChild;
            }
        }
    };
    TreeNode* u = tree->tips + a;
    if (u == head) {
        walk(head->firstChild, head->firstChild->brlen);
        return;
    }
    double up = 0;
    while (u->anc != nullptr) {
        TreeNode* p = u->anc;
        up += u->brlen;
        if (p == head) {
            if (head->number > a) out[size_t(head->number)] = up;
            break;
        }
        for (TreeNode* c = p->firstChild; c != nullptr; c = c->nextSib)
            if (c != u) walk(c, up + c->brlen);
        u = p;
    }
    (void)n;
}

void setDepths(Tree* tree, std::vector<double>& depth) {
    checkTraversalSeq(tree);
    depth.assign(tree->capacityNodes, 0.0);
    for (TreeNode* v = tree->root->next; v != nullptr; v = v->next)
        depth[size_t(v - tree->nodes)] = depth[size_t(v->anc - tree->nodes)] + v->brlen;
}

// The squared norm of a tree's path-length vector, in one pass over the
// nodes below the head tip, children before parents.
double squaredNorm(Tree* tree, uint32_t n, std::vector<double>& N, std::vector<double>& D) {
    checkTraversalSeq(tree);
    N.assign(tree->capacityNodes, 0.0);
    D.assign(tree->capacityNodes, 0.0);
    double norm = 0;
    for (TreeNode* v = tree->seqTail; v != nullptr && v != tree->root; v = v->prev) {
        const size_t i = size_t(v - tree->nodes);
        const double l = v->brlen;
        if (v->firstChild == nullptr) {
            N[i] = 1;
            D[i] = l;
            norm += (n - 1) * l * l;
            continue;
        }
        double cn = 0, cd = 0, cross = 0;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
            const size_t k = size_t(c - tree->nodes);
            cross += 2 * cd * D[k];
            cn += N[k];
            cd += D[k];
        }
        N[i] = cn;
        D[i] = cd + cn * l;
        norm += cross + l * (n - cn) * (2 * D[i] - cn * l);
    }
    return norm;
}

double distanceN3(Tree* a, Tree* b, uint32_t n) {
    makeAllLeafSets(a);
    makeAllLeafSets(b);
    double sum = 0;
    for (uint32_t i = 1; i < n; i++)
        for (uint32_t j = 0; j < i; j++) {
            const double d =
                calcPathLength(a, int32_t(j), int32_t(i)) - calcPathLength(b, int32_t(j), int32_t(i));
            sum += d * d;
        }
    return sum;
}

double distanceN2(Tree* a, Tree* b, uint32_t n) {
    std::vector<double> depthA, depthB, rowA(n, 0.0), rowB(n, 0.0);
    setDepths(a, depthA);
    setDepths(b, depthB);
    double sum = 0;
    for (uint32_t t = 0; t + 1 < n; t++) {
        calcPathLensToTip(a, int32_t(t), depthA, rowA);
        calcPathLensToTip(b, int32_t(t), depthB, rowB);
        for (uint32_t j = t + 1; j < n; j++) {
            const double d = rowA[j] - rowB[j];
            sum += d * d;
        }
    }
    return sum;
}

// ---- the decomposition method -----------------------------------------------
//
// The inner product <pA, pB> of the two trees' path-length vectors is the sum
// over the branches e of A of length(e) times F(tips below e), where F(C) is
// the sum of B's path lengths between the tips of C and the others.  B is cut
// into parts (connected sets of branches with at most two boundary vertices)
// merged pairwise into a tree of parts of logarithmic height; each part keeps
// a quadratic in the number of coloured tips beyond its boundaries that sums,
// over its branches, the length times the (coloured, uncoloured) pairs the
// branch separates.  Colouring a tip invalidates the parts on one path, and
// only those are computed again, so F follows the colouring of A's tips,
// subtree by subtree, at a logarithmic cost per tip.

// A part's quadratic: for a one-boundary part Q(x) = c0 x^2 + c1 x + c2, x
// the coloured tips outside; for a two-boundary part Q(x, y) = c0 x^2 +
// (c1 + c2) x y + c3 y^2 + c4 x + c5 y + c6, x those beyond its top boundary
// and y those beyond its bottom one (c1 and c2 are kept equal).
struct DecompQuadratic {
    double c[7];
    int32_t k;     // coloured tips inside the part
    uint8_t valid; // computed since the last colouring below it
};

struct DecompNode {
    TreeNode* top;    // top boundary vertex
    TreeNode* bottom; // bottom boundary vertex; the top one for a one-boundary part
    TreeNode* node;   // base parts: the node whose branch this is
    int32_t sub[2];   // sub-parts, -1 for a base part
    int32_t parent;   // the part it was merged into, -1 for the root and the head part
    int32_t quad;     // its DecompQuadratic
    int32_t pass;     // the merging pass that made it (0 for base parts)
    int32_t seq;      // sequence number
};

// The contracted tree while the parts are merged.
struct DecompLink {
    int32_t child[2]; // the parts hanging at this part's bottom boundary, -1 for none
    int32_t parent;
    int32_t prev, next; // the list of current parts
    int32_t height;     // 0 for base parts; one more than the higher sub-part
};

struct TraverseFrame {
    int32_t k;
    int stage;
};

struct TreeDecomposition {
    uint32_t n = 0;
    Tree* tree = nullptr;
    std::vector<DecompNode> nodes; // room for 4n - 8 parts
    std::vector<DecompLink> links;
    std::vector<DecompQuadratic> quads;
    int32_t used = 0;
    int32_t head = -1; // the part of the basal node's branch, kept apart
    int32_t root = -1; // the part covering every other branch
    int32_t list = -1; // first current part
    int32_t listSize = 0;
    int32_t pass = 0;
    int32_t counter = 0;
    std::vector<int32_t> basePart;  // by record of the tree: the base part of the node's branch
    std::vector<int32_t> tipsBelow; // by record of the tree
    std::vector<uint8_t> colour;    // by record of the tree: tips coloured 1
    double headLength = 0;          // the basal node's branch
    double F = 0;                   // sum of path lengths between coloured and uncoloured tips
    std::vector<TraverseFrame> stack;
};

bool isOneBoundary(const DecompNode& p) {
    return p.top == p.bottom;
}

int32_t takePart(TreeDecomposition& d) {
    if (size_t(d.used) == d.nodes.size()) { // more parts than a binary tree's, which cannot happen
        d.nodes.resize(2 * d.nodes.size() + 8);
        d.links.resize(d.nodes.size());
        d.quads.resize(d.nodes.size());
    }
    const int32_t k = d.used++;
    d.nodes[size_t(k)] = DecompNode{nullptr, nullptr, nullptr, {-1, -1}, -1, k, 0, 0};
    d.links[size_t(k)] = DecompLink{{-1, -1}, -1, -1, -1, 0};
    d.quads[size_t(k)] = DecompQuadratic{};
    return k;
}

void pushFront(TreeDecomposition& d, int32_t k) {
    DecompLink& l = d.links[size_t(k)];
    l.prev = -1;
    l.next = d.list;
    if (d.list >= 0) d.links[size_t(d.list)].prev = k;
    d.list = k;
    d.listSize++;
}

void unlinkFromList(TreeDecomposition& d, int32_t k) {
    DecompLink& l = d.links[size_t(k)];
    if (l.prev >= 0)
        d.links[size_t(l.prev)].next = l.next;
    else
        d.list = l.next;
    if (l.next >= 0) d.links[size_t(l.next)].prev = l.prev;
    d.listSize--;
}

bool hasChildren(const TreeDecomposition& d, int32_t k) {
    const DecompLink& l = d.links[size_t(k)];
    return l.child[0] >= 0 || l.child[1] >= 0;
}

// A new part made of a and b (sub-parts in that order), in the list in
// their place.
int32_t mergeParts(TreeDecomposition& d, int32_t a, int32_t b) {
    const int32_t e = takePart(d);
    DecompNode& part = d.nodes[size_t(e)];
    part.sub[0] = a;
    part.sub[1] = b;
    part.pass = d.pass;
    part.seq = d.counter++;
    d.links[size_t(e)].height = std::max(d.links[size_t(a)].height, d.links[size_t(b)].height) + 1;
    d.nodes[size_t(a)].parent = e;
    d.nodes[size_t(b)].parent = e;
    unlinkFromList(d, a);
    unlinkFromList(d, b);
    pushFront(d, e);
    return e;
}

// Gives part e the contracted children of part from.
void takeChildren(TreeDecomposition& d, int32_t e, int32_t from) {
    for (int i = 0; i < 2; ++i) {
        const int32_t c = d.links[size_t(from)].child[i];
        d.links[size_t(e)].child[i] = c;
        if (c >= 0) d.links[size_t(c)].parent = e;
    }
}

// The sibling rule at q: its two contracted children merge when neither was
// made in this pass and one of them has no children.
bool trySiblingRule(TreeDecomposition& d, int32_t q) {
    const int32_t s = d.links[size_t(q)].child[0];
    const int32_t p = d.links[size_t(q)].child[1];
    if (s < 0 || p < 0 || d.nodes[size_t(s)].pass == d.pass || d.nodes[size_t(p)].pass == d.pass)
        return false;
    if (hasChildren(d, s) && hasChildren(d, p)) return false;
    const bool sOne = isOneBoundary(d.nodes[size_t(s)]);
    const bool pOne = isOneBoundary(d.nodes[size_t(p)]);
    const int32_t e = !sOne && pOne ? mergeParts(d, p, s) : mergeParts(d, s, p);
    DecompNode& part = d.nodes[size_t(e)];
    part.top = d.nodes[size_t(s)].top;
    part.bottom = sOne ? d.nodes[size_t(p)].bottom : d.nodes[size_t(s)].bottom;
    takeChildren(d, e, hasChildren(d, s) ? s : p);
    d.links[size_t(q)].child[0] = e;
    d.links[size_t(q)].child[1] = -1;
    d.links[size_t(e)].parent = q;
    return true;
}

// The parent rule at q: q merges with a contracted child.
void tryParentRule(TreeDecomposition& d, int32_t q) {
    const DecompLink& l = d.links[size_t(q)];
    int32_t s = l.child[0], p = l.child[1];
    if (s < 0) std::swap(s, p);
    if (s < 0) return;
    if (p >= 0 && d.links[size_t(p)].height < d.links[size_t(s)].height) std::swap(s, p);
    int32_t child = -1, other = -1;
    if (d.nodes[size_t(s)].pass != d.pass && (p < 0 || !hasChildren(d, s))) {
        child = s;
        other = p;
    } else if (p >= 0 && d.nodes[size_t(p)].pass != d.pass && !hasChildren(d, p)) {
        child = p;
        other = s;
    } else {
        return;
    }
    const int32_t up = d.links[size_t(q)].parent;
    const bool qOne = isOneBoundary(d.nodes[size_t(q)]);
    const bool cOne = isOneBoundary(d.nodes[size_t(child)]);
    const int32_t e = !qOne && cOne ? mergeParts(d, child, q) : mergeParts(d, q, child);
    DecompNode& part = d.nodes[size_t(e)];
    part.top = d.nodes[size_t(q)].top;
    DecompLink& ul = d.links[size_t(up)];
    ul.child[ul.child[0] == q ? 0 : 1] = e;
    d.links[size_t(e)].parent = up;
    if (other >= 0) {
        d.links[size_t(e)].child[0] = other;
        d.links[size_t(other)].parent = e;
        part.bottom = d.nodes[size_t(q)].bottom;
    } else if (hasChildren(d, child)) {
        takeChildren(d, e, child);
        part.bottom = d.nodes[size_t(child)].bottom;
    } else {
        part.bottom = part.top;
    }
}

// One merging pass below q (the contracted subtree of q, children first;
// the head part takes only the sibling rule).
void doOneMergePass(TreeDecomposition& d, int32_t start) {
    struct Frame {
        int32_t q;
        int stage;
    };
    std::vector<Frame> stack{{start, 0}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const int32_t q = f.q;
        if (f.stage < 2) {
            const int32_t c = d.links[size_t(q)].child[f.stage++];
            if (c >= 0) stack.push_back({c, 0});
            continue;
        }
        stack.pop_back();
        if (!trySiblingRule(d, q) && q != d.head) tryParentRule(d, q);
    }
}

// The parts of tree b, whose root is a tip with the basal node below it and
// every internal node below that of two children.  False if a pass merged
// nothing (the rules always merge; the check keeps a fault from looping).
bool decomposeTree(Tree* b, TreeDecomposition& d) {
    d.tree = b;
    d.used = 0;
    d.list = -1;
    d.listSize = 0;
    d.pass = 0;
    d.counter = 1;
    const size_t records = b->capacityNodes;
    const size_t parts = std::max<size_t>(4 * size_t(d.n), 8);
    d.nodes.resize(parts);
    d.links.resize(parts);
    d.quads.resize(parts);
    d.basePart.assign(records, -1);
    d.tipsBelow.assign(records, 0);
    d.colour.assign(records, 0);
    checkTraversalSeq(b);
    TreeNode* headTip = b->root;
    TreeNode* basal = headTip->firstChild;
    d.headLength = basal->brlen;
    auto rec = [b](const TreeNode* v) { return size_t(v - b->nodes); };
    for (TreeNode* v = b->seqTail; v != nullptr && v != headTip; v = v->prev) {
        int32_t t = v->firstChild == nullptr ? 1 : 0;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            t += d.tipsBelow[rec(c)];
        d.tipsBelow[rec(v)] = t;
    }
    d.head = takePart(d);
    d.nodes[size_t(d.head)].top = headTip;
    d.nodes[size_t(d.head)].bottom = basal;
    d.nodes[size_t(d.head)].node = basal;
    d.nodes[size_t(d.head)].seq = 0;
    d.basePart[rec(basal)] = d.head;
    // Base parts in preorder: a node's branch hangs from its parent's part.
    for (TreeNode* v = basal->next; v != nullptr; v = v->next) {
        const int32_t k = takePart(d);
        DecompNode& part = d.nodes[size_t(k)];
        part.node = v;
        part.top = v->anc;
        part.bottom = v->firstChild != nullptr ? v : v->anc;
        part.seq = d.counter++;
        pushFront(d, k);
        const int32_t up = d.basePart[rec(v->anc)];
        d.links[size_t(up)].child[v->anc->firstChild == v ? 0 : 1] = k;
        d.links[size_t(k)].parent = up;
        d.basePart[rec(v)] = k;
    }
    while (d.listSize > 1) {
        d.pass++;
        const int32_t before = d.used;
        doOneMergePass(d, d.head);
        if (d.used == before) return false;
    }
    d.root = d.list;
    return true;
}

// Q(x + s) of a one-boundary quadratic, as a one-boundary quadratic.
void shiftOne(const double* q, double s, double* out) {
    out[0] = q[0];
    out[1] = 2 * q[0] * s + q[1];
    out[2] = (q[0] * s + q[1]) * s + q[2];
}

// Q(x + y + s) of a one-boundary quadratic, as a two-boundary one.
void spreadOne(const double* q, double s, double* out) {
    out[0] = out[1] = out[2] = out[3] = q[0];
    out[4] = out[5] = 2 * q[0] * s + q[1];
    out[6] = (q[0] * s + q[1]) * s + q[2];
}

// Q(x + s, y) and Q(x, y + s) of a two-boundary quadratic, in place.
void shiftX(double* q, double s) {
    q[6] += q[0] * s * s + q[4] * s;
    q[4] += 2 * q[0] * s;
    q[5] += 2 * q[2] * s;
}
void shiftY(double* q, double s) {
    q[6] += q[3] * s * s + q[5] * s;
    q[5] += 2 * q[3] * s;
    q[4] += 2 * q[1] * s;
}

// Computes the part's quadratic from its branch or its sub-parts; at the
// root, F.
void updateQuadraticsForDecompNode(TreeDecomposition& d, int32_t k) {
    const DecompNode& part = d.nodes[size_t(k)];
    DecompQuadratic& q = d.quads[size_t(part.quad)];
    for (double& c : q.c)
        c = 0;
    const double n = double(d.n);
    if (part.sub[0] < 0) {
        const TreeNode* v = part.node;
        const double l = v->brlen;
        const size_t r = size_t(v - d.tree->nodes);
        if (v->firstChild == nullptr) {
            const bool coloured = d.colour[r] != 0;
            q.k = coloured ? 1 : 0;
            q.c[1] = coloured ? -l : l;
            q.c[2] = coloured ? (n - 1) * l : 0;
        } else {
            const double t = d.tipsBelow[r];
            q.k = 0;
            q.c[1] = q.c[2] = -l;
            q.c[4] = t * l;
            q.c[5] = (n - t) * l;
        }
    } else {
        const DecompNode& a = d.nodes[size_t(part.sub[0])];
        const DecompNode& b = d.nodes[size_t(part.sub[1])];
        const DecompQuadratic& qa = d.quads[size_t(a.quad)];
        const DecompQuadratic& qb = d.quads[size_t(b.quad)];
        double t[7];
        q.k = qa.k + qb.k;
        if (isOneBoundary(a) && isOneBoundary(b)) {
            shiftOne(qa.c, qb.k, q.c);
            shiftOne(qb.c, qa.k, t);
            for (int i = 0; i < 3; ++i)
                q.c[i] += t[i];
        } else if (!isOneBoundary(a) && !isOneBoundary(b)) {
            // a is the upper part.
            for (int i = 0; i < 7; ++i) {
                q.c[i] = qa.c[i];
                t[i] = qb.c[i];
            }
            shiftY(q.c, qb.k);
            shiftX(t, qa.k);
            for (int i = 0; i < 7; ++i)
                q.c[i] += t[i];
        } else {
            const bool aOne = isOneBoundary(a);
            const DecompNode& u = aOne ? a : b;
            const DecompQuadratic& qu = aOne ? qa : qb;
            const DecompNode& tp = aOne ? b : a;
            const DecompQuadratic& qt = aOne ? qb : qa;
            for (int i = 0; i < 7; ++i)
                t[i] = qt.c[i];
            if (u.top == tp.top) {
                spreadOne(qu.c, qt.k, q.c);
                shiftX(t, qu.k);
                for (int i = 0; i < 7; ++i)
                    q.c[i] += t[i];
            } else if (isOneBoundary(part)) {
                // Q_T(x, kU) + Q_U(x + kT).
                const double s = qu.k;
                q.c[0] = t[0];
                q.c[1] = 2 * t[2] * s + t[4];
                q.c[2] = t[3] * s * s + t[5] * s + t[6];
                double w[3];
                shiftOne(qu.c, qt.k, w);
                for (int i = 0; i < 3; ++i)
                    q.c[i] += w[i];
            } else {
                spreadOne(qu.c, qt.k, q.c);
                shiftY(t, qu.k);
                for (int i = 0; i < 7; ++i)
                    q.c[i] += t[i];
            }
        }
    }
    q.valid = 1;
    if (k == d.root) d.F = q.c[0] + q.c[1] + q.c[2] + d.headLength * (n - 1 - q.k);
}

// Visits the parts children first, entering a sub-part only when filtered
// is false or its quadratic is invalid; the root is always visited, last.
void traverseDecomposition(TreeDecomposition& d, bool filtered) {
    std::vector<TraverseFrame>& stack = d.stack;
    stack.clear();
    stack.push_back({d.root, 0});
    while (!stack.empty()) {
        TraverseFrame& f = stack.back();
        const int32_t k = f.k;
        if (f.stage < 2) {
            const int32_t c = d.nodes[size_t(k)].sub[f.stage++];
            if (c >= 0 && (!filtered || d.quads[size_t(d.nodes[size_t(c)].quad)].valid == 0))
                stack.push_back({c, 0});
            continue;
        }
        stack.pop_back();
        updateQuadraticsForDecompNode(d, k);
    }
}

// Colours a tip of B and marks the parts above it for computing again.
void colourTip(TreeDecomposition& d, const TreeNode* tip, uint8_t colour) {
    const size_t r = size_t(tip - d.tree->nodes);
    d.colour[r] = colour;
    for (int32_t k = d.basePart[r]; k >= 0 && d.nodes[size_t(k)].parent >= 0 && d.quads[size_t(k)].valid != 0;
         k = d.nodes[size_t(k)].parent)
        d.quads[size_t(k)].valid = 0;
}

// Colours every tip below node v of A, through its tip of the same taxon in
// B (tree a's traversal sequence valid).
void recColorSubtreeLeaves(TreeDecomposition& d, const TreeNode* v, uint8_t colour) {
    const TreeNode* end = v;
    while (end->nextSib == nullptr && end->anc != nullptr)
        end = end->anc;
    const TreeNode* stop = end->nextSib; // the first node after v's subtree in preorder, or null
    if (end->anc == nullptr) stop = nullptr;
    for (const TreeNode* u = v; u != nullptr && u != stop; u = u->next)
        if (u->firstChild == nullptr) colourTip(d, d.tree->tips + u->number, colour);
}

// Whether the tree hangs from a tip and every node below its basal node has
// no child or two.
bool isBinaryBelowHead(Tree* t) {
    const TreeNode* r = t->root;
    if (r == nullptr || r->number < 0 || r->firstChild == nullptr || r->firstChild->nextSib != nullptr)
        return false;
    checkTraversalSeq(t);
    for (const TreeNode* v = r->next; v != nullptr; v = v->next)
        if (v->firstChild != nullptr &&
            (v->firstChild->nextSib == nullptr || v->firstChild->nextSib->nextSib != nullptr))
            return false;
    return true;
}

// <pA, pB>: for each branch of A, its length times F of the tips below it.
// Walked from A's basal node with the tips outside the current node
// coloured: of a node's two children the one with fewer tips is coloured
// while the other is summed, then uncoloured and summed itself, so a tip is
// recoloured at most a logarithmic number of times.
double sumOverBranches(Tree* a, TreeDecomposition& d) {
    std::vector<int32_t> tips(a->capacityNodes, 0);
    for (TreeNode* v = a->seqTail; v != nullptr && v != a->root; v = v->prev) {
        int32_t t = v->firstChild == nullptr ? 1 : 0;
        for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib)
            t += tips[size_t(c - a->nodes)];
        tips[size_t(v - a->nodes)] = t;
    }
    struct Frame {
        TreeNode* v;
        int stage;
        double acc;
        TreeNode* small;
    };
    std::vector<Frame> stack{{a->root->firstChild, 0, 0, nullptr}};
    double result = 0; // the value of the frame last finished
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.stage == 0) {
            f.acc = d.F * f.v->brlen;
            if (f.v->firstChild == nullptr) {
                colourTip(d, d.tree->tips + f.v->number, 1);
                traverseDecomposition(d, true);
                result = f.acc;
                stack.pop_back();
                continue;
            }
            TreeNode* c1 = f.v->firstChild;
            TreeNode* c2 = c1->nextSib;
            const bool secondSmaller = tips[size_t(c2 - a->nodes)] < tips[size_t(c1 - a->nodes)];
            TreeNode* small = secondSmaller ? c2 : c1;
            TreeNode* large = secondSmaller ? c1 : c2;
            f.small = small;
            f.stage = 1;
            recColorSubtreeLeaves(d, small, 1);
            traverseDecomposition(d, true);
            stack.push_back({large, 0, 0, nullptr});
            continue;
        }
        if (f.stage == 1) {
            f.acc += result;
            f.stage = 2;
            TreeNode* small = f.small;
            recColorSubtreeLeaves(d, small, 0);
            traverseDecomposition(d, true);
            stack.push_back({small, 0, 0, nullptr});
            continue;
        }
        result = f.acc + result;
        stack.pop_back();
    }
    return result;
}

// Tree B prepared once for every tree A compared with it: its decomposition
// and its squared norm.
struct PreparedB {
    Tree* tree = nullptr;
    bool decomposed = false; // false: B is not binary below its head tip
    double norm = 0;
    TreeDecomposition d;
};

void prepareB(Tree* b, uint32_t n, PreparedB& p) {
    std::vector<double> N, D;
    p.tree = b;
    p.d.n = n;
    p.decomposed = n >= 3 && isBinaryBelowHead(b);
    if (!p.decomposed) return;
    p.norm = squaredNorm(b, n, N, D);
    p.decomposed = decomposeTree(b, p.d);
}

// The distance of tree a to the prepared tree: |pA|^2 + |pB|^2 - 2 <pA, pB>.
// The decomposition needs both trees binary below the same head taxon;
// other pairs are measured by the walks from each taxon.
double distanceByDecomposition(Tree* a, uint32_t n, PreparedB& pb) {
    if (!pb.decomposed || !isBinaryBelowHead(a) || a->root->number != pb.tree->root->number)
        return distanceN2(a, pb.tree, n);
    std::vector<double> N, D;
    const double normA = squaredNorm(a, n, N, D);
    TreeDecomposition& d = pb.d;
    std::fill(d.colour.begin(), d.colour.end(), uint8_t(0));
    d.colour[size_t(pb.tree->root - pb.tree->nodes)] = 1; // the head tip, outside every part
    for (int32_t k = 0; k < d.used; ++k)
        d.quads[size_t(k)].valid = 0;
    traverseDecomposition(d, false);
    const double inner = sumOverBranches(a, d);
    return std::max(normA + pb.norm - 2 * inner, 0.0);
}

} // namespace

const char* plDistAlgString(int alg) {
    switch (alg) {
    case 0:
        return "O(N^3)";
    case 1:
        return "O(N^2)";
    default:
        return "modified Bryant-Scornavacca";
    }
}

double pathLengthDistance(Tree* a, Tree* b, uint32_t n, int alg) {
    if (alg == 0) return distanceN3(a, b, n);
    if (alg == 1) return distanceN2(a, b, n);
    PreparedB pb;
    prepareB(b, n, pb);
    return distanceByDecomposition(a, n, pb);
}

int calcPathLenTreeDistances(TreeDistInfo* tdi) {
    const uint32_t n = tdi->n;
    const int alg = tdOpt.plDistAlg;
    const bool sets = alg == 0;
    Tree* a = createTreeN(n, tdi->data->ntax, sets ? 1 : 0);
    Tree* b = createTreeN(n, tdi->data->ntax, sets ? 1 : 0);
    int result = a == nullptr || b == nullptr ? 1 : 0;
    tdi->realValued = true;
    tdi->useFreqDist = true;
    tdi->maxDist = 0;
    const uint32_t count = uint32_t(tdi->trees.size());
    PreparedB pb;
    if (result == 0 && tdi->refTree != 0) {
        if (getTreeForContinuousDist(tdi->refTree, b, true, true) != 0) result = 1;
        if (result == 0 && alg == 2) prepareB(b, n, pb);
        for (uint32_t i = 0; i < count && result == 0; i++) {
            if (i == tdi->refPos) continue;
            if (getTreeForContinuousDist(tdi->trees[i], a, true, true) != 0) {
                result = 1;
                break;
            }
            const double d = alg == 2 ? distanceByDecomposition(a, n, pb) : pathLengthDistance(a, b, n, alg);
            result = finishOneTreeDistance(tdi, d, 0, 0, -1, i, false);
        }
    } else if (result == 0) {
        for (uint32_t j = 0; j + 1 < count && result == 0; j++) {
            if (getTreeForContinuousDist(tdi->trees[j], b, true, true) != 0) {
                result = 1;
                break;
            }
            if (alg == 2) prepareB(b, n, pb);
            for (uint32_t i = j + 1; i < count && result == 0; i++) {
                if (getTreeForContinuousDist(tdi->trees[i], a, true, i + 1 == count) != 0) {
                    result = 1;
                    break;
                }
                const double d =
                    alg == 2 ? distanceByDecomposition(a, n, pb) : pathLengthDistance(a, b, n, alg);
                result = finishOneTreeDistance(tdi, d, 0, 0, int32_t(i), j, true);
            }
        }
    }
    destroyTree(a, sets ? 1 : 0);
    destroyTree(b, sets ? 1 : 0);
    return result;
}
