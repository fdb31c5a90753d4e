// What a reconstruction says about each character on one tree: apomorphy
// lists (per branch, the characters changing on it), character change lists
// (per character, its branches), the character diagnostics table (range,
// minimum, tree and maximum steps with CI, RI, RC, HI and G-fit), and the
// patristic-distance and pairwise homoplasy matrices.
//
// Every function reads the tree last optimised (optimizeAndRootTree): its
// reconstructed states and the per-character steps of that scoring
// (ParsData::treeSteps).
#pragma once

#include <cstdint>

struct DataInfo;
struct Tree;

// Each returns 0, or 2 when the user stopped (the output ends at the next
// branch or character).
int showApoLists(Tree* tree, DataInfo* data);
int showChangeLists(Tree* tree, DataInfo* data);
int showCharDiagnostics(DataInfo* data);

// The amount of change of character c on the branch from upper to lower:
// the cost from upper's state set to the closest state of lower's set, plus,
// with withinTip, the cost inside a polymorphic tip.  *direct receives the
// part without the tip's own cost.
double branchChange(const Tree* tree, const DataInfo* data, const struct TreeNode* upper,
                    const struct TreeNode* lower, int c, double* direct, double* withinTip);

// Fills matrix (nActive x nActive, row-major): below the diagonal the
// observed distances between the taxa, above it the patristic distances
// along the tree.  *sum = sum of (patristic - observed), *max = the largest
// patristic distance, *ratio = sum / sum of observed; returns 1, or 0 with
// ratio -1 when no observed distance is above 0.
int getPDmatrix(Tree* tree, DataInfo* data, float* matrix, double* sum, double* ratio, double* max);
// Turns the filled matrix into the homoplasy matrix (patristic - observed
// above the diagonal) and prints it.
void doHomoplasyMatrix(DataInfo* data, float* matrix);
