// GenerateTrees: every tree, random trees or trees with permuted tip labels
// into the main tree buffer, optionally only those compatible (or, converse,
// incompatible) with a constraint definition.  The generators are the tree
// module's (trees/tree_generation.h); the command and its constraint are
// the search module's.
#pragma once

int generateTreesCommand();
