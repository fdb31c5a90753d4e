// Quartet support of trees: the summed weight of the stored quartets that a
// tree displays (ab|cd is displayed when an edge separates {a,b} from
// {c,d}).  Quartet incompatibility, the score quartet assembly minimises, is
// the total stored weight minus the support.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct QuartetData;
struct QwtData;
struct Tree;

// A tree as the quartet code reads it: the nodes of a working tree in
// preorder, with their children, the taxon of each tip and the taxon set
// below each node.  Taxa are the tips numbered below n (the numbering of the
// quartet data).
struct QTreeView {
    uint32_t n = 0;                         // taxa of the quartet data
    uint32_t W = 0;                         // 64-bit words of a taxon set
    std::vector<int32_t> preorder;          // view nodes, root first
    std::vector<int32_t> parent;            // -1 at the root
    std::vector<std::vector<int32_t>> kids; // children in tree order
    std::vector<int32_t> taxon;             // -1 for internal nodes
    std::vector<uint64_t> leaves;           // W words per node: taxa below it
    std::vector<uint64_t> present;          // W words: taxa on the tree
    int32_t root = -1;
    int32_t rootTaxon = -1; // the taxon at the root of an unrooted tree, else -1
    bool binary = false;    // every fork has two children
    bool complete = false;  // every taxon 0 .. n-1 is on the tree
    const uint64_t* leafSet(int32_t v) const { return leaves.data() + size_t(v) * W; }
};
// Reads tree into view for quartet data of n taxa.
void makeTreeView(const Tree* tree, uint32_t n, QTreeView* view);

// The weight of the quartets resolved at a node with child taxon sets A and
// B and outside set C (null: no quartet with a member of C): every pair of A
// with every pair of B, every pair of A with a taxon of B and one of C, and
// every pair of B with a taxon of A and one of C.
double updateQuartetSupport(QuartetData* qd, const uint64_t* A, const uint64_t* B, const uint64_t* C);
// The same over taxon lists.
double nodeQuartetSupport(const QwtData* qwt, const uint32_t* A, uint32_t nA, const uint32_t* B, uint32_t nB,
                          const uint32_t* C, uint32_t nC);

// Support of a binary tree holding every taxon, as the sum of its node
// contributions; with incompat, total - support is stored there.
double fastCalcQuartetSupport(QuartetData* qd, const Tree* tree, double* incompat);
// Support of any tree by testing every quartet of its taxa; compatible and
// incompatible weights are summed in single precision.  Quartets of weight
// 0 count as neither.
double directCalcQuartetSupport(QuartetData* qd, const Tree* tree, double* incompat);
// The support by the edge sum when the tree is binary and complete, else
// by the direct count; incompat as above (the direct count's own sum).
double calcQuartetSupport(QuartetData* qd, const Tree* tree, double* incompat);

// The QScores table of every tree in memory; 0.
int quartetScoresForCurrentTrees(QuartetData* qd);
// The error of a quartet command without stored quartets; returns 1.
int reportNoQuartetData(const char* command);
