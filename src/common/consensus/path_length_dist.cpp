// Path-length tree distances: the sum over taxon pairs of the squared
// difference of their path lengths in two unrooted trees, by three methods
// that give the same value.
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

// All path lengths between tips, n x n.
void allPathLengths(Tree* tree, uint32_t n, std::vector<double>& d) {
    std::vector<double> depth, row(n, 0.0);
    setDepths(tree, depth);
    d.assign(size_t(n) * n, 0.0);
    for (uint32_t a = 0; a + 1 < n; a++) {
        calcPathLensToTip(tree, int32_t(a), depth, row);
        for (uint32_t j = a + 1; j < n; j++) {
            d[size_t(a) * n + j] = row[j];
            d[size_t(j) * n + a] = row[j];
        }
    }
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

// Tree B prepared once for every tree A compared with it: its path lengths
// between tips, their row sums and its squared norm.
struct PreparedB {
    std::vector<double> d; // n x n
    std::vector<double> rowSum;
    double norm = 0;
};

void prepareB(Tree* b, uint32_t n, PreparedB& p) {
    std::vector<double> N, D;
    p.norm = squaredNorm(b, n, N, D);
    allPathLengths(b, n, p.d);
    p.rowSum.assign(n, 0.0);
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++)
            p.rowSum[i] += p.d[size_t(i) * n + j];
}

// The norms of both trees and their inner product <pA, pB>: the sum over
// the branches e of A of length(e) times F(tips below e), F(S) being the sum
// of B's path lengths between S and the other tips:
// F(S) = (row sums of B over S) - 2 (B's path lengths within S).
double distanceByInnerProduct(Tree* a, uint32_t n, const PreparedB& pb) {
    std::vector<double> N, D;
    const double normA = squaredNorm(a, n, N, D);
    const std::vector<double>& dB = pb.d;
    checkTraversalSeq(a);
    // Per node of A: its tips (as a run of `order`), the sum of their row
    // sums, and B's path lengths summed over pairs of its tips.
    std::vector<int32_t> order;
    order.reserve(n);
    std::vector<uint32_t> begin(a->capacityNodes, 0), count(a->capacityNodes, 0);
    std::vector<double> rows(a->capacityNodes, 0.0), within(a->capacityNodes, 0.0);
    // Tips in preorder make each subtree's tips one run.
    for (TreeNode* v = a->root->next; v != nullptr; v = v->next)
        if (v->firstChild == nullptr) order.push_back(v->number);
    double inner = 0;
    uint32_t seen = 0;
    for (TreeNode* v = a->seqTail; v != nullptr && v != a->root; v = v->prev) {
        const size_t i = size_t(v - a->nodes);
        if (v->firstChild == nullptr) {
            // Reverse preorder meets the tips last to first.
            seen++;
            begin[i] = uint32_t(order.size()) - seen;
            count[i] = 1;
            rows[i] = pb.rowSum[size_t(v->number)];
        } else {
            uint32_t lo = UINT32_MAX;
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                const size_t k = size_t(c - a->nodes);
                lo = std::min(lo, begin[k]);
                // Pairs across this child and the children before it.
                for (TreeNode* e = v->firstChild; e != c; e = e->nextSib) {
                    const size_t h = size_t(e - a->nodes);
                    for (uint32_t x = begin[k]; x < begin[k] + count[k]; x++) {
                        const double* row = dB.data() + size_t(order[x]) * n;
                        for (uint32_t y = begin[h]; y < begin[h] + count[h]; y++)
                            within[i] += row[order[y]];
                    }
                }
                within[i] += within[k];
                rows[i] += rows[k];
                count[i] += count[k];
            }
            begin[i] = lo;
        }
        inner += v->brlen * (rows[i] - 2 * within[i]);
    }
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
    return distanceByInnerProduct(a, n, pb);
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
            const double d = alg == 2 ? distanceByInnerProduct(a, n, pb) : pathLengthDistance(a, b, n, alg);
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
                result =
                    finishOneTreeDistance(tdi, pathLengthDistance(a, b, n, alg), 0, 0, int32_t(i), j, true);
            }
        }
    }
    destroyTree(a, sets ? 1 : 0);
    destroyTree(b, sets ? 1 : 0);
    return result;
}
