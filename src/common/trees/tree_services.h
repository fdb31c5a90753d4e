// What the tree code calls in subsystems above it (the data set owns the
// tree buffer and the primary tree; trees are scored and optimised under
// the current optimality criterion, through its engine in search/).  Each
// is defined by its owner.
#pragma once

// Parsimony character optimisation: forgets the tree whose states were last
// reconstructed (any change of the tree or of the trees in memory).
void forgetLastTreeOptimized();

#include <cstdint>

struct Tree;
struct DataInfo;
struct TreeReader;
// Optimises the tree for output and roots it by the rooting method (the
// Lundberg and midpoint roots come from the optimisation): 0, 1 after an
// error, 2 when the user stopped.
int optimizeAndRootTree(Tree* tree, DataInfo* data, int treeNumber, bool report, bool keepBrlens);
// Midpoint rooting under parsimony needs MINF optimisation: 0 when it is
// set or the user agreed to set it, 1 when the user declined.
int ensureMINFForMidpoint();
// search/tree_filter.cpp: deletes the trees the filter hides, the retained
// ones becoming trees 1..r with their extra data, and drops every tree set
// (the filter too); verbose reports it.  0, or -1 when there is no filter
// (noted).
int deleteFilteredTrees(bool verbose);

// search/criteria.cpp: whether the data and criterion make trees rooted:
// parsimony with directed (irreversible or Dollo) characters included, or
// likelihood with the clock.  Trees read from a file are checked against it.
bool criterionSpecifiesRootedTrees();

// search/constraints.cpp: constraint trees read from TREES blocks and files.
// Reads one constraint tree description (after its "=") with reader and
// appends it under name as a monophyly (or, with backbone, a backbone)
// definition; makeActive makes it the active one.  The tree is only work
// space (its capacity may be too small; a tree of the right size is made
// then).  0, or 1 after an error (715 for an uninformative tree).
int readAndStoreConstraintTree(TreeReader* reader, Tree* tree, bool backbone, bool ancestorFormat,
                               bool makeActive, const char* name);
// The number of constraint definitions.
uint32_t numConstraintsDefined();
