// Showing the trees in memory: ShowTrees draws the chosen trees,
// DescribeTrees describes them (diagrams, branch lengths, scores, lists).
#pragma once

// The tree list shared by ShowTrees and DescribeTrees (entry of gTreeSets).
constexpr int kTreeSetDescribe = 1;

int showTreesCommand();
int describeTreesCommand();
