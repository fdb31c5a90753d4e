// State sets read for people: the cost of a change between two states or
// two sets of one character, the state of a set nearest to another set, and
// parsimony distances between taxa.  Sets and states use the numbering of
// symbolsLoc (bit k = the k-th symbol the character is shown with); all 64
// bits set means any state.
#pragma once

#include <cstdint>

struct DataInfo;
struct TreeNode;

// The cost in character c's step matrix of the change from its first to its
// second observed state; 1 without a step matrix.
float stmWagWt(const DataInfo* data, int c);
// The cost of a change from state s to state t of character c: 0 for s = t,
// 1 under other criteria than parsimony and for unordered characters, the
// matrix entry for step matrices, |s - t| for ordered ones (with an
// ordered-coded binary step matrix's cost).
float stateDiff(const DataInfo* data, int s, int t, int c);
// The number of states of set when node is a tip whose cell counts as a
// polymorphism and set is neither one state nor all states; else 0.
int termPoly(const DataInfo* data, const TreeNode* node, int c, uint64_t set);
// The cost of a polymorphic tip of step-matrix character c holding the
// states of set, given state i above it: with two states of which i is one,
// the change to the other; under a symmetric matrix the least tree joining
// the set and i; under an asymmetric one the cheapest way into both states
// (two states), else the cheapest single change into the set, a lower
// bound.  1e37 when impossible; 0 for other characters.
float polyTipCost(const DataInfo* data, int c, int i, uint64_t set);
// The state of set a closest to set b, and the cost of reaching it from b
// (*cost): the lowest shared state at cost 0; otherwise for step matrices
// the cheapest pair, else the end of a nearest to b.  node (or null) is the
// node a belongs to: a polymorphic tip of an ordered character is widened
// up to b's highest state; at a polymorphic tip of a step-matrix character
// each state is rated by the change into it plus the cost inside the tip
// (polyTipCost), states outside the tip's set included, and *cost is the
// change alone.
int findClosestState(uint64_t a, uint64_t b, int c, const DataInfo* data, const TreeNode* node, float* cost);
// The cost findClosestState finds with no node.
float dBetweenStates(const DataInfo* data, uint64_t a, uint64_t b, int c);
// The weighted parsimony distance between two active taxa over the included
// characters: the cost between their cells; with symmetric the smaller of
// the two directions for asymmetric step matrices.
double absoluteDist(const DataInfo* data, int taxonA, int taxonB, bool symmetric);
// total divided by the summed weights of the included characters that count
// for the pair (those where neither cell is missing, when some included
// character has missing or ambiguous cells); 0 when that sum is 0.
double meanDist(int taxonA, int taxonB, double total, const DataInfo* data);
