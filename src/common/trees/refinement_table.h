// The 15 rooted binary trees on four subtrees, the resolutions that a
// double-edge contract-and-refine rearrangement (ECR) tries: two adjacent
// internal edges are contracted into a node with four subtrees below the
// rest of the tree, and the node is refined into each of these trees.
#pragma once

#include <cstdint>

// One resolution: subtrees a, b, c, d (numbers 0..3) and the shape, 1 the
// balanced tree ((a,b),(c,d)), 0 the caterpillar (((a,b),c),d).  kind is
// the cluster (1, 2 or 3) whose tree as it stands this row is, 0 for every
// other row; a cluster skips its own row.
struct RefinementRow {
    int32_t a, b, c, d, shape, kind;
};

inline constexpr int kRefinementRows = 15;

inline constexpr RefinementRow refinementTable[kRefinementRows] = {
    {0, 1, 2, 3, 1, 1}, {0, 1, 2, 3, 0, 2}, {0, 1, 3, 2, 0, 0}, {0, 2, 1, 3, 1, 0}, {0, 2, 1, 3, 0, 0},
    {0, 2, 3, 1, 0, 0}, {0, 3, 1, 2, 1, 0}, {0, 3, 1, 2, 0, 0}, {0, 3, 2, 1, 0, 0}, {1, 2, 0, 3, 0, 3},
    {1, 2, 3, 0, 0, 0}, {1, 3, 0, 2, 0, 0}, {1, 3, 2, 0, 0, 0}, {2, 3, 0, 1, 0, 0}, {2, 3, 1, 0, 0, 0}};
