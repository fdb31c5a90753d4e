// Local search under the quartet criterion: rearrangements of an assembled
// binary tree that lower the weight of incompatible quartets, applied until
// none is left.
#pragma once

#include <cstdint>

struct QuartetData;
struct Tree;

// kind: 1 NNI, 2 SPR, 3 TBR (reconnection distance up to `reconLimit`
// edges for SPR and TBR).  The tree must be binary and hold every taxon.
// *incompat is the start tree's incompatible weight on entry and the final
// one on return.  0, 1 (memory) or 2 (stopped by the user).
int localQuartetSearch(QuartetData* qd, Tree* tree, int kind, double* incompat);
