// Sorting the trees in memory by their scores under the current criterion.
#pragma once

#include <cstdint>

struct DataInfo;

// An index array (allocArray; free with deallocArray) of the count scores in
// ascending order, equal scores in index order; null on memory failure.
uint32_t* sortTreeScores(const double* scores, uint32_t count);
// Parsimony scores (lengths, or the threshold or Goloboff score) of trees
// 1..count of the main buffer into scores, advancing the progress value when
// given: 0, 1 on failure, 2 when the user stopped.
int computeParsimonyScoresOfTrees(DataInfo* data, double* scores, uint32_t count, struct ProgData* progress);
// The scores of the first count trees in memory under the current criterion
// (parsimony or distance): 0, 1 after a reported error (another criterion,
// unsuitable rootedness, a failed fit) or 2 when stopped.
int computeScoresOfTrees(DataInfo* data, double* scores, uint32_t count, struct ProgData* progress);
// The parsimony score of tree (rooted or not) into *score; the data must be
// prepared (prepareParsimony).  0, or 1 on failure.
int parsimonyScoreOfTree(DataInfo* data, struct Tree* tree, bool rooted, double* score);
// The SortTrees command.
int sortTreesCommand();
