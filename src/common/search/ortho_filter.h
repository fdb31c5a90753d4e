// OrthoFilter: screens the subsets of a character partition for paralogous
// sequences.  Each subset's UPGMA tree (over the taxa with enough data in the
// subset) is tested against the active constraint; a subset whose tree
// violates it is kept when removing a few taxa makes it compatible (their
// cells of the subset are then set to missing in the matrix itself), else
// its characters are excluded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct KeptOptionText;
struct RNGState;

// The `partition` of OrthoFilter as given.
extern KeptOptionText gOrthoPartition;

// Whether every group of a monophyly constraint (each a set of taxon
// indices; univ the taxa the groups speak of) holds as a split of the tree
// restricted to the taxa present: clades[k] are the taxon sets below the
// nodes of the tree.  All sets are bit vectors of the same word count.
bool groupsCompatible(const std::vector<std::vector<uint64_t>>& clades,
                      const std::vector<std::vector<uint64_t>>& groups, const std::vector<uint64_t>& univ,
                      const std::vector<uint64_t>& present);

// The search for taxa whose removal makes a tree compatible: levels 1 to
// maxRemove in turn; at each level the first combination (in increasing
// index order) of level - 1 removed taxa that some further taxon completes,
// that last taxon drawn among all that do (each with equal chance).
// compatible says whether the tree is compatible over the remaining taxa.
// Returns the taxa removed (empty when no level succeeds).
std::vector<int> findTaxaToRemove(const std::vector<int>& kept, int maxRemove,
                                  const std::function<bool(const std::vector<int>& remaining)>& compatible,
                                  RNGState* rng);

int doOrthoFilterCmd();
