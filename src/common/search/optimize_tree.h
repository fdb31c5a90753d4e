// Optimising a working tree for output under the current criterion: its
// score, its rooting for output (outgroup, Lundberg or midpoint) and the
// criterion's reconstruction of it, recorded as the tree last optimised.
#pragma once

struct DataInfo;
struct Tree;

// optimizeAndRootTree (the tree scored, rooted for output and reconstructed
// by the criterion), which the tree code calls too, is declared in
// src/common/data/engine_calls.h.
// The same with the criterion's score bounds brought up to date and the
// status line managed; 1 also when no valid score was recorded.
int optimizeTreeUsingCurrentSettings(Tree* tree, DataInfo* data, int treeNumber, bool keepBrlens);
