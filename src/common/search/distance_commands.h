// The distance commands that build and score trees: DScores, NJ, UPGMA and
// star decomposition.
#pragma once

// Command handlers.
int doDScoresCmd();
int doNJCmd();
int doStarDecompCmd();

// Runs the clustering method (1 UPGMA) on the distances.
int doClustering(int method);
