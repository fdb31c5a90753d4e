// Character-state reconstruction on one tree under parsimony: for every
// node and character the most-parsimonious state set and one chosen state
// (ACCTRAN, DELTRAN or MINF), the reconstructed (weighted) number of changes
// on every branch, and its minimum and maximum over all most-parsimonious
// reconstructions.  Rooting for output (outgroup, Lundberg, midpoint) and
// the record of the tree last optimised live here too.
//
// Trees are given as parent arrays over the packed node numbering of
// pars_data.h, which is also the record numbering of a working tree: record
// 0 the special root, records 1..n the tips of the active taxa 0..n-1,
// records n+1..2n internal nodes.  parent[i] is -1 for the root and -2 for a
// record not on the tree.
//
// State sets are 64-bit masks.  Inside a reconstruction they use the data
// set's own state numbering (bit i = the i-th working symbol, a gap under
// gapMode=newState one past the last symbol); the accessors below return
// them in the numbering of symbolsLoc (the symbols the character is shown
// with), so that stateString(mask, symbolsLoc(data, c)) prints them.  All 64
// bits set means any state (missing, or not reconstructed).
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;
struct Tree;
struct TreeNode;

// `opt` values of PSet.
enum ParsOptimization : int32_t { kOptAccTran = 0, kOptDelTran = 1, kOptMinF = 2 };

constexpr uint64_t kAnyState = ~uint64_t{0};

struct ParsRecon {
    uint32_t nNodes = 0; // records (2n + 1)
    uint32_t nChars = 0;
    int32_t root = -1;
    int32_t opt = kOptAccTran;
    std::vector<int32_t> parent;   // as given
    std::vector<int32_t> preorder; // the nodes on the tree, root first
    // [node * nChars + c], own numbering: the chosen state (one bit) of an
    // internal node, the observed set of a tip; kAnyState for a character
    // that is not reconstructed (excluded).
    std::vector<uint64_t> state;
    // [node * nChars + c]: the states some most-parsimonious reconstruction
    // gives the node (the observed set at a tip).
    std::vector<uint64_t> mpr;
    // Per node, of the branch to its parent (0 at the root): reconstructed
    // weighted changes, and their least and greatest value over all
    // most-parsimonious reconstructions.
    std::vector<double> brlen, minBrlen, maxBrlen;
    double length = 0; // sum of brlen: the tree length without changes inside polymorphic tips
    // Weighted changes above the root, on no branch: the gain of a Dollo
    // column whose derived value the root already carries.
    double rootChanges = 0;
};

// Reconstructs every included character on the tree.  The data must be
// prepared for parsimony (prepareParsimony).  opt is kOptAccTran,
// kOptDelTran or kOptMinF (MINF weighs each change by the number of pairs of
// tips its branch separates; meant for unrooted trees, given here rooted at
// any node).  0, or 1 when the parent array holds no tree.
int reconstructTree(DataInfo* data, const int32_t* parent, uint32_t nNodes, int opt, ParsRecon* out);

// The state set of a node in symbolsLoc numbering: with mpr its
// most-parsimonious set, else its chosen state; a tip's observed set.
uint64_t reconStateSet(const DataInfo* data, const ParsRecon& recon, uint32_t node, uint32_t c, bool mpr);

// ---------------------------------------------------------------------------
// Optimising working trees for output under parsimony (the steps the
// optimisation above the engines, optimizeAndRootTree, takes under this
// criterion)

// The parsimony score of the tree as it hangs (per-character steps kept for
// the change lists): 0 with *score, 1 after an error or without a valid
// score, 2 when stopped by the user.
int parsimonyOutputScore(Tree* tree, DataInfo* data, double* score);
// The parsimony data prepared and the length bounds of that rootedness up
// to date: 0, or 1 after an error.
int prepareParsimonyOutput(DataInfo* data, bool rooted);
// The branch where the root goes for output: Lundberg's (report: print the
// equally parsimonious places on ties), or the midpoint of the longest path
// by MINF lengths (parsLengths) or by the tree's own lengths.  0 with
// *child, else 1.
int lundbergRootBranch(Tree* tree, DataInfo* data, bool report, TreeNode** child);
int midpointRootBranch(Tree* tree, DataInfo* data, bool parsLengths, TreeNode** child);
// Reconstructs the states of the tree as rooted for output with the `opt`
// setting, keeps the reconstruction (lastReconstruction) and writes each
// node's brlen, minBrlen and maxBrlen.  0, or 1 when the tree holds none.
int keepParsimonyReconstruction(Tree* tree, DataInfo* data, bool wasRooted);
// The kept reconstruction no longer belongs to the tree last optimised.
void forgetLastReconstruction();
// The tree of that number was optimised to that score.
void recordTreeOptimized(double score, int treeNumber);

// The reconstruction of the tree last optimised (records of that working
// tree), or null.
const ParsRecon* lastReconstruction();

// The record of the last optimisation.
struct LastOpt {
    double score;    // its score
    int32_t treeNum; // its tree number; 0 none
};
int getLastTreeOptimized();
double getLastTreeScore();
bool haveOptimizedTree(int treeNumber);
// forgetLastTreeOptimized() is declared in src/common/data/engine_calls.h.

// The state sets of a working-tree node of the tree last optimised:
// a node with fewer than two children gives its taxon's observed
// set; otherwise with reconstruct the most-parsimonious set, else the
// chosen state.  symbolsLoc numbering.
uint64_t getStatesOrMPRset(const DataInfo* data, const TreeNode* v, int c, bool reconstruct);
uint64_t getMPRSets(const DataInfo* data, const TreeNode* v, int c);

// Settles conflicts between the rooting for output, the optimisation and
// the character types, asking the user (MINF on rooted trees or with other
// than ordered and unordered characters; Lundberg with directed characters;
// midpoint without MINF).  parsimonyOutput: trees are rooted and optimised
// for output by parsimony's character-state optimisation (else only the
// character status is brought up to date).  0 when consistent (possibly
// after changes), -1 when the user declined a needed change.
int checkRootingOptimConflicts(bool parsimonyOutput, DataInfo* data);
// Asks "Midpoint rooting under the parsimony criterion requires MINF
// optimization..." (default yes); yes sets `opt` to MINF.  1 yes, 0 no.
int requestChangeToMINF();

// The midpoint of the longest path between two tips of a tree given as a
// parent array, with brlen[i] the length of record i's branch: the record
// below the branch on which the root goes; -1 when there is no branch.
int32_t midpointBranch(const int32_t* parent, uint32_t nNodes, const double* brlen);

// The Lundberg length of every branch (by its lower node; 0 at the root):
// the weighted cost of joining the ancestor's states on it.  0, or 1 when
// the parent array holds no tree.
int lundbergLengths(DataInfo* data, const int32_t* parent, uint32_t nNodes, std::vector<double>* len);
// The nodes of a parent array in preorder (children in record order).
std::vector<int32_t> preorderOf(const int32_t* parent, uint32_t nNodes);
