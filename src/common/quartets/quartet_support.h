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

// ---- Local quartet search -------------------------------------------------------
// A local search keeps, for every node of its binary tree but the root tip,
// three quartet-support records: below (the node's subtree), above (the rest
// of the tree, seen from the edge above the node) and final (left to the
// rearrangement code).  The below sum is the support resolved inside the
// subtree (quartets with at least three taxa in it); the above sum is the
// support resolved in the rest when the tree is rooted on the edge above
// the node.  The tree's support is below + above + the weight of the
// quartets with two taxa on each side of that edge.
struct QuartetSupportRec {
    double sum;      // support sum
    double savedSum; // the sum as prepared
    uint64_t* taxa;  // taxon set, W words (below: the node's taxa; above: the taxa outside it)
};
constexpr int kQSupBelow = 0;
constexpr int kQSupAbove = 1;
constexpr int kQSupFinal = 2;

// The work data of a local search, kept in the QuartetData while the search
// runs.  Rows are the nodes but the root tip in reverse preorder (children
// before parents), so the first fork is the last row; the tree's links are
// kept as rows as well.
struct QuartetLocalWork {
    uint32_t n = 0, W = 0;
    uint32_t rows = 0;                   // rows in use (2n - 3 once prepared)
    std::vector<QuartetSupportRec> recs; // three per row: below, above, final
    std::vector<uint64_t> leafBits;      // W words per row: the node's taxa
    std::vector<uint64_t> outsideBits;   // W words per row: the taxa outside the node
    std::vector<uint64_t*> outsidePtrs;  // the rows of outsideBits (the QuartetData's outsideSets)
    std::vector<int32_t> parentRow;      // -1 at the first fork (its parent is the root tip)
    std::vector<int32_t> childRow;       // two per row; -1 at tips
    std::vector<int32_t> taxonOfRow;     // the taxon of a tip, -1 for internal nodes
    std::vector<int32_t> rowOfNode;      // per record of the tree: its row, -1 for none
    int32_t rootTaxon = -1;              // the taxon at the root
    const uint64_t* leaves(int32_t row) const { return leafBits.data() + size_t(row) * W; }
    const uint64_t* outside(int32_t row) const { return outsideBits.data() + size_t(row) * W; }
    QuartetSupportRec& rec(int32_t row, int role) { return recs[size_t(row) * 3 + size_t(role)]; }
    const QuartetSupportRec& rec(int32_t row, int role) const { return recs[size_t(row) * 3 + size_t(role)]; }
};
// Allocates the local-search work data of qd (rows for its taxa): 0, or 1
// when memory ran out (reported).  freeLocalQuartetSearchData clears every
// pointer again; it may be called when nothing was allocated.
int allocLocalQuartetSearchData(QuartetData* qd);
void freeLocalQuartetSearchData(QuartetData* qd);
// The work data, or null outside a local search.
QuartetLocalWork* localQuartetWork(const QuartetData* qd);
// Fills the records for tree, which must be binary, hang from a taxon and
// hold every taxon of qd: orders the tree, rebuilds its traversal and makes
// the rows.  0, or 1 when the tree does not qualify or no work data exist.
int prepForLocalQuartetSearch(QuartetData* qd, Tree* tree);
// The from-scratch rescoring of a local search: the incompatible weight of
// tree under the quartet data of the active data set (edge sum for binary
// trees holding every taxon, else the direct count).
double calcQScoreForLocalSearch(Tree* tree);

// The QScores table of every tree in memory; 0.
int quartetScoresForCurrentTrees(QuartetData* qd);
// The error of a quartet command without stored quartets; returns 1.
int reportNoQuartetData(const char* command);
