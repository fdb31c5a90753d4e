// The tree filter: Filter hides the trees in memory that fail chosen criteria
// (score, best score, number, distance from a reference tree, resolution,
// binary shape, taxon content) without deleting them; RevFilter swaps
// retained and hidden trees.  The filter is the tree set kTreeSetFilter.
#pragma once

#include <cstdint>

struct Vector;
using SplitsList = Vector;

// True when a filter exists and hides every tree.
bool allTreesHiddenByFilter();
// deleteFilteredTrees, which reading trees calls too, is declared with the
// tree code's other upward calls.
#include "src/common/data/engine_calls.h"
// Removes the filter; verbose reports it.
void removeFilter(bool verbose);
// The Robinson-Foulds (symmetric-difference) distance of two trees given by
// their groups over ntax taxa: unrooted trees compare bipartitions (each
// group read without tip 0), rooted ones their clusters.
uint32_t robinsonFouldsDist(const SplitsList* a, const SplitsList* b, uint32_t ntax, bool rooted);

int filterCommand();
int reverseFilterCommand();
