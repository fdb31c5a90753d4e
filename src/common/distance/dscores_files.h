// The per-tree files of DScores: the expected (path-length) distances of the
// fitted tree as a square PHYLIP matrix, and the design matrix of the fit
// (one row per pair of tips, one column per branch, 1 where the branch lies
// on the pair's path) with the observed and expected distances.
#pragma once

#include <cstdint>
#include <vector>

struct DataInfo;
struct LSData;
struct Tree;

// The taxa that are tips of tree, increasing, and the path lengths between
// them under the tree's branch lengths (row-major, taxa.size() squared).
void computeExpectedDistances(Tree* tree, uint32_t ntax, std::vector<uint32_t>* taxa,
                              std::vector<double>* expected);

// Write to the active auxiliary writer.  0, or 1 after a write error.
int writeExpectedDistances(const DataInfo* data, Tree* tree, uint32_t ntax);
int writeDesignMatrix(const DataInfo* data, const LSData* ls, Tree* tree);
