// The exact searches: branch-and-bound (`BandB`) finds every optimal tree
// (or every tree within a `keep` score) by cutting partial trees whose lower
// bound exceeds the upper bound; the exhaustive search (`AllTrees`) scores
// every tree, optionally writing each score to a score file.  Both run over
// the walk of search_tree_traversal.h and store their trees in the main tree
// buffer of the active data set.
#pragma once

// Command handlers' body: exhaustive 0 for BandB, 1 for AllTrees; kind 0 a
// command, else one replicate of a replicated analysis, whose options were
// read by the analysis.  0, 1 error, 2 stopped
// by the user, 3 the tree buffer filled up under `keep`.  Under the distance
// and likelihood criteria every tree is scored whole (calcDScore, calcLScore).
int exactTreeSearch(bool exhaustive, int kind);
// The best score the last exact search found (1e37: none).
double lastExactSearchBest();
