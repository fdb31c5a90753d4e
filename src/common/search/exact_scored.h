// The exact searches under a criterion that scores only whole trees through
// a score function (the distance fit): the walk of search_tree_traversal.h
// without state sets.  Leaves join in taxon order (as-is); each join of
// branch-and-bound is scored by fitting the partial tree, which bounds every
// tree grown from it (a fit never improves when a leaf is added), and the
// exhaustive search scores only the complete trees.
#pragma once

#include "src/common/search/search_tree_traversal.h"

struct Tree;

// The score of tree (unrooted, held at taxon 0, possibly lacking the taxa
// not placed yet); bound: a score worse than it may be returned early (1e37
// none).  1e37 when the tree cannot be scored.  A tree that is scored keeps
// its fitted branch lengths.
using ExactScoreFn = double (*)(void* context, Tree* tree, double bound);

// Runs the walk over the active taxa of data (unrooted trees); the main tree
// buffer of data receives the trees (it is cleared first).  params.upperBound
// is the starting bound (1e37 none; it is not computed here), addSeq and
// rooted are ignored.  Results as runExactSearch; 1 with *scoreFailed set
// when a tree could not be scored.
int runScoredExactSearch(DataInfo* data, const ExactSearchParams& params, ExactScoreFn score,
                         void* scoreContext, ExactSearchOutcome* outcome, bool* scoreFailed);
