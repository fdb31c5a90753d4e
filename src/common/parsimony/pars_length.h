// Tree length and parsimony score over a flat down pass: the preliminary
// sets of every listed parent from its children, plus the steps of the one
// connection that closes the tree (the basal edge of a tree rooted at a tip,
// or nothing for a rooted tree).  Node numbers are those of pars_data.h.
#pragma once

#include <cstdint>
#include <vector>

#include "src/common/parsimony/state_sets.h"

struct DataInfo;
struct Tree;

// The length: the base score (extra steps inside polymorphic tips) plus the
// down pass plus the connection connA-connB (none when connA < 0).  With
// perChar, treeSteps holds every character's unweighted steps afterwards
// (duplicates copied from their exemplars, extra lengths added).  A length
// past the valid range is error 516 and 1e37.
double calcLengthOfOps(DataInfo* data, const ParsOp* ops, uint32_t nOps, const int32_t* children,
                       int32_t connA, int32_t connB, bool perChar);
// The criterion score from the per-character counts of the tree last scored
// with perChar (treeSteps): the length (passed in), the threshold score, or
// the Goloboff fit (negative; better trees larger).
double parsScoreFromCounts(DataInfo* data, double length);
// Goloboff's fit over counts (treeSteps when null).
double goloboffFit(const DataInfo* data, const float* counts);
// The threshold score over counts (treeSteps when null).
double thresholdScore(const DataInfo* data, const float* counts);
// The weighted length of the tree last scored with per-character counts
// over the included, non-constant characters whose minimum length is known
// (the length the ensemble CI, HI and RI divide); *omitted (may be null)
// receives the number of included characters whose minimum is not known,
// and *omittedMax (may be null) their weighted maximum lengths, which the
// sum of maximum lengths must lose for the RI to compare like with like.
double calcLengthForEnsembleFits(const DataInfo* data, int* omitted, double* omittedMax = nullptr);
// Whether a threshold, Goloboff weighting or profile parsimony asks for
// per-character counts.
bool altScoringOn();

// The down pass of a tree given as a parent array (parent[i] the parent of
// node i, -1 for the root; nodes without a parent entry, parent -2, are not
// in the tree): one operation per node with children, children before
// parents.  conn receives the connection that closes the tree: (the root's
// only child, the root) when the root has one child, else (-1, -1).
struct ParsOpList {
    ParsOp* ops;
    int32_t* children;
    uint32_t nOps;
    int32_t connA, connB;
};
// 0, or 1 on memory failure; free with freeParsOpList.
int opsFromParents(const int32_t* parent, uint32_t nNodes, ParsOpList* out);
void freeParsOpList(ParsOpList* list);

// The length (calcLengthOfOps) of the tree given as a parent array over
// nNodes nodes; 1e37 on memory failure as well.
double lengthOfParents(DataInfo* data, const int32_t* parent, uint32_t nNodes, bool perChar);

// The parent array over nNodes packed nodes of a working tree whose record
// i is node i: -1 for the root, -2 for records not in the tree and for
// nodes past its records.
std::vector<int32_t> parentsOfTree(const Tree* tree, uint32_t nNodes);
