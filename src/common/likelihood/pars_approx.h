// Parsimony-based approximations for likelihood: one most-parsimonious
// reconstruction on the tree (as many unchanged edges as possible) turned
// into starting branch lengths by the model's distance correction; the
// state-pair change counts over all edges, from which the ti/tv ratio and
// the nucleotide rate matrix start; and estimates of the gamma shape from
// the distribution of parsimony change counts over sites.
#pragma once

#include <cstdint>

struct Tree;
struct TreeNode;
struct ModelGroup;
struct Model;

struct ParsApproxData;

// The workspace of the group (null when none was built).
ParsApproxData* getParsApprox(const ModelGroup* group);
// Builds the workspace for the group and the tree: 0, or 1 after a memory
// error (nothing is kept).
int allocInitParsApprox(ModelGroup* group, Tree* tree);
void deallocParsApprox(ModelGroup* group);
// Reconstructs on the tree (held at a tip, or rooted at the special root)
// and, with setBrLens, sets the starting branch lengths; with alwaysCount
// the pair counts are accumulated whatever the run's starting values.
// useVisitSeq takes the nodes in the visit order of the branch-length
// passes.  0, 1 when there is no workspace, 2 when the user stopped.
int calcParsApprox(Tree* tree, ModelGroup* group, bool alwaysCount, bool setBrLens, bool useVisitSeq);
