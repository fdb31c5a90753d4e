// What the tree code calls in subsystems above it (the data set owns the
// tree buffer and the primary tree; trees are scored and optimised by
// parsimony).  Each is defined by its owner.
#pragma once

// Parsimony character optimisation: forgets the tree whose states were last
// reconstructed (any change of the tree or of the trees in memory).
void forgetLastTreeOptimized();
