// Consensus trees: counting the groups of many trees in a splits table,
// choosing the groups of a strict, semistrict or majority-rule consensus,
// the Adams consensus, the consensus indices, and the ConTree and SumTrees
// commands built on them.
//
// A group is a leaf set over the tips of the trees (SplitsTable).  Groups of
// rooted trees are clusters below the root; groups of unrooted trees are
// bipartitions, always stored as the side without tip 0, so that every tree
// gives the same bits for the same bipartition however it is held.
#pragma once

#include <cstdint>
#include <vector>

#include "src/common/trees/splits.h"

struct DataInfo;
struct RBSet;
struct Tree;
struct TreeBuf;

// Consensus kinds; the number is also the tag of the stored special tree.
enum ConsensusKind : int {
    kConStrict = 1,
    kConSemistrict = 2,
    kConMajRule = 3,
    kConAdams = 4,
    kConPuzzle = 11,
    kConSumTrees = 13,
};

// What one consensus computation was asked for and gives back.
struct ConsensusRun {
    int kind = 0;                // ConsensusKind (1, 2, 3, 11 or 13)
    bool useTreeWts = false;     // tree weights count, when the buffer has non-unit ones
    int percent = 50;            // majority threshold (50..100), kinds 2 and 3
    bool le50 = false;           // add compatible less frequent groups (percent 50 only)
    TreeBuf* trees = nullptr;    // buffer of the trees
    std::vector<uint32_t> which; // tree numbers (from 1) in the order counted
    // Results.
    SplitsTable* table = nullptr;   // every group met (caller destroys it)
    SplitsList* selected = nullptr; // the groups taken (caller destroys it)
    std::vector<float> support;     // percentage of each taken group
    double total = 0;               // number of trees or their total weight
    bool rootedCount = false;       // the groups counted are clusters (rooted trees)
};

// Counts the groups of run->which and builds the consensus tree in result
// (created by the caller for the buffer's tips, with set data).  data (null
// allowed) gives the taxa numbering and the rooting of unrooted trees by the
// Lundberg and midpoint methods.  0, 1 after a reported error (a tree
// missing taxa, memory), 2 when the user stopped.
int majRuleConsensus(ConsensusRun* run, DataInfo* data, Tree* result);

// Chooses the groups of the table for a consensus of kind over total trees
// (or weight) at percent, in decreasing frequency (ties: first entered
// first); the table's display order becomes that order.  list receives the
// groups taken and support their percentages.  0, 1 on memory failure, 2
// when the user stopped.
int selectConsensusSplits(SplitsTable* table, int kind, bool le50, double total, int percent,
                          SplitsList* list, std::vector<float>* support);

// Builds in result (for n tips; rooted when result carries TREE_ROOTED) the
// tree of the groups in list, each edge carrying its support value (null:
// none).  0, or 1 on memory failure.
int buildConsensusTree(Tree* result, uint32_t n, const SplitsList* list, const std::vector<float>* support);

// The Adams consensus of the trees numbered in which (from 1) of buffer tb:
// the groups of the consensus go to list (all taxa left out).  Unrooted
// trees are rooted first by the rooting method.  0, 1 after a reported
// error, 2 when the user stopped.  data may be null for rooted trees.
int adamsConsensus(TreeBuf* tb, const std::vector<uint32_t>& which, DataInfo* data, SplitsList* list);

// Prints the consensus indices of a consensus tree.
void doStats(Tree* tree, DataInfo* data);

// Tree numbers (from 1) of the trees in memory that the list names and the
// filter lets through, in order.
std::vector<uint32_t> listedTreeNumbers(const RBSet* list);
