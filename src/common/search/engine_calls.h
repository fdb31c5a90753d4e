// What the search code calls in the subsystems above it.  The owners define
// these: the permutation test (consensus/permute.cpp) and the branch table
// (reports/branch_table.cpp).
#pragma once

struct ConstraintDef;
struct DataInfo;
struct Tree;

// The constraints a permutation test compares (T-PTP: one, and swapping;
// compare-2: two different ones, while no convexity constraint is active).
// 0, or 1 after reporting the numbered error.
int checkPermutationConstraints(const ConstraintDef* active);
// A constraint definition is freed (null: every one): the permutation test
// forgets its references to it.
void forgetPermutationConstraint(const ConstraintDef* def);

// The branch-length and link table of a tree (branch_table.h).
void showLinks(Tree* tree, DataInfo* data, int treeNumber, bool userBrLens, double scale, int criterion);
