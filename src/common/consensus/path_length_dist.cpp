// Path-length tree distances: the sum over taxon pairs of the squared
// difference of their path lengths in two unrooted trees, by three methods
// that give the same value.
#include <algorithm>
#include <cmath>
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

// The norms of both trees and their inner product <pA, pB>: the sum over
// the branches e of A of length(e) times F(tips below e), F(S) being the sum
// of B's path lengths between S and the other tips.
double distanceByInnerProduct(Tree* a, Tree* b, uint32_t n, std::vector<double>& dB) {
    std::vector<double> N, D;
    const double normA = squaredNorm(a, n, N, D);
    const double normB = squaredNorm(b, n, N, D);
    allPathLengths(b, n, dB);
    std::vector<double> rowSum(n, 0.0);
    for (uint32_t i = 0; i < n; i++)
        for (uint32_t j = 0; j < n; j++)
            rowSum[i] += dB[size_t(i) * n + j];
    checkTraversalSeq(a);
    // Per node of A: its tips, the sum of their row sums, and W, B's path
    // lengths summed over pairs of its tips.
    std::vector<std::vector<int32_t>> tips(a->capacityNodes);
    std::vector<double> rows(a->capacityNodes, 0.0), within(a->capacityNodes, 0.0);
    double inner = 0;
    for (TreeNode* v = a->seqTail; v != nullptr && v != a->root; v = v->prev) {
        const size_t i = size_t(v - a->nodes);
        if (v->firstChild == nullptr) {
            tips[i].push_back(v->number);
            rows[i] = rowSum[size_t(v->number)];
        } else {
            for (TreeNode* c = v->firstChild; c != nullptr; c = c->nextSib) {
                const size_t k = size_t(c - a->nodes);
                for (int32_t x : tips[i])
                    for (int32_t y : tips[k])
                        within[i] += dB[size_t(x) * n + size_t(y)];
                within[i] += within[k];
                rows[i] += rows[k];
                tips[i].insert(tips[i].end(), tips[k].begin(), tips[k].end());
                std::vector<int32_t>().swap(tips[k]);
            }
        }
        inner += v->brlen * (rows[i] - 2 * within[i]);
    }
    return std::max(normA + normB - 2 * inner, 0.0);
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
    std::vector<double> dB;
    return distanceByInnerProduct(a, b, n, dB);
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
    if (result == 0 && tdi->refTree != 0) {
        if (getTreeForContinuousDist(tdi->refTree, b, true, true) != 0) result = 1;
        for (uint32_t i = 0; i < count && result == 0; i++) {
            if (i == tdi->refPos) continue;
            if (getTreeForContinuousDist(tdi->trees[i], a, true, true) != 0) {
                result = 1;
                break;
            }
            result = finishOneTreeDistance(tdi, pathLengthDistance(a, b, n, alg), 0, 0, -1, i, false);
        }
    } else if (result == 0) {
        for (uint32_t j = 0; j + 1 < count && result == 0; j++) {
            if (getTreeForContinuousDist(tdi->trees[j], b, true, true) != 0) {
                result = 1;
                break;
            }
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
